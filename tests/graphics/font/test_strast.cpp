// The stroke-font rasteriser: level cells of hand-computed outlines, cell
// limits, curve flattening, the crossing limit per row, softening, rings and
// the decoding of every outline command.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/graphics/font/gstfont.h"
#include "Engine/graphics/font/gstrast.h"
#include "tools/stcf/stcf_writer.h"

using namespace navi::stcf;

namespace {

// A font whose half-width 'A' is the given outline (full width).
std::vector<uint8_t> fontWith(const Outline &a)
{
    Font f;
    f.mode = 3;
    HalfWidthSet set;
    set.outlines['A' - 32] = a;
    f.halfWidthSets.push_back(set);
    for (int c = 32; c < 256; ++c)
        f.charNumbers[static_cast<uint16_t>(c)] = halfWidthNumber(static_cast<uint32_t>(c - 32));
    return writeFont(f);
}

struct Cell {
    int32_t w, h;
    std::vector<uint8_t> v;
    int at(int x, int y) const { return v[static_cast<size_t>(y * w + x)]; }
};

Cell render(const std::vector<uint8_t> &img, int32_t w, int32_t h, int32_t levels = 16, int32_t effects = 0,
            uint8_t fill = 0)
{
    tagSTFONTSTATES *st = St_GetFontStates(img.data(), static_cast<uint32_t>(img.size()));
    EXPECT_NE(st, nullptr);
    Cell c{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h), fill)};
    const uint8_t chars[2] = {'A', 0};
    int32_t rw = w, rh = h;
    St_Maindraw(&rw, &rh, chars, 2, 1, st, c.v.data(), levels, -1, -1, -1, 0, effects, 0);
    St_DestoryFontStates(st);
    return c;
}

Outline one(const Contour &c)
{
    Outline o;
    o.contours.push_back(c);
    return o;
}

}  // namespace

// Rectangle x 10..20, y 0..64 in a 32 x 32 cell at 16 levels: one design unit
// is a quarter pixel; the rectangle covers sub-pixel columns 10..19 and sample
// rows 39..102 (design y up, buffer rows down).
TEST(StrokeRaster, RectangleLevels)
{
    const Cell c = render(fontWith(one(rectContour(10, 0, 20, 64))), 32, 32);
    for (int y = 10; y <= 24; ++y) {
        EXPECT_EQ(c.at(3, y), 16) << y;
        EXPECT_EQ(c.at(4, y), 16) << y;
        EXPECT_EQ(c.at(2, y), 8) << y;
        EXPECT_EQ(c.at(5, y), 0) << y;
        EXPECT_EQ(c.at(1, y), 0) << y;
    }
    EXPECT_EQ(c.at(3, 9), 4);
    EXPECT_EQ(c.at(2, 9), 2);
    EXPECT_EQ(c.at(3, 25), 12);
    EXPECT_EQ(c.at(2, 25), 6);
    EXPECT_EQ(c.at(3, 8), 0);
    EXPECT_EQ(c.at(3, 26), 0);
}

TEST(StrokeRaster, CellAndLevelLimits)
{
    const std::vector<uint8_t> img = fontWith(one(rectContour(0, -25, 127, 103)));
    const Cell small = render(img, 5, 5, 4);
    EXPECT_EQ(small.at(2, 2), 4);  // 5 x 5 at 4 levels works
    // Outside 5..100 the output is left as it is; so is an unknown level count.
    for (auto [w, h, levels] : {std::tuple{4, 5, 16}, std::tuple{101, 50, 16}, std::tuple{20, 20, 5}}) {
        const Cell c = render(img, w, h, levels, 0, 0xAA);
        for (uint8_t v : c.v)
            ASSERT_EQ(v, levels == 5 ? 0 : 0xAA) << w << "x" << h << " L" << levels;
    }
    // Every grid counts whole pixels to its own level count.
    for (int levels : {4, 6, 8, 12, 16}) {
        const Cell c = render(img, 10, 10, levels);
        EXPECT_EQ(c.at(5, 5), levels) << levels;
    }
}

// Curve flattening: 2 segments for cells under 25 pixels, 4 under 37, else 6.
TEST(StrokeRaster, CurveSegmentCounts)
{
    uint8_t buf[100 * 100];
    struct Case {
        int32_t size, segments, row;
        std::vector<int32_t> crossings;
    };
    // The curve (0,1) (0,513) (512,513) (512,1): with 2 segments the inner
    // point is (256, 385); with 4 the points are (80,289) (256,385) (432,289).
    const Case cases[] = {
        {24, 2, 1, {42, 470}}, {24, 2, 6, {255, 257}}, {24, 2, 5, {212, 300}},
        {30, 4, 5, {136, 376}}, {40, 6, 0, {}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(St_BeginCell(c.size, c.size, 16, 0, buf), 1);
        EXPECT_EQ(st_word_states.nSegments, c.segments);
        St_MoveTo(0, 1);
        St_Bezier_To(0, 513, 512, 513, 512, 1);
        int32_t xs[64];
        const int32_t n = St_GetRowCrossings(c.row, xs, 64);
        if (!c.crossings.empty()) {
            ASSERT_EQ(n, 2) << c.size;
            std::vector<int32_t> got(xs, xs + 2);
            if (got[0] > got[1])
                std::swap(got[0], got[1]);
            EXPECT_EQ(got, c.crossings) << "size " << c.size << " row " << c.row;
        }
        EXPECT_EQ(St_GetRowCrossings(7, xs, 64), 0);
        St_FillBuf();
        St_EndCell();
    }
}

// A sample row keeps 50 crossings: of 30 thin rectangles side by side only the
// first 25 are filled.
TEST(StrokeRaster, CrossingsPerRowAreLimited)
{
    Outline o;
    for (int i = 0; i < 30; ++i)
        o.contours.push_back(rectContour(4 * i + 2, 0, 4 * i + 4, 64));
    const Cell c = render(fontWith(o), 32, 32);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(c.at(i, 15), i < 25 ? 8 : 0) << "rectangle " << i;
}

TEST(StrokeRaster, SofteningAtSixteenLevels)
{
    // Rectangle covering pixel columns 2..5 and rows 10..24 exactly.
    const std::vector<uint8_t> img = fontWith(one(rectContour(8, 3, 24, 63)));
    const Cell plain = render(img, 32, 32);
    EXPECT_EQ(plain.at(3, 10), 16);
    EXPECT_EQ(plain.at(3, 9), 0);
    const Cell soft = render(img, 32, 32, 16, 1);
    EXPECT_EQ(soft.at(3, 10), 12);
    EXPECT_EQ(soft.at(3, 9), 4);
    EXPECT_EQ(soft.at(3, 24), 12);
    EXPECT_EQ(soft.at(3, 25), 4);
    EXPECT_EQ(soft.at(3, 15), 16);
    EXPECT_EQ(soft.at(1, 15), 0);  // left and right edges are not softened
}

TEST(StrokeRaster, TwoRingOutline)
{
    const Cell c = render(fontWith(one(rectContour(0, -25, 127, 103))), 20, 20, 16, 4 | 8);
    auto isChar = [&](int x, int y) { return c.at(x, y) >= 1 && c.at(x, y) <= 16; };
    auto near = [&](int x, int y, auto pred) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < 20 && ny < 20 && pred(nx, ny))
                    return true;
            }
        return false;
    };
    int rings1 = 0, rings2 = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            if (isChar(x, y))
                continue;
            if (near(x, y, isChar)) {
                EXPECT_EQ(c.at(x, y), 17) << x << "," << y;
                ++rings1;
            } else if (near(x, y, [&](int a, int b) { return c.at(a, b) == 17; })) {
                EXPECT_EQ(c.at(x, y), 19) << x << "," << y;
                ++rings2;
            }
        }
    EXPECT_GT(rings1, 0);
    EXPECT_GT(rings2, 0);
}

// Each compact command draws the same cell as the plain lines and curves it
// stands for.
TEST(StrokeRaster, CommandsMatchTheirPlainForms)
{
    auto contour = [](int sx, int sy) {
        Contour c;
        c.startX = static_cast<int8_t>(sx);
        c.startY = static_cast<int8_t>(sy);
        return c;
    };
    struct Case {
        const char *name;
        Contour compact, plain;
    };
    std::vector<Case> cases;
    cases.push_back({"1 vertical line", contour(20, 0).lineY(80).line(90, 80).line(90, 0),
                     contour(20, 0).line(20, 80).line(90, 80).line(90, 0)});
    cases.push_back({"2 horizontal move", contour(20, 0).line(20, 80).moveX(90).line(90, 0),
                     contour(20, 0).line(20, 80).line(90, 80).line(90, 0)});
    cases.push_back({"12 nibble line", contour(60, 10)
                         .raw(12, {nibblePair(7, 7)})
                         .raw(12, {nibblePair(7, 7)})
                         .raw(12, {nibblePair(-8, 7)})
                         .line(20, 90),
                     contour(60, 10).line(67, 17).line(74, 24).line(66, 31).line(20, 90)});
    cases.push_back({"10 box", contour(20, 0).raw(10, {90, 80}),
                     contour(20, 0).line(20, 80).moveX(90).line(90, 0)});
    cases.push_back({"11 side", contour(20, 0).line(20, 80).line(40, 80).raw(11, {90, 0}).line(40, 0),
                     contour(20, 0).line(20, 80).line(40, 80).moveX(90).line(90, 0).moveX(40).line(40, 0)});
    // Curves: 4/5 turn up or down to (a, y); 6/7 left or right to (x, a).
    cases.push_back({"4 curve", contour(20, 10).raw(4, {110}).line(20, 10),
                     contour(20, 10).curve(20, 70, 110, 70, 110, 10).line(20, 10)});
    cases.push_back({"5 curve", contour(20, 90).raw(5, {110}).line(20, 90),
                     contour(20, 90).curve(20, 30, 110, 30, 110, 90).line(20, 90)});
    cases.push_back({"6 curve", contour(100, 0).raw(6, {90}).line(100, 0),
                     contour(100, 0).curve(40, 0, 40, 90, 100, 90).line(100, 0)});
    cases.push_back({"7 curve", contour(20, 0).raw(7, {90}).line(20, 0),
                     contour(20, 0).curve(80, 0, 80, 90, 20, 90).line(20, 0)});
    cases.push_back({"8 nibble curve",
                     contour(30, 10).raw(8, {nibblePair(7, 7), nibblePair(7, 7), nibblePair(7, -8)}).line(30, 60).line(30, 10),
                     contour(30, 10).curve(37, 17, 44, 24, 51, 16).line(30, 60).line(30, 10)});
    // 13: controls at the quarter points plus the pairs: q = (100-20)/4 = 20, r = (90-10)/4 = 20.
    cases.push_back({"13 relative curve",
                     contour(20, 10).raw(13, {nibblePair(3, -2), nibblePair(-4, 5), 100, 90}).line(100, 10),
                     contour(20, 10).curve(43, 28, 76, 75, 100, 90).line(100, 10)});
    cases.push_back({"14 absolute second control",
                     contour(20, 10).raw(14, {nibblePair(3, -2), 70, 95, 100, 90}).line(100, 10),
                     contour(20, 10).curve(43, 28, 70, 95, 100, 90).line(100, 10)});
    cases.push_back({"15 absolute first control",
                     contour(20, 10).raw(15, {30, 60, nibblePair(-4, 5), 100, 90}).line(100, 10),
                     contour(20, 10).curve(30, 60, 76, 75, 100, 90).line(100, 10)});
    for (const Case &c : cases) {
        const Cell a = render(fontWith(one(c.compact)), 40, 40);
        const Cell b = render(fontWith(one(c.plain)), 40, 40);
        int inked = 0;
        for (uint8_t v : a.v)
            inked += v != 0;
        EXPECT_GT(inked, 20) << c.name;
        EXPECT_EQ(a.v, b.v) << c.name;
    }
}

// The rounded box (command 9) is symmetric for a symmetric box.
TEST(StrokeRaster, RoundedBox)
{
    Contour c;
    c.startX = 40;
    c.startY = 0;
    // y1, x2, y2, x3, x4, y4, y5, x6, y6, x7
    c.raw(9, {80, 50, 90, 80, 90, 80, 10, 80, 0, 50});
    const Cell cell = render(fontWith(one(c)), 32, 32);
    int inked = 0;
    for (uint8_t v : cell.v)
        inked += v != 0;
    EXPECT_GT(inked, 50);
    EXPECT_EQ(cell.at(16, 12), 16);  // inside the box
}

// Colour modes: 1 maps every level through the row (background for 0); 2
// writes mapped levels only where the character has ink. The word cache
// serves a repeated small cell.
TEST(StrokeRaster, ColourTablesAndWordCache)
{
    St_ResetRasteriser();
    const std::vector<uint8_t> img = fontWith(one(rectContour(8, 3, 24, 63)));
    tagSTFONTSTATES *st = St_GetFontStates(img.data(), static_cast<uint32_t>(img.size()));
    ASSERT_NE(st, nullptr);
    const uint8_t chars[2] = {'A', 0};
    std::vector<uint8_t> out(24 * 24, 0xEE);
    int32_t w = 24, h = 24;
    St_Maindraw(&w, &h, chars, 2, 1, st, out.data(), 16, 3, 200, -1, 0, 0, 0);  // row 3, background 200
    uint8_t row[17];
    ASSERT_EQ(St_GetColorTab(row, 3), 1);
    EXPECT_EQ(row[0], 2);
    EXPECT_EQ(row[16], 3);
    EXPECT_EQ(out[0], 200);                     // empty pixel: the background
    EXPECT_EQ(out[static_cast<size_t>(12 * 24 + 3)], 3);  // full pixel: entry 16 of row 3

    std::fill(out.begin(), out.end(), 0xEE);
    w = 24;
    St_Maindraw(&w, &h, chars, 2, 1, st, out.data(), 16, 3, 256, -1, 0, 0, 0);  // transparent background
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[static_cast<size_t>(12 * 24 + 3)], 3);

    const uint8_t custom[17] = {9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 77};
    EXPECT_EQ(St_SetColorTab(custom, 100), 0);
    ASSERT_EQ(St_SetColorTab(custom, 40), 1);
    std::vector<uint8_t> first(24 * 24), second(24 * 24);
    w = 24;
    St_Maindraw(&w, &h, chars, 2, 1, st, first.data(), 16, 40, 5, -1, 1, 1, 0);
    w = 24;
    St_Maindraw(&w, &h, chars, 2, 1, st, second.data(), 16, 40, 5, -1, 1, 1, 0);  // from the word cache
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[static_cast<size_t>(15 * 24 + 3)], 77);
    St_DestoryFontStates(st);
    St_ResetRasteriser();
}

// An embedded character: a width ratio and components given inline, one by
// reference to an outline of the font and one as outline bytes.
TEST(StrokeRaster, EmbeddedCharacter)
{
    const std::vector<uint8_t> img = fontWith(one(rectContour(10, 0, 20, 64)));
    tagSTFONTSTATES *st = St_GetFontStates(img.data(), static_cast<uint32_t>(img.size()));
    ASSERT_NE(st, nullptr);
    // Inline outline: one contour, rectangle x 60..70 (command 10).
    std::vector<uint8_t> outline = {1, 60, 0, 1, 0xA0, 70, 64};
    const uint32_t entryA = st->nHalfStart + ('A' - 32);
    std::vector<uint8_t> rec = {64, 0x20};  // ratio 64 (half width), two components
    rec.push_back(1);                       // kind 1: reference
    rec.push_back(static_cast<uint8_t>((entryA * 3) & 0xFF));
    rec.push_back(static_cast<uint8_t>((entryA * 3) >> 8));
    rec.push_back(0);
    rec.push_back(0);
    rec.push_back(0);  // kind 0: inline
    rec.push_back(0);
    rec.push_back(0);
    rec.push_back(static_cast<uint8_t>(outline.size()));
    rec.push_back(0);
    rec.insert(rec.end(), outline.begin(), outline.end());
    std::vector<uint8_t> out(32 * 32);
    int32_t w = 32, h = 32;
    St_DrawEmbedding(&w, &h, rec.data(), static_cast<uint32_t>(rec.size()), st, out.data(), 16, -1, -1, -1, 0, 0);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(out[static_cast<size_t>(15 * 32 + 3)], 16);   // the referenced rectangle
    EXPECT_EQ(out[static_cast<size_t>(15 * 32 + 16)], 16);  // the inline one (x 60..70)
    EXPECT_EQ(out[static_cast<size_t>(15 * 32 + 10)], 0);
    // Truncated records stop without reading past their end.
    for (size_t n = 0; n < rec.size(); ++n) {
        std::vector<uint8_t> cut(rec.begin(), rec.begin() + static_cast<long>(n));
        w = 32;
        St_DrawEmbedding(&w, &h, cut.data(), static_cast<uint32_t>(cut.size()), st, out.data(), 16, -1, -1, -1, 0, 0);
    }
    St_DestoryFontStates(st);
}

// Outline and composition references past the image draw blank cells.
TEST(StrokeRaster, HostileOutlinesDrawBlank)
{
    Font f;
    f.mode = 3;
    HalfWidthSet set;
    set.outlines['A' - 32].contours.push_back(rectContour(10, 0, 20, 64));
    f.halfWidthSets.push_back(set);
    Outline bar;
    bar.contours.push_back(rectContour(8, 44, 120, 56));
    f.components = {bar};
    Ideograph i1;
    i1.components.push_back(Component{0, 0, 0, false, 128, 128});
    f.ideographs = {i1};
    f.charNumbers['A'] = halfWidthNumber('A' - 32);
    f.charNumbers[0x4E00] = ideographNumber(0);
    Layout lay;
    const std::vector<uint8_t> good = writeFont(f, &lay);
    auto renderUnit = [](std::vector<uint8_t> img, uint16_t unit) {
        tagSTFONTSTATES *st = St_GetFontStates(img.data(), static_cast<uint32_t>(img.size()));
        EXPECT_NE(st, nullptr);
        std::vector<uint8_t> out(32 * 32, 0);
        const uint8_t chars[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
        int32_t w = 32, h = 32;
        St_Maindraw(&w, &h, chars, 2, 1, st, out.data(), 16, -1, -1, -1, 0, 0, 0);
        St_DestoryFontStates(st);
        int inked = 0;
        for (uint8_t v : out)
            inked += v != 0;
        return inked;
    };
    EXPECT_GT(renderUnit(good, 'A'), 0);
    EXPECT_GT(renderUnit(good, 0x4E00), 0);
    auto put24 = [](std::vector<uint8_t> &img, size_t at, uint32_t v) {
        img[at] = static_cast<uint8_t>(v);
        img[at + 1] = static_cast<uint8_t>(v >> 8);
        img[at + 2] = static_cast<uint8_t>(v >> 16);
    };
    std::vector<uint8_t> bad = good;
    put24(bad, lay.outlineTable + 3 * (1 + ('A' - 32)), 0xFFFFFF);  // A's outline far past the end
    EXPECT_EQ(renderUnit(bad, 'A'), 0);
    bad = good;
    put24(bad, lay.ideographIndex, 0xFFFFFF);  // composition record past the end
    EXPECT_EQ(renderUnit(bad, 0x4E00), 0);
    bad = good;
    bad[lay.compositions + 1] = 0xF0;  // component reference beyond the entries
    bad[lay.compositions + 2] = 0xFF;
    EXPECT_EQ(renderUnit(bad, 0x4E00), 0);
    bad = good;
    // A's outline starts at the file's last byte: its contours run off the end.
    put24(bad, lay.outlineTable + 3 * (1 + ('A' - 32)), static_cast<uint32_t>(bad.size() - 1 - lay.outlineData));
    bad.back() = 5;
    EXPECT_EQ(renderUnit(bad, 'A'), 0);
}

TEST(StrokeRaster, SampleFontDrawsItsCharacters)
{
    const std::vector<uint8_t> img = writeFont(sampleFont());
    tagSTFONTSTATES *st = St_GetFontStates(img.data(), static_cast<uint32_t>(img.size()));
    ASSERT_NE(st, nullptr);
    for (uint16_t unit : {u'A', u'z', u'8', u'中', u'田', u'\u2022'}) {
        std::vector<uint8_t> out(24 * 24, 0);
        const uint8_t chars[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
        int32_t w = 24, h = 24;
        St_Maindraw(&w, &h, chars, 2, 1, st, out.data(), 16, -1, -1, -1, 0, 0, 0);
        int inked = 0;
        for (uint8_t v : out)
            inked += v != 0;
        EXPECT_GT(inked, 10) << unit;
    }
    St_DestoryFontStates(st);
}

TEST(StrokeRaster, PaletteHelpers)
{
    std::vector<uint8_t> palette(256 * 3, 0);
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i);      // a red ramp
        palette[3 * i + 1] = 0;
        palette[3 * i + 2] = 0;
    }
    palette[3 * 7 + 1] = 200;  // 7: a green
    EXPECT_EQ(GetColIndex(palette.data(), 100, 0, 0, -1), 100);
    EXPECT_EQ(GetColIndex(palette.data(), 100, 0, 0, 100), 99);
    EXPECT_EQ(GetColIndex(palette.data(), 100, 0, 70, -1), -1);   // blue largest: limit 80 not met
    EXPECT_EQ(GetColIndex(palette.data(), 0, 230, 0, -1), 7);     // green within 40
    EXPECT_EQ(GetColIndex(palette.data(), 0, 250, 0, -1), -1);    // 50 + 7 away: beyond 40

    ASSERT_EQ(St_AutoMatch(255, 0, palette.data(), -1, 50, 16), 1);
    uint8_t row[17];
    ASSERT_EQ(St_GetColorTab(row, 50), 1);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[16], 255);
    EXPECT_EQ(row[8], 127);
    EXPECT_EQ(St_AutoMatch(255, 0, palette.data(), -1, 100, 16), 0);

    uint8_t r[17], g[17], b[17];
    St_GetLevCol(0x000000, 0xFF8040, 0, 16, r, g, b);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[8], 127);   // weight 128 of 256
    EXPECT_EQ(g[16], 128);  // weight 256: the end colour
    EXPECT_EQ(b[16], 64);
    St_ResetRasteriser();
}
