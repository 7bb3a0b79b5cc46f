// The POI kernel's searches end to end over data sets written by poibuild's
// data-set writer from source models made here: the name search by Chinese
// keyword, pinyin initials and English words, the area walks (whole
// country, a province, a city, a county), the search by id, and the
// post-processing (duplicate collapse, subway demotion, the second pass).
// Every expected value is worked by hand from the source records: a
// contiguous match scores 20,000 minus the name's length, a scattered one
// 10,000 minus it.
#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/poi/poi_kernel.h"
#include "Engine/poi/poi_se_search.h"
#include "Engine/poi/poi_se_state.h"
#include "Engine/poi/poil.h"
#include "Engine/poi/poil_area_layout.h"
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

constexpr uint32_t kBeijing = 110100;
constexpr uint32_t kGuangzhou = 440100;
constexpr uint32_t kShenzhen = 440300;
constexpr int32_t kGuangdong = 440000;
constexpr uint32_t kYuexiu = 440104;
constexpr uint32_t kHaizhu = 440105;

std::string utf8(const std::u16string &s)
{
    std::string out;
    icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
    return out;
}

// A POI of a source city: name, English name, category, place (millionths
// of a degree), county.
pb::SourcePoi poi(const std::string &name, const std::string &english, int32_t category, int32_t x, int32_t y,
                  uint32_t county)
{
    pb::SourcePoi p;
    p.name = name;
    p.nameEn = english;
    p.category = category;
    p.at = {x * 10, y * 10};  // the source's ten-millionths
    p.adcode = county;
    return p;
}

// What a search delivered, record by record.
struct Found {
    std::string name;
    int32_t matchCode = 0;
    int32_t adcode = 0;
    int32_t category = 0;
    uint32_t mesh = 0;
    uint32_t id = 0;
};

std::vector<Found> g_found;
int32_t g_batches = 0;

int32_t record(void *results, int32_t count)
{
    ++g_batches;
    const auto *r = static_cast<const tagVMPOIRESULT *>(results);
    for (int32_t i = 0; i < count; ++i) {
        std::u16string name;
        for (const GCHAR *c = r[i].stPoi.szName; *c != 0; ++c) name.push_back(static_cast<char16_t>(*c));
        g_found.push_back({utf8(name), r[i].stPoi.lMatchCode, r[i].stPoi.lAdminCode, r[i].stPoi.lCategory,
                           r[i].stPoi.stObjectID.unMeshID, r[i].stPoi.stObjectID.unObjectID});
    }
    return count;
}

// A data set of the model, the data library and the kernel started on it.
class Kernel {
public:
    explicit Kernel(const pb::SourceModel &model, const navi::mapdb::AdminNames &admin = adminTable())
        : dir_("poi_name")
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

    // A name search (kind 1, sub-kind 1) in an area; the kernel's result.
    int32_t search(const std::string &keyword, int32_t adcode, void (*progress)() = nullptr)
    {
        tagVMSEARCHCONDITION c{};
        c.lKind = POI_KIND_NAME;
        c.lSubKind = POI_SUB_POI;
        c.lAdminCode = adcode;
        const std::u16string k = u16(keyword);
        std::vector<GCHAR> text(k.begin(), k.end());
        text.push_back(0);
        c.pszKeyword = text.data();
        c.pfnProgress = progress;
        return run(c);
    }
    int32_t run(tagVMSEARCHCONDITION &c)
    {
        g_found.clear();
        g_batches = 0;
        return poi_SearchPOI(&c, record);
    }

private:
    navi::test::PoiTestDir dir_;
    bool ok_ = false;
};

std::multiset<std::pair<std::string, int32_t>> namesAndCodes()
{
    std::multiset<std::pair<std::string, int32_t>> out;
    for (const Found &f : g_found) out.insert({f.name, f.matchCode});
    return out;
}

std::multiset<std::string> names()
{
    std::multiset<std::string> out;
    for (const Found &f : g_found) out.insert(f.name);
    return out;
}

// Guangzhou's POIs, spread so that no two are near: names with 人民
// contiguous, scattered and absent, English names, counties.
pb::SourceModel guangzhou()
{
    pb::SourceModel m;
    m.index = pb::IndexMode::Off;
    pb::SourceCity &c = m.cities[kGuangzhou];
    c.adcode = kGuangzhou;
    const int32_t x = 113260000, y = 23120000;
    c.pois = {
        poi("人民公园", "People's Park", 180200, x, y, kYuexiu),
        poi("人民医院", "People's Hospital", 200100, x + 2000, y, kYuexiu),
        poi("第一人民医院", "First People's Hospital", 200100, x + 4000, y, kHaizhu),
        poi("人和民居", "Renhe Residence", 110100, x + 6000, y, kHaizhu),
        poi("公园", "Park", 180200, x + 8000, y, kHaizhu),
        poi("公园站", "Park Station", 150200, x + 10000, y, kHaizhu),
    };
    return m;
}

// ---- Name search ---------------------------------------------------------------------------

struct NameCase {
    const char *what;
    int32_t language;
    const char *keyword;
    std::multiset<std::pair<std::string, int32_t>> expected;
};

// With name indexes written or not: the index searches find what the scans
// find, except that initials must be adjacent in the index.
class PoiNameSearchIndexed : public ::testing::TestWithParam<pb::IndexMode> {};

TEST_P(PoiNameSearchIndexed, KeywordInitialsAndEnglishWordsFindAndScoreTheCityNames)
{
    pb::SourceModel model = guangzhou();
    model.index = GetParam();
    Kernel k(model);
    ASSERT_TRUE(k.ok());
    const std::vector<NameCase> cases = {
        {"Chinese: three contiguous, one scattered", POI_LANG_SIMPLIFIED, "人民",
         {{"人民公园", 19996}, {"人民医院", 19996}, {"第一人民医院", 19994}, {"人和民居", 9996}}},
        {"Chinese: a keyword longer than every name", POI_LANG_SIMPLIFIED, "人民公园人民医院", {}},
        {"Chinese: one name", POI_LANG_SIMPLIFIED, "公园站", {{"公园站", 19997}}},
        // The scan takes initials found apart (scattered, 10,000 minus the
        // length); the index takes adjacent initials only.
        {"initials, upper or lower case", POI_LANG_SIMPLIFIED, "rm",
         GetParam() == pb::IndexMode::On
             ? std::multiset<std::pair<std::string, int32_t>>{{"人民公园", 19996}, {"人民医院", 19996},
                                                              {"第一人民医院", 19994}}
             : std::multiset<std::pair<std::string, int32_t>>{
                   {"人民公园", 19996}, {"人民医院", 19996}, {"第一人民医院", 19994}, {"人和民居", 9996}}},
        {"initials of one name", POI_LANG_SIMPLIFIED, "RMGY", {{"人民公园", 19996}}},
        // Names lower-cased and matched word by word; the station category
        // gains 100,000 in English.
        {"English word", POI_LANG_ENGLISH, "Park",
         {{"People's Park", 20000 - 13}, {"Park", 20000 - 4}, {"Park Station", 100000 + 20000 - 12}}},
        {"English words in order", POI_LANG_ENGLISH, "people hospital",
         {{"People's Hospital", 10000 - 17}, {"First People's Hospital", 10000 - 23}}},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, c.language), 0);
        const int32_t n = k.search(c.keyword, kGuangzhou);
        EXPECT_EQ(namesAndCodes(), c.expected);
        EXPECT_EQ(n, static_cast<int32_t>(c.expected.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(IndexOffAndOn, PoiNameSearchIndexed, ::testing::Values(pb::IndexMode::Off, pb::IndexMode::On));

TEST(PoiNameSearch, ACountyAreaKeepsItsOwnRecordsAndTheLimitCutsWhatIsDelivered)
{
    Kernel k(guangzhou());
    ASSERT_TRUE(k.ok());
    k.search("人民", kYuexiu);
    EXPECT_EQ(names(), (std::multiset<std::string>{"人民公园", "人民医院"}));
    k.search("人民", kHaizhu);
    EXPECT_EQ(names(), (std::multiset<std::string>{"第一人民医院", "人和民居"}));
    // The limit keeps the best: 0 delivers nothing though the matches count.
    ASSERT_EQ(poi_SetParam(POI_PARAM_LIMIT, 2), 0);
    EXPECT_EQ(k.search("人民", kGuangzhou), 4);
    std::vector<int32_t> codes;
    for (const Found &f : g_found) codes.push_back(f.matchCode);
    EXPECT_EQ(codes, (std::vector<int32_t>{19996, 19996}));
    ASSERT_EQ(poi_SetParam(POI_PARAM_LIMIT, 0), 0);
    EXPECT_EQ(k.search("人民", kGuangzhou), 4);
    EXPECT_TRUE(g_found.empty());
    EXPECT_EQ(g_batches, 0);
}

// The keyword analysis's bonuses, set as the condition check leaves them: a
// name holding the area text before the keyword gains 10,000, the preferred
// category 100,000; a keyword of two tokens ("广州 人民公园") searches the
// rest in the named area with the area text as the prefix.
TEST(PoiNameSearch, AreaPrefixAndPreferredCategoryAddTheirBonuses)
{
    pb::SourceModel model = guangzhou();
    model.cities[kGuangzhou].pois.push_back(poi("广州人民公园", "", 180200, 113300000, 23150000, kYuexiu));
    Kernel k(model);
    ASSERT_TRUE(k.ok());
    const GCHAR keyword[] = {u'人', u'民', 0};
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_NAME;
    c.lSubKind = POI_SUB_POI | POI_SUB_CHINESE;
    c.lAdminCode = static_cast<int32_t>(kGuangzhou);
    c.pszKeyword = keyword;
    tagPOIINPARAMS &in = *g_pstPoiInParams;
    in.lAreaPrefix = 1;
    const GCHAR area[] = {u'第', u'一', 0};
    std::copy(area, area + 3, in.szAreaText);
    in.lPreferCategory = 200100;
    g_found.clear();
    ASSERT_EQ(poi_SetParam(POI_PARAM_RUN, POI_RUN_GOING), 0);
    EXPECT_EQ(poi_se_SearchPoiNameByKeyWord(&c, record), 5);
    EXPECT_EQ(namesAndCodes(), (std::multiset<std::pair<std::string, int32_t>>{{"人民公园", 19996},
                                                                            {"人民医院", 100000 + 19996},
                                                                            {"第一人民医院", 110000 + 19994},
                                                                            {"人和民居", 9996},
                                                                            {"广州人民公园", 19994}}));
    // Through the condition check.
    k.search("广州 人民公园", 0);
    EXPECT_EQ(namesAndCodes(),
              (std::multiset<std::pair<std::string, int32_t>>{{"人民公园", 19996}, {"广州人民公园", 10000 + 19994}}));
}

TEST(PoiNameSearch, AKeywordThatBeginsWithTheCityIsSearchedAgainWithoutIt)
{
    Kernel k(guangzhou());
    ASSERT_TRUE(k.ok());
    // "广州人民公园" matches no name; the second pass searches "人民公园" and
    // reports it halved less 63.
    const int32_t n = k.search("广州人民公园", kGuangzhou);
    EXPECT_EQ(namesAndCodes(), (std::multiset<std::pair<std::string, int32_t>>{{"人民公园", 19996 / 2 - 63}}));
    EXPECT_EQ(n, 1);
}

// A city too large for one scan of its names (150,000 POIs, no index) is
// searched mesh by mesh: the same names found as in a small city, and a
// keyword every name holds stops after the mesh in which the matches pass
// 512.
TEST(PoiNameSearch, ALargeCityIsSearchedMeshByMesh)
{
    pb::SourceModel m;
    m.index = pb::IndexMode::Off;
    pb::SourceCity &c = m.cities[kBeijing];
    c.adcode = kBeijing;
    constexpr int kShops = 150000;
    constexpr int kColumns = 500;
    for (int i = 0; i < kShops; ++i)
        c.pois.push_back(poi("店" + std::to_string(i), "", 110200, 116000000 + (i % kColumns) * 400,
                             39500000 + (i / kColumns) * 400, kBeijing));
    c.pois.push_back(poi("人民公园", "People's Park", 180200, 116000100, 39500100, kBeijing));
    c.pois.push_back(poi("人民医院", "People's Hospital", 200100, 116190100, 39610100, kBeijing));
    c.pois.push_back(poi("人和民居", "Renhe Residence", 110100, 116100100, 39600100, kBeijing));
    Kernel k(m);
    ASSERT_TRUE(k.ok());
    EXPECT_EQ(k.search("人民", static_cast<int32_t>(kBeijing)), 3);
    EXPECT_EQ(namesAndCodes(), (std::multiset<std::pair<std::string, int32_t>>{
                                   {"人民公园", 19996}, {"人民医院", 19996}, {"人和民居", 9996}}));
    EXPECT_EQ(g_batches, 3);  // one report per mesh with matches
    EXPECT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, POI_LANG_ENGLISH), 0);
    EXPECT_EQ(k.search("hospital", static_cast<int32_t>(kBeijing)), 1);
    EXPECT_EQ(names(), (std::multiset<std::string>{"People's Hospital"}));
    EXPECT_EQ(poi_SetParam(POI_PARAM_LANGUAGE, POI_LANG_SIMPLIFIED), 0);
    const int32_t n = k.search("店", static_cast<int32_t>(kBeijing));
    EXPECT_GT(n, 512);
    EXPECT_LT(n, kShops);
    ASSERT_FALSE(g_found.empty());
    for (const Found &f : g_found) EXPECT_EQ(f.mesh, g_found.front().mesh);
}

// ---- Area walks -------------------------------------------------------------------------

// The same temple in three cities of two provinces.
pb::SourceModel temples()
{
    pb::SourceModel m;
    m.index = pb::IndexMode::Off;
    for (auto [code, x, y] : {std::tuple{kBeijing, 116400000, 39900000}, std::tuple{kGuangzhou, 113260000, 23120000},
                              std::tuple{kShenzhen, 114050000, 22540000}}) {
        pb::SourceCity &c = m.cities[code];
        c.adcode = code;
        c.pois = {poi("白云寺", "Baiyun Temple", 180500, x, y, code), poi("花园", "Garden", 180200, x + 5000, y, code)};
    }
    return m;
}

int g_progress = 0;
void countProgress() { ++g_progress; }
void stopAfterFirstArea()
{
    ++g_progress;
    poi_SetParam(POI_PARAM_RUN, POI_RUN_STOP);
}

TEST(PoiAreaWalk, CountryProvinceAndCityWalksSearchTheirAreasAndStopOnAbort)
{
    Kernel k(temples());
    ASSERT_TRUE(k.ok());
    std::multiset<int32_t> cities;
    auto cityCodes = [] {
        std::multiset<int32_t> out;
        for (const Found &f : g_found) out.insert(f.adcode / 100 * 100);
        return out;
    };
    g_progress = 0;
    EXPECT_EQ(k.search("白云寺", 0, countProgress), 3);
    // A municipality's records carry the municipality's own code.
    EXPECT_EQ(cityCodes(), (std::multiset<int32_t>{110000, 440100, 440300}));
    EXPECT_GT(g_progress, 3);  // every area walked, with or without data
    EXPECT_EQ(k.search("白云寺", kGuangdong), 2);
    EXPECT_EQ(cityCodes(), (std::multiset<int32_t>{440100, 440300}));
    EXPECT_EQ(k.search("白云寺", kShenzhen), 1);
    EXPECT_EQ(cityCodes(), (std::multiset<int32_t>{440300}));
    // A stop between areas ends the walk: no further area, no further progress.
    g_progress = 0;
    k.search("白云寺", 0, stopAfterFirstArea);
    EXPECT_EQ(g_progress, 1);
    EXPECT_LE(g_found.size(), 1u);
    // Kinds and sub-kinds without a search.
    tagVMSEARCHCONDITION c{};
    c.lKind = POI_KIND_ID;
    c.lSubKind = POI_SUB_ROAD;
    EXPECT_EQ(k.run(c), 0);
    c.lKind = POI_KIND_NAME;
    c.lSubKind = 16;
    c.lAdminCode = static_cast<int32_t>(kGuangzhou);
    EXPECT_EQ(poi_se_SearchRegionPOI(&c, record), 0);
}

// The regions outside the mainland's list (here a city of 710000 added to
// the admin table) are walked only with region flag 1.
TEST(PoiAreaWalk, HiddenRegionsAreWalkedOnlyWhenShown)
{
    navi::mapdb::AdminNames admin = adminTable();
    admin[710000] = "台湾省";
    admin[710100] = "台北市";
    admin[710101] = "中正区";
    pb::SourceModel m;
    m.index = pb::IndexMode::Off;
    for (auto [code, x, y] : {std::tuple{kGuangzhou, 113260000, 23120000}, std::tuple{710100u, 121500000, 25030000}}) {
        pb::SourceCity &c = m.cities[code];
        c.adcode = code;
        c.pois = {poi("白云寺", "Baiyun Temple", 180500, x, y, code)};
    }
    Kernel k(m, admin);
    ASSERT_TRUE(k.ok());
    auto provinces = [] {
        std::multiset<int32_t> out;
        for (const Found &f : g_found) out.insert(f.adcode / 10000 * 10000);
        return out;
    };
    EXPECT_EQ(k.search("白云寺", 0), 1);
    EXPECT_EQ(provinces(), (std::multiset<int32_t>{440000}));
    ASSERT_EQ(poi_SetParam(POI_PARAM_REGION, POI_REGION_SHOWN), 0);
    EXPECT_EQ(k.search("白云寺", 0), 2);
    EXPECT_EQ(provinces(), (std::multiset<int32_t>{440000, 710000}));
}

TEST(PoiAreaWalk, TheCountryWalkStopsInTheAreaWhereTheTotalReaches512)
{
    // 600 shops in Beijing (the first province), one in Guangzhou.
    pb::SourceModel m;
    m.index = pb::IndexMode::Off;
    pb::SourceCity &bj = m.cities[kBeijing];
    bj.adcode = kBeijing;
    for (int i = 0; i < 600; ++i) bj.pois.push_back(poi("同名店", "", 110200, 116300000 + 100 * (i % 30), 39900000 + 100 * (i / 30), kBeijing));
    pb::SourceCity &gz = m.cities[kGuangzhou];
    gz.adcode = kGuangzhou;
    gz.pois = {poi("同名店", "", 110200, 113260000, 23120000, kGuangzhou)};
    Kernel k(m);
    ASSERT_TRUE(k.ok());
    EXPECT_EQ(k.search("同名店", 0), 600);
    EXPECT_EQ(g_found.size(), 200u);  // the result limit
    for (const Found &f : g_found) EXPECT_EQ(f.adcode, 110000);
}

// ---- Search by id ---------------------------------------------------------------------

TEST(PoiById, TheListedIdsAreLookedUpMeshByMeshUpToTwenty)
{
    pb::SourceModel m;
    m.index = pb::IndexMode::Off;
    pb::SourceCity &c = m.cities[kGuangzhou];
    c.adcode = kGuangzhou;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "店" + std::to_string(100 + i);
        // Two meshes: the first twelve in one, the rest in the next column.
        c.pois.push_back(poi(name, "", 110200, 113260000 + (i < 12 ? 0 : 125000) + 200 * i, 23120000, kGuangzhou));
    }
    Kernel k(m);
    ASSERT_TRUE(k.ok());
    k.search("店", kGuangzhou);
    ASSERT_EQ(g_found.size(), 25u);
    const std::vector<Found> all = g_found;
    // Every record listed in reverse name order, one id twice and one
    // unknown: the first 20 entries are looked up.
    std::vector<Found> sorted = all;
    std::sort(sorted.begin(), sorted.end(), [](const Found &a, const Found &b) { return a.name > b.name; });
    std::vector<tagGVAEOBJECTID> list;
    for (const Found &f : sorted) {
        tagGVAEOBJECTID id{};
        id.unMeshID = f.mesh;
        id.unObjectID = f.id;
        list.push_back(id);
    }
    list.insert(list.begin() + 3, tagGVAEOBJECTID{0, 0, 0, sorted[0].mesh, 99999});
    tagVMSEARCHCONDITION cond{};
    cond.lKind = POI_KIND_ID;
    cond.lSubKind = POI_SUB_POI;
    cond.lListCount = static_cast<int32_t>(list.size());
    cond.pstList = list.data();
    EXPECT_EQ(k.run(cond), 19);
    std::multiset<std::string> expected;
    for (size_t i = 0; i < 19; ++i) expected.insert(sorted[i].name);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(g_batches, 2);  // one per mesh
}

// ---- Post-processing -------------------------------------------------------------------

struct Row {
    const char *name;
    int32_t x, y;
    int32_t category;
    uint32_t id;          // bit 27: the record flag
    int32_t naviX, naviY;
    int32_t match;
};

void fill(const std::vector<Row> &rows)
{
    tagPOIOUTPARAMS &out = *g_pstPoiOutParams;
    for (size_t i = 0; i < rows.size(); ++i) {
        tagVMPOI &p = out.pstResults[i].stPoi;
        std::memset(&out.pstResults[i], 0, sizeof out.pstResults[i]);
        const std::u16string n = u16(rows[i].name);
        std::copy(n.begin(), n.end(), p.szName);
        p.x = rows[i].x;
        p.y = rows[i].y;
        p.lCategory = rows[i].category;
        p.stObjectID.unMeshID = 7;
        p.stObjectID.unObjectID = rows[i].id;
        p.lNaviX = rows[i].naviX;
        p.lNaviY = rows[i].naviY;
        p.lMatchCode = rows[i].match;
    }
    out.lResultCount = static_cast<int32_t>(rows.size());
}

// (id, match code) of the results left.
std::vector<std::pair<uint32_t, int32_t>> left()
{
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (int32_t i = 0; i < g_pstPoiOutParams->lResultCount; ++i)
        out.emplace_back(g_pstPoiOutParams->pstResults[i].stPoi.stObjectID.unObjectID,
                         g_pstPoiOutParams->pstResults[i].stPoi.lMatchCode);
    return out;
}

TEST(PoiPostProcessing, NearSameNamesCollapseAndSubwaysAfterTheFirstLose63)
{
    Kernel k(guangzhou());
    ASSERT_TRUE(k.ok());
    constexpr uint32_t kFlag = 1u << 27;
    struct Case {
        const char *what;
        bool keyword;
        std::vector<Row> rows;
        std::vector<std::pair<uint32_t, int32_t>> expected;
    };
    const std::vector<Case> cases = {
        {"30 apart collapse, 31 apart stay", true,
         {{"甲", 1000, 1000, 1, 1, 0, 0, 500}, {"甲", 1030, 970, 1, 2, 0, 0, 400}, {"甲", 1031, 1000, 1, 3, 0, 0, 300},
          {"乙", 1000, 1000, 1, 4, 0, 0, 200}},
         {{1, 500}, {3, 300}, {4, 200}}},
        {"a clear record flag replaces a set one", true,
         {{"甲", 1000, 1000, 1, kFlag | 1, 0, 0, 500}, {"甲", 1010, 1000, 1, 2, 0, 0, 400}},
         {{2, 400}}},
        {"a set flag does not replace a clear one", true,
         {{"甲", 1000, 1000, 1, 1, 0, 0, 500}, {"甲", 1010, 1000, 1, kFlag | 2, 5, 5, 400}},
         {{1, 500}}},
        {"navigation coordinates replace none", true,
         {{"甲", 1000, 1000, 1, 1, 0, 0, 500}, {"甲", 1010, 1000, 1, 2, 9, 9, 400}},
         {{2, 400}}},
        {"subway codes after the first lose 63", true,
         {{"地铁甲", 0, 0, 150700, 1, 0, 0, 500}, {"地铁乙", 5000, 0, 150701, 2, 0, 0, 400},
          {"地铁丙", 9000, 0, 150702, 3, 0, 0, 300}, {"车站", 13000, 0, 150703, 4, 0, 0, 200}},
         {{1, 500}, {2, 337}, {3, 237}, {4, 200}}},
        {"without keyword nothing loses", false,
         {{"地铁甲", 0, 0, 150700, 1, 0, 0, 500}, {"地铁乙", 5000, 0, 150701, 2, 0, 0, 400}},
         {{1, 500}, {2, 400}}},
    };
    const GCHAR keyword[] = {u'甲', 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagVMSEARCHCONDITION cond{};
        cond.lKind = POI_KIND_NAME;
        cond.lSubKind = POI_SUB_POI;
        cond.pszKeyword = c.keyword ? keyword : nullptr;
        fill(c.rows);
        poi_se_SearchPoiSubsequent(&cond);
        EXPECT_EQ(left(), c.expected);
    }
}

TEST(PoiPostProcessing, TheSecondPassDropsWhatTheFirstReportedAndHalvesTheRest)
{
    Kernel k(guangzhou());
    ASSERT_TRUE(k.ok());
    tagPOIPARAMS &p = *g_pstPoiParams;
    const GCHAR keyword[] = {u'人', u'民', u'公', u'园', u'店', 0};
    tagVMSEARCHCONDITION cond{};
    cond.lKind = POI_KIND_NAME;
    cond.lSubKind = POI_SUB_POI;
    cond.pszKeyword = keyword;
    // First pass: ids kept while the total stays at 10 or fewer.
    p.lSecondPass = 1;
    p.lIdCount = 0;
    p.lRemovedCount = 0;
    fill({{"人民公园东门", 0, 0, 1, 11, 0, 0, 900}, {"人民公园西门", 5000, 0, 1, 12, 0, 0, 800}});
    poi_se_SearchPoiMergeResult(&cond);
    EXPECT_EQ(p.lSecondPass, 1);
    EXPECT_EQ(p.lIdCount, 2);
    p.lSecondPass = 2;
    fill({{"人民公园东门", 0, 0, 1, 11, 0, 0, 901}, {"公园", 9000, 0, 1, 13, 0, 0, 701}, {"园", 9900, 0, 1, 14, 0, 0, -3}});
    poi_se_SearchPoiMergeResult(&cond);
    EXPECT_EQ(left(), (std::vector<std::pair<uint32_t, int32_t>>{{13, 350 - 63}, {14, -1 - 63}}));
    EXPECT_EQ(p.lRemovedCount, 1);
    // A name as long as the keyword cancels the second pass; so do more than 10 ids.
    p.lSecondPass = 1;
    p.lIdCount = 0;
    fill({{"人民公园店", 0, 0, 1, 21, 0, 0, 900}});
    poi_se_SearchPoiMergeResult(&cond);
    EXPECT_EQ(p.lSecondPass, 0);
    p.lSecondPass = 1;
    p.lIdCount = 9;
    fill({{"甲", 0, 0, 1, 31, 0, 0, 900}, {"乙", 5000, 0, 1, 32, 0, 0, 800}});
    poi_se_SearchPoiMergeResult(&cond);
    EXPECT_EQ(p.lSecondPass, 0);
    EXPECT_EQ(p.lIdCount, 9);
}

// Crossing points as the per-area file holds them: other road (1-based),
// mesh index, x and y offsets.
std::vector<uint8_t> crossings(const std::vector<std::array<int32_t, 4>> &points)
{
    std::vector<uint8_t> bytes(points.size() * POILAREA_CROSS_BYTES, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        uint8_t *r = bytes.data() + i * POILAREA_CROSS_BYTES;
        const int32_t other = points[i][0];
        const uint16_t mesh = static_cast<uint16_t>(points[i][1]), x = static_cast<uint16_t>(points[i][2]),
                       y = static_cast<uint16_t>(points[i][3]);
        std::memcpy(r + POILAREA_CROSS_OTHER_AT, &other, 4);
        std::memcpy(r + POILAREA_CROSS_MESH_AT, &mesh, 2);
        std::memcpy(r + POILAREA_CROSS_DX_AT, &x, 2);
        std::memcpy(r + POILAREA_CROSS_DY_AT, &y, 2);
    }
    return bytes;
}

TEST(PoiPostProcessing, ACrossingFoundFromBothItsRoadsIsKeptOnce)
{
    // Road 1 meets road 2 at (5, 10, 20), found from road 1 (point 0) and
    // from road 2 (point 1); road 1 meets road 3 at the same place (point
    // 2); road 2 meets road 1 elsewhere (point 3); an index past the points.
    const std::vector<uint8_t> points = crossings({{2, 5, 10, 20}, {1, 5, 10, 20}, {3, 5, 10, 20}, {1, 5, 11, 20}});
    std::vector<tagPOICANDIDATE> c = {{0, 0, 0, 0, 1}, {0, 0, 0, 1, 2}, {0, 0, 0, 2, 1}, {0, 0, 0, 3, 2},
                                      {0, 0, 0, 9, 2}};
    const int32_t kept = poi_se_SearchCrFilter(points.data(), 4, c.data(), static_cast<int32_t>(c.size()));
    ASSERT_EQ(kept, 3);
    EXPECT_EQ(c[0].lIndex, 0);
    EXPECT_EQ(c[1].lIndex, 2);
    EXPECT_EQ(c[2].lIndex, 3);
}

TEST(PoiPostProcessing, ARoadsNameOffsetFollowsFromAKnownRoad)
{
    // Names of 3, 5, 2 and 4 words: byte offsets 0, 6, 16, 20.
    const uint16_t flags[] = {3 << 8, 5 << 8, 2 << 8, 4 << 8};
    struct Case {
        int32_t road, known, knownOffset, length, offset;
    };
    for (const Case &c : std::vector<Case>{{3, 1, 0, 2, 16}, {4, 2, 6, 4, 20}, {2, 4, 20, 5, 6}, {3, 3, 16, 2, 16},
                                           {1, 4, 20, 3, 0}}) {
        int32_t offset = -7;
        EXPECT_EQ(poi_se_GetRoadTxtOffByIdx(flags, 4, c.road, c.known, c.knownOffset, &offset), c.length) << c.road;
        EXPECT_EQ(offset, c.offset) << c.road << " from " << c.known;
    }
    int32_t offset = 0;
    EXPECT_EQ(poi_se_GetRoadTxtOffByIdx(flags, 4, 5, 1, 0, &offset), -1);
    EXPECT_EQ(poi_se_GetRoadTxtOffByIdx(flags, 4, 0, 1, 0, &offset), -1);
}

}  // namespace
