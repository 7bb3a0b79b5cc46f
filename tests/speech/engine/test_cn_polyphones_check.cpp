// The shipped polyphone rules on the shipped data.
//
//   - the hand-written table data/speech/cn-polyphones-check.txt: every
//     sentence goes through the whole engine over the data set's XiaoYan pack
//     (as a text without a prosody tag, so the part-of-speech tagging, the
//     polyphone rules, merging, breaks and the tone rules all run) into the
//     recording back end, and each listed character must carry the listed
//     reading after the tone rules;
//   - the rule source data/speech/cn-polyphones.txt against the lexicon the
//     pack carries, read through the engine's lexicon queries: a character's
//     reading alone is one of its candidates (a reading outside the list
//     would become the first candidate whenever the key is hit), every
//     candidate is a reading the lexicon knows for the character, and every
//     word a rule names as a neighbour is a lexicon word (rules test the
//     segmentation's words, so a word the lexicon lacks never matches).
#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/cn_heard.h"
#include "tests/speech/engine/proc_rig.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/irf/polysrc.h"

namespace {

using navi::fake::speechback::Sentence;
using navi::speechtest::dataSetPackPath;
using navi::speechtest::readFileBytes;
using navi::speechtest::TextRig;

std::string readText(const std::string &path)
{
    const std::vector<uint8_t> b = readFileBytes(path);
    return std::string(b.begin(), b.end());
}

// The engine and the text helpers the Chinese suites share (cn_heard.h).
using namespace navi::speechtest::cn;

// ---- Readings ----

// A Mandarin reading as the back end sees it: initial and final codes of the
// syllable table and the tone digit 1..5 (0 in an expectation: any tone).
struct Reading {
    uint8_t initial = 0xFF;
    uint8_t final_ = 0xFF;
    uint8_t tone = 0;

    bool matches(const Reading &heard) const
    {
        return initial == heard.initial && final_ == heard.final_ && (tone == 0 || tone == heard.tone);
    }
};

// "wei4", "de5", "de" (neutral), "zhao*" (any tone); ü as v or ü. False for
// a syllable the table lacks.
bool parseReading(std::string s, Reading *out)
{
    const WrittenSyllable w = readPinyin(std::move(s));
    if (w.form.empty() || w.row == SY_CN_NONE)
        return false;
    phonesOfRow(w.row, &out->initial, &out->final_);
    out->tone = static_cast<uint8_t>(w.digit);
    return true;
}

std::string spell(const Reading &r)
{
    return formOfPhones(r.initial, r.final_) + (r.tone == 0 ? std::string("*") : std::to_string(r.tone));
}

// ---- The table ----

// One expectation: occurrence `nth` (1-based) of character `character` in
// the sentence reads `reading`.
struct Expect {
    std::string character;
    unsigned nth = 1;
    std::string pinyin;
    Reading reading;
};

struct Line {
    unsigned number = 0;
    std::string sentence;
    std::vector<Expect> expects;
};

// Parses the table; a malformed line is a failure of its own (reported with
// its number) and is left out.
std::vector<Line> checkTable()
{
    std::vector<Line> out;
    std::istringstream in(readText(std::string(NAVI_SOURCE_DIR) + "/data/speech/cn-polyphones-check.txt"));
    unsigned number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        // '#' also marks an occurrence ("数#2="): a comment starts at a '#'
        // that opens a field.
        for (size_t hash = text.find('#'); hash != std::string::npos; hash = text.find('#', hash + 1))
            if (hash == 0 || text[hash - 1] == ' ' || text[hash - 1] == '\t') {
                text.resize(hash);
                break;
            }
        std::istringstream fields(text);
        Line line;
        line.number = number;
        if (!(fields >> line.sentence))
            continue;
        bool good = true;
        for (std::string f; fields >> f;) {
            const size_t eq = f.find('=');
            Expect e;
            std::string left = eq == std::string::npos ? std::string() : f.substr(0, eq);
            e.pinyin = eq == std::string::npos ? std::string() : f.substr(eq + 1);
            if (const size_t at = left.find('#'); at != std::string::npos) {
                e.nth = static_cast<unsigned>(std::atoi(left.c_str() + at + 1));
                left.resize(at);
            }
            e.character = left;
            const std::vector<std::string> chars = characters(line.sentence);
            unsigned seen = 0;
            for (const std::string &c : chars)
                seen += c == e.character ? 1u : 0u;
            if (characters(left).size() != 1 || e.nth == 0 || e.nth > seen || !parseReading(e.pinyin, &e.reading)) {
                ADD_FAILURE() << "cn-polyphones-check.txt line " << number << ": bad field " << f;
                good = false;
                continue;
            }
            line.expects.push_back(e);
        }
        if (line.expects.empty()) {
            ADD_FAILURE() << "cn-polyphones-check.txt line " << number << ": no expectation";
            good = false;
        }
        if (good)
            out.push_back(line);
    }
    return out;
}

// ---- The engine ----

struct Heard {
    std::vector<std::string> chars;   // UTF-8; a Latin slot its letter
    std::vector<Reading> readings;
};

// The engine over the data set's Mandarin pack (speaker 3, UTF-8, Chinese).
class Speaker : public CnSpeaker {
public:
    Heard say(const std::string &text)
    {
        Heard h;
        for (const Sentence &s : speak(text)) {
            for (const syCnSylView &v : s.syllables) {
                Reading r;
                h.chars.push_back(heardChar(v));
                if (!isLatinSlot(v)) {
                    r.initial = v.initial;
                    r.final_ = v.final_;
                    r.tone = toneDigit(v.tone);
                }
                h.readings.push_back(r);
            }
        }
        return h;
    }
};

std::string spoken(const Heard &h)
{
    std::string out;
    for (size_t i = 0; i < h.chars.size(); ++i)
        out += (i == 0 ? "" : " ") + h.chars[i] + (h.readings[i].initial == 0xFF ? "" : spell(h.readings[i]));
    return out;
}

TEST(CnPolyphonesCheck, EverySentenceOfTheTableReadsAsListed)
{
    const std::vector<Line> table = checkTable();
    ASSERT_FALSE(table.empty());
    Speaker speaker;
    ASSERT_TRUE(speaker.open()) << "no engine over " << dataSetPackPath("XiaoYan");
    for (const Line &line : table) {
        SCOPED_TRACE("cn-polyphones-check.txt line " + std::to_string(line.number) + ": " + line.sentence);
        const Heard h = speaker.say(line.sentence);
        // The sentence's characters are spoken one syllable each (the table
        // holds no digits or Latin letters).
        ASSERT_EQ(h.chars, characters(line.sentence)) << spoken(h);
        for (const Expect &e : line.expects) {
            unsigned seen = 0;
            for (size_t i = 0; i < h.chars.size(); ++i) {
                if (h.chars[i] != e.character || ++seen != e.nth)
                    continue;
                EXPECT_TRUE(e.reading.matches(h.readings[i]))
                    << e.character << "#" << e.nth << " heard " << spell(h.readings[i]) << ", listed " << e.pinyin
                    << "\n  " << spoken(h);
            }
        }
    }
}

// Every reading of every character the rules decide is expected somewhere in
// the table, so a rule whose context never occurs in it is noticed.
TEST(CnPolyphonesCheck, TheTableHasEveryCandidateOfTheRules)
{
    std::string error;
    const auto rules = navi::irf::parsePolyphoneSource(
        readText(std::string(NAVI_SOURCE_DIR) + "/data/speech/cn-polyphones.txt"), &error);
    ASSERT_TRUE(rules.has_value()) << error;
    // The table lists readings after the tone rules: a candidate of the
    // third tone also counts when listed with the second (third-tone sandhi
    // before another third), and a reading listed with '*' counts for every
    // tone of its syllable.
    std::set<std::vector<uint8_t>> listed;  // character bytes, initial, final, tone digit
    auto entry = [](const std::string &c, const Reading &r, uint8_t tone) {
        std::vector<uint8_t> e(c.begin(), c.end());
        e.insert(e.end(), {r.initial, r.final_, tone});
        return e;
    };
    for (const Line &line : checkTable())
        for (const Expect &e : line.expects)
            listed.insert(entry(e.character, e.reading, e.reading.tone));
    size_t candidates = 0;
    for (const navi::irf::PolyBlock &block : rules->blocks) {
        if (block.key.size() != 1)
            continue;
        const std::string c = navi::fake::speechfront::fromGbk(
            std::vector<uint8_t>{static_cast<uint8_t>(block.key[0] >> 8), static_cast<uint8_t>(block.key[0] & 0xFF)});
        for (uint16_t cand : block.firstCandidates) {
            Reading r;
            uint8_t tone = 0;
            sySyl_DecodeMandarin(cand, &r.initial, &r.final_, &tone);
            r.tone = static_cast<uint8_t>(cand & 0xF);
            const bool found = listed.count(entry(c, r, r.tone)) != 0 || listed.count(entry(c, r, 0)) != 0 ||
                               (r.tone == 3 && listed.count(entry(c, r, 2)) != 0);
            EXPECT_TRUE(found) << c << " " << spell(r) << ": a candidate no sentence of the table expects";
            ++candidates;
        }
    }
    EXPECT_GT(candidates, 0u);
}

// ---- Rules against the lexicon ----

class CnPolyphonesData : public ::testing::Test {
protected:
    void SetUp() override
    {
        pack_ = readFileBytes(dataSetPackPath("XiaoYan"));
        ASSERT_FALSE(pack_.empty()) << dataSetPackPath("XiaoYan");
        t.open(pack_);
        ASSERT_EQ(syCnLex_Open(t.env(), &lex, t.packs, 3), -1);
        ASSERT_NE(lex.item, nullptr);
        std::string error;
        const auto parsed = navi::irf::parsePolyphoneSource(
            readText(std::string(NAVI_SOURCE_DIR) + "/data/speech/cn-polyphones.txt"), &error);
        ASSERT_TRUE(parsed.has_value()) << error;
        rules = *parsed;
    }
    void TearDown() override
    {
        syCnLex_Close(t.env(), &lex);
        EXPECT_TRUE(syEnv_Ok(t.env()));
        t.close();
    }

    static std::vector<uint8_t> bytes(const std::vector<uint16_t> &codes)
    {
        std::vector<uint8_t> b;
        for (uint16_t c : codes) {
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c & 0xFF));
        }
        return b;
    }
    static std::string text(const std::vector<uint8_t> &gbk) { return navi::fake::speechfront::fromGbk(gbk); }

    // The lexicon's readings of one character (initial, final, tone code)
    // and the number of its reading alone; empty without an entry.
    std::vector<std::vector<uint8_t>> readingsOf(uint16_t character, uint32_t *alone)
    {
        const std::vector<uint8_t> b = bytes({character});
        syCnLexMatch m{};
        EXPECT_EQ(syCnLex_Match(t.env(), &lex, b.data(), 1, 1, &m), -1);
        std::vector<std::vector<uint8_t>> out;
        if (m.found != -1)
            return out;
        *alone = m.readingNo[0][0];
        for (uint32_t n = 0; n < m.readingCount; ++n) {
            uint8_t i = 0, f = 0, tone = 0;
            EXPECT_EQ(syCnLex_CharReading(t.env(), &lex, m.readings, n, &i, &f, &tone), -1);
            out.push_back({i, f, tone});
        }
        return out;
    }

    static std::vector<uint8_t> decoded(uint16_t code)
    {
        uint8_t i = 0, f = 0, tone = 0;
        sySyl_DecodeMandarin(code, &i, &f, &tone);
        return {i, f, tone};
    }

    std::vector<uint8_t> pack_;
    TextRig t;
    syCnLex lex{};
    navi::irf::PolyRules rules;
};

TEST_F(CnPolyphonesData, CandidatesAreTheLexiconsReadings)
{
    ASSERT_FALSE(rules.blocks.empty());
    std::map<uint16_t, std::vector<uint16_t>> candidates;  // every character with a candidate list
    for (const navi::irf::PolyBlock &block : rules.blocks) {
        candidates[block.key[0]] = block.firstCandidates;
        if (block.key.size() == 2 && !block.secondCandidates.empty())
            candidates[block.key[1]] = block.secondCandidates;
    }
    for (const auto &[character, list] : candidates) {
        const std::string c = text(bytes({character}));
        uint32_t alone = 0;
        const std::vector<std::vector<uint8_t>> known = readingsOf(character, &alone);
        ASSERT_FALSE(known.empty()) << c << " has no lexicon entry";
        ASSERT_LT(alone, known.size()) << c;
        bool aloneListed = false;
        for (uint16_t cand : list)
            aloneListed = aloneListed || decoded(cand) == known[alone];
        EXPECT_TRUE(aloneListed) << c << ": the reading alone is not a candidate";
        for (uint16_t cand : list) {
            bool found = false;
            for (const std::vector<uint8_t> &k : known)
                found = found || decoded(cand) == k;
            EXPECT_TRUE(found) << c << ": candidate " << cand << " is no reading of the lexicon";
        }
    }
}

TEST_F(CnPolyphonesData, WordOperandsAreLexiconWords)
{
    size_t words = 0;
    for (const navi::irf::PolyBlock &block : rules.blocks)
        for (const navi::irf::PolyRule &rule : block.rules)
            for (const navi::irf::PolyCondition &cond : rule.conditions) {
                if (cond.kind != 4 && cond.kind != 5)
                    continue;
                for (const std::string &w : cond.words) {
                    ASSERT_EQ(w.size() % 2, 0u);
                    const uint32_t n = static_cast<uint32_t>(w.size() / 2);
                    ASSERT_GE(n, 1u);
                    ASSERT_LE(n, 4u) << text(std::vector<uint8_t>(w.begin(), w.end()));
                    syCnLexMatch m{};
                    ASSERT_EQ(syCnLex_Match(t.env(), &lex, reinterpret_cast<const uint8_t *>(w.data()), n, n, &m), -1);
                    if (n == 1)
                        EXPECT_EQ(m.found, -1) << text(std::vector<uint8_t>(w.begin(), w.end()));
                    else
                        EXPECT_NE(m.ref[n - 1], 0u)
                            << text(std::vector<uint8_t>(w.begin(), w.end())) << ": not a word of the lexicon";
                    ++words;
                }
            }
    EXPECT_GT(words, 0u);
}

}  // namespace
