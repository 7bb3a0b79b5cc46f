// The English pipeline over the data set's English sections: guidance
// prompts with sample-city road names become utterances whose words keep
// their letters in order, whose tags are among their token class's
// candidates, whose real syllables each carry a vowel (or are a clause
// pause) and a word stress code, and whose last syllable ends the sentence.
// These hold whatever the trained trees and the cube say, so they are
// derived from the record's rules, not from the code's own output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/english/sy_en_utt.h"
#include "tests/support/run_tool.h"
#include "tools/ttsfront/ttsfront_english.h"

namespace {

namespace tf = navi::ttsfront;

const char *const kTemplates[] = {
    "In three hundred metres, turn left onto %.",
    "Turn right now onto %.",
    "Take the second exit at the roundabout onto %.",
    "Continue straight ahead on % for two kilometres.",
    "After the bridge, bear right onto %.",
    "You have reached your destination on %.",
    "Keep left and follow the signs to %.",
};

// Road names of the sample city, Swedish letters folded to ASCII as the
// prompt player hands English text over.
const char *const kRoads[] = {"Vasagatan", "Kungsgatan", "Linnegatan", "Avenyn", "Olof Palmes plats",
                              "Skeppsbron", "Andra Langgatan", "Masthuggstorget"};

// Letter runs of a text, in order.
std::vector<std::string> letterRuns(const std::string &text)
{
    std::vector<std::string> runs;
    std::string run;
    for (char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            run += c;
        } else if (!run.empty()) {
            runs.push_back(run);
            run.clear();
        }
    }
    if (!run.empty())
        runs.push_back(run);
    return runs;
}

// The ttsfront english stage over the data set's pack: the text intake
// reads numbers as words before the pipeline, and a punctuation mark ends a
// run as it ends the English processor's; the words of each sentence are
// read from the printed lines.
TEST(SyEnPipeData, TtsfrontEnglishStageReadsTheTextIntakesWords)
{
    const std::string pack = std::string(NAVI_DATA_SET) + "/Dialect/Catherine/Resource.irf";
    struct Row {
        const char *text;
        std::vector<std::vector<std::string>> sentences;
    };
    const Row rows[] = {
        {"In 300 metres, turn right.", {{"In", "three", "hundred", "metres"}, {"turn", "right"}}},
        {"Turn left onto the road. Keep right.", {{"Turn", "left", "onto", "the", "road"}, {"Keep", "right"}}},
        {"Drive 1500 metres, then turn left.",
         {{"Drive", "one", "thousand", "five", "hundred", "metres"}, {"then", "turn", "left"}}},
    };
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sy_en_pipe_data_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const navi::testsupport::ToolOutcome o =
            navi::testsupport::RunTool(TTSFRONT_EXE, {"--pack", pack, "--text", row.text, "--stage", "english"}, dir);
        ASSERT_EQ(o.exit, 0) << o.err;
        const std::string &out = o.out;
        std::vector<std::vector<std::string>> sentences;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("sentence ", 0) == 0) {
                sentences.emplace_back();
            } else if (line.rfind("word ", 0) == 0 && !sentences.empty()) {
                std::istringstream fields(line.substr(5));
                std::string w;
                fields >> w;
                if (w != "-")
                    sentences.back().push_back(w);
            }
        }
        EXPECT_EQ(sentences, row.sentences) << out;
    }
    std::filesystem::remove_all(dir);
}

TEST(SyEnPipeData, GuidancePromptsWithRoadNames)
{
    const std::string pack = std::string(NAVI_DATA_SET) + "/Dialect/Catherine/Resource.irf";
    std::string error;
    std::unique_ptr<tf::EnglishFront> front = tf::EnglishFront::open(pack, &error);
    ASSERT_TRUE(front) << error;
    for (const char *t : kTemplates) {
        for (const char *road : kRoads) {
            std::string text = t;
            text.replace(text.find('%'), 1, road);
            SCOPED_TRACE(text);
            std::vector<tf::EnSentence> sentences;
            ASSERT_TRUE(front->run(text, 0, &sentences, &error)) << error;
            ASSERT_EQ(sentences.size(), 1u);
            const tf::EnSentence &s = sentences[0];
            std::vector<std::string> words;
            for (const tf::EnWord &w : s.words) {
                if (w.text.empty()) {
                    EXPECT_EQ(w.tag, SY_EN_TAG_NULL);
                    continue;
                }
                words.push_back(w.text);
                EXPECT_GE(w.syllableCount, 1u) << w.text;
                EXPECT_TRUE(classHasTag(w.tokenClass, w.tag))
                    << w.text << ": tag " << int(w.tag) << " not in class " << int(w.tokenClass);
            }
            // A spelled word becomes one word of several letters, so the
            // words are the letter runs.
            EXPECT_EQ(words, letterRuns(text));
            ASSERT_FALSE(s.syllables.empty());
            for (const tf::EnSyllable &syl : s.syllables) {
                ASSERT_FALSE(syl.phones.empty());
                if (syl.phones[0] == SY_EN_PHONE_PAUSE)
                    continue;
                bool vowel = false;
                for (uint8_t p : syl.phones) {
                    EXPECT_TRUE(p >= 1 && p <= SY_EN_LAST_VOWEL) << int(p);
                    vowel = vowel || syEnPhone_IsVowel(p);
                }
                EXPECT_TRUE(vowel);
                EXPECT_TRUE(syl.stress == SY_EN_STRESS_LIGHT || syl.stress == SY_EN_STRESS_ONESYL ||
                            syl.stress == SY_EN_STRESS_SECOND || syl.stress == SY_EN_STRESS_PRIMARY)
                    << int(syl.stress);
                EXPECT_LT(syl.breakAfter, SY_EN_BREAK_EDGE + 1);
            }
            EXPECT_EQ(s.syllables.back().breakAfter, SY_EN_BREAK_EDGE);
        }
    }
}

}  // namespace
