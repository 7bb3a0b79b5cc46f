// The guided route of the sample-city route suites.
#include "tests/mapview/city_route.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapzoom.h"
#include "platform/runloop/runloop.h"

namespace city_route {

using namespace city_frames;
using navi::platform::RunLoop;

namespace {

constexpr int32_t kStartRow = 0;
constexpr int32_t kDestinationRow = 6;
constexpr int32_t kCalcGuide = 0;
constexpr int32_t kRouteRoom = 8;
constexpr int64_t kPlanTimeoutMs = 60000;
constexpr int64_t kTickMs = 250;
constexpr int32_t kScreenToMap = 0;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kDemoSpeed = 60;
constexpr int64_t kMaxDriveMs = 180000;

std::atomic<bool> g_planned{false};
std::atomic<int32_t> g_planResult{-1};

void OnMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    if (id == GMSG_ROUTE_CALC_DONE && wParam == kCalcGuide) {
        g_planResult = lParam;
        g_planned = true;
    }
}

}  // namespace

fw::StartSettings RouteStart(fw::Backend backend)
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
    return start;
}

bool PlanAndGuide(Shapes *route, std::string *why)
{
    RunLoop &loop = RunLoop::main();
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
        return false;
    }
    if (VMBL_StartRouteCalculation(kCalcGuide) != 0) {
        *why = "the route calculation did not start";
        return false;
    }
    const auto wallStart = std::chrono::steady_clock::now();
    while (!g_planned) {
        loop.advance(kTickMs);
        if (std::chrono::steady_clock::now() - wallStart > std::chrono::milliseconds(kPlanTimeoutMs)) {
            *why = "the planner did not answer";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void *routes[kRouteRoom] = {};
    int32_t count = 0;
    if (g_planResult != 0 || VMBL_GetGuideRouteList(routes, kRouteRoom, &count) != 0 || count < 1 ||
        routes[0] == nullptr) {
        *why = "no route (planner result " + std::to_string(g_planResult.load()) + ")";
        return false;
    }
    const auto *r = static_cast<const tagGUIDEROUTE *>(routes[0]);
    for (int32_t i = 0; i < r->nRoadCount && r->stMem.pstRoads != nullptr; ++i) {
        const tagGUIDEROAD &road = r->stMem.pstRoads[i];
        route->emplace_back();
        if (road.pstPoints != nullptr) {
            route->back().assign(road.pstPoints, road.pstPoints + road.usPointCount);
        }
    }
    if (VMBL_StartGuide(routes[0]) != 0) {
        *why = "guidance did not start";
        return false;
    }
    loop.runUntilIdle();
    // Guidance, not the test, tells the map that a route is shown.
    if (g_pstViewData == nullptr || g_pstViewData->lRouteCount != 1) {
        *why = "guidance did not show its route on the map";
        return false;
    }
    return true;
}

bool DriveToFirstZoom(bool *seen, std::string *why)
{
    *seen = false;
    int32_t speed = kDemoSpeed;
    VMBL_SetParam(G_DEMO_SPEED, &speed);
    if (VMBL_StartDemo() != 0) {
        *why = "the demo drive did not start";
        return false;
    }
    RunLoop &loop = RunLoop::main();
    const int64_t t0 = loop.nowMs();
    while (loop.nowMs() - t0 < kMaxDriveMs && !*seen) {
        loop.advance(kTickMs);
        *seen = guide_GetParam(GMAPZOOM_GUIDE_EXISTS) == 1 && guide_GetParam(GMAPZOOM_GUIDE_OPEN) == 1;
    }
    return true;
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

double DistanceTo(const Frame &f, const Shapes &shapes, double x, double y)
{
    double best = 1e18;
    for (const auto &l : shapes) {
        for (size_t i = 0; i + 1 < l.size(); ++i) {
            best = std::fmin(best, SegmentDistance(x, y, f.X(l[i]), f.Y(l[i]), f.X(l[i + 1]), f.Y(l[i + 1])));
        }
    }
    return best;
}

double MetresTo(const Shapes &shapes, const tagGCOORD &p)
{
    const double c = std::cos(p.y / kUnitsPerDegree * kPi / 180.0);
    double best = 1e18;
    for (const auto &l : shapes) {
        for (size_t i = 0; i + 1 < l.size(); ++i) {
            best = std::fmin(best, SegmentDistance(p.x * c, p.y, l[i].x * c, l[i].y, l[i + 1].x * c, l[i + 1].y));
        }
    }
    return best * kMetresPerUnit;
}

bool ReadFrame(fw::Session &session, void *view, Frame *f, std::string *why)
{
    if (!session.read(&f->rgb, why)) {
        return false;
    }
    const bool bounded = fw::frameBounds(kWidth, kHeight,
                                         [view](float x, float y, int32_t *mx, int32_t *my) {
                                             tagFGCOORD screen = {x, y};
                                             tagGCOORD geo = {0, 0};
                                             if (VMBL_CoordConvert(view, kScreenToMap, &screen, &geo) != 0) {
                                                 return false;
                                             }
                                             *mx = geo.x;
                                             *my = geo.y;
                                             return true;
                                         },
                                         &f->bounds);
    if (!bounded || VMBL_GetMapViewInfo(view, &f->info) != 0) {
        *why = "the view's edges cannot be placed on the ground";
        return false;
    }
    f->width = kWidth;
    f->height = kHeight;
    f->level = f->info.lScaleLevel;
    return true;
}

}  // namespace city_route
