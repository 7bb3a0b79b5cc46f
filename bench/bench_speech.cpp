/*
 * A voice prompt from text to the end of its playback, against espeak-ng
 * speaking the same text into memory.
 *
 *   prompt path   the first 20 prompt texts guidance speaks on sample-city
 *                 drives (navi-drive's library, the drives of its speaking
 *                 test in turn until 20 are taken), one prompt per
 *                 iteration, every repetition the same 20.
 *
 * ours: the application's prompt player (MWTTS) on the run loop's virtual
 * clock, espeak-ng behind the synthesis seam (TTS_funEspeak, the Chinese
 * role at the normal speed), the file sink playing Documents/VoiceData.wav
 * in a temporary folder, engine parameters read as unmuted with a route:
 * playSoundWithString, advance(0) (waits for the synthesis held on the
 * clock, opens and plays the file), then advance by the file's length (the
 * playback ends, the player is idle again). That is synthesis, the
 * resampling to 16 kHz and the wave file, the file read back and decoded,
 * and the player's queue, thread and loop work.
 * espeak-ng: what a caller without our player does: the same texts without
 * our markup (espeakPlainText), the same voice and rate, espeak_Synth into a
 * vector at espeak-ng's own rate (22,050 Hz), the voice chosen once.
 *
 * Both share one espeak-ng in the process (initialised by TTS_funEspeak
 * before any timing). espeak-ng has one sample callback per process: the
 * peer sets its own for its runs, the stand-in sets its own on every
 * synthesis. Before any
 * timing every prompt goes both ways once and the lengths are compared: the
 * player's file must last as long as the peer's samples (within 2 %: the
 * same text varies a little from call to call), else both benchmarks fail.
 *
 * Figures are milliseconds per prompt (real time); bench/run.sh prints
 *   prompt path: ours <v> ms/prompt, espeak-ng <v> ms/prompt, ratio <x>
 * ratio = espeak-ng / ours (target: at least 0.7).
 */
#include <benchmark/benchmark.h>
#include <espeak-ng/espeak_ng.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/config/gparam.h"
#include "bench/bench_main.h"
#include "platform/audio/file_sink.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "speech/driver/espeak/espeak_tts.h"
#include "speech/player/MWTTS.h"
#include "tools/navi-drive/drive.h"

namespace {

namespace fs = std::filesystem;
namespace dr = navi::drive;
using navi::platform::RunLoop;

constexpr size_t kPrompts = 20;
// The Chinese role (the drives' prompts are Chinese) at the normal speed:
// espeak-ng's pinyin voice at its normal rate.
constexpr int32_t kRole = MWTTS::kRoleChineseDefault;
constexpr int32_t kSpeed = 0;
constexpr const char *kPeerVoice = "cmn-latn-pinyin";
constexpr int kPeerRate = espeakRATE_NORMAL;
// Priority of the prompts (a turn prompt's).
constexpr int32_t kPriority = 2;
constexpr uint32_t kWaveRate = 16000;
// espeak-ng's speech of the same text is a few milliseconds longer or
// shorter from call to call (under 1 % on these prompts).
constexpr double kLengthTolerance = 0.02;

// The drives of navi-drive's speaking test: from and to in millionths of a
// degree, at 60 km/h.
struct Pair {
    int32_t fromX, fromY, toX, toY;
};
constexpr Pair kPairs[] = {
    {11950000, 57700000, 11965000, 57705000},
    {11895000, 57690000, 11915000, 57685000},
    {11920000, 57700000, 11960000, 57700000},
};

struct Fixture {
    std::string error;
    std::vector<std::string> texts;  // as guidance hands them to the player
    std::vector<std::string> plain;  // the peer's
    fs::path dir;
    std::shared_ptr<navi::platform::FileSink> sink;
    std::unique_ptr<MWTTS> player;
    int peerRate = 0;
};

Fixture *g_fixture = nullptr;
std::vector<double> s_ours, s_peer;  // ms per prompt of each run

// The prompt lines' texts of the drives, in order, until kPrompts.
bool DrivePrompts(std::vector<std::string> *texts, std::string *error)
{
    for (const Pair &p : kPairs) {
        dr::DriveOptions o;
        o.data = NAVI_DATA_SET;
        o.fromX = p.fromX;
        o.fromY = p.fromY;
        o.toX = p.toX;
        o.toY = p.toY;
        o.speed = 60;
        std::vector<std::string> lines;
        if (dr::run(o, [&lines](const std::string &line) { lines.push_back(line); }, error) != dr::kOk) {
            return false;
        }
        for (const std::string &line : lines) {
            // "prompt <t s> <metres> <text>"
            if (line.rfind("prompt ", 0) != 0 || texts->size() == kPrompts) continue;
            size_t at = line.find(' ');
            for (int field = 0; field < 2 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
            if (at != std::string::npos) texts->push_back(line.substr(at + 1));
        }
        if (texts->size() == kPrompts) return true;
    }
    *error = "the drives gave " + std::to_string(texts->size()) + " prompts, not " + std::to_string(kPrompts);
    return false;
}

int PeerCallback(short *wav, int count, espeak_EVENT *events)
{
    auto *out = events != nullptr ? static_cast<std::vector<int16_t> *>(events->user_data) : nullptr;
    if (out != nullptr && wav != nullptr && count > 0) out->insert(out->end(), wav, wav + count);
    return 0;
}

// The peer's state for one run: its voice, its callback.
class PeerRun {
public:
    PeerRun() : ok_(espeak_SetVoiceByName(kPeerVoice) == EE_OK) { espeak_SetSynthCallback(PeerCallback); }
    PeerRun(const PeerRun &) = delete;
    PeerRun &operator=(const PeerRun &) = delete;
    bool ok() const { return ok_; }

    // One text into samples; false on an espeak-ng error.
    static bool Speak(const std::string &plain, std::vector<int16_t> *samples)
    {
        samples->clear();
        if (espeak_SetParameter(espeakRATE, kPeerRate, 0) != EE_OK) return false;
        return espeak_Synth(plain.c_str(), plain.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                            samples) == EE_OK;
    }

private:
    bool ok_;
};

// One prompt through the player: queued, synthesised, played to its end.
// Returns the file's frames, or -1 with *error.
int64_t OursPrompt(Fixture &f, const std::string &text, std::string *error)
{
    RunLoop &loop = RunLoop::main();
    f.player->playSoundWithString(text, kPriority);
    loop.advance(0);
    if (!f.sink->isPlaying()) {
        *error = "the prompt did not play: " + text;
        return -1;
    }
    const int64_t frames = f.sink->info().frames;
    loop.advance(f.sink->info().durationMs());
    loop.runUntilIdle();
    if (f.player->status() || f.sink->isPlaying()) {
        *error = "the prompt did not end with its file: " + text;
        return -1;
    }
    return frames;
}

Fixture &Setup()
{
    if (g_fixture != nullptr) return *g_fixture;
    g_fixture = new Fixture;
    Fixture &f = *g_fixture;
    if (!DrivePrompts(&f.texts, &f.error)) return f;
    for (const std::string &t : f.texts) f.plain.push_back(navi::speech::espeakPlainText(t));

    RunLoop &loop = RunLoop::main();
    loop.reset(RunLoop::ClockMode::Virtual);
    loop.bindToCurrentThread();
    f.dir = fs::temp_directory_path() / ("navi-bench-speech-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(f.dir, ec);
    fs::create_directories(f.dir / "Documents", ec);
    if (ec) {
        f.error = "cannot make " + (f.dir / "Documents").string();
        return f;
    }
    navi::platform::setDocumentsFolder((f.dir / "Documents").string());
    navi::platform::setNaviDataFolder((f.dir / "navi").string());

    navi::speech::PlayerSeams seams;
    seams.loop = &loop;
    seams.readParam = [](int32_t id, void *value) -> int32_t {
        const int32_t v = id == G_GUIDE_HAS_ROUTE ? 1 : 0;  // a route; not muted, not in the background
        std::memcpy(value, &v, sizeof v);
        return 0;
    };
    seams.synthesis = &TTS_funEspeak;
    f.sink = std::make_shared<navi::platform::FileSink>(loop);
    seams.sink = f.sink;
    f.player = std::make_unique<MWTTS>(seams);
    f.player->SetTTSRole(kRole);
    f.player->SetTTSSpeed(kSpeed);

    // Every prompt both ways once (this also starts espeak-ng through the
    // stand-in): the player's file lasts as long as the peer's samples.
    std::vector<int64_t> ours;
    for (const std::string &t : f.texts) {
        const int64_t frames = OursPrompt(f, t, &f.error);
        if (frames < 0) return f;
        ours.push_back(frames);
    }
    f.peerRate = espeak_ng_GetSampleRate();
    if (f.peerRate <= 0) {
        f.error = "espeak-ng was not started by the stand-in";
        return f;
    }
    PeerRun peer;
    if (!peer.ok()) {
        f.error = std::string("espeak-ng has no voice ") + kPeerVoice;
        return f;
    }
    std::vector<int16_t> samples;
    for (size_t i = 0; i < f.plain.size(); ++i) {
        if (!PeerRun::Speak(f.plain[i], &samples) || samples.empty()) {
            f.error = "espeak-ng did not speak: " + f.plain[i];
            return f;
        }
        const double peerMs = 1000.0 * static_cast<double>(samples.size()) / f.peerRate;
        const double oursMs = 1000.0 * static_cast<double>(ours[i]) / kWaveRate;
        if (std::fabs(peerMs - oursMs) > kLengthTolerance * peerMs + 1.0) {
            f.error = "prompt " + std::to_string(i + 1) + " lasts " + std::to_string(oursMs) + " ms through the player, " +
                      std::to_string(peerMs) + " ms from espeak-ng";
            return f;
        }
    }
    return f;
}

void Teardown()
{
    if (g_fixture == nullptr) return;
    g_fixture->player.reset();  // joins its synthesis thread
    g_fixture->sink.reset();
    std::error_code ec;
    if (!g_fixture->dir.empty()) fs::remove_all(g_fixture->dir, ec);
    navi::platform::setDocumentsFolder("");
    navi::platform::setNaviDataFolder("");
    delete g_fixture;
    g_fixture = nullptr;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_ours(benchmark::State &state)
{
    Fixture &f = Setup();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    size_t i = 0;
    double total = 0;
    std::string error;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int64_t frames = OursPrompt(f, f.texts[i], &error);
        total += Ms(std::chrono::steady_clock::now() - t0);
        if (frames <= 0) {
            state.SkipWithError(error.empty() ? "an empty prompt" : error.c_str());
            return;
        }
        i = (i + 1) % f.texts.size();
    }
    s_ours.push_back(total / static_cast<double>(state.iterations()));
    state.SetLabel("prompt");
}

void BM_peer(benchmark::State &state)
{
    Fixture &f = Setup();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    PeerRun peer;
    if (!peer.ok()) {
        state.SkipWithError("espeak-ng has no voice");
        return;
    }
    size_t i = 0;
    double total = 0;
    std::vector<int16_t> samples;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool spoken = PeerRun::Speak(f.plain[i], &samples);
        benchmark::DoNotOptimize(samples.data());
        total += Ms(std::chrono::steady_clock::now() - t0);
        if (!spoken || samples.empty()) {
            state.SkipWithError("espeak-ng did not speak");
            return;
        }
        i = (i + 1) % f.plain.size();
    }
    s_peer.push_back(total / static_cast<double>(state.iterations()));
    state.SetLabel("prompt");
}

}  // namespace

// One iteration per prompt, so that every run speaks the same 20 prompts.
BENCHMARK(BM_ours)
    ->Name("BM_prompt path/ours")
    ->Iterations(static_cast<benchmark::IterationCount>(kPrompts))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_peer)
    ->Name("BM_prompt path/espeak-ng")
    ->Iterations(static_cast<benchmark::IterationCount>(kPrompts))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const int code = navi::bench::RunComparisons(argc, argv, [] {
        if (s_ours.empty() || s_peer.empty()) return;
        const double ours = navi::bench::Median(s_ours);
        const double peer = navi::bench::Median(s_peer);
        std::fprintf(stderr, "prompt path: ours %.1f ms/prompt, espeak-ng %.1f ms/prompt, ratio %.2f\n", ours, peer,
                     ours > 0 ? peer / ours : 0.0);
    });
    Teardown();
    return code;
}
