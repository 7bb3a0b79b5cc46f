// Writer of prompt-sound sections (layout in speech/engine/data/sy_layouts.h):
// IMA ADPCM sounds encoded here from 16-bit PCM, or G.723.1 sounds from given
// frame bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::irf {

// An IMA ADPCM section: codec 11, the output format's rate code in the
// format word's low byte (16 for 16 kHz), one sound per PCM vector. Refuses
// rate code 0 and an empty list.
std::optional<std::vector<uint8_t>> writeImaSounds(uint8_t rateCode, const std::vector<std::vector<int16_t>> &pcm,
                                                   std::string *error);

struct G7231Sound {
    uint32_t sampleCount;
    std::vector<uint8_t> frames;  // whole frames of the codec's frame size
};

// A G.723.1 section: codec 20 (20-byte frames) or 21 (24-byte frames); with
// a level, "IVL4" and the level at 12. Refuses other codecs, frame bytes that
// are not whole frames, and sounds with too few frames for their sample count:
// the decoder's output starts 60 samples into the decoded stream, so a sound
// of n samples needs (n + 59) / 240 + 1 frames (none for n = 0).
std::optional<std::vector<uint8_t>> writeG7231Sounds(uint8_t codec, uint8_t rateCode, std::optional<uint16_t> level,
                                                     const std::vector<G7231Sound> &sounds, std::string *error);

}  // namespace navi::irf
