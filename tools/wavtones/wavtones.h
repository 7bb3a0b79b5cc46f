// The warning tones of the default data set: short generated sounds written
// as plain RIFF wave files (PCM, 16 kHz, mono, 16 bits), one per warning
// file that guidance plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/wave_reader.h"

namespace navi::wavtones {

constexpr int kSampleRate = 16000;
// The RIFF header, the 16-byte "fmt " chunk and the "data" chunk's header.
constexpr int kHeaderBytes = static_cast<int>(navi::platform::wave::kRiffHeaderBytes +
                                              2 * navi::platform::wave::kChunkHeaderBytes +
                                              navi::platform::wave::kFormatMinBytes);

// One piece of a tone: a sine of hz for ms milliseconds (hz 0: silence).
struct Segment {
    int hz;
    int ms;
};

struct Tone {
    std::string file;  // file name inside the wave folder
    std::vector<Segment> segments;
};

// The three tones: over-speed, leaving the route, passing a camera.
std::vector<Tone> warningTones();

// The 16-bit samples of a tone: each sounding segment fades in and out over
// 5 ms so that it starts and ends without a click.
std::vector<int16_t> toneSamples(const Tone &tone);

// A complete wave file (44-byte header and the little-endian samples).
std::vector<uint8_t> waveFile(const std::vector<int16_t> &samples);

// Writes every warning tone into folder (created when missing); false and a
// message when a file cannot be written.
bool writeWarningTones(const std::string &folder, std::string *error);

}  // namespace navi::wavtones
