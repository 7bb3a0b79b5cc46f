/*
 * The speech engine's Chinese front end.
 *
 * Segmentation: the Chinese characters of the administrative names of
 * data/admin and of guidance prompts, cut into runs of at most 54
 * characters as the processor flushes them, segmented and read:
 *
 *   ours               syCnSeg_Run over each run with the data set's
 *                      Mandarin lexicon (read through the engine's pack
 *                      cache of the driver's size);
 *   icu breakiterator  ICU's word break iterator for Chinese over the same
 *                      runs (boundaries only: it gives no readings).
 *
 *   segmentation: ours <v> chars/s, icu breakiterator <v> chars/s, ratio <x>
 *
 * The whole Chinese front end, with the espeak-ng stand-in only: each admin
 * name and prompt text above, whole, as UTF-8 text, turned into syllables:
 *
 *   ours               tools/ttsfront's syllables stage: the preprocessor
 *                      over the data set's pack feeding a chunk router over
 *                      the Chinese processor; the back end is the no-op
 *                      below, which only counts the syllables handed to it
 *                      (no tone is synthesised);
 *   espeak-ng          espeak_TextToPhonemes over the same texts with the
 *                      Mandarin pinyin voice, no audio.
 *
 *   chinese front end: ours <v> texts/s, espeak-ng <v> texts/s, ratio <x>
 */
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_speech_pack.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/chinese/sy_cn_udict.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/admin_names.h"

#ifdef NAVI_BENCH_ESPEAK
#include <espeak-ng/speak_lib.h>

#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chinese/sy_cn_debug.h"
#include "tools/ttsfront/ttsfront_lib.h"
#endif

namespace {

constexpr uint32_t kSpeaker = 3;  // the data set's Chinese voice
constexpr size_t kCorpusChars = 200000;

const char *const kPhrases[] = {
    "前方三百米右转进入沈海高速",
    "请沿当前道路继续行驶二点五公里然后靠左进入外环高速",
    "您已偏离路线正在为您重新规划路线",
    "前方路口掉头注意限速",
    "预计十四点零五分到达目的地全程约一小时二十分钟",
    "前方第二个路口左转",
    "前方收费站请减速慢行",
    "前方两公里有服务区",
};

std::string toGbk(const std::string &utf8)
{
    std::vector<char> out(utf8.size() * 2 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_convert("GBK", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    return U_FAILURE(status) ? std::string() : std::string(out.data(), static_cast<size_t>(n));
}

// Runs of Chinese characters (GBK, two bytes each, at most a run's bytes),
// one name or phrase each, and the same runs as ICU strings.
struct Corpus {
    std::vector<std::string> gbk;
    std::vector<icu::UnicodeString> text;
    uint64_t chars = 0;
};

const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus out;
        std::vector<std::string> sources = navi::speechtest::readAdminNames(NAVI_SOURCE_DIR);
        sources.insert(sources.end(), std::begin(kPhrases), std::end(kPhrases));
        size_t next = 0;
        while (out.chars < kCorpusChars && !sources.empty()) {
            const std::string gbk = toGbk(sources[next++ % sources.size()]);
            // Two-byte characters only, cut at the run's size.
            std::string run;
            for (size_t i = 0; i + 1 < gbk.size();) {
                const auto lead = static_cast<uint8_t>(gbk[i]);
                if (lead < 0x81) {
                    ++i;
                    continue;
                }
                if (run.size() + 2 > SY_CN_RUN_BYTES) {
                    out.gbk.push_back(run);
                    run.clear();
                }
                run.append(gbk, i, 2);
                ++out.chars;  // counted here: the loop stops at the corpus's size
                i += 2;
            }
            if (!run.empty())
                out.gbk.push_back(run);
        }
        for (const std::string &run : out.gbk) {
            out.text.emplace_back(run.data(), static_cast<int32_t>(run.size()), "GBK");
        }
        return out;
    }();
    return c;
}

// The data set's lexicon opened into a pipeline record as an instance does.
class Segmenter {
public:
    bool open()
    {
        if (!pack_.open())
            return false;
        env_ = pack_.env();
        packs_ = pack_.packs();
        if (packs_ == nullptr)
            return false;
        pipe_ = std::make_unique<syCnPipe>();
        std::memset(pipe_.get(), 0, sizeof *pipe_);
        pipe_->packs = packs_;
        if (syCnLex_Open(env_, &pipe_->lex, packs_, kSpeaker) == 0 || pipe_->lex.item == nullptr)
            return false;
        lexOpen_ = true;
        pipe_->kind = pipe_->lex.kind;
        uint8_t mode = 0;
        if (openUserDictionary(env_, &pipe_->udict, packs_, &mode) == 0)
            return false;
        dictOpen_ = true;
        run_ = std::make_unique<syCnRun>();
        std::memset(run_.get(), 0, sizeof *run_);
        return syEnv_Ok(env_);
    }

    // The pack's list and heap close after this (pack_'s destructor).
    ~Segmenter()
    {
        if (env_ == nullptr)
            return;
        if (dictOpen_)
            closeUserDictionary(env_, &pipe_->udict);
        if (lexOpen_)
            syCnLex_Close(env_, &pipe_->lex);
    }

    // Segments one run; the slots written.
    uint32_t segment(const std::string &gbk)
    {
        std::memcpy(text_, gbk.data(), gbk.size());
        syCnRun *run = run_.get();
        run->text = text_;
        run->pending = static_cast<uint8_t>(gbk.size());
        run->kind = 1;
        run->kindStart = 0;
        run->slotCount = 0;
        run->slots[0].flags = 0;
        syCnSeg_Run(env_, pipe_.get(), run);
        return run->slotCount;
    }

    bool ok() const { return syEnv_Ok(env_); }

private:
    navi::bench::SpeechPack pack_;
    syEnv *env_ = nullptr;
    syResPackList *packs_ = nullptr;
    std::unique_ptr<syCnPipe> pipe_;
    std::unique_ptr<syCnRun> run_;
    bool lexOpen_ = false;
    bool dictOpen_ = false;
    uint8_t text_[SY_CN_SENTENCE_BYTES + 1] = {};
};

void BM_SegmentOurs(benchmark::State &state)
{
    const Corpus &c = corpus();
    Segmenter seg;
    if (!seg.open()) {
        state.SkipWithError("the data set's lexicon does not open");
        return;
    }
    uint64_t slots = 0;
    for (auto _ : state) {
        for (const std::string &run : c.gbk)
            slots += seg.segment(run);
        benchmark::DoNotOptimize(slots);
    }
    if (!seg.ok() || slots != c.chars * state.iterations()) {
        state.SkipWithError("segmentation failed");
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(c.chars * state.iterations()));
    state.SetLabel("chars");
}

void BM_SegmentIcu(benchmark::State &state)
{
    const Corpus &c = corpus();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no word break iterator");
        return;
    }
    uint64_t bounds = 0;
    for (auto _ : state) {
        for (const icu::UnicodeString &run : c.text) {
            words->setText(run);
            for (int32_t b = words->first(); b != icu::BreakIterator::DONE; b = words->next())
                ++bounds;
        }
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(c.chars * state.iterations()));
    state.SetLabel("chars");
}

#ifdef NAVI_BENCH_ESPEAK

// The texts of the whole front end: every name and phrase once, as UTF-8.
const std::vector<std::string> &frontTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out = navi::speechtest::readAdminNames(NAVI_SOURCE_DIR);
        out.insert(out.end(), std::begin(kPhrases), std::end(kPhrases));
        return out;
    }();
    return texts;
}

// Syllables the back end was handed since the last reset.
uint64_t s_backSyllables = 0;

void BM_FrontOurs(benchmark::State &state)
{
    const std::vector<std::string> &texts = frontTexts();
    std::string error;
    std::unique_ptr<navi::ttsfront::Front> front =
        navi::ttsfront::Front::open(navi::bench::speechPackPath(), &error);
    if (!front || texts.empty()) {
        state.SkipWithError(("the data set's pack does not open: " + error).c_str());
        return;
    }
    std::vector<std::vector<uint8_t>> bytes;
    for (const std::string &t : texts)
        bytes.emplace_back(t.begin(), t.end());
    navi::ttsfront::Options options;
    options.codePage = 65001;
    std::vector<navi::ttsfront::Spoken> spoken;
    // One text outside the timing: the processor's instance is made at the
    // first chunk and kept.
    if (!front->syllables(bytes.front(), options, &spoken, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    s_backSyllables = 0;
    bool ok = true;
    for (auto _ : state) {
        for (const std::vector<uint8_t> &text : bytes)
            ok = front->syllables(text, options, &spoken, &error) && ok;
        benchmark::DoNotOptimize(s_backSyllables);
    }
    // Every text is Chinese: at least one syllable a text.
    if (!ok || s_backSyllables < texts.size() * state.iterations()) {
        state.SkipWithError(("the front end failed: " + error).c_str());
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(texts.size() * state.iterations()));
    state.SetLabel("texts");
    state.counters["syllables_per_text"] =
        static_cast<double>(s_backSyllables) / static_cast<double>(texts.size() * state.iterations());
}

void BM_FrontEspeak(benchmark::State &state)
{
    const std::vector<std::string> &texts = frontTexts();
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate <= 0 || espeak_SetVoiceByName("cmn-latn-pinyin") != EE_OK) {
        state.SkipWithError("espeak-ng does not start with the Mandarin pinyin voice");
        return;
    }
    uint64_t phonemeBytes = 0;
    for (auto _ : state) {
        for (const std::string &text : texts) {
            const void *at = text.c_str();
            while (at != nullptr) {
                const char *phonemes = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
                if (phonemes != nullptr)
                    phonemeBytes += std::strlen(phonemes);
            }
        }
        benchmark::DoNotOptimize(phonemeBytes);
    }
    if (phonemeBytes == 0) {
        state.SkipWithError("espeak-ng gave no phonemes");
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(texts.size() * state.iterations()));
    state.SetLabel("texts");
}

#endif  // NAVI_BENCH_ESPEAK

}  // namespace

#ifdef NAVI_BENCH_ESPEAK

// The back end of the whole front end: it counts the syllables of each
// sentence and says nothing. Strong: the recording stand-in linked for the
// voice probe and the Latin reader is weak.
extern "C" {

struct syBack {
    uint32_t speakerId;
};

syBack *syBack_Create(syEnv *env, syResPackList *, syOutChannel *, uint32_t speakerId, const syBackProsody *)
{
    if (!syEnv_Ok(env))
        return nullptr;
    auto *b = static_cast<syBack *>(syHeap_Alloc(env->arena, sizeof(syBack)));
    if (b == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    b->speakerId = speakerId;
    navi::ttsfront::backCreated();
    return b;
}

void syBack_Release(syEnv *env, syBack *back)
{
    if (back != nullptr)
        syHeap_Free(env->arena, back, sizeof(syBack));
}

int32_t syBack_Speak(syEnv *env, syBack *, const syBackAccess *access)
{
    if (!syEnv_Ok(env))
        return 0;
    s_backSyllables += syCnUtt_Syllables(access->utt, nullptr, 0);
    return -1;
}

}  // extern "C"

BENCHMARK(BM_FrontOurs)->Name("BM_chinese front end/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontEspeak)->Name("BM_chinese front end/espeak-ng")->Unit(benchmark::kMillisecond);

#endif  // NAVI_BENCH_ESPEAK

BENCHMARK(BM_SegmentOurs)->Name("BM_segmentation/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentIcu)->Name("BM_segmentation/icu breakiterator")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
