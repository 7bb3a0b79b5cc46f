// espeak-ng's 22,050 Hz samples to the prompt wave's 16,000 Hz: a fixed
// 320/441 polyphase FIR, one 96-tap filter per output phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace navi::speech {

constexpr uint32_t kResampleInRate = 22050;
constexpr uint32_t kResampleOutRate = 16000;

// Samples of count input samples' worth of output: count x 16,000 / 22,050,
// rounded to nearest (half up).
size_t resampledLength16k(size_t count);

// Resamples count samples at 22,050 Hz to exactly resampledLength16k(count)
// samples at 16,000 Hz into out. Output sample n is the input at time
// n x 441 / 320 (no delay: an onset stays where it was), filtered with the
// input taken as silent before its first and after its last sample (the tail
// is kept whole). Flat within 0.01 dB to 6.6 kHz, 2 dB down at 7 kHz, 45 dB
// at 7.5 kHz and at least 60 dB from 8 kHz. Safe from any thread; full-scale
// input saturates.
void resampleTo16k(const int16_t *in, size_t count, std::vector<int16_t> &out);

}  // namespace navi::speech
