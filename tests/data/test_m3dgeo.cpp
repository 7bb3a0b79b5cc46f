// 3D road geometry through the 3D data loader front (which starts the
// reader) over files written by tools/mapdb: line indexes by direction,
// point formats, roads around a point, guide-road assembly with connections,
// its ten-item result and the 2D fallback, hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Engine/data/m2dl_loader.h"
#include "Engine/data/m3dl.h"
#include "Engine/frame/base/gmeshgrid.h"
#include "tests/data/db_fixture.h"
#include "tools/mapdb/mapdb_road3d.h"

namespace navi::test {
namespace {

// Points the stub 2D reader hands out by pointer, so the vector must not change while a returned
// road is in use. SetUp empties it, and an empty vector makes the reader fail.
std::vector<tagGPOINT> g_road2d;
uint8_t g_flags2d = 0;

// Stands in for the 2D road reader. It ignores the key, so whatever line is asked for gets the
// same road, and it fails before touching the output when no points are set.
int32_t readRoad2d(void *, const tagGVAEOBJECTID *, int32_t, tagGMESHROAD *road)
{
    if (g_road2d.empty()) return GD_ERR_FAILED;
    std::memset(road, 0, sizeof(*road));
    road->stLine.ucFormat = M2DL_FORMAT_MAP;
    road->stLine.ucFlags = g_flags2d;
    road->stLine.usCount = static_cast<uint16_t>(g_road2d.size());
    road->stLine.pPoints = g_road2d.data();
    return 0;
}

// Fixture for one mesh of one city. A test writes its road file with putRoads(), then calls
// create(), so the handle never carries results from an earlier file.
class M3dGeoTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        scene_.config.dirs.push_back({3, "3d"});
        // The count after the push is the one-based position of the "3d" directory just added.
        // Both entries go in before open().
        scene_.config.setFile(56, static_cast<uint32_t>(scene_.config.dirs.size()), "road3d.dat");
        open();
        const mapdb::Grid grid(scene_.wLat, scene_.wLon, scene_.levels);
        const uint32_t world = grid.meshId(4, 116400000, 39870000);
        // The same world mesh gets two numbers: areaMesh_ counts within the region's cover and
        // goes into the keys, cityMesh_ counts within the city's cover and picks the slot in the
        // road file.
        areaMesh_ = grid.numberIn(4, grid.cover(4, scene_.regions[0].rect), world);
        const mapdb::Cover city = grid.cover(4, scene_.regions[0].cities[0].rect);
        cityMesh_ = grid.numberIn(4, city, world);
        meshCount_ = static_cast<uint32_t>(city.count());
        int32_t east = 0, south = 0;
        // The west and north edges serve as the mesh origin. Test coordinates are offsets from it,
        // added to x and, as y falls southwards, subtracted from north_.
        ASSERT_EQ(Geo_GetWorldMeshBnd(4, static_cast<int32_t>(world), &west_, &north_, &east, &south), 1);
        // The pack of the mesh's roads is the file object's member count.
        tagDBFILEOBJECT object{};
        // line() reads areaMesh_, so the key can only be built once that number is set.
        const tagGVAEOBJECTID key = line(1);
        ASSERT_EQ(dblpub_GetFileObjectIDByAreaMeshID(56, &key, &object), 0);
        pack_ = object.unMemberCount;
        tagDBLOADINFO load{};
        load.szPath[0] = '/';
        load.alParam[3] = 1;
        // The two starts report success differently: m2dl_Init gives 0, m3dl_Init gives 1.
        ASSERT_EQ(m2dl_Init(&load), 0);
        ASSERT_EQ(m3dl_Init(&load), 1);
        M3dGeo_SetRoadReader(&readRoad2d);
        g_road2d.clear();
        g_flags2d = 0;
    }
    void TearDown() override
    {
        // The handle goes first, while the loader is still running, and the stub reader is
        // unhooked before both loaders stop.
        m3dl_Release3DGeoHandle(handle_);
        M3dGeo_SetRoadReader(nullptr);
        m3dl_UnInit();
        m2dl_Uninit();
        DbTest::TearDown();
    }
    // Builds the key of 2D line l from the region's mesh number, not the world mesh id.
    tagGVAEOBJECTID line(uint32_t l) const { return {4, 0, 156, areaMesh_, l}; }
    static mapdb::Road3dRoad road(uint32_t id, uint32_t format, std::vector<std::array<int32_t, 3>> points)
    {
        mapdb::Road3dRoad r;
        r.id = id;
        r.format = format;
        r.a = 7;
        // 0xC5 is 3 in the top two bits and 5 in the rest. The match test expects the reader to
        // split it that way into ucB2 and ucB.
        r.b = 0xC5;
        r.points = std::move(points);
        return r;
    }
    // Line entries name a road by its one-based position in p.roads, so ids 101 to 104 are 1 to 4,
    // 505 is 5 and 506 is 6. The second value is a flag: 0 keeps the point order, 1 reverses it, 2
    // leaves the entry out.
    mapdb::Road3dPack pack() const
    {
        mapdb::Road3dPack p;
        mapdb::Road3dLine l1;
        l1.forward = {{1, 0}, {2, 0}};
        l1.backward = {{3, 1}};
        mapdb::Road3dLine l2;
        l2.none = true;
        mapdb::Road3dLine l3;
        l3.forward = {{5, 0}};
        l3.backward = {{4, 2}};
        p.lines = {l1, l2, l3};
        mapdb::Road3dRoad r2 = road(102, 2, {{1100, -1100, 5}, {9, 9, 9}});
        r2.connections = {{505, 0, std::nullopt, {{506, 1, std::nullopt}}}};
        // With the match tests' centre at offset (1000, -1000), the first three roads are near
        // enough to be found, while 104, 505 and 506 lie too far out.
        p.roads = {road(101, 0, {{1000, -1000, 10}, {1001, -1001, 12}, {1002, -1002, 14}}), r2,
                   road(103, 1, {{2000, -2000, 100}, {1900, -1800, 50}}), road(104, 1, {{60000, -40000, 0}, {60010, -40010, 0}}),
                   road(505, 1, {{9000, -9000, 0}, {9010, -9010, 0}}), road(506, 1, {{9010, -9010, 0}, {9020, -9030, 0}})};
        return p;
    }
    // Writes a file with a slot for each mesh of the city but fills only the test mesh. Slots are
    // zero-based while cityMesh_ counts from one.
    void putRoads(const mapdb::Road3dPack &p)
    {
        mapdb::Road3dFile f;
        f.meshes.resize(meshCount_);
        mapdb::Road3dMesh m;
        m.origin[0] = west_;
        m.origin[1] = north_;
        // The pack list is made just long enough for index pack_ to exist. Packs before it stay
        // empty.
        m.packs.resize(pack_ + 1);
        m.packs[pack_] = p;
        f.meshes[cityMesh_ - 1] = m;
        put("chn/beijing/3d/road3d.dat", mapdb::encodeRoad3dFile(f));
    }
    void create()
    {
        // Releasing first lets a test that rewrites the file in a loop start each round with a
        // fresh handle. On a test's first call handle_ is still null.
        m3dl_Release3DGeoHandle(handle_);
        handle_ = m3dl_Create3DGeoHandle();
        ASSERT_NE(handle_, nullptr);
    }

    tagM3DGEOHANDLE *handle_ = nullptr;
    uint32_t areaMesh_ = 0, cityMesh_ = 0, meshCount_ = 0, pack_ = 0;
    int32_t west_ = 0, north_ = 0;
};

TEST_F(M3dGeoTest, LineIndexGroupsByDirection)
{
    putRoads(pack());
    create();
    const tagGVAEOBJECTID l1 = line(1);
    tagGVAEOBJECTID *keys = nullptr;
    ASSERT_EQ(m3dl_Get2dLineto3dLine(handle_, &l1, 0, &keys), 2);
    // The low 24 bits of the object number hold the road's position. The top 8 hold the pack
    // number, which the match test checks.
    EXPECT_EQ(keys[0].unObjectID & 0xFFFFFFu, 1u);
    EXPECT_EQ(keys[1].unObjectID & 0xFFFFFFu, 2u);
    ASSERT_EQ(m3dl_Get2dLineto3dLine(handle_, &l1, 1, &keys), 1);
    EXPECT_EQ(keys[0].unObjectID & 0xFFFFFFu, 3u);
    // Group 2 joins both directions: two forward entries and one backward make 3.
    EXPECT_EQ(m3dl_Get2dLineto3dLine(handle_, &l1, 2, &keys), 3);
    const tagGVAEOBJECTID l2 = line(2);
    for (int32_t group : {0, 1, 2}) EXPECT_EQ(m3dl_Get2dLineto3dLine(handle_, &l2, group, &keys), 0);
    const tagGVAEOBJECTID l9 = line(9);
    EXPECT_EQ(m3dl_Get2dLineto3dLine(handle_, &l9, 2, &keys), 0);
}

TEST_F(M3dGeoTest, RoadsAroundAPointWithTheirPointFormats)
{
    putRoads(pack());
    create();
    // The centre is the first point of road 101. Road 103 comes no nearer than 900 units in x yet
    // is found with a radius of 250, so the radius is not in coordinate units.
    const tagGPOINT centre{west_ + 1000, north_ - 1000, 0};
    tagM3DROADITEM *items = nullptr;
    ASSERT_EQ(m3dl_Get3DGeoMatchRoad(handle_, &centre, 250, &items), 3);
    // Format 0: each point moves by (+1, -1, +2) from the origin-based first.
    EXPECT_EQ(items[0].stKey.unObjectID & 0xFFFFFFu, 1u);
    EXPECT_EQ(items[0].stKey.unObjectID >> 24, pack_);
    ASSERT_EQ(items[0].usCount, 3);
    EXPECT_EQ(items[0].pstPoints[0].x, west_ + 1000);
    EXPECT_EQ(items[0].pstPoints[2].x, west_ + 1002);
    EXPECT_EQ(items[0].pstPoints[2].y, north_ - 1002);
    EXPECT_EQ(items[0].pstPoints[2].z, 14);
    EXPECT_EQ(items[0].ucA, 7);
    EXPECT_EQ(items[0].ucB, 0x05);
    EXPECT_EQ(items[0].ucB2, 3);
    // Format 2: the points after the first sit at the mesh origin.
    EXPECT_EQ(items[1].pstPoints[1].x, west_);
    EXPECT_EQ(items[1].pstPoints[1].y, north_);
    // Format 1: 16-bit deltas.
    EXPECT_EQ(items[2].pstPoints[1].y, north_ - 1800);
    EXPECT_EQ(items[2].pstPoints[1].z, 50);
    // The same rectangle again gives the kept result.
    tagM3DROADITEM *again = nullptr;
    EXPECT_EQ(m3dl_Get3DGeoMatchRoad(handle_, &centre, 250, &again), 3);
    EXPECT_EQ(again, items);
}

TEST_F(M3dGeoTest, GuideRoadFollowsTheConnectionTowardsTheNextRoad)
{
    putRoads(pack());
    create();
    // The chain is linked by plain pointers, so the next road has to exist before the first one
    // refers to it and must outlive the calls.
    tagM3DGUIDEROAD next{line(3), 0, {}, nullptr};
    tagM3DGUIDEROAD first{line(1), 0, {}, &next};
    tagM3DROADITEM *items = nullptr;
    ASSERT_EQ(m3dl_GetGuide3DGeoRoad(handle_, &first, &items), 3);
    EXPECT_EQ(items[0].stKey.unObjectID & 0xFFFFFFu, 1u);
    EXPECT_EQ(items[1].stKey.unObjectID & 0xFFFFFFu, 2u);
    // Road 506 through road 102's connection to 505, linked reversed.
    EXPECT_EQ(items[2].stKey.unObjectID & 0xFFFFFFu, 6u);
    // Road 506 runs from 9010 to 9020, so a first x of 9020 proves the reversal.
    EXPECT_EQ(items[2].pstPoints[0].x, west_ + 9020);
    // Backward: the backward group, its entry reversed.
    first.ucDirection = 1;
    // Road 103 has no connections, so the next road adds nothing and one item remains. Its points
    // run from 2000 to 1900 and come back starting at 1900.
    ASSERT_EQ(m3dl_GetGuide3DGeoRoad(handle_, &first, &items), 1);
    EXPECT_EQ(items[0].pstPoints[0].x, west_ + 1900);
    // An entry flagged 2 is skipped.
    tagM3DGUIDEROAD third{line(3), 1, {}, nullptr};
    EXPECT_EQ(m3dl_GetGuide3DGeoRoad(handle_, &third, &items), 0);
}

// The guide result holds at most ten items: the road's own entries first
// (here twelve), then the connected roads; what does not fit is left out.
TEST_F(M3dGeoTest, GuideRoadResultHoldsAtMostTenItems)
{
    mapdb::Road3dPack p = pack();
    p.lines[0].forward.clear();
    // Even slots name road 101 and odd ones road 102. The last slot, 11, is odd, so the list ends
    // on the road that carries the connection.
    for (uint32_t i = 0; i < 12; ++i) p.lines[0].forward.push_back({i % 2 == 0 ? 1u : 2u, 0});  // ends on road 102
    putRoads(p);
    create();
    tagM3DGUIDEROAD next{line(3), 0, {}, nullptr};
    tagM3DGUIDEROAD first{line(1), 0, {}, &next};
    tagM3DROADITEM *items = nullptr;
    ASSERT_EQ(m3dl_GetGuide3DGeoRoad(handle_, &first, &items), M3DGEO_MAX_GUIDE_ITEMS);
    ASSERT_EQ(M3DGEO_MAX_GUIDE_ITEMS, 10);
    for (int32_t i = 0; i < 10; ++i) {
        // Checking each slot shows that the cut keeps the first ten entries in order and that the
        // connected road 506 does not push one out.
        EXPECT_EQ(items[i].stKey.unObjectID & 0xFFFFFFu, i % 2 == 0 ? 1u : 2u) << i;
        EXPECT_EQ(items[i].pstPoints[0].x, west_ + (i % 2 == 0 ? 1000 : 1100)) << i;
    }
    // Without the next road: the twelve entries alone, cut to ten as well.
    first.pstNext = nullptr;
    EXPECT_EQ(m3dl_GetGuide3DGeoRoad(handle_, &first, &items), 10);
}

TEST_F(M3dGeoTest, RoadWithoutThreeDDataFallsBackToItsTwoDRoad)
{
    putRoads(pack());
    create();
    g_road2d = {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}};
    g_flags2d = 0x10;  // one way bits 1: a second, reversed entry
    tagM3DGUIDEROAD g{line(9), 1, {}, nullptr};
    tagM3DROADITEM *items = nullptr;
    ASSERT_EQ(m3dl_GetGuide3DGeoRoad(handle_, &g, &items), 1);
    // Direction 1 selects the reversed entry, so the points 1, 3, 5 begin with 5. Direction 0
    // below begins with 1.
    EXPECT_EQ(items[0].pstPoints[0].x, 5);
    g.ucDirection = 0;
    ASSERT_EQ(m3dl_GetGuide3DGeoRoad(handle_, &g, &items), 1);
    EXPECT_EQ(items[0].pstPoints[0].x, 1);
    // A line marked as having no 3D road does not fall back.
    tagM3DGUIDEROAD none{line(2), 0, {}, nullptr};
    EXPECT_EQ(m3dl_GetGuide3DGeoRoad(handle_, &none, &items), 0);
}

TEST_F(M3dGeoTest, HostileFilesGiveNoRoads)
{
    struct Case {
        // Not just a label: the loop compares this text to decide whether to patch bytes and which
        // counts to expect, so changing it in one place only would silently skip the patch.
        const char *what;
        std::function<void(mapdb::Road3dPack &)> change;
    };
    const std::vector<Case> cases = {
        {"point count past the record", [](mapdb::Road3dPack &p) { p.roads[0].points.resize(1); p.roads[0].format = 1; }},
        {"more than 20 entries", [](mapdb::Road3dPack &p) { p.lines[0].forward.resize(25, {2, 0}); }},
    };
    for (const Case &c : cases) {
        mapdb::Road3dPack p = pack();
        c.change(p);
        putRoads(p);
        mapdb::Bytes b;
        // The damage is done to the encoded bytes, because the encoder itself writes a count that
        // matches the points.
        ASSERT_TRUE(mapdb::readFile(path("chn/beijing/3d/road3d.dat"), b.data));
        if (std::string(c.what) == "point count past the record") {
            // Road 1's point count (bytes 2-3 of its record) far beyond its bytes.
            const uint32_t table = mapdb::kHeadSize + 40 + 4 * (cityMesh_ - 1);
            const uint32_t M = (b.data[table] | b.data[table + 1] << 8 | b.data[table + 2] << 16) - 5;
            const uint32_t packAt = M + 4 + (b.data[M + 20 + 4 * pack_] | b.data[M + 21 + 4 * pack_] << 8);
            const uint32_t D = b.data[packAt + 16] | b.data[packAt + 17] << 8;
            const uint32_t road = packAt + (b.data[packAt + D] | b.data[packAt + D + 1] << 8);
            // Written low byte first, the two bytes make 0x7FFF, or 32767 points.
            b.data[road + 2] = 0xFF;
            b.data[road + 3] = 0x7F;
            put("chn/beijing/3d/road3d.dat", b);
        }
        create();
        const tagGPOINT centre{west_ + 1000, north_ - 1000, 0};
        tagM3DROADITEM *items = nullptr;
        const int32_t n = m3dl_Get3DGeoMatchRoad(handle_, &centre, 250, &items);
        const bool broken = std::string(c.what) == "point count past the record";
        // Only the absence of the damaged road is required. The other roads may still be returned,
        // so their number is not fixed.
        for (int32_t i = 0; i < n && broken; ++i) EXPECT_NE(items[i].stKey.unObjectID & 0xFFFFFFu, 1u);
        tagGVAEOBJECTID *keys = nullptr;
        const tagGVAEOBJECTID l1 = line(1);
        const int32_t entries = m3dl_Get2dLineto3dLine(handle_, &l1, 2, &keys);
        // The damaged road leaves the line index readable, so all 3 entries remain. In the other
        // case 25 forward entries and one backward are cut to 20.
        EXPECT_EQ(entries, std::string(c.what) == "more than 20 entries" ? 20 : 3) << c.what;
    }
    // A truncated file.
    putRoads(pack());
    truncate("chn/beijing/3d/road3d.dat", 200);
    create();
    const tagGPOINT centre{west_ + 1000, north_ - 1000, 0};
    tagM3DROADITEM *items = nullptr;
    EXPECT_EQ(m3dl_Get3DGeoMatchRoad(handle_, &centre, 250, &items), 0);
    EXPECT_EQ(items, nullptr);
}

TEST_F(M3dGeoTest, CityUpdateClosesTheHandlesFile)
{
    putRoads(pack());
    create();
    const tagGVAEOBJECTID l1 = line(1);
    tagGVAEOBJECTID *keys = nullptr;
    // This lookup makes the handle read its file, so that the city update below has something to
    // close.
    ASSERT_EQ(m3dl_Get2dLineto3dLine(handle_, &l1, 0, &keys), 2);
    const tagGADMINCODE beijing{156, 110100};
    EXPECT_EQ(m3dl_IsClose3DGeoFile(handle_, &beijing), 1);
    // Closing the file does not end the handle: the same lookup still gives both entries.
    EXPECT_EQ(m3dl_Get2dLineto3dLine(handle_, &l1, 0, &keys), 2);
}

// Uses no fixture, so the loader is not running here. Creating a handle gives null, and a lookup
// with null arguments gives zero entries.
TEST(M3dGeoState, HandlesNeedTheFrontStarted)
{
    EXPECT_EQ(m3dl_Create3DGeoHandle(), nullptr);
    EXPECT_EQ(m3dl_Get2dLineto3dLine(nullptr, nullptr, 0, nullptr), 0);
}

}  // namespace
}  // namespace navi::test
