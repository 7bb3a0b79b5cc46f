// The route point search through the guided route's segment index: its
// answers against a scan of every segment written here from the search's
// rules (tables of cars near the route, far off it, on segment ends and
// beside a route that doubles back), and its answers across route changes
// (a new route, a restart without a stop, a cleared flag, a route that is
// not the guided one).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/rsou.h"
#include "Engine/guide/kernel/rsou_index.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"

namespace {

namespace gt = navi::guidetest;

constexpr double kPi = 3.14159265358979323846;

// ---- The scan of every segment ------------------------------------------------------------------

struct Answer {
    int32_t found = 0;
    int32_t road = -1;
    int32_t seg = -1;
    int32_t score = 0;
    int32_t x = 0;          // the foot or the vertex (found only)
    int32_t y = 0;
};

std::string show(const Answer &a)
{
    return std::to_string(a.found) + " road " + std::to_string(a.road) + " seg " + std::to_string(a.seg) +
           " score " + std::to_string(a.score) + " at " + std::to_string(a.x) + "," + std::to_string(a.y);
}

// The angle class as the rules state it, in degrees: the segment's course
// (x scaled as the search's plane is) against the heading, unwrapped.
int32_t classOf(double dx, double dy, double heading)
{
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0) return RSOU_ANGLE_ALONG;
    double dir = std::acos(std::fmax(-1.0, std::fmin(1.0, dx / len))) * 180.0 / kPi;
    if (!(dy > 0.0)) dir = 360.0 - dir;
    const double d = std::fabs(dir - heading);
    if (d < 20.0 || d > 340.0) return RSOU_ANGLE_ALONG;
    if (d <= 45.0 || d >= 315.0) return RSOU_ANGLE_NEAR;
    if (d < 135.0 || d > 225.0) return RSOU_ANGLE_ACROSS;
    return RSOU_ANGLE_OPPOSITE;
}

// Every segment of the roads the rules name, in route order, with the
// engine's distance; the lowest score wins, and among equal scores the
// first in route order. The plane of the foot has x scaled by the cosine
// at the middle of the car's thousandth of a degree of latitude, as the
// search's is. Rules: the local roads (the car's from one segment before
// its own, the next, the one after when no foot fell inside a segment)
// accept below 10, a foot before a vertex; then every road from two ahead
// whose box overlaps the square; nothing within the wide-search distance
// leaves the vertex to decide; a vertex below 10 and below every foot is
// taken; else the best foot.
Answer scanEverySegment(const tagGUIDEROUTE &r, const tagVMCARLOC &car, int32_t radius, int32_t cur, int32_t curSeg,
                        int32_t wide)
{
    const int32_t step = car.y / 1000;
    const double lat = std::fabs((static_cast<double>(step) + 0.5) / 1000.0);
    const double scale = std::cos(lat * (kPi / 180.0));
    struct Best {
        int32_t score = RSOU_NO_SCORE, road = -1, seg = -1, x = 0, y = 0;
        void offer(int32_t s, int32_t i, int32_t k, int32_t px, int32_t py)
        {
            if (s < score || (s == score && (i < road || (i == road && k < seg)))) *this = {s, i, k, px, py};
        }
    };
    Best foot, vertex;
    bool footFound = false;
    const auto scan = [&](int32_t i, int32_t from) {
        const tagGUIDEROAD &road = *r.pstEx->pstRoads[i].pstRoad;
        for (int32_t k = from; k + 1 < road.usPointCount; ++k) {
            const tagGPOINT &a = road.pstPoints[k], &b = road.pstPoints[k + 1];
            const double bx = (double(b.x) - a.x) * scale, by = double(b.y) - a.y;
            const double ux = (double(car.x) - a.x) * scale, uy = double(car.y) - a.y;
            const double len2 = bx * bx + by * by;
            const double t = len2 > 0 ? (ux * bx + uy * by) / len2 : 0.0;
            const bool inside = len2 > 0 ? (t >= 0 && t <= 1) : (car.x == a.x && car.y == a.y);
            const int32_t cls = classOf(bx, by, car.fHeading);
            if (cls == RSOU_ANGLE_OPPOSITE) continue;
            if (inside) {
                footFound = true;
                const int32_t fx = int32_t(int64_t{a.x} + std::llround(t * (double(b.x) - a.x)));
                const int32_t fy = int32_t(int64_t{a.y} + std::llround(t * (double(b.y) - a.y)));
                foot.offer(Math_CalcDistance(car.x, car.y, fx, fy) + cls, i, k, fx, fy);
            } else {
                vertex.offer(Math_CalcDistance(a.x, a.y, car.x, car.y) + cls, i, k, a.x, a.y);
            }
        }
    };
    const auto answer = [](int32_t found, const Best &b) {
        return found != 0 ? Answer{1, b.road, b.seg, b.score, b.x, b.y} : Answer{0, b.road, b.seg, b.score, 0, 0};
    };
    const int32_t n = r.nRoadCount;
    scan(cur, curSeg > 0 ? curSeg - 1 : 0);
    if (cur + 1 < n) scan(cur + 1, 0);
    if (!footFound && cur < n - 2) scan(cur + 2, 0);
    if (foot.score < RSOU_LOCAL_ACCEPT) return answer(1, foot);
    if (vertex.score < RSOU_LOCAL_ACCEPT) return answer(1, vertex);
    const int64_t h = radius;
    for (int32_t i = cur + 2; i < n; ++i) {
        const tagGRECT &box = r.pstEx->pstRoads[i].pstRoad->stBox;
        const int64_t x = car.x, y = car.y;
        if (box.left <= x + h && box.right >= x - h && box.bottom <= y + h && box.top >= y - h)
            scan(i, 0);
    }
    if (foot.score > wide) return answer(vertex.score < RSOU_LOCAL_ACCEPT ? 1 : 0, vertex);
    if (vertex.score < RSOU_LOCAL_ACCEPT && vertex.score < foot.score) return answer(1, vertex);
    return answer(1, foot);
}

// ---- Routes ---------------------------------------------------------------------------------------

// Roads given by their corners in metres east and north of the origin, each
// leg cut into points about `step` metres apart.
gt::RouteSpec legs(const std::vector<std::vector<std::pair<double, double>>> &roads, double step = 20.0)
{
    gt::RouteSpec spec;
    for (const auto &corners : roads) {
        gt::RoadSpec road;
        for (size_t c = 0; c + 1 < corners.size(); ++c) {
            const auto [x0, y0] = corners[c];
            const auto [x1, y1] = corners[c + 1];
            const double len = std::hypot(x1 - x0, y1 - y0);
            const int32_t parts = std::max(1, static_cast<int32_t>(std::ceil(len / step)));
            for (int32_t k = c == 0 ? 0 : 1; k <= parts; ++k) {
                const double f = static_cast<double>(k) / parts;
                road.points.push_back(gt::offset(gt::kOrigin, x0 + f * (x1 - x0), y0 + f * (y1 - y0)));
            }
        }
        spec.roads.push_back(road);
    }
    return spec;
}

// East along y = 0 to x = 400, up 8 m, back west 8 m north of the way out,
// north along x = 0 and east again at y = 100: the way back runs beside the
// way out, in the other direction.
gt::RouteSpec doublesBack()
{
    return legs({{{0, 0}, {200, 0}},
                 {{200, 0}, {400, 0}},
                 {{400, 0}, {400, 8}},
                 {{400, 8}, {200, 8}},
                 {{200, 8}, {0, 8}},
                 {{0, 8}, {0, 100}},
                 {{0, 100}, {300, 100}}});
}

// A road of one 30 km segment (filed on the index's long list) between
// short roads, then a road that turns back beside it.
gt::RouteSpec longSegment()
{
    gt::RouteSpec spec = legs({{{0, 0}, {100, 0}}, {{100, 0}, {200, 0}}});
    gt::RoadSpec far;
    far.points = {gt::offset(gt::kOrigin, 200, 0), gt::offset(gt::kOrigin, 30200, 0)};
    spec.roads.push_back(far);
    const gt::RouteSpec rest = legs({{{30200, 0}, {30200, 50}}, {{30200, 50}, {15000, 50}}, {{15000, 50}, {15000, 400}}});
    spec.roads.insert(spec.roads.end(), rest.roads.begin(), rest.roads.end());
    return spec;
}

// ---- Fixture --------------------------------------------------------------------------------------

class SegmentIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    }
    void TearDown() override
    {
        guide_StopGuide();
        guide_Uninit();
        navi::fake::reset();
    }
};

// The kernel's search with the car's progress at (cur, curSeg).
Answer search(tagGUIDEROUTE *r, const tagVMCARLOC &car, int32_t radius, int32_t cur, int32_t curSeg)
{
    g_pstGuideState->stProgress.nRoad = cur;
    g_pstGuideState->stProgress.nSeg = curSeg;
    tagVMMATCHRESULT m{};
    Answer a;
    a.found = RouteSou_GetVertPoint(r, &car, radius, &m);
    a.road = m.nRoad;
    a.seg = m.nSeg;
    a.score = m.nScore;
    if (a.found != 0) {
        a.x = m.nX;
        a.y = m.nY;
    }
    return a;
}

tagVMCARLOC carAt(double east, double north, float heading)
{
    const tagGPOINT p = gt::offset(gt::kOrigin, east, north);
    tagVMCARLOC c{};
    c.bValid = 1;
    c.x = p.x;
    c.y = p.y;
    c.fHeading = heading;
    c.fSpeed = 50.0f;
    return c;
}

struct Place {
    const char *what;
    double east;
    double north;
};

void expectSame(const Answer &got, const Answer &want, const std::string &where)
{
    EXPECT_EQ(got.found, want.found) << where << ": kernel " << show(got) << ", scan " << show(want);
    EXPECT_EQ(got.road, want.road) << where << ": kernel " << show(got) << ", scan " << show(want);
    EXPECT_EQ(got.seg, want.seg) << where;
    EXPECT_EQ(got.score, want.score) << where;
    EXPECT_EQ(got.x, want.x) << where;
    EXPECT_EQ(got.y, want.y) << where;
}

// Every place of the table with every heading, progress and square against
// the scan; returns how many answers were found (a table where nothing is
// ever found would prove little).
int32_t compareTable(tagGUIDEROUTE *r, const std::vector<Place> &places, const std::vector<std::pair<int32_t, int32_t>> &progress,
                     const char *label)
{
    const float headings[] = {0.0f, 90.0f, 180.0f, 270.0f, 33.0f, 200.0f};
    const int32_t radii[] = {2500, 10000, 80000};
    const int32_t wide = g_pstGuideParam->nWideSearch;
    int32_t found = 0;
    for (const Place &p : places) {
        for (float h : headings) {
            for (const auto &[cur, curSeg] : progress) {
                for (int32_t radius : radii) {
                    const tagVMCARLOC car = carAt(p.east, p.north, h);
                    const Answer got = search(r, car, radius, cur, curSeg);
                    const Answer want = scanEverySegment(*r, car, radius, cur, curSeg, wide);
                    expectSame(got, want,
                               std::string(label) + " " + p.what + " heading " + std::to_string(h) + " road " +
                                   std::to_string(cur) + "/" + std::to_string(curSeg) + " square " +
                                   std::to_string(radius));
                    found += got.found;
                }
            }
        }
    }
    return found;
}

// ---- Against the scan -----------------------------------------------------------------------------

// Cars on and beside the way out and the way back, between them, on the
// corners and on segment ends, past the route's ends and far from it, with
// the car's progress at the start, on the way out and on the way back.
TEST_F(SegmentIndex, DoublingBackRouteAnswersAsTheScan)
{
    const gt::RoutePtr route = gt::buildRoute(doublesBack());
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    ASSERT_NE(RouteSou_SegIndexOf(route.get()), nullptr);
    const std::vector<Place> places = {
        {"on the way out", 100, 0},        {"between the ways", 100, 4},     {"beside the way back", 130, 9.5},
        {"on a point", 220, 0},            {"a metre past a point", 221, 0}, {"on the turn", 400, 0},
        {"outside the turn", 403, 4},      {"inside the corner", 1, 6},      {"outside the corner", -2, 6},
        {"before the start", -15, 0},      {"past the end", 320, 100},       {"inside the loop", 150, 60},
        {"300 m north", 150, 300},         {"300 m south", 150, -300},       {"2 km east", 2400, 50},
        {"9 km north", 100, 9000},
    };
    const std::vector<std::pair<int32_t, int32_t>> progress = {{0, 0}, {0, 6}, {1, 3}, {3, 0}, {4, 9}, {5, 2}};
    const int32_t found = compareTable(route.get(), places, progress, "doubles back");
    EXPECT_GT(found, 100);
}

// The same places through the block scan that serves a route without an
// index (the index dropped): the same answers.
TEST_F(SegmentIndex, BlockScanAnswersAsTheScan)
{
    const gt::RoutePtr route = gt::buildRoute(doublesBack());
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    RouteSou_FreeSegIndex();
    ASSERT_EQ(RouteSou_SegIndexOf(route.get()), nullptr);
    const std::vector<Place> places = {{"between the ways", 100, 4}, {"inside the corner", 1, 6},
                                       {"outside the turn", 403, 4}, {"inside the loop", 150, 60},
                                       {"300 m north", 150, 300}};
    compareTable(route.get(), places, {{0, 0}, {1, 3}, {4, 9}}, "blocks");
}

// A car 1 m inside the corner where the way back turns north, heading
// north, with its progress still on the way out: the way back passes under
// 2 m away (a foot, across, scoring below 10 but above 5), the corner's
// point 2.2 m (a vertex, along, scoring 3). The vertex is below 10 and below
// every foot, so it is taken, whichever of the two the search meets first
// (the way back comes first in route order).
TEST_F(SegmentIndex, NearVertexBeatsAWideFootBelowTen)
{
    const gt::RoutePtr route = gt::buildRoute(doublesBack());
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    const tagVMCARLOC car = carAt(1, 6, 90.0f);
    for (bool indexed : {true, false}) {
        if (!indexed) RouteSou_FreeSegIndex();
        const Answer got = search(route.get(), car, 2500, 0, 0);
        EXPECT_EQ(got.found, 1) << indexed;
        EXPECT_EQ(got.road, 5) << indexed;
        EXPECT_EQ(got.seg, 0) << indexed;
        EXPECT_EQ(got.score, 3) << indexed;
        EXPECT_EQ(got.x, route->pstEx->pstRoads[5].pstRoad->pstPoints[0].x) << indexed;
    }
}

// A zigzag of 300 roads (cells with many runs, roads behind the car in the
// same cells) and a route with a 30 km segment (the long list).
TEST_F(SegmentIndex, ZigzagAndLongSegmentAnswerAsTheScan)
{
    const gt::RoutePtr zigzag = gt::buildRoute(gt::zigzagRoute(300, 8));
    ASSERT_NE(zigzag, nullptr);
    ASSERT_EQ(guide_StartGuide(zigzag.get()), GUIDE_OK);
    std::vector<Place> places;
    // The zigzag runs north-east in 140 m steps: cars on it, beside it and
    // 200 m to 3 km off it, along its whole length.
    for (double along = 0; along < 20000; along += 1700) {
        places.push_back({"on", along, along + 3});
        places.push_back({"beside", along + 25, along - 10});
        places.push_back({"off", along - 200, along + 260});
        places.push_back({"far", along + 3000, along - 500});
    }
    const int32_t found =
        compareTable(zigzag.get(), places, {{0, 0}, {40, 3}, {120, 0}, {200, 5}, {298, 1}}, "zigzag");
    EXPECT_GT(found, 100);

    guide_StopGuide();
    const gt::RoutePtr longer = gt::buildRoute(longSegment());
    ASSERT_NE(longer, nullptr);
    ASSERT_EQ(guide_StartGuide(longer.get()), GUIDE_OK);
    const std::vector<Place> onLong = {{"on the long road", 15000, 0},  {"beside it", 12000, 20},
                                       {"between it and the way back", 20000, 25}, {"at its far end", 30203, 2},
                                       {"north of the turn back", 15000, 600},     {"south of it", 8000, -700}};
    compareTable(longer.get(), onLong, {{0, 0}, {1, 2}, {2, 0}, {3, 0}}, "long segment");
}

// ---- Across route changes ---------------------------------------------------------------------------

// Route A (the zigzag) is guided and searched far off, then replaced: by a
// stop and a start of route B (the doubling-back route, laid where A ran),
// by a start of A again without a stop, by a start of B without a stop, and
// kept by a cleared flag. After each change the answers on the guided route
// are the scan's; a route that is not the guided one is still searched
// right (block by block).
TEST_F(SegmentIndex, AnswersStayRightAcrossRouteChanges)
{
    const gt::RoutePtr a = gt::buildRoute(gt::zigzagRoute(60, 8));
    const gt::RoutePtr b = gt::buildRoute(doublesBack());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<Place> onA = {{"off the zigzag", 900, 1300}, {"on the zigzag", 300, 290}};
    const std::vector<Place> onB = {{"between the ways", 100, 4}, {"inside the corner", 1, 6},
                                    {"inside the loop", 150, 60}, {"300 m north", 150, 300}};
    const std::vector<std::pair<int32_t, int32_t>> progress = {{0, 0}, {1, 3}, {4, 9}};

    ASSERT_EQ(guide_StartGuide(a.get()), GUIDE_OK);
    compareTable(a.get(), onA, progress, "A");

    guide_StopGuide();
    EXPECT_EQ(RouteSou_SegIndexOf(a.get()), nullptr);
    ASSERT_EQ(guide_StartGuide(b.get()), GUIDE_OK);
    compareTable(b.get(), onB, progress, "B after a stop");
    compareTable(a.get(), onA, progress, "A while B is guided");

    ASSERT_EQ(guide_StartGuide(a.get()), GUIDE_OK);
    EXPECT_EQ(RouteSou_SegIndexOf(b.get()), nullptr);
    compareTable(a.get(), onA, progress, "A restarted without a stop");

    ASSERT_EQ(guide_StartGuide(b.get()), GUIDE_OK);
    compareTable(b.get(), onB, progress, "B without a stop");

    guide_ClearGuideFlag();
    compareTable(b.get(), onB, progress, "B after a cleared flag");
}

// Full ticks far off the route and back on it, across a stop and a start
// of another route: the tick's results follow the route guided now.
TEST_F(SegmentIndex, TicksFollowTheRouteGuidedNow)
{
    const gt::RoutePtr a = gt::buildRoute(gt::zigzagRoute(60, 8));
    const gt::RoutePtr b = gt::buildRoute(doublesBack());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    uint32_t time = 0;
    const auto tick = [&](const tagVMCARLOC &car) {
        tagVMCARLOC copy = car;
        time += 1000;
        return guide_SetLocInfo(time, &copy, nullptr, 0);
    };
    ASSERT_EQ(guide_StartGuide(a.get()), GUIDE_OK);
    // Far off A: misses, the wide search runs over A's index.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(tick(carAt(900, 1300, 0.0f)), GUIDE_FAIL);
    guide_StopGuide();
    ASSERT_EQ(guide_StartGuide(b.get()), GUIDE_OK);
    // Beside the way back of B, heading west, three roads ahead of the start:
    // matched there (road 4), 2 m off.
    EXPECT_EQ(tick(carAt(100, 6, 180.0f)), GUIDE_OK);
    EXPECT_EQ(g_pstGuideState->stProgress.nRoad, 4);
}

}  // namespace

namespace {

// Roads whose points lie at the far ends of the map units (a broken route
// file, or a wrap past 180 degrees): the index files them (one segment
// spans the whole range and goes to the long list) and the search answers
// as the scan does, without overflowing a cell or a box.
TEST_F(SegmentIndex, RouteAtTheEdgesOfTheUnits)
{
    gt::RouteSpec spec;
    gt::RoadSpec a, b, c;
    a.points = {{INT32_MAX - 5000, 1000, 0}, {INT32_MAX, 1000, 0}};
    b.points = {{INT32_MAX, 1000, 0}, {INT32_MIN, 1000, 0}};
    c.points = {{INT32_MIN, 1000, 0}, {INT32_MIN, -4000, 0}, {INT32_MIN + 3000, -4000, 0}};
    spec.roads = {a, b, c};
    const gt::RoutePtr route = gt::buildRoute(spec);
    if (route == nullptr) GTEST_SKIP() << "the route reader refuses such points";
    ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
    ASSERT_NE(RouteSou_SegIndexOf(route.get()), nullptr);
    const tagGPOINT cars[] = {{INT32_MAX - 100, 1200, 0}, {INT32_MIN + 100, -3000, 0}, {0, 1000, 0}, {0, 0, 0}};
    for (const tagGPOINT &p : cars) {
        for (float h : {0.0f, 180.0f, 270.0f}) {
            for (int32_t cur : {0, 1}) {
                tagVMCARLOC car{};
                car.bValid = 1;
                car.x = p.x;
                car.y = p.y;
                car.fHeading = h;
                const Answer got = search(route.get(), car, 80000, cur, 0);
                const Answer want = scanEverySegment(*route, car, 80000, cur, 0, g_pstGuideParam->nWideSearch);
                expectSame(got, want, "edge car " + std::to_string(p.x) + "," + std::to_string(p.y));
            }
        }
    }
}

}  // namespace
