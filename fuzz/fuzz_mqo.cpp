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
#include "fuzz/gl_upload_stand_ins.h"

namespace {

GLboolean StubIsTexture(GLuint texture) { return texture != 0 ? GL_TRUE : GL_FALSE; }
void StubDeleteTextures(GLsizei, const GLuint *) {}
void StubLineWidth(GLfloat) {}
void StubDepthMask(GLboolean) {}
void StubTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const void *pixels)
{
    fuzzgl::Touch(pixels, fuzzgl::ImageBytes(width, height, format, type));
}

bool Setup()
{
    fuzzgl::InstallUploadStandIns();
    __glIsTexture = StubIsTexture;
    __glDeleteTextures = StubDeleteTextures;
    __glLineWidth = StubLineWidth;
    __glDepthMask = StubDepthMask;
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
