/*
 * PVR version 3 texture containers (see gpvr.h). Used by the texture makers
 * (gtexture.cpp) for bitmaps of pixel format 9; calls GL through the state
 * layer.
 */
#include "Engine/graphics/gl/gpvr.h"

#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "Engine/graphics/gl/ggles.h"

namespace {

// -1 until the extension string was asked.
int32_t s_nSupportPVRTC = -1;

// Largest mip count a texture of 16-bit sides can use; more is a broken header.
constexpr uint32_t kMaxMipLevels = 17;
// tagGTEXINFO holds 16-bit sides.
constexpr uint32_t kMaxSide = 0xFFFF;

// Puts the value together low byte first, so it works at any alignment and on any host byte order:
// bytes 02 01 00 00 give 258. The offset is not checked; the caller must leave four bytes from it
// inside the span.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t offset) {
    // Each byte is widened to unsigned before the shift; as a plain int, a byte of 128 or more
    // moved up by 24 bits would run into the sign bit.
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// One entry of the uncompressed layouts: four channel names and bit counts
// (0 for unused channels), as the header's low and high words hold them
// byte by byte.
struct Layout {
    uint32_t channelType;
    // Entry 0 is matched with the lowest byte. For r, g, b with 5, 6, 5 bits the low word is
    // 0x00626772 and the high word 0x00050605.
    std::array<char, 4> names;
    std::array<uint8_t, 4> bits;
    // Passed to GL both as format and as internal format, which OpenGL ES 2 requires to be equal.
    uint32_t format;
    uint32_t type;
};

// The channel type is part of the match, so the right names and bit counts under another channel
// type find no entry.
constexpr Layout kLayouts[] = {
    {PVRT_CHANNEL_USHORT_NORM, {'r', 'g', 'b', 0}, {5, 6, 5, 0}, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {PVRT_CHANNEL_USHORT_NORM, {'r', 'g', 'b', 'a'}, {5, 5, 5, 1}, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {PVRT_CHANNEL_USHORT_NORM, {'r', 'g', 'b', 'a'}, {4, 4, 4, 4}, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {PVRT_CHANNEL_UBYTE_NORM, {'r', 'g', 'b', 'a'}, {8, 8, 8, 8}, GL_RGBA, GL_UNSIGNED_BYTE},
    {PVRT_CHANNEL_UBYTE_NORM, {'r', 'g', 'b', 0}, {8, 8, 8, 0}, GL_RGB, GL_UNSIGNED_BYTE},
    {PVRT_CHANNEL_UBYTE_NORM, {'a', 0, 0, 0}, {8, 0, 0, 0}, GL_ALPHA, GL_UNSIGNED_BYTE},
    {PVRT_CHANNEL_UBYTE_NORM, {'l', 0, 0, 0}, {8, 0, 0, 0}, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {PVRT_CHANNEL_UBYTE_NORM, {'l', 'a', 0, 0}, {8, 8, 0, 0}, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
};

// Bits per pixel and smallest block of the compressed format ids 0 to 27 of
// the container format.
struct Compressed {
    uint8_t bitsPerPixel;
    uint8_t blockX;
    uint8_t blockY;
};

// Indexed directly by format id, so the order is fixed and a new id can only go at the end. Ids
// above the PVRTC ones serve the size calculation only; PVRTGetOGLESTextureFormat refuses them.
constexpr Compressed kCompressed[] = {
    {2, 16, 8},  // 0 PVRTC 2 bpp RGB
    {2, 16, 8},  // 1 PVRTC 2 bpp RGBA
    {4, 8, 8},   // 2 PVRTC 4 bpp RGB
    {4, 8, 8},   // 3 PVRTC 4 bpp RGBA
    {2, 8, 4},   // 4 PVRTC-II 2 bpp
    {4, 4, 4},   // 5 PVRTC-II 4 bpp
    {4, 4, 4},   // 6 ETC1
    {4, 4, 4},   // 7 DXT1
    {8, 4, 4},   // 8 DXT2
    {8, 4, 4},   // 9 DXT3
    {8, 4, 4},   // 10 DXT4
    {8, 4, 4},   // 11 DXT5
    {4, 4, 4},   // 12 BC4
    {8, 4, 4},   // 13 BC5
    {8, 4, 4},   // 14 BC6
    {8, 4, 4},   // 15 BC7
    {16, 2, 1},  // 16 UYVY
    {16, 2, 1},  // 17 YUY2
    {1, 8, 1},   // 18 1 bpp black and white
    {32, 1, 1},  // 19 shared-exponent RGB
    {16, 2, 1},  // 20 RGBG
    {16, 2, 1},  // 21 GRGB
    {4, 4, 4},   // 22 ETC2 RGB
    {8, 4, 4},   // 23 ETC2 RGBA
    {4, 4, 4},   // 24 ETC2 RGB with 1-bit alpha
    {4, 4, 4},   // 25 EAC R11
    {8, 4, 4},   // 26 EAC RG11
    {8, 4, 4},   // 27 ASTC 4 x 4
};
constexpr uint32_t kCompressedCount = sizeof(kCompressed) / sizeof(kCompressed[0]);

// Multiplies, but sticks at the largest 64-bit value instead of wrapping, so an absurd header size
// stays huge and fails the later comparison with the container size. The test for a zero first
// factor keeps the division defined.
uint64_t MulSat(uint64_t a, uint64_t b) {
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
        return std::numeric_limits<uint64_t>::max();
    }
    return a * b;
}

uint64_t AddSat(uint64_t a, uint64_t b) {
    // The test subtracts from the maximum because a + b itself could already have wrapped.
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Rounds up to a multiple of the block, which must not be 0: 5 with block 8 gives 12 / 8 * 8 = 8.
// The sum is done in 64 bits, as a value near the 32-bit limit would otherwise wrap to a small
// one; such a result is clamped.
uint32_t RoundUp(uint32_t value, uint32_t block) {
    const uint64_t r = (static_cast<uint64_t>(value) + block - 1) / block * block;
    return r > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(r);
}

// Side length at a mip level, never below 1: 5 gives 5, 2, 1, 1. A stored 0 also counts as 1.
// Shifting a 32-bit value by 32 or more is undefined, hence the separate case; the level must not
// be negative.
uint32_t Shifted(uint32_t value, int32_t level) {
    const uint32_t v = level >= 32 ? 0 : value >> level;
    return v == 0 ? 1 : v;
}

}  // namespace

// Checks only pointers and length, not the version or any field value; that is left to the caller.
// On 0 the header is not written.
int32_t PVRTReadHeader(const uint8_t *data, size_t size, tagPVRTEXHEADERV3 *header) {
    if (data == nullptr || header == nullptr || size < PVRT_HEADER_SIZE) {
        return 0;
    }
    const std::span<const uint8_t> bytes(data, PVRT_HEADER_SIZE);
    header->u32Version = ReadU32(bytes, 0);
    header->u32Flags = ReadU32(bytes, 4);
    // The pixel format is one 64-bit value held as two words. A high word of 0 means the low word
    // is a compressed format id; otherwise the words hold channel names and bit counts.
    header->u32PixelFormatLow = ReadU32(bytes, 8);
    header->u32PixelFormatHigh = ReadU32(bytes, 12);
    header->u32ColourSpace = ReadU32(bytes, 16);
    header->u32ChannelType = ReadU32(bytes, 20);
    header->u32Height = ReadU32(bytes, 24);
    header->u32Width = ReadU32(bytes, 28);
    header->u32Depth = ReadU32(bytes, 32);
    header->u32NumSurfaces = ReadU32(bytes, 36);
    header->u32NumFaces = ReadU32(bytes, 40);
    header->u32MIPMapCount = ReadU32(bytes, 44);
    header->u32MetaDataSize = ReadU32(bytes, 48);
    return 1;
}

// Returns 1 with the three GL values set, or 0 with the outputs untouched when the format has no
// GL counterpart here. The channel type matters only for uncompressed formats.
int32_t PVRTGetOGLESTextureFormat(uint32_t formatLow, uint32_t formatHigh, uint32_t channelType,
                                  uint32_t *internalFormat, uint32_t *format, uint32_t *type) {
    if (internalFormat == nullptr || format == nullptr || type == nullptr) {
        return 0;
    }
    if (formatHigh == 0) {
        static constexpr uint32_t kPvrtc[] = {PVRT_GL_RGB_PVRTC_2BPP, PVRT_GL_RGBA_PVRTC_2BPP,
                                              PVRT_GL_RGB_PVRTC_4BPP, PVRT_GL_RGBA_PVRTC_4BPP};
        // This bound also guards the table index below, so the table must keep one entry per id up
        // to this constant, in id order.
        if (formatLow > PVRT_PVRTC_4BPP_RGBA) {
            return 0;
        }
        *internalFormat = kPvrtc[formatLow];
        *format = 0;
        *type = 0;
        return 1;
    }
    for (const Layout &layout : kLayouts) {
        if (layout.channelType != channelType) {
            continue;
        }
        bool same = true;
        for (int c = 0; c < 4; ++c) {
            const auto name = static_cast<uint8_t>((formatLow >> (8 * c)) & 0xFF);
            const auto bits = static_cast<uint8_t>((formatHigh >> (8 * c)) & 0xFF);
            // All four positions must agree, unused ones included, so an r, g, b layout does not
            // match a header that also names an alpha channel.
            same = same && name == static_cast<uint8_t>(layout.names[c]) && bits == layout.bits[c];
        }
        if (same) {
            *internalFormat = layout.format;
            *format = layout.format;
            *type = layout.type;
            return 1;
        }
    }
    return 0;
}

// Unknown ids report a 1 x 1 x 1 block, which makes rounding a no-op. Each output may be null if
// not wanted.
void PVRTGetFormatMinDims(uint32_t formatId, uint32_t *x, uint32_t *y, uint32_t *z) {
    uint32_t bx = 1, by = 1;
    if (formatId < kCompressedCount) {
        bx = kCompressed[formatId].blockX;
        by = kCompressed[formatId].blockY;
    }
    if (x != nullptr) {
        *x = bx;
    }
    if (y != nullptr) {
        *y = by;
    }
    if (z != nullptr) {
        *z = 1;
    }
}

// For uncompressed formats the four channel bit counts are added, for example 5 + 6 + 5 + 0 = 16.
// An unknown compressed id gives 0, and with it a data size of 0.
uint32_t PVRTGetBitsPerPixel(uint32_t formatLow, uint32_t formatHigh) {
    if (formatHigh != 0) {
        return (formatHigh & 0xFF) + ((formatHigh >> 8) & 0xFF) + ((formatHigh >> 16) & 0xFF) +
               ((formatHigh >> 24) & 0xFF);
    }
    return formatLow < kCompressedCount ? kCompressed[formatLow].bitsPerPixel : 0;
}

// Bytes of one mip level, not of the whole chain. The flags multiply in the surface and face
// counts. A null header or negative level gives 0.
uint64_t PVRTGetTextureDataSize(const tagPVRTEXHEADERV3 *header, int32_t level, int32_t allSurfaces,
                                int32_t allFaces) {
    if (header == nullptr || level < 0) {
        return 0;
    }
    uint32_t w = Shifted(header->u32Width, level);
    uint32_t h = Shifted(header->u32Height, level);
    const uint32_t d = Shifted(header->u32Depth, level);
    // Compressed data is stored in whole blocks, so small levels cost as much as the smallest
    // block: a 2 x 2 level of 4 bpp PVRTC counts as 8 x 8, which is 256 bits or 32 bytes.
    if (header->u32PixelFormatHigh == 0) {
        uint32_t bx = 1, by = 1, bz = 1;
        PVRTGetFormatMinDims(header->u32PixelFormatLow, &bx, &by, &bz);
        w = RoundUp(w, bx);
        h = RoundUp(h, by);
    }
    const uint32_t bpp = PVRTGetBitsPerPixel(header->u32PixelFormatLow, header->u32PixelFormatHigh);
    const uint64_t bits = MulSat(MulSat(MulSat(w, h), d), bpp);
    // Dividing by 8 would turn the saturation mark into an ordinary number, so it is returned
    // before that.
    if (bits == std::numeric_limits<uint64_t>::max()) {
        return bits;  // too large to count: stays saturated
    }
    uint64_t size = bits / 8;
    if (allSurfaces != 0) {
        size = MulSat(size, header->u32NumSurfaces);
    }
    if (allFaces != 0) {
        size = MulSat(size, header->u32NumFaces);
    }
    return size;
}

// Asks once and keeps the answer for later calls; only a negative value leads to a new query.
int32_t PVRTIsSupportPVRTC(void) {
    if (s_nSupportPVRTC < 0) {
        s_nSupportPVRTC = GLCM_IsGLExtensionSupported(PVRT_PVRTC_EXTENSION);
    }
    return s_nSupportPVRTC;
}

// Checks the whole container first and creates the GL texture only afterwards, so a refused one
// leaves no texture behind. On success the new texture stays bound and its name passes to the
// caller in out; on 0 out is not written. Uncompressed rows are tightly packed, so the unpack
// alignment must be 1, as GPvrToTex sets it.
int32_t PVRTTextureLoadFromPointer(const uint8_t *data, size_t size, tagGTEXINFO *out) {
    tagPVRTEXHEADERV3 header;
    if (out == nullptr || PVRTReadHeader(data, size, &header) == 0 || header.u32Version != PVRT_VERSION3) {
        return 0;
    }
    uint32_t internalFormat = 0, format = 0, type = 0;
    if (PVRTGetOGLESTextureFormat(header.u32PixelFormatLow, header.u32PixelFormatHigh, header.u32ChannelType,
                                  &internalFormat, &format, &type) == 0) {
        return 0;
    }
    const bool compressed = header.u32PixelFormatHigh == 0;
    if (compressed && PVRTIsSupportPVRTC() == 0) {
        return 0;
    }
    // Cube maps and texture arrays are refused. A count of 0 passes and is treated like 1, since
    // the sizes below are taken without these counts.
    if (header.u32NumFaces >= 2 || header.u32NumSurfaces >= 2) {
        return 0;
    }
    if (header.u32Width == 0 || header.u32Height == 0 || header.u32Width > kMaxSide ||
        header.u32Height > kMaxSide || header.u32MIPMapCount == 0 || header.u32MIPMapCount > kMaxMipLevels) {
        return 0;
    }
    // Every level must lie inside the container before anything reaches GL.
    const uint64_t dataStart = static_cast<uint64_t>(PVRT_HEADER_SIZE) + header.u32MetaDataSize;
    uint64_t end = dataStart;
    for (uint32_t i = 0; i < header.u32MIPMapCount; ++i) {
        const uint64_t levelSize = PVRTGetTextureDataSize(&header, static_cast<int32_t>(i), 0, 0);
        // GL takes the compressed size as a signed 32-bit number, so a larger level could not be
        // passed on.
        if (compressed && levelSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            return 0;
        }
        end = AddSat(end, levelSize);
    }
    if (end > size) {
        return 0;
    }
    uint32_t texture = 0;
    GLCM_GenTextures(1, &texture);
    if (texture == 0) {
        return 0;
    }
    GLCM_BindTexture(texture);
    // Stays inside the container because the check above proved dataStart <= end <= size.
    const uint8_t *level = data + dataStart;
    uint32_t w = header.u32Width, h = header.u32Height;
    for (uint32_t i = 0; i < header.u32MIPMapCount; ++i) {
        // Must be the same calculation as in the checking loop, since the pointer moves on by this
        // size.
        const uint64_t levelSize = PVRTGetTextureDataSize(&header, static_cast<int32_t>(i), 0, 0);
        if (compressed) {
            GLCM_CompressedTexImage2D(static_cast<int32_t>(i), static_cast<int32_t>(internalFormat),
                                      static_cast<int32_t>(w), static_cast<int32_t>(h),
                                      static_cast<int32_t>(levelSize), level);
        } else {
            GLCM_TexImage2D(static_cast<int32_t>(i), static_cast<int32_t>(internalFormat), static_cast<int32_t>(w),
                            static_cast<int32_t>(h), static_cast<int32_t>(format), static_cast<int32_t>(type),
                            level);
        }
        level += levelSize;
        // Halves down to 1 and gives the same sides as Shifted, on which the level size is based:
        // 5, 2, 1, 1.
        w = w < 4 ? 1 : w / 2;
        h = h < 4 ? 1 : h / 2;
    }
    // A mipmap filter on a texture with a single level would leave it incomplete in GL, so that
    // case uses plain linear filtering.
    GLCM_TexFilter(GL_LINEAR, header.u32MIPMapCount == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    out->unTexture = texture;
    out->usWidth = static_cast<uint16_t>(header.u32Width);
    out->usHeight = static_cast<uint16_t>(header.u32Height);
    // The image fills the texture completely, without padding, so the usable range runs to 1 in
    // both directions.
    out->fU = 1.0f;
    out->fV = 1.0f;
    return 1;
}

int32_t GPvrToTex(const uint8_t *data, size_t size, tagGTEXINFO *out) {
    if (data == nullptr || size == 0) {
        return 0;
    }
    // With the GL default of 4, a 3 pixel wide RGB row of 9 bytes would be read as 12 and the
    // image would shear.
    GLCM_PixelStore(1);
    const int32_t result = PVRTTextureLoadFromPointer(data, size, out);
    // Reached on success and failure alike. It sets 4 rather than the value found before, so other
    // uploads can count on the default.
    GLCM_PixelStore(4);
    return result;
}
