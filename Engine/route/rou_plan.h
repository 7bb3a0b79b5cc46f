/*
 * Route plan driver: the route module's entry.
 *
 * Owns the search handle, takes a planning request (journey points with
 * their candidate links, the options), checks it, plans every leg between
 * consecutive usable journey points under one rule or several rule variants
 * (rou_search.h), joins each variant's legs into one level-0 path and hands
 * the paths to the guide-route builder (rou_guide.h) as its last step. A
 * plan asked without a route array only counts the variants with a path;
 * rou_GetPlanVariants hands out each variant's joined path either way.
 *
 * Memory of a plan comes from the handle's arena and pools, reset (not freed)
 * at the start of every plan. The avoid store and traffic are reached through
 * the handle's service table (rou_handle.h), whose empty slots mean "none".
 *
 * Plans run on one thread per handle; nothing here locks.
 */
#ifndef NAVI_ENGINE_ROU_PLAN_H
#define NAVI_ENGINE_ROU_PLAN_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/route/rou_handle.h"

GEXTERN_C_BEGIN

struct tagGUIDEJOURNEY;

/* Option block of a request (24 bytes on 32-bit). */
typedef struct tagVMROUTEOPTION {
    uint8_t au8Date[3];         /* departure date, kept with the route data handle */
    uint8_t u8Hour;             /* departure hour */
    uint8_t u8Minute;           /* departure minute */
    uint8_t u8Reserved;
    uint8_t u8UseTraffic;       /* 0/1 */
    uint8_t u8Variants;         /* 0/1: plan the rules of the variant mask */
    uint32_t unVariantMask;     /* bit r plans rule r (0-3) */
    int32_t nTrafficRuleMask;   /* bit r: traffic applies to rule r */
    int32_t nReplanning;        /* 0 none, 1 re-planning, 2 multi-route search */
    ROU_PROGRESS_FN pfnProgress; /* percent; 1 aborts the plan */
} tagVMROUTEOPTION;

/* A journey point. */
typedef struct tagVMJOURNEYPOINT {
    int32_t nCandCount;
    const tagVMCANDLINK *pCands;
    int32_t nX;                 /* 1e-6 degree */
    int32_t nY;
    int32_t nNext;              /* not read here; handed to the guide-route builder */
    int32_t nOption;            /* rule of the leg ending here when no variants are asked for */
} tagVMJOURNEYPOINT;

/* Planning request. */
typedef struct tagVMROUTEREQUEST {
    int32_t nPoints;            /* points used of astPoints (start, vias, destination) */
    tagVMJOURNEYPOINT astPoints[ROU_MAX_POINTS];
    uint32_t unOptions;         /* ROU_OPT_* */
    tagVMROUTEOPTION stOption;
    /* NULL, or the journey point records of the rows of astPoints (7),
     * copied into the guide routes. */
    const struct tagGUIDEJOURNEY *pstJourney;
} tagVMROUTEREQUEST;

/* Straight-line sum above which a plan is refused, metres. */
#define ROU_MAX_PLAN_DISTANCE 4500000

/* Module start (1) and end. */
int32_t rou_Init(void);
void rou_UnInit(void);

/* A search handle with its route data handle from the data layer; NULL when
 * memory is not available. */
tagVMROUHANDLE *rou_CreateHandle(void);
/* A search handle over an open route data handle, which it takes over (also
 * on failure: the data handle is then released). NULL when memory is not
 * available or data is NULL. */
tagVMROUHANDLE *rou_CreateHandleWithData(tagVMROUDATAHANDLE *data);
/* Frees the pools, queues, arena, the route data handle and the handle; NULL
 * is ignored. */
void rou_ReleaseHandle(tagVMROUHANDLE *handle);
/* Replaces the service table (NULL: none). */
void rou_SetServices(tagVMROUHANDLE *handle, const tagVMROUSERVICES *services);

/* The level-1 and level-2 ids of a level-0 road in the handle's route data
 * (zero ids where a level has none); 1 when the road has an upper road. */
int32_t rou_GetUpRoadIds(tagVMROUHANDLE *handle, const tagGVAEOBJECTID *road, tagGVAEOBJECTID *level1,
                         tagGVAEOBJECTID *level2);

/* Plans a request. routes is the caller's guide-route array (4 entries of
 * tagGUIDEROUTE *, rou_guide.h; NULL: the routes are only counted, and the
 * paths stay readable through rou_GetPlanVariants), *count receives the
 * number of routes. Result: the
 * number of routes (1-4); 0 (bad request, fewer than two usable points, a
 * usable point without a valid candidate, a leg without a path and no
 * reason); ROU_RES_ABORTED; ROU_RES_TOO_CLOSE; ROU_RES_TOO_FAR (before any
 * search); ROU_RES_NO_GUIDE; ROU_RES_NO_PATH (also when memory was
 * refused). */
int32_t rou_GetRoutePlan(tagVMROUHANDLE *handle, const tagVMROUTEREQUEST *request, void *routes, int32_t *count);

/* The multi-leg driver called by rou_GetRoutePlan on the copied points
 * (points[0..count), each with at least one valid candidate). */
int32_t rou_Settle(tagVMROUHANDLE *handle, const tagVMROUTEREQUEST *request, const tagVMJOURNEYPOINT *points,
                   const int32_t *indices, int32_t count, void *routes, int32_t *routeCount);

/* Builds the plan's avoid list from the avoid store (type-0 records and the
 * others), the traffic events to avoid and the cloud records, and hands it
 * to the route data handle. The number of entries. */
int32_t rou_InitAvoidInfo(tagVMROUHANDLE *handle);

/* The variants of the last successful plan: count, *variants set to the
 * first. Valid until the next plan on the handle. 0 without one. */
int32_t rou_GetPlanVariants(const tagVMROUHANDLE *handle, const tagVMPLANVARIANT **variants);

/* Small operations of the module. */
int32_t rou_PrepareUpdateCityDB(tagVMROUHANDLE *handle, const tagGADMINCODE *adcode);
int32_t rou_DeleteCityDB(tagVMROUHANDLE *handle, const tagGADMINCODE *adcode);
int32_t rou_UpdateCityDBFinished(void);
int32_t rou_GetRouteCityList(tagVMROUHANDLE *handle, const tagGPOINT *points, int32_t count, const uint32_t **list);
int32_t rou_RecoverRoadBaseInfo(void);
int32_t rou_RecoverRoadGuideInfo(void);
void rou_SetGuideRoadInfo(void);

GEXTERN_C_END

#endif
