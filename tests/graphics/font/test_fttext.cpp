// Outline-font text in software: drawing into RGB565 against reference crops
// composed here from FreeType's own rendering (halo, rotation, multi-line
// alignment), measuring rules, face choice and the block's written-back limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/graphics/font/gftext.h"
#include "tests/graphics/font/font_fixtures.h"
#include "tests/graphics/font/ref_render.h"

using namespace fonttest;

namespace {

// Read through the callback at call time, so a test can switch language after SetUp. With 1, codes
// below 0x100 come from the Latin face; SetUp puts the 1 back for the next test.
int32_t s_language = 1;
int32_t language() { return s_language; }

constexpr int kW = 240, kH = 120;

// Each test draws through FONT_DrawText into pixels, builds the expected picture in a Frame of the
// same size and background from RefFace glyphs, and compares the two exactly. The attributes in
// attr feed both sides, so a test changes them before it draws or composes.
class OutlineText : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!facesInstalled())
            GTEST_SKIP() << "TrueType faces not installed";
        g_euGGIType = 0;
        g_bAntialias = 1;
        s_language = 1;
        g_stParam.pfnGetLanguage = language;
        const uint8_t widths[] = {16, 20};
        ASSERT_EQ(FONT_SetFontInfo(widths, 2), 0);
        const auto chn = u16(u"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        const auto eng = u16(u"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
        ASSERT_EQ(FONT_InitFont(FONT_KIND_CHN, chn.data()), 0);
        ASSERT_EQ(FONT_InitFont(FONT_KIND_ENG, eng.data()), 0);
        latin = std::make_unique<RefFace>(kLatinFace);
        cjk = std::make_unique<RefFace>(kChineseFace);
        pixels.assign(kW * kH, kBackground);
        // target points into the storage of pixels, so tests may refill the vector but must not
        // resize or replace it.
        GGI_DescribeRGB565(&target, pixels.data(), kW, kH);
        attr = tagGGIATTR{};
        attr.pstTarget = &target;
        attr.stText.nFontWidth = 20;
        attr.stText.nFontHeight = 20;
        attr.stText.nAlign = GGI_ALIGN_CENTER;
        attr.stText.nIntPos = 1;
        attr.stText.stTextColour = tagGRGBA{200, 0, 0, 255};
        attr.stText.stHaloColour = tagGRGBA{255, 255, 255, 255};
        attr.stText.fGLScale = 1.0f;
    }
    // GoogleTest calls this even after SetUp skipped or failed, so FONT_DeInitFont may run with no
    // font loaded. Resetting g_stParam removes the language callback from the globals.
    void TearDown() override
    {
        FONT_DeInitFont();
        g_stParam = tagGGIPARAM{};
    }

    RefFace &faceFor(uint16_t c) { return (s_language == 1 && c < 0x100) ? *latin : *cjk; }

    // Composes one line whose pen starts at (x, y): halo glyphs first when
    // halo > 0, then the text glyphs; turned by angle with its pen following
    // FreeType's turned advances.
    void composeLine(Frame &f, const std::vector<uint16_t> &text, float x, float y, int32_t angle, int32_t halo)
    {
        const int32_t fw = attr.stText.nFontWidth, fh = attr.stText.nFontHeight;
        const double a = angle * 6.283185 / 360;
        const uint16_t text565 = rgb565(attr.stText.stTextColour.r, attr.stText.stTextColour.g, attr.stText.stTextColour.b);
        const uint16_t halo565 = rgb565(attr.stText.stHaloColour.r, attr.stText.stHaloColour.g, attr.stText.stHaloColour.b);
        for (uint16_t c : text) {
            // u16 appends a 0 unit, which is a terminator here and must not be composed as a
            // glyph.
            if (c == 0)
                break;
            RefFace &face = faceFor(c);
            const int32_t asc = face.ascender(fw, fh);
            if (halo > 0) {
                const RefGlyph h = face.glyph(c, fw, fh, angle, true, halo);
                // The pen marks the top of the line, so the baseline origin lies one ascender
                // below it, turned with the text. At angle 0 this is (x, y + asc); at 90 degrees
                // it is (x + asc, y). FreeType measures top upwards and the frame's y runs down,
                // hence the minus.
                const float fx = static_cast<float>(x + std::sin(a) * asc + h.left);
                const float fy = static_cast<float>(y + std::cos(a) * asc - h.top);
                // The emboldened bitmap is larger by halo on each side, so its corner moves left
                // and up by halo. The position is cut to an integer before the shift, which
                // matters near the frame's edge: 1.5 with halo 2 gives 1 - 2 = -1, while cutting
                // 1.5 - 2 = -0.5 would give 0.
                f.blit(h, static_cast<int32_t>(fx) - halo, static_cast<int32_t>(fy) - halo, halo565);
            }
            const RefGlyph g = face.glyph(c, fw, fh, angle, true, 0);
            const float fx = static_cast<float>(x + std::sin(a) * asc + g.left);
            const float fy = static_cast<float>(y + std::cos(a) * asc - g.top);
            f.blit(g, static_cast<int32_t>(fx), static_cast<int32_t>(fy), text565);
            // The pen moves by whole pixels, dropping the 1/64 fractions for each glyph; turned
            // text also moves in y, where a positive advance means up.
            x += static_cast<float>(g.advX >> 6);
            y -= static_cast<float>(g.advY >> 6);
        }
    }
    // Sums the upright advances of n units from index from, even when the text is turned, because
    // the line start is computed before rotation. Each advance is cut to whole pixels before it is
    // added, as in composeLine.
    int32_t width(const std::vector<uint16_t> &text, size_t from, size_t n)
    {
        int32_t w = 0;
        for (size_t i = from; i < from + n; ++i)
            w += faceFor(text[i]).glyph(text[i], attr.stText.nFontWidth, attr.stText.nFontHeight).advX >> 6;
        return w;
    }
    void expectFrame(const Frame &expected)
    {
        int differing = 0, inked = 0;
        for (int i = 0; i < kW * kH; ++i) {
            differing += pixels[static_cast<size_t>(i)] != expected.px[static_cast<size_t>(i)];
            inked += expected.px[static_cast<size_t>(i)] != kBackground;
        }
        // Keeps a blank reference from passing: if the expected frame held no glyphs, an undrawn
        // target would match it without a difference.
        EXPECT_GT(inked, 30);
        EXPECT_EQ(differing, 0);
    }

    static constexpr uint16_t kBackground = 0x8410;  // mid grey
    std::unique_ptr<RefFace> latin, cjk;
    std::vector<uint16_t> pixels;
    tagGBITMAP target{};
    tagGGIATTR attr{};
};

}  // namespace

// SetUp has loaded two faces by now, so the count must be above zero while still leaving room in
// the buffer.
TEST_F(OutlineText, FreeTypeWorksInsideTheWorkBuffer)
{
    const int32_t used = FTI_WorkBufferInUse();
    EXPECT_GT(used, 0);
    EXPECT_LT(used, FTI_WORK_BUFFER_BYTES);
}

// The line is centred on the anchor (100, 50): it starts at 100 - w / 2, and its top is 50 - 20 /
// 2 = 40. Drawing also advances the item past its 3 units and down one font height, from 50 to 70.
TEST_F(OutlineText, OneLineMatchesTheReference)
{
    const auto text = u16(u"Ab中");
    tagGGITEXTITEM it = item(text, {3}, 100, 50);
    ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
    Frame f(kW, kH, kBackground);
    const int32_t w = width(text, 0, 3);
    composeLine(f, text, static_cast<float>(100 - w / 2), 40, 0, 0);
    expectFrame(f);
    EXPECT_EQ(it.pText, text.data() + 3);
    EXPECT_EQ(it.fY, 70.0f);
}

TEST_F(OutlineText, HaloMatchesTheReference)
{
    attr.stText.nStyle = 1;
    attr.stText.nHaloWidth = 2;
    const auto text = u16(u"Hi路");
    tagGGITEXTITEM it = item(text, {3}, 120, 60);
    ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
    Frame f(kW, kH, kBackground);
    const int32_t w = width(text, 0, 3);
    // Each character: its halo, then its text (the next halo may cover the
    // previous text's edge, as on the map).
    float x = static_cast<float>(120 - w / 2);
    // One character at a time, because composing the whole line in one call gives the same order
    // only as long as composeLine keeps halo and text paired per glyph.
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint16_t> one = {text[static_cast<size_t>(i)]};
        composeLine(f, one, x, 50, 0, 2);
        x += static_cast<float>(width(text, static_cast<size_t>(i), 1));
    }
    expectFrame(f);
}

// At font width 20 the widths 0, 21 and -3 are all out of range, and the draw call writes 1 back
// into the caller's attributes. Font sizes are limited the same way: 3 x 2 comes back as 5 x 5.
TEST_F(OutlineText, HaloWidthOutsideTheFontIsOne)
{
    for (int32_t halo : {0, 21, -3}) {
        attr.stText.nStyle = 1;
        attr.stText.nHaloWidth = halo;
        const auto text = u16(u"A");
        tagGGITEXTITEM it = item(text, {1}, 100, 50);
        ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
        EXPECT_EQ(attr.stText.nHaloWidth, 1) << halo;
    }
    attr.stText.nFontWidth = 3;
    attr.stText.nFontHeight = 2;
    const auto text = u16(u"A");
    tagGGITEXTITEM it = item(text, {1}, 100, 50);
    ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
    EXPECT_EQ(attr.stText.nFontWidth, 5);
    EXPECT_EQ(attr.stText.nFontHeight, 5);
}

// The lines follow each other in the buffer with no separator; the lengths 9 and 2 alone split
// them. Line tops are 40 - 10 = 30 and 30 + 20 = 50, and the item ends at 40 + 2 * 20 = 80.
TEST_F(OutlineText, MultiLineAlignment)
{
    const auto text = u16(u"Wide lineAb");
    struct Case {
        int32_t align;
        const char *name;
    };
    for (const Case &c : {Case{GGI_ALIGN_RIGHT, "right"}, Case{GGI_ALIGN_LEFT, "left"}, Case{GGI_ALIGN_CENTER, "centre"},
                          Case{0, "none"}}) {
        std::fill(pixels.begin(), pixels.end(), kBackground);
        attr.stText.nAlign = c.align;
        tagGGITEXTITEM it = item(text, {9, 2}, 110, 40);
        ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
        const int32_t w1 = width(text, 0, 9), w2 = width(text, 9, 2);
        float x1 = static_cast<float>(110 - w1 / 2), x2;
        // Both edges use half the width rounded down, so for an odd width the right edge is one
        // pixel short of start plus width: w1 = 75 starts at 73 and would end at 148, but right is
        // 110 + 37 = 147. The second line is placed from this value.
        const float right = static_cast<float>(110 + (w1 >> 1)), left = static_cast<float>(110 - (w1 >> 1));
        if (c.align == GGI_ALIGN_RIGHT)
            x2 = right - static_cast<float>(w2);  // the second line ends where the first ended
        else if (c.align == GGI_ALIGN_LEFT)
            x2 = left;
        else if (c.align == GGI_ALIGN_CENTER)
            x2 = static_cast<float>(110 - w2 / 2);
        else
            x1 = x2 = 0;  // no alignment bit: lines start at x = 0
        Frame f(kW, kH, kBackground);
        composeLine(f, std::vector<uint16_t>(text.begin(), text.begin() + 9), x1, 30, 0, 0);
        composeLine(f, std::vector<uint16_t>(text.begin() + 9, text.begin() + 11), x2, 50, 0, 0);
        SCOPED_TRACE(c.name);
        expectFrame(f);
        EXPECT_EQ(it.fY, 80.0f);
    }
}

TEST_F(OutlineText, RotatedTextFollowsTheTurnedBaseline)
{
    attr.stText.nAngle = 30;
    const auto text = u16(u"Road 中");
    tagGGITEXTITEM it = item(text, {6}, 120, 60);
    ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
    const int32_t w = width(text, 0, 6);
    // Start of the line turned about the anchor by minus the angle.
    const double t = -30 * 6.283185 / 360;
    // The start before rotation, placed as for flat text: centred in x and half the font height
    // above the anchor. Only this point is turned about the anchor; composeLine then turns the
    // glyphs and their advances by +30.
    const float sx = static_cast<float>(120 - w / 2), sy = 50;
    const float rx = static_cast<float>(120 + std::cos(t) * (sx - 120) - std::sin(t) * (sy - 60));
    const float ry = static_cast<float>(60 + std::sin(t) * (sx - 120) + std::cos(t) * (sy - 60));
    Frame f(kW, kH, kBackground);
    composeLine(f, text, rx, ry, 30, 0);
    expectFrame(f);
    // The line climbs to the right: the ink of its right half sits higher.
    int minX = kW, maxX = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (f.at(x, y) != kBackground) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // Splits the ink at the middle of its own extent rather than at the anchor, then compares the
    // mean row of each half. y grows downwards, so a climbing line needs the right mean to be
    // smaller, here by more than 5 rows.
    const int mid = (minX + maxX) / 2;
    double leftY = 0, rightY = 0;
    int leftN = 0, rightN = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (f.at(x, y) != kBackground)
                (x < mid ? (leftY += y, ++leftN) : (rightY += y, ++rightN));
    ASSERT_GT(leftN, 0);
    ASSERT_GT(rightN, 0);
    EXPECT_LT(rightY / rightN + 5, leftY / leftN);
}

TEST_F(OutlineText, SubPixelPlacementSpreadsCoverage)
{
    attr.stText.nIntPos = 0;
    const auto text = u16(u"I");
    tagGGITEXTITEM whole = item(text, {1}, 100.5f, 50.5f);
    ASSERT_EQ(FONT_DrawText(&attr, &whole), 0);
    // A copy, because the same buffer is cleared and drawn again with whole-pixel placement.
    std::vector<uint16_t> sub = pixels;
    std::fill(pixels.begin(), pixels.end(), kBackground);
    attr.stText.nIntPos = 1;
    tagGGITEXTITEM snapped = item(text, {1}, 100.5f, 50.5f);
    ASSERT_EQ(FONT_DrawText(&attr, &snapped), 0);
    int subInk = 0, wholeInk = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        subInk += sub[i] != kBackground;
        wholeInk += pixels[i] != kBackground;
    }
    EXPECT_GT(subInk, wholeInk);  // half-pixel offsets touch one more row and column
}

// Results pack the height into the high 16 bits and the width into the low 16. A tab counts as
// four font widths, 4 * 20 = 80, and adds no height; a line break adds up the heights, while units
// on one line share the tallest glyph.
TEST_F(OutlineText, MeasuringRules)
{
    const int32_t fw = 20;
    auto glyphOf = [&](uint16_t c) { return faceFor(c).glyph(c, fw, fw); };
    const RefGlyph A = glyphOf('A'), B = glyphOf('B');
    struct Case {
        const char16_t *text;
        int32_t count;
        int32_t height, width;
    };
    const Case cases[] = {
        {u"AB", 2, std::max(A.rows, B.rows), (A.advX >> 6) + (B.advX >> 6)},
        {u"A\tB", 3, std::max(A.rows, B.rows), (A.advX >> 6) + 4 * fw + (B.advX >> 6)},
        {u"A\nB", 3, A.rows + B.rows, (A.advX >> 6) + (B.advX >> 6)},  // width sums over lines
        {u"AB", 1, A.rows, A.advX >> 6},
        {u"A\0B", 3, A.rows, A.advX >> 6},  // stops at a 0 unit
        {u"", 1, 0, 0},
        {u"AB", 0, 0, 0},
        {u"\t", 1, 0, 4 * fw},
    };
    for (const Case &c : cases) {
        // Copies by count, not up to the terminator, so the 0 inside the "A\0B" case survives and
        // the measuring code has to stop at it. Count 0 still copies one unit to give a valid
        // buffer.
        std::vector<uint16_t> text(c.text, c.text + std::max(c.count, 1));
        text.push_back(0);
        EXPECT_EQ(FONT_GetTextPixelSize(&attr, text.data(), c.count), (c.height << 16) | c.width)
            << "case " << (&c - cases);
    }
    EXPECT_EQ(FONT_GetTextPixelSize(&attr, nullptr, 3), 0);
    // Rotated software text measures with bitmap widths.
    attr.stText.nAngle = 45;
    const auto ab = u16(u"AB");
    const RefGlyph tA = latin->glyph('A', fw, fw, 45, true), tB = latin->glyph('B', fw, fw, 45, true);
    // Turned glyphs are summed by bitmap width instead of by advance; the mask drops the height
    // from the packed result.
    EXPECT_EQ(FONT_GetTextPixelSize(&attr, ab.data(), 2) & 0xFFFF, tA.width + tB.width);
}

TEST_F(OutlineText, FaceChoiceByLanguage)
{
    // Returns its own copy of the w * r coverage bytes, so a result can still be compared after
    // later calls or after the glyphs are cleared.
    auto bitmap = [&](uint16_t code) {
        const uint8_t *bits = nullptr;
        int32_t w = 0, r = 0;
        EXPECT_EQ(FONT_GetCharBmpFunc(code, 20, 0, &bits, &w, &r), 1);
        return std::vector<uint8_t>(bits, bits + w * r);
    };
    s_language = 1;
    const std::vector<uint8_t> a = bitmap('A');
    EXPECT_EQ(a, latin->glyph('A', 20, 20).bits);
    EXPECT_EQ(bitmap(0xFF21), a);  // full-width A folds to A
    EXPECT_EQ(bitmap(0x4E2D), cjk->glyph(0x4E2D, 20, 20).bits);
    EXPECT_EQ(bitmap(0x2192), cjk->glyph(0x2192, 20, 20).bits);
    // 'A' was made with the Latin face above; the glyphs are cleared before the switch so that it
    // has to be made again for language 0.
    FONT_Clearglyph();
    s_language = 0;
    EXPECT_EQ(bitmap('A'), cjk->glyph('A', 20, 20).bits);
    // Having no callback picks the Chinese face, the same as language 0.
    g_stParam.pfnGetLanguage = nullptr;
    EXPECT_EQ(bitmap('A'), cjk->glyph('A', 20, 20).bits);
}

// The function returns a class and may rewrite the code in place. Full-width forms drop by 0xFEE0
// and join class 0: 0xFF21 becomes 0x41, which is 'A'. The codes listed with class 1 or -1 come
// back unchanged, and 0 itself gives -1.
TEST_F(OutlineText, CharacterClasses)
{
    struct Case {
        uint16_t in, out;
        int32_t cls;
    };
    const Case cases[] = {{'A', 'A', 0},       {0xFF21, 'A', 0},     {0xFF00, 0x20, 0},   {0xFF5F, 0x7F, 0},
                          {0x4E2D, 0x4E2D, 1}, {0x3001, 0x3001, 1},  {0x3243, 0x3243, 1}, {0xFE6B, 0xFE6B, 1},
                          {0x9FA6, 0x9FA6, -1}, {0x2192, 0x2192, -1}, {0, 0, -1},         {0xFF, 0xFF, 0}};
    for (const Case &c : cases) {
        uint16_t code = c.in;
        EXPECT_EQ(FTI_UnicodeCHN(&code), c.cls) << std::hex << c.in;
        EXPECT_EQ(code, c.out) << std::hex << c.in;
    }
}

// SetUp lists widths 16 and 20, and the widths 24 and 28 then use up the remaining room. Width 32
// finds none: drawing still returns 0 but leaves no ink, and measuring gives 0. Listing 32 through
// FONT_SetFontInfo makes it measurable again.
TEST_F(OutlineText, ThirdUnlistedWidthIsNotDrawn)
{
    const auto text = u16(u"A");
    for (int32_t fw : {24, 28}) {  // the two free slots
        attr.stText.nFontWidth = fw;
        tagGGITEXTITEM it = item(text, {1}, 100, 50);
        ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
    }
    // Removes the ink of the 24 and 28 wide glyphs, which would otherwise fail the blank check.
    std::fill(pixels.begin(), pixels.end(), kBackground);
    attr.stText.nFontWidth = 32;
    tagGGITEXTITEM it = item(text, {1}, 100, 50);
    ASSERT_EQ(FONT_DrawText(&attr, &it), 0);
    for (uint16_t p : pixels)
        ASSERT_EQ(p, kBackground);
    EXPECT_EQ(FONT_GetTextPixelSize(&attr, text.data(), 1), 0);
    const uint8_t widths[] = {32};
    ASSERT_EQ(FONT_SetFontInfo(widths, 1), 0);
    EXPECT_NE(FONT_GetTextPixelSize(&attr, text.data(), 1), 0);
}

// The codes differ by cause: a null argument, null text or an item without lines gives 1, and so
// does a null font path, while a font file that cannot be opened gives -1. A missing target is not
// an error and gives 0.
TEST_F(OutlineText, BadArguments)
{
    const auto text = u16(u"A");
    tagGGITEXTITEM it = item(text, {1}, 10, 10);
    EXPECT_EQ(FONT_DrawText(nullptr, &it), 1);
    EXPECT_EQ(FONT_DrawText(&attr, nullptr), 1);
    it.pText = nullptr;
    EXPECT_EQ(FONT_DrawText(&attr, &it), 1);
    tagGGITEXTITEM none = item(text, {}, 10, 10);
    EXPECT_EQ(FONT_DrawText(&attr, &none), 1);
    attr.pstTarget = nullptr;  // no target: nothing drawn, no failure
    tagGGITEXTITEM ok = item(text, {1}, 10, 10);
    EXPECT_EQ(FONT_DrawText(&attr, &ok), 0);
    const auto missing = u16(u"/nonexistent/face.ttf");
    EXPECT_EQ(FONT_InitFont(FONT_KIND_ENG, missing.data()), -1);
    EXPECT_EQ(FONT_InitFont(FONT_KIND_ENG, nullptr), 1);
}

// left and right are the edges of the previous line. Centring ignores them: 100 - 31 / 2 = 85.
// Right alignment gives 140 - 30 = 110 and left gives 60, but with a right edge of 0 both fall
// back to centring. In each case y is 50 - 20 / 2 = 40.
TEST(TextPlacement, LineStartByAlignment)
{
    struct Case {
        int32_t align;
        float left, right;
        int32_t width;
        float x;
    };
    // Anchor (100, 50), font height 20.
    const Case cases[] = {
        {GGI_ALIGN_CENTER, 0, 0, 31, 100 - 15},
        {GGI_ALIGN_CENTER | GGI_ALIGN_RIGHT, 60, 140, 30, 85},  // centre wins
        {GGI_ALIGN_RIGHT, 60, 140, 30, 110},                    // ends at the previous right edge
        {GGI_ALIGN_RIGHT, 0, 0, 30, 85},                        // first line: centred
        {GGI_ALIGN_LEFT, 60, 140, 30, 60},                      // starts at the previous left edge
        {GGI_ALIGN_LEFT, 60, 0, 30, 85},
        {0, 60, 140, 30, 0},
    };
    for (const Case &c : cases) {
        tagFGCOORD p{};
        FTI_GetTextPosition(&p, c.align, 100, 50, c.left, c.right, 20, c.width);
        EXPECT_FLOAT_EQ(p.x, c.x) << "case " << (&c - cases);
        EXPECT_FLOAT_EQ(p.y, 40);
    }
}

// The point 30 right of the anchor (100, 50) lands at (100, 20) for 90 degrees, since positive
// angles turn upwards on a y-down screen, and at x = 70 for 180. Angle 0 is compared exactly
// because the point must come back unchanged; the others allow 1e-3 for rounding.
TEST(TextPlacement, RotationAboutTheAnchor)
{
    tagFGCOORD p{};
    FTI_RotateText(&p, 0, 130, 45, 100, 50);
    EXPECT_EQ(p.x, 130);
    EXPECT_EQ(p.y, 45);
    FTI_RotateText(&p, 90, 130, 50, 100, 50);  // a point right of the anchor goes up
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 20, 1e-3);
    FTI_RotateText(&p, -270, 130, 50, 100, 50);  // -270 is 90
    EXPECT_NEAR(p.y, 20, 1e-3);
    FTI_RotateText(&p, 180, 130, 50, 100, 50);
    EXPECT_NEAR(p.x, 70, 1e-3);
}

TEST(TextPlacement, BilinearCoverageAndPictureSample)
{
    // 2 x 2 bitmap; output pixel (1, 1) mixes all four with the weights.
    const uint8_t bits[4] = {100, 200, 0, 40};
    EXPECT_EQ(FTI_MixedAlpha(1, 1, bits, 2, 2, 0.25f, 0.25f, 0.25f, 0.25f), (100 + 200 + 0 + 40) / 4);
    // At (0, 0) just one of the four neighbours lies inside the bitmap, so the result is 0.5 * 100
    // = 50. Index 2 is also valid for a 2 x 2 bitmap, since the output is one pixel larger each
    // way.
    EXPECT_EQ(FTI_MixedAlpha(0, 0, bits, 2, 2, 0.5f, 0.5f, 0.5f, 0.5f), 50);  // outside neighbours count 0
    EXPECT_EQ(FTI_MixedAlpha(2, 2, bits, 2, 2, 1.0f, 0, 0, 0), 40);
    // Unequal weights fix their order: the second goes to bits[2] and the third to bits[1], so 10
    // + 0 + 60 + 16 = 86. Swapping those two would give 66.
    EXPECT_EQ(FTI_MixedAlpha(1, 1, bits, 2, 2, 0.1f, 0.2f, 0.3f, 0.4f), static_cast<int32_t>(10 + 0 + 60 + 16));

    const uint16_t px[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    const uint8_t alpha[4] = {255, 255, 0, 255};
    uint8_t a = 0;
    // Each channel is averaged apart and rounded down: red 62 / 4 = 15, green 126 / 4 = 31, blue
    // 62 / 4 = 15, packed as 0x7BEF. The third pixel has alpha 0, yet its blue still counts; it
    // only lowers the mixed alpha to 765 / 4 = 191.
    const uint16_t c = FTI_MipMapPixel(1, 1, px, alpha, 2, 2, 0.25f, 0.25f, 0.25f, 0.25f, &a);
    EXPECT_EQ(a, static_cast<uint8_t>((255 * 3) / 4));
    EXPECT_EQ(c, static_cast<uint16_t>((((31 + 0 + 0 + 31) / 4) << 11) + (((0 + 63 + 0 + 63) / 4) << 5) +
                                       ((0 + 0 + 31 + 31) / 4)));
    EXPECT_EQ(FTI_MipMapPixel(2, 0, px, alpha, 2, 2, 0, 1.0f, 0, 0, &a), 0);  // alpha 0: colour 0
    EXPECT_EQ(a, 0);
    // The smallest result is 1, even for 0, and an exact power such as 512 is kept rather than
    // doubled.
    EXPECT_EQ(FTI_MinPowOf2(0), 1);
    EXPECT_EQ(FTI_MinPowOf2(100), 128);
    EXPECT_EQ(FTI_MinPowOf2(512), 512);
}
