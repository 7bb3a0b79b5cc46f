// Picture facade and picture package: reading by id under both backends,
// payload kinds, absent and damaged records, caller buffers, host bitmaps,
// releasing and the cache set-up.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "Engine/graphics/picture/gimgm.h"
#include "Engine/graphics/picture/gpic.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/graphics/picture/pic_fakes.h"
#include "tests/graphics/picture/pic_fixtures.h"
#include "tests/graphics/picture/pic_test_util.h"
#include "tools/gresource/gresourcewriter.h"

using namespace pictest;
using picfix::Bytes;

namespace {

// The top byte, second byte and low half of kRawAlpha are all 1, which
// DamagedPackagesNeverReadOutside relies on to find its record by hand. Changing the id means
// changing that walk.
constexpr int32_t kRawAlpha = 0x01010001;
constexpr int32_t kRawPlain = 0x01010002;
constexpr int32_t kPvr = 0x01020005;
constexpr int32_t kBlock = 0x02000000;

// Byte i holds i * 5 modulo 256, so a swapped or shifted channel shows. Pixel 1 is bytes 4 to 7,
// or 20, 25, 30, 35; pixel 12 is bytes 48 to 51, or 240, 245, 250, 255. The backend tests expect
// values worked out from these.
gresource::Picture RawPicture(int32_t id, int w, int h, bool alpha)
{
    gresource::Picture p;
    Bytes rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = static_cast<uint8_t>(i * 5);
    }
    gresource::RawFromRgba(rgba, w, h, p, alpha);
    p.id = id;
    return p;
}

// The tests of both backends share this package, so a change here reaches their expected sizes,
// rectangles and colours.
gresource::Package RawPackage()
{
    gresource::Package pkg;
    pkg.payloadKind = 0;
    pkg.pictures.push_back(RawPicture(kRawAlpha, 10, 10, true));
    // The order is left, top, right, bottom: the tests read back left as 1 and bottom as 4.
    pkg.pictures.back().rects = {{1, 2, 3, 4}};
    pkg.pictures.push_back(RawPicture(kRawPlain, 10, 10, false));
    gresource::Picture pvr;
    pvr.id = kPvr;
    pvr.width = pvr.height = 4;
    pvr.format = GPF_PVR;
    pvr.payload = {'P', 'V', 'R', 3, 9, 8, 7};
    pkg.pictures.push_back(pvr);
    gresource::Picture block;
    block.id = kBlock;
    block.format = GPF_RAW;
    block.payload = {1, 2, 3};
    pkg.pictures.push_back(block);
    return pkg;
}

class Package : public testing::Test {
protected:
    // The engine is closed while the test's backend is still set, and the fakes are cleared
    // afterwards, so calls made during closing cannot show up in the next test. The file object
    // goes last, with the fixture.
    void TearDown() override
    {
        GPIC_DeInitialize();
        g_euGGIType = 0;
        navi::fake::reset();
        ResetTextures();
    }
    // The backend has to be set before the package is opened. A failing ASSERT in here leaves this
    // helper but not the test that called it, so the tests still need their own null checks.
    void Open(const gresource::Package &pkg, int32_t type = 0)
    {
        g_euGGIType = type;
        std::string error;
        const Bytes bytes = gresource::Write(pkg, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        m_file = std::make_unique<TempFile>("GResource.dat", bytes);
        const int32_t counts[2] = {64, 32};
        ASSERT_EQ(GPIC_Initialize(m_file->name(), counts), 0);
    }
    static tagGBITMAP *Get(int32_t id, uint32_t flags = 0)
    {
        const tagGPICKEY key{id, flags};
        return GPIC_GetBitmap(&key);
    }
    std::unique_ptr<TempFile> m_file;
};

}  // namespace

TEST_F(Package, RawPicturesInSoftware)
{
    Open(RawPackage());
    tagGBITMAP *b = Get(kRawAlpha);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nID, kRawAlpha);
    EXPECT_EQ(b->ePixelFormat, 0);
    EXPECT_EQ(b->nBitsPerPixel, 16);
    EXPECT_EQ(b->nPitch, 20);
    EXPECT_EQ(b->nPixelBytes, 200);
    EXPECT_EQ(b->nAlphaBytes, 100);
    EXPECT_EQ(b->pAlpha[1], 35);  // the alpha byte of pixel 1 (rgba byte 7)
    ASSERT_EQ(b->nRectCount, 1);
    EXPECT_EQ(b->pstRect[0].bottom, 4);
    EXPECT_EQ(Get(kRawAlpha), b);  // cached: one read
}

// The sample package of the default data set opens and serves its pictures.
TEST_F(Package, SamplePackageServesItsPictures)
{
    Open(gresource::SamplePackage());
    const struct {
        int32_t id, width, height;
        uint8_t cornerAlpha;  // top-left pixel
    } cases[] = {{0x01000001, 32, 32, 0}, {0x01000002, 24, 24, 0}, {0x01000003, 128, 48, 255}};
    for (const auto &c : cases) {
        tagGBITMAP *b = Get(c.id);
        ASSERT_NE(b, nullptr) << std::hex << c.id;
        EXPECT_EQ(b->nWidth, c.width);
        EXPECT_EQ(b->nHeight, c.height);
        ASSERT_NE(b->pAlpha, nullptr);
        EXPECT_EQ(b->pAlpha[0], c.cornerAlpha);
    }
    const tagGBITMAP *car = Get(0x01000001);
    EXPECT_EQ(car->pAlpha[20 * 32 + 16], 255);  // the arrow's body
}

TEST_F(Package, RawPicturesAreWidenedUnderGl)
{
    Open(RawPackage(), 1);
    tagGBITMAP *a = Get(kRawAlpha, 1);
    ASSERT_NE(a, nullptr);
    // Colour and alpha are merged into 4 bytes per pixel, so a row grows from 20 to 40 bytes and
    // the separate alpha plane disappears.
    EXPECT_EQ(a->ePixelFormat, GPF_RGBA8888);
    EXPECT_EQ(a->nPitch, 40);
    EXPECT_EQ(a->nPixelBytes, 400);
    EXPECT_EQ(a->pAlpha, nullptr);
    EXPECT_EQ(a->nAlphaBytes, 0);
    EXPECT_EQ(a->nID, kRawAlpha);
    ASSERT_EQ(a->nRectCount, 1);
    EXPECT_EQ(a->pstRect[0].left, 1);
    EXPECT_NE(a->unTexture, 0u);
    // Pixel 1: rgba bytes 4..7 = 20, 25, 30, 35 -> 565 -> widened.
    EXPECT_EQ(a->pPixels[4], 20 & 0xF8);
    // Masking is enough for this dark pixel because its repeated top bits are zero: 25 >> 2 is 6,
    // and 6 << 2 | 6 >> 4 is 24, the same as 25 & 0xFC.
    EXPECT_EQ(a->pPixels[5], 25 & 0xFC);
    EXPECT_EQ(a->pPixels[6], 30 & 0xF8);
    EXPECT_EQ(a->pPixels[7], 35);
    // Pixel 12: 240, 245, 250 -> 565 (30, 61, 31): the top bits are repeated
    // into the low ones, so full-scale blue stays 255 (a white texture stays
    // white under GL), not 248.
    EXPECT_EQ(a->pPixels[48], 247);
    // Red is 30 << 3 | 30 >> 2 = 240 | 7 = 247, green is 61 << 2 | 61 >> 4 = 244 | 3 = 247, and
    // blue is 31 << 3 | 31 >> 2 = 248 | 7 = 255.
    EXPECT_EQ(a->pPixels[49], 247);
    EXPECT_EQ(a->pPixels[50], 255);
    tagGBITMAP *p = Get(kRawPlain);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ePixelFormat, GPF_RGB888);
    EXPECT_EQ(p->nPitch, 30);
    EXPECT_EQ(p->nPixelBytes, 300);
    EXPECT_EQ(Get(kRawAlpha, 1), a);
    const auto calls = navi::fake::callNames();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GGL_BitmapGenTexture"), 2);
    EXPECT_EQ(navi::fake::calls()[0].args.back(), "1");  // the request's texture flags
}

TEST_F(Package, TextureContainersAndDataBlocksAreKeptAsStored)
{
    Open(RawPackage(), 1);
    tagGBITMAP *pvr = Get(kPvr);
    ASSERT_NE(pvr, nullptr);
    EXPECT_EQ(pvr->ePixelFormat, GPF_PVR);
    EXPECT_EQ(pvr->nPixelBytes, 7);
    EXPECT_EQ(0, std::memcmp(pvr->pPixels, "PVR\x03\x09\x08\x07", 7));
    tagGBITMAP *blk = Get(kBlock);
    ASSERT_NE(blk, nullptr);
    EXPECT_EQ(blk->ePixelFormat, GPF_RAW);
    EXPECT_EQ(blk->pPixels[2], 3);
}

TEST_F(Package, ImageFilePayloadsAreDecoded)
{
    gresource::Package pkg;
    pkg.payloadKind = 1;
    gresource::Picture png;
    png.id = 0x03000001;
    png.width = 2;
    png.height = 1;
    png.payload = picfix::MakePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0, 0, 0, 255});
    png.rects = {{0, 0, 1, 1}};
    gresource::Picture bmp;
    bmp.id = 0x03000002;
    bmp.payload = picfix::MakeBmp(2, 1, 24, {0x00FF00, 0xFFFFFF});
    gresource::Picture jpg;
    jpg.id = 0x03000003;
    jpg.payload = picfix::MakeJpeg(8, 8, Bytes(8 * 8 * 3, 128), picfix::JpegOptions{});
    gresource::Picture gif;
    gif.id = 0x03010000;
    picfix::GifFrame f;
    f.width = f.height = 1;
    f.indices = {1};
    gif.payload = picfix::MakeGif(1, 1, {{0, 0, 0}, {0, 0, 255}}, {f});
    // No decoder recognises this payload. Size, format and rectangles must then come from the
    // stored record, and the pixel buffer gets the payload's length but not its bytes.
    gresource::Picture odd;
    odd.id = 0x03010001;
    odd.width = 3;
    odd.height = 3;
    odd.format = 7;
    odd.payload = {'?', '?', '?', '?', '?'};
    odd.rects = {{5, 6, 7, 8}};
    pkg.pictures = {png, bmp, jpg, gif, odd};
    Open(pkg);
    tagGBITMAP *a = Get(png.id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Px(a, 0, 0), 0xF800);
    EXPECT_EQ(a->nRectCount, 0);  // stored rectangles are not loaded for decoded pictures
    tagGBITMAP *b = Get(bmp.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Alpha(b, 0, 0), 0);  // colour key on
    EXPECT_EQ(Alpha(b, 1, 0), 255);
    ASSERT_NE(Get(jpg.id), nullptr);
    EXPECT_EQ(Px(Get(gif.id), 0, 0), 0x001F);
    tagGBITMAP *o = Get(odd.id);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->nWidth, 3);
    EXPECT_EQ(o->ePixelFormat, 7);
    EXPECT_EQ(o->nPixelBytes, 5);
    EXPECT_EQ(o->pPixels[0], 0);  // no content, but no leftover memory either
    ASSERT_EQ(o->nRectCount, 1);
    EXPECT_EQ(o->pstRect[0].right, 7);
}

TEST_F(Package, AbsentIdsGiveNull)
{
    Open(RawPackage());
    // These ids lie close to the stored ones: low halves 0 and 3 around the stored 1 and 2, second
    // bytes 0 and 3 around 1 and 2, top bytes 0 and 5, and a negative id. The cast keeps the list
    // to one type, as 0x80010001 does not fit int32_t.
    for (int32_t id : {0x00010001, static_cast<int32_t>(0x80010001u), 0x05000001, 0x01010000, 0x01010003,
                       0x01030000, 0x01000000}) {
        EXPECT_EQ(Get(id), nullptr) << std::hex << id;
    }
    EXPECT_EQ(GPIC_GetBitmap(nullptr), nullptr);
}

TEST_F(Package, DamagedPackagesNeverReadOutside)
{
    std::string error;
    const Bytes good = gresource::Write(RawPackage(), &error);
    const int32_t ids[] = {kRawAlpha, kRawPlain, kPvr, kBlock};
    // Cuts the file at every fifth length, beginning with an empty file. Opening must return 0
    // even then, so damage has to be caught during lookup. The results are ignored because a cut
    // behind a picture's data may leave it readable; what counts is that no read leaves the file.
    for (size_t n = 0; n < good.size(); n += 5) {
        TempFile f("GResource_cut.dat", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
        ASSERT_EQ(GPIC_Initialize(f.name(), nullptr), 0);
        for (int32_t id : ids) {
            Get(id);
        }
        GPIC_DeInitialize();
    }
    // A payload length far beyond the file.
    Bytes bad = good;
    // Reads a little-endian offset from three bytes, which is enough while the package is smaller
    // than 16 MB.
    auto at = [&](size_t o) { return static_cast<size_t>(bad[o] | (bad[o + 1] << 8) | (bad[o + 2] << 16)); };
    // Walks the lookup tables to the record of kRawAlpha. The first word of a table is subtracted
    // from the wanted index 1 to pick a 4-byte entry behind it: a first word of 1 gives the entry
    // at once, a first word of 0 skips one entry.
    const size_t l1 = at(44);
    const size_t l2 = at(l1 + 4 + 4 * (1 - at(l1)));
    const size_t rec = at(l2 + 4 + 4 * (1 - at(l2)));
    // Little-endian 0x7FFFFFFF, the largest int32_t. Adding an offset to it in 32 bits would
    // overflow, so a bounds check must not depend on that sum.
    bad[rec + 8] = 0xFF;
    bad[rec + 9] = 0xFF;
    bad[rec + 10] = 0xFF;
    bad[rec + 11] = 0x7F;
    TempFile f("GResource_bad.dat", bad);
    ASSERT_EQ(GPIC_Initialize(f.name(), nullptr), 0);
    EXPECT_EQ(Get(kRawAlpha), nullptr);
    EXPECT_NE(Get(kRawPlain), nullptr);
    const auto missing = G("/nonexistent/GResource.dat");
    // A missing file gives 1, unlike a damaged one, and the package opened before it does not stay
    // in use: the picture served a moment ago is gone, and there is no cache to empty, hence -1.
    EXPECT_EQ(GPIC_Initialize(missing.data(), nullptr), 1);
    EXPECT_EQ(Get(kRawPlain), nullptr);
    EXPECT_EQ(GPIC_FreeCacheBitmaps(), -1);
}

TEST_F(Package, CallerBuffersLookupsAndRelease)
{
    Open(RawPackage(), 1);
    const Bytes png = picfix::MakePng(2, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(12, 200));
    tagGPICATTR req{};
    req.unTexFlags = 1;
    EXPECT_EQ(GPIC_LoadBuffer(nullptr, 0, 77, &req), nullptr);
    tagGBITMAP *b = GPIC_LoadBuffer(png.data(), static_cast<int32_t>(png.size()), 77, &req);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nID, 77);
    EXPECT_EQ(GPIC_LoadBuffer(nullptr, 0, 77, &req), b);  // a pure lookup
    req.nDstWidth = 5;
    EXPECT_EQ(GPIC_LoadBuffer(nullptr, 0, 77, &req), nullptr);  // another key
    req.nDstWidth = 0;
    // Release: cached and kept, then removed with bUncache.
    EXPECT_EQ(GPIC_UnLoadBitmap(b, &req), 0);
    EXPECT_EQ(GPIC_LoadBuffer(nullptr, 0, 77, &req), b);
    req.bUncache = 1;
    EXPECT_EQ(GPIC_UnLoadBitmap(b, &req), 0);
    EXPECT_EQ(GPIC_LoadBuffer(nullptr, 0, 77, &req), nullptr);
    // Id -1: a new picture each time, owned by the caller.
    navi::fake::reset();
    tagGBITMAP *u1 = GPIC_LoadBuffer(png.data(), static_cast<int32_t>(png.size()), -1, &req);
    tagGBITMAP *u2 = GPIC_LoadBuffer(png.data(), static_cast<int32_t>(png.size()), -1, &req);
    ASSERT_TRUE(u1 && u2);
    EXPECT_NE(u1, u2);
    req.bFreeTexture = 1;
    EXPECT_EQ(GPIC_UnLoadBitmap(u1, &req), 0);
    EXPECT_EQ(GPIC_UnLoadBitmap(u2, &req), 0);
    EXPECT_EQ(navi::fake::callCount("GGL_BitmapDelTexture"), 2);
    EXPECT_EQ(GPIC_UnLoadBitmap(nullptr, &req), 1);
    const Bytes junk = {1, 2, 3, 4, 5};
    EXPECT_EQ(GPIC_LoadBuffer(junk.data(), 5, 78, &req), nullptr);
}

TEST_F(Package, PackagePicturesReadAgainAfterRemoval)
{
    Open(RawPackage(), 1);
    tagGBITMAP *b = Get(kRawPlain);
    ASSERT_NE(b, nullptr);
    tagGPICATTR zero{};
    zero.bUncache = 1;
    // The cache key of package pictures is the id alone: bUncache is not part of it.
    EXPECT_EQ(GPIC_UnLoadBitmap(b, &zero), 0);
    // Forgetting the earlier calls makes the count of 1 below prove that the picture was read
    // again, not found in the cache.
    navi::fake::reset();
    ASSERT_NE(Get(kRawPlain), nullptr);
    EXPECT_EQ(navi::fake::callCount("GGL_BitmapGenTexture"), 1);
}

TEST_F(Package, FilesHostBitmapsAndCacheReset)
{
    Open(RawPackage());
    const Bytes jpg = picfix::MakeJpeg(8, 8, Bytes(8 * 8 * 3, 60), picfix::JpegOptions{});
    TempFile f("picture.JPEG", jpg);
    tagGBITMAP *j = GPIC_LoadFile(f.name());
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->nWidth, 8);
    // A picture loaded from a file belongs to the caller and is not cached, which is why the node
    // count further down is 1.
    Gfree(j);
    // The same JPEG bytes are refused under this name: the extension decides, whatever the
    // content. Upper case in .JPEG was accepted above.
    TempFile t("picture.tif", jpg);
    EXPECT_EQ(GPIC_LoadFile(t.name()), nullptr);

    uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t alpha[4] = {9, 9, 9, 9};
    tagGRECT rect{1, 1, 2, 2};
    tagGBITMAP host{};
    host.nID = 0x7F000001;
    host.nWidth = host.nHeight = 2;
    host.nPitch = 4;
    host.nBytesPerPixel = 2;
    host.pPixels = pixels;
    host.nPixelBytes = 8;
    host.pAlpha = alpha;
    host.nAlphaBytes = 4;
    host.pstRect = &rect;
    host.nRectCount = 1;
    tagGBITMAP *c = GPIC_GenBitmap(&host, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->pPixels, pixels);
    EXPECT_EQ(c->pPixels[7], 8);
    EXPECT_EQ(c->pAlpha[3], 9);
    EXPECT_EQ(c->pstRect[0].right, 2);
    EXPECT_EQ(GPIC_GenBitmap(&host, 0), c);
    EXPECT_EQ(g_pLRUList->nNodeCount, 1);
    EXPECT_EQ(GPIC_FreeCacheBitmaps(), 0);
    EXPECT_EQ(g_pLRUList->nNodeCount, 0);
    EXPECT_EQ(g_pLRUList->nMaxBytes, GPIC_BUDGET_SOFT);
    EXPECT_EQ(GPIC_ResetImageManageBitmaps(64, 32), 0);
}

TEST(PackageWriter, RefusesWhatTheReaderCannotServe)
{
    std::string error;
    gresource::Package pkg;
    gresource::Picture p;
    p.payload = {1};
    p.id = 0x00FF0001;  // top byte 0
    pkg.pictures = {p};
    EXPECT_TRUE(gresource::Write(pkg, &error).empty());
    p.id = 0x01000001;
    pkg.pictures = {p, p};  // repeated
    EXPECT_TRUE(gresource::Write(pkg, &error).empty());
    EXPECT_NE(error.find("repeated"), std::string::npos);
    p.alpha = {1};  // alpha plane in an image-file package
    pkg.pictures = {p};
    EXPECT_TRUE(gresource::Write(pkg, &error).empty());
    // The identical picture is accepted here, which shows that the alpha plane alone caused the
    // refusal under the default payload kind.
    pkg.payloadKind = 0;
    EXPECT_FALSE(gresource::Write(pkg, &error).empty());
}
