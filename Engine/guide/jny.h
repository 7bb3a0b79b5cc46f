/*
 * The journey of the next route calculation: seven rows (row 0 the start,
 * rows 1-5 way points, row 6 the destination), each with the point the user
 * picked, the road it is bound to and the links the planner starts or ends
 * on. The links live in a small pool of their own that compacts itself into
 * a larger buffer when it runs full. The planning request lies in the same
 * record; the route module fills it before each calculation.
 *
 * The record is read and written under the journey lock by the route worker
 * and the position tick; nothing here locks.
 */
#ifndef NAVI_ENGINE_JNY_H
#define NAVI_ENGINE_JNY_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/middle/vmmid_types.h"
#include "Engine/map/scene_services.h"
#include "Engine/poi/poi_services.h"
#include "Engine/route/rou_plan.h"

GEXTERN_C_BEGIN

#define JNY_ROWS 7
#define JNY_ROW_START 0
#define JNY_ROW_DEST 6
#define JNY_POOL_BYTES 10308        /* the link pool at start-up */
#define JNY_POOL_SLACK 2309         /* added to every compacted pool */

/* A bound road in the middle layer's form. */
typedef struct tagGBINDROADINFO {
    tagGOBJECTID stRoad;            /* the road (business form of the link id) */
    int32_t alZero1[2];
    int32_t lSide;                  /* the binding's third word: 1 when driven against the points */
    int32_t alZero2[2];
    tagGCOORD stPoint1;             /* the point bound */
    int32_t lKind;
    int32_t lZero3;
    int32_t alPair[2];
    tagGCOORD stPoint2;             /* the nearest point on the road */
    int32_t lZero4;
    int32_t lPosition;              /* the binding's second word: metres from the road's start */
    GCHAR szName[GMAX_NAME];
} tagGBINDROADINFO;

/* The links of one row and its point in the planner's forms. */
typedef struct tagGJNYBINDING {
    tagVMJOURNEYPOINT stPoint;      /* link count, links (from the pool), planning point, option */
    int32_t alZero[2];
    tagVMPOI stPoi;                 /* the row's point, converted before each calculation */
} tagGJNYBINDING;

typedef struct tagGJOURNEY {
    tagGPOI astJourney[JNY_ROWS];               /* the points as set */
    tagGBINDROADINFO astBound[JNY_ROWS];        /* each row's road */
    tagGPOI astCurrent[JNY_ROWS];               /* journey points of the guided route */
    tagGBINDROADINFO astCurrentRoads[JNY_ROWS];
    tagVMROUTEREQUEST stRequest;                /* filled by the route module */
    tagGJNYBINDING astBinding[JNY_ROWS];
    uint8_t *pPool;                             /* link pool buffer */
    size_t poolBytes;
    tagGRANDOMALLOCATOR stPool;
    GADDJOURNEYPOINTCB pfnCallback;
    void *pUserData;
    int32_t bCallbackEnable;
} tagGJOURNEY;

extern tagGJOURNEY g_stJourney;
/* Null before JNY_Startup and after JNY_Cleanup. */
extern tagGJOURNEY *g_pstJourney;

/* Zeroes the record and makes the link pool; 0, or 2 when memory is refused. */
int32_t JNY_Startup(void);
int32_t JNY_Create(void);
/* Frees the pool and zeroes the record; 0. */
int32_t JNY_Cleanup(void);
int32_t JNY_Destroy(void);

/* A road candidate handed to the journey-added callback (up to
 * JNY_MAX_CANDIDATES in one array of the module). */
#define JNY_MAX_CANDIDATES 8
#define JNY_BIND_RANGE 2500         /* search range of a journey point's binding */
typedef struct tagGJNYCANDIDATE {
    tagGOBJECTID stRoad;
    int32_t lValue;                 /* a value of the bound-road record */
    int32_t lDistance;              /* metres from the point to the road */
    tagGCOORD stPoint;              /* the nearest point on the road */
    GCHAR szName[GMAX_NAME];
    int32_t alZero[2];
} tagGJNYCANDIDATE;

/* Sets row 0-6 to point, bound to its roads; option 0-5. 0; 1 bad row,
 * option or null point (nothing changes); 2 the links do not fit the pool;
 * 3 no road found (the point is stored without links); 15 the callback chose
 * no candidate (the row is left as it was). */
int32_t JNY_AddJourneyPoint(int32_t row, tagGPOI *point, int32_t option);
/* A null callback clears it and gives 1; else 0. */
int32_t JNY_SetAddJourneyPointCB(GADDJOURNEYPOINTCB callback, void *userData);
/* rows receives a pointer to the guided route's seven journey points
 * (tagGPOI *; ucPassed set on passed rows, on row 0 when the car is off the
 * start). 0; 1 null; 6 nothing guided; 3 no route summary (*rows null). */
int32_t JNY_GetCurrentJourneyPoint(void *rows);
/* The guided route's journey points and their roads: 0; 1; 6; 3. */
int32_t JNY_GetCurJourneyRoadInfo(tagGPOI **points, tagGBINDROADINFO **roads);
/* Clears the seven current journey points (guidance stops). */
void JNY_CleanJourney(void);
/* Makes start the new row 0 bound to road: its bound-road record and one
 * link from the pool (compacted once when full); 0, or 2 when the pool has
 * no room even then. */
int32_t JNY_SetStartBindRoad(const tagGPOI *start, const tagVMBINDROADINFO *road);
/* Field-by-field copies between the map layer's bound road and the middle
 * layer's form (name at most 63 units). */
void JNY_VMRoadInfo2GBindRoadInfo(const tagVMBINDROADINFO *in, tagGBINDROADINFO *out);
void JNY_GBindRoadInfo2VMRoadInfo(const tagGBINDROADINFO *in, tagVMBINDROADINFO *out);

/* rows receives a pointer to the seven rows (tagGPOI *); 1 for null, else 0. */
int32_t JNY_GetJourneyPoint(void *rows);
/* Clears a row, its links (back to the pool), binding and bound road; 1
 * above row 6 or below 0, else 0. */
int32_t JNY_DelJourneyPoint(int32_t row);
int32_t JNY_ClearJourneyPoint(void);
/* 1 for the way-point categories drawn with their own pictures. */
int32_t JNY_IsSpecialMidwayPoint(int32_t category);

/* The link pool. pool is the journey record's pool (&g_pstJourney->stPool). */
/* A zeroed block, null for a null pool, size 0 or an exhausted pool. */
void *JNY_MEM_Malloc(tagGRANDOMALLOCATOR *pool, int32_t size);
void JNY_MEM_Free(tagGRANDOMALLOCATOR *pool, void *block);
/* Moves every row's links except those of row into a new, larger buffer
 * (size needed + current size + JNY_POOL_SLACK); 0, or -1 for a bad row, no
 * pool, or refused memory (the old pool stays in use). */
int32_t JNY_MEM_InitAgain(tagGRANDOMALLOCATOR *pool, int32_t size, int32_t row);

GEXTERN_C_END

#endif
