// Golden utterances of the English front end on the shipped data: the
// English phrases of the sound configuration, filled with sample-city road
// names, through the data set's English sections. The expectations come
// from outside the engine: every word the pronouncing dictionary (or our
// supplement) lists must come out with the dictionary's phones and
// syllables, read through the one phone map; road names it does not list go
// to letter-to-sound and are never spelled, while the spell rules' own cases
// are; a lone capital letter reads as its letter name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/english/sy_en_utt.h"
#include "tools/englex/cmudict.h"
#include "tools/ttsfront/ttsfront_english.h"

namespace {

namespace tf = navi::ttsfront;
namespace ex = navi::englex;

const char *const kDictionary = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";

// The English phrases of data/sound/soundcfg.txt with their placeholders
// filled as the prompt composer does: distances and actions in words, road
// names of the sample city (Swedish letters folded to ASCII).
const char *const kPhrases[] = {
    "In three hundred metres, turn left onto Vasagatan.",
    "In one kilometre, keep right onto Kungsgatan.",
    "Turn right now onto Linnegatan.",
    ", then in two hundred metres turn left.",
    "In five hundred metres, you reach your destination on Skeppsbron.",
    "Your destination is on the left.",
    "In two kilometres, pass the toll station.",
    "In one kilometre, service area ahead.",
    "Roundabout ahead, take the second exit onto Masthuggstorget.",
    "Follow the road onto Andra Langgatan.",
};

// Names the dictionary does not list: letter-to-sound reads them.
const char *const kNames[] = {"Vasagatan", "Linnegatan", "Skeppsbron", "Masthuggstorget", "Langgatan"};

struct Fixture {
    std::unique_ptr<tf::EnglishFront> front;
    std::map<std::string, ex::DictEntry> dictionary;  // lower case, first entry of each word
};

bool fileExists(const char *path)
{
    struct stat st {};
    return stat(path, &st) == 0;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The data set's English speaker and the dictionary with our supplement in
// front (a supplement entry replaces the dictionary's).
const Fixture *fixture()
{
    static Fixture *made = [] {
        auto *f = new Fixture;
        if (!fileExists(kDictionary))
            return f;
        std::string error;
        f->front = tf::EnglishFront::open(std::string(NAVI_DATA_SET) + "/Dialect/Catherine/Resource.irf", &error);
        EXPECT_TRUE(f->front) << error;
        ex::CmuReadReport report;
        auto supplement =
            ex::readCmuFile(std::string(NAVI_SOURCE_DIR) + "/data/speech/en/supplement.txt", &report, &error);
        EXPECT_TRUE(supplement) << error;
        auto entries = ex::readCmuFile(kDictionary, &report, &error);
        EXPECT_TRUE(entries) << error;
        if (supplement)
            for (ex::DictEntry &e : *supplement)
                f->dictionary.emplace(e.word, std::move(e));
        if (entries)
            for (ex::DictEntry &e : *entries)
                f->dictionary.emplace(e.word, std::move(e));
        return f;
    }();
    return made;
}

std::vector<tf::EnSentence> run(const std::string &text)
{
    std::vector<tf::EnSentence> out;
    std::string error;
    EXPECT_TRUE(fixture()->front->run(text, 0, &out, &error)) << text << ": " << error;
    return out;
}

// A word's phones, pause syllables left out.
std::vector<uint8_t> phonesOf(const tf::EnSentence &s, const tf::EnWord &w)
{
    std::vector<uint8_t> phones;
    for (uint32_t k = 0; k < w.syllableCount; ++k) {
        const tf::EnSyllable &syl = s.syllables[w.firstSyllable + k];
        if (syl.phones.size() == 1 && syl.phones[0] == SY_EN_PHONE_PAUSE)
            continue;
        phones.insert(phones.end(), syl.phones.begin(), syl.phones.end());
    }
    return phones;
}

uint32_t spokenSyllables(const tf::EnSentence &s, const tf::EnWord &w)
{
    uint32_t n = 0;
    for (uint32_t k = 0; k < w.syllableCount; ++k)
        n += s.syllables[w.firstSyllable + k].phones != std::vector<uint8_t>{SY_EN_PHONE_PAUSE};
    return n;
}

class EnGoldens : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fixture()->front)
            GTEST_SKIP() << "the pronouncing dictionary is not installed: the data set has no English lexicon";
    }
};

TEST_F(EnGoldens, DictionaryWordsKeepTheDictionarysPhonesAndSyllables)
{
    size_t checked = 0;
    for (const char *text : kPhrases) {
        SCOPED_TRACE(text);
        for (const tf::EnSentence &s : run(text)) {
            for (const tf::EnWord &w : s.words) {
                auto it = fixture()->dictionary.find(lower(w.text));
                if (w.text.empty() || it == fixture()->dictionary.end())
                    continue;
                ++checked;
                EXPECT_EQ(phonesOf(s, w), it->second.phones) << w.text;
                EXPECT_EQ(spokenSyllables(s, w), it->second.syllables.size()) << w.text;
                // Where the dictionary marks a single primary syllable, the
                // utterance stresses that one.
                size_t primaries = 0, primary = 0;
                for (size_t k = 0; k < it->second.syllables.size(); ++k)
                    if (it->second.syllables[k].stress == 1) {
                        ++primaries;
                        primary = k;
                    }
                if (primaries == 1 && it->second.syllables.size() > 1) {
                    EXPECT_EQ(s.syllables[w.firstSyllable + primary].stress, SY_EN_STRESS_PRIMARY) << w.text;
                }
            }
        }
    }
    EXPECT_GT(checked, 50u);
}

TEST_F(EnGoldens, RoadNamesGoToLetterToSoundAndAreNotSpelled)
{
    for (const char *name : kNames) {
        ASSERT_EQ(fixture()->dictionary.count(lower(name)), 0u) << name << " is listed: pick another name";
        auto sentences = run(std::string("Turn left onto ") + name + ".");
        ASSERT_EQ(sentences.size(), 1u);
        const tf::EnSentence &s = sentences[0];
        ASSERT_FALSE(s.words.empty());
        const tf::EnWord &w = s.words.back();
        ASSERT_EQ(w.text, name);
        // Spelling gives a syllable (or more) per letter; a read name has
        // about one per vowel group.
        size_t vowelGroups = 0;
        bool inGroup = false;
        for (char c : lower(name)) {
            bool vowel = std::string("aeiouy").find(c) != std::string::npos;
            vowelGroups += vowel && !inGroup;
            inGroup = vowel;
        }
        EXPECT_GE(spokenSyllables(s, w), vowelGroups - 1) << name;
        EXPECT_LE(spokenSyllables(s, w), vowelGroups + 1) << name;
        EXPECT_EQ(s.syllables.back().breakAfter, SY_EN_BREAK_EDGE);
    }
}

TEST_F(EnGoldens, SpelledWordsAndLetters)
{
    // Letter names, through the phone map: E = IY, B = B IY, C = S IY,
    // I = AY, M = EH M.
    const struct {
        const char *text;
        const char *word;
        std::vector<uint8_t> phones;
    } rows[] = {
        {"Take the E six towards Oslo.", "E", {44}},
        {"Listen to the BBC.", "BBC", {18, 44, 18, 44, 1, 44}},
        {"IBM is here.", "IBM", {31, 18, 44, 36, 21}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        auto sentences = run(row.text);
        ASSERT_EQ(sentences.size(), 1u);
        bool found = false;
        for (const tf::EnWord &w : sentences[0].words) {
            if (w.text != row.word)
                continue;
            found = true;
            EXPECT_EQ(phonesOf(sentences[0], w), row.phones);
            EXPECT_EQ(spokenSyllables(sentences[0], w), row.word == std::string("E") ? 1u : strlen(row.word));
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(EnGoldens, ClauseAndSentenceEdges)
{
    auto sentences = run("In three hundred metres, turn left onto Vasagatan. Then turn right.");
    ASSERT_EQ(sentences.size(), 2u);
    const tf::EnSentence &first = sentences[0];
    // "metres" ends the clause: its last syllable breaks at 8, and a pause
    // syllable follows it inside the word.
    const tf::EnWord *metres = nullptr;
    for (const tf::EnWord &w : first.words)
        if (w.text == "metres")
            metres = &w;
    ASSERT_NE(metres, nullptr);
    const tf::EnSyllable &pause = first.syllables[metres->firstSyllable + metres->syllableCount - 1];
    EXPECT_EQ(pause.phones, std::vector<uint8_t>{SY_EN_PHONE_PAUSE});
    EXPECT_EQ(pause.breakAfter, SY_EN_BREAK_MAJOR);
    EXPECT_EQ(first.syllables.back().breakAfter, SY_EN_BREAK_EDGE);
    EXPECT_EQ(sentences[1].words.size(), 3u);
    EXPECT_EQ(sentences[1].syllables.back().breakAfter, SY_EN_BREAK_EDGE);
}

}  // namespace
