/* The single-byte rule: what a byte of code page 437 becomes, and what the
 * character mapper makes of code points up to 128 (the euro sign U+20AC is
 * taken as byte 128 by the mapper). Shared by the mapper and the 437
 * decoder. C-compatible.
 *
 *   9, 11, 32 (tab, vertical tab, space)   A1 A1       class 2
 *   10 (line feed)                         DC 87       class 2
 *   36 "$"                                 A1 E7       class 2
 *   126 "~"                                A1 AB       class 2
 *   128                                    A2 E3       class 2
 *   other bytes below 32, and 127 (DEL)    nothing     class 0
 *   "0"-"9"                                the byte    class 3
 *   A-Z, a-z, every byte above 128        the byte    class 5
 *   other printable ASCII                  A3, byte | 0x80 (its full-width
 *                                          form)       class 2 */
#pragma once

#include <stdint.h>

#include "speech/engine/text/sy_codepage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Maps byte b (0..255): writes 0, 1 or 2 GBK bytes to out, returns their
 * count and sets *cls (class 0 exactly when nothing is written). */
static inline uint32_t sySingleByte_Map(uint32_t b, uint8_t out[2], uint8_t *cls)
{
    b &= 0xFFu;
    if (b == 9u || b == 11u || b == 32u) {
        out[0] = 0xA1u;
        out[1] = 0xA1u;
        *cls = SY_CP_CLASS_SYMBOL;
        return 2;
    }
    if (b == 10u) {
        out[0] = 0xDCu;
        out[1] = 0x87u;
        *cls = SY_CP_CLASS_SYMBOL;
        return 2;
    }
    if (b == 36u) {
        out[0] = 0xA1u;
        out[1] = 0xE7u;
        *cls = SY_CP_CLASS_SYMBOL;
        return 2;
    }
    if (b == 126u) {
        out[0] = 0xA1u;
        out[1] = 0xABu;
        *cls = SY_CP_CLASS_SYMBOL;
        return 2;
    }
    if (b == 128u) {
        out[0] = 0xA2u;
        out[1] = 0xE3u;
        *cls = SY_CP_CLASS_SYMBOL;
        return 2;
    }
    if (b < 32u || b == 127u) {
        *cls = SY_CP_CLASS_END;
        return 0;
    }
    if (b >= (uint32_t)'0' && b <= (uint32_t)'9') {
        out[0] = (uint8_t)b;
        *cls = SY_CP_CLASS_DIGITS;
        return 1;
    }
    if ((b >= (uint32_t)'A' && b <= (uint32_t)'Z') || (b >= (uint32_t)'a' && b <= (uint32_t)'z') || b > 128u) {
        out[0] = (uint8_t)b;
        *cls = SY_CP_CLASS_LETTERS;
        return 1;
    }
    out[0] = 0xA3u;
    out[1] = (uint8_t)(b | 0x80u);
    *cls = SY_CP_CLASS_SYMBOL;
    return 2;
}

#ifdef __cplusplus
}
#endif
