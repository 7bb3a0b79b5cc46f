// The irf command and its library: manifests (statements, sub-packs, sections
// from files, trees and sounds through their writers, errors with file:line),
// dumps (a line per entry, sub-packs indented, summaries; exit 1 on a bad
// pack), and the data set's packs (deterministic, the same bytes through the
// command, the build and the driver tests' writer).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "speech/engine/data/sy_id_names.h"
#include "speech/engine/data/sy_ids.h"
#include "tools/irf/container.h"
#include "tools/irf/dump.h"
#include "tools/irf/manifest.h"
#include "tools/irf/sounds.h"
#include "tools/irf/dtree.h"
#include "tools/irf/treedesc.h"
#include "tools/irfpack/irfpack.h"

namespace {

namespace fs = std::filesystem;
using namespace navi::irf;
using Bytes = std::vector<uint8_t>;

// Checks the irf command and the library under it, largely by making the same pack in two ways and
// comparing bytes: from a manifest, and by hand with PackWriter. The fixture gives each test its
// own folder; a test writes small inputs there, runs the command through the shell or calls the
// library directly, and reads the results back. Dumps are compared with offsets worked out from
// the pack layout: a 16-byte head, 32 bytes an entry, then sections starting on multiples of 4.
// For the data set's packs the expected dump is put together section by section.
struct Outcome {
    int exit;
    std::string out, err;
};

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeText(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The ASSERT leaves only this helper: a failed write marks the test as failed, but the calling
// test runs on.
void writeBytes(const fs::path &path, const Bytes &bytes)
{
    std::string error;
    ASSERT_TRUE(writeFileBytes(path.string(), bytes, &error)) << error;
}

// A read that yields nothing becomes an empty list, the same as an empty file, so two absent files
// would compare equal. A test that compares two reads should first check that one is not empty.
Bytes readBytes(const fs::path &path)
{
    return readFileBytes(path.string()).value_or(Bytes{});
}

class IrfCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("irf-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The process id and test name keep tests running side by side apart, but a run that ended
        // before TearDown may have left a folder of this name. Removing one that is not there is
        // no error.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs irf and waits for it to end. The text goes to the shell as it stands, so paths in args
    // must hold no blanks or other characters the shell acts on. Each call overwrites the same two
    // files; the Outcome keeps its own copy of their text.
    Outcome command(const std::string &args)
    {
        const std::string cmd = std::string(IRF_COMMAND) + " " + args + " >" + (dir_ / "out.txt").string() + " 2>" +
                                (dir_ / "err.txt").string();
        const int status = std::system(cmd.c_str());
        // -1 stands for an end other than a normal exit, so it matches none of the codes 0, 1 and
        // 2 the tests expect.
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(dir_ / "out.txt"),
                   readText(dir_ / "err.txt")};
    }

    fs::path dir_;
};

// ---- Manifests ----

TEST_F(IrfCommand, ManifestBuildsContainerAndVoiceSubPack)
{
    writeBytes(dir_ / "rules.bin", {1, 2, 3});
    writeBytes(dir_ / "dur.bin", {4, 5});
    // Covers in one text: comments on their own line and after a statement, a blank line,
    // indentation, a path relative to the manifest's folder (dur.bin), an absolute path, and a
    // section given by its raw identifier.
    writeText(dir_ / "a.manifest",
              "# a pack\n"
              "pack second=7\n"
              "\n"
              "voice speaker-3          # XiaoYan\n"
              "  section voice-duration file=dur.bin\n"
              "end\n"
              "section rules-mode0 file=" + (dir_ / "rules.bin").string() + "\n"
              "section 1DAE236A-73C2-45D3-BB04A780116BCDAD file=rules.bin\n");
    // The folder sub does not exist yet, so the command has to create it.
    const Outcome run = command("build --manifest " + (dir_ / "a.manifest").string() + " --out " +
                        (dir_ / "sub" / "a.irf").string());
    ASSERT_EQ(run.exit, 0) << run.err;

    // Entries are expected in statement order, the voice first because its block opens the
    // manifest. The raw identifier comes out as lexicon-mandarin.
    PackWriter voice;
    voice.add(syId_VoiceDuration, {4, 5});
    PackWriter expected;
    expected.head().second = 7;
    expected.addSubPack(syId_Speaker3, voice);
    expected.add(syId_RulesMode0, {1, 2, 3});
    expected.add(syId_LexiconMandarin, {1, 2, 3});
    EXPECT_EQ(readBytes(dir_ / "sub" / "a.irf"), expected.bytes());
}

// Works on the parts readManifestParts returns: packBytes joins them into the plain pack,
// packWithVoice into one with a speaker's collections exchanged. In speaker 3's block model5
// stands between duration and spectrum, so the result also shows where a kept section goes.
TEST_F(IrfCommand, AVoiceReplacesTheSpeakersCollectionsAndNothingElse)
{
    writeBytes(dir_ / "rules.bin", {1, 2, 3});
    writeBytes(dir_ / "dur.bin", {4, 5});
    writeBytes(dir_ / "spec.bin", {6});
    writeBytes(dir_ / "model.bin", {7});
    writeText(dir_ / "a.manifest",
              "pack second=2\n"
              "section rules-mode0 file=rules.bin\n"
              "voice speaker-20\n  section voice-duration file=dur.bin\nend\n"
              "voice speaker-3\n"
              "  section voice-duration file=dur.bin\n  section voice-model5 file=model.bin\n"
              "  section voice-spectrum file=spec.bin\n"
              "end\n");
    std::string error;
    const auto parts = readManifestParts((dir_ / "a.manifest").string(), &error);
    ASSERT_TRUE(parts) << error;
    // Taking the manifest apart and joining it again must give the bytes of a direct build.
    EXPECT_EQ(packBytes(*parts), buildManifest((dir_ / "a.manifest").string(), &error).value_or(Bytes{}));

    // The pack as the manifest has it, up to speaker 3's block.
    PackWriter speaker20;
    speaker20.add(syId_VoiceDuration, {4, 5});
    PackWriter head;
    head.head().second = 2;
    head.add(syId_RulesMode0, {1, 2, 3});
    head.addSubPack(syId_Speaker20, speaker20);
    // Speaker 3's duration and spectrum give way to the new voice (a pitch
    // collection it lacked included, a spectrum the new voice lacks gone);
    // its other section and speaker 20's voice stay.
    const std::vector<ManifestSection> voice = {{syId_VoiceDuration, {9, 9}}, {syId_VoicePitch, {8}}};
    // The new collections come first, in the order given, and the kept model5 after them, although
    // the manifest lists it before the spectrum.
    PackWriter replaced;
    replaced.add(syId_VoiceDuration, {9, 9});
    replaced.add(syId_VoicePitch, {8});
    replaced.add(syId_VoiceModel5, {7});
    PackWriter expected = head;
    expected.addSubPack(syId_Speaker3, replaced);
    EXPECT_EQ(packWithVoice(*parts, syId_Speaker3, &voice), expected.bytes());

    // A speaker the manifest has no voice for gets a block at the end;
    // speaker 3 keeps its own.
    PackWriter own;
    own.add(syId_VoiceDuration, {4, 5});
    own.add(syId_VoiceModel5, {7});
    own.add(syId_VoiceSpectrum, {6});
    PackWriter added;
    added.add(syId_VoiceDuration, {9, 9});
    added.add(syId_VoicePitch, {8});
    expected = head;
    expected.addSubPack(syId_Speaker3, own);
    expected.addSubPack(syId_Speaker1, added);
    EXPECT_EQ(packWithVoice(*parts, syId_Speaker1, &voice), expected.bytes());

    // Speaker 3's own collections left out unread: their files may be
    // missing, its other section still read.
    fs::remove(dir_ / "spec.bin");
    EXPECT_FALSE(readManifestParts((dir_ / "a.manifest").string(), &error));
    const auto leftOut = readManifestParts((dir_ / "a.manifest").string(), &error, &syId_Speaker3);
    ASSERT_TRUE(leftOut) << error;
    // Must match the pack made from the full parts: the collections left unread do not reach the
    // result.
    EXPECT_EQ(packWithVoice(*leftOut, syId_Speaker3, &voice), packWithVoice(*parts, syId_Speaker3, &voice));
    // model5 is not one of the replaced collections, so its file is needed even with speaker 3
    // left out.
    fs::remove(dir_ / "model.bin");
    EXPECT_FALSE(readManifestParts((dir_ / "a.manifest").string(), &error, &syId_Speaker3));
}

TEST_F(IrfCommand, ManifestErrorsNameFileAndLine)
{
    // One byte is enough for the rows that only need a readable file, and an odd length for the
    // pcm= row, where each sample takes two.
    writeBytes(dir_ / "x.bin", {1});
    struct Row {
        const char *text;
        int line;
        const char *message;
    };
    const std::vector<Row> rows = {
        {"section no-such-name file=x.bin\n", 1, "unknown identifier no-such-name"},
        {"\n# c\nfrobnicate rules-mode0\n", 3, "unknown statement frobnicate"},
        {"section rules-mode0 file=missing.bin\n", 1, "cannot read"},
        {"section rules-mode0\n", 1, "section needs file="},
        {"section rules-mode0 file=x.bin size=3\n", 1, "unknown key size"},
        {"section rules-mode0 x.bin\n", 1, "expected key=value"},
        {"section rules-mode0 file=x.bin\nsection rules-mode0 file=x.bin\n", 2, "section rules-mode0 given twice"},
        {"voice speaker-3\nend\nvoice speaker-3\nend\n", 3, "voice speaker-3 given twice"},
        {"voice speaker-3\nvoice speaker-20\n", 2, "voice inside a voice"},
        {"\nvoice speaker-3\nsection rules-mode0 file=x.bin\n", 2, "voice without end"},
        {"end\n", 1, "end without voice"},
        {"voice rules-mode0\nend\n", 1, "rules-mode0 is not a speaker"},
        {"section rules-mode0 file=x.bin\npack second=1\n", 2, "pack must be the first statement"},
        {"pack second=70000\n", 1, "bad second 70000"},
        {"section 1DAE236A-73C2-45D3-BB04 file=x.bin\n", 1, "unknown identifier"},
        {"sounds sound-data codec=11\n", 1, "sounds needs codec= and format="},
        {"sounds sound-data codec=12 format=16\n", 1, "unknown codec 12"},
        {"sounds sound-data codec=11 format=16 pcm=x.bin\n", 1, "is not 16-bit PCM"},
        {"sounds sound-data codec=21 format=16 frames=x.bin\n", 1, "frames= and samples= must list as many items"},
        {"tree en-lts-a desc=missing.tree\n", 1, "cannot read"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        // m.manifest is only a name for the messages, as no such file is written; dir_ is where
        // the file names in the text are looked up.
        EXPECT_FALSE(buildManifestText(row.text, "m.manifest", dir_.string(), &error));
        EXPECT_EQ(error.rfind("m.manifest:" + std::to_string(row.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }

    // Through the command: exit 1, the message names the file and line, no pack.
    writeText(dir_ / "bad.manifest", "pack\nsection rules-mode0 file=x.bin\nsection nothing file=x.bin\n");
    const Outcome run = command("build --manifest " + (dir_ / "bad.manifest").string() + " --out " +
                        (dir_ / "bad.irf").string());
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find((dir_ / "bad.manifest").string() + ":3: unknown identifier nothing"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "bad.irf"));
}

// The two text forms differ in their tail, one run of 16 digits or split after 4 as in a usual
// UUID, and here in letter case too. All three spellings must give the same fields.
TEST_F(IrfCommand, IdentifiersInBothTextFormsAndByName)
{
    // Speaker 1, 7B175112-C9D7-4F0B-92965E7454FED00D, stored as 12 51 17 7B ...
    for (const char *text : {"7B175112-C9D7-4F0B-92965E7454FED00D", "7b175112-c9d7-4f0b-9296-5e7454fed00d",
                             "speaker-1"}) {
        SCOPED_TRACE(text);
        const auto id = parseResId(text);
        ASSERT_TRUE(id);
        EXPECT_EQ(id->d1, 0x7B175112u);
        EXPECT_EQ(id->d2, 0xC9D7u);
        EXPECT_EQ(id->d3, 0x4F0Bu);
        // The last eight bytes keep the order of the text, unlike the three numbers before them,
        // which are stored low byte first.
        EXPECT_EQ(id->d4[0], 0x92);
        EXPECT_EQ(id->d4[7], 0x0D);
    }
    // In turn: empty, no dashes, a digit short, an unknown name, a character that is not
    // hexadecimal, and a dash one place early with the digit count unchanged.
    for (const char *text : {"", "7B175112C9D74F0B92965E7454FED00D", "7B175112-C9D7-4F0B-92965E7454FED00", "speaker-0",
                             "7B175112-C9D7-4F0B-92965E7454FED00X", "7B17511-2C9D7-4F0B-92965E7454FED00D"})
        EXPECT_FALSE(parseResId(text)) << text;
}

TEST_F(IrfCommand, TreesAndSoundsGoThroughTheirWriters)
{
    const std::string desc = "tree features=1 sizes=2 confidences=yes\n(in 0 (1) (leaf 3 64) (leaf 0 128))\n";
    writeText(dir_ / "t.tree", desc);
    // 16-bit little-endian PCM: 0, 1000, -1000.
    writeBytes(dir_ / "a.raw", {0x00, 0x00, 0xE8, 0x03, 0x18, 0xFC});
    writeBytes(dir_ / "b.raw", {0x10, 0x00});
    writeBytes(dir_ / "f.g7231", Bytes(72, 0x5A));
    writeText(dir_ / "m.manifest",
              "voice speaker-20\n"
              "  sounds letter-sounds codec=11 format=16 pcm=a.raw,b.raw\n"
              "end\n"
              "tree en-lts-a desc=t.tree\n"
              "sounds sound-data codec=21 format=16 frames=f.g7231 samples=480 level=20000\n");
    std::string error;
    const auto pack = buildManifest((dir_ / "m.manifest").string(), &error);
    ASSERT_TRUE(pack) << error;

    // The expected sections come straight from the writers, so the comparison shows that the
    // manifest hands them the right values: the two pcm= files as two sounds of one section, and
    // the sample count and level as written.
    const auto tree = encodeDecisionTree(*parseTreeDesc(desc, &error), DecisionTreeOptions{}, &error);
    const auto letters = writeImaSounds(16, {{0, 1000, -1000}, {16}}, &error);
    const auto prompts = writeG7231Sounds(21, 16, 20000, {{480, Bytes(72, 0x5A)}}, &error);
    ASSERT_TRUE(tree && letters && prompts) << error;
    PackWriter voice;
    voice.add(syId_LetterSounds, *letters);
    PackWriter expected;
    expected.addSubPack(syId_Speaker20, voice);
    expected.add(syId_EnLtsA, *tree);
    expected.add(syId_SoundData, *prompts);
    EXPECT_EQ(*pack, expected.bytes());

    // The dump summarises each known section.
    const PackDump dump = dumpPack(*pack);
    ASSERT_TRUE(dump.error.empty()) << dump.error;
    ASSERT_EQ(dump.lines.size(), 5u);
    EXPECT_NE(dump.lines[2].find("[sounds codec 11 count 2 format 16]"), std::string::npos) << dump.lines[2];
    EXPECT_NE(dump.lines[3].find("[tree features 1 confidences yes nodes 2]"), std::string::npos) << dump.lines[3];
    EXPECT_NE(dump.lines[4].find("[sounds codec 21 count 1 format 16 level 20000]"), std::string::npos)
        << dump.lines[4];
}

// ---- Dumps ----

TEST_F(IrfCommand, DumpListsEntriesWithSubPacksIndented)
{
    PackWriter voice;
    voice.add(syId_VoiceModel5, {});
    voice.add(syId_VoicePitch, {0x01, 0x00,                          // one entry
                                0x0C, 0x00, 0x00, 0x00,              // its 12 bytes
                                0x02, 0x00, 0x01, 0x00, 0x03, 0x00,  // models 1 and 3
                                0xEE, 0xEE});                        // data
    PackWriter pack;
    pack.add(syId_RulesMode0, {1, 2, 3});
    pack.addSubPack(syId_Speaker3, voice);
    // An identifier without a name.
    pack.add(syResId{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}}, {7});
    writeBytes(dir_ / "p.irf", pack.bytes());

    // rules-mode0 at 16 + 3 x 32 = 112 (3 bytes); the sub-pack at 116
    // (16 + 2 x 32 = 80 bytes of head, then 0 and 14 bytes at 80): 94 bytes;
    // the last at 212. Inside, offsets count from the sub-pack.
    const Outcome run = command("dump " + (dir_ / "p.irf").string());
    ASSERT_EQ(run.exit, 0) << run.err;
    // Gaps come from padding: 112 + 3 = 115 goes up to 116, and 116 + 94 = 210 to 212. The last
    // section is not padded, so the pack's size is 212 + 1 = 213. The empty voice-model5 takes no
    // room and shares offset 80 with voice-pitch.
    EXPECT_EQ(run.out,
              "pack magic 0x7349 size 213 count 3\n"
              "rules-mode0 offset 112 size 3\n"
              "speaker-3 offset 116 size 94 [sub-pack magic 0x7349 size 94 count 2]\n"
              "  voice-model5 offset 80 size 0\n"
              "  voice-pitch offset 80 size 14 [collection entries 1 models 1,3]\n"
              "01020304-0506-0708-090A0B0C0D0E0F10 offset 212 size 1\n");
}

TEST_F(IrfCommand, DumpExitsOneOnABadPack)
{
    PackWriter pack;
    pack.add(syId_RulesMode0, {1, 2, 3});
    PackWriter magic = pack;
    magic.head().magic = 0x4973;
    Bytes truncated = pack.bytes();
    // The head still says 16 + 32 + 3 = 51 bytes, one more than are left.
    truncated.pop_back();
    // The pack around this tree is well formed; the error comes from looking into the section, and
    // its text names the section.
    PackWriter badTree;
    badTree.add(syId_EnLtsB, {0, 0, 0, 0, 40, 0, 0, 0});  // 40 features
    struct Row {
        const char *name;
        Bytes bytes;
        const char *error;
    };
    const std::vector<Row> rows = {
        {"empty", {}, "head cut short (0 bytes)"},
        {"magic", magic.bytes(), "bad magic 0x4973"},
        {"truncated", truncated, "pack size 51 beyond its 50 bytes"},
        {"tree", badTree.bytes(), "en-lts-b: tree feature count 40 too large"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(dir_ / "bad.irf", row.bytes);
        const Outcome run = command("dump " + (dir_ / "bad.irf").string());
        EXPECT_EQ(run.exit, 1);
        EXPECT_NE(run.err.find(row.error), std::string::npos) << run.err;
    }
    EXPECT_EQ(command("dump " + (dir_ / "none.irf").string()).exit, 1);
    // Exit 2 marks a command line that lacks an argument, here the file to dump and then --out;
    // exit 1 is for a pack that is absent or bad.
    EXPECT_EQ(command("dump").exit, 2);
    EXPECT_EQ(command("build --manifest x").exit, 2);
}

// ---- The data set's packs ----

TEST_F(IrfCommand, DataSetPacksAreDeterministicAndAgreeEverywhere)
{
    // Writes the packs through the library call; they are compared at the end with the command's
    // and with those in NAVI_DATA.
    ASSERT_TRUE(navi::irfpack::writeDataSetPacks((dir_ / "shim").string(), nullptr));
    struct Speaker {
        std::string folder;
        // Points into a string built below, which has to outlive the table of speakers.
        const char *dump;
    };
    // 60 entries: the head ends at 16 + 60 x 32 = 1,936. The user-mode-0
    // rule pack is the file `irf rules` compiled from
    // data/speech/rules-mode0.txt; sections start 4-aligned. The GBK and Big5
    // two-byte tables hold 126 x 191 u16.
    constexpr uint32_t kEntries = 64;
    std::string tables;
    // The first section follows the head and all the entries: 16 + 64 x 32 = 2,064. The 64 are the
    // 63 sections listed below and the speaker's sub-pack.
    uint32_t offset = 16 + kEntries * 32;
    // Adds one dump line and moves offset past the section, rounded up to a multiple of 4: size 5
    // moves it by 8. Each offset rests on the sizes before it, so the calls have to follow the
    // order of the entries in the pack.
    auto section = [&](const std::string &name, uint32_t size) {
        tables += name + " offset " + std::to_string(offset) + " size " + std::to_string(size) + "\n";
        offset += (size + 3u) / 4u * 4u;
    };
    section("rules-mode0", static_cast<uint32_t>(fs::file_size(fs::path(SPEECH_MANIFESTS) / "rules_mode0.bin")));
    // The mapper's first table is the direct range U+4E00-U+9FA5 (16 + 2 x
    // 20,902 bytes); the sorted tables, the GB18030 ranges and the Big5
    // extension hold what ICU gives: the dump lists the generated files'
    // sizes.
    auto generated = [](const std::string &file) {
        return static_cast<uint32_t>(fs::file_size(fs::path(SPEECH_MANIFESTS) / file));
    };
    for (const auto &[name, file] : {std::pair<std::string, std::string>{"mapper-main", "charmap_main"},
                                     std::pair<std::string, std::string>{"mapper-variant", "charmap_var"}}) {
        section(name + "0", 16 + 2 * 20902);
        for (int i = 1; i < 6; ++i)
            section(name + std::to_string(i), generated(file + std::to_string(i) + ".bin"));
    }
    section("mapper-general", generated("charmap_general.bin"));
    section("gbk-two-byte", 126 * 191 * 2);
    section("gb18030-ranges", generated("gb18030.bin"));
    section("big5-two-byte", 126 * 191 * 2);
    section("big5-extension", generated("big5ext.bin"));
    // The reading sections hold ICU's readings and the hand-kept extras: the
    // dump lists the sizes of the files the manifests name.
    for (int i = 0; i < 6; ++i)
        section("readings" + std::to_string(i),
                static_cast<uint32_t>(fs::file_size(fs::path(SPEECH_MANIFESTS) / ("readings" + std::to_string(i) + ".bin"))));
    // The Mandarin lexicon: ICU's readings and the hand-kept word files.
    section("lexicon-mandarin",
            static_cast<uint32_t>(fs::file_size(fs::path(SPEECH_MANIFESTS) / "lexicon_mandarin.bin")));
    // The Chinese prosody sections irf compiles from their sources.
    for (const auto &[name, file] : {std::pair<std::string, std::string>{"polyphones-mandarin", "polyphones_mandarin.bin"},
                                     {"pos-bigrams", "pos_bigrams.bin"},
                                     {"merge-rules", "cn_merge.bin"},
                                     {"zh-break-tree", "cn_break_tree.bin"},
                                     {"zh-length-costs", "cn_break_costs.bin"}})
        section(name, generated(file));
    // The English sections englex writes: lexicon index and entries, the
    // letter trees (v has none, its one phone needs no tree) and the stress
    // tree, whose summaries are those of the files alone, and the tag cube.
    section("en-lexicon-index", generated("en_lexicon_index.bin"));
    section("en-lexicon-entries", generated("en_lexicon_entries.bin"));
    // For a section whose dump line ends in a summary. The file is put alone into a pack and
    // dumped, and the bracket of that line is reused, so only the feature count is fixed here and
    // the node count may change with the data.
    auto treeSection = [&](const std::string &name, const std::string &file, const std::string &features) {
        const std::vector<uint8_t> bytes = readBytes(fs::path(SPEECH_MANIFESTS) / file);
        navi::irf::PackWriter alone;
        alone.add(*navi::speechdata::idByName(name), bytes);
        const navi::irf::PackDump d = navi::irf::dumpPack(alone.bytes());
        ASSERT_EQ(d.lines.size(), 2u) << name;
        const size_t bracket = d.lines[1].find(" [");
        ASSERT_NE(bracket, std::string::npos) << d.lines[1];
        // 16 is the length of " [tree features ", so with features "12" the first 18 characters
        // are compared.
        EXPECT_EQ(d.lines[1].substr(bracket, 16 + features.size()), " [tree features " + features) << name;
        tables += name + " offset " + std::to_string(offset) + " size " + std::to_string(bytes.size()) +
                  d.lines[1].substr(bracket) + "\n";
        offset += (static_cast<uint32_t>(bytes.size()) + 3u) / 4u * 4u;
    };
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (letter != 'v')
            treeSection(std::string("en-lts-") + letter, std::string("en_lts_") + letter + ".bin", "12");
    treeSection("en-lts-stress", "en_lts_stress.bin", "32");
    section("pos-cube", 34 * 34 * 34);
    // The English phrase-break costs, the break tree and the two labelling
    // trees, written from the authored rules.
    section("en-phrase-break", generated("en_phrase_break.bin"));
    treeSection("en-break-tree", "en_break_tree.bin", "20");
    treeSection("en-syllable-labels", "en_syllable_labels.bin", "22");
    treeSection("en-phrase-labels", "en_phrase_labels.bin", "14");
    // The speaker's sub-pack: the voice's three collections voicebuild
    // writes: the trained voice holds models 1 (Mandarin) and 2 (English),
    // an entry each; the authored one model 1 alone. The entry count is the
    // collection's first 16-bit word.
    std::string voice;
    // Offsets inside start again from the sub-pack's own beginning: its head and three entries
    // take 16 + 3 x 32 = 112 bytes.
    uint32_t inner = 16 + 3 * 32;
    uint32_t innerEnd = inner;
    for (const auto &[name, file] : {std::pair<std::string, std::string>{"voice-duration", "voice_duration.bin"},
                                     {"voice-pitch", "voice_pitch.bin"},
                                     {"voice-spectrum", "voice_spectrum.bin"}}) {
        const uint32_t size = generated(file);
        const Bytes bytes = readBytes(fs::path(SPEECH_MANIFESTS) / file);
        ASSERT_GE(bytes.size(), 2u);
        // Low byte first, as stored. The expected model list follows from this count.
        const uint32_t entries = bytes[0] | bytes[1] << 8;
        ASSERT_TRUE(entries == 1 || entries == 2) << file;
        voice += "  " + name + " offset " + std::to_string(inner) + " size " + std::to_string(size) +
                 (entries == 2 ? " [collection entries 2 models 1,2]\n" : " [collection entries 1 models 1]\n");
        // With three sizes of 10 the offsets are 112, 124 and 136, and the end is 146, not 148.
        innerEnd = inner + size;  // the last entry ends the pack unpadded
        inner += (size + 3u) / 4u * 4u;
    }
    // From here inner is the sub-pack's size. The sub-pack is the last entry and not padded
    // either, so the whole pack takes offset + inner bytes.
    inner = innerEnd;
    const std::string head =
        "pack magic 0x7349 size " + std::to_string(offset + inner) + " count " + std::to_string(kEntries) + "\n";
    // The name is left off because it is the one thing in which the two speakers' dumps differ.
    const std::string subPack = " offset " + std::to_string(offset) + " size " + std::to_string(inner) +
                                " [sub-pack magic 0x7349 size " + std::to_string(inner) + " count 3]\n" + voice;
    const std::string xiaoYan = head + tables + "speaker-3" + subPack;
    const std::string catherine = head + tables + "speaker-20" + subPack;
    const std::vector<Speaker> speakers = {{"XiaoYan", xiaoYan.c_str()}, {"Catherine", catherine.c_str()}};
    // Compares the counts only: a speaker added to the library's list needs a row and an expected
    // dump here too.
    ASSERT_EQ(navi::irfpack::dataSetSpeakers().size(), speakers.size());
    for (const Speaker &speaker : speakers) {
        SCOPED_TRACE(speaker.folder);
        const std::string manifest = std::string(SPEECH_MANIFESTS) + "/" + speaker.folder + ".manifest";
        ASSERT_EQ(command("build --manifest " + manifest + " --out " + (dir_ / "1.irf").string()).exit, 0);
        ASSERT_EQ(command("build --manifest " + manifest + " --out " + (dir_ / "2.irf").string()).exit, 0);
        const Bytes first = readBytes(dir_ / "1.irf");
        // Two unreadable packs would both read as empty and pass the comparisons below.
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(readBytes(dir_ / "2.irf"), first);
        EXPECT_EQ(readBytes(fs::path(NAVI_DATA) / "Dialect" / speaker.folder / "Resource.irf"), first);
        EXPECT_EQ(readBytes(dir_ / "shim" / "Dialect" / speaker.folder / "Resource.irf"), first);
        const Outcome run = command("dump " + (dir_ / "1.irf").string());
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out, speaker.dump);
    }
}

TEST(IrfPackShim, HeadOnlyPacksKeepTheirFields)
{
    navi::irfpack::PackHead head;
    // Fields are written low byte first: the magic 0x7349 as 49 73, second, four zero bytes, the
    // pack size (16, a head alone) and the entry count.
    EXPECT_EQ(navi::irfpack::headOnlyPack(head), (Bytes{0x49, 0x73, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}));
    head.magic = 0x1234;
    head.second = 0x5678;
    // Neither this size nor the entry count below fits a bare head, yet both come out as set:
    // headOnlyPack does not correct them.
    head.packSize = 0;
    head.entryCount = 0x01020304;
    EXPECT_EQ(navi::irfpack::headOnlyPack(head),
              (Bytes{0x34, 0x12, 0x78, 0x56, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}));
}

}  // namespace
