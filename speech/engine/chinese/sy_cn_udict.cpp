// User-mode dictionary (sy_cn_udict.h): the domain word list of user modes 1
// and 2, read from its pack section (layout in speech/engine/data/
// sy_layouts.h, SY_UDICT_*).
//
// The record holds the section's reader itself, so that switching the mode
// at any time leaves the heap's order of blocks alone: syRes_Find's item is
// copied into the record and given back at once.
//
// The whole section is checked when it is opened, and a section that fails
// is refused; a lookup then reads only bytes the check has seen to lie
// inside the section. The check walks every trie node reachable from a key
// through child and sibling links, along every path, so that a node's word
// data is checked against the word length of each path that reaches it.
// The walks over all keys share one budget: the number of nodes the trie
// can hold. A dictionary whose keys own separate trees never exceeds it; a
// link looping back (or trees shared between keys) does, and is refused.
#include "speech/engine/chinese/sy_cn_udict.h"

#include <cstring>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"

namespace {

// Header fields, in order: syllable texts, blocks, keys, node offsets, trie.
constexpr uint32_t kHeaderFields = SY_UDICT_HEADER_BYTES / 4u;
// A block record: u16 word class, u32 key count.
constexpr uint32_t kBlockBytes = 6;
// A node's fields after its characters: u32 child, u32 sibling, u8 flags.
constexpr uint32_t kNodeTail = SY_UDICT_NODE_BYTES - 1u;
// An override: u16 syllable id, u16 tone.
constexpr uint32_t kOverrideBytes = 4;
// Sub-word codes: 2 bits each, four a byte from the low bits.
constexpr uint32_t kCodesPerByte = 4;
constexpr uint32_t kCodeBits = 2;
constexpr uint32_t kCodeMask = 3;
// The first map byte's bits 1..6, a further byte's bits 0..6.
constexpr uint8_t kFirstMapMask = 0x7E;
constexpr uint8_t kMapMask = 0x7F;
// Sibling links waiting while the check follows a child: at most one per
// level of the path. The longest word the writer makes (256 characters:
// the key's, then nodes of at least one character each after a first node
// that may hold none) passes through at most 256 nodes.
constexpr uint32_t kMaxPending = 256;
// Sub-words of one word: the count must stay below SY_UDICT_NO_MATCH and
// fit the record's cached count.
constexpr uint32_t kMaxSubWords = SY_UDICT_NO_MATCH - 1u;
// Syllable text bytes: the text and the tone byte fill at most
// SY_UDICT_READING_BYTES.
constexpr uint32_t kMaxText = SY_UDICT_READING_BYTES - 1u;
// Word lengths count in 16 bits.
constexpr uint32_t kMaxWordLength = 0xFFFF;
// Characters compared per read during a lookup.
constexpr uint32_t kCharsPerRead = 32;

uint16_t le16(const uint8_t *b)
{
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t le32(const uint8_t *b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// n bytes at offset at of the section into dest; the caller has checked
// that they lie inside. false (status 0) when the read fails.
bool readAt(syEnv *env, syResItem *item, uint64_t at, void *dest, uint32_t n)
{
    return syRes_SeekFor(env, item, at, n) != 0 && syRes_ReadBytes(env, item, dest, n) != 0;
}

// Bytes one after another from [at, end) of a section, read a few dozen at a
// time. next() answers false at end or after a failed read (status 0).
struct ByteReader {
    syEnv *env;
    syResItem *item;
    uint64_t at;  // next byte to fetch into buf
    uint64_t end;
    uint8_t buf[64];
    uint32_t pos;
    uint32_t len;

    ByteReader(syEnv *e, syResItem *i, uint64_t from, uint64_t to)
        : env(e), item(i), at(from), end(to), buf{}, pos(0), len(0)
    {
    }

    bool next(uint8_t *b)
    {
        if (pos == len) {
            if (at >= end)
                return false;
            const uint64_t left = end - at;
            const uint32_t n = left < sizeof buf ? static_cast<uint32_t>(left) : static_cast<uint32_t>(sizeof buf);
            if (!readAt(env, item, at, buf, n))
                return false;
            at += n;
            pos = 0;
            len = n;
        }
        *b = buf[pos++];
        return true;
    }

    bool nextU16(uint32_t *v)
    {
        uint8_t b[2];
        if (!next(&b[0]) || !next(&b[1]))
            return false;
        *v = le16(b);
        return true;
    }

    bool nextU32(uint32_t *v)
    {
        uint8_t b[4];
        for (uint8_t &x : b)
            if (!next(&x))
                return false;
        *v = le32(b);
        return true;
    }

    // Section offset of the next byte next() answers.
    uint64_t offset() const { return at - (len - pos); }
};

// A trie node's fields (offsets from the section start).
struct Node {
    uint32_t n;       // characters
    uint32_t child;   // from the trie start, SY_UDICT_NONE none
    uint32_t sibling;
    uint32_t flags;
    uint64_t chars;   // first character
    uint64_t data;    // word data, when a word ends here
};

// Reads the node at off (from the trie start). With check, the node must
// lie inside the section and its links inside the trie; false then means
// refused with the status kept. Without check the caller knows it fits.
bool readNode(syEnv *env, const syCnUdict *d, uint32_t off, Node *node, bool check)
{
    const uint64_t at = static_cast<uint64_t>(d->trie) + off;
    if (check && (off == SY_UDICT_NONE || at + SY_UDICT_NODE_BYTES > d->size))
        return false;
    uint8_t n = 0;
    if (!readAt(env, d->item, at, &n, 1))
        return false;
    node->n = n;
    node->chars = at + 1u;
    const uint64_t tail = node->chars + 2u * static_cast<uint64_t>(n);
    if (check && tail + kNodeTail > d->size)
        return false;
    uint8_t b[kNodeTail];
    if (!readAt(env, d->item, tail, b, kNodeTail))
        return false;
    node->child = le32(b);
    node->sibling = le32(b + 4);
    node->flags = b[8];
    node->data = tail + kNodeTail;
    if (check) {
        const uint32_t trieSize = d->size - d->trie;
        if ((node->child != SY_UDICT_NONE && node->child >= trieSize) ||
            (node->sibling != SY_UDICT_NONE && node->sibling >= trieSize))
            return false;
    }
    return true;
}

// The pronunciation map of the word data at `data`: its end and the number
// of its set bits. false: the map runs to the section's end (refused) or a
// read failed.
bool readMap(syEnv *env, const syCnUdict *d, uint64_t data, uint64_t *end, uint32_t *bits)
{
    ByteReader r(env, d->item, data, d->size);
    uint32_t count = 0;
    uint8_t b = 0;
    for (bool first = true;; first = false) {
        if (!r.next(&b))
            return false;
        uint32_t set = static_cast<uint8_t>(b & (first ? kFirstMapMask : kMapMask));
        for (; set != 0; set &= set - 1u)
            ++count;
        if ((b & SY_UDICT_MAP_MORE) == 0)
            break;
    }
    *end = r.offset();
    *bits = count;
    return true;
}

// Walks the sub-word codes at `at` of a word of length characters: *count
// gets the number of sub-words and, when index is one of them, *indexLength
// its length. false: the codes overshoot the length, run past the section
// or make more sub-words than a count can tell (refused), or a read failed.
bool walkCodes(syEnv *env, const syCnUdict *d, uint64_t at, uint32_t length, uint32_t index, uint32_t *count,
               uint32_t *indexLength)
{
    ByteReader r(env, d->item, at, d->size);
    uint32_t sum = 0, k = 0;
    uint8_t byte = 0;
    while (sum < length) {
        if (k % kCodesPerByte == 0 && !r.next(&byte))
            return false;
        const uint32_t sub = ((byte >> (kCodeBits * (k % kCodesPerByte))) & kCodeMask) + 1u;
        if (k == index)
            *indexLength = sub;
        sum += sub;
        ++k;
        if (sum > length || k > kMaxSubWords)
            return false;
    }
    *count = k;
    return true;
}

// The word data at `data` of a word of length characters: a map that ends,
// its overrides and sub-word codes inside the section, the codes adding up
// to the length.
bool checkWordData(syEnv *env, const syCnUdict *d, uint64_t data, uint32_t length)
{
    uint64_t mapEnd = 0;
    uint32_t bits = 0;
    if (!readMap(env, d, data, &mapEnd, &bits))
        return false;
    const uint64_t codes = mapEnd + static_cast<uint64_t>(bits) * kOverrideBytes;
    if (codes > d->size)
        return false;
    uint32_t count = 0, unused = 0;
    return walkCodes(env, d, codes, length, SY_UDICT_NONE, &count, &unused);
}

// Every node reachable from the key's first node, along every path; each
// node visited takes one from *budget.
bool checkTree(syEnv *env, const syCnUdict *d, uint32_t first, uint32_t *budget)
{
    struct Pending {
        uint32_t off;
        uint32_t cursor;
    };
    Pending pending[kMaxPending];
    uint32_t waiting = 0;
    uint32_t off = first;
    uint32_t cursor = 1;  // characters before the node's own: the key's
    for (;;) {
        if (*budget == 0)
            return false;
        --*budget;
        Node node{};
        if (!readNode(env, d, off, &node, true))
            return false;
        const uint32_t length = cursor + node.n;
        if (length > kMaxWordLength)
            return false;
        if ((node.flags & SY_UDICT_FLAG_WORD) != 0 && !checkWordData(env, d, node.data, length))
            return false;
        if (node.child != SY_UDICT_NONE) {
            if (node.sibling != SY_UDICT_NONE) {
                if (waiting == kMaxPending)
                    return false;
                pending[waiting++] = {node.sibling, cursor};
            }
            off = node.child;
            cursor = length;
        } else if (node.sibling != SY_UDICT_NONE) {
            off = node.sibling;
        } else if (waiting > 0) {
            --waiting;
            off = pending[waiting].off;
            cursor = pending[waiting].cursor;
        } else {
            return true;
        }
    }
}

// Syllable texts inside [texts, blocks): every record whole, its text ended
// by a NUL and at most kMaxText bytes.
bool checkTexts(syEnv *env, syCnUdict *d)
{
    ByteReader r(env, d->item, d->texts, d->blocks);
    uint32_t count = 0;
    if (!r.nextU16(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!r.nextU16(&id))
            return false;
        uint8_t b = 1;
        for (uint32_t n = 0; b != 0; ++n) {
            if (n > kMaxText || !r.next(&b))
                return false;
        }
    }
    d->textCount = count;
    return true;
}

// The block table inside [blocks, keys), its key counts adding up to at most
// the keys the key and node-offset arrays hold, keys ascending within each
// block.
bool checkBlocks(syEnv *env, syCnUdict *d)
{
    uint8_t b[4];
    if (d->keys - d->blocks < sizeof b || !readAt(env, d->item, d->blocks, b, sizeof b))
        return false;
    const uint32_t blockCount = le32(b);
    const uint64_t tableEnd = d->blocks + 4u + static_cast<uint64_t>(blockCount) * kBlockBytes;
    if (tableEnd > d->keys)
        return false;
    const uint32_t byKeys = (d->nodes - d->keys) / 2u;
    const uint32_t byNodes = (d->trie - d->nodes) / 4u;
    const uint32_t fit = byKeys < byNodes ? byKeys : byNodes;
    ByteReader blocks(env, d->item, d->blocks + 4u, tableEnd);
    ByteReader keys(env, d->item, d->keys, d->keys + 2u * static_cast<uint64_t>(fit));
    uint64_t total = 0;
    for (uint32_t i = 0; i < blockCount; ++i) {
        uint32_t wordClassValue = 0, count = 0;
        if (!blocks.nextU16(&wordClassValue) || !blocks.nextU32(&count))
            return false;
        total += count;
        if (total > fit)
            return false;
        uint32_t previous = 0;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t key = 0;
            if (!keys.nextU16(&key) || (k > 0 && key <= previous))
                return false;
            previous = key;
        }
    }
    d->blockCount = blockCount;
    d->keyCount = static_cast<uint32_t>(total);
    return true;
}

// Header, tables and trie of the section the record's reader covers. false
// with the status kept: refused; with it 0: a read failed.
bool checkSection(syEnv *env, syCnUdict *d)
{
    d->size = syRes_ItemSize(d->item);
    uint8_t head[SY_UDICT_HEADER_BYTES];
    if (d->size < SY_UDICT_HEADER_BYTES || !readAt(env, d->item, 0, head, SY_UDICT_HEADER_BYTES))
        return false;
    uint32_t field[kHeaderFields];
    for (uint32_t i = 0; i < kHeaderFields; ++i)
        field[i] = le32(head + 4u * i);
    d->texts = field[0];
    d->blocks = field[1];
    d->keys = field[2];
    d->nodes = field[3];
    d->trie = field[4];
    if (d->texts < SY_UDICT_HEADER_BYTES || d->texts > d->blocks || d->blocks > d->keys || d->keys > d->nodes ||
        d->nodes > d->trie || d->trie > d->size)
        return false;
    if (!checkTexts(env, d) || !checkBlocks(env, d))
        return false;
    d->nodeCap = (d->size - d->trie) / SY_UDICT_NODE_BYTES;
    uint32_t budget = d->nodeCap;
    ByteReader firsts(env, d->item, d->nodes, d->nodes + 4u * static_cast<uint64_t>(d->keyCount));
    for (uint32_t k = 0; k < d->keyCount; ++k) {
        uint32_t first = 0;
        if (!firsts.nextU32(&first) || !checkTree(env, d, first, &budget))
            return false;
    }
    return true;
}

void clearMatch(syCnUdict *d)
{
    d->matchLen = 0;
    d->matchNode = SY_UDICT_NONE;
    d->matchSegs = 0;
    d->matchClass = 0;
    d->subWords = 0;
    d->lastKey = -1;
}

// An empty dictionary: no reader, no match.
void empty(syCnUdict *d)
{
    std::memset(d, 0, sizeof *d);
    clearMatch(d);
}

// After a failed read (status 0): no match, and every answer 0 from now on.
void fail(syCnUdict *d)
{
    clearMatch(d);
    d->failed = -1;
}

bool hasMatch(const syCnUdict *d)
{
    return d->item != nullptr && d->matchNode != SY_UDICT_NONE;
}

// The first block holding first (key array order): the key's index and the
// block's word class. false when none holds it or a read failed.
bool findKey(syEnv *env, syCnUdict *d, uint32_t first, uint32_t *index, uint32_t *cls)
{
    uint32_t start = 0;
    for (uint32_t i = 0; i < d->blockCount; ++i) {
        uint8_t rec[kBlockBytes];
        if (!readAt(env, d->item, d->blocks + 4u + static_cast<uint64_t>(i) * kBlockBytes, rec, kBlockBytes))
            return false;
        const uint32_t count = le32(rec + 2);
        uint32_t lo = start, hi = start + count;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2u;
            uint8_t k[2];
            if (!readAt(env, d->item, d->keys + 2u * static_cast<uint64_t>(mid), k, 2))
                return false;
            const uint32_t key = le16(k);
            if (key == first) {
                *index = mid;
                *cls = le16(rec);
                return true;
            }
            if (key < first)
                lo = mid + 1u;
            else
                hi = mid;
        }
        start += count;
    }
    return false;
}

// How the node's characters compare with the text from character cursor.
enum class Compare { Equal, FirstDiffers, Stop };

Compare compareNode(syEnv *env, const syCnUdict *d, const Node &node, const uint8_t *text, uint32_t chars,
                    uint32_t cursor)
{
    uint8_t buf[2u * kCharsPerRead];
    for (uint32_t j = 0; j < node.n; j += kCharsPerRead) {
        const uint32_t n = node.n - j < kCharsPerRead ? node.n - j : kCharsPerRead;
        if (!readAt(env, d->item, node.chars + 2u * static_cast<uint64_t>(j), buf, 2u * n))
            return Compare::Stop;
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t c = static_cast<uint64_t>(cursor) + j + i;
            if (c >= chars)
                return Compare::Stop;  // the text ends inside the node
            if (text[2u * c] != buf[2u * i] || text[2u * c + 1u] != buf[2u * i + 1u])
                return j + i == 0 ? Compare::FirstDiffers : Compare::Stop;
        }
    }
    return Compare::Equal;
}

// The start of the last match's word data.
uint64_t matchData(const syCnUdict *d)
{
    return static_cast<uint64_t>(d->trie) + d->matchNode + SY_UDICT_NODE_BYTES +
           2u * static_cast<uint64_t>(d->matchSegs);
}

// Counts the last match's sub-words once. false after a failed read.
bool countSubWords(syEnv *env, syCnUdict *d)
{
    if (d->subWords != 0)
        return true;
    uint64_t mapEnd = 0;
    uint32_t bits = 0, count = 0, unused = 0;
    if (!readMap(env, d, matchData(d), &mapEnd, &bits) ||
        !walkCodes(env, d, mapEnd + static_cast<uint64_t>(bits) * kOverrideBytes, d->matchLen, SY_UDICT_NONE,
                   &count, &unused)) {
        fail(d);
        return false;
    }
    d->subWords = static_cast<uint8_t>(count);
    return true;
}

}  // namespace

extern "C" {

int32_t openUserDictionary(syEnv *env, syCnUdict *dict, syResPackList *packs, uint8_t *mode)
{
    empty(dict);
    if (mode == nullptr)
        return 0;
    const uint8_t want = *mode;
    *mode = 0;
    if (!syEnv_Ok(env)) {
        dict->failed = -1;
        return 0;
    }
    if (want != 1 && want != 2)
        return -1;
    syResItem *found = syRes_Find(env, packs, want == 1 ? &syId_UserDictMode1 : &syId_UserDictMode2);
    if (found == nullptr) {
        if (syEnv_Ok(env))
            return -1;
        dict->failed = -1;
        return 0;
    }
    dict->reader = *found;
    syRes_FreeItem(env, found);
    dict->item = &dict->reader;
    if (!checkSection(env, dict)) {
        const bool readFailed = !syEnv_Ok(env);
        empty(dict);
        if (readFailed)
            dict->failed = -1;
        return 0;
    }
    *mode = want;
    return -1;
}

uint8_t selectUserDictionary(syEnv *env, syCnUdict *dict, syResPackList *packs, uint8_t *modeOut, uint8_t mode)
{
    closeUserDictionary(env, dict);
    uint8_t inUse = mode;
    openUserDictionary(env, dict, packs, &inUse);
    if (modeOut != nullptr)
        *modeOut = inUse;
    return inUse;
}

void closeUserDictionary(syEnv *env, syCnUdict *dict)
{
    (void)env;
    const int32_t failed = dict->failed;
    empty(dict);
    dict->failed = failed;
}

int32_t matchWord(syEnv *env, syCnUdict *dict, const uint8_t *text, uint32_t len)
{
    if (!syEnv_Ok(env) || dict->failed != 0)
        return 0;
    clearMatch(dict);
    if (dict->item == nullptr || text == nullptr || len < 2u)
        return 0;
    const uint32_t chars = len / 2u;
    uint32_t key = 0, cls = 0;
    if (!findKey(env, dict, le16(text), &key, &cls)) {
        if (!syEnv_Ok(env))
            fail(dict);
        return 0;
    }
    dict->lastKey = static_cast<int32_t>(key);
    dict->matchClass = static_cast<uint16_t>(cls);
    uint8_t first[4];
    if (!readAt(env, dict->item, dict->nodes + 4u * static_cast<uint64_t>(key), first, 4)) {
        fail(dict);
        return 0;
    }
    uint32_t off = le32(first);
    uint32_t cursor = 1;
    for (uint32_t steps = 0; off != SY_UDICT_NONE && steps < dict->nodeCap; ++steps) {
        Node node{};
        if (!readNode(env, dict, off, &node, false)) {
            fail(dict);
            return 0;
        }
        const Compare c = compareNode(env, dict, node, text, chars, cursor);
        if (!syEnv_Ok(env)) {
            fail(dict);
            return 0;
        }
        if (c == Compare::FirstDiffers) {
            off = node.sibling;
            continue;
        }
        if (c == Compare::Stop)
            break;
        cursor += node.n;
        if ((node.flags & SY_UDICT_FLAG_WORD) != 0) {
            dict->matchLen = static_cast<uint16_t>(cursor);
            dict->matchNode = off;
            dict->matchSegs = static_cast<uint8_t>(node.n);
        }
        off = node.child;
    }
    return dict->matchNode != SY_UDICT_NONE ? -1 : 0;
}

int32_t matchLength(const syCnUdict *dict)
{
    if (dict->failed != 0)
        return 0;
    return hasMatch(dict) ? dict->matchLen : -2;
}

uint32_t wordClass(const syCnUdict *dict)
{
    if (dict->failed != 0)
        return 0;
    return hasMatch(dict) ? dict->matchClass : SY_UDICT_NO_MATCH;
}

uint32_t subWordCount(syEnv *env, syCnUdict *dict)
{
    if (!syEnv_Ok(env) || dict->failed != 0)
        return 0;
    if (!hasMatch(dict))
        return SY_UDICT_NO_MATCH;
    return countSubWords(env, dict) ? dict->subWords : 0;
}

uint32_t subWordLength(syEnv *env, syCnUdict *dict, uint32_t index)
{
    if (!syEnv_Ok(env) || dict->failed != 0)
        return 0;
    if (!hasMatch(dict))
        return SY_UDICT_NO_MATCH;
    if (!countSubWords(env, dict))
        return 0;
    if (index >= dict->subWords)
        return SY_UDICT_NO_MATCH;
    uint64_t mapEnd = 0;
    uint32_t bits = 0, count = 0, length = SY_UDICT_NO_MATCH;
    if (!readMap(env, dict, matchData(dict), &mapEnd, &bits) ||
        !walkCodes(env, dict, mapEnd + static_cast<uint64_t>(bits) * kOverrideBytes, dict->matchLen, index, &count,
                   &length)) {
        fail(dict);
        return 0;
    }
    return length;
}

int32_t charReading(syEnv *env, syCnUdict *dict, uint32_t index, uint8_t *out)
{
    if (!syEnv_Ok(env) || dict->failed != 0)
        return 0;
    if (!hasMatch(dict))
        return -2;
    if (index >= dict->matchLen)
        return -3;
    // The character's place in the map, and the set bits before it.
    const uint32_t byteIndex =
        index < SY_UDICT_MAP_FIRST_CHARS ? 0u : (index - SY_UDICT_MAP_FIRST_CHARS) / SY_UDICT_MAP_CHARS + 1u;
    const uint32_t bit =
        index < SY_UDICT_MAP_FIRST_CHARS ? index + 1u : (index - SY_UDICT_MAP_FIRST_CHARS) % SY_UDICT_MAP_CHARS;
    ByteReader map(env, dict->item, matchData(dict), dict->size);
    uint32_t before = 0;
    bool set = false;
    uint8_t b = 0;
    for (uint32_t i = 0;; ++i) {
        if (!map.next(&b)) {
            fail(dict);
            return 0;
        }
        const uint32_t bits = static_cast<uint8_t>(b & (i == 0 ? kFirstMapMask : kMapMask));
        if (i < byteIndex) {
            for (uint32_t s = bits; s != 0; s &= s - 1u)
                ++before;
        } else if (i == byteIndex) {
            set = ((bits >> bit) & 1u) != 0;
            for (uint32_t s = bits & ((1u << bit) - 1u); s != 0; s &= s - 1u)
                ++before;
        }
        if ((b & SY_UDICT_MAP_MORE) == 0)
            break;
    }
    if (!set)
        return 0;
    uint8_t override[kOverrideBytes];
    if (!readAt(env, dict->item, map.offset() + static_cast<uint64_t>(before) * kOverrideBytes, override,
                kOverrideBytes)) {
        fail(dict);
        return 0;
    }
    const uint32_t syllable = le16(override);
    const uint8_t tone = override[2];
    // Linear scan of the syllable texts for the id.
    ByteReader texts(env, dict->item, dict->texts + 2u, dict->blocks);
    for (uint32_t i = 0; i < dict->textCount; ++i) {
        uint32_t id = 0;
        if (!texts.nextU16(&id)) {
            fail(dict);
            return 0;
        }
        uint32_t n = 0;
        for (;;) {
            if (!texts.next(&b)) {
                fail(dict);
                return 0;
            }
            if (b == 0)
                break;
            if (id == syllable && out != nullptr)
                out[n] = b;
            ++n;
        }
        if (id == syllable) {
            if (out != nullptr)
                out[n] = tone;
            return static_cast<int32_t>(n + 1u);
        }
    }
    return 0;  // an id the table does not list: no override
}

}  // extern "C"
