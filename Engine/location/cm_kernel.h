/*
 * The positioning kernel's common layer: its global state (environment,
 * current position and the history of matched positions), the kernel
 * memory with its guarded areas, the road data around the car with its
 * relation table, the guide road ids, the pre-processing of arriving records
 * and the packing of the position for the outside.
 *
 * Units are the kernel's (cm_geo.h): coordinates in 1e-6 degree, headings in
 * 1e-4 degree (0 east, counter-clockwise), speeds in km/h x 10,000, altitudes
 * in m x 10,000, times in ms of the engine clock (unsigned differences).
 *
 * The road data is filled from the 2D map's area-line query
 * (dbl_m2dl_GetMapAreaLine); the road codes it carries (travel direction,
 * form, kind, class) are read only through Engine/data/roadcodes.h. Road
 * relations come from the route data's location handle
 * (dbl_roul_GetLocRelateRoad). Tables are sized from counts measured on a
 * dense city centre with a margin and never written past their capacity.
 *
 * Called by the kernel facade (loc_kernel.h), the signal layer (sg_sign.h)
 * and the matching modules; single-threaded under the engine API lock.
 * There is exactly one kernel: cmInit creates its state, cmUnInit frees it.
 */
#ifndef NAVI_ENGINE_CM_KERNEL_H
#define NAVI_ENGINE_CM_KERNEL_H

#include "Engine/data/m2dl_types.h"
#include "Engine/data/m3dgeo.h"
#include "Engine/frame/api/gtypes.h"
#include "Engine/location/cm_geo.h"
#include "Engine/location/loc_services.h"

GEXTERN_C_BEGIN

/* Kernel operations' failure code. */
#define LOC_KERNEL_FAILED 0x0FFFFFFF

/* Match states of the GPS-only matching (environment). */
#define CM_MATCH_PARKING 0
#define CM_MATCH_NORMAL 1
#define CM_MATCH_ROUNDABOUT 2
#define CM_MATCH_TUNNEL 3

/* Positioning parameters. */
#define CM_PARAM_COUNT 4
#define CM_PARAM_KEEP_COURSE_SPEED 0  /* default 40,000: below it the filter keeps the course */
#define CM_PARAM_CHECK_COURSE_SPEED 1 /* default 50,000: below it the course is checked */
#define CM_PARAM_COMPASS_SPEED 2      /* default 100,000: below it the compass leads */
#define CM_PARAM_THRESHOLD_TABLE 3    /* 0 or 1 */

/* No pending compass heading. */
#define CM_NO_COMPASS (-100000)

/* The road data's refresh radius (m) and the distance the car moves before
 * the road data is fetched again: the roads within 200 m of the car stay
 * held, the connected roads' range, beyond the candidate searches' reach. */
#define CM_ROAD_RADIUS 500
#define CM_ROAD_KEEP_DISTANCE 300.0

/* Road data capacity: the area-line query returns at most
 * M2DL_AREALINE_RECORDS roads (central Gothenburg fills them within 500 m),
 * their shape points after the records: about 4,700 points there, so the
 * point area holds three and a half times that. */
#define CM_ROAD_MAX (M2DL_AREALINE_RECORDS)
#define CM_ROAD_POINTS_MAX 16384
#define CM_ROAD_STORE_BYTES (CM_ROAD_MAX * sizeof(tagGAREALINE) + CM_ROAD_POINTS_MAX * sizeof(tagGPOINT))
/* Relations: at most this many per route data query, and in all (about
 * 1,500 around central Gothenburg; close to three times that). */
#define CM_RELATE_PER_QUERY 20
#define CM_RELATIONS_MAX 4096

/* Guide road ids kept (each list). */
#define CM_GUIDE_IDS_MAX 128
/* History of matched positions. */
#define CM_HIST_MATCH_MAX 128
/* Connected roads copied out. */
#define CM_CONNECT_MAX 30
/* Parallel roads. */
#define CM_PARALLEL_MAX GLOC_MAX_PARALLEL
/* Bytes the segment matching keeps in its two areas. */
#define CM_MATCH_SEG_BYTES 24576
#define CM_WEIGHT_SEG_BYTES 4096
/* Sign history bytes (sg_sign.h), and the bytes of its area: twice as
 * many, so that a new record goes in front of the newest one and the kept
 * records move only when the front is used up. */
#define CM_SIGN_BYTES 32768
#define CM_SIGN_AREA_BYTES (2 * CM_SIGN_BYTES)

/* The environment. */
typedef struct tagCMENVINFO {
    int32_t lMode;         /* 0-2 GPS-only, above 2 sensor-aided */
    void *pMapHandle;      /* 2D map reader, created on first use */
    void *pRouteHandle;    /* route data location handle (tagVMLOCHANDLE) */
    void *p3DHandle;       /* elevated-road data */
    int32_t alDateTime[6]; /* year, month, day, hour, minute, second */
    int32_t lAssumedSpeed; /* -10,000: none */
    uint8_t ucGpsStatus;   /* 'A' or 'V' */
    uint8_t aucPad[3];
    int32_t lMatchState; /* CM_MATCH_* */
    int32_t lSmoothSpeed;
    int32_t lLastSpeed;   /* -1: none yet */
    int32_t lCompassAzi;  /* pending compass heading, CM_NO_COMPASS: none */
    int32_t bLastCompass; /* a compass heading was seen */
    int32_t lLastCompassAzi;
    int32_t bCompassTime; /* a compass heading was used */
    uint32_t ulCompassTime;
    uint32_t ulLastMatchTime;
    uint32_t ulLastShowTime;
    int32_t lSwitchFlag;
    int32_t alParam[CM_PARAM_COUNT];
} tagCMENVINFO;

/* A position: the current one and every history entry. */
typedef struct tagCMPOSINFO {
    int32_t x;
    int32_t y;
    int32_t level;
    int32_t lAzi; /* heading of the input */
    int32_t lMatchAzi;
    int32_t lSpeed;
    int32_t lAltitude;
    uint32_t ulTime;
    int32_t lShowX;
    int32_t lShowY;
    int32_t lShowLevel;
    int32_t lShowAzi;
    int32_t lShowSpeed;
    int32_t lShowAltitude;
    uint32_t ulShowTime;
    tagGVAEOBJECTID stRoadId; /* matched road; D and E zero: none */
    tagGVAEOBJECTID stNearRoadId;
    int32_t lRoadNo;
    int32_t lSegIdx;
    int32_t lReverse;
    uint8_t aucMatchData[16]; /* owned by the matching modules */
} tagCMPOSINFO;

/* The elevated-road position. */
typedef struct tagCMPOSINFO3D {
    int32_t bOnRoad;
    int32_t x;
    int32_t y;
    int32_t level;
    tagGVAEOBJECTID stRoadId;
    int32_t lAzi;   /* x 100 */
    int32_t lSlope; /* x 100 */
    uint8_t aucAttr[2];
    uint8_t aucPad[2];
} tagCMPOSINFO3D;

/* One road's relations: count, guide mark and where they start; and its
 * length, measured the first time it is asked for (the connected-road
 * search measures the same roads at fix after fix). */
typedef struct tagCMROADRELATION {
    uint8_t ucCount;
    uint8_t ucGuide; /* 1: on the guided route */
    uint8_t ucListed; /* 1: its relations are worked out (ucCount, lFirst) */
    uint8_t ucMeasured; /* 1: dLength holds its length */
    int32_t lFirst; /* index into the relation list */
    double dLength; /* m */
} tagCMROADRELATION;
typedef struct tagCMRELATE {
    int32_t lRoad; /* index in the road data */
    int32_t lCode; /* CM_CONNECT_* */
} tagCMRELATE;

/* Relation codes: the other road starts / ends at this road's first point,
 * starts / ends at its last point. */
#define CM_CONNECT_START_AT_FIRST 1
#define CM_CONNECT_END_AT_FIRST 2
#define CM_CONNECT_START_AT_LAST 3
#define CM_CONNECT_END_AT_LAST 4

/* The relation table. A refresh of the road data lists no relation yet:
 * each road's are worked out when first asked for (cmGetConnectRoad,
 * cmGetRoadRelations), since the matchers look at the few roads around the
 * car of the thousand held, and appended to the list. */
typedef struct tagCMRELATIONTABLE {
    tagCMROADRELATION *pstRoads; /* one per road of the road data */
    tagCMRELATE *pstRelations;
    int32_t lCount; /* relations stored */
    int32_t bFull;  /* relations were left out: the table was full */
    int32_t bOnDemand; /* roads not yet listed are worked out when asked for */
    int32_t bEndsSorted; /* the shared-end look-up is that of the road data */
    uint32_t ulStamp; /* road data stamp (cmGetRoadDataStamp) the entries belong to */
} tagCMRELATIONTABLE;
extern tagCMRELATIONTABLE g_stRoadRelation;

/* Guide road ids and the point where they were taken. */
typedef struct tagCMGUIDEROAD {
    int32_t lCount;
    int32_t x;
    int32_t y;
    int32_t level;
    tagGVAEOBJECTID *pstIds; /* CM_GUIDE_IDS_MAX */
} tagCMGUIDEROAD;
extern tagCMGUIDEROAD g_stGuideRoad;
extern tagCMGUIDEROAD g_stGuideRoad3D;

/* Connected roads, as loc_GetConnectRoad copies them out. */
typedef struct tagCMCONNECTROAD {
    int32_t lCount;
    int32_t alRoadNo[CM_CONNECT_MAX];
    tagGVAEOBJECTID astId[CM_CONNECT_MAX];
} tagCMCONNECTROAD;
extern tagCMCONNECTROAD g_stConnectRoad;

/* Parallel roads: the list the middle layer reads (loc_services.h). */
typedef tagGLOCPARALLEL tagCMPARALLELROAD;
extern tagCMPARALLELROAD g_stParallelRoad;

extern tagCMENVINFO g_stEnvInfo;
extern tagCMPOSINFO g_stPosInfo;
extern tagCMPOSINFO3D g_stPosInfo3D;
extern int32_t g_nTurnFlag;

/* Memory areas (cmInitMemory). */
#define CM_AREA_ROADS 0
#define CM_AREA_RELATIONS 1
#define CM_AREA_GUIDE 2
#define CM_AREA_GUIDE3D 3
#define CM_AREA_MATCH_SEG 4
#define CM_AREA_WEIGHT_SEG 5
#define CM_AREA_SIGN 6
#define CM_AREA_COUNT 7
/* Guard bytes before and after every area. */
#define CM_GUARD_BYTES 8
#define CM_GUARD_VALUE 0xFD

/* ---- Life cycle and memory ------------------------------------------------ */

/* Fresh state: scale table, environment defaults, cleared positions and
 * lists, log emptied with its header, memory allocated and the tables
 * pointed at their areas. */
void cmInit(void);
/* Frees the memory and releases the map-data and route-data handles. */
void cmUnInit(void);
/* Allocates / frees the kernel memory block (areas framed by guard bytes);
 * 0 ok, LOC_KERNEL_FAILED when no memory. */
int32_t cmInitMemory(void);
void cmUnInitMemory(void);
/* Start of an area and its bytes; NULL before cmInitMemory. */
void *cmGetArea(int32_t area, uint32_t *bytes);
/* 1 when every guard byte is intact (or no memory is allocated); 0 when a
 * write ran past an area. Checked in every build: a few dozen bytes. */
int32_t cmCheckMemory(void);

/* Writes "@MMD" for the current match state with the caller's code. */
void cmRecordMatchMode(int32_t code);

/* ---- Road data -------------------------------------------------------------- */

/* Refreshes the road data around (x, y): kept (0) when within 100 m of the
 * remembered centre, else fetched anew within radius metres with its
 * relation table (1). 0 also when no map-data handle can be made. */
int32_t cmBuildRoadData(int32_t x, int32_t y, int32_t level, int32_t radius);
/* Points the road data and the relation table at their memory areas, empty
 * (cmInit) / forgets them (cmUnInit). */
void cmInitRoadData(void);
void cmUnInitRoadData(void);
/* Empties the road data and its relations (the centre is forgotten). */
void cmClearRoadData(void);
/* The remembered road-data centre; 0 when none. */
int32_t cmGetRoadDataCentre(int32_t *x, int32_t *y, int32_t *level);
/* Number of roads held. Inline: the matchers ask for roads millions of
 * times a drive. */
static inline int32_t cmGetRoadCount(void) {
    if (g_stRoadData.pBuffer == NULL) return 0;
    return g_stRoadData.unCount < CM_ROAD_MAX ? (int32_t)g_stRoadData.unCount : CM_ROAD_MAX;
}
/* Road data record i; NULL when out of range. */
static inline const tagGAREALINE *cmGetRoad(int32_t road) {
    if (road < 0 || road >= cmGetRoadCount()) return NULL;
    return (const tagGAREALINE *)g_stRoadData.pBuffer + road;
}
/* The road number of road data record i (the word after its id); 0 when
 * out of range. */
int32_t cmGetRoadNo(int32_t road);
/* The speed of held road i in km/h as the route data gives it for its link
 * (the speed limit, else its kind's default), 0 when unknown (no road, no
 * route data handle, no such link). Asked of the route data each time: one
 * look-up in its cached meshes, made only while the car is carried without
 * fixes. */
int32_t cmGetRoadSpeed(int32_t road);
/* Builds the relation table for all roads at once. */
void cmCreateConnectRoad(void);
/* All relations of a road (both ends, in table order), worked out first
 * when the road data's table has not listed them yet; *count gets their
 * number. NULL (and 0) for a road not held or no table. */
const tagCMRELATE *cmGetRoadRelations(int32_t road, int32_t *count);
/* Relations of one road (at most CM_RELATE_PER_QUERY x 2) into out arrays;
 * the count. */
int32_t cmCalcSingleConnectLine(int32_t road, int32_t *indexes, int32_t *codes);
/* Geometric connection code of road b seen from road a (0 none, 1-4). */
int32_t cmTestConnect(int32_t a, int32_t b);
/* Relation codes of related roads (first-point codes 1/2 become 3/4 when
 * flag is 0); ids and kinds as the route data gives them (kind 1 starts
 * there, 0 ends there, other values decided geometrically); count written. */
int32_t cmCalRoadConnectDir(int32_t road, const tagGVAEOBJECTID *ids, const uint8_t *kinds, int32_t count, int32_t flag,
                            int32_t *indexes, int32_t *codes);
/* The roads whose boxes (taken when the road data was fetched) come within
 * reachX (x units) and reachY (y units) of (x, y), in ascending order, into
 * out (room for CM_ROAD_MAX); their count. -1 when the boxes are not those
 * of the road data (put in place without a refresh: another store or
 * another count): the caller then looks at every road. */
int32_t cmGetRoadsNear(int32_t x, int32_t y, int64_t reachX, int64_t reachY, int32_t *out);
/* A number that changes whenever the road data is fetched, emptied or
 * forgotten (never 0 then); 0 when the road data was put in place without a
 * refresh (as for cmGetRoadsNear). Results worked out from the road data
 * may be kept while it stays the same. */
uint32_t cmGetRoadDataStamp(void);
/* The length (m) of a held road, as cmCalDistanceLine measures its points
 * (kept in its relation table entry until the road data changes); 0 for a
 * road not held. */
double cmGetRoadLength(int32_t road);
/* Index of a road by object id, -1 when absent. */
int32_t cmSearchIdxByObjectId(const tagGVAEOBJECTID *id);
/* Relations of a road at one end (end 1: codes 1 and 2; end 0: 3 and 4), at
 * most *count; *count becomes the number written; result the same. */
int32_t cmGetConnectRoad(int32_t road, int32_t end, tagCMRELATE *out, int32_t *count);

/* ---- Guide road ids ------------------------------------------------------------ */

void cmSaveGuideRoadId(int32_t count, int32_t x, int32_t y, int32_t level, const tagGVAEOBJECTID *ids);
void cmSaveGuideRoadId3D(int32_t count, int32_t x, int32_t y, int32_t level, const tagGVAEOBJECTID *ids);
/* Marks the roads of the road data that are guide roads; the number marked. */
int32_t cmUpdateGuideRoadId(void);
void cmUpdateGuideRoadId3D(void);
void cmClearGuideRoadId(void);
void cmClearGuideRoadId3D(void);

/* ---- Positions ------------------------------------------------------------------ */

void cmProcessPreSign(const void *record);
void cmAddHistMatchPos(const tagCMPOSINFO *pos);
int32_t cmGetHistMatchPosCount(void);
/* 1 and a copy of entry index (0 newest), 0 out of range. */
int32_t cmGetHistMatchPos(int32_t index, tagCMPOSINFO *out);
/* Entry index (0 newest) in place, for the matching modules that amend it;
 * NULL out of range. */
tagCMPOSINFO *cmGetHistMatchPosPt(int32_t index);
/* The newest entry of the k-th distinct time going back; 1 found. */
int32_t cmGetHistMatchCarPos(int32_t k, tagCMPOSINFO *out);
void cmUpdatePositionInfo(void);
void cmUpdateNearRoadId(void);
/* An object id with D and E zero is no road. */
int32_t cmIsRoadId(const tagGVAEOBJECTID *id);
/* 1 when two ids are equal field by field. */
int32_t cmSameRoadId(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b);
/* Up to count triples {x, y, heading / 100}; the number written. */
int32_t cmGetRealCarPosition(int32_t source, int32_t count, int32_t *out);

/* ---- Diagnostic copies (loc_DebugControl) ---------------------------------------- */

/* A request: the point asked about (nearest-line copies) and the caller's
 * buffer size in bytes; on success lBytes becomes the bytes written and
 * lCount the number of roads copied. */
typedef struct tagCMDEBUGREQ {
    int32_t x;
    int32_t y;
    int32_t level;
    int32_t lBytes;
    int32_t lCount;
} tagCMDEBUGREQ;

/* Roads farther than this from the point are not the nearest line. */
#define CM_DEBUG_NEAR_M 1000.0

/* The nearest road line: its index, the segment holding the foot, the
 * distance from the point to the foot, the foot, and the road's record. The
 * road's points follow the record in the buffer; stLine.pstPoints /
 * stRoad.pstPoints point at them. */
typedef struct tagCMDEBUGLINE {
    int32_t lRoad;
    int32_t lSegIdx;
    double dDistance; /* m */
    tagGPOINT stFoot;
    int32_t lPad;
    tagGAREALINE stLine;
} tagCMDEBUGLINE;
typedef struct tagCMDEBUGLINE3D {
    int32_t lRoad;
    int32_t lSegIdx;
    double dDistance; /* m */
    tagGPOINT stFoot;
    int32_t lPad;
    tagM3DROADITEM stRoad;
} tagCMDEBUGLINE3D;

/* Copies of road sets: lCount records (tagGAREALINE for the road data and
 * the fork roads, tagM3DROADITEM for elevated roads) followed by all their
 * points, each record's point pointer aimed at its points in the buffer.
 * All or nothing: 0 on success; LOC_KERNEL_FAILED when there is no road,
 * the request or buffer is missing, or the buffer is too small (nothing is
 * written then). */
/* The road line nearest to (x, y) within CM_DEBUG_NEAR_M: tagCMDEBUGLINE
 * and its points. */
int32_t cmGetNearDistLineData(tagCMDEBUGREQ *req, void *out);
/* All roads of the road data. */
int32_t cmGetMatchRoadData(tagCMDEBUGREQ *req, void *out);
/* The roads of the fork-road memory (mm_seg.h) that the road data still
 * holds, in memory order. */
int32_t cmGetForkRoadData(tagCMDEBUGREQ *req, void *out);
/* The elevated roads held. */
int32_t cmGetMatch3DRoadData(tagCMDEBUGREQ *req, void *out);
/* The elevated road nearest to (x, y) within CM_DEBUG_NEAR_M:
 * tagCMDEBUGLINE3D and its points. */
int32_t cmGetNearDistLine3DData(tagCMDEBUGREQ *req, void *out);
/* The elevated roads that carry the road line nearest to (x, y). */
int32_t cmGetNearDist2dTo3dData(tagCMDEBUGREQ *req, void *out);

GEXTERN_C_END

#endif
