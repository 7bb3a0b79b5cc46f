// Writer of RIFF wave files for the audio tests and the wave reader's fuzz
// seeds: well-formed PCM files from their parameters, and the pieces
// (chunks with any declared size, any RIFF size) to build broken ones.
// Every field is written byte by byte, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace navi::test {

struct WaveParams {
    uint16_t formatCode = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 16000;
    uint16_t bitsPerSample = 16;
    uint32_t frames = 0;
};

inline void putU16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

inline void putU32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

inline void putId(std::vector<uint8_t> &out, const char *id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

// The 16 bytes of a "fmt " body; block align and byte rate follow from the
// other fields.
inline std::vector<uint8_t> formatBody(const WaveParams &p) {
    const uint32_t blockAlign = p.channels * ((p.bitsPerSample + 7u) / 8u);
    std::vector<uint8_t> b;
    putU16(b, p.formatCode);
    putU16(b, p.channels);
    putU32(b, p.sampleRate);
    putU32(b, p.sampleRate * blockAlign);
    putU16(b, blockAlign);
    putU16(b, p.bitsPerSample);
    return b;
}

// frames of samples: a saw tooth, each channel a little apart.
inline std::vector<uint8_t> sampleBytes(const WaveParams &p) {
    std::vector<uint8_t> b;
    const uint32_t bytesPerSample = (p.bitsPerSample + 7u) / 8u;
    for (uint32_t f = 0; f < p.frames; ++f) {
        for (uint32_t c = 0; c < p.channels; ++c) {
            const uint32_t v = f * 97u + c * 1000u;
            for (uint32_t k = 0; k < bytesPerSample; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
        }
    }
    return b;
}

// One chunk: id, the declared size (the body's own when declared < 0), the
// body and, when pad is set and the body is odd, a pad byte.
inline std::vector<uint8_t> chunk(const char *id, const std::vector<uint8_t> &body, int64_t declared = -1,
                                  bool pad = true) {
    std::vector<uint8_t> c;
    putId(c, id);
    putU32(c, declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared));
    c.insert(c.end(), body.begin(), body.end());
    if (pad && (body.size() & 1u) != 0) c.push_back(0);
    return c;
}

// "RIFF", the size (of what follows it unless riffSize >= 0), "WAVE" and the
// chunks in order.
inline std::vector<uint8_t> riff(const std::vector<std::vector<uint8_t>> &chunks, int64_t riffSize = -1) {
    std::vector<uint8_t> body;
    putId(body, "WAVE");
    for (const auto &c : chunks) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> out;
    putId(out, "RIFF");
    putU32(out, riffSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(riffSize));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A complete file: "fmt " then "data".
inline std::vector<uint8_t> waveFile(const WaveParams &p) {
    return riff({chunk("fmt ", formatBody(p)), chunk("data", sampleBytes(p))});
}

}  // namespace navi::test
