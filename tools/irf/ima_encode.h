// IMA ADPCM encoder of the prompt-sound writer: two samples a byte, high
// nibble first, predictor and step index starting at 0, the engine's
// decoder's arithmetic (speech/engine/data/sy_tables.h) tracked sample by
// sample so the decoder reproduces the encoder's predictions.
#pragma once

#include <cstdint>
#include <vector>

namespace navi::irf {

// The coded bytes of pcm (an odd count ends with a 0 nibble).
std::vector<uint8_t> imaEncode(const std::vector<int16_t> &pcm);

}  // namespace navi::irf
