// GIF decoder on arbitrary bytes: the first two images of the stream in the
// RGB565 form and one in the 24-bit form.
#include <cstddef>
#include <cstdint>

#include "Engine/graphics/picture/ggif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tagGGIFDECODER *s = nullptr;
    if (GGIF_CreateBuffer(data, static_cast<int32_t>(size), &s) != 0) {
        return 0;
    }
    for (int i = 0; i < 2; ++i) {
        if (tagGBITMAP *b = GGIF_LoadGIFBuffer(s, nullptr)) {
            GGIF_UnLoad(b);
        }
    }
    if (tagGBITMAP *b = GGIF_LoadBuffer888(s, nullptr)) {
        GGIF_UnLoad(b);
    }
    GGIF_Release(s);
    return 0;
}
