// The route simulation, 3D drive: the car follows the route's real-scene
// roads (the 3D table of the route) at the set speed, without slow zones,
// turning pauses or hold point; positioning's road-position function gives
// the place along the points ahead, and each place is mapped back onto the
// 2D route so that the 2D car record follows as well.
#include <cmath>
#include <cstring>

#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/sim/sim.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/map/scene/geoservice.h"

// Positioning's road-position function lives in the positioning kernel;
// programs without it get no 3D place (the 3D step fails).
extern "C" int32_t loc_CalcRoadPosByDist(const void *points, int32_t count, double distance, void *out)
    __attribute__((weak));

namespace {

tagGPOINT s_st3DPoints[SIM_3D_POINTS];

void clearKeepSpeed(tagVMDEMOOBJ *obj)
{
    const int32_t speed = obj->nSpeed;
    std::memset(obj, 0, sizeof *obj);
    obj->nSpeed = speed;
}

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

void takeHeadings3D(tagVMDEMOOBJ *obj)
{
    obj->nTurnDir = DEMO_3D_GetDir(obj, obj->nRoad, obj->nPoint, &obj->nSegHeading, &obj->nTargetHeading);
    obj->nShownHeading = obj->nSegHeading;
}

const tagGUIDEROAD *road2DOf(const tagVMGUIDE3DROAD *road)
{
    return road != nullptr && road->pst2DRoad != nullptr ? road->pst2DRoad->pstRoad : nullptr;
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
    if (obj == nullptr || road == nullptr || point == nullptr) return 0;
    const tagGUIDEROUTE *route = obj->pstRoute;
    const int32_t roads = obj->nRoadCount;
    int32_t r = *road, p = *point;
    for (;;) {
        ++p;
        if (p >= pointCount3D(route, r) - 1) {
            ++r;
            p = 0;
        }
        if (r >= roads) {
            *road = roads - 1;
            const int32_t last = pointCount3D(route, roads - 1) - 1;
            *point = last > 0 ? last : 0;
            return 0;
        }
        if (segmentLength3D(route, r, p) >= SIM_MIN_SEGMENT_DM) {
            *road = r;
            *point = p;
            return 1;
        }
    }
}

int32_t DEMO_3D_GetDir(const tagVMDEMOOBJ *obj, int32_t road, int32_t point, int32_t *segHeading,
                       int32_t *targetHeading)
{
    int32_t seg = 0, target = 0, dir = -1;
    const tagGUIDEROUTE *route = obj != nullptr ? obj->pstRoute : nullptr;
    const tagGPOINT *a = pointAt3D(route, road, point);
    if (a != nullptr) {
        int32_t rb = road, pb = point;
        DEMO_3D_GetNextNode(obj, &rb, &pb);
        int32_t rc = rb, pc = pb;
        DEMO_3D_GetNextNode(obj, &rc, &pc);
        const tagGPOINT *b = pointAt3D(route, rb, pb);
        const tagGPOINT *c = pointAt3D(route, rc, pc);
        if (b == nullptr) b = a;
        if (c == nullptr) c = b;
        seg = sim_Math_CalcLineDir(a->x, a->y, b->x, b->y);
        const bool endOfRoute = c->x == b->x && c->y == b->y;
        target = endOfRoute ? seg : sim_Math_CalcLineDir(b->x, b->y, c->x, c->y);
        const int64_t f = static_cast<int64_t>(b->y - a->y) * (c->x - b->x);
        const int64_t g = static_cast<int64_t>(c->y - b->y) * (b->x - a->x);
        const int64_t dot =
            static_cast<int64_t>(b->x - a->x) * (c->x - b->x) + static_cast<int64_t>(b->y - a->y) * (c->y - b->y);
        if (f == g && dot >= 1) target = seg;
        const int32_t diff = seg > target ? seg - target : target - seg;
        const bool uturn = diff >= SIM_UTURN_MIN_DEG && diff <= SIM_UTURN_MAX_DEG;
        const tagVMGUIDE3DROAD *r3 = sim_3D_getGuideRoad(route, road);
        const tagGUIDEROAD *r2 = road2DOf(r3);
        const bool bit3 = r3 != nullptr && (r3->ucFlags & SIM_3D_TURN_SIDE) != 0;
        const bool bit2 = r2 != nullptr && (r2->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0;
        if (f >= g) {
            dir = (bit3 && !bit2 && uturn) ? 1 : -1;
        } else {
            dir = (bit3 && bit2 && uturn) ? -1 : 1;
        }
        if (dir < 0) {
            if (seg < target) seg += 360;
        } else {
            if (seg > target) target += 360;
        }
    }
    if (segHeading != nullptr) *segHeading = seg * 100;
    if (targetHeading != nullptr) *targetHeading = target * 100;
    return dir;
}

int32_t DEMO_3D_GetCurSpeed(const tagVMDEMOOBJ *obj)
{
    if (obj == nullptr) return 0;
    const int32_t v = static_cast<int32_t>(obj->nSpeed * 10 / 3.6 + 0.5);
    return v > 0 ? v : 0;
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
    o.nRoad = road;
    o.nPoint = seg;
    o.nSegLength = segmentLength3D(o.pstRoute, road, seg);
    takeHeadings3D(&o);
    const tagGPOINT &first = r->pstPoints[seg];
    o.nOffset = pub_CalcP2PDistanceDM(first.x, first.y, on.x, on.y);
    loc3d->bValid = 1;
    loc3d->x = on.x;
    loc3d->y = on.y;
    loc3d->z = on.z;
    loc3d->dX = on.x;
    loc3d->dY = on.y;
    loc3d->dZ = on.z;
    loc3d->fHeading = loc->fHeading;
    loc3d->fSpeed = static_cast<float>(o.nSpeed);
    const tagGUIDEROAD *r2 = road2DOf(r);
    loc3d->ucRoadClass = r2 != nullptr ? r2->ucClass : 0;
    loc3d->stRoadID = r->stRoadID;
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
    o.nSegLength = segmentLength3D(r, o.nRoad, o.nPoint);
    takeHeadings3D(&o);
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
        uint32_t gap = tick - o.unLastTick;
        if (gap > SIM_MAX_TICK_GAP_MS) gap = SIM_MAX_TICK_GAP_MS;
        int64_t advance = static_cast<int64_t>(gap) * DEMO_3D_GetCurSpeed(&o) / 1000;
        while (static_cast<int64_t>(o.nSegLength) - o.nOffset <= advance) {
            advance -= static_cast<int64_t>(o.nSegLength) - o.nOffset;
            o.nOffset = 0;
            if (DEMO_3D_GetNextNode(&o, &o.nRoad, &o.nPoint) == 0) {
                o.nSegLength = 0;
                advance = 0;
                result = GUIDE_FAIL;
                break;
            }
            o.nSegLength = segmentLength3D(o.pstRoute, o.nRoad, o.nPoint);
            takeHeadings3D(&o);
        }
        o.nOffset += static_cast<int32_t>(advance);
    }

    // At the end of the 3D roads: the last point, as the car arrived there.
    if (result != GUIDE_OK) {
        const tagGPOINT *last = pointAt3D(o.pstRoute, o.nRoad, o.nPoint);
        const tagVMGUIDE3DROAD *road = sim_3D_getGuideRoad(o.pstRoute, o.nRoad);
        const tagGUIDEROAD *r2 = road2DOf(road);
        o.unLastTick = tick != 0 ? tick : 1u;
        if (last == nullptr) return GUIDE_FAIL;
        loc3d->bValid = 1;
        loc3d->x = last->x;
        loc3d->y = last->y;
        loc3d->z = last->z;
        loc3d->dX = last->x;
        loc3d->dY = last->y;
        loc3d->dZ = last->z;
        int32_t deg = (o.nShownHeading / 100) % 360;
        if (deg < 0) deg += 360;
        loc3d->fHeading = static_cast<float>(deg);
        loc3d->fSpeed = static_cast<float>(o.nSpeed);
        loc3d->ucRoadClass = r2 != nullptr ? r2->ucClass : 0;
        loc3d->stRoadID = road->stRoadID;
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
    o.unLastTick = tick != 0 ? tick : 1u;
    if (seg < 0) return GUIDE_FAIL;

    const tagVMGUIDE3DROAD *road = sim_3D_getGuideRoad(o.pstRoute, o.nRoad);
    const tagGUIDEROAD *r2 = road2DOf(road);
    loc3d->bValid = 1;
    loc3d->x = pos.x;
    loc3d->y = pos.y;
    loc3d->z = pos.z;
    loc3d->dX = pos.x;
    loc3d->dY = pos.y;
    loc3d->dZ = pos.z;
    loc3d->fHeading = static_cast<float>(pos.lHeading);
    loc3d->fSpeed = static_cast<float>(o.nSpeed);
    loc3d->lPosFlags = pos.bChanged;
    loc3d->ucRoadClass = r2 != nullptr ? r2->ucClass : 0;
    if (road != nullptr) loc3d->stRoadID = road->stRoadID;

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
