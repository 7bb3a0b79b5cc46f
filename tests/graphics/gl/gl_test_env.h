// Shared set-up of the GL suites: one headless OpenGL ES 2 context for the
// whole test program (Mesa's software rasteriser when there is no GPU), the
// engine's function-table loader pointed at it, and helpers that read GL
// state and textures back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/gl/ggles.h"
#include "platform/gl/gl_context.h"

namespace navi::test {

// Width and height of the test surface: larger than the 800 x 480 pass-0
// rectangle, so that the fixed viewport shows.
constexpr int kSurfaceWidth = 1024;
constexpr int kSurfaceHeight = 600;

// The context of the test program. A machine where it cannot be created
// fails the suites with EGL's reason; nothing is skipped.
platform::gl::HeadlessContext &SharedContext();

// Fixture of tests that need the backend started: GGL_Initialize in SetUp
// (asserted), GGL_DeInitialize in TearDown.
class GLBackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    tagGGLPARAM param_{};
};

// Fixture of tests that need only a current context (the table filled by
// GLCM_Init in SetUp, released in TearDown).
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// The pixel at (x, y) of the surface, top-left origin, as 0xAABBGGRR.
uint32_t SurfacePixel(int x, int y);
// A GL integer state value.
int32_t GetInteger(uint32_t pname);
// The level-0 texels of a texture of width x height as RGBA bytes, row 0
// first (read through a framebuffer).
std::vector<uint8_t> ReadTexture(uint32_t texture, int width, int height);

}  // namespace navi::test
