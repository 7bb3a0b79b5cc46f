// Real-scene models through the 3D data loader front (which starts the
// reader) over files written by tools/mapdb: visible sub-meshes nearest first,
// models of a sub-mesh, shared models and textures, hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/data/m3dl.h"
#include "Engine/frame/base/gmeshgrid.h"
#include "tests/data/db_fixture.h"
#include "tools/mapdb/mapdb_real3d.h"

namespace navi::test {
namespace {

// Checks how 3D scene data is picked and read back, from the numbering of cells inside a mesh up
// to decoded models. The first test calls the cell search directly; the others write a city's
// index and data files, start the loader, ask for the sub-meshes around a centre and then fetch
// one of them. A shared fixture holds the mesh bounds and the request, so files are written first,
// the loader is started next, and a test adjusts the request only after that. Damaged or absent
// files must lead to fewer results, not to a failed call.
TEST(Real3dSubId, BreadthFirstFromTheCentreCell)
{
    const int32_t L = 0, T = 1000000;
    const tagGRECT all{L - 50000, T + 50000, L + 200000, T - 200000};
    int32_t ids[36];
    // From the north-west corner the growth has fewer neighbours to take.
    ASSERT_GE(Real3d_GetSubId(&all, L, T, L, T, ids), 6);
    // Ids run 16 to a row from 1, so the cell below adds 16 and the cell to the right adds 1. Cell
    // 1 yields 17 then 2; 17 yields 33 and 18; 2 then adds only 3, as 18 is already taken.
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 6), (std::vector<int32_t>{1, 17, 2, 33, 18, 3}));
    // From the middle of the mesh it stops at 36.
    EXPECT_EQ(Real3d_GetSubId(&all, L + 60000, T - 40000, L, T, ids), 36);
    // The south-east corner: 256 first, then up and left.
    ASSERT_GE(Real3d_GetSubId(&all, L + 124999, T - 83333, L, T, ids), 3);
    EXPECT_EQ(ids[0], 256);
    EXPECT_EQ(ids[1], 240);
    EXPECT_EQ(ids[2], 255);
    // Only cells that touch the rectangle widened by 8,000.
    const tagGRECT corner{L, T, L + 100, T - 100};
    const int32_t n = Real3d_GetSubId(&corner, L, T, L, T, ids);
    // The widened rectangle reaches 8,100 east and south of the corner. Cells are about 7,812 wide
    // and 5,208 high, so it touches two columns and two rows, but not the third row, which starts
    // near 10,416.
    EXPECT_EQ(std::vector<int32_t>(ids, ids + n), (std::vector<int32_t>{1, 17, 2, 18}));
}

// Builds a model with one texture, one object and one triangle. The id and the texture byte differ
// between calls, so a test can tell which model came back; the triangle's corners are out of order
// to show that indices are followed.
mapdb::Real3dModel model(int32_t id, uint8_t textureByte)
{
    mapdb::Real3dModel m;
    m.textures = {{1, 2, std::vector<uint8_t>(10, textureByte)}};
    mapdb::Real3dObject o;
    o.id = id;
    o.value = 9;
    o.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    mapdb::Real3dGroup g;
    g.material = -2;
    g.triangles = {{2, 1, 3}};
    g.normals = {{0, 0, 1}};
    g.coords = {{0.5f, 0.25f}, {1, 1}, {0, 1}};
    o.groups = {g};
    m.objects = {o};
    return m;
}

// Tests call putCity() before start(), since the loader reads what is on disk; both rely on the
// bounds that SetUp() finds.
class Real3dTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        auto &c = scene_.config;
        c.dirs.push_back({3, "real"});
        // The directory number is its position counted from 1, so the size just after push_back
        // names the entry just added.
        c.setFile(57, static_cast<uint32_t>(c.dirs.size()), "real.idx");
        c.dirs.push_back({2, "overall/real"});
        c.setFile(73, static_cast<uint32_t>(c.dirs.size()), "share3d.dat");
        open();
        const mapdb::Grid grid(scene_.wLat, scene_.wLon, scene_.levels);
        world_ = grid.meshId(4, 116400000, 39870000);
        const mapdb::Cover city = grid.cover(4, scene_.regions[0].cities[0].rect);
        // This number counts from 1 within the city's cover, hence the subtraction when putCity()
        // indexes its meshes.
        cityMesh_ = grid.numberIn(4, city, world_);
        meshCount_ = static_cast<uint32_t>(city.count());
        ASSERT_EQ(Geo_GetWorldMeshBnd(4, static_cast<int32_t>(world_), &west_, &north_, &east_, &south_), 1);
        mapdb::Real3dShared shared;
        shared.textures = {{7, 8, {1, 2, 3}}, {0, 0, {4, 5}}};
        shared.models = {model(100, 0x10), model(101, 0x11)};
        put("chn/overall/real/share3d.dat", mapdb::encodeReal3dShared(shared));
    }
    // Sets the default request: a centre in cell 1 and a rectangle running 20,000 east and south.
    // It overwrites the centre and rectangle, so tests change them afterwards. A failed assertion
    // here leaves only this helper, not the calling test.
    void start()
    {
        tagDBLOADINFO load{};
        load.szPath[0] = '/';
        ASSERT_EQ(m3dl_Init(&load), 1);
        request_.lKind = M3DL_KIND_REAL;
        request_.lCentreX = west_ + 100;
        request_.lCentreY = north_ - 100;
        request_.stRect = {west_, north_, west_ + 20000, north_ - 20000};
    }
    void TearDown() override
    {
        m3dl_UnInit();
        DbTest::TearDown();
    }
    // Fills one mesh of the city and leaves the rest empty, though the list still has an entry for
    // each mesh of the cover. Data file number 3 gives the name real3d3.dat.
    void putCity(const std::vector<mapdb::Real3dSubMesh> &subMeshes)
    {
        mapdb::Real3dCity city;
        city.meshes.resize(meshCount_);
        mapdb::Real3dMesh mesh;
        mesh.left = west_;
        mesh.top = north_;
        mesh.dataFile = 3;
        mesh.subMeshes = subMeshes;
        city.meshes[cityMesh_ - 1] = mesh;
        const mapdb::Real3dFiles files = mapdb::encodeReal3dCity(city);
        put("chn/beijing/real/real.idx", files.index);
        for (const auto &[name, bytes] : files.dataFiles) put("chn/beijing/real/" + name, bytes);
    }
    // A sub-mesh with an id and no parts is enough to be listed.
    static mapdb::Real3dSubMesh sub(uint32_t id)
    {
        mapdb::Real3dSubMesh s;
        s.id = id;
        return s;
    }

    tagM3DREQUEST request_{};
    uint32_t world_ = 0;
    uint32_t cityMesh_ = 0;
    uint32_t meshCount_ = 0;
    int32_t west_ = 0, north_ = 0, east_ = 0, south_ = 0;
};

TEST_F(Real3dTest, NearestFirstAndTheModelsOfASubMesh)
{
    mapdb::Real3dSubMesh s1 = sub(1);
    s1.parts[0] = model(1, 0xA0);
    s1.parts[2] = model(3, 0xA2);
    s1.table = {std::array<uint8_t, 32>{1}, std::array<uint8_t, 32>{2}};
    s1.tail[15] = 0x5A;
    // Written out of order, so the expected 1, 2, 18 has to come from the search and not from the
    // file. Cell 17 is left out, which makes the answer "some missing".
    putCity({sub(18), s1, sub(2)});
    start();
    EXPECT_EQ(m3dl_Get3dDataExist(&request_), REAL3D_SOME_MISSING);
    void *list = nullptr;
    ASSERT_EQ(m3dl_GetSubMeshInfo(&request_, &list), 3);
    auto *items = static_cast<tagREAL3DITEM *>(list);
    EXPECT_EQ(items[0].lSubID, 1);
    EXPECT_EQ(items[1].lSubID, 2);
    EXPECT_EQ(items[2].lSubID, 18);
    EXPECT_EQ(items[0].unMeshID, world_);
    EXPECT_EQ(items[0].lLeft, west_);
    EXPECT_EQ(items[0].lRight, west_ + 7812);
    // Cell 18 is the second cell of the second row, so its top lies one cell height, 5,208, below
    // the mesh's.
    EXPECT_EQ(items[2].lTop, north_ - 5208);

    tagREAL3DSUBMESH out{};
    ASSERT_EQ(m3dl_GetReal3dSubMesh(&items[0], &out), 0);
    EXPECT_EQ(out.alPresent[0], 1);
    EXPECT_EQ(out.alPresent[1], 0);
    EXPECT_EQ(out.alPresent[2], 1);
    EXPECT_EQ(out.lTableCount, 2);
    // Table entries are 32 bytes each and lie back to back, so byte 32 is the first byte of the
    // second entry.
    EXPECT_EQ(out.pTable[32], 2);
    EXPECT_EQ(out.aucTail[15], 0x5A);
    const tagREAL3DMODEL &m = out.astModels[2];
    EXPECT_EQ(m.usPartKind, 2);
    EXPECT_EQ(m.lMeshLeft, west_);
    ASSERT_EQ(m.usTextureCount, 1);
    EXPECT_EQ(m.pstTextures[0].unSize, 10u);
    EXPECT_EQ(m.pstTextures[0].pData[9], 0xA2);
    ASSERT_EQ(m.unObjectCount, 1u);
    EXPECT_EQ(m.pstObjects[0].lID, 3);
    ASSERT_EQ(m.pstObjects[0].usGroupCount, 1);
    const tagREAL3DGROUP &g = m.pstObjects[0].pstGroups[0];
    EXPECT_EQ(g.sMaterial, -2);
    ASSERT_EQ(g.unIndexCount, 3u);
    // Index 0 of the triangle is vertex 2 (0, 1, 0), with the triangle's
    // normal and the index's texture coordinate.
    float v[8];
    // A vertex is eight floats: position in 0-2, normal in 3-5 and texture coordinate in 6-7.
    std::memcpy(v, g.pVertices, sizeof(v));
    EXPECT_EQ(v[1], 1.0f);
    EXPECT_EQ(v[5], 1.0f);
    EXPECT_EQ(v[6], 0.5f);
    EXPECT_EQ(v[7], 0.25f);
    m3dl_ReleaseReal3dSubMesh(&out);
    EXPECT_EQ(out.pTable, nullptr);

    // Shared models and textures of the region.
    EXPECT_EQ(m3dl_GetReuseModelInfo(), 2);
    tagREAL3DMODEL shared{};
    ASSERT_EQ(m3dl_GetOneReuseModel(1, &shared), 0);
    EXPECT_EQ(shared.pstObjects[0].lID, 101);
    EXPECT_EQ(shared.pstTextures[0].pData[0], 0x11);
    m3dl_ReleaseOneReuseModel(&shared);
    // Shared models are numbered from 0, so with two of them index 2 is just past the end.
    EXPECT_EQ(m3dl_GetOneReuseModel(2, &shared), GD_ERR_FAILED);
    tagREAL3DTEXTURE *textures = nullptr;
    ASSERT_EQ(m3dl_GetReuseTexture(&textures), 2);
    EXPECT_EQ(textures[0].unWord0, 7u);
    EXPECT_EQ(textures[1].pData[1], 5);
    m3dl_ReleaseReuseTexture(2);
}

TEST_F(Real3dTest, CentreOutsideTheNearestCellWithDataEmptiesTheList)
{
    putCity({sub(1)});
    start();
    // Centre in cell 17, which has no data; cell 1 is nearest among those with data.
    request_.lCentreX = west_ + 3906;
    // One and a half cell heights down and half a cell width in is the middle of the second row's
    // first cell: 16 + 1 = 17.
    request_.lCentreY = north_ - 5208 - 2604;
    EXPECT_EQ(m3dl_Get3dDataExist(&request_), REAL3D_NONE);
}

TEST_F(Real3dTest, AtMostTwentyFiveSubMeshesAreListed)
{
    std::vector<mapdb::Real3dSubMesh> all;
    for (uint32_t id = 1; id <= 256; ++id) all.push_back(sub(id));
    putCity(all);
    start();
    // Wide enough to touch all 256 cells, so the limit on the list, not the rectangle, sets the
    // count.
    request_.stRect = {west_, north_, west_ + 120000, north_ - 80000};
    void *list = nullptr;
    EXPECT_EQ(m3dl_GetSubMeshInfo(&request_, &list), 25);
    EXPECT_EQ(m3dl_Get3dDataExist(&request_), REAL3D_ALL_DATA);
}

TEST_F(Real3dTest, NoIndexFileMeansNoData)
{
    // The shared file from SetUp() is still there; only the city's own files are absent, and
    // starting must succeed without them.
    start();
    EXPECT_EQ(m3dl_Get3dDataExist(&request_), REAL3D_NONE);
    void *list = nullptr;
    EXPECT_EQ(m3dl_GetSubMeshInfo(&request_, &list), 0);
}

TEST_F(Real3dTest, BrokenPartsAreLeftAbsent)
{
    mapdb::Real3dSubMesh s1 = sub(1);
    s1.parts[0] = model(1, 0xA0);
    s1.parts[1] = model(2, 0xA1);
    putCity({s1});
    // Make part 1's object count larger than its object block holds.
    mapdb::Bytes data;
    ASSERT_TRUE(mapdb::readFile(path("chn/beijing/real/real3d3.dat"), data.data));
    // The sub-mesh table follows the 112-byte head and 8 kept bytes; part 1's
    // offset is the second word of the sub-mesh head.
    const uint32_t P = 120;
    // Offsets are little-endian and relative: the first table entry counts from the table's start,
    // and the part offset below counts from the sub-mesh's start. The city has a single sub-mesh,
    // so the first entry is the right one.
    const uint32_t subStart = P + (data.data[P] | data.data[P + 1] << 8);
    const uint32_t head = subStart + (data.data[subStart + 12] | data.data[subStart + 13] << 8);
    data.data[head + 6] = 40;  // object count
    put("chn/beijing/real/real3d3.dat", data);
    start();
    void *list = nullptr;
    ASSERT_EQ(m3dl_GetSubMeshInfo(&request_, &list), 1);
    tagREAL3DSUBMESH out{};
    ASSERT_EQ(m3dl_GetReal3dSubMesh(static_cast<tagREAL3DITEM *>(list), &out), 0);
    // One bad part does not cost the others: the call still returns 0 and part 0 is delivered.
    EXPECT_EQ(out.alPresent[0], 1);
    EXPECT_EQ(out.alPresent[1], 0);
    m3dl_ReleaseReal3dSubMesh(&out);
    // A data file cut short.
    truncate("chn/beijing/real/real3d3.dat", 300);
    // The loader is stopped and started again so that the shortened file is read afresh.
    m3dl_UnInit();
    start();
    // Either outcome is accepted: the sub-mesh is not listed at all, or it is listed and fetched
    // with no part present.
    if (m3dl_GetSubMeshInfo(&request_, &list) > 0) {
        ASSERT_EQ(m3dl_GetReal3dSubMesh(static_cast<tagREAL3DITEM *>(list), &out), 0);
        EXPECT_EQ(out.alPresent[0] + out.alPresent[1] + out.alPresent[2], 0);
        m3dl_ReleaseReal3dSubMesh(&out);
    }
}

}  // namespace
}  // namespace navi::test
