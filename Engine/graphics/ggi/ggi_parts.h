/*
 * What the graphics interface forwards to the other parts of the graphics
 * subsystem: the picture facade (GPIC_*), bitmap rotation and stretching
 * (GROT_*), the glow of flashing bitmaps (SHINE_*) and the text front
 * (FONT_*). The interface calls these whatever the backend.
 */
#ifndef NAVI_ENGINE_GGI_PARTS_H
#define NAVI_ENGINE_GGI_PARTS_H

#include "Engine/graphics/ggi_services.h"

GEXTERN_C_BEGIN

/* One text item: lines of UTF-16 text one after the other (pText advances
 * past each drawn line), the anchor of the first line in screen pixels. The
 * two words after the anchor are the caller's (the map view keeps its anchor
 * mode there); text drawing does not read them: lines are placed by the text
 * block's nAlign (ggi_contract.h). */
typedef struct tagGGITEXTITEM {
    const uint16_t *pText;
    int8_t acLineLen[8];
    int32_t nLineCount;        /* 1 to 8 */
    float fX;
    float fY;                  /* vertical centre of the first line */
    int32_t nAnchorMode;       /* the caller's anchor mode (1 centred) */
    int32_t nSpare;
} tagGGITEXTITEM;

/* ---- Picture facade ------------------------------------------------------------ */

/* pixelCounts: {logo picture pixels, mark picture pixels}. 0; 1 the package
 * cannot be opened; -1 no memory for the cache. */
int32_t GPIC_Initialize(const GCHAR *packagePath, const int32_t *pixelCounts);
int32_t GPIC_DeInitialize(void);
tagGBITMAP *GPIC_GetBitmap(const tagGPICKEY *key);
tagGBITMAP *GPIC_LoadBuffer(const uint8_t *bytes, int32_t length, int32_t id, const tagGPICATTR *attr);
tagGBITMAP *GPIC_LoadFile(const GCHAR *path);
tagGBITMAP *GPIC_GenBitmap(const tagGBITMAP *bitmap, uint32_t texFlags);
int32_t GPIC_UnLoadBitmap(tagGBITMAP *bitmap, const tagGPICATTR *attr);
int32_t GPIC_FreeCacheBitmaps(void);
int32_t GPIC_ResetImageManageBitmaps(int32_t logoPixels, int32_t markPixels);
tagGBITMAP *GROT_RotateBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request);
tagGBITMAP *GROT_StretchBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request);
int32_t SHINE_FlashingBitmap(uint32_t now, uint32_t colour, int32_t arrowId, tagGBITMAP **list, int32_t count,
                             tagGBITMAP *background, const tagGGIATTR *attr, const tagGFRECT *dst,
                             const tagGRECT *src, const tagGPICATTR *request);

/* ---- Text front ---------------------------------------------------------------- */

int32_t FONT_InitFont(int32_t kind, const GCHAR *path);
int32_t FONT_DeInitFont(void);
int32_t FONT_SetFontInfo(const uint8_t *widths, int32_t count);
int32_t FONT_GetCharBmpFunc(uint16_t code, int32_t size, int32_t style, const uint8_t **bits, int32_t *width,
                            int32_t *rows);
int32_t FONT_DrawText(tagGGIATTR *attr, tagGGITEXTITEM *item);
int32_t FONT_DrawTextGL(tagGGIATTR *attr, tagGGITEXTITEM *item);
int32_t FONT_GetTextPixelSize(tagGGIATTR *attr, const uint16_t *text, int32_t count);
void FONT_ReleasePoiTex(void);
void FONT_ReleasePoiTex2Net(int32_t a, int32_t b, int32_t c, int32_t d);
void FONT_Clearglyph(void);

GEXTERN_C_END

#endif
