// Rotation and stretching: sizes, sampled pixels, caching, slots, sorts.
#include <gtest/gtest.h>
#include <png.h>

#include <memory>

#include "Engine/graphics/picture/gimgm.h"
#include "Engine/graphics/picture/gpic.h"
#include "Engine/graphics/picture/gpic_util.h"
#include "Engine/graphics/picture/grot.h"
#include "tests/graphics/picture/pic_fakes.h"
#include "tests/graphics/picture/pic_fixtures.h"
#include "tests/graphics/picture/pic_test_util.h"
#include "tools/gresource/gresourcewriter.h"

using namespace pictest;

namespace {

// An RGB565 picture with an alpha plane; pixel (x, y) gets word f(x, y).
tagGBITMAP *Picture(int w, int h, uint16_t (*f)(int, int), int32_t id = 7)
{
    tagGBITMAP *b = gpic::AllocBlock(2 * w * h, w * h, 0);
    b->nID = id;
    b->nWidth = w;
    b->nHeight = h;
    b->nBytesPerPixel = 2;
    b->nPitch = 2 * w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint16_t v = f(x, y);
            b->pPixels[2 * (y * w + x)] = static_cast<uint8_t>(v);
            b->pPixels[2 * (y * w + x) + 1] = static_cast<uint8_t>(v >> 8);
            // Alpha falls by one per column, so a wrong column or a swapped axis shows in it. The
            // planes have no row padding, which is why the same y * w + x serves both.
            b->pAlpha[y * w + x] = static_cast<uint8_t>(255 - x);
        }
    }
    // The caller frees the picture with Gfree, unless GPICI_AddBitmapNode has taken it over: from
    // then on it belongs to the cache.
    return b;
}

// Red follows x, green follows y and blue their sum, wrapping at 32, 64 and 32: (33, 2) gives 1, 2
// and 3, or 0x0843.
uint16_t Gradient(int x, int y) { return static_cast<uint16_t>(((x & 31) << 11) | ((y & 63) << 5) | ((x + y) & 31)); }

int32_t CompareInts(const void *a, const void *b)
{
    return *static_cast<const int32_t *>(a) - *static_cast<const int32_t *>(b);
}

}  // namespace

TEST(Rotate, DegreeTables)
{
    // The tables hold 16.16 fixed point, so 65536 is 1.0 and 32768 is 0.5.
    EXPECT_EQ(cos_degree_tbl[0], 65536);
    EXPECT_EQ(cos_degree_tbl[90], 0);
    EXPECT_EQ(cos_degree_tbl[180], -65536);
    EXPECT_EQ(sin_degree_tbl[30], 32768);
    // These three entries are not the nearest integers. The cosine of 161 degrees times 65536 is
    // about -61965.505, which rounds to -61966; that of 301 degrees gives about 33753.535; the
    // sine of 327 degrees gives about -35693.46 but is stored as -35694. A table computed afresh
    // by rounding would fail here.
    EXPECT_EQ(cos_degree_tbl[161], -61965);
    EXPECT_EQ(cos_degree_tbl[301], 33753);
    EXPECT_EQ(sin_degree_tbl[327], -35694);
    EXPECT_EQ(GROT_Fixsin2(-30), -32768);
    EXPECT_EQ(GROT_Fixcos2(-60), cos_degree_tbl[60]);
    EXPECT_EQ(GROT_Fixcos2(720), 65536);
}

TEST(Rotate, SizesAndPixels)
{
    std::unique_ptr<tagGBITMAP, void (*)(void *)> src(Picture(40, 20, Gradient), Gfree);
    struct {
        // At 45 degrees both sides are (40 + 20) * 0.7071 = 42.4, cut to 42; a quarter turn swaps
        // width and height.
        int angle, w, h;
    } cases[] = {{0, 40, 20}, {90, 20, 40}, {45, 42, 42}, {180, 40, 20}, {-90, 20, 40}};
    for (const auto &c : cases) {
        tagGBITMAP *r = GROT_CreateRotateBitmap(src.get(), c.angle);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->nWidth, c.w) << c.angle;
        EXPECT_EQ(r->nHeight, c.h) << c.angle;
        EXPECT_EQ(r->nAlphaBytes, c.w * c.h);
        EXPECT_EQ(r->nID, 7);
        Gfree(r);
    }
    tagGBITMAP *same = GROT_CreateRotateBitmap(src.get(), 0);
    EXPECT_EQ(0, std::memcmp(same->pPixels, src->pPixels, 1600));
    EXPECT_EQ(0, std::memcmp(same->pAlpha, src->pAlpha, 800));
    Gfree(same);
    tagGBITMAP *a = GROT_CreateRotateBitmap(src.get(), -30);
    tagGBITMAP *b = GROT_CreateRotateBitmap(src.get(), 330);
    ASSERT_EQ(a->nPixelBytes, b->nPixelBytes);
    EXPECT_EQ(0, std::memcmp(a->pPixels, b->pPixels, static_cast<size_t>(a->nPixelBytes)));
    Gfree(a);
    Gfree(b);
    tagGBITMAP *d = GROT_CreateRotateBitmap(src.get(), 45);
    EXPECT_EQ(Px(d, 0, 0), 0);  // a corner with no source neighbour: transparent black
    EXPECT_EQ(Alpha(d, 0, 0), 0);
    EXPECT_GT(Alpha(d, 21, 21), 0);
    Gfree(d);
}

TEST(Rotate, BilinearSample)
{
    std::unique_ptr<tagGBITMAP, void (*)(void *)> src(Picture(2, 2, [](int x, int y) -> uint16_t {
        return static_cast<uint16_t>((x + 2 * y) * 8 << 11);  // red 0, 8, 16, 24 (5-bit)
    }), Gfree);
    // GROT_GetPixel takes its position in 16.16 fixed point, so 32768 is half a pixel. It stores
    // the colour through the pointer and returns the alpha.
    uint16_t v = 0;
    // Halfway between all four: red (0 + 64 + 128 + 192) / 4 = 96 (8-bit).
    const int32_t a = GROT_GetPixel(src.get(), 32768, 32768, &v);
    EXPECT_EQ(v >> 11, 96 >> 3);
    EXPECT_EQ(a, (255 + 254 + 255 + 254) / 4);
    // Outside on the left: two neighbours count, the others are transparent black.
    EXPECT_EQ(GROT_GetPixel(src.get(), -32768, 0, &v), 127);
}

TEST(Stretch, StepsStartAndNull)
{
    std::unique_ptr<tagGBITMAP, void (*)(void *)> src(Picture(100, 50, Gradient), Gfree);
    tagGBITMAP *s = GROT_CreateStretchBitmap(src.get(), 50, 25, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nWidth, 50);
    EXPECT_EQ(s->nPitch, 100);
    // Output (0, 0) is the mean of the 2 x 2 block: green 0,0,1,1 -> 6-bit value of (0+0+4+4)/4=2 -> 0.
    uint16_t mean = 0;
    GROT_GetPixel(src.get(), 32768, 32768, &mean);
    EXPECT_EQ(Px(s, 0, 0), mean);
    EXPECT_EQ(Alpha(s, 0, 0), (255 + 254) / 2);
    // Output (1, 0) starts 131073 further: x = 163841.
    uint16_t next = 0;
    GROT_GetPixel(src.get(), 32768 + 131073, 32768, &next);
    // Two source pixels per output pixel are 131072 in fixed point, and the step is one more than
    // that. Over 50 columns the extra adds up to 49 units, far below one pixel.
    EXPECT_EQ(Px(s, 1, 0), next);
    Gfree(s);
    EXPECT_EQ(GROT_CreateStretchBitmap(src.get(), 0, 25, nullptr), nullptr);
    EXPECT_EQ(GROT_CreateStretchBitmap(nullptr, 5, 5, nullptr), nullptr);
}

TEST(Sorts, SelectAndBubble)
{
    int32_t v[3] = {3, 1, 2};
    void *items[3] = {&v[0], &v[1], &v[2]};
    EXPECT_EQ(select_sort(items, 3, CompareInts), 0);
    EXPECT_EQ(*static_cast<int32_t *>(items[0]), 1);
    EXPECT_EQ(*static_cast<int32_t *>(items[2]), 3);
    // A single item gives 0 here, while bubble_sort below answers 3 for it. select_sort reorders
    // an array of pointers; bubble_sort reorders the values in place.
    EXPECT_EQ(select_sort(items, 1, CompareInts), 0);
    EXPECT_EQ(select_sort(items, 0, CompareInts), 3);
    int32_t w[5] = {5, 2, 9, 1, 2};
    EXPECT_EQ(bubble_sort(w, 5, CompareInts), 0);
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[1], 2);
    EXPECT_EQ(w[4], 9);
    EXPECT_EQ(bubble_sort(w, 1, CompareInts), 3);
    EXPECT_EQ(bubble_sort(nullptr, 3, CompareInts), 3);
}

namespace {
class Transform : public testing::Test {
protected:
    void Start(int32_t type)
    {
        g_euGGIType = type;
        // Destroys the old file object first: the assignment below would otherwise construct a new
        // one under the same name before the old one is gone.
        m_file.reset();
        gresource::Package pkg;
        gresource::Picture p;
        p.id = 0x01000001;
        // One byte that is no image. The tests do not ask for this picture; the package is there
        // so that GPIC_Initialize has something to open.
        p.payload = {1};
        pkg.pictures.push_back(p);
        m_file = std::make_unique<TempFile>("GResource_rot.dat", gresource::Write(pkg));
        ASSERT_EQ(GPIC_Initialize(m_file->name(), nullptr), 0);
    }
    void TearDown() override
    {
        GPIC_DeInitialize();
        g_euGGIType = 0;
        ResetTextures();
    }
    std::unique_ptr<TempFile> m_file;
};
}  // namespace

TEST_F(Transform, RotatedCopiesAreCachedPerAngle)
{
    Start(0);
    tagGBITMAP *src = Picture(40, 20, Gradient, 9);
    ASSERT_EQ(GPICI_AddBitmapNode(src, nullptr), 0);
    int32_t angle = 90;
    tagGPICATTR r{};
    // The request points at the local variable, so changing angle later changes the request
    // without touching r.
    r.pnAngle = &angle;
    r.nAngleCount = 1;
    tagGBITMAP *a = GROT_RotateBitmap(src, &r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nWidth, 20);
    EXPECT_EQ(GROT_RotateBitmap(src, &r), a);
    angle = 45;
    tagGBITMAP *b = GROT_RotateBitmap(src, &r);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nWidth, 42);
    tagGLRUNODE *n = nullptr;
    EXPECT_EQ(LRU_Inquiry(g_pLRUList, 9, nullptr, &n), 0);  // the source stays under its own key
    EXPECT_EQ(n->pstBitmap, src);
    tagGBITMAP *loose = Picture(4, 4, Gradient, -1);
    tagGBITMAP *copy = GROT_RotateBitmap(loose, &r);  // uncached: a same-size copy
    ASSERT_NE(copy, nullptr);
    // A 45-degree turn would need more room than 4 x 4, so the unchanged width shows that a
    // picture of id -1 comes back unrotated. Nothing caches it, which leaves both pictures for the
    // test to free.
    EXPECT_EQ(copy->nWidth, 4);
    Gfree(copy);
    Gfree(loose);
    EXPECT_EQ(GROT_RotateBitmap(nullptr, &r), nullptr);
}

TEST_F(Transform, StretchIntoTheSecondSlotSetFreesTheFirst)
{
    Start(0);
    const picfix::Bytes png = picfix::MakePng(8, 8, PNG_COLOR_TYPE_RGB, 8, picfix::Bytes(8 * 8 * 3, 77));
    tagGPICATTR first{};
    first.unFlags = 0x40;
    first.nSlot = 0;
    tagGBITMAP *b = GPIC_LoadBuffer(png.data(), static_cast<int32_t>(png.size()), 3, &first);
    ASSERT_NE(b, nullptr);
    tagGPICATTR second = first;
    // 0x440 keeps bit 0x40 of the first request and adds 0x400, which leads to the second slot
    // set. The stretch empties the first slot, so b must not be used after it.
    second.unFlags = 0x440;
    second.nDstWidth = 4;
    second.nDstHeight = 2;
    tagGBITMAP *s = GROT_StretchBitmap(b, &second);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nWidth, 4);
    EXPECT_EQ(s->nHeight, 2);
    EXPECT_EQ(s, g_stImageManage.astSlot2[0].pstBitmap);
    EXPECT_EQ(g_stImageManage.astSlot[0].pstBitmap, nullptr);
    EXPECT_EQ(GROT_StretchBitmap(s, &second), s);  // found again in the second set
    // General pictures: cached under the target size.
    tagGBITMAP *g = Picture(10, 10, Gradient, 11);
    ASSERT_EQ(GPICI_AddBitmapNode(g, nullptr), 0);
    tagGPICATTR r{};
    r.nDstWidth = 5;
    r.nDstHeight = 5;
    tagGBITMAP *gs = GROT_StretchBitmap(g, &r);
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(GROT_StretchBitmap(g, &r), gs);
    r.nDstWidth = 0;
    EXPECT_EQ(GROT_StretchBitmap(g, &r), nullptr);
}

TEST_F(Transform, GlRotationIsLeftToTheTextureAndStretchCopies)
{
    Start(1);
    tagGBITMAP *src = Picture(6, 3, Gradient, 12);
    ASSERT_EQ(GPICI_AddBitmapNode(src, nullptr), 0);
    tagGPICATTR r{};
    r.nDstWidth = 3;
    r.nDstHeight = 3;
    EXPECT_EQ(GROT_RotateBitmap(src, &r), src);
    tagGBITMAP *c = GROT_StretchBitmap(src, &r);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, src);
    // The target size of 3 x 3 is not applied under GL: the copy keeps 6 x 3, and its 36 bytes
    // equal the source's. What is new is its own storage and texture.
    EXPECT_EQ(c->nWidth, 6);
    EXPECT_EQ(0, std::memcmp(c->pPixels, src->pPixels, 36));
    EXPECT_NE(c->unTexture, 0u);
}

TEST_F(Transform, RotatedLogosLiveInTheGeneralCacheAndAreFreedThere)
{
    Start(0);
    tagGBITMAP *src = Picture(8, 8, Gradient, 21);
    ASSERT_EQ(GPICI_AddBitmapNode(src, nullptr), 0);
    int32_t angle = 30;
    tagGPICATTR logo{};
    logo.unFlags = 0x2;
    logo.pnAngle = &angle;
    logo.nAngleCount = 1;
    tagGBITMAP *r = GROT_RotateBitmap(src, &logo);
    ASSERT_NE(r, nullptr);
    tagGLRUNODE *n = nullptr;
    // The lookup needs the whole request, because the source was added to the same list under id
    // 21 alone.
    ASSERT_EQ(LRU_Inquiry(g_pLRUList, 21, &logo, &n), 0);
    EXPECT_EQ(n->pstBitmap, r);
    // Emptying the cache frees the copy as an engine block (the leak checker
    // of the sanitizer build would report it otherwise).
    EXPECT_EQ(GPIC_FreeCacheBitmaps(), 0);
    // A host bitmap of id -1 is copied but never cached.
    tagGBITMAP *host = Picture(2, 2, Gradient, -1);
    tagGBITMAP *copy = GPIC_GenBitmap(host, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, host);
    EXPECT_EQ(g_pLRUList->nNodeCount, 0);
    // A null request is accepted for this uncached copy. The host picture is separate memory and
    // still needs its own Gfree.
    EXPECT_EQ(GPIC_UnLoadBitmap(copy, nullptr), 0);
    Gfree(host);
}
