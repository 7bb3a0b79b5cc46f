// Tracking on the sample city: a cross-city route from the planner driven at
// 50 km/h with receiver noise, and a car that leaves the route onto a side
// street and comes back. Expected values come from the route's own road
// lengths and plain geometry computed here (the nearest point of the route
// to each fix, the car's distance to the route).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsou.h"
#include "Engine/guide/maneuvercodes.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"

namespace {

namespace gt = navi::guidetest;
namespace rc = navi::roadcodes;

// Nearest point of a segment to c in local metres: (distance, t).
void nearestOnSegment(const tagGPOINT &a, const tagGPOINT &b, const tagGPOINT &c, double *dist, double *t)
{
    const double mx = gt::metresPerUnitX(a.y);
    const double bx = (b.x - a.x) * mx, by = (b.y - a.y) * gt::kMetresPerUnitY;
    const double cx = (c.x - a.x) * mx, cy = (c.y - a.y) * gt::kMetresPerUnitY;
    const double len2 = bx * bx + by * by;
    double u = len2 > 0 ? (cx * bx + cy * by) / len2 : 0;
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    *t = u;
    *dist = std::hypot(cx - u * bx, cy - u * by);
}

// The fix's place along the route: the nearest point of the roads next to
// the true road, as metres from the route start (road starts from the
// stored lengths, as the route keeps them).
double drivenAt(const tagGUIDEROUTE &r, int32_t trueRoad, const tagGPOINT &fix, int32_t *footRoad)
{
    double best = 1e18, driven = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < r.nRoadCount; ++i) {
        const tagGUIDEROAD &road = r.stMem.pstRoads[i];
        if (i >= trueRoad - 1 && i <= trueRoad + 1) {
            double along = 0;
            for (int32_t k = 0; k + 1 < road.usPointCount; ++k) {
                double d, t;
                nearestOnSegment(road.pstPoints[k], road.pstPoints[k + 1], fix, &d, &t);
                const double len = gt::metresBetween(road.pstPoints[k], road.pstPoints[k + 1]);
                if (d < best) {
                    best = d;
                    driven = start + along + t * len;
                    *footRoad = i;
                }
                along += len;
            }
        }
        start += road.usLength;
    }
    return driven;
}

// The car's distance to the whole route (metres).
double distanceToRoute(const tagGUIDEROUTE &r, const tagGPOINT &c)
{
    double best = 1e18;
    for (int32_t i = 0; i < r.nRoadCount; ++i) {
        const tagGUIDEROAD &road = r.stMem.pstRoads[i];
        for (int32_t k = 0; k + 1 < road.usPointCount; ++k) {
            double d, t;
            nearestOnSegment(road.pstPoints[k], road.pstPoints[k + 1], c, &d, &t);
            best = std::min(best, d);
        }
    }
    return best;
}

class GuideTracking : public ::testing::Test {
protected:
    void SetUp() override
    {
        route_ = gt::cityCrossRoute();
        if (route_ == nullptr) GTEST_SKIP() << "no sample city in this build tree";
        navi::fake::reset();
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
    }
    void TearDown() override
    {
        if (route_ == nullptr) return;
        guide_StopGuide();
        guide_Uninit();
        navi::fake::reset();
    }
    tagVMGUIDEPROGRESS &progress() { return g_pstGuideState->stProgress; }
    std::shared_ptr<tagGUIDEROUTE> route_;
};

// The next maneuver from road i: the first road at or after it that carries
// a maneuver code (the destination road at the latest).
int32_t nextManeuver(const tagGUIDEROUTE &r, int32_t i)
{
    for (int32_t j = std::max(i, 0); j < r.nRoadCount; ++j)
        if (r.stMem.pstRoads[j].nMarker != 0) return j;
    return r.nRoadCount - 1;
}

// Drives the route with car records every 200 ms at 50 km/h (full ticks
// once a second) and checks each tick against the route's geometry. Hard
// failures (index going back, a deviation check due on the route, times
// rising) fail at once; the counts of softer misses are returned.
struct DriveCounts {
    int32_t steps = 0;
    int32_t checked = 0;     // ticks whose place was compared with the geometry
    int32_t offBy3 = 0;      // of those, placed more than 3 m from the fix's foot
    int32_t refused = 0;     // ticks the kernel could not match
    int32_t raised = 0;      // ticks with a deviation level above 0
    int32_t frozen = 0;      // ticks on links (remaining length frozen)
    int32_t lastRoad = 0;
};

void drive(const tagGUIDEROUTE &r, double noise, uint32_t seed, DriveCounts *c, gt::Noise kind = gt::Noise::Receiver)
{
    int32_t total = 0;
    for (int32_t i = 0; i < r.nRoadCount; ++i) total += r.stMem.pstRoads[i].usLength;
    ASSERT_EQ(r.stGuideWork.anStat[GUIDE_STAT_TOTAL], total);
    gt::CarWalk walk(r, 50.0, 200, noise, seed, kind);
    gt::CarStep s;
    int32_t lastManeuver = -1, lastTime = 0, lastDestTime = 1 << 30, lastRemain = total;
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    while (walk.next(&s)) {
        ++c->steps;
        const tagGUIDEROAD &tr = r.stMem.pstRoads[s.road];
        const double toEnds = std::min(gt::metresBetween(s.truth, tr.pstPoints[0]),
                                       gt::metresBetween(s.truth, tr.pstPoints[tr.usPointCount - 1]));
        tagVMCARLOC car = s.loc;
        if (guide_SetLocInfo(s.time, &car, nullptr, s.intermediate) != GUIDE_OK) {
            ++c->refused;
            continue;
        }
        ASSERT_GE(p.nRoad, c->lastRoad) << "at " << s.along;
        c->lastRoad = p.nRoad;
        ASSERT_LT(p.nLevel, GUIDE_DEF_DEVIATE_LEVELS) << "at " << s.along;
        if (p.nLevel != 0) ++c->raised;
        const int32_t remain = r.stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL];
        if (p.pstRoad->ucKind == rc::kKindConnector) {
            EXPECT_EQ(remain, lastRemain) << "at " << s.along;
            ++c->frozen;
            continue;
        }
        lastRemain = remain;
        if (s.intermediate != 0) continue;

        const tagVMNAVIINFO &n = g_pstGuideInfo->stNavi;
        const int32_t next = nextManeuver(r, p.nRoad);
        EXPECT_EQ(n.nRoad, next) << "at " << s.along;
        EXPECT_EQ(n.nCode, r.stMem.pstRoads[next].nMarker);
        if (next == lastManeuver) {
            EXPECT_LE(n.nTime, lastTime + 2) << "at " << s.along;
        }
        lastManeuver = next;
        lastTime = n.nTime;
        const int32_t destTime = RouteMap_GetCarToNodeTime(const_cast<tagGUIDEROUTE *>(&r), r.nRoadCount - 1);
        EXPECT_LE(destTime, lastDestTime + 2) << "at " << s.along;
        lastDestTime = destTime;

        if (toEnds < 20.0 || tr.ucKind == rc::kKindConnector) continue;
        int32_t footRoad = -1;
        const double driven = drivenAt(r, s.road, {s.loc.x, s.loc.y, 0}, &footRoad);
        if (footRoad != p.nRoad) continue;  // a fix nearer the neighbouring road
        int32_t endOfNext = 0;
        for (int32_t i = 0; i <= next; ++i) endOfNext += r.stMem.pstRoads[i].usLength;
        ++c->checked;
        if (std::fabs(remain - (total - driven)) > 3.0 || std::fabs(n.nToManeuver - (endOfNext - driven)) > 3.0)
            ++c->offBy3;
    }
}

// Car records on the road (as positioning hands them over, matched to the
// map): every tick is matched, the level stays 0, and the remaining length
// and the distance to the next maneuver are the geometry's within 3 m.
TEST_F(GuideTracking, CrossCityOnRoute)
{
    const tagGUIDEROUTE &r = *route_;
    ASSERT_GT(r.nRoadCount, 20);
    RecordProperty("roads", r.nRoadCount);
    DriveCounts c;
    drive(r, 0.0, 11, &c);
    EXPECT_EQ(c.refused, 0);
    EXPECT_EQ(c.raised, 0);
    EXPECT_EQ(c.offBy3, 0);
    EXPECT_GT(c.checked, c.steps / 20);
    EXPECT_GE(c.lastRoad, r.nRoadCount - 2);
}

// Car records as positioning hands them over, on the road, with 5 m of
// noise along it (clipped at 15 m): the level stays 0, and the remaining
// length and the distance to the next maneuver are the geometry's for the
// place of each record within 3 m. The matched road index never goes back:
// a record more than 9 m behind the start of the car's road (the search
// does not look back) is refused and the progress waits for the next one.
TEST_F(GuideTracking, CrossCityWithNoiseAlongTheRoad)
{
    const tagGUIDEROUTE &r = *route_;
    DriveCounts c;
    drive(r, 5.0, 11, &c, gt::Noise::AlongRoad);
    RecordProperty("steps", c.steps);
    RecordProperty("refused", c.refused);
    EXPECT_LT(c.refused, c.steps / 100);
    EXPECT_EQ(c.raised, 0);
    EXPECT_EQ(c.offBy3, 0);
    EXPECT_GT(c.checked, c.steps / 20);
    EXPECT_GE(c.lastRoad, r.nRoadCount - 2);
}

// The same with 5 m receiver noise (clipped at 15 m). The route search may
// place a noisy fix on a road ahead that passes close by (a ramp beside its
// continuation) or a segment ahead; the fixes behind it are refused until
// the car catches up, and the misses may raise the level a little. The
// index still never goes back, no deviation check becomes due, and nearly
// every tick is placed within 3 m.
TEST_F(GuideTracking, CrossCityWithReceiverNoise)
{
    const tagGUIDEROUTE &r = *route_;
    DriveCounts c;
    drive(r, 5.0, 11, &c);
    RecordProperty("refused", c.refused);
    RecordProperty("raised", c.raised);
    RecordProperty("off_by_3m", c.offBy3);
    EXPECT_LT(c.refused, c.steps / 20);
    EXPECT_LT(c.offBy3, c.checked / 50 + 1);
    EXPECT_GT(c.checked, c.steps / 20);
    EXPECT_GE(c.lastRoad, r.nRoadCount - 3);
}

// The point `metres` along a polyline from its first point (its last point
// when the line is shorter).
tagGPOINT pointAlong(const tagGPOINT *pts, int32_t count, double metres)
{
    for (int32_t k = 0; k + 1 < count; ++k) {
        const double len = gt::metresBetween(pts[k], pts[k + 1]);
        if (len >= metres && len > 0) {
            const double t = metres / len;
            return {pts[k].x + static_cast<int32_t>(std::lround(t * (pts[k + 1].x - pts[k].x))),
                    pts[k].y + static_cast<int32_t>(std::lround(t * (pts[k + 1].y - pts[k].y))), 0};
        }
        metres -= len;
    }
    return pts[count - 1];
}

// The change of course (degrees, counter-clockwise positive) from road a
// into road b at their joint, each measured over 20 m of its road.
double courseChange(const tagGUIDEROAD &a, const tagGUIDEROAD &b)
{
    std::vector<tagGPOINT> back(a.pstPoints, a.pstPoints + a.usPointCount);
    std::reverse(back.begin(), back.end());
    const tagGPOINT before = pointAlong(back.data(), a.usPointCount, 20.0);
    const tagGPOINT after = pointAlong(b.pstPoints, b.usPointCount, 20.0);
    double d = gt::courseOf(b.pstPoints[0], after) - gt::courseOf(before, a.pstPoints[a.usPointCount - 1]);
    while (d > 180.0) d -= 360.0;
    while (d <= -180.0) d += 360.0;
    return d;
}

// Every maneuver the route names ends where three or more map roads meet,
// and a turn's code turns the way and about as far as the roads do
// (measured here over 20 m of each road); where the route turns clearly
// between two plain roads at such a junction, the road before carries a
// maneuver. The next-maneuver block follows these codes on every tick
// (CrossCityOnRoute).
TEST_F(GuideTracking, ManeuversAreRealTurns)
{
    namespace mc = navi::maneuvercodes;
    const tagGUIDEROUTE &r = *route_;
    int32_t named = 0, turns = 0;
    for (int32_t i = 0; i + 1 < r.nRoadCount; ++i) {
        const tagGUIDEROAD &a = r.stMem.pstRoads[i];
        const tagGUIDEROAD &b = r.stMem.pstRoads[i + 1];
        if (a.usPointCount < 2 || b.usPointCount < 2) continue;
        const size_t meeting = gt::roadsAtNode(a.pstPoints[a.usPointCount - 1]).size();
        const double change = courseChange(a, b);
        const mc::ManeuverRow *row = mc::rowOfCode(static_cast<uint32_t>(a.nMarker));
        if (row != nullptr) {
            ++named;
            EXPECT_GE(meeting, 3u) << "road " << i << " code " << a.nMarker;
            bool left = false, right = false;
            switch (row->turn) {
            case mc::Turn::SlightLeft: case mc::Turn::Left: case mc::Turn::SharpLeft: case mc::Turn::UTurnLeft:
                left = true;
                break;
            case mc::Turn::SlightRight: case mc::Turn::Right: case mc::Turn::SharpRight: case mc::Turn::UTurnRight:
                right = true;
                break;
            default:
                break;
            }
            if (left || right) {
                ++turns;
                EXPECT_GT(std::fabs(change), 25.0) << "road " << i;
                EXPECT_EQ(change > 0, left) << "road " << i << " change " << change;
            }
        } else if (a.nMarker == 0 && a.ucKind == rc::kKindRoad && b.ucKind == rc::kKindRoad && meeting >= 3 &&
                   std::fabs(change) > 60.0) {
            ADD_FAILURE() << "road " << i << " turns " << change << " degrees at a junction of " << meeting
                          << " roads without a maneuver";
        }
    }
    RecordProperty("maneuvers", named);
    RecordProperty("turns", turns);
    EXPECT_GE(turns, 3);
    EXPECT_GE(named, turns);
}

// Leaving the route onto a side street raises the level while the car gets
// farther from the route until the deviation check is due; the check with
// the side street's bound road reports the deviation (code 96); driving back
// onto the route lowers the level to 2.
TEST_F(GuideTracking, SideStreetAndBack)
{
    const tagGUIDEROUTE &r = *route_;
    // A side street leaving a road end in the first half of the route.
    int32_t at = -1;
    std::optional<gt::SideStreet> side;
    for (int32_t k = 5; k < r.nRoadCount / 2 && !side; ++k) {
        side = gt::sideStreet(r, k);
        if (side) at = k;
    }
    if (!side) GTEST_SKIP() << "no side street on the route";
    // About 150 m of it: far enough to make the check due, near enough for
    // the route search to see the route on the way back (a long excursion
    // keeps the level at the highest until the recalculation).
    double length = 0;
    for (size_t i = 1; i < side->points.size(); ++i) {
        length += gt::metresBetween(side->points[i - 1], side->points[i]);
        if (length >= 150.0) {
            side->points.resize(i + 1);
            break;
        }
    }
    ASSERT_EQ(guide_IsNeedToCheckDeviate(), GUIDE_FAIL);

    // Along the route (no noise) to the end of road `at`.
    gt::CarWalk walk(r, 50.0, 200, 0.0, 1);
    gt::CarStep s;
    int32_t step = 0;
    while (walk.next(&s)) {
        ++step;
        if (s.road > at) break;
        tagVMCARLOC car = s.loc;
        guide_SetLocInfo(s.time, &car, nullptr, s.intermediate);
    }
    ASSERT_EQ(progress().nLevel, 0);

    // Out along the side street: the level never falls while the distance
    // grows, and the check is due only at the highest level.
    const std::vector<gt::CarStep> out = gt::walkLine(side->points, side->id, step);
    double lastDistance = 0;
    int32_t lastLevel = 0, highest = 0;
    for (const gt::CarStep &o : out) {
        tagVMCARLOC car = o.loc;
        guide_SetLocInfo(o.time, &car, nullptr, o.intermediate);
        const double d = distanceToRoute(r, o.truth);
        const int32_t level = progress().nLevel;
        if (d > lastDistance + 1.0) {
            EXPECT_GE(level, lastLevel) << "at " << d << " m from the route";
        }
        EXPECT_EQ(guide_IsNeedToCheckDeviate(), level >= GUIDE_DEF_DEVIATE_LEVELS ? GUIDE_OK : GUIDE_FAIL);
        lastDistance = std::max(lastDistance, d);
        lastLevel = level;
        highest = std::max(highest, level);
    }
    step += static_cast<int32_t>(out.size());
    ASSERT_GT(lastDistance, 60.0);
    EXPECT_EQ(highest, GUIDE_DEF_DEVIATE_LEVELS);
    EXPECT_EQ(guide_IsNeedToCheckDeviate(), GUIDE_OK);

    // The map binds the car to the side street: deviated.
    tagVMBINDROADINFO bound{};
    bound.stLinkID = side->id;
    bound.stPoint2 = {out.back().truth.x, out.back().truth.y};
    bound.lDistance = 2;
    EXPECT_EQ(guide_CheckDeviate(&bound), GUIDE_OK);
    EXPECT_EQ(g_pstGuideInfo->stNavi.nCode, static_cast<int32_t>(navi::maneuvercodes::kCodeDeviated));

    // Back towards the route ahead, heading along it (a road rejoining the
    // route): the matches come back inside the radius and the level steps
    // down to 2 (no lower while it was above 2).
    int32_t target = at + 1;
    for (int32_t ahead = 0; target < r.nRoadCount - 1 && ahead < 250; ++target)
        ahead += r.stMem.pstRoads[target].usLength;
    const tagGUIDEROAD &join = r.stMem.pstRoads[target];
    const std::vector<tagGPOINT> back = {side->points.back(), join.pstPoints[join.usPointCount - 1]};
    int32_t lowest = GUIDE_DEF_DEVIATE_LEVELS;
    for (const gt::CarStep &o : gt::walkLine(back, tagGVAEOBJECTID{}, step)) {
        tagVMCARLOC car = o.loc;
        guide_SetLocInfo(o.time, &car, nullptr, o.intermediate);
        lowest = std::min(lowest, progress().nLevel);
    }
    EXPECT_EQ(lowest, 2);
}

}  // namespace
