// The safety hints over the recording graphics interface: the gate of the
// layer, the on-map icons of the hint slots, the panel hint with its
// stretched picture, the distance digits and the speed-limit digits, and the
// blink flag's sources. The safety state and queries are the user-data
// stand-ins, scripted per test; the started map view gives the per-view data
// and an 80 x 48 main view whose scene fake puts a map point at
// (40 + dx / 10, 24 - dy / 10) from the view's centre. Expected rectangles
// are worked out from the layout numbers by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "Engine/guide/gud_services.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mapsafe.h"
#include "Engine/userdata/udata_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/mapview/mapview_harness.h"
#include "tests/mapview/fake_pictures.h"
#include "tests/mapview/theme_files.h"
using navi::test::WriteThemeFiles;
#include "tools/gresource/gresourcewriter.h"
#include "tools/theme/themewriter.h"

namespace {

using navi::test::drawnBitmaps;

constexpr int32_t kCentreX = 11961500;
constexpr int32_t kCentreY = 57700600;

// The stand-in's pictures: 0x0A000000 | slot << 8 | place << 4 | blink.
int32_t hintId(int32_t slot, int32_t place, int32_t blink = 0)
{
    return 0x0A000000 | (slot << 8) | (place << 4) | blink;
}

// A strip of ten digits of w x h side by side, its layout the digit rectangles.
std::vector<tagGRECT> digits(int32_t w, int32_t h)
{
    std::vector<tagGRECT> r;
    for (int32_t d = 0; d < 10; ++d) {
        r.push_back({d * w, 0, d * w + w, h});
    }
    return r;
}

class MapSafeTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(WriteThemeFiles(root_));
        ASSERT_EQ(startMapView(), 0);
        obj_ = MAPDATA_GetMainObject();
        ASSERT_NE(obj_, nullptr);
        g_pstViewData->stAdjustPoint = {kCentreX, kCentreY};
        g_pstViewData->eCurViewType = GMAPVIEW_TYPE_MAIN;
        setParam(G_SAFE_ON, 1);
        setParam(G_SYS_ORIENTATION, 0);
        setParam(G_SYS_LANGUAGE, 1);
        navi::fake::reset();
        g_pstLocCar->stCoord = {kCentreX, kCentreY};
        scriptSafety();
    }

    void scriptSafety()
    {
        navi::fake::setHook("SAF_GetBitmapID", [](const navi::fake::Call &c) {
            return hintId(std::stoi(c.args[0]), std::stoi(c.args[2]), std::stoi(c.args[4]));
        });
        for (int32_t slot = 0; slot < GSAF_HINT_SLOTS; ++slot) {
            for (int32_t blink = 0; blink < 2; ++blink) {
                picture(hintId(slot, 0, blink), 12, 10);
                picture(hintId(slot, 1, blink), 40, 40);
            }
        }
        picture(GMAPSAFE_PIC_PANEL_SPEED2, 200, 32, digits(20, 32));
        picture(GMAPSAFE_PIC_PANEL_SPEED3, 160, 32, digits(16, 32));
        picture(GMAPSAFE_PIC_MAP_SPEED, 80, 12, digits(8, 12));
        // Distance strip: landscape panel (100, 50)-(201, 80), portrait
        // (10, 400)-(70, 420), 12 x 20 glyphs.
        picture(GMAPSAFE_PIC_DISTANCE, 132, 20, {{100, 50, 201, 80}, {10, 400, 70, 420}, {12, 20, 0, 0}});
        // Hint panels: landscape (200, 100)-(299, 179), portrait (20, 500)-(119, 579).
        g_stSAFParam.astHintRect[0] = {200, 100, 299, 179};
        g_stSAFParam.astHintRect[1] = {20, 500, 119, 579};
    }

    tagGBITMAP *picture(int32_t id, int32_t w, int32_t h, std::vector<tagGRECT> layout = {})
    {
        return pictures_.add(id, w, h, std::move(layout));
    }

    static void slot(int32_t i, int16_t type, int16_t value, int32_t x = 0, int32_t y = 0, int32_t distance = 0)
    {
        g_stSAFParam.astHint[i] = {type, value, x, y, distance};
    }

    // A drawn picture as "id @ left,top,right,bottom [src left,top,right,bottom]".
    struct Drawn {
        int32_t id;
        tagGFRECT dst;
        bool hasSrc;
        tagGRECT src;
    };
    static std::vector<Drawn> drawn()
    {
        std::vector<Drawn> out;
        for (const auto &b : drawnBitmaps()) {
            EXPECT_EQ(b.dst.size(), 1u);
            out.push_back({b.bitmap != nullptr ? b.bitmap->nID : 0, b.dst.empty() ? tagGFRECT{} : b.dst[0],
                           b.hasSrc, b.src});
        }
        return out;
    }
    static void expectGlyph(const Drawn &d, int32_t id, tagGRECT src, float x, float y)
    {
        EXPECT_EQ(d.id, id);
        ASSERT_TRUE(d.hasSrc);
        EXPECT_EQ(d.src.left, src.left);
        EXPECT_EQ(d.src.top, src.top);
        EXPECT_EQ(d.src.right, src.right);
        EXPECT_EQ(d.src.bottom, src.bottom);
        EXPECT_FLOAT_EQ(d.dst.left, x);
        EXPECT_FLOAT_EQ(d.dst.top, y);
        EXPECT_FLOAT_EQ(d.dst.right, x + static_cast<float>(src.right - src.left));
        EXPECT_FLOAT_EQ(d.dst.bottom, y + static_cast<float>(src.bottom - src.top));
    }
    static void expectRect(const Drawn &d, int32_t id, float l, float t, float r, float b)
    {
        EXPECT_EQ(d.id, id);
        EXPECT_FALSE(d.hasSrc);
        EXPECT_FLOAT_EQ(d.dst.left, l);
        EXPECT_FLOAT_EQ(d.dst.top, t);
        EXPECT_FLOAT_EQ(d.dst.right, r);
        EXPECT_FLOAT_EQ(d.dst.bottom, b);
    }
    static void moveMap()
    {
        g_pstViewData->stAdjustPoint = {1, 1};
        g_pstLocCar->stCoord = {kCentreX - 100, kCentreY - 50};
    }

    void *obj_ = nullptr;
    navi::test::FakePictures pictures_;
};

/* ---- Gate ----------------------------------------------------------------------------------------- */

TEST_F(MapSafeTest, GateByActiveItemsSwitchAndView)
{
    struct Row {
        int32_t userPoints;
        int32_t items;
        int32_t safeOn;
        int32_t view;
        int32_t result;
        bool draws;
    };
    const Row rows[] = {
        {0, 0, 1, GMAPVIEW_TYPE_MAIN, 3, false},         // nothing active
        {0, 0, 0, GMAPVIEW_TYPE_MAIN, 3, false},         // nothing active comes first
        {0, 2, 0, GMAPVIEW_TYPE_MAIN, 9, false},         // switched off
        {3, 0, 1, GMAPVIEW_TYPE_JOURNEY_DEMO, 9, false}, // journey demo without safety items
        {3, 0, 1, GMAPVIEW_TYPE_MAIN, 0, true},          // user safety points alone
        {0, 1, 1, GMAPVIEW_TYPE_JOURNEY_DEMO, 0, true},
    };
    for (const Row &r : rows) {
        navi::fake::reset();
        scriptSafety();
        setParam(G_SAFE_ON, r.safeOn);
        g_pstViewData->eCurViewType = r.view;
        g_stUSAParam.lActiveCount = r.userPoints;
        g_stSAFParam.lActiveCount = r.items;
        slot(4, 7, 0, kCentreX, kCentreY);
        EXPECT_EQ(MAPSAFE_DrawSafeDrive(obj_), r.result) << r.userPoints << " " << r.items << " " << r.view;
        EXPECT_EQ(!drawnBitmaps().empty(), r.draws) << r.userPoints << " " << r.items << " " << r.view;
    }
}

TEST_F(MapSafeTest, NothingWhileTheMapIsDragged)
{
    g_stSAFParam.lActiveCount = 2;
    slot(0, 4, 60, kCentreX + 100, kCentreY - 50, 85);
    slot(4, 7, 0, kCentreX, kCentreY);
    moveMap();
    EXPECT_EQ(MAPSAFE_DrawSafeDrive(obj_), 0);
    EXPECT_TRUE(drawnBitmaps().empty());
    EXPECT_EQ(navi::fake::callCount("SAF_GetBitmapID"), 0);
    // Back at the car: both the map icons and the panel are drawn.
    g_pstViewData->stAdjustPoint = {kCentreX, kCentreY};
    g_pstLocCar->stCoord = {kCentreX, kCentreY};
    EXPECT_EQ(MAPSAFE_DrawSafeDrive(obj_), 0);
    EXPECT_FALSE(drawnBitmaps().empty());
}

/* ---- On-map icons ------------------------------------------------------------------------------- */

// Slots 4 down to 0; slot 0 of type 4 is a speed camera drawn as a speed-limit
// icon with the on-map strip; slots 2 and 3 stay off the map.
TEST_F(MapSafeTest, MapIconsFromSlotFourDownToZero)
{
    slot(0, 4, 60, kCentreX + 100, kCentreY - 50, 300);   // screen (50, 29)
    slot(1, 2, 0, kCentreX - 200, kCentreY + 100);        // screen (20, 14)
    slot(2, 100, 80, kCentreX, kCentreY);
    slot(3, 100, 50, kCentreX, kCentreY);
    slot(4, 7, 0, kCentreX + 50, kCentreY + 50);          // screen (45, 19)
    ASSERT_EQ(MAPSAFE_DrawPositionInfo(obj_), 0);

    EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "SAF_GetBitmapID"; }),
              (std::vector<std::string>{"SAF_GetBitmapID(4, 1, 0, 7, 0, 0)", "SAF_GetBitmapID(1, 1, 0, 2, 0, 0)",
                                        "SAF_GetBitmapID(0, 1, 0, 4, 0, 60)"}));
    const auto d = drawn();
    ASSERT_EQ(d.size(), 5u);
    // 12 x 10 pictures centred with integer halves (6, 5).
    expectRect(d[0], hintId(4, 0), 39, 14, 51, 24);
    expectRect(d[1], hintId(1, 0), 14, 9, 26, 19);
    // The camera: its picture centred on (50, 29), then "6", "0" from the
    // 8 x 12 strip starting at 50 - 16 / 2 = 42, top 29 - 6 = 23.
    expectRect(d[2], hintId(0, 0), 44, 24, 56, 34);
    expectGlyph(d[3], GMAPSAFE_PIC_MAP_SPEED, {48, 0, 56, 12}, 42, 23);
    expectGlyph(d[4], GMAPSAFE_PIC_MAP_SPEED, {0, 0, 8, 12}, 50, 23);
}

TEST_F(MapSafeTest, PositionIconNeedsPictureAndScreenPoint)
{
    const tagGCOORD inside = {kCentreX, kCentreY};
    const tagGCOORD outside = {kCentreX + 5000, kCentreY};   // 500 px right of the 80 px view
    EXPECT_EQ(MAPSAFE_DrawPositionIcon(obj_, hintId(4, 0), &outside), -1);
    EXPECT_EQ(MAPSAFE_DrawPositionIcon(obj_, 0x0A7F0000, &inside), -1);
    EXPECT_EQ(MAPSAFE_DrawPositionIcon(obj_, hintId(4, 0), nullptr), -1);
    EXPECT_TRUE(drawnBitmaps().empty());
    EXPECT_EQ(MAPSAFE_DrawPositionIcon(obj_, hintId(4, 0), &inside), 0);
    ASSERT_EQ(drawn().size(), 1u);
    expectRect(drawn()[0], hintId(4, 0), 34, 19, 46, 29);
    EXPECT_EQ(MAPSAFE_DrawPositionInfo(nullptr), 1);
}

/* ---- Panel ------------------------------------------------------------------------------------------ */

// Slot 0 in the panel: its picture stretched to the landscape rectangle's
// size (100 x 80, stretch mode 1024), then the distance digits.
TEST_F(MapSafeTest, CameraHintStretchedIntoThePanelWithItsDistance)
{
    slot(0, 4, 60, kCentreX, kCentreY, 85);
    slot(3, 100, 50, kCentreX, kCentreY);
    ASSERT_EQ(MAPSAFE_DrawHintInfo(obj_), 0);
    EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "GGI_StretchBitmap"; }),
              (std::vector<std::string>{"GGI_StretchBitmap(ptr, 100, 80, 1024)"}));
    const auto d = drawn();
    ASSERT_EQ(d.size(), 4u);
    expectRect(d[0], hintId(0, 1), 200, 100, 300, 180);
    EXPECT_EQ(d[1].id, static_cast<int32_t>(GMAPSAFE_PIC_DISTANCE));
}

// Distance digits: x0 = 100 + 101 / 2 - (12 x digits) / 2, top 50; the unit
// (glyph 10) follows the digits. Only 1..999 m.
TEST_F(MapSafeTest, DistanceDigitsCentredInTheStripRectangle)
{
    const int32_t id = static_cast<int32_t>(GMAPSAFE_PIC_DISTANCE);
    ASSERT_EQ(MAPSAFE_DrawHintDistance(85), 0);
    auto d = drawn();
    ASSERT_EQ(d.size(), 3u);
    // 100 + 50 - 12 = 138.
    expectGlyph(d[0], id, {96, 0, 108, 20}, 138, 50);
    expectGlyph(d[1], id, {60, 0, 72, 20}, 150, 50);
    expectGlyph(d[2], id, {120, 0, 132, 20}, 162, 50);

    struct Row {
        int32_t metres;
        std::vector<int32_t> glyphs;   // empty: nothing drawn
        float x0;
    };
    const Row rows[] = {
        {0, {}, 0},       {1000, {}, 0},        {-5, {}, 0},
        {1, {1, 10}, 144}, // 150 - 6
        {999, {9, 9, 9, 10}, 132}, // 150 - 18
    };
    for (const Row &r : rows) {
        navi::fake::reset();
        scriptSafety();
        EXPECT_EQ(MAPSAFE_DrawHintDistance(r.metres), r.glyphs.empty() ? -1 : 0) << r.metres;
        d = drawn();
        ASSERT_EQ(d.size(), r.glyphs.size()) << r.metres;
        for (size_t k = 0; k < d.size(); ++k) {
            const int32_t g = r.glyphs[k];
            expectGlyph(d[k], id, {g * 12, 0, g * 12 + 12, 20}, r.x0 + 12.0f * static_cast<float>(k), 50);
        }
    }

    // Portrait: the strip's second rectangle, 10 + 30 - 12 = 28, top 400.
    navi::fake::reset();
    scriptSafety();
    setParam(G_SYS_ORIENTATION, 1);
    ASSERT_EQ(MAPSAFE_DrawHintDistance(85), 0);
    d = drawn();
    ASSERT_EQ(d.size(), 3u);
    expectGlyph(d[0], id, {96, 0, 108, 20}, 28, 400);
}

TEST_F(MapSafeTest, DistanceNeedsTheStripLayout)
{
    // A strip without its glyph-size entry, and one with an all-zero rectangle.
    picture(GMAPSAFE_PIC_DISTANCE, 132, 20, {{100, 50, 201, 80}, {10, 400, 70, 420}});
    EXPECT_EQ(MAPSAFE_DrawHintDistance(85), -1);
    picture(GMAPSAFE_PIC_DISTANCE, 132, 20, {{0, 0, 0, 0}, {10, 400, 70, 420}, {12, 20, 0, 0}});
    EXPECT_EQ(MAPSAFE_DrawHintDistance(85), -1);
    picture(GMAPSAFE_PIC_DISTANCE, 132, 20);
    EXPECT_EQ(MAPSAFE_DrawHintDistance(85), -1);
    EXPECT_TRUE(drawnBitmaps().empty());
}

// Panel speed limits: centre (249, 139); 3-digit speeds use strip 0x09010001
// (16 px digits), 1-2 digits strip 0x09010002 (20 px digits); the frame
// picture (40 x 40) is centred at (229, 119) before the digits.
TEST_F(MapSafeTest, PanelSpeedStripsByDigitCount)
{
    slot(2, 100, 120);
    ASSERT_EQ(MAPSAFE_DrawHintInfo(obj_), 0);
    auto d = drawn();
    ASSERT_EQ(d.size(), 4u);
    expectRect(d[0], hintId(2, 1), 229, 119, 269, 159);
    const int32_t s3 = static_cast<int32_t>(GMAPSAFE_PIC_PANEL_SPEED3);
    // 249 - 48 / 2 = 225; top 139 - 16 = 123.
    expectGlyph(d[1], s3, {16, 0, 32, 32}, 225, 123);
    expectGlyph(d[2], s3, {32, 0, 48, 32}, 241, 123);
    expectGlyph(d[3], s3, {0, 0, 16, 32}, 257, 123);

    navi::fake::reset();
    scriptSafety();
    slot(2, 100, 80);
    ASSERT_EQ(MAPSAFE_DrawHintInfo(obj_), 0);
    d = drawn();
    ASSERT_EQ(d.size(), 3u);
    const int32_t s2 = static_cast<int32_t>(GMAPSAFE_PIC_PANEL_SPEED2);
    // 249 - 40 / 2 = 229.
    expectGlyph(d[1], s2, {160, 0, 180, 32}, 229, 123);
    expectGlyph(d[2], s2, {0, 0, 20, 32}, 249, 123);
}

// Hint types 200..227 in slots 2 and 3: the digits first, the frame over them.
TEST_F(MapSafeTest, FramedSpeedLimitDrawsItsFrameOverTheDigits)
{
    struct Row {
        int32_t slotIndex;
        int16_t type;
        bool frameLast;
    };
    const Row rows[] = {{2, 210, true}, {3, 200, true}, {2, 227, true}, {2, 199, false}, {3, 228, false}};
    for (const Row &r : rows) {
        navi::fake::reset();
        scriptSafety();
        slot(r.slotIndex, r.type, 80);
        ASSERT_EQ(MAPSAFE_DrawHintInfo(obj_), 0) << r.type;
        const auto d = drawn();
        ASSERT_EQ(d.size(), 3u) << r.type;
        const size_t frame = r.frameLast ? 2 : 0;
        expectRect(d[frame], hintId(r.slotIndex, 1), 229, 119, 269, 159);
        EXPECT_EQ(d[r.frameLast ? 0 : 1].id, static_cast<int32_t>(GMAPSAFE_PIC_PANEL_SPEED2)) << r.type;
    }
}

TEST_F(MapSafeTest, SpeedLimitOnlyInMainAndJourneyDemoViews)
{
    const tagGCOORD at = {kCentreX, kCentreY};
    for (int32_t view : {1, 3, 9}) {
        g_pstViewData->eCurViewType = view;
        EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 2, hintId(2, 1), 80, nullptr, 100), -1) << view;
        EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 1, hintId(0, 0), 80, &at, 4), -1) << view;
    }
    EXPECT_TRUE(drawnBitmaps().empty());
    g_pstViewData->eCurViewType = GMAPVIEW_TYPE_JOURNEY_DEMO;
    EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 2, hintId(2, 1), 80, nullptr, 100), 0);
    EXPECT_EQ(drawn().size(), 3u);
}

TEST_F(MapSafeTest, SpeedLimitFailures)
{
    const tagGCOORD outside = {kCentreX + 5000, kCentreY};
    EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 2, hintId(2, 1), 0, nullptr, 100), -1);
    EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 2, hintId(2, 1), -30, nullptr, 100), -1);
    EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 2, hintId(2, 1), 1000, nullptr, 100), -1);
    EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 1, hintId(0, 0), 80, &outside, 4), -1);
    EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 2, 0x0A7F0000, 80, nullptr, 100), 3);
    g_stSAFParam.astHintRect[0] = {0, 0, 0, 0};
    EXPECT_EQ(MAPSAFE_DrawSpeedLimitIcon(obj_, 2, hintId(2, 1), 80, nullptr, 100), 15);
    EXPECT_EQ(MAPSAFE_DrawHintIcon(hintId(0, 1)), 15);
    EXPECT_TRUE(drawnBitmaps().empty());
    g_stSAFParam.astHintRect[0] = {200, 100, 299, 179};
    EXPECT_EQ(MAPSAFE_DrawHintIcon(0x0A7F0000), -1);
    EXPECT_TRUE(drawnBitmaps().empty());
}

// The first non-empty slot wins; slot 4 shows in the panel only when high risk.
TEST_F(MapSafeTest, PanelTakesTheFirstSlotAndDangerOnlyWhenHighRisk)
{
    EXPECT_EQ(MAPSAFE_DrawHintInfo(obj_), 3);
    EXPECT_EQ(MAPSAFE_DrawHintInfo(nullptr), 1);

    navi::fake::setHook("SAF_IsHighRisk", [](const navi::fake::Call &c) { return c.args[0] == "9" ? 1 : 0; });
    slot(4, 7, 0);
    ASSERT_EQ(MAPSAFE_DrawHintInfo(obj_), 0);
    EXPECT_TRUE(drawnBitmaps().empty());
    EXPECT_EQ(navi::test::callTexts(0, [](const std::string &n) { return n == "SAF_IsHighRisk"; }),
              (std::vector<std::string>{"SAF_IsHighRisk(7)"}));
    slot(4, 9, 0);
    ASSERT_EQ(MAPSAFE_DrawHintInfo(obj_), 0);
    ASSERT_EQ(drawn().size(), 1u);
    expectRect(drawn()[0], hintId(4, 1), 200, 100, 300, 180);

    // Portrait panel, and slot 1 ahead of slot 4.
    navi::fake::reset();
    scriptSafety();
    setParam(G_SYS_ORIENTATION, 1);
    slot(1, 3, 0, 0, 0, 0);
    slot(4, 9, 0);
    ASSERT_EQ(MAPSAFE_DrawHintInfo(obj_), 0);
    ASSERT_EQ(drawn().size(), 1u);   // distance 0: no digits
    expectRect(drawn()[0], hintId(1, 1), 20, 500, 120, 580);
}

/* ---- Blink ------------------------------------------------------------------------------------------ */

TEST_F(MapSafeTest, BlinkFromThePositionRecordOrTheDemoWhileSimulating)
{
    slot(4, 7, 0, kCentreX, kCentreY);
    navi::fake::setResult("LOC_GetSafeBlink", 1);
    g_pstDemo->bSafeBlink = 0;
    MAPSAFE_DrawPositionInfo(obj_);
    EXPECT_EQ(g_bBlinkSafe, 1);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].id, hintId(4, 0, 1));

    navi::fake::setResult("sim_IsSimulating", 1);
    MAPSAFE_DrawPositionInfo(obj_);
    EXPECT_EQ(g_bBlinkSafe, 0);
    g_pstDemo->bSafeBlink = 1;
    navi::fake::setResult("LOC_GetSafeBlink", 0);
    MAPSAFE_DrawHintInfo(obj_);
    EXPECT_EQ(g_bBlinkSafe, 1);
}

/* ---- Sample pictures ------------------------------------------------------------------------------- */

// The sample package's strips carry the layout the layer reads.
TEST(MapSafeSamples, DigitStripsCarryTheirLayout)
{
    const gresource::Package pkg = gresource::SamplePackage();
    std::string error;
    EXPECT_FALSE(gresource::Write(pkg, &error).empty()) << error;
    auto find = [&](uint32_t id) -> const gresource::Picture * {
        for (const auto &p : pkg.pictures) {
            if (p.id == static_cast<int32_t>(id)) {
                return &p;
            }
        }
        return nullptr;
    };
    for (uint32_t id : {GMAPSAFE_PIC_PANEL_SPEED2, GMAPSAFE_PIC_PANEL_SPEED3, GMAPSAFE_PIC_MAP_SPEED}) {
        const auto *p = find(id);
        ASSERT_NE(p, nullptr) << std::hex << id;
        ASSERT_EQ(p->rects.size(), 10u);
        for (size_t d = 0; d < 10; ++d) {
            const auto &r = p->rects[d];
            EXPECT_GT(r.right, r.left);
            EXPECT_LE(r.right, p->width);
            EXPECT_LE(r.bottom, p->height);
            if (d > 0) {
                EXPECT_GE(r.left, p->rects[d - 1].right);
            }
        }
    }
    const auto *distance = find(GMAPSAFE_PIC_DISTANCE);
    ASSERT_NE(distance, nullptr);
    ASSERT_GE(distance->rects.size(), 3u);
    // Eleven glyphs (digits and the unit) of the recorded size.
    EXPECT_EQ(distance->width, 11 * distance->rects[2].left);
    EXPECT_EQ(distance->height, distance->rects[2].top);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_GT(distance->rects[i].right, distance->rects[i].left);
    }
}

}  // namespace
