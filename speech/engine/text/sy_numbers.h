/* Number readings: ASCII digit strings spelled out as words. The Chinese
 * routines write the GBK characters of a reading into the caller's buffer,
 * split a string of Chinese numerals into the groups a telephone number is
 * spoken in, and recognise numeral characters; the English routines hand
 * each word, one at a time, to an emit callback, so that the caller decides
 * what a word becomes. Used by the Chinese processor (numbers, decimals,
 * telephone numbers) and the English reading rules. C-compatible.
 *
 * Results of the Chinese readers: -1 on success; 0 when the output is too
 * small or the input holds a byte the reader does not take (nothing is
 * promised in the output then, and lengths and cursors are left as they
 * were). Nothing is ever written past the capacity given. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Most groups splitTelephoneNumber writes; its group list must hold them. */
#define SY_NUM_TELEPHONE_GROUPS 28u

/* Reads digits[0..len) one character per byte: "0"-"9" their numeral, with
 * telephone nonzero "1" as 幺, "." as 点; any other byte gives 0. *outLen is
 * the capacity of out on entry (at least 2 bytes per input byte, else 0) and
 * the bytes written on success. */
int32_t readDigitsChinese(const uint8_t *digits, uint32_t len, uint8_t *out, uint32_t *outLen, uint32_t telephone);

/* Reads a decimal number: the integer part by place value (零 when it is
 * empty), 点, then the fraction digit by digit (a further "." as 点); a
 * trailing "." after digits is not read, a lone "." gives 点. Digits and "."
 * only. *outLen: capacity on entry (at least 4 bytes per input byte, else
 * 0), bytes written on success. */
int32_t readDecimalChinese(const uint8_t *digits, uint32_t len, uint8_t *out, uint32_t *outLen);

/* Writes the place-value reading of the ASCII digits at *cursor and advances
 * it (leading zeros are not read; zeros alone give 零; no digits give
 * nothing). outLen is the room left at *cursor; 0 when the reading does not
 * fit (4 bytes per digit always do) or a byte is not a digit. */
int32_t readIntegerChinese(const uint8_t *digits, uint32_t len, uint8_t **cursor, uint32_t outLen);

/* Splits a string of GBK numerals (零-九, 幺 as 1, 两 as 2; bytes is its
 * length) into the groups a telephone number is spoken in, short groups
 * first; numbers of 8 numerals or more starting with a known prefix get its
 * first group. Writes the group lengths in numerals to groups (room for
 * SY_NUM_TELEPHONE_GROUPS) and returns their count; 0 when the string is
 * empty, of odd length, holds anything but numerals, or cannot be grouped
 * within SY_NUM_TELEPHONE_GROUPS. */
uint32_t splitTelephoneNumber(const uint8_t *gbk, uint32_t bytes, uint8_t *groups);

/* One GBK character (two bytes): -1 when it is one of 零-九 or 两, else 0. */
int32_t isChineseDigit(const uint8_t c[2]);
/* -1 when it is one of 十 百 千 万 亿 or 点, else 0. */
int32_t isChineseUnit(const uint8_t c[2]);
/* -1 when it is 万 or 亿, else 0. */
int32_t isGroupUnit(const uint8_t c[2]);

/* Receives one English word (ASCII, NUL-terminated) and its length; a length
 * of -1 (given instead of the length) marks a word that begins a new phrase (long digit strings are spoken
 * in groups of three). user is the caller's own pointer. */
typedef void (*syNumEmit)(void *user, const char *word, int32_t len);

/* One word per digit; "0" is "O", or "zero" when zero is nonzero. From the
 * fourth word on, a word is marked -1 when it and more than two digits remain
 * and three words went out since the last mark. Nothing goes out when a byte
 * is not a digit. */
void readDigitsEnglish(const uint8_t *digits, uint32_t zero, uint32_t len, syNumEmit emit, void *user);

/* Reads a decimal number from the front of digits: leading zeros skipped,
 * the integer part ("zero" when empty), then, when a "." with a digit after
 * it follows, "point" and the fraction digits (zero as "zero"). Returns the
 * bytes read; reading stops at the first byte that does not belong. */
uint32_t readDecimalEnglish(const uint8_t *digits, uint32_t len, syNumEmit emit, void *user);

/* Reads the ASCII digits as a whole number in words ("one thousand and
 * five"); form 0 cardinal, 1 ordinal (the last word in its ordinal form).
 * No digits, or zeros alone, give "zero" ("zeroth"). Nothing goes out when a
 * byte is not a digit. */
void readIntegerEnglish(const uint8_t *digits, uint32_t len, syNumEmit emit, void *user, uint32_t form);
/* readIntegerEnglish with form 1. */
void readOrdinalEnglish(const uint8_t *digits, uint32_t len, syNumEmit emit, void *user);

#ifdef __cplusplus
}
#endif
