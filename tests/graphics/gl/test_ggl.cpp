// Entry points of the GL backend: start and stop, the four passes, the
// map-object attributes, the argument guards, vertex buffers and the
// environment notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "Engine/frame/base/gnumeric.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/grender.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

using GglTest = GLBackendTest;

TEST(GglStartTest, StatusCodes) {
    ASSERT_TRUE(SharedContext().valid()) << SharedContext().error();
    ASSERT_TRUE(SharedContext().makeCurrent());
    EXPECT_EQ(GGL_Initialize(nullptr), 1);

    tagGGLPARAM param = {};
    GGles_SetProcAddressLoader(nullptr);  // no GL layer: the state layer fails
    EXPECT_EQ(GGL_Initialize(&param), 4);
    EXPECT_EQ(GGL_BeginPaint(0, nullptr), 0);  // nothing reaches the empty table
    EXPECT_EQ(GGL_DeInitialize(), 0);

    GGles_SetProcAddressLoader(&platform::gl::procAddress);
    for (int round = 0; round < 2; ++round) {  // start and stop twice
        ASSERT_EQ(GGL_Initialize(&param), 0) << round;
        EXPECT_EQ(GGL_DeInitialize(), 0);
    }
}

TEST_F(GglTest, KeepsTheCallbacksOfTheInitBlock) {
    GGL_DeInitialize();
    param_.stParam.pfnGetLanguage = [] { return 1; };
    param_.pfnGetCharBmp = [](uint16_t, int32_t, int32_t, const uint8_t **, int32_t *, int32_t *) { return 0; };
    param_.stParam.nLogoPixels = 576;
    ASSERT_EQ(GGL_Initialize(&param_), 0);
    EXPECT_EQ(g_CBFunc.pfnGetLanguage, param_.stParam.pfnGetLanguage);
    EXPECT_EQ(g_CBFunc.pfnGetCharBmp, param_.pfnGetCharBmp);
    EXPECT_EQ(g_CBFunc.pfnGetObject, nullptr);
    EXPECT_EQ(g_Param.nLogoPixels, 576);
}

TEST_F(GglTest, Pass0ClearsAndUsesTheFixedViewport) {
    ASSERT_EQ(GGL_BeginPaint(0, nullptr), 0);
    EXPECT_EQ(SurfacePixel(0, 0), 0xFFFFFFFFu);  // null colour: opaque white
    EXPECT_EQ(SurfacePixel(kSurfaceWidth - 1, kSurfaceHeight - 1), 0xFFFFFFFFu);
    GLint viewport[4] = {};
    __glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 800);  // even on the larger surface
    EXPECT_EQ(viewport[3], 480);
    EXPECT_EQ(GRender_GetRendingMode(), GRENDER_MODE_NONE);
    EXPECT_EQ(GGL_EndPaint(0), 0);

    const uint32_t colour = 0xFF3060C0;  // red C0, green 60, blue 30
    ASSERT_EQ(GGL_BeginPaint(0, &colour), 0);
    EXPECT_EQ(SurfacePixel(512, 300), colour);
    EXPECT_EQ(GGL_EndPaint(0), 0);

    const tagGRECT rect = {10, 20, 300, 400};
    EXPECT_EQ(GGL_SetViewPort(&rect), 0);
    __glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[1], 20);
    EXPECT_EQ(viewport[2], 290);
    EXPECT_EQ(viewport[3], 380);
    EXPECT_EQ(GGL_SetViewPort(nullptr), 0);
}

TEST_F(GglTest, BuildingAndDepthPasses) {
    GGL_BeginPaint(0, nullptr);
    const tagGRECT rect = {0, 0, 640, 480};
    GGL_SetViewPort(&rect);
    ASSERT_EQ(GGL_BeginPaint(2, nullptr), 0);
    EXPECT_NE(GetInteger(GL_FRAMEBUFFER_BINDING), 0);  // drawing into the render target
    ASSERT_EQ(GGL_EndPaint(2), 0);
    EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);

    GLCallCounter gl;
    EXPECT_EQ(GGL_BeginPaint(3, nullptr), 0);
    EXPECT_EQ(gl.count("Clear"), 1);
    EXPECT_EQ(GGL_EndPaint(3), 0);
    gl.reset();
    for (int pass : {4, 17, -1}) {  // no such pass: nothing, still 0
        EXPECT_EQ(GGL_BeginPaint(pass, nullptr), 0);
        EXPECT_EQ(GGL_EndPaint(pass), 0);
    }
    EXPECT_EQ(GGL_BeginPaint(1, nullptr), 0);
    EXPECT_EQ(GGL_EndPaint(1), 0);
    EXPECT_EQ(gl.total(), 0);
    GGL_EndPaint(0);
}

TEST_F(GglTest, BuildingPassThatCannotBeginIsReported) {
    // A viewport past GL's largest texture and renderbuffer: the render
    // target cannot be complete. Pass 2 reports -1 so that the view skips
    // it, the frame's framebuffer stays bound, and ending the pass lays
    // nothing over the frame.
    const uint32_t colour = 0xFF204060;
    GGL_BeginPaint(0, &colour);
    const int32_t limit = std::max(GetInteger(GL_MAX_TEXTURE_SIZE), GetInteger(GL_MAX_RENDERBUFFER_SIZE));
    const tagGRECT huge = {0, 0, limit + 1, 100};
    GGL_SetViewPort(&huge);
    EXPECT_EQ(GGL_BeginPaint(2, nullptr), -1);
    EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    GLCallCounter gl;
    EXPECT_EQ(GGL_EndPaint(2), 0);
    EXPECT_EQ(gl.count("DrawArrays"), 0);
    EXPECT_EQ(gl.count("BindFramebuffer"), 0);
    EXPECT_EQ(SurfacePixel(10, kSurfaceHeight - 10), colour);
    // Once the viewport fits again, pass 2 begins.
    const tagGRECT fits = {0, 0, 640, 480};
    GGL_SetViewPort(&fits);
    EXPECT_EQ(GGL_BeginPaint(2, nullptr), 0);
    EXPECT_NE(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GGL_EndPaint(2), 0);
    EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    GGL_EndPaint(0);
}

TEST_F(GglTest, MapObjectAttributesDeriveTheLatitudeRatios) {
    tagGMAPOBJATTR attr = {};
    attr.fScaleValue = 10.0f;
    attr.fViewLengthFactor = 2.0f;
    attr.fLevelLengthFactor = 3.0f;
    const struct {
        int32_t centreY;
        double ratioDegrees;  // the latitude whose cosine is used
    } cases[] = {{60000000, 45.0}, {45000000, 45.0}, {30000000, 30.0}, {-60000000, -60.0}};
    for (const auto &c : cases) {
        attr.nCenterY = c.centreY;
        EXPECT_EQ(GGL_SetMapObjectAttr(&attr), nullptr);
        const double cosine = Gcosx(c.ratioDegrees);
        EXPECT_FLOAT_EQ(g_fLatRateRp, static_cast<float>(1.0 / cosine)) << c.centreY;
        EXPECT_EQ(g_nLatRate8, static_cast<int32_t>(cosine * 8.0)) << c.centreY;
    }
    EXPECT_EQ(g_nLatRate8, 4);                 // cos(-60) x 8
    EXPECT_FLOAT_EQ(g_fGeoToPix, 0.6f);        // 1 / (2 x (15 / 10) / 1.8)
    EXPECT_EQ(GRender_GetRendingMode(), GRENDER_MODE_3D);
    EXPECT_FLOAT_EQ(GRender_Length2DTo3D(5.0f), 10.0f);
    EXPECT_FLOAT_EQ(GRender_Length2DTo3D_Level(5.0f), 15.0f);
    EXPECT_EQ(GGL_SetMapObjectAttr(nullptr), nullptr);
    EXPECT_EQ(GGL_SetRealCityObjectAttr(nullptr, 0, 0), 0);
}

TEST_F(GglTest, DrawingGuards) {
    GGL_BeginPaint(0, nullptr);
    tagGGIATTR attr = {};
    tagGGIPOLYLINE line = {};
    tagGGICIRCLEOBJ circle = {};
    tagGGIREALCITY scene = {};
    tagGGIRCTREUSEOBJ reuse = {};
    tagGBITMAP bitmap = {};
    tagGFRECT dst = {};
    GLCallCounter gl;
    EXPECT_EQ(GGL_DrawPolylines(&attr, &line, 0), 0);
    EXPECT_EQ(GGL_DrawPolylines(nullptr, &line, 1), 0);
    EXPECT_EQ(GGL_DrawPolygons(&attr, nullptr, 3), 0);
    EXPECT_EQ(GGL_DrawRaiseObjects(&attr, nullptr, 1), 0);
    EXPECT_EQ(GGL_DrawModels(nullptr, nullptr, 1), 0);
    EXPECT_EQ(GGL_DrawBitmap(&attr, &bitmap, nullptr, nullptr, 1), 0);
    EXPECT_EQ(GGL_DrawBitmap(&attr, &bitmap, &dst, nullptr, 0), 0);
    EXPECT_EQ(GGL_DrawString(&attr, nullptr), nullptr);
    EXPECT_EQ(GGL_DrawArrowObjects(&attr, nullptr, 0), 0);
    EXPECT_EQ(gl.total(), 0);

    EXPECT_EQ(GGL_DrawScopeCircle(&attr, nullptr, 1), -1);
    EXPECT_EQ(GGL_DrawScopeCircle(nullptr, &circle, 1), -1);
    EXPECT_EQ(GGL_DrawScopeCircle(&attr, &circle, -1), -1);
    EXPECT_EQ(GGL_DrawScopeCircle(&attr, &circle, 0), -1);  // the circle renderer refuses an empty list
    EXPECT_EQ(GGL_DrawRealCity(1, nullptr), -1);
    EXPECT_EQ(GGL_DrawRealCity(1, &scene), 0);
    EXPECT_EQ(GGL_DrawRealCityReuseModel(nullptr, 1), -1);
    EXPECT_EQ(GGL_DrawRealCityReuseModel(&reuse, 0), -1);
    EXPECT_EQ(GGL_CalcShadowVolume(&scene), 0);
    GGL_DelShadowVolume(&scene);
    GGL_EndPaint(0);
}

TEST_F(GglTest, EnvironmentNotices) {
    GLCallCounter gl;
    const struct {
        int32_t code, result;
    } cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {0, 0}, {7, 7}, {-3, -3}};
    for (const auto &c : cases) {
        EXPECT_EQ(GGL_NotifyEnvChange(c.code, std::bit_cast<int32_t>(1.5f), 1, 2, 0, 0), c.result) << c.code;
    }
    EXPECT_EQ(gl.total(), 0);
}

TEST_F(GglTest, VertexBuffers) {
    const float vertices[3 * 8] = {1, 2, 3};
    EXPECT_EQ(GGL_GenVBO(nullptr, 3), 0u);
    EXPECT_EQ(GGL_GenVBO(vertices, 0), 0u);
    EXPECT_EQ(GGL_GenVBO(vertices, -2), 0u);
    const uint32_t buffer = GGL_GenVBO(vertices, 3);
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(__glIsBuffer(buffer), GL_TRUE);
    GLint size = 0;
    __glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 96);  // three 32-byte vertices
    GLint usage = 0;
    __glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_STATIC_DRAW);
    GGL_DelVBO(buffer);
    EXPECT_EQ(__glIsBuffer(buffer), GL_FALSE);
    GGL_DelVBO(buffer);  // no longer a buffer: nothing
    GGL_DelVBO(0);
}

TEST_F(GglTest, ReadBackThroughTheEntryPoint) {
    const uint32_t colour = 0xFF0000FF;
    GGL_BeginPaint(0, &colour);
    std::vector<uint16_t> pixels(64 * 64);
    tagGBITMAP bitmap = {};
    bitmap.nWidth = 64;
    bitmap.nHeight = 64;
    bitmap.nPitch = 128;
    bitmap.pPixels = reinterpret_cast<uint8_t *>(pixels.data());
    bitmap.nPixelBytes = static_cast<int32_t>(pixels.size() * 2);
    EXPECT_EQ(GGL_GetPixel(&bitmap, 0, 0, 64, 64), 0);
    EXPECT_EQ(pixels[0], 0xF800);
    EXPECT_EQ(pixels[64 * 64 - 1], 0xF800);
    // A rectangle the bitmap cannot take is reported, not passed off as a frame.
    EXPECT_EQ(GGL_GetPixel(&bitmap, 64, 0, 65, 10), 1);
    GGL_EndPaint(0);
}

// The read-back stores a colour as the software backend does (the top bits of
// each channel), so that one colour is one RGB565 word whichever backend
// drew it; a rounding conversion would make 240, 214, 125 into 29, 52, 15.
TEST_F(GglTest, ReadBackKeepsTheTopBitsOfEachChannelAsTheSoftwareBackend) {
    const uint32_t colour = 0xFF7DD6F0;  // red 240, green 214, blue 125
    GGL_BeginPaint(0, &colour);
    std::vector<uint16_t> pixels(16 * 16);
    tagGBITMAP bitmap = {};
    bitmap.nWidth = 16;
    bitmap.nHeight = 16;
    bitmap.nPitch = 32;
    bitmap.pPixels = reinterpret_cast<uint8_t *>(pixels.data());
    bitmap.nPixelBytes = static_cast<int32_t>(pixels.size() * 2);
    EXPECT_EQ(GGL_GetPixel(&bitmap, 0, 0, 16, 16), 0);
    const uint16_t expected = static_cast<uint16_t>(((240 >> 3) << 11) | ((214 >> 2) << 5) | (125 >> 3));
    EXPECT_EQ(pixels[0], expected);
    EXPECT_EQ(pixels[16 * 16 - 1], expected);
    GGL_EndPaint(0);
}

}  // namespace
}  // namespace navi::test
