// Driving-state tracking, the information half (rsou.h): fills the
// next-maneuver block (remaining length, maneuver road, code and turn
// picture, names), derives the current and the next road name, decides
// whether the junction view may open, and keeps the remaining statistics of
// the route and of the stretch to the next way point.
//
// Called by the per-tick prompt entry (rsx_sound.cpp) and the kernel's
// queries. Names come from the guidance data access (guidedata.h), action
// sound ids and types from the sound configuration (rsx_config.h), times
// from the route lists (routemap.h).
#include "Engine/guide/kernel/rsou.h"

#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/maneuvercodes.h"

namespace {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;
using navi::rsou::entryOf;
using navi::rsou::roadEnd;
using navi::rsou::roadOf;
using navi::rsou::skippedConnector;
using navi::rsou::wayPointCode;

// Previous-prompt test: metres after the previous maneuver, the nearer
// window and the distance below which the next maneuver counts as near.
constexpr int32_t kPrevSoundAfter = 30;
constexpr int32_t kPrevSoundNear = 6;
constexpr int32_t kPrevSoundNext = 100;
// Junction-view rule: a short stretch between two maneuvers, or the car
// this far past the previous one.
constexpr int32_t kZoomShortStretch = 50;
constexpr int32_t kZoomPastPrevious = 20;

bool kernelReady()
{
    return g_pstGuideState != nullptr && g_pstGuideParam != nullptr && g_pstGuideInfo != nullptr &&
           g_pstGuideDataEx != nullptr;
}

const GCHAR *text(int32_t slot) { return g_pstGuideDataEx->aszText[slot]; }

// Bounded copy of a zero-terminated text into units units (terminated).
void copyText(GCHAR *dst, int32_t units, const GCHAR *src)
{
    if (units <= 0) return;
    int32_t n = 0;
    if (src != nullptr)
        for (; n < units - 1 && src[n] != 0; ++n) dst[n] = src[n];
    dst[n] = 0;
}

bool sameText(const GCHAR *a, const GCHAR *b)
{
    for (; *a != 0 && *a == *b; ++a, ++b) {}
    return *a == *b;
}

int32_t actionType(const tagGUIDEROADEX *e)
{
    return e != nullptr ? RouteSouEx_GetActionSouType(e->usActionID) : 0;
}

// The name of a journey point (null when the route has none).
const GCHAR *journeyName(const tagGUIDEROUTE *r, int32_t k)
{
    if (r->pstJourney == nullptr || k < 0 || k >= r->nPointCount || k >= GUIDE_ROUTE_POINTS) return nullptr;
    return r->pstJourney[k].stPoi.szName;
}

// Adds roads 0..last-1 and, when seg >= 0, the first metres + point
// distance of road last into the totals of the statistics words 1-9.
void travelled(const tagGUIDEROUTE *r, int32_t last, int32_t seg, int32_t metres, int32_t *stat)
{
    for (int32_t i = 0; i < last && i < r->nRoadCount; ++i) {
        const tagGUIDEROAD *road = roadOf(r, i);
        if (road == nullptr) continue;
        stat[GUIDE_STAT_TOTAL] += road->usLength;
        stat[navi::guideroute::statWordOfClass(road->ucClass)] += road->usLength;
        if ((road->ucRoadFlags & GUIDE_RD_ATTR_BIT1) != 0) ++stat[GUIDE_STAT_COUNT_BIT1];
        if ((road->ucRoadFlags & GUIDE_RD_ATTR_LIGHT) != 0) ++stat[GUIDE_STAT_COUNT_LIGHT];
    }
    if (seg < 0) return;
    tagGUIDEROADEX *e = entryOf(r, last);
    if (e == nullptr || e->pstRoad == nullptr) return;
    GuidePro_GetRoadNodeDis(e);  // once per road
    int32_t part = metres;
    if (e->pnPointDis != nullptr && seg < e->pstRoad->usPointCount) part += e->pnPointDis[seg] / 10;
    stat[GUIDE_STAT_TOTAL] += part;
    stat[navi::guideroute::statWordOfClass(e->pstRoad->ucClass)] += part;
}

// Remaining words = totals - travelled, bucket by bucket.
void remaining(const int32_t *totals, const int32_t *done, int32_t *out)
{
    static constexpr uint8_t kClasses[] = {1, 2, 3, 5, 7};  // one class of each bucket
    out[GUIDE_STAT_REMAIN_TOTAL] = totals[GUIDE_STAT_TOTAL] - done[GUIDE_STAT_TOTAL];
    for (uint8_t c : kClasses) {
        const int32_t w = navi::guideroute::statWordOfClass(c);
        out[navi::guideroute::remainWordOfClass(c)] = totals[w] - done[w];
    }
    out[GUIDE_STAT_REMAIN_COUNT_BIT1] = totals[GUIDE_STAT_COUNT_BIT1] - done[GUIDE_STAT_COUNT_BIT1];
    out[GUIDE_STAT_REMAIN_COUNT_LIGHT] = totals[GUIDE_STAT_COUNT_LIGHT] - done[GUIDE_STAT_COUNT_LIGHT];
}

}  // namespace

int32_t RouteSou_GetstNaviInfo(tagVMNAVIINFO *info, tagGUIDEROUTE *r, const tagGUIDEROADEX *cur, int32_t distance,
                               int32_t full)
{
    if (info == nullptr || cur == nullptr || !kernelReady()) return GUIDE_OK;
    r = navi::rsou::routeOrGuided(r);
    const tagGUIDEROADEX *m = entryOf(r, cur->nNextManeuver);
    if (m == nullptr || m->pstRoad == nullptr) return GUIDE_OK;
    const tagGUIDEROAD *road = m->pstRoad;
    tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const int32_t remain = r->stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL];

    info->nRemain = remain;
    info->nRoad = m->nIndex;
    if (road->pstPoints != nullptr && road->usPointCount > 0) {
        info->nX = road->pstPoints[road->usPointCount - 1].x;
        info->nY = road->pstPoints[road->usPointCount - 1].y;
    }
    // Close to the destination after a restart (simulated drive): the final
    // approach instead of the maneuver.
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    const int32_t finalDis = cfg != nullptr ? cfg->stDestArrive.usDistance : -1;
    uint32_t picture;
    if (cfg != nullptr && finalDis >= remain && distance == remain && p.nRestart == 1 && p.nTicks > 1 && full != 0) {
        info->nCode = static_cast<int32_t>(mc::kCodeFinalApproach);
        picture = RouteSouEx_GetTurnImgID(RouteSouEx_GetActionSouID(mc::kCodeFinalApproach));
    } else {
        info->nCode = road->nMarker;
        uint16_t action = m->usActionID;
        // A roundabout shows the turn of the maneuver that led into it.
        const tagGUIDEROADEX *prev = entryOf(r, m->nPrevManeuver);
        if ((road->ucTypeFlags & GUIDE_RD_LINK_ROUNDABOUT) != 0 && prev != nullptr && prev->pstRoad != nullptr &&
            !wayPointCode(road->nMarker) && prev->usActionID != 0 &&
            prev->pstRoad->nMarker > static_cast<int32_t>(mc::kCodeWayPointLast))
            action = prev->usActionID;
        picture = RouteSouEx_GetTurnImgID(action);
    }
    if ((road->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0) picture |= GUIDE_PICTURE_SIDE_BIT;
    info->unPicture = picture;
    info->ucAttr = road->ucRoadFlags;
    info->ucClass = road->ucClass;
    info->ucLanes = road->ucAttrCount;
    info->pusLanes = road->pusAttrs;
    info->nToManeuver = distance;
    info->pszCurName = p.szCurName;
    info->pszNextName = p.szNextName;
    if (m->nIndex != p.anRemembered[0]) {
        p.anRemembered[0] = m->nIndex;
        RouteSou_GetTurnInfo(r, m, &info->ucNextClass, &info->ucNextKind);
    }
    return GUIDE_OK;
}

int32_t RouteSou_GetTurnInfo(tagGUIDEROUTE *r, const tagGUIDEROADEX *e, uint8_t *cls, uint8_t *kind)
{
    r = navi::rsou::routeOrGuided(r);
    if (r == nullptr || e == nullptr || e->pstRoad == nullptr || !kernelReady()) return GUIDE_OK;
    GCHAR *out = g_pstGuideState->stProgress.szNextName;
    const int32_t bytes = static_cast<int32_t>(sizeof(g_pstGuideState->stProgress.szNextName));
    out[0] = 0;
    const int32_t i = e->nIndex;
    const int32_t count = r->nRoadCount;
    const tagGUIDEROAD *looked = e->pstRoad;
    if (i < count - 1) {
        // The road after the maneuver names it, unless it is a connector or
        // a gate or shunt road: then the first other road ahead does.
        const tagGUIDEROADEX *next = entryOf(r, i + 1);
        if (next != nullptr && next->pstRoad != nullptr) {
            looked = next->pstRoad;
            guidedata_GetRoadName(next, GUIDEDATA_ROAD_NAME, out, bytes, 1, 1);
            if (skippedConnector(next->pstRoad) || guidedata_IsGateAndShunt(r, e) != GUIDE_OK) {
                for (int32_t j = i + 1; j < count - 1; ++j) {
                    const tagGUIDEROADEX *x = entryOf(r, j);
                    if (x == nullptr || x->pstRoad == nullptr) break;
                    looked = x->pstRoad;
                    if (skippedConnector(x->pstRoad) || guidedata_IsGateAndShunt(r, x) == GUIDE_OK) continue;
                    guidedata_GetRoadName(x, GUIDEDATA_ROAD_NAME, out, bytes, 1, 1);
                    break;
                }
            }
        }
    } else {
        guidedata_GetRoadName(e, GUIDEDATA_ROAD_NAME, out, bytes, 1, 1);
    }
    if (cls != nullptr) *cls = looked->ucClass;
    if (kind != nullptr) *kind = looked->ucKind;

    const int32_t units = GUIDE_ROADNAME_UNITS;
    switch (actionType(e)) {
    case RSX_ACTION_TOLL:
        if (guidedata_GetRoadSpName(r, i, out, units) <= 0) copyText(out, units, text(GUIDE_TEXT_TOLL));
        break;
    case RSX_ACTION_DESTINATION:
    case RSX_ACTION_DESTINATION + 1: {
        const GCHAR *name = journeyName(r, r->nPointCount - 1);
        if (name == nullptr || name[0] == 0 || sameText(name, text(GUIDE_TEXT_UNKNOWN_ROAD))) {
            const int32_t side = r->nDestSide >= 0 && r->nDestSide <= 2 ? r->nDestSide : 0;
            copyText(out, units, text(GUIDE_TEXT_DESTINATION + side));
        } else {
            copyText(out, units, name);
        }
        break;
    }
    case RSX_ACTION_WAYPOINT:
    case RSX_ACTION_WAYPOINT + 1: {
        const GCHAR *name = journeyName(r, e->pstRoad->nMarker - static_cast<int32_t>(mc::kCodeWayPointBase));
        if (name == nullptr || name[0] == 0 || sameText(name, text(GUIDE_TEXT_UNKNOWN_ROAD)))
            copyText(out, units, text(GUIDE_TEXT_WAYPOINT));
        else
            copyText(out, units, name);
        break;
    }
    default:
        break;
    }
    return GUIDE_OK;
}

int32_t RouteSou_GetCarRoadName(const tagGUIDEROADEX *e)
{
    if (e == nullptr || e->pstRoad == nullptr || !kernelReady()) return GUIDE_OK;
    const tagGUIDEROAD *road = e->pstRoad;
    if (road->ucKind == rc::kKindConnector) return GUIDE_OK;
    GCHAR *out = g_pstGuideState->stProgress.szCurName;
    out[0] = 0;
    guidedata_GetRoadName(e, GUIDEDATA_ROAD_NAME, out, static_cast<int32_t>(sizeof(g_pstGuideState->stProgress.szCurName)),
                          0, 1);
    if (out[0] != 0 || road->pstPoints == nullptr || road->usPointCount == 0) return GUIDE_OK;
    return guidedata_GetAdmincodeName(road->pstPoints[0].x, road->pstPoints[0].y, road->pstPoints[0].z);
}

int32_t RouteSou_CleanGuideInfo(void)
{
    if (g_pstGuideState == nullptr) return GUIDE_OK;
    g_pstGuideState->stProgress.szPending[0] = 0;
    g_pstGuideState->stProgress.stLastPrompt.nLevel = 0;
    return GUIDE_OK;
}

int32_t RouteSou_CheckPrevSound(tagGUIDEROUTE *r, int32_t road, int32_t carDis, int32_t toNext)
{
    r = navi::rsou::routeOrGuided(r);
    const tagGUIDEROADEX *e = entryOf(r, road);
    if (e == nullptr) return 0;
    const int32_t x = carDis - (e->nPrevManeuver >= 0 ? roadEnd(r, e->nPrevManeuver) : 0);
    if (e->nNextManeuver == r->nRoadCount - 1) return 0;
    return x <= kPrevSoundAfter && (x < kPrevSoundNear || toNext >= kPrevSoundNext) ? 1 : 0;
}

int32_t RouteSou_IsShowZoom(tagGUIDEROUTE *r, int32_t road)
{
    r = navi::rsou::routeOrGuided(r);
    const tagGUIDEROADEX *e = entryOf(r, road);
    if (e == nullptr || !kernelReady()) return 0;
    const tagGUIDEROADEX *n = entryOf(r, e->nNextManeuver);
    if (n == nullptr) return 0;
    const int32_t carDis = g_pstGuideState->stProgress.nCarDis;
    const bool hasPrev = n->nPrevManeuver >= 0;
    const int32_t prevEnd = hasPrev ? roadEnd(r, n->nPrevManeuver) : 0;
    const int32_t a = roadEnd(r, n->nIndex) - prevEnd;
    const int32_t b = hasPrev ? carDis - prevEnd : carDis;
    return a <= kZoomShortStretch || b > kZoomPastPrevious ? 1 : 0;
}

int32_t RouteSou_Zoom(tagGUIDEROUTE *r, const tagVMNAVIINFO *ctx)
{
    r = navi::rsou::routeOrGuided(r);
    if (r == nullptr || ctx == nullptr || !kernelReady()) return 0;
    tagVMGUIDEINFO &gi = *g_pstGuideInfo;
    tagVMGUIDEPARAM &param = *g_pstGuideParam;
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    const int32_t j = ctx->nRoad;
    const tagGUIDEROADEX *ej = entryOf(r, j);
    const tagGUIDEROADEX *cur = p.pstEntry;
    const tagGUIDEROADEX *prev = cur != nullptr ? entryOf(r, cur->nPrevManeuver) : nullptr;
    if (ej == nullptr || ej->pstRoad == nullptr) return 0;

    // 1-2. The view of this junction is open already, or the car is on a
    // connector between two plain maneuvers: only the distance is kept.
    bool keep = j == gi.stZoom.nRoad;
    if (!keep && cur != nullptr && cur->pstRoad != nullptr && prev != nullptr && prev->pstRoad != nullptr &&
        rc::guidanceConnector(cur->pstRoad->ucKind) && !wayPointCode(cur->pstRoad->nMarker) &&
        !wayPointCode(prev->pstRoad->nMarker) && !wayPointCode(ej->pstRoad->nMarker))
        keep = true;
    if (!keep) {
        // 3.
        param.ucZoomShown = 0;
        const int32_t code = ctx->nCode;
        if ((code >= 0 && code <= 5) || code == 17 || code == 18 || code == static_cast<int32_t>(mc::kCodeDestination) ||
            code == static_cast<int32_t>(mc::kCodeFinalApproach))
            return 0;
        // 4. A junction prepared ahead opens without building.
        if (gi.nHandOverRoad > 0 && gi.nHandOverRoad == j) {
            tagVMZOOMBLOCK &z = gi.stZoom;
            z.nDistance = roadEnd(r, j);
            z.ucClass = ej->pstRoad->ucClass;
            z.ucKind = ej->pstRoad->ucKind;
            z.nRoad = j;
            z.nCode = ej->pstRoad->nMarker;
            z.nActionType = actionType(ej);
            z.nSAValue = guidedata_GetCurSpSAInfo(ej);
            z.stRoadID = ej->pstRoad->stKey;
            param.ucZoomShown = 1;
            return 1;
        }
        // 5. Due by the class's distance; a combined turn counts from the
        // start of its combined roads.
        int32_t distance = ctx->nToManeuver;
        const tagGUIDEBLOCK *block = ej->pstRoad->pstGuide;
        if (ej->ucTurnMarks != 0 && block != nullptr)
            for (int32_t k = 0; k < block->ucSpare && j - k >= 0; ++k) {
                const tagGUIDEROAD *c = roadOf(r, j - k);
                if (c != nullptr) distance -= c->usLength;
            }
        const uint8_t cls = ctx->ucClass;
        const bool due = (rc::guidanceHighway(cls) && distance < param.nZoomDist1) ||
                         (cls == rc::kClassJunctionInner && distance < param.nZoomDist2) ||
                         distance < param.nZoomDist3;
        if (!due || RouteSou_IsShowZoom(r, j) == 0) return 0;
        if (RouteMap_Zoom(r, &gi.stZoom, j) != GUIDE_OK) {
            param.ucZoomShown = 0;
            return 0;
        }
        param.ucZoomShown = 1;
        return 1;
    }
    // 6. On a ring after a plain maneuver the open view lasts to road j's end.
    if (j != gi.stZoom.nRoad && prev != nullptr && prev->pstRoad != nullptr && !wayPointCode(prev->pstRoad->nMarker) &&
        cur != nullptr && cur->pstRoad != nullptr && rc::guidanceRoundaboutKind(cur->pstRoad->ucKind))
        gi.nZoomRoadEnd = roadEnd(r, j);
    return 0;
}

int32_t RouteSou_GetNaviSound(tagGUIDEROUTE *r, const tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec)
{
    if (info == nullptr || info->nToManeuver < RSOU_SOUND_MIN_METRES) return GUIDE_FAIL;
    // The on-demand dispatcher only reads the block.
    return RouteSouEx_GetCurSound(navi::rsou::routeOrGuided(r), const_cast<tagVMNAVIINFO *>(info), 0, text, rec);
}

int32_t RouteSou_UpdateDis(tagGUIDEROUTE *r, int32_t road, int32_t seg, int32_t metres)
{
    r = navi::rsou::routeOrGuided(r);
    if (r == nullptr || road < 0 || road >= r->nRoadCount) return GUIDE_FAIL;
    int32_t done[GUIDE_STAT_WORDS] = {};
    travelled(r, road, seg, metres, done);
    int32_t *stat = r->stGuideWork.anStat;
    remaining(stat, done, stat);
    stat[GUIDE_STAT_REMAIN_TIME] = RouteMap_GetCarToNodeTime(r, r->nRoadCount - 1);
    return GUIDE_OK;
}

int32_t RouteSou_UpdateDisEx(tagGUIDEROUTE *r, int32_t road, int32_t seg, int32_t metres, tagGUIDESTATREC *out)
{
    r = navi::rsou::routeOrGuided(r);
    if (r == nullptr || out == nullptr || road < 0 || road >= r->nRoadCount) return 0;
    std::memset(out, 0, sizeof(*out));
    int32_t done[GUIDE_STAT_WORDS] = {};
    travelled(r, road, seg, metres, done);
    // The first way point in use at or ahead of the car's road.
    const int32_t last = r->nPointCount - 2 < GUIDE_ROUTE_POINTS - 1 ? r->nPointCount - 2 : GUIDE_ROUTE_POINTS - 2;
    for (int32_t k = 1; k <= last; ++k) {
        const tagGUIDEROUTEPOINT &pt = r->astPoint[k];
        const int32_t at = r->anRoadIndex[k];
        if (pt.nX <= 0 || pt.nY <= 0 || at < road || at >= r->nRoadCount) continue;
        int32_t totals[GUIDE_STAT_WORDS] = {};
        travelled(r, at + 1, -1, 0, totals);
        std::memcpy(out->anStat, totals, sizeof(int32_t) * (GUIDE_STAT_PLAN_B + 3));
        out->anStat[GUIDE_STAT_PLAN_A] = 0;
        out->anStat[GUIDE_STAT_PLAN_B] = 0;
        remaining(totals, done, out->anStat);
        out->anStat[GUIDE_STAT_REMAIN_TIME] = RouteMap_GetCarToNodeTime(r, at);
        return k + 1;
    }
    std::memcpy(out->anStat, r->stGuideWork.anStat, sizeof(out->anStat));
    return 0;
}

int32_t RouteSou_GetGuidePostSou(tagGUIDEROUTE *r, int32_t road, const GCHAR *signpost, GCHAR *out)
{
    r = navi::rsou::routeOrGuided(r);
    const tagGUIDEROAD *rd = roadOf(r, road);
    if (rd == nullptr || signpost == nullptr || out == nullptr || !kernelReady()) return GUIDE_FAIL;
    out[0] = 0;
    if ((rd->ucRoadFlags & GUIDE_RD_ATTR_BIT1) != 0) {
        if (!sameText(signpost, text(GUIDE_TEXT_TOLL))) copyText(out, GUIDE_PENDING_UNITS, signpost);
        return GUIDE_OK;
    }
    // The first alternative (up to ':') is spoken with the next road's name.
    int32_t n = 0;
    while (signpost[n] != 0 && signpost[n] != ':' && n < GUIDE_NAME_UNITS - 1) ++n;
    GCHAR alt[GUIDE_NAME_UNITS];
    std::memcpy(alt, signpost, sizeof(GCHAR) * static_cast<size_t>(n));
    alt[n] = 0;
    GCHAR next[GUIDE_NAME_UNITS] = {};
    const tagGUIDEROADEX *e = entryOf(r, road + 1);
    if (e != nullptr) guidedata_GetRoadName(e, GUIDEDATA_ROAD_NAME, next, static_cast<int32_t>(sizeof(next)), 0, 0);
    int32_t at = 0;
    for (int32_t k = 0; next[k] != 0 && at < GUIDE_PENDING_UNITS - 1; ++k) out[at++] = next[k];
    if (next[0] != 0 && at < GUIDE_PENDING_UNITS - 1) out[at++] = ':';
    for (int32_t k = 0; alt[k] != 0 && at < GUIDE_PENDING_UNITS - 1; ++k) out[at++] = alt[k];
    out[at] = 0;
    return GUIDE_OK;
}

int32_t RouteRou_IsGuidePost(tagGUIDEROUTE *r, int32_t road)
{
    r = navi::rsou::routeOrGuided(r);
    const tagGUIDEROAD *rd = roadOf(r, road);
    if (rd == nullptr || g_pstGuideParam == nullptr) return 0;
    // Guide posts are maneuvers of layout 1 whose field 3 is 2 to 5 (kinds 6
    // to 9); kind 6 (exit boards) needs bit 0 of the guide-post kinds, the
    // others bit 1.
    tagVMMANEUVERREC rec;
    RouteSou_GetRoadInfoFromSound(static_cast<uint32_t>(rd->nMarker), &rec);
    if (rec.aucField[0] != 1 || rec.aucField[3] < 2 || rec.aucField[3] > 5) return 0;
    const int32_t kind = rec.aucField[3] + 4;
    const uint8_t bit = kind == 6 ? 0x01u : 0x02u;
    return (g_pstGuideParam->ucGuidePostKinds & bit) != 0 ? 1 : 0;
}

int32_t RouteSou_GetTrafficSound(void) { return GUIDE_OK; }

int32_t RouteSou_ReviseSound(void) { return GUIDE_OK; }
