/*
 * Outline-font engine (see gftext.h).
 *
 * FreeType memory: each face slot gets its own FreeType library created with
 * FT_New_Library over a memory record whose alloc, realloc and free go to the
 * engine's random-block allocator inside the work buffer, so FreeType never
 * touches the general heap (only the memory record itself comes from it).
 *
 * Axes: FreeType's y runs up, the screen's y runs down. Glyph bearings and
 * advances keep FreeType's sense; placing them on screen subtracts y.
 */
#include "Engine/graphics/font/gftext.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/base/gstring.h"

// Loads faces through FreeType, turns characters into cached glyph bitmaps, measures strings and
// draws them by one of three paths. FTI_GetCharData is the common source: it finds or renders a
// glyph, and the measuring, software, quad and label-texture code build on what it returns. The
// software path blends coverage into 16-bit pixels, the quad path fills position and box arrays
// for GGL_DrawString, and the label path composes a whole label into one alpha texture remembered
// in the table below. FTI_InitFont has to load a face before real glyphs appear. Faces, size
// settings and scratch buffers are shared static state, so calls must not overlap.
tagGPOITEXMGR g_stPoiMgr;

namespace {

// Parallel arrays indexed by face slot. A slot's library and memory record outlive a change of
// face: FTI_InitFont replaces just the face, and FTI_DeInitFont releases all three.
FT_Library g_pstLibrary[FONT_SLOT_COUNT];
FT_Face g_pstFace[FONT_SLOT_COUNT];
FT_Memory s_memory[FONT_SLOT_COUNT];
uint8_t *g_pft_work_buf = nullptr;
tagGRANDOMALLOCATOR s_RanAllocator;
// False until the first FreeType allocation sets up s_RanAllocator over the work buffer. It has to
// return to false whenever the buffer is replaced or freed, otherwise the allocator would go on
// handing out addresses in the old block.
bool s_allocatorReady = false;
// Scratch for one glyph at a time: FTI_GetCharData packs the rendered rows here without FreeType's
// row padding before handing them to GLYPH_Create.
uint8_t s_staging[FTI_STAGING_BYTES];

constexpr double kTwoPi = 6.283185;

// ---- FreeType memory inside the work buffer ------------------------------------------

void *ftAlloc(FT_Memory, long size)
{
    if (g_pft_work_buf == nullptr || size <= 0)
        return nullptr;
    // Set up on first use, because FT_New_Library already allocates through this callback before
    // FTI_InitFont has a library to work with.
    if (!s_allocatorReady) {
        mem_RanAllocator_Init(&s_RanAllocator, g_pft_work_buf, FTI_WORK_BUFFER_BYTES);
        s_allocatorReady = true;
    }
    return mem_RanAllocator_Malloc(&s_RanAllocator, static_cast<size_t>(size));
}

// Blocks go back to the allocator they came from, so this must run while the work buffer still
// exists. Once s_allocatorReady is false the call does nothing.
void ftFree(FT_Memory, void *block)
{
    if (s_allocatorReady)
        mem_RanAllocator_Free(&s_RanAllocator, block);
}

void *ftRealloc(FT_Memory memory, long curSize, long newSize, void *block)
{
    // The new block is taken before the old one is released, so on failure the old block stays
    // valid, as FreeType expects of a realloc. The price is that both blocks occupy the work
    // buffer for a moment.
    void *p = ftAlloc(memory, newSize);
    if (p == nullptr)
        return nullptr;
    // Copies the smaller of the two sizes: growing from 100 to 160 bytes copies 100, shrinking
    // from 160 to 100 also copies 100.
    if (block != nullptr && curSize > 0)
        std::memcpy(p, block, static_cast<size_t>(std::min(curSize, newSize)));
    ftFree(memory, block);
    return p;
}

// Applied to width and height before a glyph is looked up, so requests below the minimum share the
// cache entries of the minimum size.
int32_t raiseFont(int32_t v) { return v < GLYPH_MIN_FONT ? GLYPH_MIN_FONT : v; }

int32_t angleMod(int32_t angle)
{
    // The remainder keeps the sign of the angle in C++, hence the correction: 450 gives 90, and
    // -90 gives -90 and then 270. The result lies in 0..359.
    int32_t a = angle % 360;
    return a < 0 ? a + 360 : a;
}

uint16_t foldedCode(GCHAR unit)
{
    // Folding works in place, so it is done on a copy and the caller's text stays as it was.
    uint16_t c = unit;
    FTI_UnicodeCHN(&c);
    return c;
}

// Face slot serving a code: the language rule, with the Chinese face standing
// in for a missing English face.
int32_t slotFor(uint16_t folded)
{
    const int32_t slot = FONT_FaceSlotFor(folded);
    // The slot returned may still have no face when the Chinese one is not loaded either;
    // FTI_GetCharData then answers with an empty glyph.
    return g_pstFace[slot] != nullptr ? slot : FONT_SLOT_CHN;
}

// 16-bit packing of measured sizes, saturating.
int32_t pack(int64_t height, int64_t width)
{
    // Height goes to the upper 16 bits and width to the lower: height 14 and width 80 give
    // 0x000E0050. Clamping first keeps a very wide string from spilling into the height. Callers
    // mask each half with 0xFFFF, since a large height makes the signed result negative.
    const uint32_t h = static_cast<uint32_t>(std::clamp<int64_t>(height, 0, 0xFFFF));
    const uint32_t w = static_cast<uint32_t>(std::clamp<int64_t>(width, 0, 0xFFFF));
    return static_cast<int32_t>((h << 16) | w);
}

uint16_t blend565(uint16_t dst, uint16_t src, int32_t coverage)
{
    uint32_t d = dst, s = src;
    // Spreads the pixel so that green sits in the upper half and red and blue in the lower, with
    // empty bits between them. One multiplication can then blend all three channels without one
    // running into the next.
    d = (d | (d << 16)) & 0x07E0F81Fu;
    s = (s | (s << 16)) & 0x07E0F81Fu;
    // Coverage is reduced to 0..31 and divided by 32, so 128 becomes 16/32, an even mix. Even 254
    // reaches just 31/32, which is why plot writes full coverage directly. A negative difference
    // wraps in unsigned arithmetic and the mask removes the stray bits.
    d = (d + (((s - d) * (static_cast<uint32_t>(coverage) >> 3)) >> 5)) & 0x07E0F81Fu;
    return static_cast<uint16_t>(d | (d >> 16));
}

// Clips every pixel on its own, so the blit loops can run over glyphs that lie partly or wholly
// outside the target.
void plot(tagGBITMAP *t, int32_t x, int32_t y, uint16_t colour, int32_t c)
{
    if (c <= 0 || x < 0 || y < 0 || x >= t->nWidth || y >= t->nHeight)
        return;
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(t->nPitch) + static_cast<size_t>(x) * 2;
    // A positive nPixelBytes limits the write as well; with zero or less, clipping rests on width
    // and height alone.
    if (at + 2 > static_cast<size_t>(t->nPixelBytes) && t->nPixelBytes > 0)
        return;
    uint16_t *p = reinterpret_cast<uint16_t *>(t->pPixels + at);
    *p = c >= 255 ? colour : blend565(*p, colour, c);
}

bool usableTarget(const tagGBITMAP *t)
{
    // The pitch is in bytes and pixels take two, so a pitch below twice the width would make
    // neighbouring rows overlap.
    return t != nullptr && t->pPixels != nullptr && t->nWidth > 0 && t->nHeight > 0 && t->nPitch >= t->nWidth * 2;
}

// Blit with the origin (fx, fy) moved up-left by shift whole pixels.
void blit(tagGBITMAP *target, const tagGGLYPH *g, float fx, float fy, uint16_t colour, int32_t whole, int32_t shift)
{
    if (!usableTarget(target) || g == nullptr)
        return;
    const int32_t ox = static_cast<int32_t>(fx) - shift;
    const int32_t oy = static_cast<int32_t>(fy) - shift;
    // One bit per pixel, leftmost pixel in the highest bit: column 10 is byte 1, bit 5. Set bits
    // are drawn at full coverage on whole pixels, whatever the fraction of the origin.
    if (g->nPixelMode == GLYPH_MODE_MONO) {
        for (int32_t r = 0; r < g->nRows; ++r)
            for (int32_t c = 0; c < g->nPitch * 8; ++c)
                if ((g->aBits[r * g->nPitch + c / 8] >> (7 - c % 8)) & 1)
                    plot(target, ox + c, oy + r, colour, 255);
        return;
    }
    if (whole) {
        for (int32_t r = 0; r < g->nRows; ++r)
            for (int32_t c = 0; c < g->nWidth; ++c)
                plot(target, ox + c, oy + r, colour, g->aBits[r * g->nWidth + c]);
        return;
    }
    // Bilinear weights for the fraction of the origin. With fractions 0.25 across and 0 down, a
    // lone texel of 200 leaves 150 in its own column and 50 in the next. That spill is why both
    // loops run one row and one column past the bitmap.
    const float fracx = fx - std::floor(fx), fracy = fy - std::floor(fy);
    const float c1 = fracx * fracy, c2 = fracx * (1 - fracy), c3 = (1 - fracx) * fracy, c4 = (1 - fracx) * (1 - fracy);
    for (int32_t r = 0; r <= g->nRows; ++r)
        for (int32_t c = 0; c <= g->nWidth; ++c)
            plot(target, ox + c, oy + r, colour, FTI_MixedAlpha(r, c, g->aBits, g->nRows, g->nWidth, c1, c2, c3, c4));
}

// Stands in for a character that could not be rendered. Being inserted in the cache, it can
// satisfy later requests without another attempt at loading; with zero rows and width it draws
// nothing.
tagGGLYPH *emptyGlyph(tagGGLYPHBUCKET *buckets, uint16_t code, const tagGGITEXTATTR *attr, int32_t angle)
{
    tagGGLYPH *g = GLYPH_Create(code, 0, 0, nullptr, 0);
    if (g == nullptr)
        return nullptr;
    g->nPixelMode = GLYPH_MODE_GRAY;
    g->nStyle = attr->nStyle;
    g->nHaloWidth = attr->nHaloWidth;
    g->nAngle = angle;
    GLYPH_Insert(buckets, g);
    return g;
}

}  // namespace

/* ---- Faces --------------------------------------------------------------------------- */

int32_t FTI_InitFont(int32_t slot, const GCHAR *path)
{
    // A missing path is answered with 1, apart from the -1 of real failures, and before any state
    // changes.
    if (path == nullptr)
        return 1;
    if (slot < 0 || slot >= FONT_SLOT_COUNT)
        return -1;
    // The work buffer and the glyph pool are shared by all slots, so only the first call creates
    // them. The two are tested separately because g_bInitFont can already be set while no work
    // buffer exists.
    if (g_bInitFont == 0 || g_pft_work_buf == nullptr) {
        if (g_pft_work_buf == nullptr) {
            g_pft_work_buf = static_cast<uint8_t *>(Gzalloc(FTI_WORK_BUFFER_BYTES));
            if (g_pft_work_buf == nullptr)
                return -1;
            s_allocatorReady = false;
        }
        if (g_bInitFont == 0 && GLYPH_InitGlyphMemPool() != 0)
            return -1;
        g_bInitFont = 1;
    }
    g_nFontType = FONT_ENGINE_OUTLINE;
    char path8[GMAX_PATH];
    // An over-long path is refused rather than cut to another file's name.
    if (Gwcstoutf8(nullptr, 0, path) >= GMAX_PATH)
        return -1;
    Gwcstoutf8(path8, GMAX_PATH - 1, path);
    // The old face goes before the new one is opened. If opening then fails, the slot stays empty
    // and slotFor sends its characters to the Chinese face.
    if (g_pstFace[slot] != nullptr) {
        FT_Done_Face(g_pstFace[slot]);
        g_pstFace[slot] = nullptr;
    }
    if (g_pstLibrary[slot] == nullptr) {
        FT_Memory memory = static_cast<FT_Memory>(Gmalloc(sizeof(*memory)));
        if (memory == nullptr)
            return -1;
        memory->user = nullptr;
        memory->alloc = ftAlloc;
        memory->free = ftFree;
        memory->realloc = ftRealloc;
        // FreeType keeps a pointer to the memory record for the life of the library, so the record
        // is freed here only on failure and otherwise kept in s_memory until FTI_DeInitFont.
        if (FT_New_Library(memory, &g_pstLibrary[slot]) != 0) {
            g_pstLibrary[slot] = nullptr;
            Gfree(memory);
            return -1;
        }
        // A library made with FT_New_Library starts without font drivers or renderers; until they
        // are added, FT_New_Face can recognise no file.
        FT_Add_Default_Modules(g_pstLibrary[slot]);
        s_memory[slot] = memory;
    }
    if (FT_New_Face(g_pstLibrary[slot], path8, 0, &g_pstFace[slot]) != 0) {
        g_pstFace[slot] = nullptr;
        return -1;
    }
    return 0;
}

int32_t FTI_DeInitFont(void)
{
    if (g_bInitFont == 1 && g_nFontType == FONT_ENGINE_OUTLINE) {
        // The order inside the loop matters: face, then library, then memory record. Both FreeType
        // calls free their blocks through the record into the work buffer, so the buffer itself
        // may go only after all slots are done.
        for (int32_t i = 0; i < FONT_SLOT_COUNT; ++i) {
            if (g_pstFace[i] != nullptr)
                FT_Done_Face(g_pstFace[i]);
            g_pstFace[i] = nullptr;
            if (g_pstLibrary[i] != nullptr)
                FT_Done_Library(g_pstLibrary[i]);
            g_pstLibrary[i] = nullptr;
            Gfree(s_memory[i]);
            s_memory[i] = nullptr;
        }
        Gfree(g_pft_work_buf);
        g_pft_work_buf = nullptr;
        s_allocatorReady = false;
        std::memset(&s_RanAllocator, 0, sizeof(s_RanAllocator));
    }
    // The glyph cache and its pool are released for either engine, outside the outline branch.
    // Glyph pointers obtained earlier must not be used after this.
    GLYPH_DeInitialize();
    GLYPH_DeInitGlyphMemPool();
    g_bInitFont = 0;
    g_nFontType = FONT_ENGINE_OUTLINE;
    return 0;
}

int32_t FTI_WorkBufferInUse(void)
{
    if (!s_allocatorReady)
        return 0;
    return static_cast<int32_t>(s_RanAllocator.bytesAllocated - s_RanAllocator.bytesFreed);
}

// Whole pixels from the baseline to the top of the face, taken from 26.6 fixed point: 896 gives
// 14. The value follows the size last set on the face, so callers fetch a glyph of the wanted size
// through FTI_GetCharData first.
int32_t FTI_Ascender(int32_t slot)
{
    if (slot < 0 || slot >= FONT_SLOT_COUNT || g_pstFace[slot] == nullptr || g_pstFace[slot]->size == nullptr)
        return 0;
    return static_cast<int32_t>(g_pstFace[slot]->size->metrics.ascender >> 6);
}

// An unsuitable width becomes 1, not the nearest limit: with a 16 x 20 font, 16 is kept while 18
// turns into 1. The corrected value is written back to attr, so callers that must preserve the
// request pass a copy.
int32_t FTI_ClampHalo(tagGGITEXTATTR *attr)
{
    if (attr->nHaloWidth < 1 || attr->nHaloWidth > std::min(attr->nFontWidth, attr->nFontHeight))
        attr->nHaloWidth = 1;
    return attr->nHaloWidth;
}

// Returns a glyph from the cache, rendering and inserting it on a miss. attr is also an output:
// font size and halo width may come back corrected. The glyph stays in the cache, and callers do
// not free it. Null means bad arguments, a glyph too large or no room; a character that fails to
// render gives an empty glyph instead.
tagGGLYPH *FTI_GetCharData(int32_t slot, tagGGITEXTATTR *attr, uint16_t code)
{
    if (attr == nullptr || slot < 0 || slot >= FONT_SLOT_COUNT)
        return nullptr;
    // The Chinese face serves when the English face is not loaded.
    if (g_pstFace[slot] == nullptr)
        slot = FONT_SLOT_CHN;
    attr->nFontWidth = raiseFont(attr->nFontWidth);
    attr->nFontHeight = raiseFont(attr->nFontHeight);
    tagGGLYPHBUCKET *buckets = GLYPH_Buckets(GLYPH_GetHashIndex(attr->nFontWidth));
    if (buckets == nullptr)
        return nullptr;
    FT_Face face = g_pstFace[slot];
    const bool outline = g_nFontType == FONT_ENGINE_OUTLINE;
    // Sizes are in 1/64 point, and zero resolutions mean 72 dpi, so one point is one pixel and 16
    // becomes 1024. This runs before the cache lookup so that FTI_Ascender matches the requested
    // size even when the glyph is already cached.
    if (outline && face != nullptr)
        FT_Set_Char_Size(face, attr->nFontWidth * 64, attr->nFontHeight * 64, 0, 0);
    const int32_t angle = g_euGGIType == 0 ? attr->nAngle : 0;
    // A halo width outside 1..min(width, height) is 1; settling it before the
    // lookup keeps such requests from missing the cache every time.
    if (attr->nStyle == 1)
        FTI_ClampHalo(attr);
    tagGGLYPH *g = GLYPH_Find(buckets, code, attr->nStyle, attr->nAngle, attr->nHaloWidth);
    if (g != nullptr)
        return g;
    std::memset(s_staging, 0, sizeof(s_staging));
    if (!outline || face == nullptr)
        return emptyGlyph(buckets, code, attr, angle);
    // The software path needs bitmaps that are already rotated; the OpenGL path rotates its quads
    // and takes upright ones. The matrix is 16.16 fixed point, so a cosine of 0.5 is 32768.
    // FreeType keeps the transform on the face between loads, hence the explicit reset in the
    // other branch.
    if (g_euGGIType == 0) {
        FT_Matrix m;
        m.xx = static_cast<FT_Fixed>(Gcosx(attr->nAngle) * 65536);
        m.xy = static_cast<FT_Fixed>(-Gsinx(attr->nAngle) * 65536);
        m.yx = static_cast<FT_Fixed>(Gsinx(attr->nAngle) * 65536);
        m.yy = static_cast<FT_Fixed>(Gcosx(attr->nAngle) * 65536);
        FT_Vector delta = {0, 0};
        FT_Set_Transform(face, &m, &delta);
    } else {
        FT_Set_Transform(face, nullptr, nullptr);
    }
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Embedded bitmaps are skipped because the transform and smooth rendering need an outline. A
    // code the face lacks has index 0 and yields the face's missing-glyph shape, not a failure.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return emptyGlyph(buckets, code, attr, angle);
    FT_GlyphSlot slotRec = face->glyph;
    bool emptyCoverage = false;
    if (attr->nStyle == 1) {
        int32_t s = attr->nHaloWidth;
        if (s < 1 || s > attr->nFontWidth || s > attr->nFontHeight ||
            static_cast<int32_t>(slotRec->bitmap.width) + 2 * s > FTI_MAX_GLYPH_SIDE ||
            static_cast<int32_t>(slotRec->bitmap.rows) + 2 * s > FTI_MAX_GLYPH_SIDE) {
            s = 1;
            attr->nHaloWidth = 1;
        }
        // Emboldening enlarges the bitmap in place, which requires that the slot own the buffer.
        FT_GlyphSlot_Own_Bitmap(slotRec);
        // Strength is in 1/64 pixel, so s * 128 widens the bitmap by 2 * s pixels each way: a halo
        // of 1 turns 10 x 12 into 12 x 14. The bearings are not adjusted, so the drawing code
        // shifts halo glyphs by s to centre them behind the text.
        if (FT_Bitmap_Embolden(g_pstLibrary[slot], &slotRec->bitmap, s * 128, s * 128) != 0)
            emptyCoverage = true;
    }
    const FT_Bitmap &bm = slotRec->bitmap;
    int32_t width = static_cast<int32_t>(bm.width);
    int32_t rows = static_cast<int32_t>(bm.rows);
    int32_t mode = bm.pixel_mode == FT_PIXEL_MODE_MONO ? GLYPH_MODE_MONO : GLYPH_MODE_GRAY;
    // Eight pixels share a byte in mono mode, rounded up: a width of 10 takes 2 bytes. Grey
    // bitmaps use one byte per pixel.
    int32_t rowBytes = mode == GLYPH_MODE_MONO ? (width + 7) / 8 : width;
    if (emptyCoverage || bm.buffer == nullptr) {
        width = rows = 0;
        rowBytes = 0;
    }
    // Glyphs larger than the pools serve are refused.
    if (static_cast<int64_t>(rowBytes) * rows > GLYPH_MAX_BYTES)
        return nullptr;
    const int32_t absPitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int32_t r = 0; r < rows; ++r) {
        // A negative pitch means the rows are stored bottom first, so they are read in reverse
        // order; the staging copy is top-down in both cases.
        const uint8_t *src = bm.pitch >= 0 ? bm.buffer + static_cast<size_t>(r) * static_cast<size_t>(absPitch)
                                           : bm.buffer + static_cast<size_t>(rows - 1 - r) * static_cast<size_t>(absPitch);
        std::memcpy(s_staging + r * rowBytes, src, static_cast<size_t>(std::min(rowBytes, absPitch)));
    }
    g = GLYPH_Create(code, rowBytes, rows, s_staging, rowBytes);
    if (g == nullptr)
        return nullptr;
    g->nLeft = slotRec->bitmap_left;
    g->nTop = slotRec->bitmap_top;
    // Kept in 26.6 fixed point; users shift right by 6 when moving the pen. In the software path
    // the advance has been rotated with the glyph, so a slanted line has a vertical part as well.
    g->nAdvanceX = static_cast<int32_t>(slotRec->advance.x);
    g->nAdvanceY = static_cast<int32_t>(slotRec->advance.y);
    g->nPixelMode = mode;
    g->nPitch = rowBytes;
    g->nStyle = attr->nStyle;
    g->nHaloWidth = attr->nHaloWidth;
    g->nAngle = angle;
    // Mono glyphs record their width in bytes, not pixels; blit recovers the pixel columns as
    // nPitch * 8.
    if (mode == GLYPH_MODE_MONO)
        g->nWidth = rowBytes;
    GLYPH_Insert(buckets, g);
    return g;
}

// Sums the glyphs' widths and takes the tallest bitmap of each line, returning both through pack.
// Measuring goes through FTI_GetCharData, so it also fills the cache for the drawing that follows
// and may correct the sizes in attr. Glyphs that cannot be had are left out.
int32_t FTI_GetStringPixelSize(const GCHAR *text, int32_t count, tagGGITEXTATTR *attr)
{
    if (text == nullptr || attr == nullptr || g_bInitFont == 0 || text[0] == 0 || count < 1)
        return 0;
    FONT_AskLanguage();
    int64_t width = 0, height = 0;
    int32_t tallest = 0;
    // A rotated glyph's horizontal advance shrinks with the angle and is about zero at 90 degrees,
    // so bitmap widths are added up instead. Upright outline text uses the advances.
    const bool useWidth = g_nFontType == FONT_ENGINE_STROKE || (g_euGGIType == 0 && angleMod(attr->nAngle) != 0);
    for (int32_t i = 0; i < count && text[i] != 0; ++i) {
        if (text[i] == 9) {
            width += 4 * static_cast<int64_t>(attr->nFontWidth);
            continue;
        }
        if (text[i] == 10) {
            height += tallest;
            tallest = 0;
            continue;
        }
        const uint16_t c = foldedCode(text[i]);
        const tagGGLYPH *g = FTI_GetCharData(slotFor(c), attr, c);
        if (g == nullptr)
            continue;
        tallest = std::max(tallest, g->nRows);
        width += useWidth ? g->nWidth : (g->nAdvanceX >> 6);
    }
    if (width != 0)
        height += tallest;
    return pack(height, width);
}

/* ---- Shared routines ------------------------------------------------------------------- */

int32_t FTI_MinPowOf2(int32_t n)
{
    // Zero and negative values give 1, exact powers stay as they are and 100 gives 128. The bound
    // at 2^30 stops the shift from overflowing and the loop from running on.
    int32_t p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// Turns an anchor into the top-left pen position of a line. A right edge of zero means no earlier
// line has set the extent, and left and right alignment then centre the line on x. Halves are
// whole numbers: x = 100 and width 41 start at 80.
void FTI_GetTextPosition(tagFGCOORD *out, int32_t align, float x, float y, float left, float right, int32_t fontHeight,
                         int32_t width)
{
    if (out == nullptr)
        return;
    const int32_t w = width & 0xFFFF;
    if (align & GGI_ALIGN_CENTER)
        out->x = x - static_cast<float>(w / 2);
    else if (align & GGI_ALIGN_RIGHT)
        out->x = right > 0 ? right - static_cast<float>(w) : x - static_cast<float>(w / 2);
    else if (align & GGI_ALIGN_LEFT)
        out->x = right > 0 ? left : x - static_cast<float>(w / 2);
    else
        out->x = 0;
    out->y = y - static_cast<float>(fontHeight / 2);
}

// Turns (x, y) about the anchor (ax, ay). The angle is negated because the screen's y runs down,
// so positive angles turn counter-clockwise as seen: at 90 degrees a point 10 to the right of the
// anchor moves to 10 above it.
void FTI_RotateText(tagFGCOORD *out, int32_t angle, float x, float y, float ax, float ay)
{
    if (out == nullptr)
        return;
    const int32_t a = angleMod(angle);
    if (a == 0) {
        out->x = x;
        out->y = y;
        return;
    }
    const double t = -static_cast<double>(a) * kTwoPi / 360;
    const double c = Gcos(t), s = Gsin(t);
    out->x = static_cast<float>(ax + c * (x - ax) - s * (y - ay));
    out->y = static_cast<float>(ay + s * (x - ax) + c * (y - ay));
}

// Bilinear sample for one output pixel, drawn from the texel itself and its upper-left, left and
// upper neighbours. Texels outside the bitmap count as zero, so callers may go one past the last
// row and column to fade the edges out.
int32_t FTI_MixedAlpha(int32_t row, int32_t col, const uint8_t *bits, int32_t rows, int32_t width, float c1, float c2,
                       float c3, float c4)
{
    auto S = [&](int32_t r, int32_t c) -> float {
        return (r < 0 || r >= rows || c < 0 || c >= width) ? 0.0f : static_cast<float>(bits[r * width + c]);
    };
    return static_cast<int32_t>(c1 * S(row - 1, col - 1) + c2 * S(row, col - 1) + c3 * S(row - 1, col) +
                                c4 * S(row, col));
}

// The colour counterpart of FTI_MixedAlpha: alpha and pixels are filtered with the same weights.
// When the mixed alpha is zero the colour is not computed and 0 is returned; without an alpha
// array this is the outcome for every pixel.
uint16_t FTI_MipMapPixel(int32_t row, int32_t col, const uint16_t *pixels, const uint8_t *alpha, int32_t rows,
                         int32_t width, float c1, float c2, float c3, float c4, uint8_t *alphaOut)
{
    auto in = [&](int32_t r, int32_t c) { return r >= 0 && r < rows && c >= 0 && c < width; };
    auto A = [&](int32_t r, int32_t c) -> float { return in(r, c) && alpha ? alpha[r * width + c] : 0.0f; };
    const int32_t a = static_cast<int32_t>(c1 * A(row - 1, col - 1) + c2 * A(row, col - 1) + c3 * A(row - 1, col) +
                                           c4 * A(row, col));
    if (alphaOut != nullptr)
        *alphaOut = static_cast<uint8_t>(std::clamp(a, 0, 255));
    if (a == 0)
        return 0;
    // Each 565 field is unpacked, mixed and repacked separately, since weighting the packed value
    // would carry fractions of one channel into its neighbour.
    auto ch = [&](int32_t shift, int32_t mask) {
        auto P = [&](int32_t r, int32_t c) -> float {
            return in(r, c) && pixels ? static_cast<float>((pixels[r * width + c] >> shift) & mask) : 0.0f;
        };
        return static_cast<int32_t>(c1 * P(row - 1, col - 1) + c2 * P(row, col - 1) + c3 * P(row - 1, col) +
                                    c4 * P(row, col));
    };
    return static_cast<uint16_t>((ch(11, 0x1F) << 11) + (ch(5, 0x3F) << 5) + ch(0, 0x1F));
}

uint16_t FTI_Colour565(tagGRGBA colour)
{
    // Drops the low bits of each channel to fit 5, 6 and 5 bits: (255, 128, 0) becomes 0xF800 +
    // 0x0400 = 0xFC00.
    return static_cast<uint16_t>(((colour.r & 0xF8) << 8) | ((colour.g & 0xFC) << 3) | (colour.b >> 3));
}

void FTI_BlitCoverage(tagGBITMAP *target, const tagGGLYPH *glyph, float fx, float fy, uint16_t colour,
                      int32_t wholePixel)
{
    blit(target, glyph, fx, fy, colour, wholePixel, 0);
}

// The pen marks the top of the line, so the baseline lies one ascender below it, in the direction
// the text is turned. Upright, with ascender 14, glyph top 11 and pen y 100, the bitmap starts at
// 103. At 90 degrees the ascender moves the glyph sideways instead.
void FTI_DrawChar(tagGGIATTR *attr, const tagGGLYPH *glyph, int32_t slot, uint16_t colour, float penX, float penY,
                  const tagFTIDRAWOPT *opt)
{
    if (attr == nullptr || glyph == nullptr || opt == nullptr || !usableTarget(attr->pstTarget))
        return;
    const double a = angleMod(attr->stText.nAngle) * kTwoPi / 360;
    const int32_t asc = FTI_Ascender(slot);
    const float fx = static_cast<float>(penX + Gsin(a) * asc + glyph->nLeft);
    const float fy = static_cast<float>(penY + Gcos(a) * asc - glyph->nTop);
    blit(attr->pstTarget, glyph, fx, fy, colour, opt->bIntPos, opt->bHalo ? glyph->nHaloWidth : 0);
}

/* ---- Software drawing -------------------------------------------------------------------- */

int32_t FTI_DrawTextTTF(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (attr == nullptr || item == nullptr || item->pText == nullptr || item->nLineCount < 1)
        return 1;
    FONT_AskLanguage();
    g_stCanvas = *attr;
    attr->stText.nFontWidth = raiseFont(attr->stText.nFontWidth);
    attr->stText.nFontHeight = raiseFont(attr->stText.nFontHeight);
    if (attr->stText.nStyle == 1)
        FTI_ClampHalo(&attr->stText);
    tagGGITEXTATTR block = attr->stText;
    tagFTIDRAWOPT opt = {0, (block.nIntPos != 0 || g_bAntialias == 0) ? 1 : 0};
    const uint16_t halo = FTI_Colour565(block.stHaloColour);
    const uint16_t text = FTI_Colour565(block.stTextColour);
    // Both stay zero for the first line that is drawn, which FTI_GetTextPosition therefore
    // centres. Each drawn line then sets them to its own extent around the anchor for the line
    // after it.
    float left = 0, right = 0;
    const int32_t lines = std::min(item->nLineCount, GGI_TEXT_MAX_LINES);
    for (int32_t l = 0; l < lines; ++l) {
        const int32_t n = item->acLineLen[l];
        if (n <= 0)
            continue;
        // Measured upright so that the width is the length along the line; the pen start is worked
        // out for unrotated text and then turned about the anchor.
        tagGGITEXTATTR flat = block;
        flat.nAngle = 0;
        const int32_t w = FTI_GetStringPixelSize(item->pText, n, &flat) & 0xFFFF;
        tagFGCOORD pen;
        FTI_GetTextPosition(&pen, block.nAlign, item->fX, item->fY, left, right, block.nFontHeight, w);
        if (angleMod(block.nAngle) != 0)
            FTI_RotateText(&pen, block.nAngle, pen.x, pen.y, item->fX, item->fY);
        for (int32_t i = 0; i < n; ++i) {
            const uint16_t c = foldedCode(item->pText[i]);
            const int32_t slot = slotFor(c);
            if (block.nStyle == 1) {
                // FTI_GetCharData may rewrite the halo width for a glyph that grows too large.
                // Working on a copy keeps that correction from reaching the following characters.
                tagGGITEXTATTR haloBlock = block;
                const tagGGLYPH *hg = FTI_GetCharData(slot, &haloBlock, c);
                if (hg != nullptr) {
                    tagFTIDRAWOPT ho = opt;
                    ho.bHalo = 1;
                    FTI_DrawChar(attr, hg, slot, halo, pen.x, pen.y, &ho);
                }
            }
            tagGGITEXTATTR plain = block;
            plain.nStyle = 0;
            const tagGGLYPH *g = FTI_GetCharData(slot, &plain, c);
            if (g == nullptr)
                continue;
            FTI_DrawChar(attr, g, slot, text, pen.x, pen.y, &opt);
            pen.x += static_cast<float>(g->nAdvanceX >> 6);
            // FreeType's vertical advance points up, so it is subtracted. The pen follows the
            // plain glyph's advance, which keeps halo and text on the same positions.
            pen.y -= static_cast<float>(g->nAdvanceY >> 6);
        }
        // The item is used as a cursor: after the call its text pointer and y have moved past the
        // drawn lines. A caller that needs the original values has to keep them. Empty lines are
        // skipped without moving down.
        item->pText += n;
        left = item->fX - static_cast<float>(w >> 1);
        right = item->fX + static_cast<float>(w >> 1);
        item->fY += static_cast<float>(block.nFontHeight);
    }
    return 0;
}

/* ---- OpenGL ES glyph quads ----------------------------------------------------------------- */

namespace {

// Per glyph: three floats of position, four floats of box (offset x and y, then width and height)
// and one angle in degrees. Each array must have room for every character of the line.
struct QuadArrays {
    float *pos;
    float *box;
    int32_t *ang;
};

// One quad for entry i (FTI_DrawCharOpenGL).
int32_t drawCharOpenGL(const tagGGIATTR *attr, const tagGGITEXTATTR &block, const tagGGLYPH *g, int32_t slot,
                       float penX, float penY, float ax, float ay, const QuadArrays &q, int32_t i)
{
    if (attr == nullptr || g == nullptr)
        return 1;
    const float scale = block.fGLScale;
    FT_Face face = g_pstFace[slot];
    const int32_t asc = face && face->size ? static_cast<int32_t>(face->size->metrics.ascender >> 6) : 0;
    float x = penX + static_cast<float>(g->nLeft);
    float y = penY + static_cast<float>(asc) - scale * static_cast<float>(g->nTop);
    if (block.nIntPos != 0) {
        // Dropping the fraction affects screen mode alone, since the other branch below works from
        // the pen and the bearings and does not read x or y.
        x = static_cast<float>(static_cast<int32_t>(x));
        y = static_cast<float>(static_cast<int32_t>(y));
    }
    const float w = scale * static_cast<float>(g->nWidth), h = scale * static_cast<float>(g->nRows);
    q.ang[i] = block.nAngle;
    q.box[4 * i + 2] = w;
    q.box[4 * i + 3] = h;
    // On the screen the glyph's centre is turned about the anchor here, and the box offset is
    // zero. In the other modes each glyph keeps the label's anchor as its position and carries its
    // distance from it in the box, leaving the placement to the GL backend.
    if (attr->eDrawMode == GGI_DRAW_SCREEN) {
        tagFGCOORD c;
        FTI_RotateText(&c, block.nAngle, x + w / 2, y + h / 2, ax, ay);
        q.pos[3 * i] = c.x;
        q.pos[3 * i + 1] = c.y;
        q.box[4 * i] = 0;
        q.box[4 * i + 1] = 0;
    } else {
        const int32_t desc = face && face->size ? static_cast<int32_t>(face->size->metrics.descender >> 6) : 0;
        // The extra bit in the shift halves the line height while converting from 26.6: 1280 is 20
        // pixels, and this gives 10.
        const int32_t height = face && face->size ? static_cast<int32_t>(face->size->metrics.height >> 7) : 0;
        const int32_t halo = block.nStyle == 1 ? block.nHaloWidth : 0;
        q.pos[3 * i] = ax;
        q.pos[3 * i + 1] = ay;
        // The pen's distance from the anchor moves each glyph along its line
        // (to the quad's centre).
        q.box[4 * i] = (penX - ax) + static_cast<float>(g->nLeft) + w / 2;
        q.box[4 * i + 1] = static_cast<float>(desc + height - g->nTop + g->nRows / 2 - halo);
    }
    return 0;
}

// One line of quads (FTI_DrawTextCoordGL).
void drawTextCoordGL(tagGGIATTR *attr, const GCHAR *text, int32_t count, float left, float right, const QuadArrays &q,
                     float ax, float ay, int32_t width)
{
    tagGGITEXTATTR block = attr->stText;
    tagFGCOORD pen;
    FTI_GetTextPosition(&pen, block.nAlign, ax, ay, left, right, block.nFontHeight, width);
    if (block.nStyle != 0) {
        const int32_t s = FTI_ClampHalo(&block);
        // The halo bitmap is s pixels larger on every side but has the bearings of the plain
        // glyph, so starting s further left and up centres it behind the text.
        pen.x -= static_cast<float>(s);
        pen.y -= static_cast<float>(s);
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t c = foldedCode(text[i]);
        const int32_t slot = slotFor(c);
        const tagGGLYPH *g = FTI_GetCharData(slot, &block, c);
        if (g == nullptr)
            return;  // a missing glyph drops the whole line
        drawCharOpenGL(attr, block, g, slot, pen.x, pen.y, ax, ay, q, i);
        pen.x += block.fGLScale * static_cast<float>(g->nAdvanceX >> 6);
        pen.y -= block.fGLScale * static_cast<float>(g->nAdvanceY >> 6);
    }
    if (block.nTexMode == 0) {
        const tagGGLSTRING str = {text, count, q.pos, q.box, q.ang};
        GGL_DrawString(attr, &str);
    }
}

}  // namespace

int32_t FTI_DrawTextTTFGL(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (attr == nullptr || item == nullptr || item->pText == nullptr || static_cast<int8_t>(item->nLineCount) < 1)
        return 1;
    FONT_AskLanguage();
    // Reused between calls to spare an allocation for ordinary lines. The clearing also matters
    // for the third position value, which drawCharOpenGL does not write and which therefore stays
    // zero.
    static float s_pos[FTI_SHORT_LINE * 3];
    static float s_box[FTI_SHORT_LINE * 4];
    static int32_t s_ang[FTI_SHORT_LINE];
    std::memset(s_pos, 0, sizeof(s_pos));
    std::memset(s_box, 0, sizeof(s_box));
    std::memset(s_ang, 0, sizeof(s_ang));
    float left = 0, right = 0;
    const int32_t lines = std::min(item->nLineCount, GGI_TEXT_MAX_LINES);
    for (int32_t l = 0; l < lines; ++l) {
        const int32_t n = item->acLineLen[l];
        if (n <= 0)
            continue;
        g_stCanvas = *attr;
        const int32_t measured = FTI_GetStringPixelSize(item->pText, n, &attr->stText) & 0xFFFF;
        const int32_t w = static_cast<int32_t>(attr->stText.fGLScale * static_cast<float>(measured));
        std::unique_ptr<float[]> bigPos, bigBox;
        std::unique_ptr<int32_t[]> bigAng;
        QuadArrays q{s_pos, s_box, s_ang};
        // Lines of FTI_SHORT_LINE characters or more get zeroed arrays of their own. If memory
        // runs out the call returns 2, and lines already drawn remain.
        if (n >= FTI_SHORT_LINE) {
            bigPos.reset(new (std::nothrow) float[static_cast<size_t>(n) * 3]());
            bigBox.reset(new (std::nothrow) float[static_cast<size_t>(n) * 4]());
            bigAng.reset(new (std::nothrow) int32_t[static_cast<size_t>(n)]());
            if (!bigPos || !bigBox || !bigAng)
                return 2;
            q = QuadArrays{bigPos.get(), bigBox.get(), bigAng.get()};
        }
        // The halo is drawn as a complete line before the text, so no halo covers a neighbouring
        // letter. Clearing nStyle selects plain glyphs for the second pass, and the style is then
        // restored from g_stCanvas for the next line.
        if (attr->stText.nStyle != 0) {
            drawTextCoordGL(attr, item->pText, n, left, right, q, item->fX, item->fY, w);
            attr->stText.nStyle = 0;
        }
        drawTextCoordGL(attr, item->pText, n, left, right, q, item->fX, item->fY, w);
        attr->stText.nStyle = g_stCanvas.stText.nStyle;
        // A single-line item keeps its text pointer and y. With several lines both advance, and
        // the line's extent is kept for aligning the next one.
        if (item->nLineCount > 1) {
            left = item->fX - static_cast<float>(w) / 2;
            right = item->fX + static_cast<float>(w) / 2;
            item->pText += n;
            item->fY += static_cast<float>(attr->stText.nFontHeight);
        }
    }
    return 0;
}

/* ---- Label textures ------------------------------------------------------------------------- */

namespace {

// The style is part of the match, so a label's halo and its text have separate textures. Colour is
// not, because it is applied as a tint when the quad is drawn; a colour change needs no new
// texture.
bool sameLabel(const tagGPOITEXTURE &e, const tagGPOITEXTURE &q)
{
    // Mesh byte, label byte, 16-bit mesh word and the first two 32-bit words;
    // the last key word and the font height are not compared.
    return std::memcmp(e.stLabelKey, q.stLabelKey, 12) == 0 && e.nStyle == q.nStyle && e.nFontWidth == q.nFontWidth;
}

// Halo pass fell back to glyph quads: both passes are drawn already.
constexpr int32_t kFellBack = -2;

// Draws one pass of a label, building its texture first if the cache has none. block refers to the
// caller's attributes, so temporary changes to mode and style have to be undone before returning.
int32_t drawTextBitmap(tagGGIATTR *attr, tagGGITEXTITEM *item, bool haloPass)
{
    tagGGITEXTATTR &block = attr->stText;
    tagGPOITEXTURE query{};
    if (FONT_FindLabelTexture(&block, &query) != 0) {
        attr->stWords.nTexDraw = 1;
        // Block size and line offsets (FTI_GetDrawTextSize).
        const int32_t lines = std::min(item->nLineCount, GGI_TEXT_MAX_LINES);
        int32_t widths[GGI_TEXT_MAX_LINES] = {};
        int32_t maxw = 0, H = 0;
        for (int32_t l = 0, at = 0; l < lines; ++l) {
            const int32_t n = std::max<int32_t>(item->acLineLen[l], 0);
            const int32_t size = n > 0 ? FTI_GetStringPixelSize(item->pText + at, n, &block) : 0;
            widths[l] = size & 0xFFFF;
            H += (size >> 16) & 0xFFFF;
            maxw = std::max(maxw, widths[l]);
            at += n;
        }
        const int32_t s = block.nStyle == 1 ? FTI_ClampHalo(&block) : 0;
        // The halo adds s pixels on both sides of the widest line: 100 with a halo of 2 gives 104.
        int32_t W = maxw + 2 * s;
        // Render into the label buffer (FTI_CopyTextMemory).
        const int32_t texW = FTI_MinPowOf2(W + block.nFontWidth);
        const int32_t texH = FTI_MinPowOf2(H + block.nFontHeight);
        if (texW > FTI_LABEL_MAX_WIDTH || texH > FTI_LABEL_MAX_HEIGHT || g_pTextTexture == nullptr) {
            // Too large for a label texture: glyph quads draw the label (both passes).
            const int32_t mode = block.nTexMode;
            const int32_t style = block.nStyle;
            block.nTexMode = 0;
            // The style saved at the start of the label is put back so that the quad path draws
            // halo and text together, even when the text pass is the one that falls back. Mode 0
            // is what makes drawTextCoordGL submit its quads.
            block.nStyle = g_stCanvas.stText.nStyle;
            FTI_DrawTextTTFGL(attr, item);
            block.nTexMode = mode;
            block.nStyle = style;
            return haloPass ? kFellBack : -1;
        }
        std::memset(g_pTextTexture, 0, FONT_TEXT_TEXTURE_BYTES);
        for (int32_t l = 0, at = 0; l < lines; ++l) {
            const int32_t n = std::max<int32_t>(item->acLineLen[l], 0);
            // Centres each line on the widest: with 100 as the maximum, a line of 60 starts at 20.
            int32_t penX = (maxw >> 1) - (widths[l] >> 1);
            const int32_t penY = l * block.nFontHeight;
            for (int32_t i = 0; i < n; ++i) {
                const GCHAR unit = item->pText[at + i];
                if (unit == 0)
                    break;
                const uint16_t c = foldedCode(unit);
                const int32_t slot = slotFor(c);
                const tagGGLYPH *g = FTI_GetCharData(slot, &block, c);
                if (g == nullptr)
                    continue;
                const int32_t y0 = std::max(penY + FTI_Ascender(slot) - g->nTop, 0);
                const int32_t x0 = std::max(penX + g->nLeft, 0);
                for (int32_t r = 0; r < g->nRows; ++r) {
                    if (y0 + r >= texH)
                        break;
                    for (int32_t cc = 0; cc < g->nWidth && x0 + cc < texW; ++cc) {
                        uint8_t &dst = g_pTextTexture[(y0 + r) * texW + x0 + cc];
                        // Neighbouring glyphs can overlap, so coverage is added and capped: 200
                        // plus 100 stores 255 instead of wrapping round to 44.
                        dst = static_cast<uint8_t>(std::min(255, dst + g->aBits[r * g->nWidth + cc]));
                    }
                }
                if (i == n - 1)
                    W = std::max(W, x0 + g->nWidth);
                // The measured height adds up bitmap heights, while lines are placed one font
                // height apart and lowered by the ascender. Taking the real bottom of the last
                // line keeps the quad from cutting it off; W is widened in the same way by each
                // line's last glyph.
                if (l == lines - 1)
                    H = std::max(H, y0 + g->nRows);
                penX += g->nAdvanceX >> 6;
            }
            at += n;
        }
        // Upload and record (FTI_PoiGenTexture).
        if (FONT_StoreLabelTexture(attr, &query, block.nFontHeight, W, H, texW, texH) == 0)
            return 0;
    }
    const float scale = block.fGLScale;
    const float lift = haloPass ? scale * static_cast<float>(FTI_ClampHalo(&block)) : 0.0f;
    FONT_DrawLabelTexture(attr, &query, item->fX, item->fY, scale, block.nFontHeight, lift,
                          haloPass ? &block.stHaloColour : &block.stTextColour);
    return 0;
}

}  // namespace

int32_t FTI_DrawTextTexture(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (attr == nullptr || item == nullptr || item->pText == nullptr || item->nLineCount < 1)
        return 1;
    FONT_AskLanguage();
    g_stCanvas = *attr;
    attr->stText.nFontWidth = raiseFont(attr->stText.nFontWidth);
    attr->stText.nFontHeight = raiseFont(attr->stText.nFontHeight);
    const int32_t style = attr->stText.nStyle;
    // The halo pass comes first so that the text lies over it, and each pass looks up its own
    // texture. If the halo pass fell back to quads the text is on screen already, so a second pass
    // would draw it twice.
    if (style == 1) {
        if (drawTextBitmap(attr, item, true) == kFellBack)
            return -1;
        attr->stText.nStyle = 0;
    }
    const int32_t result = drawTextBitmap(attr, item, false);
    attr->stText.nStyle = style;
    return result;
}

// Searches the table from the front and, on a match, copies the texture and its sizes into query;
// the key fields are left alone. Null is answered like a miss, with -1, which makes the caller
// build a texture.
int32_t FTI_IsPoiTexture(tagGPOITEXTURE *query)
{
    if (query == nullptr)
        return -1;
    for (int32_t i = 0; i < g_stPoiMgr.nCount; ++i) {
        const tagGPOITEXTURE &e = g_stPoiMgr.astTexture[i];
        if (sameLabel(e, *query)) {
            query->unTexture = e.unTexture;
            query->nTextWidth = e.nTextWidth;
            query->nTextHeight = e.nTextHeight;
            query->nTexWidth = e.nTexWidth;
            query->nTexHeight = e.nTexHeight;
            return 0;
        }
    }
    return -1;
}

void FTI_ReleasePoiTex(void)
{
    for (int32_t i = 0; i < g_stPoiMgr.nCount; ++i) {
        // GGL_BitmapDelTexture takes a bitmap, so an otherwise empty one carries the texture. The
        // textures must be deleted before the table is cleared, as it holds the names needed to
        // delete them.
        tagGBITMAP b{};
        b.unTexture = g_stPoiMgr.astTexture[i].unTexture;
        GGL_BitmapDelTexture(&b);
    }
    std::memset(&g_stPoiMgr, 0, sizeof(g_stPoiMgr));
}

// Deletes the label textures of one mesh and closes the gaps. Key byte 1, the label byte, is not
// compared, so all labels of the mesh go, in either style.
void FTI_ReleasePoiTex2Net(int32_t meshWordA, int32_t meshWordB)
{
    const uint32_t a = static_cast<uint32_t>(meshWordA);
    // The first word packs two key parts: 0x12340056 gives the mesh word 0x1234 and the mesh byte
    // 0x56. Bits 8 to 15 are ignored.
    const uint16_t mesh16 = static_cast<uint16_t>(a >> 16);
    const uint8_t meshByte = static_cast<uint8_t>(a & 0xFF);
    const uint32_t mesh32 = static_cast<uint32_t>(meshWordB);
    int32_t kept = 0;
    for (int32_t i = 0; i < g_stPoiMgr.nCount; ++i) {
        const tagGPOITEXTURE &e = g_stPoiMgr.astTexture[i];
        // The key is held as bytes, low byte first, and is put together by shifts, so the
        // comparison does not depend on the alignment of the key or the byte order of the machine.
        const uint16_t k16 = static_cast<uint16_t>(e.stLabelKey[2] | (e.stLabelKey[3] << 8));
        const uint32_t k32 = static_cast<uint32_t>(e.stLabelKey[4]) | (static_cast<uint32_t>(e.stLabelKey[5]) << 8) |
                             (static_cast<uint32_t>(e.stLabelKey[6]) << 16) | (static_cast<uint32_t>(e.stLabelKey[7]) << 24);
        if (k16 == mesh16 && e.stLabelKey[0] == meshByte && k32 == mesh32) {
            tagGBITMAP b{};
            b.unTexture = e.unTexture;
            GGL_BitmapDelTexture(&b);
            continue;
        }
        // Compacts in place: kept is at most i, so no unread entry is overwritten, and the
        // survivors keep their order. With five entries of which 1 and 3 match, entries 0, 2 and 4
        // end up at 0, 1 and 2 and the count becomes 3.
        g_stPoiMgr.astTexture[kept++] = e;
    }
    g_stPoiMgr.nCount = kept;
}
