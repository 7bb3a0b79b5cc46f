// Latin inside Chinese prompts on the shipped data: texts go through the
// whole engine over the data set's XiaoYan pack (decoder, mapper,
// preprocessor, router, the Chinese processor and its Latin reader, with
// the pack's English lexicon and letter-to-sound trees) into the recording
// back end.
//
//   - road codes: "G15" and "E6" spell the letter, then read the number in
//     Chinese;
//   - every road name of the sample city (the names the city builder keeps)
//     inside a Chinese turn prompt is spoken with English units only, and
//     every word of it reaches the reader: the Latin syllables start each
//     word with its first letter, in order (accented letters folded to
//     their base letter as the mapper folds them).
#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <set>
#include <string>
#include <vector>

#include "speech/engine/chinese/sy_cn_debug.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "tests/fakes/fake_speechfront_back.h"
#include "tests/speech/engine/cn_heard.h"
#include "tools/citybuild/citybuild.h"

namespace {

using navi::fake::speechback::Sentence;
using namespace navi::speechtest::cn;

constexpr const char *kRoads = NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz";
const char *const kPromptHead = "前方路口右转进入";
const char *const kPromptTail = "后继续行驶";

// The name's words as the reader sees them: letters folded to lower-case
// ASCII (accents dropped), split at everything else.
std::vector<std::string> foldedWords(const std::string &utf8Name)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8Name);
    icu::UnicodeString d = U_SUCCESS(status) ? nfd->normalize(s, status) : s;
    std::vector<std::string> words;
    std::string cur;
    for (int32_t i = 0; i < d.length(); ++i) {
        const char16_t c = d.charAt(i);
        if (c >= 0x300 && c <= 0x36F)
            continue;  // a combining accent
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            cur += static_cast<char>(c | 0x20);
            continue;
        }
        if (!cur.empty())
            words.push_back(cur);
        cur.clear();
    }
    if (!cur.empty())
        words.push_back(cur);
    return words;
}

bool hasLetter(const std::string &name)
{
    return !foldedWords(name).empty();
}

class CnLatinRoads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        speaker = new CnSpeaker();
        if (!speaker->open()) {
            delete speaker;
            speaker = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete speaker;
        speaker = nullptr;
    }
    void SetUp() override { ASSERT_NE(speaker, nullptr) << "no engine over the data set's XiaoYan pack"; }

    static CnSpeaker *speaker;
};
CnSpeaker *CnLatinRoads::speaker = nullptr;

std::vector<uint8_t> unitsOf(const syCnSylView &v)
{
    return std::vector<uint8_t>(v.units, v.units + v.unitCount);
}

TEST_F(CnLatinRoads, RoadCodesSpellTheLetterThenReadTheNumber)
{
    struct Row {
        const char *text;
        std::vector<uint8_t> letter;  // the letter name's units
    };
    // G 85 124, E 124.
    const Row rows[] = {{"沿G15行驶", {85, 124}}, {"沿E6行驶", {124}}, {"上G15", {85, 124}}};
    for (const Row &row : rows) {
        const std::vector<syCnSylView> s = speaker->syllables(row.text);
        size_t latin = 0, at = 0;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i].script == SY_CN_SCRIPT_LATIN) {
                ++latin;
                at = i;
            }
        ASSERT_EQ(latin, 1u) << row.text;
        EXPECT_EQ(unitsOf(s[at]), row.letter) << row.text;
        EXPECT_EQ(s[at].tone, 2) << row.text;
        // The number follows in Chinese syllables.
        ASSERT_LT(at + 1, s.size()) << row.text;
        EXPECT_EQ(s[at + 1].script, SY_CN_SCRIPT_CHINESE) << row.text;
        EXPECT_NE(s[at + 1].final_, 0) << row.text;
    }
}

// Checks one prompt: every Latin syllable is made of English units, and
// the words of the name start Latin words in order. Returns false (with a
// failure) when not.
bool spokenWhole(CnSpeaker &sp, const std::string &name)
{
    const std::string text = std::string(kPromptHead) + name + kPromptTail;
    const std::vector<syCnSylView> s = sp.syllables(text);
    std::vector<char> starts;  // first letters of the Latin syllables
    bool ok = true;
    for (const syCnSylView &v : s) {
        if (v.script != SY_CN_SCRIPT_LATIN)
            continue;
        if (v.unitCount == 0) {
            ADD_FAILURE() << text << ": a Latin syllable without units";
            ok = false;
        }
        for (uint8_t u : unitsOf(v))
            if (u < 81 || u > 127) {
                ADD_FAILURE() << text << ": unit " << int(u);
                ok = false;
            }
        starts.push_back(static_cast<char>(v.text[0] | 0x20));
    }
    size_t next = 0;
    for (const std::string &w : foldedWords(name)) {
        while (next < starts.size() && starts[next] != w[0])
            ++next;
        if (next == starts.size()) {
            ADD_FAILURE() << text << ": the word \"" << w << "\" is not spoken";
            return false;
        }
        ++next;
    }
    return ok;
}

TEST_F(CnLatinRoads, EveryRoadNameIsSpokenWithEnglishUnits)
{
    navi::citybuild::Network network;
    std::string error;
    ASSERT_TRUE(navi::citybuild::readGeoJson(kRoads, network, &error)) << error;
    std::set<std::string> names;
    for (const auto &road : network.roads)
        if (hasLetter(road.name))
            names.insert(road.name);
    ASSERT_GT(names.size(), 100u);
    size_t failed = 0, accented = 0;
    for (const std::string &name : names) {
        for (unsigned char c : name)
            if (c >= 0x80) {
                ++accented;
                break;
            }
        if (!spokenWhole(*speaker, name) && ++failed >= 10)
            break;
    }
    EXPECT_EQ(failed, 0u);
    EXPECT_GT(accented, 0u) << "names with letters GBK holds only as pinyin letters (é) are among them";
}

TEST_F(CnLatinRoads, LettersOutsideGbkAreFoldedNotDropped)
{
    // The source spelling with å, ä, ö: two words, each one read.
    EXPECT_TRUE(spokenWhole(*speaker, "Södra Vägen"));
    EXPECT_TRUE(spokenWhole(*speaker, "Götaälvbron"));
    const std::vector<syCnSylView> s = speaker->syllables("进入Södra Vägen");
    size_t latin = 0;
    for (const syCnSylView &v : s)
        latin += v.script == SY_CN_SCRIPT_LATIN ? 1u : 0u;
    EXPECT_GE(latin, 3u);
}

}  // namespace
