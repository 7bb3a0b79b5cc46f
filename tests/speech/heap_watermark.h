// How much of a heap block the speech engine wrote: the block is painted
// before the engine is created over it, and after the engine is gone the
// painted bytes that are left are looked at. The engine's arena hands out
// temporary blocks upwards from the bottom of the block and everything else
// downwards from the top (speech/engine/frame/sy_heap.h), so what it never
// reached is one painted stretch in the middle; the rest is its high-water
// mark. Bytes the engine reserved but never wrote count as untouched when
// they border that middle stretch.
//
// Used by the driver's heap test and the speech benchmark alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace navi::speechtest {

// The paint byte at offset i. It changes from byte to byte, so a stretch
// the engine filled with any constant (zeros, a fill value) or copied from
// elsewhere keeps at most a lone byte that looks unpainted by chance, never
// a stretch.
inline uint8_t heapPaint(size_t i)
{
    const uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
    return static_cast<uint8_t>((x >> 24) ^ 0x5Au);
}

inline void paintHeap(uint8_t *heap, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        heap[i] = heapPaint(i);
}

// A painted stretch shorter than this is taken as written bytes that match
// their paint by chance, not as the untouched middle.
inline constexpr size_t kHeapMiddleMin = 16;

// The bytes outside the longest stretch that still holds its paint: 0 when
// everything is painted, bytes when no stretch of kHeapMiddleMin is left.
inline size_t heapHighWater(const uint8_t *heap, size_t bytes)
{
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = 0; i < bytes; ++i) {
        if (heap[i] == heapPaint(i)) {
            ++run;
            if (run > longest)
                longest = run;
        } else {
            run = 0;
        }
    }
    return longest < kHeapMiddleMin ? bytes : bytes - longest;
}

}  // namespace navi::speechtest
