/* Arena allocator over the host's heap block (records in sy_env.h).
 *
 * Sizes are rounded up to SY_GRANULE. Bottom-end (temporary) blocks and
 * top-end blocks are each freed in the reverse order of allocation, with the
 * size they were asked with (asserted). A region is a top-end block whose
 * head (syRegion, SY_REGION_HEAD bytes) is followed by space that top-end
 * allocations use while the region is pushed as the current mark.
 *
 * None of these set the status word: they return null and the caller calls
 * syEnv_Fail. C-compatible. */
#pragma once

#include "speech/engine/frame/sy_env.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of a region's head. */
#define SY_REGION_HEAD ((uint32_t)sizeof(syRegion))

/* Rounds n up to the granule (in 64-bit: no wrap for any 32-bit n). */
static inline uint64_t syHeap_Round(uint64_t n)
{
    return (n + (SY_GRANULE - 1u)) & ~(uint64_t)(SY_GRANULE - 1u);
}

/* Lays an arena over heap (size bytes; the start is aligned up to the
 * granule, the arena spans size - (SY_GRANULE - 1) bytes) and allocates the
 * environment at its top: zeroed, neutral factors, status 1. *out = null when
 * heap is null or too small for the arena and the environment. */
void syHeap_Open(syEnv **out, void *heap, uint32_t size);
/* Gives the environment back to the arena (the last top-end block). */
void syHeap_Close(syEnv *env);

/* Bottom-end block of n bytes (rounded), or null when it would cross high
 * (nothing changes). */
void *syHeap_AllocTemp(syArena *arena, uint32_t n);
/* Frees the most recent bottom-end block (block, asked with n). */
void syHeap_FreeTemp(syArena *arena, void *block, uint32_t n);

/* Top-end block of n bytes (rounded): inside the current region when one is
 * pushed (null when it would come within SY_REGION_HEAD bytes of the
 * region's start), else below high (null when it would cross low). */
void *syHeap_Alloc(syArena *arena, uint32_t n);
/* Frees the most recent top-end block (block, asked with n). */
void syHeap_Free(syArena *arena, void *block, uint32_t n);

/* A region: a top-end block of n + SY_REGION_HEAD bytes (rounded) whose top
 * is its end; null when there is no room. */
syRegion *syHeap_AllocRegion(syArena *arena, uint32_t n);
/* Frees a region (popped, its inner blocks freed) like a top-end block. */
void syHeap_FreeRegion(syArena *arena, syRegion *region);
/* Makes region the current mark, remembering the previous one. */
void syHeap_PushMark(syArena *arena, syRegion *region);
/* Restores the mark that was current before the last push. */
void syHeap_PopMark(syArena *arena);
/* Free bytes inside the current region (top - (start + head)), else
 * high - low. */
uint32_t syHeap_FreeSpace(const syArena *arena);

/* Sets up an arena record at the start of block (size bytes, aligned):
 * low = block + sizeof(syArena), high = low + (size - sizeof(syArena) -
 * SY_GRANULE) rounded down to the granule, no mark. 0 when size is too
 * small, else 1. */
int syArena_Init(void *block, uint32_t size);
/* high - low. */
uint32_t syArena_FreeSpace(const syArena *arena);

#ifdef __cplusplus
}
#endif
