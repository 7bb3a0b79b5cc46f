/*
 * Search memory: element pools (recycle and bump mode), chunk arenas, and the
 * failure of the system allocator at every growth of a plan-like search,
 * which must end the plan with -6, leave the memory usable and leak nothing.
 */
#include "Engine/route/rou_dj.h"
#include "Engine/route/rou_mem.h"

#include "tests/route/route_queue_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <set>
#include <vector>

namespace {

/* System allocator that counts, records sizes and fails on request. */
struct TestHeap {
    static inline int64_t calls = 0;
    static inline int64_t failAt = -1;     /* this call fails */
    static inline int64_t failFrom = -1;   /* this call and every later one fail */
    static inline int64_t live = 0;
    static inline std::vector<size_t> sizes;

    static void *allocate(size_t n)
    {
        ++calls;
        sizes.push_back(n);
        if (calls == failAt || (failFrom >= 0 && calls >= failFrom))
            return nullptr;
        ++live;
        return std::malloc(n);
    }
    static void release(void *p)
    {
        --live;
        std::free(p);
    }
};

/* Installs TestHeap for one test and checks that everything went back. */
class HeapScope {
public:
    HeapScope()
    {
        TestHeap::calls = 0;
        TestHeap::failAt = -1;
        TestHeap::failFrom = -1;
        TestHeap::live = 0;
        TestHeap::sizes.clear();
        rou_Mem_SetSystemAllocator(TestHeap::allocate, TestHeap::release);
    }
    ~HeapScope() { rou_Mem_SetSystemAllocator(nullptr, nullptr); }
    HeapScope(const HeapScope &) = delete;
    HeapScope &operator=(const HeapScope &) = delete;
};

bool inChunk(const tagVMELEMCHUNK *chunk, const void *p, uint32_t elementSize)
{
    auto *begin = reinterpret_cast<const uint8_t *>(chunk);
    auto *q = static_cast<const uint8_t *>(p);
    return q > begin && q < begin + 64 + static_cast<size_t>(chunk->count) * elementSize;
}

/* ---- Element pool ----------------------------------------------------------- */

TEST(ElementPool, SearchElementPoolGrowsBy512AtThe5000thElement)
{
    HeapScope heap;
    tagVMELEMENTPOOL pool{};
    ASSERT_EQ(mem_MemoryInit(&pool, sizeof(tagVMDJELEMENT), ROU_ELEMENT_POOL_COUNT, ROU_ELEMENT_POOL_GROWTH, 1), 0);
    EXPECT_EQ(pool.elementSize % sizeof(void *), 0u);
    EXPECT_GE(pool.elementSize, sizeof(tagVMDJELEMENT));
    int64_t callsAfterInit = TestHeap::calls;

    std::set<void *> handed;
    for (int i = 1; i < 5000; ++i)
        handed.insert(mem_GetNewElement(&pool));
    EXPECT_EQ(pool.capacity, 5000);
    EXPECT_EQ(TestHeap::calls, callsAfterInit);

    handed.insert(mem_GetNewElement(&pool));
    EXPECT_EQ(pool.capacity, 5512);
    EXPECT_EQ(TestHeap::calls, callsAfterInit + 2); /* the chunk and the larger ring */
    EXPECT_EQ(handed.size(), 5000u);
    EXPECT_EQ(handed.count(nullptr), 0u);

    void *next = mem_GetNewElement(&pool);
    EXPECT_EQ(handed.count(next), 0u);
    EXPECT_TRUE(inChunk(pool.chunks, next, pool.elementSize));
    for (void *p : handed)
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(tagVMDJELEMENT), 0u);
    mem_MemoryFree(&pool);
    EXPECT_EQ(TestHeap::live, 0);
}

TEST(ElementPool, RecycleModeHandsOutGivenBackElementsAfterTheNewOnes)
{
    HeapScope heap;
    tagVMELEMENTPOOL pool{};
    ASSERT_EQ(mem_MemoryInit(&pool, 24, 4, 2, 1), 0);
    void *a = mem_GetNewElement(&pool);
    void *b = mem_GetNewElement(&pool);
    void *c = mem_GetNewElement(&pool);
    void *d = mem_GetNewElement(&pool); /* the last one: the pool grows to 6 */
    EXPECT_EQ(pool.capacity, 6);
    mem_DeleteElement(&pool, b);
    mem_DeleteElement(&pool, a);
    void *e = mem_GetNewElement(&pool);
    void *f = mem_GetNewElement(&pool);
    std::set<void *> firstFour = {a, b, c, d};
    EXPECT_EQ(firstFour.size(), 4u);
    EXPECT_EQ(firstFour.count(e) + firstFour.count(f), 0u);
    EXPECT_EQ(mem_GetNewElement(&pool), b);
    EXPECT_EQ(pool.capacity, 6);
    EXPECT_EQ(mem_GetNewElement(&pool), a); /* the last free one again: grows to 8 */
    EXPECT_EQ(pool.capacity, 8);

    /* Reset: every element once, no system call. */
    mem_MemoryReset(&pool);
    int64_t calls = TestHeap::calls;
    std::set<void *> all;
    for (int i = 0; i < 7; ++i)
        all.insert(mem_GetNewElement(&pool));
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(TestHeap::calls, calls);
    /* More given back than handed out is ignored. */
    mem_MemoryReset(&pool);
    mem_DeleteElement(&pool, a);
    EXPECT_EQ(pool.writeIndex, 0);
    mem_MemoryFree(&pool);
    EXPECT_EQ(TestHeap::live, 0);
}

TEST(ElementPool, BumpModeWalksEveryChunkAfterAReset)
{
    HeapScope heap;
    tagVMELEMENTPOOL pool{};
    ASSERT_EQ(mem_MemoryInit(&pool, 20, 3, 2, 0), 0);
    EXPECT_EQ(pool.elementSize, 24u); /* whole pointer-sized words */
    std::vector<uint8_t *> got;
    for (int i = 0; i < 7; ++i)
        got.push_back(static_cast<uint8_t *>(mem_GetNewElement(&pool)));
    /* 3 in the first chunk, then chunks of 2. */
    EXPECT_EQ(got[1] - got[0], 24);
    EXPECT_EQ(got[2] - got[1], 24);
    EXPECT_EQ(got[4] - got[3], 24);
    EXPECT_EQ(pool.capacity, 7);

    /* Nothing given back in bump mode. */
    mem_DeleteElement(&pool, got[6]);
    uint8_t *eighth = static_cast<uint8_t *>(mem_GetNewElement(&pool));
    EXPECT_NE(eighth, got[6]);
    got.push_back(eighth);
    EXPECT_EQ(pool.capacity, 9);
    int64_t calls = TestHeap::calls;

    mem_MemoryReset(&pool);
    std::set<uint8_t *> again;
    for (int i = 0; i < 9; ++i)
        again.insert(static_cast<uint8_t *>(mem_GetNewElement(&pool)));
    EXPECT_EQ(again.size(), 9u);
    EXPECT_EQ(TestHeap::calls, calls);
    for (uint8_t *p : got)
        EXPECT_EQ(again.count(p), 1u);
    /* Only now does a new chunk come. */
    EXPECT_EQ(again.count(static_cast<uint8_t *>(mem_GetNewElement(&pool))), 0u);
    EXPECT_EQ(TestHeap::calls, calls + 1);
    EXPECT_EQ(pool.capacity, 11);
    mem_MemoryFree(&pool);
    EXPECT_EQ(TestHeap::live, 0);
}

TEST(ElementPool, UnusableArgumentsAndRefusedGrowth)
{
    HeapScope heap;
    tagVMELEMENTPOOL pool{};
    EXPECT_EQ(mem_MemoryInit(&pool, 0, 10, 1, 1), ROU_MEM_FAILED);
    EXPECT_EQ(mem_MemoryInit(&pool, 8, 0, 1, 1), ROU_MEM_FAILED);
    EXPECT_EQ(mem_MemoryInit(&pool, 8, -5, 1, 0), ROU_MEM_FAILED);
    EXPECT_EQ(mem_GetNewElement(&pool), nullptr);
    mem_MemoryFree(&pool);
    EXPECT_EQ(mem_MemoryInit(nullptr, 8, 1, 1, 1), ROU_MEM_FAILED);
    EXPECT_EQ(TestHeap::live, 0);

    /* Growth refused: the last free element is not handed out either, and
     * the pool stays as it was. */
    ASSERT_EQ(mem_MemoryInit(&pool, 8, 2, 4, 1), 0);
    TestHeap::failFrom = TestHeap::calls + 1;
    void *a = mem_GetNewElement(&pool);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(mem_GetNewElement(&pool), nullptr);
    EXPECT_EQ(mem_GetNewElement(&pool), nullptr);
    EXPECT_EQ(pool.capacity, 2);
    mem_DeleteElement(&pool, a);
    void *b = mem_GetNewElement(&pool);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(mem_GetNewElement(&pool), nullptr);
    /* The system answers again: the pool grows. */
    TestHeap::failFrom = -1;
    EXPECT_EQ(mem_GetNewElement(&pool), a);
    EXPECT_EQ(pool.capacity, 6);
    mem_MemoryFree(&pool);

    /* Without growth the last element comes out, then NULL until one is back. */
    ASSERT_EQ(mem_MemoryInit(&pool, 8, 2, 0, 1), 0);
    a = mem_GetNewElement(&pool);
    b = mem_GetNewElement(&pool);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(mem_GetNewElement(&pool), nullptr);
    mem_DeleteElement(&pool, b);
    EXPECT_EQ(mem_GetNewElement(&pool), b);
    EXPECT_EQ(pool.capacity, 2);
    mem_MemoryFree(&pool);

    /* Bump mode: a refused chunk gives NULL and the pool stays usable. */
    ASSERT_EQ(mem_MemoryInit(&pool, 8, 1, 1, 0), 0);
    EXPECT_NE(mem_GetNewElement(&pool), nullptr);
    TestHeap::failFrom = TestHeap::calls + 1;
    EXPECT_EQ(mem_GetNewElement(&pool), nullptr);
    TestHeap::failFrom = -1;
    EXPECT_NE(mem_GetNewElement(&pool), nullptr);
    mem_MemoryFree(&pool);
    EXPECT_EQ(TestHeap::live, 0);
}

/* ---- Chunk arena ------------------------------------------------------------ */

TEST(ChunkArena, FrontAndBackAllocationsShareAChunk)
{
    HeapScope heap;
    tagVMCHUNKARENA arena{};
    ASSERT_EQ(rou_Mem_Init(&arena, 1000, 100), 0);
    EXPECT_EQ(arena.growth, static_cast<int32_t>(ROU_MEM_MIN_ARENA_GROWTH));
    tagVMARENACHUNK *chunk = arena.chunks;
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->size, 1000u);

    auto *f1 = static_cast<uint8_t *>(rou_Mem_Malloc(&arena, 5, ROU_MEM_FRONT));
    auto *f2 = static_cast<uint8_t *>(rou_Mem_Malloc(&arena, 16, ROU_MEM_FRONT));
    auto *b1 = static_cast<uint8_t *>(rou_Mem_Malloc(&arena, 12, ROU_MEM_BACK));
    auto *b2 = static_cast<uint8_t *>(rou_Mem_Malloc(&arena, 8, ROU_MEM_BACK));
    EXPECT_EQ(f2 - f1, static_cast<ptrdiff_t>(ROU_MEM_WORD));  /* 5 rounded to one word */
    EXPECT_EQ(b1 + 16, f1 + 1000);                             /* 12 rounded to two words, from the end */
    EXPECT_EQ(b2 + 8, b1);
    for (uint8_t *p : {f1, f2, b1, b2})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % sizeof(void *), 0u);
    EXPECT_EQ(chunk->frontUsed, ROU_MEM_WORD + 16);
    EXPECT_EQ(chunk->backUsed, 24u);
    EXPECT_EQ(chunk->freeBytes, 1000u - chunk->frontUsed - 24u);

    /* A partial reset keeps the back allocations. */
    std::memcpy(b1, "persistent!", 12);
    rou_Mem_Reset(&arena, ROU_MEM_RESET_FRONT);
    EXPECT_EQ(rou_Mem_Malloc(&arena, 8, ROU_MEM_FRONT), f1);
    EXPECT_EQ(std::memcmp(b1, "persistent!", 12), 0);
    EXPECT_EQ(rou_Mem_Malloc(&arena, 8, ROU_MEM_BACK), b2 - 8);
    rou_Mem_Reset(&arena, ROU_MEM_RESET_ALL);
    EXPECT_EQ(chunk->freeBytes, 1000u);
    EXPECT_EQ(rou_Mem_Malloc(&arena, 8, ROU_MEM_BACK), f1 + 992);
    EXPECT_EQ(TestHeap::calls, 1);
    rou_Mem_UnInit(&arena);
    EXPECT_EQ(TestHeap::live, 0);
}

TEST(ChunkArena, OnlyTheLastFrontAllocationCanBeGivenBack)
{
    HeapScope heap;
    tagVMCHUNKARENA arena{};
    ASSERT_EQ(rou_Mem_Init(&arena, 4096, 4096), 0);
    EXPECT_EQ(rou_Mem_FreeLastMobile(&arena, 8), -1); /* nothing yet */
    void *first = rou_Mem_Malloc(&arena, 40, ROU_MEM_FRONT);
    void *second = rou_Mem_Malloc(&arena, 13, ROU_MEM_FRONT);
    rou_Mem_Malloc(&arena, 64, ROU_MEM_BACK); /* back allocations do not count */
    EXPECT_EQ(rou_Mem_FreeLastMobile(&arena, 40), -1);  /* not the last one's size */
    EXPECT_EQ(rou_Mem_FreeLastMobile(&arena, 13), 0);
    EXPECT_EQ(rou_Mem_FreeLastMobile(&arena, 40), -1);  /* once only */
    EXPECT_EQ(arena.chunks->frontUsed, 40u);
    EXPECT_EQ(rou_Mem_Malloc(&arena, 16, ROU_MEM_FRONT), second);
    EXPECT_NE(first, second);
    /* After a reset there is nothing to give back. */
    rou_Mem_Reset(&arena, ROU_MEM_RESET_FRONT);
    EXPECT_EQ(rou_Mem_FreeLastMobile(&arena, 16), -1);
    rou_Mem_UnInit(&arena);
    EXPECT_EQ(TestHeap::live, 0);
}

TEST(ChunkArena, GrowsByChunksAndFillsTheFirstChunkThatFits)
{
    HeapScope heap;
    tagVMCHUNKARENA arena{};
    ASSERT_EQ(rou_Mem_Init(&arena, 4096, 4096), 0);
    ASSERT_NE(rou_Mem_Malloc(&arena, 3000, ROU_MEM_FRONT), nullptr);
    /* Does not fit the 1,096 bytes left: a growth chunk. */
    ASSERT_NE(rou_Mem_Malloc(&arena, 2000, ROU_MEM_BACK), nullptr);
    ASSERT_NE(arena.chunks->next, nullptr);
    EXPECT_EQ(arena.chunks->next->size, 4096u);
    /* Larger than the growth: a chunk of its own size. */
    ASSERT_NE(rou_Mem_Malloc(&arena, 10000, ROU_MEM_FRONT), nullptr);
    ASSERT_NE(arena.chunks->next->next, nullptr);
    EXPECT_EQ(arena.chunks->next->next->size, 10000u);
    /* Small again: back into the first chunk, in list order. */
    auto *p = static_cast<uint8_t *>(rou_Mem_Malloc(&arena, 1000, ROU_MEM_FRONT));
    auto *firstBytes = reinterpret_cast<uint8_t *>(arena.chunks);
    EXPECT_TRUE(p > firstBytes && p < firstBytes + 4096 + 64);
    EXPECT_EQ(TestHeap::calls, 3);
    /* Larger than any chunk can be: refused, nothing taken. */
    EXPECT_EQ(rou_Mem_Malloc(&arena, UINT32_MAX, ROU_MEM_FRONT), nullptr);
    EXPECT_EQ(TestHeap::calls, 3);
    /* A refused growth chunk leaves the arena usable. */
    TestHeap::failFrom = TestHeap::calls + 1;
    EXPECT_EQ(rou_Mem_Malloc(&arena, 50000, ROU_MEM_BACK), nullptr);
    EXPECT_NE(rou_Mem_Malloc(&arena, 8, ROU_MEM_BACK), nullptr);
    TestHeap::failFrom = -1;
    /* Resets keep every chunk. */
    rou_Mem_Reset(&arena, ROU_MEM_RESET_ALL);
    EXPECT_NE(rou_Mem_Malloc(&arena, 9000, ROU_MEM_FRONT), nullptr);
    EXPECT_EQ(TestHeap::live, 3);
    rou_Mem_UnInit(&arena);
    EXPECT_EQ(arena.chunks, nullptr);
    EXPECT_EQ(TestHeap::live, 0);
}

TEST(ChunkArena, RouteDataArenaWorksTheSame)
{
    HeapScope heap;
    tagVMCHUNKARENA arena{};
    ASSERT_EQ(roul_RouDataMem_Init(&arena, 64, ROU_DATA_ARENA_GROWTH), 0);
    void *a = roul_RouDataMem_Malloc(&arena, 24, ROU_MEM_FRONT);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(roul_RouDataMem_FreeLastMobile(&arena, 24), 0);
    EXPECT_EQ(roul_RouDataMem_Malloc(&arena, 24, ROU_MEM_FRONT), a);
    EXPECT_NE(roul_RouDataMem_Malloc(&arena, 200, ROU_MEM_BACK), nullptr);
    EXPECT_EQ(arena.chunks->next->size, static_cast<uint32_t>(ROU_DATA_ARENA_GROWTH));
    roul_RouDataMem_Reset(&arena, ROU_MEM_RESET_ALL);
    EXPECT_EQ(arena.chunks->next->freeBytes, static_cast<uint32_t>(ROU_DATA_ARENA_GROWTH));
    roul_RouDataMem_UnInit(&arena);
    EXPECT_EQ(TestHeap::live, 0);
    /* Failed first chunk: -6, nothing held. */
    TestHeap::failFrom = TestHeap::calls + 1;
    EXPECT_EQ(roul_RouDataMem_Init(&arena, ROU_DATA_ARENA_FIRST, ROU_DATA_ARENA_GROWTH), ROU_MEM_FAILED);
    roul_RouDataMem_UnInit(&arena);
    EXPECT_EQ(TestHeap::live, 0);
}

/* ---- A plan-like search over a grid ------------------------------------------ */

/* A W x H grid of nodes with links to the four neighbours; link costs 1-1000
 * from a hash, except the links across two walls, which cost 0xA0000000: a
 * node beyond both walls is only reached at a saturated cost. */
struct Grid {
    int width;
    int height;

    int nodes() const { return width * height; }
    bool acrossWall(int from, int to) const
    {
        int a = from % width, b = to % width;
        int lo = std::min(a, b), hi = std::max(a, b);
        return hi == lo + 1 && (lo == width / 2 || lo == 3 * width / 4);
    }
    uint32_t cost(int from, int to) const
    {
        if (acrossWall(from, to))
            return 0xA0000000u;
        uint32_t h = static_cast<uint32_t>(from) * 2654435761u ^ (static_cast<uint32_t>(to) * 40503u + 0x9E3779B9u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return 1 + h % 1000;
    }
    int neighbours(int node, int out[4]) const
    {
        int n = 0, x = node % width, y = node / width;
        if (x > 0)
            out[n++] = node - 1;
        if (x + 1 < width)
            out[n++] = node + 1;
        if (y > 0)
            out[n++] = node - width;
        if (y + 1 < height)
            out[n++] = node + width;
        return n;
    }
};

uint32_t addCost(uint32_t a, uint32_t b)
{
    uint64_t sum = uint64_t{a} + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

/* Plain Dijkstra over std::priority_queue: the cost of every node from source
 * (UINT32_MAX also for a saturated cost). */
uint32_t referenceCost(const Grid &g, int source, int target)
{
    std::vector<uint32_t> best(static_cast<size_t>(g.nodes()), UINT32_MAX);
    std::vector<char> reached(static_cast<size_t>(g.nodes()), 0), done(static_cast<size_t>(g.nodes()), 0);
    using Item = std::pair<uint32_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    best[static_cast<size_t>(source)] = 0;
    reached[static_cast<size_t>(source)] = 1;
    heap.push({0, source});
    while (!heap.empty()) {
        auto [cost, u] = heap.top();
        heap.pop();
        if (done[static_cast<size_t>(u)])
            continue;
        done[static_cast<size_t>(u)] = 1;
        int next[4];
        for (int i = 0, n = g.neighbours(u, next); i < n; ++i) {
            auto v = static_cast<size_t>(next[i]);
            uint32_t c = addCost(cost, g.cost(u, next[i]));
            if (!done[v] && (!reached[v] || c < best[v])) {
                best[v] = c;
                reached[v] = 1;
                heap.push({c, next[i]});
            }
        }
    }
    return best[static_cast<size_t>(target)];
}

struct PassResult {
    uint32_t cost = 0;
    const tagVMPATHELEMENT *path = nullptr;  /* target first */
};

/* One search pass with everything from the search memory: per-node costs at
 * the arena's front, reached and settled marks at its back, one search
 * element per improvement (kept until the pass ends), one path element per
 * settled node. Every refusal of memory ends the pass with -6, as the search
 * does. */
int32_t searchPass(tagVMSEARCHMEMORY *m, int direction, const Grid &g, int source, int target, PassResult *out)
{
    rou_SearchMem_ResetPass(m);
    tagVMDJQUEUE *q = &m->queues[direction];
    auto n = static_cast<uint32_t>(g.nodes());
    auto *best = static_cast<uint32_t *>(rou_Mem_Malloc(&m->arena, n * 4u, ROU_MEM_FRONT));
    auto *marks = static_cast<uint8_t *>(rou_Mem_Malloc(&m->arena, n, ROU_MEM_BACK));
    if (best == nullptr || marks == nullptr)
        return ROU_MEM_FAILED;
    std::memset(marks, 0, n); /* bit 0 reached, bit 1 settled */

    auto *start = static_cast<tagVMDJELEMENT *>(mem_GetNewElement(&m->elementPool));
    if (start == nullptr)
        return ROU_MEM_FAILED;
    *start = tagVMDJELEMENT{};
    start->link.unObjectID = static_cast<uint32_t>(source);
    start->direction = static_cast<uint8_t>(direction);
    best[source] = 0;
    marks[source] = 1;
    if (rou_DjInsert(q, start) != 0)
        return ROU_MEM_FAILED;
    out->path = nullptr;
    while (tagVMDJELEMENT *e = rou_DjDeleteMin(q)) {
        auto u = static_cast<int>(e->link.unObjectID);
        if (marks[u] & 2)
            continue;
        marks[u] |= 2;
        auto *step = static_cast<tagVMPATHELEMENT *>(mem_GetNewElement(&m->pathPool));
        if (step == nullptr)
            return ROU_MEM_FAILED;
        step->link = e->link;
        step->flags = 0;
        step->next = e->path;
        if (u == target) {
            out->cost = e->cost;
            out->path = step;
        }
        int next[4];
        for (int i = 0, count = g.neighbours(u, next); i < count; ++i) {
            int v = next[i];
            uint32_t c = addCost(e->cost, g.cost(u, v));
            if ((marks[v] & 2) || ((marks[v] & 1) && c >= best[v]))
                continue;
            best[v] = c;
            marks[v] |= 1;
            auto *added = static_cast<tagVMDJELEMENT *>(mem_GetNewElement(&m->elementPool));
            if (added == nullptr)
                return ROU_MEM_FAILED;
            *added = tagVMDJELEMENT{};
            added->link.unObjectID = static_cast<uint32_t>(v);
            added->direction = static_cast<uint8_t>(direction);
            added->cost = c;
            added->path = step;
            if (rou_DjInsert(q, added) != 0)
                return ROU_MEM_FAILED;
        }
    }
    return 0;
}

struct Leg {
    int source, target;
};

/* A plan of three passes (alternating queues): 0, or -6 at the first refusal. */
int32_t runPlan(tagVMSEARCHMEMORY *m, const Grid &g, const std::vector<Leg> &legs, std::vector<PassResult> *out)
{
    rou_SearchMem_ResetPlan(m);
    out->assign(legs.size(), PassResult{});
    for (size_t i = 0; i < legs.size(); ++i) {
        int32_t rc = searchPass(m, static_cast<int>(i % 2), g, legs[i].source, legs[i].target, &(*out)[i]);
        if (rc != 0)
            return rc;
    }
    return 0;
}

/* The path of a pass leads from the target back to the source over links of
 * the grid, and its costs add up (saturating) to the pass's cost. */
std::string pathFault(const Grid &g, const Leg &leg, const PassResult &r)
{
    if (r.path == nullptr)
        return "no path";
    if (static_cast<int>(r.path->link.unObjectID) != leg.target)
        return "path does not end at the target";
    uint32_t sum = 0;
    const tagVMPATHELEMENT *p = r.path;
    int steps = 0;
    for (; p->next != nullptr; p = p->next) {
        auto to = static_cast<int>(p->link.unObjectID);
        auto from = static_cast<int>(p->next->link.unObjectID);
        int next[4];
        int count = g.neighbours(from, next);
        if (std::find(next, next + count, to) == next + count)
            return "not a link: " + std::to_string(from) + " -> " + std::to_string(to);
        sum = addCost(sum, g.cost(from, to));
        if (++steps > g.nodes())
            return "path loops";
    }
    if (static_cast<int>(p->link.unObjectID) != leg.source)
        return "path does not start at the source";
    if (sum != r.cost)
        return "path costs " + std::to_string(sum) + ", pass says " + std::to_string(r.cost);
    return "";
}

/* Search memory with small first chunks, so that a small grid makes every
 * pool and the arena grow; the same layout and resets as the planner's. */
int32_t initSmallMemory(tagVMSEARCHMEMORY *m)
{
    std::memset(m, 0, sizeof(*m));
    if (rou_Mem_Init(&m->arena, 4096, 4096) != 0 ||
        mem_MemoryInit(&m->pathPool, sizeof(tagVMPATHELEMENT), 500, 100, 0) != 0 ||
        mem_MemoryInit(&m->upLinkPool, ROU_UPLINK_RECORD_SIZE, 16, 8, 1) != 0 ||
        mem_MemoryInit(&m->elementPool, sizeof(tagVMDJELEMENT), 200, 64, 1) != 0 ||
        mem_MemoryInit(&m->arrayPool, ROU_DJ_ARRAY_BYTES, 2, 1, 1) != 0 ||
        rou_DjInit(m->queues, &m->arrayPool) != 0) {
        rou_SearchMem_UnInit(m);
        return ROU_MEM_FAILED;
    }
    return 0;
}

TEST(SearchMemoryPlan, FindsTheReferenceCostsWithThePlannersSizes)
{
    HeapScope heap;
    const Grid g{120, 90};
    const std::vector<Leg> legs = {{0, 120 * 45 + 70}, {120 * 89 + 119, 7}, {120 * 10 + 3, 120 * 80 + 110}};
    tagVMSEARCHMEMORY m{};
    ASSERT_EQ(rou_SearchMem_Init(&m), 0);
    int64_t initCalls = TestHeap::calls;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<PassResult> results;
        ASSERT_EQ(runPlan(&m, g, legs, &results), 0);
        for (size_t i = 0; i < legs.size(); ++i) {
            EXPECT_EQ(results[i].cost, referenceCost(g, legs[i].source, legs[i].target));
            EXPECT_EQ(pathFault(g, legs[i], results[i]), "");
        }
        EXPECT_EQ(results[2].cost, UINT32_MAX); /* beyond both walls */
        EXPECT_LT(results[0].cost, UINT32_MAX);
        EXPECT_GT(results[0].cost, 0xA0000000u);
    }
    /* The element pool grew in the first plan; the second took nothing new. */
    EXPECT_GT(m.elementPool.capacity, ROU_ELEMENT_POOL_COUNT);
    int64_t afterFirst = TestHeap::calls;
    std::vector<PassResult> results;
    ASSERT_EQ(runPlan(&m, g, legs, &results), 0);
    EXPECT_EQ(TestHeap::calls, afterFirst);
    EXPECT_GT(afterFirst, initCalls);

    /* The system refuses from the first growth on: the plan ends with -6, and
     * the memory is still whole. */
    rou_SearchMem_UnInit(&m);
    ASSERT_EQ(TestHeap::live, 0);
    ASSERT_EQ(rou_SearchMem_Init(&m), 0);
    TestHeap::failFrom = TestHeap::calls + 1;
    EXPECT_EQ(runPlan(&m, g, legs, &results), ROU_MEM_FAILED);
    TestHeap::failFrom = -1;
    ASSERT_EQ(runPlan(&m, g, legs, &results), 0);
    EXPECT_EQ(results[1].cost, referenceCost(g, legs[1].source, legs[1].target));
    rou_SearchMem_UnInit(&m);
    EXPECT_EQ(TestHeap::live, 0);
}

TEST(SearchMemoryPlan, EveryRefusedAllocationOfHandleCreationGivesMinusSix)
{
    HeapScope heap;
    tagVMSEARCHMEMORY m{};
    ASSERT_EQ(rou_SearchMem_Init(&m), 0);
    int64_t allocations = TestHeap::calls;
    rou_SearchMem_UnInit(&m);
    ASSERT_GE(allocations, 10); /* arena, four pools with three rings, two block arrays */
    for (int64_t k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(k);
        TestHeap::calls = 0;
        TestHeap::failAt = k;
        EXPECT_EQ(rou_SearchMem_Init(&m), ROU_MEM_FAILED);
        EXPECT_EQ(TestHeap::live, 0);
        rou_SearchMem_UnInit(&m); /* harmless after a failed creation */
    }
}

/* The decision under test: a failed system allocation while a pool or arena
 * grows ends the plan with -6. Every allocation of a plan is refused in turn
 * (once, and from there on); each time the plan answers -6, the same memory
 * then plans correctly once the system answers again, and nothing leaks. */
TEST(SearchMemoryPlan, EveryRefusedGrowthEndsThePlanWithMinusSix)
{
    HeapScope heap;
    const Grid g{48, 40};
    const std::vector<Leg> legs = {{0, 48 * 20 + 20}, {48 * 39 + 47, 5}, {48 * 5 + 2, 48 * 35 + 45}};
    std::vector<uint32_t> expected;
    for (const Leg &leg : legs)
        expected.push_back(referenceCost(g, leg.source, leg.target));

    /* A clean plan, to count its allocations and see what grows. */
    tagVMSEARCHMEMORY m{};
    ASSERT_EQ(initSmallMemory(&m), 0);
    int64_t initCalls = TestHeap::calls;
    std::vector<PassResult> results;
    ASSERT_EQ(runPlan(&m, g, legs, &results), 0);
    for (size_t i = 0; i < legs.size(); ++i) {
        ASSERT_EQ(results[i].cost, expected[i]);
        ASSERT_EQ(pathFault(g, legs[i], results[i]), "");
    }
    int64_t planCalls = TestHeap::calls - initCalls;
    std::vector<size_t> grown(TestHeap::sizes.begin() + initCalls, TestHeap::sizes.end());
    rou_SearchMem_UnInit(&m);
    ASSERT_EQ(TestHeap::live, 0);
    /* Every kind of memory grew during the plan (told apart by size). */
    const size_t costTable = static_cast<size_t>(g.nodes()) * 4;
    EXPECT_GT(std::count_if(grown.begin(), grown.end(), [&](size_t s) { return s > costTable && s < costTable + 64; }), 0)
        << "arena chunks";
    EXPECT_GT(std::count_if(grown.begin(), grown.end(),
                            [](size_t s) { return s > ROU_DJ_ARRAY_BYTES && s < ROU_DJ_ARRAY_BYTES + 64; }), 0) << "arrays";
    EXPECT_GT(std::count_if(grown.begin(), grown.end(),
                            [](size_t s) { return s > 100 * sizeof(tagVMPATHELEMENT) && s < 100 * sizeof(tagVMPATHELEMENT) + 64; }), 0)
        << "path elements";
    EXPECT_GT(std::count_if(grown.begin(), grown.end(),
                            [](size_t s) { return s > 64 * sizeof(tagVMDJELEMENT) && s < 64 * sizeof(tagVMDJELEMENT) + 64; }), 0)
        << "search elements";
    ASSERT_GT(planCalls, 50);

    for (int sticky = 0; sticky < 2; ++sticky) {
        for (int64_t k = 1; k <= planCalls; k += sticky ? 5 : 1) {
            SCOPED_TRACE(testing::Message() << (sticky ? "from" : "only") << " allocation " << k << " of the plan");
            tagVMSEARCHMEMORY mem{};
            TestHeap::calls = 0;
            TestHeap::failAt = -1;
            TestHeap::failFrom = -1;
            ASSERT_EQ(initSmallMemory(&mem), 0);
            if (sticky)
                TestHeap::failFrom = TestHeap::calls + k;
            else
                TestHeap::failAt = TestHeap::calls + k;
            ASSERT_EQ(runPlan(&mem, g, legs, &results), ROU_MEM_FAILED);
            for (tagVMDJQUEUE &q : mem.queues)
                ASSERT_EQ(routetest::queueFault(q), "");
            TestHeap::failAt = -1;
            TestHeap::failFrom = -1;
            ASSERT_EQ(runPlan(&mem, g, legs, &results), 0);
            for (size_t i = 0; i < legs.size(); ++i) {
                ASSERT_EQ(results[i].cost, expected[i]);
                ASSERT_EQ(pathFault(g, legs[i], results[i]), "");
            }
            rou_SearchMem_UnInit(&mem);
            ASSERT_EQ(TestHeap::live, 0);
        }
    }
}

} // namespace
