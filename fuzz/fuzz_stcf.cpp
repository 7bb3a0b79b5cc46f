// Stroke-font files: the loader's header checks and the rasteriser's outline
// and composition reading. Every input is taken as a whole font file; when it
// loads, a spread of characters (and an embedded-character record made of the
// input's last bytes) is rendered at the three curve-segment sizes, with and
// without the optional steps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/graphics/font/gstfont.h"
#include "Engine/graphics/font/gstrast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    tagSTFONTSTATES *st = St_GetFontStates(data, static_cast<uint32_t>(size));
    if (st == nullptr)
        return 0;
    static const uint16_t kUnits[] = {0x20, 0x41, 0x5A, 0x61, 0x7E, 0xFF, 0x2022, 0x4E00, 0x4E01, 0x4E09, 0x4E2D, 0xFFFF};
    static const int32_t kSizes[] = {12, 30, 45};
    std::vector<uint8_t> cell(100 * 100);
    for (uint16_t unit : kUnits) {
        const uint8_t chars[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
        for (int32_t s : kSizes) {
            int32_t w = s, h = s;
            St_Maindraw(&w, &h, chars, 2, 1, st, cell.data(), 16, -1, -1, -1, 0, 0, 0);
        }
        int32_t w = 20, h = 20;
        St_Maindraw(&w, &h, chars, 2, 2, st, cell.data(), 8, 3, 256, 7, 1, 15, 1);
    }
    // Words of every class, straight from the character numbers.
    for (int32_t word : {3, 100, 1000, 1001, 3000, 3001, 3002}) {
        int32_t cls = 0;
        St_GetWordID(word, &cls, st);
    }
    if (size > 16) {
        int32_t w = 24, h = 24;
        St_DrawEmbedding(&w, &h, data + size - 16, 16, st, cell.data(), 16, -1, -1, -1, 0, 0);
    }
    St_DestoryFontStates(st);
    return 0;
}
