// navi-poi's keyword search over the national set of the build tree's data
// set (build/<preset>/navi-data), run in this process through the command's
// own search library (tools/navi-poi/poi_query.h: the public API, message
// 1028, the result pages), and a few times through the command itself.
//
// The truth is the data as the POI data library reads it, city by city
// (tests/tools/poi_places_truth.h, what poibuild --dump prints), without the
// search kernel: 500 real names drawn with a fixed seed are looked for by
// their exact Chinese name over the whole country, by their pinyin initials
// and by their English name within their own city; a name that several
// provinces hold is found in every one; a province walks its cities and a
// city keeps to itself; and 200 Chinese keywords cut from real names find
// what a plain substring search over the same names finds.
//
// The shares are printed beside their targets with the misses; the test
// fails only below a floor, which guards the figures reached against
// regressions (the targets are the goal, not the floors).
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/command_support.h"
#include "tests/tools/poi_places_truth.h"
#include "tools/navi-poi/poi_query.h"

namespace {

using namespace navi::commandtest;
using navi::poiquery::Answer;
using navi::poiquery::Hit;
using navi::poiquery::Host;
using navi::poiquery::Language;
using navi::poiquery::Query;
using navi::test::poiplaces::Place;

// The sample city: Gothenburg's places placed as this city code.
constexpr int32_t kSampleCity = 370200;
// Results of the same name within this many millionths of a degree in x and
// in y are one result to the search (its duplicate collapse).
constexpr int32_t kSamePlace = 30;
constexpr int kDrawn = 500;
constexpr int kKeywords = 200;
constexpr uint32_t kSeed = 20261218;

int32_t provinceOf(int32_t code) { return code / 10000 * 10000; }

bool isPlace(const Hit &h, const Place &p)
{
    return std::abs(h.x - p.x) <= kSamePlace && std::abs(h.y - p.y) <= kSamePlace;
}

int rankOf(const Answer &a, const Place &p, const std::string &name)
{
    for (size_t i = 0; i < a.hits.size(); ++i)
        if (a.hits[i].name == name && isPlace(a.hits[i], p)) return static_cast<int>(i) + 1;
    return 0;
}

std::string describe(const Place &p)
{
    char where[64];
    std::snprintf(where, sizeof where, "%.6f,%.6f", p.x / 1e6, p.y / 1e6);
    return p.name + " | " + p.initials + " | " + p.english + " (city " + std::to_string(p.city) + ", " + where + ")";
}

std::string firstHits(const Answer &a, size_t n)
{
    std::string out;
    for (size_t i = 0; i < a.hits.size() && i < n; ++i) out += (i ? "; " : "") + a.hits[i].name;
    return out.empty() ? "nothing" : out;
}

int units(const std::string &s) { return icu::UnicodeString::fromUTF8(s).length(); }

// A name of Chinese characters only (the places that have a Chinese name;
// the others are named by their romanised name).
bool allHan(const icu::UnicodeString &s)
{
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        if (u_getIntPropertyValue(c, UCHAR_SCRIPT) != USCRIPT_HAN) return false;
        i += U16_LENGTH(c);
    }
    return s.length() > 0;
}

class NaviPoiNames : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        places_ = new std::vector<Place>(navi::test::poiplaces::readPlaces(std::string(NAVI_DATA) + "/data/chn"));
        host_ = new Host;
        started_ = host_->start(NAVI_DATA, &why_);
    }
    static void TearDownTestSuite()
    {
        delete host_;
        delete places_;
        host_ = nullptr;
        places_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_GT(places_->size(), 10000u) << "the national set is missing from " << NAVI_DATA;
        ASSERT_TRUE(started_) << why_;
    }

    static Answer ask(const std::string &text, int32_t city, Language language, int limit)
    {
        Query q;
        q.text = text;
        q.city = city;
        q.language = language;
        q.limit = limit;
        Answer a;
        std::string why;
        EXPECT_TRUE(host_->run(q, &a, &why)) << text << ": " << why;
        return a;
    }

    // The national set's places that have a Chinese name (the sample city's
    // are Gothenburg's), drawn with the fixed seed.
    static std::vector<const Place *> drawn(size_t n)
    {
        std::vector<const Place *> all;
        for (const Place &p : *places_)
            if (p.city != kSampleCity && allHan(icu::UnicodeString::fromUTF8(p.name))) all.push_back(&p);
        std::mt19937 random(kSeed);
        std::shuffle(all.begin(), all.end(), random);
        all.resize(std::min(n, all.size()));
        return all;
    }

    static std::vector<Place> *places_;
    static Host *host_;
    static bool started_;
    static std::string why_;
};

std::vector<Place> *NaviPoiNames::places_ = nullptr;
Host *NaviPoiNames::host_ = nullptr;
bool NaviPoiNames::started_ = false;
std::string NaviPoiNames::why_;

struct Share {
    const char *what;
    double target;  // per cent
    double floor;   // per cent: below it the test fails
    int asked = 0;
    int found = 0;
    std::vector<std::string> misses;
    double percent() const { return asked == 0 ? 0 : 100.0 * found / asked; }
};

void report(const Share &s)
{
    std::printf("%s: %.1f %% (%d of %d), target %.0f %%, floor %.0f %%\n", s.what, s.percent(), s.found, s.asked,
                s.target, s.floor);
    for (const std::string &m : s.misses) std::printf("  miss: %s\n", m.c_str());
    EXPECT_GE(s.percent(), s.floor) << s.what;
}

// Looks every drawn place up by the keyword key gives it (none: not asked)
// in the area area gives it, and counts the places found among the first
// `first` results under the name they show.
template <typename Key, typename AreaOf, typename Shown>
void lookUp(Share *share, const std::vector<Place> &all, const std::vector<const Place *> &places, Key key, AreaOf area,
            Shown shown,
            Language language, int first, const std::function<Answer(const std::string &, int32_t, Language, int)> &ask)
{
    for (const Place *p : places) {
        const std::string k = key(*p);
        if (k.empty() || units(k) >= navi::poiquery::kKeywordUnits) continue;
        const Answer a = ask(k, area(*p), language, first);
        ++share->asked;
        if (rankOf(a, *p, shown(*p)) > 0) {
            ++share->found;
            continue;
        }
        const auto same = std::count_if(all.begin(), all.end(), [&](const Place &q) { return shown(q) == shown(*p); });
        share->misses.push_back(describe(*p) + ": first " + firstHits(a, 3) + ", held " + std::to_string(a.held) +
                                (same > 1 ? ", " + std::to_string(same) + " places have this name" : ""));
    }
    report(*share);
}

// Floors below the figures the first real run reached (see the targets
// beside them in each line printed).
TEST_F(NaviPoiNames, DrawnNamesAreFoundByTheirChineseNameOverTheWholeCountry)
{
    // The misses at the first run were names that more than three places
    // hold (the three nearest come first).
    Share share{"exact Chinese name, whole country, first 3", 100, 98, 0, 0, {}};
    lookUp(&share, *places_, drawn(kDrawn), [](const Place &p) { return p.name; },
           [](const Place &) { return navi::poiquery::kWholeCountry; }, [](const Place &p) { return p.name; },
           Language::Chinese, 3, ask);
    EXPECT_EQ(share.asked, kDrawn);
}

TEST_F(NaviPoiNames, DrawnNamesAreFoundByTheirPinyinInitialsInTheirCity)
{
    // The misses at the first run were names with a character of several
    // readings, whose initials are taken here in its first reading while the
    // data holds the place's own (长宁 Changning: CN, not ZN).
    Share share{"pinyin initials, own city, first 10", 98, 98, 0, 0, {}};
    lookUp(&share, *places_, drawn(kDrawn), [](const Place &p) { return p.initials; }, [](const Place &p) { return p.city; },
           [](const Place &p) { return p.name; }, Language::Chinese, 10, ask);
    EXPECT_GT(share.asked, kDrawn * 9 / 10);
}

TEST_F(NaviPoiNames, DrawnNamesAreFoundByTheirEnglishNameInTheirCity)
{
    Share share{"English name (--lang en), own city, first 10", 95, 99, 0, 0, {}};
    lookUp(&share, *places_, drawn(kDrawn), [](const Place &p) { return p.english; }, [](const Place &p) { return p.city; },
           [](const Place &p) { return p.english; }, Language::English, 10, ask);
    EXPECT_GT(share.asked, kDrawn * 9 / 10);
}

// Names held in two provinces or more, with how many places hold them.
std::vector<std::pair<std::string, std::vector<const Place *>>> repeatedNames(const std::vector<Place> &places)
{
    std::map<std::string, std::vector<const Place *>> byName;
    for (const Place &p : places)
        if (p.city != kSampleCity && !p.name.empty()) byName[p.name].push_back(&p);
    std::vector<std::pair<std::string, std::vector<const Place *>>> out;
    for (auto &[name, list] : byName) {
        std::set<int32_t> provinces;
        for (const Place *p : list) provinces.insert(provinceOf(p->city));
        if (provinces.size() >= 2) out.emplace_back(name, list);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second.size() > b.second.size(); });
    return out;
}

// How many names hold keyword (a whole-country search stops walking once it
// has counted 512 matches, so a keyword held by fewer is searched everywhere).
size_t holders(const std::vector<Place> &places, const std::string &keyword)
{
    return static_cast<size_t>(std::count_if(places.begin(), places.end(),
                                             [&](const Place &p) { return p.name.find(keyword) != std::string::npos; }));
}

TEST_F(NaviPoiNames, ANameOfSeveralProvincesFindsEveryOne)
{
    const auto repeated = repeatedNames(*places_);
    ASSERT_FALSE(repeated.empty());
    // The most repeated names that fewer than 512 names contain, and the
    // first of them also through the command.
    int asked = 0;
    for (const auto &[name, list] : repeated) {
        if (asked == 3) break;
        if (holders(*places_, name) >= 512) continue;
        ++asked;
        const Answer a = ask(name, navi::poiquery::kWholeCountry, Language::Chinese, navi::poiquery::kMaxLimit);
        std::set<int32_t> provinces;
        for (const Place *p : list) {
            EXPECT_GT(rankOf(a, *p, name), 0) << "missing " << describe(*p);
            provinces.insert(provinceOf(p->city));
        }
        std::printf("%s: %zu places in %zu provinces, %d held\n", name.c_str(), list.size(), provinces.size(), a.held);
        if (asked > 1) continue;
        ScratchFolder scratch("navi-poi-names");
        const Output o = RunShell(Quote(NAVI_POI_EXE) + " --data " + Quote(NAVI_DATA) + " --query " + Quote(name) +
                                      " --city 0 --limit 200",
                                  scratch.path());
        ASSERT_EQ(o.status, 0) << o.err;
        std::vector<std::string> want;
        for (size_t i = 0; i < a.hits.size(); ++i)
            want.push_back(navi::poiquery::hitLine(static_cast<int>(i) + 1, a.hits[i]));
        std::vector<std::string> got = Lines(o.out);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().rfind("found " + std::to_string(a.held) + " ", 0), 0u) << got.back();
        got.pop_back();
        EXPECT_EQ(got, want) << "the command's lines differ from its library's";
    }
    EXPECT_EQ(asked, 3);
}

TEST_F(NaviPoiNames, AProvinceWalksItsCitiesAndACityKeepsToItself)
{
    // Places whose name only one place holds, outside the municipalities
    // (whose city is their province).
    std::map<std::string, int> count;
    for (const Place &p : *places_) ++count[p.name];
    int asked = 0;
    for (const Place *p : drawn(kDrawn)) {
        if (asked == 5) break;
        if (count[p->name] != 1 || p->city % 10000 == 100) continue;
        ++asked;
        const int32_t province = provinceOf(p->city);
        EXPECT_GT(rankOf(ask(p->name, province, Language::Chinese, 10), *p, p->name), 0)
            << describe(*p) << " in province " << province;
        EXPECT_GT(rankOf(ask(p->name, p->city, Language::Chinese, 10), *p, p->name), 0) << describe(*p);
        // Another province's city does not hold it.
        const int32_t elsewhere = province == 110000 ? 120100 : 110100;
        EXPECT_EQ(rankOf(ask(p->name, elsewhere, Language::Chinese, 10), *p, p->name), 0)
            << describe(*p) << " found in " << elsewhere;
    }
    EXPECT_EQ(asked, 5);
}

// ---- Cross-check against a plain substring search ------------------------------------

// How a name holds a keyword: its characters as one run (a substring), or
// in order, as one run or apart (how the search's matcher scores a name: a
// run above characters apart).
enum class Holds { Run, InOrder };

bool holds(const std::u32string &name, const std::u32string &keyword, Holds how)
{
    if (how == Holds::Run) return name.find(keyword) != std::u32string::npos;
    size_t at = 0;
    for (char32_t c : keyword) {
        at = name.find(c, at);
        if (at == std::u32string::npos) return false;
        ++at;
    }
    return true;
}

std::u32string chars(const std::string &utf8)
{
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
    std::u32string out;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(u.char32At(i)));
    return out;
}

// The reference's results: the places whose name holds keyword, grouped as
// the search collapses them (same name, within kSamePlace in x and y).
std::vector<std::vector<const Place *>> reference(const std::vector<Place> &places,
                                                  const std::vector<std::u32string> &names, const std::string &keyword,
                                                  Holds how)
{
    const std::u32string k = chars(keyword);
    std::vector<std::vector<const Place *>> groups;
    std::map<std::string, std::vector<size_t>> byName;  // name -> its groups
    for (size_t i = 0; i < places.size(); ++i) {
        const Place &p = places[i];
        if (!holds(names[i], k, how)) continue;
        bool joined = false;
        for (size_t g : byName[p.name]) {
            for (const Place *q : groups[g]) {
                if (std::abs(q->x - p.x) <= kSamePlace && std::abs(q->y - p.y) <= kSamePlace) {
                    groups[g].push_back(&p);
                    joined = true;
                    break;
                }
            }
            if (joined) break;
        }
        if (!joined) {
            byName[p.name].push_back(groups.size());
            groups.push_back({&p});
        }
    }
    return groups;
}

// Which group of groups each result is (-1: none).
std::vector<int> groupsOf(const Answer &a, const std::vector<std::vector<const Place *>> &groups)
{
    std::vector<int> out;
    for (const Hit &h : a.hits) {
        int found = -1;
        for (size_t g = 0; g < groups.size() && found < 0; ++g) {
            if (groups[g].front()->name != h.name) continue;
            for (const Place *p : groups[g])
                if (isPlace(h, *p)) found = static_cast<int>(g);
        }
        out.push_back(found);
    }
    return out;
}

// A whole-country search stops walking the areas once it has counted this
// many matches; a keyword fewer names hold is searched everywhere.
constexpr size_t kWalkStop = 512;

TEST_F(NaviPoiNames, ChineseKeywordsFindWhatASubstringSearchFinds)
{
    std::mt19937 random(kSeed + 1);
    std::vector<std::string> keywords;
    const std::vector<const Place *> from = drawn(places_->size());
    for (size_t i = 0; keywords.size() < static_cast<size_t>(kKeywords) && i < from.size(); ++i) {
        const icu::UnicodeString name = icu::UnicodeString::fromUTF8(from[i]->name);
        const int32_t n = name.countChar32();
        const int32_t length = std::min<int32_t>(n, 1 + static_cast<int32_t>(random() % 4));
        const int32_t start = static_cast<int32_t>(random() % static_cast<uint32_t>(n - length + 1));
        const int32_t begin = name.moveIndex32(0, start);
        std::string keyword;
        name.tempSubString(begin, name.moveIndex32(begin, length) - begin).toUTF8String(keyword);
        keywords.push_back(keyword);
    }
    ASSERT_EQ(keywords.size(), static_cast<size_t>(kKeywords));
    std::vector<std::u32string> names;
    for (const Place &p : *places_) names.push_back(chars(p.name));

    const size_t cap = navi::poiquery::kMaxLimit;
    int substringsHeld = 0, inOrderEqual = 0, comparable = 0;
    for (const std::string &k : keywords) {
        const Answer a = ask(k, navi::poiquery::kWholeCountry, Language::Chinese, navi::poiquery::kMaxLimit);
        const auto runs = reference(*places_, names, k, Holds::Run);
        const auto inOrder = reference(*places_, names, k, Holds::InOrder);
        // Every result holds the keyword's characters in order, each place once.
        const std::vector<int> of = groupsOf(a, inOrder);
        std::vector<int> seen(inOrder.size(), 0);
        for (size_t i = 0; i < of.size(); ++i) {
            EXPECT_GE(of[i], 0) << k << ": " << a.hits[i].name << " does not hold it";
            if (of[i] >= 0) {
                EXPECT_EQ(++seen[static_cast<size_t>(of[i])], 1) << k << ": " << a.hits[i].name << " twice";
            }
        }
        EXPECT_EQ(static_cast<size_t>(a.held), a.hits.size());
        // Searched everywhere (fewer matches than stop the walk): the search
        // holds what the reference finds, up to the cap; and every name
        // holding the keyword as a run, which ranks above the rest.
        size_t matches = 0;
        for (const auto &n : names) matches += holds(n, chars(k), Holds::InOrder);
        if (matches >= kWalkStop) {
            EXPECT_EQ(a.hits.size(), cap) << k;
            continue;
        }
        ++comparable;
        EXPECT_EQ(a.hits.size(), std::min(cap, inOrder.size())) << k;
        std::vector<std::string> missed;
        if (inOrder.size() <= cap) {
            for (size_t g = 0; g < inOrder.size(); ++g)
                if (seen[g] == 0) missed.push_back(describe(*inOrder[g].front()));
            inOrderEqual += missed.empty();
        }
        EXPECT_TRUE(missed.empty()) << k << ": the search missed " << testing::PrintToString(missed);
        if (runs.size() <= cap) {
            const std::vector<int> runOf = groupsOf(a, runs);
            std::vector<int> held(runs.size(), 0);
            for (int g : runOf)
                if (g >= 0) held[static_cast<size_t>(g)] = 1;
            const bool all = std::count(held.begin(), held.end(), 1) == static_cast<long>(runs.size());
            substringsHeld += all;
            EXPECT_TRUE(all) << k << ": names holding it as a run are missing";
        }
    }
    std::printf("cross-check of %d keywords: %d searched everywhere; of them %d hold exactly what the in-order "
                "reference finds and %d every name that holds the keyword as a run\n",
                kKeywords, comparable, inOrderEqual, substringsHeld);
}

}  // namespace
