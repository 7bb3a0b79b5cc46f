/*
 * The route display and list functions (RouteMap_*) that the guidance
 * kernel calls: path objects and arrows, the junction zoom view, the
 * overview objects, the route lists, time estimates and traffic along the
 * route. They belong to the route display, junction-view and route-list
 * modules; until those land the tests link weak stand-ins
 * (tests/fakes/fake_guidekernel.cpp). Also the route simulation's running
 * test, whose prototype is the kernel facade's (mek_forward.tbl).
 *
 * Records are void * where their layouts belong to those modules; the
 * junction view record is the zoom block of the guidance output
 * (tagVMZOOMBLOCK). Results 0 / GUIDE_FAIL unless said otherwise.
 */
#ifndef NAVI_ENGINE_ROUTEMAP_H
#define NAVI_ENGINE_ROUTEMAP_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* ---- Junction zoom view ------------------------------------------------------------- */
/* Sets the view up for maneuver road index road (record reset first when given). */
int32_t RouteMap_Zoom(tagGUIDEROUTE *route, tagVMZOOMBLOCK *zoom, int32_t road);
int32_t RouteMap_ZoomIn(tagGUIDEROUTE *route, tagVMZOOMBLOCK *zoom, int32_t road, void **mapObj);
/* Closes the view: record cleared, index -1, closing distance 0. */
int32_t RouteMap_FreeZoom(tagVMZOOMBLOCK *zoom);
/* Checks the road's junction pictures once. */
int32_t RouteMap_LoadZoomPic(tagGUIDEROADEX *entry);
int32_t RouteMap_GetCircleRroadID(tagGUIDEROUTE *route, int32_t road, int32_t *kind, void *roundabout, void *exit);
/* Creates (or resizes) a map object of that size and view type. */
int32_t RouteMap_CreateMapObject(void **mapObj, int32_t x, int32_t y, int32_t width, int32_t height, int32_t viewType);

/* ---- Path objects and arrows ---------------------------------------------------------- */
int32_t RouteMap_GetPathObject(tagGUIDEROUTE *route, void *path, void *mapObj, int32_t guided);
int32_t RouteMap_GetPathObject2(tagGUIDEROUTE *route, void *path, int32_t arrow, void *mapObj, int32_t start,
                                int32_t guided, tagGSEQALLOCATOR *arena);
int32_t RouteMap_Get3DPathObject(tagGUIDEROUTE *route, void *path, void *mapObj, int32_t guided);
/* 1 when an arrow was built. */
int32_t RouteMap_GetArrowEx(tagGUIDEROUTE *route, void *arrow, int32_t road, int32_t tail, int32_t head, void *mapObj,
                            tagGSEQALLOCATOR *arena);

/* ---- Overview objects ------------------------------------------------------------------- */
void *RouteMap_GetOverviewMapObject(tagGUIDEROUTE *route, void *request);
void *RouteMap_GetMultiOverviewMapObj(tagGUIDEROUTE **routes, int32_t count, void *request);
void *RouteMap_GetCrossViewMapObject(tagGUIDEROUTE *route, void *request);
void *RouteMap_GetPartOverviewMapObj(tagGUIDEROUTE *route, void *request);
void *RouteMap_GetDiffViewMapObject(tagGUIDEROUTE *a, tagGUIDEROUTE *b, const tagGRECT *target, const tagGRECT *view);
/* The overview type of an overview or cross-view object, 0 for any other. */
int32_t RouteMap_GetMapObjectViewType(void *mapObj);
int32_t RouteMap_GetOverViewPathObject(tagGUIDEROUTE *route, void *mapObj, int32_t type, void *path);
int32_t RouteMap_Get3DOverViewPathObject(tagGUIDEROUTE *route, void *mapObj, int32_t type, void *path);
/* The route's rectangle (whole 1) or the rest of the guided route from the car. */
int32_t RouteMap_GetRouteMinRect(tagGUIDEROUTE *route, int32_t whole, tagGRECT *rect);

/* ---- Times, lists, traffic -------------------------------------------------------------- */
/* Head of the time table and of the two cached lists (g_pstGuideTimeInfo, g_pstGuideNodeInfo,
 * g_pstManeuverNodeInfo): freed at stop by the kernel, inner buffer first. */
typedef struct tagVMROUTELIST { tagGUIDEROUTE *pstRoute; void *pInner; int32_t nCount; } tagVMROUTELIST;
/* One record of the road list and the maneuver list (80 bytes on 32-bit). */
typedef struct tagVMROUTELISTREC {
    tagGVAEOBJECTID stRoadID;   /* road id */
    uint32_t unWord12;          /* the road record's word after the id */
    int32_t nRemain, nFromPrev; /* metres to the destination / from the previous record's point, both >= 0 */
    int32_t nFromStart;         /* metres of this point from the route start */
    uint8_t ucZero; uint8_t ucClass; uint8_t ucLanes; uint8_t ucAttr;
    uint8_t ucOwnClass;         /* 0 in the start record */
    uint8_t ucNextClass; uint8_t ucNextKind; uint8_t ucZero2;
    uint16_t *pusLanes;         /* set only when ucLanes != 0 */
    const GCHAR *pszName, *pszNextName;
    int32_t nSpNames;           /* special-name information: the packed index of the first special name, -1 none */
    int32_t nCode;              /* 21 start, 22 destination, else the road's maneuver code */
    uint32_t unImage;           /* turn image, bit 31 = link flag 0x20 */
    int32_t nRecord;            /* road index + 1 */
    int32_t nX, nY, nZ;         /* the road's last point (the journey point for start and destination) */
    int32_t nHeadingOrSide;     /* start heading; way-point side; destination side */
} tagVMROUTELISTREC;
/* RouteMap_GetCurCarInfo's record. */
typedef struct tagVMCURCARINFO { int32_t nRoad, nPoint, nX, nY, nZ, nRemain, nDriven; } tagVMCURCARINFO;
int32_t RouteMap_CalcSoundRoadNum(tagGUIDEROUTE *route);
/* Seconds for length metres of the entry's road (extras: lights, bit-1 roads); 0 below 1 m. */
int32_t RouteMap_GetEstimateTime(const tagGUIDEROADEX *entry, int32_t metres, int32_t extras);
/* Seconds from metres into road a to the end of road b. */
int32_t RouteMap_EstimateTime(tagGUIDEROUTE *route, int32_t a, int32_t b, int32_t metres);
/* Rebuilds the time table; GUIDE_FAIL without route or memory. */
int32_t RouteMap_UpdateTimeInfo(tagGUIDEROUTE *route);
/* Seconds from the car to the end of road (0 out of range). */
int32_t RouteMap_GetCarToNodeTime(tagGUIDEROUTE *route, int32_t road);
int32_t RouteMap_GetTimeInfo(tagGUIDEROUTE *route, void *table);
/* 0, 1 or 2; rebuilds the time table. */
int32_t RouteMap_UpdateTrafficInfo(tagGUIDEROUTE *route);
int32_t RouteMap_GetGuideEventList(tagGUIDEROUTE *route, void *mapObj, void *list, int32_t all);
int32_t RouteMap_GetTmcInfo(tagGUIDEROUTE *route, void *list);
int32_t RouteMap_FreeTmcInfo(tagGUIDEROUTE *route, void *list);
int32_t RouteMap_GetStaticRoadList(tagGUIDEROUTE *route, void *list);
int32_t RouteMap_GetManeuverList(tagGUIDEROUTE *route, void *list);
int32_t RouteMap_UpdateStaticRoadList(tagGUIDEROUTE *route, void *list, int32_t every);
int32_t RouteMap_GetCurCarInfo(void *car);
int32_t RouteMap_GetGuideRoadList(tagGUIDEROUTE *route, int32_t start, int32_t count);
int32_t RouteMap_FreeGuideRoadList(void *list, tagGUIDEROUTE *route);

/* ---- Route simulation ---------------------------------------------------------------------- */
/* 1 while a simulated drive runs (the kernel facade's prototype). */
int32_t sim_IsSimulating(void);

GEXTERN_C_END

#endif
