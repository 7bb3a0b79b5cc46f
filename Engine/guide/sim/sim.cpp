// The route simulation, 2D drive: a virtual car moved along the guide
// route's shape points on the ticks the demo drive hands in.
//
// The car stands on a segment (road, point -> next point) at an offset in
// decimetres. Each tick it advances by the step speed times the time since
// the previous tick; at a bend of 15 degrees or more it stops at the point
// and swings its heading at 30 degrees a second before going on; it is held
// once 75 m before the destination. The 3D drive is in sim3d.cpp; the walk
// along the segments both share is in sim_walk.h.
#include "Engine/guide/sim/sim.h"

#include <cmath>
#include <cstring>

#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/sim/sim_walk.h"

tagVMDEMOOBJ g_DemoObj;
tagVMDEMOOBJ g_DemoObj3D;

namespace {

using sim_walk::anchorOf;
using sim_walk::clearKeepSpeed;
using sim_walk::stepSpeedOf;
using sim_walk::tickGap;

constexpr double kPi = 3.14159265358979323846;

tagGUIDEROUTE *mutableRoute(const tagGUIDEROUTE *route) { return const_cast<tagGUIDEROUTE *>(route); }

// Point count of road i (0 when the road or its points are missing).
int32_t pointCount(const tagGUIDEROUTE *route, int32_t road)
{
    const tagGUIDEROAD *r = sim_getGuideRoad(route, road);
    return r != nullptr && r->pstPoints != nullptr ? r->usPointCount : 0;
}

// Cumulative distance (dm) of a point of road i; 0 when unknown.
int32_t pointDis(const tagGUIDEROUTE *route, int32_t road, int32_t point)
{
    const tagGUIDEROADEX *e = sim_getGuideRoadEx(route, road);
    if (e == nullptr || e->pnPointDis == nullptr || point < 0 || point >= pointCount(route, road)) return 0;
    return e->pnPointDis[point];
}

// Length (dm) of the segment from a point to the next one of its road; 0
// when there is no next point.
int32_t segmentLength(const tagGUIDEROUTE *route, int32_t road, int32_t point)
{
    if (point < 0 || point + 1 >= pointCount(route, road)) return 0;
    return pointDis(route, road, point + 1) - pointDis(route, road, point);
}

const tagGPOINT *pointAt(const tagGUIDEROUTE *route, int32_t road, int32_t point)
{
    const tagGUIDEROAD *r = sim_getGuideRoad(route, road);
    if (r == nullptr || r->pstPoints == nullptr || point < 0 || point >= r->usPointCount) return nullptr;
    return &r->pstPoints[point];
}

// Road start distance from the route start, dm.
int32_t roadStartDm(const tagGUIDEROUTE *route, int32_t road)
{
    const tagGUIDEROADEX *e = sim_getGuideRoadEx(route, road);
    return e != nullptr ? e->nStartDis * 10 : 0;
}

// The end of a road as a maneuver point: its last point and its distance
// from the route start (dm).
void maneuverEnd(const tagGUIDEROUTE *route, int32_t road, int32_t *point, int32_t *dis)
{
    const int32_t last = pointCount(route, road) - 1;
    *point = last;
    *dis = (last >= 0 ? pointDis(route, road, last) : 0) + roadStartDm(route, road);
}

// Route length in metres.
int32_t routeLength(const tagGUIDEROUTE *route)
{
    const int32_t n = sim_getTotalGuideRoad(route);
    if (n <= 0) return 0;
    const tagGUIDEROADEX *e = sim_getGuideRoadEx(route, n - 1);
    const tagGUIDEROAD *r = sim_getGuideRoad(route, n - 1);
    return e != nullptr && r != nullptr ? e->nStartDis + r->usLength : 0;
}

// The guide route's roads and shape points as the walk's table. The car
// stops to turn at bends and is held before the destination; a point
// repeated at the same place is passed over for the headings; the U-turn
// side comes from the road's link flag.
struct GuideRoads {
    static constexpr bool kSkipRepeats = true;
    static constexpr bool kStopsToTurn = true;
    static constexpr bool kHoldsBeforeEnd = true;
    static constexpr bool kKeepsOvershoot = false;
    static int32_t pointCount(const tagGUIDEROUTE *route, int32_t road) { return ::pointCount(route, road); }
    static int32_t segmentLength(const tagGUIDEROUTE *route, int32_t road, int32_t point)
    {
        return ::segmentLength(route, road, point);
    }
    static const tagGPOINT *pointAt(const tagGUIDEROUTE *route, int32_t road, int32_t point)
    {
        return ::pointAt(route, road, point);
    }
    static bool endsAt(const tagGPOINT &b, const tagGPOINT &c) { return sim_walk::samePoint(c, b); }
    static sim_walk::TurnSide turnSide(const tagGUIDEROUTE *route, int32_t road)
    {
        const tagGUIDEROAD *rd = sim_getGuideRoad(route, road);
        return {true, rd != nullptr && (rd->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0};
    }
};

void takeHeadings(tagVMDEMOOBJ *obj) { sim_walk::takeHeadings<GuideRoads>(obj); }

}  // namespace

/* ---- Accessors ------------------------------------------------------------------------ */

int32_t sim_getTotalGuideRoad(const tagGUIDEROUTE *route) { return route != nullptr ? route->nRoadCount : 0; }

const tagGUIDEROADEX *sim_getGuideRoadEx(const tagGUIDEROUTE *route, int32_t road)
{
    if (route == nullptr || road < 0 || road >= route->nRoadCount) return nullptr;
    return guide_GetRoadNodeDis(mutableRoute(route), road);
}

const tagGUIDEROAD *sim_getGuideRoad(const tagGUIDEROUTE *route, int32_t road)
{
    const tagGUIDEROADEX *e = sim_getGuideRoadEx(route, road);
    return e != nullptr ? e->pstRoad : nullptr;
}

int32_t sim_getRouteRemainDis(const tagGUIDEROUTE *route)
{
    // What is left of the route ahead of the car being driven on it (the
    // whole route when it is not the one driven).
    const int32_t total = routeLength(route);
    if (route == nullptr || route != g_DemoObj.pstRoute || g_DemoObj.bSimulating == 0) return total;
    const int32_t left = total - g_DemoObj.nCarDis / 10;
    return left > 0 ? left : 0;
}

/* ---- Geometry ------------------------------------------------------------------------- */

int32_t sim_Math_CalcLineDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int64_t meanY = (static_cast<int64_t>(y1) + y2) / 2;
    const double m = static_cast<double>(meanY) / 1e6 / 180.0 * kPi;
    const double dx = static_cast<double>(static_cast<int64_t>(x2) - x1) * std::cos(m);
    const double dy = static_cast<double>(static_cast<int64_t>(y2) - y1);
    const double length = std::sqrt(dy * dy + dx * dx);
    double c = length < 1e-6 ? 0.0 : dx / length;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    double a = std::acos(c);
    if (dy < 0) a = 2 * kPi - a;
    int32_t deg = static_cast<int32_t>(a * 180.0 / kPi);
    return deg >= 360 ? deg - 360 : deg;
}

int32_t sim_Math_FloatCamp(double a, double b) { return std::fabs(a - b) < 1e-6 ? 1 : 0; }

/* ---- Next point and headings -------------------------------------------------------- */

int32_t DEMO_GetNextNode(const tagVMDEMOOBJ *obj, int32_t *road, int32_t *point)
{
    return sim_walk::nextNode<GuideRoads>(obj, road, point);
}

int32_t DEMO_GetDir(const tagVMDEMOOBJ *obj, int32_t road, int32_t point, int32_t *segHeading,
                    int32_t *targetHeading)
{
    return sim_walk::direction<GuideRoads>(obj, road, point, segHeading, targetHeading);
}

/* ---- Hold point, maneuvers, speed ------------------------------------------------------ */

int32_t demo_getOverNode(const tagVMDEMOOBJ *obj, int32_t *road, int32_t *point)
{
    int32_t outRoad = -1, outPoint = -1, offset = 0;
    const tagGUIDEROUTE *route = obj != nullptr ? obj->pstRoute : nullptr;
    int32_t f = 0;
    for (int32_t i = sim_getTotalGuideRoad(route) - 1; i >= 0; --i) {
        const tagGUIDEROAD *r = sim_getGuideRoad(route, i);
        if (r == nullptr) break;
        f += r->usLength;
        if (f < SIM_HOLD_MIN_ROUTE_M) continue;
        outRoad = i;
        const int32_t target = f * 10 - SIM_HOLD_BEFORE_DM;
        const int32_t n = pointCount(route, i);
        if (n >= 2) {
            int32_t j = 1;
            while (j < n && pointDis(route, i, j) <= target) ++j;
            outPoint = j < n ? j - 1 : n - 2;
            offset = target - pointDis(route, i, outPoint);
        }
        break;
    }
    if (road != nullptr) *road = outRoad;
    if (point != nullptr) *point = outPoint;
    return offset;
}

void DEMO_GetTurnInfo(tagVMDEMOOBJ *obj)
{
    if (obj == nullptr) return;
    const tagGUIDEROUTE *route = obj->pstRoute;
    const int32_t n = sim_getTotalGuideRoad(route);
    const tagGUIDEROADEX *e = sim_getGuideRoadEx(route, obj->nRoad);
    if (e == nullptr) return;
    const int32_t onRoad = pointDis(route, obj->nRoad, obj->nPoint) + obj->nOffset;
    obj->nCarDis = onRoad + e->nStartDis * 10;
    const int32_t last = pointCount(route, obj->nRoad) - 1;
    const bool atEnd = last <= 0 || obj->nPoint >= last || onRoad >= pointDis(route, obj->nRoad, last);
    const bool ownManeuver = e->nNextManeuver == obj->nRoad;

    // Previous maneuver.
    int32_t prev = e->nPrevManeuver;
    if (ownManeuver && atEnd) prev = obj->nRoad;
    obj->nPrevRoad = prev;
    if (prev >= 0) {
        maneuverEnd(route, prev, &obj->nPrevPoint, &obj->nPrevDis);
    } else {
        obj->nPrevPoint = -1;
        obj->nPrevDis = 0;
    }

    // Next maneuver.
    int32_t next = e->nNextManeuver;
    if (ownManeuver && atEnd && obj->nRoad < n - 1) {
        const tagGUIDEROADEX *following = sim_getGuideRoadEx(route, obj->nRoad + 1);
        if (following != nullptr) next = following->nNextManeuver;
    }
    if (next < 0) next = n - 1;
    obj->nNextRoad = next;
    maneuverEnd(route, next, &obj->nNextPoint, &obj->nNextDis);
}

int32_t DEMO_IsTurnRange(const tagVMDEMOOBJ *obj)
{
    if (obj == nullptr) return 0;
    const bool afterPrev = obj->nCarDis - obj->nPrevDis > SIM_SLOW_AFTER_DM;
    const bool beforeNext = obj->nNextDis - obj->nCarDis > SIM_SLOW_BEFORE_DM;
    return afterPrev && beforeNext ? 0 : 1;
}

int32_t DEMO_GetCurSpeed(const tagVMDEMOOBJ *obj)
{
    if (obj == nullptr) return 0;
    if (DEMO_IsTurnRange(obj) == 0 && sim_getRouteRemainDis(obj->pstRoute) > SIM_SLOW_REMAIN_M) {
        return stepSpeedOf(obj->nSpeed);
    }
    return SIM_SLOW_STEP_DM_S;
}

/* ---- Output ------------------------------------------------------------------------------ */

void DEMO_GetIt(const tagVMDEMOOBJ *obj, tagVMCARLOC *loc)
{
    if (obj == nullptr || loc == nullptr) return;
    std::memset(loc, 0, sizeof *loc);
    const tagGUIDEROUTE *route = obj->pstRoute;
    const tagGPOINT *a = pointAt(route, obj->nRoad, obj->nPoint);
    const tagGPOINT *b = pointAt(route, obj->nRoad, obj->nPoint + 1);
    loc->bValid = 1;
    if (a != nullptr) {
        double x = a->x, y = a->y;
        if (b != nullptr && obj->nSegLength > 0) {
            const double t = static_cast<double>(obj->nOffset) / obj->nSegLength;
            x += (static_cast<double>(b->x) - a->x) * t;
            y += (static_cast<double>(b->y) - a->y) * t;
        }
        loc->x = static_cast<int32_t>(x);
        loc->y = static_cast<int32_t>(y);
    }
    int32_t deg = (obj->nShownHeading / 100) % 360;
    if (deg < 0) deg += 360;
    loc->fHeading = static_cast<float>(deg);
    loc->fSpeed = static_cast<float>(obj->nSpeed);
    const tagGUIDEROAD *rd = sim_getGuideRoad(route, obj->nRoad);
    if (rd != nullptr) {
        // Where positioning puts them: class and kind bytes at the end, the
        // direction as the reverse flag, the road id in positioning's layer.
        loc->ucRoadClass = rd->ucClass;
        loc->aucRoadBytes[0] = rd->ucKind;
        loc->bReverse = static_cast<int8_t>(rd->ucDirection);
        loc->stRoadID = rd->stKey;
        loc->stRoadID.u8LayerID = GUIDE_ROAD_LAYER;
        loc->stNearRoadID = loc->stRoadID;
        loc->lRoadNumber = static_cast<int32_t>(rd->unUnwritten);
    }
}

/* ---- Skip mode ---------------------------------------------------------------------------- */

void DEMO_Skip(tagVMDEMOOBJ *obj)
{
    if (obj == nullptr) return;
    DEMO_GetTurnInfo(obj);
    if (obj->nCarDis - obj->nPrevDis <= SIM_SLOW_AFTER_DM || obj->nNextDis - obj->nCarDis <= SIM_SLOW_BEFORE_DM) {
        return;
    }
    const tagGUIDEROUTE *route = obj->pstRoute;
    // The road that holds the place 25 m before the maneuver point: walk
    // back from the maneuver road until the lengths reach 25 m.
    int32_t jump = 0;
    int32_t sum = 0;
    for (int32_t i = obj->nNextRoad; i >= 0; --i) {
        const tagGUIDEROAD *r = sim_getGuideRoad(route, i);
        sum += r != nullptr ? r->usLength * 10 : 0;
        if (sum >= SIM_SLOW_BEFORE_DM) {
            jump = i;
            break;
        }
    }
    const int32_t target = obj->nNextDis - roadStartDm(route, jump) - SIM_SLOW_BEFORE_DM;
    const int32_t n = pointCount(route, jump);
    if (n < 2) return;
    int32_t j = 0;
    while (j < n && pointDis(route, jump, j) < target) ++j;
    int32_t point = j - 1;
    if (point < 0) point = 0;
    if (point > n - 2) point = n - 2;
    int32_t offset = target - pointDis(route, jump, point);
    if (offset < 0) offset = 0;
    obj->nRoad = jump;
    obj->nPoint = point;
    obj->nSegLength = segmentLength(route, jump, point);
    if (offset > obj->nSegLength) offset = obj->nSegLength;
    obj->nOffset = offset;
    obj->bTurning = 0;
    takeHeadings(obj);
}

/* ---- Life cycle ---------------------------------------------------------------------------- */

int32_t sim_Init(void)
{
    std::memset(&g_DemoObj, 0, sizeof g_DemoObj);
    g_DemoObj.nSpeed = SIM_DEFAULT_SPEED;
    clearKeepSpeed(&g_DemoObj);
    return sim_3D_Init();
}

int32_t sim_Uninit(void)
{
    std::memset(&g_DemoObj, 0, sizeof g_DemoObj);
    return sim_3D_Uninit();
}

int32_t sim_Start(void *route)
{
    auto *r = static_cast<tagGUIDEROUTE *>(route);
    if (r == nullptr || r->nRoadCount <= 0) return GUIDE_FAIL;
    // The maneuver links and road start distances of the route.
    if (GuidePro_GetStatInfo(r) != GUIDE_OK) return GUIDE_FAIL;

    tagVMDEMOOBJ &o = g_DemoObj;
    clearKeepSpeed(&o);
    o.pstRoute = r;
    o.nRoadCount = r->nRoadCount;
    o.unLastTick = 0;

    const tagGUIDEROAD *first = sim_getGuideRoad(r, 0);
    if (first == nullptr) {
        clearKeepSpeed(&o);
        return GUIDE_FAIL;
    }
    o.nRoad = 0;
    if (first->usLength == 0) {
        if (o.nRoadCount > 1) {
            o.nRoad = 1;
        } else {
            clearKeepSpeed(&o);
            sim_3D_Start(route);
            return GUIDE_FAIL;
        }
    }
    o.nPoint = 0;
    o.nSegLength = segmentLength(r, o.nRoad, 0);
    if (o.nSegLength <= 0) {
        DEMO_GetNextNode(&o, &o.nRoad, &o.nPoint);
        o.nSegLength = segmentLength(r, o.nRoad, o.nPoint);
    }
    takeHeadings(&o);
    o.nOffset = 0;
    o.bTurning = 0;
    o.bSimulating = 1;
    o.nStopOffset = demo_getOverNode(&o, &o.nStopRoad, &o.nStopPoint);
    DEMO_GetTurnInfo(&o);

    guide_ClearGuideFlag();
    sim_3D_Start(route);
    return GUIDE_OK;
}

int32_t sim_GetLocInfo(uint32_t tick, int32_t use3D, void *loc, void *loc3d)
{
    auto *out = static_cast<tagVMCARLOC *>(loc);
    auto *out3d = static_cast<tagVMCARLOC3D *>(loc3d);
    if (use3D != 0) {
        if (g_DemoObj3D.nRoadCount < 1) return GUIDE_FAIL;
        return sim_3D_GetLocInfo(tick, out, out3d);
    }
    tagVMDEMOOBJ &o = g_DemoObj;
    if (o.bSimulating == 0 || out == nullptr) return GUIDE_FAIL;
    std::memset(out, 0, sizeof *out);
    if (out3d != nullptr) std::memset(out3d, 0, sizeof *out3d);

    // The first tick only anchors the clock.
    if (o.unLastTick == 0) {
        DEMO_GetTurnInfo(&o);
        DEMO_GetIt(&o, out);
        o.unLastTick = anchorOf(tick);
        return GUIDE_OK;
    }

    const uint64_t gap = tickGap(tick, o.unLastTick);
    DEMO_GetTurnInfo(&o);
    const int64_t speed = DEMO_GetCurSpeed(&o);
    const int64_t advance = static_cast<int64_t>(static_cast<uint64_t>(speed) * gap / 1000u);
    const int32_t result = sim_walk::drive<GuideRoads>(o, advance, gap);

    DEMO_GetTurnInfo(&o);
    DEMO_GetIt(&o, out);
    o.unLastTick = anchorOf(tick);
    if (result == GUIDE_OK && o.nSpeed == SIM_SKIP_SPEED) DEMO_Skip(&o);
    return result;
}

int32_t sim_Continue(uint32_t tick)
{
    g_DemoObj.unLastTick = tick;
    g_DemoObj3D.unLastTick = tick;
    return GUIDE_OK;
}

int32_t sim_IsSimulating(void) { return g_DemoObj.bSimulating; }

int32_t sim_Stop(void)
{
    if (g_DemoObj.bSimulating == 0) return GUIDE_FAIL;
    clearKeepSpeed(&g_DemoObj);
    guide_ClearGuideFlag();
    if (g_DemoObj3D.bSimulating != 0) sim_3D_Stop();
    return GUIDE_OK;
}

int32_t sim_SetSpeed(int32_t speed)
{
    g_DemoObj.nSpeed = speed;
    g_DemoObj3D.nSpeed = speed;
    return GUIDE_OK;
}

int32_t sim_GetSpeed(void) { return g_DemoObj.nSpeed; }

int32_t sim_PrepareUpdateCityDB(void) { return GUIDE_OK; }
int32_t sim_UpdateCityDBFinished(void) { return GUIDE_OK; }
int32_t sim_DeleteCityDB(void) { return GUIDE_OK; }
