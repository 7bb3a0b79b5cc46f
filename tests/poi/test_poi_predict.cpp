// The POI kernel's input prediction over data sets written by poibuild's
// data-set writer from source models made here: which characters,
// first-pinyin letters or English words may follow what the user typed, in
// POI names, road names, crossings and house numbers, and the city picker's
// area search and next-character set.
//
// Every expectation is computed in the test from the fixture's own names
// (the characters that follow the keyword where it first fits into a name,
// one count per name) or worked by hand from them, never from what the
// kernel chose on the way.
#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/poi/poi_kernel.h"
#include "Engine/poi/poi_se_nextchar.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poil.h"
#include "tests/poi/poi_test_dir.h"
#include "tests/poi/poi_test_sources.h"
#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_dataset.h"
#include "tools/poibuild/poibuild_source.h"

namespace {

namespace pb = navi::poibuild;
using navi::test::adminTable;
using navi::test::categoryList;
using navi::test::u16;

constexpr uint32_t kGuangzhou = 440100;
constexpr uint32_t kYuexiu = 440104;
constexpr uint32_t kHaizhu = 440105;
constexpr int32_t kNotPredictable = -1;

std::string utf8(const std::u16string &s)
{
    std::string out;
    icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
    return out;
}

// A data set of the model, the data library and the kernel started on it.
class Kernel {
public:
    explicit Kernel(const pb::SourceModel &model, const navi::mapdb::AdminNames &admin = adminTable())
        : dir_("poi_predict")
    {
        pb::DatasetOptions options;
        options.admin = &admin;
        options.categories = &categoryList();
        std::string error;
        ok_ = pb::writeDataset(dir_.path().string(), model, options, nullptr, &error);
        EXPECT_TRUE(ok_) << error;
        if (!ok_) return;
        const std::string root = pb::dataRoot(dir_.path().string());
        tagPOILINITPARAM p{};
        for (size_t i = 0; i < root.size() && i + 1 < POIL_PATH_UNITS; ++i) p.szRootPath[i] = static_cast<GCHAR>(root[i]);
        p.lLanguage = POIL_LANG_SIMPLIFIED;
        const int32_t library = poil_Init(&p);
        const int32_t kernel = library > 0 ? poi_Init() : -1;
        ok_ = library > 0 && kernel == 0;
        EXPECT_TRUE(ok_) << "library " << library << ", kernel " << kernel;
    }
    ~Kernel()
    {
        poi_Uninit();
        poil_Uninit();
    }
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;
    bool ok() const { return ok_; }

private:
    navi::test::PoiTestDir dir_;
    bool ok_ = false;
};

// What a prediction answered: its total and its set, as text -> count.
struct Answer {
    int32_t total = 0;
    int32_t count = 0;
    bool hasSet = false;
    std::vector<std::pair<std::u16string, int32_t>> order;  // as handed out
    std::map<std::u16string, int32_t> set;                  // entries with a count
    bool operator==(const Answer &o) const { return total == o.total && count == o.count && set == o.set; }
};

std::ostream &operator<<(std::ostream &os, const Answer &a)
{
    os << "total " << a.total << ", " << a.count << " entries:";
    for (const auto &[t, c] : a.order) os << " " << utf8(t) << "=" << c;
    return os;
}

// Asks the kernel API (kind 1, the sub-kind, an area) for the next
// characters or, english, words.
Answer predict(const std::u16string &keyword, int32_t subKind, int32_t adcode, bool english = false)
{
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_NAME;
    c.lSubKind = subKind;
    c.lAdminCode = adcode;
    std::vector<GCHAR> text(keyword.begin(), keyword.end());
    text.push_back(0);
    c.pszKeyword = text.data();
    Answer a;
    void *set = nullptr;
    a.total = english ? poi_GetNextEngCharSet(&c, &a.count, &set) : poi_GetNextCharSet(&c, &a.count, &set);
    a.hasSet = set != nullptr;
    for (int32_t i = 0; set != nullptr && i < a.count; ++i) {
        std::u16string t;
        int32_t n = 0;
        if (english) {
            const auto &w = static_cast<const tagVMNEXTWORD *>(set)[i];
            for (const GCHAR *u = w.szWord; *u != 0; ++u) t.push_back(static_cast<char16_t>(*u));
            n = w.lCount;
        } else {
            const auto &e = static_cast<const tagVMNEXTCHAR *>(set)[i];
            t.push_back(static_cast<char16_t>(e.wChar));
            n = e.wCount;
        }
        a.order.emplace_back(t, n);
        if (n != 0) a.set[t] += n;
    }
    return a;
}

void forgetCache()
{
    g_pstPoiInParams->lPredKeyLength = 0;
    g_pstPoiInParams->lPredAdCode = 0;
    g_pstPoiInParams->lPredSubKind = 0;
}

// The independent reference: the keyword's units found in order in each
// name, each where it first fits after the previous one; a name that holds
// them all counts once, and the unit after the last one found is counted.
struct Truth {
    int32_t total = 0;
    std::map<std::u16string, int32_t> set;
};

Truth follow(const std::vector<std::u16string> &names, const std::u16string &key)
{
    Truth t;
    for (const std::u16string &name : names) {
        size_t at = 0, found = 0;
        for (char16_t k : key) {
            const size_t p = name.find(k, at);
            if (p == std::u16string::npos) break;
            at = p + 1;
            ++found;
        }
        if (found != key.size()) continue;
        ++t.total;
        if (at < name.size()) ++t.set[name.substr(at, 1)];
    }
    return t;
}

// A source POI: name, initials (worked by hand), English name, county.
struct Named {
    const char *name;
    const char *initials;
    const char *english;
    uint32_t county;
};

const Named kPois[] = {
    {"人民公园", "RMGY", "Renmin Park", kYuexiu},
    {"人民医院", "RMYY", "Renmin Hospital", kYuexiu},
    {"人民桥", "RMQ", "Renmin Bridge", kHaizhu},
    {"新人民广场", "XRMGC", "New Renmin Square", kHaizhu},
    {"人民公社旧址", "RMGSJZ", "Renmin Commune Site", kYuexiu},
    {"工人文化宫", "GRWHG", "Workers Palace", kYuexiu},
    {"公园前", "GYQ", "Gongyuanqian", kHaizhu},
    {"民生银行", "MSYH", "Minsheng Bank", kHaizhu},
    {"人民路小学", "RMLXX", "Renmin Road School", kYuexiu},
};

// Roads of the fixture; crossings (road, other road) stored under the
// first road; house numbers along 解放北路.
struct NamedRoad {
    const char *name;
    const char *initials;
    const char *english;
};
const NamedRoad kRoads[] = {
    {"环市东路", "HSDL", "Huanshi East Road"},  {"环市西路", "HSXL", "Huanshi West Road"},
    {"解放北路", "JFBL", "Jiefang North Road"}, {"解放南路", "JFNL", "Jiefang South Road"},
    {"东风路", "DFL", "Dongfeng Road"},
};
const std::pair<uint32_t, uint32_t> kCrossings[] = {{0, 2}, {0, 4}, {1, 3}, {2, 4}};
const char *const kHouses[][2] = {{"12号", "12"}, {"15号", "15"}, {"3号", "3"}};
constexpr uint32_t kHouseRoad = 2;

pb::SourceModel guangzhou()
{
    pb::SourceModel m;
    m.index = pb::IndexMode::Off;
    pb::SourceCity &c = m.cities[kGuangzhou];
    c.adcode = kGuangzhou;
    int32_t i = 0;
    for (const Named &n : kPois) {
        pb::SourcePoi p;
        p.name = n.name;
        p.nameEn = n.english;
        p.category = 180200;
        p.at = {(113200000 + 3000 * i) * 10, (23100000 + 2000 * i) * 10};
        p.adcode = n.county;
        c.pois.push_back(p);
        ++i;
    }
    i = 0;
    for (const NamedRoad &r : kRoads) {
        pb::SourceRoad road;
        road.name = r.name;
        road.nameEn = r.english;
        road.lines.push_back({{(113250000 + 5000 * i) * 10, 23150000 * 10}, {(113250000 + 5000 * i) * 10, 23160000 * 10}});
        c.roads.push_back(road);
        ++i;
    }
    i = 0;
    for (const auto &[a, b] : kCrossings) {
        pb::SourceCrossing x;
        x.roadA = a;
        x.roadB = b;
        x.at = {(113300000 + 4000 * i) * 10, 23140000 * 10};
        x.name = std::string(kRoads[a].name) + "-" + kRoads[b].name;
        c.crossings.push_back(x);
        ++i;
    }
    i = 0;
    for (const auto &h : kHouses) {
        pb::SourceHouse house;
        house.number = h[0];
        house.numberEn = h[1];
        house.at = {(113260000 + 1000 * i) * 10, 23155000 * 10};
        c.roads[kHouseRoad].houses.push_back(house);
        ++i;
    }
    return m;
}

std::vector<std::u16string> poiNames(uint32_t county, bool initials)
{
    std::vector<std::u16string> out;
    for (const Named &n : kPois)
        if (county == 0 || n.county == county) out.push_back(u16(initials ? n.initials : n.name));
    return out;
}

std::vector<std::u16string> roadNames(bool initials)
{
    std::vector<std::u16string> out;
    for (const NamedRoad &r : kRoads) out.push_back(u16(initials ? r.initials : r.name));
    return out;
}

class PoiPredict : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel_ = std::make_unique<Kernel>(guangzhou());
        ASSERT_TRUE(kernel_->ok());
    }
    void TearDown() override { kernel_.reset(); }
    static void english(bool on) { ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, on ? POI_LANG_ENGLISH : POI_LANG_SIMPLIFIED), 0); }

    std::unique_ptr<Kernel> kernel_;
};

// ---- POI names: relations of the cache ---------------------------------------------------

// A word typed key by key and deleted back: every step (appending or
// deleting one character on the cached answer) gives what a fresh
// prediction gives, and both what the names hold; in the city and in a
// county, by characters and by first-pinyin letters.
TEST_F(PoiPredict, TypingAndDeletingMatchesAFreshPredictionAndTheNames)
{
    struct Case {
        const char *word;
        bool pinyin;
        uint32_t area;
    };
    const Case cases[] = {
        {"人民公园", false, kGuangzhou}, {"人民公社", false, kYuexiu}, {"人民医院", false, kGuangzhou},
        {"RMGY", true, kGuangzhou},     {"RMGS", true, kYuexiu},     {"GRW", true, kGuangzhou},
    };
    for (const Case &c : cases) {
        const std::u16string word = u16(c.word);
        std::vector<std::u16string> path;
        for (size_t n = 1; n <= word.size(); ++n) path.push_back(word.substr(0, n));
        for (size_t n = word.size() - 1; n >= 1; --n) path.push_back(word.substr(0, n));
        const int32_t sub = c.pinyin ? POI_SUB_POI | POI_SUB_PINYIN : POI_SUB_POI | POI_SUB_CHINESE;
        forgetCache();
        std::vector<Answer> typed;
        for (const std::u16string &k : path) typed.push_back(predict(k, sub, static_cast<int32_t>(c.area)));
        for (size_t i = 0; i < path.size(); ++i) {
            const std::string where = std::string(c.word) + " step " + std::to_string(i) + " " + utf8(path[i]);
            forgetCache();
            const Answer fresh = predict(path[i], sub, static_cast<int32_t>(c.area));
            EXPECT_EQ(typed[i], fresh) << where;
            const Truth t = follow(poiNames(c.area == kGuangzhou ? 0 : c.area, c.pinyin), path[i]);
            EXPECT_EQ(fresh.total, t.total) << where;
            EXPECT_EQ(fresh.set, t.set) << where << ": " << fresh;
        }
    }
}

TEST_F(PoiPredict, CharactersComeMostFrequentFirstAndTheSameKeywordIsServedAgain)
{
    const Answer a = predict(u"人", POI_SUB_POI, kGuangzhou);
    const Truth t = follow(poiNames(0, false), u"人");
    ASSERT_EQ(a.total, t.total);
    EXPECT_EQ(a.set, t.set);
    EXPECT_EQ(a.count, static_cast<int32_t>(t.set.size()));
    for (size_t i = 1; i < a.order.size(); ++i) EXPECT_GE(a.order[i - 1].second, a.order[i].second) << a;
    EXPECT_EQ(a.order.front(), (std::pair<std::u16string, int32_t>{u"民", 6}));
    // The same keyword again: the same answer.
    EXPECT_EQ(predict(u"人", POI_SUB_POI, kGuangzhou), a);
}

// The letter set always has the 26 letters in order, zeros included.
TEST_F(PoiPredict, LettersAreTheAlphabetInOrder)
{
    for (const char16_t *k : {u"R", u"RM", u"Z", u"RMGYX"}) {
        const Answer a = predict(k, POI_SUB_POI, kGuangzhou);
        ASSERT_EQ(a.count, 26) << utf8(k);
        for (int i = 0; i < 26; ++i) EXPECT_EQ(a.order[i].first, std::u16string(1, static_cast<char16_t>(u'A' + i)));
        const Truth t = follow(poiNames(0, true), k);
        EXPECT_EQ(a.total, t.total) << utf8(k);
        EXPECT_EQ(a.set, t.set) << utf8(k);
    }
}

// ---- Roads, crossings, house numbers ---------------------------------------------------

TEST_F(PoiPredict, RoadNamesByCharactersAndLetters)
{
    for (const char *k : {"环市", "解放", "路", "东", "环路", "西北"}) {
        const Answer a = predict(u16(k), POI_SUB_ROAD, kGuangzhou);
        const Truth t = follow(roadNames(false), u16(k));
        EXPECT_EQ(a.total, t.total) << k;
        EXPECT_EQ(a.set, t.set) << k;
    }
    for (const char *k : {"HS", "JF", "L", "DF"}) {
        const Answer a = predict(u16(k), POI_SUB_ROAD, kGuangzhou);
        const Truth t = follow(roadNames(true), u16(k));
        EXPECT_EQ(a.count, 26) << k;
        EXPECT_EQ(a.total, t.total) << k;
        EXPECT_EQ(a.set, t.set) << k;
    }
}

// Worked from kRoads and kCrossings (crossings listed under their first road).
TEST_F(PoiPredict, CrossingKeywords)
{
    struct Case {
        const char *keyword;
        int32_t total;
        std::map<std::u16string, int32_t> set;
    };
    const Case cases[] = {
        // The road typed in full, with a hyphen or without: the first
        // characters of the roads that cross it.
        {"环市东路-", 2, {{u"解", 1}, {u"东", 1}}},
        {"环市东路", 2, {{u"解", 1}, {u"东", 1}}},
        // A road half typed: what follows, as often as the road has crossings.
        {"环市", 3, {{u"东", 2}, {u"西", 1}}},
        // Into the crossing road's name.
        {"环市东路解", 1, {{u"放", 1}}},
        {"环市东路-东风", 1, {{u"路", 1}}},
        {"解放北路-东", 1, {{u"风", 1}}},
        {"长安街-", 0, {}},
    };
    for (const Case &c : cases) {
        const Answer a = predict(u16(c.keyword), POI_SUB_CROSSING, kGuangzhou);
        EXPECT_EQ(a.total, c.total) << c.keyword;
        EXPECT_EQ(a.set, c.set) << c.keyword << ": " << a;
    }
    // First pinyin: the road typed in full offers the crossing roads'
    // initials; with a hyphen, the crossing road's initials follow.
    const Answer full = predict(u"HSDL", POI_SUB_CROSSING, kGuangzhou);
    EXPECT_EQ(full.total, 2);
    EXPECT_EQ(full.set, (std::map<std::u16string, int32_t>{{u"J", 1}, {u"D", 1}}));
    const Answer hyphen = predict(u"HSDL-", POI_SUB_CROSSING, kGuangzhou);
    EXPECT_EQ(hyphen.total, 2);
    EXPECT_EQ(hyphen.set, (std::map<std::u16string, int32_t>{{u"J", 1}, {u"D", 1}}));
}

TEST_F(PoiPredict, HouseNumberKeywords)
{
    struct Case {
        const char *keyword;
        int32_t total;
        std::map<std::u16string, int32_t> set;
    };
    const Case cases[] = {
        {"解放北路", 3, {{u"1", 2}, {u"3", 1}}},  // the road in full: the numbers' first characters
        {"解放", 3, {{u"北", 3}}},                // only the road with house numbers, weighted
        {"解放北路1", 2, {{u"2", 1}, {u"5", 1}}}, // into the numbers
        {"解放北路3", 1, {{u"号", 1}}},
        {"东风路", 0, {}},                         // no house numbers
    };
    for (const Case &c : cases) {
        const Answer a = predict(u16(c.keyword), POI_SUB_HOUSE, kGuangzhou);
        EXPECT_EQ(a.total, c.total) << c.keyword;
        EXPECT_EQ(a.set, c.set) << c.keyword << ": " << a;
    }
    // House numbers are not predicted from pinyin initials.
    EXPECT_EQ(predict(u"JFBL", POI_SUB_HOUSE, kGuangzhou).total, kNotPredictable);
}

// ---- English ----------------------------------------------------------------------------

TEST_F(PoiPredict, EnglishWords)
{
    english(true);
    struct Case {
        int32_t sub;
        const char *keyword;
        std::map<std::u16string, int32_t> set;
    };
    const Case cases[] = {
        // The word being typed, completed; a trailing space asks for the next.
        {POI_SUB_POI, "renm", {{u"Renmin", 6}}},
        {POI_SUB_POI, "renmin ", {{u"Park", 1}, {u"Hospital", 1}, {u"Bridge", 1}, {u"Square", 1}, {u"Commune", 1}, {u"Road", 1}}},
        {POI_SUB_POI, "min", {{u"Minsheng", 1}}},
        {POI_SUB_ROAD, "huanshi", {{u"Huanshi", 2}}},
        {POI_SUB_ROAD, "huanshi ", {{u"East", 1}, {u"West", 1}}},
        {POI_SUB_ROAD, "jiefang s", {{u"South", 1}}},
        // Crossings: the road, then the roads that cross it.
        {POI_SUB_CROSSING, "huanshi east road-", {{u"Jiefang", 1}, {u"Dongfeng", 1}}},
        {POI_SUB_CROSSING, "huanshi east road-dong", {{u"Dongfeng", 1}}},
        {POI_SUB_CROSSING, "huan", {{u"Huanshi", 2}}},
        // House numbers: a number joined with its road; a road name alone
        // completes only roads that have house numbers.
        {POI_SUB_HOUSE, "1", {{u"12", 1}, {u"15", 1}}},
        {POI_SUB_HOUSE, "12 jie", {{u"Jiefang", 1}}},
        {POI_SUB_HOUSE, "jiefang", {{u"Jiefang", 1}}},
        {POI_SUB_HOUSE, "dongfeng", {}},
    };
    for (const Case &c : cases) {
        const Answer a = predict(u16(c.keyword), c.sub, kGuangzhou, true);
        EXPECT_EQ(a.set, c.set) << c.sub << " " << c.keyword << ": " << a;
        int32_t sum = 0;
        for (const auto &[w, n] : a.order) sum += n;
        EXPECT_EQ(a.total, sum) << c.keyword;  // the total is what the entries add up to
    }
    english(false);
    // English asked for in a Chinese setting.
    for (int32_t sub : {POI_SUB_POI, POI_SUB_ROAD, POI_SUB_CROSSING, POI_SUB_HOUSE})
        EXPECT_EQ(predict(u"ren", sub, kGuangzhou, true).total, kNotPredictable) << sub;
}

// The word key of a text position: the word holding it, or the word after
// it; 0 separates words; at most four dictionary indexes, the first on top.
TEST(PoiPredictWordKey, WordAtOrAfterAPosition)
{
    const uint16_t text[] = {5, 5, 5, 0, 7, 7, 0, 0, 9, 8, 7, 6, 4, 0};
    const int32_t n = static_cast<int32_t>(std::size(text));
    struct Case {
        int32_t position, trailing;
        uint64_t key;
    };
    const Case cases[] = {
        {1, 0, uint64_t{5} << 48},
        {0, 1, uint64_t{7} << 48},
        {5, 0, uint64_t{7} << 48},
        {4, 1, (uint64_t{9} << 48) | (uint64_t{8} << 32) | (uint64_t{7} << 16) | 6},
        {12, 0, (uint64_t{9} << 48) | (uint64_t{8} << 32) | (uint64_t{7} << 16) | 6},
        {3, 0, uint64_t{7} << 48},  // a separator: the word after it
        {10, 1, 0},                 // no word after the last
        {-1, 0, 0},
        {n, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(poi_se_GetEnMatchWordIdx(c.position, text, n, c.trailing), c.key) << c.position << "/" << c.trailing;
}

// ---- Availability, refusals and bad input ------------------------------------------------

TEST_F(PoiPredict, AvailabilityAndRefusals)
{
    constexpr int32_t kNo = POI_SE_FAILURE;
    struct Case {
        int32_t kind, sub, code, want;
    };
    const Case cases[] = {
        {POI_KIND_NAME, POI_SUB_POI, kGuangzhou, 0}, {POI_KIND_NAME, POI_SUB_ROAD, kGuangzhou, 0},
        {POI_KIND_NAME, POI_SUB_CROSSING, kGuangzhou, 0}, {POI_KIND_NAME, POI_SUB_HOUSE, kGuangzhou, 0},
        {POI_KIND_NAME, POI_SUB_ADAREA, 0, 0},       {POI_KIND_ADDRESS, POI_SUB_ADAREA, 0, kNo},
        {POI_KIND_NAME, POI_SUB_POI, 440000, kNo},   {POI_KIND_NAME, POI_SUB_POI, 0, kNo},
        {POI_KIND_ADDRESS, POI_SUB_POI, kGuangzhou, kNo}, {POI_KIND_NAME, 32, kGuangzhou, kNo},
    };
    for (const Case &c : cases) EXPECT_EQ(poi_IsValidGetNextCharSet(c.kind, c.sub, c.code), c.want) << c.kind << "/" << c.sub << "/" << c.code;
    english(true);
    EXPECT_EQ(poi_IsValidGetNextCharSet(POI_KIND_NAME, POI_SUB_POI, kGuangzhou), kNo);
    english(false);

    // A province or no area: not predictable.
    EXPECT_EQ(predict(u"人", POI_SUB_POI, 440000).total, kNotPredictable);
    EXPECT_EQ(predict(u"人", POI_SUB_POI, 0).total, kNotPredictable);
    EXPECT_EQ(predict(u"人", 32, kGuangzhou).total, kNotPredictable);
}

TEST_F(PoiPredict, BadKeywordsGiveNothing)
{
    const std::u16string tooLong(64, u'人');
    const std::u16string tooLongLatin(64, u'r');
    for (int32_t sub : {POI_SUB_POI, POI_SUB_ROAD, POI_SUB_CROSSING, POI_SUB_HOUSE, POI_SUB_ADAREA}) {
        for (const std::u16string &k : {tooLong, tooLongLatin, std::u16string(u"人r"), std::u16string(u"r人")}) {
            const Answer a = predict(k, sub, kGuangzhou);
            EXPECT_EQ(a.total, 0) << sub << " " << utf8(k);
            EXPECT_EQ(a.count, 0) << sub << " " << utf8(k);
        }
    }
    english(true);
    for (int32_t sub : {POI_SUB_POI, POI_SUB_ROAD, POI_SUB_CROSSING, POI_SUB_HOUSE}) {
        const Answer a = predict(tooLongLatin, sub, kGuangzhou, true);
        EXPECT_EQ(a.total, 0) << sub;
        EXPECT_EQ(a.count, 0) << sub;
    }
}

// ---- The city picker ---------------------------------------------------------------------

bool municipality(uint32_t code)
{
    return code == 110000 || code == 120000 || code == 310000 || code == 500000 || code == 710000 || code == 810000 ||
           code == 820000;
}

bool regionOutside(uint32_t code) { return code == 710000 || code == 810000 || code == 820000; }

// The areas the picker offers, from the admin table itself: provinces and
// the cities of provinces that are not municipalities (a grouping record
// carries its province's name).
std::map<int32_t, std::u16string> pickerAreas(const navi::mapdb::AdminNames &admin, bool outside)
{
    std::map<int32_t, std::u16string> out;
    for (const auto &[code, name] : admin) {
        if (code % 10000 == 0) {
            if (!regionOutside(code) || outside) out[static_cast<int32_t>(code)] = u16(name);
            continue;
        }
        const uint32_t province = code / 10000 * 10000;
        if (code % 100 != 0 || municipality(province) || admin.count(province) == 0) continue;
        const bool grouping = name == "市辖区" || name == "县" || name.find("直辖") != std::string::npos;
        out[static_cast<int32_t>(code)] = u16(grouping ? admin.at(province) : name);
    }
    return out;
}

std::map<int32_t, std::u16string> searchAreas(const std::u16string &keyword, std::vector<int32_t> *order = nullptr)
{
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_NAME;
    c.lSubKind = POI_SUB_ADAREA;
    std::vector<GCHAR> text(keyword.begin(), keyword.end());
    text.push_back(0);
    c.pszKeyword = text.data();
    tagVMADAREA *list = nullptr;
    const int32_t n = poi_SearchAdarea(&c, &list);
    std::map<int32_t, std::u16string> out;
    for (int32_t i = 0; i < n && list != nullptr; ++i) {
        std::u16string name;
        for (const GCHAR *u = list[i].szName; *u != 0; ++u) name.push_back(static_cast<char16_t>(*u));
        out[list[i].lAdminCode] = name;
        if (order != nullptr) order->push_back(list[i].lAdminCode);
    }
    return out;
}

TEST_F(PoiPredict, CityPickerByCharacters)
{
    const auto areas = pickerAreas(adminTable(), false);
    for (const char *k : {"青", "青岛", "州", "江西", "南京"}) {
        const std::u16string key = u16(k);
        std::map<int32_t, std::u16string> want;
        std::vector<std::u16string> names;
        for (const auto &[code, name] : areas)
            if (follow({name}, key).total == 1) {
                want[code] = name;
                names.push_back(name);
            }
        EXPECT_EQ(searchAreas(key), want) << k;
        // The characters that can follow, one count per area.
        const Answer a = predict(key, POI_SUB_ADAREA, 0);
        const Truth t = follow(names, key);
        EXPECT_EQ(a.total, t.total) << k;
        EXPECT_EQ(a.set, t.set) << k << ": " << a;
    }
}

TEST_F(PoiPredict, CityPickerWholeCountryMunicipalitiesAndRegions)
{
    // The initials of the whole country list it first; its next letter is G.
    std::vector<int32_t> order;
    const auto qg = searchAreas(u"QG", &order);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(qg.at(0), u"全国");
    const Answer q = predict(u"Q", POI_SUB_ADAREA, 0);
    ASSERT_EQ(q.count, 26);
    EXPECT_GE(q.set.at(u"G"), 1);
    const Answer none = predict(u"QQQQ", POI_SUB_ADAREA, 0);
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.count, 26);
    EXPECT_TRUE(none.set.empty());

    // A municipality is listed itself, its districts not.
    const auto beijing = searchAreas(u"北京");
    EXPECT_EQ(beijing.count(110000), 1u);
    for (const auto &[code, name] : beijing) EXPECT_TRUE(code / 10000 != 11 || code == 110000) << code;
    EXPECT_TRUE(searchAreas(u"东城区").empty());
}

TEST(PoiPredictPicker, RegionFlagHidesTheRegionsOutsideTheMainlandList)
{
    navi::mapdb::AdminNames admin = adminTable();
    admin[810000] = "香港特别行政区";
    admin[810100] = "香港岛";
    admin[820000] = "澳门特别行政区";
    pb::SourceModel m = guangzhou();
    Kernel k(m, admin);
    ASSERT_TRUE(k.ok());
    ASSERT_EQ(poi_GetParam(POI_PARAM_REGION), POI_REGION_HIDDEN);
    EXPECT_TRUE(searchAreas(u"特别行政区").empty());
    EXPECT_EQ(predict(u"特别", POI_SUB_ADAREA, 0).total, 0);
    ASSERT_EQ(poi_SetParam(POI_PARAM_REGION, POI_REGION_SHOWN), 0);
    const auto shown = searchAreas(u"特别行政区");
    EXPECT_EQ(shown, (std::map<int32_t, std::u16string>{{810000, u"香港特别行政区"}, {820000, u"澳门特别行政区"}}));
    EXPECT_EQ(predict(u"特别", POI_SUB_ADAREA, 0).set, (std::map<std::u16string, int32_t>{{u"行", 2}}));
}

// Far more areas than the list holds: it stops at 512, best first.
TEST(PoiPredictPicker, TheListNeverPasses512)
{
    navi::mapdb::AdminNames admin;
    for (uint32_t p = 13; p < 23; ++p) {
        admin[p * 10000] = "测验省" + std::to_string(p);
        for (uint32_t c = 1; c <= 60; ++c) admin[p * 10000 + c * 100] = "测验市" + std::to_string(p * 100 + c);
    }
    pb::SourceModel m;
    pb::SourceCity &city = m.cities[130100];
    city.adcode = 130100;
    pb::SourcePoi poi;
    poi.name = "测验点";
    poi.category = 180200;
    poi.at = {1145000000, 380000000};
    poi.adcode = 130100;
    city.pois.push_back(poi);
    Kernel k(m, admin);
    ASSERT_TRUE(k.ok());
    std::vector<int32_t> order;
    const auto all = searchAreas(u"测验", &order);
    EXPECT_EQ(order.size(), 512u);
    // Shorter names score higher: the ten provinces come first.
    ASSERT_GE(order.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(order[i] % 10000, 0) << i;
    const Answer a = predict(u"测验", POI_SUB_ADAREA, 0);
    EXPECT_EQ(a.total, 610);
    EXPECT_EQ(a.set, (std::map<std::u16string, int32_t>{{u"省", 10}, {u"市", 600}}));
}

}  // namespace
