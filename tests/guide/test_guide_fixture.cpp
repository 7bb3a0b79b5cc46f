// The guidance suites' helpers (guide_fixture.h), checked against plain
// geometry: a fault here would pass wrong routes or car records to every
// guidance test.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/frame/base/ggeometry.h"
#include "tests/guide/guide_fixture.h"

namespace {

namespace gt = navi::guidetest;
namespace mc = navi::maneuvercodes;

// A zigzag read back by the route module: the roads join, carry the lengths
// the route module would store (20 m segments: 80 m roads) and the table
// codes of the turns at the junctions, alternately left and right.
TEST(GuideFixture, ZigzagRoundTripsThroughTheRouteModule)
{
    const gt::RouteSpec spec = gt::zigzagRoute(12, 5, gt::kOrigin, 2);
    const gt::RoutePtr route = gt::buildRoute(spec);
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->nRoadCount, 12);
    bool left = true;
    for (int32_t i = 0; i < 12; ++i) {
        const tagGUIDEROAD &r = route->stMem.pstRoads[i];
        ASSERT_EQ(r.usPointCount, 5);
        EXPECT_NEAR(r.usLength, 80, 1) << "road " << i;
        EXPECT_EQ(r.usLength, gt::storedLength(spec.roads[static_cast<size_t>(i)].points));
        EXPECT_EQ(r.ucClass, spec.roads[static_cast<size_t>(i)].cls);
        if (i > 0) {
            EXPECT_EQ(r.pstPoints[0].x, route->stMem.pstRoads[i - 1].pstPoints[4].x);
            EXPECT_EQ(r.pstPoints[0].y, route->stMem.pstRoads[i - 1].pstPoints[4].y);
        }
        const bool turns = i % 2 == 1 && i < 11;
        const uint32_t want = turns ? mc::codeOf(left ? mc::Turn::Left : mc::Turn::Right) : 0u;
        EXPECT_EQ(static_cast<uint32_t>(r.nMarker), want) << "road " << i;
        if (turns) left = !left;
    }
    // The first turn is to the left: road 2 runs north.
    const tagGUIDEROAD &north = route->stMem.pstRoads[2];
    EXPECT_EQ(north.pstPoints[0].x, north.pstPoints[4].x);
    EXPECT_GT(north.pstPoints[4].y, north.pstPoints[0].y);
}

TEST(GuideFixture, CoursesCountFromEastCounterClockwise)
{
    const tagGPOINT o = gt::kOrigin;
    EXPECT_NEAR(gt::courseOf(o, gt::offset(o, 100, 0)), 0.0, 0.1);
    EXPECT_NEAR(gt::courseOf(o, gt::offset(o, 0, 100)), 90.0, 0.1);
    EXPECT_NEAR(gt::courseOf(o, gt::offset(o, -100, 0)), 180.0, 0.1);
    // A true 45-degree course at 57.7 N stays 45 (x scaled by cos(latitude)).
    EXPECT_NEAR(gt::courseOf(o, gt::offset(o, 100, 100)), 45.0, 0.1);
    // Offsets in metres agree with the engine's distance.
    EXPECT_NEAR(Math_CalcDistance(o.x, o.y, gt::offset(o, 300, 400).x, gt::offset(o, 300, 400).y), 500, 1);
}

// Without noise the walk is on the line at 50 km/h (2.78 m per 200 ms step),
// heading east, with a full tick every fifth step and the road id of the
// road under the car in positioning's layer.
TEST(GuideFixture, CarWalkStepsAlongTheRoute)
{
    const gt::ParallelPair pair = gt::parallelPair();
    const gt::RoutePtr route = gt::buildRoute(pair.route);
    ASSERT_NE(route, nullptr);
    gt::CarWalk walk(*route, 50.0, 200, 0.0);
    EXPECT_NEAR(walk.routeMetres(), 600.0, 2.0);
    gt::CarStep s;
    int32_t n = 0;
    double last = -1;
    int32_t lastRoad = 0;
    while (walk.next(&s)) {
        EXPECT_NEAR(s.along - last, n == 0 ? 1.0 : 50.0 / 3.6 * 0.2, 1e-6);
        EXPECT_EQ(s.intermediate, n % 5 != 0 ? 1 : 0);
        EXPECT_EQ(s.time, static_cast<uint32_t>(n) * 200u);
        EXPECT_NEAR(s.loc.fHeading, 0.0, 0.5);
        EXPECT_EQ(s.loc.x, s.truth.x);
        // The true point lies on the road it names.
        const tagGUIDEROAD &r = route->stMem.pstRoads[s.road];
        EXPECT_GE(s.truth.x, r.pstPoints[0].x);
        EXPECT_LE(s.truth.x, r.pstPoints[r.usPointCount - 1].x);
        EXPECT_GE(s.road, lastRoad);
        lastRoad = s.road;
        EXPECT_EQ(s.loc.stRoadID.u8LayerID, GUIDE_ROAD_LAYER);
        EXPECT_EQ(s.loc.stRoadID.unObjectID, route->stMem.pstRoads[s.road].stKey.unObjectID);
        last = s.along;
        ++n;
    }
    EXPECT_EQ(n, static_cast<int32_t>(std::floor(walk.routeMetres() / (50.0 / 3.6 * 0.2))) + 1);
}

TEST(GuideFixture, CarWalkNoiseIsBounded)
{
    const gt::RoutePtr route = gt::buildRoute(gt::zigzagRoute(20, 11));
    ASSERT_NE(route, nullptr);
    gt::CarWalk walk(*route, 50.0, 200, 5.0, 7);
    gt::CarStep s;
    double sum = 0;
    int32_t n = 0;
    while (walk.next(&s)) {
        const double d = gt::metresBetween(s.truth, {s.loc.x, s.loc.y, 0});
        EXPECT_LE(d, 15.2);
        sum += d * d;
        ++n;
    }
    ASSERT_GT(n, 100);
    // Two normal components of 5 m: the mean square distance is about 50 m^2.
    EXPECT_NEAR(sum / n, 50.0, 15.0);
}

TEST(GuideFixture, TwoWayStartDoublesBackOnOneRoad)
{
    const gt::RoutePtr route = gt::buildRoute(gt::twoWayStart(40));
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->nRoadCount, 4);
    const tagGUIDEROAD &out = route->stMem.pstRoads[0];
    const tagGUIDEROAD &back = route->stMem.pstRoads[1];
    EXPECT_EQ(out.stKey.unObjectID, back.stKey.unObjectID);
    EXPECT_NE(out.ucDirection, back.ucDirection);
    EXPECT_NE(out.ucTypeFlags & GUIDE_RD_LINK_TURNBACK, 0);
    EXPECT_NEAR(out.usLength, 40, 1);
    EXPECT_EQ(back.pstPoints[back.usPointCount - 1].x, out.pstPoints[0].x);
    EXPECT_EQ(static_cast<uint32_t>(route->stMem.pstRoads[2].nMarker), mc::codeOf(mc::Turn::Right));
}

}  // namespace

namespace {

// The sample city's cross-city route: a long planner route whose roads join.
TEST(GuideFixture, CityCrossRouteIsLongAndJoined)
{
    const std::shared_ptr<tagGUIDEROUTE> route = gt::cityCrossRoute();
    if (route == nullptr) GTEST_SKIP() << "no sample city";
    ASSERT_GT(route->nRoadCount, 10);
    int64_t metres = 0;
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        const tagGUIDEROAD &r = route->stMem.pstRoads[i];
        metres += r.usLength;
        if (i > 0) {
            const tagGUIDEROAD &p = route->stMem.pstRoads[i - 1];
            EXPECT_LE(std::abs(r.pstPoints[0].x - p.pstPoints[p.usPointCount - 1].x), 1) << "road " << i;
            EXPECT_LE(std::abs(r.pstPoints[0].y - p.pstPoints[p.usPointCount - 1].y), 1) << "road " << i;
        }
    }
    EXPECT_GT(metres, 6000);
    EXPECT_EQ(gt::cityCrossRoute(), route) << "made once";
}

}  // namespace

namespace {

// A side street leaves a node of the city route, is not on the route, and
// the walk along it starts at the node and keeps its course.
TEST(GuideFixture, SideStreetLeavesTheRouteAtANode)
{
    const std::shared_ptr<tagGUIDEROUTE> route = gt::cityCrossRoute();
    if (route == nullptr) GTEST_SKIP() << "no sample city";
    int32_t found = -1;
    std::optional<gt::SideStreet> side;
    for (int32_t i = route->nRoadCount / 3; i < route->nRoadCount - 1 && !side; ++i) {
        side = gt::sideStreet(*route, i);
        if (side) found = i;
    }
    ASSERT_TRUE(side.has_value()) << "no side street along the route";
    const tagGUIDEROAD &r = route->stMem.pstRoads[found];
    EXPECT_LT(gt::metresBetween(side->points.front(), r.pstPoints[r.usPointCount - 1]), 2.0);
    EXPECT_EQ(side->id.u8LayerID, GUIDE_ROAD_LAYER);
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        const tagGVAEOBJECTID &k = route->stMem.pstRoads[i].stKey;
        EXPECT_FALSE(k.unMeshID == side->id.unMeshID && k.unObjectID == side->id.unObjectID) << "road " << i;
    }
    const std::vector<gt::CarStep> steps = gt::walkLine(side->points, side->id, 10);
    ASSERT_GT(steps.size(), 30u);   // at least 100 m at 2.78 m a step
    EXPECT_EQ(steps[0].time, 2000u);
    EXPECT_EQ(steps[0].intermediate, 0);
    EXPECT_EQ(steps[1].intermediate, 1);
    EXPECT_LT(gt::metresBetween(steps[0].truth, side->points.front()), 0.5);
    EXPECT_NEAR(steps[0].loc.fHeading, gt::courseOf(side->points[0], side->points[1]), 0.01);
}

}  // namespace
