// The big turn arrow at a maneuver: its ends along the route (a tail before
// the maneuver point, a head into the exit road), the route between them cut
// into one piece per road, split at the car when the car is inside it, and
// projected into arrow line records.
#include <algorithm>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/routemap/routemap_display.h"
#include "Engine/map/scene/geoservice.h"

namespace navi::routemap::display {

namespace {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

// Position of point k of road entry e from the route start, decimetres.
int64_t posOf(tagGUIDEROADEX *e, int32_t k)
{
    // The entry's start distance is in metres and the point distances in decimetres, so the start
    // is scaled by 10 before adding. Without a distance table, every point gets the road's start
    // position.
    const int32_t *pd = pointDis(e);
    return int64_t{e->nStartDis} * 10 + (pd != nullptr ? pd[k] : 0);
}

int32_t segLen(tagGUIDEROADEX *e, int32_t k)
{
    // This is the length of the segment that ends at point k, in decimetres. Point 0 ends no
    // segment, so it gives 0.
    const int32_t *pd = pointDis(e);
    return pd != nullptr && k >= 1 ? pd[k] - pd[k - 1] : 0;
}

// A connector road inside a junction that the arrow's head runs through.
bool connector(const tagGUIDEROAD *road)
{
    // The unsigned cast turns a negative marker into a large value, which falls outside the way
    // point range. A connector that ends at a way point does not count, so the search for the exit
    // road stops there.
    const uint32_t code = static_cast<uint32_t>(road->nMarker);
    return rc::guidanceConnector(road->ucKind) && (code < mc::kCodeWayPointFirst || code > mc::kCodeWayPointLast);
}

constexpr int32_t kCarInsideDm = ROUTEMAP_ARROW_CAR_INSIDE_DM;

}  // namespace

int32_t buildArrow(tagGUIDEROUTE *route, tagVMTURNARROW *arrow, int32_t road, int32_t tail, int32_t head,
                   const View &view, tagGSEQALLOCATOR *arena)
{
    // Clearing first means that each return of 0 below leaves an arrow without lines. Old line
    // pointers are dropped, not freed.
    std::memset(arrow, 0, sizeof *arrow);
    tagGUIDEROADEX *e = entryAt(route, road);
    if (road < 0 || e == nullptr) return 0;
    // A road without a maneuver gets an arrow in the crossing view alone, and there it needs a
    // following road for the head to run into.
    if (!isManeuver(e)) {
        const bool crossView = RouteMap_GetMapObjectViewType(view.mapObj) == ROUTEMAP_OVERVIEW_CROSS;
        if (!crossView || road >= route->nRoadCount - 1) return 0;
    }
    // Both lengths are doubled before the ends are searched, so the longer arrow may reach into
    // more roads.
    if (view.scale >= ROUTEMAP_ARROW_DOUBLE_SCALE) {
        tail *= 2;
        head *= 2;
    }
    int32_t tr = 0, tp = 0, to = 0, hr = 0, hp = 0, ho = 0;
    if (RouteMap_GetArrowTailEx(route, road, tail, head, &tr, &tp, &to, &hr, &hp, &ho) != GUIDE_OK) return 0;
    // Clipping can succeed with no line left, for instance when nothing of the arrow lies in the
    // view, so the line count decides too.
    return RouteMap_ClipstGuideRoad(route, arrow, tr, tp, to, hr, hp, ho, view.mapObj, arena) == GUIDE_OK &&
                   arrow->nLines > 0
               ? 1
               : 0;
}

}  // namespace navi::routemap::display

using namespace navi::routemap::display;

int32_t RouteMap_GetArrowEx(tagGUIDEROUTE *route, void *arrow, int32_t road, int32_t tail, int32_t head, void *mapObj,
                            tagGSEQALLOCATOR *arena)
{
    View view;
    if (route == nullptr || arrow == nullptr || !readView(mapObj, &view)) return 0;
    // These checks come before buildArrow clears the arrow, so a return of 0 from here leaves its
    // old content in place.
    if (GuidePro_Ex(route) == nullptr) return 0;
    return buildArrow(route, static_cast<tagVMTURNARROW *>(arrow), road, tail, head, view, arenaOf(mapObj, arena));
}

int32_t RouteMap_GetArrowTailEx(tagGUIDEROUTE *route, int32_t road, int32_t tail, int32_t head, int32_t *tailRoad,
                                int32_t *tailPoint, int32_t *tailOffset, int32_t *headRoad, int32_t *headPoint,
                                int32_t *headOffset)
{
    tagGUIDEROADEX *m = entryAt(route, road);
    if (m == nullptr || tailRoad == nullptr || tailPoint == nullptr || tailOffset == nullptr || headRoad == nullptr ||
        headPoint == nullptr || headOffset == nullptr || pointDis(m) == nullptr)
        return GUIDE_FAIL;
    // Tail: back from the maneuver point to the first point at least tail
    // metres before it; the offset goes forward from that point.
    const int64_t at = posOf(m, m->pstRoad->usPointCount - 1);
    // Positions are compared in decimetres. With a tail of 50 m, t is 500; if the first point far
    // enough back lies 620 before the maneuver, the offset is 120 forward from it.
    const int64_t t = int64_t{tail} * 10;
    *tailRoad = 0;
    *tailPoint = 0;
    *tailOffset = 0;
    // If the route starts less than the tail length before the maneuver, nothing is found and the
    // zeros above stand, so the tail begins at the first point of the route.
    bool found = false;
    for (int32_t r = road; r >= 0 && !found; --r) {
        tagGUIDEROADEX *e = entryAt(route, r);
        if (e == nullptr || pointDis(e) == nullptr) break;
        // The search starts at the last point but one, because the tail needs a segment after its
        // point: the clipping interpolates between tailPoint and tailPoint + 1.
        for (int32_t k = e->pstRoad->usPointCount - 2; k >= 0; --k) {
            const int64_t back = at - posOf(e, k);
            if (back >= t) {
                *tailRoad = r;
                *tailPoint = k;
                *tailOffset = static_cast<int32_t>(back - t);
                found = true;
                break;
            }
        }
    }
    // Head: the exit road is the first road after the maneuver that is not
    // a connector inside the junction; the head ends head metres into it.
    int32_t x = road + 1;
    while (x < route->nRoadCount && entryAt(route, x) != nullptr && connector(entryAt(route, x)->pstRoad)) ++x;
    // The end of the route is the default head, with the full length of the last segment as
    // offset. It stands when no exit road follows or the route ends before the head length is
    // reached.
    tagGUIDEROADEX *lastEntry = entryAt(route, route->nRoadCount - 1);
    if (lastEntry == nullptr || pointDis(lastEntry) == nullptr) return GUIDE_FAIL;
    *headRoad = route->nRoadCount - 1;
    *headPoint = lastEntry->pstRoad->usPointCount - 1;
    *headOffset = segLen(lastEntry, *headPoint);
    if (x >= route->nRoadCount || entryAt(route, x) == nullptr) return GUIDE_OK;
    // The head length counts from the start of the exit road, so skipped connectors lengthen the
    // arrow without using up its head.
    const int64_t base = posOf(entryAt(route, x), 0);
    const int64_t h = int64_t{head} * 10;
    for (int32_t r = x; r < route->nRoadCount; ++r) {
        tagGUIDEROADEX *e = entryAt(route, r);
        if (e == nullptr || pointDis(e) == nullptr) break;
        for (int32_t k = 1; k < e->pstRoad->usPointCount; ++k) {
            // Unlike the tail, the head is given by the point that ends its segment, with the
            // offset counted from the point before. For a head of 60 m and points at 450 and 700,
            // the head point is the one at 700 and the offset is 150. The lower bound of 0 covers
            // a road whose start already lies past the head length.
            if (posOf(e, k) - base >= h) {
                *headRoad = r;
                *headPoint = k;
                *headOffset = static_cast<int32_t>(std::max<int64_t>(0, h - (posOf(e, k - 1) - base)));
                return GUIDE_OK;
            }
        }
    }
    return GUIDE_OK;
}

int32_t RouteMap_ClipstGuideRoad(tagGUIDEROUTE *route, tagVMTURNARROW *arrow, int32_t tailRoad, int32_t tailPoint,
                                 int32_t tailOffset, int32_t headRoad, int32_t headPoint, int32_t headOffset,
                                 void *mapObj, tagGSEQALLOCATOR *arena)
{
    View view;
    if (route == nullptr || arrow == nullptr || !readView(mapObj, &view) || tailRoad > headRoad) return GUIDE_FAIL;
    std::memset(arrow, 0, sizeof *arrow);
    tagGUIDEROADEX *te = entryAt(route, tailRoad);
    tagGUIDEROADEX *he = entryAt(route, headRoad);
    // The tail point must have a successor on its road, while the head point may be 0, which
    // stands for the road's first point.
    if (te == nullptr || he == nullptr || headPoint < 0 || headPoint >= he->pstRoad->usPointCount || tailPoint < 0 ||
        tailPoint + 1 >= te->pstRoad->usPointCount)
        return GUIDE_FAIL;
    // Both ends become route positions in decimetres, to be compared with the car's driven metres
    // times 10. The head offset is added to the point before headPoint, matching
    // RouteMap_GetArrowTailEx.
    const int64_t tailPos = posOf(te, tailPoint) + tailOffset;
    const int64_t headPos = headPoint > 0 ? posOf(he, headPoint - 1) + headOffset : posOf(he, 0);
    const Car car = carOf(true);
    // The car must be farther than the margin from both ends; nearer to either one, the arrow is
    // not split.
    const bool carInside = car.road >= 0 && int64_t{car.dis} * 10 > tailPos + kCarInsideDm &&
                           int64_t{car.dis} * 10 < headPos - kCarInsideDm;
    // Until the car reaches the head, pieces carry the ahead mark; the loop below clears it for
    // what lies behind a car inside the arrow.
    const uint8_t aheadBit = int64_t{car.dis} * 10 < headPos ? ROUTEMAP_ATTR_AHEAD : 0;

    // One piece of map points per road.
    struct Piece {
        std::vector<tagGPOINT> points;
        uint8_t cls, attr, display;
        int8_t traffic;
    };
    std::vector<Piece> pieces;
    for (int32_t r = tailRoad; r <= headRoad; ++r) {
        tagGUIDEROADEX *e = entryAt(route, r);
        if (e == nullptr) return GUIDE_FAIL;
        const tagGUIDEROAD *rd = e->pstRoad;
        const tagGPOINT *p = rd->pstPoints;
        const int32_t n = rd->usPointCount;
        int32_t from = 0;
        int32_t to = n - 1;
        Piece piece{{}, rd->ucClass, aheadBit, rd->ucBackValue, e->cTrafficState};
        if (r == tailRoad) {
            // The interpolated tail replaces tailPoint itself, so copying continues with the point
            // after it.
            piece.points.push_back(LinePoint(p[tailPoint], p[tailPoint + 1], tailOffset, segLen(e, tailPoint + 1)));
            from = tailPoint + 1;
        }
        const bool headHere = r == headRoad;
        // The point at headPoint lies at or beyond the head, so copying stops before it and the
        // interpolated head closes the piece.
        if (headHere) to = headPoint - 1;
        for (int32_t k = from; k <= to; ++k) piece.points.push_back(p[k]);
        if (headHere) {
            piece.points.push_back(headPoint > 0 ? LinePoint(p[headPoint - 1], p[headPoint], headOffset,
                                                             segLen(e, headPoint))
                                                 : p[0]);
        }
        if (carInside && r < car.road) piece.attr = 0;
        // The cut is the number of piece points behind the car. On the tail road with from = 3 and
        // car.seg = 5, these are the tail and points 3, 4 and 5: 5 + 1 - 3 + 1 = 4. The clamp
        // leaves each half at least one point besides the car's position, which both halves share
        // so that they meet there.
        if (carInside && r == car.road && piece.points.size() >= 2) {
            // The car's road piece split at the car: the first half behind.
            const int32_t cut = std::clamp(car.seg + 1 - from + (r == tailRoad ? 1 : 0), 1,
                                           static_cast<int32_t>(piece.points.size()) - 1);
            Piece behind = piece;
            behind.points.assign(piece.points.begin(), piece.points.begin() + cut);
            behind.points.push_back(car.at);
            behind.attr = 0;
            Piece ahead = piece;
            ahead.points.assign(piece.points.begin() + cut, piece.points.end());
            ahead.points.insert(ahead.points.begin(), car.at);
            pieces.push_back(behind);
            pieces.push_back(ahead);
            continue;
        }
        pieces.push_back(piece);
    }
    // Direction of the last segment (the one before when the last two
    // points coincide).
    const std::vector<tagGPOINT> &lp = pieces.back().points;
    // The last piece has at least one point, since the head road adds its end point. A head offset
    // of 0 puts that end on the point before it, and such a segment has no direction.
    size_t b = lp.size() - 1;
    size_t a = b > 0 ? b - 1 : 0;
    if (a > 0 && lp[a].x == lp[b].x && lp[a].y == lp[b].y) {
        --a;
        --b;
    }
    const int32_t heading = lp.size() >= 2 ? pub_CalcLineDir(lp[a].x, lp[a].y, lp[b].x, lp[b].y) : 0;
    // The sense of rotation is reversed: a heading of 90 is stored as 270, and a heading of 0 as
    // 360, not 0.
    arrow->sDirection = static_cast<int16_t>(360 - heading);
    arrow->ucDisplay = pieces.back().display;

    // Pieces are staged from tail to head, and one piece may give several lines or none, depending
    // on the view. The overview flag keeps its default of false, which is the list committed
    // below.
    Stage stage;
    for (const Piece &pc : pieces) {
        StagedLine proto;
        proto.cls = pc.cls;
        proto.attr = pc.attr;
        proto.display = pc.display;
        proto.value = pc.traffic;
        stage.addProjected(pc.points.data(), static_cast<int32_t>(pc.points.size()), mapObj, proto, true);
    }
    bool failed = false;
    int32_t count = 0;
    tagVMROUTELINEREC *recs = commitLines(stage, false, arenaOf(mapObj, arena), &count, &failed);
    // Direction and display byte are already set here, so the whole arrow is cleared again. An
    // empty stage is no failure and returns GUIDE_OK with 0 lines.
    if (failed) {
        std::memset(arrow, 0, sizeof *arrow);
        return GUIDE_FAIL;
    }
    arrow->nLines = count;
    arrow->pstLines = recs;
    // A staged line has at least 2 points, so the last index is valid. With the head outside the
    // view, this is the end of the last line that was staged.
    if (count > 0) arrow->stEnd = recs[count - 1].pstPoints[recs[count - 1].nCount - 1];
    return GUIDE_OK;
}

int32_t RouteMap_FreeGuideArrow(tagVMTURNARROW *arrow)
{
    // The arrow's lines and points live in a frame arena: forgetting them
    // is all there is to free.
    if (arrow == nullptr) return GUIDE_FAIL;
    // Count and line pointer are cleared together, so a later reader finds no lines instead of
    // arena memory that may have been reused.
    std::memset(arrow, 0, sizeof *arrow);
    return GUIDE_OK;
}
