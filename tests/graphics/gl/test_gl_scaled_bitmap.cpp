// Stretched pictures (draw mode GGI_DRAW_SCALED) under the GL backend: the
// textured quad of screen drawing covers the destination rectangle with the
// picture's texels in place, and covers the same pixels as the software
// backend's stretched copy, at fractional edges and past the viewport's
// edges; mip levels (GGI_TEX_MIPMAP) keep thin lines of a shrunk picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/graphics/soft/pub_soft.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

constexpr uint32_t kClear = 0xFF000000u;
constexpr uint16_t kUnset = 0x0821;   // not a colour of the picture

class PictureScaledGL : public GLBackendTest {
protected:
    void SetUp() override
    {
        GLBackendTest::SetUp();
        attr_ = FlatMapAttr();
        // 2 x 2: red, green / blue, white (RGBA bytes).
        texels_ = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        picture_ = UploadRgbaTexture(&texels_, 2, 2);
        ASSERT_NE(picture_.unTexture, 0u);
        style_.eDrawMode = GGI_DRAW_SCALED;
    }
    void Frame()
    {
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
    }
    tagGMAPOBJATTR attr_{};
    tagGGIATTR style_{};
    std::vector<uint8_t> texels_;
    tagGBITMAP picture_{};
};

TEST_F(PictureScaledGL, TheQuadCoversTheRectangleWithTheTexelsInPlace)
{
    Frame();
    const tagGFRECT dst = {100, 60, 300, 260};
    GGL_DrawBitmap(&style_, &picture_, &dst, nullptr, 1);
    // Quarter centres: one texel each (0xAABBGGRR).
    EXPECT_TRUE(NearColour(ViewPixel(150, 110), 0xFF0000FFu, 2));
    EXPECT_TRUE(NearColour(ViewPixel(250, 110), 0xFF00FF00u, 2));
    EXPECT_TRUE(NearColour(ViewPixel(150, 210), 0xFFFF0000u, 2));
    EXPECT_TRUE(NearColour(ViewPixel(250, 210), 0xFFFFFFFFu, 2));
    // The rectangle's own pixels and none beyond.
    EXPECT_NE(ViewPixel(100, 60), kClear);
    EXPECT_NE(ViewPixel(299, 259), kClear);
    EXPECT_EQ(ViewPixel(99, 160), kClear);
    EXPECT_EQ(ViewPixel(300, 160), kClear);
    EXPECT_EQ(ViewPixel(200, 59), kClear);
    EXPECT_EQ(ViewPixel(200, 260), kClear);
}

// The pixels each backend draws for the same rectangles: equal.
TEST_F(PictureScaledGL, BothBackendsCoverTheSamePixels)
{
    // The software picture: the same texels as RGB565.
    std::vector<uint16_t> soft565 = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    tagGBITMAP soft{};
    GGI_DescribeRGB565(&soft, soft565.data(), 2, 2);
    const tagGFRECT cases[] = {
        {100.2f, 60.7f, 300.3f, 260.1f},     // fractional edges
        {-60.4f, -30.6f, 80.2f, 90.9f},      // past the top left
        {700.6f, 400.3f, 900.1f, 600.7f},    // past the bottom right
        {390.3f, 200.2f, 391.4f, 201.9f},    // about one pixel
    };
    for (const tagGFRECT &dst : cases) {
        SCOPED_TRACE(testing::Message() << dst.left << "," << dst.top << " - " << dst.right << "," << dst.bottom);
        Frame();
        GGL_DrawBitmap(&style_, &picture_, &dst, nullptr, 1);
        const std::vector<uint32_t> gl = ViewFrame();
        std::vector<uint16_t> frame(static_cast<size_t>(kViewWidth) * kViewHeight, kUnset);
        tagGBITMAP target{};
        GGI_DescribeRGB565(&target, frame.data(), kViewWidth, kViewHeight);
        tagGGIATTR a{};
        a.pstTarget = &target;
        a.eDrawMode = GGI_DRAW_SCALED;
        BITMAP_DrawBitmap(&a, &soft, &dst, nullptr, 1);
        int differ = 0, drawn = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            const bool byGl = gl[i] != kClear, bySoft = frame[i] != kUnset;
            differ += byGl != bySoft;
            drawn += bySoft;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(drawn, 0);
    }
}

// A picture of thin lines shrunk eightfold: with mip levels every pixel
// shows the lines' share of light; without them sampling picks lines or gaps.
TEST_F(PictureScaledGL, MipLevelsKeepThinLinesWhenShrunk)
{
    // 64 x 64 black, opaque, with a white column every 8 pixels.
    std::vector<uint8_t> lines(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t *p = &lines[static_cast<size_t>(y * 64 + x) * 4];
            const uint8_t v = x % 8 == 3 ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    const tagGFRECT dst = {200, 100, 208, 108};
    for (const uint32_t flags : {GGI_TEX_MIPMAP, 0u}) {
        SCOPED_TRACE(flags);
        std::vector<uint8_t> copy = lines;
        tagGBITMAP picture = UploadRgbaTexture(&copy, 64, 64, flags);
        ASSERT_NE(picture.unTexture, 0u);
        Frame();
        GGL_DrawBitmap(&style_, &picture, &dst, nullptr, 1);
        int grey = 0;   // pixels of about an eighth of white
        for (int y = 100; y < 108; ++y) {
            for (int x = 200; x < 208; ++x) {
                const int red = static_cast<int>(ViewPixel(x, y) & 0xFF);
                grey += red >= 16 && red <= 64;
            }
        }
        if (flags == GGI_TEX_MIPMAP) {
            EXPECT_EQ(grey, 64);
        } else {
            EXPECT_LT(grey, 64);
        }
    }
}

}  // namespace
}  // namespace navi::test
