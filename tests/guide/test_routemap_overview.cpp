// Overview framing on hand-made routes with the real map scene: the rest of
// the route from the car with the via points ahead, the whole route,
// several routes, a junction's cross view, a part between two maneuvers and
// the stretch where two routes differ; the overview type of each object and
// the junction view's object of type 6.
//
// A framing is checked by projecting the wanted area's corners into the
// object's screen: they lie inside the target rectangle, and a clearly
// larger area would not (the fit is tight unless level 15's scale holds it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

using namespace navi::guidetest;

namespace {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

const int32_t kRight = static_cast<int32_t>(mc::codeOf(mc::Turn::Right));

class OverviewTest : public ::testing::Test {
protected:
    GuideGlobals globals;
    std::unique_ptr<tagVMGUIDEINFO> info{new tagVMGUIDEINFO()};

    void SetUp() override
    {
        ASSERT_EQ(pub_Init(), 1);
        g_pstGuideInfo = info.get();
        globals.param().nZoomWidth = GUIDE_DEF_ZOOM_WIDTH;
        globals.param().nZoomHeight = GUIDE_DEF_ZOOM_HEIGHT;
        globals.param().ucGuiding = 1;
        globals.state().stProgress.nRoad = -1;
    }
    void TearDown() override
    {
        tagVMGUIDEDATAEX &dx = globals.dataEx();
        pub_ReleaseMapObj(dx.pMapObjA);
        pub_ReleaseMapObj(dx.pMapObjB);
        pub_ReleaseMapObj(info->pOverviewObj);
        dx.pstRoute = nullptr;
        g_pstGuideInfo = nullptr;
        pub_Uninit();
    }

    // Eight roads of 200 m: east, north, east, north ... each ending with a
    // turn; way point 1 at the end of road 5.
    static RouteSpec stairs(tagGPOINT origin = kOrigin, int32_t roads = 8)
    {
        RouteSpec s;
        tagGPOINT p = origin;
        for (int32_t i = 0; i < roads; ++i) {
            RoadSpec r;
            r.points = line(p, 11, 20.0, i % 2 == 0 ? 0.0 : 90.0);
            r.code = i + 1 == roads ? static_cast<int32_t>(mc::kCodeDestination) : kRight;
            s.roads.push_back(r);
            p = r.points.back();
        }
        return s;
    }

    tagGUIDEROUTE *keep(const RouteSpec &spec)
    {
        routes_.push_back(buildRoute(spec));
        tagGUIDEROUTE *r = routes_.back().get();
        if (r == nullptr || GuidePro_GuideRouteExInit(r) != GUIDE_OK || GuidePro_GetStatInfo(r) != GUIDE_OK)
            return nullptr;
        return r;
    }

    static tagVMOVERVIEWREQ request(int32_t type)
    {
        tagVMOVERVIEWREQ q{};
        q.nType = type;
        q.bNoRotation = 1;
        q.stView = {0, 0, 480, 320};
        q.stTarget = {40, 30, 440, 290};
        return q;
    }

    std::vector<RoutePtr> routes_;
};

// Screen point of a map point in the object.
bool toScreen(void *obj, const tagGPOINT &p, float *sx, float *sy)
{
    int32_t x = p.x, y = p.y;
    return pub_ConvertCoordEx(x, y, sx, sy, obj) == 0;
}

// Every point projects inside the target; with tight, the points also span
// at least 60 % of the target's width or height. The slack: the scene's fit
// level is a whole number, so a fitted area may reach up to 3 % past the
// target's size (and 1 px of rounding).
::testing::AssertionResult framed(void *obj, const std::vector<tagGPOINT> &points, const tagGRECT &target,
                                  bool tight = true)
{
    if (obj == nullptr) return ::testing::AssertionFailure() << "no object";
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    const float sw = 1.0f + 0.03f * static_cast<float>(target.right - target.left) / 2;
    const float sh = 1.0f + 0.03f * static_cast<float>(target.bottom - target.top) / 2;
    for (const tagGPOINT &p : points) {
        float sx = 0, sy = 0;
        if (!toScreen(obj, p, &sx, &sy)) return ::testing::AssertionFailure() << "no projection";
        if (sx < target.left - sw || sx > target.right + sw || sy < target.top - sh || sy > target.bottom + sh)
            return ::testing::AssertionFailure() << "(" << sx << ", " << sy << ") outside the target";
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
    }
    const float w = static_cast<float>(target.right - target.left);
    const float h = static_cast<float>(target.bottom - target.top);
    if (tight && (maxX - minX) < 0.6f * w && (maxY - minY) < 0.6f * h)
        return ::testing::AssertionFailure() << "loose fit: " << (maxX - minX) << " x " << (maxY - minY);
    return ::testing::AssertionSuccess();
}

std::vector<tagGPOINT> pointsOf(const tagGUIDEROUTE *r, int32_t from, int32_t to)
{
    std::vector<tagGPOINT> out;
    for (int32_t i = from; i <= to; ++i)
        for (int32_t k = 0; k < r->stMem.pstRoads[i].usPointCount; ++k) out.push_back(r->stMem.pstRoads[i].pstPoints[k]);
    return out;
}

bool inside(const tagGRECT &r, const tagGPOINT &p)
{
    return p.x >= r.left && p.x <= r.right && p.y <= r.top && p.y >= r.bottom;
}

// Type 1 without the whole flag: the car's place, its road from the car on,
// the later roads and the via points ahead; nothing behind the car.
TEST_F(OverviewTest, RestOfTheRouteFromTheCarWithViaPointsAhead)
{
    RouteSpec s = stairs();
    tagGUIDEROUTE *r = keep(s);
    ASSERT_NE(r, nullptr);
    globals.dataEx().pstRoute = r;
    // The car 100 m into road 3 (north).
    tagVMGUIDEPROGRESS &p = globals.state().stProgress;
    p.nRoad = 3;
    p.nSeg = 5;
    const tagGPOINT car = s.roads[3].points[5];
    p.nCarX = car.x;
    p.nCarY = car.y;
    // A via point off the route beside road 6 (ahead), another beside road 1 (behind).
    const tagGPOINT viaAhead = offset(s.roads[6].points[5], 0, -150);
    const tagGPOINT viaBehind = offset(s.roads[1].points[5], 150, 0);
    r->astPoint[1].nX = viaAhead.x;
    r->astPoint[1].nY = viaAhead.y;
    r->anRoadIndex[1] = 6;
    r->astProj[1] = {viaAhead.x, viaAhead.y, 0, s.roads[6].points[5].x, s.roads[6].points[5].y, 0};
    r->anRoadIndex[2] = 1;
    r->astProj[2] = {viaBehind.x, viaBehind.y, 0, s.roads[1].points[5].x, s.roads[1].points[5].y, 0};
    tagGRECT rest{};
    ASSERT_EQ(RouteMap_GetRouteMinRect(r, 0, &rest), GUIDE_OK);
    EXPECT_TRUE(inside(rest, car));
    EXPECT_TRUE(inside(rest, viaAhead));
    EXPECT_FALSE(inside(rest, viaBehind));
    EXPECT_FALSE(inside(rest, s.roads[3].points[2])) << "the car's road behind the car";
    EXPECT_FALSE(inside(rest, s.roads[2].points[5]));
    for (const tagGPOINT &q : pointsOf(r, 4, 7)) EXPECT_TRUE(inside(rest, q));
    // The whole route: its rectangle.
    tagGRECT whole{};
    ASSERT_EQ(RouteMap_GetRouteMinRect(r, 1, &whole), GUIDE_OK);
    for (const tagGPOINT &q : pointsOf(r, 0, 7)) EXPECT_TRUE(inside(whole, q));
    // The framed object: the rest fits the target; the type is remembered.
    tagVMOVERVIEWREQ q = request(ROUTEMAP_OVERVIEW_REST);
    void *obj = RouteMap_GetOverviewMapObject(r, &q);
    ASSERT_NE(obj, nullptr);
    std::vector<tagGPOINT> want = pointsOf(r, 4, 7);
    want.push_back(car);
    want.push_back(viaAhead);
    EXPECT_TRUE(framed(obj, want, q.stTarget));
    float sx = 0, sy = 0;
    ASSERT_TRUE(toScreen(obj, s.roads[0].points[0], &sx, &sy));
    EXPECT_TRUE(sx < q.stTarget.left || sy > q.stTarget.bottom) << "the route's start lies behind, off the target";
    EXPECT_EQ(RouteMap_GetMapObjectViewType(obj), ROUTEMAP_OVERVIEW_REST);
    // Whole flag and a turned view.
    q.bWhole = 1;
    q.bNoRotation = 0;
    obj = RouteMap_GetOverviewMapObject(r, &q);
    ASSERT_NE(obj, nullptr);
    tagGMAPOBJINFO oi{};
    pub_GetMapObjInfo(obj, &oi);
    const tagGPOINT start = s.roads[0].points[0];
    const tagGPOINT dest = s.roads[7].points.back();
    EXPECT_FLOAT_EQ(oi.fMapAngle, static_cast<float>(pub_CalcLineDir(start.x, start.y, dest.x, dest.y)));
    EXPECT_TRUE(framed(obj, pointsOf(r, 0, 7), q.stTarget));
    // No guidance: none.
    globals.param().ucGuiding = 0;
    EXPECT_EQ(RouteMap_GetOverviewMapObject(r, &q), nullptr);
}

// Type 2: the guided route and the others together; none without a guided route.
TEST_F(OverviewTest, SeveralRoutesFramedTogether)
{
    tagGUIDEROUTE *a = keep(stairs());
    tagGUIDEROUTE *b = keep(stairs(offset(kOrigin, -600, 300), 4));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    tagVMOVERVIEWREQ q = request(ROUTEMAP_OVERVIEW_ROUTES);
    tagGUIDEROUTE *list[] = {b};
    EXPECT_EQ(RouteMap_GetMultiOverviewMapObj(list, 1, &q), nullptr);
    globals.dataEx().pstRoute = a;
    void *obj = RouteMap_GetMultiOverviewMapObj(list, 1, &q);
    std::vector<tagGPOINT> all = pointsOf(a, 0, a->nRoadCount - 1);
    std::vector<tagGPOINT> more = pointsOf(b, 0, b->nRoadCount - 1);
    all.insert(all.end(), more.begin(), more.end());
    EXPECT_TRUE(framed(obj, all, q.stTarget));
    EXPECT_EQ(RouteMap_GetMapObjectViewType(obj), ROUTEMAP_OVERVIEW_ROUTES);
}

// Type 3: number 0 shows the start at the current scale; a maneuver is
// centred on its junction at the 40 m fit, not turned; out of range none.
TEST_F(OverviewTest, CrossView)
{
    RouteSpec s = stairs();
    tagGUIDEROUTE *r = keep(s);
    ASSERT_NE(r, nullptr);
    tagVMOVERVIEWREQ q = request(ROUTEMAP_OVERVIEW_CROSS);
    q.nCross = 3;
    void *obj = RouteMap_GetCrossViewMapObject(r, &q);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj, globals.dataEx().pMapObjB);
    EXPECT_EQ(globals.dataEx().nCrossRoad, 2);
    EXPECT_EQ(RouteMap_GetMapObjectViewType(obj), ROUTEMAP_OVERVIEW_CROSS);
    tagGMAPOBJINFO oi{};
    pub_GetMapObjInfo(obj, &oi);
    EXPECT_FLOAT_EQ(oi.fMapAngle, 0.0f);
    const tagGPOINT j = s.roads[2].points.back();
    EXPECT_LE(metresBetween(tagGPOINT{oi.nCenterX, oi.nCenterY, 0}, j), 0.5);
    float floor15 = 0;
    pub_GetMapScale(15.0f, &floor15);
    EXPECT_GE(oi.fScaleX, floor15);
    // The junction at the view's centre; the 40 m approach and 30 m exit
    // (rectangle A) at most the view's size (level 15 may hold it larger).
    float jx = 0, jy = 0, ax = 0, ay = 0, ex = 0, ey = 0;
    ASSERT_TRUE(toScreen(obj, j, &jx, &jy));
    ASSERT_TRUE(toScreen(obj, offset(j, -40, 0), &ax, &ay));
    ASSERT_TRUE(toScreen(obj, offset(j, 0, 30), &ex, &ey));
    EXPECT_NEAR(jx, 240.0f, 1.0f);
    EXPECT_NEAR(jy, 160.0f, 1.0f);
    EXPECT_LE(jx - ax, 480.0f * 1.03f);
    EXPECT_LE(jy - ey, 320.0f * 1.03f);
    EXPECT_GT(jx - ax, 0.0f);
    EXPECT_GT(jy - ey, 0.0f);
    const float scale = oi.fScaleX;
    // Number 0: the start point, the scale kept.
    q.nCross = 0;
    ASSERT_EQ(RouteMap_GetCrossViewMapObject(r, &q), obj);
    pub_GetMapObjInfo(obj, &oi);
    EXPECT_EQ(oi.nCenterX, s.roads[0].points[0].x);
    EXPECT_EQ(oi.nCenterY, s.roads[0].points[0].y);
    EXPECT_FLOAT_EQ(oi.fScaleX, scale);
    for (int32_t bad : {-1, r->nRoadCount + 1}) {
        q.nCross = bad;
        EXPECT_EQ(RouteMap_GetCrossViewMapObject(r, &q), nullptr) << bad;
    }
}

// Type 4: the roads from first - 1 to last - 1, clamped to the route.
TEST_F(OverviewTest, PartBetweenTwoManeuvers)
{
    RouteSpec s = stairs();
    tagGUIDEROUTE *r = keep(s);
    ASSERT_NE(r, nullptr);
    struct Case {
        int32_t first, last, wantFirst, wantLast;
    } cases[] = {{3, 5, 2, 4}, {0, 2, 0, 1}, {7, 40, 6, 7}, {5, 5, 4, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first * 100 + c.last);
        tagVMOVERVIEWREQ q = request(ROUTEMAP_OVERVIEW_PART);
        q.nFirst = c.first;
        q.nLast = c.last;
        void *obj = RouteMap_GetPartOverviewMapObj(r, &q);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(globals.dataEx().nPartFirst, c.wantFirst);
        EXPECT_EQ(globals.dataEx().nPartLast, c.wantLast);
        EXPECT_EQ(RouteMap_GetMapObjectViewType(obj), ROUTEMAP_OVERVIEW_PART);
        EXPECT_TRUE(framed(obj, pointsOf(r, c.wantFirst, c.wantLast), q.stTarget));
        if (c.wantFirst > 0) {
            float sx = 0, sy = 0;
            ASSERT_TRUE(toScreen(obj, s.roads[0].points[0], &sx, &sy));
            EXPECT_TRUE(sx < q.stTarget.left || sy > q.stTarget.bottom);
        }
    }
}

// Type 5: the differing stretch found from both ends; identical routes are
// framed whole.
TEST_F(OverviewTest, WhereTwoRoutesDiffer)
{
    RouteSpec sa = stairs();
    // Route B: the same roads 0-2 and 6-7, a detour of other roads between.
    RouteSpec sb = sa;
    for (int32_t i = 3; i <= 5; ++i) {
        sb.roads[static_cast<size_t>(i)].key = tagGVAEOBJECTID{0, 0, 1, 9, static_cast<uint32_t>(500 + i)};
        for (tagGPOINT &p : sb.roads[static_cast<size_t>(i)].points) p = offset(p, 300, -300);
    }
    sb.roads[6].key = defaultKey(6);
    sb.roads[7].key = defaultKey(7);
    tagGUIDEROUTE *a = keep(sa);
    tagGUIDEROUTE *b = keep(sb);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    tagVMOVERVIEWREQ q = request(ROUTEMAP_OVERVIEW_DIFF);
    void *obj = RouteMap_GetDiffViewMapObject(a, b, &q.stTarget, &q.stView);
    ASSERT_NE(obj, nullptr);
    std::vector<tagGPOINT> want = pointsOf(a, 3, 5);
    std::vector<tagGPOINT> more = pointsOf(b, 3, 5);
    want.insert(want.end(), more.begin(), more.end());
    EXPECT_TRUE(framed(obj, want, q.stTarget));
    float sx = 0, sy = 0;
    ASSERT_TRUE(toScreen(obj, sa.roads[0].points[0], &sx, &sy));
    EXPECT_TRUE(sx < q.stTarget.left || sy > q.stTarget.bottom) << "the shared start is not framed";
    EXPECT_EQ(RouteMap_GetMapObjectViewType(obj), ROUTEMAP_OVERVIEW_DIFF);
    // Identical routes: both whole.
    tagGUIDEROUTE *a2 = keep(sa);
    ASSERT_NE(a2, nullptr);
    obj = RouteMap_GetDiffViewMapObject(a, a2, &q.stTarget, &q.stView);
    EXPECT_TRUE(framed(obj, pointsOf(a, 0, 7), q.stTarget));
    EXPECT_EQ(RouteMap_GetDiffViewMapObject(a, nullptr, &q.stTarget, &q.stView), nullptr);
}

// The kernel's dispatcher: type 6 creates the junction view's object at
// the junction view's size; unknown types give none; another object has
// overview type 0.
TEST_F(OverviewTest, DispatcherTypesAndTheJunctionObject)
{
    tagGUIDEROUTE *r = keep(stairs());
    ASSERT_NE(r, nullptr);
    globals.dataEx().pstRoute = r;
    tagVMOVERVIEWREQ q = request(ROUTEMAP_OVERVIEW_ZOOM);
    void *zoom = guide_GetOverviewMapObj(nullptr, ROUTEMAP_OVERVIEW_ZOOM, &q);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom, info->pOverviewObj);
    tagGMAPOBJINFO oi{};
    pub_GetMapObjInfo(zoom, &oi);
    EXPECT_EQ(oi.stScreenRect.right, GUIDE_DEF_ZOOM_WIDTH);
    EXPECT_EQ(oi.stScreenRect.bottom, GUIDE_DEF_ZOOM_HEIGHT);
    EXPECT_EQ(RouteMap_GetMapObjectViewType(zoom), 0);
    EXPECT_EQ(guide_GetOverviewMapObj(nullptr, 9, &q), nullptr);
    q = request(ROUTEMAP_OVERVIEW_REST);
    void *rest = guide_GetOverviewMapObj(nullptr, ROUTEMAP_OVERVIEW_REST, &q);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(RouteMap_GetMapObjectViewType(rest), ROUTEMAP_OVERVIEW_REST);
    EXPECT_EQ(RouteMap_GetMapObjectViewType(nullptr), 0);
}

}  // namespace
