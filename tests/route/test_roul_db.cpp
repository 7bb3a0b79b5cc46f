// Route data handle on a map database written by tools/mapdb: the data layer
// hands the route library its entry points when it starts it, the route
// network file of the city is found per mesh by layers 4, 3 and 2 with the
// city mesh numbers as entries, ids carry the region mesh numbers, upper
// meshes come from the layer's grids, and the cities on the way from the
// region's city corridor file.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/route/roul.h"
#include "tests/data/db_fixture.h"
#include "tools/mapdb/mapdb_route.h"

namespace {

namespace mapdb = navi::mapdb;
using navi::test::DbTest;

constexpr uint16_t kRegion = 156;

class RouteDbTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(write());
        const mapdb::Grid grid(scene_.wLat, scene_.wLon, scene_.levels);
        const mapdb::SceneRegion &region = scene_.regions[0];
        const mapdb::SceneCity &city = region.cities[0];
        // Level l of the route network uses layer 4 - l.
        for (int level = 0; level < 3; ++level) {
            const int layer = 4 - level;
            const mapdb::Cover regionCover = grid.cover(layer, region.rect);
            const mapdb::Cover cityCover = grid.cover(layer, city.rect);
            const uint32_t a = grid.meshId(layer, 116400000, 39870000);
            const uint32_t b = grid.meshId(layer, 116550000, 39870000);
            regionMesh_[level][0] = grid.numberIn(layer, regionCover, a);
            regionMesh_[level][1] = grid.numberIn(layer, regionCover, b);
            cityMesh_[level][0] = grid.numberIn(layer, cityCover, a);
            cityMesh_[level][1] = grid.numberIn(layer, cityCover, b);
            cityMeshes_[level] = static_cast<uint32_t>(cityCover.count());
            ASSERT_GT(cityMesh_[level][0], 0u);
        }
        ASSERT_NE(regionMesh_[0][0], regionMesh_[0][1]);
        put("chn/beijing/route/route.dat", mapdb::Bytes{mapdb::writeRouteFile(network())});
        mapdb::RouteMeshCorridor corridor;
        corridor.resize(static_cast<uint16_t>(cityMeshes_[2]));
        for (uint32_t k = 1; k <= cityMeshes_[2]; ++k) corridor.rows.push_back(static_cast<uint16_t>(k));
        corridor.set(cityMesh_[2][0], cityMesh_[2][0], cityMesh_[2][0]);
        put("chn/beijing/route/meshcorr.dat", mapdb::Bytes{mapdb::writeMeshCorridor(corridor)});
        mapdb::RouteCityCorridor cities;
        // City-level codes as the data layer gives them (a municipality's is its province code).
        cities.codes = {130100, 110000};
        cities.resize(2);
        cities.set(1, 1, 1);
        put("chn/overall/citycorr.dat", mapdb::Bytes{mapdb::writeCityCorridor(cities)});
        tagGINITPATHS paths{};
        Gstrlcpy(paths.szPath[0], root(), GMAX_PATH);
        ASSERT_EQ(dbl_Init(DBL_BIT_ROUTE, &paths), 0);
        h_ = roul_CreateHandle();
        ASSERT_NE(h_, nullptr);
    }
    void TearDown() override
    {
        roul_ReleaseHandle(h_);
        dbl_Uninit(DBL_BIT_ROUTE);
        DbTest::TearDown();
    }
    // Level 0: mesh A (links A0 n0->n1, A1 n1->n2, n2 a border to B's n0)
    // and mesh B (B0 n0->n1, or n1->n0 when turned); level 1: U0 over A0
    // and A1 in A's layer-3 mesh; level 2: V0 over U0 in A's layer-2 mesh.
    mapdb::RouteFile network(bool turnB0 = false) const
    {
        auto simple = [](uint32_t first, uint32_t count) { return mapdb::routeSimpleNode(first, count, 0, 0, 0, 0); };
        tagROULNODE border{};
        border.bBorder = 1;
        mapdb::RouteMesh a;
        a.mesh = regionMesh_[0][0];
        a.linkEnds = {{0, 1}, {1, 2}};
        a.arcs = {mapdb::routeArc(4, 1, 3, 1200, 0, 0), mapdb::routeArc(4, 1, 3, 800, 0, 0)};
        a.nodes = {simple(0, 1), simple(1, 2), border};
        a.related = {{0, 1}, {0, 0}, {1, 1}};
        a.borders = {{1, 0, regionMesh_[0][1], 0}};
        a.upLinks = {{ROULF_ID(1, 0), 1}, {ROULF_ID(1, 0), 2}};
        mapdb::RouteMesh b;
        b.mesh = regionMesh_[0][1];
        b.linkEnds = {turnB0 ? std::array<uint32_t, 2>{1, 0} : std::array<uint32_t, 2>{0, 1}};
        b.arcs = {mapdb::routeArc(4, 1, 3, 500, 0, 0)};
        b.nodes = {border, simple(0, 1)};
        b.related = {{0, static_cast<uint8_t>(turnB0 ? 1 : 0)}};
        b.borders = {{0, 2, regionMesh_[0][0], 0}};
        mapdb::RouteMesh u;
        u.mesh = regionMesh_[1][0];
        u.subKey = 1;
        u.linkEnds = {{0, 1}};
        u.arcs = {mapdb::routeArc(2, 1, 3, 2000, 0, 0)};
        u.nodes = {simple(0, 0), simple(0, 0)};
        u.upLinks = {{ROULF_ID(2, 0), 1}};
        u.downHeads = {{2, 0}};
        u.downLinks = {{a.mesh, ROULF_ID(0, 0), 1200}, {a.mesh, ROULF_ID(0, 1), 800}};
        mapdb::RouteMesh v = u;
        v.mesh = regionMesh_[2][0];
        v.subKey = 2;
        v.upLinks.clear();
        v.downHeads = {{1, 0}};
        v.downLinks = {{u.mesh, ROULF_ID(1, 0), 2000}};
        mapdb::RouteFile file;
        for (int level = 0; level < 3; ++level) file.levels[level].resize(cityMeshes_[level]);
        file.levels[0][cityMesh_[0][0] - 1].meshes = {a};
        file.levels[0][cityMesh_[0][0] - 1].hasUpRoad = true;
        file.levels[0][cityMesh_[0][0] - 1].upRoad.subMeshes = {{{ROULF_ID(1, 0), ROULF_ID(2, 0)}, {0, 0}}};
        file.levels[0][cityMesh_[0][1] - 1].meshes = {b};
        file.levels[1][cityMesh_[1][0] - 1].meshes = {u};
        file.levels[2][cityMesh_[2][0] - 1].meshes = {v};
        return file;
    }
    tagGVAEOBJECTID id(int level, int which, uint32_t index) const
    {
        return {static_cast<uint8_t>(level), 0, kRegion, regionMesh_[level][which],
                ROULF_ID(static_cast<uint32_t>(level), index)};
    }

    uint32_t regionMesh_[3][2] = {};
    uint32_t cityMesh_[3][2] = {};
    uint32_t cityMeshes_[3] = {};
    tagVMROUDATAHANDLE *h_ = nullptr;
};

TEST_F(RouteDbTest, LinksOfEveryLevelAreFoundThroughTheDataLayer)
{
    tagVMARCINFO info;
    const tagGVAEOBJECTID a1 = id(0, 0, 1);
    ASSERT_EQ(roul_GetArcInfo(h_, &a1, &info), 1);
    uint32_t length = 0;
    std::memcpy(&length, info.pArc + 8, 4);
    EXPECT_EQ(length, 800u);
    EXPECT_EQ(info.stEndNode.unMeshID, regionMesh_[0][0]);
    // Across the border into mesh B, in the same file.
    const tagGVAEOBJECTID *ids = nullptr;
    const uint8_t *values = nullptr;
    ASSERT_EQ(roul_GetRelateLink(h_, &info.stEndNode, &ids, &values), 1);
    EXPECT_EQ(ids[0].unMeshID, regionMesh_[0][1]);
    EXPECT_EQ(ids[0].u16AdareaID, kRegion);
    EXPECT_EQ(values[0], 1);
    // Up one layer: the upper mesh from the layer's grids.
    tagVMUPLINKINFO up;
    ASSERT_EQ(roul_GetUpLinkId(h_, &a1, &up), 1);
    EXPECT_EQ(up.stUpLink.u8LayerID, 1);
    EXPECT_EQ(up.stUpLink.unMeshID, regionMesh_[1][0]);
    EXPECT_EQ(up.usPosition, 2);
    tagVMARCINFO upper;
    ASSERT_EQ(roul_GetArcInfo(h_, &up.stUpLink, &upper), 1);
    const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(h_, &up.stUpLink);
    ASSERT_EQ(down->unCount, 2u);
    EXPECT_EQ(std::memcmp(&down->pIds[1], &a1, sizeof a1), 0);
    tagVMUPLINKINFO up2;
    ASSERT_EQ(roul_GetUpLinkId(h_, &up.stUpLink, &up2), 1);
    EXPECT_EQ(up2.stUpLink.unMeshID, regionMesh_[2][0]);
    ASSERT_EQ(roul_GetArcInfo(h_, &up2.stUpLink, &upper), 1);
    tagGVAEOBJECTID r1;
    tagGVAEOBJECTID r2;
    const tagGVAEOBJECTID a0 = id(0, 0, 0);
    ASSERT_EQ(roul_GetUpRoadIds(h_, &a0, &r1, &r2), 1);
    EXPECT_EQ(std::memcmp(&r1, &up.stUpLink, sizeof r1), 0);
    EXPECT_EQ(std::memcmp(&r2, &up2.stUpLink, sizeof r2), 0);
    // One city, one file: read once.
    EXPECT_EQ(h_->unFileReads, 1u);
    // The level-2 corridor file of the city.
    const uint32_t meshes[] = {regionMesh_[2][0]};
    const tagVMCORRIDORREQUEST request = {up2.stUpLink, 1, meshes, 1, meshes};
    ASSERT_EQ(roul_SetParam(h_, 6, &request), 1);
    ASSERT_EQ(h_->unCorridorMeshes, cityMeshes_[2]);
    EXPECT_EQ(h_->pCorridor[cityMesh_[2][0] - 1], 1);
    // A mesh of the region outside every city's data: absent.
    const tagGVAEOBJECTID outside = {0, 0, kRegion, 1, 0};
    EXPECT_EQ(roul_GetArcInfo(h_, &outside, &info), 0);
}

TEST_F(RouteDbTest, LocationRoadsAndCitiesOnTheWay)
{
    tagVMLOCHANDLE *loc = roul_CreateLocHandle();
    ASSERT_NE(loc, nullptr);
    tagGVAEOBJECTID ids[ROUL_LOC_MAX_ROADS];
    uint8_t values[ROUL_LOC_MAX_ROADS];
    const tagGVAEOBJECTID a1 = id(0, 0, 1);
    ASSERT_EQ(roul_GetLocRelateRoad(loc, &a1, 0, ids, values, ROUL_LOC_MAX_ROADS), 1);
    EXPECT_EQ(ids[0].unMeshID, regionMesh_[0][1]);
    const tagGADMINCODE beijing = {156, 110100};
    EXPECT_EQ(roul_IsCloseLocFile(loc, &beijing), 1);
    for (const tagVMLOCMESH &slot : loc->astMesh) EXPECT_FALSE(slot.bLoaded);
    roul_ReleaseLocHandle(loc);

    const tagGPOINT points[2] = {{116400000, 39870000, 0}, {116550000, 39870000, 0}};
    const uint32_t *list = nullptr;
    ASSERT_EQ(roul_GetRoutePathCityList(h_, points, 2, &list), 1);
    EXPECT_EQ(list[0], 110000u);
}

// A second location handle reads the block the first decoded in place (the
// very bytes, no decode and no copy), and a block the module forgets stays
// while a slot still reads it.
TEST_F(RouteDbTest, LocationHandlesReadKeptBlocksInPlace)
{
    roul_ForgetLocBlocks();
    const tagGVAEOBJECTID a1 = id(0, 0, 1);
    tagGVAEOBJECTID ids[ROUL_LOC_MAX_ROADS];
    uint8_t values[ROUL_LOC_MAX_ROADS];
    tagVMLOCHANDLE *first = roul_CreateLocHandle();
    tagVMLOCHANDLE *second = roul_CreateLocHandle();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(roul_GetLocRelateRoad(first, &a1, 0, ids, values, ROUL_LOC_MAX_ROADS), 1);
    ASSERT_EQ(roul_GetLocRelateRoad(second, &a1, 0, ids, values, ROUL_LOC_MAX_ROADS), 1);
    EXPECT_GE(first->unBlockDecodes, 1u);
    EXPECT_EQ(second->unBlockDecodes, 0u);
    auto slotOf = [&](const tagVMLOCHANDLE *h) -> const tagVMLOCMESH * {
        for (const tagVMLOCMESH &slot : h->astMesh) {
            if (slot.bLoaded && slot.unMesh == a1.unMeshID) return &slot;
        }
        return nullptr;
    };
    ASSERT_NE(slotOf(first), nullptr);
    ASSERT_NE(slotOf(second), nullptr);
    EXPECT_EQ(slotOf(first)->pBlock, slotOf(second)->pBlock);
    EXPECT_NE(slotOf(second)->pKept, nullptr);
    // Forgotten by the module and let go by the first handle, the block
    // still answers through the second (ASan: its bytes live).
    roul_ForgetLocBlocks();
    roul_ReleaseLocHandle(first);
    ids[0] = tagGVAEOBJECTID{};
    ASSERT_EQ(roul_GetLocRelateRoad(second, &a1, 0, ids, values, ROUL_LOC_MAX_ROADS), 1);
    EXPECT_EQ(ids[0].unMeshID, regionMesh_[0][1]);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(second->unBlockDecodes, 0u);
    roul_ReleaseLocHandle(second);
}

// Positioning started again (a new location handle) finds the blocks the
// last one decoded; a city update (also one that leaves the file as it was)
// and the module's end forget them, and the replaced file answers.
TEST_F(RouteDbTest, LocationHandlesShareDecodedBlocksUntilTheCityIsReplaced)
{
    const tagGADMINCODE beijing = {156, 110100};
    const tagGVAEOBJECTID a1 = id(0, 0, 1);
    struct Answer {
        int32_t count;
        uint32_t mesh;
        uint8_t value;
        uint32_t decodes;
    };
    // The roads at A1's end through a fresh location handle.
    auto ask = [&]() {
        tagVMLOCHANDLE *loc = roul_CreateLocHandle();
        EXPECT_NE(loc, nullptr);
        if (loc == nullptr) return Answer{-1, 0, 0, 0};
        tagGVAEOBJECTID ids[ROUL_LOC_MAX_ROADS];
        uint8_t values[ROUL_LOC_MAX_ROADS];
        const int32_t n = roul_GetLocRelateRoad(loc, &a1, 0, ids, values, ROUL_LOC_MAX_ROADS);
        const Answer a{n, n > 0 ? ids[0].unMeshID : 0, n > 0 ? values[0] : uint8_t{0}, loc->unBlockDecodes};
        roul_ReleaseLocHandle(loc);
        return a;
    };
    // B0 starts at the border (1), once turned it ends there (0).
    const Answer first = ask();
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(first.mesh, regionMesh_[0][1]);
    EXPECT_EQ(first.value, 1);
    EXPECT_GE(first.decodes, 1u);
    const Answer again = ask();
    EXPECT_EQ(again.count, 1);
    EXPECT_EQ(again.value, 1);
    EXPECT_EQ(again.decodes, 0u);

    // The city's file replaced by one where B0 is turned.
    ASSERT_EQ(dbl_PrepareUpdateCityDB(&beijing, 0), 0);
    put("chn/beijing/route/route.dat", mapdb::Bytes{mapdb::writeRouteFile(network(true))});
    dbl_UpdateCityDBFinished(&beijing, 0);
    const Answer replaced = ask();
    EXPECT_EQ(replaced.count, 1);
    EXPECT_EQ(replaced.mesh, regionMesh_[0][1]);
    EXPECT_EQ(replaced.value, 0);
    EXPECT_GE(replaced.decodes, 1u);
    EXPECT_EQ(ask().decodes, 0u);
    // An update that leaves the file as it was forgets them too (a file of
    // the same name and size may hold other roads).
    ASSERT_EQ(dbl_PrepareUpdateCityDB(&beijing, 0), 0);
    dbl_UpdateCityDBFinished(&beijing, 0);
    EXPECT_GE(ask().decodes, 1u);

    // The module's end forgets them; started again, it decodes anew.
    dbl_Uninit(DBL_BIT_ROUTE);
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], root(), GMAX_PATH);
    ASSERT_EQ(dbl_Init(DBL_BIT_ROUTE, &paths), 0);
    const Answer restarted = ask();
    EXPECT_EQ(restarted.value, 0);
    EXPECT_GE(restarted.decodes, 1u);
}

}  // namespace
