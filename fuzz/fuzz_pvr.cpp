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
#include "fuzz/gl_upload_stand_ins.h"

namespace {

// A reader must never ask GL for an empty image.
void StubTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border,
                    GLenum format, GLenum type, const void *pixels) {
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "fuzz_pvr: upload of %d x %d\n", width, height);
        std::abort();
    }
    fuzzgl::TexImage2D(target, level, internal, width, height, border, format, type, pixels);
}
const GLubyte *StubGetString(GLenum) {
    return reinterpret_cast<const GLubyte *>("GL_OES_rgb8_rgba8 " PVRT_PVRTC_EXTENSION);
}
void StubCompressedTexImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei imageSize,
                              const void *data) {
    if (imageSize < 0) {
        std::fprintf(stderr, "fuzz_pvr: negative image size\n");
        std::abort();
    }
    fuzzgl::Touch(data, static_cast<size_t>(imageSize));
}

bool Setup() {
    fuzzgl::InstallUploadStandIns();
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
            fuzzgl::g_sink = fuzzgl::g_sink + static_cast<uint32_t>(PVRTGetTextureDataSize(&header, level, 1, 1));
        }
    }
    return 0;
}
