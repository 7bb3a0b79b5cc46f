/*
 * Anti-aliased line module of the software renderer: thin smoothed lines (one
 * drawer per octant, chosen through a table), thick lines as filled capsules
 * with smoothed outlines, dashed thick lines, solid and pattern scan-line
 * polygon fill (even-odd pairing of edges) and plain one-pixel lines, all into
 * 5-6-5 bitmaps. One context owns all work storage, so drawing allocates
 * nothing; it also owns the pseudo-3D band context (d3line.h).
 *
 * The software backend creates one context and draws areas and dashed lines
 * with it (ggi_contract.h declares the entry points it uses).
 */
#ifndef NAVI_ENGINE_ANTILINE_H
#define NAVI_ENGINE_ANTILINE_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/soft/ui_dm.h"

GEXTERN_C_BEGIN

#define ANTILINE_MAX_COLUMNS 2000   /* columns of one capsule */
#define ANTILINE_MAX_EDGES 3000     /* edges of one filled polygon */
#define ANTILINE_MAX_DASH 500       /* pixels of one dash */
#define ANTILINE_ROUNDRECT_POINTS 13

typedef struct tagD3LINE tagD3LINE;

typedef void (*ANTILINEDRAWER)(tagANTILINE *ctx);

/* The line context. */
struct tagANTILINE {
    tagD3LINE *pstD3;
    uint16_t usColour;
    tagGBITMAP *pstBitmap;
    int32_t nClipLeft, nClipTop, nClipRight, nClipBottom;  /* inclusive */
    int32_t nOffsetX, nOffsetY;
    /* current segment */
    int32_t nOctant;               /* -1 none */
    int32_t nAbsDx, nAbsDy;
    int32_t nX0, nY0, nX1, nY1;
    int32_t nDx, nDy;
    ANTILINEDRAWER apfnDraw[8];
    ANTILINEDRAWER apfnDrawFill[8];
    /* pattern of the pattern drawers */
    const uint8_t *pPattern;
    int32_t nPatternWidth, nPatternHeight;
    int16_t asUpper[ANTILINE_MAX_COLUMNS];
    int16_t asLower[ANTILINE_MAX_COLUMNS];
    tagDMEDGE astEdge[ANTILINE_MAX_EDGES];
    tagDMEDGE *apEdge[ANTILINE_MAX_EDGES + 2];
};

/* Fills every pixel of the target with the colour; 1. */
int32_t AntiLine_Clear(tagANTILINE *ctx, uint16_t colour);

/* ---- Thin lines ------------------------------------------------------------------ */

/* Octant of a segment: x-major (dy < 0) + 2 (dx < 0); y-major 4 + (dx < 0) + 2 (dy < 0). */
int32_t AntiLine_Octant(int32_t dx, int32_t dy);
void AntiLine_DrawLine0(tagANTILINE *ctx);
void AntiLine_DrawLine1(tagANTILINE *ctx);
void AntiLine_DrawLine2(tagANTILINE *ctx);
void AntiLine_DrawLine3(tagANTILINE *ctx);
void AntiLine_DrawLine4(tagANTILINE *ctx);
void AntiLine_DrawLine5(tagANTILINE *ctx);
void AntiLine_DrawLine6(tagANTILINE *ctx);
void AntiLine_DrawLine7(tagANTILINE *ctx);
void AntiLine_DrawLine0Fill(tagANTILINE *ctx);
void AntiLine_DrawLine1Fill(tagANTILINE *ctx);
void AntiLine_DrawLine2Fill(tagANTILINE *ctx);
void AntiLine_DrawLine3Fill(tagANTILINE *ctx);
void AntiLine_DrawLine4Fill(tagANTILINE *ctx);
void AntiLine_DrawLine5Fill(tagANTILINE *ctx);
void AntiLine_DrawLine6Fill(tagANTILINE *ctx);
void AntiLine_DrawLine7Fill(tagANTILINE *ctx);
/* Smoothed polyline in the context colour; segments of zero length are skipped. */
void AntiLine_DrawPolyAntialiasedL(tagANTILINE *ctx, const tagGPOINT *points, int32_t count);
/* One-pixel polylines in black (Ex: in the colour); nothing unless a point lies
 * inside the target or the polyline is closed. */
void AntiLine_DrawAntiPolyline(tagANTILINE *ctx, const tagGPOINT *points, int32_t count);
void AntiLine_DrawAntiPolylineEx(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour);
void AntiLine_DrawLine(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void AntiLine_DrawLineEx(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
void AntiLine_DrawLinePixelEx(tagANTILINE *ctx, uint8_t *pixel, int32_t x, int32_t y, int32_t ignored,
                              uint16_t colour);
/* Clips the end points to the target; 0 when nothing of the line is inside. */
int32_t AntiLine_IsPixelInLineNeedDraw(const tagANTILINE *ctx, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1);
void AntiLine_DrawVLine(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
void AntiLine_DrawHLine(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
/* Pattern spans: pw x ph pixels in the target's format. */
void AntiLine_DrawHLine2(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t *pattern,
                         int32_t pw, int32_t ph);
void AntiLine_DrawHLineFill(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            const uint8_t *pattern, int32_t pw, int32_t ph);
void AntiLine_DrawVLineFill(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            const uint8_t *pattern, int32_t pw, int32_t ph);
void AntiLine_DrawPixelFill(tagANTILINE *ctx, int32_t x, int32_t y, const uint8_t *pattern, int32_t pw,
                            int32_t ph);

/* ---- Thick lines ------------------------------------------------------------------ */

/* The 13-point capsule polygon of a segment with half-width w. */
void AntiLine_LineToRoundRect(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                              tagGPOINT *out, int32_t halfWidth);
/* Fills a capsule polygon column by column; 1, or 0 refused (more than
 * ANTILINE_MAX_COLUMNS columns or a bad polygon). */
int32_t AntiLine_FillRoundRect(tagANTILINE *ctx, const tagGPOINT *polygon, int32_t count, uint16_t colour);
int32_t AntiLine_FillRoundRectFill(tagANTILINE *ctx, const tagGPOINT *polygon, int32_t count, int32_t pw,
                                   int32_t ph, const uint8_t *pattern);
void AntiLine_DrawPolyline(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour,
                           int32_t halfWidth, int32_t dx, int32_t dy);
void AntiLine_DrawPolylineSide(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t fill,
                               uint16_t outline, int32_t halfWidth);
void AntiLine_DrawPolylineRect(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour,
                               int32_t halfWidth, int32_t dx, int32_t dy);
void AntiLine_DrawPolylineFill(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, int32_t halfWidth,
                               int32_t pw, int32_t ph, const uint8_t *pattern);
void AntiLine_DrawPolyAntialiasedLF(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, int32_t pw,
                                    int32_t ph, const uint8_t *pattern);
void AntiLine_DrawAntiPolylineFill(tagANTILINE *ctx, tagGBITMAP *bitmap, const tagGPOINT *points, int32_t count,
                                   int32_t halfWidth, int32_t pw, int32_t ph, const uint8_t *pattern);
/* Pseudo-3D road band and shaded route band over the whole target. */
void AntiLine_DrawAntiPolyline3D(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour,
                                 int32_t width, int32_t style);
void AntiLine_DrawAntiRouteline3D(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour,
                                  uint16_t colour2, int32_t width, int32_t style);

/* ---- Polygons ------------------------------------------------------------------------- */

/* The solid even-odd scan-line fill; 1, or 0 refused (more than ANTILINE_MAX_EDGES points). */
int32_t AntiLine_NavFillPolygon(tagANTILINE *ctx, int32_t ignored, const tagGPOINT *const *points, int32_t count,
                                uint16_t colour, int32_t dx, int32_t dy);
int32_t AntiLine_NavFillPolygon2(tagANTILINE *ctx, int32_t ignored, const tagGPOINT *points, int32_t count,
                                 const uint8_t *pattern, int32_t pw, int32_t ph);
int32_t AntiLine_FillPolygonWithBitmap(tagANTILINE *ctx, int32_t ignored, const tagGPOINT *const *points,
                                       int32_t count, int32_t pw, int32_t ph, const uint8_t *pattern);
int32_t AntiLine_NavFillPolygonBmp(tagANTILINE *ctx, int32_t ignored, const tagGPOINT *const *points,
                                   int32_t count, int32_t pw, int32_t ph, const uint8_t *pattern);

GEXTERN_C_END

#ifdef __cplusplus
#include <cstdlib>

/* Calls plot(x, y) for every pixel of the integer line from (x, y) to
 * (x1, y1), both ends included, in order. */
template <typename Plot>
void AntiLine_WalkLine(int32_t x, int32_t y, int32_t x1, int32_t y1, Plot plot)
{
    const int32_t dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int32_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        plot(x, y);
        if (x == x1 && y == y1) {
            break;
        }
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}
#endif

#endif
