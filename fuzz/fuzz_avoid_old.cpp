// Fuzzes the reader of the old avoid layout: the input is the file, which
// the upgrade converts (when its version text is not the current one) and
// writes in the current layout.
// Seeds (fuzz/corpus/avoid_old): files written by tools/avoidfiles
// (navi-avoidfiles old).
#include <cstdint>

#include "Engine/route/avoid.h"
#include "fuzz/avoid_fuzz_common.h"

namespace fz = navi::avoidfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!fz::startStore() || !fz::writeInput(fz::folder() + "/AvoidInfo.ai", data, size)) return 0;
    Avoid_UpdateV61Files();
    const tagVMAVOIDINFO *list = nullptr;
    Avoid_GetList(&list);
    return 0;
}
