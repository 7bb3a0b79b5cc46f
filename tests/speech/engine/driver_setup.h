// The synthesis driver's engine set-up for the tests and benchmarks that run
// the engine as the driver does (TTS_fun's description): its per-call heap
// and pack cache sizes, the pack descriptor over a TtsCall and the parameter
// sequence of a UTF-8 prompt at normal speed without prompt tones. The
// values are written out here rather than taken from the driver, so that a
// change there shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "speech/driver/tts_fun.h"
#include "speech/engine/sytts.h"

namespace navi::speechtest::driver {

inline constexpr uint32_t kHeapBytes = 70000;
inline constexpr uint32_t kCacheBlockSize = 512;
inline constexpr uint32_t kCacheBlockCount = 1024;
inline constexpr uint32_t kCacheExtraBlocks = 8;
inline constexpr size_t kCacheTagBytes = kCacheBlockCount + kCacheExtraBlocks;
inline constexpr size_t kCacheBlockBytes = kCacheTagBytes * kCacheBlockSize;
inline constexpr int kFullVolume = 32767;

// The pack descriptor: the driver's reader over call, with the cache memory
// in tags (kCacheTagBytes) and blocks (kCacheBlockBytes).
inline syResPackDesc packDesc(TtsCall *call, uint8_t *tags, uint8_t *blocks)
{
    syResPackDesc desc{};
    desc.host = call;
    desc.read = ReadResCB;
    desc.cacheTags = tags;
    desc.cacheBlocks = blocks;
    desc.blockSize = kCacheBlockSize;
    desc.blockCount = kCacheBlockCount;
    desc.extraBlocks = kCacheExtraBlocks;
    return desc;
}

struct Param {
    uint32_t id;
    intptr_t value;
};

// The parameters in the driver's order, for a UTF-8 text.
inline std::array<Param, 7> params(int language, int speaker)
{
    return {{
        {SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&OutputCB)},
        {SYTTS_PARAM_CODE_PAGE, SYTTS_CP_UTF8},
        {SYTTS_PARAM_LANGUAGE, language},
        {SYTTS_PARAM_VOLUME, kFullVolume},
        {SYTTS_PARAM_SPEED, 0},
        {SYTTS_PARAM_PROMPT_TONES, 0},
        {SYTTS_PARAM_SPEAKER, speaker},
    }};
}

}  // namespace navi::speechtest::driver
