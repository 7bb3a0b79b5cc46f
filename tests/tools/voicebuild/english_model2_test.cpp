// Model 2 through the engine's English processor: the capture of English
// sentences (units against the English front end's, words, stress, labels,
// the answers of the live question routine) and a short build of both
// models whose collections the engine finds model 2 in and speaks English
// from.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "speech/engine/data/sy_units.h"
#include "speech/engine/english/sy_en_question.h"
#include "tests/tools/voicebuild/english_support.h"
#include "tools/ttsfront/ttsfront_english.h"
#include "tools/voicebuild/capture.h"
#include "tools/voicebuild/route1.h"

namespace {

using namespace navi::voicebuild;
using namespace navi::voicebuild::englishtest;

// The English front end's units of a text (the unit of each phone).
std::vector<uint8_t> frontEndUnits(const std::string &text)
{
    std::string error;
    const std::string pack = std::string(NAVI_DATA_SET) + "/Dialect/Catherine/Resource.irf";
    std::unique_ptr<navi::ttsfront::EnglishFront> front = navi::ttsfront::EnglishFront::open(pack, &error);
    EXPECT_TRUE(front) << error;
    std::vector<navi::ttsfront::EnSentence> out;
    EXPECT_TRUE(front && front->run(text, 0, &out, &error)) << error;
    std::vector<uint8_t> units;
    for (const auto &s : out)
        for (const auto &syl : s.syllables)
            for (uint8_t p : syl.phones)
                units.push_back(static_cast<uint8_t>(syUnit_MapEnPhone(p)));
    return units;
}

TEST(VoiceEnglishCapture, EnglishProcessorSentencesAndTheirAnswers)
{
    if (!fs::exists(manifestPath()))
        GTEST_SKIP() << "the data set's manifest is not built: " << manifestPath();
    CaptureOptions o;
    o.manifest = manifestPath();
    o.english = true;
    // The answers of the unit-code question asked on the live sentence,
    // against the captured ones.
    size_t checked = 0;
    o.sentenceHook = [&](const void *raw, const CapturedSentence &s) {
        const auto *access = static_cast<const syBackAccess *>(raw);
        EXPECT_EQ(access->askQuestion, &syEnQuestion_Ask);
        EXPECT_EQ(s.model, SY_MODEL_LATIN);
        ++checked;
    };
    std::string error;
    std::unique_ptr<Capture> c = Capture::open(o, &error);
    ASSERT_TRUE(c) << error;
    const std::string text = "Turn left onto the road";
    ASSERT_TRUE(c->speak("[z1]" + text, &error)) << error;
    ASSERT_EQ(c->sentences().size(), 1u);
    EXPECT_EQ(checked, 1u);
    const CapturedSentence &s = c->sentences()[0];
    std::vector<uint8_t> units;
    for (const CapturedUnit &u : s.units)
        units.push_back(u.code);
    EXPECT_EQ(units, frontEndUnits(text));
    // Words and stress: five words, "onto" stressed on its first syllable.
    ASSERT_EQ(s.syllables.size(), 6u);
    const int words[] = {0, 1, 2, 2, 3, 4};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(s.syllables[i].word, words[i]) << i;
    EXPECT_EQ(s.syllables[2].stress, 10);
    EXPECT_EQ(s.syllables[3].stress, 0);
    EXPECT_NE(s.syllables[0].label, 0);  // "turn", a content word
    EXPECT_EQ(s.syllables[4].label, 0);  // "the"
    EXPECT_EQ(englishAlignerText(s, table()), "[[t'3:n l'Eft 'A:ntu: D@ r'oUd]]");
    // Question 3 (the unit's own code) answers yes exactly for its code.
    const std::vector<QuestionPair> &pairs = c->pairs();
    std::map<uint8_t, size_t> codePair;
    for (size_t p = 0; p < pairs.size(); ++p)
        if (pairs[p].question == 3)
            codePair[pairs[p].value] = p;
    ASSERT_EQ(codePair.size(), 47u);  // the English units; silence is asked through sets
    for (const CapturedUnit &u : s.units)
        for (const auto &[code, p] : codePair)
            EXPECT_EQ(c->answer(u.context, p), code == u.code) << int(u.code) << " " << int(code);
    // The bootstrap voice speaks the sentence with model 2.
    EXPECT_GE(c->stats().unitsModel2, units.size());
    EXPECT_EQ(c->stats().rejected, 0u);
}

// A short build of both models: the collections list models 1 and 2, the
// engine finds model 2 in the voice and speaks an English sentence with it.
TEST(VoiceEnglishBuild, ShortBuildWritesModel2TheEngineSpeaks)
{
    if (kAlignExe == nullptr || access(kAlignExe, X_OK) != 0)
        GTEST_SKIP() << "voicebuild-align is not built";
    if (!fs::exists(manifestPath()))
        GTEST_SKIP() << "the data set's manifest is not built: " << manifestPath();
    TempDir dir;
    Route1Options o;
    o.outDir = dir.path.string();
    o.manifest = manifestPath();
    o.alignExe = kAlignExe;
    o.threads = 2;
    o.corpus.maxSentences = 6;
    o.english = true;
    o.englishPhones = NAVI_VOICEBUILD_PHONES_EN;
    o.englishCorpus.maxTexts = 10;
    Route1Report r;
    std::string error;
    ASSERT_TRUE(buildEspeakVoice(o, &r, &error)) << error;
    ASSERT_TRUE(r.english);
    const Route1Report &e = *r.english;
    EXPECT_EQ(e.texts, 10u);
    EXPECT_GE(e.used, 8u) << (e.notes.empty() ? "" : e.notes.front());
    EXPECT_GT(e.units, 100u);
    EXPECT_GT(e.medianF0, 60.0);
    EXPECT_GE(e.unitDurationLeaves, 1u);

    VoiceSections v;
    for (const auto &[name, bytes] : {std::pair{"voice_duration.bin", &v.duration},
                                      std::pair{"voice_pitch.bin", &v.pitch},
                                      std::pair{"voice_spectrum.bin", &v.spectrum}}) {
        std::ifstream in(dir.path / name, std::ios::binary);
        bytes->assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(bytes->empty()) << name;
    }
    std::vector<uint8_t> pack;
    ASSERT_TRUE(packWithVoice(manifestPath(), 3, v, &pack, &error)) << error;
    EXPECT_TRUE(voiceHolds(pack, SY_MODEL_CHINESE));
    EXPECT_TRUE(voiceHolds(pack, SY_MODEL_LATIN));
    EXPECT_FALSE(voiceHolds(pack, 3));
    // The engine over the trained voice speaks English with model 2.
    CaptureOptions co;
    co.manifest = manifestPath();
    co.english = true;
    co.voice = v;
    std::unique_ptr<Capture> c = Capture::open(co, &error);
    ASSERT_TRUE(c) << error;
    ASSERT_TRUE(c->speak("[z1]Keep right at the junction", &error)) << error;
    ASSERT_EQ(c->sentences().size(), 1u);
    EXPECT_GE(c->stats().unitsModel2, c->sentences()[0].units.size());
}

}  // namespace
