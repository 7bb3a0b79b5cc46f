// Prosodic-word grouping and the context measures, on utterance records the
// tests build directly: the text tests of the rule language, the rule
// tester, candidate rules per word (reading mode, breaks, several-syllable
// masks, the sentence's end), the best-path search (groups, single words on
// equal scores), the stress and onsets of joined words, and every context
// measure on one hand-made sentence against counts worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/english/sy_en_ctx.h"
#include "speech/engine/english/sy_en_prosody.h"
#include "speech/engine/english/sy_en_utt.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct FixWord {
    std::string text;
    std::vector<Bytes> syllables; // phones of each syllable
    std::vector<uint8_t> stress;  // one per syllable
    uint8_t breakAfter = 2;       // after the word's last syllable
    uint8_t tag = 1;
};

// An utterance record laid out as the sentence source leaves it: phones 0,
// 252, the words' phones, 253, 0; three sentinel syllables each side (stress
// 255, break 10 after the last leading one and after the last real one);
// break 0 inside a word. The text holds the words separated by blanks.
struct Fixture {
    std::string text;
    std::unique_ptr<syEnUtt> utt = std::make_unique<syEnUtt>();

    explicit Fixture(const std::vector<FixWord> &words)
    {
        syEnUtt &u = *utt;
        u.phones[0] = 0;
        u.phones[1] = SY_EN_PHONE_START;
        u.phoneCount = 2;
        for (int k = 0; k < 3; ++k)
            u.syllables[k].stress = SY_EN_STRESS_SENTINEL;
        u.syllables[2].firstPhone = 1;
        u.syllables[2].breakAfter = SY_EN_BREAK_EDGE;
        u.syllableCount = 3;
        for (const FixWord &fw : words) {
            syEnWord &w = u.words[u.wordCount++];
            if (!text.empty())
                text += ' ';
            w.text = static_cast<uint32_t>(text.size());
            w.letters = static_cast<uint8_t>(fw.text.size());
            text += fw.text;
            w.tag = fw.tag;
            w.syllables = static_cast<uint8_t>(fw.syllables.size());
            w.firstSyllable = static_cast<uint16_t>(u.syllableCount);
            for (size_t k = 0; k < fw.syllables.size(); ++k) {
                syEnSyllable &s = u.syllables[u.syllableCount++];
                s.firstPhone = static_cast<uint16_t>(u.phoneCount);
                s.stress = fw.stress[k];
                s.breakAfter = k + 1 == fw.syllables.size() ? fw.breakAfter : 0;
                s.phraseLabel = SY_EN_NONE;
                for (uint8_t p : fw.syllables[k])
                    u.phones[u.phoneCount++] = p;
            }
        }
        if (u.syllableCount > 3)
            u.syllables[u.syllableCount - 1].breakAfter = SY_EN_BREAK_EDGE;
        for (int k = 0; k < 3; ++k) {
            syEnSyllable &s = u.syllables[u.syllableCount + k];
            s.stress = SY_EN_STRESS_SENTINEL;
            s.firstPhone = static_cast<uint16_t>(u.phoneCount + (k == 0 ? 0 : 1));
        }
        u.syllableCount += 3;
        u.phones[u.phoneCount++] = SY_EN_PHONE_END;
        u.phones[u.phoneCount++] = 0;
    }

    const uint8_t *bytes() const { return reinterpret_cast<const uint8_t *>(text.c_str()); }
    syEnUtt &u() { return *utt; }
    int32_t group() { return syEnProsody_Group(utt.get(), bytes()); }

    // The prosodic words as the texts of their words, e.g. "has a|car".
    std::string prosodicWords() const
    {
        std::string out;
        const syEnUtt &r = *utt;
        for (int32_t p = 0; p < r.pwordCount; ++p) {
            if (p > 0)
                out += '|';
            bool first = true;
            for (int32_t w = 0; w < r.wordCount; ++w) {
                const int32_t s = r.words[w].firstSyllable;
                if (r.words[w].syllables > 0 && s >= r.pwordStarts[p] && s < r.pwordStarts[p + 1]) {
                    if (!first)
                        out += ' ';
                    out += text.substr(r.words[w].text, r.words[w].letters);
                    first = false;
                }
            }
        }
        return out;
    }
};

// Phones of the words the grouping tests use (ŋ is 24, j 25; vowels 27..47).
const std::map<std::string, std::vector<Bytes>> &phoneBook()
{
    static const std::map<std::string, std::vector<Bytes>> book = {
        {"up", {{39, 6}}},        {"and", {{35, 22, 19}}},     {"down", {{19, 30, 22}}},
        {"has", {{9, 35, 15}}},   {"a", {{28}}},               {"car", {{8, 29}}},
        {"as", {{35, 15}}},       {"if", {{42, 5}}},           {"such", {{1, 45, 2}}},
        {"tall", {{7, 39, 23}}},  {"me", {{21, 44}}},          {"most", {{21, 40, 1, 7}}},
        {"many", {{21, 36}, {22, 44}}},                        {"of", {{39, 17}}},
        {"want", {{26, 39, 22, 7}}}, {"you", {{25, 45}}},      {"did", {{19, 42, 19}}},
        {"can", {{8, 35, 22}}},   {"sing", {{1, 42, 24}}},     {"not", {{22, 40, 7}}},
        {"at", {{35, 7}}},        {"all", {{39, 23}}},         {"turn", {{7, 46, 22}}},
        {"left", {{23, 36, 5, 7}}}, {"now", {{22, 30}}},       {"with", {{26, 42, 14}}},
        {"beautiful", {{18, 25, 45}, {7, 42}, {5, 28, 23}}}, {"it", {{42, 7}}},
        {"an", {{28, 22}}},       {"apple", {{35}, {6, 28, 23}}},
    };
    return book;
}

// Words of a sentence from the phone book; "," after a word puts a phrase
// break (4) after it. One-syllable words get stress 1, longer ones primary
// stress on the first syllable.
std::vector<FixWord> sentence(const std::string &s)
{
    std::vector<FixWord> words;
    std::istringstream in(s);
    std::string token;
    while (in >> token) {
        FixWord w;
        if (token.back() == ',') {
            token.pop_back();
            w.breakAfter = SY_EN_BREAK_PHRASE;
        }
        std::string key = token;
        for (char &c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        w.text = token;
        w.syllables = phoneBook().at(key);
        for (size_t k = 0; k < w.syllables.size(); ++k)
            w.stress.push_back(w.syllables.size() == 1 ? SY_EN_STRESS_ONESYL
                                                       : (k == 0 ? SY_EN_STRESS_PRIMARY : SY_EN_STRESS_LIGHT));
        words.push_back(w);
    }
    return words;
}

int ruleIndex(const syEnRule *r) { return r == nullptr ? -1 : static_cast<int>(r - syEnRules); }

// ---- rule language ----

TEST(EnRuleText, EqualsAndListsCompareWholeItemsIgnoringCase)
{
    struct Case {
        std::string data;
        const char *pattern;
        int32_t equals;
        int32_t inList;
    };
    const Case cases[] = {
        {"up", "up", -1, -1},
        {"UP", "up 1b#and", -1, -1},        // the pattern ends at a blank
        {"Up", "uP", -1, -1},
        {"u", "up", 0, 0},                  // a prefix is not equal
        {"upper", "up", 0, 0},              // nor is a longer word
        {"can't", "can't`can", 0, -1},      // "`" belongs to the item for an equality
        {"can", "am`shall`can't`can`won't", 0, -1},
        {"won't", "am`shall`can't`can`won't 1b{you`i", 0, -1},
        {"you", "am`shall 1b{you`i", 0, 0}, // items after the blank are another term
        {"", "", -1, -1},
        {"", "up", 0, 0},
        {"i", "you`i", 0, -1},
    };
    for (const Case &c : cases) {
        const Bytes d(c.data.begin(), c.data.end());
        const uint8_t *p = d.empty() ? reinterpret_cast<const uint8_t *>("") : d.data();
        EXPECT_EQ(syEnRule_Equals(p, static_cast<int32_t>(d.size()), c.pattern), c.equals)
            << c.data << " / " << c.pattern;
        EXPECT_EQ(syEnRule_InList(p, static_cast<int32_t>(d.size()), c.pattern), c.inList)
            << c.data << " / " << c.pattern;
    }
}

TEST(EnRuleTest, TermsOverWordsTagsAndSyllables)
{
    Fixture f(sentence("Turn UP and down now"));
    // Tags outside the tagger's range, so that the tag terms can hold.
    f.u().words[2].tag = 'E';
    f.u().words[3].tag = 'i';
    struct Case {
        const char *rule;
        int32_t word;
        int32_t holds;
    };
    const Case cases[] = {
        {"0b#up 1b#and 2b#down", 1, -1},
        {"0b#up 1b#and 2b#down", 0, 0},
        {"0b#up 1b#and 2b#now", 1, 0},
        {"0b{down`up 1b{or`and", 1, -1},
        {"0y<2 1y<2", 1, -1},
        {"0y<1", 1, 0},            // one syllable is not below 1
        {"1XE", 1, -1},            // tag byte equals "E"
        {"1XF", 1, 0},
        {"0x{it`i`us", 3, -1},     // tag "i" as a one-character text
        {"0x{I", 3, -1},           // compared case-insensitively
        {"0x{YZ[\\]E", 2, 0},      // one item of six characters, not a set
        {"0x{a", 0, 0},            // tag byte 1
        {"1y<3", 1, -1},
        {"1p<3", 1, 0},            // "p" is no operand
        {"1q#and", 1, 0},
        {"3b#now", 1, -1},
        {"4b#now", 1, 0},          // past the sentence
        {"0XE", 5, 0},             // past the sentence
        {"", 1, -1},               // no terms: nothing fails
        {"b#up", 1, 0},            // no word digit
    };
    for (const Case &c : cases)
        EXPECT_EQ(syEnRule_Test(c.rule, f.utt.get(), f.bytes(), c.word), c.holds) << c.rule << " @" << c.word;
    // A tag byte of 0 fails an "x" term whatever the list.
    f.u().words[3].tag = 0;
    EXPECT_EQ(syEnRule_Test("0x{it`i`us", f.utt.get(), f.bytes(), 3), 0);
}

TEST(EnRuleTest, TagRulesNeverHoldWithTaggerTags)
{
    // The compiled rules with tag terms name characters outside the tags
    // 0..33; whatever tags the words carry, these rules never hold.
    Fixture f(sentence("it it a an an it"));
    const int tagRules[] = {2, 5, 8, 9, 10, 11, 12};
    for (int tag = 0; tag < 34; ++tag) {
        for (int32_t w = 0; w < f.u().wordCount; ++w)
            f.u().words[w].tag = static_cast<uint8_t>(tag);
        for (int r : tagRules) {
            for (int32_t w = 0; w < f.u().wordCount; ++w)
                EXPECT_EQ(syEnRule_Test(syEnRules[r].text, f.utt.get(), f.bytes(), w), 0) << r << " tag " << tag;
        }
    }
    // The rule with a "p" term fails even when its tag terms are made to
    // hold: its other terms, alone, do hold.
    Fixture g(sentence("it it it"));
    g.u().words[1].tag = 'E';
    g.u().words[0].tag = 'Y';
    EXPECT_EQ(syEnRule_Test(syEnRules[12].text, g.utt.get(), g.bytes(), 0), 0);
    EXPECT_EQ(syEnRule_Test("1XE 1y<3", g.utt.get(), g.bytes(), 0), -1);
}

// ---- candidates ----

TEST(EnProsodyCandidates, SlotsBySpanAndTheConditionsThatBlockThem)
{
    struct Case {
        const char *what;
        std::string text;
        int32_t word;
        int slot0;
        int slot1;
        uint8_t mode = 0;
        int longWord = -1; // this word gets a second syllable
    };
    const Case cases[] = {
        {"three-word rule", "turn up and down now", 1, -1, 0},
        {"two-word rule", "has a car", 0, 6, -1},
        {"reading mode 1", "has a car", 0, -1, -1, 1},
        {"break after the first word", "has, a car", 0, -1, -1},
        {"break after the second word", "has a, car", 0, 6, -1},
        {"last word", "turn has", 1, -1, -1},
        {"three-word rule cut by the sentence end", "turn up and", 1, -1, -1},
        {"as ... as", "as tall as me", 0, -1, 3},
        {"first rule wins its slot", "as if", 0, 14, -1},
        {"several syllables before of", "many of them", 0, 4, -1},
        {"want you", "want you", 0, 7, -1},
        // Several-syllable words against the rules' masks.
        {"two-syllable if", "as if", 0, -1, -1, 0, 1},
        {"two-syllable third word", "turn up and down now now now", 1, -1, -1, 0, 3},
        // A third word among the last two is not looked at.
        {"two-syllable third word at the end", "up and down now", 0, -1, 0, 0, 2},
    };
    // The phone book lacks "them": give it one syllable.
    for (const Case &c : cases) {
        std::string t = c.text;
        std::vector<FixWord> words;
        if (t == "many of them") {
            words = sentence("many of");
            words.push_back(sentence("me")[0]);
            words.back().text = "them";
        } else {
            words = sentence(t);
        }
        if (c.longWord >= 0) {
            words[c.longWord].syllables.push_back({7, 42});
            words[c.longWord].stress.push_back(SY_EN_STRESS_LIGHT);
        }
        Fixture f(words);
        f.u().readingMode = c.mode;
        const syEnRule *out[3] = {syEnRules, syEnRules, syEnRules};
        const int32_t n = syEnProsody_Candidates(f.utt.get(), f.bytes(), c.word, out);
        EXPECT_EQ(ruleIndex(out[0]), c.slot0) << c.what;
        EXPECT_EQ(ruleIndex(out[1]), c.slot1) << c.what;
        EXPECT_EQ(out[2], nullptr) << c.what;
        EXPECT_EQ(n, (c.slot0 >= 0) + (c.slot1 >= 0)) << c.what;
    }
}

// ---- grouping ----

TEST(EnProsodyGroup, GroupsChosenByTheBestPath)
{
    struct Case {
        std::string text;
        std::string groups;
        uint8_t mode = 0;
    };
    const Case cases[] = {
        {"turn up and down now", "turn|up and down|now"},
        {"has a car", "has a|car"},
        {"has a car", "has|a|car", 1},
        {"has, a car", "has|a|car"},
        {"not at all", "not at all"},
        {"turn not at all", "turn|not at all"},
        // "as tall as": the first two words stay apart, the third joins the second.
        {"as tall as me", "as|tall as|me"},
        // Equal scores: "such as" and "as if" are worth 100 each; the single
        // word at the end keeps the score of "such as", so "as if" loses.
        {"such as if", "such as|if"},
        {"as if", "as if"},
        {"many of them", "many of|them"},
        {"beautiful", "beautiful"},
    };
    for (const Case &c : cases) {
        std::vector<FixWord> words;
        if (c.text == "many of them") {
            words = sentence("many of");
            words.push_back(sentence("me")[0]);
            words.back().text = "them";
        } else {
            words = sentence(c.text);
        }
        Fixture f(words);
        f.u().readingMode = c.mode;
        EXPECT_EQ(f.group(), -1) << c.text;
        EXPECT_EQ(f.prosodicWords(), c.groups) << c.text;
        // Starts run from the first to one past the last real syllable.
        EXPECT_EQ(f.u().pwordStarts[0], 3) << c.text;
        EXPECT_EQ(f.u().pwordStarts[f.u().pwordCount], f.u().syllableCount - 3) << c.text;
        EXPECT_EQ(f.u().scratchCursor, 0u) << c.text;
    }
}

TEST(EnProsodyGroup, StressOfSeparateAndJoinedWords)
{
    {
        // 0x0F: every word of "up and down" keeps (takes) primary stress.
        Fixture f(sentence("turn up and down now"));
        f.group();
        const syEnUtt &u = f.u();
        EXPECT_EQ(u.syllables[3].stress, SY_EN_STRESS_ONESYL); // "turn" untouched
        EXPECT_EQ(u.syllables[4].stress, SY_EN_STRESS_PRIMARY);
        EXPECT_EQ(u.syllables[5].stress, SY_EN_STRESS_PRIMARY);
        EXPECT_EQ(u.syllables[6].stress, SY_EN_STRESS_PRIMARY);
        EXPECT_EQ(u.syllables[7].stress, SY_EN_STRESS_ONESYL);
    }
    {
        // 0x11 on "as tall as": "tall" (bit 0) takes primary stress, the
        // joined "as" (bit 1 clear) becomes light; the first "as" stays.
        Fixture f(sentence("as tall as me"));
        f.group();
        EXPECT_EQ(f.u().syllables[3].stress, SY_EN_STRESS_ONESYL);
        EXPECT_EQ(f.u().syllables[4].stress, SY_EN_STRESS_PRIMARY);
        EXPECT_EQ(f.u().syllables[5].stress, SY_EN_STRESS_LIGHT);
    }
    {
        // 0x01 on "many of": "many" has bit 0 but two syllables, so it keeps
        // its stress; "of" (bit 1 clear) becomes light.
        std::vector<FixWord> words = sentence("many of");
        words[0].stress = {SY_EN_STRESS_SECOND, SY_EN_STRESS_LIGHT};
        Fixture f(words);
        f.group();
        EXPECT_EQ(f.prosodicWords(), "many of");
        EXPECT_EQ(f.u().syllables[3].stress, SY_EN_STRESS_SECOND);
        EXPECT_EQ(f.u().syllables[5].stress, SY_EN_STRESS_LIGHT);
    }
    {
        // Single words keep everything.
        Fixture f(sentence("has a car"));
        f.u().readingMode = 1;
        f.group();
        EXPECT_EQ(f.u().syllables[3].stress, SY_EN_STRESS_ONESYL);
        EXPECT_EQ(f.u().syllables[4].stress, SY_EN_STRESS_ONESYL);
        EXPECT_EQ(f.u().syllables[3].breakAfter, 2);
        EXPECT_EQ(f.u().syllables[4].firstPhone, 5);
    }
}

TEST(EnProsodyGroup, JoinedWordsTakeTheConsonantBeforeTheirVowel)
{
    struct Case {
        std::string text;
        int32_t joinedSyllable; // the joined word's (first) syllable
        int32_t phonesBefore;   // first phone of that syllable before grouping
        int32_t phonesAfter;
    };
    // Phones start at 2 behind 0 and 252.
    const Case cases[] = {
        {"has a", 4, 5, 4},     // z moves in before the vowel of "a"
        {"want you", 4, 6, 5},  // t moves in before j
        {"did you", 4, 5, 4},   // d moves in before j
        {"can you", 4, 5, 5},   // n stays before j
        {"up and down", 4, 4, 3}, // p moves in before the vowel of "and"
        {"up and down", 5, 7, 7}, // d before d: no move
        {"as tall as", 5, 7, 6},  // l moves into the joined "as"
    };
    for (const Case &c : cases) {
        Fixture f(sentence(c.text));
        ASSERT_EQ(f.u().syllables[c.joinedSyllable].firstPhone, c.phonesBefore) << c.text;
        f.group();
        EXPECT_EQ(f.u().syllables[c.joinedSyllable].firstPhone, c.phonesAfter) << c.text;
        EXPECT_EQ(f.u().syllables[c.joinedSyllable - 1].breakAfter, 1) << c.text;
    }
    {
        // ŋ never moves: "sing" read as if it were "has" in a two-word group.
        std::vector<FixWord> words = sentence("has a");
        words[0].syllables = phoneBook().at("sing");
        Fixture f(words);
        f.group();
        EXPECT_EQ(f.prosodicWords(), "has a");
        EXPECT_EQ(f.u().syllables[4].firstPhone, 5);
        EXPECT_EQ(f.u().syllables[3].breakAfter, 1);
    }
}

TEST(EnProsodyGroup, EdgeRecords)
{
    {
        // No words: no prosodic word, the end marker at the first real syllable.
        Fixture f(std::vector<FixWord>{});
        EXPECT_EQ(f.group(), -1);
        EXPECT_EQ(f.u().pwordCount, 0);
        EXPECT_EQ(f.u().pwordStarts[0], 3);
    }
    {
        // Words without syllables (as after a clause pause) make none.
        std::vector<FixWord> words = sentence("has a car");
        FixWord empty;
        words.insert(words.begin() + 1, empty);
        Fixture f(words);
        f.group();
        EXPECT_EQ(f.prosodicWords(), "has|a|car");
        EXPECT_EQ(f.u().pwordCount, 3);
    }
    {
        // No room in the arena for the search table: nothing is written.
        Fixture f(sentence("has a car"));
        f.u().scratchCursor = SY_EN_SCRATCH_BYTES - 8;
        f.u().pwordCount = 77;
        EXPECT_EQ(f.group(), 0);
        EXPECT_EQ(f.u().pwordCount, 77);
        EXPECT_EQ(f.u().scratchCursor, SY_EN_SCRATCH_BYTES - 8);
    }
    {
        // A word claiming more syllables than the record holds: the prosodic
        // words still end at the last real syllable.
        Fixture f(sentence("has a car"));
        f.u().words[2].syllables = 200;
        f.group();
        EXPECT_EQ(f.u().pwordStarts[f.u().pwordCount], f.u().syllableCount - 3);
    }
}

TEST(EnProsodyGroup, RandomRecordsStayInsideTheRecord)
{
    // Records whose counts, syllables, breaks, starts and first phones are
    // random (the words' texts stay inside the text): grouping writes
    // increasing starts that end at the last real syllable, and no measure
    // reads outside the record (the address sanitizer watches).
    std::mt19937 rng(47);
    const std::vector<std::string> vocabulary = {"up", "and", "down", "has", "a", "as", "if", "such", "of",
                                                 "not", "at", "all", "want", "you", "can", "x"};
    std::string text;
    std::vector<uint32_t> offsets;
    for (const std::string &w : vocabulary) {
        offsets.push_back(static_cast<uint32_t>(text.size()));
        text += w + " ";
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.c_str());
    for (int round = 0; round < 1500; ++round) {
        auto u = std::make_unique<syEnUtt>();
        u->wordCount = static_cast<int32_t>(rng() % (SY_EN_MAX_WORDS + 3)) - 1;
        u->syllableCount = static_cast<int32_t>(rng() % (SY_EN_MAX_SYLLABLES + 8)) - 2;
        u->phoneCount = static_cast<int32_t>(rng() % (SY_EN_MAX_PHONES + 8)) - 2;
        u->pwordCount = static_cast<int32_t>(rng() % (SY_EN_MAX_PWORDS + 4)) - 2;
        u->readingMode = static_cast<uint8_t>(rng() % 3);
        for (int32_t w = 0; w < SY_EN_MAX_WORDS; ++w) {
            const size_t v = rng() % vocabulary.size();
            u->words[w].text = offsets[v];
            u->words[w].letters = static_cast<uint8_t>(vocabulary[v].size());
            u->words[w].syllables = static_cast<uint8_t>(rng() % 8 == 0 ? rng() % 256 : rng() % 3);
            u->words[w].firstSyllable = static_cast<uint16_t>(rng() % 400);
            u->words[w].tag = static_cast<uint8_t>(rng() % 256);
        }
        for (int32_t k = 0; k < SY_EN_MAX_SYLLABLES; ++k) {
            u->syllables[k].breakAfter = static_cast<uint8_t>(rng() % 12);
            u->syllables[k].stress = static_cast<uint8_t>(rng() % 12);
            u->syllables[k].firstPhone = static_cast<uint16_t>(rng() % 1000);
            u->syllables[k].syllableLabel = static_cast<uint8_t>(rng() % 2);
        }
        for (int32_t k = 0; k < SY_EN_MAX_PWORDS; ++k)
            u->pwordStarts[k] = static_cast<uint16_t>(rng() % 400);
        for (int32_t k = 0; k < SY_EN_MAX_PHONES; ++k)
            u->phones[k] = static_cast<uint8_t>(rng() % 256);

        int32_t sink = 0;
        for (int32_t i = -1; i <= SY_EN_MAX_PWORDS; ++i) {
            sink += syEnCtx_BreakAfterWord(u.get(), i) + syEnCtx_MajorAfterProsodicWord(u.get(), i) +
                    syEnCtx_ProsodicWordLength(u.get(), i) + syEnCtx_BreakBeforeProsodicWord(u.get(), i) +
                    syEnCtx_BreakAfterProsodicWord(u.get(), i);
        }
        for (int32_t s = -2; s < SY_EN_MAX_SYLLABLES + 2; s += 1 + static_cast<int32_t>(rng() % 5)) {
            const int32_t level = static_cast<int32_t>(rng() % 12);
            int32_t label = 0;
            sink += syEnCtx_BreakBefore(u.get(), s) + syEnCtx_BreakAfter(u.get(), s) +
                    syEnCtx_WordOfSyllable(u.get(), s) + syEnCtx_PhraseLength(u.get(), s, level) +
                    syEnCtx_WordsInPhrase(u.get(), s, level) + syEnCtx_Nucleus(u.get(), s) +
                    syEnCtx_StressedBefore(u.get(), s) + syEnCtx_LabelledBefore(u.get(), s) +
                    syEnCtx_StressedAfter(u.get(), s) + syEnCtx_PhrasesInMajor(u.get(), s) +
                    syEnCtx_PhrasesBefore(u.get(), s) + syEnCtx_LabelledInPhrase(u.get(), s, level) +
                    syEnCtx_PhraseEnd(u.get(), s * 3, &label) + syEnCtx_SyllableOfPhone(u.get(), s * 3);
        }
        (void)sink;

        ASSERT_EQ(syEnProsody_Group(u.get(), bytes), -1);
        const int32_t sc = u->syllableCount;
        const int32_t end = sc >= 6 && sc <= SY_EN_MAX_SYLLABLES ? sc - 3 : 3;
        ASSERT_GE(u->pwordCount, 0);
        ASSERT_LT(u->pwordCount, SY_EN_MAX_PWORDS);
        EXPECT_EQ(u->pwordStarts[u->pwordCount], end);
        for (int32_t p = 0; p < u->pwordCount; ++p) {
            EXPECT_GE(u->pwordStarts[p], 3);
            EXPECT_LT(u->pwordStarts[p], u->pwordStarts[p + 1]);
        }
    }
}

// ---- context measures ----

// "turn left, into the city, and again": ten real syllables s3..s12.
//   s3 turn  (stress 1)  break 2
//   s4 left  (1)  break 4      label 1, phrase label 0
//   s5 in    (10) break 0      label 1
//   s6 to    (9)  break 2
//   s7 the   (0)  break 2
//   s8 ci    (10) break 0      label 1
//   s9 ty    (0)  break 8      phrase label 1
//   s10 and  (0)  break 2
//   s11 a    (0)  break 0
//   s12 gain (10) break 10     label 1, phrase label 1
// Prosodic words: turn | left | into the | city | and again.
// Phones: 0 0, 1 252, s3 2-4, s4 5-8, s5 9-10, s6 11-12, s7 13-14,
// s8 15-16, s9 17-18, s10 19-21, s11 22, s12 23-25, 26 253, 27 0.
Fixture measureFixture()
{
    std::vector<FixWord> words = {
        {"turn", {{7, 46, 22}}, {1}, 2},
        {"left", {{23, 36, 5, 7}}, {1}, 4},
        {"into", {{42, 22}, {7, 45}}, {10, 9}, 2},
        {"the", {{14, 28}}, {0}, 2},
        {"city", {{1, 42}, {7, 44}}, {10, 0}, 8},
        {"and", {{35, 22, 19}}, {0}, 2},
        {"again", {{28}, {20, 37, 22}}, {0, 10}, 10},
    };
    Fixture f(words);
    syEnUtt &u = f.u();
    for (int s : {4, 5, 8, 12})
        u.syllables[s].syllableLabel = 1;
    u.syllables[4].phraseLabel = 0;
    u.syllables[9].phraseLabel = 1;
    u.syllables[12].phraseLabel = 1;
    const uint16_t starts[] = {3, 4, 5, 8, 10, 13};
    u.pwordCount = 5;
    for (int i = 0; i < 6; ++i)
        u.pwordStarts[i] = starts[i];
    return f;
}

TEST(EnCtx, FixtureIsLaidOutAsDescribed)
{
    Fixture f = measureFixture();
    const syEnUtt &u = f.u();
    ASSERT_EQ(u.syllableCount, 16);
    ASSERT_EQ(u.phoneCount, 28);
    ASSERT_EQ(u.syllables[12].firstPhone, 23);
    ASSERT_EQ(u.syllables[13].firstPhone, 26);
    ASSERT_EQ(u.phones[26], SY_EN_PHONE_END);
}

TEST(EnCtx, WordAndProsodicWordMeasures)
{
    Fixture f = measureFixture();
    const syEnUtt *u = f.utt.get();
    // Word: break after its last syllable above 3.
    const int32_t breakAfterWord[] = {0, 1, 0, 0, 1, 0, -1};
    for (int32_t w = 0; w < 7; ++w)
        EXPECT_EQ(syEnCtx_BreakAfterWord(u, w), breakAfterWord[w]) << w;
    EXPECT_EQ(syEnCtx_BreakAfterWord(u, 7), -1);
    EXPECT_EQ(syEnCtx_BreakAfterWord(u, -1), -1);

    // Prosodic words turn | left | into the | city | and again.
    const int32_t major[] = {0, 0, 0, 1, 1};
    const int32_t length[] = {1, 1, 3, 2, 2}; // the last one is followed by 253
    const int32_t before[] = {10, 2, 4, 2, 8};
    const int32_t after[] = {2, 4, 2, 8, 10};
    for (int32_t p = 0; p < 5; ++p) {
        EXPECT_EQ(syEnCtx_MajorAfterProsodicWord(u, p), major[p]) << p;
        EXPECT_EQ(syEnCtx_ProsodicWordLength(u, p), length[p]) << p;
        EXPECT_EQ(syEnCtx_BreakBeforeProsodicWord(u, p), before[p]) << p;
        EXPECT_EQ(syEnCtx_BreakAfterProsodicWord(u, p), after[p]) << p;
    }
    for (int32_t p : {-1, 5, 99}) {
        EXPECT_EQ(syEnCtx_MajorAfterProsodicWord(u, p), -1) << p;
        EXPECT_EQ(syEnCtx_ProsodicWordLength(u, p), 0) << p;
        EXPECT_EQ(syEnCtx_BreakBeforeProsodicWord(u, p), 10) << p;
        EXPECT_EQ(syEnCtx_BreakAfterProsodicWord(u, p), 10) << p;
    }

    // A word after the last one (the empty words behind a clause pause)
    // makes the last real word an inner one; a word without syllables
    // gives -1.
    Fixture g = measureFixture();
    g.u().wordCount = 8;
    g.u().words[7] = syEnWord{};
    EXPECT_EQ(syEnCtx_BreakAfterWord(g.utt.get(), 6), 1);
    EXPECT_EQ(syEnCtx_BreakAfterWord(g.utt.get(), 7), -1);
    // A sentinel phone (a pause) opening the syllable after a prosodic word.
    g.u().phones[9] = SY_EN_PHONE_PAUSE;
    EXPECT_EQ(syEnCtx_ProsodicWordLength(g.utt.get(), 1), 0);
    EXPECT_EQ(syEnCtx_ProsodicWordLength(g.utt.get(), 0), 1);
}

TEST(EnCtx, SyllableBreaksWordsAndNuclei)
{
    Fixture f = measureFixture();
    const syEnUtt *u = f.utt.get();
    struct Row {
        int32_t s;
        int32_t before, after, word, nucleus;
    };
    const Row rows[] = {
        {0, 10, 10, -1, 0},   {2, 10, 10, -1, 0},  {3, 10, 2, 0, 46},  {4, 2, 4, 1, 36},
        {5, 4, 0, 2, 42},     {6, 0, 2, 2, 45},    {7, 2, 2, 3, 28},   {8, 2, 0, 4, 42},
        {9, 0, 8, 4, 44},     {10, 8, 2, 5, 35},   {11, 2, 0, 6, 28},  {12, 0, 10, 6, 37},
        {13, 10, 10, -1, 0},  {15, 10, 10, -1, 0}, {99, 10, 10, -1, 0}, {-4, 10, 10, -1, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(syEnCtx_BreakBefore(u, r.s), r.before) << r.s;
        EXPECT_EQ(syEnCtx_BreakAfter(u, r.s), r.after) << r.s;
        EXPECT_EQ(syEnCtx_WordOfSyllable(u, r.s), r.word) << r.s;
        EXPECT_EQ(syEnCtx_Nucleus(u, r.s), r.nucleus) << r.s;
    }
    // The edges give 10 even when the record says otherwise.
    Fixture g = measureFixture();
    g.u().syllables[2].breakAfter = 3;
    g.u().syllables[12].breakAfter = 5;
    EXPECT_EQ(syEnCtx_BreakBefore(g.utt.get(), 3), 10);
    EXPECT_EQ(syEnCtx_BreakAfter(g.utt.get(), 12), 10);
    // A syllable without a vowel has no nucleus.
    g.u().phones[22] = 7;
    EXPECT_EQ(syEnCtx_Nucleus(g.utt.get(), 11), 0);
}

TEST(EnCtx, DistancesAndWordsInPhrases)
{
    Fixture f = measureFixture();
    const syEnUtt *u = f.utt.get();
    // Boundaries at level 4: after s2, s4, s9, s12; at level 8: s2, s9, s12;
    // at level 2: s2, s3, s4, s6, s7, s9, s10, s12.
    struct Row {
        int32_t s, level;
        int32_t toNext, fromPrevious, length, words;
    };
    const Row rows[] = {
        {3, 4, 1, 1, 2, 2},  {4, 4, 0, 2, 2, 2},  {5, 4, 4, 1, 5, 3},  {6, 4, 3, 2, 5, 3},
        {9, 4, 0, 5, 5, 3},  {10, 4, 2, 1, 3, 2}, {12, 4, 0, 3, 3, 2}, {3, 8, 6, 1, 7, 5},
        {11, 8, 1, 2, 3, 2}, {5, 2, 1, 1, 2, 1},  {7, 2, 0, 1, 1, 1},  {11, 2, 1, 1, 2, 1},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(syEnCtx_StepsToNext(u, r.s, r.level), r.toNext) << r.s << "/" << r.level;
        EXPECT_EQ(syEnCtx_StepsFromPrevious(u, r.s, r.level), r.fromPrevious) << r.s << "/" << r.level;
        EXPECT_EQ(syEnCtx_PhraseLength(u, r.s, r.level), r.length) << r.s << "/" << r.level;
        EXPECT_EQ(syEnCtx_WordsInPhrase(u, r.s, r.level), r.words) << r.s << "/" << r.level;
    }
    for (int32_t s : {-1, 16, 400}) {
        EXPECT_EQ(syEnCtx_PhraseLength(u, s, 4), 0) << s;
        EXPECT_EQ(syEnCtx_WordsInPhrase(u, s, 4), 0) << s;
    }
}

TEST(EnCtx, StressAndLabelCounts)
{
    Fixture f = measureFixture();
    const syEnUtt *u = f.utt.get();
    // Stress 9/10 at s5, s6, s8, s12 (stress 1 does not count); labels 1 at
    // s4, s5, s8, s12; phrase breaks (> 3) at s4, s9, s12; major at s9, s12.
    struct Row {
        int32_t s;
        int32_t stressedBefore, labelledBefore, stressedAfter, phrasesInMajor, phrasesBefore, labelled4, labelled8;
    };
    const Row rows[] = {
        {3, 0, 0, 0, 2, 1, 1, 3},  {4, 0, 1, 0, 2, 1, 1, 3},  {5, 1, 1, 3, 2, 1, 2, 3},
        {6, 2, 1, 2, 2, 1, 2, 3},  {7, 2, 1, 1, 2, 1, 2, 3},  {9, 3, 2, 0, 2, 2, 2, 3},
        {10, 0, 0, 1, 1, 1, 1, 1}, {11, 0, 0, 1, 1, 1, 1, 1}, {12, 1, 1, 1, 1, 1, 1, 1},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(syEnCtx_StressedBefore(u, r.s), r.stressedBefore) << r.s;
        EXPECT_EQ(syEnCtx_LabelledBefore(u, r.s), r.labelledBefore) << r.s;
        EXPECT_EQ(syEnCtx_StressedAfter(u, r.s), r.stressedAfter) << r.s;
        EXPECT_EQ(syEnCtx_PhrasesInMajor(u, r.s), r.phrasesInMajor) << r.s;
        EXPECT_EQ(syEnCtx_PhrasesBefore(u, r.s), r.phrasesBefore) << r.s;
        EXPECT_EQ(syEnCtx_LabelledInPhrase(u, r.s, 4), r.labelled4) << r.s;
        EXPECT_EQ(syEnCtx_LabelledInPhrase(u, r.s, 8), r.labelled8) << r.s;
    }
    EXPECT_EQ(syEnCtx_LabelledInPhrase(u, 5, 2), 1); // s5..s6
    EXPECT_EQ(syEnCtx_LabelledInPhrase(u, 7, 2), 0); // s7 alone
}

TEST(EnCtx, PhonesToSyllablesAndPhraseEnds)
{
    Fixture f = measureFixture();
    const syEnUtt *u = f.utt.get();
    struct Row {
        int32_t phone;
        int32_t syllable;
        int32_t end;
        int32_t label;
    };
    const Row rows[] = {
        {2, 3, 9, 0},    {4, 3, 9, 0},   {8, 4, 9, 0},   {9, 5, 19, 1},  {18, 9, 19, 1},
        {19, 10, 26, 1}, {25, 12, 26, 1}, // the last real phone
        {1, -1, 9, 0},   {0, -1, 9, 0},  {-7, -1, 9, 0}, // clamped to phone 2
        {26, -1, 26, 1}, {27, -1, 26, 1}, {500, -1, 26, 1}, // clamped to phone 25
    };
    for (const Row &r : rows) {
        EXPECT_EQ(syEnCtx_SyllableOfPhone(u, r.phone), r.syllable) << r.phone;
        int32_t label = -5;
        EXPECT_EQ(syEnCtx_PhraseEnd(u, r.phone, &label), r.end) << r.phone;
        EXPECT_EQ(label, r.label) << r.phone;
    }
    EXPECT_EQ(syEnCtx_PhraseEnd(u, 10, nullptr), 19);
    // A phone outside the real syllables is returned as it is (after
    // clamping), the label left alone.
    Fixture g = measureFixture();
    g.u().syllables[3].firstPhone = 3;
    int32_t label = -5;
    EXPECT_EQ(syEnCtx_PhraseEnd(g.utt.get(), 2, &label), 2);
    EXPECT_EQ(label, -5);
    // An empty record.
    syEnUtt empty{};
    EXPECT_EQ(syEnCtx_SyllableOfPhone(&empty, 0), -1);
    EXPECT_EQ(syEnCtx_PhraseEnd(&empty, 5, &label), 2);
    EXPECT_EQ(syEnCtx_PhraseLength(&empty, 0, 4), 0);
    EXPECT_EQ(syEnCtx_BreakAfterWord(&empty, 0), -1);
}

} // namespace
