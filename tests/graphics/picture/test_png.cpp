// PNG decoder over libpng: converted forms, as-decoded forms, caller memory,
// damaged input.
#include <gtest/gtest.h>
#include <png.h>

#include "Engine/graphics/picture/gbmp.h"
#include "Engine/graphics/picture/ggif.h"
#include "Engine/graphics/picture/gjpg.h"
#include "Engine/graphics/picture/gpng.h"
#include "tests/graphics/picture/pic_fixtures.h"
#include "tests/graphics/picture/pic_test_util.h"

using namespace pictest;
using picfix::Bytes;

namespace {
// Decodes under whichever backend is set at that moment, so a test for GL has to create its
// Backend object first. The caller releases the result with GPNG_UnLoad.
tagGBITMAP *Load(const Bytes &png) { return GPNG_LoadBuffer(png.data(), static_cast<int32_t>(png.size())); }
}  // namespace

TEST(Png, SoftwareConversionsGiveRgb565WordsAndAlphaPlanes)
{
    tagGBITMAP *rgb = Load(picfix::MakePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {255, 255, 255, 8, 4, 8}));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->ePixelFormat, GPF_RGB565);
    EXPECT_EQ(Px(rgb, 0, 0), 0xFFFF);
    EXPECT_EQ(Px(rgb, 1, 0), 0x0821);
    EXPECT_EQ(rgb->pAlpha, nullptr);
    EXPECT_EQ(rgb->nBitsPerPixel, 16);
    GPNG_UnLoad(rgb);

    tagGBITMAP *grey = Load(picfix::MakePng(2, 1, PNG_COLOR_TYPE_GRAY, 8, {255, 8}));
    ASSERT_NE(grey, nullptr);
    // The format names the kind of source, not the layout: the pixels of a grey picture are still
    // 16-bit RGB565 words. Grey 8 becomes 1, 2 and 1 in the three fields, or 0x0841.
    EXPECT_EQ(grey->ePixelFormat, GPF_L);
    EXPECT_EQ(Px(grey, 0, 0), 0xFFFF);
    EXPECT_EQ(Px(grey, 1, 0), 0x0841);
    GPNG_UnLoad(grey);

    tagGBITMAP *rgba = Load(picfix::MakePng(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 0, 0, 128}));
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->ePixelFormat, GPF_RGB565A);
    EXPECT_EQ(Px(rgba, 0, 0), 0xF800);
    EXPECT_EQ(Alpha(rgba, 0, 0), 128);
    EXPECT_EQ(rgba->nAlphaBytes, 1);
    GPNG_UnLoad(rgba);

    tagGBITMAP *ga = Load(picfix::MakePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {8, 77}));
    ASSERT_NE(ga, nullptr);
    EXPECT_EQ(ga->ePixelFormat, GPF_LA);
    EXPECT_EQ(Px(ga, 0, 0), 0x0841);
    EXPECT_EQ(Alpha(ga, 0, 0), 77);
    GPNG_UnLoad(ga);
}

TEST(Png, ExpansionOfPalettesLowDepthsAndSixteenBitSamples)
{
    // Palette with transparency arrives as RGB + alpha.
    tagGBITMAP *pal = Load(picfix::MakePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{255, 0, 0}, {0, 0, 255}}, {10}));
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->ePixelFormat, GPF_RGB565A);
    EXPECT_EQ(Px(pal, 0, 0), 0xF800);
    EXPECT_EQ(Alpha(pal, 0, 0), 10);
    // The picture lists an alpha value for palette entry 0 alone; an entry without one is opaque.
    EXPECT_EQ(Alpha(pal, 1, 0), 255);
    GPNG_UnLoad(pal);
    // 1-bit grey: black and white.
    tagGBITMAP *bits = Load(picfix::MakePng(2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x40}));
    ASSERT_NE(bits, nullptr);
    // 0x40 is binary 01000000 and the leftmost pixel is the top bit, so the two pixels are 0 and
    // 1, stretched to the full range.
    EXPECT_EQ(Px(bits, 0, 0), 0x0000);
    EXPECT_EQ(Px(bits, 1, 0), 0xFFFF);
    GPNG_UnLoad(bits);
    // 16-bit samples are reduced to their high bytes, not read as two samples.
    tagGBITMAP *deep = Load(picfix::MakePng(1, 1, PNG_COLOR_TYPE_RGB, 16, {0xFF, 0x00, 0x00, 0x10, 0x08, 0x00}));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->nWidth, 1);
    EXPECT_EQ(Px(deep, 0, 0), 0xF801);
    GPNG_UnLoad(deep);
    // Interlaced pictures come out as ordinary rows.
    Bytes rows(8 * 8 * 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<uint8_t>(i * 7);
    }
    tagGBITMAP *inter = Load(picfix::MakePng(8, 8, PNG_COLOR_TYPE_RGB, 8, rows, {}, {}, true));
    ASSERT_NE(inter, nullptr);
    // Pixel (3, 5) starts at byte 129 and holds 129 * 7, 130 * 7 and 131 * 7 modulo 256, or 135,
    // 142 and 149, which pack to 0x8472. Passes left unmerged would put a different pixel there.
    const uint8_t *p = rows.data() + (5 * 8 + 3) * 3;
    EXPECT_EQ(Px(inter, 3, 5), ((p[0] << 8) & 0xF800) | ((p[1] << 3) & 0x07E0) | (p[2] >> 3));
    GPNG_UnLoad(inter);
}

TEST(Png, GlKeepsTheDecodedRows)
{
    Backend gl(1);
    const Bytes png = picfix::MakePng(3, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(18, 9));
    tagGBITMAP *b = Load(png);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nPitch, 9);
    EXPECT_EQ(b->ePixelFormat, GPF_RGB888);
    // The field is 8 here although a pixel takes 3 bytes, so code that walks GL pictures has to
    // step by nPitch or nBitsPerPixel.
    EXPECT_EQ(b->nBytesPerPixel, 8);
    EXPECT_EQ(b->nBitsPerPixel, 24);
    EXPECT_EQ(b->nPixelBytes, 18);
    EXPECT_EQ(b->pPixels[17], 9);
    GPNG_UnLoad(b);
    GPNGREAD r = nullptr;
    GPNGINFO i = nullptr;
    ASSERT_EQ(GPNG_CreateBuffer(png.data(), static_cast<int32_t>(png.size()), &r, &i), 0);
    int32_t pix = 0, alpha = 0;
    // The reported sizes follow the backend too: 3 x 2 pixels need 18 bytes here, where RGB565
    // would need 12.
    EXPECT_EQ(GPNG_GetPNGInfo(r, i, &pix, &alpha), 0);
    EXPECT_EQ(pix, 18);
    EXPECT_EQ(alpha, 0);
    GPNG_Release(r, i);
}

TEST(Png, TwoStepDecodeIntoCallerMemory)
{
    Bytes rgba(10 * 10 * 4, 200);
    const Bytes png = picfix::MakePng(10, 10, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba);
    GPNGREAD r = nullptr;
    GPNGINFO i = nullptr;
    ASSERT_EQ(GPNG_CreateBuffer(png.data(), static_cast<int32_t>(png.size()), &r, &i), 0);
    int32_t pix = 0, alpha = 0;
    EXPECT_EQ(GPNG_GetPNGInfo(r, i, &pix, &alpha), 0);
    EXPECT_EQ(pix, 200);
    EXPECT_EQ(alpha, 100);
    // These are exactly the sizes that GPNG_GetPNGInfo reported. With the mode left as
    // CallerMemory sets it, header, pixels and alpha go to separate caller buffers, and the
    // returned pointer is the caller's own header.
    CallerMemory cm(200, 100);
    tagGBITMAP *b = GPNG_LoadPNGBuffer(r, i, &cm.mem);
    ASSERT_EQ(b, &cm.header);
    EXPECT_EQ(cm.alpha[99], 200);
    // Any other nonzero mode: header, pixels and alpha plane inside the pixel buffer.
    CallerMemory all(512, 0);
    // Pixels and alpha take 300 bytes and leave 212 of the 512 for the header. The same r and i
    // are decoded again here, so a decode does not use them up.
    all.mem.nMode = 2;
    tagGBITMAP *c = GPNG_LoadPNGBuffer(r, i, &all.mem);
    ASSERT_EQ(static_cast<void *>(c), static_cast<void *>(all.pixels.data()));
    EXPECT_GE(c->pAlpha, c->pPixels + 200);
    EXPECT_EQ(c->pAlpha[0], 200);
    CallerMemory tooSmall(200, 99);
    EXPECT_EQ(GPNG_LoadPNGBuffer(r, i, &tooSmall.mem), nullptr);
    GPNG_Release(r, i);
    EXPECT_EQ(GPNG_GetPNGInfo(nullptr, nullptr, &pix, &alpha), 1);
}

TEST(Png, DamagedInputFailsCleanly)
{
    // Starting from nonzero handles proves that GPNG_CreateBuffer clears them itself when it
    // fails.
    GPNGREAD r = reinterpret_cast<GPNGREAD>(1);
    GPNGINFO i = reinterpret_cast<GPNGINFO>(1);
    Bytes png = picfix::MakePng(4, 4, PNG_COLOR_TYPE_RGB, 8, picfix::TestImage(4, 4));
    Bytes bad = png;
    bad[0] = 0x88;
    EXPECT_EQ(GPNG_CreateBuffer(bad.data(), static_cast<int32_t>(bad.size()), &r, &i), -1);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(i, nullptr);
    // A null buffer returns 0 together with a null handle, so a caller has to look at the handle
    // as well as the code.
    EXPECT_EQ(GPNG_CreateBuffer(nullptr, 0, &r, &i), 0);
    EXPECT_EQ(r, nullptr);
    for (size_t n = 0; n < png.size(); ++n) {
        EXPECT_EQ(GPNG_LoadBuffer(png.data(), static_cast<int32_t>(n)), nullptr) << n;
    }
    Bytes corrupt = png;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    EXPECT_EQ(GPNG_LoadBuffer(corrupt.data(), static_cast<int32_t>(corrupt.size())), nullptr);
}

TEST(Png, FilesAndHeaderChecks)
{
    const Bytes png = picfix::MakePng(2, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(12, 255));
    TempFile f("pic_test.png", png);
    tagGBITMAP *b = GPNG_LoadFile(f.name());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Px(b, 1, 1), 0xFFFF);
    GPNG_UnLoad(b);
    EXPECT_EQ(GPNG_CheckHeaderFile(f.name()), 0);
    TempFile shortFile("pic_short.png", {0x89, 'P'});
    // -1 means that the file was opened but is not a PNG, 1 that it could not be opened.
    // GPNG_CreateFile below uses the same codes.
    EXPECT_EQ(GPNG_CheckHeaderFile(shortFile.name()), -1);
    const auto missing = G("/nonexistent/x.png");
    EXPECT_EQ(GPNG_CheckHeaderFile(missing.data()), 1);
    GPNGREAD r = nullptr;
    GPNGINFO i = nullptr;
    EXPECT_EQ(GPNG_CreateFile(missing.data(), &r, &i), 1);
    EXPECT_EQ(GPNG_CreateFile(shortFile.name(), &r, &i), -1);
}

TEST(PictureDraw, RowsAreClippedCopiedOrBlended)
{
    // 2 x 2 RGB + alpha: red opaque, green transparent, blue half, white opaque.
    tagGBITMAP *pic = Load(picfix::MakePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                                           {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 255, 255, 255, 255}));
    ASSERT_NE(pic, nullptr);
    std::vector<uint8_t> fb(4 * 4 * 2, 0);
    tagGBITMAP target{};
    target.nWidth = target.nHeight = 4;
    target.nBytesPerPixel = 2;
    target.nPitch = 8;
    target.pPixels = fb.data();
    target.nPixelBytes = 32;
    tagGGIATTR attr{};
    attr.pstTarget = &target;
    // Rectangles include their right and bottom pixels, so {0, 0, 1, 1} covers the whole 2 x 2
    // picture. A destination rectangle gives just the position: at00 spans one pixel, yet the row
    // below it is drawn too.
    const tagGRECT whole{0, 0, 1, 1};
    const tagGRECT at00{0, 0, 0, 0};
    const tagGRECT at33{3, 3, 0, 0};
    EXPECT_EQ(GPNG_DrawPNG(&attr, pic, &at00, &whole, 1), 0);
    EXPECT_EQ(Px(&target, 0, 0), 0xF800);
    EXPECT_EQ(Px(&target, 1, 0), 0x0000);  // transparent: the frame buffer shows
    EXPECT_EQ(Px(&target, 0, 1), 0x000F);  // half blue over black
    // Clipped to one pixel at the corner.
    EXPECT_EQ(GGIF_DrawGIF(&attr, pic, &at33, &whole, 1), 0);
    EXPECT_EQ(Px(&target, 3, 3), 0xF800);
    const tagGRECT outside{4, 0, 0, 0};
    // Having nothing to draw is reported as 1, whether the destination starts beyond the target
    // or, as in the next case, the source rectangle starts beyond the picture.
    EXPECT_EQ(GJPG_DrawJPG(&attr, pic, &outside, &whole, 1), 1);
    const tagGRECT srcOutside{2, 0, 3, 1};
    EXPECT_EQ(GPNG_DrawPNG(&attr, pic, &at00, &srcOutside, 1), 1);
    EXPECT_EQ(GPNG_DrawPNG(&attr, pic, &at00, &whole, 0), 1);
    EXPECT_EQ(GPNG_DrawPNG(nullptr, pic, &at00, &whole, 1), 1);
    EXPECT_EQ(GBMP_DrawBMP(&attr, pic, &at00, &whole, 1), 1);
    std::vector<uint8_t> fb24(4 * 4 * 3, 0);
    // Buffer, pitch, pixel size and byte count describe one surface and must change together: 4
    // pixels of 3 bytes make 12, and 4 rows make 48.
    target.pPixels = fb24.data();
    target.nPitch = 12;
    target.nBytesPerPixel = 3;
    target.nPixelBytes = 48;
    EXPECT_EQ(GPNG_DrawPNG888(&attr, pic, &at00, &whole, 1), 0);
    // Red 31 becomes 31 << 3 = 0xF8: drawing in 24 bits leaves the low bits zero.
    EXPECT_EQ(fb24[2], 0xF8);  // red in the third byte
    EXPECT_EQ(fb24[0], 0);
    GPNG_UnLoad(pic);
}
