// The engine's arena: where syHeap_Open puts low, high and the environment
// for heaps at every alignment, rounding of sizes to the granule, the order of
// bottom-end and top-end blocks, refusals that change nothing, regions and
// free space. Expected addresses are worked out by hand from the set-up rule
// (start aligned up to the granule G; arena over size - (G - 1) bytes;
// low = start + H; high = low + round_down_G(arena - H - G)), with G = 8 and
// H = 24 on this 64-bit build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "speech/engine/frame/sy_heap.h"
#include "tests/speech/engine/pack_fixture.h"

namespace {

constexpr uint32_t kG = 8;   // granule: pointer-sized
constexpr uint32_t kH = 24;  // arena record: three pointers
constexpr uint32_t kR = 16;  // region head: two pointers
static_assert(SY_GRANULE == kG && sizeof(syArena) == kH && SY_REGION_HEAD == kR,
              "the hand-worked rows below assume a 64-bit build");

constexpr uint32_t envBytes()
{
    return (static_cast<uint32_t>(sizeof(syEnv)) + kG - 1) / kG * kG;
}

// A heap buffer with an 8-aligned base; heaps are placed at base + offset.
struct Buffer {
    std::vector<uint64_t> words;
    explicit Buffer(size_t bytes) : words(bytes / 8 + 4, 0) {}
    uint8_t *base() { return reinterpret_cast<uint8_t *>(words.data()); }
};

struct OpenRow {
    uint32_t offset;  // heap start - 8-aligned base
    uint32_t size;
    uint32_t low;     // arena low - base
    uint32_t high;    // arena high - base, before the environment
};

TEST(SyHeap, OpenSetsLowHighAndEnvironmentForEveryAlignment)
{
    const OpenRow rows[] = {
        // start = base, arena 193: low 24, high 24 + round_down(161) = 184
        {0, 200, 24, 184},
        // start = base + 8, arena 193: low 32, high 32 + 160 = 192 (heap ends at 203)
        {3, 200, 32, 192},
        // start = base + 8, arena 994: low 32, high 32 + round_down(962) = 992 (ends 1008)
        {7, 1001, 32, 992},
        // start = base + 8, arena 994: low 32, high 992 (ends 1002)
        {1, 1001, 32, 992},
        // start = base, arena 52,041: low 24, high 24 + round_down(52,009) = 52,032
        {0, 52048, 24, 52032},
        // start = base + 8, arena 52,041: low 32, high 32 + 52,008 = 52,040 (ends 52,053)
        {5, 52048, 32, 52040},
    };
    for (const OpenRow &row : rows) {
        SCOPED_TRACE(::testing::Message() << "offset " << row.offset << " size " << row.size);
        Buffer buffer(row.size + 16);
        uint8_t *base = buffer.base();
        syEnv *env = nullptr;
        syHeap_Open(&env, base + row.offset, row.size);
        ASSERT_NE(env, nullptr);
        syArena *arena = env->arena;
        ASSERT_EQ(reinterpret_cast<uint8_t *>(arena), base + (row.offset == 0 ? 0 : kG));
        EXPECT_EQ(arena->low, base + row.low);
        // The environment is the first top-end block.
        EXPECT_EQ(reinterpret_cast<uint8_t *>(env), base + row.high - envBytes());
        EXPECT_EQ(arena->high, base + row.high - envBytes());
        EXPECT_LE(row.high, row.offset + row.size) << "the arena must stay inside the heap";
        EXPECT_EQ(arena->mark, nullptr);
        EXPECT_EQ(env->status, 1);
        EXPECT_EQ(env->userLevel, 0);
        EXPECT_EQ(env->userSpeed, 1024);
        EXPECT_EQ(env->voiceSpeed, 1024);
        EXPECT_EQ(env->userPitch, 128);
        EXPECT_EQ(env->voicePitch, 128);
        EXPECT_EQ(env->instance, nullptr);
        EXPECT_EQ(env->publicValues, nullptr);
        EXPECT_EQ(syHeap_FreeSpace(arena), row.high - row.low - envBytes());
        syHeap_Close(env);
        EXPECT_EQ(arena->high, base + row.high) << "closing gives the environment back";
    }
}

TEST(SyHeap, OpenRefusesHeapsTooSmallForArenaAndEnvironment)
{
    // Aligned heap: arena = size - 7; room = round_down(arena - 32) must hold
    // the environment.
    const uint32_t fits = envBytes() + kH + kG + (kG - 1);
    Buffer buffer(fits + 16);
    syEnv sentinel{};
    syEnv *env = &sentinel;  // Open must clear it
    syHeap_Open(&env, buffer.base(), fits - 1);
    EXPECT_EQ(env, nullptr);
    syHeap_Open(&env, buffer.base(), 7);
    EXPECT_EQ(env, nullptr);
    syHeap_Open(&env, nullptr, 1000);
    EXPECT_EQ(env, nullptr);
    syHeap_Open(&env, buffer.base(), fits);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(syHeap_FreeSpace(env->arena), 0u);
    EXPECT_EQ(syHeap_AllocTemp(env->arena, 1), nullptr);
    EXPECT_EQ(syHeap_Alloc(env->arena, 1), nullptr);
}

TEST(SyHeap, EveryByteHandedOutLiesInsideTheHeap)
{
    // Heaps at every alignment inside a patterned buffer; every block the
    // arena gives is filled, and the bytes before the heap and past its end
    // must still hold the pattern.
    for (uint32_t offset = 0; offset < 8; ++offset) {
        for (uint32_t size : {200u, 1001u, 4099u}) {
            SCOPED_TRACE(::testing::Message() << "offset " << offset << " size " << size);
            navi::speechtest::PatternedHeap heap(size + 64);
            uint8_t *start = heap.memory.data() + 16 + offset;
            syEnv *env = nullptr;
            syHeap_Open(&env, start, size);
            ASSERT_NE(env, nullptr);
            syArena *arena = env->arena;
            const uint32_t half = syHeap_FreeSpace(arena) / 2;
            auto *bottom = static_cast<uint8_t *>(syHeap_AllocTemp(arena, half));
            ASSERT_NE(bottom, nullptr);
            const uint32_t rest = syHeap_FreeSpace(arena);
            auto *top = static_cast<uint8_t *>(syHeap_Alloc(arena, rest));
            ASSERT_NE(top, nullptr);
            std::fill(bottom, bottom + half, 0);
            std::fill(top, top + rest, 0);
            const size_t before = static_cast<size_t>(start - heap.memory.data());
            EXPECT_EQ(heap.firstWrittenFrom(0), before + (offset == 0 ? 0 : 8 - offset))
                << "nothing before the aligned start is written";
            for (size_t i = before + size; i < heap.memory.size(); ++i)
                ASSERT_EQ(heap.memory[i], navi::speechtest::PatternedHeap::kPattern) << "byte " << i - before;
        }
    }
}

// An arena over a fresh 1,000-byte aligned heap with the environment taken.
struct Arena {
    Buffer buffer{1000};
    syEnv *env = nullptr;
    syArena *arena = nullptr;
    Arena()
    {
        syHeap_Open(&env, buffer.base(), 1000);
        arena = env->arena;
    }
};

TEST(SyHeap, SizesRoundUpToTheGranuleAtBothEnds)
{
    struct Row {
        uint32_t asked;
        uint32_t taken;
    };
    const Row rows[] = {{1, kG}, {kG, kG}, {kG + 1, 2 * kG}, {0, 0}, {13, 16}, {100, 104}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.asked);
        Arena a;
        uint8_t *low = a.arena->low;
        uint8_t *high = a.arena->high;
        void *bottom = syHeap_AllocTemp(a.arena, row.asked);
        EXPECT_EQ(bottom, low);
        EXPECT_EQ(a.arena->low, low + row.taken);
        void *top = syHeap_Alloc(a.arena, row.asked);
        EXPECT_EQ(top, high - row.taken);
        EXPECT_EQ(a.arena->high, high - row.taken);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(top) % kG, 0u);
        syHeap_Free(a.arena, top, row.asked);
        syHeap_FreeTemp(a.arena, bottom, row.asked);
        EXPECT_EQ(a.arena->low, low);
        EXPECT_EQ(a.arena->high, high);
    }
}

TEST(SyHeap, BottomBlocksAscendTopBlocksDescendAndFreeInReverse)
{
    Arena a;
    uint8_t *low = a.arena->low;
    uint8_t *high = a.arena->high;
    auto *b1 = static_cast<uint8_t *>(syHeap_AllocTemp(a.arena, 10));
    auto *b2 = static_cast<uint8_t *>(syHeap_AllocTemp(a.arena, 20));
    auto *t1 = static_cast<uint8_t *>(syHeap_Alloc(a.arena, 10));
    auto *t2 = static_cast<uint8_t *>(syHeap_Alloc(a.arena, 20));
    EXPECT_EQ(b1, low);
    EXPECT_EQ(b2, low + 16);
    EXPECT_EQ(t1, high - 16);
    EXPECT_EQ(t2, high - 16 - 24);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), static_cast<uint32_t>(high - low) - 80);
    syHeap_Free(a.arena, t2, 20);
    syHeap_Free(a.arena, t1, 10);
    syHeap_FreeTemp(a.arena, b2, 20);
    syHeap_FreeTemp(a.arena, b1, 10);
    EXPECT_EQ(a.arena->low, low);
    EXPECT_EQ(a.arena->high, high);
}

TEST(SyHeap, RefusedAllocationsChangeNothing)
{
    Arena a;
    const uint32_t free = syHeap_FreeSpace(a.arena);
    uint8_t *low = a.arena->low;
    uint8_t *high = a.arena->high;
    // One byte more than fits, at either end; then a 32-bit size near the top
    // of its range, whose rounding must not wrap.
    for (uint32_t n : {free + 1, 0xFFFFFFFFu, 0xFFFFFFF9u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(syHeap_AllocTemp(a.arena, n), nullptr);
        EXPECT_EQ(syHeap_Alloc(a.arena, n), nullptr);
        EXPECT_EQ(syHeap_AllocRegion(a.arena, n), nullptr);
        EXPECT_EQ(a.arena->low, low);
        EXPECT_EQ(a.arena->high, high);
    }
    // Exactly the free space fits, from either end.
    void *all = syHeap_AllocTemp(a.arena, free);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), 0u);
    EXPECT_EQ(syHeap_Alloc(a.arena, 1), nullptr);
    syHeap_FreeTemp(a.arena, all, free);
    all = syHeap_Alloc(a.arena, free);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(a.arena->high, a.arena->low);
    EXPECT_EQ(syHeap_AllocTemp(a.arena, 1), nullptr);
}

TEST(SyHeap, RegionCarvesTopBlocksAndRefusesWithinItsHead)
{
    Arena a;
    uint8_t *high = a.arena->high;
    const uint32_t arenaFree = syHeap_FreeSpace(a.arena);
    // 60 bytes of room: a block of round_up(60 + R) = 80 bytes, top = its end.
    syRegion *region = syHeap_AllocRegion(a.arena, 60);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(region), high - 80);
    EXPECT_EQ(region->top, high);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), arenaFree - 80);

    syHeap_PushMark(a.arena, region);
    EXPECT_EQ(a.arena->mark, region);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), 80u - kR);
    // 72 bytes would end 8 bytes into the head: refused, nothing moves.
    EXPECT_EQ(syHeap_Alloc(a.arena, 72), nullptr);
    EXPECT_EQ(region->top, high);
    // Exactly R + 64 from the start: the last block that fits.
    auto *inner1 = static_cast<uint8_t *>(syHeap_Alloc(a.arena, 40));
    auto *inner2 = static_cast<uint8_t *>(syHeap_Alloc(a.arena, 24));
    EXPECT_EQ(inner1, high - 40);
    EXPECT_EQ(inner2, reinterpret_cast<uint8_t *>(region) + kR);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), 0u);
    EXPECT_EQ(syHeap_Alloc(a.arena, 1), nullptr);
    EXPECT_EQ(a.arena->high, high - 80) << "region blocks never move the arena's high";
    // Bottom-end blocks are unaffected by the region.
    void *temp = syHeap_AllocTemp(a.arena, 8);
    EXPECT_NE(temp, nullptr);
    syHeap_FreeTemp(a.arena, temp, 8);

    syHeap_Free(a.arena, inner2, 24);
    syHeap_Free(a.arena, inner1, 40);
    EXPECT_EQ(region->top, high);
    syHeap_PopMark(a.arena);
    EXPECT_EQ(a.arena->mark, nullptr);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), arenaFree - 80);
    syHeap_FreeRegion(a.arena, region);
    EXPECT_EQ(a.arena->high, high);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), arenaFree);
}

TEST(SyHeap, NestedRegionsRestoreTheOuterMark)
{
    Arena a;
    syRegion *outer = syHeap_AllocRegion(a.arena, 200);
    ASSERT_NE(outer, nullptr);
    syHeap_PushMark(a.arena, outer);
    // The inner region is carved from the outer one.
    syRegion *inner = syHeap_AllocRegion(a.arena, 40);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer->top, reinterpret_cast<uint8_t *>(inner));
    syHeap_PushMark(a.arena, inner);
    EXPECT_EQ(inner->prevMark, outer);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), 40u);
    // An inner region larger than the outer one's room is refused.
    EXPECT_EQ(syHeap_AllocRegion(a.arena, 40), nullptr);
    syHeap_PopMark(a.arena);
    EXPECT_EQ(a.arena->mark, outer);
    syHeap_FreeRegion(a.arena, inner);
    EXPECT_EQ(syHeap_FreeSpace(a.arena), 200u);
    syHeap_PopMark(a.arena);
    EXPECT_EQ(a.arena->mark, nullptr);
    syHeap_FreeRegion(a.arena, outer);
}

}  // namespace
