// Files, directories, the open-file cache, mesh offsets with sub-files,
// availability, and the administrative-code tables behind them.
#include <gtest/gtest.h>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbglobal.h"
#include "Engine/frame/base/gtext.h"
#include "tests/data/db_fixture.h"

namespace {

namespace mapdb = navi::mapdb;

using navi::test::DbTest;
using navi::test::g;
using navi::test::u16;
using navi::test::utf8;

// Checks how the data layer turns codes and mesh numbers into files: paths, the cache of open
// files, offsets into main and sub-files, availability marks and the administrative tables behind
// them. Most tests open the scene's database, get a file object from an admin code or a region
// mesh key, and pass it on to the function under test. Changes to the scene must come before the
// opening. The mesh offset test fills its file record by hand, and the last test damages the
// region file before each opening.
class FilesTest : public DbTest {
protected:
    // The lookup by code fills in the area; the file type is then overwritten, so one code can
    // yield objects for different kinds of file.
    tagDBFILEOBJECT cityObject(int32_t code, uint32_t type = 35)
    {
        tagDBFILEOBJECT o{};
        const tagGADMINCODE ad{156, code};
        EXPECT_EQ(dblpub_GetFileObjectByAdCode(&ad, &o), 0) << code;
        o.unFileType = type;
        return o;
    }
    // Goes from coordinates to a level 4 world mesh and from there to the region's own mesh
    // number, so the database must be open. Region 0 is the default; the one-city region is 1.
    tagGVAEOBJECTID areaKey(int32_t x, int32_t y, int32_t region = 0)
    {
        tagGVAEOBJECTID world{4, 0, 0, GLOBAL_GetWorldMeshIDByCoord(x, y, 4), 0};
        tagGVAEOBJECTID area{};
        EXPECT_EQ(GLOBAL_GetRegionMeshID(region, &world, &area), 0);
        return area;
    }
};

TEST_F(FilesTest, PathsOfFileObjectsAtEachLevel)
{
    open();
    tagDBFILEOBJECT o{};
    // The cast allows taking the address of a temporary, which lives until the end of the full
    // expression. The callee's use of the pointer must end with the call.
    ASSERT_EQ(dblpub_GetFileObjectIDByAreaMeshID(35, &static_cast<const tagGVAEOBJECTID &>(areaKey(116400000, 39870000)), &o), 0);
    EXPECT_EQ(o.lCityIdx, 0);
    EXPECT_EQ(o.unDirLevel, 3u);
    GCHAR path[GMAX_PATH];
    ASSERT_EQ(dblpub_GetFileNameByAreaMeshID(&o, path), 0);
    EXPECT_EQ(utf8(path), dir_ + "chn/beijing/bmd/adcodedetail.dat");
    // The city mesh number is the mesh's place in the city's own rectangle.
    const tagDBMESHRANGE *cover = dbAdCode_GetAreaLevelInfo(&o);
    ASSERT_NE(cover, nullptr);
    const uint32_t world = GLOBAL_GetWorldMeshIDByCoord(116400000, 39870000, 4);
    // World mesh numbers start at 1 and run 2880 to a row. Number 2881 gives row 1, column 1: rows
    // count from 0, columns from 1.
    const uint32_t row = (world - 1) / 2880;
    const uint32_t col = (world - 1) % 2880 + 1;
    // City mesh numbers also start at 1: the first row and column of the city's rectangle give 0 *
    // lCols + 0 + 1.
    EXPECT_EQ(o.unCityMeshID, (row - cover->lFirstRow) * cover->lCols + col - cover->lFirstCol + 1);

    GCHAR dir[GMAX_PATH];
    GCHAR name[GMAX_PATH];
    // Area number 0 here selects the region's overall folder, while dbAdCode_GetDirByCityIdx below
    // refuses 0.
    ASSERT_EQ(dblpub_GetFileName(156, 0, 5, dir, name), 0);
    EXPECT_EQ(utf8(dir), dir_ + "chn/overall/bmd/");
    EXPECT_EQ(utf8(name), "adcode.dat");
    ASSERT_EQ(dblpub_GetFileName(156, 2, 35, dir, name), 0);
    EXPECT_EQ(utf8(dir), dir_ + "chn/tianjin/bmd/");
    EXPECT_EQ(dblpub_GetFileName(156, 1, 200, dir, name), GD_ERR_FAILED);
    // Area number 0 fails but leaves the region directory.
    EXPECT_EQ(dbAdCode_GetDirByCityIdx(0, 0, dir), GD_ERR_FAILED);
    EXPECT_EQ(utf8(dir), dir_ + "chn/");
    const tagGADMINCODE all{0, 0};
    const tagGADMINCODE region{156, 0};
    // A district code is enough: 110105 leads to the folder of its city, Beijing.
    const tagGADMINCODE city{156, 110105};
    ASSERT_EQ(dblpub_GetDirByAdCode(&all, dir), 0);
    EXPECT_EQ(utf8(dir), dir_ + "overall/");
    ASSERT_EQ(dblpub_GetDirByAdCode(&region, dir), 0);
    EXPECT_EQ(utf8(dir), dir_ + "chn/overall/");
    ASSERT_EQ(dblpub_GetDirByAdCode(&city, dir), 0);
    EXPECT_EQ(utf8(dir), dir_ + "chn/beijing/");
    const tagGADMINCODE unknown{156, 990100};
    EXPECT_EQ(dblpub_GetDirByAdCode(&unknown, dir), GD_ERR_FAILED);
    // The key rebuilt from a file object carries the member index (or count).
    tagGVAEOBJECTID key{};
    // With no member index (-1) the member count takes the high byte: 3 and 77 give 0x0300004D.
    o.lMemberIdx = -1;
    o.unMemberCount = 3;
    o.unObjectNo = 77;
    ASSERT_EQ(dblpub_GetAreaMeshIDByFileObjectID(&o, &key), 0);
    EXPECT_EQ(key.unObjectID, (3u << 24) | 77u);
    EXPECT_EQ(dblpub_GetFileEncode(35), 5u);
    EXPECT_EQ(dblpub_GetFileEncode(34), 0u);
    EXPECT_EQ(dblpub_GetFileEncode(63), 5u);
    EXPECT_EQ(dblpub_GetFileEncode(77), 0u);
}

TEST_F(FilesTest, CacheHitsEvictsTheOldestAndReopensLevelOne)
{
    open();
    tagDBFILERANK *rank = dblpub_CreateFileRank(35);
    ASSERT_NE(rank, nullptr);
    // One code more than the eight slots, so that the last one forces an eviction. The function
    // returns the slot number and reports through state how the slot was obtained.
    const int32_t codes[] = {110100, 120100, 130100, 130200, 130300, 130400, 130500, 130600, 130700};
    int32_t state = 0;
    EXPECT_EQ(dblpub_GetFileRank(rank, &static_cast<const tagDBFILEOBJECT &>(cityObject(codes[0])), &state), 0);
    EXPECT_EQ(state, DB_RANK_OPEN);
    EXPECT_EQ(dblpub_GetFileRank(rank, &static_cast<const tagDBFILEOBJECT &>(cityObject(codes[0])), &state), 0);
    EXPECT_EQ(state, DB_RANK_HIT);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(dblpub_GetFileRank(rank, &static_cast<const tagDBFILEOBJECT &>(cityObject(codes[i])), &state), i);
        EXPECT_EQ(state, DB_RANK_OPEN);
    }
    // A hit anywhere in the cache, then the ninth city takes the slot used
    // longest ago (Tianjin's; Beijing's was refreshed).
    EXPECT_EQ(dblpub_GetFileRank(rank, &static_cast<const tagDBFILEOBJECT &>(cityObject(codes[0])), &state), 0);
    EXPECT_EQ(state, DB_RANK_HIT);
    EXPECT_EQ(dblpub_GetFileRank(rank, &static_cast<const tagDBFILEOBJECT &>(cityObject(codes[8])), &state), 1);
    EXPECT_EQ(state, DB_RANK_OPEN);
    // Tianjin lost slot 1 to the ninth city, so it has to be opened again. The slot unused the
    // longest is now 2, filled by 130100.
    EXPECT_EQ(dblpub_GetFileRank(rank, &static_cast<const tagDBFILEOBJECT &>(cityObject(codes[1])), &state), 2);
    EXPECT_EQ(state, DB_RANK_OPEN);
    // Closing an area no slot holds changes nothing; a held one frees its slot.
    const tagGADMINCODE absent{156, 130800};
    const tagGADMINCODE held{156, 130500};
    EXPECT_EQ(dblpub_GetCloseFileRank(rank, &absent), -1);
    EXPECT_EQ(dblpub_GetCloseFileRank(rank, &held), 6);
    // A stamp of 0 marks the slot as free.
    EXPECT_EQ(rank->plStamps[6], 0);
    // An unavailable city reports state 1.
    const tagGADMINCODE city{156, 130600};
    ASSERT_EQ(dblpub_SetAdareaDataStatus(&city, DB_STATUS_UNAVAILABLE), 0);
    // City 130600 still sits in slot 7 from the loop above, yet the status mark wins over the
    // cached file, so no hit is reported.
    dblpub_GetFileRank(rank, &static_cast<const tagDBFILEOBJECT &>(cityObject(130600)), &state);
    EXPECT_EQ(state, DB_RANK_UNAVAILABLE);
    dblpub_DestroyFileRank(rank);

    tagDBFILERANK *top = dblpub_CreateFileRank(4);
    tagDBFILEOBJECT all{};
    all.unFileType = 4;
    all.unDirLevel = 1;
    all.lCityIdx = -1;
    // The same object asked for twice is opened twice: a level 1 file never counts as a hit here.
    for (int i = 0; i < 2; ++i) {
        dblpub_GetFileRank(top, &all, &state);
        EXPECT_EQ(state, DB_RANK_OPEN);
    }
    tagDBFILEINFO info{};
    ASSERT_EQ(dblpub_CreateFileInfo(&info, &all), 0);
    EXPECT_EQ(utf8(info.szDir), dir_ + "overall/");
    EXPECT_EQ(info.unBias, 0u);
    dblpub_DestroyFileInfo(&info);
    dblpub_DestroyFileRank(top);
}

TEST_F(FilesTest, MeshOffsetsWithSubFiles)
{
    ASSERT_TRUE(write());
    // A main file with a table of 6-byte records (offset, 16-bit sub-file
    // number) and a name table of 16-byte records.
    mapdb::Bytes main = mapdb::fileHead("V1.0.0.0");
    // With a bias of 5 the first record means offset 200 in sub-file 2. The order of the records
    // matters, since a number of 0 depends on which file the lookup before it left open.
    const uint32_t records[][2] = {{205, 2}, {305, 0}, {5, 0}, {405, 3}, {505, 0}, {605, 1}};
    for (const auto &r : records) {
        main.u32(r[0]);
        main.u16(r[1]);
    }
    // The name table follows the six 6-byte records directly, at 112 + 36 = 148.
    const uint32_t names = main.size();
    for (const char *n : {"a.dat", "b.dat", "../x.dat"}) {
        main.text(n, 16);
    }
    put("sub/main.dat", main);
    mapdb::Bytes data;
    // Long enough to hold the largest offset used, 600.
    data.zeros(700);
    put("sub/a.dat", data);
    put("sub/b.dat", data);
    // This file really exists one folder above sub/, so the refusal of "../x.dat" below comes from
    // the name and not from a missing file.
    put("x.dat", data);
    tagDBFILEINFO info{};
    const std::u16string mainPath = u16(path("sub/main.dat"));
    info.pMainFile = Gfopen(g(mainPath), GSTR(u"rb"));
    ASSERT_NE(info.pMainFile, nullptr);
    // Reading starts on the main file; a record with a sub-file number switches pDataFile and
    // leaves pMainFile for the tables.
    info.pDataFile = info.pMainFile;
    const std::u16string subDir = u16(path("sub/"));
    Gstrlcpy(info.szDir, g(subDir), GMAX_PATH);
    info.unRecordCount = 6;
    info.unTablePos = 112;
    info.unOffsetRecSize = 6;
    info.unSubFileKind = 2;
    info.unNameTablePos = names;
    info.unNameRecSize = 16;
    info.unBias = 5;
    // No mesh looked up yet; index 0 here would pass for a repeated lookup.
    info.lLastIndex = -1;

    ASSERT_EQ(dblpub_GetMeshDataOffSet(&info, 0), 0);
    EXPECT_EQ(info.lOffset, 200);
    // Sub-file numbers count from 1, so 2 is the second name, b.dat.
    EXPECT_EQ(info.unSubFileNo, 2u);
    GFILE *sub = info.pDataFile;
    EXPECT_NE(sub, info.pMainFile);
    // Number 0 keeps reading from sub-file 2.
    ASSERT_EQ(dblpub_GetMeshDataOffSet(&info, 1), 0);
    EXPECT_EQ(info.lOffset, 300);
    EXPECT_EQ(info.pDataFile, sub);
    // The same mesh again reads nothing.
    ASSERT_EQ(dblpub_GetMeshDataOffSet(&info, 1), 0);
    // An offset equal to the bias: no data for that mesh.
    EXPECT_EQ(dblpub_GetMeshDataOffSet(&info, 2), GD_ERR_FAILED);
    EXPECT_EQ(info.lOffset, 0);
    // A sub-file name that leaves the folder is not opened.
    EXPECT_EQ(dblpub_GetMeshDataOffSet(&info, 3), GD_ERR_FAILED);
    EXPECT_EQ(info.pDataFile, nullptr);
    // Record 4 has a usable offset (505 - 5 = 500) but number 0, and after the refused name no
    // file is open to keep reading from.
    EXPECT_EQ(dblpub_GetMeshDataOffSet(&info, 4), GD_ERR_FAILED);
    // A record that names its own sub-file recovers from this state: 1 opens a.dat.
    ASSERT_EQ(dblpub_GetMeshDataOffSet(&info, 5), 0);
    EXPECT_EQ(info.unSubFileNo, 1u);
    // The six records have indexes 0 to 5; both neighbours of that range are refused.
    EXPECT_EQ(dblpub_GetMeshDataOffSet(&info, 6), GD_ERR_FAILED);
    EXPECT_EQ(dblpub_GetMeshDataOffSet(&info, -1), GD_ERR_FAILED);
    // Records larger than 260 bytes, or a table past the end, are refused.
    info.lLastIndex = -1;
    info.unOffsetRecSize = 300;
    EXPECT_EQ(dblpub_GetMeshDataOffSet(&info, 0), GD_ERR_FAILED);
    info.unOffsetRecSize = 6;
    info.unTablePos = 0x7FFFFFF0;
    // Index 1 differs from the one just tried, so this lookup cannot be answered as a repeat and
    // has to use the bad table position.
    EXPECT_EQ(dblpub_GetMeshDataOffSet(&info, 1), GD_ERR_FAILED);
    dblpub_DestroyFileInfo(&info);
}

TEST_F(FilesTest, AvailabilityOfAreas)
{
    // Set before open(), so that the database is made without this city's description.
    scene_.regions[0].cities[2].dbinfo = false;  // Hebei's first city: no description
    open();
    const tagGADMINCODE beijing{156, 110105};
    const tagGADMINCODE undescribed{156, 130100};
    const tagGADMINCODE region{156, 0};
    const tagGADMINCODE none{0, 0};
    EXPECT_EQ(dblpub_GetAdareaDataStatus(&beijing), 0);
    EXPECT_EQ(dblpub_GetAdareaDataStatus(&undescribed), GD_ERR_FAILED);
    EXPECT_EQ(dblpub_GetAdareaDataStatus(&region), 0);
    EXPECT_EQ(GLOBAL_GetFileStatus(0), DB_STATUS_AVAILABLE);
    // The pair of zeros names the whole data set, which has no status that can be set.
    EXPECT_EQ(dblpub_SetAdareaDataStatus(&none, 1), GD_ERR_FAILED);
    ASSERT_EQ(dblpub_SetAdareaDataStatus(&beijing, DB_STATUS_UNAVAILABLE), 0);
    EXPECT_EQ(dblpub_GetAdareaDataStatus(&beijing), GD_ERR_FAILED);
    // A region marked unavailable makes its cities unavailable too.
    ASSERT_EQ(dblpub_SetAdareaDataStatus(&beijing, DB_STATUS_UNCHECKED), 0);
    ASSERT_EQ(dblpub_SetAdareaDataStatus(&region, DB_STATUS_UNAVAILABLE), 0);
    tagDBFILEOBJECT o = cityObject(110100);
    EXPECT_EQ(dbAdCode_GetFileStatus(&o), DB_STATUS_UNAVAILABLE);
}

TEST_F(FilesTest, FileObjectsOfAMeshSharedByCities)
{
    open();
    // The southern mesh is shared by Beijing (city and Daxing) and Langfang.
    const tagGVAEOBJECTID key = areaKey(116300000, 39600000);
    tagDBFILEOBJECT objects[8];
    int32_t complete = 0;
    // Three entries for two cities: an area group of the mesh counts once per member, so Beijing
    // appears twice and Langfang once.
    ASSERT_EQ(dbAdCode_GetFileObjectIDArray(35, &key, 8, objects, &complete), 3);
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(objects[0].lCityIdx, 0);
    EXPECT_EQ(objects[2].lCityIdx, 11);  // Langfang
    EXPECT_EQ(objects[0].unMemberCount, 2u);  // two areas of Beijing in the group
    const tagGADMINCODE langfang{156, 131000};
    // Dropping an unavailable city shortens the list to Beijing's two entries and clears the
    // complete flag, which tells the caller that part of the mesh is missing.
    ASSERT_EQ(dblpub_SetAdareaDataStatus(&langfang, DB_STATUS_UNAVAILABLE), 0);
    EXPECT_EQ(dbAdCode_GetFileObjectIDArray(35, &key, 8, objects, &complete), 2);
    EXPECT_EQ(complete, 0);
    // The array size limits the result: three areas share the mesh, but only one object is
    // returned.
    EXPECT_EQ(dbAdCode_GetFileObjectIDArray(35, &key, 1, objects, &complete), 1);
    // City-level codes of the mesh, municipalities by their province code.
    tagGADMINCODE codes[8];
    // Langfang is still marked unavailable, yet its code is listed: this list does not depend on
    // status, and it keeps Beijing's duplicate.
    ASSERT_EQ(dbAdCode_GetMeshADCodeArray(&key, 8, codes), 3);
    EXPECT_EQ(codes[0].lAdminCode, 110000);
    EXPECT_EQ(codes[1].lAdminCode, 110000);
    EXPECT_EQ(codes[2].lAdminCode, 131000);
    tagGVAEOBJECTID world{4, 0, 0, GLOBAL_GetWorldMeshIDByCoord(116300000, 39600000, 4), 0};
    // Room for two codes cuts the mesh's three to two.
    EXPECT_EQ(dblpub_GetADCodeByWorldMeshID(&world, 2, codes), 2);
    // The same mesh number under another level yields no codes, since the lookup expects level 4.
    world.u8LayerID = 1;
    EXPECT_EQ(dblpub_GetADCodeByWorldMeshID(&world, 8, codes), 0);
    // A region of one city maps every mesh to that city.
    const tagGVAEOBJECTID seoul = areaKey(127000000, 37550000, 1);
    ASSERT_EQ(dbAdCode_GetFileObjectIDArray(35, &seoul, 8, objects, &complete), 1);
    EXPECT_EQ(objects[0].lCityIdx, 0);
    // With a single city there is no rectangle to convert to, so the region's mesh number is used
    // unchanged.
    EXPECT_EQ(objects[0].unCityMeshID, seoul.unMeshID);
    ASSERT_EQ(dbAdCode_GetMeshADCodeArray(&seoul, 8, codes), 1);
    EXPECT_EQ(codes[0].lCountryCode, 410);
    EXPECT_EQ(codes[0].lAdminCode, 111000);
    const uint32_t *list = nullptr;
    EXPECT_EQ(dbAdCode_GetCityAdCodeList(156, &list), 17);
    EXPECT_EQ(list[1], 110101u);
    const tagGADMINCODE muni{156, 110105};
    tagGADMINCODE out{};
    // Level 3 of 110105 would be 110100 by its digits; the municipality rule turns that into the
    // province code 110000. Level 4 keeps the district code.
    ASSERT_EQ(dbAdCode_GetSpecLevelAdCode(&muni, 3, &out), 0);
    EXPECT_EQ(out.lAdminCode, 110000);
    ASSERT_EQ(dbAdCode_GetSpecLevelAdCode(&muni, 4, &out), 0);
    EXPECT_EQ(out.lAdminCode, 110105);
    for (int32_t code : {110100, 120100, 310100, 500100, 710100, 810100, 820100}) {
        // These seven city codes lose their 100, for example 810100 becomes 810000, while an
        // ordinary city such as 130100 passes through unchanged.
        EXPECT_EQ(dbAdCode_MunicipalityRule(code), code - 100);
    }
    EXPECT_EQ(dbAdCode_MunicipalityRule(130100), 130100);
}

TEST_F(FilesTest, HostileRegionFilesAnswerNothing)
{
    ASSERT_TRUE(write());
    const std::string file = "chn/overall/bmd/adcode.dat";
    mapdb::Bytes good;
    ASSERT_TRUE(mapdb::readFile(path(file), good.data));
    navi::dbl::ByteView v(good.data.data(), good.size());
    uint32_t areaPos = 0;
    uint32_t groupPos = 0;
    uint32_t descPos = 0;
    // The header after the 112-byte head holds the positions of the tables. Reading them from the
    // good file keeps the cases below aimed at the right fields if the scene changes.
    v.u32(112 + 32, areaPos);
    v.u32(112 + 36, groupPos);
    v.u32(112 + 24, descPos);
    struct Case {
        const char *what;
        uint32_t offset;
        uint32_t value;
    } cases[] = {
        {"city number past the city table", areaPos + 4, 99},
        {"area number past the area table", groupPos + 4, 5000},
        {"member count past the end", groupPos, 0x40000000},
        {"section past the end", descPos + 12 * 3 + 8, 0x7FFFFF00},
        {"section inside the head", descPos + 8, 20},
        {"city table inside the head", 112 + 28, 16},
        {"level count above 4", 112, 9},
        {"area count past the end", 112 + 12, 0x00100000},
    };
    for (const Case &c : cases) {
        mapdb::Bytes bad = good;
        bad.patch32(c.offset, c.value);
        put(file, bad);
        // A damaged region file does not fail the opening. It shows only afterwards, when the
        // region counts as absent and lookups in it fail.
        ASSERT_EQ(dblpub_Init(root()), 0) << c.what;
        EXPECT_EQ(dbAdCode_HasRegion(0), 0) << c.what;
        const tagGADMINCODE city{156, 110105};
        tagDBFILEOBJECT o{};
        EXPECT_EQ(dblpub_GetFileObjectByAdCode(&city, &o), GD_ERR_FAILED) << c.what;
        EXPECT_EQ(dblpub_CreateAdCodeHandle(), nullptr) << c.what;
        // Needed before the next case: an opening on the same path while the layer is in use would
        // keep the tables already loaded.
        dblpub_Uninit();
    }
    mapdb::Bytes cut = good;
    // 150 bytes end inside the header, in the middle of the field at 112 + 36.
    cut.data.resize(150);
    put(file, cut);
    ASSERT_EQ(dblpub_Init(root()), 0);
    EXPECT_EQ(dbAdCode_HasRegion(0), 0);
    // The damage stays with its own region; the second one still loads.
    EXPECT_EQ(dbAdCode_HasRegion(1), 1);
}

}  // namespace
