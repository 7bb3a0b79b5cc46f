/*
 * What the engine frame uses of positioning: the business-layer location and
 * diagnostics modules (GLOC_*, GDIG_*) and the location manager (LOC_*).
 */
#ifndef NAVI_ENGINE_LOC_SERVICES_H
#define NAVI_ENGINE_LOC_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Business-layer location state; its first word is the view-ready flag:
 * the car-location timer draws only once it is 1. */
typedef struct tagGBLLOC {
    int32_t bRefresh;
} tagGBLLOC;
extern tagGBLLOC *g_pstBLLoc;

int32_t GLOC_Startup(void);
int32_t GLOC_Cleanup(void);
/* Creates the engine's global API lock. */
int32_t GDIG_Startup(void);
void GDIG_Clearup(void);

int32_t LOC_Startup(void);
int32_t LOC_Cleanup(void);

/* The car as the location manager last placed it: the fields the middle
 * layer reads (the car queries and the hand placement of the car). */
typedef struct tagGLOCCAR {
    int32_t bFixValid;         /* 1 while the last satellite fix is valid */
    tagGCOORD stCoord;         /* millionths of a degree */
    float fDirection;          /* degrees */
    int32_t lLevel;            /* road level of the position */
    int32_t lMatchValue;       /* the matched position's word reported with the car */
    tagGVAEOBJECTID stRoadID;    /* the matched road */
    tagGVAEOBJECTID stRoadID2;   /* the second candidate road */
} tagGLOCCAR;
extern tagGLOCCAR *g_pstLocCar;

/* A satellite position handed to the national offset (O2): its time, a
 * precision value and the position (1/1024 arc-second). O2 writes the moved
 * position (x, y) to its second argument and returns 1 when it could. */
typedef struct tagGO2FIX {
    tagGDATETIME stTime;
    int32_t lValue;
    int32_t x;
    int32_t y;
} tagGO2FIX;

/* Roads parallel to the car's road (MEK_LOC_GetParallelRoad fills it). */
#define GLOC_MAX_PARALLEL 4
typedef struct tagGLOCPARALLEL {
    int32_t nCount;
    tagGVAEOBJECTID astRoad[GLOC_MAX_PARALLEL];
} tagGLOCPARALLEL;

GEXTERN_C_END

#endif
