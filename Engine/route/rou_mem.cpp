/*
 * Search memory of route planning: element pools and chunk arenas (see
 * rou_mem.h for the contracts).
 *
 * Element pool chunk:   header (tagVMELEMCHUNK, padded to kChunkHead) | count elements
 * Arena chunk:          header (tagVMARENACHUNK, padded to kChunkHead) | size bytes
 *                       front allocations from the start upwards, back
 *                       allocations from the end downwards.
 *
 * Recycle-mode ring. The ring holds capacity slots; the free elements are the
 * slots from readIndex up to writeIndex (modulo capacity). readIndex ==
 * writeIndex means "all free" except at the moment the last free element is
 * handed out, which is why the pool grows right then: a new chunk, a ring of
 * capacity + growth slots with the new elements in the new slots, readIndex at
 * the first new slot and writeIndex at 0. When that growth fails, the last
 * element is not handed out either: the get answers NULL and the pool is as
 * it was. A pool without growth hands its last element out and marks itself
 * empty until one comes back.
 *
 * Every growth takes its memory first and changes the pool or arena only once
 * it has all of it, so a failure leaves the structure exactly as it was.
 */
#include "Engine/route/rou_mem.h"

#include "Engine/frame/base/gmem.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

PFN_ROUMEMALLOC g_allocate = nullptr;
PFN_ROUMEMFREE g_release = nullptr;

/* Both chunk headers are padded to this, so elements and allocations start
 * aligned for any record the planner keeps in them. */
constexpr size_t kChunkHead = 32;
static_assert(sizeof(tagVMELEMCHUNK) <= kChunkHead && sizeof(tagVMARENACHUNK) <= kChunkHead);

constexpr uint64_t kMaxArenaChunk = UINT32_MAX - kChunkHead;

uint64_t roundWords(uint64_t size)
{
    if (size == 0)
        size = 1;
    return (size + ROU_MEM_WORD - 1) / ROU_MEM_WORD * ROU_MEM_WORD;
}

uint8_t *chunkElements(tagVMELEMCHUNK *chunk)
{
    return reinterpret_cast<uint8_t *>(chunk) + kChunkHead;
}

uint8_t *chunkBytes(tagVMARENACHUNK *chunk)
{
    return reinterpret_cast<uint8_t *>(chunk) + kChunkHead;
}

/* A chunk of count elements, not yet linked; NULL when the system refuses. */
tagVMELEMCHUNK *newElementChunk(const tagVMELEMENTPOOL *pool, int32_t count)
{
    size_t bytes = kChunkHead + static_cast<size_t>(pool->elementSize) * static_cast<size_t>(count);
    auto *chunk = static_cast<tagVMELEMCHUNK *>(rou_Mem_SystemAlloc(bytes));
    if (chunk == nullptr)
        return nullptr;
    chunk->count = count;
    chunk->next = nullptr;
    return chunk;
}

/* Recycle mode: adds growth elements and the ring slots for them. 0 or
 * ROU_MEM_FAILED (pool unchanged). */
int32_t growRecycle(tagVMELEMENTPOOL *pool)
{
    if (pool->growth <= 0 || pool->capacity > INT32_MAX - pool->growth)
        return ROU_MEM_FAILED;
    tagVMELEMCHUNK *chunk = newElementChunk(pool, pool->growth);
    if (chunk == nullptr)
        return ROU_MEM_FAILED;
    int32_t capacity = pool->capacity + pool->growth;
    auto **ring = static_cast<void **>(rou_Mem_SystemAlloc(sizeof(void *) * static_cast<size_t>(capacity)));
    if (ring == nullptr) {
        rou_Mem_SystemFree(chunk);
        return ROU_MEM_FAILED;
    }
    if (pool->capacity > 0)
        std::memcpy(ring, pool->ring, sizeof(void *) * static_cast<size_t>(pool->capacity));
    uint8_t *element = chunkElements(chunk);
    for (int32_t i = 0; i < pool->growth; ++i, element += pool->elementSize)
        ring[pool->capacity + i] = element;
    rou_Mem_SystemFree(pool->ring);
    pool->ring = ring;
    chunk->next = pool->chunks;
    pool->chunks = chunk;
    pool->readIndex = pool->capacity;
    pool->writeIndex = 0;
    pool->capacity = capacity;
    pool->empty = 0;
    return 0;
}

/* Bump mode: starts handing out the elements of chunk. */
void enterChunk(tagVMELEMENTPOOL *pool, tagVMELEMCHUNK *chunk)
{
    pool->current = chunk;
    pool->bump = chunk != nullptr ? chunkElements(chunk) : nullptr;
    pool->readIndex = 0;
    pool->writeIndex = chunk != nullptr ? chunk->count : 0;
}

void *bumpGet(tagVMELEMENTPOOL *pool)
{
    if (pool->current == nullptr || pool->readIndex >= pool->writeIndex) {
        /* The walk goes from the newest chunk to the older ones; once a chunk
         * had to be added in this pass every older one is in use. */
        if (pool->current != nullptr && pool->grownInPass == 0 && pool->current->next != nullptr) {
            enterChunk(pool, pool->current->next);
        } else {
            if (pool->growth <= 0 || pool->capacity > INT32_MAX - pool->growth)
                return nullptr;
            tagVMELEMCHUNK *chunk = newElementChunk(pool, pool->growth);
            if (chunk == nullptr)
                return nullptr;
            chunk->next = pool->chunks;
            pool->chunks = chunk;
            pool->capacity += pool->growth;
            pool->grownInPass = 1;
            enterChunk(pool, chunk);
        }
    }
    void *element = pool->bump;
    pool->bump += pool->elementSize;
    pool->readIndex++;
    return element;
}

int32_t arenaInit(tagVMCHUNKARENA *arena, uint32_t firstSize, int32_t growth)
{
    std::memset(arena, 0, sizeof(*arena));
    arena->growth = growth < static_cast<int32_t>(ROU_MEM_MIN_ARENA_GROWTH)
                        ? static_cast<int32_t>(ROU_MEM_MIN_ARENA_GROWTH) : growth;
    uint64_t size = roundWords(firstSize);
    if (size > kMaxArenaChunk)
        return ROU_MEM_FAILED;
    auto *chunk = static_cast<tagVMARENACHUNK *>(rou_Mem_SystemAlloc(kChunkHead + size));
    if (chunk == nullptr)
        return ROU_MEM_FAILED;
    chunk->size = static_cast<uint32_t>(size);
    chunk->freeBytes = chunk->size;
    chunk->frontUsed = 0;
    chunk->backUsed = 0;
    chunk->next = nullptr;
    arena->chunks = chunk;
    return 0;
}

void *arenaMalloc(tagVMCHUNKARENA *arena, uint32_t size, int32_t where)
{
    uint64_t bytes = roundWords(size);
    if (bytes > kMaxArenaChunk)
        return nullptr;
    auto need = static_cast<uint32_t>(bytes);
    tagVMARENACHUNK *chunk = arena->chunks;
    tagVMARENACHUNK *last = nullptr;
    while (chunk != nullptr && chunk->freeBytes < need) {
        last = chunk;
        chunk = chunk->next;
    }
    if (chunk == nullptr) {
        uint32_t chunkSize = need;
        if (arena->growth > 0 && static_cast<uint32_t>(arena->growth) > chunkSize)
            chunkSize = static_cast<uint32_t>(roundWords(static_cast<uint32_t>(arena->growth)));
        chunk = static_cast<tagVMARENACHUNK *>(rou_Mem_SystemAlloc(kChunkHead + chunkSize));
        if (chunk == nullptr)
            return nullptr;
        chunk->size = chunkSize;
        chunk->freeBytes = chunkSize;
        chunk->frontUsed = 0;
        chunk->backUsed = 0;
        chunk->next = nullptr;
        if (last != nullptr)
            last->next = chunk;
        else
            arena->chunks = chunk;
    }
    chunk->freeBytes -= need;
    if (where == ROU_MEM_BACK) {
        chunk->backUsed += need;
        return chunkBytes(chunk) + (chunk->size - chunk->backUsed);
    }
    void *p = chunkBytes(chunk) + chunk->frontUsed;
    chunk->frontUsed += need;
    arena->lastFront = chunk;
    arena->lastFrontSize = need;
    return p;
}

int32_t arenaFreeLastMobile(tagVMCHUNKARENA *arena, uint32_t size)
{
    uint64_t bytes = roundWords(size);
    tagVMARENACHUNK *chunk = arena->lastFront;
    if (chunk == nullptr || bytes != arena->lastFrontSize || chunk->frontUsed < bytes)
        return -1;
    chunk->frontUsed -= arena->lastFrontSize;
    chunk->freeBytes += arena->lastFrontSize;
    arena->lastFront = nullptr;
    arena->lastFrontSize = 0;
    return 0;
}

void arenaReset(tagVMCHUNKARENA *arena, int32_t kind)
{
    for (tagVMARENACHUNK *chunk = arena->chunks; chunk != nullptr; chunk = chunk->next) {
        chunk->frontUsed = 0;
        if (kind == ROU_MEM_RESET_ALL)
            chunk->backUsed = 0;
        chunk->freeBytes = chunk->size - chunk->backUsed;
    }
    arena->lastFront = nullptr;
    arena->lastFrontSize = 0;
}

void arenaUnInit(tagVMCHUNKARENA *arena)
{
    tagVMARENACHUNK *chunk = arena->chunks;
    while (chunk != nullptr) {
        tagVMARENACHUNK *next = chunk->next;
        rou_Mem_SystemFree(chunk);
        chunk = next;
    }
    std::memset(arena, 0, sizeof(*arena));
}

} // namespace

void rou_Mem_SetSystemAllocator(PFN_ROUMEMALLOC allocate, PFN_ROUMEMFREE release)
{
    g_allocate = allocate;
    g_release = release;
}

void *rou_Mem_SystemAlloc(size_t size)
{
    if (size == 0)
        return nullptr;
    return g_allocate != nullptr ? g_allocate(size) : Gmalloc(size);
}

void rou_Mem_SystemFree(void *p)
{
    if (p == nullptr)
        return;
    if (g_release != nullptr)
        g_release(p);
    else
        Gfree(p);
}

/* ---- Element pool --------------------------------------------------------- */

int32_t mem_MemoryInit(tagVMELEMENTPOOL *pool, uint32_t size, int32_t count, int32_t growth, int32_t recycle)
{
    if (pool == nullptr)
        return ROU_MEM_FAILED;
    std::memset(pool, 0, sizeof(*pool));
    if (size == 0 || count <= 0 || roundWords(size) > UINT32_MAX)
        return ROU_MEM_FAILED;
    pool->elementSize = static_cast<uint32_t>(roundWords(size));
    pool->growth = growth > 0 ? growth : 0;
    pool->recycle = recycle != 0 ? 1 : 0;

    tagVMELEMCHUNK *chunk = newElementChunk(pool, count);
    if (chunk == nullptr)
        return ROU_MEM_FAILED;
    if (pool->recycle) {
        pool->ring = static_cast<void **>(rou_Mem_SystemAlloc(sizeof(void *) * static_cast<size_t>(count)));
        if (pool->ring == nullptr) {
            rou_Mem_SystemFree(chunk);
            return ROU_MEM_FAILED;
        }
    }
    pool->chunks = chunk;
    pool->capacity = count;
    mem_MemoryReset(pool);
    return 0;
}

void *mem_GetNewElement(tagVMELEMENTPOOL *pool)
{
    if (pool == nullptr || pool->chunks == nullptr)
        return nullptr;
    if (!pool->recycle)
        return bumpGet(pool);
    if (pool->empty)
        return nullptr;
    int32_t slot = pool->readIndex;
    void *element = pool->ring[slot];
    pool->ring[slot] = nullptr;
    pool->readIndex = (slot + 1) % pool->capacity;
    if (pool->readIndex == pool->writeIndex) {
        if (pool->growth <= 0) {
            pool->empty = 1;
        } else if (growRecycle(pool) != 0) {
            /* Not handed out: the pool stays as it was before this call. */
            pool->ring[slot] = element;
            pool->readIndex = slot;
            return nullptr;
        }
    }
    return element;
}

void mem_DeleteElement(tagVMELEMENTPOOL *pool, void *element)
{
    if (pool == nullptr || element == nullptr || !pool->recycle || pool->ring == nullptr)
        return;
    if (!pool->empty && pool->readIndex == pool->writeIndex)
        return; /* every element is already free */
    pool->ring[pool->writeIndex] = element;
    pool->writeIndex = (pool->writeIndex + 1) % pool->capacity;
    pool->empty = 0;
}

void mem_MemoryReset(tagVMELEMENTPOOL *pool)
{
    if (pool == nullptr)
        return;
    if (pool->recycle) {
        int32_t slot = 0;
        for (tagVMELEMCHUNK *chunk = pool->chunks; chunk != nullptr; chunk = chunk->next) {
            uint8_t *element = chunkElements(chunk);
            for (int32_t i = 0; i < chunk->count; ++i, element += pool->elementSize)
                pool->ring[slot++] = element;
        }
        assert(slot == pool->capacity);
        pool->readIndex = 0;
        pool->writeIndex = 0;
        pool->empty = 0;
    } else {
        pool->grownInPass = 0;
        enterChunk(pool, pool->chunks);
    }
}

void mem_MemoryFree(tagVMELEMENTPOOL *pool)
{
    if (pool == nullptr)
        return;
    tagVMELEMCHUNK *chunk = pool->chunks;
    while (chunk != nullptr) {
        tagVMELEMCHUNK *next = chunk->next;
        rou_Mem_SystemFree(chunk);
        chunk = next;
    }
    rou_Mem_SystemFree(pool->ring);
    std::memset(pool, 0, sizeof(*pool));
}

/* ---- Chunk arenas --------------------------------------------------------- */

int32_t rou_Mem_Init(tagVMCHUNKARENA *arena, uint32_t firstSize, int32_t growth)
{
    return arena != nullptr ? arenaInit(arena, firstSize, growth) : ROU_MEM_FAILED;
}

void *rou_Mem_Malloc(tagVMCHUNKARENA *arena, uint32_t size, int32_t where)
{
    return arena != nullptr ? arenaMalloc(arena, size, where) : nullptr;
}

int32_t rou_Mem_FreeLastMobile(tagVMCHUNKARENA *arena, uint32_t size)
{
    return arena != nullptr ? arenaFreeLastMobile(arena, size) : -1;
}

void rou_Mem_Reset(tagVMCHUNKARENA *arena, int32_t kind)
{
    if (arena != nullptr)
        arenaReset(arena, kind);
}

void rou_Mem_UnInit(tagVMCHUNKARENA *arena)
{
    if (arena != nullptr)
        arenaUnInit(arena);
}

int32_t roul_RouDataMem_Init(tagVMCHUNKARENA *arena, uint32_t firstSize, int32_t growth)
{
    return rou_Mem_Init(arena, firstSize, growth);
}

void *roul_RouDataMem_Malloc(tagVMCHUNKARENA *arena, uint32_t size, int32_t where)
{
    return rou_Mem_Malloc(arena, size, where);
}

int32_t roul_RouDataMem_FreeLastMobile(tagVMCHUNKARENA *arena, uint32_t size)
{
    return rou_Mem_FreeLastMobile(arena, size);
}

void roul_RouDataMem_Reset(tagVMCHUNKARENA *arena, int32_t kind)
{
    rou_Mem_Reset(arena, kind);
}

void roul_RouDataMem_UnInit(tagVMCHUNKARENA *arena)
{
    rou_Mem_UnInit(arena);
}
