/*
 * Picture memory shared by the decoders and the picture layer: the caller
 * memory rule (GPNG_CreateMemory), the one-block bitmap layout, name checks
 * and whole-file reading.
 */
#include "Engine/graphics/picture/gpicmem.h"

#include <algorithm>

#include "Engine/frame/base/gfile.h"
#include "Engine/graphics/picture/gpic_util.h"

/* The graphics interface owns the backend type and sets it in GGI_Initialize;
 * this weak definition lets the picture library run on its own (tests, tools)
 * and gives way to the interface's definition when both are linked. */
__attribute__((weak)) int32_t g_euGGIType = 0;

// Picks by nMode where one part of a picture lives. A part allocated here needs its own Gfree,
// while a part taken from the descriptor still belongs to whoever filled that in. Any nonzero
// nMode takes the descriptor path here, although AllocOutput goes on with just 0 and 1.
void *GPNG_CreateMemory(tagGBITMAPMEMORY *mem, int32_t size, int32_t kind)
{
    if (mem == nullptr || mem->nMode == 0) {
        // A size of zero or below also gives null, so null need not mean that memory ran out.
        return size > 0 ? Gmalloc(static_cast<size_t>(size)) : nullptr;
    }
    switch (kind) {
    case GBMK_HEADER:
        // The descriptor buffer has no size field to compare with, so its owner must supply at
        // least sizeof(tagGBITMAP) bytes.
        return mem->pstBitmap;
    case GBMK_PIXELS:
        // An exact fit passes: a 10 x 10 RGB565 picture needs 200 bytes, so a buffer of 200 is
        // handed out and one of 199 gives null.
        return mem->nPixelBufSize >= size ? mem->pPixelBuf : nullptr;
    case GBMK_ALPHA:
        return mem->nAlphaBufSize >= size ? mem->pAlphaBuf : nullptr;
    case GBMK_RECTS:
        return mem->nRectBufSize >= size ? static_cast<void *>(mem->pRectBuf) : nullptr;
    default:
        return nullptr;
    }
}

namespace gpic {

// Computes all offsets first, then allocates once. With H for kHeaderBytes, a 3 x 3 RGB565 picture
// with alpha has 18 pixel bytes and 9 alpha bytes: the pixels start at H, the alpha plane at H +
// 20 and the rectangles at H + 32.
tagGBITMAP *AllocBlock(int64_t pixelBytes, int64_t alphaBytes, int64_t rects)
{
    // The counts are tested while still 64 bits wide, because the descriptor keeps them as int32_t
    // and the casts below would cut larger values.
    if (pixelBytes < 0 || alphaBytes < 0 || rects < 0 || pixelBytes > INT32_MAX || alphaBytes > INT32_MAX ||
        rects > (INT32_MAX / static_cast<int64_t>(sizeof(tagGRECT)))) {
        return nullptr;
    }
    const size_t alphaAt = AlignUp4(kHeaderBytes + static_cast<size_t>(pixelBytes));
    const size_t rectAt = AlignUp4(alphaAt + static_cast<size_t>(alphaBytes));
    const size_t total = rectAt + static_cast<size_t>(rects) * sizeof(tagGRECT);
    auto *block = static_cast<uint8_t *>(Gmalloc(total));
    if (block == nullptr) {
        return nullptr;
    }
    // Size, pitch and format stay zero until the decoder that asked for the block fills them in.
    std::memset(block, 0, total);
    auto *bmp = reinterpret_cast<tagGBITMAP *>(block);
    // An empty part gets a null pointer instead of the address of the part after it, so testing
    // pAlpha for null tells whether a plane exists.
    bmp->pPixels = pixelBytes > 0 ? block + kHeaderBytes : nullptr;
    bmp->nPixelBytes = static_cast<int32_t>(pixelBytes);
    bmp->pAlpha = alphaBytes > 0 ? block + alphaAt : nullptr;
    bmp->nAlphaBytes = static_cast<int32_t>(alphaBytes);
    bmp->pstRect = rects > 0 ? reinterpret_cast<tagGRECT *>(block + rectAt) : nullptr;
    bmp->nRectCount = static_cast<int32_t>(rects);
    return bmp;
}

tagGBITMAP *AllocOutput(tagGBITMAPMEMORY *mem, int64_t pixelBytes, int64_t alphaBytes)
{
    if (pixelBytes <= 0 || pixelBytes > INT32_MAX || alphaBytes < 0 || alphaBytes > INT32_MAX) {
        return nullptr;
    }
    if (mem == nullptr || mem->nMode == 0) {
        return AllocBlock(pixelBytes, alphaBytes, 0);
    }
    if (mem->nMode != 1) {
        return nullptr;
    }
    auto *bmp = static_cast<tagGBITMAP *>(GPNG_CreateMemory(mem, 0, GBMK_HEADER));
    if (bmp == nullptr) {
        return nullptr;
    }
    // The caller's descriptor is wiped before the buffers are checked, so a failure below leaves
    // it zeroed and whatever it described before is lost.
    std::memset(bmp, 0, sizeof(*bmp));
    auto *pixels = static_cast<uint8_t *>(GPNG_CreateMemory(mem, static_cast<int32_t>(pixelBytes), GBMK_PIXELS));
    uint8_t *alpha = nullptr;
    if (alphaBytes > 0) {
        alpha = static_cast<uint8_t *>(GPNG_CreateMemory(mem, static_cast<int32_t>(alphaBytes), GBMK_ALPHA));
    }
    if (pixels == nullptr || (alphaBytes > 0 && alpha == nullptr)) {
        return nullptr;
    }
    bmp->pPixels = pixels;
    // This is the size the picture uses, not the capacity of the caller's buffer, which may be
    // larger.
    bmp->nPixelBytes = static_cast<int32_t>(pixelBytes);
    bmp->pAlpha = alpha;
    bmp->nAlphaBytes = static_cast<int32_t>(alphaBytes);
    return bmp;
}

// Must get the same mem, with nMode unchanged, that AllocOutput got, since nMode alone decides
// whether the block is freed. One Gfree suffices because AllocBlock puts all parts behind the
// descriptor.
void FreeOutput(tagGBITMAPMEMORY *mem, tagGBITMAP *bmp)
{
    if (bmp != nullptr && (mem == nullptr || mem->nMode == 0)) {
        Gfree(bmp);
    }
}

// No dot is required: "a.png" and "mypng" both match "png", while ".png" fails for having just 4
// units.
bool NameEndsWith(const GCHAR *name, const char *ext)
{
    if (name == nullptr) {
        return false;
    }
    int32_t n = 0;
    while (name[n] != 0 && n < 4096) {
        ++n;
    }
    if (n <= 4) {
        return false;
    }
    const int32_t k = static_cast<int32_t>(std::strlen(ext));
    if (k > n) {
        return false;
    }
    for (int32_t i = 0; i < k; ++i) {
        // Bit 0x20 is set on the name's side alone, turning 'P' (0x50) into 'p' (0x70), so ext has
        // to be given in lower case.
        if ((name[n - k + i] | 0x20) != static_cast<GCHAR>(ext[i])) {
            return false;
        }
    }
    return true;
}

// Pairs are handled in order, so those before a rejected pair stay drawn even though the result is
// 1.
int32_t DrawPicture(const tagGGIATTR *attr, const tagGBITMAP *bmp, const tagGRECT *dst, const tagGRECT *src,
                    int32_t count, bool fb888)
{
    if (attr == nullptr || attr->pstTarget == nullptr || bmp == nullptr || dst == nullptr || src == nullptr ||
        count < 1) {
        return 1;
    }
    const tagGBITMAP *fb = attr->pstTarget;
    const int32_t fbBpp = fb888 ? 3 : 2;
    // Pitch times height is taken in 64 bits and compared with the stored byte count, so the row
    // addresses computed below stay inside the buffer.
    const bool fbOk = fb->pPixels != nullptr && SizeOk(fb->nWidth, fb->nHeight) && fb->nPitch >= fbBpp * fb->nWidth &&
                      int64_t{fb->nPixelBytes} >= int64_t{fb->nPitch} * fb->nHeight;
    const bool picOk = bmp->pPixels != nullptr && bmp->nBytesPerPixel == 2 && SizeOk(bmp->nWidth, bmp->nHeight) &&
                       bmp->nPitch >= 2 * bmp->nWidth &&
                       int64_t{bmp->nPixelBytes} >= int64_t{bmp->nPitch} * bmp->nHeight;
    const bool alpha = bmp->pAlpha != nullptr && bmp->nAlphaBytes >= bmp->nWidth * bmp->nHeight;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t dx = dst[i].left;
        const int32_t dy = dst[i].top;
        const int32_t sx = src[i].left;
        const int32_t sy = src[i].top;
        if (dx >= fb->nWidth || dx < 0 || dy >= fb->nHeight || dy < 0 || sx >= bmp->nWidth || sx < 0 ||
            sy >= bmp->nHeight || sy < 0) {
            return 1;
        }
        // An unusable frame buffer or a picture that is not 2 bytes per pixel draws nothing, yet
        // the points of each pair are still checked and the result can be 0.
        if (!fbOk || !picOk) {
            continue;
        }
        // Right and bottom are inclusive: left 10 and right 19 give 10 columns. Extent comes from
        // the source rectangle; the destination contributes its top left corner, so nothing is
        // scaled. An inverted rectangle gives a count of zero or less and the loops do not run.
        const int64_t rows = std::min<int64_t>({int64_t{src[i].bottom} - src[i].top + 1, fb->nHeight - dy,
                                                bmp->nHeight - sy});
        const int64_t cols = std::min<int64_t>({int64_t{src[i].right} - src[i].left + 1, fb->nWidth - dx,
                                                bmp->nWidth - sx});
        for (int64_t r = 0; r < rows; ++r) {
            const uint8_t *s = bmp->pPixels + (sy + r) * bmp->nPitch + 2 * static_cast<int64_t>(sx);
            // The alpha plane has no row padding, so its stride is nWidth and not nPitch.
            const uint8_t *a = alpha ? bmp->pAlpha + (sy + r) * bmp->nWidth + sx : nullptr;
            uint8_t *d = fb->pPixels + (dy + r) * fb->nPitch + fbBpp * static_cast<int64_t>(dx);
            for (int64_t c = 0; c < cols; ++c) {
                const uint32_t w = s[2 * c] | (s[2 * c + 1] << 8);
                uint32_t red = (w >> 11) << 3, green = ((w >> 5) & 0x3F) << 2, blue = (w & 0x1F) << 3;
                uint8_t *o = d + fbBpp * c;
                // Fully opaque pixels skip reading and blending the frame buffer.
                if (a != nullptr && a[c] != 255) {
                    uint32_t or_, og, ob;
                    if (fb888) {
                        ob = o[0];
                        og = o[1];
                        or_ = o[2];
                    } else {
                        const uint32_t v = o[0] | (o[1] << 8);
                        or_ = (v >> 11) << 3;
                        og = ((v >> 5) & 0x3F) << 2;
                        ob = (v & 0x1F) << 3;
                    }
                    const uint32_t k = a[c];
                    // Weighted mean with truncation: red 248 at alpha 128 over 0 gives 248 * 128 /
                    // 255 = 124, stored as 15 in RGB565. Alpha 0 leaves the old colour as it was.
                    red = (red * k + or_ * (255 - k)) / 255;
                    green = (green * k + og * (255 - k)) / 255;
                    blue = (blue * k + ob * (255 - k)) / 255;
                }
                if (fb888) {
                    o[0] = static_cast<uint8_t>(blue);
                    o[1] = static_cast<uint8_t>(green);
                    o[2] = static_cast<uint8_t>(red);
                } else {
                    const uint16_t v = Rgb565(red, green, blue);
                    o[0] = static_cast<uint8_t>(v);
                    o[1] = static_cast<uint8_t>(v >> 8);
                }
            }
        }
    }
    return 0;
}

// On success the caller owns the block and must Gfree it; on failure data is null and size 0. An
// empty file counts as a failure.
bool ReadWholeFile(const GCHAR *name, uint8_t **data, int32_t *size)
{
    static const GCHAR kModeRb[] = {'r', 'b', 0};
    *data = nullptr;
    *size = 0;
    GFILE *f = Gfopen(name, kModeRb);
    if (f == nullptr) {
        return false;
    }
    const int32_t len = Gflength(f);
    bool ok = false;
    if (len > 0) {
        auto *buf = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(len)));
        if (buf != nullptr) {
            // Makes the read start at the first byte, wherever the length query left the position.
            Gfseek(f, 0, GFILE_SEEK_SET);
            if (Gfread(buf, len, f) == len) {
                *data = buf;
                *size = len;
                ok = true;
            } else {
                Gfree(buf);
            }
        }
    }
    Gfclose(f);
    return ok;
}

}  // namespace gpic
