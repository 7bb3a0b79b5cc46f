// JPEG decoder on arbitrary bytes: open (full decode), the RGB565 and 24-bit
// bitmaps, and the float transform.
#include <cstddef>
#include <cstdint>

#include "Engine/graphics/picture/gjpg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tagGJPGDECODER *s = nullptr;
    if (GJPG_CreateBuffer(data, static_cast<int32_t>(size), &s) == 0) {
        if (tagGBITMAP *b = GJPG_LoadJPGBuffer(s, nullptr)) {
            GJPG_UnLoad(b);
        }
        if (tagGBITMAP *b = GJPG_LoadBuffer888Internal(s, nullptr)) {
            GJPG_UnLoad(b);
        }
        GJPG_Release(s);
    }
    if (size > 0 && (data[size - 1] & 1) != 0) {
        tagGJPGDECODER *f = nullptr;
        GJPG_InitInternal(&f);
        GJPG_OpenMem(f, data, static_cast<int32_t>(size), 0);
        GJPG_DeInitInternal(&f);
    }
    return 0;
}
