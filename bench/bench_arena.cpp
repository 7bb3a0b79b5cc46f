/*
 * Engine arenas against the system allocator (glibc malloc/free), on the
 * patterns the engine modules produce.
 *
 *   arena-frame-pattern   a map frame: 10,000 blocks of 16-256 bytes are
 *                         allocated, written, then freed in shuffled order;
 *                         repeated. Random-access arena vs malloc/free.
 *                         One op is one allocation or one free.
 *   seq-build-drop        data built once and dropped as a whole (display
 *                         lists, parsed trees): 10,000 blocks of 16-256 bytes,
 *                         then everything dropped. Sequential arena (rewind)
 *                         vs malloc and a free per block. One op is one block
 *                         built and dropped.
 *
 * Both sides of a comparison replay the same sizes and the same free order.
 * Benchmarks are named BM_<comparison>/<side>, side "ours" or the peer's name;
 * bench/run.sh pairs them by that name.
 */
#include "Engine/frame/base/gmem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr size_t kBlocks = 10'000;
constexpr uint32_t kMinSize = 16;
constexpr uint32_t kMaxSize = 256;
/* Arena buffer, as a map module takes at start-up; the frame needs ~1.5 MiB. */
constexpr size_t kArenaBytes = 4u << 20;

struct Pattern {
    std::vector<uint32_t> sizes;     /* request sizes, in allocation order */
    std::vector<uint32_t> freeOrder; /* permutation of block indices */
};

const Pattern &FramePattern()
{
    static const Pattern pattern = [] {
        Pattern p;
        std::mt19937 rng(0x6D617066); /* fixed: every run replays the same frame */
        p.sizes.resize(kBlocks);
        for (uint32_t &s : p.sizes)
            s = kMinSize + static_cast<uint32_t>(rng() % (kMaxSize - kMinSize + 1));
        p.freeOrder.resize(kBlocks);
        for (uint32_t i = 0; i < kBlocks; ++i)
            p.freeOrder[i] = i;
        std::shuffle(p.freeOrder.begin(), p.freeOrder.end(), rng);
        return p;
    }();
    return pattern;
}

/* One buffer for every arena benchmark, taken and touched once, so that each
 * run and repetition starts from the same page state (a buffer taken per run
 * lands wherever the heap's size heuristics put it). */
uint8_t *ArenaBuffer()
{
    static const std::unique_ptr<uint8_t[]> buffer = [] {
        auto b = std::make_unique<uint8_t[]>(kArenaBytes);
        std::memset(b.get(), 0, kArenaBytes);
        return b;
    }();
    return buffer.get();
}

/* Each block gets one word written, as a caller would fill it. */
inline void Touch(void *p, size_t i)
{
    *static_cast<uint64_t *>(p) = i;
}

void BM_ArenaFrameOurs(benchmark::State &state)
{
    const Pattern &pat = FramePattern();
    tagGRANDOMALLOCATOR arena;
    mem_RanAllocator_Init(&arena, ArenaBuffer(), kArenaBytes);
    std::vector<void *> blocks(kBlocks);
    for (auto _ : state) {
        for (size_t i = 0; i < kBlocks; ++i) {
            void *p = mem_RanAllocator_Malloc(&arena, pat.sizes[i]);
            benchmark::DoNotOptimize(p);
            if (p == nullptr) {
                state.SkipWithError("arena exhausted");
                return;
            }
            Touch(p, i);
            blocks[i] = p;
        }
        for (uint32_t i : pat.freeOrder)
            mem_RanAllocator_Free(&arena, blocks[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks * 2));
}

// Allocates the frame's blocks from the heap; false (and the run marked) when it refuses.
bool MallocFrame(const Pattern &pat, std::vector<void *> &blocks, benchmark::State &state)
{
    for (size_t i = 0; i < kBlocks; ++i) {
        void *p = std::malloc(pat.sizes[i]);
        benchmark::DoNotOptimize(p);
        if (p == nullptr) {
            state.SkipWithError("heap exhausted");
            return false;
        }
        Touch(p, i);
        blocks[i] = p;
    }
    return true;
}

void BM_ArenaFrameMalloc(benchmark::State &state)
{
    const Pattern &pat = FramePattern();
    std::vector<void *> blocks(kBlocks);
    for (auto _ : state) {
        if (!MallocFrame(pat, blocks, state))
            return;
        for (uint32_t i : pat.freeOrder)
            std::free(blocks[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks * 2));
}

void BM_SeqBuildDropOurs(benchmark::State &state)
{
    const Pattern &pat = FramePattern();
    tagGSEQALLOCATOR seq;
    mem_SeqAllocator_Init(&seq, ArenaBuffer(), static_cast<uint32_t>(kArenaBytes));
    for (auto _ : state) {
        for (size_t i = 0; i < kBlocks; ++i) {
            void *p = mem_SeqAllocator_Malloc(&seq, pat.sizes[i]);
            benchmark::DoNotOptimize(p);
            if (p == nullptr) {
                state.SkipWithError("arena exhausted");
                return;
            }
            Touch(p, i);
        }
        mem_SeqAllocator_Rewind(&seq);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
}

void BM_SeqBuildDropMalloc(benchmark::State &state)
{
    const Pattern &pat = FramePattern();
    std::vector<void *> blocks(kBlocks);
    for (auto _ : state) {
        if (!MallocFrame(pat, blocks, state))
            return;
        for (void *p : blocks)
            std::free(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
}

} // namespace

BENCHMARK(BM_ArenaFrameOurs)->Name("BM_arena-frame-pattern/ours");
BENCHMARK(BM_ArenaFrameMalloc)->Name("BM_arena-frame-pattern/glibc-malloc");
BENCHMARK(BM_SeqBuildDropOurs)->Name("BM_seq-build-drop/ours");
BENCHMARK(BM_SeqBuildDropMalloc)->Name("BM_seq-build-drop/glibc-malloc");

BENCHMARK_MAIN();
