// Driving-state tracking and the per-tick progress: angle classes, the
// local and wide route search, the deviation level's steps, the parallel
// road, the deviation check, over-speed, branch roads and the remaining
// distances, a route ending on a ramp and routes that drive one road twice,
// on hand-made routes read back by the route module. Expected
// values come from the rules' numbers and from geometry computed here (the
// engine's distance of a point to a segment, road lengths summed by class).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/rsou.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"

namespace {

namespace gt = navi::guidetest;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

// ---- Helpers ------------------------------------------------------------------------------

// The point on a course from p at which the engine's distance to p is
// exactly metres (scores are whole metres plus the angle class).
tagGPOINT atEngineDistance(const tagGPOINT &p, double course, int32_t metres)
{
    const double r = course * 3.14159265358979323846 / 180.0;
    for (double d = metres - 1.5; d < metres + 1.5; d += 0.005) {
        const tagGPOINT q = gt::offset(p, std::cos(r) * d, std::sin(r) * d);
        if (Math_CalcDistance(p.x, p.y, q.x, q.y) == metres) return q;
    }
    ADD_FAILURE() << "no point at " << metres << " m";
    return p;
}

tagVMCARLOC carAt(const tagGPOINT &p, float heading, float kmh = 50.0f, tagGVAEOBJECTID bound = {})
{
    tagVMCARLOC c{};
    c.bValid = 1;
    c.x = p.x;
    c.y = p.y;
    c.fHeading = heading;
    c.fSpeed = kmh;
    c.stRoadID = bound;
    return c;
}

std::u16string text16(const GCHAR *s)
{
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
}

// Guidance initialised, one hand-made route guided.
class Tracking : public ::testing::Test {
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
        route_.reset();
        navi::fake::reset();
    }
    void start(const gt::RouteSpec &spec)
    {
        route_ = gt::buildRoute(spec);
        ASSERT_NE(route_, nullptr);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
    }
    tagVMGUIDEPROGRESS &progress() { return g_pstGuideState->stProgress; }
    int32_t tick(const tagVMCARLOC &car, int32_t intermediate)
    {
        time_ += intermediate != 0 ? 200u : 1000u;
        tagVMCARLOC copy = car;
        return guide_SetLocInfo(time_, &copy, nullptr, intermediate);
    }
    // Feeds one step of a noisy walk; *toEnds gets the true position's
    // distance to the nearer end of its road. A fix may be refused only next
    // to a junction, where noise can put it behind the start of the road the
    // car was placed on: false then.
    bool feed(const gt::CarStep &s, double *toEnds)
    {
        time_ = s.time;
        tagVMCARLOC car = s.loc;
        const tagGUIDEROAD &tr = route_->stMem.pstRoads[s.road];
        *toEnds = std::min(gt::metresBetween(s.truth, tr.pstPoints[0]),
                           gt::metresBetween(s.truth, tr.pstPoints[tr.usPointCount - 1]));
        if (guide_SetLocInfo(s.time, &car, nullptr, s.intermediate) == GUIDE_OK) return true;
        EXPECT_LT(*toEnds, 20.0) << "refused at " << s.along;
        return false;
    }
    gt::RoutePtr route_;
    uint32_t time_ = 0;
};

// ---- Angle classes ----------------------------------------------------------------------------

// Against a segment running east (direction 360) the difference is 360
// minus the heading, so every difference 1-360 is reachable unwrapped.
TEST(RouteSouAngle, ClassByDifference)
{
    const tagGPOINT a = gt::kOrigin;
    const tagGPOINT b = gt::offset(a, 100, 0);
    struct Row {
        int32_t d;
        int32_t cls;
    };
    const Row rows[] = {{1, 1},   {19, 1},  {20, 2},  {45, 2},  {46, 5},  {134, 5}, {135, 0}, {136, 0},
                        {180, 0}, {225, 0}, {226, 5}, {314, 5}, {315, 2}, {340, 2}, {341, 1}, {360, 1}};
    for (const Row &r : rows)
        EXPECT_EQ(RouteSou_Angle(a.x, a.y, b.x, b.y, static_cast<float>(360 - r.d)), r.cls) << "difference " << r.d;
    // Headings outside 0-360 are the same courses.
    EXPECT_EQ(RouteSou_Angle(a.x, a.y, b.x, b.y, -10.0f), 1);
    EXPECT_EQ(RouteSou_Angle(a.x, a.y, b.x, b.y, 720.0f + 180.0f), 0);
    // A segment of one point matches every heading; no heading matches nothing.
    EXPECT_EQ(RouteSou_Angle(a.x, a.y, a.x, a.y, 123.0f), 1);
    EXPECT_EQ(RouteSou_Angle(a.x, a.y, b.x, b.y, std::nanf("")), 0);
}

// The segment's direction is its true course: a true 45-degree segment at
// 57.7 N (28 degrees in raw coordinates) is along a car heading 64 degrees
// (difference 19) and near, not along, a heading 66 (difference 21).
TEST(RouteSouAngle, DirectionIsTheTrueCourse)
{
    const tagGPOINT a = gt::kOrigin;
    const tagGPOINT b = gt::offset(a, 300, 300);
    EXPECT_NEAR(gt::courseOf(a, b), 45.0, 0.1);
    EXPECT_EQ(RouteSou_Angle(a.x, a.y, b.x, b.y, 64.0f), 1);
    EXPECT_EQ(RouteSou_Angle(a.x, a.y, b.x, b.y, 66.0f), 2);
    EXPECT_EQ(RouteSou_Angle(a.x, a.y, b.x, b.y, 45.0f + 136.0f), 0);
    // Opposite headings never match, whatever the segment.
    for (double course = 0; course < 360; course += 15) {
        const tagGPOINT q = gt::offset(a, 200 * std::cos(course * M_PI / 180), 200 * std::sin(course * M_PI / 180));
        EXPECT_EQ(RouteSou_Angle(a.x, a.y, q.x, q.y, static_cast<float>(std::fmod(course + 180.0, 360.0))), 0)
            << course;
    }
}

// ---- Route search ----------------------------------------------------------------------------

// A loop: road 0 east, up, back west, down, and road 4 east again 15 m north
// of road 0. A car beside road 0 heading east scores its distance + 1 there;
// with 9 the local search keeps it on road 0, with 10 the wide search runs
// and finds road 4 nearer.
gt::RouteSpec loopRoute()
{
    gt::RouteSpec spec;
    const tagGPOINT o = gt::kOrigin;
    const double legs[][2] = {{0, 200}, {90, 30}, {180, 200}, {270, 15}, {0, 200}};
    tagGPOINT at = o;
    for (const auto &leg : legs) {
        gt::RoadSpec road;
        road.points = gt::line(at, 11, leg[1] / 10.0, leg[0]);
        at = road.points.back();
        spec.roads.push_back(road);
    }
    return spec;
}

TEST_F(Tracking, LocalSearchAcceptsNineNotTen)
{
    start(loopRoute());
    const tagGPOINT mid = gt::offset(gt::kOrigin, 100, 0);
    for (int32_t score : {9, 10}) {
        const tagGPOINT c = atEngineDistance(mid, 90.0, score - 1);
        tagVMCARLOC car = carAt(c, 0.0f);
        tagVMMATCHRESULT m{};
        ASSERT_EQ(RouteSou_GetVertPoint(route_.get(), &car, 2500, &m), 1) << score;
        // Road 4 lies 15 m north of road 0: closer than score - 1.
        const tagGPOINT onRoad4 = {c.x, route_->stMem.pstRoads[4].pstPoints[0].y, 0};
        const int32_t toRoad4 = Math_CalcDistance(c.x, c.y, onRoad4.x, onRoad4.y);
        ASSERT_LT(toRoad4 + 1, score);
        if (score == 9) {
            EXPECT_EQ(m.nRoad, 0);
            EXPECT_EQ(m.nScore, 9);
            EXPECT_EQ(m.nX, c.x);
            EXPECT_EQ(m.nY, gt::kOrigin.y);
        } else {
            EXPECT_EQ(m.nRoad, 4);
            EXPECT_EQ(m.nScore, toRoad4 + 1);
        }
    }
}

// The wide search sees roads whose boxes overlap the square of half-side
// radius x 100 around the car; the deviation level's radius is capped at 800
// (a square of 80,000 millionths of a degree). Road 2 runs 84,986 units
// (9,450 m) north of the car: found with a square of 90,000, not of 80,000,
// and not with a radius entry of 900.
TEST_F(Tracking, RadiusAbove800IsUsedAs800)
{
    const tagGPOINT o = gt::kOrigin;
    gt::RouteSpec spec;
    gt::RoadSpec r0, r1, r2;
    r0.points = {gt::offset(o, 30000, 0), gt::offset(o, 30000, 100)};
    r1.points = {r0.points.back(), gt::offset(o, 30000, 9450)};
    r2.points = {r1.points.back(), gt::offset(o, -500, 9450)};
    spec.roads = {r0, r1, r2};
    start(spec);
    g_pstGuideParam->nWideSearch = 100000;
    const int32_t north = route_->stMem.pstRoads[2].pstPoints[0].y - o.y;
    ASSERT_GT(north, 80000);
    ASSERT_LT(north, 90000);
    tagVMCARLOC car = carAt(o, 60.0f);
    g_pstGuideState->stCar = car;
    tagVMMATCHRESULT m{};
    ASSERT_EQ(RouteSou_GetVertPoint(route_.get(), &car, 90000, &m), 1);
    EXPECT_EQ(m.nRoad, 2);
    ASSERT_EQ(RouteSou_GetVertPoint(route_.get(), &car, 80000, &m), 1);
    EXPECT_EQ(m.nRoad, 0);

    for (int32_t entry : {800, 900, 5000}) {
        progress().nLevel = 3;
        progress().anRadius[3] = entry;
        progress().nRoad = 0;
        progress().nSeg = 0;
        RouteSou_GetMatchRoad(route_.get(), &car, &m, 1);
        EXPECT_EQ(m.nRoad, 0) << entry;
    }
}

// ---- The search against a plain scan ------------------------------------------------------------

// The route point search written as the rules read, scanning every segment
// in route order with the engine's distance and angle class (the foot taken
// with x scaled by the cosine of the car's latitude): the kernel's search
// skips most segments and must still find the same place.
struct PlainResult {
    int32_t found = 0;
    int32_t road = -1;
    int32_t seg = -1;
    int32_t score = 0;
};

PlainResult plainSearch(const tagGUIDEROUTE &r, const tagVMCARLOC &car, int32_t radius, int32_t cur, int32_t curSeg,
                        int32_t wideLimit)
{
    constexpr int32_t kNone = RSOU_NO_SCORE;
    const double scale = std::cos(car.y / 1e6 * 3.14159265358979323846 / 180.0);
    struct Cand {
        int32_t road, seg, score;
    };
    int32_t best = kNone, vbest = kNone, vroad = -1, vseg = -1;
    std::vector<Cand> cands;
    bool footFound = false;
    const auto scan = [&](int32_t i, int32_t from, bool wide) {
        const tagGUIDEROAD &road = r.stMem.pstRoads[i];
        for (int32_t k = from; k + 1 < road.usPointCount; ++k) {
            const tagGPOINT &a = road.pstPoints[k], &b = road.pstPoints[k + 1];
            const double bx = (double(b.x) - a.x) * scale, by = double(b.y) - a.y;
            const double ux = (double(car.x) - a.x) * scale, uy = double(car.y) - a.y;
            const double len2 = bx * bx + by * by;
            const double t = len2 > 0 ? (ux * bx + uy * by) / len2 : 0;
            const bool inside = len2 > 0 ? (t >= 0 && t <= 1) : (car.x == a.x && car.y == a.y);
            const int32_t cls = RouteSou_Angle(a.x, a.y, b.x, b.y, car.fHeading);
            if (cls == RSOU_ANGLE_OPPOSITE) continue;
            if (inside) {
                footFound = true;
                const int32_t fx = a.x + int32_t(std::lround(t * (double(b.x) - a.x)));
                const int32_t fy = a.y + int32_t(std::lround(t * (double(b.y) - a.y)));
                const int32_t score = Math_CalcDistance(car.x, car.y, fx, fy) + cls;
                if (score < best) {
                    best = score;
                    cands.assign(1, {i, k, score});
                } else if (wide && score == best) {
                    cands.push_back({i, k, score});
                }
            } else {
                const int32_t score = Math_CalcDistance(a.x, a.y, car.x, car.y) + cls;
                if (score < vbest) {
                    vbest = score;
                    vroad = i;
                    vseg = k;
                }
            }
        }
    };
    const int32_t n = r.nRoadCount;
    const int32_t firstSeg = curSeg > 0 ? curSeg - 1 : 0;
    scan(cur, firstSeg, false);
    if (cur + 1 < n) scan(cur + 1, 0, false);
    if (!footFound && cur < n - 2) scan(cur + 2, 0, false);
    if (best < RSOU_LOCAL_ACCEPT) return {1, cands[0].road, cands[0].seg, best};
    if (vbest < RSOU_LOCAL_ACCEPT) return {1, vroad, vseg, vbest};
    const int64_t h = radius;
    for (int32_t i = cur + 2; i < n; ++i) {
        const tagGRECT &box = r.stMem.pstRoads[i].stBox;
        if (box.left <= car.x + h && box.right >= car.x - h && box.bottom <= car.y + h && box.top >= car.y - h)
            scan(i, 0, true);
    }
    if (best > wideLimit) return {vbest < RSOU_LOCAL_ACCEPT ? 1 : 0, vroad, vseg, vbest};
    if (vbest < RSOU_LOCAL_ACCEPT && vbest < best) return {1, vroad, vseg, vbest};
    for (const Cand &c : cands)
        if (c.road > cur || (c.road == cur && c.seg >= firstSeg)) return {1, c.road, c.seg, best};
    return {};
}

// Cars scattered over and around a zigzag of 300 roads (near, beside and far
// from it, every heading), with the car's progress anywhere on the route and
// square sizes from the start radius to the largest: the kernel's search
// finds what the plain scan finds. Where the two differ the plain scan saw a
// tie within a metre (the kernel rounds the latitude of its plane work to a
// thousandth of a degree), which at most a few cars may meet.
TEST_F(Tracking, SearchFindsWhatThePlainScanFinds)
{
    start(gt::zigzagRoute(300, 8));
    const tagGUIDEROUTE &r = *route_;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int32_t> roadOf(0, r.nRoadCount - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t radii[] = {2500, 5000, 30000, 80000};
    const double offsets[] = {0.0, 3.0, 12.0, 60.0, 400.0, 3000.0};
    int32_t cases = 0, differ = 0, found = 0;
    for (int32_t n = 0; n < 4000; ++n) {
        const int32_t on = roadOf(rng);
        const tagGUIDEROAD &road = r.stMem.pstRoads[on];
        const int32_t k = static_cast<int32_t>(unit(rng) * (road.usPointCount - 1));
        const tagGPOINT &a = road.pstPoints[k], &b = road.pstPoints[k + 1];
        const double t = unit(rng), off = offsets[n % 6], course = unit(rng) * 360.0;
        const tagGPOINT base = {a.x + int32_t(t * (b.x - a.x)), a.y + int32_t(t * (b.y - a.y)), 0};
        const tagGPOINT p = gt::offset(base, off * std::cos(course), off * std::sin(course));
        const float heading = n % 3 == 0 ? static_cast<float>(gt::courseOf(a, b)) : static_cast<float>(course);
        tagVMCARLOC car = carAt(p, heading);
        const int32_t cur = std::max(0, on - static_cast<int32_t>(unit(rng) * 3));
        const int32_t curSeg = cur == on ? k : static_cast<int32_t>(unit(rng) * (r.stMem.pstRoads[cur].usPointCount - 1));
        const int32_t radius = radii[(n / 6) % 4];
        progress().nRoad = cur;
        progress().nSeg = curSeg;
        tagVMMATCHRESULT m{};
        const int32_t got = RouteSou_GetVertPoint(route_.get(), &car, radius, &m);
        const PlainResult want = plainSearch(r, car, radius, cur, curSeg, g_pstGuideParam->nWideSearch);
        ++cases;
        found += want.found;
        if (got == want.found && m.nRoad == want.road && m.nSeg == want.seg && m.nScore == want.score) continue;
        ++differ;
        EXPECT_EQ(got, want.found) << "case " << n;
        EXPECT_LE(std::abs(m.nScore - want.score), 1) << "case " << n << " road " << m.nRoad << "/" << want.road;
    }
    RecordProperty("differ", differ);
    EXPECT_GT(found, cases / 3);
    EXPECT_LE(differ, cases / 200);
}

// ---- Deviation level ----------------------------------------------------------------------------

// Full-tick matches and misses on three straight 200 m roads. A car behind
// the start (on the line, heading east) only has vertex scores: a miss with
// score distance + 1. A car beside road 0 is found with its distance + 1.
struct LevelRow {
    const char *what;
    bool beside;        // beside road 0 (found), else behind the start (a miss)
    int32_t score;
    int32_t level;      // before
    int32_t radius;     // radius entry of that level before (entry 0 is always 25)
    int32_t misses;     // consecutive misses before
    int32_t intermediate;
    int32_t result;
    int32_t levelAfter;
    int32_t radiusAfter;  // radius entry of the level after, -1 unchanged
};

TEST_F(Tracking, DeviationLevelSteps)
{
    start(gt::parallelPair().route);
    const LevelRow rows[] = {
        {"far miss from level 0 jumps to 3", false, 201, 0, 25, 0, 0, 0, 3, 100},
        {"far miss from level 1 goes to 2", false, 201, 1, 40, 0, 0, 0, 2, 100},
        {"far miss from level 3 goes to 4", false, 201, 3, 100, 0, 0, 0, 4, 100},
        {"far miss at the highest level stays", false, 201, 4, 100, 0, 0, 0, 4, 100},
        {"a miss of 200 is not far", false, 200, 3, 250, 0, 0, 0, 2, 205},
        {"miss of 150 inside the radius settles", false, 150, 2, 300, 0, 0, 0, 2, 155},
        {"miss of 150 after 15 misses raises", false, 150, 2, 300, 15, 0, 0, 3, 155},
        {"miss of 150 after 14 misses settles", false, 150, 2, 300, 14, 0, 0, 2, 155},
        {"miss of 150 beyond the radius raises", false, 150, 3, 100, 0, 0, 0, 4, 155},
        {"miss of 150 lowers a high level", false, 150, 4, 300, 0, 0, 0, 3, 155},
        {"intermediate misses change nothing", false, 201, 0, 25, 0, 1, 0, 0, -1},
        {"on the road within the radius", true, 21, 0, 25, 0, 0, 1, 0, -1},
        {"found beyond the radius raises", true, 31, 0, 25, 0, 0, 1, 1, 36},
        {"found at 61 lowers level 3", true, 61, 3, 300, 0, 0, 0, 2, 66},
        {"found at 61 keeps level 2", true, 61, 2, 300, 0, 0, 0, 2, 66},
        {"found at 41 near the radius keeps", true, 41, 3, 45, 0, 0, 0, 3, 45},
    };
    const tagGPOINT o = gt::kOrigin;
    for (const LevelRow &row : rows) {
        SCOPED_TRACE(row.what);
        const tagGPOINT c = row.beside ? atEngineDistance(gt::offset(o, 100, 0), 90.0, row.score - 1)
                                       : atEngineDistance(o, 180.0, row.score - 1);
        tagVMCARLOC car = carAt(c, 0.0f);
        g_pstGuideState->stCar = car;
        tagVMGUIDEPROGRESS &p = progress();
        p.nRoad = 0;
        p.nSeg = 0;
        std::memset(p.anRadius, 0, sizeof(p.anRadius));
        p.nLevel = row.level;
        p.anRadius[row.level] = row.radius;
        p.nMissCount = row.misses;
        tagVMMATCHRESULT m{};
        EXPECT_EQ(RouteSou_GetMatchRoad(route_.get(), &car, &m, row.intermediate), row.result);
        EXPECT_EQ(m.nScore, row.score);
        EXPECT_EQ(p.nLevel, row.levelAfter);
        if (row.radiusAfter >= 0) {
            EXPECT_EQ(p.anRadius[p.nLevel], row.radiusAfter);
        }
        if (!row.beside) {
            EXPECT_EQ(p.nMissCount, row.intermediate != 0 ? row.misses : row.misses + 1);
        } else if (row.intermediate == 0) {
            EXPECT_EQ(p.nMissCount, 0);
        }
        EXPECT_EQ(p.anRadius[0], GUIDE_RADIUS_START);
    }
}

// The deviation check of the middle layer with the map's bound road.
TEST_F(Tracking, CheckDeviate)
{
    gt::RouteSpec spec = gt::parallelPair().route;
    route_ = gt::buildRoute(spec);
    ASSERT_NE(route_, nullptr);
    // The start binding: the start road at 30 m from its start, along its points.
    tagGUIDEROUTEPOINT &b = route_->astPoint[0];
    b.stKey = route_->stMem.pstRoads[0].stKey;
    b.unSense = 0;
    b.unPosition = 30;
    ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
    const tagGPOINT first = route_->stMem.pstRoads[0].pstPoints[0];

    auto bound = [&](const tagGVAEOBJECTID &id, int32_t along, int32_t sense, const tagGPOINT &at, int32_t dis) {
        tagVMBINDROADINFO r{};
        r.stLinkID = gt::mapRoadId(id);
        r.alValue[0] = along;
        r.alValue[1] = sense;
        r.stPoint2 = {at.x, at.y};
        r.lDistance = dis;
        return r;
    };
    const tagGVAEOBJECTID start = route_->stMem.pstRoads[0].stKey;
    const tagGVAEOBJECTID other = gt::defaultKey(77);
    const tagGPOINT far = atEngineDistance(first, 0.0, 150);
    const tagGPOINT near = atEngineDistance(first, 0.0, 59);
    struct Row {
        const char *what;
        tagVMBINDROADINFO rec;
        bool deviated;
    };
    const Row rows[] = {
        {"another road", bound(other, 10, 0, far, 5), true},
        {"another road, binding value 89", bound(other, 10, 0, far, 89), true},
        {"another road, binding value 90", bound(other, 10, 0, far, 90), false},
        {"start road near its first point", bound(start, 200, 0, near, 5), false},
        {"start road, 59 m from the binding", bound(start, 89, 0, far, 5), false},
        {"start road, 60 m from the binding", bound(start, 90, 0, far, 5), true},
        {"start road, 59 m before the binding", bound(start, -29, 0, far, 5), false},
        {"start road driven against its points", bound(start, 30, 1, near, 5), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        g_pstGuideInfo->stNavi.nCode = 0;
        progress().nLevel = 0;
        const int32_t result = guide_CheckDeviate(const_cast<tagVMBINDROADINFO *>(&row.rec));
        if (row.deviated) {
            EXPECT_EQ(result, GUIDE_OK);
            EXPECT_EQ(progress().nLevel, GUIDE_DEF_DEVIATE_LEVELS);
            EXPECT_EQ(g_pstGuideInfo->stNavi.nCode, static_cast<int32_t>(mc::kCodeDeviated));
            EXPECT_EQ(guide_IsNeedToCheckDeviate(), GUIDE_OK);
        } else {
            EXPECT_EQ(result, GUIDE_FAIL);
            EXPECT_EQ(progress().nLevel, 2);
            EXPECT_EQ(g_pstGuideInfo->stNavi.nCode, 0);
            EXPECT_EQ(guide_IsNeedToCheckDeviate(), GUIDE_FAIL);
        }
    }
    EXPECT_EQ(RouteSou_CheckDeviate(nullptr), GUIDE_FAIL);
}

// ---- Parallel road ------------------------------------------------------------------------------

// A car 15 m north of road 1 (a score of 16: on the route), bound by the
// map to another road: the 21st consecutive full tick on it makes the
// deviation check due; intermediate ticks do not count, a tick bound to the
// route road starts the count again.
TEST_F(Tracking, ParallelRoadOnTheTwentyFirstFullTick)
{
    const gt::ParallelPair pair = gt::parallelPair();
    start(pair.route);
    const tagGVAEOBJECTID onRoute = gt::mapRoadId(route_->stMem.pstRoads[1].stKey);
    auto at = [&](int32_t k) { return gt::offset(pair.parallelLine[0], 10.0 + 3.0 * k, 0.0); };
    int32_t k = 0;
    // Nine full ticks on the parallel road, one on the route road, then 20
    // more full ticks with intermediate ticks between them.
    for (; k < 9; ++k) ASSERT_EQ(tick(carAt(at(k), 0.0f, 50.0f, pair.parallelKey), 0), GUIDE_OK);
    ASSERT_EQ(tick(carAt(at(k++), 0.0f, 50.0f, onRoute), 0), GUIDE_OK);
    EXPECT_EQ(progress().nParallelCount, 0);
    for (int32_t full = 1; full <= 21; ++full) {
        const int32_t result = tick(carAt(at(k++), 0.0f, 50.0f, pair.parallelKey), 0);
        tick(carAt(at(k++), 0.0f, 50.0f, pair.parallelKey), 1);
        if (full <= 20) {
            EXPECT_EQ(result, GUIDE_OK) << full;
            EXPECT_EQ(guide_IsNeedToCheckDeviate(), GUIDE_FAIL) << full;
            EXPECT_EQ(progress().nLevel, 0) << full;
        } else {
            EXPECT_EQ(result, GUIDE_FAIL);
            EXPECT_EQ(progress().nLevel, GUIDE_DEF_DEVIATE_LEVELS);
            EXPECT_EQ(guide_IsNeedToCheckDeviate(), GUIDE_OK);
        }
    }
    EXPECT_EQ(progress().nRoad, 1);
}

// Near a road end the map may bind the car to the neighbouring route road:
// within 4 m of the joint that is no parallel road.
TEST_F(Tracking, ParallelCountIgnoresTheNeighbourAtTheJoint)
{
    const gt::ParallelPair pair = gt::parallelPair();
    start(pair.route);
    tagGUIDEROUTE *r = route_.get();
    const tagGPOINT joint = r->stMem.pstRoads[1].pstPoints[0];
    struct Row {
        double east;            // of the joint, on road 1
        int32_t boundRoad;      // route road the map binds
        int32_t countAfter;
    };
    const Row rows[] = {{3.0, 0, 0}, {6.0, 0, 1}, {3.0, 2, 1}, {3.0, 1, 0}};
    for (const Row &row : rows) {
        progress().nParallelCount = 0;
        g_pstGuideState->stCar = carAt(joint, 0.0f, 50.0f, gt::mapRoadId(r->stMem.pstRoads[row.boundRoad].stKey));
        const tagGPOINT foot = gt::offset(joint, row.east, 0.0);
        const tagVMMATCHRESULT m = {1, 0, foot.x, foot.y, 0, 1};
        EXPECT_EQ(RouteSou_IsParallelRoad(g_pstGuideState, r, &m), 0);
        EXPECT_EQ(progress().nParallelCount, row.countAfter) << row.east << " bound " << row.boundRoad;
    }
    // No bound road: nothing counted.
    progress().nParallelCount = 7;
    g_pstGuideState->stCar = carAt(joint, 0.0f);
    const tagVMMATCHRESULT m = {1, 0, joint.x, joint.y, 0, 1};
    EXPECT_EQ(RouteSou_IsParallelRoad(g_pstGuideState, r, &m), 0);
    EXPECT_EQ(progress().nParallelCount, 7);
}

// ---- Over-speed --------------------------------------------------------------------------------

struct SpeedRow {
    uint8_t cls;
    float kmh;
    bool simulating;
    bool warns;
};

TEST_F(Tracking, OverSpeedOnTheFirstAndTenthFullTick)
{
    const SpeedRow rows[] = {{rc::kClassMotorway, 121.0f, false, true},  {rc::kClassMotorway, 120.9f, false, false},
                             {rc::kClassPrimary, 81.0f, false, true},    {rc::kClassPrimary, 80.0f, false, false},
                             {rc::kClassMotorway, 130.0f, true, false}};
    const std::u16string warning = u"您已超速行驶";
    for (const SpeedRow &row : rows) {
        SCOPED_TRACE(std::to_string(row.cls) + " at " + std::to_string(row.kmh));
        gt::RouteSpec spec;
        gt::RoadSpec road;
        road.points = gt::line(gt::kOrigin, 60, 10.0, 0.0);
        road.cls = row.cls;
        spec.roads = {road, road};
        spec.roads[1].points = gt::line(road.points.back(), 60, 10.0, 0.0);
        guide_StopGuide();
        start(spec);
        navi::fake::setResult("sim_IsSimulating", row.simulating ? 1 : 0);
        std::vector<int32_t> warned;
        for (int32_t full = 1; full <= 12; ++full) {
            const tagGPOINT at = gt::offset(gt::kOrigin, 20.0 * full, 0.0);
            tick(carAt(at, 0.0f, row.kmh), 0);
            if (text16(progress().szPending) == warning) warned.push_back(full);
            // An intermediate tick neither counts nor resets.
            tick(carAt(gt::offset(at, 5.0, 0.0), 0.0f, row.kmh), 1);
        }
        EXPECT_EQ(warned, row.warns ? std::vector<int32_t>({1, 10}) : std::vector<int32_t>{});
        // Back to the limit and above again: the first tick warns again.
        if (row.warns && !row.simulating) {
            tick(carAt(gt::offset(gt::kOrigin, 300, 0), 0.0f, 50.0f), 0);
            tick(carAt(gt::offset(gt::kOrigin, 310, 0), 0.0f, row.kmh), 0);
            EXPECT_EQ(text16(progress().szPending), warning);
        }
    }
}

// ---- Remaining distances -------------------------------------------------------------------------

// Roads of classes 1, 2, 3, 5, 7 (one per statistics bucket) with the
// attribute bits counted; lengths from the points, as the route module stores
// them.
gt::RouteSpec bucketRoute()
{
    gt::RouteSpec spec;
    const uint8_t classes[] = {1, 2, 3, 5, 7, 4, 6};
    const uint8_t attrs[] = {GUIDE_RD_ATTR_LIGHT, GUIDE_RD_ATTR_BIT1, 0, GUIDE_RD_ATTR_LIGHT | GUIDE_RD_ATTR_BIT1, 0, 0,
                             GUIDE_RD_ATTR_LIGHT};
    tagGPOINT at = gt::kOrigin;
    for (size_t i = 0; i < 7; ++i) {
        gt::RoadSpec road;
        road.points = gt::line(at, 6, 17.0 + 3.0 * static_cast<double>(i), 0.0);
        road.cls = classes[i];
        road.attr = attrs[i];
        at = road.points.back();
        spec.roads.push_back(road);
    }
    return spec;
}

TEST_F(Tracking, RemainingStatisticsByBucket)
{
    start(bucketRoute());
    tagGUIDEROUTE *r = route_.get();
    // Expected totals and travelled values, word by word, from the roads.
    const auto bucket = [](uint8_t c) { return navi::guideroute::statWordOfClass(c); };
    int32_t totals[GUIDE_STAT_WORDS] = {};
    for (int32_t i = 0; i < r->nRoadCount; ++i) {
        const tagGUIDEROAD &road = r->stMem.pstRoads[i];
        totals[GUIDE_STAT_TOTAL] += road.usLength;
        totals[bucket(road.ucClass)] += road.usLength;
        totals[GUIDE_STAT_COUNT_BIT1] += (road.ucRoadFlags & GUIDE_RD_ATTR_BIT1) != 0;
        totals[GUIDE_STAT_COUNT_LIGHT] += (road.ucRoadFlags & GUIDE_RD_ATTR_LIGHT) != 0;
    }
    for (int32_t w = GUIDE_STAT_TOTAL; w <= GUIDE_STAT_COUNT_LIGHT; ++w) {
        if (w != GUIDE_STAT_PLAN_B) {
            ASSERT_EQ(r->stGuideWork.anStat[w], totals[w]) << "total word " << w;
        }
    }

    const int32_t road = 3;
    const int32_t seg = 2;
    const int32_t metres = 7;
    int32_t done[GUIDE_STAT_WORDS] = {};
    for (int32_t i = 0; i < road; ++i) {
        const tagGUIDEROAD &rd = r->stMem.pstRoads[i];
        done[GUIDE_STAT_TOTAL] += rd.usLength;
        done[bucket(rd.ucClass)] += rd.usLength;
        done[GUIDE_STAT_COUNT_BIT1] += (rd.ucRoadFlags & GUIDE_RD_ATTR_BIT1) != 0;
        done[GUIDE_STAT_COUNT_LIGHT] += (rd.ucRoadFlags & GUIDE_RD_ATTR_LIGHT) != 0;
    }
    const tagGUIDEROAD &cur = r->stMem.pstRoads[road];
    int32_t pointDm = 0;
    for (int32_t k = 0; k < seg; ++k)
        pointDm += Math_CalcDistanceDM(cur.pstPoints[k].x, cur.pstPoints[k].y, cur.pstPoints[k + 1].x,
                                       cur.pstPoints[k + 1].y);
    done[GUIDE_STAT_TOTAL] += metres + pointDm / 10;
    done[bucket(cur.ucClass)] += metres + pointDm / 10;

    ASSERT_EQ(RouteSou_UpdateDis(r, road, seg, metres), GUIDE_OK);
    const int32_t *stat = r->stGuideWork.anStat;
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_TOTAL], totals[GUIDE_STAT_TOTAL] - done[GUIDE_STAT_TOTAL]);
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_CLASS1], totals[GUIDE_STAT_CLASS1] - done[GUIDE_STAT_CLASS1]);
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_CLASS2], totals[GUIDE_STAT_CLASS2] - done[GUIDE_STAT_CLASS2]);
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_CLASS34], totals[GUIDE_STAT_CLASS34] - done[GUIDE_STAT_CLASS34]);
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_CLASS56], totals[GUIDE_STAT_CLASS56] - done[GUIDE_STAT_CLASS56]);
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_OTHER], totals[GUIDE_STAT_OTHER] - done[GUIDE_STAT_OTHER]);
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_COUNT_BIT1], totals[GUIDE_STAT_COUNT_BIT1] - done[GUIDE_STAT_COUNT_BIT1]);
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_COUNT_LIGHT], totals[GUIDE_STAT_COUNT_LIGHT] - done[GUIDE_STAT_COUNT_LIGHT]);
    // The first road (class 1) is behind the car: nothing of class 1 remains.
    EXPECT_EQ(stat[GUIDE_STAT_REMAIN_CLASS1], 0);

    // Up to a way point at the end of road 5: totals of roads 0-5 minus the
    // travelled values; the result is its number + 1.
    r->nPointCount = 3;
    r->astPoint[1].nX = r->stMem.pstRoads[5].pstPoints[5].x;
    r->astPoint[1].nY = r->stMem.pstRoads[5].pstPoints[5].y;
    r->anRoadIndex[1] = 5;
    tagGUIDESTATREC rec;
    EXPECT_EQ(RouteSou_UpdateDisEx(r, road, seg, metres, &rec), 2);
    int32_t upTo = 0;
    for (int32_t i = 0; i <= 5; ++i) upTo += r->stMem.pstRoads[i].usLength;
    EXPECT_EQ(rec.anStat[GUIDE_STAT_TOTAL], upTo);
    EXPECT_EQ(rec.anStat[GUIDE_STAT_REMAIN_TOTAL], upTo - done[GUIDE_STAT_TOTAL]);
    EXPECT_EQ(rec.anStat[GUIDE_STAT_REMAIN_OTHER], r->stMem.pstRoads[4].usLength);
    // Past the way point (or without one) the route's own block is copied.
    EXPECT_EQ(RouteSou_UpdateDisEx(r, 6, 0, 0, &rec), 0);
    EXPECT_EQ(std::memcmp(rec.anStat, r->stGuideWork.anStat, sizeof(rec.anStat)), 0);
    r->astPoint[1].nX = 0;
    EXPECT_EQ(RouteSou_UpdateDisEx(r, road, seg, metres, &rec), 0);
    EXPECT_EQ(RouteSou_UpdateDis(r, -1, 0, 0), GUIDE_FAIL);
    EXPECT_EQ(RouteSou_UpdateDis(r, r->nRoadCount, 0, 0), GUIDE_FAIL);
}

// ---- Branch roads --------------------------------------------------------------------------------

// Roads of 150 m ahead of the car are branch roads up to the branch-road
// distance (2,000 m: the roads whose start lies within it), except those whose
// attribute byte has bit 3; the window is restored afterwards.
TEST_F(Tracking, BranchRoadsBeforeARecalculation)
{
    gt::RouteSpec spec = gt::zigzagRoute(30, 16, gt::kOrigin, 4, 10.0);
    spec.roads[4].attr = GUIDE_RD_ATTR_NOT_BRANCH;
    start(spec);
    tagGUIDEROUTE *r = route_.get();
    tagVMGUIDESTATE &st = *g_pstGuideState;
    struct Row {
        int32_t remaining;
        int32_t kind78;
        int32_t recalcCount;
        bool collected;
    };
    const Row rows[] = {{5000, 1, 0, false}, {5001, 0, 0, true}, {5001, 1, 0, true}, {6000, 1, -1, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.remaining);
        st.nBranchCount = -7;  // untouched unless the rule runs
        st.nKind78Count = row.kind78;
        st.nRecalcCount = row.recalcCount;
        r->stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL] = row.remaining;
        EXPECT_EQ(guide_PrepareRecalculate(), GUIDE_OK);
        EXPECT_EQ(g_pstGuideParam->nBranchWindow, GUIDE_DEF_BRANCH_WINDOW);
        if (row.recalcCount < 0) {
            EXPECT_EQ(st.nBranchCount, -7);
            continue;
        }
        if (!row.collected) {
            EXPECT_EQ(st.nBranchCount, 0);
            continue;
        }
        // Expected: roads 1.. while the lengths summed before them stay below 2,000.
        std::vector<int32_t> want;
        int32_t sum = 0;
        for (int32_t i = progress().nRoad + 1; i < r->nRoadCount && sum < GUIDE_DEF_BRANCH_DISTANCE; ++i) {
            sum += r->stMem.pstRoads[i].usLength;
            if (i != 4 && want.size() < GUIDE_BRANCH_MAX) want.push_back(i);
        }
        ASSERT_EQ(st.nBranchCount, static_cast<int32_t>(want.size()));
        for (size_t k = 0; k < want.size(); ++k) {
            const tagGUIDEROAD &road = r->stMem.pstRoads[want[k]];
            EXPECT_EQ(st.astBranch[k].stRoadID.unObjectID, road.stKey.unObjectID);
            EXPECT_EQ(st.astBranch[k].nX, road.pstPoints[0].x);
            EXPECT_EQ(st.astBranch[k].nY, road.pstPoints[0].y);
            EXPECT_EQ(st.astBranch[k].nClass, road.ucClass);
            EXPECT_NE(st.astBranch[k].szName[0], 0);  // the unknown-road text at least
        }
    }
}

// ---- Progress along a route ------------------------------------------------------------------------

// Expected place of a fix: the nearest point of the roads around the true
// road (plain geometry in metres), as metres from the route start. With
// trueRoadOnly, of the true road alone (a road the route drives twice has
// the same geometry as its other occurrence).
double drivenByGeometry(const tagGUIDEROUTE &r, const gt::CarStep &s, int32_t *roadOut, bool trueRoadOnly = false)
{
    double best = 1e18;
    double driven = 0;
    int32_t start = 0;
    const int32_t around = trueRoadOnly ? 0 : 1;
    for (int32_t i = 0; i < r.nRoadCount; ++i) {
        const tagGUIDEROAD &road = r.stMem.pstRoads[i];
        if (i >= s.road - around && i <= s.road + around) {
            double along = 0;
            for (int32_t k = 0; k + 1 < road.usPointCount; ++k) {
                const tagGPOINT &a = road.pstPoints[k];
                const tagGPOINT &b = road.pstPoints[k + 1];
                const double len = gt::metresBetween(a, b);
                const double ax = 0, ay = 0;
                const double mx = gt::metresPerUnitX(a.y);
                const double bx = (b.x - a.x) * mx, by = (b.y - a.y) * gt::kMetresPerUnitY;
                const double cx = (s.loc.x - a.x) * mx, cy = (s.loc.y - a.y) * gt::kMetresPerUnitY;
                double t = len > 0 ? ((cx - ax) * bx + (cy - ay) * by) / (len * len) : 0;
                t = t < 0 ? 0 : t > 1 ? 1 : t;
                const double d = std::hypot(cx - t * bx, cy - t * by);
                if (d < best) {
                    best = d;
                    driven = start + along + t * len;
                    *roadOut = i;
                }
                along += len;
            }
        }
        start += road.usLength;
    }
    return driven;
}

// A zigzag of 40 roads driven at 50 km/h with 5 m noise: the road index never
// goes back, the remaining length is the route length minus the distance
// driven (within 3 m, away from the corners), the next-maneuver block names
// the next road that ends at a turn, the time to it falls, the level stays 0.
TEST_F(Tracking, ProgressAlongAZigzag)
{
    const gt::RouteSpec spec = gt::zigzagRoute(40, 6, gt::kOrigin, 3, 20.0);
    start(spec);
    const tagGUIDEROUTE &r = *route_;
    int32_t total = 0;
    for (int32_t i = 0; i < r.nRoadCount; ++i) total += r.stMem.pstRoads[i].usLength;
    ASSERT_EQ(r.stGuideWork.anStat[GUIDE_STAT_TOTAL], total);

    gt::CarWalk walk(r, 50.0, 200, 5.0, 3);
    gt::CarStep s;
    int32_t lastRoad = 0;
    int32_t checked = 0;
    int32_t lastManeuver = -1;
    int32_t lastTime = 0;
    int32_t failed = 0;
    while (walk.next(&s)) {
        double toEnds = 0;
        if (!feed(s, &toEnds)) {
            ++failed;
            continue;
        }
        const tagVMGUIDEPROGRESS &p = progress();
        ASSERT_GE(p.nRoad, lastRoad);
        lastRoad = p.nRoad;
        EXPECT_EQ(p.nLevel, 0);
        if (s.intermediate != 0) continue;
        // The next maneuver: the first road at or after the car's that carries a code.
        int32_t next = r.nRoadCount - 1;
        for (int32_t i = p.nRoad; i < r.nRoadCount; ++i)
            if (r.stMem.pstRoads[i].nMarker != 0) {
                next = i;
                break;
            }
        const tagVMNAVIINFO &n = g_pstGuideInfo->stNavi;
        EXPECT_EQ(n.nRoad, next);
        EXPECT_EQ(n.nCode, r.stMem.pstRoads[next].nMarker);
        if (next < r.nRoadCount - 1 && n.nCode != static_cast<int32_t>(mc::kCodeStart)) {
            const mc::ManeuverRow *row = mc::rowOfCode(static_cast<uint32_t>(n.nCode));
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(row->turn == mc::Turn::Left || row->turn == mc::Turn::Right);
        }
        if (next == lastManeuver) {
            EXPECT_LE(n.nTime, lastTime + 2);
        }
        lastManeuver = next;
        lastTime = n.nTime;

        // Away from corners the geometry places the fix without doubt.
        int32_t footRoad = -1;
        const double driven = drivenByGeometry(r, s, &footRoad);
        if (toEnds < 20.0) continue;
        EXPECT_EQ(p.nRoad, footRoad);
        EXPECT_NEAR(r.stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL], total - driven, 3.0) << "at " << s.along;
        EXPECT_NEAR(p.nCarDis, driven, 3.0);
        int32_t endOfNext = 0;
        for (int32_t i = 0; i <= next; ++i) endOfNext += r.stMem.pstRoads[i].usLength;
        EXPECT_NEAR(n.nToManeuver, endOfNext - driven, 3.0);
        ++checked;
    }
    EXPECT_LT(failed, 20);
    EXPECT_GT(checked, 100);
    EXPECT_GE(lastRoad, r.nRoadCount - 2);
}

// On a connector (kind 2) the tick keeps the car's place but leaves the
// remaining length and the next-maneuver block as they were; the way-point
// check and the time update still run on full ticks.
TEST_F(Tracking, ConnectorFreezesTheRemainingLength)
{
    gt::RouteSpec spec = gt::zigzagRoute(6, 6, gt::kOrigin, 2, 20.0);
    spec.roads[2].kind = rc::kKindConnector;
    start(spec);
    const tagGUIDEROUTE &r = *route_;
    const tagGUIDEROAD &road1 = r.stMem.pstRoads[1];
    const tagGUIDEROAD &road2 = r.stMem.pstRoads[2];
    const float course1 = gt::courseOf(road1.pstPoints[2], road1.pstPoints[3]);
    ASSERT_EQ(tick(carAt(road1.pstPoints[2], course1), 0), GUIDE_OK);
    const int32_t remain = r.stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL];
    const tagVMNAVIINFO before = g_pstGuideInfo->stNavi;
    const int32_t updates = navi::fake::callCount("RouteMap_UpdateTimeInfo");
    const float course2 = gt::courseOf(road2.pstPoints[2], road2.pstPoints[3]);
    ASSERT_EQ(tick(carAt(road2.pstPoints[2], course2), 0), GUIDE_OK);
    EXPECT_EQ(progress().nRoad, 2);
    EXPECT_EQ(r.stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL], remain);
    EXPECT_EQ(std::memcmp(&g_pstGuideInfo->stNavi, &before, sizeof(before)), 0);
    EXPECT_EQ(navi::fake::callCount("RouteMap_UpdateTimeInfo"), updates + 1);
    // Back on an ordinary road the remaining length moves again.
    const tagGUIDEROAD &road3 = r.stMem.pstRoads[3];
    ASSERT_EQ(tick(carAt(road3.pstPoints[1], gt::courseOf(road3.pstPoints[1], road3.pstPoints[2])), 0), GUIDE_OK);
    EXPECT_LT(r.stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL], remain);
}

// A route that ends on a ramp: after the last turn the two last roads are
// connectors. On them the next-maneuver block names the destination with
// the remaining length, and after the simulated drive's restart the final
// approach comes, which is what ends a drive (a frozen block would keep the
// passed turn with 0 m to go, and the drive would never arrive). A connector
// with another maneuver ahead still freezes the block (above).
TEST_F(Tracking, RouteEndingOnARampReachesTheDestination)
{
    gt::RouteSpec spec = gt::zigzagRoute(6, 6, gt::kOrigin, 2, 20.0);
    spec.roads[4].kind = rc::kKindConnector;
    spec.roads[5].kind = rc::kKindConnector;
    start(spec);
    ASSERT_EQ(guide_ClearGuideFlag(), GUIDE_OK);
    const tagGUIDEROUTE &r = *route_;
    ASSERT_EQ(r.stMem.pstRoads[3].nMarker, static_cast<int32_t>(mc::codeOf(mc::Turn::Right)));
    int32_t total = 0;
    for (int32_t i = 0; i < r.nRoadCount; ++i) total += r.stMem.pstRoads[i].usLength;
    const double rampStart = total - r.stMem.pstRoads[4].usLength - r.stMem.pstRoads[5].usLength;

    gt::CarWalk walk(r, 50.0, 200, 0.0);
    gt::CarStep s;
    int32_t onRamp = 0;
    int32_t finalApproach = 0;
    int32_t lastRemain = total;
    while (walk.next(&s)) {
        time_ = s.time;
        tagVMCARLOC car = s.loc;
        ASSERT_EQ(guide_SetLocInfo(s.time, &car, nullptr, s.intermediate), GUIDE_OK) << "at " << s.along;
        if (s.intermediate != 0 || s.along < rampStart + 5.0) continue;
        SCOPED_TRACE("at " + std::to_string(s.along));
        const tagVMNAVIINFO &n = g_pstGuideInfo->stNavi;
        EXPECT_GE(progress().nRoad, 4);
        EXPECT_EQ(n.nRoad, r.nRoadCount - 1);
        EXPECT_EQ(n.nToManeuver, n.nRemain);
        EXPECT_NEAR(n.nRemain, total - s.along, 2.0);
        EXPECT_EQ(r.stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL], n.nRemain);
        EXPECT_LT(n.nRemain, lastRemain);
        lastRemain = n.nRemain;
        if (n.nCode == static_cast<int32_t>(mc::kCodeFinalApproach)) ++finalApproach;
        ++onRamp;
    }
    EXPECT_GE(onRamp, 10);
    EXPECT_GE(finalApproach, 1);
}

// ---- Roads driven twice ---------------------------------------------------------------------------

// The route drives one road twice: out along a two-way road and back on it
// (same key, the other direction), or round a block and along the first road
// again in the same direction. Both occurrences have the same geometry, so
// only the car's place on the route can tell them apart: driven with 5 m of
// receiver noise, the road index never goes back, away from the junctions
// the car is matched to the occurrence it is driving, at its distance from
// the route start, and the next-maneuver block names what lies ahead of
// that occurrence.
TEST_F(Tracking, RoadDrivenTwiceIsMatchedWhereTheCarIs)
{
    // 300 m east, back west on the same road (a U-turn at its end), north
    // and east to the destination.
    gt::RouteSpec outAndBack;
    {
        gt::RoadSpec out;
        out.points = gt::line(gt::kOrigin, 16, 20.0, 0.0);
        out.key = gt::defaultKey(0);
        out.code = static_cast<int32_t>(mc::codeOf(mc::Turn::UTurnLeft));
        gt::RoadSpec back = out;
        back.points.assign(out.points.rbegin(), out.points.rend());
        back.direction = 1;
        back.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Right));
        gt::RoadSpec north;
        north.points = gt::line(back.points.back(), 11, 20.0, 90.0);
        north.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Right));
        gt::RoadSpec east;
        east.points = gt::line(north.points.back(), 11, 20.0, 0.0);
        outAndBack.roads = {out, back, north, east};
    }

    // Round a block of 200 m (four left turns), then the first road again
    // and on east to the destination.
    gt::RouteSpec loop;
    {
        tagGPOINT at = gt::kOrigin;
        const double courses[] = {0.0, 90.0, 180.0, 270.0};
        for (int32_t i = 0; i < 4; ++i) {
            gt::RoadSpec road;
            road.points = gt::line(at, 11, 20.0, courses[i]);
            road.code = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));
            at = road.points.back();
            loop.roads.push_back(road);
        }
        gt::RoadSpec again = loop.roads[0];
        again.key = gt::defaultKey(0);
        again.code = 0;
        loop.roads[0].key = gt::defaultKey(0);
        loop.roads.push_back(again);
        gt::RoadSpec on;
        on.points = gt::line(again.points.back(), 11, 20.0, 0.0);
        loop.roads.push_back(on);
    }

    struct Row {
        const char *name;
        gt::RouteSpec spec;
        int32_t first, second;   // the two occurrences of the road
    };
    const Row rows[] = {{"out and back", outAndBack, 0, 1}, {"round the block", loop, 0, 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        guide_StopGuide();
        start(row.spec);
        const tagGUIDEROUTE &r = *route_;
        ASSERT_TRUE(navi::rsou::sameRoad(r.stMem.pstRoads[row.first].stKey, r.stMem.pstRoads[row.second].stKey));
        int32_t total = 0;
        for (int32_t i = 0; i < r.nRoadCount; ++i) total += r.stMem.pstRoads[i].usLength;
        auto endOf = [&](int32_t road) {
            int32_t e = 0;
            for (int32_t k = 0; k <= road; ++k) e += r.stMem.pstRoads[k].usLength;
            return e;
        };

        gt::CarWalk walk(r, 50.0, 200, 5.0, 7);
        gt::CarStep s;
        int32_t lastRoad = 0;
        int32_t checked[2] = {0, 0};
        while (walk.next(&s)) {
            double toEnds = 0;
            if (!feed(s, &toEnds)) continue;
            const tagVMGUIDEPROGRESS &p = progress();
            ASSERT_GE(p.nRoad, lastRoad) << "at " << s.along;
            lastRoad = p.nRoad;
            if (s.intermediate != 0 || toEnds < 20.0) continue;
            SCOPED_TRACE("at " + std::to_string(s.along));
            int32_t footRoad = -1;
            const double driven = drivenByGeometry(r, s, &footRoad, true);
            EXPECT_EQ(p.nRoad, s.road);
            EXPECT_NEAR(p.nCarDis, driven, 3.0);
            EXPECT_NEAR(r.stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL], total - driven, 3.0);
            const tagVMNAVIINFO &n = g_pstGuideInfo->stNavi;
            EXPECT_GE(n.nRoad, s.road);
            EXPECT_NEAR(n.nToManeuver, endOf(n.nRoad) - driven, 3.0);
            if (s.road == row.first) ++checked[0];
            if (s.road == row.second) ++checked[1];
        }
        EXPECT_GT(checked[0], 5);
        EXPECT_GT(checked[1], 5);
        EXPECT_EQ(lastRoad, r.nRoadCount - 1);
    }
}

// The tracking start: a recalculated route (mark > 0) counts recalculations
// and those beginning with a U-turn; a new route clears both; the start tick
// places the car at the route's first point.
TEST_F(Tracking, StartCountsRecalculations)
{
    gt::RouteSpec spec = gt::zigzagRoute(6, 6, gt::kOrigin, 2, 20.0);
    spec.roads[1].code = static_cast<int32_t>(mc::codeOf(mc::Turn::UTurnLeft));
    spec.replan = 1;
    start(spec);
    EXPECT_EQ(g_pstGuideState->nRecalcCount, 1);
    EXPECT_EQ(g_pstGuideState->nKind78Count, 1);
    EXPECT_EQ(progress().nRoad, 0);
    EXPECT_EQ(progress().nCarDis, 0);
    EXPECT_EQ(g_pstGuideInfo->stNavi.nRoad, 1);
    EXPECT_EQ(progress().nRestart, 0);
    ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
    EXPECT_EQ(g_pstGuideState->nRecalcCount, 2);
    EXPECT_EQ(g_pstGuideState->nKind78Count, 2);
    route_->nReplan = 0;
    ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
    EXPECT_EQ(g_pstGuideState->nRecalcCount, 0);
    EXPECT_EQ(g_pstGuideState->nKind78Count, 0);
    // The simulated drive's restart.
    ASSERT_EQ(guide_ClearGuideFlag(), GUIDE_OK);
    EXPECT_EQ(progress().nRestart, 1);
    EXPECT_EQ(progress().nLevel, 0);
}

// ---- Next-maneuver block and prompt timing rules ---------------------------------------------

// Near the destination after the simulated drive's restart the block names
// the final approach (code 99) on full ticks from the second on; otherwise
// the destination road's own code. The turn side goes into bit 31 of the
// turn picture.
TEST_F(Tracking, FinalApproachAfterARestart)
{
    gt::RouteSpec spec = gt::parallelPair().route;
    spec.roads[2].link |= GUIDE_RD_LINK_TURN_SIDE;
    const uint32_t finalImage = RouteSouEx_GetTurnImgID(RouteSouEx_GetActionSouID(mc::kCodeFinalApproach));
    struct Row {
        bool restart;
        double east;        // metres from the route start (600 m long)
        int32_t tickNo;     // ticks since the start
        bool full;
        int32_t code;
    };
    const int32_t dest = static_cast<int32_t>(mc::kCodeDestination);
    const int32_t final99 = static_cast<int32_t>(mc::kCodeFinalApproach);
    const Row rows[] = {{true, 560, 2, true, final99},  {true, 560, 1, true, dest}, {true, 560, 2, false, dest},
                        {true, 500, 2, true, dest},     {false, 560, 2, true, dest}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.east) + (row.restart ? " restart" : "") + " tick " +
                     std::to_string(row.tickNo));
        guide_StopGuide();
        start(spec);
        if (row.restart) {
            ASSERT_EQ(guide_ClearGuideFlag(), GUIDE_OK);
        }
        for (int32_t k = 1; k <= row.tickNo; ++k) {
            const bool last = k == row.tickNo;
            const tagGPOINT at = gt::offset(gt::kOrigin, row.east - (row.tickNo - k) * 3.0, 0.0);
            ASSERT_EQ(tick(carAt(at, 0.0f), last && !row.full ? 1 : 0), GUIDE_OK);
        }
        const tagVMNAVIINFO &n = g_pstGuideInfo->stNavi;
        EXPECT_EQ(n.nRoad, 2);
        EXPECT_EQ(n.nCode, row.code);
        EXPECT_EQ(n.nToManeuver, n.nRemain);
        EXPECT_NE(n.unPicture & GUIDE_PICTURE_SIDE_BIT, 0u);
        if (row.code == final99) {
            EXPECT_EQ(n.unPicture & ~GUIDE_PICTURE_SIDE_BIT, finalImage);
        }
    }
}

// The just-passed test of the prompt scheduling and the junction-view rule,
// on 100 m roads that each end at a turn (road 3 is 20 m long).
TEST_F(Tracking, PreviousPromptAndJunctionViewRules)
{
    gt::RouteSpec spec = gt::zigzagRoute(6, 6, gt::kOrigin, 1, 20.0);
    spec.roads[3].points.resize(2);
    spec.roads[4].points.front() = spec.roads[3].points.back();
    start(spec);
    tagGUIDEROUTE *r = route_.get();
    auto endOf = [&](int32_t i) {
        int32_t e = 0;
        for (int32_t k = 0; k <= i; ++k) e += r->stMem.pstRoads[k].usLength;
        return e;
    };
    ASSERT_EQ(endOf(1), 200);
    struct Prev {
        int32_t road, x, v, want;   // x: metres past the end of the previous maneuver
    };
    const Prev prev[] = {{2, 30, 100, 1}, {2, 30, 99, 0}, {2, 31, 500, 0}, {2, 5, 10, 1},
                         {2, 6, 10, 0},   {0, 20, 100, 1}, {5, 3, 100, 0}};
    for (const Prev &row : prev) {
        const int32_t base = row.road > 0 ? endOf(row.road - 1) : 0;
        EXPECT_EQ(RouteSou_CheckPrevSound(r, row.road, base + row.x, row.v), row.want)
            << "road " << row.road << " x " << row.x << " v " << row.v;
    }
    struct Zoom {
        int32_t road, past, want;   // past: car metres past the end of the previous maneuver
    };
    const Zoom zoom[] = {{2, 21, 1}, {2, 20, 0}, {3, 0, 1}, {5, 25, 1}};
    for (const Zoom &row : zoom) {
        progress().nCarDis = endOf(row.road - 1) + row.past;
        EXPECT_EQ(RouteSou_IsShowZoom(r, row.road), row.want) << "road " << row.road << " past " << row.past;
    }
}

// Bad arguments give the failure or no match, never a read outside the route.
TEST_F(Tracking, BadArguments)
{
    start(gt::parallelPair().route);
    tagVMCARLOC car = carAt(gt::kOrigin, 0.0f);
    tagVMMATCHRESULT m{};
    EXPECT_EQ(RouteSou_GetMatchRoad(nullptr, &car, &m, 0), 0);
    EXPECT_EQ(RouteSou_GetMatchRoad(route_.get(), nullptr, &m, 0), 0);
    EXPECT_EQ(RouteSou_GetVertPoint(route_.get(), &car, 2500, nullptr), 0);
    // A current road index outside the route restarts the search at road 0.
    progress().nRoad = 99;
    progress().nSeg = 40;
    EXPECT_EQ(RouteSou_GetVertPoint(route_.get(), &car, 2500, &m), 1);
    EXPECT_EQ(m.nRoad, 0);
    EXPECT_EQ(RouteSouEx_Sound(route_.get(), 7, 0, car.x, car.y, 1), GUIDE_OK);
    EXPECT_EQ(RouteSouEx_Sound(route_.get(), 0, 500, car.x, car.y, 1), GUIDE_OK);
    EXPECT_EQ(progress().nSeg, route_->stMem.pstRoads[0].usPointCount - 1);
    EXPECT_EQ(RouteSou_GetstNaviInfo(nullptr, route_.get(), nullptr, 0, 1), GUIDE_OK);
    // The prompt on demand needs 6 m to the maneuver.
    tagVMNAVIINFO info = g_pstGuideInfo->stNavi;
    GCHAR text[GUIDE_PENDING_UNITS] = {};
    tagVMPROMPTREC rec{};
    info.nToManeuver = RSOU_SOUND_MIN_METRES - 1;
    const int32_t asked = navi::fake::callCount("RouteSouEx_GetCurSound");
    EXPECT_EQ(RouteSou_GetNaviSound(route_.get(), &info, text, &rec), GUIDE_FAIL);
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_GetCurSound"), asked);
    info.nToManeuver = RSOU_SOUND_MIN_METRES;
    RouteSou_GetNaviSound(route_.get(), &info, text, &rec);
    EXPECT_EQ(navi::fake::callCount("RouteSouEx_GetCurSound"), asked + 1);
}

}  // namespace
