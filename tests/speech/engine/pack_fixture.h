// Fixtures of the speech engine's tests: a voice pack held in memory behind a
// recording read callback, the cache memory of a pack descriptor, and a heap
// whose high-water mark can be read after use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "speech/engine/sytts.h"

namespace navi::speechtest {

// A pack in memory. Its read callback logs every request (offset, length),
// copies the bytes, zero-fills past the end of the pack (as the driver's file
// callback does for the last partial block), and reports a test failure for
// any request outside [0, round_up(size, bound)), where bound is the cache's
// block size (1 without a cache). failReads makes every read fail.
struct MemoryPack {
    std::vector<uint8_t> bytes;
    uint32_t bound = 1;
    bool failReads = false;
    std::vector<std::pair<uint32_t, uint32_t>> reads;

    explicit MemoryPack(std::vector<uint8_t> data = {}) : bytes(std::move(data)) {}

    uint64_t limit() const
    {
        const uint64_t b = bound == 0 ? 1 : bound;
        return (bytes.size() + b - 1) / b * b;
    }

    static int read(void *host, void *dest, uint32_t offset, uint32_t length)
    {
        auto *pack = static_cast<MemoryPack *>(host);
        pack->reads.emplace_back(offset, length);
        if (static_cast<uint64_t>(offset) + length > pack->limit()) {
            ADD_FAILURE() << "read of " << length << " bytes at " << offset << " outside the pack's "
                          << pack->bytes.size() << " bytes";
            return 0;
        }
        if (pack->failReads)
            return 0;
        auto *out = static_cast<uint8_t *>(dest);
        for (uint32_t i = 0; i < length; ++i) {
            const uint64_t at = static_cast<uint64_t>(offset) + i;
            out[i] = at < pack->bytes.size() ? pack->bytes[at] : 0;
        }
        return 1;
    }

    // A descriptor without a cache.
    syResPackDesc desc()
    {
        syResPackDesc d{};
        d.host = this;
        d.read = &MemoryPack::read;
        return d;
    }
};

// Cache memory for a descriptor: blockCount + extra tags and blocks.
struct PackCache {
    uint32_t blockSize;
    uint32_t blockCount;
    uint32_t extra;
    std::vector<uint8_t> tags;
    std::vector<uint8_t> blocks;

    PackCache(uint32_t size, uint32_t count, uint32_t extraBlocks)
        : blockSize(size), blockCount(count), extra(extraBlocks), tags(count + extraBlocks),
          blocks(static_cast<size_t>(count + extraBlocks) * size)
    {
    }

    // pack's descriptor with this cache; the pack's bound becomes the block.
    syResPackDesc desc(MemoryPack &pack)
    {
        pack.bound = blockSize;
        syResPackDesc d = pack.desc();
        d.cacheTags = tags.data();
        d.cacheBlocks = blocks.data();
        d.blockSize = blockSize;
        d.blockCount = blockCount;
        d.extraBlocks = extra;
        return d;
    }
};

// A heap for the engine, filled with a pattern so that the lowest and the
// highest byte the engine wrote can be found after use (the high-water marks
// of the bottom and the top end).
struct PatternedHeap {
    static constexpr uint8_t kPattern = 0xA5;
    std::vector<uint8_t> memory;

    explicit PatternedHeap(size_t size) : memory(size, kPattern) {}

    void *data() { return memory.data(); }
    uint32_t size() const { return static_cast<uint32_t>(memory.size()); }

    // Offset of the first byte at or after from that no longer holds the
    // pattern (size() when none). With from = the arena's first bottom-end
    // byte, the distance to the end is the most the engine used from the top
    // (a bottom-end block written meanwhile shows up first).
    size_t firstWrittenFrom(size_t from) const
    {
        for (size_t i = from; i < memory.size(); ++i) {
            if (memory[i] != kPattern)
                return i;
        }
        return memory.size();
    }
};

}  // namespace navi::speechtest
