/*
 * Engine text conversion and formatting against the libraries a user would
 * pick instead.
 *
 *   gbk-to-utf16     1 MiB of GBK text (mostly Chinese, with ASCII numbers,
 *                    road codes and units, as in names and guidance) to
 *                    16-bit: Gmbstowcs vs ICU's GBK converter (ucnv_toUChars).
 *   utf8-to-utf16    the same text as UTF-8 to 16-bit: Gutf8towcs vs ICU's
 *                    u_strFromUTF8.
 *   format-*         Gsnprintf (16-bit) vs the C library's snprintf (8-bit)
 *                    on the formats the engine uses most: "%s%s" (paths),
 *                    "%d", "%.1f" (distances), "%04d-%02d-%02d" (dates).
 *
 * Conversions report bytes of input per second; formats report calls per
 * second. Both sides of a comparison get the same input; ICU is also given
 * the input's length, which our NUL-terminated functions find themselves.
 * Benchmarks are named BM_<comparison>/<side>, side "ours" or the peer's
 * name; bench/run.sh pairs them by that name.
 */
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = 1u << 20;

/* Words of names, addresses and guidance prompts, and the ASCII that comes
 * with them. */
const char16_t *const kChineseWords[] = {
    u"北京市", u"海淀区", u"中关村", u"大街", u"路口", u"前方", u"米", u"右转", u"左转", u"进入",
    u"高速", u"出口", u"收费站", u"服务区", u"加油站", u"停车场", u"医院", u"学校", u"银行", u"酒店",
    u"东路", u"西路", u"南路", u"北路", u"环路", u"立交桥", u"隧道", u"请", u"沿", u"行驶",
    u"公里", u"到达", u"目的地", u"附近", u"有", u"测速", u"拍照", u"限速", u"小区", u"广场",
    u"地铁站", u"公交站", u"购物中心", u"国际机场", u"火车站", u"上海", u"广州", u"深圳", u"长安街", u"全城路况",
};
const char16_t *const kAsciiWords[] = {
    u"G4", u"S12", u"500", u"1.2", u"km", u"No.27", u"A", u"3", u"Exit", u"B2", u"120", u"2024",
};
const char16_t *const kSeparators[] = {u"", u"", u"", u"，", u"。", u" ", u"、"};

/* The test text in its three forms, built once. */
struct Texts {
    std::u16string utf16;
    std::string gbk;
    std::string utf8;
};

std::string FromUnicode(const char *converter, const std::u16string &text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(converter, &status);
    std::string out(text.size() * 4 + 1, '\0');
    const int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                      static_cast<int32_t>(text.size()), &status);
    ucnv_close(conv);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "bench_gstring: %s: %s\n", converter, u_errorName(status));
        std::abort();
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

const Texts &Text()
{
    static const Texts texts = [] {
        Texts t;
        std::mt19937 rng(0x67626B31); /* fixed: every run converts the same text */
        size_t gbkBytes = 0;
        while (gbkBytes < kTextBytes) {
            // About one token in five is ASCII.
            const bool ascii = rng() % 5 == 0;
            const char16_t *word = ascii ? kAsciiWords[rng() % std::size(kAsciiWords)]
                                         : kChineseWords[rng() % std::size(kChineseWords)];
            const char16_t *sep = kSeparators[rng() % std::size(kSeparators)];
            for (const char16_t *p : {word, sep}) {
                for (; *p; ++p) {
                    t.utf16.push_back(*p);
                    gbkBytes += *p < 0x80 ? 1 : 2;
                }
            }
        }
        t.gbk = FromUnicode("GBK", t.utf16);
        t.utf8 = FromUnicode("UTF-8", t.utf16);
        return t;
    }();
    return texts;
}

void BM_GbkToUtf16Ours(benchmark::State &state)
{
    const Texts &t = Text();
    std::vector<GCHAR> out(t.utf16.size() + 1);
    const auto capacity = static_cast<int32_t>(out.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gmbstowcs(out.data(), capacity, t.gbk.c_str()));
        benchmark::ClobberMemory();
    }
    if (Gmbstowcs(out.data(), capacity, t.gbk.c_str()) != static_cast<int32_t>(t.utf16.size() * 2) ||
        std::u16string(out.begin(), out.end() - 1) != t.utf16) {
        state.SkipWithError("conversion differs from the source text");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.gbk.size()));
}

void BM_GbkToUtf16Icu(benchmark::State &state)
{
    const Texts &t = Text();
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open("GBK", &status);
    std::u16string out(t.utf16.size() + 1, u'\0');
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_toUChars(conv, out.data(), static_cast<int32_t>(out.size()), t.gbk.data(),
                                               static_cast<int32_t>(t.gbk.size()), &status));
        benchmark::ClobberMemory();
    }
    if (U_FAILURE(status) || out.compare(0, t.utf16.size(), t.utf16) != 0) {
        state.SkipWithError("ICU conversion failed");
    }
    ucnv_close(conv);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.gbk.size()));
}

void BM_Utf8ToUtf16Ours(benchmark::State &state)
{
    const Texts &t = Text();
    std::vector<GCHAR> out(t.utf16.size() + 1);
    const auto n = static_cast<int32_t>(t.utf16.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gutf8towcs(out.data(), n, t.utf8.c_str()));
        benchmark::ClobberMemory();
    }
    if (Gutf8towcs(out.data(), n, t.utf8.c_str()) != n || std::u16string(out.begin(), out.end() - 1) != t.utf16) {
        state.SkipWithError("conversion differs from the source text");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.utf8.size()));
}

void BM_Utf8ToUtf16Icu(benchmark::State &state)
{
    const Texts &t = Text();
    std::u16string out(t.utf16.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    for (auto _ : state) {
        int32_t length = 0;
        status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, t.utf8.data(),
                                               static_cast<int32_t>(t.utf8.size()), &status));
        benchmark::ClobberMemory();
    }
    if (U_FAILURE(status) || out.compare(0, t.utf16.size(), t.utf16) != 0) {
        state.SkipWithError("ICU conversion failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.utf8.size()));
}

/* ---- Formatting ---------------------------------------------------------- */

constexpr int32_t kFormatUnits = 128;

/* A folder and a file name, as paths are built. */
const GCHAR *const kFolder16 = GSTR(u"/data/navi/城市/");
const GCHAR *const kFile16 = GSTR(u"m2dl_110000.dat");
const char *const kFolder8 = "/data/navi/\xB3\xC7\xCA\xD0/";
const char *const kFile8 = "m2dl_110000.dat";

void BM_FormatStringsOurs(benchmark::State &state)
{
    GCHAR buf[kFormatUnits];
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gsnprintf(buf, kFormatUnits, GSTR(u"%s%s"), kFolder16, kFile16));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatStringsLibc(benchmark::State &state)
{
    char buf[kFormatUnits];
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "%s%s", kFolder8, kFile8));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

/* Integers and distances vary per call, as they do in guidance text. */
void BM_FormatIntOurs(benchmark::State &state)
{
    GCHAR buf[kFormatUnits];
    int32_t v = 1234567;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gsnprintf(buf, kFormatUnits, GSTR(u"%d"), v));
        benchmark::ClobberMemory();
        v = static_cast<int32_t>(static_cast<uint32_t>(v) * 7u + 13u);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatIntLibc(benchmark::State &state)
{
    char buf[kFormatUnits];
    int32_t v = 1234567;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "%d", v));
        benchmark::ClobberMemory();
        v = static_cast<int32_t>(static_cast<uint32_t>(v) * 7u + 13u);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatFloatOurs(benchmark::State &state)
{
    GCHAR buf[kFormatUnits];
    double km = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gsnprintf(buf, kFormatUnits, GSTR(u"%.1f"), km));
        benchmark::ClobberMemory();
        km = km < 999.0 ? km + 0.37 : 0.1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatFloatLibc(benchmark::State &state)
{
    char buf[kFormatUnits];
    double km = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "%.1f", km));
        benchmark::ClobberMemory();
        km = km < 999.0 ? km + 0.37 : 0.1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatDateOurs(benchmark::State &state)
{
    GCHAR buf[kFormatUnits];
    int32_t day = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Gsnprintf(buf, kFormatUnits, GSTR(u"%04d-%02d-%02d"), 2024, day % 12 + 1, day % 28 + 1));
        benchmark::ClobberMemory();
        ++day;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatDateLibc(benchmark::State &state)
{
    char buf[kFormatUnits];
    int32_t day = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2024, day % 12 + 1, day % 28 + 1));
        benchmark::ClobberMemory();
        ++day;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_GbkToUtf16Ours)->Name("BM_gbk-to-utf16/ours");
BENCHMARK(BM_GbkToUtf16Icu)->Name("BM_gbk-to-utf16/icu");
BENCHMARK(BM_Utf8ToUtf16Ours)->Name("BM_utf8-to-utf16/ours");
BENCHMARK(BM_Utf8ToUtf16Icu)->Name("BM_utf8-to-utf16/icu");
BENCHMARK(BM_FormatStringsOurs)->Name("BM_format-strings/ours");
BENCHMARK(BM_FormatStringsLibc)->Name("BM_format-strings/snprintf");
BENCHMARK(BM_FormatIntOurs)->Name("BM_format-int/ours");
BENCHMARK(BM_FormatIntLibc)->Name("BM_format-int/snprintf");
BENCHMARK(BM_FormatFloatOurs)->Name("BM_format-float/ours");
BENCHMARK(BM_FormatFloatLibc)->Name("BM_format-float/snprintf");
BENCHMARK(BM_FormatDateOurs)->Name("BM_format-date/ours");
BENCHMARK(BM_FormatDateLibc)->Name("BM_format-date/snprintf");

BENCHMARK_MAIN();
