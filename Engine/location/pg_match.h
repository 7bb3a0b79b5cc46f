/*
 * GPS-only matching: the positioning engine without vehicle sensors
 * (positioning modes 0, 1 and 2). Each completed GPS sample is matched by
 * the matcher of the current match state (unmatched, normal, tunnel), the
 * result is appended to the history of matched positions and the shown
 * position glides towards it; every tick moves the shown position between
 * fixes and, in mode 0, carries the car through a tunnel without GPS.
 *
 * Match states are CM_MATCH_PARKING (the car is taken to be off the road
 * network and the raw GPS position is used), CM_MATCH_NORMAL and
 * CM_MATCH_TUNNEL (cm_kernel.h). Every change is written to the positioning
 * log as "@MMD" with one of the PG_REASON_* codes.
 *
 * Candidates, weights and road memories come from the segment matching
 * (mm_seg.h), road switching from cm_connect.h, the GPS history from the
 * signal layer (sg_sign.h). Units are the kernel's (cm_geo.h).
 * Single-threaded under the engine API lock.
 */
#ifndef NAVI_ENGINE_PG_MATCH_H
#define NAVI_ENGINE_PG_MATCH_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/mm_seg.h"
#include "Engine/location/sg_sign.h"

GEXTERN_C_BEGIN

/* Reasons of a match-state change ("@MMD"). */
#define PG_REASON_UNKNOWN_STATE 2
#define PG_REASON_LEFT_PARKING 3
#define PG_REASON_TUNNEL_ENTRY 4
#define PG_REASON_TUNNEL_EXIT_GPS 7
#define PG_REASON_TUNNEL_EXIT_DISTANCE 8
#define PG_REASON_SET_ON_ROAD 9
#define PG_REASON_SET_OFF_ROAD 10
#define PG_REASON_NO_CANDIDATE 11
#define PG_REASON_PARKING 16
#define PG_REASON_TUNNEL_NO_GPS 18
#define PG_REASON_TUNNEL_NO_CANDIDATE 19

/* Leave-table rows, enter-table rows, tunnel roads kept. */
#define PG_LEAVE_ROWS 20
#define PG_ENTER_ROWS 8
#define PG_TUNNEL_ROADS_MAX 80

/* An enter slot: the road a row of the enter table follows while the car
 * drifts off it, when it began and was last updated (0: empty), and the
 * heading offset and distance last seen. */
typedef struct tagPGENTERSLOT {
    tagGVAEOBJECTID stRoad;
    uint32_t ulFirst;
    uint32_t ulLast;
    int32_t lOffset;
    double dDistance;
} tagPGENTERSLOT;

/* The tunnel matcher's memory: the roads of the tunnel, the last GPS step,
 * the GPS point and the road point the displacement is measured from, and
 * the distance driven on roads outside the tunnel. */
typedef struct tagPGTUNNEL {
    int32_t lCount;
    tagGVAEOBJECTID astIds[PG_TUNNEL_ROADS_MAX];
    int32_t lStepX;
    int32_t lStepY;
    int32_t lRefX;
    int32_t lRefY;
    tagGPOINT stAnchor;
    int32_t bAnchored;
    double dExitDistance;
} tagPGTUNNEL;

/* The matcher's state: the leave, enter and tunnel memories; the gap
 * between the shown and the matched position (m); the request to move the
 * corrected GPS position onto the matched one (set after a position set by
 * hand); the no-tunnel-connection flag and the GPS time-out of the tunnel
 * reckoning; the side counter of pgAdjustMatchPos with the last side seen
 * (-1 none). */
/* Fixes the receiver's noise is read from: the newest and those before it. */
#define PG_NOISE_FIXES 11
/* The receiver's noise last read, the fixes it was read from and the miss
 * of each step between two of them: the matcher asks for it more than once
 * per fix, it changes only when they do, and a new fix brings one new step
 * while the others are those of the fix before. */
typedef struct tagPGNOISE {
    int32_t bKnown;
    int32_t lCount;
    double dNoise;
    tagSGGPSPOS astFrom[PG_NOISE_FIXES];
    double adMiss[PG_NOISE_FIXES - 1];        /* m */
    uint8_t aucStep[PG_NOISE_FIXES - 1];      /* 1: a step with a miss */
} tagPGNOISE;

/* The speed of a car carried without fixes, as a function of the time t
 * since its last fix (s): from dFrom on it is dSpeedFrom rising at dRate
 * up to dAim, then dAim. Set when the carrying starts and each time it
 * takes the car onto another road. */
typedef struct tagPGRECKON {
    double dFixSpeed;  /* m/s, the last fix's */
    double dAccel;     /* m/s^2, the speeding up the last fixes showed; 0 none */
    int32_t lLossKmh;  /* speed of the road the fixes were lost on, 0 unknown */
    double dFrom;      /* s */
    double dSpeedFrom; /* m/s */
    double dRate;      /* m/s^2 */
    double dAim;       /* m/s */
    /* m the last step fell short of (its end placed on whole units), carried
     * on by the next */
    double dOwed;
} tagPGRECKON;

typedef struct tagPGSTATE {
    tagMMLEAVESLOT astLeave[PG_LEAVE_ROWS];
    tagPGENTERSLOT astEnter[PG_ENTER_ROWS];
    tagPGTUNNEL stTunnel;
    double dGap;
    int32_t bMoveRequest;
    int32_t bNoTunnelLink;
    int32_t bGpsTimeout;
    int32_t lSideCount;
    int32_t lLastSide;
    int32_t bEstimated; /* the position is reckoned without fixes */
    tagPGRECKON stReckon; /* its speed while it is */
    /* On how many fixes in a row another road beat the current one
     * without its bonus. */
    int32_t lRivalFixes;
    tagPGNOISE stNoise;
} tagPGSTATE;

/* The kernel's matcher. */
extern tagPGSTATE g_stPgState;

/* Bytes of a position record kept by the matcher (tagCMPOSINFO.aucMatchData):
 * the segment azimuth (the matched candidate's travel azimuth) and the
 * candidate's projection position (MM_PROJ_*), each a 32-bit word. */
#define PG_DATA_SEG_AZI 0
#define PG_DATA_PROJ_POS 4

/* A dilution record whose first value (x 10,000) is below this means no fix. */
#define PG_NO_FIX_DILUTION 10000

/* A leave row (mm_seg.h): the car leaves parking onto a road when it stays
 * within width x dFactor and dAngle of it while moving dDistance metres over
 * at least ulTime ms. */
typedef tagMMLEAVEROW tagPGLEAVEROW;
/* The leave tables: the default and the one positioning parameter 3 picks. */
extern const tagPGLEAVEROW stLPP[PG_LEAVE_ROWS];
extern const tagPGLEAVEROW stLPPAlt[PG_LEAVE_ROWS];

/* An enter row: the car parks when it stays farther than width x dFactor
 * from its road and at least lMinOffset off its heading for 3 s. */
typedef struct tagPGENTERROW {
    double dFactor;
    int32_t lMinOffset;
    int32_t bNoShrink;   /* the offset may not shrink */
    int32_t bMustGrow;   /* the distance must grow */
} tagPGENTERROW;
extern const tagPGENTERROW stEPP[PG_ENTER_ROWS];

/* The segment azimuth and projection position a record carries. */
int32_t pgGetSegAzi(const tagCMPOSINFO *pos);
int32_t pgGetProjPos(const tagCMPOSINFO *pos);
/* The gap distance between shown and matched position (m). */
double pgGetGapDistance(void);

/* Empties the matcher's state. */
void pgInit(void);
void pgUnInit(void);
/* Matches the newest GPS record; 1 when a record was appended, 0 when
 * nothing was matched, -1 without GPS history or when the positioning mode
 * does not allow the tunnel matcher. */
int32_t pgSetSignInfo(void);
/* The shown position's step at tick time now (ms); 1 when a position was
 * produced. */
int32_t pgGeneratePos(uint32_t now);
/* Position set by hand. Without a road (roadId NULL, or its mesh or object
 * word zero): the car is put at (x, y, z) heading azi (1e-4 degree), off the
 * road network. With a road: the car's current position (the given point
 * while it has none) is put on the nearest segment of that road, in the
 * direction closer to its course. 0, or LOC_KERNEL_FAILED for a road that is
 * not held or has no segment. */
int32_t pgSetCarPos(int32_t x, int32_t y, int32_t z, int32_t azi, int32_t roadNo, const tagGVAEOBJECTID *roadId);

/* Inner steps, open for the tests. */
int32_t pgMatchParking(void);
int32_t pgMatchNormal(void);
int32_t pgMatchTunnel(int32_t reset);
void pgMatchSegZero(void);
int32_t pgCheckEnterTunnel(void);
int32_t pgCheckEnterParking(const tagCMPOSINFO *candidate);
void pgCalculateShowPos(void);
void pgAdjustMatchPos(void);
int32_t pgTryReckonTunnel(uint32_t now);
/* GPS lost on a road (positioning mode 0, a matched road, no valid fix for
 * more than 1.5 s): the car moves on along its road at the last fix's
 * speed, onto the guided road at a fork (else the one straight on, within
 * 45 degrees; none: it stops at the road's end), for up to 30 s after the
 * last fix; then it stands. 1 when a position was produced. */
int32_t pgTryReckonRoad(uint32_t now);
/* 1 while the position is reckoned without fixes (from the moment a fix is
 * missed until a valid one is matched again). */
int32_t pgIsEstimated(void);
int32_t pgGpsMatchShowAzi(int32_t segAzi, int32_t course);

GEXTERN_C_END

#endif
