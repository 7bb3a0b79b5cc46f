/*
 * Search queue: the insert, spill and split rules on small hand-built queues,
 * the walk with removal, refused memory, and a long randomized run against a
 * reference binary heap (std::priority_queue) that must pop the same costs.
 */
#include "Engine/route/rou_dj.h"

#include "tests/route/route_queue_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Drives the search queue through its public calls and checks both what it pops and how it is laid
// out inside: a sorted ring of the cheapest elements, and blocks of dearer ones behind it whose
// arrays come from a shared pool. Tests on the fixture build small exact layouts by choosing
// insert order, then compare counts and cost bounds before draining. The later tests run without
// the fixture: one puts a refusing allocator under the pool, the other mirrors random operations
// in a reference heap. In each of them the pool must be set up before rou_DjInit and freed after
// rou_DjUnInit.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mem_MemoryInit(&arrays_, ROU_DJ_ARRAY_BYTES, ROU_ARRAY_POOL_COUNT, ROU_ARRAY_POOL_GROWTH, 1), 0);
        ASSERT_EQ(rou_DjInit(queues_, &arrays_), 0);
    }
    // Reverse order of SetUp: the queues let go of their block arrays while the pool that lent
    // them still exists.
    void TearDown() override
    {
        rou_DjUnInit(queues_);
        mem_MemoryFree(&arrays_);
    }

    /* A new element of a cost; its object id is its creation number. */
    tagVMDJELEMENT *make(uint32_t cost)
    {
        // The object id equals the element's index in store_. Tests rely on this to tell equal
        // costs apart and to look an element up after the queue has let go of it.
        tagVMDJELEMENT &e = store_.emplace_back();
        e.cost = cost;
        e.link.unObjectID = static_cast<uint32_t>(store_.size() - 1);
        return &e;
    }
    // A null q means queue 0, so this helper cannot pass a null queue on. ASSERT_EQ leaves only
    // this helper when it fails; the calling test carries on.
    void insert(uint32_t cost, tagVMDJQUEUE *q = nullptr)
    {
        ASSERT_EQ(rou_DjInsert(q != nullptr ? q : queue(), make(cost)), 0);
    }
    // Empties the queue as it reads it, so layout checks have to come first. The elements
    // themselves stay in store_.
    std::vector<uint32_t> drainCosts(tagVMDJQUEUE *q = nullptr)
    {
        std::vector<uint32_t> costs;
        while (tagVMDJELEMENT *e = rou_DjDeleteMin(q != nullptr ? q : queue()))
            costs.push_back(e->cost);
        return costs;
    }
    tagVMDJQUEUE *queue() { return &queues_[0]; }
    // Reads the ring from its head in logical order without removing anything. The modulo is
    // needed because the occupied part may run past the end of the array and continue at slot 0.
    std::vector<uint32_t> ringCosts()
    {
        std::vector<uint32_t> costs;
        for (int32_t i = 0; i < queue()->ringCount; ++i)
            costs.push_back(queue()->ring[(queue()->head + i) % ROU_DJ_RING_SIZE]->cost);
        return costs;
    }

    tagVMELEMENTPOOL arrays_{};
    tagVMDJQUEUE queues_[ROU_DJ_QUEUES]{};
    // A deque, because emplace_back leaves the addresses of existing elements unchanged. The queue
    // holds raw pointers to them, which a growing vector would invalidate.
    std::deque<tagVMDJELEMENT> store_;
};

TEST_F(QueueTest, RisingCostsSpillAtTheSixthInsertAndThenGoToTheBlock)
{
    for (uint32_t c = 10; c <= 50; c += 10)
        insert(c);
    EXPECT_EQ(queue()->ringCount, 5);
    EXPECT_EQ(queue()->blockCount, 0);

    // The sixth element triggers the spill: of 10 to 60 only the cheapest stays in the ring, and
    // the other five become the first block with bounds 20 and 60.
    insert(60);
    EXPECT_EQ(ringCosts(), (std::vector<uint32_t>{10}));
    ASSERT_EQ(queue()->blockCount, 1);
    EXPECT_EQ(queue()->blocks[0].count, 5);
    EXPECT_EQ(queue()->blocks[0].lowest, 20u);
    EXPECT_EQ(queue()->blocks[0].highest, 60u);
    EXPECT_EQ(queue()->blockTotal, 5);

    // Both costs are dearer than the ring's only element, 10, so they are appended to the block.
    // The ring stays at one element, and only the block's count and upper bound move.
    insert(70);
    insert(80);
    EXPECT_EQ(queue()->ringCount, 1);
    EXPECT_EQ(queue()->blockCount, 1);
    EXPECT_EQ(queue()->blocks[0].count, 7);
    EXPECT_EQ(queue()->blocks[0].highest, 80u);
    EXPECT_EQ(routetest::queueFault(*queue()), "");
    EXPECT_EQ(drainCosts(), (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70, 80}));
}

TEST_F(QueueTest, ABlockOf256EqualCostsSplitsIntoHalves)
{
    /* Ring {0}, first block five elements of cost 100. */
    insert(0);
    // Together with the 0 these make six inserts, which is the spill point: 0 stays in the ring
    // and the five equal costs form the first block.
    for (int i = 0; i < 5; ++i)
        insert(100);
    ASSERT_EQ(queue()->blockCount, 1);
    ASSERT_EQ(queue()->blocks[0].count, 5);
    /* Enough dear elements in later blocks that the first block never holds
     * a large share of all block elements before it fills. */
    std::mt19937 rng(7);
    insert(1000000); /* the cheapest of them: the first block keeps none */
    for (int i = 0; i < 2099; ++i)
        insert(1000000 + rng() % 1000000);
    ASSERT_EQ(queue()->blocks[0].count, 5);
    ASSERT_EQ(queue()->blocks[0].highest, 100u);
    for (int i = 0; i < 250; ++i)
        insert(100);
    // One below the split point. The block count is noted here so that the next insert can be
    // shown to add exactly one block.
    ASSERT_EQ(queue()->blocks[0].count, 255);
    int32_t blocksBefore = queue()->blockCount;

    insert(100);
    ASSERT_EQ(queue()->blockCount, blocksBefore + 1);
    // No cost threshold can separate 256 equal costs, so the cut has to go by count, 128 and 128.
    // Both halves then carry the same bounds, 100 to 100, which means neighbouring blocks may
    // share a boundary cost.
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(queue()->blocks[b].count, 128);
        EXPECT_EQ(queue()->blocks[b].lowest, 100u);
        EXPECT_EQ(queue()->blocks[b].highest, 100u);
    }
    // The new half was placed directly behind the old one, ahead of the dear blocks, so the blocks
    // still rise in cost from front to back.
    EXPECT_GE(queue()->blocks[2].lowest, 1000000u);
    EXPECT_EQ(routetest::queueFault(*queue()), "");
    std::vector<uint32_t> costs = drainCosts();
    // 1 zero + 256 hundreds + 1 + 2099 dear elements = 2357.
    ASSERT_EQ(costs.size(), 2357u);
    EXPECT_TRUE(std::is_sorted(costs.begin(), costs.end()));
    EXPECT_EQ(std::count(costs.begin(), costs.end(), 100u), 256);
}

TEST_F(QueueTest, AFullRingKeepsItsCheaperHalf)
{
    /* 3,000 dear elements: the ring keeps the cheapest, the rest in blocks. */
    for (uint32_t i = 0; i < 3000; ++i)
        insert(1000000 + i * 7);
    ASSERT_EQ(ringCosts(), (std::vector<uint32_t>{1000000}));
    ASSERT_EQ(queue()->blockTotal, 2999);
    /* Cheaper ones all go to the ring; with that many block elements it only
     * spills when full, keeping min(2999 / 10, 256 / 2) = 128. */
    for (uint32_t c = 254; c >= 1; --c)
        insert(c * 10);
    ASSERT_EQ(queue()->ringCount, 255);
    int32_t blocksBefore = queue()->blockCount;
    // The 256th element fills the ring. In order it now holds 5, 10, 20, ..., 2540, 1000000; the
    // first 128 stay and the other 128 leave as a new block in front of the existing ones.
    insert(5);
    EXPECT_EQ(queue()->ringCount, 128);
    ASSERT_EQ(queue()->blockCount, blocksBefore + 1);
    EXPECT_EQ(queue()->blocks[0].count, 128);
    EXPECT_EQ(queue()->blocks[0].lowest, 1280u); /* the 129th cheapest: 5, 10, ..., 1270 stay */
    // The old ring element 1000000 was the last one, so it leaves with the 127 costs from 1280 to
    // 2540, giving 128 in the block.
    EXPECT_EQ(queue()->blocks[0].highest, 1000000u);
    EXPECT_EQ(queue()->blockTotal, 2999 + 128);
    EXPECT_EQ(routetest::queueFault(*queue()), "");
    std::vector<uint32_t> costs = drainCosts();
    // 3000 dear elements + 254 cheaper ones + the final 5 = 3255.
    ASSERT_EQ(costs.size(), 3255u);
    EXPECT_TRUE(std::is_sorted(costs.begin(), costs.end()));
    EXPECT_EQ(costs[0], 5u);
}

TEST_F(QueueTest, DeleteMinOnAnEmptyRingSortsTheFirstBlock)
{
    insert(5);
    for (uint32_t c : {40u, 30u, 90u, 20u, 70u})
        insert(c);
    /* More of the first block, out of order. */
    for (uint32_t c : {60u, 25u, 80u})
        insert(c);
    ASSERT_EQ(queue()->ringCount, 1);
    ASSERT_EQ(queue()->blockCount, 1);
    ASSERT_EQ(queue()->blocks[0].count, 8);

    // Takes the ring's only element. The block is not touched yet; it is the next call that finds
    // the ring empty and has to refill it.
    ASSERT_EQ(rou_DjDeleteMin(queue())->cost, 5u);
    ASSERT_EQ(queue()->ringCount, 0);
    // The pool hands arrays out and takes them back through wrapping indices; a returned array
    // moves writeIndex on by one, modulo the capacity.
    int32_t arraysFreeBefore = arrays_.writeIndex;

    tagVMDJELEMENT *e = rou_DjDeleteMin(queue());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cost, 20u);
    EXPECT_EQ(queue()->blockCount, 0);
    EXPECT_EQ(queue()->blockTotal, 0);
    // The whole block moved into the ring in sorted order, and its cheapest element, 20, was
    // popped in the same call. Seven of the eight remain.
    EXPECT_EQ(ringCosts(), (std::vector<uint32_t>{25, 30, 40, 60, 70, 80, 90}));
    /* The block's array went back to the pool. */
    EXPECT_EQ(arrays_.writeIndex, (arraysFreeBefore + 1) % arrays_.capacity);
}

// Five inserts stay below the spill point, so only the ring's own ordering is at work. A new
// element goes in front of those with the same cost: the 7s were made as 0, 2, 3 and come out as
// 3, 2, 0.
TEST_F(QueueTest, EqualCostsInTheRingComeOutNewestFirst)
{
    insert(7);  /* element 0 */
    insert(3);  /* element 1 */
    insert(7);  /* element 2 */
    insert(7);  /* element 3 */
    insert(9);  /* element 4 */
    std::vector<uint32_t> order;
    while (tagVMDJELEMENT *e = rou_DjDeleteMin(queue()))
        order.push_back(e->link.unObjectID);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 2, 0, 4}));
}

TEST_F(QueueTest, EmptyQueueAnswersNull)
{
    EXPECT_EQ(rou_DjDeleteMin(queue()), nullptr);
    EXPECT_EQ(rou_FirstDj(queue()), nullptr);
    // With no current element, removal must do nothing, which the count of 0 on the next line
    // confirms.
    rou_RemoveCurrentDj(queue());
    EXPECT_EQ(rou_DjCount(queue()), 0);
    EXPECT_EQ(rou_DjInsert(queue(), nullptr), ROU_MEM_FAILED);
    // Calls rou_DjInsert directly because the insert helper would replace the null queue with
    // queue 0.
    EXPECT_EQ(rou_DjInsert(nullptr, make(1)), ROU_MEM_FAILED);
}

/* Saturated costs sit at the top of the u32 range: a cost midpoint computed
 * in 32 bits would wrap to a small number and move every element of the
 * block, leaving an empty block in front. */
TEST_F(QueueTest, SaturatedCostsSplitAndPopInOrder)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> costs;
    };
    // For the top two values, a sum taken in 32 bits wraps to 4294967293 and halves to 2147483646,
    // which is below both of them. Every element would then count as dearer than the midpoint.
    const Case cases[] = {
        {"top two values", {UINT32_MAX, UINT32_MAX - 1, UINT32_MAX, UINT32_MAX - 1, UINT32_MAX, UINT32_MAX - 1,
                            UINT32_MAX, UINT32_MAX - 1, UINT32_MAX, UINT32_MAX - 1, UINT32_MAX, UINT32_MAX - 1}},
        {"saturated after a plain cost", {1000, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
                                          UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, 2000, UINT32_MAX, 5}},
        {"spread over the top half", {0x80000000u, UINT32_MAX, 0xC0000000u, 0xFFFFFFF0u, 0x80000001u, UINT32_MAX,
                                      0xE0000000u, 0x90000000u, UINT32_MAX - 2, 0xA0000000u, 0xFFFFFFFEu}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tagVMDJQUEUE *q = &queues_[1];
        /* Start the ring with a cheap element so the rest goes to blocks. */
        insert(0, q);
        for (uint32_t cost : c.costs) {
            insert(cost, q);
            // Checked after every insert so that a failure points at the insert that broke the
            // layout, not at the final drain.
            ASSERT_EQ(routetest::queueFault(*q), "");
        }
        std::vector<uint32_t> expected = c.costs;
        expected.push_back(0);
        std::sort(expected.begin(), expected.end());
        // The drain also leaves queue 1 empty, which the next case needs as its starting state.
        EXPECT_EQ(drainCosts(q), expected);
    }
}

TEST_F(QueueTest, WalkVisitsEveryElementAndRemovesOnTheWay)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 1500; ++i)
        insert(rng() % 5000);
    // Guards on the random data: the removal part below needs a filled ring and a second block
    // with others behind it.
    ASSERT_GT(queue()->blockCount, 3);
    ASSERT_GT(queue()->ringCount, 0);

    /* The walk gives the ring in order, then each block. */
    std::vector<uint32_t> seen;
    for (tagVMDJELEMENT *e = rou_FirstDj(queue()); e != nullptr; e = rou_NextDj(queue()))
        seen.push_back(e->link.unObjectID);
    ASSERT_EQ(seen.size(), 1500u);
    std::vector<uint32_t> sortedIds = seen;
    std::sort(sortedIds.begin(), sortedIds.end());
    // Sorted ids with no equal neighbours are all distinct. Together with the count of 1500 this
    // means each element was visited exactly once.
    EXPECT_EQ(std::adjacent_find(sortedIds.begin(), sortedIds.end()), sortedIds.end());
    std::vector<uint32_t> expectedFront;
    for (int32_t i = 0; i < queue()->ringCount; ++i)
        expectedFront.push_back(queue()->ring[(queue()->head + i) % ROU_DJ_RING_SIZE]->link.unObjectID);
    for (int32_t i = 0; i < queue()->blocks[0].count; ++i)
        expectedFront.push_back(queue()->blocks[0].elements[i]->link.unObjectID);
    // Only the front of the walk is compared, meaning the ring and the first block; for later
    // blocks the test relies on the check for distinct ids.
    EXPECT_TRUE(std::equal(expectedFront.begin(), expectedFront.end(), seen.begin()));

    /* Remove the elements of odd id, every element of the second block (so
     * the block disappears under the walk), the ring's head and its last
     * element; the walk must still meet every other element exactly once. */
    std::vector<uint32_t> secondBlock;
    // Ids are copied out beforehand because the block is emptied and dropped during the walk,
    // after which blocks[1] is a different block.
    for (int32_t i = 0; i < queue()->blocks[1].count; ++i)
        secondBlock.push_back(queue()->blocks[1].elements[i]->link.unObjectID);
    auto inSecond = [&](uint32_t id) { return std::find(secondBlock.begin(), secondBlock.end(), id) != secondBlock.end(); };
    uint32_t ringHead = queue()->ring[queue()->head]->link.unObjectID;
    // tail is the index of the last element itself, not one past it.
    uint32_t ringLast = queue()->ring[queue()->tail]->link.unObjectID;
    int32_t blocksBefore = queue()->blockCount;

    std::vector<uint32_t> met, removed;
    for (tagVMDJELEMENT *e = rou_FirstDj(queue()); e != nullptr; e = rou_NextDj(queue())) {
        uint32_t id = e->link.unObjectID;
        met.push_back(id);
        if (id % 2 == 1 || inSecond(id) || id == ringHead || id == ringLast) {
            rou_RemoveCurrentDj(queue());
            // Had this call removed the following element instead of doing nothing, the walk would
            // meet fewer than 1500 elements and the final count would be off.
            rou_RemoveCurrentDj(queue()); /* no second removal */
            removed.push_back(id);
        }
    }
    EXPECT_EQ(met.size(), 1500u);
    // Only the second block lost all its elements. The others lose just their odd ids and, with
    // this fixed seed, none of them empties.
    EXPECT_EQ(queue()->blockCount, blocksBefore - 1);
    EXPECT_EQ(rou_DjCount(queue()), static_cast<int32_t>(1500 - removed.size()));
    EXPECT_EQ(routetest::queueFault(*queue()), "");

    std::vector<uint32_t> expectedCosts;
    // store_ still holds every element, removed or not, so the expected result is all of its costs
    // minus the ids taken out.
    for (const tagVMDJELEMENT &e : store_) {
        if (std::find(removed.begin(), removed.end(), e.link.unObjectID) == removed.end())
            expectedCosts.push_back(e.cost);
    }
    std::sort(expectedCosts.begin(), expectedCosts.end());
    EXPECT_EQ(drainCosts(), expectedCosts);
}

TEST_F(QueueTest, ResetEmptiesBothQueuesAndGivesEveryArrayBack)
{
    // Both queues draw their block arrays from arrays_, so the indices of that one pool answer for
    // both after the reset.
    for (int i = 0; i < 3000; ++i) {
        insert(static_cast<uint32_t>(i * 7919 % 10007), &queues_[0]);
        insert(static_cast<uint32_t>(i * 31 % 977), &queues_[1]);
    }
    ASSERT_GT(queues_[0].blockCount + queues_[1].blockCount, 10);
    rou_DjReset(queues_);
    for (tagVMDJQUEUE &q : queues_) {
        EXPECT_EQ(rou_DjCount(&q), 0);
        EXPECT_EQ(q.blockCount, 0);
        EXPECT_EQ(rou_DjDeleteMin(&q), nullptr);
    }
    EXPECT_EQ(arrays_.readIndex, 0);
    EXPECT_EQ(arrays_.writeIndex, 0);
    // The queue takes inserts straight after a reset, without another rou_DjInit.
    insert(3);
    insert(1);
    EXPECT_EQ(drainCosts(), (std::vector<uint32_t>{1, 3}));
}

TEST_F(QueueTest, BlockArrayGrowsPastItsFirst128Descriptors)
{
    /* Rising costs far apart: every new element lands in the last block and
     * splits it, so the block count climbs. */
    for (uint32_t i = 0; i < 20000; ++i)
        insert(i * 1000u);
    // The descriptor array has to grow while the queue is filled, and the full drain below shows
    // that no block was lost or reordered when it did.
    EXPECT_GT(queue()->blockCount, ROU_DJ_FIRST_BLOCKS);
    EXPECT_GE(queue()->blockCapacity, 2 * ROU_DJ_FIRST_BLOCKS);
    EXPECT_EQ(routetest::queueFault(*queue()), "");
    std::vector<uint32_t> costs = drainCosts();
    ASSERT_EQ(costs.size(), 20000u);
    for (uint32_t i = 0; i < 20000; ++i)
        ASSERT_EQ(costs[i], i * 1000u);
}

/* ---- Refused memory --------------------------------------------------------- */

struct FailingHeap {
    // Static state, because the allocator hooks are plain functions without a user pointer. The
    // test therefore sets all three counters before installing them.
    static inline int64_t calls = 0;
    static inline int64_t failFrom = -1;  /* calls from this number on fail; -1 never */
    static inline int64_t live = 0;
    static void *allocate(size_t n)
    {
        // Counted before the check, so failFrom = calls + 1 makes the very next request fail.
        // Refused requests do not add to live.
        ++calls;
        if (failFrom >= 0 && calls >= failFrom)
            return nullptr;
        ++live;
        return std::malloc(n);
    }
    static void release(void *p)
    {
        // Counts every release, even one of a null pointer, so the closing check for 0 needs
        // exactly one release for each block handed out.
        --live;
        std::free(p);
    }
};

TEST(QueueMemory, AnInsertRefusedMemoryLeavesTheQueueAsItWas)
{
    FailingHeap::calls = 0;
    FailingHeap::failFrom = -1;
    FailingHeap::live = 0;
    rou_Mem_SetSystemAllocator(FailingHeap::allocate, FailingHeap::release);

    /* A pool of two arrays that cannot grow, then a system that refuses. */
    tagVMELEMENTPOOL arrays{};
    ASSERT_EQ(mem_MemoryInit(&arrays, ROU_DJ_ARRAY_BYTES, 2, ROU_ARRAY_POOL_GROWTH, 1), 0);
    tagVMDJQUEUE queues[ROU_DJ_QUEUES]{};
    ASSERT_EQ(rou_DjInit(queues, &arrays), 0);
    // Set only after both inits, whose own requests must succeed. From here on, anything that
    // needs new system memory is refused.
    FailingHeap::failFrom = FailingHeap::calls + 1;

    std::deque<tagVMDJELEMENT> store;
    std::vector<uint32_t> accepted;
    int refused = 0;
    std::mt19937 rng(3);
    for (int i = 0; i < 600; ++i) {
        tagVMDJELEMENT &e = store.emplace_back();
        e.cost = rng() % 100000;
        int32_t countBefore = rou_DjCount(&queues[0]);
        int32_t rc = rou_DjInsert(&queues[0], &e);
        if (rc == 0) {
            accepted.push_back(e.cost);
        } else {
            ASSERT_EQ(rc, ROU_MEM_FAILED);
            // A refused element must not be counted. It stays in store, which owns it whether or
            // not the queue took it.
            ASSERT_EQ(rou_DjCount(&queues[0]), countBefore);
            ++refused;
        }
        ASSERT_EQ(routetest::queueFault(queues[0]), "");
    }
    EXPECT_GT(refused, 0);
    std::sort(accepted.begin(), accepted.end());
    std::vector<uint32_t> popped;
    while (tagVMDJELEMENT *e = rou_DjDeleteMin(&queues[0]))
        popped.push_back(e->cost);
    // Equal lists show that accepted elements survived later refusals and that no refused element
    // slipped into the queue.
    EXPECT_EQ(popped, accepted);

    /* The same with a full descriptor array that cannot double. */
    FailingHeap::failFrom = -1;
    // The allocator must work again before the pool is rebuilt, and the queues must drop their
    // arrays before the pool is freed. The pool is rebuilt in the same object that rou_DjInit was
    // given, so the queues need no second init.
    rou_DjReset(queues);
    mem_MemoryFree(&arrays);
    ASSERT_EQ(mem_MemoryInit(&arrays, ROU_DJ_ARRAY_BYTES, 400, ROU_ARRAY_POOL_GROWTH, 1), 0);
    FailingHeap::failFrom = FailingHeap::calls + 1;
    refused = 0;
    int32_t insertedCount = 0;
    for (uint32_t i = 0; i < 20000; ++i) {
        tagVMDJELEMENT &e = store.emplace_back();
        e.cost = i * 1000u;
        if (rou_DjInsert(&queues[0], &e) == 0)
            ++insertedCount;
        else
            ++refused;
    }
    // An unchanged capacity shows that it was the doubling that was refused. Inserts that needed
    // no new block could still succeed, hence the separate counts of accepted and refused.
    EXPECT_EQ(queues[0].blockCapacity, ROU_DJ_FIRST_BLOCKS);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(rou_DjCount(&queues[0]), insertedCount);
    EXPECT_EQ(routetest::queueFault(queues[0]), "");
    uint32_t last = 0;
    int32_t n = 0;
    while (tagVMDJELEMENT *e = rou_DjDeleteMin(&queues[0])) {
        ASSERT_GE(e->cost, last);
        last = e->cost;
        ++n;
    }
    EXPECT_EQ(n, insertedCount);

    rou_DjUnInit(queues);
    mem_MemoryFree(&arrays);
    // Comes after the last free, so that memory obtained through FailingHeap is also released
    // through it and live can return to 0.
    rou_Mem_SetSystemAllocator(nullptr, nullptr);
    EXPECT_EQ(FailingHeap::live, 0);
}

/* ---- Against a reference heap ------------------------------------------------ */

/* std::priority_queue of costs with removal by cost (lazy). */
class ReferenceHeap {
public:
    void push(uint32_t cost)
    {
        heap_.push(cost);
        ++size_;
    }
    // Only notes a debt against the cost; the entry stays in heap_ until it reaches the top. The
    // cost must be present. Which of several equal entries goes makes no difference, since the
    // heap holds bare costs.
    void remove(uint32_t cost)
    {
        ++removed_[cost];
        --size_;
    }
    bool empty() { return size_ == 0; }
    size_t size() const { return size_; }
    // Requires a non-empty heap. After push 5, 5, 8 and remove(5), settle drops one 5 and clears
    // its debt, and the other 5 is returned, leaving size_ at 1.
    uint32_t popMin()
    {
        settle();
        uint32_t cost = heap_.top();
        heap_.pop();
        --size_;
        return cost;
    }

private:
    void settle()
    {
        // Drops top entries while their cost has a debt. heap_ holds size_ entries plus the
        // outstanding debts, so with size_ above 0 a live entry is reached before the heap runs
        // empty.
        for (;;) {
            auto it = removed_.find(heap_.top());
            if (it == removed_.end())
                return;
            heap_.pop();
            if (--it->second == 0)
                removed_.erase(it);
        }
    }
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<>> heap_;
    std::unordered_map<uint32_t, int64_t> removed_;
    size_t size_ = 0;
};

uint32_t saturatingAdd(uint32_t a, uint32_t b)
{
    // Adds in 64 bits so that the overflow is visible: 4294967294 + 5 gives 4294967295 instead of
    // wrapping to 3.
    uint64_t sum = uint64_t{a} + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

TEST(QueueProperty, RandomOperationsPopTheReferenceHeapsCosts)
{
    tagVMELEMENTPOOL arrays{};
    tagVMELEMENTPOOL elements{};
    ASSERT_EQ(mem_MemoryInit(&arrays, ROU_DJ_ARRAY_BYTES, ROU_ARRAY_POOL_COUNT, ROU_ARRAY_POOL_GROWTH, 1), 0);
    ASSERT_EQ(mem_MemoryInit(&elements, sizeof(tagVMDJELEMENT), ROU_ELEMENT_POOL_COUNT, ROU_ELEMENT_POOL_GROWTH, 1), 0);
    tagVMDJQUEUE queues[ROU_DJ_QUEUES]{};
    ASSERT_EQ(rou_DjInit(queues, &arrays), 0);

    /* How the costs of a phase are drawn. */
    enum class Costs { Dijkstra, FewValues, Uniform, Saturated, Mixed };
    // One roll from 0 to 99 picks the operation. With 60 and 8, rolls 0 to 59 insert, 60 to 91 pop
    // and 92 to 99 update.
    struct Phase {
        const char *name;
        int operations;
        int insertPercent;   /* the rest up to 100 - updatePercent pops */
        int updatePercent;   /* decrease-key through the walk, or removal */
        Costs costs;
    };
    // The queues are not emptied between phases, so each phase starts with the elements and costs
    // the previous one left behind.
    const Phase phases[] = {
        {"growing, Dijkstra-like", 60000, 60, 8, Costs::Dijkstra},
        {"draining, Dijkstra-like", 30000, 35, 8, Costs::Dijkstra},
        {"few equal values", 40000, 55, 10, Costs::FewValues},
        {"uniform 32-bit", 40000, 55, 10, Costs::Uniform},
        {"emptying", 20000, 15, 5, Costs::Uniform},
        {"saturated", 40000, 45, 10, Costs::Saturated},
        {"mixed", 80000, 52, 10, Costs::Mixed},
        {"draining", 40000, 20, 5, Costs::Mixed},
    };

    std::mt19937 rng(29104);
    ReferenceHeap reference[ROU_DJ_QUEUES];
    uint32_t lastPopped[ROU_DJ_QUEUES] = {0, 0};
    std::unordered_map<uint32_t, int> live;  /* id -> queue */
    uint32_t nextId = 0;
    int64_t pops = 0, saturatedPops = 0, updates = 0, equalPops = 0;
    int32_t mostBlocks = 0;

    auto drawCost = [&](Costs kind, int d) -> uint32_t {
        // Picks one of the four kinds before Mixed, so Mixed has to stay the last enumerator.
        if (kind == Costs::Mixed)
            kind = static_cast<Costs>(rng() % 4);
        switch (kind) {
        case Costs::Dijkstra:
            // Like a search that settles its cheapest node first, new costs start at the last
            // popped cost of the same queue and lie up to 2999 above it.
            return saturatingAdd(lastPopped[d], rng() % 3000);
        case Costs::FewValues:
            return 1000 + rng() % 6;
        case Costs::Uniform:
            return static_cast<uint32_t>(rng());
        default:
            return rng() % 3 == 0 ? UINT32_MAX : UINT32_MAX - rng() % 40;
        }
    };

    for (const Phase &phase : phases) {
        SCOPED_TRACE(phase.name);
        for (int op = 0; op < phase.operations; ++op) {
            int d = static_cast<int>(rng() % ROU_DJ_QUEUES);
            tagVMDJQUEUE *q = &queues[d];
            int roll = static_cast<int>(rng() % 100);
            if (roll < phase.insertPercent) {
                // Popped elements go back to this pool, so a slot may carry old contents; it is
                // cleared as a whole before its fields are set.
                auto *e = static_cast<tagVMDJELEMENT *>(mem_GetNewElement(&elements));
                ASSERT_NE(e, nullptr);
                *e = tagVMDJELEMENT{};
                e->cost = drawCost(phase.costs, d);
                e->direction = static_cast<uint8_t>(d);
                e->link.unObjectID = nextId;
                live[nextId++] = d;
                ASSERT_EQ(rou_DjInsert(q, e), 0);
                reference[d].push(e->cost);
            } else if (roll < 100 - phase.updatePercent) {
                tagVMDJELEMENT *e = rou_DjDeleteMin(q);
                // An empty reference means the queue must answer null as well. The continue also
                // skips the periodic checks for this operation.
                if (reference[d].empty()) {
                    ASSERT_EQ(e, nullptr);
                    continue;
                }
                ASSERT_NE(e, nullptr);
                uint32_t expected = reference[d].popMin();
                ASSERT_EQ(e->cost, expected) << "pop " << pops;
                // Costs alone cannot tell equal elements apart. The id map also catches an element
                // that comes out twice or from the other queue.
                auto it = live.find(e->link.unObjectID);
                ASSERT_TRUE(it != live.end() && it->second == d) << "element popped twice or from the wrong queue";
                live.erase(it);
                // Has to be read before lastPopped is overwritten on the next line.
                equalPops += e->cost == lastPopped[d];
                lastPopped[d] = e->cost;
                saturatedPops += e->cost == UINT32_MAX;
                ++pops;
                mem_DeleteElement(&elements, e);
            } else {
                /* Walk to a random element; lower its cost (decrease-key) or
                 * take it out. */
                int32_t count = rou_DjCount(q);
                if (count == 0)
                    continue;
                // A target of 0 is the first element and count - 1 the last, so the walk below
                // never runs off the end.
                int32_t target = static_cast<int32_t>(rng() % static_cast<uint32_t>(count));
                tagVMDJELEMENT *e = rou_FirstDj(q);
                for (int32_t i = 0; i < target; ++i)
                    e = rou_NextDj(q);
                ASSERT_NE(e, nullptr);
                rou_RemoveCurrentDj(q);
                // Uses the old cost, so it must come before the cost is lowered. Removal only
                // unlinks the element; its memory stays valid until mem_DeleteElement.
                reference[d].remove(e->cost);
                ++updates;
                if (rng() % 5 == 0) {
                    live.erase(e->link.unObjectID);
                    mem_DeleteElement(&elements, e);
                } else {
                    // Takes off at most half, so the cost cannot wrap below zero: a cost of 10
                    // ends between 5 and 10. The element is out of the queue while its cost
                    // changes, because its place depends on that cost.
                    e->cost -= e->cost == 0 ? 0 : static_cast<uint32_t>(rng() % (e->cost / 2 + 1));
                    ASSERT_EQ(rou_DjInsert(q, e), 0);
                    reference[d].push(e->cost);
                }
            }
            mostBlocks = std::max(mostBlocks, q->blockCount);
            // The full layout check and the walk cost time in proportion to the queue's size, so
            // they run only on every 1009th operation of a phase, starting with its first.
            if (op % 1009 == 0) {
                ASSERT_EQ(routetest::queueFault(*q), "") << "operation " << op;
                ASSERT_EQ(static_cast<size_t>(rou_DjCount(q)), reference[d].size());
                int32_t walked = 0;
                for (tagVMDJELEMENT *w = rou_FirstDj(q); w != nullptr; w = rou_NextDj(q))
                    ++walked;
                ASSERT_EQ(walked, rou_DjCount(q));
            }
        }
    }
    // Drains what the last phase left. These elements are not returned one by one; freeing the
    // element pool below releases them together.
    for (int d = 0; d < ROU_DJ_QUEUES; ++d) {
        while (!reference[d].empty()) {
            tagVMDJELEMENT *e = rou_DjDeleteMin(&queues[d]);
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(e->cost, reference[d].popMin());
            live.erase(e->link.unObjectID);
        }
        EXPECT_EQ(rou_DjDeleteMin(&queues[d]), nullptr);
    }
    // Every id that was inserted has now been popped or removed, so no element was lost inside the
    // queue.
    EXPECT_TRUE(live.empty());
    /* The run reached what it was meant to reach. */
    EXPECT_GT(pops, 100000);
    EXPECT_GT(saturatedPops, 1000);
    EXPECT_GT(equalPops, 10000);
    EXPECT_GT(updates, 20000);
    EXPECT_GT(mostBlocks, 20);

    rou_DjUnInit(queues);
    mem_MemoryFree(&elements);
    mem_MemoryFree(&arrays);
}

} // namespace
