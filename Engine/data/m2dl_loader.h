/*
 * The 2D map loader (m2dl_*): the front through which the engine reads 2D map
 * data. Modules create their own reader handles (association ids) and pass
 * them to every call: which meshes cover a rectangle, the decoded content of
 * one mesh, the roads around a point, one road, one road property record,
 * one name, one POI record id, and object index / object id conversions.
 *
 * The data-base layer starts it (m2dl_Init) and forwards dbl_m2dl_* to it.
 * A missing mesh may be fetched from the online map-data loader when the
 * layer runs online. All functions return 0 for success and GD_ERR_FAILED
 * (0x0FFFFFFF) for failure unless stated otherwise.
 */
#ifndef NAVI_ENGINE_M2DL_LOADER_H
#define NAVI_ENGINE_M2DL_LOADER_H

#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_types.h"

GEXTERN_C_BEGIN

/* The background level's scale. */
#define M2DL_BACK_SCALE 500000
/* Line kind kept in background meshes. */
#define M2DL_BACK_LINE_KIND 52
/* Widening of a rectangle before its meshes are listed (0.01 degree). */
#define M2DL_RECT_MARGIN 10000

int32_t m2dl_SetLangue(int32_t first, int32_t second);
int32_t m2dl_GetCoordsType(void);
int32_t m2dl_GetMeshIDListByRect(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t m2dl_GetBackMeshIDListByRect(const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
/* Loads one mesh. Fails when no data was produced (no file data and no online
 * mesh). An online mesh has unSource 2, or 3 while it is incomplete or still
 * on its way (then without data); it is handed back with m2dl_Free. */
int32_t m2dl_GetMeshData(tagGMESHREQUEST *request, tagGMESHDATA *mesh);
int32_t m2dl_GetBackMeshData(int32_t ignored, tagGMESHREQUEST *request, tagGMESHDATA *mesh);
int32_t m2dl_Free(tagGMESHDATA *mesh);
/* The roads around (x, y) within distance metres; returns the count, -1 when
 * no query rectangle can be built. */
int32_t m2dl_GetMapAreaLine(void *handle, int32_t x, int32_t y, int32_t z, int32_t distance,
                            tagGAREALINERESULT *result);
int32_t m2dl_GetRoad(void *handle, const tagGVAEOBJECTID *key, int32_t direction, tagGMESHROAD *road);
int32_t m2dl_GetRoadProp(void *handle, const tagGVAEOBJECTID *key, tagGMESHROADPROP *prop);
int32_t m2dl_GetName(void *handle, const tagGVAEOBJECTID *key, int32_t max, GCHAR *text);
int32_t m2dl_GetPoiOriId(void *handle, const tagGVAEOBJECTID *key, tagGVAEOBJECTID *result);
int32_t m2dl_GetPackRoadId(const tagGMESHDATA *mesh, int32_t index, tagGVAEOBJECTID *key);
int32_t m2dl_GetPackPoiId(const tagGMESHDATA *mesh, int32_t index, tagGVAEOBJECTID *key);
/* Mesh-wide road index of a road object id, -1 when not found. */
int32_t m2dl_GetRoadIdxByPackID(const tagGMESHDATA *mesh, const tagGVAEOBJECTID *key);
int32_t m2dl_GetMeshBuildingID(void);

GEXTERN_C_END

#endif
