/*
 * The data set's Chinese voice pack as the speech benches open it: the
 * whole file in memory, a heap, and a list of the one pack read through the
 * engine's pack cache of the synthesis driver's size (512-byte blocks x
 * 1,024 + 8). Needs NAVI_DATA_SET (the build's data set folder).
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/driver_setup.h"

namespace navi::bench {

// The data set's Chinese voice pack.
inline std::string speechPackPath()
{
    return std::string(NAVI_DATA_SET) + "/Dialect/XiaoYan/Resource.irf";
}

// A pack file in memory, read through the driver's cache.
class SpeechPack {
public:
    static constexpr uint32_t kHeapBytes = 256 * 1024;
    static constexpr uint32_t kBlockSize = navi::speechtest::driver::kCacheBlockSize;
    static constexpr uint32_t kBlockCount = navi::speechtest::driver::kCacheBlockCount;
    static constexpr uint32_t kExtraBlocks = navi::speechtest::driver::kCacheExtraBlocks;

    SpeechPack() = default;
    SpeechPack(const SpeechPack &) = delete;
    SpeechPack &operator=(const SpeechPack &) = delete;

    // Reads the pack at path, opens the heap (kHeapBytes) and a list of the
    // pack. False when the file is empty or missing or the heap does not
    // open; the list may still be null (packs()).
    bool open(const std::string &path = speechPackPath())
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        bytes_ = s.str();
        if (bytes_.empty())
            return false;
        heap_.assign(kHeapBytes / 8, 0);
        tags_.assign(kBlockCount + kExtraBlocks, 0);
        blocks_.assign(static_cast<size_t>(kBlockCount + kExtraBlocks) * kBlockSize, 0);
        syHeap_Open(&env_, heap_.data(), kHeapBytes);
        if (env_ == nullptr)
            return false;
        syResPackDesc desc{};
        desc.host = &bytes_;
        desc.read = read;
        desc.cacheTags = tags_.data();
        desc.cacheBlocks = blocks_.data();
        desc.blockSize = kBlockSize;
        desc.blockCount = kBlockCount;
        desc.extraBlocks = kExtraBlocks;
        syRes_PackOpen(&pack_, &desc);
        packs_ = syRes_OpenPackList(env_, &pack_, 1);
        return true;
    }

    // Closes the list and the heap: whatever the user opened on them is
    // released first (its destructor body runs before this member's).
    ~SpeechPack()
    {
        if (env_ == nullptr)
            return;
        if (packs_ != nullptr)
            syRes_ClosePackList(env_, packs_);
        syHeap_Close(env_);
    }

    syEnv *env() const { return env_; }
    syResPackList *packs() const { return packs_; }

private:
    // Reads of whole cache blocks may reach past the file's last byte: zeros
    // up to the next block, a failure further out.
    static int read(void *host, void *dest, uint32_t offset, uint32_t length)
    {
        const auto *pack = static_cast<const std::string *>(host);
        const uint64_t size = pack->size();
        const uint64_t limit = (size + kBlockSize - 1) / kBlockSize * kBlockSize;
        const uint64_t end = static_cast<uint64_t>(offset) + length;
        if (end > limit)
            return 0;
        const uint64_t inFile = end <= size ? length : offset < size ? size - offset : 0;
        if (inFile > 0)
            std::memcpy(dest, pack->data() + offset, static_cast<size_t>(inFile));
        std::memset(static_cast<uint8_t *>(dest) + inFile, 0, static_cast<size_t>(length - inFile));
        return 1;
    }

    std::string bytes_;
    std::vector<uint64_t> heap_;
    std::vector<uint8_t> tags_;
    std::vector<uint8_t> blocks_;
    syEnv *env_ = nullptr;
    syResPack pack_{};
    syResPackList *packs_ = nullptr;
};

}  // namespace navi::bench
