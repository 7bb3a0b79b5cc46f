/*
 * BMP decoder. Input: a whole BMP file in memory (little-endian), 40-byte
 * information header assumed for the colour table (at byte 54); rows stored
 * bottom row first and padded to 4 bytes. Pictures stored top row first
 * (negative height), compressed pictures other than 16-bit bit fields, and
 * truncated buffers are refused.
 */
#include "Engine/graphics/picture/gbmp.h"

#include <algorithm>

#include "Engine/frame/base/gfile.h"
#include "Engine/graphics/picture/gpic_util.h"

// Information header and colour table of the last palette picture, copied from file byte 14 up to
// the pixel data. It outlives the decode and is shared by all calls, so two palette pictures must
// not be decoded at the same time.
uint8_t *g_pstbi = nullptr;
// Bytes held in g_pstbi; TableColour uses it as the limit for colour indexes.
int32_t g_nBitMapInfoSize = 0;

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoEnd = 54;   /* end of the 40-byte information header */

enum class Depth { Palette1, Palette4, Palette8, Word555, Word565, Bgr24, Bgrx32 };

// Filled by ParseHeader, which has checked that all rows lie inside the buffer; StoredRow and
// DecodeRow rely on that and test nothing again. dataOffset counts from the start of the file, and
// stride includes the row padding.
struct BmpInfo {
    int32_t width = 0;
    int32_t height = 0;
    Depth depth = Depth::Bgr24;
    size_t dataOffset = 0;
    size_t stride = 0;
};

/* Parses and checks the header: sizes, depth, and that every row lies inside
 * the buffer. The colour table of palette pictures is copied to the cache. */
bool ParseHeader(const uint8_t *buf, int32_t length, BmpInfo &info)
{
    if (buf == nullptr || length < static_cast<int32_t>(kInfoEnd)) {
        return false;
    }
    const size_t len = static_cast<size_t>(length);
    // The height is read as signed, because BMP marks pictures stored top row first by a negative
    // height.
    const auto w = static_cast<int32_t>(gpic::Le32(buf + 18));
    const auto h = static_cast<int32_t>(gpic::Le32(buf + 22));
    if (!gpic::SizeOk(w, h)) {
        return false;
    }
    const uint32_t bpp = gpic::Le16(buf + 28);
    const uint32_t compression = gpic::Le32(buf + 30);
    switch (bpp) {
    case 1: info.depth = Depth::Palette1; break;
    case 4: info.depth = Depth::Palette4; break;
    case 8: info.depth = Depth::Palette8; break;
    case 16:
        // Uncompressed 16-bit pictures are 5-5-5 by the format's definition and carry no masks.
        if (compression == 0) {
            info.depth = Depth::Word555;
        } else {
            // The masks follow the 40-byte header, so reading the first one needs 58 bytes.
            if (len < kInfoEnd + 4) {
                return false;
            }
            const uint32_t redMask = gpic::Le32(buf + kInfoEnd);
            // The red mask alone decides: 0x7C00 covers bits 10 to 14 (5-5-5), 0xF800 covers bits
            // 11 to 15 (5-6-5).
            if (redMask == 0x7C00) {
                info.depth = Depth::Word555;
            } else if (redMask == 0xF800) {
                info.depth = Depth::Word565;
            } else {
                return false;  /* a layout we cannot convert: no picture rather than a black one */
            }
        }
        break;
    case 24: info.depth = Depth::Bgr24; break;
    case 32: info.depth = Depth::Bgrx32; break;
    default: return false;
    }
    info.width = w;
    info.height = h;
    /* The pixel data lies where the file header says, for every depth. */
    info.dataOffset = gpic::Le32(buf + 10);
    // Both limits matter further down: they keep len - dataOffset and dataOffset -
    // kFileHeaderBytes from wrapping around as unsigned values.
    if (info.dataOffset < kInfoEnd || info.dataOffset > len) {
        return false;
    }
    // Row bits rounded up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, so 32 bytes for 30 bytes of pixels.
    info.stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    if (info.stride * static_cast<size_t>(h) > len - info.dataOffset) {
        return false;
    }
    // Only depths 1, 4 and 8 get here. With 256 colours the pixel data starts at byte 1078, and
    // 1064 bytes are kept: 40 of header and 1024 of table.
    if (bpp <= 15) {
        const size_t n = info.dataOffset - kFileHeaderBytes;
        if (static_cast<int32_t>(n) != g_nBitMapInfoSize || g_pstbi == nullptr) {
            Gfree(g_pstbi);
            // Stays 0 if the allocation fails, in step with the null pointer.
            g_nBitMapInfoSize = 0;
            g_pstbi = static_cast<uint8_t *>(Gmalloc(n));
            if (g_pstbi == nullptr) {
                return false;
            }
            g_nBitMapInfoSize = static_cast<int32_t>(n);
        }
        // Copied on every call, since a table of the same size can hold other colours.
        std::memcpy(g_pstbi, buf + kFileHeaderBytes, n);
    }
    return true;
}

/* Colour-table entry as 0x00RRGGBB; black beyond the table stored in the file. */
inline uint32_t TableColour(uint32_t index)
{
    // Entries are 4 bytes in the order blue, green, red, unused, after the 40-byte header. With 16
    // colours the cache has 104 bytes: index 15 starts at 100 and is read, index 16 would start at
    // 104 and gives black.
    const size_t at = 40 + 4 * static_cast<size_t>(index);
    if (at + 3 > static_cast<size_t>(g_nBitMapInfoSize)) {
        return 0;
    }
    const uint8_t *e = g_pstbi + at;
    return (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
}

/* One stored row into 0x00RRGGBB values (8-bit channels; 16-bit fields are
 * shifted up with zero low bits). */
void DecodeRow(const BmpInfo &info, const uint8_t *row, uint32_t *out)
{
    const int32_t w = info.width;
    switch (info.depth) {
    case Depth::Palette1:
        for (int32_t x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            out[x] = TableColour((row[x >> 3] >> (7 - (x & 7))) & 1);
        }
        break;
    case Depth::Palette4:
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t b = row[x >> 1];
            // Even pixels are in the high half of the byte, odd ones in the low half.
            out[x] = TableColour((x & 1) ? (b & 0x0F) : (b >> 4));
        }
        break;
    case Depth::Palette8:
        for (int32_t x = 0; x < w; ++x) {
            out[x] = TableColour(row[x]);
        }
        break;
    case Depth::Word555:
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = gpic::Le16(row + 2 * x);
            // Each 5-bit field lands in the top of its 8-bit channel, so white, 0x7FFF, becomes
            // 0xF8F8F8 rather than 0xFFFFFF.
            out[x] = (((v >> 10) & 0x1F) << 19) | (((v >> 5) & 0x1F) << 11) | ((v & 0x1F) << 3);
        }
        break;
    case Depth::Word565:
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = gpic::Le16(row + 2 * x);
            // Green has six bits and moves up by two places within its channel; 0xFFFF becomes
            // 0xF8FCF8.
            out[x] = ((v >> 11) << 19) | (((v >> 5) & 0x3F) << 10) | ((v & 0x1F) << 3);
        }
        break;
    case Depth::Bgr24:
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t *p = row + 3 * x;
            out[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
        break;
    case Depth::Bgrx32:
        for (int32_t x = 0; x < w; ++x) {
            // The fourth byte of the pixel is ignored, so it does not affect transparency.
            const uint8_t *p = row + 4 * x;
            out[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
        break;
    }
}

inline uint16_t To565(uint32_t rgb) { return gpic::Rgb565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

/* Stored row of output row y (0 = top). */
inline const uint8_t *StoredRow(const uint8_t *buf, const BmpInfo &info, int32_t y)
{
    // Turns the bottom-up file order around: with 4 rows, output row 0 is stored row 3 and output
    // row 3 is the first one stored.
    return buf + info.dataOffset + static_cast<size_t>(info.height - 1 - y) * info.stride;
}

/* RGB565 value of the colour key: the top-left pixel, or for 24-bit pictures
 * the bottom-left one (the first pixel stored). */
uint16_t KeyValue(const uint8_t *buf, const BmpInfo &info, uint32_t *rowBuf)
{
    // Overwrites rowBuf, so the key must be taken before the main loop fills the buffer for its
    // own rows.
    const int32_t y = info.depth == Depth::Bgr24 ? info.height - 1 : 0;
    DecodeRow(info, StoredRow(buf, info, y), rowBuf);
    return To565(rowBuf[0]);
}

// The output layouts differ in how they keep transparency: Rgb565 has a separate alpha plane,
// Rgba4444 uses its low four bits, Rgb888 has none.
enum class Form { Rgb565, Rgba4444, Rgb888 };

// Decodes row by row through one buffer of 0x00RRGGBB values, so each depth needs only a row
// reader and each form only a row writer. Null is returned for a refused header or failed
// allocation, with the output already given back.
tagGBITMAP *Decode(const uint8_t *buf, int32_t length, int32_t colorKey, tagGBITMAPMEMORY *mem, Form form)
{
    BmpInfo info;
    if (!ParseHeader(buf, length, info)) {
        return nullptr;
    }
    const int64_t pixels = int64_t{info.width} * info.height;
    const int32_t bpp = form == Form::Rgb888 ? 3 : 2;
    tagGBITMAP *bmp = gpic::AllocOutput(mem, pixels * bpp, form == Form::Rgb565 ? pixels : 0);
    if (bmp == nullptr) {
        return nullptr;
    }
    auto *rowBuf = static_cast<uint32_t *>(Gmalloc(sizeof(uint32_t) * static_cast<size_t>(info.width)));
    if (rowBuf == nullptr) {
        gpic::FreeOutput(mem, bmp);
        return nullptr;
    }
    bmp->nWidth = info.width;
    bmp->nHeight = info.height;
    bmp->nBytesPerPixel = bpp;
    bmp->nPitch = bpp * info.width;
    if (form == Form::Rgba4444) {
        bmp->ePixelFormat = GPF_RGBA4444;
    } else if (form == Form::Rgb888) {
        bmp->ePixelFormat = GPF_RGB888;
    }
    // Only the value 1 switches keying on, and Rgb888 ignores it because it has nowhere to store
    // transparency.
    const bool keyed = colorKey == 1 && form != Form::Rgb888;
    const uint16_t key = keyed ? KeyValue(buf, info, rowBuf) : 0;
    // All pixels start opaque; the Rgb565 loop then clears just those that match the key.
    if (bmp->pAlpha != nullptr) {
        std::memset(bmp->pAlpha, 255, static_cast<size_t>(bmp->nAlphaBytes));
    }
    for (int32_t y = 0; y < info.height; ++y) {
        DecodeRow(info, StoredRow(buf, info, y), rowBuf);
        uint8_t *out = bmp->pPixels + static_cast<size_t>(y) * bmp->nPitch;
        switch (form) {
        case Form::Rgb565: {
            uint8_t *alpha = bmp->pAlpha + static_cast<size_t>(y) * info.width;
            for (int32_t x = 0; x < info.width; ++x) {
                const uint16_t v = To565(rowBuf[x]);
                // Written low byte first by hand, so the layout in memory does not depend on the
                // processor's byte order.
                out[2 * x] = static_cast<uint8_t>(v);
                out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                if (keyed && v == key) {
                    alpha[x] = 0;
                }
            }
            break;
        }
        case Form::Rgba4444:
            for (int32_t x = 0; x < info.width; ++x) {
                const uint32_t c = rowBuf[x];
                // The key is compared as RGB565 in this form too, so source colours that reduce to
                // the key's 16-bit value all become transparent.
                const uint32_t a = (keyed && To565(c) == key) ? 0 : 0xF;
                // The top four bits of each channel are kept, red highest and alpha lowest: an
                // opaque 0xFF8040 becomes 0xF84F.
                const uint32_t v = (((c >> 16) & 0xF0) << 8) | (((c >> 8) & 0xF0) << 4) | (c & 0xF0) | a;
                out[2 * x] = static_cast<uint8_t>(v);
                out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            }
            break;
        case Form::Rgb888:
            for (int32_t x = 0; x < info.width; ++x) {
                const uint32_t c = rowBuf[x];
                out[3 * x] = static_cast<uint8_t>(c);
                out[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                out[3 * x + 2] = static_cast<uint8_t>(c >> 16);
            }
            break;
        }
    }
    Gfree(rowBuf);
    return bmp;
}

}  // namespace

// Returns 0 for a match and 1 otherwise, as GBMP_CheckFormatBuffer does; do not use the result as
// a truth value.
int32_t GBMP_CheckFomatName(const GCHAR *name)
{
    return gpic::NameEndsWith(name, "bmp") ? 0 : 1;
}

int32_t GBMP_CheckFormatBuffer(const uint8_t *buffer, int32_t length)
{
    // Looks at the two signature bytes only; sizes and offsets are checked when the picture is
    // decoded.
    return (buffer != nullptr && length >= 2 && buffer[0] == 'B' && buffer[1] == 'M') ? 0 : 1;
}

tagGBITMAP *GBMP_LoadBuffer(const uint8_t *buffer, int32_t length, int32_t colorKey, tagGBITMAPMEMORY *mem)
{
    return GBMP_LoadBuffer565(buffer, length, colorKey, mem);
}

// In GL mode the result is RGBA4444 despite the name, so a caller must read ePixelFormat instead
// of assuming RGB565.
tagGBITMAP *GBMP_LoadBuffer565(const uint8_t *buffer, int32_t length, int32_t colorKey, tagGBITMAPMEMORY *mem)
{
    if (gpic::IsGL()) {
        return GBMP_LoadBuffer565_GL(buffer, length, colorKey, mem);
    }
    return Decode(buffer, length, colorKey, mem, Form::Rgb565);
}

tagGBITMAP *GBMP_LoadBuffer565_GL(const uint8_t *buffer, int32_t length, int32_t colorKey,
                                  tagGBITMAPMEMORY *mem)
{
    return Decode(buffer, length, colorKey, mem, Form::Rgba4444);
}

tagGBITMAP *GBMP_LoadBuffer888(const uint8_t *buffer, int32_t length, tagGBITMAPMEMORY *mem)
{
    return Decode(buffer, length, 0, mem, Form::Rgb888);
}

// Returns 1 for a null argument or a file that does not open, 2 when it opens but cannot be read.
// On success the caller owns the buffer and hands it to GBMP_ReleaseTransformFile.
int32_t GBMP_TransformFile(const GCHAR *name, uint8_t **buffer, int32_t *size)
{
    static const GCHAR kModeRb[] = {'r', 'b', 0};
    if (buffer == nullptr || size == nullptr) {
        return 1;
    }
    *buffer = nullptr;
    *size = 0;
    GFILE *f = name != nullptr ? Gfopen(name, kModeRb) : nullptr;
    if (f == nullptr) {
        return 1;
    }
    // Opened only to tell a missing file from a failed read; ReadWholeFile works from the name.
    Gfclose(f);
    /* The whole file by its real length (the size stored in the header may
     * be smaller than the file). */
    return gpic::ReadWholeFile(name, buffer, size) ? 0 : 2;
}

void GBMP_ReleaseTransformFile(uint8_t *buffer) { Gfree(buffer); }

tagGBITMAP *GBMP_LoadFile(const GCHAR *name, tagGBITMAPMEMORY *mem)
{
    uint8_t *buf = nullptr;
    int32_t size = 0;
    if (GBMP_TransformFile(name, &buf, &size) != 0) {
        return nullptr;
    }
    // Files are loaded with the colour key on. The file buffer can go straight afterwards, because
    // the decoded pixels are in the bitmap's own memory.
    tagGBITMAP *bmp = GBMP_LoadBuffer565(buf, size, 1, mem);
    GBMP_ReleaseTransformFile(buf);
    return bmp;
}

// Gives the sizes for GBMP_LoadBuffer565 in the current mode, not for the 3-byte form of
// GBMP_LoadBuffer888. A 100 x 50 picture needs 10000 pixel bytes and 5000 alpha bytes, or no alpha
// bytes in GL mode.
int32_t GBMP_GetBMPInfo(const uint8_t *buffer, int32_t length, int32_t *pixelBytes, int32_t *alphaBytes)
{
    if (buffer == nullptr || length < static_cast<int32_t>(kInfoEnd) || pixelBytes == nullptr ||
        alphaBytes == nullptr) {
        return 1;
    }
    const auto w = static_cast<int32_t>(gpic::Le32(buffer + 18));
    const auto h = static_cast<int32_t>(gpic::Le32(buffer + 22));
    if (!gpic::SizeOk(w, h)) {
        return 1;
    }
    *pixelBytes = w * h * 2;
    *alphaBytes = gpic::IsGL() ? 0 : w * h;
    return 0;
}

int32_t GBMP_UnLoad(tagGBITMAP *bitmap)
{
    if (bitmap == nullptr) {
        return 1;
    }
    std::memset(bitmap, 0, sizeof(*bitmap));
    Gfree(bitmap);
    return 0;
}

// Resets pointer and size together, so the next palette picture allocates the cache anew. Must not
// be called while a palette picture is being decoded.
void GBMP_FreeBitmapInfo(void)
{
    Gfree(g_pstbi);
    g_pstbi = nullptr;
    g_nBitMapInfoSize = 0;
}

int32_t GBMP_IsPointOutside(int32_t, int32_t, int32_t, int32_t) { return 1; }

int32_t GBMP_DrawBMP565(const tagGGIATTR *, const tagGBITMAP *, const tagGRECT *, const tagGRECT *, int32_t) { return 1; }
int32_t GBMP_DrawBMP888(const tagGGIATTR *, const tagGBITMAP *, const tagGRECT *, const tagGRECT *, int32_t) { return 1; }
int32_t GBMP_DrawBMP(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                     int32_t count)
{
    return GBMP_DrawBMP565(attr, bitmap, dst, src, count);
}
