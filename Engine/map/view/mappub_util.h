/*
 * Drawing utilities of the map public state (MAPPUB_*): width classes of
 * 16-bit text and the split of a name into up to three lines for a label
 * box, rectangle and vector geometry for the guidance overlays and the hit
 * tests, copies and fills of frame-buffer blocks, the tap dispatcher that
 * hands a tap on the map to the drawer that selects there.
 *
 * Used by the painter (MAPVIEW_BufferToBuffer), the junction zoom, the
 * label and overlay drawers and the middle layer's tap selection. The pixel
 * read-back MAPPUB_GetPixel is declared in mappub.h.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPPUB_UTIL_H
#define NAVI_ENGINE_MAP_VIEW_MAPPUB_UTIL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/api/vmbl_types.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* Comparison tolerance of the geometry functions. */
#define GMAPPUB_EPSILON 1e-12

/* ---- Text ----------------------------------------------------------------------------- */
/* Copies count units of text into out, U+3000 as a space and U+FF00-U+FF5F as
 * the unit - 0xFEE0: count, 0 for a null pointer or a negative count. */
int32_t MAPPUB_ConvFullToHalf(GCHAR *out, const GCHAR *text, int32_t count);
/* Half-width units (U+0020-U+007E, U+3000, U+FF00-U+FF5F) among the first
 * count units; 0 for null text. */
int32_t MAPPUB_CalcHalfTxt(const GCHAR *text, int32_t count);
/* Splits a zero-ended name into up to three lines for a box of (right -
 * left) / charWidth characters: layout 1-4 with the unit indexes where the
 * second and third lines begin and the characters by which the widest line
 * exceeds the box (extra). 0 when a pointer is null or charWidth is below 1. */
int32_t MAPPUB_IsRectMaxTextCross(const GCHAR *text, int32_t charWidth, int32_t spare, const tagGRECT *box,
                                  int32_t *firstBreak, int32_t *secondBreak, int32_t *extra);

/* ---- Geometry -------------------------------------------------------------------------- */
/* 1 when the open rectangles overlap or are identical; touching edges do not. */
int32_t MAPPUB_IsRectOverlap(int32_t left1, int32_t top1, int32_t right1, int32_t bottom1, int32_t left2,
                             int32_t top2, int32_t right2, int32_t bottom2);
/* For more than one point: out = {min x, max y, max x, min y}; otherwise out
 * is not written. */
void MAPPUB_GetLineRect(const tagGCOORD *points, int32_t count, tagGRECT *out);
/* Sorts ascending in place (bubble sort). */
void MAPPUB_BubbleSortInt(int32_t *values, int32_t count);
/* out = a - b ((0, 0) when a or b is null). */
void MAPPUB_VectorSubtraction(tagFGCOORD *out, const tagFGCOORD *a, const tagFGCOORD *b);
/* a.x b.x + a.y b.y; 0 for null. */
double MAPPUB_VectorDotMulti(const tagFGCOORD *a, const tagFGCOORD *b);
/* a.x b.y - a.y b.x; 0 for null. */
double MAPPUB_VectorMulti(const tagFGCOORD *a, const tagFGCOORD *b);
/* Distance from a to b; 0 for null. */
double MAPPUB_PointDistance(const tagFGCOORD *a, const tagFGCOORD *b);
/* Distance from p to the segment ab; -1.0 when a point is null. */
double MAPPUB_Point2SegmentDis(const tagFGCOORD *p, const tagFGCOORD *a, const tagFGCOORD *b);
/* 0 when |x - y| <= GMAPPUB_EPSILON, 1 when x is greater, else -1. */
int32_t MAPPUB_FloatCompare(double x, double y);

/* ---- Pixels ------------------------------------------------------------------------------ */
/* Copies a block of block width x block height pixels from (source x,
 * source y) of the source to (x, y) of the destination; rows of each buffer
 * are its own width of pixels. The block is clipped to both buffers;
 * negative positions count as 0. Pixels of 2 or 4 bytes. 1 when copied, 0
 * when refused (a buffer null, a position outside its buffer, a size below
 * 1, a block larger than the source, another pixel size). */
int32_t MAPPUB_CopyCatMemBlock(void *destination, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t spare1, int32_t spare2, const void *source, int32_t sourceX,
                               int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, int32_t blockWidth,
                               int32_t blockHeight, int32_t bytesPerPixel);
/* Copies the source from its origin (source x, source y) to its end, to (x,
 * y) of the destination, clipped to the destination (a negative x or y drops
 * the columns or rows that would land before it). 1 when copied, 0 when
 * refused (a buffer null, (x, y) at or past the destination's end, a size
 * below 1, the source origin outside the source). */
int32_t MAPPUB_CopyMemBlock(void *destination, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t spare1, int32_t spare2, const void *source, int32_t sourceX, int32_t sourceY,
                            int32_t sourceWidth, int32_t sourceHeight, int32_t spare3, int32_t spare4,
                            int32_t bytesPerPixel);
/* Fills every row of a 16-bit frame buffer with the colour as RGB565. */
void MAPPUB_ChangeBKColor(tagGBITMAP *frameBuffer, const tagGRGBA *colour);
/* pixels x (scale value + 1) / ((pitch + 10) / 90) of the prepared view. */
float MAPPUB_PixToWorld(float pixels);

/* ---- Tap selection ------------------------------------------------------------------------ */
/* Hands the tap to the drawer of its kind (GSELECT_*): that drawer's result,
 * *elements its list and *count its size; 1 when an argument is null or the
 * view does not take the kind; 0 for an unhandled kind. */
int32_t MAPPUB_SelectElementsByHit(tagGSELECTPARAM *select, void *elements, int32_t *count);

GEXTERN_C_END

#endif
