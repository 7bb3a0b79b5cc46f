// The 3D route path object: the route's real-scene roads in a view widened
// on every side, all drawn ahead, with the journey marks and the maneuver
// marks of maneuver roads that are not connectors. No arrows, no car split.
#include <algorithm>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/routemap/routemap_display.h"
#include "Engine/guide/sim/sim.h"

using namespace navi::routemap::display;

namespace {

namespace rc = navi::roadcodes;

// Top is the larger y here, so widening adds to it and takes from bottom. The sums run in 64 bits
// and are clamped: a left edge near INT32_MIN stops there, where a 32-bit sum could wrap to a
// large positive value and make meets() reject roads in view.
tagGRECT widened(const tagGRECT &r)
{
    const int64_t w = ROUTEMAP_3D_WIDEN;
    auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp32(r.left - w), clamp32(r.top + w), clamp32(r.right + w), clamp32(r.bottom - w)};
}

// Expects left <= right and bottom <= top in both boxes. Shared edges count as meeting: a right of
// 100 against a left of 100 gives true.
bool meets(const tagGRECT &a, const tagGRECT &b)
{
    return !(a.right < b.left || a.left > b.right || a.top < b.bottom || a.bottom > b.top);
}

// Reads point 0 unconditionally, so the caller must have ruled out a null or empty point array.
tagGRECT boxOf(const tagVMGUIDE3DROAD &road)
{
    tagGRECT box{road.pstPoints[0].x, road.pstPoints[0].y, road.pstPoints[0].x, road.pstPoints[0].y};
    for (int32_t k = 1; k < road.usPointCount; ++k) {
        box.left = std::min(box.left, road.pstPoints[k].x);
        box.right = std::max(box.right, road.pstPoints[k].x);
        box.top = std::max(box.top, road.pstPoints[k].y);
        box.bottom = std::min(box.bottom, road.pstPoints[k].y);
    }
    return box;
}

}  // namespace

// Turns the roads carrying the frame mark, from first to last inclusive, into line records. The
// marks must already be set by RouteMap_Get3DPathObject2. The path is written only on success;
// with no line staged it stays untouched and the result is still GUIDE_OK.
int32_t RouteMap_Get3DLineObject(tagGUIDEROUTE *route, tagVMPATH3DOBJ *path, int32_t first, int32_t last,
                                 void *mapObj, tagGSEQALLOCATOR *arena)
{
    View view;
    tagGUIDEROUTEEX *ex = route != nullptr ? GuidePro_Ex(route) : nullptr;
    if (path == nullptr || ex == nullptr || ex->pst3DRoads == nullptr || !readView(mapObj, &view)) return GUIDE_FAIL;
    auto *roads = static_cast<tagVMGUIDE3DROAD *>(ex->pst3DRoads);
    Stage stage;
    for (int32_t i = std::max(0, first); i <= last && i < ex->n3DCount; ++i) {
        tagVMGUIDE3DROAD &r = roads[i];
        if ((r.ucFlags & ROUTEMAP_ROAD_FRAME_MARK) == 0) continue;
        // The mark is used up before the point check, so a road skipped below does not keep it.
        r.ucFlags = static_cast<uint8_t>(r.ucFlags & ~ROUTEMAP_ROAD_FRAME_MARK);
        // The caller marks roads with a single point too, but a line needs two.
        if (r.pstPoints == nullptr || r.usPointCount < 2) continue;
        const tagGUIDEROAD *road2d = r.pst2DRoad != nullptr ? r.pst2DRoad->pstRoad : nullptr;
        StagedLine proto;
        if (road2d != nullptr) {
            proto.cls = road2d->ucClass;
            proto.attr = static_cast<uint8_t>(ROUTEMAP_ATTR_AHEAD | (plainAttr(road2d) & ~GUIDE_RD_ATTR_VISIBLE));
            proto.display = road2d->ucBackValue;
            proto.value = r.pst2DRoad->cTrafficState;
        } else {
            proto.attr = ROUTEMAP_ATTR_AHEAD;
        }
        stage.addProjected(r.pstPoints, r.usPointCount, mapObj, proto, false);
    }
    if (stage.lines.empty()) return GUIDE_OK;
    bool failed = false;
    int32_t n = 0;
    tagGSEQALLOCATOR *a = arenaOf(mapObj, arena);
    tagVMROUTELINEREC *recs = commitLines(stage, false, a, &n, &failed);
    // A failed commit skips the allocation, so the one null test below covers both failures.
    auto *lines = failed ? nullptr
                         : static_cast<tagVMROUTELINE3D *>(mem_SeqAllocator_Malloc(
                               a, static_cast<uint32_t>(sizeof(tagVMROUTELINE3D) * static_cast<size_t>(n))));
    if (lines == nullptr) return GUIDE_FAIL;
    for (int32_t k = 0; k < n; ++k) {
        std::memset(&lines[k], 0, sizeof lines[k]);
        lines[k].ucClass = recs[k].ucClass;
        lines[k].ucAttr = recs[k].ucAttr;
        lines[k].ucDisplay = recs[k].ucDisplay;
        lines[k].cTraffic = static_cast<int8_t>(recs[k].nValue);
        lines[k].nCount = recs[k].nCount;
        // The points are shared with the committed record, not copied, so they must live as long
        // as the path.
        lines[k].pstPoints = recs[k].pstPoints;
    }
    path->pstLines = lines;
    path->nLines = n;
    return GUIDE_OK;
}

// Marks the roads in view, stages the maneuver and journey marks, then builds the lines. The
// maneuver pass must come before the line pass, which clears the frame marks it tests. On failure
// the path is left all zero.
int32_t RouteMap_Get3DPathObject2(tagGUIDEROUTE *route, tagVMPATH3DOBJ *path, void *mapObj, int32_t start,
                                  tagGSEQALLOCATOR *arena)
{
    if (path == nullptr) return GUIDE_FAIL;
    std::memset(path, 0, sizeof *path);
    View view;
    tagGUIDEROUTEEX *ex = route != nullptr ? GuidePro_Ex(route) : nullptr;
    tagGSEQALLOCATOR *a = arenaOf(mapObj, arena);
    if (ex == nullptr || a == nullptr || !readView(mapObj, &view)) return GUIDE_FAIL;
    path->nValue = route->nPointCount;
    // A route without 3D roads succeeds with only nValue set; no journey marks are staged.
    if (ex->pst3DRoads == nullptr || ex->n3DCount <= 0) return GUIDE_OK;
    auto *roads = static_cast<tagVMGUIDE3DROAD *>(ex->pst3DRoads);
    const tagGRECT rect = widened(view.info.stMapRect);
    int32_t first = -1;
    int32_t last = -1;
    const int32_t blocks = ex->pst3DBlockRects != nullptr ? ex->n3DBlockCount : 0;
    // Without block rectangles the loop runs once over the whole road array. With them, a block
    // outside the view skips its GUIDE_BLOCK_ROADS roads at once, and the last block is cut at
    // n3DCount.
    for (int32_t b = 0; b < std::max(blocks, 1); ++b) {
        if (blocks > 0 && !meets(ex->pst3DBlockRects[b], rect)) continue;
        const int32_t from = blocks > 0 ? b * GUIDE_BLOCK_ROADS : 0;
        const int32_t end = blocks > 0 ? std::min(ex->n3DCount, (b + 1) * GUIDE_BLOCK_ROADS) : ex->n3DCount;
        for (int32_t i = from; i < end; ++i) {
            tagVMGUIDE3DROAD &r = roads[i];
            // The order of the tests matters: boxOf() may run only after the point checks.
            if (r.pstPoints == nullptr || r.usPointCount < 1 || !meets(boxOf(r), rect)) continue;
            r.ucFlags |= ROUTEMAP_ROAD_FRAME_MARK;
            if (first < 0) first = i;
            // The range can hold roads out of view: if only roads 4 and 9 meet the view, first is
            // 4 and last is 9, and roads 5 to 8 are told apart by their missing mark.
            last = i;
        }
    }
    Stage marks;
    if (first >= 0) {
        // Maneuver marks at the end of the 2D maneuver roads that are not
        // connectors, once per 2D road.
        const tagGUIDEROADEX *seen = nullptr;
        for (int32_t i = first; i <= last; ++i) {
            const tagGUIDEROADEX *e = roads[i].pst2DRoad;
            if ((roads[i].ucFlags & ROUTEMAP_ROAD_FRAME_MARK) == 0 || e == nullptr || e == seen ||
                e->pstRoad == nullptr || e->pstRoad->pstPoints == nullptr)
                continue;
            // Only the latest 2D road is remembered, which is enough when the 3D roads of one 2D
            // road follow each other.
            seen = e;
            if (!isManeuver(e) || rc::guidanceConnector(e->pstRoad->ucKind)) continue;
            const tagGUIDEROAD *r = e->pstRoad;
            marks.addMark(ROUTEMAP_POINT_MANEUVER, ROUTEMAP_ATTR_AHEAD, r->pstPoints[r->usPointCount - 1], mapObj);
        }
    }
    // Runs even when no road meets the view, so journey marks do not depend on first.
    stageJourney(route, marks, view, start != 0, Car{});
    marks.lines.clear();  // the journey lines are the 2D view's
    bool failed = false;
    path->pstPoints = commitMarks(marks, a, &path->nPoints, &failed);
    if (!failed && first >= 0 && RouteMap_Get3DLineObject(route, path, first, last, mapObj, a) != GUIDE_OK) {
        failed = true;
    }
    // Needed when the line pass was skipped or returned early: the marks sit in the route's own
    // roads, and a leftover one could draw a road out of view in a later call. With nothing
    // marked, last is -1 and the loop does not run.
    for (int32_t i = std::max(first, 0); i <= last; ++i) {
        roads[i].ucFlags = static_cast<uint8_t>(roads[i].ucFlags & ~ROUTEMAP_ROAD_FRAME_MARK);
    }
    if (failed) {
        // Drops marks already committed, so the caller never gets a half-filled path.
        std::memset(path, 0, sizeof *path);
        return GUIDE_FAIL;
    }
    return GUIDE_OK;
}

int32_t RouteMap_Get3DPathObject(tagGUIDEROUTE *route, void *path, void *mapObj, int32_t guided)
{
    (void)guided;  // the 3D object has no car split
    return RouteMap_Get3DPathObject2(route, static_cast<tagVMPATH3DOBJ *>(path), mapObj, 1, nullptr);
}
