/*
 * Stand-ins of the GL texture calls for fuzz targets: an upload reads every
 * byte GL would take from the given pointer (width x height x bytes per texel
 * with the current unpack alignment), so a reader that hands GL a pointer
 * past its input is an ASan error. Header-only; each target includes it once.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/graphics/gl/ggles.h"

namespace fuzzgl {

inline GLint g_unpackAlignment = 4;
inline volatile uint32_t g_sink = 0;

inline void Touch(const void *pixels, size_t bytes)
{
    if (pixels == nullptr) {
        return;
    }
    const auto *p = static_cast<const uint8_t *>(pixels);
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        sum += p[i];
    }
    g_sink = g_sink + sum;
}

inline size_t TexelBytes(GLenum format, GLenum type)
{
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

// Bytes GL reads for an image of that size; 0 for an empty one.
inline size_t ImageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const size_t row = static_cast<size_t>(width) * TexelBytes(format, type);
    const size_t align = static_cast<size_t>(g_unpackAlignment);
    const size_t stride = (row + align - 1) / align * align;
    return stride * static_cast<size_t>(height - 1) + row;
}

inline void GenTextures(GLsizei n, GLuint *textures)
{
    for (GLsizei i = 0; i < n; ++i) {
        textures[i] = 1;
    }
}
inline void BindTexture(GLenum, GLuint) {}
inline void TexParameterf(GLenum, GLenum, GLfloat) {}
inline void PixelStorei(GLenum pname, GLint value)
{
    if (pname == GL_UNPACK_ALIGNMENT) {
        g_unpackAlignment = value;
    }
}
inline void TexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum type,
                       const void *pixels)
{
    Touch(pixels, ImageBytes(width, height, format, type));
}

// Fills the texture entries of the GL table with the stand-ins above.
inline void InstallUploadStandIns()
{
    __glGenTextures = GenTextures;
    __glBindTexture = BindTexture;
    __glTexParameterf = TexParameterf;
    __glPixelStorei = PixelStorei;
    __glTexImage2D = TexImage2D;
}

}  // namespace fuzzgl
