// The host's junction zoom object over guidance's real junction view: a
// hand-made guide route (written in the compact form and read back by the
// route module) that turns right at a junction, the junction view made by
// the route-map zoom library on the real map scene, the route's display
// lists built by guidance for the zoom's map object, and the map view's
// copy of them handed out through the public call (VMBL_GetZoomViewObject).
//
// Expected polylines come from the route's own points: turned into the zoom
// view's drawing frame (offsets from the junction, x pressed by the map's
// east-west factor, north up because the approach runs north), cut to the
// view's rectangle there, and put on the zoom's screen through the scene's
// conversion of a map point (not the conversion of drawing points that the
// map view applies to guidance's lists). The host gets screen points to the
// nearest pixel. Software drawing cuts guidance's lines to the view; under
// OpenGL ES guidance hands over whole roads.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/module/map.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapzoom.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"
#include "tests/mapview/theme_files.h"
#include "tools/configwriter/configwriter.h"

namespace {

namespace gt = navi::guidetest;
namespace mc = navi::maneuvercodes;

// The junction zoom's size (the zoom rectangle and guidance's zoom area).
constexpr int32_t kZoomW = 200;
constexpr int32_t kZoomH = 120;

// North and east as courses (degrees counter-clockwise from east).
constexpr double kNorth = 90.0;
constexpr double kEast = 0.0;

struct Pt {
    double x, y;
};

// The map's east-west factor at a latitude: its cosine, latitudes from 45
// degrees on counting as 45.
double eastFactor(int32_t y)
{
    const double degrees = std::min(static_cast<double>(y) * 1e-6, 45.0);
    return std::cos(degrees * M_PI / 180.0);
}

// Drawing point of a map point in a north-up view centred on c.
Pt drawingOf(const tagGPOINT &p, const tagGPOINT &c)
{
    return Pt{static_cast<double>(int64_t{p.x} - c.x) * eastFactor(c.y), static_cast<double>(int64_t{p.y} - c.y)};
}

// Clip rectangle in drawing units (top is the larger y).
struct Box {
    double left, right, bottom, top;
};

// A polyline cut to the box: the pieces that lie inside it, in order.
std::vector<std::vector<Pt>> clipped(const std::vector<Pt> &line, const Box &b)
{
    std::vector<std::vector<Pt>> pieces;
    std::vector<Pt> cur;
    auto close = [&] {
        if (cur.size() >= 2) {
            pieces.push_back(cur);
        }
        cur.clear();
    };
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const Pt a = line[k];
        const Pt q = line[k + 1];
        const double dx = q.x - a.x;
        const double dy = q.y - a.y;
        double t0 = 0.0;
        double t1 = 1.0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double r[4] = {a.x - b.left, b.right - a.x, a.y - b.bottom, b.top - a.y};
        bool out = false;
        for (int32_t i = 0; i < 4 && !out; ++i) {
            if (p[i] == 0.0) {
                out = r[i] < 0.0;
                continue;
            }
            const double t = r[i] / p[i];
            if (p[i] < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
            out = t0 > t1;
        }
        if (out) {
            close();
            continue;
        }
        const Pt from{a.x + t0 * dx, a.y + t0 * dy};
        const Pt to{a.x + t1 * dx, a.y + t1 * dy};
        if (t0 > 0.0) {
            close();
        }
        if (cur.empty()) {
            cur.push_back(from);
        }
        cur.push_back(to);
        if (t1 < 1.0) {
            close();
        }
    }
    close();
    return pieces;
}

// Distance of a point from a polyline.
double distanceTo(const Pt &p, const std::vector<Pt> &line)
{
    double best = 1e300;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const Pt a = line[k];
        const Pt q = line[k + 1];
        const double dx = q.x - a.x;
        const double dy = q.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
    return best;
}

class ZoomRouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::platform::RunLoop &loop = navi::platform::RunLoop::main();
        loop.reset(navi::platform::RunLoop::ClockMode::Virtual);
        loop.bindToCurrentThread();
        navi::gpi::resetForTests();
        navi::fake::reset();
        // Guidance's records: guiding, the zoom allowed, no car on the route.
        g_pstGuideInfo = info_.get();
        tagVMGUIDEPARAM &p = globals_.param();
        p.nZoomWidth = kZoomW;
        p.nZoomHeight = kZoomH;
        p.ucZoomPermitted = 1;
        p.ucGuiding = 1;
        info_->stZoom.nRoad = -1;
        globals_.state().stProgress.nRoad = -1;
        globals_.state().stProgress.nCarDis = 0;
        ASSERT_TRUE(gt::loadSoundConfig(gt::baseSoundConfig(100000, 100000)));
        // The map scene in software mode.
        ASSERT_EQ(pub_Init(), 1);
        ASSERT_EQ(map_VarInit(), 0);
        ASSERT_EQ(map_SetParam(GMAP_PARAM_RENDER_MODE, 0), 0);
        // The configuration and themes of the map view, a landscape view with
        // the zoom's rectangle at the top left.
        char pattern[] = "/tmp/navi-zoomroute-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
        ASSERT_TRUE(navi::configwriter::writeConfigSet(root_, navi::configwriter::defaultConfig()));
        ASSERT_TRUE(navi::test::WriteThemeFiles(root_));
        rootUnits_.assign(root_.begin(), root_.end());
        ASSERT_EQ(CFG_Startup(reinterpret_cast<const GCHAR *>(rootUnits_.c_str())), 0);
        configured_ = true;
        for (int32_t id : {256, 257, 263}) {
            setRect(id, 0, 0, 399, 239);
        }
        setRect(G_HRECT_ZOOM, 0, 0, kZoomW - 1, kZoomH - 1);
        setParam(G_MAP_ANTIALIAS, 0);
    }
    // The map view, drawing in software or through OpenGL ES (the scene's
    // projections follow).
    void start(bool gl)
    {
        setParam(G_MAP_ROAD_OPAQUE, gl ? 1 : 0);
        ASSERT_EQ(MAPPUB_Startup(), 0);
        started_ = true;
        ASSERT_EQ(map_GetParam(GMAP_PARAM_RENDER_MODE), gl ? 1 : 0);
    }
    void routeThroughTheJunction(bool gl);
    void TearDown() override
    {
        if (started_) {
            MAPPUB_Cleanup();
        }
        if (configured_) {
            CFG_Cleanup();
        }
        if (info_->pOverviewObj != nullptr) {
            pub_ReleaseMapObj(info_->pOverviewObj);
            info_->pOverviewObj = nullptr;
        }
        globals_.dataEx().pstRoute = nullptr;
        g_pstGuideInfo = nullptr;
        map_Uninit();
        pub_Uninit();
        Gfree(g_pstThinPoint);
        g_pstThinPoint = nullptr;
        g_nMaxThinPoint = 0;
        navi::gpi::resetForTests();
        navi::fake::reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    static void setParam(int32_t id, int32_t value) { CFG_SetParam(id, &value); }
    static void setRect(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        const int32_t rect[4] = {left, top, right, bottom};
        CFG_SetParam(id, rect);
    }

    // A road from p of n points step metres apart at the course.
    static gt::RoadSpec road(const tagGPOINT &p, int32_t n, double step, double course, int32_t code = 0)
    {
        gt::RoadSpec r;
        r.points = gt::line(p, n, step, course);
        r.code = code;
        return r;
    }

    // The route read back and prepared as guidance does, then guided.
    tagGUIDEROUTE *guide(const gt::RouteSpec &spec)
    {
        route_ = gt::buildRoute(spec);
        if (route_ == nullptr || GuidePro_GuideRouteExInit(route_.get()) != GUIDE_OK ||
            GuidePro_GetStatInfo(route_.get()) != GUIDE_OK) {
            return nullptr;
        }
        globals_.dataEx().pstRoute = route_.get();
        return route_.get();
    }

    gt::GuideGlobals globals_;
    std::unique_ptr<tagVMGUIDEINFO> info_{new tagVMGUIDEINFO()};
    gt::RoutePtr route_;
    std::string root_;
    std::u16string rootUnits_;
    bool configured_ = false;
    bool started_ = false;
};

// Approach 100 m north, a right turn at J onto an 80 m road east, then 200 m
// more east to the destination. The vector junction view is centred on J
// with the approach pointing up; the host object's route polylines are the
// route's roads in that frame, cut to the view, and the turn arrow runs along
// the route from before J into the exit road.
void ZoomRouteTest::routeThroughTheJunction(bool gl)
{
    ASSERT_NO_FATAL_FAILURE(start(gl));
    gt::RouteSpec spec;
    spec.roads.push_back(road(gt::kOrigin, 6, 20.0, kNorth, static_cast<int32_t>(mc::codeOf(mc::Turn::Right))));
    const tagGPOINT j = spec.roads[0].points.back();
    spec.roads.push_back(road(j, 2, 80.0, kEast));
    spec.roads.push_back(road(spec.roads[1].points.back(), 11, 20.0, kEast, static_cast<int32_t>(mc::kCodeDestination)));
    tagGUIDEROUTE *r = guide(spec);
    ASSERT_NE(r, nullptr);

    // Guidance opens the junction view of the turn.
    ASSERT_EQ(RouteMap_Zoom(r, &info_->stZoom, 0), GUIDE_OK);
    ASSERT_EQ(info_->stZoom.stView.nViewKind, 0);
    void *view = info_->pOverviewObj;
    ASSERT_NE(view, nullptr);

    tagGZOOMOBJECT *host = nullptr;
    ASSERT_EQ(VMBL_GetZoomViewObject(&host), 0);
    ASSERT_NE(host, nullptr);
    // The map view's zoom object is guidance's junction view.
    ASSERT_EQ(g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT], view);
    EXPECT_EQ(host->lZoomKind, 0);
    EXPECT_EQ(host->lZoomId, 0);

    // The view: centred on J, north up, the zoom's size.
    const auto *o = static_cast<const tagGMAPOBJ *>(view);
    const tagGPOINT c = {o->nCenterX, o->nCenterY, 0};
    EXPECT_LE(gt::metresBetween(c, j), 0.5);
    EXPECT_FLOAT_EQ(o->fMapAngle, 0.0f);
    // Its centre on the screen is the middle of the zoom.
    EXPECT_NEAR(host->alCentre[0], kZoomW / 2, 1);
    EXPECT_NEAR(host->alCentre[1], kZoomH / 2, 1);

    // Expected route lines: every road turned into the view's drawing frame
    // and cut to the view's rectangle there, then each point placed on the
    // screen by the scene's own conversion of a map point.
    const Box box = {static_cast<double>(int64_t{o->stRotRect.left} - c.x),
                     static_cast<double>(int64_t{o->stRotRect.right} - c.x),
                     static_cast<double>(int64_t{o->stRotRect.bottom} - c.y),
                     static_cast<double>(int64_t{o->stRotRect.top} - c.y)};
    ASSERT_LT(box.left, 0.0);
    ASSERT_GT(box.right, 0.0);
    ASSERT_LT(box.bottom, 0.0);
    ASSERT_GT(box.top, 0.0);
    const auto screenOf = [&](const Pt &d) {
        float sx = 0.0f;
        float sy = 0.0f;
        const int32_t x = c.x + static_cast<int32_t>(std::lround(d.x / eastFactor(c.y)));
        const int32_t y = c.y + static_cast<int32_t>(std::lround(d.y));
        EXPECT_EQ(pub_ConvertCoordEx(x, y, &sx, &sy, view), 0);
        return Pt{sx, sy};
    };
    const auto meetsView = [o](const std::vector<tagGPOINT> &points) {
        const tagGRECT &m = o->stMapRect;
        int32_t left = INT32_MAX, right = INT32_MIN, bottom = INT32_MAX, top = INT32_MIN;
        for (const tagGPOINT &p : points) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
        }
        return !(right < m.left || left > m.right || top < m.bottom || bottom > m.top);
    };
    std::vector<std::vector<Pt>> want;
    std::vector<Pt> wholeRoute;
    for (const gt::RoadSpec &rs : spec.roads) {
        std::vector<Pt> line;
        for (const tagGPOINT &p : rs.points) {
            line.push_back(drawingOf(p, c));
            wholeRoute.push_back(screenOf(line.back()));
        }
        // Under OpenGL ES guidance hands over every road that meets the
        // view's map rectangle whole; in software each cut to the view.
        std::vector<std::vector<Pt>> pieces;
        if (!gl) {
            pieces = clipped(line, box);
        } else if (meetsView(rs.points)) {
            pieces.push_back(line);
        }
        for (const auto &piece : pieces) {
            std::vector<Pt> onScreen;
            for (const Pt &d : piece) {
                onScreen.push_back(screenOf(d));
            }
            want.push_back(onScreen);
        }
    }
    // The approach runs out of the view's bottom and the exit road out of its
    // right edge (the last road lies wholly outside): in software the cut
    // matters, under OpenGL ES the approach's start lies below the zoom.
    ASSERT_EQ(want.size(), 2u);
    EXPECT_GT(want[0].front().y, kZoomH + (gl ? 10.0 : -1.0));
    const auto nearPixel = [](const tagGPOINT &got, const Pt &p) {
        return std::fabs(got.x - p.x) <= 1.5 && std::fabs(got.y - p.y) <= 1.5;
    };

    ASSERT_EQ(host->lPolyline1Count, static_cast<int32_t>(want.size()));
    ASSERT_NE(host->pstPolylines1, nullptr);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "route line " << i);
        const tagGZOOMLINEITEM &item = host->pstPolylines1[i];
        ASSERT_EQ(item.lCount, static_cast<int32_t>(want[i].size()));
        ASSERT_NE(item.pstPoints, nullptr);
        for (size_t k = 0; k < want[i].size(); ++k) {
            EXPECT_TRUE(nearPixel(item.pstPoints[k], want[i][k]))
                << "point " << k << ": (" << item.pstPoints[k].x << ", " << item.pstPoints[k].y << ") vs ("
                << want[i][k].x << ", " << want[i][k].y << ")";
        }
    }
    // J is the middle of the zoom: it ends the approach's line and starts
    // the exit's.
    const Pt middle{kZoomW / 2.0, kZoomH / 2.0};
    EXPECT_TRUE(nearPixel(host->pstPolylines1[0].pstPoints[host->pstPolylines1[0].lCount - 1], middle));
    EXPECT_TRUE(nearPixel(host->pstPolylines1[1].pstPoints[0], middle));
    // The one route mark in the view, the turn's at J, is anchored there.
    ASSERT_EQ(host->lPathPointCount, 1);
    ASSERT_NE(host->pstPathPoints, nullptr);
    EXPECT_NEAR(host->pstPathPoints[0].fX, middle.x, 1.5);
    EXPECT_NEAR(host->pstPathPoints[0].fY, middle.y, 1.5);
    // In software every point is on the zoom's screen (edges included).
    for (int32_t i = 0; !gl && i < host->lPolyline1Count; ++i) {
        for (int32_t k = 0; k < host->pstPolylines1[i].lCount; ++k) {
            const tagGPOINT &p = host->pstPolylines1[i].pstPoints[k];
            EXPECT_TRUE(p.x >= -1 && p.x <= kZoomW + 1 && p.y >= -1 && p.y <= kZoomH + 1) << p.x << ", " << p.y;
        }
    }

    // The turn arrow: on the route, from straight below J past J into the
    // exit road on its right, its ends the arrow's tail before J and its
    // head after J along the route (both doubled in a far view, as this one
    // is).
    ASSERT_GT(host->lPolyline2Count, 0);
    ASSERT_NE(host->pstPolylines2, nullptr);
    std::vector<tagGPOINT> arrow;
    for (int32_t i = 0; i < host->lPolyline2Count; ++i) {
        const tagGZOOMLINEITEM &item = host->pstPolylines2[i];
        ASSERT_NE(item.pstPoints, nullptr);
        arrow.insert(arrow.end(), item.pstPoints, item.pstPoints + item.lCount);
    }
    ASSERT_GE(arrow.size(), 2u);
    for (const tagGPOINT &p : arrow) {
        EXPECT_LE(distanceTo(Pt{static_cast<double>(p.x), static_cast<double>(p.y)}, wholeRoute), 1.5)
            << "(" << p.x << ", " << p.y << ")";
    }
    const double factor = o->fScaleValue >= ROUTEMAP_ARROW_DOUBLE_SCALE ? 2.0 : 1.0;
    // (Cut to the view like the route.)
    const Pt jd = drawingOf(j, c);
    const std::vector<Pt> toTail = {drawingOf(gt::offset(j, 0.0, -ROUTEMAP_ARROW_TAIL_M * factor), c), jd};
    const std::vector<Pt> toHead = {jd, drawingOf(gt::offset(j, ROUTEMAP_ARROW_HEAD_M * factor, 0.0), c)};
    const auto tailCut = gl ? std::vector<std::vector<Pt>>{toTail} : clipped(toTail, box);
    const auto headCut = gl ? std::vector<std::vector<Pt>>{toHead} : clipped(toHead, box);
    ASSERT_EQ(tailCut.size(), 1u);
    ASSERT_EQ(headCut.size(), 1u);
    const Pt tail = screenOf(tailCut[0].front());
    const Pt head = screenOf(headCut[0].back());
    EXPECT_TRUE(nearPixel(arrow.front(), tail)) << arrow.front().x << ", " << arrow.front().y;
    EXPECT_TRUE(nearPixel(arrow.back(), head)) << arrow.back().x << ", " << arrow.back().y;
    EXPECT_NEAR(tail.x, middle.x, 1.0);
    EXPECT_GT(tail.y, middle.y);
    EXPECT_NEAR(head.y, middle.y, 1.0);
    EXPECT_GT(head.x, middle.x);
}

TEST_F(ZoomRouteTest, HostObjectHoldsTheRouteThroughTheJunctionAsTheSoftwareZoomViewShowsIt)
{
    routeThroughTheJunction(false);
}

TEST_F(ZoomRouteTest, HostObjectHoldsTheRouteThroughTheJunctionAsTheOpenGLZoomViewShowsIt)
{
    routeThroughTheJunction(true);
}

}  // namespace
