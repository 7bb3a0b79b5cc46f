/*
 * Software rasteriser: map lines straight into a frame buffer.
 *
 * Thin smoothed lines, wide lines with round ends and smoothed edges, border
 * outlines, drop shadows, dashed and two-colour railway lines, an integer
 * scan-line polygon filler with its span writers, and an arrow drawer. The
 * software backend (pub_soft.h) calls the 5-6-5 family; a twin family draws
 * into frame buffers of three bytes per pixel.
 *
 * All work is integer: positions in thousandths of a pixel, colours blended in
 * the spread 32-bit form (one multiplication per pixel for three channels).
 * Scratch state (dash and railway phases, the point buffer of the segment
 * being drawn, the polygon edge table) lives in one shared object created by
 * DM_Gdi_Create; the operations must not run concurrently.
 *
 * Common arguments of the line operations, in order: target pixels; pointer to
 * {target width, target height}; pitch in bytes; flip flag (1: rows counted
 * from the bottom); colour-order flag (1: red in the high bits); then the
 * geometry, width and colours (0xAARRGGBB; the alpha byte is not used). The
 * 5-6-5 line operations accept flip and colour order but always draw top-down
 * with red high. Every pixel write is clipped to the target.
 */
#ifndef NAVI_ENGINE_UI_DM_H
#define NAVI_ENGINE_UI_DM_H

#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

#define DM_MAX_POINTS 4000   /* recorded pixels of one segment */
#define DM_MAX_EDGES 3000    /* edges of one filled polygon */

/* One {x, y} pixel of a recorded segment. */
typedef struct tagDMPOINT {
    int32_t x;
    int32_t y;
} tagDMPOINT;

/* One polygon edge; x and the step per scan line in 20.12 fixed point. */
typedef struct tagDMEDGE {
    int32_t nYMin;
    int32_t nYMax;                 /* the edge covers nYMin <= y < nYMax */
    int32_t nX;
    int32_t nDxDy;
    struct tagDMEDGE *pstNext;     /* active list */
    struct tagDMEDGE *pstPrev;
} tagDMEDGE;

/* The rasteriser object. */
typedef struct tagDMGDI {
    int32_t nRailwayCtrl;          /* 0: the next railway polyline restarts its colour pattern */
    int32_t bDashKeep;             /* always 0: every dashed polyline restarts its run count */
    int32_t nRailwayPhase;         /* points drawn in the current railway run (0-14) */
    int32_t nRailwayState;         /* 0 first colour, 1 second colour */
    int32_t nDashPhase;            /* points drawn in the current dash or gap run (0-9) */
    int32_t nDashState;            /* 0 drawn, 1 gap */
    tagDMPOINT astPoint[DM_MAX_POINTS];
    tagDMEDGE astEdge[DM_MAX_EDGES];
    tagDMEDGE *apEdge[DM_MAX_EDGES + 1];
    tagDMPOINT astRun[DM_MAX_POINTS];  /* copy of a segment's points while its runs are drawn */
} tagDMGDI;

extern tagDMGDI *g_pDMGdi;

/* 1 created (zeroed), 0 no memory. */
int32_t DM_Gdi_Create(void);
void DM_Gdi_Destroy(void);
int32_t DM_Gdi_SetRailwayCtrl(int32_t value);
/* The control, 0 without an object. */
int32_t DM_Gdi_GetRailwayCtrl(void);

/* Direction class 0-8 of an angle in whole degrees. */
int32_t UI_DM_VerifyQuadrant(int32_t angle);

/* ---- 5-6-5 family ----------------------------------------------------------------- */

/* Results: 1 drawn; 0 null pixels. */
int32_t UI_DM_DrawWuLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                               int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
int32_t UI_DM_Draw3PixelLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                   int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   uint32_t colour);
int32_t UI_DM_WondfulFillLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                    int32_t order, int32_t cx, int32_t cy, int32_t radius, uint32_t colour);
int32_t UI_DM_DrawCircleFill16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                   int32_t order, int32_t cx, int32_t cy, int32_t radius, uint32_t colour);
/* The ring blended with weight 6 of 32. */
int32_t UI_DM_DrawCirFillR16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                 int32_t order, int32_t cx, int32_t cy, int32_t radius, uint32_t colour);

/* Segments: 1 drawn; 0 null pixels; -5 width 0; -1 no point inside the target. */
int32_t UI_DM_DrawLinePolyC16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                  int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                                  uint32_t colour);
/* caps bit 0: ring at the end point; bit 1: ring at the start point. */
int32_t UI_DM_DrawLinePolyB16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                  int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                                  uint32_t colour, int32_t caps);

/* Polylines: 1 drawn; 0 fewer than 2 points; -1 null pixels. */
int32_t UI_DM_DrawPolyLineContent16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                        int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                        uint32_t colour);
int32_t UI_DM_DrawPolyLineBorder16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                       int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                       uint32_t colour, uint32_t colour2, int32_t flatEnds);
int32_t UI_DM_DrawPolyLineSNoB16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                     int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                     uint32_t colour);
int32_t UI_DM_DrawPolyLineSB16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                   int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                   uint32_t colour);
int32_t UI_DM_DrawPolyRailWayBase16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                        int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                        uint32_t colour);

/* Dashed segments (runs of 10 recorded points): 1; 0 null pixels; -1 nothing inside. */
int32_t UI_DM_DrawDashLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                 int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t colour);
int32_t UI_DM_DrawDashLNeg16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                 int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t colour);
int32_t UI_DM_DrawPolyDashLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                     int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                     uint32_t colour);

/* Railway segments (runs of 15 in two colours). */
int32_t UI_DM_DrawRailway16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t colour,
                                uint32_t colour2);
int32_t UI_DM_DrawRailwayNegative16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                        int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        int32_t width, uint32_t colour, uint32_t colour2);
/* 1; 0 fewer than 2 points; -1 null pixels; -2 width above 9. */
int32_t UI_DM_DrawPolyRC16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                               int32_t railwayCtrl, const tagGPOINT *points, int32_t count, int32_t width,
                               uint32_t colour, uint32_t colour2);

/* ---- 24-bit family (three bytes per pixel; blue, green, red for order 1) --------- */

int32_t UI_DM_DrawWuLine24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                           int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
int32_t UI_DM_WondfulFillLine24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                int32_t cx, int32_t cy, int32_t radius, uint32_t colour);
int32_t UI_DM_DrawCircleFill24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                               int32_t cx, int32_t cy, int32_t radius, uint32_t colour);
int32_t UI_DM_DrawCircleFillRailway24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                      int32_t order, int32_t cx, int32_t cy, int32_t radius, uint32_t colour);
int32_t UI_DM_DrawLinePolyWithContent24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                        int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        int32_t width, uint32_t colour);
int32_t UI_DM_DrawLinePolyWithBorder24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                       int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       int32_t width, uint32_t colour, int32_t caps);
int32_t UI_DM_DrawPolyLineContent24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                    int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                    uint32_t colour);
/* Every segment without caps. */
int32_t UI_DM_DrawPolyLineBorder24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                   int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                   uint32_t colour, uint32_t colour2);
int32_t UI_DM_DrawPolyLineSNoB24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                 const tagGPOINT *points, int32_t count, int32_t width, uint32_t colour);
int32_t UI_DM_DrawPolyLineSB24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                               const tagGPOINT *points, int32_t count, int32_t width, uint32_t colour);
/* Also -2 for widths above 9. */
int32_t UI_DM_DrawPolyDashLine24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                 const tagGPOINT *points, int32_t count, int32_t width, uint32_t colour);
int32_t UI_DM_DrawPolyRailwayContent24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                       int32_t order, int32_t railwayCtrl, const tagGPOINT *points,
                                       int32_t count, int32_t width, uint32_t colour, uint32_t colour2);
int32_t UI_DM_DrawPolyRailWayBase24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                    int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                    uint32_t colour);

/* ---- Polygon fill, spans, arrows ------------------------------------------------------ */

/* Pixel kinds of UI_DM_FillPolygon. */
#define DM_KIND_565 1
#define DM_KIND_24 2

/* Fills the polygon row by row (pairs of active edges). 0 done; -1 refused:
 * null pixels or points, or more than DM_MAX_EDGES vertices. */
int32_t UI_DM_FillPolygon(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                          int32_t kind, const tagGPOINT *points, int32_t count, uint32_t colour);
/* Edge order: by nYMin, then nX, then nDxDy, ascending. */
int32_t edge_cmp_by_ptr(const tagDMEDGE *const *a, const tagDMEDGE *const *b);
/* Horizontal span from min(x0, x1) to max(x0, x1) on row y0 (= y1), no blending. */
void UI_DM_DrawHLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                           int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1, uint32_t colour);
void UI_DM_DrawHLine24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                       int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1, uint32_t colour);

/* Arrow: head of size L at angle theta (degrees, counter-clockwise, screen y
 * down) from the anchor, along the shaft polyline. selector 1: 5-6-5; shadow 1:
 * a drop shadow under the head instead of outlines. */
void UI_DM_DrawArrow(uint8_t *pixels, const int32_t *size, int32_t selector, int32_t pitch, int32_t ignored0,
                     int32_t ignored1, int32_t shadow, int32_t length, int32_t anchorX, int32_t anchorY,
                     int32_t ignored2, int32_t theta, const tagGPOINT *shaft, int32_t shaftCount,
                     const uint32_t *colour, const uint32_t *colour2);

GEXTERN_C_END

#endif
