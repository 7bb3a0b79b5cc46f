// espeak-ng behind the synthesis driver's seam: prompts become audible 16 kHz
// mono 16-bit wave files (head read here byte by byte), the engine-only
// markup is not read aloud, the speed parameter reaches the speaking rate, the
// roles choose the language, the resampled length matches espeak-ng's own
// output, concurrent calls do not mix, a callback set by anyone else between
// two calls does not break the next one, and bad input gives 0.
#include "speech/driver/espeak/espeak_tts.h"
#include "tests/speech/wave_check.h"

#include <gtest/gtest.h>

#include <espeak-ng/espeak_ng.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using navi::speech::espeakPlainText;

// Roles as the players pass them: 3 a Chinese speaker, 17 and 20 English.
constexpr int kRoleChinese = 3;
constexpr int kRoleEnglishMale = 17;
constexpr int kRoleEnglish = 20;
constexpr int kUtf8 = 1;
constexpr int kGbk = 0;

const char *const kTurnChinese = "前方300米右转";
const char *const kTurnEnglish = "In 300 metres turn right";
// The same text in GBK.
const char *const kTurnChineseGbk = "\xC7\xB0\xB7\xBD" "300" "\xC3\xD7\xD3\xD2\xD7\xAA";

namespace wave = navi::test::wave;
using wave::le16;
using wave::le32;
using wave::tag4;

// A prompt wave file as the players expect it: the 44-byte head checked field
// by field against the file's real length, then the samples.
struct Prompt {
    bool valid = false;
    std::vector<int16_t> samples;

    double seconds() const { return samples.size() / 16000.0; }
    double rms() const {
        double sum = 0;
        for (int16_t s : samples) sum += double(s) * s;
        return samples.empty() ? 0 : std::sqrt(sum / samples.size());
    }
};

Prompt readPrompt(const fs::path &path) {
    const std::vector<uint8_t> b = wave::fileBytes(path.string());
    Prompt p;
    EXPECT_GE(b.size(), 44u) << path;
    if (b.size() < 44) return p;
    const uint32_t length = static_cast<uint32_t>(b.size());
    bool ok = true;
    auto check = [&ok](bool holds, const char *what) {
        EXPECT_TRUE(holds) << what;
        ok = ok && holds;
    };
    check(tag4(b, 0) == "RIFF", "RIFF");
    check(le32(b, 4) == length - 8, "RIFF size = length - 8");
    check(tag4(b, 8) == "WAVE", "WAVE");
    check(tag4(b, 12) == "fmt ", "fmt ");
    check(le32(b, 16) == 16, "fmt size 16");
    check(le16(b, 20) == 1, "linear PCM");
    check(le16(b, 22) == 1, "mono");
    check(le32(b, 24) == 16000, "16000 Hz");
    check(le32(b, 28) == 32000, "32000 bytes per second");
    check(le16(b, 32) == 2, "block align 2");
    check(le16(b, 34) == 16, "16 bits");
    check(tag4(b, 36) == "data", "data");
    check(le32(b, 40) == length - 44, "data size = length - 44");
    check(length % 2 == 0, "whole samples");
    p.valid = ok;
    for (size_t at = 44; at + 1 < b.size(); at += 2) p.samples.push_back(static_cast<int16_t>(le16(b, at)));
    return p;
}

class EspeakTts : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("navi_espeak_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string &name) const { return (dir_ / name).string(); }

    // Speaks text into a fresh file and reads it back; a failed call gives an
    // invalid prompt.
    Prompt speak(const char *text, int role, int speed = 0, int coding = kUtf8) {
        const std::string path = file("p" + std::to_string(count_++) + ".wav");
        if (TTS_funEspeak(path.c_str(), text, coding, "/nowhere", role, speed, 1) != 1) {
            ADD_FAILURE() << "synthesis failed: " << text;
            return {};
        }
        return readPrompt(path);
    }

    fs::path dir_;
    int count_ = 0;
};

TEST_F(EspeakTts, PromptsAreAudibleSixteenKilohertzMonoFiles) {
    struct Row {
        const char *text;
        int role;
        int coding;
    };
    const Row rows[] = {
        {kTurnChinese, kRoleChinese, kUtf8},
        {kTurnEnglish, kRoleEnglish, kUtf8},
        {kTurnChineseGbk, kRoleChinese, kGbk},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const Prompt p = speak(row.text, row.role, 0, row.coding);
        ASSERT_TRUE(p.valid);
        EXPECT_GE(p.seconds(), 0.8);
        EXPECT_LE(p.seconds(), 6.0);
        EXPECT_GT(p.rms(), 500.0);
    }
}

// espeak-ng's pitch flutter runs on from call to call, so one text spoken
// twice differs by up to about half a percent in length.
constexpr double kSameSpeech = 0.015;

void expectAlike(size_t actual, size_t reference) {
    EXPECT_NEAR(double(actual), double(reference), double(reference) * kSameSpeech);
}

// GBK text is converted, not read byte by byte: the same words in either
// coding take the same time.
TEST_F(EspeakTts, GbkAndUtf8OfOneTextSpeakAlike) {
    const Prompt utf8 = speak(kTurnChinese, kRoleChinese, 0, kUtf8);
    const Prompt gbk = speak(kTurnChineseGbk, kRoleChinese, 0, kGbk);
    expectAlike(gbk.samples.size(), utf8.samples.size());
}

// Roles 17 and 20 read English, every other role the Chinese voice. The
// English voice names each hanzi ("Chinese letter ..."), which takes about
// twice as long as saying it.
TEST_F(EspeakTts, RolesChooseTheLanguage) {
    const size_t chinese = speak(kTurnChinese, kRoleChinese).samples.size();
    for (int role : {0, 3, 5, 22, 99}) {
        SCOPED_TRACE(role);
        expectAlike(speak(kTurnChinese, role).samples.size(), chinese);
    }
    for (int role : {kRoleEnglishMale, kRoleEnglish}) {
        SCOPED_TRACE(role);
        EXPECT_GT(double(speak(kTurnChinese, role).samples.size()), 1.5 * chinese);
    }
}

// "[z1]" and reading hints are for our own engine; espeak-ng would read them
// out ("z one", "wei four").
TEST_F(EspeakTts, MarkupIsNotReadAloud) {
    const double plain = speak("导航持续为您服务", kRoleChinese).seconds();
    for (const char *marked : {"[z1]导航持续为[=wei4]您服务", "［z1］导航持续为［＝wei4］您服务"}) {
        SCOPED_TRACE(marked);
        const double spoken = speak(marked, kRoleChinese).seconds();
        EXPECT_NEAR(spoken, plain, plain * 0.02);
    }
}

// A text with nothing to say is a complete, silent prompt, as with the driver.
TEST_F(EspeakTts, NothingToSayGivesAnEmptyWave) {
    for (const char *text : {"[z1]", "", "［v0］［p99999］"}) {
        SCOPED_TRACE(text);
        const Prompt p = speak(text, kRoleChinese);
        EXPECT_TRUE(p.valid);
        EXPECT_TRUE(p.samples.empty());
    }
}

TEST_F(EspeakTts, FasterSpeedsAreShorter) {
    // -32768 is the slowest rate, 32767 about double the normal one; each
    // step here changes the rate by a quarter or more.
    double previous = 0;
    for (int speed : {32767, 16384, 0, -16384, -32768}) {
        SCOPED_TRACE(speed);
        const double seconds = speak(kTurnEnglish, kRoleEnglish, speed).seconds();
        EXPECT_GT(seconds, previous * (1 + 2 * kSameSpeech));
        previous = seconds;
    }
}

// espeak-ng itself as the reference: each side speaks the text as the first
// thing in a fresh process (where the flutter starts alike), espeak-ng
// natively at a given rate in words per minute, the stand-in into a file.
// The fresh process is this test program again with NAVI_ESPEAK_PROBE set;
// the probe runs before main and leaves at once.
const char *const kProbeMode = "NAVI_ESPEAK_PROBE";  // "native" or "ours"
const char *const kProbeText = "NAVI_ESPEAK_PROBE_TEXT";
const char *const kProbeVoice = "NAVI_ESPEAK_PROBE_VOICE";  // native: voice; ours: role
const char *const kProbeRate = "NAVI_ESPEAK_PROBE_RATE";    // native: words per minute; ours: speed
const char *const kProbeFile = "NAVI_ESPEAK_PROBE_FILE";    // ours: the wave file

// A sample this loud is speech, not the silence before it.
constexpr int kLoud = 1000;

// The first loud sample of the speech band (below 6 kHz): samples low-passed
// with a zero-phase, 4 ms Blackman-windowed sinc at their rate. espeak-ng's
// onsets are often bursts around 7 kHz, which a resampler to 16 kHz may
// keep or drop depending on its cut-off; the band below stays, so a delay
// shows there and nothing else.
long firstLoud(const short *samples, size_t count, double rate) {
    const int half = static_cast<int>(std::lround(0.002 * rate));
    const int taps = 2 * half + 1;
    std::vector<double> h(static_cast<size_t>(taps));
    double sum = 0;
    for (int k = 0; k < taps; ++k) {
        const double t = k - half;
        const double x = 2 * M_PI * 6000 / rate * t;
        const double w = 0.42 - 0.5 * std::cos(2 * M_PI * k / (taps - 1)) + 0.08 * std::cos(4 * M_PI * k / (taps - 1));
        h[static_cast<size_t>(k)] = (t == 0 ? 1 : std::sin(x) / x) * w;
        sum += h[static_cast<size_t>(k)];
    }
    for (size_t n = 0; n < count; ++n) {
        double acc = 0;
        for (int k = 0; k < taps; ++k) {
            const long i = static_cast<long>(n) + k - half;
            if (i >= 0 && i < static_cast<long>(count)) acc += h[static_cast<size_t>(k)] / sum * samples[i];
        }
        if (std::fabs(acc) > kLoud) return static_cast<long>(n);
    }
    return -1;
}

std::vector<short> g_nativeSamples;
int keepSamples(short *wav, int n, espeak_EVENT *) {
    if (wav != nullptr && n > 0) g_nativeSamples.insert(g_nativeSamples.end(), wav, wav + n);
    return 0;
}

long firstLoud(const std::vector<int16_t> &samples) { return firstLoud(samples.data(), samples.size(), 16000); }

struct Probe {
    Probe() {
        const char *mode = std::getenv(kProbeMode);
        if (mode == nullptr) return;
        const char *text = std::getenv(kProbeText);
        const char *voice = std::getenv(kProbeVoice);
        const char *rate = std::getenv(kProbeRate);
        if (text == nullptr || voice == nullptr || rate == nullptr) ::_exit(2);
        if (std::strcmp(mode, "ours") == 0) {
            const char *path = std::getenv(kProbeFile);
            const bool ok = path != nullptr &&
                            TTS_funEspeak(path, text, kUtf8, "", std::atoi(voice), std::atoi(rate), 0) == 1;
            ::_exit(ok ? 0 : 1);
        }
        espeak_ng_InitializePath(nullptr);
        if (espeak_ng_Initialize(nullptr) != ENS_OK ||
            espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK ||
            espeak_ng_SetVoiceByName(voice) != ENS_OK ||
            espeak_ng_SetParameter(espeakRATE, std::atoi(rate), 0) != ENS_OK)
            ::_exit(1);
        espeak_SetSynthCallback(keepSamples);
        if (espeak_ng_Synthesize(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                                 nullptr) != ENS_OK)
            ::_exit(1);
        const int sampleRate = espeak_ng_GetSampleRate();
        std::printf("%d %zu %ld\n", sampleRate, g_nativeSamples.size(),
                    firstLoud(g_nativeSamples.data(), g_nativeSamples.size(), sampleRate));
        std::fflush(stdout);
        ::_exit(0);
    }
} g_probe;

// Runs the probe; its standard output, or nothing when it failed.
std::string runProbe(const char *mode, const char *text, const std::string &voice, int rate,
                     const std::string &file) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::setenv(kProbeMode, mode, 1);
        ::setenv(kProbeText, text, 1);
        ::setenv(kProbeVoice, voice.c_str(), 1);
        ::setenv(kProbeRate, std::to_string(rate).c_str(), 1);
        ::setenv(kProbeFile, file.c_str(), 1);
        ::execl("/proc/self/exe", "test_speech_espeak", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char chunk[256];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out + " " : std::string();
}

// espeak-ng's own output, in 16 kHz samples.
struct Native {
    bool ok = false;
    double samples = 0;
    double firstLoud = 0;
};

Native nativeSpeech(const char *text, const char *voice, int wpm) {
    int rate = 0;
    long samples = 0;
    long loud = 0;
    const std::string reply = runProbe("native", text, voice, wpm, "");
    Native n;
    n.ok = std::sscanf(reply.c_str(), "%d %ld %ld", &rate, &samples, &loud) == 3 && rate > 0 && samples > 0 &&
           loud >= 0;
    EXPECT_TRUE(n.ok) << "native espeak-ng: " << reply;
    if (n.ok) {
        n.samples = double(samples) * 16000 / rate;
        n.firstLoud = double(loud) * 16000 / rate;
    }
    return n;
}

// The stand-in's file, spoken first thing in a fresh process.
Prompt freshSpeech(const char *text, int role, int speed, const std::string &path) {
    if (runProbe("ours", text, std::to_string(role), speed, path).empty()) {
        ADD_FAILURE() << "the stand-in failed in its probe";
        return {};
    }
    return readPrompt(path);
}

// The resampler: the file holds espeak-ng's whole output at 16 kHz, in time:
// no start delay of the filter, no tail lost to it.
TEST_F(EspeakTts, ResampledLengthFollowsTheRateRatio) {
    struct Row {
        const char *text;
        int role;
        const char *voice;
    };
    const Row rows[] = {{kTurnChinese, kRoleChinese, "cmn-latn-pinyin"}, {kTurnEnglish, kRoleEnglish, "en"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const Native native = nativeSpeech(row.text, row.voice, 175);
        const Prompt ours = freshSpeech(row.text, row.role, 0, file(std::string(row.voice) + ".wav"));
        ASSERT_TRUE(native.ok && ours.valid);
        EXPECT_NEAR(double(ours.samples.size()), native.samples, 1.0);
        // The filter smears an onset over a few samples, never by its delay.
        EXPECT_NEAR(double(firstLoud(ours.samples)), native.firstLoud, 3.0);
    }
}

// The speed parameter becomes 175 + speed x 175 / 32768 words per minute,
// kept within espeak-ng's 80..450 (above 450 it would speed up further).
TEST_F(EspeakTts, SpeedSetsTheRate) {
    struct Row {
        int speed;
        int wpm;
    };
    const Row rows[] = {
        {16384, 262}, {-16384, 88}, {32767, 349}, {-32768, 80}, {1 << 20, 450}, {INT_MAX, 450}, {INT_MIN, 80},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.speed);
        const Native native = nativeSpeech(kTurnEnglish, "en", row.wpm);
        const Prompt ours = freshSpeech(kTurnEnglish, kRoleEnglish, row.speed, file("s.wav"));
        ASSERT_TRUE(native.ok && ours.valid);
        EXPECT_NEAR(double(ours.samples.size()), native.samples, 1.0);
    }
}

// espeak-ng keeps its voice and rate for the whole process: calls from
// several threads at once must neither mix voices nor lose samples.
TEST_F(EspeakTts, ConcurrentCallsKeepTheirOwnVoiceAndLength) {
    const size_t english = speak(kTurnEnglish, kRoleEnglish).samples.size();
    const size_t chinese = speak(kTurnChinese, kRoleChinese).samples.size();
    constexpr int kThreads = 4;
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::string path = file("t" + std::to_string(i) + ".wav");
            const bool en = i % 2 == 0;
            results[i] = TTS_funEspeak(path.c_str(), en ? kTurnEnglish : kTurnChinese, kUtf8, "",
                                       en ? kRoleEnglish : kRoleChinese, 0, 0);
        });
    }
    for (std::thread &t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], 1);
        const Prompt p = readPrompt(file("t" + std::to_string(i) + ".wav"));
        expectAlike(p.samples.size(), i % 2 == 0 ? english : chinese);
    }
}

// espeak-ng has one sample callback per process. Whatever else in the
// process sets its own between two prompts, the second prompt still gets
// its samples, and the other callback none of them.
long g_foreignSamples = 0;
int foreignCallback(short *wav, int count, espeak_EVENT *) {
    if (wav != nullptr && count > 0) g_foreignSamples += count;
    return 0;
}

TEST_F(EspeakTts, AnotherCallbackBetweenCallsDoesNotBreakTheNext) {
    const size_t first = speak(kTurnChinese, kRoleChinese).samples.size();
    ASSERT_GT(first, 0u);
    struct Row {
        const char *what;
        t_espeak_callback *callback;
    };
    const Row rows[] = {{"another program part's callback", foreignCallback}, {"no callback", nullptr}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        g_foreignSamples = 0;
        espeak_SetSynthCallback(row.callback);
        const Prompt second = speak(kTurnChinese, kRoleChinese);
        EXPECT_TRUE(second.valid);
        expectAlike(second.samples.size(), first);
        EXPECT_GT(second.rms(), 500.0);
        EXPECT_EQ(g_foreignSamples, 0);
    }
}

TEST_F(EspeakTts, BadCallsGiveZero) {
    const std::string good = file("good.wav");
    const std::string missingFolder = file("missing/x.wav");
    struct Row {
        const char *what;
        const char *path;
        const char *text;
        int coding;
    };
    std::vector<Row> rows = {
        {"null path", nullptr, kTurnChinese, kUtf8},
        {"empty path", "", kTurnChinese, kUtf8},
        {"null text", good.c_str(), nullptr, kUtf8},
        {"folder missing", missingFolder.c_str(), kTurnChinese, kUtf8},
        {"path is a folder", dir_.c_str(), kTurnChinese, kUtf8},
        {"ill-formed UTF-8", good.c_str(), "\xE5\xAF" "abc", kUtf8},
        {"lone GBK lead byte", good.c_str(), "\xC7\xB0\xB7", kGbk},
    };
    // Every write fails there: the samples must not be reported as kept.
    if (fs::is_character_file("/dev/full")) rows.push_back({"disk full", "/dev/full", kTurnChinese, kUtf8});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(TTS_funEspeak(row.path, row.text, row.coding, "", kRoleChinese, 0, 0), 0);
    }
    EXPECT_FALSE(fs::exists(good));
    EXPECT_FALSE(fs::exists(missingFolder));
    // A failure leaves the engine usable.
    EXPECT_TRUE(speak(kTurnChinese, kRoleChinese).valid);
}

TEST(EspeakPlainText, DropsEngineOnlyMarkup) {
    struct Row {
        const char *in;
        const char *out;
    };
    const Row rows[] = {
        {"导航持续为您服务", "导航持续为您服务"},
        {"In 300 metres turn right", "In 300 metres turn right"},
        {"", ""},
        // tags and readings
        {"[z1]导航持续为[=wei4]您服务", "导航持续为您服务"},
        {"[v0][p99999]前方[n1]300米", "前方300米"},
        {"[]a[ ]b", "ab"},
        // full-width tags and readings
        {"［z1］前方［＝wei4］右转", "前方右转"},
        {"［v0］［p99999］", ""},
        // lone brackets go alone, the text around them stays
        {"前方]右转", "前方右转"},
        {"前方［右转", "前方右转"},
        {"a]b[c", "abc"},
        {"］前方［", "前方"},
        // unclosed: only the bracket goes
        {"[z1导航", "z1导航"},
        {"［＝wei4您服务", "＝wei4您服务"},
        // nested spans go with the outer one
        {"a[b[c]d]e", "ae"},
        {"a［b［c］d］e", "ae"},
        {"a[b［c］d]e", "ae"},
        {"a[b[c]d", "abd"},
        {"[[x[a]b", "xb"},
        // a bracket of one kind does not close the other
        {"a[b］c", "abc"},
        {"a［b]c", "abc"},
        // other full-width signs and brackets-like characters are text
        {"（右转）＝", "（右转）＝"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(espeakPlainText(row.in), row.out);
    }
}

}  // namespace
