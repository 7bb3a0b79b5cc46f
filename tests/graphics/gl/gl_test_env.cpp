// Shared set-up of the GL suites (see gl_test_env.h).
#include "tests/graphics/gl/gl_test_env.h"

#include "Engine/graphics/gl/glcm.h"

namespace navi::test {

// Gives the GL suites one shared headless context and reads pixels, state and textures back from
// it. The context is created on first use, and a later call tries again if it is still not valid.
// Each fixture's SetUp makes it current and installs the function loader before it starts the
// backend or the function table; the read helpers call through that table, so they need a fixture
// that has been set up.
platform::gl::HeadlessContext &SharedContext() {
    // Kept to the end of the program: the driver stays loaded, so that
    // anything it still holds at exit is seen with its own frames.
    static auto *context = new platform::gl::HeadlessContext;
    if (!context->valid()) {
        context->create(kSurfaceWidth, kSurfaceHeight);
    }
    return *context;
}

namespace {

void RequireContext() {
    auto &context = SharedContext();
    ASSERT_TRUE(context.valid()) << "no headless OpenGL ES 2 context: " << context.error();
    ASSERT_TRUE(context.makeCurrent());
    GGles_SetProcAddressLoader(&platform::gl::procAddress);
}

}  // namespace

void GLBackendTest::SetUp() {
    RequireContext();
    ASSERT_EQ(GGL_Initialize(&param_), 0);
}

void GLBackendTest::TearDown() {
    GGL_DeInitialize();
}

void GLContextTest::SetUp() {
    RequireContext();
    ASSERT_EQ(GLCM_Init(), 1);
}

uint32_t SurfacePixel(int x, int y) {
    uint8_t rgba[4] = {0, 0, 0, 0};
    __glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Turns the top-left origin into GL's bottom-left one: y = 0 reads GL row 599.
    __glReadPixels(x, kSurfaceHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return static_cast<uint32_t>(rgba[0]) | (static_cast<uint32_t>(rgba[1]) << 8) |
           (static_cast<uint32_t>(rgba[2]) << 16) | (static_cast<uint32_t>(rgba[3]) << 24);
}

int32_t GetInteger(uint32_t pname) {
    GLint value = 0;
    __glGetIntegerv(pname, &value);
    return value;
}

// OpenGL ES 2 has no call that reads a texture directly, so the texture is attached to a temporary
// framebuffer and read from there.
std::vector<uint8_t> ReadTexture(uint32_t texture, int width, int height) {
    GLint previous = 0;
    __glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    __glGenFramebuffers(1, &fbo);
    __glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    __glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    if (__glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        __glPixelStorei(GL_PACK_ALIGNMENT, 4);
        __glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    } else {
        // An empty result tells the caller that the texture could not be attached as a readable
        // colour buffer.
        texels.clear();
    }
    // Puts the caller's framebuffer back, so that later drawing does not go to the temporary one.
    __glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    __glDeleteFramebuffers(1, &fbo);
    return texels;
}

}  // namespace navi::test
