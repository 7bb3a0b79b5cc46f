/*
 * Search memory of route planning: the fixed-size element pool and the
 * two-ended chunk arena.
 *
 * The path search and the route data library draw all their working memory
 * from a few pools and arenas that live as long as their handle and are reset,
 * not freed, between searches. This module sits below both the route data
 * library and the route kernel (queue, search, driver); it calls only the
 * engine heap (Gmalloc / Gfree), through a replaceable system allocator so
 * that tests can make any growth fail.
 *
 *   mem_*            element pool: equal-sized elements in heap chunks, handed
 *                    out from a ring of free pointers (recycle mode) or by a
 *                    bump pointer (bump mode, no single frees).
 *   rou_Mem_*        chunk arena of the search handle.
 *   roul_RouDataMem_* the same arena operations for the route data handle.
 *
 * Growth failure. The pools and arenas grow without limit while the system
 * allocator answers; when it does not, the operation that needed the memory
 * returns NULL (or ROU_MEM_FAILED) and leaves the pool or arena as it was, so
 * that the search can end the plan with ROU_MEM_FAILED and the handle can
 * still be reset or freed without leaking.
 *
 * 64-bit: arena allocations are rounded to whole pointer-sized words and pool
 * elements to a multiple of the pointer size, so records holding pointers stay
 * aligned; the byte budgets of the first chunks stay as the planner sizes them.
 *
 * Nothing here locks: a pool or arena belongs to one handle, whose callers
 * serialise access.
 */
#ifndef NAVI_ENGINE_ROU_MEM_H
#define NAVI_ENGINE_ROU_MEM_H

#include "Engine/frame/api/gtypes.h"

#include <stddef.h>

GEXTERN_C_BEGIN

/* The plan's "no path" result (-6): a search that cannot get memory from the
 * system ends its plan without a route. Also the failure result of every
 * operation here that can grow. */
#define ROU_MEM_FAILED (-6)

/* Rounding unit of pool elements and arena allocations: one pointer. */
#define ROU_MEM_WORD ((uint32_t)sizeof(void *))

/* Smallest growth size of a chunk arena, in bytes. */
#define ROU_MEM_MIN_ARENA_GROWTH 4096u

/* ---- System allocator ----------------------------------------------------- */

typedef void *(*PFN_ROUMEMALLOC)(size_t size);
typedef void (*PFN_ROUMEMFREE)(void *p);

/* Replaces the system allocator under every pool, arena and queue block array
 * of route planning (both NULL: back to Gmalloc / Gfree). For failure
 * injection in tests; set it only while no pool or arena exists, since memory
 * must go back to the allocator that gave it. */
void rou_Mem_SetSystemAllocator(PFN_ROUMEMALLOC allocate, PFN_ROUMEMFREE release);
/* The current system allocator: NULL when it fails (or size is 0). */
void *rou_Mem_SystemAlloc(size_t size);
void rou_Mem_SystemFree(void *p);

/* ---- Element pool --------------------------------------------------------- */

/* Chunk of a pool; its elements follow the header. */
typedef struct tagVMELEMCHUNK {
    int32_t count;                    /* elements in this chunk */
    struct tagVMELEMCHUNK *next;      /* older chunk */
} tagVMELEMCHUNK;

typedef struct tagVMELEMENTPOOL {
    uint32_t elementSize;     /* requested size raised to a multiple of ROU_MEM_WORD */
    int32_t growth;           /* elements in each chunk added later; 0: never grows */
    int32_t recycle;          /* 1 recycle mode (ring of free elements), 0 bump mode */
    int32_t capacity;         /* elements in all chunks together */
    tagVMELEMCHUNK *chunks;   /* newest chunk first */
    void **ring;              /* recycle mode: free elements, capacity slots */
    int32_t readIndex;        /* recycle: next slot to hand out; bump: elements used in the current chunk */
    int32_t writeIndex;       /* recycle: next slot to store into; bump: elements of the current chunk */
    uint8_t *bump;            /* bump mode: next element */
    /* Beyond the 32-bit record: */
    tagVMELEMCHUNK *current;  /* bump mode: chunk the bump pointer is in */
    int32_t grownInPass;      /* bump mode: a chunk was added since the last reset (older chunks all used) */
    int32_t empty;            /* recycle mode without growth: every element is out */
} tagVMELEMENTPOOL;

/* Creates a pool with one chunk of count elements of size bytes (raised to a
 * multiple of ROU_MEM_WORD); later chunks hold growth elements. Returns 0, or
 * ROU_MEM_FAILED when the memory is not available or count / size are not
 * positive (the pool is then empty and mem_MemoryFree may still be called). */
int32_t mem_MemoryInit(tagVMELEMENTPOOL *pool, uint32_t size, int32_t count, int32_t growth, int32_t recycle);
/* An element, not cleared; NULL when the pool had to grow and could not (the
 * pool is then as it was), or has no growth and every element is out. A
 * recycle-mode pool grows when its last free element is handed out, so the
 * count-th get of a fresh pool is the one that takes memory. */
void *mem_GetNewElement(tagVMELEMENTPOOL *pool);
/* Gives an element back (recycle mode only; ignored in bump mode, for NULL and
 * when every element is already free). */
void mem_DeleteElement(tagVMELEMENTPOOL *pool, void *element);
/* Makes every element available again; keeps every chunk. */
void mem_MemoryReset(tagVMELEMENTPOOL *pool);
/* Frees every chunk and the ring; the pool is left zeroed. */
void mem_MemoryFree(tagVMELEMENTPOOL *pool);

/* ---- Chunk arena ---------------------------------------------------------- */

/* Chunk of an arena; size bytes follow the header. Front allocations grow up
 * from the start, back allocations down from the end. */
typedef struct tagVMARENACHUNK {
    uint32_t size;            /* bytes after the header */
    uint32_t freeBytes;       /* size - frontUsed - backUsed */
    uint32_t frontUsed;
    uint32_t backUsed;
    struct tagVMARENACHUNK *next;
} tagVMARENACHUNK;

typedef struct tagVMCHUNKARENA {
    int32_t growth;                /* bytes of each chunk added later (at least ROU_MEM_MIN_ARENA_GROWTH) */
    tagVMARENACHUNK *chunks;       /* in the order they were added */
    tagVMARENACHUNK *lastFront;    /* chunk of the last front allocation, NULL after it was given back */
    uint32_t lastFrontSize;        /* its rounded size */
} tagVMCHUNKARENA;

/* Front allocations are "mobile": a partial reset clears them, and the last
 * one can be given back. Back allocations stay until a full reset. */
#define ROU_MEM_FRONT 1
#define ROU_MEM_BACK 0

/* Reset kinds. */
#define ROU_MEM_RESET_FRONT 0     /* the front parts of all chunks */
#define ROU_MEM_RESET_ALL 1       /* both parts */

/* Creates an arena with a first chunk of firstSize bytes; growth is raised to
 * ROU_MEM_MIN_ARENA_GROWTH. 0, or ROU_MEM_FAILED when the chunk cannot be had
 * (the arena is then empty and rou_Mem_UnInit may still be called). */
int32_t rou_Mem_Init(tagVMCHUNKARENA *arena, uint32_t firstSize, int32_t growth);
/* size bytes (raised to whole words, at least one) from the first chunk with
 * enough free bytes, else from a new chunk of max(growth, size) bytes; where
 * is ROU_MEM_FRONT or ROU_MEM_BACK. NULL when no chunk could be added. The
 * memory is not cleared. */
void *rou_Mem_Malloc(tagVMCHUNKARENA *arena, uint32_t size, int32_t where);
/* Gives back the last front allocation, of size bytes as it was asked for.
 * 0 done; -1 when there is none since the last front allocation or reset, or
 * size does not match it. */
int32_t rou_Mem_FreeLastMobile(tagVMCHUNKARENA *arena, uint32_t size);
/* kind ROU_MEM_RESET_FRONT or ROU_MEM_RESET_ALL; every chunk is kept. */
void rou_Mem_Reset(tagVMCHUNKARENA *arena, int32_t kind);
/* Frees every chunk; the arena is left zeroed. */
void rou_Mem_UnInit(tagVMCHUNKARENA *arena);

/* The route data handle's arena: the same operations. */
int32_t roul_RouDataMem_Init(tagVMCHUNKARENA *arena, uint32_t firstSize, int32_t growth);
void *roul_RouDataMem_Malloc(tagVMCHUNKARENA *arena, uint32_t size, int32_t where);
int32_t roul_RouDataMem_FreeLastMobile(tagVMCHUNKARENA *arena, uint32_t size);
void roul_RouDataMem_Reset(tagVMCHUNKARENA *arena, int32_t kind);
void roul_RouDataMem_UnInit(tagVMCHUNKARENA *arena);

/* ---- Sizes fixed at handle creation ---------------------------------------- */

/* Search handle's arena. */
#define ROU_SEARCH_ARENA_FIRST 460800u
#define ROU_SEARCH_ARENA_GROWTH 102400
/* Route data handle's arena. */
#define ROU_DATA_ARENA_FIRST 6000000u
#define ROU_DATA_ARENA_GROWTH 102400
/* Path elements (bump mode). */
#define ROU_PATH_POOL_COUNT 231000
#define ROU_PATH_POOL_GROWTH 1000
/* Up-link records of the climbing search (recycle mode), 64 bytes each. */
#define ROU_UPLINK_RECORD_SIZE 64u
#define ROU_UPLINK_POOL_COUNT 13000
#define ROU_UPLINK_POOL_GROWTH 256
/* Search elements (recycle mode). */
#define ROU_ELEMENT_POOL_COUNT 5000
#define ROU_ELEMENT_POOL_GROWTH 512
/* Queue element arrays (recycle mode). */
#define ROU_ARRAY_POOL_COUNT 256
#define ROU_ARRAY_POOL_GROWTH 16

GEXTERN_C_END

#endif
