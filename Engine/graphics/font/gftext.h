/*
 * Outline-font engine: TrueType faces opened with FreeType (slot 1 the
 * Chinese face, slot 2 the English face), glyphs rendered into the shared
 * glyph cache, measuring, and three ways of drawing a text item: anti-aliased
 * pixels into an RGB565 target (halo, sub-pixel placement, rotation), glyph
 * quads for the OpenGL ES backend, and point labels rendered once into an
 * alpha texture kept in a cache of 300. FreeType allocates only inside the
 * engine's 1,310,720-byte work buffer. Also holds the placement, rotation and
 * blending routines the stroke engine and the software bitmap drawer share.
 */
#ifndef NAVI_ENGINE_GFTEXT_H
#define NAVI_ENGINE_GFTEXT_H

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/font/gglyph.h"

GEXTERN_C_BEGIN

#define FTI_WORK_BUFFER_BYTES 1310720
#define FTI_STAGING_BYTES 4096
#define FTI_POI_TEXTURES 300
#define FTI_LABEL_MAX_WIDTH 512
#define FTI_LABEL_MAX_HEIGHT 256
#define FTI_SHORT_LINE 50
#define FTI_MAX_GLYPH_SIDE 63       /* an emboldened bitmap stays within 63 x 63 */

/* One cached label texture. */
typedef struct tagGPOITEXTURE {
    uint8_t stLabelKey[16];
    int32_t nStyle;
    int32_t nFontWidth;
    int32_t nFontHeight;
    uint32_t unTexture;
    int32_t nTextWidth;
    int32_t nTextHeight;
    int32_t nTexWidth;
    int32_t nTexHeight;
} tagGPOITEXTURE;

typedef struct tagGPOITEXMGR {
    int32_t nCount;
    tagGPOITEXTURE astTexture[FTI_POI_TEXTURES];
} tagGPOITEXMGR;

extern tagGPOITEXMGR g_stPoiMgr;

/* Options of one glyph draw. */
typedef struct tagFTIDRAWOPT {
    int32_t bHalo;        /* halo pass: the bitmap is larger by the halo width each way */
    int32_t bIntPos;      /* whole-pixel placement */
} tagFTIDRAWOPT;

int32_t FTI_InitFont(int32_t slot, const GCHAR *path);
int32_t FTI_DeInitFont(void);
/* Bytes FreeType holds in the work buffer (0 before its first allocation). */
int32_t FTI_WorkBufferInUse(void);
/* The glyph of code in the face of the given slot under the block. */
tagGGLYPH *FTI_GetCharData(int32_t slot, tagGGITEXTATTR *attr, uint16_t code);
int32_t FTI_GetStringPixelSize(const GCHAR *text, int32_t count, tagGGITEXTATTR *attr);
int32_t FTI_DrawTextTTF(tagGGIATTR *attr, tagGGITEXTITEM *item);
int32_t FTI_DrawTextTTFGL(tagGGIATTR *attr, tagGGITEXTITEM *item);
int32_t FTI_DrawTextTexture(tagGGIATTR *attr, tagGGITEXTITEM *item);
int32_t FTI_IsPoiTexture(tagGPOITEXTURE *query);
void FTI_ReleasePoiTex(void);
void FTI_ReleasePoiTex2Net(int32_t meshWordA, int32_t meshWordB);
/* Ascender of a slot's face at its current size, whole pixels (0 without a face). */
int32_t FTI_Ascender(int32_t slot);
int32_t FTI_MinPowOf2(int32_t n);
/* Start of a line: alignment bits, anchor, previous line's left and right
 * edges, font height, line width. */
void FTI_GetTextPosition(tagFGCOORD *out, int32_t align, float x, float y, float left, float right, int32_t fontHeight,
                         int32_t width);
/* (x, y) turned about the anchor by minus the angle (degrees). */
void FTI_RotateText(tagFGCOORD *out, int32_t angle, float x, float y, float ax, float ay);
int32_t FTI_MixedAlpha(int32_t row, int32_t col, const uint8_t *bits, int32_t rows, int32_t width, float c1, float c2,
                       float c3, float c4);
uint16_t FTI_MipMapPixel(int32_t row, int32_t col, const uint16_t *pixels, const uint8_t *alpha, int32_t rows,
                         int32_t width, float c1, float c2, float c3, float c4, uint8_t *alphaOut);
/* RGB565 of a colour record. */
uint16_t FTI_Colour565(tagGRGBA colour);
/* Blends coverage into an RGB565 target with its top-left corner at (fx, fy). */
void FTI_BlitCoverage(tagGBITMAP *target, const tagGGLYPH *glyph, float fx, float fy, uint16_t colour,
                      int32_t wholePixel);
/* One glyph at the pen under the block's angle (outline glyphs). */
void FTI_DrawChar(tagGGIATTR *attr, const tagGGLYPH *glyph, int32_t slot, uint16_t colour, float penX, float penY,
                  const tagFTIDRAWOPT *opt);
/* Halo width clamped to 1..min(font width, height); written back. */
int32_t FTI_ClampHalo(tagGGITEXTATTR *attr);

GEXTERN_C_END

#endif
