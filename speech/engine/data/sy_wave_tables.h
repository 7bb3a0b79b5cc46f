/* The waveform generator's tables: glottal pulses per register and phase,
 * noise per register, the noise window, the precision weights, the three
 * line-spectral smoothing tables, the exponential tables and the pivot
 * reciprocals. Shared by the generator and by the voice trainer, whose
 * analysis must agree with the pulses on spectral tilt. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SY_WAVE_REGISTERS 2u       /* 0 low, 1 high */
#define SY_WAVE_PHASES 8u          /* sub-sample phases of a pitch mark */
#define SY_WAVE_PULSE_LENGTH 176u
#define SY_WAVE_NOISE_LENGTH 272u
#define SY_WAVE_WINDOW_LENGTH 144u

extern const int16_t syWave_Pulses[SY_WAVE_REGISTERS][SY_WAVE_PHASES][SY_WAVE_PULSE_LENGTH];
extern const int16_t syWave_Noise[SY_WAVE_REGISTERS][SY_WAVE_NOISE_LENGTH];
extern const int16_t syWave_NoiseWindow[SY_WAVE_WINDOW_LENGTH];
/* Precision weights: 32767 falling about 4.3 % a step (32768 e^(-0.044 i)). */
extern const uint16_t syWave_Weights[256];
/* Line-spectral smoothing: gap classes C (512), factors F (256), weights T (256). */
extern const uint8_t syWave_GapClass[512];
extern const uint16_t syWave_GapFactor[256];
extern const uint16_t syWave_ClassWeight[256];
/* Exponential: 65536 e^(-i/256), i = 0..256 (the first 65535), and
 * 65536 e^n, n = -5..5. */
extern const uint16_t syWave_ExpFraction[257];
extern const uint32_t syWave_ExpWhole[11];

#ifdef __cplusplus
}
#endif
