// The GL state layer: a counting wrapper over the function table shows
// which GL calls the cache skips; the camera matrices, the render target and
// the frame read-back are checked against GL's own answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/grender.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

class GlcmTest : public GLBackendTest {
protected:
    void SetUp() override {
        GLBackendTest::SetUp();
        GGL_BeginPaint(0, nullptr);  // known reset state
    }
};

TEST_F(GlcmTest, RenderOptionChangesOnlyWhatDiffers) {
    GLCallCounter gl;
    struct Step {
        uint32_t flags;
        int enables, disables, arrayEnables, arrayDisables, frontFaces;
        bool blend, depth, cull;
        int32_t frontFace;
    };
    const Step steps[] = {
        // everything on, culling with back winding CW (already GL's front CCW)
        {0x1F, 3, 0, 2, 0, 0, true, true, true, GL_CCW},
        {0x1F, 0, 0, 0, 0, 0, true, true, true, GL_CCW},
        // 0x40 keeps culling; the rest goes off
        {0x60, 0, 2, 0, 2, 0, false, false, true, GL_CCW},
        // culling stays on, only the winding turns
        {0x21, 1, 0, 0, 0, 1, true, false, true, GL_CW},
        // 0x41: blending on (already), culling untouched
        {0x41, 0, 0, 0, 0, 0, true, false, true, GL_CW},
        // 0: blending, depth, both arrays and culling off
        {0x00, 0, 2, 0, 0, 0, false, false, false, GL_CW},
        {0x00, 0, 0, 0, 0, 0, false, false, false, GL_CW},
    };
    int index = 0;
    for (const Step &s : steps) {
        gl.reset();
        GLCM_RenderOption(s.flags);
        const std::string what = "step " + std::to_string(index++);
        EXPECT_EQ(gl.count("Enable"), s.enables) << what;
        EXPECT_EQ(gl.count("Disable"), s.disables) << what;
        EXPECT_EQ(gl.count("EnableVertexAttribArray"), s.arrayEnables) << what;
        EXPECT_EQ(gl.count("DisableVertexAttribArray"), s.arrayDisables) << what;
        EXPECT_EQ(gl.count("FrontFace"), s.frontFaces) << what;
        EXPECT_EQ(__glIsEnabled(GL_BLEND) == GL_TRUE, s.blend) << what;
        EXPECT_EQ(__glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, s.depth) << what;
        EXPECT_EQ(__glIsEnabled(GL_CULL_FACE) == GL_TRUE, s.cull) << what;
        EXPECT_EQ(GetInteger(GL_FRONT_FACE), s.frontFace) << what;
    }
}

TEST_F(GlcmTest, SingleStateSettersUseTheCache) {
    GLCallCounter gl;
    GLCM_Set_DepthTest(1);
    GLCM_Set_DepthTest(1);
    GLCM_Set_DepthTest(7);  // anything but 1 disables
    EXPECT_EQ(gl.count("Enable"), 1);
    EXPECT_EQ(gl.count("Disable"), 1);
    gl.reset();
    GLCM_Set_Back(GL_CCW);
    GLCM_Set_Back(12345);  // not CW: same as CCW
    EXPECT_EQ(gl.count("FrontFace"), 1);
    EXPECT_EQ(GetInteger(GL_FRONT_FACE), GL_CW);
    gl.reset();
    GLCM_Set_FrontFace(GL_CCW);  // bypasses the cache
    GLCM_Set_FrontFace(GL_CCW);
    EXPECT_EQ(gl.count("FrontFace"), 2);
}

TEST_F(GlcmTest, BindingsAreSkippedWhenAlreadyInForce) {
    uint32_t textures[2] = {0, 0};
    GLCM_GenTextures(2, textures);
    uint32_t buffer = 0;
    GLCM_GenBuffers(1, &buffer);
    GLCallCounter gl;
    GLCM_BindTexture(textures[0]);
    GLCM_BindTexture(textures[0]);
    EXPECT_EQ(gl.count("BindTexture"), 1);
    GLCM_BindTexture(textures[1]);
    EXPECT_EQ(gl.count("BindTexture"), 2);

    gl.reset();
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, buffer);
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, buffer);
    GLCM_BindBuffer(GLCM_ELEMENT_ARRAY_BUFFER, buffer);
    GLCM_BindBuffer(GL_TEXTURE_2D, buffer);  // not a buffer target
    EXPECT_EQ(gl.count("BindBuffer"), 2);

    // A deleted texture or buffer is unbound by GL; the cache must not keep
    // claiming it, or a new object with the recycled name is never bound.
    gl.reset();
    const uint32_t bound = textures[1];
    GLCM_DeleteTextures(2, textures);
    EXPECT_EQ(textures[0], 0u);
    EXPECT_EQ(textures[1], 0u);
    GLCM_BindTexture(bound);
    EXPECT_EQ(gl.count("BindTexture"), 1);
    gl.reset();
    GLCM_DeleteBuffers(1, &buffer);
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, buffer);
    EXPECT_EQ(gl.count("BindBuffer"), 1);
    GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
    GLCM_BindTexture(0);
}

TEST_F(GlcmTest, ShaderAlwaysSwitchesAndColourOnlyWhereThereIsAUniform) {
    GLCallCounter gl;
    GLCM_Shader(GSHADER_ALPHA_MASK);
    GLCM_Shader(GSHADER_ALPHA_MASK);
    EXPECT_EQ(gl.count("UseProgram"), 2);
    EXPECT_EQ(gl.count("UniformMatrix4fv"), 2);

    const struct {
        int program;
        int colourCalls;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 0}};
    for (const auto &c : cases) {
        GLCM_Shader(c.program);
        gl.reset();
        GLCM_Color(0x80FF4020);
        EXPECT_EQ(gl.count("Uniform4f"), c.colourCalls) << c.program;
    }
    GLCM_Shader(GSHADER_ALPHA_MASK);
    GLCM_Color(0x80FF4020);
    const tagGSHADERPROG &prog = g_Shaders.astProg[GSHADER_ALPHA_MASK];
    float colour[4] = {0, 0, 0, 0};
    __glGetUniformfv(prog.unProgram, prog.nColor, colour);
    EXPECT_FLOAT_EQ(colour[0], 0x20 / 255.0f);  // byte 0 is red
    EXPECT_FLOAT_EQ(colour[1], 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 0xFF / 255.0f);
    EXPECT_FLOAT_EQ(colour[3], 0x80 / 255.0f);
}

TEST_F(GlcmTest, ResetSequenceCallsGLWhateverTheCacheHolds) {
    GLCallCounter gl;
    GLCM_Set_ResetGLState();
    GLCM_Set_ResetGLState();
    EXPECT_EQ(gl.count("DepthFunc"), 2);
    EXPECT_EQ(gl.count("BlendFunc"), 2);
    EXPECT_EQ(gl.count("Disable"), 6);
    EXPECT_EQ(gl.count("EnableVertexAttribArray"), 2);
    EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(GetInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(GetInteger(GL_FRONT_FACE), GL_CCW);
}

// The uniform matrix of the current program.
std::vector<float> UploadedMatrix(int program) {
    const tagGSHADERPROG &prog = g_Shaders.astProg[program];
    std::vector<float> m(16);
    __glGetUniformfv(prog.unProgram, prog.nMatrixMVP, m.data());
    return m;
}

TEST_F(GlcmTest, ModelViewUploadKeepsTheStoredMVP) {
    float identity[16];
    m_matF_identity(identity);
    GLCM_setCurrentMatrix(identity);
    GLCM_Shader(GSHADER_COLOR);

    const float position[3] = {1.0f, 2.0f, 3.0f};
    GLCM_SetModelView(position, nullptr, nullptr);
    std::vector<float> m = UploadedMatrix(GSHADER_COLOR);
    EXPECT_FLOAT_EQ(m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[13], 2.0f);
    EXPECT_FLOAT_EQ(m[14], 3.0f);

    // 90 degrees about z: the x axis turns onto the y axis.
    const float rotation[3] = {0.0f, 0.0f, 90.0f};
    const float scale[3] = {2.0f, 2.0f, 2.0f};
    GLCM_SetModelView(nullptr, rotation, scale);
    m = UploadedMatrix(GSHADER_COLOR);
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[1], 2.0f, 1e-6f);
    EXPECT_NEAR(m[4], -2.0f, 1e-6f);

    float stored[16];
    GLCM_getCurrentMatrix(stored);
    EXPECT_EQ(std::memcmp(stored, identity, sizeof(stored)), 0);
    GLCM_ResetModelView();
    m = UploadedMatrix(GSHADER_COLOR);
    EXPECT_EQ(std::memcmp(m.data(), identity, sizeof(identity)), 0);
}

TEST_F(GlcmTest, CameraInTileAndViewMode) {
    tagGMAPOBJATTR attr = {};
    m_matF_identity(attr.afTileModelView);
    m_matF_identity(attr.afModelView);
    attr.afModelView[12] = 7.0f;
    m_matF_projection(attr.afProjection, -1, 1, -1, 1, 1, 100);
    attr.nCenterX = 1000, attr.nCenterY = 2000;
    attr.nTileOriginX = 400, attr.nTileOriginY = 500;
    attr.fScaleValue = 1.0f;
    attr.fViewLengthFactor = 1.0f;

    attr.nMode = 1;  // relative to the tile origin
    GGL_SetMapObjectAttr(&attr);
    float mv[16], proj[16], mvp[16];
    GLCM_getMatrix(mv, proj);
    EXPECT_FLOAT_EQ(mv[12], 600.0f);
    EXPECT_FLOAT_EQ(mv[13], 0.0f);
    EXPECT_FLOAT_EQ(mv[14], -1500.0f);
    EXPECT_EQ(std::memcmp(proj, attr.afProjection, sizeof(proj)), 0);
    float expected[16];
    m_matF_x_matF(mv, proj, expected);
    GLCM_getCurrentMatrix(mvp);
    EXPECT_EQ(std::memcmp(mvp, expected, sizeof(mvp)), 0);

    attr.nMode = 0;  // relative to the view: the block's model-view matrix
    GGL_SetMapObjectAttr(&attr);
    GLCM_getMatrix(mv, nullptr);
    EXPECT_FLOAT_EQ(mv[12], 7.0f);
    EXPECT_FLOAT_EQ(mv[14], 0.0f);

    // The real-city scene sits 300 below, offset by its own origin.
    attr.nMode = 1;
    GGL_SetRealCityObjectAttr(&attr, 900, 2500);
    GLCM_getMatrix(mv, nullptr);
    EXPECT_FLOAT_EQ(mv[12], 100.0f);
    EXPECT_FLOAT_EQ(mv[13], -300.0f);
    EXPECT_FLOAT_EQ(mv[14], 500.0f);
    attr.nMode = 0;
    GGL_SetRealCityObjectAttr(&attr, 900, 2500);
    GLCM_getMatrix(mv, nullptr);
    EXPECT_FLOAT_EQ(mv[12], 0.0f);
    EXPECT_FLOAT_EQ(mv[13], -300.0f);
    EXPECT_FLOAT_EQ(mv[14], 0.0f);
}

TEST_F(GlcmTest, ScreenProjectionFollowsTheViewport) {
    const tagGRECT rect = {0, 0, 400, 200};
    GGL_SetViewPort(&rect);
    GLCallCounter gl;
    GRender_CheckRending(GRENDER_MODE_2D);
    GRender_CheckRending(GRENDER_MODE_2D);  // already loaded: nothing happens
    EXPECT_EQ(gl.count("Viewport"), 1);
    float mvp[16];
    GLCM_getCurrentMatrix(mvp);
    EXPECT_FLOAT_EQ(mvp[0] * 400.0f + mvp[12], 1.0f);
    EXPECT_FLOAT_EQ(mvp[5] * 200.0f + mvp[13], -1.0f);
    EXPECT_FLOAT_EQ(mvp[12], -1.0f);
    EXPECT_FLOAT_EQ(mvp[13], 1.0f);
}

TEST_F(GlcmTest, RenderTargetGrowsWithTheViewport) {
    const tagGRECT small = {0, 0, 800, 480};
    GLCM_SetViewPort(&small);
    tagGTEXINFO info = {};
    ASSERT_EQ(GLCM_BeginRenderToTexture(&info), 1);
    EXPECT_NE(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(__glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(info.usWidth, 1024);
    EXPECT_FLOAT_EQ(info.fU, 800.0f / 1024.0f);
    EXPECT_FLOAT_EQ(info.fV, 480.0f / 1024.0f);
    GLCM_EndRenderToTexture();
    EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);

    // A rotated or resized surface: the target is made again to fit, so
    // nothing drawn into it is clipped (u and v stay within the texture).
    const tagGRECT large = {0, 0, 600, 1100};
    GLCM_SetViewPort(&large);
    ASSERT_EQ(GLCM_BeginRenderToTexture(&info), 1);
    EXPECT_EQ(info.usWidth, 2048);
    EXPECT_EQ(info.usHeight, 2048);
    EXPECT_LE(info.fV, 1.0f);
    EXPECT_EQ(__glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLCM_EndRenderToTexture();
    const uint32_t texture = info.unTexture;

    // Smaller again: the larger target is kept.
    GLCM_SetViewPort(&small);
    GLCallCounter gl;
    ASSERT_EQ(GLCM_BeginRenderToTexture(&info), 1);
    GLCM_EndRenderToTexture();
    EXPECT_EQ(gl.count("GenFramebuffers"), 0);
    EXPECT_EQ(info.unTexture, texture);
    EXPECT_EQ(info.usWidth, 2048);
}

TEST_F(GlcmTest, ExtensionNamesMatchWholeWords) {
    const std::string all = reinterpret_cast<const char *>(__glGetString(GL_EXTENSIONS));
    const std::string first = all.substr(0, all.find(' '));
    const size_t lastStart = all.find_last_not_of(' ');
    const std::string trimmed = all.substr(0, lastStart + 1);
    const std::string last = trimmed.substr(trimmed.rfind(' ') + 1);
    EXPECT_EQ(GLCM_IsGLExtensionSupported(first.c_str()), 1) << first;
    EXPECT_EQ(GLCM_IsGLExtensionSupported(last.c_str()), 1) << last;
    EXPECT_EQ(GLCM_IsGLExtensionSupported(first.substr(0, first.size() - 1).c_str()), 0);
    EXPECT_EQ(GLCM_IsGLExtensionSupported(first.substr(1).c_str()), 0);
    EXPECT_EQ(GLCM_IsGLExtensionSupported(""), 0);
    EXPECT_EQ(GLCM_IsGLExtensionSupported((first + " " + last).c_str()), 0);
    EXPECT_EQ(GLCM_IsGLExtensionSupported(nullptr), 0);
}

// ---- Frame read-back ---------------------------------------------------------------------

// An RGB565 bitmap of the surface size with its own pixel buffer.
struct Frame {
    Frame(int width, int height) : pixels(static_cast<size_t>(width) * height, 0xDEAD) {
        GGI_DescribeRGB565(&bitmap, pixels.data(), width, height);
    }
    std::vector<uint16_t> pixels;
    tagGBITMAP bitmap = {};
};

// Clears a surface rectangle (top-left origin) to an 0xAABBGGRR colour.
void FillSurface(int x, int y, int w, int h, uint32_t colour) {
    __glEnable(GL_SCISSOR_TEST);
    __glScissor(x, kSurfaceHeight - y - h, w, h);
    __glClearColor((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f,
                   1.0f);
    __glClear(GL_COLOR_BUFFER_BIT);
    __glDisable(GL_SCISSOR_TEST);
}

constexpr uint16_t To565(uint32_t colour) {
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return static_cast<uint16_t>(((r << 8) & 0xF800) | ((g << 3) & 0x07E0) | (b >> 3));
}

TEST_F(GlcmTest, ReadBackIsTopRowFirstAndPackedAtTheBufferStart) {
    constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000, kGrey = 0xFF3060C0;
    FillSurface(0, 0, kSurfaceWidth, kSurfaceHeight, kGrey);
    FillSurface(0, 0, 10, 10, kRed);                      // top-left corner
    FillSurface(0, kSurfaceHeight - 10, 10, 10, kBlue);  // bottom-left corner
    EXPECT_EQ(To565(kGrey), 0xC306);

    Frame frame(kSurfaceWidth, kSurfaceHeight);
    ASSERT_EQ(GLCM_GetPixel(&frame.bitmap, 0, 0, kSurfaceWidth, kSurfaceHeight), 0);
    EXPECT_EQ(frame.pixels[0], To565(kRed));
    EXPECT_EQ(frame.pixels[10], To565(kGrey));
    EXPECT_EQ(frame.pixels[static_cast<size_t>(kSurfaceHeight - 1) * kSurfaceWidth], To565(kBlue));
    EXPECT_EQ(frame.pixels[static_cast<size_t>(kSurfaceHeight / 2) * kSurfaceWidth + 500], To565(kGrey));

    // The bottom-left 12 x 12 lands at the start of the buffer as a packed
    // 12 x 12 image; the rest of the buffer is not touched.
    std::fill(frame.pixels.begin(), frame.pixels.end(), 0xDEAD);
    ASSERT_EQ(GLCM_GetPixel(&frame.bitmap, 0, kSurfaceHeight - 12, 12, kSurfaceHeight), 0);
    EXPECT_EQ(frame.pixels[0], To565(kGrey));       // row 0: above the blue square
    EXPECT_EQ(frame.pixels[12 * 2], To565(kBlue));  // row 2, column 0
    EXPECT_EQ(frame.pixels[12 * 11 + 9], To565(kBlue));
    EXPECT_EQ(frame.pixels[12 * 11 + 10], To565(kGrey));
    EXPECT_EQ(frame.pixels[12 * 12], 0xDEAD);
}

TEST_F(GlcmTest, ReadBackRefusesRectanglesOutsideTheBitmap) {
    Frame frame(kSurfaceWidth, kSurfaceHeight);
    const int w = kSurfaceWidth, h = kSurfaceHeight;
    const struct {
        int left, top, right, bottom, result;
    } cases[] = {
        {0, 0, w, h, 0},          {w - 1, 0, w, 1, 0},  {-1, 0, 10, 10, 1}, {w, 0, w + 1, 10, 1},
        {0, 0, 10, 0, 1},         {0, 0, 10, h + 1, 1}, {5, 0, 5, 10, 1},   {5, 0, 4, 10, 1},
        {0, 10, 10, 10, 1},       {0, -1, 10, h, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GLCM_GetPixel(&frame.bitmap, c.left, c.top, c.right, c.bottom), c.result)
            << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
    // A bitmap whose buffer is shorter than the packed image is refused.
    frame.bitmap.nPixelBytes = 10 * 10 * 2 - 1;
    EXPECT_EQ(GLCM_GetPixel(&frame.bitmap, 0, 0, 10, 10), 1);
    frame.bitmap.pPixels = nullptr;
    frame.bitmap.nPixelBytes = 1 << 20;
    EXPECT_EQ(GLCM_GetPixel(&frame.bitmap, 0, 0, 10, 10), 1);
    EXPECT_EQ(GLCM_GetPixel(nullptr, 0, 0, 10, 10), 1);
}

// GL stand-ins for a surface that says it prefers an RGB565 read-back: the
// read-back still asks for RGBA bytes (packed the software backend's way)
// and turns the bottom-up rows over. Pixel = red 8 x GL row, green 4 x column.
TEST_F(GlcmTest, ReadBackAsksForRgbaBytesAndCopiesRowsFlipped) {
    const auto realGetIntegerv = __glGetIntegerv;
    const auto realReadPixels = __glReadPixels;
    __glGetIntegerv = [](GLenum pname, GLint *value) {
        if (pname == GL_IMPLEMENTATION_COLOR_READ_TYPE) {
            *value = GL_UNSIGNED_SHORT_5_6_5;
        } else if (pname == GL_IMPLEMENTATION_COLOR_READ_FORMAT) {
            *value = GL_RGB;
        }
    };
    __glReadPixels = [](GLint, GLint, GLsizei w, GLsizei h, GLenum format, GLenum type, void *out) {
        ASSERT_EQ(format, static_cast<GLenum>(GL_RGBA));
        ASSERT_EQ(type, static_cast<GLenum>(GL_UNSIGNED_BYTE));
        auto *bytes = static_cast<uint8_t *>(out);
        for (GLsizei row = 0; row < h; ++row) {
            for (GLsizei x = 0; x < w; ++x) {
                uint8_t *p = bytes + 4 * (row * w + x);
                p[0] = static_cast<uint8_t>(8 * row);
                p[1] = static_cast<uint8_t>(4 * x);
                p[2] = 0;
                p[3] = 255;
            }
        }
    };
    Frame frame(16, 16);
    const int32_t result = GLCM_GetPixel(&frame.bitmap, 2, 4, 5, 8);  // 3 x 4, odd row length
    __glGetIntegerv = realGetIntegerv;
    __glReadPixels = realReadPixels;
    ASSERT_EQ(result, 0);
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < 3; ++x) {
            const int glRow = 3 - row;
            EXPECT_EQ(frame.pixels[row * 3 + x], static_cast<uint16_t>((glRow << 11) | (x << 5))) << row << "," << x;
        }
    }
    EXPECT_EQ(frame.pixels[12], 0xDEAD);
}

TEST_F(GlcmTest, ReadBackBufferGrowsOnlyWhenTooSmall) {
    Frame frame(kSurfaceWidth, kSurfaceHeight);
    int32_t w = 0, h = 0;
    ASSERT_EQ(GLCM_GetPixel(&frame.bitmap, 0, 0, 200, 20), 0);
    GLCM_GetPixelBufferSize(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 20);
    ASSERT_EQ(GLCM_GetPixel(&frame.bitmap, 0, 0, 100, 50), 0);  // taller: new buffer
    GLCM_GetPixelBufferSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    ASSERT_EQ(GLCM_GetPixel(&frame.bitmap, 0, 0, 60, 40), 0);  // fits: kept
    GLCM_GetPixelBufferSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
}

}  // namespace
}  // namespace navi::test
