/*
 * What lies around the matched car on the road network: the roads reachable
 * ahead (connected roads), the roads running alongside (parallel roads, which
 * the application offers for switching the car to a side road), whether the
 * car is turning (the turn flag the heading-up map reads), and the one
 * operation by which the matchers move the car onto another road.
 *
 * Results go to the common layer's lists (g_stConnectRoad, g_stParallelRoad,
 * g_nTurnFlag in cm_kernel.h). Units are the kernel's (cm_geo.h).
 * Single-threaded under the engine API lock.
 */
#ifndef NAVI_ENGINE_CM_CONNECT_H
#define NAVI_ENGINE_CM_CONNECT_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/mm_seg.h"

GEXTERN_C_BEGIN

/* Roads listed while searching ahead. */
#define CM_CONNECT_SEARCH_MAX 64

/* Rebuilds the connected roads within range metres ahead of the car. */
void cmCalcConnectRoad(double range);
/* What the connected roads were last listed from, and the list: the kernel
 * lists them after the match and again after the shown position, most
 * often from the same newest position on the same road data. */
typedef struct tagCMCONNECTMEMO {
    int32_t bKnown;
    uint32_t ulStamp; /* road data stamp */
    double dRange;
    int32_t lX;
    int32_t lY;
    int32_t lLevel;
    int32_t lSegIdx;
    int32_t lReverse;
    tagGVAEOBJECTID stRoadId;
    tagCMCONNECTROAD stList; /* the entries written (lCount of them) */
} tagCMCONNECTMEMO;
extern tagCMCONNECTMEMO g_stCmConnect;
/* Forgets the connected roads' memo (positioning restarts). */
void cmResetConnectMemo(void);
/* Rebuilds the parallel roads within maxAngle (1e-4 degree) and maxDistance
 * metres; message 1030 tells the application when the list changes between
 * empty and not empty. */
void cmCalcParallelRoad(int32_t maxAngle, double maxDistance);
/* A parallel-road candidate. */
typedef struct tagCMPARCAND {
    double dDistance;
    int32_t lRoadNo;
    tagGVAEOBJECTID stId;
} tagCMPARCAND;
/* Sorts count candidates by distance, ascending (stable). */
void cmSortParRoadDis(tagCMPARCAND *list, int32_t count);
/* The turn detection's memory: the anchor time of the current look at the
 * road ahead, whether the wheel was seen turning, and the shown position
 * and heading last seen with the time they last changed. */
typedef struct tagCMTURNSTATE {
    int32_t bAnchorSet;
    uint32_t ulAnchor;
    int32_t lWheel;
    int32_t bSeen;
    int32_t lX;
    int32_t lY;
    int32_t lAzi;
    uint32_t ulChanged;
} tagCMTURNSTATE;
extern tagCMTURNSTATE g_stCmTurn;
/* Updates the turn flag at time now (ms); 1 when the car stood still since
 * the last call, else 0. */
int32_t cmJudgeCarTurnFlag(uint32_t now);
/* Puts the car on road (an index of the road data) with the position record
 * given: the record takes the road's id and number, is pushed onto the
 * history and becomes the current position; "@MMP" is written, the newest
 * matched road updated (mmUpdatePreForkRoad) and the connected roads rebuilt.
 * Mode 0 is a forced switch: the record's speed and shown speed become the
 * environment's assumed speed (when one is assumed) and the environment's
 * switch flag is set. Mode 1 (a move to another road) keeps the record as
 * given. A road that is not held changes nothing. */
void cmSwitchRoad(int32_t mode, int32_t road, tagCMPOSINFO pos);
/* Sorts weights by value, ascending, between first and last (inclusive);
 * equal values keep the lower candidate index first. */
void cmQuickSortWeight(tagMMWEIGHT *entries, int32_t first, int32_t last);

/* The turn detection's state back to its start (positioning restarts). */
void cmResetTurnState(void);

GEXTERN_C_END

#endif
