/* The English-word dictionary of Latin words inside Chinese text (see
 * sy_cn_latin_dict.h). */
#include "speech/engine/chinese/sy_cn_latin_dict.h"

#include <cstring>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"

namespace {

// Finds an English word by walking a letter trie to a block of packed entries, then decodes the
// entry on demand. DictOpen must succeed first; DictFind turns letters into a byte offset, and the
// class, units and stress readers take that offset and parse the entry again through readEntry, so
// nothing is cached between calls. The handle holds only the resource item and the section bounds.
// Malformed entries clear the shared status word, after which lookups return 0 until it is
// restored.
constexpr uint32_t kRoot = 1;
// One node is 27 consecutive trie words: its own word, used when the letters end there, then one
// for each of a to z. The letter with code c is therefore at node + 1 + c.
constexpr uint32_t kNodeWords = 27;
constexpr uint32_t kBlockBit = 0x80000000u;

bool readU16(syEnv *env, const syCnLatinDict *d, uint64_t at, uint32_t *value)
{
    *value = 0;
    // The offset is 64 bits wide, so adding 2 cannot wrap past the size check. An offset outside
    // the section gives false and a zero value without touching the resource.
    return at + 2u <= d->size && syRes_ReadU16At(env, d->item, at, value) != 0;
}

bool trieWord(syEnv *env, const syCnLatinDict *d, uint32_t index, uint32_t *value)
{
    *value = 0;
    // The index counts 32-bit words after the leading count, so index 1 lies at byte 8.
    return index < d->nodes && syRes_ReadU32At(env, d->item, 4u + 4u * static_cast<uint64_t>(index), value) != 0;
}

// An entry's fields, read from its first word at byte offset at.
struct Entry {
    uint32_t letters;     // remaining letters
    uint8_t rest[18];     // their codes (letter - 'a'): 2 + 3 a further word
    uint32_t header;      // units, class, stressed syllables
    uint32_t extended;    // the class word, when the class is extended
    uint64_t stream;      // byte offset of the first 15-bit stream word
    uint32_t units;
    uint32_t words;       // the entry's length in 16-bit words
};

// Parses the variable-length entry in storage order, because each part's position depends on the
// lengths before it. Besides the fields it computes the total length, which findInBlock needs to
// step to the next entry. False means a failed read, a first word without its marker bit, or an
// entry running past the section.
bool readEntry(syEnv *env, const syCnLatinDict *d, uint64_t at, Entry *e)
{
    std::memset(e, 0, sizeof *e);
    uint32_t w0 = 0;
    if (!readU16(env, d, at, &w0) || (w0 & SY_ENWORD_ENTRY_BIT) == 0)
        return false;
    e->letters = (w0 >> 10) & 0xFu;
    e->rest[0] = static_cast<uint8_t>((w0 >> 5) & 31u);
    e->rest[1] = static_cast<uint8_t>(w0 & 31u);
    // The first word carries two letters and each further word three, rounded up: 3 to 5 letters
    // need one more word, 6 to 8 need two. The 4-bit count stops at 15, which needs five words and
    // fills rest up to index 16.
    const uint32_t letterWords = e->letters > 2 ? (e->letters - 2u + 2u) / 3u : 0u;
    for (uint32_t k = 0; k < letterWords; ++k) {
        uint32_t w = 0;
        if (!readU16(env, d, at + 2u * (1u + k), &w))
            return false;
        e->rest[2 + 3 * k] = static_cast<uint8_t>((w >> 10) & 31u);
        e->rest[3 + 3 * k] = static_cast<uint8_t>((w >> 5) & 31u);
        e->rest[4 + 3 * k] = static_cast<uint8_t>(w & 31u);
    }
    uint64_t p = at + 2u * (1u + letterWords);
    if (!readU16(env, d, p, &e->header))
        return false;
    p += 2u;
    e->units = ((e->header >> 11) & 0xFu) + 1u;
    uint32_t bits = 6u * e->units;
    uint32_t words = 2u + letterWords;
    if (((e->header >> 6) & 31u) == SY_ENWORD_CLASS_EXTENDED) {
        if (!readU16(env, d, p, &e->extended))
            return false;
        p += 2u;
        ++words;
        // The class word already carries the first 8 stream bits. With a single unit, 6 - 8 wraps
        // below zero, but the rounding below adds 14 and wraps back to 12, giving the right result
        // of no stream words.
        bits -= SY_ENWORD_FIRST_STREAM_BITS;
    }
    e->stream = p;
    words += (bits + SY_ENLEX_STREAM_BITS - 1u) / SY_ENLEX_STREAM_BITS;
    e->words = words;
    // Checking the whole length here keeps the later unit decoding inside the section as well.
    return at + 2u * static_cast<uint64_t>(words) <= d->size;
}

bool sameRest(const Entry &e, const uint8_t *rest, uint32_t n)
{
    if (e.letters != n)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (e.rest[i] != rest[i])
            return false;
    return true;
}

// The entry of the block (trie word w) whose remaining letters are rest.
uint32_t findInBlock(syEnv *env, const syCnLatinDict *d, uint32_t w, const uint8_t *rest, uint32_t n)
{
    // The block position is stored in 16-bit words from the end of the trie, hence the doubling.
    const uint64_t start = d->data + 2u * static_cast<uint64_t>((w & ~kBlockBit) >> SY_ENLEX_POSITION_SHIFT);
    uint32_t blockWords = 0;
    if (!readU16(env, d, start, &blockWords))
        return 0;
    // The length word counts itself, so entries begin 2 bytes after start and end is measured from
    // start.
    const uint64_t end = start + 2u * static_cast<uint64_t>(blockWords);
    for (uint64_t at = start + 2u; at < end;) {
        Entry e;
        if (!readEntry(env, d, at, &e)) {
            syEnv_Fail(env);
            return 0;
        }
        // The offset lies beyond the count and the trie, so a found entry can never be mistaken
        // for the 0 that means not found.
        if (sameRest(e, rest, n))
            return static_cast<uint32_t>(at);
        // An entry is at least two words long, so the scan moves forward on each pass and ends.
        at += 2u * static_cast<uint64_t>(e.words);
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t syCnLatin_DictProbe(syEnv *env, syResPackList *packs)
{
    if (!syEnv_Ok(env) || packs == nullptr)
        return 0;
    syResItem *item = syRes_Find(env, packs, &syId_EnWordDict);
    if (item == nullptr)
        return 0;
    // Only the presence of the section matters here, so the item is released at once and its
    // contents are not checked.
    syRes_FreeItem(env, item);
    return -1;
}

int32_t syCnLatin_DictOpen(syEnv *env, syCnLatinDict *dict, syResPackList *packs)
{
    std::memset(dict, 0, sizeof *dict);
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr)
        return -1;
    syResItem *item = syRes_Find(env, packs, &syId_EnWordDict);
    // A null item can mean a missing section or a failed search; the status word tells them apart,
    // and only the missing section counts as opened.
    if (item == nullptr)
        return syEnv_Ok(env) ? -1 : 0;
    const uint32_t size = syRes_ItemSize(item);
    uint32_t count = 0;
    // The trie must hold the unused word 0 and a full root node, 28 words at least. Dividing the
    // size instead of multiplying the count keeps a huge count from overflowing the test.
    const bool ok = size >= 4u && syRes_ReadU32At(env, item, 0, &count) != 0 && count >= kRoot + kNodeWords &&
                    count <= (size - 4u) / 4u;
    if (!ok) {
        syRes_FreeItem(env, item);
        syEnv_Fail(env);
        return 0;
    }
    dict->item = item;
    dict->size = size;
    dict->nodes = count;
    dict->data = 4u + 4u * count;
    return -1;
}

void syCnLatin_DictClose(syEnv *env, syCnLatinDict *dict)
{
    if (dict->item != nullptr)
        syRes_FreeItem(env, dict->item);
    std::memset(dict, 0, sizeof *dict);
}

uint32_t syCnLatin_DictFind(syEnv *env, const syCnLatinDict *dict, const uint8_t *letters, uint32_t count)
{
    if (!syEnv_Ok(env) || dict->item == nullptr || count == 0 || count > 64)
        return 0;
    uint8_t codes[64];
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t c = letters[i];
        if (c >= 'a' && c <= 'z')
            codes[i] = static_cast<uint8_t>(c - 'a');
        else if (c >= 'A' && c <= 'Z')
            codes[i] = static_cast<uint8_t>(c - 'A');
        else
            return 0;
    }
    // For "cat" (codes 2, 0, 19) the first word read is 1 + 1 + 2 = 4. If it names a block, the
    // block is searched for the rest "at"; if it names a child, the walk goes on there with "a".
    uint32_t node = kRoot;
    for (uint32_t i = 0; i <= count; ++i) {
        // The node's own word (the letters end here), or its letter's.
        const uint32_t index = i == count ? node : node + 1u + codes[i];
        uint32_t w = 0;
        if (!trieWord(env, dict, index, &w)) {
            syEnv_Fail(env);
            return 0;
        }
        // This test must come before the block test, since the all-ones word has the block bit set
        // too.
        if (w == 0xFFFFFFFFu)
            return 0;
        if ((w & kBlockBit) != 0) {
            // At the end of the letters nothing remains, so the block is searched for an entry
            // with zero remaining letters.
            const uint32_t from = i == count ? count : i + 1u;
            if (count - from > SY_ENLEX_MAX_BLOCK_LETTERS)
                return 0;
            return findInBlock(env, dict, w, codes + from, count - from);
        }
        if (i == count)
            return 0;  // a node word is never a child
        const uint32_t child = w >> SY_ENLEX_NODE_WORD_SHIFT;
        // Requiring a larger index rules out cycles, and requiring room for 27 words keeps the
        // next index inside the trie.
        if (child <= node || child + kNodeWords > dict->nodes) {
            syEnv_Fail(env);  // children come after their parent
            return 0;
        }
        node = child;
    }
    return 0;
}

uint32_t syCnLatin_DictClass(syEnv *env, const syCnLatinDict *dict, uint32_t reference)
{
    Entry e;
    if (!syEnv_Ok(env) || dict->item == nullptr || !readEntry(env, dict, reference, &e)) {
        syEnv_Fail(env);
        return 0;
    }
    const uint32_t cls = (e.header >> 6) & 31u;
    // The 5-bit class field holds values below the extended marker directly; larger classes use
    // the 7 low bits of the extra word.
    return cls == SY_ENWORD_CLASS_EXTENDED ? (e.extended & 0x7Fu) : cls;
}

uint32_t syCnLatin_DictUnits(syEnv *env, const syCnLatinDict *dict, uint32_t reference, uint8_t *units)
{
    Entry e;
    if (!syEnv_Ok(env) || dict->item == nullptr || !readEntry(env, dict, reference, &e)) {
        syEnv_Fail(env);
        return 0;
    }
    // The stream: the class word's 8 bits when extended, then 15 a word,
    // first bit highest.
    uint32_t acc = 0, have = 0;
    uint64_t at = e.stream;
    if (((e.header >> 6) & 31u) == SY_ENWORD_CLASS_EXTENDED) {
        acc = (e.extended >> 7) & 0xFFu;
        have = SY_ENWORD_FIRST_STREAM_BITS;
    }
    for (uint32_t k = 0; k < e.units; ++k) {
        // At most 5 bits are left when a word is added, so acc holds no more than 20 bits. With an
        // extended class, the first unit takes 6 of the 8 starting bits; the other 2 join 15 new
        // ones, and the second unit leaves 11.
        while (have < 6u) {
            uint32_t w = 0;
            if (!readU16(env, dict, at, &w)) {
                syEnv_Fail(env);
                return 0;
            }
            at += 2u;
            acc = (acc << SY_ENLEX_STREAM_BITS) | (w & 0x7FFFu);
            have += SY_ENLEX_STREAM_BITS;
        }
        const uint32_t code = (acc >> (have - 6u)) & 63u;
        have -= 6u;
        // Dropping the consumed bits keeps them from being shifted up into later codes.
        acc &= (1u << have) - 1u;
        // A code for no unit still takes its place as 0, so the returned count includes it and
        // callers must expect zeros among the units.
        units[k] = code < SY_ENWORD_NO_UNIT ? static_cast<uint8_t>(SY_ENWORD_UNIT_BASE + code) : 0u;
    }
    return e.units;
}

// Both outputs are zeroed before anything can fail, so a failed read looks like an entry without
// stress and only the return value separates the two.
int32_t syCnLatin_DictStress(syEnv *env, const syCnLatinDict *dict, uint32_t reference, uint8_t *primary,
                             uint8_t *secondary)
{
    Entry e;
    *primary = 0;
    *secondary = 0;
    if (!syEnv_Ok(env) || dict->item == nullptr || !readEntry(env, dict, reference, &e)) {
        syEnv_Fail(env);
        return 0;
    }
    *primary = static_cast<uint8_t>((e.header >> 3) & 7u);
    *secondary = static_cast<uint8_t>(e.header & 7u);
    return -1;
}

}  // extern "C"
