// A headless OpenGL ES 2 context: the stand-in for the phone's GL layer.
//
// The engine draws into whatever GL ES 2 context is current on its thread
// and reaches GL through a function table it fills from this module's
// procAddress(). HeadlessContext opens an EGL display that needs no window
// system and no GPU (Mesa's surfaceless platform, else the device platform,
// else the default display), creates an OpenGL ES 2 context with an
// off-screen pbuffer surface of the given size and makes it current. On a
// machine without a GPU Mesa draws with its software rasteriser.
//
// A frame can be read back (RGBA, top row first) and written as a PNG file
// (png_writer.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::platform::gl {

class HeadlessContext {
public:
    HeadlessContext() = default;
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext &) = delete;
    HeadlessContext &operator=(const HeadlessContext &) = delete;

    // Creates the context with a width x height surface and makes it current
    // on the calling thread. false with error() set when EGL or the context
    // cannot be had.
    bool create(int width, int height);
    // Releases the context, the surface and the display.
    void destroy();
    // Makes the context current on the calling thread again.
    bool makeCurrent();

    bool valid() const { return context_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // What went wrong in the last create().
    const std::string &error() const { return error_; }
    // GL_RENDERER and GL_VERSION of the current context ("" when none).
    std::string renderer() const;
    std::string version() const;

    // The whole surface as RGBA bytes, top row first.
    std::vector<uint8_t> readRgba() const;

private:
    void *display_ = nullptr;
    void *config_ = nullptr;
    void *context_ = nullptr;
    void *surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::string error_;
};

// The address of a GL or EGL function by name ("glViewport"), or null. Core
// GL ES functions are included (EGL_KHR_get_all_proc_addresses).
void *procAddress(const char *name);

}  // namespace navi::platform::gl
