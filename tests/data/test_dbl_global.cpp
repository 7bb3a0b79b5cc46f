// global.dat, the world mesh grid, dbconfig.dat and the region configuration.
#include <gtest/gtest.h>

#include <algorithm>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbconfig.h"
#include "Engine/data/dbglobal.h"
#include "tests/data/db_fixture.h"

namespace {

namespace mapdb = navi::mapdb;

using navi::test::DbTest;
using navi::test::utf8;

class GlobalTest : public DbTest {};

TEST_F(GlobalTest, RegionCodesResolveByTheCodeIndex)
{
    open();
    EXPECT_EQ(GLOBAL_GetRegionCount(), 2);
    EXPECT_EQ(GLOBAL_GetRegionIdx(156), 0);
    EXPECT_EQ(GLOBAL_GetRegionIdx(410), 1);
    EXPECT_EQ(GLOBAL_GetRegionIdx(344), 0);  // without a region of its own: 156's
    EXPECT_EQ(GLOBAL_GetRegionIdx(158), 0);
    EXPECT_EQ(GLOBAL_GetRegionIdx(345), -1);
    EXPECT_EQ(GLOBAL_GetRegionIdx(1000), -1);
    EXPECT_EQ(GLOBAL_GetRegionIdx(0xFFFFFFFFu), -1);
    GCHAR dir[GMAX_PATH];
    ASSERT_EQ(GLOBAL_GetRegionDir(1, dir), 0);
    EXPECT_EQ(utf8(dir), dir_ + "kor/");
    const uint32_t *codes = nullptr;
    ASSERT_EQ(GLOBAL_GetRegionCodeList(&codes), 2);
    EXPECT_EQ(codes[1], 410u);
    EXPECT_EQ(GLOBAL_GetFileStatus(5), 2);  // R for an index out of range
}

TEST_F(GlobalTest, MeshGridArithmetic)
{
    open();
    EXPECT_EQ(GLOBAL_GetDataLayer(40000), 2);
    EXPECT_EQ(GLOBAL_GetDataLayer(40001), 1);
    EXPECT_EQ(GLOBAL_GetDataLayer(500), 4);
    EXPECT_EQ(GLOBAL_GetDataLayer(501), 3);
    const tagDBLEVELINFO *l4 = GLOBAL_GetLevelInfo(4);
    ASSERT_NE(l4, nullptr);
    EXPECT_EQ(l4->unCols, 2880u);
    EXPECT_EQ(l4->unRows, 2160u);
    // A point just west of longitude 0 lies in the last column of its row.
    const uint32_t id = GLOBAL_GetWorldMeshIDByCoord(-1, 45000000, 4);
    ASSERT_NE(id, 0u);
    EXPECT_EQ((id - 1) % l4->unCols + 1, l4->unCols);
    // A rectangle across longitude 0: the last columns, then the first ones.
    const tagGRECT across{359900000, 45000000, 100000, 44950000};
    tagGVAEOBJECTID keys[8] = {};
    ASSERT_EQ(GLOBAL_GetWorldMeshIIDArray(4, &across, 8, keys), 2);
    EXPECT_EQ((keys[0].unMeshID - 1) % 2880 + 1, 2880u);
    EXPECT_EQ((keys[1].unMeshID - 1) % 2880 + 1, 1u);
    // World and area ids convert both ways; a coarser level is required.
    tagGVAEOBJECTID world{4, 0, 0, GLOBAL_GetWorldMeshIDByCoord(116400000, 39870000, 4), 0};
    tagGVAEOBJECTID area{};
    tagGVAEOBJECTID back{};
    ASSERT_EQ(GLOBAL_GetRegionMeshID(0, &world, &area), 0);
    EXPECT_EQ(area.u16AdareaID, 156);
    ASSERT_EQ(GLOBAL_GetWorldMeshID(&area, &back), 0);
    EXPECT_EQ(back.unMeshID, world.unMeshID);
    tagGVAEOBJECTID up{};
    EXPECT_EQ(GLOBAL_GetAreaLayerMapID(4, &area, &up), GD_ERR_FAILED);
    ASSERT_EQ(GLOBAL_GetAreaLayerMapID(3, &area, &up), 0);
    tagGVAEOBJECTID upWorld{};
    ASSERT_EQ(GLOBAL_GetWorldMeshID(&up, &upWorld), 0);
    EXPECT_EQ(upWorld.unMeshID, GLOBAL_GetWorldMeshIDByCoord(116400000, 39870000, 3));
    // A mesh outside the region has no area id.
    tagGVAEOBJECTID far{4, 0, 0, GLOBAL_GetWorldMeshIDByCoord(10000000, 10000000, 4), 0};
    EXPECT_EQ(GLOBAL_GetRegionMeshID(0, &far, &area), GD_ERR_FAILED);
    // Sub-meshes of a mesh wholly covered: all 16.
    tagGRECT mesh;
    ASSERT_EQ(GLOBAL_GetMapRectByMeshID(&world, &mesh), 0);
    int32_t ids[16];
    EXPECT_EQ(GLOBAL_GetSubMeshID(&world, &mesh, 4, 4, ids, 16), 16);
    EXPECT_EQ(ids[15], 15);
}

TEST_F(GlobalTest, ConfigurationTablesAndRegionFiles)
{
    open();
    const int32_t total = dbConfig_GetFileTotal();
    EXPECT_EQ(total, 77);
    EXPECT_EQ(dbConfig_GetFileInfo(static_cast<uint32_t>(total)), nullptr);
    EXPECT_EQ(dbConfig_GetFileDirType(static_cast<uint32_t>(total)), 1u);
    // Types 34 and 36 share the city description's directory: no name.
    EXPECT_EQ(utf8(dbConfig_GetFileInfo(34)->pszDirName), "");
    EXPECT_EQ(utf8(dbConfig_GetFileInfo(36)->pszDirName), "");
    EXPECT_EQ(utf8(dbConfig_GetFileInfo(35)->pszDirName), "bmd/");
    EXPECT_EQ(utf8(dbConfig_GetFileInfo(5)->szFileName), "adcode.dat");
    EXPECT_EQ(dbConfig_GetSoundID(2), 1002u);
    EXPECT_EQ(dbConfig_GetSoundID(4), 0u);
    EXPECT_EQ(dbConfig_GetLanguageFileType(1, 6), 27u);
    EXPECT_EQ(dbConfig_GetLanguageFileType(2, 0), 0u);
    EXPECT_EQ(dbConfig_GetRoadWidth(0, 1), 12u);  // 125 / 10
    uint32_t value = 0;
    EXPECT_EQ(dbConfig_GetPoiType(0, 2, &value), 200u);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(dbConfig_GetPoiType(0, 0, &value), 0u);
    EXPECT_EQ(dbConfig_GetPoiGatePicSize(0), 48u);
    EXPECT_EQ(dbConfig_Get3DObjID(0, 1), 0u);  // {7001, 0}
    EXPECT_EQ(dbConfig_Get3DObjID(0, 2), 7002u);
    EXPECT_EQ(dbConfig_Get3DObjID(0, 3), 0u);
    const uint32_t *languages = nullptr;
    EXPECT_EQ(dblpub_GetLanguageList(410, &languages), 1);
    EXPECT_EQ(languages[0], 2u);
    EXPECT_EQ(dbConfig_GetPoiGatePicSize(1), 0u);  // no seven-word block
}

TEST_F(GlobalTest, ObjectTableNotFollowingTheBlockIsIgnored)
{
    scene_.regions[0].config.objectsFollowBlock = false;
    open();
    EXPECT_EQ(dbConfig_Get3DObjID(0, 2), 0u);
    EXPECT_EQ(dbConfig_GetPoiGatePicSize(0), 48u);
}

TEST_F(GlobalTest, SlotsOfARegionLevelCacheFollowTheRegionCount)
{
    mapdb::SceneRegion third = scene_.regions[1];
    third.code = 392;
    third.dir = "jpn";
    third.rect = {139000000, 36000000, 140000000, 35000000};
    third.cities[0].rect = third.rect;
    third.cities[0].meshes.clear();
    scene_.regions.push_back(third);
    open();
    tagDBFILERANK *rank = dblpub_CreateFileRank(5);
    ASSERT_NE(rank, nullptr);
    EXPECT_EQ(rank->unSlots, 3u);
    dblpub_DestroyFileRank(rank);
    rank = dblpub_CreateFileRank(35);
    EXPECT_EQ(rank->unSlots, 8u);
    dblpub_DestroyFileRank(rank);
    rank = dblpub_CreateFileRank(4);
    EXPECT_EQ(rank->unSlots, 1u);
    dblpub_DestroyFileRank(rank);
}

// Hostile description files are refused with the failure code; none crashes.
TEST_F(GlobalTest, HostileGlobalFilesAreRefused)
{
    ASSERT_TRUE(write());
    const std::string global = "overall/global.dat";
    mapdb::Bytes good;
    ASSERT_TRUE(mapdb::readFile(path(global), good.data));
    struct Case {
        const char *what;
        uint32_t offset;  // 0: truncate to size instead
        uint32_t value;
    } cases[] = {
        {"truncated head", 0, 100},
        {"truncated header", 0, 130},
        {"truncated region table", 0, 300},
        {"region code of 1000", 148 + 64 + 20, 1000},
        {"latitude step of 0", 148 + 48, 0},
        {"longitude size of 0", 148 + 52, 0},
        {"level count past the end", 112 + 12, 0x1000},
        {"region count past the end", 112 + 16, 999},
        {"region table offset inside the head", 112 + 32, 12},
        {"name length past the end", 112 + 20, 0x7FFFFFFF},
        {"latitude size above the world", 148 + 56, 5000},
        {"longitude extent beyond 32-bit coordinates", 112 + 4, 0xFFFFFFF0},
    };
    for (const Case &c : cases) {
        mapdb::Bytes bad = good;
        if (c.offset == 0) {
            bad.data.resize(c.value);
        } else {
            bad.patch32(c.offset, c.value);
        }
        put(global, bad);
        EXPECT_EQ(dblpub_Init(root()), GD_ERR_FAILED) << c.what;
        EXPECT_EQ(GLOBAL_IsLoaded(), 0) << c.what;
        dblpub_Uninit();
    }
    put(global, good);
    EXPECT_EQ(dblpub_Init(root()), 0);
}

// Folder and file names read from the description files may name only places
// below the data root; a file that names anything else is refused.
TEST_F(GlobalTest, NamesThatLeaveTheRootAreRefused)
{
    ASSERT_TRUE(write());
    auto word = [](const mapdb::Bytes &b, uint32_t at) {
        return static_cast<uint32_t>(b.data[at] | b.data[at + 1] << 8 | b.data[at + 2] << 16 | b.data[at + 3] << 24);
    };
    // A copy of bytes with the name field of length bytes at `at` set to name.
    auto named = [](mapdb::Bytes b, uint64_t at, uint32_t length, const std::string &name) {
        std::fill_n(b.data.begin() + static_cast<std::ptrdiff_t>(at), length, 0);
        std::copy(name.begin(), name.end(), b.data.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    const uint32_t head = 112;
    const std::string config = "overall/dbconfig.dat";
    mapdb::Bytes good;
    ASSERT_TRUE(mapdb::readFile(path(config), good.data));
    const uint32_t L = word(good, head + 4), D = word(good, head + 8), table = word(good, head + 28);
    ASSERT_GE(D, 2u);
    // Folder 2 is "overall/bmd": a name with an inner separator is a folder below the root.
    const uint64_t folder = table + (1ull + L) * 1 + 1;
    const uint64_t file4 = table + (1ull + L) * D + (4ull + L) * 3 + 4;  // file type 4
    for (const char *bad : {"../evil", "/abs", "overall/../..", "a\\b", "c:x", "a//b", "./x", "."}) {
        put(config, named(good, folder, L, bad));
        EXPECT_EQ(dblpub_Init(root()), GD_ERR_FAILED) << "folder " << bad;
        dblpub_Uninit();
    }
    for (const char *bad : {"../x.dat", "a/b.dat", "c:x.dat", "..", "x\\y.dat"}) {
        put(config, named(good, file4, L, bad));
        EXPECT_EQ(dblpub_Init(root()), GD_ERR_FAILED) << "file " << bad;
        dblpub_Uninit();
    }
    put(config, good);

    // City folders of a region's administrative table.
    const std::string adcode = "chn/overall/bmd/adcode.dat";
    mapdb::Bytes region;
    ASSERT_TRUE(mapdb::readFile(path(adcode), region.data));
    const uint32_t N = word(region, head + 4), cities = word(region, head + 28);
    GCHAR dir[GMAX_PATH];
    ASSERT_EQ(dblpub_Init(root()), 0);
    ASSERT_EQ(dbAdCode_GetDirByCityIdx(0, 1, dir), 0);
    EXPECT_EQ(utf8(dir), dir_ + "chn/beijing/");
    dblpub_Uninit();
    for (const char *bad : {"../evil", "a/b", "c:x", "..", "x\\y"}) {
        put(adcode, named(region, cities + 16, N, bad));
        ASSERT_EQ(dblpub_Init(root()), 0);
        EXPECT_EQ(dbAdCode_GetDirByCityIdx(0, 1, dir), GD_ERR_FAILED) << "city " << bad;
        dblpub_Uninit();
    }
}

TEST_F(GlobalTest, HostileConfigFilesAreRefused)
{
    ASSERT_TRUE(write());
    const std::string config = "overall/dbconfig.dat";
    mapdb::Bytes good;
    ASSERT_TRUE(mapdb::readFile(path(config), good.data));
    const uint32_t cases[][2] = {
        {112 + 4, 0x10000},    // name length
        {112 + 12, 0x100000},  // file type count past the end
        {112 + 0, 0x100000},   // sound count past the end
        {112 + 28, 5000},      // directory table past the end
        {112 + 32, 0xFFFFFFF0},
    };
    for (const auto &c : cases) {
        mapdb::Bytes bad = good;
        bad.patch32(c[0], c[1]);
        put(config, bad);
        EXPECT_EQ(dblpub_Init(root()), GD_ERR_FAILED) << c[0];
        dblpub_Uninit();
    }
    mapdb::Bytes cut = good;
    cut.data.resize(140);
    put(config, cut);
    EXPECT_EQ(dblpub_Init(root()), GD_ERR_FAILED);
    dblpub_Uninit();
    // A damaged region configuration only makes its getters answer 0.
    put(config, good);
    patch32("chn/overall/bmd/mapconfig.dat", 112 + 12, 0xFFFFFF00);
    ASSERT_EQ(dblpub_Init(root()), 0);
    EXPECT_EQ(dbConfig_GetRoadWidth(0, 1), 0u);
    EXPECT_EQ(dbConfig_GetRoadWidth(1, 0), 0u);
}

}  // namespace
