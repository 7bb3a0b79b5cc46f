#include "platform/audio/wave_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace navi::platform {

namespace {

uint16_t u16At(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t u32At(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool idIs(const uint8_t *p, const char *id) { return std::memcmp(p, id, 4) == 0; }

// Checks the "fmt " body (size bytes, at least the PCM fields) into info.
WaveError readFormat(const uint8_t *body, size_t size, WaveInfo *info) {
    if (size < wave::kFormatMinBytes) return WaveError::BadFormatChunk;
    if (u16At(body + wave::kFmtFormatCode) != wave::kFormatPcm) return WaveError::NotPcm;
    const uint16_t channels = u16At(body + wave::kFmtChannels);
    const uint32_t rate = u32At(body + wave::kFmtSampleRate);
    const uint32_t byteRate = u32At(body + wave::kFmtByteRate);
    const uint16_t blockAlign = u16At(body + wave::kFmtBlockAlign);
    const uint16_t bits = u16At(body + wave::kFmtBitsPerSample);
    if (channels != 1 && channels != 2) return WaveError::BadChannels;
    if (rate == 0) return WaveError::BadSampleRate;
    if (bits != 8 && bits != 16) return WaveError::BadBitsPerSample;
    const uint32_t frameBytes = channels * (bits / 8u);
    if (blockAlign != frameBytes || static_cast<uint64_t>(byteRate) != static_cast<uint64_t>(rate) * frameBytes)
        return WaveError::InconsistentFormat;
    info->channels = channels;
    info->sampleRate = rate;
    info->bitsPerSample = bits;
    info->blockAlign = blockAlign;
    return WaveError::None;
}

}  // namespace

const char *waveErrorName(WaveError error) {
    switch (error) {
    case WaveError::None: return "no error";
    case WaveError::CannotRead: return "cannot read the file";
    case WaveError::NotRiff: return "not a RIFF wave file";
    case WaveError::Truncated: return "truncated";
    case WaveError::ChunkPastEnd: return "chunk past the end";
    case WaveError::DataBeforeFormat: return "data before format";
    case WaveError::DuplicateChunk: return "duplicate chunk";
    case WaveError::BadFormatChunk: return "short format chunk";
    case WaveError::NotPcm: return "not linear PCM";
    case WaveError::BadChannels: return "neither mono nor stereo";
    case WaveError::BadSampleRate: return "no sample rate";
    case WaveError::BadBitsPerSample: return "neither 8 nor 16 bits";
    case WaveError::InconsistentFormat: return "inconsistent format";
    case WaveError::NoFormat: return "no format chunk";
    case WaveError::NoData: return "no data chunk";
    case WaveError::PartialFrame: return "partial sample frame";
    }
    return "unknown error";
}

int64_t WaveInfo::durationUs() const {
    if (sampleRate == 0) return 0;
    return static_cast<int64_t>(static_cast<uint64_t>(frames) * 1000000u / sampleRate);
}

int64_t WaveInfo::durationMs() const {
    if (sampleRate == 0) return 0;
    return static_cast<int64_t>((static_cast<uint64_t>(frames) * 1000u + sampleRate - 1) / sampleRate);
}

WaveError readWave(const uint8_t *data, size_t size, WaveInfo *info) {
    if (data == nullptr || size < wave::kRiffHeaderBytes) return WaveError::NotRiff;
    if (!idIs(data, "RIFF") || !idIs(data + 8, "WAVE")) return WaveError::NotRiff;
    const uint32_t riffSize = u32At(data + 4);
    if (riffSize < 4) return WaveError::NotRiff;  // must at least hold "WAVE"
    const size_t riffEnd = static_cast<size_t>(riffSize) + 8;
    if (riffEnd > size) return WaveError::Truncated;

    WaveInfo found;
    bool haveFormat = false;
    bool haveData = false;
    size_t pos = wave::kRiffHeaderBytes;
    while (pos < riffEnd) {
        if (riffEnd - pos < wave::kChunkHeaderBytes) return WaveError::Truncated;
        const uint8_t *header = data + pos;
        const size_t chunkSize = u32At(header + 4);
        const size_t body = pos + wave::kChunkHeaderBytes;
        if (chunkSize > riffEnd - body) return WaveError::ChunkPastEnd;
        if (idIs(header, "fmt ")) {
            if (haveFormat) return WaveError::DuplicateChunk;
            const WaveError e = readFormat(data + body, chunkSize, &found);
            if (e != WaveError::None) return e;
            haveFormat = true;
        } else if (idIs(header, "data")) {
            if (!haveFormat) return WaveError::DataBeforeFormat;
            if (haveData) return WaveError::DuplicateChunk;
            if (chunkSize % found.blockAlign != 0) return WaveError::PartialFrame;
            found.dataOffset = body;
            found.dataBytes = chunkSize;
            found.frames = static_cast<uint32_t>(chunkSize / found.blockAlign);
            haveData = true;
        }
        // Odd chunks carry a pad byte; one missing at the very end is let pass.
        size_t next = body + chunkSize;
        if ((chunkSize & 1u) != 0 && next < riffEnd) ++next;
        pos = next;
    }
    if (!haveFormat) return WaveError::NoFormat;
    if (!haveData) return WaveError::NoData;
    *info = found;
    return WaveError::None;
}

WaveError readWaveFile(const std::string &path, std::vector<uint8_t> *bytes, WaveInfo *info) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return WaveError::CannotRead;
    std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return WaveError::CannotRead;
    WaveInfo parsed;
    const WaveError e = readWave(read.data(), read.size(), &parsed);
    if (e != WaveError::None) return e;
    *bytes = std::move(read);
    *info = parsed;
    return WaveError::None;
}

}  // namespace navi::platform
