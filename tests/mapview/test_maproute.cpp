// The route line drawer on hand-made route path objects over the recording
// graphics interface.
//
// Each case builds a path object of route line records (the flags guidance
// sets: 0x20 ahead, 0x10 dashed style, 0x40 journey segment) whose points are
// given as the screen pixels they should land on and stored in the scene
// fake's drawing units (x = (sx - 100) * 10, y = (300 - sy) * 10, the inverse
// of the harness's integer projection). Expected colours, widths and dash
// lengths come from the theme writer's style table, the order of the passes
// and which polylines each pass gets from the drawer's table of twelve rows,
// written out here per case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapgud.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/maproute.h"
#include "Engine/map/view/mapview.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/mapview/mapview_harness.h"
#include "tools/theme/themewriter.h"

namespace tw = navi::themewriter;
using navi::test::GgiDraw;

/* ---- Wrapped scene projection and journey rows (linked with --wrap) ------------------------- */

namespace {
// A link whose first point has this drawing x cannot be projected.
constexpr int32_t kUnprojectableX = 777777;
// Journey rows handed to the drawer (null: none).
tagGPOI *s_rows = nullptr;
const bool s_reset = navi::fake::onReset([] { s_rows = nullptr; });
}  // namespace

extern "C" int32_t __real_pub_GDIPtsTransferToInt(void *mapObj, int32_t count, void *points, void *out);
extern "C" int32_t __wrap_pub_GDIPtsTransferToInt(void *mapObj, int32_t count, void *points, void *out)
{
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (in != nullptr && count > 0 && in[0].x == kUnprojectableX) {
        return 0;
    }
    return __real_pub_GDIPtsTransferToInt(mapObj, count, points, out);
}

// The edition check: the four-continent edition when set.
namespace {
int32_t s_fourContinents = 0;
const bool s_editionReset = navi::fake::onReset([] { s_fourContinents = 0; });
}  // namespace
extern "C" int32_t __wrap_CFG_Is4Conti(void) { return s_fourContinents; }

extern "C" int32_t __wrap_JNY_GetJourneyPoint(void *rows)
{
    navi::fake::record("JNY_GetJourneyPoint", {});
    if (rows == nullptr || s_rows == nullptr) {
        return 1;
    }
    *static_cast<tagGPOI **>(rows) = s_rows;
    return 0;
}

namespace {

// One link: its flags, journey number and screen points.
struct Link {
    uint8_t attr;
    int32_t number;
    std::vector<tagGPOINT> screen;
};

tagGPOINT drawingOf(const tagGPOINT &s) { return {(s.x - 100) * 10, (300 - s.y) * 10, 0}; }

// A straight link from (x0, y) to (x1, y).
Link straight(uint8_t attr, int32_t x0, int32_t x1, int32_t y = 50, int32_t number = 0)
{
    return Link{attr, number, {{x0, y, 0}, {x1, y, 0}}};
}

// Consecutive links of 20 pixels each along y = 50, in the order given.
std::vector<Link> chain(const std::vector<uint8_t> &attrs, int32_t number = 0)
{
    std::vector<Link> links;
    for (size_t k = 0; k < attrs.size(); ++k) {
        const int32_t x = 10 + 20 * static_cast<int32_t>(k);
        links.push_back(straight(attrs[k], x, x + 20, 50, (attrs[k] & 0x40) != 0 ? number : 0));
    }
    return links;
}

tw::Rgba rgbaOf(const tagGRGBA &c) { return tw::Rgba{c.r, c.g, c.b, c.a}; }
tw::Rgba opaqueOf(tw::Rgba c)
{
    c.a = 255;
    return c;
}

// What one polyline call should carry.
struct Want {
    bool border;
    tw::Rgba colour;
    int32_t width;
    int32_t texture;
    std::vector<int32_t> dash;                       // empty: solid
    std::vector<std::vector<tagGPOINT>> lines;       // screen points
};

class RouteLineTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_EQ(MAPPUB_Create(), 1);
        ASSERT_EQ(MAPDATA_Create(), 1);
        ASSERT_EQ(MAPPALETTE_Create(), 1);
        ASSERT_EQ(MAPPARAM_Create(), 1);
        const std::vector<uint8_t> image = tw::encode(tw::buildThemes({true, false}));
        ASSERT_EQ(THEME_LoadImage(image.data(), image.size(), 0, 0), GTHEME_OK);
        ASSERT_EQ(MAPROUTE_Create(), 1);
        g_pstViewData->lScaleLevel = 10;
        g_pstViewData->eCurViewType = GMAPVIEW_TYPE_MAIN;
        g_pstPub->stState.bOpenGL = 0;
        g_pstPub->bAntialias = 0;
        setParam(G_MAP_DASH_ANTIALIAS, 0);    // dashes drawn anti-aliased (style 1) unless a case says
        setParam(G_GUIDE_ROUTE_STYLE, 0);
        setParam(G_MAP_ROUTE_COLOR, 0);
        setParam(G_GUIDE_ROUTE_HIGHLIGHT, 0);
        MAPPARAM_SetVMMapParam(1, 0);
        MAPPARAM_SetVMMapParam(2, 0);
        MAPPARAM_SetVMMapParam(3, 0);
        for (int32_t id : {GMAPROUTE_TEX_BORDER, GMAPROUTE_TEX_BORDER_DASH, GMAPROUTE_TEX_FILL,
                           GMAPROUTE_TEX_FILL_DASH}) {
            tagGBITMAP &b = textures_[textureCount_++];
            std::memset(&b, 0, sizeof(b));
            b.nID = id;
            b.nWidth = 16;
            b.nHeight = 4;
            navi::fake::setBitmap(id, &b);
        }
        if (g_pstMapGuide != nullptr) {
            g_pstMapGuide->stState.bCarInJunction = 0;
        }
        g_stRoute.bMultiRoute = 0;
        g_stRoute.bZoom = 0;
        g_stRoute.lColourIndex = 0;
    }
    void TearDown() override
    {
        g_stRoute.bMultiRoute = 0;
        g_stRoute.bZoom = 0;
        MAPROUTE_Destroy();
        MapViewTest::TearDown();
    }

    // Makes the path object of the links (drawing units) and draws it once.
    void draw(const std::vector<Link> &links, int32_t mainRoute = 1)
    {
        points_.assign(links.size(), {});
        recs_.assign(links.size(), {});
        for (size_t k = 0; k < links.size(); ++k) {
            for (const tagGPOINT &s : links[k].screen) {
                points_[k].push_back(drawingOf(s));
            }
            tagVMROUTELINEREC &r = recs_[k];
            std::memset(&r, 0, sizeof(r));
            r.ucAttr = links[k].attr;
            r.nNumber = links[k].number;
            r.nCount = static_cast<int32_t>(points_[k].size());
            r.pstPoints = points_[k].data();
        }
        std::memset(&path_, 0, sizeof(path_));
        path_.nLines = static_cast<int32_t>(recs_.size());
        path_.pstLines = recs_.data();
        navi::test::ggiDraws().clear();
        MAPROUTE_DrawRoute(nullptr, &path_, 1, mainRoute);
    }

    static std::vector<GgiDraw> polylineCalls()
    {
        std::vector<GgiDraw> out;
        for (const GgiDraw &d : navi::test::ggiDraws()) {
            if (d.name == "GGI_DrawPolylines") {
                out.push_back(d);
            }
        }
        return out;
    }

    static tw::Rgba colour(int32_t key, int32_t slot, int32_t level = 10)
    {
        return opaqueOf(tw::styledColour(0, false, key, slot, level));
    }
    static int32_t width(int32_t key, int32_t byteIndex, int32_t level = 10)
    {
        return tw::styledWidth(0, false, key, byteIndex, level);
    }
    static std::vector<int32_t> dashOf(int32_t key, int32_t level)
    {
        const int32_t a = width(key, 2, level);
        const int32_t b = width(key, 3, level);
        return a == 0 && b == 0 ? std::vector<int32_t>{20, 10} : std::vector<int32_t>{a, b};
    }

    static void expectCalls(const std::vector<Want> &want, const std::string &where)
    {
        const std::vector<GgiDraw> got = polylineCalls();
        ASSERT_EQ(got.size(), want.size()) << where;
        for (size_t i = 0; i < want.size(); ++i) {
            const std::string at = where + " call " + std::to_string(i + 1);
            const tagGGILINEATTR &l = got[i].attr.stLine;
            EXPECT_EQ(l.bBorder, want[i].border ? 1 : 0) << at;
            const tw::Rgba c = rgbaOf(want[i].border ? l.stBorderColor : l.stColor);
            EXPECT_EQ(c, want[i].colour) << at;
            EXPECT_EQ(l.nWidth, want[i].width) << at;
            ASSERT_NE(l.pstTexture, nullptr) << at;
            EXPECT_EQ(l.pstTexture->nID, want[i].texture) << at;
            EXPECT_EQ(got[i].dash, want[i].dash) << at;
            EXPECT_EQ(l.eLineStyle, want[i].dash.empty() ? GGI_LINE_PLAIN : GGI_LINE_DASH) << at;
            ASSERT_EQ(got[i].lines.size(), want[i].lines.size()) << at;
            for (size_t p = 0; p < want[i].lines.size(); ++p) {
                const std::vector<tagGPOINT> &gp = got[i].lines[p].points;
                const std::vector<tagGPOINT> &wp = want[i].lines[p];
                ASSERT_EQ(gp.size(), wp.size()) << at << " polyline " << p;
                for (size_t q = 0; q < wp.size(); ++q) {
                    EXPECT_EQ(gp[q].x, wp[q].x) << at << " polyline " << p << " point " << q;
                    EXPECT_EQ(gp[q].y, wp[q].y) << at << " polyline " << p << " point " << q;
                }
            }
        }
    }

    std::vector<std::vector<tagGPOINT>> points_;
    std::vector<tagVMROUTELINEREC> recs_;
    tagVMPATHOBJ path_{};
    tagGBITMAP textures_[4]{};
    int32_t textureCount_ = 0;
};

std::vector<tagGPOINT> pts(std::initializer_list<tagGPOINT> l) { return l; }

/* ---- The twelve rows ---------------------------------------------------------------------------- */

// One route with every drawn group: links 0-7 along y = 50, 20 px each:
// 0 passed plain, 1 passed dashed, 2-3 ahead plain, 4-5 ahead dashed, 6-7
// ahead journey segment (slot 2 is 0: segment B). The four-continent edition
// never dashes: its dashed-style links are joined and solid at every level,
// the journey segment's links stay one polyline each but solid.
TEST_F(RouteLineTest, PassesFollowTheTwelveRowOrderWithTheirColoursWidthsAndDashes)
{
    struct Case {
        int32_t style;     // G_GUIDE_ROUTE_STYLE
        int32_t level;
        bool multi;
        bool fourContinents = false;
    };
    const Case cases[] = {{0, 10, false}, {1, 10, false}, {0, 12, false}, {1, 12, false},
                          {0, 10, true},  {1, 10, true},  {0, 12, true},  {1, 12, true},
                          {0, 12, false, true}, {1, 11, false, true}, {1, 14, true, true}, {0, 10, false, true}};
    const std::vector<Link> route = chain({0x00, 0x10, 0x20, 0x20, 0x30, 0x30, 0x60, 0x60}, 1);
    auto seg = [](int32_t k) { return pts({{10 + 20 * k, 50, 0}, {30 + 20 * k, 50, 0}}); };
    for (const Case &c : cases) {
        const std::string where = "style " + std::to_string(c.style) + " level " + std::to_string(c.level) +
                                  (c.multi ? " multi" : " single") + (c.fourContinents ? " four continents" : "");
        s_fourContinents = c.fourContinents ? 1 : 0;
        setParam(G_GUIDE_ROUTE_STYLE, c.style);
        g_pstViewData->lScaleLevel = c.level;
        g_stRoute.bMultiRoute = c.multi ? 1 : 0;
        g_stRoute.lColourIndex = 2;
        draw(route);

        const int32_t L = c.level;
        const int32_t routeKey = c.multi ? GMAPROUTE_ENTRY_MULTI + 2 : GMAPROUTE_ENTRY_ROUTE;
        const tw::Rgba F = colour(routeKey, 0, L);
        const tw::Rgba B = colour(routeKey, 1, L);
        const tw::Rgba G = colour(GMAPROUTE_ENTRY_PASSED, 0, L);
        const tw::Rgba S = colour(GMAPROUTE_ENTRY_SEGMENT, 0, L);
        const tw::Rgba SB = colour(GMAPROUTE_ENTRY_SEGMENT, 1, L);
        const int32_t rb = width(GMAPROUTE_ENTRY_ROUTE, 1, L);
        const int32_t rf = width(GMAPROUTE_ENTRY_ROUTE, 0, L);
        const int32_t sb = width(GMAPROUTE_ENTRY_SEGMENT, 1, L);
        const int32_t sf = width(GMAPROUTE_ENTRY_SEGMENT, 0, L);
        const bool dashing = !c.fourContinents && L >= 11 && L <= 14;
        const std::vector<int32_t> dash56 = dashing ? dashOf(GMAPROUTE_ENTRY_DASH, L) : std::vector<int32_t>{};
        const std::vector<int32_t> dash53 = dashing ? dashOf(GMAPROUTE_ENTRY_SEGMENT, L) : std::vector<int32_t>{};
        // Ahead plain 2-3 joined (points add up); ahead dashed 4-5 joined
        // below level 11, else one polyline each, the first reversed.
        const std::vector<std::vector<tagGPOINT>> aheadPlain = {{{50, 50, 0}, {70, 50, 0}, {70, 50, 0}, {90, 50, 0}}};
        const std::vector<std::vector<tagGPOINT>> aheadDashed =
            dashing ? std::vector<std::vector<tagGPOINT>>{{{110, 50, 0}, {90, 50, 0}}, seg(5)}
                    : std::vector<std::vector<tagGPOINT>>{{{90, 50, 0}, {110, 50, 0}, {110, 50, 0}, {130, 50, 0}}};
        const std::vector<std::vector<tagGPOINT>> passedPlain = {seg(0)};
        const std::vector<std::vector<tagGPOINT>> passedDashed = {seg(1)};
        const std::vector<std::vector<tagGPOINT>> segmentB = {seg(6), seg(7)};
        const int32_t bs = GMAPROUTE_TEX_BORDER;
        const int32_t bd = dashing ? GMAPROUTE_TEX_BORDER_DASH : GMAPROUTE_TEX_BORDER;
        const int32_t fs = GMAPROUTE_TEX_FILL;
        const int32_t fd = dashing ? GMAPROUTE_TEX_FILL_DASH : GMAPROUTE_TEX_FILL;
        std::vector<Want> want;
        want.push_back({true, B, rb, bs, {}, aheadPlain});                        // 1
        if (c.style == 1) want.push_back({true, B, rb, bs, {}, passedPlain});     // 2
        want.push_back({true, B, rb, bd, dash56, aheadDashed});                   // 3
        if (c.style == 1) want.push_back({true, B, rb, bd, dash56, passedDashed});// 4
        want.push_back({true, SB, sb, bd, dash53, segmentB});                     // 6
        if (c.style == 1) want.push_back({false, G, rf, fs, {}, passedPlain});    // 7
        want.push_back({false, F, rf, fs, {}, aheadPlain});                       // 8
        want.push_back({false, F, rf, fd, dash56, aheadDashed});                  // 9
        if (c.style == 1) want.push_back({false, G, rf, fd, dash56, passedDashed});// 10
        want.push_back({false, S, sf, fd, dash53, segmentB});                     // 12
        expectCalls(want, where);
    }
}

TEST_F(RouteLineTest, SegmentLinksGoToGroupAWithSlot2AndAreThenSolid)
{
    MAPPARAM_SetVMMapParam(2, 1);
    g_pstViewData->lScaleLevel = 12;
    draw(chain({0x60, 0x60}, 1));
    const std::vector<std::vector<tagGPOINT>> lines = {pts({{10, 50, 0}, {30, 50, 0}}),
                                                       pts({{30, 50, 0}, {50, 50, 0}})};
    expectCalls({{true, colour(53, 1, 12), width(53, 1, 12), GMAPROUTE_TEX_BORDER, {}, lines},
                 {false, colour(53, 0, 12), width(53, 0, 12), GMAPROUTE_TEX_FILL, {}, lines}},
                "slot 2 set");
}

TEST_F(RouteLineTest, ASpecialViaPointsSegmentLinksAreDrawnAsPlainRoute)
{
    std::vector<tagGPOI> rows(7);
    std::memset(rows.data(), 0, sizeof(tagGPOI) * rows.size());
    rows[2].lCategoryID = 190306;
    s_rows = rows.data();
    navi::fake::setHook("JNY_IsSpecialMidwayPoint",
                        [](const navi::fake::Call &call) { return call.args.at(0) == "190306" ? 1 : 0; });
    // Via 2 is special, via 1 is not.
    std::vector<Link> route = {straight(0x60, 10, 30, 50, 2), straight(0x60, 40, 60, 50, 1)};
    draw(route);
    const std::vector<GgiDraw> got = polylineCalls();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(rgbaOf(got[0].attr.stLine.stBorderColor), colour(52, 1));   // row 1: the special via's link
    EXPECT_EQ(rgbaOf(got[1].attr.stLine.stBorderColor), colour(53, 1));   // row 6: the ordinary via's link
    EXPECT_EQ(rgbaOf(got[2].attr.stLine.stColor), colour(52, 0));
    EXPECT_EQ(rgbaOf(got[3].attr.stLine.stColor), colour(53, 0));
    EXPECT_EQ(got[0].lines.at(0).points.at(0).x, 10);
    EXPECT_EQ(got[1].lines.at(0).points.at(0).x, 40);
}

TEST_F(RouteLineTest, WithSlot3ThePassedPartIsNotCountedEvenWithTheRouteStyle)
{
    setParam(G_GUIDE_ROUTE_STYLE, 1);
    MAPPARAM_SetVMMapParam(3, 1);
    draw(chain({0x00, 0x20}));
    const std::vector<GgiDraw> got = polylineCalls();
    ASSERT_EQ(got.size(), 2u);
    for (const GgiDraw &d : got) {
        ASSERT_EQ(d.lines.size(), 1u);
        EXPECT_EQ(d.lines[0].points.at(0).x, 30);   // only the ahead link
    }
}

/* ---- Joining ------------------------------------------------------------------------------------ */

TEST_F(RouteLineTest, ConsecutiveLinksJoinOnlyWithinOneUnitAndConsecutiveIndexes)
{
    struct Case {
        const char *name;
        std::vector<Link> links;
        std::vector<size_t> counts;   // points per polyline of the ahead plain fill
    };
    const Case cases[] = {
        {"touching", {straight(0x20, 10, 30), straight(0x20, 30, 50)}, {4}},
        {"one apart in x and y", {straight(0x20, 10, 30), Link{0x20, 0, {{31, 51, 0}, {50, 51, 0}}}}, {4}},
        {"two apart", {straight(0x20, 10, 30), straight(0x20, 32, 50)}, {2, 2}},
        {"index gap", {straight(0x20, 10, 30), straight(0x00, 30, 40), straight(0x20, 30, 50)}, {2, 2}},
        {"three links, gap after the second", {straight(0x20, 10, 30), straight(0x20, 30, 50), straight(0x20, 52, 70)},
         {4, 2}},
    };
    for (const Case &c : cases) {
        draw(c.links);
        const std::vector<GgiDraw> got = polylineCalls();
        ASSERT_EQ(got.size(), 2u) << c.name;
        const GgiDraw &fill = got[1];
        ASSERT_EQ(fill.lines.size(), c.counts.size()) << c.name;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(fill.lines[i].points.size(), c.counts[i]) << c.name << " polyline " << i;
        }
    }
}

// Under GL the points stay integer drawing units (not projected); with
// software anti-aliasing they are projected to floats: both join by their
// own kind of value.
TEST_F(RouteLineTest, JoiningComparesIntegerDrawingUnitsUnderGlAndFloatsWithAntialiasing)
{
    struct Case {
        bool gl;
        int32_t gapDrawing;   // gap between the links in drawing units (10 units = 1 pixel)
        size_t polylines;
    };
    const Case cases[] = {{true, 1, 1}, {true, 2, 2}, {true, 20, 2}, {false, 5, 1}, {false, 10, 1}, {false, 20, 2}};
    for (const Case &c : cases) {
        g_pstPub->stState.bOpenGL = c.gl ? 1 : 0;
        g_pstPub->bAntialias = c.gl ? 0 : 1;
        points_.assign(2, {});
        recs_.assign(2, {});
        points_[0] = {{0, 0, 0}, {200, 0, 0}};
        points_[1] = {{200 + c.gapDrawing, 0, 0}, {400, 0, 0}};
        for (size_t k = 0; k < 2; ++k) {
            std::memset(&recs_[k], 0, sizeof(recs_[k]));
            recs_[k].ucAttr = 0x20;
            recs_[k].nCount = 2;
            recs_[k].pstPoints = points_[k].data();
        }
        std::memset(&path_, 0, sizeof(path_));
        path_.nLines = 2;
        path_.pstLines = recs_.data();
        navi::test::ggiDraws().clear();
        MAPROUTE_DrawRoute(nullptr, &path_, 1, 1);
        const std::vector<GgiDraw> got = polylineCalls();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].lines.size(), c.polylines) << (c.gl ? "gl" : "aa") << " gap " << c.gapDrawing;
        if (c.gl) {
            EXPECT_EQ(got[1].lines.at(0).points.at(1).x, 200) << "GL points are not projected";
        }
    }
}

/* ---- Colours of several routes ---------------------------------------------------------------- */

TEST_F(RouteLineTest, TheChosenRouteBlinksAtSixtyPercentEverySecondDraw)
{
    g_stRoute.bMultiRoute = 1;
    g_stRoute.lColourIndex = 1;
    setParam(G_GUIDE_ROUTE_HIGHLIGHT, 1);
    const tw::Rgba full = colour(GMAPROUTE_ENTRY_MULTI + 1, 0);
    auto dim = [](uint8_t v) { return static_cast<uint8_t>(v * 6 / 10); };
    const tw::Rgba dimmed{dim(full.r), dim(full.g), dim(full.b), 255};
    const tw::Rgba expected[] = {full, dimmed, full, dimmed};
    for (int i = 0; i < 4; ++i) {
        draw(chain({0x20}));
        const std::vector<GgiDraw> got = polylineCalls();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(rgbaOf(got[1].attr.stLine.stColor), expected[i]) << "draw " << i + 1;
        // The border keeps its colour.
        EXPECT_EQ(rgbaOf(got[0].attr.stLine.stBorderColor), colour(GMAPROUTE_ENTRY_MULTI + 1, 1)) << "draw " << i + 1;
    }
    // 0xFF becomes 0x99.
    EXPECT_EQ(dim(0xFF), 0x99);
    // An alternative, slot 1 set, or the highlight off: no blinking.
    struct Case {
        int32_t main;
        int32_t slot1;
        int32_t highlight;
    };
    for (const Case &c : {Case{0, 0, 1}, Case{1, 1, 1}, Case{1, 0, 0}}) {
        MAPPARAM_SetVMMapParam(1, c.slot1);
        setParam(G_GUIDE_ROUTE_HIGHLIGHT, c.highlight);
        for (int i = 0; i < 2; ++i) {
            draw(chain({0x20}), c.main);
            EXPECT_EQ(rgbaOf(polylineCalls().at(1).attr.stLine.stColor), full)
                << "main " << c.main << " slot 1 " << c.slot1 << " highlight " << c.highlight;
        }
    }
}

TEST_F(RouteLineTest, AlternativesTakeEntry61WithTheRouteColourSwitch)
{
    g_stRoute.bMultiRoute = 1;
    g_stRoute.lColourIndex = 3;
    setParam(G_GUIDE_ROUTE_STYLE, 1);
    const std::vector<Link> route = chain({0x00, 0x20});
    struct Case {
        int32_t routeColour;
        int32_t main;
        tw::Rgba border, passed, fill;
    };
    const Case cases[] = {
        {1, 0, colour(61, 1), colour(61, 0), colour(61, 0)},
        {1, 1, colour(60, 1), colour(55, 0), colour(60, 0)},
        {0, 0, colour(60, 1), colour(55, 0), colour(60, 0)},
    };
    for (const Case &c : cases) {
        setParam(G_MAP_ROUTE_COLOR, c.routeColour);
        draw(route, c.main);
        const std::vector<GgiDraw> got = polylineCalls();
        ASSERT_EQ(got.size(), 4u);   // rows 1, 2, 7, 8
        const std::string where = "route colour " + std::to_string(c.routeColour) + " main " + std::to_string(c.main);
        EXPECT_EQ(rgbaOf(got[0].attr.stLine.stBorderColor), c.border) << where;
        EXPECT_EQ(rgbaOf(got[2].attr.stLine.stColor), c.passed) << where;
        EXPECT_EQ(rgbaOf(got[3].attr.stLine.stColor), c.fill) << where;
    }
}

TEST_F(RouteLineTest, TheJunctionZoomTakesItsOwnWidthsAndThePassedPartStaysRouteColouredUntilTheCarPassed)
{
    ASSERT_NE(g_pstMapGuide, nullptr);
    setParam(G_GUIDE_ROUTE_STYLE, 1);
    g_stRoute.bZoom = 1;
    for (int32_t passed : {0, 1}) {
        g_pstMapGuide->stState.bCarInJunction = passed;
        draw(chain({0x00, 0x20, 0x60}, 1));
        const std::vector<GgiDraw> got = polylineCalls();
        ASSERT_EQ(got.size(), 6u);   // rows 1, 2, 6, 7, 8, 12
        EXPECT_EQ(got[0].attr.stLine.nWidth, width(82, 1));
        EXPECT_EQ(got[2].attr.stLine.nWidth, width(83, 1));
        EXPECT_EQ(rgbaOf(got[2].attr.stLine.stBorderColor), colour(83, 1));
        EXPECT_EQ(got[3].attr.stLine.nWidth, width(82, 0));
        EXPECT_EQ(rgbaOf(got[3].attr.stLine.stColor), passed == 1 ? colour(55, 0) : colour(52, 0)) << passed;
        EXPECT_EQ(rgbaOf(got[5].attr.stLine.stColor), colour(83, 0));
    }
}

/* ---- Dash widths ------------------------------------------------------------------------------- */

TEST_F(RouteLineTest, AliasedDashesNarrowByLevelButNeverBelowSix)
{
    setParam(G_MAP_DASH_ANTIALIAS, 1);   // software without anti-aliasing: aliased dashes
    for (int32_t level : {11, 12, 13, 14}) {
        g_pstViewData->lScaleLevel = level;
        draw(chain({0x30}));
        const std::vector<GgiDraw> got = polylineCalls();
        ASSERT_EQ(got.size(), 2u);
        for (int side = 0; side < 2; ++side) {
            const int32_t w = width(52, side == 0 ? 1 : 0, level);
            const int32_t cut = level == 13 ? 6 : (level == 14 ? 10 : 4);
            const int32_t want = w - cut < 7 ? 6 : w - cut;
            EXPECT_EQ(got[side].attr.stLine.eLineStyle, 2) << level;
            EXPECT_EQ(got[side].attr.stLine.nWidth, want) << "level " << level << " side " << side;
        }
    }
    // Level 10: solid, full width.
    g_pstViewData->lScaleLevel = 10;
    draw(chain({0x30}));
    EXPECT_EQ(polylineCalls().at(1).attr.stLine.eLineStyle, GGI_LINE_PLAIN);
    EXPECT_EQ(polylineCalls().at(1).attr.stLine.nWidth, width(52, 0, 10));
}

/* ---- Buffers and failures ---------------------------------------------------------------------- */

TEST_F(RouteLineTest, BuffersGrowForALongRouteAndShrinkBackForAShortOne)
{
    EXPECT_EQ(g_stRoute.lCapacity, GMAPROUTE_BASE_CAPACITY);
    auto route = [](int32_t n) {
        std::vector<Link> links;
        for (int32_t k = 0; k < n; ++k) {
            links.push_back(straight(0x20, k % 400, k % 400 + 1));
        }
        return links;
    };
    draw(route(6000));
    EXPECT_EQ(g_stRoute.lCapacity, 6000);
    EXPECT_NE(g_stRoute.plIndex, nullptr);
    EXPECT_NE(g_stRoute.pstLines, nullptr);
    const std::vector<GgiDraw> got = polylineCalls();
    ASSERT_EQ(got.size(), 2u);
    size_t points = 0;
    for (const auto &l : got[1].lines) points += l.points.size();
    EXPECT_EQ(points, 12000u);
    draw(route(5500));
    EXPECT_EQ(g_stRoute.lCapacity, 6000);   // kept: holds it and it is above the base size
    draw(route(100));
    EXPECT_EQ(g_stRoute.lCapacity, GMAPROUTE_BASE_CAPACITY);
    ASSERT_EQ(polylineCalls().size(), 2u);
}

TEST_F(RouteLineTest, AFailedAllocationDrawsNothingAndTheNextRouteDrawsAgain)
{
    // More links than the random pool holds entries for.
    std::vector<Link> huge;
    for (int32_t k = 0; k < 40000; ++k) {
        huge.push_back(straight(0x20, 10, 11));
    }
    draw(huge);
    EXPECT_TRUE(polylineCalls().empty());
    EXPECT_EQ(g_stRoute.plIndex, nullptr);
    EXPECT_EQ(g_stRoute.pstLines, nullptr);
    EXPECT_EQ(g_stRoute.lCapacity, 0);
    // Drawing again without buffers: nothing, and no write through them.
    draw(huge);
    EXPECT_TRUE(polylineCalls().empty());
    draw(chain({0x20, 0x20}));
    ASSERT_EQ(polylineCalls().size(), 2u);
    EXPECT_EQ(polylineCalls()[1].lines.at(0).points.size(), 4u);
    EXPECT_EQ(g_stRoute.lCapacity, GMAPROUTE_BASE_CAPACITY);
}

TEST_F(RouteLineTest, ALinkThatCannotBeProjectedIsSkippedAndTheLinksAfterItAreDrawn)
{
    const std::vector<Link> route = chain({0x20, 0x20, 0x20, 0x20});
    draw(route);   // all four projected: one polyline of 8 points
    ASSERT_EQ(polylineCalls().at(1).lines.size(), 1u);

    // Link 1 carries the marker in drawing units: it cannot be projected.
    points_.assign(4, {});
    recs_.assign(4, {});
    for (size_t k = 0; k < 4; ++k) {
        for (const tagGPOINT &s : route[k].screen) points_[k].push_back(drawingOf(s));
        if (k == 1) points_[k][0].x = kUnprojectableX;
        std::memset(&recs_[k], 0, sizeof(recs_[k]));
        recs_[k].ucAttr = 0x20;
        recs_[k].nCount = 2;
        recs_[k].pstPoints = points_[k].data();
    }
    std::memset(&path_, 0, sizeof(path_));
    path_.nLines = 4;
    path_.pstLines = recs_.data();
    navi::test::ggiDraws().clear();
    MAPROUTE_DrawRoute(nullptr, &path_, 1, 1);
    const std::vector<GgiDraw> got = polylineCalls();
    ASSERT_EQ(got.size(), 2u);
    // Link 0 alone, then links 2-3 joined; no drawing coordinate as a pixel.
    ASSERT_EQ(got[1].lines.size(), 2u);
    EXPECT_EQ(got[1].lines[0].points.size(), 2u);
    EXPECT_EQ(got[1].lines[1].points.size(), 4u);
    EXPECT_EQ(got[1].lines[1].points.front().x, 50);
    EXPECT_EQ(got[1].lines[1].points.back().x, 90);
    for (const GgiDraw &d : got) {
        for (const auto &l : d.lines) {
            for (const tagGPOINT &p : l.points) {
                EXPECT_TRUE(p.x >= 0 && p.x < 400 && p.y >= 0 && p.y < 400) << p.x << "," << p.y;
            }
        }
    }
}

TEST_F(RouteLineTest, NothingIsDrawnForANullPathOrARouteCountBelowOne)
{
    draw(chain({0x20}));
    ASSERT_EQ(polylineCalls().size(), 2u);
    navi::test::ggiDraws().clear();
    MAPROUTE_DrawRoute(nullptr, nullptr, 1, 1);
    MAPROUTE_DrawRoute(nullptr, &path_, 0, 1);
    EXPECT_TRUE(polylineCalls().empty());
}

/* ---- The frame buffer of the route -------------------------------------------------------------- */

// The junction zoom's map object draws its route into the zoom's own frame
// buffer (where its turn arrow and marks go), clipped to that buffer; the
// main object, and no object, into the main frame buffer.
TEST_F(RouteLineTest, TheZoomObjectsRouteGoesIntoTheZoomBufferClippedToIt)
{
    // Sizes only: the recording graphics interface keeps the calls.
    tagGBITMAP mainBuffer;
    tagGBITMAP zoomBuffer;
    std::memset(&mainBuffer, 0, sizeof(mainBuffer));
    std::memset(&zoomBuffer, 0, sizeof(zoomBuffer));
    mainBuffer.nWidth = 80;
    mainBuffer.nHeight = 48;
    zoomBuffer.nWidth = 40;
    zoomBuffer.nHeight = 24;
    tagGBITMAP *keptMain = g_pstViewData->pstFrameBuffer;
    tagGBITMAP *keptZoom = g_pstViewData->stFrame.pstZoomBuffer;
    void *keptObject = g_pstViewData->apMapObj[12];
    int32_t zoomObject = 0;
    int32_t otherObject = 0;
    g_pstViewData->pstFrameBuffer = &mainBuffer;
    g_pstViewData->stFrame.pstZoomBuffer = &zoomBuffer;
    g_pstViewData->apMapObj[12] = &zoomObject;
    struct Case {
        const char *name;
        void *object;
        const tagGBITMAP *target;
        tagGRECT clip;
    };
    const Case cases[] = {
        {"no object", nullptr, &mainBuffer, {0, 0, 79, 47}},
        {"another object", &otherObject, &mainBuffer, {0, 0, 79, 47}},
        {"the zoom's object", &zoomObject, &zoomBuffer, {0, 0, 39, 23}},
    };
    for (const Case &c : cases) {
        // Two ahead links along y = 50 from x = 10 (the drawer projects them in place).
        const std::vector<Link> links = chain({0x20, 0x20});
        points_.assign(links.size(), {});
        recs_.assign(links.size(), {});
        for (size_t k = 0; k < links.size(); ++k) {
            for (const tagGPOINT &p : links[k].screen) points_[k].push_back(drawingOf(p));
            std::memset(&recs_[k], 0, sizeof(recs_[k]));
            recs_[k].ucAttr = links[k].attr;
            recs_[k].nCount = static_cast<int32_t>(points_[k].size());
            recs_[k].pstPoints = points_[k].data();
        }
        std::memset(&path_, 0, sizeof(path_));
        path_.nLines = static_cast<int32_t>(recs_.size());
        path_.pstLines = recs_.data();
        navi::test::ggiDraws().clear();
        MAPROUTE_DrawRoute(c.object, &path_, 1, 1);
        const std::vector<GgiDraw> got = polylineCalls();
        ASSERT_EQ(got.size(), 2u) << c.name;   // border and fill
        for (const GgiDraw &d : got) {
            EXPECT_EQ(d.attr.pstTarget, c.target) << c.name;
            EXPECT_EQ(d.attr.stClipRect.left, c.clip.left) << c.name;
            EXPECT_EQ(d.attr.stClipRect.top, c.clip.top) << c.name;
            EXPECT_EQ(d.attr.stClipRect.right, c.clip.right) << c.name;
            EXPECT_EQ(d.attr.stClipRect.bottom, c.clip.bottom) << c.name;
            ASSERT_EQ(d.lines.size(), 1u) << c.name;
            ASSERT_EQ(d.lines[0].points.size(), 4u) << c.name;
            EXPECT_EQ(d.lines[0].points.front().x, 10) << c.name;
            EXPECT_EQ(d.lines[0].points.back().x, 50) << c.name;
        }
    }
    g_pstViewData->pstFrameBuffer = keptMain;
    g_pstViewData->stFrame.pstZoomBuffer = keptZoom;
    g_pstViewData->apMapObj[12] = keptObject;
}

}  // namespace
