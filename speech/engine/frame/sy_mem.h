/* Memory, string and identifier helpers of the engine (no C library calls in
 * engine code paths that take outside input). C-compatible. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "speech/engine/data/sy_ids.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Whether two identifiers are equal, compared field by field (d1, d2, d3,
 * then the 8 bytes). */
int syId_Equal(const syResId *a, const syResId *b);

void syMem_Zero(void *dest, uint32_t n);
/* Non-overlapping copy. */
void syMem_Copy(void *dest, const void *src, uint32_t n);
/* Overlap-safe copy. */
void syMem_Move(void *dest, const void *src, uint32_t n);
/* Byte order comparison of n bytes: -1, 0 or 1. */
int syMem_Compare(const void *a, const void *b, uint32_t n);
/* As syMem_Compare with ASCII letters folded to one case. */
int syMem_CompareNoCase(const void *a, const void *b, uint32_t n);
/* First byte equal to value within n bytes, or null. */
const void *syMem_FindByte(const void *mem, uint8_t value, uint32_t n);
/* First occurrence of pattern (at most 256 bytes; prefix table) in text;
 * null when absent, when the pattern is empty or longer than 256 bytes, or
 * when it is longer than the text. */
const void *syMem_Find(const void *text, uint32_t textLength, const void *pattern, uint32_t patternLength);

/* Compares the first n bytes of two NUL-terminated strings over their
 * common prefix; when it is equal the shorter sorts first. -1, 0 or 1. */
int syStr_CompareN(const char *a, const char *b, uint32_t n);
uint32_t syStr_Length(const char *s);
/* Length in 16-bit units up to the 0 unit. */
uint32_t syStr_Length16(const uint16_t *s);
/* Writes the decimal digits of value (non-negative) to dest without a
 * terminator; returns their count. */
uint32_t syStr_FromInt(char *dest, int32_t value);
/* Skips control characters and blanks, an optional '-' followed by blanks,
 * then reads decimal digits up to the first non-digit. */
int32_t syStr_ToInt(const char *s);
/* Add, respectively subtract, the repeating pattern 4, 3, 2, 1 to the
 * successive bytes of a NUL-terminated string, in place. */
void syStr_AddPattern(char *s);
void syStr_SubPattern(char *s);

#ifdef __cplusplus
}
#endif
