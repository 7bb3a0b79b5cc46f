/*
 * The engine speaking with the project's voice, against espeak-ng, and the
 * driver's heap as the engine uses it.
 *
 * Texts: the voice-check prompts of a language (data/speech/voice-check-<tag>.txt,
 * one a line). Every run is one iteration speaking all of them in order (a
 * fixed count: bench/run.sh's repetitions give the median). Languages are
 * rows of kLanguages: Chinese (XiaoYan, role 3) and English (Catherine, role
 * 20, the voice's English units).
 *
 *   ours        the engine through its interface as the synthesis driver
 *               sets it up (its heap size, pack reader and cache, its
 *               parameters), one instance kept over all prompts, the data
 *               set's voice pack of the language's speaker, the samples
 *               appended to memory.
 *   espeak-ng   the library in-process, synchronous, samples appended to
 *               memory, speaking the same prompts in the language's peer
 *               voice. For Chinese that is cmn-latn-pinyin reading
 *               tone-numbered pinyin, made once before any timing by our own
 *               front end: the voice builder's capture over the data set's
 *               manifest gives each sentence's syllables, and the aligner's
 *               text of them, a full stop after each sentence, is what
 *               espeak-ng reads. For English it is en-us reading the prompt
 *               text as it is (plain text). espeak-ng (GPL) is linked into this
 *               benchmark program only, as in the other speech benchmarks.
 *   driver path TTS_fun, one engine instance per prompt as the prompt player
 *               calls it, each prompt into a wave file in a temporary folder.
 *               Its engine hook swaps in an output callback that notes the
 *               first sample and hands every block on to the driver's own.
 *   heap        TTS_fun again, with the driver's heap hook painting each
 *               call's heap block before the engine is created and finding
 *               the untouched middle after it is gone
 *               (tests/speech/heap_watermark.h); the most any prompt used.
 *
 * Before any timing every prompt goes through the engine, espeak-ng and the
 * driver once: each must give samples, and a length that fits its syllables
 * (80 ms to 800 ms a syllable, and a second more; English syllables are
 * those of the English processor's utterances), else every benchmark here
 * fails.
 *
 * Figures (bench/run.sh):
 *   speech synthesis <tag>: ours <v> audio-s/s, espeak-ng <v> audio-s/s, ratio <x>
 *       audio seconds made per wall second over all prompts
 *   speech first sample <tag>: ours <v> ms, espeak-ng <v> ms, ratio <x>
 *       from the speak call to the first sample, median over the prompts
 *       (ratio espeak-ng / ours: above 1 when ours comes sooner)
 *   speech driver path <tag>: rtf <v>, first sample <v> ms
 *       wall time of the TTS_fun calls over the audio they made, and the
 *       median time from the call to the first sample; targets below
 *   speech heap high-water <tag>: <n> bytes of 70000
 * The driver path's targets: real-time factor below 0.05, first sample
 * within 100 ms.
 */
#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "speech/driver/tts_fun.h"
#include "speech/engine/sytts.h"
#include "tests/speech/engine/driver_setup.h"
#include "tests/speech/heap_watermark.h"
#include "tools/voicebuild/capture.h"
#include "tools/voicebuild/route1.h"

namespace {

namespace driver = navi::speechtest::driver;
namespace vb = navi::voicebuild;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kHeapBytes = driver::kHeapBytes;
// A prompt's sane length: per syllable, and a second of pauses and edges.
constexpr double kMinSecondsPerSyllable = 0.08;
constexpr double kMaxSecondsPerSyllable = 0.8;
constexpr double kSlackSeconds = 1.0;
// Room reserved for a prompt's samples (ours and the peer's): 30 s at 22,050 Hz.
constexpr size_t kSampleRoom = 30u * 22050u;
// The driver's wave head.
constexpr long kWaveHeadBytes = 44;

// One language of the benchmark.
struct Language {
    const char *tag;          // in the figures' names
    const char *textsFile;    // under the source tree
    int role;                 // the driver's role; also the engine's speaker
    int engineLanguage;       // SYTTS_LANGUAGE_*
    const char *speakerFolder;
    const char *peerVoice;
    // The peer's text of each prompt and its syllables (for the length
    // check); false with *error when a prompt gives none.
    bool (*peerTexts)(const std::vector<std::string> &texts, std::vector<std::string> *peer,
                      std::vector<size_t> *syllables, std::string *error);
};

// Chinese: each prompt's sentences as our front end makes them, in
// tone-numbered pinyin, sentences ended by a full stop.
bool pinyinTexts(const std::vector<std::string> &texts, std::vector<std::string> *peer, std::vector<size_t> *syllables,
                 std::string *error)
{
    vb::CaptureOptions options;
    options.manifest = std::string(NAVI_SPEECH_BUILD) + "/XiaoYan.manifest";
    options.speaker = 3;
    std::unique_ptr<vb::Capture> capture = vb::Capture::open(options, error);
    if (!capture)
        return false;
    for (const std::string &text : texts) {
        const size_t before = capture->sentences().size();
        const size_t rejected = capture->stats().rejected;
        if (!capture->speak(text, error))
            return false;
        if (capture->stats().rejected != rejected) {
            // espeak-ng would speak only part of the prompt.
            *error = "a sentence of \"" + text + "\" has units outside the Mandarin syllables";
            return false;
        }
        std::string pinyin;
        size_t count = 0;
        for (size_t i = before; i < capture->sentences().size(); ++i) {
            const vb::CapturedSentence &sentence = capture->sentences()[i];
            if (sentence.syllables.empty())
                continue;
            if (!pinyin.empty())
                pinyin += ' ';
            pinyin += vb::alignerText(sentence) + '.';
            count += sentence.syllables.size();
        }
        if (count == 0) {
            *error = "no Mandarin syllables captured for \"" + text + "\"";
            return false;
        }
        peer->push_back(pinyin);
        syllables->push_back(count);
    }
    return true;
}

// English: the prompt text as it is; the syllables of the English
// processor's utterances for it (the capture's English mode).
bool plainTexts(const std::vector<std::string> &texts, std::vector<std::string> *peer, std::vector<size_t> *syllables,
                std::string *error)
{
    vb::CaptureOptions options;
    options.manifest = std::string(NAVI_SPEECH_BUILD) + "/XiaoYan.manifest";
    options.english = true;
    options.pairs = {vb::QuestionPair{0, 0}};  // the answers are not needed here
    std::unique_ptr<vb::Capture> capture = vb::Capture::open(options, error);
    if (!capture)
        return false;
    for (const std::string &text : texts) {
        const size_t before = capture->sentences().size();
        if (!capture->speak(text, error))
            return false;
        size_t count = 0;
        for (size_t i = before; i < capture->sentences().size(); ++i)
            count += capture->sentences()[i].syllables.size();
        if (count == 0) {
            *error = "no English syllables captured for \"" + text + "\"";
            return false;
        }
        peer->push_back(text);
        syllables->push_back(count);
    }
    return true;
}

const Language kLanguages[] = {
    {"zh", "data/speech/voice-check-zh.txt", 3, SYTTS_LANGUAGE_CHINESE, "XiaoYan", "cmn-latn-pinyin", &pinyinTexts},
    {"en", "data/speech/voice-check-en.txt", 20, SYTTS_LANGUAGE_ENGLISH, "Catherine", "en-us", &plainTexts},
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- Samples into memory ----

struct Sink {
    std::vector<int16_t> samples;
    uint32_t rate = 0;
    bool failed = false;
    bool heard = false;
    Clock::time_point start, first;

    Sink() { samples.reserve(kSampleRoom); }
    void begin()
    {
        samples.clear();
        rate = 0;
        failed = heard = false;
        start = Clock::now();
    }
    void take(const int16_t *data, size_t count)
    {
        if (!heard) {
            first = Clock::now();
            heard = true;
        }
        samples.insert(samples.end(), data, data + count);
    }
    double audioSeconds() const { return rate == 0 ? 0.0 : static_cast<double>(samples.size()) / rate; }
    double firstMs() const { return ms(first - start); }
};

// The engine's output callback (user: a Sink): 16-bit blocks of one rate.
int engineOutput(void *user, uint32_t code, const void *data, uint32_t length)
{
    auto *sink = static_cast<Sink *>(user);
    if (code == SYTTS_FORMAT_NOTICE || data == nullptr || length == 0)
        return 0;
    const uint32_t rate = syFormatSampleRate(code);
    if (syFormatKind(code) != SYTTS_KIND_S16 || length % 2 != 0 || rate == 0 ||
        (sink->rate != 0 && sink->rate != rate)) {
        sink->failed = true;
        return 1;
    }
    sink->rate = rate;
    sink->take(static_cast<const int16_t *>(data), length / 2);
    return 0;
}

// espeak-ng's callback: the Sink comes as the synthesis's user data.
int peerOutput(short *wav, int count, espeak_EVENT *events)
{
    auto *sink = events != nullptr ? static_cast<Sink *>(events->user_data) : nullptr;
    if (sink != nullptr && wav != nullptr && count > 0)
        sink->take(wav, static_cast<size_t>(count));
    return 0;
}

// ---- The driver path's first sample and length ----

struct DriverWatch {
    Clock::time_point start, first;
    bool heard = false;
    uint64_t samples = 0;
    uint32_t rate = 0;
};
DriverWatch g_watch;

// Notes the first sample and the samples, and hands every block on to the
// driver's own callback (user is the driver's TtsCall).
int watchedOutput(void *user, uint32_t code, const void *data, uint32_t length)
{
    if (code != SYTTS_FORMAT_NOTICE && data != nullptr && length > 0) {
        if (!g_watch.heard) {
            g_watch.first = Clock::now();
            g_watch.heard = true;
        }
        g_watch.rate = syFormatSampleRate(code);
        g_watch.samples += syFormatKind(code) == SYTTS_KIND_S16 ? length / 2 : length;
    }
    return OutputCB(user, code, data, length);
}

const void *watchEngine(void *engine, const char *text)
{
    return syTTS_SetParam(engine, SYTTS_PARAM_OUTPUT_CB, reinterpret_cast<intptr_t>(&watchedOutput)) == SYTTS_OK
               ? text
               : nullptr;
}

// ---- The driver's heap ----

size_t g_heapMost = 0;

void paintOrRead(uint8_t *heap, uint32_t bytes, bool released)
{
    if (!released)
        navi::speechtest::paintHeap(heap, bytes);
    else
        g_heapMost = std::max(g_heapMost, navi::speechtest::heapHighWater(heap, bytes));
}

// ---- The fixture of a language ----

struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f != nullptr)
            std::fclose(f);
    }
};

struct Fixture {
    const Language *language = nullptr;
    std::string error;
    std::vector<std::string> texts;
    std::vector<std::string> peer;
    std::vector<size_t> syllables;
    std::string resourceFolder;
    std::string outFolder;
    std::string wavePath;

    // The kept engine: the driver's memory sizes, its pack reader over the pack file.
    std::unique_ptr<uint8_t[]> heap, tags, blocks;
    std::unique_ptr<FILE, FileCloser> pack;
    TtsCall call;
    syHandle engine = nullptr;
    Sink sink;

    ~Fixture()
    {
        if (engine != nullptr)
            syTTS_Destroy(engine);
        if (!wavePath.empty())
            std::remove(wavePath.c_str());
        if (!outFolder.empty())
            rmdir(outFolder.c_str());
    }
};

bool readTexts(const std::string &path, std::vector<std::string> *texts, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            texts->push_back(line);
    }
    if (texts->empty())
        *error = path + " holds no texts";
    return !texts->empty();
}

std::unique_ptr<uint8_t[]> zeroed(size_t n) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]()); }

bool openEngine(Fixture &f)
{
    const std::string packPath = f.resourceFolder + "/" + f.language->speakerFolder + "/Resource.irf";
    f.pack.reset(std::fopen(packPath.c_str(), "rb"));
    struct stat st {};
    if (!f.pack || fstat(fileno(f.pack.get()), &st) != 0 || st.st_size <= 0) {
        f.error = "cannot read " + packPath;
        return false;
    }
    f.call.pack = f.pack.get();
    f.call.packSize = static_cast<uint64_t>(st.st_size);
    f.heap = zeroed(kHeapBytes);
    f.tags = zeroed(driver::kCacheTagBytes);
    f.blocks = zeroed(driver::kCacheBlockBytes);
    if (!f.heap || !f.tags || !f.blocks) {
        f.error = "out of memory";
        return false;
    }
    syResPackDesc desc = driver::packDesc(&f.call, f.tags.get(), f.blocks.get());
    if (syTTS_CreateG(&f.engine, f.heap.get(), kHeapBytes, &f.sink, &desc, 1, 0) != SYTTS_OK || f.engine == nullptr) {
        f.engine = nullptr;
        f.error = "the engine refused " + packPath;
        return false;
    }
    for (driver::Param p : driver::params(f.language->engineLanguage, f.language->role)) {
        if (p.id == SYTTS_PARAM_OUTPUT_CB)
            p.value = reinterpret_cast<intptr_t>(&engineOutput);
        if (syTTS_SetParam(f.engine, p.id, p.value) != SYTTS_OK) {
            f.error = "the engine refused parameter " + std::to_string(p.id);
            return false;
        }
    }
    return true;
}

// espeak-ng's sample rate, started once per process (0 when it cannot start).
int peerRate()
{
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    return rate > 0 ? rate : 0;
}

bool peerReady(const Language &language)
{
    if (peerRate() == 0 || espeak_SetVoiceByName(language.peerVoice) != EE_OK)
        return false;
    espeak_SetSynthCallback(peerOutput);
    return espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0) == EE_OK;
}

// One prompt each way; false when it failed.
bool oursSpeak(Fixture &f, size_t i)
{
    f.sink.begin();
    return syTTS_SynthText(f.engine, f.texts[i].c_str(), -1) == SYTTS_OK && !f.sink.failed;
}

bool peerSpeak(Fixture &f, size_t i)
{
    f.sink.begin();
    f.sink.rate = static_cast<uint32_t>(peerRate());
    const std::string &text = f.peer[i];
    return espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &f.sink) ==
           EE_OK;
}

// TTS_fun on prompt i with the watch; false when the call failed.
bool driverSpeak(Fixture &f, size_t i)
{
    g_watch = DriverWatch{};
    g_watch.start = Clock::now();
    return TTS_fun(f.wavePath.c_str(), f.texts[i].c_str(), 1, f.resourceFolder.c_str(), f.language->role, 0, 0) == 1;
}

double driverAudioSeconds() { return g_watch.rate == 0 ? 0.0 : static_cast<double>(g_watch.samples) / g_watch.rate; }

std::string lengthProblem(const Fixture &f, size_t i, const char *side, double audio)
{
    const double n = static_cast<double>(f.syllables[i]);
    if (audio >= kMinSecondsPerSyllable * n && audio <= kMaxSecondsPerSyllable * n + kSlackSeconds)
        return {};
    return std::string(side) + ": prompt " + std::to_string(i + 1) + " (" + f.texts[i] + ", " +
           std::to_string(f.syllables[i]) + " syllables) lasts " + std::to_string(audio) + " s";
}

// Every prompt each way once, lengths checked.
bool checkPrompts(Fixture &f)
{
    for (size_t i = 0; i < f.texts.size(); ++i) {
        if (!oursSpeak(f, i) || f.sink.samples.empty()) {
            f.error = "the engine did not speak prompt " + std::to_string(i + 1) + ": " + f.texts[i];
            return false;
        }
        if (std::string problem = lengthProblem(f, i, "ours", f.sink.audioSeconds()); !problem.empty()) {
            f.error = problem;
            return false;
        }
        if (!peerSpeak(f, i) || f.sink.samples.empty()) {
            f.error = "espeak-ng did not speak prompt " + std::to_string(i + 1) + ": " + f.peer[i];
            return false;
        }
        if (std::string problem = lengthProblem(f, i, "espeak-ng", f.sink.audioSeconds()); !problem.empty()) {
            f.error = problem;
            return false;
        }
        TTS_setEngineHook(&watchEngine);
        const bool spoken = driverSpeak(f, i);
        TTS_setEngineHook(nullptr);
        struct stat st {};
        const bool whole = stat(f.wavePath.c_str(), &st) == 0 &&
                           static_cast<uint64_t>(st.st_size - kWaveHeadBytes) == 2 * g_watch.samples;
        if (!spoken || g_watch.samples == 0 || !whole) {
            f.error = "TTS_fun did not speak prompt " + std::to_string(i + 1) + ": " + f.texts[i];
            return false;
        }
        if (std::string problem = lengthProblem(f, i, "driver", driverAudioSeconds()); !problem.empty()) {
            f.error = problem;
            return false;
        }
    }
    return true;
}

Fixture &fixture(const Language &language)
{
    static std::vector<std::unique_ptr<Fixture>> made;
    for (const auto &f : made)
        if (f->language == &language)
            return *f;
    made.push_back(std::make_unique<Fixture>());
    Fixture &f = *made.back();
    f.language = &language;
    f.resourceFolder = std::string(NAVI_DATA_SET) + "/Dialect";
    char folder[] = "/tmp/navi-bench-voice-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        f.error = "cannot make a temporary folder";
        return f;
    }
    f.outFolder = folder;
    f.wavePath = f.outFolder + "/prompt.wav";
    if (!readTexts(std::string(NAVI_SOURCE_DIR) + "/" + language.textsFile, &f.texts, &f.error) ||
        !language.peerTexts(f.texts, &f.peer, &f.syllables, &f.error) || !openEngine(f))
        return f;
    if (!peerReady(language)) {
        f.error = std::string("espeak-ng has no voice ") + language.peerVoice;
        return f;
    }
    checkPrompts(f);
    return f;
}

// The figures of the runs, for the summary printed when run by hand.
struct Figures {
    std::vector<double> oursRate, peerRate, oursFirst, peerFirst, driverRtf, driverFirst, heap;
};
Figures g_figures[std::size(kLanguages)];

Figures &figuresOf(const Language &language) { return g_figures[&language - kLanguages]; }

// ---- Benchmarks ----

void BM_synthesis(benchmark::State &state, const Language *language, bool ours, std::vector<double> *rates)
{
    Fixture &f = fixture(*language);
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    if (!ours && !peerReady(*language)) {
        state.SkipWithError("espeak-ng lost its voice");
        return;
    }
    double audio = 0;
    const Clock::time_point t0 = Clock::now();
    for (auto _ : state) {
        for (size_t i = 0; i < f.texts.size(); ++i) {
            if (!(ours ? oursSpeak(f, i) : peerSpeak(f, i))) {
                state.SkipWithError("a prompt failed");
                return;
            }
            audio += f.sink.audioSeconds();
        }
    }
    rates->push_back(audio / seconds(Clock::now() - t0));
    state.counters["items_per_second"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
    state.SetLabel("audio-s");
}

void BM_firstSample(benchmark::State &state, const Language *language, bool ours)
{
    Fixture &f = fixture(*language);
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    if (!ours && !peerReady(*language)) {
        state.SkipWithError("espeak-ng lost its voice");
        return;
    }
    std::vector<double> firsts;
    for (auto _ : state) {
        for (size_t i = 0; i < f.texts.size(); ++i) {
            if (!(ours ? oursSpeak(f, i) : peerSpeak(f, i)) || !f.sink.heard) {
                state.SkipWithError("a prompt failed");
                return;
            }
            firsts.push_back(f.sink.firstMs());
        }
    }
    state.counters["ms"] = navi::bench::Median(firsts);
}

void BM_driverPath(benchmark::State &state, const Language *language)
{
    Fixture &f = fixture(*language);
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::vector<double> firsts;
    double wall = 0, audio = 0;
    TTS_setEngineHook(&watchEngine);
    for (auto _ : state) {
        for (size_t i = 0; i < f.texts.size(); ++i) {
            const bool spoken = driverSpeak(f, i);
            wall += seconds(Clock::now() - g_watch.start);
            if (!spoken || !g_watch.heard) {
                TTS_setEngineHook(nullptr);
                state.SkipWithError("a prompt failed");
                return;
            }
            audio += driverAudioSeconds();
            firsts.push_back(ms(g_watch.first - g_watch.start));
        }
    }
    TTS_setEngineHook(nullptr);
    state.counters["rtf"] = audio > 0 ? wall / audio : 0.0;
    state.counters["first_ms"] = navi::bench::Median(firsts);
    state.SetLabel(std::string("speech driver path ") + language->tag +
                   ": rtf {rtf:.3f}, first sample {first_ms:.1f} ms\n"
                   "speech driver path " +
                   language->tag + " targets: rtf below 0.05, first sample within 100 ms");
}

void BM_heap(benchmark::State &state, const Language *language)
{
    Fixture &f = fixture(*language);
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    g_heapMost = 0;
    TTS_setHeapHook(&paintOrRead);
    for (auto _ : state) {
        for (size_t i = 0; i < f.texts.size(); ++i) {
            if (TTS_fun(f.wavePath.c_str(), f.texts[i].c_str(), 1, f.resourceFolder.c_str(), language->role, 0, 0) !=
                1) {
                TTS_setHeapHook(nullptr);
                state.SkipWithError("a prompt failed");
                return;
            }
        }
    }
    TTS_setHeapHook(nullptr);
    state.counters["bytes"] = static_cast<double>(g_heapMost);
    state.counters["heap"] = kHeapBytes;
    state.SetLabel(std::string("speech heap high-water ") + language->tag + ": {bytes:.0f} bytes of {heap:.0f}");
}

// The by-hand summary keeps each run's figures.
void keep(std::vector<double> &into, const benchmark::State &state, const char *counter)
{
    const auto it = state.counters.find(counter);
    if (it != state.counters.end())
        into.push_back(it->second.value);
}

void registerLanguage(const Language &language)
{
    const std::string tag = language.tag;
    Figures &fig = figuresOf(language);
    // One iteration speaks every prompt once; a fixed count, so that every
    // call of a benchmark is a run the library reports.
    const auto time = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    const struct {
        const char *side;
        bool ours;
        std::vector<double> *rate, *first;
    } sides[] = {{"ours", true, &fig.oursRate, &fig.oursFirst}, {"espeak-ng", false, &fig.peerRate, &fig.peerFirst}};
    for (const auto &side : sides) {
        time(benchmark::RegisterBenchmark(("BM_speech synthesis " + tag + "/" + side.side).c_str(),
                                          [&language, side](benchmark::State &state) {
                                              BM_synthesis(state, &language, side.ours, side.rate);
                                          }));
    }
    for (const auto &side : sides) {
        time(benchmark::RegisterBenchmark(("BM_speech first sample " + tag + "/" + side.side).c_str(),
                                          [&language, side](benchmark::State &state) {
                                              BM_firstSample(state, &language, side.ours);
                                              keep(*side.first, state, "ms");
                                          }));
    }
    time(benchmark::RegisterBenchmark(("BM_speech driver path " + tag + "/ours").c_str(),
                                      [&language, &fig](benchmark::State &state) {
                                          BM_driverPath(state, &language);
                                          keep(fig.driverRtf, state, "rtf");
                                          keep(fig.driverFirst, state, "first_ms");
                                      }));
    time(benchmark::RegisterBenchmark(("BM_speech heap high-water " + tag + "/ours").c_str(),
                                      [&language, &fig](benchmark::State &state) {
                                          BM_heap(state, &language);
                                          keep(fig.heap, state, "bytes");
                                      }));
}

}  // namespace

int main(int argc, char **argv)
{
    for (const Language &language : kLanguages)
        registerLanguage(language);
    return navi::bench::RunComparisons(argc, argv, [] {
        using navi::bench::Median;
        for (const Language &language : kLanguages) {
            const Figures &fig = figuresOf(language);
            const char *tag = language.tag;
            if (!fig.oursRate.empty() && !fig.peerRate.empty()) {
                const double ours = Median(fig.oursRate), peer = Median(fig.peerRate);
                std::fprintf(stderr, "speech synthesis %s: ours %.1f audio-s/s, espeak-ng %.1f audio-s/s, ratio %.2f\n",
                             tag, ours, peer, peer > 0 ? ours / peer : 0.0);
            }
            if (!fig.oursFirst.empty() && !fig.peerFirst.empty()) {
                const double ours = Median(fig.oursFirst), peer = Median(fig.peerFirst);
                std::fprintf(stderr, "speech first sample %s: ours %.2f ms, espeak-ng %.2f ms, ratio %.2f\n", tag, ours,
                             peer, ours > 0 ? peer / ours : 0.0);
            }
            if (!fig.driverRtf.empty())
                std::fprintf(stderr, "speech driver path %s: rtf %.3f, first sample %.1f ms\n", tag,
                             Median(fig.driverRtf), Median(fig.driverFirst));
            if (!fig.heap.empty())
                std::fprintf(stderr, "speech heap high-water %s: %.0f bytes of %u\n", tag, Median(fig.heap),
                             kHeapBytes);
        }
    });
}
