// Prompt scheduling, the per-tick entry (rsx_sound.h): places the matched
// car on the guide route (current road, point, distance from the start),
// keeps the remaining length and the next-maneuver block, resets the prompt
// bookkeeping when the next maneuver changes, lets the dispatcher compose a
// prompt when one may be spoken, asks for the junction view of a facility
// ahead or of the next maneuver, and notes passed and missed way points.
//
// Called by the kernel's position tick and by the tracking start (the start
// prompt). The dispatcher RouteSouEx_GetCurSound and the composers belong to
// the voice prompts; the route's times to the route lists (routemap.h).
#include "Engine/guide/kernel/rsx_sound.h"

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsou.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"

namespace {

namespace rc = navi::roadcodes;
using navi::rsou::entryOf;
using navi::rsou::roadEnd;

// Action sound types of the facilities with a junction view (9 to 12).
constexpr int32_t kFacilityTypeFirst = 9;
constexpr int32_t kFacilityTypeLast = 12;

// A junction picture is referenced (the key's third word is not 0).
bool hasJunctionPicture(const tagGUIDEROAD *road)
{
    return road->pstGuide != nullptr && road->pstGuide->pstSecond != nullptr &&
           road->pstGuide->pstSecond->stKey.unObjectID != 0;
}

// Step 9: the junction view of a facility ahead, else that of the next
// maneuver. toManeuver: metres to the end of maneuver road m.
void junctionView(tagGUIDEROUTE *r, const tagGUIDEROADEX *cur, const tagGUIDEROADEX *m, int32_t toManeuver)
{
    tagVMGUIDEINFO &gi = *g_pstGuideInfo;
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    bool request = false;
    tagVMNAVIINFO req = {};
    tagGUIDEROADEX *f = entryOf(r, cur->nNextOneOff);
    if (f != nullptr && f->pstRoad != nullptr) {
        const int32_t type = RouteSouEx_GetActionSouType(f->usActionID);
        const int32_t toFacility = roadEnd(r, f->nIndex) - p.nCarDis;
        if (type >= kFacilityTypeFirst && type <= kFacilityTypeLast && hasJunctionPicture(f->pstRoad) &&
            toManeuver - toFacility > navi::rsou::roomBefore(m->pstRoad)) {
            const tagGUIDEROAD *fr = f->pstRoad;
            request = true;
            req.nRoad = f->nIndex;
            req.nToManeuver = toFacility > 0 ? toFacility : 0;
            req.nRemain = r->stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL];
            req.ucClass = fr->ucClass;
            req.ucLanes = fr->ucAttrCount;
            req.ucAttr = fr->ucRoadFlags;
            req.pusLanes = fr->pusAttrs;
            req.nCode = fr->nMarker;
            if (fr->pstPoints != nullptr && fr->usPointCount > 0) {
                req.nX = fr->pstPoints[fr->usPointCount - 1].x;
                req.nY = fr->pstPoints[fr->usPointCount - 1].y;
            }
            if (RouteMap_LoadZoomPic(f) == GUIDE_OK) {
                if (gi.stZoom.nRoad != m->nIndex) {
                    if (RouteSou_Zoom(r, &req) == 1 || f->nIndex > 0) return;
                }
            }
        }
    }
    if (!request || req.nToManeuver == 0) RouteSou_Zoom(r, &gi.stNavi);
}

// Step 10: the way points before the next maneuver, then the times.
void wayPoints(tagGUIDEROUTE *r, int32_t nextManeuver)
{
    navi::rsou::markWayPoints(r, nextManeuver);
    RouteMap_UpdateTimeInfo(r);
}

}  // namespace

void navi::rsou::adoptManeuver(const tagGUIDEROADEX *m, int32_t d)
{
    if (g_pstGuideState == nullptr || m == nullptr || m->pstRoad == nullptr) return;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    if (m->nIndex == p.nManeuverRoad) return;
    p.nManeuverRoad = m->nIndex;
    p.unManeuverMask = 0;
    p.nFollowDis = 0;
    p.sRepeatIndex = static_cast<int16_t>(RouteSouEx_GetRepDisIdx(m->pstRoad->ucClass, d));
}

void navi::rsou::markWayPoints(tagGUIDEROUTE *r, int32_t nextManeuver)
{
    if (r == nullptr || g_pstGuideState == nullptr) return;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const int32_t before = nextManeuver >= 0 ? nextManeuver : r->nRoadCount;
    for (int32_t k = 1; k <= r->nPointCount - 2 && k < GUIDE_ROUTE_POINTS - 1; ++k) {
        const tagGUIDEROUTEPOINT &pt = r->astPoint[k];
        if (r->anRoadIndex[k] >= before || pt.nX <= 0 || pt.nY <= 0) continue;
        const uint32_t bit = 1u << k;
        if ((p.unAnnouncedWays & bit) == 0) {
            p.unAnnouncedWays |= bit;
            p.nMissedWay = k;
        } else {
            p.nPassedWay = k;
        }
    }
}

int32_t RouteSouEx_Sound(tagGUIDEROUTE *r, int32_t road, int32_t point, int32_t x, int32_t y, int32_t speak)
{
    if (g_pstGuideState == nullptr || g_pstGuideInfo == nullptr || g_pstGuideParam == nullptr ||
        g_pstGuideDataEx == nullptr)
        return GUIDE_OK;
    // 1.
    RouteSou_CleanGuideInfo();
    tagGUIDEROADEX *e = entryOf(r, road);
    if (e == nullptr || e->pstRoad == nullptr || e->pstRoad->pstPoints == nullptr || e->pstRoad->usPointCount == 0)
        return GUIDE_OK;
    const tagGUIDEROAD *cur = e->pstRoad;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    tagVMGUIDEINFO &gi = *g_pstGuideInfo;
    // 2.
    p.pstEntry = e;
    p.pstRoad = e->pstRoad;
    if (road != p.nRoad) {
        p.nRoad = road;
        RouteSou_GetCarRoadName(e);
    }
    if (point < 0) point = 0;
    if (point >= cur->usPointCount) point = cur->usPointCount - 1;
    p.nSeg = point;
    p.nCarX = x;
    p.nCarY = y;
    // 3. The car's distance from the route start.
    const tagGPOINT &pt = cur->pstPoints[point];
    const int32_t onSeg = Math_CalcDistanceNear(navi::rsou::distanceNear(y), pt.x, pt.y, x, y);
    p.nSegDis = onSeg > 0 ? onSeg : 0;
    GuidePro_GetRoadNodeDis(e);
    const int32_t pointDis = e->pnPointDis != nullptr ? e->pnPointDis[point] / 10 : 0;
    p.nCarDis = p.nSegDis + e->nStartDis + pointDis;

    // 4. Nothing but the way points on a connector, except on the way to
    // the destination.
    const tagGUIDEROADEX *m = nullptr;
    if (cur->ucKind != rc::kKindConnector || navi::rsou::approachesDestination(r, e)) {
        int32_t *stat = r->stGuideWork.anStat;
        stat[GUIDE_STAT_REMAIN_TOTAL] = stat[GUIDE_STAT_TOTAL] - p.nCarDis;
        m = entryOf(r, e->nNextManeuver);
    }
    if (m != nullptr && m->pstRoad != nullptr) {
        // 5. The next-maneuver block.
        int32_t toManeuver = roadEnd(r, m->nIndex) - p.nCarDis;
        if (toManeuver < 0) toManeuver = 0;
        RouteSou_GetstNaviInfo(&gi.stNavi, r, e, toManeuver, speak);
        gi.stNavi.nTime = RouteMap_GetCarToNodeTime(r, m->nIndex);
        if (speak != 0) {
            // 6. A view whose junction lies behind the car closes unless it
            // is handed over to a following maneuver.
            if (navi::rsou::zoomOpen() && gi.nZoomRoadEnd < p.nCarDis && gi.nHandOverRoad <= 0)
                RouteMap_FreeZoom(&gi.stZoom);
            // 7. A new maneuver gets its own prompts.
            navi::rsou::adoptManeuver(m, toManeuver);
            // 8. Not just after a maneuver, not inside a junction, not on a
            // silent start. The start prompt is the exception to the first
            // rule: at the route's first point the car is always "just after"
            // the start, and the start prompt would otherwise never be
            // composed by the route start's own tick.
            if ((p.nStartDone == 0 || RouteSou_CheckPrevSound(r, road, p.nCarDis, toManeuver) == 0) &&
                (cur->ucTypeFlags & GUIDE_RD_LINK_CROSS_INNER) == 0 && p.nStartMode >= 0)
                RouteSouEx_GetCurSound(r, &gi.stNavi, 1, p.szPending, &p.stLastPrompt);
        }
        // 9.
        junctionView(r, e, m, toManeuver);
    }
    // 10.
    if (speak != 0) wayPoints(r, e->nNextManeuver);
    return GUIDE_OK;
}
