/*
 * Pseudo-3D bands of the software renderer: roads in the tilted view and the
 * route line drawn wider near the bottom of the screen than at the top, with
 * round ends and smoothed edges, into 5-6-5 bitmaps. Reached through the
 * anti-aliased line module (antiline.h), which owns one context.
 */
#ifndef NAVI_ENGINE_D3LINE_H
#define NAVI_ENGINE_D3LINE_H

#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

#define D3LINE_MAX_WIDTH 149      /* widest band or disc, pixels */
#define D3LINE_DISC_ROWS 75       /* disc table: radius 0 to 74 */
#define D3LINE_DISC_BYTES 150
#define D3LINE_MAX_LAYERS 38      /* colour layers of the route band */

struct tagD3LINE {
    uint16_t usColour;
    int32_t nWork0;
    int32_t nColourValue;
    int32_t nWork1;
    int32_t nViewWidth, nViewHeight;
    int32_t nClipLeft, nClipTop, nClipRight, nClipBottom;  /* inclusive */
    tagGBITMAP *pstBitmap;
    tagANTILINE *pstOwner;
};

/* Row r of the disc table (D3LINE_DISC_BYTES bytes): the odd widths of the
 * 2r + 1 pixel rows of a filled disc of radius r, top to bottom, then zeros;
 * null outside 0..74. */
const uint8_t *D3Line_DiscRow(int32_t radius);

tagD3LINE *D3Line_Create(void);
void D3Line_Destroy(tagD3LINE **owner);
void D3Line_SetRect(tagD3LINE *ctx, tagGBITMAP *bitmap, tagANTILINE *owner, int32_t left, int32_t top,
                    int32_t right, int32_t bottom);
/* Width factor of screen row y on a view of the given height for a style code. */
double D3Line_WidthFactor(int32_t y, int32_t viewHeight, int32_t style);
/* Band width at row y: int(w x factor) made odd, at most `cap` (w made odd first). */
int32_t D3Line_BandWidth(int32_t width, int32_t y, int32_t viewHeight, int32_t style, int32_t cap);
int32_t D3Line_Polyline3D(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count,
                          uint16_t colour, int32_t width, int32_t viewWidth, int32_t viewHeight, int32_t style);
int32_t D3Line_PolylineBorder3D(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count,
                                uint16_t colour, int32_t width, int32_t viewWidth, int32_t viewHeight,
                                int32_t style);
int32_t D3Line_PolyNormalline(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count,
                              uint16_t colour, int32_t width, int32_t viewWidth, int32_t viewHeight);
/* 1 drawn; 0 nothing drawn (bad arguments). */
int32_t D3Line_Routeline3D(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count,
                           uint16_t colour, uint16_t colour2, int32_t width, int32_t viewWidth,
                           int32_t viewHeight, int32_t style);
/* Filled disc from the disc table (diameter made odd, at most 149). */
void Round(tagD3LINE *ctx, int32_t x, int32_t y, int32_t diameter);
/* Midpoint circle outline, two pixels thick, blended with weight 6 of 32. */
void DrawCircle(tagD3LINE *ctx, int32_t x, int32_t y, int32_t radius, uint16_t colour);
/* Filled midpoint circle in the context colour (vertical spans). */
void DrawCircleFill(tagD3LINE *ctx, int32_t x, int32_t y, int32_t radius);
void DrawWuLine16565(tagD3LINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
/* Moves (x, y) along the line through (xRef, yRef) onto the border of the
 * rectangle 0..width x 0..height when it lies outside. */
void ClipLine(int32_t *x, int32_t *y, int32_t xRef, int32_t yRef, int32_t width, int32_t height);

GEXTERN_C_END

#endif
