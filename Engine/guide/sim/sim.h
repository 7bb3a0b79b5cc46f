/*
 * The route simulation (sim_*): a virtual car driven along the guide route.
 * A pure calculator without a timer: given the time of a tick in ms it
 * returns where the car is, how it heads and how fast it goes, as the same
 * car location record real positioning produces. The demo drive calls it
 * once a tick through the kernel facade (MEK_DEMO_*); the configuration
 * layer passes the demo speed parameter to sim_SetSpeed.
 *
 * Two simulators share the record layout: the 2D one follows the guide
 * route's roads and shape points; the 3D one follows the route's 3D road
 * geometry (real-scene data) and maps each 3D position back onto the 2D
 * route. The 3D path runs only when the caller says a real-scene city is
 * present and the route carries 3D roads.
 *
 * Units: engine coordinates (1e-6 degree); distances along a road in
 * decimetres, road lengths and road start distances in metres; headings in
 * whole degrees counter-clockwise from east, kept x100 inside the record
 * (they may exceed 36,000 after the wrap adjustments, reduced modulo 360 on
 * output only); speeds in km/h, step speeds in dm/s.
 *
 * Results 0 (GUIDE_OK) / 0x0FFFFFFF (GUIDE_FAIL) unless said otherwise. The
 * facade's prototypes (mek_forward.tbl) take the records as void *: the 2D
 * record is a tagVMCARLOC, the 3D one a tagVMCARLOC3D (guide_types.h).
 * No locks: every call comes from the demo drive on the main thread.
 */
#ifndef NAVI_ENGINE_GUIDE_SIM_H
#define NAVI_ENGINE_GUIDE_SIM_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* ---- Figures of the drive ----------------------------------------------------------- */
#define SIM_DEFAULT_SPEED 60            /* km/h after sim_Init */
#define SIM_SKIP_SPEED 3                /* this speed makes the car jump before each maneuver */
#define SIM_SLOW_STEP_DM_S 111          /* step speed in the slow zones (about 40 km/h) */
#define SIM_SLOW_AFTER_DM 50            /* slow zone after the previous maneuver */
#define SIM_SLOW_BEFORE_DM 250          /* slow zone before the next maneuver; skip target */
#define SIM_SLOW_REMAIN_M 80            /* slow on the last metres of the route */
#define SIM_BEND_X100 1500              /* a bend of 15 degrees or more stops the car to turn */
#define SIM_TURN_X100_PER_S 3000        /* heading swing while turning: 30 degrees a second */
#define SIM_HOLD_BEFORE_DM 750          /* the car is held once 75 m before the destination */
#define SIM_HOLD_MIN_ROUTE_M 76         /* a route shorter than this has no hold point */
#define SIM_MIN_SEGMENT_DM 3            /* shorter segments are passed over */
#define SIM_UTURN_MIN_DEG 175           /* a bend of 175 to 185 degrees is a U-turn */
#define SIM_UTURN_MAX_DEG 185
#define SIM_MAX_TICK_GAP_MS 10000u      /* a longer gap between ticks counts as this much */
#define SIM_3D_POINTS 100               /* points ahead handed to the 3D road-position function */

/* ---- The simulation record ----------------------------------------------------------- */

/* One drive (g_DemoObj for 2D, g_DemoObj3D for 3D). Start and stop clear
 * every field but nSpeed. */
typedef struct tagVMDEMOOBJ {
    tagGUIDEROUTE *pstRoute;    /* the route being driven */
    int32_t nRoadCount;         /* roads (3D: 3D roads) */
    int32_t nStopPoint;         /* shape point of the hold point, -1 none */
    int32_t nStopRoad;          /* road of the hold point, -1 none or already passed */
    int32_t nStopOffset;        /* dm from the start of the hold point's segment */
    int32_t bTurning;           /* 1 while the car stands at a point and swings to the next segment */
    int32_t nRoad;              /* current road */
    int32_t nPoint;             /* current shape point: the car is on the segment from it to the next */
    int32_t nSegHeading;        /* heading of the current segment, x100 */
    int32_t nSegLength;         /* length of the current segment, dm */
    int32_t nOffset;            /* dm from the segment's first point */
    int32_t nCarDis;            /* dm from the route start (turn info) */
    int32_t nNextRoad;          /* next maneuver: road, point, dm from the route start */
    int32_t nNextPoint;
    int32_t nNextDis;
    int32_t nPrevRoad;          /* previous maneuver: road, point, dm (0 none) */
    int32_t nPrevPoint;
    int32_t nPrevDis;
    int32_t nTurnDir;           /* +1 counter-clockwise, -1 clockwise */
    int32_t nShownHeading;      /* heading put into the output, x100 */
    int32_t nTargetHeading;     /* heading of the following segment, x100 */
    uint32_t unLastTick;        /* ms of the previous tick, 0 = none yet */
    int32_t bSimulating;        /* 1 while a drive runs */
    int32_t nSpeed;             /* km/h; survives start and stop */
} tagVMDEMOOBJ;

extern tagVMDEMOOBJ g_DemoObj;
extern tagVMDEMOOBJ g_DemoObj3D;

/* A 3D road of the route's 3D table (route->pstEx->pst3DRoads, an array of
 * pstEx->n3DCount records in route order): the real-scene geometry that
 * carries a stretch of a 2D road. */
#define SIM_3D_TURN_SIDE 0x20u          /* ucFlags: takes part in the U-turn side rule */
typedef struct tagVMGUIDE3DROAD {
    uint8_t ucFlags;            /* SIM_3D_TURN_SIDE */
    uint8_t aucPad[3];
    tagGVAEOBJECTID stRoadID;   /* bytes 4-15: the 3D road's id */
    uint16_t usPointCount;
    uint16_t usPad;
    tagGPOINT *pstPoints;       /* x, y, height */
    uint16_t *pusPointDis;      /* cumulative distance of each point from the first, dm (first 0) */
    tagGUIDEROADEX *pst2DRoad;  /* the 2D road's extended entry */
} tagVMGUIDE3DROAD;

/* ---- Life cycle and the facade's entries ---------------------------------------------- */
/* Clears both records, speeds 60. */
int32_t sim_Init(void);
/* Clears both records, speeds included. */
int32_t sim_Uninit(void);
int32_t sim_3D_Init(void);
int32_t sim_3D_Uninit(void);
/* Starts the 2D drive on route (a tagGUIDEROUTE), then the 3D one (its
 * failure does not count). Fails on a null route and on a single road of
 * length 0. */
int32_t sim_Start(void *route);
int32_t sim_3D_Start(void *route);
/* One step at tick ms. use3D 1 delegates to the 3D step when the 3D record
 * has roads (else fails). Fails when no drive runs, and at the end of the
 * route (the records then hold the final position). The first tick after a
 * start or a continue only anchors the clock. loc: tagVMCARLOC; loc3d:
 * tagVMCARLOC3D (both cleared, then filled). */
int32_t sim_GetLocInfo(uint32_t tick, int32_t use3D, void *loc, void *loc3d);
int32_t sim_3D_GetLocInfo(uint32_t tick, tagVMCARLOC *loc, tagVMCARLOC3D *loc3d);
/* Re-anchors the clock of both records at tick (a pause is no driving time). */
int32_t sim_Continue(uint32_t tick);
int32_t sim_3D_Continue(uint32_t tick);
/* 1 while a drive runs. */
int32_t sim_IsSimulating(void);
int32_t sim_3D_IsSimulating(void);
/* Clears the 2D record (speed kept) and the guidance flags; the 3D record
 * too when it runs. Fails when no 2D drive ran. */
int32_t sim_Stop(void);
int32_t sim_3D_Stop(void);
int32_t sim_SetSpeed(int32_t speed);
int32_t sim_3D_SetSpeed(int32_t speed);
int32_t sim_GetSpeed(void);
int32_t sim_3D_GetSpeed(void);
/* City-data update notices: nothing to do. */
int32_t sim_PrepareUpdateCityDB(void);
int32_t sim_UpdateCityDBFinished(void);
int32_t sim_DeleteCityDB(void);

/* ---- Accessors and inner steps (exposed for the tests) ------------------------------- */
const tagGUIDEROAD *sim_getGuideRoad(const tagGUIDEROUTE *route, int32_t road);
const tagGUIDEROADEX *sim_getGuideRoadEx(const tagGUIDEROUTE *route, int32_t road);
int32_t sim_getTotalGuideRoad(const tagGUIDEROUTE *route);
/* Remaining route length in metres ahead of the simulated car (the whole
 * route when it is not the one being driven). */
int32_t sim_getRouteRemainDis(const tagGUIDEROUTE *route);
int32_t sim_3D_getTotalGuideRoad(const tagGUIDEROUTE *route);
const tagVMGUIDE3DROAD *sim_3D_getGuideRoad(const tagGUIDEROUTE *route, int32_t road);
/* Heading in whole degrees (0-359, counter-clockwise from east) from
 * (x1, y1) to (x2, y2), x scaled by the cosine of the mean latitude. */
int32_t sim_Math_CalcLineDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* 1 when |a - b| < 1e-6. */
int32_t sim_Math_FloatCamp(double a, double b);
/* Next-point rule from (*road, *point): 1 found; 0 end of the route with
 * road and point set to the last point. */
int32_t DEMO_GetNextNode(const tagVMDEMOOBJ *obj, int32_t *road, int32_t *point);
int32_t DEMO_3D_GetNextNode(const tagVMDEMOOBJ *obj, int32_t *road, int32_t *point);
/* Headings of the point (road, point): segment and target heading (x100,
 * wrap-adjusted); returns the turn direction (+1 / -1). */
int32_t DEMO_GetDir(const tagVMDEMOOBJ *obj, int32_t road, int32_t point, int32_t *segHeading,
                    int32_t *targetHeading);
int32_t DEMO_3D_GetDir(const tagVMDEMOOBJ *obj, int32_t road, int32_t point, int32_t *segHeading,
                       int32_t *targetHeading);
/* The hold point 75 m before the destination: returns the offset in dm,
 * road and point out (-1 when the route is too short). */
int32_t demo_getOverNode(const tagVMDEMOOBJ *obj, int32_t *road, int32_t *point);
/* Fills the car distance and the previous and next maneuver of obj. */
void DEMO_GetTurnInfo(tagVMDEMOOBJ *obj);
/* 1 inside the maneuver slow zones (the route-end test not included). */
int32_t DEMO_IsTurnRange(const tagVMDEMOOBJ *obj);
/* Step speed in dm/s for the car's place. */
int32_t DEMO_GetCurSpeed(const tagVMDEMOOBJ *obj);
int32_t DEMO_3D_GetCurSpeed(const tagVMDEMOOBJ *obj);
/* Skip mode: puts the car 25 m before the next maneuver when it is outside
 * the slow zones. */
void DEMO_Skip(tagVMDEMOOBJ *obj);
/* Writes the car's place into the output record. */
void DEMO_GetIt(const tagVMDEMOOBJ *obj, tagVMCARLOC *loc);
/* The 3D position of a 2D place, and the mapping of the 3D car onto the 2D
 * route. */
int32_t sim_Get3dLocInfoFrom2d(const tagVMCARLOC *loc, tagVMCARLOC3D *loc3d);
int32_t sim_Get2dLocInfoFrom3d(const tagVMCARLOC3D *loc3d, tagVMCARLOC *loc);

GEXTERN_C_END

#endif
