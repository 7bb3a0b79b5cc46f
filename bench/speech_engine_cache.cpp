/*
 * The voice-pack block cache: how many reads of the host's callback the
 * engine saves, on a 20 MB pack made by navi_irf's container writer (400
 * sections of 50 KB).
 *
 *   10,000 pairs of a section lookup (syRes_Find by identifier) and a read
 *   of 64 bytes at a random place in the found section; three of four
 *   lookups go to a working set of 16 sections, the rest anywhere (a
 *   voice's models are used over and over, the rest now and then).
 *
 * Each pass opens the pack afresh (an empty cache) and runs the same seeded
 * pairs through one of
 *   driver cache   512-byte blocks x 1,024 + 8 extra, as the synthesis
 *                  driver gives it (all 40 spans of the pack can be tagged);
 *   one block      512 x 1 + 8, the smallest cache an instance carves from
 *                  its heap: spans are 512 bytes, so everything past the
 *                  first 255 spans (130,560 bytes) is read straight from the
 *                  host, block tags cannot tell such spans apart;
 *   no cache       every engine read is a callback read.
 * Figures, one-sided (no peer), as bench/run.sh prints them:
 *   pack cache hit rate/<cache>: ours <v> %     engine reads answered
 *       from the cache: 100 x (1 - callback reads / reads without cache)
 *   pack callback reads/<cache>: ours <n> reads the host's callback calls
 *   pack find and read/<cache>: ours <t> ms/10k pairs
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tools/irf/container.h"

namespace {

constexpr uint32_t kSections = 400;
constexpr uint32_t kSectionBytes = 50 * 1024;
constexpr int kPairs = 10000;
constexpr uint32_t kReadBytes = 64;

syResId sectionId(uint32_t i)
{
    syResId id{};
    id.d1 = 0x5EC70000u + i;
    id.d2 = 0xCAC4;
    id.d3 = static_cast<uint16_t>(i * 7);
    for (int b = 0; b < 8; ++b)
        id.d4[b] = static_cast<uint8_t>(i + b);
    return id;
}

const std::vector<uint8_t> &packBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        navi::irf::PackWriter writer;
        uint32_t x = 12345;
        for (uint32_t i = 0; i < kSections; ++i) {
            std::vector<uint8_t> section(kSectionBytes);
            for (auto &b : section) {
                x = x * 1103515245u + 12345u;
                b = static_cast<uint8_t>(x >> 16);
            }
            writer.add(sectionId(i), std::move(section));
        }
        return writer.bytes();
    }();
    return bytes;
}

struct Host {
    const std::vector<uint8_t> *bytes;
    uint64_t calls = 0;

    static int read(void *host, void *dest, uint32_t offset, uint32_t length)
    {
        auto *h = static_cast<Host *>(host);
        ++h->calls;
        const uint64_t size = h->bytes->size();
        const uint64_t have = offset < size ? size - offset : 0;
        const uint64_t n = length < have ? length : have;
        std::memcpy(dest, h->bytes->data() + offset, n);
        std::memset(static_cast<uint8_t *>(dest) + n, 0, length - n);
        return 1;
    }
};

struct Cache {
    uint32_t blockSize, blockCount, extra;  // blockSize 0: none
};

// One pass of the pairs over a fresh pack; the callback calls it took.
uint64_t pass(const Cache &c)
{
    Host host{&packBytes()};
    std::vector<uint8_t> tags(c.blockCount + c.extra);
    std::vector<uint8_t> blocks(static_cast<size_t>(c.blockCount + c.extra) * c.blockSize);
    syResPackDesc desc{};
    desc.host = &host;
    desc.read = &Host::read;
    if (c.blockSize != 0) {
        desc.cacheTags = tags.data();
        desc.cacheBlocks = blocks.data();
        desc.blockSize = c.blockSize;
        desc.blockCount = c.blockCount;
        desc.extraBlocks = c.extra;
    }
    syResPack pack;
    syRes_PackOpen(&pack, &desc);
    std::vector<uint64_t> heap(4096);
    syEnv *env = nullptr;
    syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
    syResPackList *list = syRes_OpenPackList(env, &pack, 1);
    std::mt19937 rng(2025);
    uint8_t buffer[kReadBytes];
    for (int i = 0; i < kPairs; ++i) {
        const uint32_t section = rng() % 4 != 0 ? rng() % 16 : rng() % kSections;
        const syResId id = sectionId(section);
        syResItem *item = syRes_Find(env, list, &id);
        if (item == nullptr)
            return 0;
        item->current = item->start + rng() % (kSectionBytes - kReadBytes);
        syRes_ReadBytes(env, item, buffer, kReadBytes);
        benchmark::DoNotOptimize(buffer);
        syRes_FreeItem(env, item);
    }
    return env->status != 0 ? host.calls : 0;
}

const Cache kDriver{512, 1024, 8};
const Cache kOneBlock{512, 1, 8};
const Cache kNone{0, 0, 0};

void BM_hitRate(benchmark::State &state, Cache c)
{
    const uint64_t without = pass(kNone);
    uint64_t with = 0;
    for (auto _ : state)
        with = pass(c);
    if (with == 0 || without == 0) {
        state.SkipWithError("a lookup or read failed");
        return;
    }
    state.counters["percent"] = 100.0 * (1.0 - static_cast<double>(with) / static_cast<double>(without));
}

void BM_callbackReads(benchmark::State &state, Cache c)
{
    uint64_t calls = 0;
    for (auto _ : state)
        calls = pass(c);
    if (calls == 0) {
        state.SkipWithError("a lookup or read failed");
        return;
    }
    state.counters["count"] = static_cast<double>(calls);
    state.SetLabel("reads");
}

void BM_findAndRead(benchmark::State &state, Cache c)
{
    for (auto _ : state) {
        if (pass(c) == 0) {
            state.SkipWithError("a lookup or read failed");
            return;
        }
    }
    state.SetLabel("10k pairs");
}

}  // namespace

BENCHMARK_CAPTURE(BM_hitRate, driver, kDriver)->Name("BM_pack cache hit rate/ours/driver cache")->Iterations(1);
BENCHMARK_CAPTURE(BM_hitRate, one, kOneBlock)->Name("BM_pack cache hit rate/ours/one block")->Iterations(1);
BENCHMARK_CAPTURE(BM_callbackReads, driver, kDriver)->Name("BM_pack callback reads/ours/driver cache")->Iterations(1);
BENCHMARK_CAPTURE(BM_callbackReads, one, kOneBlock)->Name("BM_pack callback reads/ours/one block")->Iterations(1);
BENCHMARK_CAPTURE(BM_callbackReads, none, kNone)->Name("BM_pack callback reads/ours/no cache")->Iterations(1);
BENCHMARK_CAPTURE(BM_findAndRead, driver, kDriver)->Name("BM_pack find and read/ours/driver cache")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_findAndRead, one, kOneBlock)->Name("BM_pack find and read/ours/one block")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_findAndRead, none, kNone)->Name("BM_pack find and read/ours/no cache")
    ->Unit(benchmark::kMillisecond);
