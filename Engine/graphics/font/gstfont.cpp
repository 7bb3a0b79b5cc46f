/*
 * Stroke-font engine (see gstfont.h): the STCF file and the STI_* text
 * operations.
 *
 * Loading checks every table of the header against the file length (table
 * offsets and sizes, the UTF-16 table, the width tables, the counts derived
 * from them), so that later lookups need only index checks; outline and
 * composition bytes are read through the rasteriser's bounded reader.
 */
#include "Engine/graphics/font/gstfont.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/font/gstrast.h"

// Loads a stroke font file whole into memory, checks its header and tables, and answers width and
// drawing requests from it. LoadFont reads the file and has St_GetFontStates build a record of
// pointers into that buffer; both are then kept in globals until ReleaseFont. A character travels
// from code unit to word number through the UTF-16 table, then through St_GetWordID to a class and
// an index within that class. Since the record points into the image instead of copying it, the
// image must live at least as long as the record.
uint8_t *stf_pfontbuf = nullptr;
tagSTFONTSTATES *stf_pfont_states = nullptr;
tagSTLOGFONT g_STLogFont = {64, 64, 2, 16, 0, -1, 1, -1, -1, 0, 0};

namespace {

constexpr uint32_t kMaxFontFile = 64u << 20;  // a stroke font is a few megabytes at most
uint32_t s_fontSize = 0;

// Reads little-endian byte by byte, so the offset need not be aligned: 34 12 00 00 (hex) gives
// 0x1234. There is no bounds check; the caller must know that four bytes are there.
uint32_t word32(const uint8_t *image, uint32_t at)
{
    return static_cast<uint32_t>(image[at]) | (static_cast<uint32_t>(image[at + 1]) << 8) |
           (static_cast<uint32_t>(image[at + 2]) << 16) | (static_cast<uint32_t>(image[at + 3]) << 24);
}

// True when [offset, offset + bytes) lies inside the image.
bool inside(uint64_t offset, uint64_t bytes, uint32_t size) { return offset <= size && bytes <= size - offset; }

// Low byte first, the order in which St_CodeToWordno puts the unit together again.
void codeBytes(uint16_t code, uint8_t out[2])
{
    out[0] = static_cast<uint8_t>(code & 0xFF);
    out[1] = static_cast<uint8_t>(code >> 8);
}

}  // namespace

/* ---- File ---------------------------------------------------------------------------- */

int32_t St_InitFontStates(const uint8_t *image, uint32_t size, tagSTFONTSTATES *st)
{
    if (st == nullptr)
        return 0;
    // Cleared before the first check, so a failed call leaves null pointers and zero counts.
    std::memset(st, 0, sizeof(*st));
    // The size test has to come before the word32 calls below, which read the header unchecked.
    if (image == nullptr || size < STF_HEADER_SIZE || std::memcmp(image, "STCF", 4) != 0)
        return 0;
    const uint32_t mode = word32(image, 136);
    const uint32_t ideoIndex = word32(image, 140);
    const uint32_t comps = word32(image, 144);
    const uint32_t outlineTable = word32(image, 148);
    const uint32_t outlineData = word32(image, 152);
    const uint32_t symStart = word32(image, 156);
    const uint32_t halfStart = word32(image, 160);
    const uint32_t unicode = word32(image, 164);
    const uint32_t ideoBytes = word32(image, 168);
    const uint32_t tableBytes = word32(image, 176);
    const uint32_t subtract = word32(image, 184);

    // An outline entry takes three bytes; a remainder is ignored.
    const uint32_t entries = tableBytes / 3;
    if (!inside(outlineTable, static_cast<uint64_t>(entries) * 3, size) || outlineTable == 0)
        return 0;
    if (outlineData == 0 || outlineData >= size)
        return 0;
    // Symbol entries start no later than the half-width ones, and both starts lie within the
    // table, so the pointers derived from them below stay inside the image.
    if (halfStart > entries || symStart > halfStart)
        return 0;
    // The entries from halfStart to the end are divided into half-width sets. At least one is
    // required, because St_GetCharWidth falls back to set 1.
    const uint32_t sets = (entries - halfStart) / STF_HALF_PER_SET;
    if (sets == 0)
        return 0;
    if (!inside(STF_WIDTH_TABLE_OFFSET, static_cast<uint64_t>(sets) * STF_HALF_PER_SET * 4, size))
        return 0;
    // The table is optional: with offset 0, St_CodeToWordno answers STF_NO_CHAR to every request.
    if (unicode != 0 && !inside(unicode, static_cast<uint64_t>(STF_UNICODE_ENTRIES) * 2, size))
        return 0;
    // Guards the unsigned subtraction below against wrapping. With 30 index bytes and 4 to
    // subtract, 30 / 3 - 4 leaves 6 ideographs.
    if (ideoBytes / 3 < subtract)
        return 0;
    const uint32_t ideographs = ideoBytes / 3 - subtract;
    if (ideographs > 0 && (!inside(ideoIndex, ideoBytes, size) || comps >= size))
        return 0;
    if (entries > INT32_MAX || ideographs > INT32_MAX)
        return 0;

    // The widths are copied out as native integers, since the table in the image is little-endian
    // bytes. This is the only memory the record owns.
    auto *tables = static_cast<int32_t(*)[STF_HALF_PER_SET]>(Gmalloc(sizeof(int32_t) * STF_HALF_PER_SET * sets));
    if (tables == nullptr)
        return 0;
    for (uint32_t s = 0; s < sets; ++s)
        for (uint32_t i = 0; i < STF_HALF_PER_SET; ++i)
            tables[s][i] = static_cast<int32_t>(word32(image, STF_WIDTH_TABLE_OFFSET + (s * STF_HALF_PER_SET + i) * 4));

    st->nFontMode = static_cast<int32_t>(mode);
    st->pOutlineTable = image + outlineTable;
    st->pHalfEntries = st->pOutlineTable + static_cast<size_t>(halfStart) * 3;
    st->pSymbolEntries = st->pOutlineTable + static_cast<size_t>(symStart) * 3;
    st->nIdeographCount = static_cast<int32_t>(ideographs);
    st->pUnicodeTable = unicode != 0 ? image + unicode : nullptr;
    st->nHalfSetCount = static_cast<int32_t>(sets);
    st->pWidthTables = tables;
    // These offsets are optional: zero or one past the end gives a null pointer instead of failing
    // the load. Only the start is checked, not a length.
    for (int i = 0; i < 4; ++i) {
        const uint32_t off = word32(image, 192 + 4 * static_cast<uint32_t>(i));
        st->apOtherTables[i] = (off != 0 && off < size) ? image + off : nullptr;
    }
    st->pOutlineData = image + outlineData;
    st->pIdeographIndex = ideographs > 0 ? image + ideoIndex : nullptr;
    st->pCompositions = ideographs > 0 ? image + comps : nullptr;
    st->nOutlineCount = static_cast<int32_t>(entries);
    st->pImage = image;
    st->nImageSize = size;
    st->nSymbolStart = symStart;
    st->nHalfStart = halfStart;
    st->nIdeographIndexBytes = ideoBytes;
    return 1;
}

// On failure the image is left untouched and stays the caller's to free; LoadFont relies on this.
tagSTFONTSTATES *St_GetFontStates(const uint8_t *image, uint32_t size)
{
    auto *st = static_cast<tagSTFONTSTATES *>(Gmalloc(sizeof(tagSTFONTSTATES)));
    if (st == nullptr)
        return nullptr;
    if (St_InitFontStates(image, size, st) == 0) {
        Gfree(st);
        return nullptr;
    }
    return st;
}

// Frees the record and its width tables, but not the image they were built from.
void St_DestoryFontStates(tagSTFONTSTATES *states)
{
    if (states == nullptr)
        return;
    Gfree(states->pWidthTables);
    Gfree(states);
}

int32_t St_GetFontMode(const tagSTFONTSTATES *states) { return states == nullptr ? -1 : states->nFontMode; }
int32_t St_GetFontHalfFhNum(const tagSTFONTSTATES *states) { return states == nullptr ? -1 : states->nHalfSetCount; }

// Serves code type 2 only, two bytes with the low one first. Bytes 44 00 (hex) form unit 68, whose
// word number is read from table bytes 136 and 137.
int32_t St_CodeToWordno(const uint8_t *chars, int32_t codeType, const tagSTFONTSTATES *states)
{
    if (chars == nullptr || states == nullptr || codeType != 2 || states->pUnicodeTable == nullptr)
        return STF_NO_CHAR;
    const uint32_t unit = static_cast<uint32_t>(chars[0]) | (static_cast<uint32_t>(chars[1]) << 8);
    const uint8_t *p = states->pUnicodeTable + 2 * static_cast<size_t>(unit);
    return p[0] | (p[1] << 8);
}

// Turns a word number into a class and an index counted from 0 within that class. The numbering
// depends on the font mode; numbers in no range, and modes other than 0 to 4 and 6, give
// STF_CLASS_NONE and -1.
int32_t St_GetWordID(int32_t w, int32_t *wordClass, const tagSTFONTSTATES *states)
{
    int32_t cls = STF_CLASS_NONE;
    int32_t index = -1;
    const int32_t mode = states == nullptr ? -1 : states->nFontMode;
    if (w != STF_NO_CHAR && states != nullptr && mode >= 0 && mode <= 6 && mode != 5) {
        // The half-width range is the same in each accepted mode: 3 to 226 become 0 to 223.
        if (w >= 3 && w <= 226) {
            cls = STF_CLASS_HALF;
            index = w - 3;
        } else if (mode == 0) {
            // Three separate ranges are closed up into one run of indexes: 7073 to 7730 give 0 to
            // 657, 7827 to 7920 give 658 to 751, and 8017 to 8110 give 752 to 845.
            if (w >= 7073 && w <= 7730) {
                cls = STF_CLASS_SYMBOL;
                index = w - 7073;
            } else if (w >= 7827 && w <= 7920) {
                cls = STF_CLASS_SYMBOL;
                index = w - 7169;
            } else if (w >= 8017 && w <= 8110) {
                cls = STF_CLASS_SYMBOL;
                index = w - 7265;
            } else if (w >= 8687) {
                // Ideographs lie in rows of 190 numbers, of which only the last 94 count. 8783
                // gives u = 96 and index 0; 8973 gives u = 286, row 1, remainder 96 and index 94.
                // The limit 13679 ends row 71, whose last index is 6767.
                const int32_t u = w - 8687;
                const int32_t r = u % 190;
                if (u <= 13679 && r >= 96) {
                    cls = STF_CLASS_IDEOGRAPH;
                    index = (u / 190) * 94 + r - 96;
                }
            }
        } else if (mode == 1 || mode == 2) {
            // The ideographs come in pieces around the symbols: 993 to 7072 give 0 to 6079, and
            // 8111 carries on at 6080. Numbers 22463 to 22556 have no class, and their indexes are
            // skipped, not closed up.
            if (w >= 7073 && w <= 8110) {
                cls = STF_CLASS_SYMBOL;
                index = w - 7073;
            } else if (w >= 993 && w <= 7072) {
                cls = STF_CLASS_IDEOGRAPH;
                index = w - 993;
            } else if ((w >= 8111 && w <= 22462) || w >= 22557) {
                cls = STF_CLASS_IDEOGRAPH;
                index = w - 2031;
            }
        } else {  // modes 3, 4, 6
            if (w >= 1000 && w <= 2999) {
                cls = STF_CLASS_SYMBOL;
                index = w - 1000;
            } else if (w >= 3000) {
                cls = STF_CLASS_IDEOGRAPH;
                index = w - 3000;
            }
        }
        // An ideograph the font does not hold counts as no character, which keeps the index within
        // the ideograph table.
        if (cls == STF_CLASS_IDEOGRAPH && index >= states->nIdeographCount) {
            cls = STF_CLASS_NONE;
            index = -1;
        }
    }
    if (wordClass != nullptr)
        *wordClass = cls;
    return cls == STF_CLASS_NONE ? -1 : index;
}

// Narrows the width in place for half-width characters; others keep the full cell. Sizes outside 5
// to 100 are left as they are, and the height is checked but never changed.
void St_GetCharWidth(int32_t *width, int32_t *height, const uint8_t *chars, int32_t codeType, int32_t halfSet,
                     const tagSTFONTSTATES *states)
{
    if (width == nullptr || height == nullptr || states == nullptr)
        return;
    if (*width < 5 || *width > 100 || *height < 5 || *height > 100)
        return;
    int32_t cls = STF_CLASS_NONE;
    const int32_t index = St_GetWordID(St_CodeToWordno(chars, codeType, states), &cls, states);
    if (cls != STF_CLASS_HALF || index < 0)
        return;
    // Sets are numbered from 1; a number out of range means the first.
    if (halfSet < 1 || halfSet > states->nHalfSetCount)
        halfSet = 1;
    // Table widths are in 128ths of the cell: a cell of 24 with entry 64 gives 12. The entry comes
    // from the file, hence the 64-bit product and the clamp to 0..cell width.
    const int64_t w = (static_cast<int64_t>(*width) * states->pWidthTables[halfSet - 1][index]) >> 7;
    *width = static_cast<int32_t>(std::clamp<int64_t>(w, 0, *width));
}

// The ratio is in 128ths and can only narrow: width 20 with ratio 96 gives 15, while 128 or more
// leaves 20. Ratio 0 means no change.
void St_GetEmbeddingCharW(int32_t *width, int32_t height, uint8_t ratio)
{
    (void)height;
    if (width == nullptr || ratio == 0)
        return;
    *width = std::min(*width, *width * ratio / 128);
}

int32_t LoadFont(const GCHAR *path)
{
    // A loaded font is kept whatever path is passed; switching fonts takes a ReleaseFont first.
    if (stf_pfontbuf != nullptr && stf_pfont_states != nullptr)
        return 1;
    if (path == nullptr)
        return 0;
    static const GCHAR kMode[] = {'r', 'b', 0};
    GFILE *f = Gfopen(path, kMode);
    if (f == nullptr)
        return 0;
    int32_t ok = 0;
    if (Gfseek(f, 0, GFILE_SEEK_END) == 0) {
        const int32_t size = Gftell(f);
        if (size >= STF_HEADER_SIZE && static_cast<uint32_t>(size) <= kMaxFontFile && Gfseek(f, 0, GFILE_SEEK_SET) == 0) {
            auto *buf = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(size)));
            // A short read counts as failure, as the table checks rely on the full length.
            if (buf != nullptr && Gfread(buf, size, f) == size) {
                tagSTFONTSTATES *st = St_GetFontStates(buf, static_cast<uint32_t>(size));
                if (st != nullptr) {
                    stf_pfontbuf = buf;
                    stf_pfont_states = st;
                    s_fontSize = static_cast<uint32_t>(size);
                    // The buffer now belongs to stf_pfontbuf; clearing the local pointer keeps the
                    // Gfree below from releasing it. On failure that Gfree drops it and the
                    // globals stay unset.
                    buf = nullptr;
                    ok = 1;
                }
            }
            Gfree(buf);
        }
    }
    Gfclose(f);
    return ok;
}

// The record's pointers lead into the buffer, so both go together. Clearing them lets LoadFont
// load again.
void ReleaseFont(void)
{
    St_DestoryFontStates(stf_pfont_states);
    stf_pfont_states = nullptr;
    Gfree(stf_pfontbuf);
    stf_pfontbuf = nullptr;
    s_fontSize = 0;
}

// Draws one character with the settings in lf through the rasteriser. The buffer is the caller's
// and its size is not checked here; a null argument returns 0.
int32_t GetCharData(int32_t *width, int32_t *height, const uint8_t *chars, uint8_t *buffer, const tagSTLOGFONT *lf)
{
    if (width == nullptr || height == nullptr || chars == nullptr || buffer == nullptr || lf == nullptr)
        return 0;
    return St_Maindraw(width, height, chars, lf->nCodeType, lf->nHalfSet, stf_pfont_states, buffer, lf->nLevels,
                       lf->nColorIndex, lf->nBackground, lf->nOutlineColor, lf->nWordCache, lf->nEffects, lf->nMargin);
}

// Packs the height into the upper 16 bits and the summed width into the lower: two characters of
// 12 at height 24 give 24 * 65536 + 24 = 1572888. Without a loaded font each character counts as
// fontWidth.
int32_t GetTextWidth(const GCHAR *text, int32_t count, int32_t fontWidth, int32_t fontHeight, int32_t codeType,
                     int32_t halfSet)
{
    if (text == nullptr)
        return 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Fresh copies for each character, because St_GetCharWidth changes the width in place.
        int32_t w = fontWidth, h = fontHeight;
        if (text[i] != STF_NO_CHAR) {
            uint8_t chars[2];
            codeBytes(text[i], chars);
            St_GetCharWidth(&w, &h, chars, codeType, halfSet, stf_pfont_states);
        }
        sum += w;
    }
    // Widths are 16 bits wide in the packed result: saturate rather than wrap.
    const int32_t width = static_cast<int32_t>(std::min<int64_t>(sum, 0xFFFF));
    // A width of zero is returned bare, without the height, so empty text gives plain 0.
    return width > 0 ? static_cast<int32_t>((static_cast<uint32_t>(fontHeight & 0xFFFF) << 16) | static_cast<uint32_t>(width))
                     : width;
}

