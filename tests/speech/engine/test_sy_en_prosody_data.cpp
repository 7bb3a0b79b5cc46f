// Prosodic-word grouping inside the English pipeline, over the data set's
// English sections: words the rules join ("up and down", "has a") lose the
// word boundary between them (break level 1) and take the stress the rule
// gives them; words no rule joins, and words a clause break separates, keep
// the boundary the sentence source gave them. (Reading mode 1 spells every
// word, so there the pipeline meets no word a rule could join; the unit
// tests cover that mode.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "speech/engine/english/sy_en_utt.h"
#include "tools/ttsfront/ttsfront_english.h"

namespace {

namespace tf = navi::ttsfront;

std::unique_ptr<tf::EnglishFront> openFront()
{
    const std::string pack = std::string(NAVI_DATA_SET) + "/Dialect/Catherine/Resource.irf";
    std::string error;
    std::unique_ptr<tf::EnglishFront> front = tf::EnglishFront::open(pack, &error);
    EXPECT_TRUE(front) << error;
    return front;
}

tf::EnSentence runOne(tf::EnglishFront &front, const std::string &text, uint8_t mode)
{
    std::vector<tf::EnSentence> out;
    std::string error;
    EXPECT_TRUE(front.run(text, mode, &out, &error)) << error;
    EXPECT_EQ(out.size(), 1u) << text;
    return out.empty() ? tf::EnSentence{} : out[0];
}

const tf::EnWord *findWord(const tf::EnSentence &s, const std::string &text)
{
    for (const tf::EnWord &w : s.words) {
        if (w.text == text)
            return &w;
    }
    return nullptr;
}

// The break level after a word's last syllable and the stress of its first.
struct WordEnd {
    int breakAfter = -1;
    int stress = -1;
};

WordEnd wordEnd(const tf::EnSentence &s, const std::string &text)
{
    const tf::EnWord *w = findWord(s, text);
    EXPECT_NE(w, nullptr) << text;
    if (w == nullptr || w->syllableCount == 0)
        return {};
    EXPECT_EQ(w->syllableCount, 1u) << text;
    const size_t last = w->firstSyllable + w->syllableCount - 1;
    if (last >= s.syllables.size())
        return {};
    return {s.syllables[last].breakAfter, s.syllables[w->firstSyllable].stress};
}

TEST(SyEnProsodyData, JoinedWordsInThePipeline)
{
    std::unique_ptr<tf::EnglishFront> front = openFront();
    ASSERT_TRUE(front);
    {
        const tf::EnSentence s = runOne(*front, "Go up and down the road.", 0);
        // The boundary after a word no rule joins ("go", "the").
        const int plain = wordEnd(s, "Go").breakAfter;
        EXPECT_GT(plain, 1);
        EXPECT_EQ(wordEnd(s, "the").breakAfter, plain);
        // "up and down" is one prosodic word; every word keeps primary stress.
        EXPECT_EQ(wordEnd(s, "up").breakAfter, 1);
        EXPECT_EQ(wordEnd(s, "and").breakAfter, 1);
        EXPECT_EQ(wordEnd(s, "down").breakAfter, plain);
        for (const char *w : {"up", "and", "down"})
            EXPECT_EQ(wordEnd(s, w).stress, SY_EN_STRESS_PRIMARY) << w;

    }
    {
        const tf::EnSentence s = runOne(*front, "It has a name.", 0);
        EXPECT_EQ(wordEnd(s, "has").breakAfter, 1);
        EXPECT_EQ(wordEnd(s, "has").stress, SY_EN_STRESS_PRIMARY);
        EXPECT_EQ(wordEnd(s, "a").stress, SY_EN_STRESS_PRIMARY);
    }
    {
        // A clause break after "has" keeps the words apart.
        // (The clause pause is a syllable of "has".)
        const tf::EnSentence s = runOne(*front, "It has, a name.", 0);
        const tf::EnWord *has = findWord(s, "has");
        ASSERT_NE(has, nullptr);
        ASSERT_LT(has->firstSyllable, s.syllables.size());
        EXPECT_GE(s.syllables[has->firstSyllable].breakAfter, SY_EN_BREAK_MAJOR);
        EXPECT_EQ(s.syllables[has->firstSyllable].stress, SY_EN_STRESS_ONESYL);
    }
}

} // namespace
