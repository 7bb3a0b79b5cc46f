/*
 * The shared half of the kernel's index module (see poi_se_idx_common.h):
 * keyword forms, the area's tables, and the checked index reads through the
 * data layer.
 */
#include "Engine/poi/poi_se_idx_common.h"

#include <algorithm>
#include <cstring>

#include "Engine/data/dbl_poil.h"
#include "Engine/poi/poi_parser.h"
#include "Engine/poi/poil_db_area.h"

namespace poi_idx {

namespace {

// Stays set once a read fails where the index should hold data. Only resetFailure clears it here,
// so a search that wants its own answer from failed() must reset it before its first read.
bool g_failed = false;

const GCHAR kWordSeparators[] = {u' ', u'(', u')', 0};

bool isDigit(GCHAR c) { return c >= u'0' && c <= u'9'; }
bool isLetter(GCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Value-initialised, so a key, count or offset the caller doesn't set is zero rather than stack
// garbage.
tagPOILREQUEST request(int32_t id, int32_t code)
{
    tagPOILREQUEST r{};
    r.lObjType = POIL_OBJ_POI;
    r.lDataId = id;
    r.lAdCode = code;
    return r;
}

// Both outputs are cleared before the call, so a failed read leaves no stale pointer or size. A
// positive return with a null pointer or zero size still counts as failure.
bool read(const tagPOILREQUEST &r, void **out, int32_t *size)
{
    *out = nullptr;
    *size = 0;
    return dbl_poil_GetSearchData(&r, out, size) > 0 && *out != nullptr && *size > 0;
}

// The two fields are copied with memcpy because the returned bytes need not be aligned for
// int32_t. On false, count and offset are left untouched.
bool entryOf(const tagPOILREQUEST &r, int32_t *count, int32_t *offset)
{
    void *out = nullptr;
    int32_t size = 0;
    if (!read(r, &out, &size) || size < POILIDX_ENTRY_BYTES) return false;
    std::memcpy(count, static_cast<const uint8_t *>(out) + POILIDX_ENTRY_COUNT_AT, sizeof *count);
    std::memcpy(offset, static_cast<const uint8_t *>(out) + POILIDX_ENTRY_OFFSET_AT, sizeof *offset);
    return true;
}

}  // namespace

int32_t unitsOf(const GCHAR *text, int32_t cap)
{
    int32_t n = 0;
    while (text != nullptr && n < cap && text[n] != 0) ++n;
    return n;
}

int32_t language() { return g_pstPoiConfig != nullptr ? g_pstPoiConfig->lLanguage : POI_LANG_SIMPLIFIED; }

uint32_t *combination() { return reinterpret_cast<uint32_t *>(g_pstPoiParams->pucIndexData); }

int32_t *groupCounts() { return reinterpret_cast<int32_t *>(g_pstPoiParams->pucIndexBuffer); }

bool failed() { return g_failed; }
void resetFailure() { g_failed = false; }
void markFailed() { g_failed = true; }

bool Keyword::load(const GCHAR *source)
{
    length = unitsOf(source, POI_KEYWORD_UNITS - 1);
    if (length > 0) std::memcpy(text, source, sizeof(GCHAR) * static_cast<size_t>(length));
    text[length] = 0;
    return length >= 1;
}

// Upper-casing comes before the copy, so raw and conv share the same letters and differ only where
// poi_parser_ConDigital2FstPy changes conv. units() needs both: raw tells digits from letters,
// conv supplies the converted neighbour of a letter.
bool PinyinKeyword::load(const GCHAR *source)
{
    length = unitsOf(source, POI_KEYWORD_UNITS - 1);
    if (length > 0) std::memcpy(raw, source, sizeof(GCHAR) * static_cast<size_t>(length));
    raw[length] = 0;
    poi_parser_MakeUpper(raw, length);
    std::memcpy(conv, raw, sizeof raw);
    poi_parser_ConDigital2FstPy(conv, length);
    return length >= 1;
}

// Cuts the keyword into index keys of one digit or two characters. offset is the distance from the
// previous key's start to this one's, step the units consumed. ABCD gives AB (offset 0) and CD
// (offset 2). ABC gives AB and then BC at offset 1, since a lone last letter is paired with the
// letter before it.
void PinyinKeyword::units(PinyinUnits *out) const
{
    out->count = 0;
    const int32_t m = length;
    int32_t previous = 0;
    for (int32_t w = 0; w < m && out->count < POI_KEYWORD_UNITS;) {
        PinyinUnit u;
        u.offset = previous;
        if (w < m - 1) {
            if (isDigit(raw[w])) {
                u.first = raw[w];
                u.step = 1;
            } else if (!isDigit(raw[w + 1])) {
                u.first = raw[w];
                u.second = raw[w + 1];
                u.step = 2;
            } else {
                u.first = raw[w];
                u.second = conv[w + 1];
                u.step = 1;
            }
        } else if (isDigit(raw[w]) || m < 2) {
            u.first = raw[w];
            // A last letter after a digit pairs with that digit's converted form. For 1A the keys
            // are 1 and then conv[0] with A; both start at the same unit, hence offset 0 instead
            // of the previous step.
            u.step = 1;
        } else if (isDigit(raw[m - 2])) {
            u.first = conv[m - 2];
            u.second = raw[m - 1];
            u.step = 2;
            u.offset = 0;
        } else {
            u.first = raw[m - 2];
            u.second = raw[m - 1];
            u.step = 2;
            u.offset = 1;
        }
        out->unit[out->count++] = u;
        previous = u.step;
        // step is at least 1, so the loop always advances. For the overlapping last pair it
        // carries w past the end, which finishes the loop.
        w += u.step;
    }
}

// False means an empty or null keyword; the word split hasn't run then, so words, ends and
// wordCount may be used only after true.
bool EnglishKeyword::load(const GCHAR *source)
{
    length = unitsOf(source, POI_KEYWORD_UNITS - 1);
    if (length > 0) std::memcpy(text, source, sizeof(GCHAR) * static_cast<size_t>(length));
    text[length] = 0;
    if (length < 1) return false;
    poi_parser_MakeLower(text, length);
    poi_parser_DivideWord(text, length, kWordSeparators, words, POI_KEYWORD_UNITS + 1, ends, &wordCount);
    return true;
}

// ends[w] is the index just past word w, and one unit separates neighbouring words. With ends 3
// and 8, word 1 starts at 4 and has 4 units. out must hold POI_KEYWORD_UNITS units; an index out
// of range yields an empty string and 0.
int32_t EnglishKeyword::word(int32_t w, GCHAR *out) const
{
    out[0] = 0;
    if (w < 0 || w >= wordCount) return 0;
    const int32_t from = w == 0 ? 0 : ends[w - 1] + 1;
    const int32_t n = std::clamp(static_cast<int32_t>(ends[w]) - from, 0, POI_KEYWORD_UNITS - 1);
    std::memcpy(out, words + from, sizeof(GCHAR) * static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

// True needs a count of at least 2. A count of 1 returns false although out->count and out->word
// are filled in. The Contain mode uses match mode 0 on both paths; otherwise the current word uses
// 1 and other words use 2.
bool lookupWord(const EnglishKeyword &kw, int32_t w, bool current, WordMode mode, WordLookup *out)
{
    GCHAR text[POI_KEYWORD_UNITS];
    out->count = 0;
    if (kw.word(w, text) < 1) return false;
    if (current) {
        const int32_t m = mode == WordMode::Contain ? 0 : 1;
        out->word[0] = -1;
        out->count = std::clamp(dbl_poil_GetEngKeyMatchWordIdx(0, text, m, out->word, POI_IDX_WORD_LOOKUPS), 0,
                                POI_IDX_WORD_LOOKUPS);
    } else {
        int16_t found[POI_IDX_WORD_LOOKUPS] = {};
        const int32_t m = mode == WordMode::Contain ? 0 : 2;
        out->count = std::clamp(dbl_poil_GetEngKeyMatchWordIdx(0, text, m, found, POI_IDX_WORD_LOOKUPS), 0,
                                POI_IDX_WORD_LOOKUPS);
        // Going through uint16_t drops the sign, so a stored -32767 becomes 32769 before the
        // assignment.
        for (int32_t i = 0; i < out->count; ++i) out->word[i] = static_cast<uint16_t>(found[i]);
        if (out->count == 0) out->word[0] = 0;
    }
    return out->count >= 2;
}

// Only the result of the existence read matters; the data it returns is ignored.
bool selectArea(const tagVMSEARCHCONDITION *condition)
{
    if (poi_se_SetSearchAdarea(condition, 1) != POI_SE_OK) return false;
    const void *data = nullptr;
    int32_t bytes = 0;
    return poi_se_ReadData(POIL_OBJ_POI, POIL_DATA_INDEXEXIST, condition->lAdminCode, 0, 0, &data, &bytes) == 1;
}

// The county is read only after the area has been set successfully. meshes and flags point
// straight at the data poi_se_ReadData returned, with no copy made here. After false the members
// may be only partly filled.
bool Area::open(const tagVMSEARCHCONDITION *condition, int32_t load)
{
    if (poi_se_SetSearchAdarea(condition, load) != POI_SE_OK) return false;
    county = g_pstPoiParams->lCountyNo;
    const void *table = nullptr, *flagData = nullptr;
    int32_t tableBytes = 0, flagBytes = 0;
    if (poi_se_ReadData(POIL_OBJ_MESH, POIL_DATA_MESHBASE, condition->lAdminCode, 0, 0, &table, &tableBytes) != 1)
        return false;
    meshes = table;
    // Integer division ignores a trailing partial record.
    meshCount = tableBytes / static_cast<int32_t>(sizeof(tagPOILMESH));
    if (poi_se_ReadData(POIL_OBJ_POI, POIL_DATA_TEXTFLAG, condition->lAdminCode, 0, 0, &flagData, &flagBytes) != 1)
        return false;
    flags = static_cast<const uint16_t *>(flagData);
    flagCount = flagBytes / static_cast<int32_t>(sizeof(uint16_t));
    return true;
}

// A county below 1 means no filtering. For entries a, b, c with b outside the county, compact
// leaves a, c and returns 2; otherwise the run becomes a, 0, c and 3 is returned, so positions in
// the run stay put.
int32_t Area::countyFilter(uint32_t *run, int32_t m, uint32_t poiMask, bool compact) const
{
    if (county < 1 || run == nullptr) return m;
    int32_t kept = 0;
    for (int32_t i = 0; i < m; ++i) {
        const uint32_t poi = run[i] & poiMask;
        // The range test must come before the flags access; a POI beyond the flag table counts as
        // outside the county.
        const bool in = static_cast<int64_t>(poi) < flagCount && (flags[poi] >> kCountyShift) == county;
        if (compact) {
            if (in) run[kept++] = run[i];
        } else if (!in) {
            run[i] = 0;
        }
    }
    return compact ? kept : m;
}

bool charEntry(int32_t code, GCHAR ch, int32_t *count, int32_t *offset)
{
    tagPOILREQUEST r = request(POIL_DATA_CHARINDEX, code);
    r.key.chn.wChar = ch;
    if (entryOf(r, count, offset)) return true;
    markFailed();  // the character is in the dictionary: the table must hold it
    return false;
}

bool wordEntry(int32_t code, int32_t word, int32_t *count, int32_t *offset)
{
    tagPOILREQUEST r = request(POIL_DATA_CHARINDEX, code);
    r.key.lEngWord = word;
    if (entryOf(r, count, offset)) return true;
    markFailed();  // a word the lookup found
    return false;
}

// A miss marks the index failed only for a digit or a pair of letters. Other keys, such as a
// letter followed by a digit, may simply be absent and return false quietly.
bool spellEntry(int32_t code, GCHAR first, GCHAR second, int32_t *count, int32_t *offset)
{
    tagPOILREQUEST r = request(POIL_DATA_SPELLINDEX, code);
    r.key.chn.wChar = first;
    r.key.chn.wSecondChar = second;
    if (entryOf(r, count, offset)) return true;
    if (isDigit(first) || (isLetter(first) && isLetter(second))) markFailed();
    return false;
}

// entries needs room for POILIDX_LETTER_BLOCK_ENTRIES pairs of count and offset. A letter must
// have its full block, or the index is marked failed and 0 returned; a digit may have fewer
// entries.
int32_t spellBlock(int32_t code, GCHAR c, int32_t entries[][2])
{
    tagPOILREQUEST r = request(POIL_DATA_SPELLINDEX, code);
    r.key.chn.wChar = c;
    void *out = nullptr;
    int32_t size = 0;
    if (!read(r, &out, &size)) {
        if (isDigit(c) || isLetter(c)) markFailed();
        return 0;
    }
    const int32_t n = std::min(size / POILIDX_ENTRY_BYTES, POILIDX_LETTER_BLOCK_ENTRIES);
    const auto *bytes = static_cast<const uint8_t *>(out);
    for (int32_t k = 0; k < n; ++k) {
        std::memcpy(&entries[k][0], bytes + POILIDX_ENTRY_BYTES * k + POILIDX_ENTRY_COUNT_AT, sizeof(int32_t));
        std::memcpy(&entries[k][1], bytes + POILIDX_ENTRY_BYTES * k + POILIDX_ENTRY_OFFSET_AT, sizeof(int32_t));
    }
    if (isLetter(c) && n < POILIDX_LETTER_BLOCK_ENTRIES) {
        markFailed();
        return 0;
    }
    return n;
}

// A digit uses entry 0 alone. A letter covers entries 1 onwards as one run: it starts at entry 1's
// offset and its length is the sum of their counts, which relies on those lists lying back to
// back. Counts of 4, 0 and 7 give 11; negative counts add nothing.
bool firstLetterKey(int32_t code, GCHAR c, int32_t *count, int32_t *offset)
{
    int32_t block[POILIDX_LETTER_BLOCK_ENTRIES][2];
    const int32_t n = spellBlock(code, c, block);
    if (n < 1) return false;
    if (isDigit(c)) {
        *count = block[0][0];
        *offset = block[0][1];
        return true;
    }
    // A letter with a short block has already come back as 0, so this rejects characters that are
    // neither digit nor letter.
    if (n < POILIDX_LETTER_BLOCK_ENTRIES) return false;
    int64_t sum = 0;
    for (int32_t k = 1; k < POILIDX_LETTER_BLOCK_ENTRIES; ++k) sum += std::max(block[k][0], 0);
    *count = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
    *offset = block[1][1];
    return true;
}

namespace {

// count values of width bytes of an index run (postings or next values) at
// offset; null (and the index marked failed) when they cannot all be read.
void *readRun(int32_t id, int32_t code, int32_t count, int32_t offset, int32_t width)
{
    // An empty list is a normal answer, so it returns null without marking a failure.
    if (count <= 0) return nullptr;
    tagPOILREQUEST r = request(id, code);
    r.lCount = count;
    r.lPostOffset = offset;
    void *out = nullptr;
    int32_t size = 0;
    if (!read(r, &out, &size) || size < width * count) {
        markFailed();
        return nullptr;
    }
    return out;
}

}  // namespace

// *m is 0 whenever the pointer is null, so a loop over *m entries needs no separate null test.
uint32_t *postings(int32_t code, int32_t count, int32_t offset, int32_t *m)
{
    void *out = readRun(POIL_DATA_POSTINGS, code, count, offset, POILIDX_POSTING_BYTES);
    *m = out != nullptr ? count : 0;
    return static_cast<uint32_t *>(out);
}

// Null stands for both an empty list and a failed read; failed() tells them apart.
const void *nextValues(int32_t code, int32_t count, int32_t offset, int32_t width)
{
    return readRun(POIL_DATA_NEXTCHARS, code, count, offset, width);
}

namespace {

// Lengths of n POIs listed in the index list (n <= 512).
bool lengthsOfList(int32_t code, int32_t n, int32_t *lengths)
{
    // The indexes come from the shared plIndexList, which the caller must fill first. A short read
    // returns false without marking the index failed.
    tagPOILREQUEST r = request(POIL_DATA_NAMELENGTH, code);
    r.lCount = n;
    r.plIndex = g_pstPoiParams->plIndexList;
    void *out = nullptr;
    int32_t size = 0;
    if (!read(r, &out, &size) || size < 4 * n) return false;
    std::memcpy(lengths, out, sizeof(int32_t) * static_cast<size_t>(n));
    return true;
}

}  // namespace

// lengths[i] belongs to the candidate at i when called, so sorting the candidate table afterwards
// breaks the pairing. At most POI_MAX_INDEXES candidates are covered, and plIndexList is
// overwritten.
bool nameLengths(int32_t code, int32_t h, int32_t *lengths)
{
    h = std::min(h, POI_MAX_INDEXES);
    const tagPOICANDIDATE *t = g_pstPoiParams->pstCandidates;
    for (int32_t i = 0; i < h; ++i) g_pstPoiParams->plIndexList[i] = t[i].lIndex;
    return h >= 1 && lengthsOfList(code, h, lengths);
}

// Replaces each POI index by its name length, batch by batch; with batches of 512, 1,100 entries
// go as 512, 512 and 76. If a later batch fails, earlier ones already hold lengths while the rest
// are still indexes, so the array must not be used after false.
bool nameLengthsInPlace(int32_t code, int32_t *indexes, int32_t n)
{
    for (int32_t at = 0; at < n; at += POI_MAX_INDEXES) {
        const int32_t k = std::min(POI_MAX_INDEXES, n - at);
        std::memcpy(g_pstPoiParams->plIndexList, indexes + at, sizeof(int32_t) * static_cast<size_t>(k));
        if (!lengthsOfList(code, k, indexes + at)) return false;
    }
    return n >= 1;
}

}  // namespace poi_idx
