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
 *                      over the data set's pack WITHOUT its five prosody
 *                      sections (polyphones, part-of-speech bigrams, merge
 *                      rules, break tree, length costs: the pack rewritten
 *                      into a temporary file, so that this figure keeps
 *                      measuring the front end before those steps) feeding
 *                      a chunk router over the Chinese processor; the back
 *                      end is the no-op below, which only counts the
 *                      syllables handed to it (no tone is synthesised);
 *   espeak-ng          espeak_TextToPhonemes over the same texts with the
 *                      Mandarin pinyin voice, no audio.
 *
 *   chinese front end: ours <v> texts/s, espeak-ng <v> texts/s, ratio <x>
 *
 * The front end with its prosody steps (part-of-speech tagging, polyphone
 * choice, merging, phrase breaks), with the espeak-ng stand-in only: the
 * prompt texts alone (the phrases and the guidance prompts below, without
 * the prompt player's tag, so merging and breaks run), the same stage over
 * the data set's full pack, against espeak-ng on the same texts:
 *
 *   chinese prosody front end: ours <v> texts/s, espeak-ng <v> texts/s, ratio <x>
 *
 * and the steps' share of that time: the prompt texts through the pack
 * without and with the five sections, alternately in each iteration,
 * (time with - time without) / time with:
 *
 *   chinese prosody steps: ours <p> %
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
#include "bench/bench_espeak_phonemes.h"
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chinese/sy_cn_debug.h"
#include "tests/speech/engine/prosody_packs.h"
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

// Texts guidance composes, as it hands them to the engine (digits, times
// and road codes read by the rule pack).
const char *const kGuidancePrompts[] = {
    "前方50米右转",
    "300米后左转",
    "1.5公里后右转",
    "前方25.3公里",
    "随后150米进入匝道",
    "前方850米靠右",
    "随后50米稍向右转",
    "模拟导航开始,前方调头",
    "请注意变换车道",
    "前方第2个路口右转",
    "前方500米有收费站",
    "到达途经点1",
    "您已到达目的地,本次导航结束",
    "目的地位于道路右侧",
    "进入G15沈海高速",
    "前方1公里有测速拍照,请减速慢行",
    "沿当前道路行驶3公里后,在第三个出口驶出前往市中心方向",
    "前方路口请走左侧两条车道,随后进入主路继续行驶",
};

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

// The prompt texts of the prosody figures: the phrases and the guidance
// prompts, without the prompt player's tag.
const std::vector<std::string> &promptTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out(std::begin(kPhrases), std::end(kPhrases));
        out.insert(out.end(), std::begin(kGuidancePrompts), std::end(kGuidancePrompts));
        return out;
    }();
    return texts;
}

// The data set's pack without its five prosody sections, written once into
// a temporary file (removed at exit) for the front end to open; empty when
// the pack cannot be read or carries none of the sections.
class PackWithoutProsody {
public:
    PackWithoutProsody()
    {
        std::ifstream in(navi::bench::speechPackPath(), std::ios::binary);
        const std::vector<uint8_t> full((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<uint8_t> stripped = navi::speechtest::packWithoutProsody(full);
        if (stripped.empty() || stripped.size() >= full.size())
            return;
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("bench_cn_front_" + std::to_string(::getpid()) + ".irf");
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(stripped.data()), static_cast<std::streamsize>(stripped.size()));
        out.close();
        if (out)
            path_ = file.string();
    }
    ~PackWithoutProsody()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    PackWithoutProsody(const PackWithoutProsody &) = delete;
    PackWithoutProsody &operator=(const PackWithoutProsody &) = delete;

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

const std::string &packWithoutProsodyPath()
{
    static const PackWithoutProsody pack;
    return pack.path();
}

// Syllables the back end was handed since the last reset; when s_record is
// set, the syllables themselves are kept there too.
uint64_t s_backSyllables = 0;
std::vector<syCnSylView> *s_record = nullptr;

// A front end over packFile with the texts as bytes, one text run outside
// the timing (the processor's instance is made at the first chunk and kept).
struct FrontRig {
    std::unique_ptr<navi::ttsfront::Front> front;
    std::vector<std::vector<uint8_t>> bytes;
    navi::ttsfront::Options options;
    std::vector<navi::ttsfront::Spoken> spoken;
    std::string error;

    bool open(const std::string &packFile, const std::vector<std::string> &texts)
    {
        if (packFile.empty() || texts.empty()) {
            error = "no pack or no texts";
            return false;
        }
        front = navi::ttsfront::Front::open(packFile, &error);
        if (!front)
            return false;
        for (const std::string &t : texts)
            bytes.emplace_back(t.begin(), t.end());
        options.codePage = 65001;
        return front->syllables(bytes.front(), options, &spoken, &error);
    }

    // Every text once; false when one fails.
    bool pass()
    {
        bool ok = true;
        for (const std::vector<uint8_t> &text : bytes)
            ok = front->syllables(text, options, &spoken, &error) && ok;
        return ok;
    }

    // Every text once, the syllables the back end was handed kept.
    std::vector<syCnSylView> record()
    {
        std::vector<syCnSylView> out;
        s_record = &out;
        if (!pass())
            out.clear();
        s_record = nullptr;
        return out;
    }
};

// The front end over packFile on texts.
void frontOurs(benchmark::State &state, const std::string &packFile, const std::vector<std::string> &texts)
{
    FrontRig rig;
    if (!rig.open(packFile, texts)) {
        state.SkipWithError(("the front end does not start: " + rig.error).c_str());
        return;
    }
    s_backSyllables = 0;
    bool ok = true;
    for (auto _ : state) {
        ok = rig.pass() && ok;
        benchmark::DoNotOptimize(s_backSyllables);
    }
    // Every text is Chinese: at least one syllable a text.
    if (!ok || s_backSyllables < texts.size() * state.iterations()) {
        state.SkipWithError(("the front end failed: " + rig.error).c_str());
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(texts.size() * state.iterations()));
    state.SetLabel("texts");
    state.counters["syllables_per_text"] =
        static_cast<double>(s_backSyllables) / static_cast<double>(texts.size() * state.iterations());
}

void frontEspeak(benchmark::State &state, const std::vector<std::string> &texts)
{
    if (!navi::bench::espeakPhonemeLoop(state, texts, "cmn-latn-pinyin"))
        return;
    state.SetItemsProcessed(static_cast<int64_t>(texts.size() * state.iterations()));
    state.SetLabel("texts");
}

void BM_FrontOurs(benchmark::State &state)
{
    frontOurs(state, packWithoutProsodyPath(), frontTexts());
}

void BM_FrontEspeak(benchmark::State &state)
{
    frontEspeak(state, frontTexts());
}

void BM_ProsodyOurs(benchmark::State &state)
{
    if (packWithoutProsodyPath().empty()) {
        state.SkipWithError("the data set's pack carries no prosody sections");
        return;
    }
    frontOurs(state, navi::bench::speechPackPath(), promptTexts());
}

void BM_ProsodyEspeak(benchmark::State &state)
{
    frontEspeak(state, promptTexts());
}

// The prosody steps' share of the front end's time on the prompt texts: both
// packs in turn in every iteration, so that load changes hit both alike.
void BM_ProsodyShare(benchmark::State &state)
{
    FrontRig with, without;
    if (!with.open(navi::bench::speechPackPath(), promptTexts()) ||
        !without.open(packWithoutProsodyPath(), promptTexts())) {
        state.SkipWithError(("the front end does not start: " + with.error + without.error).c_str());
        return;
    }
    // The steps must have run: the full pack's syllables differ from the
    // stripped pack's in a break, a part of speech or a rhythm unit.
    const std::vector<syCnSylView> a = with.record(), b = without.record();
    bool differ = a.size() != b.size();
    for (size_t i = 0; !differ && i < a.size(); ++i)
        differ = a[i].breakBefore != b[i].breakBefore || a[i].pos != b[i].pos || a[i].rhythm != b[i].rhythm;
    if (a.empty() || b.empty() || !differ) {
        state.SkipWithError("the prosody sections changed nothing on the prompt texts");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration withTime{}, withoutTime{};
    bool ok = true;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        ok = without.pass() && ok;
        const Clock::time_point t1 = Clock::now();
        ok = with.pass() && ok;
        const Clock::time_point t2 = Clock::now();
        withoutTime += t1 - t0;
        withTime += t2 - t1;
    }
    if (!ok || withTime.count() <= 0) {
        state.SkipWithError(("the front end failed: " + with.error + without.error).c_str());
        return;
    }
    const double w = std::chrono::duration<double>(withTime).count();
    const double wo = std::chrono::duration<double>(withoutTime).count();
    state.counters["percent"] = 100.0 * (w - wo) / w;
    state.counters["with_ms_per_pass"] = 1e3 * w / static_cast<double>(state.iterations());
    state.counters["without_ms_per_pass"] = 1e3 * wo / static_cast<double>(state.iterations());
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
    const uint32_t n = syCnUtt_Syllables(access->utt, nullptr, 0);
    s_backSyllables += n;
    if (s_record != nullptr && n > 0) {
        const size_t at = s_record->size();
        s_record->resize(at + n);
        syCnUtt_Syllables(access->utt, s_record->data() + at, n);
    }
    return -1;
}

}  // extern "C"

BENCHMARK(BM_FrontOurs)->Name("BM_chinese front end/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontEspeak)->Name("BM_chinese front end/espeak-ng")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProsodyOurs)->Name("BM_chinese prosody front end/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProsodyEspeak)->Name("BM_chinese prosody front end/espeak-ng")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProsodyShare)->Name("BM_chinese prosody steps/ours")->Unit(benchmark::kMillisecond);

#endif  // NAVI_BENCH_ESPEAK

BENCHMARK(BM_SegmentOurs)->Name("BM_segmentation/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentIcu)->Name("BM_segmentation/icu breakiterator")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
