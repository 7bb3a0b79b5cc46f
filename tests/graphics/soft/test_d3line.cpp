// Pseudo-3D bands: the perspective width factor, the disc table, discs,
// the smoothed line's end weights and the shaded route band.
#include <gtest/gtest.h>

#include "Engine/graphics/soft/antiline.h"
#include "Engine/graphics/soft/d3line.h"
#include "Engine/graphics/soft/ui_dm.h"
#include "tests/graphics/soft/soft_fixture.h"

using navi::test::Frame565;
using navi::test::WhiteAt;

namespace {

// Fixture for the band drawers. The rasteriser is created before the line context and destroyed
// after it.
class D3LineTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(DM_Gdi_Create(), 1);
        ctx_ = AntiLine_Create();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override
    {
        AntiLine_Destroy(&ctx_);
        DM_Gdi_Destroy();
    }
    // Points the line context and its band part at the same frame and returns the band part. Both
    // need the rectangle, and both must be bound again for each new frame.
    tagD3LINE *Bind(Frame565 &f)
    {
        AntiLine_SetAntiRect(ctx_, &f.bitmap, 0, 0, f.size[0] - 1, f.size[1] - 1);
        D3Line_SetRect(ctx_->pstD3, &f.bitmap, ctx_, 0, 0, f.size[0] - 1, f.size[1] - 1);
        return ctx_->pstD3;
    }
    // Widths of the painted runs of each row that has any.
    static std::vector<int> RowWidths(const Frame565 &f)
    {
        std::vector<int> out;
        for (int32_t y = 0; y < f.size[1]; ++y) {
            int n = 0;
            for (int32_t x = 0; x < f.size[0]; ++x) n += f.at(x, y) != 0;
            // Empty rows are dropped, so the list gives the shape's widths from top to bottom but
            // not its position.
            if (n > 0) out.push_back(n);
        }
        return out;
    }
    tagANTILINE *ctx_ = nullptr;
};

TEST(D3LineFactor, PerspectiveWidthFactor)
{
    // The values fit y^2/h^2 + y/(2h) + 1/2: for row 460 of 480 that is 0.9184 + 0.4792 + 0.5 =
    // 1.8976, and for row 20 it is 0.5226.
    EXPECT_NEAR(D3Line_WidthFactor(460, 480, 5), 1.8976, 1e-3);
    EXPECT_NEAR(D3Line_WidthFactor(20, 480, 5), 0.5226, 1e-3);
    // Rows are held between 20 and h - 20, so 479 counts as 460 and -7 as 20.
    EXPECT_EQ(D3Line_WidthFactor(479, 480, 5), D3Line_WidthFactor(460, 480, 5));
    EXPECT_EQ(D3Line_WidthFactor(-7, 480, 5), D3Line_WidthFactor(20, 480, 5));
    // Row 240 of 480: the base factor is 1.0; the style codes shift it.
    const std::pair<int32_t, double> styles[] = {{0, 0.1},  {1, 0.3},  {10, 0.3}, {2, 0.5},  {20, 0.5},
                                                 {3, 0.6},  {30, 0.6}, {4, 0.9},  {40, 0.9}, {5, 1.0},
                                                 {6, 1.1},  {60, 1.1}, {7, 1.3},  {70, 1.3}, {8, 1.5},
                                                 {80, 1.5}, {9, 1.3},  {90, 1.3}, {11, 1.0}};
    // A code and its tenfold share a factor, 5 is neutral, and a code outside the list, such as
    // 11, also leaves the base factor alone.
    for (const auto &[style, factor] : styles) {
        EXPECT_NEAR(D3Line_WidthFactor(240, 480, style), factor, 1e-9) << style;
    }
    // Band widths are odd and capped.
    EXPECT_EQ(D3Line_BandWidth(10, 240, 480, 5, 149), 11);
    EXPECT_EQ(D3Line_BandWidth(400, 460, 480, 5, 149), 149);
    // The cap comes after the rounding to odd, so an even cap gives an even width.
    EXPECT_EQ(D3Line_BandWidth(400, 460, 480, 5, 148), 148);
}

TEST(D3LineDiscs, DiscTableRows)
{
    // Copies the first n entries of a row. Row r holds 2r + 1 widths from top to bottom and a
    // closing 0, which is why n is 6 for r = 2 and 12 for r = 5.
    auto row = [](int32_t r, int n) { return std::vector<int>(D3Line_DiscRow(r), D3Line_DiscRow(r) + n); };
    EXPECT_EQ(row(2, 6), (std::vector<int>{3, 5, 5, 5, 3, 0}));
    EXPECT_EQ(row(3, 8), (std::vector<int>{3, 5, 7, 7, 7, 5, 3, 0}));
    EXPECT_EQ(row(5, 12), (std::vector<int>{5, 7, 9, 11, 11, 11, 11, 11, 9, 7, 5, 0}));
    EXPECT_EQ(row(74, 4), (std::vector<int>{17, 29, 39, 45}));
    // The middle entry is the full diameter, 2 x 74 + 1 = 149. Row 74 is the last one, and indexes
    // outside the table give null.
    EXPECT_EQ(D3Line_DiscRow(74)[74], 149);
    EXPECT_EQ(D3Line_DiscRow(75), nullptr);
    EXPECT_EQ(D3Line_DiscRow(-1), nullptr);
}

TEST_F(D3LineTest, RoundAndNormalLineDiscs)
{
    Frame565 f(12, 12);
    tagD3LINE *d3 = Bind(f);
    d3->usColour = 0xFFFF;
    // Size 4 selects the disc of radius 2. Its row 4 is five wide and covers columns 3 to 7, while
    // its top row 3 is three wide and starts at column 4.
    Round(d3, 5, 5, 4);
    EXPECT_EQ(RowWidths(f), (std::vector<int>{3, 5, 5, 5, 3}));
    EXPECT_EQ(f.at(3, 4), 0xFFFF);
    EXPECT_EQ(f.at(3, 3), 0);

    Frame565 g(40, 40);
    d3 = Bind(g);
    // Two equal points make a line without length, which leaves a single disc; width 10 gives
    // radius 5.
    const tagGPOINT dot[2] = {{20, 20, 0}, {20, 20, 0}};
    D3Line_PolyNormalline(d3, g.bytes(), dot, 2, 0xFFFF, 10, 40, 40);
    EXPECT_EQ(RowWidths(g), (std::vector<int>{5, 7, 9, 11, 11, 11, 11, 11, 9, 7, 5}));

    Frame565 h(200, 200);
    d3 = Bind(h);
    const tagGPOINT centre[2] = {{100, 100, 0}, {100, 100, 0}};
    // Half of 400 is beyond the table, so the disc is held at the largest one, 149 across.
    D3Line_PolyNormalline(d3, h.bytes(), centre, 2, 0xFFFF, 400, 200, 200);
    int middle = 0;
    for (int32_t x = 0; x < 200; ++x) middle += h.at(x, 100) != 0;
    EXPECT_EQ(middle, 149);
}

TEST_F(D3LineTest, SmoothedLineEndWeights)
{
    Frame565 f(16, 4);
    tagD3LINE *d3 = Bind(f);
    DrawWuLine16565(d3, 0, 0, 10, 0, 0xFFFF);
    EXPECT_EQ(f.at(0, 0), WhiteAt(15));
    EXPECT_EQ(f.at(10, 0), WhiteAt(15));
    for (int32_t x = 1; x < 10; ++x) {
        // Inner pixels get weight 31 of 32, so they end just below full white: 31 x 31 >> 5 = 30
        // in red and blue.
        EXPECT_EQ(f.at(x, 0), WhiteAt(31)) << x;
        EXPECT_EQ(f.at(x, 1), 0) << x;
    }
    // A line along the y axis blends its first end point with weight 1.
    Frame565 g(4, 16);
    d3 = Bind(g);
    DrawWuLine16565(d3, 1, 0, 1, 10, 0xFFFF);
    // Weight 1 leaves a trace in green alone: 63 >> 5 = 1, while 31 >> 5 = 0 for red and blue.
    EXPECT_EQ(g.at(1, 0), WhiteAt(1));
    EXPECT_EQ(g.at(1, 10), WhiteAt(15));
}

TEST_F(D3LineTest, BandsAreWiderNearTheViewer)
{
    Frame565 f(200, 480);
    tagD3LINE *d3 = Bind(f);
    const tagGPOINT road[2] = {{100, 40, 0}, {100, 440, 0}};
    D3Line_Polyline3D(d3, f.bytes(), road, 2, 0x07E0, 20, 200, 480, 5);
    auto widthAt = [&](int32_t y) {
        int n = 0;
        for (int32_t x = 0; x < 200; ++x) n += f.at(x, y) == 0x07E0;
        return n;
    };
    // By the width factor, 20 made odd is 21; row 420 has factor 1.70 and gets about 35 pixels,
    // row 60 has 0.58 and gets about 13, so the margin of 10 is met with room to spare.
    EXPECT_GT(widthAt(420), widthAt(60) + 10);
    EXPECT_EQ(f.at(100, 240), 0x07E0);
}

TEST_F(D3LineTest, RouteBandIsShadedFromTheEdgeToTheCentre)
{
    Frame565 f(200, 480);
    tagD3LINE *d3 = Bind(f);
    const tagGPOINT route[2] = {{20, 240, 0}, {180, 240, 0}};
    const uint16_t centre = 0xF800, edge = 0x001F;
    EXPECT_EQ(D3Line_Routeline3D(d3, f.bytes(), route, 2, centre, edge, 15, 200, 480, 5), 1);
    EXPECT_EQ(f.at(100, 240), centre);
    // Width 15 at factor 1: four layers; the outermost layer keeps the second colour.
    EXPECT_EQ(f.at(100, 247), edge);
    EXPECT_EQ(f.at(100, 249), 0);
    // Without a pixel pointer the call returns 0.
    EXPECT_EQ(D3Line_Routeline3D(d3, nullptr, route, 2, centre, edge, 15, 200, 480, 5), 0);
}

}  // namespace
