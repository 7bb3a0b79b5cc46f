// The real-city scene, which the map scene of this system never offers: a
// scene stand-in here reports real-city objects, reusable models and the
// guide route's 3D path. Checked: the scene is entered only with objects and
// G_MAP_ROAD_OPAQUE on, objects are drawn kind by kind, route segments are
// classed by their flags and joined only where their joint points coincide,
// and the shared segment buffer grows and shrinks back to 5,120 entries.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/maprct.h"
#include "Engine/map/view/mapview.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/theme_files.h"
using navi::test::WriteThemeFiles;
#include "tools/theme/themewriter.h"

namespace {

// What the scene stand-in offers.
struct RealCityScene {
    std::vector<tagGGIREALCITY> kinds[GMAPRCT_KINDS];
    std::vector<tagGGIRCTREUSEOBJ> reuse;
    std::vector<uint32_t> textures;
    tagGRCTPATH *path = nullptr;
    int32_t exist = 0;
};
RealCityScene s_scene;

}  // namespace

// ---- The map scene and guidance stand-ins (strong: they replace the recording fakes) -------------

extern "C" {

int32_t map_GetRealCityObject(void *mapObj, int32_t part, void *out)
{
    navi::fake::record("map_GetRealCityObject", {navi::fake::arg(part)});
    if (mapObj == nullptr || part < 0 || part >= GMAPRCT_KINDS || out == nullptr) {
        return 0;
    }
    auto &list = s_scene.kinds[part];
    *static_cast<void **>(out) = list.empty() ? nullptr : list.data();
    return static_cast<int32_t>(list.size());
}

int32_t map_GetRCTReuseObjInfo(void *, void *out)
{
    *static_cast<void **>(out) = s_scene.reuse.empty() ? nullptr : s_scene.reuse.data();
    return static_cast<int32_t>(s_scene.reuse.size());
}

int32_t map_IsRealCityExist(void) { return s_scene.exist; }

int32_t map_GetRCTReuseTexture(void *out)
{
    *static_cast<void **>(out) = s_scene.textures.empty() ? nullptr : s_scene.textures.data();
    return static_cast<int32_t>(s_scene.textures.size());
}

int32_t map_GetRCTReuseModel(void *out)
{
    *static_cast<void **>(out) = nullptr;
    return 5;   // a count without a list: nothing to hand over
}

int32_t guide_Get3DPathObject(void *, void *, void *out)
{
    *static_cast<void **>(out) = s_scene.path;
    return s_scene.path != nullptr ? 0 : -1;
}
}  // extern "C"

namespace {

using navi::fake::calls;

std::vector<std::string> argsOf(const std::string &name)
{
    std::vector<std::string> out;
    for (const auto &c : calls()) {
        if (c.name == name) {
            out.push_back(c.args.empty() ? "" : c.args[0]);
        }
    }
    return out;
}

// A route of segments given by flag and points.
struct Route {
    std::vector<std::vector<tagGPOINT>> points;
    std::vector<tagGRCTSEGMENT> segments;
    tagGRCTPATH path{};
    void add(uint8_t flags, std::vector<tagGPOINT> p)
    {
        points.push_back(std::move(p));
        segments.push_back({{0, flags, 0, 0}, 0, nullptr});
    }
    // Float points: each word holds a float's bits.
    void addFloat(uint8_t flags, const std::vector<std::array<float, 3>> &p)
    {
        std::vector<tagGPOINT> bits;
        for (const auto &q : p) {
            tagGPOINT b;
            std::memcpy(&b.x, &q[0], 4);
            std::memcpy(&b.y, &q[1], 4);
            std::memcpy(&b.z, &q[2], 4);
            bits.push_back(b);
        }
        add(flags, bits);
    }
    tagGRCTPATH *finish(int32_t rule = -1)
    {
        for (size_t i = 0; i < segments.size(); ++i) {
            segments[i].lPointCount = static_cast<int32_t>(points[i].size());
            segments[i].pPoints = points[i].data();
        }
        path = {rule, static_cast<int32_t>(segments.size()), segments.data()};
        return &path;
    }
};

class MapRctTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        ASSERT_NE(g_pstRealCity, nullptr);
        obj_ = g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN];
        ASSERT_NE(obj_, nullptr);
        s_scene = RealCityScene{};
    }
    void TearDown() override
    {
        s_scene = RealCityScene{};
        MapViewTest::TearDown();
    }
    static void offerObjects()
    {
        s_scene.kinds[0].resize(2);
        s_scene.kinds[1].resize(1);
        s_scene.kinds[2].resize(1);
        s_scene.reuse.resize(3);
    }
    // The polylines of one class as point lists.
    static std::vector<std::vector<std::array<int32_t, 3>>> polylines(const tagGRCTPATH *path, int32_t routeClass)
    {
        tagGRCTCLASSES classes;
        EXPECT_EQ(MAPRCT_ClassifyRoute(path, &classes), 1);
        int32_t count = 0;
        const tagGRCTPOLYLINE *lines = MAPRCT_GetRoutePnt(path, &classes, routeClass, &count);
        std::vector<std::vector<std::array<int32_t, 3>>> out;
        for (int32_t i = 0; lines != nullptr && i < count; ++i) {
            out.emplace_back();
            for (int32_t j = 0; j < lines[i].lPointCount; ++j) {
                const int32_t *w = lines[i].plPoints + 3 * j;
                out.back().push_back({w[0], w[1], w[2]});
            }
        }
        return out;
    }
    void *obj_ = nullptr;
};

/* ---- Entering the scene ------------------------------------------------------------------- */

TEST_F(MapRctTest, EnteredOnlyWithObjectsAndDrawingThroughOpenGL)
{
    const struct {
        int32_t opaque;
        bool objects;
        int32_t data;   // MAPRCT_GetRealCityMapData
    } cases[] = {{0, false, 3}, {0, true, 3}, {1, false, 3}, {1, true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE("G_MAP_ROAD_OPAQUE " + std::to_string(c.opaque) + (c.objects ? ", objects" : ", none"));
        setParam(G_MAP_ROAD_OPAQUE, c.opaque);
        s_scene = RealCityScene{};
        if (c.objects) {
            offerObjects();
        }
        navi::fake::reset();
        EXPECT_EQ(MAPRCT_GetRealCityMapData(obj_), c.data);
        EXPECT_EQ(MAPRCT_IsRealCityMap(), c.data == 0 ? 1 : 0);
        EXPECT_EQ(MAPRCT_DrawRealCityMap(obj_), c.data == 0 ? 0 : -1);
        EXPECT_EQ(argsOf("GGI_DrawRealCity").size(), c.data == 0 ? 4u : 0u);
        // With drawing through OpenGL off the scene is not even asked.
        if (c.opaque == 0) {
            EXPECT_TRUE(argsOf("map_GetRealCityObject").empty());
        }
    }
    EXPECT_EQ(MAPRCT_GetRealCityMapData(nullptr), 3);
    // The per-frame reset empties the lists.
    MAPRCT_InitValue();
    EXPECT_EQ(MAPRCT_IsRealCityMap(), 0);
    EXPECT_EQ(MAPRCT_DrawRealCityMap(obj_), -1);
}

TEST_F(MapRctTest, ObjectsAreDrawnKindByKindAroundTheRouteAndCar)
{
    setParam(G_MAP_ROAD_OPAQUE, 1);
    offerObjects();
    Route route;
    route.add(GMAPRCT_SEG_MAIN, {{0, 0, 0}, {10, 0, 0}});
    s_scene.path = route.finish();
    g_pstViewData->lRouteCount = 1;
    ASSERT_EQ(MAPRCT_GetRealCityMapData(obj_), 0);
    EXPECT_EQ(g_pstRealCity->pstPath, &route.path);
    navi::fake::reset();
    ASSERT_EQ(MAPRCT_DrawRealCityMap(obj_), 0);
    std::vector<std::string> order;
    for (const auto &c : calls()) {
        if (c.name == "GGI_DrawRealCity") {
            order.push_back("kind " + c.args[0]);
        } else if (c.name == "GGI_DrawPolylines" && (order.empty() || order.back() != "route")) {
            order.push_back("route");
        } else if (c.name == "GGI_DrawRealCityReuseModel") {
            order.push_back("reuse " + c.args[1]);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"kind 0", "kind 0", "kind 1", "route", "kind 2", "reuse 3"}));
    // The 2D layers stay undrawn: the scene does not report data under it.
    EXPECT_TRUE(argsOf("MAPAREA_DrawAreaTile").empty());
    g_pstViewData->lRouteCount = 0;
}

TEST_F(MapRctTest, ReusableModelsAreHandedToTheGraphicsLayer)
{
    s_scene.textures = {7, 8, 9, 10};
    navi::fake::reset();
    EXPECT_EQ(MAPRCT_SetRCTReuse(), 0);
    std::vector<std::string> got;
    for (const auto &c : calls()) {
        if (c.name == "GGI_SetRCTReuseTex" || c.name == "GGI_SetRCTReuseModel") {
            got.push_back(c.name + " " + c.args[1]);
        }
    }
    EXPECT_EQ(got, (std::vector<std::string>{"GGI_SetRCTReuseTex 4", "GGI_SetRCTReuseModel 0"}));
}

/* ---- The preparation and the painter --------------------------------------------------------- */

// A frame of the main view (and of the journey demo) is prepared and painted
// as the real-city scene only when the scene reports a real-city model, the
// map is drawn through OpenGL (4361, read when the map view starts) and the
// scene hands over objects; otherwise the frame is the plain map's. The
// junction zoom is not prepared over a real-city frame.
TEST_F(MapRctTest, FramesEnterTheSceneOnlyWithItsReportObjectsAndOpenGL)
{
    const struct {
        int32_t exist;    // what the scene reports
        int32_t opaque;   // G_MAP_ROAD_OPAQUE when the map view starts
        bool objects;
        int32_t type;
        bool asked;       // the scene is asked for real-city objects
        bool scene;       // the frame is the real-city scene
    } cases[] = {
        {0, 1, true, GMAPVIEW_TYPE_MAIN, false, false},  // the system's own scene: never reports one
        {1, 0, true, GMAPVIEW_TYPE_MAIN, false, false},
        {1, 1, false, GMAPVIEW_TYPE_MAIN, true, false},
        {1, 1, true, GMAPVIEW_TYPE_MAIN, true, true},
        {2, 1, true, GMAPVIEW_TYPE_MAIN, true, true},
        {1, 1, true, GMAPVIEW_TYPE_JOURNEY_DEMO, true, true},
        {0, 1, true, GMAPVIEW_TYPE_JOURNEY_DEMO, false, false},
    };
    const auto count = [](const std::string &name) {
        size_t n = 0;
        for (const auto &c : calls()) {
            n += c.name == name ? 1 : 0;
        }
        return n;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "reported " << c.exist << ", 4361 " << c.opaque
                                        << (c.objects ? ", objects" : ", none") << ", view " << c.type);
        stopMapView();
        setParam(G_MAP_ROAD_OPAQUE, c.opaque);
        ASSERT_EQ(startMapView(), 0);
        void *view = g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN];
        if (c.type == GMAPVIEW_TYPE_JOURNEY_DEMO) {
            ASSERT_EQ(MAPDATA_CreateJourneyDemoMapObj(), 0);
            view = g_pstViewData->apMapObj[GMAPVIEW_TYPE_JOURNEY_DEMO];
        }
        ASSERT_NE(view, nullptr);
        s_scene = RealCityScene{};
        s_scene.exist = c.exist;
        if (c.objects) {
            offerObjects();
        }
        navi::fake::reset();
        ASSERT_EQ(MAPDATA_PreDrawMap(nullptr, c.type), 0);
        EXPECT_EQ(count("map_GetRealCityObject"), c.asked ? 3u : 0u);
        EXPECT_EQ(MAPRCT_IsRealCityMap(), c.scene ? 1 : 0);
        // The scene's preparation fetches no arrows and no points; areas only
        // when the scene reports data under its city (2).
        EXPECT_EQ(count("map_GetPointObject"), c.asked ? 0u : 1u);
        EXPECT_EQ(count("map_GetArrowObject"), c.asked ? 0u : 1u);
        if (c.asked) {
            EXPECT_EQ(count("map_GetAreaObject"), c.exist == 2 ? 1u : 0u);
        } else {
            EXPECT_GT(count("map_GetAreaObject"), 0u);
        }
        EXPECT_EQ(count("map_GetLineObject"), 1u);
        EXPECT_EQ(count("pub_UnSetDriverView"), 1u);   // no route: the driver view stays off

        navi::fake::reset();
        ASSERT_EQ(MAPVIEW_DrawMap(nullptr, c.type), 0);
        EXPECT_EQ(count("GGI_DrawRealCity"), c.scene ? 4u : 0u);
        EXPECT_EQ(count("GGI_DrawRealCityReuseModel"), c.scene ? 1u : 0u);
        EXPECT_EQ(count("GGI_SetRealCityObjectAttr") > 0, c.scene);

        navi::fake::reset();
        EXPECT_EQ(MAPDATA_PreDrawMap(nullptr, 12), 0);
        EXPECT_EQ(count("MAPDATA_GetZoomData"), c.scene ? 0u : 1u);
        // The next frame starts without the objects of this one.
        EXPECT_EQ(MAPRCT_IsRealCityMap(), 0);
    }
    s_scene = RealCityScene{};
    stopMapView();
    setParam(G_MAP_ROAD_OPAQUE, 0);
    ASSERT_EQ(startMapView(), 0);
}

/* ---- The route on the scene ----------------------------------------------------------------- */

TEST_F(MapRctTest, SegmentsAreClassedByTheirFlags)
{
    Route route;
    const uint8_t flags[] = {GMAPRCT_SEG_MAIN | GMAPRCT_SEG_PASSED, GMAPRCT_SEG_PASSED,
                             GMAPRCT_SEG_SPECIAL | GMAPRCT_SEG_PASSED, GMAPRCT_SEG_SPECIAL, 0, 0x01};
    for (uint8_t f : flags) {
        route.add(f, {{0, 0, 0}, {1, 1, 0}});
    }
    const tagGRCTPATH *path = route.finish();
    constexpr int32_t M = GMAPRCT_CLASS_MAIN, P = GMAPRCT_CLASS_PASSED, A = GMAPRCT_CLASS_SPECIAL_A,
                      B = GMAPRCT_CLASS_SPECIAL_B, O = GMAPRCT_CLASS_OTHER, N = GMAPRCT_CLASS_NONE;
    const struct {
        int32_t special, mainOnly;
        std::vector<int32_t> expected;   // class of each segment
    } cases[] = {
        {0, 0, {M, P, P, A, O, O}},
        {1, 0, {M, P, P, B, O, O}},
        {0, 1, {M, N, N, N, N, N}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("slot 2 = " + std::to_string(c.special) + ", slot 3 = " + std::to_string(c.mainOnly));
        g_pstMidParam->alOption[2] = c.special;
        g_pstMidParam->alOption[3] = c.mainOnly;
        tagGRCTCLASSES classes;
        ASSERT_EQ(MAPRCT_ClassifyRoute(path, &classes), 1);
        std::vector<int32_t> got(route.segments.size(), -1);
        for (int32_t k = 0; k < GMAPRCT_CLASSES; ++k) {
            for (int32_t i = 0; i < classes.alCount[k]; ++i) {
                got[static_cast<size_t>(classes.aplIndex[k][i])] = k;
            }
        }
        EXPECT_EQ(got, c.expected);
    }
    g_pstMidParam->alOption[2] = 0;
    g_pstMidParam->alOption[3] = 0;
}

TEST_F(MapRctTest, IntegerJointsWithinOneUnitAreJoined)
{
    const struct {
        const char *name;
        tagGPOINT joint;   // first point of the second segment; the first ends at (10, 5, 0)
        size_t lines;
    } cases[] = {{"same point", {10, 5, 0}, 1u}, {"1 unit in x", {11, 5, 0}, 1u}, {"-1 unit in y", {10, 4, 0}, 1u},
                 {"1 unit in every axis", {11, 6, 1}, 1u}, {"2 units in x", {12, 5, 0}, 2u},
                 {"2 units in z", {10, 5, 2}, 2u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        route.add(GMAPRCT_SEG_MAIN, {{0, 0, 0}, {10, 5, 0}});
        route.add(GMAPRCT_SEG_MAIN, {c.joint, {20, 5, 0}, {30, 9, 0}});
        const auto lines = polylines(route.finish(), GMAPRCT_CLASS_MAIN);
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines == 1) {
            // The joint is kept once: the first segment's end point.
            EXPECT_EQ(lines[0], (std::vector<std::array<int32_t, 3>>{{0, 0, 0}, {10, 5, 0}, {20, 5, 0}, {30, 9, 0}}));
        } else {
            EXPECT_EQ(lines[0].size(), 2u);
            EXPECT_EQ(lines[1].size(), 3u);
        }
    }
}

TEST_F(MapRctTest, SegmentsAreJoinedOnlyWhenNeighboursInThePath)
{
    // Segments 0 and 2 meet, but segment 1 of another class lies between them.
    Route route;
    route.add(GMAPRCT_SEG_MAIN, {{0, 0, 0}, {10, 0, 0}});
    route.add(GMAPRCT_SEG_PASSED, {{10, 0, 0}, {10, 10, 0}});
    route.add(GMAPRCT_SEG_MAIN, {{10, 0, 0}, {20, 0, 0}});
    route.add(GMAPRCT_SEG_MAIN, {{20, 0, 0}, {30, 0, 0}});
    const tagGRCTPATH *path = route.finish();
    const auto main = polylines(path, GMAPRCT_CLASS_MAIN);
    ASSERT_EQ(main.size(), 2u);
    EXPECT_EQ(main[0].size(), 2u);
    EXPECT_EQ(main[1].size(), 3u);
    EXPECT_EQ(polylines(path, GMAPRCT_CLASS_PASSED).size(), 1u);
    EXPECT_TRUE(polylines(path, GMAPRCT_CLASS_OTHER).empty());
}

TEST_F(MapRctTest, FloatJointsAreJoinedOnlyWhenEqual)
{
    // Float points: anti-aliased software drawing.
    setParam(G_MAP_ROAD_OPAQUE, 0);
    setParam(G_MAP_ANTIALIAS, 1);
    const struct {
        const char *name;
        std::array<float, 3> joint;   // the first segment ends at (10.25, 5.5, 0)
        size_t lines;
    } cases[] = {{"equal", {10.25f, 5.5f, 0.0f}, 1u},
                 {"half a unit apart", {10.75f, 5.5f, 0.0f}, 2u},
                 {"a thousandth apart", {10.25f, 5.501f, 0.0f}, 2u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        route.addFloat(GMAPRCT_SEG_MAIN, {{0.0f, 0.0f, 0.0f}, {10.25f, 5.5f, 0.0f}});
        route.addFloat(GMAPRCT_SEG_MAIN, {c.joint, {20.0f, 5.0f, 0.0f}});
        EXPECT_EQ(polylines(route.finish(), GMAPRCT_CLASS_MAIN).size(), c.lines);
    }
    // The same points as integers of one unit apart are joined once the
    // points are integers again (drawing through OpenGL).
    setParam(G_MAP_ROAD_OPAQUE, 1);
    Route ints;
    ints.add(GMAPRCT_SEG_MAIN, {{0, 0, 0}, {10, 5, 0}});
    ints.add(GMAPRCT_SEG_MAIN, {{11, 5, 0}, {20, 5, 0}});
    EXPECT_EQ(polylines(ints.finish(), GMAPRCT_CLASS_MAIN).size(), 1u);
    setParam(G_MAP_ANTIALIAS, 0);
    setParam(G_MAP_ROAD_OPAQUE, 0);
}

// Border, border and line passes per class; from scale level 11 a dashed pass
// (20 on, 10 off without theme lengths); a highlighted route of the current
// rule blinks: every second call dims the line to 0.6.
TEST_F(MapRctTest, RoutePassesDashesAndBlinking)
{
    using navi::test::ggiDraws;
    Route route;
    route.add(GMAPRCT_SEG_MAIN, {{0, 0, 0}, {10, 0, 0}});
    route.add(GMAPRCT_SEG_PASSED, {{10, 0, 0}, {20, 0, 0}});
    tagGRCTPATH *path = route.finish(2);
    const auto passes = [&](int32_t level) {
        g_pstViewData->lScaleLevel = level;
        navi::fake::reset();
        EXPECT_EQ(MAPRCT_DrawRoute(obj_, path, 0), 0);
        std::vector<tagGGIATTR> out;
        for (const auto &d : ggiDraws()) {
            if (d.name == "GGI_DrawPolylines") {
                out.push_back(d.attr);
            }
        }
        return out;
    };
    const auto low = passes(8);
    ASSERT_EQ(low.size(), 6u);   // two classes, three passes each
    EXPECT_EQ(low[0].stLine.bBorder, 1);
    EXPECT_EQ(low[1].stLine.bBorder, 1);
    EXPECT_EQ(low[2].stLine.bBorder, 0);
    const auto high = passes(12);
    ASSERT_EQ(high.size(), 8u);
    EXPECT_NE(high[3].stLine.eLineStyle, GGI_LINE_PLAIN);
    EXPECT_EQ(high[3].stLine.nDashCount, 2);
    EXPECT_GE(high[3].stLine.nWidth, 6);

    setParam(G_GUIDE_ROUTE_HIGHLIGHT, 1);
    setParam(G_ROUTE_RULE, 2);
    g_pstMidParam->alOption[1] = 0;
    std::vector<tagGRGBA> lines;
    for (int call = 0; call < 4; ++call) {
        lines.push_back(passes(8)[2].stLine.stColor);
    }
    ASSERT_GT(lines[0].r + lines[0].g + lines[0].b, 0) << "the rule's line colour is black: nothing to dim";
    const auto dimmed = [](uint8_t v) { return static_cast<uint8_t>(static_cast<float>(v) * 0.6f); };
    EXPECT_EQ(lines[2].r, lines[0].r);
    EXPECT_EQ(lines[1].r, dimmed(lines[0].r));
    EXPECT_EQ(lines[1].g, dimmed(lines[0].g));
    EXPECT_EQ(lines[3].b, dimmed(lines[0].b));
    // Another rule does not blink.
    setParam(G_ROUTE_RULE, 1);
    EXPECT_EQ(passes(8)[2].stLine.stColor.r, lines[0].r);
    EXPECT_EQ(passes(8)[2].stLine.stColor.r, lines[0].r);
    setParam(G_GUIDE_ROUTE_HIGHLIGHT, 0);
}

TEST_F(MapRctTest, TheSegmentBufferGrowsAndShrinksBackTo5120)
{
    const auto classify = [](int32_t segments) {
        Route route;
        for (int32_t i = 0; i < segments; ++i) {
            route.add(GMAPRCT_SEG_MAIN, {{i, 0, 0}, {i + 1, 0, 0}});
        }
        tagGRCTCLASSES classes;
        EXPECT_EQ(MAPRCT_ClassifyRoute(route.finish(), &classes), 1);
        EXPECT_EQ(classes.alCount[GMAPRCT_CLASS_MAIN], segments);
        return g_pstRealCity->lIndexEntries;
    };
    // {segments of the route, entries afterwards}
    const int32_t steps[][2] = {{100, 5120}, {5120, 5120}, {6000, 6000}, {5500, 6000},
                                {100, 5120}, {7000, 7000}, {7000, 7000}, {5121, 7000}, {5120, 5120}};
    for (const auto &s : steps) {
        EXPECT_EQ(classify(s[0]), s[1]) << s[0] << " segments";
    }
    // The whole 6,000-segment route joins into one polyline.
    Route route;
    for (int32_t i = 0; i < 6000; ++i) {
        route.add(GMAPRCT_SEG_MAIN, {{i, 0, 0}, {i + 1, 0, 0}});
    }
    const auto lines = polylines(route.finish(), GMAPRCT_CLASS_MAIN);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 6001u);
    EXPECT_EQ(g_pstRealCity->lIndexEntries, 6000);
    EXPECT_EQ(MAPRCT_JudgeBufferSize(100), 1);
    EXPECT_EQ(g_pstRealCity->lIndexEntries, 5120);
}

}  // namespace
