/*
 * Geometry services of the map scene's public layer: distances and
 * directions on map coordinates, projection onto a segment, polygon and side
 * tests, the world mesh grid, position codes, WGS-84 arc-second units, the
 * engine version, a byte checksum, buffer decompression and the byte
 * scrambler. Most forward to the engine frame (ggeometry.h, gmeshgrid.h,
 * gscrambler.h) or the data layer (dbinfo.h); they hold no state.
 *
 * Records passed by value (points of three int32) are passed as their
 * words, in order.
 */
#ifndef NAVI_ENGINE_SCENE_GEOSERVICE_H
#define NAVI_ENGINE_SCENE_GEOSERVICE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmeshgrid.h"

GEXTERN_C_BEGIN

/* Ids pub_GetWorldMeshIDArray can return: three point buffers' worth. */
#define GSCENE_MAX_MESH_IDS 15000

int32_t pub_CalcP2PDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t pub_CalcP2PDistanceDM(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* 0 to 359 degrees anticlockwise from east. */
int32_t pub_CalcLineDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t pub_CalcProjPoint(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t *p);
int32_t pub_CalcProjPointEx(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t *p);
int32_t pub_CalcProjPointRejust(const tagGPOINT *a, const tagGPOINT *b, int32_t *p);
int32_t pub_GetMultAreaSize(int32_t count, void *points);
int32_t pub_PntInPolygon(const tagGPOINT *points, int32_t count, int32_t qx, int32_t qy, int32_t qz);
int32_t pub_PointOnLine(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, int32_t *out,
                        int32_t distance);
int32_t pub_PosSideChk(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t x, int32_t y);
int32_t pub_RoadCarDirChk(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t kind,
                          int32_t heading);
/* Writes the 14 units of the position code (no terminator); returns 14, or 0. */
int32_t pub_Coords2SP(int32_t x, int32_t y, GCHAR *code);
int32_t pub_SP2Coords(const GCHAR *code, int32_t *x, int32_t *y);
int32_t pub_GetAreaGrid(int32_t level, int32_t x1, int32_t y1, int32_t x2, int32_t y2, tagGAREAGRID *grid);
int32_t pub_GetAreaMeshID(int32_t id, int32_t level, int32_t firstRow, int32_t firstColumn, int32_t rows,
                          int32_t columns);
int32_t pub_GetWorldLayerMeshID(int32_t level, int32_t id);
int32_t pub_GetWorldMeshBnd(int32_t level, int32_t id, int32_t *bounds);
/* Mesh ids covering the rectangle a-b into the transform output buffer
 * (*out); their count, or 0 when there are more than GSCENE_MAX_MESH_IDS. */
int32_t pub_GetWorldMeshIDArray(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, int32_t level,
                                int32_t **out);
int32_t pub_GetWorldMeshIDByCoord(int32_t x, int32_t y, int32_t z, int32_t level);
/* zlib's status. */
int32_t pub_Uncompress(uint8_t *dest, uint32_t *destLength, const uint8_t *source, uint32_t sourceLength);
void pub_EncryptCode(uint8_t *buffer, int32_t length, int32_t mode);
int32_t pub_GetPLYScaleLevel(void *mapObj, void *points, int32_t count, void *rect);

/* The first "/" or "\" of the path, "/" when there is none. */
GCHAR pub_GetSlash(const GCHAR *path);
/* seed plus the unsigned byte sum. */
int32_t pub_GetChecksum(const uint8_t *bytes, int32_t length, int32_t seed);
/* The point at distance metres along a-b (packed grid points: column in the
 * low, row in the high 16 bits) as a grid point; returns its row, or
 * GSCENE_FAIL (out untouched) for a cell of width or height 0. */
int32_t pub_StandPointOnLine(uint32_t a, uint32_t b, int32_t originX, int32_t originY, int32_t cellWidth,
                             int32_t cellHeight, int16_t *out, int32_t distance);
void pub_WGSToVM(const int32_t *srcX, const int32_t *srcY, int32_t *dstX, int32_t *dstY);
void pub_VMToWGS(int32_t *dstX, int32_t *dstY, const int32_t *srcX, const int32_t *srcY);
/* Grid position (column, row) of grid level 1 to 4 to map coordinates;
 * GSCENE_FAIL for another level. */
int32_t pub_XYToWor(int32_t x, int32_t y, int32_t *outX, int32_t *outY, int32_t column, int32_t row, int32_t level);
int32_t pub_GetNaviEngineVer(void *version);
int32_t pub_CheckEngineData(const void *versionA, const void *versionB);
int32_t pub_CheckDataData(const void *versionA, const void *versionB);
int32_t pub_SetGDIRenderType(void *mapObj, int32_t type);

GEXTERN_C_END

#endif
