// The software rasteriser's lines, hand-computed pixel by pixel on small
// 5-6-5 frames: smoothed thin lines, rings, wide content segments and their
// width classes, border caps, dashes, railways and the direction classes.
#include <gtest/gtest.h>

#include "Engine/graphics/soft/ui_dm.h"
#include "tests/graphics/soft/soft_fixture.h"

using navi::test::Frame565;
using navi::test::WhiteAt;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

class RasterTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(DM_Gdi_Create(), 1); }
    void TearDown() override { DM_Gdi_Destroy(); }
};

TEST_F(RasterTest, SmoothedLineBlendsEndsAtHalfAndSplitsTheRest)
{
    Frame565 f(16, 10);
    EXPECT_EQ(UI_DM_DrawWuLine16_565(f.bytes(), f.size, f.pitch, 0, 1, 2, 5, 10, 5, kWhite), 1);
    for (int32_t x = 0; x < 16; ++x) {
        const uint16_t expected = (x == 2 || x == 10) ? WhiteAt(15) : (x > 2 && x < 10 ? WhiteAt(31) : 0);
        EXPECT_EQ(f.at(x, 5), expected) << x;
        EXPECT_EQ(f.at(x, 6), 0) << x;  // the neighbour gets weight 0
        EXPECT_EQ(f.at(x, 4), 0) << x;
    }
    // Half way between two rows both get about half: the 45-degree line from (0, 0).
    Frame565 g(8, 8);
    UI_DM_DrawWuLine16_565(g.bytes(), g.size, g.pitch, 0, 1, 0, 0, 4, 2, kWhite);
    // slope 500: x = 1 -> m = 500, pixel 0, f = 500: weights 15 (row 0) and 16 (row 1).
    EXPECT_EQ(g.at(1, 0), WhiteAt(15));
    EXPECT_EQ(g.at(1, 1), WhiteAt(16));
    EXPECT_EQ(UI_DM_DrawWuLine16_565(nullptr, f.size, f.pitch, 0, 1, 0, 0, 5, 5, kWhite), 0);
}

TEST_F(RasterTest, RingIsTwoPixelsThickWithAnEmptyCentre)
{
    Frame565 f(7, 7);
    EXPECT_EQ(UI_DM_DrawCircleFill16_565(f.bytes(), f.size, f.pitch, 0, 1, 3, 3, 2, kWhite), 1);
    EXPECT_EQ(f.rows(0, 0, 6, 6, 0xFFFF),
              ".......\n"
              "..###..\n"
              ".#####.\n"
              ".##.##.\n"
              ".#####.\n"
              "..###..\n"
              ".......\n");
    // The blended ring covers the same pixels, each blended with weight 6 of 32
    // as often as the ring visits it.
    Frame565 g(7, 7);
    UI_DM_DrawCirFillR16_565(g.bytes(), g.size, g.pitch, 0, 1, 3, 3, 2, kWhite);
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            EXPECT_EQ(g.at(x, y) != 0, f.at(x, y) != 0) << x << "," << y;
        }
    }
    EXPECT_EQ(g.at(1, 3), WhiteAt(6));  // visited once: the left axis point's neighbour
}

// Width 10 from (10, 50) to (100, 50): rings of radius 4 fill rows 46-54, the
// edge lines lie on rows 45 and 55 (each drawn twice: white at 31 of 32 on
// black, then again), and discs of radius 5 round the ends.
TEST_F(RasterTest, HorizontalWidthTenSegment)
{
    Frame565 f(120, 70);
    EXPECT_EQ(UI_DM_DrawLinePolyC16_565(f.bytes(), f.size, f.pitch, 0, 1, 10, 50, 100, 50, 10, kWhite), 1);
    // Red 30 + (1 x 31 >> 5) = 30, green 61 + (2 x 31 >> 5) = 62, blue 30.
    const uint16_t twice = (30 << 11) | (62 << 5) | 30;
    for (int32_t x = 20; x <= 90; ++x) {
        EXPECT_EQ(f.at(x, 44), 0) << x;
        EXPECT_EQ(f.at(x, 45), twice) << x;
        for (int32_t y = 46; y <= 54; ++y) {
            ASSERT_EQ(f.at(x, y), 0xFFFF) << x << "," << y;
        }
        EXPECT_EQ(f.at(x, 55), twice) << x;
        EXPECT_EQ(f.at(x, 56), 0) << x;
    }
    // The end discs reach five pixels beyond the end points on the axis.
    EXPECT_EQ(f.at(5, 50), 0xFFFF);
    EXPECT_EQ(f.at(4, 50), 0);
    EXPECT_EQ(f.at(105, 50), 0xFFFF);
    EXPECT_EQ(f.at(106, 50), 0);
}

TEST_F(RasterTest, WidthClassesAndSpecialWidths)
{
    auto draw = [](int32_t width) {
        Frame565 f(80, 80);
        UI_DM_DrawLinePolyC16_565(f.bytes(), f.size, f.pitch, 0, 1, 10, 12, 60, 55, width, 0xFF40C080u);
        return f.px;
    };
    const auto w18 = draw(18);
    for (int32_t w : {19, 20, 21, 22}) {
        EXPECT_EQ(draw(w), w18) << w;
    }
    EXPECT_EQ(draw(15), w18);
    EXPECT_NE(draw(14), w18);
    EXPECT_EQ(draw(5), draw(8));
    EXPECT_EQ(draw(11), draw(14));
    EXPECT_NE(draw(23), w18);

    // Width 1 is one smoothed thin line.
    Frame565 a(40, 40), b(40, 40);
    UI_DM_DrawLinePolyC16_565(a.bytes(), a.size, a.pitch, 0, 1, 3, 4, 30, 17, 1, kWhite);
    UI_DM_DrawWuLine16_565(b.bytes(), b.size, b.pitch, 0, 1, 3, 4, 30, 17, kWhite);
    EXPECT_EQ(a.px, b.px);
}

TEST_F(RasterTest, SegmentResults)
{
    Frame565 f(20, 20);
    EXPECT_EQ(UI_DM_DrawLinePolyC16_565(f.bytes(), f.size, f.pitch, 0, 1, 30, 30, 60, 40, 4, kWhite), -1);
    EXPECT_EQ(UI_DM_DrawLinePolyC16_565(f.bytes(), f.size, f.pitch, 0, 1, 1, 1, 5, 5, 0, kWhite), -5);
    EXPECT_EQ(UI_DM_DrawLinePolyC16_565(nullptr, f.size, f.pitch, 0, 1, 1, 1, 5, 5, 3, kWhite), 0);
    EXPECT_EQ(UI_DM_DrawLinePolyB16_565(f.bytes(), f.size, f.pitch, 0, 1, 1, 1, 5, 5, 0, kWhite, 3), -5);
    EXPECT_EQ(f.count(), 0);
    const tagGPOINT one[1] = {{1, 1, 0}};
    EXPECT_EQ(UI_DM_DrawPolyLineContent16_565(f.bytes(), f.size, f.pitch, 0, 1, one, 1, 3, kWhite), 0);
    const tagGPOINT two[2] = {{1, 1, 0}, {5, 5, 0}};
    EXPECT_EQ(UI_DM_DrawPolyLineContent16_565(nullptr, f.size, f.pitch, 0, 1, two, 2, 3, kWhite), -1);
    // Huge coordinates walk only the steps inside the target.
    EXPECT_EQ(UI_DM_DrawLinePolyC16_565(f.bytes(), f.size, f.pitch, 0, 1, -2000000000, 10, 2000000000, 10, 3, kWhite),
              1);
    EXPECT_EQ(f.at(10, 10), 0xFFFF);
}

// A target wider than the point buffer keeps at most 4,000 points of a segment.
TEST_F(RasterTest, PointBufferIsNeverOverrun)
{
    Frame565 f(5000, 2);
    EXPECT_EQ(UI_DM_DrawLinePolyC16_565(f.bytes(), f.size, f.pitch, 0, 1, 0, 0, 4999, 0, 3, kWhite), 1);
    EXPECT_EQ(f.at(3990, 0), 0xFFFF);
}

TEST_F(RasterTest, BorderWithFlatEndsRoundsOnlyInnerJoints)
{
    const tagGPOINT pts[3] = {{10, 10, 0}, {40, 10, 0}, {40, 40, 0}};
    auto draw = [&](int32_t flat) {
        Frame565 f(60, 60);
        EXPECT_EQ(UI_DM_DrawPolyLineBorder16_565(f.bytes(), f.size, f.pitch, 0, 1, pts, 3, 4, kWhite, kWhite, flat), 1);
        return f;
    };
    // Width 4: border half-width 3; blended rings (weight 6) at the caps.
    const Frame565 round = draw(0), flat = draw(1);
    EXPECT_EQ(round.at(7, 10), WhiteAt(6));   // start cap
    EXPECT_EQ(flat.at(7, 10), 0);
    EXPECT_NE(round.at(40, 43), 0);  // end cap
    EXPECT_EQ(flat.at(40, 43), 0);
    EXPECT_NE(flat.at(43, 10), 0);            // the middle joint stays round
    // The border colour is the channel mean of the two colours.
    Frame565 m(60, 60);
    UI_DM_DrawPolyLineBorder16_565(m.bytes(), m.size, m.pitch, 0, 1, pts, 2, 1, 0xFF000000u, 0xFFFE0000u, 0);
    EXPECT_EQ(m.at(25, 9), ((0x7F >> 3) * 31 >> 5) << 11);
}

// A dash segment walks its recorded points in runs of 10: drawn, gap, drawn...
TEST_F(RasterTest, DashRunsCarryAcrossSegments)
{
    Frame565 f(60, 20);
    g_pDMGdi->nDashPhase = 0;
    g_pDMGdi->nDashState = 0;
    EXPECT_EQ(UI_DM_DrawDashLine16_565(f.bytes(), f.size, f.pitch, 0, 1, 0, 10, 24, 10, 1, kWhite), 1);
    EXPECT_EQ(g_pDMGdi->nDashPhase, 5);
    EXPECT_EQ(g_pDMGdi->nDashState, 0);
    EXPECT_EQ(UI_DM_DrawDashLine16_565(f.bytes(), f.size, f.pitch, 0, 1, 25, 10, 44, 10, 0, kWhite), 1);
    std::string row;
    for (int32_t x = 0; x < 50; ++x) {
        row += f.at(x, 10) != 0 ? '#' : '.';
    }
    EXPECT_EQ(row, "##########..........##########..........#####.....");
    // The negative variant runs from the segment's start, that is from its larger x.
    Frame565 g(30, 5);
    g_pDMGdi->nDashPhase = 0;
    g_pDMGdi->nDashState = 0;
    UI_DM_DrawDashLNeg16_565(g.bytes(), g.size, g.pitch, 0, 1, 24, 2, 0, 2, 1, kWhite);
    EXPECT_NE(g.at(24, 2), 0);
    EXPECT_EQ(g.at(10, 2), 0);
    EXPECT_NE(g.at(2, 2), 0);
}

TEST_F(RasterTest, RailwayRunsOfFifteenInTwoColours)
{
    Frame565 f(60, 20);
    const tagGPOINT pts[2] = {{0, 10, 0}, {44, 10, 0}};
    EXPECT_EQ(UI_DM_DrawPolyRC16_565(f.bytes(), f.size, f.pitch, 0, 1, 0, pts, 2, 10, kWhite, 0xFF0000FFu), -2);
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(UI_DM_DrawPolyRC16_565(f.bytes(), f.size, f.pitch, 0, 1, 0, pts, 2, 1, 0xFFFF0000u, 0xFF0000FFu), 1);
    EXPECT_EQ(f.at(7, 10) >> 11, 30);        // red run (smoothed at 31 of 32)
    EXPECT_EQ(f.at(22, 10) & 0x1F, 30);      // blue run
    EXPECT_EQ(f.at(22, 10) >> 11, 0);
    EXPECT_EQ(f.at(37, 10) >> 11, 30);       // red again
    EXPECT_EQ(g_pDMGdi->nRailwayPhase, 0);   // 45 points: three complete runs
    EXPECT_EQ(g_pDMGdi->nRailwayState, 1);
}

TEST(RasterQuadrant, DirectionClasses)
{
    const int32_t cases[][2] = {{0, 5},   {360, 5}, {720, 5}, {45, 1},  {90, 7},  {135, 2},
                                {180, 6}, {200, 3}, {270, 8}, {300, 4}, {-45, 4}, {-90, 8}};
    for (const auto &c : cases) {
        EXPECT_EQ(UI_DM_VerifyQuadrant(c[0]), c[1]) << c[0];
    }
}

TEST_F(RasterTest, TwentyFourBitTwinStoresBlueGreenRedAndFlips)
{
    std::vector<uint8_t> px(10 * 4 * 3, 0);
    const int32_t size[2] = {10, 4};
    UI_DM_DrawCircleFill24(px.data(), size, 30, 0, 1, 5, 1, 0, 0xFF102030u);
    // Radius 0: the centre and its neighbours; row 1 from the top.
    EXPECT_EQ(px[(1 * 10 + 5) * 3 + 0], 0x30);
    EXPECT_EQ(px[(1 * 10 + 5) * 3 + 2], 0x10);
    std::fill(px.begin(), px.end(), 0);
    UI_DM_DrawCircleFill24(px.data(), size, 30, 1, 0, 5, 1, 0, 0xFF102030u);
    // Flipped rows, red first.
    EXPECT_EQ(px[(2 * 10 + 5) * 3 + 0], 0x10);
    EXPECT_EQ(px[(2 * 10 + 5) * 3 + 2], 0x30);
    EXPECT_EQ(UI_DM_DrawPolyDashLine24(px.data(), size, 30, 0, 1, nullptr, 0, 3, 0), 0);
    const tagGPOINT pts[2] = {{0, 0, 0}, {9, 0, 0}};
    EXPECT_EQ(UI_DM_DrawPolyDashLine24(px.data(), size, 30, 0, 1, pts, 2, 10, 0), -2);
}

}  // namespace
