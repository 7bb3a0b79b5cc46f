// The lexicon section writers: tiny user dictionaries, English lexicons and
// Chinese lexicons whose bytes were worked out by hand from the layouts the
// engine reads (trie words and node numbers, entry blocks, bit packing of
// letters, phones and context lists, the character index and its block
// words), and the records each writer refuses because the reader could not
// read them back.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_stress.h"
#include "tests/tools/irf/irf_bytes.h"
#include "tools/irf/lexicons.h"

namespace {

using namespace navi::irf;
using navi::irftest::Bytes;
using navi::irftest::cat;
using navi::irftest::u16At;
using navi::irftest::u32At;

// ---- User-mode dictionary ----

TEST(IrfUserDictionary, TwoWordsOfOneKeyHaveTheHandWorkedBytes)
{
    UserDictionary dict;
    dict.syllables = {{7, "zhong"}};
    dict.words.push_back(UserWord{{0xB0A1, 0xB0A2, 0xB0A3}, 3, {{2, 7, 1}}, {1, 2}});
    dict.words.push_back(UserWord{{0xB0A1, 0xB0A2}, 3, {}, {2}});
    std::string error;
    auto bytes = writeUserDictionary(dict, &error);
    ASSERT_TRUE(bytes) << error;
    const Bytes expected = cat({
        {0x14, 0, 0, 0, 0x1E, 0, 0, 0, 0x28, 0, 0, 0, 0x2A, 0, 0, 0, 0x2E, 0, 0, 0},
        {0x01, 0x00, 0x07, 0x00, 'z', 'h', 'o', 'n', 'g', 0x00},  // 20: syllable texts
        {0x01, 0, 0, 0, 0x03, 0x00, 0x01, 0, 0, 0},               // 30: one block, class 3, one key
        {0xB0, 0xA1},                                             // 40: key (lead byte low)
        {0, 0, 0, 0},                                             // 42: its first node
        // 46, trie 0: "B0A2", child at 14, no sibling, a word ends (AB):
        // no readings, one sub-word of 2.
        {0x01, 0xB0, 0xA2, 0x0E, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x01},
        // trie 14: "B0A3", a word ends (ABC): character 2 read as syllable 7
        // tone 1; sub-words 1 + 2.
        {0x01, 0xB0, 0xA3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x08, 0x07, 0x00, 0x01, 0x00,
         0x04},
    });
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfUserDictionary, OneCharacterWordAndASecondBitmapByte)
{
    // "A" is a node without characters; the 8-character word reads its
    // seventh character from bit 0 of a second bitmap byte.
    UserDictionary dict;
    dict.syllables = {{9, "a"}};
    dict.words.push_back(UserWord{{0xB0A1}, 0, {}, {1}});
    dict.words.push_back(
        UserWord{{0xB0A1, 0xB0A2, 0xB0A3, 0xB0A4, 0xB0A5, 0xB0A6, 0xB0A7, 0xB0A8}, 0, {{6, 9, 3}}, {4, 4}});
    std::string error;
    auto bytes = writeUserDictionary(dict, &error);
    ASSERT_TRUE(bytes) << error;
    const Bytes expected = cat({
        {0x14, 0, 0, 0, 0x1A, 0, 0, 0, 0x24, 0, 0, 0, 0x26, 0, 0, 0, 0x2A, 0, 0, 0},
        {0x01, 0x00, 0x09, 0x00, 'a', 0x00},
        {0x01, 0, 0, 0, 0x00, 0x00, 0x01, 0, 0, 0},
        {0xB0, 0xA1},
        {0, 0, 0, 0},
        {0x00, 0x0C, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00},
        {0x07, 0xB0, 0xA2, 0xB0, 0xA3, 0xB0, 0xA4, 0xB0, 0xA5, 0xB0, 0xA6, 0xB0, 0xA7, 0xB0, 0xA8},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x80, 0x01, 0x09, 0x00, 0x03, 0x00, 0x0F},
    });
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfUserDictionary, KeysAscendAsTheReadersWordAndSiblingsChain)
{
    // 0xB1A1 and 0xB0A2: as the reader's u16 (lead byte low) 0xA1B1 sorts
    // before 0xA2B0. Under 0xB0A2, "B0A2 C1" and "B0A2 C2" are siblings.
    UserDictionary dict;
    dict.words.push_back(UserWord{{0xB0A2, 0xC1A1}, 1, {}, {2}});
    dict.words.push_back(UserWord{{0xB1A1}, 1, {}, {1}});
    dict.words.push_back(UserWord{{0xB0A2, 0xC2A1}, 1, {}, {2}});
    auto bytes = writeUserDictionary(dict, nullptr);
    ASSERT_TRUE(bytes);
    const uint32_t keys = u32At(*bytes, 8), nodes = u32At(*bytes, 12), trie = u32At(*bytes, 16);
    EXPECT_EQ((Bytes{(*bytes)[keys], (*bytes)[keys + 1], (*bytes)[keys + 2], (*bytes)[keys + 3]}),
              (Bytes{0xB1, 0xA1, 0xB0, 0xA2}));
    // Key 0xB1A1: a node without characters at trie 0 (12 bytes); key
    // 0xB0A2: "C1A1" at 12 (14 bytes), its sibling "C2A1" at 26.
    EXPECT_EQ(u32At(*bytes, nodes), 0u);
    EXPECT_EQ(u32At(*bytes, nodes + 4), 12u);
    EXPECT_EQ(u32At(*bytes, trie + 12 + 7), 26u);
    EXPECT_EQ((*bytes)[trie + 26 + 1], 0xC2);
}

TEST(IrfUserDictionary, RefusesWhatTheReaderCouldNotFindOrRead)
{
    auto base = [] {
        UserDictionary d;
        d.syllables = {{1, "a"}};
        d.words.push_back(UserWord{{0xB0A1, 0xB0A2}, 0, {{1, 1, 0}}, {2}});
        return d;
    };
    ASSERT_TRUE(writeUserDictionary(base(), nullptr));
    struct Row {
        const char *what;
        void (*change)(UserDictionary &);
    };
    const Row rows[] = {
        {"first character under two classes",
         [](UserDictionary &d) { d.words.push_back(UserWord{{0xB0A1}, 5, {}, {1}}); }},
        {"sub-words not adding up", [](UserDictionary &d) { d.words[0].subWords = {1}; }},
        {"sub-word of 5", [](UserDictionary &d) { d.words[0].subWords = {5}; }},
        {"syllable not in the table", [](UserDictionary &d) { d.words[0].readings[0].syllable = 2; }},
        {"reading outside the word", [](UserDictionary &d) { d.words[0].readings[0].index = 2; }},
        {"reading given twice", [](UserDictionary &d) { d.words[0].readings.push_back(d.words[0].readings[0]); }},
        {"word listed twice", [](UserDictionary &d) { d.words.push_back(d.words[0]); }},
        {"empty word", [](UserDictionary &d) { d.words.push_back(UserWord{}); }},
        {"syllable id twice", [](UserDictionary &d) { d.syllables.push_back(d.syllables[0]); }},
    };
    for (const Row &row : rows) {
        UserDictionary d = base();
        row.change(d);
        std::string error;
        EXPECT_FALSE(writeUserDictionary(d, &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

// A reader written here from the dictionary's layout (not the engine's):
// the longest listed word at the start of text, with the node holding it.
struct UdMatch {
    size_t length = 0;
    size_t node = 0;  // section offset of the node where the word ends
};

UdMatch udMatch(const Bytes &b, const std::vector<uint16_t> &text)
{
    const uint32_t blocks = u32At(b, 4), keys = u32At(b, 8), nodes = u32At(b, 12), trie = u32At(b, 16);
    const uint16_t want = static_cast<uint16_t>((text[0] & 0xFF) << 8 | text[0] >> 8);
    size_t first = 0;
    std::optional<size_t> key;
    for (uint32_t i = 0; i < u32At(b, blocks) && !key; ++i) {
        const uint32_t count = u32At(b, blocks + 4 + 6 * i + 2);
        size_t lo = first, hi = first + count;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const uint16_t k = u16At(b, keys + 2 * mid);
            if (k == want) {
                key = mid;
                break;
            }
            if (k < want)
                lo = mid + 1;
            else
                hi = mid;
        }
        first += count;
    }
    UdMatch best;
    if (!key)
        return best;
    uint32_t node = u32At(b, nodes + 4 * *key);
    size_t cursor = 1;
    while (node != 0xFFFFFFFFu) {
        const size_t at = trie + node;
        const size_t n = b.at(at);
        bool firstUnequal = false, ended = false;
        for (size_t i = 0; i < n; ++i) {
            const uint16_t ch = static_cast<uint16_t>(b.at(at + 1 + 2 * i) << 8 | b.at(at + 2 + 2 * i));
            if (cursor + i >= text.size() || ch != text[cursor + i]) {
                firstUnequal = i == 0 && cursor + i < text.size();
                ended = true;
                break;
            }
        }
        const size_t after = at + 1 + 2 * n;
        if (firstUnequal) {
            node = u32At(b, after + 4);
            continue;
        }
        if (ended)
            break;
        cursor += n;
        if ((b.at(after + 8) & 1) != 0)
            best = {cursor, after + 9};
        node = u32At(b, after);
    }
    return best;
}

// The override of character k of the word whose data starts at data:
// (syllable, tone), or nothing.
std::optional<std::pair<uint16_t, uint16_t>> udReading(const Bytes &b, size_t data, size_t k)
{
    size_t mapBytes = 1;
    while ((b.at(data + mapBytes - 1) & 0x80) != 0)
        ++mapBytes;
    auto bit = [&](size_t i) {
        const size_t byte = i < 6 ? 0 : (i - 6) / 7 + 1;
        const unsigned shift = i < 6 ? static_cast<unsigned>(i + 1) : static_cast<unsigned>((i - 6) % 7);
        return byte < mapBytes && ((b.at(data + byte) >> shift) & 1) != 0;
    };
    if (!bit(k))
        return std::nullopt;
    size_t index = 0;
    for (size_t i = 0; i < k; ++i)
        index += bit(i) ? 1 : 0;
    const size_t at = data + mapBytes + 4 * index;
    return std::make_pair(u16At(b, at), u16At(b, at + 2));
}

TEST(IrfUserDictionary, RandomDictionaryReadsBackThroughItsLayout)
{
    // Words over four characters, so that keys share long runs and nodes
    // split; each word's class follows its first character.
    std::mt19937 rng(40);
    const uint16_t alphabet[] = {0xB0A1, 0xB0A2, 0xC4E3, 0xD6D0};
    UserDictionary dict;
    for (uint16_t id = 1; id <= 5; ++id)
        dict.syllables.push_back({id, "s" + std::to_string(id)});
    std::set<std::vector<uint16_t>> listed;
    while (dict.words.size() < 150) {
        UserWord w;
        const size_t length = 1 + rng() % 9;
        for (size_t i = 0; i < length; ++i)
            w.characters.push_back(alphabet[rng() % 4]);
        if (!listed.insert(w.characters).second)
            continue;
        w.wordClass = static_cast<uint16_t>(w.characters[0] & 0xFF);
        for (uint8_t k = 0; k < length; ++k)
            if (rng() % 3 == 0)
                w.readings.push_back({k, static_cast<uint16_t>(1 + rng() % 5), static_cast<uint16_t>(rng() % 6)});
        for (size_t left = length; left > 0;) {
            const uint8_t sub = static_cast<uint8_t>(std::min<size_t>(left, 1 + rng() % 4));
            w.subWords.push_back(sub);
            left -= sub;
        }
        dict.words.push_back(w);
    }
    std::string error;
    auto bytes = writeUserDictionary(dict, &error);
    ASSERT_TRUE(bytes) << error;

    std::map<std::vector<uint16_t>, const UserWord *> byChars;
    for (const UserWord &w : dict.words)
        byChars[w.characters] = &w;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint16_t> text;
        const size_t length = 1 + rng() % 11;
        for (size_t i = 0; i < length; ++i)
            text.push_back(alphabet[rng() % 4]);
        size_t expected = 0;
        for (size_t n = 1; n <= text.size(); ++n)
            if (listed.count(std::vector<uint16_t>(text.begin(), text.begin() + static_cast<long>(n))) != 0)
                expected = n;
        const UdMatch m = udMatch(*bytes, text);
        ASSERT_EQ(m.length, expected) << "trial " << trial;
        if (expected == 0)
            continue;
        const std::vector<uint16_t> word(text.begin(), text.begin() + static_cast<long>(expected));
        const UserWord &w = *byChars.at(word);
        for (size_t k = 0; k < w.characters.size(); ++k) {
            std::optional<std::pair<uint16_t, uint16_t>> want;
            for (const UserReading &r : w.readings)
                if (r.index == k)
                    want = std::make_pair(r.syllable, r.tone);
            EXPECT_EQ(udReading(*bytes, m.node, k), want) << "trial " << trial << " character " << k;
        }
    }
    // Every listed word is found whole.
    for (const UserWord &w : dict.words)
        EXPECT_EQ(udMatch(*bytes, w.characters).length, w.characters.size());
}

// ---- English lexicon ----

EnPronunciation pron(std::vector<uint8_t> phones, uint8_t stress, uint16_t syllables, uint8_t wordClass)
{
    EnPronunciation p;
    p.phones = std::move(phones);
    p.stress = stress;
    p.syllables = syllables;
    p.wordClass = wordClass;
    return p;
}

// The 16-bit words after an index section's trie table.
std::vector<uint16_t> dataWords(const Bytes &index)
{
    const size_t start = 4 + 4 * size_t{u32At(index, 0)};
    std::vector<uint16_t> words;
    for (size_t at = start; at + 1 < index.size(); at += 2)
        words.push_back(u16At(index, at));
    return words;
}

TEST(IrfEnglishLexicon, TwoWordIndexAndOneExceptionHaveTheHandWorkedBytes)
{
    std::vector<EnLexWord> words = {{"aD", pron({1}, 0, 2, 0)}, {"ab", pron({5, 12}, 1, 1, 3)}};
    std::vector<EnLexWord> exceptions = {{"Ox", pron({40}, 1, 1, 9)}};
    std::string error;
    auto sections = writeEnglishLexicon(words, exceptions, EnLexOptions{}, &error);
    ASSERT_TRUE(sections) << error;

    // 28 trie words: word 0 unused, node 1 at 1..27; "a" (word 2) ends in
    // the block at position 0.
    Bytes expected = {0x1C, 0, 0, 0};
    for (int i = 0; i < 28; ++i) {
        const Bytes word = i == 2 ? Bytes{0, 0, 0, 0x80} : Bytes{0xFF, 0xFF, 0xFF, 0xFF};
        expected.insert(expected.end(), word.begin(), word.end());
    }
    expected = cat({expected,
                    {0x08, 0x00,                                      // block of 8 words
                     0x20, 0x04, 0x01, 0x04, 0x88, 0x01, 0x00, 0x2C,  // "b": 1 letter; stress 1, 1 syllable,
                                                                      // 2 phones; class 3; phones 5, 12
                     0x60, 0x04, 0x40, 0x00, 0x00, 0x00}});           // "d": 2 syllables, phone 1
    EXPECT_EQ(sections->index, expected);
    // One exception "ox": 2 letters, 2 data words; phone 40.
    EXPECT_EQ(sections->entries, (Bytes{0x01, 0x00, 0x02, 0x02, 'x', 'o', 0x01, 0x00, 0xCE, 0x04}));
}

TEST(IrfEnglishLexicon, NodesNumberTheTableAndLocateTheirOwnEntry)
{
    // One entry a block: "a" gets node 28 (words 28..54), whose own word
    // locates the block of "a"; "ab" ends at word 30 in the next block.
    std::vector<EnLexWord> words = {{"a", pron({1}, 1, 1, 0)}, {"ab", pron({1}, 1, 1, 0)}};
    EnLexOptions options;
    options.maxBlockEntries = 1;
    options.maxRegionEntries = 0;
    auto sections = writeEnglishLexicon(words, {}, options, nullptr);
    ASSERT_TRUE(sections);
    const Bytes &index = sections->index;
    EXPECT_EQ(u32At(index, 0), 55u);
    EXPECT_EQ(u32At(index, 4 + 4 * 2), 28u * 32);
    EXPECT_EQ(u32At(index, 4 + 4 * 28), 0x80000000u);
    EXPECT_EQ(u32At(index, 4 + 4 * 30), 0x80000000u | 4u << 11);
    EXPECT_EQ(dataWords(index), (std::vector<uint16_t>{4, 0x0000, 0x0001, 0x0000, 4, 0x0000, 0x0001, 0x0000}));
    EXPECT_EQ(sections->entries, (Bytes{0, 0}));
}

TEST(IrfEnglishLexicon, LettersContextListsAndLongFields)
{
    EnPronunciation context = pron({1}, 0, 1, 0);
    context.contextPairs = {{1, 2}};
    context.contextSingles = {3};
    EnPronunciation many = pron({2}, 0, 20, 0);  // extended syllable count
    EnPronunciation lts;
    lts.fromLetters = true;
    lts.stress = 2;
    lts.syllables = 3;
    lts.wordClass = 5;
    std::vector<EnLexWord> words = {{"bcdefg", context}, {"bx", many}, {"by", lts}};
    auto sections = writeEnglishLexicon(words, {}, EnLexOptions{}, nullptr);
    ASSERT_TRUE(sections);
    const std::vector<uint16_t> expected = {
        // "b" ends in one block of 17 words.
        17,
        // "cdefg": 5 letters, context flag, c d | e f g.
        0x4000 | 5 << 10 | 2 << 5 | 3, 4 << 10 | 5 << 5 | 6,
        // one pair and one single; the three 19-bit numbers 1, 2, 3 in the
        // low 15 bits of four words, high bits first.
        0x0081, 0x0000, 0x0800, 0x0100, 0x0018,
        0x0000, 0x0000,
        // "x": syllable field 15, 20 = 15 + 5 in word 1; phone 2 in the
        // next word's high bits.
        1 << 10 | 23 << 5, 15 << 6, 0x0005, 0x0200,
        // "y": not stored; 3 syllables; class 5.
        1 << 10 | 24 << 5, 0x4000 | 2 << 6 | 2, 5 << 7,
    };
    EXPECT_EQ(dataWords(sections->index), expected);

    // An exception's syllable field has 5 bits: 40 = 31 + 9.
    auto exc = writeEnglishLexicon({}, {{"q", pron({1, 2, 3}, 4, 40, 1)}}, EnLexOptions{}, nullptr);
    ASSERT_TRUE(exc);
    // Head: 1 letter, 4 data words; "q" in the high byte; phones 1, 2, 3 as
    // 0, 1, 2 in 6 bits each across two words.
    EXPECT_EQ(exc->entries,
              (Bytes{0x01, 0x00, 0x04, 0x01, 0x00, 'q', 0xC4, 0x17, 0x89, 0x00, 0x08, 0x00, 0x00, 0x20}));
}

TEST(IrfEnglishLexicon, RefusesWhatTheFieldsCannotHold)
{
    struct Row {
        const char *what;
        std::vector<EnLexWord> words, exceptions;
    };
    EnPronunciation ok = pron({1}, 0, 1, 0);
    auto with = [&](auto change) {
        EnPronunciation p = ok;
        change(p);
        return std::vector<EnLexWord>{{"word", p}};
    };
    const std::vector<Row> rows = {
        {"phone 0", with([](EnPronunciation &p) { p.phones = {0}; }), {}},
        {"phone 65", with([](EnPronunciation &p) { p.phones = {65}; }), {}},
        {"17 phones", with([](EnPronunciation &p) { p.phones.assign(17, 1); }), {}},
        {"no phones", with([](EnPronunciation &p) { p.phones.clear(); }), {}},
        {"stress 64", with([](EnPronunciation &p) { p.stress = 64; }), {}},
        {"no syllable", with([](EnPronunciation &p) { p.syllables = 0; }), {}},
        {"143 syllables", with([](EnPronunciation &p) { p.syllables = 143; }), {}},
        {"word number past 19 bits", with([](EnPronunciation &p) { p.contextSingles = {1u << 19}; }), {}},
        {"256 singles", with([](EnPronunciation &p) { p.contextSingles.assign(256, 1); }), {}},
        {"a hyphen", {{"a-b", ok}}, {}},
        {"listed twice", {{"ab", ok}, {"AB", ok}}, {}},
        {"exception with a context list", {}, with([](EnPronunciation &p) { p.contextSingles = {1}; })},
        {"exception from letters", {}, with([](EnPronunciation &p) { p.phones.clear(); p.fromLetters = true; })},
        {"exception of 159 syllables", {}, with([](EnPronunciation &p) { p.syllables = 159; })},
    };
    for (const Row &row : rows) {
        std::string error;
        EXPECT_FALSE(writeEnglishLexicon(row.words, row.exceptions, EnLexOptions{}, &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

TEST(IrfEnglishLexicon, CrowdedLetterPathsEndInSortedRegions)
{
    // "b" and two words after it (more than one block entry): an empty
    // block at position 0, then the region: header (one group), size 14,
    // the group's offset 5, then "b" (phone 2: 000001, the first 7 bits
    // 0000010 in word 1), "ba", "bb".
    EnLexOptions options;
    options.maxBlockEntries = 1;
    options.maxRegionEntries = 20;
    std::vector<EnLexWord> words = {{"bb", pron({1}, 0, 1, 0)}, {"b", pron({2}, 1, 1, 0)}, {"ba", pron({1}, 0, 1, 0)}};
    auto sections = writeEnglishLexicon(words, {}, options, nullptr);
    ASSERT_TRUE(sections);
    EXPECT_EQ(u32At(sections->index, 0), 28u);
    EXPECT_EQ(u32At(sections->index, 4 + 4 * 3), 0x80000000u);
    EXPECT_EQ(dataWords(sections->index),
              (std::vector<uint16_t>{1, 0x8001, 14, 0, 5, 0, 0x0000, 1, 2, 1 << 10, 0, 0, 1 << 10 | 1 << 5, 0, 0}));

    // "c" and 17 after it: two groups, at 7 and 7 + 16 x 3 words; a region
    // of 7 + 18 x 3 words (the "c" slot is trie word 4). Without regions the same words need a node.
    words.clear();
    words.push_back({"c", pron({1}, 0, 1, 0)});
    for (char c = 'a'; c <= 'q'; ++c)
        words.push_back({std::string("c") + c, pron({1}, 0, 1, 0)});
    sections = writeEnglishLexicon(words, {}, options, nullptr);
    ASSERT_TRUE(sections);
    const std::vector<uint16_t> d = dataWords(sections->index);
    ASSERT_GE(d.size(), 8u);
    EXPECT_EQ(std::vector<uint16_t>(d.begin(), d.begin() + 8), (std::vector<uint16_t>{1, 0x8002, 61, 0, 7, 0, 55, 0}));
    EXPECT_EQ(d.size(), 1u + 61u);
    options.maxRegionEntries = 0;
    sections = writeEnglishLexicon(words, {}, options, nullptr);
    ASSERT_TRUE(sections);
    EXPECT_EQ(u32At(sections->index, 4 + 4 * 4), 28u * 32);
}

TEST(IrfEnglishLexicon, NearestStressPatternSpellsTheStressWhenListed)
{
    // Every listed pattern comes back as itself.
    for (unsigned n = 0; n < 64; ++n) {
        std::vector<uint8_t> stress;
        for (const char *p = syEnStress_Pattern(n); *p != '\0'; ++p)
            stress.push_back(*p == 'y' ? 1 : *p == 'z' ? 2 : 0);
        EXPECT_EQ(nearestStressPattern(stress), n) << syEnStress_Pattern(n);
    }
}

// A reader written here from the index layout (not the engine's): the
// exact entry of word, decoded.
struct EnDecoded {
    std::vector<uint8_t> phones;
    bool fromLetters = false;
    uint8_t stress = 0;
    uint16_t syllables = 0;
    uint8_t wordClass = 0;
    size_t contextWords = 0;
    bool operator==(const EnDecoded &) const = default;
};

struct EnParsed {
    std::string rest;
    EnDecoded entry;
    size_t next = 0;
};

EnParsed enParse(const std::vector<uint16_t> &d, size_t pos)
{
    EnParsed p;
    const uint16_t first = d.at(pos++);
    const size_t letters = (first >> 10) & 0xF;
    auto add = [&](unsigned code) {
        if (p.rest.size() < letters)
            p.rest.push_back(static_cast<char>('a' + code));
    };
    add((first >> 5) & 31);
    add(first & 31);
    while (p.rest.size() < letters) {
        const uint16_t w = d.at(pos++);
        add((w >> 10) & 31);
        add((w >> 5) & 31);
        add(w & 31);
    }
    if ((first & 0x4000) != 0) {
        const uint16_t h = d.at(pos++);
        const size_t bits = 38 * (h & 0x7F) + 19 * (h >> 7);
        p.entry.contextWords = (bits + 14) / 15;
        pos += p.entry.contextWords;
    }
    const uint16_t w0 = d.at(pos++), w1 = d.at(pos++);
    p.entry.stress = w0 & 63;
    const unsigned sylField = (w0 >> 6) & 15;
    const bool extended = sylField == 15;
    p.entry.syllables = static_cast<uint16_t>(extended ? (w1 & 0x7F) + 15 : sylField + 1);
    p.entry.fromLetters = (w0 & 0x4000) != 0;
    p.entry.wordClass = static_cast<uint8_t>(w1 >> 7);
    const size_t phones = p.entry.fromLetters ? 0 : ((w0 >> 10) & 15) + 1;
    std::vector<bool> bits;
    if (!extended)
        for (int i = 6; i >= 0; --i)
            bits.push_back(((w1 >> i) & 1) != 0);
    while (bits.size() < 6 * phones) {
        const uint16_t w = d.at(pos++);
        for (int i = 14; i >= 0; --i)
            bits.push_back(((w >> i) & 1) != 0);
    }
    for (size_t k = 0; k < phones; ++k) {
        unsigned code = 0;
        for (size_t i = 0; i < 6; ++i)
            code = code << 1 | (bits[6 * k + i] ? 1u : 0u);
        p.entry.phones.push_back(static_cast<uint8_t>(code + 1));
    }
    p.next = pos;
    return p;
}

std::optional<EnDecoded> enLookup(const Bytes &index, const std::string &word)
{
    const uint32_t n = u32At(index, 0);
    const std::vector<uint16_t> d = dataWords(index);
    auto table = [&](size_t i) {
        EXPECT_LT(i, n);
        return static_cast<int32_t>(u32At(index, 4 + 4 * i));
    };
    size_t node = 1;
    for (size_t i = 0; i < word.size(); ++i) {
        const int32_t w = table(node + static_cast<size_t>(word[i]) - 96);
        if (w == -1)
            return std::nullopt;
        if (w >= 0) {
            node = static_cast<size_t>(w) / 32;
            if (i + 1 < word.size())
                continue;
            const int32_t self = table(node);
            if (self == -1)
                return std::nullopt;
            const EnParsed p = enParse(d, ((static_cast<uint32_t>(self) >> 11) & 0xFFFFF) + 1);
            EXPECT_EQ(p.rest, "");
            return p.entry;
        }
        const size_t start = (static_cast<uint32_t>(w) >> 11) & 0xFFFFF;
        for (size_t pos = start + 1; pos < start + d.at(start);) {
            const EnParsed p = enParse(d, pos);
            if (p.rest == word.substr(i + 1))
                return p.entry;
            pos = p.next;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

TEST(IrfEnglishLexicon, RandomLexiconReadsBackThroughItsLayout)
{
    // Words over four letters (long shared prefixes, nodes and blocks of
    // every kind) and a few long ones over all letters.
    std::mt19937 rng(46);
    std::vector<EnLexWord> words;
    std::set<std::string> listed;
    std::map<std::string, EnDecoded> expected;
    while (words.size() < 400) {
        std::string letters;
        const bool longWord = words.size() % 25 == 0;
        const size_t length = longWord ? 16 + rng() % 10 : 1 + rng() % 8;
        for (size_t i = 0; i < length; ++i)
            letters.push_back(static_cast<char>('a' + rng() % (longWord ? 26 : 4)));
        if (!listed.insert(letters).second)
            continue;
        EnPronunciation p;
        EnDecoded want;
        p.fromLetters = want.fromLetters = rng() % 10 == 0;
        if (!p.fromLetters)
            for (size_t k = 0, count = 1 + rng() % 16; k < count; ++k)
                p.phones.push_back(static_cast<uint8_t>(1 + rng() % 64));
        want.phones = p.phones;
        p.stress = want.stress = static_cast<uint8_t>(rng() % 64);
        p.syllables = want.syllables = static_cast<uint16_t>(rng() % 3 == 0 ? 1 + rng() % 142 : 1 + rng() % 4);
        p.wordClass = want.wordClass = static_cast<uint8_t>(rng());
        if (rng() % 8 == 0) {
            p.contextPairs = {{rng() % (1u << 19), rng() % (1u << 19)}};
            p.contextSingles.assign(rng() % 4, 7);
            want.contextWords = (38 + 19 * p.contextSingles.size() + 14) / 15;
        }
        expected[letters] = want;
        std::string given = letters;
        if (rng() % 5 == 0)
            given[0] = static_cast<char>(given[0] - 'a' + 'A');
        words.push_back({given, p});
    }
    EnLexOptions options;
    options.maxBlockEntries = 3;
    options.maxRegionEntries = 0;  // the reader here knows no sorted regions
    std::string error;
    auto sections = writeEnglishLexicon(words, {}, options, &error);
    ASSERT_TRUE(sections) << error;
    for (const auto &[letters, want] : expected) {
        auto got = enLookup(sections->index, letters);
        ASSERT_TRUE(got) << letters;
        EXPECT_EQ(*got, want) << letters;
        if (listed.count(letters + "b") == 0) {
            EXPECT_FALSE(enLookup(sections->index, letters + "b")) << letters << "b";
        }
    }
}

// ---- English-word dictionary ----

TEST(IrfEnglishWordDictionary, TwoWordsHaveTheHandWorkedBytes)
{
    // "ab": units 81 and none, class 3, primary stress on syllable 1.
    // "ad": unit 127, class 40 (extended), secondary stress on syllable 2.
    std::vector<EnWordEntry> entries = {{"AD", {127}, 40, 0, 2}, {"ab", {81, 0}, 3, 1, 0}};
    std::string error;
    auto bytes = writeEnglishWordDictionary(entries, EnLexOptions{}, &error);
    ASSERT_TRUE(bytes) << error;
    Bytes expected = {0x1C, 0, 0, 0};
    for (int i = 0; i < 28; ++i) {
        const Bytes word = i == 2 ? Bytes{0, 0, 0, 0x80} : Bytes{0xFF, 0xFF, 0xFF, 0xFF};
        expected.insert(expected.end(), word.begin(), word.end());
    }
    expected = cat({expected,
                    {0x07, 0x00,              // block of 7 words
                     0x20, 0x84,              // "b": entry bit, 1 letter
                     0xC8, 0x08,              // 2 units, class 3, primary 1
                     0x78, 0x01,              // codes 0 and 47, 15 bits
                     0x60, 0x84,              // "d"
                     0xC2, 0x07,              // 1 unit, class 31, secondary 2
                     0x28, 0x5C}});           // class 40, then code 46's 6 bits in 7..14
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfEnglishWordDictionary, RefusesWhatTheFieldsCannotHold)
{
    const std::vector<std::vector<EnWordEntry>> rows = {
        {{"a", {80}, 0, 0, 0}},  {{"a", {128}, 0, 0, 0}},
        {{"a", std::vector<uint8_t>(17, 81), 0, 0, 0}},
        {{"a", {}, 0, 0, 0}},    {{"a", {81}, 0, 8, 0}},
        {{"a", {81}, 128, 0, 0}}, {{"a1", {81}, 0, 0, 0}},
        {{"a", {81}, 0, 0, 0}, {"A", {81}, 0, 0, 0}},
    };
    for (const auto &row : rows) {
        std::string error;
        EXPECT_FALSE(writeEnglishWordDictionary(row, EnLexOptions{}, &error)) << row.size();
        EXPECT_FALSE(error.empty());
    }
}

// ---- Chinese lexicon ----

constexpr size_t kIndexAt = 8;
constexpr size_t kBlocksAt = 8 + 4 * 6823;  // 27,300

TEST(IrfChineseLexicon, TwoCharacterLexiconHasTheHandWorkedBytes)
{
    // 0xB0A1 (index 0): cost 5, reading 0x0011, part of speech 1 ("v"), one
    // two-character word 0xB0A1 0xB0A2 (cost 3). 0xB0A2 (index 72): cost 9,
    // readings 0x21 and 0x22, alone reading 1, tag string 1 ("ks") with
    // scores 4 and 200, no words.
    CnLexicon lex;
    lex.posStrings = {"n", "v"};
    lex.tagStrings = {"", "ks"};
    CnChar a;
    a.code = 0xB0A1;
    a.cost = 5;
    a.readings = {0x0011};
    a.pos.index = 1;
    CnWord w;
    w.rest = {0xB0A2};
    w.cost = 3;
    a.words = {w};
    CnChar b;
    b.code = 0xB0A2;
    b.cost = 9;
    b.readings = {0x0021, 0x0022};
    b.alone = 1;
    b.tags = {1, {4, 200}};
    lex.characters = {b, a};
    std::string error;
    auto bytes = writeChineseLexicon(lex, &error);
    ASSERT_TRUE(bytes) << error;

    Bytes expected = {0xBA, 0x6A, 0, 0, 0xC2, 0x6A, 0, 0};  // tables at 27,322 and 27,330
    for (size_t i = 0; i < 6823; ++i) {
        const Bytes word = i == 0 ? Bytes{0xA4, 0x6A, 0, 0} : i == 72 ? Bytes{0xB0, 0x6A, 0, 0} : Bytes{0, 0, 0, 0x80};
        expected.insert(expected.end(), word.begin(), word.end());
    }
    expected = cat({expected,
                    // 27,300: flags (cost 5, part of speech 1, 1 reading); tag word:
                    // no tags, form 00 with a 3-word two-character list; reading;
                    // the entry: header (cost 3), 0xB0A2, its data word.
                    {0x05, 0x11, 0x00, 0x03, 0x11, 0x00, 0x03, 0x80, 0xA2, 0xB0, 0x00, 0x00},
                    // 27,312: flags (cost 9, 2 readings, alone 1); tag word: string
                    // 1, form 11; scores 4 / 2 and 200; readings.
                    {0x09, 0xA0, 0x01, 0xC0, 0x02, 0x64, 0x21, 0x00, 0x22, 0x00},
                    // 27,322: part-of-speech strings; 27,330: tag strings.
                    {0x04, 0x00, 0x06, 0x00, 'n', 0x00, 'v', 0x00},
                    {0x04, 0x00, 0x05, 0x00, 0x00, 'k', 's', 0x00}});
    EXPECT_EQ(*bytes, expected);
}

TEST(IrfChineseLexicon, LongerWordsExtendedPartOfSpeechAndListForms)
{
    CnLexicon lex;
    lex.posStrings.assign(15, "n");
    lex.posStrings.push_back("nvad");  // index 15: extended, 2 extra bytes
    lex.tagStrings = {"", "ks"};

    // A three-character word: cost 8 (stored 2), rhythm 2, reading numbers
    // 1 0 0, tags "ks" scored 200 and 4, part of speech 15.
    CnChar c;
    c.code = 0xB1FF;  // an extra character: index 6,768 + 1
    c.readings = {0x10, 0x20};
    CnWord w3;
    w3.rest = {0xB0A2, 0xB0A3};
    w3.cost = 8;
    w3.rhythm = 2;
    w3.readings = std::vector<uint8_t>{1, 0, 0};
    w3.tags = {1, {200, 4}};
    w3.pos = {15, {0xAB, 0xCD}};
    c.words = {w3};
    lex.characters = {c};
    auto bytes = writeChineseLexicon(lex, nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(u32At(*bytes, kIndexAt + 4 * 6769), kBlocksAt);
    const Bytes block(bytes->begin() + kBlocksAt, bytes->begin() + kBlocksAt + 30);
    const Bytes expectedBlock = {
        0x00, 0x20,              // flags: cost 0, part of speech 0, two readings
        0x00, 0x48,              // tag word: form 01, c = three-character list of 8 words
        0x00, 0x00,              // w: no two- or four-character lists
        0x10, 0x00, 0x20, 0x00,  // readings
        0x82, 0xAF,              // header: entry, readings, extended part of speech, 2 | 2 << 6
        0xA2, 0xB0, 0xA3, 0xB0,  // remaining characters
        0x00, 0x00, 0xAB, 0xCD,  // part-of-speech index 15 - 15, its two extra bytes
        0x01, 0x00,              // reading numbers 1 | 0 << 3 | 0 << 6
        0x01, 0x64,              // tag index 1, first score 200 in bits 7..14
        0x02, 0x00,              // second score 4, halved
        0x20, 0x00, 0x22, 0x00,  // the part-of-speech table's first offsets (16 strings)
    };
    EXPECT_EQ(block, expectedBlock);

    // 90 two-character words of 3 words each: 270 > 255 takes form 10.
    CnChar big;
    big.code = 0xB0A1;
    for (uint16_t i = 0; i < 90; ++i) {
        CnWord w;
        w.rest = {static_cast<uint16_t>(0xB0A1 + i)};
        big.words.push_back(w);
    }
    lex.characters = {big};
    bytes = writeChineseLexicon(lex, nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(u16At(*bytes, kBlocksAt + 2), 2u << 14);
    EXPECT_EQ(u16At(*bytes, kBlocksAt + 4), 270u);
    EXPECT_EQ(u16At(*bytes, kBlocksAt + 6), 0u);
    // Entries sorted by their characters.
    EXPECT_EQ(u16At(*bytes, kBlocksAt + 10), 0xB0A1u);
    EXPECT_EQ(u16At(*bytes, kBlocksAt + 16), 0xB0A2u);
}

TEST(IrfChineseLexicon, RefusesWhatTheReaderCouldNotRead)
{
    auto base = [] {
        CnLexicon l;
        l.posStrings = {"n"};
        l.tagStrings = {"", "k"};
        CnChar c;
        c.code = 0xB0A1;
        c.readings = {1, 2};
        CnWord w;
        w.rest = {0xB0A2, 0xB0A3};
        w.cost = 4;
        c.words = {w};
        l.characters = {c};
        return l;
    };
    ASSERT_TRUE(writeChineseLexicon(base(), nullptr));
    struct Row {
        const char *what;
        void (*change)(CnLexicon &);
    };
    const Row rows[] = {
        {"character outside the index", [](CnLexicon &l) { l.characters[0].code = 0xA1A1; }},
        {"extra character past the table", [](CnLexicon &l) { l.characters[0].code = 0xE7FF; }},
        {"character listed twice", [](CnLexicon &l) { l.characters.push_back(l.characters[0]); }},
        {"8 readings", [](CnLexicon &l) { l.characters[0].readings.assign(8, 1); }},
        {"alone reading without a second", [](CnLexicon &l) {
             l.characters[0].readings = {1};
             l.characters[0].alone = 1;
         }},
        {"odd halved score", [](CnLexicon &l) { l.characters[0].tags = {1, {3}}; }},
        {"scores not one per letter", [](CnLexicon &l) { l.characters[0].tags = {1, {2, 2}}; }},
        {"tag string past the table", [](CnLexicon &l) { l.characters[0].tags = {2, {}}; }},
        {"longer word's cost not a multiple of 4", [](CnLexicon &l) { l.characters[0].words[0].cost = 5; }},
        {"rhythm class 4", [](CnLexicon &l) { l.characters[0].words[0].rhythm = 4; }},
        {"reading number 8",
         [](CnLexicon &l) { l.characters[0].words[0].readings = std::vector<uint8_t>{0, 8, 0}; }},
        {"reading number past the character's readings",
         [](CnLexicon &l) { l.characters[0].words[0].readings = std::vector<uint8_t>{2, 0, 0}; }},
        {"reading number of a character not listed",
         [](CnLexicon &l) { l.characters[0].words[0].readings = std::vector<uint8_t>{1, 1, 0}; }},
        {"reading numbers not one per character",
         [](CnLexicon &l) { l.characters[0].words[0].readings = std::vector<uint8_t>{0}; }},
        {"part of speech past the table", [](CnLexicon &l) { l.characters[0].pos.index = 1; }},
        {"extended part of speech without its bytes", [](CnLexicon &l) {
             l.posStrings.assign(16, "nvad");
             l.characters[0].pos.index = 15;
         }},
        {"five-character word", [](CnLexicon &l) { l.characters[0].words[0].rest.assign(4, 0xB0A2); }},
        {"word listed twice", [](CnLexicon &l) { l.characters[0].words.push_back(l.characters[0].words[0]); }},
        {"part-of-speech string of 9 letters", [](CnLexicon &l) { l.posStrings[0] = "nnnnnnnnn"; }},
        {"list past 4,095 words", [](CnLexicon &l) {
             l.characters[0].words.clear();
             for (uint16_t i = 0; i < 1366; ++i) {
                 CnWord w;
                 w.rest = {static_cast<uint16_t>(0x8000 + i)};
                 l.characters[0].words.push_back(w);
             }
         }},
    };
    for (const Row &row : rows) {
        CnLexicon l = base();
        row.change(l);
        std::string error;
        EXPECT_FALSE(writeChineseLexicon(l, &error)) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
    }
}

}  // namespace
