/* Resampler of the output channel's timbre change: a windowed-sinc
 * interpolator (window syTab_ResampleWindow303) with 9 samples of history
 * carried between blocks. Time runs in units of 2^-28 s. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SY_RESAMPLE_HISTORY 9u

typedef struct syResampler {
    int16_t hist[SY_RESAMPLE_HISTORY];
    int16_t gain;       /* Q15; below 32767 when the output rate is lower */
    int16_t cutoff;     /* half the lower rate in radians per second / 8 */
    uint32_t inStep;    /* 2^28 / input rate */
    uint32_t outStep;   /* 2^28 / output rate */
    uint32_t outStep2;
    int16_t phase;      /* carried between blocks */
} syResampler;

/* Clears the history and sets steps, gain and cut-off for inRate -> outRate
 * (both nonzero). */
void syResampler_Init(syResampler *rs, uint32_t inRate, uint32_t outRate);
/* Upper bound of the samples Run produces from n inputs: n x inStep / outStep
 * + 2, 0 for n = 0. */
uint32_t syResampler_OutCount(const syResampler *rs, uint32_t n);
/* Resamples n inputs into out (capacity samples at most); returns the number
 * written. Keeps the last inputs as history and carries the phase. */
uint32_t syResampler_Run(syResampler *rs, const int16_t *in, uint32_t n, int16_t *out, uint32_t capacity);

#ifdef __cplusplus
}
#endif
