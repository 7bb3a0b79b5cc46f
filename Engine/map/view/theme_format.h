/*
 * Byte layout of the theme files ("theme.dat", "theme_gl.dat"): the one place
 * that spells it, shared by the theme reader (theme.cpp) and the theme writer
 * (tools/theme). All numbers are little-endian.
 *
 *   0    20     version text, ASCII, NUL-padded ("7.1.0", "7.0.9", ...)
 *   20   4      theme count T (signed, at least 1)
 *   24   600    row index table, 300 signed 16-bit row numbers; present only
 *               when themeHasIndexTable(version) holds
 *   H    ...    2T sets, theme 0 day, theme 0 night, theme 1 day, ...
 *               (H = 624 with the table, else 24)
 *
 * A set: 20-byte name, N (signed 32-bit), N width rows of 60 bytes, M (signed
 * 32-bit), M colour rows of 720 bytes. Every set of a file has the same N and
 * M, and M equals N.
 *
 * A width row holds 15 levels of 4 bytes; a colour row 15 levels of 12
 * colours of 4 bytes (red, green, blue, alpha).
 *
 * Drawers address rows by key (0..257). Key k sits at position k + 1 of the
 * index table, so that position 0 serves every unknown key; without the
 * table the row number is the key itself.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_THEME_FORMAT_H
#define NAVI_ENGINE_MAP_VIEW_THEME_FORMAT_H

#include <cstdint>

namespace navi::theme {

constexpr int32_t kVersionBytes = 20;
constexpr int32_t kCountOffset = 20;
constexpr int32_t kIndexTableOffset = 24;
constexpr int32_t kIndexTableEntries = 300;
constexpr int32_t kIndexTableBytes = kIndexTableEntries * 2;
constexpr int32_t kSetsWithTable = kIndexTableOffset + kIndexTableBytes;   // 624
constexpr int32_t kSetsWithoutTable = kIndexTableOffset;                   // 24

constexpr int32_t kNameBytes = 20;
constexpr int32_t kLevels = 15;
constexpr int32_t kColoursPerLevel = 12;
constexpr int32_t kWidthBytesPerLevel = 4;
constexpr int32_t kWidthRowBytes = kLevels * kWidthBytesPerLevel;            // 60
constexpr int32_t kColourRowBytes = kLevels * kColoursPerLevel * 4;          // 720

// Keys the drawers use: 0..257.
constexpr int32_t kKeyCount = 258;

// The version text carries the index table when its first character is above
// '7', or it is '7' and its third character is above '0'.
constexpr bool themeHasIndexTable(const char *version)
{
    return version[0] > '7' || (version[0] == '7' && version[2] > '0');
}

// Position of a key in the index table: k + 1 for the drawers' keys, 0 (the
// row of unknown keys) otherwise.
constexpr int32_t themeKeyPosition(int32_t key) { return key >= 0 && key < kKeyCount ? key + 1 : 0; }

// Bytes of one set with n width rows and m colour rows.
constexpr int64_t themeSetBytes(int64_t n, int64_t m)
{
    return kNameBytes + 4 + n * kWidthRowBytes + 4 + m * kColourRowBytes;
}

// Byte of a colour (row, slot, level) in the colour rows, and of a width
// (row, byte, level) in the width rows.
constexpr int64_t themeColourOffset(int64_t row, int32_t slot, int32_t level)
{
    return row * kColourRowBytes + (static_cast<int64_t>(level) * kColoursPerLevel + slot) * 4;
}
constexpr int64_t themeWidthOffset(int64_t row, int32_t byteIndex, int32_t level)
{
    return row * kWidthRowBytes + static_cast<int64_t>(level) * kWidthBytesPerLevel + byteIndex;
}

}  // namespace navi::theme

#endif
