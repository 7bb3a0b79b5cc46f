/*
 * Administrative codes of a point.
 *
 * The detailed administrative-code file of each city (type 35) holds, for
 * every level-4 mesh, the polygons of the districts that share it, or the one
 * district that covers it wholly. A point-lookup handle keeps the polygons of
 * the last mesh and the city codes of the last mesh and answers which
 * administrative areas a point lies in.
 *
 * A mesh whose points do not fit the 36,000-byte point arena (or whose
 * records are damaged) marks the polygon list incomplete, so that the
 * nearest-polygon guess is not used and the city codes answer instead.
 */
#ifndef NAVI_ENGINE_DBADCODE_POINT_H
#define NAVI_ENGINE_DBADCODE_POINT_H

#include "Engine/data/dbl_services.h"
#include "Engine/data/dbl_types.h"

GEXTERN_C_BEGIN

#define DB_ADCODE_POINT_ARENA 36000
#define DB_ADCODE_MESH_BUFFER 10240
/* Largest mesh block a detailed file may declare. */
#define DB_ADCODE_MESH_BUFFER_MAX (4 * 1024 * 1024)

typedef struct tagDBADCODEHANDLE tagDBADCODEHANDLE;

tagDBADCODEHANDLE *dbAdCode_CreateAssociationID(void);
int32_t dbAdCode_ReleaseAssociationID(tagDBADCODEHANDLE *handle);
int32_t dbAdCode_GetAdmincodes(tagDBADCODEHANDLE *handle, const tagGPOINT *point, tagDBADCODEREQUEST *request);
int32_t dbAdCode_IsCloseAdCodeFile(tagDBADCODEHANDLE *handle, const tagGADMINCODE *adcode);
/* Least distance from (x, y) to the n - 1 segments of points; the largest
 * int when n < 2. */
int32_t ptopointset(const tagGPOINT *points, int32_t n, int32_t x, int32_t y, int32_t z);
/* Files opened and mesh blocks read by the handle so far (tests of the
 * no-reload rule). */
int32_t dbAdCode_GetReadCount(const tagDBADCODEHANDLE *handle);
/* 1 when the last loaded polygon list was complete. */
int32_t dbAdCode_IsListComplete(const tagDBADCODEHANDLE *handle);

GEXTERN_C_END

#endif
