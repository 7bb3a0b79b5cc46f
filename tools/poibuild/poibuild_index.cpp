// Writer of the POI index files. See poibuild_index.h.
#include "tools/poibuild/poibuild_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <tuple>

#include "Engine/poi/poil_dict_layout.h"
#include "Engine/poi/poil_index_layout.h"

namespace navi::poibuild {
namespace {

// Low byte first: 0x1234 is stored as 34 12. Bits above the lower 16 are dropped.
void append16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, which together with append16 makes the value little-endian: 0x12345678 becomes
// 78 56 34 12.
void append32(Bytes &b, uint32_t v)
{
    append16(b, v & 0xFFFF);
    append16(b, v >> 16);
}

// Returns false in every case, so that a caller can report and leave in one statement. A null
// error is allowed and drops the text.
bool fail(std::string *error, const std::string &why)
{
    if (error != nullptr) *error = why;
    return false;
}

// One occurrence of a key: its posting entry and next-character value.
struct Hit {
    // Packed value: the POI number in the low bits, the position in the name above it, and in
    // first-letter lists also the number of a following letter.
    uint32_t posting;
    // Depending on the list this is a character number, an area number or a dictionary index;
    // lists written with nextBytes 0 ignore it.
    uint32_t next;
};
using Postings = std::vector<Hit>;

// Appends a key's posting list (and its next-character list of `nextBytes`
// per entry, 0 for none); returns the entry {count, offset}.
std::pair<uint32_t, uint32_t> appendList(Bytes &b, const Postings &hits, int nextBytes, bool keepOffset = false)
{
    // The buffer is the whole file so far, so its size is the list's offset from the start of the
    // file.
    const auto at = static_cast<uint32_t>(b.size());
    // An empty list normally gets offset 0. With keepOffset it records the place where it would
    // have started, so the offsets of adjoining lists never step backwards.
    if (hits.empty()) return {0, keepOffset ? at : 0};
    // All postings come first, then all next values in the same order. Three hits with 2-byte
    // values at offset 1000 put postings at 1000..1011 and next values at 1012..1017.
    for (const Hit &h : hits) append32(b, h.posting);
    for (const Hit &h : hits) {
        if (nextBytes == 2) append16(b, h.next);
        else if (nextBytes == 4) append32(b, h.next);
    }
    return {static_cast<uint32_t>(hits.size()), at};
}

// Patches an entry that must already be reserved. It takes an offset and not a pointer, because
// callers pass appendList's result as the argument and that call may reallocate the buffer.
void putEntry(Bytes &b, size_t at, std::pair<uint32_t, uint32_t> e)
{
    put32(b, at + POILIDX_ENTRY_COUNT_AT, e.first);
    put32(b, at + POILIDX_ENTRY_OFFSET_AT, e.second);
}

// The head and the pair table of a file of `cities` cities.
Bytes fileHead(const std::string &version, size_t cities)
{
    Bytes b(POILIDX_PAIRS_AT + POILIDX_PAIR_BYTES * cities, 0);
    // The version is cut one byte short of its field, so the zero fill leaves at least one
    // terminating zero.
    std::memcpy(b.data() + POILIDX_VERSION_AT, version.data(),
                std::min<size_t>(version.size(), POILIDX_VERSION_BYTES - 1));
    put32(b, POILIDX_PAIR_COUNT_AT, static_cast<uint32_t>(cities));
    return b;
}

// k is the city's place in the input list; the table must already have been sized by fileHead.
void setPair(Bytes &b, size_t k, int32_t code, uint32_t head)
{
    put32(b, POILIDX_PAIRS_AT + POILIDX_PAIR_BYTES * k + POILIDX_PAIR_CODE_AT, static_cast<uint32_t>(code));
    put32(b, POILIDX_PAIRS_AT + POILIDX_PAIR_BYTES * k + POILIDX_PAIR_HEAD_AT, head);
}

// Fills the A and B of the city head at `at`.
void setHeadCount(Bytes &b, size_t at, uint32_t n)
{
    // The count is split into halves: 70000 is stored as A = 4464 and B = 1.
    put16(b, at + POILIDX_HEAD_A_AT, n & 0xFFFF);
    put16(b, at + POILIDX_HEAD_B_AT, n >> 16);
}

// Reserves the heads of the indexed cities behind the pair table.
void reserveHeads(const std::vector<IndexCity> &cities, IndexFile *out)
{
    // All heads are set aside before any city's blocks are written, so they lie together and the
    // blocks are appended behind the last one. out->cities must already have its full size. A city
    // that isn't indexed gets its code but no head.
    for (size_t k = 0; k < cities.size(); ++k) {
        out->cities[k].code = cities[k].code;
        if (!cities[k].indexed) continue;
        out->cities[k].head = static_cast<int32_t>(out->bytes.size());
        out->bytes.resize(out->bytes.size() + POILIDX_CITY_HEAD_BYTES, 0);
    }
}

// ---- Chinese ------------------------------------------------------------

const char kNumeralInitial[] = "LYESSWLQBJ";

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
// Upper case only; firstLetterString raises plain lower-case letters before they get here.
bool isLetter(char16_t c) { return c >= 'A' && c <= 'Z'; }
// A place read as a letter: a letter, or a digit as its numeral's initial.
char16_t asLetter(char16_t c) { return isDigit(c) ? static_cast<char16_t>(kNumeralInitial[c - '0']) : c; }
// A is 1 and Z is 26, which leaves 0 free to mean that no letter follows.
uint32_t letterNumber(char16_t c) { return isLetter(c) ? static_cast<uint32_t>(c - 'A' + 1) : 0; }

// Of the codes 1 to 255 only digits and ASCII letters keep a place. Code 0 and everything above
// 255 also keep one, so an unreadable character still separates its neighbours.
bool takesNoPlace(char16_t c)
{
    return (c >= 1 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 255);
}

// Characters of a name with the syllable each reads with (0: none).
std::vector<std::pair<uint16_t, uint16_t>> readCharacters(const Dictionaries &d, const std::vector<uint16_t> &name)
{
    std::vector<std::pair<uint16_t, uint16_t>> out;
    // Values number the single characters from 1 and then the words. With 1000 characters, 1000 is
    // the last character and 1001 is the first word, which is expanded into its characters.
    const size_t nc = d.simplified.size();
    for (uint16_t v : name) {
        if (v == 0) continue;
        if (v <= nc) {
            // Needs syllableOfChar to be at least as long as simplified.
            out.emplace_back(v, d.syllableOfChar[v - 1u]);
        } else if (v - nc - 1 < d.words.size()) {
            const ChineseWord &w = d.words[v - nc - 1];
            for (size_t k = 0; k < w.chars.size(); ++k)
                out.emplace_back(w.chars[k], k < w.syllables.size() ? w.syllables[k] : 0);
        }
    }
    return out;
}

// The limit itself is allowed because numbering starts at 1. The value 0 passes too;
// readCharacters skips it.
bool chineseIndexesKnown(const Dictionaries &d, const IndexCity &city)
{
    const size_t limit = d.simplified.size() + d.words.size();
    for (const auto &name : city.names)
        for (uint16_t v : name)
            if (v > limit) return false;
    return true;
}

// Collects all hits in memory first, then reserves both tables, and finally appends the lists
// while patching their entries. The tables have to come first because each entry holds the offset
// of a list that is only known once the list is written.
void chineseCity(const Dictionaries &d, const IndexCity &city, Bytes &b, IndexBlocks &blocks)
{
    const size_t nc = d.simplified.size();
    // One slot more than there are characters, so a character number is its own index; slot 0 is
    // never written out.
    std::vector<Postings> chars(nc + 1);
    std::array<Postings, POILIDX_LETTERS> alone;
    std::array<std::array<Postings, POILIDX_LETTERS>, POILIDX_LETTERS> pairs;
    std::array<Postings, POILIDX_DIGITS> digits;
    for (size_t poi = 0; poi < city.names.size(); ++poi) {
        const auto p32 = static_cast<uint32_t>(poi);
        const std::vector<uint16_t> text = nameCharacters(d, city.names[poi]);
        // Characters beyond the highest position are left out of the index, but can still appear
        // as the next character of the last one indexed.
        for (size_t pos = 0; pos < text.size() && pos <= POILIDX_CHN_POS_MAX; ++pos) {
            const uint32_t next = pos + 1 < text.size() ? text[pos + 1] : 0;
            chars[text[pos]].push_back({p32 | static_cast<uint32_t>(pos) << POILIDX_CHN_POS_SHIFT, next});
        }
        // Can be shorter than text, since punctuation takes no place in it. Positions in the
        // first-letter lists therefore count in s, not in the name's characters.
        const std::u16string s = firstLetterString(d, city.names[poi]);
        // Reads past the end give 0, so the look-ahead by one and two places needs no bounds
        // check.
        auto at = [&](size_t k) -> char16_t { return k < s.size() ? s[k] : 0; };
        for (size_t pos = 0; pos < s.size() && pos <= POILIDX_PY_POS_MAX; ++pos) {
            auto entry = [&](char16_t after) {
                return Hit{p32 | letterNumber(after) << POILIDX_PY_LETTER_SHIFT |
                               static_cast<uint32_t>(pos) << POILIDX_PY_POS_SHIFT,
                           0};
            };
            const char16_t c = s[pos];
            // A digit is listed twice: here as itself, and below under the initial of its numeral
            // when a letter or another digit follows.
            if (isDigit(c)) digits[c - '0'].push_back(entry(at(pos + 1)));
            const char16_t first = asLetter(c);
            if (!isLetter(first)) continue;
            const char16_t second = asLetter(at(pos + 1));
            // For "A1B", A goes to the pair A-Y with following letter B, because 1 reads as Y. The
            // 1 goes to digit list 1 and to the pair Y-B, and the final B goes to the list of
            // letters standing alone. The third place is taken unconverted, so a digit there is
            // recorded as no letter.
            if (isLetter(second)) pairs[first - 'A'][second - 'A'].push_back(entry(at(pos + 2)));
            else if (isLetter(c)) alone[first - 'A'].push_back(entry(0));
        }
    }
    // Offsets are noted before each resize, so they give the start of the zeroed table that the
    // resize adds.
    blocks.offset1 = static_cast<int32_t>(b.size());
    b.resize(b.size() + POILIDX_ENTRY_BYTES * nc, 0);
    blocks.offset2 = static_cast<int32_t>(b.size());
    b.resize(b.size() + POILIDX_SPELL_TABLE_BYTES, 0);
    put32(b, static_cast<size_t>(blocks.head) + POILIDX_HEAD_OFFSET1_AT, static_cast<uint32_t>(blocks.offset1));
    put32(b, static_cast<size_t>(blocks.head) + POILIDX_HEAD_OFFSET2_AT, static_cast<uint32_t>(blocks.offset2));
    blocks.listsAt = static_cast<int32_t>(b.size());
    for (size_t c = 1; c <= nc; ++c)
        putEntry(b, static_cast<size_t>(blocks.offset1) + POILIDX_ENTRY_BYTES * (c - 1),
                 appendList(b, chars[c], POILIDX_NEXT_CHN_BYTES));
    for (int l = 0; l < POILIDX_LETTERS; ++l) {
        // Each letter has a block of 27 entries: entry 0 for the letter alone, then one for each
        // second letter. The pair L-Y is entry 25 of block 11.
        const size_t block = static_cast<size_t>(blocks.offset2) + POILIDX_LETTER_BLOCK_BYTES * static_cast<size_t>(l);
        putEntry(b, block, appendList(b, alone[static_cast<size_t>(l)], 0));
        // The 26 prefix lists back to back.
        for (int m = 0; m < POILIDX_LETTERS; ++m)
            putEntry(b, block + POILIDX_ENTRY_BYTES * static_cast<size_t>(1 + m),
                     appendList(b, pairs[static_cast<size_t>(l)][static_cast<size_t>(m)], 0, true));
    }
    // The ten digit entries lie in the same reserved table at POILIDX_DIGITS_AT, so nothing more
    // is reserved for them.
    for (size_t k = 0; k < POILIDX_DIGITS; ++k)
        putEntry(b, static_cast<size_t>(blocks.offset2) + POILIDX_DIGITS_AT + POILIDX_ENTRY_BYTES * k,
                 appendList(b, digits[k], 0));
    blocks.end = static_cast<int32_t>(b.size());
}

// ---- English ------------------------------------------------------------

size_t engSingles(const Dictionaries &d) { return d.singles.size(); }
// English indexes start at 0, so this is the first invalid value, unlike the inclusive limit for
// Chinese.
size_t engLimit(const Dictionaries &d) { return d.singles.size() + d.upperWords.size() + d.otherWords.size(); }

// The text of one English index as the reader gives it (case aside).
std::string engText(const Dictionaries &d, uint16_t v)
{
    // Requires v below engLimit, which the encoder checks beforehand. With 10 singles and 5
    // upper-case words, 12 is the third upper-case word and 16 is the second of the other words.
    const size_t na = engSingles(d);
    if (v < na) return std::string(1, d.singles[v]);
    size_t w = v - na;
    const std::string &word = w < d.upperWords.size() ? d.upperWords[w] : d.otherWords[w - d.upperWords.size()];
    // Longer words are cut, and since positions are summed from these texts, they count the cut
    // length as well.
    return word.substr(0, POILDICT_ENG_WORD_CHARS);
}

// Serves for ordering and first-letter lookup only; the index itself stores dictionary indexes.
// Only ASCII letters are lowered.
std::string lowerText(const Dictionaries &d, const std::vector<uint16_t> &indexes)
{
    std::string t;
    for (uint16_t v : indexes) t += engText(d, v);
    for (char &c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return t;
}

bool isSpace(const Dictionaries &d, uint16_t v) { return v < engSingles(d) && d.singles[v] == ' '; }

// A name's index words: (indexes, character position).
std::vector<std::pair<std::vector<uint16_t>, size_t>> indexWords(const Dictionaries &d,
                                                                 const std::vector<uint16_t> &name)
{
    // Everything between two spaces forms one word, however many dictionary indexes it takes. The
    // indexes for "No", "1", space, "Rd" give the word (No, 1) at position 0 and (Rd) at position
    // 4.
    std::vector<std::pair<std::vector<uint16_t>, size_t>> words;
    size_t pos = 0;
    std::vector<uint16_t> current;
    size_t start = 0;
    for (uint16_t v : name) {
        if (isSpace(d, v)) {
            // The test keeps leading or repeated spaces from producing empty words.
            if (!current.empty()) words.emplace_back(current, start);
            current.clear();
        } else {
            if (current.empty()) start = pos;
            current.push_back(v);
        }
        // Advances for spaces as well, so positions refer to the name's full text.
        pos += engText(d, v).size();
    }
    // The last word has no space behind it and is added here.
    if (!current.empty()) words.emplace_back(current, start);
    return words;
}

// Must hold before any other English helper runs on the city, since engText looks values up
// without a bounds check. Extra words are checked too, as they become areas.
bool englishIndexesKnown(const Dictionaries &d, const IndexCity &city)
{
    for (const auto &list : {std::cref(city.names), std::cref(city.extraWords)})
        for (const auto &name : list.get())
            for (uint16_t v : name)
                if (v >= engLimit(d)) return false;
    return true;
}

// Dictionary words are all listed; of the single characters only ASCII letters and digits are.
bool oldListed(const Dictionaries &d, uint16_t v)
{
    if (v >= engSingles(d)) return true;
    const char c = d.singles[v];
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The old format's words of a name: (index, character position).
std::vector<std::pair<uint16_t, size_t>> oldWords(const Dictionaries &d, const std::vector<uint16_t> &name)
{
    std::vector<std::pair<uint16_t, size_t>> out;
    size_t pos = 0;
    // Here each listed index is a word of its own: "No", "1", space, "Rd" gives three words at
    // positions 0, 2 and 4. Unlisted characters still advance the position.
    for (uint16_t v : name) {
        if (oldListed(d, v)) out.emplace_back(v, pos);
        pos += engText(d, v).size();
    }
    return out;
}

// Neither part is masked: the encoder limits the POI count, and both callers stop at
// POILIDX_ENG_POS_MAX.
uint32_t engPosting(size_t poi, size_t pos)
{
    return static_cast<uint32_t>(poi) | static_cast<uint32_t>(pos) << POILIDX_ENG_POS_SHIFT;
}

// Writes, in this order, the first-letter count and offsets, one size byte for each area, the
// areas' indexes, the word entries and the posting lists. An area's number is its rank in
// englishAreas, and the sizes, indexes and entries all follow that order.
void englishNewCity(const Dictionaries &d, const IndexCity &city, Bytes &b, IndexBlocks &blocks)
{
    const std::vector<std::vector<uint16_t>> areas = englishAreas(d, city);
    std::map<std::vector<uint16_t>, uint32_t> number;
    // englishAreas splits the names with the same indexWords, so each lookup below finds its key.
    // If the two ever differed, operator[] would silently insert area 0.
    for (size_t a = 0; a < areas.size(); ++a) number[areas[a]] = static_cast<uint32_t>(a);
    std::vector<Postings> hits(areas.size());
    for (size_t poi = 0; poi < city.names.size(); ++poi) {
        const auto words = indexWords(d, city.names[poi]);
        for (size_t k = 0; k < words.size(); ++k) {
            // Positions only grow along a name, so no later word can fit either.
            if (words[k].second > POILIDX_ENG_POS_MAX) break;
            // The end of a name is marked with all bits set, because 0 is a valid area number.
            const uint32_t next = k + 1 < words.size() ? number[words[k + 1].first] : 0xFFFFFFFFu;
            hits[number[words[k].first]].push_back({engPosting(poi, words[k].second), next});
        }
    }
    const auto n = static_cast<uint32_t>(areas.size());
    setHeadCount(b, static_cast<size_t>(blocks.head), n);
    blocks.offset1 = static_cast<int32_t>(b.size());
    b.push_back(POILIDX_ENG_MAX_FIRST_LETTERS);
    const size_t offsetsAt = b.size();
    b.resize(b.size() + 4 * POILIDX_ENG_MAX_FIRST_LETTERS, 0);
    blocks.countsAt = static_cast<int32_t>(b.size());
    // One byte is enough because the encoder has already refused longer areas.
    for (const auto &area : areas) b.push_back(static_cast<uint8_t>(area.size()));
    for (const auto &area : areas)
        for (uint16_t v : area) append16(b, v);
    blocks.offset2 = static_cast<int32_t>(b.size());
    // offset2 depends on the total size of the areas, so the head can only be filled in now.
    put32(b, static_cast<size_t>(blocks.head) + POILIDX_HEAD_OFFSET1_AT, static_cast<uint32_t>(blocks.offset1));
    put32(b, static_cast<size_t>(blocks.head) + POILIDX_HEAD_OFFSET2_AT, static_cast<uint32_t>(blocks.offset2));
    // Offset k: offset 0 (the word entries' start) plus the areas whose first
    // character code is at most k.
    for (uint32_t k = 0; k < POILIDX_ENG_MAX_FIRST_LETTERS; ++k) {
        // Areas are sorted by first character, so the count is also the rank of the first area
        // beyond k. With areas starting a, a, c and offset2 at 5000, the values for codes 96 to 99
        // are 5000, 5002, 5002 and 5003.
        uint32_t upTo = 0;
        for (const auto &area : areas) {
            const std::string t = lowerText(d, area);
            if (!t.empty() && static_cast<uint8_t>(t[0]) <= k) ++upTo;
        }
        put32(b, offsetsAt + 4 * k, static_cast<uint32_t>(blocks.offset2) + upTo);
    }
    // Has to follow the area indexes directly, since offset2 was noted as the start of these
    // entries.
    b.resize(b.size() + POILIDX_ENTRY_BYTES * areas.size(), 0);
    blocks.listsAt = static_cast<int32_t>(b.size());
    for (size_t a = 0; a < areas.size(); ++a)
        putEntry(b, static_cast<size_t>(blocks.offset2) + POILIDX_ENTRY_BYTES * a,
                 appendList(b, hits[a], POILIDX_NEXT_ENG_BYTES));
    blocks.end = static_cast<int32_t>(b.size());
}

// Writes the sorted dictionary indexes in use, then one entry for each, then the posting lists. It
// fills only offset1 in the head, not offset2.
void englishOldCity(const Dictionaries &d, const IndexCity &city, Bytes &b, IndexBlocks &blocks)
{
    const std::vector<uint16_t> list = englishOldWords(d, city);
    // Maps a dictionary index to its rank in the list. The list is built with the same oldWords,
    // so each lookup below succeeds.
    std::map<uint16_t, size_t> position;
    for (size_t k = 0; k < list.size(); ++k) position[list[k]] = k;
    std::vector<Postings> hits(list.size());
    for (size_t poi = 0; poi < city.names.size(); ++poi) {
        const auto words = oldWords(d, city.names[poi]);
        for (size_t k = 0; k < words.size(); ++k) {
            if (words[k].second > POILIDX_ENG_POS_MAX) break;
            // Stores the following word's dictionary index, not its rank in the list; the last
            // word of a name gets 0.
            const uint32_t next = k + 1 < words.size() ? words[k + 1].first : 0;
            hits[position[words[k].first]].push_back({engPosting(poi, words[k].second), next});
        }
    }
    setHeadCount(b, static_cast<size_t>(blocks.head), static_cast<uint32_t>(list.size()));
    blocks.offset1 = static_cast<int32_t>(b.size());
    put32(b, static_cast<size_t>(blocks.head) + POILIDX_HEAD_OFFSET1_AT, static_cast<uint32_t>(blocks.offset1));
    for (uint16_t v : list) append16(b, v);
    // The entries start right behind the 2-byte words, so their place follows from offset1 and the
    // count: 3 words at 2000 put them at 2006.
    const size_t entries = b.size();
    b.resize(b.size() + POILIDX_ENTRY_BYTES * list.size(), 0);
    blocks.listsAt = static_cast<int32_t>(b.size());
    for (size_t k = 0; k < list.size(); ++k)
        putEntry(b, entries + POILIDX_ENTRY_BYTES * k, appendList(b, hits[k], POILIDX_NEXT_OLD_BYTES));
    blocks.end = static_cast<int32_t>(b.size());
}

}  // namespace

std::vector<uint16_t> nameCharacters(const Dictionaries &d, const std::vector<uint16_t> &name)
{
    std::vector<uint16_t> out;
    for (const auto &c : readCharacters(d, name)) out.push_back(c.first);
    return out;
}

std::u16string firstLetterString(const Dictionaries &d, const std::vector<uint16_t> &name)
{
    std::u16string s;
    for (const auto &[c, syllable] : readCharacters(d, name)) {
        // For c = 0 the unsigned subtraction wraps to a huge value and fails the test, so ch
        // becomes 0 and no element is read out of range.
        const char16_t ch = c - 1u < d.simplified.size() ? d.simplified[c - 1u] : 0;
        if (takesNoPlace(ch)) continue;
        // The syllable's first letter takes precedence over the character itself. A character with
        // neither a syllable nor a letter or digit is kept as 0, so that it holds its position and
        // the letters around it do not pair up.
        if (syllable >= 1 && syllable <= d.syllables.size() && !d.syllables[syllable - 1u].empty())
            s.push_back(static_cast<char16_t>(d.syllables[syllable - 1u][0]));
        else if (isDigit(ch) || isLetter(ch))
            s.push_back(ch);
        else if (ch >= 'a' && ch <= 'z')
            s.push_back(static_cast<char16_t>(ch - 32));
        else
            s.push_back(0);
    }
    return s;
}

std::vector<std::vector<uint16_t>> englishAreas(const Dictionaries &d, const IndexCity &city)
{
    std::vector<std::vector<uint16_t>> areas;
    for (const auto &name : city.names)
        for (auto &word : indexWords(d, name)) areas.push_back(word.first);
    // Extra words get an area even when no name contains them; their posting list is then empty.
    for (const auto &extra : city.extraWords) areas.push_back(extra);
    // Order: first character code (lower case; none or beyond 128 last),
    // text, indexes; one area per distinct index list.
    auto key = [&](const std::vector<uint16_t> &a) {
        const std::string t = lowerText(d, a);
        // 0x10000 lies above any byte value, which sends empty texts and codes of 128 and up
        // behind the rest.
        const uint32_t first = t.empty() ? 0x10000u : static_cast<uint8_t>(t[0]);
        return std::make_tuple(first < POILIDX_ENG_MAX_FIRST_LETTERS ? first : 0x10000u, t, a);
    };
    std::sort(areas.begin(), areas.end(), [&](const auto &x, const auto &y) { return key(x) < key(y); });
    // unique removes only neighbours. The key ends with the index list itself, so equal lists are
    // adjacent, while the same text spelled with different indexes stays as separate areas.
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    return areas;
}

std::vector<uint16_t> englishOldWords(const Dictionaries &d, const IndexCity &city)
{
    std::vector<uint16_t> list;
    for (const auto &name : city.names)
        for (const auto &w : oldWords(d, name)) list.push_back(w.first);
    // Sorted by dictionary index rather than by text, which also brings duplicates together for
    // unique.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

bool encodeChineseIndex(const Dictionaries &d, const std::vector<IndexCity> &cities, const std::string &version,
                        IndexFile *out, std::string *error)
{
    // All checks come before the first write to out, so a refused input leaves the caller's file
    // unchanged.
    if (cities.size() > POILIDX_MAX_PAIRS) return fail(error, "more than 500 cities");
    for (const IndexCity &c : cities) {
        // POI numbers start at 0, so the mask value itself is still usable and the count may be
        // one higher.
        if (c.names.size() > POILIDX_PY_POI_MASK + 1u)
            return fail(error, "city " + std::to_string(c.code) + ": more POIs than a first-letter entry numbers");
        if (!chineseIndexesKnown(d, c))
            return fail(error, "city " + std::to_string(c.code) + ": an index outside the dictionary");
    }
    out->bytes = fileHead(version, cities.size());
    // Drops results of an earlier call and gives reserveHeads the elements it fills in.
    out->cities.assign(cities.size(), IndexBlocks{});
    reserveHeads(cities, out);
    for (size_t k = 0; k < cities.size(); ++k) {
        if (cities[k].indexed) chineseCity(d, cities[k], out->bytes, out->cities[k]);
        // Cities that are not indexed get a pair as well, which keeps the table in step with the
        // input list.
        setPair(out->bytes, k, cities[k].code, static_cast<uint32_t>(out->cities[k].head));
    }
    return true;
}

bool encodeEnglishIndex(const Dictionaries &d, const std::vector<IndexCity> &cities, EngIndexFormat format,
                        const std::string &version, IndexFile *out, std::string *error)
{
    if (cities.size() > POILIDX_MAX_PAIRS) return fail(error, "more than 500 cities");
    for (const IndexCity &c : cities) {
        const std::string city = "city " + std::to_string(c.code) + ": ";
        if (c.names.size() > POILIDX_ENG_POI_MASK + 1u) return fail(error, city + "more POIs than an entry numbers");
        if (!englishIndexesKnown(d, c)) return fail(error, city + "an index outside the dictionary");
        if (format == EngIndexFormat::New) {
            // Builds the areas once just for this check; englishNewCity builds them again when
            // writing. The size must fit the single count byte, with its top bit clear.
            for (const auto &a : englishAreas(d, c))
                if (a.size() > POILIDX_ENG_AREA_MAX_WORDS)
                    return fail(error, city + "an index word of over 127 indexes");
        } else if (englishOldWords(d, c).size() > 0xFFFF) {
            return fail(error, city + "more words than the old format numbers");
        }
    }
    out->bytes = fileHead(version, cities.size());
    out->cities.assign(cities.size(), IndexBlocks{});
    reserveHeads(cities, out);
    for (size_t k = 0; k < cities.size(); ++k) {
        if (cities[k].indexed) {
            if (format == EngIndexFormat::New) englishNewCity(d, cities[k], out->bytes, out->cities[k]);
            else englishOldCity(d, cities[k], out->bytes, out->cities[k]);
        }
        setPair(out->bytes, k, cities[k].code, static_cast<uint32_t>(out->cities[k].head));
    }
    return true;
}

// Works on a copy, so file stays usable for further damages. Except for the two pair count cases,
// the first city with a head is the one altered, and without such a city the copy is returned
// unchanged.
Bytes damagedIndex(const IndexFile &file, IndexDamage damage)
{
    Bytes b = file.bytes;
    const IndexBlocks *city = nullptr;
    for (const IndexBlocks &c : file.cities)
        if (c.head > 0) {
            city = &c;
            break;
        }
    const auto head = static_cast<size_t>(city != nullptr ? city->head : 0);
    switch (damage) {
    case IndexDamage::PairCountOver500:
        put32(b, POILIDX_PAIR_COUNT_AT, POILIDX_MAX_PAIRS + 1);
        break;
    case IndexDamage::PairCountNegative:
        // Reads as -1 when taken as a signed number.
        put32(b, POILIDX_PAIR_COUNT_AT, 0xFFFFFFFFu);
        break;
    case IndexDamage::HeadPastEnd:
        for (size_t k = 0; k < file.cities.size(); ++k)
            if (file.cities[k].head > 0) {
                // The head then starts inside the file, but its fields run past the end.
                put32(b, POILIDX_PAIRS_AT + POILIDX_PAIR_BYTES * k + POILIDX_PAIR_HEAD_AT,
                      static_cast<uint32_t>(b.size() - 4));
                break;
            }
        break;
    case IndexDamage::EngAreasHuge:
        // Sets the upper half of the area count, which makes it at least 4294901760.
        if (city != nullptr) put16(b, head + POILIDX_HEAD_B_AT, 0xFFFF);
        break;
    case IndexDamage::EngFirstLettersOver:
        // Overwrites the byte at offset1, where the new format keeps its number of first letters.
        if (city != nullptr) b[static_cast<size_t>(city->offset1)] = 200;
        break;
    case IndexDamage::EngCountNegative:
        // With no areas the two offsets are equal, and the byte at countsAt would not be a count;
        // the comparison rules that out. 0x80 is -128 as a signed byte.
        if (city != nullptr && city->countsAt < city->offset2) b[static_cast<size_t>(city->countsAt)] = 0x80;
        break;
    case IndexDamage::EngCountsPastLists:
        if (city != nullptr) {
            // Rebuilds the lower half of the area count from its two bytes. Each area then claims
            // the largest size allowed, so every single count is valid and only their sum is too
            // large for the indexes stored.
            const size_t areas = b[head + POILIDX_HEAD_A_AT] | b[head + POILIDX_HEAD_A_AT + 1] << 8;
            for (size_t a = 0; a < areas; ++a) b[static_cast<size_t>(city->countsAt) + a] = POILIDX_ENG_AREA_MAX_WORDS;
        }
        break;
    case IndexDamage::EngListsBeforeCounts:
        // Points the word entries at the count bytes, which lie before the area indexes.
        if (city != nullptr) put32(b, head + POILIDX_HEAD_OFFSET2_AT, static_cast<uint32_t>(city->countsAt));
        break;
    case IndexDamage::EngOldWordsPastEnd:
        // Claims 65535 words, the most the lower half of the count can hold.
        if (city != nullptr) put16(b, head + POILIDX_HEAD_A_AT, 0xFFFF);
        break;
    }
    return b;
}

}  // namespace navi::poibuild
