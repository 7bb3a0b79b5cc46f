/*
 * Text front (see gfont.h): dispatch to the active font engine, character
 * classes and face choice, the GL glyph callback.
 */
#include "Engine/graphics/font/gfont.h"

#include "Engine/graphics/font/gftext.h"
#include "Engine/graphics/font/gglyph.h"
#include "Engine/graphics/font/gstfont.h"

#include <cstring>

// Routes text calls to the stroke or outline engine according to g_nFontType and keeps finished
// label textures for reuse. A glyph request folds the character, refreshes the language slot, then
// asks the active engine for a bitmap. For labels, the lookup writes the key into an entry,
// storing uploads the pixels in g_pTextTexture and appends that entry to g_stPoiMgr, and drawing
// places the texture around a point. Storing therefore relies on an entry whose key fields the
// lookup has already filled.
int32_t g_nFontType = FONT_ENGINE_OUTLINE;
int32_t g_bInitFont = 0;
int32_t g_euFontType = FONT_SLOT_CHN;
tagGGIATTR g_stCanvas;

namespace {

constexpr uint16_t kFullWidthFirst = 0xFF00;
constexpr uint16_t kFullWidthLast = 0xFF5F;
// The sum is cut to 16 bits, so adding this maps full-width forms onto ASCII: 0xFF21 + 0x0120 =
// 0x10041, which becomes 0x0041, 'A'. The range ends land on 0x20 and 0x7F.
constexpr uint16_t kFullWidthFold = 0x0120;
constexpr int32_t kLanguageEnglish = 1;

struct Range {
    uint16_t first, last;
};
// Both ends of a range are inclusive.
constexpr Range kCjk[] = {{0x4E00, 0x9FA5}, {0x3001, 0x3011}, {0x3400, 0x4DB5},
                          {0xF900, 0xFA6A}, {0x3220, 0x3243}, {0xFE30, 0xFE6B}};

bool strokeActive() { return g_nFontType == FONT_ENGINE_STROKE; }

}  // namespace

// Folds a full-width code in place, then classifies the result: 1 for the CJK ranges, 0 for 0x0001
// to 0x00FF, -1 for anything else, including code 0 and a null pointer. Folding comes first, so a
// full-width letter is classed as 0.
int32_t FTI_UnicodeCHN(uint16_t *code)
{
    if (code == nullptr)
        return -1;
    if (*code >= kFullWidthFirst && *code <= kFullWidthLast)
        *code = static_cast<uint16_t>(*code + kFullWidthFold);
    for (const Range &r : kCjk)
        if (*code >= r.first && *code <= r.last)
            return 1;
    if (*code >= 0x0001 && *code <= 0x00FF)
        return 0;
    return -1;
}

void FONT_AskLanguage(void)
{
    // Without a language callback the value is 0, which selects the Chinese slot.
    const int32_t language = g_stParam.pfnGetLanguage != nullptr ? g_stParam.pfnGetLanguage() : 0;
    g_euFontType = language == kLanguageEnglish ? FONT_SLOT_ENG : FONT_SLOT_CHN;
}

// Expects a code already folded by FTI_UnicodeCHN and a current g_euFontType; an unfolded 0xFF21
// would get the Chinese face even in English.
int32_t FONT_FaceSlotFor(uint16_t foldedCode)
{
    if (g_euFontType == FONT_SLOT_ENG && foldedCode >= 0x0001 && foldedCode <= 0x00FF)
        return FONT_SLOT_ENG;
    return FONT_SLOT_CHN;
}

// The kind argument, not g_nFontType, picks the loader here. A null path returns 1 and an unknown
// kind -1.
int32_t FONT_InitFont(int32_t kind, const GCHAR *path)
{
    if (path == nullptr)
        return 1;
    if (kind == FONT_KIND_STROKE)
        return STI_InitFont(path);
    if (kind == FONT_KIND_CHN || kind == FONT_KIND_ENG)
        return FTI_InitFont(kind, path);
    return -1;
}

int32_t FONT_DeInitFont(void)
{
    if (strokeActive())
        STI_DeInitFont();
    else
        FTI_DeInitFont();
    return 0;
}

// Returns 1 with the outputs set, or 0 with them untouched. *bits points into the engine's glyph
// record, so the caller must not free it.
int32_t FONT_GetCharBmpFunc(uint16_t code, int32_t size, int32_t style, const uint8_t **bits, int32_t *width,
                            int32_t *rows)
{
    if (bits == nullptr || width == nullptr || rows == nullptr)
        return 0;
    uint16_t c = code;
    // Called only for the folding; the class it returns is not needed.
    FTI_UnicodeCHN(&c);
    FONT_AskLanguage();
    // Works on a copy, so the requested size and style do not leak into the shared canvas
    // attributes.
    tagGGITEXTATTR block = g_stCanvas.stText;
    block.nFontWidth = size;
    block.nFontHeight = size;
    block.nStyle = style;
    const tagGGLYPH *g = strokeActive() ? STI_GetCharData(&block, c) : FTI_GetCharData(FONT_FaceSlotFor(c), &block, c);
    if (g == nullptr)
        return 0;
    *bits = g->aBits;
    *width = g->nWidth;
    *rows = g->nRows;
    return 1;
}

int32_t FONT_DrawText(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    return strokeActive() ? STI_DrawTextTTF(attr, item) : FTI_DrawTextTTF(attr, item);
}

int32_t FONT_DrawTextGL(tagGGIATTR *attr, tagGGITEXTITEM *item)
{
    if (attr == nullptr || item == nullptr)
        return 1;
    if (attr->stText.nTexMode == 1)
        return strokeActive() ? STI_DrawTextTexture(attr, item) : FTI_DrawTextTexture(attr, item);
    return strokeActive() ? STI_DrawTextTTFGL(attr, item) : FTI_DrawTextTTFGL(attr, item);
}

int32_t FONT_GetTextPixelSize(tagGGIATTR *attr, const GCHAR *text, int32_t count)
{
    if (attr == nullptr || text == nullptr)
        return 0;
    return strokeActive() ? STI_GetStringPixelSize(text, count, &attr->stText)
                          : FTI_GetStringPixelSize(text, count, &attr->stText);
}

int32_t FONT_SetFontInfo(const uint8_t *widths, int32_t count) { return GLYPH_Initialize(widths, count); }

void FONT_ReleasePoiTex(void) { FTI_ReleasePoiTex(); }

// Only the first two arguments have an effect.
void FONT_ReleasePoiTex2Net(int32_t a, int32_t b, int32_t c, int32_t d)
{
    (void)c;
    (void)d;
    FTI_ReleasePoiTex2Net(a, b);
}

void FONT_Clearglyph(void) { GLYPH_Clear(); }

int32_t FONT_FindLabelTexture(const tagGGITEXTATTR *block, tagGPOITEXTURE *entry)
{
    std::memcpy(entry->stLabelKey, block->stLabelKey, sizeof(entry->stLabelKey));
    entry->nStyle = block->nStyle;
    entry->nFontWidth = block->nFontWidth;
    return FTI_IsPoiTexture(entry);
}

int32_t FONT_StoreLabelTexture(tagGGIATTR *attr, tagGPOITEXTURE *entry, int32_t fontHeight, int32_t textW,
                               int32_t textH, int32_t texW, int32_t texH)
{
    tagGBITMAP label{};
    label.nID = -1;
    label.nWidth = texW;
    label.nHeight = texH;
    label.nBytesPerPixel = 1;
    label.nPitch = texW;
    label.nBitsPerPixel = 8;
    label.ePixelFormat = GPF_A;
    label.pPixels = g_pTextTexture;
    label.nPixelBytes = texW * texH;
    GGL_BitmapGenTexture(&label, attr->unTexOption);
    // Leaving before the eviction keeps the cached labels intact when no texture was created.
    if (label.unTexture == 0)
        return 0;
    // New entries go at the end, so slot 0 is the one evicted. Its GL texture is deleted before
    // the shift overwrites the only name held for it here.
    if (g_stPoiMgr.nCount >= FTI_POI_TEXTURES) {
        tagGBITMAP old{};
        old.unTexture = g_stPoiMgr.astTexture[0].unTexture;
        GGL_BitmapDelTexture(&old);
        std::memmove(&g_stPoiMgr.astTexture[0], &g_stPoiMgr.astTexture[1],
                     sizeof(tagGPOITEXTURE) * (FTI_POI_TEXTURES - 1));
        g_stPoiMgr.nCount = FTI_POI_TEXTURES - 1;
    }
    entry->nFontHeight = fontHeight;
    entry->unTexture = label.unTexture;
    entry->nTextWidth = textW;
    entry->nTextHeight = textH;
    entry->nTexWidth = texW;
    entry->nTexHeight = texH;
    g_stPoiMgr.astTexture[g_stPoiMgr.nCount++] = *entry;
    return 1;
}

void FONT_DrawLabelTexture(tagGGIATTR *attr, const tagGPOITEXTURE *entry, float x, float y, float scale,
                           int32_t fontHeight, float lift, const tagGRGBA *tint)
{
    tagGFRECT dst;
    // Centres the text on x: with x 100, width 60 and scale 0.5, left is 85 and right 115.
    // Vertically, half the scaled fontHeight goes above y, while the bottom follows from the
    // stored text height.
    dst.left = x - scale * static_cast<float>(entry->nTextWidth) / 2;
    dst.right = dst.left + scale * static_cast<float>(entry->nTextWidth);
    dst.top = y - scale * static_cast<float>(fontHeight) / 2;
    dst.bottom = dst.top + scale * static_cast<float>(entry->nTextHeight);
    // Moves both edges by the same amount, unscaled, so the label keeps its height.
    dst.top -= lift;
    dst.bottom -= lift;
    // The tint stays set in the caller's attributes after the draw.
    attr->stWords.nTintMode = 1;
    attr->stWords.stTintColor = *tint;
    // The label occupies the top-left W x H texels of its texture. The GL
    // bitmap drawer divides texel rectangles by the power-of-two sizes of
    // the bitmap it is given, so the bitmap carries the texture's size and
    // the source rectangle the label's texels.
    tagGBITMAP label{};
    label.nID = -1;
    label.unTexture = entry->unTexture;
    label.nWidth = entry->nTexWidth;
    label.nHeight = entry->nTexHeight;
    label.nBytesPerPixel = 1;
    label.nPitch = entry->nTexWidth;
    label.nBitsPerPixel = 8;
    label.ePixelFormat = GPF_A;
    label.stTexCoord.fU = entry->nTexWidth > 0 ? 1.0f : 0.0f;
    label.stTexCoord.fV = entry->nTexHeight > 0 ? 1.0f : 0.0f;
    const tagGRECT src = {0, 0, entry->nTextWidth, entry->nTextHeight};
    GGL_DrawBitmap(attr, &label, &dst, &src, 1);
}
