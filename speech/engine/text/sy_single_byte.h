/* What the engine's GBK bytes mean, shared by the character mapper, the
 * code-page 437 decoder and the table generator:
 *
 * The single-byte rule: what a byte of code page 437 becomes, and what the
 * character mapper makes of code points up to 128 (the euro sign U+20AC is
 * taken as byte 128 by the mapper).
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
 *                                          form)       class 2
 *
 * The class of a two-byte code (b1 b2) a mapping table gives (syGbkPair_Map):
 *   b1 0                                   nothing     class 0
 *   b1 B0-F7, b2 above A0                  b1 b2       class 6 (Chinese)
 *   b1 up to 80                            b1 b2       class 2
 *   b2 below 80: a direct-reading code (syllable (b1 - 81) x 8 + (b2 >> 4)
 *     - 1 below 696, at most 693 with the variant tables; tone b2 & 15 of
 *     1-9)                                 b1 b2       class 6
 *     else b1 A8 or A9 with b2 41 or more  b1 b2       class 2
 *     else                                 nothing     class 0
 *   b2 80 or more: A3 B0-B9                the digit   class 3
 *     A3 C1-DA, A3 E1-FA                   the letter  class 5
 *     any other                            b1 b2       class 2 */
#pragma once

#include <stdint.h>

#include "speech/engine/text/sy_codepage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A class-2 character of two GBK bytes into out: returns its count. */
static inline uint32_t sySingleByte_Symbol(uint8_t b1, uint8_t b2, uint8_t out[2], uint8_t *cls)
{
    out[0] = b1;
    out[1] = b2;
    *cls = SY_CP_CLASS_SYMBOL;
    return 2;
}

/* Maps byte b (0..255): writes 0, 1 or 2 GBK bytes to out, returns their
 * count and sets *cls (class 0 exactly when nothing is written). */
static inline uint32_t sySingleByte_Map(uint32_t b, uint8_t out[2], uint8_t *cls)
{
    b &= 0xFFu;
    switch (b) {
    case 9u:
    case 11u:
    case 32u:
        return sySingleByte_Symbol(0xA1u, 0xA1u, out, cls);
    case 10u:
        return sySingleByte_Symbol(0xDCu, 0x87u, out, cls);
    case 36u:
        return sySingleByte_Symbol(0xA1u, 0xE7u, out, cls);
    case 126u:
        return sySingleByte_Symbol(0xA1u, 0xABu, out, cls);
    case 128u:
        return sySingleByte_Symbol(0xA2u, 0xE3u, out, cls);
    default:
        break;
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
    /* Other printable ASCII: its full-width form. */
    return sySingleByte_Symbol(0xA3u, (uint8_t)(b | 0x80u), out, cls);
}

/* Direct-reading codes: syllables of the main (Mandarin) and the variant
 * syllable tables. */
#define SY_GBK_SYLLABLES_MAIN 696u
#define SY_GBK_SYLLABLES_VARIANT 694u

/* Maps the two-byte code (b1, b2) of a mapping table: writes 0, 1 or 2
 * bytes to out, returns their count and sets *cls (class 0 exactly when
 * nothing is written). variant: the variant tables are in use. */
static inline uint32_t syGbkPair_Map(uint8_t b1, uint8_t b2, int variant, uint8_t out[2], uint8_t *cls)
{
    if (b1 == 0u) {
        *cls = SY_CP_CLASS_END;
        return 0;
    }
    out[0] = b1;
    out[1] = b2;
    if (b1 >= 0xB0u && b1 <= 0xF7u && b2 > 0xA0u) {
        *cls = SY_CP_CLASS_CHINESE;
        return 2;
    }
    if (b1 <= 0x80u) {
        *cls = SY_CP_CLASS_SYMBOL;
        return 2;
    }
    if (b2 < 0x80u) {
        /* Unsigned: a code whose syllable would be -1 (b1 81, b2 below 10)
         * is no syllable. */
        const uint32_t syllable = (uint32_t)(b1 - 0x81u) * 8u + (uint32_t)(b2 >> 4) - 1u;
        const uint32_t tone = b2 & 15u;
        const uint32_t limit = variant ? SY_GBK_SYLLABLES_VARIANT : SY_GBK_SYLLABLES_MAIN;
        if (syllable < limit && tone >= 1u && tone <= 9u) {
            *cls = SY_CP_CLASS_CHINESE;
            return 2;
        }
        if ((b1 == 0xA8u || b1 == 0xA9u) && b2 >= 0x41u) {
            *cls = SY_CP_CLASS_SYMBOL;
            return 2;
        }
        *cls = SY_CP_CLASS_END;
        return 0;
    }
    if (b1 == 0xA3u) {
        if (b2 >= 0xB0u && b2 <= 0xB9u) {
            out[0] = (uint8_t)(b2 & 0x7Fu);
            *cls = SY_CP_CLASS_DIGITS;
            return 1;
        }
        if ((b2 >= 0xC1u && b2 <= 0xDAu) || (b2 >= 0xE1u && b2 <= 0xFAu)) {
            out[0] = (uint8_t)(b2 & 0x7Fu);
            *cls = SY_CP_CLASS_LETTERS;
            return 1;
        }
    }
    *cls = SY_CP_CLASS_SYMBOL;
    return 2;
}

#ifdef __cplusplus
}
#endif
