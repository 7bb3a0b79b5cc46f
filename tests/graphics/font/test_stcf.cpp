// The stroke-font file: loading, refusal of hostile files, character numbers
// and classes, widths and measuring.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/graphics/font/gstfont.h"
#include "Engine/graphics/font/gstrast.h"
#include "tests/graphics/font/font_fixtures.h"
#include "tools/stcf/stcf_writer.h"

using namespace navi::stcf;
using fonttest::TempFile;

namespace {

// Holds one component, one symbol, two half-width sets and one ideograph, so each kind of
// character has an entry while the counts stay small enough to work out by hand: 1 + 1 + 2 * 224 =
// 450 outlines.
Font smallFont()
{
    Font f;
    f.mode = 3;
    Outline bar;
    bar.contours.push_back(rectContour(8, 44, 120, 56));
    f.components = {bar};
    Outline dot;
    dot.contours.push_back(rectContour(40, 20, 80, 60));
    f.symbols = {dot};
    HalfWidthSet set;
    set.outlines['A' - 32].contours.push_back(rectContour(10, 0, 20, 64));
    // Widths are in units of 1/128 of the font width: at 24 pixels 64 gives 12, 96 gives 18 and 0
    // gives no advance.
    set.widths['A' - 32] = 64;
    set.widths['B' - 32] = 96;
    set.widths['Z' - 32] = 0;
    f.halfWidthSets.push_back(set);
    HalfWidthSet set2;
    // The same letter differs between the sets, so a measured width shows which set was read: 12
    // pixels for the first, 6 for this one, at font width 24.
    set2.widths['A' - 32] = 32;
    f.halfWidthSets.push_back(set2);
    Ideograph one;
    one.components.push_back(Component{0, 0, 0, false, 128, 128});
    f.ideographs = {one};
    // Codes 32 to 255 take half-width numbers 0 to 223. TAB, U+3042 and U+FFFF get no number,
    // which the measuring test relies on for characters the font lacks.
    for (int c = 32; c < 256; ++c)
        f.charNumbers[static_cast<uint16_t>(c)] = halfWidthNumber(static_cast<uint32_t>(c - 32));
    f.charNumbers[0x4E00] = ideographNumber(0);
    f.charNumbers[0x2022] = symbolNumber(0);
    return f;
}

// Stores v low byte first. There is no bounds check, so at + 3 must lie inside img.
void put32(std::vector<uint8_t> &img, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        img[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(StcfFile, WrittenFontDecodes)
{
    Layout lay;
    const std::vector<uint8_t> img = writeFont(smallFont(), &lay);
    tagSTFONTSTATES *st = St_GetFontStates(img.data(), static_cast<uint32_t>(img.size()));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(St_GetFontMode(st), 3);
    EXPECT_EQ(St_GetFontHalfFhNum(st), 2);
    EXPECT_EQ(st->nOutlineCount, 1 + 1 + 2 * 224);
    EXPECT_EQ(st->nIdeographCount, 1);
    EXPECT_EQ(st->pWidthTables[0]['B' - 32], 96);
    EXPECT_EQ(st->pWidthTables[1]['A' - 32], 32);
    // The states point into the caller's image here, so img has to outlive st.
    EXPECT_EQ(st->pOutlineData, img.data() + lay.outlineData);
    EXPECT_EQ(St_GetFontMode(nullptr), -1);
    EXPECT_EQ(St_GetFontHalfFhNum(nullptr), -1);
    St_DestoryFontStates(st);
}

// Every hostile header is refused at load time.
TEST(StcfFile, HostileHeadersAreRefused)
{
    Layout lay;
    const std::vector<uint8_t> good = writeFont(smallFont(), &lay);
    const uint32_t size = static_cast<uint32_t>(good.size());
    struct Case {
        const char *name;
        size_t at;      // header word to patch (0: other change)
        uint32_t value;
        size_t truncateTo;  // 0: keep length
    };
    // Offsets derived from size sit just inside or at the end of the image, so the start alone can
    // look valid while the data behind it does not fit. For the half-width start 350, only 450 -
    // 350 = 100 outlines remain, fewer than the 224 one set needs.
    const Case cases[] = {
        {"bad magic", 0, 0x46435453u ^ 0x01010101u, 0},
        {"shorter than the header", 0, 0, 1000},
        {"outline table past the end", 148, size - 10, 0},
        {"outline table size past the end", 176, 3 * 100000, 0},
        {"outline data past the end", 152, size, 0},
        {"no half-width set", 160, 1 + 1 + 224 * 2 - 100, 0},
        {"half-width start beyond the entries", 160, 5000, 0},
        {"symbol start after half-width start", 156, 500, 0},
        {"UTF-16 table past the end", 164, size - 1000, 0},
        {"ideograph index past the end", 140, size - 1, 0},
        {"ideograph count below the subtracted number", 184, 7, 0},
        {"composition records past the end", 144, size + 5, 0},
        {"truncated file", 0, 0, 131072},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one damaged field from causing the refusal of the next.
        std::vector<uint8_t> img = good;
        // Offset 0 means no header word is patched, so the magic case is recognised by having no
        // truncation either and is written directly.
        if (c.at == 0 && c.truncateTo == 0) {
            std::memcpy(img.data(), "STCX", 4);
        } else if (c.at != 0) {
            put32(img, c.at, c.value);
        }
        if (c.truncateTo != 0)
            img.resize(c.truncateTo);
        EXPECT_EQ(St_GetFontStates(img.data(), static_cast<uint32_t>(img.size())), nullptr) << c.name;
    }
}

TEST(StcfFile, InitFromFileAndRefusals)
{
    const std::vector<uint8_t> img = writeFont(smallFont());
    TempFile good(img);
    std::vector<uint8_t> bad = img;
    bad[0] = 'X';
    TempFile badFile(bad);
    const auto missing = fonttest::u16(u"/nonexistent/font.stcf");

    // A null path gives 1, distinct from the -1 of a file that cannot be opened or decoded.
    EXPECT_EQ(FONT_InitFont(FONT_KIND_STROKE, nullptr), 1);
    EXPECT_EQ(FONT_InitFont(FONT_KIND_STROKE, missing.data()), -1);
    EXPECT_EQ(FONT_InitFont(FONT_KIND_STROKE, badFile.path16().data()), -1);
    // Checked before the successful load, since it shows that the failed attempts left no font
    // buffer behind.
    EXPECT_EQ(stf_pfontbuf, nullptr);
    ASSERT_EQ(FONT_InitFont(FONT_KIND_STROKE, good.path16().data()), 0);
    EXPECT_EQ(g_nFontType, FONT_ENGINE_STROKE);
    EXPECT_EQ(LoadFont(missing.data()), 1);  // already loaded: kept
    EXPECT_EQ(g_STLogFont.nLevels, 16);
    EXPECT_EQ(FONT_DeInitFont(), 0);
    EXPECT_EQ(stf_pfontbuf, nullptr);
    EXPECT_EQ(g_bInitFont, 0);
    EXPECT_EQ(g_nFontType, FONT_ENGINE_STROKE);  // stays after a stroke-font shut-down
}

// A word number is split into a class and an index within it; class 0 with index -1 means the word
// does not exist in that mode.
TEST(StcfFile, WordClassesByFontMode)
{
    Font f = smallFont();
    f.ideographSubtract = 0;
    // With nothing subtracted, mode 3 accepts words 3000 to 3199 as ideographs 0 to 199 and
    // rejects 3200.
    f.ideographs.resize(200);  // ideograph indexes up to 199 exist
    std::vector<uint8_t> img = writeFont(f);
    tagSTFONTSTATES *st = St_GetFontStates(img.data(), static_cast<uint32_t>(img.size()));
    ASSERT_NE(st, nullptr);
    struct Case {
        int32_t mode, word, cls, index;
    };
    // Mode 0 has unused gaps that the index skips. Word 8687 + 190 + 96 is the second row of 190,
    // past its first 96 places, so its index is 94 + 0 = 94; 8687 + 95 still falls in the first
    // gap.
    const Case cases[] = {
        {3, 3, 1, 0},          {3, 226, 1, 223},       {3, 227, 0, -1},      {3, 1000, 2, 0},
        {3, 2999, 2, 1999},    {3, 3000, 3, 0},        {3, 3199, 3, 199},    {3, 3200, 0, -1},
        {3, 0xFFFF, 0, -1},    {3, 2, 0, -1},          {0, 8687 + 190 + 96, 3, 94},
        {0, 8687 + 95, 0, -1}, {0, 7073, 2, 0},        {0, 7827, 2, 658},    {0, 8017, 2, 752},
        {0, 7731, 0, -1},      {1, 993, 3, 0},         {1, 7073, 2, 0},      {1, 1100, 3, 107},
        {1, 8111, 0, -1},      {2, 22463, 0, -1},     {5, 10, 0, -1},         {7, 10, 0, -1},       {6, 1500, 2, 500},
    };
    for (const Case &c : cases) {
        // Overwriting the mode in the loaded states lets one image serve every row of the table.
        st->nFontMode = c.mode;
        // No case expects -7, so a call that leaves the class unset fails the comparison.
        int32_t cls = -7;
        const int32_t index = St_GetWordID(c.word, &cls, st);
        EXPECT_EQ(cls, c.cls) << "mode " << c.mode << " word " << c.word;
        EXPECT_EQ(index, c.index) << "mode " << c.mode << " word " << c.word;
    }
    St_DestoryFontStates(st);
}

TEST(StcfFile, WidthsAndMeasuring)
{
    const std::vector<uint8_t> img = writeFont(smallFont());
    TempFile file(img);
    ASSERT_EQ(FONT_InitFont(FONT_KIND_STROKE, file.path16().data()), 0);
    tagGGIATTR attr{};
    attr.stText.nFontWidth = 24;
    attr.stText.nFontHeight = 24;
    // Half-width letters take font width x table / 128; the ideograph and a
    // character the font lacks take the full width.
    const auto ab = fonttest::u16(u"AB");
    // The result packs the height into the upper 16 bits and the summed widths into the lower 16.
    EXPECT_EQ(FONT_GetTextPixelSize(&attr, ab.data(), 2), (24 << 16) | (12 + 18));
    const auto mix = fonttest::u16(u"A一\uFFFF\u3042");
    EXPECT_EQ(FONT_GetTextPixelSize(&attr, mix.data(), 4), (24 << 16) | (12 + 24 + 24 + 24));
    // No TAB or line-feed handling in the stroke engine: a TAB the font lacks
    // measures as a full-width blank.
    const auto tab = fonttest::u16(u"A\tA");
    EXPECT_EQ(FONT_GetTextPixelSize(&attr, tab.data(), 3) & 0xFFFF, 12 + 24 + 12);
    EXPECT_EQ(FONT_GetTextPixelSize(&attr, nullptr, 2), 0);
    // A zero-width character measures 0; a text of only such characters gives 0.
    const auto z = fonttest::u16(u"Z");
    EXPECT_EQ(FONT_GetTextPixelSize(&attr, z.data(), 1), 0);

    int32_t w = 24, h = 24;
    const uint8_t a[2] = {'A', 0};
    // The width argument is both the font width going in and the character width coming out, so w
    // must be set again before each call.
    St_GetCharWidth(&w, &h, a, 2, 2, stf_pfont_states);
    EXPECT_EQ(w, 6);  // set 2: 24 x 32 / 128
    w = 24;
    St_GetCharWidth(&w, &h, a, 2, 9, stf_pfont_states);
    EXPECT_EQ(w, 12);  // a set outside 1..S counts as set 1
    w = 101;
    St_GetCharWidth(&w, &h, a, 2, 1, stf_pfont_states);
    EXPECT_EQ(w, 101);  // sizes outside 5..100 keep the font width
    int32_t ew = 40;
    // Embedded characters use the same 128 scale: 40 x 64 / 128 = 20.
    St_GetEmbeddingCharW(&ew, 40, 64);
    EXPECT_EQ(ew, 20);
    // Comes last because the width calls above read the global font states set up by
    // FONT_InitFont.
    FONT_DeInitFont();
}
