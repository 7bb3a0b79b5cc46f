// navi-say and its library on the build tree's data set.
//
// SayConvert: the code page conversion against bytes encoded by hand from
// the code pages' own tables. DriverHook: the synthesis driver's engine hook
// on its own (what it sees, what it answers). SayText: texts spoken in process through the
// whole path, the result against the kept file's head read here byte by
// byte, the parameters the player does not pass reaching the engine through
// the driver's hook, the refusals, and the data set left as it was.
// NaviSayCommand: the program's refusals (message and exit code, one table)
// and its line against the head of the file it wrote. DamagedPacks: the
// data set's voice pack damaged section by section; each either speaks
// audibly or fails with a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "speech/driver/tts_fun.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/sytts.h"
#include "tests/speech/wave_check.h"
#include "tests/tools/command_support.h"
#include "tools/navi-say/say.h"

namespace {

namespace fs = std::filesystem;
namespace ns = navi::say;
using navi::commandtest::Lines;
using navi::commandtest::Output;
using navi::commandtest::Quote;
using navi::commandtest::ReadAll;
using navi::commandtest::RunShell;
using navi::commandtest::ScratchFolder;

// "Turn right in 500 metres ahead", as guidance says it.
const std::string kChinese = "前方五百米右转";

std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

uint32_t Le32(const std::string &b, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(const std::string &b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// What a canonical 44-byte head of a 16-bit mono file says, read here.
struct Head {
    uint32_t rate = 0;
    uint64_t samples = 0;
    int64_t ms = 0;  // rounded up
};
Head ReadHead(const std::string &b)
{
    Head h;
    EXPECT_GE(b.size(), 44u);
    if (b.size() < 44) return h;
    EXPECT_EQ(b.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(b.compare(8, 8, "WAVEfmt "), 0);
    EXPECT_EQ(Le16(b, 20), 1);   // PCM
    EXPECT_EQ(Le16(b, 22), 1);   // mono
    EXPECT_EQ(Le16(b, 34), 16);  // bits
    EXPECT_EQ(b.compare(36, 4, "data"), 0);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    const uint32_t dataBytes = Le32(b, 40);
    EXPECT_EQ(dataBytes, b.size() - 44);
    h.rate = Le32(b, 24);
    h.samples = dataBytes / 2;
    h.ms = h.rate == 0 ? 0 : static_cast<int64_t>((h.samples * 1000 + h.rate - 1) / h.rate);
    return h;
}

// Every entry under a folder (links not followed): kind, size, mtime.
std::map<std::string, std::string> Snapshot(const fs::path &dir)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        struct stat st{};
        lstat(e.path().c_str(), &st);
        std::ostringstream line;
        line << st.st_mode << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        out[fs::relative(e.path(), dir).string()] = line.str();
    }
    return out;
}

// Temporary folders navi-say makes for its links (the keep folder aside).
std::vector<std::string> LinkFolders()
{
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string name = e.path().filename().string();
        // This process's own link folders: other tests speak at the same time.
        if (name.rfind("navi-say-" + std::to_string(getpid()) + "-", 0) == 0) out.push_back(name);
    }
    return out;
}

// A copy of the data set made of links, with pack as role 3's voice pack.
fs::path DataSetWithPack(const fs::path &copy, const std::string &pack)
{
    const fs::path data = NAVI_DATA;
    for (const auto &e : fs::recursive_directory_iterator(data)) {
        const fs::path to = copy / fs::relative(e.path(), data);
        if (e.is_directory()) {
            fs::create_directories(to);
        } else {
            fs::create_directories(to.parent_path());
            fs::create_symlink(e.path(), to);
        }
    }
    const fs::path at = copy / "Dialect" / "XiaoYan" / "Resource.irf";
    fs::remove(at);
    std::ofstream(at, std::ios::binary) << pack;
    return copy;
}

// The data set with role 3's voice pack cut to its first 64 bytes: the
// engine cannot be created over it.
fs::path BrokenPackDataSet(const fs::path &dir)
{
    const std::string head = ReadAll(fs::path(NAVI_DATA) / "Dialect" / "XiaoYan" / "Resource.irf").substr(0, 64);
    return DataSetWithPack(dir / "broken-pack", head);
}

ns::SayOptions Options(const std::string &text)
{
    ns::SayOptions o;
    o.data = NAVI_DATA;
    o.text = text;
    return o;
}

// ---- Code pages ----------------------------------------------------------------------

TEST(SayConvert, TextInEachCodePageOfTheEngine)
{
    struct Case {
        const char *what;
        std::string text;
        int32_t codePage;
        std::optional<std::string> bytes;  // with the two zero bytes; nullopt: refused
    };
    const std::vector<Case> cases = {
        {"UTF-8 kept", "A你", 65001, Bytes({'A', 0xE4, 0xBD, 0xA0, 0, 0})},
        {"GBK", "A你", 936, Bytes({'A', 0xC4, 0xE3, 0, 0})},
        {"Big5", "你", 950, Bytes({0xA7, 0x41, 0, 0})},
        {"437 accented letter", "é", 437, Bytes({0x82, 0, 0})},
        {"phonetic ASCII", "ni3", 23456, Bytes({'n', 'i', '3', 0, 0})},
        {"UTF-16LE", "A你", 1200, Bytes({'A', 0, 0x60, 0x4F, 0, 0})},
        {"UTF-16BE", "A你", 1201, Bytes({0, 'A', 0x4F, 0x60, 0, 0})},
        {"Chinese in 437", "你", 437, std::nullopt},
        {"Chinese in phonetic notation", "你", 23456, std::nullopt},
        {"simplified-only character in Big5", "们", 950, std::nullopt},
        {"bad UTF-8 lead byte", "\xFF" "A", 65001, std::nullopt},
        {"truncated UTF-8", "\xE4\xBD", 936, std::nullopt},
        {"unknown code page", "A", 1252, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ns::convertText(c.text, c.codePage), c.bytes);
    }
    for (int32_t cp : {936, 950, 437, 23456, 65001, 1200, 1201}) EXPECT_TRUE(ns::knownCodePage(cp)) << cp;
    for (int32_t cp : {0, 1252, 54936, 65000, -1}) EXPECT_FALSE(ns::knownCodePage(cp)) << cp;
}

// Units counted: initials, finals and English units (codes 1..242), never a
// pause or an utterance's edge (243 and above) or code 0.
TEST(SayConvert, UnitsThatCount)
{
    for (uint32_t code : {1u, 2u, 100u, 241u, 242u}) EXPECT_TRUE(ns::countsAsUnit(code)) << code;
    for (uint32_t code : {0u, 243u, 244u, 254u, 255u, 256u, 0xFFFFFFFFu}) EXPECT_FALSE(ns::countsAsUnit(code)) << code;
}

// ---- The driver's hook ----------------------------------------------------------------

// What the hook saw of the engine, and what it answers.
struct HookSeen {
    int calls = 0;
    intptr_t speed = 0, volume = 0, codePage = 0;
    std::string text;
    std::optional<std::string> answer;  // bytes to speak in answerCodePage; nullopt: fail the call
    int32_t answerCodePage = 65001;
};
HookSeen g_seen;

const void *RecordingHook(void *engine, const char *text)
{
    ++g_seen.calls;
    syTTS_GetParam(engine, SYTTS_PARAM_SPEED, &g_seen.speed);
    syTTS_GetParam(engine, SYTTS_PARAM_VOLUME, &g_seen.volume);
    syTTS_GetParam(engine, SYTTS_PARAM_CODE_PAGE, &g_seen.codePage);
    g_seen.text = text;
    if (!g_seen.answer) return nullptr;
    syTTS_SetParam(engine, SYTTS_PARAM_CODE_PAGE, g_seen.answerCodePage);
    return g_seen.answer->data();
}

TEST(DriverHook, SeesTheDriversParametersAndItsAnswerIsSpoken)
{
    ScratchFolder dir("say-test");
    const std::string dialect = std::string(NAVI_DATA) + "/Dialect";
    const std::string text = "[z1]" + kChinese;
    const std::string plainPath = (dir.path() / "plain.wav").string();
    ASSERT_EQ(TTS_fun(plainPath.c_str(), text.c_str(), 1, dialect.c_str(), 3, 1234, 0), 1);

    // The hook comes after the driver's own speed, volume and code page, with
    // the text as given; its code page and bytes are what the engine speaks.
    g_seen = HookSeen{};
    g_seen.answer = ns::convertText(text, 1201);
    g_seen.answerCodePage = 1201;
    TTS_setEngineHook(&RecordingHook);
    const std::string hookedPath = (dir.path() / "hooked.wav").string();
    const int hooked = TTS_fun(hookedPath.c_str(), text.c_str(), 1, dialect.c_str(), 3, 1234, 0);
    // A null answer fails the call.
    g_seen.answer.reset();
    const std::string failedPath = (dir.path() / "failed.wav").string();
    const int failed = TTS_fun(failedPath.c_str(), text.c_str(), 1, dialect.c_str(), 3, 1234, 0);
    TTS_setEngineHook(nullptr);

    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(g_seen.calls, 2);
    EXPECT_EQ(g_seen.speed, 1234);
    EXPECT_EQ(g_seen.volume, 32767);
    EXPECT_EQ(g_seen.codePage, 65001);
    EXPECT_EQ(g_seen.text, text);
    const std::string plain = ReadAll(plainPath);
    EXPECT_GT(plain.size(), 44u);
    EXPECT_EQ(ReadAll(hookedPath), plain);
}

// ---- In process ------------------------------------------------------------------------

TEST(SayText, ChineseTextFiguresAreTheKeptFilesAndTheDataSetStaysAsItWas)
{
    ScratchFolder dir("say-test");
    const auto before = Snapshot(NAVI_DATA);
    const auto foldersBefore = LinkFolders();
    ns::SayOptions o = Options(kChinese);
    o.out = (dir.path() / "out.wav").string();
    const ns::SayResult r = ns::say(o);
    ASSERT_TRUE(r.ok()) << r.message;
    const std::string file = ReadAll(o.out);
    const Head h = ReadHead(file);
    EXPECT_EQ(r.rate, 16000u);
    EXPECT_EQ(h.rate, r.rate);
    EXPECT_EQ(h.samples, r.samples.size());
    EXPECT_EQ(h.ms, r.ms);
    EXPECT_GT(r.samples.size(), 0u);
    // The samples are the file's, in order.
    ASSERT_EQ(file.size(), 44 + 2 * r.samples.size());
    for (size_t i = 0; i < r.samples.size(); ++i) {
        ASSERT_EQ(static_cast<int16_t>(Le16(file, 44 + 2 * i)), r.samples[i]) << i;
    }
    // Today's engine reports no units (its back end does not observe).
    EXPECT_GE(r.units, 0);
    EXPECT_EQ(Snapshot(NAVI_DATA), before);
    EXPECT_EQ(LinkFolders(), foldersBefore);
}

TEST(SayText, NothingToSpeakIsAnEmptyWaveAtSixteenKilohertz)
{
    const ns::SayResult r = ns::say(Options("，。！"));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(ns::resultLine(r), "wav 0 16000 0 units 0");
}

TEST(SayText, CodePageAndParametersReachTheEngine)
{
    const ns::SayResult utf8 = ns::say(Options(kChinese));
    ASSERT_TRUE(utf8.ok()) << utf8.message;
    // The same text in GBK and UTF-16 speaks the same samples: the bytes
    // and the engine's code page changed together.
    for (int32_t cp : {936, 1200, 1201}) {
        ns::SayOptions o = Options(kChinese);
        o.codePage = cp;
        const ns::SayResult r = ns::say(o);
        ASSERT_TRUE(r.ok()) << cp << ": " << r.message;
        EXPECT_EQ(r.samples, utf8.samples) << cp;
    }
    // Pitch, volume and speed at their ends are taken (today's processors
    // speak a fixed tone per character, so the samples say no more).
    for (const auto &[pitch, volume, speed] : {std::tuple{32767, -32768, 32767}, std::tuple{-32768, 32767, -32768}}) {
        ns::SayOptions o = Options(kChinese);
        o.pitch = pitch;
        o.volume = volume;
        o.speed = speed;
        const ns::SayResult r = ns::say(o);
        EXPECT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.rate, 16000u);
    }
}

TEST(SayText, Refusals)
{
    ScratchFolder dir("say-test");
    struct Case {
        const char *what;
        ns::SayOptions options;
        ns::SayError error;
    };
    auto with = [](auto change) {
        ns::SayOptions o = Options(kChinese);
        change(o);
        return o;
    };
    const std::vector<Case> cases = {
        {"speed", with([](ns::SayOptions &o) { o.speed = 32768; }), ns::SayError::BadValue},
        {"pitch", with([](ns::SayOptions &o) { o.pitch = -32769; }), ns::SayError::BadValue},
        {"volume", with([](ns::SayOptions &o) { o.volume = 40000; }), ns::SayError::BadValue},
        {"role with no speaker", with([](ns::SayOptions &o) { o.role = 5; }), ns::SayError::NoPackForRole},
        {"unknown code page", with([](ns::SayOptions &o) { o.codePage = 1252; }), ns::SayError::UnknownCodePage},
        {"Chinese in 437", with([](ns::SayOptions &o) { o.codePage = 437; }), ns::SayError::TextInvalid},
        {"bad UTF-8", with([](ns::SayOptions &o) { o.text = "\xC3("; }), ns::SayError::TextInvalid},
        {"beyond U+FFFF", with([](ns::SayOptions &o) { o.text = "前\xF0\x9F\x9A\x97"; }), ns::SayError::TextInvalid},
        {"empty text", with([](ns::SayOptions &o) { o.text.clear(); }), ns::SayError::EmptyText},
        {"no data folder", with([&](ns::SayOptions &o) { o.data = (dir.path() / "none").string(); }),
         ns::SayError::MissingData},
        {"no pack for the role's speaker", with([](ns::SayOptions &o) { o.role = 4; }), ns::SayError::MissingData},
        {"output in a missing folder",
         with([&](ns::SayOptions &o) { o.out = (dir.path() / "none" / "out.wav").string(); }),
         ns::SayError::OutputFailed},
        {"voice pack the engine refuses", with([&](ns::SayOptions &o) { o.data = BrokenPackDataSet(dir.path()); }),
         ns::SayError::EngineFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ns::SayResult r = ns::say(c.options);
        EXPECT_EQ(r.error, c.error) << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(r.samples.empty());
    }
    // A failed synthesis leaves the process's player and hooks fit for the next text.
    const ns::SayResult after = ns::say(Options(kChinese));
    EXPECT_TRUE(after.ok()) << after.message;
    EXPECT_GT(after.samples.size(), 0u);
}

// ---- The command -------------------------------------------------------------------------

Output RunSay(const std::vector<std::string> &args, const fs::path &dir)
{
    std::string cmd = Quote(NAVI_SAY_EXE);
    for (const std::string &a : args) cmd += " " + Quote(a);
    return RunShell(cmd, dir);
}

TEST(NaviSayCommand, RefusalsWithTheirMessagesAndExitCodes)
{
    ScratchFolder dir("say-test");
    const std::string out = (dir.path() / "out.wav").string();
    const std::string data = NAVI_DATA;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // the first line of stderr after "navi-say: "
    };
    const std::vector<Case> cases = {
        {{"--data", data, "--text", "你好", "--out", out, "--loud", "1"}, 2, "unknown option '--loud'"},
        {{"--data", data, "--text", "你好"}, 2, "--out is missing"},
        {{"--data", data, "--text", "你好", "--out"}, 2, "--out needs a value"},
        {{"--data", data, "--text", "你好", "--out", out, "--role", "3", "--role", "3"}, 2, "--role given twice"},
        {{"--data", data, "--text", "你好", "--out", out, "--speed", "fast"}, 3,
         "--speed: 'fast' is not a whole number"},
        {{"--data", data, "--text", "你好", "--out", out, "--pitch", "32768"}, 3, "--pitch: 32768 outside -32768..32767"},
        {{"--data", data, "--text", "你好", "--out", out, "--volume", "-32769"}, 3,
         "--volume: -32769 outside -32768..32767"},
        {{"--data", data, "--text", "你好", "--out", out, "--role", "5"}, 4, "role 5 has no voice pack"},
        {{"--data", data, "--text", "你好", "--out", out, "--codepage", "1252"}, 5,
         "code page 1252 is not one the engine reads"},
        {{"--data", data, "--text", "你好", "--out", out, "--codepage", "437"}, 6,
         "the text has characters code page 437 cannot hold (or is not valid UTF-8)"},
        {{"--data", data, "--text", "\xFF", "--out", out}, 6, "the text is not valid UTF-8"},
        {{"--data", data, "--text", "", "--out", out}, 7, "the text is empty"},
        {{"--data", (dir.path() / "none").string(), "--text", "你好", "--out", out}, 8,
         "data folder " + (dir.path() / "none").string() + " does not exist"},
        {{"--data", data, "--text", "你好", "--out", out, "--role", "4"}, 8,
         "data folder " + data + " has no voice pack for role 4 (" + data + "/Dialect/XiaoFeng/Resource.irf)"},
        {{"--data", BrokenPackDataSet(dir.path()).string(), "--text", "你好", "--out", out}, 9,
         "the synthesis driver failed (engine error or bad voice pack)"},
        {{"--data", data, "--text", "你好", "--out", (dir.path() / "none" / "out.wav").string()}, 10,
         "cannot write " + (dir.path() / "none" / "out.wav").string() + ": no folder " +
             (dir.path() / "none").string()},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &a : c.args) joined += " " + a;
        SCOPED_TRACE(joined);
        const Output o = RunSay(c.args, dir.path());
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        const std::vector<std::string> err = Lines(o.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0], "navi-say: " + c.message);
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(NaviSayCommand, PrintedFiguresAreTheFilesHead)
{
    ScratchFolder dir("say-test");
    const auto before = Snapshot(NAVI_DATA);
    const std::string out = (dir.path() / "out.wav").string();
    const Output o = RunSay({"--data", NAVI_DATA, "--text", kChinese, "--role", "3", "--speed", "0", "--out", out},
                            dir.path());
    ASSERT_EQ(o.status, 0) << o.err;
    const Head h = ReadHead(ReadAll(out));
    EXPECT_EQ(h.rate, 16000u);
    EXPECT_GT(h.samples, 0u);
    // Today's engine counts no units; the voice's will.
    const std::string prefix = "wav " + std::to_string(h.samples) + " " + std::to_string(h.rate) + " " +
                               std::to_string(h.ms) + " units ";
    ASSERT_EQ(Lines(o.out).size(), 1u) << o.out;
    EXPECT_EQ(o.out.rfind(prefix, 0), 0u) << o.out;
    EXPECT_EQ(Snapshot(NAVI_DATA), before);
}

TEST(NaviSayCommand, NothingToSpeak)
{
    ScratchFolder dir("say-test");
    const std::string out = (dir.path() / "out.wav").string();
    const Output o = RunSay({"--data", NAVI_DATA, "--text", "。，", "--out", out}, dir.path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "wav 0 16000 0 units 0\n");
    const Head h = ReadHead(ReadAll(out));
    EXPECT_EQ(h.samples, 0u);
    EXPECT_EQ(h.rate, 16000u);
}

}  // namespace

namespace {

// ---- Damaged voice packs --------------------------------------------------------

// One section of a pack: where its bytes lie in the file.
struct Section {
    std::string name;
    size_t offset = 0;
    size_t size = 0;
};

// The sections of the pack at base (a whole pack, or a sub-pack inside
// one, whose offsets count from its own start), sub-packs opened; empty when
// the bytes are not a pack.
void ListSections(const std::string &b, size_t base, size_t end, const std::string &prefix,
                  std::vector<Section> &out)
{
    if (end > b.size() || end - base < SY_IRF_HEAD_BYTES || Le16(b, base + SY_IRF_MAGIC_OFFSET) != SY_IRF_MAGIC)
        return;
    const uint32_t count = Le32(b, base + SY_IRF_ENTRY_COUNT_OFFSET);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = base + SY_IRF_HEAD_BYTES + static_cast<size_t>(i) * SY_IRF_ENTRY_BYTES;
        if (entry + SY_IRF_ENTRY_BYTES > end) return;
        Section s{prefix + std::to_string(i), base + Le32(b, entry + SY_IRF_ENTRY_OFFSET),
                  Le32(b, entry + SY_IRF_ENTRY_SIZE)};
        if (s.offset + s.size > end) continue;
        out.push_back(s);
        if (prefix.empty()) ListSections(b, s.offset, s.offset + s.size, s.name + ".", out);
    }
}

struct Mutant {
    std::string name;
    std::string bytes;
};

// Each section garbled in its middle and zeroed at its head, and the pack
// cut short at three places.
std::vector<Mutant> Mutants(const std::string &pack)
{
    std::vector<Section> sections;
    ListSections(pack, 0, pack.size(), "", sections);
    std::vector<Mutant> out;
    for (const Section &s : sections) {
        if (s.size == 0) continue;
        Mutant garbled{"section " + s.name + " garbled", pack};
        const size_t from = s.offset + s.size / 2;
        for (size_t k = 0; k < 32 && from + k < s.offset + s.size; ++k)
            garbled.bytes[from + k] = static_cast<char>(0xA5 ^ (k * 37));
        out.push_back(garbled);
        Mutant zeroed{"section " + s.name + " zeroed at its head", pack};
        for (size_t k = 0; k < 64 && k < s.size; ++k) zeroed.bytes[s.offset + k] = 0;
        out.push_back(zeroed);
    }
    for (size_t keep : {pack.size() / 2, pack.size() - 1, static_cast<size_t>(SY_IRF_HEAD_BYTES + 5)})
        out.push_back({"cut to " + std::to_string(keep) + " bytes", pack.substr(0, keep)});
    return out;
}

// A wave a listener hears: a quarter of its 20 ms windows above -40 dBFS
// and between 50 ms and 1.5 s a syllable.
std::string NotAudible(const std::string &wave, size_t syllables)
{
    if (wave.size() < 44) return "no wave head";
    const size_t samples = (wave.size() - 44) / 2;
    const double perSyllable = static_cast<double>(samples) / 16000.0 / static_cast<double>(syllables);
    if (perSyllable < 0.05 || perSyllable > 1.5)
        return std::to_string(perSyllable) + " s a syllable";
    const navi::test::wave::Loudness level = navi::test::wave::loudness(wave);
    if (level.loud * 4 < level.windows)
        return std::to_string(level.loud) + " of " + std::to_string(level.windows) + " windows heard";
    return "";
}

// Every damaged pack: navi-say either exits 0 with speech a listener hears,
// or exits non-zero with its message; never a crash, a sanitizer report or
// a silent success. The text takes both of the voice's models (a Latin name
// in Chinese).
TEST(DamagedPacks, EachSpeaksAudiblyOrFailsWithAMessage)
{
    const std::string pack = ReadAll(fs::path(NAVI_DATA) / "Dialect" / "XiaoYan" / "Resource.irf");
    ASSERT_GT(pack.size(), 1000u);
    const std::vector<Mutant> mutants = Mutants(pack);
    ASSERT_GT(mutants.size(), 100u) << "the pack's sections were not found";
    const std::string text = "前方三百米左转至Nya Allén";
    const size_t syllables = 12;

    ScratchFolder dir("say-damaged");
    struct Result {
        Output o;
        std::string wave;
    };
    std::vector<Result> results(mutants.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < mutants.size(); i = next++) {
            const fs::path own = dir.path() / std::to_string(i);
            fs::create_directories(own);
            const fs::path data = DataSetWithPack(own / "data", mutants[i].bytes);
            const std::string out = (own / "out.wav").string();
            results[i].o = RunSay({"--data", data.string(), "--text", text, "--out", out}, own);
            if (results[i].o.status == 0) results[i].wave = ReadAll(out);
            fs::remove_all(own / "data");
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) workers.emplace_back(work);
    for (std::thread &t : workers) t.join();

    size_t spoke = 0, failed = 0;
    for (size_t i = 0; i < mutants.size(); ++i) {
        SCOPED_TRACE(mutants[i].name);
        const Output &o = results[i].o;
        EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("runtime error"), std::string::npos) << o.err;
        if (o.status == 0) {
            ++spoke;
            EXPECT_EQ(NotAudible(results[i].wave, syllables), "") << o.out;
        } else {
            ++failed;
            EXPECT_GT(o.status, 0) << "ended by a signal";
            bool message = false;
            for (const std::string &line : Lines(o.err)) message = message || line.rfind("navi-say: ", 0) == 0;
            EXPECT_TRUE(message) << o.err;
        }
    }
    std::printf("damaged packs: %zu spoke, %zu failed with a message, of %zu\n", spoke, failed, mutants.size());
}

}  // namespace
