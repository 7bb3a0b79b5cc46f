/*
 * Structural check of a search queue for the route tests: what must hold
 * between any two queue operations.
 */
#ifndef NAVI_TESTS_ROUTE_QUEUE_CHECK_H
#define NAVI_TESTS_ROUTE_QUEUE_CHECK_H

#include "Engine/route/rou_dj.h"

#include <string>

namespace routetest {

/* "" when the queue is sound, else what is wrong: the ring sorted from head
 * to tail and no dearer than the first block's lowest cost; blocks non-empty,
 * ordered by lowest cost, every element within [lowest, highest] and no dearer
 * than the next block's lowest; the counts adding up. */
inline std::string queueFault(const tagVMDJQUEUE &q)
{
    if (q.ringCount < 0 || q.ringCount > ROU_DJ_RING_SIZE)
        return "ring count out of range";
    if (q.ringCount > 0 && q.tail != (q.head + q.ringCount - 1) % ROU_DJ_RING_SIZE)
        return "tail does not match head and count";
    for (int32_t i = 1; i < q.ringCount; ++i) {
        if (q.ring[(q.head + i - 1) % ROU_DJ_RING_SIZE]->cost > q.ring[(q.head + i) % ROU_DJ_RING_SIZE]->cost)
            return "ring not sorted at position " + std::to_string(i);
    }
    if (q.blockCount < 0 || q.blockCount > q.blockCapacity)
        return "block count out of range";
    if (q.ringCount > 0 && q.blockCount > 0 && q.ring[q.tail]->cost > q.blocks[0].lowest)
        return "ring dearer than the first block";
    int64_t total = 0;
    for (int32_t b = 0; b < q.blockCount; ++b) {
        const tagVMDJBLOCK &block = q.blocks[b];
        std::string where = "block " + std::to_string(b) + ": ";
        if (block.count <= 0 || block.count > ROU_DJ_BLOCK_ELEMENTS)
            return where + "count " + std::to_string(block.count);
        if (b > 0 && q.blocks[b - 1].lowest > block.lowest)
            return where + "lowest below the previous block's";
        for (int32_t i = 0; i < block.count; ++i) {
            uint32_t cost = block.elements[i]->cost;
            if (cost < block.lowest || cost > block.highest)
                return where + "element outside the range";
            if (b + 1 < q.blockCount && cost > q.blocks[b + 1].lowest)
                return where + "element dearer than the next block's lowest";
        }
        total += block.count;
    }
    if (total != q.blockTotal)
        return "block total " + std::to_string(q.blockTotal) + " but blocks hold " + std::to_string(total);
    return "";
}

} // namespace routetest

#endif
