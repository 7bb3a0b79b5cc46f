// Route data handle over route network files written by tools/mapdb: arc
// info of every link against what the writer was given, meshes loaded once,
// block-touch limits, state bytes, absent links and broken files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/route/roul.h"
#include "tests/route/route_fixture.h"
#include "tools/mapdb/mapdb_route.h"

using namespace navi::mapdb;

using navi::routetest::writeTemp;
using navi::routetest::Handle;

namespace {

// The 24 bytes of an arc record as the file layout lays them out (little-endian).
std::vector<uint8_t> arcBytes(const tagROULARC &a)
{
    // Bytes 1 and 2 each pack two 4-bit fields, and the masks keep an oversized value from
    // spilling into its neighbour. Byte 1 has the class in its low half, so class 1 with a high
    // part of 2 gives 0x21. Byte 2 has the road type in its high half, so type 3 with marks 0
    // gives 0x30.
    std::vector<uint8_t> b = {a.u8Kind,
                              static_cast<uint8_t>((a.u8Class & 0x0F) | ((a.u8Byte1High & 0x0F) << 4)),
                              static_cast<uint8_t>(((a.u8RoadType & 0x0F) << 4) | (a.u8Marks & 0x0F)),
                              a.u8Byte3,
                              a.u8StartBearing,
                              a.u8EndBearing,
                              static_cast<uint8_t>(a.usRoadNumber & 0xFF),
                              static_cast<uint8_t>(a.usRoadNumber >> 8)};
    // The length goes out low byte first, so 1200 (0x4B0) becomes B0 04 00 00. Together with the
    // eight bytes above and au8Extra this has to come to ROULF_ARC_SIZE bytes, since the tests
    // compare whole vectors and a different size fails just like a different byte.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(a.unLength >> (8 * i)));
    for (uint8_t x : a.au8Extra) b.push_back(x);
    return b;
}

// Builds the id the tests ask with; the members are filled by position, so the order here must
// follow tagGVAEOBJECTID. Sub-key and index share the one object id that ROULF_ID packs.
// checkEveryLink expects the default area 7 back in the ids of both end nodes.
tagGVAEOBJECTID linkId(uint32_t level, uint32_t mesh, uint8_t subKey, uint32_t index, uint16_t area = 7)
{
    return tagGVAEOBJECTID{static_cast<uint8_t>(level), 0, area, mesh, ROULF_ID(subKey, index)};
}

// One link with the answer it should give. The index counts links within the mesh, and start and
// end are node indices of that same mesh, which the tests turn into full ids with the mesh's
// sub-key.
struct Expected {
    uint32_t mesh;
    uint8_t subKey;
    uint32_t index;
    uint32_t start;
    uint32_t end;
    tagROULARC arc;
};

// Every link of a level as the writer was given it.
std::vector<Expected> expectedLinks(const RouteFile &file, uint32_t level)
{
    std::vector<Expected> out;
    for (const RouteEntry &entry : file.levels[level]) {
        for (const RouteMesh &m : entry.meshes) {
            // The loop runs over linkEnds because each link has its end nodes there, whereas in a
            // split entry m.arcs may be shorter and hold records for the first links only.
            for (uint32_t i = 0; i < m.linkEnds.size(); ++i) {
                tagROULARC arc{};
                if (!entry.split) {
                    arc = m.arcs[i];
                } else if (i < m.arcs.size()) {
                    arc = m.arcs[i];
                } else {
                    // Links past m.arcs have their record in a block. Block numbers count from 1,
                    // so a 0 here would index far outside the list. A block's records start at its
                    // firstLink: link 7 in block 2 with firstLink 5 is blocks[1].arcs[2].
                    const uint16_t block = entry.splitData.linkToBlock[i];
                    const RouteSplit::Block &b = entry.splitData.blocks[block - 1u];
                    arc = b.arcs[i - b.firstLink];
                }
                out.push_back({m.mesh, m.subKey, i, m.linkEnds[i][0], m.linkEnds[i][1], arc});
            }
        }
    }
    return out;
}

void checkEveryLink(const RouteGridParams &params, const std::string &name)
{
    const RouteGrid grid = makeRouteGrid(params);
    const std::string path = writeTemp(name, writeRouteFile(grid.file));
    Handle handle(path);
    ASSERT_NE(handle.h, nullptr);
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        const std::vector<Expected> links = expectedLinks(grid.file, level);
        // The count comes from the grid builder and not from expectedLinks, so a link lost while
        // collecting is noticed. Without this check an empty list would skip the loop below and
        // pass.
        ASSERT_EQ(links.size(), grid.linkCount[level]) << "level " << level;
        for (const Expected &e : links) {
            SCOPED_TRACE("level " + std::to_string(level) + " mesh " + std::to_string(e.mesh) + " link " +
                         std::to_string(e.index));
            roul_ResetLinkSearchState(handle.h, level);  // block-touch limits are per search
            const tagGVAEOBJECTID id = linkId(level, e.mesh, e.subKey, e.index);
            tagVMARCINFO info;
            ASSERT_EQ(roul_GetArcInfo(handle.h, &id, &info), 1);
            ASSERT_NE(info.pArc, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(info.pArc, info.pArc + ROULF_ARC_SIZE), arcBytes(e.arc));
            // Both ends must come back as full ids in the link's own mesh: same level, area and
            // mesh number, with the mesh's sub-key packed beside the node index. This holds for
            // links that cross no mesh border as well as for those ending at one, as the expected
            // mesh does not depend on the node.
            for (const auto &[node, index] : {std::pair{info.stStartNode, e.start}, std::pair{info.stEndNode, e.end}}) {
                EXPECT_EQ(node.u8LayerID, level);
                EXPECT_EQ(node.u16AdareaID, 7);
                EXPECT_EQ(node.unMeshID, e.mesh);
                EXPECT_EQ(node.unObjectID, ROULF_ID(e.subKey, index));
            }
        }
    }
}

TEST(RouteData, EveryLinkOfEveryLevelMatchesTheWriter)
{
    RouteGridParams wide;
    checkEveryLink(wide, "roul-wide.rou");
    RouteGridParams narrow;
    narrow.wide = false;
    narrow.side = 13;
    narrow.meshesPerBlock = 3;
    checkEveryLink(narrow, "roul-narrow.rou");
    // Split entries are written with both settings of splitWideDir, so that links whose records
    // lie in blocks are compared under either form, along with those in the base part.
    for (bool wideDir : {true, false}) {
        RouteGridParams split;
        split.side = 12;
        split.splitLinks = 3;
        split.splitWideDir = wideDir;
        checkEveryLink(split, wideDir ? "roul-split12.rou" : "roul-split8.rou");
    }
}

TEST(RouteData, MeshesLoadOnceWithTheirBlockAndAreCached)
{
    RouteGridParams params;
    params.meshesPerBlock = 2;
    const RouteGrid grid = makeRouteGrid(params);
    Handle handle(writeTemp("roul-cache.rou", writeRouteFile(grid.file)));
    ASSERT_NE(handle.h, nullptr);
    const RouteMesh &m1 = grid.file.levels[0][0].meshes[0];
    const RouteMesh &m2 = grid.file.levels[0][0].meshes[1];
    // sameBlockAs is the zero-based index of the entry whose stored block this one uses, and is
    // negative for an entry with a block of its own. The decode counts below rest on the second
    // entry pointing at the block of the first.
    ASSERT_EQ(grid.file.levels[0][1].sameBlockAs, 0);

    tagVMROUMESH *a = roul_GetRoulMesh(handle.h, 0, m1.mesh, m1.subKey);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(handle.h->unBlockDecodes, 1u);
    EXPECT_EQ(handle.h->pLast, a);
    // The second mesh of the same stored block came with it.
    tagVMROUMESH *b = roul_GetRoulMesh(handle.h, 0, m2.mesh, m2.subKey);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(handle.h->unBlockDecodes, 1u);
    EXPECT_EQ(handle.h->astLevel[0].unMeshes, 2u);
    EXPECT_EQ(handle.h->pLast, b);
    // Asking again, through the cache or the table, loads nothing.
    for (int i = 0; i < 3; ++i) {
        // The two meshes are asked for in turn, so a request never names the mesh of the request
        // just before it. The pointers must stay the same throughout, which means a loaded mesh is
        // neither moved nor built again by later lookups.
        EXPECT_EQ(roul_GetRoulMesh(handle.h, 0, m1.mesh, m1.subKey), a);
        EXPECT_EQ(roul_GetRoulMesh(handle.h, 0, m2.mesh, m2.subKey), b);
    }
    EXPECT_EQ(handle.h->unBlockDecodes, 1u);
    EXPECT_EQ(a->unLinks, m1.linkEnds.size());
    // An unknown sub-key of a loaded mesh number decodes nothing again.
    EXPECT_EQ(roul_GetRoulMesh(handle.h, 0, m1.mesh, static_cast<uint8_t>(m1.subKey + 1)), nullptr);
    EXPECT_EQ(handle.h->unBlockDecodes, 1u);
    // Mesh numbers 1 and 513 share a bucket; the table tells them apart.
    EXPECT_EQ(roul_GetRoulMesh(handle.h, 0, m1.mesh + ROUL_BUCKETS, m1.subKey), nullptr);
    // Asked again after two failed lookups, to show that a miss leaves the loaded mesh in place
    // and reachable.
    EXPECT_EQ(roul_GetRoulMesh(handle.h, 0, m1.mesh, m1.subKey), a);
}

TEST(RouteData, FreeAllDataForgetsMeshesAndLoadsThemAgain)
{
    RouteGridParams params;
    params.splitLinks = 3;
    const RouteGrid grid = makeRouteGrid(params);
    Handle handle(writeTemp("roul-free.rou", writeRouteFile(grid.file)));
    ASSERT_NE(handle.h, nullptr);
    const std::vector<Expected> links = expectedLinks(grid.file, 0);
    // expectedLinks lists the links of a mesh by rising index, so the last one lies beyond the
    // base part and its record has to be fetched through a block.
    const Expected &e = links.back();  // in a block of arc records
    const tagGVAEOBJECTID id = linkId(0, e.mesh, e.subKey, e.index);
    tagVMARCINFO info;
    for (uint32_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(roul_GetArcInfo(handle.h, &id, &info), 1);
        EXPECT_EQ(std::vector<uint8_t>(info.pArc, info.pArc + ROULF_ARC_SIZE), arcBytes(e.arc));
        EXPECT_EQ(roul_SetLinkSearchState(handle.h, &id, 9), 1);
        // The counter runs on across roul_FreeAllData. Each round loads the mesh twice, so at this
        // point it reads 1, 3 and 5 in rounds 1, 2 and 3. The block of arc records behind this
        // link does not add to it.
        EXPECT_EQ(handle.h->unBlockDecodes, 2 * round - 1);  // once here, once for the state byte below
        EXPECT_EQ(handle.h->astLevel[0].unMeshes, 1u);
        // The record bytes are compared before this call and looked up afresh in the next round;
        // info.pArc from before it must not be read afterwards.
        roul_FreeAllData(handle.h);
        EXPECT_EQ(handle.h->astLevel[0].unMeshes, 0u);
        EXPECT_EQ(handle.h->pLast, nullptr);
        EXPECT_EQ(roul_GetLinkSearchState(handle.h, &id), 0);  // reloaded with fresh state bytes
        roul_FreeAllData(handle.h);
    }
    roul_FreeAllData(nullptr);
}

TEST(RouteData, ParametersOfTheLibrary)
{
    const struct {
        int32_t id;
        int32_t value;
    } cases[] = {{3, 3}, {4, 1}, {5, 1}, {0, 0}, {1, 0}, {2, 0}, {6, 0}, {7, 0}, {-1, 0}, {1000, 0}};
    // The handle is null throughout, so these answers cannot depend on an open file. Ids 3, 4 and
    // 5 have a value; the other ids tried, negative and large ones included, give 0.
    for (const auto &c : cases) EXPECT_EQ(roul_GetParam(nullptr, c.id), c.value) << c.id;
}

TEST(RouteData, AbsentLinksAndMeshesGiveNothing)
{
    const RouteGrid grid = makeRouteGrid(RouteGridParams{});
    Handle handle(writeTemp("roul-absent.rou", writeRouteFile(grid.file)));
    ASSERT_NE(handle.h, nullptr);
    const RouteMesh &m = grid.file.levels[0][0].meshes[0];
    // Link indices count from 0 and mesh numbers from 1. The count of links is therefore the first
    // index that does not exist, while for meshes it is the count plus one, and mesh 0 is absent
    // too.
    const uint32_t links = static_cast<uint32_t>(m.linkEnds.size());
    const uint32_t meshes = static_cast<uint32_t>(grid.file.levels[0].size());
    const struct {
        const char *what;
        tagGVAEOBJECTID id;
    } cases[] = {
        {"link index past the mesh", linkId(0, m.mesh, m.subKey, links)},
        {"link index at 24 bits", linkId(0, m.mesh, m.subKey, 0xFFFFFF)},
        {"other sub-key", linkId(0, m.mesh, static_cast<uint8_t>(m.subKey + 1), 0)},
        {"mesh 0", linkId(0, 0, m.subKey, 0)},
        {"mesh past the level", linkId(0, meshes + 1, m.subKey, 0)},
        {"level 3", linkId(3, m.mesh, m.subKey, 0)},
        {"level 255", linkId(255, m.mesh, m.subKey, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tagVMARCINFO info;
        // Filling the struct with 0xAB first shows that the null pointer and zero ids checked
        // below were written by roul_GetArcInfo itself on failure, and were not just left over
        // from clean memory.
        std::memset(&info, 0xAB, sizeof(info));
        EXPECT_EQ(roul_GetArcInfo(handle.h, &c.id, &info), 0);
        EXPECT_EQ(info.pArc, nullptr);
        EXPECT_EQ(info.stStartNode.unMeshID, 0u);
        EXPECT_EQ(info.stEndNode.unObjectID, 0u);
        EXPECT_EQ(roul_GetLinkSearchState(handle.h, &c.id), 0);
        EXPECT_EQ(roul_SetLinkSearchState(handle.h, &c.id, 5), 0);
        EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &c.id), 0);
    }
    const tagGVAEOBJECTID good = linkId(0, m.mesh, m.subKey, 0);
    tagVMARCINFO info;
    EXPECT_EQ(roul_GetArcInfo(nullptr, &good, &info), 0);
    EXPECT_EQ(roul_GetArcInfo(handle.h, nullptr, &info), 0);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &good, nullptr), 0);
    // The same id succeeds once all three arguments are given, which proves that the failures
    // above came from the null argument and not from the id.
    EXPECT_EQ(roul_GetArcInfo(handle.h, &good, &info), 1);
    roul_ReleaseDataHandle(nullptr);
}

TEST(RouteData, SearchStateBytesPerLinkAndReset)
{
    const RouteGrid grid = makeRouteGrid(RouteGridParams{});
    Handle handle(writeTemp("roul-state.rou", writeRouteFile(grid.file)));
    ASSERT_NE(handle.h, nullptr);
    const RouteMesh &m0 = grid.file.levels[0][0].meshes[0];
    const RouteMesh &m1 = grid.file.levels[1][0].meshes[0];
    const tagGVAEOBJECTID a = linkId(0, m0.mesh, m0.subKey, 0);
    const tagGVAEOBJECTID b = linkId(0, m0.mesh, m0.subKey, 1);
    const tagGVAEOBJECTID up = linkId(1, m1.mesh, m1.subKey, 0);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &a), 0);
    // The value 0x81 uses the top and the bottom bit, so it comes back intact only if the whole
    // byte is stored. Link b is in the same mesh and must stay 0, and so must the avoid state of
    // a, which is kept apart from the search state.
    EXPECT_EQ(roul_SetLinkSearchState(handle.h, &a, 0x81), 1);
    EXPECT_EQ(roul_SetLinkSearchState(handle.h, &up, 0x22), 1);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &a), 0x81);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &b), 0);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &up), 0x22);
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &a), 0);
    // Resetting level 0 leaves level 1 alone.
    roul_ResetLinkSearchState(handle.h, 0);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &a), 0);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &up), 0x22);
    roul_ResetLinkSearchState(handle.h, 1);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &up), 0);
    roul_ResetLinkSearchState(handle.h, 9);  // ignored
    roul_ResetLinkSearchState(nullptr, 0);
}

TEST(RouteData, ElevenBlocksOutsideTheNearRangeMakeTheEleventhUnavailable)
{
    RouteGridParams params;
    params.side = 12;
    params.splitLinks = 2;
    const RouteGrid grid = makeRouteGrid(params);
    Handle handle(writeTemp("roul-limit.rou", writeRouteFile(grid.file)));
    ASSERT_NE(handle.h, nullptr);
    // The first link of each block, over the meshes, until eleven blocks.
    std::vector<tagGVAEOBJECTID> firsts;
    for (const RouteEntry &entry : grid.file.levels[0]) {
        const RouteMesh &m = entry.meshes[0];
        for (const RouteSplit::Block &b : entry.splitData.blocks) {
            // The limit under test concerns blocks outside the near range, so every block must
            // start past its end. The check stands before the size test below and so still covers
            // the blocks that come after the eleventh.
            ASSERT_GE(b.firstLink, entry.splitData.nearFirst + entry.splitData.nearCount);
            if (firsts.size() < 11) firsts.push_back(linkId(0, m.mesh, m.subKey, b.firstLink));
        }
    }
    ASSERT_EQ(firsts.size(), 11u);
    tagVMARCINFO info;
    // Each id lies in a different block, so these calls use up the ten blocks one search may
    // touch. The tenth, at i = 9, still succeeds.
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(roul_GetArcInfo(handle.h, &firsts[i], &info), 1) << i;
    }
    // Return value 0 has two meanings here. For an absent link the node ids are zero as well, but
    // for a link whose block is over the limit the end nodes are filled in and only pArc is null.
    EXPECT_EQ(roul_GetArcInfo(handle.h, &firsts[10], &info), 0);
    EXPECT_EQ(info.pArc, nullptr);
    EXPECT_NE(info.stStartNode.unMeshID, 0u);  // the link exists, only its record is withheld
    // Touched blocks stay usable in this search; base-part links need no block.
    EXPECT_EQ(roul_GetArcInfo(handle.h, &firsts[3], &info), 1);
    const RouteMesh &m = grid.file.levels[0][0].meshes[0];
    const tagGVAEOBJECTID base = linkId(0, m.mesh, m.subKey, 0);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &base, &info), 1);
    // A new search may touch it.
    roul_ResetLinkSearchState(handle.h, 0);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &firsts[10], &info), 1);
}

TEST(RouteData, MissingEmptyAndTruncatedFilesGiveNoLinks)
{
    const RouteGrid grid = makeRouteGrid(RouteGridParams{});
    const std::vector<uint8_t> bytes = writeRouteFile(grid.file);
    // Taking back() of an empty list is undefined, so this relies on the last level 0 entry having
    // meshes of its own.
    const RouteMesh &m = grid.file.levels[0].back().meshes.back();
    const tagGVAEOBJECTID id = linkId(0, m.mesh, m.subKey, 0);
    tagVMARCINFO info;
    {
        Handle missing(testing::TempDir() + "roul-does-not-exist.rou");
        ASSERT_NE(missing.h, nullptr);
        EXPECT_EQ(roul_GetArcInfo(missing.h, &id, &info), 0);
        // The braces matter: with round brackets this line would declare a function named none
        // instead of creating a handle.
        Handle none{std::string()};
        EXPECT_EQ(roul_GetArcInfo(none.h, &id, &info), 0);
        // A null path still yields a handle, one that finds no links. It is held by a plain
        // pointer here, so it has to be released by hand below.
        tagVMROUDATAHANDLE *null = roul_CreateHandleFromPath(nullptr);
        ASSERT_NE(null, nullptr);
        EXPECT_EQ(roul_GetArcInfo(null, &id, &info), 0);
        roul_ReleaseDataHandle(null);
    }
    // Every cut of the file: never a crash; a link whose mesh was cut off is absent.
    int absent = 0;
    // The cuts are 0, 7, 14 and so on, starting with the empty file and stopping short of the full
    // one. As 7 and 8 share no factor, the cuts fall on every position within an 8-byte word.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        Handle handle(writeTemp("roul-cut.rou", part));
        ASSERT_NE(handle.h, nullptr);
        for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
            for (const Expected &e : expectedLinks(grid.file, level)) {
                const tagGVAEOBJECTID l = linkId(level, e.mesh, e.subKey, e.index);
                if (roul_GetArcInfo(handle.h, &l, &info) == 0) {
                    ++absent;
                } else {
                    // A link that is still found must have its complete, correct record; a partly
                    // read one may not be returned as a success.
                    EXPECT_EQ(std::vector<uint8_t>(info.pArc, info.pArc + ROULF_ARC_SIZE), arcBytes(e.arc));
                }
            }
        }
        // With less than a full file head there is nothing to locate a mesh by, so the link must
        // be absent whatever the remaining bytes are.
        if (cut < ROULF_FILE_HEAD_SIZE) {
            EXPECT_EQ(roul_GetArcInfo(handle.h, &id, &info), 0) << "cut " << cut;
        }
    }
    EXPECT_GT(absent, 0);
}

TEST(RouteData, HostileFilesOnlyMakeLinksAbsent)
{
    RouteGridParams params;
    params.splitLinks = 3;
    params.meshesPerBlock = 1;
    RouteGrid grid = makeRouteGrid(params);
    // Level 1 keeps shared blocks, so both entry kinds are broken in turn.
    RouteGridParams shared;
    shared.meshesPerBlock = 2;
    grid.file.levels[1] = makeRouteGrid(shared).file.levels[1];
    const std::vector<RouteHostile> variants = routeHostileVariants(grid.file);
    ASSERT_FALSE(variants.empty());
    std::vector<std::vector<Expected>> links;
    // The expected links are taken after level 1 was exchanged, and from grid.file itself, because
    // grid.linkCount still describes the level as first built.
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) links.push_back(expectedLinks(grid.file, level));
    for (const RouteHostile &v : variants) {
        SCOPED_TRACE(v.name);
        Handle handle(writeTemp("roul-hostile.rou", v.bytes));
        ASSERT_NE(handle.h, nullptr);
        if (v.expect == RouteExpect::EntryAbsent || v.expect == RouteExpect::DecodeAbsent) {
            // Asked first, the broken entry's own mesh is absent (later, another
            // entry sharing its block may bring it).
            const RouteEntry &entry = grid.file.levels[v.level][v.entry - 1];
            // v.entry counts from 1, so entry 1 is element 0 of the level. An entry that uses
            // another's block is passed over, since its meshes come from there, and an entry
            // without meshes has no link to ask for.
            if (entry.sameBlockAs < 0 && !entry.meshes.empty()) {
                const RouteMesh &m = entry.meshes[0];
                const tagGVAEOBJECTID id = linkId(v.level, m.mesh, m.subKey, 0);
                tagVMARCINFO info;
                EXPECT_EQ(roul_GetArcInfo(handle.h, &id, &info), 0);
            }
        }
        uint32_t present = 0;
        for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
            for (const Expected &e : links[level]) {
                const tagGVAEOBJECTID id = linkId(level, e.mesh, e.subKey, e.index);
                tagVMARCINFO info;
                // Unlike the cut files, a changed file may hold other record bytes, so a success
                // is only required to come with a record. Blocks are not reset between links, so
                // some links of a split level may be withheld by the limit and go uncounted.
                if (roul_GetArcInfo(handle.h, &id, &info) == 1) {
                    ASSERT_NE(info.pArc, nullptr);
                    ++present;
                }
                // The results are ignored because the link may be absent; the calls are made to
                // run the state lookups on the damaged data too.
                roul_SetLinkSearchState(handle.h, &id, 1);
                roul_GetLinkAvoidState(handle.h, &id);
            }
            roul_ResetLinkSearchState(handle.h, level);
        }
        EXPECT_GT(present, 0u);  // one broken element leaves the rest of the file usable
    }
}

}  // namespace
