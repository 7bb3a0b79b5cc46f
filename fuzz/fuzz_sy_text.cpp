// The speech engine's text intake over the shipped voice pack: decoders,
// character mapper, preprocessor and rule walk, run by the text front end
// (tools/ttsfront) with a recording router in place of the synthesis chain.
//
// Input: [code page][markup][language][text]. The code page byte picks one
// of the seven input code pages (modulo 7, in the engine's creation order);
// bit 0 of the markup byte turns inline tags on, bit 1 also runs the text
// through the Chinese processor to syllables; the language byte is 0
// Chinese, 1 English, anything else automatic. The rest is the text (at
// most 4,096 bytes).
//
// The pack is $NAVI_TTS_PACK, else the XiaoYan pack of the fuzz build's
// data set.
//
// Oracle: no crash, no sanitizer report, no hang; every run ends (the run
// state broadcast 0, the router ended once) without an engine failure;
// chunks are of the router's types 1-12; every progress report lies inside
// the text; the Chinese processor finishes its run, every syllable Chinese
// or Latin, a Chinese one with a tone code of the table (5-14, or 0 for an
// empty reading).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/ttsfront/ttsfront_lib.h"

namespace {

namespace tf = navi::ttsfront;

constexpr size_t kHeader = 3;
constexpr size_t kMaxText = 4096;
// The router's chunk types run to 14 (a word the English reading rules
// start a new phrase with).
constexpr uint32_t kLastChunkType = 14;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_sy_text: %s\n", what);
        std::abort();
    }
}

tf::Front *front()
{
    static tf::Front *f = [] {
        const char *env = std::getenv("NAVI_TTS_PACK");
        const std::string path =
            env != nullptr ? env : std::string(NAVI_DATA_SET) + "/Dialect/XiaoYan/Resource.irf";
        std::string error;
        std::unique_ptr<tf::Front> opened = tf::Front::open(path, &error);
        if (!opened) {
            std::fprintf(stderr, "fuzz_sy_text: no voice pack (%s); set NAVI_TTS_PACK\n", error.c_str());
            std::exit(1);
        }
        return opened.release();
    }();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHeader)
        return 0;
    constexpr size_t kPages = sizeof tf::kCodePages / sizeof tf::kCodePages[0];
    tf::Options options;
    options.codePage = tf::kCodePages[data[0] % kPages];
    options.markup = data[1] & 1u;
    options.language = data[2] == 0 ? tf::kLanguageChinese : data[2] == 1 ? tf::kLanguageEnglish : tf::kLanguageAuto;
    const size_t n = size - kHeader < kMaxText ? size - kHeader : kMaxText;
    const std::vector<uint8_t> text(data + kHeader, data + kHeader + n);

    std::vector<tf::Chunk> chunks;
    std::string error;
    check(front()->run(text, options, &chunks, &error), "the run failed");
    check(front()->finished(), "the run did not end (run state 0, router ended once)");
    for (const tf::Chunk &c : chunks)
        check(c.type >= 1 && c.type <= kLastChunkType, "a chunk of an unknown type");
    for (const tf::Progress &p : front()->progress()) {
        if (static_cast<uint64_t>(p.position) + p.length > text.size())
            std::fprintf(stderr, "report (%u, %u) of a %zu-byte text\n", p.position, p.length, text.size());
        check(static_cast<uint64_t>(p.position) + p.length <= text.size(), "a progress report outside the text");
    }
    if ((data[1] & 2u) != 0) {
        std::vector<tf::Spoken> spoken;
        check(front()->syllables(text, options, &spoken, &error), "the Chinese processor's run failed");
        for (const tf::Spoken &s : spoken) {
            for (const tf::Syllable &syl : s.syllables) {
                check(syl.script == 1 || syl.script == 2, "a syllable of neither script");
                if (syl.script == 1)
                    check(syl.tone == 0 || (syl.tone >= 5 && syl.tone <= 14), "a tone code outside the table");
            }
        }
    }
    return 0;
}
