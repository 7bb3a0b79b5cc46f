// The route's display objects on hand-made routes through the real map
// scene projection (software mode).
//
// Expectations come from the routes' own geometry: which roads have a point
// inside the view's map rectangle, where the car was placed, which roads
// carry turn codes, how long 40 + 10 m are in drawing units (measured on a
// drawn north-south road of known length), the thinning level table as
// written for scale values.
#include <map>
#include <set>

#include "Engine/map/module/mapinfo.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/sim/sim.h"
#include "tests/guide/routemap_path_fixture.h"

namespace routemap_test {
int32_t g_viewType = 0;
std::vector<ArrowCall> g_arrowCalls;
}  // namespace routemap_test

extern "C" int32_t __real_map_GetLinetoArrow(const tagGPOINT *const *lines, const int32_t *z, const int32_t *counts,
                                             int32_t lineCount, int32_t spacing, void *mapObj, tagGMAPLIST *out,
                                             const int32_t *car);
extern "C" int32_t __wrap_map_GetLinetoArrow(const tagGPOINT *const *lines, const int32_t *z, const int32_t *counts,
                                             int32_t lineCount, int32_t spacing, void *mapObj, tagGMAPLIST *out,
                                             const int32_t *car)
{
    routemap_test::ArrowCall call;
    call.lineCount = lineCount;
    call.lines.assign(lines, lines + lineCount);
    if (car != nullptr) std::copy(car, car + 3, call.car);
    EXPECT_EQ(spacing, ROUTEMAP_DIR_ARROW_SPACING);
    routemap_test::g_arrowCalls.push_back(call);
    return __real_map_GetLinetoArrow(lines, z, counts, lineCount, spacing, mapObj, out, car);
}
extern "C" int32_t __wrap_RouteMap_GetMapObjectViewType(void *) { return routemap_test::g_viewType; }

namespace {

using namespace routemap_test;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

// roads straight roads of points points, segment metres apart, at course.
gt::RouteSpec straight(int32_t roads, int32_t points, double segment, double course,
                       tagGPOINT origin = gt::kOrigin)
{
    gt::RouteSpec spec;
    tagGPOINT at = origin;
    for (int32_t i = 0; i < roads; ++i) {
        gt::RoadSpec r;
        r.points = gt::line(at, points, segment, course);
        at = r.points.back();
        spec.roads.push_back(r);
    }
    return spec;
}

bool pointIn(const tagGPOINT &p, const tagGRECT &r)
{
    return p.x > r.left && p.x < r.right && p.y < r.top && p.y > r.bottom;
}

// Display bytes (road indexes) of the records.
std::multiset<int32_t> roadsOf(const std::vector<tagVMROUTELINEREC> &lines)
{
    std::multiset<int32_t> s;
    for (const auto &l : lines) s.insert(l.ucDisplay);
    return s;
}

TEST(RoutemapThinning, LevelOfEachScaleValue)
{
    const struct {
        float scale;
        int32_t level;
    } rows[] = {
        {1000000, 1}, {200001, 1}, {200000, 2}, {100001, 2}, {100000, 3}, {40001, 3}, {40000, 4}, {20001, 4},
        {20000, 5},   {10001, 5},  {10000, 6},  {5001, 6},   {5000, 7},   {2001, 7},  {2000, 8},  {1001, 8},
        {1000, 9},    {501, 9},    {500, 10},   {201, 10},   {200, 11},   {101, 11},  {100, 12},  {51, 12},
        {50, 13},     {26, 13},    {25, 14},    {16, 14},    {15, 15},    {5, 15},    {0, 15},
    };
    for (const auto &r : rows) EXPECT_EQ(RouteMap_GetPointFlag(r.scale), r.level) << r.scale;
}

TEST(RoutemapThinning, HelpersOfPointsAndLines)
{
    const tagGPOINT a{0, 0, 5};
    const tagGPOINT b{100, 200, 7};
    const struct {
        int32_t dist, len;
        tagGPOINT want;
    } rows[] = {{-1, 10, a}, {5, 0, a}, {11, 10, b}, {5, 10, {50, 100, 0}}, {0, 10, {0, 0, 0}}};
    for (const auto &r : rows) {
        const tagGPOINT p = LinePoint(a, b, r.dist, r.len);
        EXPECT_EQ(p.x, r.want.x) << r.dist << "/" << r.len;
        EXPECT_EQ(p.y, r.want.y) << r.dist << "/" << r.len;
        EXPECT_EQ(p.z, r.want.z) << r.dist << "/" << r.len;
    }
    tagGPOINT pts[] = {{1, 1, 0}, {1, 1, 9}, {2, 2, 0}, {2, 2, 0}, {1, 1, 0}};
    EXPECT_EQ(RouteMap_FilterLinePoint(pts, 5), 3);
    EXPECT_EQ(pts[2].x, 1);
    EXPECT_EQ(RouteMap_FilterLinePoint(nullptr, 5), 0);
}

class RoutemapPath : public PathScene {};

// The nibbles: even point high; only points of levels 1..level; the last
// point with the first's level; the first point's nibble lowered when the
// road shows at a coarser level.
TEST_F(RoutemapPath, ThinningKeepsThePointsOfTheLevel)
{
    gt::RoutePtr r = gt::buildRoute(straight(1, 6, 20.0, 0.0));
    ASSERT_NE(r, nullptr);
    tagGUIDEROAD *road = r->stMem.pstRoads;
    ASSERT_EQ(road->usPointCount, 6);
    uint8_t signs[3] = {0x53, 0x0A, 0x21};  // levels 5, 3, 0, 10, 2, 1
    road->pucSigns = signs;
    tagGMAPOBJ *o = view(road->pstPoints[2], 200.0f);
    std::vector<tagGPOINT> out(6);
    auto kept = [&](int32_t level) {
        const int32_t n = RouteMap_ThinningRoadPoint(road, level, o, out.data(), 6);
        std::vector<int32_t> idx;
        for (int32_t k = 0; k < n; ++k) {
            for (int32_t j = 0; j < 6; ++j) {
                if (road->pstPoints[j].x == out[k].x && road->pstPoints[j].y == out[k].y) idx.push_back(j);
            }
        }
        return idx;
    };
    EXPECT_EQ(kept(10), (std::vector<int32_t>{0, 1, 3, 4, 5}));
    EXPECT_EQ(kept(5), (std::vector<int32_t>{0, 1, 4, 5}));
    EXPECT_EQ(signs[0] >> 4, 5);
    // Level 3 is below the first point's 5: the road shows, so its first
    // point is kept at 3 from now on.
    EXPECT_EQ(kept(3), (std::vector<int32_t>{0, 1, 4, 5}));
    EXPECT_EQ(signs[0] >> 4, 3);
    EXPECT_EQ(signs[0] & 0x0F, 3);
    // Between points 1 and 4, with both ends kept.
    std::vector<tagGPOINT> ex(6);
    EXPECT_EQ(RouteMap_ThinningRoadPointEX(road, 1, 4, 2, ex.data(), 6), 2);
    EXPECT_EQ(RouteMap_ThinningRoadPointEX(road, 1, 4, 10, ex.data(), 6), 3);
    EXPECT_EQ(RouteMap_ThinningRoadPointEX(road, 4, 1, 10, ex.data(), 6), 0);
    road->pucSigns = nullptr;
    EXPECT_EQ(kept(1).size(), 6u);
}

// Only roads meeting the view get records; every record lies in the view;
// every road with a point well inside the view's map rectangle has one.
TEST_F(RoutemapPath, OnlyVisibleRoadsAtFourScales)
{
    gt::RoutePtr r = gt::buildRoute(straight(240, 6, 40.0, 30.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    for (const float scale : {15.0f, 200.0f, 5000.0f, 100000.0f}) {
        SCOPED_TRACE(scale);
        tagGMAPOBJ *o = view(r->stMem.pstRoads[120].pstPoints[0], scale);
        const tagGMAPOBJINFO vi = info(o);
        EXPECT_NEAR(vi.fScaleValue, scale, scale * 0.01f);
        GuardedArena arena(1 << 20);
        tagVMPATHOBJ path{};
        ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 0, 0, arena.get()), GUIDE_OK);
        const auto lines = linesOf(path);
        ASSERT_FALSE(lines.empty());
        for (const auto &l : lines) {
            EXPECT_EQ(l.ucAttr & ROUTEMAP_ROAD_FRAME_MARK, 0);
            EXPECT_EQ(l.ucAttr & ROUTEMAP_ATTR_AHEAD, ROUTEMAP_ATTR_AHEAD);  // not guided: all ahead
            for (int32_t k = 0; k < l.nCount; ++k) EXPECT_TRUE(inside(o, l.pstPoints[k])) << int(l.ucDisplay);
        }
        const std::multiset<int32_t> drawn = roadsOf(lines);
        for (int32_t i = 0; i < r->nRoadCount; ++i) {
            const tagGUIDEROAD &road = r->stMem.pstRoads[i];
            EXPECT_EQ(road.ucRoadFlags & ROUTEMAP_ROAD_FRAME_MARK, 0) << i;
            tagGRECT inner = vi.stMapRect;
            const int32_t mx = (inner.right - inner.left) / 20;
            const int32_t my = (inner.top - inner.bottom) / 20;
            inner = {inner.left + mx, inner.top - my, inner.right - mx, inner.bottom + my};
            bool in = false;
            bool near = false;
            tagGRECT outer = vi.stMapRect;
            outer = {outer.left - mx, outer.top + my, outer.right + mx, outer.bottom - my};
            for (int32_t k = 0; k < road.usPointCount; ++k) {
                in = in || pointIn(road.pstPoints[k], inner);
                near = near || pointIn(road.pstPoints[k], outer);
            }
            // Segments are 40 m: a road without a point near the view cannot meet it.
            if (in) {
                EXPECT_GE(drawn.count(i), 1u) << "road " << i;
            }
            if (!near && scale <= 200.0f) {
                EXPECT_EQ(drawn.count(i), 0u) << "road " << i;
            }
        }
        EXPECT_TRUE(arena.guardIntact());
    }
}

// Split at the car: behind without 0x20, the car's road in two halves with
// 0x04, ahead with 0x20; the car before or after the view.
TEST_F(RoutemapPath, SplitAtTheCar)
{
    gt::RoutePtr r = gt::buildRoute(straight(20, 6, 20.0, 0.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    tagGMAPOBJ *o = view(r->stMem.pstRoads[10].pstPoints[2], 200.0f);
    GuardedArena arena(1 << 20);
    tagVMPATHOBJ path{};

    carAt(r.get(), 10, 2, 0.5);
    ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 1, 1, arena.get()), GUIDE_OK);
    const auto lines = linesOf(path);
    std::map<int32_t, std::vector<uint8_t>> byRoad;
    for (const auto &l : lines) {
        if (l.nValue == ROUTEMAP_JLINE_VALUE) continue;
        byRoad[l.ucDisplay].push_back(l.ucAttr);
    }
    ASSERT_EQ(byRoad.count(10), 1u);
    ASSERT_EQ(byRoad[10].size(), 2u);
    EXPECT_EQ(byRoad[10][0], ROUTEMAP_ATTR_CAR_ROAD);
    EXPECT_EQ(byRoad[10][1], ROUTEMAP_ATTR_CAR_ROAD | ROUTEMAP_ATTR_AHEAD);
    ASSERT_GT(byRoad.size(), 3u);
    for (const auto &[road, attrs] : byRoad) {
        if (road == 10) continue;
        for (uint8_t a : attrs) EXPECT_EQ(a, road < 10 ? 0 : ROUTEMAP_ATTR_AHEAD) << road;
    }
    // The two halves meet at the car: the behind half ends where the ahead half starts.
    const tagVMROUTELINEREC *behind = nullptr;
    const tagVMROUTELINEREC *ahead = nullptr;
    for (const auto &l : lines) {
        if (l.ucDisplay == 10 && l.ucAttr == ROUTEMAP_ATTR_CAR_ROAD) behind = &path.pstLines[&l - lines.data()];
        if (l.ucDisplay == 10 && l.ucAttr != ROUTEMAP_ATTR_CAR_ROAD) ahead = &path.pstLines[&l - lines.data()];
    }
    ASSERT_TRUE(behind != nullptr && ahead != nullptr);
    // Shape points 0-2 and the car behind; the car and shape points 3-5
    // ahead (the point the car drives to is kept).
    EXPECT_EQ(behind->nCount, 4);
    EXPECT_EQ(ahead->nCount, 4);
    EXPECT_EQ(behind->pstPoints[behind->nCount - 1].x, ahead->pstPoints[0].x);
    EXPECT_EQ(behind->pstPoints[behind->nCount - 1].y, ahead->pstPoints[0].y);

    // Car before every visible road: all ahead; after them: none ahead.
    for (const auto &[carRoad, want] : {std::pair{0, ROUTEMAP_ATTR_AHEAD}, std::pair{19, 0u}}) {
        carAt(r.get(), carRoad, 1, 0.5);
        ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 0, 1, arena.get()), GUIDE_OK);
        ASSERT_GT(path.nLines, 0);
        for (const auto &l : linesOf(path)) {
            if (l.nValue == ROUTEMAP_JLINE_VALUE) continue;
            EXPECT_EQ(l.ucAttr & ROUTEMAP_ATTR_AHEAD, want) << int(l.ucDisplay);
            EXPECT_EQ(l.ucAttr & ROUTEMAP_ATTR_CAR_ROAD, 0) << int(l.ucDisplay);
        }
    }
    EXPECT_TRUE(arena.guardIntact());
}

// Maneuver marks (kind 3) for the visible turn roads below scale value 500
// only; they sit on the turn roads' last points.
TEST_F(RoutemapPath, ManeuverPointsOnlyBelow500)
{
    gt::RoutePtr r = gt::buildRoute(gt::zigzagRoute(12, 4, gt::kOrigin, 2, 20.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    int32_t turns = 0;
    for (int32_t i = 0; i + 1 < r->nRoadCount; ++i) turns += r->stMem.pstRoads[i].nMarker != 0 ? 1 : 0;
    ASSERT_GE(turns, 4);
    const tagGPOINT centre = r->stMem.pstRoads[6].pstPoints[0];
    for (const auto &[scale, wantTurns] : {std::pair{200.0f, true}, std::pair{499.0f, true}, std::pair{500.0f, false},
                                          std::pair{5000.0f, false}}) {
        SCOPED_TRACE(scale);
        tagGMAPOBJ *o = view(centre, scale);
        GuardedArena arena(1 << 20);
        tagVMPATHOBJ path{};
        ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 1, 0, arena.get()), GUIDE_OK);
        int32_t marks = 0;
        for (const auto &p : pointsOf(path)) marks += p.nKind == ROUTEMAP_POINT_MANEUVER ? 1 : 0;
        EXPECT_EQ(marks, wantTurns ? turns : 0);
        // Start and destination are marked in every case (both in view).
        int32_t ends = 0;
        for (const auto &p : pointsOf(path)) ends += p.nKind == ROUTEMAP_POINT_START || p.nKind == ROUTEMAP_POINT_DEST;
        EXPECT_EQ(ends, 2);
    }
}

// The turn arrow: 40 m before the maneuver point and 10 m into the exit
// road, both doubled from scale value 50; direction 360 - heading of its
// last segment; none for index -1 or a road without a maneuver.
TEST_F(RoutemapPath, TurnArrowLengthsAndDirection)
{
    gt::RoutePtr r = gt::buildRoute(gt::zigzagRoute(6, 6, gt::kOrigin, 1, 20.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    const int32_t turn = 2;
    ASSERT_NE(r->stMem.pstRoads[turn].nMarker, 0);
    const tagGPOINT at = r->stMem.pstRoads[turn].pstPoints[5];
    tagGMAPOBJ *o = view(at, 25.0f);
    for (const auto &[scale, want] : {std::pair{25.0f, 50.0}, std::pair{49.0f, 50.0}, std::pair{50.0f, 100.0}}) {
        SCOPED_TRACE(scale);
        tagGMAPOBJ *v = view(at, scale);
        // The ground arrow from the fixture's geometry: the point tail m
        // before the maneuver point on the straight turn road, the maneuver
        // point, the point head m into the straight exit road; drawn by the
        // same projection.
        const double k = scale >= 50.0f ? 2.0 : 1.0;
        const tagGPOINT *in = r->stMem.pstRoads[turn].pstPoints;
        const tagGPOINT *exit = r->stMem.pstRoads[turn + 1].pstPoints;
        auto along = [](const tagGPOINT &from, const tagGPOINT &to, double metres) {
            const double f = metres / gt::metresBetween(from, to);
            return tagGPOINT{from.x + static_cast<int32_t>((to.x - from.x) * f),
                             from.y + static_cast<int32_t>((to.y - from.y) * f), 0};
        };
        const tagGPOINT ground[3] = {along(in[5], in[0], 40.0 * k), in[5], along(exit[0], exit[5], 10.0 * k)};
        tagGPOINT *out = nullptr;
        int32_t pieces[ROUTEMAP_MAX_PIECES] = {0};
        ASSERT_EQ(map_LineTrans(ground, 3, &out, pieces, v), 1);
        tagVMROUTELINEREC drawnGround{};
        drawnGround.nCount = 3;
        drawnGround.pstPoints = out;
        const double expected = drawnLength(drawnGround);
        ASSERT_GT(expected, 0.0);
        GuardedArena arena(1 << 20);
        tagVMTURNARROW arrow{};
        ASSERT_EQ(RouteMap_GetArrowEx(r.get(), &arrow, turn, ROUTEMAP_ARROW_TAIL_M, ROUTEMAP_ARROW_HEAD_M, v,
                                      arena.get()),
                  1);
        double length = 0;
        for (int32_t k = 0; k < arrow.nLines; ++k) length += drawnLength(arrow.pstLines[k]);
        EXPECT_NEAR(length, expected, expected * 0.03) << want << " m";
        // Exit road of the zigzag leaves at a right angle: the arrow's last
        // segment runs along it.
        const tagGPOINT *ex = r->stMem.pstRoads[turn + 1].pstPoints;
        const int32_t heading = pub_CalcLineDir(ex[0].x, ex[0].y, ex[1].x, ex[1].y);
        EXPECT_EQ(arrow.sDirection, 360 - heading);
        const tagVMROUTELINEREC &last = arrow.pstLines[arrow.nLines - 1];
        EXPECT_EQ(arrow.stEnd.x, last.pstPoints[last.nCount - 1].x);
        EXPECT_EQ(arrow.ucDisplay, turn + 1);
    }
    GuardedArena arena(1 << 16);
    tagVMTURNARROW arrow{};
    EXPECT_EQ(RouteMap_GetArrowEx(r.get(), &arrow, -1, 40, 10, o, arena.get()), 0);
    // A road without a maneuver gets one only in the cross view, not on the last road.
    int32_t plain = -1;
    for (int32_t i = 0; i + 1 < r->nRoadCount; ++i) {
        if (r->stMem.pstRoads[i].nMarker == 0) plain = i;
    }
    if (plain >= 0) {
        EXPECT_EQ(RouteMap_GetArrowEx(r.get(), &arrow, plain, 40, 10, o, arena.get()), 0);
        g_viewType = ROUTEMAP_OVERVIEW_CROSS;
        EXPECT_EQ(RouteMap_GetArrowEx(r.get(), &arrow, plain, 40, 10, o, arena.get()), 1);
        EXPECT_EQ(RouteMap_GetArrowEx(r.get(), &arrow, r->nRoadCount - 1, 40, 10, o, arena.get()), 0);
        g_viewType = 0;
    }
}

// The arrow's pieces with the car inside it: pieces behind the car's road
// lose 0x20 and the car's road is split at the car.
TEST_F(RoutemapPath, TurnArrowSplitAtTheCarInside)
{
    gt::RoutePtr r = gt::buildRoute(gt::zigzagRoute(6, 6, gt::kOrigin, 1, 20.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    const int32_t turn = 2;
    tagGMAPOBJ *o = view(r->stMem.pstRoads[turn].pstPoints[5], 25.0f);
    GuardedArena arena(1 << 20);
    tagVMTURNARROW arrow{};
    // Car 15 m before the maneuver point: inside the 40 m tail.
    carAt(r.get(), turn, 4, 0.25);
    ASSERT_EQ(RouteMap_GetArrowEx(r.get(), &arrow, turn, 40, 10, o, arena.get()), 1);
    std::vector<uint8_t> attrs;
    for (int32_t k = 0; k < arrow.nLines; ++k) attrs.push_back(arrow.pstLines[k].ucAttr);
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0], 0);
    EXPECT_EQ(attrs[1], ROUTEMAP_ATTR_AHEAD);
    EXPECT_EQ(attrs[2], ROUTEMAP_ATTR_AHEAD);
    // Car past the head: nothing ahead.
    carAt(r.get(), turn + 2, 1, 0.5);
    ASSERT_EQ(RouteMap_GetArrowEx(r.get(), &arrow, turn, 40, 10, o, arena.get()), 1);
    for (int32_t k = 0; k < arrow.nLines; ++k) EXPECT_EQ(arrow.pstLines[k].ucAttr, 0);
}

// The direction arrows are asked for the first 50 visible roads only, with
// the car among them.
TEST_F(RoutemapPath, DirectionArrowsOverAtMost50Roads)
{
    gt::RoutePtr r = gt::buildRoute(straight(80, 2, 3.0, 0.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    tagGMAPOBJ *o = view(r->stMem.pstRoads[40].pstPoints[0], 50.0f);
    GuardedArena arena(1 << 20);
    tagVMPATHOBJ path{};
    carAt(r.get(), 30, 0, 0.5);
    ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 1, 1, arena.get()), GUIDE_OK);
    ASSERT_EQ(g_arrowCalls.size(), 1u);
    const ArrowCall &c = g_arrowCalls.front();
    EXPECT_EQ(c.lineCount, ROUTEMAP_DIR_ARROW_ROADS);
    for (int32_t k = 0; k < c.lineCount; ++k) EXPECT_EQ(c.lines[k], r->stMem.pstRoads[k].pstPoints) << k;
    EXPECT_EQ(c.car[0], 30);
    EXPECT_EQ(c.car[1], 0);
    EXPECT_GT(path.nArrows, 0);
}

// A route that leaves and re-enters the view 30 times: every piece is
// present, and an arena too small for them leaves the object empty without
// a byte written past it.
TEST_F(RoutemapPath, RouteLeavingAndReenteringTheView)
{
    const tagGPOINT centre = gt::kOrigin;
    tagGMAPOBJ *o = view(centre, 200.0f);
    const tagGMAPOBJINFO vi = info(o);
    const int32_t w = vi.stMapRect.right - vi.stMapRect.left;
    const int32_t h = vi.stMapRect.top - vi.stMapRect.bottom;
    // 15 roads, each out-in-out-in-out on the view's left edge: 2 pieces each.
    gt::RouteSpec spec;
    const int32_t outX = vi.stMapRect.left - w / 4;
    const int32_t inX = vi.stMapRect.left + w / 4;
    const int32_t dy = h / 70;
    int32_t y = vi.stMapRect.bottom + dy;
    for (int32_t i = 0; i < 15; ++i) {
        gt::RoadSpec road;
        for (int32_t k = 0; k < 5; ++k) road.points.push_back({k % 2 == 0 ? outX : inX, y + k * dy, 0});
        y += 4 * dy;
        spec.roads.push_back(road);
    }
    gt::RoutePtr r = gt::buildRoute(spec);
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    GuardedArena big(1 << 20);
    tagVMPATHOBJ path{};
    ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 0, 0, big.get()), GUIDE_OK);
    const auto lines = linesOf(path);
    EXPECT_EQ(lines.size(), 30u);
    const std::multiset<int32_t> drawn = roadsOf(lines);
    for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(drawn.count(i), 2u) << i;
    for (const auto &l : lines) {
        EXPECT_EQ(l.nCount, 3);
        for (int32_t k = 0; k < l.nCount; ++k) EXPECT_TRUE(inside(o, l.pstPoints[k]));
    }
    const uint32_t needed = big.used();
    // The old allowance: (journey points + visible roads) records + 17 spare.
    const uint32_t allowance = static_cast<uint32_t>((r->nPointCount + 15 + 17) * sizeof(tagVMROUTELINEREC));
    for (const uint32_t size : {allowance, needed - 8, needed / 2}) {
        SCOPED_TRACE(size);
        GuardedArena small(size);
        tagVMPATHOBJ p{};
        EXPECT_EQ(RouteMap_GetPathObject2(r.get(), &p, -1, o, 0, 0, small.get()), GUIDE_FAIL);
        EXPECT_EQ(p.nLines, 0);
        EXPECT_EQ(p.pstLines, nullptr);
        EXPECT_EQ(p.nPoints, 0);
        EXPECT_TRUE(small.guardIntact());
        for (int32_t i = 0; i < r->nRoadCount; ++i) EXPECT_EQ(r->stMem.pstRoads[i].ucRoadFlags & 0x80, 0);
    }
}

// Journey lines: a via point's line when it shows as two screen points
// (attribute by the car, value 7, the via number); none when its two points
// fall on one screen point; via marks of kind 10 + n - 1.
TEST_F(RoutemapPath, JourneyLinesAndMarks)
{
    gt::RoutePtr r = gt::buildRoute(straight(6, 6, 20.0, 0.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    r->nPointCount = 4;
    const tagGPOINT v1 = r->stMem.pstRoads[1].pstPoints[5];
    const tagGPOINT v2 = r->stMem.pstRoads[4].pstPoints[5];
    const tagGPOINT off1 = gt::offset(v1, 0, 40);
    r->astProj[1] = {off1.x, off1.y, 0, v1.x, v1.y, 0};
    r->astProj[2] = {v2.x, v2.y, 0, v2.x, v2.y, 0};  // one screen point
    r->anRoadIndex[1] = 1;
    r->anRoadIndex[2] = 4;
    r->astProj[0] = {r->stMem.pstRoads[0].pstPoints[0].x, r->stMem.pstRoads[0].pstPoints[0].y, 0, 0, 0, 0};
    tagGMAPOBJ *o = view(r->stMem.pstRoads[3].pstPoints[0], 100.0f);
    GuardedArena arena(1 << 20);
    for (const auto &[carRoad, attr] : {std::pair{0, ROUTEMAP_JLINE_AHEAD}, std::pair{3, ROUTEMAP_JLINE_BEHIND}}) {
        carAt(r.get(), carRoad, 0, 0.5);
        tagVMPATHOBJ path{};
        ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 1, 1, arena.get()), GUIDE_OK);
        std::vector<tagVMROUTELINEREC> jl;
        for (const auto &l : linesOf(path)) {
            if (l.nValue == ROUTEMAP_JLINE_VALUE) jl.push_back(l);
        }
        ASSERT_EQ(jl.size(), 1u);
        EXPECT_EQ(jl[0].nNumber, 1);
        EXPECT_EQ(jl[0].ucAttr, attr);
        EXPECT_EQ(jl[0].nCount, 2);
        std::multiset<int32_t> kinds;
        for (const auto &p : pointsOf(path)) kinds.insert(p.nKind);
        EXPECT_EQ(kinds.count(ROUTEMAP_POINT_START), 1u);
        EXPECT_EQ(kinds.count(ROUTEMAP_POINT_DEST), 1u);
        EXPECT_EQ(kinds.count(ROUTEMAP_POINT_VIA_FIRST), 1u);
        EXPECT_EQ(kinds.count(ROUTEMAP_POINT_VIA_FIRST + 1), 1u);
        for (const auto &p : pointsOf(path)) {
            if (p.nKind == ROUTEMAP_POINT_START) {
                EXPECT_EQ(p.ucAttr, 0);
            }
            if (p.nKind == ROUTEMAP_POINT_DEST) {
                EXPECT_EQ(p.ucAttr, ROUTEMAP_ATTR_AHEAD);
            }
        }
    }
}

// Part overview: every road of the range in the overview list without the
// ahead flag; the end arrow only in a part-overview view, also for one road.
TEST_F(RoutemapPath, PartOverviewWithItsEndArrow)
{
    gt::RoutePtr r = gt::buildRoute(straight(8, 4, 20.0, 90.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    tagGMAPOBJ *o = view(r->stMem.pstRoads[4].pstPoints[0], 500.0f);
    GuardedArena arena(1 << 20);
    tagVMPATHOBJ path{};
    ASSERT_EQ(RouteMap_GetPartOverviewPathObject(r.get(), 2, 5, o, &path, arena.get()), GUIDE_OK);
    EXPECT_EQ(path.nLines, 0);
    std::set<int32_t> roads;
    for (int32_t k = 0; k < path.nOverviewLines; ++k) {
        EXPECT_EQ(path.pstOverviewLines[k].ucAttr & ROUTEMAP_ATTR_AHEAD, 0);
        roads.insert(path.pstOverviewLines[k].ucDisplay);
    }
    EXPECT_EQ(roads, (std::set<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(path.stArrow.sDirection, 0);  // not a part-overview view
    g_viewType = ROUTEMAP_OVERVIEW_PART;
    for (const auto &[first, last] : {std::pair{2, 5}, std::pair{3, 3}}) {
        ASSERT_EQ(RouteMap_GetPartOverviewPathObject(r.get(), first, last, o, &path, arena.get()), GUIDE_OK);
        const tagGPOINT *p = r->stMem.pstRoads[last].pstPoints;
        const int32_t heading = pub_CalcLineDir(p[2].x, p[2].y, p[3].x, p[3].y);
        EXPECT_EQ(path.stArrow.sDirection, 360 - heading) << first << "-" << last;
        EXPECT_EQ(path.stArrow.ucDisplay, last);
        EXPECT_GT(path.nOverviewLines, 0);
    }
}

// Overview path objects by type: 4 the remembered range of the guided
// route; 1 the given route with the start point; 6 none.
TEST_F(RoutemapPath, OverviewPathObjectsByType)
{
    gt::RoutePtr r = gt::buildRoute(straight(8, 4, 20.0, 90.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    globals.dataEx().pstRoute = r.get();
    globals.dataEx().nPartFirst = 1;
    globals.dataEx().nPartLast = 2;
    tagGMAPOBJ *o = view(r->stMem.pstRoads[4].pstPoints[0], 500.0f);
    tagVMPATHOBJ path{};
    EXPECT_EQ(RouteMap_GetOverViewPathObject(r.get(), o, 6, &path), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_GetOverViewPathObject(r.get(), o, 0, &path), GUIDE_FAIL);
    // The view's own arena: none for a view made by pub_CreateMapObj alone
    // is fine too; the object is then left empty.
    const int32_t got = RouteMap_GetOverViewPathObject(r.get(), o, ROUTEMAP_OVERVIEW_PART, &path);
    if (pub_GetMapObjAllocator(o) != nullptr) {
        EXPECT_EQ(got, GUIDE_OK);
        std::set<int32_t> roads;
        for (int32_t k = 0; k < path.nOverviewLines; ++k) roads.insert(path.pstOverviewLines[k].ucDisplay);
        EXPECT_EQ(roads, (std::set<int32_t>{1, 2}));
    } else {
        EXPECT_EQ(path.nOverviewLines, 0);
    }
    globals.dataEx().pstRoute = nullptr;
}

// The 3D object: the real-scene roads in the widened view, all ahead, the
// attribute without bit 0x10, the 2D road's class; maneuver marks of the
// turn roads; no frame mark left on the 3D roads.
TEST_F(RoutemapPath, ThreeDObjectOfTheVisibleRoads)
{
    gt::RoutePtr r = gt::buildRoute(gt::zigzagRoute(4, 6, gt::kOrigin, 1, 20.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    std::vector<std::vector<tagGPOINT>> pts(5);
    std::vector<tagVMGUIDE3DROAD> roads(5);
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t of = std::min(i, 3);
        tagGUIDEROAD *road = r->pstEx->pstRoads[of].pstRoad;
        pts[i].assign(road->pstPoints, road->pstPoints + road->usPointCount);
        if (i == 4) pts[i] = gt::line(gt::offset(gt::kOrigin, 20000.0, 0.0), 3, 20.0, 0.0);  // far away
        for (tagGPOINT &p : pts[i]) p.z = 50;
        roads[i].pstPoints = pts[i].data();
        roads[i].usPointCount = static_cast<uint16_t>(pts[i].size());
        roads[i].pst2DRoad = &r->pstEx->pstRoads[of];
    }
    r->pstEx->pst3DRoads = roads.data();
    r->pstEx->n3DCount = 5;
    r->stMem.pstRoads[1].ucRoadFlags = GUIDE_RD_ATTR_VISIBLE | GUIDE_RD_ATTR_LIGHT;
    int32_t turns = 0;
    for (int32_t i = 0; i + 1 < r->nRoadCount; ++i) turns += r->stMem.pstRoads[i].nMarker != 0 ? 1 : 0;
    tagGMAPOBJ *o = view(r->stMem.pstRoads[1].pstPoints[0], 200.0f);
    GuardedArena arena(1 << 20);
    tagVMPATH3DOBJ path{};
    ASSERT_EQ(RouteMap_Get3DPathObject2(r.get(), &path, o, 1, arena.get()), GUIDE_OK);
    std::multiset<int32_t> classes;
    for (int32_t k = 0; k < path.nLines; ++k) {
        const tagVMROUTELINE3D &l = path.pstLines[k];
        classes.insert(l.ucClass);
        EXPECT_EQ(l.ucAttr & ROUTEMAP_ATTR_AHEAD, ROUTEMAP_ATTR_AHEAD);
        EXPECT_EQ(l.ucAttr & GUIDE_RD_ATTR_VISIBLE, 0);
        if (l.ucClass == r->stMem.pstRoads[1].ucClass) {
            EXPECT_EQ(l.ucAttr, ROUTEMAP_ATTR_AHEAD | GUIDE_RD_ATTR_LIGHT);
        }
        for (int32_t j = 0; j < l.nCount; ++j) EXPECT_TRUE(inside(o, l.pstPoints[j]));
    }
    EXPECT_EQ(path.nLines, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(classes.count(r->stMem.pstRoads[i].ucClass), 1u) << i;
    int32_t marks = 0;
    for (int32_t k = 0; k < path.nPoints; ++k) marks += path.pstPoints[k].nKind == ROUTEMAP_POINT_MANEUVER ? 1 : 0;
    EXPECT_EQ(marks, turns);
    for (const tagVMGUIDE3DROAD &road : roads) EXPECT_EQ(road.ucFlags & ROUTEMAP_ROAD_FRAME_MARK, 0);
    // An arena too small leaves the object empty.
    GuardedArena small(64);
    EXPECT_EQ(RouteMap_Get3DPathObject2(r.get(), &path, o, 1, small.get()), GUIDE_FAIL);
    EXPECT_EQ(path.nLines, 0);
    EXPECT_TRUE(small.guardIntact());
    r->pstEx->pst3DRoads = nullptr;
    r->pstEx->n3DCount = 0;
}

// Wrong arguments: the builders fail and leave the object empty.
TEST_F(RoutemapPath, WrongArgumentsLeaveTheObjectEmpty)
{
    gt::RoutePtr r = gt::buildRoute(straight(3, 4, 20.0, 0.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    tagGMAPOBJ *o = view(r->stMem.pstRoads[1].pstPoints[0], 200.0f);
    GuardedArena arena(1 << 16);
    tagVMPATHOBJ path{};
    const auto dirty = [&] { std::memset(&path, 0x5A, sizeof path); };
    dirty();
    EXPECT_EQ(RouteMap_GetPathObject2(nullptr, &path, -1, o, 1, 0, arena.get()), GUIDE_FAIL);
    EXPECT_EQ(path.nLines, 0);
    EXPECT_EQ(path.pstLines, nullptr);
    dirty();
    EXPECT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, nullptr, 1, 0, arena.get()), GUIDE_FAIL);
    EXPECT_EQ(path.nLines, 0);
    EXPECT_EQ(RouteMap_GetPathObject2(r.get(), nullptr, -1, o, 1, 0, arena.get()), GUIDE_FAIL);
    tagVMTURNARROW arrow{};
    EXPECT_EQ(RouteMap_GetArrowEx(r.get(), &arrow, 99, 40, 10, o, arena.get()), 0);
    EXPECT_EQ(RouteMap_GetArrowEx(r.get(), nullptr, 1, 40, 10, o, arena.get()), 0);
    EXPECT_EQ(RouteMap_ClipstGuideRoad(r.get(), &arrow, 2, 0, 0, 1, 1, 0, o, arena.get()), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_ClipstGuideRoad(r.get(), &arrow, 0, 5, 0, 1, 1, 0, o, arena.get()), GUIDE_FAIL);
    int32_t v[6];
    EXPECT_EQ(RouteMap_GetArrowTailEx(r.get(), 7, 40, 10, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_GetPartOverviewPathObject(nullptr, 0, 1, o, &path, arena.get()), GUIDE_FAIL);
    EXPECT_EQ(path.nOverviewLines, 0);
    tagVMPATH3DOBJ p3{};
    EXPECT_EQ(RouteMap_Get3DPathObject2(r.get(), &p3, nullptr, 1, arena.get()), GUIDE_FAIL);
    std::vector<tagGPOINT> out(2);
    EXPECT_EQ(RouteMap_ThinningRoadPoint(r->stMem.pstRoads, 15, o, out.data(), 2), 0);  // too small
    EXPECT_TRUE(arena.guardIntact());
}

// In the OpenGL mode the projection does not cut: every visible road is one
// record with all its points, in route order.
TEST_F(RoutemapPath, OpenGLModeOneRecordPerVisibleRoad)
{
    ASSERT_EQ(map_SetParam(GMAP_PARAM_RENDER_MODE, 1), 0);
    gt::RoutePtr r = gt::buildRoute(straight(40, 5, 20.0, 0.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    tagGMAPOBJ *o = view(r->stMem.pstRoads[20].pstPoints[0], 200.0f);
    const tagGMAPOBJINFO vi = info(o);
    GuardedArena arena(1 << 20);
    tagVMPATHOBJ path{};
    ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 0, 0, arena.get()), GUIDE_OK);
    std::vector<int32_t> order;
    for (const auto &l : linesOf(path)) {
        order.push_back(l.ucDisplay);
        EXPECT_EQ(l.nCount, r->stMem.pstRoads[l.ucDisplay].usPointCount);
    }
    std::vector<int32_t> want;
    for (int32_t i = 0; i < r->nRoadCount; ++i) {
        const tagGRECT &b = r->stMem.pstRoads[i].stBox;
        const tagGRECT &m = vi.stMapRect;
        if (!(b.right < m.left || b.left > m.right || b.top < m.bottom || b.bottom > m.top)) want.push_back(i);
    }
    EXPECT_EQ(order, want);
    EXPECT_GT(want.size(), 3u);
}

// The map view's entry: the view's own frame arena, the start mark, and the
// turn arrow of the open junction view's maneuver on the guided route only.
TEST_F(RoutemapPath, TheViewsEntryAddsTheOpenJunctionViewsArrow)
{
    gt::RoutePtr r = gt::buildRoute(gt::zigzagRoute(6, 6, gt::kOrigin, 1, 20.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    tagGMAPOBJ *o = view(r->stMem.pstRoads[2].pstPoints[5], 100.0f);
    auto *frame = static_cast<tagGSEQALLOCATOR *>(pub_GetMapObjAllocator(o));
    if (frame == nullptr) GTEST_SKIP() << "the view has no frame arena";
    tagVMGUIDEINFO guideInfo{};
    tagVMGUIDEINFO *saved = g_pstGuideInfo;
    g_pstGuideInfo = &guideInfo;
    guideInfo.stZoom.nRoad = 2;
    carAt(r.get(), 1, 1, 0.5);
    const struct {
        uint8_t shown;
        int32_t guided;
        bool arrow;
    } rows[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    for (const auto &row : rows) {
        mem_SeqAllocator_Rewind(frame);
        globals.param().ucZoomShown = row.shown;
        tagVMPATHOBJ path{};
        ASSERT_EQ(RouteMap_GetPathObject(r.get(), &path, o, row.guided), GUIDE_OK);
        EXPECT_EQ(path.stArrow.nLines > 0, row.arrow) << int(row.shown) << " " << row.guided;
        EXPECT_GT(path.nLines, 0);
        int32_t starts = 0;
        for (const auto &p : pointsOf(path)) starts += p.nKind == ROUTEMAP_POINT_START ? 1 : 0;
        EXPECT_EQ(starts, 1);
        EXPECT_GT(frame->total - frame->free, 0u);
    }
    g_pstGuideInfo = saved;
}

// Through the kernel's query: the guided route split at the car in a main
// view; a part-overview view gets the remembered range in its overview list.
TEST_F(RoutemapPath, TheKernelsQueryBuildsByTheViewsType)
{
    gt::RoutePtr r = gt::buildRoute(straight(8, 4, 20.0, 90.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    tagGMAPOBJ *o = view(r->stMem.pstRoads[4].pstPoints[0], 500.0f);
    auto *frame = static_cast<tagGSEQALLOCATOR *>(pub_GetMapObjAllocator(o));
    if (frame == nullptr) GTEST_SKIP() << "the view has no frame arena";
    globals.dataEx().pstRoute = r.get();
    globals.dataEx().nPartFirst = 5;
    globals.dataEx().nPartLast = 6;
    carAt(r.get(), 4, 1, 0.5);
    tagVMPATHOBJ path{};
    mem_SeqAllocator_Rewind(frame);
    ASSERT_EQ(guide_GetPathObject(o, nullptr, &path), GUIDE_OK);
    int32_t halves = 0;
    for (const auto &l : linesOf(path)) halves += (l.ucAttr & ROUTEMAP_ATTR_CAR_ROAD) != 0 ? 1 : 0;
    EXPECT_EQ(halves, 2);
    g_viewType = ROUTEMAP_OVERVIEW_PART;
    mem_SeqAllocator_Rewind(frame);
    ASSERT_EQ(guide_GetPathObject(o, nullptr, &path), GUIDE_OK);
    std::set<int32_t> roads;
    for (int32_t k = 0; k < path.nOverviewLines; ++k) roads.insert(path.pstOverviewLines[k].ucDisplay);
    EXPECT_EQ(roads, (std::set<int32_t>{5, 6}));
    EXPECT_EQ(path.nLines, 0);
    globals.dataEx().pstRoute = nullptr;
}

// A turned view: every record still lies in the turned view, and the roads
// through the view's centre are drawn.
TEST_F(RoutemapPath, TurnedViewKeepsRecordsInside)
{
    gt::RoutePtr r = gt::buildRoute(straight(120, 6, 40.0, 30.0));
    ASSERT_NE(r, nullptr);
    prepare(r.get());
    for (const float angle : {37.0f, 90.0f, 300.0f}) {
        SCOPED_TRACE(angle);
        tagGMAPOBJ *o = view(r->stMem.pstRoads[60].pstPoints[2], 2000.0f);
        pub_RotateMap(o, angle);
        carAt(r.get(), 60, 2, 0.5);
        GuardedArena arena(1 << 20);
        tagVMPATHOBJ path{};
        ASSERT_EQ(RouteMap_GetPathObject2(r.get(), &path, -1, o, 0, 1, arena.get()), GUIDE_OK);
        std::set<int32_t> drawn;
        for (const auto &l : linesOf(path)) {
            drawn.insert(l.ucDisplay);
            for (int32_t k = 0; k < l.nCount; ++k) EXPECT_TRUE(inside(o, l.pstPoints[k]));
        }
        for (int32_t i = 55; i <= 65; ++i) EXPECT_EQ(drawn.count(i), 1u) << i;
    }
}

// The growing block arena: first block of the requested size rounded to 4,
// next block reused, new blocks of at least the request, 99 at most.
TEST(RoutemapArena, BlocksGrowAndAreReused)
{
    tagVMBLOCKARENA arena{};
    ASSERT_EQ(RouteMap_PathObjMemory(&arena, 10, 1), GUIDE_OK);
    // Rounded to the allocator's alignment (4 on 32-bit builds).
    EXPECT_EQ(arena.aunSize[0], (10u + GMEM_ALIGN - 1u) / GMEM_ALIGN * GMEM_ALIGN);
    EXPECT_NE(mem_SeqAllocator_Malloc(&arena.stAlloc, 10), nullptr);
    ASSERT_EQ(RouteMap_PathObjMemory(&arena, 100, 0), GUIDE_OK);
    EXPECT_EQ(arena.nBlocks, 2);
    EXPECT_GE(arena.aunSize[1], 100u);
    void *a = mem_SeqAllocator_Malloc(&arena.stAlloc, 100);
    EXPECT_NE(a, nullptr);
    // Reset: back to the first block (grown to the request), the second reused.
    ASSERT_EQ(RouteMap_PathObjMemory(&arena, 8, 1), GUIDE_OK);
    EXPECT_EQ(arena.nCurrent, 0);
    ASSERT_EQ(RouteMap_PathObjMemory(&arena, 64, 0), GUIDE_OK);
    EXPECT_EQ(arena.nCurrent, 1);
    EXPECT_EQ(arena.nBlocks, 2);
    // Up to 99 blocks, then the failure value.
    int32_t result = GUIDE_OK;
    for (int32_t k = 0; k < 120 && result == GUIDE_OK; ++k) {
        result = RouteMap_PathObjMemory(&arena, 4096, 0);
        if (result == GUIDE_OK) {
            EXPECT_NE(mem_SeqAllocator_Malloc(&arena.stAlloc, 4096), nullptr);
        }
    }
    EXPECT_EQ(result, GUIDE_FAIL);
    EXPECT_EQ(arena.nBlocks, ROUTEMAP_ARENA_BLOCKS);
    EXPECT_EQ(RouteMap_PathObjMemory(&arena, 0, 0), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_FreeVMSeqAllocatorex(&arena), GUIDE_OK);
    EXPECT_EQ(arena.nBlocks, 0);
    EXPECT_EQ(RouteMap_FreeVMSeqAllocatorex(nullptr), GUIDE_FAIL);
}

}  // namespace
