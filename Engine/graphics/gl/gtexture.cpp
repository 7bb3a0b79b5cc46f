/*
 * Texture makers (see gtexture.h). Called by the backend's entry points and
 * renderers; stage images in the scratch buffer (gbufmgr.h) and reach GL
 * through the state layer.
 */
#include "Engine/graphics/gl/gtexture.h"

#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/gmatrix.h"
#include "Engine/graphics/gl/gpvr.h"

namespace {

// GL's default unpack alignment, restored after every byte-aligned upload.
constexpr int32_t kDefaultAlignment = 4;

// Rows whose byte length is not a multiple of the default alignment would be
// read by GL with padding it does not have.
bool NeedsByteAlignment(int64_t rowBytes) {
    // A 2-texel RGB888 row has 6 bytes, and 6 % 4 = 2, so GL at alignment 4 would look for the
    // next row at byte 8 instead of byte 6.
    return rowBytes % kDefaultAlignment != 0;
}

// Sets both axes of whichever texture is bound, so the caller's own texture must be bound first.
void SetWrap(uint32_t flags) {
    const int32_t wrap = (flags & GRES_TEX_REPEAT) != 0 ? GLCM_REPEAT : GLCM_CLAMP_TO_EDGE;
    GLCM_TexWrap(wrap, wrap);
}

// Mip levels of the bound texture from its level 0.
void SetMipmaps(uint32_t flags) {
    // Level 0 must be uploaded before this, since the smaller levels are computed from it. Without
    // the flag the texture keeps the filter it already has.
    if ((flags & GRES_TEX_MIPMAP) != 0) {
        GLCM_GenerateMipmap();
        GLCM_TexFilter(GLCM_LINEAR, GLCM_LINEAR_MIPMAP_LINEAR);
    }
}

}  // namespace

// The outputs are written only for a known code; after a 0 the caller still has its own initial
// values.
int32_t GImgToTex_SetTextureInfo(int32_t code, int32_t *format, int32_t *type, int32_t *bytesPerTexel) {
    if (format == nullptr || type == nullptr || bytesPerTexel == nullptr) {
        return 0;
    }
    switch (code) {
    case GPF_RGB565:
        *format = GL_RGB, *type = GL_UNSIGNED_SHORT_5_6_5, *bytesPerTexel = 2;
        return 1;
    case GPF_RGB888:
        *format = GL_RGB, *type = GL_UNSIGNED_BYTE, *bytesPerTexel = 3;
        return 1;
    case GPF_RGBA8888:
        *format = GL_RGBA, *type = GL_UNSIGNED_BYTE, *bytesPerTexel = 4;
        return 1;
    case GPF_RGBA4444:
        *format = GL_RGBA, *type = GL_UNSIGNED_SHORT_4_4_4_4, *bytesPerTexel = 2;
        return 1;
    case GPF_L:
        *format = GL_LUMINANCE, *type = GL_UNSIGNED_BYTE, *bytesPerTexel = 1;
        return 1;
    case GPF_LA:
        *format = GL_LUMINANCE_ALPHA, *type = GL_UNSIGNED_BYTE, *bytesPerTexel = 2;
        return 1;
    // One byte per texel like GPF_L, but GL samples it as alpha with black colour, while luminance
    // fills red, green and blue with alpha 1.
    case GPF_A:
        *format = GL_ALPHA, *type = GL_UNSIGNED_BYTE, *bytesPerTexel = 1;
        return 1;
    default:
        return 0;
    }
}

// Pads the picture in a zeroed staging buffer and uploads it in one call. The texture stays bound
// on return, which GRes_BitmapGenTexture relies on to set wrapping and mip levels.
int32_t GImgToTex_FromBits(const uint8_t *pixels, int32_t width, int32_t height, int32_t pitch, int32_t code,
                           tagGTEXINFO *info) {
    if (pixels == nullptr || info == nullptr || width < 1 || height < 1) {
        return 0;
    }
    int32_t format = 0, type = 0, bytes = 0;
    if (GImgToTex_SetTextureInfo(code, &format, &type, &bytes) == 0) {
        return 0;
    }
    const int32_t texWidth = GCalc_MinPowOf2(width);
    const int32_t texHeight = GCalc_MinPowOf2(height);
    const int64_t rowBytes = static_cast<int64_t>(width) * bytes;
    // tagGTEXINFO keeps 16-bit sides; a row must not be longer than the pitch.
    if (texWidth == 0 || texHeight == 0 || texWidth > 0xFFFF || texHeight > 0xFFFF || pitch < rowBytes) {
        return 0;
    }
    // The largest power of two that passes the check above is 32768, so four-byte texels can reach
    // 2^32 bytes; the sizes are therefore 64-bit.
    const int64_t texRowBytes = static_cast<int64_t>(texWidth) * bytes;
    const int64_t size = texRowBytes * texHeight;
    uint8_t *staging = nullptr;
    uint8_t *allocated = nullptr;
    // The shared scratch buffer is used when the picture fits; a larger picture, or a missing
    // buffer, takes a heap block. The pointer allocated stays null for the scratch buffer, which
    // is therefore not released here.
    if (size <= static_cast<int64_t>(GBUFMGR_BUF0_SIZE)) {
        staging = static_cast<uint8_t *>(GBufMgr_GetBuf(0));
    }
    if (staging == nullptr) {
        allocated = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(size)));
        if (allocated == nullptr) {
            return 0;
        }
        staging = allocated;
    }
    // The scratch buffer may still hold an earlier picture, so the padding to the right and below
    // must be cleared.
    std::memset(staging, 0, static_cast<size_t>(size));
    // Source rows advance by pitch, staged rows by the padded length: a 100-texel RGB565 row
    // padded to 128 copies 200 bytes, and row 3 starts at staging byte 768.
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(staging + row * texRowBytes, pixels + static_cast<int64_t>(row) * pitch,
                    static_cast<size_t>(rowBytes));
    }
    // Padded widths are powers of two, so from 4 texels on a row is a multiple of 4 bytes; only
    // widths of 1 or 2 can need byte alignment.
    const bool byteAligned = NeedsByteAlignment(texRowBytes);
    if (byteAligned) {
        GLCM_PixelStore(1);
    }
    uint32_t texture = 0;
    if (GLCM_IsTexture(info->unTexture) != 0) {
        texture = info->unTexture;
        GLCM_BindTexture(texture);
        GLCM_TexSubImage2D(0, 0, 0, texWidth, texHeight, format, type, staging);
    } else {
        GLCM_GenTextures(1, &texture);
        if (texture != 0) {
            GLCM_BindTexture(texture);
            // GL's default minifying filter expects mip levels; with level 0 alone the texture
            // would be incomplete and sample as black.
            GLCM_TexFilter(GLCM_LINEAR, GLCM_LINEAR);
            GLCM_TexImage2D(0, format, texWidth, texHeight, format, type, staging);
        }
    }
    if (byteAligned) {
        GLCM_PixelStore(kDefaultAlignment);
    }
    Gfree(allocated);
    // Tested only here, so that a failed texture creation still restores the alignment and
    // releases the heap block.
    if (texture == 0) {
        return 0;
    }
    info->unTexture = texture;
    info->usWidth = static_cast<uint16_t>(texWidth);
    info->usHeight = static_cast<uint16_t>(texHeight);
    // A width of 100 padded to 128 gives 0.78125; drawing with larger coordinates would show the
    // zeroed padding.
    info->fU = static_cast<float>(width) / static_cast<float>(texWidth);
    info->fV = static_cast<float>(height) / static_cast<float>(texHeight);
    return 1;
}

// The levels must lie in pixels one after another without gaps, largest first. No length is
// passed, so the caller vouches for the buffer holding every level.
uint32_t GImgToTex_FromMipmap(const uint8_t *pixels, int32_t format, int32_t type, int32_t bytesPerTexel,
                              const tagGMIPTEXTURE *texture) {
    if (pixels == nullptr || texture == nullptr || bytesPerTexel < 1) {
        return 0;
    }
    uint32_t id = 0;
    GLCM_GenTextures(1, &id);
    if (id == 0) {
        return 0;
    }
    GLCM_BindTexture(id);
    // A mipmap filter on a single level would leave the texture incomplete. With several levels ES
    // 2 needs the chain to go down to 1 x 1.
    GLCM_TexFilter(GLCM_LINEAR, texture->ucLevels == 1 ? GLCM_LINEAR : GLCM_LINEAR_MIPMAP_NEAREST);
    int32_t w = texture->usWidth;
    int32_t h = texture->usHeight;
    // Small levels have rows shorter than GL's default alignment.
    const bool byteAligned = NeedsByteAlignment(static_cast<int64_t>(w) * bytesPerTexel) || texture->ucLevels > 1;
    if (byteAligned) {
        GLCM_PixelStore(1);
    }
    GLCM_TexImage2D(0, format, w, h, format, type, pixels);
    size_t offset = 0;
    // The offset grows by the previous level's size before the sides are halved, and a side stops
    // at 1. For 8 x 4 texels of 2 bytes the levels start at 0, 64, 80 and 84.
    for (int32_t level = 1; level < texture->ucLevels; ++level) {
        offset += static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bytesPerTexel);
        w = w > 1 ? w / 2 : w;
        h = h > 1 ? h / 2 : h;
        GLCM_TexImage2D(level, format, w, h, format, type, pixels + offset);
    }
    if (byteAligned) {
        GLCM_PixelStore(kDefaultAlignment);
    }
    return id;
}

// After a failed refresh the bitmap keeps its earlier texture, so 1 means that it has a texture,
// not that the new pixels were uploaded.
int32_t GRes_BitmapGenTexture(tagGBITMAP *bitmap, uint32_t flags) {
    if (bitmap == nullptr || bitmap->pPixels == nullptr || bitmap->nPixelBytes <= 0) {
        return 0;
    }
    tagGTEXINFO info = {};
    if (bitmap->ePixelFormat == GPF_PVR) {
        if (GPvrToTex(bitmap->pPixels, static_cast<size_t>(bitmap->nPixelBytes), &info) == 0) {
            return bitmap->unTexture != 0 ? 1 : 0;
        }
        SetWrap(flags);
        // A refreshed container replaces the bitmap's earlier texture, which
        // nobody else holds.
        if (bitmap->unTexture != 0 && bitmap->unTexture != info.unTexture) {
            GRes_DelTexture(bitmap->unTexture);
        }
        bitmap->unTexture = info.unTexture;
        // A container sets the bitmap's size from the texture; the uncompressed path below leaves
        // the picture size alone and records only the used fraction in stTexCoord.
        bitmap->nWidth = info.usWidth;
        bitmap->nHeight = info.usHeight;
        bitmap->stTexCoord.fU = info.fU;
        bitmap->stTexCoord.fV = info.fV;
        return bitmap->unTexture != 0 ? 1 : 0;
    }
    int32_t format = 0, type = 0, bytes = 0;
    if (GImgToTex_SetTextureInfo(bitmap->ePixelFormat, &format, &type, &bytes) == 0 || bitmap->nWidth < 1 ||
        bitmap->nHeight < 1) {
        return bitmap->unTexture != 0 ? 1 : 0;
    }
    // The rows to copy must lie inside the bitmap's pixel buffer.
    const int64_t needed = static_cast<int64_t>(bitmap->nHeight - 1) * bitmap->nPitch +
                           static_cast<int64_t>(bitmap->nWidth) * bytes;
    // The last row counts by its pixels, not its pitch: 3 rows of 10 RGB565 pixels at pitch 24
    // need 2 * 24 + 20 = 68 bytes, not 72.
    if (bitmap->nPitch < static_cast<int64_t>(bitmap->nWidth) * bytes || needed > bitmap->nPixelBytes) {
        return bitmap->unTexture != 0 ? 1 : 0;
    }
    info.unTexture = bitmap->unTexture;
    if (GImgToTex_FromBits(bitmap->pPixels, bitmap->nWidth, bitmap->nHeight, bitmap->nPitch,
                           bitmap->ePixelFormat, &info) != 0) {
        SetWrap(flags);
        // Must run on a refresh too, or the smaller levels would still show the old picture.
        SetMipmaps(flags);
        bitmap->unTexture = info.unTexture;
        bitmap->stTexCoord.fU = info.fU;
        bitmap->stTexCoord.fV = info.fV;
    }
    return bitmap->unTexture != 0 ? 1 : 0;
}

int32_t GRes_BitmapDelTexture(tagGBITMAP *bitmap) {
    if (bitmap == nullptr) {
        return 0;
    }
    if (GLCM_IsTexture(bitmap->unTexture) != 0) {
        GLCM_DeleteTextures(1, &bitmap->unTexture);
    }
    return 1;
}

// A null descriptor is passed on as null pixels, which GImgToTex_FromMipmap refuses with 0.
uint32_t GRes_GenTexture(int32_t bitsPerTexel, const tagGMIPTEXTURE *texture) {
    switch (bitsPerTexel) {
    case 16:
        return GImgToTex_FromMipmap(texture != nullptr ? texture->pPixels : nullptr, GLCM_RGB,
                                    GLCM_UNSIGNED_SHORT_5_6_5, 2, texture);
    case 24: {
        GLCM_PixelStore(1);
        const uint32_t id = GImgToTex_FromMipmap(texture != nullptr ? texture->pPixels : nullptr, GLCM_RGB,
                                                 GLCM_UNSIGNED_BYTE, 3, texture);
        // Needed even though GImgToTex_FromMipmap restores the alignment itself: it does so only
        // when it changed it, and not when it fails early.
        GLCM_PixelStore(kDefaultAlignment);
        return id;
    }
    case 32:
        return GImgToTex_FromMipmap(texture != nullptr ? texture->pPixels : nullptr, GLCM_RGBA,
                                    GLCM_UNSIGNED_BYTE, 4, texture);
    default:
        return 0;
    }
}

// Deletes through a local copy of the id, so the caller must clear or replace its own variable.
void GRes_DelTexture(uint32_t texture) {
    if (texture != 0) {
        GLCM_DeleteTextures(1, &texture);
    }
}
