// The route simulation on sample-city routes from the planner: driven at
// 60 km/h on 200 ms ticks to the end, every place lies on the route line
// (the route's own points, measured with the fixture's geometry) and on the
// road its record names, the car never goes back nor jumps, and the drive
// ends on the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/sim/sim.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

using namespace navi::guidetest;

namespace {

struct Vertex {
    tagGPOINT p;
    double along;
    int32_t road;
};

// The route line with metres along it; each segment carries its road.
std::vector<Vertex> routeLine(const tagGUIDEROUTE &route)
{
    std::vector<Vertex> line;
    const tagGUIDEROAD *r = route.stMem.pstRoads;
    for (int32_t i = 0; i < route.nRoadCount && r != nullptr; ++i, r = r->pstNext) {
        for (int32_t k = 0; k < r->usPointCount; ++k) {
            const tagGPOINT &p = r->pstPoints[k];
            const double along = line.empty() ? 0.0 : line.back().along + metresBetween(line.back().p, p);
            line.push_back({p, along, i});
        }
    }
    return line;
}

struct Place {
    double along = 0;
    double off = 1e18;
    int32_t road = -1;
};

// The nearest place on the line at or after `from` metres (less 1 m).
Place project(const std::vector<Vertex> &line, const tagGPOINT &q, double from)
{
    Place best;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Vertex &a = line[i];
        const Vertex &b = line[i + 1];
        if (b.road != a.road) continue;  // between roads: no segment
        const double len = b.along - a.along;
        const double mx = metresPerUnitX(a.p.y);
        const double bx = (b.p.x - a.p.x) * mx, by = (b.p.y - a.p.y) * kMetresPerUnitY;
        const double qx = (q.x - a.p.x) * mx, qy = (q.y - a.p.y) * kMetresPerUnitY;
        double t = len > 0 ? (qx * bx + qy * by) / (len * len) : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double at = a.along + len * t;
        if (at < from - 1.0) continue;
        const double d = std::hypot(qx - bx * t, qy - by * t);
        if (d < best.off - 1e-9) best = {at, d, a.road};
    }
    return best;
}

TEST(SimCity, DrivesToTheEndOnTheRouteLine)
{
    GuideGlobals globals;
    const auto routes = cityRoutes(3, 7, 0);
    if (routes.empty()) GTEST_SKIP() << "no sample city";
    sim_Init();
    for (const auto &route : routes) {
        SCOPED_TRACE(route->nRoadCount);
        const std::vector<Vertex> line = routeLine(*route);
        ASSERT_GT(line.size(), 2u);
        sim_SetSpeed(60);
        ASSERT_EQ(sim_Start(route.get()), GUIDE_OK);
        const uint32_t step = 200;
        // Metres a tick at 60 km/h, at most; a road's stored length (whole
        // metres) may make its last segment up to a metre shorter than drawn.
        const double most = 16.7 * step / 1000.0 + 1.0;
        double from = 0;
        int32_t ticks = 0, result = GUIDE_OK;
        tagVMCARLOC loc{};
        for (uint32_t t = 5000; ticks < 20000 && result == GUIDE_OK; t += step, ++ticks) {
            result = sim_GetLocInfo(t, 0, &loc, nullptr);
            const Place at = project(line, tagGPOINT{loc.x, loc.y, 0}, from);
            ASSERT_LT(at.off, 1.0) << "tick " << ticks;
            ASSERT_GE(at.along, from - 0.5) << "tick " << ticks;
            ASSERT_LE(at.along - from, most) << "tick " << ticks;
            from = at.along;
            // The record names a route road whose line holds the place.
            const tagGUIDEROAD *named = nullptr;
            const tagGUIDEROAD *r = route->stMem.pstRoads;
            for (int32_t i = 0; i < route->nRoadCount && r != nullptr; ++i, r = r->pstNext) {
                const tagGVAEOBJECTID id = mapRoadId(r->stKey);
                if (id.unObjectID == loc.stRoadID.unObjectID && id.unMeshID == loc.stRoadID.unMeshID &&
                    id.u16AdareaID == loc.stRoadID.u16AdareaID && id.u8LayerID == loc.stRoadID.u8LayerID) {
                    named = r;
                    break;
                }
            }
            ASSERT_NE(named, nullptr) << "tick " << ticks;
            EXPECT_EQ(loc.ucRoadClass, named->ucClass);
            EXPECT_EQ(loc.aucRoadBytes[0], named->ucKind);
            EXPECT_GE(loc.fHeading, 0.0f);
            EXPECT_LT(loc.fHeading, 360.0f);
        }
        EXPECT_EQ(result, GUIDE_FAIL);
        const tagGPOINT &dest = line.back().p;
        EXPECT_LT(metresBetween(tagGPOINT{loc.x, loc.y, 0}, dest), 1.0);
        EXPECT_NEAR(from, line.back().along, 1.0);
        // The end keeps answering the end.
        tagVMCARLOC again{};
        EXPECT_EQ(sim_GetLocInfo(5000 + ticks * step + step, 0, &again, nullptr), GUIDE_FAIL);
        EXPECT_EQ(again.x, loc.x);
        EXPECT_EQ(again.y, loc.y);
        EXPECT_EQ(sim_Stop(), GUIDE_OK);
    }
    sim_Uninit();
}

// The simulated car as guidance's input: every tick is taken, the car is
// always on the route's own road (never counted on another map road), the
// deviation level stays 0, the tracked road follows the simulated one and
// the remaining length agrees with the simulation's.
TEST(SimCity, GuidanceFollowsTheSimulatedCar)
{
    const auto routes = cityRoutes(3, 7, 0);
    if (routes.empty()) GTEST_SKIP() << "no sample city";
    navi::fake::reset();
    ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    sim_Init();
    for (const auto &route : routes) {
        SCOPED_TRACE(route->nRoadCount);
        ASSERT_EQ(guide_StartGuide(route.get()), GUIDE_OK);
        sim_SetSpeed(60);
        ASSERT_EQ(sim_Start(route.get()), GUIDE_OK);
        const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
        const uint32_t step = 200;
        uint32_t lastFull = 0;
        int32_t lastRoad = -1, result = GUIDE_OK, ticks = 0;
        for (uint32_t t = 5000; ticks < 20000 && result == GUIDE_OK; t += step, ++ticks) {
            tagVMCARLOC loc{};
            result = sim_GetLocInfo(t, 0, &loc, nullptr);
            const int32_t full = t - lastFull > 1000 ? 0 : 1;
            if (full == 0) lastFull = t;
            ASSERT_EQ(guide_SetLocInfo(t, &loc, nullptr, full), GUIDE_OK) << "tick " << ticks;
            ASSERT_EQ(p.nParallelCount, 0) << "tick " << ticks;
            ASSERT_EQ(p.nLevel, 0) << "tick " << ticks;
            ASSERT_GE(p.nRoad, lastRoad) << "tick " << ticks;
            lastRoad = p.nRoad;
            if (full == 0 && ticks > 0) {
                EXPECT_LE(std::abs(p.nRoad - g_DemoObj.nRoad), 1) << "tick " << ticks;
                if (p.pstRoad != nullptr && p.pstRoad->ucKind != navi::roadcodes::kKindConnector) {
                    EXPECT_NEAR(route->stGuideWork.anStat[GUIDE_STAT_REMAIN_TOTAL],
                                sim_getRouteRemainDis(route.get()), 3)
                        << "tick " << ticks;
                }
            }
        }
        EXPECT_EQ(result, GUIDE_FAIL);
        EXPECT_GE(lastRoad, route->nRoadCount - 2);
        EXPECT_EQ(sim_Stop(), GUIDE_OK);
        guide_StopGuide();
    }
    sim_Uninit();
    guide_Uninit();
    navi::fake::reset();
}

}  // namespace
