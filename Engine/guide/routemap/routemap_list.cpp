// The route lists of the route-detail screens: the road list (a record for
// the start, one for every road but the last, one for the destination) and
// the maneuver list (the start, the maneuver roads, the destination). Each
// record gives the road, the point where it ends, the distances from the
// start, from the previous record and to the destination, the turn image,
// the road's name and the name the driver turns onto.
//
// Both lists are cached per route in g_pstGuideNodeInfo and
// g_pstManeuverNodeInfo (a tagVMROUTELIST head and one heap block of
// records, freed by the kernel at stop). Names are pointers into the
// route's name arena or the guidance's fixed texts; after a language change
// the kernel calls RouteMap_UpdateStaticRoadList to point them at the texts
// read again.
#include "Engine/guide/routemap/routemap_internal.h"

#include <cmath>
#include <cstring>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/map/scene/geoservice.h"

namespace navi::routemap {

namespace {

namespace mc = navi::maneuvercodes;
using navi::rsou::skippedConnector;
using navi::rsou::wayPointCode;

enum class ListKind { Roads, Maneuvers };

// The record's 32-bit layout: 80 bytes (pointers are native on 64-bit).
static_assert(sizeof(void *) != 4 || sizeof(tagVMROUTELISTREC) == 80, "route list record of 80 bytes");

// Action ids whose turn images the start and the destination records show.
constexpr int32_t kStartImageAction = 21;
constexpr int32_t kDestinationImageAction = 99;
// Maneuver codes above this one on the previous maneuver give a roundabout
// road that maneuver's image.
constexpr int32_t kRoundaboutImageCodeAbove = 90;
// The start heading looks at the first shape point farther than this along
// road 0 (decimetres).
constexpr int32_t kHeadingReachDm = 109;

// Names a journey point has when it was placed on an unnamed road.
constexpr char16_t kNoDefinedRoad[] = u"No Defined Road";
constexpr char16_t kUnknownRoadZh[] = u"未知道路";

const GCHAR kEmptyText[1] = {0};

void *&headSlot(ListKind kind) { return kind == ListKind::Roads ? g_pstGuideNodeInfo : g_pstManeuverNodeInfo; }

const GCHAR *fixedText(int32_t slot)
{
    return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->aszText[slot] : kEmptyText;
}

bool sameText(const GCHAR *a, const char16_t *b)
{
    for (; *a != 0 && *a == static_cast<GCHAR>(*b); ++a, ++b) {}
    return *a == static_cast<GCHAR>(*b);
}

bool sameText(const GCHAR *a, const GCHAR *b)
{
    for (; *a != 0 && *a == *b; ++a, ++b) {}
    return *a == *b;
}

// A journey point's name that says nothing: empty, or the unknown-road name
// in either language (or in the current one).
bool placeholderName(const GCHAR *name)
{
    return name == nullptr || name[0] == 0 || sameText(name, kNoDefinedRoad) || sameText(name, kUnknownRoadZh) ||
           sameText(name, fixedText(GUIDE_TEXT_UNKNOWN_ROAD));
}

const GCHAR *journeyName(const tagGUIDEROUTE *r, int32_t k)
{
    if (r->pstJourney == nullptr || k < 0 || k >= r->nPointCount || k >= GUIDE_ROUTE_POINTS) return nullptr;
    return r->pstJourney[k].stPoi.szName;
}

int32_t actionType(const tagGUIDEROADEX &e) { return RouteSouEx_GetActionSouType(e.usActionID); }
bool isManeuver(const tagGUIDEROADEX &e) { return IsSoundRoad(actionType(e)) != 0; }

// The road's name from the arena; the unknown-road text when it has none.
const GCHAR *roadName(tagGUIDEROUTE *r, const tagGUIDEROADEX &e)
{
    const GCHAR *name = guidedata_GetRoadNamePt(r, e.nNameIndex);
    return name != nullptr && name[0] != 0 ? name : fixedText(GUIDE_TEXT_UNKNOWN_ROAD);
}

// Packed index of the road's first special name: the first named item (exit
// numbers aside) of its first signpost entry bound to a maneuver; -1 none.
int32_t firstSpecialName(tagGUIDEROUTE *r, int32_t road)
{
    const tagGUIDEROAD *rd = navi::rsou::roadOf(r, road);
    if (rd == nullptr || rd->pstGuide == nullptr || rd->pstGuide->ucItemCount == 0) return -1;
    tagGUIDEITEM *entries = nullptr;
    const int32_t count = GuidePro_GetRouteSingleSpName(r, road, &entries);
    for (int32_t s = 0; entries != nullptr && s < count; ++s) {
        const tagGUIDEITEM &entry = entries[s];
        if (entry.ucFlag != GUIDE_ITEM_KIND_MANEUVER || entry.ucEntryCount == 0 || entry.pstEntries == nullptr)
            continue;
        for (int32_t k = 0; k < entry.ucEntryCount; ++k) {
            const tagGUIDEENTRY &item = entry.pstEntries[k];
            if (item.unValue == GUIDE_NAME_ITEM_EXIT_NUMBER) continue;
            const auto packed = static_cast<int32_t>(item.unSpare);
            const GCHAR *text = guidedata_GetSpNamePt(r, packed);
            if (text != nullptr && text[0] != 0) return packed;
        }
        return -1;
    }
    return -1;
}

// The road whose name follows road i: the next road in the road list; in
// the maneuver list the first road after i that is neither a skipped
// connector nor part of a gate or shunt pair (the last road when none is).
int32_t nameGiver(tagGUIDEROUTE *r, int32_t i, ListKind kind)
{
    const int32_t last = r->nRoadCount - 1;
    if (kind == ListKind::Roads) return i + 1 <= last ? i + 1 : last;
    for (int32_t j = i + 1; j < last; ++j) {
        const tagGUIDEROADEX *x = navi::rsou::entryOf(r, j);
        if (x == nullptr || x->pstRoad == nullptr) continue;
        if (skippedConnector(x->pstRoad) || guidedata_IsGateAndShunt(r, x) == GUIDE_OK) continue;
        return j;
    }
    return last;
}

int32_t destinationPoint(const tagGUIDEROUTE *r);

// Road name and next name of the record of road i (not the last road).
void roadNames(tagGUIDEROUTE *r, tagVMROUTELISTREC &rec, int32_t i, ListKind kind)
{
    const tagGUIDEROADEX &e = r->pstEx->pstRoads[i];
    rec.pszName = roadName(r, e);
    const int32_t g = nameGiver(r, i, kind);
    const tagGUIDEROADEX &giver = r->pstEx->pstRoads[g];
    rec.ucNextClass = giver.pstRoad->ucClass;
    rec.ucNextKind = giver.pstRoad->ucKind;
    switch (actionType(e)) {
    case mc::kActionTypeToll: {
        const GCHAR *special = guidedata_GetSpNamePt(r, rec.nSpNames);
        rec.pszNextName = special != nullptr && special[0] != 0 ? special : fixedText(GUIDE_TEXT_TOLL);
        break;
    }
    case mc::kActionTypeWayPoint:
    case mc::kActionTypeWayPoint + 1: {
        const int32_t point = wayPointCode(e.pstRoad->nMarker)
                                  ? e.pstRoad->nMarker - static_cast<int32_t>(mc::kCodeWayPointBase)
                                  : -1;
        const GCHAR *name = point >= 1 && point < destinationPoint(r) ? journeyName(r, point) : nullptr;
        rec.pszNextName = placeholderName(name) ? fixedText(GUIDE_TEXT_WAYPOINT) : name;
        break;
    }
    default:
        rec.pszNextName = roadName(r, giver);
        break;
    }
}

// Index of the destination among the journey points.
int32_t destinationPoint(const tagGUIDEROUTE *r)
{
    const int32_t k = r->nPointCount - 1;
    return k >= 1 && k < GUIDE_ROUTE_POINTS ? k : -1;
}

bool pointSet(const tagGUIDEROUTEPOINT &p) { return p.nX > 0 && p.nY > 0; }

// Names of the destination record: the last road's name, then the
// destination's own name, or the side text of the destination.
void destinationNames(tagGUIDEROUTE *r, tagVMROUTELISTREC &rec)
{
    const int32_t last = r->nRoadCount - 1;
    rec.pszName = roadName(r, r->pstEx->pstRoads[last]);
    const GCHAR *name = journeyName(r, destinationPoint(r));
    if (placeholderName(name)) {
        const int32_t side = r->nDestSide >= 0 && r->nDestSide <= 2 ? r->nDestSide : 0;
        rec.pszNextName = fixedText(GUIDE_TEXT_DESTINATION + side);
    } else {
        rec.pszNextName = name;
    }
}

void startNames(tagGUIDEROUTE *r, tagVMROUTELISTREC &rec)
{
    rec.pszName = fixedText(GUIDE_TEXT_START);
    rec.pszNextName = roadName(r, r->pstEx->pstRoads[0]);
}

// Direction from a to b in whole degrees counter-clockwise from east, the x
// difference scaled by the cosine of the latitude.
int32_t directionOf(const tagGPOINT &a, const tagGPOINT &b)
{
    constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
    const double lat = (static_cast<double>(a.y) + static_cast<double>(b.y)) / 2.0 / 1e6;
    const double dx = (static_cast<double>(b.x) - static_cast<double>(a.x)) * std::cos(lat * kDegToRad);
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    if (dx == 0.0 && dy == 0.0) return 0;
    double deg = std::atan2(dy, dx) / kDegToRad;
    if (deg < 0.0) deg += 360.0;
    auto whole = static_cast<int32_t>(std::lround(deg));
    return whole >= 360 ? whole - 360 : whole;
}

// Heading at the start: from road 0's first shape point to its first point
// more than kHeadingReachDm along the road (its last point when none is).
int32_t startHeading(const tagGUIDEROAD *road)
{
    if (road->pstPoints == nullptr || road->usPointCount < 2) return 0;
    const tagGPOINT *pts = road->pstPoints;
    const int32_t n = road->usPointCount;
    int32_t along = 0;
    for (int32_t k = 1; k < n; ++k) {
        along += Math_CalcDistanceDM(pts[k - 1].x, pts[k - 1].y, pts[k].x, pts[k].y);
        if (along > kHeadingReachDm) return directionOf(pts[0], pts[k]);
    }
    return directionOf(pts[0], pts[n - 1]);
}

// Side of way point n against the last segment of the road ending at it
// (1 right, 2 left, 0 on the line or unknown).
int32_t wayPointSide(const tagGUIDEROUTE *r, const tagGUIDEROAD *road)
{
    const int32_t n = road->nMarker - static_cast<int32_t>(mc::kCodeWayPointBase);
    if (n < 1 || n >= destinationPoint(r) || road->pstPoints == nullptr || road->usPointCount < 2) return 0;
    const tagGUIDEPROJECTION &p = r->astProj[n];
    if (p.nX <= 0 || p.nY <= 0) return 0;
    const tagGPOINT &a = road->pstPoints[road->usPointCount - 2];
    const tagGPOINT &b = road->pstPoints[road->usPointCount - 1];
    return pub_PosSideChk(a.x, a.y, a.z, b.x, b.y, b.z, p.nX, p.nY);
}

// Turn image of road i: its action's image, or on a roundabout road the
// image of the previous maneuver when that one is no way point and has a
// code above 90; bit 31 for the turn-side flag.
uint32_t turnImage(tagGUIDEROUTE *r, const tagGUIDEROADEX &e)
{
    int32_t action = e.usActionID;
    const tagGUIDEROAD *road = e.pstRoad;
    if ((road->ucTypeFlags & GUIDE_RD_LINK_ROUNDABOUT) != 0) {
        const tagGUIDEROADEX *h = navi::rsou::entryOf(r, e.nPrevManeuver);
        if (h != nullptr && h->pstRoad != nullptr && h->nIndex != e.nIndex &&
            actionType(*h) != mc::kActionTypeWayPoint && h->pstRoad->nMarker > kRoundaboutImageCodeAbove &&
            h->usActionID != 0) {
            action = h->usActionID;
        }
    }
    uint32_t image = RouteSouEx_GetTurnImgID(action);
    if ((road->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0) image |= GUIDE_PICTURE_SIDE_BIT;
    return image;
}

int32_t routeLength(const tagGUIDEROUTE *r) { return navi::rsou::roadEnd(r, r->nRoadCount - 1); }

void fillStart(tagGUIDEROUTE *r, tagVMROUTELISTREC &rec)
{
    const tagGUIDEROAD *road = r->pstEx->pstRoads[0].pstRoad;
    rec.stRoadID = road->stKey;
    rec.unWord12 = road->unUnwritten;
    rec.nRemain = routeLength(r);
    rec.ucClass = road->ucClass;
    rec.ucNextClass = road->ucClass;
    rec.ucNextKind = road->ucKind;
    rec.nSpNames = -1;
    rec.nCode = static_cast<int32_t>(mc::kCodeStart);
    rec.unImage = RouteSouEx_GetTurnImgID(kStartImageAction);
    rec.nRecord = 0;
    const tagGUIDEPROJECTION &p = r->astProj[0];
    if (p.nX > 0 && p.nY > 0) {
        rec.nX = p.nX;
        rec.nY = p.nY;
    } else if (road->pstPoints != nullptr && road->usPointCount > 0) {
        rec.nX = road->pstPoints[0].x;
        rec.nY = road->pstPoints[0].y;
        rec.nZ = road->pstPoints[0].z;
    }
    rec.nHeadingOrSide = startHeading(road);
    startNames(r, rec);
}

void fillRoad(tagGUIDEROUTE *r, tagVMROUTELISTREC &rec, int32_t i, int32_t prevFromStart, ListKind kind)
{
    const tagGUIDEROADEX &e = r->pstEx->pstRoads[i];
    const tagGUIDEROAD *road = e.pstRoad;
    rec.stRoadID = road->stKey;
    rec.unWord12 = road->unUnwritten;
    rec.nFromStart = e.nStartDis + road->usLength;
    rec.nRemain = routeLength(r) - rec.nFromStart;
    if (rec.nRemain < 0) rec.nRemain = 0;
    rec.nFromPrev = rec.nFromStart - prevFromStart;
    if (rec.nFromPrev < 0) rec.nFromPrev = 0;
    rec.ucClass = road->ucClass;
    rec.ucLanes = road->ucAttrCount;
    rec.ucAttr = road->ucRoadFlags;
    rec.ucOwnClass = road->ucClass;
    rec.pusLanes = road->ucAttrCount != 0 ? road->pusAttrs : nullptr;
    rec.nSpNames = firstSpecialName(r, i);
    rec.nCode = road->nMarker;
    rec.unImage = turnImage(r, e);
    rec.nRecord = i + 1;
    if (road->pstPoints != nullptr && road->usPointCount > 0) {
        const tagGPOINT &last = road->pstPoints[road->usPointCount - 1];
        rec.nX = last.x;
        rec.nY = last.y;
        rec.nZ = last.z;
    }
    rec.nHeadingOrSide = wayPointCode(road->nMarker) ? wayPointSide(r, road) : 0;
    roadNames(r, rec, i, kind);
}

void fillDestination(tagGUIDEROUTE *r, tagVMROUTELISTREC &rec, int32_t prevFromStart)
{
    const int32_t last = r->nRoadCount - 1;
    const tagGUIDEROAD *road = r->pstEx->pstRoads[last].pstRoad;
    const int32_t k = destinationPoint(r);
    rec.stRoadID = k >= 0 && pointSet(r->astPoint[k]) ? r->astPoint[k].stKey : road->stKey;
    rec.unWord12 = road->unUnwritten;
    rec.nFromStart = routeLength(r);
    rec.nFromPrev = rec.nFromStart - prevFromStart;
    if (rec.nFromPrev < 0) rec.nFromPrev = 0;
    rec.ucClass = road->ucClass;
    rec.ucOwnClass = road->ucClass;
    rec.nSpNames = -1;
    rec.nCode = static_cast<int32_t>(mc::kCodeDestination);
    rec.unImage = RouteSouEx_GetTurnImgID(kDestinationImageAction);
    rec.nRecord = last + 1;
    if (k >= 0 && r->astProj[k].nProjX > 0 && r->astProj[k].nProjY > 0) {
        // The destination keeps its projection first and its own place last.
        rec.nX = r->astProj[k].nProjX;
        rec.nY = r->astProj[k].nProjY;
    } else if (road->pstPoints != nullptr && road->usPointCount > 0) {
        const tagGPOINT &p = road->pstPoints[road->usPointCount - 1];
        rec.nX = p.x;
        rec.nY = p.y;
        rec.nZ = p.z;
    }
    rec.nHeadingOrSide = r->nDestSide;
    destinationNames(r, rec);
}

// Every road has its record; the route has its extended table and at least one road.
bool listable(tagGUIDEROUTE *r)
{
    if (r == nullptr || r->nRoadCount <= 0 || r->pstEx == nullptr || r->pstEx->pstRoads == nullptr) return false;
    for (int32_t i = 0; i < r->nRoadCount; ++i)
        if (r->pstEx->pstRoads[i].pstRoad == nullptr) return false;
    return true;
}

// Record count of the kind for route.
int32_t recordCount(const tagGUIDEROUTE *r, ListKind kind)
{
    int32_t count = 2;
    for (int32_t i = 0; i + 1 < r->nRoadCount; ++i)
        if (kind == ListKind::Roads || isManeuver(r->pstEx->pstRoads[i])) ++count;
    return count;
}

// Builds the list of the kind into a new heap block; its record count, 0 on failure.
int32_t build(tagGUIDEROUTE *r, ListKind kind, tagVMROUTELISTREC **out)
{
    *out = nullptr;
    // Action ids, start distances and names, prepared once per route.
    GuidePro_GetStatInfo(r);
    GuidePro_GetRouteRoadNameEX(r);
    const int32_t n = r->nRoadCount;
    const int32_t count = recordCount(r, kind);
    auto *recs = static_cast<tagVMROUTELISTREC *>(Gmalloc(sizeof(tagVMROUTELISTREC) * static_cast<size_t>(count)));
    if (recs == nullptr) return 0;
    std::memset(recs, 0, sizeof(tagVMROUTELISTREC) * static_cast<size_t>(count));
    fillStart(r, recs[0]);
    int32_t at = 1;
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (kind == ListKind::Maneuvers && !isManeuver(r->pstEx->pstRoads[i])) continue;
        fillRoad(r, recs[at], i, recs[at - 1].nFromStart, kind);
        ++at;
    }
    fillDestination(r, recs[at], recs[at - 1].nFromStart);
    *out = recs;
    return count;
}

// The cached list still describes route: a route released and another one
// made at the same address must not get the old records (their names point
// into the old route's memory).
bool stillMatches(const tagGUIDEROUTE *r, const tagVMROUTELIST *head, ListKind kind)
{
    if (head->pstRoute != r || head->pInner == nullptr || head->nCount != recordCount(r, kind)) return false;
    const auto *recs = static_cast<const tagVMROUTELISTREC *>(head->pInner);
    const tagVMROUTELISTREC &start = recs[0];
    const tagVMROUTELISTREC &dest = recs[head->nCount - 1];
    const tagGUIDEROAD *first = r->pstEx->pstRoads[0].pstRoad;
    return GuidePro_IsSameRoadID(&start.stRoadID, &first->stKey) == 1 && dest.nRecord == r->nRoadCount &&
           dest.nFromStart == routeLength(r) && start.nRemain == routeLength(r);
}

// The cached list of the kind for route, built when the cache holds another route.
int32_t cachedList(tagGUIDEROUTE *route, void *list, ListKind kind)
{
    if (list != nullptr) *static_cast<tagVMROUTELISTREC **>(list) = nullptr;
    if (!listable(route)) return 0;
    void *&slot = headSlot(kind);
    auto *head = static_cast<tagVMROUTELIST *>(slot);
    if (head == nullptr || !stillMatches(route, head, kind)) {
        if (head == nullptr) {
            head = static_cast<tagVMROUTELIST *>(Gmalloc(sizeof(tagVMROUTELIST)));
            if (head == nullptr) return 0;
            std::memset(head, 0, sizeof(*head));
            slot = head;
        }
        Gfree(head->pInner);
        head->pInner = nullptr;
        head->pstRoute = nullptr;
        head->nCount = 0;
        tagVMROUTELISTREC *recs = nullptr;
        const int32_t count = build(route, kind, &recs);
        if (count == 0) return 0;
        head->pInner = recs;
        head->nCount = count;
        head->pstRoute = route;
    }
    if (list != nullptr) *static_cast<tagVMROUTELISTREC **>(list) = static_cast<tagVMROUTELISTREC *>(head->pInner);
    return head->nCount;
}

// Resolves every name of a cached list again (a language change).
void refreshNames(tagGUIDEROUTE *r, const tagVMROUTELIST *head, ListKind kind)
{
    auto *recs = static_cast<tagVMROUTELISTREC *>(head->pInner);
    const int32_t last = head->nCount - 1;
    startNames(r, recs[0]);
    for (int32_t k = 1; k < last; ++k) {
        const int32_t i = recs[k].nRecord - 1;
        if (i < 0 || i + 1 >= r->nRoadCount) continue;
        recs[k].nSpNames = firstSpecialName(r, i);
        roadNames(r, recs[k], i, kind);
    }
    destinationNames(r, recs[last]);
}

}  // namespace

}  // namespace navi::routemap

using namespace navi::routemap;

extern "C" {

int32_t RouteMap_GetStaticRoadList(tagGUIDEROUTE *route, void *list)
{
    return cachedList(route, list, ListKind::Roads);
}

int32_t RouteMap_GetManeuverList(tagGUIDEROUTE *route, void *list)
{
    return cachedList(route, list, ListKind::Maneuvers);
}

int32_t RouteMap_UpdateStaticRoadList(tagGUIDEROUTE *route, void *list, int32_t every)
{
    if (route == nullptr || list == nullptr || !listable(route)) return GUIDE_FAIL;
    // Only the module's own heads of the cached route; the every-road flag
    // must agree with the list it names.
    ListKind kind;
    if (list == g_pstGuideNodeInfo && every != 0) {
        kind = ListKind::Roads;
    } else if (list == g_pstManeuverNodeInfo && every == 0) {
        kind = ListKind::Maneuvers;
    } else {
        return GUIDE_FAIL;
    }
    const auto *head = static_cast<const tagVMROUTELIST *>(list);
    if (!stillMatches(route, head, kind)) return GUIDE_FAIL;
    refreshNames(route, head, kind);
    return GUIDE_OK;
}

int32_t RouteMap_GetGuideRoadList(tagGUIDEROUTE *route, int32_t start, int32_t count)
{
    (void)route;
    (void)start;
    (void)count;
    return 0;
}

int32_t RouteMap_FreeGuideRoadList(void *list, tagGUIDEROUTE *route)
{
    (void)route;
    if (list == nullptr) return GUIDE_OK;
    // The cached lists belong to this module (freed by the kernel at stop).
    for (void *slot : {g_pstGuideNodeInfo, g_pstManeuverNodeInfo}) {
        const auto *head = static_cast<const tagVMROUTELIST *>(slot);
        if (head != nullptr && (list == head || list == head->pInner)) return GUIDE_FAIL;
    }
    Gfree(list);
    return GUIDE_OK;
}

int32_t RouteMap_CalcSoundRoadNum(tagGUIDEROUTE *route)
{
    if (route == nullptr || route->pstEx == nullptr || route->pstEx->pstRoads == nullptr) return 0;
    int32_t count = 1;
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        const tagGUIDEROADEX &e = route->pstEx->pstRoads[i];
        if (e.pstRoad != nullptr && isManeuver(e)) ++count;
    }
    return count;
}

}  // extern "C"
