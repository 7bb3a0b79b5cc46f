/*
 * Writer of the map's theme files ("theme.dat", "theme_gl.dat"): the colour
 * and width rows of every theme's day and night set, in the layout of
 * Engine/map/view/theme_format.h. Tests build their theme files (and hostile
 * variants) with it; the theme-write command writes the data set's two files.
 *
 * Two layers: FileImage is the file as stored (every count as written, so a
 * test can make any of them wrong); buildThemes() fills one from the style
 * table, the one place where the map's look is authored: for every key a
 * drawer reads, its role, day and night colours and its widths per level.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"

namespace navi::themewriter {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba &) const = default;
};

// One set as stored. n and m are the counts written (by default the rows held).
struct SetImage {
    std::string name;
    std::vector<uint8_t> widths;    // rows x 60 bytes
    std::vector<uint8_t> colours;   // rows x 720 bytes
    std::optional<int32_t> n;       // unset: widths.size() / 60
    std::optional<int32_t> m;       // unset: colours.size() / 720
};

struct FileImage {
    std::string version = "7.1.0";
    std::optional<int32_t> themeCount;  // unset: sets.size() / 2
    std::array<int16_t, 300> rowIndex{};  // written when the version has the table
    std::vector<SetImage> sets;     // theme 0 day, theme 0 night, theme 1 day, ...
};

std::vector<uint8_t> encode(const FileImage &file);

// ---- The style table -----------------------------------------------------------------
// Width of a row at a level: byte 0 the fill (or the small text size),
// byte 1 the border (medium text), bytes 2 and 3 dash lengths (large text).
struct WidthRule {
    uint8_t from[4];    // at level 0 (coarsest)
    uint8_t to[4];      // at level 14 (most detailed), linear between
};

struct KeyStyle {
    int32_t key;
    const char *role;
    Rgba dayFill, dayEdge, nightFill, nightEdge;
    WidthRule widths;
};

// Every styled key, in key order; keys not in it get the default row.
const std::vector<KeyStyle> &styleTable();
// The row of every key without a style of its own.
const KeyStyle &defaultStyle();
// Palette key of a road class's widths and colours (the road drawer's entry).
constexpr int32_t roadClassKey(int32_t roadClass) { return navi::roadcodes::viewPaletteEntry(roadClass); }
// The road classes that have a style: 1..40 (27 railway, 28.. the extra classes).
constexpr int32_t kFirstStyledClass = 1;
constexpr int32_t kLastStyledClass = 40;

// Width bytes of a rule at a level.
uint8_t widthAt(const WidthRule &rule, int32_t byteIndex, int32_t level);

struct ThemeOptions {
    bool indexTable = true;   // "7.1.0" with the row index table, else "7.0.9" (row = key)
    bool gl = false;          // theme_gl.dat (drawn through OpenGL ES or anti-aliased)
};
// Theme names, two themes or more.
const std::vector<std::string> &themeNames();
// The file of every theme with its day and night sets.
FileImage buildThemes(const ThemeOptions &options);
// The colour and width a set of buildThemes gives a key (theme t, night).
Rgba styledColour(int32_t theme, bool night, int32_t key, int32_t slot, int32_t level);
uint8_t styledWidth(int32_t theme, bool gl, int32_t key, int32_t byteIndex, int32_t level);

bool saveFile(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace navi::themewriter
