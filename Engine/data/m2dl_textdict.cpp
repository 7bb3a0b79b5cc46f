/*
 * Stand-in for the POI dictionary's text lookup until the POI module is
 * built: the name files written by this project's tools store each character
 * by its GBK code (one byte for ASCII, lead byte x 256 + trail byte
 * otherwise), so the lookup is a GBK decode. The definition is weak: the POI
 * module's own lookup replaces it.
 */
#include <cstdint>

#include "Engine/frame/base/gstring.h"

extern "C" __attribute__((weak)) int32_t poil_GetTextByIndex(int32_t language, const uint16_t *indexes, int32_t count,
                                                             GCHAR *text, int32_t max)
{
    (void)language;
    if (!indexes || !text || max <= 0) {
        return 0;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < max - 1; ++i) {
        const uint16_t v = indexes[i];
        if (v == 0) {
            break;
        }
        if (v < 0x80) {
            text[n++] = v;
            continue;
        }
        const char gbk[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
        GCHAR unit = 0;
        if (Gmbtowc(&unit, gbk, 2) == 1 && unit != 0) {
            text[n++] = unit;
        }
    }
    text[n] = 0;
    return n;
}
