// Scratch buffers and texture makers: bitmaps become padded power-of-two
// textures with the right texture coordinates and zero padding, mip-mapped
// descriptors upload every level, and PVR version 3 containers load or are
// refused before anything reaches GL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Engine/graphics/gl/gbufmgr.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/graphics/gl/glcm.h"
#include "Engine/graphics/gl/gpvr.h"
#include "Engine/graphics/gl/gtexture.h"
#include "tests/graphics/gl/gl_counter.h"
#include "tests/graphics/gl/gl_test_env.h"
#include "tests/graphics/gl/pvr_writer.h"

namespace navi::test {
namespace {

using TextureTest = GLBackendTest;

// A bitmap over caller-owned pixels.
tagGBITMAP MakeBitmap(std::vector<uint8_t> &pixels, int width, int height, int pitch, int format) {
    // Zeroing leaves unTexture at 0, which marks a bitmap without a texture. The bitmap holds only
    // a raw pointer, so the vector must outlive it and must not be resized while it is in use.
    tagGBITMAP bitmap = {};
    bitmap.nWidth = width;
    bitmap.nHeight = height;
    bitmap.nPitch = pitch;
    bitmap.ePixelFormat = format;
    bitmap.pPixels = pixels.data();
    bitmap.nPixelBytes = static_cast<int32_t>(pixels.size());
    return bitmap;
}

// Walks the buffers through their lifetime: null before GBufMgr_Init, usable after it, null again
// after GBufMgr_UnInit.
TEST(GBufMgrTest, TwoBuffersOfFixedSize) {
    EXPECT_EQ(GBufMgr_GetBuf(0), nullptr);  // not started
    ASSERT_EQ(GBufMgr_Init(), 1);
    auto *buf0 = static_cast<uint8_t *>(GBufMgr_GetBuf(0));
    auto *buf1 = static_cast<uint8_t *>(GBufMgr_GetBuf(1));
    ASSERT_NE(buf0, nullptr);
    ASSERT_NE(buf1, nullptr);
    buf0[GBUFMGR_BUF0_SIZE - 1] = 1;  // the whole size is usable (ASan checks)
    buf1[GBUFMGR_BUF1_SIZE - 1] = 1;
    // 2097152 is 2 MiB and 24576 is 24 KiB. LargeBitmapIsStagedOutsideTheScratchBuffer picks its
    // bitmap to exceed the first figure.
    EXPECT_EQ(GBUFMGR_BUF0_SIZE, 2097152u);
    EXPECT_EQ(GBUFMGR_BUF1_SIZE, 24576u);
    // An index outside 0 and 1 must give null even while the buffers exist, on the negative side
    // as well.
    EXPECT_EQ(GBufMgr_GetBuf(2), nullptr);
    EXPECT_EQ(GBufMgr_GetBuf(-1), nullptr);
    GBufMgr_UnInit();
    EXPECT_EQ(GBufMgr_GetBuf(0), nullptr);
    EXPECT_EQ(GBufMgr_GetBuf(1), nullptr);
}

// In each row the code is followed by the expected return value and the three expected outputs.
// Codes 1, 9, 11 and -1 must be refused, and for them the zeros are only fillers that are not
// compared.
TEST(TextureInfoTest, PixelFormatTable) {
    const struct {
        int code, result, format, type, bytes;
    } cases[] = {
        {0, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},       {4, 1, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {5, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4},             {6, 1, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
        {7, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},        {8, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
        {10, 1, GL_ALPHA, GL_UNSIGNED_BYTE, 1},           {1, 0, 0, 0, 0},
        {9, 0, 0, 0, 0},                                  {11, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        int32_t format = 0, type = 0, bytes = 0;
        EXPECT_EQ(GImgToTex_SetTextureInfo(c.code, &format, &type, &bytes), c.result) << c.code;
        if (c.result == 1) {
            EXPECT_EQ(format, c.format) << c.code;
            EXPECT_EQ(type, c.type) << c.code;
            EXPECT_EQ(bytes, c.bytes) << c.code;
        }
    }
    // Code 0 is a supported format in the table above, so the 0 returned here can only come from
    // the null output pointer.
    int32_t a = 0, b = 0;
    EXPECT_EQ(GImgToTex_SetTextureInfo(0, &a, &b, nullptr), 0);
}

TEST_F(TextureTest, BitmapBecomesAPaddedPowerOfTwoTexture) {
    // 100 x 30 RGB565 with rows 256 bytes apart; the gap must not be copied.
    const int pitch = 256;
    // The fill is 0xFF so that the gap bytes are visible if copied. A row holds 200 bytes of
    // pixels and 56 of gap, which is 28 texels. The padded texture row is also 256 bytes, so
    // copying whole rows would turn columns 100 to 127 white.
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * 30, 0xFF);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            // 0xF800 sets the five red bits and nothing else, so it reads back as red 255 and
            // green 0.
            const uint16_t red = 0xF800;
            std::memcpy(&pixels[static_cast<size_t>(y) * pitch + x * 2], &red, 2);
        }
    }
    tagGBITMAP bitmap = MakeBitmap(pixels, 100, 30, pitch, GPF_RGB565);
    GLCallCounter gl;
    // The GGL_ call reports success as 0, while GRes_BitmapGenTexture, used in the later tests,
    // reports it as 1.
    EXPECT_EQ(GGL_BitmapGenTexture(&bitmap, 0), 0);
    ASSERT_NE(bitmap.unTexture, 0u);
    // The coordinates are the used share of the padded texture: 100 / 128 = 0.78125 and 30 / 32 =
    // 0.9375.
    EXPECT_FLOAT_EQ(bitmap.stTexCoord.fU, 0.78125f);
    EXPECT_FLOAT_EQ(bitmap.stTexCoord.fV, 0.9375f);
    ASSERT_EQ(gl.uploads().size(), 1u);
    EXPECT_EQ(gl.uploads()[0].width, 128);
    EXPECT_EQ(gl.uploads()[0].height, 32);

    const std::vector<uint8_t> texels = ReadTexture(bitmap.unTexture, 128, 32);
    ASSERT_EQ(texels.size(), 128u * 32u * 4u);
    // ReadTexture gives four bytes per texel, so a texel starts at (y * 128 + x) * 4, with the
    // padded width as the row length.
    auto texel = [&](int x, int y) { return &texels[(static_cast<size_t>(y) * 128 + x) * 4]; };
    EXPECT_EQ(texel(0, 0)[0], 255);
    EXPECT_EQ(texel(99, 29)[0], 255);
    EXPECT_EQ(texel(99, 29)[1], 0);
    // These points are the first column right of the image, its far end on the last image row, the
    // first row below the image, and the last texel of the texture.
    for (const auto &[x, y] : {std::pair{100, 0}, {127, 29}, {0, 30}, {127, 31}}) {
        EXPECT_EQ(texel(x, y)[0], 0) << x << "," << y;  // padding is zero
        EXPECT_EQ(texel(x, y)[1], 0) << x << "," << y;
        EXPECT_EQ(texel(x, y)[2], 0) << x << "," << y;
    }
    // The query answers for the texture currently bound to GL_TEXTURE_2D, so the bitmap's texture
    // must still be bound at this point.
    GLint wrap = 0;
    __glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

    // Refreshing keeps the texture and replaces its image in place.
    const uint32_t texture = bitmap.unTexture;
    // Clears the first upload from the counter, so the counts below belong to the refresh alone.
    gl.reset();
    // The nonzero unTexture left by the first call leads to an update instead of a new texture.
    // The changed flag shows that the wrap mode is set again on a refresh.
    EXPECT_EQ(GGL_BitmapGenTexture(&bitmap, GRES_TEX_REPEAT), 0);
    EXPECT_EQ(bitmap.unTexture, texture);
    EXPECT_EQ(gl.count("GenTextures"), 0);
    EXPECT_EQ(gl.count("TexSubImage2D"), 1);
    __glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);

    // Deleting also clears the bitmap's own field, which is why the name was saved in a local for
    // the last check.
    EXPECT_EQ(GGL_BitmapDelTexture(&bitmap), 0);
    EXPECT_EQ(bitmap.unTexture, 0u);
    EXPECT_EQ(__glIsTexture(texture), GL_FALSE);
}

TEST_F(TextureTest, LargeBitmapIsStagedOutsideTheScratchBuffer) {
    // 1024 * 1024 * 4 is 4194304 bytes, twice the size of scratch buffer 0, so these pixels cannot
    // be staged there.
    std::vector<uint8_t> pixels(1024u * 1024u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 10, pixels[i + 1] = 20, pixels[i + 2] = 30, pixels[i + 3] = 40;
    }
    // A distinct value at the very end shows that the copy reached the last texel and did not stop
    // at the scratch buffer's size.
    pixels[pixels.size() - 4] = 99;  // last texel
    tagGBITMAP bitmap = MakeBitmap(pixels, 1024, 1024, 4096, GPF_RGBA8888);
    ASSERT_EQ(GRes_BitmapGenTexture(&bitmap, 0), 1);
    EXPECT_FLOAT_EQ(bitmap.stTexCoord.fU, 1.0f);
    const std::vector<uint8_t> texels = ReadTexture(bitmap.unTexture, 1024, 1024);
    ASSERT_EQ(texels.size(), pixels.size());
    EXPECT_EQ(texels[0], 10);
    EXPECT_EQ(texels[3], 40);
    EXPECT_EQ(texels[texels.size() - 4], 99);
    GRes_BitmapDelTexture(&bitmap);
}

TEST_F(TextureTest, NarrowRowsKeepTheirPlace) {
    // One RGB888 pixel per row: 3-byte rows, not a multiple of GL's default
    // alignment of 4.
    std::vector<uint8_t> pixels = {200, 0, 0, 0, 150, 0};
    // The second row starts at byte 3. If GL stepped 4 bytes per row, it would start at byte 4 and
    // 150 would land in red, which is what the checks on texels[4] and texels[5] would catch.
    tagGBITMAP bitmap = MakeBitmap(pixels, 1, 2, 3, GPF_RGB888);
    ASSERT_EQ(GRes_BitmapGenTexture(&bitmap, 0), 1);
    const std::vector<uint8_t> texels = ReadTexture(bitmap.unTexture, 1, 2);
    ASSERT_EQ(texels.size(), 8u);
    EXPECT_EQ(texels[0], 200);
    EXPECT_EQ(texels[4], 0);
    EXPECT_EQ(texels[5], 150);
    // The unpack alignment is global GL state, so the upload has to leave it at the default for
    // whatever is uploaded next.
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 4);
    GRes_BitmapDelTexture(&bitmap);
}

TEST_F(TextureTest, BitmapsThatCannotBeUploaded) {
    std::vector<uint8_t> pixels(64 * 64 * 2);
    struct Case {
        const char *what;
        int width, height, pitch, format, bytes;
    };
    // Each case breaks one thing. The first needs 64 * 128 = 8192 bytes and claims 8191; the
    // second has a pitch of 100 where 64 RGB565 pixels take 128 bytes.
    const Case cases[] = {
        {"buffer shorter than the rows", 64, 64, 128, GPF_RGB565, 64 * 64 * 2 - 1},
        {"pitch shorter than a row", 64, 32, 100, GPF_RGB565, 64 * 64 * 2},
        {"unsupported format", 8, 8, 16, GPF_RAW, 64 * 64 * 2},
        {"no width", 0, 8, 16, GPF_RGB565, 64 * 64 * 2},
        {"no pixel bytes", 8, 8, 16, GPF_RGB565, 0},
    };
    GLCallCounter gl;
    for (const Case &c : cases) {
        tagGBITMAP bitmap = MakeBitmap(pixels, c.width, c.height, c.pitch, c.format);
        // Replaces the size taken from the vector, so a case can claim fewer bytes than really
        // exist and the test itself stays within its memory.
        bitmap.nPixelBytes = c.bytes;
        EXPECT_EQ(GRes_BitmapGenTexture(&bitmap, 0), 0) << c.what;
        EXPECT_EQ(bitmap.unTexture, 0u) << c.what;
    }
    // The counter spans the whole loop, so this shows that the cases were turned down before a
    // texture name was requested.
    EXPECT_EQ(gl.count("GenTextures"), 0);
    EXPECT_EQ(GRes_BitmapGenTexture(nullptr, 0), 0);
}

TEST_F(TextureTest, MipmapDescriptorUploadsEveryLevel) {
    // The levels lie one after another, largest first: 1024 + 256 + 64 + 16 + 4 + 2 + 1 = 1367
    // texels, or 5468 bytes at 4 bytes each.
    std::vector<uint8_t> pixels((64 * 16 + 32 * 8 + 16 * 4 + 8 * 2 + 4 + 2 + 1) * 4, 0x7F);
    // The fields are bits per texel, level count, width, height and pixels. Seven levels take the
    // longer side from 64 down to 1.
    tagGMIPTEXTURE desc = {32, 7, 64, 16, pixels.data()};
    GLCallCounter gl;
    const uint32_t texture = GGL_GenTexture(32, &desc, 1);
    ASSERT_NE(texture, 0u);
    // Both sides halve but stop at 1: the height gets there at level 4, while the width goes on
    // through 2 to 1.
    const std::vector<std::pair<int, int>> expected = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(gl.uploads().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gl.uploads()[i].level, static_cast<int>(i));
        EXPECT_EQ(gl.uploads()[i].width, expected[i].first) << i;
        EXPECT_EQ(gl.uploads()[i].height, expected[i].second) << i;
    }
    GLint filter = 0;
    __glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);
    GGL_DelTexture(texture);
    EXPECT_EQ(__glIsTexture(texture), GL_FALSE);

    // One level: plain linear filtering; 24 bits leave the alignment at 4.
    desc = {24, 1, 3, 3, pixels.data()};
    // A row is 3 * 3 = 9 bytes, which is not a multiple of 4, so the alignment check below matters
    // for this upload.
    const uint32_t single = GRes_GenTexture(24, &desc);
    ASSERT_NE(single, 0u);
    __glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 4);
    GRes_DelTexture(single);

    // The depth argument alone decides here: the same descriptor has just loaded with 24, and 8 is
    // not supported.
    EXPECT_EQ(GRes_GenTexture(8, &desc), 0u);
    EXPECT_EQ(GGL_GenTexture(32, &desc, 0), 0u);  // flag 0: nothing made
    EXPECT_EQ(GGL_GenTexture(32, nullptr, 1), 0u);
}

// ---- PVR containers ---------------------------------------------------------------------

// An uncompressed RGBA8888 container of size x size with the given levels;
// texel (0, 0) of level 0 holds 1, 2, 3, 4.
PvrSpec RgbaContainer(uint32_t size, uint32_t levels) {
    // The level count must be at least 1, because the first four data bytes are overwritten at the
    // end. Cases that need a count of 0 change mipCount afterwards.
    PvrSpec spec;
    spec.formatLow = PvrChannelNames("rgba");
    spec.formatHigh = PvrChannelBits(8, 8, 8, 8);
    spec.channelType = PVRT_CHANNEL_UBYTE_NORM;
    spec.width = spec.height = size;
    spec.mipCount = levels;
    // Twelve bytes of metadata push the texels away from the end of the header. A loader that
    // ignored the metadata size would read 0xAB as its first texel.
    spec.metadata.assign(12, 0xAB);
    // The side halves down to 1 and each level gets its own fill value. Size 8 with 4 levels gives
    // 256 + 64 + 16 + 4 = 340 bytes, filled with 0x40 to 0x43.
    for (uint32_t level = 0, s = size; level < levels; ++level, s = s > 1 ? s / 2 : 1) {
        spec.data.insert(spec.data.end(), static_cast<size_t>(s) * s * 4, static_cast<uint8_t>(0x40 + level));
    }
    spec.data[0] = 1, spec.data[1] = 2, spec.data[2] = 3, spec.data[3] = 4;
    return spec;
}

tagGBITMAP PvrBitmap(std::vector<uint8_t> &bytes) {
    // Width, height and pitch stay 0 because the container carries its own size. The loader writes
    // width and height back on success, and the tests use a width of 0 as the sign of a refusal.
    tagGBITMAP bitmap = {};
    bitmap.ePixelFormat = GPF_PVR;
    bitmap.pPixels = bytes.data();
    bitmap.nPixelBytes = static_cast<int32_t>(bytes.size());
    return bitmap;
}

TEST_F(TextureTest, UncompressedContainerLoads) {
    std::vector<uint8_t> bytes = WritePvr(RgbaContainer(8, 4));
    tagGBITMAP bitmap = PvrBitmap(bytes);
    GLCallCounter gl;
    ASSERT_EQ(GRes_BitmapGenTexture(&bitmap, 0), 1);
    ASSERT_NE(bitmap.unTexture, 0u);
    EXPECT_EQ(bitmap.nWidth, 8);
    EXPECT_EQ(bitmap.nHeight, 8);
    EXPECT_FLOAT_EQ(bitmap.stTexCoord.fU, 1.0f);
    EXPECT_FLOAT_EQ(bitmap.stTexCoord.fV, 1.0f);
    // Four levels from side 8 are 8, 4, 2 and 1, so index 3 is the 1 x 1 level.
    ASSERT_EQ(gl.uploads().size(), 4u);
    EXPECT_EQ(gl.uploads()[3].width, 1);
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 4);
    GLint filter = 0;
    __glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);
    const std::vector<uint8_t> texels = ReadTexture(bitmap.unTexture, 8, 8);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(texels[0], 1);
    EXPECT_EQ(texels[3], 4);
    // Byte 4 is the red of the second texel and still has the fill of level 0, so the base level
    // came from the right offset.
    EXPECT_EQ(texels[4], 0x40);

    // Loading again replaces the bitmap's texture and frees the old one.
    const uint32_t first = bitmap.unTexture;
    ASSERT_EQ(GRes_BitmapGenTexture(&bitmap, 0), 1);
    // Unlike a plain bitmap, a container is not refreshed in place. GL may hand out a freed name
    // again, so this check relies on the old texture still existing when the new one is made.
    EXPECT_NE(bitmap.unTexture, first);
    EXPECT_EQ(__glIsTexture(first), GL_FALSE);
    GRes_BitmapDelTexture(&bitmap);
}

TEST_F(TextureTest, OtherUncompressedLayouts) {
    const struct {
        const char *names;
        uint32_t bits, channelType, bytesPerTexel;
    } cases[] = {
        {"rgb", PvrChannelBits(5, 6, 5), PVRT_CHANNEL_USHORT_NORM, 2},
        {"rgba", PvrChannelBits(5, 5, 5, 1), PVRT_CHANNEL_USHORT_NORM, 2},
        {"rgba", PvrChannelBits(4, 4, 4, 4), PVRT_CHANNEL_USHORT_NORM, 2},
        {"rgb", PvrChannelBits(8, 8, 8), PVRT_CHANNEL_UBYTE_NORM, 3},
        {"a", PvrChannelBits(8), PVRT_CHANNEL_UBYTE_NORM, 1},
        {"l", PvrChannelBits(8), PVRT_CHANNEL_UBYTE_NORM, 1},
        {"la", PvrChannelBits(8, 8), PVRT_CHANNEL_UBYTE_NORM, 2},
    };
    for (const auto &c : cases) {
        PvrSpec spec;
        spec.formatLow = PvrChannelNames(c.names);
        spec.formatHigh = c.bits;
        spec.channelType = c.channelType;
        spec.width = 3;  // odd rows: needs the byte alignment
        spec.height = 5;
        // One tightly packed level of 3 x 5 texels: 30 bytes for the 16-bit layouts, 45 for rgb
        // with 8-bit channels, 15 for a single channel.
        spec.data.assign(3 * 5 * c.bytesPerTexel, 0x11);
        const std::vector<uint8_t> bytes = WritePvr(spec);
        tagGTEXINFO info = {};
        EXPECT_EQ(GPvrToTex(bytes.data(), bytes.size(), &info), 1) << c.names;
        EXPECT_EQ(info.usWidth, 3);
        EXPECT_EQ(info.usHeight, 5);
        // GL reports a bad format and type pair only through its error state, so a return value of
        // 1 would not reveal one.
        EXPECT_EQ(__glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.names;
        GRes_DelTexture(info.unTexture);
    }
}

TEST_F(TextureTest, PvrtcIsRefusedWithoutTheExtension) {
    // Besides guarding the test, this call asks about the extension before the counter exists, so
    // the load below can use the stored answer without a counted GetString.
    ASSERT_EQ(PVRTIsSupportPVRTC(), 0) << "this GL offers PVRTC";
    PvrSpec spec;
    spec.formatLow = PVRT_PVRTC_4BPP_RGBA;
    spec.width = spec.height = 8;
    // 8 x 8 texels at 4 bits are 32 bytes, so the data has the right size and the missing
    // extension is left as the reason for refusal.
    spec.data.assign(32, 0);
    std::vector<uint8_t> bytes = WritePvr(spec);
    tagGBITMAP bitmap = PvrBitmap(bytes);
    GLCallCounter gl;
    EXPECT_EQ(GRes_BitmapGenTexture(&bitmap, 0), 0);
    EXPECT_EQ(bitmap.unTexture, 0u);
    EXPECT_EQ(gl.count("GenTextures"), 0);
    EXPECT_EQ(gl.count("GetString"), 0);  // the answer was remembered
}

TEST_F(TextureTest, BrokenContainersAreRefusedBeforeGL) {
    struct Case {
        std::string what;
        PvrSpec spec;
        int trim;  // bytes cut from the end
    };
    std::vector<Case> cases;
    // Starts each case from a container that loads, so the one change made to it is what causes
    // the refusal. The parameter is auto because each lambda has its own type.
    auto add = [&](const std::string &what, auto change, int trim = 0) {
        PvrSpec spec = RgbaContainer(8, 4);
        change(spec);
        cases.push_back({what, spec, trim});
    };
    add("wrong version word", [](PvrSpec &s) { s.version = 0x50565203; });
    add("last level one byte short", [](PvrSpec &) {}, 1);
    // The data holds the four levels 8, 4, 2 and 1, so a fifth has no bytes behind it.
    add("levels beyond the data", [](PvrSpec &s) { s.mipCount = 5; });
    // The change here only reduces the levels to one. The size word itself is patched in the loop
    // below, after the container has been written.
    add("metadata size past the end", [](PvrSpec &s) { s.mipCount = 1; });
    add("two faces", [](PvrSpec &s) { s.faces = 2; });
    add("two surfaces", [](PvrSpec &s) { s.surfaces = 2; });
    add("no levels", [](PvrSpec &s) { s.mipCount = 0; });
    add("zero width", [](PvrSpec &s) { s.width = 0; });
    // 0x40000000 squared is 2^60 texels. In 32-bit arithmetic that wraps to 0 and would pass a
    // size check, so the size must be computed in a wider type.
    add("huge sides", [](PvrSpec &s) { s.width = s.height = 0x40000000; s.mipCount = 1; });
    add("huge depth", [](PvrSpec &s) { s.depth = 0xFFFFFFFF; });
    add("16-bit channels", [](PvrSpec &s) { s.formatHigh = PvrChannelBits(16, 16, 16, 16); });
    add("channel type mismatch", [](PvrSpec &s) { s.channelType = PVRT_CHANNEL_USHORT_NORM; });
    add("unknown compressed id", [](PvrSpec &s) { s.formatHigh = 0; s.formatLow = 7; });
    add("header only", [](PvrSpec &s) { s.metadata.clear(); s.data.clear(); });

    GLCallCounter gl;
    for (Case &c : cases) {
        std::vector<uint8_t> bytes = WritePvr(c.spec);
        // Byte 51 is the last of the 52-byte header and the top byte of the little-endian metadata
        // size, turning 12 into 0x8000000C. As a signed 32-bit value that would be negative.
        if (c.what == "metadata size past the end") {
            bytes[51] = 0x80;  // metadata size word about 2 GiB
        }
        bytes.resize(bytes.size() - static_cast<size_t>(c.trim));
        tagGBITMAP bitmap = PvrBitmap(bytes);
        bitmap.unTexture = 0;
        EXPECT_EQ(GRes_BitmapGenTexture(&bitmap, 0), 0) << c.what;
        EXPECT_EQ(bitmap.unTexture, 0u) << c.what;
        // A refused container must not leave its header's size in the bitmap either.
        EXPECT_EQ(bitmap.nWidth, 0) << c.what;
    }
    EXPECT_EQ(gl.count("GenTextures"), 0);
    EXPECT_TRUE(gl.uploads().empty());

    // Short buffers and null pointers.
    const std::vector<uint8_t> good = WritePvr(RgbaContainer(4, 1));
    tagGTEXINFO info = {};
    // 51 is one byte short of the header, 52 is the header with nothing after it, and the last
    // size lacks one byte of texel data.
    for (size_t size : {size_t{0}, size_t{1}, size_t{51}, size_t{52}, good.size() - 1}) {
        EXPECT_EQ(GPvrToTex(good.data(), size, &info), 0) << size;
    }
    EXPECT_EQ(GPvrToTex(nullptr, good.size(), &info), 0);
    EXPECT_EQ(info.unTexture, 0u);

    // A refused container leaves an earlier texture of the bitmap alone.
    std::vector<uint8_t> bad = WritePvr(RgbaContainer(8, 4));
    // Damages the first byte of the version word, so the header is rejected.
    bad[0] = 0;
    tagGBITMAP bitmap = PvrBitmap(bad);
    // Any nonzero number will do as the earlier texture. The call then returns 1, where a refusal
    // with unTexture at 0 returns 0, so a result of 1 does not prove that new pixels were loaded.
    bitmap.unTexture = 777;
    EXPECT_EQ(GRes_BitmapGenTexture(&bitmap, 0), 1);
    EXPECT_EQ(bitmap.unTexture, 777u);
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 4);
}

// Plain TEST without the GL fixture: these helpers are checked on numbers alone.
TEST(PvrHelpersTest, SizesAndFormats) {
    // For uncompressed formats the size is the sum of the channel bits in the high word, such as 5
    // + 6 + 5 = 16. With a high word of 0, the low word is a compressed format id, and an unknown
    // one gives 0.
    EXPECT_EQ(PVRTGetBitsPerPixel(PvrChannelNames("rgba"), PvrChannelBits(8, 8, 8, 8)), 32u);
    EXPECT_EQ(PVRTGetBitsPerPixel(PvrChannelNames("rgb"), PvrChannelBits(5, 6, 5)), 16u);
    EXPECT_EQ(PVRTGetBitsPerPixel(PVRT_PVRTC_2BPP_RGB, 0), 2u);
    EXPECT_EQ(PVRTGetBitsPerPixel(PVRT_PVRTC_4BPP_RGBA, 0), 4u);
    EXPECT_EQ(PVRTGetBitsPerPixel(28, 0), 0u);

    uint32_t x = 0, y = 0, z = 0;
    PVRTGetFormatMinDims(PVRT_PVRTC_2BPP_RGBA, &x, &y, &z);
    EXPECT_EQ(x, 16u);
    EXPECT_EQ(y, 8u);
    EXPECT_EQ(z, 1u);
    PVRTGetFormatMinDims(PVRT_PVRTC_4BPP_RGB, &x, &y, &z);
    EXPECT_EQ(x, 8u);
    EXPECT_EQ(y, 8u);
    // An unknown id must overwrite the 8 x 8 left by the previous call with 1 x 1, which means no
    // rounding.
    PVRTGetFormatMinDims(1000, &x, &y, &z);
    EXPECT_EQ(x, 1u);
    EXPECT_EQ(y, 1u);

    tagPVRTEXHEADERV3 header = {};
    header.u32PixelFormatLow = PVRT_PVRTC_2BPP_RGB;
    header.u32Width = header.u32Height = header.u32Depth = 4;
    header.u32Depth = 1;
    header.u32NumSurfaces = 3;
    header.u32NumFaces = 1;
    // 4 x 4 is rounded up to 16 x 8 = 128 texels, and at 2 bits each that is 32 bytes. Level 2 is
    // 1 x 1 and rounds up to the same block size.
    EXPECT_EQ(PVRTGetTextureDataSize(&header, 0, 0, 0), 32u);  // rounded up to 16 x 8 blocks
    EXPECT_EQ(PVRTGetTextureDataSize(&header, 2, 0, 0), 32u);
    // The third argument switches from one surface to all 3: 3 * 32 = 96.
    EXPECT_EQ(PVRTGetTextureDataSize(&header, 0, 1, 0), 96u);
    header.u32PixelFormatLow = PvrChannelNames("rgba");
    header.u32PixelFormatHigh = PvrChannelBits(8, 8, 8, 8);
    header.u32Width = 10;
    header.u32Height = 6;
    EXPECT_EQ(PVRTGetTextureDataSize(&header, 0, 0, 0), 240u);
    EXPECT_EQ(PVRTGetTextureDataSize(&header, 1, 0, 0), 5u * 3u * 4u);
    // At level 3 the width is 10 >> 3 = 1, while 6 >> 3 = 0 is raised to 1, so one texel of 4
    // bytes remains.
    EXPECT_EQ(PVRTGetTextureDataSize(&header, 3, 0, 0), 4u);  // 1 x 1
    header.u32Width = header.u32Height = header.u32Depth = 0xFFFFFFFF;
    // The product of these sides does not fit in 64 bits. Stopping at the maximum keeps it larger
    // than any real buffer, where a wrapped value could look small enough to load.
    EXPECT_EQ(PVRTGetTextureDataSize(&header, 0, 1, 1), UINT64_MAX);  // saturates

    uint32_t internal = 0, format = 0, type = 0;
    // The result is 1 when the format has a GL counterpart and 0 when it has none, as for id 4 at
    // the end. For PVRTC the internal format is the output that identifies it.
    EXPECT_EQ(PVRTGetOGLESTextureFormat(PVRT_PVRTC_2BPP_RGB, 0, 0, &internal, &format, &type), 1);
    EXPECT_EQ(internal, 0x8C01u);
    EXPECT_EQ(PVRTGetOGLESTextureFormat(PVRT_PVRTC_2BPP_RGBA, 0, 0, &internal, &format, &type), 1);
    EXPECT_EQ(internal, 0x8C03u);
    EXPECT_EQ(PVRTGetOGLESTextureFormat(PVRT_PVRTC_4BPP_RGB, 0, 0, &internal, &format, &type), 1);
    EXPECT_EQ(internal, 0x8C00u);
    EXPECT_EQ(PVRTGetOGLESTextureFormat(PVRT_PVRTC_4BPP_RGBA, 0, 0, &internal, &format, &type), 1);
    EXPECT_EQ(internal, 0x8C02u);
    EXPECT_EQ(PVRTGetOGLESTextureFormat(4, 0, 0, &internal, &format, &type), 0);
}

}  // namespace
}  // namespace navi::test
