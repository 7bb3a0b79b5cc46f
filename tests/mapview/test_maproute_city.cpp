// The route line in whole frames of the sample city, GL and software.
//
// A route planned through the public API (start and destination journey
// points, the planner, guidance started on the route) is drawn in the main
// view at levels 12, 10 and 8 through the frame writer. The expectations come
// from the route's own road shapes (the guide route's road records, in map
// units) placed on the frame with the frame's printed bounds, from the theme
// writer's colour of the route fill (palette entry 52) and from the roads the
// map database's reader lists for the frame's ground: none from the drawer.
//
// On the same route, one session per backend then draws the whole-route view
// (the route placed on it by the view's own map-to-screen conversion), drives
// the demo to the first junction zoom (the host's zoom object through the
// public call, its points put back on the ground by the zoom's map object and
// compared with the route's roads; the zoom's pixels against the picture
// writer's vector background) and on to the first road that ends at a
// junction with turn lanes in the city's source ways (the lane board against
// the picture writer's lane pictures and their layout record).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapzoom.h"
#include "platform/runloop/runloop.h"
#include "tests/mapview/city_route.h"
#include "tests/tools/city_frames.h"
#include "tools/citybuild/citybuild.h"

namespace {

using namespace city_frames;
using namespace city_route;
using navi::platform::RunLoop;
namespace citybuild = navi::citybuild;

constexpr int32_t kTheme = 0;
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


struct RouteFrame {
    Frame frame;
    std::vector<std::vector<tagGPOINT>> route;   // the guide route's road shapes, map units
};

// Plans the route, starts guidance on it and draws the main view at a level.
Outcome DrawRoute(fw::Backend backend, int32_t level, RouteFrame *out, std::string *why)
{
    const fw::StartSettings start = RouteStart(backend);
    fw::Session session;
    if (!session.open(NAVI_DATA_SET, start, why)) {
        return Unopened(*why);
    }
    if (!PlanAndGuide(&out->route, why)) {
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

// The route's last point (its destination end).
tagGPOINT LastPoint(const std::vector<std::vector<tagGPOINT>> &route)
{
    for (auto it = route.rbegin(); it != route.rend(); ++it) {
        if (!it->empty()) {
            return it->back();
        }
    }
    return {0, 0, 0};
}

// A point on the frame (pixels, continuous).
struct Px {
    double x;
    double y;
};
using ScreenLines = std::vector<std::vector<Px>>;

// The route's shape on a north-up frame, placed with its printed bounds.
ScreenLines OnFrame(const Frame &f, const std::vector<std::vector<tagGPOINT>> &route)
{
    ScreenLines out;
    for (const auto &l : route) {
        out.emplace_back();
        for (const tagGPOINT &p : l) {
            out.back().push_back({f.X(p), f.Y(p)});
        }
    }
    return out;
}

// Samples of the route's shape every kSampleStep pixels inside the frame
// (away from its edges, the car at the route's start and the destination
// flag at its end) and those with a route-coloured pixel within kCoverRadius.
void CountCovered(const Frame &f, const ScreenLines &route, const std::set<uint32_t> &colours, Px car, Px flag,
                  int32_t *samples, int32_t *covered)
{
    auto routePixel = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < f.width && y < f.height && NearestDistance(f.At(x, y), colours) <= kColourSlack;
    };
    *samples = 0;
    *covered = 0;
    for (const auto &l : route) {
        for (size_t i = 0; i + 1 < l.size(); ++i) {
            const Px a = l[i];
            const Px b = l[i + 1];
            const int steps = std::max(1, static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / kSampleStep));
            for (int s = 0; s < steps; ++s) {
                const double x = a.x + (b.x - a.x) * s / steps;
                const double y = a.y + (b.y - a.y) * s / steps;
                if (!f.Inside(x, y, kEdgeMargin) || std::hypot(x - car.x, y - car.y) < kCarRadius ||
                    std::hypot(x - flag.x, y - flag.y) < kFlagRadius) {
                    continue;
                }
                ++*samples;
                bool hit = false;
                for (int dy = -kCoverRadius; dy <= kCoverRadius && !hit; ++dy) {
                    for (int dx = -kCoverRadius; dx <= kCoverRadius && !hit; ++dx) {
                        hit = routePixel(static_cast<int32_t>(x) + dx, static_cast<int32_t>(y) + dy);
                    }
                }
                *covered += hit ? 1 : 0;
            }
        }
    }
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
        int32_t samples = 0;
        int32_t covered = 0;
        const tagGPOINT from = {kFromX, kFromY, 0};
        const tagGPOINT end = LastPoint(rf->route);
        CountCovered(f, OnFrame(f, rf->route), colours, {f.X(from), f.Y(from)}, {f.X(end), f.Y(end)}, &samples,
                     &covered);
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

/* ---- The whole-route view and the junction zoom on a drive ------------------------------------ */

// View types: the whole-route view of the guided route and the main view.
constexpr int32_t kWholeRouteView = 1;
constexpr int32_t kMainView = 0;
// VMBL_CoordConvert directions.
constexpr int32_t kScreenToMap = 0;
constexpr int32_t kMapToScreen = 1;
// Demo speed (km/h) and the longest drive to the lane road.
constexpr int64_t kMaxDriveMs = 180000;
// Metres of one millionth of a degree of latitude.

// The junction zoom as the host sees it through the public call, its points
// turned back onto the ground by the zoom's own map object.
struct ZoomSeen {
    int32_t kind = -1;
    int32_t junctionRoad = -1;                 // the zoom's junction: the end of this route road
    bool centreOnGround = false;
    tagGCOORD centre{};
    std::vector<std::vector<tagGCOORD>> lines; // the route through the junction
    std::vector<std::pair<float, float>> names;  // screen points of the road names
    tagGRECT rect{};                           // G_HRECT_ZOOM
    Frame frame;                               // the main view with the zoom open
};

// A route road that ends at a junction with turn lanes, and the main view
// while the car drives on it.
struct LanesSeen {
    int32_t road = -1;
    int32_t lanes = 0;  // lanes of its source way's turn:lanes
    std::vector<bool> taken;  // per lane: its tagged arrows include the route's turn
    std::string turnLanes;    // the way's turn:lanes
    Frame frame;
};

struct DriveScene {
    std::vector<std::vector<tagGPOINT>> route;
    Frame whole;      // the whole-route view
    ScreenLines wholeRoute;  // the route placed on it by the view's own map-to-screen conversion
    bool wholePlaced = false;
    bool zoomSeen = false;
    ZoomSeen zoom;
    LanesSeen lanes;
};

// A segment of a source way whose turn:lanes give each of its lanes a turn
// (in driving order, map units) with the way's lane count.
struct LaneSegment {
    tagGPOINT a;
    tagGPOINT b;
    int32_t lanes;
    std::string turnLanes;
};

// The lane segments of the sample city's source (the ways the city builder
// reads), read once.
const std::vector<LaneSegment> &SourceLaneSegments()
{
    static const std::vector<LaneSegment> segments = [] {
        std::vector<LaneSegment> out;
        citybuild::Network network;
        std::string error;
        if (!citybuild::readGeoJson(NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz", network, &error)) {
            ADD_FAILURE() << error;
            return out;
        }
        // Ten-millionths of a degree to the map's millionths.
        auto unit = [](const citybuild::Fine &p) {
            return tagGPOINT{static_cast<int32_t>(std::lround(p.x / 10.0)),
                             static_cast<int32_t>(std::lround(p.y / 10.0)), 0};
        };
        for (const citybuild::Road &r : network.roads) {
            if (r.turnLanes.empty() || r.points.size() < 2) {
                continue;
            }
            // Every lane names a turn: "a|b|c" gives three.
            int32_t lanes = 1;
            bool empty = false;
            size_t start = 0;
            for (size_t i = 0; i <= r.turnLanes.size(); ++i) {
                if (i == r.turnLanes.size() || r.turnLanes[i] == '|') {
                    empty = empty || i == start || r.turnLanes.compare(start, i - start, "none") == 0;
                    lanes += i < r.turnLanes.size() ? 1 : 0;
                    start = i + 1;
                }
            }
            if (empty) {
                continue;
            }
            for (size_t i = 0; i + 1 < r.points.size(); ++i) {
                out.push_back({unit(r.points[i]), unit(r.points[i + 1]), lanes, r.turnLanes});
            }
        }
        return out;
    }();
    return segments;
}

bool Near(const tagGPOINT &a, const tagGPOINT &b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

// The lane way whose segment in its driving direction is a route road's
// last; null for none.
const LaneSegment *SourceLanes(const std::vector<tagGPOINT> &road)
{
    if (road.size() < 2) {
        return nullptr;
    }
    const tagGPOINT &a = road[road.size() - 2];
    const tagGPOINT &b = road.back();
    for (const LaneSegment &s : SourceLaneSegments()) {
        if (Near(s.a, a) && Near(s.b, b)) {
            return &s;
        }
    }
    return nullptr;
}

// Bearing from a to b (degrees counter-clockwise from east), x scaled by
// the cosine of the latitude.
double BearingOf(const tagGPOINT &a, const tagGPOINT &b)
{
    const double dx = (b.x - a.x) * std::cos(a.y / kUnitsPerDegree * 3.14159265358979 / 180.0);
    return std::atan2(static_cast<double>(b.y - a.y), dx) * 180.0 / 3.14159265358979;
}

// The lanes of a turn: per lane of a way's turn:lanes whether one of its
// tagged arrows points the way the route turns at the way's end. The turn
// is read off the route's shape: the road's last segment against the route
// 15 m past the junction (straight on within 20 degrees, left or right from
// 40 to 150). Empty when the turn is not clearly one of the three, a lane
// names no arrow of the three (none, merge_to_*), or no lane has the turn.
std::vector<bool> LanesOfTheTurn(const std::vector<std::vector<tagGPOINT>> &route, size_t road,
                                 const std::string &turnLanes)
{
    const std::vector<tagGPOINT> &in = route[road];
    const tagGPOINT junction = in.back();
    tagGPOINT ahead = junction;
    for (size_t k = road + 1; k < route.size() && ahead.x == junction.x && ahead.y == junction.y; ++k) {
        for (const tagGPOINT &p : route[k]) {
            const double dx = (p.x - junction.x) * std::cos(junction.y / kUnitsPerDegree * 3.14159265358979 / 180.0);
            if (std::hypot(dx, static_cast<double>(p.y - junction.y)) * kMetresPerUnit >= 15.0) {
                ahead = p;
                break;
            }
        }
    }
    if (ahead.x == junction.x && ahead.y == junction.y) {
        return {};
    }
    double angle = BearingOf(junction, ahead) - BearingOf(in[in.size() - 2], junction);
    angle = angle > 180.0 ? angle - 360.0 : angle <= -180.0 ? angle + 360.0 : angle;
    std::string side;
    if (std::fabs(angle) <= 20.0) {
        side = "through";
    } else if (std::fabs(angle) >= 40.0 && std::fabs(angle) <= 150.0) {
        side = angle > 0 ? "left" : "right";
    } else {
        return {};
    }
    std::vector<bool> taken;
    std::stringstream lanes(turnLanes);
    std::string lane;
    bool any = false;
    while (std::getline(lanes, lane, '|')) {
        std::stringstream values(lane);
        std::string v;
        bool take = false;
        bool named = false;
        while (std::getline(values, v, ';')) {
            const bool arrow = v == "through" || v == "left" || v == "slight_left" || v == "sharp_left" ||
                               v == "right" || v == "slight_right" || v == "sharp_right";
            if (!arrow) {
                return {};
            }
            named = true;
            take = take || v == side || v == "slight_" + side || v == "sharp_" + side;
        }
        if (!named) {
            return {};
        }
        taken.push_back(take);
        any = any || take;
    }
    if (!turnLanes.empty() && turnLanes.back() == '|') {
        return {};  // an empty last lane
    }
    return any ? taken : std::vector<bool>{};
}

// Waits for the frame-drawn message of a drawing started by the caller.
bool WaitDrawn(fw::Session &session, int64_t before, std::string *why)
{
    if (!RunLoop::main().runUntil([&] { return session.drawnFrames() > before; }, 10000)) {
        *why = "no frame-drawn message";
        return false;
    }
    return true;
}

// The host's zoom object, its screen points placed on the ground through the
// zoom's map object.
bool TakeZoom(ZoomSeen *z, std::string *why)
{
    tagGZOOMOBJECT *o = nullptr;
    if (VMBL_GetZoomViewObject(&o) != 0 || o == nullptr) {
        *why = "the public call gave no zoom object";
        return false;
    }
    z->kind = o->lZoomKind;
    z->junctionRoad = o->lZoomId;
    void *zoomObj = g_pstViewData != nullptr ? g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT] : nullptr;
    auto ground = [&](float x, float y, tagGCOORD *out) {
        tagFGCOORD screen = {x, y};
        *out = {0, 0};
        return zoomObj != nullptr && VMBL_CoordConvert(zoomObj, kScreenToMap, &screen, out) == 0;
    };
    z->centreOnGround = ground(static_cast<float>(o->alCentre[0]), static_cast<float>(o->alCentre[1]), &z->centre);
    for (int32_t i = 0; i < o->lPolyline1Count && o->pstPolylines1 != nullptr; ++i) {
        const tagGZOOMLINEITEM &item = o->pstPolylines1[i];
        z->lines.emplace_back();
        for (int32_t k = 0; k < item.lCount && item.pstPoints != nullptr; ++k) {
            tagGCOORD g{};
            if (ground(static_cast<float>(item.pstPoints[k].x), static_cast<float>(item.pstPoints[k].y), &g)) {
                z->lines.back().push_back(g);
            }
        }
    }
    for (int32_t i = 0; i < o->lPointCount && o->pstPoints != nullptr; ++i) {
        z->names.push_back({o->pstPoints[i].fX, o->pstPoints[i].fY});
    }
    VMBL_GetParam(G_HRECT_ZOOM, &z->rect);
    return true;
}

// Plans and guides the route, draws the whole-route view, then drives the
// demo until guidance opens the first junction zoom (the host's zoom object
// and a main-view frame with the zoom open) and on until the car is on the
// first road ending at a junction with turn lanes (a main-view frame).
Outcome DriveRoute(fw::Backend backend, int32_t, DriveScene *out, std::string *why)
{
    const fw::StartSettings start = RouteStart(backend);
    fw::Session session;
    if (!session.open(NAVI_DATA_SET, start, why)) {
        return Unopened(*why);
    }
    if (!PlanAndGuide(&out->route, why)) {
        return Outcome::Failed;
    }
    // The main view first (its map object comes with its first drawing).
    fw::ViewSettings view;
    view.level = 12;
    if (!session.setView(view, why) || !session.draw(why)) {
        return Outcome::Failed;
    }
    int64_t before = session.drawnFrames();
    if (VMBL_ShowMapView(kWholeRouteView, nullptr, 0) != 0 || !WaitDrawn(session, before, why)) {
        *why = "the whole-route view was not drawn: " + *why;
        return Outcome::Failed;
    }
    void *whole = nullptr;
    if (VMBL_GetMapViewHandle(kWholeRouteView, &whole) != 0 || whole == nullptr ||
        !ReadFrame(session, whole, &out->whole, why)) {
        *why = "the whole-route view cannot be read: " + *why;
        return Outcome::Failed;
    }

    // The whole-route view turns the map (start to destination): the route
    // is placed on it with the view's map-to-screen conversion.
    out->wholePlaced = true;
    for (const auto &l : out->route) {
        out->wholeRoute.emplace_back();
        for (const tagGPOINT &p : l) {
            tagFGCOORD screen = {0.0f, 0.0f};
            tagGCOORD geo = {p.x, p.y};
            out->wholePlaced = out->wholePlaced && VMBL_CoordConvert(whole, kMapToScreen, &screen, &geo) == 0;
            out->wholeRoute.back().push_back({screen.x, screen.y});
        }
    }
    // Back to the main view; the demo drive until the first junction zoom.
    if (!session.draw(why)) {
        return Outcome::Failed;
    }
    // Guidance holds a junction zoom: the next drawing shows it.
    RunLoop &loop = RunLoop::main();
    const int64_t t0 = loop.nowMs();
    if (!DriveToFirstZoom(&out->zoomSeen, why)) {
        return Outcome::Failed;
    }
    // The first road of the route (after the start) that ends at a junction
    // with turn lanes, the route's turn there clear from its shape.
    for (size_t k = 1; k < out->route.size() && out->lanes.road < 0; ++k) {
        const LaneSegment *way = SourceLanes(out->route[k]);
        if (way == nullptr) {
            continue;
        }
        std::vector<bool> taken = LanesOfTheTurn(out->route, k, way->turnLanes);
        if (!taken.empty()) {
            out->lanes.road = static_cast<int32_t>(k);
            out->lanes.lanes = way->lanes;
            out->lanes.taken = std::move(taken);
            out->lanes.turnLanes = way->turnLanes;
        }
    }
    if (out->zoomSeen) {
        VMBL_PauseDemo();
        void *main = nullptr;
        VMBL_GetMapViewHandle(kMainView, &main);
        if (!session.draw(why) || !ReadFrame(session, main, &out->zoom.frame, why) ||
            g_pstViewData->stFrame.bZoomVisible != 1 || !TakeZoom(&out->zoom, why)) {
            VMBL_StopDemo();
            *why = "the zoom frame: " + *why;
            return Outcome::Failed;
        }
        VMBL_ContinueDemo();
    }
    // On to the lane road: the main view while the car drives on it.
    bool onLaneRoad = false;
    while (out->lanes.road >= 0 && loop.nowMs() - t0 < kMaxDriveMs) {
        tagVMCURCARINFO car{};
        guide_GetCurCarInfo(&car);
        if (car.nRoad == out->lanes.road) {
            onLaneRoad = true;
            break;
        }
        if (car.nRoad > out->lanes.road) {
            break;
        }
        loop.advance(kTickMs);
    }
    if (onLaneRoad) {
        VMBL_PauseDemo();
        void *main = nullptr;
        VMBL_GetMapViewHandle(kMainView, &main);
        if (!session.draw(why) || !ReadFrame(session, main, &out->lanes.frame, why)) {
            VMBL_StopDemo();
            *why = "the lane frame: " + *why;
            return Outcome::Failed;
        }
    } else {
        out->lanes.road = -1;
    }
    VMBL_StopDemo();
    loop.runUntilIdle();
    return Outcome::Drawn;
}

FrameCache<DriveScene> &Drives()
{
    static FrameCache<DriveScene> cache(DriveRoute);
    return cache;
}

double Metres(const tagGCOORD &a, const tagGPOINT &b)
{
    const double dx = (a.x - b.x) * std::cos(b.y / kUnitsPerDegree * 3.14159265358979 / 180.0);
    return std::hypot(dx, static_cast<double>(a.y - b.y)) * kMetresPerUnit;
}

class RouteDriveFrames : public ::testing::TestWithParam<fw::Backend> {
protected:
    const DriveScene *Scene()
    {
        std::string skip;
        const DriveScene *d = Drives().Get(GetParam(), 0, &skip);
        if (!skip.empty()) {
            skip_ = "no EGL display for gl: " + skip;
        }
        return d;
    }
    std::string skip_;
};

// The whole-route view frames the guided route: every point of it lies in
// the frame and the route colour covers its samples.
TEST_P(RouteDriveFrames, TheWholeRouteViewShowsTheWholeRouteInTheRouteColour)
{
    const DriveScene *d = Scene();
    if (!skip_.empty()) {
        GTEST_SKIP() << skip_;
    }
    ASSERT_NE(d, nullptr);
    const Frame &f = d->whole;
    EXPECT_EQ(f.info.eViewType, kWholeRouteView);
    ASSERT_TRUE(d->wholePlaced) << "the view cannot place the route";
    int32_t points = 0;
    for (const auto &l : d->wholeRoute) {
        for (const Px &p : l) {
            ++points;
            EXPECT_TRUE(f.Inside(p.x, p.y, 0.0)) << "route point at " << p.x << ", " << p.y;
        }
    }
    ASSERT_GT(points, 10);
    const std::set<uint32_t> colours = KeyColours(kTheme, {kRouteEntry}, f.night, f.level);
    int32_t samples = 0;
    int32_t covered = 0;
    Px car{-1e9, -1e9};
    Px flag{-1e9, -1e9};
    for (const auto &l : d->wholeRoute) {
        if (!l.empty()) {
            car = car.x < -1e8 ? l.front() : car;
            flag = l.back();
        }
    }
    CountCovered(f, d->wholeRoute, colours, car, flag, &samples, &covered);
    ASSERT_GT(samples, 50) << "the route spans the frame";
    EXPECT_GE(covered * 100, samples * 95) << covered << " of " << samples << " samples";
}

// The host's zoom object while the car approaches the first junction of the
// route: a vector zoom centred on the junction whose route polylines lie on
// the route's roads and pass the junction.
TEST_P(RouteDriveFrames, TheZoomObjectFollowsTheRouteThroughTheJunction)
{
    const DriveScene *d = Scene();
    if (!skip_.empty()) {
        GTEST_SKIP() << skip_;
    }
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->zoomSeen) << "guidance opened no junction zoom on the drive";
    const ZoomSeen &z = d->zoom;
    EXPECT_TRUE(z.kind == 0 || z.kind == 3 || z.kind == 4) << "kind " << z.kind;
    ASSERT_GE(z.junctionRoad, 0);
    ASSERT_LT(z.junctionRoad, static_cast<int32_t>(d->route.size()));
    ASSERT_FALSE(d->route[z.junctionRoad].empty());
    const tagGPOINT junction = d->route[z.junctionRoad].back();
    ASSERT_TRUE(z.centreOnGround);
    EXPECT_LT(Metres(z.centre, junction), 30.0) << "centre " << z.centre.x << ", " << z.centre.y;
    ASSERT_FALSE(z.lines.empty());
    int32_t points = 0;
    double nearest = 1e18;
    for (const auto &l : z.lines) {
        for (const tagGCOORD &p : l) {
            ++points;
            EXPECT_LT(MetresTo(d->route, p), 8.0) << "polyline point " << p.x << ", " << p.y;
            nearest = std::fmin(nearest, Metres(p, junction));
        }
    }
    EXPECT_GE(points, 2);
    EXPECT_LT(nearest, 15.0) << "the polylines pass the junction";
    // Road names stand on the zoom's screen (its size at most the frame's).
    for (const auto &[x, y] : z.names) {
        EXPECT_TRUE(x > -kWidth && x < 2 * kWidth && y > -kHeight && y < 2 * kHeight) << "name at " << x << ", " << y;
    }
}

// A main-view frame with the vector zoom open: the zoom's background fills
// its rectangle where nothing else is drawn and the route colour shows in it.
TEST_P(RouteDriveFrames, TheVectorZoomFillsItsRectangleAndShowsTheRoute)
{
    const DriveScene *d = Scene();
    if (!skip_.empty()) {
        GTEST_SKIP() << skip_;
    }
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->zoomSeen) << "guidance opened no junction zoom on the drive";
    const Frame &f = d->zoom.frame;
    const tagGRECT r = d->zoom.rect;
    ASSERT_LT(r.left, r.right);
    ASSERT_LT(r.top, r.bottom);
    // The vector background picture: the picture writer's opaque pale green.
    const std::set<uint32_t> background = {AsStored(tw::Rgba{200, 230, 200, 255})};
    std::set<uint32_t> route;
    for (int32_t level = 0; level <= 14; ++level) {
        for (uint32_t c : KeyColours(kTheme, {kRouteEntry}, f.night, level)) {
            route.insert(c);
        }
    }
    // Inside the frame picture's 4-pixel border.
    int32_t pixels = 0;
    int32_t filled = 0;
    int32_t routed = 0;
    for (int32_t y = std::max(r.top + 4, 0); y <= std::min(r.bottom - 4, f.height - 1); ++y) {
        for (int32_t x = std::max(r.left + 4, 0); x <= std::min(r.right - 4, f.width - 1); ++x) {
            ++pixels;
            filled += NearestDistance(f.At(x, y), background) <= kColourSlack ? 1 : 0;
            routed += NearestDistance(f.At(x, y), route) <= kColourSlack ? 1 : 0;
        }
    }
    ASSERT_GT(pixels, 100);
    // Roads, the route, names and the car take part of it; the rest is background.
    EXPECT_GE(filled * 100, pixels * 40) << filled << " of " << pixels << " zoom pixels are background";
    EXPECT_GE(routed, 50) << "route-coloured pixels in the zoom";
}

// The lane board while the car drives on a road that ends at a junction
// with turn lanes: in the picture writer's lane area of a landscape screen
// (x 400-799, from y 424), a board of one 32 x 48 cell per lane of the
// junction between two 12-pixel caps, centred in the area; a cell shows the
// route lane's blue background exactly where the lane's tagged arrows
// include the route's turn there, the other lanes' dark grey elsewhere.
TEST_P(RouteDriveFrames, TheLaneBoardHighlightsTheLanesOfTheRoutesTurn)
{
    const DriveScene *d = Scene();
    if (!skip_.empty()) {
        GTEST_SKIP() << skip_;
    }
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->lanes.road, 0) << "the drive reached no road with turn lanes";
    const Frame &f = d->lanes.frame;
    const int32_t n = std::min(d->lanes.lanes, 10);
    constexpr int32_t kAreaLeft = 400;
    constexpr int32_t kAreaRight = 799;
    constexpr int32_t kTop = 424;
    constexpr int32_t kCell = 32;
    constexpr int32_t kCellH = 48;
    constexpr int32_t kCap = 12;
    // The lane pictures' backgrounds (a lane of the route, another lane) and
    // the caps' inside.
    const uint32_t routeLane = AsStored(tw::Rgba{30, 70, 160, 255});
    const uint32_t otherLane = AsStored(tw::Rgba{48, 48, 48, 255});
    const std::set<uint32_t> backgrounds = {otherLane, routeLane};
    ASSERT_EQ(static_cast<int32_t>(d->lanes.taken.size()), d->lanes.lanes) << d->lanes.turnLanes;
    // The cells' bottom rows hold no arrow: along them the board is its
    // backgrounds and caps from end to end (the area's own edges excluded,
    // where the zoom's frame may lie).
    const int32_t row = kTop + kCellH - 1;
    ASSERT_LT(row, f.height);
    int32_t bestLeft = -1;
    int32_t bestRight = -2;
    for (int32_t x = kAreaLeft + 4; x <= kAreaRight - 4; ++x) {
        if (NearestDistance(f.At(x, row), backgrounds) <= kColourSlack) {
            bestLeft = bestLeft < 0 ? x : bestLeft;
            bestRight = x;
        }
    }
    ASSERT_GE(bestLeft, 0) << "no lane board in the area";
    int32_t onBoard = 0;
    for (int32_t x = bestLeft; x <= bestRight; ++x) {
        onBoard += NearestDistance(f.At(x, row), backgrounds) <= kColourSlack ? 1 : 0;
    }
    EXPECT_GE(onBoard * 10, (bestRight - bestLeft + 1) * 9) << "one board from " << bestLeft << " to " << bestRight;
    // From the left cap's inside to the right cap's (their outer rims, one
    // column each, left out): the cells and the caps less two columns.
    EXPECT_NEAR(bestRight - bestLeft + 1, n * kCell + 2 * kCap - 2, 3) << n << " lanes";
    EXPECT_NEAR((bestLeft + bestRight + 1) / 2.0, (kAreaLeft + kAreaRight + 1) / 2.0, 2.0) << "centred in the area";
    const int32_t cells = bestLeft + kCap - 1;
    for (int32_t j = 0; j < n; ++j) {
        const bool taken = d->lanes.taken[static_cast<size_t>(j)];
        const std::set<uint32_t> mine = {taken ? routeLane : otherLane};
        const std::set<uint32_t> theOther = {taken ? otherLane : routeLane};
        int32_t bg = 0;
        int32_t wrong = 0;
        int32_t all = 0;
        for (int32_t y = kTop + 2; y < kTop + kCellH - 2; ++y) {
            for (int32_t x = cells + j * kCell + 2; x < cells + (j + 1) * kCell - 2; ++x) {
                ++all;
                bg += NearestDistance(f.At(x, y), mine) <= kColourSlack ? 1 : 0;
                wrong += NearestDistance(f.At(x, y), theOther) <= kColourSlack ? 1 : 0;
            }
        }
        EXPECT_GE(bg * 2, all) << "lane cell " << j << " of " << d->lanes.turnLanes << (taken ? " (the route's)" : "");
        EXPECT_LE(wrong * 10, all) << "lane cell " << j << " of " << d->lanes.turnLanes;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RouteDriveFrames, ::testing::Values(fw::Backend::Gl, fw::Backend::Soft),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
