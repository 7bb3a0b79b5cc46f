/*
 * The speech engine's text intake: decoding Chinese prompt text into the
 * engine's GBK runs, against ICU's converters turning the same bytes into
 * GBK.
 *
 * Text: about 1 MB of Chinese prompt text, the administrative names of
 * data/admin and a few guidance phrases with numbers, road codes and
 * punctuation, joined and repeated; as UTF-8 (what the synthesis driver
 * passes) and as GBK (code page 936).
 *
 *   ours       the code-page selector's readRun into 256-byte runs until
 *              the end, over the data set's voice pack (its generated
 *              two-byte and mapping tables) read through the engine's pack
 *              cache of the driver's size (512-byte blocks x 1,024 + 8);
 *   icu ucnv   ucnv_convertEx of the same bytes to GBK (from UTF-8, and from
 *              GBK through Unicode) into one buffer.
 *
 * Figures as bench/run.sh prints them, in input bytes per second:
 *   tts decode utf-8: ours <v> MB/s, icu ucnv <v> MB/s, ratio <x>
 *   tts decode gbk: ours <v> MB/s, icu ucnv <v> MB/s, ratio <x>
 *
 * The text preprocessor's time per prompt (no peer): guidance prompts in
 * UTF-8, Chinese language, each run through the front end of
 * tools/ttsfront (decoders, preprocessor, the data set's rule pack, a
 * recording router) over the same voice pack:
 *   tts prep: ours <v> us/prompt
 *
 * The engine's creation per prompt (no peer): syTTS_CreateG and
 * syTTS_Destroy over the same voice pack as the synthesis driver sets them
 * up for every prompt (tests/speech/engine/driver_setup.h: its heap size,
 * its reader ReadResCB over the opened pack file, its pack cache, which
 * every creation starts empty); heap and cache memory are allocated once:
 *   tts create: ours <v> us/iter
 */
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_speech_pack.h"
#include "speech/driver/tts_fun.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "tests/speech/engine/admin_names.h"
#include "tests/speech/engine/driver_setup.h"
#include "tools/ttsfront/ttsfront_lib.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;
constexpr uint32_t kRunBytes = 256;

constexpr uint32_t kPages[SY_CP_COUNT] = {SYTTS_CP_GBK,  SYTTS_CP_BIG5,    SYTTS_CP_US,     SYTTS_CP_PHONETIC,
                                          SYTTS_CP_UTF8, SYTTS_CP_UTF16LE, SYTTS_CP_UTF16BE};

const char *const kPhrases[] = {
    "前方300米右转，进入G15沈海高速。",
    "请沿当前道路继续行驶2.5公里，然后靠左进入S20外环高速。",
    "您已偏离路线，正在为您重新规划路线。",
    "前方路口掉头，注意限速60公里每小时！",
    "预计14:05到达目的地，全程约1小时20分钟。",
};

// The names of the administrative tree: every "name" string of the JSON.
std::vector<std::string> adminNames()
{
    return navi::speechtest::readAdminNames(NAVI_SOURCE_DIR);
}

std::vector<uint8_t> toGbk(const std::string &utf8)
{
    std::vector<char> out(utf8.size() * 2 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_convert("GBK", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        return {};
    return std::vector<uint8_t>(out.begin(), out.begin() + n);
}

struct Corpus {
    std::vector<uint8_t> utf8;
    std::vector<uint8_t> gbk;
};

const Corpus &corpus()
{
    static const Corpus c = [] {
        const std::vector<std::string> names = adminNames();
        std::string text;
        size_t phrase = 0;
        while (text.size() < kTextBytes && !names.empty()) {
            for (size_t i = 0; i < names.size() && text.size() < kTextBytes; ++i) {
                text += names[i];
                text += i % 8 == 7 ? std::string(kPhrases[phrase++ % std::size(kPhrases)]) : "，";
            }
        }
        Corpus out;
        out.utf8.assign(text.begin(), text.end());
        out.gbk = toGbk(text);
        return out;
    }();
    return c;
}

// The text as the decoders read it: everything at once.
struct Source {
    syByteSource base;  // ops first
    const uint8_t *bytes = nullptr;
    uint32_t size = 0;
    uint32_t pos = 0;

    static Source *self(syByteSource *s) { return reinterpret_cast<Source *>(s); }
    static uint32_t position(syByteSource *s) { return self(s)->pos; }
    static void seek(syByteSource *s, uint32_t p) { self(s)->pos = p < self(s)->size ? p : self(s)->size; }
    static uint32_t map(syByteSource *s, const uint8_t **out)
    {
        Source *src = self(s);
        *out = src->bytes + src->pos;
        return src->size - src->pos;
    }
    static void consume(syByteSource *s, uint32_t n) { self(s)->pos += n; }
    static constexpr syByteSourceOps kOps = {position, seek, map, consume};
};

// Mapper, decoders and selector over the data set's pack, as an instance
// builds them.
class Intake {
public:
    bool open()
    {
        if (!pack_.open())
            return false;
        env_ = pack_.env();
        packs_ = pack_.packs();
        syParam_InitList(&params_);
        map_ = syCharMap_Init(env_, packs_, &params_);
        source_.base.ops = &Source::kOps;
        for (uint32_t i = 0; i < SY_CP_COUNT && map_ != nullptr; ++i)
            decoders_[i] = syCp_CreateDecoder(env_, kPages[i], &source_.base, map_, packs_);
        selector_ = syCp_CreateSelector(env_, decoders_, kPages, SY_CP_COUNT);
        return selector_ != nullptr && syEnv_Ok(env_);
    }

    // The pack's list and heap close after this (pack_'s destructor).
    ~Intake()
    {
        if (env_ == nullptr)
            return;
        if (selector_ != nullptr)
            selector_->ops->release(selector_);
        for (uint32_t i = SY_CP_COUNT; i-- > 0;)
            if (decoders_[i] != nullptr)
                decoders_[i]->ops->release(decoders_[i]);
        if (map_ != nullptr)
            syCharMap_Release(env_, map_);
    }

    // Decodes text in code page cp to the end; the bytes delivered.
    uint64_t decode(uint32_t cp, const std::vector<uint8_t> &text)
    {
        source_.bytes = text.data();
        source_.size = static_cast<uint32_t>(text.size());
        selector_->ops->selectCodePage(selector_, cp);
        selector_->ops->rewind(selector_);
        uint64_t total = 0;
        for (;;) {
            uint32_t len = kRunBytes;
            if (selector_->ops->readRun(selector_, run_, &len) == SY_CP_CLASS_END)
                break;
            total += len;
        }
        return total;
    }

    bool ok() const { return syEnv_Ok(env_); }

private:
    navi::bench::SpeechPack pack_;
    syEnv *env_ = nullptr;
    syResPackList *packs_ = nullptr;
    syParamListener *params_ = nullptr;
    syCharMap *map_ = nullptr;
    syCpDecoder *decoders_[SY_CP_COUNT] = {};
    syCpSelector *selector_ = nullptr;
    Source source_{};
    uint8_t run_[kRunBytes];
};

const std::vector<uint8_t> &input(bool utf8)
{
    return utf8 ? corpus().utf8 : corpus().gbk;
}

void decodeOurs(benchmark::State &state, bool utf8)
{
    const std::vector<uint8_t> &text = input(utf8);
    Intake intake;
    if (text.empty() || !intake.open()) {
        state.SkipWithError("the text or the data set's voice pack could not be read");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(intake.decode(utf8 ? SYTTS_CP_UTF8 : SYTTS_CP_GBK, text));
    if (!intake.ok())
        state.SkipWithError("the engine failed a read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void decodeIcu(benchmark::State &state, bool utf8)
{
    const std::vector<uint8_t> &text = input(utf8);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *from = ucnv_open(utf8 ? "UTF-8" : "GBK", &status);
    UConverter *to = ucnv_open("GBK", &status);
    if (U_FAILURE(status) || text.empty()) {
        state.SkipWithError("ICU's converters could not be opened");
        ucnv_close(from);
        ucnv_close(to);
        return;
    }
    std::vector<char> out(text.size() * 2 + 16);
    UChar pivot[1024];
    for (auto _ : state) {
        char *target = out.data();
        const char *source = reinterpret_cast<const char *>(text.data());
        UChar *pivotSource = pivot;
        UChar *pivotTarget = pivot;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, source + text.size(), pivot,
                       &pivotSource, &pivotTarget, pivot + std::size(pivot), true, true, &err);
        benchmark::DoNotOptimize(target);
        if (U_FAILURE(err)) {
            state.SkipWithError("ICU's conversion failed");
            break;
        }
    }
    ucnv_close(from);
    ucnv_close(to);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Prompts: the phrases, and an administrative name in a phrase of its own.
std::vector<std::vector<uint8_t>> prompts()
{
    const std::vector<std::string> names = adminNames();
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < 64; ++i) {
        std::string text = i % 2 == 0 || names.empty()
                               ? std::string(kPhrases[i / 2 % std::size(kPhrases)])
                               : "前方" + std::to_string(100 * (i % 9 + 1)) + "米进入" + names[i * 53 % names.size()] +
                                     "方向，请走右侧2车道。";
        out.emplace_back(text.begin(), text.end());
    }
    return out;
}

void prepOurs(benchmark::State &state)
{
    std::string error;
    std::unique_ptr<navi::ttsfront::Front> front = navi::ttsfront::Front::open(navi::bench::speechPackPath(), &error);
    if (!front) {
        state.SkipWithError(("the front end could not be opened: " + error).c_str());
        return;
    }
    const std::vector<std::vector<uint8_t>> texts = prompts();
    navi::ttsfront::Options options;
    options.codePage = SYTTS_CP_UTF8;
    options.language = navi::ttsfront::kLanguageChinese;
    std::vector<navi::ttsfront::Chunk> chunks;
    size_t i = 0;
    for (auto _ : state) {
        chunks.clear();
        if (!front->run(texts[i++ % texts.size()], options, &chunks, &error)) {
            state.SkipWithError(("a run failed: " + error).c_str());
            break;
        }
        benchmark::DoNotOptimize(chunks.data());
    }
    state.SetLabel("prompt");
}

void createOurs(benchmark::State &state)
{
    namespace driver = navi::speechtest::driver;
    std::vector<uint64_t> heap(driver::kHeapBytes / 8);
    std::vector<uint8_t> tags(driver::kCacheTagBytes);
    std::vector<uint8_t> blocks(driver::kCacheBlockBytes);
    TtsCall call;
    call.pack = std::fopen(navi::bench::speechPackPath().c_str(), "rb");
    if (call.pack == nullptr || std::fseek(call.pack, 0, SEEK_END) != 0 || std::ftell(call.pack) <= 0) {
        if (call.pack != nullptr)
            std::fclose(call.pack);
        state.SkipWithError("the data set's voice pack could not be opened");
        return;
    }
    call.packSize = static_cast<uint64_t>(std::ftell(call.pack));
    const syResPackDesc desc = driver::packDesc(&call, tags.data(), blocks.data());
    for (auto _ : state) {
        syHandle engine = nullptr;
        if (syTTS_CreateG(&engine, heap.data(), driver::kHeapBytes, &call, &desc, 1, 0) != SYTTS_OK ||
            engine == nullptr) {
            state.SkipWithError("the engine could not be created over the voice pack");
            break;
        }
        syTTS_Destroy(engine);
    }
    std::fclose(call.pack);
}

void BM_DecodeUtf8Ours(benchmark::State &state) { decodeOurs(state, true); }
void BM_DecodeUtf8Icu(benchmark::State &state) { decodeIcu(state, true); }
void BM_DecodeGbkOurs(benchmark::State &state) { decodeOurs(state, false); }
void BM_DecodeGbkIcu(benchmark::State &state) { decodeIcu(state, false); }
void BM_PrepOurs(benchmark::State &state) { prepOurs(state); }
void BM_CreateOurs(benchmark::State &state) { createOurs(state); }

}  // namespace

BENCHMARK(BM_DecodeUtf8Ours)->Name("BM_tts decode utf-8/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf8Icu)->Name("BM_tts decode utf-8/icu ucnv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGbkOurs)->Name("BM_tts decode gbk/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGbkIcu)->Name("BM_tts decode gbk/icu ucnv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepOurs)->Name("BM_tts prep/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateOurs)->Name("BM_tts create/ours")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
