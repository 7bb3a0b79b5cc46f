/*
 * Voice-prompt text assembly against ICU's MessageFormat.
 *
 *   prompt_assembly   100,000 turn prompts a batch, half Chinese and half
 *                     English, a third of them with a follow-on: the
 *                     distance wording of the car's distance, the phrase
 *                     "前方\D\A$S" / "In \D, \A$S" expanded with it, the
 *                     action word and the road name, and the follow-on
 *                     "，随后\D\A" / ", then in \D \A" expanded the same way
 *                     and appended whole.
 *
 * ours: RouteSouEx_DistanceText + RouteSouEx_ExpandPhrase +
 * RouteSouEx_AppendText, from the raw distance in metres.
 * icu-messageformat: icu::MessageFormat with the equivalent patterns
 * ("前方{0,number,0.#}{1}{2}{3}" ...), parsed once; its arguments (the
 * distance already raised and divided, the unit word, action word and
 * name) are made before the timing, so only the formatting is timed.
 * Both write UTF-16. Before any timing every prompt of the tuple set is
 * composed by both and compared; a difference fails the benchmark.
 * Figures are prompts per second; bench/run.sh prints
 *   prompt_assembly: ours <v> prompts/s, icu-messageformat <v> prompts/s, ratio <x>
 */
#include "Engine/guide/prompt/rsx_text.h"

#include <benchmark/benchmark.h>
#include <unicode/fieldpos.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_main.h"

namespace {

constexpr int32_t kBatch = 100000;
constexpr int32_t kTuples = 256;

std::vector<GCHAR> g(const std::u16string &s)
{
    std::vector<GCHAR> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

std::u16string u(const GCHAR *s)
{
    std::u16string out;
    for (int32_t k = 0; s[k] != 0; ++k) out.push_back(static_cast<char16_t>(s[k]));
    return out;
}

// One language's words and phrases (the kernel's unit words, the configuration's phrases).
struct Language {
    std::vector<GCHAR> km, m, phrase, followOn;
    std::vector<std::vector<GCHAR>> actions, names;
    const char16_t *pattern, *patternFollowOn, *locale;
};

Language makeLanguage(bool english)
{
    Language l;
    if (english) {
        l.km = g(u" kilometers");
        l.m = g(u" meters");
        l.phrase = g(u"In \\D, \\A$S");
        l.followOn = g(u", then in \\D \\A");
        for (auto a : {u"turn left", u"turn right", u"keep left", u"keep right", u"make an U-turn",
                       u"take the exit", u"enter the roundabout", u"go straight"})
            l.actions.push_back(g(a));
        for (auto n : {u" onto Avenyn", u" onto Kungsgatan", u" onto Route 40", u" onto Second Ring Road",
                       u" onto Linnégatan", u" onto Airport Expressway", u"", u" onto Riverside Boulevard North"})
            l.names.push_back(g(n));
        l.pattern = u"In {0,number,0.#}{1}, {2}{3}";
        l.patternFollowOn = u"In {0,number,0.#}{1}, {2}{3}, then in {4,number,0.#}{5} {6}";
        l.locale = u"en_US";
    } else {
        l.km = g(u"公里");
        l.m = g(u"米");
        l.phrase = g(u"前方\\D\\A$S");
        l.followOn = g(u"，随后\\D\\A");
        for (auto a : {u"左转", u"右转", u"靠左行驶", u"靠右行驶", u"调头", u"驶出出口", u"进入环岛", u"直行"})
            l.actions.push_back(g(a));
        for (auto n : {u"进入中山路", u"进入人民大道", u"进入解放北路", u"进入滨江快速路", u"进入机场高速", u"",
                       u"进入二环路", u"进入沿江大道东段辅路"})
            l.names.push_back(g(n));
        l.pattern = u"前方{0,number,0.#}{1}{2}{3}";
        l.patternFollowOn = u"前方{0,number,0.#}{1}{2}{3}，随后{4,number,0.#}{5}{6}";
        l.locale = u"zh_CN";
    }
    return l;
}

struct Tuple {
    int32_t language;  // 0 Chinese, 1 English
    int32_t distance, action, name;
    bool followOn;
    int32_t nextDistance, nextAction;
};

// The distance as spoken, worked out apart from the engine: value and whether it is in kilometres.
void spoken(int32_t d, double *value, bool *km)
{
    if (d >= 1000) {
        const int32_t r = (d + 99) / 100 * 100;
        *value = r / 1000.0;
        *km = true;
    } else if (d >= 100) {
        const int32_t r = (d + 49) / 50 * 50;
        *km = r == 1000;
        *value = *km ? 1.0 : r;
    } else {
        *value = (d + 9) / 10 * 10;
        *km = false;
    }
}

struct Fixture {
    Language languages[2] = {makeLanguage(false), makeLanguage(true)};
    std::vector<Tuple> tuples;
    std::unique_ptr<icu::MessageFormat> formats[2][2];  // [language][follow-on]
    std::vector<std::vector<icu::Formattable>> args;    // per tuple
    std::string error;

    Fixture()
    {
        std::mt19937 rng(0x70726D31);  // fixed: every run composes the same prompts
        for (int32_t k = 0; k < kTuples; ++k) {
            Tuple t{};
            t.language = k % 2;
            t.distance = std::uniform_int_distribution<int32_t>(1, 12000)(rng);
            t.action = std::uniform_int_distribution<int32_t>(0, 7)(rng);
            t.name = std::uniform_int_distribution<int32_t>(0, 7)(rng);
            t.followOn = k % 3 == 0;
            t.nextDistance = std::uniform_int_distribution<int32_t>(1, 900)(rng);
            t.nextAction = std::uniform_int_distribution<int32_t>(0, 7)(rng);
            tuples.push_back(t);
        }
        for (int32_t l = 0; l < 2; ++l) {
            std::string name;
            icu::UnicodeString(languages[l].locale).toUTF8String(name);
            const icu::Locale locale(name.c_str());
            for (int32_t f = 0; f < 2; ++f) {
                UErrorCode status = U_ZERO_ERROR;
                formats[l][f] = std::make_unique<icu::MessageFormat>(
                    icu::UnicodeString(f ? languages[l].patternFollowOn : languages[l].pattern), locale, status);
                if (U_FAILURE(status)) error = std::string("pattern: ") + u_errorName(status);
            }
        }
        for (const Tuple &t : tuples) {
            const Language &l = languages[t.language];
            auto str = [](const std::vector<GCHAR> &s) {
                const std::u16string text = u(s.data());
                return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
            };
            std::vector<icu::Formattable> a;
            double value = 0;
            bool km = false;
            spoken(t.distance, &value, &km);
            a.emplace_back(value);
            a.emplace_back(str(km ? l.km : l.m));
            a.emplace_back(str(l.actions[t.action]));
            a.emplace_back(str(l.names[t.name]));
            if (t.followOn) {
                spoken(t.nextDistance, &value, &km);
                a.emplace_back(value);
                a.emplace_back(str(km ? l.km : l.m));
                a.emplace_back(str(l.actions[t.nextAction]));
            }
            args.push_back(std::move(a));
        }
        if (error.empty()) check();
    }

    // Ours: one prompt into text; false when nothing was composed.
    bool ours(const Tuple &t, tagRSXTEXT *text) const
    {
        const Language &l = languages[t.language];
        GCHAR distance[32];
        tagRSXFILL fill{};
        RouteSouEx_DistanceText(t.distance, l.km.data(), l.m.data(), distance, 32);
        fill.apszText[RSX_PH_DISTANCE] = distance;
        fill.aucMode[RSX_PH_DISTANCE] = RSX_FILL_TEXT;
        fill.apszText[RSX_PH_ACTION] = l.actions[t.action].data();
        fill.aucMode[RSX_PH_ACTION] = RSX_FILL_TEXT;
        fill.apszText[RSX_PH_SIGN_S] = l.names[t.name].data();
        fill.aucMode[RSX_PH_SIGN_S] = RSX_FILL_MAPTEXT;
        if (RouteSouEx_ExpandPhrase(l.phrase.data(), &fill, text) != 0) return false;
        if (t.followOn) {
            tagRSXTEXT next;
            tagRSXFILL nextFill{};
            RouteSouEx_DistanceText(t.nextDistance, l.km.data(), l.m.data(), distance, 32);
            nextFill.apszText[RSX_PH_DISTANCE] = distance;
            nextFill.aucMode[RSX_PH_DISTANCE] = RSX_FILL_TEXT;
            nextFill.apszText[RSX_PH_ACTION] = l.actions[t.nextAction].data();
            nextFill.aucMode[RSX_PH_ACTION] = RSX_FILL_TEXT;
            if (RouteSouEx_ExpandPhrase(l.followOn.data(), &nextFill, &next) == 0) {
                RouteSouEx_AppendText(text, next.szText, 1);
            }
        }
        return true;
    }

    bool icu(size_t k, icu::UnicodeString *out) const
    {
        const Tuple &t = tuples[k];
        UErrorCode status = U_ZERO_ERROR;
        icu::FieldPosition pos(icu::FieldPosition::DONT_CARE);
        out->remove();
        formats[t.language][t.followOn ? 1 : 0]->format(args[k].data(), static_cast<int32_t>(args[k].size()), *out,
                                                        pos, status);
        return U_SUCCESS(status);
    }

    void check()
    {
        for (size_t k = 0; k < tuples.size() && error.empty(); ++k) {
            tagRSXTEXT text;
            icu::UnicodeString peer;
            if (!ours(tuples[k], &text) || !icu(k, &peer)) {
                error = "prompt " + std::to_string(k) + " not composed";
                break;
            }
            const std::u16string a = u(text.szText);
            const std::u16string b(peer.getBuffer(), static_cast<size_t>(peer.length()));
            if (a != b) {
                std::string ua, ub;
                icu::UnicodeString(a.data(), static_cast<int32_t>(a.size())).toUTF8String(ua);
                peer.toUTF8String(ub);
                error = "prompt " + std::to_string(k) + " differs: ours \"" + ua + "\", icu \"" + ub + "\"";
            }
        }
    }
};

// Prompts per second of every timed batch, for the line printed when the program runs by hand.
std::vector<double> s_ours, s_icu;

const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

void BM_prompt_assembly_ours(benchmark::State &state)
{
    const Fixture &f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    tagRSXTEXT text;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int64_t units = 0;
        for (int32_t i = 0; i < kBatch; ++i) {
            f.ours(f.tuples[static_cast<size_t>(i % kTuples)], &text);
            units += text.nLength;
        }
        benchmark::DoNotOptimize(units);
        s_ours.push_back(kBatch / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("prompts");
}

void BM_prompt_assembly_icu(benchmark::State &state)
{
    const Fixture &f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    icu::UnicodeString text;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int64_t units = 0;
        for (int32_t i = 0; i < kBatch; ++i) {
            f.icu(static_cast<size_t>(i % kTuples), &text);
            units += text.length();
        }
        benchmark::DoNotOptimize(units);
        s_icu.push_back(kBatch / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("prompts");
}

}  // namespace

BENCHMARK(BM_prompt_assembly_ours)->Name("BM_prompt_assembly/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prompt_assembly_icu)->Name("BM_prompt_assembly/icu-messageformat")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        if (s_ours.empty() || s_icu.empty()) return;
        const double ours = navi::bench::Median(s_ours);
        const double icu = navi::bench::Median(s_icu);
        std::fprintf(stderr, "prompt assembly: ours %.0f prompts/s, icu messageformat %.0f prompts/s, ratio %.2f\n",
                     ours, icu, icu > 0 ? ours / icu : 0.0);
    });
}
