// navi-say's records of the back end and where the voice checks place them,
// on the build tree's data set: every unit and frame the back end reported,
// tagged with its pass; the passes found in the samples. The English
// records tied to the English processor's reading, and the checks that do
// not apply to English. The voicecheck command's refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "speech/engine/data/sy_units.h"
#include "tools/navi-say/say.h"
#include "tools/voicebuild/capture.h"
#include "tools/voicecheck/voicecheck.h"

namespace {

namespace ns = navi::say;

ns::SayResult Speak(const std::string &text, int32_t speed = 0, int32_t role = ns::kDefaultRole)
{
    ns::SayOptions o;
    o.data = NAVI_DATA;
    o.text = text;
    o.speed = speed;
    o.role = role;
    return ns::say(o);
}

// "Keep left" (one sentence) and "bear right, then in 30 metres take the
// ramp" (two, the comma between them).
const std::string kOne = "请靠左";
const std::string kTwo = "请稍向右转，随后30米进入匝道";

TEST(SayRecords, UnitsAndFramesOfEveryPass)
{
    struct Case {
        const std::string *text;
        uint32_t passes;
    };
    for (const Case &c : {Case{&kOne, 1u}, Case{&kTwo, 2u}}) {
        SCOPED_TRACE(*c.text);
        const ns::SayResult r = Speak(*c.text);
        ASSERT_TRUE(r.ok()) << r.message;
        ASSERT_FALSE(r.unitRecords.empty());
        ASSERT_FALSE(r.frameRecords.empty());
        // The counted units are the records' spoken ones.
        int64_t spoken = 0;
        for (const ns::SayUnit &u : r.unitRecords)
            spoken += ns::countsAsUnit(u.code) ? 1 : 0;
        EXPECT_EQ(spoken, r.units);
        EXPECT_EQ(r.unitRecords.back().pass + 1, c.passes);
        EXPECT_EQ(r.frameRecords.back().pass + 1, c.passes);
        // Within a pass: frame numbers 0, 1, 2, ... and each frame's unit one
        // of the pass's units, in the order laid; a unit's first sample is
        // 80 x the frames laid before it.
        std::map<uint32_t, uint64_t> next;
        std::map<std::pair<uint32_t, uint32_t>, uint64_t> firstSample;
        for (const ns::SayUnit &u : r.unitRecords)
            firstSample[{u.pass, u.unit}] = u.firstSample;
        uint32_t lastPass = 0;
        for (const ns::SayFrame &f : r.frameRecords) {
            EXPECT_GE(f.pass, lastPass);
            lastPass = f.pass;
            EXPECT_EQ(f.index, next[f.pass]++);
            const auto it = firstSample.find({f.pass, f.unit});
            ASSERT_NE(it, firstSample.end()) << "frame " << f.index << " of pass " << f.pass;
            EXPECT_LE(it->second, f.index * 80);
            EXPECT_EQ(f.voiced != 0, f.pitchAim > 0);
        }
        // Units of a pass in rising order, from sample 0.
        for (size_t i = 0; i < r.unitRecords.size(); ++i) {
            const ns::SayUnit &u = r.unitRecords[i];
            if (i == 0 || r.unitRecords[i - 1].pass != u.pass) {
                EXPECT_EQ(u.firstSample, 0u);
            } else {
                EXPECT_GT(u.unit, r.unitRecords[i - 1].unit);
                EXPECT_GE(u.firstSample, r.unitRecords[i - 1].firstSample);
            }
        }
    }
}

TEST(SayRecords, PassesFoundInTheSamples)
{
    const ns::SayResult r = Speak(kTwo);
    ASSERT_TRUE(r.ok()) << r.message;
    const std::vector<int64_t> starts = navi::voicecheck::locatePasses(r);
    ASSERT_EQ(starts.size(), 2u);
    int64_t laid0 = 0;
    for (const ns::SayFrame &f : r.frameRecords)
        laid0 = f.pass == 0 ? std::max<int64_t>(laid0, static_cast<int64_t>(f.index + 1) * 80) : laid0;
    const int64_t end0 = starts[0] + laid0;
    // The sentences' pause lies between the passes: the second starts after
    // the first ends, and what lies between is near silence (under -50
    // dBFS, an amplitude of 104).
    ASSERT_GT(starts[1], end0);
    ASSERT_LE(starts[1], static_cast<int64_t>(r.samples.size()));
    int peak = 0;
    for (int64_t i = end0; i < starts[1]; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(r.samples[static_cast<size_t>(i)])));
    EXPECT_LT(peak, 104);
    // Each voiced final of 40 ms or more sounds where it is placed: its
    // middle 20 ms are well above the silence.
    for (const ns::SayUnit &u : r.unitRecords) {
        if (u.code < 22 || u.code > 80)
            continue;
        const int64_t frames = (u.durations[0] + u.durations[1] + u.durations[2] + u.durations[3] +
                                u.durations[4]) / 500;
        if (frames < 8)
            continue;
        const int64_t mid = starts[u.pass] + static_cast<int64_t>(u.firstSample) + frames * 40;
        double sum = 0;
        for (int64_t i = mid - 160; i < mid + 160; ++i)
            sum += std::pow(r.samples[static_cast<size_t>(i)], 2);
        EXPECT_GT(std::sqrt(sum / 320), 300.0) << "final " << u.code << " of pass " << u.pass;
    }
}

}  // namespace

namespace {

// The command's usage errors (exit 2) and a run that cannot be made (exit
// 1), each with its message; nothing is spoken for any of them.
TEST(VoiceCheckCommand, RefusesBadUsage)
{
    struct Case {
        const char *args;
        int exit;
        const char *message;
    };
    const Case cases[] = {
        {"--volume 3", 2, "unknown option --volume"},
        {"--subset 0", 2, "--subset takes a count"},
        {"--subset x", 2, "--subset takes a count"},
        {"--checks pitch-aim,loudness", 2, "unknown check loudness"},
        {"--checks ,", 2, "--checks names no check"},
        {"--speed 40000 --describe x", 2, "--speed takes"},
        {"--data", 2, "--data needs a value"},
        {"--language fr", 2, "--language takes zh or en"},
        {"--role x", 2, "--role takes a role number"},
        {"--role -1", 2, "--role takes a role number"},
        {"--texts /nonexistent/prompts.txt", 1, "cannot read /nonexistent/prompts.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const std::string err = testing::TempDir() + "voicecheck-usage.err";
        const std::string cmd = std::string(VOICECHECK_EXE) + " " + c.args + " >/dev/null 2>" + err;
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exit);
        std::ifstream in(err);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

}  // namespace

namespace {

namespace vb = navi::voicebuild;
namespace vc = navi::voicecheck;

ns::SayUnit Record(uint32_t model, uint32_t code, uint32_t pass = 0, uint32_t syllable = 255)
{
    ns::SayUnit u;
    u.model = model;
    u.code = code;
    u.pass = pass;
    u.syllable = syllable;
    return u;
}

vb::CapturedSentence Reading(const std::vector<uint8_t> &codes)
{
    vb::CapturedSentence s;
    for (uint8_t c : codes) {
        vb::CapturedUnit u;
        u.code = c;
        s.units.push_back(u);
    }
    return s;
}

// The English processor's records carry its phone codes (vowels are their
// units less 80, the pause 254, the sentence's start and end 252 and 253);
// Latin words inside Chinese carry units; model 1 codes are Chinese units.
TEST(VoiceCheckEnglish, RecordsReadAsUnits)
{
    struct Case {
        uint32_t model, code, unit;
    };
    const Case cases[] = {
        {2, 44, SY_UNIT_EN_IY},  {2, 36, SY_UNIT_EN_EH}, {2, 30, SY_UNIT_EN_AW},  {2, 47, SY_UNIT_EN_UW},
        {2, 254, SY_UNIT_PAUSE}, {2, 252, 252},          {2, 253, 253},           {2, 97, SY_UNIT_EN_K},
        {2, 243, SY_UNIT_PAUSE}, {1, 8, 8},              {1, 44, 44},             {1, 244, SY_UNIT_EDGE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vc::unitOf(Record(c.model, c.code)), c.unit) << "model " << c.model << " code " << c.code;
}

// The tie: the compared units of both sides in order, pauses and edges
// anywhere; a unit changed, missing or left over breaks it.
TEST(VoiceCheckEnglish, UnitsTieOneForOne)
{
    // "now, eat": n aw | iy t, ours with edges and a pause as the back end
    // reports them (phone codes, n given as its unit through the map).
    const uint32_t n = 102, t = 95;  // units of n and t, written as units here
    const std::vector<ns::SayUnit> ours = {Record(2, 252), Record(2, n), Record(2, 30),  Record(2, 254),
                                           Record(2, 44),  Record(2, t), Record(2, 253)};
    const uint8_t P = SY_UNIT_PAUSE;
    struct Case {
        const char *what;
        std::vector<uint8_t> reading;
        bool ties;
    };
    const Case cases[] = {
        {"same units, pauses elsewhere", {P, 102, 110, 124, 95, P, P}, true},
        {"no pauses at all", {102, 110, 124, 95}, true},
        {"a vowel changed", {P, 102, 110, P, 122, 95, P}, false},
        {"a unit missing", {P, 102, 110, P, 124, P}, false},
        {"a unit left over", {P, 102, 110, P, 124, 95, 102, P}, false},
        {"order swapped", {P, 110, 102, P, 124, 95, P}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<size_t> index;
        EXPECT_EQ(vc::tieUnits(vc::Language::English, ours, Reading(c.reading), &index), c.ties);
        if (c.ties) {
            ASSERT_EQ(index.size(), 4u);
            for (size_t k = 0; k < index.size(); ++k)
                EXPECT_TRUE(vc::comparedUnit(vc::Language::English, c.reading[index[k]]));
        }
    }
    // Chinese compares initials and finals only: English units inside a
    // Chinese sentence are not tied (the reading leaves them out too).
    const std::vector<ns::SayUnit> latin = {Record(1, 244), Record(1, 8), Record(1, 43), Record(2, 97),
                                            Record(2, 108), Record(1, 244)};
    EXPECT_TRUE(vc::tieUnits(vc::Language::Chinese, latin, Reading({8, 43}), nullptr));
    EXPECT_FALSE(vc::tieUnits(vc::Language::Chinese, latin, Reading({8, 42}), nullptr));
    EXPECT_FALSE(vc::tieUnits(vc::Language::English, latin, Reading({8, 43}), nullptr));
}

// The syllables of the records: distinct (pass, syllable) of spoken units,
// never edges, pauses or units without a syllable.
TEST(VoiceCheckEnglish, RecordSyllablesCountSpokenOnes)
{
    const std::vector<ns::SayUnit> units = {
        Record(1, 244, 0, 1), Record(1, 8, 0, 2),  Record(1, 43, 0, 2), Record(2, 97, 0, 3),  Record(2, 108, 0, 3),
        Record(2, 81, 0, 4),  Record(1, 243, 0, 5), Record(1, 8, 1, 2), Record(1, 43, 1, 2), Record(1, 22, 1, 255),
    };
    EXPECT_EQ(vc::recordSyllables(units), 4u);  // (0,2) (0,3) (0,4) (1,2)
    EXPECT_EQ(vc::recordSyllables({}), 0u);
}

// On the data set: Catherine's "Keep left now." is k iy p, l eh f t, n aw;
// the back end's records read as those units tie to the English
// processor's reading of the same text.
TEST(VoiceCheckEnglish, SpokenEnglishTiesToTheReading)
{
    const ns::SayResult r = Speak("Keep left now.", 0, 20);
    ASSERT_TRUE(r.ok()) << r.message;
    std::vector<uint32_t> units;
    for (const ns::SayUnit &u : r.unitRecords) {
        if (vc::comparedUnit(vc::Language::English, vc::unitOf(u)))
            units.push_back(vc::unitOf(u));
    }
    const std::vector<uint32_t> expected = {SY_UNIT_EN_K, SY_UNIT_EN_IY, SY_UNIT_EN_P, SY_UNIT_EN_L, SY_UNIT_EN_EH,
                                            SY_UNIT_EN_F, SY_UNIT_EN_T,  SY_UNIT_EN_N, SY_UNIT_EN_AW};
    EXPECT_EQ(units, expected);

    vb::CaptureOptions co;
    co.manifest = NAVI_MANIFEST;
    co.english = true;
    co.pairs = {vb::QuestionPair{0, 0}};
    std::string error;
    std::unique_ptr<vb::Capture> capture = vb::Capture::open(co, &error);
    ASSERT_TRUE(capture) << error;
    ASSERT_TRUE(capture->speak("Keep left now.", &error)) << error;
    const std::vector<vb::CapturedSentence> sentences = capture->takeSentences();
    ASSERT_EQ(sentences.size(), 1u);
    std::vector<size_t> index;
    EXPECT_TRUE(vc::tieUnits(vc::Language::English, r.unitRecords, sentences[0], &index));
    EXPECT_EQ(index.size(), expected.size());
    EXPECT_EQ(sentences[0].syllables.size(), 3u);
}

// Tones do not apply to English: both lines print as skipped (and pass),
// whatever the prompts; nothing else runs.
TEST(VoiceCheckEnglish, ToneChecksAreSkipped)
{
    const std::string texts = testing::TempDir() + "voicecheck-en.txt";
    std::ofstream(texts) << "# one prompt\nKeep left now.\n";
    vc::CheckOptions o;
    o.language = vc::Language::English;
    o.role = 20;
    o.data = NAVI_DATA;
    o.texts = texts;
    o.only = {"tone-rise", "tone-fall"};
    std::vector<vc::CheckLine> lines;
    std::string error;
    ASSERT_TRUE(vc::runChecks(o, &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "tone-rise");
    EXPECT_EQ(lines[1].name, "tone-fall");
    for (const vc::CheckLine &l : lines) {
        EXPECT_TRUE(l.skipped);
        EXPECT_TRUE(l.pass);
        EXPECT_EQ(vc::formatLine(l), l.name + " SKIPPED (English has no lexical tones)");
    }
}

// The rhythm line carries the ceiling of a voice learnt from espeak-ng's
// speech: the copy synthesiser gets espeak-ng's analysed rendering of each
// prompt, and its samples are judged as our prompts are. Three tone bursts
// 300 ms apart are three peaks, the three syllables of the prompt; one
// burst is two short.
TEST(VoiceCheckEnglish, RhythmJudgesTheCopySynthesis)
{
#ifndef VOICEBUILD_ALIGN
    GTEST_SKIP() << "espeak-ng's aligner is not built";
#else
    const std::string texts = testing::TempDir() + "voicecheck-copy.txt";
    std::ofstream(texts) << "Keep left now.\n";
    auto bursts = [](size_t n) {
        std::vector<double> x;
        for (size_t k = 0; k < n; ++k) {
            for (size_t i = 0; i < 2400; ++i)
                x.push_back(8000.0 * std::sin(2.0 * M_PI * 200.0 * static_cast<double>(i) / 16000.0));
            x.insert(x.end(), 2400, 0.0);
        }
        return x;
    };
    struct Case {
        size_t bursts;
        std::string figure;  // "" : no copy-synthesis figure
    };
    for (const Case &c : {Case{3, "copy synthesis 100.0 % of 1"}, Case{1, "copy synthesis 0.0 % of 1"},
                          Case{0, ""}}) {
        vc::CheckOptions o;
        o.language = vc::Language::English;
        o.role = 20;
        o.data = NAVI_DATA;
        o.manifest = NAVI_MANIFEST;
        o.texts = texts;
        o.aligner = VOICEBUILD_ALIGN;
        o.phones = VOICECHECK_PHONES;
        o.espeakVoice = "en-us";
        o.only = {"rhythm", "rhythm-espeak"};
        std::vector<size_t> unitsGiven;
        o.copySynthesis = [&](const navi::voicebuild::Utterance &u) {
            unitsGiven.push_back(u.units.size());
            return bursts(c.bursts);
        };
        std::vector<vc::CheckLine> lines;
        std::string error;
        ASSERT_TRUE(vc::runChecks(o, &lines, &error)) << error;
        ASSERT_EQ(lines.size(), 2u);
        ASSERT_EQ(lines[0].name, "rhythm");
        // Once, with espeak-ng's units of "Keep left now." (k i: p l E f t n aU).
        ASSERT_EQ(unitsGiven.size(), 1u);
        EXPECT_GE(unitsGiven[0], 9u);
        if (c.figure.empty())
            EXPECT_EQ(lines[0].detail.find("copy synthesis"), std::string::npos) << lines[0].detail;
        else
            EXPECT_NE(lines[0].detail.find(c.figure), std::string::npos) << lines[0].detail;
    }
#endif
}

}  // namespace
