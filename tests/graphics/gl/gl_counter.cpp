// Counting wrapper over the GL function table (see gl_counter.h).
#include "tests/graphics/gl/gl_counter.h"

#include <map>

#include "Engine/graphics/gl/ggles.h"

namespace navi::test {

namespace {

// Swaps the entries of the GL function table for forwarders that count a call under its name and
// then pass it to the saved original; the destructor puts the originals back. Counts, originals
// and the upload list live at file level because a lambda stored as a plain function pointer
// cannot capture an object. Only one counter may therefore be alive at a time: a second would save
// forwarders as originals, and they would call themselves.
std::map<std::string, int> s_counts;
int s_total = 0;
std::vector<TexUpload> s_uploads;

void Bump(const char *name) {
    ++s_counts[name];
    ++s_total;
}

#define GGLES_FN(name, NAME) PFNGL##NAME##PROC s_real##name = nullptr;
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN

}  // namespace

GLCallCounter::GLCallCounter() {
// Converting the generic lambda to an entry's pointer type fixes its argument types, so one body
// serves every signature.
#define GGLES_FN(name, NAME)                        \
    s_real##name = __gl##name;                      \
    __gl##name = [](auto... args) {                 \
        Bump(#name);                                \
        return s_real##name(args...);               \
    };
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN
    // Must follow the include above, since it replaces the generic forwarder; it calls Bump
    // itself, so an upload still counts once.
    __glTexImage2D = [](GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                        GLint border, GLenum format, GLenum type, const void *pixels) {
        Bump("TexImage2D");
        s_uploads.push_back({false, level, width, height, 0});
        s_realTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    };
    __glCompressedTexImage2D = [](GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                  GLsizei height, GLint border, GLsizei imageSize, const void *data) {
        Bump("CompressedTexImage2D");
        s_uploads.push_back({true, level, width, height, imageSize});
        s_realCompressedTexImage2D(target, level, internalFormat, width, height, border, imageSize, data);
    };
    reset();
}

GLCallCounter::~GLCallCounter() {
#define GGLES_FN(name, NAME) __gl##name = s_real##name;
#include "Engine/graphics/gl/ggles_functions.inc"
#undef GGLES_FN
}

void GLCallCounter::reset() {
    s_counts.clear();
    s_total = 0;
    s_uploads.clear();
}

int GLCallCounter::count(const std::string &name) const {
    // find adds no entry for a name that was never called.
    const auto it = s_counts.find(name);
    return it == s_counts.end() ? 0 : it->second;
}

int GLCallCounter::total() const {
    return s_total;
}

const std::vector<TexUpload> &GLCallCounter::uploads() const {
    return s_uploads;
}

}  // namespace navi::test
