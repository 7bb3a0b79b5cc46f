// `voicebuild --route espeak` as a command: its argument errors and their
// exit codes without running espeak-ng (a stand-in aligner that writes
// nothing), and one small real build where the aligner is built.
#include <gtest/gtest.h>

#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/command_support.h"

namespace {

namespace ct = navi::commandtest;

#ifdef VOICEBUILD_ALIGN_EXE
// Set only when the build defines the aligner's path. Only the small real build depends on it; the
// argument cases name their own aligner or expect to stop with an error.
constexpr const char *kAlignExe = VOICEBUILD_ALIGN_EXE;
#else
// Null is the mark for "no aligner in this build", which the small build tests for before anything
// else and skips on.
constexpr const char *kAlignExe = nullptr;
#endif

// The path is composed without checking that the file exists, so both tests check for it before
// relying on it.
std::string manifestPath() { return std::string(NAVI_SPEECH_BUILD) + "/XiaoYan.manifest"; }

// True when none of the three collections is present, which includes a dir that was never created.
// A single leftover file makes it false, so a partly written voice counts as a failure too.
bool noVoiceIn(const ct::fs::path &dir)
{
    return !ct::fs::exists(dir / "voice_duration.bin") && !ct::fs::exists(dir / "voice_pitch.bin") &&
           !ct::fs::exists(dir / "voice_spectrum.bin");
}

// Each row of the table is one run of the program, judged by its exit code, by a piece of its
// error output and by the absence of voice files.
TEST(VoicebuildEspeakCommand, ArgumentErrorsAndMissingPiecesSayWhy)
{
    ct::ScratchFolder dir("voicebuild-espeak");
    // Only named here, not created, so whatever appears under it was made by the program.
    const ct::fs::path out = dir.path() / "out";
    // A regular file used in three roles: an aligner that is not a program, a value for --source,
    // and the parent in "plain/sub", where no folder can be created because plain is not a folder.
    const ct::fs::path file = dir.path() / "plain";
    { std::ofstream(file) << "x"; }
    const std::string exe = ct::Quote(VOICEBUILD_EXE);
    const std::string espeak = "--out " + ct::Quote(out.string()) + " --route espeak";
    // /bin/true stands for an aligner that runs but writes nothing: every
    // sentence then fails its analysis and nothing can be trained.
    const std::string stand = " --aligner /bin/true --manifest " + ct::Quote(manifestPath());
    // The rows expect 2 for a bad or misplaced option, 3 for an unusable aligner, 4 for an output
    // folder that cannot be made, and 1 when the manifest is unreadable or no sentence is usable.
    // The message is matched as a substring, so a row may hold just its telling part.
    const struct {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {espeak + " --aligner /nonexistent/voicebuild-align", 3, "the aligner is not built"},
        {espeak + " --aligner " + ct::Quote(file.string()), 3, "the aligner is not built"},  // not a program
        {espeak + " --aligner ''", 3, "no voicebuild-align"},
        {espeak + " --threads 0", 2, "--threads needs a whole number from 1 to 64"},
        {espeak + " --threads 65", 2, "--threads needs"},
        {espeak + " --threads 2x", 2, "--threads needs"},
        {espeak + " --texts -3", 2, "--texts needs a whole number from 1"},
        {espeak + " --texts", 2, "--texts needs a value"},
        {espeak + " --texts 1 --texts 2", 2, "given twice"},
        {espeak + " --source " + ct::Quote(file.string()), 2, "--source is an option of --route authored"},
        {"--out " + ct::Quote(out.string()) + " --manifest " + ct::Quote(manifestPath()), 2,
         "--manifest is an option of --route espeak"},
        {"--out " + ct::Quote(out.string()) + " --texts 3", 2, "--texts is an option of --route espeak"},
        {"--route espeak --texts 3", 2, "--out is missing"},
        {espeak + " --aligner /bin/true --manifest " + ct::Quote((dir.path() / "none.manifest").string()), 1,
         "cannot read the manifest"},
        {"--out " + ct::Quote((file / "sub").string()) + " --route espeak" + stand, 4, "cannot create"},
        {espeak + stand + " --texts 2 --threads 2", 1, "no sentence could be used"},
        {espeak + " --english 0", 2, "--english needs a whole number from 1"},
        {espeak + " --english", 2, "--english needs a value"},
        {"--out " + ct::Quote(out.string()) + " --english 3", 2, "--english is an option of --route espeak"},
        {espeak + stand + " --texts 2 --english 2", 1, "no sentence could be used"},
    };
    for (const auto &c : cases) {
        // Drops only the rows whose arguments contain this path. The none.manifest row points into
        // the scratch folder and still runs.
        if (!ct::fs::exists(manifestPath()) && c.args.find(manifestPath()) != std::string::npos)
            continue;  // the data set's manifest is not built
        // The arguments pass through a shell, which is why paths are quoted and '' arrives as an
        // empty value.
        const ct::Output o = ct::RunShell(exe + " " + c.args, dir.path());
        EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
        // All rows share out, so files left by one run would also fail the rows after it.
        EXPECT_TRUE(noVoiceIn(out)) << c.args;
    }
}

TEST(VoicebuildEspeakCommand, SmallBuildWritesTheVoiceAndPrintsItsFigures)
{
    // Checked before the manifest, so a build lacking both reports the aligner as the reason.
    if (kAlignExe == nullptr)
        GTEST_SKIP() << "voicebuild-align is not built (no espeak-ng)";
    if (!ct::fs::exists(manifestPath()))
        GTEST_SKIP() << "the data set's manifest is not built: " << manifestPath();
    ct::ScratchFolder dir("voicebuild-espeak");
    const ct::fs::path out = dir.path() / "voice";
    // The defaults: this build tree's manifest and aligner.
    const ct::Output o = ct::RunShell(
        ct::Quote(VOICEBUILD_EXE) + " --out " + ct::Quote(out.string()) + " --route espeak --texts 3 --threads 3",
        dir.path());
    // Fatal, since without a successful run there are no files or figures to examine.
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char *name : {"voice_duration.bin", "voice_pitch.bin", "voice_spectrum.bin"})
        EXPECT_GT(ct::fs::file_size(out / name), 100u) << name;
    // The printed figures, line by line.
    const std::vector<std::string> lines = ct::Lines(o.out);
    // Finds the first line that begins with start; rfind with position 0 matches nowhere else. On
    // a miss it records a failure and returns an empty string, from which sscanf converts nothing,
    // so the caller's count check stops the test.
    auto line = [&](const std::string &start) {
        for (const std::string &l : lines)
            if (l.rfind(start, 0) == 0)
                return l;
        ADD_FAILURE() << "no line starting " << start << " in:\n" << o.out;
        return std::string();
    };
    unsigned long sentences = 0, used = 0, mismatched = 0, failed = 0, rejected = 0;
    // The space after 3 keeps a line such as "texts 30" from matching. Comparing the conversion
    // count with 5 proves that the wording and every number were there.
    ASSERT_EQ(std::sscanf(line("texts 3 ").c_str(), "texts 3 sentences %lu used %lu mismatched %lu align-failed %lu "
                                                    "rejected %lu",
                          &sentences, &used, &mismatched, &failed, &rejected),
              5);
    // Every sentence has exactly one of three outcomes; rejected is parsed but stays outside this
    // sum.
    EXPECT_EQ(sentences, used + mismatched + failed);
    EXPECT_GT(used, 0u);
    double f0 = 0;
    ASSERT_EQ(std::sscanf(line("median F0 ").c_str(), "median F0 %lf Hz", &f0), 1);
    EXPECT_GT(f0, 60.0);
    EXPECT_LT(f0, 400.0);
    unsigned long matched = 0, counted = 0;
    double share = 0;
    ASSERT_EQ(std::sscanf(line("gain calibration: ").c_str(), "gain calibration: %lu of %lu frames within 1 dB (%lf %%)",
                          &matched, &counted, &share),
              3);
    EXPECT_LE(matched, counted);
    EXPECT_GT(counted, 100u);
    // Recomputes the percentage from the two counts. The tolerance covers a share rounded to one
    // decimal: 2 of 3 is 66.667, and 66.7 is 0.033 away. With no frames counted the quotient is
    // not a number and the check fails.
    EXPECT_NEAR(share, 100.0 * static_cast<double>(matched) / static_cast<double>(counted), 0.06);
    // Twelve counts in printed order: one for duration, one for states, then five each for pitch
    // and spectrum.
    unsigned long leaves[12] = {};
    ASSERT_EQ(std::sscanf(line("leaves ").c_str(),
                          "leaves duration %lu states %lu pitch %lu %lu %lu %lu %lu spectrum %lu %lu %lu %lu %lu",
                          &leaves[0], &leaves[1], &leaves[2], &leaves[3], &leaves[4], &leaves[5], &leaves[6],
                          &leaves[7], &leaves[8], &leaves[9], &leaves[10], &leaves[11]),
              12);
    // A tree without leaves would give the engine's walk nothing to reach, so one is the least
    // allowed.
    for (unsigned long n : leaves)
        EXPECT_GE(n, 1u);
    // Six stages, then the total at index 6. Seven roundings of at most 0.005 s add up to 0.035 s,
    // within the 0.04 s allowed below. The total may exceed the sum freely, as time between stages
    // belongs to none of them.
    double sec[7] = {};
    ASSERT_EQ(std::sscanf(line("seconds ").c_str(),
                          "seconds corpus %lf capture %lf align %lf calibrate %lf train %lf write %lf total %lf", &sec[0],
                          &sec[1], &sec[2], &sec[3], &sec[4], &sec[5], &sec[6]),
              7);
    // Each figure is printed rounded to 0.01 s: seven roundings apart.
    EXPECT_GE(sec[6] + 0.04, sec[0] + sec[1] + sec[2] + sec[3] + sec[4] + sec[5]);
}

}  // namespace
