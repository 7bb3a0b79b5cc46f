// A voice pack held in memory and read by the engine through a block cache
// of the synthesis driver's shape (1,024 blocks of 512 bytes and 8 extra):
// the text front ends of ttsfront open their packs this way.
#pragma once

#include <cstdint>
#include <vector>

#include "speech/engine/frame/sy_res.h"

namespace navi::ttsfront {

struct CachedPack {
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kBlocks = 1024;
    static constexpr uint32_t kExtraBlocks = 8;

    std::vector<uint8_t> bytes;
    std::vector<uint8_t> cacheTags;
    std::vector<uint8_t> cacheBlocks;

    // The descriptor over the bytes, with the cache allocated; the pack must
    // stay where it is while the engine reads it.
    syResPackDesc describe()
    {
        cacheTags.assign(kBlocks + kExtraBlocks, 0);
        cacheBlocks.assign(static_cast<size_t>(kBlocks + kExtraBlocks) * kBlockSize, 0);
        syResPackDesc desc{};
        desc.host = this;
        desc.read = &CachedPack::read;
        desc.cacheTags = cacheTags.data();
        desc.cacheBlocks = cacheBlocks.data();
        desc.blockSize = kBlockSize;
        desc.blockCount = kBlocks;
        desc.extraBlocks = kExtraBlocks;
        return desc;
    }

    // Reads of whole cache blocks may reach past the last byte: zeros up to
    // the next block, a failure further out.
    static int read(void *host, void *dest, uint32_t offset, uint32_t length)
    {
        const auto *self = static_cast<const CachedPack *>(host);
        const uint64_t size = self->bytes.size();
        const uint64_t limit = (size + kBlockSize - 1) / kBlockSize * kBlockSize;
        if (static_cast<uint64_t>(offset) + length > limit)
            return 0;
        auto *out = static_cast<uint8_t *>(dest);
        for (uint32_t i = 0; i < length; ++i) {
            const uint64_t at = static_cast<uint64_t>(offset) + i;
            out[i] = at < size ? self->bytes[at] : 0;
        }
        return 1;
    }
};

}  // namespace navi::ttsfront
