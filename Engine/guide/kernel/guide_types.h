/*
 * The guidance kernel's records: the parameters, the guidance output, the
 * fixed texts and map-object slots, the guidance state with the car's
 * progress and the speed model, and the records the kernel's queries fill.
 *
 * The four module records live in one arena that guide_Init carves with the
 * sequential allocator, in this order: tagVMGUIDEINFO, tagVMGUIDEDATAEX,
 * tagVMGUIDESTATE, tagVMGUIDEPARAM, then the work buffer of
 * GUIDE_WORK_BUFFER_BYTES. The records keep the field order of their 32-bit
 * layouts; pointers are native, so their sizes on 64-bit are sizeof, never
 * the 32-bit byte counts (which the comments give).
 *
 * The guide route and the records guidance hangs on it (extended table, name
 * arena, city lists) are in Engine/guide/guide_route.h; class and kind
 * values in Engine/data/roadcodes.h; maneuver codes in
 * Engine/guide/maneuvercodes.h.
 */
#ifndef NAVI_ENGINE_GUIDE_TYPES_H
#define NAVI_ENGINE_GUIDE_TYPES_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/routemap/routemap_types.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/scene_services.h"

GEXTERN_C_BEGIN

/* ---- Results ----------------------------------------------------------------- */
#define GUIDE_OK 0
#define GUIDE_FAIL 0x0FFFFFFF

/* ---- Car records ------------------------------------------------------------- */

/* The kernel's car location record (84 bytes): positioning's car record
 * (validity word, x, y, level, heading from east counter-clockwise, speed
 * km/h, the id of the map road the car is bound to, ...). */
typedef tagGLOCPOSITION tagVMCARLOC;

/* The 3D car location record (112 bytes) of the route simulation. Positioning
 * passes none (its own elevated-road record is another one). */
typedef struct tagVMCARLOC3D {
    int32_t bValid;             /* 1 */
    int32_t x;                  /* truncated from the doubles below */
    int32_t y;
    int32_t z;
    double dX;
    double dY;
    double dZ;
    float fHeading;
    float fSpeed;
    int32_t lPosFlags;          /* position flags of the 3D road-position function */
    uint8_t ucRoadClass;        /* the 2D road's class byte */
    uint8_t aucPad[3];
    tagGVAEOBJECTID stRoadID;   /* bytes 4-15 of the 3D road record */
    uint8_t aucRest[44];        /* 0 */
} tagVMCARLOC3D;

/* ---- Parameters ------------------------------------------------------------------ */

/* Parameter ids of guide_SetParam / guide_GetParam. */
#define GUIDE_PARAM_ZOOM_SIZE 0         /* junction view size: width low 16 bits, height high 16 bits */
#define GUIDE_PARAM_ZOOM_PERMITTED 1
#define GUIDE_PARAM_ZOOM_SHOWN 2
#define GUIDE_PARAM_SECOND_SIZE 3       /* set only */
#define GUIDE_PARAM_HIGHWAY_LIMIT 4
#define GUIDE_PARAM_OTHER_LIMIT 5
#define GUIDE_PARAM_OVERSPEED_ON 6
#define GUIDE_PARAM_PROMPT_FREQ 7       /* bit 0 of the prompt kinds: frequent-prompt file */
#define GUIDE_PARAM_PROMPT_KIND_FIRST 8 /* ids 8-12: bits 1-5 of the prompt kinds */
#define GUIDE_PARAM_PROMPT_KIND_LAST 12
#define GUIDE_PARAM_BRANCH_ROADS 13
#define GUIDE_PARAM_VALUE14 14
#define GUIDE_PARAM_POST_KINDS 15
#define GUIDE_PARAM_FLAG16 16
#define GUIDE_PARAM_BRANCH_WINDOW 17
#define GUIDE_PARAM_BRANCH_DISTANCE 18
#define GUIDE_PARAM_FLAG19 19
#define GUIDE_PARAM_LANGUAGE 20
#define GUIDE_PARAM_REFUSED 21          /* always refused */
#define GUIDE_PARAM_ZOOM_DIST1 22
#define GUIDE_PARAM_ZOOM_DIST2 23
#define GUIDE_PARAM_ZOOM_DIST3 24
#define GUIDE_PARAM_VALUE25 25
#define GUIDE_PARAM_VALUE26 26
#define GUIDE_PARAM_PALETTE 27          /* set only */
#define GUIDE_PARAM_LAST 27

/* Languages. */
#define GUIDE_LANG_SIMPLIFIED 0
#define GUIDE_LANG_ENGLISH 1
#define GUIDE_LANG_TRADITIONAL 2

/* Defaults (guide_Init). */
#define GUIDE_DEF_SECOND_SIZE 100
#define GUIDE_DEF_OVERSPEED_ON 1
#define GUIDE_DEF_FLAG16 1
#define GUIDE_DEF_POST_KINDS 7
#define GUIDE_DEF_PROMPT_KINDS 63
#define GUIDE_DEF_BRANCH_ROADS 1
#define GUIDE_DEF_ZOOM_PERMITTED 1
#define GUIDE_DEF_HIGHWAY_LIMIT 120
#define GUIDE_DEF_OTHER_LIMIT 80
#define GUIDE_DEF_VALUE14 500
#define GUIDE_DEF_BRANCH_DISTANCE 2000
#define GUIDE_DEF_BRANCH_WINDOW 10000
#define GUIDE_DEF_DEVIATE_LEVELS 4
#define GUIDE_DEF_WIDE_SEARCH 300
#define GUIDE_DEF_ON_ROUTE 40
#define GUIDE_DEF_MISS_COUNT 15
#define GUIDE_DEF_RADIUS_MARGIN 5
#define GUIDE_DEF_FAR_DISTANCE 200
#define GUIDE_DEF_ZOOM_DIST1 510
#define GUIDE_DEF_ZOOM_DIST2 310
#define GUIDE_DEF_ZOOM_DIST3 210
#define GUIDE_DEF_VALUE25 80
#define GUIDE_DEF_ZOOM_WIDTH 390
#define GUIDE_DEF_ZOOM_HEIGHT 390

/* Deviation parameter ranges (guide_SetDeviateParam). */
#define GUIDE_DEVIATE_LEVELS_MIN 3
#define GUIDE_DEVIATE_LEVELS_MAX 20

/* The parameters (112 bytes on 32-bit), in the order of the parameter table. */
typedef struct tagVMGUIDEPARAM {
    int32_t nSecondWidth;       /* id 3, set only */
    int32_t nSecondHeight;
    uint8_t ucGuiding;          /* 1 between start and stop */
    uint8_t ucOverSpeedOn;      /* id 6 */
    uint8_t ucFlag16;           /* id 16, stored only */
    uint8_t ucGuidePostKinds;   /* id 15: bit 0 kind-1 posts, bit 1 others, bit 2 layout-3 posts */
    uint8_t ucPromptKinds;      /* ids 7-12: bit 0 frequent file, bits 1-5 prompt kinds */
    uint8_t ucFlag19;           /* id 19, stored only */
    uint8_t ucLanguage;         /* id 20 */
    uint8_t ucBranchRoads;      /* id 13: collect branch roads before a recalculation */
    uint8_t ucZoomPermitted;    /* id 1 */
    uint8_t ucZoomShown;        /* id 2 */
    uint8_t ucPalette;          /* id 27, set only */
    uint8_t ucPad;
    int16_t sHighwayLimit;      /* id 4, km/h on class 1 */
    int16_t sOtherLimit;        /* id 5, km/h elsewhere */
    int32_t nValue14;           /* id 14, stored only */
    int32_t nBranchDistance;    /* id 18, metres */
    int32_t nBranchWindow;      /* id 17, metres */
    int32_t nDeviateLevels;     /* highest deviation level (3-20) */
    int32_t nWideSearch;        /* largest score of the wide route search, metres */
    int32_t nOnRoute;           /* a match below this keeps the car on the route, metres */
    int32_t nMissCount;         /* consecutive misses that raise the level */
    int32_t nRadiusMargin;      /* metres added to a score to form the next search radius */
    int32_t nFarDistance;       /* a miss farther than this jumps the level, metres */
    int32_t nZoomDist1;         /* id 22: junction view distance on class 1 */
    int32_t nZoomDist2;         /* id 23: class 2 */
    int32_t nZoomDist3;         /* id 24: all roads */
    int32_t nValue25;           /* id 25, stored only */
    int32_t anZoomCache[2];     /* junction view words, cleared by id 0 */
    int32_t nZoomWidth;         /* id 0, pixels */
    int32_t nZoomHeight;
    int32_t nValue26;           /* id 26, stored only */
    int32_t anSpare[4];
} tagVMGUIDEPARAM;

/* The six values of guide_SetDeviateParam, in order. */
typedef struct tagVMDEVIATEPARAM {
    int32_t nLevels;
    int32_t nWideSearch;
    int32_t nOnRoute;
    int32_t nMissCount;
    int32_t nRadiusMargin;
    int32_t nFarDistance;
} tagVMDEVIATEPARAM;

/* ---- Guidance output ------------------------------------------------------------- */

/* Bit 31 of a turn picture id: the turn side. */
#define GUIDE_PICTURE_SIDE_BIT 0x80000000u

/* The next-maneuver block (88 bytes on 32-bit), copied out whole by
 * guide_GetManeuvers (callers pass a tagVMNAVIINFO). */
typedef struct tagVMNAVIINFO {
    int32_t nRemain;            /* remaining route length, metres */
    int32_t nToManeuver;        /* distance to the maneuver, metres */
    uint8_t ucClass;            /* maneuver road's class byte */
    uint8_t ucLanes;            /* its lane count byte */
    uint8_t ucAttr;             /* its attribute byte */
    uint8_t ucNextClass;        /* class and kind of the road after the maneuver */
    uint8_t ucNextKind;
    uint8_t aucPad[3];
    uint16_t *pusLanes;         /* the word after the maneuver road's code (lane entries) */
    int32_t nRoad;              /* maneuver road index */
    int32_t nCode;              /* maneuver code (maneuvercodes.h; kCodeDeviated marks a deviation) */
    uint32_t unPicture;         /* turn picture id, side in bit 31 */
    int32_t nX;                 /* maneuver point (last point of the maneuver road) */
    int32_t nY;
    GCHAR *pszCurName;          /* current road name (in the state) */
    GCHAR *pszNextName;         /* next road name (in the state) */
    int32_t nTime;              /* time from the car to the maneuver, seconds */
    int32_t anSpare[9];
} tagVMNAVIINFO;

/* The junction zoom block (168 bytes on 32-bit), owned by the junction view:
 * the fields guidance names, then the view's own fields. */
typedef struct tagVMZOOMBLOCK {
    int32_t nRoad;              /* junction road index, -1 when no view is open */
    int32_t nDistance;          /* distance to the junction (end of the junction road), metres */
    uint8_t ucClass;
    uint8_t ucKind;             /* road kind */
    uint8_t aucPad[2];
    int32_t nCode;              /* the junction's maneuver code */
    int32_t nActionType;        /* action sound type */
    int32_t nSAValue;           /* service-area value */
    tagGVAEOBJECTID stRoadID;   /* junction road id */
    float afCarMarker[2];       /* car marker inside the picture (pixels), -1.0 unknown */
    uint32_t aunPictureKey[3];  /* junction picture key */
    tagVMZOOMVIEW stView;       /* kind, scales, path object, roundabout ids, arrow keys */
} tagVMZOOMBLOCK;

/* The guidance output (280 bytes on 32-bit). */
typedef struct tagVMGUIDEINFO {
    tagVMNAVIINFO stNavi;       /* next-maneuver block */
    int32_t nZoomRoadEnd;       /* distance from the start to the end of the open view's junction road */
    int32_t nZoomCloseDis;      /* distance beyond which the open view is closed (no hand-over) */
    int32_t nHandOverRoad;      /* junction prepared ahead, 0 none */
    int32_t nHandOverOffset;    /* its distance offset */
    tagVMZOOMBLOCK stZoom;      /* junction zoom block */
    void *pOverviewObj;         /* overview map object of kind 6 */
} tagVMGUIDEINFO;

/* ---- Fixed texts, map-object slots, the guided route ------------------------------ */

#define GUIDE_TEXT_SLOTS 24
#define GUIDE_TEXT_UNITS 64
/* Text slots. */
#define GUIDE_TEXT_UNKNOWN_ROAD 0
#define GUIDE_TEXT_START 1
#define GUIDE_TEXT_DESTINATION 2
#define GUIDE_TEXT_DEST_RIGHT 3
#define GUIDE_TEXT_DEST_LEFT 4
#define GUIDE_TEXT_TOLL 5
#define GUIDE_TEXT_DIRECTION 6
#define GUIDE_TEXT_WAYPOINT 7
#define GUIDE_TEXT_SEPARATOR 8
#define GUIDE_TEXT_TERMINAL 9
#define GUIDE_TEXT_ROUNDABOUT 10
#define GUIDE_TEXT_SERVICE_AREA 11
#define GUIDE_TEXT_HIGHWAY_EXIT 12
#define GUIDE_TEXT_EMPTY 13
#define GUIDE_TEXT_DISTANCE_PREFIX 14
#define GUIDE_TEXT_KILOMETRES 15
#define GUIDE_TEXT_METRES 16
#define GUIDE_TEXT_THEN 17
#define GUIDE_TEXT_TOWARD 18
#define GUIDE_TEXT_AT 19
#define GUIDE_TEXT_ENTERING 20
#define GUIDE_TEXT_OVERSPEED 21
#define GUIDE_TEXT_DEVIATED 22
#define GUIDE_TEXT_LANE_CHANGE 23

/* The route display's work buffer. */
#define GUIDE_WORK_BUFFER_BYTES 41984

/* Fixed texts and map-object slots (3,108 bytes on 32-bit). */
typedef struct tagVMGUIDEDATAEX {
    GCHAR aszText[GUIDE_TEXT_SLOTS][GUIDE_TEXT_UNITS];
    void *pMapObjA;             /* overview object, released at stop */
    int32_t nMapObjAKind;       /* the overview type it shows */
    void *pMapObjB;             /* cross-view object, released at stop */
    int32_t nMapObjBKind;
    tagGUIDEROUTE *pstRoute;    /* the guided route, null when none */
    uint8_t *pucWork;           /* the work buffer (GUIDE_WORK_BUFFER_BYTES) */
    int32_t nCrossRoad;         /* road index of the cross view's maneuver */
    int32_t nPartFirst;         /* road range of the part overview */
    int32_t nPartLast;
    struct tagGUIDESEGINDEX *pstSegIndex; /* segment index of the guided route (rsou_index.h), null when none */
} tagVMGUIDEDATAEX;

/* ---- Guidance state --------------------------------------------------------------- */

/* A prompt record (7 words): level, distance, maneuver code (99 destination),
 * two zero words, the current and the next road name (or the destination
 * name in word 6). */
typedef struct tagVMPROMPTREC {
    int32_t nLevel;
    int32_t nDistance;
    int32_t nCode;
    int32_t nWord3;
    int32_t nWord4;
    GCHAR *pszCurName;
    GCHAR *pszNextName;
} tagVMPROMPTREC;

/* A match of the car on the route (24 bytes). */
typedef struct tagVMMATCHRESULT {
    int32_t nRoad;              /* road index */
    int32_t nSeg;               /* segment index within the road */
    int32_t nX;                 /* projected point */
    int32_t nY;
    int32_t nZ;
    int32_t nScore;             /* metres plus the angle class */
} tagVMMATCHRESULT;

#define GUIDE_PENDING_UNITS 200
#define GUIDE_ROADNAME_UNITS 100
#define GUIDE_RADIUS_ENTRIES (GUIDE_DEVIATE_LEVELS_MAX + 1)
#define GUIDE_RADIUS_START 25           /* radius entry 0, forced on every match */
#define GUIDE_RADIUS_MAX 800            /* a radius entry above is used as 800 */

/* The progress block (1,492 bytes on 32-bit for the fields of the guidance
 * kernel), cleared with one memset at every route start and at stop. The
 * prompt scheduling's bookkeeping follows the kernel's fields. */
typedef struct tagVMGUIDEPROGRESS {
    GCHAR szPending[GUIDE_PENDING_UNITS];    /* pending prompt text */
    GCHAR szCurName[GUIDE_ROADNAME_UNITS];   /* current road name */
    GCHAR szNextName[GUIDE_ROADNAME_UNITS];  /* next road name */
    int32_t nOverSpeed;         /* consecutive full ticks above the limit */
    int32_t anRemembered[3];    /* road indexes remembered by the info and prompt steps, -1 none;
                                   [0] the maneuver road of the navigation info */
    int32_t nRestart;           /* 1 after a start with a negative recalculation mark */
    int32_t nTicks;             /* tick counter */
    int32_t nRoad;              /* current road index, -1 before the first match */
    int32_t nSeg;               /* current segment (point) index */
    int32_t nCarX;              /* the two further match words: the car's matched position */
    int32_t nCarY;
    tagGUIDEROAD *pstRoad;      /* current road record */
    tagGUIDEROADEX *pstEntry;   /* its extended entry */
    int32_t nSegDis;            /* metres from the segment start to the car */
    int32_t nCarDis;            /* metres from the route start to the car */
    tagVMPROMPTREC stLastPrompt;
    int32_t nMissedWay;         /* last missed way point, 0 none */
    int32_t nPassedWay;         /* last passed way point, 0 none */
    int32_t nMissCount;         /* consecutive misses */
    int32_t nParallelCount;     /* consecutive full ticks on another map road */
    int32_t anRadius[GUIDE_RADIUS_ENTRIES]; /* search radius by deviation level, metres */
    int32_t nLevel;             /* deviation level */
    tagGUIDEROUTEPOINT stStartBinding; /* copy of the route's start binding */
    /* Prompt scheduling. */
    uint32_t unManeuverMask;    /* prompts spoken for the current maneuver */
    uint32_t unFacilityMask;    /* prompts spoken for the current facility road */
    int32_t nManeuverRoad;      /* road at whose end the current maneuver lies */
    int32_t nFacilityRoad;      /* current facility road */
    int32_t nFollowDis;         /* distance since the previous maneuver at the last follow prompt */
    int16_t sRepeatIndex;       /* repeat-distance index */
    int16_t sPad;
    int32_t nStartDone;         /* 1 once the start prompt step has run */
    int32_t nArrived;           /* 1 once the destination prompt was composed */
    int32_t nStartMode;         /* <0 no prompt on the first tick, 0 new, >0 after a recalculation */
    uint32_t unAnnouncedWays;   /* bit k: way point k announced or passed */
} tagVMGUIDEPROGRESS;

/* A branch road (220 bytes). */
#define GUIDE_BRANCH_MAX 20
typedef struct tagVMBRANCHROAD {
    int32_t nZero;
    int32_t nY;                 /* the road's first point, y then x */
    int32_t nX;
    tagGVAEOBJECTID stRoadID;
    uint8_t aucZero1[48];
    int32_t nClass;
    uint8_t aucZero2[16];
    GCHAR szName[GUIDE_NAME_UNITS]; /* with the unknown-road and roundabout defaults */
} tagVMBRANCHROAD;

/* The car path inside the junction view (filled by the junction view). */
#define GUIDE_CARPATH_POINTS 10
typedef struct tagVMCARPATH {
    uint32_t aunViewKey[3];     /* the view it belongs to (its picture key) */
    int32_t nCount;
    tagGPOINT astPoint[GUIDE_CARPATH_POINTS];
    int32_t anSegLen[GUIDE_CARPATH_POINTS];
    int32_t nTotal;
} tagVMCARPATH;

/* Speed model: one entry per road class (entry class - 1). */
#define GUIDE_SPEED_CLASSES 20
#define GUIDE_SPEED_SAMPLES 20
typedef struct tagVMSPEEDENTRY {
    int32_t nAvg;               /* km/h */
    int32_t nMin;               /* lowest speed recorded */
    int32_t nMax;
    float fWeight;
    int32_t anTraffic[3];       /* speeds of traffic states 3, 4, 5 */
} tagVMSPEEDENTRY;

/* The guidance state (8,460 bytes on 32-bit). */
typedef struct tagVMGUIDESTATE {
    tagVMCARLOC stCar;          /* car record of the last tick */
    tagVMCARLOC3D stCar3D;
    tagVMGUIDEPROGRESS stProgress;
    tagVMBRANCHROAD astBranch[GUIDE_BRANCH_MAX];
    tagVMCARPATH stCarPath;
    int32_t nBranchCount;
    int32_t nRecalcMark;        /* recalculation mark of the start in progress */
    int32_t nRecalcCount;       /* recalculations since the last clearing */
    int32_t nKind78Count;       /* those that began with a maneuver of field 5 = 7 or 8 */
    uint32_t unLastTick;        /* tick time of the last call */
    uint32_t unLastClear;       /* tick time of the last clearing */
    tagVMSPEEDENTRY astSpeed[GUIDE_SPEED_CLASSES];
    uint8_t aucHistory[GUIDE_SPEED_CLASSES][GUIDE_SPEED_SAMPLES]; /* km/h */
    uint8_t aucHistoryNext[GUIDE_SPEED_CLASSES]; /* rolling index of the next sample */
} tagVMGUIDESTATE;

/* Clearing of the recalculation counters: more than this many ms after the last. */
#define GUIDE_CLEAR_AFTER_MS 10999u

/* ---- Records of the queries ----------------------------------------------------- */

/* A guide post (40 bytes on 32-bit). */
typedef struct tagVMGUIDEPOSTNAME {
    int32_t nKind;              /* item kind */
    const GCHAR *pszText;
} tagVMGUIDEPOSTNAME;
typedef struct tagVMGUIDEPOST {
    int32_t nDistance;          /* metres */
    int32_t nType;              /* guide-post type */
    uint32_t unValue;           /* the signpost entry's value */
    const GCHAR *pszExit;       /* exit number (kind-9 item), null none */
    tagVMGUIDEPOSTNAME astName[3];
} tagVMGUIDEPOST;

/* A signboard (40 bytes). */
typedef struct tagVMSIGNBOARD {
    int32_t nX;                 /* the board's position, interpolated along the road */
    int32_t nY;
    int32_t nWord;
    int32_t nDistance;          /* metres from the car */
    uint8_t u8LayerID;          /* the first 8 bytes of the road id */
    uint8_t u8Rev;
    uint16_t u16AdareaID;
    uint32_t unMeshID;
    uint32_t unPicture;         /* signboard picture id */
    uint32_t aunWord[2];
    uint32_t unLast;
} tagVMSIGNBOARD;

/* A maneuver record of guide_GetManeuvers (152 bytes). */
typedef struct tagVMMANEUVERITEM {
    int32_t nDistance;          /* to the maneuver (from the car or the previous maneuver) */
    int32_t nCode;
    uint32_t unPicture;         /* side in bit 31 */
    int32_t nTime;              /* from the car to the maneuver */
    int32_t nAfterDis;          /* from the maneuver to the destination */
    int32_t nAfterTime;
    GCHAR szNextName[GUIDE_NAME_UNITS];
} tagVMMANEUVERITEM;
#define GUIDE_MANEUVER_SINGLE_METRES 250 /* single flag: a second maneuver closer than this */

/* The guide-route summary (3,460 bytes on 32-bit). */
typedef struct tagVMGUIDEROUTEINFO {
    int32_t nFlag;              /* nFlags > 0 */
    int32_t nReplanned;         /* nReplan != 0 */
    int32_t nTraffic;
    uint16_t usOption;          /* the first 16-bit value of aucOption */
    uint16_t usPad;
    tagGUIDEROUTEPOINT astPoint[GUIDE_ROUTE_POINTS];
    tagGUIDEJOURNEY astJourney[GUIDE_ROUTE_POINTS];
} tagVMGUIDEROUTEINFO;

/* The special-name result of guide_GetOneRoadSpName (one static record). */
#define GUIDE_SPNAME_MAX 5
typedef struct tagVMSPNAMERESULT {
    int32_t nKind;              /* entry kind */
    int32_t nType;              /* guide-post type */
    int32_t nCount;             /* at most 5 */
    tagVMGUIDEPOSTNAME astItem[GUIDE_SPNAME_MAX];
} tagVMSPNAMERESULT;

/* The route line cache (g_pstRouteLineBuf). The list is an array of the map
 * view's route line records (tagGROUTELINEOBJ, Engine/map/map_services.h),
 * one per road. */
typedef struct tagVMROUTELINEBUF {
    tagGUIDEROUTE *pstRoute;
    void *pList;
    int32_t nCount;
} tagVMROUTELINEBUF;

/* ---- Module globals (defined in guide.cpp) ------------------------------------- */

#define GUIDE_ARENA_BYTES 53944         /* the arena of the four records and the work buffer (32-bit) */
#define GUIDE_RES_PATH_BYTES 260

struct tagVMSOUCONFIG;                  /* the sound configuration (rsx_config.h) */

extern uint8_t *g_pu8guideBuf;          /* the arena */
extern tagVMGUIDEINFO *g_pstGuideInfo;
extern tagVMGUIDEDATAEX *g_pstGuideDataEx;
extern tagVMGUIDESTATE *g_pstGuideState;
extern tagVMGUIDEPARAM *g_pstGuideParam;
extern struct tagVMSOUCONFIG *g_pstGuideSouConfig; /* null until loaded */
extern char g_scResPath[GUIDE_RES_PATH_BYTES];     /* resource path (8-bit), for reloading the sound configuration */
extern uint8_t *g_pu8EventBuf;          /* traffic-event list, freed at stop */
extern tagVMROUTELINEBUF *g_pstRouteLineBuf; /* route line cache, freed at stop */
extern tagGPOINT *g_pstThinPoint;       /* point-thinning buffer of the route display, freed at shut-down */
extern int32_t g_nMaxThinPoint;
/* Data-base association handles, created on first use, released at stop. */
extern int32_t g_nGuide_ImageHandID;    /* junction pictures (0 none) */
extern void *g_nGuide_MapHandID;        /* 2D map names */
extern void *g_nGuide_ADCodeHandID;     /* administrative codes */
extern void *g_nGuide_3DMapHandID;      /* 3D roads */
/* Per-route lists of the route lists and time estimates, freed at stop. */
extern void *g_pstGuideTimeInfo;
extern void *g_pstGuideNodeInfo;
extern void *g_pstManeuverNodeInfo;

GEXTERN_C_END

#endif
