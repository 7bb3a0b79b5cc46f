// Route data handle, graph access: links at every kind of node, turn
// restrictions by departure slot, turn values and node flags, crossing
// roads, links between levels both ways, up-road ids, the level-2 mesh
// corridor, avoid-state bytes and the near-range block limit, over grids and
// small hand-made meshes written by tools/mapdb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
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

using Link = std::tuple<uint32_t, uint32_t, uint32_t>;  // mesh, object id, value

std::set<Link> related(tagVMROUDATAHANDLE *h, const tagGVAEOBJECTID &node)
{
    const tagGVAEOBJECTID *ids = nullptr;
    const uint8_t *values = nullptr;
    const int32_t n = roul_GetRelateLink(h, &node, &ids, &values);
    std::set<Link> out;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(ids[i].u8LayerID, node.u8LayerID);
        EXPECT_EQ(ids[i].u16AdareaID, kArea);
        out.insert({ids[i].unMeshID, ids[i].unObjectID, values[i]});
    }
    if (n == 0) {
        EXPECT_EQ(ids, nullptr);
        EXPECT_EQ(values, nullptr);
    }
    return out;
}

bool sameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// ---- Grids ----

struct GridLink {
    tagGVAEOBJECTID link;
    tagGVAEOBJECTID start;
    tagGVAEOBJECTID end;
    uint32_t length;
};

std::vector<GridLink> gridLinks(tagVMROUDATAHANDLE *h, const RouteGrid &grid, uint32_t level)
{
    std::vector<GridLink> out;
    for (const RouteEntry &entry : grid.file.levels[level]) {
        for (const RouteMesh &m : entry.meshes) {
            for (uint32_t i = 0; i < m.linkEnds.size(); ++i) {
                const tagGVAEOBJECTID l = id(level, m.mesh, i, m.subKey);
                tagVMARCINFO info;
                roul_ResetLinkSearchState(h, level);
                EXPECT_EQ(roul_GetArcInfo(h, &l, &info), 1);
                uint32_t length = 0;
                std::memcpy(&length, info.pArc + 8, 4);
                out.push_back({l, info.stStartNode, info.stEndNode, length});
            }
        }
    }
    return out;
}

TEST(RouteGraph, EveryGridLinkIsRelatedToItsNodesAndBorderNodesLeadAcross)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        RouteGridParams p;
        p.side = 11;
        p.wide = wide;
        const RouteGrid grid = makeRouteGrid(p);
        Handle handle(writeTemp("graph-grid.rou", writeRouteFile(grid.file)));
        for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
            SCOPED_TRACE(level);
            const std::vector<GridLink> links = gridLinks(handle.h, grid, level);
            ASSERT_EQ(links.size(), grid.linkCount[level]);
            uint32_t crossings = 0;
            for (const GridLink &g : links) {
                // Each end: a node of the link's mesh that lists it (starting
                // at its start node, ending at its end node), or a border
                // node that leads to exactly one link of another mesh: the
                // other half, whose own border node leads back to this link.
                for (uint32_t atEndNode = 0; atEndNode < 2; ++atEndNode) {
                    const tagGVAEOBJECTID &node = atEndNode ? g.end : g.start;
                    EXPECT_EQ(node.unMeshID, g.link.unMeshID);
                    const std::set<Link> at = related(handle.h, node);
                    const uint8_t own = atEndNode ? 0 : 1;
                    if (at.count({g.link.unMeshID, g.link.unObjectID, own}) == 1) continue;
                    ++crossings;
                    ASSERT_EQ(at.size(), 1u);
                    const auto [mesh, object, value] = *at.begin();
                    EXPECT_NE(mesh, g.link.unMeshID);
                    // The other half runs on: it starts across an end, ends across a start.
                    EXPECT_EQ(value, atEndNode ? 1 : 0);
                    const tagGVAEOBJECTID other = id(level, mesh, ROULF_ID_INDEX(object), ROULF_ID_SUBKEY(object));
                    tagVMARCINFO info;
                    roul_ResetLinkSearchState(handle.h, level);
                    ASSERT_EQ(roul_GetArcInfo(handle.h, &other, &info), 1);
                    const std::set<Link> back = related(handle.h, value ? info.stStartNode : info.stEndNode);
                    EXPECT_EQ(back, (std::set<Link>{{g.link.unMeshID, g.link.unObjectID, own}}));
                    uint32_t length = 0;
                    std::memcpy(&length, info.pArc + 8, 4);
                    // Level 0: the two halves of a 100 m grid link, 50 m each.
                    if (level == 0) {
                        EXPECT_EQ(length + g.length, p.linkLength);
                    }
                }
            }
            // Every grid link across a mesh line gives two halves with a border end each.
            const uint32_t n = (p.side - 1) / (level == 0 ? 1 : level == 1 ? p.step1 : p.step2) + 1;
            const uint32_t lines = (n - 1) / p.meshSide;
            EXPECT_EQ(crossings, 2 * 2 * lines * n);
            EXPECT_EQ(grid.linkCount[level], 2 * n * (n - 1) + 2 * lines * n);
            EXPECT_EQ(crossings > 0, grid.meshesPerRow[level] > 1);
        }
    }
}

TEST(RouteGraph, GridProhibitedTurnsAtEveryThirdNode)
{
    RouteGridParams p;
    p.side = 10;
    const RouteGrid grid = makeRouteGrid(p);
    Handle handle(writeTemp("graph-prohibited.rou", writeRouteFile(grid.file)));
    uint32_t prohibited = 0;
    uint32_t checked = 0;
    // Grid links at a node, in the order the node lists them: east out, north
    // out, from the west, from the south.
    auto at = [&](uint32_t x, uint32_t y) {
        std::vector<std::pair<tagGVAEOBJECTID, uint32_t>> out;  // link, axis (0 east-west); the first two start here
        auto start = [&](uint32_t lx, uint32_t ly, uint32_t d) {
            const RouteGridLink l = routeGridLink(p, 0, lx, ly, d);
            return id(0, l.mesh, ROULF_ID_INDEX(l.id));
        };
        auto end = [&](uint32_t lx, uint32_t ly, uint32_t d) {
            const RouteGridLink l = routeGridLink(p, 0, lx, ly, d);
            return id(0, l.farMesh, ROULF_ID_INDEX(l.farId));
        };
        if (x + 1 < p.side) out.push_back({start(x, y, 0), 0});
        if (y + 1 < p.side) out.push_back({start(x, y, 1), 1});
        if (x > 0) out.push_back({end(x - 1, y, 0), 0});
        if (y > 0) out.push_back({end(x, y - 1, 1), 1});
        return out;
    };
    for (uint32_t y = 0; y < p.side; ++y) {
        for (uint32_t x = 0; x < p.side; ++x) {
            const auto list = at(x, y);
            // The node: the start node of its east or north link, else the end node of its first link.
            tagVMARCINFO info;
            roul_ResetLinkSearchState(handle.h, 0);
            ASSERT_EQ(roul_GetArcInfo(handle.h, &list[0].first, &info), 1);
            const bool startsHere = x + 1 < p.side || y + 1 < p.side;
            const tagGVAEOBJECTID node = startsHere ? info.stStartNode : info.stEndNode;
            ASSERT_EQ(related(handle.h, node).size(), list.size());
            // Where (y * side + x) is a multiple of 3, entering by the last
            // link and leaving by the first one across it is forbidden;
            // nothing else is.
            const bool rule = (y * p.side + x) % p.prohibitedEvery == 0;
            size_t across = 0;
            while (list[across].second == list.back().second) ++across;
            for (size_t a = 0; a < list.size(); ++a) {
                for (size_t b = 0; b < list.size(); ++b) {
                    const int32_t want = rule && a == list.size() - 1 && b == across ? ROUL_LIMIT_PROHIBITED : 0;
                    EXPECT_EQ(roul_CheckLimit(handle.h, &list[a].first, &list[b].first, &node), want)
                        << x << "," << y;
                    prohibited += want != 0;
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(prohibited, (p.side * p.side + 2) / 3);
    EXPECT_GT(checked, prohibited);
}

// Upper nodes forbid the turns of the level-0 node below them between links
// that both have upper links there, and nothing else: on every level the
// turn between two upper links at a node is forbidden exactly when the turn
// between their adjacent level-0 links is.
TEST(RouteGraph, GridUpperNodesForbidTheTurnsOfTheNodeBelow)
{
    RouteGridParams p;
    p.side = 25;
    p.meshSide = 3;
    p.step1 = 2;
    p.step2 = 4;
    p.prohibitedEvery = 2;
    const RouteGrid grid = makeRouteGrid(p);
    Handle handle(writeTemp("graph-upper-prohibited.rou", writeRouteFile(grid.file)));
    uint32_t forbidden[ROULF_LEVELS] = {};
    for (uint32_t level = 1; level < ROULF_LEVELS; ++level) {
        const uint32_t f = level == 1 ? p.step1 : p.step2;
        const uint32_t n = (p.side - 1) / f + 1;
        // An upper grid link's level-0 link at one of its ends.
        auto level0At = [&](const tagGVAEOBJECTID &upper, bool last) {
            tagGVAEOBJECTID l = upper;
            for (uint32_t k = level; k > 0; --k) {
                const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(handle.h, &l);
                EXPECT_GT(down->unCount, 0u);
                if (down->unCount == 0) return l;
                l = down->pIds[last ? down->unCount - 1 : 0];
            }
            return l;
        };
        for (uint32_t y = 0; y < n; ++y) {
            for (uint32_t x = 0; x < n; ++x) {
                std::vector<std::pair<tagGVAEOBJECTID, bool>> list;  // link, ends here
                auto add = [&](const RouteGridLink &l, bool endsHere) {
                    list.push_back({id(level, endsHere ? l.farMesh : l.mesh,
                                       ROULF_ID_INDEX(endsHere ? l.farId : l.id), static_cast<uint8_t>(level)),
                                    endsHere});
                };
                if (x + 1 < n) add(routeGridLink(p, level, x, y, 0), false);
                if (y + 1 < n) add(routeGridLink(p, level, x, y, 1), false);
                if (x > 0) add(routeGridLink(p, level, x - 1, y, 0), true);
                if (y > 0) add(routeGridLink(p, level, x, y - 1, 1), true);
                tagVMARCINFO info;
                roul_ResetLinkSearchState(handle.h, level);
                ASSERT_EQ(roul_GetArcInfo(handle.h, &list[0].first, &info), 1);
                const tagGVAEOBJECTID node = list[0].second ? info.stEndNode : info.stStartNode;
                for (const auto &[in, inEnds] : list) {
                    const tagGVAEOBJECTID in0 = level0At(in, inEnds);
                    for (const auto &[out, outEnds] : list) {
                        const tagGVAEOBJECTID out0 = level0At(out, outEnds);
                        roul_ResetLinkSearchState(handle.h, 0);
                        tagVMARCINFO i0;
                        ASSERT_EQ(roul_GetArcInfo(handle.h, &in0, &i0), 1);
                        const tagGVAEOBJECTID node0 = inEnds ? i0.stEndNode : i0.stStartNode;
                        const int32_t below = roul_CheckLimit(handle.h, &in0, &out0, &node0);
                        EXPECT_EQ(roul_CheckLimit(handle.h, &in, &out, &node), below)
                            << "level " << level << " at " << x << "," << y;
                        forbidden[level] += below != 0;
                    }
                }
            }
        }
    }
    EXPECT_GT(forbidden[1], 0u);
    EXPECT_GT(forbidden[2], 0u);
}

TEST(RouteGraph, UpAndDownLinksRoundTripWithLengths)
{
    for (uint32_t split : {0u, 3u}) {
        SCOPED_TRACE(split);
        RouteGridParams p;
        p.side = 17;
        p.splitLinks = split;
        const RouteGrid grid = makeRouteGrid(p);
        Handle handle(writeTemp("graph-updown.rou", writeRouteFile(grid.file)));
        for (uint32_t level = 0; level + 1 < ROULF_LEVELS; ++level) {
            SCOPED_TRACE(level);
            uint32_t withUp = 0;
            for (const GridLink &g : gridLinks(handle.h, grid, level)) {
                tagVMUPLINKINFO up;
                if (!roul_GetUpLinkId(handle.h, &g.link, &up)) {
                    EXPECT_EQ(up.stUpLink.unMeshID, 0u);
                    continue;
                }
                ++withUp;
                EXPECT_EQ(up.stUpLink.u8LayerID, level + 1);
                EXPECT_EQ(up.stUpLink.u16AdareaID, kArea);
                EXPECT_EQ(up.usOne, 1);
                if (level == 0) {
                    EXPECT_EQ(up.usDownCount, 1);
                } else {
                    EXPECT_EQ(up.usDownCount, roul_GetDownLinkInfo(handle.h, &g.link)->unCount);
                }
                const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(handle.h, &up.stUpLink);
                ASSERT_NE(down, nullptr);
                ASSERT_GE(up.usPosition, 1);
                ASSERT_LE(up.usPosition, down->unCount);
                EXPECT_TRUE(sameId(down->pIds[up.usPosition - 1], g.link));
                EXPECT_EQ(down->punLengths[up.usPosition - 1], g.length);
            }
            EXPECT_GT(withUp, 0u);
        }
        // Every upper link: its down links in travel order, each leading up
        // to it at its position, the lengths adding up to the upper link's.
        // Together the upper links span the whole grid: (2 n (n - 1)) grid
        // links of step level-0 links each.
        for (uint32_t level = 1; level < ROULF_LEVELS; ++level) {
            const uint32_t step = level == 1 ? p.step1 : p.step2;
            const uint32_t n = (p.side - 1) / step + 1;
            uint64_t total = 0;
            for (const GridLink &g : gridLinks(handle.h, grid, level)) total += g.length;
            EXPECT_EQ(total, uint64_t(2) * n * (n - 1) * step * p.linkLength) << level;
            for (const GridLink &g : gridLinks(handle.h, grid, level)) {
                const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(handle.h, &g.link);
                // Two lower links, and a half more or less where a mesh line cuts them.
                ASSERT_GE(down->unCount, 1u);
                ASSERT_LE(down->unCount, 3u);
                const std::vector<tagGVAEOBJECTID> ids(down->pIds, down->pIds + down->unCount);
                const std::vector<uint32_t> lengths(down->punLengths, down->punLengths + down->unCount);
                uint32_t sum = 0;
                tagGVAEOBJECTID previousEnd{};
                for (uint32_t k = 0; k < ids.size(); ++k) {
                    EXPECT_EQ(down->punOnes[k], 1u);
                    EXPECT_EQ(ids[k].u8LayerID, level - 1);
                    tagVMUPLINKINFO up;
                    ASSERT_EQ(roul_GetUpLinkId(handle.h, &ids[k], &up), 1);
                    EXPECT_TRUE(sameId(up.stUpLink, g.link));
                    EXPECT_EQ(up.usPosition, k + 1);
                    tagVMARCINFO info;
                    roul_ResetLinkSearchState(handle.h, level - 1);
                    ASSERT_EQ(roul_GetArcInfo(handle.h, &ids[k], &info), 1);
                    uint32_t length = 0;
                    std::memcpy(&length, info.pArc + 8, 4);
                    EXPECT_EQ(length, lengths[k]);
                    sum += length;
                    if (k > 0) {
                        // Travel order: this link starts where the previous one ended.
                        const std::set<Link> at = related(handle.h, previousEnd);
                        EXPECT_EQ(at.count({ids[k].unMeshID, ids[k].unObjectID, 1}), 1u);
                    }
                    previousEnd = info.stEndNode;
                }
                EXPECT_EQ(sum, g.length);
            }
        }
    }
}

TEST(RouteGraph, UpRoadIdsNameTheUpLinkAndItsUpLink)
{
    RouteGridParams p;
    p.side = 17;
    const RouteGrid grid = makeRouteGrid(p);
    Handle handle(writeTemp("graph-uproad.rou", writeRouteFile(grid.file)));
    uint32_t both = 0;
    for (const GridLink &g : gridLinks(handle.h, grid, 0)) {
        tagGVAEOBJECTID l1;
        tagGVAEOBJECTID l2;
        ASSERT_EQ(roul_GetUpRoadIds(handle.h, &g.link, &l1, &l2), 1);
        tagVMUPLINKINFO up;
        if (!roul_GetUpLinkId(handle.h, &g.link, &up)) {
            EXPECT_EQ(l1.unObjectID, 0u);
            EXPECT_EQ(l2.unObjectID, 0u);
            continue;
        }
        EXPECT_TRUE(sameId(l1, up.stUpLink));
        tagVMUPLINKINFO up2;
        if (roul_GetUpLinkId(handle.h, &up.stUpLink, &up2)) {
            EXPECT_TRUE(sameId(l2, up2.stUpLink));
            ++both;
        } else {
            EXPECT_EQ(l2.unObjectID, 0u);
        }
    }
    EXPECT_GT(both, 0u);
    // Not level 0, or past the mesh: nothing.
    tagGVAEOBJECTID l1;
    tagGVAEOBJECTID l2;
    const tagGVAEOBJECTID upper = id(1, 1, 0, 1);
    EXPECT_EQ(roul_GetUpRoadIds(handle.h, &upper, &l1, &l2), 0);
    const tagGVAEOBJECTID past = id(0, 1, 5000);
    EXPECT_EQ(roul_GetUpRoadIds(handle.h, &past, &l1, &l2), 0);
    EXPECT_EQ(l1.unMeshID, 0u);
    EXPECT_EQ(l2.unObjectID, 0u);
}

// ---- Hand-made meshes: every node kind ----
//
// Level 0, mesh 1 (entry 1), links L0..L5:
//   L0 n0->n1, L1 n0->n5, L2 n5->n0, L3 n1->n2, L4 n1->n5, L5 n4->n3
//   n0 simple [L0 out, L1 out, L2 in]: L2->L0 prohibited; L2->L1 timed
//      {16, 4} (08:00-09:59); L0->L1 timed all day but not applicable
//   n1 complex [L0 in, L3 out, L4 out] (full link list the same), node flag 1: L0->L4 prohibited;
//      turn values L0->L3 1800, L0->L4 3600; crossing L0->L3: L4 (7), L1 (9)
//   n2 border: the other side is mesh 2's border node 0
//   n3 patch (key AA, BB): mesh 2's patch names M1
//   n4 simple [L5 out], node flags 1 and 2 (toll station)
//   n5 simple [L1 in, L2 out, L4 in]
// Mesh 2 (entry 2), links M0 n0->n1, M1 n1->n2:
//   n0 border (other side mesh 1's n2), n1 simple [M0 in, M1 out], n2 patch (key AA, BB) naming L5.
RouteFile handMade(bool wide)
{
    RouteMesh a;
    a.mesh = 1;
    a.wide = wide;
    a.linkEnds = {{0, 1}, {0, 5}, {5, 0}, {1, 2}, {1, 5}, {4, 3}};
    for (uint32_t i = 0; i < 6; ++i) {
        a.arcs.push_back(routeArc(3, 1, ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST, 100 * (i + 1), 0, 0));
    }
    a.related = {{0, 1}, {1, 1}, {2, 0}, {0, 0}, {3, 1}, {4, 1}, {5, 1}, {1, 0}, {2, 1}, {4, 0}};
    a.prohibited = {{2, 0}, {0, 2}};
    a.timed = {{2, 1, 0, 1, {16, 0, 0, 0}, {4, 0, 0, 0}},
               {0, 1, ROULF_TIMED_NOT_APPLICABLE, 1, {0, 0, 0, 0}, {48, 0, 0, 0}}};
    a.nodes.push_back(routeSimpleNode(0, 3, 0, 2, 0, 1));
    tagROULNODE complex{};
    complex.bComplex = 1;
    complex.unA = 0;
    a.nodes.push_back(complex);
    tagROULNODE border{};
    border.bBorder = 1;
    a.nodes.push_back(border);
    tagROULNODE patch{};
    patch.bPatch = 1;
    a.nodes.push_back(patch);
    tagROULNODE toll = routeSimpleNode(6, 1, 0, 0, 0, 0);
    toll.bFlag1 = 1;
    toll.bFlag2 = 1;
    a.nodes.push_back(toll);
    a.nodes.push_back(routeSimpleNode(7, 3, 0, 0, 0, 0));
    a.complex.push_back({3, 0, 1, ROULF_COMPLEX_FLAG1, 3, 0, 1});
    a.fullIndex = {0};
    a.fullLists = {0, 3, 4};
    a.turns = {{0, 1, 1800}, {0, 2, 3600}};
    a.complexTurns = {{2, 0}};
    a.crossPairs = {{0, 3, 2, 0}, {0, 4, 0, 0}};
    a.crossLinks = {{4, 7}, {1, 9}};
    a.borders.push_back({3, 0, 2, 0});
    a.patches.push_back({{0xAA, 0xBB}, 5, 2, 0, 0});

    RouteMesh b;
    b.mesh = 2;
    b.wide = wide;
    b.linkEnds = {{0, 1}, {1, 2}};
    b.arcs = {routeArc(3, 1, 3, 50, 0, 0), routeArc(3, 1, 3, 60, 0, 0)};
    b.related = {{0, 0}, {1, 1}};
    tagROULNODE bb{};
    bb.bBorder = 1;
    b.nodes.push_back(bb);
    b.nodes.push_back(routeSimpleNode(0, 2, 0, 0, 0, 0));
    tagROULNODE bp{};
    bp.bPatch = 1;
    b.nodes.push_back(bp);
    b.borders.push_back({0, 2, 1, 0});
    b.patches.push_back({{0xAA, 0xBB}, 1, 1, 0, 0});

    RouteFile file;
    file.levels[0].resize(2);
    file.levels[0][0].meshes = {a};
    file.levels[0][1].meshes = {b};
    return file;
}

void setDeparture(tagVMROUDATAHANDLE *h, uint8_t hour, uint8_t minute)
{
    const uint8_t option[5] = {26, 12, 13, hour, minute};
    ASSERT_EQ(roul_SetParam(h, 2, option), 1);
}

TEST(RouteGraph, EveryNodeKindGivesItsLinks)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        Handle handle(writeTemp("graph-hand.rou", writeRouteFile(handMade(wide))));
        const struct {
            const char *what;
            tagGVAEOBJECTID node;
            std::set<Link> want;
        } cases[] = {
            {"simple", id(0, 1, 0), {{1, 0, 1}, {1, 1, 1}, {1, 2, 0}}},
            {"complex", id(0, 1, 1), {{1, 0, 0}, {1, 3, 1}, {1, 4, 1}}},
            {"border, across to the neighbour's border link", id(0, 1, 2), {{2, 0, 1}}},
            {"border, back", id(0, 2, 0), {{1, 3, 0}}},
            {"patch, the neighbour's patch link", id(0, 1, 3), {{2, 1, 0}}},
            {"patch, back", id(0, 2, 2), {{1, 5, 0}}},
            {"simple with one link", id(0, 1, 4), {{1, 5, 1}}},
            {"simple in mesh 2", id(0, 2, 1), {{2, 0, 0}, {2, 1, 1}}},
            {"node past the mesh", id(0, 1, 6), {}},
            {"mesh not in the file", id(0, 3, 0), {}},
            {"other level", id(1, 1, 0), {}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(related(handle.h, c.node), c.want);
        }
        EXPECT_EQ(roul_GetRelateLink(nullptr, &cases[0].node, nullptr, nullptr), 0);
        EXPECT_EQ(roul_GetRelateLink(handle.h, &cases[0].node, nullptr, nullptr), 3);
    }
}

using MemoLink = std::tuple<uint32_t, uint32_t, uint32_t>;  // mesh, link index, starts here

std::set<MemoLink> memoLinks(const tagVMROULNODEMEMO *memo)
{
    std::set<MemoLink> out;
    for (uint32_t i = 0; memo && i < memo->usLinks; ++i) {
        out.insert({memo->pLinks[i].pMesh->unMesh, memo->pLinks[i].unLink, memo->pLinks[i].u8StartsHere});
    }
    return out;
}

uint64_t keptBytes(const tagVMROUDATAHANDLE *h)
{
    uint64_t kept = 0;
    for (const tagVMARENACHUNK *c = h->stArena.chunks; c; c = c->next) kept += c->backUsed;
    return kept;
}

// The memo of a node holds the links the node records give (across border
// and patch nodes), says which nodes have restrictions or turn values and
// carries the node flags; it is made once and kept with the mesh.
TEST(RouteGraph, NodeMemosHoldEveryNodeKindsLinksListsAndFlags)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        Handle handle(writeTemp("graph-memo.rou", writeRouteFile(handMade(wide))));
        const uint8_t node = ROUL_MEMO_NODE, limits = ROUL_MEMO_LIMITS, turns = ROUL_MEMO_TURNS;
        const struct {
            const char *what;
            tagGVAEOBJECTID node;
            std::set<MemoLink> links;
            uint8_t memo;
            uint8_t flags;
        } cases[] = {
            {"simple with prohibited and timed pairs", id(0, 1, 0), {{1, 0, 1}, {1, 1, 1}, {1, 2, 0}},
             node | limits, 0},
            {"complex with a pair, turn values and flag 1", id(0, 1, 1), {{1, 0, 0}, {1, 3, 1}, {1, 4, 1}},
             node | limits | turns, 1},
            {"border", id(0, 1, 2), {{2, 0, 1}}, node, 0},
            {"border, back", id(0, 2, 0), {{1, 3, 0}}, node, 0},
            {"patch", id(0, 1, 3), {{2, 1, 0}}, node, 0},
            {"toll station", id(0, 1, 4), {{1, 5, 1}}, node, 3},
            {"simple without lists", id(0, 1, 5), {{1, 1, 0}, {1, 2, 1}, {1, 4, 0}}, node, 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const tagVMROULNODEMEMO *memo = roul_GetNodeMemo(handle.h, &c.node);
            ASSERT_NE(memo, nullptr);
            EXPECT_EQ(memoLinks(memo), c.links);
            EXPECT_EQ(memo->u8Memo, c.memo);
            EXPECT_EQ(memo->u8NodeFlags, c.flags);
            // Each link as roul_GetLinkRef gives it by its id.
            for (uint32_t i = 0; i < memo->usLinks; ++i) {
                const tagVMROULNODELINK &l = memo->pLinks[i];
                const tagGVAEOBJECTID lid = id(0, l.pMesh->unMesh, l.unLink);
                tagVMLINKREF byId;
                tagVMLINKREF byMemo;
                EXPECT_EQ(roul_GetNodeLinkRef(handle.h, &l, &byMemo), roul_GetLinkRef(handle.h, &lid, &byId));
                EXPECT_EQ(byMemo.pArc, byId.pArc);
                EXPECT_EQ(byMemo.pSearchState, byId.pSearchState);
                EXPECT_EQ(byMemo.u8AvoidState, byId.u8AvoidState);
                EXPECT_NE(byMemo.pArc, nullptr);
            }
            // Made once: the same record again, and after a search end.
            EXPECT_EQ(roul_GetNodeMemo(handle.h, &c.node), memo);
            roul_ReleaseSearchData(handle.h);
            EXPECT_EQ(roul_GetNodeMemo(handle.h, &c.node), memo);
        }
        // Nodes that do not exist have none.
        for (const tagGVAEOBJECTID &absent : {id(0, 1, 6), id(0, 3, 0), id(1, 1, 0)}) {
            EXPECT_EQ(roul_GetNodeMemo(handle.h, &absent), nullptr);
        }
        EXPECT_EQ(roul_GetNodeMemo(nullptr, &cases[0].node), nullptr);
        EXPECT_EQ(roul_GetNodeMemo(handle.h, nullptr), nullptr);
        // A memo takes room in the kept part (counted against the bound) and
        // goes with the meshes.
        roul_FreeAllData(handle.h);
        const tagGVAEOBJECTID first = id(0, 1, 0);
        tagVMARCINFO info;
        ASSERT_EQ(roul_GetArcInfo(handle.h, &first, &info), 1);
        const uint64_t before = keptBytes(handle.h);
        ASSERT_NE(roul_GetNodeMemo(handle.h, &first), nullptr);
        EXPECT_GE(keptBytes(handle.h), before + sizeof(tagVMROULNODEMEMO) + 3 * sizeof(tagVMROULNODELINK));
    }
}

// A border or patch node whose neighbouring mesh is not there has no links
// and no memo (it is decoded again when asked again); the nodes of its own
// mesh keep theirs.
TEST(RouteGraph, NodesLeadingIntoAnAbsentMeshAreNotMemorised)
{
    RouteFile file = handMade(false);
    file.levels[0].pop_back();  // mesh 2
    Handle handle(writeTemp("graph-memo-alone.rou", writeRouteFile(file)));
    for (int32_t again = 0; again < 2; ++again) {
        for (const tagGVAEOBJECTID &n : {id(0, 1, 2), id(0, 1, 3)}) {
            EXPECT_EQ(roul_GetNodeMemo(handle.h, &n), nullptr);
            EXPECT_EQ(roul_GetRelateLink(handle.h, &n, nullptr, nullptr), 0);
            EXPECT_EQ(roul_CheckLimit(handle.h, &n, &n, &n), ROUL_LIMIT_NONE);
            tagVMADDEDINFO added{n, n, n, 0, 0};
            EXPECT_EQ(roul_GetAddedInfo(handle.h, &added), 1);
            EXPECT_EQ(added.unNodeFlags, 0u);
        }
    }
    const tagGVAEOBJECTID simple = id(0, 1, 0);
    EXPECT_EQ(memoLinks(roul_GetNodeMemo(handle.h, &simple)), (std::set<MemoLink>{{1, 0, 1}, {1, 1, 1}, {1, 2, 0}}));
}

// On a block-split mesh, links taken from node memos load and touch their
// blocks as links looked up by id do: the third block of the near range is
// refused within one search and read in the next.
TEST(RouteGraph, NodeMemoLinksKeepTheBlockLimitsOfASplitMesh)
{
    RouteFile file = nearRangeFile();
    RouteMesh &m = file.levels[0][0].meshes[0];
    // A chain: node k joins link k - 1 (ending there) and link k (starting there).
    m.related.clear();
    m.nodes.clear();
    for (uint32_t k = 0; k <= 10; ++k) {
        const uint32_t first = static_cast<uint32_t>(m.related.size());
        if (k > 0) m.related.push_back({k - 1, 0});
        if (k < 10) m.related.push_back({k, 1});
        m.nodes.push_back(routeSimpleNode(first, static_cast<uint32_t>(m.related.size()) - first, 0, 0, 0, 0));
    }
    Handle handle(writeTemp("graph-memo-split.rou", writeRouteFile(file)));
    for (int32_t search = 0; search < 2; ++search) {
        SCOPED_TRACE(search);
        std::vector<uint32_t> lengths;  // of the starting link at each node, 0 without an arc
        for (uint32_t k = 0; k < 10; ++k) {
            const tagGVAEOBJECTID n = id(0, 1, k);
            const tagVMROULNODEMEMO *memo = roul_GetNodeMemo(handle.h, &n);
            ASSERT_NE(memo, nullptr);
            for (uint32_t i = 0; i < memo->usLinks; ++i) {
                if (!memo->pLinks[i].u8StartsHere) continue;
                tagVMLINKREF ref;
                const int32_t got = roul_GetNodeLinkRef(handle.h, &memo->pLinks[i], &ref);
                EXPECT_EQ(got == 1, ref.pArc != nullptr);
                EXPECT_NE(ref.pSearchState, nullptr);
                uint32_t length = 0;
                if (ref.pArc) std::memcpy(&length, ref.pArc + 8, 4);
                lengths.push_back(length);
            }
        }
        // Blocks 1 and 2 of the near range, block 3 refused, block 4 elsewhere
        // (each search starts the limits again).
        EXPECT_EQ(lengths, (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 0, 0, 90, 100}));
        roul_ReleaseSearchData(handle.h);
    }
    // Touching block 3 first in a search makes it the one read.
    const tagGVAEOBJECTID n6 = id(0, 1, 6);
    const tagVMROULNODEMEMO *memo = roul_GetNodeMemo(handle.h, &n6);
    ASSERT_NE(memo, nullptr);
    for (uint32_t i = 0; i < memo->usLinks; ++i) {
        tagVMLINKREF ref;
        EXPECT_EQ(roul_GetNodeLinkRef(handle.h, &memo->pLinks[i], &ref), 1);
    }
}

TEST(RouteGraph, TurnRestrictionsByPairAndDepartureSlot)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        Handle handle(writeTemp("graph-limit.rou", writeRouteFile(handMade(wide))));
        const tagGVAEOBJECTID L0 = id(0, 1, 0), L1 = id(0, 1, 1), L2 = id(0, 1, 2), L3 = id(0, 1, 3),
                              L4 = id(0, 1, 4), M0 = id(0, 2, 0);
        const tagGVAEOBJECTID n0 = id(0, 1, 0), n1 = id(0, 1, 1), n2 = id(0, 1, 2), n3 = id(0, 1, 3);
        const struct {
            uint8_t hour, minute;
            int32_t timed;  // L2 -> L1 at n0: ROUL_LIMIT_TIMED in force
        } slots[] = {{7, 59, 0}, {8, 0, 2}, {9, 0, 2}, {9, 59, 2}, {10, 0, 0}, {23, 59, 0}, {0, 0, 0}};
        for (const auto &s : slots) {
            SCOPED_TRACE(std::to_string(s.hour) + ":" + std::to_string(s.minute));
            setDeparture(handle.h, s.hour, s.minute);
            EXPECT_EQ(roul_CheckLimit(handle.h, &L2, &L1, &n0), s.timed);
            EXPECT_EQ(roul_CheckLimit(handle.h, &L2, &L0, &n0), 1);  // prohibited at any time
            EXPECT_EQ(roul_CheckLimit(handle.h, &L0, &L1, &n0), 0);  // not applicable
            EXPECT_EQ(roul_CheckLimit(handle.h, &L1, &L2, &n0), 0);
            EXPECT_EQ(roul_CheckLimit(handle.h, &L0, &L4, &n1), 1);  // complex node's pair
            EXPECT_EQ(roul_CheckLimit(handle.h, &L0, &L3, &n1), 0);
            EXPECT_EQ(roul_CheckLimit(handle.h, &L4, &L0, &n1), 0);
            // Border and patch nodes, links of two meshes, links not at the node: none.
            EXPECT_EQ(roul_CheckLimit(handle.h, &L3, &M0, &n2), 0);
            EXPECT_EQ(roul_CheckLimit(handle.h, &L3, &L3, &n2), 0);
            EXPECT_EQ(roul_CheckLimit(handle.h, &L2, &L0, &n3), 0);
            EXPECT_EQ(roul_CheckLimit(handle.h, &L3, &L4, &n0), 0);
        }
        // Departures that are not times of day are refused and change nothing.
        setDeparture(handle.h, 8, 30);
        const uint8_t badHour[5] = {0, 0, 0, 24, 0};
        const uint8_t badMinute[5] = {0, 0, 0, 10, 60};
        EXPECT_EQ(roul_SetParam(handle.h, 2, badHour), 0);
        EXPECT_EQ(roul_SetParam(handle.h, 2, badMinute), 0);
        EXPECT_EQ(roul_SetParam(handle.h, 2, nullptr), 0);
        EXPECT_EQ(handle.h->u8DepartSlot, 17);
        EXPECT_EQ(handle.h->unDepartDate, (26u << 16) | (12u << 8) | 13u);
        EXPECT_EQ(roul_CheckLimit(handle.h, &L2, &L1, &n0), ROUL_LIMIT_TIMED);
    }
}

TEST(RouteGraph, TurnValuesNodeFlagsAndCrossingRoads)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        Handle handle(writeTemp("graph-added.rou", writeRouteFile(handMade(wide))));
        const struct {
            const char *what;
            tagGVAEOBJECTID from, to, node;
            int32_t found, value;
            uint32_t flags;
        } cases[] = {
            {"complex, right", id(0, 1, 0), id(0, 1, 3), id(0, 1, 1), 1, 1800, 1},
            {"complex, left", id(0, 1, 0), id(0, 1, 4), id(0, 1, 1), 1, 3600, 1},
            {"complex, no value", id(0, 1, 3), id(0, 1, 4), id(0, 1, 1), 1, 0, 1},
            {"simple", id(0, 1, 2), id(0, 1, 1), id(0, 1, 0), 1, 0, 0},
            {"toll station", id(0, 1, 5), id(0, 1, 5), id(0, 1, 4), 1, 0, 3},
            {"border", id(0, 1, 3), id(0, 2, 0), id(0, 1, 2), 1, 0, 0},
            {"absent node", id(0, 1, 0), id(0, 1, 3), id(0, 1, 60), 0, 0, 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            tagVMADDEDINFO r{c.from, c.to, c.node, -5, 99};
            EXPECT_EQ(roul_GetAddedInfo(handle.h, &r), c.found);
            EXPECT_EQ(r.nTurnValue, c.value);
            EXPECT_EQ(r.unNodeFlags, c.flags);
        }
        const tagGVAEOBJECTID L0 = id(0, 1, 0), L3 = id(0, 1, 3), L4 = id(0, 1, 4);
        const tagGVAEOBJECTID *ids = nullptr;
        const uint8_t *bytes = nullptr;
        ASSERT_EQ(roul_GetCrossRoads(handle.h, &L0, 1, &L3, &ids, &bytes), 2);
        EXPECT_TRUE(sameId(ids[0], L4));
        EXPECT_EQ(bytes[0], 7);
        EXPECT_TRUE(sameId(ids[1], id(0, 1, 1)));
        EXPECT_EQ(bytes[1], 9);
        // A pair with no crossing roads, the other end of the link, another mesh: none.
        EXPECT_EQ(roul_GetCrossRoads(handle.h, &L0, 1, &L4, &ids, &bytes), 0);
        EXPECT_EQ(ids, nullptr);
        EXPECT_EQ(roul_GetCrossRoads(handle.h, &L0, 0, &L3, &ids, &bytes), 0);
        const tagGVAEOBJECTID M0 = id(0, 2, 0);
        EXPECT_EQ(roul_GetCrossRoads(handle.h, &L3, 1, &M0, &ids, &bytes), 0);
    }
}

TEST(RouteGraph, Level2BorderNodesOutsideTheCorridorHaveNoLinksOnceTheCheckIsOn)
{
    RouteGridParams p;
    p.side = 33;  // level 2: 9 x 9 nodes in 3 x 3 meshes
    const RouteGrid grid = makeRouteGrid(p);
    ASSERT_EQ(grid.meshesPerRow[2], 3u);
    const std::string meshCorr = writeTemp("graph-meshcorr.dat", writeMeshCorridor(grid.meshCorridor));
    Handle handle(writeTemp("graph-corr.rou", writeRouteFile(grid.file)));
    ASSERT_EQ(roul_SetCorridorFiles(handle.h, meshCorr.c_str(), nullptr), 1);
    // Border nodes of level-2 mesh 1 lead east into mesh 2 and north into mesh 4.
    std::map<uint32_t, tagGVAEOBJECTID> borderTo;
    for (const GridLink &g : gridLinks(handle.h, grid, 2)) {
        if (g.link.unMeshID != 1) continue;
        const std::set<Link> at = related(handle.h, g.end);
        if (!at.empty() && std::get<0>(*at.begin()) != 1) borderTo[std::get<0>(*at.begin())] = g.end;
    }
    ASSERT_EQ(borderTo.size(), 2u);
    ASSERT_EQ(borderTo.count(2), 1u);
    ASSERT_EQ(borderTo.count(4), 1u);
    // Corridor from mesh 1 to mesh 2: the rectangle of the two, not mesh 4.
    const uint32_t forward[] = {1};
    const uint32_t backward[] = {2};
    const tagVMCORRIDORREQUEST request = {id(2, 1, 0, 2), 1, forward, 1, backward};
    ASSERT_EQ(roul_SetParam(handle.h, 6, &request), 1);
    EXPECT_FALSE(related(handle.h, borderTo[4]).empty());  // the check is still off
    EXPECT_NE(roul_GetNodeMemo(handle.h, &borderTo[4]), nullptr);
    ASSERT_EQ(roul_SetParam(handle.h, 7, nullptr), 1);
    EXPECT_FALSE(related(handle.h, borderTo[2]).empty());
    EXPECT_TRUE(related(handle.h, borderTo[4]).empty());
    // The links of a level-2 node depend on the leg now: no memo answers.
    EXPECT_EQ(roul_GetNodeMemo(handle.h, &borderTo[4]), nullptr);
    EXPECT_EQ(roul_GetNodeMemo(handle.h, &borderTo[2]), nullptr);
    // Level 0 and 1 border nodes are never checked.
    for (uint32_t level = 0; level < 2; ++level) {
        uint32_t across = 0;
        for (const GridLink &g : gridLinks(handle.h, grid, level)) {
            const std::set<Link> at = related(handle.h, g.end);
            across += !at.empty() && std::get<0>(*at.begin()) != g.link.unMeshID ? 1 : 0;
        }
        EXPECT_GT(across, 0u);
    }
    // A corridor from mesh 1 to mesh 5 covers meshes 1, 2, 4 and 5.
    const uint32_t toFive[] = {5};
    const tagVMCORRIDORREQUEST wider = {id(2, 1, 0, 2), 1, forward, 1, toFive};
    ASSERT_EQ(roul_SetParam(handle.h, 6, &wider), 1);
    EXPECT_FALSE(related(handle.h, borderTo[4]).empty());
    ASSERT_EQ(handle.h->unCorridorMeshes, 9u);
    EXPECT_EQ(std::vector<uint8_t>(handle.h->pCorridor, handle.h->pCorridor + 9),
              (std::vector<uint8_t>{1, 1, 0, 1, 1, 0, 0, 0, 0}));
    // The corridor belongs to one leg search: released with the meshes.
    ASSERT_EQ(roul_SetParam(handle.h, 6, &request), 1);
    EXPECT_TRUE(related(handle.h, borderTo[4]).empty());
    roul_FreeAllData(handle.h);
    EXPECT_EQ(handle.h->pCorridor, nullptr);
    EXPECT_FALSE(related(handle.h, borderTo[4]).empty());
    // Requests without their lists, or without a corridor file, are refused.
    const tagVMCORRIDORREQUEST broken = {id(2, 1, 0, 2), 2, nullptr, 1, toFive};
    EXPECT_EQ(roul_SetParam(handle.h, 6, &broken), 0);
    EXPECT_EQ(roul_SetParam(handle.h, 6, nullptr), 0);
    Handle bare(writeTemp("graph-corr2.rou", writeRouteFile(grid.file)));
    EXPECT_EQ(roul_SetParam(bare.h, 6, &request), 0);
}

TEST(RouteGraph, HostileMeshCorridorsGiveNoCorridorOrAPartialOne)
{
    RouteGridParams p;
    p.side = 33;
    const RouteGrid grid = makeRouteGrid(p);
    Handle handle(writeTemp("graph-hostile-corr.rou", writeRouteFile(grid.file)));
    const uint32_t forward[] = {1, 2, 3, 9, 1000};
    const uint32_t backward[] = {5, 0, 7};
    const tagVMCORRIDORREQUEST request = {id(2, 1, 0, 2), 5, forward, 3, backward};
    uint32_t refused = 0;
    for (const RouteHostileCorridor &c : routeHostileCorridors(grid.meshCorridor, grid.cityCorridor)) {
        if (c.city) continue;
        SCOPED_TRACE(c.name);
        ASSERT_EQ(roul_SetCorridorBytes(handle.h, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr, 0),
                  c.bytes.empty() ? 0 : 1);
        const int32_t result = roul_SetParam(handle.h, 6, &request);
        if (c.parseAbsent) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(handle.h->pCorridor, nullptr);
            ++refused;
        }
        roul_SetParam(handle.h, 7, nullptr);
        for (const GridLink &g : gridLinks(handle.h, grid, 2)) related(handle.h, g.end);
    }
    EXPECT_GT(refused, 0u);
}

TEST(RouteGraph, ParametersTheLibraryTakes)
{
    Handle handle(writeTemp("graph-param.rou", writeRouteFile(handMade(true))));
    const uint8_t option[5] = {1, 2, 3, 4, 5};
    const struct {
        int32_t id;
        const void *value;
        int32_t result;
    } cases[] = {{1, nullptr, 1}, {5, nullptr, 1}, {2, option, 1}, {7, nullptr, 1},
                 {0, option, 0},  {3, option, 0},  {4, option, 0},  {8, option, 0}, {-1, option, 0}};
    for (const auto &c : cases) EXPECT_EQ(roul_SetParam(handle.h, c.id, c.value), c.result) << c.id;
    EXPECT_EQ(roul_SetParam(nullptr, 1, nullptr), 0);
    EXPECT_EQ(handle.h->u8DepartSlot, (4 * 60 + 5) / 30);
    EXPECT_EQ(handle.h->bCorridorCheck, 1);
}

TEST(RouteGraph, AvoidListMarksLinksOnLoadAndAlreadyLoaded)
{
    RouteGridParams p;
    p.side = 9;
    p.meshesPerBlock = 1;
    const RouteGrid grid = makeRouteGrid(p);
    Handle handle(writeTemp("graph-avoid.rou", writeRouteFile(grid.file)));
    const tagGVAEOBJECTID loaded = id(0, 1, 3);
    const tagGVAEOBJECTID later = id(0, 4, 2);
    const tagGVAEOBJECTID up = id(1, 1, 1, 1);
    const tagGVAEOBJECTID other = id(0, 1, 4);
    tagVMARCINFO info;
    ASSERT_EQ(roul_GetArcInfo(handle.h, &loaded, &info), 1);
    ASSERT_EQ(roul_GetRoulMesh(handle.h, 0, 4, 0) != nullptr, true);
    roul_FreeAllData(handle.h);
    ASSERT_EQ(roul_GetArcInfo(handle.h, &loaded, &info), 1);
    ASSERT_EQ(handle.h->astLevel[0].unMeshes, 1u);
    const tagGVAEOBJECTID first[3] = {loaded, up, {}};
    const tagGVAEOBJECTID second[3] = {later, {}, {}};
    const tagVMAVOIDENTRY list[2] = {{1 | 4, 0, first}, {2, 0, second}};
    roul_SetAvoidInfo(handle.h, list, 2);
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &loaded), 5);  // mesh already loaded
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &later), 2);   // loaded now
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &up), 5);      // the entry's level-1 road
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &other), 0);
    // Meshes loaded again after a full release get their marks again.
    roul_FreeAllData(handle.h);
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &later), 2);
    // A new list replaces the old one everywhere.
    roul_SetAvoidInfo(handle.h, list + 1, 1);
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &loaded), 0);
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &later), 2);
    roul_SetAvoidInfo(handle.h, nullptr, 0);
    EXPECT_EQ(roul_GetLinkAvoidState(handle.h, &later), 0);
    roul_SetAvoidInfo(nullptr, list, 2);
}

TEST(RouteGraph, TheThirdNearRangeBlockIsUnusableUntilTheStatesAreReset)
{
    Handle handle(writeTemp("graph-near.rou", writeRouteFile(nearRangeFile())));
    tagVMARCINFO info;
    const tagGVAEOBJECTID b1 = id(0, 1, 2), b1b = id(0, 1, 3), b2 = id(0, 1, 5), b3 = id(0, 1, 6), b4 = id(0, 1, 8);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &b1, &info), 1);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &b2, &info), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(roul_GetArcInfo(handle.h, &b3, &info), 0);
        EXPECT_EQ(info.pArc, nullptr);
        EXPECT_EQ(info.stStartNode.unObjectID, 6u);
    }
    // Links of touched blocks and links outside the near range still answer.
    EXPECT_EQ(roul_GetArcInfo(handle.h, &b1b, &info), 1);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &b4, &info), 1);
    uint32_t length = 0;
    std::memcpy(&length, info.pArc + 8, 4);
    EXPECT_EQ(length, 90u);
    // Releasing the level's lazily loaded parts keeps the touches of this search.
    roul_FreeData(handle.h, 1);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &b1b, &info), 1);
    EXPECT_EQ(roul_GetArcInfo(handle.h, &b3, &info), 0);
    roul_ResetLinkSearchState(handle.h, 0);
    ASSERT_EQ(roul_GetArcInfo(handle.h, &b3, &info), 1);
    std::memcpy(&length, info.pArc + 8, 4);
    EXPECT_EQ(length, 70u);
}

TEST(RouteGraph, FreeDataClearsTheLevelsStatesAndKeepsLinksReadable)
{
    RouteGridParams p;
    p.splitLinks = 3;
    const RouteGrid grid = makeRouteGrid(p);
    Handle handle(writeTemp("graph-freedata.rou", writeRouteFile(grid.file)));
    const std::vector<GridLink> level0 = gridLinks(handle.h, grid, 0);
    const GridLink &last = level0.back();  // in a block of arc records
    const tagGVAEOBJECTID up = id(1, 1, 0, 1);
    roul_ResetLinkSearchState(handle.h, 0);
    tagVMARCINFO info;
    ASSERT_EQ(roul_GetArcInfo(handle.h, &last.link, &info), 1);
    ASSERT_EQ(roul_SetLinkSearchState(handle.h, &last.link, 3), 1);
    ASSERT_EQ(roul_SetLinkSearchState(handle.h, &up, 4), 1);
    const uint32_t decodes = handle.h->unBlockDecodes;
    roul_FreeData(handle.h, 0);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &last.link), 0);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &up), 4);
    ASSERT_EQ(roul_GetArcInfo(handle.h, &last.link, &info), 1);  // block read again
    uint32_t length = 0;
    std::memcpy(&length, info.pArc + 8, 4);
    EXPECT_EQ(length, last.length);
    EXPECT_EQ(handle.h->unBlockDecodes, decodes);  // the meshes stayed
    roul_FreeData(handle.h, 1);
    EXPECT_EQ(roul_GetLinkSearchState(handle.h, &up), 0);
    roul_FreeData(nullptr, 0);
    roul_FreeData(handle.h, 3);
}

std::set<Link> locRoads(tagVMLOCHANDLE *h, const tagGVAEOBJECTID &link, int32_t endFlag,
                        int32_t capacity = ROUL_LOC_MAX_ROADS);

TEST(RouteGraph, HostileFilesOnlyMakeElementsAbsent)
{
    RouteGridParams p;
    p.splitLinks = 3;
    p.meshesPerBlock = 1;
    RouteGrid grid = makeRouteGrid(p);
    RouteGridParams shared;
    shared.meshesPerBlock = 2;
    grid.file.levels[1] = makeRouteGrid(shared).file.levels[1];
    std::vector<RouteHostile> variants = routeHostileVariants(grid.file);
    for (bool wide : {true, false}) {
        for (RouteHostile &v : routeHostileVariants(handMade(wide))) variants.push_back(std::move(v));
    }
    ASSERT_FALSE(variants.empty());
    for (const RouteHostile &v : variants) {
        SCOPED_TRACE(v.name);
        Handle handle(writeTemp("graph-hostile.rou", v.bytes));
        tagVMLOCHANDLE *loc = roul_CreateLocHandleFromMemory(v.bytes.data(), static_cast<uint32_t>(v.bytes.size()));
        ASSERT_NE(loc, nullptr);
        for (uint32_t mesh = 1; mesh <= 5; ++mesh) {
            for (uint32_t i = 0; i < 24; ++i) {
                locRoads(loc, id(0, mesh, i), 0);
                locRoads(loc, id(0, mesh, i), 1);
            }
        }
        roul_ReleaseLocHandle(loc);
        for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
            for (uint32_t mesh = 1; mesh <= 5; ++mesh) {
                for (uint32_t i = 0; i < 24; ++i) {
                    const tagGVAEOBJECTID l = id(level, mesh, i, static_cast<uint8_t>(level));
                    const tagGVAEOBJECTID n = id(level, mesh, i, static_cast<uint8_t>(level));
                    const tagGVAEOBJECTID next = id(level, mesh, i + 1, static_cast<uint8_t>(level));
                    const tagGVAEOBJECTID *ids = nullptr;
                    const uint8_t *values = nullptr;
                    roul_GetRelateLink(handle.h, &n, &ids, &values);
                    roul_CheckLimit(handle.h, &l, &next, &n);
                    tagVMADDEDINFO added{l, next, n, 0, 0};
                    roul_GetAddedInfo(handle.h, &added);
                    tagVMUPLINKINFO upInfo;
                    if (roul_GetUpLinkId(handle.h, &l, &upInfo)) roul_GetDownLinkInfo(handle.h, &upInfo.stUpLink);
                    const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(handle.h, &l);
                    ASSERT_NE(down, nullptr);
                    tagGVAEOBJECTID l1;
                    tagGVAEOBJECTID l2;
                    roul_GetUpRoadIds(handle.h, &l, &l1, &l2);
                    roul_GetCrossRoads(handle.h, &l, 1, &next, &ids, &values);
                }
            }
            roul_ResetLinkSearchState(handle.h, level);
        }
    }
}

// ---- Location roads ----

struct LocHandle {
    explicit LocHandle(const std::string &path) : h(roul_CreateLocHandleFromPath(path.c_str())) {}
    ~LocHandle() { roul_ReleaseLocHandle(h); }
    LocHandle(const LocHandle &) = delete;
    LocHandle &operator=(const LocHandle &) = delete;
    tagVMLOCHANDLE *h;
};

std::set<Link> locRoads(tagVMLOCHANDLE *h, const tagGVAEOBJECTID &link, int32_t endFlag, int32_t capacity)
{
    tagGVAEOBJECTID ids[ROUL_LOC_MAX_ROADS];
    uint8_t values[ROUL_LOC_MAX_ROADS];
    const int32_t n = roul_GetLocRelateRoad(h, &link, endFlag, ids, values, capacity);
    EXPECT_LE(n, capacity);
    std::set<Link> out;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(ids[i].u8LayerID, 0);
        EXPECT_EQ(ids[i].u16AdareaID, kArea);
        out.insert({ids[i].unMeshID, ids[i].unObjectID, values[i]});
    }
    return out;
}

TEST(RouteLocation, RoadsAtEitherEndOfALinkForEveryNodeKind)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        LocHandle loc(writeTemp("loc-hand.rou", writeRouteFile(handMade(wide))));
        ASSERT_NE(loc.h, nullptr);
        const struct {
            const char *what;
            tagGVAEOBJECTID link;
            int32_t endFlag;
            std::set<Link> want;
        } cases[] = {
            {"simple start", id(0, 1, 0), 1, {{1, 0, 1}, {1, 1, 1}, {1, 2, 0}}},
            {"complex end: the full link list", id(0, 1, 0), 0, {{1, 0, 0}, {1, 3, 1}, {1, 4, 1}}},
            {"border end", id(0, 1, 3), 0, {{2, 0, 1}}},
            {"border start in mesh 2", id(0, 2, 0), 1, {{1, 3, 0}}},
            {"patch end", id(0, 1, 5), 0, {{2, 1, 0}}},
            {"patch end in mesh 2", id(0, 2, 1), 0, {{1, 5, 0}}},
            {"simple end", id(0, 1, 1), 0, {{1, 1, 0}, {1, 2, 1}, {1, 4, 0}}},
            {"link past the mesh", id(0, 1, 6), 1, {}},
            {"mesh not in the file", id(0, 9, 0), 1, {}},
            {"level 1", id(1, 1, 0), 1, {}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(locRoads(loc.h, c.link, c.endFlag), c.want);
        }
        EXPECT_EQ(locRoads(loc.h, id(0, 1, 0), 1, 2).size(), 2u);
        tagGVAEOBJECTID ids[4];
        uint8_t values[4];
        const tagGVAEOBJECTID l0 = id(0, 1, 0);
        EXPECT_EQ(roul_GetLocRelateRoad(loc.h, &l0, 1, ids, values, 0), 0);
        EXPECT_EQ(roul_GetLocRelateRoad(loc.h, &l0, 1, nullptr, values, 4), 0);
        EXPECT_EQ(roul_GetLocRelateRoad(nullptr, &l0, 1, ids, values, 4), 0);
        EXPECT_EQ(loc.h->unMeshReads, 2u);  // both meshes read once
    }
}

TEST(RouteLocation, AFifthMeshReplacesTheMostMissedSlotButNeverTheOneInUse)
{
    RouteGridParams p;
    p.side = 12;  // level 0: 3 x 3 meshes
    p.meshesPerBlock = 1;
    const RouteGrid grid = makeRouteGrid(p);
    LocHandle loc(writeTemp("loc-cache.rou", writeRouteFile(grid.file)));
    auto touch = [&](uint32_t mesh) { EXPECT_FALSE(locRoads(loc.h, id(0, mesh, 0), 1).empty()) << mesh; };
    auto cached = [&](uint32_t mesh) {
        for (const tagVMLOCMESH &slot : loc.h->astMesh) {
            if (slot.bLoaded && slot.unMesh == mesh) return true;
        }
        return false;
    };
    // Mesh 1 first, then 5, 6 and 7: mesh 1's slot has missed three look-ups.
    for (uint32_t mesh : {1u, 5u, 6u, 7u}) touch(mesh);
    EXPECT_EQ(loc.h->unMeshReads, 4u);
    // Link 0 of mesh 1 runs east across the mesh line into mesh 2: mesh 1 is
    // in use while mesh 2 is read, so the slot of mesh 5 goes although mesh
    // 1's slot has as many misses.
    const tagGVAEOBJECTID across = id(0, 1, 6);  // (3, 0) -> (4, 0)
    const std::set<Link> roads = locRoads(loc.h, across, 0);
    ASSERT_FALSE(roads.empty());
    EXPECT_EQ(std::get<0>(*roads.begin()), 2u);
    EXPECT_EQ(loc.h->unMeshReads, 5u);
    EXPECT_TRUE(cached(1));
    EXPECT_TRUE(cached(2));
    EXPECT_FALSE(cached(5));
    // Without the in-use mark the most missed slot goes: now mesh 1's (five
    // misses since its load) before mesh 6's and 7's.
    touch(8);
    EXPECT_FALSE(cached(1));
    EXPECT_TRUE(cached(8));
    EXPECT_EQ(loc.h->unMeshReads, 6u);
    // A cached mesh answers without reading.
    touch(8);
    touch(2);
    EXPECT_EQ(loc.h->unMeshReads, 6u);
}

// Meshes packed in one block share one decode: the block is decoded once
// while any slot holds one of its meshes, also when a slot is replaced, and
// freed exactly once (ASan) when the last slot goes. It is laid out once
// too: a mesh read into a slot takes its place in the block from the
// lay-out the handle keeps.
TEST(RouteLocation, MeshesOfOneBlockShareOneDecode)
{
    RouteGridParams p;
    p.side = 12;  // level 0: 3 x 3 meshes
    p.meshesPerBlock = 9;
    const RouteGrid grid = makeRouteGrid(p);
    LocHandle loc(writeTemp("loc-block.rou", writeRouteFile(grid.file)));
    auto touch = [&](uint32_t mesh) { EXPECT_FALSE(locRoads(loc.h, id(0, mesh, 0), 1).empty()) << mesh; };
    for (uint32_t mesh : {1u, 5u, 6u, 7u}) touch(mesh);
    EXPECT_EQ(loc.h->unMeshReads, 4u);
    EXPECT_EQ(loc.h->unBlockDecodes, 1u);
    // A fifth and sixth mesh replace slots; the block stays decoded.
    touch(8);
    touch(9);
    touch(1);
    EXPECT_EQ(loc.h->unMeshReads, 7u);
    EXPECT_EQ(loc.h->unBlockDecodes, 1u);
    EXPECT_EQ(loc.h->unBlockLayouts, 1u);
    // Every slot points into the one block.
    const uint8_t *block = loc.h->astMesh[0].pBlock;
    for (const tagVMLOCMESH &slot : loc.h->astMesh) {
        ASSERT_TRUE(slot.bLoaded);
        EXPECT_EQ(slot.pBlock, block);
    }
    // The roads read through a shared block are those of a handle that
    // reads each mesh alone.
    RouteGridParams alone = p;
    alone.meshesPerBlock = 1;
    const RouteGrid single = makeRouteGrid(alone);
    LocHandle ref(writeTemp("loc-alone.rou", writeRouteFile(single.file)));
    for (uint32_t mesh = 1; mesh <= 9; ++mesh) {
        for (uint32_t link = 0; link < 4; ++link) {
            for (int32_t end : {0, 1}) {
                EXPECT_EQ(locRoads(loc.h, id(0, mesh, link), end), locRoads(ref.h, id(0, mesh, link), end))
                    << mesh << " " << link << " " << end;
            }
        }
    }
    EXPECT_EQ(loc.h->unBlockDecodes, 1u);
    EXPECT_EQ(loc.h->unBlockLayouts, 1u);
    EXPECT_EQ(ref.h->unBlockDecodes, ref.h->unMeshReads);
    EXPECT_EQ(ref.h->unBlockLayouts, ref.h->unMeshReads);
}

// Junction of two roads of different meshes through a hub: road A0 (mesh 1)
// and road B0 (mesh 2) end at border nodes paired with border nodes of the
// hub mesh 3, whose connectors C1 and C2 join them at hub node n0.
RouteFile hubFile()
{
    tagROULNODE border{};
    border.bBorder = 1;
    RouteMesh a;
    a.mesh = 1;
    a.linkEnds = {{0, 1}};
    a.arcs = {routeArc(3, 1, 3, 100, 0, 0)};
    a.nodes = {routeSimpleNode(0, 1, 0, 0, 0, 0), border};
    a.related = {{0, 1}};
    a.borders = {{0, 1, 3, 0}};
    RouteMesh b = a;
    b.mesh = 2;
    b.borders = {{0, 2, 3, 0}};
    RouteMesh hub;
    hub.mesh = 3;
    hub.linkEnds = {{1, 0}, {2, 0}};
    tagROULARC connector = routeArc(3, 1, 3, 0, 0, 0);
    connector.au8Extra[ROULF_ARC_MARKS_AT - 12] |= ROULF_ARC_MARK_CONNECTOR;
    hub.arcs = {connector, connector};
    tagROULNODE second = border;
    second.unA = 1;
    hub.nodes = {routeSimpleNode(0, 2, 0, 0, 0, 0), border, second};
    hub.related = {{0, 0}, {1, 0}};
    hub.borders = {{0, 1, 1, 0}, {1, 1, 2, 0}};
    RouteFile file;
    file.levels[0].resize(3);
    file.levels[0][0].meshes = {a};
    file.levels[0][1].meshes = {b};
    file.levels[0][2].meshes = {hub};
    return file;
}

TEST(RouteLocation, AConnectorLeadsToTheRoadsBehindItsHub)
{
    LocHandle loc(writeTemp("loc-hub.rou", writeRouteFile(hubFile())));
    EXPECT_EQ(locRoads(loc.h, id(0, 1, 0), 0), (std::set<Link>{{2, 0, 0}}));
    EXPECT_EQ(locRoads(loc.h, id(0, 2, 0), 0), (std::set<Link>{{1, 0, 0}}));
    EXPECT_EQ(locRoads(loc.h, id(0, 1, 0), 1), (std::set<Link>{{1, 0, 1}}));
    // The search's handle sees the connectors themselves.
    Handle handle(writeTemp("graph-hub.rou", writeRouteFile(hubFile())));
    tagVMARCINFO info;
    const tagGVAEOBJECTID a0 = id(0, 1, 0);
    ASSERT_EQ(roul_GetArcInfo(handle.h, &a0, &info), 1);
    EXPECT_EQ(related(handle.h, info.stEndNode), (std::set<Link>{{3, 0, 1}}));
}

// Seeds of fuzz/fuzz_route_data.cpp: u16 corridor length, a mesh corridor
// file, a route network file. Run with --gtest_also_run_disabled_tests and
// NAVI_FUZZ_SEEDS=<dir>.
TEST(RouteGraphSeeds, DISABLED_WriteFuzzSeeds)
{
    const char *dir = std::getenv("NAVI_FUZZ_SEEDS");
    ASSERT_NE(dir, nullptr);
    std::vector<std::vector<uint8_t>> seeds;
    auto add = [&](const std::vector<uint8_t> &corridor, const std::vector<uint8_t> &file) {
        std::vector<uint8_t> s{static_cast<uint8_t>(corridor.size() & 0xFF),
                               static_cast<uint8_t>(corridor.size() >> 8)};
        s.insert(s.end(), corridor.begin(), corridor.end());
        s.insert(s.end(), file.begin(), file.end());
        seeds.push_back(std::move(s));
    };
    add({}, writeRouteFile(handMade(true)));
    add({}, writeRouteFile(handMade(false)));
    add({}, writeRouteFile(nearRangeFile()));
    add({}, writeRouteFile(hubFile()));
    RouteGridParams p;
    p.side = 9;
    p.meshSide = 3;
    p.step2 = 2;
    RouteGrid grid = makeRouteGrid(p);
    add(writeMeshCorridor(grid.meshCorridor), writeRouteFile(grid.file));
    p.wide = false;
    p.splitLinks = 3;
    p.splitWideDir = false;
    grid = makeRouteGrid(p);
    add(writeMeshCorridor(grid.meshCorridor), writeRouteFile(grid.file));
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(dir) + "/seed" + std::to_string(i);
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
        std::fclose(f);
    }
}

}  // namespace
