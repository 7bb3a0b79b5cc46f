/*
 * The speech engine's English front end against espeak-ng's text to
 * phonemes.
 *
 * Sentences: 1,000 English guidance prompts made from the templates below
 * (the sound configuration's English phrases: "In <distance>, <action>
 * <road>", "<action> now", ...) with the sample city's road names (the
 * names of data/osm's road file, Swedish letters folded to ASCII, names with
 * digits left out), in a fixed order.
 *
 *   ours        syEnPipe_Run over each sentence with the data set's English
 *               sections (the first of the data set's packs that holds the
 *               English lexicon, read through the driver's pack cache): the
 *               sentence source, letter-to-sound and stress, tagging and
 *               indexing; the hand-off counts the words and does nothing
 *               else.
 *   espeak-ng   espeak_TextToPhonemes over the same sentences with the
 *               English voice, no audio. espeak-ng (GPL) is linked into this
 *               benchmark program only, as in the other speech benchmarks.
 *
 * Both are measured in words of the sentences (letter runs) per second:
 *
 *   english front end: ours <v> words/s, espeak-ng <v> words/s, ratio <x>
 *
 * Before timing, ours must hand off at least one word per sentence on
 * average, else the figure is skipped with the reason (a data set without
 * English sections).
 */
#include <benchmark/benchmark.h>
#include "bench/bench_espeak_phonemes.h"
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_speech_pack.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_pipe.h"

namespace {

constexpr size_t kSentences = 1000;
// The processor's text buffer holds at most 255 bytes.
constexpr size_t kMostBytes = 255;

// Sentence templates; "%" stands for a road name.
const char *const kTemplates[] = {
    "In three hundred metres, turn left onto %.",
    "In two hundred metres, turn right onto %.",
    "In eight hundred metres, keep left towards %.",
    "Turn left now onto %.",
    "Turn right now onto %.",
    "Take the second exit at the roundabout onto %.",
    "Continue straight ahead on % for two kilometres.",
    "After the bridge, bear right onto %.",
    "In one hundred metres, make a U-turn on %.",
    "You have reached your destination on %.",
    "Keep right and follow the signs to %.",
    "In five hundred metres, take the exit towards %.",
};

// UTF-8 Swedish letters and their ASCII folds.
struct Fold {
    const char *utf8;
    char ascii;
};
const Fold kFolds[] = {{"\xC3\xA5", 'a'}, {"\xC3\xA4", 'a'}, {"\xC3\xB6", 'o'}, {"\xC3\x85", 'A'},
                       {"\xC3\x84", 'A'}, {"\xC3\x96", 'O'}, {"\xC3\xA9", 'e'}, {"\xC3\xBC", 'u'}};

// A road name in ASCII letters, blanks and hyphens; empty when it holds
// anything else (digits, other scripts).
std::string asciiName(const std::string &name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (std::isalpha(c) || c == ' ' || c == '-') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        bool folded = false;
        for (const Fold &f : kFolds) {
            if (name.compare(i, 2, f.utf8) == 0) {
                out += f.ascii;
                i += 2;
                folded = true;
                break;
            }
        }
        if (!folded)
            return {};
    }
    return out;
}

// The distinct road names of the sample city's road file, in name order.
std::vector<std::string> roadNames()
{
    std::vector<std::string> names;
    gzFile in = gzopen(NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz", "rb");
    if (in == nullptr)
        return names;
    std::string text;
    char buf[65536];
    int n;
    while ((n = gzread(in, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    gzclose(in);
    std::set<std::string> unique;
    const std::string key = "\"name\":\"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        at += key.size();
        const size_t end = text.find('"', at);
        if (end == std::string::npos)
            break;
        const std::string name = asciiName(text.substr(at, end - at));
        if (name.size() >= 3)
            unique.insert(name);
        at = end;
    }
    names.assign(unique.begin(), unique.end());
    return names;
}

const std::vector<std::string> &sentences()
{
    static const std::vector<std::string> out = [] {
        std::vector<std::string> s;
        const std::vector<std::string> names = roadNames();
        if (names.empty())
            return s;
        const size_t templates = sizeof kTemplates / sizeof kTemplates[0];
        for (size_t i = 0; s.size() < kSentences; ++i) {
            std::string t = kTemplates[i % templates];
            t.replace(t.find('%'), 1, names[(i * 7) % names.size()]);
            if (t.size() <= kMostBytes)
                s.push_back(t);
        }
        return s;
    }();
    return out;
}

// Words (letter runs) of the sentences.
uint64_t wordCount(const std::vector<std::string> &texts)
{
    uint64_t words = 0;
    for (const std::string &t : texts) {
        bool inWord = false;
        for (char c : t) {
            const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
            words += letter && !inWord;
            inWord = letter;
        }
    }
    return words;
}

// The data set's first pack that holds the English lexicon; empty if none.
std::string englishPackPath()
{
    for (const char *speaker : {"Catherine", "XiaoYan"}) {
        const std::string path = std::string(NAVI_DATA_SET) + "/Dialect/" + speaker + "/Resource.irf";
        navi::bench::SpeechPack pack;
        if (pack.open(path) && pack.packs() != nullptr && syEnLex_Probe(pack.env(), pack.packs()) != 0)
            return path;
    }
    return {};
}

struct Counter {
    const syEnUtt *utt;
    uint64_t words;
};

void countWords(syEnv *, void *instance)
{
    auto *c = static_cast<Counter *>(instance);
    c->words += static_cast<uint64_t>(c->utt->wordCount);
}

void BM_Ours(benchmark::State &state)
{
    const std::vector<std::string> &texts = sentences();
    const std::string path = englishPackPath();
    if (texts.empty() || path.empty()) {
        state.SkipWithError(texts.empty() ? "no road names" : "the data set has no English lexicon");
        return;
    }
    navi::bench::SpeechPack pack;
    if (!pack.open(path) || pack.packs() == nullptr) {
        state.SkipWithError("the pack does not open");
        return;
    }
    syEnv *env = pack.env();
    syEnPipe pipe{};
    syEnPipe_Init(env, &pipe, pack.packs());
    auto utt = std::make_unique<syEnUtt>();
    Counter counter{utt.get(), 0};
    std::vector<std::vector<uint8_t>> buffers;
    for (const std::string &t : texts) {
        buffers.emplace_back(t.begin(), t.end());
        buffers.back().push_back(0);
    }
    for (auto _ : state) {
        for (const std::vector<uint8_t> &b : buffers) {
            std::memset(utt.get(), 0, sizeof(syEnUtt));
            syEnPipe_Run(env, &pipe, utt.get(), b.data(), &countWords, &counter, 0);
        }
        benchmark::DoNotOptimize(counter.words);
    }
    const bool ok = syEnv_Ok(env);
    syEnPipe_Release(env, &pipe);
    if (!ok || counter.words < texts.size() * state.iterations()) {
        state.SkipWithError("the English front end failed");
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(wordCount(texts) * state.iterations()));
    state.SetLabel("words");
}

void BM_Espeak(benchmark::State &state)
{
    const std::vector<std::string> &texts = sentences();
    if (!navi::bench::espeakPhonemeLoop(state, texts, "en"))
        return;
    state.SetItemsProcessed(static_cast<int64_t>(wordCount(texts) * state.iterations()));
    state.SetLabel("words");
}

}  // namespace

BENCHMARK(BM_Ours)->Name("BM_english front end/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Espeak)->Name("BM_english front end/espeak-ng")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
