/*
 * Glyph cache (see gglyph.h). The size table and the bucket array live in
 * one block from the engine heap, sized with sizeof for this build; glyphs
 * come from the 1,024 pools, which start empty and grow 20 blocks at a time.
 */
#include "Engine/graphics/font/gglyph.h"

#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/font/gfont.h"

// Keeps rendered glyphs for reuse: the font width picks a size slot, the code unit picks a bucket
// in it, and the bucket's chain is searched. A caller goes through GLYPH_GetHashIndex,
// GLYPH_Buckets and GLYPH_Find, and on a miss fills the gap with GLYPH_Create and GLYPH_Insert.
// The pools must exist before GLYPH_Create can succeed. On shutdown GLYPH_DeInitialize has to run
// before GLYPH_DeInitGlyphMemPool, because the chains are linked through memory that belongs to
// the pools.
tagGGLYPHHASH g_stLyphHash = {GLYPH_MAX_PER_BUCKET, GLYPH_BUCKETS, 0, nullptr, nullptr};

namespace {

tagGMEMPOOL *g_pGlyphMemPool = nullptr;
void *s_tableBlock = nullptr;

// Rounds up to 4-byte units: 0 bytes give pool 0, 1 to 4 give pool 1, and 4,092 give 1,023, the
// last pool. A larger size would index past the array, so GLYPH_Create rejects it first.
int32_t poolIndex(int32_t bytes) { return (bytes + 3) / 4; }

// Returns every glyph of a chain to its pool.
void freeChain(tagGGLYPH *g)
{
    while (g != nullptr) {
        tagGGLYPH *next = g->pNext;
        GLYPH_Destroy(g);
        g = next;
    }
}

}  // namespace

// Returns 0 when the pools are ready, also on a repeated call, and 2 when memory runs out.
int32_t GLYPH_InitGlyphMemPool(void)
{
    if (g_pGlyphMemPool != nullptr)
        return 0;
    g_pGlyphMemPool = static_cast<tagGMEMPOOL *>(Gmalloc(sizeof(tagGMEMPOOL) * GLYPH_POOLS));
    if (g_pGlyphMemPool == nullptr)
        return 2;
    for (int32_t i = 0; i < GLYPH_POOLS; ++i) {
        const uint32_t size = static_cast<uint32_t>(sizeof(tagGGLYPH) + 4 * static_cast<size_t>(i));
        if (mem_Pool_Init(&g_pGlyphMemPool[i], 0, size, GLYPH_POOL_GROWTH) == 0) {
            // Undo the pools already set up and reset the pointer, so that a later call starts
            // afresh.
            for (int32_t j = 0; j < i; ++j)
                mem_Pool_Uninit(&g_pGlyphMemPool[j]);
            Gfree(g_pGlyphMemPool);
            g_pGlyphMemPool = nullptr;
            return 2;
        }
    }
    return 0;
}

void GLYPH_DeInitGlyphMemPool(void)
{
    if (g_pGlyphMemPool == nullptr)
        return;
    for (int32_t i = 0; i < GLYPH_POOLS; ++i)
        mem_Pool_Uninit(&g_pGlyphMemPool[i]);
    Gfree(g_pGlyphMemPool);
    g_pGlyphMemPool = nullptr;
}

int32_t GLYPH_Initialize(const uint8_t *widths, int32_t count)
{
    // Drops an earlier cache first; otherwise its block and glyphs would be lost when s_tableBlock
    // is overwritten.
    GLYPH_DeInitialize();
    if (count < 0 || (count > 0 && widths == nullptr))
        count = 0;
    const int32_t slots = count + GLYPH_SPARE_SLOTS;
    // The byte table is padded to the bucket alignment so that the bucket array behind it starts
    // aligned: 10 slots with an alignment of 8 take 16 bytes.
    const size_t tableBytes = (static_cast<size_t>(slots) + alignof(tagGGLYPHBUCKET) - 1) / alignof(tagGGLYPHBUCKET) *
                              alignof(tagGGLYPHBUCKET);
    const size_t arrayBytes = sizeof(tagGGLYPHBUCKET) * GLYPH_BUCKETS * static_cast<size_t>(slots);
    s_tableBlock = Gmalloc(tableBytes + arrayBytes);
    if (s_tableBlock == nullptr)
        return 2;
    std::memset(s_tableBlock, 0, tableBytes + arrayBytes);
    uint8_t *table = static_cast<uint8_t *>(s_tableBlock);
    for (int32_t i = 0; i < slots; ++i)
        table[i] = i < count ? widths[i] : GLYPH_FREE_SLOT;
    g_stLyphHash.nMaxPerBucket = GLYPH_MAX_PER_BUCKET;
    g_stLyphHash.nBuckets = GLYPH_BUCKETS;
    g_stLyphHash.nSlots = slots;
    g_stLyphHash.pSizeTable = table;
    g_stLyphHash.HashArray = reinterpret_cast<tagGGLYPHBUCKET(*)[GLYPH_BUCKETS]>(table + tableBytes);
    return 0;
}

void GLYPH_DeInitialize(void)
{
    // The chains hang off buckets inside the table block, so they are emptied before the block is
    // freed.
    GLYPH_Clear();
    Gfree(s_tableBlock);
    s_tableBlock = nullptr;
    g_stLyphHash.nSlots = 0;
    g_stLyphHash.pSizeTable = nullptr;
    g_stLyphHash.HashArray = nullptr;
}

// Empties the chains but leaves the size table alone: a spare slot claimed by a width stays
// claimed.
void GLYPH_Clear(void)
{
    if (g_stLyphHash.HashArray == nullptr)
        return;
    for (int32_t s = 0; s < g_stLyphHash.nSlots; ++s) {
        for (tagGGLYPHBUCKET &b : g_stLyphHash.HashArray[s]) {
            freeChain(b.pHead);
            b.pHead = nullptr;
            b.ucCount = 0;
        }
    }
}

int32_t GLYPH_GetHashIndex(int32_t fontWidth)
{
    if (g_stLyphHash.pSizeTable == nullptr)
        return -1;
    if (fontWidth < GLYPH_MIN_FONT)
        fontWidth = GLYPH_MIN_FONT;
    const uint8_t key = static_cast<uint8_t>(fontWidth);
    for (int32_t i = 0; i < g_stLyphHash.nSlots; ++i)
        if (g_stLyphHash.pSizeTable[i] == key)
            return i;
    // Only the spare slots at the end can be claimed. Once both are taken, a further new width
    // gets -1 until GLYPH_Initialize rebuilds the table.
    for (int32_t i = g_stLyphHash.nSlots - GLYPH_SPARE_SLOTS; i < g_stLyphHash.nSlots; ++i) {
        if (i >= 0 && g_stLyphHash.pSizeTable[i] == GLYPH_FREE_SLOT) {
            g_stLyphHash.pSizeTable[i] = key;
            return i;
        }
    }
    return -1;
}

tagGGLYPHBUCKET *GLYPH_Buckets(int32_t slot)
{
    if (g_stLyphHash.HashArray == nullptr || slot < 0 || slot >= g_stLyphHash.nSlots)
        return nullptr;
    return g_stLyphHash.HashArray[slot];
}

// The glyph returned stays owned by the cache, and a later GLYPH_Insert into the same bucket may
// evict it.
tagGGLYPH *GLYPH_Find(tagGGLYPHBUCKET *buckets, int32_t code, int32_t style, int32_t angle, int32_t haloWidth)
{
    if (buckets == nullptr)
        return nullptr;
    tagGGLYPHBUCKET &b = buckets[static_cast<uint32_t>(code) % GLYPH_BUCKETS];
    const bool compareAngle = g_euGGIType == 0;
    tagGGLYPH *beforePrev = nullptr;
    tagGGLYPH *prev = nullptr;
    for (tagGGLYPH *g = b.pHead; g != nullptr; beforePrev = prev, prev = g, g = g->pNext) {
        if (g->nCode != code || g->nStyle != style || g->nHaloWidth != haloWidth)
            continue;
        if (compareAngle && g->nAngle != angle)
            continue;
        ++g->nHits;
        // The comparison is strict, so equal counts keep their order: a glyph going from 3 to 4
        // hits passes a predecessor with 3, but not one with 4.
        if (prev != nullptr && prev->nHits < g->nHits) {
            // Swap g with its predecessor: the hit moves one place forward.
            prev->pNext = g->pNext;
            g->pNext = prev;
            if (beforePrev != nullptr)
                beforePrev->pNext = g;
            else
                b.pHead = g;
        }
        return g;
    }
    return nullptr;
}

tagGGLYPH *GLYPH_Create(int32_t code, int32_t width, int32_t rows, const uint8_t *source, int32_t sourceStride)
{
    if (g_pGlyphMemPool == nullptr || width < 0 || rows < 0 || width > 255 || rows > 255)
        return nullptr;
    const int32_t bytes = width * rows;
    // The product is limited as well as the sides: 63 x 63 is 3,969 bytes and fits, 64 x 64 is
    // 4,096 and is refused.
    if (bytes > GLYPH_MAX_BYTES)
        return nullptr;
    if (bytes > 0 && source == nullptr)
        return nullptr;
    const int32_t pool = poolIndex(bytes);
    void *block = mem_Pool_Malloc(&g_pGlyphMemPool[pool]);
    if (block == nullptr)
        return nullptr;
    // Clears the whole block, so style, angle, halo width and metrics start at zero. The caller
    // sets those GLYPH_Find compares before inserting the glyph.
    std::memset(block, 0, sizeof(tagGGLYPH) + 4 * static_cast<size_t>(pool));
    tagGGLYPH *g = static_cast<tagGGLYPH *>(block);
    g->nCode = code;
    g->nWidth = width;
    g->nRows = rows;
    // An empty bitmap is still a valid glyph, a bare head from pool 0.
    if (bytes == 0)
        return g;
    if (g_nFontType == FONT_ENGINE_STROKE) {
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < width; ++c)
                g->aBits[r * width + c] =
                    static_cast<uint8_t>(2 * source[static_cast<size_t>(r) * static_cast<size_t>(sourceStride) + c]);
    } else {
        // Here the rows must be packed without gaps, as sourceStride is not applied.
        std::memcpy(g->aBits, source, static_cast<size_t>(bytes));
    }
    return g;
}

// Links the glyph at the tail without looking for a duplicate, so the caller searches first. With
// null buckets nothing is linked and the glyph remains the caller's.
void GLYPH_Insert(tagGGLYPHBUCKET *buckets, tagGGLYPH *glyph)
{
    if (buckets == nullptr || glyph == nullptr)
        return;
    tagGGLYPHBUCKET &b = buckets[static_cast<uint32_t>(glyph->nCode) % GLYPH_BUCKETS];
    glyph->pNext = nullptr;
    if (b.pHead == nullptr) {
        b.pHead = glyph;
        b.ucCount = 1;
        return;
    }
    tagGGLYPH *beforeLast = nullptr;
    tagGGLYPH *last = b.pHead;
    while (last->pNext != nullptr) {
        beforeLast = last;
        last = last->pNext;
    }
    if (b.ucCount >= GLYPH_MAX_PER_BUCKET) {
        // Full: the last glyph gives its place to the new one.
        if (beforeLast != nullptr)
            beforeLast->pNext = glyph;
        else
            b.pHead = glyph;
        // One glyph in and one out leaves ucCount unchanged.
        GLYPH_Destroy(last);
        return;
    }
    last->pNext = glyph;
    ++b.ucCount;
}

void GLYPH_Destroy(tagGGLYPH *glyph)
{
    if (glyph == nullptr || g_pGlyphMemPool == nullptr)
        return;
    // The pool is worked out again from width and rows, so these must not change after
    // GLYPH_Create, or the block goes back to the wrong pool. The glyph must already be unlinked
    // from its chain.
    const int32_t bytes = glyph->nWidth * glyph->nRows;
    mem_Pool_Free(&g_pGlyphMemPool[poolIndex(bytes)], glyph);
}
