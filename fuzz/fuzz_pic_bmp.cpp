// BMP decoder on arbitrary bytes: the RGB565 (with colour key), RGBA4444 and
// RGB888 forms, and the size query.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Engine/graphics/picture/gbmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto len = static_cast<int32_t>(size);
    int32_t pix = 0, alpha = 0;
    GBMP_GetBMPInfo(data, len, &pix, &alpha);
    for (int32_t type : {0, 1}) {
        g_euGGIType = type;
        if (tagGBITMAP *b = GBMP_LoadBuffer(data, len, 1, nullptr)) {
            GBMP_UnLoad(b);
        }
    }
    g_euGGIType = 0;
    if (tagGBITMAP *b = GBMP_LoadBuffer888(data, len, nullptr)) {
        GBMP_UnLoad(b);
    }
    GBMP_FreeBitmapInfo();
    return 0;
}
