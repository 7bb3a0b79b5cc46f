// Text under the OpenGL ES backend: the glyph-quad string records, label
// textures with their cache of 300, eviction and release, the fallback of
// large labels to glyph quads, and the stroke font's GL and software paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/graphics/font/gftext.h"
#include "Engine/graphics/font/gstfont.h"
#include "tests/graphics/font/font_fixtures.h"
#include "tests/graphics/font/ref_render.h"
#include "tools/stcf/stcf_writer.h"

using namespace fonttest;

namespace {

int32_t english() { return 1; }

uint8_t s_labelBuffer[FONT_TEXT_TEXTURE_BYTES];

class GlText : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!facesInstalled())
            GTEST_SKIP() << "TrueType faces not installed";
        resetGl();
        g_euGGIType = 1;
        g_pTextTexture = s_labelBuffer;
        g_stParam.pfnGetLanguage = english;
        const uint8_t widths[] = {16, 20};
        ASSERT_EQ(FONT_SetFontInfo(widths, 2), 0);
        const auto chn = u16(u"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        const auto eng = u16(u"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
        ASSERT_EQ(FONT_InitFont(FONT_KIND_CHN, chn.data()), 0);
        ASSERT_EQ(FONT_InitFont(FONT_KIND_ENG, eng.data()), 0);
        latin = std::make_unique<RefFace>(kLatinFace);
        attr = tagGGIATTR{};
        attr.stText.nFontWidth = 20;
        attr.stText.nFontHeight = 20;
        attr.stText.nAlign = GGI_ALIGN_CENTER;
        attr.stText.fGLScale = 1.0f;
        attr.stText.stTextColour = tagGRGBA{10, 20, 30, 255};
        attr.stText.stHaloColour = tagGRGBA{250, 250, 250, 255};
    }
    void TearDown() override
    {
        FONT_ReleasePoiTex();
        FONT_DeInitFont();
        g_euGGIType = 0;
        g_pTextTexture = nullptr;
        g_stParam = tagGGIPARAM{};
    }
    int32_t label(const char16_t *text, uint8_t keyByte, int32_t lines = 1)
    {
        const auto t = u16(text);
        attr.stText.nTexMode = 1;
        std::memset(attr.stText.stLabelKey, 0, 16);
        attr.stText.stLabelKey[0] = keyByte;
        attr.stText.stLabelKey[1] = static_cast<uint8_t>(keyByte >> 8);
        const int32_t n = static_cast<int32_t>(t.size() - 1);
        tagGGITEXTITEM it = lines == 1 ? item(t, {n}, 100, 100) : item(t, {n / 2, n - n / 2}, 100, 100);
        return FONT_DrawTextGL(&attr, &it);
    }
    std::unique_ptr<RefFace> latin;
    tagGGIATTR attr{};
};

}  // namespace

TEST_F(GlText, GlyphQuadsOfOneLine)
{
    const auto text = u16(u"AB");
    tagGGITEXTITEM it = item(text, {2}, 100, 50);
    ASSERT_EQ(FONT_DrawTextGL(&attr, &it), 0);
    ASSERT_EQ(gl().strings.size(), 1u);
    const DrawStringCall &s = gl().strings[0];
    ASSERT_EQ(s.text, (std::vector<uint16_t>{'A', 'B'}));
    const RefGlyph A = latin->glyph('A', 20, 20), B = latin->glyph('B', 20, 20);
    const int32_t asc = latin->ascender(20, 20);
    const int32_t w = (A.advX >> 6) + (B.advX >> 6);
    const float x0 = static_cast<float>(100 - w / 2), y0 = 40;
    // Quad centre = pen + bearing + half size; size = glyph bitmap.
    EXPECT_FLOAT_EQ(s.boxes[2], static_cast<float>(A.width));
    EXPECT_FLOAT_EQ(s.boxes[3], static_cast<float>(A.rows));
    EXPECT_FLOAT_EQ(s.positions[0], x0 + A.left + A.width / 2.0f);
    EXPECT_FLOAT_EQ(s.positions[1], y0 + asc - A.top + A.rows / 2.0f);
    EXPECT_FLOAT_EQ(s.positions[3], x0 + (A.advX >> 6) + B.left + B.width / 2.0f);
    EXPECT_EQ(s.angles, (std::vector<int32_t>{0, 0}));
    // One line: the item is not advanced on this path.
    EXPECT_EQ(it.pText, text.data());
}

TEST_F(GlText, HaloPassThenTextPass)
{
    attr.stText.nStyle = 1;
    attr.stText.nHaloWidth = 2;
    const auto text = u16(u"AB");
    tagGGITEXTITEM it = item(text, {2}, 100, 50);
    ASSERT_EQ(FONT_DrawTextGL(&attr, &it), 0);
    ASSERT_EQ(gl().strings.size(), 2u);
    EXPECT_EQ(gl().strings[0].style, 1);
    EXPECT_EQ(gl().strings[1].style, 0);
    // The halo quads are the emboldened glyphs, shifted by the halo width.
    const RefGlyph hA = latin->glyph('A', 20, 20, 0, false, 2);
    EXPECT_FLOAT_EQ(gl().strings[0].boxes[2], static_cast<float>(hA.width));
    const RefGlyph A = latin->glyph('A', 20, 20);
    const float dx = gl().strings[1].positions[0] - gl().strings[0].positions[0];
    EXPECT_FLOAT_EQ(dx, 2.0f + (A.width - hA.width) / 2.0f);
    EXPECT_EQ(attr.stText.nStyle, 1);  // restored
}

TEST_F(GlText, RotatedTextKeepsUprightGlyphs)
{
    const auto text = u16(u"AB");
    tagGGITEXTITEM flat = item(text, {2}, 100, 50);
    ASSERT_EQ(FONT_DrawTextGL(&attr, &flat), 0);
    attr.stText.nAngle = 90;
    tagGGITEXTITEM turned = item(text, {2}, 100, 50);
    ASSERT_EQ(FONT_DrawTextGL(&attr, &turned), 0);
    ASSERT_EQ(gl().strings.size(), 2u);
    const DrawStringCall &a = gl().strings[0], &b = gl().strings[1];
    EXPECT_EQ(a.boxes, b.boxes);  // the same upright glyphs
    EXPECT_EQ(b.angles, (std::vector<int32_t>{90, 90}));
    // Centres turned about the anchor by -90 degrees: (dx, dy) -> (dy, -dx).
    for (int i = 0; i < 2; ++i) {
        const float dx = a.positions[3 * i] - 100, dy = a.positions[3 * i + 1] - 50;
        EXPECT_NEAR(b.positions[3 * i], 100 + dy, 1e-3);
        EXPECT_NEAR(b.positions[3 * i + 1], 50 - dx, 1e-3);
    }
}

TEST_F(GlText, TwoLinesAndLongLines)
{
    std::vector<uint16_t> text(60 + 2, 'x');
    text[60] = 'A';
    text[61] = 'B';
    text.push_back(0);
    tagGGITEXTITEM it = item(text, {60, 2}, 200, 50);
    ASSERT_EQ(FONT_DrawTextGL(&attr, &it), 0);
    ASSERT_EQ(gl().strings.size(), 2u);
    EXPECT_EQ(gl().strings[0].text.size(), 60u);  // a long line gets arrays of its own length
    EXPECT_EQ(gl().strings[1].text, (std::vector<uint16_t>{'A', 'B'}));
    EXPECT_EQ(it.pText, text.data() + 62);
    EXPECT_FLOAT_EQ(it.fY, 90.0f);
}

TEST_F(GlText, AGlyphThatCannotBeMadeDropsTheLine)
{
    const uint8_t widths[] = {20};
    ASSERT_EQ(FONT_SetFontInfo(widths, 1), 0);
    for (int32_t fw : {24, 28}) {
        attr.stText.nFontWidth = fw;
        const auto t = u16(u"A");
        tagGGITEXTITEM it = item(t, {1}, 10, 10);
        FONT_DrawTextGL(&attr, &it);
    }
    resetGl();
    attr.stText.nFontWidth = 32;  // no size slot left
    const auto t = u16(u"AB");
    tagGGITEXTITEM it = item(t, {2}, 10, 10);
    EXPECT_EQ(FONT_DrawTextGL(&attr, &it), 0);
    EXPECT_TRUE(gl().strings.empty());
}

TEST_F(GlText, GlyphCallbackServesTheBackend)
{
    const uint8_t *bits = nullptr;
    int32_t w = 0, r = 0;
    ASSERT_EQ(FONT_GetCharBmpFunc('A', 20, 0, &bits, &w, &r), 1);
    const RefGlyph A = latin->glyph('A', 20, 20);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + w * r), A.bits);
    ASSERT_EQ(FONT_GetCharBmpFunc('A', 20, 1, &bits, &w, &r), 1);
    EXPECT_GT(w, A.width);  // emboldened for the halo
    EXPECT_EQ(FONT_GetCharBmpFunc('A', 20, 0, nullptr, &w, &r), 0);
}

TEST_F(GlText, LabelTextureIsMadeOnceAndDrawnAsOneQuad)
{
    ASSERT_EQ(label(u"Park", 1), 0);
    ASSERT_EQ(gl().uploads.size(), 1u);
    ASSERT_EQ(gl().bitmaps.size(), 1u);
    EXPECT_EQ(attr.stWords.nTexDraw, 1);
    const DrawBitmapCall &d = gl().bitmaps[0];
    EXPECT_EQ(d.texture, 1u);
    EXPECT_EQ(d.tint.r, 10);
    // Texture = powers of two of (W + font width) x (H + font height).
    const int32_t size = FONT_GetTextPixelSize(&attr, u16(u"Park").data(), 4);
    const int32_t W = size & 0xFFFF;
    EXPECT_EQ(gl().uploadSizes[0] >> 16, FTI_MinPowOf2(W + 20));
    EXPECT_FLOAT_EQ(d.dst.top, 100 - 10);
    const float labelW = static_cast<float>(g_stPoiMgr.astTexture[0].nTextWidth);
    EXPECT_FLOAT_EQ(d.dst.right - d.dst.left, labelW);
    EXPECT_FLOAT_EQ(d.dst.left, 100 - labelW / 2.0f);
    // The coverage of every glyph is in the uploaded texture.
    int inked = 0;
    for (uint8_t v : gl().uploads[0])
        inked += v != 0;
    EXPECT_GT(inked, 40);

    ASSERT_EQ(label(u"Park", 1), 0);
    EXPECT_EQ(gl().uploads.size(), 1u);  // cached
    ASSERT_EQ(gl().bitmaps.size(), 2u);
    EXPECT_EQ(gl().bitmaps[1].texture, 1u);
    ASSERT_EQ(label(u"Park", 2), 0);
    EXPECT_EQ(gl().uploads.size(), 2u);  // another key
}

TEST_F(GlText, LabelQuadSamplesTheLabelsTexels)
{
    // The label occupies the top-left W x H texels of its power-of-two
    // texture: the bitmap handed to the backend has the texture's size (the
    // backend's texture-coordinate divisor) and one source rectangle that
    // covers the label, so that the quad shows the label and nothing else.
    ASSERT_EQ(label(u"Park", 5), 0);
    ASSERT_EQ(gl().bitmaps.size(), 1u);
    ASSERT_EQ(g_stPoiMgr.nCount, 1);
    const tagGPOITEXTURE &e = g_stPoiMgr.astTexture[0];
    const DrawBitmapCall &d = gl().bitmaps[0];
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.width, e.nTexWidth);
    EXPECT_EQ(d.height, e.nTexHeight);
    EXPECT_EQ(gl().uploadSizes[0], (e.nTexWidth << 16) | e.nTexHeight);
    EXPECT_EQ(d.format, GPF_A);
    EXPECT_EQ(d.tintMode, 1);
    ASSERT_EQ(d.srcs.size(), 1u);
    const tagGRECT &src = d.srcs[0];
    EXPECT_EQ(src.left, 0);
    EXPECT_EQ(src.top, 0);
    EXPECT_EQ(src.right, e.nTextWidth);
    EXPECT_EQ(src.bottom, e.nTextHeight);
    EXPECT_GT(src.right, 20);  // four letters: more than one font width
    EXPECT_LT(src.right, e.nTexWidth);
    // The destination is the label's own size (scale 1).
    EXPECT_FLOAT_EQ(d.dst.right - d.dst.left, static_cast<float>(e.nTextWidth));
    EXPECT_FLOAT_EQ(d.dst.bottom - d.dst.top, static_cast<float>(e.nTextHeight));
    // Every inked texel of the upload lies inside the source rectangle.
    const std::vector<uint8_t> &texels = gl().uploads[0];
    int outside = 0, inside = 0;
    for (int32_t y = 0; y < e.nTexHeight; ++y)
        for (int32_t x = 0; x < e.nTexWidth; ++x)
            if (texels[static_cast<size_t>(y * e.nTexWidth + x)] != 0)
                ++(x < src.right && y < src.bottom ? inside : outside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 40);
}

TEST_F(GlText, HaloLabelHasTwoTextures)
{
    attr.stText.nStyle = 1;
    attr.stText.nHaloWidth = 2;
    ASSERT_EQ(label(u"Park", 3), 0);
    ASSERT_EQ(gl().uploads.size(), 2u);
    ASSERT_EQ(gl().bitmaps.size(), 2u);
    EXPECT_EQ(gl().bitmaps[0].tint.r, 250);  // halo first
    EXPECT_EQ(gl().bitmaps[1].tint.r, 10);
    EXPECT_FLOAT_EQ(gl().bitmaps[1].dst.top - gl().bitmaps[0].dst.top, 2.0f);
    EXPECT_EQ(attr.stText.nStyle, 1);
}

TEST_F(GlText, TheThreeHundredAndFirstLabelEvictsTheFirst)
{
    auto keyed = [&](int i) {
        const auto t = u16(u"L");
        attr.stText.nTexMode = 1;
        std::memset(attr.stText.stLabelKey, 0, 16);
        attr.stText.stLabelKey[2] = static_cast<uint8_t>(i & 0xFF);
        attr.stText.stLabelKey[3] = static_cast<uint8_t>(i >> 8);
        tagGGITEXTITEM it = item(t, {1}, 50, 50);
        FONT_DrawTextGL(&attr, &it);
    };
    for (int i = 0; i < 300; ++i)
        keyed(i);
    EXPECT_EQ(g_stPoiMgr.nCount, 300);
    EXPECT_TRUE(gl().deleted.empty());
    keyed(300);
    EXPECT_EQ(g_stPoiMgr.nCount, 300);
    EXPECT_EQ(gl().deleted, (std::vector<uint32_t>{1}));
    EXPECT_EQ(g_stPoiMgr.astTexture[0].unTexture, 2u);
    EXPECT_EQ(g_stPoiMgr.astTexture[299].unTexture, 301u);
}

TEST_F(GlText, ReleasingLabelsOfOneMesh)
{
    auto keyed = [&](uint8_t meshByte, uint16_t mesh16, uint32_t mesh32) {
        const auto t = u16(u"L");
        attr.stText.nTexMode = 1;
        std::memset(attr.stText.stLabelKey, 0, 16);
        attr.stText.stLabelKey[0] = meshByte;
        attr.stText.stLabelKey[2] = static_cast<uint8_t>(mesh16);
        attr.stText.stLabelKey[3] = static_cast<uint8_t>(mesh16 >> 8);
        std::memcpy(&attr.stText.stLabelKey[4], &mesh32, 4);
        tagGGITEXTITEM it = item(t, {1}, 50, 50);
        FONT_DrawTextGL(&attr, &it);
    };
    keyed(5, 0x1234, 777);  // texture 1
    keyed(5, 0x1234, 778);  // 2: other mesh word
    keyed(6, 0x1234, 777);  // 3: other mesh byte
    keyed(5, 0x1234, 777);  // cached: same key
    attr.stText.stLabelKey[8] = 9;
    FONT_ReleasePoiTex2Net(static_cast<int32_t>(0x12340005), 777, 0, 0);
    EXPECT_EQ(gl().deleted, (std::vector<uint32_t>{1}));
    ASSERT_EQ(g_stPoiMgr.nCount, 2);
    EXPECT_EQ(g_stPoiMgr.astTexture[0].unTexture, 2u);
    EXPECT_EQ(g_stPoiMgr.astTexture[1].unTexture, 3u);
    FONT_ReleasePoiTex();
    EXPECT_EQ(gl().deleted, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(g_stPoiMgr.nCount, 0);
}

TEST_F(GlText, LargeLabelFallsBackToGlyphQuads)
{
    attr.stText.nFontWidth = 40;
    attr.stText.nFontHeight = 40;
    const uint8_t widths[] = {40};
    ASSERT_EQ(FONT_SetFontInfo(widths, 1), 0);
    // 20 units: a texture of 1,024 columns. The label path reports -1 and the
    // glyph quads draw the label.
    EXPECT_EQ(label(u"ABCDEFGHIJKLMNOPQRST", 9), -1);
    EXPECT_TRUE(gl().uploads.empty());
    EXPECT_TRUE(gl().bitmaps.empty());
    ASSERT_EQ(gl().strings.size(), 1u);
    EXPECT_EQ(gl().strings[0].text.size(), 20u);
}

TEST_F(GlText, MixedLabelUsesBothFacesInOneTexture)
{
    ASSERT_EQ(label(u"ABC中", 4), 0);
    ASSERT_EQ(gl().uploads.size(), 1u);
    // The letters' texture columns hold the English face's coverage.
    const RefGlyph A = latin->glyph('A', 20, 20);
    int sumA = 0, sumTex = 0;
    for (uint8_t v : A.bits)
        sumA += v;
    for (uint8_t v : gl().uploads[0])
        sumTex += v;
    EXPECT_GT(sumTex, sumA);
}

// ---- The stroke font under both backends ----------------------------------------------

namespace {

class StrokeText : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace navi::stcf;
        resetGl();
        Font f;
        f.mode = 3;
        HalfWidthSet set;
        set.outlines['A' - 32].contours.push_back(rectContour(0, -25, 127, 103));
        set.widths['A' - 32] = 64;
        set.widths['Z' - 32] = 0;
        f.halfWidthSets.push_back(set);
        for (int c = 32; c < 256; ++c)
            f.charNumbers[static_cast<uint16_t>(c)] = halfWidthNumber(static_cast<uint32_t>(c - 32));
        file = std::make_unique<TempFile>(writeFont(f));
        const uint8_t widths[] = {24};
        ASSERT_EQ(FONT_SetFontInfo(widths, 1), 0);
        ASSERT_EQ(FONT_InitFont(FONT_KIND_STROKE, file->path16().data()), 0);
        pixels.assign(100 * 60, 0xFFFF);
        target = tagGBITMAP{};
        target.nWidth = 100;
        target.nHeight = 60;
        target.nBytesPerPixel = 2;
        target.nPitch = 200;
        target.pPixels = reinterpret_cast<uint8_t *>(pixels.data());
        target.nPixelBytes = 100 * 60 * 2;
        attr = tagGGIATTR{};
        attr.pstTarget = &target;
        attr.stText.nFontWidth = 24;
        attr.stText.nFontHeight = 24;
        attr.stText.nAlign = GGI_ALIGN_CENTER;
        attr.stText.nIntPos = 1;
        attr.stText.fGLScale = 1.0f;
        attr.stText.stTextColour = tagGRGBA{0, 0, 0, 255};
    }
    void TearDown() override
    {
        FONT_DeInitFont();
        g_nFontType = FONT_ENGINE_OUTLINE;
        g_euGGIType = 0;
    }
    // Columns of the frame's row y that hold ink.
    std::vector<int> inkColumns(int y)
    {
        std::vector<int> out;
        for (int x = 0; x < 100; ++x)
            if (pixels[static_cast<size_t>(y * 100 + x)] != 0xFFFF)
                out.push_back(x);
        return out;
    }
    std::unique_ptr<TempFile> file;
    std::vector<uint16_t> pixels;
    tagGBITMAP target{};
    tagGGIATTR attr{};
};

}  // namespace

TEST_F(StrokeText, SoftwarePenAndBlankCells)
{
    // A: 12 wide (full cell inked); Z: 0 wide, advances half the font width;
    // U+3042 has no table entry: a blank full-width cell.
    const auto text = u16(u"AZA\u3042A");
    tagGGITEXTITEM it = item(text, {5}, 50, 30);
    ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
    const int32_t w = (GetTextWidth(text.data(), 5, 24, 24, 2, 1) & 0xFFFF);
    EXPECT_EQ(w, 12 + 0 + 12 + 24 + 12);
    const int x0 = 50 - w / 2;
    std::vector<int> expected;
    for (int start : {x0, x0 + 12 + 12, x0 + 12 + 12 + 12 + 24})
        for (int x = start; x < start + 12; ++x)
            expected.push_back(x);
    EXPECT_EQ(inkColumns(30), expected);
    EXPECT_EQ(pixels[static_cast<size_t>(18 * 100 + x0)], 0x0000);  // top row of the cell, fully covered
    EXPECT_EQ(pixels[static_cast<size_t>(17 * 100 + x0)], 0xFFFF);
}

TEST_F(StrokeText, GlyphQuadsAdvanceByGlyphWidthOnly)
{
    g_euGGIType = 1;
    const auto text = u16(u"AZA");
    tagGGITEXTITEM it = item(text, {3}, 50, 30);
    ASSERT_EQ(FONT_DrawTextGL(&attr, &it), 0);
    ASSERT_EQ(gl().strings.size(), 1u);
    const DrawStringCall &s = gl().strings[0];
    const float x0 = 50 - 12;  // line width 24
    EXPECT_FLOAT_EQ(s.positions[0], x0 + 6);
    EXPECT_FLOAT_EQ(s.positions[6], x0 + 12 + 6);  // the 0-wide Z moved the pen by nothing
    EXPECT_FLOAT_EQ(s.boxes[4 * 1 + 2], 0.0f);
    EXPECT_FLOAT_EQ(s.boxes[2], 12.0f);
    EXPECT_FLOAT_EQ(s.boxes[3], 24.0f);
}

TEST_F(StrokeText, StrokeLabelTexture)
{
    g_euGGIType = 1;
    g_pTextTexture = s_labelBuffer;
    attr.stText.nTexMode = 1;
    attr.stText.stLabelKey[0] = 7;
    const auto text = u16(u"AA");
    tagGGITEXTITEM it = item(text, {2}, 50, 30);
    ASSERT_EQ(FONT_DrawTextGL(&attr, &it), 0);
    ASSERT_EQ(gl().uploads.size(), 1u);
    ASSERT_EQ(gl().bitmaps.size(), 1u);
    EXPECT_EQ(gl().uploadSizes[0], (64 << 16) | 64);  // MinPowOf2(24 + 24) x MinPowOf2(24 + 24)
    // The quad samples the 24 x 24 label at the texture's top-left corner.
    EXPECT_EQ(gl().bitmaps[0].width, 64);
    EXPECT_EQ(gl().bitmaps[0].height, 64);
    ASSERT_EQ(gl().bitmaps[0].srcs.size(), 1u);
    EXPECT_EQ(gl().bitmaps[0].srcs[0].right, 24);
    EXPECT_EQ(gl().bitmaps[0].srcs[0].bottom, 24);
    EXPECT_FLOAT_EQ(gl().bitmaps[0].dst.right - gl().bitmaps[0].dst.left, 24.0f);
    EXPECT_EQ(gl().uploads[0][0], 255);     // glyph rows copied at the top-left
    EXPECT_EQ(gl().uploads[0][64 + 30], 0);
    FONT_ReleasePoiTex();
    g_pTextTexture = nullptr;
}

// 3D labels: every quad sits at the anchor; its offsets carry the bearing,
// the pen's distance along the line (to the quad's centre) and the vertical
// metrics of the face.
TEST_F(GlText, QuadsInTheThreeDScene)
{
    attr.eDrawMode = GGI_DRAW_3D;
    const auto text = u16(u"AB");
    tagGGITEXTITEM it = item(text, {2}, 100, 50);
    ASSERT_EQ(FONT_DrawTextGL(&attr, &it), 0);
    ASSERT_EQ(gl().strings.size(), 1u);
    const DrawStringCall &s = gl().strings[0];
    const RefGlyph A = latin->glyph('A', 20, 20), B = latin->glyph('B', 20, 20);
    const int32_t w = (A.advX >> 6) + (B.advX >> 6);
    const float start = static_cast<float>(100 - w / 2) - 100;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(s.positions[3 * i], 100);
        EXPECT_FLOAT_EQ(s.positions[3 * i + 1], 50);
    }
    EXPECT_FLOAT_EQ(s.boxes[0], start + A.left + A.width / 2.0f);
    EXPECT_FLOAT_EQ(s.boxes[4], start + (A.advX >> 6) + B.left + B.width / 2.0f);
    const int32_t yOffset = latin->descender(20, 20) + latin->heightHalf(20, 20) - A.top + A.rows / 2;
    EXPECT_FLOAT_EQ(s.boxes[1], static_cast<float>(yOffset));
}
