// The Chinese lexicon (sy_cn_lex.h): opening and checking the section, word
// lookup for the segmentation, and the entry queries of the later steps.
//
// Every read goes through a small window over the section, bounded to the
// section: a read that would leave it answers "malformed", never a read past
// the end. Bytes the pack's cache holds are read in place, others through
// the window's buffer (one pack read fills it). The whole section is checked
// once when it is opened, so the word look-up afterwards meets only
// well-formed data and parses a record for its fields alone (Parse::Lookup);
// the queries that take a reference from another module check it all the
// same (a stray reference gives the neutral answer).
#include "speech/engine/chinese/sy_cn_lex.h"

#include <cstdint>
#include <cstring>

#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"

extern "C" const char syCnLex_PosLetters[SY_CN_POS_CODES + 1] = SY_CN_POS_LETTERS;

namespace {

constexpr uint32_t kWindowBytes = 512;
constexpr uint32_t kLengthShift = 24;
constexpr uint32_t kIndexBlockMask = 0x7FFFFFFEu;  // bits 1..30 of a bit-31 index word
constexpr uint32_t kBit15 = 0x8000u;
constexpr uint32_t kPosLetters = SY_CN_LEX_MAX_POS;   // letters of a part-of-speech string
constexpr uint32_t kTagLetters = SY_CN_LEX_MAX_TAGS;  // bytes of a tag-letter string
constexpr uint32_t kListMinWordsPerChar = 8;          // shorter lists are scanned
constexpr uint8_t kRhythmFourBoth = 68;               // class 3 of a four-character word

// A read window over the section. A value inside a block the pack's cache
// holds is read there in place; others come through the window's buffer,
// which one pack read fills (and which puts the block in the cache for the
// next look-ups).
struct Window {
    syEnv *env;
    syResItem *item;
    uint32_t size;
    uint32_t base;
    uint32_t len;
    uint8_t buf[kWindowBytes];

    // The buffer is filled before any byte of it is read.
    Window(syEnv *e, syResItem *i, uint32_t s) : env(e), item(i), size(s), base(0), len(0) {}

    // The n bytes (at most a window's) at section offset at: null when
    // they do not lie inside the section or the read failed (status 0).
    // Good until the next read through this window or the pack.
    const uint8_t *bytes(uint64_t at, uint32_t n)
    {
        if (n > kWindowBytes)
            return nullptr;
        if (at + n > size)
            return nullptr;
        if (at >= base && at + n <= static_cast<uint64_t>(base) + len)
            return buf + (at - base);
        const uint64_t absolute = static_cast<uint64_t>(item->start) + at;
        if (absolute + n <= UINT32_MAX) {
            if (const uint8_t *held = syRes_Held(item->pack, static_cast<uint32_t>(absolute), n))
                return held;
        }
        const uint64_t left = size - at;
        const uint32_t take = left < kWindowBytes ? static_cast<uint32_t>(left) : kWindowBytes;
        if (!syRes_SeekFor(env, item, at, take) || !syRes_ReadBytes(env, item, buf, take)) {
            len = 0;
            return nullptr;
        }
        base = static_cast<uint32_t>(at);
        len = take;
        return buf;
    }

    bool u8(uint64_t at, uint32_t *v)
    {
        const uint8_t *p = bytes(at, 1);
        if (p == nullptr)
            return false;
        *v = p[0];
        return true;
    }

    bool u16(uint64_t at, uint32_t *v)
    {
        const uint8_t *p = bytes(at, 2);
        if (p == nullptr)
            return false;
        *v = static_cast<uint32_t>(p[0] | p[1] << 8);
        return true;
    }

    bool u32(uint64_t at, uint32_t *v)
    {
        const uint8_t *p = bytes(at, 4);
        if (p == nullptr)
            return false;
        *v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
             static_cast<uint32_t>(p[3]) << 24;
        return true;
    }
};

// A string table: the number of strings is the first offset / 2 (the
// offsets come first); an empty table (offset at the section end) has none.
struct Table {
    uint32_t at;
    uint32_t count;
};

bool tableOpen(Window &w, uint32_t at, Table *t)
{
    t->at = at;
    t->count = 0;
    if (at == w.size)
        return true;
    uint32_t first = 0;
    if (!w.u16(at, &first))
        return false;
    t->count = first / 2u;
    return static_cast<uint64_t>(at) + 2u * t->count <= w.size;
}

// Length of string index of table t (at most maxLetters bytes before its
// NUL, all inside the section); the string's first byte at *start.
bool tableString(Window &w, const Table &t, uint32_t index, uint32_t maxLetters, uint32_t *length,
                 uint32_t *start = nullptr)
{
    if (index >= t.count)
        return false;
    uint32_t off = 0;
    if (!w.u16(static_cast<uint64_t>(t.at) + 2u * index, &off))
        return false;
    const uint64_t s = static_cast<uint64_t>(t.at) + off;
    if (s >= w.size)
        return false;
    const uint32_t span = w.size - s < maxLetters + 1u ? static_cast<uint32_t>(w.size - s) : maxLetters + 1u;
    const uint8_t *letters = w.bytes(s, span);
    if (letters == nullptr)
        return false;
    for (uint32_t n = 0; n < span; ++n) {
        if (letters[n] == 0) {
            *length = n;
            if (start != nullptr)
                *start = static_cast<uint32_t>(s);
            return true;
        }
    }
    return false;
}

// Extra bytes after an extended part-of-speech index for a string of n codes.
uint32_t posExtraBytes(uint32_t n)
{
    return n >= 3u ? (n - 1u) & ~1u : 0u;
}

// Score words after the word holding the tag index: two scores a word.
uint32_t scoreWords(uint32_t scores)
{
    return (scores + 1u) / 2u;
}

// The two string tables, read through their own window (they lie after
// the blocks: one window would swing between them and the block read),
// opened at their first use: most look-ups need neither.
struct Tables {
    Window w;
    uint32_t posAt;
    uint32_t tagAt;
    Table pos;
    Table tag;
    int32_t state;  // 0 not opened yet, 1 open, -1 refused or failed

    Tables(syEnv *env, const syCnLex *lex)
        : w(env, lex->item, lex->size), posAt(lex->posTable), tagAt(lex->tagTable), pos{0, 0}, tag{0, 0}, state(0)
    {
    }

    bool open()
    {
        if (state == 0)
            state = tableOpen(w, posAt, &pos) && tableOpen(w, tagAt, &tag) ? 1 : -1;
        return state > 0;
    }

    // Length of part-of-speech string index; its first byte at *start.
    bool posString(uint32_t index, uint32_t *length, uint32_t *start = nullptr)
    {
        return open() && tableString(w, pos, index, kPosLetters, length, start);
    }

    // Length of tag-letter string index; its first byte at *start.
    bool tagString(uint32_t index, uint32_t *length, uint32_t *start = nullptr)
    {
        return open() && tableString(w, tag, index, kTagLetters, length, start);
    }
};

// How a record is parsed: with every check (at open, for list walks, and
// for references other modules hand in), or for the fields a word look-up
// reads, in a section the open has checked whole: a block up to its lists,
// an entry up to its reading numbers; what moves none of them is not read
// again (a plain part-of-speech string, an entry's tag letters and end).
// Every read stays bounded to the section either way.
enum class Parse : uint8_t { Check, Lookup };

// Part-of-speech field of a header at *p (the word after it): the string
// index, the extended data skipped.
bool posField(Window &w, Tables &t, uint32_t field, uint64_t *p, uint32_t *index, Parse mode)
{
    uint32_t n = 0;
    if (field != SY_CNLEX_POS_EXTENDED) {
        *index = field;
        return mode == Parse::Lookup || t.posString(field, &n);
    }
    uint32_t word = 0;
    if (!w.u16(*p, &word))
        return false;
    *index = (word & 0xFFu) + SY_CNLEX_POS_EXTENDED;
    if (!t.posString(*index, &n))
        return false;
    *p += 2u + posExtraBytes(n);
    return true;
}

// A character block.
struct Block {
    uint32_t at;
    uint32_t flags;
    uint32_t posIndex;
    uint32_t tagIndex;
    uint32_t tagWordAt;    // the word holding the tag index
    uint32_t readings;     // reading list
    uint32_t readingCount;
    uint32_t lists[3];     // two-, three-, four-character lists
    uint32_t listWords[3];
    uint32_t end;
};

bool parseBlock(Window &w, Tables &t, uint32_t at, Block *b, Parse mode = Parse::Check)
{
    if ((at & 1u) != 0 || at < SY_CNLEX_INDEX_OFFSET)
        return false;
    b->at = at;
    if (!w.u16(at, &b->flags))
        return false;
    uint64_t p = static_cast<uint64_t>(at) + 2u;
    if (!posField(w, t, (b->flags >> 8) & 0xFu, &p, &b->posIndex, mode))
        return false;
    uint32_t tag = 0;
    if (!w.u16(p, &tag))
        return false;
    b->tagWordAt = static_cast<uint32_t>(p);
    p += 2u;
    b->tagIndex = tag & 0xFFu;
    if (b->tagIndex != 0) {
        uint32_t n = 0;
        if (!t.tagString(b->tagIndex, &n))
            return false;
        p += 2u * scoreWords(n);
    }
    const uint32_t c = (tag >> 8) & 0x3Fu;
    uint32_t two = 0, three = 0, four = 0;
    switch (tag >> 14) {
    case 0:
        two = c;
        break;
    case 1: {
        uint32_t s = 0;
        if (!w.u16(p, &s))
            return false;
        p += 2u;
        two = s & 0xFFu;
        three = c;
        four = s >> 8;
        break;
    }
    case 2: {
        uint32_t s1 = 0, s2 = 0;
        if (!w.u16(p, &s1) || !w.u16(p + 2u, &s2))
            return false;
        p += 4u;
        two = s1 & 0xFFFu;
        four = s2 & 0xFFFu;
        three = c | ((s1 >> 8) & 0xF0u) | ((s2 >> 4) & 0xF00u);
        break;
    }
    default:
        break;
    }
    b->readingCount = (b->flags >> 12) & 0x7u;
    b->readings = static_cast<uint32_t>(p);
    p += 2u * b->readingCount;
    const uint32_t sizes[3] = {two, three, four};
    for (uint32_t i = 0; i < 3; ++i) {
        b->lists[i] = static_cast<uint32_t>(p);
        b->listWords[i] = sizes[i];
        p += 2u * static_cast<uint64_t>(sizes[i]);
    }
    if (p > w.size)
        return false;
    b->end = static_cast<uint32_t>(p);
    // The reading a character takes alone must be one of its readings.
    const uint32_t alone = b->flags >> 15;
    return alone == 0 || alone < b->readingCount;
}

// A word-list entry of length characters.
struct Entry {
    uint32_t at;
    uint32_t header;
    uint32_t rest[SY_CN_LEX_MAX_WORD - 1];
    uint32_t posIndex;
    uint32_t numbers;      // reading numbers, three bits a character from bit 0
    uint32_t tagIndex;
    uint32_t tagWordAt;
    uint32_t end;
};

bool parseEntry(Window &w, Tables &t, uint32_t at, uint32_t length, uint64_t limit, Entry *e,
                Parse mode = Parse::Check)
{
    e->at = at;
    if (!w.u16(at, &e->header) || (e->header & SY_CNLEX_ENTRY_BIT) == 0)
        return false;
    uint64_t p = static_cast<uint64_t>(at) + 2u;
    for (uint32_t i = 0; i + 1 < length; ++i, p += 2u)
        if (!w.u16(p, &e->rest[i]))
            return false;
    if (!posField(w, t, (e->header >> 8) & 0xFu, &p, &e->posIndex, mode))
        return false;
    uint32_t data = 0;
    if (!w.u16(p, &data))
        return false;
    uint32_t scores = 0;
    if (length == 2) {
        e->numbers = (data >> 8) & 0x3Fu;
        e->tagIndex = data & 0xFFu;
        e->tagWordAt = static_cast<uint32_t>(p);
        p += 2u;
        if (e->tagIndex != 0 && mode == Parse::Check) {
            uint32_t n = 0;
            if (!t.tagString(e->tagIndex, &n))
                return false;
            scores = scoreWords(n);
        }
    } else {
        e->numbers = data & 0xFFFu;
        uint32_t tag = 0;
        if (!w.u16(p + 2u, &tag))
            return false;
        e->tagWordAt = static_cast<uint32_t>(p + 2u);
        p += 4u;
        e->tagIndex = tag & 0x7Fu;
        if (e->tagIndex != 0 && mode == Parse::Check) {
            uint32_t n = 0;
            if (!t.tagString(e->tagIndex, &n))
                return false;
            scores = n > 0 ? scoreWords(n - 1u) : 0u;
        }
    }
    if ((e->header & SY_CNLEX_READINGS_BIT) == 0)
        e->numbers = 0;
    if (mode == Parse::Lookup) {
        e->end = 0;  // not known
        return true;
    }
    p += 2u * scores;
    if (p > limit)
        return false;
    e->end = static_cast<uint32_t>(p);
    return true;
}

uint32_t entryNumber(const Entry &e, uint32_t character)
{
    return (e.numbers >> (3u * character)) & 0x7u;
}

// Index position of a character (first byte high), or kIndexWords when it
// has none.
constexpr uint32_t kIndexWords = SY_CNLEX_GB_CHARS + SY_CNLEX_EXTRA_CHARS;

uint32_t indexPosition(uint32_t first, uint32_t second)
{
    if (first < SY_CNLEX_FIRST_LOW || first > SY_CNLEX_FIRST_HIGH || second < SY_CNLEX_SECOND_LOW || second > 0xFFu)
        return kIndexWords;
    const uint32_t at = (second - SY_CNLEX_SECOND_LOW) * SY_CNLEX_ROW + (first - SY_CNLEX_FIRST_LOW);
    return at < kIndexWords ? at : kIndexWords;
}

// The block an index word names (0: none); *lists false when the word says
// the character starts no longer word.
uint32_t indexBlock(uint32_t word, bool *lists)
{
    *lists = (word & SY_CNLEX_NO_ENTRY) == 0;
    return *lists ? word : word & kIndexBlockMask;
}

// ---- list search ----

// Access to a list's words by position.
struct WindowList {
    Window *w;
    uint32_t at;
    uint32_t len;
    bool word(uint32_t i, uint32_t *v) { return i < len && w->u16(static_cast<uint64_t>(at) + 2u * i, v); }
};

// A list in memory as the section stores it (little-endian words).
struct ByteList {
    const uint8_t *bytes;
    uint32_t len;
    bool word(uint32_t i, uint32_t *v)
    {
        if (i >= len)
            return false;
        *v = static_cast<uint32_t>(bytes[2u * i] | bytes[2u * i + 1u] << 8);
        return true;
    }
};

struct MemoryList {
    const uint16_t *list;
    uint32_t len;
    bool word(uint32_t i, uint32_t *v)
    {
        if (i >= len)
            return false;
        *v = list[i];
        return true;
    }
};

// The first entry start at or after from and before end, or end when none:
// a word with bit 15 set that follows a word without it or opens the list.
// *ok false (and end) when a word cannot be read.
template <class L>
inline uint32_t nextHeader(L &list, uint32_t from, uint32_t end, bool *ok)
{
    uint32_t prev = 0;
    if (from > 0 && from < end && !list.word(from - 1u, &prev)) {
        *ok = false;
        return end;
    }
    for (uint32_t i = from; i < end; ++i) {
        uint32_t v = 0;
        if (!list.word(i, &v)) {
            *ok = false;
            return end;
        }
        if ((v & kBit15) != 0 && (prev & kBit15) == 0)
            return i;
        prev = v;
    }
    return end;
}

// Compares rest with the count characters after the header at h: <0, 0, >0
// as rest sorts before, equal to, after them. *ok false when they are not
// all there.
template <class L>
int compareAt(L &list, uint32_t h, const uint16_t *rest, uint32_t count, bool *ok)
{
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t v = 0;
        if (!list.word(h + 1u + k, &v)) {
            *ok = false;
            return 1;
        }
        if (rest[k] != v)
            return rest[k] < v ? -1 : 1;
    }
    return 0;
}

// The entry whose characters after the first equal rest: its position + 1,
// or 0. Lists of at least eight words per character are bisected, entries
// found by their header words; shorter ones are scanned.
template <class L>
uint32_t findWord(L &list, uint32_t len, const uint16_t *rest, uint32_t count, bool *ok)
{
    *ok = true;
    if (count == 0 || len == 0)
        return 0;
    if (len < kListMinWordsPerChar * count) {
        for (uint32_t h = nextHeader(list, 0, len, ok); h < len; h = nextHeader(list, h + 1u, len, ok)) {
            const int c = compareAt(list, h, rest, count, ok);
            if (!*ok)
                return 0;
            if (c == 0)
                return h + 1u;
            if (c < 0)
                return 0;
        }
        return 0;
    }
    uint32_t lo = 0, hi = len;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2u;
        const uint32_t h = nextHeader(list, mid, hi, ok);
        if (!*ok)
            return 0;
        if (h >= hi) {
            hi = mid;
            continue;
        }
        const int c = compareAt(list, h, rest, count, ok);
        if (!*ok)
            return 0;
        if (c == 0)
            return h + 1u;
        if (c < 0)
            hi = mid;
        else
            lo = h + 1u;
    }
    return 0;
}

// Characters a and b, count each: <0, 0, >0 as a sorts before, equal to,
// after b.
template <class A, class B>
int compareChars(const A *a, const B *b, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
        if (a[k] != b[k])
            return a[k] < b[k] ? -1 : 1;
    return 0;
}

enum class Step : uint8_t { Next, Stop, Refuse };

// Walks the list of words 16-bit words at at entry by entry, by the
// entries' own lengths, each parsed with every check and ending inside the
// list; visit(entry) says whether to go on. false when an entry is
// malformed, a read failed or visit refused.
template <class Visit>
bool walkList(Window &w, Tables &t, uint32_t at, uint32_t words, uint32_t length, Visit visit)
{
    const uint64_t limit = static_cast<uint64_t>(at) + 2u * static_cast<uint64_t>(words);
    for (uint64_t p = at; p < limit;) {
        Entry e{};
        if (!parseEntry(w, t, static_cast<uint32_t>(p), length, limit, &e))
            return false;
        const Step step = visit(e);
        if (step != Step::Next)
            return step == Step::Stop;
        p = e.end;
    }
    return true;
}

// Scan of a list by its entries' own lengths (a list whose data can look
// like a header): the entry's offset, or 0.
uint32_t scanEntries(Window &w, Tables &t, uint32_t at, uint32_t words, uint32_t length,
                     const uint16_t *rest, bool *ok)
{
    uint32_t found = 0;
    *ok = walkList(w, t, at, words, length, [&](const Entry &e) {
        if (compareChars(rest, e.rest, length - 1u) != 0)
            return Step::Next;
        found = e.at;
        return Step::Stop;
    });
    return *ok ? found : 0u;
}

// ---- checks at open ----

// Reading counts by index position, filled by the first pass.
bool firstPass(Window &index, Window &blocks, uint8_t *counts)
{
    for (uint32_t i = 0; i < kIndexWords; ++i) {
        uint32_t word = 0;
        if (!index.u32(SY_CNLEX_INDEX_OFFSET + 4u * i, &word))
            return false;
        bool lists = false;
        const uint32_t at = indexBlock(word, &lists);
        counts[i] = 0;
        if (at == 0)
            continue;
        uint32_t flags = 0;
        if ((at & 1u) != 0 || at < SY_CNLEX_INDEX_OFFSET || !blocks.u16(at, &flags))
            return false;
        counts[i] = static_cast<uint8_t>((flags >> 12) & 0x7u);
    }
    return true;
}

uint32_t countOf(const uint8_t *counts, uint32_t character)
{
    const uint32_t at = indexPosition(character >> 8, character & 0xFFu);
    return at < kIndexWords ? counts[at] : 0u;
}

// Checks one list: entries well formed inside it, sorted, reading numbers
// inside their characters' readings. *sync false when a header cannot be
// told from the data by its bit 15 alone.
bool checkList(Window &w, Tables &t, const uint8_t *counts, uint32_t first, uint32_t at, uint32_t words,
               uint32_t length, bool *sync)
{
    uint32_t previous[SY_CN_LEX_MAX_WORD - 1] = {};
    bool havePrevious = false;
    uint32_t lastWord = 0;
    return walkList(w, t, at, words, length, [&](const Entry &e) {
        // Sorted, no word twice.
        if (havePrevious && compareChars(previous, e.rest, length - 1u) >= 0)
            return Step::Refuse;
        for (uint32_t k = 0; k + 1 < length; ++k)
            previous[k] = e.rest[k];
        havePrevious = true;
        // Reading numbers.
        for (uint32_t k = 0; k < length; ++k) {
            const uint32_t n = entryNumber(e, k);
            const uint32_t character = k == 0 ? first : e.rest[k - 1u];
            if (n != 0 && n >= countOf(counts, character))
                return Step::Refuse;
        }
        // Headers are the only words with bit 15 after one without it.
        for (uint64_t q = e.at; q < e.end; q += 2u) {
            uint32_t v = 0;
            if (!w.u16(q, &v))
                return Step::Refuse;
            const bool edge = (v & kBit15) != 0 && (q == at || (lastWord & kBit15) == 0);
            if (edge != (q == e.at))
                *sync = false;
            lastWord = v;
        }
        return Step::Next;
    });
}

bool checkBlock(Window &w, Tables &t, const uint8_t *counts, uint32_t character, uint32_t at, bool *sync)
{
    Block b{};
    if (!parseBlock(w, t, at, &b))
        return false;
    for (uint32_t i = 0; i < 3; ++i)
        if (!checkList(w, t, counts, character, b.lists[i], b.listWords[i], i + 2u, sync))
            return false;
    return true;
}

// The character code of index position i (first byte high).
uint32_t characterAt(uint32_t i)
{
    return (SY_CNLEX_FIRST_LOW + i % SY_CNLEX_ROW) << 8 | (SY_CNLEX_SECOND_LOW + i / SY_CNLEX_ROW);
}

// The header's string-table offsets, inside a section large enough for the
// index. 1 read, 0 refused (status kept) or failed (status 0).
int32_t openHeader(syEnv *env, syCnLex *lex)
{
    Window w(env, lex->item, lex->size);
    if (lex->size < SY_CNLEX_INDEX_OFFSET + 4u * kIndexWords)
        return 0;
    if (!w.u32(0, &lex->posTable) || !w.u32(4, &lex->tagTable))
        return 0;
    return lex->posTable <= lex->size && lex->tagTable <= lex->size ? 1 : 0;
}

// 1 well formed, 0 refused (status kept) or failed (status 0).
int32_t checkSection(syEnv *env, syCnLex *lex)
{
    if (openHeader(env, lex) == 0)
        return 0;
    Window w(env, lex->item, lex->size);
    Tables t(env, lex);
    if (!t.open())
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < t.pos.count; ++i)
        if (!t.posString(i, &n))
            return 0;
    for (uint32_t i = 0; i < t.tag.count; ++i)
        if (!t.tagString(i, &n))
            return 0;

    auto *counts = static_cast<uint8_t *>(syHeap_AllocTemp(env->arena, kIndexWords));
    if (counts == nullptr) {
        syEnv_Fail(env);
        return 0;
    }
    Window index(env, lex->item, lex->size);
    bool ok = firstPass(index, w, counts);
    bool sync = true;
    for (uint32_t i = 0; ok && i < kIndexWords; ++i) {
        uint32_t word = 0;
        ok = index.u32(SY_CNLEX_INDEX_OFFSET + 4u * i, &word);
        bool lists = false;
        const uint32_t at = ok ? indexBlock(word, &lists) : 0u;
        if (ok && at != 0)
            ok = checkBlock(w, t, counts, characterAt(i), at, &sync);
    }
    syHeap_FreeTemp(env->arena, counts, kIndexWords);
    lex->scanLists = sync ? 0 : 1;
    return ok && syEnv_Ok(env) ? 1 : 0;
}

// The entry a reference names: a block (length 1) or a list entry.
bool refBlock(Window &w, Tables &t, uint32_t ref, Block *b)
{
    return SY_CN_REF_LENGTH(ref) == 1u && parseBlock(w, t, SY_CN_REF_OFFSET(ref), b);
}

bool refEntry(Window &w, Tables &t, uint32_t ref, Entry *e)
{
    const uint32_t length = SY_CN_REF_LENGTH(ref);
    return length >= 2u && length <= SY_CN_LEX_MAX_WORD && parseEntry(w, t, SY_CN_REF_OFFSET(ref), length, w.size, e);
}

void decode(uint8_t kind, uint32_t code, uint8_t *initial, uint8_t *final_, uint8_t *tone)
{
    if (kind == SY_CN_LANG_CANTONESE)
        sySyl_DecodeCantonese(static_cast<uint16_t>(code), initial, final_, tone);
    else
        sySyl_DecodeMandarin(static_cast<uint16_t>(code), initial, final_, tone);
}

}  // namespace

extern "C" {

uint8_t syCnLex_PosCode(uint8_t letter)
{
    for (uint32_t i = 0; i < SY_CN_POS_CODES; ++i) {
        if (static_cast<uint8_t>(syCnLex_PosLetters[i]) == letter)
            return static_cast<uint8_t>(i + 1);
    }
    return static_cast<uint8_t>(SY_CN_POS_NOUN);
}

uint32_t syCnLex_IndexPosition(uint8_t first, uint8_t second)
{
    return indexPosition(first, second);
}

int32_t syCnLex_Open(syEnv *env, syCnLex *lex, syResPackList *packs, uint32_t speakerId)
{
    return syCnLex_OpenChecked(env, lex, packs, speakerId, nullptr);
}

int32_t syCnLex_OpenChecked(syEnv *env, syCnLex *lex, syResPackList *packs, uint32_t speakerId,
                            const syCnLexChecked *checked)
{
    std::memset(lex, 0, sizeof *lex);
    lex->kind = SY_CN_LANG_MANDARIN;
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr)
        return -1;
    const syResId *speaker = syData_SpeakerId(static_cast<int32_t>(speakerId));
    if (speaker != nullptr) {
        syResPackList *sub = syRes_OpenSubPack(env, packs, speaker);
        if (sub != nullptr) {
            syResItem *marker = syRes_Find(env, sub, &syId_CantoneseMarker);
            if (marker != nullptr) {
                lex->kind = SY_CN_LANG_CANTONESE;
                syRes_FreeItem(env, marker);
            }
            syRes_ClosePackList(env, sub);
        }
    }
    if (!syEnv_Ok(env))
        return 0;
    lex->item = syRes_Find(env, packs,
                           lex->kind == SY_CN_LANG_CANTONESE ? &syId_LexiconCantonese : &syId_LexiconMandarin);
    if (lex->item == nullptr)
        return syEnv_Ok(env) ? -1 : 0;
    lex->size = syRes_ItemSize(lex->item);
    const uint32_t verdict = SY_CN_LEX_CHECK_INDEX(lex->kind);
    if (checked != nullptr && checked->accepted[verdict] != 0) {
        if (openHeader(env, lex) == 0) {
            syCnLex_Close(env, lex);
            return 0;
        }
        lex->scanLists = checked->scanLists[verdict];
        return -1;
    }
    if (checkSection(env, lex) == 0) {
        syCnLex_Close(env, lex);
        return 0;
    }
    return -1;
}

void syCnLex_Close(syEnv *env, syCnLex *lex)
{
    if (lex->item != nullptr)
        syRes_FreeItem(env, lex->item);
    lex->item = nullptr;
}

int32_t syCnLex_Match(syEnv *env, const syCnLex *lex, const uint8_t *chars, uint32_t count, uint32_t longest,
                      syCnLexMatch *m)
{
    std::memset(m, 0, sizeof *m);
    if (!syEnv_Ok(env))
        return 0;
    if (lex->item == nullptr || chars == nullptr || count == 0)
        return -1;
    const uint32_t position = indexPosition(chars[0], chars[1]);
    if (position >= kIndexWords)
        return -1;
    Window w(env, lex->item, lex->size);
    uint32_t word = 0;
    if (!w.u32(SY_CNLEX_INDEX_OFFSET + 4u * position, &word))
        return syEnv_Ok(env) ? -1 : 0;
    bool lists = false;
    const uint32_t at = indexBlock(word, &lists);
    if (at == 0) {
        m->cost[0] = 1;
        return -1;
    }
    Tables t(env, lex);
    Block b{};
    if (!parseBlock(w, t, at, &b, Parse::Lookup))
        return syEnv_Ok(env) ? -1 : 0;
    m->ref[0] = at / 2u | 1u << kLengthShift;
    m->cost[0] = static_cast<uint8_t>(b.flags & 0xFFu);
    m->readingNo[0][0] = static_cast<uint8_t>(b.flags >> 15);
    m->found = -1;
    m->readings = b.readings;
    m->readingCount = static_cast<uint8_t>(b.readingCount);
    if (!lists)
        return -1;
    uint32_t most = longest < count ? longest : count;
    if (most > SY_CN_LEX_MAX_WORD)
        most = SY_CN_LEX_MAX_WORD;
    uint16_t rest[SY_CN_LEX_MAX_WORD - 1] = {};
    for (uint32_t k = 1; k < most; ++k)
        rest[k - 1] = static_cast<uint16_t>(chars[2 * k] << 8 | chars[2 * k + 1]);
    for (uint32_t length = 2; length <= most; ++length) {
        const uint32_t list = b.lists[length - 2u], words = b.listWords[length - 2u];
        if (words == 0)
            continue;
        bool ok = true;
        uint32_t found = 0;
        if (lex->scanLists != 0) {
            found = scanEntries(w, t, list, words, length, rest, &ok);
        } else {
            // A list that fits the window is searched in place; a longer one
            // word by word.
            uint32_t i = 0;
            if (2u * words <= kWindowBytes) {
                const uint8_t *bytes = w.bytes(list, 2u * words);
                if (bytes == nullptr) {
                    ok = false;
                } else {
                    ByteList access{bytes, words};
                    i = findWord(access, words, rest, length - 1u, &ok);
                }
            } else {
                WindowList access{&w, list, words};
                i = findWord(access, words, rest, length - 1u, &ok);
            }
            found = i == 0 ? 0u : list + 2u * (i - 1u);
        }
        if (!syEnv_Ok(env))
            return 0;
        Entry e{};
        if (!ok || found == 0 || !parseEntry(w, t, found, length, w.size, &e, Parse::Lookup)) {
            if (!syEnv_Ok(env))
                return 0;
            continue;
        }
        m->ref[length - 1u] = found / 2u | length << kLengthShift;
        const uint32_t low = e.header & 0xFFu;
        if (length == 2) {
            m->cost[1] = static_cast<uint8_t>(low);
        } else {
            m->cost[length - 1u] = static_cast<uint8_t>(low * 4u);
            const uint32_t rhythm = (low >> 6) & 0x3u;
            m->rhythm[length - 1u] = length == 4 && rhythm == 3 ? kRhythmFourBoth : static_cast<uint8_t>(rhythm);
        }
        for (uint32_t k = 0; k < length; ++k)
            m->readingNo[length - 1u][k] = static_cast<uint8_t>(entryNumber(e, k));
    }
    return -1;
}

int32_t syCnLex_IsFlagged(syEnv *env, const syCnLex *lex, uint32_t ref)
{
    if (!syEnv_Ok(env) || lex->item == nullptr || SY_CN_REF_LENGTH(ref) < 2u)
        return 0;
    Window w(env, lex->item, lex->size);
    uint32_t header = 0;
    if (!w.u16(SY_CN_REF_OFFSET(ref), &header) || (header & SY_CNLEX_ENTRY_BIT) == 0)
        return 0;
    return (header & SY_CNLEX_FLAGGED_BIT) != 0 ? 1 : 0;
}

int32_t syCnLex_PosCodes(syEnv *env, const syCnLex *lex, uint32_t ref, syCnPosCodes *out)
{
    std::memset(out, 0, sizeof *out);
    out->count = 1;
    out->codes[0] = static_cast<uint8_t>(SY_CN_POS_NOUN);
    if (!syEnv_Ok(env))
        return 0;
    if (lex->item == nullptr || ref == 0)
        return -1;
    Window w(env, lex->item, lex->size);
    Tables t(env, lex);
    uint32_t index = 0;
    Block b{};
    Entry e{};
    if (!t.open())
        return syEnv_Ok(env) ? -1 : 0;
    if (refBlock(w, t, ref, &b))
        index = b.posIndex;
    else if (refEntry(w, t, ref, &e))
        index = e.posIndex;
    else
        return syEnv_Ok(env) ? -1 : 0;
    uint32_t length = 0, start = 0;
    if (!t.posString(index, &length, &start))
        return syEnv_Ok(env) ? -1 : 0;
    // An empty string reads as the default, like a word without entry.
    if (length == 0)
        return -1;
    out->count = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t letter = 0;
        if (!t.w.u8(static_cast<uint64_t>(start) + i, &letter))
            return syEnv_Ok(env) ? -1 : 0;
        out->codes[out->count++] = syCnLex_PosCode(letter);
    }
    return -1;
}

int32_t syCnLex_TagLetters(syEnv *env, const syCnLex *lex, uint32_t ref, syCnTagLetters *out)
{
    std::memset(out, 0, sizeof *out);
    if (!syEnv_Ok(env))
        return 0;
    if (lex->item == nullptr || ref == 0)
        return -1;
    Window w(env, lex->item, lex->size);
    Tables t(env, lex);
    Block b{};
    Entry e{};
    uint32_t index = 0, wordAt = 0;
    bool longer = false;
    if (!t.open())
        return syEnv_Ok(env) ? -1 : 0;
    if (refBlock(w, t, ref, &b)) {
        index = b.tagIndex;
        wordAt = b.tagWordAt;
    } else if (refEntry(w, t, ref, &e)) {
        index = e.tagIndex;
        wordAt = e.tagWordAt;
        longer = SY_CN_REF_LENGTH(ref) > 2u;
    } else {
        return syEnv_Ok(env) ? -1 : 0;
    }
    uint32_t length = 0, start = 0;
    if (index == 0 || !t.tagString(index, &length, &start))
        return syEnv_Ok(env) ? -1 : 0;
    uint8_t letters[SY_CN_LEX_MAX_TAGS] = {};
    uint8_t scores[SY_CN_LEX_MAX_TAGS] = {};
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = 0;
        if (!t.w.u8(static_cast<uint64_t>(start) + i, &c))
            return syEnv_Ok(env) ? -1 : 0;
        letters[i] = static_cast<uint8_t>(c);
    }
    uint32_t filled = 0;
    uint64_t p = wordAt;
    if (longer && length > 0) {
        uint32_t word = 0;
        if (!w.u16(p, &word))
            return syEnv_Ok(env) ? -1 : 0;
        scores[filled++] = static_cast<uint8_t>(word >> 7);
    }
    while (filled < length) {
        p += 2u;
        uint32_t word = 0;
        if (!w.u16(p, &word))
            return syEnv_Ok(env) ? -1 : 0;
        scores[filled++] = static_cast<uint8_t>((word & 0x7Fu) * 2u);
        if (filled < length)
            scores[filled++] = static_cast<uint8_t>(word >> 7);
    }
    out->count = static_cast<uint8_t>(length);
    std::memcpy(out->letters, letters, sizeof letters);
    std::memcpy(out->scores, scores, sizeof scores);
    return -1;
}

uint8_t syCnLex_ExtraCost(syEnv *env, const syCnLex *lex, uint32_t ref)
{
    if (!syEnv_Ok(env) || lex->item == nullptr || SY_CN_REF_LENGTH(ref) != 1u)
        return 0;
    Window w(env, lex->item, lex->size);
    uint32_t flags = 0;
    if (!w.u16(SY_CN_REF_OFFSET(ref), &flags))
        return 0;
    return static_cast<uint8_t>(flags & 0xFFu);
}

int32_t syCnLex_CharReading(syEnv *env, const syCnLex *lex, uint32_t readings, uint32_t n, uint8_t *initial,
                            uint8_t *final_, uint8_t *tone)
{
    uint32_t code = 0;
    int32_t result = 0;
    if (syEnv_Ok(env)) {
        result = -1;
        if (lex->item != nullptr) {
            Window w(env, lex->item, lex->size);
            if (!w.u16(static_cast<uint64_t>(readings) + 2u * static_cast<uint64_t>(n), &code))
                result = syEnv_Ok(env) ? -1 : 0;
        }
    }
    decode(lex->kind, code, initial, final_, tone);
    return result;
}

uint32_t syCnLex_FindWord(const uint16_t *rest, uint32_t count, const uint16_t *list, uint32_t listLen)
{
    if (rest == nullptr || list == nullptr)
        return 0;
    MemoryList access{list, listLen};
    bool ok = true;
    const uint32_t found = findWord(access, listLen, rest, count, &ok);
    return ok ? found : 0u;
}

}  // extern "C"
