// The data-base layer's entry: loaders by bit, temporary openings, city
// updates, point codes, descriptions, versions and completeness.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/data/dbglobal.h"
#include "tests/data/db_fixture.h"
#include "tests/data/loader_spy.h"

namespace {

namespace mapdb = navi::mapdb;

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
        p.alLoaderParam[0] = 11;
        p.alLoaderParam[3] = 4;
        return p;
    }
    EntryTest() { navi::test::clearLoaderLog(); }
    std::vector<std::string> loaderCalls() { return navi::test::loaderLog(); }
    std::u16string net_ = u"/tmp/netroot/";
};

TEST_F(EntryTest, StartsTheLoadersOfItsBitsWithTheirRecords)
{
    ASSERT_TRUE(write());
    tagGINITPATHS p = paths();
    ASSERT_EQ(dbl_Init(0x1 | 0x2, &p), 0);
    EXPECT_EQ(loaderCalls(), (std::vector<std::string>{"m2dl_Init(" + dir_ + ")", "imgl_Init(" + dir_ + ")",
                                                      "poil_Init(" + dir_ + "chn/, 11)"}));
    EXPECT_EQ(utf8(dbl_GetLoadInfo()->szPath), dir_);
    EXPECT_EQ(dbl_GetLoadInfo()->alParam[3], 4);
    navi::test::clearLoaderLog();
    dbl_Uninit(0x1 | 0x2);
    EXPECT_EQ(loaderCalls(),
              (std::vector<std::string>{"poil_Uninit", "m2dl_Uninit", "imgl_Uninit"}));
    EXPECT_EQ(dbl_GetLoadInfo()->szPath[0], 0);
}

TEST_F(EntryTest, AllBitsInOrderAndTheOnlineRootFromTheNetworkPath)
{
    ASSERT_TRUE(write());
    tagGINITPATHS p = paths();
    const uint32_t all = 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x80 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x10000;
    ASSERT_EQ(dbl_Init(all, &p), 0);
    const std::string region = dir_ + "chn/";
    EXPECT_EQ(loaderCalls(),
              (std::vector<std::string>{"m2dl_Init(" + dir_ + ")", "imgl_Init(" + dir_ + ")", "gdl_Init(" + dir_ + ")",
                                        "poil_Init(" + region + ", 11)", "diffpoil_Init(" + region + ")",
                                        "m3dl_Init(" + region + ")", "roul_Init()", "safel_Init(" + region + ")",
                                        "tourl_Init(" + region + ")", "trafl_Init(" + region + ")",
                                        "mccl_Init(" + region + ")", "net_m2dl_Init(/tmp/netroot/, 4)"}));
    EXPECT_EQ(dblpub_IsNetSupport(), 1);
    navi::test::clearLoaderLog();
    dbl_Uninit(all);
    EXPECT_EQ(loaderCalls(),
              (std::vector<std::string>{"poil_Uninit", "diffpoil_Uninit", "m2dl_Uninit", "imgl_Uninit", "gdl_Uninit",
                                        "m3dl_UnInit", "roul_UnInit", "safel_Uninit", "tourl_Uninit", "trafl_UnInit",
                                        "mccl_Uninit", "net_m2dl_Uninit"}));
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
    EXPECT_EQ(navi::fake::callNames(), (std::vector<std::string>{"poil_InitBase", "poil_UinitBase"}));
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
    ASSERT_TRUE(write());
    const tagGADMINCODE beijing{156, 110105};
    tagDBVERSION v;
    ASSERT_EQ(dbl_GetDataVersion(root(), &beijing, 0, &v), 0);
    EXPECT_EQ(v.lThird, 30005);
    ASSERT_EQ(dbl_GetDataVersionByAdCode(root(), &beijing, 0, &v), 0);
    EXPECT_EQ(v.lFourth, 26);
    navi::fake::setText("poil_GetDataVersionByAdCode", u"V3.2.1.9");
    ASSERT_EQ(dbl_GetDataVersionByAdCode(root(), &beijing, 1, &v), 0);
    EXPECT_EQ(v.lFirst, 3);
    EXPECT_EQ(v.lFourth, 9);
    EXPECT_EQ(dbl_GetDataVersionByAdCode(root(), &beijing, 2, &v), GD_ERR_FAILED);
    EXPECT_EQ(dbl_GetCountryAreaCode(), 156);
    EXPECT_EQ(dbl_SetCurPos(1, 2), 1);
}

}  // namespace
