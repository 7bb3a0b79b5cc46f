/*
 * Text front (see gfont.h): dispatch to the active font engine, character
 * classes and face choice, the GL glyph callback.
 */
#include "Engine/graphics/font/gfont.h"

#include "Engine/graphics/font/gftext.h"
#include "Engine/graphics/font/gglyph.h"
#include "Engine/graphics/font/gstfont.h"

int32_t g_nFontType = FONT_ENGINE_OUTLINE;
int32_t g_bInitFont = 0;
int32_t g_euFontType = FONT_SLOT_CHN;
tagGGIATTR g_stCanvas;

namespace {

constexpr uint16_t kFullWidthFirst = 0xFF00;
constexpr uint16_t kFullWidthLast = 0xFF5F;
constexpr uint16_t kFullWidthFold = 0x0120;
constexpr int32_t kLanguageEnglish = 1;

struct Range {
    uint16_t first, last;
};
constexpr Range kCjk[] = {{0x4E00, 0x9FA5}, {0x3001, 0x3011}, {0x3400, 0x4DB5},
                          {0xF900, 0xFA6A}, {0x3220, 0x3243}, {0xFE30, 0xFE6B}};

bool strokeActive() { return g_nFontType == FONT_ENGINE_STROKE; }

}  // namespace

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
    const int32_t language = g_stParam.pfnGetLanguage != nullptr ? g_stParam.pfnGetLanguage() : 0;
    g_euFontType = language == kLanguageEnglish ? FONT_SLOT_ENG : FONT_SLOT_CHN;
}

int32_t FONT_FaceSlotFor(uint16_t foldedCode)
{
    if (g_euFontType == FONT_SLOT_ENG && foldedCode >= 0x0001 && foldedCode <= 0x00FF)
        return FONT_SLOT_ENG;
    return FONT_SLOT_CHN;
}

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

int32_t FONT_GetCharBmpFunc(uint16_t code, int32_t size, int32_t style, const uint8_t **bits, int32_t *width,
                            int32_t *rows)
{
    if (bits == nullptr || width == nullptr || rows == nullptr)
        return 0;
    uint16_t c = code;
    FTI_UnicodeCHN(&c);
    FONT_AskLanguage();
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

void FONT_ReleasePoiTex2Net(int32_t a, int32_t b, int32_t c, int32_t d)
{
    (void)c;
    (void)d;
    FTI_ReleasePoiTex2Net(a, b);
}

void FONT_Clearglyph(void) { GLYPH_Clear(); }
