// The English pronunciation lexicon reader over sections written by
// tools/irf's writeEnglishLexicon, inside packs made by the container writer
// and opened through the engine's pack list: every entry of a generated
// lexicon (plain blocks, nodes with their own entries, sorted regions of
// several groups) found and decoded; lookups of other words against a
// brute-force search of the word list (prefix entries, stems of "e", "y",
// "f" and "fe", the whole-word rule); exceptions; context lists; entries
// without stored phones; a missing index; sections damaged on purpose.
//
// Expectations come from the records given to the writer and from a search
// of the word list written here, never from the reader itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "speech/engine/data/sy_en_stress.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/englex/cmudict.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"

namespace navi::speechtest {
namespace {

using Bytes = std::vector<uint8_t>;
using irf::EnLexOptions;
using irf::EnLexSections;
using irf::EnLexWord;
using irf::EnPronunciation;

uint32_t u32At(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | b.at(at + 3) << 24);
}
uint16_t u16At(const Bytes &b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
void putU16(Bytes &b, size_t at, uint16_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void putU32(Bytes &b, size_t at, uint32_t v)
{
    putU16(b, at, static_cast<uint16_t>(v));
    putU16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

EnPronunciation pron(std::vector<uint8_t> phones, uint8_t stress, uint16_t syllables, uint8_t wordClass)
{
    EnPronunciation p;
    p.phones = std::move(phones);
    p.stress = stress;
    p.syllables = syllables;
    p.wordClass = wordClass;
    return p;
}

// A pack with the given sections (cache optional) and the lexicon opened
// over it.
struct LexRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(256 * 1024 / 8);
    syEnv *env = nullptr;
    MemoryPack pack;
    PackCache cache{256, 8, 2};
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syEnLex lex{};
    int32_t opened = 0;

    struct Section {
        syResId id;
        Bytes bytes;
    };

    void open(const std::vector<Section> &sections, bool cached = false)
    {
        irf::PackWriter w;
        for (const Section &s : sections)
            w.add(s.id, s.bytes);
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        ASSERT_NE(env, nullptr);
        const syResPackDesc d = cached ? cache.desc(pack) : pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        ASSERT_NE(packs, nullptr);
        opened = syEnLex_Open(env, &lex, packs);
    }

    void open(const EnLexSections &s, bool cached = false)
    {
        open({{syId_EnLexiconIndex, s.index}, {syId_EnLexiconEntries, s.entries}}, cached);
    }

    ~LexRig()
    {
        if (env == nullptr)
            return;
        syEnLex_Close(env, &lex);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }

    std::vector<syEnLexItem> lookup(const std::string &text)
    {
        syEnLexItem items[SY_EN_LEX_MAX_ITEMS];
        const uint32_t n = syEnLex_Lookup(env, &lex, text.data(), static_cast<uint32_t>(text.size()), items);
        EXPECT_LE(n, SY_EN_LEX_MAX_ITEMS);
        return std::vector<syEnLexItem>(items, items + std::min<uint32_t>(n, SY_EN_LEX_MAX_ITEMS));
    }

    // The item covering letters letters with kind kind (null when none).
    static const syEnLexItem *find(const std::vector<syEnLexItem> &items, uint32_t letters, uint32_t kind)
    {
        for (const syEnLexItem &i : items)
            if (i.letters == letters && i.kind == kind)
                return &i;
        return nullptr;
    }
};

// Expects entry to be what p describes.
void expectDecoded(const syEnEntry &e, uint32_t phones, const EnPronunciation &p, const std::string &what)
{
    EXPECT_EQ(e.syllableCount, p.syllables) << what;
    EXPECT_EQ(e.wordClass, p.wordClass) << what;
    EXPECT_EQ(e.pattern, p.stress) << what;
    uint8_t a = 0, b = 0, c = 0;
    syEnStress_Positions(p.stress, &a, &b, &c);
    EXPECT_EQ(e.primary, a) << what;
    EXPECT_EQ(e.primary2, b) << what;
    EXPECT_EQ(e.secondary, c) << what;
    EXPECT_EQ(e.hasContext, !p.contextPairs.empty() || !p.contextSingles.empty() ? 1 : 0) << what;
    if (!p.fromLetters) {
        EXPECT_EQ(phones, p.phones.size()) << what;
        EXPECT_EQ(std::vector<uint8_t>(e.phones, e.phones + e.phoneCount), p.phones) << what;
        EXPECT_EQ(e.fromLetters, 0) << what;
    } else {
        EXPECT_EQ(e.fromLetters, 1) << what;
    }
}

// ---- The stress table ----

TEST(EnStressPatterns, PositionsOfTheListedPatterns)
{
    // (number, first primary, second primary, secondary), read off the
    // patterns' letters.
    const std::vector<std::tuple<unsigned, uint8_t, uint8_t, uint8_t>> rows = {
        {0, 0, 255, 255}, {1, 0, 255, 255}, {8, 2, 255, 0},  {21, 0, 1, 255}, {46, 255, 255, 255},
        {57, 0, 2, 1},    {60, 255, 255, 255}, {63, 2, 255, 1}, {27, 3, 255, 0}, {64, 255, 255, 255},
    };
    for (const auto &[n, p1, p2, s] : rows) {
        uint8_t a = 0, b = 0, c = 0;
        syEnStress_Positions(n, &a, &b, &c);
        EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(p1, p2, s)) << n;
    }
    EXPECT_STREQ(syEnStress_Pattern(27), "zaayaa");
    EXPECT_STREQ(syEnStress_Pattern(63), "azy");
    std::set<std::string> distinct;
    for (unsigned n = 0; n < SY_EN_STRESS_PATTERNS; ++n)
        distinct.insert(syEnStress_Pattern(n));
    EXPECT_EQ(distinct.size(), 64u);
}

TEST(EnStressPatterns, NearestPatternKeepsThePrimarySyllable)
{
    // Per syllable: 0 none, 1 primary, 2 secondary. Worked by hand over the
    // table (syllables past a spelling count as unstressed).
    const std::vector<std::pair<std::vector<uint8_t>, uint8_t>> rows = {
        {{1, 0}, 0},                   // "ya" exactly
        {{0, 0, 1, 0, 2}, 61},         // "aayaz": "aayaza" differs nowhere
        {{1, 0, 0, 0, 0, 0, 0}, 0},    // "yaaaaaa": "ya" (0) and "yaaaa" (53) read the same: the lower
        {{0, 0, 0, 0, 0, 0, 1}, 46},   // primary on the 7th: no pattern has it; "a" (46) and "aa" (60)
                                       // differ once: the lower
        {{2, 2, 1}, 8},                // "zzy": "zaya" (8), "zay" (12), "azy" (63) differ once: the lower
        {{0, 1, 2, 0, 0, 0}, 25},      // "ayzaaa": "ayz" (25) and "ayza" (47) read the same: the lower
    };
    for (const auto &[stress, want] : rows)
        EXPECT_EQ(irf::nearestStressPattern(stress), want) << stress.size();
}

// ---- A generated lexicon ----

struct Fixture {
    std::vector<EnLexWord> words;
    std::vector<EnLexWord> exceptions;
    std::map<std::string, EnPronunciation> byWord;
    std::map<std::string, EnPronunciation> byException;
};

// Hand-picked words for the stem cases, then generated ones: many under
// "b" (one sorted region of several groups), many under "st" and "sa"
// (nodes, then regions and blocks), a few long ones (nodes all the way),
// all sorts of entries (not stored, extended syllables, context lists).
Fixture makeFixture()
{
    Fixture f;
    std::mt19937 rng(123);
    auto randomPron = [&](size_t i) {
        EnPronunciation p;
        p.fromLetters = i % 11 == 5;
        if (!p.fromLetters)
            for (size_t k = 0, n = 1 + rng() % 16; k < n; ++k)
                p.phones.push_back(static_cast<uint8_t>(1 + rng() % 64));
        p.stress = static_cast<uint8_t>(rng() % 64);
        p.syllables = static_cast<uint16_t>(i % 13 == 3 ? 15 + rng() % 100 : 1 + rng() % 6);
        p.wordClass = static_cast<uint8_t>(rng());
        if (i % 17 == 2) {
            p.contextPairs = {{rng() % (1u << 19), rng() % (1u << 19)}};
            p.contextSingles.assign(rng() % 3, static_cast<uint32_t>(rng() % (1u << 19)));
        }
        return p;
    };
    std::set<std::string> listed;
    auto add = [&](const std::string &w) {
        if (!listed.insert(w).second)
            return;
        EnPronunciation p = randomPron(f.words.size());
        f.byWord[w] = p;
        f.words.push_back({w, p});
    };
    for (const char *w : {"knife", "kni", "try", "leaf", "leave", "cat", "cats", "cathedral", "the", "life", "fly",
                          "make", "b", "be", "bee", "beef", "tr", "x", "stop", "staff", "stuff", "sake"})
        add(w);
    auto gen = [&](const std::string &prefix, const char *alphabet, size_t count, size_t minLen, size_t maxLen) {
        const size_t letters = std::strlen(alphabet);
        for (size_t made = 0; made < count;) {
            std::string w = prefix;
            const size_t len = minLen + rng() % (maxLen - minLen + 1);
            while (w.size() < len)
                w.push_back(alphabet[rng() % letters]);
            if (listed.count(w) == 0) {
                add(w);
                ++made;
            }
        }
    };
    gen("b", "aeifyo", 70, 2, 7);
    gen("st", "aefyiu", 90, 3, 8);
    gen("sa", "efkyi", 30, 3, 6);
    gen("", "abcdefghijklmnopqrstuvwxyz", 60, 1, 9);
    gen("co", "nuterfy", 6, 17, 22);  // long: nodes down to 15 letters from the end
    // Exceptions: "ox" (also the start of regular words), "oxen" not one.
    for (const char *w : {"ox", "oxford", "zz"}) {
        EnPronunciation p = randomPron(1);
        p.fromLetters = false;
        p.contextPairs.clear();
        p.contextSingles.clear();
        if (p.phones.empty())
            p.phones = {3};
        p.syllables = static_cast<uint16_t>(std::string(w) == "zz" ? 40 : 2);
        f.byException[w] = p;
        f.exceptions.push_back({w, p});
    }
    add("oxen");
    add("oxo");
    return f;
}

EnLexOptions fixtureOptions()
{
    EnLexOptions o;
    o.maxBlockEntries = 4;
    o.maxRegionEntries = 100;
    return o;
}

// The items a lookup of x must give, from the word lists: an exception
// equal to x alone; else an entry equal to x alone; else every entry that
// starts x (kind 1) and every stem match (entry = stem + "e", "y", "f" or
// "fe", stem of two or more letters starting x, x going on after the stem
// with a letter but not with that ending).
std::set<std::tuple<std::string, uint32_t, uint32_t>> expectedItems(const Fixture &f, const std::string &x)
{
    std::set<std::tuple<std::string, uint32_t, uint32_t>> out;
    if (f.byException.count(x) != 0) {
        out.insert({x, static_cast<uint32_t>(x.size()), SY_EN_LEX_EXACT});
        return out;
    }
    if (f.byWord.count(x) != 0) {
        out.insert({x, static_cast<uint32_t>(x.size()), SY_EN_LEX_EXACT});
        return out;
    }
    const std::vector<std::pair<std::string, uint32_t>> endings = {
        {"e", SY_EN_LEX_STEM_E}, {"y", SY_EN_LEX_STEM_Y}, {"f", SY_EN_LEX_STEM_F}, {"fe", SY_EN_LEX_STEM_FE}};
    for (const auto &[w, p] : f.byWord) {
        if (x.compare(0, w.size(), w) == 0 && w.size() <= x.size())
            out.insert({w, static_cast<uint32_t>(w.size()), SY_EN_LEX_EXACT});
        for (const auto &[end, kind] : endings) {
            if (w.size() < end.size() + 2 || w.compare(w.size() - end.size(), end.size(), end) != 0)
                continue;
            const std::string stem = w.substr(0, w.size() - end.size());
            if (stem.size() >= x.size() || x.compare(0, stem.size(), stem) != 0)
                continue;
            if (x.compare(stem.size(), end.size(), end) == 0)
                continue;
            out.insert({w, static_cast<uint32_t>(stem.size()), kind});
        }
    }
    return out;
}

// The word an item names: decoded and matched against the word list by
// its record (phones, syllables, class): the fixture's words differ there.
class EnLexFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture = makeFixture();
        std::string error;
        auto s = irf::writeEnglishLexicon(fixture.words, fixture.exceptions, fixtureOptions(), &error);
        ASSERT_TRUE(s) << error;
        sections = *s;
    }

    // The word of the fixture whose record a decoded reference matches.
    std::string nameOf(LexRig &rig, uint32_t ref)
    {
        syEnEntry e;
        syEnLex_Decode(rig.env, &rig.lex, nullptr, ref, &e, nullptr, 0);
        const bool exception = (ref & SY_EN_LEX_REF_EXCEPTION) != 0;
        const auto &list = exception ? fixture.byException : fixture.byWord;
        std::string found;
        for (const auto &[w, p] : list) {
            if (p.syllables != e.syllableCount || p.wordClass != e.wordClass || p.stress != e.pattern)
                continue;
            if (!p.fromLetters && std::vector<uint8_t>(e.phones, e.phones + e.phoneCount) != p.phones)
                continue;
            if (p.fromLetters != (e.fromLetters != 0))
                continue;
            if (!found.empty())
                return "(ambiguous)";
            found = w;
        }
        return found;
    }

    void expectLookup(LexRig &rig, const std::string &x)
    {
        const auto items = rig.lookup(x);
        ASSERT_NE(syEnv_Ok(rig.env), 0) << x;
        std::set<std::tuple<std::string, uint32_t, uint32_t>> got;
        for (const syEnLexItem &i : items)
            got.insert({nameOf(rig, i.reference), i.letters, i.kind});
        EXPECT_EQ(got.size(), items.size()) << x;
        EXPECT_EQ(got, expectedItems(fixture, x)) << x;
    }

    Fixture fixture;
    EnLexSections sections;
};

TEST_F(EnLexFixture, TheFixtureHasRegionsOfSeveralGroupsAndNodes)
{
    // Located from the layout: the trie word of "b" at node 1 locates a
    // block of size 1 followed by a region header with 5 groups (70 + 4
    // entries under "b" that go on past it, the entry "b" itself among them).
    const Bytes &index = sections.index;
    const uint32_t n = u32At(index, 0);
    const uint32_t word = u32At(index, 4 + 4 * (1 + 'b' - 96));
    ASSERT_NE(word & 0x80000000u, 0u);
    ASSERT_NE(word, 0xFFFFFFFFu);
    const size_t block = 4 + 4 * size_t{n} + 2 * ((word >> 11) & 0xFFFFF);
    EXPECT_EQ(u16At(index, block), 1u);
    const uint16_t head = u16At(index, block + 2);
    EXPECT_EQ(head & 0x8000u, 0x8000u);
    size_t underB = 0;
    for (const auto &[w, p] : fixture.byWord)
        underB += w[0] == 'b' ? 1 : 0;
    EXPECT_EQ(head & 0x7FFFu, (underB + 15) / 16);
    EXPECT_GT(head & 0x7FFFu, 2u);
    // "s" has more words than a region takes: a node.
    EXPECT_EQ(u32At(index, 4 + 4 * (1 + 's' - 96)) & 0x80000000u, 0u);
}

TEST_F(EnLexFixture, EveryEntryIsFoundAloneAndDecodes)
{
    for (bool cached : {false, true}) {
        LexRig rig;
        rig.open(sections, cached);
        ASSERT_EQ(rig.opened, -1);
        for (const auto &[w, p] : fixture.byWord) {
            // Followed by a blank, a digit or nothing: the whole word.
            for (const std::string &text : {w, w + " next", w + "7"}) {
                const auto items = rig.lookup(text);
                ASSERT_EQ(items.size(), 1u) << text;
                EXPECT_EQ(items[0].letters, w.size()) << text;
                EXPECT_EQ(items[0].kind, SY_EN_LEX_EXACT) << text;
                EXPECT_EQ(items[0].reference & SY_EN_LEX_REF_EXCEPTION, 0u) << text;
                const bool context = !p.contextPairs.empty() || !p.contextSingles.empty();
                EXPECT_EQ((items[0].reference & SY_EN_LEX_REF_CONTEXT) != 0, context) << text;
            }
            const auto items = rig.lookup(w);
            ASSERT_EQ(items.size(), 1u);
            syEnEntry e;
            const uint32_t phones = syEnLex_Decode(rig.env, &rig.lex, nullptr, items[0].reference, &e, w.data(),
                                                   static_cast<uint32_t>(w.size()));
            expectDecoded(e, phones, p, w);
            uint16_t first = 0;
            EXPECT_EQ(syEnLex_SyllableCount(rig.env, &rig.lex, items[0].reference, &first), p.syllables) << w;
            EXPECT_EQ(first & 63u, p.stress) << w;
            EXPECT_EQ(syEnLex_Class(rig.env, &rig.lex, items[0].reference), p.wordClass) << w;
            ASSERT_NE(syEnv_Ok(rig.env), 0) << w;
        }
    }
}

TEST_F(EnLexFixture, OtherWordsGiveThePrefixAndStemEntriesOfTheWordList)
{
    LexRig rig;
    rig.open(sections, true);
    ASSERT_EQ(rig.opened, -1);
    std::vector<std::string> queries = {"knives", "tries", "leaves", "cathedrals", "catsup", "lifes", "lives",
                                        "flies",  "making", "beefs",  "beeves",     "staffing", "trying", "bees",
                                        "oxens",  "sakes", "xylophone", "qqq", "b", "bz"};
    std::mt19937 rng(7);
    for (const auto &[w, p] : fixture.byWord) {
        queries.push_back(w + "s");
        queries.push_back(w + "ies");
        queries.push_back(w + std::string(1, static_cast<char>('a' + rng() % 26)) + "ing");
        if (w.size() > 2)
            queries.push_back(w.substr(0, w.size() - 1) + "ves");
    }
    size_t stems = 0, prefixes = 0;
    for (const std::string &q : queries) {
        expectLookup(rig, q);
        for (const auto &[name, letters, kind] : expectedItems(fixture, q)) {
            stems += kind != SY_EN_LEX_EXACT ? 1 : 0;
            prefixes += kind == SY_EN_LEX_EXACT && letters < q.size() ? 1 : 0;
        }
    }
    // The queries reach both kinds many times.
    EXPECT_GT(stems, 50u);
    EXPECT_GT(prefixes, 200u);
}

TEST_F(EnLexFixture, PluralsFindTheirStems)
{
    LexRig rig;
    rig.open(sections);
    struct Row {
        const char *text;
        const char *entry;
        uint32_t letters;
        uint32_t kind;
    };
    const std::vector<Row> rows = {
        {"knives", "knife", 3, SY_EN_LEX_STEM_FE},
        {"tries", "try", 2, SY_EN_LEX_STEM_Y},
        {"leaves", "leaf", 3, SY_EN_LEX_STEM_F},
        {"leaves", "leave", 5, SY_EN_LEX_EXACT},
        {"KNIVES", "knife", 3, SY_EN_LEX_STEM_FE},
        {"making", "make", 3, SY_EN_LEX_STEM_E},
        {"knives", "kni", 3, SY_EN_LEX_EXACT},
    };
    for (const Row &row : rows) {
        const auto items = rig.lookup(row.text);
        const syEnLexItem *item = LexRig::find(items, row.letters, row.kind);
        ASSERT_NE(item, nullptr) << row.text << " " << row.entry;
        EXPECT_EQ(nameOf(rig, item->reference), row.entry) << row.text;
    }
    // One-letter stems never match: "bin" does not find "be" (stem "b").
    EXPECT_EQ(LexRig::find(rig.lookup("bin"), 1, SY_EN_LEX_STEM_E), nullptr);
}

TEST_F(EnLexFixture, UpperCaseAndWhatEndsAWord)
{
    LexRig rig;
    rig.open(sections);
    const auto lower = rig.lookup("cathedral");
    ASSERT_EQ(lower.size(), 1u);
    for (const std::string &text : {std::string("CATHEDRAL"), std::string("Cathedral,"), std::string("cAtHeDrAl\xA1\xA1"),
                                    std::string("cathedral's"), std::string("cathedral\0x", 11)}) {
        const auto items = rig.lookup(text);
        ASSERT_EQ(items.size(), 1u) << text;
        EXPECT_EQ(items[0].reference, lower[0].reference) << text;
        EXPECT_EQ(items[0].letters, 9u) << text;
    }
    // A length that stops inside the word ends it there.
    const auto cat = rig.lookup("cat");
    syEnLexItem items[SY_EN_LEX_MAX_ITEMS];
    ASSERT_EQ(syEnLex_Lookup(rig.env, &rig.lex, "cathedral", 3, items), 1u);
    EXPECT_EQ(items[0].reference, cat[0].reference);
    // Nothing to look up.
    EXPECT_EQ(syEnLex_Lookup(rig.env, &rig.lex, " cat", 4, items), 0u);
    EXPECT_EQ(syEnLex_Lookup(rig.env, &rig.lex, "", 0, items), 0u);
    EXPECT_NE(syEnv_Ok(rig.env), 0);
}

TEST_F(EnLexFixture, ExceptionsMatchOnlyWholeWords)
{
    LexRig rig;
    rig.open(sections);
    for (const std::string &text : {std::string("ox"), std::string("OX."), std::string("Ox 1")}) {
        const auto items = rig.lookup(text);
        ASSERT_EQ(items.size(), 1u) << text;
        EXPECT_NE(items[0].reference & SY_EN_LEX_REF_EXCEPTION, 0u) << text;
        EXPECT_EQ(items[0].letters, 2u);
        syEnEntry e;
        const uint32_t phones = syEnLex_Decode(rig.env, &rig.lex, nullptr, items[0].reference, &e, nullptr, 0);
        expectDecoded(e, phones, fixture.byException.at("ox"), text);
        syEnEntry viaOffset;
        EXPECT_EQ(syEnLex_DecodeException(rig.env, &rig.lex, SY_EN_LEX_REF_EXC_OFFSET(items[0].reference),
                                          &viaOffset),
                  phones);
        EXPECT_EQ(std::memcmp(&e, &viaOffset, sizeof e), 0);
    }
    // "oxen" goes on after "ox": the trie's entry, not the exception.
    const auto oxen = rig.lookup("oxen");
    ASSERT_EQ(oxen.size(), 1u);
    EXPECT_EQ(oxen[0].reference & SY_EN_LEX_REF_EXCEPTION, 0u);
    EXPECT_EQ(nameOf(rig, oxen[0].reference), "oxen");
    // The extended syllable count of an exception (40 = 31 + 9).
    const auto zz = rig.lookup("zz");
    ASSERT_EQ(zz.size(), 1u);
    EXPECT_EQ(syEnLex_SyllableCount(rig.env, &rig.lex, zz[0].reference, nullptr), 40u);
    // "oxf" sorts before "oxford" and matches nothing of the list.
    for (const syEnLexItem &i : rig.lookup("oxf"))
        EXPECT_EQ(i.reference & SY_EN_LEX_REF_EXCEPTION, 0u);
}

TEST(EnLex, ContextListsBySingleAndPair)
{
    EnPronunciation the = pron({5, 30}, 1, 1, 2);
    the.contextPairs = {{5, 7}, {300000, 2}};
    the.contextSingles = {9, 11, 524287};
    std::string error;
    auto s = irf::writeEnglishLexicon({{"the", the}, {"then", pron({5, 31}, 1, 1, 2)}}, {}, EnLexOptions{}, &error);
    ASSERT_TRUE(s) << error;
    LexRig rig;
    rig.open(*s);
    const auto items = rig.lookup("the");
    ASSERT_EQ(items.size(), 1u);
    const uint32_t ref = items[0].reference;
    // 2 pairs and 3 singles: 7 x 19 = 133 bits, 9 words, and the header.
    EXPECT_NE(ref & SY_EN_LEX_REF_CONTEXT, 0u);
    EXPECT_EQ(SY_EN_LEX_REF_LIST_WORDS(ref), 10u);
    struct Row {
        uint32_t word, second;
        int32_t want;
    };
    for (const Row &row : std::vector<Row>{{5, 7, 2}, {300000, 2, 2}, {9, 0, 1}, {11, 4, 1}, {524287, 0, 1},
                                          {5, 0, 0}, {7, 5, 0}, {5, 8, 0}, {10, 0, 0}, {2, 0, 0}}) {
        EXPECT_EQ(syEnLex_InContext(rig.env, &rig.lex, ref, row.word, row.second), row.want)
            << row.word << "," << row.second;
    }
    // The phones follow the list.
    syEnEntry e;
    ASSERT_EQ(syEnLex_Decode(rig.env, &rig.lex, nullptr, ref, &e, nullptr, 0), 2u);
    EXPECT_EQ(e.phones[0], 5);
    EXPECT_EQ(e.phones[1], 30);
    EXPECT_EQ(e.hasContext, 1);
    // An entry without a list answers 0.
    const auto then = rig.lookup("then");
    ASSERT_EQ(then.size(), 1u);
    EXPECT_EQ(syEnLex_InContext(rig.env, &rig.lex, then[0].reference, 5, 7), 0);
    EXPECT_NE(syEnv_Ok(rig.env), 0);
}

TEST(EnLex, EntriesWithoutStoredPhonesAskLetterToSound)
{
    EnPronunciation lts;
    lts.fromLetters = true;
    lts.stress = 2;
    lts.syllables = 3;
    lts.wordClass = 9;
    std::string error;
    auto s = irf::writeEnglishLexicon({{"banana", lts}}, {}, EnLexOptions{}, &error);
    ASSERT_TRUE(s) << error;
    LexRig rig;
    rig.open(*s);
    const auto items = rig.lookup("Banana");
    ASSERT_EQ(items.size(), 1u);
    // Letter-to-sound without its trees: each letter's first phone entry.
    syEnLts module;
    std::memset(&module, 0, sizeof module);
    syEnLts_Init(rig.env, &module, rig.packs);
    ASSERT_NE(syEnv_Ok(rig.env), 0);
    uint8_t want[SY_EN_LTS_ROOM(6)];
    const uint32_t wantCount = syEnLts_Convert(rig.env, &module, want, "Banana", 6);
    syEnEntry e;
    const uint32_t got = syEnLex_Decode(rig.env, &rig.lex, &module, items[0].reference, &e, "Banana", 6);
    EXPECT_EQ(got, wantCount);
    EXPECT_EQ(std::vector<uint8_t>(e.phones, e.phones + e.phoneCount), std::vector<uint8_t>(want, want + wantCount));
    expectDecoded(e, got, lts, "banana");
    // Without a module: the record, no phones.
    EXPECT_EQ(syEnLex_Decode(rig.env, &rig.lex, nullptr, items[0].reference, &e, "Banana", 6), 0u);
    EXPECT_EQ(e.syllableCount, 3);
    EXPECT_EQ(e.fromLetters, 1);
    EXPECT_NE(syEnv_Ok(rig.env), 0);
    syEnLts_Release(rig.env, &module);
}

TEST(EnLex, NoIndexMeansNoItems)
{
    std::string error;
    auto s = irf::writeEnglishLexicon({{"word", pron({1}, 1, 1, 0)}}, {{"ox", pron({2}, 1, 1, 0)}}, EnLexOptions{},
                                      &error);
    ASSERT_TRUE(s) << error;
    {
        // Only the entry section: it is not even opened.
        LexRig rig;
        rig.open({{syId_EnLexiconEntries, s->entries}});
        EXPECT_EQ(rig.opened, 0);
        EXPECT_EQ(syEnLex_Probe(rig.env, rig.packs), 0);
        EXPECT_EQ(rig.lex.entries, nullptr);
        EXPECT_TRUE(rig.lookup("ox").empty());
        EXPECT_TRUE(rig.lookup("word").empty());
        EXPECT_NE(syEnv_Ok(rig.env), 0);
    }
    {
        // An index alone (count 0 is enough): probed, opened, no exceptions.
        LexRig rig;
        rig.open({{syId_EnLexiconIndex, Bytes{0, 0, 0, 0}}});
        EXPECT_EQ(rig.opened, -1);
        EXPECT_EQ(syEnLex_Probe(rig.env, rig.packs), -1);
        EXPECT_TRUE(rig.lookup("word").empty());
        EXPECT_NE(syEnv_Ok(rig.env), 0);
        // The entry section alone, opened and closed again.
        syEnLex_CloseEntries(rig.env, &rig.lex);
        EXPECT_EQ(syEnLex_OpenEntries(rig.env, &rig.lex, rig.packs), 0);
    }
    {
        LexRig rig;
        rig.open(*s);
        EXPECT_EQ(rig.opened, -1);
        ASSERT_EQ(rig.lookup("ox").size(), 1u);
        syEnLex_CloseEntries(rig.env, &rig.lex);
        EXPECT_TRUE(rig.lookup("ox").empty());
        EXPECT_EQ(syEnLex_OpenEntries(rig.env, &rig.lex, rig.packs), -1);
        EXPECT_EQ(rig.lookup("ox").size(), 1u);
    }
}

// ---- Damaged sections ----

// Runs lookups and decodes of the fixture's words over damaged sections:
// the result is either correct-looking output with the status kept, or
// status 0 with no items; never a read outside the pack (the pack's read
// callback reports those) or a crash.
void lookUpEverything(LexRig &rig, const Fixture &f, size_t stride)
{
    size_t i = 0;
    for (const auto &[w, p] : f.byWord) {
        if (i++ % stride != 0)
            continue;
        for (const std::string &text : {w, w + "s", w + "ves"}) {
            syEnLexItem items[SY_EN_LEX_MAX_ITEMS];
            const uint32_t n = syEnLex_Lookup(rig.env, &rig.lex, text.data(), static_cast<uint32_t>(text.size()),
                                              items);
            if (!syEnv_Ok(rig.env)) {
                EXPECT_EQ(n, 0u);
                return;
            }
            ASSERT_LE(n, SY_EN_LEX_MAX_ITEMS);
            for (uint32_t k = 0; k < n; ++k) {
                syEnEntry e;
                syEnLex_Decode(rig.env, &rig.lex, nullptr, items[k].reference, &e, text.data(),
                               static_cast<uint32_t>(text.size()));
                syEnLex_InContext(rig.env, &rig.lex, items[k].reference, 1, 2);
                if (!syEnv_Ok(rig.env))
                    return;
            }
        }
    }
}

TEST_F(EnLexFixture, DamagedSectionsFailWithoutReadingPastThem)
{
    // A small lexicon laid out by hand: 28 trie words (node 1 at 1..27),
    // then the block of "k" at word position 0: its size (8), "kni" (letters
    // word "ni", word 0, word 1: 3 words), "knife" (letters "ni" | "fe": 2
    // words, word 0 at position 6, word 1). One phone each: no stream words.
    std::string error;
    auto small = irf::writeEnglishLexicon({{"kni", pron({1}, 0, 1, 0)}, {"knife", pron({1}, 0, 1, 0)}},
                                          {{"ox", pron({2}, 1, 1, 0)}, {"zz", pron({3}, 1, 1, 0)}}, EnLexOptions{},
                                          &error);
    ASSERT_TRUE(small) << error;
    const Bytes &index = small->index;
    ASSERT_EQ(u32At(index, 0), 28u);
    const size_t kSlot = 4 + 4 * (1 + 'k' - 96);
    const size_t dataAt = 4 + 4 * 28;
    ASSERT_EQ(u32At(index, kSlot), 0x80000000u);
    ASSERT_EQ(u16At(index, dataAt), 8u);
    ASSERT_EQ(index.size(), dataAt + 2 * 8);
    const size_t knifeW0 = dataAt + 2 * 6;
    // The region of "b" in the fixture: block of size 1, header, size,
    // group offsets.
    const Bytes &fx = sections.index;
    const size_t bBlock =
        4 + 4 * size_t{u32At(fx, 0)} + 2 * ((u32At(fx, 4 + 4 * (1 + 'b' - 96)) >> 11) & 0xFFFFF);
    ASSERT_EQ(u16At(fx, bBlock), 1u);

    struct Case {
        const char *what;
        bool fixtureSections;
        std::function<void(Bytes &index, Bytes &entries)> damage;
        const char *word;  // looked up: status 0 and no items; null: the open fails
    };
    const std::vector<Case> cases = {
        {"count past the section", false, [&](Bytes &x, Bytes &) { putU32(x, 0, 0x40000000u); }, nullptr},
        {"count one word past the section", false, [&](Bytes &x, Bytes &) { x.resize(4 + 4 * 27); }, nullptr},
        {"trie word to a node past the table", false,
         [&](Bytes &x, Bytes &) { putU32(x, kSlot, 100u << 5); }, "knife"},
        {"trie word to a block past the section", false,
         [&](Bytes &x, Bytes &) { putU32(x, kSlot, 0x80000000u | 9u << 11); }, "knife"},
        {"block size past the end", false, [&](Bytes &x, Bytes &) { putU16(x, dataAt, 9); }, "knife"},
        {"block size 0", false, [&](Bytes &x, Bytes &) { putU16(x, dataAt, 0); }, "knife"},
        {"phone stream past its block", false,
         [&](Bytes &x, Bytes &) { putU16(x, knifeW0, static_cast<uint16_t>(u16At(x, knifeW0) | 15u << 10)); },
         "knife"},
        {"letters past the block", false,
         [&](Bytes &x, Bytes &) { putU16(x, dataAt + 2 * 4, static_cast<uint16_t>(15u << 10)); }, "knife"},
        {"exception count past the section", false, [&](Bytes &, Bytes &e) { putU16(e, 0, 0xFFFF); }, "zzz"},
        {"exception data past the section", false,
         [&](Bytes &, Bytes &e) { putU16(e, 2, static_cast<uint16_t>(u16At(e, 2) | 0xFF)); }, "ox"},
        {"region size past the end", true, [&](Bytes &x, Bytes &) { putU32(x, bBlock + 4, 0x7FFFFFFFu); }, "be"},
        {"region group offset past the region", true,
         [&](Bytes &x, Bytes &) { putU32(x, bBlock + 8, u32At(x, bBlock + 4) + 5); }, "b"},
        {"region groups more than its size holds", true,
         [&](Bytes &x, Bytes &) { putU16(x, bBlock + 2, 0xFFFF); }, "be"},
    };
    for (const Case &c : cases) {
        Bytes x = c.fixtureSections ? sections.index : small->index;
        Bytes e = c.fixtureSections ? sections.entries : small->entries;
        c.damage(x, e);
        for (bool cached : {false, true}) {
            LexRig rig;
            rig.open({{syId_EnLexiconIndex, x}, {syId_EnLexiconEntries, e}}, cached);
            if (c.word == nullptr) {
                EXPECT_EQ(rig.opened, 0) << c.what;
                EXPECT_EQ(syEnv_Ok(rig.env), 0) << c.what;
                EXPECT_TRUE(rig.lookup("knife").empty()) << c.what;
                continue;
            }
            ASSERT_EQ(rig.opened, -1) << c.what;
            EXPECT_TRUE(rig.lookup(c.word).empty()) << c.what;
            EXPECT_EQ(syEnv_Ok(rig.env), 0) << c.what;
        }
    }
    // Undamaged, the same lookups succeed.
    LexRig rig;
    rig.open(*small);
    EXPECT_EQ(rig.lookup("knife").size(), 1u);
    EXPECT_EQ(rig.lookup("ox").size(), 1u);
    EXPECT_TRUE(rig.lookup("zzz").empty());
    EXPECT_NE(syEnv_Ok(rig.env), 0);
}

TEST(EnLex, ContextListPastItsBlockFails)
{
    // A one-entry block whose entry has a list: the list grows past the block.
    EnPronunciation p = pron({1}, 0, 1, 0);
    p.contextSingles = {4};
    std::string error;
    auto s = irf::writeEnglishLexicon({{"a", p}, {"q", pron({2}, 0, 1, 0)}}, {}, EnLexOptions{}, &error);
    ASSERT_TRUE(s) << error;
    Bytes x = s->index;
    const size_t dataAt = 4 + 4 * size_t{u32At(x, 0)};
    const size_t block = dataAt + 2 * ((u32At(x, 4 + 4 * (1 + 'a' - 96)) >> 11) & 0xFFFFF);
    // Block: size, letters word (no letters, context bit), list header.
    ASSERT_EQ(u16At(x, block + 2) & 0x4000u, 0x4000u);
    putU16(x, block + 4, 0x7F | 0x80 * 3);  // 127 pairs, 3 singles
    LexRig rig;
    rig.open({{syId_EnLexiconIndex, x}});
    EXPECT_TRUE(rig.lookup("a").empty());
    EXPECT_EQ(syEnv_Ok(rig.env), 0);
}

TEST_F(EnLexFixture, RandomDamageNeverReadsOutsideTheSections)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 150; ++round) {
        Bytes x = sections.index, e = sections.entries;
        for (int k = 0, flips = 1 + static_cast<int>(rng() % 8); k < flips; ++k) {
            Bytes &target = rng() % 5 == 0 ? e : x;
            const size_t at = rng() % target.size();
            target[at] = static_cast<uint8_t>(rng());
        }
        if (rng() % 4 == 0)
            x.resize(rng() % x.size());
        LexRig rig;
        rig.open({{syId_EnLexiconIndex, x}, {syId_EnLexiconEntries, e}}, round % 2 == 0);
        lookUpEverything(rig, fixture, 7);
    }
}

// ---- The whole pronouncing dictionary ----

TEST(EnLexWholeDictionary, FitsAndReadsBack)
{
    const std::string path = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
    std::string error;
    englex::CmuReadReport report;
    auto dict = englex::readCmuFile(path, &report, &error);
    if (!dict)
        GTEST_SKIP() << error;
    std::vector<EnLexWord> words;
    std::set<std::string> seen;
    for (const englex::DictEntry &d : *dict) {
        std::string w;
        for (char c : d.word)
            w.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        if (w.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos || !seen.insert(w).second)
            continue;
        EnPronunciation p;
        std::vector<uint8_t> stress;
        for (const englex::DictSyllable &s : d.syllables)
            stress.push_back(s.stress);
        p.stress = irf::nearestStressPattern(stress);
        p.syllables = static_cast<uint16_t>(d.syllables.size());
        if (d.phones.size() > SY_EN_LEX_MAX_PHONES)
            p.fromLetters = true;
        else
            p.phones = d.phones;
        words.push_back({w, p});
    }
    ASSERT_GT(words.size(), 100000u);
    // The writer's default options.
    auto s = irf::writeEnglishLexicon(words, {}, EnLexOptions{}, &error);
    ASSERT_TRUE(s) << error;
    const uint32_t nodes = (u32At(s->index, 0) - 1) / 27;
    std::printf("whole dictionary: %zu words, index %zu bytes, %u nodes\n", words.size(), s->index.size(), nodes);
    EXPECT_LT(s->index.size(), 2u << 20);
    // A cache of a size a device gives a pack (the tiny one of the other
    // tests cannot tell the blocks of a 1.5 MB section apart).
    LexRig rig;
    rig.cache = PackCache(4096, 64, 2);
    rig.open(*s, true);
    ASSERT_EQ(rig.opened, -1);
    for (size_t i = 0; i < words.size(); i += 211) {
        const EnLexWord &w = words[i];
        const auto items = rig.lookup(w.letters);
        ASSERT_EQ(items.size(), 1u) << w.letters;
        syEnEntry e;
        const uint32_t phones = syEnLex_Decode(rig.env, &rig.lex, nullptr, items[0].reference, &e, nullptr, 0);
        expectDecoded(e, phones, w.pronunciation, w.letters);
    }
    EXPECT_NE(syEnv_Ok(rig.env), 0);
}

}  // namespace
}  // namespace navi::speechtest
