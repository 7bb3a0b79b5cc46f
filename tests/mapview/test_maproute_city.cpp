// The route line in whole frames of the sample city, GL and software.
//
// A route planned through the public API (start and destination journey
// points, the planner, guidance started on the route) is drawn in the main
// view at levels 12, 10 and 8 through the frame writer. The expectations come
// from the route's own road shapes (the guide route's road records, in map
// units) placed on the frame with the frame's printed bounds, from the theme
// writer's colour of the route fill (palette entry 52) and from the roads the
// map database's reader lists for the frame's ground: none from the drawer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/guide_route.h"
#include "Engine/map/map_services.h"
#include "platform/runloop/runloop.h"
#include "tests/tools/city_frames.h"

namespace {

using namespace city_frames;
using navi::platform::RunLoop;

constexpr int32_t kTheme = 0;
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
constexpr int32_t kStartRow = 0;
constexpr int32_t kDestinationRow = 6;
constexpr int32_t kCalcGuide = 0;
constexpr int32_t kRouteRoom = 8;
constexpr int64_t kPlanTimeoutMs = 60000;
constexpr int64_t kTickMs = 250;
// Route fill: the theme writer's entry 52.
constexpr int32_t kRouteEntry = 52;
// Colour distance within which a pixel counts as the route's.
constexpr int kColourSlack = 12;
// Samples along the route every this many pixels, kept this far from the edges.
constexpr double kSampleStep = 3.0;
constexpr double kEdgeMargin = 12.0;
// The car marker with its compass ring (on the route's start) and the
// destination flag are drawn over the route: samples this near are not counted.
constexpr double kCarRadius = 34.0;
constexpr double kFlagRadius = 24.0;
// A route sample is covered when a route pixel lies within this radius.
constexpr int kCoverRadius = 2;
// Route pixels lie within half the widest route line plus this of the route.
constexpr double kOffRouteSlack = 3.0;
// Route pixels lie within this of a road the frame shows (road half widths
// and the ends of roads cut at the frame).
constexpr double kOffRoadSlack = 12.0;

// Across the centre to the east roundabout and the ramp (west Gothenburg).
constexpr int32_t kFromX = 11950000;
constexpr int32_t kFromY = 57700000;
constexpr int32_t kToX = 11965000;
constexpr int32_t kToY = 57705000;

std::atomic<bool> g_planned{false};
std::atomic<int32_t> g_planResult{-1};

void OnMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    if (id == GMSG_ROUTE_CALC_DONE && wParam == kCalcGuide) {
        g_planResult = lParam;
        g_planned = true;
    }
}

struct RouteFrame {
    Frame frame;
    std::vector<std::vector<tagGPOINT>> route;   // the guide route's road shapes, map units
};

// Plans the route, starts guidance on it and draws the main view at a level.
Outcome DrawRoute(fw::Backend backend, int32_t level, RouteFrame *out, std::string *why)
{
    g_planned = false;
    g_planResult = -1;
    RunLoop &loop = RunLoop::main();
    loop.reset(RunLoop::ClockMode::Virtual);
    loop.bindToCurrentThread();
    fw::StartSettings start = StartAtCentre(backend, kWidth, kHeight, false);
    start.carX = kFromX;
    start.carY = kFromY;
    start.onMessage = OnMessage;
    fw::Session session;
    if (!session.open(NAVI_DATA_SET, start, why)) {
        return Unopened(*why);
    }
    int32_t off = 0;
    VMBL_SetParam(G_GUIDE_VOICE_ON, &off);
    VMBL_SetParam(G_ROUTE_RULE, &off);
    VMBL_ClearJourneyPoint();
    tagGPOI from;
    std::memset(&from, 0, sizeof from);
    from.stCoord = {kFromX, kFromY};
    tagGPOI to;
    std::memset(&to, 0, sizeof to);
    to.stCoord = {kToX, kToY};
    if (VMBL_AddJourneyPoint(kStartRow, &from, 0) != 0 || VMBL_AddJourneyPoint(kDestinationRow, &to, 0) != 0) {
        *why = "the journey points were not bound";
        return Outcome::Failed;
    }
    if (VMBL_StartRouteCalculation(kCalcGuide) != 0) {
        *why = "the route calculation did not start";
        return Outcome::Failed;
    }
    const auto wallStart = std::chrono::steady_clock::now();
    while (!g_planned) {
        loop.advance(kTickMs);
        if (std::chrono::steady_clock::now() - wallStart > std::chrono::milliseconds(kPlanTimeoutMs)) {
            *why = "the planner did not answer";
            return Outcome::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void *routes[kRouteRoom] = {};
    int32_t count = 0;
    if (g_planResult != 0 || VMBL_GetGuideRouteList(routes, kRouteRoom, &count) != 0 || count < 1 ||
        routes[0] == nullptr) {
        *why = "no route (planner result " + std::to_string(g_planResult.load()) + ")";
        return Outcome::Failed;
    }
    const auto *r = static_cast<const tagGUIDEROUTE *>(routes[0]);
    for (int32_t i = 0; i < r->nRoadCount && r->stMem.pstRoads != nullptr; ++i) {
        const tagGUIDEROAD &road = r->stMem.pstRoads[i];
        if (road.pstPoints != nullptr && road.usPointCount >= 2) {
            out->route.emplace_back(road.pstPoints, road.pstPoints + road.usPointCount);
        }
    }
    if (VMBL_StartGuide(routes[0]) != 0) {
        *why = "guidance did not start";
        return Outcome::Failed;
    }
    loop.runUntilIdle();
    // Guidance, not the test, tells the map that a route is shown.
    if (g_pstViewData == nullptr || g_pstViewData->lRouteCount != 1) {
        *why = "guidance did not show its route on the map";
        return Outcome::Failed;
    }
    if (!DrawLevel(session, start, level, &out->frame, why)) {
        return Outcome::Failed;
    }
    return Outcome::Drawn;
}

FrameCache<RouteFrame> &Cache()
{
    static FrameCache<RouteFrame> cache(DrawRoute);
    return cache;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Distance in pixels of (x, y) to the nearest of the polylines (map units).
double DistanceTo(const Frame &f, const std::vector<std::vector<tagGPOINT>> &lines, double x, double y)
{
    double best = 1e18;
    for (const auto &l : lines) {
        for (size_t i = 0; i + 1 < l.size(); ++i) {
            best = std::fmin(best, SegmentDistance(x, y, f.X(l[i]), f.Y(l[i]), f.X(l[i + 1]), f.Y(l[i + 1])));
        }
    }
    return best;
}

class RouteLineFrames : public ::testing::TestWithParam<fw::Backend> {};

TEST_P(RouteLineFrames, TheRouteIsDrawnAlongItsRoadsInTheRouteColour)
{
    for (int32_t level : {12, 10, 8}) {
        SCOPED_TRACE(std::string(Name(GetParam())) + " level " + std::to_string(level));
        std::string skip;
        const RouteFrame *rf = Cache().Get(GetParam(), level, &skip);
        if (!skip.empty()) {
            GTEST_SKIP() << "no EGL display for gl: " << skip;
        }
        ASSERT_NE(rf, nullptr);
        const Frame &f = rf->frame;
        ASSERT_FALSE(rf->route.empty());
        const std::set<uint32_t> colours = KeyColours(kTheme, {kRouteEntry}, f.night, f.level);
        auto routePixel = [&](int32_t x, int32_t y) {
            return x >= 0 && y >= 0 && x < f.width && y < f.height &&
                   NearestDistance(f.At(x, y), colours) <= kColourSlack;
        };

        // Coverage: samples of the route's shape inside the frame.
        const tagGPOINT from = {kFromX, kFromY, 0};
        const double carX = f.X(from), carY = f.Y(from);
        const tagGPOINT &end = rf->route.back().back();
        const double flagX = f.X(end), flagY = f.Y(end);
        int32_t samples = 0;
        int32_t covered = 0;
        for (const auto &l : rf->route) {
            for (size_t i = 0; i + 1 < l.size(); ++i) {
                const double ax = f.X(l[i]), ay = f.Y(l[i]);
                const double bx = f.X(l[i + 1]), by = f.Y(l[i + 1]);
                const int steps = std::max(1, static_cast<int>(std::hypot(bx - ax, by - ay) / kSampleStep));
                for (int s = 0; s < steps; ++s) {
                    const double x = ax + (bx - ax) * s / steps;
                    const double y = ay + (by - ay) * s / steps;
                    if (!f.Inside(x, y, kEdgeMargin) || std::hypot(x - carX, y - carY) < kCarRadius ||
                        std::hypot(x - flagX, y - flagY) < kFlagRadius) {
                        continue;
                    }
                    ++samples;
                    bool hit = false;
                    for (int dy = -kCoverRadius; dy <= kCoverRadius && !hit; ++dy) {
                        for (int dx = -kCoverRadius; dx <= kCoverRadius && !hit; ++dx) {
                            hit = routePixel(static_cast<int32_t>(x) + dx, static_cast<int32_t>(y) + dy);
                        }
                    }
                    covered += hit ? 1 : 0;
                }
            }
        }
        ASSERT_GT(samples, 20) << "the route crosses the frame";
        EXPECT_GE(covered * 100, samples * 95) << covered << " of " << samples << " samples";

        // Placement: route pixels lie on the route and on the roads shown.
        const double halfWidth =
            std::max(tw::styledWidth(kTheme, GetParam() == fw::Backend::Gl, kRouteEntry, 0, level),
                     tw::styledWidth(kTheme, GetParam() == fw::Backend::Gl, kRouteEntry, 1, level)) /
            2.0;
        std::vector<std::vector<tagGPOINT>> roads;
        for (const Road &r : f.roads) {
            roads.push_back(r.shown.empty() ? r.pts : r.shown);
        }
        int32_t pixels = 0;
        int32_t offRoute = 0;
        int32_t offRoad = 0;
        for (int32_t y = 0; y < f.height; y += 2) {
            for (int32_t x = 0; x < f.width; x += 2) {
                if (!routePixel(x, y) || !f.Inside(x, y, kEdgeMargin)) {
                    continue;
                }
                ++pixels;
                offRoute += DistanceTo(f, rf->route, x, y) > halfWidth + kOffRouteSlack ? 1 : 0;
                offRoad += DistanceTo(f, roads, x, y) > halfWidth + kOffRoadSlack ? 1 : 0;
            }
        }
        ASSERT_GT(pixels, 0);
        // The car marker and a smoothed edge may share the colour: at most 1 %.
        EXPECT_LE(offRoute * 100, pixels) << offRoute << " of " << pixels << " route pixels off the route";
        EXPECT_LE(offRoad * 100, pixels) << offRoad << " of " << pixels << " route pixels off the roads";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RouteLineFrames, ::testing::Values(fw::Backend::Gl, fw::Backend::Soft),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
