// 3D data loader front and the block reader over block files written by
// tools/mapdb: sub-mesh lists of a rectangle, loading and conversion of
// areas, height thresholds, the memory cap and hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "Engine/data/m3dl.h"
#include "Engine/frame/base/gmeshgrid.h"
#include "tests/data/db_fixture.h"
#include "tools/mapdb/mapdb_block.h"

namespace navi::test {
namespace {

// Reads a little-endian 16-bit value byte by byte, so the address needs no alignment. The result
// is unsigned; signed fields are cast to int16_t by the caller.
uint32_t rd16(const uint8_t *p) { return p[0] | (p[1] << 8); }

TEST(BlockSubId, RectanglesAgainstTheSubMeshGrid)
{
    // The mesh is 125,000 wide and 83,333 high. Divided into 16 by 16 sub-meshes, each is about
    // 7,812 by 5,208.
    const int32_t L = 0, T = 1000000, R = 125000, B = 916667;
    int32_t ids[256];
    // Widened by 10,000, the right edge reaches only L - 1, one unit short of the mesh.
    EXPECT_EQ(BlockL_GetSubId(L - 30000, T, L - 10001, T - 1000, L, T, R, B, ids), 0);
    // Ids grow by 1 eastwards and by 16 southwards from 1 in the north-west corner, and the list
    // runs down each column before moving east. The bottom edge lies beyond the mesh, so the rows
    // are held to sixteen.
    ASSERT_EQ(BlockL_GetSubId(L, T, R, T - 100000, L, T, R, B, ids), 256);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 17);
    EXPECT_EQ(ids[15], 241);
    EXPECT_EQ(ids[16], 2);
    EXPECT_EQ(ids[255], 256);
    // A small rectangle at the north-west corner, widened by 10,000 and 18,000.
    ASSERT_EQ(BlockL_GetSubId(L + 1000, T - 1000, L + 2000, T - 2000, L, T, R, B, ids), 8);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 8), (std::vector<int32_t>{1, 17, 33, 49, 2, 18, 34, 50}));
    // Entirely south of the sixteen rows.
    EXPECT_EQ(BlockL_GetSubId(L, T - 140000, R, T - 150000, L, T, R, B, ids), 0);
}

// Builds an area with the single triangle 0, 1, 2, so callers must pass at least three vertices.
mapdb::BlockArea area(uint8_t flags, uint16_t height, std::vector<std::pair<uint16_t, uint16_t>> vertices)
{
    mapdb::BlockArea a;
    a.flags = flags;
    a.height = height;
    a.vertices = std::move(vertices);
    a.triangles = {{0, 1, 2}};
    return a;
}

// Converts one sub-mesh's inflated data as the loader would hand it over.
struct Converted {
    // Owns the bytes that record.pBuf points at before conversion. The destructor body runs before
    // the members are destroyed, so this buffer still exists when the record is released.
    std::vector<uint8_t> input;
    tagBLOCKSUBMESH record{};
    int32_t result = GD_ERR_FAILED;
    ~Converted() { BlockL_ReleaseOneSubMesh(&record); }
};

// Encodes one sub-mesh and fills in by hand the record fields the converter reads, skipping the
// file and the inflating step.
void convert(Converted &c, const mapdb::BlockSubMesh &s, const mapdb::BlockPack &pack)
{
    c.input = mapdb::encodeBlockSubMesh(s, pack);
    // Rounds the size up to a multiple of four, for example 61 bytes to 64. The added bytes are
    // zero.
    c.input.resize((c.input.size() + 3) & ~size_t(3));
    c.record.lState = 1;
    // The local vertex coordinates are scaled and placed against this origin to give the areas'
    // world boxes.
    c.record.lOriginX = 116375000;
    c.record.lOriginY = 39916666;
    c.record.lPackCount = 1;
    c.record.lBufSize = static_cast<int32_t>(c.input.size());
    c.record.pBuf = c.input.data();
    // The width comes from the pack, not from the sub-mesh data, so the record has to be told it
    // separately.
    c.record.astPacks[0].ucW2 = static_cast<uint8_t>(pack.w2);
    c.result = BlockL_ParseOneSubMesh(&c.record);
}

TEST(BlockConvert, AreasPointsTrianglesAndModels)
{
    mapdb::BlockPack pack;
    pack.w2 = 1;
    mapdb::BlockSubMesh s;
    s.lines = {{0, 4}, {3, 3}};  // skipped
    mapdb::BlockArea a1 = area(0x08, 50, {{10, 10}, {265, 10}, {265, 20}});  // byte delta 0xFF: +255
    // Flag 0x10 keeps this area out of the height counting, and its model values end up behind the
    // triangles in the converted record.
    mapdb::BlockArea a2 = area(0x08 | 0x10 | 0x80 | 0x40, 60, {{1, 1}, {2, 2}, {3, 1}});
    a2.model = {7, -3, 5, 6};
    // The second vertex lies 100 to the left of the first, so its x delta is -100 and needs the
    // signed 16-bit form.
    mapdb::BlockArea a3 = area(0x08 | 0x20 | 0x04, 30, {{1000, 1000}, {900, 1100}, {1100, 900}});
    s.areas = {a1, a2, a3};
    Converted c;
    convert(c, s, pack);
    ASSERT_EQ(c.result, 0);
    ASSERT_EQ(c.record.lAreaCount, 3);
    EXPECT_EQ(c.record.astPacks[0].ucW2, 2);  // a 1-byte model id was widened
    const tagBLOCKAREAIDX *idx = c.record.pstAreaIdx;
    // lPos is an offset into the converted buffer, so pBuf is read only after the conversion.
    const uint8_t *r1 = c.record.pBuf + idx[0].lPos;
    EXPECT_EQ(rd16(r1 + 4), 50u);    // height class
    EXPECT_EQ(rd16(r1 + 6), 1u);     // triangles
    EXPECT_EQ(rd16(r1 + 8), 10u);    // first vertex
    // Vertices start at byte 8 and take 4 bytes each. The second one's x is 265 - 10 = 255, which
    // would turn into -1 if the byte were widened with its sign.
    EXPECT_EQ(rd16(r1 + 12), 255u);  // delta widened without sign
    // Each delta is taken from the vertex before: the third vertex has the same x, 265, as the
    // second, so it stores 0.
    EXPECT_EQ(rd16(r1 + 16), 0u);
    EXPECT_EQ(rd16(r1 + 20), 0u);    // triangle indexes as u16
    EXPECT_EQ(rd16(r1 + 24), 2u);
    // Box in world coordinates: 4 units per local x, 3 per local y at level 4.
    EXPECT_EQ(idx[0].lLeft, 116375000 + 10 * 4);
    EXPECT_EQ(idx[0].lRight, 116375000 + 265 * 4);
    // Local y grows southwards while world y grows northwards, so the smallest local y, 10, gives
    // the top edge and the largest, 20, the bottom.
    EXPECT_EQ(idx[0].lTop, 39916666 - 10 * 3);
    EXPECT_EQ(idx[0].lBottom, 39916666 - 20 * 3);
    // The model field of a 1-byte id becomes {id, 0, value, x, y}.
    const uint8_t *r2 = c.record.pBuf + idx[1].lPos;
    // Skips the 8-byte head, three vertices of 4 bytes and one triangle of three 16-bit indexes: 8
    // + 12 + 6 = 26.
    const uint8_t *model = r2 + 8 + 4 * 3 + 6;
    EXPECT_EQ(model[0], 7);
    EXPECT_EQ(model[1], 0);
    EXPECT_EQ(static_cast<int16_t>(rd16(model + 2)), -3);
    EXPECT_EQ(rd16(model + 4), 5u);
    EXPECT_EQ(rd16(model + 6), 6u);
    // Signed 16-bit deltas; the box compares signed values.
    const uint8_t *r3 = c.record.pBuf + idx[2].lPos;
    EXPECT_EQ(static_cast<int16_t>(rd16(r3 + 12)), -100);
    // The leftmost vertex is the second, at 1000 - 100 = 900. Read without sign, the delta would
    // move it far to the right and leave the edge at 1000.
    EXPECT_EQ(idx[2].lLeft, 116375000 + 900 * 4);
    // Areas 1 and 3 are counted (area 2 carries flag 0x10).
    EXPECT_EQ(c.record.lThresholdSet, 1);
    EXPECT_EQ(c.record.lNear, 2);
}

// Runs the height split on lists of different lengths. If the heights cannot fill the far class,
// lFar becomes the tallest height plus one, so no area reaches it.
TEST(BlockConvert, HeightThresholds)
{
    struct Case {
        std::vector<uint16_t> heights;
        // Needs one entry per height, because the loop below indexes both lists together.
        std::vector<uint8_t> flags;  // extra flags per area
        int32_t set, far, middle, farCount, middleCount;
    };
    const std::vector<Case> cases = {
        {{20}, {0}, 1, 21, 21, 0, 0},                       // one area: tallest + 1
        {{20, 35}, {0, 0}, 1, 36, 35, 0, 1},
        {{50, 40, 30}, {0, 0, 0}, 1, 50, 40, 1, 1},
        {{10, 10, 10, 10, 10, 10}, {0, 0, 0, 0, 0, 0}, 1, 11, 11, 2, 4},
        {{0, 1, 100, 40}, {0, 0, 0, 0x10}, 0, 0, 0, 0, 0},  // nothing counted
    };
    // The cases have 1, 2, 3, 6 and 4 areas, so the area count printed on a failure identifies the
    // case.
    for (const Case &k : cases) {
        mapdb::BlockPack pack;
        mapdb::BlockSubMesh s;
        for (size_t i = 0; i < k.heights.size(); ++i) {
            // Flag 0x08 is set on all areas here. In the last case heights 0, 1 and 100 are left
            // out for their values, and 40 only because of its extra flag 0x10.
            s.areas.push_back(area(static_cast<uint8_t>(0x08 | k.flags[i]), k.heights[i], {{1, 1}, {2, 2}, {3, 1}}));
        }
        Converted c;
        convert(c, s, pack);
        ASSERT_EQ(c.result, 0);
        EXPECT_EQ(c.record.lThresholdSet, k.set) << k.heights.size();
        EXPECT_EQ(c.record.lFar, k.far) << k.heights.size();
        EXPECT_EQ(c.record.lMiddle, k.middle) << k.heights.size();
        EXPECT_EQ(c.record.lFarCount, k.farCount) << k.heights.size();
        EXPECT_EQ(c.record.lMiddleCount, k.middleCount) << k.heights.size();
    }
}

TEST(BlockConvert, DataThatDoesNotFitItsHeadIsNotOverrun)
{
    mapdb::BlockPack pack;
    mapdb::BlockSubMesh s;
    s.areas = {area(0x08, 20, {{1, 1}, {2, 2}, {3, 1}})};
    Converted c;
    c.input = mapdb::encodeBlockSubMesh(s, pack);
    // The head claims one point and no triangles: the area does not fit the
    // converted buffer sized from it.
    c.input[12] = 1;
    c.input[16] = 0;
    c.input.resize((c.input.size() + 3) & ~size_t(3));
    c.record.lPackCount = 1;
    c.record.lBufSize = static_cast<int32_t>(c.input.size());
    c.record.pBuf = c.input.data();
    EXPECT_EQ(BlockL_ParseOneSubMesh(&c.record), GD_ERR_FAILED);
    // A failed conversion must not leave a count behind, as callers use lAreaCount to decide how
    // many index entries to read.
    EXPECT_EQ(c.record.lAreaCount, 0);
    // Point counts past the data.
    c.input = mapdb::encodeBlockSubMesh(s, pack);
    // The first area record starts at byte 20. The two bytes make 0x03FF, a count of 1,023 points
    // where only three are stored.
    c.input[20 + 2] = 0xFF;
    c.input[20 + 3] = 0x03;
    // Assigning to the vector may move its storage, so size and pointer are both set again before
    // the second conversion.
    c.record.lBufSize = static_cast<int32_t>(c.input.size());
    c.record.pBuf = c.input.data();
    EXPECT_EQ(BlockL_ParseOneSubMesh(&c.record), GD_ERR_FAILED);
}

TEST(BlockMemory, CapReleasesUnusedRecordsFromTheCrossingSlot)
{
    std::vector<tagBLOCKSUBMESH> records(128);
    // The cap function takes pointers to the records. The records vector is never resized, so they
    // stay valid through both resets.
    std::vector<tagBLOCKSUBMESH *> ptrs(128);
    uint8_t dummy[4];
    auto reset = [&] {
        for (size_t i = 0; i < 128; ++i) {
            records[i] = tagBLOCKSUBMESH{};
            ptrs[i] = &records[i];
        }
    };
    reset();
    for (int i = 0; i < 7; ++i) {
        records[i].lState = 1;
        // Six records add up to 1,800,000 bytes and the seventh makes 2,100,000, just over the
        // 2,097,152 of 2 MiB.
        records[i].lBufSize = 300000;  // the sum passes 2 MiB at slot 6
    }
    for (int i : {3, 10, 127}) {
        // Slot 3 stays in use and comes before the crossing, so it must survive. Slots 10 and 127
        // are unused and come after it, so they are dropped.
        if (i != 3) records[i].lState = 0;
        records[i].lBufSize = i == 3 ? 300000 : 100;
        records[i].pBuf = dummy;
    }
    ASSERT_EQ(BlockL_ControlMaxMem(ptrs.data()), 0);
    EXPECT_EQ(records[3].lBufSize, 300000);
    EXPECT_EQ(records[10].lBufSize, 0);
    EXPECT_EQ(records[10].pBuf, nullptr);
    EXPECT_EQ(records[127].lBufSize, 0);
    // Crossing at slot 0 releases nothing.
    reset();
    records[0].lState = 1;
    // This one record exceeds the cap by itself, so the crossing slot is 0, and unused slot 5
    // keeps its buffer.
    records[0].lBufSize = 3000000;
    records[5].lBufSize = 100;
    records[5].pBuf = dummy;
    BlockL_ControlMaxMem(ptrs.data());
    EXPECT_EQ(records[5].lBufSize, 100);
}

// Fixture for block files of one mesh. Tests write a file with putBlocks() and read it through
// request_, which carries the handle, the kind and the rectangle.
class M3dlTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        scene_.config.dirs.push_back({3, "3d"});
        scene_.config.setFile(55, static_cast<uint32_t>(scene_.config.dirs.size()), "block.dat");
        open();
        const mapdb::Grid grid(scene_.wLat, scene_.wLon, scene_.levels);
        // Sub-mesh keys carry this world id, while the block file is indexed by the mesh's number
        // within the city.
        world_ = grid.meshId(4, 116400000, 39870000);
        const mapdb::Cover city = grid.cover(4, scene_.regions[0].cities[0].rect);
        cityMesh_ = grid.numberIn(4, city, world_);
        meshCount_ = static_cast<uint32_t>(city.count());
        ASSERT_EQ(Geo_GetWorldMeshBnd(4, static_cast<int32_t>(world_), &west_, &north_, &east_, &south_), 1);
        tagDBLOADINFO load{};
        // The path must not be empty, or m3dl_Init gives 0 and no block handle can be made.
        load.szPath[0] = '/';
        ASSERT_EQ(m3dl_Init(&load), 1);
        handle_ = m3dl_CreateBlockHandle();
        ASSERT_NE(handle_, nullptr);
        request_.pstHandle = handle_;
        request_.lKind = M3DL_KIND_BLOCK;
        request_.lScale = 100;
        // Left, top, right, bottom: a small rectangle just inside the north-west corner, which
        // falls in sub-mesh 1.
        request_.stRect = {west_ + 1000, north_ - 1000, west_ + 2000, north_ - 2000};
    }
    void TearDown() override
    {
        // The handle is released while the loader is still running.
        m3dl_ReleaseBlockHandle(handle_);
        m3dl_UnInit();
        DbTest::TearDown();
    }
    // Sub-mesh 1 appears in both packs, with two areas in the first and one in the second, so
    // loading it has to join them into three. Sub-meshes 2 and 3 are present but yield nothing.
    mapdb::BlockMesh mesh() const
    {
        mapdb::BlockMesh m;
        m.originX = west_;
        m.originY = north_;
        mapdb::BlockPack p0;
        p0.w2 = 1;
        p0.c = 1000;
        mapdb::BlockSubMesh s1;
        s1.id = 1;
        s1.lines = {{0, 2}};
        s1.areas = {area(0x08, 50, {{10, 10}, {265, 10}, {265, 20}}), area(0x08, 30, {{1, 1}, {2, 2}, {3, 1}})};
        mapdb::BlockSubMesh s2;
        s2.id = 2;
        s2.storedOffset = 5;  // decodes to 0: nothing for sub-mesh 2
        mapdb::BlockSubMesh s3;
        s3.id = 3;
        s3.areas = {area(0x08, 20, {{1, 1}, {2, 2}, {3, 1}})};
        s3.declaredSize = 400;  // does not inflate to that size
        p0.subMeshes = {s1, s2, s3};
        mapdb::BlockPack p1;
        mapdb::BlockSubMesh t1;
        t1.id = 1;
        // Stored without compression, unlike the first pack, so loading sub-mesh 1 takes both ways
        // of reading a block.
        t1.compress = false;
        t1.areas = {area(0x08, 40, {{5, 5}, {6, 6}, {7, 5}})};
        p1.subMeshes = {t1};
        m.packs = {p0, p1};
        return m;
    }
    // Fills only the test mesh's slot; cityMesh_ counts from one. An empty optional leaves the
    // city without any blocks.
    void putBlocks(const std::optional<mapdb::BlockMesh> &m)
    {
        mapdb::BlockFile f;
        f.meshes.resize(meshCount_);
        f.meshes[cityMesh_ - 1] = m;
        put("chn/beijing/3d/block.dat", mapdb::encodeBlockFile(f));
    }
    // Makes an otherwise zeroed record for one sub-mesh. State 1 marks it as in use, which also
    // keeps the memory cap from dropping it.
    tagBLOCKSUBMESH keyed(uint32_t id) const
    {
        tagBLOCKSUBMESH s{};
        s.lState = 1;
        s.stKey = {4, 0, 0, world_, id};
        return s;
    }

    tagBLOCKHANDLE *handle_ = nullptr;
    tagM3DREQUEST request_{};
    uint32_t world_ = 0;
    uint32_t cityMesh_ = 0;
    uint32_t meshCount_ = 0;
    int32_t west_ = 0, north_ = 0, east_ = 0, south_ = 0;
};

TEST_F(M3dlTest, SubMeshListPutsTheSubMeshesWithDataFirstAndIsKeptForTheSameRectangle)
{
    putBlocks(mesh());
    EXPECT_EQ(m3dl_Get3dDataExist(&request_), M3DL_BLOCK_DATA);
    void *list = nullptr;
    const int32_t n = m3dl_GetSubMeshInfo(&request_, &list);
    // The rectangle matches the small one in the sub-mesh grid test, which gives 8 ids in this
    // mesh alone. Widening also takes it over the west and north edges, so neighbouring meshes can
    // add more.
    ASSERT_GE(n, 8);
    auto *items = static_cast<tagBLOCKMESHITEM *>(list);
    EXPECT_EQ(items[0].stKey.unMeshID, world_);
    EXPECT_EQ(items[0].stKey.unObjectID, 1u);
    for (int32_t i = 1; i < n; ++i) {
        // Moving sub-mesh 1 to the front must not leave a second copy of it further down.
        EXPECT_FALSE(items[i].stKey.unMeshID == world_ && items[i].stKey.unObjectID == 1u) << i;
    }
    // The same rectangle again: no file is read, the matched flags are cleared.
    items[0].lMatched = 1;
    std::filesystem::remove(path("chn/beijing/3d/block.dat"));
    EXPECT_EQ(m3dl_GetSubMeshInfo(&request_, &list), n);
    EXPECT_EQ(items[0].lMatched, 0);
    // Other kinds have no data.
    request_.lKind = 7;
    EXPECT_EQ(m3dl_Get3dDataExist(&request_), M3DL_NO_DATA);
    EXPECT_EQ(m3dl_GetSubMeshInfo(&request_, &list), 0);
}

TEST_F(M3dlTest, LoadsAndConvertsSubMeshesFromBothPacks)
{
    putBlocks(mesh());
    std::vector<tagBLOCKSUBMESH> records = {keyed(1), keyed(2), keyed(3)};
    std::vector<tagBLOCKSUBMESH *> ptrs = {&records[0], &records[1], &records[2]};
    // The call gives 0 although two of the three records stay empty. Whether a sub-mesh has data
    // shows only in its lAreaCount.
    ASSERT_EQ(m3dl_LoadReal3DCType(&request_, 3, ptrs.data()), 0);
    tagBLOCKSUBMESH &s = records[0];
    ASSERT_EQ(s.lAreaCount, 3);
    EXPECT_EQ(s.lPackCount, 2);
    EXPECT_EQ(s.lOriginX, west_);
    EXPECT_EQ(s.astPacks[0].lC, 1000);
    // Areas are listed in pack order, so the third one comes from the second pack, number 1.
    EXPECT_EQ(s.pstAreaIdx[2].lPack, 1);
    EXPECT_EQ(s.pstAreaIdx[0].lRight, west_ + 265 * 4);
    // The heights 50, 30 and 40 are split together across both packs, giving the same thresholds
    // as the three-area case of the converter test.
    EXPECT_EQ(s.lFar, 50);
    EXPECT_EQ(s.lMiddle, 40);
    // Sub-mesh 2 has nothing; sub-mesh 3's block did not inflate to its size.
    EXPECT_EQ(records[1].lAreaCount, 0);
    EXPECT_EQ(records[2].lAreaCount, 0);
    // Releasing is done for empty records too, and afterwards pBuf is null.
    for (auto &r : records) m3dl_ReleaseBlockOneSubMesh(&r);
    EXPECT_EQ(records[0].pBuf, nullptr);
}

TEST_F(M3dlTest, HostileBlockFilesLoadNothing)
{
    struct Case {
        const char *what;
        // Alters the mesh before it is encoded, while patch below alters the finished bytes.
        // Either may be null, which the loop tests before calling.
        std::function<void(mapdb::BlockMesh &)> change;
        std::function<void(mapdb::Bytes &)> patch;
    };
    const std::vector<Case> cases = {
        {"pack count 9", [](mapdb::BlockMesh &m) { m.declaredPackCount = 9; }, nullptr},
        {"sub-mesh offset past the end",
         [](mapdb::BlockMesh &m) { m.packs.resize(1), m.packs[0].subMeshes.resize(1), m.packs[0].subMeshes[0].storedOffset = 0x7FFFFF00; },
         nullptr},
        {"mesh position past the end", nullptr,
         [&](mapdb::Bytes &b) { b.patch32(mapdb::kHeadSize + 32 + 5 * (cityMesh_ - 1), 0x7FFFFFF0); }},
        {"inflated size above the limit",
         [](mapdb::BlockMesh &m) { m.packs.resize(1), m.packs[0].subMeshes.resize(1), m.packs[0].subMeshes[0].declaredSize = 0x7FFFFFF0; },
         nullptr},
    };
    for (const Case &c : cases) {
        mapdb::BlockMesh m = mesh();
        if (c.change) c.change(m);
        mapdb::BlockFile f;
        f.meshes.resize(meshCount_);
        f.meshes[cityMesh_ - 1] = m;
        mapdb::Bytes bytes = mapdb::encodeBlockFile(f);
        if (c.patch) c.patch(bytes);
        put("chn/beijing/3d/block.dat", bytes);
        // A new handle per case keeps anything read from the previous file out of the next one.
        // The request holds its own copy of the pointer and must be updated along with it.
        m3dl_ReleaseBlockHandle(handle_);
        handle_ = m3dl_CreateBlockHandle();
        request_.pstHandle = handle_;
        tagBLOCKSUBMESH record = keyed(1);
        tagBLOCKSUBMESH *ptr = &record;
        // Bad data is not reported as an error: the call still gives 0 and the record just has no
        // areas.
        EXPECT_EQ(m3dl_LoadReal3DCType(&request_, 1, &ptr), 0) << c.what;
        EXPECT_EQ(record.lAreaCount, 0) << c.what;
        m3dl_ReleaseBlockOneSubMesh(&record);
    }
    // A truncated file.
    putBlocks(mesh());
    // The whole file is written first and then cut to 400 bytes, so its contents up to that point
    // are valid.
    truncate("chn/beijing/3d/block.dat", 400);
    m3dl_ReleaseBlockHandle(handle_);
    handle_ = m3dl_CreateBlockHandle();
    request_.pstHandle = handle_;
    tagBLOCKSUBMESH record = keyed(1);
    tagBLOCKSUBMESH *ptr = &record;
    m3dl_LoadReal3DCType(&request_, 1, &ptr);
    EXPECT_EQ(record.lAreaCount, 0);
}

TEST_F(M3dlTest, CityUpdateClosesOnlyInItsClosingPhases)
{
    putBlocks(mesh());
    tagBLOCKSUBMESH record = keyed(1);
    tagBLOCKSUBMESH *ptr = &record;
    // Loading makes the handle open the city's file, so there is something to close.
    m3dl_LoadReal3DCType(&request_, 1, &ptr);
    m3dl_ReleaseBlockOneSubMesh(&record);
    const tagGADMINCODE beijing{156, 110100};
    // Phase 1 is asked while the file is still open, so its 0 means that this phase does not
    // close. Phase 0 then does, and gives 1.
    EXPECT_EQ(m3dl_IsCloseFile(handle_, &beijing, 1), 0);
    EXPECT_EQ(m3dl_IsCloseFile(handle_, &beijing, 0), 1);
    EXPECT_EQ(m3dl_IsCloseFile(handle_, &beijing, 2), 0);
    EXPECT_EQ(m3dl_IsCloseFile(nullptr, &beijing, 0), 0);
}

// A zeroed load record has an empty path. The start gives 0, and afterwards no handle can be
// created.
TEST(M3dlState, EmptyPathLeavesTheBlockReaderStopped)
{
    tagDBLOADINFO load{};
    EXPECT_EQ(m3dl_Init(&load), 0);
    EXPECT_EQ(m3dl_CreateBlockHandle(), nullptr);
    EXPECT_EQ(m3dl_GetBlockObject(), 0);
}

}  // namespace
}  // namespace navi::test
