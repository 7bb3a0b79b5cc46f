/*
 * A POI name search per keystroke: the engine's kernel against SQLite's
 * full-text index (FTS5 with the trigram tokenizer) over the same names,
 * the national set with the sample city, and the national set repeated 45
 * times (poibuild --scale 45, 700,000 names). Each set is benched in a
 * process of its own (the engine is one per process).
 *
 * Queries: every prefix of 1,000 real Chinese names drawn with a fixed seed,
 * typed key by key (the name's first character, its first two, ...) in the
 * name's own city, as a search box does; each timed alone, warm, in this
 * process, on one thread:
 *   ours: the kernel's name search in the city (MEK_POI_SearchPOI, kind 1
 *     sub-kind 1, the city's admin code) with the engine started on the data
 *     set and the city's files open, after one warm-up query;
 *   fts5: one in-memory trigram table of all the set's names with their
 *     city (an unindexed column), queried with MATCH for a prefix of 3
 *     characters or more and with LIKE '%prefix%' below that (the trigram
 *     index cannot serve fewer), and the city, LIMIT 200, every row stepped.
 * (A search over the whole country opens every city's files in turn: its
 * time is bench_poi_query's name scan.)
 * Lines (figures of their own, us per query):
 *   poi keystroke p50/<set>: ours <v> us, fts5 <v> us, ratio <fts5 / ours>
 *   poi keystroke p99/<set>: ...
 *   poi keystroke pinyin p99/<set>: ours <v> us   (the names' pinyin initials
 *     typed letter by letter, the same search)
 *   poi predict p99/<set>: ours <v> us   (MEK_POI_GetNextCharSet after each
 *     Chinese prefix, in the name's own city)
 * A ratio of 1 or more means ours is no slower.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Engine/frame/kernel/mek.h"
#include "Engine/poi/poi_services.h"
#include "bench/bench_poi_sets.h"
#include "tests/tools/poi_places_truth.h"
#include "tools/navi-poi/poi_query.h"

namespace {

namespace fs = std::filesystem;
namespace sets = navi::bench::poisets;
using navi::test::poiplaces::Place;
using Clock = std::chrono::steady_clock;

constexpr size_t kNames = 1000;
constexpr uint32_t kSeed = 20261218;
// The peer's row limit, and ours (the kernel's result limit, parameter 5).
constexpr int kRows = 200;
// The trigram index serves MATCH from this many characters on.
constexpr int32_t kTrigram = 3;
// Kernel condition of a name search.
constexpr int32_t kKindName = 1;
constexpr int32_t kSubKindPoi = 1;

struct Figures {
    double ours50 = -1, ours99 = -1, fts50 = -1, fts99 = -1, pinyin99 = -1, predict99 = -1;
};

bool allHan(const icu::UnicodeString &s)
{
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        if (u_getIntPropertyValue(c, UCHAR_SCRIPT) != USCRIPT_HAN) return false;
        i += U16_LENGTH(c);
    }
    return s.length() > 0;
}

std::vector<icu::UnicodeString> prefixes(const std::string &text)
{
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    std::vector<icu::UnicodeString> out;
    for (int32_t end = 0; end < u.length();) {
        end += U16_LENGTH(u.char32At(end));
        out.push_back(icu::UnicodeString(u, 0, end));  // a copy: u goes
    }
    return out;
}

// The names typed: real Chinese names of the national set, fixed seed.
std::vector<const Place *> typedNames(const std::vector<Place> &national)
{
    std::vector<const Place *> all;
    for (const Place &p : national)
        if (allHan(icu::UnicodeString::fromUTF8(p.name)) && !p.initials.empty() &&
            icu::UnicodeString::fromUTF8(p.name).length() < navi::poiquery::kKeywordUnits)
            all.push_back(&p);
    std::mt19937 random(kSeed);
    std::shuffle(all.begin(), all.end(), random);
    all.resize(std::min(kNames, all.size()));
    return all;
}

double micros(Clock::time_point from) { return std::chrono::duration<double, std::micro>(Clock::now() - from).count(); }

int32_t s_delivered = 0;
int32_t collect(void *, int32_t count)
{
    s_delivered += count;
    return count;
}

// One kernel name search in an area; its time in us.
double ours(const icu::UnicodeString &keyword, int32_t area)
{
    std::vector<GCHAR> text(keyword.getBuffer(), keyword.getBuffer() + keyword.length());
    text.push_back(0);
    tagVMSEARCHCONDITION c{};
    c.lKind = kKindName;
    c.lSubKind = kSubKindPoi;
    c.lAdminCode = area;
    c.pszKeyword = text.data();
    s_delivered = 0;
    const Clock::time_point t = Clock::now();
    MEK_POI_SearchPOI(&c, collect);
    return micros(t);
}

// One prediction after keyword in area; its time in us.
double predict(const icu::UnicodeString &keyword, int32_t area)
{
    std::vector<GCHAR> text(keyword.getBuffer(), keyword.getBuffer() + keyword.length());
    text.push_back(0);
    tagVMSEARCHCONDITION c{};
    c.lKind = kKindName;
    c.lSubKind = kSubKindPoi;
    c.lAdminCode = area;
    c.pszKeyword = text.data();
    int32_t count = 0;
    void *set = nullptr;
    const Clock::time_point t = Clock::now();
    MEK_POI_GetNextCharSet(&c, &count, &set);
    return micros(t);
}

// The peer: every name of the set in one trigram table.
class Fts5 {
public:
    explicit Fts5(const std::vector<Place> &places)
    {
        ok_ = sqlite3_open(":memory:", &db_) == SQLITE_OK &&
              exec("CREATE VIRTUAL TABLE names USING fts5(name, city UNINDEXED, tokenize='trigram')") && exec("BEGIN");
        sqlite3_stmt *insert = nullptr;
        ok_ = ok_ && sqlite3_prepare_v2(db_, "INSERT INTO names(name, city) VALUES (?, ?)", -1, &insert, nullptr) == SQLITE_OK;
        for (size_t i = 0; ok_ && i < places.size(); ++i) {
            sqlite3_bind_text(insert, 1, places[i].name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, places[i].city);
            ok_ = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
        sqlite3_finalize(insert);
        ok_ = ok_ && exec("COMMIT") &&
              sqlite3_prepare_v2(db_, "SELECT rowid FROM names WHERE names MATCH ? AND city = ? LIMIT 200", -1, &match_, nullptr) ==
                  SQLITE_OK &&
              sqlite3_prepare_v2(db_, "SELECT rowid FROM names WHERE name LIKE ? AND city = ? LIMIT 200", -1, &like_, nullptr) ==
                  SQLITE_OK;
        if (!ok_) std::fprintf(stderr, "bench_poi_keystroke: sqlite: %s\n", sqlite3_errmsg(db_));
    }
    ~Fts5()
    {
        sqlite3_finalize(match_);
        sqlite3_finalize(like_);
        sqlite3_close(db_);
    }
    Fts5(const Fts5 &) = delete;
    Fts5 &operator=(const Fts5 &) = delete;
    bool ok() const { return ok_; }

    // One query of a prefix in a city; its time in us (rows in *rows).
    double query(const icu::UnicodeString &prefix, int32_t city, int *rows)
    {
        std::string text;
        prefix.toUTF8String(text);
        const bool trigram = prefix.countChar32() >= kTrigram;
        // MATCH takes the prefix as one phrase; LIKE as a substring.
        const std::string arg = trigram ? "\"" + text + "\"" : "%" + text + "%";
        sqlite3_stmt *s = trigram ? match_ : like_;
        const Clock::time_point t = Clock::now();
        sqlite3_bind_text(s, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, city);
        int n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
            ++n;
        }
        sqlite3_reset(s);
        const double us = micros(t);
        *rows = n;
        return us;
    }

private:
    bool exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *match_ = nullptr;
    sqlite3_stmt *like_ = nullptr;
    bool ok_ = false;
};

// The figures of one set (its folder), the names typed drawn from the
// national set.
Figures measure(const std::string &set)
{
    Figures f;
    const std::vector<Place> national = navi::test::poiplaces::readPlaces(fs::path(sets::dataSet()) / "data" / "chn");
    const std::vector<Place> names =
        set == sets::dataSet() ? national : navi::test::poiplaces::readPlaces(fs::path(set) / "data" / "chn");
    const std::vector<const Place *> typed = typedNames(national);
    if (names.empty() || typed.empty()) {
        std::fprintf(stderr, "bench_poi_keystroke: no names in %s\n", set.c_str());
        return f;
    }

    std::vector<double> fts;
    {
        Fts5 peer(names);
        if (!peer.ok()) return f;
        int rows = 0;
        peer.query(prefixes(typed[0]->name).back(), typed[0]->city, &rows);  // warm-up
        for (const Place *p : typed)
            for (const icu::UnicodeString &k : prefixes(p->name)) fts.push_back(peer.query(k, p->city, &rows));
    }

    navi::poiquery::Host host;
    std::string why;
    if (!host.start(set, &why)) {
        std::fprintf(stderr, "bench_poi_keystroke: %s\n", why.c_str());
        return f;
    }
    MEK_POI_SetParam(5, kRows);
    ours(prefixes(typed[0]->name).back(), typed[0]->city);  // warm-up
    std::vector<double> chinese, pinyin, next;
    // Each name's keys typed one after the other, as a user does: its city's
    // files are opened by its first key and stay open for the rest.
    int found = 0;  // full names with results, a check that the searches search
    for (const Place *p : typed) {
        const std::vector<icu::UnicodeString> keys = prefixes(p->name);
        ours(keys.back(), p->city);  // the city's files open (a city switch is no keystroke)
        for (const icu::UnicodeString &k : keys) chinese.push_back(ours(k, p->city));
        found += s_delivered > 0 ? 1 : 0;
    }
    std::fprintf(stderr, "bench_poi_keystroke: %s: %d of %zu full names found by ours\n", set.c_str(), found,
                 typed.size());
    for (const Place *p : typed) {
        const std::vector<icu::UnicodeString> keys = prefixes(p->initials);
        ours(keys.back(), p->city);
        for (const icu::UnicodeString &k : keys) pinyin.push_back(ours(k, p->city));
    }
    for (const Place *p : typed) {
        const std::vector<icu::UnicodeString> keys = prefixes(p->name);
        predict(keys.back(), p->city);
        for (const icu::UnicodeString &k : keys) next.push_back(predict(k, p->city));
    }

    f.ours50 = sets::percentile(chinese, 50);
    f.ours99 = sets::percentile(chinese, 99);
    f.fts50 = sets::percentile(fts, 50);
    f.fts99 = sets::percentile(fts, 99);
    f.pinyin99 = sets::percentile(pinyin, 99);
    f.predict99 = sets::percentile(next, 99);
    return f;
}

void report(benchmark::State &state, const Figures &f, const std::string &set, const std::string &why)
{
    if (f.ours50 < 0 || f.fts50 < 0) {
        state.SkipWithError(why.empty() ? "the figures failed (see stderr)" : why.c_str());
        return;
    }
    state.counters["ours50"] = f.ours50;
    state.counters["ours99"] = f.ours99;
    state.counters["fts50"] = f.fts50;
    state.counters["fts99"] = f.fts99;
    state.counters["ratio50"] = f.ours50 > 0 ? f.fts50 / f.ours50 : 0;
    state.counters["ratio99"] = f.ours99 > 0 ? f.fts99 / f.ours99 : 0;
    state.counters["pinyin99"] = f.pinyin99;
    state.counters["predict99"] = f.predict99;
    state.SetLabel("poi keystroke p50/" + set +
                   ": ours {ours50:.1f} us, fts5 {fts50:.1f} us, ratio {ratio50:.2f}\n"
                   "poi keystroke p99/" +
                   set +
                   ": ours {ours99:.1f} us, fts5 {fts99:.1f} us, ratio {ratio99:.2f}\n"
                   "poi keystroke pinyin p99/" +
                   set +
                   ": ours {pinyin99:.1f} us\n"
                   "poi predict p99/" +
                   set + ": ours {predict99:.1f} us");
}

void BM_KeystrokeNational(benchmark::State &state)
{
    Figures f;
    for (auto _ : state) f = sets::inChild([] { return measure(sets::dataSet()); }, Figures{});
    report(state, f, "national", "");
}

void BM_Keystroke700k(benchmark::State &state)
{
    Figures f;
    for (auto _ : state) {
        if (sets::scaled().set.empty()) break;
        f = sets::inChild([] { return measure(sets::scaled().set); }, Figures{});
    }
    report(state, f, "700k", sets::scaled().why);
}

}  // namespace

BENCHMARK(BM_KeystrokeNational)->Name("BM_poi keystroke/ours/national")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke700k)->Name("BM_poi keystroke/ours/700k")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
