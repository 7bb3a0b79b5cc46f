/*
 * PNG decoder over libpng. The library is created for the installed library's
 * version; errors come back through its setjmp convention, so the functions
 * that set the return point hold no objects with destructors.
 */
#include "Engine/graphics/picture/gpng.h"

#include <csetjmp>

#include <png.h>

#include "Engine/frame/base/gfile.h"
#include "Engine/graphics/picture/gpic_util.h"

namespace {

constexpr int kSignatureBytes = 8;
// After these transforms palette pictures arrive as RGB, transparency entries as a real alpha
// channel, and samples of other depths as 8 bits. The converters below rely on it: they handle
// four colour types and refuse any depth but 8.
constexpr int kTransforms = PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16;

/* Input of the memory reader: the bytes not yet handed to the library. */
struct MemInput {
    const uint8_t *p;
    size_t left;
};

// Called by libpng whenever it wants more input. Pointer and remaining count move together, so a
// truncated picture is noticed before memcpy would run past the buffer.
void UserReadFn(png_structp png, png_bytep dst, png_size_t length)
{
    auto *in = static_cast<MemInput *>(png_get_io_ptr(png));
    if (in == nullptr || length > in->left) {
        // png_error does not return: it jumps to the setjmp point in DecodeMemory, so the copy
        // below is not reached.
        png_error(png, "Read Error");
    }
    std::memcpy(dst, in->p, length);
    in->p += length;
    in->left -= length;
}

/* Decodes buffer into fresh structures; -1 on any failure (nothing kept). */
int32_t DecodeMemory(const uint8_t *buffer, size_t length, GPNGREAD *read, GPNGINFO *info)
{
    // The length test comes first because png_sig_cmp reads all 8 signature bytes.
    if (length < kSignatureBytes || png_sig_cmp(buffer, 0, kSignatureBytes) != 0) {
        return -1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return -1;
    }
    png_infop pinfo = png_create_info_struct(png);
    if (pinfo == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    MemInput in{buffer, length};
    // Any libpng error during the calls below lands here a second time with a nonzero value.
    // Destroying both structures also frees rows already read, and since the outputs are assigned
    // after the last libpng call, the caller never sees a dead handle.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return -1;
    }
    /* Pictures beyond the size any decoder makes are refused by the library. */
    png_set_user_limits(png, 4096, 4096);
    // The limits set above must precede the read, as libpng applies them to the header. They hold
    // per side: 4096 x 4096 passes, but 8192 x 100 is refused despite its smaller area.
    png_set_read_fn(png, &in, UserReadFn);
    // Decodes the whole picture in one call. The rows belong to the info structure, so the input
    // buffer may be freed once this returns.
    png_read_png(png, pinfo, kTransforms, nullptr);
    // Drops the pointer to the local variable in, which goes out of scope on return while the read
    // structure lives on.
    png_set_read_fn(png, nullptr, nullptr);
    *read = png;
    *info = pinfo;
    return 0;
}

struct Rows {
    // Borrowed from libpng; valid until GPNG_Release destroys the structures.
    png_bytepp rows;
    int32_t width;
    int32_t height;
    int32_t colourType;
    int32_t channels;
    int32_t bitDepth;
    size_t rowBytes;
};

// Gathers the picture's properties as they stand after the transforms. False for a null handle,
// for missing rows or for a size outside SizeOk; the rest of r may then be partly filled.
bool GetRows(GPNGREAD read, GPNGINFO info, Rows &r)
{
    if (read == nullptr || info == nullptr) {
        return false;
    }
    auto png = static_cast<png_structp>(read);
    auto pinfo = static_cast<png_infop>(info);
    r.rows = png_get_rows(png, pinfo);
    r.width = static_cast<int32_t>(png_get_image_width(png, pinfo));
    r.height = static_cast<int32_t>(png_get_image_height(png, pinfo));
    r.colourType = png_get_color_type(png, pinfo);
    r.channels = png_get_channels(png, pinfo);
    r.bitDepth = png_get_bit_depth(png, pinfo);
    r.rowBytes = png_get_rowbytes(png, pinfo);
    return r.rows != nullptr && gpic::SizeOk(r.width, r.height);
}

/* Channels per colour type after expansion (8-bit samples). */
int32_t ChannelsOf(int32_t colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // Palette and unknown types give 0, which matches no real channel count, so Convert turns them
    // away.
    default: return 0;
    }
}

/* Output memory of a converter with bpp bytes per pixel and, when withAlpha,
 * an alpha plane. nMode 1: caller's separate buffers; another nonzero nMode
 * (alpha forms only): everything inside pPixelBuf; else one block. */
tagGBITMAP *ConverterMemory(tagGBITMAPMEMORY *mem, int64_t n, int64_t a, bool withAlpha)
{
    // In this mode the descriptor itself sits at the start of pPixelBuf and pstBitmap is ignored.
    // The byte counts from GPNG_GetPNGInfo leave out the header and padding, so the buffer must be
    // larger than their sum.
    if (mem != nullptr && mem->nMode != 0 && mem->nMode != 1) {
        if (!withAlpha) {
            return nullptr;
        }
        // Same layout as AllocBlock. With H for kHeaderBytes, 18 pixel bytes and 9 alpha bytes put
        // the plane at H + 20 and need H + 32 bytes.
        const size_t alphaAt = gpic::AlignUp4(gpic::kHeaderBytes + static_cast<size_t>(n));
        const size_t need = alphaAt + gpic::AlignUp4(static_cast<size_t>(a));
        // The sign is tested before the cast, because a negative size turned into size_t would
        // look huge and pass.
        if (mem->pPixelBuf == nullptr || mem->nPixelBufSize < 0 || static_cast<size_t>(mem->nPixelBufSize) < need) {
            return nullptr;
        }
        auto *bmp = reinterpret_cast<tagGBITMAP *>(mem->pPixelBuf);
        std::memset(bmp, 0, sizeof(*bmp));
        bmp->pPixels = mem->pPixelBuf + gpic::kHeaderBytes;
        bmp->nPixelBytes = static_cast<int32_t>(n);
        bmp->pAlpha = mem->pPixelBuf + alphaAt;
        bmp->nAlphaBytes = static_cast<int32_t>(a);
        return bmp;
    }
    return gpic::AllocOutput(mem, n, withAlpha ? a : 0);
}

enum class Out { W565, Bgr888 };

/* Converts rows of the given colour type into RGB565 words or BGR bytes, with
 * the alpha byte (types 4 and 6) into the plane. */
tagGBITMAP *Convert(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem, int32_t colourType, Out out,
                    int32_t format)
{
    Rows r{};
    // The channel count is checked along with the type because it is the source step per pixel; a
    // mismatch would read beyond the row.
    if (!GetRows(read, info, r) || r.colourType != colourType || r.bitDepth != 8 ||
        r.channels != ChannelsOf(colourType)) {
        return nullptr;
    }
    const bool withAlpha = colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    const int32_t bpp = out == Out::W565 ? 2 : 3;
    const int64_t pixels = int64_t{r.width} * r.height;
    tagGBITMAP *bmp = ConverterMemory(mem, pixels * bpp, pixels, withAlpha);
    if (bmp == nullptr) {
        return nullptr;
    }
    bmp->nWidth = r.width;
    bmp->nHeight = r.height;
    bmp->nBitsPerPixel = 8 * bpp;
    bmp->nBytesPerPixel = bpp;
    // Rows are packed without padding: 5 pixels of 3 bytes give a pitch of 15.
    bmp->nPitch = bpp * r.width;
    // The format code is stored as given and does not steer the layout; out and colourType do
    // that.
    bmp->ePixelFormat = format;
    const int32_t ch = r.channels;
    const bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t *src = r.rows[y];
        uint8_t *dst = bmp->pPixels + static_cast<size_t>(y) * bmp->nPitch;
        uint8_t *alpha = withAlpha ? bmp->pAlpha + static_cast<size_t>(y) * r.width : nullptr;
        for (int32_t x = 0; x < r.width; ++x, src += ch) {
            const uint32_t cr = src[0];
            const uint32_t cg = grey ? src[0] : src[1];
            const uint32_t cb = grey ? src[0] : src[2];
            if (out == Out::W565) {
                // Grey 200 becomes 25, 50 and 25 in the 5, 6 and 5 bit fields, which makes 0xCE59.
                const uint16_t v = grey ? static_cast<uint16_t>(((cr >> 3) << 11) | ((cr >> 2) << 5) | (cr >> 3))
                                        : gpic::Rgb565(cr, cg, cb);
                // Low byte first, the order in which DrawPicture puts the word together again.
                dst[2 * x] = static_cast<uint8_t>(v);
                dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                dst[3 * x] = static_cast<uint8_t>(cb);
                dst[3 * x + 1] = static_cast<uint8_t>(cg);
                dst[3 * x + 2] = static_cast<uint8_t>(cr);
            }
            if (alpha != nullptr) {
                // Alpha is the last sample of a pixel: index 1 for grey with alpha, 3 for RGBA.
                alpha[x] = src[ch - 1];
            }
        }
    }
    return bmp;
}

}  // namespace

int32_t GPNG_CheckFomatName(const GCHAR *name) { return gpic::NameEndsWith(name, "png") ? 0 : 1; }

// Three results: 0 for a PNG signature, 1 for a null buffer, -1 for wrong or too few bytes. A
// negative length also ends in -1 without the buffer being read.
int32_t GPNG_CheckFormatBuffer(const uint8_t *buffer, int32_t length)
{
    if (buffer == nullptr) {
        return 1;
    }
    return (length >= kSignatureBytes && png_sig_cmp(buffer, 0, kSignatureBytes) == 0) ? 0 : -1;
}

// On success the caller holds both handles and must hand them to GPNG_Release.
int32_t GPNG_CreateBuffer(const uint8_t *buffer, int32_t length, GPNGREAD *read, GPNGINFO *info)
{
    if (read == nullptr || info == nullptr) {
        return -1;
    }
    *read = nullptr;
    *info = nullptr;
    if (buffer == nullptr) {
        // No buffer counts as success with null handles, so callers must test the handle as well
        // as the result, as GPNG_LoadBuffer does.
        return 0;
    }
    if (length < 0) {
        return -1;
    }
    return DecodeMemory(buffer, static_cast<size_t>(length), read, info);
}

int32_t GPNG_CreateFile(const GCHAR *name, GPNGREAD *read, GPNGINFO *info)
{
    if (read == nullptr || info == nullptr) {
        return -1;
    }
    *read = nullptr;
    *info = nullptr;
    // The file is opened twice: first for its signature, which keeps the code 1 for a file that
    // cannot be opened apart from -1 for one that is no PNG, then to read it whole.
    const int32_t check = GPNG_CheckHeaderFile(name);
    if (check != 0) {
        return check;
    }
    uint8_t *data = nullptr;
    int32_t size = 0;
    if (!gpic::ReadWholeFile(name, &data, &size)) {
        return -1;
    }
    const int32_t rc = DecodeMemory(data, static_cast<size_t>(size), read, info);
    Gfree(data);
    return rc;
}

// Tells a caller how large the buffers of a tagGBITMAPMEMORY must be before GPNG_LoadPNGBuffer
// fills them. Both functions follow the backend type, so it must not change between the two calls.
int32_t GPNG_GetPNGInfo(GPNGREAD read, GPNGINFO info, int32_t *pixelBytes, int32_t *alphaBytes)
{
    Rows r{};
    if (pixelBytes == nullptr || alphaBytes == nullptr || !GetRows(read, info, r)) {
        return 1;
    }
    // Under OpenGL ES alpha stays within the pixels: 100 x 50 RGBA gives 400 * 50 = 20000 and 0.
    // In software the same picture gives 10000 and 5000, and the alpha bytes are reported even
    // when it has no alpha channel.
    if (gpic::IsGL()) {
        *pixelBytes = static_cast<int32_t>(r.rowBytes * static_cast<size_t>(r.height));
        *alphaBytes = 0;
    } else {
        *pixelBytes = 2 * r.width * r.height;
        *alphaBytes = r.width * r.height;
    }
    return 0;
}

// Copies the decoded rows out, so the bitmap outlives the handles. They stay open, and the caller
// still has to release them.
tagGBITMAP *GPNG_LoadPNGBuffer(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem)
{
    if (read == nullptr || info == nullptr) {
        return nullptr;
    }
    return gpic::IsGL() ? GPNG_GetOriginalData(read, info, mem) : GPNG_DoExtractCanonicData(read, info, mem);
}

// Software form: RGB565 words plus a separate alpha plane where the source has alpha, which is the
// layout DrawPicture accepts. Passing on r.colourType makes Convert's type test succeed.
tagGBITMAP *GPNG_DoExtractCanonicData(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem)
{
    Rows r{};
    if (!GetRows(read, info, r)) {
        return nullptr;
    }
    switch (r.colourType) {
    case PNG_COLOR_TYPE_GRAY: return Convert(read, info, mem, r.colourType, Out::W565, GPF_L);
    case PNG_COLOR_TYPE_RGB: return Convert(read, info, mem, r.colourType, Out::W565, GPF_RGB565);
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return Convert(read, info, mem, r.colourType, Out::W565, GPF_LA);
    case PNG_COLOR_TYPE_RGB_ALPHA: return Convert(read, info, mem, r.colourType, Out::W565, GPF_RGB565A);
    default: return nullptr;
    }
}

// OpenGL ES form: the samples are copied unchanged, so colours stay in red, green, blue order and
// alpha stays interleaved with no plane of its own. An nMode other than 0 or 1 gives null, as
// AllocOutput refuses it.
tagGBITMAP *GPNG_GetOriginalData(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem)
{
    Rows r{};
    if (!GetRows(read, info, r)) {
        return nullptr;
    }
    const int64_t size = static_cast<int64_t>(r.rowBytes) * r.height;
    tagGBITMAP *bmp = gpic::AllocOutput(mem, size, 0);
    if (bmp == nullptr) {
        return nullptr;
    }
    bmp->nWidth = r.width;
    bmp->nHeight = r.height;
    switch (r.colourType) {
    case PNG_COLOR_TYPE_GRAY: bmp->ePixelFormat = GPF_L; break;
    case PNG_COLOR_TYPE_RGB: bmp->ePixelFormat = GPF_RGB888; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: bmp->ePixelFormat = GPF_LA; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: bmp->ePixelFormat = GPF_RGBA8888; break;
    default: break;
    }
    bmp->nPitch = static_cast<int32_t>(r.rowBytes);
    bmp->nBytesPerPixel = r.bitDepth;
    bmp->nBitsPerPixel = r.bitDepth * r.channels;
    for (int32_t y = 0; y < r.height; ++y) {
        // Copied row by row because libpng hands out a table of row pointers, which need not be
        // adjacent in memory.
        std::memcpy(bmp->pPixels + static_cast<size_t>(y) * r.rowBytes, r.rows[y], r.rowBytes);
    }
    return bmp;
}

// Takes plain RGB alone; a grey picture or one with alpha gives null and is not converted.
tagGBITMAP *GPNG_DoConvertRGB888(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem)
{
    return Convert(read, info, mem, PNG_COLOR_TYPE_RGB, Out::Bgr888, GPF_RGB888);
}
// The result has 3 bytes per pixel in blue, green, red order, with alpha in its own plane and not
// as a fourth byte.
tagGBITMAP *GPNG_DoConvertRGBA8888(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem)
{
    return Convert(read, info, mem, PNG_COLOR_TYPE_RGB_ALPHA, Out::Bgr888, GPF_RGBA8888);
}
// The grey sample is repeated in all three bytes, so the result takes three times the space of the
// source.
tagGBITMAP *GPNG_DoConvertGrey888(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem)
{
    return Convert(read, info, mem, PNG_COLOR_TYPE_GRAY, Out::Bgr888, GPF_L);
}
tagGBITMAP *GPNG_DoConvertGreyA8888(GPNGREAD read, GPNGINFO info, tagGBITMAPMEMORY *mem)
{
    return Convert(read, info, mem, PNG_COLOR_TYPE_GRAY_ALPHA, Out::Bgr888, GPF_LA);
}

// Frees the decoded rows too. The handles come by value, so the caller's copies dangle afterwards
// and must not be used again. If either one is null, nothing is freed.
void GPNG_Release(GPNGREAD read, GPNGINFO info)
{
    if (read == nullptr || info == nullptr) {
        return;
    }
    auto png = static_cast<png_structp>(read);
    auto pinfo = static_cast<png_infop>(info);
    png_destroy_read_struct(&png, &pinfo, nullptr);
}

// Runs the full sequence of create, convert and release. The result is one block of its own, to be
// freed with GPNG_UnLoad; a null buffer gives null.
tagGBITMAP *GPNG_LoadBuffer(const uint8_t *buffer, int32_t length)
{
    GPNGREAD read = nullptr;
    GPNGINFO info = nullptr;
    if (GPNG_CreateBuffer(buffer, length, &read, &info) != 0 || read == nullptr) {
        return nullptr;
    }
    tagGBITMAP *bmp = GPNG_LoadPNGBuffer(read, info, nullptr);
    // Released whether or not the conversion worked, so a failed one leaks no libpng structures.
    GPNG_Release(read, info);
    return bmp;
}

tagGBITMAP *GPNG_LoadFile(const GCHAR *name)
{
    GPNGREAD read = nullptr;
    GPNGINFO info = nullptr;
    if (GPNG_CreateFile(name, &read, &info) != 0 || read == nullptr) {
        return nullptr;
    }
    tagGBITMAP *bmp = GPNG_LoadPNGBuffer(read, info, nullptr);
    GPNG_Release(read, info);
    return bmp;
}

int32_t GPNG_CheckHeaderBuffer(const uint8_t *buffer, int32_t length) { return GPNG_CheckFormatBuffer(buffer, length); }

// Reads just the 8 signature bytes, so a file that passes can still fail to decode.
int32_t GPNG_CheckHeaderFile(const GCHAR *name)
{
    static const GCHAR kModeRb[] = {'r', 'b', 0};
    if (name == nullptr) {
        return 1;
    }
    GFILE *f = Gfopen(name, kModeRb);
    if (f == nullptr) {
        return 1;
    }
    uint8_t sig[kSignatureBytes];
    const int32_t got = Gfread(sig, kSignatureBytes, f);
    Gfclose(f);
    return (got == kSignatureBytes && png_sig_cmp(sig, 0, kSignatureBytes) == 0) ? 0 : -1;
}

// For bitmaps the decoder allocated itself; one placed in caller memory must not come here, since
// the descriptor is passed to Gfree.
int32_t GPNG_UnLoad(tagGBITMAP *bitmap)
{
    if (bitmap == nullptr) {
        return 1;
    }
    std::memset(bitmap, 0, sizeof(*bitmap));
    Gfree(bitmap);
    return 0;
}

// The far edges lie outside: with width 10, x = 9 is inside and x = 10 is not.
int32_t GPNG_IsPointOutside(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return (x >= width || x < 0 || y >= height || y < 0) ? 1 : 0;
}

// Expects the 2-byte pictures of GPNG_DoExtractCanonicData; for the 3-byte converter results
// DrawPicture skips the drawing.
int32_t GPNG_DrawPNG565(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return gpic::DrawPicture(attr, bitmap, dst, src, count, false);
}

int32_t GPNG_DrawPNG888(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                       int32_t count)
{
    return gpic::DrawPicture(attr, bitmap, dst, src, count, true);
}

// Fixed to an RGB565 frame buffer; callers with 3 bytes per pixel must use GPNG_DrawPNG888.
int32_t GPNG_DrawPNG(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGRECT *dst, const tagGRECT *src,
                    int32_t count)
{
    return GPNG_DrawPNG565(attr, bitmap, dst, src, count);
}
