/*
 * Road queries and object collections of the map module (mapinfo_*): the
 * road information of one road by its object id or as the road nearest to a
 * point of a view; the collections (collect sort) that tell the map view in
 * which order and batches to draw the frame's areas, lines, road names,
 * points and block areas; the detail of a point label; direction arrows
 * along a route.
 *
 * Road shapes handed out lie in the scene's shared point buffer and stay
 * valid until the next road query or binding (mapbind.h). Collections come
 * from the map object's frame memory and live until its next frame start.
 * Called through the map module's forwarders (map_GetOneRoadInfobyId,
 * map_GetOneRoadbyMapObj, map_GetCollectSort, map_GetPointDetailInfo,
 * map_GetLinetoArrow, map_GetAvoidRoad); callers serialise.
 *
 * Key tables of the collections are sized from the lists, so every display
 * object is in the draw order whatever the number of distinct keys.
 *
 * Road ids handed out (here and by the binding) have their reserved second
 * byte 0, whichever request loaded the road's mesh. Road by position passes
 * over roads and segments whose box lies no nearer than the best road so far
 * (mapreach.h); the road found is the one the full measure finds.
 *
 * Results: 0 done, GMAP_FAIL (0x0FFFFFFF) failure, unless a count.
 */
#ifndef NAVI_ENGINE_MAP_MAPINFO_H
#define NAVI_ENGINE_MAP_MAPINFO_H

#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/scene_services.h"

GEXTERN_C_BEGIN

/* Bits of the collect-sort set, built in this order. */
#define GMAP_COLLECT_AREAS 0x01
#define GMAP_COLLECT_LINES 0x02
#define GMAP_COLLECT_ROADNAMES 0x04
#define GMAP_COLLECT_POINTS 0x08
#define GMAP_COLLECT_BLOCKS 0x10
#define GMAP_COLLECT_SUCCEED 0x20
#define GMAP_COLLECT_TRAFFIC 0x40

/* A secondary group: object indices in input order. */
typedef struct tagGCOLLECTSEC {
    int32_t nCount;
    uint16_t *pusIndex;
} tagGCOLLECTSEC;

typedef struct tagGCOLLECTPRI {
    int32_t nSecCount;
    tagGCOLLECTSEC *pstSec;
} tagGCOLLECTPRI;

/* One collection: largest secondary group, the primary groups in key order. */
typedef struct tagGCOLLECTION {
    int32_t nMaxSec;
    int32_t nPriCount;
    tagGCOLLECTPRI *pstPri;
} tagGCOLLECTION;

/* One collection per tile, in tile order. */
typedef struct tagGCOLLECTTILES {
    int32_t nTileCount;
    tagGCOLLECTION *pstTiles;
} tagGCOLLECTTILES;

/* The collect-sort result: eight pointers. The block-area lists split each
 * block group's buildings by area kind: kind 2 or more into the first list,
 * below 2 into the second. */
typedef struct tagGCOLLECTSORT {
    tagGCOLLECTTILES *pstAreas;
    tagGCOLLECTTILES *pstLines;
    tagGCOLLECTION *pstRoadNames;
    tagGCOLLECTION *pstPoints;
    tagGCOLLECTTILES *pstBlocks1;
    tagGCOLLECTTILES *pstBlocks2;
    void *pNull;
    tagGCOLLECTTILES *pstTraffic;
} tagGCOLLECTSORT;

/* The detail of a point label. */
typedef struct tagGPOINTDETAIL {
    tagGVAEOBJECTID stPoi;
    int32_t nLargeType;
    int32_t nType;
    GCHAR szName[GMAX_NAME];
} tagGPOINTDETAIL;

/* A direction arrow of a route on the screen (drawing coordinates). */
typedef struct tagGROUTEARROW {
    int16_t s16Dir;
    uint8_t u8Passed;
    uint8_t u8Reserved;
    int32_t nX;
    int32_t nY;
} tagGROUTEARROW;
#define GMAP_ROUTE_ARROWS 200

int32_t mapinfo_Init(void);
int32_t mapinfo_Uninit(void);
int32_t mapinfo_GetAvoidRoad(void);
/* A road by its object id (three words); distance -1. */
int32_t mapinfo_GetOneRoadInfobyId(int32_t key0, int32_t key1, int32_t key2, tagGMAPROADINFO *info);
/* The road nearest to (x, y) among the roads loaded for the view; distance in metres. */
int32_t mapinfo_GetOneRoadInfo(void *mapObj, int32_t x, int32_t y, int32_t z, tagGMAPROADINFO *info);
int32_t mapinfo_GetCollectSort(void *mapObj, int32_t bits, tagGCOLLECTSORT *out);
int32_t mapinfo_GetRoadNameCollect(void *mapObj, const tagGPOINTOBJ *objects, int32_t count, tagGCOLLECTION **out);
int32_t mapinfo_GetPointCollect(void *mapObj, const tagGPOINTOBJ *objects, int32_t count, tagGCOLLECTION **out);
/* 1 or 2 by the line show order, 0 when a type lies outside 1..40. */
int32_t mapinfo_LineShowOrderJudge(int32_t a, int32_t b);
/* Reorders run[first, end) by the items' detail bytes: 2, 16, 4, 0, 1, 8, others. */
void mapinfo_LineTypeDtCollect(const tagGLINEITEM *items, uint16_t *run, int32_t first, int32_t end);
int32_t mapinfo_GetPointDetailInfo(void *mapObj, int32_t index, tagGPOINTDETAIL *out);
/* Arrows every max(spacing, 40) m along lines joined into runs (scale value
 * 50 or less); the car at (line, point) marks the arrows behind it passed.
 * out: {count, tagGROUTEARROW *}; count 0 and GMAP_FAIL when none. */
int32_t mapinfo_GetLinetoArrow(const tagGPOINT *const *lines, const int32_t *z, const int32_t *counts,
                               int32_t lineCount, int32_t spacing, void *mapObj, tagGMAPLIST *out,
                               const int32_t *car);

/* The map module's forwarders. */
int32_t map_GetAvoidRoad(void);
int32_t map_GetOneRoadInfobyId(int32_t key0, int32_t key1, int32_t key2, void *info);
int32_t map_GetOneRoadbyMapObj(void *mapObj, int32_t x, int32_t y, int32_t z, void *road);
int32_t map_GetCollectSort(void *mapObj, int32_t bits, void *out);
int32_t map_GetPointDetailInfo(void *mapObj, int32_t index, void *detail);
int32_t map_GetLinetoArrow(const tagGPOINT *const *lines, const int32_t *z, const int32_t *counts, int32_t lineCount,
                           int32_t spacing, void *mapObj, tagGMAPLIST *out, const int32_t *car);

GEXTERN_C_END

#endif
