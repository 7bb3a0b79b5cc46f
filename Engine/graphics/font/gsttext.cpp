/*
 * Stroke-font text operations (STI_*): glyphs from the rasteriser into the
 * glyph cache, measuring, software drawing, OpenGL ES glyph quads and label
 * textures. They follow the outline-font operations with the differences the
 * stroke font brings: no face choice, no halo, no rotation of glyphs, glyph
 * widths from the font's width tables and no bearings.
 */
#include "Engine/graphics/font/gstfont.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Engine/graphics/font/gftext.h"

namespace {

// Glyphs are rasterised on demand into one static staging buffer, stored in the glyph cache as
// 0..255 coverage, and used in three ways: blitted into a bitmap, drawn as GL quads, or composed
// into a whole-label texture. STI_InitFont must come first, because it sets up the glyph pool and
// the g_STLogFont template that rendering and measuring share. Drawing measures a line, places the
// pen, then fetches glyphs through STI_GetCharData. The working buffers are static or global, so
// two threads must not draw at once.
constexpr int32_t kLevels = 16;
uint8_t s_staging[FTI_STAGING_BYTES];

void codeBytes(uint16_t code, uint8_t out[2])
{
    // Low byte first, whatever the processor's byte order: 0x4E2D becomes 0x2D, 0x4E.
    out[0] = static_cast<uint8_t>(code & 0xFF);
    out[1] = static_cast<uint8_t>(code >> 8);
}

int32_t raiseFont(int32_t v) { return v < GLYPH_MIN_FONT ? GLYPH_MIN_FONT : v; }

}  // namespace

/* ---- Text ------------------------------------------------------------------------------ */

int32_t STI_InitFont(const GCHAR *path)
{
    if (path == nullptr)
        return 1;
    // The pool is set up once. A later call, to change fonts or retry a failed load, finds the
    // flag set and goes straight to LoadFont.
    if (g_bInitFont == 0) {
        if (GLYPH_InitGlyphMemPool() != 0)
            return -1;
        g_bInitFont = 1;
    }
    // Set before the load, so the stroke engine stays selected even when LoadFont fails and -1 is
    // returned.
    g_nFontType = FONT_ENGINE_STROKE;
    if (LoadFont(path) == 0)
        return -1;
    // The values are positional and must keep the field order of tagSTLOGFONT. The 64 x 64 size
    // does not limit glyphs: STI_GetCharData copies this template and puts in its own width and
    // height.
    g_STLogFont = tagSTLOGFONT{64, 64, 2, kLevels, 0, -1, 1, -1, -1, 0, 0};
    return 0;
}

int32_t STI_DeInitFont(void)
{
    if (stf_pfontbuf != nullptr)
        ReleaseFont();
    GLYPH_DeInitialize();
    GLYPH_DeInitGlyphMemPool();
    // With the flag cleared, the next STI_InitFont builds the pool again.
    g_bInitFont = 0;
    return 0;
}

tagGGLYPH *STI_GetCharData(tagGGITEXTATTR *attr, uint16_t code)
{
    if (attr == nullptr)
        return nullptr;
    // The raised sizes go back into the caller's block, so the caller sees the size actually used
    // for the lookup and the rendering.
    attr->nFontWidth = raiseFont(attr->nFontWidth);
    attr->nFontHeight = raiseFont(attr->nFontHeight);
    tagGGLYPHBUCKET *buckets = GLYPH_Buckets(GLYPH_GetHashIndex(attr->nFontWidth));
    if (buckets == nullptr)
        return nullptr;
    tagGGLYPH *g = GLYPH_Find(buckets, code, attr->nStyle, 0, 0);
    if (g != nullptr)
        return g;
    const int32_t fw = attr->nFontWidth, fh = attr->nFontHeight;
    // Cells larger than the glyph pools serve are refused.
    if (static_cast<int64_t>(fw) * fh > GLYPH_MAX_BYTES)
        return nullptr;
    // The buffer is shared by successive glyphs; without the clear, pixels of an earlier one could
    // show wherever the rasteriser writes nothing.
    std::memset(s_staging, 0, sizeof(s_staging));
    int32_t w = fw, h = fh;
    uint8_t chars[2];
    codeBytes(code, chars);
    tagSTLOGFONT lf = g_STLogFont;
    lf.nWidth = fw;
    lf.nHeight = fh;
    // w and h go in as the full cell and may come back smaller, as for half-width characters.
    GetCharData(&w, &h, chars, s_staging, &lf);
    // Keeps w * h within the cell whose size was checked above, whatever the rasteriser reported.
    w = std::clamp(w, 0, fw);
    h = std::clamp(h, 0, fh);
    g = GLYPH_Create(code, w, h, s_staging, fw);
    if (g == nullptr)
        return nullptr;
    // Stretches the rasteriser's values to 8-bit coverage in place: 0 and 1 give 0, 2 gives 8, 17
    // gives 128, 31 gives 240, and 32 or more gives 255. This runs once, before the glyph is
    // cached, so a cache hit must not repeat it.
    for (int32_t i = 0; i < w * h; ++i) {
        const uint8_t v = g->aBits[i];
        g->aBits[i] = v == 0 ? 0 : (v >= 32 ? 255 : static_cast<uint8_t>((v - 1) * 8));
    }
    g->nStyle = attr->nStyle;
    g->nPixelMode = GLYPH_MODE_GRAY;
    GLYPH_Insert(buckets, g);
    return g;
}

int32_t STI_GetStringPixelSize(const GCHAR *text, int32_t count, tagGGITEXTATTR *attr)
{
    if (text == nullptr || attr == nullptr || stf_pfont_states == nullptr)
        return 0;
    // The result is passed on unmasked; lineWidth keeps just its low 16 bits when it needs a pixel
    // width.
    return GetTextWidth(text, count, attr->nFontWidth, attr->nFontHeight, 2, g_STLogFont.nHalfSet);
}

namespace {

bool validItem(const tagGGIATTR *attr, const tagGGITEXTITEM *item)
{
    return attr != nullptr && item != nullptr && item->pText != nullptr && item->nLineCount >= 1;
}

int32_t lineWidth(const GCHAR *text, int32_t n, const tagGGITEXTATTR &block)
{
    return GetTextWidth(text, n, block.nFontWidth, block.nFontHeight, 2, g_STLogFont.nHalfSet) & 0xFFFF;
}

uint16_t folded(GCHAR unit)
{
    // The folding works in place, so it is given a copy and the caller's text stays unchanged.
    uint16_t c = unit;
    FTI_UnicodeCHN(&c);
    return c;
}

}  // namespace

int32_t STI_DrawTextTTF(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (!validItem(attr, item))
        return 1;
    g_stCanvas = *attr;
    attr->stText.nFontWidth = raiseFont(attr->stText.nFontWidth);
    attr->stText.nFontHeight = raiseFont(attr->stText.nFontHeight);
    tagGGITEXTATTR block = attr->stText;
    const uint16_t colour = FTI_Colour565(block.stTextColour);
    // Whole-pixel placement applies when the block asks for it or when antialiasing is off.
    const int32_t whole = (block.nIntPos != 0 || g_bAntialias == 0) ? 1 : 0;
    // Edges of the previously drawn line, handed to FTI_GetTextPosition to place the next one;
    // both are 0 for the first.
    float left = 0, right = 0;
    const int32_t lines = std::min(item->nLineCount, GGI_TEXT_MAX_LINES);
    for (int32_t l = 0; l < lines; ++l) {
        const int32_t n = item->acLineLen[l];
        // An empty line is skipped before any state changes, so it adds no height and leaves the
        // edges of the line before it.
        if (n <= 0)
            continue;
        const int32_t w = lineWidth(item->pText, n, block);
        tagFGCOORD pen;
        FTI_GetTextPosition(&pen, block.nAlign, item->fX, item->fY, left, right, block.nFontHeight, w);
        for (int32_t i = 0; i < n; ++i) {
            const tagGGLYPH *g = STI_GetCharData(&block, folded(item->pText[i]));
            if (g == nullptr)
                continue;
            FTI_BlitCoverage(attr->pstTarget, g, pen.x, pen.y, colour, whole);
            // A glyph without width, such as a blank, still moves the pen by half the font width:
            // 12 pixels at width 24. A glyph that could not be made moves it not at all.
            pen.x += g->nWidth > 0 ? static_cast<float>(g->nWidth) : static_cast<float>(block.nFontWidth / 2);
        }
        // The item itself is the cursor: its text pointer and y end up past the drawn lines, so a
        // caller must reset them before drawing it again.
        item->pText += n;
        left = item->fX - static_cast<float>(w >> 1);
        right = item->fX + static_cast<float>(w >> 1);
        item->fY += static_cast<float>(block.nFontHeight);
    }
    return 0;
}

int32_t STI_DrawTextTTFGL(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (attr == nullptr || item == nullptr || item->pText == nullptr || static_cast<int8_t>(item->nLineCount) < 1)
        return 1;
    static float s_pos[FTI_SHORT_LINE * 3];
    static float s_box[FTI_SHORT_LINE * 4];
    static int32_t s_ang[FTI_SHORT_LINE];
    attr->stText.nFontWidth = raiseFont(attr->stText.nFontWidth);
    attr->stText.nFontHeight = raiseFont(attr->stText.nFontHeight);
    float left = 0, right = 0;
    const int32_t lines = std::min(item->nLineCount, GGI_TEXT_MAX_LINES);
    for (int32_t l = 0; l < lines; ++l) {
        const int32_t n = item->acLineLen[l];
        if (n <= 0)
            continue;
        g_stCanvas = *attr;
        tagGGITEXTATTR block = attr->stText;
        const float scale = block.fGLScale;
        const int32_t w = lineWidth(item->pText, n, block);
        std::unique_ptr<float[]> bigPos, bigBox;
        std::unique_ptr<int32_t[]> bigAng;
        float *pos = s_pos, *box = s_box;
        int32_t *ang = s_ang;
        // Lines of FTI_SHORT_LINE characters or more get zeroed heap arrays, freed at the end of
        // this pass. A failed allocation returns 2, with earlier lines already drawn.
        if (n >= FTI_SHORT_LINE) {
            bigPos.reset(new (std::nothrow) float[static_cast<size_t>(n) * 3]());
            bigBox.reset(new (std::nothrow) float[static_cast<size_t>(n) * 4]());
            bigAng.reset(new (std::nothrow) int32_t[static_cast<size_t>(n)]());
            if (!bigPos || !bigBox || !bigAng)
                return 2;
            pos = bigPos.get();
            box = bigBox.get();
            ang = bigAng.get();
        } else {
            // Entries are indexed by character, not by glyph drawn. Clearing them gives a skipped
            // character a zero-sized quad instead of one left from an earlier line.
            std::memset(s_pos, 0, sizeof(s_pos));
            std::memset(s_box, 0, sizeof(s_box));
            std::memset(s_ang, 0, sizeof(s_ang));
        }
        tagFGCOORD pen;
        FTI_GetTextPosition(&pen, block.nAlign, item->fX, item->fY, left, right, block.nFontHeight, w);
        for (int32_t i = 0; i < n; ++i) {
            const tagGGLYPH *g = STI_GetCharData(&block, folded(item->pText[i]));
            if (g == nullptr)
                continue;
            float x = pen.x, y = pen.y;
            // Only the drawn position is cut to whole pixels; the pen keeps its fraction. From
            // 10.7 with a 12 pixel advance, glyphs land at 10 and 22, and rounding does not build
            // up.
            if (block.nIntPos != 0) {
                x = static_cast<float>(static_cast<int32_t>(x));
                y = static_cast<float>(static_cast<int32_t>(y));
            }
            const float qw = scale * static_cast<float>(g->nWidth), qh = scale * static_cast<float>(g->nRows);
            ang[i] = block.nAngle;
            box[4 * i + 2] = qw;
            box[4 * i + 3] = qh;
            if (attr->eDrawMode == GGI_DRAW_SCREEN) {
                tagFGCOORD c;
                // Quads are placed by their centre, so the centre is what turns around the item's
                // anchor.
                FTI_RotateText(&c, block.nAngle, x + qw / 2, y + qh / 2, item->fX, item->fY);
                pos[3 * i] = c.x;
                pos[3 * i + 1] = c.y;
            } else {
                // 3D: the anchor, with the pen's distance from it moving each
                // glyph along its line (to the quad's centre).
                pos[3 * i] = item->fX;
                pos[3 * i + 1] = item->fY;
                // With the anchor at 100, the pen at 88 and a quad 24 wide, the offset is 0: the
                // glyph is centred on the anchor.
                box[4 * i] = pen.x - item->fX + qw / 2;
            }
            pen.x += scale * static_cast<float>(g->nWidth);
        }
        const tagGGLSTRING str = {item->pText, n, pos, box, ang};
        GGL_DrawString(attr, &str);
        // A single-line item is left as it was; with several lines, the text pointer and y move on
        // as lines are drawn.
        if (item->nLineCount > 1) {
            left = item->fX - static_cast<float>(w) / 2;
            right = item->fX + static_cast<float>(w) / 2;
            item->pText += n;
            item->fY += static_cast<float>(block.nFontHeight);
        }
    }
    return 0;
}

int32_t STI_DrawTextTexture(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (!validItem(attr, item))
        return 1;
    g_stCanvas = *attr;
    attr->stText.nFontWidth = raiseFont(attr->stText.nFontWidth);
    attr->stText.nFontHeight = raiseFont(attr->stText.nFontHeight);
    tagGGITEXTATTR block = attr->stText;
    tagGPOITEXTURE entry{};
    // Non-zero means no stored label matched, so one is composed here; otherwise control goes
    // straight to the drawing call at the end.
    if (FONT_FindLabelTexture(&block, &entry) != 0) {
        attr->stWords.nTexDraw = 1;
        const int32_t lines = std::min(item->nLineCount, GGI_TEXT_MAX_LINES);
        int32_t widths[GGI_TEXT_MAX_LINES] = {};
        int32_t W = 0;
        const int32_t H = lines * block.nFontHeight;
        for (int32_t l = 0, at = 0; l < lines; ++l) {
            const int32_t n = std::max<int32_t>(item->acLineLen[l], 0);
            widths[l] = lineWidth(item->pText + at, n, block);
            W = std::max(W, widths[l]);
            at += n;
        }
        // One extra font cell in each direction leaves room for glyphs that run past the measured
        // size.
        const int32_t texW = FTI_MinPowOf2(W + block.nFontWidth);
        const int32_t texH = FTI_MinPowOf2(H + block.nFontHeight);
        // Falls back to separate quads. The item has not been modified yet, since the measuring
        // pass walks the text with its own offset.
        if (texW > FTI_LABEL_MAX_WIDTH || texH > FTI_LABEL_MAX_HEIGHT || g_pTextTexture == nullptr)
            return STI_DrawTextTTFGL(attr, item);
        std::memset(g_pTextTexture, 0, FONT_TEXT_TEXTURE_BYTES);
        int32_t outW = W, outH = H;
        for (int32_t l = 0, at = 0; l < lines; ++l) {
            const int32_t n = std::max<int32_t>(item->acLineLen[l], 0);
            // Centres each line in the widest one: with W = 200 and a line of 120, it starts at
            // 100 - 60 = 40.
            int32_t penX = (W >> 1) - (widths[l] >> 1);
            const int32_t top = l * block.nFontHeight;
            for (int32_t i = 0; i < n; ++i) {
                const GCHAR unit = item->pText[at + i];
                // A zero unit ends the line early, but the offset still moves by the full stored
                // length, so the next line starts in the right place.
                if (unit == 0)
                    break;
                const tagGGLYPH *g = STI_GetCharData(&block, folded(unit));
                if (g == nullptr)
                    continue;
                for (int32_t r = 0; r < g->nRows; ++r) {
                    const int32_t y = top + r;
                    if (y < 0 || y >= texH)
                        continue;
                    for (int32_t c = 0; c < g->nWidth; ++c) {
                        const int32_t x = penX + c;
                        // Rows of the buffer are texW bytes apart, not W, while glyph rows are
                        // packed at the glyph's own width.
                        if (x >= 0 && x < texW)
                            g_pTextTexture[y * texW + x] = g->aBits[r * g->nWidth + c];
                    }
                }
                // The stored size grows when a glyph passes the measured width, so its last
                // columns are not cut off.
                outW = std::max(outW, penX + g->nWidth);
                if (l == lines - 1)
                    outH = std::max(outH, top + g->nRows);
                penX += g->nWidth;
            }
            at += n;
        }
        // A zero result ends the call with nothing drawn, and the return value is still 0.
        if (FONT_StoreLabelTexture(attr, &entry, block.nFontHeight, outW, outH, texW, texH) == 0)
            return 0;
    }
    FONT_DrawLabelTexture(attr, &entry, item->fX, item->fY, block.fGLScale, block.nFontHeight, 0.0f,
                          &block.stTextColour);
    return 0;
}
