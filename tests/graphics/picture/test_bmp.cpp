// BMP decoder and the shared format checks of the four decoders.
#include <gtest/gtest.h>

#include "Engine/graphics/picture/gbmp.h"
#include "Engine/graphics/picture/ggif.h"
#include "Engine/graphics/picture/gjpg.h"
#include "Engine/graphics/picture/gpng.h"
#include "tests/graphics/picture/pic_fixtures.h"
#include "tests/graphics/picture/pic_test_util.h"

using namespace pictest;
using picfix::Bytes;
using picfix::Rgb;

// Each row lists the expected codes: 0 for a match, 1 for none, and -1 from the JPEG check for
// names that are too short. The dot plays no part, as nodotbmp passes, but length does: the four
// units of .bmp are refused where the five of a.BMP pass. The JPEG check also accepts the ending
// jpeg.
TEST(PictureChecks, NameChecksFollowTheLastThreeUnits)
{
    struct Case {
        const char *name;
        int bmp, png, gif, jpg;
    } cases[] = {
        {"a.BMP", 0, 1, 1, 1},      {"A.bMp", 0, 1, 1, 1},        {"xbmp1.bmp", 0, 1, 1, 1},
        {".bmp", 1, 1, 1, -1},      {"nodotbmp", 0, 1, 1, 1},     {"icon.PNG", 1, 0, 1, 1},
        {"anim.gif", 1, 1, 0, 1},   {"photo.jpeg", 1, 1, 1, 0},   {"photo.JPG", 1, 1, 1, 0},
        {"jpg", 1, 1, 1, -1},       {"photo.tif", 1, 1, 1, 1},
    };
    for (const Case &c : cases) {
        const auto n = G(c.name);
        EXPECT_EQ(GBMP_CheckFomatName(n.data()), c.bmp) << c.name;
        EXPECT_EQ(GPNG_CheckFomatName(n.data()), c.png) << c.name;
        EXPECT_EQ(GGIF_CheckFomatName(n.data()), c.gif) << c.name;
        EXPECT_EQ(GJPG_CheckFomatName(n.data()), c.jpg) << c.name;
    }
    EXPECT_EQ(GBMP_CheckFomatName(nullptr), 1);
    // The JPEG check gives null the code of a too short name, while the BMP check answers as for
    // any mismatch.
    EXPECT_EQ(GJPG_CheckFomatName(nullptr), -1);
}

// The checks don't share one meaning for their codes. PNG and JPEG answer -1 for foreign data and
// 1 for a null buffer, while BMP answers 1 to both, so callers can only rely on 0 as a match. For
// GIF only the 89a signature counts, and it needs all six bytes.
TEST(PictureChecks, BufferChecksAnswerWithTheirOwnCodes)
{
    const uint8_t gif88[] = {'G', 'I', 'F', '8', '8', 'a'};
    const uint8_t gif89[] = {'G', 'I', 'F', '8', '9', 'a'};
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const uint8_t jpg[] = {0xFF, 0xD8};
    const uint8_t bm[] = {'B', 'M'};
    EXPECT_EQ(GGIF_CheckFormatBuffer(gif88, 6), 1);
    EXPECT_EQ(GGIF_CheckFormatBuffer(gif89, 6), 0);
    EXPECT_EQ(GGIF_CheckFormatBuffer(gif89, 5), 1);
    EXPECT_EQ(GPNG_CheckFormatBuffer(png, 8), 0);
    EXPECT_EQ(GPNG_CheckFormatBuffer(gif89, 6), -1);
    EXPECT_EQ(GPNG_CheckFormatBuffer(nullptr, 0), 1);
    EXPECT_EQ(GJPG_CheckFormatBuffer(jpg, 2), 0);
    EXPECT_EQ(GJPG_CheckFormatBuffer(bm, 2), -1);
    EXPECT_EQ(GJPG_CheckFormatBuffer(nullptr, 2), 1);
    EXPECT_EQ(GBMP_CheckFormatBuffer(bm, 2), 0);
    EXPECT_EQ(GBMP_CheckFormatBuffer(jpg, 2), 1);
    EXPECT_EQ(GBMP_CheckFormatBuffer(nullptr, 2), 1);
}

// Right and bottom edges lie outside: x = 10 is out of a width of 10, and y = 10 out of a height
// of 10. The BMP check is pinned to 1 even for (0, 0), which the PNG check takes as inside.
TEST(PictureChecks, PointTests)
{
    EXPECT_EQ(GBMP_IsPointOutside(0, 0, 10, 10), 1);
    EXPECT_EQ(GPNG_IsPointOutside(0, 0, 10, 10), 0);
    EXPECT_EQ(GPNG_IsPointOutside(10, 0, 10, 10), 1);
    EXPECT_EQ(GGIF_IsPointOutside(-1, 0, 10, 10), 1);
    EXPECT_EQ(GJPG_IsPointOutside(9, 10, 10, 10), 1);
}

// A request for exactly the capacity succeeds and one byte more gives null, with no fallback to
// the heap. In caller mode rectangles and unknown kinds have no buffer and give null as well.
TEST(PictureMemory, CreateMemoryHandsOutCallerBuffersOnlyWhenLargeEnough)
{
    CallerMemory cm(100, 50);
    EXPECT_EQ(GPNG_CreateMemory(&cm.mem, 0, GBMK_HEADER), &cm.header);
    EXPECT_EQ(GPNG_CreateMemory(&cm.mem, 100, GBMK_PIXELS), cm.pixels.data());
    EXPECT_EQ(GPNG_CreateMemory(&cm.mem, 101, GBMK_PIXELS), nullptr);
    EXPECT_EQ(GPNG_CreateMemory(&cm.mem, 50, GBMK_ALPHA), cm.alpha.data());
    EXPECT_EQ(GPNG_CreateMemory(&cm.mem, 1, GBMK_RECTS), nullptr);
    EXPECT_EQ(GPNG_CreateMemory(&cm.mem, 1, 7), nullptr);
    // Without a memory description the block comes from the heap, and the caller must release it
    // with Gfree.
    void *p = GPNG_CreateMemory(nullptr, 16, GBMK_RECTS);
    ASSERT_NE(p, nullptr);
    Gfree(p);
}

namespace {
// As 5-6-5 words these are 0x0000, 0xFFFF, 0xF800 and 0x07E0, the values the palette tests expect.
// The colours must stay distinct, because those tests tell key pixels apart by index.
const std::vector<Rgb> kPalette = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}};
}

TEST(Bmp, TwentyFourBitRowsArePaddedInTheFileAndPackedInTheBitmap)
{
    // 3 x 2: bottom-left (first pixel stored) is the key colour (blue).
    const std::vector<uint32_t> px = {0xFF0000, 0x00FF00, 0x0000FF, 0x0000FF, 0x123456, 0xFFFFFF};
    const Bytes bmp = picfix::MakeBmp(3, 2, 24, px);
    // 9 bytes of colour per row are padded to 12 in the file, whereas the bitmap rows checked
    // below take 3 x 2 = 6 bytes with no padding.
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    tagGBITMAP *b = GBMP_LoadBuffer(bmp.data(), static_cast<int32_t>(bmp.size()), 1, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nPitch, 6);
    EXPECT_EQ(b->nPixelBytes, 12);
    EXPECT_EQ(b->nAlphaBytes, 6);
    EXPECT_EQ(b->ePixelFormat, GPF_RGB565);
    EXPECT_EQ(b->nBitsPerPixel, 0);
    EXPECT_EQ(Px(b, 0, 0), 0xF800);
    EXPECT_EQ(Px(b, 1, 0), 0x07E0);
    // 0x123456 keeps 5, 6 and 5 bits: 2, 13 and 10, which make 0x11AA.
    EXPECT_EQ(Px(b, 1, 1), (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3));
    // Every pixel of the key's colour is transparent, wherever it lies.
    const uint8_t expected[6] = {255, 255, 0, 0, 255, 255};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b->pAlpha[i], expected[i]) << i;
    }
    EXPECT_EQ(GBMP_UnLoad(b), 0);
    EXPECT_EQ(GBMP_UnLoad(nullptr), 1);
}

// Here the key comes from the top-left pixel, unlike the 24 bit case, where it is the bottom-left
// one. The whole palette is written at each depth, so the pixels start at byte 70 even at 1 bit,
// where only two entries can be used.
TEST(Bmp, PaletteDepthsDecodeAndKeyOnTheTopLeftPixel)
{
    // Index rows top first; top-left is index 2 (red).
    const std::vector<uint32_t> idx = {2, 1, 0, 3, 2, 2, 1, 0, 3, 0};
    for (int bpp : {1, 4, 8}) {
        std::vector<uint32_t> px = idx;
        // One bit reaches only black and white, so the indices are cut down first; the key index
        // then changes from 2 to 0.
        if (bpp == 1) {
            for (auto &v : px) {
                v &= 1;
            }
        }
        const Bytes bmp = picfix::MakeBmp(5, 2, bpp, px, kPalette);
        tagGBITMAP *b = GBMP_LoadBuffer(bmp.data(), static_cast<int32_t>(bmp.size()), 1, nullptr);
        ASSERT_NE(b, nullptr) << bpp;
        const uint16_t colours[4] = {0x0000, 0xFFFF, 0xF800, 0x07E0};
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(Px(b, i % 5, i / 5), colours[px[i]]) << bpp << " " << i;
            EXPECT_EQ(b->pAlpha[i], px[i] == px[0] ? 0 : 255) << bpp << " " << i;
        }
        GBMP_UnLoad(b);
    }
    // The decoder keeps its header buffer in globals between loads. Freeing it must reset both
    // pointer and size, so that the next load allocates afresh.
    GBMP_FreeBitmapInfo();
    EXPECT_EQ(g_pstbi, nullptr);
    EXPECT_EQ(g_nBitMapInfoSize, 0);
}

TEST(Bmp, HeaderCacheIsReusedForTheSameLength)
{
    const Bytes a = picfix::MakeBmp(2, 2, 8, {0, 1, 2, 3}, kPalette);
    const Bytes c = picfix::MakeBmp(2, 2, 8, {3, 2, 1, 0}, kPalette);
    tagGBITMAP *b1 = GBMP_LoadBuffer(a.data(), static_cast<int32_t>(a.size()), 0, nullptr);
    const uint8_t *cache = g_pstbi;
    // The cache holds the 40 byte info header and four palette entries of 4 bytes.
    EXPECT_EQ(g_nBitMapInfoSize, 40 + 16);
    tagGBITMAP *b2 = GBMP_LoadBuffer(c.data(), static_cast<int32_t>(c.size()), 0, nullptr);
    EXPECT_EQ(g_pstbi, cache);
    // Index 3 is green, so the second load took its own pixels although the header buffer was
    // reused. Both bitmaps are alive here and don't depend on the cache being renewed.
    EXPECT_EQ(Px(b2, 0, 0), 0x07E0);
    GBMP_UnLoad(b1);
    GBMP_UnLoad(b2);
    GBMP_FreeBitmapInfo();
}

TEST(Bmp, SixteenBitFormsAndTheGlForm)
{
    // 5-5-5 words widen red and green by one bit; green's low bit stays 0.
    const Bytes b555 = picfix::MakeBmp16Fields(2, 1, 0x7C00, {0x7FFF, 0x001F});
    const Bytes b565 = picfix::MakeBmp16Fields(2, 1, 0xF800, {0xF81F, 0x07E0});
    // MakeBmp turns white into 0x7FFF without writing masks, so this form must decode like the
    // masked 5-5-5 one: red and green move up one bit, giving 0xFFC0, and blue adds 0x1F, which
    // makes 0xFFDF.
    const Bytes plain = picfix::MakeBmp(2, 1, 16, {0xFFFFFF, 0x0000FF});
    tagGBITMAP *x = GBMP_LoadBuffer(b555.data(), static_cast<int32_t>(b555.size()), 0, nullptr);
    tagGBITMAP *y = GBMP_LoadBuffer(b565.data(), static_cast<int32_t>(b565.size()), 0, nullptr);
    tagGBITMAP *z = GBMP_LoadBuffer(plain.data(), static_cast<int32_t>(plain.size()), 0, nullptr);
    ASSERT_TRUE(x && y && z);
    EXPECT_EQ(Px(x, 0, 0), 0xFFDF);
    EXPECT_EQ(Px(x, 1, 0), 0x001F);
    EXPECT_EQ(Px(y, 0, 0), 0xF81F);
    EXPECT_EQ(Px(y, 1, 0), 0x07E0);
    EXPECT_EQ(Px(z, 0, 0), 0xFFDF);
    GBMP_UnLoad(x);
    GBMP_UnLoad(y);
    GBMP_UnLoad(z);
    // A red mask we cannot convert gives no picture instead of a black one.
    const Bytes odd = picfix::MakeBmp16Fields(2, 1, 0x001F, {0x1234, 0x5678});
    EXPECT_EQ(GBMP_LoadBuffer(odd.data(), static_cast<int32_t>(odd.size()), 0, nullptr), nullptr);

    // From here to the end of the test the GL form applies, with transparency held in the pixels
    // and no separate alpha plane. The destructor puts the software type back, on which the other
    // tests depend.
    Backend gl(1);
    tagGBITMAP *g = GBMP_LoadBuffer(b565.data(), static_cast<int32_t>(b565.size()), 1, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ePixelFormat, GPF_RGBA4444);
    EXPECT_EQ(g->pAlpha, nullptr);
    EXPECT_EQ(g->nAlphaBytes, 0);
    // Key (top-left, 0xF81F) transparent: low nibble 0; the other opaque.
    EXPECT_EQ(Px(g, 0, 0), 0xF0F0);
    // Six bits of full green shrink to 15 in the second nibble, and the lowest nibble is full
    // alpha.
    EXPECT_EQ(Px(g, 1, 0), 0x0F0F);
    GBMP_UnLoad(g);
}

TEST(Bmp, SizesAndCallerMemory)
{
    const Bytes bmp = picfix::MakeBmp(10, 20, 24, std::vector<uint32_t>(200, 0x808080));
    int32_t pix = 0, alpha = 0;
    EXPECT_EQ(GBMP_GetBMPInfo(bmp.data(), static_cast<int32_t>(bmp.size()), &pix, &alpha), 0);
    // 10 x 20 pixels at two bytes each, plus one alpha byte per pixel. The 32 byte padded rows of
    // the file don't count.
    EXPECT_EQ(pix, 400);
    EXPECT_EQ(alpha, 200);
    {
        Backend gl(1);
        EXPECT_EQ(GBMP_GetBMPInfo(bmp.data(), static_cast<int32_t>(bmp.size()), &pix, &alpha), 0);
        EXPECT_EQ(alpha, 0);
    }
    EXPECT_EQ(GBMP_GetBMPInfo(nullptr, 0, &pix, &alpha), 1);

    CallerMemory cm(400, 200);
    tagGBITMAP *b = GBMP_LoadBuffer(bmp.data(), static_cast<int32_t>(bmp.size()), 1, &cm.mem);
    ASSERT_EQ(b, &cm.header);
    EXPECT_EQ(b->pPixels, cm.pixels.data());
    EXPECT_EQ(b->pAlpha, cm.alpha.data());
    // 0x80 becomes 16, 32 and 16 in the three fields: 0x8000 + 0x0400 + 0x0010.
    EXPECT_EQ(Px(b, 9, 19), 0x8410);
    // One byte short of the 400 needed: the load fails and doesn't allocate its own memory.
    CallerMemory small(399, 200);
    EXPECT_EQ(GBMP_LoadBuffer(bmp.data(), static_cast<int32_t>(bmp.size()), 1, &small.mem), nullptr);
}

TEST(Bmp, BadHeadersAndEveryTruncationAreRefused)
{
    Bytes bmp = picfix::MakeBmp(7, 5, 24, std::vector<uint32_t>(35, 0x102030));
    // The file is 54 + 5 x 24 = 174 bytes, and its last three are only row padding. Even a cut
    // that loses nothing but padding must be refused.
    for (size_t n = 0; n < bmp.size(); ++n) {
        EXPECT_EQ(GBMP_LoadBuffer(bmp.data(), static_cast<int32_t>(n), 1, nullptr), nullptr) << n;
    }
    Bytes neg = bmp;
    // Bytes 22 to 25 hold the height, so the top byte makes it 0xFF000005.
    neg[25] = 0xFF;  // height negative: top row first
    EXPECT_EQ(GBMP_LoadBuffer(neg.data(), static_cast<int32_t>(neg.size()), 1, nullptr), nullptr);
    Bytes huge = bmp;
    // Bytes 18 to 21 hold the width, which becomes 0x7F000007; times 5 rows this no longer fits.
    huge[21] = 0x7F;  // width x height overflows 32 bits
    EXPECT_EQ(GBMP_LoadBuffer(huge.data(), static_cast<int32_t>(huge.size()), 1, nullptr), nullptr);
    Bytes depth = bmp;
    depth[28] = 2;
    EXPECT_EQ(GBMP_LoadBuffer(depth.data(), static_cast<int32_t>(depth.size()), 1, nullptr), nullptr);
    Bytes pal = picfix::MakeBmp(4, 1, 8, {0, 1, 200, 3}, kPalette);  // index 200 beyond the table: black
    tagGBITMAP *b = GBMP_LoadBuffer(pal.data(), static_cast<int32_t>(pal.size()), 0, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Px(b, 2, 0), 0);
    GBMP_UnLoad(b);
    GBMP_FreeBitmapInfo();
}

TEST(Bmp, FileLoadReadsTheWholeFileWhateverSizeTheHeaderStates)
{
    Bytes bmp = picfix::MakeBmp(3, 3, 32, std::vector<uint32_t>(9, 0x00FF00));
    // Bytes 2 to 5 now state 10, while the file really has 54 + 3 x 12 = 90 bytes. Trusting the
    // field would cut off even the header.
    bmp[2] = 10;  // stored file size far too small
    bmp[3] = bmp[4] = bmp[5] = 0;
    TempFile f("pic_small_size.bmp", bmp);
    tagGBITMAP *b = GBMP_LoadFile(f.name(), nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Px(b, 2, 2), 0x07E0);
    EXPECT_EQ(Alpha(b, 2, 2), 0);  // key on: every pixel has the key colour
    GBMP_UnLoad(b);
    const auto missing = G("/nonexistent/x.bmp");
    uint8_t *buf = nullptr;
    int32_t size = 0;
    // A file that can't be opened shows as code 1 from the transform and as null from the load.
    EXPECT_EQ(GBMP_TransformFile(missing.data(), &buf, &size), 1);
    EXPECT_EQ(GBMP_LoadFile(missing.data(), nullptr), nullptr);
}
