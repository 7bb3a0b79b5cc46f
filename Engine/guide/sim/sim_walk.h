// The walk both drives share: the next-point rule, the headings at a point
// and the step along the segments, written once over a road table.
//
// A table is a type with static members:
//   pointCount(route, road)            points of a road (0 when it or its points are missing)
//   segmentLength(route, road, point)  dm from a point to the next one of its road (0 at the last)
//   pointAt(route, road, point)        the point, nullptr outside the road
//   endsAt(b, c)                       1 when c is b again: nothing follows b
//   turnSide(route, road)              the road's part in the U-turn side rule
//   kSkipRepeats                       a point repeated at the same place is passed over for the headings
//   kStopsToTurn                       the car stops at a bend and swings to the next segment
//   kHoldsBeforeEnd                    the car is held once at the hold point
//   kKeepsOvershoot                    an offset beyond the segment's end counts towards the next segment
// The tables are plain types with inline members: the walk costs what the
// hand-written loops did.
#ifndef NAVI_ENGINE_GUIDE_SIM_WALK_H
#define NAVI_ENGINE_GUIDE_SIM_WALK_H

#include <cstdint>
#include <cstring>

#include "Engine/guide/sim/sim.h"

namespace sim_walk {

// The U-turn side rule of a road: active says whether the road takes part,
// side which of the two sides its flag names.
struct TurnSide {
    bool active;
    bool side;
};

// Clears a record but its speed.
inline void clearKeepSpeed(tagVMDEMOOBJ *obj)
{
    const int32_t speed = obj->nSpeed;
    std::memset(obj, 0, sizeof *obj);
    obj->nSpeed = speed;
}

// The tick gap in ms, capped: a stalled timer never counts as more driving.
inline uint64_t tickGap(uint32_t tick, uint32_t last)
{
    const uint32_t gap = tick - last;
    return gap > SIM_MAX_TICK_GAP_MS ? SIM_MAX_TICK_GAP_MS : gap;
}

// A tick of 0 would read as "no tick yet": it is kept as 1 ms.
inline uint32_t anchorOf(uint32_t tick) { return tick != 0 ? tick : 1u; }

// Step speed in dm/s of a speed in km/h.
inline int32_t stepSpeedOf(int32_t kmh)
{
    const int32_t v = static_cast<int32_t>(kmh * 10 / 3.6 + 0.5);
    return v > 0 ? v : 0;
}

inline bool samePoint(const tagGPOINT &a, const tagGPOINT &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Next-point rule from (*road, *point): 1 found; 0 at the end of the route
// with road and point set to the last point. Segments shorter than 3 dm
// (and negative ones from a shortened last segment) are passed over.
template <class Table>
int32_t nextNode(const tagVMDEMOOBJ *obj, int32_t *road, int32_t *point)
{
    if (obj == nullptr || road == nullptr || point == nullptr) return 0;
    const tagGUIDEROUTE *route = obj->pstRoute;
    const int32_t roads = obj->nRoadCount;
    int32_t r = *road, p = *point;
    for (;;) {
        ++p;
        if (p >= Table::pointCount(route, r) - 1) {
            ++r;
            p = 0;
        }
        if (r >= roads) {
            *road = roads - 1;
            const int32_t last = Table::pointCount(route, roads - 1) - 1;
            *point = last > 0 ? last : 0;
            return 0;
        }
        if (Table::segmentLength(route, r, p) >= SIM_MIN_SEGMENT_DM) {
            *road = r;
            *point = p;
            return 1;
        }
    }
}

// The point after (road, point), passing over one that repeats prev when the
// table asks for it; nullptr past the end.
template <class Table>
const tagGPOINT *followingPoint(const tagVMDEMOOBJ *obj, const tagGPOINT *prev, int32_t *road, int32_t *point)
{
    const tagGUIDEROUTE *route = obj->pstRoute;
    nextNode<Table>(obj, road, point);
    const tagGPOINT *p = Table::pointAt(route, *road, *point);
    if (Table::kSkipRepeats && p != nullptr && prev != nullptr && samePoint(*p, *prev)) {
        nextNode<Table>(obj, road, point);
        p = Table::pointAt(route, *road, *point);
    }
    return p;
}

// Headings of the point (road, point): segment and target heading (x100,
// wrap-adjusted so that the swing in the turn direction reaches the
// target); returns the turn direction (+1 counter-clockwise, -1 clockwise).
template <class Table>
int32_t direction(const tagVMDEMOOBJ *obj, int32_t road, int32_t point, int32_t *segHeading, int32_t *targetHeading)
{
    int32_t seg = 0, target = 0, dir = -1;
    const tagGUIDEROUTE *route = obj != nullptr ? obj->pstRoute : nullptr;
    const tagGPOINT *a = Table::pointAt(route, road, point);
    if (a != nullptr) {
        int32_t rb = road, pb = point;
        const tagGPOINT *b = followingPoint<Table>(obj, a, &rb, &pb);
        int32_t rc = rb, pc = pb;
        const tagGPOINT *c = followingPoint<Table>(obj, b, &rc, &pc);
        if (b == nullptr) b = a;
        if (c == nullptr) c = b;
        seg = sim_Math_CalcLineDir(a->x, a->y, b->x, b->y);
        // Nothing follows B (the end of the route): no bend there.
        target = Table::endsAt(*b, *c) ? seg : sim_Math_CalcLineDir(b->x, b->y, c->x, c->y);

        const int64_t f = static_cast<int64_t>(b->y - a->y) * (c->x - b->x);
        const int64_t g = static_cast<int64_t>(c->y - b->y) * (b->x - a->x);
        const int64_t dot =
            static_cast<int64_t>(b->x - a->x) * (c->x - b->x) + static_cast<int64_t>(b->y - a->y) * (c->y - b->y);
        if (f == g && dot >= 1) target = seg;
        const int32_t diff = seg > target ? seg - target : target - seg;
        const bool uturn = diff >= SIM_UTURN_MIN_DEG && diff <= SIM_UTURN_MAX_DEG;
        const TurnSide ts = Table::turnSide(route, road);
        if (f >= g) {
            dir = (ts.active && !ts.side && uturn) ? 1 : -1;
        } else {
            dir = (ts.active && ts.side && uturn) ? -1 : 1;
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

// Headings of the car's segment and the following one; the shown heading
// follows the segment.
template <class Table>
void takeHeadings(tagVMDEMOOBJ *obj)
{
    obj->nTurnDir = direction<Table>(obj, obj->nRoad, obj->nPoint, &obj->nSegHeading, &obj->nTargetHeading);
    obj->nShownHeading = obj->nSegHeading;
}

// Puts the car on (road, point) at the segment's start with its headings.
template <class Table>
void placeAt(tagVMDEMOOBJ *obj, int32_t road, int32_t point)
{
    obj->nRoad = road;
    obj->nPoint = point;
    obj->nSegLength = Table::segmentLength(obj->pstRoute, road, point);
    takeHeadings<Table>(obj);
}

// One step of the car: advance dm along the route in a tick gap of gap ms
// (the heading swing at a bend). GUIDE_FAIL at the end of the route, the
// car then on the last point with its heading as it arrived.
template <class Table>
int32_t drive(tagVMDEMOOBJ &o, int64_t advance, uint64_t gap)
{
    for (;;) {
        if (Table::kStopsToTurn && o.bTurning != 0) {
            const int64_t swing = static_cast<int64_t>(gap * SIM_TURN_X100_PER_S / 1000u);
            const int64_t shown = o.nShownHeading + o.nTurnDir * swing;
            const bool reached = o.nTurnDir > 0 ? shown > o.nTargetHeading : shown < o.nTargetHeading;
            if (!reached) {
                o.nShownHeading = static_cast<int32_t>(shown);
                return GUIDE_OK;
            }
            o.nShownHeading = o.nTargetHeading;
            o.nSegHeading = o.nTargetHeading;
            o.bTurning = 0;
        }
        if (Table::kHoldsBeforeEnd && o.nStopRoad >= 0 && o.nRoad == o.nStopRoad && o.nPoint == o.nStopPoint) {
            if (o.nOffset > o.nStopOffset) {
                o.nStopRoad = -1;  // already beyond it (a skip jumped past)
            } else if (o.nOffset + advance > o.nStopOffset) {
                o.nOffset = o.nStopOffset;
                o.nStopRoad = -1;
                return GUIDE_OK;
            }
        }
        const int64_t rest = static_cast<int64_t>(o.nSegLength) - o.nOffset;
        if (advance < rest) {
            o.nOffset += static_cast<int32_t>(advance);
            return GUIDE_OK;
        }
        if (Table::kStopsToTurn) {
            const int32_t bend = o.nSegHeading > o.nTargetHeading ? o.nSegHeading - o.nTargetHeading
                                                                  : o.nTargetHeading - o.nSegHeading;
            if (bend >= SIM_BEND_X100) {
                o.nOffset = o.nSegLength;
                o.bTurning = 1;
                return GUIDE_OK;
            }
        }
        advance -= (Table::kKeepsOvershoot || rest > 0) ? rest : 0;
        o.nOffset = 0;
        if (nextNode<Table>(&o, &o.nRoad, &o.nPoint) == 0) {
            o.nSegLength = 0;
            o.bTurning = 0;
            return GUIDE_FAIL;
        }
        placeAt<Table>(&o, o.nRoad, o.nPoint);
    }
}

}  // namespace sim_walk

#endif
