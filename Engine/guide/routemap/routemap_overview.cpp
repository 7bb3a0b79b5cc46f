// Overview objects: the map objects of the overview views (the rest of the
// route, several routes, one junction, a stretch between two maneuvers, the
// stretch where two routes differ), each framed so that its area fits the
// requested screen rectangle, and which overview each object shows.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/guide/routemap/routemap_zoom_geo.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"

namespace {

using namespace navi::routemap::zoom;

tagGUIDEROUTE *guidedRoute() { return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->pstRoute : nullptr; }
bool guiding() { return g_pstGuideParam != nullptr && g_pstGuideParam->ucGuiding != 0; }

// On false the output point is left as it was.
bool firstPoint(tagGUIDEROUTE *route, tagGPOINT *p)
{
    const tagGUIDEROAD *r = roadAt(route, 0);
    if (r == nullptr || r->pstPoints == nullptr || r->usPointCount == 0) return false;
    *p = r->pstPoints[0];
    return true;
}

bool lastPoint(tagGUIDEROUTE *route, tagGPOINT *p)
{
    // A null route is given road -1, so that its count is not read through the null pointer.
    const tagGUIDEROAD *r = roadAt(route, route != nullptr ? route->nRoadCount - 1 : -1);
    if (r == nullptr || r->pstPoints == nullptr || r->usPointCount == 0) return false;
    *p = r->pstPoints[r->usPointCount - 1];
    return true;
}

// The heading of the line from the route's start point to its destination
// (0 unless both exist).
float startToEndRotation(tagGUIDEROUTE *route)
{
    tagGPOINT a{};
    tagGPOINT b{};
    if (!firstPoint(route, &a) || !lastPoint(route, &b)) return 0.0f;
    return static_cast<float>(pub_CalcLineDir(a.x, a.y, b.x, b.y));
}

// Map rectangles here have top as the larger y. The result starts from the corner with the smaller
// x and larger y, then takes in the rest: left 10, top 0, right 5, bottom 8 starts from (5, 8).
tagGRECT normalised(const tagGRECT &r)
{
    tagGRECT out = pointRect(tagGPOINT{std::min(r.left, r.right), std::max(r.top, r.bottom), 0});
    widen(&out, r);
    return out;
}

// Union of the bounding rectangles of roads from..to (inclusive); false when
// none of them exists.
bool roadsRect(tagGUIDEROUTE *route, int32_t from, int32_t to, tagGRECT *out)
{
    // The first road found overwrites the output and later ones widen it, so earlier contents do
    // not leak in. When nothing is found the output stays untouched, which the difference view
    // relies on.
    bool any = false;
    for (int32_t i = from; i <= to; ++i) {
        const tagGUIDEROAD *r = roadAt(route, i);
        if (r == nullptr) continue;
        if (!any) *out = normalised(r->stBox);
        else widen(out, r->stBox);
        any = true;
    }
    return any;
}

// Compares the bytes of the road keys; shape points and attributes play no part.
bool sameRoad(const tagGUIDEROAD &a, const tagGUIDEROAD &b)
{
    return std::memcmp(&a.stKey, &b.stKey, sizeof(a.stKey)) == 0;
}

// Shared last step of the overviews built from a request, drawn in map object A. Callers must have
// checked the request and the guide data, as both are used here without a test.
void *frame(tagGUIDEROUTE *route, const tagVMOVERVIEWREQ *req, const tagGRECT &rect, float rotation, int32_t type,
            int32_t viewType)
{
    (void)route;
    void *obj = RouteMap_GetMapObject(&req->stTarget, &req->stView, rotation, &rect, &g_pstGuideDataEx->pMapObjA,
                                      viewType);
    // The kind is recorded only once the object is ready, so RouteMap_GetMapObjectViewType does
    // not report a view that failed to build.
    if (obj != nullptr) g_pstGuideDataEx->nMapObjAKind = type;
    return obj;
}

}  // namespace

// Creates or reuses the object in the slot, sized like the view (like the target when there is no
// view), then places the map rectangle's centre at the middle of the target and scales it to fit
// there.
void *RouteMap_GetMapObject(const tagGRECT *target, const tagGRECT *view, float rotation, const tagGRECT *mapRect,
                            void **slot, int32_t viewType)
{
    if (target == nullptr || mapRect == nullptr || slot == nullptr) return nullptr;
    const tagGRECT &outer = view != nullptr ? *view : *target;
    // Taken in 64 bits because the difference of two 32-bit edges can overflow: -2000000000 to
    // 2000000000 is 4000000000 wide, which is then refused.
    const int64_t w = int64_t{outer.right} - outer.left;
    const int64_t h = int64_t{outer.bottom} - outer.top;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return nullptr;
    if (RouteMap_CreateMapObject(slot, 0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), viewType) != GUIDE_OK)
        return nullptr;
    void *obj = *slot;
    // The target rectangle in the object's screen (relative to the view).
    const int32_t ox = view != nullptr ? view->left : target->left;
    const int32_t oy = view != nullptr ? view->top : target->top;
    // A view starting at x 100 with a target from 300 to 700 gives an inner rectangle from 200 to
    // 600.
    const tagGRECT inner = {static_cast<int32_t>(int64_t{target->left} - ox), static_cast<int32_t>(int64_t{target->top} - oy),
                            static_cast<int32_t>(int64_t{target->right} - ox),
                            static_cast<int32_t>(int64_t{target->bottom} - oy)};
    const tagGPOINT c = centreOf(normalised(*mapRect));
    // Dividing by 2.0 keeps half pixels: 201 and 400 give 300.5.
    pub_SetMapCenter(obj, static_cast<float>((int64_t{inner.left} + inner.right) / 2.0),
                     static_cast<float>((int64_t{inner.top} + inner.bottom) / 2.0), 0.0f);
    pub_MoveMap(obj, c.x, c.y);
    pub_RotateMap(obj, rotation);
    // Scaling comes last, so fitScale is handed an object that already has its centre, position
    // and rotation.
    pub_SclaleMap(obj, fitScale(obj, normalised(*mapRect), &inner));
    return obj;
}

// Picks between the route's stored box and a box of what still lies ahead of the car. The second
// needs the guided route, a car on one of its roads, and a caller that did not ask for the whole
// route.
int32_t RouteMap_GetRouteMinRect(tagGUIDEROUTE *route, int32_t whole, tagGRECT *rect)
{
    if (route == nullptr || rect == nullptr || route->nRoadCount <= 0) return GUIDE_FAIL;
    const int32_t car = g_pstGuideState != nullptr ? g_pstGuideState->stProgress.nRoad : -1;
    const tagGUIDEROAD *carRoad = roadAt(route, car);
    if (whole != 0 || route != guidedRoute() || carRoad == nullptr) {
        *rect = normalised(route->stRect);
        return GUIDE_OK;
    }
    // The car's matched position, its road's points from the car on, the
    // later roads and the journey points ahead.
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    // Starting from the car's own point means the rectangle is valid even when nothing else is
    // added.
    tagGRECT r = pointRect(tagGPOINT{p.nCarX, p.nCarY, 0});
    // Point nSeg + 1 is the first one ahead of the car: segment 3 starts at point 4, and segment
    // -1 at point 0.
    for (int32_t k = std::max(0, p.nSeg + 1); carRoad->pstPoints != nullptr && k < carRoad->usPointCount; ++k)
        widen(&r, carRoad->pstPoints[k]);
    tagGRECT later{};
    // With the car on the last road the range is empty and roadsRect returns false, so the zero
    // rectangle is not merged in.
    if (roadsRect(route, car + 1, route->nRoadCount - 1, &later)) widen(&r, later);
    // All slots are walked, whatever the route's point count. Points on roads behind the car are
    // passed over, and a position counts only when both coordinates are above 0.
    for (int32_t k = 0; k < GUIDE_ROUTE_POINTS; ++k) {
        if (route->anRoadIndex[k] < car) continue;
        const tagGUIDEPROJECTION &j = route->astProj[k];
        if (j.nX > 0 && j.nY > 0) widen(&r, tagGPOINT{j.nX, j.nY, 0});
        if (j.nProjX > 0 && j.nProjY > 0) widen(&r, tagGPOINT{j.nProjX, j.nProjY, 0});
    }
    *rect = r;
    return GUIDE_OK;
}

// Needs running guidance, unlike the view of several routes below. The request can ask for the
// whole route and for no rotation; otherwise the view turns with the line from start to
// destination.
void *RouteMap_GetOverviewMapObject(tagGUIDEROUTE *route, void *request)
{
    const auto *req = static_cast<const tagVMOVERVIEWREQ *>(request);
    if (route == nullptr || req == nullptr || !guiding() || g_pstGuideDataEx == nullptr) return nullptr;
    tagGRECT rect{};
    if (RouteMap_GetRouteMinRect(route, req->bWhole, &rect) != GUIDE_OK) return nullptr;
    const float rotation = req->bNoRotation != 0 ? 0.0f : startToEndRotation(route);
    return frame(route, req, rect, rotation, ROUTEMAP_OVERVIEW_REST, ROUTEMAP_VIEWTYPE_REST);
}

void *RouteMap_GetMultiOverviewMapObj(tagGUIDEROUTE **routes, int32_t count, void *request)
{
    const auto *req = static_cast<const tagVMOVERVIEWREQ *>(request);
    tagGUIDEROUTE *guided = guidedRoute();
    if (guided == nullptr || req == nullptr || g_pstGuideDataEx == nullptr) return nullptr;
    tagGRECT rect = normalised(guided->stRect);
    // The list may be null or hold null entries; the guided route is framed in any case and also
    // sets the rotation.
    for (int32_t i = 0; routes != nullptr && i < count; ++i)
        if (routes[i] != nullptr) widen(&rect, routes[i]->stRect);
    const float rotation = req->bNoRotation != 0 ? 0.0f : startToEndRotation(guided);
    return frame(guided, req, rect, rotation, ROUTEMAP_OVERVIEW_ROUTES, ROUTEMAP_VIEWTYPE_ROUTES);
}

// Uses map object B, so the overview held in A survives. Cross number 0 is the route's start;
// numbers 1 to nRoadCount stand for road number - 1.
void *RouteMap_GetCrossViewMapObject(tagGUIDEROUTE *route, void *request)
{
    const auto *req = static_cast<const tagVMOVERVIEWREQ *>(request);
    if (route == nullptr || req == nullptr || g_pstGuideDataEx == nullptr) return nullptr;
    const int32_t number = req->nCross;
    if (number < 0 || number > route->nRoadCount) return nullptr;
    tagGPOINT start{};
    // The start point is read before the object is created, so a route without one fails with the
    // slot unchanged.
    if (number == 0 && !firstPoint(route, &start)) return nullptr;
    const tagGRECT &v = req->stView;
    void **slot = &g_pstGuideDataEx->pMapObjB;
    if (RouteMap_CreateMapObject(slot, v.left, v.top, v.right, v.bottom, ROUTEMAP_VIEWTYPE_CROSS) != GUIDE_OK)
        return nullptr;
    void *obj = *slot;
    pub_RotateMap(obj, 0.0f);
    if (number == 0) {
        pub_MoveMap(obj, start.x, start.y);  // the scale stays
    } else {
        tagGRECT a{};
        tagGRECT b{};
        // Two rectangles come back: the second gives the centre, the first the scale.
        RouteMap_GetSoundRect(route, number - 1, ROUTEMAP_ZOOM_NEAR_M, &a, &b);
        const tagGPOINT c = centreOf(b);
        pub_MoveMap(obj, c.x, c.y);
        pub_SclaleMap(obj, fitScale(obj, a, nullptr));
        // Kept for RouteMap_GetOverViewPathObject, which passes it on as the road of the turn
        // arrow.
        g_pstGuideDataEx->nCrossRoad = number - 1;
    }
    g_pstGuideDataEx->nMapObjBKind = ROUTEMAP_OVERVIEW_CROSS;
    return obj;
}

void *RouteMap_GetPartOverviewMapObj(tagGUIDEROUTE *route, void *request)
{
    const auto *req = static_cast<const tagVMOVERVIEWREQ *>(request);
    if (route == nullptr || req == nullptr || route->nRoadCount <= 0 || g_pstGuideDataEx == nullptr) return nullptr;
    // Request numbers count from 1: 3 and 7 become roads 2 and 6, while 0 becomes road 0 and a
    // number past the end becomes the last road.
    const auto clampRoad = [&](int32_t number) { return std::clamp(number - 1, 0, route->nRoadCount - 1); };
    int32_t first = clampRoad(req->nFirst);
    int32_t last = clampRoad(req->nLast);
    if (first > last) std::swap(first, last);
    tagGRECT rect{};
    if (!roadsRect(route, first, last, &rect)) return nullptr;
    void *obj = frame(route, req, rect, 0.0f, ROUTEMAP_OVERVIEW_PART, ROUTEMAP_VIEWTYPE_PART);
    if (obj != nullptr) {
        // Stored as clamped indices and only on success, since the path builder reads this range
        // back for the object now in A.
        g_pstGuideDataEx->nPartFirst = first;
        g_pstGuideDataEx->nPartLast = last;
    }
    return obj;
}

// Strips the roads both routes share at the start and at the end, then frames what remains of
// each. With keys 1 2 3 4 5 against 1 2 8 5, first is 2, leaving roads 2 to 3 of a and road 2 of
// b.
void *RouteMap_GetDiffViewMapObject(tagGUIDEROUTE *a, tagGUIDEROUTE *b, const tagGRECT *target, const tagGRECT *view)
{
    if (a == nullptr || b == nullptr || target == nullptr || g_pstGuideDataEx == nullptr || a->nRoadCount <= 0 ||
        b->nRoadCount <= 0 || a->stMem.pstRoads == nullptr || b->stMem.pstRoads == nullptr)
        return nullptr;
    const tagGUIDEROAD *ra = a->stMem.pstRoads;
    const tagGUIDEROAD *rb = b->stMem.pstRoads;
    const int32_t common = std::min(a->nRoadCount, b->nRoadCount);
    int32_t first = 0;
    while (first < common && sameRoad(ra[first], rb[first])) ++first;
    int32_t lastA = a->nRoadCount - 1;
    int32_t lastB = b->nRoadCount - 1;
    // Stopping at first keeps the shared end from running into the shared start when keys repeat.
    // For 1 1 against 1 1 1, first is 2, a has nothing left and b keeps road 2.
    while (lastA >= first && lastB >= first && sameRoad(ra[lastA], rb[lastB])) {
        --lastA;
        --lastB;
    }
    // This box holds only when a has no differing road; otherwise roadsRect replaces it.
    tagGRECT rect = normalised(a->stRect);
    tagGRECT part{};
    const bool inA = roadsRect(a, first, lastA, &rect);
    const bool inB = roadsRect(b, first, lastB, &part);
    if (inA && inB) widen(&rect, part);
    else if (inB) rect = part;
    else if (!inA) widen(&rect, b->stRect);  // equal road for road: both routes whole
    void *obj = RouteMap_GetMapObject(target, view, 0.0f, &rect, &g_pstGuideDataEx->pMapObjA, ROUTEMAP_VIEWTYPE_DIFF);
    if (obj != nullptr) g_pstGuideDataEx->nMapObjAKind = ROUTEMAP_OVERVIEW_DIFF;
    return obj;
}

// Goes by pointer identity with the two held objects; anything else, null included, yields 0.
int32_t RouteMap_GetMapObjectViewType(void *mapObj)
{
    if (mapObj == nullptr || g_pstGuideDataEx == nullptr) return 0;
    if (mapObj == g_pstGuideDataEx->pMapObjA) return g_pstGuideDataEx->nMapObjAKind;
    if (mapObj == g_pstGuideDataEx->pMapObjB) return g_pstGuideDataEx->nMapObjBKind;
    return 0;
}
