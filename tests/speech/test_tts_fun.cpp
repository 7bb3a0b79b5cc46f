// The synthesis driver over the engine's tone-speaking stand-in: the
// parameters it sets, the pack it opens, the wave file it writes (read back
// by its bytes, and by the project's wave reader) and its failures.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wave_reader.h"
#include "speech/driver/tts_fun.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechengine.h"
#include "tests/speech/wave_check.h"
#include "tools/irfpack/irfpack.h"

namespace {

namespace fs = std::filesystem;
namespace se = navi::fake::speechengine;


class TempFolder {
public:
    TempFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "navi-tts-XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) {
            path_ = templ;
        }
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

namespace wave = navi::test::wave;
using wave::countTones;
using wave::fileBytes;
using wave::HeadFields;
using wave::headFields;
using wave::le32;

// Bytes of one spoken character: tone and gap, 16-bit at 16 kHz.
constexpr uint32_t kCharBytes = (se::kToneMs + se::kGapMs) * 32;

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::string error;
    const bool ok = navi::irfpack::writePack(path, bytes, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

std::vector<std::string> engineCalls()
{
    std::vector<std::string> out;
    for (const auto &call : navi::fake::calls()) {
        if (call.name.rfind("syTTS_", 0) == 0) out.push_back(call.text());
    }
    return out;
}

std::vector<std::string> setParams()
{
    std::vector<std::string> out;
    for (const auto &call : navi::fake::calls()) {
        if (call.name == "syTTS_SetParam") out.push_back(call.args.at(1) + "=" + call.args.at(2));
    }
    return out;
}

// A complete wave: head sizes from the real length, the given format, and
// accepted by the project's reader with the same layout.
void expectCompleteWave(const std::string &path, uint32_t rate, uint16_t bits, uint32_t dataBytes)
{
    const std::vector<uint8_t> b = fileBytes(path);
    ASSERT_EQ(b.size(), 44u + dataBytes) << path;
    const HeadFields h = headFields(b);
    EXPECT_EQ(h.riff, "RIFF");
    EXPECT_EQ(h.riffSize, b.size() - 8);
    EXPECT_EQ(h.wave, "WAVE");
    EXPECT_EQ(h.fmt, "fmt ");
    EXPECT_EQ(h.fmtSize, 16u);
    EXPECT_EQ(h.format, 1u);
    EXPECT_EQ(h.channels, 1u);
    EXPECT_EQ(h.sampleRate, rate);
    EXPECT_EQ(h.bits, bits);
    EXPECT_EQ(h.blockAlign, bits / 8);
    EXPECT_EQ(h.byteRate, rate * (bits / 8));
    EXPECT_EQ(h.data, "data");
    EXPECT_EQ(h.dataSize, b.size() - 44);

    std::vector<uint8_t> bytes;
    navi::platform::WaveInfo info;
    ASSERT_EQ(navi::platform::readWaveFile(path, &bytes, &info), navi::platform::WaveError::None) << path;
    EXPECT_EQ(info.sampleRate, rate);
    EXPECT_EQ(info.bitsPerSample, bits);
    EXPECT_EQ(info.dataOffset, 44u);
    EXPECT_EQ(info.dataBytes, dataBytes);
}

class TtsFunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_FALSE(tmp_.path().empty());
        voices_ = tmp_.path() + "/voices";
        wave_ = tmp_.path() + "/VoiceData.wav";
        writeFile(voices_ + "/XiaoYan/Resource.irf", navi::irfpack::headOnlyPack());
        writeFile(voices_ + "/Catherine/Resource.irf", navi::irfpack::headOnlyPack());
    }
    void TearDown() override { navi::fake::reset(); }

    TempFolder tmp_;
    std::string voices_;
    std::string wave_;
};

// Each row: the engine's parameters, in order, for a role, an input coding and
// a chosen language. Roles without a folder (0, 5) read the pack straight in
// the resource folder; role 0 speaks with speaker 3.
TEST_F(TtsFunTest, ParametersFollowRoleCodingAndLanguage)
{
    writeFile(voices_ + "/Resource.irf", navi::irfpack::headOnlyPack());
    writeFile(voices_ + "/John/Resource.irf", navi::irfpack::headOnlyPack());
    struct Row {
        int role, coding, language;
        const char *codePage, *lang, *speaker;
    };
    const Row rows[] = {
        {3, 1, 0, "65001", "1", "3"},  {3, 0, 0, "936", "1", "3"},   {3, 2, 0, "936", "1", "3"},
        {0, 1, 0, "65001", "1", "3"},  {5, 1, 0, "65001", "1", "5"}, {17, 1, 0, "65001", "2", "17"},
        {20, 0, 0, "936", "2", "20"},  {20, 1, 1, "65001", "1", "20"}, {3, 1, 2, "65001", "2", "3"},
        {3, 1, 7, "65001", "1", "3"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("role " + std::to_string(row.role) + " coding " + std::to_string(row.coding) + " language " +
                     std::to_string(row.language));
        navi::fake::reset();
        const TtsVoice voice{row.role, -1200, 1, row.language, nullptr};
        // "ab" reads the same in every code page the driver chooses.
        ASSERT_EQ(TTS_funEx(wave_.c_str(), "ab", row.coding, voices_.c_str(), &voice), 1);
        const std::vector<std::string> expected = {
            "1025=ptr", std::string("257=") + row.codePage, std::string("256=") + row.lang, "1284=32767",
            "1282=-1200", "260=1", std::string("1280=") + row.speaker};
        EXPECT_EQ(setParams(), expected);
        const std::vector<std::string> names = navi::fake::callNames();
        ASSERT_EQ(names.size(), 10u);
        EXPECT_EQ(names.front(), "syTTS_CreateG");
        EXPECT_EQ(names[8], "syTTS_SynthText");
        EXPECT_EQ(names[9], "syTTS_Destroy");
    }
}

// TTS_fun is TTS_funEx with the language chosen by role; a GBK text reaches
// the engine byte for byte.
TEST_F(TtsFunTest, TtsFunPassesItsTextOnAndChoosesLanguageByRole)
{
    const char gbk[] = "\xC7\xB0\xB7\xBD";  // "前方" in GBK
    ASSERT_EQ(TTS_fun(wave_.c_str(), gbk, 0, voices_.c_str(), 20, 5, 0), 1);
    EXPECT_EQ(setParams(), (std::vector<std::string>{"1025=ptr", "257=936", "256=2", "1284=32767", "1282=5", "260=0",
                                                     "1280=20"}));
    ASSERT_EQ(navi::fake::callCount("syTTS_SynthText"), 1);
    for (const auto &call : navi::fake::calls()) {
        if (call.name == "syTTS_SynthText") {
            EXPECT_EQ(call.args.at(1), "前方");
            EXPECT_EQ(call.args.at(2), "-1");
        }
    }
    expectCompleteWave(wave_, 16000, 16, 2 * kCharBytes);
}

// The engine gets a heap of its own, one pack with its cache, and the call's
// context as user data.
TEST_F(TtsFunTest, EngineIsCreatedOverItsOwnHeapAndOnePack)
{
    ASSERT_EQ(TTS_fun(wave_.c_str(), "x", 1, voices_.c_str(), 3, 0, 0), 1);
    const std::vector<std::string> calls = engineCalls();
    ASSERT_FALSE(calls.empty());
    // heap size, user data, pack count, block size, count, extra, tags,
    // blocks, host handle, read, map, reserved, reserved.
    EXPECT_EQ(calls.front(), "syTTS_CreateG(70000, ptr, 1, 512, 1024, 8, ptr, ptr, ptr, ptr, null, 0, 0)");
}

// Which pack a voice reads: each row puts a pack only where the driver must
// look. Refused folder names fail even though a pack lies where they point.
TEST_F(TtsFunTest, PackPathByRoleAndFolderName)
{
    struct Row {
        int role;
        std::string folderName;  // "" keeps the role's folder
        std::string packAt;      // relative to the resource folder
        int expected;
    };
    const std::string longest(63, 'v');
    const std::string tooLong(64, 'v');
    const Row rows[] = {
        {3, "", "XiaoYan/Resource.irf", 1},
        {4, "", "XiaoFeng/Resource.irf", 1},
        {17, "", "John/Resource.irf", 1},
        {20, "", "Catherine/Resource.irf", 1},
        {99, "", "Quendra/Resource.irf", 1},
        {5, "", "Resource.irf", 1},
        {0, "", "Resource.irf", 1},
        {3, "MyVoice", "MyVoice/Resource.irf", 1},
        {3, longest, longest + "/Resource.irf", 1},
        {3, "../x", "../x/Resource.irf", 0},
        {3, "a/b", "a/b/Resource.irf", 0},
        {3, ".", "Resource.irf", 0},
        {3, "..", "../Resource.irf", 0},
        {3, tooLong, tooLong + "/Resource.irf", 0},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE("role " + std::to_string(row.role) + " folder \"" + row.folderName + "\"");
        navi::fake::reset();
        const std::string folder = tmp_.path() + "/case" + std::to_string(n++) + "/voices";
        fs::create_directories(folder);
        const TtsVoice voice{row.role, 0, 0, 0, row.folderName.c_str()};
        if (row.expected == 1) {
            // Nothing there yet: the pack is missing.
            EXPECT_EQ(TTS_funEx(wave_.c_str(), "a", 1, folder.c_str(), &voice), 0);
        }
        writeFile(folder + "/" + row.packAt, navi::irfpack::headOnlyPack());
        EXPECT_EQ(TTS_funEx(wave_.c_str(), "a", 1, folder.c_str(), &voice), row.expected);
        if (row.expected == 0) {
            EXPECT_EQ(navi::fake::callCount("syTTS_CreateG"), 0);
        }
    }
}

// The file holds one tone per character outside tags, nothing for the start
// notice, and a head whose sizes are the file's.
TEST_F(TtsFunTest, WaveHoldsOneTonePerCharacterOutsideTags)
{
    struct Row {
        const char *text;
        int characters;  // counted by hand
    };
    const Row rows[] = {
        {"[z1]前方500米右转", 8},
        {"Turn right", 10},
        {"［v0］［p99999］前方", 2},
        {"a[b", 3},
        {"[z1]", 0},
        {"", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        navi::fake::reset();
        ASSERT_EQ(TTS_fun(wave_.c_str(), row.text, 1, voices_.c_str(), 3, 0, 0), 1);
        expectCompleteWave(wave_, 16000, 16, static_cast<uint32_t>(row.characters) * kCharBytes);
        const std::vector<uint8_t> b = fileBytes(wave_);
        EXPECT_EQ(countTones(b, 16000), row.characters);
        if (row.characters == 0) {
            EXPECT_EQ(le32(b, 4), 36u);
            EXPECT_EQ(le32(b, 40), 0u);
        }
    }
}

// The head takes the first sample block's format; a later block in another
// format fails the call.
TEST_F(TtsFunTest, HeadFollowsTheFirstBlockFormat)
{
    struct Row {
        std::vector<unsigned> formats;
        int expected;
        uint32_t rate;
        uint16_t bits;
    };
    const Row rows[] = {
        {{0x0108}, 1, 8000, 8},
        {{0x0216}, 1, 22050, 16},
        {{0x020B}, 1, 11025, 16},
        {{0x0210, 0x0108}, 0, 0, 0},
        {{0x0310}, 0, 0, 0},
        {{0x0200}, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.formats));
        navi::fake::reset();
        se::setBlockFormats(row.formats);
        ASSERT_EQ(TTS_fun(wave_.c_str(), "abc", 1, voices_.c_str(), 3, 0, 0), row.expected);
        if (row.expected == 1) {
            expectCompleteWave(wave_, row.rate, row.bits, 3 * kCharBytes);
        }
    }
}

// The output callback on its own: what it writes, what stops synthesis.
TEST_F(TtsFunTest, OutputCallbackBlocks)
{
    struct Block {
        uint32_t code;
        uint32_t length;  // 0 with data: an empty block; UINT32_MAX: null data
        int result;
    };
    struct Row {
        const char *name;
        std::vector<Block> blocks;
        bool failed;
        uint32_t firstFormat;
        std::vector<uint8_t> written;  // sample bytes after the head
        uint32_t headRate;   // rate the head then holds
        uint16_t headBits;
    };
    const Row rows[] = {
        {"start notice skipped", {{0, 4, 0}, {0x0210, 6, 0}}, false, 0x0210, {1, 2, 3, 4, 5, 6}, 16000, 16},
        {"null and empty blocks skipped", {{0x0210, UINT32_MAX, 0}, {0x0210, 0, 0}}, false, 0, {}, 16000, 16},
        {"8-bit first block", {{0x0108, 5, 0}, {0x0108, 3, 0}}, false, 0x0108, {1, 2, 3, 4, 5, 1, 2, 3}, 8000, 8},
        {"format change stops", {{0x0210, 4, 0}, {0x0108, 4, 1}, {0x0210, 4, 1}}, true, 0x0210, {1, 2, 3, 4}, 16000,
         16},
        {"unknown kind", {{0x0310, 4, 1}}, true, 0, {}, 16000, 16},
        {"rate code 0", {{0x0200, 4, 1}}, true, 0, {}, 16000, 16},
        {"half a sample", {{0x0210, 3, 1}}, true, 0, {}, 16000, 16},
    };
    const uint8_t samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::FILE *file = std::fopen(wave_.c_str(), "wb+");
        ASSERT_NE(file, nullptr);
        const std::vector<uint8_t> head = [] {
            // The driver's placeholder head, as the reader's constants lay it out.
            std::vector<uint8_t> h(44, 0);
            const char *tags[] = {"RIFF", "WAVE", "fmt ", "data"};
            const size_t at[] = {0, 8, 12, 36};
            for (int i = 0; i < 4; ++i) std::memcpy(h.data() + at[i], tags[i], 4);
            const uint8_t fmt[] = {16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0x3E, 0, 0, 0, 0x7D, 0, 0, 2, 0, 16, 0};
            std::memcpy(h.data() + 16, fmt, sizeof(fmt));
            return h;
        }();
        ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), file), head.size());
        TtsCall call;
        call.wave = file;
        for (const Block &block : row.blocks) {
            const void *data = block.length == UINT32_MAX ? nullptr : samples;
            const uint32_t length = block.length == UINT32_MAX ? 4 : block.length;
            EXPECT_EQ(OutputCB(&call, block.code, data, length), block.result) << block.code;
        }
        std::fclose(file);
        EXPECT_EQ(call.failed, row.failed);
        EXPECT_EQ(call.firstFormat, row.firstFormat);
        const std::vector<uint8_t> b = fileBytes(wave_);
        ASSERT_EQ(b.size(), 44 + row.written.size());
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.end()), row.written);
        const HeadFields h = headFields(b);
        EXPECT_EQ(h.sampleRate, row.headRate);
        EXPECT_EQ(h.bits, row.headBits);
        EXPECT_EQ(h.blockAlign, row.headBits / 8);
        EXPECT_EQ(h.byteRate, row.headRate * (row.headBits / 8));
        EXPECT_EQ(h.channels, 1u);
        EXPECT_EQ(h.data, "data");
    }
    EXPECT_NE(OutputCB(nullptr, 0x0210, samples, 2), 0);
}

// The pack reader on a 1,000-byte file: whole reads, a read across the end
// (only the missing part zero-filled), and its refusals.
TEST_F(TtsFunTest, PackReaderZeroFillsOnlyPastTheEnd)
{
    std::vector<uint8_t> pack(1000);
    for (size_t i = 0; i < pack.size(); ++i) pack[i] = static_cast<uint8_t>(i * 7 + 1) | 1;
    const std::string path = tmp_.path() + "/pack.bin";
    writeFile(path, pack);
    std::FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    TtsCall call;
    call.pack = file;
    call.packSize = pack.size();
    struct Row {
        uint32_t offset, length;
        bool nullDest;
        int result;
        uint32_t fromFile;  // bytes that come from the file; the rest of length are zeros
    };
    const Row rows[] = {
        {0, 16, false, -1, 16}, {990, 16, false, -1, 10}, {984, 16, false, -1, 16}, {1000, 0, false, -1, 0},
        {1000, 4, false, -1, 0}, {0, 1200, false, -1, 1000}, {1001, 1, false, 0, 0}, {0, 16, true, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.offset) + "+" + std::to_string(row.length));
        std::vector<uint8_t> dest(row.length + 8, 0xEE);
        EXPECT_EQ(ReadResCB(&call, row.nullDest ? nullptr : dest.data(), row.offset, row.length), row.result);
        if (row.result == 0) {
            EXPECT_EQ(dest, std::vector<uint8_t>(row.length + 8, 0xEE));
            continue;
        }
        for (uint32_t i = 0; i < row.length; ++i) {
            ASSERT_EQ(dest[i], i < row.fromFile ? pack[row.offset + i] : 0) << i;
        }
        for (uint32_t i = row.length; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << "past the request " << i;
    }
    uint8_t byte = 0;
    EXPECT_EQ(ReadResCB(nullptr, &byte, 0, 1), 0);
    std::fclose(file);
}

// Every failure gives 0; what the wave file holds then.
TEST_F(TtsFunTest, FailuresGiveZero)
{
    const std::string base = tmp_.path();
    struct Row {
        const char *name;
        std::function<int()> call;
        bool synthesized;  // the engine ran a text
    };
    const Row rows[] = {
        {"null wave path", [&] { return TTS_fun(nullptr, "a", 1, voices_.c_str(), 3, 0, 0); }, false},
        {"empty wave path", [&] { return TTS_fun("", "a", 1, voices_.c_str(), 3, 0, 0); }, false},
        {"null text", [&] { return TTS_fun(wave_.c_str(), nullptr, 1, voices_.c_str(), 3, 0, 0); }, false},
        {"null folder", [&] { return TTS_fun(wave_.c_str(), "a", 1, nullptr, 3, 0, 0); }, false},
        {"null voice", [&] { return TTS_funEx(wave_.c_str(), "a", 1, voices_.c_str(), nullptr); }, false},
        {"unwritable wave folder",
         [&] { return TTS_fun((base + "/missing/VoiceData.wav").c_str(), "a", 1, voices_.c_str(), 3, 0, 0); }, false},
        {"pack size 0",
         [&] {
             navi::irfpack::PackHead head;
             head.packSize = 0;
             writeFile(base + "/zero/XiaoYan/Resource.irf", navi::irfpack::headOnlyPack(head));
             return TTS_fun(wave_.c_str(), "a", 1, (base + "/zero").c_str(), 3, 0, 0);
         },
         false},
        {"wrong magic",
         [&] {
             navi::irfpack::PackHead head;
             head.magic = 0x4953;
             writeFile(base + "/magic/XiaoYan/Resource.irf", navi::irfpack::headOnlyPack(head));
             return TTS_fun(wave_.c_str(), "a", 1, (base + "/magic").c_str(), 3, 0, 0);
         },
         false},
        {"empty pack file",
         [&] {
             writeFile(base + "/empty/XiaoYan/Resource.irf", {});
             return TTS_fun(wave_.c_str(), "a", 1, (base + "/empty").c_str(), 3, 0, 0);
         },
         false},
        {"creation refused",
         [&] {
             navi::fake::setResult("syTTS_CreateG", SYTTS_ERR_RESOURCE);
             return TTS_fun(wave_.c_str(), "a", 1, voices_.c_str(), 3, 0, 0);
         },
         false},
        {"synthesis failed",
         [&] {
             navi::fake::setResult("syTTS_SynthText", SYTTS_ERR_STATUS);
             return TTS_fun(wave_.c_str(), "a", 1, voices_.c_str(), 3, 0, 0);
         },
         true},
        {"a voice that spoke no sound for words",
         [&] {
             se::setMute(true);
             return TTS_fun(wave_.c_str(), "[v5]前方", 1, voices_.c_str(), 3, 0, 0);
         },
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        navi::fake::reset();
        std::error_code ec;
        fs::remove(wave_, ec);
        EXPECT_EQ(row.call(), 0);
        EXPECT_EQ(navi::fake::callCount("syTTS_SynthText"), row.synthesized ? 1 : 0);
        // An instance that was created is destroyed.
        EXPECT_EQ(navi::fake::callCount("syTTS_Destroy"), row.synthesized ? 1 : 0);
    }
}

// A voice that speaks no sound fails the call only for a text with words
// in it: one of tags and punctuation has nothing to say.
TEST_F(TtsFunTest, NoSoundFailsOnlyATextWithWords)
{
    struct Row {
        const char *text;  // UTF-8
        std::vector<uint8_t> gbk;
        bool words;
    };
    const Row rows[] = {
        {"前方", {0xC7, 0xB0, 0xB7, 0xBD}, true},
        {"Turn", {'T', 'u', 'r', 'n'}, true},
        {"３", {0xA3, 0xB3}, true},  // a full-width digit
        {"Ö", {}, true},
        {"a[b", {'a', '[', 'b'}, true},  // an open bracket is no tag
        {"，。！", {0xA3, 0xAC, 0xA1, 0xA3, 0xA3, 0xA1}, false},
        {"[v5][s10]", {'[', 'v', '5', ']'}, false},
        {"［v0］，", {0xA3, 0xDB, 'v', '0', 0xA3, 0xDD, 0xA3, 0xAC}, false},
        {"", {}, false},
        {"\xE5\x89", {0xC7}, false},  // cut short
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TTS_hasSpeakableText(row.text, 1), row.words);
        if (!row.gbk.empty()) {
            std::string gbk(row.gbk.begin(), row.gbk.end());
            EXPECT_EQ(TTS_hasSpeakableText(gbk.c_str(), 0), row.words) << "GBK";
        }
        navi::fake::reset();
        se::setMute(true);
        EXPECT_EQ(TTS_fun(wave_.c_str(), row.text, 1, voices_.c_str(), 3, 0, 0), row.words ? 0 : 1);
    }
    EXPECT_FALSE(TTS_hasSpeakableText(nullptr, 1));
}

// A missing pack leaves the wave file with the placeholder head only.
TEST_F(TtsFunTest, MissingPackLeavesThePlaceholderHead)
{
    EXPECT_EQ(TTS_fun(wave_.c_str(), "a", 1, (tmp_.path() + "/nowhere").c_str(), 3, 0, 0), 0);
    const std::vector<uint8_t> b = fileBytes(wave_);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(headFields(b), wave::pcm16kMonoHead(424636u, 424600u));
    EXPECT_EQ(navi::fake::callCount("syTTS_CreateG"), 0);
}

// The pack path is a string: 199 characters are taken, 200 refused.
TEST_F(TtsFunTest, PackPathOf199CharactersIsTakenAnd200Refused)
{
    const std::string tail = "/XiaoYan/Resource.irf";
    for (const size_t total : {size_t{199}, size_t{200}}) {
        SCOPED_TRACE(total);
        navi::fake::reset();
        // tmp/pNNN...: a folder name padding the path to the length.
        std::string folder = tmp_.path() + "/p" + std::to_string(total);
        ASSERT_LT(folder.size() + tail.size(), total);
        folder += std::string(total - folder.size() - tail.size(), 'x');
        ASSERT_EQ((folder + tail).size(), total);
        writeFile(folder + tail, navi::irfpack::headOnlyPack());
        EXPECT_EQ(TTS_fun(wave_.c_str(), "ab", 1, folder.c_str(), 3, 0, 0), total == 199 ? 1 : 0);
        EXPECT_EQ(navi::fake::callCount("syTTS_CreateG"), total == 199 ? 1 : 0);
    }
}

// A speaker the pack lacks is logged and the pack's first speaker speaks.
TEST_F(TtsFunTest, RefusedSpeakerIsLoggedAndSynthesisGoesOn)
{
    se::setRefusedSpeakers({4});
    writeFile(voices_ + "/XiaoFeng/Resource.irf", navi::irfpack::headOnlyPack());
    testing::internal::CaptureStderr();
    const int result = TTS_fun(wave_.c_str(), "abc", 1, voices_.c_str(), 4, 0, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_NE(log.find("speaker 4"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    expectCompleteWave(wave_, 16000, 16, 3 * kCharBytes);
    EXPECT_EQ(countTones(fileBytes(wave_), 16000), 3);

    // An accepted speaker logs nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(TTS_fun(wave_.c_str(), "abc", 1, voices_.c_str(), 3, 0, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Two players at once: each call writes its own file through its own context.
TEST_F(TtsFunTest, TwoCallsAtOnceWriteTheirOwnFiles)
{
    const std::string service = tmp_.path() + "/VoiceDataService.wav";
    const char *first = "[z1]前方500米右转";      // 8 characters
    const char *second = "Turn left in 300 metres";  // 23 characters
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::latch start(2);
        int a = -1;
        int b = -1;
        std::thread one([&] {
            start.arrive_and_wait();
            a = TTS_fun(wave_.c_str(), first, 1, voices_.c_str(), 3, 0, 0);
        });
        std::thread two([&] {
            const TtsVoice voice{20, 0, 0, 2, nullptr};
            start.arrive_and_wait();
            b = TTS_funEx(service.c_str(), second, 1, voices_.c_str(), &voice);
        });
        one.join();
        two.join();
        ASSERT_EQ(a, 1);
        ASSERT_EQ(b, 1);
        expectCompleteWave(wave_, 16000, 16, 8 * kCharBytes);
        expectCompleteWave(service, 16000, 16, 23 * kCharBytes);
        EXPECT_EQ(countTones(fileBytes(wave_), 16000), 8);
        EXPECT_EQ(countTones(fileBytes(service), 16000), 23);
    }
}

}  // namespace
