// Decision-tree sections: loading and the classification walk. Input: one
// byte choosing the pack's cache (none, 64 x 16, 512 x 1 + 8), a u16 section
// length, the section's bytes, then feature vectors of 32 bytes each. The
// section goes into a pack through the container writer; the walk must stay
// inside the section and end (every jump goes forward), whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/frame/sy_tree.h"
#include "tools/irf/container.h"

namespace {

struct Pack {
    std::vector<uint8_t> bytes;
};

int readPack(void *host, void *dest, uint32_t offset, uint32_t length)
{
    const auto *pack = static_cast<const Pack *>(host);
    auto *out = static_cast<uint8_t *>(dest);
    for (uint32_t i = 0; i < length; ++i) {
        const uint64_t at = static_cast<uint64_t>(offset) + i;
        out[i] = at < pack->bytes.size() ? pack->bytes[at] : 0;
    }
    return 1;
}

constexpr size_t kVectorBytes = 32;
constexpr size_t kMaxVectors = 64;

// The pack's caches (choice 1, 2; 0 reads straight through).
constexpr navi::packfuzz::CacheShape kCacheSmall = {64, 16, 0};
constexpr navi::packfuzz::CacheShape kCacheLarge = {512, 1, 8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t cacheChoice = data[0] % 3;
    size_t length = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    data += 3;
    size -= 3;
    if (length > size)
        length = size;

    navi::irf::PackWriter writer;
    writer.add(syId_EnPhraseLabels, std::vector<uint8_t>(data, data + length));
    Pack pack{writer.bytes()};
    data += length;
    size -= length;

    // Read with readPack above (zeros past the pack's end, never a failed
    // read), not packfuzz::readFile.
    static navi::packfuzz::PackRig rig(32 * 1024, {kCacheSmall, kCacheLarge});
    if (!rig.open(&pack, &readPack, cacheChoice))
        return 0;
    syEnv *env = rig.env();
    syResPackList *list = rig.packs();

    syTree tree{};
    syTree_Load(env, &tree, list, &syId_EnPhraseLabels);

    uint8_t features[kVectorBytes] = {};
    size_t vectors = 0;
    do {
        const size_t n = size < kVectorBytes ? size : kVectorBytes;
        for (size_t i = 0; i < kVectorBytes; ++i)
            features[i] = i < n ? data[i] : 0;
        data += n;
        size -= n;
        uint8_t confidence = 0;
        const uint32_t cls = syTree_Classify(env, &tree, features, &confidence);
        if (cls > 31)
            __builtin_trap();
    } while (size > 0 && ++vectors < kMaxVectors && env->status != 0);

    syTree_Free(env, &tree);
    rig.close();
    return 0;
}
