// Areas, accuracy circles, route arrows and bitmaps of the GL backend: the
// vertex and index data each builds, its batching, and what lands on the
// headless frame (inside a solid shape the colour within 2 per channel,
// outside it the clear colour exactly).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/frame/base/gnumeric.h"
#include "Engine/graphics/gl/garea.h"
#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/grender.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_map_view.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

constexpr uint32_t kClear = 0xFF000000u;
constexpr tagGRGBA kGreen = {0, 255, 0, 255};
constexpr tagGRGBA kWhite = {255, 255, 255, 255};
constexpr uint32_t kGreenWord = 0xFF00FF00u;

class PrimitiveTest : public GLBackendTest {
protected:
    void SetUp() override {
        GLBackendTest::SetUp();
        attr_ = FlatMapAttr();
        Frame();
    }
    void Frame() {
        GGL_BeginPaint(0, &kClear);
        GGL_SetMapObjectAttr(&attr_);
    }
    tagGMAPOBJATTR attr_{};
    tagGGIATTR style_{};
};

// ---- Areas ------------------------------------------------------------------------------

TEST_F(PrimitiveTest, AreaTrianglesAndOpenBorder) {
    tagGPOINT pts[] = {{100, 100, 0}, {300, 100, 0}, {100, 300, 0}};
    uint16_t tris[] = {0, 1, 2};
    tagGGIPOLYGON area = {};
    area.pstPoints = pts;
    area.nPointCount = 3;
    area.pusTriangles = tris;
    area.nTriangleCount = 1;
    style_.stPolygon.stFillColor = kGreen;
    style_.stLine.stColor = kWhite;
    style_.stLine.nWidth = 1;
    for (int32_t mode : {GGI_DRAW_SCREEN, GGI_DRAW_3D}) {
        Frame();
        style_.eDrawMode = mode;
        GLCallCounter calls;
        GGL_DrawPolygons(&style_, &area, 1);
        EXPECT_EQ(calls.count("DrawElements"), 2) << mode;  // triangles, then the border
        const auto *base = static_cast<const uint8_t *>(GBufMgr_GetBuf(0));
        const auto *border = reinterpret_cast<const uint16_t *>(base + 1677720);
        const auto *index = reinterpret_cast<const uint16_t *>(base + 1258288);
        EXPECT_EQ(std::vector<uint16_t>(index, index + 3), (std::vector<uint16_t>{0, 1, 2}));
        // Two segments: no closing segment from the last point to the first.
        EXPECT_EQ(std::vector<uint16_t>(border, border + 4), (std::vector<uint16_t>{0, 1, 1, 2}));
        EXPECT_TRUE(NearColour(ViewPixel(150, 150), kGreenWord, 2)) << mode;
        EXPECT_EQ(ViewPixel(250, 250), kClear) << mode;
        EXPECT_TRUE(NearColour(ViewPixel(200, 100), 0xFFFFFFFFu, 2)) << mode;  // top border
        EXPECT_EQ(ViewPixel(200, 200), kClear) << mode;  // hypotenuse: not drawn
    }
}

// A fill over what is already drawn: an opaque one covers it, a
// translucent one blends with it by its alpha, whatever fill came before.
TEST_F(PrimitiveTest, FillsCoverOrBlendByTheirAlpha) {
    tagGPOINT square[] = {{100, 100, 0}, {300, 100, 0}, {300, 300, 0}, {100, 300, 0}};
    uint16_t squareTris[] = {0, 1, 2, 0, 2, 3};
    tagGPOINT half[] = {{100, 100, 0}, {200, 100, 0}, {200, 300, 0}, {100, 300, 0}};
    auto area = [](tagGPOINT *pts, uint16_t *tris) {
        tagGGIPOLYGON a = {};
        a.pstPoints = pts;
        a.nPointCount = 4;
        a.pusTriangles = tris;
        a.nTriangleCount = 2;
        return a;
    };
    const tagGGIPOLYGON under = area(square, squareTris);
    const tagGGIPOLYGON over = area(half, squareTris);
    style_.eDrawMode = GGI_DRAW_3D;
    for (uint8_t alpha : {uint8_t{255}, uint8_t{128}, uint8_t{40}, uint8_t{255}}) {
        Frame();
        style_.stPolygon.stFillColor = {255, 255, 255, 255};
        GGL_DrawPolygons(&style_, &under, 1);
        style_.stPolygon.stFillColor = {0, 255, 0, alpha};
        GGL_DrawPolygons(&style_, &over, 1);
        // White under green of alpha a: red and blue 255 (1 - a), green 255;
        // the frame's alpha blends alike, a * a + 255 (1 - a).
        const double a = alpha / 255.0;
        const auto rb = static_cast<uint32_t>(std::lround(255.0 * (1.0 - a)));
        const auto aa = static_cast<uint32_t>(std::lround(255.0 * (a * a + 1.0 - a)));
        const uint32_t want = aa << 24 | rb << 16 | 0xFF00u | rb;
        EXPECT_TRUE(NearColour(ViewPixel(150, 200), want, 2)) << int{alpha} << " " << std::hex << ViewPixel(150, 200);
        EXPECT_EQ(ViewPixel(250, 200), 0xFFFFFFFFu) << int{alpha};  // the white square beside it
        EXPECT_EQ(ViewPixel(350, 200), kClear) << int{alpha};
    }
}

TEST_F(PrimitiveTest, AreaBatchesAndBadTriangles) {
    // 3 areas of 4,000 points: batches of at most 10,000 vertices, so two.
    std::vector<tagGPOINT> pts(4000, tagGPOINT{0, 0, 0});
    uint16_t tris[] = {0, 1, 2, 0, 1, 4000};  // the second names a missing point
    tagGGIPOLYGON area = {};
    area.pstPoints = pts.data();
    area.nPointCount = 4000;
    area.pusTriangles = tris;
    area.nTriangleCount = 2;
    const tagGGIPOLYGON areas[] = {area, area, area};
    style_.eDrawMode = GGI_DRAW_3D;
    GLCallCounter calls;
    GGL_DrawPolygons(&style_, areas, 3);
    EXPECT_EQ(calls.count("DrawElements"), 2);
    const auto *index = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(GBufMgr_GetBuf(0)) + 1258288);
    EXPECT_EQ(index[3], 4000);  // second area of the first batch, offset by 4,000
}

TEST_F(PrimitiveTest, ShiftMovesScreenAreasOnly) {
    // A square of 100 pixels shifted by (20, 10): on the screen it covers
    // 120..220 x 110..210; on the map plane the shift is not applied.
    tagGPOINT pts[] = {{100, 100, 0}, {200, 100, 0}, {200, 200, 0}, {100, 200, 0}};
    uint16_t tris[] = {0, 1, 2, 0, 2, 3};
    tagGGIPOLYGON area = {};
    area.pstPoints = pts;
    area.nPointCount = 4;
    area.pusTriangles = tris;
    area.nTriangleCount = 2;
    style_.stPolygon.stFillColor = kGreen;
    style_.stPolygon.nShiftX = 20;
    style_.stPolygon.nShiftY = 10;
    style_.eDrawMode = GGI_DRAW_SCREEN;
    GGL_DrawPolygons(&style_, &area, 1);
    EXPECT_EQ(ViewPixel(110, 105), kClear);
    EXPECT_TRUE(NearColour(ViewPixel(125, 115), kGreenWord, 2));
    EXPECT_TRUE(NearColour(ViewPixel(215, 205), kGreenWord, 2));
    EXPECT_EQ(ViewPixel(225, 150), kClear);
    Frame();
    style_.eDrawMode = GGI_DRAW_3D;
    GGL_DrawPolygons(&style_, &area, 1);
    EXPECT_TRUE(NearColour(ViewPixel(110, 105), kGreenWord, 2));
    EXPECT_EQ(ViewPixel(215, 205), kClear);
}

TEST_F(PrimitiveTest, TexturedAreaOnlyOnTheMapPlane) {
    std::vector<uint8_t> texels;
    tagGBITMAP tex = WhiteTexture(&texels, 8);
    tagGPOINT pts[] = {{100, 100, 0}, {300, 100, 0}, {100, 300, 0}};
    uint16_t tris[] = {0, 1, 2};
    tagGGIPOLYGON area = {};
    area.pstPoints = pts;
    area.nPointCount = 3;
    area.nTexOriginX = 100;
    area.nTexOriginY = 300;
    area.pusTriangles = tris;
    area.nTriangleCount = 1;
    style_.stPolygon.pstFillTexture = &tex;
    GLCallCounter calls;
    GGL_DrawPolygons(&style_, &area, 1);  // screen flag: nothing
    EXPECT_EQ(calls.count("DrawElements"), 0);
    style_.eDrawMode = GGI_DRAW_3D;
    GGL_DrawPolygons(&style_, &area, 1);
    EXPECT_EQ(calls.count("DrawElements"), 1);
    // s = 0.1 / 8 x (x - 100), t = 0.1 / 8 x (300 - y) for the point (300, 100).
    const auto *v = static_cast<const float *>(GBufMgr_GetBuf(0)) + 5;
    EXPECT_FLOAT_EQ(v[3], 2.5f);
    EXPECT_FLOAT_EQ(v[4], 2.5f);
    EXPECT_TRUE(NearColour(ViewPixel(150, 150), 0xFFFFFFFFu, 2));  // the texture's own colour
}

// ---- Circles ----------------------------------------------------------------------------

TEST_F(PrimitiveTest, CircleFanVertices) {
    float fan[GCIRCLE_VERTICES * 3];
    ASSERT_EQ(GCircle_BuildFan(0, 400, 200, 50.0f, fan), 0);
    EXPECT_FLOAT_EQ(fan[0], 400.0f);
    EXPECT_FLOAT_EQ(fan[1], 200.0f);
    // Vertex i at 3.6 i degrees; vertex 25 at 90 degrees.
    EXPECT_NEAR(fan[3 * 25], 400.0f + 50.0f * static_cast<float>(Gcosx(90.0)), 1e-3);
    EXPECT_NEAR(fan[3 * 25 + 1], 250.0f, 1e-3);
    EXPECT_EQ(fan[3 * 100], fan[3]);  // the last repeats the first rim vertex
    EXPECT_EQ(fan[3 * 100 + 1], fan[4]);
    // On the map plane: x offset (int r) x 8 / latitude ratio, the y offset in z.
    g_nLatRate8 = 5;
    ASSERT_EQ(GCircle_BuildFan(1, 0, 0, 50.0f, fan), 0);
    EXPECT_NEAR(fan[3], 80.0f * static_cast<float>(Gcosx(3.6)), 1e-3);
    EXPECT_FLOAT_EQ(fan[4], 0.0f);
    EXPECT_NEAR(fan[5], 50.0f * static_cast<float>(Gsinx(3.6)), 1e-3);
    // Radius 0: every vertex at the centre; negative: refused.
    ASSERT_EQ(GCircle_BuildFan(0, 7, 9, 0.0f, fan), 0);
    EXPECT_FLOAT_EQ(fan[3 * 50], 7.0f);
    EXPECT_FLOAT_EQ(fan[3 * 50 + 1], 9.0f);
    EXPECT_EQ(GCircle_BuildFan(0, 7, 9, -1.0f, fan), -1);
}

TEST_F(PrimitiveTest, CircleDrawsFanAndRim) {
    style_.stLine.nWidth = 2;
    style_.stLine.stBorderColor = kWhite;
    const tagGGICIRCLEOBJ circles[] = {{400, 240, 0, 50.0f, kGreenWord}, {100, 100, 0, -3.0f, kGreenWord}};
    GLCallCounter calls;
    EXPECT_EQ(GGL_DrawScopeCircle(&style_, circles, 1), 0);
    EXPECT_EQ(calls.count("DrawArrays"), 2);  // fan, rim
    EXPECT_TRUE(NearColour(ViewPixel(400, 240), kGreenWord, 2));
    EXPECT_TRUE(NearColour(ViewPixel(450, 240), 0xFFFFFFFFu, 2));
    EXPECT_EQ(ViewPixel(460, 240), kClear);
    EXPECT_EQ(GGL_DrawScopeCircle(&style_, circles, 2), -1);  // the last result
    EXPECT_EQ(GGL_DrawScopeCircle(&style_, circles, 0), -1);
    style_.eDrawMode = GGI_DRAW_3D;
    EXPECT_EQ(GGL_DrawScopeCircle(&style_, circles, 1), 0);
}

// ---- Arrows -----------------------------------------------------------------------------

TEST_F(PrimitiveTest, ArrowHeadVertices) {
    const tagGPOINT p = {100, 100, 0};
    float tri[15];
    float outline[25];
    // Direction along +x, size 20: tip 40 ahead, half base (0, 20).
    GArrow_BuildHead(&p, 10.0f, 0.0f, 20, tri, outline);
    const float wantTri[] = {100, 0, 120, 0, 0, 140, 0, 100, 0, 0, 100, 0, 80, 0, 0};
    for (int i = 0; i < 15; ++i) {
        EXPECT_NEAR(tri[i], wantTri[i], 1e-4) << i;
    }
    // Outline: base inset (c - 5) / len / 2 = 0.75 of the quarter-turned direction.
    EXPECT_NEAR(outline[2], 107.5f, 1e-4);
    EXPECT_NEAR(outline[22], 92.5f, 1e-4);
    EXPECT_EQ(outline[5 + 2], tri[2]);
}

TEST_F(PrimitiveTest, ArrowShaftPassesAndLimits) {
    std::vector<uint8_t> texels;
    tagGBITMAP tex = WhiteTexture(&texels, 8);
    tagGPOINT pts[] = {{100, 240, 0}, {500, 240, 0}};
    tagGGIARROWSHAFT shaft = {2, pts};
    tagGGIARROWOBJ arrow = {90, 500, 240, 0, 1, &shaft};
    style_.eDrawMode = GGI_DRAW_3D;
    style_.stLine.nWidth = (20 << 16) | 8;
    style_.stLine.stColor = kGreen;
    style_.stLine.stBorderColor = kWhite;
    style_.stLine.pstTexture = &tex;
    GLCallCounter calls;
    GGL_DrawArrowObjects(&style_, &arrow, 1);
    EXPECT_EQ(calls.count("DrawArrays"), 4);  // border shaft, fill shaft, head, outline
    EXPECT_EQ(style_.stLine.nWidth, (20 << 16) | 8);  // the caller's record is untouched
    // Border 20 wide (10.4 either side), fill 8 wide (4.16 either side).
    EXPECT_TRUE(NearColour(ViewPixel(300, 240), kGreenWord, 2));
    EXPECT_TRUE(NearColour(ViewPixel(300, 248), 0xFFFFFFFFu, 2));
    EXPECT_EQ(ViewPixel(300, 253), kClear);

    std::vector<tagGGIARROWSHAFT> many(2049, shaft);
    arrow.nShaftCount = 2049;
    arrow.pstShafts = many.data();
    calls.reset();
    EXPECT_EQ(GArrow_DrawArrow3D(&style_, 90, 500, 240, 0, 2049, many.data()), -1);
    style_.stLine.nWidth = 0;
    EXPECT_EQ(GArrow_DrawArrow3D(&style_, 90, 500, 240, 0, 1, &shaft), -1);
    EXPECT_EQ(calls.count("DrawArrays"), 0);
    style_.stLine.nWidth = (20 << 16) | 8;
    EXPECT_EQ(GArrow_DrawArrow3D(&style_, 90, 500, 240, 0, 2048, many.data()), 0);
}

// ---- Bitmaps ----------------------------------------------------------------------------

TEST_F(PrimitiveTest, BitmapQuadsBatchesAndAngles) {
    std::vector<uint8_t> texels(6 * 3 * 4, 0);
    for (size_t i = 0; i < texels.size(); i += 4) {
        texels[i + 1] = 255;  // green, opaque
        texels[i + 3] = 255;
    }
    tagGBITMAP bmp = {};
    bmp.nWidth = 6;
    bmp.nHeight = 3;
    bmp.nBytesPerPixel = 4;
    bmp.nPitch = 24;
    bmp.ePixelFormat = GPF_RGBA8888;
    bmp.pPixels = texels.data();
    bmp.nPixelBytes = static_cast<int32_t>(texels.size());
    GGL_BitmapGenTexture(&bmp, 0);
    ASSERT_NE(bmp.unTexture, 0u);

    std::vector<tagGFRECT> dst(2000, tagGFRECT{100, 100, 160, 130});
    GLCallCounter calls;
    GGL_DrawBitmap(&style_, &bmp, dst.data(), nullptr, 2000);
    EXPECT_EQ(calls.count("DrawArrays"), 2);  // 1,666 + 334 quads
    // Corners k0, k1, k2 / k2, k1, k3 with the texture's 8 x 4 padding.
    const auto *v = static_cast<const float *>(GBufMgr_GetBuf(0));
    const float want[6][4] = {{100, 100, 0, 0},     {100, 130, 0, 0.75f}, {160, 100, 0.75f, 0},
                              {160, 100, 0.75f, 0}, {100, 130, 0, 0.75f}, {160, 130, 0.75f, 0.75f}};
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(v[5 * j], want[j][0], 1e-3) << j;
        EXPECT_NEAR(v[5 * j + 1], want[j][1], 1e-3) << j;
        EXPECT_NEAR(v[5 * j + 3], want[j][2], 1e-5) << j;
        EXPECT_NEAR(v[5 * j + 4], want[j][3], 1e-5) << j;
    }
    EXPECT_TRUE(NearColour(ViewPixel(130, 115), kGreenWord, 2));
    EXPECT_EQ(ViewPixel(130, 135), kClear);

    // Angle mode 1: every item takes the first angle (90 degrees turns the
    // 60 x 30 quad upright).
    int32_t angles[] = {90, 0};
    style_.stWords.pnAngles = angles;
    style_.stWords.nAngleMode = 1;
    GGL_DrawBitmap(&style_, &bmp, dst.data(), nullptr, 2);
    const float *second = v + 30;
    EXPECT_NEAR(second[0], 115.0f, 1e-3);  // centre (130, 115) + rot(-30, -15)
    EXPECT_NEAR(second[1], 145.0f, 1e-3);
    style_.stWords.nAngleMode = 2;  // one angle per item: the second is unturned
    GGL_DrawBitmap(&style_, &bmp, dst.data(), nullptr, 2);
    EXPECT_NEAR(second[0], 100.0f, 1e-3);
    EXPECT_NEAR(second[1], 100.0f, 1e-3);

    // An empty source rectangle (the zero rectangle) is the whole picture,
    // not one texel stretched; a part of the picture keeps its own texels.
    style_.stWords.nAngleMode = 0;
    const tagGRECT sources[] = {{0, 0, 0, 0}, {3, 1, 3, 2}, {2, 1, 5, 3}};
    const float wantS[] = {0.75f, 0.75f, 5.0f / 8.0f};
    for (size_t k = 0; k < std::size(sources); ++k) {
        GGL_DrawBitmap(&style_, &bmp, dst.data(), &sources[k], 1);
        EXPECT_NEAR(v[5 * 5 + 3], wantS[k], 1e-5) << k;  // k3: right, bottom
        EXPECT_NEAR(v[5 * 5 + 4], 0.75f, 1e-5) << k;
    }
    EXPECT_NEAR(v[3], 2.0f / 8.0f, 1e-5);  // k0 of the part: left 2 of 8
    EXPECT_NEAR(v[4], 1.0f / 4.0f, 1e-5);  // top 1 of 4
}

}  // namespace
}  // namespace navi::test
