// The online description readers over trees written by tools/mapdb: the
// online forms of the files, the differences from the installed readers on
// the same bytes, the cache directories and sub-mesh centres of meshes, the
// widened view rectangle, opening before and after the files arrive, and the
// separation of the online state from the installed one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbconfig.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/netdb.h"
#include "Engine/frame/base/gstring.h"
#include "tests/data/db_fixture.h"
#include "tools/mapdb/mapdb_online_tree.h"

namespace {

namespace mapdb = navi::mapdb;
namespace fs = std::filesystem;

using navi::test::DbTest;
using navi::test::g;
using navi::test::u16;
using navi::test::utf8;

constexpr uint32_t kTypeMap2d = 40;
constexpr uint32_t kTypeDetail = 35;
constexpr uint32_t kTypeCityInfo = 34;

// Points of the sample scene: Beijing's centre and Tianjin.
constexpr int32_t kBeijingX = 116400000, kBeijingY = 39870000;
constexpr int32_t kTianjinX = 117500000, kTianjinY = 39100000;

class OnlineDescTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        online_ = dir_ + "online/";
        onlineRoot_ = u16(online_);
    }
    void TearDown() override
    {
        netdblpub_Uninit();
        DbTest::TearDown();
    }
    void writeOnline(const mapdb::Scene &scene)
    {
        std::string error;
        ASSERT_TRUE(mapdb::writeOnlineTree(scene, online_, &error)) << error;
    }
    // Writes the online tree of the sample scene and opens the online readers.
    void openOnline()
    {
        writeOnline(scene_);
        ASSERT_EQ(netdblpub_Init(onlineRoot()), 0);
    }
    const GCHAR *onlineRoot() const { return g(onlineRoot_); }
    void putOnline(const mapdb::OnlineTreeFile &f) const
    {
        ASSERT_TRUE(mapdb::writeFile(online_ + f.path, f.bytes)) << f.path;
    }
    // A world mesh key of a point at a level of the default grid.
    static tagGVAEOBJECTID worldKey(int level, int32_t x, int32_t y)
    {
        const mapdb::Grid grid(2160, 2880, mapdb::defaultLevels());
        return tagGVAEOBJECTID{static_cast<uint8_t>(level), 0, 0, grid.meshId(level, x, y), 0};
    }

    std::string online_;
    std::u16string onlineRoot_;
};

TEST_F(OnlineDescTest, WriterLaysOutTheTreeTheLoaderLooksFor)
{
    std::set<std::string> paths;
    for (const mapdb::OnlineTreeFile &f : mapdb::onlineTreeFiles(scene_)) {
        EXPECT_GT(f.bytes.size(), 112u) << f.path;
        paths.insert(f.path);
    }
    EXPECT_EQ(paths, (std::set<std::string>{"overall/global.dat", "overall/dbconfig.dat", "overall/dbinfo.dat",
                                            "chn/overall/bmd/adcode.dat", "chn/overall/bmd/mapconfig.dat",
                                            "kor/overall/bmd/adcode.dat", "kor/overall/bmd/mapconfig.dat"}));
}

TEST_F(OnlineDescTest, AnswersFromTheOnlineTree)
{
    openOnline();
    EXPECT_EQ(netdblpub_IsOpen(), 1);
    GCHAR dir[GMAX_PATH];
    ASSERT_EQ(netdbGlobal_GetRegionDir(1, dir), 0);
    EXPECT_EQ(utf8(dir), online_ + "kor/");
    tagDBLAYERGRID grid{};
    ASSERT_EQ(netdblpub_GetLayerGridInfo(4, &grid), 0);
    EXPECT_EQ(grid.lUnitX, 4);
    EXPECT_EQ(grid.lUnitY, 3);
    // The names files of the languages, through the language table.
    const tagDBFILETYPEINFO *chn = netdbConfig_GetFileInfo(netdbConfig_GetLanguageFileType(0, 6));
    const tagDBFILETYPEINFO *eng = netdbConfig_GetFileInfo(netdbConfig_GetLanguageFileType(1, 6));
    ASSERT_NE(chn, nullptr);
    ASSERT_NE(eng, nullptr);
    EXPECT_EQ(utf8(chn->szFileName), "mapchn.dat");
    EXPECT_EQ(utf8(eng->szFileName), "mapeng.dat");
    EXPECT_EQ(netdbConfig_GetFileDirType(kTypeMap2d), 2u);
    EXPECT_EQ(netdbConfig_GetFileTotal(), 77);
    // The region configuration comes from chn/overall/bmd/mapconfig.dat.
    uint32_t value = 0;
    EXPECT_EQ(netdblpub_GetPoiType(0, 2, &value), 200u);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(netdbAdCode_ReadRegionInfo(0), 0);
    EXPECT_EQ(netdbAdCode_ReadRegionInfo(2), GD_ERR_FAILED);
    tagDBFILEOBJECT adcode{};
    adcode.unFileType = 5;
    adcode.unRegionIdx = 0;
    GCHAR path[GMAX_PATH];
    ASSERT_EQ(netdblpub_GetFileNameByAreaMeshID(&adcode, path), 0);
    EXPECT_EQ(utf8(path), online_ + "chn/overall/bmd/adcode.dat");
}

// The online administrative-code file (11 header words, plain section
// offsets) read by the online readers gives the file objects that the
// installed file gives the installed readers.
TEST_F(OnlineDescTest, FileObjectsAgreeWithTheInstalledTreeOfTheSameScene)
{
    open();
    openOnline();
    int compared = 0;
    for (int level = 2; level <= 4; ++level) {
        for (const auto &[x, y] : {std::pair{kBeijingX, kBeijingY}, std::pair{kTianjinX, kTianjinY},
                                   std::pair{116500000, 39000000}, std::pair{127000000, 37550000}}) {
            const tagGVAEOBJECTID world = worldKey(level, x, y);
            for (uint32_t type : {kTypeDetail, kTypeMap2d}) {
                tagDBFILEOBJECT installed[8] = {};
                tagDBFILEOBJECT online[8] = {};
                int32_t complete = 0;
                const int32_t n = dbAdCode_GetAreaMeshIDList(&world, 8, installed, type, &complete);
                ASSERT_EQ(netdbAdCode_GetAreaMeshIDList(&world, 8, online, type), n) << level << " " << x;
                for (int32_t i = 0; i < n; ++i) {
                    EXPECT_EQ(online[i].unRegionIdx, installed[i].unRegionIdx);
                    EXPECT_EQ(online[i].stKey.unMeshID, installed[i].stKey.unMeshID);
                    if (type == kTypeDetail) {  // the map type is a region file online only
                        EXPECT_EQ(online[i].lCityIdx, installed[i].lCityIdx);
                        EXPECT_EQ(online[i].unCityMeshID, installed[i].unCityMeshID);
                        EXPECT_EQ(online[i].unMemberCount, installed[i].unMemberCount);
                    }
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 12);
}

// The same online tree opened by both sets of readers, where they differ.
TEST_F(OnlineDescTest, DifferencesFromTheInstalledReadersOnTheSameFiles)
{
    writeOnline(scene_);
    ASSERT_EQ(dblpub_Init(onlineRoot()), 0);
    ASSERT_EQ(netdblpub_Init(onlineRoot()), 0);
    const tagGVAEOBJECTID world = worldKey(4, kBeijingX, kBeijingY);
    tagGVAEOBJECTID area{};
    ASSERT_EQ(netdbGlobal_GetRegionMeshID(0, &world, &area), 0);
    tagGVAEOBJECTID area344 = area;
    area344.u16AdareaID = 344;

    struct Row {
        const char *what;
        std::function<int64_t(bool online)> probe;
        int64_t installed;
        int64_t online;
    };
    const std::vector<Row> rows = {
        {"region 344 without an entry converts to a world key",
         [&](bool online) {
             tagGVAEOBJECTID out{};
             return online ? netdblpub_GetWorldMeshIDByAreaMeshID(&area344, &out)
                           : dblpub_GetWorldMeshIDByAreaMeshID(&area344, &out);
         },
         0, GD_ERR_FAILED},
        {"file objects of a region-344 key",
         [&](bool online) {
             tagDBFILEOBJECT objects[4];
             return online ? netdbAdCode_GetFileObjectIDArray(kTypeMap2d, &area344, 4, objects)
                           : dbAdCode_GetFileObjectIDArray(kTypeMap2d, &area344, 4, objects, nullptr);
         },
         1, 0},
        {"region code written into a cleared world key",
         [&](bool online) {
             tagGVAEOBJECTID out{};
             const int32_t rc = online ? netdbGlobal_GetWorldMeshID(&area, &out) : GLOBAL_GetWorldMeshID(&area, &out);
             EXPECT_EQ(rc, 0);
             EXPECT_EQ(out.unMeshID, world.unMeshID);
             EXPECT_EQ(out.u8LayerID, 4);
             return int64_t{out.u16AdareaID};
         },
         156, 0},
        {"length of the directory of type 34",
         [&](bool online) {
             const tagDBFILETYPEINFO *f =
                 online ? netdbConfig_GetFileInfo(kTypeCityInfo) : dbConfig_GetFileInfo(kTypeCityInfo);
             return f ? int64_t{Gstrlen(f->pszDirName)} : -1;
         },
         0, 5},
        {"status of a city file whose city has no description",
         [&](bool online) {
             tagDBFILEOBJECT o{};
             o.stKey = area;
             o.unFileType = kTypeDetail;
             o.unDirLevel = 3;
             o.lCityIdx = 0;
             return int64_t{online ? netdbAdCode_GetFileStatus(&o) : dbAdCode_GetFileStatus(&o)};
         },
         DB_STATUS_UNAVAILABLE, 0},
        {"mesh list of a view rectangle ending just west of a mesh edge (scale vs level, widening)",
         [&](bool online) {
             // Level 2 meshes are 2.25 degrees wide; 117 degrees is an edge.
             const tagGRECT rect{116000000, 40000000, 116999000, 39900000};
             tagGVAEOBJECTID keys[8];
             return int64_t{online ? netdblpub_GetWorldMeshIIDArray(2, &rect, 8, keys)
                                   : dblpub_GetWorldMeshIIDArray(20000, &rect, 8, keys)};
         },
         1, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.probe(false), row.installed);
        EXPECT_EQ(row.probe(true), row.online);
    }
}

TEST_F(OnlineDescTest, ViewRectangleIsWidenedThenKeptInsideTheWorld)
{
    openOnline();
    // Level 1: 20 columns of 18 degrees, 15 rows of 12 degrees.
    struct Case {
        const char *what;
        tagGRECT rect;
        uint32_t firstCol, lastCol, firstRow, lastRow;
    };
    const Case cases[] = {
        {"touching 180 degrees east", {170000000, 10000000, 180000000, 5000000}, 10, 10, 6, 7},
        {"touching 180 degrees west", {-180000000, 10000000, -170000000, 5000000}, 11, 11, 6, 7},
        {"edge on a column boundary takes the next column", {150000000, 10000000, 162000000, 5000000}, 9, 10, 6, 7},
        {"touching the south pole", {100000000, -85000000, 110000000, -90000000}, 6, 7, 14, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tagGVAEOBJECTID keys[32] = {};
        const int32_t n = netdblpub_GetWorldMeshIIDArray(1, &c.rect, 32, keys);
        ASSERT_GT(n, 0);
        uint32_t minCol = 99, maxCol = 0, minRow = 99, maxRow = 0;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(keys[i].u8LayerID, 1);
            const uint32_t col = (keys[i].unMeshID - 1) % 20 + 1;
            const uint32_t row = (keys[i].unMeshID - 1) / 20;
            minCol = std::min(minCol, col);
            maxCol = std::max(maxCol, col);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
        }
        EXPECT_EQ(minCol, c.firstCol);
        EXPECT_EQ(maxCol, c.lastCol);
        EXPECT_EQ(minRow, c.firstRow);
        EXPECT_EQ(maxRow, c.lastRow);
        EXPECT_EQ(static_cast<uint32_t>(n), (c.lastCol - c.firstCol + 1) * (c.lastRow - c.firstRow + 1));
    }
    tagGVAEOBJECTID keys[2];
    EXPECT_EQ(netdblpub_GetWorldMeshIIDArray(1, nullptr, 2, keys), 0);
}

TEST_F(OnlineDescTest, CentreOfASubMesh)
{
    openOnline();
    const mapdb::Grid grid(2160, 2880, mapdb::defaultLevels());
    // The first level-4 mesh, sub-mesh 1 of 4 x 4: half a sub-mesh from the
    // north-west corner (1/32 by 1/48 of a degree).
    tagGVAEOBJECTID first{4, 0, 0, 1, 0};
    tagGPOINT p{};
    ASSERT_EQ(netdbGlobal_GetMeshIDCenterPoint(&first, 4, 4, 1, &p), 0);
    EXPECT_EQ(p.x, 15625);
    EXPECT_EQ(p.y, 89989583);
    // Every centre lies in its own sub-mesh, numbered row by row from the
    // north-west, for the divisions the loader and 3D blocks use.
    for (int level : {2, 4}) {
        const tagGVAEOBJECTID world = worldKey(level, kBeijingX, kBeijingY);
        const mapdb::Rect r = grid.meshRect(level, world.unMeshID);
        const tagGRECT rect{r.left, r.top, r.right, r.bottom};
        for (const auto &[rows, cols] : {std::pair{4, 4}, std::pair{2, 3}}) {
            for (int32_t number = 1; number <= rows * cols; ++number) {
                ASSERT_EQ(netdbGlobal_GetMeshIDCenterPoint(&world, rows, cols, number, &p), 0);
                EXPECT_EQ(dbAdCode_GetPtInSubMeshMeshId(&rect, &p, rows, cols) + 1, number)
                    << "level " << level << " " << rows << "x" << cols;
            }
        }
    }
    // Through a file object: its area key is converted to the world key.
    const tagGVAEOBJECTID world = worldKey(4, kBeijingX, kBeijingY);
    tagDBFILEOBJECT object{};
    ASSERT_EQ(netdblpub_GetAreaMeshIDList(&world, kTypeMap2d, 1, &object), 1);
    tagGPOINT viaObject{};
    ASSERT_EQ(netdblpub_GetMeshIDCenterPoint(&object, 4, 4, 6, &viaObject), 0);
    ASSERT_EQ(netdbGlobal_GetMeshIDCenterPoint(&world, 4, 4, 6, &p), 0);
    EXPECT_EQ(viaObject.x, p.x);
    EXPECT_EQ(viaObject.y, p.y);
    // Refused: numbers outside the division, empty divisions, unknown meshes.
    const tagGVAEOBJECTID none{4, 0, 0, 0, 0};
    const tagGVAEOBJECTID past{4, 0, 0, 2880u * 2160u + 1, 0};
    EXPECT_EQ(netdbGlobal_GetMeshIDCenterPoint(&world, 4, 4, 0, &p), GD_ERR_FAILED);
    EXPECT_EQ(netdbGlobal_GetMeshIDCenterPoint(&world, 4, 4, 17, &p), GD_ERR_FAILED);
    EXPECT_EQ(netdbGlobal_GetMeshIDCenterPoint(&world, 0, 4, 1, &p), GD_ERR_FAILED);
    EXPECT_EQ(netdbGlobal_GetMeshIDCenterPoint(&none, 4, 4, 1, &p), GD_ERR_FAILED);
    EXPECT_EQ(netdbGlobal_GetMeshIDCenterPoint(&past, 4, 4, 1, &p), GD_ERR_FAILED);
}

TEST_F(OnlineDescTest, CacheDirectoryOfAMesh)
{
    openOnline();
    struct Case {
        uint32_t type;
        uint32_t level;
        uint32_t region;
        uint32_t mesh;
        const char *dir;  // null: refused
    };
    const Case cases[] = {
        {40, 2, 0, 345678, "chn/bmd/map2/34/345678/"},
        {15, 4, 0, 7, "chn/bmd/map4/0/7/"},
        {55, 3, 0, 345678, "chn/3d/34/345678/"},
        {40, 1, 1, 10000, "kor/bmd/map1/1/10000/"},
        {41, 2, 0, 345678, nullptr},
        {5, 2, 0, 345678, nullptr},
        {40, 2, 2, 345678, nullptr},  // no such region
    };
    for (const Case &c : cases) {
        tagDBFILEOBJECT o{};
        o.unFileType = c.type;
        o.unLevel = c.level;
        o.unRegionIdx = c.region;
        o.unCityMeshID = c.mesh;
        GCHAR dir[GMAX_PATH] = {'x', 0};
        const int32_t rc = netdblpub_GetFileDirByFileObjectID(&o, dir);
        if (c.dir) {
            EXPECT_EQ(rc, 0) << c.dir;
            EXPECT_EQ(utf8(dir), online_ + c.dir);
        } else {
            EXPECT_EQ(rc, GD_ERR_FAILED) << c.type << " " << c.region;
            EXPECT_EQ(dir[0], 0);
        }
    }
    // The object the loader gets for a world mesh names the directory of its
    // area mesh id in the region.
    const tagGVAEOBJECTID world = worldKey(4, kBeijingX, kBeijingY);
    tagGVAEOBJECTID area{};
    ASSERT_EQ(netdbGlobal_GetRegionMeshID(0, &world, &area), 0);
    tagDBFILEOBJECT object{};
    ASSERT_EQ(netdblpub_GetAreaMeshIDList(&world, kTypeMap2d, 1, &object), 1);
    GCHAR dir[GMAX_PATH];
    ASSERT_EQ(netdblpub_GetFileDirByFileObjectID(&object, dir), 0);
    EXPECT_EQ(utf8(dir), online_ + "chn/bmd/map4/" + std::to_string(area.unMeshID / 10000) + "/" +
                             std::to_string(area.unMeshID) + "/");
    EXPECT_EQ(netdblpub_GetFileDirByFileObjectID(nullptr, dir), GD_ERR_FAILED);
}

TEST_F(OnlineDescTest, CacheDirectoryThatDoesNotFitIsRefused)
{
    // A root of 238 characters: its description files fit 259 characters,
    // the mesh directories below it do not.
    std::string root = online_;
    ASSERT_LT(root.size(), 200u);
    root += std::string(237 - root.size(), 'a') + "/";
    ASSERT_EQ(root.size(), 238u);
    std::string error;
    ASSERT_TRUE(mapdb::writeOnlineTree(scene_, root, &error)) << error;
    const std::u16string wide = u16(root);
    ASSERT_EQ(netdblpub_Init(g(wide)), 0);
    tagDBFILEOBJECT o{};
    o.unFileType = kTypeMap2d;
    o.unLevel = 2;
    o.unCityMeshID = 345678;
    GCHAR dir[GMAX_PATH];
    EXPECT_EQ(netdblpub_GetFileDirByFileObjectID(&o, dir), GD_ERR_FAILED);
    EXPECT_EQ(dir[0], 0);
    o.unCityMeshID = 7;  // "chn/bmd/map2/0/7/" fits
    ASSERT_EQ(netdblpub_GetFileDirByFileObjectID(&o, dir), 0);
    EXPECT_EQ(utf8(dir), root + "chn/bmd/map2/0/7/");
}

// The loader opens the readers before the description files exist and again
// until the open succeeds.
TEST_F(OnlineDescTest, OpensOnceTheFilesHaveArrived)
{
    const std::vector<mapdb::OnlineTreeFile> files = mapdb::onlineTreeFiles(scene_);
    auto file = [&](const std::string &path) {
        for (const auto &f : files) {
            if (f.path == path) return f;
        }
        ADD_FAILURE() << path;
        return mapdb::OnlineTreeFile{};
    };
    EXPECT_EQ(netdblpub_Init(onlineRoot()), GD_ERR_FAILED);
    EXPECT_EQ(netdblpub_IsOpen(), 0);
    // global.dat alone: the open fails, and what it read stays.
    putOnline(file("overall/global.dat"));
    EXPECT_EQ(netdblpub_Init(onlineRoot()), GD_ERR_FAILED);
    EXPECT_EQ(netdblpub_IsOpen(), 0);
    tagDBLAYERGRID grid{};
    EXPECT_EQ(netdbGlobal_GetLayerGridInfo(4, &grid), 0);
    // dbconfig.dat too: open. The region files are read when first needed.
    putOnline(file("overall/dbconfig.dat"));
    ASSERT_EQ(netdblpub_Init(onlineRoot()), 0);
    EXPECT_EQ(netdblpub_IsOpen(), 1);
    EXPECT_EQ(netdbAdCode_ReadRegionInfo(0), GD_ERR_FAILED);
    const tagGVAEOBJECTID world = worldKey(4, kBeijingX, kBeijingY);
    tagDBFILEOBJECT object{};
    EXPECT_EQ(netdblpub_GetAreaMeshIDList(&world, kTypeMap2d, 1, &object), 0);
    putOnline(file("chn/overall/bmd/adcode.dat"));
    EXPECT_EQ(netdbAdCode_ReadRegionInfo(0), 0);
    EXPECT_EQ(netdblpub_GetAreaMeshIDList(&world, kTypeMap2d, 1, &object), 1);
    // Opening again while open keeps the open state; closing and opening
    // again reads afresh. (The leak checker watches both.)
    EXPECT_EQ(netdblpub_Init(onlineRoot()), 0);
    EXPECT_EQ(netdblpub_Init(root()), GD_ERR_FAILED) << "another root never replaces the open data";
    EXPECT_EQ(netdblpub_GetAreaMeshIDList(&world, kTypeMap2d, 1, &object), 1);
    EXPECT_EQ(netdblpub_Uninit(), 0);
    EXPECT_EQ(netdblpub_IsOpen(), 0);
    EXPECT_EQ(netdblpub_GetAreaMeshIDList(&world, kTypeMap2d, 1, &object), 0);
    ASSERT_EQ(netdblpub_Init(onlineRoot()), 0);
    EXPECT_EQ(netdblpub_GetAreaMeshIDList(&world, kTypeMap2d, 1, &object), 1);
    EXPECT_EQ(netdblpub_Init(nullptr), GD_ERR_FAILED);
}

TEST_F(OnlineDescTest, DamagedOnlineFilesAreRefused)
{
    std::vector<uint8_t> original;
    for (const auto &f : mapdb::onlineTreeFiles(scene_)) {
        putOnline(f);
        if (f.path == "chn/overall/bmd/adcode.dat") {
            original = f.bytes;
        }
    }
    // An administrative-code file cut inside its last level section, or whose
    // level-4 section offset points past the end, gives its region nothing;
    // the other region still answers.
    constexpr uint32_t kLevel4Offset = 112 + 11 * 4 + 12 * 3 + 8;
    const std::function<void(mapdb::Bytes &)> damages[] = {
        [](mapdb::Bytes &b) { b.data.resize(b.size() - 3); },
        [](mapdb::Bytes &b) { b.patch32(kLevel4Offset, b.size() - 2); },
    };
    for (const auto &damage : damages) {
        mapdb::Bytes adcode;
        adcode.data = original;
        damage(adcode);
        ASSERT_TRUE(mapdb::writeFile(online_ + "chn/overall/bmd/adcode.dat", adcode.data));
        ASSERT_EQ(netdblpub_Init(onlineRoot()), 0);
        EXPECT_EQ(netdbAdCode_ReadRegionInfo(0), GD_ERR_FAILED);
        EXPECT_EQ(netdbAdCode_ReadRegionInfo(1), 0);
        const tagGVAEOBJECTID world = worldKey(4, kBeijingX, kBeijingY);
        tagDBFILEOBJECT object{};
        EXPECT_EQ(netdblpub_GetAreaMeshIDList(&world, kTypeMap2d, 1, &object), 0);
        netdblpub_Uninit();
    }
    // A global.dat cut short never opens.
    mapdb::Bytes global;
    ASSERT_TRUE(mapdb::readFile(online_ + "overall/global.dat", global.data));
    global.data.resize(global.size() - 1);
    ASSERT_TRUE(mapdb::writeFile(online_ + "overall/global.dat", global.data));
    EXPECT_EQ(netdblpub_Init(onlineRoot()), GD_ERR_FAILED);
    EXPECT_EQ(netdblpub_IsOpen(), 0);
}

// A region folder name of global.dat becomes part of every path of the
// region: one that could leave the data root, or names no plain folder,
// refuses the file before any path is built from it (the downloaded tree and
// the installed one alike).
TEST_F(OnlineDescTest, RegionFolderNamesThatLeaveTheRootAreRefused)
{
    for (const char *name : {"../evil", "..", "a/b", "a\\b", "", "c:x", "chn/../../evil"}) {
        SCOPED_TRACE(name);
        mapdb::Scene scene = scene_;
        scene.regions[0].dir = name;
        std::error_code ec;
        std::filesystem::remove_all(online_, ec);
        writeOnline(scene);
        EXPECT_EQ(netdblpub_Init(onlineRoot()), GD_ERR_FAILED);
        EXPECT_EQ(netdblpub_IsOpen(), 0);
        GCHAR dir[GMAX_PATH] = {};
        EXPECT_EQ(netdbGlobal_GetRegionDir(0, dir), GD_ERR_FAILED);
        netdblpub_Uninit();
        const std::string global = online_ + "overall/global.dat";
        const std::u16string wide = u16(global);
        EXPECT_EQ(GLOBAL_ReadGlobal(g(wide)), GD_ERR_FAILED) << "the installed reader";
        GLOBAL_Uninit();
    }
    // The plain names of the scene open.
    std::error_code ec;
    std::filesystem::remove_all(online_, ec);
    openOnline();
    GCHAR dir[GMAX_PATH] = {};
    ASSERT_EQ(netdbGlobal_GetRegionDir(0, dir), 0);
    EXPECT_EQ(utf8(dir), online_ + "chn/");
}

// Opening and closing one set of readers never disturbs the other.
TEST_F(OnlineDescTest, OnlineAndInstalledStatesStayApart)
{
    // The online data of a single region, the installed data of two.
    mapdb::Scene onlineScene = scene_;
    onlineScene.regions.resize(1);
    writeOnline(onlineScene);
    ASSERT_TRUE(write());

    ASSERT_EQ(netdblpub_Init(onlineRoot()), 0);
    EXPECT_EQ(GLOBAL_IsLoaded(), 0);
    EXPECT_EQ(dbConfig_GetFileTotal(), 0);
    EXPECT_EQ(dbAdCode_HasRegion(0), 0);

    ASSERT_EQ(dblpub_Init(root()), 0);
    GCHAR dir[GMAX_PATH];
    auto onlineAnswers = [&] {
        EXPECT_EQ(netdblpub_IsOpen(), 1);
        EXPECT_EQ(netdbGlobal_GetRegionDir(1, dir), GD_ERR_FAILED);
        ASSERT_EQ(netdbGlobal_GetRegionDir(0, dir), 0);
        EXPECT_EQ(utf8(dir), online_ + "chn/");
        EXPECT_EQ(netdbAdCode_ReadRegionInfo(0), 0);
        EXPECT_EQ(netdbConfig_GetFileDirType(kTypeMap2d), 2u);
    };
    auto installedAnswers = [&] {
        EXPECT_EQ(GLOBAL_GetRegionCount(), 2);
        ASSERT_EQ(GLOBAL_GetRegionDir(1, dir), 0);
        EXPECT_EQ(utf8(dir), dir_ + "kor/");
        EXPECT_EQ(dbAdCode_HasRegion(1), 1);
        EXPECT_EQ(dbConfig_GetFileDirType(kTypeMap2d), 0u);  // no directory in the installed file table
    };
    onlineAnswers();
    installedAnswers();

    netdblpub_Uninit();
    EXPECT_EQ(netdblpub_IsOpen(), 0);
    installedAnswers();

    ASSERT_EQ(netdblpub_Init(onlineRoot()), 0);
    dblpub_Uninit();
    EXPECT_EQ(GLOBAL_IsLoaded(), 0);
    onlineAnswers();

    // The online loader reads on its own thread while other threads read the
    // installed data: while one thread has the online set selected, another
    // still reads the installed one.
    ASSERT_EQ(dblpub_Init(root()), 0);
    std::promise<void> selected;
    std::promise<void> release;
    std::string seenOnWorker;
    std::thread worker([&] {
        navi::dbl::DescScope scope(navi::dbl::DescSet::kOnline);
        GCHAR out[GMAX_PATH];
        if (GLOBAL_GetRegionDir(0, out) == 0) {
            seenOnWorker = utf8(out);
        }
        selected.set_value();
        release.get_future().wait();
    });
    selected.get_future().wait();
    ASSERT_EQ(GLOBAL_GetRegionDir(0, dir), 0);
    EXPECT_EQ(utf8(dir), dir_ + "chn/");
    EXPECT_EQ(GLOBAL_GetRegionCount(), 2);
    release.set_value();
    worker.join();
    EXPECT_EQ(seenOnWorker, online_ + "chn/");
}

// Writes the seed corpus of fuzz/fuzz_online_desc.cpp (first byte: which file
// of the tree the input replaces):
//   NAVI_FUZZ_SEEDS=fuzz/corpus/online_desc test_data_online_desc
//       --gtest_also_run_disabled_tests --gtest_filter='*WriteFuzzSeeds'
TEST(OnlineDescSeeds, DISABLED_WriteFuzzSeeds)
{
    const char *dir = std::getenv("NAVI_FUZZ_SEEDS");
    if (dir == nullptr) {
        GTEST_SKIP() << "NAVI_FUZZ_SEEDS names the corpus folder";
    }
    const char *const order[] = {"overall/global.dat", "overall/dbconfig.dat", "chn/overall/bmd/adcode.dat",
                                 "chn/overall/bmd/mapconfig.dat"};
    const std::vector<mapdb::OnlineTreeFile> files = mapdb::onlineTreeFiles(mapdb::sampleScene());
    for (uint8_t i = 0; i < 4; ++i) {
        for (const auto &f : files) {
            if (f.path != order[i]) continue;
            std::vector<uint8_t> seed{i};
            seed.insert(seed.end(), f.bytes.begin(), f.bytes.end());
            std::string name = std::to_string(i) + "-" + fs::path(f.path).stem().string();
            ASSERT_TRUE(mapdb::writeFile(std::string(dir) + "/" + name, seed)) << name;
        }
    }
}

}  // namespace
