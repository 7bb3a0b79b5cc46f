/*
 * Data buffer, value reader and point decoding.
 *
 * The two-sided buffer is at once a bump arena and a read cursor; the value
 * reader takes 8-, 16- and 32-bit fields packed or in 4-byte cells; point
 * lists are an absolute first point followed by small deltas; standard points
 * are 16-bit mesh-relative grid values.
 */
#ifndef NAVI_ENGINE_DBLPUB_VALUE_H
#define NAVI_ENGINE_DBLPUB_VALUE_H

#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

/* Sets both sides of a buffer over size bytes at data. */
void dblpub_InitDataBuf(tagDBDATABUF *buffer, void *data, int32_t size);
/* size bytes from the buffer (mode 0 exact / 2 rounded to 4 on the packed
 * side, 1 rounded to 4 on the word side); null when size is 0, the side has
 * fewer bytes left or the mode is unknown. */
void *dblpub_GetDataPr(tagDBDATABUF *buffer, uint32_t size, int32_t mode);
/* One value of type 1-6 (u8, u16, u32, i8, i16, 32-bit) in mode 0 (packed),
 * 2 (cell on the packed side) or 1 (cell on the word side); 0 for other types.
 * Safe form: a value that the side does not hold reads as 0 and
 * consumes the rest of the side. */
int32_t dblpub_GetValue(tagDBDATABUF *buffer, int32_t type, int32_t mode);
/* Decodes count points (12-byte records) from the packed side; points may be
 * null. Returns 0, or GD_ERR_FAILED when the buffer does not hold the list
 * (nothing is then written past what was decoded). */
int32_t dblpub_ParseMapPointArray(tagGPOINT *points, int32_t count, tagDBDATABUF *buffer, int32_t format,
                                  int32_t lastPoint);
/* Bytes a list of count points of a format needs in the file (0 unknown). */
int32_t dblpub_GetPointListBytes(int32_t count, int32_t format, int32_t lastPoint);
int32_t dblpub_GetPointSize(int32_t format);
int32_t dblpub_GetMapPointsRect(tagGRECT *rect, const tagGPOINT *points, int32_t count);
int32_t dblpub_PtIsInRect(const tagGPOINT *point, const tagGRECT *rect);
int32_t dblpub_RectIsCover(const tagGRECT *a, const tagGRECT *b);
int32_t dblpub_StandPointToWor(const tagDBLAYERGRID *grid, int32_t *x, int32_t *y, uint16_t sx, uint16_t sy);
int32_t dblpub_WorToStandPoint(const tagDBLAYERGRID *grid, int32_t x, int32_t y, int16_t *sx, int16_t *sy);
int32_t dblpub_StandPointToMapPoint(const tagDBLAYERGRID *grid, tagGPOINT *points, int32_t count);
/* Plane geometry (the engine's plane geometry):
 * above 0 inside (1 inside, 2 on a vertex, 3 on an edge), 0 outside. */
int32_t dblpub_PntInPolygon(const tagGPOINT *points, int32_t count, const tagGPOINT *point);
/* The point distance metres from a towards b into out; returns the distance
 * of a and b. */
int32_t dblpub_PointOnLine(const tagGPOINT *a, const tagGPOINT *b, tagGPOINT *out, int32_t distance);
/* The same on mesh-relative standard points of the grid, each packed as x
 * in the low 16 bits and y in the high 16 bits: both become map points, the
 * point distance metres from a towards b is taken, and out receives it as a
 * standard point (x, y; divisions truncate toward zero). Returns out's y, or
 * GD_ERR_FAILED (out = a) for a grid without units. */
int32_t dblpub_StandPointOnLine(const tagDBLAYERGRID *grid, uint32_t a, uint32_t b, int16_t out[2], int32_t distance);
/* Least distance of (x, y) to the segment a-b in coordinate units. */
int32_t dblpub_CalcProjPointEx(const tagGPOINT *a, const tagGPOINT *b, int32_t x, int32_t y);
int32_t dblpub_GetMapRect(int32_t distance, const tagGPOINT *centre, tagGRECT *rect);

GEXTERN_C_END

#endif
