/*
 * Glow of flashing bitmaps (SHINE_): the pulsing halo around the guidance
 * arrow drawn over the junction picture. Once per arrow (and destination
 * size) a softened copy of the arrow and a glow picture are built and kept in
 * the image manager's slots 3 and 4; every frame the glow level steps 0..9
 * and back per 100 ms and the glow is drawn with an opacity taken from the
 * level, then the arrow over it. The graphics interface's
 * GGI_FlashingBitmap forwards to SHINE_FlashingBitmap (ggi_parts.h).
 */
#ifndef NAVI_ENGINE_GSHINE_H
#define NAVI_ENGINE_GSHINE_H

#include "Engine/graphics/ggi/ggi_parts.h"

GEXTERN_C_BEGIN

/* A border point: two signed 16-bit coordinates. */
typedef struct tagGSHINEPOINT {
    int16_t x;
    int16_t y;
} tagGSHINEPOINT;

extern int32_t g_nCurArrowId;
extern int32_t g_nCurArrowWidth, g_nCurArrowHeight;
extern int32_t g_nVerticalID;
extern int32_t g_nIndex;
extern int32_t g_bChange;
extern uint32_t g_unTickTime;
extern int32_t g_bIsDataInvalid;
extern tagGSHINEPOINT *g_pPointBorder;
extern int32_t g_nBorderIndex;
extern int32_t g_nProcessStart;
extern int32_t g_nProcessMinX, g_nProcessMaxX, g_nProcessMinY, g_nProcessMaxY;
extern float *g_pdImagePercentage;
extern uint8_t *g_pnImageAlpha;
/* Software alpha of a glow pixel by (alpha / 8, level). */
extern uint8_t g_nArrayDecValue[32][10];

/* Allocates and zeroes the work buffers for the bitmap's size: 0, or 2. */
int32_t SHINE_ResetBitmap(const tagGBITMAP *bitmap);
/* Frees the work buffers (picture-layer stop). */
void SHINE_Release(void);
void SHINE_AnalyzeBitmap(const tagGBITMAP *bitmap, int32_t threshold);
void SHINE_ProcessBorder(const tagGBITMAP *background, tagGBITMAP *arrow);
void SHINE_FillBorder(const tagGBITMAP *background, const tagGBITMAP *arrow, tagGBITMAP *glow, uint32_t colour);
void SHINE_ProcessAllBitmap(tagGBITMAP *glow);
void SHINE_CombineBitmap(tagGBITMAP *const *bitmaps, int32_t count, tagGBITMAP *target);
/* Blend of two colours (bytes red, green, blue from the lowest) by share; alpha 0. */
uint32_t SHINE_CalcColor(float share, uint32_t from, uint32_t to);
/* The level step alone (0..9 and back per 100 ms). */
void SHINE_CalcBPP(uint32_t now);
float SHINE_GetPercentage(int32_t dx, int32_t dy);
uint8_t SHINE_GetAlpha(float share);
/* Channels of pixel i (bytes red, green, blue, alpha from the lowest). */
uint32_t SHINE_DATATORGB888(const tagGBITMAP *bitmap, int32_t index);
void SHINE_RGB888TODATA(tagGBITMAP *bitmap, int32_t index, uint32_t rgba);

GEXTERN_C_END

#endif
