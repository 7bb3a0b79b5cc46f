/*
 * Theme reader (THEME_*): reads one day or night set of a theme file into the
 * palette state (mappalette.h) and answers the drawers' colour and width
 * reads by key at the main view's scale level. The byte layout is
 * theme_format.h's.
 *
 * A file is checked whole before anything of it is used: the header, the
 * index table, and every set's N and M against the file's length, every set
 * having the first set's counts and M equal to N. The chosen set is copied
 * into new rows, which replace the old ones only when everything succeeded,
 * so a refused file leaves the set in force that drawers read before.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/theme_format.h"

using namespace navi::theme;

namespace {

// The loaded rows; the palette state points into them.
std::vector<uint8_t> s_widthRows;
std::vector<uint8_t> s_colourRows;

// The version text whose layout this reader was written for.
constexpr char kBaseVersion[] = "7.1.0";

int32_t theme_Le32(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                                static_cast<uint32_t>(bytes[at + 2]) << 16 |
                                static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// The header and the position of every set of a checked file.
struct ThemeFile {
    char version[kVersionBytes + 1] = {};
    int32_t themeCount = 0;
    bool indexTable = false;
    int16_t rowIndex[kIndexTableEntries] = {};
    int32_t rowCount = 0;   // N (= M) of every set
    size_t firstSet = 0;
};

// Checks a whole file image; GTHEME_OK or the failure code.
int32_t theme_Check(std::span<const uint8_t> image, ThemeFile &file)
{
    if (image.size() < static_cast<size_t>(kIndexTableOffset)) {
        return GTHEME_ERR_ARGUMENT;
    }
    std::memcpy(file.version, image.data(), kVersionBytes);
    file.version[kVersionBytes] = '\0';
    file.themeCount = theme_Le32(image, kCountOffset);
    if (file.themeCount < 1) {
        return GTHEME_ERR_ARGUMENT;
    }
    file.indexTable = themeHasIndexTable(file.version);
    file.firstSet = static_cast<size_t>(file.indexTable ? kSetsWithTable : kSetsWithoutTable);
    if (image.size() < file.firstSet) {
        return GTHEME_ERR_ARGUMENT;
    }
    if (file.indexTable) {
        for (int32_t i = 0; i < kIndexTableEntries; ++i) {
            const size_t at = static_cast<size_t>(kIndexTableOffset + 2 * i);
            file.rowIndex[i] = static_cast<int16_t>(image[at] | image[at + 1] << 8);
        }
    }
    // Every set, each found from the counts of the sets before it.
    const int64_t sets = 2 * static_cast<int64_t>(file.themeCount);
    uint64_t at = file.firstSet;
    for (int64_t k = 0; k < sets; ++k) {
        if (at + kNameBytes + 4 > image.size()) {
            return GTHEME_ERR_FILE;
        }
        const int32_t n = theme_Le32(image, at + kNameBytes);
        if (n < 1) {
            return GTHEME_ERR_ARGUMENT;
        }
        const uint64_t mAt = at + kNameBytes + 4 + static_cast<uint64_t>(n) * kWidthRowBytes;
        if (mAt + 4 > image.size()) {
            return GTHEME_ERR_FILE;
        }
        const int32_t m = theme_Le32(image, mAt);
        if (m < 1 || m != n || (k > 0 && n != file.rowCount)) {
            return GTHEME_ERR_FILE;
        }
        file.rowCount = n;
        at += static_cast<uint64_t>(themeSetBytes(n, m));
        if (at > image.size()) {
            return GTHEME_ERR_FILE;
        }
    }
    return GTHEME_OK;
}

size_t theme_SetOffset(const ThemeFile &file, int64_t set)
{
    return file.firstSet + static_cast<size_t>(set * themeSetBytes(file.rowCount, file.rowCount));
}

// A theme file mapped for one load: a load checks the heads of every set and
// copies one set out of a file that holds all of them (some 780 KB for
// 24 sets), so only the pages it looks at are read. Theme files are
// resources that nothing rewrites while the engine runs, and the view lives
// no longer than the call that opened it. Empty when the file cannot be
// opened or mapped.
class ThemeImage {
public:
    explicit ThemeImage(const GCHAR *path) { opened_ = path != nullptr && Gfmap(path, &view_) == 0; }
    ~ThemeImage() { Gfunmap(&view_); }
    ThemeImage(const ThemeImage &) = delete;
    ThemeImage &operator=(const ThemeImage &) = delete;
    bool opened() const { return opened_; }
    std::span<const uint8_t> bytes() const { return {view_.data, view_.size}; }

private:
    tagGFILEMAP view_{};
    bool opened_ = false;
};

int32_t theme_Level()
{
    if (g_pstViewData == nullptr) {
        return 0;
    }
    return std::clamp(g_pstViewData->lScaleLevel, 0, kLevels - 1);
}

// Row of a key in the loaded set, or -1.
int32_t theme_Row(int32_t key, int32_t rowCount)
{
    const int32_t row = g_n8Version == 1 ? g_pstMapPalette->asRowIndex[GetPaletteIndex(key)] : key;
    return row >= 0 && row < rowCount ? row : -1;
}

bool theme_Loaded() { return g_pstMapPalette != nullptr && g_pstMapPalette->pucColourRows != nullptr; }

// Weight of a version text: up to three numbers split at ' ' or '.'.
int64_t theme_VersionWeight(const char *text)
{
    int64_t numbers[3] = {0, 0, 0};
    int32_t count = 0;
    bool inNumber = false;
    for (int32_t i = 0; i < kVersionBytes && text[i] != '\0' && count < 3; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            numbers[count] = std::min<int64_t>(numbers[count] * 10 + (c - '0'), 1000000);
            inNumber = true;
        } else if (c == '.' || c == ' ') {
            if (inNumber) {
                ++count;
            }
            inNumber = false;
        } else {
            break;
        }
    }
    const int64_t major = numbers[0];
    const int64_t minor = numbers[1];
    return major / 10 * 100000 + major % 10 * 10000 + minor / 10 * 1000 + minor % 10 * 100 + numbers[2];
}

}  // namespace

int8_t g_n8Version = 0;

int32_t GetPaletteIndex(int32_t key)
{
    // The key table holds key k at k + 1 for the drawers' keys; every other
    // key finds no entry and takes position 0.
    return themeKeyPosition(key);
}

int32_t THEME_LoadImage(const uint8_t *image, size_t size, int32_t mode, int32_t themeIndex)
{
    if (g_pstMapPalette == nullptr || (mode != 0 && mode != 1) || themeIndex < 0 ||
        (image == nullptr && size != 0)) {
        return GTHEME_ERR_ARGUMENT;
    }
    const std::span<const uint8_t> bytes(image, size);
    ThemeFile file;
    const int32_t checked = theme_Check(bytes, file);
    if (checked != GTHEME_OK) {
        return checked;
    }
    if (themeIndex >= file.themeCount) {
        return GTHEME_ERR_ARGUMENT;
    }
    const size_t set = theme_SetOffset(file, 2 * static_cast<int64_t>(themeIndex) + mode);
    const size_t widthBytes = static_cast<size_t>(file.rowCount) * kWidthRowBytes;
    const size_t colourBytes = static_cast<size_t>(file.rowCount) * kColourRowBytes;
    const uint8_t *widthAt = bytes.data() + set + kNameBytes + 4;
    const uint8_t *colourAt = widthAt + widthBytes + 4;
    std::vector<uint8_t> widths;
    std::vector<uint8_t> colours;
    try {
        widths.assign(widthAt, widthAt + widthBytes);
        colours.assign(colourAt, colourAt + colourBytes);
    } catch (const std::bad_alloc &) {
        return GTHEME_ERR_MEMORY;
    }

    // Everything is read: the new set replaces the old one.
    tagGMAPPALETTE &pal = *g_pstMapPalette;
    s_widthRows.swap(widths);
    s_colourRows.swap(colours);
    std::memcpy(pal.szVersion, file.version, sizeof(pal.szVersion));
    pal.szVersion[sizeof(pal.szVersion) - 1] = '\0';
    pal.lThemeCount = file.themeCount;
    std::memcpy(pal.asRowIndex, file.rowIndex, sizeof(pal.asRowIndex));
    g_n8Version = file.indexTable ? 1 : 0;
    std::memcpy(pal.szSetName, bytes.data() + set, sizeof(pal.szSetName));
    pal.szSetName[sizeof(pal.szSetName) - 1] = '\0';
    pal.lWidthRowCount = file.rowCount;
    pal.pucWidthRows = s_widthRows.data();
    pal.lColourRowCount = file.rowCount;
    pal.pucColourRows = s_colourRows.data();
    return GTHEME_OK;
}

int32_t THEME_Load(const GCHAR *path, int32_t mode, int32_t themeIndex)
{
    if ((mode != 0 && mode != 1) || themeIndex < 0) {
        return GTHEME_ERR_ARGUMENT;
    }
    const ThemeImage image(path);
    if (!image.opened()) {
        return GTHEME_ERR_FILE;
    }
    return THEME_LoadImage(image.bytes().data(), image.bytes().size(), mode, themeIndex);
}

int32_t THEME_UnLoad(void)
{
    if (g_pstMapPalette != nullptr) {
        g_pstMapPalette->pucWidthRows = nullptr;
        g_pstMapPalette->pucColourRows = nullptr;
        g_pstMapPalette->lWidthRowCount = 0;
        g_pstMapPalette->lColourRowCount = 0;
    }
    std::vector<uint8_t>().swap(s_widthRows);
    std::vector<uint8_t>().swap(s_colourRows);
    return 0;
}

int32_t THEME_GetThemeNameList(int32_t mode, tagGPALETTEITEM *entries)
{
    if (mode < 0 || mode > 1 || entries == nullptr || g_pstMapPalette == nullptr) {
        return 1;
    }
    const tagGMAPPALETTE &pal = *g_pstMapPalette;
    GCHAR path[2 * GPALETTE_PATH_UNITS];
    Gstrlcpy(path, pal.szThemeDir, 2 * GPALETTE_PATH_UNITS);
    Gstrlcat(path, pal.szThemeFile, 2 * GPALETTE_PATH_UNITS);
    const ThemeImage image(path);
    ThemeFile file;
    if (!image.opened() || theme_Check(image.bytes(), file) != GTHEME_OK) {
        return -1;
    }
    for (int32_t t = 0; t < pal.lThemeCount; ++t) {
        tagGPALETTEITEM &item = entries[t];
        std::memset(&item, 0, sizeof(item));
        item.lIndex = t;
        if (t >= file.themeCount) {
            continue;
        }
        const uint8_t *name = image.bytes().data() + theme_SetOffset(file, 2 * static_cast<int64_t>(t) + mode);
        for (int32_t i = 0; i < kNameBytes && name[i] != 0; ++i) {
            item.szName[i] = name[i];
        }
    }
    return 0;
}

int32_t THEME_GetRGBA(int32_t key, int32_t slot, tagGRGBA *out)
{
    tagGRGBA colour = {0, 0, 0, 0};
    int32_t row = -1;
    if (theme_Loaded() && slot >= 0 && slot < kColoursPerLevel) {
        row = theme_Row(key, g_pstMapPalette->lColourRowCount);
    }
    if (row < 0) {
        if (out != nullptr) {
            *out = colour;
        }
        return 0;
    }
    std::memcpy(&colour, g_pstMapPalette->pucColourRows + themeColourOffset(row, slot, theme_Level()), 4);
    int32_t result = colour.r | colour.g << 8 | colour.b << 16 | static_cast<int32_t>(static_cast<uint32_t>(colour.a) << 24);
    if (g_pstViewData != nullptr && g_pstViewData->stFrame.bGray != 0) {
        const auto gray = static_cast<uint8_t>(0.5 * colour.r + 0.3 * colour.g + 0.2 * colour.b);
        colour.r = colour.g = colour.b = gray;
        result = gray;
    }
    if (out != nullptr) {
        *out = colour;
    }
    return result;
}

int32_t THEME_GetLineWidth(int32_t key, int32_t byteIndex)
{
    if (!theme_Loaded() || byteIndex < 0 || byteIndex >= kWidthBytesPerLevel) {
        return 0;
    }
    const int32_t row = theme_Row(key, g_pstMapPalette->lWidthRowCount);
    if (row < 0) {
        return 0;
    }
    return g_pstMapPalette->pucWidthRows[themeWidthOffset(row, byteIndex, theme_Level())];
}

int32_t THEME_SetRGBA(int32_t slot, int32_t key, int32_t *rgba, int32_t allLevels)
{
    if (rgba == nullptr || !theme_Loaded() || slot < 0 || slot >= kColoursPerLevel) {
        return 1;
    }
    const int32_t row = theme_Row(key, g_pstMapPalette->lColourRowCount);
    if (row < 0) {
        return 1;
    }
    uint8_t *rows = s_colourRows.data();
    if (allLevels == 1) {
        for (int32_t level = 0; level < kLevels; ++level) {
            std::memcpy(rows + themeColourOffset(row, slot, level), rgba, 4);
        }
    }
    std::memcpy(rows + themeColourOffset(row, slot, theme_Level()), rgba, 4);
    return 0;
}

void THEME_SetLineWidth(const char *style, int32_t key, int32_t value, int32_t allLevels)
{
    // The byte of the row comes as the first character of style.
    if (style == nullptr || !theme_Loaded()) {
        return;
    }
    const int32_t byteIndex = static_cast<uint8_t>(style[0]);
    const int32_t row = theme_Row(key, g_pstMapPalette->lWidthRowCount);
    if (byteIndex >= kWidthBytesPerLevel || row < 0) {
        return;
    }
    uint8_t *rows = s_widthRows.data();
    const auto byte = static_cast<uint8_t>(value);
    if (allLevels == 1) {
        for (int32_t level = 0; level < kLevels; ++level) {
            rows[themeWidthOffset(row, byteIndex, level)] = byte;
        }
    } else {
        rows[themeWidthOffset(row, byteIndex, theme_Level())] = byte;
    }
    MAPPUB_SetGGIFont();
}

int32_t THEME_GetVersionCompare(const GCHAR *path, int32_t *comparison)
{
    if (path == nullptr || comparison == nullptr) {
        return 1;
    }
    static const GCHAR kReadMode[] = {'r', 'b', 0};
    GFILE *f = Gfopen(path, kReadMode);
    if (f == nullptr) {
        return -1;
    }
    char version[kVersionBytes + 1] = {};
    const int32_t got = Gfread(version, kVersionBytes, f);
    Gfclose(f);
    if (got != kVersionBytes) {
        return -1;
    }
    if (std::strstr(version, kBaseVersion) != nullptr) {
        *comparison = 1;
    } else {
        *comparison = theme_VersionWeight(version) > theme_VersionWeight(kBaseVersion) ? 2 : 0;
    }
    return 0;
}
