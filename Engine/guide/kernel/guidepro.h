/*
 * Guide-route preparation (GuidePro_*): what guidance adds to a guide route
 * beyond what route planning produced — the extended per-road table with
 * maneuver links and distances, the statistics by road class and the time
 * estimate, the action sound id of every road and the combined-turn marks,
 * the name arena with every road name and special name, per-point
 * distances, and the per-class speed model in the guidance state. It also
 * reshapes a freshly planned route that starts by doubling back along a
 * two-way road (called by route planning through the kernel).
 *
 * All memory added to a route comes from its guide-data memory
 * (rou_GuideDataMem_Malloc) and is released with the route. The records are
 * in Engine/guide/guide_route.h (extended table, name arena) and
 * guide_types.h (speed model). guidepro.cpp: table, statistics, distances,
 * reshaping, speed model; guidepro_names.cpp: the name arena.
 *
 * Results: GUIDE_OK / GUIDE_FAIL unless said otherwise.
 */
#ifndef NAVI_ENGINE_GUIDEPRO_H
#define NAVI_ENGINE_GUIDEPRO_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* Two-way start (reshaping): roads doubling back this many metres or more
 * before the first maneuver are clipped. */
#define GUIDEPRO_CLIP_MIN_METRES 19
#define GUIDEPRO_CLIP_KEEP_METRES 18

/* ---- Extended table, statistics, distances --------------------------------------- */

/* Builds the extended table once; GUIDE_FAIL for null, a route that has one,
 * missing memory or first road. */
int32_t GuidePro_GuideRouteExInit(tagGUIDEROUTE *route);
/* route->pstEx, building it when missing; null on failure. */
tagGUIDEROUTEEX *GuidePro_Ex(tagGUIDEROUTE *route);
/* Statistics, then traffic along the route; 0. */
int32_t GuidePro_GetSingleGuideRoute(tagGUIDEROUTE *route);
/* Statistics, action sound ids and marks, once per route; 0. */
int32_t GuidePro_GetStatInfo(tagGUIDEROUTE *route);
/* Adds metres to the total (stat[GUIDE_STAT_TOTAL]) and the class bucket. */
int32_t GuidePro_StatRoadDis(int32_t *stat, int32_t metres, uint8_t roadClass);
/* Per-point distances (decimetres) of a road, once. */
int32_t GuidePro_GetRoadNodeDis(tagGUIDEROADEX *entry);
int32_t GuidePro_Get3DRoadNodeDis(void *road3d);
/* The square of size metres around (x, y) (min x, max y, max x, min y). */
int32_t GuidePro_GetRectByDist(int32_t metres, int32_t x, int32_t y, int32_t z, tagGRECT *rect);
/* 1 when both ids are present and equal in area, mesh and object (layer ignored), else 0. */
int32_t GuidePro_IsSameRoadID(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b);
/* The point metres along the road into out, its point index into *index. */
int32_t GuidePro_ClipRoad(tagGPOINT *out, const tagGUIDEROAD *road, int32_t metres, int32_t *index);

/* ---- Reshaping of a new route ------------------------------------------------------------ */
/* 1 when the route starts by doubling back on a two-way road; the number of
 * roads before the turn and the metres kept through the out pointers. */
int32_t GuidePro_isNeedClipRoad(tagGUIDEROUTE *route, int32_t *roads, int32_t *metres);
int32_t GuidePro_HandleBidirectionalRoad(tagGUIDEROUTE *route);

/* ---- Speed model ---------------------------------------------------------------------------- */
void GuidePro_InitSpeed(void);
void GuidePro_ReSetInitSpeed(void);

/* ---- Action sound type tables (1 yes, 0 no; 0 outside a table's range) ----------------- */
int32_t IsSoundRoad(int32_t type);
int32_t IsSoundRoadExcludeStart(int32_t type);
int32_t IsSoundRoadExcludeStartEnd(int32_t type);
int32_t IsOneOffSound(int32_t type);

/* ---- Name arena (guidepro_names.cpp) ------------------------------------------------------ */
/* Road names into the arena; 0. */
int32_t GuidePro_GetRouteRoadNameEX(tagGUIDEROUTE *route);
/* Re-reads every arena text in the current language; 0. */
int32_t GuidePro_UpdateRouteSpNameList(tagGUIDEROUTE *route);
/* Makes the special names of one road available; the number of its signpost
 * entries (0 none), *entries their address. */
int32_t GuidePro_GetRouteSingleSpName(tagGUIDEROUTE *route, int32_t road, tagGUIDEITEM **entries);
/* Grows a pool for size bytes (first 1: the pool's first block); 0 or GUIDE_FAIL. */
int32_t GuidePro_GetRouteMemory(tagGUIDEROUTE *route, tagGUIDEPOOL *pool, int32_t size, int32_t first);
/* Packed index of a name id in the arena, -1 none. */
int32_t GuidePro_isReadRoadName(const tagGUIDENAMEARENA *arena, const tagGVAEOBJECTID *nameId);
/* Creates the route's arena (text blocks of textBlock bytes, the current
 * language) and hangs it on the extended table; null on no memory. Arenas
 * come only from here: the route and an index of the name ids live with it. */
tagGUIDENAMEARENA *GuidePro_NameArenaCreate(tagGUIDEROUTE *route, int32_t textBlock);
/* Appends a name; its packed index, -1 when the arena is full or out of memory. */
int32_t GuidePro_NameArenaAppend(tagGUIDENAMEARENA *a, const tagGVAEOBJECTID *id, const GCHAR *text);
/* Empties an arena. */
int32_t GuidePro_SetMemoryZero(tagGUIDENAMEARENA *a);
/* 0 (no caller). */
int32_t GuidePro_SortRoadSpName(tagGUIDEROUTE *route);

/* ---- No caller in the engine -------------------------------------------------------------- */
int32_t GuidePro_GetRoute3dPointInfo(tagGUIDEROUTE *route);
int32_t GuidePro_Get3dRouteMinRect(tagGUIDEROUTE *route);
int32_t GuidePro_GetWayPointNum(const tagGUIDEROUTE *route);
int32_t GuidePro_GetFirstWayPoint(const tagGUIDEROUTE *route);
int32_t GuidePro_GetNextWayPoint(const tagGUIDEROUTE *route, int32_t point);
int32_t GuidePro_GetTotalRoadLength(tagGUIDEROUTE *route);
int32_t GuidePro_IsAllCrossInnerRoad(const tagGUIDEROUTE *route, int32_t first, int32_t last);
int32_t GuidePro_GetNodeDisToStart(const tagGUIDEROAD *road, int32_t point);
int32_t GuidePro_ReversePoints(void *road3d);
int32_t GuidePro_ReCalcuLen(void *road3d, int32_t point);
int32_t GuidePro_ResetPointSign(tagGUIDEROAD *road, int32_t dropped);

GEXTERN_C_END

#endif
