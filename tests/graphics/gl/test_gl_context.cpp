// The headless GL stand-in: a context without display or GPU, the entry
// points it hands to the engine's loader, frame read-back and PNG files.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/graphics/gl/ggles.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/png_writer.h"
#include "tests/graphics/gl/gl_test_env.h"

namespace navi::test {
namespace {

TEST(HeadlessContextTest, OpenGLES2WithoutADisplay) {
    auto &context = SharedContext();
    ASSERT_TRUE(context.valid()) << context.error();
    // GL calls act on the context current on the calling thread, so this comes before anything
    // that needs GL.
    ASSERT_TRUE(context.makeCurrent());
    EXPECT_EQ(context.width(), kSurfaceWidth);
    EXPECT_EQ(context.height(), kSurfaceHeight);
    EXPECT_FALSE(context.renderer().empty());
    // rfind with start position 0 can only match at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(context.version().rfind("OpenGL ES ", 0), 0u) << context.version();
    EXPECT_NE(platform::gl::procAddress("glViewport"), nullptr);
    EXPECT_NE(platform::gl::procAddress("glUniformMatrix4fv"), nullptr);
    EXPECT_EQ(platform::gl::procAddress(nullptr), nullptr);

    // A zero width must make create fail with a message, and reading from such a context gives an
    // empty buffer.
    platform::gl::HeadlessContext bad;
    EXPECT_FALSE(bad.create(0, 10));
    EXPECT_FALSE(bad.error().empty());
    EXPECT_TRUE(bad.readRgba().empty());
    // Binds the shared context again, so that the failed create cannot affect what later tests
    // draw into.
    ASSERT_TRUE(context.makeCurrent());
}

// Reads a PNG file back as RGBA with libpng.
std::vector<uint8_t> ReadPng(const std::string &path, int &width, int &height) {
    png_image image;
    // libpng's simplified API wants the struct zeroed and its version set before the read begins.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return {};
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: four bytes per pixel here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, the layout that the comparison with readRgba
    // needs.
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        return {};
    }
    // Written only on success; after a failed read the caller's values stay as they were.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

TEST(HeadlessContextTest, FrameReadBackAndPng) {
    auto &context = SharedContext();
    ASSERT_TRUE(context.valid()) << context.error();
    ASSERT_TRUE(context.makeCurrent());
    // The loader has to be in place first: without one GGles_Init returns 0.
    GGles_SetProcAddressLoader(&platform::gl::procAddress);
    ASSERT_EQ(GGles_Init(), 1);
    __glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    __glClear(GL_COLOR_BUFFER_BIT);
    // The scissor box limits glClear too, so the second clear paints only a 4 x 4 red corner on
    // the blue frame.
    __glEnable(GL_SCISSOR_TEST);
    __glScissor(0, kSurfaceHeight - 4, 4, 4);  // top-left corner in GL's bottom-up rows
    __glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    __glClear(GL_COLOR_BUFFER_BIT);
    __glDisable(GL_SCISSOR_TEST);
    GGles_UnInit();

    const std::vector<uint8_t> rgba = context.readRgba();
    ASSERT_EQ(rgba.size(), static_cast<size_t>(kSurfaceWidth) * kSurfaceHeight * 4);
    EXPECT_EQ(rgba[0], 255);  // top row first: red corner
    EXPECT_EQ(rgba[2], 0);
    // Offset of the bottom-right pixel's red byte; it lies outside the scissor box and stays blue.
    const size_t last = rgba.size() - 4;
    EXPECT_EQ(rgba[last], 0);
    EXPECT_EQ(rgba[last + 2], 255);

    // The process id keeps test processes running at the same time from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("navi_gl_frame_" + std::to_string(::getpid()) + ".png")).string();
    std::string error;
    ASSERT_TRUE(platform::gl::writePng(path, kSurfaceWidth, kSurfaceHeight, rgba, &error)) << error;
    int width = 0, height = 0;
    const std::vector<uint8_t> back = ReadPng(path, width, height);
    std::filesystem::remove(path);
    EXPECT_EQ(width, kSurfaceWidth);
    EXPECT_EQ(height, kSurfaceHeight);
    EXPECT_EQ(back, rgba);

    // A 4 x 4 RGBA image takes 64 bytes, so 63 is one short.
    EXPECT_FALSE(platform::gl::writePng(path, 4, 4, std::span<const uint8_t>(rgba.data(), 63), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::gl::writePng("/nonexistent-dir/frame.png", 1, 1, rgba, &error));
    EXPECT_FALSE(platform::gl::writePng(path, 0, 1, rgba));
}

}  // namespace
}  // namespace navi::test
