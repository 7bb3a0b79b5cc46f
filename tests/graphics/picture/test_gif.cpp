// GIF decoder: LZW, interlace, placement, transparency, disposal, damaged input.
#include <gtest/gtest.h>

#include "Engine/graphics/picture/ggif.h"
#include "tests/graphics/picture/pic_fixtures.h"
#include "tests/graphics/picture/pic_test_util.h"

using namespace pictest;
using picfix::Bytes;
using picfix::GifFrame;
using picfix::Rgb;

namespace {
// Builds small GIF files in memory, decodes them and checks either the raw colour indices of the
// first image or the finished 16-bit bitmap. FrameIndices opens a decoder and reads its index
// rows, which isolates LZW and interlace; Load runs the whole path, which adds placement, clipping
// and transparency. Bitmaps from Load go back through GGIF_UnLoad, decoders through GGIF_Release.
// With this palette index 2 comes out as red 0xF800 and index 3 as blue 0x001F, the values many
// pixel checks expect.
const std::vector<Rgb> kPal = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};

// The index rows of the first image (stride-padded rows).
Bytes FrameIndices(const Bytes &gif, int width, int height)
{
    tagGGIFDECODER *s = nullptr;
    EXPECT_EQ(GGIF_CreateBuffer(gif.data(), static_cast<int32_t>(gif.size()), &s), 0);
    const uint8_t *table = GGIF_GetData(s);
    Bytes out;
    // Without data the result stays empty, so the caller's comparison fails instead of reading
    // through null.
    if (table != nullptr) {
        const uint8_t *rows = table + 1024;
        // Rows are padded to a multiple of 4 bytes: width 1 gives (0 | 3) + 1 = 4, width 200 gives
        // (199 | 3) + 1 = 200. The copy below takes only the first width bytes of a row, so
        // padding never reaches the comparison.
        const int stride = ((width - 1) | 3) + 1;
        EXPECT_EQ(s->nFrameStride, stride);
        for (int y = 0; y < height; ++y) {
            out.insert(out.end(), rows + y * stride, rows + y * stride + width);
        }
    }
    GGIF_Release(s);
    return out;
}

tagGBITMAP *Load(const Bytes &gif) { return GGIF_LoadBuffer(gif.data(), static_cast<int32_t>(gif.size())); }
}  // namespace

TEST(Gif, LzwWithAndWithoutLeadingClearAndCompression)
{
    const Bytes idx = {0, 1, 2, 3, 3, 2, 1, 0};
    // The four combinations must all decode to the same eight indices, so neither a missing first
    // clear code nor an uncompressed code stream may change the result.
    for (bool clear : {true, false}) {
        for (bool compress : {true, false}) {
            GifFrame f;
            f.width = 4;
            f.height = 2;
            f.indices = idx;
            f.leadingClear = clear;
            f.compress = compress;
            EXPECT_EQ(FrameIndices(picfix::MakeGif(4, 2, kPal, {f}), 4, 2), idx) << clear << compress;
        }
    }
}

TEST(Gif, LongStreamsFillTheTableAndKeepTwelveBitCodes)
{
    // Enough varied data to fill all 4096 entries without a clear code.
    const int w = 200, h = 200;
    Bytes idx(w * h);
    uint32_t st = 7;
    for (auto &v : idx) {
        st = st * 1664525u + 1013904223u;
        // The pixel comes from bits 24 and 25 because the low bits of such a generator repeat
        // quickly; the lowest two have a period of only 4, which LZW would compress well. The
        // fixed seed keeps the stream the same on each run.
        v = static_cast<uint8_t>((st >> 24) & 3);
    }
    GifFrame f;
    f.width = w;
    f.height = h;
    f.indices = idx;
    EXPECT_EQ(FrameIndices(picfix::MakeGif(w, h, kPal, {f}), w, h), idx);
}

TEST(Gif, InterlacedRowsLandInPassOrder)
{
    // Expected rows are in display order, while an interlaced stream carries rows 0, 4, 2, 6, 1,
    // 3, 5, 7. Taken in stream order the column would read 0, 0, 2, 2, 1, 3, 1, 3 and the
    // comparison would fail.
    GifFrame f;
    f.width = 1;
    f.height = 8;
    f.interlaced = true;
    f.indices = {0, 1, 2, 3, 0, 1, 2, 3};
    EXPECT_EQ(FrameIndices(picfix::MakeGif(1, 8, kPal, {f}), 1, 8), f.indices);
    // Odd heights skip empty passes.
    f.height = 3;
    // With three rows the pass that starts at row 4 has nothing to deliver, so the stream order is
    // rows 0, 2, 1. A decoder that took a row for the empty pass would run out of step.
    f.indices = {1, 2, 3};
    EXPECT_EQ(FrameIndices(picfix::MakeGif(1, 3, kPal, {f}), 1, 3), f.indices);
}

TEST(Gif, FrameIsPlacedAndClippedOnTheScreen)
{
    // The frame covers columns 315 to 324 and rows 2 to 11 of a 320 pixel wide screen, so five of
    // its ten columns are visible. Pixel (0, 3) follows (319, 2) in memory, which is where an
    // unclipped row would spill.
    GifFrame f;
    f.left = 315;
    f.top = 2;
    f.width = 10;
    f.height = 10;
    f.indices = Bytes(100, 2);
    tagGBITMAP *b = Load(picfix::MakeGif(320, 240, kPal, {f}));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nWidth, 320);
    EXPECT_EQ(b->nPitch, 640);
    EXPECT_EQ(b->ePixelFormat, GPF_RGB565);
    EXPECT_EQ(b->pAlpha, nullptr);
    EXPECT_EQ(Px(b, 315, 2), 0xF800);
    EXPECT_EQ(Px(b, 319, 11), 0xF800);  // columns from 320 on are cut off
    EXPECT_EQ(Px(b, 0, 3), 0);          // the next row starts unwritten
    EXPECT_EQ(Px(b, 314, 2), 0);        // uncovered pixels are black, not left over
    EXPECT_EQ(Px(b, 319, 12), 0);
    GGIF_UnLoad(b);
}

TEST(Gif, TransparencyFollowsTheIndexAndDisposalTwoFills)
{
    // Indices 1 and 2 are both white; only index 1 is transparent.
    const std::vector<Rgb> pal = {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 0, 255}};
    // The frame is three pixels wide on a four pixel screen, so the last column shows what the
    // bitmap was filled with. Under disposal 2 that is the colour of the transparent index; under
    // disposal 0, tested further down, it is black.
    GifFrame f;
    f.width = 3;
    f.height = 1;
    f.indices = {1, 2, 3};
    f.transparentIndex = 3;  // magenta: 0xF81F
    f.disposal = 2;
    tagGBITMAP *b = Load(picfix::MakeGif(4, 1, pal, {f}));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Px(b, 0, 0), 0xFFFF);
    EXPECT_EQ(Px(b, 1, 0), 0xFFFF);
    EXPECT_EQ(Px(b, 2, 0), 0xF81F);  // transparent: the fill shows
    EXPECT_EQ(Px(b, 3, 0), 0xF81F);  // outside the frame: the fill
    GGIF_UnLoad(b);
    f.transparentIndex = 1;
    f.disposal = 0;
    b = Load(picfix::MakeGif(3, 1, pal, {f}));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Px(b, 0, 0), 0x0000);  // skipped
    EXPECT_EQ(Px(b, 1, 0), 0xFFFF);  // same colour, other index: drawn
    GGIF_UnLoad(b);
}

TEST(Gif, ExtensionsAreSkippedAndATrailerAloneGivesNoImage)
{
    // Both extensions are chains of length-prefixed blocks closed by a zero length, so the decoder
    // can step over them without knowing their content.
    const Bytes ext = {0x21, 0xFE, 3, 'a', 'b', 'c', 0,                                          // comment
                       0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    GifFrame f;
    f.width = 2;
    f.height = 1;
    f.indices = {2, 3};
    tagGBITMAP *b = Load(picfix::MakeGif(2, 1, kPal, {f}, ext));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Px(b, 1, 0), 0x001F);
    GGIF_UnLoad(b);
    EXPECT_EQ(Load(picfix::MakeGif(2, 1, kPal, {})), nullptr);
    // Label 0x42 comes with no blocks and no terminator, and the load must give no picture.
    Bytes unknown = picfix::MakeGif(2, 1, kPal, {f}, {0x21, 0x42});
    EXPECT_EQ(Load(unknown), nullptr);
}

TEST(Gif, SecondCallGivesTheNextImageThenWrapsToTheFirst)
{
    GifFrame a, c;
    a.width = c.width = 1;
    a.height = c.height = 1;
    a.indices = {2};
    c.indices = {3};
    const Bytes gif = picfix::MakeGif(1, 1, kPal, {a, c});
    tagGGIFDECODER *s = nullptr;
    ASSERT_EQ(GGIF_CreateBuffer(gif.data(), static_cast<int32_t>(gif.size()), &s), 0);
    // Red, blue, then red again: one decoder keeps its place between calls and returns to the
    // first image after the last.
    const uint16_t expected[3] = {0xF800, 0x001F, 0xF800};
    for (uint16_t e : expected) {
        tagGBITMAP *b = GGIF_LoadGIFBuffer(s, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Px(b, 0, 0), e);
        GGIF_UnLoad(b);
    }
    GGIF_Release(s);
}

TEST(Gif, CallerMemoryAndSizes)
{
    GifFrame f;
    f.width = 2;
    f.height = 2;
    f.indices = {0, 1, 2, 3};
    const Bytes gif = picfix::MakeGif(2, 2, kPal, {f});
    tagGGIFDECODER *s = nullptr;
    ASSERT_EQ(GGIF_CreateBuffer(gif.data(), static_cast<int32_t>(gif.size()), &s), 0);
    // alpha starts at 1 so that the expected 0 proves the call wrote it.
    int32_t pix = 0, alpha = 1;
    EXPECT_EQ(GGIF_GetGIFInfo(s, &pix, &alpha), 0);
    EXPECT_EQ(pix, 8);
    EXPECT_EQ(alpha, 0);
    // Four pixels of two bytes need 8 bytes, so 7 must be refused. The refusal leaves the decoder
    // usable, as the next load shows, and that load returns the caller's own header rather than a
    // new bitmap.
    CallerMemory small(7, 0);
    EXPECT_EQ(GGIF_LoadGIFBuffer(s, &small.mem), nullptr);
    CallerMemory cm(8, 0);
    tagGBITMAP *b = GGIF_LoadGIFBuffer(s, &cm.mem);
    ASSERT_EQ(b, &cm.header);
    EXPECT_EQ(Px(b, 1, 1), 0x001F);
    GGIF_Release(s);
    EXPECT_EQ(GGIF_CreateBuffer(nullptr, 5, &s), 1);
    EXPECT_EQ(GGIF_GetGIFInfo(nullptr, &pix, &alpha), 1);
}

TEST(Gif, CorruptAndTruncatedStreams)
{
    GifFrame f;
    f.width = 8;
    f.height = 8;
    f.indices = Bytes(64);
    for (int i = 0; i < 64; ++i) {
        f.indices[i] = static_cast<uint8_t>(i % 4);
    }
    const Bytes gif = picfix::MakeGif(8, 8, kPal, {f});
    // Prefixes of 0 up to size - 2 bytes are tried. Either outcome is accepted, because some cuts
    // may still leave a picture; the point is that the decoder comes back from each of them.
    for (size_t n = 0; n + 1 < gif.size(); ++n) {
        tagGBITMAP *b = GGIF_LoadBuffer(gif.data(), static_cast<int32_t>(n));
        if (b != nullptr) {
            GGIF_UnLoad(b);
        }
    }
    // A code beyond the next free table entry is corrupt data, not a repeat.
    GifFrame g;
    g.width = 4;
    g.height = 1;
    g.indices = {0, 1, 2, 3};
    g.compress = false;
    Bytes bad = picfix::MakeGif(4, 1, kPal, {g});
    // Stream: m = 2 (clear 4); codes 3 bits: clear(4), 0, 1, 2, 3, end(5).
    // Replace the second code with 7 (beyond next free code 6).
    const size_t data = bad.size() - 1 - 1 - 3 - 1;  // trailer, terminator, 3 data bytes, length
    ASSERT_EQ(bad[data], 3);
    // Codes are packed from the low bit up, so the second 3-bit code sits in bits 3 to 5. The
    // first data byte holds 4, 0 and the low bits of 1, which is 0x44; masking with 0xC7 and
    // adding 7 << 3 turns it into 0x7C.
    bad[data + 1] = static_cast<uint8_t>((bad[data + 1] & 0xC7) | (7 << 3));
    EXPECT_EQ(Load(bad), nullptr);
}
