/*
 * Small checked accessors shared by the driving-state tracking
 * (rsou_match.cpp, rsou_info.cpp) and the per-tick prompt entry
 * (rsx_sound.cpp): the extended entry and road record of a road index, the
 * distance of a road's end from the route start, the junction view's open
 * test and close, and the road-id comparison of the tracking. Every accessor
 * returns null or a neutral value for an index outside the route, so the
 * callers never index past the road table. Internal to the kernel.
 */
#ifndef NAVI_ENGINE_RSOU_ROUTE_H
#define NAVI_ENGINE_RSOU_ROUTE_H

#include <cstdint>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/maneuvercodes.h"

namespace navi::rsou {

// The extended entry of road i, null when the route has no table or i is outside it.
inline tagGUIDEROADEX *entryOf(const tagGUIDEROUTE *r, int32_t i)
{
    if (r == nullptr || r->pstEx == nullptr || r->pstEx->pstRoads == nullptr) return nullptr;
    if (i < 0 || i >= r->nRoadCount) return nullptr;
    return &r->pstEx->pstRoads[i];
}

// The road record of road i, null as above.
inline tagGUIDEROAD *roadOf(const tagGUIDEROUTE *r, int32_t i)
{
    const tagGUIDEROADEX *e = entryOf(r, i);
    return e != nullptr ? e->pstRoad : nullptr;
}

// Metres from the route start to the end of road i (0 outside the route).
inline int32_t roadEnd(const tagGUIDEROUTE *r, int32_t i)
{
    const tagGUIDEROADEX *e = entryOf(r, i);
    if (e == nullptr || e->pstRoad == nullptr) return 0;
    return e->nStartDis + e->pstRoad->usLength;
}

// The route's guided route when r is null.
inline tagGUIDEROUTE *routeOrGuided(tagGUIDEROUTE *r)
{
    if (r != nullptr) return r;
    return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->pstRoute : nullptr;
}

// True when the next maneuver of road entry e is the route's destination
// (its last road). The approach to the destination is tracked on every kind
// of road: a route that ends on a ramp still announces and reaches it.
inline bool approachesDestination(const tagGUIDEROUTE *r, const tagGUIDEROADEX *e)
{
    return r != nullptr && e != nullptr && r->nRoadCount > 0 && e->nNextManeuver == r->nRoadCount - 1;
}

// Way-point codes 86-90 (85 + n).
inline bool wayPointCode(int32_t code)
{
    return code >= static_cast<int32_t>(navi::maneuvercodes::kCodeWayPointFirst) &&
           code <= static_cast<int32_t>(navi::maneuvercodes::kCodeWayPointLast);
}

// The connectors that a name look-up skips: kinds 2 and 4 unless the road
// ends at a way point.
inline bool skippedConnector(const tagGUIDEROAD *road)
{
    return navi::roadcodes::guidanceConnector(road->ucKind) && !wayPointCode(road->nMarker);
}

// A junction view is open while the zoom block names a road.
inline bool zoomOpen()
{
    return g_pstGuideInfo != nullptr && g_pstGuideInfo->stZoom.nRoad != -1;
}

// Closes an open junction view (the junction view clears the block).
inline void closeZoom()
{
    if (zoomOpen()) RouteMap_FreeZoom(&g_pstGuideInfo->stZoom);
}

// Road ids compare by area, mesh and object: the layer byte differs between
// route keys (level 0) and the map's road ids (the 2D road layer).
inline bool sameRoad(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// The engine's distance context around latitude y (a thousandth of a degree
// step, kept per thread): Math_CalcDistanceNear with it gives
// Math_CalcDistance's metres for points a few kilometres around.
const tagGDISTNEAR *distanceNear(int32_t y);

// Room (metres) a one-off road's prompt or a facility's junction view must
// leave before maneuver road m: more before an ordinary road of class 1 or 2.
inline int32_t roomBefore(const tagGUIDEROAD *m)
{
    constexpr int32_t kRoomMajor = 2200;
    constexpr int32_t kRoomOther = 600;
    const bool major = m != nullptr &&
                       (m->ucClass == roadcodes::kClassMotorway || m->ucClass == roadcodes::kClassJunctionInner) &&
                       m->ucKind == roadcodes::kKindRoad;
    return major ? kRoomMajor : kRoomOther;
}

// The way points before road nextManeuver (-1: all): each becomes passed
// when it was announced before, else missed (and announced).
void markWayPoints(tagGUIDEROUTE *r, int32_t nextManeuver);

// The maneuver at the end of road m, d metres ahead, becomes the one the
// prompts are kept for (when it is not already): its prompt mask and follow
// distance start empty and its repeat-distance entry is chosen.
void adoptManeuver(const tagGUIDEROADEX *m, int32_t d);

}  // namespace navi::rsou

#endif
