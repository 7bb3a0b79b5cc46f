// Route path objects of the overview views: the rest of the route, several
// routes, one junction, the stretch between two maneuvers (with its end
// arrow) and the stretch where two routes differ.
#include <algorithm>
#include <cstring>

#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/routemap/routemap_display.h"
#include "Engine/map/module/map.h"
#include "Engine/map/scene/geoservice.h"

using namespace navi::routemap::display;

namespace {

// Null until the guide data exist and hold a route, so callers test the result before use.
tagGUIDEROUTE *guidedRoute() { return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->pstRoute : nullptr; }

}  // namespace

// Lines come from stageLines and commitLines, in the caller's arena or, when that is null, the map
// object's own. The path is cleared first, so a failed call leaves it all zero.
int32_t RouteMap_GetPartOverviewPathObject(tagGUIDEROUTE *route, int32_t first, int32_t last, void *mapObj,
                                           tagVMPATHOBJ *path, tagGSEQALLOCATOR *arena)
{
    if (path == nullptr) return GUIDE_FAIL;
    std::memset(path, 0, sizeof *path);
    View view;
    if (route == nullptr || GuidePro_Ex(route) == nullptr || !readView(mapObj, &view) || route->nRoadCount <= 0)
        return GUIDE_FAIL;
    // With 10 roads, 12 and -3 become 9 and 0, then swap to the range 0 to 9.
    first = std::clamp(first, 0, route->nRoadCount - 1);
    last = std::clamp(last, 0, route->nRoadCount - 1);
    if (last < first) std::swap(first, last);
    path->nJourneyValue = route->nPointCount;
    // stageLines skips roads without the frame mark and takes the mark off the ones it stages, so
    // the whole range has to be marked first.
    for (int32_t i = first; i <= last; ++i) {
        if (tagGUIDEROADEX *e = entryAt(route, i)) e->pstRoad->ucRoadFlags |= ROUTEMAP_ROAD_FRAME_MARK;
    }
    Stage stage;
    stageLines(route, stage, first, last, view, false, true);
    bool failed = false;
    path->pstOverviewLines = commitLines(stage, true, arenaOf(mapObj, arena), &path->nOverviewLines, &failed);
    if (failed) {
        std::memset(path, 0, sizeof *path);
        return GUIDE_FAIL;
    }
    // The kind recorded for the map object decides here: one not registered as the part overview
    // keeps its lines and gets no arrow.
    if (RouteMap_GetMapObjectViewType(mapObj) != ROUTEMAP_OVERVIEW_PART) return GUIDE_OK;
    // The end arrow: heading of the last road's last segment (of the road
    // before when the last road has length 0 and is not the first), turned
    // by the view's rotation.
    int32_t r = last;
    tagGUIDEROADEX *e = entryAt(route, r);
    if (e != nullptr && e->pstRoad->usLength == 0 && r > first && entryAt(route, r - 1) != nullptr) {
        e = entryAt(route, --r);
    }
    if (e == nullptr || e->pstRoad->usPointCount < 2) return GUIDE_OK;
    const tagGPOINT *p = e->pstRoad->pstPoints;
    const int32_t n = e->pstRoad->usPointCount;
    int32_t b = n - 1;
    int32_t a = n - 2;
    // Two equal last points have no heading, so the segment before them is used. The test on a
    // keeps the index from going below 0.
    if (a > 0 && p[a].x == p[b].x && p[a].y == p[b].y) {
        --a;
        --b;
    }
    int32_t dir = RouteMap_GetLineDir(&p[a], &p[b], view.info.fMapAngle);
    // dir lies in 0 to 359, so the stored value runs from 1 to 360: 90 gives 270, and 0 gives 360.
    path->stArrow.sDirection = static_cast<int16_t>(360 - dir);
    path->stArrow.ucDisplay = e->pstRoad->ucBackValue;
    // When the end point does not project, stEnd stays zero from the clearing above, while the
    // direction is still set.
    tagGPOINT end{};
    if (map_PointTrans(p[n - 1].x, p[n - 1].y, p[n - 1].z, &end, mapObj) != 0) path->stArrow.stEnd = end;
    return GUIDE_OK;
}

// The junction and part views take the guided route and the road numbers left in the guide data
// when their map object was made; the route argument counts for the other kinds.
int32_t RouteMap_GetOverViewPathObject(tagGUIDEROUTE *route, void *mapObj, int32_t type, void *path)
{
    if (path == nullptr || mapObj == nullptr) return GUIDE_FAIL;
    tagGUIDEROUTE *guided = guidedRoute();
    switch (type) {
    case ROUTEMAP_OVERVIEW_CROSS:
        if (guided == nullptr) return GUIDE_FAIL;
        return RouteMap_GetPathObject2(guided, path, g_pstGuideDataEx->nCrossRoad, mapObj, 1, 1, nullptr);
    case ROUTEMAP_OVERVIEW_PART:
        if (guided == nullptr) return GUIDE_FAIL;
        return RouteMap_GetPartOverviewPathObject(guided, g_pstGuideDataEx->nPartFirst, g_pstGuideDataEx->nPartLast,
                                                  mapObj, static_cast<tagVMPATHOBJ *>(path), nullptr);
    case ROUTEMAP_OVERVIEW_REST:
    case ROUTEMAP_OVERVIEW_ROUTES:
    case ROUTEMAP_OVERVIEW_DIFF:
        // Arrow road -1 means no turn arrow. The guided flag is set just for the guided route, as
        // the car splits no other.
        return RouteMap_GetPathObject2(route, path, -1, mapObj, 1, route != nullptr && route == guided ? 1 : 0,
                                       nullptr);
    default:
        return GUIDE_FAIL;
    }
}

// The range test relies on the kinds being numbered from REST up to DIFF.
int32_t RouteMap_Get3DOverViewPathObject(tagGUIDEROUTE *route, void *mapObj, int32_t type, void *path)
{
    if (path == nullptr || mapObj == nullptr || type < ROUTEMAP_OVERVIEW_REST || type > ROUTEMAP_OVERVIEW_DIFF)
        return GUIDE_FAIL;
    tagGUIDEROUTE *guided = guidedRoute();
    tagGUIDEROUTE *r = type == ROUTEMAP_OVERVIEW_CROSS || type == ROUTEMAP_OVERVIEW_PART ? guided : route;
    if (r == nullptr) return GUIDE_FAIL;
    return RouteMap_Get3DPathObject2(r, static_cast<tagVMPATH3DOBJ *>(path), mapObj, 1, nullptr);
}
