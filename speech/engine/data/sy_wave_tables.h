/* The waveform generator's tables: glottal pulses per register and phase,
 * noise per register, the noise window, the precision weights, the three
 * line-spectral smoothing tables, the exponential tables and the pivot
 * reciprocals. Shared by the generator and by the voice trainer, whose
 * analysis must agree with the pulses on spectral tilt. C-compatible.
 *
 * The tables are computed at build time by sy_wave_tables_gen.cpp (the
 * formulas are there); the notes below are what a voice must agree with.
 *
 * Pulses. Each pulse is the derivative of a glottal flow (a raised-cosine
 * opening, a quarter-cosine closing and an abrupt closure), band-limited to
 * 7.2 kHz and sampled at 16 kHz: a smooth positive lobe, then the sharp
 * negative peak of the closure, then nothing. Low register: opening 3.3 ms,
 * closing 1.3 ms (shaped for 120 Hz); high register: 1.8 ms and 0.73 ms
 * (220 Hz). Their spectrum carries the glottal tilt: from 500 Hz to 5 kHz
 * it follows 1 / |1 - 0.94 z^-1| (about -6 dB an octave above 1 kHz) within
 * 5 dB; below 500 Hz it holds up to 6 dB more (the glottal formant), from
 * 5 to 7 kHz up to 6 dB less, above 7.2 kHz nothing. The generator
 * applies no de-emphasis, so a voice's line-spectral frequencies must
 * describe the vocal tract alone: the trainer's LPC analysis pre-emphasises
 * the speech by 1 - 0.94 z^-1 (SY_WAVE_PREEMPHASIS_MILLI) before fitting. Unvoiced frames use flat
 * (white) noise; the same pre-emphasised fit serves them.
 *
 * Pulse p of a register is the pulse delayed by (((p + 4) mod 8) + 0.5) / 8
 * of a sample: the generator takes p from the top three bits of the mark's
 * fraction after adding half a sample, so the pulse's time zero falls on the
 * mark within 1/16 sample. Time zero lies SY_WAVE_PULSE_ONSET samples into
 * the table (room for the band limit's pre-ringing); the closure follows
 * the opening and closing phases.
 *
 * Levels. Pulses and noise are scaled so that the excitation's RMS per
 * sample is about gain / 8 (gain = (200 x E13(x) + 8192) / 8192 of the gain
 * stream x): for voiced frames at the register's reference pitch (the pulse
 * gain Q(d) keeps it within about 1.5 dB from 90 to 300 Hz), for unvoiced
 * frames through the overlap of the windowed noise segments (144 samples,
 * one every 48). The output level is then gain / 8 times the gain of the
 * all-pole filter. For the trainer: gain is about 8 x the RMS of the
 * analysis residual (of the pre-emphasised fit) after de-emphasis by
 * 1 / (1 - 0.94 z^-1); calibrating through the generator settles the rest.
 *
 * Trajectory units, for the trainer: a stream's static mean m0 is the value
 * c[t] itself; the first-difference mean m1 is 2 x (c[t+1] - c[t-1]) (the
 * solver's term is 2 w1 (c[t+1] - c[t-1] - m1 / 2)^2); the second-difference
 * mean m2 is 4 x (c[t-1] - 2 c[t] + c[t+1]) (term 4 w2 (c[t-1] - 2 c[t] +
 * c[t+1] - m2 / 4)^2). A precision code q weighs W[q - qmin]: one code is
 * a factor of about e^-0.044 (4.3 %), lower codes weigh more. For a
 * maximum-likelihood trajectory the weights go as the inverse variances of
 * the terms' quantities: w0 ~ 1 / var(c[t]), 2 w1 ~ 1 / var(c[t+1] -
 * c[t-1]), 4 w2 ~ 1 / var(c[t-1] - 2 c[t] + c[t+1]), so code = const +
 * ln(var x k) / 0.044 with k = 1, 2, 4 for the three kinds.
 */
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
#define SY_WAVE_RECIPROCALS 257u

/* Where time zero lies in a pulse, samples. */
#define SY_WAVE_PULSE_ONSET 12u
/* Reference pitches of the registers, Hz (the pulses' level is set there). */
#define SY_WAVE_LOW_REFERENCE_HZ 120u
#define SY_WAVE_HIGH_REFERENCE_HZ 220u
/* The excitation's RMS per sample is about gain >> SY_WAVE_LEVEL_SHIFT. */
#define SY_WAVE_LEVEL_SHIFT 3u
/* Pre-emphasis the trainer's analysis applies, x 1000 (1 - 0.94 z^-1). */
#define SY_WAVE_PREEMPHASIS_MILLI 940u
/* Smallest gap between neighbouring line-spectral frequencies (0x8000 = half
 * a turn, so 128 is about 31 Hz), and between the first and 0 and the last
 * and half a turn. The generator makes every vector rising with this gap
 * before converting it; the trainer writes vectors that keep it. */
#define SY_WAVE_LSF_MIN_GAP 128

extern const int16_t syWave_Pulses[SY_WAVE_REGISTERS][SY_WAVE_PHASES][SY_WAVE_PULSE_LENGTH];
extern const int16_t syWave_Noise[SY_WAVE_REGISTERS][SY_WAVE_NOISE_LENGTH];
extern const int16_t syWave_NoiseWindow[SY_WAVE_WINDOW_LENGTH];
/* Precision weights: 32767 falling about 4.3 % a step (32768 e^(-0.044 i)):
 * 32767, 31357, 30007, 28715, 16203 at 16, 2048 at 63, 118 at 128, 2 from
 * 221, 1 from 237 to 255. */
extern const uint16_t syWave_Weights[256];
/* Line-spectral smoothing: gap classes C (512), factors F (256), weights T (256). */
extern const uint8_t syWave_GapClass[512];
extern const uint16_t syWave_GapFactor[256];
extern const uint16_t syWave_ClassWeight[256];
/* Exponential: 65536 e^(-i/256), i = 0..256 (the first 65535), and
 * 65536 e^n, n = -5..5. */
extern const uint16_t syWave_ExpFraction[257];
extern const uint32_t syWave_ExpWhole[11];
/* Pivot reciprocals: 2^23 / (256 + i) rounded, i = 0..256 (32768 down to
 * 16384): 1 / x in Q14 for a mantissa x = (256 + i) / 512 in [0.5, 1]. */
extern const uint16_t syWave_Reciprocals[SY_WAVE_RECIPROCALS];

/* The voiced pulse gain Q(d) for a period of d (1/4096 frame), at least 0:
 * (d x ((d x -18322 / 1024) + 285664) + 377815040) / 32768. */
static inline int32_t syWave_PulseGain(int32_t d)
{
    const int64_t inner = (int64_t)d * -18322 / 1024 + 285664;
    const int64_t q = ((int64_t)d * inner + 377815040) / 32768;
    return q < 0 ? 0 : (q > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)q);
}

#ifdef __cplusplus
}
#endif
