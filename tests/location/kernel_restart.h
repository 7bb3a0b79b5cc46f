// The positioning kernel stopped and started again around a point, as the
// host does when positioning is restarted: every state the kernel keeps
// (road data, relations, histories, the matcher's records) starts afresh.
#pragma once

#include <cstdint>

#include "Engine/location/loc_kernel.h"
#include "mek_forward_targets.h"

namespace navi::loctest {

inline void restartKernelAt(int32_t x, int32_t y) {
    loc_UnInit();
    tagLOCSTART st{};
    st.x = x;
    st.y = y;
    loc_Init(0, &st);
}

}  // namespace navi::loctest
