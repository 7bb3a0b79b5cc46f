/*
 * libFuzzer target of the PVR version 3 texture container reader.
 *
 * The GL function table is filled with stand-ins that do what a driver does
 * with an upload: read every byte of the image GL would take from the given
 * pointer (width x height x bytes per texel with the current unpack
 * alignment, or the compressed image size). The input is copied into a
 * buffer of exactly its size, so a level that the reader lets past the end
 * of the container is an ASan error. The stand-in extension string offers
 * PVRTC, so the compressed path is fuzzed too.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gpvr.h"

namespace {

GLint s_unpackAlignment = 4;
volatile uint32_t s_sink = 0;

void Touch(const void *pixels, size_t bytes) {
    const auto *p = static_cast<const uint8_t *>(pixels);
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        sum += p[i];
    }
    s_sink = s_sink + sum;
}

size_t TexelBytes(GLenum format, GLenum type) {
    if (type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1) {
        return 2;
    }
    switch (format) {
    case GL_RGBA:
        return 4;
    case GL_RGB:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

void StubGenTextures(GLsizei n, GLuint *textures) {
    for (GLsizei i = 0; i < n; ++i) {
        textures[i] = 1;
    }
}
void StubBindTexture(GLenum, GLuint) {}
void StubTexParameterf(GLenum, GLenum, GLfloat) {}
void StubPixelStorei(GLenum pname, GLint value) {
    if (pname == GL_UNPACK_ALIGNMENT) {
        s_unpackAlignment = value;
    }
}
const GLubyte *StubGetString(GLenum) {
    return reinterpret_cast<const GLubyte *>("GL_OES_rgb8_rgba8 " PVRT_PVRTC_EXTENSION);
}
void StubTexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum type,
                    const void *pixels) {
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "fuzz_pvr: upload of %d x %d\n", width, height);
        std::abort();
    }
    const size_t row = static_cast<size_t>(width) * TexelBytes(format, type);
    const size_t align = static_cast<size_t>(s_unpackAlignment);
    const size_t stride = (row + align - 1) / align * align;
    Touch(pixels, stride * static_cast<size_t>(height - 1) + row);
}
void StubCompressedTexImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei imageSize,
                              const void *data) {
    if (imageSize < 0) {
        std::fprintf(stderr, "fuzz_pvr: negative image size\n");
        std::abort();
    }
    Touch(data, static_cast<size_t>(imageSize));
}

bool Setup() {
    __glGenTextures = StubGenTextures;
    __glBindTexture = StubBindTexture;
    __glTexParameterf = StubTexParameterf;
    __glPixelStorei = StubPixelStorei;
    __glGetString = StubGetString;
    __glTexImage2D = StubTexImage2D;
    __glCompressedTexImage2D = StubCompressedTexImage2D;
    GLCM_VarDefine();
    return PVRTIsSupportPVRTC() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = Setup();
    if (!ready) {
        std::abort();
    }
    const std::vector<uint8_t> copy(data, data + size);
    tagGTEXINFO info = {};
    const int32_t result = GPvrToTex(copy.empty() ? nullptr : copy.data(), copy.size(), &info);
    if (result == 1 && (info.unTexture != 1 || info.usWidth == 0 || info.usHeight == 0)) {
        std::fprintf(stderr, "fuzz_pvr: loaded without a texture description\n");
        std::abort();
    }
    tagPVRTEXHEADERV3 header;
    if (PVRTReadHeader(copy.data(), copy.size(), &header) == 1) {
        for (int32_t level = 0; level < 40; level += 13) {
            s_sink = s_sink + static_cast<uint32_t>(PVRTGetTextureDataSize(&header, level, 1, 1));
        }
    }
    return 0;
}
