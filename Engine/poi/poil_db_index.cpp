// The POI data library's index reader. See poil_db_index.h; the file layout
// is in poil_index_layout.h.
//
// Every read goes through readAt, which refuses a range that does not lie
// inside the file as its length was at open; lists are read straight into
// the buffers the lifecycle provided, after checking that they fit.
#include "Engine/poi/poil_db_index.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Engine/frame/base/gstring.h"
#include "Engine/poi/poil_dict.h"

// Answers lookups in one open index file through a single state record, which holds the file, its
// city heads, the English word list and the output slots. Opening picks the file by language and
// reads the head of each listed city that has one; a city's place in that array is its position,
// the key for later lookups. The file readers first run the region selection hook, turn the
// selected city code into a position, and then read an entry (a count and a file offset) or a list
// at an offset the request carries. English keyword matching in a city works from memory instead,
// so that city's word index must have been loaded first. Closing the file or starting another load
// drops the loaded words, because they belong to one position in one file.
tagPOILIDXSTATE g_stPoilIdx;

namespace {

tagPOILIDXSTATE &S() { return g_stPoilIdx; }

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to unsigned before it is shifted, since moving a byte of 0x80 or more up by
// 24 would overflow a signed int. Bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
int32_t le32(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Turns n little-endian values of width bytes in place into host order
// (nothing to do on a little-endian host).
void toHost(uint8_t *bytes, int64_t n, int width)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (int64_t i = 0; i < n; ++i) {
        uint8_t *p = bytes + i * width;
        // Swapping mirrored bytes up to the middle reverses the value: for width 4 these are the
        // pairs 0 and 3, then 1 and 2.
        for (int k = 0; k < width / 2; ++k) std::swap(p[k], p[width - 1 - k]);
    }
#else
    (void)bytes;
    (void)n;
    (void)width;
#endif
}

// Reads length bytes at offset of the open file into dst; false when the
// range is not wholly inside the file or the read comes short.
bool readAt(int64_t offset, int64_t length, void *dst)
{
    const tagPOILIDXSTATE &s = S();
    // The length is compared with what remains after offset, so no sum of two file values is
    // formed. In a file of 100 bytes, 8 bytes at offset 96 are refused because only 4 remain.
    if (s.pFile == nullptr || offset < 0 || length < 0 || offset > s.lFileBytes || length > s.lFileBytes - offset)
        return false;
    // An empty range succeeds without touching dst, even at the very end of the file, so an empty
    // list is not taken for a read error.
    if (length == 0) return true;
    if (Gfseek(s.pFile, static_cast<int32_t>(offset), GFILE_SEEK_SET) != 0) return false;
    return Gfread(dst, static_cast<int32_t>(length), s.pFile) == static_cast<int32_t>(length);
}

bool english() { return S().lLanguage == POIL_LANG_ENGLISH; }

// The open file answers for the current language (the English file for
// English, the Chinese one for both scripts).
bool fileUsable() { return S().pFile != nullptr && (S().lFileEnglish == 1) == english(); }

// The city is set to -1 because 0 is a valid position. Only the bookkeeping is cleared: the
// buffers keep their bytes, and lWordLoaded at 0 is what stops them from being used.
void forgetWords()
{
    tagPOILIDXSTATE &s = S();
    s.lWordLoaded = 0;
    s.lWordCity = -1;
    s.lWordAreas = 0;
    s.lFirstLetters = 0;
    std::memset(s.alFirstLetterOffsets, 0, sizeof s.alFirstLetterOffsets);
}

void clearOut(void **out, int32_t *size)
{
    if (out != nullptr) *out = nullptr;
    if (size != nullptr) *size = 0;
}

// Region selection on a copy of the request, then the city's index position
// (-1: not indexed). The selection's result.
int32_t selectCity(const tagPOILREQUEST *request, int32_t *position)
{
    *position = -1;
    if (request == nullptr || S().pfnSelectRegion == nullptr) return 0;
    // The hook takes a pointer it may write through, so it gets a copy and the caller's const
    // request stays unchanged.
    tagPOILREQUEST copy = *request;
    const int32_t selected = S().pfnSelectRegion(&copy);
    // A selected city without a head in the file still returns success but leaves -1 here, so
    // callers have to test both the result and the position before indexing astHeads.
    if (selected >= 1) *position = poil_db_GetCityIdxPosition(S().lCityCode);
    return selected;
}

// The number of areas a head states (new English format).
int64_t headAreas(const tagPOILIDXHEAD &h) { return h.wA + static_cast<int64_t>(POILIDX_HEAD_B_UNIT) * h.wB; }

// Reads one 8-byte entry at offset into the entry output.
int32_t readEntry(int64_t offset, void **out, int32_t *size)
{
    uint8_t raw[POILIDX_ENTRY_BYTES];
    if (!readAt(offset, POILIDX_ENTRY_BYTES, raw)) return 0;
    // The output points at this one shared pair, so the next entry read overwrites it. A caller
    // that needs two entries must copy the first. The pair is always count, then offset.
    S().alEntry[0] = le32(raw + POILIDX_ENTRY_COUNT_AT);
    S().alEntry[1] = le32(raw + POILIDX_ENTRY_OFFSET_AT);
    *out = S().alEntry;
    *size = POILIDX_ENTRY_BYTES;
    return 1;
}

// The character table or the English entries of an indexed city: 0 when the
// request finds nothing.
int32_t charEntry(const tagPOILREQUEST *request, void **out, int32_t *size, bool oldFormat)
{
    clearOut(out, size);
    if (out == nullptr || size == nullptr) return 0;
    int32_t position;
    if (selectCity(request, &position) < 1 || position < 0) return 0;
    const tagPOILIDXHEAD &h = S().astHeads[position];
    if (S().lFileEnglish == 1) {
        const int64_t w = request->key.lEngWord;
        if (w < 0) return 0;
        if (oldFormat) {
            // In the old format wA counts the city's words, and their entries follow directly
            // after the word list. With 100 two-byte words, the entry of word 3 lies 200 + 24
            // bytes after lOffset1.
            if (w >= h.wA || h.lOffset1 <= 0) return 0;
            return readEntry(h.lOffset1 + POILIDX_ENG_WORD_BYTES * static_cast<int64_t>(h.wA) +
                                 POILIDX_ENTRY_BYTES * w,
                             out, size);
        }
        // The new format keeps one entry per area in a table of its own at lOffset2, so the bound
        // is the area count built from both wA and wB.
        if (w >= headAreas(h) || h.lOffset2 <= 0) return 0;
        return readEntry(h.lOffset2 + POILIDX_ENTRY_BYTES * w, out, size);
    }
    const int32_t c = poil_dict_GetChnCharIndex(request->key.chn.wChar);
    // Character indexes count from 1: index 1 reads the first entry, and 0 or less means the
    // character has no entry.
    if (c <= 0 || h.lOffset1 <= 0) return 0;
    return readEntry(h.lOffset1 + POILIDX_ENTRY_BYTES * static_cast<int64_t>(c - 1), out, size);
}

// count values of width bytes at the request's posting offset into the text
// buffer, tagged.
int32_t readList(const tagPOILREQUEST *request, void **out, int32_t *size, int width, int32_t tag)
{
    clearOut(out, size);
    if (out == nullptr || size == nullptr) return 0;
    int32_t position;
    if (selectCity(request, &position) < 1 || position < 0) return 0;
    tagPOILIDXSTATE &s = S();
    // The count is widened before it is multiplied by the width, so a huge count cannot wrap round
    // to a small byte size and pass the buffer check.
    const int64_t count = request->lCount;
    const int64_t offset = request->lPostOffset;
    // The buffer pointer is looked at only after the selection, because selecting a larger city
    // can have the read buffers rebuilt.
    if (count <= 0 || offset <= 0 || s.pucText == nullptr) return 0;
    const int64_t bytes = count * width;
    if (bytes > s.lTextBytes) return 0;  // more than the text buffer holds: invalid data
    // The tag is cleared before the read, as a failed read may already have overwritten part of
    // the buffer. With the old tag still set, another reader could take the mixed bytes for its
    // own cached data.
    if (s.plTextTag != nullptr) *s.plTextTag = 0;
    if (!readAt(offset, bytes, s.pucText)) return 0;
    toHost(s.pucText, count, width);
    if (s.plTextTag != nullptr) *s.plTextTag = tag;
    *out = s.pucText;
    *size = static_cast<int32_t>(bytes);
    return 1;
}

// The new-format word-index block of a head: E, the first-letter offsets'
// start, where the count bytes and the lists lie.
struct EngBlock {
    int32_t letters = 0;
    int64_t areas = 0;
    int64_t countsAt = 0;
    int64_t listAt = 0;
    int64_t listBytes = 0;
};

// The block is one byte E, E four-byte offsets, one count byte per area, then the word list up to
// lOffset2. With lOffset1 1000, E 4, 300 areas and lOffset2 2317, the counts start at 1017, the
// list starts at 1317 and holds 1000 bytes.
bool engBlock(const tagPOILIDXHEAD &h, EngBlock *b)
{
    uint8_t e = 0;
    if (h.lOffset1 <= 0 || !readAt(h.lOffset1, 1, &e) || e > POILIDX_ENG_MAX_FIRST_LETTERS) return false;
    b->letters = e;
    b->areas = headAreas(h);
    b->countsAt = h.lOffset1 + 1 + 4 * static_cast<int64_t>(e);
    b->listAt = b->countsAt + b->areas;
    b->listBytes = static_cast<int64_t>(h.lOffset2) - b->listAt;
    // A negative list size means lOffset2 lies before the end of the counts, so the head
    // contradicts itself and is refused.
    return b->listBytes >= 0 && b->listAt <= S().lFileBytes;
}

// Unlike englishBuffers, this also needs a loaded list. The count buffer matters only in the new
// format; in the old one each word number stands for exactly one dictionary index.
bool wordsReady()
{
    const tagPOILIDXSTATE &s = S();
    return english() && s.lWordLoaded == 1 && s.pwWordList != nullptr &&
           (s.lNewFormat == 0 || s.pcWordArea != nullptr);
}

// The English buffers exist (the library is ready for English).
bool englishBuffers()
{
    const tagPOILIDXSTATE &s = S();
    return english() && s.pwWordList != nullptr && (s.lNewFormat == 0 || s.pcWordArea != nullptr);
}

// Only the ASCII letters A to Z are folded; every other unit passes unchanged, so keyword and text
// must both go through this to compare equal.
GCHAR lower(GCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<GCHAR>(c + 32) : c; }

// The keyword folded to lower case; false when it cannot match any text of
// at most POILIDX_ENG_AREA_TEXT_UNITS units.
bool foldKeyword(const GCHAR *keyword, int32_t length, GCHAR *folded)
{
    // The length limit is also the size of the caller's folded array. No terminator is written, so
    // the result is usable only together with its length.
    if (keyword == nullptr || length < 1 || length > POILIDX_ENG_AREA_TEXT_UNITS) return false;
    for (int32_t i = 0; i < length; ++i) folded[i] = lower(keyword[i]);
    return true;
}

// The lower-case text of an area's index list.
int32_t areaText(const uint16_t *indexes, int32_t count, GCHAR *text)
{
    if (count <= 0) return 0;
    const int32_t n = poil_dict_GetEngTextByIndex(indexes, count, text, POILIDX_ENG_AREA_TEXT_UNITS);
    for (int32_t i = 0; i < n; ++i) text[i] = lower(text[i]);
    return n;
}

// Fills an output list as the readers do: out[0] the candidate equal to the
// keyword, matches from out[1]. A containment list moves the candidates that
// start with the keyword to the front (in the order found) and, once full,
// keeps overwriting its last position until the front reaches the end; a
// prefix list stops after writing position `last`.
template <typename T>
struct Filler {
    T *out;
    int32_t capacity;
    bool containment;
    int32_t last;
    // Position 0 is kept for the exact match, so the list proper starts at 1 both for writing and
    // for the front of the prefix matches.
    int32_t pos = 1;
    int32_t front = 1;

    // Adds a candidate of match value v (0-3); true when the list is done.
    bool add(T value, int32_t v)
    {
        if (v <= 0) return false;
        // An exact match is recorded here and also listed below like any other; if several
        // candidates are equal, the last one found stays in out[0].
        if (v == 3) out[0] = value;
        if (containment) {
            const int32_t slot = pos < capacity ? pos : capacity - 1;
            out[slot] = value;
            if (pos < capacity) ++pos;
            if (v >= 2) {
                // With capacity 4 and candidates 5 and 7 (contained) then 9 (prefix), the list 5,
                // 7, 9 becomes 9, 7, 5. A further prefix match 11 first overwrites the 5 in the
                // last slot and is then swapped forward, giving 9, 11, 7.
                std::swap(out[slot], out[front]);
                ++front;
                if (front >= capacity) return true;
            }
            return false;
        }
        out[pos] = value;
        ++pos;
        // The candidate is written before the test, so `last` must be at least 1 and below the
        // capacity; the callers see to that before the first add.
        return pos > last;
    }
    // The result is the number of used positions including out[0], not the number of matches: one
    // match gives 2, and no match gives 0 rather than 1.
    int32_t result() const { return pos >= 2 ? pos : 0; }
};

// The new-format readers over areas [from, to).
int32_t matchAreas(int32_t from, int32_t to, const GCHAR *keyword, int32_t length, int32_t *out, int32_t capacity,
                   bool containment)
{
    const tagPOILIDXSTATE &s = S();
    Filler<int32_t> fill{out, capacity, containment, capacity - 1};
    int64_t start = 0;
    // The file stores only the word count of each area, so an area's first word is found by adding
    // up all counts before it. With counts 2, 3 and 1, area 2 starts at word 5.
    for (int32_t a = 0; a < from; ++a) start += s.pcWordArea[a];
    GCHAR text[POILIDX_ENG_AREA_TEXT_UNITS];
    for (int32_t a = from; a < to; ++a) {
        const int32_t n = s.pcWordArea[a];
        const int32_t t = areaText(s.pwWordList + start, n, text);
        // The start moves on whether or not the area matches, or all later areas would be read
        // from the wrong words. The load has already checked that the counts together stay inside
        // the list.
        start += n;
        const int32_t v = containment ? poil_db_KeywordMatchWord(keyword, length, text, t)
                                      : poil_db_KeywordMatchWord2(keyword, length, text, t);
        if (fill.add(a, v)) break;
    }
    return fill.result();
}

// The 8-bit lower-case text of an English dictionary index: a single
// character or a word record's letters. 0 for an index outside the tables.
int32_t dictText(uint32_t index, char *text)
{
    const tagPOILDICT *d = g_pstPoilDict;
    if (d == nullptr || d->lEngLoaded < 1) return 0;
    int32_t n = 0;
    // Dictionary indexes cover two tables in a row: the single characters first, then the word
    // records. With 60 singles, index 59 is the last character and index 62 is word record 2.
    if (index < static_cast<uint32_t>(d->lSingles)) {
        text[n++] = static_cast<char>(d->pucSingles[index]);
    } else if (index - static_cast<uint32_t>(d->lSingles) < static_cast<uint32_t>(d->lEngWords)) {
        const tagPOILDICTENGWORD &w = d->pstEngWords[index - static_cast<uint32_t>(d->lSingles)];
        // The stated length is capped at the size of the record's letters, which is also the size
        // the caller's text array must have.
        n = w.ucLength < POILDICT_ENG_WORD_CHARS ? w.ucLength : POILDICT_ENG_WORD_CHARS;
        std::memcpy(text, w.acLetters, static_cast<size_t>(n));
    }
    for (int32_t i = 0; i < n; ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] + 32);
    return n;
}

// The old-format readers: the city's word list (area 0 or more) or every
// word record of the English dictionary (area below 0).
int32_t matchOld(int32_t area, const GCHAR *keyword, int32_t length, int32_t mode, int16_t *out, int32_t capacity,
                 bool containment)
{
    const tagPOILIDXSTATE &s = S();
    if (out == nullptr || capacity < 2 || keyword == nullptr || length < 1 || !englishBuffers() ||
        s.lNewFormat != 0)
        return 0;
    if (length > POILDICT_ENG_WORD_CHARS) return 0;  // longer than any candidate text
    char kw[POILDICT_ENG_WORD_CHARS];
    for (int32_t i = 0; i < length; ++i) {
        const GCHAR c = lower(keyword[i]);
        // Dictionary texts are 8-bit, so a keyword unit above 0xFF can match none of them;
        // narrowing it instead could produce a false match.
        if (c == 0 || c > 0xFF) return 0;
        kw[i] = static_cast<char>(c);
    }
    // The containment list may use every position, while the prefix list leaves the last one
    // unwritten. With capacity 10 the prefix search fills positions 1 to 8, so it needs a capacity
    // of at least 3.
    Filler<int16_t> fill{out, capacity, containment, containment ? capacity - 1 : capacity - 2};
    if (fill.last < 1) return 0;
    // Brings the two matchers' different results to the 0-3 scale of the filler. The containment
    // matcher returns 0 both for a partial match and for none, so its position decides: in "park",
    // "ark" gives 1, "par" gives 2 and "park" gives 3.
    auto value = [&](const char *text, int32_t n) -> int32_t {
        if (containment) {
            int32_t at = -1;
            const int32_t equal = poil_db_KeywordMatchWord_Old(kw, length, text, n, &at);
            return at < 0 ? 0 : (equal == 1 ? 3 : (at == 0 ? 2 : 1));
        }
        const int32_t r = poil_db_KeywordMatchWord2_Old(kw, length, text, n);
        return r == 1 ? 3 : (r == 0 ? 2 : 0);
    };
    char text[POILDICT_ENG_WORD_CHARS];
    // Modes 1 and 3 return dictionary indexes and the others the word's number in the city's list.
    // The dictionary-wide search below has no city list and returns dictionary indexes in every
    // mode.
    const bool englishIndex = mode == 1 || mode == 3;
    if (area >= 0) {
        if (s.lWordLoaded != 1) return 0;
        for (int32_t i = 0; i < s.lWordAreas; ++i) {
            const uint16_t word = s.pwWordList[i];
            const int32_t n = dictText(word, text);
            // The 16 bits are stored in a signed output, so an index of 40000 appears as -25536; a
            // reader must convert it back to uint16_t before using it.
            const auto v = static_cast<int16_t>(englishIndex ? word : static_cast<uint16_t>(i));
            if (fill.add(v, value(text, n))) break;
        }
        return fill.result();
    }
    const tagPOILDICT *d = g_pstPoilDict;
    if (d == nullptr || d->lEngLoaded < 1) return 0;
    for (int32_t r = 0; r < d->lEngWords; ++r) {
        const uint32_t index = static_cast<uint32_t>(d->lSingles) + static_cast<uint32_t>(r);
        if (index > 0xFFFF) break;  // beyond what a 16-bit index names
        const int32_t n = dictText(index, text);
        if (fill.add(static_cast<int16_t>(static_cast<uint16_t>(index)), value(text, n))) break;
    }
    return fill.result();
}

}  // namespace

void poil_db_IdxStateReset(void)
{
    // The file must be closed before the state is zeroed, since the handle would be lost. Zeroing
    // also drops the hook, the buffer pointers and the language, which have to be set again before
    // the next use.
    if (g_stPoilIdx.pFile != nullptr) Gfclose(g_stPoilIdx.pFile);
    std::memset(&g_stPoilIdx, 0, sizeof g_stPoilIdx);
    g_stPoilIdx.lWordCity = -1;
}

int32_t poil_db_OpenPIdxFile(const GCHAR *dataDir)
{
    // The old file is closed before any check, so even a call that fails leaves no file open and
    // no city listed.
    poil_db_ClosePIdxFile();
    if (dataDir == nullptr) return 0;
    tagPOILIDXSTATE &s = S();
    const bool eng = english();
    GCHAR path[GMAX_PATH];
    GCHAR tail[64];
    GstrcpyGA(tail, eng ? POILIDX_ENG_FOLDER POILIDX_ENG_FILE_NAME : POILIDX_CHN_FOLDER POILIDX_CHN_FILE_NAME);
    if (Gstrlcpy(path, dataDir, GMAX_PATH) != 0 || Gstrlcat(path, tail, GMAX_PATH) != 0) return 0;
    static const GCHAR kRead[] = {'r', 'b', 0};
    s.pFile = Gfopen(path, kRead);
    if (s.pFile == nullptr) return 0;
    // The length has to be known before the first readAt, which measures every range against it.
    s.lFileBytes = Gflength(s.pFile);
    s.lFileEnglish = eng ? 1 : 0;

    uint8_t raw[POILIDX_MAX_PAIRS * POILIDX_PAIR_BYTES];
    bool ok = s.lFileBytes > 0 && readAt(POILIDX_PAIR_COUNT_AT, 4, raw);
    const int32_t pairs = ok ? le32(raw) : 0;
    // The pair count has been taken out of raw by now, so the same array can be reused for the
    // pairs. The limit on the count keeps them inside raw.
    ok = ok && pairs >= 0 && pairs <= POILIDX_MAX_PAIRS &&
         readAt(POILIDX_PAIRS_AT, static_cast<int64_t>(pairs) * POILIDX_PAIR_BYTES, raw);
    for (int32_t k = 0; ok && k < pairs; ++k) {
        const uint8_t *pair = raw + k * POILIDX_PAIR_BYTES;
        const int32_t at = le32(pair + POILIDX_PAIR_HEAD_AT);
        // A pair without a head is skipped and takes no position, so positions can differ from
        // pair numbers: if the first of three pairs has no head, the second pair's city gets
        // position 0.
        if (at <= 0) continue;
        uint8_t head[POILIDX_CITY_HEAD_BYTES];
        ok = readAt(at, POILIDX_CITY_HEAD_BYTES, head);
        if (!ok) break;
        tagPOILIDXHEAD &h = s.astHeads[s.lCities];
        h.wA = le16(head + POILIDX_HEAD_A_AT);
        h.wB = le16(head + POILIDX_HEAD_B_AT);
        h.lOffset1 = le32(head + POILIDX_HEAD_OFFSET1_AT);
        h.lOffset2 = le32(head + POILIDX_HEAD_OFFSET2_AT);
        s.alCityCodes[s.lCities++] = le32(pair + POILIDX_PAIR_CODE_AT);
    }
    // One unreadable head refuses the whole file, including the cities already taken in, as
    // closing sets the city count back to 0.
    if (!ok) {
        poil_db_ClosePIdxFile();
        // The cities of a refused file count as not indexed: the kernel
        // scans their names. Said once per opening.
        char name[GMAX_PATH];
        int32_t n = 0;
        // The path is reduced to ASCII for the message only, with other units shown as '?'; the
        // loop leaves room for the terminator.
        for (; n + 1 < GMAX_PATH && path[n] != 0; ++n) name[n] = path[n] < 128 ? static_cast<char>(path[n]) : '?';
        name[n] = 0;
        std::fprintf(stderr, "poil: the index file %s is damaged; its cities' names are scanned\n", name);
        return 0;
    }
    return 1;
}

// Buffers, hook and language survive a close, so another file can be opened straight away. It may
// be called with no file open.
void poil_db_ClosePIdxFile(void)
{
    tagPOILIDXSTATE &s = S();
    if (s.pFile != nullptr) Gfclose(s.pFile);
    s.pFile = nullptr;
    s.lFileBytes = 0;
    s.lFileEnglish = 0;
    s.lCities = 0;
    forgetWords();
}

int32_t poil_db_GetCityIdxPosition(int32_t cityCode)
{
    // A file opened for the other language counts as having no cities, so its positions are not
    // used after a language change until the matching file is opened.
    if (!fileUsable()) return -1;
    for (int32_t k = 0; k < S().lCities; ++k)
        if (S().alCityCodes[k] == cityCode) return k;
    return -1;
}

int32_t poil_db_GetEngWordIdxNeeds(int32_t position, int32_t *areaBytes, int32_t *listBytes)
{
    // Both sizes are zeroed first, so a result of 0 goes with sizes of 0. In the old format the
    // area size stays 0 even on success, because no count bytes exist there.
    if (areaBytes != nullptr) *areaBytes = 0;
    if (listBytes != nullptr) *listBytes = 0;
    if (areaBytes == nullptr || listBytes == nullptr || !english() || !fileUsable() || position < 0 ||
        position >= S().lCities)
        return 0;
    const tagPOILIDXHEAD &h = S().astHeads[position];
    if (S().lNewFormat == 0) {
        *listBytes = POILIDX_ENG_WORD_BYTES * h.wA;
        return 1;
    }
    EngBlock b;
    if (!engBlock(h, &b) || b.areas > INT32_MAX || b.listBytes > INT32_MAX) return 0;
    *areaBytes = static_cast<int32_t>(b.areas);
    *listBytes = static_cast<int32_t>(b.listBytes);
    return 1;
}

// Returns 1 when loaded, 0 when there is nothing to load (not English, no usable file, position
// out of range) and -1 when the head or data is bad or a buffer is absent or too small. After
// anything but 1 no words count as loaded.
int32_t poil_db_LoadEngWordIdx(int32_t position)
{
    forgetWords();
    tagPOILIDXSTATE &s = S();
    if (!english() || !fileUsable() || position < 0 || position >= s.lCities) return 0;
    const tagPOILIDXHEAD &h = s.astHeads[position];
    if (s.lNewFormat == 0) {
        const int64_t bytes = POILIDX_ENG_WORD_BYTES * static_cast<int64_t>(h.wA);
        if (h.lOffset1 <= 0 || s.pwWordList == nullptr || bytes > s.lWordListBytes ||
            !readAt(h.lOffset1, bytes, s.pwWordList))
            return -1;
        toHost(reinterpret_cast<uint8_t *>(s.pwWordList), h.wA, POILIDX_ENG_WORD_BYTES);
        s.lWordAreas = h.wA;
    } else {
        EngBlock b;
        if (!engBlock(h, &b)) return -1;
        if (s.pcWordArea == nullptr || s.pwWordList == nullptr || b.areas > s.lWordAreaBytes ||
            b.listBytes > s.lWordListBytes)
            return -1;
        uint8_t raw[4 * POILIDX_ENG_MAX_FIRST_LETTERS];
        // These reads may leave the buffers partly replaced when one fails. That does no harm
        // because the old words were forgotten at the start and the loaded mark is set only at the
        // end.
        if (!readAt(h.lOffset1 + 1, 4 * static_cast<int64_t>(b.letters), raw) ||
            !readAt(b.countsAt, b.areas, s.pcWordArea) || !readAt(b.listAt, b.listBytes, s.pwWordList))
            return -1;
        // An odd last byte is dropped by the division: 1001 bytes hold 500 words.
        const int64_t words = b.listBytes / POILIDX_ENG_WORD_BYTES;
        toHost(reinterpret_cast<uint8_t *>(s.pwWordList), words, POILIDX_ENG_WORD_BYTES);
        int64_t held = 0;
        for (int64_t a = 0; a < b.areas; ++a) {
            if (s.pcWordArea[a] < 0) return -1;
            held += s.pcWordArea[a];
        }
        // The counts may add up to less than the list holds, but not to more. The readers that add
        // up counts to find an area rely on this to stay inside the list, as they make no check of
        // their own.
        if (held > words) return -1;
        for (int32_t k = 0; k < b.letters; ++k) s.alFirstLetterOffsets[k] = le32(raw + 4 * k);
        s.lFirstLetters = b.letters;
        s.lWordAreas = static_cast<int32_t>(b.areas);
    }
    s.lWordCity = position;
    s.lWordLoaded = 1;
    return 1;
}

int32_t poil_db_GetPoiIdxExistData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    clearOut(out, size);
    if (out == nullptr || size == nullptr) return 0;
    int32_t position;
    const int32_t selected = selectCity(request, &position);
    // The selection result is passed on as it is, so a caller can tell a forgotten region (-1)
    // from a failure (0); the other readers here return 0 for both.
    if (selected < 1) return selected;
    // 1 means indexed. Without an index, -1 marks a city with at least POILIDX_LARGE_CITY_POIS
    // POIs and 0 a smaller one.
    S().lExist = position >= 0 ? 1 : (S().lCityPois >= POILIDX_LARGE_CITY_POIS ? -1 : 0);
    *out = &S().lExist;
    *size = 4;
    return selected;
}

int32_t poil_db_GetPoiChnCharIdxData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    return charEntry(request, out, size, false);
}

int32_t poil_db_GetPoiChnCharIdxData_Old(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    return charEntry(request, out, size, true);
}

int32_t poil_db_GetPoiChnSpellIdxData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    clearOut(out, size);
    if (out == nullptr || size == nullptr) return 0;
    int32_t position;
    if (selectCity(request, &position) < 1 || position < 0 || S().lFileEnglish == 1) return 0;
    const tagPOILIDXHEAD &h = S().astHeads[position];
    if (h.lOffset2 <= 0) return 0;
    const int64_t table = h.lOffset2;
    GCHAR f = request->key.chn.wChar;
    GCHAR g = request->key.chn.wSecondChar;
    if (f >= '0' && f <= '9')
        return readEntry(table + POILIDX_DIGITS_AT + POILIDX_ENTRY_BYTES * (f - '0'), out, size);
    if (f >= 'a' && f <= 'z') f = static_cast<GCHAR>(f - 32);
    if (g >= 'a' && g <= 'z') g = static_cast<GCHAR>(g - 32);
    if (f < 'A' || f > 'Z') return 0;
    const int64_t block = table + POILIDX_LETTER_BLOCK_BYTES * static_cast<int64_t>(f - 'A');
    // Entry 0 of a letter's block comes before the 26 second letters, hence the 1 added: "BC"
    // reads entry 3 of the second block.
    if (g >= 'A' && g <= 'Z') return readEntry(block + POILIDX_ENTRY_BYTES * (1 + (g - 'A')), out, size);
    // Without a second letter from A to Z, the whole block of the first letter is handed out, from
    // a shared array that the next such call overwrites.
    uint8_t raw[POILIDX_LETTER_BLOCK_BYTES];
    if (!readAt(block, POILIDX_LETTER_BLOCK_BYTES, raw)) return 0;
    for (int k = 0; k < 2 * POILIDX_LETTER_BLOCK_ENTRIES; ++k) S().alSpell[k] = le32(raw + 4 * k);
    *out = S().alSpell;
    *size = POILIDX_LETTER_BLOCK_BYTES;
    return 1;
}

int32_t poil_db_GetPoiChnIdxPoiData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    return readList(request, out, size, POILIDX_POSTING_BYTES, POILIDX_TAG_POSTINGS);
}

int32_t poil_db_GetPoiChnIdxNxtCharData(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    const int width = S().lFileEnglish == 1 ? POILIDX_NEXT_ENG_BYTES : POILIDX_NEXT_CHN_BYTES;
    return readList(request, out, size, width, POILIDX_TAG_NEXTCHARS);
}

int32_t poil_db_GetPoiChnIdxNxtCharData_Old(const tagPOILREQUEST *request, void **out, int32_t *size)
{
    return readList(request, out, size, POILIDX_NEXT_OLD_BYTES, POILIDX_TAG_NEXTCHARS);
}

int32_t poil_GetEngWordIdxByAreaIdx(int32_t area, uint16_t **list, int32_t *count)
{
    if (list == nullptr || count == nullptr || !wordsReady() || area < 0 || area >= S().lWordAreas) return 0;
    const tagPOILIDXSTATE &s = S();
    // Here area is a word number. In both formats the list points into the loaded word buffer, so
    // it is valid only until the next load.
    if (s.lNewFormat == 0) {  // one dictionary index per word number
        *list = s.pwWordList + area;
        *count = 1;
        return 1;
    }
    int64_t start = 0;
    for (int32_t a = 0; a < area; ++a) start += s.pcWordArea[a];
    *list = s.pwWordList + start;
    *count = s.pcWordArea[area];
    return 1;
}

int32_t poil_GetEngKeyMatchWordIdx(int32_t area, const GCHAR *keyword, int32_t mode, void *out, int32_t capacity)
{
    if (keyword == nullptr || out == nullptr || !englishBuffers()) return 0;
    // Counting stops one past the limit, so an overlong keyword ends up with a length the
    // new-format folding rejects, and no more than that many units are read.
    int32_t length = 0;
    while (length <= POILIDX_ENG_AREA_TEXT_UNITS && keyword[length] != 0) ++length;
    // The element type of out depends on the format: int32_t in the new one, int16_t in the old
    // one. capacity counts elements, not bytes.
    if (S().lNewFormat != 0) {
        auto *list = static_cast<int32_t *>(out);
        if (mode == 0) return poil_db_GetEngKeyMatchWordIdx(area, keyword, length, list, capacity);
        if (mode == 1) return poil_db_GetEngKeyMatchWordIdx2(area, keyword, length, list, capacity);
        return 0;
    }
    // In the old format modes 0 and 1 search for the keyword anywhere in a word and modes 2 and 3
    // only at its start.
    if (mode < 2)
        return poil_db_GetEngKeyMatchWordIdx_Old(area, keyword, length, mode, static_cast<int16_t *>(out), capacity);
    return poil_db_GetEngKeyMatchWordIdx2_Old(area, keyword, length, mode, static_cast<int16_t *>(out), capacity);
}

int32_t poil_db_GetEngKeyMatchWordIdx(int32_t area, const GCHAR *keyword, int32_t keywordLength, int32_t *out,
                                      int32_t capacity)
{
    if (out == nullptr || capacity < 1) return 0;
    // Set before the other checks, so -1 in out[0] tells the caller that no text equals the
    // keyword, even when the search is refused.
    out[0] = -1;
    GCHAR kw[POILIDX_ENG_AREA_TEXT_UNITS];
    if (area < 0 || capacity < 2 || S().lNewFormat == 0 || !wordsReady() || !foldKeyword(keyword, keywordLength, kw))
        return 0;
    // The area argument is tested only for its sign; the search covers every area of the loaded
    // city.
    return matchAreas(0, S().lWordAreas, kw, keywordLength, out, capacity, true);
}

int32_t poil_db_GetEngKeyMatchWordIdx2(int32_t area, const GCHAR *keyword, int32_t keywordLength, int32_t *out,
                                       int32_t capacity)
{
    if (out == nullptr || capacity < 1) return 0;
    out[0] = -1;
    GCHAR kw[POILIDX_ENG_AREA_TEXT_UNITS];
    const tagPOILIDXSTATE &s = S();
    if (area < 0 || capacity < 2 || s.lNewFormat == 0 || !wordsReady() || !foldKeyword(keyword, keywordLength, kw))
        return 0;
    // The areas of the keyword's first character: the offsets are stored
    // under lower-case codes, and the keyword is folded already.
    const int32_t c = kw[0];
    // Both c - 1 and c are used as indexes below, so c must be at least 1 and below the number of
    // offsets loaded.
    if (c < 1 || c >= s.lFirstLetters) return 0;
    // Offsets are made relative to the first one to give area numbers. For 'b' (98), with a first
    // offset of 500, entry 97 at 540 and entry 98 at 552, areas 40 to 51 are searched.
    const int64_t from = static_cast<int64_t>(s.alFirstLetterOffsets[c - 1]) - s.alFirstLetterOffsets[0];
    const int64_t to = static_cast<int64_t>(s.alFirstLetterOffsets[c]) - s.alFirstLetterOffsets[0];
    if (from < 0 || from > to || to > s.lWordAreas) return 0;
    return matchAreas(static_cast<int32_t>(from), static_cast<int32_t>(to), kw, keywordLength, out, capacity,
                      false);
}

int32_t poil_db_GetEngKeyMatchWordIdx_Old(int32_t area, const GCHAR *keyword, int32_t keywordLength, int32_t mode,
                                          int16_t *out, int32_t capacity)
{
    return matchOld(area, keyword, keywordLength, mode, out, capacity, true);
}

int32_t poil_db_GetEngKeyMatchWordIdx2_Old(int32_t area, const GCHAR *keyword, int32_t keywordLength, int32_t mode,
                                           int16_t *out, int32_t capacity)
{
    return matchOld(area, keyword, keywordLength, mode, out, capacity, false);
}

int32_t poil_db_KeywordMatchWord(const GCHAR *keyword, int32_t keywordLength, const GCHAR *text, int32_t textLength)
{
    if (keyword == nullptr || text == nullptr || keywordLength < 1 || textLength < keywordLength) return 0;
    for (int32_t at = 0; at + keywordLength <= textLength; ++at) {
        if (std::memcmp(text + at, keyword, sizeof(GCHAR) * static_cast<size_t>(keywordLength)) != 0) continue;
        // The first occurrence decides. "park" in "car park" gives 1, in "parking" 2 and in "park"
        // 3; a text that starts with the keyword is found at 0, so a later repeat cannot lower its
        // value.
        if (at > 0) return 1;
        return textLength == keywordLength ? 3 : 2;
    }
    return 0;
}

int32_t poil_db_KeywordMatchWord2(const GCHAR *keyword, int32_t keywordLength, const GCHAR *text, int32_t textLength)
{
    if (keyword == nullptr || text == nullptr || keywordLength < 1 || textLength < keywordLength) return 0;
    if (std::memcmp(text, keyword, sizeof(GCHAR) * static_cast<size_t>(keywordLength)) != 0) return 0;
    return textLength == keywordLength ? 3 : 2;
}

int32_t poil_db_KeywordMatchWord_Old(const char *keyword, int32_t keywordLength, const char *text,
                                     int32_t textLength, int32_t *position)
{
    if (position != nullptr) *position = -1;
    if (keyword == nullptr || text == nullptr || keywordLength < 1 || textLength < keywordLength) return 0;
    for (int32_t at = 0; at + keywordLength <= textLength; ++at) {
        if (std::memcmp(text + at, keyword, static_cast<size_t>(keywordLength)) != 0) continue;
        if (position != nullptr) *position = at;
        return at == 0 && textLength == keywordLength ? 1 : 0;
    }
    return 0;
}

int32_t poil_db_KeywordMatchWord2_Old(const char *keyword, int32_t keywordLength, const char *text,
                                      int32_t textLength)
{
    if (keyword == nullptr || text == nullptr || keywordLength < 1 || textLength < keywordLength) return -1;
    if (std::memcmp(text, keyword, static_cast<size_t>(keywordLength)) != 0) return -1;
    return textLength == keywordLength ? 1 : 0;
}
