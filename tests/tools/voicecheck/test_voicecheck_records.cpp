// navi-say's records of the back end and where the voice checks place them,
// on the build tree's data set: every unit and frame the back end reported,
// tagged with its pass; the passes found in the samples. The voicecheck
// command's refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/navi-say/say.h"
#include "tools/voicecheck/voicecheck.h"

namespace {

namespace ns = navi::say;

ns::SayResult Speak(const std::string &text, int32_t speed = 0)
{
    ns::SayOptions o;
    o.data = NAVI_DATA;
    o.text = text;
    o.speed = speed;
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
