// Headless EGL context (see gl_context.h).
#include "platform/gl/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>

namespace navi::platform::gl {

namespace {

std::string eglErrorText(const char *what) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
    return text;
}

bool hasExtension(const char *list, const char *name) {
    if (list == nullptr) {
        return false;
    }
    const size_t len = std::strlen(name);
    for (const char *at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool startOk = at == list || at[-1] == ' ';
        const bool endOk = at[len] == '\0' || at[len] == ' ';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

// A display that needs no window system: Mesa's surfaceless platform, else
// the first EGL device, else the default display.
EGLDisplay openDisplay() {
    const char *clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr && hasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) {
            return display;
        }
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (getPlatformDisplay != nullptr && queryDevices != nullptr &&
        hasExtension(clientExt, "EGL_EXT_platform_device")) {
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        if (queryDevices(1, &device, &count) == EGL_TRUE && count > 0) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
            if (display != EGL_NO_DISPLAY) {
                return display;
            }
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

HeadlessContext::~HeadlessContext() {
    destroy();
}

bool HeadlessContext::create(int width, int height) {
    destroy();
    error_.clear();
    if (width < 1 || height < 1) {
        error_ = "surface size must be positive";
        return false;
    }
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY) {
        error_ = eglErrorText("opening an EGL display");
        return false;
    }
    EGLint major = 0, minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
        error_ = eglErrorText("eglInitialize");
        return false;
    }
    display_ = display;
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        error_ = eglErrorText("eglBindAPI(OpenGL ES)");
        destroy();
        return false;
    }
    // RGBA 8 with a 16-bit depth buffer; stencil when the platform has it.
    EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                        EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                        EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                        EGL_DEPTH_SIZE,   16,              EGL_STENCIL_SIZE,    8,
                        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display, attribs, &config, 1, &count) != EGL_TRUE || count < 1) {
        attribs[14] = EGL_NONE;  // drop the stencil request
        if (eglChooseConfig(display, attribs, &config, 1, &count) != EGL_TRUE || count < 1) {
            error_ = eglErrorText("eglChooseConfig (pbuffer, OpenGL ES 2, RGBA8, depth 16)");
            destroy();
            return false;
        }
    }
    config_ = config;
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        error_ = eglErrorText("eglCreateContext (OpenGL ES 2)");
        destroy();
        return false;
    }
    context_ = context;
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        error_ = eglErrorText("eglCreatePbufferSurface");
        destroy();
        return false;
    }
    surface_ = surface;
    width_ = width;
    height_ = height;
    if (!makeCurrent()) {
        error_ = eglErrorText("eglMakeCurrent");
        destroy();
        return false;
    }
    return true;
}

void HeadlessContext::destroy() {
    if (display_ == nullptr) {
        return;
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != nullptr) {
        eglDestroySurface(display_, surface_);
    }
    if (context_ != nullptr) {
        eglDestroyContext(display_, context_);
    }
    // The display stays initialised for the process (a later context opens
    // it again): terminating it unloads the driver, and the blocks its
    // rendering threads keep would then be lost with it.
    eglReleaseThread();
    display_ = config_ = context_ = surface_ = nullptr;
    width_ = height_ = 0;
}

bool HeadlessContext::makeCurrent() {
    if (context_ == nullptr) {
        return false;
    }
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

std::string HeadlessContext::renderer() const {
    if (context_ == nullptr) {
        return {};
    }
    const GLubyte *text = glGetString(GL_RENDERER);
    return text != nullptr ? reinterpret_cast<const char *>(text) : "";
}

std::string HeadlessContext::version() const {
    if (context_ == nullptr) {
        return {};
    }
    const GLubyte *text = glGetString(GL_VERSION);
    return text != nullptr ? reinterpret_cast<const char *>(text) : "";
}

std::vector<uint8_t> HeadlessContext::readRgba() const {
    if (context_ == nullptr) {
        return {};
    }
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * static_cast<size_t>(height_));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < height_; ++y) {
        std::memcpy(topDown.data() + static_cast<size_t>(y) * rowBytes,
                    bottomUp.data() + static_cast<size_t>(height_ - 1 - y) * rowBytes, rowBytes);
    }
    return topDown;
}

void *procAddress(const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void *>(eglGetProcAddress(name));
}

}  // namespace navi::platform::gl
