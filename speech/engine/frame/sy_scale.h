/* Scaling routines: parameter values (-32768..32767, 0 neutral) to factors,
 * and the sample scalings built on them. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Scales samples in place by volume v against reference level r: nothing
 * when both are 32767; else g = ((v + 32768) x 1024 / r) / 2, at most 32767,
 * nothing when g is 1024, each sample (sample x g) >> 10 saturated. */
void syScale_Volume(int16_t *samples, uint32_t count, int32_t r, int32_t v);
/* Speed parameter v to a duration factor of base a (32-bit arithmetic with
 * wrap-around): a = 1024 gives -32768 -> 2048, 0 -> 1024, 32767 -> 512. */
int32_t syScale_Speed(int32_t a, int32_t v);
/* Pitch parameter to a 128-based factor (64..255) and its inverse
 * (256..64). */
int32_t syScale_Pitch(int32_t v);
int32_t syScale_PitchInverse(int32_t v);
/* Count n scaled by the speed curve of parameter v (n = 16000: -32768 ->
 * 32000, 0 -> 16000, 32767 -> 8000). */
int32_t syScale_Count(int32_t n, int32_t v);
/* Shifts samples in place left by shift with saturation. */
void syScale_Shift(int16_t *samples, uint32_t count, int32_t shift);
/* x unchanged when r and v are both 32767; else (x x (v + 0x8000)) / r,
 * halved, limited to -32768..32767. */
int32_t syScale_Ratio(int32_t x, int32_t r, int32_t v);
/* Pass-throughs. */
int16_t syScale_Same16(int16_t v);
int32_t syScale_Same32(int32_t v);

#ifdef __cplusplus
}
#endif
