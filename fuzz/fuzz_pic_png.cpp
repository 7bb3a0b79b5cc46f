// PNG decoder on arbitrary bytes: open from memory, the software conversion
// and the OpenGL ES as-decoded form.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Engine/graphics/picture/gpng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    GPNGREAD read = nullptr;
    GPNGINFO info = nullptr;
    if (GPNG_CreateBuffer(data, static_cast<int32_t>(size), &read, &info) != 0 || read == nullptr) {
        return 0;
    }
    for (int32_t type : {0, 1}) {
        g_euGGIType = type;
        int32_t pix = 0, alpha = 0;
        GPNG_GetPNGInfo(read, info, &pix, &alpha);
        if (tagGBITMAP *b = GPNG_LoadPNGBuffer(read, info, nullptr)) {
            GPNG_UnLoad(b);
        }
    }
    g_euGGIType = 0;
    GPNG_Release(read, info);
    return 0;
}
