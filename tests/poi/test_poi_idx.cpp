// The name index of the POI kernel: the posting-list primitives on small
// hand-made lists, the index searches against the name scans on the same
// data written with and without index, the candidate cap when name lengths
// cannot be read, an index that cannot be read, and the index predictions
// against the names decoded by the data library.
#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Engine/poi/poi_kernel.h"
#include "Engine/poi/poi_matchpos.h"
#include "Engine/poi/poi_se_idx.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poil.h"
#include "Engine/poi/poil_index_layout.h"
#include "tests/poi/poi_test_dir.h"
#include "tests/poi/poi_test_sources.h"
#include "tests/tools/poi_places_truth.h"
#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_dataset.h"
#include "tools/poibuild/poibuild_source.h"

namespace {

namespace fs = std::filesystem;
namespace pb = navi::poibuild;
using navi::test::adminTable;
using navi::test::categoryList;
using navi::test::u16;
namespace places = navi::test::poiplaces;

// ---- Posting entries ---------------------------------------------------------------------------

uint32_t chn(uint32_t poi, uint32_t pos, bool gap = false)
{
    return poi | (gap ? 1u << POILIDX_CHN_GAP_BIT : 0u) | pos << POILIDX_CHN_POS_SHIFT;
}
uint32_t py(uint32_t poi, uint32_t pos, uint32_t letter = 0)
{
    return poi | letter << POILIDX_PY_LETTER_SHIFT | pos << POILIDX_PY_POS_SHIFT;
}
uint32_t eng(uint32_t poi, uint32_t pos, bool exact = false, bool matched = false)
{
    return poi | (exact ? 1u << POILIDX_ENG_EXACT_BIT : 0u) | (matched ? 1u << POILIDX_ENG_MATCHED_BIT : 0u) |
           pos << POILIDX_ENG_POS_SHIFT;
}

// A parameters record of the primitives' own: a candidate table of exactly
// 1,024 entries and the prediction marks, so that a write past either is
// caught.
class Tables {
public:
    Tables() : candidates_(POI_MAX_CANDIDATES), marks_(POI_PREDICT_MARKS, 7)
    {
        poi_se_InitMatchPosTable();
        saved_ = g_pstPoiParams;
        params_.pstCandidates = candidates_.data();
        params_.pucPredictMarks = marks_.data();
        g_pstPoiParams = &params_;
    }
    ~Tables() { g_pstPoiParams = saved_; }
    Tables(const Tables &) = delete;
    Tables &operator=(const Tables &) = delete;
    const tagPOICANDIDATE &at(int32_t i) const { return candidates_.at(static_cast<size_t>(i)); }
    uint8_t mark(int32_t i) const { return marks_.at(static_cast<size_t>(i)); }

private:
    tagPOIPARAMS params_{};
    tagPOIPARAMS *saved_ = nullptr;
    std::vector<tagPOICANDIDATE> candidates_;
    std::vector<uint8_t> marks_;
};

struct KeyAndCase {
    const char *what;
    std::vector<uint32_t> list, run;
    std::vector<uint32_t> combined, runAfter;
};

TEST(PoiIdxPrimitives, OrderedCombinationKeepsLaterCharactersAndCarriesTheGapFlag)
{
    const std::vector<KeyAndCase> cases = {
        {"adjacent", {chn(1, 0)}, {chn(1, 1)}, {chn(1, 1)}, {chn(1, 1)}},
        {"apart: the gap flag is set", {chn(1, 0)}, {chn(1, 3)}, {chn(1, 3, true)}, {chn(1, 3)}},
        {"adjacent to a gapped entry: the gap flag is inherited", {chn(1, 2, true)}, {chn(1, 3)}, {chn(1, 3, true)},
         {chn(1, 3)}},
        {"before the previous character: no match", {chn(1, 3)}, {chn(1, 2)}, {}, {0}},
        {"other POIs: run entries without a partner become 0",
         {chn(1, 0), chn(3, 0), chn(5, 4)},
         {chn(2, 1), chn(3, 1), chn(4, 5), chn(5, 9)},
         {chn(3, 1), chn(5, 9, true)},
         {0, chn(3, 1), 0, chn(5, 9)}},
        // A name holding the keyword twice, first apart and then adjacent:
        // the run entry is written against both occurrences.
        {"one run entry after two occurrences", {chn(7, 0), chn(7, 1)}, {chn(7, 2)}, {chn(7, 2, true), chn(7, 2)},
         {chn(7, 2)}},
    };
    for (const KeyAndCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> list = c.list, run = c.run;
        const int32_t n = poi_se_idx_GetIndexKeyAnd(list.data(), static_cast<int32_t>(list.size()), run.data(),
                                                    static_cast<int32_t>(run.size()));
        EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.begin() + n), c.combined);
        EXPECT_EQ(run, c.runAfter);
    }
}

TEST(PoiIdxPrimitives, AdjacentCombinationKeepsRunEntriesExactlyOneStepOn)
{
    struct Case {
        const char *what;
        std::vector<uint32_t> list, run;
        int32_t step;
        std::vector<uint32_t> combined;
    } cases[] = {
        {"step 2", {py(1, 0), py(2, 3), py(4, 1)}, {py(1, 2, 5), py(2, 4), py(2, 5), py(3, 2), py(4, 1)}, 2,
         {py(1, 2, 5), py(2, 5)}},
        {"step 1, several occurrences", {py(1, 0), py(1, 4)}, {py(1, 1), py(1, 3), py(1, 5)}, 1, {py(1, 1), py(1, 5)}},
        {"step 0: the same place", {py(9, 6)}, {py(9, 5), py(9, 6)}, 0, {py(9, 6)}},
        {"nothing adjacent", {py(1, 0)}, {py(1, 3)}, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> list = c.list;
        const int32_t n = poi_se_idx_GetIndexPyinAnd(list.data(), static_cast<int32_t>(list.size()), c.run.data(),
                                                     static_cast<int32_t>(c.run.size()), c.step);
        EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.begin() + n), c.combined);
    }
}

TEST(PoiIdxPrimitives, WordCombinationMarksFollowedEntriesAndTheFilterCompactsGroups)
{
    Tables t;
    // Three groups (index words of the first keyword word), each by POI.
    std::vector<uint32_t> list = {eng(1, 0, true), eng(2, 4), eng(3, 0, true), eng(5, 2), eng(6, 0, true)};
    std::vector<int32_t> groups = {2, 1, 2};
    // The next word: after POI 1 right after a 5-letter word (position 6),
    // in POI 3 before the first word (no), after POI 5 and POI 6 (far).
    const std::vector<uint32_t> run = {eng(1, 6), eng(3, 0), eng(4, 1), eng(5, 9), eng(6, 20)};
    EXPECT_EQ(poi_se_idx_GetIndexKeyAnd3(list.data(), groups.data(), 3, run.data(), 5, 1, 5), 3);
    EXPECT_EQ(list[0], eng(1, 0, true, true)) << "followed one gap on: exact kept";
    EXPECT_EQ(list[1], eng(2, 4)) << "not followed";
    EXPECT_EQ(list[2], eng(3, 0, true)) << "the word comes before it";
    EXPECT_EQ(list[3], eng(5, 2, false, true));
    EXPECT_EQ(list[4], eng(6, 0, false, true)) << "followed further on: exact cleared";
    // The run entries used are flagged, the others cleared.
    EXPECT_EQ(std::vector<int>({t.mark(0), t.mark(1), t.mark(2), t.mark(3), t.mark(4), t.mark(5)}),
              std::vector<int>({1, 0, 0, 1, 1, 0}));

    const int32_t kept = poi_se_idx_PoiIndexFilter(list.data(), groups.data(), 3);
    ASSERT_EQ(kept, 2) << "the middle group lost every entry";
    EXPECT_EQ(std::vector<int32_t>(groups.begin(), groups.begin() + 2), std::vector<int32_t>({1, 2}));
    EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.begin() + 3),
              std::vector<uint32_t>({eng(1, 0, true), eng(5, 2), eng(6, 0)}));

    // Without the exact rule (prediction): the same marks, exact untouched.
    std::vector<uint32_t> plain = {eng(1, 0, true), eng(6, 0, true)};
    std::vector<int32_t> one = {2};
    poi_se_idx_GetIndexKeyAnd2(plain.data(), one.data(), 1, run.data(), 5);
    EXPECT_EQ(plain, std::vector<uint32_t>({eng(1, 0, true, true), eng(6, 0, true, true)}));
}

TEST(PoiIdxPrimitives, KeywordRankingHalvesAFullTableAndKeepsTheBest512)
{
    Tables t;
    // 1,024 POIs with the keyword at place 100, then 2,000 with it at 1;
    // a gapped entry and a second entry of a ranked POI are passed over
    // once the table was halved.
    std::vector<uint32_t> list;
    for (uint32_t p = 0; p < 1024; ++p) list.push_back(chn(p, 100));
    list.push_back(chn(5000, 0, true));
    for (uint32_t p = 6000; p < 8000; ++p) list.push_back(chn(p, 1));
    ASSERT_EQ(poi_se_idx_GetIdxByKeyMatch(list.data(), static_cast<int32_t>(list.size())), 512);
    for (int32_t i = 0; i < 512; ++i) {
        EXPECT_EQ(t.at(i).lMatchValue, 20000 - 1) << i;
        EXPECT_GE(t.at(i).lIndex, 6000) << i;
    }

    // Before the table fills, a POI's contiguous entry raises its value.
    const std::vector<uint32_t> small = {chn(3, 4, true), chn(3, 6), chn(4, 2, true)};
    ASSERT_EQ(poi_se_idx_GetIdxByKeyMatch(small.data(), 3), 2);
    EXPECT_EQ(t.at(0).lIndex, 3);
    EXPECT_EQ(t.at(0).lMatchValue, 20000 - 6);
    EXPECT_EQ(t.at(1).lMatchValue, 10000 - 2);
}

// Several first-pinyin letters whose name lengths cannot be read: ranked by
// position, never more than the 1,024 candidates, the best 512 kept.
TEST(PoiIdxPrimitives, FirstPinyinRankingStopsAt1024CandidatesWithoutNameLengths)
{
    Tables t;
    std::vector<uint32_t> list;
    for (uint32_t p = 0; p < 5000; ++p) list.push_back(py(p, p < 1024 ? (p % 2 == 0 ? 0 : 9) : 0));
    ASSERT_EQ(poi_se_idx_GetIdxByFstPyMatch(2, 2, list.data(), 5000), 512);
    for (int32_t i = 0; i < 512; ++i) {
        EXPECT_EQ(t.at(i).lMatchValue, 19999) << i;
        EXPECT_LT(t.at(i).lIndex, 1024) << "entries past the full table are not read";
        EXPECT_EQ(t.at(i).lIndex % 2, 0);
        EXPECT_EQ(t.at(i).ulMaskLow, 0x3u) << "the keyword's two letters from place 0";
    }
    // With name lengths: exact length first, longer names by length; with
    // fewer than 1,024 entries nothing is skipped or sorted.
    const std::vector<uint32_t> few = {py(1, 3), py(2, 0), py(3, 1)};
    const std::vector<int32_t> lengths = {9, 2, 5};
    ASSERT_EQ(poi_se_idx_GetIdxByFstPyMatch2(2, 2, few.data(), lengths.data(), 3), 3);
    EXPECT_EQ(t.at(0).lMatchValue, 9999 - 9);
    EXPECT_EQ(t.at(1).lMatchValue, 19999 - 2);
    EXPECT_EQ(t.at(2).lMatchValue, 9999 - 5);
    EXPECT_EQ(t.at(0).ulMaskLow, 0x18u) << "places 3 and 4";
}

// ---- Data sets ------------------------------------------------------------------------------------

std::string utf8(const std::u16string &s)
{
    std::string out;
    icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
    return out;
}

struct Found {
    std::string name;
    int32_t code = 0;
    bool operator<(const Found &o) const { return code != o.code ? code > o.code : name < o.name; }
    bool operator==(const Found &o) const { return code == o.code && name == o.name; }
};

std::vector<Found> g_found;

int32_t record(void *results, int32_t count)
{
    const auto *r = static_cast<const tagVMPOIRESULT *>(results);
    for (int32_t i = 0; i < count; ++i) g_found.push_back({places::utf8(r[i].stPoi.szName), r[i].stPoi.lMatchCode});
    return count;
}

// The library and the kernel started on a data root.
class Kernel {
public:
    explicit Kernel(const std::string &root)
    {
        tagPOILINITPARAM p{};
        for (size_t i = 0; i < root.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = static_cast<GCHAR>(root[i]);
        p.lLanguage = POIL_LANG_SIMPLIFIED;
        const int32_t library = poil_Init(&p);
        ok_ = library > 0 && poi_Init() == 0;
        EXPECT_TRUE(ok_) << root;
    }
    ~Kernel()
    {
        poi_Uninit();
        poil_Uninit();
    }
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;
    bool ok() const { return ok_; }

    int32_t search(const std::u16string &keyword, int32_t adcode)
    {
        tagVMSEARCHCONDITION c{};
        c.lKind = POI_KIND_NAME;
        c.lSubKind = POI_SUB_POI;
        c.lAdminCode = adcode;
        std::vector<GCHAR> text(keyword.begin(), keyword.end());
        text.push_back(0);
        c.pszKeyword = text.data();
        g_found.clear();
        return poi_SearchPOI(&c, record);
    }

private:
    bool ok_ = false;
};

std::string dataRoot(const fs::path &dir) { return pb::dataRoot(dir.string()); }

// ---- Index against scan on the build's data ------------------------------------------------------

enum class KeyKind { Chinese, Initials, English };

struct Probe {
    KeyKind kind;
    std::u16string keyword;
    int32_t city;
};

bool cjk(char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool alnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

std::vector<Probe> drawProbes(const std::vector<places::Place> &all, size_t count)
{
    std::mt19937 rng(20261218);
    std::vector<Probe> out;
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    for (size_t tries = 0; out.size() < count && tries < 100 * count; ++tries) {
        const places::Place &p = all[pick(all.size())];
        const size_t i = out.size();
        const KeyKind kind = i % 20 < 8 ? KeyKind::Chinese : i % 20 < 14 ? KeyKind::Initials : KeyKind::English;
        const size_t k = 1 + pick(6);
        if (kind == KeyKind::Chinese) {
            const std::u16string name = u16(p.name);
            if (name.empty()) continue;
            const size_t len = std::min(k, name.size());
            const std::u16string key = name.substr(pick(name.size() - len + 1), len);
            if (!std::all_of(key.begin(), key.end(), cjk)) continue;
            out.push_back({kind, key, p.city});
        } else if (kind == KeyKind::Initials) {
            const std::u16string ini = u16(p.initials);
            if (ini.empty() || !std::all_of(ini.begin(), ini.end(), alnum)) continue;
            const size_t len = std::min(k, ini.size());
            out.push_back({kind, ini.substr(pick(ini.size() - len + 1), len), p.city});
        } else {
            std::vector<std::u16string> words;
            std::u16string w;
            for (char16_t c : u16(p.english) + u' ') {
                if (c == u' ') {
                    if (!w.empty()) words.push_back(w);
                    w.clear();
                } else {
                    w.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
                }
            }
            if (words.empty()) continue;
            const size_t n = std::min<size_t>(1 + pick(4), words.size());
            const size_t from = pick(words.size() - n + 1);
            std::u16string key;
            bool plain = true;
            for (size_t j = from; j < from + n; ++j) {
                plain = plain && std::all_of(words[j].begin(), words[j].end(), alnum);
                key += (key.empty() ? u"" : u" ") + words[j];
            }
            if (!plain) continue;
            out.push_back({kind, key, p.city});
        }
    }
    return out;
}

constexpr int32_t kTop = 20;

struct Answer {
    std::vector<Found> top;
    int32_t result = 0;
};

std::vector<Answer> runProbes(const std::string &root, const std::vector<Probe> &probes)
{
    std::vector<Answer> out(probes.size());
    Kernel k(root);
    if (!k.ok()) return out;
    EXPECT_EQ(poi_SetParam(POI_PARAM_LIMIT, kTop), 0);
    for (int32_t language : {POI_LANG_SIMPLIFIED, POI_LANG_ENGLISH}) {
        EXPECT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, language), 0);
        for (size_t i = 0; i < probes.size(); ++i) {
            if ((probes[i].kind == KeyKind::English) != (language == POI_LANG_ENGLISH)) continue;
            out[i].result = k.search(probes[i].keyword, probes[i].city);
            std::sort(g_found.begin(), g_found.end());
            if (g_found.size() > static_cast<size_t>(kTop)) g_found.resize(kTop);
            out[i].top = g_found;
        }
    }
    return out;
}

bool runPoibuild(const fs::path &out, const char *index)
{
    const std::string src = NAVI_SOURCE_DIR;
    const std::string cmd = std::string(NAVI_POIBUILD) + " --out " + out.string() + " --admin " + src +
                            "/data/admin/china-admin-pca-code.json --city 370200 --roads " + src +
                            "/data/osm/gothenburg-west-roads.geojson.gz --geonames " + src +
                            "/data/poi/geonames-cn.tsv.gz --categories " + src + "/data/poi/categories.csv --index " +
                            index + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The build's data written once with index and once without, shared by
// the tests of this program (removed at its end).
struct BuiltData {
    navi::test::PoiTestDir dir;
    bool ok = false;
    explicit BuiltData(const char *index) : dir(std::string("poi_idx_") + index) { ok = runPoibuild(dir.path(), index); }
};

const BuiltData &built(bool indexed)
{
    static BuiltData on("on");
    static BuiltData off("off");
    return indexed ? on : off;
}

// Why an index answer may differ from the scan's, or "" when nothing
// explains it.
std::string explain(const Probe &p, const Answer &index, const Answer &scan)
{
    const auto &a = index.top;
    const auto &b = scan.top;
    if (p.kind == KeyKind::Initials && p.keyword.size() == 1)
        return "single letter: the index takes the first 512 postings of the letter's two-letter keys in key order";
    if (p.kind == KeyKind::English && (a.size() == static_cast<size_t>(kTop) || b.size() == static_cast<size_t>(kTop)))
        return "English, more matches than the limit: the index fetches them in index-word order, not by value";
    // Equal values cut at the limit: everything above the lowest value agrees.
    if (a.size() == b.size() && !a.empty() && a.back().code == b.back().code) {
        std::vector<Found> above, aboveB;
        for (const Found &f : a)
            if (f.code > a.back().code) above.push_back(f);
        for (const Found &f : b)
            if (f.code > b.back().code) aboveB.push_back(f);
        if (above == aboveB) return "equal values cut at the limit";
    }
    std::vector<Found> onlyIndex, onlyScan;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyIndex));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyScan));
    if (p.kind == KeyKind::Initials) {
        // The scan takes initials found apart (below 10,000); the index only
        // adjacent ones, so what it adds ranks below the scan's last.
        const bool scatteredOnly =
            std::all_of(onlyScan.begin(), onlyScan.end(), [](const Found &f) { return f.code < 10000; });
        if (scatteredOnly && (onlyIndex.empty() || (!b.empty() && b.back().code < 10000)))
            return "initials found apart: the scan takes them, the index takes adjacent initials only";
        // Names holding ASCII symbols or Latin letters: the index's
        // first-letter string has no place for symbols and one letter per
        // Latin letter, the scan's initials differ there.
        auto symbols = [](const Found &f) {
            const std::u16string n = u16(f.name);
            return std::any_of(n.begin(), n.end(), [](char16_t c) { return c < 0x2E80; });
        };
        if (std::any_of(onlyScan.begin(), onlyScan.end(), symbols) ||
            std::any_of(onlyIndex.begin(), onlyIndex.end(), symbols))
            return "names with symbols or Latin letters: the first-letter places differ";
    }
    if (scan.result > POI_MAX_INDEXES)
        return "more than 512 candidates: each search cuts its candidate table by its own rule";
    return "";
}

TEST(PoiIdxSearch, IndexSearchesFindWhatTheScansFindOnTheBuildsData)
{
    ASSERT_TRUE(built(true).ok);
    ASSERT_TRUE(built(false).ok);
    const fs::path on = built(true).dir.path(), off = built(false).dir.path();
    ASSERT_TRUE(fs::exists(dataRoot(on) + "c370200/chn/poiidxchn.dat"));
    ASSERT_FALSE(fs::exists(dataRoot(off) + "c370200/chn/poiidxchn.dat"));
    const std::vector<places::Place> all = places::readPlaces(dataRoot(off));
    ASSERT_GT(all.size(), 1000u);
    const std::vector<Probe> probes = drawProbes(all, 1000);
    ASSERT_EQ(probes.size(), 1000u);
    const std::vector<Answer> indexed = runProbes(dataRoot(on), probes);
    const std::vector<Answer> scanned = runProbes(dataRoot(off), probes);

    std::map<std::string, int> kinds;
    int same = 0, found = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
        if (!scanned[i].top.empty()) ++found;
        if (indexed[i].top == scanned[i].top) {
            ++same;
            continue;
        }
        const std::string why = explain(probes[i], indexed[i], scanned[i]);
        ++kinds[why.empty() ? "unexplained" : why];
        if (!why.empty()) continue;
        std::string a, b;
        for (const Found &f : indexed[i].top) a += f.name + " " + std::to_string(f.code) + "; ";
        for (const Found &f : scanned[i].top) b += f.name + " " + std::to_string(f.code) + "; ";
        ADD_FAILURE() << "keyword \"" << utf8(probes[i].keyword) << "\" in " << probes[i].city << "\n  index: " << a
                      << "\n  scan:  " << b;
    }
    // The two searches count differently (the index its combined
    // entries, the scan its matches): differing counts show that the index
    // answered.
    std::map<KeyKind, int> counted;
    for (size_t i = 0; i < probes.size(); ++i)
        if (indexed[i].result != scanned[i].result) ++counted[probes[i].kind];
    std::printf("index against scan: %d of %zu keywords alike (%d found something); counts differ for %d Chinese, "
                "%d initials, %d English keywords\n",
                same, probes.size(), found, counted[KeyKind::Chinese], counted[KeyKind::Initials],
                counted[KeyKind::English]);
    for (const auto &[why, n] : kinds) std::printf("  %4d  %s\n", n, why.c_str());
    EXPECT_EQ(kinds.count("unexplained"), 0u);
    EXPECT_GT(found, 900) << "keywords drawn from names find them";
    // (English searches count their records, like the scan its matches,
    // when no more than the limit match.)
    EXPECT_GT(counted[KeyKind::Chinese] * counted[KeyKind::Initials], 0) << "the keywords went through the index";
}

// ---- Small data sets ----------------------------------------------------------------------------------

constexpr int32_t kGuangzhou = 440100;
constexpr int32_t kYuexiu = 440104;

pb::SourcePoi poi(const std::string &name, const std::string &english, int32_t x, int32_t y)
{
    pb::SourcePoi p;
    p.name = name;
    p.nameEn = english;
    p.category = 180200;
    p.at = {x * 10, y * 10};
    p.adcode = kYuexiu;
    return p;
}

bool writeModel(const fs::path &dir, const pb::SourceModel &model)
{
    pb::DatasetOptions options;
    options.admin = &adminTable();
    options.categories = &categoryList();
    std::string error;
    const bool ok = pb::writeDataset(dir.string(), model, options, nullptr, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

int32_t le32(const std::vector<char> &b, size_t at)
{
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b.at(at + static_cast<size_t>(k)));
    return static_cast<int32_t>(v);
}

void put32(std::vector<char> &b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b.at(at + static_cast<size_t>(k)) = static_cast<char>(v >> (8 * k));
}

// The file offset of a two-letter key's entry in the only city of a
// Chinese index file.
size_t pairEntryAt(const std::vector<char> &file, char first, char second)
{
    const size_t head = static_cast<size_t>(le32(file, POILIDX_PAIRS_AT + POILIDX_PAIR_HEAD_AT));
    const size_t table = static_cast<size_t>(le32(file, head + POILIDX_HEAD_OFFSET2_AT));
    return table + POILIDX_LETTER_BLOCK_BYTES * static_cast<size_t>(first - 'A') + POILIDX_ENTRY_BYTES +
           POILIDX_ENTRY_BYTES * static_cast<size_t>(second - 'A');
}

std::vector<char> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::vector<char> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 1,500 names beginning with the initials R M, then a posting entry of a POI
// past the city appended to that key's list: the name lengths of the
// listed POIs cannot be read. The search still ranks at most 1,024
// candidates, keeps the best 512 and delivers the limit's worth of them.
TEST(PoiIdxSearch, FailedNameLengthsStillCapTheCandidatesOfSeveralLetters)
{
    navi::test::PoiTestDir dir("poi_idx_f10");
    pb::SourceModel m;
    m.index = pb::IndexMode::On;
    pb::SourceCity &c = m.cities[kGuangzhou];
    c.adcode = kGuangzhou;
    constexpr int kNames = 1500;
    for (int i = 0; i < kNames; ++i)
        c.pois.push_back(poi("人民店" + std::to_string(i), "", 113200000 + 400 * (i % 40), 23100000 + 400 * (i / 40)));
    ASSERT_TRUE(writeModel(dir.path(), m));
    const std::string file = dataRoot(dir.path()) + "c440100/chn/poiidxchn.dat";
    std::vector<char> bytes = readFile(file);
    ASSERT_FALSE(bytes.empty());
    const size_t entry = pairEntryAt(bytes, 'R', 'M');
    const int32_t count = le32(bytes, entry);
    ASSERT_GE(count, kNames);
    const size_t last = static_cast<size_t>(le32(bytes, entry + 4)) + 4 * static_cast<size_t>(count - 1);
    put32(bytes, last, POILIDX_PY_POI_MASK | 63u << POILIDX_PY_POS_SHIFT);
    writeFile(file, bytes);

    Kernel k(dataRoot(dir.path()));
    ASSERT_TRUE(k.ok());
    ASSERT_EQ(poi_SetParam(POI_PARAM_LIMIT, 50), 0);
    EXPECT_EQ(k.search(u"rm", kGuangzhou), count);
    ASSERT_EQ(g_found.size(), 50u);
    for (const Found &f : g_found) {
        EXPECT_EQ(f.name.rfind("人民店", 0), 0u) << f.name;
        EXPECT_EQ(f.code, 20000 - static_cast<int32_t>(u16(f.name).size())) << f.name;
    }
}

pb::SourceModel smallCity()
{
    pb::SourceModel m;
    m.index = pb::IndexMode::On;
    pb::SourceCity &c = m.cities[kGuangzhou];
    c.adcode = kGuangzhou;
    const int32_t x = 113260000, y = 23120000;
    c.pois = {poi("人民公园", "People's Park", x, y), poi("人民医院", "People's Hospital", x + 2000, y),
              poi("第一人民医院", "First People's Hospital", x + 4000, y), poi("公园站", "Park Station", x + 6000, y)};
    return m;
}

std::multiset<std::string> foundNames()
{
    std::multiset<std::string> out;
    for (const Found &f : g_found) out.insert(f.name);
    return out;
}

// A damaged index: the city is still searched (by scanning its names) and
// one line on standard error says why.
TEST(PoiIdxSearch, AnIndexThatCannotBeReadLeavesTheCityToTheScan)
{
    struct Case {
        const char *what;
        void (*damage)(std::vector<char> &);
        const char *said;
    } cases[] = {
        {"a posting list past the file's end",
         [](std::vector<char> &b) { put32(b, pairEntryAt(b, 'R', 'M') + 4, static_cast<uint32_t>(b.size() + 4096)); },
         "cannot be read"},
        {"more than 500 cities", [](std::vector<char> &b) { put32(b, POILIDX_PAIR_COUNT_AT, 501); }, "is damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        navi::test::PoiTestDir dir("poi_idx_damaged");
        ASSERT_TRUE(writeModel(dir.path(), smallCity()));
        const std::string file = dataRoot(dir.path()) + "c440100/chn/poiidxchn.dat";
        std::vector<char> bytes = readFile(file);
        c.damage(bytes);
        writeFile(file, bytes);
        testing::internal::CaptureStderr();
        Kernel k(dataRoot(dir.path()));
        k.search(u"rm", kGuangzhou);
        const std::multiset<std::string> first = foundNames();
        k.search(u"rm", kGuangzhou);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(k.ok());
        const std::multiset<std::string> expected = {"人民公园", "人民医院", "第一人民医院"};
        EXPECT_EQ(first, expected);
        EXPECT_EQ(foundNames(), expected);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        k.search(u"人民", kGuangzhou);
        EXPECT_EQ(foundNames(), expected);
    }
}

struct Lit {
    std::string name;
    int32_t code = 0;
    int32_t highlight = 0;
    bool operator<(const Lit &o) const { return name < o.name; }
    bool operator==(const Lit &o) const { return name == o.name && code == o.code && highlight == o.highlight; }
};
std::vector<Lit> g_lit;

int32_t recordLit(void *results, int32_t count)
{
    const auto *r = static_cast<const tagVMPOIRESULT *>(results);
    for (int32_t i = 0; i < count; ++i)
        g_lit.push_back({places::utf8(r[i].stPoi.szName), r[i].stPoi.lMatchCode, r[i].stPoi.lHilightFlag});
    return count;
}

// First-pinyin records: 20,000 minus the name's length, the highlight on
// the matched characters with symbols skipped; a single letter takes the
// places where another letter follows it (its two-letter keys), not a
// letter that ends the name.
TEST(PoiIdxSearch, FirstPinyinRecordsSkipSymbolsInTheHighlightAndSingleLettersReadTheirPairs)
{
    navi::test::PoiTestDir dir("poi_idx_py");
    pb::SourceModel m;
    m.index = pb::IndexMode::On;
    pb::SourceCity &c = m.cities[kGuangzhou];
    c.adcode = kGuangzhou;
    const int32_t x = 113260000, y = 23120000;
    c.pois = {poi("人民公园", "", x, y), poi("A-B店", "", x + 2000, y), poi("园", "", x + 4000, y),
              poi("人民医院", "", x + 6000, y)};
    ASSERT_TRUE(writeModel(dir.path(), m));
    Kernel k(dataRoot(dir.path()));
    ASSERT_TRUE(k.ok());
    const struct {
        const char16_t *keyword;
        std::vector<Lit> expected;
    } cases[] = {
        // A, B, D: the hyphen takes no place, so the second letter is
        // character 2 of the name.
        {u"ab", {{"A-B店", 20000 - 4, 0b101}}},
        {u"bd", {{"A-B店", 20000 - 4, 0b1100}}},
        // Y is followed by a letter only in 人民医院 (Y Y); the Y that ends
        // 人民公园 and 园 has no two-letter key.
        {u"y", {{"人民医院", 20000 - 4, 0b100}}},
        {u"gy", {{"人民公园", 20000 - 4, 0b1100}}},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(utf8(cs.keyword));
        tagVMSEARCHCONDITION cond{};
        cond.lKind = POI_KIND_NAME;
        cond.lSubKind = POI_SUB_POI;
        cond.lAdminCode = kGuangzhou;
        std::u16string key(cs.keyword);
        std::vector<GCHAR> text(key.begin(), key.end());
        text.push_back(0);
        cond.pszKeyword = text.data();
        g_lit.clear();
        poi_SearchPOI(&cond, recordLit);
        std::sort(g_lit.begin(), g_lit.end());
        EXPECT_EQ(g_lit, cs.expected);
    }
}

// An English keyword whose word is an index word itself: when more than 512
// entries survive, the names that begin with it are taken first.
TEST(PoiIdxSearch, EnglishNamesBeginningWithTheKeywordComeFirstWhenMoreThan512Match)
{
    navi::test::PoiTestDir dir("poi_idx_eng");
    pb::SourceModel m;
    m.index = pb::IndexMode::On;
    pb::SourceCity &c = m.cities[kGuangzhou];
    c.adcode = kGuangzhou;
    // The names with the word later come first in the city's order.
    for (int i = 0; i < 300; ++i)
        c.pois.push_back(poi("动物园" + std::to_string(i), "Zoo Park " + std::to_string(i), 113260000 + 100 * i, 23120000));
    for (int i = 0; i < 300; ++i)
        c.pois.push_back(poi("公园" + std::to_string(i), "Park Zoo " + std::to_string(i), 113260000 + 100 * i, 23130000));
    ASSERT_TRUE(writeModel(dir.path(), m));
    Kernel k(dataRoot(dir.path()));
    ASSERT_TRUE(k.ok());
    ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, POI_LANG_ENGLISH), 0);
    EXPECT_EQ(k.search(u"park", kGuangzhou), POI_MAX_RESULTS);
    ASSERT_EQ(g_found.size(), static_cast<size_t>(POI_MAX_RESULTS));
    for (const Found &f : g_found) {
        EXPECT_EQ(f.name.rfind("Park Zoo ", 0), 0u) << f.name;
        EXPECT_EQ(f.code, 20000 - static_cast<int32_t>(f.name.size())) << f.name;
    }
}

// ---- Index predictions -----------------------------------------------------------------------------

// The names of one city as code points.
using Name = std::u32string;

Name codePoints(const std::string &s)
{
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    Name out;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(u.char32At(i)));
    return out;
}

// What follows the keyword in one name: each place of the keyword's last
// character that comes after a kept place of the character before it (the
// places of one character taken in turn against the kept places of the one
// before, each kept place used once). Adds the following characters'
// counts and returns the number of kept places.
int32_t followers(const Name &name, const Name &key, std::map<char16_t, int32_t> *next)
{
    std::vector<size_t> list;
    for (size_t p = 0; p < name.size(); ++p)
        if (name[p] == key[0]) list.push_back(p);
    std::vector<size_t> kept = list;
    for (size_t k = 1; k < key.size() && !list.empty(); ++k) {
        std::vector<size_t> out;
        kept.clear();
        size_t j = 0;
        for (size_t b = 0; b < name.size(); ++b) {
            if (name[b] != key[k]) continue;
            bool used = false;
            while (j < list.size() && b > list[j]) {
                out.push_back(b);
                used = true;
                ++j;
            }
            if (used) kept.push_back(b);
        }
        list = out;
    }
    if (list.empty()) return 0;
    for (size_t p : kept)
        if (p + 1 < name.size()) {
            const icu::UnicodeString u(static_cast<UChar32>(name[p + 1]));
            ++(*next)[u.charAt(0)];
        }
    return static_cast<int32_t>(list.size());
}

// A county's letter prediction counts the letters of its own names only,
// for a digit as for a letter, so that a total is never without letters.
TEST(PoiIdxPredict, ACountysLettersCountItsOwnNamesForDigitsAndLetters)
{
    navi::test::PoiTestDir dir("poi_idx_county");
    pb::SourceModel m;
    m.index = pb::IndexMode::On;
    pb::SourceCity &c = m.cities[kGuangzhou];
    c.adcode = kGuangzhou;
    const int32_t x = 113260000, y = 23120000;
    c.pois = {poi("1号店", "", x, y), poi("1路站", "", x + 2000, y), poi("人民公园", "", x + 4000, y),
              poi("人民路", "", x + 6000, y)};
    c.pois[1].adcode = 440105;
    c.pois[3].adcode = 440105;
    ASSERT_TRUE(writeModel(dir.path(), m));
    Kernel k(dataRoot(dir.path()));
    ASSERT_TRUE(k.ok());
    const struct {
        const char *keyword;
        int32_t area;
        int32_t total;
        std::map<char, int> letters;
    } cases[] = {
        {"1", kGuangzhou, 2, {{'H', 1}, {'L', 1}}},
        {"1", kYuexiu, 1, {{'H', 1}}},
        {"R", kGuangzhou, 2, {{'M', 2}}},
        {"RM", kGuangzhou, 2, {{'G', 1}, {'L', 1}}},
        {"RM", kYuexiu, 1, {{'G', 1}}},
        {"M", kYuexiu, 1, {{'G', 1}}},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(std::string(cs.keyword) + " in " + std::to_string(cs.area));
        std::vector<GCHAR> text(cs.keyword, cs.keyword + std::strlen(cs.keyword));
        text.push_back(0);
        tagVMSEARCHCONDITION cond{};
        cond.lKind = POI_KIND_NAME;
        cond.lSubKind = POI_SUB_POI;
        cond.lAdminCode = cs.area;
        cond.pszKeyword = text.data();
        int32_t count = -1;
        void *set = nullptr;
        EXPECT_EQ(poi_se_idx_GetChnNextLetterSet(&cond, &count, &set), cs.total);
        ASSERT_EQ(count, 26);
        const auto *e = static_cast<const tagVMNEXTCHAR *>(set);
        std::map<char, int> letters;
        for (int i = 0; i < 26; ++i) {
            EXPECT_EQ(e[i].wChar, 'A' + i);
            if (e[i].wCount != 0) letters[static_cast<char>(e[i].wChar)] = e[i].wCount;
        }
        EXPECT_EQ(letters, cs.letters);
    }
}

TEST(PoiIdxPredict, NextCharactersAreThoseThatFollowThePrefixInTheCitysNames)
{
    ASSERT_TRUE(built(true).ok);
    const fs::path on = built(true).dir.path();
    const std::vector<places::Place> all = places::readPlaces(dataRoot(on));
    ASSERT_FALSE(all.empty());
    std::map<int32_t, std::vector<Name>> names;
    for (const places::Place &p : all) names[p.city].push_back(codePoints(p.name));

    // 300 prefixes: a name's first one to three characters, or any
    // character pair of it.
    std::mt19937 rng(4141);
    struct Prefix {
        int32_t city;
        Name key;
    };
    std::vector<Prefix> prefixes;
    while (prefixes.size() < 300) {
        const places::Place &p = all[rng() % all.size()];
        const Name n = codePoints(p.name);
        if (n.empty() || !std::all_of(n.begin(), n.end(), [](char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }))
            continue;
        const size_t len = std::min<size_t>(1 + rng() % 3, n.size());
        const size_t from = prefixes.size() % 2 == 0 ? 0 : rng() % (n.size() - len + 1);
        prefixes.push_back({p.city, n.substr(from, len)});
    }

    Kernel k(dataRoot(on));
    ASSERT_TRUE(k.ok());
    int checked = 0;
    for (const Prefix &p : prefixes) {
        std::map<char16_t, int32_t> expected;
        int32_t total = 0;
        for (const Name &n : names[p.city]) total += followers(n, p.key, &expected);
        std::u16string key;
        for (char32_t c : p.key) key.push_back(static_cast<char16_t>(c));
        std::vector<GCHAR> text(key.begin(), key.end());
        text.push_back(0);
        tagVMSEARCHCONDITION c{};
        c.lKind = POI_KIND_NAME;
        c.lSubKind = POI_SUB_POI | POI_SUB_CHINESE;
        c.lAdminCode = p.city;
        c.pszKeyword = text.data();
        int32_t count = -1;
        void *set = nullptr;
        SCOPED_TRACE(utf8(key) + " in " + std::to_string(p.city));
        const int32_t got = poi_se_idx_GetChnNextCharSet(&c, &count, &set);
        EXPECT_EQ(got, total);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 512);
        const auto *entries = static_cast<const tagVMNEXTCHAR *>(set);
        std::map<char16_t, int32_t> seen;
        for (int32_t i = 0; i < count; ++i) {
            seen[entries[i].wChar] = entries[i].wCount;
            if (i > 0) {
                EXPECT_GE(entries[i - 1].wCount, entries[i].wCount) << "ordered by count";
            }
        }
        if (expected.size() <= 512) {
            EXPECT_EQ(seen, expected);
            ++checked;
        }
        // The same keyword again: the stored answer.
        int32_t again = -1;
        void *set2 = nullptr;
        EXPECT_EQ(poi_se_idx_GetChnNextCharSet(&c, &again, &set2), got);
        EXPECT_EQ(again, count);
        EXPECT_EQ(set2, set);
    }
    EXPECT_GT(checked, 250);

    // A character no name of the city holds: total 0, nothing cached.
    const std::vector<GCHAR> none = {0x9F98, 0};  // 龘
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_NAME;
    c.lSubKind = POI_SUB_POI | POI_SUB_CHINESE;
    c.lAdminCode = prefixes[0].city;
    c.pszKeyword = none.data();
    int32_t count = -1;
    void *set = nullptr;
    EXPECT_EQ(poi_se_idx_GetChnNextCharSet(&c, &count, &set), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(g_pstPoiInParams->lPredKeyLength, 0);
}

TEST(PoiIdxPredict, LettersAndWordsFollowTheKeywordInTheCitysNames)
{
    ASSERT_TRUE(built(true).ok);
    const fs::path on = built(true).dir.path();
    const std::vector<places::Place> all = places::readPlaces(dataRoot(on));
    ASSERT_FALSE(all.empty());
    // The city with the most places, its names' initials and English words.
    // (most places; English names of several words count double)
    std::map<int32_t, int> perCity;
    for (const places::Place &p : all) perCity[p.city] += p.english.find(' ') != std::string::npos ? 20 : 1;
    const int32_t city =
        std::max_element(perCity.begin(), perCity.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
    std::vector<std::string> initials;
    std::vector<std::vector<std::string>> words;
    bool plainInitials = true;
    for (const places::Place &p : all) {
        if (p.city != city) continue;
        const std::u16string n = u16(p.name);
        plainInitials = plainInitials && std::all_of(n.begin(), n.end(), cjk) && p.initials.size() == n.size();
        initials.push_back(p.initials);
        std::vector<std::string> w;
        std::string cur;
        for (char ch : p.english + " ") {
            if (ch == ' ') {
                if (!cur.empty()) w.push_back(cur.substr(0, 17));
                cur.clear();
            } else {
                cur.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
            }
        }
        words.push_back(w);
    }

    Kernel k(dataRoot(on));
    ASSERT_TRUE(k.ok());
    auto condition = [&](const std::vector<GCHAR> &text, int32_t sub) {
        tagVMSEARCHCONDITION c{};
        c.lKind = POI_KIND_NAME;
        c.lSubKind = sub;
        c.lAdminCode = city;
        c.pszKeyword = text.data();
        return c;
    };
    // Letters: 26 in letter order; a single letter's counts are the places
    // where a letter follows it in the names' first-letter strings.
    for (const char *key : {"Z", "S", "ZS", "B1", "7"}) {
        SCOPED_TRACE(key);
        std::vector<GCHAR> text(key, key + std::strlen(key));
        text.push_back(0);
        const tagVMSEARCHCONDITION c = condition(text, POI_SUB_POI);
        int32_t count = -1;
        void *set = nullptr;
        const int32_t total = poi_se_idx_GetChnNextLetterSet(&c, &count, &set);
        ASSERT_EQ(count, 26);
        const auto *e = static_cast<const tagVMNEXTCHAR *>(set);
        std::map<char, int> expected;
        int32_t sum = 0;
        for (int i = 0; i < 26; ++i) {
            EXPECT_EQ(e[i].wChar, 'A' + i);
            sum += e[i].wCount;
        }
        if (std::strlen(key) == 1 && key[0] >= 'A' && plainInitials) {
            for (const std::string &s : initials)
                for (size_t p = 0; p + 1 < s.size(); ++p)
                    if (s[p] == key[0] && s[p + 1] >= 'A' && s[p + 1] <= 'Z') ++expected[s[p + 1]];
            for (int i = 0; i < 26; ++i) EXPECT_EQ(e[i].wCount, expected[static_cast<char>('A' + i)]) << char('A' + i);
            EXPECT_EQ(total, sum);
        }
    }
    // Words: a keyword word and a space predicts the words that follow the
    // city's English words beginning with it.
    ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, POI_LANG_ENGLISH), 0);
    int compared = 0;
    for (const auto &w : words) {
        if (w.size() < 2 || compared >= 20) continue;
        const std::string first = w[0];
        if (!std::all_of(first.begin(), first.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }))
            continue;
        std::map<std::string, int32_t> expected;
        int32_t insertions = 0;
        for (const auto &n : words)
            for (size_t i = 0; i + 1 < n.size(); ++i)
                if (n[i].rfind(first, 0) == 0) {
                    ++expected[n[i + 1]];
                    ++insertions;
                }
        if (insertions >= 1000 || expected.size() > 200) continue;
        std::vector<GCHAR> text(first.begin(), first.end());
        text.push_back(0);
        const tagVMSEARCHCONDITION c = condition(text, POI_SUB_POI);
        g_pstPoiInParams->lTrailingSpace = 1;
        int32_t count = -1;
        void *set = nullptr;
        SCOPED_TRACE(first);
        const int32_t total = poi_se_idx_GetEngNextCharSet(&c, &count, &set);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 200);
        std::map<std::string, int32_t> seen;
        const auto *e = static_cast<const tagVMNEXTWORD *>(set);
        int32_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            std::u16string t;
            for (const GCHAR *u = e[i].szWord; *u != 0; ++u) t.push_back(static_cast<char16_t>(*u));
            std::string lower = utf8(t);
            for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            seen[lower] += e[i].lCount;
            sum += e[i].lCount;
            if (i > 0) {
                EXPECT_GE(e[i - 1].lCount, e[i].lCount);
            }
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(total, sum);
        ++compared;
    }
    EXPECT_GE(compared, 5);
}

}  // namespace
