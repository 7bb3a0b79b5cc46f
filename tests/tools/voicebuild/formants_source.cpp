// The authored voice's source (data/speech/voice/formants-zh.txt) and the
// voicebuild command: the source covers every initial and final of the
// syllable table, faults are refused with their line, the command writes the
// three section files and fails with a message where it cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

#include "speech/engine/data/sy_cn_syllables.h"
#include "tests/tools/command_support.h"
#include "tools/voicebuild/formants.h"

namespace navi::voicebuild {
namespace {

namespace ct = navi::commandtest;

// Checks the authored voice at three levels: the parser on the real source text, the pole
// arithmetic on values worked by hand, and the built command run through a shell. The text
// returned here is the common input. The coverage test parses it as it stands, the fault test
// edits copies in memory, and the command test builds a voice from it in process to compare with a
// file the command wrote. The tests share no state, as the text is read afresh and each command
// test has its own scratch folder. A changed value or column spacing in the source may need the
// same change in the figures and search strings below.
std::string sourceText()
{
    return ct::ReadAll(NAVI_FORMANTS_SOURCE);
}

TEST(FormantSource, CoversEveryInitialAndFinalOfTheSyllableTable)
{
    FormantSource src;
    std::string error;
    ASSERT_TRUE(parseFormantSource(sourceText(), &src, &error)) << error;
    size_t rowsChecked = 0;
    for (uint32_t row = 0; row < SY_CN_MANDARIN_ROWS; ++row) {
        uint8_t initial = 0, final_ = 0, tone = 0;
        // The syllable code holds the row counted from 1 above four low bits, here set to 1: row 0
        // gives 17, row 1 gives 33.
        sySyl_DecodeMandarin(static_cast<uint16_t>(((row + 1) << 4) | 1), &initial, &final_, &tone);
        // Initial 0 marks a syllable that starts with its final, so there is no initial to look
        // up.
        if (initial != 0) {
            EXPECT_EQ(src.initials.count(initial), 1u) << "row " << row;
        }
        EXPECT_EQ(src.finals.count(final_), 1u) << "row " << row;
        ++rowsChecked;
    }
    EXPECT_EQ(rowsChecked, SY_CN_MANDARIN_ROWS);
    // The loop shows that nothing needed is absent; the exact sizes also catch entries that no row
    // uses.
    EXPECT_EQ(src.initials.size(), 21u);
    EXPECT_EQ(src.finals.size(), 59u);
    // A few entries read back as written in the file.
    const FinalTargets &ai = src.finals.at(29);  // "bai"
    // Asserted before indexing: the first index picks the target along the final, the second the
    // formant, so points[2].hz[1] is F2 of the last target.
    ASSERT_EQ(ai.points.size(), 3u);
    EXPECT_DOUBLE_EQ(ai.points[0].hz[0], 1000);
    EXPECT_DOUBLE_EQ(ai.points[2].hz[1], 2500);
    EXPECT_DOUBLE_EQ(ai.points[1].bandwidth[2], 170);  // the default bandwidths
    const FinalTargets &an = src.finals.at(37);        // "ban": its coda's own bandwidths
    EXPECT_DOUBLE_EQ(an.points[2].bandwidth[0], 150);
    EXPECT_EQ(src.initials.at(11).klass, InitialClass::Stop);  // b
    EXPECT_TRUE(src.initials.at(20).voiced);                    // n
    EXPECT_FALSE(src.initials.at(3).voiced);                    // s
    EXPECT_DOUBLE_EQ(src.meanPitchHz, 230);
    // The index is not the tone code itself: code 8 is held at index 3.
    EXPECT_DOUBLE_EQ(src.tones[3][0], 5);  // tone code 8 starts high
}

TEST(FormantSource, FaultsAreRefusedWithTheirLine)
{
    const std::string good = sourceText();
    // Swaps the first match only, so the search string must match the source's spacing exactly.
    // The space ending "final ba " keeps it from matching a longer syllable such as "final bai".
    // When nothing matches, the good text comes back and the case fails twice: here and where the
    // parse should have been refused.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string s = good;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // Each case puts one fault into otherwise good text, so the message can only come from that
    // fault. Putting "# " before a record turns it into a comment, which tests the check for
    // missing records.
    const struct {
        const char *name;
        std::string text;
        const char *message;
    } cases[] = {
        {"unknown record", good + "bogus 1\n", "unknown record"},
        {"not a number", replaced("mean-pitch 230", "mean-pitch 2x0"), "not a number"},
        {"out of range", replaced("mean-pitch 230", "mean-pitch 2300"), "outside"},
        {"unknown syllable", replaced("final ba ", "final bx "), "no syllable"},
        {"final twice", good + "final ba 1000 1500 2900\n", "given twice"},
        {"final missing", replaced("final ba ", "# final ba "), "no targets of the final"},
        {"initial missing", replaced("initial ma ", "# initial ma "), "no targets of the initial"},
        {"falling formants", replaced("final bi       330 2900 3600", "final bi 330 3900 3600"), "rise"},
        {"four targets",
         replaced("final ba      1000 1500 2900",
                  "final ba 1000 1500 2900 | 1000 1500 2900 | 1000 1500 2900 | 1000 1500 2900"),
         "at most three"},
        {"target of two values", replaced("final ba      1000 1500 2900", "final ba 1000 1500 | 900 1400 2800"), "F1 F2 F3"},
        {"bad class", replaced("stop                voiceless", "plosive voiceless"), "class"},
        {"tone missing", replaced("tone 14", "# tone 14"), "tone 14"},
        {"duration missing", replaced("duration edge", "# duration edge"), "edge"},
    };
    for (const auto &c : cases) {
        FormantSource src;
        std::string error;
        EXPECT_FALSE(parseFormantSource(c.text, &src, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // A line fault names its line: the appended record is the file's last line + 1.
    FormantSource src;
    std::string error;
    const size_t lines = static_cast<size_t>(std::count(good.begin(), good.end(), '\n'));
    ASSERT_FALSE(parseFormantSource(good + "bogus 1\n", &src, &error));
    EXPECT_EQ(error.rfind("line " + std::to_string(lines + 1) + ":", 0), 0u) << error;
}

// The all-pole filter: pole pairs multiply out to the predictor, worked by
// hand for one formant and one real pair; the rest at radius 0 add nothing.
TEST(FormantFilter, PolePairsMultiplyOut)
{
    // A 100 Hz bandwidth at 16000 samples a second gives radius exp(-0.01963), about 0.9806; 1000
    // Hz gives the angle pi/8.
    const double r = std::exp(-std::numbers::pi * 100.0 / 16000.0);
    const double theta = 2.0 * std::numbers::pi * 1000.0 / 16000.0;
    std::array<PolePair, kPolePairs> poles{};
    poles[0] = polePair({1000.0, 100.0});
    EXPECT_DOUBLE_EQ(poles[0].radius, r);
    EXPECT_DOUBLE_EQ(poles[0].angle, theta);
    Lpc a = predictorOfPoles(poles);
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    // In numbers, a[1] is about -1.812 and a[2] about 0.961.
    EXPECT_NEAR(a[1], -2.0 * r * std::cos(theta), 1e-12);
    EXPECT_NEAR(a[2], r * r, 1e-12);
    // Exact comparison holds because a factor of radius 0 contributes only products with zero,
    // with no rounding.
    for (size_t k = 3; k < a.size(); ++k)
        EXPECT_EQ(a[k], 0.0) << k;
    // With a real pair at 0.5: (1 - 2 r c z^-1 + r^2 z^-2)(1 - z^-1 + 0.25 z^-2).
    poles[1] = PolePair{0.5, 0.0};
    a = predictorOfPoles(poles);
    const double c1 = -2.0 * r * std::cos(theta), c2 = r * r;
    // The product of the two factors, term by term: about -2.812, 3.023, -1.414 and 0.240.
    EXPECT_NEAR(a[1], c1 - 1.0, 1e-12);
    EXPECT_NEAR(a[2], c2 - c1 + 0.25, 1e-12);
    EXPECT_NEAR(a[3], -c2 + 0.25 * c1, 1e-12);
    EXPECT_NEAR(a[4], 0.25 * c2, 1e-12);
    // A silent state is the flat filter: evenly spaced frequencies.
    std::array<double, kLpcOrder> lsf{};
    ASSERT_TRUE(stateLsf(silentState(), &lsf));
    // A flat filter's line spectral frequencies cut 0 to pi into order + 1 equal steps, from pi/25
    // up to 24 pi/25.
    for (size_t k = 0; k < lsf.size(); ++k)
        EXPECT_NEAR(lsf[k], std::numbers::pi * static_cast<double>(k + 1) / 25.0, 1e-6) << k;
}

TEST(VoicebuildCommand, WritesTheThreeSectionFiles)
{
    ct::ScratchFolder dir("voicebuild");
    // Neither folder level exists yet, so the command has to create the parent as well.
    const ct::fs::path out = dir.path() / "new" / "voice";
    const ct::Output o =
        ct::RunShell(ct::Quote(VOICEBUILD_EXE) + " --out " + ct::Quote(out.string()), dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char *name : {"voice_duration.bin", "voice_pitch.bin", "voice_spectrum.bin"}) {
        const std::string bytes = ct::ReadAll(out / name);
        // Guards the reads of bytes 0 to 7 below.
        ASSERT_GE(bytes.size(), 8u) << name;
        // One entry, serving model 1 alone.
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8, 1) << name;
        // Both fields are 16 bits, low byte first. The casts keep a byte above 127 from being
        // sign-extended where char is signed.
        EXPECT_EQ(static_cast<uint8_t>(bytes[6]) | static_cast<uint8_t>(bytes[7]) << 8, 1) << name;
    }
    // The same source gives the same bytes as the library.
    FormantSource src;
    std::string error;
    ASSERT_TRUE(parseFormantSource(sourceText(), &src, &error)) << error;
    VoiceCollections voice;
    ASSERT_TRUE(buildAuthoredVoice(src, &voice, &error)) << error;
    // Built from the iterators, the string keeps zero bytes, so the comparison covers the whole
    // section.
    EXPECT_EQ(ct::ReadAll(out / "voice_spectrum.bin"), std::string(voice.spectrum.begin(), voice.spectrum.end()));
}

TEST(VoicebuildCommand, FailuresSayWhy)
{
    ct::ScratchFolder dir("voicebuild");
    // A plain file used as a parent folder makes creating "plain/sub" fail.
    const ct::fs::path file = dir.path() / "plain";
    { std::ofstream(file) << "x"; }
    const ct::fs::path badSource = dir.path() / "bad.txt";
    { std::ofstream(badSource) << "mean-pitch 230\nbogus\n"; }
    const std::string exe = ct::Quote(VOICEBUILD_EXE);
    // The exit status tells the kinds of failure apart: 1 for a source that cannot be read or
    // parsed, 2 for wrong arguments, 3 for an aligner that is not built, 4 for an output folder
    // that cannot be created.
    const struct {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {"--out " + ct::Quote((file / "sub").string()), 4, "cannot create"},
        {"--out " + ct::Quote(dir.path().string()) + " --route espeak --aligner /nonexistent/voicebuild-align", 3,
         "the aligner is not built"},
        {"--out " + ct::Quote(dir.path().string()) + " --texts 3", 2, "--texts is an option of --route espeak"},
        {"--out " + ct::Quote(dir.path().string()) + " --route other", 2, "unknown route"},
        {"--out", 2, "needs a value"},
        {"", 2, "--out is missing"},
        {"--out a --out b", 2, "given twice"},
        {"--speed 3 --out a", 2, "unknown option"},
        {"--out " + ct::Quote(dir.path().string()) + " --source " + ct::Quote((dir.path() / "none").string()), 1,
         "cannot read"},
        {"--out " + ct::Quote(dir.path().string()) + " --source " + ct::Quote(badSource.string()), 1,
         "line 2: unknown record"},
    };
    for (const auto &c : cases) {
        const ct::Output o = ct::RunShell(exe + " " + c.args, dir.path());
        EXPECT_EQ(o.status, c.status) << c.args;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
    }
    // Nothing was written by the failures.
    EXPECT_FALSE(ct::fs::exists(dir.path() / "voice_spectrum.bin"));
}

}  // namespace
}  // namespace navi::voicebuild
