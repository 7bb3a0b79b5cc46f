// The English sentence source over a small lexicon written by tools/irf's
// writeEnglishLexicon (in a pack in memory) and a letter-to-sound module
// without trees (every letter then takes the first phone of its list):
// sentences and clause pauses, spell decisions, the article "a", the
//95-word limit, suffixes on lexicon stems, letter-to-sound words, phone
// tags, and failures (a failing pack, an exhausted scratch arena).
//
// Expected phones are the fixture's own entries joined by the affix rules
// worked out by hand, or the letter-name and letter-list tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/english/sy_en_affixes.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/english/sy_en_source.h"
#include "speech/engine/english/sy_en_utt.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/en_pipe_rig.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"

namespace navi::speechtest {
namespace {

using Bytes = std::vector<uint8_t>;

irf::EnLexWord word(const char *letters, Bytes phones, uint8_t pattern, uint16_t syllables, uint8_t cls = 1)
{
    return navi::speechtest::enLexWord(letters, std::move(phones), pattern, syllables, cls);
}

// Stress patterns by number: 0 "ya", 1 "y", 4 "ay", 46 "a".
std::vector<irf::EnLexWord> fixtureWords()
{
    return {
        word("a", {39}, 46, 1, 3),
        word("bob", {18, 28, 18}, 1, 1),
        word("bus", {18, 29, 1}, 1, 1),
        word("cat", {8, 35, 7}, 1, 1),
        word("dog", {19, 34, 20}, 1, 1),
        word("happy", {9, 35, 6, 44}, 0, 2, 2),
        word("hello", {9, 39, 23, 40}, 4, 2, 1),
        word("knife", {22, 31, 5}, 1, 1),
        word("large", {23, 28, 10, 16}, 1, 1, 11),
        word("like", {23, 31, 8}, 1, 1),
        word("rich", {10, 42, 2}, 1, 1, 2),
        word("run", {10, 29, 22}, 1, 1),
        word("stop", {1, 7, 28, 6}, 1, 1),
        word("try", {7, 10, 31}, 1, 1),
        word("world", {26, 41, 23, 19}, 1, 1),
    };
}

struct SourceRig {
    std::vector<uint64_t> heap = std::vector<uint64_t>(256 * 1024 / 8);
    syEnv *env = nullptr;
    MemoryPack pack;
    syResPack resPack{};
    syResPackList *packs = nullptr;
    syEnLex lex{};
    syEnLts lts{};
    std::unique_ptr<syEnUtt> utt = std::make_unique<syEnUtt>();
    std::string text;
    syEnSource source{};

    explicit SourceRig(bool withLexicon = true)
    {
        irf::PackWriter w;
        if (withLexicon) {
            std::string error;
            auto s = irf::writeEnglishLexicon(fixtureWords(), {}, irf::EnLexOptions{}, &error);
            EXPECT_TRUE(s.has_value()) << error;
            if (s) {
                w.add(syId_EnLexiconIndex, s->index);
                w.add(syId_EnLexiconEntries, s->entries);
            }
        } else {
            w.add(syId_EnWordDict, Bytes(8, 0)); // a pack without the lexicon
        }
        pack.bytes = w.bytes();
        syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
        const syResPackDesc d = pack.desc();
        syRes_PackOpen(&resPack, &d);
        packs = syRes_OpenPackList(env, &resPack, 1);
        syEnLex_Open(env, &lex, packs);
        syEnLts_Init(env, &lts, packs);
        EXPECT_NE(syEnv_Ok(env), 0);
        source.lex = &lex;
        source.lts = &lts;
    }

    ~SourceRig()
    {
        syEnLts_Release(env, &lts);
        syEnLex_Close(env, &lex);
        if (packs != nullptr)
            syRes_ClosePackList(env, packs);
        syHeap_Close(env);
    }

    void setText(const std::string &t, uint8_t mode = 0)
    {
        text = t;
        source.text = reinterpret_cast<const uint8_t *>(text.c_str());
        utt->textCursor = 0;
        utt->readingMode = mode;
    }

    int32_t next() { return syEnSentence_Next(env, &source, utt.get()); }

    uint32_t reference(const char *w)
    {
        syEnLexItem items[SY_EN_LEX_MAX_ITEMS];
        const std::string s = w;
        const uint32_t n = syEnLex_Lookup(env, &lex, s.c_str(), static_cast<uint32_t>(s.size()), items);
        EXPECT_EQ(n, 1u) << w;
        return n == 1 ? items[0].reference : 0;
    }

    std::string wordText(int i) const
    {
        const syEnWord &w = utt->words[i];
        return text.substr(w.text, w.letters);
    }

    // The phones of word i (its syllables' phones).
    Bytes wordPhones(int i) const
    {
        const syEnWord &w = utt->words[i];
        if (w.syllables == 0)
            return {};
        const int from = utt->syllables[w.firstSyllable].firstPhone;
        const int to = utt->syllables[w.firstSyllable + w.syllables].firstPhone;
        return Bytes(utt->phones + from, utt->phones + to);
    }

    std::vector<uint8_t> wordStress(int i) const
    {
        const syEnWord &w = utt->words[i];
        std::vector<uint8_t> out;
        for (int s = 0; s < w.syllables; ++s)
            out.push_back(utt->syllables[w.firstSyllable + s].stress);
        return out;
    }
};

// The sentinels every sentence carries.
void expectFrame(const syEnUtt &u)
{
    ASSERT_GE(u.phoneCount, 4);
    ASSERT_GE(u.syllableCount, 6);
    EXPECT_EQ(u.phones[0], 0);
    EXPECT_EQ(u.phones[1], SY_EN_PHONE_START);
    EXPECT_EQ(u.phones[u.phoneCount - 2], SY_EN_PHONE_END);
    EXPECT_EQ(u.phones[u.phoneCount - 1], 0);
    for (int s : {0, 1, 2, u.syllableCount - 3, u.syllableCount - 2, u.syllableCount - 1})
        EXPECT_EQ(u.syllables[s].stress, SY_EN_STRESS_SENTINEL) << s;
    EXPECT_EQ(u.syllables[2].breakAfter, SY_EN_BREAK_EDGE);
    EXPECT_EQ(u.syllables[2].firstPhone, 1);
    EXPECT_EQ(u.syllables[u.syllableCount - 4].breakAfter, SY_EN_BREAK_EDGE);
    EXPECT_EQ(u.syllables[u.syllableCount - 3].firstPhone, u.phoneCount - 2);
}

TEST(EnSentenceSource, HelloWorldHasAPauseAfterTheFirstWord)
{
    SourceRig rig;
    rig.setText("Hello, world.");
    ASSERT_EQ(rig.next(), -1);
    const syEnUtt &u = *rig.utt;
    expectFrame(u);
    EXPECT_EQ(Bytes(u.phones, u.phones + u.phoneCount), (Bytes{0, 252, 9, 39, 23, 40, 254, 26, 41, 23, 19, 253, 0}));
    ASSERT_EQ(u.wordCount, 4); // hello, two empty records for the pause, world
    EXPECT_EQ(rig.wordText(0), "Hello");
    EXPECT_EQ(u.words[0].entry, rig.reference("hello"));
    EXPECT_EQ(u.words[0].syllables, 3); // two and the pause
    EXPECT_EQ(rig.wordStress(0), (std::vector<uint8_t>{0, 10, 255}));
    EXPECT_EQ(u.syllables[4].breakAfter, SY_EN_BREAK_MAJOR);
    EXPECT_EQ(u.syllables[5].breakAfter, SY_EN_BREAK_MAJOR);
    for (int i : {1, 2}) {
        EXPECT_EQ(u.words[i].letters, 0);
        EXPECT_EQ(u.words[i].syllables, 0);
        EXPECT_EQ(u.words[i].tag, 0);
    }
    EXPECT_EQ(rig.wordText(3), "world");
    EXPECT_EQ(rig.wordStress(3), (std::vector<uint8_t>{SY_EN_STRESS_ONESYL}));
    EXPECT_EQ(u.syllableCount, 3 + 4 + 3);
    EXPECT_EQ(u.textCursor, rig.text.size());
    EXPECT_EQ(rig.next(), 0);
    EXPECT_NE(syEnv_Ok(rig.env), 0);
}

TEST(EnSentenceSource, SeparatorsCutSentencesAndClauses)
{
    SourceRig rig;
    // the full-width comma is a clause separator; "?" ends the sentence
    rig.setText("cat\xA3\xAC" "dog? ... bob");
    ASSERT_EQ(rig.next(), -1);
    EXPECT_EQ(rig.utt->wordCount, 4);
    EXPECT_EQ(rig.wordPhones(0), (Bytes{8, 35, 7, 254}));
    ASSERT_EQ(rig.next(), -1); // separators before any word are skipped
    EXPECT_EQ(rig.utt->wordCount, 1);
    EXPECT_EQ(rig.wordText(0), "bob");
    EXPECT_EQ(rig.next(), 0);

    // A trailing pause is taken back.
    rig.setText("cat, ");
    ASSERT_EQ(rig.next(), -1);
    expectFrame(*rig.utt);
    EXPECT_EQ(rig.utt->wordCount, 1);
    EXPECT_EQ(rig.utt->words[0].syllables, 1);
    EXPECT_EQ(Bytes(rig.utt->phones, rig.utt->phones + rig.utt->phoneCount), (Bytes{0, 252, 8, 35, 7, 253, 0}));

    // No letters, no sentence.
    rig.setText(" 12, 34. ?");
    EXPECT_EQ(rig.next(), 0);
    EXPECT_NE(syEnv_Ok(rig.env), 0);

    // "#" and "*" set the break after the syllable before them.
    rig.setText("cat#dog*bob");
    ASSERT_EQ(rig.next(), -1);
    ASSERT_EQ(rig.utt->wordCount, 3);
    EXPECT_EQ(rig.utt->syllables[3].breakAfter, SY_EN_BREAK_PHRASE);
    EXPECT_EQ(rig.utt->syllables[4].breakAfter, 2);
}

TEST(EnSentenceSource, SpellDecisionsInModeZero)
{
    struct Case {
        const char *word;
        int32_t spelled;
    };
    const Case cases[] = {
        {"IBM", 1},  {"BBC", 1},  {"Bob", 0},   {"xyz", 1},  {"abc", 1},  {"a", 0},
        {"b", 1},    {"NASA", 1}, {"Nasa", 0},  {"cat", 0},  {"hi", 0},   {"by", 0},
        {"TV", 1},   {"pfft", 1}, {"rhythm", 0}, {"zzz", 1},  {"aaargh", 1},
        {"strngth", 1},        // 7 consonants
        {"borschtschik", 1},   // a run of 8 consonants, 12 letters
        {"schwartz", 0},       // runs of 4 and 3 in 8 letters
        {"abcdefghijklmnopqrstuvwxyzz", 1},  // 27 letters
        {"supercalifragilisticexpial", 0},   // 26 letters, nothing else
    };
    for (const Case &c : cases) {
        auto u = std::make_unique<syEnUtt>();
        u->syllableCount = 3;
        u->phoneCount = 2;
        const std::string t = c.word;
        EXPECT_EQ(syEnSpellDecision(u.get(), reinterpret_cast<const uint8_t *>(t.c_str()), 0,
                                    static_cast<int32_t>(t.size())),
                  c.spelled)
            << c.word;
        EXPECT_EQ(u->wordCount, c.spelled) << c.word;
    }
    // Modes 1 (spell every word) and 2 (spell words without vowels).
    const std::string cat = "cat", pst = "pst", by = "by";
    auto at = [](const std::string &s) { return reinterpret_cast<const uint8_t *>(s.c_str()); };
    auto u = std::make_unique<syEnUtt>();
    u->syllableCount = 3;
    u->phoneCount = 2;
    u->readingMode = 1;
    EXPECT_EQ(syEnSpellDecision(u.get(), at(cat), 0, 3), 1);
    u->readingMode = 2;
    EXPECT_EQ(syEnSpellDecision(u.get(), at(cat), 0, 3), 0);
    EXPECT_EQ(syEnSpellDecision(u.get(), at(by), 0, 2), 0);
    EXPECT_EQ(syEnSpellDecision(u.get(), at(pst), 0, 3), 1);
    // No room: 2, nothing appended.
    u->wordCount = SY_EN_SENTENCE_WORDS;
    EXPECT_EQ(syEnSpellDecision(u.get(), at(pst), 0, 3), 2);
    EXPECT_EQ(u->wordCount, SY_EN_SENTENCE_WORDS);
}

TEST(EnSentenceSource, SpelledWordsAreLetterNames)
{
    SourceRig rig;
    rig.setText("IBM, Bob and xyz w.");
    ASSERT_EQ(rig.next(), -1);
    const syEnUtt &u = *rig.utt;
    // IBM, pause, pause, Bob, and, xyz, w
    ASSERT_EQ(u.wordCount, 7);
    EXPECT_EQ(rig.wordPhones(0), (Bytes{31, 18, 44, 36, 21, 254}));
    EXPECT_EQ(u.words[0].tag, SY_EN_CLASS_SPELLED);
    EXPECT_EQ(u.words[0].flags, SY_EN_WORD_SPELLED);
    EXPECT_EQ(u.words[0].letterFlag, 1);
    EXPECT_EQ(rig.wordStress(0), (std::vector<uint8_t>{10, 10, 10, 255}));
    EXPECT_EQ(u.syllables[3].breakAfter, 1);
    EXPECT_EQ(u.syllables[5].breakAfter, SY_EN_BREAK_MAJOR); // last letter, then the pause
    EXPECT_EQ(rig.wordText(3), "Bob");
    EXPECT_EQ(u.words[3].flags, 0);
    EXPECT_EQ(u.words[3].entry, rig.reference("bob"));
    // "and" is not in the lexicon: letter-to-sound (first list entries) reads it
    EXPECT_EQ(rig.wordPhones(4), (Bytes{28, 22, 19}));
    EXPECT_EQ(u.words[4].tag, SY_EN_CLASS_NN);
    EXPECT_EQ(u.words[4].entry, 0u);
    EXPECT_EQ(rig.wordStress(4), (std::vector<uint8_t>{SY_EN_STRESS_ONESYL}));
    EXPECT_EQ(rig.wordPhones(5), (Bytes{36, 8, 1, 26, 31, 15, 44}));
    // w: two syllables, the second unstressed
    EXPECT_EQ(rig.wordPhones(6), (Bytes{19, 29, 18, 23, 25, 47}));
    EXPECT_EQ(rig.wordStress(6), (std::vector<uint8_t>{10, 0}));
    EXPECT_EQ(u.syllables[u.words[6].firstSyllable].breakAfter, 1);

    // Mode 1 spells letter by letter.
    rig.setText("cat", 1);
    ASSERT_EQ(rig.next(), -1);
    ASSERT_EQ(rig.utt->wordCount, 3);
    EXPECT_EQ(rig.wordPhones(1), (Bytes{37}));
    EXPECT_EQ(rig.wordPhones(2), (Bytes{7, 44}));
}

TEST(EnSentenceSource, TheArticleAAloneIsTheLetterName)
{
    SourceRig rig;
    struct Case {
        const char *text;
        int word;
        uint8_t phone;
        uint8_t flag;
    };
    const Case cases[] = {
        {"a", 0, 37, 1},     {"A.", 0, 37, 1},   {"a cat", 0, 39, 0},
        {"cat a", 1, 37, 1}, {"a b", 0, 37, 1},  {"a, cat", 0, 39, 0},
    };
    for (const Case &c : cases) {
        rig.setText(c.text);
        ASSERT_EQ(rig.next(), -1) << c.text;
        EXPECT_EQ(rig.wordPhones(c.word).at(0), c.phone) << c.text;
        EXPECT_EQ(rig.utt->words[c.word].letterFlag, c.flag) << c.text;
    }
}

TEST(EnSentenceSource, AHundredWordsGiveASentenceOf95)
{
    SourceRig rig;
    std::string t;
    for (int i = 0; i < 100; ++i)
        t += "cat ";
    rig.setText(t);
    ASSERT_EQ(rig.next(), -1);
    EXPECT_EQ(rig.utt->wordCount, 95);
    expectFrame(*rig.utt);
    EXPECT_EQ(rig.utt->syllableCount, 95 + 6);
    ASSERT_EQ(rig.next(), -1);
    EXPECT_EQ(rig.utt->wordCount, 5);
    EXPECT_EQ(rig.next(), 0);
}

TEST(EnSentenceSource, SuffixesJoinLexiconStems)
{
    SourceRig rig;
    struct Case {
        const char *text;
        const char *stem;
        Bytes phones;
    };
    const Case cases[] = {
        {"running", "run", {10, 29, 22, 42, 24}},        // "+ing" after a doubled n
        {"stopped", "stop", {1, 7, 28, 6, 7}},           // "#ed" after a doubled p, t after p
        {"liked", "like", {23, 31, 8, 7}},               // "#ed" without its e after like
        {"buses", "bus", {18, 29, 1, 42, 15}},           // "es" needs s, x, ch or sh
        {"cats", "cat", {8, 35, 7, 1}},                  // s after t
        {"dogs", "dog", {19, 34, 20, 15}},               // z after g
        {"knives", "knife", {22, 31, 17, 15}},           // "ves": f -> v z
        {"tries", "try", {7, 10, 31, 15}},               // "ies" on a "y" stem
        {"happiness", "happy", {9, 35, 6, 44, 22, 39, 1}}, // the doubled 44 drops
    };
    for (const Case &c : cases) {
        rig.setText(c.text);
        ASSERT_EQ(rig.next(), -1) << c.text;
        ASSERT_EQ(rig.utt->wordCount, 1) << c.text;
        EXPECT_EQ(rig.utt->words[0].letters, std::string(c.text).size()) << c.text;
        EXPECT_EQ(rig.wordPhones(0), c.phones) << c.text;
        EXPECT_NE(rig.utt->words[0].entry, 0u) << c.text;
    }
    rig.setText("running");
    ASSERT_EQ(rig.next(), -1);
    EXPECT_EQ(rig.utt->words[0].entry, rig.reference("run"));
    EXPECT_EQ(rig.wordStress(0), (std::vector<uint8_t>{10, 0}));
}

TEST(EnSentenceSource, PrefixesJoinLexiconWords)
{
    SourceRig rig;
    // un + happy: the stem keeps its primary stress on its first vowel, so
    // the prefix stays unstressed; the dictionary syllables ax n | hh ae | p iy.
    for (const char *t : {"unhappy", "un-happy"}) {
        rig.setText(t);
        ASSERT_EQ(rig.next(), -1) << t;
        ASSERT_EQ(rig.utt->wordCount, 1) << t;
        EXPECT_EQ(rig.utt->words[0].letters, std::string(t).size());
        EXPECT_EQ(rig.utt->words[0].entry, rig.reference("happy")) << t;
        EXPECT_EQ(rig.wordPhones(0), (Bytes{39, 22, 9, 35, 6, 44})) << t;
        EXPECT_EQ(rig.wordStress(0), (std::vector<uint8_t>{0, 10, 0})) << t;
        EXPECT_EQ(rig.utt->syllables[4].firstPhone - rig.utt->syllables[3].firstPhone, 2) << t;
    }
    // en + large (class 11 meets the prefix's condition): eh n | l aa r jh
    rig.setText("enlarge");
    ASSERT_EQ(rig.next(), -1);
    EXPECT_EQ(rig.utt->words[0].entry, rig.reference("large"));
    EXPECT_EQ(rig.wordPhones(0), (Bytes{36, 22, 23, 28, 10, 16}));
    EXPECT_EQ(rig.wordStress(0), (std::vector<uint8_t>{0, 10}));
    // en + rich (class 2): refused; letter-to-sound reads the word
    rig.setText("enrich");
    ASSERT_EQ(rig.next(), -1);
    EXPECT_EQ(rig.utt->words[0].entry, 0u);
    EXPECT_EQ(rig.wordPhones(0), (Bytes{39, 22, 10, 42, 1, 9}));
}

TEST(EnAffixes, PatternLanguage)
{
    struct Case {
        const char *pattern;
        const char *text;
        char stemLast;
        int32_t bytes;
    };
    const Case cases[] = {
        {"#ed", "ped", 'p', 3},   // stop-ped: the repeated letter belongs to the suffix
        {"#ed", "ed", 'k', 2},    // kick-ed
        {"#ed", "d", 'e', 1},     // like-d: the pattern's e is left out
        {"#ed", "s", 'e', 0},
        {"+ing", "ning", 'n', 4}, // run-ning
        {"+ing", "ing", 'n', 3},
        {"+ing", "iing", 'i', 0}, // no repeat of the pattern's own first letter
        {"-ette", "tte", 'e', 3}, // cigar-e-tte style: the e is left out
        {"-ette", "ette", 'e', 4},
        {"-ette", "ette", 't', 4},
        {"-ette", "tte", 't', 0}, // "-" allows no repeat
        {"ing", "ING", 'x', 3},   // letters compare case-insensitively
        {"n't", "n't", 'o', 3},
        {"es", "e", 's', 0},      // cut short by the text's end
    };
    for (const Case &c : cases) {
        syEnAffix a{};
        a.pattern = c.pattern;
        const std::string t = c.text;
        EXPECT_EQ(syEnAffix_MatchSuffix(&a, reinterpret_cast<const uint8_t *>(t.data()),
                                        static_cast<int32_t>(t.size()), static_cast<uint8_t>(c.stemLast)),
                  c.bytes)
            << c.pattern << " " << c.text;
    }
    struct Exc {
        const char *list;
        const char *stem;
        int accepted;
    };
    const Exc lists[] = {
        {";!s;!x;!ch;!sh;", "cat", 1}, {";!s;!x;!ch;!sh;", "bus", 0}, {";!s;!x;!ch;!sh;", "church", 0},
        {";!s;!x;!ch;!sh;", "box", 0}, {";s;x;ch;sh;", "bus", 1},      {";s;x;ch;sh;", "wish", 1},
        {";s;x;ch;sh;", "cat", 0},     {nullptr, "cat", 1},            {";!s;", "s", 0},
    };
    for (const Exc &e : lists) {
        const std::string st = e.stem;
        EXPECT_EQ(syEnAffix_ExceptionsAccept(e.list, reinterpret_cast<const uint8_t *>(st.data()),
                                             static_cast<int32_t>(st.size())),
                  e.accepted)
            << (e.list ? e.list : "null") << " " << e.stem;
    }
    const uint8_t hyphen[] = "un-happy";
    const syEnAffix *un = nullptr;
    for (const syEnAffix &p : syEnPrefixes)
        if (std::string(p.pattern) == "un")
            un = &p;
    ASSERT_NE(un, nullptr);
    EXPECT_EQ(syEnAffix_MatchPrefix(un, hyphen, 8), 3);
    EXPECT_EQ(syEnAffix_MatchPrefix(un, hyphen + 3, 5), 0);
}

const syEnAffix &affix(const syEnAffix *table, int count, const char *pattern, int nth = 0)
{
    for (int i = 0; i < count; ++i)
        if (std::string(table[i].pattern) == pattern && nth-- == 0)
            return table[i];
    ADD_FAILURE() << pattern;
    return table[0];
}

TEST(EnAffixes, PhoneRules)
{
    // prefixes before a stem: "fore" links with r before a vowel; "trans"
    // voices its s before the listed vowels
    uint8_t out[SY_EN_AFFIX_PHONES + 1];
    const syEnAffix &fore = affix(syEnPrefixes, SY_EN_PREFIX_COUNT, "fore");
    EXPECT_EQ(Bytes(out, out + syEnAffix_PrefixPhones(&fore, 28, out)), (Bytes{5, 34, 10}));
    EXPECT_EQ(Bytes(out, out + syEnAffix_PrefixPhones(&fore, 1, out)), (Bytes{5, 34}));
    const syEnAffix &trans = affix(syEnPrefixes, SY_EN_PREFIX_COUNT, "trans");
    EXPECT_EQ(Bytes(out, out + syEnAffix_PrefixPhones(&trans, 42, out)), (Bytes{7, 10, 35, 22, 15}));
    EXPECT_EQ(Bytes(out, out + syEnAffix_PrefixPhones(&trans, 28, out)), (Bytes{7, 10, 35, 22, 1}));
    EXPECT_EQ(Bytes(out, out + syEnAffix_PrefixPhones(&trans, 5, out)), (Bytes{7, 10, 35, 22, 1}));

    struct Case {
        const char *suffix;
        int nth;
        Bytes stem;
        char stemLast;
        Bytes joined;
    };
    const Case cases[] = {
        {"s", 0, {8, 35, 7}, 't', {8, 35, 7, 1}},
        {"s", 0, {19, 34, 20}, 'g', {19, 34, 20, 15}},
        {"s", 0, {18, 44}, 'e', {18, 44, 15}},
        {"s", 0, {7, 2}, 'h', {7, 2, 42, 15}},      // after ch
        {"#ed", 0, {22, 44, 19}, 'd', {22, 44, 19, 42, 19}},
        {"#ed", 0, {8, 42, 1}, 's', {8, 42, 1, 7}},
        {"#ed", 0, {6, 23, 37}, 'y', {6, 23, 37, 19}},
        {"ves", 0, {22, 31, 5}, 'f', {22, 31, 17, 15}},
        {"ion", 0, {35, 8, 7}, 't', {35, 8, 3, 39, 22}},       // act-ion: t -> sh
        {"ure", 0, {6, 42, 8, 7}, 't', {6, 42, 8, 2, 41}},     // pict-ure: t -> ch
        {"ure", 0, {6, 10, 36, 1}, 's', {6, 10, 36, 3, 41}},   // press-ure: s -> sh
        {"ian", 0, {21, 47, 15, 42, 8}, 'c', {21, 47, 15, 42, 3, 39, 22}},
        {"ion", 0, {42, 22, 17, 37, 15}, 's', {42, 22, 17, 37, 16, 39, 22}}, // z -> jh
        {"'s", 0, {16, 28, 22}, 'n', {16, 28, 22, 1}},
        {"'s", 0, {18, 29, 1}, 's', {18, 29, 1}},
        {"er", 0, {8, 29, 23}, 'l', {8, 29, 23, 41}},
        {"ly", 0, {8, 47, 23}, 'l', {8, 47, 23, 44}},            // the doubled l goes
        {"+ing", 0, {8, 28, 10}, 'r', {8, 28, 10, 42, 24}},      // r already there
        {"+ing", 0, {6, 41}, 'r', {6, 41, 10, 42, 24}},          // r linked before the vowel
    };
    for (const Case &c : cases) {
        const syEnAffix &sf = affix(syEnSuffixes, SY_EN_SUFFIX_COUNT, c.suffix, c.nth);
        uint8_t phones[SY_EN_AFFIXED_PHONES] = {};
        std::copy(c.stem.begin(), c.stem.end(), phones);
        int32_t n = static_cast<int32_t>(c.stem.size());
        syEnAffix_JoinSuffix(&sf, phones, &n, static_cast<uint8_t>(c.stemLast));
        EXPECT_EQ(Bytes(phones, phones + n), c.joined) << c.suffix;
    }
}

TEST(EnSentenceSource, TheLatticeKeepsTheCheapestReading)
{
    // Scores are costs. A run that no single lexicon result covers is read
    // whole without an entry (255 + 64) rather than split into lexicon
    // words (each at least 200 + 64).
    SourceRig rig;
    rig.setText("catdog bobcat");
    ASSERT_EQ(rig.next(), -1);
    ASSERT_EQ(rig.utt->wordCount, 2);
    EXPECT_EQ(rig.utt->words[0].letters, 6);
    EXPECT_EQ(rig.utt->words[0].entry, 0u);
    EXPECT_EQ(rig.wordPhones(0), (Bytes{1, 28, 7, 19, 29, 20})); // letter-to-sound
    EXPECT_EQ(rig.utt->words[1].letters, 6);
    EXPECT_EQ(rig.utt->words[1].entry, 0u);
    // A lexicon word whose suffix reaches past the letters stands alone.
    rig.setText("cat's");
    ASSERT_EQ(rig.next(), -1);
    ASSERT_EQ(rig.utt->wordCount, 1);
    EXPECT_EQ(rig.utt->words[0].letters, 5);
    EXPECT_EQ(rig.utt->words[0].entry, rig.reference("cat"));
    EXPECT_EQ(rig.wordPhones(0), (Bytes{8, 35, 7, 1}));
}

TEST(EnSentenceSource, PhoneTagsJoinTheCurrentWord)
{
    SourceRig rig;
    // With a blank or right behind the letters (as the processor writes an
    // annotation), the tag's phones follow the lexicon's reading of the word.
    for (const char *text : {"cat [=\xCDta] dog", "cat[=\xCDta] dog"}) {
        rig.setText(text);
        ASSERT_EQ(rig.next(), -1) << text;
        ASSERT_EQ(rig.utt->wordCount, 2) << text;
        EXPECT_EQ(rig.wordPhones(0), (Bytes{8, 35, 7, 7, 28})) << text;
        EXPECT_EQ(rig.utt->words[0].syllables, 2) << text;
        EXPECT_EQ(rig.wordText(1), "dog") << text;
    }
}

TEST(EnSentenceSource, BreakMarksBehindAWordKeepItsLexiconReading)
{
    // "#" and "*" written right behind a word end it: the word keeps the
    // lexicon's phones and the mark its break (4 and 2); a digit does not
    // end a word.
    SourceRig rig;
    struct Case {
        const char *text;
        uint8_t breakAfter;
    };
    for (const Case &c : {Case{"cat# dog", 4}, Case{"cat* dog", 2}, Case{"cat#dog", 4}}) {
        rig.setText(c.text);
        ASSERT_EQ(rig.next(), -1) << c.text;
        ASSERT_EQ(rig.utt->wordCount, 2) << c.text;
        EXPECT_EQ(rig.utt->words[0].entry, rig.reference("cat")) << c.text;
        EXPECT_EQ(rig.wordPhones(0), (Bytes{8, 35, 7})) << c.text;
        const syEnWord &w = rig.utt->words[0];
        EXPECT_EQ(rig.utt->syllables[w.firstSyllable + w.syllables - 1].breakAfter, c.breakAfter) << c.text;
        EXPECT_EQ(rig.wordText(1), "dog") << c.text;
    }
    rig.setText("cat5 dog");
    ASSERT_EQ(rig.next(), -1);
    EXPECT_NE(rig.utt->words[0].entry, rig.reference("cat"));
}

TEST(EnSentenceSource, WithoutLexiconWordsGoToLetterToSoundOrSpelling)
{
    SourceRig rig(false);
    rig.setText("hello IBM");
    ASSERT_EQ(rig.next(), -1);
    ASSERT_EQ(rig.utt->wordCount, 2);
    EXPECT_EQ(rig.wordPhones(0), (Bytes{9, 39, 23, 23, 29}));
    EXPECT_EQ(rig.utt->words[1].flags, SY_EN_WORD_SPELLED);
    // Without letter-to-sound the word is spelled.
    rig.source.lts = nullptr;
    rig.setText("hello");
    ASSERT_EQ(rig.next(), -1);
    EXPECT_EQ(rig.utt->words[0].syllables, 5);
}

// Words of the sentences of a text, checked to cover the letters in order
// without gaps or overlaps; returns the letters covered.
size_t lettersCovered(SourceRig &rig, int *sentences)
{
    size_t covered = 0;
    uint32_t expectAt = 0;
    *sentences = 0;
    while (rig.next() == -1) {
        ++*sentences;
        expectFrame(*rig.utt);
        EXPECT_LE(rig.utt->phoneCount, SY_EN_MAX_PHONES);
        EXPECT_LE(rig.utt->syllableCount, SY_EN_MAX_SYLLABLES);
        for (int i = 0; i < rig.utt->wordCount; ++i) {
            const syEnWord &w = rig.utt->words[i];
            EXPECT_EQ(w.text, expectAt) << i;
            expectAt = w.text + w.letters;
            covered += w.letters;
            EXPECT_GT(w.syllables, 0) << i;
        }
        if (*sentences > 100)
            break;
    }
    EXPECT_NE(syEnv_Ok(rig.env), 0);
    return covered;
}

TEST(EnSentenceSource, LongLetterRunsAreCutAndReadWhole)
{
    SourceRig rig;
    // 240 letters: the lattice ends at a cut before its 192nd cell; the
    // letters behind the cut are read by the next step.
    std::string t;
    for (int i = 0; i < 80; ++i)
        t += "cat";
    rig.setText(t);
    int sentences = 0;
    EXPECT_EQ(lettersCovered(rig, &sentences), t.size());
    EXPECT_EQ(sentences, 1);

    // 1,500 letters: more phones than a sentence holds; several sentences.
    std::string longer;
    for (int i = 0; i < 500; ++i)
        longer += "cat";
    rig.setText(longer);
    EXPECT_EQ(lettersCovered(rig, &sentences), longer.size());
    EXPECT_GT(sentences, 1);
}

TEST(EnSentenceSource, RandomTextKeepsTheRecordWithinItsLimits)
{
    // Texts drawn from letters, blanks, separators, tag bytes, apostrophes,
    // hyphens, phone symbols and GBK bytes, in every reading mode: every
    // sentence is framed, within the record, and the text is used up.
    SourceRig rig;
    std::mt19937 rng(20261216);
    const std::string pieces[] = {"cat", "a", "run", "ning", "'s", "-", " ", ",", ".", "#", "*", "[=", "]",
                                  "\xCD", "ai", "IBM", "\xA3\xAC", "\xA1\xA1", "x", "zzzz", "un", "'",
                                  "bcdfghjklmnp", "\x81", "e"};
    for (int round = 0; round < 300; ++round) {
        std::string t;
        const int n = 1 + static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i)
            t += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        rig.setText(t, static_cast<uint8_t>(round % 3));
        int sentences = 0;
        while (rig.next() == -1 && sentences < 1000) {
            ++sentences;
            const syEnUtt &u = *rig.utt;
            expectFrame(u);
            ASSERT_LE(u.phoneCount, SY_EN_MAX_PHONES);
            ASSERT_LE(u.syllableCount, SY_EN_MAX_SYLLABLES);
            ASSERT_LE(u.wordCount, SY_EN_MAX_WORDS);
            for (int s = 3; s < u.syllableCount - 3; ++s)
                ASSERT_LE(u.syllables[s].firstPhone, u.syllables[s + 1].firstPhone) << t;
        }
        ASSERT_LT(sentences, 1000) << t;
        ASSERT_NE(syEnv_Ok(rig.env), 0) << t;
        EXPECT_EQ(rig.utt->textCursor, t.size()) << t;
    }
}

TEST(EnSentenceSource, FailuresGiveNoSentence)
{
    {
        // An arena too full for the lattice: the sentence is given up.
        SourceRig rig;
        rig.setText("cat");
        rig.utt->scratchBase = SY_EN_SCRATCH_BYTES - 100;
        EXPECT_EQ(rig.next(), 0);
        EXPECT_EQ(syEnv_Ok(rig.env), 0);
        rig.env->status = 1;
    }
    {
        // Reads failing under the lexicon.
        SourceRig rig;
        rig.pack.failReads = true;
        rig.setText("cat dog");
        EXPECT_EQ(rig.next(), 0);
        EXPECT_EQ(syEnv_Ok(rig.env), 0);
    }
}

} // namespace
} // namespace navi::speechtest
