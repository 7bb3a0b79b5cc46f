// Route marks over the recording graphics interface and the software
// backend: the turn arrow (its head in pixels, when it is drawn, its colours),
// the drive-direction marks, the route points and the journey points. The
// started map view gives an 80 x 48 main view; the scene fake puts a drawing
// point (x, y) of a path object at (x / 10 + 100, 300 - y / 10) and a map
// point at (40 + dx / 10, 24 - dy / 10) from the view's centre. The theme's
// turn-arrow row (entry 65) is written with fill width 10 and outer width 14.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/routemap/routemap_types.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/maproute_mark.h"
#include "Engine/map/view/theme_format.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/mapview/fake_pictures.h"
#include "tests/mapview/journey_rows.h"
#include "tests/mapview/mapview_harness.h"
#include "tools/theme/themewriter.h"

namespace {

namespace tw = navi::themewriter;
using navi::test::drawnBitmaps;
using navi::test::GgiDraw;
using navi::test::ggiDraws;
using navi::test::rotations;

constexpr int32_t kCentreX = 11961500;
constexpr int32_t kCentreY = 57700600;

constexpr int32_t kArrowFill = 10;
constexpr int32_t kArrowOuter = 14;

int32_t s_fourContinents = 0;

}  // namespace

// The edition check, scripted (the configuration's edition is fixed at start-up).
extern "C" int32_t __wrap_CFG_Is4Conti(void) { return s_fourContinents; }

namespace {

// Theme files whose turn-arrow row has the widths above at every level.
bool writeThemes(const std::string &root)
{
    auto patched = [](bool gl) {
        tw::FileImage file = tw::buildThemes({true, gl});
        const int32_t row = file.rowIndex[static_cast<size_t>(navi::theme::themeKeyPosition(65))];
        for (tw::SetImage &set : file.sets) {
            for (int32_t level = 0; level < 15; ++level) {
                set.widths[static_cast<size_t>(navi::theme::themeWidthOffset(row, 0, level))] = kArrowFill;
                set.widths[static_cast<size_t>(navi::theme::themeWidthOffset(row, 1, level))] = kArrowOuter;
            }
        }
        return tw::encode(file);
    };
    const std::string res = root + "PathorRes/";
    return tw::saveFile(res + "theme.dat", patched(false)) && tw::saveFile(res + "theme_gl.dat", patched(true));
}

uint16_t rgb565(const tagGRGBA &c)
{
    return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

// A drawing point of a path object for a screen point (scene fake's rule).
tagGPOINT drawingAt(int32_t sx, int32_t sy) { return {(sx - 100) * 10, (300 - sy) * 10, 0}; }

class RouteMarkTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(writeThemes(root_));
        ASSERT_EQ(startMapView(), 0);
        obj_ = MAPDATA_GetMainObject();
        ASSERT_NE(obj_, nullptr);
        s_fourContinents = 0;
        g_pstViewData->eCurViewType = GMAPVIEW_TYPE_MAIN;
        g_pstViewData->lScaleLevel = 12;
        g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_NORTHUP;
        clearLog();
    }
    void TearDown() override
    {
        navi::test::setGgiSinks(nullptr, nullptr);
        MapViewTest::TearDown();
    }

    void clearLog()
    {
        navi::fake::reset();
        pictures_.registerAll();
        withRoute(route_);
    }
    void withRoute(bool on)
    {
        static int32_t route = 0;
        route_ = on;
        navi::fake::setGuideRoute(on ? &route : nullptr);
    }
    tagGBITMAP *picture(int32_t id, int32_t w, int32_t h, std::vector<tagGRECT> layout = {})
    {
        return pictures_.add(id, w, h, std::move(layout));
    }
    static std::vector<navi::test::DrawnBitmap> drawnOf(int32_t id)
    {
        std::vector<navi::test::DrawnBitmap> out;
        for (const auto &b : drawnBitmaps()) {
            if (b.bitmap != nullptr && b.bitmap->nID == id) {
                out.push_back(b);
            }
        }
        return out;
    }
    static std::vector<GgiDraw> drawsNamed(const std::string &name)
    {
        std::vector<GgiDraw> out;
        for (const GgiDraw &d : ggiDraws()) {
            if (d.name == name) {
                out.push_back(d);
            }
        }
        return out;
    }

    // A turn arrow whose shaft runs up the screen from (cx, cy + len) to its
    // head at (cx, cy), pointing up (arrow angle 270: screen angle 90).
    void arrowAt(int32_t cx, int32_t cy, int32_t len)
    {
        shaft_ = {drawingAt(cx, cy + len), drawingAt(cx, cy)};
        line_ = {};
        line_.nCount = 2;
        line_.pstPoints = shaft_.data();
        std::memset(&path_, 0, sizeof(path_));
        path_.stArrow.sDirection = 270;
        path_.stArrow.stEnd = shaft_.back();
        path_.stArrow.nLines = 1;
        path_.stArrow.pstLines = &line_;
    }

    void *obj_ = nullptr;
    bool route_ = false;
    navi::test::FakePictures pictures_;
    std::vector<tagGPOINT> shaft_;
    tagVMROUTELINEREC line_{};
    tagVMPATHOBJ path_{};
};

/* ---- Turn arrow ------------------------------------------------------------------------------------ */

// Outer width 14 and fill width 10: the head reaches L1 = 2 x 14 - 10 = 18 px
// forward and sideways and its inner corners lie at L2 = int(18 - 14 / 1.8) =
// 10 px; the shaft is 14 px wide in the border colour around a 10 px fill.
TEST_F(RouteMarkTest, ArrowHeadAndShaftInSoftwarePixels)
{
    tagGGIPARAM param{};
    param.eGGIType = GGI_TYPE_SOFTWARE;
    ASSERT_EQ(PUB_Initialize(&param), 0);
    PUB_SetAntialias(0);
    constexpr int32_t kW = 120;
    constexpr int32_t kH = 120;
    std::vector<uint16_t> pixels(static_cast<size_t>(kW * kH), 0);
    tagGBITMAP target;
    GGI_DescribeRGB565(&target, pixels.data(), kW, kH);
    tagGBITMAP *keep = g_pstViewData->pstFrameBuffer;
    g_pstViewData->pstFrameBuffer = &target;
    navi::test::setGgiSinks(AREA_DrawPolygons, LINE_DrawPolylines);

    int32_t inner = 0;
    int32_t outer = 0;
    MAPROUTE_GetArrowWidth(0, &inner, &outer);
    ASSERT_EQ(inner, kArrowFill);
    ASSERT_EQ(outer, kArrowOuter);
    tagGRGBA fillC{};
    tagGRGBA borderC{};
    MAPPALETTE_GetRGBA(65, 0, &fillC);
    MAPPALETTE_GetRGBA(65, 1, &borderC);
    const uint16_t fill = rgb565(fillC);
    ASSERT_NE(fill, rgb565(borderC));
    ASSERT_NE(fill, 0);

    arrowAt(60, 60, 50);
    MAPROUTE_DrawRouteArrow(obj_, &path_, 1, 0, 0, 0);
    navi::test::setGgiSinks(nullptr, nullptr);
    g_pstViewData->pstFrameBuffer = keep;
    PUB_DeInitialize();

    auto px = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * kW + x)]; };
    // Head: the tip 18 px ahead, the side corners 18 px to the left and
    // right of the head point, filled inside.
    EXPECT_NE(px(60, 43), 0) << "near the tip";
    EXPECT_NE(px(43, 59), 0) << "near the left corner";
    EXPECT_NE(px(77, 59), 0) << "near the right corner";
    EXPECT_EQ(px(60, 52), fill) << "inside the head";
    // Nothing beyond the corners (edge lines 4 px wide: at most 2 px past them).
    EXPECT_EQ(px(60, 39), 0);
    EXPECT_EQ(px(39, 60), 0);
    EXPECT_EQ(px(81, 60), 0);
    EXPECT_EQ(px(60, 36), 0);
    // Shaft at 30 px below the head: the fill 10 px wide around x = 60; the
    // software border pass outlines the 14 px body one pixel outside it
    // (x = 60 -+ 8), nothing beyond.
    for (int32_t x = 56; x <= 64; ++x) {
        EXPECT_EQ(px(x, 90), fill) << x;
    }
    for (int32_t x : {52, 68}) {
        EXPECT_NE(px(x, 90), 0) << x;     // the outline, blended towards the border colour
        EXPECT_NE(px(x, 90), fill) << x;
    }
    EXPECT_EQ(px(50, 90), 0);
    EXPECT_EQ(px(70, 90), 0);
}

// The head polygon's corners as the graphics layer receives them.
TEST_F(RouteMarkTest, ArrowHeadCornersFollowTheScreenAngle)
{
    struct Case {
        int16_t direction;   // arrow angle; screen angle = 360 - it
        std::vector<tagGPOINT> corners;
    };
    // Head at (60, 60); L1 18, L2 10.
    const Case cases[] = {
        {270, {{60, 42, 0}, {42, 60, 0}, {50, 60, 0}, {60, 60, 0}, {70, 60, 0}, {78, 60, 0}, {60, 42, 0}}},
        {360, {{78, 60, 0}, {60, 42, 0}, {60, 50, 0}, {60, 60, 0}, {60, 70, 0}, {60, 78, 0}, {78, 60, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        clearLog();
        arrowAt(60, 60, 40);
        path_.stArrow.sDirection = c.direction;
        MAPROUTE_DrawRouteArrow(obj_, &path_, 1, 0, 0, 0);
        const auto polygons = drawsNamed("GGI_DrawPolygons");
        ASSERT_EQ(polygons.size(), 1u);
        ASSERT_EQ(polygons[0].polygons.size(), 1u);
        const auto &pts = polygons[0].polygons[0].points;
        ASSERT_EQ(pts.size(), c.corners.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].x, c.corners[i].x) << i;
            EXPECT_EQ(pts[i].y, c.corners[i].y) << i;
        }
        // Filled with outline width max(14 - 10, 1), four outer edges after it.
        EXPECT_EQ(polygons[0].attr.stLine.nWidth, 4);
        const auto lines = drawsNamed("GGI_DrawPolylines");
        ASSERT_EQ(lines.size(), 2u + 4u);   // shaft border, shaft fill, four edges
        EXPECT_EQ(lines[0].attr.stLine.nWidth, kArrowOuter);
        EXPECT_EQ(lines[1].attr.stLine.nWidth, kArrowFill);
    }
}

// Level 10 and below: no turn arrow in the main map, but in the junction
// zoom and in the traffic-segment view; plain mode: none anywhere.
TEST_F(RouteMarkTest, ArrowOnlyAboveLevelTenUnlessZoomOrTrafficView)
{
    std::vector<uint16_t> zoomPixels(40 * 24, 0);
    tagGBITMAP zoomBuffer;
    GGI_DescribeRGB565(&zoomBuffer, zoomPixels.data(), 40, 24);
    tagGBITMAP *keep = g_pstViewData->stFrame.pstZoomBuffer;
    g_pstViewData->stFrame.pstZoomBuffer = &zoomBuffer;
    struct Case {
        const char *name;
        int32_t level;
        int32_t zoom;
        int32_t traffic;
        int32_t plain;
        bool drawn;
    };
    const Case cases[] = {
        {"main map, level 10", 10, 0, 0, 0, false}, {"main map, level 11", 11, 0, 0, 0, true},
        {"zoom view, level 10", 10, 1, 0, 0, true}, {"traffic segment, level 10", 10, 0, 1, 0, true},
        {"plain mode", 12, 0, 0, 1, false},         {"plain mode, zoom", 10, 1, 0, 1, false},
    };
    for (const Case &c : cases) {
        clearLog();
        setParam(G_MAP_PLAIN_MODE, c.plain);
        g_pstViewData->lScaleLevel = c.level;
        arrowAt(60, 60, 40);
        line_.nValue = 0;
        MAPROUTE_DrawRouteArrow(obj_, &path_, 1, c.zoom, c.traffic, 0);
        const auto polygons = drawsNamed("GGI_DrawPolygons");
        EXPECT_EQ(polygons.size(), c.drawn ? 1u : 0u) << c.name;
        if (c.drawn && !polygons.empty()) {
            EXPECT_EQ(polygons[0].attr.pstTarget, c.zoom == 1 ? &zoomBuffer : g_pstViewData->pstFrameBuffer) << c.name;
        }
    }
    setParam(G_MAP_PLAIN_MODE, 0);
    g_pstViewData->stFrame.pstZoomBuffer = keep;
}

// The traffic-segment arrow: not drawn when its shaft collapsed to one point;
// its colours by the traffic value of the first shaft link (3 slow, 4 and 5
// jam with an opaque red border, others the arrow's own colours).
TEST_F(RouteMarkTest, TrafficSegmentArrowColoursAndCollapsedShaft)
{
    g_pstViewData->lScaleLevel = 8;
    arrowAt(60, 60, 40);
    shaft_[0] = shaft_[1];
    MAPROUTE_DrawRouteArrow(obj_, &path_, 1, 0, 1, 0);
    EXPECT_TRUE(ggiDraws().empty()) << "collapsed shaft";

    auto rgba = [](int32_t entry, int32_t slot) {
        tagGRGBA c{};
        MAPPALETTE_GetRGBA(entry, slot, &c);
        return c;
    };
    auto same = [](const tagGRGBA &a, const tagGRGBA &b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    struct Case {
        int32_t value;
        tagGRGBA fill;
        tagGRGBA border;
    };
    const Case cases[] = {
        {3, rgba(247, 0), rgba(247, 1)},
        {4, rgba(246, 0), {255, 0, 0, 255}},
        {5, rgba(246, 0), {255, 0, 0, 255}},
        {1, rgba(65, 0), rgba(65, 1)},
    };
    ASSERT_FALSE(same(rgba(246, 0), rgba(65, 0)));
    ASSERT_FALSE(same(rgba(247, 0), rgba(65, 0)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        clearLog();
        arrowAt(60, 60, 40);
        line_.nValue = c.value;
        MAPROUTE_DrawRouteArrow(obj_, &path_, 1, 0, 1, 0);
        const auto lines = drawsNamed("GGI_DrawPolylines");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(same(lines[0].attr.stLine.stBorderColor, c.border));
        EXPECT_TRUE(same(lines[1].attr.stLine.stColor, c.fill));
        const auto polygons = drawsNamed("GGI_DrawPolygons");
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_TRUE(same(polygons[0].attr.stPolygon.stFillColor, c.fill));
    }
}

// Widths and colours: the main views read entry 65 (selectors 1/0, pitched
// 3/2), the junction zoom entry 81.
TEST_F(RouteMarkTest, ArrowWidthsAndColoursByView)
{
    struct Case {
        int32_t zoom;
        int32_t viewMode;
        int32_t entry;
        int32_t innerSel;
        int32_t outerSel;
    };
    const Case cases[] = {
        {0, GMAP_VIEWMODE_NORTHUP, 65, 0, 1},
        {0, GMAP_VIEWMODE_3D, 65, 2, 3},
        {1, GMAP_VIEWMODE_3D, 81, 0, 1},
    };
    for (const Case &c : cases) {
        g_pstViewData->stFrame.eFrameViewMode = c.viewMode;
        int32_t inner = -1;
        int32_t outer = -1;
        MAPROUTE_GetArrowWidth(c.zoom, &inner, &outer);
        EXPECT_EQ(inner, MAPPALETTE_GetLineWidth(c.entry, c.innerSel)) << c.entry;
        EXPECT_EQ(outer, MAPPALETTE_GetLineWidth(c.entry, c.outerSel)) << c.entry;
        tagGRGBA fill{};
        tagGRGBA border{};
        tagGRGBA wantFill{};
        tagGRGBA wantBorder{};
        MAPROUTE_GetArrowColor(-1, c.zoom, &fill, &border);
        MAPPALETTE_GetRGBA(c.entry, c.innerSel, &wantFill);
        MAPPALETTE_GetRGBA(c.entry, c.outerSel, &wantBorder);
        EXPECT_EQ(rgb565(fill), rgb565(wantFill)) << c.entry;
        EXPECT_EQ(rgb565(border), rgb565(wantBorder)) << c.entry;
    }
    // A kind without colours leaves the colours as they were.
    tagGRGBA fill = {1, 2, 3, 4};
    tagGRGBA border = {5, 6, 7, 8};
    MAPROUTE_GetArrowColor(7, 0, &fill, &border);
    EXPECT_EQ(fill.r, 1);
    EXPECT_EQ(border.r, 5);
    g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_NORTHUP;
}

// Under OpenGL the arrow goes to the graphics layer as one record (angle,
// head point, shafts) with the fill width in the low and the outer width in
// the high half of the width word, as the GL backend reads them.
TEST_F(RouteMarkTest, GlArrowIsOneRecordWithBothWidths)
{
    g_pstPub->stState.bOpenGL = 1;
    arrowAt(60, 60, 40);
    MAPROUTE_DrawRouteArrow(obj_, &path_, 1, 0, 0, 0);
    g_pstPub->stState.bOpenGL = 0;
    tagGRGBA fill{};
    tagGRGBA border{};
    MAPPALETTE_GetRGBA(65, 0, &fill);
    MAPPALETTE_GetRGBA(65, 1, &border);
    auto packed = [](const tagGRGBA &c) {
        return std::to_string(static_cast<int64_t>(c.r) << 24 | static_cast<int64_t>(c.g) << 16 |
                              static_cast<int64_t>(c.b) << 8 | c.a);
    };
    const tagGPOINT head = drawingAt(60, 60);
    std::vector<std::string> texts;
    for (const auto &call : navi::fake::calls()) {
        if (call.name == "GGI_DrawArrowObjects") {
            texts.push_back(call.text());
        }
    }
    const std::string want = "GGI_DrawArrowObjects(1, 270, " + std::to_string(head.x) + ", " +
                             std::to_string(head.y) + ", 0, 1, " + std::to_string(kArrowOuter << 16 | kArrowFill) +
                             ", " + packed(fill) + ", " + packed(border) + ", 2)";
    EXPECT_EQ(texts, (std::vector<std::string>{want}));
    EXPECT_TRUE(drawsNamed("GGI_DrawPolygons").empty());
}

/* ---- Drive-direction marks ------------------------------------------------------------------------- */

// Marks at three angles (two marks at 30): one turn per distinct angle in
// order of first appearance, one picture call per angle; passed marks only
// with route style 1; none in a pitched software main view.
TEST_F(RouteMarkTest, DriveDirectionMarksTurnOncePerAngle)
{
    picture(0x04070002, 13, 9);
    picture(0x04070005, 17, 9);
    std::vector<tagGROUTEARROW> marks = {
        {30, 0, 0, -200, 2400}, {90, 0, 0, 0, 2400}, {30, 0, 0, 200, 2400}, {180, 1, 0, 400, 2400},
    };
    std::memset(&path_, 0, sizeof(path_));
    path_.nArrows = static_cast<int32_t>(marks.size());
    path_.pArrows = marks.data();
    struct Case {
        int32_t style;
        int32_t viewMode;
        int32_t picture;
        std::vector<int32_t> angles;
        std::vector<size_t> perCall;
    };
    const Case cases[] = {
        {0, GMAP_VIEWMODE_NORTHUP, 0x04070002, {30, 90}, {2, 1}},
        {1, GMAP_VIEWMODE_NORTHUP, 0x04070002, {30, 90, 180}, {2, 1, 1}},
        {0, GMAP_VIEWMODE_HEADUP, 0x04070005, {30, 90}, {2, 1}},
        {0, GMAP_VIEWMODE_3D, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " mode " + std::to_string(c.viewMode));
        clearLog();
        setParam(G_GUIDE_ROUTE_STYLE, c.style);
        g_pstViewData->stFrame.eFrameViewMode = c.viewMode;
        g_pstViewData->stFrame.eEffViewMode = c.viewMode;
        MAPROUTE_DrawDriveDir(obj_, &path_, 0);
        std::vector<int32_t> angles;
        for (const auto &r : rotations()) {
            EXPECT_EQ(r.id, c.picture);
            angles.push_back(r.angle);
        }
        EXPECT_EQ(angles, c.angles);
        ASSERT_EQ(drawnBitmaps().size(), c.perCall.size());
        for (size_t i = 0; i < c.perCall.size(); ++i) {
            EXPECT_EQ(drawnBitmaps()[i].dst.size(), c.perCall[i]) << i;
        }
    }
    // Centred with integer halves: the first mark at screen (80, 60).
    clearLog();
    setParam(G_GUIDE_ROUTE_STYLE, 0);
    g_pstViewData->stFrame.eFrameViewMode = GMAP_VIEWMODE_NORTHUP;
    g_pstViewData->stFrame.eEffViewMode = GMAP_VIEWMODE_NORTHUP;
    MAPROUTE_DrawDriveDir(obj_, &path_, 0);
    ASSERT_FALSE(drawnBitmaps().empty());
    const tagGFRECT r = drawnBitmaps()[0].dst[0];
    EXPECT_FLOAT_EQ(r.left, 80.0f - 6.0f);
    EXPECT_FLOAT_EQ(r.top, 60.0f - 4.0f);
    EXPECT_FLOAT_EQ(r.right, 80.0f + 6.0f);
    EXPECT_FLOAT_EQ(r.bottom, 60.0f + 4.0f);

    // OpenGL: one call, each mark on its own anchor with its own angle, no turns.
    clearLog();
    g_pstPub->stState.bOpenGL = 1;
    MAPROUTE_DrawDriveDir(obj_, &path_, 0);
    g_pstPub->stState.bOpenGL = 0;
    EXPECT_TRUE(rotations().empty());
    ASSERT_EQ(drawnBitmaps().size(), 1u);
    EXPECT_EQ(drawnBitmaps()[0].attr.eDrawMode, GGI_DRAW_3D);
    EXPECT_EQ(drawnBitmaps()[0].angles, (std::vector<int32_t>{30, 90, 30}));
    ASSERT_EQ(drawnBitmaps()[0].dst.size(), 3u);
    EXPECT_FLOAT_EQ(drawnBitmaps()[0].dst[1].left, 0.0f);
    EXPECT_FLOAT_EQ(drawnBitmaps()[0].dst[1].top, 2400.0f);
}

/* ---- Scratch memory -------------------------------------------------------------------------------- */

// Without the scratch pool the arrow and the marks draw nothing (no partial
// drawing, no write through a null block); with it again they draw.
TEST_F(RouteMarkTest, NoScratchMemoryDrawsNothing)
{
    picture(0x04070002, 13, 9);
    std::vector<tagGROUTEARROW> marks = {{30, 0, 0, -200, 2400}, {90, 0, 0, 0, 2400}};
    const int32_t capacity = Map_SeqMEM_Capacity(0);
    ASSERT_GT(capacity, 0);
    auto drawBoth = [&] {
        clearLog();
        arrowAt(60, 60, 40);
        path_.nArrows = static_cast<int32_t>(marks.size());
        path_.pArrows = marks.data();
        MAPROUTE_DrawRouteArrow(obj_, &path_, 1, 0, 0, 0);
        MAPROUTE_DrawDriveDir(obj_, &path_, 0);
    };
    Map_SeqMEM_DeInitialize(0);
    drawBoth();
    EXPECT_TRUE(ggiDraws().empty());
    EXPECT_TRUE(drawnBitmaps().empty());
    ASSERT_EQ(Map_SeqMEM_Initialize(capacity, 0), 0);
    drawBoth();
    EXPECT_EQ(drawsNamed("GGI_DrawPolygons").size(), 1u);
    EXPECT_EQ(drawnBitmaps().size(), 2u);
}

/* ---- Route points ---------------------------------------------------------------------------------- */

// Prompt points ahead of the car (all with route style 1), then the signal
// (only with a guide route) or the toll station (only with a guide route and
// not in the four-continent edition); a point at (-1, -1) is skipped.
TEST_F(RouteMarkTest, RoutePointsBySignalTollAndRoute)
{
    picture(0x04030003, 11, 11);
    picture(0x04030001, 13, 13);
    picture(0x04030002, 13, 13);
    auto point = [](int32_t kind, uint8_t attr, tagGPOINT at) {
        tagVMROUTEPOINTOBJ p{};
        p.nKind = kind;
        p.ucAttr = attr;
        p.stScreen = at;
        return p;
    };
    std::vector<tagVMROUTEPOINTOBJ> points = {
        point(3, 0x20 | 0x01, drawingAt(20, 20)),   // prompt + signal
        point(3, 0x20 | 0x02, drawingAt(40, 20)),   // prompt + toll
        point(3, 0x00, drawingAt(60, 20)),          // prompt behind the car
        point(1, 0x20 | 0x01, drawingAt(70, 20)),   // not a prompt point
        point(3, 0x20, drawingAt(-1, -1)),          // no screen point
    };
    std::memset(&path_, 0, sizeof(path_));
    path_.nPoints = static_cast<int32_t>(points.size());
    path_.pstPoints = points.data();
    struct Case {
        const char *name;
        bool route;
        int32_t style;
        int32_t fourContinents;
        size_t prompts, signals, tolls;
    };
    const Case cases[] = {
        {"with a route", true, 0, 0, 2, 1, 1},
        {"no route", false, 0, 0, 2, 0, 0},
        {"route style 1", true, 1, 0, 3, 1, 1},
        {"four continents", true, 0, 1, 2, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        withRoute(c.route);
        clearLog();
        setParam(G_GUIDE_ROUTE_STYLE, c.style);
        s_fourContinents = c.fourContinents;
        MAPROUTE_DrawRoutePoint(obj_, &path_, 0);
        EXPECT_EQ(drawnOf(0x04030003).size(), c.prompts);
        EXPECT_EQ(drawnOf(0x04030001).size(), c.signals);
        EXPECT_EQ(drawnOf(0x04030002).size(), c.tolls);
    }
    // Centred on the point: the 11 x 11 prompt at (20, 20).
    withRoute(true);
    clearLog();
    setParam(G_GUIDE_ROUTE_STYLE, 0);
    s_fourContinents = 0;
    MAPROUTE_DrawRoutePoint(obj_, &path_, 0);
    const auto prompts = drawnOf(0x04030003);
    ASSERT_FALSE(prompts.empty());
    EXPECT_FLOAT_EQ(prompts[0].dst[0].left, 15.0f);
    EXPECT_FLOAT_EQ(prompts[0].dst[0].top, 15.0f);
    // Plain mode draws none.
    clearLog();
    setParam(G_MAP_PLAIN_MODE, 1);
    MAPROUTE_DrawRoutePoint(obj_, &path_, 0);
    EXPECT_TRUE(drawnBitmaps().empty());
    setParam(G_MAP_PLAIN_MODE, 0);
}

/* ---- Journey points -------------------------------------------------------------------------------- */

class JourneyPointTest : public RouteMarkTest {
protected:
    void SetUp() override
    {
        RouteMarkTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        picture(0x04010001, 21, 27);
        picture(0x04010002, 24, 32, {{0, 0, 5, 32}});
        for (int32_t n = 1; n <= 6; ++n) {
            picture(0x04020000 + n, 17, 23);
        }
        for (int32_t n = 1; n <= 6; ++n) {
            if (0x04020005 + n != 0x04020006) {
                picture(0x04020005 + n, 15, 21);
            }
        }
        // Start (30, 24), way point 1 passed (40, 19), way point 2 (50, 24),
        // destination (60, 34) on the 80 x 48 view.
        std::memset(rows_, 0, sizeof(rows_));
        rows_[0].stCoord = {kCentreX - 100, kCentreY};
        rows_[1].stCoord = {kCentreX, kCentreY + 50};
        rows_[1].ucPassed = 1;
        rows_[2].stCoord = {kCentreX + 100, kCentreY};
        rows_[6].stCoord = {kCentreX + 200, kCentreY - 100};
        withRoute(true);
        clearLog();
    }
    void draw(int32_t mode)
    {
        clearLog();
        navi::test::setJourneyRows(rows_);
        navi::test::setPlannedJourneyRows(rows_);
        MAPROUTE_DrawJourneyPoint(obj_, mode);
    }
    std::vector<int32_t> drawnIds() const
    {
        std::vector<int32_t> ids;
        for (const auto &b : drawnBitmaps()) {
            ids.push_back(b.bitmap->nID);
        }
        return ids;
    }
    tagGPOI rows_[7];
};

// Main map (mode 0): passed way points are left out; the journey-points view
// (mode 1) draws them too and reads the planned rows.
TEST_F(JourneyPointTest, PassedWayPointsOnlyInModeOne)
{
    draw(0);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{0x04010001, 0x04020002, 0x04010002}));
    EXPECT_EQ(navi::test::currentJourneyCalls(), 1);
    draw(1);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{0x04010001, 0x04020001, 0x04020002, 0x04010002}));
    EXPECT_EQ(navi::test::plannedJourneyCalls(), 1);
    // Mode 0 without a guide route: nothing; mode 1 still draws.
    withRoute(false);
    draw(0);
    EXPECT_TRUE(drawnBitmaps().empty());
    draw(1);
    EXPECT_EQ(drawnIds().size(), 4u);
    // Rows that cannot be read: nothing.
    withRoute(true);
    clearLog();
    navi::test::setJourneyRows(rows_, 6);
    MAPROUTE_DrawJourneyPoint(obj_, 0);
    EXPECT_TRUE(drawnBitmaps().empty());
}

// With TBT mode the destination is drawn as way point 6 outside mode 1; a
// special way point uses its own picture.
TEST_F(JourneyPointTest, TbtDestinationAndSpecialWayPoints)
{
    rows_[2].lCategoryID = 77;
    clearLog();
    navi::fake::setResult("ROU_GetTBTMode", 1);
    navi::fake::setHook("JNY_IsSpecialMidwayPoint",
                        [](const navi::fake::Call &call) { return call.args.at(0) == "77" ? 1 : 0; });
    navi::test::setJourneyRows(rows_);
    MAPROUTE_DrawJourneyPoint(obj_, 0);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{0x04010001, 0x04020005 + 2, 0x04020006}));
    clearLog();
    navi::fake::setResult("ROU_GetTBTMode", 1);
    navi::test::setPlannedJourneyRows(rows_);
    MAPROUTE_DrawJourneyPoint(obj_, 1);
    ASSERT_FALSE(drawnIds().empty());
    EXPECT_EQ(drawnIds().back(), 0x04010002) << "mode 1 keeps the destination";
}

// A missing picture ends the loop; the anchor is the first sub-rectangle's
// right and bottom, else (width / 2, height).
TEST_F(JourneyPointTest, MissingPictureEndsTheLoopAndAnchors)
{
    draw(0);
    ASSERT_EQ(drawnBitmaps().size(), 3u);
    const tagGFRECT start = drawnBitmaps()[0].dst[0];
    EXPECT_FLOAT_EQ(start.left, 30.0f - 10.0f);
    EXPECT_FLOAT_EQ(start.top, 24.0f - 27.0f);
    EXPECT_FLOAT_EQ(start.right, 30.0f - 10.0f + 21.0f);
    const tagGFRECT dest = drawnBitmaps()[2].dst[0];
    EXPECT_FLOAT_EQ(dest.left, 60.0f - 5.0f);
    EXPECT_FLOAT_EQ(dest.top, 34.0f - 32.0f);
    EXPECT_FLOAT_EQ(dest.bottom, 34.0f);

    clearLog();
    navi::fake::setBitmap(0x04020002, nullptr);
    navi::test::setJourneyRows(rows_);
    MAPROUTE_DrawJourneyPoint(obj_, 0);
    EXPECT_EQ(drawnIds(), (std::vector<int32_t>{0x04010001})) << "the destination after it is not drawn";
}

// Four-continent edition: the set rows take the coordinate and name of the
// guide route's own journey record; unset rows stay unset.
TEST_F(JourneyPointTest, FourContinentRowsComeFromTheGuideRoute)
{
    clearLog();
    s_fourContinents = 1;
    navi::fake::setHook("guide_GetGuideRouteInfo", [](const navi::fake::Call &call) {
        auto *info = reinterpret_cast<tagVMGUIDEROUTEINFO *>(
            static_cast<uintptr_t>(std::stoull(call.args.at(1), nullptr, 16)));
        for (int32_t n = 0; n < 7; ++n) {
            info->astJourney[n].stPoi.x = kCentreX + 10 * n;
            info->astJourney[n].stPoi.y = kCentreY + 20 * n;
            for (int32_t k = 0; k < 64; ++k) {
                info->astJourney[n].stPoi.szName[k] = static_cast<GCHAR>('a' + n);   // no terminator
            }
        }
        return 0;
    });
    navi::test::setJourneyRows(rows_);
    tagGPOI out[7];
    ASSERT_EQ(MAPGUD_GetJnyPointForDraw(out, 0), 0);
    s_fourContinents = 0;
    for (int32_t n : {0, 1, 2, 6}) {
        EXPECT_EQ(out[n].stCoord.x, kCentreX + 10 * n) << n;
        EXPECT_EQ(out[n].stCoord.y, kCentreY + 20 * n) << n;
        EXPECT_EQ(out[n].szName[0], static_cast<GCHAR>('a' + n)) << n;
        EXPECT_EQ(out[n].szName[GMAX_NAME - 1], 0) << n;
    }
    for (int32_t n : {3, 4, 5}) {
        EXPECT_EQ(out[n].stCoord.x, 0) << n;
        EXPECT_EQ(out[n].szName[0], 0) << n;
    }
    EXPECT_EQ(MAPGUD_GetJnyPointForDraw(nullptr, 0), 1);
}

}  // namespace
