// Route data handle between searches: decoded meshes kept by
// roul_ReleaseSearchData within a memory bound, the per-search state reset,
// and the node the search asked about last never answering for another mesh.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Engine/route/roul.h"
#include "tests/route/route_fixture.h"
#include "tools/mapdb/mapdb_route.h"

using namespace navi::mapdb;

using navi::routetest::nearRangeFile;
using navi::routetest::writeTemp;
using navi::routetest::Handle;

namespace {

constexpr uint16_t kArea = 7;

tagGVAEOBJECTID id(uint32_t level, uint32_t mesh, uint32_t index, uint8_t subKey = 0)
{
    return tagGVAEOBJECTID{static_cast<uint8_t>(level), 0, kArea, mesh, ROULF_ID(subKey, index)};
}

uint32_t arcLength(const tagVMARCINFO &info)
{
    uint32_t length = 0;
    std::memcpy(&length, info.pArc + 8, 4);
    return length;
}

TEST(RouteDataKeep, ASearchEndKeepsTheMeshesAndStartsTheBlockLimitsAgain)
{
    Handle handle(writeTemp("keep-near.rou", writeRouteFile(nearRangeFile())));
    ASSERT_NE(handle.h, nullptr);
    const tagGVAEOBJECTID b1 = id(0, 1, 2), b2 = id(0, 1, 5), b3 = id(0, 1, 6), base = id(0, 1, 0);
    tagVMARCINFO info;
    // Search 1: two near blocks touched, the third refused.
    ASSERT_EQ(roul_GetArcInfo(handle.h, &b1, &info), 1);
    ASSERT_EQ(roul_GetArcInfo(handle.h, &b2, &info), 1);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &b3, &info), 0);
    ASSERT_EQ(roul_SetLinkSearchState(handle.h, &b1, 0x11), 1);
    ASSERT_EQ(roul_SetLinkSearchState(handle.h, &base, 0x80), 1);
    const uint32_t decodes = handle.h->unBlockDecodes;
    const tagVMROUMESH *mesh = roul_GetRoulMesh(handle.h, 0, 1, 0);
    ASSERT_NE(mesh, nullptr);
    roul_ReleaseSearchData(handle.h);
    // The mesh stayed (same record, nothing decoded again); its search went.
    EXPECT_EQ(handle.h->astLevel[0].unMeshes, 1u);
    EXPECT_EQ(roul_GetRoulMesh(handle.h, 0, 1, 0), mesh);
    EXPECT_EQ(handle.h->aunBlockLoads[0], 0u);
    EXPECT_EQ(handle.h->aunBlockLoads[1], 0u);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &b1), 0);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &base), 0);
    // Search 2: the block refused before is read (its own records), and the
    // limit of two near blocks holds again for this search.
    ASSERT_EQ(roul_GetArcInfo(handle.h, &b3, &info), 1);
    EXPECT_EQ(arcLength(info), 70u);
    ASSERT_EQ(roul_GetArcInfo(handle.h, &b1, &info), 1);
    EXPECT_EQ(arcLength(info), 30u);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &b2, &info), 0);
    EXPECT_EQ(info.pArc, nullptr);
    EXPECT_EQ(handle.h->unBlockDecodes, decodes);
    roul_ReleaseSearchData(nullptr);
}

TEST(RouteDataKeep, ASearchEndReleasesTheCorridorAndKeepsTheAvoidMarks)
{
    RouteGridParams p;
    p.side = 33;
    const RouteGrid grid = makeRouteGrid(p);
    Handle handle(writeTemp("keep-corr.rou", writeRouteFile(grid.file)));
    const std::vector<uint8_t> corridor = writeMeshCorridor(grid.meshCorridor);
    ASSERT_EQ(roul_SetCorridorBytes(handle.h, corridor.data(), static_cast<uint32_t>(corridor.size()), nullptr, 0), 1);
    const uint32_t forward[] = {1};
    const uint32_t backward[] = {2};
    const tagVMCORRIDORREQUEST request = {id(2, 1, 0, 2), 1, forward, 1, backward};
    ASSERT_EQ(roul_SetParam(handle.h, 6, &request), 1);
    ASSERT_EQ(roul_SetParam(handle.h, 7, nullptr), 1);
    const tagGVAEOBJECTID link = id(0, 1, 1);
    const tagGVAEOBJECTID ids[3] = {link, {}, {}};
    const tagVMAVOIDENTRY avoid = {1, 0, ids};
    roul_SetAvoidInfo(handle.h, &avoid, 1);
    ASSERT_EQ(roul_GetLinkAvoidState(handle.h, &link), 1);
    roul_ReleaseSearchData(handle.h);
    EXPECT_EQ(handle.h->pCorridor, nullptr);
    EXPECT_EQ(handle.h->bCorridorCheck, 0);
    EXPECT_GT(handle.h->astLevel[0].unMeshes, 0u);
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &link), 1);  // the plan's list still stands
    roul_SetAvoidInfo(handle.h, nullptr, 0);
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &link), 0);
}

TEST(RouteDataKeep, BeyondTheBoundEverythingIsForgotten)
{
    RouteGridParams p;
    const RouteGrid grid = makeRouteGrid(p);
    Handle handle(writeTemp("keep-bound.rou", writeRouteFile(grid.file)));
    const tagGVAEOBJECTID link = id(0, 1, 1);
    tagVMARCINFO info;
    ASSERT_EQ(roul_GetArcInfo(handle.h, &link, &info), 1);
    // Kept data just below the bound stays; above it, it goes.
    uint64_t kept = 0;
    for (const tagVMARENACHUNK *c = handle.h->stArena.chunks; c; c = c->next) kept += c->backUsed;
    ASSERT_LT(kept, ROUL_KEEP_BYTES);
    roul_ReleaseSearchData(handle.h);
    EXPECT_GT(handle.h->astLevel[0].unMeshes, 0u);
    ASSERT_NE(roul_RouDataMem_Malloc(&handle.h->stArena, ROUL_KEEP_BYTES, ROU_MEM_BACK), nullptr);
    roul_ReleaseSearchData(handle.h);
    EXPECT_EQ(handle.h->astLevel[0].unMeshes, 0u);
    EXPECT_EQ(handle.h->pLast, nullptr);
    const uint32_t decodes = handle.h->unBlockDecodes;
    ASSERT_EQ(roul_GetArcInfo(handle.h, &link, &info), 1);
    EXPECT_EQ(handle.h->unBlockDecodes, decodes + 1);
}

using Link = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;  // mesh, object id, value, turn limit

// The links at a node with the limit of turning from the first one into each.
std::set<Link> linksAt(tagVMROUDATAHANDLE *h, const tagGVAEOBJECTID &node)
{
    const tagGVAEOBJECTID *ids = nullptr;
    const uint8_t *values = nullptr;
    const int32_t n = roul_GetRelateLink(h, &node, &ids, &values);
    std::vector<tagGVAEOBJECTID> copy(ids, ids + (n > 0 ? n : 0));
    std::vector<uint8_t> dirs(values, values + (n > 0 ? n : 0));
    std::set<Link> out;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t limit = roul_CheckLimit(h, &copy[0], &copy[i], &node);
        tagVMADDEDINFO added{};
        added.stFrom = copy[0];
        added.stTo = copy[i];
        added.stNode = node;
        roul_GetAddedInfo(h, &added);
        out.insert({copy[i].unMeshID, copy[i].unObjectID, dirs[i],
                    static_cast<uint32_t>(limit) << 8 | added.unNodeFlags});
    }
    return out;
}

// Node answers through one handle whose meshes are forgotten and loaded in
// another order in between (a mesh record may then take the place of another)
// equal those of a fresh handle.
TEST(RouteDataKeep, NodeAnswersNeverComeFromAForgottenMesh)
{
    RouteGridParams p;
    p.meshesPerBlock = 1;
    const RouteGrid grid = makeRouteGrid(p);
    const std::string path = writeTemp("keep-nodes.rou", writeRouteFile(grid.file));
    Handle reused(path);
    uint32_t compared = 0;
    const std::vector<RouteEntry> &entries = grid.file.levels[0];
    ASSERT_GE(entries.size(), 2u);
    // What a handle that never forgot anything answers, node by node.
    std::map<std::pair<uint32_t, uint32_t>, std::set<Link>> expected;
    {
        Handle fresh(path);
        for (const RouteEntry &e : entries) {
            const RouteMesh &m = e.meshes.front();
            for (uint32_t k = 0; k < m.nodes.size(); ++k) {
                expected[{m.mesh, k}] = linksAt(fresh.h, id(0, m.mesh, k, m.subKey));
            }
        }
    }
    for (const RouteEntry &a : entries) {
        for (const RouteEntry &b : entries) {
            const RouteMesh &ma = a.meshes.front();
            const RouteMesh &mb = b.meshes.front();
            if (ma.mesh == mb.mesh) continue;
            const uint32_t nodes = static_cast<uint32_t>(std::min(ma.nodes.size(), mb.nodes.size()));
            for (uint32_t k = 0; k < nodes; ++k) {
                roul_FreeAllData(reused.h);
                linksAt(reused.h, id(0, ma.mesh, k, ma.subKey));
                roul_FreeAllData(reused.h);
                EXPECT_EQ(linksAt(reused.h, id(0, mb.mesh, k, mb.subKey)), (expected[{mb.mesh, k}]))
                    << "mesh " << mb.mesh << " node " << k;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0u);
}

}  // namespace
