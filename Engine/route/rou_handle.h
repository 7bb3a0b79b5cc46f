/*
 * Search handle of route planning: everything one plan needs between the
 * request and the joined paths.
 *
 * The handle owns the cost tables (rou_cost.h), the search memory (queues,
 * pools and arena, rou_dj.h / rou_mem.h) and the route data handle (roul.h)
 * it reads the graph through. The leg search (rou_search.h) keeps its fronts,
 * candidate lists, meets and up-link lists here; the plan driver
 * (rou_plan.h) keeps the request's switches, the per-variant summaries and
 * the services it asks (avoid store, traffic, guide-route builder).
 *
 * One handle serves one plan at a time on one thread; nothing here locks.
 */
#ifndef NAVI_ENGINE_ROU_HANDLE_H
#define NAVI_ENGINE_ROU_HANDLE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/route/rou_cost.h"
#include "Engine/route/rou_dj.h"
#include "Engine/route/rou_mem.h"
#include "Engine/route/roul.h"

GEXTERN_C_BEGIN

/* ---- Sizes --------------------------------------------------------------- */

#define ROU_MAX_VARIANTS 4          /* rule variants of one plan (rules 0-3) */
#define ROU_CAND_LIST_SIZE 50       /* meet candidates per front */
#define ROU_MEET_CAP 20             /* meets after which the level ends */
#define ROU_MEET_RECORDS 30         /* meet records of the multi-route search */
#define ROU_ROUTE_SLOTS 4           /* routes of the multi-route search */
#define ROU_MAX_POINTS 7            /* start, five vias, destination */
#define ROU_MAX_LEGS (ROU_MAX_POINTS - 1)
#define ROU_MAX_CANDIDATES 8        /* candidate links kept per journey point */

/* Result codes of a search or plan. */
#define ROU_RES_NONE 0              /* no path, no reason given */
#define ROU_RES_ABORTED (-1)        /* the progress callback asked to stop */
#define ROU_RES_TOO_CLOSE (-2)      /* start and destination of a leg too close */
#define ROU_RES_TOO_FAR (-3)        /* straight-line sum above the limit */
#define ROU_RES_NO_GUIDE (-4)       /* no guide route was built */
#define ROU_RES_NO_PATH (-6)        /* no path (also: memory refused) */
#define ROU_RES_START_TRAPPED (-7)  /* no candidate of the start leads anywhere else */
#define ROU_RES_DEST_UNREACHABLE (-8) /* no candidate of the destination can be reached */

/* Search-state byte of a link (route data handle). */
#define ROU_SS_REACHED_FWD_ALONG 0x01u
#define ROU_SS_REACHED_FWD_AGAINST 0x02u
#define ROU_SS_SETTLED_FWD_ALONG 0x04u
#define ROU_SS_SETTLED_FWD_AGAINST 0x08u
#define ROU_SS_REACHED_BWD_ALONG 0x10u
#define ROU_SS_REACHED_BWD_AGAINST 0x20u
#define ROU_SS_SETTLED_BWD_ALONG 0x40u
#define ROU_SS_SETTLED_BWD_AGAINST 0x80u
/* Bit of the state byte for (direction, sense 0/1, settled). */
#define ROU_SS_BIT(dir, sense, settled) \
    ((uint8_t)(1u << ((dir) * 4u + ((settled) ? 2u : 0u) + ((sense) & 1u))))

/* ---- Request records ------------------------------------------------------ */

/* Candidate link of a journey point (20 bytes). */
typedef struct tagVMCANDLINK {
    tagGVAEOBJECTID stLink;     /* a level-0 link */
    uint16_t usSide;            /* 0 passed along the link, 1 against it, 2 either */
    uint16_t usDistance;        /* metres from the journey point to the link (0: as near as any) */
    uint32_t unPosition;        /* metres from the link's start node */
} tagVMCANDLINK;

#define ROU_SIDE_ALONG 0
#define ROU_SIDE_AGAINST 1
#define ROU_SIDE_EITHER 2

/* The candidates of one end of a leg. */
typedef struct tagVMLEGPOINT {
    int32_t nCount;
    const tagVMCANDLINK *pCands;
} tagVMLEGPOINT;

/* What the leg search gives back per variant. */
typedef struct tagVMLEGRESULT {
    tagVMPATHELEMENT *pHead;    /* level-0 path in travel order */
    int32_t nCount;             /* path elements */
    uint32_t unFlags;           /* ROU_RESULT_* of the path; ROU_LEG_VIOLATION when an element was priced with one */
    int32_t bTrafficUsed;
    uint32_t unCost;
    uint32_t unDistance;        /* 0.1 m */
} tagVMLEGRESULT;

#define ROU_LEG_VIOLATION 0x80000000u

/* Path element inserted by the crossing expansion (a crossed road, not a
 * link of the route); it also carries ROU_PATH_FLAG_CROSSING. */
#define ROU_PATH_FLAG_INSERTED 0x100u

/* ---- Search records ------------------------------------------------------- */

/* Meet candidate: a settled element with its path element. */
typedef struct tagVMCANDENTRY {
    tagVMDJELEMENT stElement;
    tagVMPATHELEMENT *pPath;
} tagVMCANDENTRY;

/* A meet of the two fronts. */
typedef struct tagVMMEETRECORD {
    uint32_t unCost;
    uint32_t unDistance;
    tagVMPATHELEMENT *pForward;
    tagVMPATHELEMENT *pBackward;
} tagVMMEETRECORD;

/* Saved up link of an expanded element (from the up-link pool). */
typedef struct tagVMUPLINKRECORD {
    tagGVAEOBJECTID stUpLink;
    uint16_t usPosition;        /* 1-based position of the lower link in the upper link's down links */
    uint16_t usDownCount;
    uint8_t u8Direction;
    uint8_t u8Sense;
    uint16_t usReserved;
    uint32_t unCost;
    uint32_t unDistance;
    uint32_t unRun;
    tagVMPATHELEMENT *pPath;    /* path element of the lower link */
    struct tagVMUPLINKRECORD *pNext;
} tagVMUPLINKRECORD;

/* Up-link lists of one variant (forward, backward). */
typedef struct tagVMUPLISTS {
    tagVMUPLINKRECORD *apHead[ROU_DJ_QUEUES];
    int32_t anCount[ROU_DJ_QUEUES];
} tagVMUPLISTS;

/* One route of the multi-route search. */
typedef struct tagVMROUTESLOT {
    int32_t bUsed;
    uint32_t unCost;
    uint32_t unDistance;
    tagVMPATHELEMENT *pPath;
    int32_t nCount;
    uint32_t unFlags;
    int32_t nTollChanges;
    tagVMPATHELEMENT *pForward; /* the meet's half paths, for the sharing measure */
    tagVMPATHELEMENT *pBackward;
} tagVMROUTESLOT;

/* ---- Services ------------------------------------------------------------- */

struct tagVMPLANVARIANT;

/* The modules the driver asks that are built elsewhere. Every slot may be
 * NULL: no avoid records, no traffic, no guide routes beyond the stand-in. */
typedef struct tagVMROUSERVICES {
    void *pUser;
    /* Avoid records of the user-data store (ROU_AVOID_RECORD_SIZE bytes
     * each): count, *records set to the first. */
    int32_t (*pfnAvoidList)(void *user, const uint8_t **records);
    /* Cloud avoid records, the same layout. */
    int32_t (*pfnCloudAvoidList)(void *user, const uint8_t **records);
    /* Deletes the avoid records of a type from the store. */
    void (*pfnAvoidDeleteByType)(void *user, int32_t type);
    /* Traffic events: count, *events set to an array of record pointers. */
    int32_t (*pfnTrafficEvents)(void *user, const uint8_t *const **events);
    /* Road state of a link (the cost function's traffic query). */
    ROU_TRAFFIC_STATE_FN pfnTrafficState;
    /* Guide-route builder: builds the routes of the variants into 'routes'
     * and returns how many (0: none). NULL: the stand-in, which counts the
     * variants with a path. */
    int32_t (*pfnGuideRoutes)(void *user, const struct tagVMPLANVARIANT *variants, int32_t count, int32_t replanning,
                              void *routes);
} tagVMROUSERVICES;

#define ROU_AVOID_RECORD_SIZE 220
#define ROU_AVOID_IDS_AT 12         /* three 12-byte road ids in an avoid record */
#define ROU_TRAFFIC_ID_AT 20        /* level-0 id in a traffic event record */
#define ROU_ID_BYTES 12

typedef int32_t (*ROU_PROGRESS_FN)(int32_t percent);

/* ---- Plan results --------------------------------------------------------- */

/* Joined level-0 path entry of a variant. */
typedef struct tagVMPATHENTRY {
    tagGVAEOBJECTID stLink;
    uint32_t unFlags;           /* bits 0-1 sense; ROU_PE_LEG_END: the last link of a leg ending at a via */
    struct tagVMPATHENTRY *pNext;
} tagVMPATHENTRY;

#define ROU_PE_SENSE_MASK 0x3u
#define ROU_PE_LEG_END 0x10u
#define ROU_PE_CROSSING 0x20u       /* a crossed road inserted for guidance, not a link travelled */

/* Leg end: the end candidate a leg's path ended on. */
typedef struct tagVMLEGEND {
    tagGVAEOBJECTID stLink;
    uint32_t unSense;
    uint32_t unPosition;
    int32_t nX, nY, nNext;
    int32_t nRule;
} tagVMLEGEND;

/* A variant of the last successful plan. */
typedef struct tagVMPLANVARIANT {
    int32_t nRule;
    uint32_t unFlags;           /* bit 0: an option was violated on some leg */
    int32_t bTrafficUsed;
    int32_t nEntries;
    const tagVMPATHENTRY *pFirst;
    const tagVMLEGEND *pLegEnds;  /* one per usable journey point after the first */
    int32_t nLegEnds;
} tagVMPLANVARIANT;

/* ---- The handle ----------------------------------------------------------- */

typedef struct tagVMROUHANDLE {
    tagVMCOSTSTATE stCost;                      /* tables, rule, options, traffic switches */
    uint32_t (*pfnCost)(tagVMCOSTSTATE *, tagVMCOSTCONTEXT *);
    const tagVMAVOIDENTRY *pAvoid;
    int32_t nAvoid;
    uint32_t unLegLength;                       /* straight-line length of the leg x 10 (0.1 m) */
    int32_t nTurnUnit;                          /* forbidden-turn penalty unit */
    int32_t nLevels;
    uint32_t unPathFlags;
    int32_t nMeets;
    int32_t bMeet;                              /* a cheapest meet exists */
    uint32_t unBestCost;
    uint32_t unBestDistance;
    uint16_t usStartRoad;
    uint16_t usDestRoad;
    int32_t anExpand[ROU_DJ_QUEUES];
    int32_t anSnapshot[ROU_DJ_QUEUES];
    int32_t bSnapshot;
    uint32_t aunReach[ROU_DJ_QUEUES];
    int32_t abClimb[ROU_DJ_QUEUES];
    int32_t abDone[ROU_DJ_QUEUES];
    int32_t nClimbState;                        /* 0 off, 1 armed, 2 suspended */
    int32_t nDirection;                         /* 0 forward, 1 backward */
    int32_t bDraining;
    int32_t nDrainCount;
    int32_t nLevel;                             /* level being searched */
    int32_t nThreshold;                         /* expansions for rule B and for leaving suspension */
    tagVMSEARCHMEMORY stMem;
    tagVMPATHELEMENT *pCurPath;
    tagVMCANDENTRY astCand[ROU_DJ_QUEUES][ROU_CAND_LIST_SIZE];
    int32_t anCand[ROU_DJ_QUEUES];
    int32_t nVariant;                           /* variant being searched */
    tagVMPATHELEMENT *apHead[ROU_DJ_QUEUES][ROU_MAX_VARIANTS];
    tagVMMEETRECORD astMeet[ROU_MEET_RECORDS];
    int32_t nMeetRecords;
    tagVMROUTESLOT astSlot[ROU_ROUTE_SLOTS];
    /* Request switches. */
    uint32_t unOptions;
    int32_t bUseTraffic;
    int32_t bVariants;
    uint32_t unVariantMask;
    uint32_t unTrafficRuleMask;
    int32_t bReplanning;
    int32_t bMultiRoute;
    ROU_PROGRESS_FN pfnProgress;
    int32_t nProgress;
    uint32_t unPops;                            /* pops since the last progress call */
    tagVMROUDATAHANDLE *pData;
    int32_t bOwnData;
    int32_t nResult;
    int32_t nSeedTier;                          /* 0 the nearest links of the leg's ends, 1 their fall-backs too */
    int32_t bViaStart;                          /* the leg starts at a via (the plan driver sets it) */
    tagGVAEOBJECTID stViaLink;                  /* ... on this link, for the variant being searched */
    int32_t nExhausted;                         /* level 0: 1 the forward front ran dry first, 2 the backward */
    int32_t bMemFailed;                         /* a pool or arena could not grow */
    void *pReach;                               /* the search's labels per reached link (rou_search.cpp) */
    tagVMROUSERVICES stServices;
    /* Counters for tests and tools. */
    int32_t nTopLevel;                          /* highest level searched by the last leg */
    int32_t nLevel0Retries;                     /* legs searched again on level 0 alone */
    uint32_t aunLevelPops[ROU_COST_LEVELS];     /* pops per level, last leg */
    int32_t anRulesPlanned[ROU_MAX_VARIANTS * ROU_MAX_LEGS];
    int32_t nRulesPlanned;
    /* Last successful plan. */
    tagVMPLANVARIANT astVariant[ROU_MAX_VARIANTS];
    int32_t nVariants;
} tagVMROUHANDLE;

GEXTERN_C_END

#endif
