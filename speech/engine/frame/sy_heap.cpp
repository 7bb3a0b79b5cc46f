/* Arena allocator (sy_heap.h): bottom-end and top-end blocks, regions, the
 * environment at the top of the heap. */
#include "speech/engine/frame/sy_heap.h"

#include <assert.h>
#include <string.h>

namespace {

// Lowest address a region's top may come down to; syHeap_Alloc measures against it so that inner
// blocks never overwrite the region's head.
uint8_t *regionFloor(syRegion *region)
{
    return reinterpret_cast<uint8_t *>(region) + SY_REGION_HEAD;
}

}  // namespace

extern "C" {

int syArena_Init(void *block, uint32_t size)
{
    const uint64_t head = sizeof(syArena);
    // Guarantees that the subtraction for span cannot go below zero.
    if (block == NULL || size < head + SY_GRANULE)
        return 0;
    syArena *arena = static_cast<syArena *>(block);
    // With 8-byte pointers the head is 24 bytes, so size 100 leaves 100 - 24 - 8 = 68, rounded
    // down to 64.
    const uint64_t span = (size - head - SY_GRANULE) & ~(uint64_t)(SY_GRANULE - 1u);
    arena->mark = NULL;
    arena->low = static_cast<uint8_t *>(block) + head;
    arena->high = arena->low + span;
    return 1;
}

uint32_t syArena_FreeSpace(const syArena *arena)
{
    return static_cast<uint32_t>(arena->high - arena->low);
}

void syHeap_Open(syEnv **out, void *heap, uint32_t size)
{
    *out = NULL;
    if (heap == NULL || size < SY_GRANULE)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(heap);
    const uintptr_t start = (address + (SY_GRANULE - 1u)) & ~static_cast<uintptr_t>(SY_GRANULE - 1u);
    void *block = static_cast<uint8_t *>(heap) + (start - address);
    // The size is cut by the largest possible alignment skip, whatever the real one was, so the
    // arena stays inside the heap. With granule 8 and a start address ending in 3, 5 bytes are
    // skipped and 7 deducted.
    if (!syArena_Init(block, size - (SY_GRANULE - 1u)))
        return;
    syArena *arena = static_cast<syArena *>(block);
    // No region is pushed yet, so this becomes the first top-end block, directly below the initial
    // high.
    syEnv *env = static_cast<syEnv *>(syHeap_Alloc(arena, sizeof(syEnv)));
    if (env == NULL)
        return;
    memset(env, 0, sizeof *env);
    env->arena = arena;
    env->userSpeed = SY_SPEED_NEUTRAL;
    env->userPitch = SY_PITCH_NEUTRAL;
    env->voiceSpeed = SY_SPEED_NEUTRAL;
    env->voicePitch = SY_PITCH_NEUTRAL;
    env->status = 1;
    *out = env;
}

void syHeap_Close(syEnv *env)
{
    if (env == NULL)
        return;
    // The environment was the first top-end block, so it must be the last one freed, with no
    // region pushed.
    syHeap_Free(env->arena, env, sizeof(syEnv));
}

void *syHeap_AllocTemp(syArena *arena, uint32_t n)
{
    const uint64_t r = syHeap_Round(n);
    if (r > static_cast<uint64_t>(arena->high - arena->low))
        return NULL;
    void *block = arena->low;
    arena->low += r;
    return block;
}

void syHeap_FreeTemp(syArena *arena, void *block, uint32_t n)
{
    // Moves low back first; block must then sit exactly at low, which holds only for the latest
    // temporary block freed with its original size.
    arena->low -= syHeap_Round(n);
    assert(block == arena->low);
    (void)block;
}

void *syHeap_Alloc(syArena *arena, uint32_t n)
{
    const uint64_t r = syHeap_Round(n);
    syRegion *region = static_cast<syRegion *>(arena->mark);
    // While a region is pushed, a request that does not fit fails, even if the arena outside still
    // has room.
    if (region != NULL) {
        if (r > static_cast<uint64_t>(region->top - regionFloor(region)))
            return NULL;
        region->top -= r;
        return region->top;
    }
    if (r > static_cast<uint64_t>(arena->high - arena->low))
        return NULL;
    arena->high -= r;
    return arena->high;
}

void syHeap_Free(syArena *arena, void *block, uint32_t n)
{
    const uint64_t r = syHeap_Round(n);
    syRegion *region = static_cast<syRegion *>(arena->mark);
    // The mark must be the same as when the block was allocated, since it decides whether
    // region->top or arena->high moves.
    if (region != NULL) {
        assert(block == region->top);
        region->top += r;
    } else {
        assert(block == arena->high);
        arena->high += r;
    }
    (void)block;
}

syRegion *syHeap_AllocRegion(syArena *arena, uint32_t n)
{
    const uint64_t r = syHeap_Round(static_cast<uint64_t>(n) + SY_REGION_HEAD);
    // Adding the head can carry a large n past 32 bits, and the cast below would cut it to a small
    // size.
    if (r > UINT32_MAX)
        return NULL;
    // Goes through the ordinary allocator, so a region made while another is pushed is nested
    // inside that one.
    syRegion *region = static_cast<syRegion *>(syHeap_Alloc(arena, static_cast<uint32_t>(r)));
    if (region == NULL)
        return NULL;
    region->prevMark = NULL;
    // With 8-byte pointers and n = 100, the 16-byte head makes 116, rounded to 120, so 104 bytes
    // are usable.
    region->top = reinterpret_cast<uint8_t *>(region) + r;
    return region;
}

void syHeap_FreeRegion(syArena *arena, syRegion *region)
{
    assert(arena->mark != region);
    // The region's size is not stored; the distance to top equals it only once all inner blocks
    // are freed.
    const uint64_t r = static_cast<uint64_t>(region->top - reinterpret_cast<uint8_t *>(region));
    syHeap_Free(arena, region, static_cast<uint32_t>(r));
}

void syHeap_PushMark(syArena *arena, syRegion *region)
{
    // The prevMark links form a stack, so regions are popped in the reverse order of pushing.
    region->prevMark = arena->mark;
    arena->mark = region;
}

void syHeap_PopMark(syArena *arena)
{
    syRegion *region = static_cast<syRegion *>(arena->mark);
    assert(region != NULL);
    if (region != NULL)
        arena->mark = region->prevMark;
}

uint32_t syHeap_FreeSpace(const syArena *arena)
{
    const syRegion *region = static_cast<const syRegion *>(arena->mark);
    if (region != NULL)
        return static_cast<uint32_t>(region->top - (reinterpret_cast<const uint8_t *>(region) + SY_REGION_HEAD));
    return syArena_FreeSpace(arena);
}

}  // extern "C"
