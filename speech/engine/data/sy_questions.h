/* The context questions' inventory: 88 question ids, each with its fixed
 * parameter byte, and the constant tables the question routines share (tone
 * sets, part-of-speech ranges, position codes, level pairs). The routines
 * themselves are the processors' (sy_cn_question.cpp, sy_en_question.cpp).
 * C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SY_QUESTION_COUNT 88u
/* The parameter byte of question id (0 for ids above 87). */
uint8_t syQuestion_Param(uint32_t id);

/* Tone sets 0..19 (two to four tone codes each); higher set numbers hold
 * nothing. */
#define SY_TONE_SETS 20u
int32_t syToneSet_Contains(uint32_t set, uint32_t tone);

/* Part-of-speech ranges 0..11 (lowest, highest); others hold nothing. */
#define SY_POS_RANGES 12u
int32_t syPosRange_Contains(uint32_t range, uint32_t pos);

/* Position codes: first, middle, last, alone. */
#define SY_POSITION_FIRST 72u  /* "H" */
#define SY_POSITION_MIDDLE 77u /* "M" */
#define SY_POSITION_LAST 84u   /* "T" */
#define SY_POSITION_ALONE 65u  /* "A" */

/* A parameter byte read as a unit offset: 255 and 254 are -1 and -2. */
static inline int32_t syQuestion_Offset(uint8_t k)
{
    return k >= 128u ? (int32_t)k - 256 : (int32_t)k;
}

/* Level pairs: a byte packing two break levels, the inner one (lo) in the
 * low nibble and the outer one (hi) in the high nibble. */
static inline uint32_t syQuestion_LevelLo(uint8_t k)
{
    return k & 0xFu;
}
static inline uint32_t syQuestion_LevelHi(uint8_t k)
{
    return (uint32_t)k >> 4;
}
/* A level nibble as the English routine reads it: 0 is the word boundary
 * (level 1), 2, 3, 4, 8 and 10 stand for themselves, any other nibble is
 * level 0. */
uint32_t syQuestion_EnglishLevel(uint32_t nibble);
/* Whether value lies in the range packed in v: from v's low nibble through
 * its high nibble. */
static inline int32_t syQuestion_InPackedRange(uint32_t value, uint8_t v)
{
    return value >= syQuestion_LevelLo(v) && value <= syQuestion_LevelHi(v) ? 1 : 0;
}

/* The position code of a unit inside the larger unit holding it, from
 * whether it starts and whether it ends that larger unit. */
uint32_t syQuestion_PositionCode(int32_t atStart, int32_t atEnd);

#ifdef __cplusplus
}
#endif
