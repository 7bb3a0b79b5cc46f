/*
 * The POI middle module's local search (POI_*): its state and the steps the
 * kernel and the neighbouring middle modules call. The public entries
 * (POI_InitSearchCondition, POI_StartSearchPOI, POI_GetPOIResult, ...) are
 * declared in poi_services.h; this header adds the result callbacks the
 * kernel search calls, the steps that can be run alone, and the module
 * state that the secondary-POI module reads (the prepared kernel condition
 * and the keyword flag).
 *
 * Other parts of the middle module (online search, category lists, admin
 * areas, POI details) keep their own state in their own files; this record
 * holds only what the local search and the nearest request use.
 */
#ifndef NAVI_ENGINE_POI_SEARCH_H
#define NAVI_ENGINE_POI_SEARCH_H

#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* Progress callback of the business layer: the heartbeat count so far. */
typedef void (*GPOIHEARTBEATCB)(int32_t beat);
/* The business layer's notice that the result list was rebuilt. */
typedef void (*GPOIRESULTCB)(void);

/* The local search's state: one instance for the engine, zeroed at start-up. */
typedef struct tagPOISEARCHMODULE {
    int32_t lSortByMatch;                   /* 1 while the running search has a keyword */
    tagVMSEARCHCONDITION stCondition;       /* the prepared kernel condition */
    tagVMPOIRESULT stNearest;               /* the nearest request's POI */
    GPOIRESULTCB pfnResult;                 /* called after each batch that rebuilt the list */
    tagGPOI astResult[GPOI_MAX_RESULTS];    /* the results in their order */
    int32_t lResultCount;                   /* 0..GPOI_MAX_RESULTS */
    tagGPOIRESULT stPage;                   /* the last page handed out */
    tagGCOORD stReference;                  /* centre of the last around or route set-up */
    GPOIHEARTBEATCB pfnHeartbeat;
    int32_t lHeartbeat;                     /* kernel progress steps of the running search */
    tagVMPOIRESULT astKernel[GPOI_MAX_RESULTS]; /* the kernel's records, same order as astResult */
    int32_t lAbort;                         /* 1 after an abort until the next search starts
                                               (written from any thread: read and written atomically) */
    tagGVAEOBJECTID stRoadRecord;           /* the one road of a crossing or house-number search */
    tagGVAEOBJECTID *pstRoadList;           /* heap road list of a route search, or null */
} tagPOISEARCHMODULE;

/* The module state (also before start-up: then zeroed). */
tagPOISEARCHMODULE *POI_GetSearchModule(void);

/* Zeroes the state and points the page at the result list; 1. */
int32_t POI_Create(void);
/* Releases the road list and zeroes the state; 0. */
int32_t POI_Destroy(void);

/* Result callbacks of the kernel search (records: count tagVMPOIRESULT).
 * Each batch is merged into the best GPOI_MAX_RESULTS; returns the number of
 * results held, 0 once the search is aborted. The keyword form orders by
 * match value (when the search has a keyword), then priority byte, then
 * distance; the around form by match value, then distance. */
int32_t POI_SearchKeywordPOI(void *records, int32_t count);
int32_t POI_SearchAroundPOI(void *records, int32_t count);
/* Keeps the first record of a nearest search; returns count. */
int32_t POI_SearchNearestPOI(void *records, int32_t count);
/* The kernel's progress step: counts it and tells the business layer. */
void POI_Heartbeat(void);

/* Clears both result lists and the count. */
void POI_ClearBeforeSearch(void);
void POI_SetAbortFlag(int32_t value);
int32_t POI_GetAbortFlag(void);
/* Runs the initialiser of condition->operatorType over the kernel condition
 * without clearing it first; 1 when the type has one, else 0. */
int32_t POI_FindType(const tagGSEARCHCONDITION *condition);
/* Appends the secondary POI set's results for the condition; their number,
 * or 0 when that search failed or found nothing. */
int32_t POI_SearchMccInfo(const tagGSEARCHCONDITION *condition);
/* Appends the favourites that fit; the number added. */
int32_t POI_SearchFavoriteInfo(const tagGSEARCHCONDITION *condition);
/* Orders n records by match value (higher first), then distance (shorter
 * first), by exchanges: for each place, every later record that is better
 * swaps into it. */
void POI_SortPoiByMatchCode(tagGPOI *pois, int32_t n);
/* 0 when either code is negative, lies in another province or b <= a; 1 when
 * equal; 2 when b lies below a in the same province. */
int32_t POI_IsSameAdmincode(int32_t a, int32_t b);
/* Bounded copy of a 16-bit text into n units: a source of n or more units is
 * cut to n - 1, and the target is ended. */
void POI_CopyString(const GCHAR *source, GCHAR *target, int32_t n);
/* The kernel kind of a public type for the admin-area name search. */
int32_t POI_SearchTypeConvert(int32_t type);

GEXTERN_C_END

#endif
