/* Fixed-point helpers: 16- and 32-bit two's-complement values, Q15 where
 * fractional, saturating instead of wrapping. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clamps to -32768..32767; the Flag variant sets *overflow to 1 when it
 * clamped. */
int16_t syFix_Sat16(int32_t v);
int16_t syFix_Sat16Flag(int32_t v, int *overflow);
int32_t syFix_Add32(int32_t a, int32_t b);
int32_t syFix_Sub32(int32_t a, int32_t b);
/* Left shift with saturation; counts above 14 (16-bit) or 30 (32-bit)
 * saturate any nonzero value, keeping its sign. */
int16_t syFix_Shl16(int16_t v, int32_t count);
int32_t syFix_Shl32(int32_t v, int32_t count);
/* Left shifts that normalise v: 0 for 0, 15 / 31 for -1. */
int32_t syFix_Norm16(int16_t v);
int32_t syFix_Norm32(int32_t v);
/* Fractional division num / den (0 <= num <= den) by Newton iteration. */
int32_t syFix_Div32(int32_t num, int32_t den);
/* Cosine of a 16-bit angle (0x8000 = half a turn), Q15, from syTab_Cos257
 * with linear interpolation in 128 steps; the upper half mirrors. */
int16_t syFix_Cos(uint16_t angle);
/* (a x b) >> 15, saturated. */
int32_t syFix_Mul32x16(int32_t a, int16_t b);
int32_t syFix_Neg32(int32_t v);
int32_t syFix_Abs32(int32_t v);
int32_t syFix_Mul(int32_t a, int32_t b);
int16_t syFix_To16(int32_t v);
/* When *overflow is set: clears it and returns 0x7FFFFFFF; else v. */
int32_t syFix_TestOverflow(int32_t v, int *overflow);

#ifdef __cplusplus
}
#endif
