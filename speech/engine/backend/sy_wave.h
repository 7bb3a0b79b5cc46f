/* The waveform generator's inner steps, for tests and the voice trainer's
 * checks: the exponential, the period and gain of a frame, the trajectory
 * solver, line-spectral smoothing and conversion, and the output blocks.
 * The generator itself is driven through syWave_Reset / syWave_Generate /
 * syWave_Finish (sy_back_private.h). C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_back_private.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ek(x) = 2^k e^(x / 2^k): x read with k fraction bits (8 <= k <= 15),
 * the result with k fraction bits; x is limited to +-5 x 2^k. */
int32_t syWave_Exp(int32_t x, uint32_t k);
/* The period of log pitch x (15 fraction bits, relative to the mean pitch
 * base in Hz) at pitch scale (128 = normal), in 1/4096 frame:
 * 8192000 / ((base x scale / 128) x 10 x E15(x) / 32768), limited to
 * SY_WAVE_PERIOD_MIN..SY_WAVE_PERIOD_MAX. */
#define SY_WAVE_PERIOD_MIN 256    /* 3,200 Hz */
#define SY_WAVE_PERIOD_MAX 32767  /* 25 Hz */
int32_t syWave_Period(int32_t x, uint32_t base, uint32_t scale);
/* The linear gain of log gain x (13 fraction bits):
 * (200 x E13(x) + 8192) / 8192. */
int32_t syWave_Gain(int32_t x);

/* Solves one stream's trajectory over n frames (at most SY_BACK_FRAMES + 1)
 * from wave->means[t][0..2] and wave->weights[t][0..2] (static, first- and
 * second-difference; a static weight of 0 counts as 1): R c = r with the
 * five-diagonal R of the generator's equations, banded LDL^T in 32-bit
 * fixed point (64-bit products). Each result floored and saturated to
 * -32767..32767 into out[t]. Uses the solver work arrays of wave. */
void syWave_Solve(syWave *wave, uint32_t n, int16_t *out);

/* Line-spectral smoothing of a frame's vector (the lower 17 values move). */
void smoothSpectrum(int16_t v[SY_WAVE_ORDER]);
/* Makes a vector rising: the values sorted, then every value at least
 * SY_WAVE_LSF_MIN_GAP above the one below (the first above 0), the last at
 * most half a turn less the gap. A vector that falls by more than the gap
 * somewhere, or has three steps under a quarter of it (falling ones
 * included), becomes the flat
 * spectrum (evenly spaced values) instead. */
void syWave_MakeRising(int16_t v[SY_WAVE_ORDER]);
/* Line-spectral frequencies (0x8000 = half a turn, rising) to the 25
 * coefficients of A(z) = 1 + a1 z^-1 + ... + a24 z^-24 in Q15 (a[0] =
 * 32768). */
void syWave_LspToLpc(const int16_t lsf[SY_WAVE_ORDER], int32_t a[SY_WAVE_ORDER + 1]);

/* Copy synthesis: synthesises frames 0..count-1 (count at most
 * SY_BACK_FRAMES) from what the caller set instead of leaves: wave.values[t]
 * (log gain, then the 24 frequencies), wave.frames[t].gain and .period,
 * wave.pitchValues[t] when voiced, and the batch's voicing wave.voiced. The
 * frames then leave like a batch of syWave_Generate that does not continue:
 * the last values are kept, the observer hears them, framesDone moves on.
 * Nothing when the status word is 0. */
void syWave_SynthesizeSet(syEnv *env, syBack *back, uint32_t count);

/* Emits count (at most SY_WAVE_OUT_SAMPLES) samples: the leading-silence
 * test while the text-start flag is set, the volume, the output channel.
 * The samples are changed in place. */
void emitSamples(syEnv *env, syBack *back, int16_t *samples, uint32_t count);

#ifdef __cplusplus
}
#endif
