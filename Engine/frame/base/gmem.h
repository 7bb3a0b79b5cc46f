/*
 * Engine memory: the heap pair Gmalloc/Gfree and three allocators that work
 * inside memory handed to them.
 *
 *   - sequential (bump) allocator over a caller's buffer, rewound as a whole;
 *   - random-access allocator: 120 size-class free lists with boundary tags
 *     inside a caller's buffer (first fit in a class, split, immediate coalescing);
 *   - pool of fixed-size blocks in heap chunks that grow by a fixed count.
 *
 * None of them locks: an arena belongs to one module and that module's callers
 * serialise access.
 *
 * 64-bit layout. Boundary tags are 32-bit words, and a free block links to its
 * neighbours in its class list by 32-bit offsets from the arena start (offset
 * 0 is the list's sentinel, since the guard word lives there), so the smallest
 * block stays 16 bytes: header, two links, trailer. Block sizes are held in 32
 * bits, so an arena spans less than 4 GiB. Sequential allocations and pool
 * blocks are rounded to GMEM_ALIGN (the pointer size) so that records holding
 * pointers stay aligned.
 */
#ifndef NAVI_ENGINE_GMEM_H
#define NAVI_ENGINE_GMEM_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define GMEM_ALIGN ((uint32_t)sizeof(void *))
#define GMEM_SIZE_CLASSES 120

/* Heap allocation; NULL when the heap is exhausted (or size is 0). */
void *Gmalloc(size_t size);
/* Heap allocation of size zero bytes; NULL as for Gmalloc. A large block
 * comes as fresh pages from the system that are not written here, so the
 * pages of it a caller never touches cost neither time nor memory: for the
 * arenas and work buffers modules make at start and fill on demand. */
void *Gzalloc(size_t size);
/* Returns p to the heap; NULL is ignored. */
void Gfree(void *p);

/* ---- Sequential allocator ----------------------------------------------- */

typedef struct tagGSEQALLOCATOR {
    uint32_t total;   /* size of the buffer in bytes */
    uint32_t free;    /* bytes still free */
    uint8_t *start;   /* start of the buffer */
    uint8_t *next;    /* next free byte */
} tagGSEQALLOCATOR;

void mem_SeqAllocator_Init(tagGSEQALLOCATOR *alloc, void *buffer, uint32_t size);
/* size rounded up to GMEM_ALIGN; NULL when fewer bytes are free. Size 0 returns
 * the next free byte and takes nothing. */
void *mem_SeqAllocator_Malloc(tagGSEQALLOCATOR *alloc, uint32_t size);
void mem_SeqAllocator_Rewind(tagGSEQALLOCATOR *alloc);

/* ---- Random-access allocator -------------------------------------------- */

/* A class list sentinel. first/last are offsets of blocks from the arena start;
 * 0 means the sentinel itself (an empty list has first = last = 0). */
typedef struct tagGRANCLASS {
    uint32_t size;  /* always 0 */
    uint32_t first;
    uint32_t last;
} tagGRANCLASS;

typedef struct tagGRANDOMALLOCATOR {
    uint8_t *start;                          /* caller's buffer rounded up to 8 */
    tagGRANCLASS classes[GMEM_SIZE_CLASSES];
    uint32_t length;                         /* usable bytes from start */
    tagGRANCLASS *highest;                   /* highest class that can hold a block */
    /* Statistics. Byte totals wrap modulo 2^32; their difference (bytes in use) stays exact. */
    uint32_t bytesAllocated;                 /* sum of block sizes handed out */
    uint32_t bytesFreed;                     /* sum of block sizes returned */
    uint32_t allocCount;
    uint32_t freeCount;
    uint32_t peakInUse;                      /* highest bytesAllocated - bytesFreed seen */
    /* Classes whose list is not empty: bit c % 64 of word c / 64. Block sizes
     * are below 2^32, so only classes 0 to 111 can ever hold a block. */
    uint64_t nonEmpty[2];
} tagGRANDOMALLOCATOR;

/* Size class of a block size (at least 16). */
uint32_t mem_RanAllocator_SizeClass(uint32_t blockSize);
/* Lays the arena out over buffer. A buffer too small for the two guard words
 * and one 16-byte block leaves an arena from which every Malloc fails. */
void mem_RanAllocator_Init(tagGRANDOMALLOCATOR *alloc, void *buffer, size_t size);
/* 8-aligned pointer to at least size bytes, or NULL (also for 0 and for sizes
 * larger than the arena). */
void *mem_RanAllocator_Malloc(tagGRANDOMALLOCATOR *alloc, size_t size);
/* Ignores NULL, pointers outside the arena and blocks not in use. */
void mem_RanAllocator_Free(tagGRANDOMALLOCATOR *alloc, void *p);

/* ---- Pool of fixed-size blocks ------------------------------------------ */

/* Head of a pool chunk; the blocks follow it. */
typedef struct tagGMEMCHUNK {
    uint32_t blockCount;
    uint32_t freeCount;
    uint32_t firstFree;          /* index of the first free block */
    struct tagGMEMCHUNK *next;
} tagGMEMCHUNK;

typedef struct tagGMEMPOOL {
    tagGMEMCHUNK *chunks;        /* first chunk, NULL when none */
    uint32_t blockSize;          /* requested size rounded up to GMEM_ALIGN */
    uint32_t firstCount;         /* blocks in the first chunk */
    uint32_t growCount;          /* blocks in each later chunk; 0: never grows */
} tagGMEMPOOL;

/* 1 on success, 0 when the first chunk cannot be taken from the heap. */
int32_t mem_Pool_Init(tagGMEMPOOL *pool, int32_t count, uint32_t size, uint32_t growth);
void *mem_Pool_Malloc(tagGMEMPOOL *pool);
void mem_Pool_Free(tagGMEMPOOL *pool, void *p);
void mem_Pool_Uninit(tagGMEMPOOL *pool);
/* One chunk of count blocks of size bytes (size already rounded), all free. */
tagGMEMCHUNK *mem_Pool_CreateBlock(uint32_t count, uint32_t size);

/* ---- Diagnostic hooks (empty) ------------------------------------------- */

void mem_PrintStatus(const char *label);
void mem_GLeakCheck(int32_t x);
void reportMemoryStatus(const char *label);
void GLOG_NULL(const char *format, ...);

GEXTERN_C_END

#endif
