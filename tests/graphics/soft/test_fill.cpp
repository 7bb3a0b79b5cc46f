// The rasteriser's scan-line polygon fill and its span writers.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/graphics/soft/ui_dm.h"
#include "tests/graphics/soft/soft_fixture.h"

using navi::test::Frame565;

namespace {

// Alpha, red, green, blue from the high byte down; with colour order 1 it becomes 0xF800 in 5-6-5.
constexpr uint32_t kRed = 0xFFFF0000u;

// Fixture that keeps the rasteriser alive for the length of a test; the drawing calls themselves
// are given the pixel pointer, size and pitch as arguments.
class FillTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(DM_Gdi_Create(), 1); }
    void TearDown() override { DM_Gdi_Destroy(); }
};

// (10, 10), (20, 10), (10, 20): row y spans 11 .. 20 - (y - 10); row 19 would
// be the single pixel 11 and is skipped.
TEST_F(FillTest, TriangleRowsAreExact)
{
    Frame565 f(30, 30);
    const tagGPOINT tri[3] = {{10, 10, 0}, {20, 10, 0}, {10, 20, 0}};
    EXPECT_EQ(UI_DM_FillPolygon(f.bytes(), f.size, f.pitch, 0, 1, DM_KIND_565, tri, 3, kRed), 0);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            // The left edge column 10 is not painted, while the slanted right edge is: row 10 runs
            // from 11 to 20 and row 18 from 11 to 12.
            const bool in = y >= 10 && y <= 18 && x >= 11 && x <= 20 - (y - 10);
            ASSERT_EQ(f.at(x, y), in ? 0xF800 : 0) << x << "," << y;
        }
    }
}

TEST_F(FillTest, LeftEdgeAtColumnZeroStartsThere)
{
    Frame565 f(20, 20);
    // Other left edges start one column further right, as the triangle's 10 became 11. An edge at
    // 0 has to start at 0 itself, or the frame's first column would stay empty.
    const tagGPOINT sq[4] = {{0, 2, 0}, {8, 2, 0}, {8, 6, 0}, {0, 6, 0}};
    UI_DM_FillPolygon(f.bytes(), f.size, f.pitch, 0, 1, DM_KIND_565, sq, 4, kRed);
    EXPECT_EQ(f.at(0, 3), 0xF800);
    EXPECT_EQ(f.at(8, 3), 0xF800);
    EXPECT_EQ(f.at(9, 3), 0);
    EXPECT_EQ(f.at(0, 6), 0);  // the bottom row is not covered
}

TEST_F(FillTest, DegenerateInputWritesNothing)
{
    Frame565 f(20, 20);
    // All three points lie on row 5, so there is no height to fill; the call still returns 0.
    const tagGPOINT flat[3] = {{1, 5, 0}, {10, 5, 0}, {15, 5, 0}};
    EXPECT_EQ(UI_DM_FillPolygon(f.bytes(), f.size, f.pitch, 0, 1, DM_KIND_565, flat, 3, kRed), 0);
    const tagGPOINT tri[3] = {{2, 2, 0}, {15, 2, 0}, {2, 15, 0}};
    EXPECT_EQ(UI_DM_FillPolygon(f.bytes(), f.size, f.pitch, 0, 1, 0, tri, 3, kRed), 0);  // kind 0
    // A missing pixel pointer is an error, -1, unlike the unknown kind above, which returns 0 and
    // draws nothing.
    EXPECT_EQ(UI_DM_FillPolygon(nullptr, f.size, f.pitch, 0, 1, DM_KIND_565, tri, 3, kRed), -1);
    EXPECT_EQ(f.count(), 0);
}

// More vertices than the edge table holds are refused, not written past it.
TEST_F(FillTest, TooManyEdgesAreRefused)
{
    Frame565 f(50, 50);
    std::vector<tagGPOINT> many(DM_MAX_EDGES + 1);
    for (size_t i = 0; i < many.size(); ++i) {
        // The remainders keep the points inside the 50 x 50 frame, and the row changes from one
        // vertex to the next, so the edges are real ones and the refusal rests on their number.
        many[i] = tagGPOINT{static_cast<int32_t>(i % 40), static_cast<int32_t>(i % 37), 0};
    }
    EXPECT_EQ(UI_DM_FillPolygon(f.bytes(), f.size, f.pitch, 0, 1, DM_KIND_565, many.data(),
                                static_cast<int32_t>(many.size()), kRed),
              -1);
    EXPECT_EQ(f.count(), 0);
    // Exactly DM_MAX_EDGES vertices must still be accepted.
    EXPECT_EQ(UI_DM_FillPolygon(f.bytes(), f.size, f.pitch, 0, 1, DM_KIND_565, many.data(), DM_MAX_EDGES, kRed), 0);
}

TEST_F(FillTest, SpansClipOrderAndFlip)
{
    Frame565 f(60, 4);
    UI_DM_DrawHLine16_565(f.bytes(), f.size, f.pitch, 0, 1, 50, 1, 0, 40, 2, 0, kRed);  // y0 != y1
    EXPECT_EQ(f.count(), 0);
    UI_DM_DrawHLine16_565(f.bytes(), f.size, f.pitch, 0, 1, 50, 1, 0, 40, 1, 0, kRed);
    EXPECT_EQ(f.at(39, 1), 0);
    // The ends were given as 50 and 40; the span is put in order and includes both, which makes 11
    // pixels.
    EXPECT_EQ(f.at(40, 1), 0xF800);
    EXPECT_EQ(f.at(50, 1), 0xF800);
    EXPECT_EQ(f.at(51, 1), 0);
    // Colour order 0 puts blue in the high bits; flip counts rows from the bottom.
    UI_DM_DrawHLine16_565(f.bytes(), f.size, f.pitch, 1, 0, -5, 0, 0, 3, 0, 0, kRed);
    // Row 0 counted from the bottom of four rows is row 3, and -5 to 3 is cut to columns 0 to 3.
    EXPECT_EQ(f.at(0, 3), 0x001F);
    EXPECT_EQ(f.at(3, 3), 0x001F);
    UI_DM_DrawHLine16_565(f.bytes(), f.size, f.pitch, 0, 1, 0, 4, 0, 5, 4, 0, kRed);  // row 4 is outside
    UI_DM_DrawHLine16_565(f.bytes(), f.size, f.pitch, 0, 1, 0, -1, 0, 5, -1, 0, kRed);
    // 11 pixels from the first span and 4 from the flipped one; a higher count would mean that row
    // 4 or row -1 had been written somewhere.
    EXPECT_EQ(f.count(), 11 + 4);

    std::vector<uint8_t> px(8 * 2 * 3, 0);
    const int32_t size[2] = {8, 2};
    UI_DM_DrawHLine24(px.data(), size, 24, 0, 1, 2, 0, 0, 3, 0, 0, 0xFF112233u);
    // Colour order 1 stores the bytes as blue, green, red; order 0 turns them round, so the first
    // byte of the later pixel is the red 0x11.
    EXPECT_EQ(px[2 * 3 + 0], 0x33);
    EXPECT_EQ(px[2 * 3 + 1], 0x22);
    EXPECT_EQ(px[2 * 3 + 2], 0x11);
    UI_DM_DrawHLine24(px.data(), size, 24, 0, 0, 5, 1, 0, 5, 1, 0, 0xFF112233u);
    EXPECT_EQ(px[(8 + 5) * 3 + 0], 0x11);
    // The 24-bit fill kind uses the 24-bit spans.
    std::vector<uint8_t> big(30 * 30 * 3, 0);
    const int32_t bigSize[2] = {30, 30};
    const tagGPOINT tri[3] = {{10, 10, 0}, {20, 10, 0}, {10, 20, 0}};
    UI_DM_FillPolygon(big.data(), bigSize, 90, 0, 1, DM_KIND_24, tri, 3, 0xFF112233u);
    // The pitch is 30 x 3 = 90 bytes. As in the 16-bit fill, column 11 is the first one painted in
    // row 10 and column 10 stays empty.
    EXPECT_EQ(big[(10 * 30 + 11) * 3], 0x33);
    EXPECT_EQ(big[(10 * 30 + 10) * 3], 0);
}

TEST_F(FillTest, EdgeOrder)
{
    // Edges a and b differ just in the fourth field, which must break the tie. Edge c is larger in
    // the second and third fields but smaller in the first, so the first field has to win.
    tagDMEDGE a{1, 5, 100, 3, nullptr, nullptr}, b{1, 5, 100, 4, nullptr, nullptr}, c{0, 9, 900, 0, nullptr, nullptr};
    const tagDMEDGE *pa = &a, *pb = &b, *pc = &c;
    // The comparator takes pointers to pointers, the form needed to sort an array of edge
    // pointers.
    EXPECT_LT(edge_cmp_by_ptr(&pa, &pb), 0);
    EXPECT_GT(edge_cmp_by_ptr(&pa, &pc), 0);
    EXPECT_EQ(edge_cmp_by_ptr(&pa, &pa), 0);
}

TEST_F(FillTest, ArrowNeedsPixelsAndColours)
{
    Frame565 f(80, 80);
    const uint32_t colour = 0xFF3060C0u, second = 0xFFFFFFFFu;
    const tagGPOINT shaft[2] = {{20, 60, 0}, {40, 40, 0}};
    // Leaves out the first colour and then the second; either way nothing may be drawn.
    UI_DM_DrawArrow(f.bytes(), f.size, 1, f.pitch, 0, 0, 0, 20, 40, 40, 0, 45, shaft, 2, nullptr, &second);
    UI_DM_DrawArrow(f.bytes(), f.size, 1, f.pitch, 0, 0, 0, 20, 40, 40, 0, 45, shaft, 2, &colour, nullptr);
    EXPECT_EQ(f.count(), 0);
    UI_DM_DrawArrow(f.bytes(), f.size, 1, f.pitch, 0, 0, 0, 20, 40, 40, 0, 45, shaft, 2, &colour, &second);
    EXPECT_GT(f.count(), 100);
    // The tip lies at the anchor plus L (cos, -sin) of the angle.
    EXPECT_NE(f.at(54, 25), 0);
}

}  // namespace
