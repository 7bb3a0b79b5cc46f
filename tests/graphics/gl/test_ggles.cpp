// The GL function table and the six shader programs, on the headless
// context: the table is filled, the programs link with their attribute
// locations and uniforms, info logs are cut, and each program's fragment
// rule shows in the pixels it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/grender.h"
#include "Engine/graphics/gl/gtexture.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

class GGlesTest : public GLContextTest {
protected:
    void TearDown() override { GLCM_UnInit(); }
};

TEST_F(GGlesTest, TableIsFilledAndSixProgramsLink) {
#define GGLES_FN(name, NAME) EXPECT_NE(__gl##name, nullptr) << "gl" #name;
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN
    EXPECT_EQ(g_GlesValue, 2);
    EXPECT_EQ(GLCM_GetGlesValue(nullptr), 2);
    EXPECT_EQ(GLCM_GetGlesValue(&g_GlesValue), 0);

    for (int i = 0; i < GSHADER_COUNT; ++i) {
        const tagGSHADERPROG &prog = g_Shaders.astProg[i];
        ASSERT_NE(prog.unProgram, 0u) << i;
        EXPECT_NE(prog.unVertexShader, 0u) << i;
        EXPECT_NE(prog.unFragmentShader, 0u) << i;
        GLint linked = 0;
        __glGetProgramiv(prog.unProgram, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << i;
        EXPECT_EQ(__glGetAttribLocation(prog.unProgram, "inVertex"), 0) << i;
        EXPECT_EQ(prog.nMatrixMVP, __glGetUniformLocation(prog.unProgram, "inMatrixMVP")) << i;
        if (i > 0) {
            EXPECT_EQ(__glGetAttribLocation(prog.unProgram, "inTexCoord"), 1) << i;
            GLint unit = -1;
            __glGetUniformiv(prog.unProgram, prog.nTexture, &unit);
            EXPECT_EQ(unit, 0) << i;
        }
        if (i >= GSHADER_LIT_ALPHA) {
            EXPECT_EQ(__glGetAttribLocation(prog.unProgram, "inNormal"), 2) << i;
        }
    }
    // Programs 1 and 5 have no colour uniform: the location stays 0.
    EXPECT_EQ(g_Shaders.astProg[GSHADER_TEXTURE].nColor, 0);
    EXPECT_EQ(g_Shaders.astProg[GSHADER_LIT_TWO].nColor, 0);
    EXPECT_EQ(g_Shaders.astProg[GSHADER_COLOR].nTexture, 0);
    // The last program made current is program 5.
    EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), static_cast<int32_t>(g_Shaders.astProg[GSHADER_LIT_TWO].unProgram));
}

TEST_F(GGlesTest, UnInitDeletesProgramsAndShaders) {
    tagGSHADERPROG progs[GSHADER_COUNT];
    std::copy(std::begin(g_Shaders.astProg), std::end(g_Shaders.astProg), progs);
    __glUseProgram(0);
    GGles_UnInit();
    for (const tagGSHADERPROG &prog : progs) {
        EXPECT_EQ(__glIsProgram(prog.unProgram), GL_FALSE);
        EXPECT_EQ(__glIsShader(prog.unVertexShader), GL_FALSE);
        EXPECT_EQ(__glIsShader(prog.unFragmentShader), GL_FALSE);
    }
}

TEST_F(GGlesTest, FailedCompileReturnsZeroAndReadsItsLog) {
    EXPECT_EQ(GGles_LoadShader(GL_FRAGMENT_SHADER, "void main() { this is not glsl }"), 0u);
    EXPECT_GT(GGles_GetLastLogLength(), 0);
    EXPECT_LE(GGles_GetLastLogLength(), GSHADER_LOG_MAX);
}

// A log of the given length from stand-in query functions.
int s_fakeLogLength = 0;

TEST_F(GGlesTest, InfoLogsAreCutTo511Characters) {
    const auto realShaderiv = __glGetShaderiv;
    const auto realShaderLog = __glGetShaderInfoLog;
    const auto realProgramiv = __glGetProgramiv;
    const auto realProgramLog = __glGetProgramInfoLog;
    __glGetShaderiv = [](GLuint, GLenum, GLint *value) { *value = s_fakeLogLength + 1; };
    __glGetProgramiv = [](GLuint, GLenum, GLint *value) { *value = s_fakeLogLength + 1; };
    auto fill = [](GLuint, GLsizei size, GLsizei *written, GLchar *text) {
        const GLsizei n = std::min<GLsizei>(size - 1, s_fakeLogLength);
        std::fill(text, text + n, 'x');
        text[n] = '\0';
        *written = n;
    };
    __glGetShaderInfoLog = fill;
    __glGetProgramInfoLog = fill;
    const struct {
        int length, kept;
    } cases[] = {{2000, 511}, {512, 511}, {511, 511}, {100, 100}, {0, 0}};
    for (const auto &c : cases) {
        s_fakeLogLength = c.length;
        PrintShaderInfoLog(1);
        EXPECT_EQ(GGles_GetLastLogLength(), c.kept) << c.length;
        PrintProgramInfoLog(1);
        EXPECT_EQ(GGles_GetLastLogLength(), c.kept) << c.length;
    }
    __glGetShaderiv = realShaderiv;
    __glGetShaderInfoLog = realShaderLog;
    __glGetProgramiv = realProgramiv;
    __glGetProgramInfoLog = realProgramLog;
}

TEST(GGlesStartTest, NoLoaderMeansNoStart) {
    GGles_SetProcAddressLoader(nullptr);
    EXPECT_EQ(GGles_Init(), 0);
    GGles_SetProcAddressLoader(&platform::gl::procAddress);
}

// ---- What each program draws ---------------------------------------------------------

class ShaderOutputTest : public GLBackendTest {
protected:
    void SetUp() override {
        GLBackendTest::SetUp();
        const uint32_t clear = kClear;
        GGL_BeginPaint(0, &clear);
        const tagGRECT full = {0, 0, kSurfaceWidth, kSurfaceHeight};
        GGL_SetViewPort(&full);
    }
    void TearDown() override {
        GGL_EndPaint(0);
        GLCM_DeleteTextures(1, &texture_);
        GLBackendTest::TearDown();
    }

    // A 1 x 1 texture of one RGBA texel.
    void MakeTexel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        const uint8_t texel[4] = {r, g, b, a};
        tagGTEXINFO info = {};
        ASSERT_EQ(GImgToTex_FromBits(texel, 1, 1, 4, GPF_RGBA8888, &info), 1);
        texture_ = info.unTexture;
    }

    // Draws the texture over the screen square (x, y) to (x + 8, y + 8)
    // with a program and a tint; blending off, so the output is stored as is.
    void DrawSquare(int program, uint32_t tint, float x, float y) {
        GRender_CheckRending(GRENDER_MODE_2D);
        GLCM_RenderOption(GLCM_OPT_TEXCOORD);
        GLCM_Shader(program);
        GLCM_Color(tint);
        GLCM_BindTexture(texture_);
        GLCM_BindBuffer(GLCM_ARRAY_BUFFER, 0);
        const float vertices[] = {x, y, 0, x + 8, y, 0, x, y + 8, 0, x + 8, y + 8, 0};
        const float texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
        GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, 0, vertices);
        GLCM_VertexAttribPointer(GSHADER_ATTR_TEXCOORD, 2, GLCM_FLOAT, 0, 0, texCoords);
        GLCM_DrawArrays(GLCM_TRIANGLE_STRIP, 0, 4);
    }

    static constexpr uint32_t kClear = 0xFF00FF00;  // opaque green
    uint32_t texture_ = 0;
};

// Channel-wise comparison of 0xAABBGGRR values within a rounding tolerance.
void ExpectColour(uint32_t actual, uint32_t expected, const std::string &what) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), 2) << what << " channel " << shift / 8 << std::hex << " actual 0x" << actual
                                      << " expected 0x" << expected;
    }
}

TEST_F(ShaderOutputTest, FragmentRulesOfTheTexturedPrograms) {
    const uint32_t tint = 0xC80080FF;  // r 255, g 128, b 0, a 200
    const struct {
        uint8_t alpha;
        int program;
        uint32_t expected;
    } cases[] = {
        // Alpha 128: every program draws.
        {128, GSHADER_TEXTURE, 0x803264C8},       // the texel
        {128, GSHADER_TEXTURE_TINT, 0x640032C8},   // texel x tint
        {128, GSHADER_ALPHA_MASK, 0x640080FF},    // tint colour, tint alpha x texel alpha
        {128, GSHADER_LIT_ALPHA, 0xC8193264},     // texel x 0.5 unlit, alpha of the tint
        {128, GSHADER_LIT_TWO, 0xFF1E3C78},       // texel x 0.6 unlit, alpha x 2 (light w 1 + 1)
        // Alpha 25 (0.098): discarded by programs 2 and 3, drawn by 1, 4 and 5.
        {25, GSHADER_TEXTURE, 0x193264C8},
        {25, GSHADER_TEXTURE_TINT, kClear},
        {25, GSHADER_ALPHA_MASK, kClear},
        {25, GSHADER_LIT_ALPHA, 0xC8193264},
        {25, GSHADER_LIT_TWO, 0x321E3C78},
    };
    int slot = 0;
    for (const auto &c : cases) {
        MakeTexel(200, 100, 50, c.alpha);
        const float x = 20.0f + 16.0f * slot++;
        DrawSquare(c.program, tint, x, 40.0f);
        ExpectColour(SurfacePixel(static_cast<int>(x) + 4, 44), c.expected,
                     "program " + std::to_string(c.program) + " alpha " + std::to_string(c.alpha));
        GLCM_DeleteTextures(1, &texture_);
    }
}

TEST_F(ShaderOutputTest, LightDirectionsOfTheLitPrograms) {
    MakeTexel(100, 100, 100, 255);
    // A normal straight up: program 4 sees 0.35 of its light, program 5 0.3
    // of each of its two.
    __glVertexAttrib3f(GSHADER_ATTR_NORMAL, 0.0f, 1.0f, 0.0f);
    DrawSquare(GSHADER_LIT_ALPHA, 0xFF000000, 20.0f, 80.0f);
    ExpectColour(SurfacePixel(24, 84), 0xFF555555, "program 4 lit");  // 100 x 0.85
    DrawSquare(GSHADER_LIT_TWO, 0, 40.0f, 80.0f);
    ExpectColour(SurfacePixel(44, 84), 0xFF787878, "program 5 lit");  // 100 x 1.2
    // Facing away from program 4's light: no diffuse part.
    __glVertexAttrib3f(GSHADER_ATTR_NORMAL, 0.6f, -0.6f, 0.6f);
    DrawSquare(GSHADER_LIT_ALPHA, 0x80000000, 60.0f, 80.0f);
    ExpectColour(SurfacePixel(64, 84), 0x80323232, "program 4 unlit side");
    __glVertexAttrib3f(GSHADER_ATTR_NORMAL, 0.0f, 0.0f, 0.0f);
}

TEST_F(ShaderOutputTest, FlatColourProgram) {
    GRender_CheckRending(GRENDER_MODE_2D);
    GLCM_RenderOption(0);
    GLCM_Shader(GSHADER_COLOR);
    GLCM_Color(0xFF3060C0);
    const float vertices[] = {100, 100, 0, 110, 100, 0, 100, 110, 0, 110, 110, 0};
    GLCM_VertexAttribPointer(GSHADER_ATTR_VERTEX, 3, GLCM_FLOAT, 0, 0, vertices);
    GLCM_DrawArrays(GLCM_TRIANGLE_STRIP, 0, 4);
    ExpectColour(SurfacePixel(105, 105), 0xFF3060C0, "program 0");
    // Screen y grows downwards: the square is not mirrored to the bottom.
    ExpectColour(SurfacePixel(105, kSurfaceHeight - 105), kClear, "mirror");
}

}  // namespace
}  // namespace navi::test
