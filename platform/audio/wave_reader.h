// Reader of RIFF wave files: the layout of the chunks the sinks play.
//
// A wave file is "RIFF", the RIFF size (little-endian u32: the bytes after
// this field), "WAVE", then chunks: a four-byte id, a u32 size and that many
// bytes, plus one pad byte when the size is odd. The sinks play linear PCM
// only: a "fmt " chunk of at least 16 bytes (format code 1, channels,
// sample rate, byte rate, block align, bits per sample), 8 or 16 bits, mono
// or stereo, any rate; then a "data" chunk of whole sample frames. Every size
// is checked against the bytes present: a file the reader cannot vouch for
// gives an error, never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace navi::platform {

// Offsets and values of the layout.
namespace wave {
constexpr size_t kRiffHeaderBytes = 12;   // "RIFF", size, "WAVE"
constexpr size_t kChunkHeaderBytes = 8;   // id, size
constexpr size_t kFormatMinBytes = 16;    // the PCM fields of "fmt "
constexpr uint16_t kFormatPcm = 1;
// Fields of the "fmt " body, by offset.
constexpr size_t kFmtFormatCode = 0;      // u16
constexpr size_t kFmtChannels = 2;        // u16
constexpr size_t kFmtSampleRate = 4;      // u32
constexpr size_t kFmtByteRate = 8;        // u32
constexpr size_t kFmtBlockAlign = 12;     // u16
constexpr size_t kFmtBitsPerSample = 14;  // u16
// The canonical head writers put before the samples: RIFF header, a 16-byte
// "fmt " chunk and the "data" chunk's header, 44 bytes in all. The RIFF size
// (file length - 8) and the data size (file length - 44) are u32 fields at
// these offsets; the "fmt " body starts at kCanonicalFmtBody.
constexpr size_t kCanonicalHeadBytes = kRiffHeaderBytes + kChunkHeaderBytes + kFormatMinBytes + kChunkHeaderBytes;
constexpr size_t kCanonicalRiffSize = 4;
constexpr size_t kCanonicalFmtBody = kRiffHeaderBytes + kChunkHeaderBytes;
constexpr size_t kCanonicalDataSize = kCanonicalHeadBytes - 4;
static_assert(kCanonicalHeadBytes == 44 && kCanonicalDataSize == 40 && kCanonicalFmtBody == 20);
}  // namespace wave

enum class WaveError {
    None,
    CannotRead,         // the file could not be opened or read
    NotRiff,            // too short for the RIFF header, or not "RIFF"/"WAVE"
    Truncated,          // the RIFF size or a chunk header runs past the bytes present
    ChunkPastEnd,       // a chunk's size runs past the end of the RIFF
    DataBeforeFormat,   // "data" before "fmt "
    DuplicateChunk,     // a second "fmt " or "data"
    BadFormatChunk,     // "fmt " shorter than 16 bytes
    NotPcm,             // format code other than linear PCM
    BadChannels,        // neither mono nor stereo (0 included)
    BadSampleRate,      // 0 Hz
    BadBitsPerSample,   // neither 8 nor 16
    InconsistentFormat, // block align or byte rate disagree with the other fields
    NoFormat,           // no "fmt " chunk
    NoData,             // no "data" chunk
    PartialFrame,       // "data" does not hold whole frames
};

// Short English name of an error, for messages.
const char *waveErrorName(WaveError error);

struct WaveInfo {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;   // bytes of one frame (all channels)
    uint32_t frames = 0;       // samples per channel
    size_t dataOffset = 0;     // where the samples start in the file
    size_t dataBytes = 0;      // frames * blockAlign

    // Playing time, frames / sampleRate: in microseconds rounded down, and in
    // milliseconds rounded up (a finish at that time never cuts the end).
    int64_t durationUs() const;
    int64_t durationMs() const;
};

// Reads the layout of the size bytes at data. On an error info is left as it
// was.
WaveError readWave(const uint8_t *data, size_t size, WaveInfo *info);

// Reads a whole file into bytes and its layout into info; CannotRead when it
// cannot be read.
WaveError readWaveFile(const std::string &path, std::vector<uint8_t> *bytes, WaveInfo *info);

}  // namespace navi::platform
