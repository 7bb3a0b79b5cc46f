/*
 * The business-layer detour module GDET_*: puts the two detour locks around
 * the middle layer's detour and avoid-file calls.
 */
#ifndef NAVI_ENGINE_GDET_H
#define NAVI_ENGINE_GDET_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* A road's object id: four 32-bit words (layer, revision and area; mesh;
 * object; revision). */
typedef struct tagGOBJECTID tagGOBJECTID;

/* Result of the avoid-data update while a route calculation is queued or runs. */
#define GDET_ERR_ROUTE_CALCULATING 29

/* Creates detour locks 1 and 2 in their slots; 0. */
int32_t GDET_Startup(void);
/* Destroys both detour locks. */
void GDET_Cleanup(void);
/* The same as GDET_Startup, but returns 1. */
int32_t GDET_Create(void);
void GDET_Destroy(void);

/* Writers: each takes detour lock 1, then lock 2, calls the middle layer,
 * releases lock 2, then lock 1, and returns the middle layer's result.
 * Editing a road adds its record again. */
int32_t GDET_AddDetourRoad(void *road);
int32_t GDET_EditDetourRoad(void *road);
/* Deletes the roads of count indexes into the last list handed out. */
int32_t GDET_DelDetourRoad(uint32_t *ids, int32_t count);
int32_t GDET_ClearDetourRoad(void);

/* Readers: detour lock 1 only. GDET_GetDetourRoadList hands the list out
 * through list; GDET_IsDetoured sets *detoured for a road id (1 for a
 * null id, without asking the middle layer). */
int32_t GDET_GetDetourRoadList(void *list);
int32_t GDET_IsDetoured(const tagGOBJECTID *road, int32_t *detoured);

/* Merges the cloud avoid data of a downloaded file (null: only clears the
 * cloud records); GDET_ERR_ROUTE_CALCULATING, without any change, while a
 * route calculation is queued or runs. */
int32_t GDET_UpdateCloudAvoidInfo(const GCHAR *path);
/* Upgrades the stored avoid file to the current format. The path is not
 * used: the middle layer knows where the file is. */
int32_t GDET_UpgradeAvoidFile(const GCHAR *path);

GEXTERN_C_END

#endif
