// The route line on a turned map object, GL and software.
//
// A route of the sample city is planned and guided through the public API.
//
// The main view, north up and heading up: drawn at map angle 0, then turned
// by a set map angle at the same level over the same car. The expected places
// on the turned frame come from the unturned frame alone: a ground point's
// place there (its printed bounds) turned about the screen point of the
// view's centre by the map angle (90 puts east at the top). The road shapes of the map database's reader, turned
// so, must meet the turned frame's road pixels (this proves the model); the
// route's own road shapes then meet the route colour.
//
// The junction zoom: the demo drive runs until guidance opens its first
// junction zoom, whose map object guidance turns along the approach. Every
// route-coloured pixel of the zoom's rectangle is put back on the ground by
// the zoom object's screen-to-map conversion and must lie on the route's
// roads; the route-coloured pixels of the main view around it must lie on the
// route as the north-up main view shows it (none of the zoom's route lands
// there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/map/view/mapzoom.h"
#include "platform/runloop/runloop.h"
#include "tests/mapview/city_route.h"
#include "tests/tools/city_frames.h"

namespace {

using namespace city_frames;
using namespace city_route;
using navi::platform::RunLoop;

constexpr int32_t kTheme = 0;
// Route fill: the theme writer's entry 52.
constexpr int32_t kRouteEntry = 52;
constexpr int kColourSlack = 12;
// The main view's level and the map angle it is turned by.
constexpr int32_t kLevel = 12;
constexpr double kAngle = 60.0;
constexpr double kPi = 3.14159265358979323846;
// Samples along a shape every this many pixels, this far inside the frame.
constexpr double kSampleStep = 3.0;
constexpr double kEdgeMargin = 12.0;
// The car marker with its compass ring and the destination flag cover the route.
constexpr double kCarRadius = 34.0;
constexpr double kFlagRadius = 24.0;
constexpr int kCoverRadius = 2;
// Route pixels lie within half the widest route line plus this of the route.
constexpr double kOffRouteSlack = 3.0;
// Road pixels lie within this of a road shape (half the widest road and the
// ends of roads cut at the frame).
constexpr double kOffRoadSlack = 14.0;

double HalfRouteWidth(fw::Backend backend, int32_t level)
{
    const bool gl = backend == fw::Backend::Gl;
    return std::max(tw::styledWidth(kTheme, gl, kRouteEntry, 0, level),
                    tw::styledWidth(kTheme, gl, kRouteEntry, 1, level)) /
           2.0;
}

bool IsRouteColour(const Frame &f, const std::set<uint32_t> &colours, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < f.width && y < f.height && NearestDistance(f.At(x, y), colours) <= kColourSlack;
}

/* ---- The turned main view ------------------------------------------------------------------ */

struct TurnedScene {
    Shapes route;
    Frame flat;    // unturned (map angle 0), with the ground it shows
    Frame turned;  // the same view turned by kAngle
};

// Reads the drawn frame of the main view with its state.
bool ReadView(fw::Session &session, const fw::StartSettings &start, Frame *f, std::string *why)
{
    if (!session.read(&f->rgb, why) || !session.bounds(&f->bounds, why)) {
        return false;
    }
    if (VMBL_GetMapViewInfo(session.view(), &f->info) != 0) {
        *why = "the view's state cannot be read";
        return false;
    }
    f->width = start.width;
    f->height = start.height;
    f->level = kLevel;
    return true;
}

// The cache's second key is the view mode (0 north up, 1 heading up): both
// frames are drawn in it, as it decides where the view's centre stands on the
// screen.
Outcome DrawTurned(fw::Backend backend, int32_t mode, TurnedScene *out, std::string *why)
{
    const fw::StartSettings start = RouteStart(backend);
    fw::Session session;
    if (!session.open(NAVI_DATA_SET, start, why)) {
        return Unopened(*why);
    }
    fw::ViewSettings view;
    view.level = kLevel;
    view.mode = mode;
    if (!PlanAndGuide(&out->route, why) || !session.setView(view, why) || !session.draw(why) ||
        !ReadView(session, start, &out->flat, why)) {
        return Outcome::Failed;
    }
    DecodeGround(&out->flat);
    view.rotation = kAngle;
    if (!session.setView(view, why) || !session.draw(why) || !ReadView(session, start, &out->turned, why)) {
        return Outcome::Failed;
    }
    return Outcome::Drawn;
}

FrameCache<TurnedScene> &Turned()
{
    static FrameCache<TurnedScene> cache(DrawTurned);
    return cache;
}

// A pixel of the turned frame carried back onto the unturned frame: turned
// back by the map angle about the screen point of the view's centre.
struct Unturn {
    double cx = 0;
    double cy = 0;
    double c = 1;
    double s = 0;
    Unturn(const Frame &flat, const tagGMAPVIEWINFO &turned)
    {
        const tagGPOINT centre = {turned.stCenter.x, turned.stCenter.y, 0};
        cx = flat.X(centre);
        cy = flat.Y(centre);
        const double a = turned.fMapAngle * kPi / 180.0;
        c = std::cos(a);
        s = std::sin(a);
    }
    // Unturned place of the turned frame's pixel (x, y).
    void operator()(double x, double y, double *fx, double *fy) const
    {
        const double dx = x - cx;
        const double dy = y - cy;
        *fx = cx + c * dx - s * dy;
        *fy = cy + s * dx + c * dy;
    }
    // Turned place of an unturned point (the inverse).
    void Turn(double fx, double fy, double *x, double *y) const
    {
        const double dx = fx - cx;
        const double dy = fy - cy;
        *x = cx + c * dx + s * dy;
        *y = cy - s * dx + c * dy;
    }
};

// View modes: north up and heading up.
constexpr int32_t kNorthUp = 0;
constexpr int32_t kHeadingUp = 1;

class TurnedMainView : public ::testing::TestWithParam<std::tuple<fw::Backend, int32_t>> {};

TEST_P(TurnedMainView, RoadsAndRouteLieWhereTheTurnPutsTheirShapes)
{
    const fw::Backend backend = std::get<0>(GetParam());
    std::string skip;
    const TurnedScene *scene = Turned().Get(backend, std::get<1>(GetParam()), &skip);
    if (!skip.empty()) {
        GTEST_SKIP() << "no EGL display for gl: " << skip;
    }
    ASSERT_NE(scene, nullptr);
    const Frame &flat = scene->flat;
    const Frame &turned = scene->turned;
    ASSERT_FALSE(scene->route.empty());
    ASSERT_NEAR(std::remainder(flat.info.fMapAngle, 360.0f), 0.0f, 0.5) << "the first frame is unturned";
    ASSERT_NEAR(turned.info.fMapAngle, kAngle, 0.5) << "the view took the set map angle";
    EXPECT_EQ(turned.info.stCenter.x, flat.info.stCenter.x);
    EXPECT_EQ(turned.info.stCenter.y, flat.info.stCenter.y);
    const Unturn unturn(flat, turned.info);
    // A turned pixel whose unturned place lies on the unturned frame's ground.
    auto onGround = [&](int32_t x, int32_t y, double *fx, double *fy) {
        unturn(x, y, fx, fy);
        return turned.Inside(x, y, kEdgeMargin) && flat.Inside(*fx, *fy, kEdgeMargin);
    };

    // The model: road pixels of the turned frame lie on the turned road shapes.
    Shapes roads;
    for (const Road &r : flat.roads) {
        roads.push_back(r.shown.empty() ? r.pts : r.shown);
    }
    const std::vector<uint8_t> mask = RoadMask(turned, kTheme);
    int32_t roadPixels = 0;
    int32_t offRoad = 0;
    for (int32_t y = 0; y < turned.height; y += 3) {
        for (int32_t x = 0; x < turned.width; x += 3) {
            double fx = 0;
            double fy = 0;
            if (mask[static_cast<size_t>(y) * static_cast<size_t>(turned.width) + static_cast<size_t>(x)] == 0 ||
                !onGround(x, y, &fx, &fy)) {
                continue;
            }
            ++roadPixels;
            offRoad += DistanceTo(flat, roads, fx, fy) > kOffRoadSlack ? 1 : 0;
        }
    }
    ASSERT_GT(roadPixels, 200);
    EXPECT_LE(offRoad * 100, roadPixels * 3) << offRoad << " of " << roadPixels << " road pixels off the turned roads";

    // Coverage: samples of the turned route shape carry the route colour.
    const std::set<uint32_t> colours = KeyColours(kTheme, {kRouteEntry}, turned.night, turned.level);
    const tagGPOINT from = {kFromX, kFromY, 0};
    const tagGPOINT dest = scene->route.back().empty() ? from : scene->route.back().back();
    int32_t samples = 0;
    int32_t covered = 0;
    for (const auto &l : scene->route) {
        for (size_t i = 0; i + 1 < l.size(); ++i) {
            const double ax = flat.X(l[i]), ay = flat.Y(l[i]);
            const double bx = flat.X(l[i + 1]), by = flat.Y(l[i + 1]);
            const int steps = std::max(1, static_cast<int>(std::hypot(bx - ax, by - ay) / kSampleStep));
            for (int k = 0; k < steps; ++k) {
                const double fx = ax + (bx - ax) * k / steps;
                const double fy = ay + (by - ay) * k / steps;
                double x = 0;
                double y = 0;
                unturn.Turn(fx, fy, &x, &y);
                if (!turned.Inside(x, y, kEdgeMargin) ||
                    std::hypot(fx - flat.X(from), fy - flat.Y(from)) < kCarRadius ||
                    std::hypot(fx - flat.X(dest), fy - flat.Y(dest)) < kFlagRadius) {
                    continue;
                }
                ++samples;
                bool hit = false;
                for (int dy = -kCoverRadius; dy <= kCoverRadius && !hit; ++dy) {
                    for (int dx = -kCoverRadius; dx <= kCoverRadius && !hit; ++dx) {
                        hit = IsRouteColour(turned, colours, static_cast<int32_t>(x) + dx,
                                            static_cast<int32_t>(y) + dy);
                    }
                }
                covered += hit ? 1 : 0;
            }
        }
    }
    ASSERT_GT(samples, 20) << "the route crosses the turned frame";
    EXPECT_GE(covered * 100, samples * 95) << covered << " of " << samples << " samples";

    // Placement: route pixels lie on the turned route.
    const double halfWidth = HalfRouteWidth(backend, kLevel);
    int32_t pixels = 0;
    int32_t offRoute = 0;
    for (int32_t y = 0; y < turned.height; y += 2) {
        for (int32_t x = 0; x < turned.width; x += 2) {
            double fx = 0;
            double fy = 0;
            if (!IsRouteColour(turned, colours, x, y) || !onGround(x, y, &fx, &fy)) {
                continue;
            }
            ++pixels;
            offRoute += DistanceTo(flat, scene->route, fx, fy) > halfWidth + kOffRouteSlack ? 1 : 0;
        }
    }
    ASSERT_GT(pixels, 0);
    EXPECT_LE(offRoute * 100, pixels) << offRoute << " of " << pixels << " route pixels off the turned route";
}

INSTANTIATE_TEST_SUITE_P(BackendsAndModes, TurnedMainView,
                         ::testing::Combine(::testing::Values(fw::Backend::Gl, fw::Backend::Soft),
                                            ::testing::Values(kNorthUp, kHeadingUp)),
                         [](const auto &info) {
                             return std::string(Name(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == kHeadingUp ? "_headingUp" : "_northUp");
                         });

/* ---- The junction zoom ------------------------------------------------------------------------ */

struct ZoomScene {
    Shapes route;
    bool seen = false;
    float angle = 0;             // the zoom object's map angle
    tagGRECT rect{};             // the zoom's rectangle on the screen (G_HRECT_ZOOM)
    Frame frame;                 // the screen with the zoom open, the main view's bounds
    // The ground under every second pixel of the zoom's rectangle, row by row
    // from its top left (x = y = 0: no place on the ground).
    std::vector<tagGCOORD> ground;
    int32_t groundColumns = 0;
};

// Guides the route on the demo drive until guidance opens its first junction
// zoom, then takes a frame with the zoom open and the ground under the zoom.
Outcome DriveToZoom(fw::Backend backend, int32_t, ZoomScene *out, std::string *why)
{
    const fw::StartSettings start = RouteStart(backend);
    fw::Session session;
    if (!session.open(NAVI_DATA_SET, start, why)) {
        return Unopened(*why);
    }
    fw::ViewSettings view;
    view.level = kLevel;
    if (!PlanAndGuide(&out->route, why) || !session.setView(view, why) || !session.draw(why)) {
        return Outcome::Failed;
    }
    if (!DriveToFirstZoom(&out->seen, why)) {
        return Outcome::Failed;
    }
    if (!out->seen) {
        VMBL_StopDemo();
        return Outcome::Drawn;
    }
    VMBL_PauseDemo();
    void *main = nullptr;
    VMBL_GetMapViewHandle(0, &main);
    void *zoom = g_pstViewData != nullptr ? g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT] : nullptr;
    tagGMAPVIEWINFO zoomInfo{};
    const bool read = session.draw(why) && ReadFrame(session, main, &out->frame, why) && zoom != nullptr &&
                      g_pstViewData->stFrame.bZoomVisible == 1 && VMBL_GetMapViewInfo(zoom, &zoomInfo) == 0 &&
                      VMBL_GetParam(G_HRECT_ZOOM, &out->rect) == 0;
    if (read) {
        out->angle = zoomInfo.fMapAngle;
        out->groundColumns = (out->rect.right - out->rect.left + 2) / 2;
        for (int32_t y = out->rect.top; y <= out->rect.bottom; y += 2) {
            for (int32_t x = out->rect.left; x <= out->rect.right; x += 2) {
                tagFGCOORD screen = {static_cast<float>(x - out->rect.left), static_cast<float>(y - out->rect.top)};
                tagGCOORD geo = {0, 0};
                if (VMBL_CoordConvert(zoom, 0, &screen, &geo) != 0) {
                    geo = {0, 0};
                }
                out->ground.push_back(geo);
            }
        }
    }
    VMBL_StopDemo();
    RunLoop::main().runUntilIdle();
    if (!read) {
        *why = "the zoom frame: " + *why;
        return Outcome::Failed;
    }
    return Outcome::Drawn;
}

FrameCache<ZoomScene> &Zooms()
{
    static FrameCache<ZoomScene> cache(DriveToZoom);
    return cache;
}

class TurnedZoom : public ::testing::TestWithParam<fw::Backend> {};

TEST_P(TurnedZoom, TheZoomsRouteLiesOnTheRouteInTheZoomAndNowhereElse)
{
    std::string skip;
    const ZoomScene *z = Zooms().Get(GetParam(), 0, &skip);
    if (!skip.empty()) {
        GTEST_SKIP() << "no EGL display for gl: " << skip;
    }
    ASSERT_NE(z, nullptr);
    ASSERT_TRUE(z->seen) << "guidance opened no junction zoom on the drive";
    const Frame &f = z->frame;
    const tagGRECT r = z->rect;
    ASSERT_LT(r.left, r.right);
    ASSERT_LT(r.top, r.bottom);
    EXPECT_GT(std::fabs(std::remainder(z->angle, 360.0f)), 10.0f) << "guidance turned the zoom along the approach";
    auto inZoom = [&](int32_t x, int32_t y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; };
    // The zoom draws the route at its own scale levels: any level's route colour.
    std::set<uint32_t> colours;
    for (int32_t level = 0; level <= 14; ++level) {
        for (uint32_t c : KeyColours(kTheme, {kRouteEntry}, f.night, level)) {
            colours.insert(c);
        }
    }

    // In the zoom: route pixels (inside the frame picture's border) stand on
    // the route's roads. A zoom road is about 7 m wide, the route line
    // somewhat wider; 12 m allows for it and for rounded ends.
    int32_t pixels = 0;
    int32_t off = 0;
    for (int32_t y = r.top + 4; y <= r.bottom - 4 && y < f.height; y += 2) {
        for (int32_t x = r.left + 4; x <= r.right - 4 && x < f.width; x += 2) {
            if (!IsRouteColour(f, colours, x, y)) {
                continue;
            }
            const size_t i = static_cast<size_t>((y - r.top) / 2) * static_cast<size_t>(z->groundColumns) +
                             static_cast<size_t>((x - r.left) / 2);
            ASSERT_LT(i, z->ground.size());
            const tagGCOORD &g = z->ground[i];
            if (g.x == 0 && g.y == 0) {
                continue;
            }
            ++pixels;
            off += MetresTo(z->route, g) > 12.0 ? 1 : 0;
        }
    }
    // Every second pixel of every second row: some 3,000 in either backend.
    EXPECT_GE(pixels, 1000) << "route-coloured pixels in the zoom";
    EXPECT_LE(off * 100, pixels * 2) << off << " of " << pixels << " zoom route pixels off the route";

    // Around the zoom: the main view's route pixels lie on the route as the
    // north-up main view shows it.
    const double halfWidth = HalfRouteWidth(GetParam(), f.level);
    const std::set<uint32_t> mainColours = KeyColours(kTheme, {kRouteEntry}, f.night, f.level);
    int32_t mainPixels = 0;
    int32_t offMain = 0;
    for (int32_t y = 0; y < f.height; y += 2) {
        for (int32_t x = 0; x < f.width; x += 2) {
            if (inZoom(x, y) || !f.Inside(x, y, kEdgeMargin) || !IsRouteColour(f, mainColours, x, y)) {
                continue;
            }
            ++mainPixels;
            offMain += DistanceTo(f, z->route, x, y) > halfWidth + kOffRouteSlack ? 1 : 0;
        }
    }
    EXPECT_LE(offMain * 100, std::max(mainPixels, 1)) << offMain << " of " << mainPixels
                                                       << " route pixels of the main view off its route";
}

INSTANTIATE_TEST_SUITE_P(Backends, TurnedZoom, ::testing::Values(fw::Backend::Gl, fw::Backend::Soft),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
