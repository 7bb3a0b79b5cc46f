/*
 * Segment matching: candidate road segments around one position and heading,
 * their weights, and the small road memories the matchers keep (the roads
 * forking off ahead, the previous and newest matched road, the nearest
 * segment of one road).
 *
 * Units are the kernel's (cm_geo.h): coordinates in 1e-6 degree, headings and
 * heading differences in 1e-4 degree (0 east, counter-clockwise), distances
 * in metres. Roads are indexes into the kernel's road data (cm_kernel.h);
 * their relations come from its relation table.
 *
 * The candidate table and the weight table live in the kernel memory's two
 * matching areas (CM_AREA_MATCH_SEG, CM_AREA_WEIGHT_SEG) and are rebuilt per
 * call; without kernel memory they are empty and every build gives nothing.
 * The fork-road memory, the previous road and the two remembered-road pairs
 * live as long as the positioning engine; mmInit empties them.
 *
 * Called by the GPS-only matching, the sensor-aided positioning and the
 * parallel-road search; single-threaded under the engine API lock.
 */
#ifndef NAVI_ENGINE_MM_SEG_H
#define NAVI_ENGINE_MM_SEG_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/cm_kernel.h"

GEXTERN_C_BEGIN

/* Candidates held at most. */
#define MM_MATCH_SEG_MAX 512
/* Fork-road memory entries at most. */
#define MM_FORK_MEMORY_MAX 64
/* Roads taken from one end's relations at most. */
#define MM_CONNECT_MAX 64

/* Projection positions of a candidate (and "nothing found" of mmGetNearestSeg). */
#define MM_PROJ_BEFORE (-1)
#define MM_PROJ_ON 0
#define MM_PROJ_BEYOND 1
#define MM_PROJ_NONE (-2)

/* One candidate segment: between shape points lSegIdx and lSegIdx + 1 of
 * road lRoad. */
typedef struct tagMMMATCHSEG {
    int32_t lRoad;
    int32_t lSegIdx;
    double dDistance;     /* m, query point to the segment */
    int32_t lAziDiff;     /* 0 .. 1,800,000: query heading to travel azimuth */
    int32_t lAzi;         /* travel azimuth in the chosen direction */
    int32_t lProjPos;     /* MM_PROJ_BEFORE / ON / BEYOND */
    int32_t lReverse;     /* 1: travel against the point order */
    tagGPOINT stProj;     /* foot, or the oriented segment's start / end with level 0 */
    int32_t lPad;
} tagMMMATCHSEG;

typedef struct tagMMMATCHSEGTABLE {
    int32_t lCount;
    tagMMMATCHSEG *pstSeg; /* MM_MATCH_SEG_MAX entries (kernel memory) */
} tagMMMATCHSEGTABLE;
extern tagMMMATCHSEGTABLE g_stMatchSeg;

/* One weight: lower is better; lSeg indexes g_stMatchSeg. */
typedef struct tagMMWEIGHT {
    int32_t lWeight;
    int32_t lSeg;
} tagMMWEIGHT;

typedef struct tagMMWEIGHTTABLE {
    int32_t lCount;
    tagMMWEIGHT *pstWeight; /* MM_MATCH_SEG_MAX entries (kernel memory) */
} tagMMWEIGHTTABLE;
extern tagMMWEIGHTTABLE g_stWeightSeg;

/* A matched road and its direction (0 along the point order, 1 against). */
typedef struct tagMMROADDIR {
    tagGVAEOBJECTID stId;
    int32_t lDir;
} tagMMROADDIR;
/* The previous matched road. */
extern tagMMROADDIR g_stPreMatchRoad;

/* The segment matcher's memory between calls: the newest matched road
 * passed in (mmUpdatePreForkRoad); mmGetNearestSeg's last two roads (0
 * newest), its last answer (-1 none) and whether it compares with the
 * older of the two. */
typedef struct tagMMSTATE {
    tagMMROADDIR stNewest;
    tagGVAEOBJECTID astNearPair[2];
    int32_t lNearRoad;
    int32_t bRememberCompare;
} tagMMSTATE;
extern tagMMSTATE g_stMmState;

/* Fork-road memory: roads ahead of the car with the point where they are
 * entered. */
typedef struct tagMMFORKENTRY {
    tagGVAEOBJECTID stId;
    tagGPOINT stJunction;
    int32_t lDir;
} tagMMFORKENTRY;
typedef struct tagMMFORKMEMORY {
    int32_t lCount;
    tagMMFORKENTRY astEntry[MM_FORK_MEMORY_MAX];
} tagMMFORKMEMORY;
extern tagMMFORKMEMORY g_stForkRoad;

/* Empties the tables and the memories and points the tables at the kernel
 * memory (called after cmInit). */
void mmInit(void);
void mmUnInit(void);

/* Candidates of every held road within maxDist metres and maxAngle of the
 * heading. Every build (this one and the two below) empties the weight
 * table: its entries index the candidates of the build before. */
void mmBuildMatchSegment(int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist, int32_t maxAngle);
/* The same over the listed road ids only, in list order (ids not held are
 * skipped). */
void mmBuildMatchTunnelSegment(int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist, int32_t maxAngle,
                               int32_t idCount, const tagGVAEOBJECTID *ids);
/* Distance and projection of every candidate recomputed for another point. */
void mmBuildMatchSegUseSrc(int32_t x, int32_t y, int32_t z);
/* mmBuildMatchSegment and then mmBuildMatchSegUseSrc(srcX, srcY, srcZ), the
 * same table, without projecting the candidates from the search point. */
void mmBuildMatchSegmentFrom(int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist, int32_t maxAngle,
                             int32_t srcX, int32_t srcY, int32_t srcZ);
/* Fills the weight table (unsorted, in candidate order). */
void mmCalcSegmentWeight(int32_t x, int32_t y, int32_t z, int32_t wDist, int32_t wAngle, int32_t wOutside,
                         int32_t guideBonus, int32_t currentBonus, int32_t forkBonus, int32_t forkCount,
                         const tagGVAEOBJECTID *forkIds, const int32_t *forkKinds);
/* The same when the candidates were last reprojected on (x, y, z)
 * (mmBuildMatchSegUseSrc, mmBuildMatchSegmentFrom): their projection
 * positions are read instead of made again. */
void mmCalcSegmentWeightReprojected(int32_t x, int32_t y, int32_t z, int32_t wDist, int32_t wAngle, int32_t wOutside,
                                    int32_t guideBonus, int32_t currentBonus, int32_t forkBonus, int32_t forkCount,
                                    const tagGVAEOBJECTID *forkIds, const int32_t *forkKinds);
/* Fork bonus for a jump of the position of distance metres. */
int32_t mmCalConnectWeight(double distance);
/* Seed roads A and B and up to three levels of roads connected ahead of
 * them; the count written (at most capacity). */
int32_t mmCalcForkRoadList(const tagGVAEOBJECTID *idA, int32_t dirA, const tagGVAEOBJECTID *idB, int32_t dirB,
                           int32_t capacity, tagGVAEOBJECTID *outIds, int32_t *outKinds);
/* 1 when id is among the first count ids. */
int32_t mmCheckExist(int32_t count, const tagGVAEOBJECTID *ids, const tagGVAEOBJECTID *id);
/* update 0: the newest road becomes g_stPreMatchRoad. Otherwise a road
 * other than the newest one becomes the newest, and the newest moves into
 * g_stPreMatchRoad, unless the previous road (g_stPreMatchRoad) and the given
 * one are both held and connect (cmTestConnect) at an end that does not fit
 * the newest road's direction: direction 0 accepts only codes 3 and 4,
 * direction 1 only 1 and 2. */
void mmUpdatePreForkRoad(const tagGVAEOBJECTID *id, int32_t dir, int32_t update);
/* The newest matched road passed in. */
void mmGetNewestRoad(tagMMROADDIR *out);
/* Nearest segment of one road (a later segment wins a tie): the point
 * projected on it (the segment's start or end with level 0 when the foot
 * falls outside, else the foot with the query level), its index and the
 * projection position (MM_PROJ_NONE when no segment lies within 10 km); the
 * distance, -1.0 for no road or fewer than two points.
 * remember 1 first records the road among the last two roads given. With
 * the comparison on (mmSetRememberCompare), the older of those two roads is
 * answered instead when the car is within MM_REMEMBER_NEAR_M of its nearest
 * segment, the two projected points lie within MM_REMEMBER_APART_M of each
 * other and neither road is a connector: the car stays on the road it was
 * on where two roads run together. mmGetNearestSegRoad tells which road the
 * outputs belong to. */
double mmGetNearestSeg(int32_t x, int32_t y, int32_t z, int32_t road, tagGPOINT *outPoint, int32_t *outSegIdx,
                       int32_t *outPosition, int32_t remember);
/* The road whose segment the last mmGetNearestSeg answered with; -1 when it
 * answered nothing. */
int32_t mmGetNearestSegRoad(void);
#define MM_REMEMBER_NEAR_M 20.0
#define MM_REMEMBER_APART_M 15.0
/* Nearest tunnel road within maxDist and 40 degrees of the heading; -1 none. */
int32_t mmGetNearestTunnelRoad(int32_t x, int32_t y, int32_t z, int32_t heading, double maxDist);
/* Maintains the fork-road memory around the car's shown position. */
void mmUpdateForkRoadList(const tagGVAEOBJECTID *id, int32_t segIdx, int32_t dir, int32_t x, int32_t y, int32_t z,
                          double spare, double radius);

/* The comparison of mmGetNearestSeg's remember mode on real distances (1,
 * the default) or as the plain nearest segment (0). */
void mmSetRememberCompare(int32_t on);

/* ---- What the matchers share ------------------------------------------------------ */

/* Candidate i of the last build, or NULL. */
const tagMMMATCHSEG *mmCandidate(int32_t i);
/* Empties the candidate and weight tables. */
void mmClearCandidates(void);
/* A 32-bit word of a position record's matcher bytes (aucMatchData) at byte
 * offset at. */
void mmSetMatchData(tagCMPOSINFO *p, int32_t at, int32_t value);
int32_t mmGetMatchData(const tagCMPOSINFO *p, int32_t at);
/* Sets the match state and logs the change with its reason ("@MMD"). */
void mmSetMatchState(int32_t state, int32_t reason);
/* The best-weighted candidate (after mmSortWeights), or NULL. */
const tagMMMATCHSEG *mmBestWeighted(void);
/* Sorts the weight table, best first. */
void mmSortWeights(void);
/* The fork list (mmCalcForkRoadList) of the previous matched road and the
 * road of the newest matched position. */
int32_t mmForkListOfHistory(int32_t capacity, tagGVAEOBJECTID *ids, int32_t *kinds);
/* Whether road b meets road a at one of a's ends (road-data indexes). */
int32_t mmRoadsAdjoin(int32_t a, int32_t b);

/* Leaving the unmatched state: a row holds when the car stayed within
 * dFactor times the road's width and lAngle of a road while it moved more
 * than dDistance metres over more than ulTime ms. */
typedef struct tagMMLEAVEROW {
    double dFactor;
    int32_t lAngle;
    double dDistance;
    uint32_t ulTime;
} tagMMLEAVEROW;
/* The road a row follows, and where and when it began. */
typedef struct tagMMLEAVESLOT {
    int32_t bUsed;
    tagGVAEOBJECTID stRoad;
    tagGPOINT stPos;
    uint32_t ulTime;
} tagMMLEAVESLOT;
/* Runs count rows with their slots over the candidates of the last build,
 * the car at at, now: the candidate of the first row that holds (the car
 * leaves onto its road), NULL when none does. nearest is the candidate the
 * unmatched matcher found nearest (NULL: none, every slot is kept as it
 * is); a row counts a road at least minWidth metres wide, and a candidate
 * within minReach metres near enough whatever the row (the receiver's
 * noise: a noisy fix lies that far from its road); candidates maxDistance
 * or farther never hold.
 * A slot follows its own road among the candidates: with a parallel road a
 * few metres away the nearest flips with the noise of every fix. And the
 * map cuts a road at every junction and mesh line, so that a car following
 * it passes from piece to piece every few seconds: a piece joined to the
 * slot's road carries the slot on, with its start kept. A slot without its
 * road starts again on the nearest candidate when that holds. */
const tagMMMATCHSEG *mmCheckLeaveRows(const tagMMLEAVEROW *rows, tagMMLEAVESLOT *slots, int32_t count,
                                      const tagMMMATCHSEG *nearest, double minWidth, double minReach,
                                      double maxDistance, const tagGPOINT *at, uint32_t now);

GEXTERN_C_END

#endif
