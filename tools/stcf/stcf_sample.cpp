/*
 * The sample stroke font of the resource folder: digits, Latin letters and a
 * little punctuation drawn on a 5 x 7 grid of 12-unit squares (one rectangle
 * contour per square), a bullet symbol, and a handful of ideographs built from
 * three shared components (a horizontal bar, a vertical bar and a box).
 */
#include "tools/stcf/stcf_writer.h"

#include <cstring>

namespace navi::stcf {

namespace {

// Rows top to bottom, '#' marks a square.
struct DotGlyph {
    char ch;
    const char *rows[7];
};

const DotGlyph kGlyphs[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
};

constexpr int kSquare = 12;   // design units of one grid square
constexpr int kLeft = 8;      // left bearing of the grid
constexpr int kBaseline = 0;  // design y of the grid's bottom row
constexpr int32_t kLetterWidth = 76;  // width-table entry (128 = full width)

Outline dotOutline(const DotGlyph &g)
{
    Outline o;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5 && g.rows[r][c] != '\0'; ++c) {
            if (g.rows[r][c] != '#')
                continue;
            const int x0 = kLeft + c * kSquare;
            const int y0 = kBaseline + (6 - r) * kSquare;
            o.contours.push_back(rectContour(x0, y0, x0 + kSquare, y0 + kSquare));
        }
    }
    return o;
}

Ideograph ideo(std::initializer_list<Component> parts)
{
    Ideograph i;
    i.components = parts;
    return i;
}

Component part(uint32_t entry, int dx, int dy, int sx = 128, int sy = 128)
{
    Component c;
    c.entry = entry;
    c.dx = static_cast<int8_t>(dx);
    c.dy = static_cast<int8_t>(dy);
    c.scaled = sx != 128 || sy != 128;
    c.sx = static_cast<uint8_t>(sx);
    c.sy = static_cast<uint8_t>(sy);
    return c;
}

}  // namespace

Font sampleFont()
{
    Font font;
    font.mode = 3;

    // Components: 0 horizontal bar, 1 vertical bar, 2 box (ring of four bars).
    Outline hbar;
    hbar.contours.push_back(rectContour(8, 44, 120, 56));
    Outline vbar;
    vbar.contours.push_back(rectContour(58, -16, 70, 100));
    Outline box;
    box.contours.push_back(rectContour(16, -8, 112, 4));
    box.contours.push_back(rectContour(16, 84, 112, 96));
    box.contours.push_back(rectContour(16, -8, 28, 96));
    box.contours.push_back(rectContour(100, -8, 112, 96));
    font.components = {hbar, vbar, box};

    // Symbol 0: a round bullet built from cubic curves.
    Outline bullet;
    Contour c;
    c.startX = 64;
    c.startY = 16;
    c.curve(92, 16, 104, 28, 104, 48).curve(104, 68, 92, 80, 64, 80).curve(36, 80, 24, 68, 24, 48).curve(24, 28, 36, 16,
                                                                                                     64, 16);
    bullet.contours.push_back(c);
    font.symbols = {bullet};

    HalfWidthSet set;
    for (int i = 0; i < 224; ++i)
        set.widths[i] = 64;  // blanks and unknown characters: half the cell
    for (const DotGlyph &g : kGlyphs) {
        const int index = static_cast<unsigned char>(g.ch) - 32;
        set.outlines[index] = dotOutline(g);
        set.widths[index] = kLetterWidth;
        // Lower-case letters share the capitals' outlines.
        if (g.ch >= 'A' && g.ch <= 'Z') {
            set.outlines[index + 32] = set.outlines[index];
            set.widths[index + 32] = kLetterWidth;
        }
    }
    font.halfWidthSets.push_back(set);

    // Ideographs: one, two, three, ten, work, king, mouth, sun, field, middle.
    const int Y_TOP = 36, Y_BOTTOM = -36;
    font.ideographs = {
        ideo({part(0, 0, 0)}),                                           // 一
        ideo({part(0, 0, 24), part(0, 0, -24)}),                         // 二
        ideo({part(0, 0, Y_TOP), part(0, 0, 0), part(0, 0, Y_BOTTOM)}),  // 三
        ideo({part(0, 0, 0), part(1, 0, 0)}),                            // 十
        ideo({part(0, 0, Y_TOP), part(1, 0, 0, 128, 80), part(0, 0, Y_BOTTOM)}),  // 工 (bar scaled)
        ideo({part(0, 0, Y_TOP), part(0, 0, 0), part(0, 0, Y_BOTTOM), part(1, 0, 0, 128, 80)}),  // 王
        ideo({part(2, 0, 0)}),                                           // 口
        ideo({part(2, 0, 0), part(0, 0, -6, 110, 128)}),                 // 日
        ideo({part(2, 0, 0), part(0, 0, -6, 110, 128), part(1, 0, 0, 128, 90)}),  // 田
        ideo({part(2, 0, 0, 128, 80), part(1, 0, 0)}),                   // 中
    };
    const char16_t ideographs[] = u"一二三十工王口日田中";
    for (int i = 0; i < 10; ++i)
        font.charNumbers[static_cast<uint16_t>(ideographs[i])] = ideographNumber(static_cast<uint32_t>(i));
    for (int ch = 32; ch < 256; ++ch)
        font.charNumbers[static_cast<uint16_t>(ch)] = halfWidthNumber(static_cast<uint32_t>(ch - 32));
    font.charNumbers[0x2022] = symbolNumber(0);  // bullet
    return font;
}

}  // namespace navi::stcf
