// navi-say as a whole process per prompt against one espeak-ng process per
// prompt on the same texts, and how much of each voice a recogniser hears
// (tests/tools/navi-say/listener.h, which the intelligibility test shares).
//
//   BM_say process en/ours        navi-say --role 20 (Catherine), one process
//                                 per English prompt: start, speak, write the
//                                 wave file
//   BM_say process en/espeak-ng   espeak-ng -v en-us -w, the same prompts
//   BM_say process zh/ours        navi-say --role 3 (XiaoYan), the Chinese
//                                 check prompts
//   BM_say process zh/espeak-ng   espeak-ng -v cmn-latn-pinyin -w, the same
//                                 prompts as ICU's tone-numbered pinyin (it
//                                 does not read characters)
// Each figure is audio seconds made per wall second over all prompts of an
// iteration (the inverse of the real-time factor), so the ratio is the
// speed-up: 1 or more means ours is at least as fast.
//
//   BM_say heard en/ours   word error rates (%) of Catherine, XiaoYan reading
//                          English, espeak-ng en-us and festival's kal_diphone
//                          on the English prompts; target: ours at most
//                          kal_diphone's
//   BM_say heard zh/ours   syllable error rates (%) of XiaoYan and espeak-ng's
//                          Mandarin, through the syllable loop and the
//                          syllable bigram model; target: ours at most
//                          espeak-ng's
// The error rates are measured once per program run (the recogniser takes
// a minute) and printed as figure lines. The prompts are those of the test:
// the sound configuration's English phrases with the sample city's road
// names, and data/speech/voice-check-zh.txt.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "tests/tools/navi-say/listener.h"

namespace {

namespace ls = navi::listen;

std::string Scratch()
{
    static const std::string dir = [] {
        char pattern[] = "/tmp/navi-bench-say-listen-XXXXXX";
        return mkdtemp(pattern) != nullptr ? std::string(pattern) : std::string();
    }();
    return dir;
}

ls::Setup OurSetup() { return {NAVI_SAY_EXE, NAVI_DATA_SET}; }

struct Texts {
    std::string error;
    std::vector<std::string> english, chinese;
};

const Texts &TextsOnce()
{
    static const Texts texts = [] {
        Texts t;
        ls::EnglishPrompts en;
        if (!ls::MakeEnglishPrompts(NAVI_SOURCE_DIR, &en, &t.error)) return t;
        t.english = en.turns;
        t.english.insert(t.english.end(), en.phrases.begin(), en.phrases.end());
        ls::ChinesePrompts(NAVI_SOURCE_DIR, &t.chinese, &t.error);
        return t;
    }();
    return texts;
}

// One process per text, timed from spawn to exit; the audio read back.
void BM_process(benchmark::State &state, const ls::Voice &voice, bool chinese)
{
    const Texts &t = TextsOnce();
    const std::string missing = ls::MissingProgram(OurSetup(), voice);
    if (!t.error.empty() || Scratch().empty() || !missing.empty()) {
        state.SkipWithError(!missing.empty() ? ("needs " + missing).c_str() : t.error.c_str());
        return;
    }
    const std::vector<std::string> &texts = chinese ? t.chinese : t.english;
    const std::string wav = Scratch() + "/process.wav";
    double audio = 0;
    for (auto _ : state) {
        double wall = 0;
        for (const std::string &text : texts) {
            std::string error;
            const auto start = std::chrono::steady_clock::now();
            const bool spoken = ls::Speak(OurSetup(), voice, text, wav, &error);
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ls::Wave w;
            if (!spoken || !ls::ReadWave(wav, &w, &error) || w.samples.empty()) {
                state.SkipWithError(error.empty() ? "no sound" : error.c_str());
                return;
            }
            audio += w.seconds();
        }
        state.SetIterationTime(wall);
    }
    state.counters["items_per_second"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
    state.SetLabel("audio-s");
}

struct Heard {
    std::string error;
    double catherine = 0, xiaoyanEn = 0, espeakEn = 0, kal = 0;
    double loopOurs = 0, loopPeer = 0, bigramOurs = 0, bigramPeer = 0;
};

double Rate(const ls::Setup &setup, const ls::Voice &voice, const std::vector<std::string> &texts,
            const std::vector<std::vector<std::string>> &refs, const ls::Recogniser &r, std::string *error)
{
    ls::Score s;
    if (!ls::ScoreVoice(setup, voice, texts, refs, r, Scratch(), &s, error)) return -1;
    return 100 * s.rate();
}

const Heard &HeardOnce()
{
    static const Heard heard = [] {
        Heard h;
        const ls::Setup setup = OurSetup();
        std::string missing = ls::RecogniserMissing();
        for (const ls::Voice &v : {ls::Catherine(), ls::EspeakEnglish(), ls::EspeakMandarin(), ls::KalDiphone()}) {
            if (missing.empty()) missing = ls::MissingProgram(setup, v);
        }
        if (!missing.empty()) {
            h.error = "needs " + missing;
            return h;
        }
        ls::EnglishRun en;
        ls::ChineseRun zh;
        if (!ls::PrepareEnglish(NAVI_SOURCE_DIR, Scratch(), &en, &h.error) ||
            !ls::PrepareChinese(NAVI_SOURCE_DIR, Scratch(), &zh, &h.error))
            return h;
        std::string &e = h.error;
        h.catherine = Rate(setup, ls::Catherine(), en.texts, en.references, en.recogniser, &e);
        h.xiaoyanEn = Rate(setup, ls::XiaoYan(), en.texts, en.references, en.recogniser, &e);
        h.espeakEn = Rate(setup, ls::EspeakEnglish(), en.texts, en.references, en.recogniser, &e);
        h.kal = Rate(setup, ls::KalDiphone(), en.texts, en.references, en.recogniser, &e);
        h.loopOurs = Rate(setup, ls::XiaoYan(), zh.texts, zh.references, zh.recogniser, &e);
        h.loopPeer = Rate(setup, ls::EspeakMandarin(), zh.texts, zh.references, zh.recogniser, &e);
        h.bigramOurs = Rate(setup, ls::XiaoYan(), zh.texts, zh.references, zh.domain, &e);
        h.bigramPeer = Rate(setup, ls::EspeakMandarin(), zh.texts, zh.references, zh.domain, &e);
        return h;
    }();
    return heard;
}

void BM_heardEnglish(benchmark::State &state)
{
    const Heard &h = HeardOnce();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(h.catherine);
    state.counters["cat"] = h.catherine;
    state.counters["xy"] = h.xiaoyanEn;
    state.counters["es"] = h.espeakEn;
    state.counters["kal"] = h.kal;
    state.SetLabel("say heard en: word error rate ours Catherine {cat:.1f} %, ours XiaoYan {xy:.1f} %, "
                   "espeak-ng en-us {es:.1f} %, festival kal_diphone {kal:.1f} % (target: ours at most kal_diphone's)");
}

void BM_heardChinese(benchmark::State &state)
{
    const Heard &h = HeardOnce();
    if (!h.error.empty()) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(h.loopOurs);
    state.counters["lo"] = h.loopOurs;
    state.counters["lp"] = h.loopPeer;
    state.counters["bo"] = h.bigramOurs;
    state.counters["bp"] = h.bigramPeer;
    state.SetLabel("say heard zh: syllable error rate, syllable loop: ours XiaoYan {lo:.1f} %, espeak-ng {lp:.1f} %; "
                   "syllable bigram: ours XiaoYan {bo:.1f} %, espeak-ng {bp:.1f} % (target: ours at most espeak-ng's)");
}

}  // namespace

int main(int argc, char **argv)
{
    struct Side {
        const char *name;
        ls::Voice voice;
        bool chinese;
    };
    static const Side sides[] = {
        {"BM_say process en/ours", ls::Catherine(), false},
        {"BM_say process en/espeak-ng", ls::EspeakEnglish(), false},
        {"BM_say process zh/ours", ls::XiaoYan(), true},
        {"BM_say process zh/espeak-ng", ls::EspeakMandarin(), true},
    };
    for (const Side &side : sides) {
        benchmark::RegisterBenchmark(side.name, [&side](benchmark::State &state) {
            BM_process(state, side.voice, side.chinese);
        })->Iterations(1)->UseManualTime();
    }
    benchmark::RegisterBenchmark("BM_say heard en/ours", BM_heardEnglish)->Iterations(1);
    benchmark::RegisterBenchmark("BM_say heard zh/ours", BM_heardChinese)->Iterations(1);
    const int rc = navi::bench::RunComparisons(argc, argv, [] {});
    std::error_code ec;
    if (!Scratch().empty()) std::filesystem::remove_all(Scratch(), ec);
    return rc;
}
