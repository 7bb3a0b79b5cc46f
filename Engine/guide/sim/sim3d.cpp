// The route simulation, 3D drive: the car follows the route's real-scene
// roads (the 3D table of the route) at the set speed, without slow zones,
// turning pauses or hold point; positioning's road-position function gives
// the place along the points ahead, and each place is mapped back onto the
// 2D route so that the 2D car record follows as well. The walk along the
// segments is the 2D drive's (sim_walk.h) over the 3D table.
#include <cmath>
#include <cstring>

#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/sim/sim.h"
#include "Engine/guide/sim/sim_walk.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/map/scene/geoservice.h"

// Positioning's road-position function lives in the positioning kernel;
// programs without it get no 3D place (the 3D step fails).
extern "C" int32_t loc_CalcRoadPosByDist(const void *points, int32_t count, double distance, void *out)
    __attribute__((weak));

namespace {

using sim_walk::anchorOf;
using sim_walk::clearKeepSpeed;

tagGPOINT s_st3DPoints[SIM_3D_POINTS];

int32_t pointCount3D(const tagGUIDEROUTE *route, int32_t road)
{
    const tagVMGUIDE3DROAD *r = sim_3D_getGuideRoad(route, road);
    return r != nullptr && r->pstPoints != nullptr && r->pusPointDis != nullptr ? r->usPointCount : 0;
}

// Segment length (dm) from a 3D point to the next one of its road.
int32_t segmentLength3D(const tagGUIDEROUTE *route, int32_t road, int32_t point)
{
    if (point < 0 || point + 1 >= pointCount3D(route, road)) return 0;
    const tagVMGUIDE3DROAD *r = sim_3D_getGuideRoad(route, road);
    return static_cast<int32_t>(r->pusPointDis[point + 1]) - r->pusPointDis[point];
}

const tagGPOINT *pointAt3D(const tagGUIDEROUTE *route, int32_t road, int32_t point)
{
    if (point < 0 || point >= pointCount3D(route, road)) return nullptr;
    return &sim_3D_getGuideRoad(route, road)->pstPoints[point];
}

const tagGUIDEROAD *road2DOf(const tagVMGUIDE3DROAD *road)
{
    return road != nullptr && road->pst2DRoad != nullptr ? road->pst2DRoad->pstRoad : nullptr;
}

// The route's 3D roads as the walk's table. The car goes on at the set
// speed through bends without a hold point; an offset beyond a segment's
// end counts towards the next one; the end of the route is where the next
// point stands at the same place on the ground; a 3D road takes part in the
// U-turn side rule when its own flag says so, the side then from its 2D
// road's link flag.
struct SceneRoads {
    static constexpr bool kSkipRepeats = false;
    static constexpr bool kStopsToTurn = false;
    static constexpr bool kHoldsBeforeEnd = false;
    static constexpr bool kKeepsOvershoot = true;
    static int32_t pointCount(const tagGUIDEROUTE *route, int32_t road) { return pointCount3D(route, road); }
    static int32_t segmentLength(const tagGUIDEROUTE *route, int32_t road, int32_t point)
    {
        return segmentLength3D(route, road, point);
    }
    static const tagGPOINT *pointAt(const tagGUIDEROUTE *route, int32_t road, int32_t point)
    {
        return pointAt3D(route, road, point);
    }
    static bool endsAt(const tagGPOINT &b, const tagGPOINT &c) { return c.x == b.x && c.y == b.y; }
    static sim_walk::TurnSide turnSide(const tagGUIDEROUTE *route, int32_t road)
    {
        const tagVMGUIDE3DROAD *r3 = sim_3D_getGuideRoad(route, road);
        const tagGUIDEROAD *r2 = road2DOf(r3);
        return {r3 != nullptr && (r3->ucFlags & SIM_3D_TURN_SIDE) != 0,
                r2 != nullptr && (r2->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0};
    }
};

// Writes a 3D place of the car into loc3d: the point, the heading in
// degrees, the set speed, and the 3D road's id and its 2D road's class.
void putPlace(tagVMCARLOC3D *loc3d, const tagVMDEMOOBJ &o, int32_t road, const tagGPOINT &at, float heading)
{
    const tagVMGUIDE3DROAD *r = sim_3D_getGuideRoad(o.pstRoute, road);
    const tagGUIDEROAD *r2 = road2DOf(r);
    loc3d->bValid = 1;
    loc3d->x = at.x;
    loc3d->y = at.y;
    loc3d->z = at.z;
    loc3d->dX = at.x;
    loc3d->dY = at.y;
    loc3d->dZ = at.z;
    loc3d->fHeading = heading;
    loc3d->fSpeed = static_cast<float>(o.nSpeed);
    loc3d->ucRoadClass = r2 != nullptr ? r2->ucClass : 0;
    if (r != nullptr) loc3d->stRoadID = r->stRoadID;
}

// The points from the car's point onward into s_st3DPoints (the following
// roads without their first point); the count copied.
int32_t pointsAhead(const tagVMDEMOOBJ &o)
{
    int32_t n = 0;
    for (int32_t r = o.nRoad; r < o.nRoadCount && n < SIM_3D_POINTS; ++r) {
        const int32_t count = pointCount3D(o.pstRoute, r);
        const tagVMGUIDE3DROAD *road = sim_3D_getGuideRoad(o.pstRoute, r);
        for (int32_t k = r == o.nRoad ? o.nPoint : 1; k < count && n < SIM_3D_POINTS; ++k) {
            s_st3DPoints[n++] = road->pstPoints[k];
        }
    }
    return n;
}

}  // namespace

/* ---- Accessors ------------------------------------------------------------------------ */

int32_t sim_3D_getTotalGuideRoad(const tagGUIDEROUTE *route)
{
    if (route == nullptr || route->pstEx == nullptr || route->pstEx->pst3DRoads == nullptr) return 0;
    return route->pstEx->n3DCount > 0 ? route->pstEx->n3DCount : 0;
}

const tagVMGUIDE3DROAD *sim_3D_getGuideRoad(const tagGUIDEROUTE *route, int32_t road)
{
    if (road < 0 || road >= sim_3D_getTotalGuideRoad(route)) return nullptr;
    return static_cast<const tagVMGUIDE3DROAD *>(route->pstEx->pst3DRoads) + road;
}

/* ---- Next point, headings, speed ------------------------------------------------------- */

int32_t DEMO_3D_GetNextNode(const tagVMDEMOOBJ *obj, int32_t *road, int32_t *point)
{
    return sim_walk::nextNode<SceneRoads>(obj, road, point);
}

int32_t DEMO_3D_GetDir(const tagVMDEMOOBJ *obj, int32_t road, int32_t point, int32_t *segHeading,
                       int32_t *targetHeading)
{
    return sim_walk::direction<SceneRoads>(obj, road, point, segHeading, targetHeading);
}

int32_t DEMO_3D_GetCurSpeed(const tagVMDEMOOBJ *obj)
{
    return obj != nullptr ? sim_walk::stepSpeedOf(obj->nSpeed) : 0;
}

/* ---- Mapping between the 2D and the 3D car --------------------------------------------- */

int32_t sim_Get2dLocInfoFrom3d(const tagVMCARLOC3D *loc3d, tagVMCARLOC *loc)
{
    if (loc3d == nullptr || loc == nullptr) return GUIDE_FAIL;
    std::memset(loc, 0, sizeof *loc);
    const tagGPOINT at = {loc3d->x, loc3d->y, loc3d->z};
    tagGPOINT on = {};
    int32_t road = -1, seg = -1;
    if (guide_Get2dPtFrom3dPt(&at, loc3d->fHeading, &on, &road, &seg) != GUIDE_OK) return GUIDE_FAIL;
    tagVMDEMOOBJ &o = g_DemoObj;
    const tagGUIDEROUTE *route = o.pstRoute != nullptr ? o.pstRoute : g_DemoObj3D.pstRoute;
    const tagGUIDEROADEX *e = sim_getGuideRoadEx(route, road);
    const tagGUIDEROAD *r = e != nullptr ? e->pstRoad : nullptr;
    if (r == nullptr || r->pstPoints == nullptr || seg < 0 || seg + 1 >= r->usPointCount ||
        e->pnPointDis == nullptr) {
        return GUIDE_FAIL;
    }
    o.pstRoute = const_cast<tagGUIDEROUTE *>(route);
    o.nRoadCount = route->nRoadCount;
    o.nRoad = road;
    o.nPoint = seg;
    o.nSegLength = e->pnPointDis[seg + 1] - e->pnPointDis[seg];
    o.nTurnDir = DEMO_GetDir(&o, road, seg, &o.nSegHeading, &o.nTargetHeading);
    o.nShownHeading = o.nSegHeading;
    const tagGPOINT &first = r->pstPoints[seg];
    o.nOffset = pub_CalcP2PDistanceDM(first.x, first.y, on.x, on.y);
    o.unLastTick = g_DemoObj3D.unLastTick;
    DEMO_GetTurnInfo(&o);
    DEMO_GetIt(&o, loc);
    return GUIDE_OK;
}

int32_t sim_Get3dLocInfoFrom2d(const tagVMCARLOC *loc, tagVMCARLOC3D *loc3d)
{
    if (loc == nullptr || loc3d == nullptr) return GUIDE_FAIL;
    std::memset(loc3d, 0, sizeof *loc3d);
    const tagGPOINT at = {loc->x, loc->y, loc->lLevel};
    tagGPOINT on = {};
    int32_t road = -1, seg = -1;
    if (guide_Get3dPtFrom2dPt(&at, loc->fHeading, &on, &road, &seg) != GUIDE_OK) return GUIDE_FAIL;
    const tagVMGUIDE3DROAD *r = sim_3D_getGuideRoad(g_DemoObj3D.pstRoute, road);
    if (r == nullptr || seg < 0 || seg + 1 >= pointCount3D(g_DemoObj3D.pstRoute, road)) return GUIDE_FAIL;
    tagVMDEMOOBJ &o = g_DemoObj3D;
    sim_walk::placeAt<SceneRoads>(&o, road, seg);
    const tagGPOINT &first = r->pstPoints[seg];
    o.nOffset = pub_CalcP2PDistanceDM(first.x, first.y, on.x, on.y);
    putPlace(loc3d, o, road, on, loc->fHeading);
    return GUIDE_OK;
}

/* ---- Life cycle and step ----------------------------------------------------------------- */

int32_t sim_3D_Init(void)
{
    std::memset(&g_DemoObj3D, 0, sizeof g_DemoObj3D);
    g_DemoObj3D.nSpeed = SIM_DEFAULT_SPEED;
    return GUIDE_OK;
}

int32_t sim_3D_Uninit(void)
{
    std::memset(&g_DemoObj3D, 0, sizeof g_DemoObj3D);
    return GUIDE_OK;
}

int32_t sim_3D_Start(void *route)
{
    auto *r = static_cast<tagGUIDEROUTE *>(route);
    if (r == nullptr || sim_3D_getTotalGuideRoad(r) <= 0) return GUIDE_FAIL;
    tagVMDEMOOBJ &o = g_DemoObj3D;
    clearKeepSpeed(&o);
    o.pstRoute = r;
    o.nRoadCount = sim_3D_getTotalGuideRoad(r);
    o.nStopPoint = -1;
    o.nStopRoad = -1;
    o.nRoad = 0;
    o.nPoint = 0;
    const tagVMGUIDE3DROAD *first = sim_3D_getGuideRoad(r, 0);
    const bool forward = pointCount3D(r, 0) >= 2 && first->pusPointDis[0] < first->pusPointDis[1];
    if (!forward) DEMO_3D_GetNextNode(&o, &o.nRoad, &o.nPoint);
    sim_walk::placeAt<SceneRoads>(&o, o.nRoad, o.nPoint);
    o.bSimulating = 1;
    return GUIDE_OK;
}

int32_t sim_3D_GetLocInfo(uint32_t tick, tagVMCARLOC *loc, tagVMCARLOC3D *loc3d)
{
    tagVMDEMOOBJ &o = g_DemoObj3D;
    if (o.bSimulating == 0 || loc3d == nullptr) return GUIDE_FAIL;
    std::memset(loc3d, 0, sizeof *loc3d);
    if (loc != nullptr) std::memset(loc, 0, sizeof *loc);

    int32_t result = GUIDE_OK;
    const bool ticked = o.unLastTick != 0;
    if (ticked) {
        const uint64_t gap = sim_walk::tickGap(tick, o.unLastTick);
        const int64_t advance = static_cast<int64_t>(gap) * DEMO_3D_GetCurSpeed(&o) / 1000;
        result = sim_walk::drive<SceneRoads>(o, advance, gap);
    }

    // At the end of the 3D roads: the last point, as the car arrived there.
    if (result != GUIDE_OK) {
        const tagGPOINT *last = pointAt3D(o.pstRoute, o.nRoad, o.nPoint);
        o.unLastTick = anchorOf(tick);
        if (last == nullptr) return GUIDE_FAIL;
        int32_t deg = (o.nShownHeading / 100) % 360;
        if (deg < 0) deg += 360;
        putPlace(loc3d, o, o.nRoad, *last, static_cast<float>(deg));
        if (loc != nullptr) sim_Get2dLocInfoFrom3d(loc3d, loc);
        return GUIDE_FAIL;
    }

    // The place along the points ahead (the current segment before the
    // first tick).
    int32_t count = 0;
    if (ticked) {
        count = pointsAhead(o);
    } else {
        const tagGPOINT *a = pointAt3D(o.pstRoute, o.nRoad, o.nPoint);
        const tagGPOINT *b = pointAt3D(o.pstRoute, o.nRoad, o.nPoint + 1);
        if (a != nullptr) s_st3DPoints[count++] = *a;
        if (b != nullptr) s_st3DPoints[count++] = *b;
    }
    tagLOCROADPOS pos = {};
    int32_t seg = -1;
    if (count > 0 && loc_CalcRoadPosByDist != nullptr) {
        seg = loc_CalcRoadPosByDist(s_st3DPoints, count, o.nOffset / 10.0, &pos);
    }
    o.unLastTick = anchorOf(tick);
    if (seg < 0) return GUIDE_FAIL;

    putPlace(loc3d, o, o.nRoad, tagGPOINT{pos.x, pos.y, pos.z}, static_cast<float>(pos.lHeading));
    loc3d->lPosFlags = pos.bChanged;

    if (loc != nullptr) sim_Get2dLocInfoFrom3d(loc3d, loc);
    return result;
}

int32_t sim_3D_Continue(uint32_t tick)
{
    g_DemoObj3D.unLastTick = tick;
    return GUIDE_OK;
}

int32_t sim_3D_IsSimulating(void) { return g_DemoObj3D.bSimulating; }

int32_t sim_3D_Stop(void)
{
    if (g_DemoObj3D.bSimulating == 0) return GUIDE_FAIL;
    clearKeepSpeed(&g_DemoObj3D);
    return GUIDE_OK;
}

int32_t sim_3D_SetSpeed(int32_t speed)
{
    g_DemoObj3D.nSpeed = speed;
    return GUIDE_OK;
}

int32_t sim_3D_GetSpeed(void) { return g_DemoObj3D.nSpeed; }
