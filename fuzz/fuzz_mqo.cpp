/*
 * libFuzzer target of the binary MQO model reader. The input is copied into a
 * buffer of exactly its size, so any read past the blob is an ASan error; the
 * model is released as the model cache releases it. Texture uploads go to
 * stand-ins of the GL functions that read every byte GL would take.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gmodel.h"

namespace {

GLint s_unpackAlignment = 4;
volatile uint32_t s_sink = 0;

void Touch(const void *pixels, size_t bytes)
{
    if (pixels == nullptr) {
        return;
    }
    const auto *p = static_cast<const uint8_t *>(pixels);
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        sum += p[i];
    }
    s_sink = s_sink + sum;
}

size_t TexelBytes(GLenum format, GLenum type)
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

size_t ImageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const size_t row = static_cast<size_t>(width) * TexelBytes(format, type);
    const size_t align = static_cast<size_t>(s_unpackAlignment);
    const size_t stride = (row + align - 1) / align * align;
    return stride * static_cast<size_t>(height - 1) + row;
}

void StubGenTextures(GLsizei n, GLuint *textures)
{
    for (GLsizei i = 0; i < n; ++i) {
        textures[i] = 1;
    }
}
GLboolean StubIsTexture(GLuint texture) { return texture != 0 ? GL_TRUE : GL_FALSE; }
void StubBindTexture(GLenum, GLuint) {}
void StubDeleteTextures(GLsizei, const GLuint *) {}
void StubTexParameterf(GLenum, GLenum, GLfloat) {}
void StubLineWidth(GLfloat) {}
void StubDepthMask(GLboolean) {}
void StubPixelStorei(GLenum pname, GLint value)
{
    if (pname == GL_UNPACK_ALIGNMENT) {
        s_unpackAlignment = value;
    }
}
void StubTexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum type,
                    const void *pixels)
{
    Touch(pixels, ImageBytes(width, height, format, type));
}
void StubTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const void *pixels)
{
    Touch(pixels, ImageBytes(width, height, format, type));
}

bool Setup()
{
    __glGenTextures = StubGenTextures;
    __glIsTexture = StubIsTexture;
    __glBindTexture = StubBindTexture;
    __glDeleteTextures = StubDeleteTextures;
    __glTexParameterf = StubTexParameterf;
    __glLineWidth = StubLineWidth;
    __glDepthMask = StubDepthMask;
    __glPixelStorei = StubPixelStorei;
    __glTexImage2D = StubTexImage2D;
    __glTexSubImage2D = StubTexSubImage2D;
    GLCM_VarDefine();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = Setup();
    if (!ready || size > (1u << 20)) {
        return 0;
    }
    const std::vector<uint8_t> blob(data, data + size);
    auto *model = static_cast<tagGMODEL *>(Gmalloc(sizeof(tagGMODEL)));
    if (model == nullptr) {
        return 0;
    }
    std::memset(model, 0, sizeof(*model));
    model->nBytes = static_cast<int32_t>(sizeof(tagGMODEL));
    GMqo_ParseMqoFile(blob.empty() ? nullptr : blob.data(), static_cast<int32_t>(blob.size()), model);
    GModel_Release(model);
    return 0;
}
