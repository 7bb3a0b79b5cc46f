// Voice packs: container, section lookup, sub-packs, item readers and the
// block cache, over any bytes.
//
// The first input byte chooses the cache (none, 16 blocks of 64, one block of
// 512 with 8 extra); the rest is the pack, behind a read callback that
// zero-fills past its end (within a block). The same script runs twice, once
// through the chosen cache and once through no cache: every lookup, reader
// value, status word and raw read must come out the same (a cached read that
// differs from the file is a cache fault), and no routine may touch memory
// outside the pack or the arena (the sanitizers' part).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_id_names.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"

namespace {

using navi::packfuzz::check;
using navi::packfuzz::File;
using navi::packfuzz::readFile;

// Everything one side observed, in order.
struct Log {
    std::vector<uint64_t> values;
    void add(uint64_t v) { values.push_back(v); }
};

struct Side {
    std::vector<uint64_t> heap = std::vector<uint64_t>(8192);
    std::vector<uint8_t> tags;
    std::vector<uint8_t> blocks;
    syEnv *env = nullptr;
    syResPack pack{};
    syResPackList *list = nullptr;
    Log log;

    Side(File *file, uint32_t blockSize, uint32_t blockCount, uint32_t extra)
    {
        syResPackDesc desc{};
        desc.host = file;
        desc.read = readFile;
        if (blockSize != 0) {
            tags.resize(blockCount + extra);
            blocks.resize(static_cast<size_t>(blockCount + extra) * blockSize);
            desc.cacheTags = tags.data();
            desc.cacheBlocks = blocks.data();
            desc.blockSize = blockSize;
            desc.blockCount = blockCount;
            desc.extraBlocks = extra;
        }
        check(syRes_DescValid(&desc) != 0);
        syRes_PackOpen(&pack, &desc);
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        check(env != nullptr);
        list = syRes_OpenPackList(env, &pack, 1);
        check(list != nullptr);
        log.add(pack.packSize);
    }

    // Reads an item to its end with every reader in turn (bounded steps),
    // logging values and the status; the status is restored after a failure
    // so that later steps still run.
    void readItem(syResItem *item)
    {
        const uint32_t start = item->current;
        for (int step = 0; step < 64; ++step) {
            switch (step % 8) {
            case 0:
                log.add(syRes_ReadU8(env, item));
                break;
            case 1:
                log.add(syRes_ReadU16(env, item));
                break;
            case 2:
                log.add(syRes_ReadU32(env, item));
                break;
            case 3: {
                uint8_t bytes[37] = {};
                log.add(static_cast<uint64_t>(syRes_ReadBytes(env, item, bytes, sizeof bytes)));
                for (uint8_t b : bytes)
                    log.add(b);
                break;
            }
            case 4: {
                uint16_t words[5] = {};
                log.add(static_cast<uint64_t>(syRes_ReadU16s(env, item, words, 5)));
                for (uint16_t w : words)
                    log.add(w);
                break;
            }
            case 5: {
                uint32_t words[3] = {};
                log.add(static_cast<uint64_t>(syRes_ReadU32s(env, item, words, 3)));
                for (uint32_t w : words)
                    log.add(w);
                break;
            }
            case 6: {
                uint32_t *loaded = syRes_LoadU32s(env, item, 2);
                if (loaded != nullptr) {
                    log.add(loaded[0]);
                    log.add(loaded[1]);
                    syRes_Release(env, item);
                }
                break;
            }
            default: {
                const uint8_t *loaded = static_cast<const uint8_t *>(syRes_LoadBytes(env, item, 300));
                if (loaded != nullptr) {
                    for (int i = 0; i < 300; i += 7)
                        log.add(loaded[i]);
                    syRes_Release(env, item);
                }
                break;
            }
            }
            log.add(static_cast<uint64_t>(env->status));
            log.add(item->current - start);
            if (env->status == 0) {
                env->status = 1;
                if (step % 8 == 7)
                    break;  // nothing fits any more
            }
        }
    }

    // Looks id up in list: Find, and when found FindAll, reading every item.
    void lookup(syResPackList *in, const syResId &id)
    {
        syResItem *item = syRes_Find(env, in, &id);
        log.add(item != nullptr);
        log.add(static_cast<uint64_t>(env->status));
        if (item == nullptr) {
            env->status = 1;
            return;
        }
        log.add(item->start);
        log.add(item->end);
        readItem(item);
        syRes_FreeItem(env, item);
        syResPackList *all = syRes_FindAll(env, in, &id);
        log.add(all != nullptr ? all->count : 0);
        if (all != nullptr) {
            for (uint32_t i = 0; i < all->count && i < 4; ++i) {
                log.add(all->items[i].start);
                readItem(&all->items[i]);
            }
            syRes_ClosePackList(env, all);
        }
        env->status = 1;
    }
};

template <typename Script>
void both(Side &a, Side &b, Script script)
{
    script(a);
    script(b);
    check(a.log.values == b.log.values);
    a.log.values.clear();
    b.log.values.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    File file{data + 1, size - 1};
    // Block size (0: no cache), block count, extra blocks.
    static const uint32_t kCaches[3][3] = {{0, 0, 0}, {64, 16, 0}, {512, 1, 8}};
    const uint32_t *c = kCaches[data[0] % 3];
    Side cache(&file, c[0], c[1], c[2]);
    Side plain(&file, 0, 0, 0);
    const auto &names = navi::speechdata::allIdNames();

    // Every known identifier is looked up; the speakers' and the input's own
    // first entries' (what a mutated pack most likely matches) are also
    // opened as sub-packs.
    std::vector<syResId> ids;
    std::vector<bool> subPack;
    for (const auto &n : names) {
        ids.push_back(*n.id);
        subPack.push_back(n.name.substr(0, 8) == "speaker-");
    }
    for (uint64_t at = 16; at + 16 <= file.size && ids.size() < names.size() + 8; at += 32) {
        syResId id;
        const uint8_t *raw = file.data + at;
        id.d1 = static_cast<uint32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24);
        id.d2 = static_cast<uint16_t>(raw[4] | raw[5] << 8);
        id.d3 = static_cast<uint16_t>(raw[6] | raw[7] << 8);
        std::memcpy(id.d4, raw + 8, 8);
        ids.push_back(id);
        subPack.push_back(true);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        const syResId &id = ids[i];
        both(cache, plain, [&](Side &s) { s.lookup(s.list, id); });
        if (!subPack[i])
            continue;
        both(cache, plain, [&](Side &s) {
            syResPackList *sub = syRes_OpenSubPack(s.env, s.list, &id);
            s.log.add(sub != nullptr);
            s.log.add(static_cast<uint64_t>(s.env->status));
            s.env->status = 1;
            if (sub == nullptr)
                return;
            for (const syResId *inner : {&syId_VoiceDuration, &syId_VoicePitch, &syId_VoiceSpectrum,
                                         &syId_VoiceModel5, &syId_VoiceNoSpectrum, &syId_LetterSounds})
                s.lookup(sub, *inner);
            // Its own first entry's id.
            syResItem head;
            syRes_InitItem(&head, &s.pack, sub->items[0].start + 16, 16);
            uint8_t raw[16] = {};
            if (syRes_ReadBytes(s.env, &head, raw, 16)) {
                syResId inner;
                inner.d1 = static_cast<uint32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24);
                inner.d2 = static_cast<uint16_t>(raw[4] | raw[5] << 8);
                inner.d3 = static_cast<uint16_t>(raw[6] | raw[7] << 8);
                std::memcpy(inner.d4, raw + 8, 8);
                s.lookup(sub, inner);
            }
            s.env->status = 1;
            syRes_ClosePackList(s.env, sub);
        });
    }

    // Raw reads at offsets and lengths taken from the input's last bytes.
    for (size_t k = 0; k + 4 <= size && k < 64; k += 4) {
        const uint8_t *p = data + size - 4 - k;
        const uint32_t offset = static_cast<uint32_t>(p[0] | p[1] << 8) * (1u + p[3] % 4 * 255u);
        const uint32_t length = static_cast<uint32_t>(p[2]) * (1u + (p[3] >> 2) % 16u);
        std::vector<uint8_t> x(length + 1, 0xA5), y(length + 1, 0x5A);
        const int okCached = syRes_Read(cache.env, &cache.pack, x.data(), offset, length);
        const int okPlain = syRes_Read(plain.env, &plain.pack, y.data(), offset, length);
        check(okCached == okPlain && cache.env->status == plain.env->status);
        check(!okCached || std::memcmp(x.data(), y.data(), length) == 0);
        check(x[length] == 0xA5 && y[length] == 0x5A);
        cache.env->status = 1;
        plain.env->status = 1;
    }
    return 0;
}
