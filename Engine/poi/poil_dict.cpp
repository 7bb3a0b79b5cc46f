// The POI data library's character dictionaries. See poil_dict.h.
//
// Start: both files are read whole and walked by the checked reader; the
// arena is sized from the counts of the files that passed, then the state
// and the tables are carved out of it in order and filled. Lookups bound
// every index by the checked counts before they touch a table.
#include "Engine/poi/poil_dict.h"

#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"

// Loads two character dictionaries into one arena and turns index lists into text, pinyin and
// back. poil_dict_Hold reads both files to heap bytes, counts them, sizes the arena from the
// counts, and lets loadChn and loadEng copy the tables in; the heap bytes are gone when it
// returns. Every lookup reaches the state through g_pstPoilDict, by way of chinese() or english(),
// which give null for a half that did not load. The text functions share forEachChar, engText and
// the bounded writer Out. Hold must come before any lookup, and the last Release frees the state
// and all tables at once.
tagPOILDICT *g_pstPoilDict = nullptr;
void *g_pPoilDictSeqMem = nullptr;
tagGSEQALLOCATOR g_stPoilDictSeqAtor;

namespace {

// A block as the sequential allocator takes it.
uint64_t rounded(uint64_t bytes) { return (bytes + GMEM_ALIGN - 1) / GMEM_ALIGN * GMEM_ALIGN; }

// Must add up the same blocks that loadChn carves, in the same sizes. A table added there and not
// here would find the arena too short.
uint64_t chnBytes(const tagPOILDICTCOUNTS &n)
{
    // Three tables of 16-bit units, one entry per character. They are rounded one by one, because
    // each is carved as a block of its own.
    return 3 * rounded(2 * static_cast<uint64_t>(n.lCount0)) +
           rounded(sizeof(tagPOILDICTWORD) * static_cast<uint64_t>(n.lCount2)) +
           rounded(sizeof(tagPOILDICTSYLLABLE) * (static_cast<uint64_t>(n.lCount1) + 1));
}

// The counterpart of loadEng's two carves. Both word groups share one table, so their counts are
// added before the rounding, not rounded apart.
uint64_t engBytes(const tagPOILDICTCOUNTS &n)
{
    return rounded(static_cast<uint64_t>(n.lCount0)) +
           rounded(sizeof(tagPOILDICTENGWORD) * (static_cast<uint64_t>(n.lCount1) + static_cast<uint64_t>(n.lCount2)));
}

// One file's bytes on the heap (freed by the caller with Gfree), or null.
uint8_t *readWhole(const GCHAR *root, const char *tail, int64_t *size)
{
    GCHAR path[GMAX_PATH];
    // GstrcpyGA is given no size, so tail with its terminator has to fit in these 64 units.
    GCHAR wide[64];
    GstrcpyGA(wide, tail);
    // A non-zero result from either call ends the load here, before the file is opened and with
    // *size untouched.
    if (Gstrlcpy(path, root, GMAX_PATH) != 0 || Gstrlcat(path, wide, GMAX_PATH) != 0) return nullptr;
    static const GCHAR kRead[] = {'r', 'b', 0};
    GFILE *f = Gfopen(path, kRead);
    if (f == nullptr) return nullptr;
    const int32_t length = Gflength(f);
    // An empty file, or a length below zero, gives null just as a failed allocation does; the file
    // is still closed below.
    uint8_t *bytes = length > 0 ? static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(length))) : nullptr;
    // A short read counts as a failure: the walk is told the full length and would otherwise run
    // over bytes that were never filled.
    if (bytes != nullptr && Gfread(bytes, length, f) != length) {
        Gfree(bytes);
        bytes = nullptr;
    }
    Gfclose(f);
    *size = length;
    return bytes;
}

// A file read and walked: its bytes and counts, or not usable.
struct DictBytes {
    uint8_t *bytes = nullptr;
    int64_t size = 0;
    tagPOILDICTCOUNTS counts{};
    bool usable = false;

    void load(const GCHAR *root, const char *tail, bool chinese)
    {
        // size is set before the walk, which takes it as the end of the file. When the walk
        // refuses the file, the bytes stay until the destructor and usable stays false.
        bytes = readWhole(root, tail, &size);
        if (bytes == nullptr) return;
        usable = (chinese ? poil_dictfile_ChnCounts(bytes, size, &counts, nullptr)
                          : poil_dictfile_EngCounts(bytes, size, &counts, nullptr)) == 1;
    }
    ~DictBytes() { Gfree(bytes); }
};

// Takes the next block of the arena. The narrowing to 32 bits loses nothing, since
// poil_dict_mem_ArenaSize refuses any total above 32 bits and each block is part of that total.
void *carve(uint64_t bytes)
{
    if (bytes == 0) return mem_SeqAllocator_Malloc(&g_stPoilDictSeqAtor, 0);
    return mem_SeqAllocator_Malloc(&g_stPoilDictSeqAtor, static_cast<uint32_t>(bytes));
}

// Creates the arena of size bytes. 1, or 0 when the heap has no room.
int32_t seqAtorInit(uint32_t size)
{
    // The memory has to start zeroed: poil_dict_Hold never writes the loaded flag of a half that
    // failed, and chinese() and english() read that flag.
    g_pPoilDictSeqMem = Gzalloc(size);
    if (g_pPoilDictSeqMem == nullptr) return 0;
    mem_SeqAllocator_Init(&g_stPoilDictSeqAtor, g_pPoilDictSeqMem, size);
    return 1;
}

// Frees the state together with the tables, as all of them are blocks of this arena. Clearing the
// allocator record leaves no pointer into freed memory behind.
void seqAtorUnInit()
{
    Gfree(g_pPoilDictSeqMem);
    g_pPoilDictSeqMem = nullptr;
    std::memset(&g_stPoilDictSeqAtor, 0, sizeof g_stPoilDictSeqAtor);
}

// Fills the Chinese half. The state gets its pointers, counts and loaded flag only after every
// table was carved and read, so a failure leaves the half unloaded and the English half can still
// be used.
bool loadChn(tagPOILDICT *d, const DictBytes &f)
{
    const tagPOILDICTCOUNTS &n = f.counts;
    auto *first = static_cast<uint16_t *>(carve(rounded(2 * static_cast<uint64_t>(n.lCount0))));
    auto *second = static_cast<uint16_t *>(carve(rounded(2 * static_cast<uint64_t>(n.lCount0))));
    auto *pinyin = static_cast<uint16_t *>(carve(rounded(2 * static_cast<uint64_t>(n.lCount0))));
    auto *words = static_cast<tagPOILDICTWORD *>(carve(sizeof(tagPOILDICTWORD) * static_cast<uint64_t>(n.lCount2)));
    auto *syllables = static_cast<tagPOILDICTSYLLABLE *>(
        carve(sizeof(tagPOILDICTSYLLABLE) * (static_cast<uint64_t>(n.lCount1) + 1)));
    if (first == nullptr || second == nullptr || pinyin == nullptr || words == nullptr || syllables == nullptr)
        return false;
    // Starting in the traditional script, the file's first table is the other one.
    const bool traditional = d->lLanguage == POIL_LANG_TRADITIONAL;
    // The swapped arguments put the file's second table into table A for the traditional language.
    // The other languages, English included, start with the file's first table in A.
    if (poil_dictfile_ReadChn(f.bytes, f.size, &n, traditional ? second : first, traditional ? first : second, pinyin,
                              words, syllables) != 1)
        return false;
    d->pwCharsA = first;
    d->pwCharsB = second;
    d->pwPinyinNo = pinyin;
    d->pstWords = words;
    d->pstSyllables = syllables;
    std::memcpy(d->aucChnCounts, n.aucBlock, sizeof d->aucChnCounts);
    d->lChars = n.lCount0;
    d->lSyllables = n.lCount1;
    d->lWords = n.lCount2;
    d->lChnLoaded = 1;
    return true;
}

// Works as loadChn does: nothing in the state changes until both tables are filled, and lEngLoaded
// is set last.
bool loadEng(tagPOILDICT *d, const DictBytes &f)
{
    const tagPOILDICTCOUNTS &n = f.counts;
    auto *singles = static_cast<uint8_t *>(carve(static_cast<uint64_t>(n.lCount0)));
    auto *words = static_cast<tagPOILDICTENGWORD *>(
        carve(sizeof(tagPOILDICTENGWORD) * (static_cast<uint64_t>(n.lCount1) + static_cast<uint64_t>(n.lCount2))));
    if (singles == nullptr || words == nullptr) return false;
    if (poil_dictfile_ReadEng(f.bytes, f.size, &n, singles, words) != 1) return false;
    d->pucSingles = singles;
    d->pstEngWords = words;
    std::memcpy(d->aucEngCounts, n.aucBlock, sizeof d->aucEngCounts);
    d->lSingles = n.lCount0;
    // The sum fits in 32 bits: the walk has shown that each word takes at least one byte of a file
    // whose length is itself a 32-bit number.
    d->lEngWords = n.lCount1 + n.lCount2;
    d->lEngLoaded = 1;
    return true;
}

// The gate for every Chinese lookup: null before the start, after the last release, or when only
// the English file loaded.
const tagPOILDICT *chinese()
{
    return g_pstPoilDict != nullptr && g_pstPoilDict->lChnLoaded > 0 ? g_pstPoilDict : nullptr;
}

const tagPOILDICT *english()
{
    return g_pstPoilDict != nullptr && g_pstPoilDict->lEngLoaded > 0 ? g_pstPoilDict : nullptr;
}

// Appends units while the capacity lasts; sources (when given) gets the
// index each unit came from.
class Out {
public:
    Out(GCHAR *out, int32_t capacity, uint16_t *sources = nullptr) : out_(out), sources_(sources), cap_(capacity) {}
    void put(GCHAR c, uint16_t source = 0)
    {
        // Units past the capacity are dropped without an error, so a syllable of five letters with
        // room for three gives its first three, and count() says 3.
        if (n_ >= cap_) return;
        // Written before n_ moves on, so that sources_[k] and out_[k] describe the same unit. The
        // sources array therefore needs as many entries as the output.
        if (sources_ != nullptr) sources_[n_] = source;
        out_[n_++] = c;
    }
    int32_t count() const { return n_; }

private:
    GCHAR *out_;
    uint16_t *sources_;
    int32_t cap_;
    int32_t n_ = 0;
};

// A count of 0 passes and simply gives no output, while a capacity of 0 is refused.
bool badArgs(const void *in, int32_t count, const void *out, int32_t capacity)
{
    return in == nullptr || out == nullptr || count < 0 || capacity <= 0;
}

// Calls f(character index, syllable number) for every character of a Chinese
// index list, words expanded; the syllable number is the character's default
// for a character and the word's own for a word's character (0 past the
// word's syllables). False, before any call, when an index or a word's
// character lies outside the tables, or (withPinyin) a syllable number does.
template <typename F>
bool forEachChar(const tagPOILDICT &d, const uint16_t *indexes, int32_t count, bool withPinyin, F &&f)
{
    const auto nc = static_cast<uint32_t>(d.lChars);
    const auto np = static_cast<uint32_t>(d.lSyllables);
    // The first pass only checks and the second calls f, which is how a bad index at the end of
    // the list still leaves the output untouched.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t v = indexes[i];
            if (v == 0) continue;
            // With 100 characters, index 100 is the last character at table position 99, and index
            // 101 is word 0.
            if (v <= nc) {
                const uint32_t p = d.pwPinyinNo[v - 1];
                // A number equal to the syllable count is valid, as the table holds one record
                // more than that. Without withPinyin the number is handed on unchecked, so such a
                // callback must not index with it.
                if (withPinyin && p > np) return false;
                if (pass == 1) f(v, p);
                continue;
            }
            // v is above nc here, so the unsigned subtraction cannot wrap; the result is the
            // word's number counted from 1.
            if (v - nc > static_cast<uint32_t>(d.lWords)) return false;
            const tagPOILDICTWORD &w = d.pstWords[v - nc - 1];
            // The record keeps lengths in bytes and its characters are 16-bit, hence the halving:
            // 6 bytes are three characters.
            for (int32_t k = 0; k < w.ucCharBytes / 2; ++k) {
                const uint32_t c = w.awChars[k];
                const uint32_t p = k < w.ucPinyinBytes / 2 ? w.awPinyin[k] : 0;
                // Unlike in the list itself, a 0 inside a word is not skipped but makes the whole
                // call fail, as it names no character and c - 1 would leave the table.
                if (c == 0 || c > nc || (withPinyin && p > np)) return false;
                if (pass == 1) f(c, p);
            }
        }
    }
    return true;
}

int32_t chnText(bool current, const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    const tagPOILDICT *d = chinese();
    if (d == nullptr || badArgs(indexes, count, out, capacity)) return 0;
    const uint16_t *table = current ? d->pwCharsA : d->pwCharsB;
    Out o(out, capacity);
    // The callback ignores the syllable number, so it is not checked either: text can still be
    // shown for a character whose syllable number is out of range.
    if (!forEachChar(*d, indexes, count, false, [&](uint32_t c, uint32_t) { o.put(table[c - 1]); })) return 0;
    return o.count();
}

enum class Pinyin { Full, First, FirstWithDigits };

// One routine for the three pinyin forms, which differ only in how many letters of a syllable are
// put out and in whether digits pass through. A list that forEachChar refuses gives 0 with nothing
// written.
int32_t chnPinyin(Pinyin form, const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    const tagPOILDICT *d = chinese();
    if (d == nullptr || badArgs(indexes, count, out, capacity)) return 0;
    Out o(out, capacity);
    const bool whole = forEachChar(*d, indexes, count, true, [&](uint32_t c, uint32_t p) {
        // The digit test looks at table A, the current script, and comes before the syllable
        // lookup so that a digit is shown even if it has a syllable.
        const GCHAR shown = d->pwCharsA[c - 1];
        if (form == Pinyin::FirstWithDigits && shown >= '0' && shown <= '9') {
            o.put(shown);
            return;
        }
        const tagPOILDICTSYLLABLE &s = d->pstSyllables[p];  // record 0 is empty
        // An empty syllable has length 0, so the First forms must test it before taking one
        // letter.
        const int32_t letters = form == Pinyin::Full ? s.ucLength : (s.ucLength > 0 ? 1 : 0);
        for (int32_t k = 0; k < letters; ++k) o.put(static_cast<uint8_t>(s.acLetters[k]));
    });
    return whole ? o.count() : 0;
}

int32_t engText(const uint16_t *indexes, int32_t count, GCHAR *out, uint16_t *sources, int32_t capacity)
{
    const tagPOILDICT *d = english();
    if (d == nullptr || badArgs(indexes, count, out, capacity)) return 0;
    // English indexes start at 0, so the bound is v < total and 0 is a real entry, not a filler as
    // in the Chinese lists.
    const auto na = static_cast<uint32_t>(d->lSingles);
    const auto total = na + static_cast<uint32_t>(d->lEngWords);
    for (int32_t i = 0; i < count; ++i)
        if (indexes[i] >= total) return 0;
    Out o(out, capacity, sources);
    // Carries across items: the list "(" then "bus" gives "(Bus", while "bus" directly after
    // another word or after "-" keeps its small b.
    bool capital = true;  // the first item, or after " " or "("
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = indexes[i];
        const auto source = static_cast<uint16_t>(v);
        if (v < na) {
            const uint8_t c = d->pucSingles[v];
            o.put(c, source);
            capital = c == ' ' || c == '(';
            continue;
        }
        const tagPOILDICTENGWORD &w = d->pstEngWords[v - na];
        for (int32_t k = 0; k < w.ucLength; ++k) {
            auto c = static_cast<uint8_t>(w.acLetters[k]);
            // Only the first letter of a word is raised, and only from a to z; a word stored in
            // upper case passes unchanged.
            if (k == 0 && capital && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
            o.put(c, source);
        }
        // Set even for a word without letters, so an empty word between a space and the next word
        // takes the capital away.
        capital = false;
    }
    return o.count();
}

// A linear search that returns the first match counted from 1, which makes the result a Chinese
// index as it stands and leaves 0 free for "absent".
int32_t chnPosition(const tagPOILDICT &d, const uint16_t *table, GCHAR c)
{
    for (int32_t i = 0; i < d.lChars; ++i)
        if (table[i] == c) return i + 1;
    return 0;
}

// Absent is -1 here because position 0 is a valid English index. The single characters are bytes,
// so a larger unit cannot match and is turned away before the search.
int32_t engPosition(const tagPOILDICT &d, GCHAR c)
{
    if (c > 0xFF) return -1;
    for (int32_t i = 0; i < d.lSingles; ++i)
        if (d.pucSingles[i] == c) return i;
    return -1;
}

int32_t convertScript(bool toTraditional, const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity)
{
    if (badArgs(text, count, out, capacity)) return 0;
    const int32_t n = count < capacity ? count : capacity;
    const tagPOILDICT *d = chinese();
    if (d == nullptr) {
        // memmove and not memcpy, since out may be the same buffer as text.
        std::memmove(out, text, sizeof(GCHAR) * static_cast<size_t>(n));
        return 0;
    }
    // The simplified script is in table B while the language is traditional.
    const bool simplifiedInA = d->lLanguage != POIL_LANG_TRADITIONAL;
    const uint16_t *simplified = simplifiedInA ? d->pwCharsA : d->pwCharsB;
    const uint16_t *traditional = simplifiedInA ? d->pwCharsB : d->pwCharsA;
    const uint16_t *from = toTraditional ? simplified : traditional;
    const uint16_t *to = toTraditional ? traditional : simplified;
    // A character can stand in the table twice: as an entry of its own
    // (the dictionary holds every character of a code page, both scripts'
    // among them) and as the other script's form of another entry. The entry
    // that converts wins.
    int32_t changed = 0;
    for (int32_t i = 0; i < n; ++i) {
        const GCHAR c = text[i];
        GCHAR r = c;
        // The search goes on while r equals c, so an entry with the same form in both scripts does
        // not end it. If entry 5 maps c to c and entry 90 maps c to d, the result is d.
        for (int32_t k = 0; k < d->lChars && r == c; ++k)
            if (from[k] == c) r = to[k];
        if (r != c) ++changed;
        // Written only after text[i] was read, which is what lets the conversion run in place.
        out[i] = r;
    }
    return changed;
}

}  // namespace

uint32_t poil_dict_mem_ArenaSize(const tagPOILDICTCOUNTS *chn, const tagPOILDICTCOUNTS *eng)
{
    if (chn == nullptr && eng == nullptr) return 0;
    uint64_t total = rounded(sizeof(tagPOILDICT));
    if (chn != nullptr) total += chnBytes(*chn);
    if (eng != nullptr) total += engBytes(*eng);
    // Sums in 64 bits and returns 0 for a total the 32-bit allocator cannot take; poil_dict_Hold
    // treats that 0 like having no file at all.
    return total > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(total);
}

namespace {
// One bit per holder, not a counter: both holding gives 1 | 2 = 3, releasing the map leaves 1, and
// releasing the library then frees. Two holds by the same holder end with one release.
int32_t g_lPoilDictHolders = 0;
}  // namespace

int32_t poil_dict_Hold(const tagPOILINITPARAM *param, int32_t holder)
{
    if (param == nullptr || param->lLanguage < POIL_LANG_SIMPLIFIED || param->lLanguage > POIL_LANG_TRADITIONAL)
        return 0;
    if (holder != POIL_DICT_HOLDER_LIBRARY && holder != POIL_DICT_HOLDER_MAP) return 0;
    // Already loaded: nothing is read again and the root path is ignored. The map's language is
    // ignored too, so it cannot change what the library shows; a language the library cannot
    // switch to still leaves the hold granted.
    if (g_pstPoilDict != nullptr) {
        if (holder == POIL_DICT_HOLDER_LIBRARY) poil_dict_SetLanguage(param->lLanguage);
        g_lPoilDictHolders |= holder;
        return 1;
    }
    DictBytes chn;
    DictBytes eng;
    chn.load(param->szRootPath, POILDICT_CHN_FOLDER POILDICT_CHN_FILE_NAME, true);
    eng.load(param->szRootPath, POILDICT_ENG_FOLDER POILDICT_ENG_FILE_NAME, false);
    const uint32_t size =
        poil_dict_mem_ArenaSize(chn.usable ? &chn.counts : nullptr, eng.usable ? &eng.counts : nullptr);
    if (size == 0 || seqAtorInit(size) == 0) return 0;
    // The state must be the first block carved, matching the order in which the arena was summed.
    auto *d = static_cast<tagPOILDICT *>(carve(sizeof(tagPOILDICT)));
    if (d == nullptr) {
        seqAtorUnInit();
        return 0;
    }
    // Set before loadChn, which reads it to decide which script goes into table A.
    d->lLanguage = param->lLanguage;
    const bool chnLoaded = chn.usable && loadChn(d, chn);
    const bool engLoaded = eng.usable && loadEng(d, eng);
    if (!chnLoaded && !engLoaded) {
        seqAtorUnInit();
        return 0;
    }
    // Published only once at least one half is loaded, so lookups never see a state under
    // construction.
    g_pstPoilDict = d;
    g_lPoilDictHolders = holder;
    return 1;
}

void poil_dict_Release(int32_t holder)
{
    g_lPoilDictHolders &= ~holder;
    // While another holder's bit remains, the dictionaries stay. Releasing a holder that has no
    // hold changes nothing for the other one.
    if (g_lPoilDictHolders != 0) return;
    g_pstPoilDict = nullptr;
    seqAtorUnInit();
}

int32_t poil_dict_Init(const tagPOILINITPARAM *param) { return poil_dict_Hold(param, POIL_DICT_HOLDER_LIBRARY); }

void poil_dict_UnInit(void) { poil_dict_Release(POIL_DICT_HOLDER_LIBRARY); }

int32_t poil_GetTextByIndex(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    if (language == POIL_LANG_ENGLISH) return poil_dict_GetEngTextByIndex(indexes, count, out, capacity);
    const int32_t dict = poil_dict_GetLanguage();
    // Table A holds the simplified script while the dictionary is English, so that case reads the
    // current table. With the dictionary traditional, a request for simplified falls through to
    // table B.
    if (language == dict || (language == POIL_LANG_SIMPLIFIED && dict == POIL_LANG_ENGLISH))
        return poil_dict_GetChnCurTextByIndex(indexes, count, out, capacity);
    return poil_dict_GetChnSecTextByIndex(indexes, count, out, capacity);
}

int32_t poil_dict_SetLanguage(int32_t language)
{
    tagPOILDICT *d = g_pstPoilDict;
    if (d == nullptr || language < POIL_LANG_SIMPLIFIED || language > POIL_LANG_TRADITIONAL) return 0;
    // Returns before the dictionary check, so asking for the language already set succeeds even if
    // its file did not load.
    if (language == d->lLanguage) return 1;
    if (language == POIL_LANG_ENGLISH ? d->lEngLoaded <= 0 : d->lChnLoaded <= 0) return 0;
    // Table A holds the traditional script exactly while the language is 2.
    const bool wasTraditional = d->lLanguage == POIL_LANG_TRADITIONAL;
    const bool isTraditional = language == POIL_LANG_TRADITIONAL;
    // Only a move into or out of traditional swaps: 2 to 1 and 1 to 2 do, 0 to 1 does not. The
    // swap exchanges pointers, so no table data is copied.
    if (d->lChnLoaded > 0 && wasTraditional != isTraditional) {
        uint16_t *a = d->pwCharsA;
        d->pwCharsA = d->pwCharsB;
        d->pwCharsB = a;
    }
    d->lLanguage = language;
    return 1;
}

int32_t poil_dict_GetLanguage(void) { return g_pstPoilDict != nullptr ? g_pstPoilDict->lLanguage : -1; }

int32_t poil_dict_GetChnCurTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return chnText(true, indexes, count, out, capacity);
}

int32_t poil_dict_GetChnSecTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return chnText(false, indexes, count, out, capacity);
}

int32_t poil_dict_GetChnPinyinByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return chnPinyin(Pinyin::Full, indexes, count, out, capacity);
}

int32_t poil_dict_GetChnFstPyinByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return chnPinyin(Pinyin::First, indexes, count, out, capacity);
}

int32_t poil_dict_GetChnFPYWithNumByIdx(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return chnPinyin(Pinyin::FirstWithDigits, indexes, count, out, capacity);
}

int32_t poil_dict_GetEngTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return engText(indexes, count, out, nullptr, capacity);
}

int32_t poil_dict_GetEnTextAndIdxByIdx(const uint16_t *indexes, int32_t count, GCHAR *out, uint16_t *sources,
                                       int32_t capacity)
{
    // engText takes null sources to mean that none are wanted, so the check has to be made here.
    if (sources == nullptr) return 0;
    return engText(indexes, count, out, sources, capacity);
}

int32_t poil_dict_GetChnCharIndex(GCHAR character)
{
    const tagPOILDICT *d = chinese();
    return d != nullptr ? chnPosition(*d, d->pwCharsA, character) : 0;
}

int32_t poil_dict_GetEngCharIndex(GCHAR character)
{
    const tagPOILDICT *d = english();
    return d != nullptr ? engPosition(*d, character) : -1;
}

// Stops at the first character that is not in table A. The indexes before it are already in out,
// so on a result of 0 the output must not be used.
int32_t poil_dict_ConvChnText2CharIndex(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity)
{
    const tagPOILDICT *d = chinese();
    if (d == nullptr || badArgs(text, count, out, capacity)) return 0;
    const int32_t n = count < capacity ? count : capacity;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at = chnPosition(*d, d->pwCharsA, text[i]);
        // The cast keeps the value: the character count comes from a signed 16-bit field, so a
        // position is at most 32767.
        out[i] = static_cast<uint16_t>(at);
        if (at == 0) return 0;
    }
    return n;
}

int32_t poil_dict_ConvEngText2CharIndex(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity)
{
    const tagPOILDICT *d = english();
    if (d == nullptr || badArgs(text, count, out, capacity)) return 0;
    const int32_t n = count < capacity ? count : capacity;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at = engPosition(*d, text[i]);
        if (at < 0) return 0;
        out[i] = static_cast<uint16_t>(at);
    }
    return n;
}

// The output can be longer than the input, as words expand, or shorter, as zeros are skipped. What
// passes the capacity is dropped, and a bad index anywhere gives 0 before anything is written.
int32_t poil_dict_ConvChnWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity)
{
    const tagPOILDICT *d = chinese();
    if (d == nullptr || badArgs(indexes, count, out, capacity)) return 0;
    int32_t n = 0;
    if (!forEachChar(*d, indexes, count, false, [&](uint32_t c, uint32_t) {
            if (n < capacity) out[n++] = static_cast<uint16_t>(c);
        }))
        return 0;
    return n;
}

int32_t poil_dict_ConvChnSim2Trad(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity)
{
    return convertScript(true, text, count, out, capacity);
}

int32_t poil_dict_ConvChnTrad2Sim(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity)
{
    return convertScript(false, text, count, out, capacity);
}
