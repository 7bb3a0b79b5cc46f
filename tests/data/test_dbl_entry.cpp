// The data-base layer's entry: loaders by bit, temporary openings, city
// updates, point codes, descriptions, versions and completeness. The POI
// data library is the real one: where the layer starts it, a data set
// written by poibuild's writers lies in the region folder, and what the
// library answers through its getters and the layer's services is checked
// against that set's source records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl_poil.h"
#include "tests/data/db_fixture.h"
#include "tests/data/loader_spy.h"
#include "tests/poi/poil_lib_fixture.h"

namespace {

namespace mapdb = navi::mapdb;
namespace lib = navi::test::lib;
using PoiDataSet = lib::DataSet;
using navi::test::PoiState;
using navi::test::poiState;

using navi::test::DbTest;
using navi::test::g;
using navi::test::u16;
using navi::test::utf8;

class EntryTest : public DbTest {
protected:
    tagGINITPATHS paths()
    {
        tagGINITPATHS p{};
        Gstrlcpy(p.szPath[0], root(), GMAX_PATH);
        Gstrlcpy(p.szPath[GINITPATH_NET], g(net_), GMAX_PATH);
        // The first start parameter is the POI text language (not the
        // library's default one).
        p.alLoaderParam[0] = POIL_LANG_TRADITIONAL;
        p.alLoaderParam[3] = 4;
        return p;
    }
    EntryTest() { navi::test::clearLoaderLog(); }
    std::vector<std::string> loaderCalls() { return navi::test::loaderLog(); }
    // Writes the map database and a whole-country POI data set (the writer's
    // example tables of Beijing, Guangdong and Shanghai, Guangzhou's and
    // Shenzhen's POI files) into its region folder, where an installed one
    // lies; the set's records are the truth to compare with.
    std::unique_ptr<PoiDataSet> writeWithPoi()
    {
        if (!write()) return nullptr;
        auto set = std::make_unique<PoiDataSet>(POIL_DATAKIND_COUNTRY, true);
        if (!set->write()) return nullptr;
        std::filesystem::copy(set->root(), path("chn/"), std::filesystem::copy_options::recursive);
        return set;
    }
    // The folder of a city's POI files as installed in the region folder.
    std::string installedDir(const PoiDataSet &set, int32_t code) const
    {
        return path("chn/") + set.dirOf(code).substr(set.root().size());
    }
    // The data folder of an area as the POI library gives it ("" for none).
    static std::string poiAreaPath(int32_t code)
    {
        GCHAR path[GMAX_PATH];
        return poil_GetAdareaDataPath(code, path, GMAX_PATH) == 1 ? utf8(path) : std::string();
    }
    // The layer's level code and the library's through the layer's
    // forwarder: {result, code} each.
    static std::pair<int32_t, int32_t> layerLevel(int32_t code, int32_t level)
    {
        const tagGADMINCODE in{156, code};
        tagGADMINCODE out{-1, -1};
        const int32_t r = dbl_GetSpecLevelAdCode(&in, level, &out);
        return {r, out.lAdminCode};
    }
    static std::pair<int32_t, int32_t> libraryLevel(int32_t code, int32_t level)
    {
        int32_t out = -1;
        const int32_t r = dbl_poil_GetSpecLevelAdCode(156, code, level, &out);
        return {r, out};
    }
    std::u16string net_ = u"/tmp/netroot/";
};

// The example set's two top-level categories (food, shopping): the tables are
// loaded. Not started: no language, no tables.
constexpr int32_t kPoiCategories = 2;
const PoiState kPoiStopped{-1, 0};

TEST_F(EntryTest, StartsTheLoadersOfItsBitsWithTheirRecords)
{
    const auto poi = writeWithPoi();
    ASSERT_TRUE(poi);
    tagGINITPATHS p = paths();
    ASSERT_EQ(dbl_Init(0x1 | 0x2, &p), 0);
    // The POI library starts after the map loaders (neither saw it running),
    // on the region folder's data set, in the start parameters' language.
    EXPECT_EQ(loaderCalls(), (std::vector<std::string>{"m2dl_Init(" + dir_ + ")", "imgl_Init(" + dir_ + ")"}));
    EXPECT_EQ(poil_GetLanguage(), POIL_LANG_TRADITIONAL);
    EXPECT_EQ(dbl_poil_GetLanguage(), POIL_LANG_TRADITIONAL);
    EXPECT_EQ(poil_GetDataFlag(), 1);  // the whole-country set written
    EXPECT_EQ(poiAreaPath(lib::kGuangzhou), installedDir(*poi, lib::kGuangzhou));
    EXPECT_EQ(poiState().categories, kPoiCategories);
    EXPECT_EQ(utf8(dbl_GetLoadInfo()->szPath), dir_);
    EXPECT_EQ(dbl_GetLoadInfo()->alParam[3], 4);
    navi::test::clearLoaderLog();
    dbl_Uninit(0x1 | 0x2);
    // Stopped first: the map loaders stop without it.
    EXPECT_EQ(loaderCalls(), (std::vector<std::string>{"m2dl_Uninit", "imgl_Uninit"}));
    EXPECT_EQ(poiState(), kPoiStopped);
    EXPECT_EQ(poil_GetDataFlag(), 0);
    EXPECT_EQ(poiAreaPath(lib::kGuangzhou), "");
    EXPECT_EQ(dbl_GetLoadInfo()->szPath[0], 0);
}

TEST_F(EntryTest, WithoutItsBitThePoiLibraryStaysStopped)
{
    const auto poi = writeWithPoi();
    ASSERT_TRUE(poi);
    tagGINITPATHS p = paths();
    ASSERT_EQ(dbl_Init(0x1, &p), 0);
    EXPECT_EQ(poiState(), kPoiStopped);
    dbl_Uninit(0x1);
}

TEST_F(EntryTest, AllBitsInOrderAndTheOnlineRootFromTheNetworkPath)
{
    const auto poi = writeWithPoi();
    ASSERT_TRUE(poi);
    tagGINITPATHS p = paths();
    const uint32_t all = 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x80 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x10000;
    ASSERT_EQ(dbl_Init(all, &p), 0);
    const std::string region = dir_ + "chn/";
    // The POI library starts between the guidance loader and the POI
    // difference loader, and stops before every other loader.
    EXPECT_EQ(loaderCalls(),
              (std::vector<std::string>{"m2dl_Init(" + dir_ + ")", "imgl_Init(" + dir_ + ")", "gdl_Init(" + dir_ + ")",
                                        "diffpoil_Init(" + region + ") +poi", "m3dl_Init(" + region + ") +poi",
                                        "roul_Init() +poi", "safel_Init(" + region + ") +poi",
                                        "tourl_Init(" + region + ") +poi", "trafl_Init(" + region + ") +poi",
                                        "mccl_Init(" + region + ") +poi", "net_m2dl_Init(/tmp/netroot/, 4) +poi"}));
    EXPECT_EQ(poil_GetLanguage(), POIL_LANG_TRADITIONAL);
    EXPECT_EQ(dblpub_IsNetSupport(), 1);
    navi::test::clearLoaderLog();
    dbl_Uninit(all);
    EXPECT_EQ(loaderCalls(),
              (std::vector<std::string>{"diffpoil_Uninit", "m2dl_Uninit", "imgl_Uninit", "gdl_Uninit", "m3dl_UnInit",
                                        "roul_UnInit", "safel_Uninit", "tourl_Uninit", "trafl_UnInit", "mccl_Uninit",
                                        "net_m2dl_Uninit"}));
    EXPECT_EQ(poiState(), kPoiStopped);
    EXPECT_EQ(dblpub_IsNetSupport(), 0);
}

TEST_F(EntryTest, WithoutGlobalDatNothingStarts)
{
    ASSERT_TRUE(write());
    std::filesystem::remove(path("overall/global.dat"));
    tagGINITPATHS p = paths();
    EXPECT_EQ(dbl_Init(0xFFFFFFFF, &p), 3);
    EXPECT_TRUE(loaderCalls().empty());
    EXPECT_EQ(dbl_GetLoadInfo()->szPath[0], 0);
    EXPECT_EQ(GLOBAL_IsLoaded(), 0);
    ASSERT_TRUE(write());
    std::filesystem::remove(path("overall/dbconfig.dat"));
    EXPECT_EQ(dbl_Init(0x1, &p), 3);
    EXPECT_EQ(GLOBAL_IsLoaded(), 0);
    EXPECT_EQ(dbl_BaseInit(root()), GD_ERR_FAILED);
}

TEST_F(EntryTest, ASecondOpeningKeepsTheLayerInUse)
{
    ASSERT_TRUE(write());
    tagGINITPATHS p = paths();
    ASSERT_EQ(dbl_Init(0, &p), 0);
    EXPECT_EQ(dblpub_Init(root()), 0);
    EXPECT_EQ(dblpub_Init(g(u"/elsewhere/")), GD_ERR_FAILED);
    EXPECT_EQ(GLOBAL_IsLoaded(), 1);
    const tagGADMINCODE beijing{156, 110105};
    EXPECT_EQ(dbl_GetAdareaDataStatus(root(), &beijing), 0);
    dbl_Uninit(0);
    EXPECT_EQ(GLOBAL_IsLoaded(), 0);
}

TEST_F(EntryTest, CityUpdateClosesFilesAndRechecksStatus)
{
    ASSERT_TRUE(write());
    tagGINITPATHS p = paths();
    ASSERT_EQ(dbl_Init(0, &p), 0);
    const tagGADMINCODE beijing{156, 110105};
    const tagGCOORD point{116400000, 39870000};
    tagDBADCODEREQUEST req{4, 0, nullptr};
    ASSERT_EQ(dbl_GetAdmincode(root(), &point, &req), 1);
    EXPECT_EQ(req.pstCodes[0].lAdminCode, 110101);
    // An unknown kind does nothing.
    EXPECT_EQ(dbl_PrepareUpdateCityDB(&beijing, 2), 0);
    EXPECT_EQ(dbl_GetAdareaDataStatus(root(), &beijing), 0);
    navi::fake::reset();
    EXPECT_EQ(dbl_PrepareUpdateCityDB(&beijing, 1), 0);
    EXPECT_EQ(dbl_GetAdareaDataStatus(root(), &beijing), GD_ERR_FAILED);
    // While the city is replaced its lookups fall back (no detailed file).
    req = {4, 0, nullptr};
    EXPECT_EQ(dbl_GetAdmincode(root(), &point, &req), GD_ERR_FAILED);
    // The replacement lacks the description: the re-check marks it unavailable.
    std::filesystem::rename(path("chn/beijing/dbinfo.dat"), path("dbinfo.saved"));
    EXPECT_EQ(dbl_UpdateCityDBFinished(&beijing, 0), 0);
    EXPECT_EQ(dbl_GetAdareaDataStatus(root(), &beijing), GD_ERR_FAILED);
    std::filesystem::rename(path("dbinfo.saved"), path("chn/beijing/dbinfo.dat"));
    EXPECT_EQ(dbl_UpdateCityDBFinished(&beijing, 6), 0);
    EXPECT_EQ(dbl_GetAdareaDataStatus(root(), &beijing), 0);
    req = {4, 0, nullptr};
    EXPECT_EQ(dbl_GetAdmincode(root(), &point, &req), 1);
    EXPECT_EQ(dbl_SetAdareaDataStatus(&beijing, 0), 0);
    EXPECT_EQ(dbl_GetAdareaDataStatus(root(), &beijing), GD_ERR_FAILED);
    EXPECT_EQ(dbl_SetAdareaDataStatus(&beijing, 1), 0);
    EXPECT_EQ(dbl_GetAdareaDataStatus(root(), &beijing), 0);
    dbl_Uninit(0);
}

TEST_F(EntryTest, PointCodesAreCutToTwentyOnATemporaryOpening)
{
    // Twenty-five cities of distinct codes share one mesh that no detailed
    // file covers.
    for (int i = 0; i < 25; ++i) {
        mapdb::SceneCity c;
        c.code = static_cast<uint32_t>(210100 + 100 * i);
        c.dir = "d" + std::to_string(c.code);
        c.rect = {119400000 + i * 1000, 41600000, 119600000, 41400000 - i * 1000};
        c.detail = false;
        scene_.regions[0].cities.push_back(c);
    }
    ASSERT_TRUE(write());
    const tagGCOORD point{119500000, 41500000};
    tagDBADCODEREQUEST req{3, 0, nullptr};
    ASSERT_EQ(dbl_GetAdmincode(root(), &point, &req), 20);
    EXPECT_EQ(req.nCount, 20);
    EXPECT_EQ(req.pstCodes[0].lAdminCode, 210100);
    EXPECT_EQ(req.pstCodes[19].lAdminCode, 212000);
    EXPECT_EQ(dbl_GetLoadInfo()->szPath[0], 0);  // closed again
    EXPECT_EQ(GLOBAL_IsLoaded(), 0);
    // No POI data: the POI library did not start, and the levels came from
    // the codes' digits.
    EXPECT_EQ(navi::test::poiStateAtPointCodes(), kPoiStopped);
}

TEST_F(EntryTest, TemporaryOpeningsAndTheBaseStartUseThePoiLibrarysLightStart)
{
    const auto poi = writeWithPoi();
    ASSERT_TRUE(poi);
    // While the layer answers a point's codes on a temporary opening, the
    // POI library runs its light start over the region folder's data set:
    // its tables loaded, no language (not ready for searches); stopped
    // after.
    const tagGCOORD point{116400000, 39870000};
    tagDBADCODEREQUEST req{4, 0, nullptr};
    ASSERT_EQ(dbl_GetAdmincode(root(), &point, &req), 1);
    EXPECT_EQ(req.pstCodes[0].lAdminCode, 110101);
    EXPECT_EQ(navi::test::poiStateAtPointCodes(), (PoiState{-1, kPoiCategories}));
    EXPECT_EQ(poiState(), kPoiStopped);
    EXPECT_EQ(dbl_GetLoadInfo()->szPath[0], 0);

    // The base start of the layer: the same light start until the base stop.
    // Shenzhen's data lies under the last of its codes in the whole-country
    // set (the source's slot 8), which the tree answers for its districts.
    ASSERT_EQ(dbl_BaseInit(root()), 0);
    EXPECT_EQ(poiState(), (PoiState{-1, kPoiCategories}));
    EXPECT_EQ(poiAreaPath(lib::kGuangzhou), installedDir(*poi, lib::kGuangzhou));
    EXPECT_EQ(libraryLevel(440305, 3), std::make_pair(0, poi->shenzhenData()));
    EXPECT_EQ(dbl_BaseUninit(), 0);
    EXPECT_EQ(poiState(), kPoiStopped);
    EXPECT_EQ(libraryLevel(440305, 3), std::make_pair(0, 440300));  // by the digits again
}

TEST_F(EntryTest, AdminLevelsAnswerFromThePoiTreeWhileTheLibraryRuns)
{
    const auto poi = writeWithPoi();
    ASSERT_TRUE(poi);
    tagGINITPATHS p = paths();
    ASSERT_EQ(dbl_Init(0x2, &p), 0);
    ASSERT_EQ(poil_GetLanguage(), POIL_LANG_TRADITIONAL);
    // Shenzhen's districts belong to the area whose data lies under 440307.
    EXPECT_EQ(poi->shenzhenData(), 440307);
    EXPECT_EQ(libraryLevel(440305, 3), std::make_pair(0, 440307));
    EXPECT_EQ(layerLevel(440305, 3), std::make_pair(0, 440307));
    EXPECT_EQ(layerLevel(440106, 3), std::make_pair(0, 440100));  // Tianhe, Guangzhou
    EXPECT_EQ(layerLevel(440106, 1), std::make_pair(0, 440000));
    EXPECT_EQ(layerLevel(110101, 3), std::make_pair(0, 110000));  // Beijing: its province code at the layer
    EXPECT_EQ(libraryLevel(110101, 3), std::make_pair(0, 110100));
    // A code that the tree does not hold has no level while POI data is
    // installed.
    EXPECT_EQ(layerLevel(130100, 3), std::make_pair(GD_ERR_FAILED, 0));
    dbl_Uninit(0x2);
    EXPECT_EQ(layerLevel(440305, 3), std::make_pair(0, 440300));
    EXPECT_EQ(layerLevel(130100, 3), std::make_pair(0, 130100));
}

TEST_F(EntryTest, AdminLevelsWithoutPoiDataFollowTheDigits)
{
    // The layer started with its POI bit on a database without POI data:
    // the POI library does not start, and the levels come from the codes'
    // digits. Level 3 of a municipality or special region is its city code
    // (110000 and 110100 both give 110100), which the layer turns back into
    // the province code.
    ASSERT_TRUE(write());
    tagGINITPATHS p = paths();
    ASSERT_EQ(dbl_Init(0x1 | 0x2, &p), 0);
    EXPECT_EQ(poiState(), kPoiStopped);
    struct Case {
        int32_t code, level;
        int32_t library;  // the library's level code (0: refused)
        int32_t layer;    // the layer's
    };
    const Case cases[] = {
        {110105, 4, 110105, 110105}, {110105, 3, 110100, 110000}, {110105, 1, 110000, 110000},
        {110000, 3, 110100, 110000}, {110100, 3, 110100, 110000}, {120000, 3, 120100, 120000},
        {120101, 3, 120100, 120000}, {310000, 3, 310100, 310000}, {500000, 3, 500100, 500000},
        {710000, 3, 710100, 710000}, {810000, 3, 810100, 810000}, {820000, 3, 820100, 820000},
        {820000, 4, 820000, 820000}, {820000, 2, 820000, 820000}, {440305, 4, 440305, 440305},
        {440305, 3, 440300, 440300}, {440305, 2, 440000, 440000}, {440305, 1, 440000, 440000},
        {130100, 3, 130100, 130100}, {130000, 3, 130000, 130000}, {0, 3, 0, 0},
        {-110105, 4, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " level " << c.level);
        const int32_t libraryResult = c.library != 0 ? 0 : POIL_ERROR;
        const int32_t layerResult = c.layer != 0 ? 0 : GD_ERR_FAILED;
        EXPECT_EQ(libraryLevel(c.code, c.level), std::make_pair(libraryResult, c.library));
        EXPECT_EQ(layerLevel(c.code, c.level), std::make_pair(layerResult, c.layer));
    }
    // The special region's province code finds its city's directory.
    GCHAR dir[GMAX_PATH];
    const tagGADMINCODE beijing{156, 110000};
    ASSERT_EQ(dbl_GetAdareaDirList(root(), &beijing, 0, dir), 1);
    EXPECT_EQ(utf8(dir), "chn/beijing/");
    dbl_Uninit(0x1 | 0x2);
}

TEST_F(EntryTest, DirectoriesDescriptionsAndCompleteness)
{
    ASSERT_TRUE(write());
    GCHAR dir[GMAX_PATH];
    const tagGADMINCODE beijing{156, 110105};
    const tagGADMINCODE langfang{156, 131000};
    const tagGADMINCODE region{156, 0};
    const tagGADMINCODE all{0, 0};
    ASSERT_EQ(dbl_GetAdareaDirList(root(), &beijing, 0, dir), 1);
    EXPECT_EQ(utf8(dir), "chn/beijing/");
    EXPECT_EQ(dbl_GetLoadInfo()->szPath[0], 0);
    ASSERT_EQ(dbl_GetAdareaDirList(root(), &region, 0, dir), 1);
    EXPECT_EQ(utf8(dir), "chn/overall/");
    // Beijing lists types 35, 70 and 99 (beyond the file table): complete.
    EXPECT_EQ(dbl_CheckAdareaData(root(), &beijing), 1);
    EXPECT_EQ(dbl_CheckAdareaData(root(), &langfang), 0);
    EXPECT_EQ(dbl_CheckAdareaData(root(), &region), 1);
    EXPECT_EQ(dbl_CheckAdareaData(g(u"/nonexistent/"), &beijing), 0);
    tagDBDESCRIPTION desc;
    ASSERT_EQ(dbl_GetDescription(root(), &beijing, 0, &desc), 0);
    EXPECT_EQ(desc.szTextA[0], 0x5317);  // 北京市 from the administrative table
    EXPECT_EQ(desc.szTextA[1], 0x4EAC);
    EXPECT_EQ(utf8(desc.szTextB), "110100");
    EXPECT_EQ(utf8(desc.szVersion), "V7.1.30005.26");
    // Without global.dat the whole data set's description is still read.
    std::filesystem::remove(path("overall/global.dat"));
    ASSERT_EQ(dbl_GetDescription(root(), &all, 0, &desc), 0);
    EXPECT_EQ(utf8(desc.szTextA), "map data");
    EXPECT_EQ(dbl_GetDescription(root(), &beijing, 0, &desc), GD_ERR_FAILED);
}

TEST_F(EntryTest, HostileCheckListsAndDescriptions)
{
    ASSERT_TRUE(write());
    const tagGADMINCODE beijing{156, 110105};
    const std::string info = "chn/beijing/dbinfo.dat";
    patch32(info, 388, 0xFFFFFFFF);  // a negative count: nothing to check
    EXPECT_EQ(dbl_CheckAdareaData(root(), &beijing), 1);
    patch32(info, 388, 1000);  // past the end
    EXPECT_EQ(dbl_CheckAdareaData(root(), &beijing), 0);
    truncate(info, 200);  // description cut short
    tagDBDESCRIPTION desc;
    EXPECT_EQ(dbl_GetDescription(root(), &beijing, 0, &desc), GD_ERR_FAILED);
    EXPECT_EQ(dbl_GetAdareaDataStatus(root(), &beijing), GD_ERR_FAILED);
}

TEST(VersionTest, ParsesAndCompares)
{
    tagDBVERSION v;
    struct Case {
        const char16_t *text;
        int32_t n[4];
        const char *out;
    } cases[] = {
        {u"V7.1.30005.26", {7, 1, 30005, 26}, "V 7.1.030005.0026"},
        {u"V 2.5", {2, 5, 0, 0}, "V 2.5.000000.0000"},
        {u"Va1b.2", {1, 2, 0, 0}, "V 1.2.000000.0000"},
        {u"V1234567890123456789012345678.", {0, 0, 0, 0}, ""},
    };
    for (const Case &c : cases) {
        dblpub_GetVersionData(&v, g(c.text));
        EXPECT_EQ(v.lFirst, c.n[0]);
        EXPECT_EQ(v.lSecond, c.n[1]);
        EXPECT_EQ(v.lThird, c.n[2]);
        EXPECT_EQ(v.lFourth, c.n[3]);
        EXPECT_EQ(utf8(v.szText), c.out);
    }
    tagDBVERSION engine;
    ASSERT_EQ(dbl_GetNaviEngineVer(&engine), 0);
    EXPECT_EQ(engine.lThird, 30005);
    EXPECT_EQ(utf8(engine.szText), "V 7.1.030005.0026");
    EXPECT_EQ(dbl_GetDataEncode(), 5);

    tagDBVERSION a{};
    tagDBVERSION b{};
    a.lThird = 1234567;  // digits 4 and 5 from the right: 34
    b.lThird = 9834999;
    EXPECT_EQ(dbl_CheckEngineData(&a, &b), 0);
    b.lThird = 9835000;
    EXPECT_EQ(dbl_CheckEngineData(&a, &b), 1);
    EXPECT_EQ(dbl_CheckEngineData(&b, &a), 2);
    const int32_t data[][5] = {
        // a first, a fourth, b first, b fourth, result
        {3, 10, 3, 10, 0}, {3, 10, 3, 9, 2}, {3, 10, 2, 99, 2}, {3, 10, 3, 11, 1}, {3, 10, 4, 0, 1},
    };
    for (const auto &d : data) {
        a.lFirst = d[0];
        a.lFourth = d[1];
        b.lFirst = d[2];
        b.lFourth = d[3];
        EXPECT_EQ(dbl_CheckDataData(&a, &b), d[4]);
    }
}

TEST_F(EntryTest, DataVersionsOfAreas)
{
    const auto poi = writeWithPoi();
    ASSERT_TRUE(poi);
    // Dongcheng: a district of both the map's and the POI data's tables.
    const tagGADMINCODE beijing{156, 110101};
    const tagGADMINCODE tianhe{156, 440106};
    tagDBVERSION v;
    ASSERT_EQ(dbl_GetDataVersion(root(), &beijing, 0, &v), 0);
    EXPECT_EQ(v.lThird, 30005);
    ASSERT_EQ(dbl_GetDataVersionByAdCode(root(), &beijing, 0, &v), 0);
    EXPECT_EQ(v.lFourth, 26);
    // The POI data's version needs the POI library running.
    EXPECT_EQ(dbl_GetDataVersionByAdCode(root(), &tianhe, 1, &v), GD_ERR_FAILED);
    tagGINITPATHS p = paths();
    ASSERT_EQ(dbl_Init(0x2, &p), 0);
    // The version the writer put into the whole-country set: "25.1.0.3".
    ASSERT_EQ(poi->set().version, "25.1.0.3");
    ASSERT_EQ(dbl_GetDataVersionByAdCode(root(), &tianhe, 1, &v), 0);
    EXPECT_EQ(v.lFirst, 25);
    EXPECT_EQ(v.lSecond, 1);
    EXPECT_EQ(v.lThird, 0);
    EXPECT_EQ(v.lFourth, 3);
    EXPECT_EQ(dbl_GetDataVersionByAdCode(root(), &beijing, 2, &v), GD_ERR_FAILED);
    dbl_Uninit(0x2);
    v.lFirst = 7;
    EXPECT_EQ(dbl_GetDataVersionByAdCode(root(), &tianhe, 1, &v), GD_ERR_FAILED);
    EXPECT_EQ(v.lFirst, 0);
    EXPECT_EQ(dbl_GetCountryAreaCode(), 156);
    EXPECT_EQ(dbl_SetCurPos(1, 2), 1);
}

}  // namespace
