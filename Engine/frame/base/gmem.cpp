/*
 * Engine memory: the heap pair and the three allocators that engine modules
 * use instead of calling the system allocator directly.
 *
 *   Gmalloc / Gfree          the platform heap (malloc / free).
 *   mem_SeqAllocator_*       bump allocator over a caller's buffer, dropped as a
 *                            whole (map display lists, guide-route objects,
 *                            data-file caches, parsed XML trees).
 *   mem_RanAllocator_*       general allocator inside a caller's buffer: 120
 *                            size-class free lists and boundary tags. Each
 *                            module that allocates and frees at random (map,
 *                            POI, traffic, journey, link queue, the loaders'
 *                            handle tables, the font library's memory hooks)
 *                            owns one over a buffer taken at start-up.
 *   mem_Pool_*               fixed-size blocks in heap chunks growing by a
 *                            fixed count (glyph cache, picture index, bitmaps).
 *
 * Nothing here locks; an arena belongs to one module, whose callers serialise
 * access. Nothing is logged: exhaustion is reported by a NULL result only.
 *
 * Random-access arena layout (all offsets from the 8-aligned arena start):
 *
 *   0        guard word 5 (reads as a 4-byte block in use)
 *   4        first block: header | ... | trailer
 *   ...      further blocks, each a multiple of 8 bytes, back to back
 *   len - 4  guard word 5
 *
 *   block:   +0 header   size | 1 while in use
 *            +4 next     (free blocks) offset of the next block in the class
 *                        list, 0 for the list's sentinel
 *            +8 prev     (free blocks) offset of the previous block, 0 likewise
 *            size-4      trailer: size without the in-use bit
 *
 * Blocks start at offsets that are 4 mod 8, so the caller's pointer (block + 4)
 * is 8-aligned. The guard words make coalescing stop at the ends without range
 * checks. Offset 0 can never be a block (the guard word is there), which is why
 * it can stand for a list's sentinel.
 */
#include "Engine/frame/base/gmem.h"

#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

/* ---- Random-access arena constants -------------------------------------- */

constexpr uint32_t kGuardWord = 5;       /* "4-byte block in use" */
constexpr uint32_t kInUse = 1;           /* header bit 0 */
constexpr uint32_t kTagBytes = 8;        /* header + trailer */
constexpr uint32_t kMinBlock = 16;       /* header, two links, trailer */
constexpr uint32_t kBlockAlign = 8;
constexpr uint32_t kFirstBlock = 4;      /* offset of the first block */
constexpr uint32_t kNextLink = 4;        /* link offsets inside a free block */
constexpr uint32_t kPrevLink = 8;
/* Smallest arena: two guard words and one minimum block. */
constexpr uint32_t kMinArena = 2 * 4 + kMinBlock;
/* Largest usable length: block sizes, offsets and the length itself are held
 * in 32 bits, and the length stays a multiple of the block alignment. */
constexpr uint64_t kMaxArena = 0xFFFFFFF8u;

/* Tags are 4-aligned by construction, but reads go through memcpy so that the
 * compiler, not the code, decides how to load them (a single mov on x86). */
inline uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void put32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

/* Size class of a block size: 4k + (s' - 16) / 4, where s' is s halved k times
 * until it is below 32. With m the index of the highest set bit (m >= 4),
 * k = m - 4 and (s' - 16) / 4 = (s >> (m - 2)) - 4, which needs no loop.
 * Sizes below 16 map to class 0. */
constexpr uint32_t sizeClass(uint32_t s)
{
    s = s < kMinBlock ? kMinBlock : s;
    const uint32_t m = static_cast<uint32_t>(std::bit_width(s)) - 1;
    return 4 * m + (s >> (m - 2)) - 20;
}

/* Block sizes are below 2^32, so no block can ever be in a class from 112 up.
 * The allocator keeps a bitmap of the classes whose list is not empty, so that
 * a request whose own class has no fit finds the next non-empty class with two
 * bit scans instead of a walk over up to a hundred empty lists. */
constexpr uint32_t kReachableClasses = sizeClass(0xFFFFFFFFu) + 1;
static_assert(kReachableClasses <= 128, "bitmap covers every reachable class");

inline void markClass(tagGRANDOMALLOCATOR *a, uint32_t c, bool nonEmpty)
{
    const uint64_t bit = uint64_t{1} << (c % 64);
    uint64_t &bits = a->nonEmpty[c / 64];
    bits = nonEmpty ? bits | bit : bits & ~bit;
}

/* Lowest class above c whose list is not empty; NULL when there is none. No
 * class above the highest one ever holds a block, so none is found there. */
inline tagGRANCLASS *nextNonEmptyClass(tagGRANDOMALLOCATOR *a, uint32_t c)
{
    const uint64_t *bits = a->nonEmpty;
    const uint32_t from = c + 1;
    if (from < 64) {
        const uint64_t low = bits[0] & (~uint64_t{0} << from);
        if (low != 0)
            return &a->classes[std::countr_zero(low)];
        if (bits[1] != 0)
            return &a->classes[64 + std::countr_zero(bits[1])];
        return nullptr;
    }
    const uint64_t high = from < 128 ? bits[1] & (~uint64_t{0} << (from - 64)) : 0;
    return high != 0 ? &a->classes[64 + std::countr_zero(high)] : nullptr;
}

/* Removes the free block at off from its class list. The class is needed
 * only when the block is at an end of the list (the sentinel's link changes);
 * classOf supplies it then. */
template <typename ClassOf>
inline void unlinkBlock(tagGRANDOMALLOCATOR *a, uint32_t off, ClassOf classOf)
{
    uint8_t *base = a->start;
    const uint32_t next = get32(base + off + kNextLink);
    const uint32_t prev = get32(base + off + kPrevLink);
    if (prev != 0 && next != 0) {
        put32(base + prev + kNextLink, next);
        put32(base + next + kPrevLink, prev);
        return;
    }
    tagGRANCLASS *cls = classOf();
    if (prev == 0)
        cls->first = next;
    else
        put32(base + prev + kNextLink, next);
    if (next == 0)
        cls->last = prev;
    else
        put32(base + next + kPrevLink, prev);
    if (cls->first == 0)
        markClass(a, static_cast<uint32_t>(cls - a->classes), false);
}

inline void unlinkBlock(tagGRANDOMALLOCATOR *a, tagGRANCLASS *cls, uint32_t off)
{
    unlinkBlock(a, off, [cls] { return cls; });
}

inline void unlinkBlockOfSize(tagGRANDOMALLOCATOR *a, uint32_t off, uint32_t size)
{
    unlinkBlock(a, off, [a, size] { return &a->classes[sizeClass(size)]; });
}

/* Appends the free block at off, whose header and trailer are already written,
 * at the end of the list of its class. */
inline void appendBlock(tagGRANDOMALLOCATOR *a, uint32_t off, uint32_t size)
{
    uint8_t *base = a->start;
    const uint32_t c = sizeClass(size);
    tagGRANCLASS *cls = &a->classes[c];
    const uint32_t last = cls->last;
    put32(base + off + kNextLink, 0);
    put32(base + off + kPrevLink, last);
    if (last == 0) {
        cls->first = off;
        markClass(a, c, true);
    } else {
        put32(base + last + kNextLink, off);
    }
    cls->last = off;
}

inline void writeFreeTags(uint8_t *base, uint32_t off, uint32_t size)
{
    put32(base + off, size);
    put32(base + off + size - 4, size);
}

/* Pool blocks follow the chunk head. */
inline uint8_t *chunkBlocks(tagGMEMCHUNK *chunk)
{
    return reinterpret_cast<uint8_t *>(chunk) + sizeof(tagGMEMCHUNK);
}

/* Spare bytes after the last block of a chunk (part of the chunk's size). */
constexpr size_t kChunkSpare = 4;
/* A chunk stays below 4 GiB, like an arena: block indices and the free-list
 * words are 32-bit, and absurd sizes are refused before reaching the heap. */
constexpr uint64_t kMaxChunkBytes = 0xFFFFFFFFu;

/* Block size of a pool: rounded up to GMEM_ALIGN, at least one word so that a
 * free block can hold the index of the next one. 0 when it does not fit 32 bits. */
inline uint32_t poolBlockSize(uint32_t size)
{
    const uint64_t rounded = (static_cast<uint64_t>(size) + GMEM_ALIGN - 1) & ~static_cast<uint64_t>(GMEM_ALIGN - 1);
    if (rounded == 0)
        return GMEM_ALIGN;
    return rounded > UINT32_MAX ? 0 : static_cast<uint32_t>(rounded);
}

/* Hands out the first free block of a chunk that has one. */
inline void *takeFromChunk(tagGMEMCHUNK *chunk, uint32_t blockSize)
{
    uint8_t *block = chunkBlocks(chunk) + static_cast<size_t>(chunk->firstFree) * blockSize;
    chunk->firstFree = get32(block);
    chunk->freeCount--;
    return block;
}

} // namespace

GEXTERN_C_BEGIN

/* ---- Heap ---------------------------------------------------------------- */

/* Heap block of size bytes, NULL when the heap is exhausted or size is 0. The
 * caller returns it with Gfree. */
void *Gmalloc(size_t size)
{
    return size == 0 ? nullptr : std::malloc(size);
}

void *Gzalloc(size_t size)
{
    return size == 0 ? nullptr : std::calloc(1, size);
}

/* Returns a block from Gmalloc to the heap; NULL is ignored. */
void Gfree(void *p)
{
    std::free(p);
}

/* ---- Sequential allocator ----------------------------------------------- */

/* Takes size bytes of buffer for bump allocation. The buffer stays the
 * caller's and must outlive the allocator's use. */
void mem_SeqAllocator_Init(tagGSEQALLOCATOR *alloc, void *buffer, uint32_t size)
{
    if (alloc == nullptr)
        return;
    alloc->total = size;
    alloc->free = size;
    alloc->start = static_cast<uint8_t *>(buffer);
    alloc->next = alloc->start;
}

/* Takes size rounded up to GMEM_ALIGN from the next free byte; NULL (and
 * nothing taken) when fewer bytes are free. Results are as aligned as the
 * caller's buffer. Size 0 returns the next free byte and takes nothing. */
void *mem_SeqAllocator_Malloc(tagGSEQALLOCATOR *alloc, uint32_t size)
{
    if (alloc == nullptr)
        return nullptr;
    /* 64-bit so that sizes near 4 GiB cannot wrap to a small request. */
    const uint64_t need = (static_cast<uint64_t>(size) + GMEM_ALIGN - 1) & ~static_cast<uint64_t>(GMEM_ALIGN - 1);
    if (need > alloc->free)
        return nullptr;
    uint8_t *p = alloc->next;
    alloc->next = p + need;
    alloc->free -= static_cast<uint32_t>(need);
    return p;
}

/* Drops everything handed out at once; earlier results become invalid. */
void mem_SeqAllocator_Rewind(tagGSEQALLOCATOR *alloc)
{
    if (alloc == nullptr)
        return;
    alloc->free = alloc->total;
    alloc->next = alloc->start;
}

/* ---- Random-access allocator -------------------------------------------- */

/* Size class of a block size, 0 to 111 for every 32-bit size; sizes below the
 * 16-byte minimum block map to class 0. */
uint32_t mem_RanAllocator_SizeClass(uint32_t blockSize)
{
    return sizeClass(blockSize);
}

/* Lays the arena out over size bytes of buffer: start rounded up to 8, usable
 * length rounded down to 8 (and kept below 4 GiB), guard words at both ends
 * and one free block between them. A buffer too small for that leaves an
 * empty arena (start NULL, length 0): nothing is written to the buffer, every
 * Malloc returns NULL and every Free is ignored. The buffer stays the caller's. */
void mem_RanAllocator_Init(tagGRANDOMALLOCATOR *alloc, void *buffer, size_t size)
{
    if (alloc == nullptr)
        return;
    std::memset(alloc->classes, 0, sizeof alloc->classes);
    alloc->start = nullptr;
    alloc->length = 0;
    alloc->highest = &alloc->classes[0];
    alloc->bytesAllocated = 0;
    alloc->bytesFreed = 0;
    alloc->allocCount = 0;
    alloc->freeCount = 0;
    alloc->peakInUse = 0;
    alloc->nonEmpty[0] = 0;
    alloc->nonEmpty[1] = 0;

    if (buffer == nullptr)
        return;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t pad = (kBlockAlign - raw % kBlockAlign) % kBlockAlign;
    if (size < pad)
        return;
    uint64_t usable = (size - pad) & ~static_cast<uint64_t>(kBlockAlign - 1);
    if (usable > kMaxArena)
        usable = kMaxArena;
    if (usable < kMinArena)
        return;

    uint8_t *start = static_cast<uint8_t *>(buffer) + pad;
    const uint32_t length = static_cast<uint32_t>(usable);
    const uint32_t blockSize = length - kTagBytes;
    alloc->start = start;
    alloc->length = length;
    put32(start, kGuardWord);
    writeFreeTags(start, kFirstBlock, blockSize);
    put32(start + length - 4, kGuardWord);
    appendBlock(alloc, kFirstBlock, blockSize);
    alloc->highest = &alloc->classes[sizeClass(blockSize)];
}

/* 8-aligned pointer to at least size bytes inside the arena, or NULL when size
 * is 0, exceeds the arena, or no free block is large enough. The block needs
 * size + 8 bytes of tags rounded up to 8: the first block of that size in its
 * own class (oldest first), else the newest block of the next non-empty class
 * above it, split when the rest can form a block of its own. */
void *mem_RanAllocator_Malloc(tagGRANDOMALLOCATOR *alloc, size_t size)
{
    if (alloc == nullptr || size == 0 || size > alloc->length)
        return nullptr;
    /* size <= length < 4 GiB, so this cannot wrap in size_t; a need beyond the
     * largest block that can exist is refused before it is narrowed. */
    const size_t need = (size + 15) & ~static_cast<size_t>(kBlockAlign - 1);
    if (need > alloc->length - kTagBytes)
        return nullptr;
    const uint32_t n = static_cast<uint32_t>(need);
    uint8_t *base = alloc->start;

    const uint32_t c = sizeClass(n);
    tagGRANCLASS *cls = &alloc->classes[c];
    uint32_t off = cls->first;
    while (off != 0 && get32(base + off) < n)
        off = get32(base + off + kNextLink);
    if (off == 0) {
        /* Every block of a higher class is large enough; take the one most
         * recently added to the lowest non-empty class. */
        cls = nextNonEmptyClass(alloc, c);
        if (cls == nullptr)
            return nullptr;
        off = cls->last;
    }
    uint32_t blockSize = get32(base + off);
    const uint32_t restSize = blockSize - n;
    if (restSize >= kMinBlock) {
        /* Split: the front n bytes are handed out, the rest is a free block.
         * The old block's links (off + 4, off + 8) lie in the front part and
         * are read before anything overwrites them. */
        const uint32_t rest = off + n;
        writeFreeTags(base, rest, restSize);
        put32(base + rest - 4, n);
        if (sizeClass(restSize) == static_cast<uint32_t>(cls - alloc->classes)) {
            /* The rest stays in the block's class. A first fit in the request's
             * own class leaves a rest narrower than that class, so the block
             * came from a higher class, as the last of its list. Unlinking it
             * and appending the rest would end with the rest where the block
             * was, which is what this does directly. Carving a large free
             * block (the tail, while a module builds up its data) goes here. */
            assert(off == cls->last);
            const uint32_t prev = get32(base + off + kPrevLink);
            put32(base + rest + kNextLink, 0);
            put32(base + rest + kPrevLink, prev);
            if (prev == 0)
                cls->first = rest;
            else
                put32(base + prev + kNextLink, rest);
            cls->last = rest;
        } else {
            unlinkBlock(alloc, cls, off);
            appendBlock(alloc, rest, restSize);
        }
        blockSize = n;
    } else {
        unlinkBlock(alloc, cls, off);
    }
    put32(base + off, blockSize | kInUse);

    alloc->allocCount++;
    alloc->bytesAllocated += blockSize;
    const uint32_t inUse = alloc->bytesAllocated - alloc->bytesFreed;
    if (inUse > alloc->peakInUse)
        alloc->peakInUse = inUse;
    return base + off + 4;
}

/* Returns the block at p to the arena and merges it with free neighbours at
 * once, so no two free blocks are ever adjacent. Ignored: NULL, pointers that
 * do not lie in the arena or cannot be a block's user pointer (misaligned, tags
 * inconsistent), and blocks not in use (so a second free does nothing). */
void mem_RanAllocator_Free(tagGRANDOMALLOCATOR *alloc, void *p)
{
    if (alloc == nullptr || p == nullptr)
        return;
    const uintptr_t pu = reinterpret_cast<uintptr_t>(p);
    const uintptr_t su = reinterpret_cast<uintptr_t>(alloc->start);
    /* The header must lie at a block offset (4 mod 8) with room for a whole
     * minimum block before the closing guard word. An empty arena has length
     * 0 and refuses everything here; otherwise the length is at least
     * kMinArena, so the subtraction below cannot wrap. */
    if (pu < su + kFirstBlock + 4 || pu - su > alloc->length)
        return;
    uint32_t off = static_cast<uint32_t>(pu - su) - 4;
    if (off % kBlockAlign != kFirstBlock || off > alloc->length - (kMinBlock + 4))
        return;
    uint8_t *base = alloc->start;
    const uint32_t header = get32(base + off);
    if ((header & (kBlockAlign - 1)) != kInUse)
        return;
    uint32_t size = header & ~kInUse;
    if (size < kMinBlock || size > alloc->length - 4 - off || get32(base + off + size - 4) != size)
        return;

    /* Clear the bit first: if the block is merged into its predecessor, its old
     * header stays behind as a free-looking word and a second free of p is
     * still refused. */
    put32(base + off, size);
    alloc->freeCount++;
    alloc->bytesFreed += size;

    /* Neighbours are merged once each way: coalescing at every free means a
     * free neighbour never has a free neighbour of its own. The word before
     * the header is the previous block's trailer, or the leading guard word,
     * whose odd value stops the merge. A trailer carries no in-use bit, so the
     * previous block's header decides. */
    const uint32_t before = get32(base + off - 4);
    if ((before & kInUse) == 0) {
        const uint32_t prevOff = off - before;
        const uint32_t prevSize = get32(base + prevOff);
        if ((prevSize & kInUse) == 0) {
            unlinkBlockOfSize(alloc, prevOff, prevSize);
            off = prevOff;
            size += prevSize;
        }
    }
    /* The block after is another block or the closing guard word (odd). */
    const uint32_t after = get32(base + off + size);
    if ((after & kInUse) == 0) {
        unlinkBlockOfSize(alloc, off + size, after);
        size += after;
    }
    writeFreeTags(base, off, size);
    appendBlock(alloc, off, size);
}

/* ---- Pool of fixed-size blocks ------------------------------------------ */

/* One heap chunk: the head, count blocks of size bytes (size already rounded,
 * at least 4 so that a block can hold an index) and 4 spare bytes, every block
 * free and block i holding i + 1. NULL when the heap refuses it, the size is
 * below 4, or the chunk would reach 4 GiB. The caller frees it with Gfree
 * (mem_Pool_Uninit does for a pool's chunks). */
tagGMEMCHUNK *mem_Pool_CreateBlock(uint32_t count, uint32_t size)
{
    const uint64_t bytes = sizeof(tagGMEMCHUNK) + static_cast<uint64_t>(count) * size + kChunkSpare;
    if (bytes > kMaxChunkBytes || (count > 0 && size < sizeof(uint32_t)))
        return nullptr;
    auto *chunk = static_cast<tagGMEMCHUNK *>(Gmalloc(static_cast<size_t>(bytes)));
    if (chunk == nullptr)
        return nullptr;
    chunk->blockCount = count;
    chunk->freeCount = count;
    chunk->firstFree = 0;
    chunk->next = nullptr;
    uint8_t *block = chunkBlocks(chunk);
    for (uint32_t i = 0; i < count; ++i, block += size)
        put32(block, i + 1);
    return chunk;
}

/* Sets the pool up for blocks of size bytes (rounded up to GMEM_ALIGN) and
 * takes a first chunk of count blocks; later chunks hold growth blocks each
 * (0: the pool never grows). A count below 1 takes no chunk. Returns 1 on
 * success, 0 when the first chunk cannot be had (the pool is then empty but
 * usable: a later Malloc still tries to grow) or when the block size does not
 * fit in 32 bits (the pool is then cleared). */
int32_t mem_Pool_Init(tagGMEMPOOL *pool, int32_t count, uint32_t size, uint32_t growth)
{
    if (pool == nullptr)
        return 0;
    pool->chunks = nullptr;
    pool->blockSize = 0;
    pool->firstCount = 0;
    pool->growCount = 0;
    const uint32_t blockSize = poolBlockSize(size);
    if (blockSize == 0)
        return 0;
    pool->blockSize = blockSize;
    pool->firstCount = count < 1 ? 0 : static_cast<uint32_t>(count);
    pool->growCount = growth;
    if (count < 1)
        return 1;
    pool->chunks = mem_Pool_CreateBlock(pool->firstCount, blockSize);
    return pool->chunks != nullptr ? 1 : 0;
}

/* One block from the first chunk (in list order) that has a free one; when
 * none has, a new chunk of growCount blocks is put at the front of the list.
 * NULL when the pool may not grow or the heap refuses the chunk. */
void *mem_Pool_Malloc(tagGMEMPOOL *pool)
{
    if (pool == nullptr || pool->blockSize == 0)
        return nullptr;
    for (tagGMEMCHUNK *chunk = pool->chunks; chunk != nullptr; chunk = chunk->next) {
        if (chunk->freeCount > 0)
            return takeFromChunk(chunk, pool->blockSize);
    }
    if (pool->growCount == 0)
        return nullptr;
    tagGMEMCHUNK *chunk = mem_Pool_CreateBlock(pool->growCount, pool->blockSize);
    if (chunk == nullptr)
        return nullptr;
    chunk->next = pool->chunks;
    pool->chunks = chunk;
    return takeFromChunk(chunk, pool->blockSize);
}

/* Returns p to the chunk whose block area holds it; it becomes that chunk's
 * next block handed out. Pointers in no chunk, or not at a block start, are
 * ignored, as is a free into a chunk whose blocks are all free already. */
void mem_Pool_Free(tagGMEMPOOL *pool, void *p)
{
    if (pool == nullptr || p == nullptr)
        return;
    const uintptr_t pu = reinterpret_cast<uintptr_t>(p);
    for (tagGMEMCHUNK *chunk = pool->chunks; chunk != nullptr; chunk = chunk->next) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(chunkBlocks(chunk));
        const uint64_t area = static_cast<uint64_t>(chunk->blockCount) * pool->blockSize;
        if (pu < first || pu - first >= area)
            continue;
        const uintptr_t rel = pu - first;
        if (rel % pool->blockSize != 0 || chunk->freeCount >= chunk->blockCount)
            return;
        put32(static_cast<uint8_t *>(p), chunk->firstFree);
        chunk->firstFree = static_cast<uint32_t>(rel / pool->blockSize);
        chunk->freeCount++;
        return;
    }
}

/* Frees every chunk and clears the pool; blocks handed out become invalid. */
void mem_Pool_Uninit(tagGMEMPOOL *pool)
{
    if (pool == nullptr)
        return;
    tagGMEMCHUNK *chunk = pool->chunks;
    while (chunk != nullptr) {
        tagGMEMCHUNK *next = chunk->next;
        Gfree(chunk);
        chunk = next;
    }
    pool->chunks = nullptr;
    pool->blockSize = 0;
    pool->firstCount = 0;
    pool->growCount = 0;
}

/* ---- Diagnostic hooks ---------------------------------------------------- */

/* The engine calls these around start-up, view creation and shut-down with a
 * label; this build reports nothing. */
void mem_PrintStatus(const char *) {}
void mem_GLeakCheck(int32_t) {}
void reportMemoryStatus(const char *) {}

/* Log sink for modules whose log output is switched off. */
void GLOG_NULL(const char *, ...) {}

GEXTERN_C_END
