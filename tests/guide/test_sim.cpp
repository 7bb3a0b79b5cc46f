// The route simulation on hand-made routes and fake tick times. The car's
// places are measured on the routes' own geometry (metres along the
// polyline of the fixture's points), not with the simulation's helpers; the
// expected places come from the drive's rules worked by hand: 111 dm/s in
// the slow zones, speed x 10 / 3.6 + 0.5 dm/s elsewhere, 30 degrees a second
// while turning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/sim/sim.h"
#include "Engine/location/loc_kernel.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

using namespace navi::guidetest;

// ---- Wrapped neighbours of the 3D drive ----------------------------------------------------

namespace {

struct RoadPosCall {
    std::vector<tagGPOINT> points;
    double distance = 0;
};
std::vector<RoadPosCall> g_roadPosCalls;

struct MapCall {
    tagGPOINT point{};
    float heading = 0;
};
std::vector<MapCall> g_mapCalls;
int32_t g_mapAnswer = GUIDE_OK;

}  // namespace

extern "C" int32_t __wrap_loc_CalcRoadPosByDist(const void *points, int32_t count, double distance, void *out)
{
    RoadPosCall call;
    const auto *p = static_cast<const tagGPOINT *>(points);
    call.points.assign(p, p + count);
    call.distance = distance;
    g_roadPosCalls.push_back(call);
    // The place on the first segment: along it by the distance, level 7.
    auto *pos = static_cast<tagLOCROADPOS *>(out);
    *pos = tagLOCROADPOS{};
    if (count < 2) return -1;
    const double len = metresBetween(p[0], p[1]);
    const double t = len > 0 ? distance / len : 0;
    pos->x = p[0].x + static_cast<int32_t>((p[1].x - p[0].x) * t);
    pos->y = p[0].y + static_cast<int32_t>((p[1].y - p[0].y) * t);
    pos->z = 7;
    pos->lHeading = 33;
    pos->bChanged = 1;
    pos->lSegIdx = 0;
    return 0;
}

extern "C" int32_t __wrap_guide_Get2dPtFrom3dPt(const tagGPOINT *point, float heading, tagGPOINT *out, int32_t *road,
                                                int32_t *seg)
{
    g_mapCalls.push_back({*point, heading});
    if (g_mapAnswer != GUIDE_OK) return g_mapAnswer;
    *out = tagGPOINT{point->x, point->y, 0};
    *road = 0;
    *seg = 0;
    return GUIDE_OK;
}

namespace {


// The route's polyline in metres: every road's points in order.
struct Geometry {
    std::vector<tagGPOINT> points;
    std::vector<double> along;  // metres from the start at each point

    explicit Geometry(const RouteSpec &spec)
    {
        for (const RoadSpec &r : spec.roads) {
            for (const tagGPOINT &p : r.points) {
                if (!points.empty()) {
                    along.push_back(along.back() + metresBetween(points.back(), p));
                } else {
                    along.push_back(0);
                }
                points.push_back(p);
            }
        }
    }
    double total() const { return along.back(); }
    // Metres along the polyline of the point's projection, searched from
    // `from` metres on (so that a road doubling back is told apart); the
    // distance off the line through *off.
    double project(const tagGPOINT &q, double from = 0, double *off = nullptr) const
    {
        double best = 1e18, at = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const double len = along[i + 1] - along[i];
            const double mx = metresPerUnitX(points[i].y);
            const double bx = (points[i + 1].x - points[i].x) * mx, by = (points[i + 1].y - points[i].y) * kMetresPerUnitY;
            const double qx = (q.x - points[i].x) * mx, qy = (q.y - points[i].y) * kMetresPerUnitY;
            double t = len > 0 ? (qx * bx + qy * by) / (len * len) : 0;
            t = std::max(0.0, std::min(1.0, t));
            if (along[i] + len * t < from - 1.0) continue;
            const double d = std::hypot(qx - bx * t, qy - by * t);
            if (d < best - 1e-9) {
                best = d;
                at = along[i] + len * t;
            }
        }
        if (off != nullptr) *off = best;
        return at;
    }
};

// One tick of a drive.
struct Tick {
    uint32_t tick = 0;
    int32_t result = 0;
    tagVMCARLOC loc{};
    double along = 0;
    double off = 0;
};

RoadSpec straight(const tagGPOINT &from, double metres, double course, int32_t code = 0)
{
    RoadSpec r;
    r.points = line(from, 2, metres, course);
    r.code = code;
    return r;
}

// Straight roads one after the other eastward.
RouteSpec eastward(const std::vector<std::pair<double, int32_t>> &roads)
{
    RouteSpec spec;
    tagGPOINT at = kOrigin;
    for (const auto &[metres, code] : roads) {
        spec.roads.push_back(straight(at, metres, 0.0, code));
        at = spec.roads.back().points.back();
    }
    return spec;
}

int32_t leftCode() { return static_cast<int32_t>(mc::codeOf(mc::Turn::Left)); }
int32_t rightCode() { return static_cast<int32_t>(mc::codeOf(mc::Turn::Right)); }

// The point metres from b at course degrees whose heading from b, as this
// system measures it (x scaled by the cosine of the mean latitude), lies in
// [lo, hi) degrees.
tagGPOINT pointAtHeading(const tagGPOINT &b, double metres, double lo, double hi)
{
    const double mx = metresPerUnitX(b.y);
    const int32_t dx = static_cast<int32_t>(std::lround(metres * std::cos(lo * M_PI / 180) / mx));
    int32_t dy = static_cast<int32_t>(std::lround(metres * std::sin(lo * M_PI / 180) / kMetresPerUnitY)) - 20;
    for (int32_t k = 0; k < 200; ++k, ++dy) {
        const int32_t meanY = (b.y + b.y + dy) / 2;
        const double c = std::cos(meanY / 1e6 * M_PI / 180.0);
        const double deg = std::atan2(static_cast<double>(dy), dx * c) * 180.0 / M_PI;
        if (deg >= lo && deg < hi) return tagGPOINT{b.x + dx, b.y + dy, 0};
    }
    ADD_FAILURE() << "no point at heading " << lo;
    return b;
}

class Sim : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_Init();
        g_roadPosCalls.clear();
        g_mapCalls.clear();
        g_mapAnswer = GUIDE_OK;
    }
    void TearDown() override
    {
        sim_Stop();
        sim_Uninit();
    }

    // Starts a drive on the route and ticks it at the given times (a tick
    // of 0 in the list stands for a sim_Continue at the following time).
    std::vector<Tick> drive(const RouteSpec &spec, int32_t kmh, const std::vector<uint32_t> &ticks)
    {
        route_ = buildRoute(spec);
        EXPECT_NE(route_, nullptr);
        if (route_ == nullptr) return {};
        sim_SetSpeed(kmh);
        EXPECT_EQ(sim_Start(route_.get()), GUIDE_OK);
        return run(spec, ticks);
    }
    std::vector<Tick> run(const RouteSpec &spec, const std::vector<uint32_t> &ticks)
    {
        Geometry g(spec);
        std::vector<Tick> out;
        bool resume = false;
        double from = 0;
        for (uint32_t t : ticks) {
            if (t == 0) {
                resume = true;
                continue;
            }
            if (resume) {
                sim_Continue(t);
                resume = false;
            }
            Tick k;
            k.tick = t;
            tagVMCARLOC3D loc3d{};
            k.result = sim_GetLocInfo(t, 0, &k.loc, &loc3d);
            k.along = g.project(tagGPOINT{k.loc.x, k.loc.y, 0}, from, &k.off);
            from = k.along;
            out.push_back(k);
        }
        return out;
    }
    // Ticks every step ms from start until the drive reports its end (and
    // two ticks more), at most limit ticks.
    std::vector<Tick> toEnd(const RouteSpec &spec, int32_t kmh, uint32_t step, int32_t limit = 20000)
    {
        route_ = buildRoute(spec);
        EXPECT_NE(route_, nullptr);
        if (route_ == nullptr) return {};
        sim_SetSpeed(kmh);
        EXPECT_EQ(sim_Start(route_.get()), GUIDE_OK);
        Geometry g(spec);
        std::vector<Tick> out;
        int32_t after = 0;
        double from = 0;
        for (int32_t i = 0; i < limit && after < 3; ++i) {
            Tick k;
            k.tick = 1000 + static_cast<uint32_t>(i) * step;
            k.result = sim_GetLocInfo(k.tick, 0, &k.loc, nullptr);
            k.along = g.project(tagGPOINT{k.loc.x, k.loc.y, 0}, from, &k.off);
            from = k.along;
            out.push_back(k);
            if (k.result != GUIDE_OK) ++after;
        }
        return out;
    }

    GuideGlobals globals_;
    RoutePtr route_;
};

// ---- The drive's rules, one table ---------------------------------------------------------------

struct Row {
    const char *name;
    std::function<RouteSpec()> route;
    int32_t kmh;
    std::vector<uint32_t> ticks;       // 0: sim_Continue at the next time
    std::vector<double> along;         // expected metres along the route per tick (NaN: not checked)
    std::vector<int32_t> results;      // expected results (empty: all GUIDE_OK)
    std::vector<int32_t> headings;     // expected headings (empty: not checked; -1 a tick not checked)
};

TEST_F(Sim, DriveRulesOnFakeTicks)
{
    // 60 km/h: 167 dm/s; 90 km/h: 250 dm/s; slow zones 111 dm/s.
    const tagGPOINT b = offset(kOrigin, 100, 0);
    const std::vector<Row> rows = {
        // The first tick after the start anchors the clock; the first 5 m
        // (just after the route start) are slow, then 16.7 m a second;
        // after a pause sim_Continue re-anchors: the pause is no driving.
        {"anchor and continue", [] { return eastward({{600, 0}, {400, 0}}); }, 60,
         {1000, 1000, 2000, 3000, 0, 60000, 60000, 61000},
         {0.0, 0.0, 11.1, 27.8, 27.8, 27.8, 44.5}, {}, {0, 0, 0, 0, 0, 0, 0}},
        // A maneuver at 300 m, the route 800 m: 250 dm/s out of the zones;
        // from 275 m to 305 m and from 720 m (80 m left) 111 dm/s.
        // The hold point (725 m) cuts the step that would pass it.
        {"slow zones at 90 km/h", [] { return eastward({{300, leftCode()}, {300, 0}, {200, 0}}); }, 90,
         {1000, 2000, 3000, 12000, 13000, 14000, 15000, 16000, 25000, 31000, 32000, 33000},
         {0.0, 11.1, 36.1, 261.1, 286.1, 297.2, 308.3, 333.3, 558.3, 708.3, 725.0, 736.1}, {}, {}},
        // A stalled timer: 50 minutes between ticks count as 10 s.
        {"tick gap capped at 10 s", [] { return eastward({{2000, 0}}); }, 60, {1000, 2000, 3002000},
         {0.0, 11.1, 11.1 + 167.0}, {}, {}},
        // The tick counter wraps: 5,120 ms pass.
        {"tick counter wrap", [] { return eastward({{2000, 0}}); }, 60, {0xFFFFF000u, 0xFFFFF3E8u, 0x400u},
         {0.0, 11.1, 11.1 + 16.7 * 4.12}, {}, {}},
        // A route of 76 m is held 1 m from its start (75 m before the end);
        // one of 75 m has no hold point.
        {"hold 75 m before the end (76 m route)", [] { return eastward({{76, 0}}); }, 60, {1000, 2000, 3000},
         {0.0, 1.0, 12.1}, {}, {}},
        {"no hold on a 75 m route", [] { return eastward({{75, 0}}); }, 60, {1000, 2000, 3000}, {0.0, 11.1, 22.2},
         {}, {}},
        // The end of the route: GUIDE_FAIL with the final place, again and
        // again, heading as it arrived.
        {"end of route", [] { return eastward({{20, 0}}); }, 60, {1000, 2000, 3000, 4000, 5000},
         {0.0, 11.1, 20.0, 20.0, 20.0}, {GUIDE_OK, GUIDE_OK, GUIDE_FAIL, GUIDE_FAIL, GUIDE_FAIL}, {0, 0, 0, 0, 0}},
        // Skip mode: after each output outside the zones the car jumps 25 m
        // before the next maneuver (maneuvers at 500 m and 1,000 m, the end
        // at 1,500 m); the tick's own output is not redone. The hold point
        // (1,425 m) lies behind the jump and holds nothing.
        {"skip mode at speed 3",
         [] { return eastward({{500, leftCode()}, {500, rightCode()}, {500, 0}}); }, 3,
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000},
         {0.0, 11.1, 486.1, 497.2, 508.3, 986.1, 997.2, 1008.3, 1486.1, 1497.2, 1500.0, 1500.0},
         {GUIDE_OK, GUIDE_OK, GUIDE_OK, GUIDE_OK, GUIDE_OK, GUIDE_OK, GUIDE_OK, GUIDE_OK, GUIDE_OK, GUIDE_OK,
          GUIDE_FAIL, GUIDE_FAIL},
         {}},
        // A bend of 15.00 degrees at 100 m: the car reaches the point within
        // the 7th tick (100 m at 16.7 m/s after the slow first second), stands
        // there while the heading swings 3 degrees a 100 ms tick, then goes on.
        {"bend of 15.00 degrees",
         [b] {
             RouteSpec s;
             RoadSpec r;
             r.points = {kOrigin, b, pointAtHeading(b, 500, 15.0, 15.01)};
             s.roads.push_back(r);
             return s;
         },
         60, {1000, 2000, 8000, 8100, 8200, 8300, 8400, 8500, 8600, 8700},
         {0.0, 11.1, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 101.6, 103.2}, {},
         {0, 0, 0, 3, 6, 9, 12, 15, 15, 15}},
        // 14.99 degrees: no stop, the heading follows the segment at once.
        {"bend of 14.99 degrees",
         [b] {
             RouteSpec s;
             RoadSpec r;
             r.points = {kOrigin, b, pointAtHeading(b, 500, 14.98, 14.99)};
             s.roads.push_back(r);
             return s;
         },
         60, {1000, 2000, 8000, 8100, 8200}, {0.0, 11.1, 111.3, 112.9, 114.5}, {}, {0, 0, 14, 14, 14}},
    };

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const RouteSpec spec = row.route();
        const std::vector<Tick> got = drive(spec, row.kmh, row.ticks);
        ASSERT_EQ(got.size(), row.along.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("tick " + std::to_string(i));
            EXPECT_LT(got[i].off, 0.3);
            EXPECT_EQ(got[i].result, row.results.empty() ? GUIDE_OK : row.results[i]);
            if (!std::isnan(row.along[i])) {
                EXPECT_NEAR(got[i].along, row.along[i], 0.35);
            }
            if (!row.headings.empty() && row.headings[i] >= 0) {
                EXPECT_EQ(got[i].loc.fHeading, row.headings[i]);
            }
            EXPECT_GE(got[i].loc.fHeading, 0.0f);
            EXPECT_LT(got[i].loc.fHeading, 360.0f);
        }
        sim_Stop();
        route_.reset();
    }
}

// Every step of a whole drive, 100 ms ticks, against the zone rule worked
// on the route's geometry: slow (1.1 m a tick) in the first 5 m, from 25 m
// before to 5 m after the maneuver at 300 m, and in the last 80 m; the set
// speed elsewhere, also when it is slower than the zones' 40 km/h.
TEST_F(Sim, SlowZonesWholeDrive)
{
    for (int32_t kmh : {30, 60, 90}) {
        SCOPED_TRACE(kmh);
        const RouteSpec spec = eastward({{300, leftCode()}, {300, 0}, {200, 0}});
        const std::vector<Tick> got = toEnd(spec, kmh, 100);
        ASSERT_GT(got.size(), 10u);
        // Metres a 100 ms tick: whole decimetres of the step speed's tenth.
        const double fast = std::floor(static_cast<int32_t>(kmh * 10 / 3.6 + 0.5) / 10.0) / 10.0;
        const double slow = 1.1;
        int32_t slowSteps = 0, fastSteps = 0;
        for (size_t i = 1; i < got.size(); ++i) {
            if (got[i].result != GUIDE_OK) break;
            const double a = got[i - 1].along;
            const double step = got[i].along - a;
            auto near = [a](double edge) { return std::fabs(a - edge) < 2.0; };
            if (near(5) || near(275) || near(305) || near(720) || near(775) || near(725)) continue;
            // The hold point at 725 m cuts one step short.
            if (a < 725 && got[i].along >= 724.5) continue;
            const bool inZone = a < 5 || (a > 275 && a < 305) || a > 720;
            SCOPED_TRACE("at " + std::to_string(a));
            EXPECT_NEAR(step, inZone ? slow : fast, 0.15);
            (inZone ? slowSteps : fastSteps)++;
        }
        EXPECT_GT(slowSteps, 60);
        EXPECT_GT(fastSteps, 100);
        EXPECT_NEAR(got.back().along, 800.0, 0.3);
    }
}

// The hold point: the car is held once, exactly 75 m before the destination.
TEST_F(Sim, HeldOnceSeventyFiveMetresBeforeTheEnd)
{
    const RouteSpec spec = eastward({{200, leftCode()}, {250, 0}});
    const std::vector<Tick> got = toEnd(spec, 60, 1000);
    int32_t shortSteps = 0;
    for (size_t i = 2; i + 1 < got.size(); ++i) {
        if (got[i].result != GUIDE_OK) break;
        const double step = got[i].along - got[i - 1].along;
        const double a = got[i - 1].along;
        const double full = a < 5 || (a >= 175 && a <= 205) || a >= 370 ? 11.1 : 16.7;
        if (step < full - 0.5) {
            ++shortSteps;
            EXPECT_NEAR(got[i].along, 450.0 - 75.0, 0.3);
        }
    }
    EXPECT_EQ(shortSteps, 1);
    int32_t road = 0, point = 0;
    tagVMDEMOOBJ probe = g_DemoObj;
    const int32_t offset = demo_getOverNode(&probe, &road, &point);
    EXPECT_EQ(road, 1);
    EXPECT_EQ(point, 0);
    EXPECT_NEAR(offset, 1750, 10);  // 175 m into the 250 m road
}

// U-turn: a road turning straight back. The turn-side bit of the road chooses
// the way the heading swings (counter-clockwise through north without it,
// clockwise through south with it); 180 degrees at 30 degrees a second.
TEST_F(Sim, UTurnSideByTheTurnSideBit)
{
    for (bool side : {false, true}) {
        SCOPED_TRACE(side);
        RouteSpec spec;
        spec.roads.push_back(straight(kOrigin, 100, 0.0));
        spec.roads.push_back(straight(spec.roads[0].points.back(), 100, 180.0));
        if (side) spec.roads[0].link |= GUIDE_RD_LINK_TURN_SIDE;
        // Reach the far end (100 m: 1 s slow, then 16.7 m a second), then
        // swing: 3 s later the heading points north or south.
        const std::vector<Tick> got = drive(spec, 60, {1000, 2000, 8000, 11000, 14000, 15000});
        ASSERT_EQ(got.size(), 6u);
        EXPECT_NEAR(got[2].along, 100.0, 0.3);
        EXPECT_EQ(got[2].loc.fHeading, 0.0f);
        EXPECT_NEAR(got[3].along, 100.0, 0.3);
        EXPECT_EQ(got[3].loc.fHeading, side ? 270.0f : 90.0f);
        EXPECT_NEAR(got[4].along, 100.0, 0.3);
        EXPECT_EQ(got[4].loc.fHeading, 180.0f);  // at the target, not yet past it
        EXPECT_GT(got[5].along, 105.0);           // back along the way it came
        EXPECT_EQ(got[5].loc.fHeading, 180.0f);
        sim_Stop();
    }
}

// Repeated points and segments shorter than 3 dm are passed over: a straight
// road with a doubled point and a 2 dm segment drives through at heading 0
// without a stop or a swing.
TEST_F(Sim, RepeatedPointsAndTinySegmentsPassedOver)
{
    RouteSpec spec;
    RoadSpec r;
    const tagGPOINT m = offset(kOrigin, 50, 0);
    r.points = {kOrigin, m, m, offset(m, 0.2, 0), offset(kOrigin, 100, 0), offset(kOrigin, 150, 0)};
    spec.roads.push_back(r);
    const std::vector<Tick> got = toEnd(spec, 60, 200);
    ASSERT_GT(got.size(), 20u);
    for (size_t i = 1; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].loc.fHeading, 0.0f);
        if (got[i].result == GUIDE_OK && got[i - 1].along < 70) {
            EXPECT_GT(got[i].along - got[i - 1].along, 2.0);
        }
    }
    EXPECT_NEAR(got.back().along, 150.0, 0.3);
}

// Start: a route of one road of length 0 cannot be started; a first road of
// length 0 before others starts on the second road. Stop without a drive
// fails; the speed survives start and stop; sim_Uninit clears it.
TEST_F(Sim, StartStopAndSpeed)
{
    EXPECT_EQ(sim_GetSpeed(), SIM_DEFAULT_SPEED);
    EXPECT_EQ(sim_3D_GetSpeed(), SIM_DEFAULT_SPEED);
    EXPECT_EQ(sim_Start(nullptr), GUIDE_FAIL);
    EXPECT_EQ(sim_Stop(), GUIDE_FAIL);
    tagVMCARLOC loc{};
    EXPECT_EQ(sim_GetLocInfo(1000, 0, &loc, nullptr), GUIDE_FAIL);

    RouteSpec zero;
    RoadSpec z;
    z.points = {kOrigin, kOrigin};
    z.length = 0;
    zero.roads.push_back(z);
    RoutePtr single = buildRoute(zero);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(sim_Start(single.get()), GUIDE_FAIL);
    EXPECT_EQ(sim_IsSimulating(), 0);

    RouteSpec two = zero;
    two.roads.push_back(straight(offset(kOrigin, 30, 0), 100, 90.0));
    sim_SetSpeed(45);
    const std::vector<Tick> got = drive(two, 45, {1000, 2000});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(sim_IsSimulating(), 1);
    EXPECT_EQ(got[0].loc.x, two.roads[1].points[0].x);
    EXPECT_EQ(got[0].loc.y, two.roads[1].points[0].y);
    EXPECT_EQ(got[0].loc.fHeading, 90.0f);
    EXPECT_EQ(got[1].loc.fSpeed, 45.0f);
    EXPECT_EQ(sim_Stop(), GUIDE_OK);
    EXPECT_EQ(sim_IsSimulating(), 0);
    EXPECT_EQ(sim_Stop(), GUIDE_FAIL);
    EXPECT_EQ(sim_GetSpeed(), 45);
    EXPECT_EQ(sim_Start(route_.get()), GUIDE_OK);
    EXPECT_EQ(sim_GetSpeed(), 45);
    // A clock that starts at 0: the tick at 0 anchors, the next one moves.
    tagVMCARLOC first{}, second{};
    EXPECT_EQ(sim_GetLocInfo(0, 0, &first, nullptr), GUIDE_OK);
    EXPECT_EQ(sim_GetLocInfo(1000, 0, &second, nullptr), GUIDE_OK);
    EXPECT_NEAR(metresBetween(tagGPOINT{first.x, first.y, 0}, tagGPOINT{second.x, second.y, 0}), 11.0, 0.2);
    sim_Uninit();
    EXPECT_EQ(sim_GetSpeed(), 0);
    EXPECT_EQ(sim_IsSimulating(), 0);
    sim_Init();
    EXPECT_EQ(sim_GetSpeed(), SIM_DEFAULT_SPEED);
}

// The car record: filled where positioning puts its fields (class and kind
// bytes at offsets 80 and 81, the direction as the reverse flag, the road id
// in positioning's layer twice, the road number), nothing at word 10.
TEST_F(Sim, CarRecordFieldsWherePositioningPutsThem)
{
    static_assert(offsetof(tagVMCARLOC, fHeading) == 16);
    static_assert(offsetof(tagVMCARLOC, fSpeed) == 24);
    static_assert(offsetof(tagVMCARLOC, bReverse) == 48);
    static_assert(offsetof(tagVMCARLOC, stRoadID) == 52);
    static_assert(offsetof(tagVMCARLOC, stNearRoadID) == 64);
    static_assert(offsetof(tagVMCARLOC, lRoadNumber) == 76);
    static_assert(offsetof(tagVMCARLOC, ucRoadClass) == 80);
    static_assert(offsetof(tagVMCARLOC, aucRoadBytes) == 81);

    RouteSpec spec = eastward({{300, 0}});
    spec.roads[0].cls = rc::kClassPrimary;
    spec.roads[0].kind = rc::kKindRoundabout;
    spec.roads[0].direction = 1;
    const std::vector<Tick> got = drive(spec, 60, {1000, 2000});
    ASSERT_EQ(got.size(), 2u);
    const tagVMCARLOC &c = got[1].loc;
    EXPECT_EQ(c.bValid, 1);
    EXPECT_EQ(c.lLevel, 0);
    EXPECT_EQ(c.fAltitude, 0.0f);
    EXPECT_EQ(c.fSpeed, 60.0f);
    for (float f : c.afReserved) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(c.bTurning, 0);
    EXPECT_EQ(c.bReverse, 1);
    EXPECT_EQ(c.ucRoadClass, rc::kClassPrimary);
    EXPECT_EQ(c.aucRoadBytes[0], rc::kKindRoundabout);
    const tagGVAEOBJECTID id = mapRoadId(defaultKey(0));
    for (const tagGVAEOBJECTID &got : {c.stRoadID, c.stNearRoadID}) {
        EXPECT_EQ(got.u8LayerID, id.u8LayerID);
        EXPECT_EQ(got.u16AdareaID, id.u16AdareaID);
        EXPECT_EQ(got.unMeshID, id.unMeshID);
        EXPECT_EQ(got.unObjectID, id.unObjectID);
    }
    EXPECT_EQ(c.lRoadNumber, static_cast<int32_t>(route_->pstEx->pstRoads[0].pstRoad->unUnwritten));
}

// Headings: whole degrees counter-clockwise from east, x scaled by the
// cosine of the mean latitude.
TEST_F(Sim, LineDirection)
{
    const tagGPOINT o = kOrigin;
    for (double course : {0.0, 30.0, 45.0, 90.0, 135.5, 180.0, 225.0, 270.0, 300.0, 359.5}) {
        SCOPED_TRACE(course);
        const tagGPOINT p = line(o, 2, 1000.0, course)[1];
        const double expect = std::floor(courseOf(o, p) + 1e-9);
        EXPECT_NEAR(sim_Math_CalcLineDir(o.x, o.y, p.x, p.y), expect, 1.0);
    }
    EXPECT_EQ(sim_Math_CalcLineDir(o.x, o.y, o.x + 1000, o.y), 0);
    EXPECT_EQ(sim_Math_CalcLineDir(o.x, o.y, o.x, o.y + 1000), 90);
    EXPECT_EQ(sim_Math_CalcLineDir(o.x, o.y, o.x - 1000, o.y), 180);
    EXPECT_EQ(sim_Math_CalcLineDir(o.x, o.y, o.x, o.y - 1000), 270);
    EXPECT_EQ(sim_Math_FloatCamp(1.0, 1.0 + 5e-7), 1);
    EXPECT_EQ(sim_Math_FloatCamp(1.0, 1.0 + 2e-6), 0);
}

// ---- The 3D drive ------------------------------------------------------------------------

// Two 3D roads over the 2D route: the 3D drive asks positioning for the
// place along the points ahead and maps it onto the 2D route.
TEST_F(Sim, ThreeDDriveAlongTheRouteThreeDRoads)
{
    const RouteSpec spec = eastward({{200, 0}, {200, 0}});
    route_ = buildRoute(spec);
    ASSERT_NE(route_, nullptr);
    ASSERT_EQ(GuidePro_GetStatInfo(route_.get()), GUIDE_OK);

    // The 3D roads: 3 points of 100 m each, then 2 points of 200 m.
    std::vector<tagGPOINT> p0 = line(kOrigin, 3, 100.0, 0.0);
    std::vector<tagGPOINT> p1 = line(p0.back(), 2, 200.0, 0.0);
    std::vector<uint16_t> d0 = {0, 1000, 2000};
    std::vector<uint16_t> d1 = {0, 2000};
    tagVMGUIDE3DROAD roads[2] = {};
    roads[0].stRoadID = tagGVAEOBJECTID{9, 0, 3, 4, 5};
    roads[0].usPointCount = 3;
    roads[0].pstPoints = p0.data();
    roads[0].pusPointDis = d0.data();
    roads[0].pst2DRoad = &route_->pstEx->pstRoads[0];
    roads[1] = roads[0];
    roads[1].stRoadID.unObjectID = 6;
    roads[1].usPointCount = 2;
    roads[1].pstPoints = p1.data();
    roads[1].pusPointDis = d1.data();
    roads[1].pst2DRoad = &route_->pstEx->pstRoads[1];
    route_->pstEx->pstRoads[0].pstRoad->ucClass = rc::kClassTrunk;

    // Without the 3D table: no 3D drive, the 3D step fails.
    ASSERT_EQ(sim_Start(route_.get()), GUIDE_OK);
    EXPECT_EQ(sim_3D_IsSimulating(), 0);
    tagVMCARLOC loc{};
    tagVMCARLOC3D loc3d{};
    EXPECT_EQ(sim_GetLocInfo(1000, 1, &loc, &loc3d), GUIDE_FAIL);
    EXPECT_EQ(sim_3D_Start(route_.get()), GUIDE_FAIL);
    EXPECT_EQ(sim_3D_GetLocInfo(1000, &loc, &loc3d), GUIDE_FAIL);
    EXPECT_TRUE(g_roadPosCalls.empty());
    sim_Stop();

    route_->pstEx->pst3DRoads = roads;
    route_->pstEx->n3DCount = 2;
    sim_3D_SetSpeed(72);  // 200 dm/s
    ASSERT_EQ(sim_Start(route_.get()), GUIDE_OK);
    EXPECT_EQ(sim_3D_IsSimulating(), 1);
    EXPECT_EQ(sim_3D_GetSpeed(), 72);

    // First tick: the current segment, at its start.
    ASSERT_EQ(sim_GetLocInfo(1000, 1, &loc, &loc3d), GUIDE_OK);
    ASSERT_EQ(g_roadPosCalls.size(), 1u);
    EXPECT_EQ(g_roadPosCalls[0].points.size(), 2u);
    EXPECT_EQ(g_roadPosCalls[0].distance, 0.0);

    // 1.5 s later: 30 m along; the points ahead are the rest of road 0 and
    // road 1 without its first point.
    ASSERT_EQ(sim_GetLocInfo(2500, 1, &loc, &loc3d), GUIDE_OK);
    ASSERT_EQ(g_roadPosCalls.size(), 2u);
    EXPECT_EQ(g_roadPosCalls[1].points.size(), 4u);
    EXPECT_EQ(g_roadPosCalls[1].points[0].x, p0[0].x);
    EXPECT_EQ(g_roadPosCalls[1].points[3].x, p1[1].x);
    EXPECT_NEAR(g_roadPosCalls[1].distance, 30.0, 1e-9);
    EXPECT_EQ(loc3d.bValid, 1);
    EXPECT_NEAR(metresBetween(tagGPOINT{loc3d.x, loc3d.y, 0}, kOrigin), 30.0, 0.2);
    EXPECT_EQ(loc3d.z, 7);
    EXPECT_EQ(loc3d.dX, static_cast<double>(loc3d.x));
    EXPECT_EQ(loc3d.fHeading, 33.0f);
    EXPECT_EQ(loc3d.fSpeed, 72.0f);
    EXPECT_EQ(loc3d.lPosFlags, 1);
    EXPECT_EQ(loc3d.ucRoadClass, rc::kClassTrunk);
    EXPECT_EQ(loc3d.stRoadID.unObjectID, 5u);
    // Mapped onto the 2D route: the 2D record follows.
    ASSERT_EQ(g_mapCalls.size(), 2u);
    EXPECT_EQ(g_mapCalls[1].point.x, loc3d.x);
    EXPECT_EQ(g_mapCalls[1].heading, 33.0f);
    EXPECT_EQ(loc.bValid, 1);
    EXPECT_NEAR(metresBetween(tagGPOINT{loc.x, loc.y, 0}, kOrigin), 30.0, 0.3);

    // 11 s on: past road 0 (200 m) onto road 1 at 230 m; the points ahead
    // are road 1's.
    ASSERT_EQ(sim_GetLocInfo(12500, 1, &loc, &loc3d), GUIDE_OK);
    EXPECT_EQ(g_roadPosCalls.back().points.size(), 2u);
    EXPECT_NEAR(g_roadPosCalls.back().distance, 30.0, 1e-9);
    EXPECT_EQ(loc3d.stRoadID.unObjectID, 6u);

    // A failed mapping leaves the 2D record cleared.
    g_mapAnswer = GUIDE_FAIL;
    ASSERT_EQ(sim_GetLocInfo(13000, 1, &loc, &loc3d), GUIDE_OK);
    EXPECT_EQ(loc.bValid, 0);
    EXPECT_EQ(loc3d.bValid, 1);

    // The end of the 3D roads: the last point, heading east as it arrived.
    g_mapAnswer = GUIDE_OK;
    EXPECT_EQ(sim_GetLocInfo(40000, 1, &loc, &loc3d), GUIDE_FAIL);
    EXPECT_EQ(loc3d.bValid, 1);
    EXPECT_EQ(loc3d.x, p1.back().x);
    EXPECT_EQ(loc3d.y, p1.back().y);
    EXPECT_EQ(loc3d.fHeading, 0.0f);
    EXPECT_EQ(loc3d.stRoadID.unObjectID, 6u);
    EXPECT_EQ(loc.bValid, 1);
    EXPECT_EQ(sim_3D_Stop(), GUIDE_OK);
    EXPECT_EQ(sim_3D_Stop(), GUIDE_FAIL);
    route_->pstEx->pst3DRoads = nullptr;
    route_->pstEx->n3DCount = 0;
}

}  // namespace
