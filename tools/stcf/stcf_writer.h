/*
 * Writer of stroke-font files ("STCF"): the vector fonts whose characters are
 * outlines in a 128-unit design square, ideographs being assembled from shared
 * components. Tests build their fonts (and hostile variants) with it, and the
 * stcf-write command builds the small sample font of the resource folder.
 *
 * A font is described by its outlines; each outline is a list of contours
 * made of raw commands (the file's 16 command kinds) or of the helpers below,
 * which pick the command for a line, a move or a cubic curve.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace navi::stcf {

// One outline command: its 4-bit kind and its operand bytes as stored.
struct Command {
    uint8_t op = 0;
    std::vector<uint8_t> operands;
};

// A contour: a start point and its commands.
struct Contour {
    int8_t startX = 0;
    int8_t startY = 0;
    std::vector<Command> commands;

    Contour &line(int x, int y);                                 // command 3
    Contour &lineY(int y);                                       // command 1: line to (x, y)
    Contour &moveX(int x);                                       // command 2: move to (x, y)
    Contour &curve(int c1x, int c1y, int c2x, int c2y, int ex, int ey);  // command 0
    Contour &raw(uint8_t op, std::vector<uint8_t> bytes);
};

struct Outline {
    std::vector<Contour> contours;
};

// A rectangle as one contour (command 10), corners (x0, y0) and (x1, y1).
Contour rectContour(int x0, int y0, int x1, int y1);
// The nibble-pair byte of (dx, dy), each in -8..7.
uint8_t nibblePair(int dx, int dy);

// One component of an ideograph: its outline entry (an index into
// Font::components), offsets and, when scaled, scales (128 = 1.0).
struct Component {
    uint32_t entry = 0;
    int8_t dx = 0;
    int8_t dy = 0;
    bool scaled = false;
    uint8_t sx = 128;
    uint8_t sy = 128;
};

struct Ideograph {
    std::vector<Component> components;  // 1..6 (0: a character with no components)
};

// A half-width set: outlines and width entries (128 = full width) of the
// characters 32..255 in order.
struct HalfWidthSet {
    Outline outlines[224];
    int32_t widths[224];
    HalfWidthSet();
};

struct Font {
    uint32_t mode = 3;                        // font mode M (numbering of character numbers)
    std::vector<Outline> components;          // outline entries 0..
    std::vector<Outline> symbols;             // entries after the components
    std::vector<HalfWidthSet> halfWidthSets;  // entries after the symbols, 224 per set
    std::vector<Ideograph> ideographs;
    bool unicodeTable = true;                 // write the UTF-16 table
    std::map<uint16_t, uint16_t> charNumbers; // UTF-16 unit -> character number (others 0xFFFF)
    uint32_t ideographSubtract = 0;           // header word 184
};

// Character numbers of modes 3, 4 and 6.
inline uint16_t halfWidthNumber(uint32_t index) { return static_cast<uint16_t>(index + 3); }
inline uint16_t symbolNumber(uint32_t index) { return static_cast<uint16_t>(index + 1000); }
inline uint16_t ideographNumber(uint32_t index) { return static_cast<uint16_t>(index + 3000); }

// Byte offsets of the tables of a written file.
struct Layout {
    uint32_t outlineTable = 0;
    uint32_t outlineData = 0;
    uint32_t ideographIndex = 0;
    uint32_t compositions = 0;
    uint32_t unicodeTable = 0;
    uint32_t entries = 0;
};

// The file image of font; layout (when given) receives the table offsets.
std::vector<uint8_t> writeFont(const Font &font, Layout *layout = nullptr);
// Writes the image to path; false when the file cannot be written.
bool saveFile(const std::string &path, const std::vector<uint8_t> &image);

// The small sample font of the resource folder: Latin letters, digits and
// punctuation as half-width characters, a few symbols and ideographs built
// from shared components.
Font sampleFont();

}  // namespace navi::stcf
