/* The English pronunciation lexicon reader (sy_en_lex.h).
 *
 * Positions: "word positions" count 16-bit words after the trie's word
 * table (as the trie words locate blocks); "section words" count 16-bit
 * words from the index section's start (as references do). Every read is
 * checked against its section; a block's entries must end inside the block
 * and a region's inside the region, else the status word becomes 0. Every
 * loop advances by at least one word per step over a bounded range, so
 * damaged data cannot make a search run on. */
#include "speech/engine/english/sy_en_lex.h"

#include <string.h>

#include "speech/engine/data/sy_en_stress.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/english/sy_en_lts.h"

namespace {

constexpr uint32_t kLetters = 26;
constexpr uint32_t kMaxWord = 255;         // letters of a word the lookup considers
constexpr uint32_t kMaxRest = SY_ENLEX_MAX_BLOCK_LETTERS;
constexpr uint32_t kLtsLetters = 64;       // letters handed to letter-to-sound at most
constexpr int32_t kNoWord = -1;

// A reader over one section.
struct Section {
    syEnv *env;
    syResItem *item;
    uint32_t size;

    // The u16 at byte offset at; false (status 0) when it does not lie
    // inside the section or the read failed.
    bool u16(uint64_t at, uint32_t *v) const
    {
        if (item == nullptr || at + 2 > size) {
            syEnv_Fail(env);
            return false;
        }
        const uint64_t absolute = static_cast<uint64_t>(item->start) + at;
        if (absolute + 2 <= UINT32_MAX) {
            if (const uint8_t *held = syRes_Held(item->pack, static_cast<uint32_t>(absolute), 2)) {
                *v = static_cast<uint32_t>(held[0] | held[1] << 8);
                return true;
            }
        }
        return syRes_ReadU16At(env, item, at, v) != 0;
    }

    bool u32(uint64_t at, uint32_t *v) const
    {
        uint32_t lo = 0, hi = 0;
        if (!u16(at, &lo) || !u16(at + 2, &hi))
            return false;
        *v = lo | hi << 16;
        return true;
    }
};

// Context-list words for P pairs and Q singles (the header word included).
uint32_t listWords(uint32_t header)
{
    const uint32_t pairs = header & 0x7Fu, singles = header >> 7;
    const uint32_t bits = 2u * SY_ENLEX_WORD_NUMBER_BITS * pairs + SY_ENLEX_WORD_NUMBER_BITS * singles;
    return (bits + SY_ENLEX_STREAM_BITS - 1) / SY_ENLEX_STREAM_BITS + 1;
}

// Words of a regular entry's pronunciation (word 0, word 1, phone stream).
uint32_t pronunciationWords(uint32_t w0)
{
    const uint32_t phones = (w0 & SY_ENLEX_NOT_STORED_BIT) != 0 ? 0 : ((w0 >> 10) & 0xFu) + 1;
    const bool extended = ((w0 >> 6) & 0xFu) == SY_ENLEX_SYLLABLES_EXTENDED;
    const uint32_t bits = SY_ENLEX_PHONE_BITS * phones;
    const uint32_t inWord1 = extended ? 0 : SY_ENLEX_FIRST_STREAM_BITS;
    const uint32_t rest = bits > inWord1 ? bits - inWord1 : 0;
    return 2 + (rest + SY_ENLEX_STREAM_BITS - 1) / SY_ENLEX_STREAM_BITS;
}

// An entry of a block or region, parsed up to its data.
struct Entry {
    uint8_t letters[kMaxRest];
    uint32_t count;     // letters
    bool context;
    uint32_t data;      // word position of the data
    uint32_t list;      // context-list words (0 without)
    uint32_t next;      // word position after the entry
};

// Compares an entry's letters with a candidate: <0, 0, >0 as the entry
// sorts before, equal to, after it.
int compareLetters(const Entry &e, const uint8_t *cand, uint32_t n)
{
    const uint32_t common = e.count < n ? e.count : n;
    for (uint32_t i = 0; i < common; ++i)
        if (e.letters[i] != cand[i])
            return e.letters[i] < cand[i] ? -1 : 1;
    if (e.count == n)
        return 0;
    return e.count < n ? -1 : 1;
}

// The lookup's working state.
struct Walk {
    Section index;
    uint32_t tableWords;     // N
    uint32_t dataAt;         // byte offset of word position 0
    uint32_t dataWords;      // word positions inside the section
    syEnLexItem *items;
    uint32_t count;
    bool done;               // an entry covering the whole word ended the lookup

    bool ok() const { return syEnv_Ok(index.env) != 0; }

    bool word(uint64_t position, uint32_t *v) const { return index.u16(dataAt + 2 * position, v); }

    // The trie word at table slot; false on failure.
    bool trie(uint64_t slot, int32_t *v) const
    {
        if (slot >= tableWords) {
            syEnv_Fail(index.env);
            return false;
        }
        uint32_t u = 0;
        if (!index.u32(4 + 4 * slot, &u))
            return false;
        *v = static_cast<int32_t>(u);
        return true;
    }

    // Parses the entry whose first word is at position pos, which must end
    // by limit.
    bool parse(uint32_t pos, uint32_t limit, Entry *e) const
    {
        uint32_t first = 0;
        if (!word(pos, &first))
            return false;
        e->count = (first >> 10) & 0xFu;
        e->context = (first & SY_ENLEX_CONTEXT_BIT) != 0;
        uint32_t at = pos + 1;
        uint32_t have = 0;
        auto add = [&](uint32_t code) {
            if (have < e->count)
                e->letters[have++] = static_cast<uint8_t>(code);
        };
        add((first >> 5) & 31u);
        add(first & 31u);
        while (have < e->count) {
            uint32_t w = 0;
            if (!word(at++, &w))
                return false;
            add((w >> 10) & 31u);
            add((w >> 5) & 31u);
            add(w & 31u);
        }
        for (uint32_t i = 0; i < e->count; ++i)
            if (e->letters[i] >= kLetters) {
                syEnv_Fail(index.env);
                return false;
            }
        e->data = at;
        e->list = 0;
        if (e->context) {
            uint32_t header = 0;
            if (!word(at, &header))
                return false;
            e->list = listWords(header);
            at += e->list;
        }
        uint32_t w0 = 0;
        if (!word(at, &w0))
            return false;
        e->next = at + pronunciationWords(w0);
        if (e->next > limit) {
            syEnv_Fail(index.env);
            return false;
        }
        return true;
    }

    // The reference of a parsed entry (0 with the status word 0 when it
    // cannot be expressed).
    uint32_t reference(const Entry &e) const
    {
        const uint64_t sectionWord = dataAt / 2 + static_cast<uint64_t>(e.data);
        if (sectionWord > SY_ENLEX_MAX_ENTRY_WORD || e.list > SY_ENLEX_MAX_LIST_WORDS) {
            syEnv_Fail(index.env);
            return 0;
        }
        uint32_t ref = static_cast<uint32_t>(sectionWord & 0x7FFFFu) |
                       static_cast<uint32_t>(sectionWord >> 19) << 29;
        if (e.context)
            ref |= (e.list + 2048u) << 19;
        return ref;
    }

    // The first entry at or after the candidate among the entries from
    // position pos up to stop (at most limit entries; limit 0: no limit),
    // each ending by end: 1 with *e set, 0 none, -1 failure.
    int lowerBound(uint32_t pos, uint32_t stop, uint32_t end, uint32_t limit, const uint8_t *cand, uint32_t n,
                   Entry *e) const
    {
        for (uint32_t seen = 0; pos < stop && (limit == 0 || seen < limit);) {
            uint32_t w = 0;
            if (!word(pos, &w))
                return -1;
            if ((w & SY_ENLEX_SEPARATOR) != 0) {
                ++pos;
                continue;
            }
            if (!parse(pos, end, e))
                return -1;
            if (compareLetters(*e, cand, n) >= 0)
                return 1;
            pos = e->next;
            ++seen;
        }
        return 0;
    }

    // Looks for cand[0..n) in the block at position start and in its
    // region: the exact entry's reference (0: none, or failure), and in
    // *extends whether any entry there starts with the candidate (the exact
    // one included).
    uint32_t inBlock(uint32_t start, const uint8_t *cand, uint32_t n, bool *extends) const
    {
        *extends = false;
        if (n > kMaxRest)
            return 0;
        uint32_t size = 0;
        if (!word(start, &size))
            return 0;
        const uint64_t end = static_cast<uint64_t>(start) + size;
        if (size == 0 || end > dataWords) {
            syEnv_Fail(index.env);
            return 0;
        }
        Entry e;
        const int found =
            lowerBound(start + 1, static_cast<uint32_t>(end), static_cast<uint32_t>(end), 0, cand, n, &e);
        if (found < 0)
            return 0;
        uint32_t ref = 0;
        if (found > 0)
            ref = judge(e, cand, n, extends);
        if (ref != 0 || !ok())
            return ref;
        return inRegion(static_cast<uint32_t>(end), cand, n, extends);
    }

    // The reference when the entry is the candidate (0 else); *extends set
    // when the entry starts with the candidate.
    uint32_t judge(const Entry &e, const uint8_t *cand, uint32_t n, bool *extends) const
    {
        if (e.count < n)
            return 0;
        for (uint32_t i = 0; i < n; ++i)
            if (e.letters[i] != cand[i])
                return 0;
        *extends = true;
        return e.count == n ? reference(e) : 0;
    }

    // The region announced at position at (when there is one), as inBlock.
    uint32_t inRegion(uint32_t at, const uint8_t *cand, uint32_t n, bool *extends) const
    {
        if (at >= dataWords)
            return 0;
        uint32_t head = 0;
        if (!word(at, &head))
            return 0;
        if ((head & SY_ENLEX_REGION_BIT) == 0)
            return 0;
        const uint32_t groups = head & SY_ENLEX_MAX_GROUPS;
        if (groups == 0)
            return 0;
        uint32_t size = 0;
        if (!index.u32(dataAt + 2 * static_cast<uint64_t>(at) + 2, &size))
            return 0;
        const uint64_t end64 = static_cast<uint64_t>(at) + size;
        const uint64_t firstEntry = SY_ENLEX_REGION_HEAD_WORDS + 2u * static_cast<uint64_t>(groups);
        if (end64 > dataWords || size < firstEntry) {
            syEnv_Fail(index.env);
            return 0;
        }
        const uint32_t end = static_cast<uint32_t>(end64);
        // The group offsets: inside the entries.
        auto group = [&](uint32_t g, uint32_t *pos) {
            uint32_t off = 0;
            if (!index.u32(dataAt + 2 * (static_cast<uint64_t>(at) + SY_ENLEX_REGION_HEAD_WORDS + 2u * g), &off))
                return false;
            if (off < firstEntry || off >= size) {
                syEnv_Fail(index.env);
                return false;
            }
            *pos = at + off;
            return true;
        };
        auto firstOf = [&](uint32_t g, Entry *e) {
            uint32_t pos = 0;
            return group(g, &pos) && parse(pos, end, e);
        };
        // Bisection: the last group whose first entry sorts before the
        // candidate (none: the first group's first entry is the answer).
        Entry e;
        if (!firstOf(0, &e))
            return 0;
        if (compareLetters(e, cand, n) >= 0)
            return judge(e, cand, n, extends);
        uint32_t lo = 0, hi = groups;  // first entry of lo < cand <= first entry of hi
        while (hi - lo > 1) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (!firstOf(mid, &e))
                return 0;
            if (compareLetters(e, cand, n) < 0)
                lo = mid;
            else
                hi = mid;
        }
        // The group lo holds the answer, else it is the next group's first.
        uint32_t pos = 0, stop = end;
        if (!group(lo, &pos) || (hi < groups && !group(hi, &stop)))
            return 0;
        if (stop <= pos) {
            syEnv_Fail(index.env);
            return 0;
        }
        const int found = lowerBound(pos, stop, end, SY_ENLEX_GROUP_ENTRIES, cand, n, &e);
        if (found < 0)
            return 0;
        if (found > 0)
            return judge(e, cand, n, extends);
        if (hi < groups) {
            if (!firstOf(hi, &e))
                return 0;
            return judge(e, cand, n, extends);
        }
        return 0;
    }

    // The own entry of node (its reference, or 0).
    uint32_t ownEntry(uint32_t node) const
    {
        int32_t self = 0;
        if (!trie(node, &self) || self == kNoWord)
            return 0;
        const uint32_t position = (static_cast<uint32_t>(self) >> SY_ENLEX_POSITION_SHIFT) & SY_ENLEX_MAX_POSITION;
        uint32_t size = 0;
        if (!word(position, &size))
            return 0;
        const uint64_t end = static_cast<uint64_t>(position) + size;
        if (size < 2 || end > dataWords) {
            syEnv_Fail(index.env);
            return 0;
        }
        Entry e;
        if (!parse(position + 1, static_cast<uint32_t>(end), &e))
            return 0;
        return reference(e);
    }

    // The exact entry of the letters cand[0..n) continuing the path that
    // reached node (n >= 1): its reference, or 0.
    uint32_t exactFrom(uint32_t node, const uint8_t *cand, uint32_t n) const
    {
        for (uint32_t j = 0; j < n && ok(); ++j) {
            int32_t t = 0;
            if (!trie(static_cast<uint64_t>(node) + cand[j] + 1, &t) || t == kNoWord)
                return 0;
            if (t >= 0) {
                node = static_cast<uint32_t>(t) >> SY_ENLEX_NODE_WORD_SHIFT;
                if (j + 1 == n)
                    return ownEntry(node);
                continue;
            }
            const uint32_t block = (static_cast<uint32_t>(t) >> SY_ENLEX_POSITION_SHIFT) & SY_ENLEX_MAX_POSITION;
            bool extends = false;
            return inBlock(block, cand + j + 1, n - j - 1, &extends);
        }
        return 0;
    }

    // Adds an item; an exact entry covering the whole word replaces all.
    void add(uint32_t ref, uint32_t letters, uint32_t kind, bool wholeWord)
    {
        if (ref == 0 || !ok() || done)
            return;
        if (kind == SY_EN_LEX_EXACT && wholeWord) {
            count = 0;
            done = true;
        }
        if (count >= SY_EN_LEX_MAX_ITEMS)
            return;
        syEnLexItem &item = items[count++];
        item.reference = ref;
        item.letters = static_cast<uint8_t>(letters);
        item.kind = static_cast<uint8_t>(kind);
        item.spare[0] = item.spare[1] = 0;
    }
};

// The stem endings and their kinds (letter codes 0..25).
struct Ending {
    uint8_t letters[2];
    uint32_t count;
    uint32_t kind;
};
constexpr Ending kEndings[] = {
    {{'e' - 'a', 0}, 1, SY_EN_LEX_STEM_E},
    {{'y' - 'a', 0}, 1, SY_EN_LEX_STEM_Y},
    {{'f' - 'a', 0}, 1, SY_EN_LEX_STEM_F},
    {{'f' - 'a', 'e' - 'a'}, 2, SY_EN_LEX_STEM_FE},
};

// Whether the word continues at index at with the ending's letters.
bool continuesWith(const uint8_t *word, uint32_t length, uint32_t at, const Ending &end)
{
    if (at + end.count > length)
        return false;
    for (uint32_t i = 0; i < end.count; ++i)
        if (word[at + i] != end.letters[i])
            return false;
    return true;
}

bool isLetter(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Scans the exception list for the word: 1 with items[0] set, 0 none.
uint32_t exceptionLookup(const Section &s, const uint8_t *word, uint32_t length, bool continues, syEnLexItem *items)
{
    uint32_t count = 0;
    if (!s.u16(0, &count))
        return 0;
    uint64_t at = 2;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t head = 0;
        if (!s.u16(at, &head))
            return 0;
        const uint32_t letters = head >> 8, data = head & 0xFFu;
        const uint64_t dataAt = at + 2 + 2 * ((letters + 1) / 2);
        int order = 0;  // entry against word
        for (uint32_t k = 0; k < letters && order == 0; k += 2) {
            uint32_t pair = 0;
            if (!s.u16(at + 2 + k, &pair))
                return 0;
            const uint32_t got[2] = {pair >> 8, pair & 0xFFu};
            for (uint32_t m = 0; m < 2 && k + m < letters && order == 0; ++m) {
                if (k + m >= length)
                    order = 1;  // the word is a prefix of the entry
                else if (got[m] != static_cast<uint32_t>('a' + word[k + m]))
                    order = got[m] < static_cast<uint32_t>('a' + word[k + m]) ? -1 : 1;
            }
        }
        // The word going on with another letter: the entry sorts before it.
        if (order == 0 && (letters < length || continues))
            order = -1;
        if (order > 0)
            return 0;
        if (order == 0) {
            if (dataAt + 2 * static_cast<uint64_t>(data) > s.size || dataAt > SY_ENLEX_MAX_DATA_OFFSET) {
                syEnv_Fail(s.env);
                return 0;
            }
            items[0].reference = SY_EN_LEX_REF_EXCEPTION | static_cast<uint32_t>(dataAt);
            items[0].letters = static_cast<uint8_t>(letters);
            items[0].kind = SY_EN_LEX_EXACT;
            items[0].spare[0] = items[0].spare[1] = 0;
            return 1;
        }
        at = dataAt + 2 * static_cast<uint64_t>(data);
    }
    return 0;
}

// Decodes word 0, word 1 and the stream at byte offset at of s.
uint32_t decodeAt(const Section &s, uint64_t at, bool exception, syEnEntry *out, syEnLts *lts, const char *letters,
                  uint32_t letterCount)
{
    uint32_t w0 = 0, w1 = 0;
    if (!s.u16(at, &w0) || !s.u16(at + 2, &w1))
        return 0;
    const uint32_t sylField = exception ? (w0 >> 6) & 31u : (w0 >> 6) & 15u;
    const uint32_t extendedAt = exception ? SY_ENLEX_EXC_SYLLABLES_EXTENDED : SY_ENLEX_SYLLABLES_EXTENDED;
    const bool extended = sylField == extendedAt;
    const uint32_t syllables = extended ? (w1 & 0x7Fu) + extendedAt : sylField + 1;
    const bool fromLetters = !exception && (w0 & SY_ENLEX_NOT_STORED_BIT) != 0;
    const uint32_t phones = exception ? ((w0 >> 11) & 0xFu) + 1 : ((w0 >> 10) & 0xFu) + 1;
    out->pattern = static_cast<uint8_t>(w0 & 63u);
    syEnStress_Positions(out->pattern, &out->primary, &out->primary2, &out->secondary);
    out->syllableCount = static_cast<uint8_t>(syllables);
    out->wordClass = static_cast<uint8_t>(w1 >> 7);
    out->fromLetters = fromLetters ? 1 : 0;
    out->phoneCount = 0;
    if (fromLetters) {
        if (lts == nullptr || letters == nullptr)
            return 0;
        uint8_t buf[SY_EN_LTS_ROOM(kLtsLetters)];
        const uint32_t n = letterCount < kLtsLetters ? letterCount : kLtsLetters;
        uint32_t got = syEnLts_Convert(s.env, lts, buf, letters, n);
        if (!syEnv_Ok(s.env))
            return 0;
        if (got > SY_EN_LEX_ENTRY_PHONES)
            got = SY_EN_LEX_ENTRY_PHONES;
        memcpy(out->phones, buf, got);
        out->phoneCount = static_cast<uint8_t>(got);
        return got;
    }
    // The stream: 7 bits of word 1 (unless it holds the syllable count),
    // then 15 bits a word.
    uint32_t acc = extended ? 0 : (w1 & 0x7Fu);
    uint32_t bits = extended ? 0 : SY_ENLEX_FIRST_STREAM_BITS;
    uint64_t next = at + 4;
    for (uint32_t k = 0; k < phones; ++k) {
        while (bits < SY_ENLEX_PHONE_BITS) {
            uint32_t w = 0;
            if (!s.u16(next, &w))
                return 0;
            next += 2;
            acc = (acc << SY_ENLEX_STREAM_BITS) | (w & 0x7FFFu);
            bits += SY_ENLEX_STREAM_BITS;
        }
        bits -= SY_ENLEX_PHONE_BITS;
        out->phones[k] = static_cast<uint8_t>(((acc >> bits) & 63u) + 1);
        acc &= (1u << bits) - 1;
    }
    out->phoneCount = static_cast<uint8_t>(phones);
    return phones;
}

Section indexSection(syEnv *env, const syEnLex *lex)
{
    return Section{env, lex->index, lex->indexSize};
}

Section entrySection(syEnv *env, const syEnLex *lex)
{
    return Section{env, lex->entries, lex->entriesSize};
}

// Byte offset of a regular reference's data (word 0, past any context list).
uint64_t regularData(uint32_t ref)
{
    uint64_t at = 2 * static_cast<uint64_t>(SY_EN_LEX_REF_WORD(ref));
    if ((ref & SY_EN_LEX_REF_CONTEXT) != 0)
        at += 2 * static_cast<uint64_t>(SY_EN_LEX_REF_LIST_WORDS(ref));
    return at;
}

}  // namespace

extern "C" {

int32_t syEnLex_Open(syEnv *env, syEnLex *lex, syResPackList *packs)
{
    memset(lex, 0, sizeof *lex);
    if (!syEnv_Ok(env) || packs == nullptr)
        return 0;
    lex->index = syRes_Find(env, packs, &syId_EnLexiconIndex);
    if (lex->index == nullptr)
        return 0;
    lex->indexSize = syRes_ItemSize(lex->index);
    uint32_t n = 0;
    if (!syRes_ReadU32At(env, lex->index, 0, &n) || (static_cast<uint64_t>(n) + 1) * 4 > lex->indexSize) {
        syEnv_Fail(env);
        syEnLex_Close(env, lex);
        return 0;
    }
    lex->count = n;
    lex->trie = 4;
    lex->data = 4 + 4 * n;
    if (syEnLex_OpenEntries(env, lex, packs) == 0 && !syEnv_Ok(env)) {
        syEnLex_Close(env, lex);
        return 0;
    }
    return -1;
}

void syEnLex_Close(syEnv *env, syEnLex *lex)
{
    syEnLex_CloseEntries(env, lex);
    if (lex->index != nullptr)
        syRes_FreeItem(env, lex->index);
    memset(lex, 0, sizeof *lex);
}

int32_t syEnLex_Probe(syEnv *env, syResPackList *packs)
{
    if (!syEnv_Ok(env) || packs == nullptr)
        return 0;
    syResItem *item = syRes_Find(env, packs, &syId_EnLexiconIndex);
    if (item == nullptr)
        return 0;
    syRes_FreeItem(env, item);
    return -1;
}

int32_t syEnLex_OpenEntries(syEnv *env, syEnLex *lex, syResPackList *packs)
{
    if (!syEnv_Ok(env) || packs == nullptr)
        return 0;
    syEnLex_CloseEntries(env, lex);
    lex->entries = syRes_Find(env, packs, &syId_EnLexiconEntries);
    if (lex->entries == nullptr)
        return 0;
    lex->entriesSize = syRes_ItemSize(lex->entries);
    return -1;
}

void syEnLex_CloseEntries(syEnv *env, syEnLex *lex)
{
    if (lex->entries != nullptr)
        syRes_FreeItem(env, lex->entries);
    lex->entries = nullptr;
    lex->entriesSize = 0;
}

uint32_t syEnLex_Lookup(syEnv *env, const syEnLex *lex, const char *text, uint32_t length,
                        syEnLexItem items[SY_EN_LEX_MAX_ITEMS])
{
    memset(items, 0, sizeof(syEnLexItem) * SY_EN_LEX_MAX_ITEMS);
    if (!syEnv_Ok(env) || lex == nullptr || lex->index == nullptr || text == nullptr)
        return 0;
    // The word's letters as codes 0..25 (at most 255: a longer word counts
    // as going on past them).
    uint8_t word[kMaxWord];
    uint32_t n = 0;
    while (n < length && n < kMaxWord && isLetter(static_cast<uint8_t>(text[n]))) {
        const uint8_t c = static_cast<uint8_t>(text[n]);
        word[n++] = static_cast<uint8_t>((c | 0x20u) - 'a');
    }
    const bool continuesPast = n == kMaxWord && n < length && isLetter(static_cast<uint8_t>(text[n]));
    if (n == 0)
        return 0;
    auto endsAt = [&](uint32_t letters) { return letters == n && !continuesPast; };

    if (lex->entries != nullptr) {
        const uint32_t found = exceptionLookup(entrySection(env, lex), word, n, continuesPast, items);
        if (!syEnv_Ok(env)) {
            memset(items, 0, sizeof(syEnLexItem) * SY_EN_LEX_MAX_ITEMS);
            return 0;
        }
        if (found != 0)
            return found;
    }

    // An index of count 0 holds no trie: an empty lexicon.
    if (lex->count == 0)
        return 0;
    Walk w{indexSection(env, lex), lex->count, lex->data, 0, items, 0, false};
    w.dataWords = lex->indexSize > lex->data ? (lex->indexSize - lex->data) / 2 : 0;
    uint32_t node = 1;
    uint8_t cand[kMaxRest + 2];
    for (uint32_t i = 0; i < n && w.ok() && !w.done; ++i) {
        // Stems ending at the node: the letters so far (two or more) with an
        // ending the word does not go on with.
        if (i >= 2) {
            for (const Ending &e : kEndings)
                if (!continuesWith(word, n, i, e))
                    w.add(w.exactFrom(node, e.letters, e.count), i, e.kind, false);
        }
        int32_t t = 0;
        if (!w.trie(static_cast<uint64_t>(node) + word[i] + 1, &t) || t == kNoWord)
            break;
        if (t >= 0) {
            node = static_cast<uint32_t>(t) >> SY_ENLEX_NODE_WORD_SHIFT;
            w.add(w.ownEntry(node), i + 1, SY_EN_LEX_EXACT, endsAt(i + 1));
            continue;
        }
        // The path ends in a block: the entries that start the rest of the
        // word, and the stems inside the block.
        const uint32_t block = (static_cast<uint32_t>(t) >> SY_ENLEX_POSITION_SHIFT) & SY_ENLEX_MAX_POSITION;
        const uint32_t path = i + 1;
        const uint32_t rest = n - path;
        // k letters of the rest: once no entry starts with them, no longer
        // entry and no stem from there on can match.
        for (uint32_t k = 0; k <= rest && k <= kMaxRest && w.ok() && !w.done; ++k) {
            bool extends = false;
            w.add(w.inBlock(block, word + path, k, &extends), path + k, SY_EN_LEX_EXACT, endsAt(path + k));
            if (!extends || w.done)
                break;
            if (path + k >= 2 && k < rest) {
                for (const Ending &e : kEndings) {
                    if (continuesWith(word, n, path + k, e) || k + e.count > kMaxRest)
                        continue;
                    memcpy(cand, word + path, k);
                    memcpy(cand + k, e.letters, e.count);
                    bool stemExtends = false;
                    w.add(w.inBlock(block, cand, k + e.count, &stemExtends), path + k, e.kind, false);
                }
            }
        }
        break;
    }
    if (!w.ok()) {
        memset(items, 0, sizeof(syEnLexItem) * SY_EN_LEX_MAX_ITEMS);
        return 0;
    }
    return w.count;
}

uint32_t syEnLex_Decode(syEnv *env, const syEnLex *lex, struct syEnLts *lts, uint32_t reference, syEnEntry *out,
                        const char *letters, uint32_t letterCount)
{
    memset(out, 0, sizeof *out);
    if (!syEnv_Ok(env) || lex == nullptr)
        return 0;
    if ((reference & SY_EN_LEX_REF_EXCEPTION) != 0)
        return syEnLex_DecodeException(env, lex, SY_EN_LEX_REF_EXC_OFFSET(reference), out);
    if (lex->index == nullptr) {
        syEnv_Fail(env);
        return 0;
    }
    out->hasContext = (reference & SY_EN_LEX_REF_CONTEXT) != 0 ? 1 : 0;
    const uint32_t got = decodeAt(indexSection(env, lex), regularData(reference), false, out, lts, letters,
                                  letterCount);
    if (!syEnv_Ok(env))
        memset(out, 0, sizeof *out);
    return syEnv_Ok(env) ? got : 0;
}

uint32_t syEnLex_DecodeException(syEnv *env, const syEnLex *lex, uint32_t offset, syEnEntry *out)
{
    memset(out, 0, sizeof *out);
    if (!syEnv_Ok(env) || lex == nullptr)
        return 0;
    if (lex->entries == nullptr) {
        syEnv_Fail(env);
        return 0;
    }
    const uint32_t got = decodeAt(entrySection(env, lex), offset, true, out, nullptr, nullptr, 0);
    if (!syEnv_Ok(env))
        memset(out, 0, sizeof *out);
    return syEnv_Ok(env) ? got : 0;
}

uint32_t syEnLex_SyllableCount(syEnv *env, const syEnLex *lex, uint32_t reference, uint16_t *firstWord)
{
    if (firstWord != nullptr)
        *firstWord = 0;
    if (!syEnv_Ok(env) || lex == nullptr)
        return 0;
    const bool exception = (reference & SY_EN_LEX_REF_EXCEPTION) != 0;
    const Section s = exception ? entrySection(env, lex) : indexSection(env, lex);
    const uint64_t at = exception ? SY_EN_LEX_REF_EXC_OFFSET(reference) : regularData(reference);
    uint32_t w0 = 0, w1 = 0;
    if (!s.u16(at, &w0) || !s.u16(at + 2, &w1))
        return 0;
    if (firstWord != nullptr)
        *firstWord = static_cast<uint16_t>(w0);
    const uint32_t field = exception ? (w0 >> 6) & 31u : (w0 >> 6) & 15u;
    const uint32_t extendedAt = exception ? SY_ENLEX_EXC_SYLLABLES_EXTENDED : SY_ENLEX_SYLLABLES_EXTENDED;
    return field == extendedAt ? (w1 & 0x7Fu) + extendedAt : field + 1;
}

uint32_t syEnLex_Class(syEnv *env, const syEnLex *lex, uint32_t reference)
{
    if (!syEnv_Ok(env) || lex == nullptr)
        return 0;
    const bool exception = (reference & SY_EN_LEX_REF_EXCEPTION) != 0;
    const Section s = exception ? entrySection(env, lex) : indexSection(env, lex);
    const uint64_t at = exception ? SY_EN_LEX_REF_EXC_OFFSET(reference) : regularData(reference);
    uint32_t w1 = 0;
    if (!s.u16(at + 2, &w1))
        return 0;
    return (w1 >> 7) & 0xFFu;
}

int32_t syEnLex_InContext(syEnv *env, const syEnLex *lex, uint32_t reference, uint32_t word, uint32_t second)
{
    if (!syEnv_Ok(env) || lex == nullptr || (reference & SY_EN_LEX_REF_EXCEPTION) != 0 ||
        (reference & SY_EN_LEX_REF_CONTEXT) == 0)
        return 0;
    const Section s = indexSection(env, lex);
    const uint64_t at = 2 * static_cast<uint64_t>(SY_EN_LEX_REF_WORD(reference));
    uint32_t header = 0;
    if (!s.u16(at, &header))
        return 0;
    const uint32_t words = listWords(header);
    if (words != SY_EN_LEX_REF_LIST_WORDS(reference)) {
        syEnv_Fail(env);
        return 0;
    }
    if (at + 2 * static_cast<uint64_t>(words) > s.size) {
        syEnv_Fail(env);
        return 0;
    }
    const uint32_t pairs = header & 0x7Fu, singles = header >> 7;
    // 19-bit numbers from the list's 15-bit words, high bits first.
    uint64_t next = at + 2;
    uint64_t acc = 0;
    uint32_t bits = 0;
    auto number = [&](uint32_t *v) {
        while (bits < SY_ENLEX_WORD_NUMBER_BITS) {
            uint32_t w = 0;
            if (!s.u16(next, &w))
                return false;
            next += 2;
            acc = (acc << SY_ENLEX_STREAM_BITS) | (w & 0x7FFFu);
            bits += SY_ENLEX_STREAM_BITS;
        }
        bits -= SY_ENLEX_WORD_NUMBER_BITS;
        *v = static_cast<uint32_t>(acc >> bits) & ((1u << SY_ENLEX_WORD_NUMBER_BITS) - 1);
        acc &= (uint64_t{1} << bits) - 1;
        return true;
    };
    bool pairFound = false;
    for (uint32_t p = 0; p < pairs; ++p) {
        uint32_t a = 0, b = 0;
        if (!number(&a) || !number(&b))
            return 0;
        if (second != 0 && a == word && b == second)
            pairFound = true;
    }
    if (pairFound)
        return 2;
    for (uint32_t q = 0; q < singles; ++q) {
        uint32_t a = 0;
        if (!number(&a))
            return 0;
        if (a == word)
            return 1;
    }
    return 0;
}

}  // extern "C"
