/*
 * Text front: the FONT_* operations behind the graphics interface's text
 * calls (GGI_DrawText, GGI_GetTextPixelSize, GGI_SetFontInfo, GGI_InitFont,
 * GGI_DeInitFont and the environment change). It picks the font engine
 * (outline fonts through FreeType in gftext, or the stroke font in gstfont)
 * and the drawing path (software pixels, or OpenGL ES glyph quads and label
 * textures), classifies characters for the choice of face, and hands the GL
 * backend its glyph callback. The glyph cache both engines share is gglyph.
 *
 * All text state is module-global and belongs to the map's drawing thread.
 */
#ifndef NAVI_ENGINE_GFONT_H
#define NAVI_ENGINE_GFONT_H

#include "Engine/graphics/ggi/ggi_parts.h"

GEXTERN_C_BEGIN

/* Font kinds of FONT_InitFont. */
#define FONT_KIND_CHN 1
#define FONT_KIND_ENG 2
#define FONT_KIND_STROKE 3

/* Active engine (g_nFontType). */
#define FONT_ENGINE_OUTLINE 0
#define FONT_ENGINE_STROKE 1

/* Face slots. */
#define FONT_SLOT_CHN 1
#define FONT_SLOT_ENG 2
#define FONT_SLOT_COUNT 4

extern int32_t g_nFontType;
extern int32_t g_bInitFont;
extern int32_t g_euFontType;
extern tagGGIATTR g_stCanvas;

/* What the text code reads of the graphics interface's state (defined by the
 * interface and the software backend). */
extern int32_t g_euGGIType;
extern tagGGIPARAM g_stParam;
extern uint8_t *g_pTextTexture;
extern int32_t g_bAntialias;

#define FONT_TEXT_TEXTURE_BYTES 0x20000

/* The FONT_* operations the graphics interface calls are declared with it
 * (ggi_parts.h): FONT_InitFont, FONT_DeInitFont, FONT_SetFontInfo,
 * FONT_GetCharBmpFunc (the GL backend's glyph callback), FONT_DrawText
 * (software), FONT_DrawTextGL (label texture when nTexMode is 1, glyph quads
 * otherwise), FONT_GetTextPixelSize, FONT_ReleasePoiTex,
 * FONT_ReleasePoiTex2Net (the environment change's third to sixth words; the
 * first two name the mesh) and FONT_Clearglyph. */

#define GGI_TEXT_MAX_LINES 8

/* Character classes: folds full-width forms U+FF00..U+FF5F in place; 1 CJK,
 * 0 Western, -1 other. */
int32_t FTI_UnicodeCHN(uint16_t *code);
/* Asks the language callback and sets g_euFontType for the following text
 * (1 Chinese face, 2 English face allowed for Western characters). */
void FONT_AskLanguage(void);
/* Face slot for a folded code under the current language (1 or 2). */
int32_t FONT_FaceSlotFor(uint16_t foldedCode);

struct tagGPOITEXTURE;
/* Fills *entry (value-initialised) with the label key, style and font width of
 * block and looks it up in the label-texture cache; returns what
 * FTI_IsPoiTexture returns (non-zero: not cached, a texture is to be made). */
int32_t FONT_FindLabelTexture(const tagGGITEXTATTR *block, struct tagGPOITEXTURE *entry);
/* Uploads the texW x texH alpha label in g_pTextTexture, records it in the
 * label-texture cache (evicting the oldest when full) with the given font
 * height and text size, and copies the record to *entry. Returns 0 when the
 * texture could not be made, 1 otherwise. */
int32_t FONT_StoreLabelTexture(tagGGIATTR *attr, struct tagGPOITEXTURE *entry, int32_t fontHeight,
                               int32_t textW, int32_t textH, int32_t texW, int32_t texH);
/* Draws a cached label texture centred on (x, y) at the given scale, raised
 * by lift, tinted with tint: one quad of the label's W x H texels (the
 * top-left corner of its power-of-two texture). */
void FONT_DrawLabelTexture(tagGGIATTR *attr, const struct tagGPOITEXTURE *entry, float x, float y, float scale,
                           int32_t fontHeight, float lift, const tagGRGBA *tint);

GEXTERN_C_END

#endif
