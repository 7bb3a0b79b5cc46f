// Phrase breaks and feet of the Chinese front end on the shipped data: texts
// (without the prompt player's tag, so merging and phrase breaks run) go
// through the whole engine over the data set's XiaoYan pack into the
// recording back end, which keeps each syllable's break level and rhythm code.
//
//   - navi-drive's prompt lines on the sample city and every Simplified
//     Chinese phrase of the sound configuration: a phrase break (level 4 where
//     the text has no punctuation) falls only at the start of a foot, never
//     inside the syllables read from one digit string, never inside a place
//     name of the administrative tree; no stretch of more than 16 syllables
//     goes without a break; every foot has 1 to 4 syllables;
//   - data/speech/cn-breaks-check.txt: long guidance sentences with "|" where
//     a driver expects the phrase breaks; the engine breaks exactly there;
//   - every administrative name: no break inside a name of fewer than 8
//     characters, and the same syllables as on the same pack without the
//     prosody sections.
#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/admin_names.h"
#include "tests/speech/engine/cn_heard.h"
#include "tests/speech/engine/navi_drive_prompts.h"
#include "tests/speech/engine/proc_rig.h"
#include "tests/speech/engine/prosody_packs.h"
#include "tests/speech/engine/text_fixture.h"
#include "tools/configwriter/configwriter.h"

namespace {

using navi::fake::speechback::Sentence;
using navi::speechtest::dataSetPackPath;
using navi::speechtest::readFileBytes;

constexpr uint8_t kPhraseBreak = 4;
constexpr size_t kLongestStretch = 16;

// The engine and the text helpers the Chinese suites share (cn_heard.h).
using namespace navi::speechtest::cn;

// Characters that end a phrase by themselves (the engine's punctuation
// breaks): everything that is no letter, digit, Han character or blank.
bool isPunctuation(char32_t c) { return !isHan(c) && !isDigit(c) && !isLatinLetter(c) && c != ' ' && c != '.'; }

const std::u32string kNumerals = U"零一二两三四五六七八九十百千万亿点幺";

// One spoken syllable, tied back to the text.
struct Spoken {
    char32_t ch = 0;        // its character (a Latin slot: the letter)
    uint8_t breakBefore = 0;
    int8_t rhythm = 0;
    bool latin = false;
    uint8_t initial = 0, final_ = 0, tone = 0;
    size_t textAt = SIZE_MAX;  // the text character it reads (a number: the digit string's first)
    size_t group = SIZE_MAX;   // syllables of one digit string share the string's start
};

std::vector<Spoken> heard(const std::vector<Sentence> &spoken)
{
    std::vector<Spoken> out;
    for (const Sentence &s : spoken)
        for (const syCnSylView &v : s.syllables) {
            Spoken sp;
            sp.latin = isLatinSlot(v);
            sp.ch = sp.latin ? static_cast<char32_t>(v.text[0])
                             : [&] {
                                   const std::u32string c = utf32(heardChar(v));
                                   return c.empty() ? char32_t{0} : c[0];
                               }();
            sp.breakBefore = v.breakBefore;
            sp.rhythm = v.rhythm;
            sp.initial = v.initial;
            sp.final_ = v.final_;
            sp.tone = v.tone;
            out.push_back(sp);
        }
    return out;
}

// Ties the syllables to the text: each Han character to its syllable, each
// digit string to the numerals read at its place, Latin runs to the letters.
// false when the syllables do not follow the text.
bool tieToText(const std::u32string &t, std::vector<Spoken> &h)
{
    size_t at = 0;
    for (size_t i = 0; i < t.size();) {
        if (isHan(t[i])) {
            while (at < h.size() && h[at].ch != t[i])
                ++at;
            if (at == h.size())
                return false;
            h[at++].textAt = i++;
        } else if (isDigit(t[i])) {
            size_t end = i;
            while (end < t.size() && (isDigit(t[end]) || (t[end] == '.' && end + 1 < t.size() && isDigit(t[end + 1]))))
                ++end;
            const bool glued = i > 0 && isLatinLetter(t[i - 1]);
            for (; at < h.size() && (kNumerals.find(h[at].ch) != std::u32string::npos || (glued && h[at].latin)); ++at) {
                h[at].textAt = i;
                h[at].group = i;
            }
            i = end;
        } else if (isLatinLetter(t[i])) {
            // A Latin name (letters, digits, blanks, dots, apostrophes,
            // hyphens): its letters' slots all stand at the name's last
            // character.
            size_t end = i;
            while (end < t.size() && (isLatinLetter(t[end]) || isDigit(t[end]) || t[end] == ' ' || t[end] == '.' ||
                                      t[end] == '\'' || t[end] == '-'))
                ++end;
            for (; at < h.size() && h[at].latin; ++at)
                h[at].textAt = end - 1;
            i = end;
        } else {
            ++i;
        }
    }
    return true;
}

// Whether a punctuation character of the text lies between the characters
// read by syllables a and b (a before b).
bool punctuationBetween(const std::u32string &t, const Spoken &a, const Spoken &b)
{
    if (a.textAt == SIZE_MAX || b.textAt == SIZE_MAX)
        return false;
    for (size_t k = a.textAt + 1; k < b.textAt && k < t.size(); ++k)
        if (isPunctuation(t[k]))
            return true;
    return false;
}

// The positions (into h) of the phrase breaks the punctuation did not make.
std::vector<size_t> phraseBreaks(const std::u32string &t, const std::vector<Spoken> &h)
{
    std::vector<size_t> out;
    for (size_t i = 1; i < h.size(); ++i)
        if (h[i].breakBefore == kPhraseBreak && !punctuationBetween(t, h[i - 1], h[i]))
            out.push_back(i);
    return out;
}

// The engine over a pack (speaker 3, UTF-8 texts, Chinese).
class Speaker : public CnSpeaker {
public:
    using CnSpeaker::CnSpeaker;

    std::vector<Spoken> say(const std::string &text) { return heard(speak(text)); }
};

std::string shown(const std::vector<Spoken> &h)
{
    std::string out;
    for (const Spoken &s : h) {
        if (s.breakBefore >= kPhraseBreak && !out.empty())
            out += "|";
        else if (s.rhythm > 0 && !out.empty())
            out += " ";
        out += utf8(std::u32string(1, s.ch));
    }
    return out;
}

class CnProsodyChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::vector<uint8_t> pack = readFileBytes(dataSetPackPath("XiaoYan"));
        shipped = new Speaker(pack);
        plain = new Speaker(navi::speechtest::packWithoutProsody(pack));
        names = new std::vector<std::string>(navi::speechtest::readAdminNames(NAVI_SOURCE_DIR));
        if (!shipped->open() || !plain->open()) {
            delete shipped;
            delete plain;
            shipped = plain = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete shipped;
        delete plain;
        delete names;
        shipped = plain = nullptr;
        names = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(shipped, nullptr) << "no engine over " << dataSetPackPath("XiaoYan") << " (with and without prosody)";
    }

    // The checks every text passes: see the file head.
    static void expectSoundPhrasing(const std::string &text)
    {
        const std::u32string t = utf32(text);
        std::vector<Spoken> h = shipped->say(text);
        ASSERT_TRUE(tieToText(t, h)) << text << ": the syllables do not follow the text: " << shown(h);
        // Name spans of the administrative tree found in the text (two
        // characters or more).
        std::vector<std::pair<size_t, size_t>> spans;
        for (const std::string &name : *names) {
            const std::u32string n = utf32(name);
            if (n.size() < 2)
                continue;
            for (size_t at = t.find(n); at != std::u32string::npos; at = t.find(n, at + 1))
                spans.emplace_back(at, at + n.size());
        }
        for (size_t i : phraseBreaks(t, h)) {
            const Spoken &before = h[i - 1], &after = h[i];
            EXPECT_GT(after.rhythm, 0) << text << ": phrase break inside a foot: " << shown(h);
            EXPECT_FALSE(before.group != SIZE_MAX && before.group == after.group)
                << text << ": phrase break inside a number's reading: " << shown(h);
            for (const auto &[from, to] : spans)
                EXPECT_FALSE(before.textAt != SIZE_MAX && after.textAt != SIZE_MAX && before.textAt >= from &&
                             after.textAt > before.textAt && after.textAt < to)
                    << text << ": phrase break inside the name " << utf8(t.substr(from, to - from)) << ": "
                    << shown(h);
        }
        // Stretches in syllables; a Latin name (its letters) is one word
        // that no break may enter, so it counts once.
        size_t stretch = 0;
        for (size_t i = 0; i < h.size(); ++i) {
            const bool cut = i == 0 || h[i].breakBefore >= kPhraseBreak || punctuationBetween(t, h[i - 1], h[i]);
            const bool sameName = i > 0 && h[i].latin && h[i - 1].latin;
            stretch = cut ? 1 : sameName ? stretch : stretch + 1;
            EXPECT_LE(stretch, kLongestStretch) << text << ": " << stretch << " syllables without a break: " << shown(h);
            if (stretch > kLongestStretch)
                break;
        }
        for (size_t i = 0; i < h.size(); ++i) {
            if (h[i].latin || h[i].rhythm <= 0)
                continue;
            size_t len = 1;
            while (i + len < h.size() && !h[i + len].latin && h[i + len].rhythm < 0)
                ++len;
            EXPECT_TRUE(len >= 1 && len <= 4 && (h[i].rhythm & 15) >= 1 && (h[i].rhythm & 15) <= 4)
                << text << ": a foot of " << len << " syllables (code " << int{h[i].rhythm} << "): " << shown(h);
        }
    }

    static Speaker *shipped;
    static Speaker *plain;
    static std::vector<std::string> *names;
};
Speaker *CnProsodyChecks::shipped = nullptr;
Speaker *CnProsodyChecks::plain = nullptr;
std::vector<std::string> *CnProsodyChecks::names = nullptr;

// The tie of syllables to the text, on hand-made syllable lists (the checks
// below rely on it to tell a number's reading and punctuation apart).
TEST(CnProsodyTie, NumbersAndPunctuationAreFound)
{
    auto make = [](const std::u32string &chars) {
        std::vector<Spoken> h;
        for (char32_t c : chars) {
            Spoken s;
            s.ch = c;
            h.push_back(s);
        }
        return h;
    };
    // 前方350米，右转: 三百五十 is one digit string's reading.
    const std::u32string t = U"前方350米，右转";
    std::vector<Spoken> h = make(U"前方三百五十米右转");
    ASSERT_TRUE(tieToText(t, h));
    const size_t want[] = {0, 1, 2, 2, 2, 2, 5, 7, 8};
    for (size_t i = 0; i < h.size(); ++i)
        EXPECT_EQ(h[i].textAt, want[i]) << i;
    EXPECT_EQ(h[2].group, h[5].group);
    EXPECT_EQ(h[1].group, SIZE_MAX);
    EXPECT_TRUE(punctuationBetween(t, h[6], h[7]));
    EXPECT_FALSE(punctuationBetween(t, h[5], h[6]));
    // A Latin name: every letter's slot stands at the name's last
    // character, so the comma after it is found and the blank inside is not.
    const std::u32string road = U"左转至Ab Cd，随后";
    std::vector<Spoken> r = make(U"左转至AbCd随后");
    for (size_t i = 3; i < 7; ++i)
        r[i].latin = true;
    ASSERT_TRUE(tieToText(road, r));
    for (size_t i = 3; i < 7; ++i)
        EXPECT_EQ(r[i].textAt, 7u) << i;
    EXPECT_EQ(r[7].textAt, 9u);
    EXPECT_FALSE(punctuationBetween(road, r[2], r[3]));
    EXPECT_FALSE(punctuationBetween(road, r[4], r[5]));
    EXPECT_TRUE(punctuationBetween(road, r[6], r[7]));
    // A syllable the text does not have is refused.
    std::vector<Spoken> wrong = make(U"前方左转");
    EXPECT_FALSE(tieToText(U"前方右转", wrong));
}

// The stripped pack: the five sections are gone, everything else is intact.
TEST(CnProsodyPacks, WithoutProsodyDropsOnlyTheFiveSections)
{
    navi::irf::PackWriter sub;
    sub.add(syId_ZhBreakTree, {1, 2, 3});
    sub.add(syId_Speaker1, {});  // an identifier only; its bytes are kept
    navi::irf::PackWriter w;
    w.head().second = 7;
    w.add(syId_PolyphonesMandarin, {1});
    w.add(syId_MergeRules, {2, 2});
    w.add(syId_ZhLengthCosts, {3});
    w.add(syId_PosBigrams, {4});
    w.add(syId_LexiconMandarin, {9, 8, 7, 6, 5});
    ASSERT_TRUE(w.addSubPack(syId_Speaker3, sub));
    const std::vector<uint8_t> out = navi::speechtest::packWithoutProsody(w.bytes());

    navi::irf::PackWriter wantSub;
    wantSub.add(syId_Speaker1, {});
    navi::irf::PackWriter want;
    want.head().second = 7;
    want.add(syId_LexiconMandarin, {9, 8, 7, 6, 5});
    ASSERT_TRUE(want.addSubPack(syId_Speaker3, wantSub));
    EXPECT_EQ(out, want.bytes());

    // Unreadable packs give nothing.
    std::vector<uint8_t> cut = w.bytes();
    cut.resize(40);
    EXPECT_TRUE(navi::speechtest::packWithoutProsody(cut).empty());
    EXPECT_TRUE(navi::speechtest::packWithoutProsody({}).empty());
    std::vector<uint8_t> badMagic = w.bytes();
    badMagic[0] ^= 0xFF;
    EXPECT_TRUE(navi::speechtest::packWithoutProsody(badMagic).empty());
}

TEST_F(CnProsodyChecks, SoundConfigurationPhrasesArePhrasedSoundly)
{
    const std::vector<navi::configwriter::PhraseList> languages = navi::configwriter::defaultPhrases();
    ASSERT_FALSE(languages.empty());
    size_t checked = 0;
    for (const std::string &phrase : languages[0]) {
        const std::u32string t = utf32(phrase);
        if (std::none_of(t.begin(), t.end(), isHan))
            continue;
        ++checked;
        expectSoundPhrasing(phrase);
    }
    EXPECT_GT(checked, 100u);
}

#ifdef NAVI_DRIVE_EXE
TEST_F(CnProsodyChecks, NaviDrivePromptsArePhrasedSoundly)
{
    size_t prompts = 0;
    for (const navi::speechtest::DriveRoute &route : navi::speechtest::driveRoutes()) {
        SCOPED_TRACE(std::string(route.from) + " -> " + route.to);
        for (const std::string &text : navi::speechtest::drivePromptTexts(route)) {
            ++prompts;
            expectSoundPhrasing(text);
        }
    }
    EXPECT_GT(prompts, 10u);
}
#else
TEST_F(CnProsodyChecks, NaviDrivePromptsArePhrasedSoundly)
{
    GTEST_SKIP() << "navi-drive is not built in this configuration";
}
#endif

// cn-breaks-check.txt: "<text with |>" per line, "#" comments.
TEST_F(CnProsodyChecks, LongPromptsBreakWhereADriverExpects)
{
    std::ifstream in(std::string(NAVI_SOURCE_DIR) + "/data/speech/cn-breaks-check.txt");
    ASSERT_TRUE(in.good());
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (line.empty())
            continue;
        ++lines;
        const std::u32string marked = utf32(line);
        std::u32string t;
        std::set<size_t> want;  // text positions a break comes before
        for (char32_t c : marked) {
            if (c == U'|')
                want.insert(t.size());
            else
                t.push_back(c);
        }
        const std::string text = utf8(t);
        std::vector<Spoken> h = shipped->say(text);
        ASSERT_TRUE(tieToText(t, h)) << text;
        std::set<size_t> got;
        for (size_t i : phraseBreaks(t, h))
            got.insert(h[i].textAt);
        EXPECT_EQ(got, want) << line << " is said " << shown(h);
    }
    EXPECT_GE(lines, 20u);
}

TEST_F(CnProsodyChecks, AdministrativeNamesStayWholeAndReadAsWithoutProsody)
{
    ASSERT_FALSE(names->empty());
    const std::set<std::string> unique(names->begin(), names->end());
    for (const std::string &name : unique) {
        const std::vector<Spoken> a = shipped->say(name);
        const std::vector<Spoken> b = plain->say(name);
        if (utf32(name).size() < 8) {
            for (size_t i = 1; i < a.size(); ++i)
                EXPECT_LT(a[i].breakBefore, kPhraseBreak) << name << ": phrase break inside: " << shown(a);
        }
        bool same = a.size() == b.size();
        for (size_t i = 0; same && i < a.size(); ++i)
            same = a[i].initial == b[i].initial && a[i].final_ == b[i].final_ && a[i].tone == b[i].tone &&
                   a[i].ch == b[i].ch;
        EXPECT_TRUE(same) << name << ": " << shown(a) << " reads differently without the prosody sections";
    }
}

}  // namespace
