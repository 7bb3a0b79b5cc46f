// The synthesis driver on the real engine interface: TTS_fun over voice
// packs made by the project's writers, with the engine's interface and chain
// and the stand-ins of its later modules (text decoders, preprocessor,
// Chinese and English processors: one tone per spoken character). The
// driver's own engine stand-in is not linked into this program.
//
// Expectations are worked out on their own: a character is a tone of the
// stand-in's length (60 ms + 40 ms at 16 kHz, 16-bit: 3,200 bytes), a pause
// is its milliseconds x 32 bytes, the wave head is read byte by byte, and the
// characters spoken are counted in the text (wave_check.h).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "speech/driver/tts_fun.h"
#include "speech/engine/sytts.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/fakes/fake_speechengine.h"
#include "tests/fakes/fake_speechfront.h"
#include "tests/speech/engine/api_packs.h"
#include "tests/speech/engine/driver_setup.h"
#include "tests/speech/engine/pack_fixture.h"
#include "tests/speech/wave_check.h"

namespace {

namespace fs = std::filesystem;
namespace se = navi::fake::speechengine;
namespace wave = navi::test::wave;
using navi::speechtest::PackOptions;

// Bytes of one spoken character (tone and gap) and of one millisecond of
// pause, 16-bit at 16 kHz.
constexpr uint32_t kCharBytes = (se::kToneMs + se::kGapMs) * 32;
constexpr uint32_t kBytesPerMs = 32;

namespace driver = navi::speechtest::driver;
using driver::kHeapBytes;

class TempFolder {
public:
    TempFolder()
    {
        std::string templ = (fs::temp_directory_path() / "navi-sytts-XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr)
            path_ = templ;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void writeBytes(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A resource folder with the data set's two speakers: XiaoYan (speaker 3)
// and Catherine (speaker 20), each pack holding what creation needs.
class Voices {
public:
    Voices()
    {
#ifdef NAVI_DRIVER_TEXT_INTAKE
        // The data set's packs: the text intake needs their tables and rules.
        const fs::path dialect = fs::path(NAVI_DATA_SET) / "Dialect";
        fs::create_directories(fs::path(folder_.path()) / "XiaoYan");
        fs::create_directories(fs::path(folder_.path()) / "Catherine");
        fs::copy_file(dialect / "XiaoYan" / "Resource.irf", fs::path(folder_.path()) / "XiaoYan" / "Resource.irf");
        fs::copy_file(dialect / "Catherine" / "Resource.irf",
                      fs::path(folder_.path()) / "Catherine" / "Resource.irf");
        fs::copy_file(dialect / "XiaoYan" / "Resource.irf", fs::path(folder_.path()) / "Resource.irf");
        return;
#endif
        PackOptions xiaoYan;
        xiaoYan.speakers = {3};
        writeBytes(fs::path(folder_.path()) / "XiaoYan" / "Resource.irf", navi::speechtest::buildPack(xiaoYan));
        PackOptions catherine;
        catherine.speakers = {20};
        writeBytes(fs::path(folder_.path()) / "Catherine" / "Resource.irf", navi::speechtest::buildPack(catherine));
        // Role 0 has no speaker folder: its pack lies in the folder itself.
        writeBytes(fs::path(folder_.path()) / "Resource.irf", navi::speechtest::buildPack(xiaoYan));
    }
    const std::string &path() const { return folder_.path(); }
    std::string pack(int role) const { return path() + (role == 20 ? "/Catherine" : "/XiaoYan") + "/Resource.irf"; }

private:
    TempFolder folder_;
};

// This file builds twice: over the stand-ins of the text intake, whose
// calls it checks, and (NAVI_DRIVER_TEXT_INTAKE) over the product's engine
// with the real text intake, where the prompts' tones and the heap are
// checked again.
#ifdef NAVI_DRIVER_TEXT_INTAKE
// The English words of a whole number below 100,000, written out by hand's
// rules: "five hundred", "one thousand and five", "twenty one".
std::string englishWords(unsigned v)
{
    static const char *const ones[] = {"zero",    "one",     "two",       "three",    "four",
                                       "five",    "six",     "seven",     "eight",    "nine",
                                       "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char *const tens[] = {"",      "",      "twenty",  "thirty", "forty",
                                       "fifty", "sixty", "seventy", "eighty", "ninety"};
    const auto below100 = [&](unsigned n) {
        if (n < 20) return std::string(ones[n]);
        return std::string(tens[n / 10]) + (n % 10 != 0 ? std::string(" ") + ones[n % 10] : "");
    };
    const auto below1000 = [&](unsigned n, bool andAlone) {
        std::string out;
        if (n >= 100) out = std::string(ones[n / 100]) + " hundred";
        if (n % 100 != 0) out += (out.empty() ? (andAlone ? "and " : "") : " and ") + below100(n % 100);
        return out;
    };
    if (v == 0) return "zero";
    if (v < 1000) return below1000(v, false);
    return below1000(v / 1000, false) + " thousand" + (v % 1000 != 0 ? " " + below1000(v % 1000, true) : "");
}

// An English prompt as the English reading rules read its numbers: each
// run of up to five digits by value, "point" and the digits after a
// decimal point one by one.
std::string englishNumbersRead(const std::string &utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        if (!std::isdigit(static_cast<unsigned char>(utf8[i]))) {
            out += utf8[i++];
            continue;
        }
        size_t end = i;
        while (end < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[end]))) ++end;
        const std::string whole = utf8.substr(i, end - i);
        EXPECT_LE(whole.size(), 5u) << utf8;
        out += " " + englishWords(static_cast<unsigned>(std::stoul(whole))) + " ";
        if (end + 1 < utf8.size() && utf8[end] == '.' && std::isdigit(static_cast<unsigned char>(utf8[end + 1]))) {
            out += "point";
            for (++end; end < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[end])); ++end)
                out += std::string(" ") + englishWords(static_cast<unsigned>(utf8[end] - '0'));
            out += " ";
        }
        i = end;
    }
    return out;
}
#endif

// role: the speaker; 20 speaks English, where numbers are read in English
// words.
size_t spokenByEngine(const std::string &utf8, int role = 3)
{
#ifdef NAVI_DRIVER_TEXT_INTAKE
    return wave::spokenSyllables(role == 20 ? englishNumbersRead(utf8) : utf8);
#else
    (void)role;
    return wave::spokenCharactersByTextStandIn(utf8);
#endif
}

#ifndef NAVI_DRIVER_TEXT_INTAKE

// UTF-8 text as GBK bytes (the driver's coding 0).
std::string gbk(const std::string &utf8)
{
    const std::vector<uint8_t> bytes = navi::fake::speechfront::toGbk(utf8);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<const navi::fake::Call *> callsNamed(const std::vector<navi::fake::Call> &calls, const std::string &name)
{
    std::vector<const navi::fake::Call *> out;
    for (const auto &call : calls) {
        if (call.name == name)
            out.push_back(&call);
    }
    return out;
}

// ---- The wave file ------------------------------------------------------------------

struct DriverCase {
    const char *name;
    std::string text;    // UTF-8
    int coding;          // 1 UTF-8, else GBK
    int role;
    size_t tones;        // characters spoken
    uint32_t pauseMs;    // pauses written (the pause table: "，" 240, "。" 300)
};

TEST(SyttsDriver, WaveFileOfTheRealEngine)
{
    Voices voices;
    TempFolder out;
    const DriverCase cases[] = {
        {"tag_digits_chinese", "[z1]前方500米右转", 1, 3, 8, 0},
        {"pauses_between_and_after", "前方，右转。", 1, 3, 4, 240 + 300},
        {"longest_pending_pause", "前方，。右转", 1, 3, 4, 300},
        {"gbk_input", "前方", 0, 3, 2, 0},
        {"role_0_speaks_as_3", "右转", 1, 0, 2, 0},
        {"english_role", "Turn left", 1, 20, 8, 0},
        {"full_width_digits", "前方５００米", 1, 3, 6, 0},
        {"full_width_tag", "［s5］右转", 1, 3, 2, 0},
    };
    for (const DriverCase &c : cases) {
        SCOPED_TRACE(c.name);
        navi::fake::reset();
        const std::string path = out.path() + "/" + c.name + ".wav";
        const std::string text = c.coding == 1 ? c.text : gbk(c.text);
        ASSERT_EQ(TTS_fun(path.c_str(), text.c_str(), c.coding, voices.path().c_str(), c.role, 0, 0), 1);

        const std::vector<uint8_t> b = wave::fileBytes(path);
        ASSERT_GE(b.size(), 44u);
        const wave::HeadFields h = wave::headFields(b);
        EXPECT_EQ(h, wave::pcm16kMonoHead(static_cast<uint32_t>(b.size() - 8), static_cast<uint32_t>(b.size() - 44)));

        EXPECT_EQ(spokenByEngine(c.text, c.role), c.tones);
        EXPECT_EQ(static_cast<size_t>(wave::countTones(b)), c.tones);
        EXPECT_EQ(h.dataSize, c.tones * kCharBytes + c.pauseMs * kBytesPerMs);

        // The real interface ran: the preprocessor stand-in read the whole
        // text (every input byte), and the driver's engine stand-in, which
        // logs each syTTS_* call, saw nothing.
        const auto calls = navi::fake::calls();
        const auto runs = callsNamed(calls, "preprocessor.run");
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0]->args.size(), 2u);
        EXPECT_EQ(runs[0]->args[1], std::to_string(text.size()));
        EXPECT_EQ(navi::fake::callCount("syTTS_CreateG"), 0);
        EXPECT_EQ(navi::fake::callCount("syTTS_SynthText"), 0);
    }
}

// In this program syTTS_GetData is the engine's (the driver's stand-in has
// none): with pull mode off it refuses (32773) and hands back nothing.
TEST(SyttsDriver, TheEngineInThisProgramIsTheRealOne)
{
    navi::fake::reset();
    navi::speechtest::MemoryPack pack(navi::speechtest::minimalPack());
    pack.bound = driver::kCacheBlockSize;  // creation carves a block cache from the heap
    const syResPackDesc desc = pack.desc();
    std::vector<uint8_t> heap(kHeapBytes);
    syHandle handle = nullptr;
    ASSERT_EQ(syTTS_CreateG(&handle, heap.data(), kHeapBytes, nullptr, &desc, 1, 0), SYTTS_OK);
    uint8_t buffer[64];
    uint32_t length = sizeof(buffer);
    EXPECT_EQ(syTTS_GetData(handle, buffer, &length), SYTTS_ERR_BUSY);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(syTTS_Destroy(handle), SYTTS_OK);
    EXPECT_EQ(navi::fake::callCount("createTextPreprocessor"), 1);
}

#endif  // NAVI_DRIVER_TEXT_INTAKE

// ---- Every prompt -------------------------------------------------------------------

struct Prompt {
    std::string text;  // as the player hands it over: "[z1]" first
    int role;
};

// The prompts of a drive across the sample city (navi-drive --from
// 11.9200,57.7000 --to 11.9600,57.7000 --speed 60).
const char *const kDrivePrompts[] = {
    "模拟导航开始,前方调头",
    "请左转至Ostra Eriksbergsgatan",
    "请右转至Saterigatan，随后30米进入环岛",
    "请进入环岛至Vastra Eriksbergsgatan",
    "前方850米靠右往Oljevagen方向",
    "请靠右，随后50米稍向右转",
    "请稍向左转至Oljevagen，随后150米进入匝道",
    "前方1.4公里驶出往Oscarsleden方向",
    "前方2.1公里靠左往Jarnvagsgatan方向",
    "请驶出至Jarnvagsgatan，随后60米靠左",
    "请靠左至Nya Allén",
    "请稍向左转至Pusterviksplatsen，随后80米右转",
    "请右转，随后200米目的地",
    "您已到达目的地无名路",
};

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// text with each placeholder replaced, in the order given.
std::string fillIn(std::string text, const std::vector<std::pair<std::string, std::string>> &values)
{
    for (const auto &[from, to] : values)
        text = replaceAll(text, from, to);
    return text;
}

// The texts between double quotes on a line, in order.
std::vector<std::string> quotedTexts(const std::string &line)
{
    std::vector<std::string> out;
    for (size_t open = line.find('"'); open != std::string::npos;) {
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos)
            break;
        out.push_back(line.substr(open + 1, close - open - 1));
        open = line.find('"', close + 1);
    }
    return out;
}

// The text without its "[word]" placeholders (lower-case words).
std::string withoutBracketWords(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') {
            size_t j = i + 1;
            while (j < text.size() && text[j] >= 'a' && text[j] <= 'z')
                ++j;
            if (j > i + 1 && j < text.size() && text[j] == ']') {
                i = j;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The phrases of the sound configuration (data/sound/soundcfg.txt), each
// with every action word of the file, in Chinese (XiaoYan) and English
// (Catherine), the placeholders filled as the composers would.
std::vector<Prompt> soundConfigPrompts()
{
    std::ifstream in(NAVI_SOUNDCFG);
    EXPECT_TRUE(in.good()) << NAVI_SOUNDCFG;
    std::vector<std::pair<std::string, std::string>> phrases, actions;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> texts = quotedTexts(line);
        if (line.rfind("phrase ", 0) == 0 && texts.size() == 2 && !texts[0].empty())
            phrases.emplace_back(texts[0], texts[1]);
        else if (line.rfind("action ", 0) == 0 && texts.size() == 2)
            actions.emplace_back(texts[0], texts[1]);
    }
    EXPECT_GE(phrases.size(), 10u);
    EXPECT_GE(actions.size(), 10u);
    std::vector<Prompt> prompts;
    for (const auto &[zh, en] : phrases) {
        for (const auto &[actionZh, actionEn] : actions) {
            const std::string z = fillIn(zh, {{"\\D", "500米"},
                                              {"\\A", actionZh},
                                              {"\\S", "G15沈海高速"},
                                              {"\\P", "目的地"},
                                              {"NSA", "，距下一服务区30公里"},
                                              {"$S", "往Oljevagen方向"},
                                              {"$R", "至Oscarsleden"},
                                              {"$F", "至Jarnvagsgatan"}});
            const std::string e = fillIn(en, {{"\\D", "500 metres"},
                                              {"\\A", actionEn},
                                              {"\\S", "the G15"},
                                              {"\\P", "destination"},
                                              {"$S", "towards Oljevagen"},
                                              {"$R", "onto Oscarsleden"},
                                              {"$F", "onto Jarnvagsgatan"}});
            prompts.push_back({"[z1]" + withoutBracketWords(z), 3});
            prompts.push_back({"[z1]" + withoutBracketWords(e), 20});
        }
    }
    return prompts;
}

std::vector<Prompt> allPrompts()
{
    std::vector<Prompt> prompts = soundConfigPrompts();
    for (const char *text : kDrivePrompts)
        prompts.push_back({std::string("[z1]") + text, 3});
    return prompts;
}

#ifdef NAVI_DRIVER_TEXT_INTAKE
// The syllable count the prompt checks below hold the engine to, against
// readings written out by hand.
TEST(SyttsDriver, SyllableCounterReadsNumbersAsChineseValues)
{
    const struct {
        const char *digits;
        size_t syllables;  // the reading
    } values[] = {
        {"0", 1},          // 零
        {"1", 1},          // 一
        {"10", 1},         // 十
        {"15", 2},         // 十五
        {"20", 2},         // 二十
        {"105", 4},        // 一百零五
        {"850", 4},        // 八百五十
        {"1050", 5},       // 一千零五十
        {"10000", 2},      // 一万
        {"10050", 5},      // 一万零五十
        {"20002", 4},      // 二万零二
        {"101000", 5},     // 十万零一千
        {"100000", 2},     // 十万
        {"100100", 5},     // 十万零一百
        {"100010000", 5},  // 一亿零一万
        {"100000001", 4},  // 一亿零一
        {"007", 1},        // 七
    };
    for (const auto &v : values) EXPECT_EQ(wave::chineseValueSyllables(v.digits), v.syllables) << v.digits;

    const struct {
        const char *text;
        size_t syllables;
    } texts[] = {
        {"[z1]前方1.4公里", 7},                  // 前方 一点四 公里
        {"请左转至Ostra Eriksbergsgatan", 24},   // 4 + a tone per letter
        {"途经点1往Oljevagen方向", 16},          // 途经点 一 往, 9 letters, 方向
        {"前方５００米", 5},                     // full-width digits: 五百
        {"Turn left in 300 m", 14},              // no Chinese: a tone per character
        {"G105国道", 6},                         // a road code: G 幺零五 国道
        {"[z1]请右转，随后200米目的地", 11},     // 请右转 随后 二百 米 目的地
    };
    for (const auto &t : texts) EXPECT_EQ(wave::spokenSyllables(t.text), t.syllables) << t.text;
}
#endif

#ifdef NAVI_DRIVER_TEXT_INTAKE
// The English number words the English prompt checks count.
TEST(SyttsDriver, EnglishPromptNumbersAreCountedAsWords)
{
    EXPECT_EQ(englishWords(500), "five hundred");
    EXPECT_EQ(englishWords(1005), "one thousand and five");
    EXPECT_EQ(englishWords(21), "twenty one");
    EXPECT_EQ(englishWords(12345), "twelve thousand three hundred and forty five");
    EXPECT_EQ(englishNumbersRead("In 1.5 km"), "In  one point five  km");
}
#endif

TEST(SyttsDriver, EveryPromptIsSpokenCompletely)
{
    Voices voices;
    TempFolder out;
    const std::string path = out.path() + "/prompt.wav";
    const std::vector<Prompt> prompts = allPrompts();
    ASSERT_GE(prompts.size(), 200u);
    for (const Prompt &p : prompts) {
        SCOPED_TRACE(p.text);
        navi::fake::reset();
        ASSERT_EQ(TTS_fun(path.c_str(), p.text.c_str(), 1, voices.path().c_str(), p.role, 0, 0), 1);
        const std::vector<uint8_t> b = wave::fileBytes(path);
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(wave::le32(b, 4), b.size() - 8);
        EXPECT_EQ(wave::le32(b, 40), b.size() - 44);
        const size_t spoken = spokenByEngine(p.text, p.role);
        EXPECT_EQ(static_cast<size_t>(wave::countTones(b)), spoken);
        // Tones and pauses only: whole characters, whole milliseconds.
        EXPECT_GE(b.size() - 44, spoken * kCharBytes);
        EXPECT_EQ((b.size() - 44 - spoken * kCharBytes) % kBytesPerMs, 0u);
    }
}

// ---- The heap the driver gives ----------------------------------------------------------

// The most of a patterned heap the engine held at once: all but the free
// space between the bottom-end blocks and the top-end blocks, the lowest
// stretch of at least kGapBytes that still holds the pattern. (Higher
// stretches lie inside top-end blocks, such as the chunk router's own arena,
// which count as held whether written or not.)
constexpr size_t kGapBytes = 1024;

size_t highWater(const navi::speechtest::PatternedHeap &heap)
{
    size_t run = 0;
    for (uint8_t byte : heap.memory) {
        if (byte == navi::speechtest::PatternedHeap::kPattern) {
            ++run;
        } else if (run >= kGapBytes) {
            return heap.memory.size() - run;
        } else {
            run = 0;
        }
    }
    return heap.memory.size() - (run >= kGapBytes ? run : 0);
}

// The driver's creation path step by step (its heap cannot be seen from
// outside): the same heap size, the same pack descriptor over the driver's
// own read callback and cache sizes, the same parameters, which every one
// of the packs takes, and the same synthesis call, over a heap filled with a
// pattern. The most any prompt used must stay below the 70,000 bytes.
TEST(SyttsDriver, EveryPromptFitsTheDriversHeap)
{
    Voices voices;
    TempFolder out;
    const std::vector<Prompt> prompts = allPrompts();
    size_t most = 0;
    std::string mostText;
    navi::speechtest::PatternedHeap heap(kHeapBytes);
    std::vector<uint8_t> tags(driver::kCacheTagBytes);
    std::vector<uint8_t> blocks(driver::kCacheBlockBytes);
    for (const Prompt &p : prompts) {
        SCOPED_TRACE(p.text);
        navi::fake::reset();
        std::fill(heap.memory.begin(), heap.memory.end(), navi::speechtest::PatternedHeap::kPattern);
        std::fill(tags.begin(), tags.end(), 0);

        TtsCall call;
        const std::string wavePath = out.path() + "/prompt.wav";
        call.wave = std::fopen(wavePath.c_str(), "wb");
        ASSERT_NE(call.wave, nullptr);
        const uint8_t head[44] = {};
        ASSERT_EQ(std::fwrite(head, 1, sizeof(head), call.wave), sizeof(head));
        call.pack = std::fopen(voices.pack(p.role).c_str(), "rb");
        ASSERT_NE(call.pack, nullptr);
        std::fseek(call.pack, 0, SEEK_END);
        call.packSize = static_cast<uint64_t>(std::ftell(call.pack));

        syResPackDesc desc = driver::packDesc(&call, tags.data(), blocks.data());
        syHandle engine = nullptr;
        ASSERT_EQ(syTTS_CreateG(&engine, heap.data(), kHeapBytes, &call, &desc, 1, 0), SYTTS_OK);
        const int language = p.role == 20 ? SYTTS_LANGUAGE_ENGLISH : SYTTS_LANGUAGE_CHINESE;
        for (const driver::Param &param : driver::params(language, p.role))
            EXPECT_EQ(syTTS_SetParam(engine, param.id, param.value), SYTTS_OK) << "parameter " << param.id;
        EXPECT_EQ(syTTS_SynthText(engine, p.text.c_str(), -1), SYTTS_OK);
        EXPECT_EQ(syTTS_Destroy(engine), SYTTS_OK);
        std::fclose(call.pack);
        std::fclose(call.wave);
        EXPECT_FALSE(call.failed);

        const size_t used = highWater(heap);
        if (used > most) {
            most = used;
            mostText = p.text;
        }
    }
    std::printf("heap high-water: %zu of %u bytes (%s)\n", most, kHeapBytes, mostText.c_str());
    EXPECT_LT(most, kHeapBytes);
}

}  // namespace
