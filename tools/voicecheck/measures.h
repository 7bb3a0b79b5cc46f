// The signal measures of the voice's listener-free checks, on plain sample
// vectors (doubles at full scale 32768, or 16-bit samples): energy peaks for
// the rhythm, the end fade, leading quiet, levels, and F0 of a stretch. They
// know nothing of the engine, so the same measure serves our speech and
// espeak-ng's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/voicebuild/analysis.h"

namespace navi::voicecheck {

// ---- Rhythm ---------------------------------------------------------------

// RMS of 20 ms frames every 10 ms (frame k covers [k hop, k hop + 20 ms)),
// each then averaged with its two neighbours on either side (five frames;
// fewer at the ends).
std::vector<double> energyEnvelope(const std::vector<double> &x, int rate);

// Peaks of the envelope: a local maximum (not below its left neighbour, above
// its right one) above 25 % of the envelope's 95th percentile, at least 120
// ms (12 hops) after the previous peak, with a dip below 70 % of the smaller
// of the two peaks between them. A candidate too close to the previous peak,
// or without the dip, replaces it when it is higher.
std::vector<size_t> energyPeaks(const std::vector<double> &envelope);

// Whether a peak count fits a syllable count: within 15 % of it, with one
// peak of slack under 7 syllables.
bool peaksFitSyllables(size_t peaks, size_t syllables);

// ---- Level ----------------------------------------------------------------

// dB relative to full scale (32768) of an RMS; -200 for silence.
double dbfs(double rms);

// Samples at the start before the first 5 ms block (80 samples at 16 kHz,
// rate / 200 in general) whose RMS reaches the level (dBFS); all samples
// when none does.
size_t leadingQuiet(const std::vector<int16_t> &samples, int rate, double levelDbfs = -50.0);

// Whether the last 64 samples end in the linear fade n/64 (n = 64 down to 1)
// of the signal before it: each |s[end - 64 + i]| stays within (64 - i) / 64
// of kFadeSwell times the largest magnitude of the 320 samples before the
// fade (plus one step of rounding); 20 ms hold two periods of a voice at
// 100 Hz, so the reference holds a pulse's peak, not only the ringing
// between two pulses, and a voice still sounding at the end may swell from
// one period to the next (a sentence that ends on a number ends without its
// silent edge, on the vowel itself). A fade missing or stopping short still
// fails: from the 13th sample on, the allowance is under the reference.
// The worst excess (in samples' units, <= 0 when faded) goes to *excess.
inline constexpr size_t kFadeLength = 64;
inline constexpr size_t kFadeReference = 320;
inline constexpr double kFadeSwell = 1.25;
bool endFades(const std::vector<int16_t> &samples, double *excess = nullptr);

// ---- Pitch ----------------------------------------------------------------

// The median F0 (Hz) of the voiced frames of trackPitch whose centre lies in
// [from, to) (16 kHz sample positions); 0 when none is voiced. The tracker
// runs on the stretch with 20 ms of context either side.
double medianF0(const std::vector<double> &x16k, size_t from, size_t to,
                const voicebuild::PitchOptions &options = {});

// The F0 movement over a stretch: the median F0 of its last third over that
// of its first third (0 when either has no voiced frame).
double f0Movement(const std::vector<double> &x16k, size_t from, size_t to,
                  const voicebuild::PitchOptions &options = {});

// ---- Formants -------------------------------------------------------------

// F1 and F2 (Hz) of the stretch [centre - half, centre + half) of a 16 kHz
// signal by voicebuild::estimateFormants; false when fewer than two
// resonances are found.
bool firstFormants(const std::vector<double> &x16k, size_t centre, size_t half, double *f1, double *f2);

}  // namespace navi::voicecheck
