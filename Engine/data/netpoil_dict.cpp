/*
 * The online name dictionary. See netpoil_dict.h.
 */
#include "Engine/data/netpoil_dict.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/poi/poil_dict_file.h"

namespace {

// The tables come from the dictionary files' checked reader
// (Engine/poi/poil_dict_file.h), shared with the POI data library: a file
// whose records run past its end is refused whole there.
static_assert(NETDICT_CHN_WORD_MAX == POILDICT_CHN_WORD_CHARS, "words of the file layout");
// The reader fills fixed-size word records using its own constants, while callers go by the ones
// in netpoil_dict.h. If either header changes alone, the build stops here instead of the two
// limits drifting apart.
static_assert(NETDICT_ENG_WORD_MAX == POILDICT_ENG_WORD_CHARS, "English words of the file layout");

using ChnWord = tagPOILDICTWORD;
using Syllable = tagPOILDICTSYLLABLE;
using EngWord = tagPOILDICTENGWORD;
constexpr int32_t kDictHead = POILDICT_COUNTS_BYTES;

// One load of both dictionary files. tableA, tableB and pinyinOfChar have the same size and are
// parallel: place i is the same character in one set, in the other set, and its pinyin number. An
// order vector belongs to exactly one table, so the two must be moved or swapped together.
struct NetDict {
    int32_t language = 0;
    // Each loaded flag gates its half of the record. A load that fails part way may leave some
    // vectors filled, so lookups test the flag and not the vector sizes.
    int32_t chnLoaded = 0;
    std::array<uint8_t, kDictHead> chnHead{};
    std::vector<GCHAR> tableA;  // the current character set
    std::vector<GCHAR> tableB;  // the other set
    std::vector<uint16_t> orderA;  // places of tableA sorted by character (stable)
    std::vector<uint16_t> orderB;
    // Indexed by 0-based place, unlike index lists, which count characters from 1. The value is an
    // index into pinyins, and 0 means that the character has none.
    std::vector<uint16_t> pinyinOfChar;
    std::vector<ChnWord> words;
    std::vector<Syllable> pinyins;  // entry 0 unused
    int32_t engLoaded = 0;
    std::array<uint8_t, kDictHead> engHead{};
    std::vector<char> letters;
    std::vector<EngWord> engWords;  // letter words, then words
};

// The mutex is not recursive. Helpers that run under it, and the callbacks passed to them, must
// not call a public netpoil_dict function, or the thread would block on itself.
std::mutex g_mutex;  // guards the record against a reload during a lookup
std::unique_ptr<NetDict> g_Net_pstPoilDict;

// Gives false for a file that is missing, empty or read short, and also when memory runs out, so
// the caller sees either the complete file or a failure. The contents of bytes mean nothing after
// a false.
bool readWhole(const GCHAR *path, std::vector<uint8_t> &bytes)
{
    const GCHAR mode[] = {'r', 'b', 0};
    GFILE *file = Gfopen(path, mode);
    if (file == nullptr) {
        return false;
    }
    const int32_t size = Gflength(file);
    bool ok = size > 0;
    if (ok) {
        // The exception is caught here and not left to the caller, so that the Gfclose below is
        // reached on this path too.
        try {
            bytes.resize(static_cast<std::size_t>(size));
            ok = Gfread(bytes.data(), size, file) == size;
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    Gfclose(file);
    return ok;
}

/* The places of a character table sorted by character; equal characters
 * keep their order, so a lookup finds the first place. */
std::vector<uint16_t> orderOf(const std::vector<GCHAR> &table)
{
    std::vector<uint16_t> order(table.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<uint16_t>(i);
    }
    // The comparison looks at characters, but what is sorted is their places. For a table {B, A,
    // B} the result is {1, 0, 2}: A at place 1 comes first, then the two Bs in their table order.
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return table[a] < table[b]; });
    return order;
}

/* The 0-based place of c in table (through its order), or -1. */
int32_t placeOf(const std::vector<GCHAR> &table, const std::vector<uint16_t> &order, GCHAR c)
{
    // A binary search that reads characters through their places; it works only with the order
    // built from this same table. In {B, A, B} with order {1, 0, 2}, looking up B stops at the
    // second entry and gives place 0, the first B. The end test must come before the dereference,
    // since a character greater than every entry yields end().
    const auto at = std::lower_bound(order.begin(), order.end(), c, [&](uint16_t p, GCHAR v) { return table[p] < v; });
    return at != order.end() && table[*at] == c ? *at : -1;
}

bool loadChn(const std::vector<uint8_t> &bytes, NetDict &d)
{
    tagPOILDICTCOUNTS n{};
    const auto size = static_cast<int64_t>(bytes.size());
    if (poil_dictfile_ChnCounts(bytes.data(), size, &n, nullptr) != 1) {
        return false;
    }
    const auto chars = static_cast<std::size_t>(n.lCount0);
    std::vector<GCHAR> first(chars);
    std::vector<GCHAR> second(chars);
    d.pinyinOfChar.assign(chars, 0);
    d.words.assign(static_cast<std::size_t>(n.lCount2), ChnWord{});
    // One more than the count, because pinyin numbers start at 1 and index this vector directly.
    d.pinyins.assign(static_cast<std::size_t>(n.lCount1) + 1, Syllable{});
    if (poil_dictfile_ReadChn(bytes.data(), size, &n, first.data(), second.data(), d.pinyinOfChar.data(),
                              d.words.data(), d.pinyins.data()) != 1) {
        return false;
    }
    std::copy(std::begin(n.aucBlock), std::end(n.aucBlock), d.chnHead.begin());
    const bool traditional = d.language == NETDICT_LANG_TRADITIONAL;
    // Only the chosen vector is moved from in each statement. Both conditions must stay opposite,
    // otherwise one set would be taken twice and the other lost.
    d.tableA = traditional ? std::move(second) : std::move(first);
    d.tableB = traditional ? std::move(first) : std::move(second);
    // The orders are built after the tables have reached their final slots, so each one matches
    // the table it is searched with.
    d.orderA = orderOf(d.tableA);
    d.orderB = orderOf(d.tableB);
    return true;
}

// The same two passes as loadChn: counts first, then vectors of exactly that size for the reader
// to fill.
bool loadEng(const std::vector<uint8_t> &bytes, NetDict &d)
{
    tagPOILDICTCOUNTS n{};
    const auto size = static_cast<int64_t>(bytes.size());
    if (poil_dictfile_EngCounts(bytes.data(), size, &n, nullptr) != 1) {
        return false;
    }
    d.letters.assign(static_cast<std::size_t>(n.lCount0), 0);
    // Both groups of entries share one vector, so engText can reach either with a single
    // subtraction. With 30 letters, index 30 is the first entry and index 32 is engWords[2].
    d.engWords.assign(static_cast<std::size_t>(n.lCount1) + static_cast<std::size_t>(n.lCount2), EngWord{});
    if (poil_dictfile_ReadEng(bytes.data(), size, &n, reinterpret_cast<uint8_t *>(d.letters.data()),
                              d.engWords.data()) != 1) {
        return false;
    }
    std::copy(std::begin(n.aucBlock), std::end(n.aucBlock), d.engHead.begin());
    return true;
}

/* Appends units to out while room is left (one unit kept for the
 * terminator); with sources, also the index each unit came from. */
class Out {
public:
    // capacity must be at least 1, since finish and fail store a terminator without checking.
    // Callers reject smaller values before building an Out. A non-null sources needs room for as
    // many entries as there are units.
    Out(GCHAR *out, int32_t capacity, uint16_t *sources = nullptr)
        : out_(out), sources_(sources), capacity_(capacity)
    {
    }
    // Units that do not fit are dropped silently, so a long text is cut short and is not an error.
    // With capacity 5, four units are stored; at n_ = 4 the test 4 + 1 < 5 fails and the fifth
    // slot stays free for the terminator.
    void put(GCHAR c, uint16_t source = 0)
    {
        if (n_ + 1 < capacity_) {
            if (sources_ != nullptr) {
                sources_[n_] = source;
            }
            out_[n_++] = c;
        }
    }
    // Gives 0 while nothing has been written, which engText reads as the start of the text.
    GCHAR last() const { return n_ > 0 ? out_[n_ - 1] : 0; }
    int32_t finish()
    {
        out_[n_] = 0;
        return n_;
    }
    // Throws away partial output by ending the string at its first unit. The units behind it keep
    // whatever was already written.
    int32_t fail()
    {
        out_[0] = 0;
        return 0;
    }

private:
    GCHAR *out_;
    uint16_t *sources_;
    int32_t capacity_;
    int32_t n_ = 0;
};

/* Appends indexes while room is left (no terminator). */
class IndexOut {
public:
    IndexOut(uint16_t *out, int32_t capacity) : out_(out), capacity_(capacity) {}
    // Compares without the + 1 of Out::put, so capacity 5 really holds five indexes.
    void put(uint16_t v)
    {
        if (n_ < capacity_) {
            out_[n_++] = v;
        }
    }
    int32_t count() const { return n_; }

private:
    uint16_t *out_;
    int32_t capacity_;
    int32_t n_ = 0;
};

/* Calls f(character index 1..L, pinyin number or 0) for each character of a
 * Chinese index list, words expanded; false (after some calls) when an index
 * lies outside the tables. */
template <typename F>
bool forEachChar(const NetDict &d, const uint16_t *indexes, int32_t count, F &&f)
{
    // L divides the index space: 1 to L are characters and larger values are words. With L = 100
    // and three words, 101 to 103 are words, 103 being words[2], and 104 is refused.
    const auto L = static_cast<uint32_t>(d.tableA.size());
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = indexes[i];
        if (v == 0) {
            continue;
        }
        if (v <= L) {
            f(v, 0);
            continue;
        }
        if (v - L > d.words.size()) {
            return false;
        }
        const ChnWord &w = d.words[v - L - 1];
        // Lengths in the record are bytes, two for each character, so a ucCharBytes of 4 means two
        // characters.
        for (int32_t k = 0; k < w.ucCharBytes / 2; ++k) {
            const uint32_t c = w.awChars[k];
            // Characters inside a word are checked as well, because the callbacks use c - 1 as a
            // table place without a test of their own.
            if (c > L) {
                return false;
            }
            if (c != 0) {
                // The pinyin list may be shorter than the character list. With three characters
                // and a ucPinyinBytes of 4, the third gets 0, which makes pinyinOf fall back to
                // the character's own number.
                f(c, k < w.ucPinyinBytes / 2 ? w.awPinyin[k] : 0);
            }
        }
    }
    return true;
}

/* The pinyin entry of character c (word pinyin p when set); null when the
 * character has none, and *bad when a number lies outside the table. */
const Syllable *pinyinOf(const NetDict &d, uint32_t c, uint32_t p, bool &bad)
{
    // c must lie in 1 to L, which forEachChar ensures before it calls back. A word's pinyin number
    // takes precedence, so a character can be read differently inside a word than alone.
    const uint32_t number = p != 0 ? p : d.pinyinOfChar[c - 1];
    if (number == 0) {
        return nullptr;
    }
    // A number past the table also returns null, so the caller tells it from a character without
    // pinyin only by the flag. The flag is never cleared here and one bad number marks the whole
    // list.
    if (number >= d.pinyins.size()) {
        bad = true;
        return nullptr;
    }
    return &d.pinyins[number];
}

// Accepts the full-width digits U+FF10 to U+FF19 besides ASCII. chnPinyin keeps such a digit in
// the form the table has, without folding it to ASCII.
bool isDigit(GCHAR c) { return (c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19); }

enum class PinyinForm { Full, First, FirstWithDigits };

int32_t chnPinyin(const NetDict &d, const uint16_t *indexes, int32_t count, PinyinForm form, Out &out)
{
    // The callback cannot stop forEachChar, so a bad pinyin number is only remembered. The walk
    // goes on to the end of the list, and the output is discarded afterwards.
    bool bad = false;
    const bool whole = forEachChar(d, indexes, count, [&](uint32_t c, uint32_t p) {
        // Tested before the pinyin lookup, so a digit is kept even if it has no pinyin, and its
        // pinyin is not used if it has one.
        if (form == PinyinForm::FirstWithDigits && isDigit(d.tableA[c - 1])) {
            out.put(d.tableA[c - 1]);
            return;
        }
        const Syllable *entry = pinyinOf(d, c, p, bad);
        if (entry == nullptr) {
            return;
        }
        // The minimum also covers an entry with no letters, which then adds nothing instead of
        // reading an unset letter.
        const int32_t letters = form == PinyinForm::Full ? entry->ucLength : std::min<int32_t>(entry->ucLength, 1);
        for (int32_t k = 0; k < letters; ++k) {
            // The cast goes through an unsigned byte, because a plain char may be signed and a
            // value of 0x80 or more would widen into a wrong 16-bit unit.
            out.put(static_cast<uint8_t>(entry->acLetters[k]));
        }
    });
    return whole && !bad ? out.finish() : out.fail();
}

// The same walk serves both character sets; the caller picks the table, and the index list stays
// valid for either because their places correspond.
int32_t chnText(const NetDict &d, const std::vector<GCHAR> &table, const uint16_t *indexes, int32_t count, Out &out)
{
    const bool whole = forEachChar(d, indexes, count, [&](uint32_t c, uint32_t) { out.put(table[c - 1]); });
    return whole ? out.finish() : out.fail();
}

// English indexes count from 0, so index 0 is the first letter and is not skipped as it is in
// Chinese lists.
int32_t engText(const NetDict &d, const uint16_t *indexes, int32_t count, Out &out)
{
    const auto letters = static_cast<uint32_t>(d.letters.size());
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = indexes[i];
        if (v < letters) {
            out.put(static_cast<uint8_t>(d.letters[v]), static_cast<uint16_t>(v));
            continue;
        }
        if (v - letters >= d.engWords.size()) {
            return out.fail();
        }
        const auto &w = d.engWords[v - letters];
        // Read once before the word's first letter goes out, since out.last() changes with each
        // put. Only word entries are capitalised; a single letter is written exactly as the
        // alphabet stores it.
        const bool starts = out.last() == 0 || out.last() == u' ' || out.last() == u'(';
        for (int32_t k = 0; k < w.ucLength; ++k) {
            char c = w.acLetters[k];
            if (k == 0 && starts && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            // Each unit of a word carries the word's index as its source, so a three-letter word
            // with index 31 records 31, 31, 31.
            out.put(static_cast<uint8_t>(c), static_cast<uint16_t>(v));
        }
    }
    return out.finish();
}

}  // namespace

int32_t netpoil_dict_Init(const tagDBLOADINFO *load)
{
    if (load == nullptr) {
        return 0;
    }
    // The new record is built apart from the live one and without the lock, so lookups go on using
    // the previous tables while the files are read. A return before the exchange at the end leaves
    // those tables in place.
    std::unique_ptr<NetDict> d(new (std::nothrow) NetDict);
    if (!d) {
        return 0;
    }
    // Must be set before the loop, because loadChn uses it to choose tableA. Values outside 0 to 2
    // become 0.
    d->language = load->alParam[0] >= 0 && load->alParam[0] <= NETDICT_LANG_TRADITIONAL ? load->alParam[0] : 0;
    const char *files[2][2] = {{"chn", "dicchn.dat"}, {"eng", "diceng.dat"}};
    for (int32_t f = 0; f < 2; ++f) {
        char tail[64];
        GsnprintfA(tail, sizeof tail, "overall/%s/%s", files[f][0], files[f][1]);
        GCHAR path[GMAX_PATH];
        GCHAR wideTail[64];
        GstrcpyGAn(wideTail, 64, tail);
        // Tested before joining, so a root that is too long skips the file and never opens a
        // truncated path. The >= keeps one unit for the terminator.
        if (Gstrlen(load->szPath) + Gstrlen(wideTail) >= GMAX_PATH) {
            continue;
        }
        Gstrlcpy(path, load->szPath, GMAX_PATH);
        Gstrlcat(path, wideTail, GMAX_PATH);
        std::vector<uint8_t> bytes;
        if (!readWhole(path, bytes)) {
            continue;
        }
        // Running out of memory in one dictionary leaves its loaded flag at 0, as the assignment
        // is not reached, and the loop still goes on to the other file.
        try {
            if (f == 0) {
                d->chnLoaded = loadChn(bytes, *d) ? 1 : 0;
            } else {
                d->engLoaded = loadEng(bytes, *d) ? 1 : 0;
            }
        } catch (const std::bad_alloc &) {
        }
    }
    // One usable dictionary is enough. If neither loads, the previous tables are still released
    // below, and lookups then report that nothing is loaded.
    const int32_t loaded = d->chnLoaded > 0 || d->engLoaded > 0 ? 1 : 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_Net_pstPoilDict.reset();  // the tables of the last load go first
    if (loaded) {
        g_Net_pstPoilDict = std::move(d);
    }
    return loaded;
}

// Waits for a running lookup to let go of the lock before the tables are freed. A call with
// nothing loaded changes nothing.
int32_t netpoil_dict_UnInit(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_Net_pstPoilDict.reset();
    return 0;
}

int32_t netpoil_dict_GetTextByIndex(int32_t kind, const uint16_t *indexes, int32_t count, GCHAR *out,
                                    int32_t capacity)
{
    if (indexes == nullptr || out == nullptr || capacity <= 0 || count < 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Out text(out, capacity);
    const NetDict *d = g_Net_pstPoilDict.get();
    if (d == nullptr) {
        return text.fail();
    }
    if (kind == NETDICT_LANG_ENGLISH) {
        return d->engLoaded > 0 ? engText(*d, indexes, count, text) : text.fail();
    }
    if (d->chnLoaded <= 0) {
        return text.fail();
    }
    // The choice depends on the current language, not on a fixed set: while the language is
    // Traditional, kind 0 gives Traditional text and kind 2 gives Simplified.
    return chnText(*d, kind == 0 ? d->tableA : d->tableB, indexes, count, text);
}

int32_t netpoil_dict_SetLanguage(int32_t language)
{
    if (language < 0 || language > NETDICT_LANG_TRADITIONAL) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    NetDict *d = g_Net_pstPoilDict.get();
    // Every refusal comes before any change, so a failed switch keeps the old language and table
    // layout.
    if (d == nullptr || (language == NETDICT_LANG_ENGLISH && d->engLoaded <= 0) ||
        (language != NETDICT_LANG_ENGLISH && d->chnLoaded <= 0)) {
        return 0;
    }
    // Only crossing the line between Traditional and the other two exchanges the sets: 0 to 1
    // leaves them alone, 2 to 1 swaps them. The comparison needs the old language, so it must run
    // before the assignment below. Words and pinyin stay as they are, since they refer to places
    // common to both sets.
    if ((language == NETDICT_LANG_TRADITIONAL) != (d->language == NETDICT_LANG_TRADITIONAL)) {
        std::swap(d->tableA, d->tableB);
        std::swap(d->orderA, d->orderB);
    }
    d->language = language;
    return 1;
}

int32_t netpoil_dict_GetLanguage(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Also 0 when nothing is loaded, so the result does not tell that case from Simplified.
    return g_Net_pstPoilDict ? g_Net_pstPoilDict->language : 0;
}

/* ---- Text operations ---------------------------------------------------------- */

namespace {

/* Runs op over the loaded dictionary under the lock; a text output is
 * emptied and 0 returned when the arguments or the dictionary are missing. */
template <typename Op>
int32_t withChn(const void *in, int32_t count, GCHAR *out, int32_t capacity, Op &&op)
{
    if (in == nullptr || out == nullptr || capacity <= 0 || count < 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Out text(out, capacity);
    const NetDict *d = g_Net_pstPoilDict.get();
    if (d == nullptr || d->chnLoaded <= 0) {
        return text.fail();
    }
    return op(*d, text);
}

// The counterpart of withChn for the English tables. op runs with the lock held and gets an Out
// that also fills sources when that is not null.
template <typename Op>
int32_t withEng(const void *in, int32_t count, GCHAR *out, int32_t capacity, uint16_t *sources, Op &&op)
{
    if (in == nullptr || out == nullptr || capacity <= 0 || count < 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Out text(out, capacity, sources);
    const NetDict *d = g_Net_pstPoilDict.get();
    if (d == nullptr || d->engLoaded <= 0) {
        return text.fail();
    }
    return op(*d, text);
}

/* The dictionary for an index-producing operation (the lock held), or null. */
const NetDict *loaded(bool english)
{
    // The pointer is valid only while the caller keeps holding g_mutex; a reload frees the record
    // it points to.
    const NetDict *d = g_Net_pstPoilDict.get();
    if (d == nullptr || (english ? d->engLoaded : d->chnLoaded) <= 0) {
        return nullptr;
    }
    return d;
}

// Letters are single bytes, so a wider character is rejected first. The stored char is compared as
// an unsigned byte, as a signed one would never equal a value from 0x80 up. The match is
// case-sensitive and the first place wins.
int32_t engIndexOf(const NetDict &d, GCHAR c)
{
    if (c > 0xFF) {
        return -1;
    }
    for (std::size_t i = 0; i < d.letters.size(); ++i) {
        if (static_cast<uint8_t>(d.letters[i]) == c) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

/* Converts between the Simplified and the Traditional set. */
int32_t convertSet(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity, bool toTraditional)
{
    return withChn(text, count, out, capacity, [&](const NetDict &d, Out &o) {
        // Table A holds the Traditional set while the language is 2.
        const bool aIsTraditional = d.language == NETDICT_LANG_TRADITIONAL;
        // True when the source set is in tableA. Going to Traditional while the language is 0
        // gives true != false, so the search runs in tableA and the result comes from tableB; with
        // language 2 the roles are reversed.
        const bool fromA = toTraditional != aIsTraditional;
        const std::vector<GCHAR> &from = fromA ? d.tableA : d.tableB;
        const std::vector<uint16_t> &order = fromA ? d.orderA : d.orderB;
        const std::vector<GCHAR> &to = fromA ? d.tableB : d.tableA;
        int32_t replaced = 0;
        // The second condition mirrors the limit in Out::put, so replaced counts only characters
        // that were really stored: count 10 with capacity 5 handles four. Reading text[i] before
        // slot i is written is what lets out be the same buffer as text.
        for (int32_t i = 0; i < count && i + 1 < capacity; ++i) {
            const GCHAR c = text[i];
            const int32_t place = placeOf(from, order, c);
            if (place >= 0) {
                // Counts a character that was found, even when both sets hold the same one at that
                // place.
                ++replaced;
            }
            o.put(place >= 0 ? to[static_cast<std::size_t>(place)] : c);
        }
        // Called for the terminator alone; its unit count is dropped because the number of
        // replacements is the result.
        o.finish();
        return replaced;
    });
}

/* Indexes of count characters of text: indexOf(dictionary, character) gives
 * each one's index, or a negative value that fails the whole text. The
 * number of indexes written (at most capacity), or 0 on failure, for a bad
 * argument or while the dictionary (English or Chinese) is not loaded. */
template <typename IndexOf>
int32_t textToIndexes(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity, bool english,
                      IndexOf &&indexOf)
{
    if (text == nullptr || out == nullptr || capacity <= 0 || count < 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    const NetDict *d = loaded(english);
    if (d == nullptr) {
        return 0;
    }
    IndexOut o(out, capacity);
    for (int32_t i = 0; i < count; ++i) {
        // Every character is looked up even after out is full, so an unknown one beyond capacity
        // still fails the text.
        const int32_t index = indexOf(*d, text[i]);
        if (index < 0) {
            return 0;
        }
        o.put(static_cast<uint16_t>(index));
    }
    return o.count();
}

}  // namespace

int32_t netpoil_dict_GetChnCurTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return withChn(indexes, count, out, capacity,
                   [&](const NetDict &d, Out &o) { return chnText(d, d.tableA, indexes, count, o); });
}

int32_t netpoil_dict_GetChnSecTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return withChn(indexes, count, out, capacity,
                   [&](const NetDict &d, Out &o) { return chnText(d, d.tableB, indexes, count, o); });
}

int32_t netpoil_dict_GetChnPinyinByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return withChn(indexes, count, out, capacity, [&](const NetDict &d, Out &o) {
        return chnPinyin(d, indexes, count, PinyinForm::Full, o);
    });
}

int32_t netpoil_dict_GetChnFstPyinByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return withChn(indexes, count, out, capacity, [&](const NetDict &d, Out &o) {
        return chnPinyin(d, indexes, count, PinyinForm::First, o);
    });
}

int32_t netpoil_dict_GetChnFPYWithNumByIdx(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return withChn(indexes, count, out, capacity, [&](const NetDict &d, Out &o) {
        return chnPinyin(d, indexes, count, PinyinForm::FirstWithDigits, o);
    });
}

// Zeros are dropped and words are expanded, so the output can be shorter or longer than the input.
// With L = 100 and a first word of characters 7 and 9, {5, 0, 101} becomes {5, 7, 9} and the
// result is 3.
int32_t netpoil_dict_ConvChnWord2CharIndex(const uint16_t *indexes, int32_t count, uint16_t *out, int32_t capacity)
{
    if (indexes == nullptr || out == nullptr || capacity <= 0 || count < 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    const NetDict *d = loaded(false);
    IndexOut o(out, capacity);
    if (d == nullptr ||
        !forEachChar(*d, indexes, count, [&](uint32_t c, uint32_t) { o.put(static_cast<uint16_t>(c)); })) {
        return 0;
    }
    return o.count();
}

// Adding 1 turns the -1 of placeOf into 0, so the negative value that makes textToIndexes fail
// does not occur here, and output positions match those of the text.
int32_t netpoil_dict_ConvChnText2CharIndex(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity)
{
    // A character outside the table gets index 0.
    return textToIndexes(text, count, out, capacity, false,
                         [](const NetDict &d, GCHAR c) { return placeOf(d.tableA, d.orderA, c) + 1; });
}

int32_t netpoil_dict_GetChnCharIndex(GCHAR character)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const NetDict *d = loaded(false);
    return d == nullptr ? 0 : placeOf(d->tableA, d->orderA, character) + 1;
}

int32_t netpoil_dict_ConvChnSim2Trad(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity)
{
    return convertSet(text, count, out, capacity, true);
}

int32_t netpoil_dict_ConvChnTrad2Sim(const GCHAR *text, int32_t count, GCHAR *out, int32_t capacity)
{
    return convertSet(text, count, out, capacity, false);
}

int32_t netpoil_dict_GetEngTextByIndex(const uint16_t *indexes, int32_t count, GCHAR *out, int32_t capacity)
{
    return withEng(indexes, count, out, capacity, nullptr,
                   [&](const NetDict &d, Out &o) { return engText(d, indexes, count, o); });
}

// sources lines up with the units of out and has no entry for the terminator. When the text is cut
// at capacity, both stop at the same unit.
int32_t netpoil_dict_GetEnTextAndIdxByIdx(const uint16_t *indexes, int32_t count, GCHAR *out, uint16_t *sources,
                                          int32_t capacity)
{
    if (sources == nullptr) {
        return 0;
    }
    return withEng(indexes, count, out, capacity, sources,
                   [&](const NetDict &d, Out &o) { return engText(d, indexes, count, o); });
}

int32_t netpoil_dict_ConvEngText2CharIndex(const GCHAR *text, int32_t count, uint16_t *out, int32_t capacity)
{
    // A letter outside the alphabet fails the whole text.
    return textToIndexes(text, count, out, capacity, true, engIndexOf);
}

int32_t netpoil_dict_GetEngCharIndex(GCHAR character)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const NetDict *d = loaded(true);
    // The unloaded case gives -1 and not 0, because 0 is a valid letter index here, unlike in the
    // Chinese functions.
    return d == nullptr ? -1 : engIndexOf(*d, character);
}
