// The junction zoom view on hand-made routes with the real map scene: the
// approach rectangles, the point along a road and the road's heading, which
// maneuver the view shows and where it closes, the vector view's centre,
// rotation and scales, the roundabout roads, the junction pictures and the
// arrow polyline of a picture, and the kernel's junction block built from it.
//
// Expected points come from the routes' own geometry (metres east and north
// of the fixture's origin); expected scales from the scene's fitting of
// rectangles computed here, and the fit itself is checked by projecting the
// approach point into the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

using namespace navi::guidetest;

// ---- The data layer's junction pictures and the path builder, as the tests set them --------------

namespace {

struct PictureData {
    // Results of the two existence checks by call order; missing: not found.
    std::vector<int32_t> plainVariants;      // guidedata_CheckImageBufExist: variant (0 = not found)
    std::vector<int32_t> pairVariants;       // guidedata_CheckImageAndArrExist
    int32_t plainCalls = 0;
    int32_t pairCalls = 0;
    std::vector<std::vector<uint32_t>> pairKeys;  // the arrow key of each pair check
    std::vector<tagGPOINT> cross;            // cross positions of any arrow key with a picture id
    std::vector<uint32_t> crossKey;          // key of the last position request
};
PictureData g_pic;

struct PathCall {
    void *path;
    int32_t arrow, start, guided;
};
std::vector<PathCall> g_pathCalls;

}  // namespace

extern "C" int32_t __wrap_guidedata_CheckImageBufExist(int32_t kind, const uint32_t key[3], int32_t *variant)
{
    EXPECT_EQ(kind, GUIDEDATA_PICTURE_JUNCTION);
    const size_t i = static_cast<size_t>(g_pic.plainCalls++);
    const int32_t v = i < g_pic.plainVariants.size() ? g_pic.plainVariants[i] : 0;
    if (v == 0 || key == nullptr) return GUIDE_FAIL;
    *variant = v;
    return GUIDE_OK;
}

extern "C" int32_t __wrap_guidedata_CheckImageAndArrExist(int32_t kind, const uint32_t key[3], const uint32_t key2[3],
                                                         int32_t *variant)
{
    EXPECT_EQ(kind, GUIDEDATA_PICTURE_JUNCTION);
    const size_t i = static_cast<size_t>(g_pic.pairCalls++);
    g_pic.pairKeys.push_back({key2[0], key2[1], key2[2]});
    const int32_t v = i < g_pic.pairVariants.size() ? g_pic.pairVariants[i] : 0;
    if (v == 0 || key == nullptr) return GUIDE_FAIL;
    *variant = v;
    return GUIDE_OK;
}

// As the data access does: the positions copied into the car path with the key.
extern "C" int32_t __wrap_guidedata_GetCrossPos(int32_t kind, const uint32_t key[3], int32_t unused, int32_t *count,
                                               void **out)
{
    (void)kind;
    (void)unused;
    if (key == nullptr || key[2] == 0 || g_pic.cross.empty()) return GUIDE_FAIL;
    g_pic.crossKey = {key[0], key[1], key[2]};
    tagVMCARPATH &path = g_pstGuideState->stCarPath;
    std::memset(&path, 0, sizeof(path));
    const size_t n = std::min<size_t>(g_pic.cross.size(), GUIDE_CARPATH_POINTS);
    std::memcpy(path.astPoint, g_pic.cross.data(), sizeof(tagGPOINT) * n);
    std::memcpy(path.aunViewKey, key, sizeof(path.aunViewKey));
    path.nCount = static_cast<int32_t>(n);
    if (count != nullptr) *count = static_cast<int32_t>(g_pic.cross.size());
    if (out != nullptr) *out = &path;
    return GUIDE_OK;
}

extern "C" int32_t __wrap_RouteMap_GetPathObject2(tagGUIDEROUTE *route, void *path, int32_t arrow, void *mapObj,
                                                  int32_t start, int32_t guided, tagGSEQALLOCATOR *arena)
{
    (void)route;
    (void)mapObj;
    (void)arena;
    g_pathCalls.push_back({path, arrow, start, guided});
    return GUIDE_OK;
}

namespace {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

const int32_t kRight = static_cast<int32_t>(mc::codeOf(mc::Turn::Right));
const int32_t kLeft = static_cast<int32_t>(mc::codeOf(mc::Turn::Left));

// North is course 90, east 0 (counter-clockwise from east).
constexpr double kNorth = 90.0;
constexpr double kEast = 0.0;

struct Release {
    void operator()(void *obj) const { pub_ReleaseMapObj(obj); }
};

class ZoomTest : public ::testing::Test {
protected:
    GuideGlobals globals;
    std::unique_ptr<tagVMGUIDEINFO> info{new tagVMGUIDEINFO()};

    void SetUp() override
    {
        ASSERT_EQ(pub_Init(), 1);
        g_pstGuideInfo = info.get();
        tagVMGUIDEPARAM &p = globals.param();
        p.nZoomWidth = GUIDE_DEF_ZOOM_WIDTH;
        p.nZoomHeight = GUIDE_DEF_ZOOM_HEIGHT;
        p.ucZoomPermitted = 1;
        info->stZoom.nRoad = -1;
        globals.state().stProgress.nRoad = 0;
        g_pic = PictureData{};
        g_pathCalls.clear();
    }
    void TearDown() override
    {
        pub_ReleaseMapObj(info->pOverviewObj);
        g_pstGuideInfo = nullptr;
        pub_Uninit();
    }

    // A road from p, n points step metres apart at course degrees.
    static RoadSpec road(const tagGPOINT &p, int32_t n, double step, double course, int32_t code = 0,
                         uint8_t cls = rc::kClassMinor, uint8_t kind = rc::kKindRoad)
    {
        RoadSpec r;
        r.points = line(p, n, step, course);
        r.code = code;
        r.cls = cls;
        r.kind = kind;
        return r;
    }
    static tagGPOINT end(const RoadSpec &r) { return r.points.back(); }

    // Approach north (roads of approachRoads x 100 m), a right turn at J,
    // connectors (kind 2, 10 m east each), the exit road east of exitMetres,
    // then 200 m more east.
    static RouteSpec turnRoute(int32_t approachRoads, int32_t connectors, double exitMetres,
                               uint8_t cls = rc::kClassMinor)
    {
        RouteSpec s;
        tagGPOINT p = kOrigin;
        for (int32_t i = 0; i < approachRoads; ++i) {
            s.roads.push_back(road(p, 6, 20.0, kNorth, i + 1 == approachRoads ? kRight : 0, cls));
            p = end(s.roads.back());
        }
        for (int32_t i = 0; i < connectors; ++i) {
            s.roads.push_back(road(p, 2, 10.0, kEast, 0, rc::kClassLink, rc::kKindConnector));
            p = end(s.roads.back());
        }
        s.roads.push_back(road(p, 2, exitMetres, kEast));
        p = end(s.roads.back());
        s.roads.push_back(road(p, 11, 20.0, kEast, static_cast<int32_t>(mc::kCodeDestination)));
        return s;
    }

    tagGUIDEROUTE *prepare(const RouteSpec &spec)
    {
        route_ = buildRoute(spec);
        if (route_ == nullptr || GuidePro_GuideRouteExInit(route_.get()) != GUIDE_OK ||
            GuidePro_GetStatInfo(route_.get()) != GUIDE_OK)
            return nullptr;
        return route_.get();
    }

    RoutePtr route_;
};

// A point within tolerance metres of another.
::testing::AssertionResult near(const tagGPOINT &got, const tagGPOINT &want, double metres = 0.3)
{
    const double d = metresBetween(got, want);
    if (d <= metres) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ") is " << d << " m from (" << want.x
                                         << ", " << want.y << ")";
}

tagGRECT rectOf(std::initializer_list<tagGPOINT> points)
{
    tagGRECT r{points.begin()->x, points.begin()->y, points.begin()->x, points.begin()->y};
    for (const tagGPOINT &p : points) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::max(r.top, p.y);
        r.bottom = std::min(r.bottom, p.y);
    }
    return r;
}

::testing::AssertionResult sameRect(const tagGRECT &got, const tagGRECT &want, int32_t units = 3)
{
    if (std::abs(got.left - want.left) <= units && std::abs(got.right - want.right) <= units &&
        std::abs(got.top - want.top) <= units && std::abs(got.bottom - want.bottom) <= units)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "{" << got.left << ", " << got.top << ", " << got.right << ", " << got.bottom
                                         << "} vs {" << want.left << ", " << want.top << ", " << want.right << ", "
                                         << want.bottom << "}";
}

// The scale the scene fits a rectangle with (never below level 15's).
float expectedScale(void *obj, const tagGRECT &r)
{
    tagGPOINT c[4] = {{r.left, r.top, 0}, {r.right, r.top, 0}, {r.right, r.bottom, 0}, {r.left, r.bottom, 0}};
    float level = static_cast<float>(pub_GetPLYScaleLevel(obj, c, 4, nullptr));
    if (level < 15.0f) level = 15.0f;
    float scale = 0;
    pub_GetMapScale(level, &scale);
    return scale;
}

// ---- Geometry of the approach ------------------------------------------------------------------

// The point a distance along a road and the road's heading, against the
// route's own points.
TEST_F(ZoomTest, PointAlongARoadAndTheHeadingOfItsEnd)
{
    RouteSpec s = turnRoute(1, 0, 50.0);
    tagGUIDEROUTE *r = prepare(s);
    ASSERT_NE(r, nullptr);
    tagGUIDEROADEX *e = &r->pstEx->pstRoads[0];
    struct Case {
        int32_t metres;
        tagGPOINT want;
        int32_t point;
    } cases[] = {{0, kOrigin, 0},
                 {-5, kOrigin, 0},
                 {30, offset(kOrigin, 0, 30), 1},
                 {40, offset(kOrigin, 0, 40), 1},  // ends a segment: still that segment
                 {99, offset(kOrigin, 0, 99), 4},
                 {500, offset(kOrigin, 0, 100), 5}};
    for (const Case &c : cases) {
        tagGPOINT p{};
        int32_t point = -1;
        ASSERT_EQ(RouteMap_ClipRoad(&p, e, c.metres, &point), GUIDE_OK) << c.metres;
        EXPECT_TRUE(near(p, c.want)) << c.metres;
        EXPECT_EQ(point, c.point) << c.metres;
    }
    EXPECT_EQ(RouteMap_ClipRoad(nullptr, e, 1, nullptr), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_CalcRoadAngle(r->stMem.pstRoads), 90);   // north
    EXPECT_EQ(RouteMap_CalcRoadAngle(&r->stMem.pstRoads[1]), 0); // east
    // A last segment shorter than 100 units both ways after a long one: the
    // long one gives the heading.
    tagGUIDEROAD bent = r->stMem.pstRoads[0];
    std::vector<tagGPOINT> pts = {kOrigin, offset(kOrigin, 0, 50), offset(kOrigin, 5, 55)};
    bent.pstPoints = pts.data();
    bent.usPointCount = 3;
    EXPECT_EQ(RouteMap_CalcRoadAngle(&bent), 90);
    pts[1] = offset(kOrigin, 0, 5);  // both short: the last one counts
    pts[2] = offset(kOrigin, 5, 10);
    EXPECT_EQ(RouteMap_CalcRoadAngle(&bent), pub_CalcLineDir(pts[1].x, pts[1].y, pts[2].x, pts[2].y));
    EXPECT_NE(RouteMap_CalcRoadAngle(&bent), 90);
}

// Rectangles A (approach point, connectors, 30 m into the exit) and B
// (maneuver point, connectors), and the returned road, case by case.
TEST_F(ZoomTest, ApproachRectangles)
{
    {
        SCOPED_TRACE("no connectors");
        RouteSpec s = turnRoute(2, 0, 80.0);
        tagGUIDEROUTE *r = prepare(s);
        ASSERT_NE(r, nullptr);
        const tagGPOINT j = end(s.roads[1]);
        tagGRECT a{}, b{};
        EXPECT_EQ(RouteMap_GetSoundRect(r, 1, 40, &a, &b), 1);
        EXPECT_TRUE(sameRect(a, rectOf({offset(j, 0, -40), offset(j, 30, 0)})));
        EXPECT_TRUE(sameRect(b, rectOf({j})));
        // 150 m back crosses into the first road.
        EXPECT_EQ(RouteMap_GetSoundRect(r, 1, 150, &a, &b), 1);
        EXPECT_TRUE(sameRect(a, rectOf({offset(j, 0, -150), offset(j, 30, 0)})));
        // Longer than the route before the maneuver: its first point.
        EXPECT_EQ(RouteMap_GetSoundRect(r, 1, 500, &a, &b), 1);
        EXPECT_TRUE(sameRect(a, rectOf({kOrigin, offset(j, 30, 0)})));
    }
    {
        SCOPED_TRACE("two connectors, short exit");
        RouteSpec s = turnRoute(1, 2, 20.0);
        tagGUIDEROUTE *r = prepare(s);
        ASSERT_NE(r, nullptr);
        const tagGPOINT j = end(s.roads[0]);
        tagGRECT a{}, b{};
        EXPECT_EQ(RouteMap_GetSoundRect(r, 0, 40, &a, &b), 2);
        // The exit is shorter than 31 m: its end point.
        EXPECT_TRUE(sameRect(a, rectOf({offset(j, 0, -40), offset(j, 40, 0)})));
        EXPECT_TRUE(sameRect(b, rectOf({j, offset(j, 20, 0)})));
    }
    {
        SCOPED_TRACE("connectors to the route's end");
        RouteSpec s;
        s.roads.push_back(road(kOrigin, 6, 20.0, kNorth, kRight));
        s.roads.push_back(road(end(s.roads[0]), 2, 10.0, kEast, 0, rc::kClassLink, rc::kKindConnector));
        tagGUIDEROUTE *r = prepare(s);
        ASSERT_NE(r, nullptr);
        tagGRECT a{}, b{};
        EXPECT_EQ(RouteMap_GetSoundRect(r, 0, 40, &a, &b), 0);
    }
}

// ---- Which maneuver, where it closes -------------------------------------------------------------

TEST_F(ZoomTest, TheShownManeuverAndItsClosingDistance)
{
    // 0: 100 m north (right turn), 1-2 connectors of 10 m, 3: exit 80 m
    // (left turn), 4: connector 10 m, 5: 200 m to the destination.
    RouteSpec s = turnRoute(1, 2, 80.0);
    s.roads[3].code = kLeft;
    const tagGPOINT e3 = end(s.roads[3]);
    s.roads.insert(s.roads.begin() + 4, road(e3, 2, 10.0, kEast, 0, rc::kClassLink, rc::kKindConnector));
    s.roads[5].points = line(end(s.roads[4]), 11, 20.0, kEast);
    tagGUIDEROUTE *r = prepare(s);
    ASSERT_NE(r, nullptr);
    const tagGUIDEROADEX *ex = r->pstEx->pstRoads;
    ASSERT_EQ(ex[2].nPrevManeuver, 0);
    struct Case {
        const char *what;
        int32_t carRoad;
        int32_t requested;
        int32_t requestedCode;  // 0: as built
        int32_t shown;
        int32_t roadEnd;        // metres from the start
        int32_t close;
    } cases[] = {
        {"car before the junction", 0, 0, 0, 0, 100, 125},
        {"car on a connector inside the junction keeps its maneuver", 2, 3, 0, 0, 120, 125},
        {"a way-point arrival is shown as asked", 2, 3, 87, 3, 200, 215},
        {"car on the exit road", 3, 3, 0, 3, 200, 215},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t saved = r->stMem.pstRoads[c.requested].nMarker;
        if (c.requestedCode != 0) r->stMem.pstRoads[c.requested].nMarker = c.requestedCode;
        globals.state().stProgress.nRoad = c.carRoad;
        info->stZoom.nRoad = 77;
        ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, c.requested), GUIDE_OK);
        EXPECT_EQ(info->stZoom.nRoad, c.shown);
        EXPECT_NEAR(info->nZoomRoadEnd, c.roadEnd, 1);
        EXPECT_NEAR(info->nZoomCloseDis, c.close, 1);
        EXPECT_EQ(globals.param().ucZoomShown, 1);
        EXPECT_NE(info->pOverviewObj, nullptr);
        r->stMem.pstRoads[c.requested].nMarker = saved;
    }
    // A route starting on a roundabout shows the maneuver asked for.
    r->stMem.pstRoads[0].ucKind = rc::kKindRoundabout;
    globals.state().stProgress.nRoad = 2;
    ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, 3), GUIDE_OK);
    EXPECT_EQ(info->stZoom.nRoad, 3);
    // Closing: shown flag cleared, record cleared, index -1, closing distance 0.
    EXPECT_EQ(RouteMap_FreeZoom(&info->stZoom), GUIDE_OK);
    EXPECT_EQ(info->stZoom.nRoad, -1);
    EXPECT_EQ(info->stZoom.nCode, 0);
    EXPECT_EQ(info->nZoomCloseDis, 0);
    EXPECT_EQ(globals.param().ucZoomShown, 0);
    EXPECT_EQ(RouteMap_Zoom(r, &info->stZoom, 99), GUIDE_FAIL);  // no such road
}

// ---- The vector view --------------------------------------------------------------------------

// Centre, rotation (90 - heading), the zoom view's screen centre, near scale
// for 40 m and far scale by class, and the approach point of the far
// distance on the screen.
TEST_F(ZoomTest, VectorViewFramesTheApproach)
{
    struct Case {
        const char *what;
        uint8_t cls;
        int32_t connectors;
        int32_t farMetres;
    } cases[] = {{"class 1", rc::kClassMotorway, 0, 500},
                 {"class 2", rc::kClassJunctionInner, 0, 300},
                 {"class 5", rc::kClassPrimary, 0, 200},
                 {"connectors follow", rc::kClassMinor, 2, 200}};
    float lastFar = 1e9f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RouteSpec s = turnRoute(6, c.connectors, 80.0, c.cls);
        tagGUIDEROUTE *r = prepare(s);
        ASSERT_NE(r, nullptr);
        globals.state().stProgress.nRoad = 0;
        globals.param().anZoomCache[0] = 10;
        globals.param().anZoomCache[1] = 20;
        ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, 5), GUIDE_OK);
        const tagVMZOOMBLOCK &z = info->stZoom;
        EXPECT_EQ(z.nRoad, 5);
        EXPECT_EQ(z.stView.nViewKind, ROUTEMAP_ZOOM_KIND_VECTOR);
        EXPECT_EQ(z.ucClass, c.cls);
        EXPECT_EQ(z.nCode, kRight);
        void *obj = info->pOverviewObj;
        ASSERT_NE(obj, nullptr);
        tagGMAPOBJINFO oi{};
        ASSERT_EQ(pub_GetMapObjInfo(obj, &oi), 0);
        const tagGPOINT j = end(s.roads[5]);
        // The approach runs north: heading 90, rotation 0.
        EXPECT_FLOAT_EQ(oi.fMapAngle, 0.0f);
        const tagGPOINT centre = c.connectors == 0 ? j : offset(j, 10.0 * c.connectors / 2, 0);
        EXPECT_TRUE(near(tagGPOINT{oi.nCenterX, oi.nCenterY, 0}, centre, 0.5));
        // The screen centre of the zoom view: ((origin + size) / 2).
        float sx = 0, sy = 0;
        int32_t cx = centre.x, cy = centre.y;
        ASSERT_EQ(pub_ConvertCoordEx(cx, cy, &sx, &sy, obj), 0);
        EXPECT_NEAR(sx, (10 + GUIDE_DEF_ZOOM_WIDTH) / 2, 1.5);
        EXPECT_NEAR(sy, (20 + GUIDE_DEF_ZOOM_HEIGHT) / 2, 1.5);
        // Scales against the scene's fit of the rectangles made here.
        const double exit = 10.0 * c.connectors;
        const tagGRECT nearRect = rectOf({offset(j, 0, -40), offset(j, exit + 30, 0)});
        const tagGRECT farRect = rectOf({offset(j, 0, -c.farMetres), offset(j, exit + 30, 0)});
        EXPECT_NEAR(z.stView.fNearScale, expectedScale(obj, nearRect), 1e-4);
        EXPECT_NEAR(z.stView.fFarScale, expectedScale(obj, farRect), 1e-4);
        float floor15 = 0;
        pub_GetMapScale(15.0f, &floor15);
        EXPECT_GE(z.stView.fNearScale, floor15);
        EXPECT_GE(z.stView.fFarScale, z.stView.fNearScale);
        if (c.connectors == 0) {
            EXPECT_LT(z.stView.fFarScale, lastFar) << "a shorter far distance zooms in";
            lastFar = z.stView.fFarScale;
        }
        // The view shows the far scale: the far distance before the
        // junction spans the view's height (the scene's fit level is a whole
        // number, so up to one level more zoomed in), straight below it.
        EXPECT_NEAR(oi.fScaleX, z.stView.fFarScale, 1e-3f * z.stView.fFarScale);
        const tagGPOINT back = offset(j, 0, -c.farMetres);
        float jx = 0, jy = 0;
        int32_t x = j.x, y = j.y;
        ASSERT_EQ(pub_ConvertCoordEx(x, y, &jx, &jy, obj), 0);
        int32_t bx = back.x, by = back.y;
        ASSERT_EQ(pub_ConvertCoordEx(bx, by, &sx, &sy, obj), 0);
        const float height = static_cast<float>(oi.stScreenRect.bottom - oi.stScreenRect.top);
        EXPECT_GE(sy - jy, height - 1.0f);
        EXPECT_LE(sy - jy, height * 1.08f);
        EXPECT_NEAR(sx, jx, 1.0f);
        route_.reset();
    }
}

// Rotation for approaches in the four directions and between them.
TEST_F(ZoomTest, RotationTurnsTheApproachUp)
{
    for (double course : {0.0, 45.0, 90.0, 180.0, 270.0, 300.0}) {
        SCOPED_TRACE(course);
        RouteSpec s;
        s.roads.push_back(road(kOrigin, 6, 20.0, course, kRight));
        s.roads.push_back(road(end(s.roads[0]), 6, 20.0, course - 90.0, static_cast<int32_t>(mc::kCodeDestination)));
        tagGUIDEROUTE *r = prepare(s);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, 0), GUIDE_OK);
        tagGMAPOBJINFO oi{};
        ASSERT_EQ(pub_GetMapObjInfo(info->pOverviewObj, &oi), 0);
        double want = 90.0 - RouteMap_CalcRoadAngle(r->stMem.pstRoads);
        if (want < 0) want += 360.0;
        EXPECT_FLOAT_EQ(oi.fMapAngle, static_cast<float>(want));
        const tagGPOINT *q = r->stMem.pstRoads[0].pstPoints;
        EXPECT_EQ(RouteMap_CalcRoadAngle(r->stMem.pstRoads), pub_CalcLineDir(q[4].x, q[4].y, q[5].x, q[5].y));
        // The approach points up: a point behind the junction lies below it.
        const tagGPOINT j = end(s.roads[0]);
        const tagGPOINT back = s.roads[0].points[2];
        float jx = 0, jy = 0, bx = 0, by = 0;
        int32_t x = j.x, y = j.y;
        pub_ConvertCoordEx(x, y, &jx, &jy, info->pOverviewObj);
        x = back.x;
        y = back.y;
        pub_ConvertCoordEx(x, y, &bx, &by, info->pOverviewObj);
        EXPECT_GT(by, jy);
        EXPECT_NEAR(bx, jx, 2.0);
        route_.reset();
    }
}

// ---- Roundabouts ------------------------------------------------------------------------------

TEST_F(ZoomTest, RoundaboutRoadsAfterTheManeuver)
{
    // 0 approach (maneuver), 1-2 ring roads, 3 exit, 4 to the destination.
    RouteSpec s;
    s.roads.push_back(road(kOrigin, 6, 20.0, kNorth, kRight));
    s.roads.push_back(road(end(s.roads[0]), 2, 10.0, kEast, 0, rc::kClassRoundabout, rc::kKindRoundabout));
    s.roads.push_back(road(end(s.roads[1]), 2, 10.0, kNorth, 0, rc::kClassRoundabout, rc::kKindRoundabout));
    s.roads.push_back(road(end(s.roads[2]), 4, 20.0, kEast, kLeft));
    s.roads.push_back(road(end(s.roads[3]), 4, 20.0, kNorth, static_cast<int32_t>(mc::kCodeDestination)));
    s.roads[1].link |= GUIDE_RD_LINK_ROUNDABOUT;
    s.roads[2].link |= GUIDE_RD_LINK_ROUNDABOUT;
    struct Case {
        const char *what;
        uint8_t exitLink;
        int32_t code;
        int32_t result;
        int32_t kind;
    } cases[] = {{"plain exit", 0, kRight, GUIDE_OK, ROUTEMAP_ZOOM_KIND_ROUNDABOUT},
                 {"exit with the turn-side bit", GUIDE_RD_LINK_TURN_SIDE, kRight, GUIDE_OK,
                  ROUTEMAP_ZOOM_KIND_ROUNDABOUT_SIDE},
                 {"way-point arrival", 0, 87, GUIDE_FAIL, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RouteSpec t = s;
        t.roads[3].link = static_cast<uint8_t>(GUIDE_RD_LINK_TURNBACK | c.exitLink);
        t.roads[0].code = c.code;
        tagGUIDEROUTE *r = prepare(t);
        ASSERT_NE(r, nullptr);
        int32_t kind = -1;
        tagGVAEOBJECTID ring{}, exit{};
        EXPECT_EQ(RouteMap_GetCircleRroadID(r, 1, &kind, &ring, &exit), c.result);
        EXPECT_EQ(kind, c.kind);
        if (c.result == GUIDE_OK) {
            EXPECT_EQ(std::memcmp(&ring, &r->stMem.pstRoads[1].stKey, sizeof ring), 0);
            EXPECT_EQ(std::memcmp(&exit, &r->stMem.pstRoads[3].stKey, sizeof exit), 0);
        }
        // Not a roundabout after road 3.
        EXPECT_EQ(RouteMap_GetCircleRroadID(r, 4, &kind, &ring, &exit), GUIDE_FAIL);
        route_.reset();
    }
}

// The kernel's junction block: the view's path object without start point,
// guided, with the arrow of the view's maneuver; the roundabout kind and ids
// of the road after it.
TEST_F(ZoomTest, KernelBlockCarriesPathArgumentsAndRoundabout)
{
    RouteSpec s;
    s.roads.push_back(road(kOrigin, 6, 20.0, kNorth, kRight));
    s.roads.push_back(road(end(s.roads[0]), 2, 10.0, kEast, 0, rc::kClassRoundabout, rc::kKindRoundabout));
    s.roads.push_back(road(end(s.roads[1]), 4, 20.0, kEast, static_cast<int32_t>(mc::kCodeDestination)));
    s.roads[1].link |= GUIDE_RD_LINK_ROUNDABOUT;
    s.roads[2].link |= GUIDE_RD_LINK_TURN_SIDE;
    tagGUIDEROUTE *r = prepare(s);
    ASSERT_NE(r, nullptr);
    globals.dataEx().pstRoute = r;
    globals.param().ucGuiding = 1;
    ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, 0), GUIDE_OK);
    tagVMZOOMBLOCK block{};
    int view = 0;
    ASSERT_EQ(guide_GetZoomObject(&block, &view), GUIDE_OK);
    ASSERT_EQ(g_pathCalls.size(), 1u);
    EXPECT_EQ(g_pathCalls[0].arrow, 0);
    EXPECT_EQ(g_pathCalls[0].start, 0);
    EXPECT_EQ(g_pathCalls[0].guided, 1);
    EXPECT_EQ(block.stView.nViewKind, ROUTEMAP_ZOOM_KIND_ROUNDABOUT_SIDE);
    EXPECT_EQ(std::memcmp(&block.stView.stRoundabout, &r->stMem.pstRoads[1].stKey, sizeof(tagGVAEOBJECTID)), 0);
    EXPECT_EQ(std::memcmp(&block.stView.stExit, &r->stMem.pstRoads[2].stKey, sizeof(tagGVAEOBJECTID)), 0);
    EXPECT_FLOAT_EQ(block.afCarMarker[0], -1.0f);
    globals.dataEx().pstRoute = nullptr;
    globals.param().ucGuiding = 0;
}

// ---- Junction pictures ------------------------------------------------------------------------

struct PicCase {
    const char *what;
    uint32_t arrowId;                    // 0: no separate arrow picture
    std::vector<int32_t> plain;          // results of the plain check
    std::vector<int32_t> pair;           // results of the pair checks
    int32_t loaded;                      // RouteMap_LoadZoomPic
    int32_t kind;                        // the view's kind
};

TEST_F(ZoomTest, JunctionPicturesAreCheckedOnceAndChooseTheView)
{
    const PicCase cases[] = {
        {"variant 1", 0, {1}, {}, GUIDE_OK, ROUTEMAP_ZOOM_KIND_PICTURE1},
        {"variant 0", 0, {2}, {}, GUIDE_OK, ROUTEMAP_ZOOM_KIND_PICTURE2},
        {"missing picture: vector view", 0, {0}, {}, GUIDE_FAIL, ROUTEMAP_ZOOM_KIND_VECTOR},
        {"arrow picture, first key", 0x77, {}, {2}, GUIDE_OK, ROUTEMAP_ZOOM_KIND_PICTURE2},
        {"arrow picture, second key", 0x77, {}, {0, 1}, GUIDE_OK, ROUTEMAP_ZOOM_KIND_PICTURE1},
        {"arrow picture missing", 0x77, {}, {0, 0}, GUIDE_FAIL, ROUTEMAP_ZOOM_KIND_VECTOR},
    };
    for (const PicCase &c : cases) {
        SCOPED_TRACE(c.what);
        RouteSpec s = turnRoute(1, 0, 80.0);
        gb::Guide g;
        g.spare = 0;
        gb::Record20 second;
        second.first = 0x1234;     // background picture id
        second.second = c.arrowId; // arrow picture id
        second.id = gb::Id{3, 0, 5, 7, 0x4242};
        g.second = second;
        s.roads[0].guide = g;
        s.roads[0].key = tagGVAEOBJECTID{9, 0, 0x0102, 0x0A0B0C0D, 55};
        tagGUIDEROUTE *r = prepare(s);
        ASSERT_NE(r, nullptr);
        g_pic = PictureData{};
        g_pic.plainVariants = c.plain;
        g_pic.pairVariants = c.pair;
        g_pic.cross = {{100, 500, 0}, {100, 300, 0}, {250, 100, 0}};
        tagGUIDEROADEX *e = &r->pstEx->pstRoads[0];
        EXPECT_EQ(RouteMap_LoadZoomPic(e), c.loaded);
        const int32_t calls = g_pic.plainCalls + g_pic.pairCalls;
        EXPECT_EQ(RouteMap_LoadZoomPic(e), c.loaded) << "asked again";
        EXPECT_EQ(g_pic.plainCalls + g_pic.pairCalls, calls) << "checked once";
        if (c.arrowId != 0 && c.pair.size() > 1) {
            ASSERT_EQ(g_pic.pairKeys.size(), 2u);
            EXPECT_EQ(g_pic.pairKeys[1][2], c.arrowId) << "the second arrow key names the arrow picture";
        }
        ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, 0), GUIDE_OK);
        const tagVMZOOMBLOCK &z = info->stZoom;
        EXPECT_EQ(z.stView.nViewKind, c.kind);
        if (c.kind == ROUTEMAP_ZOOM_KIND_VECTOR) {
            EXPECT_EQ(z.aunPictureKey[2], 0u);
            EXPECT_EQ(r->stMem.pstRoads[0].pstGuide->pstSecond, nullptr) << "reference dropped";
            route_.reset();
            continue;
        }
        // Picture key: road id's first 8 bytes, second byte 1 for variant 1,
        // then the background id; the arrow key from the reference.
        const uint32_t variantByte = c.kind == ROUTEMAP_ZOOM_KIND_PICTURE1 ? 1u : 0u;
        EXPECT_EQ(z.aunPictureKey[0], 9u | variantByte << 8 | 0x0102u << 16);
        EXPECT_EQ(z.aunPictureKey[1], 0x0A0B0C0Du);
        EXPECT_EQ(z.aunPictureKey[2], 0x1234u);
        EXPECT_EQ(z.stView.aunArrowKey[0][2], 0x4242u);
        EXPECT_EQ(z.stView.aunArrowKey[1][2], c.arrowId);
        // Picture scale and rotation; the arrow polyline belongs to this view.
        tagGMAPOBJINFO oi{};
        ASSERT_EQ(pub_GetMapObjInfo(info->pOverviewObj, &oi), 0);
        EXPECT_NEAR(oi.fScaleX, ROUTEMAP_ZOOM_PICTURE_SCALE, 1e-3f);
        EXPECT_FLOAT_EQ(oi.fMapAngle, 0.0f);
        const tagVMCARPATH &path = globals.state().stCarPath;
        EXPECT_EQ(std::memcmp(path.aunViewKey, z.aunPictureKey, sizeof path.aunViewKey), 0);
        EXPECT_EQ(path.nCount, 4);
        route_.reset();
    }
}

// A picture valid past its maneuver: up to maneuver + n unless the maneuver
// byte has bit 0x08.
TEST_F(ZoomTest, PictureExtensionPastTheManeuver)
{
    for (uint8_t marks : {uint8_t{0}, uint8_t{GUIDE_TURN_MARK_8}}) {
        SCOPED_TRACE(static_cast<int>(marks));
        RouteSpec s = turnRoute(1, 0, 80.0);
        gb::Guide g;
        g.spare = 1;
        gb::Record20 second;
        second.first = 0x99;
        second.id = gb::Id{0, 0, 1, 1, 1};
        g.second = second;
        s.roads[0].guide = g;
        tagGUIDEROUTE *r = prepare(s);
        ASSERT_NE(r, nullptr);
        g_pic = PictureData{};
        g_pic.plainVariants = {2};
        r->pstEx->pstRoads[0].ucTurnMarks = marks;
        ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, 0), GUIDE_OK);
        if (marks == 0) {
            EXPECT_EQ(info->nHandOverRoad, 1);
            EXPECT_NEAR(info->nHandOverOffset, 80, 1);
        } else {
            EXPECT_EQ(info->nHandOverRoad, 0);
            EXPECT_EQ(info->nHandOverOffset, 0);
        }
        route_.reset();
    }
}

// The arrow polyline: the added first point on the line through the first
// two positions at y = 800 (same x: straight down; same y: the first
// position itself), at most 9 positions, segment lengths from the first
// position on.
TEST_F(ZoomTest, ArrowPolyline)
{
    struct Case {
        const char *what;
        std::vector<tagGPOINT> cross;
        tagGPOINT first;
    } cases[] = {
        {"slanted", {{100, 600, 0}, {200, 400, 0}, {200, 100, 0}}, {0, 800, 0}},
        {"vertical", {{150, 600, 0}, {150, 400, 0}, {300, 400, 0}}, {150, 800, 0}},
        {"horizontal first segment", {{100, 500, 0}, {300, 500, 0}, {300, 200, 0}}, {100, 500, 0}},
        {"one position", {{120, 700, 0}}, {120, 700, 0}},
        {"eleven positions", {}, {10, 800, 0}},
    };
    for (int32_t i = 0; i < 11; ++i) cases[4].cross.push_back({10, 700 - 50 * i, 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_pic.cross = c.cross;
        tagVMZOOMBLOCK z{};
        z.aunPictureKey[0] = 5;
        z.aunPictureKey[2] = 6;
        z.stView.aunArrowKey[0][2] = 0x4242;
        ASSERT_EQ(RouteMap_GetArrowPointList(&z), GUIDE_OK);
        const tagVMCARPATH &path = globals.state().stCarPath;
        const int32_t kept = std::min<int32_t>(static_cast<int32_t>(c.cross.size()), ROUTEMAP_CROSS_POINTS);
        ASSERT_EQ(path.nCount, kept + 1);
        EXPECT_EQ(path.astPoint[0].x, c.first.x);
        EXPECT_EQ(path.astPoint[0].y, c.first.y);
        for (int32_t k = 0; k < kept; ++k) EXPECT_EQ(path.astPoint[k + 1].y, c.cross[static_cast<size_t>(k)].y);
        EXPECT_EQ(path.aunViewKey[2], 6u);
        int32_t total = 0;
        for (int32_t k = 0; k + 1 < kept; ++k) {
            const auto &a = c.cross[static_cast<size_t>(k)];
            const auto &b = c.cross[static_cast<size_t>(k + 1)];
            const int32_t len = static_cast<int32_t>(std::hypot(b.x - a.x, b.y - a.y));
            if (path.nCount >= 3) {
                EXPECT_EQ(path.anSegLen[k], len) << k;
            }
            total += len;
        }
        EXPECT_EQ(path.nTotal, path.nCount >= 3 ? total : 0);
    }
    // No positions: nothing kept.
    g_pic.cross.clear();
    tagVMZOOMBLOCK z{};
    z.stView.aunArrowKey[0][2] = 1;
    EXPECT_EQ(RouteMap_GetArrowPointList(&z), GUIDE_FAIL);
    EXPECT_EQ(globals.state().stCarPath.nCount, 0);
}

// The car marker through the kernel's query on a picture view: mid-path at
// 100 m before the junction, none at 201 m.
TEST_F(ZoomTest, CarMarkerOnThePicture)
{
    RouteSpec s = turnRoute(3, 0, 80.0);
    gb::Guide g;
    gb::Record20 second;
    second.first = 0x99;
    second.id = gb::Id{0, 0, 1, 1, 1};
    g.second = second;
    s.roads[2].guide = g;
    tagGUIDEROUTE *r = prepare(s);
    ASSERT_NE(r, nullptr);
    g_pic.plainVariants = {1};
    g_pic.cross = {{100, 700, 0}, {100, 500, 0}, {100, 300, 0}};  // after the added point: 400 units long
    globals.dataEx().pstRoute = r;
    globals.param().ucGuiding = 1;
    ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, 2), GUIDE_OK);
    ASSERT_EQ(info->stZoom.stView.nViewKind, ROUTEMAP_ZOOM_KIND_PICTURE1);
    const int32_t junction = info->nZoomRoadEnd;
    tagVMZOOMBLOCK block{};
    int view = 0;
    globals.state().stProgress.nRoad = 1;
    globals.state().stProgress.nCarDis = junction - 100;
    ASSERT_EQ(guide_GetZoomObject(&block, &view), GUIDE_OK);
    EXPECT_EQ(block.nDistance, 100);
    EXPECT_GE(block.afCarMarker[1], 300.0f);
    EXPECT_LE(block.afCarMarker[1], 800.0f);
    EXPECT_FLOAT_EQ(block.afCarMarker[0], 100.0f);
    globals.state().stProgress.nCarDis = junction - 201;
    ASSERT_EQ(guide_GetZoomObject(&block, &view), GUIDE_OK);
    EXPECT_FLOAT_EQ(block.afCarMarker[0], -1.0f);
    EXPECT_FLOAT_EQ(block.afCarMarker[1], -1.0f);
    globals.dataEx().pstRoute = nullptr;
    globals.param().ucGuiding = 0;
}

// ---- Sample-city junctions ----------------------------------------------------------------------

// Every maneuver of a few planned routes: the view opens on it, the approach
// points up (the road's end seen from its last segment lies straight below
// the junction), near and far scales never below level 15's and the far one
// within one level of the scene's fit of the far rectangle computed here
// from the route's points (the approach point, the connectors' points, 30 m
// into the exit), closed 5 m past the connector roads after it.
TEST_F(ZoomTest, SampleCityJunctions)
{
    const auto routes = cityRoutes(3, 11, 0);
    if (routes.empty()) GTEST_SKIP() << "no sample city";
    float floor15 = 0;
    pub_GetMapScale(15.0f, &floor15);
    float level1 = 0;
    pub_GetMapScale(16.0f, &level1);
    level1 -= floor15;  // one level's step of scale
    int32_t checked = 0;
    int32_t roundabouts = 0;
    for (const auto &shared : routes) {
        tagGUIDEROUTE *r = shared.get();
        ASSERT_NE(GuidePro_Ex(r), nullptr);
        ASSERT_EQ(GuidePro_GetStatInfo(r), GUIDE_OK);
        const tagGUIDEROADEX *ex = r->pstEx->pstRoads;
        for (int32_t i = 0; i + 1 < r->nRoadCount; ++i) {
            const tagGUIDEROAD &m = *ex[i].pstRoad;
            if (IsSoundRoadExcludeStartEnd(RouteSouEx_GetActionSouType(ex[i].usActionID)) != 1) continue;
            if (m.usLength < 20 || m.usPointCount < 2) continue;
            SCOPED_TRACE(i);
            globals.state().stProgress.nRoad = -1;  // not yet matched: the maneuver asked for
            ASSERT_EQ(RouteMap_Zoom(r, &info->stZoom, i), GUIDE_OK);
            const tagVMZOOMBLOCK &z = info->stZoom;
            ASSERT_EQ(z.nRoad, i);
            void *obj = info->pOverviewObj;
            const tagGPOINT j = m.pstPoints[m.usPointCount - 1];
            // Approach up: the farther of the last two segments' starts.
            tagGPOINT back = m.pstPoints[m.usPointCount - 2];
            if (metresBetween(back, j) < 11.0 && m.usPointCount >= 3) back = m.pstPoints[m.usPointCount - 3];
            float jx = 0, jy = 0, bx = 0, by = 0;
            ASSERT_EQ(pub_ConvertCoordEx(j.x, j.y, &jx, &jy, obj), 0);
            ASSERT_EQ(pub_ConvertCoordEx(back.x, back.y, &bx, &by, obj), 0);
            const double up = std::atan2(std::fabs(bx - jx), by - jy) * 180.0 / M_PI;
            EXPECT_LT(up, 25.0) << "approach turned " << up << " degrees from straight up";
            // Scales.
            EXPECT_GE(z.stView.fNearScale, floor15);
            EXPECT_GE(z.stView.fFarScale, z.stView.fNearScale);
            const int32_t far = m.ucClass == rc::kClassMotorway ? 500 : m.ucClass == rc::kClassJunctionInner ? 300 : 200;
            // The far rectangle from the route's points: walk back far
            // metres, then the connectors' points and 30 m into the exit.
            tagGRECT rect{j.x, j.y, j.x, j.y};
            const auto add = [&rect](const tagGPOINT &p) {
                rect.left = std::min(rect.left, p.x);
                rect.right = std::max(rect.right, p.x);
                rect.top = std::max(rect.top, p.y);
                rect.bottom = std::min(rect.bottom, p.y);
            };
            double left = far;
            tagGPOINT approach = r->stMem.pstRoads[0].pstPoints[0];
            for (int32_t k = i; k >= 0 && left > 0; --k) {
                const tagGUIDEROAD &q = r->stMem.pstRoads[k];
                for (int32_t p = q.usPointCount - 1; p > 0 && left > 0; --p) {
                    const double seg = metresBetween(q.pstPoints[p - 1], q.pstPoints[p]);
                    if (seg >= left) {
                        const double t = left / seg;
                        approach = {q.pstPoints[p].x + static_cast<int32_t>((q.pstPoints[p - 1].x - q.pstPoints[p].x) * t),
                                    q.pstPoints[p].y + static_cast<int32_t>((q.pstPoints[p - 1].y - q.pstPoints[p].y) * t), 0};
                    }
                    left -= seg;
                }
            }
            rect = {approach.x, approach.y, approach.x, approach.y};
            int32_t k = i + 1;
            int32_t connectorMetres = 0;
            for (; k < r->nRoadCount; ++k) {
                const tagGUIDEROAD &q = r->stMem.pstRoads[k];
                const bool connector = (q.ucKind == rc::kKindConnector || q.ucKind == rc::kKindRoundabout) &&
                                       !(q.nMarker >= 86 && q.nMarker <= 90);
                if (!connector) break;
                for (int32_t p = 0; p < q.usPointCount; ++p) add(q.pstPoints[p]);
                connectorMetres += q.usLength;
            }
            if (k < r->nRoadCount) {
                const tagGUIDEROAD &q = r->stMem.pstRoads[k];
                double along = 0;
                tagGPOINT exitPoint = q.pstPoints[q.usPointCount - 1];
                for (int32_t p = 1; p < q.usPointCount && q.usLength > 30; ++p) {
                    const double seg = metresBetween(q.pstPoints[p - 1], q.pstPoints[p]);
                    if (along + seg >= 30.0) {
                        const double t = (30.0 - along) / seg;
                        exitPoint = {q.pstPoints[p - 1].x + static_cast<int32_t>((q.pstPoints[p].x - q.pstPoints[p - 1].x) * t),
                                     q.pstPoints[p - 1].y + static_cast<int32_t>((q.pstPoints[p].y - q.pstPoints[p - 1].y) * t), 0};
                        break;
                    }
                    along += seg;
                }
                add(exitPoint);
                // Closed 5 m past the connectors after the maneuver.
                EXPECT_NEAR(info->nZoomCloseDis - info->nZoomRoadEnd, connectorMetres + 5, 1);
            }
            EXPECT_NEAR(z.stView.fFarScale, expectedScale(obj, rect), level1 * 1.01f + 1e-4f);
            // Into a roundabout: kind 3 or 4 with the ring road's id.
            const tagGUIDEROAD &next = r->stMem.pstRoads[i + 1];
            if ((next.ucTypeFlags & GUIDE_RD_LINK_ROUNDABOUT) != 0 && !(m.nMarker >= 86 && m.nMarker <= 90)) {
                int32_t kind = 0;
                tagGVAEOBJECTID ring{}, exit{};
                if (RouteMap_GetCircleRroadID(r, i + 1, &kind, &ring, &exit) == GUIDE_OK) {
                    EXPECT_TRUE(kind == ROUTEMAP_ZOOM_KIND_ROUNDABOUT || kind == ROUTEMAP_ZOOM_KIND_ROUNDABOUT_SIDE);
                    EXPECT_EQ(std::memcmp(&ring, &next.stKey, sizeof ring), 0);
                    ++roundabouts;
                }
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 5);
    RecordProperty("junctions", checked);
    RecordProperty("roundabouts", roundabouts);
}

// The map object: created with the size and type, resized only when the
// area differs, retyped.
TEST_F(ZoomTest, MapObjectCreatedResizedRetyped)
{
    void *obj = nullptr;
    ASSERT_EQ(RouteMap_CreateMapObject(&obj, 0, 0, 300, 200, ROUTEMAP_ZOOM_VIEW_TYPE), GUIDE_OK);
    ASSERT_NE(obj, nullptr);
    std::unique_ptr<void, Release> hold(obj);
    tagGMAPOBJINFO oi{};
    pub_GetMapObjInfo(obj, &oi);
    EXPECT_EQ(oi.stScreenRect.right, 300);
    EXPECT_EQ(oi.stScreenRect.bottom, 200);
    void *same = obj;
    ASSERT_EQ(RouteMap_CreateMapObject(&same, 0, 0, 120, 90, 6), GUIDE_OK);
    EXPECT_EQ(same, obj);
    pub_GetMapObjInfo(obj, &oi);
    EXPECT_EQ(oi.stScreenRect.right, 120);
    EXPECT_EQ(oi.stScreenRect.bottom, 90);
    EXPECT_EQ(RouteMap_CreateMapObject(&same, 0, 0, 0, 90, 6), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_CreateMapObject(nullptr, 0, 0, 10, 10, 6), GUIDE_FAIL);
}

}  // namespace
