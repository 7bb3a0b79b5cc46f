/*
 * Glyph cache shared by the outline and stroke font engines: per font width
 * a size slot of 32 buckets (code unit mod 32), each a chain of at most 50
 * glyphs kept in hit order, with glyph memory from 1,024 fixed-block pools
 * (pool i serves bitmaps of 4i - 3 to 4i bytes). Lookups that hit move a
 * glyph one place toward the front past a less-used predecessor; a full
 * bucket evicts its last glyph.
 */
#ifndef NAVI_ENGINE_GGLYPH_H
#define NAVI_ENGINE_GGLYPH_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define GLYPH_BUCKETS 32
#define GLYPH_MAX_PER_BUCKET 50
#define GLYPH_POOLS 1024
#define GLYPH_POOL_GROWTH 20
#define GLYPH_MAX_BYTES 4092      /* largest bitmap a pool serves */
#define GLYPH_FREE_SLOT 0xFF
#define GLYPH_SPARE_SLOTS 2
#define GLYPH_MIN_FONT 5

/* Pixel modes of a glyph bitmap. */
#define GLYPH_MODE_MONO 1
#define GLYPH_MODE_GRAY 2

/* One rendered character: head, then width x rows coverage bytes. */
typedef struct tagGGLYPH {
    struct tagGGLYPH *pNext;
    int32_t nCode;
    int32_t nLeft;
    int32_t nTop;
    int32_t nWidth;
    int32_t nRows;
    int32_t nAdvanceX;     /* 26.6 */
    int32_t nAdvanceY;
    int32_t nPixelMode;
    int32_t nPitch;
    int32_t nHits;
    int32_t nStyle;
    int32_t nAngle;
    int32_t nHaloWidth;
    uint8_t aBits[];       /* nWidth x nRows bytes, top row first */
} tagGGLYPH;

/* One bucket: its chain (front = most used) and glyph count. */
typedef struct tagGGLYPHBUCKET {
    tagGGLYPH *pHead;
    uint8_t ucCount;
} tagGGLYPHBUCKET;

/* The cache: limits, slot count, the size table (font width per slot, 0xFF
 * free) and per slot its buckets. */
typedef struct tagGGLYPHHASH {
    int32_t nMaxPerBucket;
    int32_t nBuckets;
    int32_t nSlots;
    uint8_t *pSizeTable;
    tagGGLYPHBUCKET (*HashArray)[GLYPH_BUCKETS];
} tagGGLYPHHASH;

extern tagGGLYPHHASH g_stLyphHash;

int32_t GLYPH_InitGlyphMemPool(void);
void GLYPH_DeInitGlyphMemPool(void);
/* Table of count + 2 size slots (count preset from widths); 0, 2 no memory. */
int32_t GLYPH_Initialize(const uint8_t *widths, int32_t count);
void GLYPH_DeInitialize(void);
void GLYPH_Clear(void);
/* Size slot of a font width (raised to 5), claiming a free slot; -1 when none. */
int32_t GLYPH_GetHashIndex(int32_t fontWidth);
/* The buckets of a slot, or null. */
tagGGLYPHBUCKET *GLYPH_Buckets(int32_t slot);
/* Cached glyph of the code's bucket, or null; the angle is compared only
 * under the software backend. */
tagGGLYPH *GLYPH_Find(tagGGLYPHBUCKET *buckets, int32_t code, int32_t style, int32_t angle, int32_t haloWidth);
/* New unlinked glyph: outline glyphs copy width x rows bytes, stroke glyphs
 * (stroke engine active) copy rows sourceStride apart with each level doubled.
 * Null when the bitmap is larger than 4,092 bytes or the pool cannot grow. */
tagGGLYPH *GLYPH_Create(int32_t code, int32_t width, int32_t rows, const uint8_t *source, int32_t sourceStride);
void GLYPH_Insert(tagGGLYPHBUCKET *buckets, tagGGLYPH *glyph);
void GLYPH_Destroy(tagGGLYPH *glyph);

GEXTERN_C_END

#endif
