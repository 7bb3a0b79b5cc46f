/*
 * Rotation and stretching. Resampling is integer only: table sines and
 * cosines, 16.16 source positions advanced by addition and 8-bit bilinear
 * weights.
 */
#include "Engine/graphics/picture/grot.h"

#include <cmath>
#include <cstdlib>

#include "Engine/graphics/picture/gimgm.h"
#include "Engine/graphics/picture/gpic.h"
#include "Engine/graphics/picture/gpic_util.h"

namespace {

// Resamples pictures for the software backend and files the results where later requests find
// them. Rotation and stretching work backwards: a start position and steps per column and row come
// from the angle or the size ratio, and Resample walks the output, asking GROT_GetPixel for a
// value at each source position. The request-level functions look for an existing copy first, then
// build one and register it. The degree tables are filled during static initialisation, so lookups
// belong after start-up.
struct DegreeTables {
    int32_t cosv[360];
    int32_t sinv[360];
    DegreeTables()
    {
        const double kPi = 3.14159265358979323846;
        for (int32_t d = 0; d < 360; ++d) {
            // Rounded to the nearest 16.16 value, with 1.0 at 65536: the cosine of 60 degrees is
            // stored as 32768.
            cosv[d] = static_cast<int32_t>(std::lround(65536.0 * std::cos(d * kPi / 180.0)));
            sinv[d] = static_cast<int32_t>(std::lround(65536.0 * std::sin(d * kPi / 180.0)));
        }
        /* Entries whose exact value lies within 0.04 of a half hold the other
         * neighbour; pictures rotated by the engine have always used these. */
        const int32_t cosAt[] = {161, 220, 229, 241, 301, 341};
        const int32_t cosVal[] = {-61965, -50204, -42996, -31773, 33753, 61965};
        const int32_t sinAt[] = {139, 151, 251, 310, 319, 327, 331};
        const int32_t sinVal[] = {42996, 31773, -61965, -50204, -42996, -35694, -31773};
        // The overrides must follow the loop above, which would otherwise overwrite them; both
        // bounds have to match the list lengths.
        for (int32_t i = 0; i < 6; ++i) {
            cosv[cosAt[i]] = cosVal[i];
        }
        for (int32_t i = 0; i < 7; ++i) {
            sinv[sinAt[i]] = sinVal[i];
        }
    }
};

const DegreeTables s_tables;

/* The source can be sampled as RGB565 words. */
bool Samplable(const tagGBITMAP *b)
{
    // Pixel storage is not tested here. A source of valid size without usable RGB565 words passes
    // and is sampled as black with its own alpha.
    return b != nullptr && gpic::SizeOk(b->nWidth, b->nHeight);
}

bool HasPixels(const tagGBITMAP *b)
{
    return b->pPixels != nullptr && b->nBytesPerPixel == 2 && b->nPitch >= 2 * b->nWidth &&
           int64_t{b->nPixelBytes} >= int64_t{b->nPitch} * b->nHeight;
}

// Where a stretched copy lives: General in the LRU list, Pool in the image manager's list memory,
// Slot under the request's slot number.
enum class Kind { General, Pool, Slot };

Kind KindOf(const tagGPICATTR *r)
{
    if (r->unFlags & 0x3) {
        return Kind::Pool;
    }
    return IMGM_IsBitmapBuffer(r) ? Kind::Slot : Kind::General;
}

}  // namespace

const int32_t *const cos_degree_tbl = s_tables.cosv;
const int32_t *const sin_degree_tbl = s_tables.sinv;

// Cosine is even, so the sign is dropped: -420 becomes 420, then entry 60. Widening to 64 bits
// keeps the magnitude of INT32_MIN representable.
int32_t GROT_Fixcos2(int32_t a)
{
    return cos_degree_tbl[std::llabs(int64_t{a}) % 360];
}

// Sine is odd, so the sign is put back after the lookup: -30 gives -32768.
int32_t GROT_Fixsin2(int32_t a)
{
    const int32_t s = sin_degree_tbl[std::llabs(int64_t{a}) % 360];
    return a < 0 ? -s : s;
}

// Splits the position into a whole pixel and an 8-bit fraction and mixes the four surrounding
// pixels. The picture must not be null; a missing or short colour plane reads as black, such an
// alpha plane as 255.
int32_t GROT_GetPixel(const tagGBITMAP *b, int32_t x, int32_t y, uint16_t *out)
{
    // The shift has to round towards minus infinity: x = -32768 gives column -1 with fraction 128,
    // so column 0 still contributes half and the edge fades out.
    const int32_t xi = x >> 16;
    const int32_t yi = y >> 16;
    const uint32_t fx = static_cast<uint32_t>(x >> 8) & 0xFF;
    const uint32_t fy = static_cast<uint32_t>(y >> 8) & 0xFF;
    const bool pixels = HasPixels(b);
    const bool alpha = b->pAlpha != nullptr && b->nAlphaBytes >= b->nWidth * b->nHeight;
    const bool col0 = x >= 0 && xi < b->nWidth;
    const bool col1 = x >= -65536 && xi + 1 < b->nWidth && xi + 1 >= 0;
    const bool row0 = y >= 0 && yi < b->nHeight;
    const bool row1 = y >= -65536 && yi + 1 < b->nHeight && yi + 1 >= 0;
    /* Channels of one neighbour: red, green, blue, alpha. */
    auto fetch = [&](bool inside, int32_t cx, int32_t cy, uint32_t c[4]) {
        c[0] = c[1] = c[2] = c[3] = 0;
        if (!inside) {
            return;
        }
        if (pixels) {
            const uint8_t *p = b->pPixels + static_cast<size_t>(cy) * b->nPitch + 2 * static_cast<size_t>(cx);
            const uint32_t w = p[0] | (p[1] << 8);
            // Channels move to the top of 8 bits, so full red 31 becomes 248. Packing below takes
            // the same bits back, which returns an unmixed pixel unchanged.
            c[0] = (w >> 11) << 3;
            c[1] = ((w >> 5) & 0x3F) << 2;
            c[2] = (w & 0x1F) << 3;
        }
        c[3] = alpha ? b->pAlpha[static_cast<size_t>(cy) * b->nWidth + cx] : 255;
    };
    uint32_t p00[4], p10[4], p01[4], p11[4];
    fetch(col0 && row0, xi, yi, p00);
    fetch(col1 && row0, xi + 1, yi, p10);
    fetch(col0 && row1, xi, yi + 1, p01);
    fetch(col1 && row1, xi + 1, yi + 1, p11);
    // Three weights are derived from the truncated product so that the four add up to exactly 256
    // and a result cannot exceed 255. Fractions 128 and 128 give 64 each; 255 and 255 give 254, 1,
    // 1 and 0.
    const uint32_t w11 = (fx * fy) >> 8;
    const uint32_t w10 = fx - w11;
    const uint32_t w01 = fy - w11;
    const uint32_t w00 = 256 - fx - fy + w11;
    uint32_t ch[4];
    for (int32_t i = 0; i < 4; ++i) {
        ch[i] = (p00[i] * w00 + p10[i] * w10 + p01[i] * w01 + p11[i] * w11) >> 8;
    }
    if (out != nullptr) {
        *out = static_cast<uint16_t>(((ch[0] & 0xF8) << 8) | ((ch[1] & 0xFC) << 3) | (ch[2] >> 3));
    }
    return static_cast<int32_t>(ch[3]);
}

// The result starts as transparent black without row padding: 10 x 4 takes 80 colour bytes at
// pitch 20 and 40 alpha bytes.
tagGBITMAP *GROT_CreateBitmap(int32_t width, int32_t height, const tagGBITMAP *src, tagGBITMAPMEMORY *mem)
{
    if (!gpic::SizeOk(width, height)) {
        return nullptr;
    }
    const int64_t n = int64_t{width} * height;
    tagGBITMAP *b = gpic::AllocOutput(mem, 2 * n, n);
    if (b == nullptr) {
        return nullptr;
    }
    if (src != nullptr) {
        // The lookups further down ask with the source's id, so the derived picture has to carry
        // it.
        b->nID = src->nID;
        b->nBitsPerPixel = src->nBitsPerPixel;
    }
    b->nWidth = width;
    b->nHeight = height;
    b->nBytesPerPixel = 2;
    b->nPitch = 2 * width;
    b->ePixelFormat = GPF_RGB565;
    std::memset(b->pPixels, 0, static_cast<size_t>(b->nPixelBytes));
    std::memset(b->pAlpha, 0, static_cast<size_t>(b->nAlphaBytes));
    return b;
}

namespace {
/* Fills every output pixel from the source position (x, y), stepping dx per
 * column and dy per row (each a pair of x and y steps). */
void Resample(const tagGBITMAP *src, tagGBITMAP *dst, int64_t x0, int64_t y0, int64_t colX, int64_t colY,
              int64_t rowX, int64_t rowY)
{
    for (int32_t j = 0; j < dst->nHeight; ++j) {
        int64_t x = x0 + rowX * j;
        int64_t y = y0 + rowY * j;
        uint8_t *out = dst->pPixels + static_cast<size_t>(j) * dst->nPitch;
        uint8_t *alpha = dst->pAlpha + static_cast<size_t>(j) * dst->nWidth;
        for (int32_t i = 0; i < dst->nWidth; ++i, x += colX, y += colY) {
            uint16_t v = 0;
            int32_t a = 0;
            // Positions beyond 32 bits become transparent black; narrowing them could wrap back
            // into the picture.
            if (x > INT32_MIN && x < INT32_MAX && y > INT32_MIN && y < INT32_MAX) {
                a = GROT_GetPixel(src, static_cast<int32_t>(x), static_cast<int32_t>(y), &v);
            }
            out[2 * i] = static_cast<uint8_t>(v);
            out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            alpha[i] = static_cast<uint8_t>(a);
        }
    }
}
}  // namespace

// Maps output pixels back into the source about its centre, so the result has no holes. An angle
// of 0 gives steps of exactly one pixel and a plain RGB565 copy.
tagGBITMAP *GROT_CreateRotateBitmap(const tagGBITMAP *src, int32_t degrees)
{
    if (!Samplable(src)) {
        return nullptr;
    }
    const int32_t d = static_cast<int32_t>(std::llabs(int64_t{degrees}) % 360);
    const int64_t s = degrees < 0 ? -sin_degree_tbl[d] : sin_degree_tbl[d];
    const int64_t c = cos_degree_tbl[d];
    const int64_t w = src->nWidth;
    const int64_t h = src->nHeight;
    const int64_t ac = c < 0 ? -c : c;
    const int64_t as = s < 0 ? -s : s;
    // Bounding box of the turned picture, rounded to the nearest pixel: 100 x 50 at 90 degrees
    // becomes 50 x 100.
    const int64_t wOut = (w * ac + h * as + 32768) >> 16;
    const int64_t hOut = (h * ac + w * as + 32768) >> 16;
    if (wOut > INT32_MAX || hOut > INT32_MAX) {
        return nullptr;
    }
    tagGBITMAP *dst = GROT_CreateBitmap(static_cast<int32_t>(wOut), static_cast<int32_t>(hOut), src, nullptr);
    if (dst == nullptr) {
        return nullptr;
    }
    // The output pixel that falls on the source centre. The halves are truncated separately, so
    // widths 5 and 8 give 1 + 2 = 3, not 4.
    const int64_t dx = (wOut - w) / 2 + w / 2;
    const int64_t dy = (hOut - h) / 2 + h / 2;
    // Source position of output pixel (0, 0). At (dx, dy) the accumulated steps cancel the
    // offsets, and the position is exactly (w / 2, h / 2).
    const int64_t x0 = (w / 2) * 65536 + c * (0 - dx) - s * (0 - dy);
    const int64_t y0 = (h / 2) * 65536 + s * (0 - dx) + c * (0 - dy);
    Resample(src, dst, x0, y0, c, s, -s, c);
    return dst;
}

tagGBITMAP *GROT_CreateStretchBitmap(const tagGBITMAP *src, int32_t width, int32_t height, tagGBITMAPMEMORY *mem)
{
    if (width <= 0 || height <= 0 || !Samplable(src)) {
        return nullptr;
    }
    tagGBITMAP *dst = GROT_CreateBitmap(width, height, src, mem);
    if (dst == nullptr) {
        return nullptr;
    }
    // The added 1 makes up for the truncating division. Starting half a step in, less half a
    // source pixel, lines up pixel centres: 100 to 200 columns gives step 32769 and start -16384,
    // while equal widths start at 0.
    const int64_t stepX = (int64_t{src->nWidth} * 65536) / width + 1;
    const int64_t stepY = (int64_t{src->nHeight} * 65536) / height + 1;
    Resample(src, dst, (stepX >> 1) - 32768, (stepY >> 1) - 32768, stepX, 0, 0, stepY);
    return dst;
}

tagGBITMAP *GROT_CopyBitmap(const tagGBITMAP *src, tagGBITMAPMEMORY *mem)
{
    if (src == nullptr || src->nPixelBytes < 0 || src->nAlphaBytes < 0 || src->nRectCount < 0) {
        return nullptr;
    }
    const int32_t pixels = src->pPixels != nullptr ? src->nPixelBytes : 0;
    const int32_t alpha = src->pAlpha != nullptr ? src->nAlphaBytes : 0;
    const int32_t rects = src->pstRect != nullptr ? src->nRectCount : 0;
    tagGBITMAP *b = nullptr;
    // With a mode 1 descriptor the parts come from the caller's memory, rectangles in a request of
    // their own; otherwise one block holds pixels, alpha and rectangles.
    if (mem != nullptr && mem->nMode == 1) {
        b = gpic::AllocOutput(mem, pixels, alpha);
        if (b != nullptr && rects > 0) {
            b->pstRect = static_cast<tagGRECT *>(
                GPNG_CreateMemory(mem, static_cast<int32_t>(sizeof(tagGRECT)) * rects, GBMK_RECTS));
            if (b->pstRect == nullptr) {
                return nullptr;
            }
            b->nRectCount = rects;
        }
    } else {
        b = gpic::AllocBlock(pixels, alpha, rects);
    }
    if (b == nullptr) {
        return nullptr;
    }
    if (pixels > 0) {
        std::memcpy(b->pPixels, src->pPixels, static_cast<size_t>(pixels));
    }
    if (alpha > 0) {
        std::memcpy(b->pAlpha, src->pAlpha, static_cast<size_t>(alpha));
    }
    if (rects > 0) {
        std::memcpy(b->pstRect, src->pstRect, sizeof(tagGRECT) * static_cast<size_t>(rects));
    }
    b->nBitsPerPixel = src->nBitsPerPixel;
    b->ePixelFormat = src->ePixelFormat;
    b->nID = src->nID;
    b->nWidth = src->nWidth;
    b->nHeight = src->nHeight;
    b->nBytesPerPixel = src->nBytesPerPixel;
    b->nPitch = src->nPitch;
    b->stTexCoord = src->stTexCoord;
    // The copy must not share the source's texture name; GROT_StretchBitmap generates one for it.
    b->unTexture = 0;
    return b;
}

// The result may be the argument itself, a cached picture or a new one, so ownership depends on
// the path taken.
tagGBITMAP *GROT_RotateBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    if (gpic::IsGL()) {
        return bitmap;
    }
    if (bitmap == nullptr || request == nullptr) {
        return nullptr;
    }
    if (bitmap->nID == -1 || bitmap->nID == 0) {
        return GROT_CreateRotateBitmap(bitmap, 0);
    }
    tagGLRUNODE *node = nullptr;
    if (LRU_Inquiry(g_pLRUList, bitmap->nID, request, &node) == 0) {
        return node->pstBitmap;
    }
    const int32_t angle = (request->pnAngle != nullptr && request->nAngleCount > 0) ? request->pnAngle[0] : 0;
    tagGBITMAP *r = GROT_CreateRotateBitmap(bitmap, angle);
    if (r == nullptr) {
        return nullptr;
    }
    return GPICI_AddBitmapNode(r, request) == 0 ? r : nullptr;
}

// Looks up, obtains memory, copies and registers, in that order, with the place chosen by KindOf.
// Under OpenGL ES the copy keeps the source's bytes; in software it is resampled to the requested
// size.
tagGBITMAP *GROT_StretchBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    if (bitmap == nullptr || request == nullptr) {
        return nullptr;
    }
    const bool gl = gpic::IsGL();
    if (bitmap->nID == -1 || bitmap->nID == 0) {
        return gl ? GROT_CopyBitmap(bitmap, nullptr)
                  : GROT_CreateStretchBitmap(bitmap, request->nDstWidth, request->nDstHeight, nullptr);
    }
    const Kind kind = KindOf(request);
    tagGBITMAP *found = nullptr;
    if (kind != Kind::General) {
        if (IMGM_Inquiry(bitmap->nID, request, &found) == 0) {
            return found;
        }
    } else {
        tagGLRUNODE *node = nullptr;
        if (LRU_Inquiry(g_pLRUList, bitmap->nID, request, &node) == 0) {
            return node->pstBitmap;
        }
    }
    const int64_t dw = request->nDstWidth;
    const int64_t dh = request->nDstHeight;
    // Must precede the byte counts below, which are narrowed to 32 bits later. OpenGL ES skips it
    // because the destination size does not enter its copy.
    if (!gl && !gpic::SizeOk(dw, dh)) {
        return nullptr;
    }
    const int64_t pixelBytes = gl ? bitmap->nPixelBytes : 2 * dw * dh;
    const int64_t alphaBytes = gl ? bitmap->nAlphaBytes : dw * dh;
    tagGBITMAPMEMORY mem = {};
    tagGBITMAPMEMORY *target = nullptr;
    if (kind != Kind::General) {
        const int32_t rects = (gl && bitmap->pstRect != nullptr) ? bitmap->nRectCount : 0;
        const int32_t rc =
            kind == Kind::Pool
                ? IMGM_GetListBitmapMemory(bitmap->nID, request, static_cast<int32_t>(pixelBytes),
                                           static_cast<int32_t>(alphaBytes), &mem)
                : IMGM_GetBitmapMemory(bitmap->nID, request, static_cast<int32_t>(pixelBytes),
                                       static_cast<int32_t>(alphaBytes), rects, &mem);
        // Mode 1 shows that memory was supplied; for the pool the return code must be 0 as well.
        if (mem.nMode != 1 || (kind == Kind::Pool && rc != 0)) {
            return nullptr;
        }
        target = &mem;
    }
    tagGBITMAP *copy = gl ? GROT_CopyBitmap(bitmap, target)
                          : GROT_CreateStretchBitmap(bitmap, static_cast<int32_t>(dw), static_cast<int32_t>(dh), target);
    if (copy == nullptr) {
        if (kind == Kind::Pool) {
            IMGM_RelsaseListBitmapMemory(request, &mem);
        }
        return nullptr;
    }
    if (kind == Kind::Pool) {
        IMGM_KeepUsedBlocks(request, &mem, copy);
    }
    if (kind != Kind::General) {
        IMGM_CopyBitmapAttr(&mem, request);
    }
    copy->nID = bitmap->nID;
    if (gl) {
        uint32_t tex = 0;
        // A texture name already held for the slot goes into the copy before generation, and the
        // resulting name is recorded with the slot afterwards.
        if (kind == Kind::Slot && IMGM_InquiryTexture(copy, request, &tex) == 0) {
            copy->unTexture = tex;
        }
        GPICI_GenTexture(copy, request->unTexFlags);
        if (kind == Kind::Slot) {
            IMGM_BitmapMemoryGenTexture(request, copy->unTexture);
        }
    }
    switch (kind) {
    case Kind::Slot:
        /* The unscaled source in the first set's slot is no longer needed;
         * a copy made into the first set itself stays. */
        if (request->unFlags & 0x400) {
            IMGM_BitmapDeInit(request->nSlot, 0);
        }
        return copy;
    case Kind::Pool:
        return IMGM_AddListBitmapMemory(copy, request) == 0 ? copy : nullptr;
    case Kind::General:
    default:
        return GPICI_AddBitmapNode(copy, request) == 0 ? copy : nullptr;
    }
}

int32_t select_sort(void **items, int32_t count, GSORTCMP compare)
{
    if (items == nullptr || compare == nullptr || count <= 0) {
        return 3;
    }
    for (int32_t i = 0; i + 1 < count; ++i) {
        int32_t cand = i;
        for (int32_t j = i + 1; j < count; ++j) {
            // With >= a later equal element replaces the candidate, so equal items can change
            // order: 3, 1a, 1b becomes 1b, 1a, 3.
            if (compare(items[cand], items[j]) >= 0) {
                cand = j;
            }
        }
        if (cand != i) {
            void *t = items[i];
            items[i] = items[cand];
            items[cand] = t;
        }
    }
    return 0;
}

// Works by selection: a pass finds the largest value below position e and swaps it with e if it is
// greater. 5, 2, 4 becomes 4, 2, 5 and then 2, 4, 5.
int32_t bubble_sort(int32_t *items, int32_t count, GSORTCMP compare)
{
    if (items == nullptr || compare == nullptr || count < 2) {
        return 3;
    }
    for (int32_t e = count - 1; e >= 1; --e) {
        int32_t cand = 0;
        for (int32_t k = 1; k < e; ++k) {
            if (compare(&items[k], &items[cand]) > 0) {
                cand = k;
            }
        }
        if (compare(&items[cand], &items[e]) > 0) {
            const int32_t t = items[cand];
            items[cand] = items[e];
            items[e] = t;
        }
    }
    return 0;
}
