// The software backend's stretched pictures (draw mode GGI_DRAW_SCALED):
// which target pixels a destination rectangle covers (those whose centres
// lie inside it, clipped to the target) at and beyond every edge, which
// source pixel or mean each one shows, alpha, neighbouring rectangles that
// share an edge, and rectangles and pictures that must draw nothing. Targets
// are exactly as large as their pixels, so that AddressSanitizer sees any
// write past an edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Engine/graphics/soft/pub_soft.h"
#include "tests/graphics/soft/soft_fixture.h"

namespace {

using navi::test::Frame565;

constexpr uint16_t kUntouched = 0x1234;

tagGGIATTR ScaledAttr(Frame565 &f)
{
    tagGGIATTR a{};
    a.pstTarget = &f.bitmap;
    a.eDrawMode = GGI_DRAW_SCALED;
    return a;
}

// A picture of w x h pixels whose pixel (x, y) holds red x, green y (each
// within its channel's range), blue 0: every source pixel tells where it came from.
struct Ramp {
    std::vector<uint16_t> px;
    tagGBITMAP b{};
    Ramp(int32_t w, int32_t h) : px(static_cast<size_t>(w) * h)
    {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                px[static_cast<size_t>(y) * w + x] = Code(x, y);
            }
        }
        GGI_DescribeRGB565(&b, px.data(), w, h);
    }
    static uint16_t Code(int32_t x, int32_t y) { return static_cast<uint16_t>(((x & 31) << 11) | ((y & 63) << 5)); }
};

void Fill(Frame565 &f, uint16_t v)
{
    for (uint16_t &p : f.px) p = v;
}

// The target pixels a rectangle must cover: centres inside [left, right) x [top, bottom).
bool Covered(const tagGFRECT &r, int32_t x, int32_t y)
{
    return r.left <= x + 0.5 && x + 0.5 < r.right && r.top <= y + 0.5 && y + 0.5 < r.bottom;
}

// Enlarging: the source pixel under a target pixel's centre.
int32_t NearestSource(double lo, double hi, int32_t size, int32_t i)
{
    const double u = (i + 0.5 - lo) / (hi - lo) * size;
    return std::min(std::max(static_cast<int32_t>(std::floor(u)), 0), size - 1);
}

// A 4 x 3 picture enlarged over rectangles at and beyond every edge of a
// 16 x 12 target: exactly the covered pixels change, each to its nearest
// source pixel.
TEST(PictureScaledBlit, EnlargedAtAndBeyondEveryEdge)
{
    const Ramp pic(4, 3);
    const struct {
        const char *what;
        tagGFRECT r;
    } cases[] = {
        {"inside", {2, 3, 10, 9}},
        {"fractional edges inside", {1.3f, 2.7f, 9.6f, 8.2f}},
        {"flush with the whole target", {0, 0, 16, 12}},
        {"over the left edge", {-5.5f, 2, 6.5f, 8}},
        {"over the right edge", {10.25f, 2, 22.75f, 8}},
        {"over the top edge", {3, -7.3f, 11, 4.4f}},
        {"over the bottom edge", {3, 9.6f, 11, 30}},
        {"over every edge", {-20, -15, 36, 27}},
        {"ending exactly at the left edge", {-8, 0, 0, 12}},
        {"starting exactly at the right edge", {16, 0, 24, 12}},
        {"ending at the first pixel's centre", {-8, 0, 0.5f, 12}},
        {"starting at the last pixel's centre", {15.5f, 0, 24, 12}},
        {"left of the target", {-100, 0, -50, 12}},
        {"below the target", {0, 12.5f, 16, 40}},
        {"thinner than a pixel between centres", {3.6f, 3.6f, 4.4f, 4.4f}},
        {"very far off the target", {-9e8f, -9e8f, 9e8f, 9e8f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Frame565 f(16, 12);
        Fill(f, kUntouched);
        tagGGIATTR a = ScaledAttr(f);
        bool any = false;
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                any = any || Covered(c.r, x, y);
            }
        }
        EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &c.r, nullptr, 1), any ? 0 : -1);
        int wrong = 0;
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                uint16_t want = kUntouched;
                if (Covered(c.r, x, y)) {
                    want = Ramp::Code(NearestSource(c.r.left, c.r.right, 4, x),
                                      NearestSource(c.r.top, c.r.bottom, 3, y));
                }
                wrong += f.at(x, y) != want;
                if (f.at(x, y) != want && wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << f.at(x, y) << " instead of " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Shrinking: each target pixel is the mean of the source block it covers
// (here whole blocks of 3 x 2 source pixels, and clipped at the target's edges).
TEST(PictureScaledBlit, ShrunkToTheMeanOfEachBlock)
{
    const Ramp pic(12, 8);   // red = x, green = y
    for (const float shift : {0.0f, -2.0f, 3.0f}) {
        SCOPED_TRACE(shift);
        Frame565 f(5, 4);
        Fill(f, kUntouched);
        tagGGIATTR a = ScaledAttr(f);
        const tagGFRECT r = {shift, shift, shift + 4, shift + 4};   // 12 x 8 into 4 x 4
        BITMAP_DrawBitmap(&a, &pic.b, &r, nullptr, 1);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const int32_t i = x - static_cast<int32_t>(shift), j = y - static_cast<int32_t>(shift);
                if (i < 0 || i > 3 || j < 0 || j > 3) {
                    EXPECT_EQ(f.at(x, y), kUntouched) << x << "," << y;
                    continue;
                }
                // Block columns 3i..3i+2 (mean 3i + 1), rows 2j..2j+1 (mean 2j + 0.5, rounded up).
                EXPECT_EQ(f.at(x, y), Ramp::Code(3 * i + 1, 2 * j + 1)) << x << "," << y;
            }
        }
    }
}

// A rectangle thinner than a pixel over a pixel's centre: that pixel shows
// the mean of the whole picture.
TEST(PictureScaledBlit, ThinnerThanAPixelShowsTheMeanOfAll)
{
    const Ramp pic(12, 8);
    Frame565 f(3, 3);
    Fill(f, kUntouched);
    tagGGIATTR a = ScaledAttr(f);
    const tagGFRECT r = {1.4f, 1.4f, 1.6f, 1.6f};
    ASSERT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &r, nullptr, 1), 0);
    EXPECT_EQ(f.at(1, 1), Ramp::Code(6, 4));   // means 5.5 and 3.5, rounded up
    f.set(1, 1, kUntouched);
    for (uint16_t p : f.px) EXPECT_EQ(p, kUntouched);
}

// A source rectangle picks the part stretched; one reaching past the picture
// is cut to it; an empty one stands for the whole picture.
TEST(PictureScaledBlit, SourceRectangles)
{
    const Ramp pic(8, 8);
    const struct {
        const char *what;
        tagGRECT src;
        int32_t x0, y0;   // source pixel shown at target pixel (0, 0)
        int32_t step;     // source pixels per target pixel
    } cases[] = {
        {"inner part", {2, 4, 6, 8}, 2, 4, 1},
        {"reaching past the picture", {4, 4, 12, 12}, 4, 4, 1},
        {"before the picture", {-4, -4, 4, 4}, 0, 0, 1},
        {"empty: the whole picture", {3, 3, 3, 3}, 0, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Frame565 f(4, 4);
        Fill(f, kUntouched);
        tagGGIATTR a = ScaledAttr(f);
        const tagGFRECT r = {0, 0, 4, 4};
        ASSERT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &r, &c.src, 1), 0);
        if (c.step == 1) {
            EXPECT_EQ(f.at(0, 0), Ramp::Code(c.x0, c.y0));
            EXPECT_EQ(f.at(3, 3), Ramp::Code(c.x0 + 3, c.y0 + 3));
        } else {
            // 8 x 8 into 4 x 4: means of 2 x 2 blocks, x.5 rounded up.
            EXPECT_EQ(f.at(0, 0), Ramp::Code(1, 1));
            EXPECT_EQ(f.at(3, 3), Ramp::Code(7, 7));
        }
    }
    // A source wholly outside the picture draws nothing.
    Frame565 f(4, 4);
    Fill(f, kUntouched);
    tagGGIATTR a = ScaledAttr(f);
    const tagGFRECT r = {0, 0, 4, 4};
    const tagGRECT outside = {8, 0, 16, 8};
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &r, &outside, 1), -1);
    EXPECT_EQ(f.count(), 16);
    EXPECT_EQ(f.at(2, 2), kUntouched);
}

// Rectangles sharing a fractional edge, as neighbouring map tiles do: every
// pixel is drawn by exactly one of them.
TEST(PictureScaledBlit, NeighboursShareTheirEdgeWithoutGapOrOverlap)
{
    std::vector<uint16_t> one(4, 0x001F), two(4, 0xF800);
    tagGBITMAP a{}, b{};
    GGI_DescribeRGB565(&a, one.data(), 2, 2);
    GGI_DescribeRGB565(&b, two.data(), 2, 2);
    Frame565 f(20, 9);
    Fill(f, kUntouched);
    tagGGIATTR attr = ScaledAttr(f);
    for (const float edge : {3.5f, 7.25f, 10.0f, 13.75f}) {
        // Either drawn first: an overlap would show as the later one's colour.
        for (const bool leftFirst : {true, false}) {
            Fill(f, kUntouched);
            const tagGFRECT left = {-1.3f, -0.7f, edge, 9.2f}, right = {edge, -0.7f, 21.1f, 9.2f};
            if (leftFirst) {
                BITMAP_DrawBitmap(&attr, &a, &left, nullptr, 1);
            }
            BITMAP_DrawBitmap(&attr, &b, &right, nullptr, 1);
            if (!leftFirst) {
                BITMAP_DrawBitmap(&attr, &a, &left, nullptr, 1);
            }
            for (int32_t y = 0; y < 9; ++y) {
                for (int32_t x = 0; x < 20; ++x) {
                    EXPECT_EQ(f.at(x, y), x + 0.5 < edge ? 0x001F : 0xF800)
                        << "edge " << edge << ", pixel " << x << (leftFirst ? ", left first" : ", right first");
                }
            }
        }
    }
}

// Alpha: the block's colour weighted by alpha, blended by the mean alpha.
TEST(PictureScaledBlit, AlphaIsWeightedAndBlended)
{
    // 2 x 1: a white opaque pixel and a transparent red one, shrunk into one pixel.
    std::vector<uint16_t> px = {0xFFFF, 0xF800};
    std::vector<uint8_t> alpha = {255, 0};
    tagGBITMAP pic{};
    GGI_DescribeRGB565(&pic, px.data(), 2, 1);
    pic.pAlpha = alpha.data();
    pic.nAlphaBytes = 2;
    Frame565 f(3, 1);
    tagGGIATTR a = ScaledAttr(f);
    const tagGFRECT r = {1, 0, 2, 1};
    ASSERT_EQ(BITMAP_DrawBitmap(&a, &pic, &r, nullptr, 1), 0);
    // White (the only weight) at mean alpha 128 over black: a = 16 of 32.
    EXPECT_EQ(f.at(1, 0), navi::test::WhiteAt(16));
    EXPECT_EQ(f.at(0, 0), 0);
    EXPECT_EQ(f.at(2, 0), 0);
    // Wholly transparent: nothing changes.
    alpha[0] = 0;
    Fill(f, kUntouched);
    BITMAP_DrawBitmap(&a, &pic, &r, nullptr, 1);
    EXPECT_EQ(f.at(1, 0), kUntouched);
}

// Rectangles and pictures that must draw nothing, and a target wider in
// memory than in pixels (its pitch) that must not be written past its rows.
TEST(PictureScaledBlit, BadRectanglesAndPicturesDrawNothing)
{
    const Ramp pic(4, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const tagGFRECT bad[] = {
        {5, 2, 1, 6},          // right before left
        {1, 6, 5, 2},          // bottom above top
        {3, 3, 3, 9},          // no width
        {nan, 0, 4, 4},        {0, 0, inf, 4}, {-inf, -inf, inf, inf},
        {-2e9f, 0, 2e9f, 4},   // beyond the accepted range
    };
    Frame565 f(8, 8);
    Fill(f, kUntouched);
    tagGGIATTR a = ScaledAttr(f);
    for (const tagGFRECT &r : bad) {
        EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, &r, nullptr, 1), -1) << r.left << " " << r.top;
    }
    EXPECT_EQ(f.at(4, 4), kUntouched);
    // Several rectangles: the good ones are drawn.
    const tagGFRECT mixed[] = {{5, 2, 1, 6}, {0, 0, 2, 2}};
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &pic.b, mixed, nullptr, 2), 0);
    EXPECT_NE(f.at(1, 1), kUntouched);

    // A picture whose pixel bytes are fewer than its rows need.
    Ramp short_(4, 4);
    short_.b.nPixelBytes = 4 * 3 * 2;
    Fill(f, kUntouched);
    const tagGFRECT r = {0, 0, 8, 8};
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &short_.b, &r, nullptr, 1), -1);
    EXPECT_EQ(f.at(0, 0), kUntouched);
    // A picture of another pixel size than the target's.
    Ramp wide(4, 4);
    wide.b.nBytesPerPixel = 4;
    EXPECT_EQ(BITMAP_DrawBitmap(&a, &wide.b, &r, nullptr, 1), -1);
    // No target pixels.
    tagGGIATTR none = a;
    none.pstTarget = nullptr;
    EXPECT_EQ(BITMAP_DrawBitmap(&none, &pic.b, &r, nullptr, 1), 1);

    // A target of 6 x 5 pixels in rows of 8: the two spare pixels of each row keep their value.
    std::vector<uint16_t> rows(8 * 5, kUntouched);
    tagGBITMAP target{};
    GGI_DescribeRGB565(&target, rows.data(), 6, 5);
    target.nPitch = 16;
    target.nPixelBytes = 8 * 5 * 2;
    tagGGIATTR t = a;
    t.pstTarget = &target;
    const tagGFRECT all = {-3, -3, 30, 30};
    EXPECT_EQ(BITMAP_DrawBitmap(&t, &pic.b, &all, nullptr, 1), 0);
    for (int32_t y = 0; y < 5; ++y) {
        EXPECT_NE(rows[static_cast<size_t>(y) * 8 + 5], kUntouched) << y;
        EXPECT_EQ(rows[static_cast<size_t>(y) * 8 + 6], kUntouched) << y;
        EXPECT_EQ(rows[static_cast<size_t>(y) * 8 + 7], kUntouched) << y;
    }
}

}  // namespace
