/* Constant tables of the speech engine, each defined once in the engine-data
 * library. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Cosine over half a turn: entry i = round(32768 cos(pi i / 256)) for
 * i = 1..256, entry 0 = 32767 (so entry 256 = -32768). syFix_Cos
 * interpolates it. (sy_tables_cos.cpp) */
extern const int16_t syTab_Cos257[257];

/* Interpolation window of the output channel's resampler: entry i =
 * round(32767 sinc(i / 16) hann(i / 302)), sinc(x) = sin x / x,
 * hann(u) = (1 + cos(pi u)) / 2; entry 0 = 32767, entry 302 = 0. Sixteen
 * entries per radian of the sinc at a cut-off of half the lower rate; it spans
 * about 5 input samples on either side. (sy_tables_audio.cpp) */
extern const int16_t syTab_ResampleWindow303[303];

/* IMA ADPCM step sizes (7 .. 32767) and index adjustments per 4-bit code
 * (-1, -1, -1, -1, 2, 4, 6, 8, twice). (sy_tables_ima.cpp) */
extern const int16_t syTab_ImaStep89[89];
extern const int8_t syTab_ImaIndex16[16];

#ifdef __cplusplus
}
#endif
