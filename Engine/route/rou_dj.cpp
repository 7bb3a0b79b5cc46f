/*
 * Search queue of route planning (see rou_dj.h for the contracts).
 *
 * Layout of one queue:
 *
 *   ring      256 slots, elements sorted by cost from head to tail (indices
 *             modulo 256); the cheapest elements of the queue.
 *   blocks    descriptors {lowest, highest, count, array} ordered by lowest;
 *             block k holds costs from its lowest up to the next block's
 *             lowest, in no order. Every ring element costs at most the first
 *             block's lowest.
 *
 * Insert: a cost below the first block's lowest goes into the ring by
 * bisection, anything else is appended to the last block whose lowest is at
 * most the cost. The ring spills its dearest elements into a new first block
 * when it fills or when it holds many elements compared with the blocks; a
 * block splits at its cost midpoint when it fills or when it holds too large
 * a share of all block elements. Delete-min pops the ring's head; an empty
 * ring is refilled from the first block, sorted. Equal costs come out of the
 * ring newest first.
 *
 * Costs are u32 and saturate at UINT32_MAX: the midpoint is computed in 64
 * bits, so blocks near the top of the range split like any other.
 *
 * An insert that needs a new block (spill, split or a lone dear element)
 * takes the block slot and the array first, so a refusal of the system leaves
 * the queue exactly as it was.
 */
#include "Engine/route/rou_dj.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kRingMask = ROU_DJ_RING_SIZE - 1;
static_assert((ROU_DJ_RING_SIZE & kRingMask) == 0, "ring size is a power of two");

/* A ring of more than this many elements no longer takes a dear element in
 * front of the blocks while none exist. */
constexpr int32_t kRingFewElements = 5;
/* The ring spills when it held at least kRingFewElements before an insert and
 * the blocks hold fewer than kRingShare times its new count; it keeps one
 * kRingShare-th of the block total (at most half of itself, at least one). */
constexpr int32_t kRingShare = 10;
/* A block of more than kBlockFewElements splits when all blocks together hold
 * fewer than kBlockShare times its count. */
constexpr int32_t kBlockFewElements = 8;
constexpr int32_t kBlockShare = 8;
/* Ranges at least this long are partitioned; shorter ones sorted by moving
 * the largest element to the end. */
constexpr int32_t kSortPartitionMin = 9;

int32_t ringSlot(const tagVMDJQUEUE *q, int32_t position)
{
    return (q->head + position) & kRingMask;
}

uint32_t ringCost(const tagVMDJQUEUE *q, int32_t position)
{
    return q->ring[ringSlot(q, position)]->cost;
}

bool ringSpillNeeded(const tagVMDJQUEUE *q)
{
    int32_t after = q->ringCount + 1;
    return after >= ROU_DJ_RING_SIZE ||
           (q->ringCount >= kRingFewElements && static_cast<int64_t>(q->blockTotal) < int64_t{kRingShare} * after);
}

bool blockSplitNeeded(const tagVMDJQUEUE *q, const tagVMDJBLOCK *block)
{
    int32_t after = block->count + 1;
    return after >= ROU_DJ_BLOCK_ELEMENTS ||
           (after > kBlockFewElements && static_cast<int64_t>(q->blockTotal) + 1 < int64_t{kBlockShare} * after);
}

/* Makes room for one more descriptor. 0 or ROU_MEM_FAILED (array unchanged). */
int32_t ensureBlockSlot(tagVMDJQUEUE *q)
{
    if (q->blockCount < q->blockCapacity)
        return 0;
    int64_t capacity = int64_t{q->blockCapacity} * 2;
    if (capacity < ROU_DJ_MIN_BLOCKS)
        capacity = ROU_DJ_MIN_BLOCKS;
    if (capacity > INT32_MAX / static_cast<int64_t>(sizeof(tagVMDJBLOCK)))
        return ROU_MEM_FAILED;
    auto *blocks = static_cast<tagVMDJBLOCK *>(rou_Mem_SystemAlloc(sizeof(tagVMDJBLOCK) * static_cast<size_t>(capacity)));
    if (blocks == nullptr)
        return ROU_MEM_FAILED;
    if (q->blockCount > 0)
        std::memcpy(blocks, q->blocks, sizeof(tagVMDJBLOCK) * static_cast<size_t>(q->blockCount));
    rou_Mem_SystemFree(q->blocks);
    q->blocks = blocks;
    q->blockCapacity = static_cast<int32_t>(capacity);
    return 0;
}

/* Takes what a new block needs: a descriptor slot and an element array. */
int32_t reserveBlock(tagVMDJQUEUE *q, tagVMDJELEMENT ***array)
{
    if (q->arrayPool == nullptr || ensureBlockSlot(q) != 0)
        return ROU_MEM_FAILED;
    *array = static_cast<tagVMDJELEMENT **>(mem_GetNewElement(q->arrayPool));
    return *array != nullptr ? 0 : ROU_MEM_FAILED;
}

void removeBlock(tagVMDJQUEUE *q, int32_t index)
{
    mem_DeleteElement(q->arrayPool, q->blocks[index].elements);
    std::memmove(&q->blocks[index], &q->blocks[index + 1],
                 sizeof(tagVMDJBLOCK) * static_cast<size_t>(q->blockCount - index - 1));
    q->blockCount--;
}

/* Ascending by cost. Ranges of kSortPartitionMin or more are partitioned
 * around the median of their first, middle and last element, the pending
 * ranges kept on an explicit stack (the larger one pushed, the smaller one
 * taken next, so the stack stays within log2 of the count). */
void sortByCost(tagVMDJELEMENT **a, int32_t count)
{
    struct Range {
        int32_t lo, hi;
    };
    Range stack[32];
    int32_t depth = 0;
    int32_t lo = 0;
    int32_t hi = count - 1;
    for (;;) {
        while (hi - lo + 1 >= kSortPartitionMin) {
            int32_t mid = lo + (hi - lo) / 2;
            if (a[mid]->cost < a[lo]->cost)
                std::swap(a[mid], a[lo]);
            if (a[hi]->cost < a[lo]->cost)
                std::swap(a[hi], a[lo]);
            if (a[hi]->cost < a[mid]->cost)
                std::swap(a[hi], a[mid]);
            uint32_t pivot = a[mid]->cost;
            int32_t i = lo;
            int32_t j = hi;
            while (i <= j) {
                while (a[i]->cost < pivot)
                    ++i;
                while (a[j]->cost > pivot)
                    --j;
                if (i <= j) {
                    std::swap(a[i], a[j]);
                    ++i;
                    --j;
                }
            }
            /* [lo, j] and [i, hi]; push the larger. */
            if (j - lo > hi - i) {
                stack[depth++] = {lo, j};
                lo = i;
            } else {
                stack[depth++] = {i, hi};
                hi = j;
            }
            assert(depth < 32);
        }
        for (int32_t end = hi; end > lo; --end) {
            int32_t largest = lo;
            for (int32_t k = lo + 1; k <= end; ++k) {
                if (a[k]->cost > a[largest]->cost)
                    largest = k;
            }
            std::swap(a[largest], a[end]);
        }
        if (depth == 0)
            return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

/* Splits block index into two, the new one right after it; array and slot
 * were reserved by the caller. */
void splitBlock(tagVMDJQUEUE *q, int32_t index, tagVMDJELEMENT **array)
{
    tagVMDJBLOCK *block = &q->blocks[index];
    uint32_t least = UINT32_MAX;
    uint32_t most = 0;
    for (int32_t i = 0; i < block->count; ++i) {
        uint32_t cost = block->elements[i]->cost;
        least = cost < least ? cost : least;
        most = cost > most ? cost : most;
    }
    tagVMDJBLOCK added{};
    added.elements = array;
    if (least == most) {
        /* One cost throughout: the upper half moves. */
        int32_t keep = block->count / 2;
        added.count = block->count - keep;
        std::memcpy(array, block->elements + keep, sizeof(tagVMDJELEMENT *) * static_cast<size_t>(added.count));
        block->count = keep;
        added.lowest = least;
        added.highest = block->highest;
    } else {
        /* Everything at or above the midpoint moves; both parts are non-empty
         * since least < midpoint <= most. */
        auto midpoint = static_cast<uint32_t>((uint64_t{least} + most + 1) / 2);
        int32_t kept = 0;
        uint32_t keptMost = 0;
        added.lowest = UINT32_MAX;
        for (int32_t i = 0; i < block->count; ++i) {
            tagVMDJELEMENT *element = block->elements[i];
            if (element->cost >= midpoint) {
                array[added.count++] = element;
                added.lowest = element->cost < added.lowest ? element->cost : added.lowest;
            } else {
                q->mark[kept++] = element;
                keptMost = element->cost > keptMost ? element->cost : keptMost;
            }
        }
        std::memcpy(block->elements, q->mark, sizeof(tagVMDJELEMENT *) * static_cast<size_t>(kept));
        added.highest = block->highest;
        block->count = kept;
        block->highest = keptMost;
    }
    int32_t rc = rou_InsertNewBlock(q, &added, index + 1);
    assert(rc == 0);
    (void)rc;
}

int32_t insertIntoBlock(tagVMDJQUEUE *q, tagVMDJELEMENT *element)
{
    uint32_t cost = element->cost;
    /* Last block whose lowest is at most cost; block 0 qualifies. */
    int32_t lo = 0;
    int32_t hi = q->blockCount - 1;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo + 1) / 2;
        if (q->blocks[mid].lowest <= cost)
            lo = mid;
        else
            hi = mid - 1;
    }
    tagVMDJELEMENT **array = nullptr;
    bool split = blockSplitNeeded(q, &q->blocks[lo]);
    if (split && reserveBlock(q, &array) != 0)
        return ROU_MEM_FAILED;
    tagVMDJBLOCK *block = &q->blocks[lo];
    assert(block->count < ROU_DJ_BLOCK_ELEMENTS);
    block->elements[block->count++] = element;
    q->blockTotal++;
    if (cost > block->highest)
        block->highest = cost;
    if (split)
        splitBlock(q, lo, array);
    return 0;
}

/* Moves the dearest ring elements into a new first block. */
void spillRing(tagVMDJQUEUE *q, tagVMDJELEMENT **array)
{
    int32_t keep = q->blockTotal / kRingShare;
    if (keep > q->ringCount / 2)
        keep = q->ringCount / 2;
    if (keep < 1)
        keep = 1;
    if (keep >= ROU_DJ_RING_SIZE)
        keep = ROU_DJ_RING_SIZE / 2;
    tagVMDJBLOCK added{};
    added.elements = array;
    added.count = q->ringCount - keep;
    for (int32_t i = 0; i < added.count; ++i)
        array[i] = q->ring[ringSlot(q, keep + i)];
    added.lowest = array[0]->cost;
    added.highest = array[added.count - 1]->cost;
    int32_t rc = rou_InsertNewBlock(q, &added, 0);
    assert(rc == 0);
    (void)rc;
    q->blockTotal += added.count;
    q->ringCount = keep;
    q->tail = ringSlot(q, keep - 1);
}

int32_t insertIntoRing(tagVMDJQUEUE *q, tagVMDJELEMENT *element)
{
    tagVMDJELEMENT **array = nullptr;
    bool spill = ringSpillNeeded(q);
    if (spill && reserveBlock(q, &array) != 0)
        return ROU_MEM_FAILED;
    uint32_t cost = element->cost;
    if (q->ringCount == 0) {
        q->head = 0;
        q->tail = 0;
        q->ring[0] = element;
    } else if (q->ring[q->tail]->cost >= cost) {
        /* First position whose cost is at least cost: equal costs stay behind
         * the new element. */
        int32_t lo = 0;
        int32_t hi = q->ringCount - 1;
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (ringCost(q, mid) >= cost)
                hi = mid;
            else
                lo = mid + 1;
        }
        for (int32_t i = q->ringCount; i > lo; --i)
            q->ring[ringSlot(q, i)] = q->ring[ringSlot(q, i - 1)];
        q->ring[ringSlot(q, lo)] = element;
        q->tail = ringSlot(q, q->ringCount);
    } else {
        q->tail = (q->tail + 1) & kRingMask;
        q->ring[q->tail] = element;
    }
    q->ringCount++;
    if (spill)
        spillRing(q, array);
    return 0;
}

void clearQueue(tagVMDJQUEUE *q)
{
    q->blockCount = 0;
    q->blockTotal = 0;
    std::memset(q->ring, 0, sizeof(q->ring));
    q->head = 0;
    q->tail = 0;
    q->ringCount = 0;
    q->iterPos = 0;
    q->iterIndex = -1;
    q->iterCurrent = 0;
    std::memset(q->mark, 0, sizeof(q->mark));
}

} // namespace

int32_t rou_DjInit(tagVMDJQUEUE *queues, tagVMELEMENTPOOL *arrayPool)
{
    if (queues == nullptr)
        return ROU_MEM_FAILED;
    for (int32_t d = 0; d < ROU_DJ_QUEUES; ++d)
        std::memset(&queues[d], 0, sizeof(queues[d]));
    if (arrayPool == nullptr || arrayPool->elementSize < ROU_DJ_ARRAY_BYTES)
        return ROU_MEM_FAILED;
    for (int32_t d = 0; d < ROU_DJ_QUEUES; ++d) {
        tagVMDJQUEUE *q = &queues[d];
        q->blocks = static_cast<tagVMDJBLOCK *>(rou_Mem_SystemAlloc(sizeof(tagVMDJBLOCK) * ROU_DJ_FIRST_BLOCKS));
        if (q->blocks == nullptr) {
            rou_DjUnInit(queues);
            return ROU_MEM_FAILED;
        }
        q->blockCapacity = ROU_DJ_FIRST_BLOCKS;
        q->arrayPool = arrayPool;
        clearQueue(q);
    }
    return 0;
}

void rou_DjReset(tagVMDJQUEUE *queues)
{
    if (queues == nullptr)
        return;
    for (int32_t d = 0; d < ROU_DJ_QUEUES; ++d) {
        clearQueue(&queues[d]);
        /* Both queues normally share one pool: reset each pool once. */
        if (queues[d].arrayPool != nullptr && (d == 0 || queues[d].arrayPool != queues[0].arrayPool))
            mem_MemoryReset(queues[d].arrayPool);
    }
}

void rou_DjUnInit(tagVMDJQUEUE *queues)
{
    if (queues == nullptr)
        return;
    for (int32_t d = 0; d < ROU_DJ_QUEUES; ++d) {
        rou_Mem_SystemFree(queues[d].blocks);
        std::memset(&queues[d], 0, sizeof(queues[d]));
    }
}

int32_t rou_DjInsert(tagVMDJQUEUE *queue, tagVMDJELEMENT *element)
{
    if (queue == nullptr || element == nullptr)
        return ROU_MEM_FAILED;
    queue->iterCurrent = 0; /* a walk does not survive an insert */
    uint32_t cost = element->cost;
    if (queue->blockCount > 0 && cost >= queue->blocks[0].lowest)
        return insertIntoBlock(queue, element);
    if (queue->blockCount == 0 && queue->ringCount > kRingFewElements && cost >= queue->ring[queue->tail]->cost) {
        /* Dearer than the whole ring: a block of its own. */
        tagVMDJELEMENT **array = nullptr;
        if (reserveBlock(queue, &array) != 0)
            return ROU_MEM_FAILED;
        array[0] = element;
        tagVMDJBLOCK added{cost, cost, 1, array};
        int32_t rc = rou_InsertNewBlock(queue, &added, 0);
        assert(rc == 0);
        (void)rc;
        queue->blockTotal++;
        return 0;
    }
    return insertIntoRing(queue, element);
}

int32_t rou_InsertNewBlock(tagVMDJQUEUE *queue, const tagVMDJBLOCK *descriptor, int32_t index)
{
    if (queue == nullptr || descriptor == nullptr || index < 0 || index > queue->blockCount)
        return ROU_MEM_FAILED;
    if (ensureBlockSlot(queue) != 0)
        return ROU_MEM_FAILED;
    std::memmove(&queue->blocks[index + 1], &queue->blocks[index],
                 sizeof(tagVMDJBLOCK) * static_cast<size_t>(queue->blockCount - index));
    queue->blocks[index] = *descriptor;
    queue->blockCount++;
    return 0;
}

tagVMDJELEMENT *rou_DjDeleteMin(tagVMDJQUEUE *queue)
{
    if (queue == nullptr)
        return nullptr;
    queue->iterCurrent = 0;
    while (queue->ringCount == 0 && queue->blockCount > 0) {
        /* The first block becomes the ring, sorted. */
        tagVMDJBLOCK *block = &queue->blocks[0];
        int32_t count = block->count;
        sortByCost(block->elements, count);
        std::memcpy(queue->ring, block->elements, sizeof(tagVMDJELEMENT *) * static_cast<size_t>(count));
        queue->head = 0;
        queue->tail = count > 0 ? count - 1 : 0;
        queue->ringCount = count;
        queue->blockTotal -= count;
        removeBlock(queue, 0);
    }
    if (queue->ringCount == 0)
        return nullptr;
    tagVMDJELEMENT *element = queue->ring[queue->head];
    queue->ring[queue->head] = nullptr;
    queue->head = (queue->head + 1) & kRingMask;
    queue->ringCount--;
    return element;
}

tagVMDJELEMENT *rou_FirstDj(tagVMDJQUEUE *queue)
{
    if (queue == nullptr)
        return nullptr;
    queue->iterPos = 0;
    queue->iterIndex = -1;
    queue->iterCurrent = 0;
    return rou_NextDj(queue);
}

tagVMDJELEMENT *rou_NextDj(tagVMDJQUEUE *queue)
{
    if (queue == nullptr)
        return nullptr;
    queue->iterCurrent = 0;
    for (;;) {
        if (queue->iterPos == 0) {
            if (queue->iterIndex + 1 < queue->ringCount) {
                queue->iterIndex++;
                queue->iterCurrent = 1;
                return queue->ring[ringSlot(queue, queue->iterIndex)];
            }
        } else {
            int32_t b = queue->iterPos - 1;
            if (b >= queue->blockCount)
                return nullptr;
            if (queue->iterIndex + 1 < queue->blocks[b].count) {
                queue->iterIndex++;
                queue->iterCurrent = 1;
                return queue->blocks[b].elements[queue->iterIndex];
            }
        }
        queue->iterPos++;
        queue->iterIndex = -1;
    }
}

void rou_RemoveCurrentDj(tagVMDJQUEUE *queue)
{
    if (queue == nullptr || !queue->iterCurrent)
        return;
    queue->iterCurrent = 0;
    int32_t i = queue->iterIndex;
    if (queue->iterPos == 0) {
        if (i == 0) {
            queue->ring[queue->head] = nullptr;
            queue->head = (queue->head + 1) & kRingMask;
        } else {
            for (int32_t k = i; k < queue->ringCount - 1; ++k)
                queue->ring[ringSlot(queue, k)] = queue->ring[ringSlot(queue, k + 1)];
            queue->ring[queue->tail] = nullptr;
            queue->tail = (queue->tail - 1) & kRingMask;
        }
        queue->ringCount--;
    } else {
        int32_t b = queue->iterPos - 1;
        tagVMDJBLOCK *block = &queue->blocks[b];
        std::memmove(&block->elements[i], &block->elements[i + 1],
                     sizeof(tagVMDJELEMENT *) * static_cast<size_t>(block->count - i - 1));
        block->count--;
        queue->blockTotal--;
        if (block->count == 0) {
            /* The next block moves into this position: start it from its first element. */
            removeBlock(queue, b);
            queue->iterIndex = -1;
            return;
        }
    }
    /* The following element now sits where the removed one was. */
    queue->iterIndex = i - 1;
}

int32_t rou_DjCount(const tagVMDJQUEUE *queue)
{
    return queue != nullptr ? queue->ringCount + queue->blockTotal : 0;
}

/* ---- The search handle's memory -------------------------------------------- */

int32_t rou_SearchMem_Init(tagVMSEARCHMEMORY *memory)
{
    if (memory == nullptr)
        return ROU_MEM_FAILED;
    std::memset(memory, 0, sizeof(*memory));
    if (rou_Mem_Init(&memory->arena, ROU_SEARCH_ARENA_FIRST, ROU_SEARCH_ARENA_GROWTH) != 0 ||
        mem_MemoryInit(&memory->pathPool, sizeof(tagVMPATHELEMENT), ROU_PATH_POOL_COUNT, ROU_PATH_POOL_GROWTH, 0) != 0 ||
        mem_MemoryInit(&memory->upLinkPool, ROU_UPLINK_RECORD_SIZE, ROU_UPLINK_POOL_COUNT, ROU_UPLINK_POOL_GROWTH, 1) != 0 ||
        mem_MemoryInit(&memory->elementPool, sizeof(tagVMDJELEMENT), ROU_ELEMENT_POOL_COUNT, ROU_ELEMENT_POOL_GROWTH, 1) != 0 ||
        mem_MemoryInit(&memory->arrayPool, ROU_DJ_ARRAY_BYTES, ROU_ARRAY_POOL_COUNT, ROU_ARRAY_POOL_GROWTH, 1) != 0 ||
        rou_DjInit(memory->queues, &memory->arrayPool) != 0) {
        rou_SearchMem_UnInit(memory);
        return ROU_MEM_FAILED;
    }
    return 0;
}

void rou_SearchMem_ResetPass(tagVMSEARCHMEMORY *memory)
{
    if (memory == nullptr)
        return;
    rou_DjReset(memory->queues);
    mem_MemoryReset(&memory->elementPool);
}

void rou_SearchMem_ResetPlan(tagVMSEARCHMEMORY *memory)
{
    if (memory == nullptr)
        return;
    rou_SearchMem_ResetPass(memory);
    mem_MemoryReset(&memory->pathPool);
    mem_MemoryReset(&memory->upLinkPool);
    rou_Mem_Reset(&memory->arena, ROU_MEM_RESET_ALL);
}

void rou_SearchMem_UnInit(tagVMSEARCHMEMORY *memory)
{
    if (memory == nullptr)
        return;
    rou_DjUnInit(memory->queues);
    mem_MemoryFree(&memory->arrayPool);
    mem_MemoryFree(&memory->elementPool);
    mem_MemoryFree(&memory->upLinkPool);
    mem_MemoryFree(&memory->pathPool);
    rou_Mem_UnInit(&memory->arena);
}
