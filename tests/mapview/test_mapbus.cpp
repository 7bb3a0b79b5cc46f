// The bus layer over the recording graphics interface: legs and walks,
// stations, flags and car, and the station-name bubble, on routes of the
// test writer (bus_route_writer.h). The started map view gives the per-view
// data and an 80 x 48 main view whose scene fake puts a map point at
// (40 + dx / 10, 24 - dy / 10) from the view's centre; this suite's own
// pub_LinetoLine projects whole polylines the same way (one piece, float bit
// patterns, unless a test scripts pieces). Palette widths come from a theme
// written here with known values; colours from the theme writer's table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapbus.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/scene/transform.h"
#include "Engine/map/view/theme_format.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/bus_route_writer.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/fake_pictures.h"
#include "tools/gresource/gresourcewriter.h"
#include "tools/theme/themewriter.h"

namespace {

namespace tw = navi::themewriter;
using navi::test::BusRouteWriter;
using navi::test::drawnBitmaps;
using navi::test::drawnTexts;
using navi::test::ggiDraws;

constexpr int32_t kCx = 11961500;
constexpr int32_t kCy = 57700600;

// Widths written into the theme (bytes 0 and 1 of the line and name rows).
constexpr int32_t kLineWidth = 12;
constexpr int32_t kBorderWidth = 30;
constexpr int32_t kNameSmall = 14;
constexpr int32_t kNameMedium = 20;

// pub_LinetoLine of this suite: piece sizes scripted by a test (empty: one
// piece of all points).
std::vector<int32_t> s_pieces;
std::vector<tagGPOINT> s_lineOut;

float floatOf(int32_t bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
int32_t bitsOf(float f)
{
    int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The harness's geometry of the 80 x 48 main view.
float sx(int32_t x) { return 40.0f + static_cast<float>(x - kCx) / 10.0f; }
float sy(int32_t y) { return 24.0f - static_cast<float>(y - kCy) / 10.0f; }

}  // namespace

int32_t pub_LinetoLine(void *mapObj, void *points, int32_t count, void *out, int32_t *pieces)
{
    navi::fake::record("pub_LinetoLine", {navi::fake::argPtr(mapObj), navi::fake::arg(count)});
    const auto *in = static_cast<const tagGPOINT *>(points);
    if (in == nullptr || out == nullptr || pieces == nullptr || count < 1) {
        return 0;
    }
    s_lineOut.clear();
    for (int32_t i = 0; i < count; ++i) {
        s_lineOut.push_back({bitsOf(sx(in[i].x)), bitsOf(sy(in[i].y)), 0});
    }
    *static_cast<tagGPOINT **>(out) = s_lineOut.data();
    if (s_pieces.empty()) {
        pieces[0] = count;
        return 1;
    }
    for (size_t p = 0; p < s_pieces.size(); ++p) {
        pieces[p] = s_pieces[p];
    }
    return static_cast<int32_t>(s_pieces.size());
}

namespace {

// A theme file image (row = key) with the bus rows' widths set at every level.
std::vector<uint8_t> busTheme(bool gl, int32_t nameSmall, int32_t nameMedium, int32_t border)
{
    tw::ThemeOptions options;
    options.indexTable = false;
    options.gl = gl;
    tw::FileImage file = tw::buildThemes(options);
    auto setWidth = [&](int32_t key, int32_t byte, int32_t value) {
        for (tw::SetImage &set : file.sets) {
            for (int32_t level = 0; level < GMAP_LEVEL_COUNT; ++level) {
                const auto at = static_cast<size_t>(navi::theme::themeWidthOffset(key, byte, level));
                if (at < set.widths.size()) {
                    set.widths[at] = static_cast<uint8_t>(value);
                }
            }
        }
    };
    setWidth(GMAPBUS_ENTRY_LINE, 0, kLineWidth);
    setWidth(GMAPBUS_ENTRY_LINE, 1, border);
    setWidth(GMAPBUS_ENTRY_NAME, 0, nameSmall);
    setWidth(GMAPBUS_ENTRY_NAME, 1, nameMedium);
    return tw::encode(file);
}

class MapBusTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        start(kNameSmall, kNameMedium);
    }

    void start(int32_t nameSmall, int32_t nameMedium, int32_t border = kBorderWidth)
    {
        if (started_) {
            stopMapView();
        }
        const std::string res = root_ + "PathorRes/";
        ASSERT_TRUE(tw::saveFile(res + "theme.dat", busTheme(false, nameSmall, nameMedium, border)));
        ASSERT_TRUE(tw::saveFile(res + "theme_gl.dat", busTheme(true, nameSmall, nameMedium, border)));
        ASSERT_EQ(startMapView(), 0);
        obj_ = MAPDATA_GetMainObject();
        ASSERT_NE(obj_, nullptr);
        g_pstViewData->eCurViewType = GMAPVIEW_TYPE_MAIN;
        g_pstViewData->stAdjustPoint = {kCx, kCy};
        setParam(G_MAP_BUS_MODE, 2);
        setParam(G_MAP_PLAIN_MODE, 0);
        // Anti-aliased dashes (mode 1) unless a test asks for plain ones.
        setParam(G_MAP_DASH_ANTIALIAS, 0);
        setParam(G_SYS_LANGUAGE, 0);
        // The car stands 50 east and 30 north of the centre with a valid fix.
        g_pstLocCar->stCoord = {kCx + 50, kCy + 30};
        g_pstLocCar->bFixValid = 1;
        clearLog();
    }

    void TearDown() override
    {
        s_pieces.clear();
        MapViewTest::TearDown();
    }

    tagGBITMAP *picture(uint32_t id, int32_t w, int32_t h, std::vector<tagGRECT> layout = {})
    {
        return pictures_.add(static_cast<int32_t>(id), w, h, std::move(layout));
    }

    // Empties the log and the recorded drawing, keeping pictures, the query's
    // ends and the car.
    void clearLog()
    {
        const tagGLOCCAR keep = *g_pstLocCar;
        navi::fake::reset();
        *g_pstLocCar = keep;
        pictures_.registerAll();
        navi::fake::setBusStartAndDest(start_, dest_);
    }

    void ends(tagGCOORD start, tagGCOORD dest)
    {
        start_ = start;
        dest_ = dest;
        navi::fake::setBusStartAndDest(start, dest);
    }

    void show(tagGBUSROUTE *route) { MAPPUB_SetBusLineData(route); }

    static std::vector<navi::test::GgiDraw> lines()
    {
        std::vector<navi::test::GgiDraw> out;
        for (const auto &d : ggiDraws()) {
            if (d.name == "GGI_DrawPolylines") {
                out.push_back(d);
            }
        }
        return out;
    }

    // The screen points of a drawn polyline (whole pixels).
    static std::vector<std::pair<int32_t, int32_t>> pointsOf(const navi::test::GgiDraw &d)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const tagGPOINT &p : d.lines.at(0).points) {
            out.emplace_back(p.x, p.y);
        }
        return out;
    }
    static std::vector<std::pair<int32_t, int32_t>> expected(const std::vector<tagGPOINT> &map)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const tagGPOINT &p : map) {
            out.emplace_back(static_cast<int32_t>(sx(p.x)), static_cast<int32_t>(sy(p.y)));
        }
        return out;
    }

    static std::vector<navi::test::DrawnBitmap> drawnOf(uint32_t id)
    {
        std::vector<navi::test::DrawnBitmap> out;
        for (const auto &b : drawnBitmaps()) {
            if (b.bitmap != nullptr && b.bitmap->nID == static_cast<int32_t>(id)) {
                out.push_back(b);
            }
        }
        return out;
    }

    static tw::Rgba colour(int32_t key, int32_t slot)
    {
        return tw::styledColour(0, false, key, slot, g_pstViewData->lScaleLevel);
    }
    static void expectRgb(const tagGRGBA &got, const tw::Rgba &want)
    {
        EXPECT_EQ(got.r, want.r);
        EXPECT_EQ(got.g, want.g);
        EXPECT_EQ(got.b, want.b);
    }

    static void showStation(const std::u16string &name, int32_t x, int32_t y)
    {
        tagBUSSTATIONINFO info{};
        info.lKind = GBUS_STATION_FIRST;
        info.x = x;
        info.y = y;
        std::memcpy(info.szText, name.data(), sizeof(GCHAR) * std::min<size_t>(name.size(), 63));
        ASSERT_EQ(MAPPUB_SetBusStationInfo(&info), 1);
    }

    // The sample bubble's geometry: 120 x 56, reference and tail x at 60.
    tagGBITMAP *bubble(bool withLayout = true)
    {
        std::vector<tagGRECT> layout;
        if (withLayout) {
            layout = {{60, 0, 60, 0},     {10, 8, 110, 36},  {10, 4, 110, 22}, {10, 22, 110, 40},
                      {10, 2, 110, 15},  {10, 15, 110, 28}, {10, 28, 110, 41}};
        }
        return picture(GMAPBUS_PIC_BUBBLE, 120, 56, layout);
    }

    void *obj_ = nullptr;
    tagGCOORD start_ = {0, 0};
    tagGCOORD dest_ = {0, 0};
    navi::test::FakePictures pictures_;
};

/* ---- Legs and walks ------------------------------------------------------------------------- */

// Two rides: walk from the query start to ride 1, ride 1 in two passes, the
// walk from ride 2 to the destination, the transfer walk, ride 2. Walks are
// dashed 10/5 in the border colour at the border width, then solid in the line
// colour at the line width; legs are border then line over the arrow pattern.
TEST_F(MapBusTest, TwoRidesDrawWalksAndLegsInTwoPasses)
{
    tagGBITMAP *arrow = picture(GMAPBUS_PIC_LEG_PATTERN, 16, 4);
    tagGBITMAP *walk = picture(GMAPBUS_PIC_WALK_PATTERN, 24, 4);
    // Two streets of the view: east along y + 100, then south along x + 100.
    const auto ride1 = BusRouteWriter::street(kCx - 300, kCy + 100, 100, 0, 4);
    const auto ride2 = BusRouteWriter::street(kCx + 100, kCy + 50, 0, -50, 4);
    BusRouteWriter w;
    w.ride(ride1).ride(ride2);
    tagGBUSROUTE *route = w.route();
    const tagGCOORD start = {kCx - 350, kCy + 200};
    const tagGCOORD dest = {kCx + 300, kCy - 200};
    ends(start, dest);
    show(route);
    clearLog();
    MAPBUS_DrawBusLine(obj_, route, 1);

    const auto drawn = lines();
    ASSERT_EQ(drawn.size(), 10u);
    const std::vector<tagGPOINT> walkIn = {{start.x, start.y, 0}, ride1.front()};
    const std::vector<tagGPOINT> walkOut = {ride2.back(), {dest.x, dest.y, 0}};
    const std::vector<tagGPOINT> transfer = {ride1.back(), ride2.front()};
    const std::vector<std::vector<tagGPOINT>> order = {walkIn, walkIn, ride1, ride1, walkOut,
                                                       walkOut, transfer, transfer, ride2, ride2};
    const bool isWalk[10] = {true, true, false, false, true, true, true, true, false, false};
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        const tagGGILINEATTR &l = drawn[i].attr.stLine;
        EXPECT_EQ(pointsOf(drawn[i]), expected(order[i]));
        EXPECT_EQ(drawn[i].attr.eDrawMode, GGI_DRAW_SCREEN);
        const bool border = i % 2 == 0;
        EXPECT_EQ(l.bBorder, border ? 1 : 0);
        EXPECT_EQ(l.nWidth, border ? kBorderWidth : kLineWidth);
        expectRgb(border ? l.stBorderColor : l.stColor, colour(GMAPBUS_ENTRY_LINE, border ? 1 : 0));
        EXPECT_EQ(l.pstTexture, isWalk[i] ? walk : arrow);
        if (isWalk[i] && border) {
            EXPECT_EQ(l.eLineStyle, 1);
            EXPECT_EQ(drawn[i].dash, (std::vector<int32_t>{10, 5}));
        } else {
            EXPECT_EQ(l.eLineStyle, GGI_LINE_PLAIN);
            EXPECT_TRUE(drawn[i].dash.empty());
        }
    }
}

TEST_F(MapBusTest, OneLegRouteGetsTwoWalks)
{
    const auto ride = BusRouteWriter::street(kCx - 200, kCy, 100, 0, 5);
    BusRouteWriter w;
    w.ride(ride, {2});
    tagGBUSROUTE *route = w.route();
    const tagGCOORD start = {kCx - 300, kCy - 100};
    const tagGCOORD dest = {kCx + 300, kCy + 100};
    ends(start, dest);
    show(route);
    clearLog();
    MAPBUS_DrawBusLine(nullptr, route, 1);   // null: the main object
    const auto drawn = lines();
    ASSERT_EQ(drawn.size(), 6u);
    // The walk from the start, the walk to the destination (the leg is also
    // the last), then the leg.
    EXPECT_EQ(pointsOf(drawn[0]), expected({{start.x, start.y, 0}, ride.front()}));
    EXPECT_EQ(pointsOf(drawn[2]), expected({ride.back(), {dest.x, dest.y, 0}}));
    EXPECT_EQ(pointsOf(drawn[4]), expected(ride));
    int32_t dashed = 0;
    for (const auto &d : drawn) {
        dashed += d.dash.empty() ? 0 : 1;
    }
    EXPECT_EQ(dashed, 2);
}

// The leg loop ends at the first leg with fewer than two shape points: the
// legs after it are not drawn, nor the walk to the destination (that belongs
// to the last leg).
TEST_F(MapBusTest, ALegWithoutTwoShapePointsEndsTheLoop)
{
    struct Case {
        const char *name;
        std::vector<int32_t> shapePoints;   // per leg
        size_t draws;                       // polylines drawn
    };
    const std::vector<Case> cases = {
        {"one-point second leg", {4, 1, 4}, 4},         // start walk + leg 1
        {"empty second leg", {4, 0, 4}, 4},
        {"one-point first leg", {1, 4}, 0},
        {"one-point last leg", {4, 4, 1}, 8},          // legs 1 and 2 with their walks; no destination walk
        {"all whole", {3, 3}, 10},
    };
    ends({kCx - 390, kCy}, {kCx + 390, kCy});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BusRouteWriter w;
        for (size_t i = 0; i < c.shapePoints.size(); ++i) {
            w.ride(BusRouteWriter::street(kCx - 300 + 200 * static_cast<int32_t>(i), kCy - 100, 50, 0,
                                          c.shapePoints[i]));
        }
        tagGBUSROUTE *route = w.route();
        show(route);
        clearLog();
        MAPBUS_DrawBusLine(obj_, route, 1);
        EXPECT_EQ(lines().size(), c.draws);
    }
}

TEST_F(MapBusTest, NothingWithoutTheBusModeOrARoute)
{
    const auto ride = BusRouteWriter::street(kCx - 200, kCy, 100, 0, 3);
    BusRouteWriter w;
    w.ride(ride);
    tagGBUSROUTE *route = w.route();
    ends({kCx - 300, kCy}, {kCx + 300, kCy});
    struct Case {
        const char *name;
        int32_t plain, busMode;
        bool set;
        bool passRoute;
        int32_t count;
    };
    const Case cases[] = {
        {"plain map", 1, 2, true, true, 1},  {"bus mode 1", 0, 1, true, true, 1},
        {"bus mode 0", 0, 0, true, true, 1}, {"no route set", 0, 2, false, true, 1},
        {"null route", 0, 2, true, false, 1}, {"count 0", 0, 2, true, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setParam(G_MAP_PLAIN_MODE, c.plain);
        setParam(G_MAP_BUS_MODE, c.busMode);
        show(c.set ? route : nullptr);
        clearLog();
        MAPBUS_DrawBusLine(obj_, c.passRoute ? route : nullptr, c.count);
        EXPECT_TRUE(lines().empty());
    }
    // Stations, flags and bubble also need bus mode 2.
    setParam(G_MAP_PLAIN_MODE, 0);
    setParam(G_MAP_BUS_MODE, 1);
    show(route);
    picture(GMAPBUS_PIC_STATION_FIRST, 16, 16);
    picture(GMAPBUS_PIC_START, 24, 32);
    bubble();
    showStation(u"Stop", kCx, kCy);
    clearLog();
    MAPBUS_DrawBusInfo(obj_, route, 1);
    EXPECT_TRUE(drawnBitmaps().empty());
    EXPECT_TRUE(drawnTexts().empty());
}

// Plain dashes (mode 2, screen drawing) narrow the border by the scale
// level: -4, -6 at 13, -10 at 14; a result below 7 becomes 6. Anti-aliased
// dashes (mode 1) keep the border width.
TEST_F(MapBusTest, PlainDashWidthFollowsTheLevel)
{
    struct Case {
        int32_t border, level, dashMode, width;
    };
    const Case cases[] = {
        {kBorderWidth, 10, 2, kBorderWidth - 4}, {kBorderWidth, 13, 2, kBorderWidth - 6},
        {kBorderWidth, 14, 2, kBorderWidth - 10}, {kBorderWidth, 14, 1, kBorderWidth},
        {11, 5, 2, 7},  {10, 5, 2, 6},  {12, 13, 2, 6},  {16, 14, 2, 6},  {17, 14, 2, 7},
    };
    const tagGPOINT walk[2] = {{kCx - 100, kCy, 0}, {kCx + 100, kCy, 0}};
    int32_t border = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.border << " " << c.level << " " << c.dashMode);
        if (c.border != border) {
            start(kNameSmall, kNameMedium, c.border);
            border = c.border;
        }
        setParam(G_MAP_DASH_ANTIALIAS, c.dashMode == 1 ? 0 : 1);
        g_pstViewData->lScaleLevel = c.level;
        clearLog();
        MAPBUS_DrawDottedLine(obj_, walk, 2);
        const auto drawn = lines();
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].attr.stLine.eLineStyle, c.dashMode);
        EXPECT_EQ(drawn[0].attr.stLine.nWidth, c.width);
        EXPECT_EQ(drawn[0].dash, (std::vector<int32_t>{10, 5}));
        EXPECT_EQ(drawn[1].attr.stLine.nWidth, kLineWidth);
        EXPECT_EQ(drawn[1].attr.stLine.eLineStyle, GGI_LINE_PLAIN);
    }
}

// Under OpenGL the shape is not projected: it is drawn in 3D relative to the
// prepared object's reference position (reference x - x, y - reference y).
TEST_F(MapBusTest, OpenGLLegsAreRelativeToTheReferencePosition)
{
    const auto ride = BusRouteWriter::street(kCx - 200, kCy + 30, 70, -20, 3);
    BusRouteWriter w;
    w.ride(ride);
    tagGBUSROUTE *route = w.route();
    ends({kCx - 300, kCy}, {kCx + 300, kCy});
    show(route);
    g_pstPub->stState.bOpenGL = 1;
    tagGMAPOBJINFO &info = g_pstViewData->stFrame.stObjInfo;
    info.nCenterX = kCx + 55;
    info.nCenterY = kCy - 45;
    clearLog();
    MAPBUS_DrawBusLine(obj_, route, 1);
    EXPECT_EQ(navi::fake::callCount("pub_LinetoLine"), 0);
    const auto drawn = lines();
    ASSERT_EQ(drawn.size(), 6u);
    const auto &leg = drawn[4].lines.at(0).points;   // after the two walks
    ASSERT_EQ(leg.size(), ride.size());
    for (size_t i = 0; i < ride.size(); ++i) {
        EXPECT_EQ(leg[i].x, info.nCenterX - ride[i].x);
        EXPECT_EQ(leg[i].y, ride[i].y - info.nCenterY);
    }
    for (const auto &d : drawn) {
        EXPECT_EQ(d.attr.eDrawMode, GGI_DRAW_3D);
    }
    // The walk from the start: (ref x - start x, start y - ref y).
    const auto &walk = drawn[0].lines.at(0).points;
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(walk[0].x, info.nCenterX - (kCx - 300));
    EXPECT_EQ(walk[0].y, kCy - info.nCenterY);
}

// Screen pieces: each with at least two points gets both passes; whole pixels
// unless anti-aliasing keeps the float bit patterns.
TEST_F(MapBusTest, ClippedPiecesOfTwoPointsOrMoreAreDrawn)
{
    const auto ride = BusRouteWriter::street(kCx - 200, kCy, 50, 5, 5);
    BusRouteWriter w;
    w.ride(ride);
    tagGBUSROUTE *route = w.route();
    show(route);
    ends({0, 0}, {0, 0});   // no query ends: no walks
    s_pieces = {2, 1, 2};
    clearLog();
    MAPBUS_DrawBusLine(obj_, route, 1);
    auto drawn = lines();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(pointsOf(drawn[0]), expected({ride[0], ride[1]}));
    EXPECT_EQ(pointsOf(drawn[2]), expected({ride[3], ride[4]}));

    setParam(G_MAP_ANTIALIAS, 1);
    s_pieces.clear();
    clearLog();
    MAPBUS_DrawBusLine(obj_, route, 1);
    drawn = lines();
    ASSERT_EQ(drawn.size(), 2u);
    const auto &pts = drawn[0].lines.at(0).points;
    ASSERT_EQ(pts.size(), ride.size());
    for (size_t i = 0; i < ride.size(); ++i) {
        EXPECT_FLOAT_EQ(floatOf(pts[i].x), sx(ride[i].x));
        EXPECT_FLOAT_EQ(floatOf(pts[i].y), sy(ride[i].y));
    }
}

// Broken routes draw nothing (or only their sound part) and never crash.
TEST_F(MapBusTest, BrokenRoutesAreRefused)
{
    picture(GMAPBUS_PIC_STATION_FIRST, 16, 16);
    ends({kCx - 300, kCy}, {kCx + 300, kCy});
    tagGBUSROUTE noLegs = {2, nullptr};
    tagGBUSLEG legs[1] = {{3, nullptr, 4, nullptr}};   // counts without arrays
    tagGBUSROUTE nullArrays = {1, legs};
    BusRouteWriter w;
    w.ride(BusRouteWriter::street(kCx - 100, kCy, 100, 0, 3));
    tagGBUSROUTE negative = *w.route();
    negative.nLegCount = -1;
    for (tagGBUSROUTE *route : {&noLegs, &nullArrays, &negative}) {
        show(route);
        clearLog();
        MAPBUS_DrawBusLine(obj_, route, 1);
        MAPBUS_DrawBusInfo(obj_, route, 1);
        EXPECT_TRUE(lines().empty());
        EXPECT_TRUE(drawnOf(GMAPBUS_PIC_STATION_FIRST).empty());
    }
    // A walk of fewer than two points, or none.
    const tagGPOINT one[1] = {{kCx, kCy, 0}};
    clearLog();
    MAPBUS_DrawDottedLine(obj_, one, 1);
    MAPBUS_DrawDottedLine(obj_, nullptr, 2);
    EXPECT_TRUE(lines().empty());
}

/* ---- Stations --------------------------------------------------------------------------------- */

// Kinds 0 and 1 always, kind 3 only first (0x0F010105) or last (0x0F010104)
// of its leg; kind 2 and a mid-leg kind 3 are skipped, as is a station off
// the view. Centred on the screen point with integer half sizes.
TEST_F(MapBusTest, StationsByKindAndPlaceInTheLeg)
{
    const uint32_t ids[] = {GMAPBUS_PIC_STATION_FIRST, GMAPBUS_PIC_STATION_LAST, GMAPBUS_PIC_TRANSFER,
                            GMAPBUS_PIC_TRANSFER_END};
    for (uint32_t id : ids) {
        picture(id, 15, 13);
    }
    const auto shape1 = BusRouteWriter::street(kCx - 300, kCy, 100, 0, 4);
    const auto shape2 = BusRouteWriter::street(kCx + 100, kCy - 20, 0, -50, 4);
    BusRouteWriter w;
    w.leg(shape1, {{0, kCx - 300, kCy},
                   {2, kCx - 200, kCy},
                   {3, kCx - 100, kCy},   // mid-leg transfer: skipped
                   {3, kCx, kCy}})        // ends the leg
        .leg(shape2, {{3, kCx + 100, kCy - 20},
                      {1, kCx + 5000, kCy},   // off the view: skipped
                      {4, kCx + 100, kCy - 70},
                      {1, kCx + 100, kCy - 170}});
    tagGBUSROUTE *route = w.route();
    show(route);
    clearLog();
    MAPBUS_DrawBusStation(obj_, route, 1);
    struct Want {
        uint32_t id;
        int32_t x, y;
    };
    const Want want[] = {{GMAPBUS_PIC_STATION_FIRST, kCx - 300, kCy},
                         {GMAPBUS_PIC_TRANSFER_END, kCx, kCy},
                         {GMAPBUS_PIC_TRANSFER, kCx + 100, kCy - 20},
                         {GMAPBUS_PIC_STATION_LAST, kCx + 100, kCy - 170}};
    const auto &drawn = drawnBitmaps();
    ASSERT_EQ(drawn.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].bitmap->nID, static_cast<int32_t>(want[i].id));
        const float x = sx(want[i].x);
        const float y = sy(want[i].y);
        ASSERT_EQ(drawn[i].dst.size(), 1u);
        EXPECT_FLOAT_EQ(drawn[i].dst[0].left, x - 7);
        EXPECT_FLOAT_EQ(drawn[i].dst[0].top, y - 6);
        EXPECT_FLOAT_EQ(drawn[i].dst[0].right, x + 7);
        EXPECT_FLOAT_EQ(drawn[i].dst[0].bottom, y + 6);
    }
}

// Under OpenGL the picture's top-left corner is on the point: 5/8 of its
// size, full size in the pitched view.
TEST_F(MapBusTest, OpenGLStationsAreFiveEighthsUnlessPitched)
{
    picture(GMAPBUS_PIC_STATION_FIRST, 16, 12);
    BusRouteWriter w;
    w.ride(BusRouteWriter::street(kCx - 100, kCy + 50, 100, 0, 3));
    tagGBUSROUTE *route = w.route();
    g_pstPub->stState.bOpenGL = 1;
    for (int32_t mode : {GMAP_VIEWMODE_NORTHUP, GMAP_VIEWMODE_3D}) {
        g_pstViewData->stFrame.eFrameViewMode = mode;
        clearLog();
        MAPBUS_DrawBusStation(obj_, route, 1);
        const auto first = drawnOf(GMAPBUS_PIC_STATION_FIRST);
        ASSERT_EQ(first.size(), 1u);
        const float x = sx(kCx - 100);
        const float y = sy(kCy + 50);
        const float w16 = mode == GMAP_VIEWMODE_3D ? 16.0f : 10.0f;   // 16 x 5 / 8
        const float h12 = mode == GMAP_VIEWMODE_3D ? 12.0f : 7.0f;    // 12 x 5 / 8 = 7.5 -> 7
        EXPECT_FLOAT_EQ(first[0].dst[0].left, x);
        EXPECT_FLOAT_EQ(first[0].dst[0].top, y);
        EXPECT_FLOAT_EQ(first[0].dst[0].right, x + w16);
        EXPECT_FLOAT_EQ(first[0].dst[0].bottom, y + h12);
    }
}

/* ---- Flags and car ------------------------------------------------------------------------------ */

TEST_F(MapBusTest, FlagsAndCarStandOnTheirHotSpots)
{
    picture(GMAPBUS_PIC_START, 24, 32, {{3, 31, 0, 0}});
    picture(GMAPBUS_PIC_DEST, 20, 30);                  // no layout: (5, height - 5)
    picture(GMAPBUS_PIC_CAR, 24, 20);                   // no layout: (width / 4, height)
    BusRouteWriter w;
    w.ride(BusRouteWriter::street(kCx - 100, kCy, 100, 0, 3));
    show(w.route());
    const tagGCOORD start = {kCx - 200, kCy + 100};
    const tagGCOORD dest = {kCx + 200, kCy - 100};
    ends(start, dest);
    tagGMAPCARINFO car{};
    ASSERT_EQ(MAPPUB_GetCarInfoEx(obj_, &car), 0);
    ASSERT_GT(sx(car.stCoord.x), 0.0f);
    ASSERT_LT(sx(car.stCoord.x), 80.0f);
    clearLog();
    MAPBUS_DrawBusPostion(obj_, 0);
    const auto s = drawnOf(GMAPBUS_PIC_START);
    const auto d = drawnOf(GMAPBUS_PIC_DEST);
    const auto c = drawnOf(GMAPBUS_PIC_CAR);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_FLOAT_EQ(s[0].dst[0].left, sx(start.x) - 3);
    EXPECT_FLOAT_EQ(s[0].dst[0].top, sy(start.y) - 31);
    EXPECT_FLOAT_EQ(s[0].dst[0].right, sx(start.x) - 3 + 24);
    EXPECT_FLOAT_EQ(d[0].dst[0].left, sx(dest.x) - 5);
    EXPECT_FLOAT_EQ(d[0].dst[0].top, sy(dest.y) - 25);
    EXPECT_FLOAT_EQ(d[0].dst[0].bottom, sy(dest.y) - 25 + 30);
    EXPECT_FLOAT_EQ(c[0].dst[0].left, sx(car.stCoord.x) - 6);
    EXPECT_FLOAT_EQ(c[0].dst[0].top, sy(car.stCoord.y) - 20);

    // A start off the view is not drawn; the destination still is.
    ends({kCx - 9000, kCy}, dest);
    clearLog();
    MAPBUS_DrawBusPostion(obj_, 0);
    EXPECT_TRUE(drawnOf(GMAPBUS_PIC_START).empty());
    EXPECT_EQ(drawnOf(GMAPBUS_PIC_DEST).size(), 1u);
}

// DrawBusInfo draws the car in the main, POI, SP and bus views only.
TEST_F(MapBusTest, TheCarOnlyInTheMainPoiSpAndBusViews)
{
    picture(GMAPBUS_PIC_CAR, 24, 20, {{12, 10, 0, 0}});
    BusRouteWriter w;
    w.ride(BusRouteWriter::street(kCx - 100, kCy, 100, 0, 3));
    tagGBUSROUTE *route = w.route();
    show(route);
    ends({kCx - 200, kCy}, {kCx + 200, kCy});
    for (int32_t type = 0; type <= 14; ++type) {
        SCOPED_TRACE(type);
        g_pstViewData->eCurViewType = type;
        clearLog();
        MAPBUS_DrawBusInfo(obj_, route, 1);
        const bool car = type == 0 || type == 4 || type == 5 || type == 10;
        EXPECT_EQ(drawnOf(GMAPBUS_PIC_CAR).size(), car ? 1u : 0u);
    }
}

/* ---- Name bubble ---------------------------------------------------------------------------------- */

// The bubble stands on the station with its tail at the station's x; a name
// of 11 units in a 100-pixel box at font 14 (7 a line) takes two lines, each
// centred in its box, in the name colours, format 18.
TEST_F(MapBusTest, BubbleStandsOnTheStationWithTheNameInItsBoxes)
{
    bubble();
    const int32_t x = kCx - 50;
    const int32_t y = kCy - 100;
    showStation(u"ABCDEFGHIJK", x, y);
    clearLog();
    MAPBUS_DrawBusStationName(obj_);
    const auto b = drawnOf(GMAPBUS_PIC_BUBBLE);
    ASSERT_EQ(b.size(), 1u);
    const float left = sx(x) - 60.0f;   // tail x 60 on the station
    const float top = sy(y) - 56.0f;
    EXPECT_FLOAT_EQ(b[0].dst[0].left, left);
    EXPECT_FLOAT_EQ(b[0].dst[0].top, top);
    EXPECT_FLOAT_EQ(b[0].dst[0].right, left + 120.0f);
    EXPECT_FLOAT_EQ(b[0].dst[0].bottom, sy(y));
    const auto &t = drawnTexts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].lines, (std::vector<std::u16string>{u"ABCDEFG"}));
    EXPECT_EQ(t[1].lines, (std::vector<std::u16string>{u"HIJK"}));
    EXPECT_FLOAT_EQ(t[0].x, left + 60.0f);
    EXPECT_FLOAT_EQ(t[0].y, top + 13.0f);    // box 4..22
    EXPECT_FLOAT_EQ(t[1].x, left + 60.0f);
    EXPECT_FLOAT_EQ(t[1].y, top + 31.0f);    // box 22..40
    for (const auto &item : t) {
        EXPECT_EQ(item.attr.stText.nFontHeight, kNameSmall);
        EXPECT_EQ(item.attr.stText.nAlign, 18);
        EXPECT_FLOAT_EQ(item.attr.stText.fGLScale, 1.0f);
        expectRgb(item.attr.stText.stTextColour, colour(GMAPBUS_ENTRY_NAME, 0));
        expectRgb(item.attr.stText.stHaloColour, colour(GMAPBUS_ENTRY_NAME, 1));
    }
}

// Lines per layout and the padded one-character last line (font 14, 7 a line).
TEST_F(MapBusTest, LinesPerLayoutAndAOneCharacterLastLineIsPadded)
{
    bubble();
    struct Case {
        std::u16string name;
        std::vector<std::u16string> lines;
        std::vector<float> centreRows;   // box centres relative to the bubble's top
    };
    const std::vector<Case> cases = {
        {u"X", {u" X "}, {22.0f}},
        {u"Bus 42", {u"Bus 42"}, {22.0f}},
        {u"ABCDEFGH", {u"ABCDEFG", u" H "}, {13.0f, 31.0f}},
        {u"ABCDEFGHIJKLMNO", {u"ABCDEFG", u"HIJKLMN", u" O "}, {8.5f, 21.5f, 34.5f}},
        {u"ABCDEFGHIJKLMNOPQRST", {u"ABCDEFG", u"HIJKLMN", u"OPQRST"}, {8.5f, 21.5f, 34.5f}},
    };
    const int32_t x = kCx;
    const int32_t y = kCy - 150;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        showStation(c.name, x, y);
        clearLog();
        MAPBUS_DrawBusStationName(obj_);
        const auto &t = drawnTexts();
        ASSERT_EQ(t.size(), c.lines.size());
        const float top = sy(y) - 56.0f;
        for (size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].lines, std::vector<std::u16string>{c.lines[i]});
            EXPECT_FLOAT_EQ(t[i].y, top + c.centreRows[i]);
            EXPECT_FLOAT_EQ(t[i].x, sx(x));
        }
    }
}

// The font: byte 0 of entry 145, byte 1 in English; a width below 1 gives 16.
TEST_F(MapBusTest, BubbleFontByLanguageAndDefault)
{
    struct Case {
        int32_t language, small, medium, font;
    };
    const Case cases[] = {
        {0, 14, 20, 14}, {1, 14, 20, 20}, {2, 14, 20, 14}, {1, 14, 0, 16}, {0, 0, 20, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.small << " " << c.medium);
        start(c.small, c.medium);
        setParam(G_SYS_LANGUAGE, c.language);
        bubble();
        showStation(u"Stop", kCx, kCy - 100);
        clearLog();
        MAPBUS_DrawBusStationName(obj_);
        ASSERT_EQ(drawnTexts().size(), 1u);
        EXPECT_EQ(drawnTexts()[0].attr.stText.nFontHeight, c.font);
        EXPECT_EQ(drawnTexts()[0].attr.stText.nFontWidth, c.font);
    }
}

TEST_F(MapBusTest, NoBubbleWithoutAStationOrOffTheView)
{
    bubble();
    const struct {
        const char *name;
        int32_t x, y;
    } cases[] = {{"x 0", 0, kCy}, {"y 0", kCx, 0}, {"negative", -5, kCy}, {"off the view", kCx + 9000, kCy}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        showStation(u"Stop", c.x, c.y);
        clearLog();
        MAPBUS_DrawBusStationName(obj_);
        EXPECT_TRUE(drawnBitmaps().empty());
        EXPECT_TRUE(drawnTexts().empty());
    }
    // Clearing the station: 0, and nothing drawn.
    EXPECT_EQ(MAPPUB_SetBusStationInfo(nullptr), 0);
    EXPECT_EQ(g_pstPub->stState.stBusStation.x, 0);
    clearLog();
    MAPBUS_DrawBusStationName(obj_);
    EXPECT_TRUE(drawnBitmaps().empty());
}

// Layout 4 (three overfull lines of full-width characters): the bubble widens
// by extra x (font + 2); with the layout record and the widening inside the
// room right of the tail (120 - 60 - 10 = 50) the picture is stretched once
// to (width + widening - 20, height) and the text moves by (widening - 20) / 2;
// under OpenGL it is drawn that much wider with the text moved by half of it.
TEST_F(MapBusTest, OverfullNameWidensTheBubble)
{
    bubble();
    // 24 CJK units in lines of 7: r = 3, lines of 8, each 16 half units wide:
    // extra = 8 - 7 = 1, widening 1 x (14 + 2) = 16.
    std::u16string name(24, u'\u4E2D');
    int32_t b1 = 0, b2 = 0, extra = 0;
    const tagGRECT box = {10, 8, 110, 36};
    ASSERT_EQ(MAPPUB_IsRectMaxTextCross(reinterpret_cast<const GCHAR *>(name.c_str()), kNameSmall, 0, &box, &b1, &b2,
                                        &extra),
              4);
    ASSERT_EQ(extra, 1);
    const int32_t widening = 16;
    const int32_t x = kCx;
    const int32_t y = kCy - 150;
    showStation(name, x, y);
    clearLog();
    MAPBUS_DrawBusStationName(obj_);
    bool stretched = false;
    for (const auto &call : navi::fake::calls()) {
        if (call.name == "GGI_StretchBitmap") {
            EXPECT_EQ(call.args, (std::vector<std::string>{"ptr", std::to_string(120 + widening - 20), "56", "1024"}));
            stretched = true;
        }
    }
    EXPECT_TRUE(stretched);
    auto t = drawnTexts();
    ASSERT_EQ(t.size(), 3u);
    // The fake hands the picture back at its size: the tail stays on x.
    const float left = sx(x) - 60.0f;
    EXPECT_FLOAT_EQ(t[0].x, left + 60.0f + static_cast<float>((widening - 20) / 2));
    EXPECT_EQ(t[0].lines[0].size(), 8u);

    g_pstPub->stState.bOpenGL = 1;
    clearLog();
    MAPBUS_DrawBusStationName(obj_);
    EXPECT_EQ(navi::fake::callCount("GGI_StretchBitmap"), 0);
    const auto b = drawnOf(GMAPBUS_PIC_BUBBLE);
    ASSERT_EQ(b.size(), 1u);
    const float glWidth = 120.0f + widening;
    EXPECT_FLOAT_EQ(b[0].dst[0].right - b[0].dst[0].left, glWidth);
    EXPECT_FLOAT_EQ(b[0].dst[0].left, sx(x) - 60.0f);   // half the drawn width minus the tail: tail on x
    t = drawnTexts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_FLOAT_EQ(t[0].x, b[0].dst[0].left + 60.0f + widening / 2);
}

// The stretch requests of a widened bubble in screen drawing (stretch mode
// 1024, target width and height): with the record and a widening beyond the
// room right of the tail, first (width - 15, room), then the remainder; without
// the record (all layout values 0: every name overflows a box of width 0) one
// step to (width + widening - 15, height).
TEST_F(MapBusTest, WideningBeyondTheTailRoomStretchesInTwoSteps)
{
    struct Case {
        const char *name;
        bool record;
        int32_t tail;
        std::u16string text;
        std::vector<std::pair<int32_t, int32_t>> requests;
    };
    const std::u16string wide(24, u'\u4E2D');   // widening 16 (see above)
    const std::vector<Case> cases = {
        {"inside the room", true, 60, wide, {{116, 56}}},                // room 50
        {"beyond the room", true, 100, wide, {{105, 10}, {105, 6}}},      // room 10, remainder 6
        // "Stop" in a box of width 0: lines "St", "", "op", 2 half units
        // each: extra 1, widening 16.
        {"no record", false, 0, u"Stop", {{121, 56}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tagGRECT> layout;
        if (c.record) {
            layout = {{60, 0, c.tail, 0},    {10, 8, 110, 36},  {10, 4, 110, 22}, {10, 22, 110, 40},
                      {10, 2, 110, 15},     {10, 15, 110, 28}, {10, 28, 110, 41}};
        }
        picture(GMAPBUS_PIC_BUBBLE, 120, 56, layout);
        showStation(c.text, kCx, kCy - 150);
        clearLog();
        MAPBUS_DrawBusStationName(obj_);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const auto &call : navi::fake::calls()) {
            if (call.name == "GGI_StretchBitmap") {
                ASSERT_EQ(call.args.size(), 4u);
                EXPECT_EQ(call.args[3], "1024");
                got.emplace_back(std::stoi(call.args[1]), std::stoi(call.args[2]));
            }
        }
        EXPECT_EQ(got, c.requests);
        EXPECT_EQ(drawnOf(GMAPBUS_PIC_BUBBLE).size(), 1u);
    }
}

/* ---- The sample package's bus pictures ----------------------------------------------------------- */

// Every picture the layer reads is in the sample package; flags and car carry
// a hot spot inside the picture; the bubble carries 28 values whose tail is
// its reference x and whose text boxes lie inside its body, the two-line and
// three-line boxes stacked top to bottom.
TEST(MapBusSamplePictures, TheSamplePackageCarriesTheLayoutsTheLayerReads)
{
    const gresource::Package pkg = gresource::SamplePackage();
    auto find = [&](uint32_t id) -> const gresource::Picture * {
        for (const auto &p : pkg.pictures) {
            if (p.id == static_cast<int32_t>(id)) {
                return &p;
            }
        }
        return nullptr;
    };
    for (uint32_t id : {GMAPBUS_PIC_START, GMAPBUS_PIC_DEST, GMAPBUS_PIC_CAR, GMAPBUS_PIC_STATION_LAST,
                        GMAPBUS_PIC_STATION_FIRST, GMAPBUS_PIC_TRANSFER_END, GMAPBUS_PIC_TRANSFER, GMAPBUS_PIC_BUBBLE,
                        GMAPBUS_PIC_LEG_PATTERN, GMAPBUS_PIC_WALK_PATTERN}) {
        EXPECT_NE(find(id), nullptr) << std::hex << id;
    }
    for (uint32_t id : {GMAPBUS_PIC_START, GMAPBUS_PIC_DEST, GMAPBUS_PIC_CAR}) {
        const gresource::Picture *p = find(id);
        ASSERT_NE(p, nullptr);
        ASSERT_GE(p->rects.size(), 1u);
        EXPECT_GE(p->rects[0].left, 0);
        EXPECT_LT(p->rects[0].left, p->width);
        EXPECT_GE(p->rects[0].top, 0);
        EXPECT_LT(p->rects[0].top, p->height);
    }
    const gresource::Picture *b = find(GMAPBUS_PIC_BUBBLE);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->rects.size() * 4, static_cast<size_t>(GMAPBUS_BUBBLE_LAYOUT_INTS));
    EXPECT_EQ(b->rects[0].left, b->width / 2);        // reference x: the middle
    EXPECT_EQ(b->rects[0].right, b->rects[0].left);   // the tail under it
    for (size_t i = 1; i < b->rects.size(); ++i) {
        SCOPED_TRACE(i);
        const gresource::Rect &r = b->rects[i];
        EXPECT_GE(r.left, 0);
        EXPECT_LT(r.left, r.right);
        EXPECT_LE(r.right, b->width);
        EXPECT_GE(r.top, 0);
        EXPECT_LT(r.top, r.bottom);
        EXPECT_LE(r.bottom, b->height);
    }
    EXPECT_LE(b->rects[2].bottom, b->rects[3].top);
    EXPECT_LE(b->rects[4].bottom, b->rects[5].top);
    EXPECT_LE(b->rects[5].bottom, b->rects[6].top);
}

}  // namespace
