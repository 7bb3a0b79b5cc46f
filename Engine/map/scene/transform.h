/*
 * Coordinate and screen transforms of a map object, with clipping.
 *
 * Spaces: map coordinates (millionths of a degree, x east, y north);
 * rotated coordinates of the GDI path (offsets from the centre turned by the
 * map angle, x compressed by the latitude factor, fixed-point factors times
 * 256); model coordinates of the OpenGL path (centre x - x, y - centre y,
 * height); screen pixels (x right, y down). The render mode is map parameter
 * 2 (1: OpenGL path).
 *
 * Results go to the module's point buffers (GSCENE_MAX_POINTS points each),
 * valid until the next transform call; float results are stored as the bit
 * patterns of 32-bit floats in the x and y members. Inputs of more than
 * GSCENE_MAX_POINTS points are refused (count 0 or the failure result).
 *
 * Callers: the map module for every display object of a frame, the map-view
 * managers through the kernel facade, the guidance overviews.
 */
#ifndef NAVI_ENGINE_SCENE_TRANSFORM_H
#define NAVI_ENGINE_SCENE_TRANSFORM_H

#include "Engine/map/scene/mapobj.h"

GEXTERN_C_BEGIN

/* Record of pub_ConvertAngle. Kinds: 0 a map point, 1 model coordinates, 2
 * rotated coordinates; x = y = -1: no point. */
typedef struct tagGCONVERTANGLE {
    float fAngle;
    int32_t nX;
    int32_t nY;
    int32_t nKind;
} tagGCONVERTANGLE;

/* Most pieces of a clipped GDI line. */
#define GSCENE_GDI_LINE_PIECES 5

/* ---- Points ---------------------------------------------------------------- */

int32_t pub_GDIPointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, void *mapObj);
int32_t pub_OpenGLPointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, void *mapObj);
/* Kinds: 0 screen to map, 1 map to screen, 2 map to drawing coordinates, 3
 * screen to drawing coordinates (into the map arguments). */
int32_t pub_ConvertCoord(void *mapObj, int32_t kind, int32_t *mapX, int32_t *mapY, float *screenX, float *screenY);
int32_t pub_ConvertCoordEx(int32_t mapX, int32_t mapY, float *screenX, float *screenY, void *mapObj);
/* Drawing-coordinate points to screen floats; out: tagGPOINT **. Returns count. */
int32_t pub_PointsTransfer(void *mapObj, int32_t count, void *points, void *out);
/* Rotated points to integer screen points; returns count. */
int32_t pub_GDIPtsTransferToInt(void *mapObj, int32_t count, void *points, void *out);
int32_t pub_RefPointsTransferEx(void *mapObj, int32_t count, void *points, int32_t refX, int32_t refY, void *out);
int32_t pub_StandRefPointsTran(void *mapObj, int32_t count, void *points, int32_t refX, int32_t refY, int32_t level,
                               void *out);
int32_t pub_GDIStandRefPointsTran(void *mapObj, int32_t count, void *points, int32_t refX, int32_t refY,
                                  int32_t level, void *out);
void pub_RotatePoint(void *mapObj, const tagGPOINT *src, int32_t count, tagGPOINT *dst);
void pub_GetSrcLonLat(tagGPOINT *points, int32_t count, void *mapObj);

/* ---- Lines and areas --------------------------------------------------------- */

int32_t pub_OpenGLLineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                            void *mapObj);
int32_t pub_OpenGLAreaTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                            int32_t left, int32_t top, int32_t right, int32_t bottom, void *mapObj);
/* pieces: room for GSCENE_GDI_LINE_PIECES counts. */
int32_t pub_GDILineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *pieces, void *mapObj);
int32_t pub_GDIAreaTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount, void *mapObj);
int32_t pub_GDIDirectTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                           void *mapObj);
int32_t pub_LinetoLine(void *mapObj, void *points, int32_t count, void *out, int32_t *pieces);
int32_t pub_LineClipToLonLat(void *points, int32_t count, void *out, int32_t *pieces, void *mapObj);
/* pieces: room for most counts. */
int32_t pub_LineClipForScrRect(void *mapObj, void *points, int32_t count, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, void *out, int32_t *pieces, int32_t most);

int32_t Graph_OpenGLLineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                              tagGMAPOBJ *o);
int32_t Graph_OpenGLAreaTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                              int32_t left, int32_t top, int32_t right, int32_t bottom, tagGMAPOBJ *o);
int32_t Graph_GDIDirectTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                             tagGMAPOBJ *o);
int32_t Graph_GDILineTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *pieces, tagGMAPOBJ *o);
int32_t Graph_GDILineTransEx(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *pieces,
                             tagGMAPOBJ *o);
int32_t Graph_GDIAreaTrans(const tagGPOINT *points, int32_t count, tagGPOINT **out, int32_t *outCount,
                           tagGMAPOBJ *o);

/* ---- Visibility ---------------------------------------------------------------- */

/* rect: {left, top, right, bottom} in rotated-frame map coordinates. 1
 * inside, 2 crossing, 0 outside the view trapezium; -1 for a null object. */
int32_t pub_RectIsInTrapeZium(void *mapObj, const tagGRECT *rect);
int32_t pub_IsContains(void *mapObj, int32_t mode, int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2,
                       int32_t z2);
int32_t pub_IsInSightLine(void *mapObj, int32_t minX, int32_t minY, int32_t minH, int32_t maxX, int32_t maxY,
                          int32_t maxH);
void pub_Get3DMapRect(tagGRECT *out, void *mapObj);
int32_t pub_ConvertAngle(void *mapObj, void *angle);
float pub_CalcScreenAngle(void *mapObj, int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2);

/* ---- The view engine's own ----------------------------------------------------- */

void Graph_RotateMap(const tagGPOINT *src, int32_t count, tagGPOINT *dst, tagGMAPOBJ *o);
void Graph_RotateMapEx(const tagGPOINT *src, int32_t count, tagGPOINT *dst, tagGMAPOBJ *o);
/* The single-point rotation (64-bit intermediates). */
void scene_RotateOne(const tagGMAPOBJ *o, int32_t x, int32_t y, int32_t *outX, int32_t *outY);
float *Graph_GetInverseRotateMatrix(tagGMAPOBJ *o, float **out);
void Graph_3DConvert(tagGMAPOBJ *o, int32_t x, int32_t y, int32_t z, tagGPOINT *out);
void Graph_3DConvertToInt(tagGMAPOBJ *o, int32_t x, int32_t y, int32_t z, tagGPOINT *out);
void Graph_3DConvertEx(int32_t mapX, int32_t mapY, float *screenX, float *screenY, tagGMAPOBJ *o);
int32_t Graph_InverseGDIPointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, tagGMAPOBJ *o);
int32_t Graph_InverseOpenGLPointTrans(int32_t x, int32_t y, int32_t z, tagGPOINT *out, tagGMAPOBJ *o);
void Graph_GetRotateCoord(int32_t *outX, int32_t *outY, int32_t x, int32_t y, float degrees, int32_t distance);
float Graph_GetAngle(float dx, float dy);
int32_t Graph_EncodeEx(int32_t x, int32_t y, int32_t unused, const tagGRECT *rect);
/* Cohen-Sutherland for one segment written at out (P1 at out[0], P2 at
 * out[1]) when accepted, adding 1 to *count; returns 1 when the accepted
 * segment's end point was moved. */
int32_t Graph_Sgllineclip(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t z1, int32_t z2,
                          const tagGRECT *rect, tagGPOINT *out, int32_t *count);
/* Polyline clipping into output (room for capacity points) with pieces
 * (room for most counts); returns the number of pieces. */
int32_t Graph_LineClip(const tagGPOINT *points, int32_t count, tagGPOINT *output, int32_t capacity, int32_t *pieces,
                       const tagGRECT *rect, int32_t most);
/* One edge P-Q of one Sutherland-Hodgman pass (0 x = left, 1 y = top, 2 x =
 * right, 3 y = bottom): appends 0 to 2 points at out[*n] while below
 * capacity; returns 0 when the capacity would be exceeded. */
int32_t Graph_SglLandClip(const tagGPOINT *p, const tagGPOINT *q, int32_t pass, const tagGRECT *rect, tagGPOINT *out,
                          int32_t *n, int32_t capacity);
/* Polygon clipping of a closed ring (last point = first) in points (room
 * for capacity points; overwritten) into out; *outCount 0 when nothing is
 * left or the result would not fit. Returns 1, or 0 when it did not fit. */
int32_t Graph_Areaclip(tagGPOINT *points, int32_t count, tagGPOINT *out, int32_t capacity, int32_t *outCount,
                       int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t Graph_FloatCamp(double a, double b);
int32_t SearchJudge(int32_t *i, int32_t n);

GEXTERN_C_END

#endif
