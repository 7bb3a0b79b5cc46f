// The software backend: which drawing engine each polyline call reaches, the
// early returns of the canvas paths, polygons with textures, and the bitmap
// drawer's clipping, blending and sub-pixel placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/graphics/soft/ui_dm.h"
#include "tests/graphics/soft/soft_fixture.h"

using navi::test::Frame565;
using navi::test::WhiteAt;

namespace {

class SoftTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        PUB_SetAntialias(1);
        tagGGIPARAM param{};
        ASSERT_EQ(PUB_Initialize(&param), 0);
    }
    void TearDown() override
    {
        PUB_DeInitialize();
        PUB_SetAntialias(1);
    }
    static tagGGIATTR Attr(Frame565 &f)
    {
        tagGGIATTR a{};
        a.pstTarget = &f.bitmap;
        a.stLine.nWidth = 5;
        a.stLine.stColor = tagGRGBA{255, 200, 0, 255};
        a.stLine.stBorderColor = tagGRGBA{40, 40, 160, 255};
        return a;
    }
};

TEST(SoftStart, ResultsAndEngines)
{
    EXPECT_EQ(PUB_Initialize(nullptr), -1);
    PUB_SetAntialias(0);
    tagGGIPARAM param{};
    EXPECT_EQ(PUB_Initialize(&param), 0);
    EXPECT_NE(g_pstAntiLine, nullptr);  // made because anti-aliasing was off
    EXPECT_NE(g_pDMGdi, nullptr);
    EXPECT_NE(g_pstSelf, nullptr);
    EXPECT_EQ(PUB_DeInitialize(), 0);
    EXPECT_EQ(g_pstAntiLine, nullptr);
    EXPECT_EQ(g_pDMGdi, nullptr);
    EXPECT_EQ(g_pstSelf, nullptr);
    EXPECT_EQ(PUB_SetAntialias(1), 1);
}

struct DispatchRow {
    const char *name;
    int32_t style;
    int32_t dashCount;  // entries of the pattern (0: none)
    int32_t antialias;
    int32_t (*expected)(const tagGGIATTR *, const tagGGIPOLYLINE *, int32_t);
};

// LINE_DrawPolylines must draw exactly what the chosen drawer draws.
TEST_F(SoftTest, PolylineDispatchChoosesTheDrawer)
{
    const DispatchRow rows[] = {
        {"railway 3", 3, 0, 0, LINE_PolyRailWayEx},
        {"railway 4 aa", 4, 0, 1, LINE_PolyRailWayEx},
        {"railway 4", 4, 0, 0, LINE_PolyRailWay},
        {"dash style 1", 1, 2, 0, LINE_PolyDashlinesEx},
        {"pattern aa", 2, 2, 1, LINE_PolyDashlinesEx},
        {"pattern style 2", 2, 2, 0, LINE_PolyDashlines},
        {"pattern one entry", 2, 1, 0, LINE_PolyDashlines},
        {"style 1 without pattern", 1, 0, 0, LINE_Polylines},
        {"plain aa", 0, 0, 1, LINE_PolylinesEx},
        {"plain", 0, 0, 0, LINE_Polylines},
        {"pitched", GGI_LINE_PITCHED, 0, 0, LINE_Polylines3D},
        {"pitched aa", GGI_LINE_PITCHED, 0, 1, LINE_Polylines3D},
        {"pitched with a pattern", GGI_LINE_PITCHED, 2, 0, LINE_PolyDashlines},
        {"pitched with a pattern aa", GGI_LINE_PITCHED, 2, 1, LINE_PolyDashlinesEx},
    };
    int32_t dash[2] = {6, 4};
    tagGPOINT pts[3] = {{10, 10, 0}, {70, 30, 0}, {40, 60, 0}};
    tagGPOINT ptsF[3];
    for (int i = 0; i < 3; ++i) {
        ptsF[i] = tagGPOINT{std::bit_cast<int32_t>(static_cast<float>(pts[i].x)),
                            std::bit_cast<int32_t>(static_cast<float>(pts[i].y)), 0};
    }
    for (const DispatchRow &row : rows) {
        for (int32_t border : {0, 1}) {
            PUB_SetAntialias(row.antialias);
            tagGGIPOLYLINE line{row.antialias ? ptsF : pts, 3, 0};
            auto draw = [&](auto drawer) {
                Frame565 f(80, 70);
                tagGGIATTR a = Attr(f);
                a.stLine.eLineStyle = row.style;
                a.stLine.bBorder = border;
                a.stLine.pnDash = row.dashCount > 0 ? dash : nullptr;
                a.stLine.nDashCount = row.dashCount;
                DM_Gdi_SetRailwayCtrl(0);
                EXPECT_EQ(drawer(&a, &line, 1), 0) << row.name;
                return f.px;
            };
            const auto got = draw(LINE_DrawPolylines);
            EXPECT_EQ(got, draw(row.expected)) << row.name << " border " << border;
            EXPECT_NE(std::count(got.begin(), got.end(), 0), static_cast<long>(got.size())) << row.name;
        }
    }
    EXPECT_EQ(LINE_DrawPolylines(nullptr, nullptr, 0), 1);
}

// The aliased dashed drawer takes dash and gap from a two-entry pattern, and
// 30 and 8 from a one-entry pattern; the line module gets half the width.
TEST_F(SoftTest, AliasedDashesTakeThePatternOrThirtyAndEight)
{
    PUB_SetAntialias(0);
    tagGPOINT pts[3] = {{5, 10, 0}, {150, 10, 0}, {150, 60, 0}};
    tagGGIPOLYLINE line{pts, 3, 0};
    int32_t two[2] = {7, 3}, one[1] = {7};
    const struct {
        int32_t *pattern;
        int32_t count, dash, gap;
    } rows[] = {{two, 2, 7, 3}, {one, 1, 30, 8}};
    for (const auto &row : rows) {
        Frame565 a(160, 70), b(160, 70);
        tagGGIATTR attr = Attr(a);
        attr.stLine.eLineStyle = 2;
        attr.stLine.nWidth = 6;
        attr.stLine.pnDash = row.pattern;
        attr.stLine.nDashCount = row.count;
        EXPECT_EQ(LINE_DrawPolylines(&attr, &line, 1), 0);
        ASSERT_NE(g_pstAntiLine, nullptr);
        AntiLine_SetAntiRect(g_pstAntiLine, &b.bitmap, 0, 0, 159, 69);
        AntiLine_DrawDashLine(g_pstAntiLine, &b.bitmap, pts, 3, row.dash, row.gap, 3, 0xFE40);
        EXPECT_EQ(a.px, b.px) << row.count;
        EXPECT_GT(a.count(), 0);
    }
}

TEST_F(SoftTest, DrawerArgumentChecksAndCanvasEarlyReturns)
{
    Frame565 f(40, 40);
    tagGGIATTR a = Attr(f);
    tagGPOINT pts[2] = {{std::bit_cast<int32_t>(5.0f), std::bit_cast<int32_t>(5.0f), 0},
                        {std::bit_cast<int32_t>(30.0f), std::bit_cast<int32_t>(30.0f), 0}};
    tagGGIPOLYLINE line{pts, 2, 0};
    using Drawer = int32_t (*)(const tagGGIATTR *, const tagGGIPOLYLINE *, int32_t);
    for (Drawer d : {LINE_Polylines, LINE_PolylinesEx, LINE_PolyDashlines, LINE_PolyDashlinesEx, LINE_PolyRailWay,
                     LINE_PolyRailWayEx, LINE_Polylines3D}) {
        EXPECT_EQ(d(nullptr, &line, 1), 1);
        EXPECT_EQ(d(&a, nullptr, 1), 1);
        EXPECT_EQ(d(&a, &line, 0), 1);
    }
    a.stLine.nWidth = 0;
    EXPECT_EQ(LINE_PolylinesEx(&a, &line, 1), 0);
    a.stLine.nWidth = 4;
    a.stLine.stColor.a = 0;
    EXPECT_EQ(LINE_PolylinesEx(&a, &line, 1), 0);
    a.stLine.bBorder = 1;
    a.stLine.stBorderColor.a = 0;
    EXPECT_EQ(LINE_PolylinesEx(&a, &line, 1), 0);
    EXPECT_EQ(f.count(), 0);
    a.stLine.stBorderColor.a = 255;
    EXPECT_EQ(LINE_PolylinesEx(&a, &line, 1), 0);
    EXPECT_GT(f.count(), 0);

    // A paint texture gives the stroke its colours (content pass here).
    Frame565 g(40, 40);
    a.pstTarget = &g.bitmap;
    a.stLine.bBorder = 0;
    a.stLine.stColor = tagGRGBA{255, 0, 0, 255};
    std::vector<uint16_t> blue(4 * 4, 0x001F);
    tagGBITMAP tex{};
    tex.nWidth = 4;
    tex.nHeight = 4;
    tex.nBytesPerPixel = 2;
    tex.nPitch = 8;
    tex.pPixels = reinterpret_cast<uint8_t *>(blue.data());
    a.stLine.pstPaintTexture = &tex;
    EXPECT_EQ(LINE_PolylinesEx(&a, &line, 1), 0);
    EXPECT_EQ(g.at(17, 17), 0x001F);
}

/* ---- Lines of a tilted map ---------------------------------------------------------------- */

// Width of a band at a screen row of a view h rows high for a requested
// width w: the width made odd, times y^2/h^2 + y/(2h) + 1/2 with the row kept
// 20 rows inside the view, truncated and made odd.
int32_t BandAt(int32_t w, int32_t y, int32_t h)
{
    const double r = std::clamp(y, 20, h - 20);
    const double q = r * r / (static_cast<double>(h) * h) + r / (2.0 * h) + 0.5;
    const int32_t odd = w % 2 == 0 ? w + 1 : w;
    const int32_t b = static_cast<int32_t>(odd * q);
    return b % 2 == 0 ? b + 1 : b;
}

// Pixels of exactly the colour on row y.
int32_t RunOf(const Frame565 &f, int32_t y, uint16_t colour)
{
    int32_t n = 0;
    for (int32_t x = 0; x < f.size[0]; ++x) {
        n += f.at(x, y) == colour ? 1 : 0;
    }
    return n;
}

uint16_t To565(tagGRGBA c)
{
    return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

// A road down the frame, drawn as a plain line and as a line of a tilted
// map: the plain line keeps its width, the tilted one narrows towards the
// top as the row's perspective factor says; the aliased border is the
// outline one pixel outside the body, so its band is two pixels wider.
TEST_F(SoftTest, PitchedLinesWidenTowardsTheBottomRowByRow)
{
    const int32_t w = 120, h = 200;
    std::vector<tagGPOINT> ints, floats;
    for (int32_t y = 10; y <= 190; y += 10) {
        ints.push_back({60, y, 0});
        floats.push_back({std::bit_cast<int32_t>(60.0f), std::bit_cast<int32_t>(static_cast<float>(y)), 0});
    }
    struct Row {
        int32_t antialias;
        int32_t border;
        int32_t band;   // requested band width for a line width of 10
    };
    const Row rows[] = {{0, 0, 10}, {0, 1, 12}, {1, 0, 10}, {1, 1, 10}};
    for (const Row &row : rows) {
        SCOPED_TRACE("antialias " + std::to_string(row.antialias) + " border " + std::to_string(row.border));
        PUB_SetAntialias(row.antialias);
        tagGGIPOLYLINE line{row.antialias ? floats.data() : ints.data(), static_cast<int32_t>(ints.size()), 0};
        Frame565 f(w, h);
        tagGGIATTR a = Attr(f);
        a.stLine.nWidth = 10;
        a.stLine.bBorder = row.border;
        a.stLine.eLineStyle = GGI_LINE_PITCHED;
        ASSERT_EQ(LINE_DrawPolylines(&a, &line, 1), 0);
        const uint16_t colour = To565(row.border ? a.stLine.stBorderColor : a.stLine.stColor);
        for (int32_t y : {35, 100, 165}) {
            EXPECT_NEAR(RunOf(f, y, colour), BandAt(row.band, y, h), 2) << "row " << y;
        }
        EXPECT_GE(RunOf(f, 165, colour), 2 * RunOf(f, 35, colour) - 1);
    }
    // The same road flat: one width all the way down.
    PUB_SetAntialias(0);
    Frame565 flat(w, h);
    tagGGIATTR a = Attr(flat);
    a.stLine.nWidth = 10;
    tagGGIPOLYLINE line{ints.data(), static_cast<int32_t>(ints.size()), 0};
    ASSERT_EQ(LINE_DrawPolylines(&a, &line, 1), 0);
    const uint16_t colour = To565(a.stLine.stColor);
    EXPECT_EQ(RunOf(flat, 35, colour), RunOf(flat, 165, colour));
}

// Points far outside the frame (a tilted map reaches to its horizon) are
// clipped before the band is drawn; points that are not numbers, a
// transparent pass colour and a zero width draw nothing.
TEST_F(SoftTest, PitchedLinesClipFarPointsAndSkipWhatCannotBeDrawn)
{
    PUB_SetAntialias(0);
    Frame565 f(100, 80);
    tagGGIATTR a = Attr(f);
    a.stLine.eLineStyle = GGI_LINE_PITCHED;
    tagGPOINT across[2] = {{-20000000, 40, 0}, {20000000, 40, 0}};
    tagGGIPOLYLINE line{across, 2, 0};
    ASSERT_EQ(LINE_DrawPolylines(&a, &line, 1), 0);
    const uint16_t colour = To565(a.stLine.stColor);
    for (int32_t x : {0, 50, 99}) {
        EXPECT_EQ(f.at(x, 40), colour) << x;
    }
    EXPECT_EQ(f.at(50, 5), 0);
    // Wholly outside: nothing.
    Frame565 g(100, 80);
    a.pstTarget = &g.bitmap;
    tagGPOINT outside[2] = {{-5000, -5000, 0}, {5000, -4000, 0}};
    line = {outside, 2, 0};
    EXPECT_EQ(LINE_DrawPolylines(&a, &line, 1), 0);
    EXPECT_EQ(g.count(), 0);
    // Not numbers (anti-aliased points are floats).
    PUB_SetAntialias(1);
    const float nan = std::nanf("");
    tagGPOINT bad[2] = {{std::bit_cast<int32_t>(nan), std::bit_cast<int32_t>(10.0f), 0},
                        {std::bit_cast<int32_t>(50.0f), std::bit_cast<int32_t>(70.0f), 0}};
    line = {bad, 2, 0};
    EXPECT_EQ(LINE_DrawPolylines(&a, &line, 1), 0);
    EXPECT_EQ(g.count(), 0);
    tagGPOINT good[2] = {{std::bit_cast<int32_t>(10.0f), std::bit_cast<int32_t>(10.0f), 0},
                         {std::bit_cast<int32_t>(50.0f), std::bit_cast<int32_t>(70.0f), 0}};
    line = {good, 2, 0};
    a.stLine.stColor.a = 0;
    EXPECT_EQ(LINE_DrawPolylines(&a, &line, 1), 0);
    a.stLine.stColor.a = 255;
    a.stLine.nWidth = 0;
    EXPECT_EQ(LINE_DrawPolylines(&a, &line, 1), 0);
    EXPECT_EQ(g.count(), 0);
    a.stLine.nWidth = 5;
    EXPECT_EQ(LINE_DrawPolylines(&a, &line, 1), 0);
    EXPECT_GT(g.count(), 0);
}

TEST_F(SoftTest, TexturedPolygonGetsOnlyItsAliasedOutline)
{
    tagGPOINT sq[4] = {{5, 5, 0}, {30, 5, 0}, {30, 30, 0}, {5, 30, 0}};
    tagGGIPOLYGON poly{sq, 4, 0, 0, {}, nullptr, 0};
    tagGBITMAP texture{};
    for (int32_t aa : {0, 1}) {
        PUB_SetAntialias(aa);
        Frame565 f(40, 40);
        tagGGIATTR a = Attr(f);
        a.stLine.nWidth = 2;
        a.stPolygon.stFillColor = tagGRGBA{255, 0, 0, 255};
        a.stPolygon.pstFillTexture = &texture;
        EXPECT_EQ(aa ? AREA_DrawPolygonsEx(&a, &poly, 1) : AREA_DrawPolygons(&a, &poly, 1), 0);
        EXPECT_EQ(f.at(17, 17), 0) << aa;  // never filled
        if (aa) {
            EXPECT_EQ(f.count(), 0);
        } else {
            EXPECT_GT(f.count(), 0);
        }
        a.stPolygon.pstFillTexture = nullptr;
        EXPECT_EQ(aa ? AREA_DrawPolygonsEx(&a, &poly, 1) : AREA_DrawPolygons(&a, &poly, 1), 0);
        EXPECT_EQ(f.at(17, 17), 0xF800) << aa;
        EXPECT_EQ(AREA_DrawPolygons(&a, &poly, 0), 1);
        EXPECT_EQ(AREA_DrawPolygonsEx(nullptr, &poly, 1), 1);
    }
}

// The polygon block's shift moves the whole polygon, fill and outline, by
// whole pixels on both software paths: the shifted frame is the unshifted
// frame moved. The ring of 600 points goes to the aliased rasteriser's
// outline in pieces.
TEST_F(SoftTest, ShiftMovesFillAndOutline)
{
    std::vector<tagGPOINT> notch = {{10, 10, 0}, {60, 10, 0}, {60, 45, 0}, {35, 25, 0}, {10, 45, 0}, {10, 10, 0}};
    std::vector<tagGPOINT> ring;
    for (int i = 0; i <= 600; ++i) {
        const double a = 6.283185307 * i / 600;
        ring.push_back(tagGPOINT{40 + static_cast<int32_t>(std::lround(22 * std::cos(a))),
                                 30 + static_cast<int32_t>(std::lround(22 * std::sin(a))), 0});
    }
    struct Row {
        const char *what;
        const std::vector<tagGPOINT> *points;
        int32_t width;
    };
    constexpr int32_t kDx = 7, kDy = -4;
    for (const Row &row : {Row{"notch", &notch, 2}, Row{"ring", &ring, 1}, Row{"ring, wide edge", &ring, 3}}) {
        for (int32_t aa : {0, 1}) {
            PUB_SetAntialias(aa);
            auto draw = [&](Frame565 &f, int32_t dx, int32_t dy) {
                tagGGIATTR a = Attr(f);
                a.stLine.nWidth = row.width;
                a.stLine.stColor = tagGRGBA{0, 0, 255, 255};
                a.stPolygon.stFillColor = tagGRGBA{255, 0, 0, 255};
                a.stPolygon.nShiftX = dx;
                a.stPolygon.nShiftY = dy;
                tagGGIPOLYGON p{const_cast<tagGPOINT *>(row.points->data()),
                                static_cast<int32_t>(row.points->size()), 0, 0, {}, nullptr, 0};
                EXPECT_EQ(aa ? AREA_DrawPolygonsEx(&a, &p, 1) : AREA_DrawPolygons(&a, &p, 1), 0);
            };
            Frame565 still(80, 70), moved(80, 70);
            draw(still, 0, 0);
            draw(moved, kDx, kDy);
            int differ = 0;
            for (int32_t y = 0; y < 70; ++y) {
                for (int32_t x = 0; x < 80; ++x) {
                    const int32_t sx = x - kDx, sy = y - kDy;
                    const uint16_t want = sx >= 0 && sx < 80 && sy >= 0 && sy < 70 ? still.at(sx, sy) : 0;
                    differ += moved.at(x, y) != want ? 1 : 0;
                }
            }
            EXPECT_EQ(differ, 0) << row.what << ", anti-aliasing " << aa;
            EXPECT_EQ(moved.count(), still.count()) << row.what << ", anti-aliasing " << aa;
            EXPECT_GT(still.count(), 300) << row.what;
        }
    }
}

// A picture: white pixels with an alpha plane.
struct Picture {
    std::vector<uint16_t> px;
    std::vector<uint8_t> alpha;
    tagGBITMAP b{};
    Picture(int32_t w, int32_t h, uint8_t a) : px(static_cast<size_t>(w) * h, 0xFFFF), alpha(px.size(), a)
    {
        GGI_DescribeRGB565(&b, px.data(), w, h);
        b.pAlpha = alpha.data();
        b.nAlphaBytes = w * h;
    }
};

TEST_F(SoftTest, BitmapResultsAndClipping)
{
    Frame565 f(50, 40);
    tagGGIATTR a = Attr(f);
    Picture pic(10, 8, 255);
    pic.px[0] = 0x001F;  // column 0 blue, to see where the copy starts
    pic.px[5] = 0x07E0;  // column 5 green
    const tagGFRECT at{2, 3, 11, 10};
    EXPECT_EQ(BITMAP_DrawBitmap(nullptr, &pic.b, &at, nullptr, 1), 1);
    EXPECT_EQ(BITMAP_DrawBitmap(&a, nullptr, &at, nullptr, 1), 1);
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, nullptr, nullptr, 1), 1);
    tagGGIATTR noTarget = a;
    noTarget.pstTarget = nullptr;
    EXPECT_EQ(BITMAP_DrawBitmap(&noTarget, &pic.b, &at, nullptr, 1), 1);
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &at, nullptr, 0), -1);
    const tagGFRECT outside{60, 50, 70, 60};
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &outside, nullptr, 1), -1);
    EXPECT_EQ(f.count(), 0);

    EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &at, nullptr, 1), 0);
    EXPECT_EQ(f.at(2, 3), 0x001F);
    EXPECT_EQ(f.at(11, 10), 0xFFFF);
    EXPECT_EQ(f.at(12, 10), 0);
    EXPECT_EQ(f.at(11, 11), 0);

    // A destination starting at x = -5 shows the picture from its sixth column.
    Frame565 g(50, 40);
    a.pstTarget = &g.bitmap;
    const tagGFRECT left{-5, 0, 4, 7};
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &left, nullptr, 1), 0);
    EXPECT_EQ(g.at(0, 0), 0x07E0);
    EXPECT_EQ(g.at(4, 0), 0xFFFF);
    EXPECT_EQ(g.at(5, 0), 0);
}

TEST_F(SoftTest, BitmapAlphaBlending)
{
    Frame565 f(20, 20);
    tagGGIATTR a = Attr(f);
    a.bPixelAligned = 1;
    for (uint16_t &p : f.px) p = 0x001F;
    Picture faint(4, 4, 4), opaque(4, 4, 255), half(4, 4, 128);
    const tagGFRECT r0{0, 0, 3, 3}, r1{5, 0, 8, 3}, r2{10, 0, 13, 3};
    BITMAP_DrawBitmap(&a, &faint.b, &r0, nullptr, 1);
    BITMAP_DrawBitmap(&a, &opaque.b, &r1, nullptr, 1);
    BITMAP_DrawBitmap(&a, &half.b, &r2, nullptr, 1);
    EXPECT_EQ(f.at(1, 1), 0x001F);  // alpha 4: a = 0, unchanged
    EXPECT_EQ(f.at(6, 1), 0xFFFF);  // alpha 255 overwrites
    // alpha 128: a = 16; blue 31 stays 31, red and green halfway from 0.
    EXPECT_EQ(f.at(11, 1), static_cast<uint16_t>(((31 * 16 >> 5) << 11) | ((63 * 16 >> 5) << 5) | 31));
}

// 40 x 20 at (10.5, 10.25) with anti-aliasing: weights 0.125, 0.375, 0.125, 0.375.
TEST_F(SoftTest, BitmapSubPixelPlacement)
{
    Picture pic(40, 20, 255);
    const tagGFRECT at{10.5f, 10.25f, 49.5f, 29.25f};
    Frame565 f(80, 60);
    tagGGIATTR a = Attr(f);
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &at, nullptr, 1), 0);
    // Corner: only the (1 - fx)(1 - fy) = 0.375 sample: alpha 96 -> a = 12.
    EXPECT_EQ(f.at(10, 10), WhiteAt(12));
    // Top edge: fx(1 - fy) + (1 - fx)(1 - fy) = 0.75 -> alpha 191 -> a = 23.
    EXPECT_EQ(f.at(11, 10), WhiteAt(23));
    // Left edge: (1 - fx)fy + (1 - fx)(1 - fy) = 0.5 -> alpha 128 -> a = 16.
    EXPECT_EQ(f.at(10, 11), WhiteAt(16));
    EXPECT_EQ(f.at(11, 11), 0xFFFF);
    // One column and one row more than the picture.
    EXPECT_NE(f.at(50, 20), 0);
    EXPECT_EQ(f.at(51, 20), 0);

    // Pixel-aligned: copied at (10, 10).
    Frame565 g(80, 60);
    a.pstTarget = &g.bitmap;
    a.bPixelAligned = 1;
    BITMAP_DrawBitmap(&a, &pic.b, &at, nullptr, 1);
    EXPECT_EQ(g.at(10, 10), 0xFFFF);
    EXPECT_EQ(g.at(50, 20), 0);

    // Wider than 100 columns: never sampled.
    Picture wide(200, 50, 255);
    Frame565 h(300, 80);
    a.pstTarget = &h.bitmap;
    a.bPixelAligned = 0;
    const tagGFRECT wideAt{10.5f, 10.25f, 209.5f, 59.25f};
    BITMAP_DrawBitmap(&a, &wide.b, &wideAt, nullptr, 1);
    EXPECT_EQ(h.at(10, 10), 0xFFFF);
}

}  // namespace
