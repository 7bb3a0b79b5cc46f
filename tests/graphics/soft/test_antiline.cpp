// The anti-aliased line module: octant drawers, clear, capsules, dashes,
// even-odd polygon fill, and its limits (refused, not overrun).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/graphics/soft/antiline.h"
#include "tests/graphics/soft/soft_fixture.h"

using navi::test::Frame565;

namespace {

// Fixture holding one line context. Most calls take their target from that context, so a test must
// call Target again whenever it moves on to a new frame.
class AntiLineTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ctx_ = AntiLine_Create();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override
    {
        // Destroy takes the address of the pointer and clears it, which the next check relies on.
        AntiLine_Destroy(&ctx_);
        EXPECT_EQ(ctx_, nullptr);
    }
    // The rectangle includes its last column and row, hence the minus one.
    void Target(Frame565 &f) { AntiLine_SetAntiRect(ctx_, &f.bitmap, 0, 0, f.size[0] - 1, f.size[1] - 1); }
    tagANTILINE *ctx_ = nullptr;
};

TEST_F(AntiLineTest, OctantChoiceAndTheHorizontalDrawer)
{
    struct Row {
        tagGPOINT a, b;
        int32_t octant;
    };
    // Octants 0 to 3 are for lines at least as wide as high, 4 to 7 for steeper ones; an exact
    // diagonal counts as flat. In the flat group a negative dy adds 1 and a negative dx adds 2, in
    // the steep group it is the other way round: (-3, 5) gives 5 and (1, -5) gives 6.
    const Row rows[] = {{{0, 0, 0}, {5, 0, 0}, 0},  {{0, 5, 0}, {5, 0, 0}, 1}, {{5, 0, 0}, {0, 2, 0}, 2},
                        {{5, 5, 0}, {0, 0, 0}, 3},  {{0, 0, 0}, {1, 5, 0}, 4}, {{3, 0, 0}, {0, 5, 0}, 5},
                        {{0, 5, 0}, {1, 0, 0}, 6},  {{3, 5, 0}, {0, 0, 0}, 7}};
    for (const Row &r : rows) {
        Frame565 f(10, 10);
        Target(f);
        ctx_->usColour = 0xFFFF;
        const tagGPOINT pts[2] = {r.a, r.b};
        AntiLine_DrawPolyAntialiasedL(ctx_, pts, 2);
        EXPECT_EQ(ctx_->nOctant, r.octant);
        // Asks the octant function directly as well, so that the drawer and the function cannot
        // drift apart.
        EXPECT_EQ(AntiLine_Octant(r.b.x - r.a.x, r.b.y - r.a.y), r.octant);
        if (r.octant == 0) {
            // Row 0 fully painted, row 1 with weight 0.
            for (int32_t x = 0; x <= 5; ++x) {
                EXPECT_EQ(f.at(x, 0), 0xFFFF) << x;
                EXPECT_EQ(f.at(x, 1), 0) << x;
            }
            EXPECT_EQ(f.at(6, 0), 0);
        }
        // Guards against an octant that is chosen correctly but whose drawer paints nothing.
        EXPECT_GT(f.count(), 0);
    }
    // A zero-length segment draws nothing.
    Frame565 f(10, 10);
    Target(f);
    const tagGPOINT same[2] = {{4, 4, 0}, {4, 4, 0}};
    AntiLine_DrawPolyAntialiasedL(ctx_, same, 2);
    EXPECT_EQ(f.count(), 0);
}

TEST_F(AntiLineTest, ClearAndClipRectangle)
{
    Frame565 f(12, 7);
    Target(f);
    EXPECT_EQ(AntiLine_Clear(ctx_, 0xF800), 1);
    for (uint16_t p : f.px) {
        ASSERT_EQ(p, 0xF800);
    }
    Frame565 g(12, 12);
    // Clip columns 2 to 5 are inclusive at both ends, so a line from 0 to 11 keeps just these four
    // pixels.
    AntiLine_SetAntiRect(ctx_, &g.bitmap, 2, 2, 5, 5);
    ctx_->usColour = 0xFFFF;
    const tagGPOINT pts[2] = {{0, 3, 0}, {11, 3, 0}};
    AntiLine_DrawPolyAntialiasedL(ctx_, pts, 2);
    EXPECT_EQ(g.at(1, 3), 0);
    EXPECT_EQ(g.at(2, 3), 0xFFFF);
    EXPECT_EQ(g.at(5, 3), 0xFFFF);
    EXPECT_EQ(g.at(6, 3), 0);
}

// Two nested squares in one point list fill the ring between them.
TEST_F(AntiLineTest, EvenOddFillOfNestedSquares)
{
    Frame565 f(30, 30);
    Target(f);
    // The outer square starts and ends at (0, 10), from where the list steps to (5, 10) for the
    // inner one. These joining edges are horizontal and so add no crossing to a row. Row 10 meets
    // the outlines at 0, 5, 15 and 20 and is filled from 0 to 5 and from 15 to 20.
    const tagGPOINT pts[] = {{0, 10, 0},  {0, 0, 0},   {20, 0, 0},  {20, 20, 0}, {0, 20, 0},  {0, 10, 0},
                             {5, 10, 0},  {5, 15, 0},  {15, 15, 0}, {15, 5, 0},  {5, 5, 0},   {5, 10, 0}};
    const int32_t n = sizeof(pts) / sizeof(pts[0]);
    // The fill takes an array of pointers to points, not the points themselves.
    std::vector<const tagGPOINT *> ptrs;
    for (const tagGPOINT &p : pts) ptrs.push_back(&p);
    EXPECT_EQ(AntiLine_FillPolygon(ctx_, ptrs.data(), n, 0x07E0, 0, 0), 1);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            // The bottom row 20 is left out while the right column 20 is painted.
            bool in = y < 20 && x <= 20;
            if (y >= 5 && y < 15 && x > 5 && x < 15) in = false;  // the hole: spans stop at 5 and start at 15
            ASSERT_EQ(f.at(x, y), in ? 0x07E0 : 0) << x << "," << y;
        }
    }
}

TEST_F(AntiLineTest, PolygonOutsideIsFilledOnlyWhenClosed)
{
    Frame565 f(20, 20);
    Target(f);
    const tagGPOINT open[3] = {{-100, -100, 0}, {300, -100, 0}, {-100, 300, 0}};
    // The fourth pointer repeats the first point. The same triangle passed with a count of 3 lacks
    // its closing edge, paints nothing and still returns 1.
    const tagGPOINT *ptrs[4] = {&open[0], &open[1], &open[2], &open[0]};
    EXPECT_EQ(AntiLine_FillPolygon(ctx_, ptrs, 3, 0xFFFF, 0, 0), 1);
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(AntiLine_FillPolygon(ctx_, ptrs, 4, 0xFFFF, 0, 0), 1);
    // The slanted side runs along x + y = 200, far beyond the frame's last corner at 19 + 19 = 38,
    // so all 20 x 20 pixels lie inside.
    EXPECT_EQ(f.count(), 400);
    EXPECT_EQ(AntiLine_FillPolygon(ctx_, nullptr, 3, 0xFFFF, 0, 0), 0);
}

TEST_F(AntiLineTest, LimitsAreRefused)
{
    Frame565 f(40, 40);
    Target(f);
    // One point more than the limit. The pointers are taken before points 1 and 2 change, which is
    // fine as the vector is not resized; the triangle gives the shape a real area, so an empty
    // frame shows a refusal and not a degenerate fill.
    std::vector<tagGPOINT> many(ANTILINE_MAX_EDGES + 1, tagGPOINT{5, 5, 0});
    std::vector<const tagGPOINT *> ptrs;
    for (tagGPOINT &p : many) ptrs.push_back(&p);
    many[1] = tagGPOINT{30, 5, 0};
    many[2] = tagGPOINT{30, 30, 0};
    EXPECT_EQ(AntiLine_NavFillPolygon(ctx_, 0, ptrs.data(), static_cast<int32_t>(ptrs.size()), 0xFFFF, 0, 0), 0);
    EXPECT_EQ(f.count(), 0);
    // A capsule wider than the column arrays is not filled.
    Frame565 wide(10, 10);
    Target(wide);
    tagGPOINT capsule[ANTILINE_ROUNDRECT_POINTS];
    AntiLine_LineToRoundRect(-3000, 5, 0, 3000, 5, 0, capsule, 4);
    EXPECT_EQ(AntiLine_FillRoundRect(ctx_, capsule, ANTILINE_ROUNDRECT_POINTS, 0xFFFF), 0);
    EXPECT_EQ(wide.count(), 0);
    // Dashes longer than the dash buffer are refused.
    const tagGPOINT line[2] = {{0, 5, 0}, {9, 5, 0}};
    // One above the longest dash is refused, and so is a dash of 0 on the next line.
    EXPECT_EQ(AntiLine_DrawDashLine(ctx_, &wide.bitmap, line, 2, ANTILINE_MAX_DASH + 1, 3, 1, 0xFFFF), 0);
    EXPECT_EQ(AntiLine_DrawDashLine(ctx_, &wide.bitmap, line, 2, 0, 3, 1, 0xFFFF), 0);
    EXPECT_EQ(wide.count(), 0);
}

TEST_F(AntiLineTest, CapsulePolygonAndFill)
{
    tagGPOINT poly[ANTILINE_ROUNDRECT_POINTS];
    // The end points are given from right to left, yet the outline must still begin at its
    // leftmost point, 10 - 5 = 5. It has 12 corners, and entry 12 repeats entry 0 to close it.
    AntiLine_LineToRoundRect(50, 20, 0, 10, 20, 0, poly, 5);
    EXPECT_EQ(poly[12].x, poly[0].x);
    EXPECT_EQ(poly[12].y, poly[0].y);
    for (int i = 0; i < 12; ++i) {
        EXPECT_LE(poly[0].x, poly[i].x);  // the leftmost point comes first
        const double da = std::hypot(poly[i].x - 10, poly[i].y - 20), db = std::hypot(poly[i].x - 50, poly[i].y - 20);
        // The tolerance of 1.5 allows for corners rounded to whole pixels.
        EXPECT_NEAR(std::min(da, db), 5.0, 1.5) << i;
    }
    EXPECT_EQ(poly[0].x, 5);
    Frame565 f(64, 40);
    Target(f);
    const tagGPOINT seg[2] = {{10, 20, 0}, {50, 20, 0}};
    AntiLine_DrawPolyline(ctx_, seg, 2, 0xFFFF, 5, 0, 0);
    // The width argument 5 acts as a half width: rows 16 to 24 around 20 are solid and rows 14 and
    // 26 stay empty. Rows 15 and 25 are the soft rim and are left unchecked.
    for (int32_t x = 10; x <= 50; ++x) {
        for (int32_t y = 16; y <= 24; ++y) {
            ASSERT_EQ(f.at(x, y), 0xFFFF) << x << "," << y;
        }
        EXPECT_EQ(f.at(x, 14), 0) << x;
        EXPECT_EQ(f.at(x, 26), 0) << x;
    }
    // The drawing offset moves the whole capsule.
    Frame565 g(64, 40);
    Target(g);
    AntiLine_DrawPolyline(ctx_, seg, 2, 0xFFFF, 5, 3, 4);
    // The limits keep the shifted position inside the frame.
    for (int32_t y = 0; y + 4 < 40; ++y) {
        for (int32_t x = 0; x + 3 < 64; ++x) {
            ASSERT_EQ(g.at(x + 3, y + 4), f.at(x, y)) << x << "," << y;
        }
    }
}

TEST_F(AntiLineTest, DashesRunOnAcrossVertices)
{
    Frame565 f(40, 10);
    Target(f);
    const tagGPOINT line[3] = {{0, 5, 0}, {10, 5, 0}, {30, 5, 0}};
    EXPECT_EQ(AntiLine_DrawDashLine(ctx_, &f.bitmap, line, 3, 4, 4, 1, 0xFFFF), 1);
    std::string row;
    for (int32_t x = 0; x < 32; ++x) row += f.at(x, 5) == 0xFFFF ? '#' : (f.at(x, 5) == 0 ? '.' : '+');
    // The dash over columns 8 to 11 crosses the vertex at 10. If the pattern restarted there,
    // columns 12 and 13 would be painted too.
    EXPECT_EQ(row, "####....####....####....####....");
}

TEST_F(AntiLineTest, PatternFillTakesPatternPixels)
{
    Frame565 f(12, 12);
    Target(f);
    const uint16_t pattern[4] = {0x0001, 0x0002, 0x0003, 0x0004};  // 2 x 2
    const tagGPOINT sq[4] = {{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}};
    EXPECT_EQ(AntiLine_NavFillPolygon2(ctx_, 0, sq, 4, reinterpret_cast<const uint8_t *>(pattern), 2, 2), 1);
    // Row y mod 2, column (x + 1) mod 2.
    EXPECT_EQ(f.at(2, 2), pattern[0 * 2 + 1]);
    EXPECT_EQ(f.at(3, 3), pattern[1 * 2 + 0]);
    // Without a pattern the call returns 0.
    EXPECT_EQ(AntiLine_NavFillPolygon2(ctx_, 0, sq, 4, nullptr, 2, 2), 0);
}

}  // namespace
