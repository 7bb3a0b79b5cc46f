// Writers of the lexicon sections (lexicons.h): user-mode dictionaries, the
// English lexicon and English-word dictionary over one letter trie, and the
// Chinese lexicons with their character index.
#include "tools/irf/lexicons.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "speech/engine/data/sy_en_stress.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/result.h"

namespace navi::irf {

namespace {

// A character in text order: lead byte first.
void putChar(Bytes &out, uint16_t ch)
{
    putU8(out, static_cast<uint8_t>(ch >> 8));
    putU8(out, static_cast<uint8_t>(ch));
}

// The reader's u16 of a character read from the text (lead byte low).
uint16_t readerValue(uint16_t ch)
{
    // Swaps the two bytes: the character 0xB0A1, which putChar() writes as B0 A1, becomes 0xA1B0.
    // Keys stored and sorted by this value follow the order in which a reader that loads the text
    // as little-endian words compares them.
    return static_cast<uint16_t>((ch & 0xFF) << 8 | ch >> 8);
}

// Packs values of given bit widths high bits first into chunks: the first
// chunk firstBits wide (0: none), every further one 15 bits (the low bits of
// a 16-bit word).
class BitPacker {
public:
    // With firstBits 0, first() yields 0 and words() starts at the first bit put.
    explicit BitPacker(unsigned firstBits) : firstBits_(firstBits) {}
    void put(uint32_t value, unsigned bits)
    {
        // The highest of the chosen bits goes in first. Bits of value above that width are dropped
        // silently, so callers check ranges beforehand.
        for (unsigned i = bits; i-- > 0;)
            bits_.push_back(((value >> i) & 1u) != 0);
    }
    // The first chunk's value (firstBits wide).
    uint16_t first() const { return chunk(0, firstBits_); }
    // The further 15-bit words.
    std::vector<uint16_t> words() const
    {
        // Returns nothing when the bits all fit in the first chunk. For example, 20 bits with a
        // 7-bit first chunk leave 13, which make one word whose two lowest bits are padding.
        std::vector<uint16_t> out;
        for (size_t at = firstBits_; at < bits_.size(); at += SY_ENLEX_STREAM_BITS)
            out.push_back(chunk(at, SY_ENLEX_STREAM_BITS));
        return out;
    }

private:
    uint16_t chunk(size_t at, unsigned width) const
    {
        // Bits past the end read as 0, so a partly filled chunk keeps its data at the high end and
        // is padded below.
        uint16_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            v = static_cast<uint16_t>(v << 1 | (at + i < bits_.size() && bits_[at + i] ? 1 : 0));
        return v;
    }
    unsigned firstBits_;
    std::vector<bool> bits_;
};

// ---- User-mode dictionary ----

struct UdNode {
    // The characters leading to this node from its parent. It is empty just for the root that
    // writeUserDictionary() makes for a one-character word.
    std::vector<uint16_t> label;
    // Points into the caller's UserDictionary and is not owned. Null means that no word ends at
    // this node, which then exists for its children.
    const UserWord *word = nullptr;
    std::vector<std::unique_ptr<UdNode>> children;
};

using Suffix = std::pair<std::vector<uint16_t>, const UserWord *>;

// Siblings for a set of distinct non-empty suffixes, one per first character
// (ordered as the reader's u16), each labelled with its group's longest
// shared run.
std::vector<std::unique_ptr<UdNode>> udForest(const std::vector<Suffix> &suffixes)
{
    // The map sorts the groups by the reader's value, and that becomes the sibling order. Indexing
    // s.first[0] is why empty suffixes may not be passed in.
    std::map<uint16_t, std::vector<const Suffix *>> groups;
    for (const Suffix &s : suffixes)
        groups[readerValue(s.first[0])].push_back(&s);
    std::vector<std::unique_ptr<UdNode>> nodes;
    for (const auto &[key, group] : groups) {
        // Starts from the first member's full length and shrinks to what each further member
        // shares with it. The members agree on their first character, so the result is at least 1
        // and every recursion works on shorter suffixes.
        size_t common = group[0]->first.size();
        for (const Suffix *s : group) {
            size_t i = 0;
            while (i < common && i < s->first.size() && s->first[i] == group[0]->first[i])
                ++i;
            common = i;
        }
        auto node = std::make_unique<UdNode>();
        node->label.assign(group[0]->first.begin(), group[0]->first.begin() + static_cast<ptrdiff_t>(common));
        std::vector<Suffix> rest;
        // A suffix used up by the label ends at this node, and the others go on below it. Suffixes
        // AB, AC and D give the siblings A (children B and C) and D. Two equal suffixes would
        // overwrite each other's word here, so duplicates are refused before the trie is built.
        for (const Suffix *s : group) {
            if (s->first.size() == common)
                node->word = s->second;
            else
                rest.emplace_back(
                    std::vector<uint16_t>(s->first.begin() + static_cast<ptrdiff_t>(common), s->first.end()),
                    s->second);
        }
        node->children = udForest(rest);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Appends what follows a word node's flag byte: a bit map of the characters that have a reading,
// the readings themselves, then the packed sub-word lengths. It relies on checkUserWord() having
// passed the word, since neither indexes nor lengths are tested again.
void udWordData(Bytes &out, const UserWord &word)
{
    // The map tells which characters have readings but not which reading is whose, so the readings
    // must be stored in character order. Sorting a copy leaves the caller's word as it was.
    std::vector<UserReading> readings = word.readings;
    std::sort(readings.begin(), readings.end(),
              [](const UserReading &a, const UserReading &b) { return a.index < b.index; });
    // One byte is written even for a word without readings. The first character index past the
    // first byte's share asks for a second byte, and each further SY_UDICT_MAP_CHARS indexes ask
    // for one more.
    size_t mapBytes = 1;
    for (const UserReading &r : readings)
        if (r.index >= SY_UDICT_MAP_FIRST_CHARS)
            mapBytes = std::max<size_t>(mapBytes, 2 + (r.index - SY_UDICT_MAP_FIRST_CHARS) / SY_UDICT_MAP_CHARS);
    Bytes map(mapBytes, 0);
    for (const UserReading &r : readings) {
        // Character 0 takes bit 1 in the first byte, so bit 0 of that byte is not set by any
        // reading. The later bytes start at their bit 0.
        if (r.index < SY_UDICT_MAP_FIRST_CHARS)
            map[0] = static_cast<uint8_t>(map[0] | 1u << (r.index + 1));
        else
            map[1 + (r.index - SY_UDICT_MAP_FIRST_CHARS) / SY_UDICT_MAP_CHARS] |=
                static_cast<uint8_t>(1u << ((r.index - SY_UDICT_MAP_FIRST_CHARS) % SY_UDICT_MAP_CHARS));
    }
    // The last byte stays without the flag, which is how the end of the map can be found.
    for (size_t i = 0; i + 1 < mapBytes; ++i)
        map[i] |= SY_UDICT_MAP_MORE;
    out.insert(out.end(), map.begin(), map.end());
    for (const UserReading &r : readings) {
        putU16(out, r.syllable);
        putU16(out, r.tone);
    }
    // Lengths 1..4 are stored less one in two bits, four to a byte from the low end: 2, 1, 3
    // become 1 | 0 << 2 | 2 << 4 = 0x21. No count is stored; the lengths add up to the word's
    // length, which tells where the list ends.
    for (size_t i = 0; i < word.subWords.size(); i += 4) {
        uint8_t b = 0;
        for (size_t j = 0; j < 4 && i + j < word.subWords.size(); ++j)
            b = static_cast<uint8_t>(b | (word.subWords[i + j] - 1) << (2 * j));
        putU8(out, b);
    }
}

// Writes a sibling chain; returns the first node's offset in trie.
size_t udChain(Bytes &trie, const std::vector<std::unique_ptr<UdNode>> &nodes)
{
    // A node is its label length, label, child offset, next-sibling offset, flag byte and, for a
    // word, the word data. A node's whole subtree is written before its next sibling, so both
    // links are filled in afterwards. Offsets count from the start of trie, not of the section.
    size_t first = trie.size();
    size_t previousSibling = 0;
    bool havePrevious = false;
    for (const auto &node : nodes) {
        const size_t at = trie.size();
        // The sibling's position is known just now, after the previous node's subtree has been
        // written. The last node of the chain keeps SY_UDICT_NONE.
        if (havePrevious)
            setU32(trie, previousSibling, static_cast<uint32_t>(at));
        // The length must fit one byte. The limit of 256 characters a word ensures it, because the
        // first character is stored as the key and leaves a suffix of at most 255.
        putU8(trie, static_cast<uint8_t>(node->label.size()));
        for (uint16_t ch : node->label)
            putChar(trie, ch);
        const size_t childField = trie.size();
        putU32(trie, SY_UDICT_NONE);
        previousSibling = trie.size();
        havePrevious = true;
        putU32(trie, SY_UDICT_NONE);
        putU8(trie, node->word != nullptr ? SY_UDICT_FLAG_WORD : 0);
        if (node->word != nullptr)
            udWordData(trie, *node->word);
        // The recursive call appends the children and returns where they start, and that offset
        // then replaces the placeholder. Nodes without children skip it, as an empty chain would
        // return an offset with no node of its own.
        if (!node->children.empty())
            setU32(trie, childField, static_cast<uint32_t>(udChain(trie, node->children)));
    }
    return first;
}

// Returns a message for a word that cannot be written and nullopt for a good one. Readings may
// cover some of the characters or none, but sub-word lengths are required, since they must sum to
// a length that is not 0.
std::optional<std::string> checkUserWord(const UserWord &word, const std::set<uint16_t> &syllableIds)
{
    const size_t length = word.characters.size();
    if (length == 0)
        return std::string("user dictionary: a word without characters");
    std::set<uint8_t> seen;
    for (const UserReading &r : word.readings) {
        // The range test comes first, so an index enters seen just when it lies inside the word. A
        // repeated index would set one map bit but store two readings, and the readings after it
        // would be matched to the wrong characters.
        if (r.index >= length || !seen.insert(r.index).second)
            return std::string("user dictionary: a reading outside its word or given twice");
        if (syllableIds.count(r.syllable) == 0)
            return "user dictionary: syllable id " + std::to_string(r.syllable) + " not in the syllable table";
    }
    size_t total = 0;
    for (uint8_t sub : word.subWords) {
        // Two bits a length leave room for four values, which udWordData() uses for 1..4.
        if (sub < 1 || sub > 4)
            return std::string("user dictionary: a sub-word length outside 1..4");
        total += sub;
    }
    if (total != length)
        return std::string("user dictionary: sub-word lengths do not add up to the word's length");
    return std::nullopt;
}

}  // namespace

// Checks and groups all words first, then fills five separate buffers and joins them behind a
// header of their offsets. Keys and node offsets are parallel arrays: entry n of one belongs to
// entry n of the other, and the block table tells how many consecutive entries each word class
// owns.
std::optional<std::vector<uint8_t>> writeUserDictionary(const UserDictionary &dict, std::string *error)
{
    // Complete before the first word is looked at, because checkUserWord() tests each reading's
    // syllable against it.
    std::set<uint16_t> syllableIds;
    for (const UserSyllable &s : dict.syllables) {
        // The texts are stored with a closing NUL, so one inside would end the text early and
        // shift all that follows.
        if (s.text.find('\0') != std::string::npos)
            return fail(error, "user dictionary: a syllable text with a NUL inside");
        if (!syllableIds.insert(s.id).second)
            return fail(error, "user dictionary: syllable id " + std::to_string(s.id) + " listed twice");
    }
    // Distinct 16-bit ids still allow 65,536 syllables, a count that would be stored as 0.
    if (dict.syllables.size() > 0xFFFF)
        return fail(error, "user dictionary: more than 65,535 syllables");

    // word class -> first character (reader's u16) -> suffixes
    std::map<uint16_t, std::map<uint16_t, std::vector<Suffix>>> blocks;
    // Each first character may belong to one word class. Otherwise the same key would stand in two
    // blocks, with its words split between them.
    std::map<uint16_t, uint16_t> classOfKey;
    std::set<std::vector<uint16_t>> words;
    for (const UserWord &word : dict.words) {
        if (auto message = checkUserWord(word, syllableIds))
            return fail(error, *message);
        // The first character is stored as the key, so 256 characters leave a label of 255, the
        // most its length byte can express.
        if (word.characters.size() > 256)
            return fail(error, "user dictionary: a word longer than a node can hold");
        // Equal words would give udForest() equal suffixes, of which one would be lost without
        // notice.
        if (!words.insert(word.characters).second)
            return fail(error, "user dictionary: a word listed twice");
        const uint16_t key = readerValue(word.characters[0]);
        auto [it, fresh] = classOfKey.emplace(key, word.wordClass);
        if (!fresh && it->second != word.wordClass)
            return fail(error, "user dictionary: a first character under two word classes");
        // The suffix lacks the first character and is empty for a one-character word. The stored
        // pointer stays valid because dict.words is not changed while the section is written.
        blocks[word.wordClass][key].emplace_back(
            std::vector<uint16_t>(word.characters.begin() + 1, word.characters.end()), &word);
    }

    Bytes syllables, blockTable, keys, nodeOffsets, trie;
    putU16(syllables, static_cast<uint16_t>(dict.syllables.size()));
    for (const UserSyllable &s : dict.syllables) {
        putU16(syllables, s.id);
        syllables.insert(syllables.end(), s.text.begin(), s.text.end());
        putU8(syllables, 0);
    }
    putU32(blockTable, static_cast<uint32_t>(blocks.size()));
    // Both maps iterate in ascending order, so blocks are sorted by word class and the keys within
    // a block by the reader's value. One key and one node offset are appended per turn of the
    // inner loop, which keeps the two arrays in step.
    for (const auto &[wordClass, keyMap] : blocks) {
        putU16(blockTable, wordClass);
        putU32(blockTable, static_cast<uint32_t>(keyMap.size()));
        for (const auto &[key, suffixes] : keyMap) {
            putU16(keys, key);
            // udForest() cannot take an empty suffix, so the one-character word, if there is one,
            // is set apart here.
            std::vector<Suffix> longer;
            const UserWord *single = nullptr;
            for (const Suffix &s : suffixes) {
                if (s.first.empty())
                    single = s.second;
                else
                    longer.push_back(s);
            }
            std::vector<std::unique_ptr<UdNode>> roots;
            // A one-character word needs a node to carry its data although no label is left. It
            // gets a root with an empty label, and the longer words hang below it as children.
            // Without such a word the longer words' nodes themselves form the top sibling chain.
            if (single != nullptr) {
                auto root = std::make_unique<UdNode>();
                root->word = single;
                root->children = udForest(longer);
                roots.push_back(std::move(root));
            } else {
                roots = udForest(longer);
            }
            putU32(nodeOffsets, static_cast<uint32_t>(udChain(trie, roots)));
        }
    }

    Bytes out;
    // Offsets count from the start of the section. SY_UDICT_HEADER_BYTES has to match the five
    // 32-bit offsets written first, or all the parts would lie off their declared places.
    const size_t syllableAt = SY_UDICT_HEADER_BYTES;
    const size_t blockAt = syllableAt + syllables.size();
    const size_t keyAt = blockAt + blockTable.size();
    const size_t nodeAt = keyAt + keys.size();
    const size_t trieAt = nodeAt + nodeOffsets.size();
    // Tested before the offsets are narrowed to 32 bits. It also covers the links inside the trie,
    // since those are smaller than the trie's size.
    if (trieAt + trie.size() > 0xFFFFFFFFu)
        return fail(error, "user dictionary: section past 4 GB");
    // The order of the offsets here and of the parts below must stay the same, as each offset was
    // computed from the sizes of the parts before it.
    for (size_t offset : {syllableAt, blockAt, keyAt, nodeAt, trieAt})
        putU32(out, static_cast<uint32_t>(offset));
    for (const Bytes *part : {&syllables, &blockTable, &keys, &nodeOffsets, &trie})
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

// ---- English lexicon ----

namespace {

// Lower-cases in into out and returns a message on failure, nullopt on success. The a..z limit
// matters later: letters are used as indexes into 26 slots and packed as five-bit values. On
// failure out may hold the part folded so far.
std::optional<std::string> foldLetters(const std::string &in, std::string &out)
{
    out.clear();
    for (char c : in) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower < 'a' || lower > 'z')
            return "\"" + in + "\" has a character outside a..z";
        out.push_back(lower);
    }
    if (out.empty())
        return std::string("an empty word");
    return std::nullopt;
}

// The pronunciation words (context list, word 0, word 1, phone stream).
std::optional<std::string> enPronunciation(std::vector<uint16_t> &out, const EnPronunciation &p, bool exception)
{
    // Returns a message on failure and nullopt on success. All checks run before the first append,
    // so a refused pronunciation leaves out unchanged. A word made from its letters must bring no
    // phones, while any other needs at least one, because the count is stored less one.
    if (p.fromLetters ? !p.phones.empty() : (p.phones.empty() || p.phones.size() > SY_ENLEX_MAX_PHONES))
        return std::string("English lexicon: 1..16 phones, or none when made from the letters");
    if (p.fromLetters && exception)
        return std::string("English lexicon: an exception's phones must be stored");
    for (uint8_t phone : p.phones)
        if (phone < 1 || phone > 64)
            return "English lexicon: phone code " + std::to_string(phone) + " outside 1..64";
    // The pattern number occupies bits 0..5 of word 0; a larger one would run into the syllable
    // field.
    if (p.stress > 63)
        return std::string("English lexicon: stress pattern past 63");
    // Counts up to extendedField are stored less one. A greater count stores extendedField itself
    // as a marker and puts the excess, 1..127, into the low seven bits of word 1. So a count of
    // extendedField + 1 gives the marker and an excess of 1.
    const unsigned extendedField = exception ? SY_ENLEX_EXC_SYLLABLES_EXTENDED : SY_ENLEX_SYLLABLES_EXTENDED;
    if (p.syllables < 1 || p.syllables > extendedField + 0x7F)
        return "English lexicon: syllable count " + std::to_string(p.syllables) + " does not fit";
    // Exception entries have no flag that would announce a context list, so one is refused rather
    // than dropped.
    if (exception && (!p.contextPairs.empty() || !p.contextSingles.empty()))
        return std::string("English lexicon: an exception with a context list");

    if (!p.contextPairs.empty() || !p.contextSingles.empty()) {
        // The list's head word holds the pairs in bits 0..6 and the singles in bits 7..14, hence
        // the two limits.
        if (p.contextPairs.size() > 0x7F || p.contextSingles.size() > 0xFF)
            return std::string("English lexicon: a context list past 127 pairs or 255 singles");
        BitPacker list(0);
        auto number = [&](uint32_t n) {
            if (n >= 1u << SY_ENLEX_WORD_NUMBER_BITS)
                return false;
            list.put(n, SY_ENLEX_WORD_NUMBER_BITS);
            return true;
        };
        // Pairs come first, two numbers each, then the singles, all in one bit stream without
        // gaps. One pair and one single make 3 x 19 = 57 bits, which fill four 15-bit words, and
        // the head word is 1 | 1 << 7 = 0x81.
        for (const auto &[a, b] : p.contextPairs)
            if (!number(a) || !number(b))
                return std::string("English lexicon: a context word number past 19 bits");
        for (uint32_t n : p.contextSingles)
            if (!number(n))
                return std::string("English lexicon: a context word number past 19 bits");
        const std::vector<uint16_t> words = list.words();
        if (words.size() + 1 > SY_ENLEX_MAX_LIST_WORDS)
            return std::string("English lexicon: a context list past 1,023 words");
        out.push_back(static_cast<uint16_t>(p.contextPairs.size() | p.contextSingles.size() << 7));
        out.insert(out.end(), words.begin(), words.end());
    }

    const bool extended = p.syllables > extendedField;
    // Words made from their letters store 0 in the phone field, the same as for one phone;
    // SY_ENLEX_NOT_STORED_BIT tells the two apart.
    const unsigned sylField = extended ? extendedField : p.syllables - 1u;
    const unsigned phoneField = p.fromLetters ? 0u : static_cast<unsigned>(p.phones.size() - 1);
    uint16_t w0 = p.stress;
    // The layouts differ: an exception has its phone count from bit 11 and so one more bit for
    // syllables, while an ordinary entry has it from bit 10 and keeps room for the not-stored
    // flag.
    if (exception)
        w0 = static_cast<uint16_t>(w0 | sylField << 6 | phoneField << 11);
    else
        w0 = static_cast<uint16_t>(w0 | sylField << 6 | phoneField << 10 |
                                   (p.fromLetters ? SY_ENLEX_NOT_STORED_BIT : 0));
    // The low seven bits of word 1 have two uses. Normally they take the start of the phone
    // stream, but an extended syllable count needs them for its excess, and then the whole stream
    // moves into the words after it.
    BitPacker stream(extended ? 0 : SY_ENLEX_FIRST_STREAM_BITS);
    for (uint8_t phone : p.phones)
        stream.put(phone - 1u, SY_ENLEX_PHONE_BITS);
    const uint16_t low7 = extended ? static_cast<uint16_t>(p.syllables - extendedField) : stream.first();
    out.push_back(w0);
    out.push_back(static_cast<uint16_t>(p.wordClass << 7 | low7));
    const std::vector<uint16_t> rest = stream.words();
    out.insert(out.end(), rest.begin(), rest.end());
    return std::nullopt;
}

// A letter trie over 27-word nodes (the node's own entry, then a..z) whose
// letter paths end in blocks of 16-bit entries; the entry encoder writes an
// entry's letters and data.
using EntryEncoder = std::function<std::optional<std::string>(std::vector<uint16_t> &out, const std::string &rest,
                                                                size_t record)>;

// Builds one section and is good for a single build(), which adds to the table and data without
// clearing them. node() splits the words by letter until a group is small enough, then block() or
// region() encodes the group. Methods that return nullopt have set error first, and the failure is
// passed up unchanged.
struct LetterTrie {
    LetterTrie(const EnLexOptions &o, std::string w, EntryEncoder e)
        : options(o), what(std::move(w)), encode(std::move(e))
    {
    }
    // Held by reference, so the caller's options must outlive the trie.
    const EnLexOptions &options;
    std::string what;
    EntryEncoder encode;
    // The English lexicon: letter paths with many continuations may end in
    // an empty block with a sorted region, and references count 16-bit
    // words from the section start (20 bits); otherwise entries must lie
    // within the 19-bit byte offset.
    bool english = false;
    // A word of -1 means that nothing continues there. Otherwise the sign bit tells the two kinds
    // apart: set for the position of a block, clear for the number of a child node.
    std::vector<int32_t> table{-1};  // word 0 is not used
    std::vector<uint16_t> data;      // 16-bit words after the table
    // Gathered while the blocks are written and checked at the end of build(), because an entry's
    // place in the section depends on the final size of the table in front of it.
    std::vector<std::pair<size_t, size_t>> entryWords;  // data positions of entries and letter counts (offset cap)
    std::string error;

    using Word = std::pair<const std::string *, size_t>;  // folded letters, record

    // Appends a block (its size word, then the entries); returns the trie
    // word that locates it.
    std::optional<int32_t> block(const std::vector<std::pair<std::string, size_t>> &entries)
    {
        // Positions count 16-bit words from the start of data, not of the section, so they do not
        // change as the table grows.
        const size_t start = data.size();
        if (start > SY_ENLEX_MAX_POSITION) {
            error = what + ": entry blocks past the trie word's position field";
            return std::nullopt;
        }
        data.push_back(0);  // the size, below
        for (const auto &[rest, record] : entries) {
            // The entry is encoded into its own vector and appended afterwards, so data.size() is
            // still the entry's first word here.
            entryWords.emplace_back(data.size(), rest.size());
            std::vector<uint16_t> words;
            if (auto message = encode(words, rest, record)) {
                error = *message;
                return std::nullopt;
            }
            data.insert(data.end(), words.begin(), words.end());
        }
        if (data.size() - start > 0x7FFF) {
            error = what + ": an entry block past 32,767 words";
            return std::nullopt;
        }
        // The size counts its own word, so an empty block has size 1, which is what region()
        // writes. The limit above leaves the top bit of the size word clear.
        data[start] = static_cast<uint16_t>(data.size() - start);
        return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(start) << SY_ENLEX_POSITION_SHIFT);
    }

    // Appends an empty block followed by a sorted region of the entries
    // (sorted), cut into groups; returns the trie word that locates it.
    std::optional<int32_t> region(const std::vector<std::pair<std::string, size_t>> &entries)
    {
        // Writes a block of size 1, a head word with the group count, the region's size in two
        // words, two words of offset for each group, then the entries. Size and offsets count
        // 16-bit words from the head word, not from the block that the returned trie word locates.
        const size_t start = data.size();
        if (start > SY_ENLEX_MAX_POSITION) {
            error = what + ": entry blocks past the trie word's position field";
            return std::nullopt;
        }
        // Rounds up, so one entry more than a full group opens a second group. No entries give 0
        // groups and are refused.
        const size_t groups = (entries.size() + SY_ENLEX_GROUP_ENTRIES - 1) / SY_ENLEX_GROUP_ENTRIES;
        if (groups == 0 || groups > SY_ENLEX_MAX_GROUPS) {
            error = what + ": a sorted region of " + std::to_string(entries.size()) + " entries";
            return std::nullopt;
        }
        data.push_back(1);  // the block: its size word alone
        const size_t head = data.size();
        data.push_back(static_cast<uint16_t>(SY_ENLEX_REGION_BIT | groups));
        data.resize(data.size() + 2 + 2 * groups, 0);  // size and group offsets, below
        // Low half first. Writes by index into data, since a pointer would be lost when the vector
        // grows.
        auto put32 = [&](size_t at, size_t value) {
            data[at] = static_cast<uint16_t>(value & 0xFFFF);
            data[at + 1] = static_cast<uint16_t>(value >> 16);
        };
        for (size_t i = 0; i < entries.size(); ++i) {
            // Notes where a group begins just before its first entry is added. The entries arrive
            // sorted, so the groups together stay in letter order.
            if (i % SY_ENLEX_GROUP_ENTRIES == 0)
                put32(head + SY_ENLEX_REGION_HEAD_WORDS + 2 * (i / SY_ENLEX_GROUP_ENTRIES), data.size() - head);
            const auto &[rest, record] = entries[i];
            entryWords.emplace_back(data.size(), rest.size());
            std::vector<uint16_t> words;
            if (auto message = encode(words, rest, record)) {
                error = *message;
                return std::nullopt;
            }
            data.insert(data.end(), words.begin(), words.end());
        }
        // Filled in last, when the entries have been added and the region's end is known.
        put32(head + 1, data.size() - head);
        return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(start) << SY_ENLEX_POSITION_SHIFT);
    }

    // A node for the words (sorted) that start with prefix; returns its number.
    std::optional<uint32_t> node(const std::string &prefix, const std::vector<Word> &words)
    {
        // The node takes its 27 words before its children are built, so a child's number is
        // greater than its parent's. Recursion may move the table in memory, which is why slots
        // are addressed by index throughout.
        const uint32_t number = static_cast<uint32_t>(table.size());
        table.resize(table.size() + 27, -1);
        // A word that ends exactly here gets a block of its own with one entry that has no letters
        // left. Duplicates were refused, so at most one word matches, and empty words were refused
        // too, so the root's own entry stays -1.
        for (const Word &w : words)
            if (*w.first == prefix) {
                auto word = block({{std::string(), w.second}});
                if (!word)
                    return std::nullopt;
                table[number] = *word;
            }
        // The words continuing with each letter, in one pass (still sorted).
        std::vector<Word> byLetter[26];
        for (const Word &w : words)
            if (w.first->size() > prefix.size())
                byLetter[(*w.first)[prefix.size()] - 'a'].push_back(w);
        // Take cat, cats and dog with one entry a block and no regions. Under c two words remain,
        // so nodes are made for c, ca and cat. The node for cat holds cat in its own entry and
        // cats in a block under s. Under d one word remains, and it becomes a block with the rest
        // "og".
        for (char c = 'a'; c <= 'z'; ++c) {
            const std::string next = prefix + c;
            const std::vector<Word> &sub = byLetter[c - 'a'];
            bool fits = true;
            // One word with too long a rest sends the whole group into a further node, as its
            // letter count would not fit the entry's first word. Each level uses up one letter, so
            // the recursion ends.
            for (const Word &w : sub)
                fits = fits && w.first->size() - next.size() <= SY_ENLEX_MAX_BLOCK_LETTERS;
            const size_t slot = number + static_cast<uint32_t>(c) - SY_ENLEX_LETTER_BASE;
            if (sub.empty())
                continue;
            const bool small = sub.size() <= options.maxBlockEntries;
            // Regions exist in the English lexicon alone and are switched off by a limit of 0. A
            // group small enough for a plain block gets one even if a region would also be
            // allowed.
            const bool sorted = english && options.maxRegionEntries > 0 && sub.size() <= options.maxRegionEntries;
            if (fits && (small || sorted)) {
                std::vector<std::pair<std::string, size_t>> entries;
                for (const Word &w : sub)
                    entries.emplace_back(w.first->substr(next.size()), w.second);
                auto word = small ? block(entries) : region(entries);
                if (!word)
                    return std::nullopt;
                table[slot] = *word;
            } else {
                auto child = node(next, sub);
                if (!child)
                    return std::nullopt;
                // The shifted number must leave the sign bit clear, or it would be taken for the
                // position of a block.
                if (*child > 0x7FFFFFFFu >> SY_ENLEX_NODE_WORD_SHIFT) {
                    error = what + ": too many trie nodes";
                    return std::nullopt;
                }
                table[slot] = static_cast<int32_t>(*child << SY_ENLEX_NODE_WORD_SHIFT);
            }
        }
        return number;
    }

    // Folds, checks and sorts the words, builds from node 1 and returns the
    // section's bytes (count, table, blocks).
    std::optional<Bytes> build(const std::vector<std::string> &letters)
    {
        if (options.maxBlockEntries == 0) {
            error = what + ": blocks must hold at least one entry";
            return std::nullopt;
        }
        // Given its full size at once, because the sorted list below points to these strings and a
        // reallocation would leave those pointers dangling.
        std::vector<std::string> folded(letters.size());
        std::set<std::string> seen;
        for (size_t i = 0; i < letters.size(); ++i) {
            if (auto message = foldLetters(letters[i], folded[i])) {
                error = what + ": " + *message;
                return std::nullopt;
            }
            if (!seen.insert(folded[i]).second) {
                error = what + ": \"" + folded[i] + "\" listed twice";
                return std::nullopt;
            }
        }
        // The second member is the word's index in the caller's list. It survives the sorting, so
        // the encoder can still find the right record.
        std::vector<Word> sorted;
        for (size_t i = 0; i < folded.size(); ++i)
            sorted.emplace_back(&folded[i], i);
        std::sort(sorted.begin(), sorted.end(), [](const Word &a, const Word &b) { return *a.first < *b.first; });
        // The returned number is not needed: the table starts with one unused word, so the root is
        // node 1.
        if (!node(std::string(), sorted))
            return std::nullopt;
        // Byte offset of the first data word in the section: four bytes for the count and four for
        // each table word. It is final just now, after the last node has been added.
        const size_t dataAt = 4 + 4 * table.size();
        for (const auto &[position, letters] : entryWords) {
            if (english) {
                // The data after the entry's letter words.
                const size_t letterWords = 1 + (letters > 2 ? (letters - 2 + 2) / 3 : 0);
                // The reference checked here points past the entry's letters, in 16-bit words from
                // the section start. An entry of five letters has two letter words, one with two
                // letters and one with three, so its data begin two words after its position.
                if (dataAt / 2 + position + letterWords > SY_ENLEX_MAX_ENTRY_WORD) {
                    error = what + ": an entry past the reference's 20-bit word offset";
                    return std::nullopt;
                }
            } else if (dataAt + 2 * position > SY_ENLEX_MAX_DATA_OFFSET) {
                error = what + ": an entry past the reference's 19-bit offset";
                return std::nullopt;
            }
        }
        Bytes out;
        putU32(out, static_cast<uint32_t>(table.size()));
        for (int32_t word : table)
            putU32(out, static_cast<uint32_t>(word));
        for (uint16_t word : data)
            putU16(out, word);
        return out;
    }
};

// An entry's letters: the first word (count in bits 10..13 with the given
// flags, two letters), then three letters a word.
void putEntryLetters(std::vector<uint16_t> &out, const std::string &rest, uint16_t flags)
{
    // Missing letters are written as 0, which is also the value of a, so the stored count alone
    // tells where the letters end. For "cat" the first word is flags | 3 << 10 | 2 << 5 | 0 =
    // flags | 0xC40, and the second is 19 << 10 = 0x4C00.
    auto letter = [&](size_t i) { return i < rest.size() ? static_cast<unsigned>(rest[i] - 'a') : 0u; };
    out.push_back(static_cast<uint16_t>(flags | rest.size() << 10 | letter(0) << 5 | letter(1)));
    for (size_t i = 2; i < rest.size(); i += 3)
        out.push_back(static_cast<uint16_t>(letter(i) << 10 | letter(i + 1) << 5 | letter(i + 2)));
}

}  // namespace

// Turns the stress digits into the tables' spelling (1 is y, 2 is z, anything else a) and returns
// the number of the equal pattern or, failing that, of the closest one.
uint8_t nearestStressPattern(const std::vector<uint8_t> &stresses)
{
    std::string word;
    for (uint8_t s : stresses)
        word.push_back(s == 1 ? 'y' : s == 2 ? 'z' : 'a');
    // Without a primary stress this is npos, so patterns that have none either count as sharing
    // the same primary.
    const size_t primary = word.find('y');
    uint8_t best = 0;
    bool bestSamePrimary = false;
    size_t bestDiffer = SIZE_MAX;
    // An exact match ends the search. The distance treats trailing unstressed syllables as equal,
    // so without this pass a shorter or longer pattern with a lower number could win over the
    // exact one.
    for (unsigned n = 0; n < SY_EN_STRESS_PATTERNS; ++n)
        if (word == syEnStress_Pattern(n))
            return static_cast<uint8_t>(n);
    // The first pattern is taken in any case, as the best distance starts at the largest value.
    // After that a shared primary outweighs distance: for "aya", a pattern "ayzz" two syllables
    // off beats "aaa" one syllable off.
    for (unsigned n = 0; n < SY_EN_STRESS_PATTERNS; ++n) {
        const std::string pattern = syEnStress_Pattern(n);
        const bool samePrimary = pattern.find('y') == primary;
        const size_t differ = stressPatternDistance(word, pattern);
        // The same primary first, then the fewest differing syllables; ties
        // keep the lower number.
        if (samePrimary != bestSamePrimary ? samePrimary : differ < bestDiffer) {
            best = static_cast<uint8_t>(n);
            bestSamePrimary = samePrimary;
            bestDiffer = differ;
        }
    }
    return best;
}

// Compares up to the longer of the two lengths. "y" against "yaz" gives 1: the missing second
// syllable counts as a and agrees, the third does not.
size_t stressPatternDistance(const std::string &word, const std::string &pattern)
{
    // Syllables past either spelling are unstressed.
    auto at = [](const std::string &letters, size_t i) { return i < letters.size() ? letters[i] : 'a'; };
    size_t differ = 0;
    for (size_t i = 0; i < std::max(pattern.size(), word.size()); ++i)
        differ += at(pattern, i) != at(word, i) ? 1 : 0;
    return differ;
}

std::optional<EnLexSections> writeEnglishLexicon(const std::vector<EnLexWord> &words,
                                                 const std::vector<EnLexWord> &exceptions,
                                                 const EnLexOptions &options, std::string *error)
{
    // The encoder reads words by reference through the record number, which build() takes from the
    // order of the letters list filled below. That list must therefore keep the order of words.
    LetterTrie trie(options, "English lexicon",
                    [&](std::vector<uint16_t> &out, const std::string &rest,
                        size_t record) -> std::optional<std::string> {
                        const EnPronunciation &p = words[record].pronunciation;
                        // This must be the same condition under which enPronunciation() writes a
                        // context list; the flag is what announces the extra words in front of
                        // word 0.
                        const bool context = !p.contextPairs.empty() || !p.contextSingles.empty();
                        putEntryLetters(out, rest, context ? SY_ENLEX_CONTEXT_BIT : 0);
                        return enPronunciation(out, p, false);
                    });
    // Must be set before build(), which chooses both the use of regions and the kind of offset
    // check by it.
    trie.english = true;
    std::vector<std::string> letters;
    for (const EnLexWord &w : words)
        letters.push_back(w.letters);
    EnLexSections sections;
    auto index = trie.build(letters);
    if (!index)
        return fail(error, trie.error);
    sections.index = std::move(*index);

    // The exception list, sorted by letters.
    std::vector<std::pair<std::string, const EnPronunciation *>> list;
    std::set<std::string> seenExceptions;
    for (const EnLexWord &w : exceptions) {
        std::string f;
        if (auto message = foldLetters(w.letters, f))
            return fail(error, "English lexicon: " + *message);
        // Letter count and data size share one word, a byte each.
        if (f.size() > 255)
            return fail(error, "English lexicon: an exception of more than 255 letters");
        if (!seenExceptions.insert(f).second)
            return fail(error, "English lexicon: exception \"" + f + "\" listed twice");
        list.emplace_back(f, &w.pronunciation);
    }
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (list.size() > 0xFFFF)
        return fail(error, "English lexicon: more than 65,535 exceptions");
    putU16(sections.entries, static_cast<uint16_t>(list.size()));
    for (const auto &[letters, pron] : list) {
        std::vector<uint16_t> dataWords;
        if (auto message = enPronunciation(dataWords, *pron, true))
            return fail(error, *message);
        if (dataWords.size() > 255)
            return fail(error, "English lexicon: an exception's data past 255 words");
        // For "the" with two data words this is 3 << 8 | 2 = 0x0302.
        putU16(sections.entries, static_cast<uint16_t>(letters.size() << 8 | dataWords.size()));
        // Two letters a word, the first in the high byte, with a 0 filling up an odd count: "the"
        // becomes 0x7468 0x6500.
        for (size_t i = 0; i < letters.size(); i += 2) {
            const unsigned second = i + 1 < letters.size() ? static_cast<uint8_t>(letters[i + 1]) : 0u;
            putU16(sections.entries, static_cast<uint16_t>(static_cast<uint8_t>(letters[i]) << 8 | second));
        }
        for (uint16_t word : dataWords)
            putU16(sections.entries, word);
    }
    return sections;
}

// ---- English-word dictionary ----

std::optional<std::vector<uint8_t>> writeEnglishWordDictionary(const std::vector<EnWordEntry> &entries,
                                                               const EnLexOptions &options, std::string *error)
{
    // Uses the same trie with english left false, so there are no regions and build() checks byte
    // offsets to the entries themselves. An encoder failure part way through does no harm to the
    // output, because the words collected so far are dropped with the build.
    LetterTrie trie(options, "English-word dictionary",
                    [&](std::vector<uint16_t> &out, const std::string &rest,
                        size_t record) -> std::optional<std::string> {
                        const EnWordEntry &e = entries[record];
                        if (e.units.empty() || e.units.size() > SY_ENLEX_MAX_PHONES)
                            return std::string("English-word dictionary: 1..16 units a word");
                        // Both stressed syllables have three bits. The class may exceed its own
                        // field, but it must fit the seven bits it gets in the extended form.
                        if (e.primary > 7 || e.secondary > 7 || e.wordClass > 0x7F)
                            return std::string("English-word dictionary: stressed syllable past 7 or class past 127");
                        putEntryLetters(out, rest, SY_ENWORD_ENTRY_BIT);
                        // A class too large for its field, or equal to the marker, is stored as
                        // the marker SY_ENWORD_CLASS_EXTENDED. The real class then goes into the
                        // low seven bits of an extra word, and the unit stream starts in the bits
                        // above it.
                        const bool extended = e.wordClass >= SY_ENWORD_CLASS_EXTENDED;
                        // Three units, an unextended class 2, primary 1 and secondary 0 give 2 <<
                        // 11 | 2 << 6 | 1 << 3 | 0 = 0x1088.
                        out.push_back(static_cast<uint16_t>(
                            (e.units.size() - 1) << 11 | (extended ? SY_ENWORD_CLASS_EXTENDED : e.wordClass) << 6 |
                            e.primary << 3 | e.secondary));
                        BitPacker stream(extended ? SY_ENWORD_FIRST_STREAM_BITS : 0);
                        for (uint8_t unit : e.units) {
                            // Unit 0 stands for no unit and is coded as SY_ENWORD_NO_UNIT. The
                            // upper limit keeps real units below that code, so the two cannot be
                            // confused.
                            if (unit != 0 && (unit < SY_ENWORD_UNIT_BASE ||
                                              unit > SY_ENWORD_UNIT_BASE + SY_ENWORD_NO_UNIT - 1))
                                return "English-word dictionary: unit " + std::to_string(unit) + " outside 81..127";
                            stream.put(unit == 0 ? SY_ENWORD_NO_UNIT : unit - SY_ENWORD_UNIT_BASE, SY_ENLEX_PHONE_BITS);
                        }
                        if (extended)
                            out.push_back(static_cast<uint16_t>(e.wordClass | stream.first() << 7));
                        const std::vector<uint16_t> words = stream.words();
                        out.insert(out.end(), words.begin(), words.end());
                        return std::nullopt;
                    });
    std::vector<std::string> letters;
    for (const EnWordEntry &e : entries)
        letters.push_back(e.letters);
    auto bytes = trie.build(letters);
    if (!bytes)
        return fail(error, trie.error);
    return bytes;
}

// ---- Chinese lexicon ----

namespace {

constexpr size_t kIndexWords = SY_CNLEX_GB_CHARS + SY_CNLEX_EXTRA_CHARS;

// Maps a character to its slot in the index, or nullopt if it has none. Slots run by the second
// byte first, SY_CNLEX_ROW apart, and by the lead byte within a row. Characters whose second byte
// is SY_CNLEX_EXTRA_SECOND are tested first, as they have their own slots after the regular ones.
std::optional<size_t> cnIndexPosition(uint16_t code)
{
    const unsigned first = code >> 8, second = code & 0xFF;
    if (second == SY_CNLEX_EXTRA_SECOND) {
        if (first < SY_CNLEX_FIRST_LOW || first >= SY_CNLEX_FIRST_LOW + SY_CNLEX_EXTRA_CHARS)
            return std::nullopt;
        return SY_CNLEX_GB_CHARS + (first - SY_CNLEX_FIRST_LOW);
    }
    if (first < SY_CNLEX_FIRST_LOW || first > SY_CNLEX_FIRST_HIGH || second < SY_CNLEX_SECOND_LOW)
        return std::nullopt;
    return (second - SY_CNLEX_SECOND_LOW) * SY_CNLEX_ROW + (first - SY_CNLEX_FIRST_LOW);
}

// Encodes one character's block at a time. The methods return false on failure with the message in
// error, and what they have appended to the output by then is of no use.
struct CnWriter {
    const CnLexicon &lexicon;
    // Has to list all characters before the first block is written, since word() looks up the
    // readings of characters whose blocks may come later.
    std::map<uint16_t, const CnChar *> byCode;
    std::string error;

    // Returns false so that a check can report and leave in one statement. Inside this struct it
    // hides the namespace's fail() with its error pointer.
    bool fail(std::string message)
    {
        error = std::move(message);
        return false;
    }

    // The part-of-speech field of a header (0..15) and the words that follow.
    bool pos(const CnPos &p, unsigned &field, Bytes &after)
    {
        // A low index goes straight into the header field. A higher one puts the marker
        // SY_CNLEX_POS_EXTENDED there and stores the difference in a 16-bit word after the header,
        // followed by the extra bytes.
        if (p.index >= lexicon.posStrings.size())
            return fail("Chinese lexicon: part-of-speech string " + std::to_string(p.index) + " not in the table");
        if (p.index < SY_CNLEX_POS_EXTENDED) {
            if (!p.extra.empty())
                return fail("Chinese lexicon: extra part-of-speech bytes on a short index");
            field = p.index;
            return true;
        }
        if (p.index - SY_CNLEX_POS_EXTENDED > 0xFF)
            return fail("Chinese lexicon: part-of-speech index past 270");
        const size_t n = lexicon.posStrings[p.index].size();
        // Rounds down to an even number: strings of 3 or 4 letters need 2 extra bytes, one of 5
        // needs 4, shorter ones none. An even count keeps the output in whole 16-bit words, on
        // which the list sizes in block() depend.
        const size_t extra = n >= 3 ? (n - 1) & ~size_t{1} : 0;
        if (p.extra.size() != extra)
            return fail("Chinese lexicon: part-of-speech string " + std::to_string(p.index) + " needs " +
                        std::to_string(extra) + " extra bytes");
        field = SY_CNLEX_POS_EXTENDED;
        putU16(after, static_cast<uint16_t>(p.index - SY_CNLEX_POS_EXTENDED));
        after.insert(after.end(), p.extra.begin(), p.extra.end());
        return true;
    }

    // Index 0 means no tags, so string 0 of the table cannot be referred to. maxIndex depends on
    // the room in the caller's word: seven bits for longer words, eight elsewhere.
    bool tagsValid(const CnTags &t, size_t maxIndex)
    {
        if (t.index == 0)
            return t.scores.empty() || fail("Chinese lexicon: tag scores without a tag string");
        if (t.index > maxIndex || t.index >= lexicon.tagStrings.size())
            return fail("Chinese lexicon: tag string " + std::to_string(t.index) + " not in the table or too high");
        if (t.scores.size() != lexicon.tagStrings[t.index].size())
            return fail("Chinese lexicon: one score per tag letter");
        return true;
    }

    // Scores two a word: the first halved into bits 0..6, the second in 7..14.
    bool scorePairs(Bytes &out, const std::vector<uint8_t> &scores, size_t from)
    {
        // Scores 10 and 3 become 5 | 3 << 7 = 0x185. Halving would lose the low bit of an odd
        // score, so such a score is refused in the first place of a pair but allowed in the
        // second. A missing second score is written as 0.
        for (size_t i = from; i < scores.size(); i += 2) {
            if (scores[i] % 2 != 0)
                return fail("Chinese lexicon: a score stored halved must be even");
            const unsigned second = i + 1 < scores.size() ? scores[i + 1] : 0u;
            putU16(out, static_cast<uint16_t>(scores[i] / 2 | second << 7));
        }
        return true;
    }

    // Appends one entry: header word, remaining characters, part-of-speech words, then reading
    // numbers, tags and scores. Two-character words and longer ones pack the cost and the last
    // parts differently.
    bool word(Bytes &out, uint16_t firstChar, const CnWord &w)
    {
        const size_t length = w.rest.size() + 1;
        const bool longer = length > 2;
        unsigned costByte = w.cost;
        if (longer) {
            if (w.cost % 4 != 0 || w.rhythm > 3)
                return fail("Chinese lexicon: a longer word's cost must be a multiple of 4 and its class 0..3");
            // A longer word shares the cost byte with its rhythm class: a cost of 20 in class 2
            // gives 5 | 2 << 6 = 0x85. Two-character words keep the full cost.
            costByte = static_cast<unsigned>(w.cost / 4) | static_cast<unsigned>(w.rhythm) << 6;
        } else if (w.rhythm != 0) {
            return fail("Chinese lexicon: a two-character word has no rhythm class");
        }
        if (w.readings && (w.readings->size() != length ||
                           std::any_of(w.readings->begin(), w.readings->end(), [](uint8_t r) { return r > 7; })))
            return fail("Chinese lexicon: one reading number 0..7 per character");
        if (w.readings)
            for (size_t i = 0; i < length; ++i) {
                // A number past a listed character's readings would read another field.
                auto found = byCode.find(i == 0 ? firstChar : w.rest[i - 1]);
                const uint8_t number = (*w.readings)[i];
                // Number 0 is accepted even for a character that is not in the lexicon; any other
                // number needs a listed character with that many readings.
                if (number != 0 && (found == byCode.end() || number >= found->second->readings.size()))
                    return fail("Chinese lexicon: reading number " + std::to_string(number) +
                                " past its character's readings");
            }
        if (!tagsValid(w.tags, longer ? 0x7F : 0xFF))
            return false;
        unsigned field = 0;
        Bytes posBytes;
        if (!pos(w.pos, field, posBytes))
            return false;
        putU16(out, static_cast<uint16_t>(SY_CNLEX_ENTRY_BIT | (w.flagged ? SY_CNLEX_FLAGGED_BIT : 0) |
                                          (w.readings ? SY_CNLEX_READINGS_BIT : 0) | field << 8 | costByte));
        for (uint16_t ch : w.rest)
            putU16(out, ch);
        out.insert(out.end(), posBytes.begin(), posBytes.end());
        // Three bits a character, the first one lowest: numbers 1, 0, 2 give 1 | 2 << 6 = 0x81.
        // Without readings the word is written as 0 and SY_CNLEX_READINGS_BIT stays clear.
        unsigned numbers = 0;
        if (w.readings)
            for (size_t i = 0; i < length; ++i)
                numbers |= static_cast<unsigned>((*w.readings)[i]) << (3 * i);
        // Two characters need six bits for their numbers, so these share a word with an eight-bit
        // tag index.
        if (!longer) {
            putU16(out, static_cast<uint16_t>(numbers << 8 | w.tags.index));
            return scorePairs(out, w.tags.scores, 0);
        }
        putU16(out, static_cast<uint16_t>(numbers));
        const unsigned firstScore = w.tags.scores.empty() ? 0u : w.tags.scores[0];
        // Longer words keep the first score whole beside a seven-bit tag index, so the pairs start
        // from the second score. The halving thus falls on the second, fourth and later even
        // places.
        putU16(out, static_cast<uint16_t>(w.tags.index | firstScore << 7));
        return scorePairs(out, w.tags.scores, 1);
    }

    // Writes a character's own data and then its words in three lists, by length. The lists are
    // encoded first because their sizes must be known for the words in front of them.
    bool block(Bytes &out, const CnChar &c)
    {
        // The count has three bits of the header and the alone reading one. An alone reading of 1
        // needs a second reading to point to.
        if (c.readings.size() > SY_CNLEX_MAX_READINGS || c.alone > 1 || (c.alone == 1 && c.readings.size() < 2))
            return fail("Chinese lexicon: at most 7 readings, and the alone reading among them (0 or 1)");
        if (!tagsValid(c.tags, 0xFF))
            return false;
        Bytes lists[3];
        std::vector<const CnWord *> sorted;
        for (const CnWord &w : c.words) {
            if (w.rest.empty() || w.rest.size() > 3)
                return fail("Chinese lexicon: words of 2..4 characters only");
            sorted.push_back(&w);
        }
        // Sorting by the remaining characters puts equal words side by side, so the check below
        // needs to compare neighbours alone. Each of the three lists inherits this order.
        std::sort(sorted.begin(), sorted.end(), [](const CnWord *a, const CnWord *b) { return a->rest < b->rest; });
        for (size_t i = 1; i < sorted.size(); ++i)
            if (sorted[i]->rest == sorted[i - 1]->rest)
                return fail("Chinese lexicon: a word listed twice");
        for (const CnWord *w : sorted)
            if (!word(lists[w->rest.size() - 1], c.code, *w))
                return false;
        // Sizes in 16-bit words, not in entries. word() appends whole words, so the halves are
        // exact.
        const size_t two = lists[0].size() / 2, three = lists[1].size() / 2, four = lists[2].size() / 2;

        unsigned field = 0;
        Bytes posBytes;
        if (!pos(c.pos, field, posBytes))
            return false;
        unsigned form, value;
        std::vector<uint16_t> sizeWords;
        // Picks the shortest form that holds the three sizes. With no words there is form 3. Up to
        // 63 words of two-character entries alone fit form 0; 80 of them need form 1 with the size
        // word 0x0050. Form 2 takes up to 4,095 words a list and two size words.
        if (two == 0 && three == 0 && four == 0) {
            form = 3, value = 0;
        } else if (three == 0 && four == 0 && two <= 0x3F) {
            form = 0, value = static_cast<unsigned>(two);
        } else if (two <= 0xFF && three <= 0x3F && four <= 0xFF) {
            form = 1, value = static_cast<unsigned>(three);
            sizeWords.push_back(static_cast<uint16_t>(two | four << 8));
        } else if (two <= 0xFFF && three <= 0xFFF && four <= 0xFFF) {
            // The middle size is spread out: its low six bits go into value, bits 4..7 into the
            // top of the first size word and bits 8..11 into the top of the second. For 0x123
            // these are 0x23, 2 and 1; bits 4 and 5 are stored twice.
            form = 2, value = static_cast<unsigned>(three & 0x3F);
            sizeWords.push_back(static_cast<uint16_t>(two | ((three >> 4) & 0xF) << 12));
            sizeWords.push_back(static_cast<uint16_t>(four | ((three >> 8) & 0xF) << 12));
        } else {
            return fail("Chinese lexicon: a word list past 4,095 words");
        }
        putU16(out, static_cast<uint16_t>(c.cost | field << 8 | c.readings.size() << 12 |
                                          static_cast<unsigned>(c.alone) << 15));
        out.insert(out.end(), posBytes.begin(), posBytes.end());
        // The tag index fills the low byte, value the six bits above it and the form the top two.
        putU16(out, static_cast<uint16_t>(c.tags.index | value << 8 | form << 14));
        if (!scorePairs(out, c.tags.scores, 0))
            return false;
        for (uint16_t w : sizeWords)
            putU16(out, w);
        for (uint16_t r : c.readings)
            putU16(out, r);
        // Two-character words come first, then three, then four, matching the sizes given above.
        for (const Bytes &list : lists)
            out.insert(out.end(), list.begin(), list.end());
        return true;
    }
};

// u16 offsets of the strings from the table start, then the strings.
std::optional<Bytes> stringTable(const std::vector<std::string> &strings, size_t maxLength)
{
    // Returns nullopt without a message, which the caller supplies. For "n" and "vb" the offsets
    // are 4 and 6, since two offsets take four bytes and "n" with its NUL takes two; the table is
    // 9 bytes long.
    Bytes table;
    size_t at = 2 * strings.size();
    for (const std::string &s : strings) {
        if (s.size() > maxLength || s.find('\0') != std::string::npos || at > 0xFFFF)
            return std::nullopt;
        putU16(table, static_cast<uint16_t>(at));
        at += s.size() + 1;
    }
    for (const std::string &s : strings) {
        table.insert(table.end(), s.begin(), s.end());
        putU8(table, 0);
    }
    return table;
}

}  // namespace

// The section starts with two offsets to the string tables, then come the character index, the
// blocks and the two tables. The tables are built first, so a bad string is refused before the
// rest is written, but they are appended last.
std::optional<std::vector<uint8_t>> writeChineseLexicon(const CnLexicon &lexicon, std::string *error)
{
    auto posTable = stringTable(lexicon.posStrings, 8);
    if (!posTable)
        return fail(error, "Chinese lexicon: part-of-speech strings of at most 8 letters within 64 KB");
    auto tagTable = stringTable(lexicon.tagStrings, 9);
    if (!tagTable)
        return fail(error, "Chinese lexicon: tag-letter strings of at most 9 bytes within 64 KB");

    // Ordered by index position, so the blocks are written in index order whatever the order of
    // the input. The pointers refer to lexicon.characters, which must stay as it is until the end.
    std::map<size_t, const CnChar *> byPosition;
    for (const CnChar &c : lexicon.characters) {
        auto position = cnIndexPosition(c.code);
        if (!position)
            return fail(error, "Chinese lexicon: character " + std::to_string(c.code) + " has no index position");
        if (!byPosition.emplace(*position, &c).second)
            return fail(error, "Chinese lexicon: character " + std::to_string(c.code) + " listed twice");
    }

    Bytes out;
    // Placeholders for the offsets of the two string tables, set once the blocks are written.
    putU32(out, 0);
    putU32(out, 0);
    const size_t indexAt = out.size();
    // Characters that are not listed keep SY_CNLEX_NO_ENTRY, and the loop over the blocks replaces
    // the others.
    for (size_t i = 0; i < kIndexWords; ++i)
        putU32(out, SY_CNLEX_NO_ENTRY);
    CnWriter writer{lexicon, {}, {}};
    // Filled in a loop of its own, because words refer to characters whose blocks come later.
    for (const auto &[position, c] : byPosition)
        writer.byCode[c->code] = c;
    for (const auto &[position, c] : byPosition) {
        // Set before block() appends, while the output's size is still the block's start.
        setU32(out, indexAt + 4 * position, static_cast<uint32_t>(out.size()));
        if (!writer.block(out, *c))
            return fail(error, writer.error);
    }
    // Entry references are offset / 2 in 24 bits.
    if (out.size() / 2 > 0xFFFFFF)
        return fail(error, "Chinese lexicon: blocks past the entry reference's 24 bits");
    // The part-of-speech table begins where the blocks end. The offset must be taken before the
    // table is appended, and the same goes for the tag table below.
    setU32(out, 0, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), posTable->begin(), posTable->end());
    setU32(out, 4, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), tagTable->begin(), tagTable->end());
    return out;
}

}  // namespace navi::irf
