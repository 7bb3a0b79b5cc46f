/*
 * GBK conversion tables.
 *
 * Both tables are constant data generated at build time by gen_gbk_tables
 * from ICU's converter data (the generated gbk_tables.cpp defines them); the
 * string module (gstring.cpp) reads them directly. This header is plain C
 * with no engine includes so that the generator can use it as well.
 *
 * gbk_2_unicode: 192 entries per lead byte 0x80..0xFF, one per trail byte
 * 0x40..0xFF: entry (lead - 0x80) * 192 + (trail - 0x40) is the 16-bit
 * unit of that two-byte code.
 *
 * unicode_2_gbk: the GBK code of a 16-bit unit, first byte in the low 8
 * bits and second byte in the high 8 bits; a replacement that is one ASCII
 * byte has a zero high byte; 0 means no entry. Indexed through
 * gbk_unicode_index, which covers six ranges of units.
 */
#ifndef NAVI_ENGINE_GBK_TABLES_H
#define NAVI_ENGINE_GBK_TABLES_H

#include <stdint.h>

#define GBK_LEAD_FIRST 0x80      /* lowest lead byte of a two-byte code */
#define GBK_TRAIL_FIRST 0x40     /* lowest trail byte of a two-byte code */
#define GBK_TRAILS_PER_LEAD 192  /* trail bytes 0x40..0xFF */
#define GBK_2_UNICODE_ENTRIES 24576
#define UNICODE_2_GBK_ENTRIES 29184

#ifdef __cplusplus
extern "C" {
#endif

extern const uint16_t gbk_2_unicode[GBK_2_UNICODE_ENTRIES];
extern const uint16_t unicode_2_gbk[UNICODE_2_GBK_ENTRIES];

/* Index of unit u in unicode_2_gbk, or -1 when u lies outside the six
 * covered ranges:
 *   U+0000..U+04FF -> 0x0000    U+2000..U+26FF -> 0x0500
 *   U+3000..U+33FF -> 0x0C00    U+4E00..U+9FFF -> 0x1000
 *   U+E000..U+E8FF -> 0x6200    U+F900..U+FFFF -> 0x6B00 */
static inline int32_t gbk_unicode_index(uint16_t u)
{
    if (u < 0x0500) {
        return u;
    }
    if (u < 0x2000) {
        return -1;
    }
    if (u < 0x2700) {
        return u - 0x2000 + 0x0500;
    }
    if (u < 0x3000) {
        return -1;
    }
    if (u < 0x3400) {
        return u - 0x3000 + 0x0C00;
    }
    if (u < 0x4E00) {
        return -1;
    }
    if (u < 0xA000) {
        return u - 0x4E00 + 0x1000;
    }
    if (u < 0xE000) {
        return -1;
    }
    if (u < 0xE900) {
        return u - 0xE000 + 0x6200;
    }
    if (u < 0xF900) {
        return -1;
    }
    return u - 0xF900 + 0x6B00;
}

#ifdef __cplusplus
}
#endif

#endif
