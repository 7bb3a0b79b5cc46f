// Bidirectional hierarchical search on generated grid networks: the same
// cost as a plain reference Dijkstra on small grids, climbing with valid
// level-0 paths on large ones, the seeding decisions, result codes, refused
// memory and the multi-route search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "Engine/route/rou_plan.h"
#include "Engine/route/rou_search.h"
#include "tests/route/route_reference.h"

using namespace navi::routetest;
using navi::mapdb::makeRouteGrid;
using navi::mapdb::RouteGrid;
using navi::mapdb::RouteGridParams;

namespace {

struct Handle {
    tagVMROUHANDLE *h = nullptr;
    explicit Handle(tagVMROUHANDLE *handle) : h(handle) {}
    ~Handle() { rou_ReleaseHandle(h); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
};

struct LegRun {
    int32_t ret = 0;
    tagVMLEGRESULT results[ROU_MAX_VARIANTS]{};
};

// One leg, every variant from the same start.
LegRun runLeg(tagVMROUHANDLE *h, const std::vector<tagVMCANDLINK> &start, const std::vector<tagVMCANDLINK> &end,
              const std::vector<int32_t> &rules, uint32_t legLength = 0)
{
    rou_SearchMem_ResetPlan(&h->stMem);
    h->nResult = 0;
    h->bMemFailed = 0;
    h->unLegLength = legLength;
    tagVMLEGPOINT starts[ROU_MAX_VARIANTS];
    for (auto &s : starts) s = {static_cast<int32_t>(start.size()), start.data()};
    const tagVMLEGPOINT e{static_cast<int32_t>(end.size()), end.data()};
    LegRun run;
    run.ret = rou_DJStart(h, starts, &e, static_cast<int32_t>(rules.size()), run.results, rules.data());
    return run;
}

std::string describe(const std::vector<RefStep> &path)
{
    std::string s;
    for (const RefStep &p : path)
        s += std::to_string(p.link.unMeshID) + ":" + std::to_string(ROULF_ID_INDEX(p.link.unObjectID)) +
             (p.sense ? "- " : "+ ");
    return s;
}

bool sameSteps(const std::vector<RefStep> &a, const std::vector<RefStep> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].link.unMeshID != b[i].link.unMeshID || a[i].link.unObjectID != b[i].link.unObjectID ||
            a[i].sense != b[i].sense)
            return false;
    }
    return true;
}


// Grid position of every level-0 link, for checking paths by geometry
// independently of the graph API: its two ends in half steps (a node (x, y)
// at (2x, 2y); a half of a link cut at a mesh line ends at the midpoint).
struct GridGeo {
    std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> at;  // (mesh, object) -> from x, y, to x, y
};

GridGeo gridGeo(const RouteGridParams &p)
{
    GridGeo g;
    for (uint32_t y = 0; y < p.side; ++y) {
        for (uint32_t x = 0; x < p.side; ++x) {
            for (uint32_t d = 0; d < 2; ++d) {
                if (d == 0 ? x + 1 >= p.side : y + 1 >= p.side) continue;
                const navi::mapdb::RouteGridLink l = navi::mapdb::routeGridLink(p, 0, x, y, d);
                const uint32_t fx = 2 * x, fy = 2 * y;
                const uint32_t tx = fx + (d == 0 ? 2 : 0), ty = fy + (d == 1 ? 2 : 0);
                const uint32_t mx = fx + (d == 0 ? 1 : 0), my = fy + (d == 1 ? 1 : 0);
                if (l.cut) {
                    g.at[{l.mesh, l.id}] = {fx, fy, mx, my};
                    g.at[{l.farMesh, l.farId}] = {mx, my, tx, ty};
                } else {
                    g.at[{l.mesh, l.id}] = {fx, fy, tx, ty};
                }
            }
        }
    }
    return g;
}

// Connected by position, every link in a sense its passage allows, no
// prohibited turn, every link once in each sense.
std::string geoCheck(tagVMROUHANDLE *h, const GridGeo &g, const std::vector<RefStep> &path)
{
    std::set<std::array<uint32_t, 3>> seen;
    std::array<uint32_t, 2> far{};
    for (size_t i = 0; i < path.size(); ++i) {
        const std::string at = "link " + std::to_string(i) + " ";
        const auto it = g.at.find({path[i].link.unMeshID, path[i].link.unObjectID});
        if (it == g.at.end() || path[i].link.u8LayerID != 0) return at + "not a level-0 grid link";
        if (!seen.insert({it->first.first, it->first.second, path[i].sense}).second) return at + "listed twice";
        tagVMARCINFO info;
        tagROULARC arc;
        if (!rou_ReadArc(h, &path[i].link, &info, &arc)) return at + "without arc";
        if (!rou_PassageAllows(&arc, path[i].sense)) return at + "against its passage";
        const auto [fx, fy, tx, ty] = it->second;
        const std::array<uint32_t, 2> from{fx, fy};
        const std::array<uint32_t, 2> to{tx, ty};
        const std::array<uint32_t, 2> nearEnd = path[i].sense == 0 ? from : to;
        if (i > 0) {
            if (nearEnd != far) return at + "not joined to the link before";
            tagVMARCINFO prev;
            tagROULARC prevArc;
            rou_ReadArc(h, &path[i - 1].link, &prev, &prevArc);
            const tagGVAEOBJECTID node = path[i - 1].sense == 0 ? prev.stEndNode : prev.stStartNode;
            if (roul_CheckLimit(h->pData, &path[i - 1].link, &path[i].link, &node) == ROUL_LIMIT_PROHIBITED)
                return at + "prohibited turn";
        }
        far = path[i].sense == 0 ? to : from;
    }
    return {};
}

// Median and largest of a list of ratios.
std::pair<double, double> medianMax(std::vector<double> v)
{
    if (v.empty()) return {0.0, 0.0};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}
}  // namespace

// ---- Against the reference -----------------------------------------------------

struct SmallCase {
    const char *name;
    uint32_t side;
    uint32_t meshSide;
    uint32_t seed;
    bool wide;
};

class SmallGridReference : public ::testing::TestWithParam<SmallCase> {};

// Random start/end pairs (fixed seeds) on grids of several meshes (two to a
// stored block, links cut at every mesh line into halves joined by border
// nodes) with one-way links, prohibited turns, varied lengths, road types,
// classes and road numbers: under every rule the search stays on level 0,
// its path is legal and costs exactly what the reference's optimum costs
// (priced the same way), and it is the reference's path in at least 9 of 10
// pairs (equal costs may be reached by different paths).
TEST_P(SmallGridReference, SameCostAndPathAsReferenceDijkstra)
{
    const SmallCase &c = GetParam();
    RouteGridParams p;
    p.side = c.side;
    p.meshSide = c.meshSide;
    p.wide = c.wide;
    p.meshesPerBlock = 2;
    RouteGrid grid = makeRouteGrid(p);
    ASSERT_GE(grid.meshesPerRow[0], 2u);
    varyLevel0(grid, c.seed);
    Handle hd(openGrid(grid, c.name));
    ASSERT_NE(hd.h, nullptr);
    tagVMROUHANDLE *h = hd.h;
    std::mt19937 rng(c.seed * 7919u + 1);
    int32_t compared = 0;
    int32_t samePath = 0;
    int32_t acrossMeshes = 0;
    for (int32_t rule = 0; rule <= 3; ++rule) {
        for (int32_t pair = 0; pair < 25; ++pair) {
            const uint32_t x0 = rng() % (p.side - 1), y0 = rng() % (p.side - 1);
            const uint32_t x1 = rng() % (p.side - 1), y1 = rng() % (p.side - 1);
            const uint32_t d0 = rng() % 2, d1 = rng() % 2;
            // Either part of a cut link.
            const tagGVAEOBJECTID a = rng() % 2 ? gridLink(p, x0, y0, d0) : gridLinkEnd(p, x0, y0, d0);
            const tagGVAEOBJECTID b = rng() % 2 ? gridLink(p, x1, y1, d1) : gridLinkEnd(p, x1, y1, d1);
            if (a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID) continue;
            const tagVMCANDLINK sc = candidate(a, 10 + rng() % 20, static_cast<uint16_t>(rng() % 3));
            const tagVMCANDLINK ec = candidate(b, 10 + rng() % 20, ROU_SIDE_EITHER);
            h->stCost.nRule = rule;
            const RefResult ref = referenceShortest(h->pData, &h->stCost, {sc}, {ec});
            const LegRun run = runLeg(h, {sc}, {ec}, {rule}, 100000);
            SCOPED_TRACE(std::string(c.name) + " rule " + std::to_string(rule) + " pair " + std::to_string(pair));
            if (!ref.found) {
                EXPECT_EQ(run.ret, 0);
                continue;
            }
            if (run.ret != 1 && h->nResult == ROU_RES_TOO_CLOSE) continue;  // a direct join within 20 m
            ASSERT_EQ(run.ret, 1) << "result " << h->nResult;
            EXPECT_EQ(h->nTopLevel, 0);
            const std::vector<RefStep> path = legPath(run.results[0]);
            ASSERT_EQ(checkPathLegal(h->pData, path), "") << describe(path);
            h->stCost.nRule = rule;
            const uint64_t priced = referencePathCost(h->pData, &h->stCost, sc, ec, path);
            EXPECT_EQ(priced, ref.cost) << "search " << describe(path) << "\nreference " << describe(ref.path);
            ++compared;
            if (a.unMeshID != b.unMeshID) ++acrossMeshes;
            if (sameSteps(path, ref.path)) ++samePath;
        }
    }
    EXPECT_GT(compared, 60);
    EXPECT_GT(acrossMeshes * 2, compared);
    // Equal costs may still be reached by different paths; on these grids ties are rare.
    EXPECT_GE(samePath * 10, compared * 9) << samePath << " of " << compared;
}

INSTANTIATE_TEST_SUITE_P(Grids, SmallGridReference,
                         ::testing::Values(SmallCase{"g9", 9, 4, 1, true}, SmallCase{"g12", 12, 5, 2, false},
                                           SmallCase{"g16", 16, 6, 3, true}, SmallCase{"g30", 30, 8, 4, true},
                                           SmallCase{"g40", 40, 9, 5, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Climbing ----------------------------------------------------------------------

// Long legs in every direction on a large grid (over 15,000 level-0 links
// in 81 meshes, three to a block, with one-way links and prohibited turns,
// which the upper levels carry too) climb to levels 1 and 2 and still give
// level-0 paths from the start link to the end link that are connected (by
// grid position and through the graph), keep to the passages, take no
// prohibited turn and list each link once. Their cost against the level-0
// optimum of the reference: legs that run with the one-way links (east and
// north) or that stay on level 0 cost the optimum, so the median stays
// within 3%. A climbed leg against them (south-west) pays for the upper
// network: an upper link allows a sense only where every link below it does,
// so with one level-0 link in 7 one-way only about two level-1 links in three
// lead south or west and the level-1 route zigzags (about 1.7 times the
// optimum here; 1.0 on the same grid without one-way links): no leg may
// exceed 1.8.
TEST(SearchClimb, LargeGridClimbsAndGivesValidLevel0Paths)
{
    RouteGridParams p;
    p.side = 90;
    p.meshSide = 10;
    p.step1 = 3;
    p.step2 = 9;
    p.meshesPerBlock = 3;
    p.oneWayEvery = 7;
    p.prohibitedEvery = 3;
    RouteGrid grid = makeRouteGrid(p);
    ASSERT_GT(grid.linkCount[0], 15000u);
    ASSERT_EQ(grid.meshesPerRow[0], 9u);
    Handle hd(openGrid(grid, "large"));
    ASSERT_NE(hd.h, nullptr);
    tagVMROUHANDLE *h = hd.h;
    const GridGeo geo = gridGeo(p);
    struct Pair {
        uint32_t x0, y0, d0, x1, y1, d1;
    };
    const Pair pairs[] = {{0, 1, 0, 87, 88, 0}, {2, 0, 1, 88, 85, 1}, {1, 2, 0, 80, 86, 1}, {45, 0, 1, 60, 88, 1},
                          {5, 40, 0, 86, 44, 1}, {87, 88, 0, 0, 1, 0}, {88, 3, 1, 4, 85, 0}, {60, 86, 1, 30, 2, 0}};
    int32_t climbed1 = 0;
    int32_t climbed2 = 0;
    std::vector<double> ratios;
    for (const Pair &pr : pairs) {
        for (int32_t rule : {0, 1, 3}) {
            const tagVMCANDLINK sc = candidate(gridLink(p, pr.x0, pr.y0, pr.d0), 30);
            const tagVMCANDLINK ec = candidate(gridLink(p, pr.x1, pr.y1, pr.d1), 30);
            const double dx = double(pr.x1) - double(pr.x0);
            const double dy = double(pr.y1) - double(pr.y0);
            const auto straight = static_cast<uint32_t>(std::sqrt(dx * dx + dy * dy) * p.linkLength);
            const LegRun run = runLeg(h, {sc}, {ec}, {rule}, straight);
            SCOPED_TRACE("from " + std::to_string(pr.x0) + "," + std::to_string(pr.y0) + " rule " +
                         std::to_string(rule));
            ASSERT_EQ(run.ret, 1) << "result " << h->nResult;
            if (h->nTopLevel >= 1) ++climbed1;
            if (h->nTopLevel == 2) ++climbed2;
            const std::vector<RefStep> path = legPath(run.results[0]);
            ASSERT_GE(path.size(), 2u);
            EXPECT_EQ(geoCheck(h, geo, path), "") << describe(path);
            EXPECT_EQ(checkPathLegal(h->pData, path), "") << describe(path);
            EXPECT_EQ(path.front().link.unObjectID, sc.stLink.unObjectID);
            EXPECT_EQ(path.front().link.unMeshID, sc.stLink.unMeshID);
            EXPECT_EQ(path.back().link.unObjectID, ec.stLink.unObjectID);
            EXPECT_EQ(path.back().link.unMeshID, ec.stLink.unMeshID);
            h->stCost.nRule = rule;
            const RefResult ref = referenceShortest(h->pData, &h->stCost, {sc}, {ec});
            ASSERT_TRUE(ref.found);
            const uint64_t priced = referencePathCost(h->pData, &h->stCost, sc, ec, path);
            ASSERT_NE(priced, UINT64_MAX);
            EXPECT_GE(priced, ref.cost);
            ratios.push_back(double(priced) / double(ref.cost));
        }
    }
    // The three corner-to-corner legs climb under every rule.
    EXPECT_GE(climbed1, 9);
    const auto [median, max] = medianMax(ratios);
    std::printf("legs against the level-0 optimum: median %.4f, max %.4f over %zu legs, %d climbed (%d to level 2)\n",
                median, max, ratios.size(), climbed1, climbed2);
    EXPECT_LE(median, 1.03);
    EXPECT_LE(max, 1.8);
}

// ---- Seeding decisions and result codes ------------------------------------------

class SearchSmall : public ::testing::Test {
protected:
    void SetUp() override
    {
        p.side = 6;
        p.meshSide = 3;
        p.oneWayEvery = 0;
        p.prohibitedEvery = 0;
        grid = makeRouteGrid(p);
    }
    void open(const char *name) { hd.reset(new Handle(openGrid(grid, name))); }
    tagVMROUHANDLE *h() { return hd->h; }
    RouteGridParams p;
    RouteGrid grid;
    std::unique_ptr<Handle> hd;
};

// Makes one level-0 link one-way (along).
void makeOneWay(RouteGrid &grid, const tagGVAEOBJECTID &id)
{
    for (auto &entry : grid.file.levels[0]) {
        for (auto &m : entry.meshes) {
            if (m.mesh == id.unMeshID) m.arcs.at(ROULF_ID_INDEX(id.unObjectID)).u8Byte3 = ROULF_PASSAGE_ALONG;
        }
    }
}

// A start or end candidate whose side the passage refuses is skipped; the leg
// fails only when no candidate is usable.
TEST_F(SearchSmall, CandidatesAgainstThePassageAreSkipped)
{
    const tagGVAEOBJECTID oneWayStart = gridLink(p, 0, 0, 0);
    const tagGVAEOBJECTID oneWayEnd = gridLink(p, 4, 5, 0);
    makeOneWay(grid, oneWayStart);
    makeOneWay(grid, oneWayEnd);
    open("skip");
    const tagVMCANDLINK badStart = candidate(oneWayStart, 50, ROU_SIDE_AGAINST);
    const tagVMCANDLINK goodStart = candidate(gridLink(p, 0, 1, 0), 50, ROU_SIDE_ALONG);
    const tagVMCANDLINK badEnd = candidate(oneWayEnd, 50, ROU_SIDE_AGAINST);
    const tagVMCANDLINK goodEnd = candidate(gridLink(p, 4, 4, 0), 50, ROU_SIDE_ALONG);
    struct Case {
        const char *name;
        std::vector<tagVMCANDLINK> start, end;
        bool found;
    };
    const Case cases[] = {
        {"bad start first", {badStart, goodStart}, {goodEnd}, true},
        {"bad end first", {goodStart}, {badEnd, goodEnd}, true},
        {"only bad start", {badStart}, {goodEnd}, false},
        {"only bad end", {goodStart}, {badEnd}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LegRun run = runLeg(h(), c.start, c.end, {0}, 60000);
        EXPECT_EQ(run.ret, c.found ? 1 : 0);
        if (!c.found) continue;
        const std::vector<RefStep> path = legPath(run.results[0]);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front().link.unObjectID, goodStart.stLink.unObjectID);
        EXPECT_EQ(path.front().link.unMeshID, goodStart.stLink.unMeshID);
        EXPECT_EQ(path.back().link.unObjectID, goodEnd.stLink.unObjectID);
        EXPECT_EQ(checkPathLegal(h()->pData, path), "");
    }
}

// Start and end on one two-way link: 15 m apart is too close (-2); 40 m apart
// gives that link alone. A direct join: the end link queued by the start's
// expansion 150 tenths away is too close, 250 tenths gives (start, end).
TEST_F(SearchSmall, TooCloseAndDirectJoin)
{
    open("close");
    const tagGVAEOBJECTID a = gridLink(p, 1, 1, 0);  // (1,1) -> (2,1), 100 m
    const tagGVAEOBJECTID b = gridLink(p, 2, 1, 0);  // (2,1) -> (3,1)
    {
        const LegRun run = runLeg(h(), {candidate(a, 30, ROU_SIDE_ALONG)}, {candidate(a, 45)}, {0});
        EXPECT_EQ(run.ret, 0);
        EXPECT_EQ(h()->nResult, ROU_RES_TOO_CLOSE);
    }
    {
        const LegRun run = runLeg(h(), {candidate(a, 30, ROU_SIDE_ALONG)}, {candidate(a, 70)}, {0});
        ASSERT_EQ(run.ret, 1);
        const std::vector<RefStep> path = legPath(run.results[0]);
        ASSERT_EQ(path.size(), 1u);
        EXPECT_EQ(path[0].link.unObjectID, a.unObjectID);
        EXPECT_EQ(run.results[0].unDistance, 400u);
    }
    {
        // 5 m left on a, 10 m into b: 150 tenths.
        const LegRun run = runLeg(h(), {candidate(a, 95, ROU_SIDE_ALONG)}, {candidate(b, 10, ROU_SIDE_ALONG)}, {0});
        EXPECT_EQ(run.ret, 0);
        EXPECT_EQ(h()->nResult, ROU_RES_TOO_CLOSE);
    }
    {
        const LegRun run = runLeg(h(), {candidate(a, 95, ROU_SIDE_ALONG)}, {candidate(b, 20, ROU_SIDE_ALONG)}, {0});
        ASSERT_EQ(run.ret, 1);
        const std::vector<RefStep> path = legPath(run.results[0]);
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[0].link.unObjectID, a.unObjectID);
        EXPECT_EQ(path[1].link.unObjectID, b.unObjectID);
        EXPECT_EQ(run.results[0].unDistance, 250u);
    }
}

// A start link without an arc record gives -6; an unreachable end gives no
// path without a code.
TEST_F(SearchSmall, MissingStartArcIsNoPath)
{
    open("noarc");
    tagGVAEOBJECTID ghost = gridLink(p, 1, 1, 0);
    ghost.unObjectID = ROULF_ID(0, 0xFFFFF);
    const LegRun run = runLeg(h(), {candidate(ghost, 10)}, {candidate(gridLink(p, 4, 4, 0), 50)}, {0});
    EXPECT_EQ(run.ret, 0);
    EXPECT_EQ(h()->nResult, ROU_RES_NO_PATH);
}

namespace {
int32_t g_progressCalls = 0;
int32_t stopAtOnce(int32_t) { ++g_progressCalls; return 1; }
}  // namespace

// A progress callback returning 1 stops the search with -1 within 201 pops.
TEST(SearchAbort, ProgressCallbackStopsWithin201Pops)
{
    RouteGridParams p;
    p.side = 40;
    p.meshSide = 8;
    RouteGrid grid = makeRouteGrid(p);
    Handle hd(openGrid(grid, "abort"));
    ASSERT_NE(hd.h, nullptr);
    hd.h->pfnProgress = stopAtOnce;
    hd.h->unPops = 0;
    g_progressCalls = 0;
    const LegRun run = runLeg(hd.h, {candidate(gridLink(p, 0, 0, 0), 50)}, {candidate(gridLink(p, 38, 39, 0), 50)},
                              {0}, 500000);
    EXPECT_EQ(run.ret, 0);
    EXPECT_EQ(hd.h->nResult, ROU_RES_ABORTED);
    EXPECT_EQ(g_progressCalls, 1);
    EXPECT_LE(hd.h->aunLevelPops[0], 201u);
    EXPECT_GE(hd.h->aunLevelPops[0], 200u);
}

// ---- Refused memory --------------------------------------------------------------

namespace {
bool g_refuse = false;
void *refusingAlloc(size_t size) { return g_refuse ? nullptr : std::malloc(size); }
void plainFree(void *p) { std::free(p); }
}  // namespace

// When a pool or queue must grow during a search and the system refuses the
// memory, the leg ends with -6 and the handle stays usable.
TEST(SearchMemory, RefusedGrowthEndsWithNoPath)
{
    RouteGridParams p;
    p.side = 20;
    p.meshSide = 20;
    RouteGrid grid = makeRouteGrid(p);
    enum Pool { kPath, kElements, kArrays };
    for (Pool which : {kPath, kElements, kArrays}) {
        SCOPED_TRACE(which);
        rou_Mem_SetSystemAllocator(refusingAlloc, plainFree);
        g_refuse = false;
        {
            Handle hd(openGrid(grid, "mem"));
            ASSERT_NE(hd.h, nullptr);
            const tagVMCANDLINK sc = candidate(gridLink(p, 0, 1, 0), 50);
            const tagVMCANDLINK ec = candidate(gridLink(p, 18, 19, 0), 50);
            // A first leg loads the network with memory to spare.
            ASSERT_EQ(runLeg(hd.h, {sc}, {ec}, {0}, 300000).ret, 1);
            tagVMSEARCHMEMORY &m = hd.h->stMem;
            // Small pools so that one search must grow them.
            if (which == kPath) {
                mem_MemoryFree(&m.pathPool);
                ASSERT_EQ(mem_MemoryInit(&m.pathPool, sizeof(tagVMPATHELEMENT), 40, 40, 0), 0);
            } else if (which == kElements) {
                mem_MemoryFree(&m.elementPool);
                ASSERT_EQ(mem_MemoryInit(&m.elementPool, sizeof(tagVMDJELEMENT), 6, 6, 1), 0);
            } else {
                rou_DjUnInit(m.queues);
                mem_MemoryFree(&m.arrayPool);
                ASSERT_EQ(mem_MemoryInit(&m.arrayPool, ROU_DJ_ARRAY_BYTES, 1, 1, 1), 0);
                ASSERT_EQ(rou_DjInit(m.queues, &m.arrayPool), 0);
            }
            g_refuse = true;
            const LegRun failed = runLeg(hd.h, {sc}, {ec}, {0}, 300000);
            g_refuse = false;
            if (which == kArrays && failed.ret == 1) {
                // The queue never needed a second array on this leg.
                GTEST_SKIP() << "queue did not grow";
            }
            EXPECT_EQ(failed.ret, 0);
            EXPECT_EQ(hd.h->nResult, ROU_RES_NO_PATH);
            // With memory back, the same handle plans the leg.
            const LegRun again = runLeg(hd.h, {sc}, {ec}, {0}, 300000);
            EXPECT_EQ(again.ret, 1);
        }
        rou_Mem_SetSystemAllocator(nullptr, nullptr);
    }
}

// ---- Multi-route -------------------------------------------------------------------

// The multi-route search returns several routes, cheapest first, that differ
// from each other beyond the sharing limit, each legal from start to end.
TEST(SearchMultiRoute, ReturnsDistinctRoutes)
{
    RouteGridParams p;
    p.side = 14;
    p.meshSide = 5;
    p.oneWayEvery = 0;
    p.prohibitedEvery = 0;
    RouteGrid grid = makeRouteGrid(p);
    varyLevel0(grid, 11);
    const GridGeo geo = gridGeo(p);
    Handle hd(openGrid(grid, "multi"));
    ASSERT_NE(hd.h, nullptr);
    tagVMROUHANDLE *h = hd.h;
    const tagVMCANDLINK sc = candidate(gridLink(p, 0, 6, 0), 50);
    const tagVMCANDLINK ec = candidate(gridLink(p, 12, 7, 0), 50);
    rou_SearchMem_ResetPlan(&h->stMem);
    h->nResult = 0;
    h->unLegLength = 120000;
    const tagVMLEGPOINT s{1, &sc};
    const tagVMLEGPOINT e{1, &ec};
    tagVMLEGRESULT results[ROU_ROUTE_SLOTS]{};
    const int32_t n = rou_SpecDJStart(h, &s, &e, ROU_ROUTE_SLOTS, results, 0);
    ASSERT_GE(n, 2);
    std::vector<std::vector<RefStep>> paths;
    for (int32_t i = 0; i < n; ++i) {
        paths.push_back(legPath(results[i]));
        EXPECT_EQ(geoCheck(h, geo, paths.back()), "") << describe(paths.back());
        EXPECT_EQ(paths.back().front().link.unObjectID, sc.stLink.unObjectID);
        EXPECT_EQ(paths.back().back().link.unObjectID, ec.stLink.unObjectID);
        if (i > 0) {
            EXPECT_LE(results[i - 1].unCost, results[i].unCost);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            EXPECT_FALSE(sameSteps(paths[i], paths[j])) << i << " and " << j;
        }
    }
    // The cheapest is the single search's route.
    const LegRun single = runLeg(h, {sc}, {ec}, {0}, 120000);
    ASSERT_EQ(single.ret, 1);
    EXPECT_TRUE(sameSteps(legPath(single.results[0]), paths[0]));
}

// ---- The reference itself and saturation ------------------------------------------

// The reference's plain length mode on a uniform grid without one-way links
// or restrictions gives the grid distance: the start's remaining part, the
// links between and the end's part.
TEST(SearchReference, LengthModeGivesTheGridDistance)
{
    RouteGridParams p;
    p.side = 10;
    p.meshSide = 10;
    p.oneWayEvery = 0;
    p.prohibitedEvery = 0;
    RouteGrid grid = makeRouteGrid(p);
    Handle hd(openGrid(grid, "length"));
    ASSERT_NE(hd.h, nullptr);
    struct Case {
        uint32_t x0, y0, d0, x1, y1, d1;
        uint64_t length;  // 0.1 m
    };
    // Start 30 m into its link, end 70 m into its link; links are 100 m.
    const Case cases[] = {
        {1, 1, 0, 5, 1, 0, 700 + 3 * 1000 + 700},   // straight east
        {1, 1, 0, 2, 4, 1, 700 + 3 * 1000 + 700},   // east to (2,1), north to (2,4)
        {2, 2, 1, 6, 8, 0, 700 + 5 * 1000 + 4 * 1000 + 700},
    };
    for (const Case &c : cases) {
        const tagVMCANDLINK sc = candidate(gridLink(p, c.x0, c.y0, c.d0), 30, ROU_SIDE_ALONG);
        const tagVMCANDLINK ec = candidate(gridLink(p, c.x1, c.y1, c.d1), 70, ROU_SIDE_ALONG);
        const RefResult r = referenceShortest(hd.h->pData, &hd.h->stCost, {sc}, {ec}, RefMode::Length);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.cost, c.length);
        EXPECT_EQ(checkPathLegal(hd.h->pData, r.path), "");
        EXPECT_EQ(referencePathCost(hd.h->pData, &hd.h->stCost, sc, ec, r.path, RefMode::Length), c.length);
    }
}

// Costs saturate: under the special rule a road-type-0 link costs 50 times its
// length, so a leg over 400 km links passes 2^32; the search still returns a
// legal path and its cost is not a wrapped-round small number.
TEST(SearchSaturation, LongPenalisedLegDoesNotWrap)
{
    RouteGridParams p;
    p.side = 16;
    p.meshSide = 16;
    p.oneWayEvery = 0;
    p.prohibitedEvery = 0;
    p.linkLength = 4000000;  // 400 km
    RouteGrid grid = makeRouteGrid(p);
    Handle hd(openGrid(grid, "saturate"));
    ASSERT_NE(hd.h, nullptr);
    const tagVMCANDLINK sc = candidate(gridLink(p, 0, 1, 0), 100000);
    const tagVMCANDLINK ec = candidate(gridLink(p, 14, 15, 0), 100000);
    const LegRun run = runLeg(hd.h, {sc}, {ec}, {ROU_RULE_SPECIAL}, 0xFFFFFFFFu);
    ASSERT_EQ(run.ret, 1) << hd.h->nResult;
    EXPECT_GT(run.results[0].unCost, 0xC0000000u) << run.results[0].unCost;
    const std::vector<RefStep> path = legPath(run.results[0]);
    EXPECT_EQ(checkPathLegal(hd.h->pData, path), "");
    EXPECT_EQ(path.front().link.unObjectID, sc.stLink.unObjectID);
    EXPECT_EQ(path.back().link.unObjectID, ec.stLink.unObjectID);
}

// On a uniform two-way grid of 100 meshes (1 km links, cut in halves at the
// mesh lines; no road numbers, so nothing but length and level separates
// paths) long legs climb to level 1, and the level-0 paths they give are
// legal and cost exactly the level-0 optimum of the reference, priced the
// same way.
TEST(SearchClimb, ClimbedPathsCostTheLevel0Optimum)
{
    RouteGridParams p;
    p.side = 100;
    p.meshSide = 10;
    p.meshesPerBlock = 3;
    p.linkLength = 10000;
    p.step1 = 3;
    p.step2 = 9;
    p.oneWayEvery = 0;
    p.prohibitedEvery = 0;
    RouteGrid grid = makeRouteGrid(p);
    for (auto &level : grid.file.levels) {
        for (auto &entry : level) {
            for (auto &m : entry.meshes) {
                for (auto &a : m.arcs) a.usRoadNumber = 0;
            }
        }
    }
    Handle hd(openGrid(grid, "uniform"));
    ASSERT_NE(hd.h, nullptr);
    tagVMROUHANDLE *h = hd.h;
    std::mt19937 rng(3);
    int32_t climbed = 0;
    for (int32_t i = 0; i < 4; ++i) {
        uint32_t x0 = rng() % 15, y0 = rng() % 15, x1 = 84 + rng() % 15, y1 = 84 + rng() % 15;
        if (i % 2) std::swap(x0, x1);
        if (i % 4 >= 2) std::swap(y0, y1);
        for (int32_t rule : {0, 3}) {
            SCOPED_TRACE("leg " + std::to_string(i) + " rule " + std::to_string(rule));
            const tagVMCANDLINK sc = candidate(gridLink(p, x0, y0, 0), 500);
            const tagVMCANDLINK ec = candidate(gridLink(p, x1, y1, 1), 500);
            const double dx = double(x1) - double(x0), dy = double(y1) - double(y0);
            const LegRun run = runLeg(h, {sc}, {ec}, {rule}, uint32_t(std::sqrt(dx * dx + dy * dy) * p.linkLength));
            ASSERT_EQ(run.ret, 1) << h->nResult;
            if (h->nTopLevel >= 1 && h->nLevel0Retries == 0) ++climbed;
            const std::vector<RefStep> path = legPath(run.results[0]);
            EXPECT_EQ(checkPathLegal(h->pData, path), "") << describe(path);
            h->stCost.nRule = rule;
            const RefResult ref = referenceShortest(h->pData, &h->stCost, {sc}, {ec});
            ASSERT_TRUE(ref.found);
            EXPECT_EQ(referencePathCost(h->pData, &h->stCost, sc, ec, path), ref.cost);
        }
    }
    EXPECT_GE(climbed, 6);
}

// When the upper levels cannot connect a leg that level 0 connects (here, on
// a grid of 100 meshes with one level-0 link in 7 one-way, every upper link
// is made one-way east or north, and the leg runs south-west), the leg is
// searched again on level 0 and still gets the optimum.
TEST(SearchClimb, FallsBackToLevel0WhenUpperLevelsDoNotConnect)
{
    RouteGridParams p;
    p.side = 100;
    p.meshSide = 10;
    p.meshesPerBlock = 3;
    p.linkLength = 10000;
    p.step1 = 3;
    p.step2 = 9;
    p.oneWayEvery = 7;
    p.prohibitedEvery = 0;
    RouteGrid grid = makeRouteGrid(p);
    // Upper links lead east and north only.
    for (uint32_t level = 1; level < ROULF_LEVELS; ++level) {
        for (auto &entry : grid.file.levels[level]) {
            for (auto &m : entry.meshes) {
                for (auto &a : m.arcs) a.u8Byte3 = static_cast<uint8_t>((a.u8Byte3 & ~ROULF_PASSAGE_MASK) | ROULF_PASSAGE_ALONG);
            }
        }
    }
    Handle hd(openGrid(grid, "fallback"));
    ASSERT_NE(hd.h, nullptr);
    tagVMROUHANDLE *h = hd.h;
    const tagVMCANDLINK sc = candidate(gridLink(p, 95, 96, 0), 500);
    const tagVMCANDLINK ec = candidate(gridLink(p, 3, 2, 1), 500);
    const LegRun run = runLeg(h, {sc}, {ec}, {0}, 1300000);
    ASSERT_EQ(run.ret, 1) << h->nResult;
    EXPECT_EQ(h->nTopLevel, 2);
    EXPECT_EQ(h->nLevel0Retries, 1);
    const std::vector<RefStep> path = legPath(run.results[0]);
    EXPECT_EQ(checkPathLegal(h->pData, path), "");
    h->stCost.nRule = 0;
    const RefResult ref = referenceShortest(h->pData, &h->stCost, {sc}, {ec});
    ASSERT_TRUE(ref.found);
    EXPECT_EQ(referencePathCost(h->pData, &h->stCost, sc, ec, path), ref.cost);
}

// ---- Timed and prohibited turns ------------------------------------------------

namespace {

// The arc of a level-0 link of a generated grid, to change it.
tagROULARC &gridArc(RouteGrid &grid, const tagGVAEOBJECTID &id)
{
    for (auto &entry : grid.file.levels[0]) {
        for (auto &m : entry.meshes) {
            if (m.mesh == id.unMeshID) return m.arcs.at(ROULF_ID_INDEX(id.unObjectID));
        }
    }
    throw std::out_of_range("no such grid link");
}

// A grid of 40 x 40 nodes (300 m links, meshes of 8 x 8) whose east half is
// reached from the west half only by the turn T at node (20, 20) from the link
// from the west into the link to the north: every other link across x 19-20
// and the other two links at (20, 20) are closed. No up links, so the search
// stays on level 0. T is restricted at 08:00-09:59 (timed) or always
// (prohibited).
struct TurnGrid {
    RouteGridParams p;
    RouteGrid grid;
    tagGVAEOBJECTID in{}, out{};
    explicit TurnGrid(bool timed, uint32_t linkLength = 3000)
    {
        p.side = 40;
        p.meshSide = 8;
        p.meshesPerBlock = 2;
        p.oneWayEvery = 0;
        p.prohibitedEvery = 0;
        p.linkLength = linkLength;
        grid = makeRouteGrid(p);
        auto close = [&](uint32_t x, uint32_t y, uint32_t d) {
            gridArc(grid, gridLink(p, x, y, d)).u8Byte3 &= ~ROULF_PASSAGE_MASK;
            gridArc(grid, gridLinkEnd(p, x, y, d)).u8Byte3 &= ~ROULF_PASSAGE_MASK;
        };
        for (uint32_t y = 0; y < p.side; ++y) {
            if (y != 20) close(19, y, 0);
        }
        close(20, 20, 0);
        close(20, 19, 1);
        in = gridLinkEnd(p, 19, 20, 0);
        out = gridLink(p, 20, 20, 1);
        for (auto &entry : grid.file.levels[0]) {
            for (auto &m : entry.meshes) {
                for (auto &u : m.upLinks) u = {0, 0};
                if (m.mesh != in.unMeshID) continue;
                // Node (20, 20) of mesh (2, 2): related links east, north, west, south.
                tagROULNODE &n = m.nodes.at((20 - 16) * 8 + (20 - 16));
                if (m.related.at(n.unFirstRelated + 2).unLink != ROULF_ID_INDEX(in.unObjectID) ||
                    m.related.at(n.unFirstRelated + 1).unLink != ROULF_ID_INDEX(out.unObjectID)) {
                    throw std::logic_error("unexpected grid layout");
                }
                if (timed) {
                    tagROULTIMED t{};
                    t.u8In = 2;
                    t.u8Out = 1;
                    t.u8Periods = 1;
                    t.au8FirstSlot[0] = 16;
                    t.au8SlotCount[0] = 4;
                    n.unB = n.unFirstTimed = static_cast<uint32_t>(m.timed.size());
                    n.unTimedCount = 1;
                    m.timed.push_back(t);
                } else {
                    n.unC = n.unFirstProhibited = static_cast<uint32_t>(m.prohibited.size());
                    n.unProhibitedCount = 1;
                    m.prohibited.push_back({2, 1});
                }
            }
        }
    }
};

void depart(tagVMROUHANDLE *h, uint8_t hour)
{
    const uint8_t option[5] = {26, 12, 13, hour, 30};
    ASSERT_EQ(roul_SetParam(h->pData, 2, option), 1);
}

// roul_CheckLimit of T at its node.
int32_t turnLimit(tagVMROUHANDLE *h, const TurnGrid &t)
{
    tagVMARCINFO info;
    tagROULARC arc;
    if (!rou_ReadArc(h, &t.in, &info, &arc)) return -1;
    return roul_CheckLimit(h->pData, &t.in, &t.out, &info.stEndNode);
}

bool takesTurn(const std::vector<RefStep> &path, const tagGVAEOBJECTID &in, const tagGVAEOBJECTID &out)
{
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i - 1].link.unMeshID == in.unMeshID && path[i - 1].link.unObjectID == in.unObjectID &&
            path[i].link.unMeshID == out.unMeshID && path[i].link.unObjectID == out.unObjectID)
            return true;
    }
    return false;
}

}  // namespace

// A turn under a timed restriction at the departure time is taken with the
// 20,000,000 penalty while the front is near its start (here 800 m); the same
// turn met 11 km from the start by a front that has expanded more than 500
// links is refused, so the east half cannot be reached. Outside the
// restriction's slots the turn costs nothing extra.
TEST(SearchTimedTurn, PassedWithPenaltyNearTheStartRefusedFarAway)
{
    TurnGrid t(true);
    Handle hd(openGrid(t.grid, "timed"));
    ASSERT_NE(hd.h, nullptr);
    tagVMROUHANDLE *h = hd.h;
    // Near: the only way from 100 m along (17, 20) east to the link north of (20, 20) is T.
    const tagVMCANDLINK nearStart = candidate(gridLink(t.p, 17, 20, 0), 100, ROU_SIDE_ALONG);
    const tagVMCANDLINK nearEnd = candidate(t.out, 100, ROU_SIDE_ALONG);
    uint32_t cost[2] = {};
    for (uint8_t hour : {8, 11}) {
        SCOPED_TRACE(hour);
        depart(h, hour);
        EXPECT_EQ(turnLimit(h, t), hour == 8 ? ROUL_LIMIT_TIMED : ROUL_LIMIT_NONE);
        const LegRun run = runLeg(h, {nearStart}, {nearEnd}, {0}, 15000);
        ASSERT_EQ(run.ret, 1) << h->nResult;
        const std::vector<RefStep> path = legPath(run.results[0]);
        EXPECT_TRUE(takesTurn(path, t.in, t.out)) << describe(path);
        cost[hour == 8 ? 0 : 1] = run.results[0].unCost;
        h->stCost.nRule = 0;
        const RefResult ref = referenceShortest(h->pData, &h->stCost, {nearStart}, {nearEnd});
        ASSERT_TRUE(ref.found);
        EXPECT_EQ(referencePathCost(h->pData, &h->stCost, nearStart, nearEnd, path), ref.cost);
    }
    EXPECT_EQ(cost[0] - cost[1], ROU_PEN_TIMED_TURN);
    // Far: from the south-west corner to the north-east corner, T lies over
    // 10 km from both ends.
    const tagVMCANDLINK farStart = candidate(gridLink(t.p, 1, 1, 0), 100);
    const tagVMCANDLINK farEnd = candidate(gridLink(t.p, 37, 38, 0), 100);
    depart(h, 8);
    {
        const LegRun run = runLeg(h, {farStart}, {farEnd}, {0}, 200000);
        EXPECT_EQ(run.ret, 0);
        EXPECT_GT(h->anExpand[0], 500);
        EXPECT_GT(h->anExpand[1], 500);
        h->stCost.nRule = 0;
        EXPECT_FALSE(referenceShortest(h->pData, &h->stCost, {farStart}, {farEnd}).found);
    }
    depart(h, 11);
    {
        const LegRun run = runLeg(h, {farStart}, {farEnd}, {0}, 200000);
        ASSERT_EQ(run.ret, 1) << h->nResult;
        const std::vector<RefStep> path = legPath(run.results[0]);
        EXPECT_TRUE(takesTurn(path, t.in, t.out));
        EXPECT_EQ(checkPathLegal(h->pData, path), "");
    }
}

// Far from both ends but by fronts that have expanded few links (3 km
// links: T lies 8.9 km from the start and 21 km from the end, either front
// gets there within a few dozen expansions), the timed turn is still passed
// with its penalty: distance alone does not refuse it.
TEST(SearchTimedTurn, PassedFarAwayWhileTheFrontsAreSmall)
{
    TurnGrid t(true, 30000);
    Handle hd(openGrid(t.grid, "timed-long"));
    ASSERT_NE(hd.h, nullptr);
    tagVMROUHANDLE *h = hd.h;
    const tagVMCANDLINK start = candidate(gridLink(t.p, 17, 20, 0), 100, ROU_SIDE_ALONG);
    const tagVMCANDLINK end = candidate(gridLink(t.p, 24, 24, 0), 100, ROU_SIDE_ALONG);
    uint32_t cost[2] = {};
    for (uint8_t hour : {8, 11}) {
        SCOPED_TRACE(hour);
        depart(h, hour);
        const LegRun run = runLeg(h, {start}, {end}, {0}, 300000);
        ASSERT_EQ(run.ret, 1) << h->nResult;
        const std::vector<RefStep> path = legPath(run.results[0]);
        EXPECT_TRUE(takesTurn(path, t.in, t.out)) << describe(path);
        EXPECT_EQ(checkPathLegal(h->pData, path), "");
        cost[hour == 8 ? 0 : 1] = run.results[0].unCost;
    }
    EXPECT_EQ(cost[0] - cost[1], ROU_PEN_TIMED_TURN);
}

// A prohibited turn is never taken, near the start or far away, at any time.
TEST(SearchTimedTurn, ProhibitedTurnNeverTaken)
{
    TurnGrid t(false);
    Handle hd(openGrid(t.grid, "prohibited"));
    ASSERT_NE(hd.h, nullptr);
    tagVMROUHANDLE *h = hd.h;
    for (uint8_t hour : {8, 11}) {
        depart(h, hour);
        EXPECT_EQ(turnLimit(h, t), ROUL_LIMIT_PROHIBITED);
        const LegRun nearRun = runLeg(h, {candidate(gridLink(t.p, 17, 20, 0), 100, ROU_SIDE_ALONG)},
                                      {candidate(t.out, 100, ROU_SIDE_ALONG)}, {0}, 15000);
        EXPECT_EQ(nearRun.ret, 0);
        const LegRun farRun = runLeg(h, {candidate(gridLink(t.p, 1, 1, 0), 100)},
                                     {candidate(gridLink(t.p, 37, 38, 0), 100)}, {0}, 200000);
        EXPECT_EQ(farRun.ret, 0);
    }
}

// Bad calls give 0, never a crash.
TEST(SearchBadInput, RefusedWithoutSearching)
{
    RouteGridParams p;
    p.side = 5;
    p.meshSide = 5;
    RouteGrid grid = makeRouteGrid(p);
    Handle hd(openGrid(grid, "bad"));
    ASSERT_NE(hd.h, nullptr);
    const tagVMCANDLINK c = candidate(gridLink(p, 1, 1, 0), 10);
    const tagVMLEGPOINT good{1, &c};
    const tagVMLEGPOINT empty{0, nullptr};
    const tagVMLEGPOINT nullCands{3, nullptr};
    tagVMLEGRESULT results[ROU_MAX_VARIANTS]{};
    const int32_t rule0[] = {0};
    const int32_t badRule[] = {7};
    EXPECT_EQ(rou_DJStart(nullptr, &good, &good, 1, results, rule0), 0);
    EXPECT_EQ(rou_DJStart(hd.h, &good, &empty, 1, results, rule0), 0);
    EXPECT_EQ(rou_DJStart(hd.h, &good, &nullCands, 1, results, rule0), 0);
    EXPECT_EQ(rou_DJStart(hd.h, &nullCands, &good, 1, results, rule0), 0);
    EXPECT_EQ(rou_DJStart(hd.h, &good, &good, 0, results, rule0), 0);
    EXPECT_EQ(rou_DJStart(hd.h, &good, &good, 5, results, rule0), 0);
    EXPECT_EQ(rou_DJStart(hd.h, &good, &good, 1, results, badRule), 0);
    EXPECT_EQ(rou_SpecDJStart(hd.h, &good, &empty, 4, results, 0), 0);
    EXPECT_EQ(rou_SpecDJStart(hd.h, &good, &good, 4, results, 9), 0);
}

// ---- Crossing roads -----------------------------------------------------------------

namespace {

// One mesh: L0 n0->n1, L1 n0->n5, L2 n5->n0, L3 n1->n2, L4 n1->n5, L5 n4->n3;
// n1 is a complex node [L0 in, L3 out, L4 out] whose turn L0->L3 has a turn
// value and crosses L4 (byte 7) and L1 (byte 9).
navi::mapdb::RouteFile crossingMesh()
{
    using namespace navi::mapdb;
    RouteMesh a;
    a.mesh = 1;
    a.linkEnds = {{0, 1}, {0, 5}, {5, 0}, {1, 2}, {1, 5}, {4, 3}};
    for (uint32_t i = 0; i < 6; ++i)
        a.arcs.push_back(routeArc(3, 1, ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST, 100 * (i + 1), 0, 0));
    a.related = {{0, 1}, {1, 1}, {2, 0}, {0, 0}, {3, 1}, {4, 1}, {5, 1}, {1, 0}, {2, 1}, {4, 0}};
    a.nodes.push_back(routeSimpleNode(0, 3, 0, 0, 0, 0));
    tagROULNODE complex{};
    complex.bComplex = 1;
    complex.unA = 0;
    a.nodes.push_back(complex);
    a.nodes.push_back(routeSimpleNode(10, 0, 0, 0, 0, 0));
    a.nodes.push_back(routeSimpleNode(10, 0, 0, 0, 0, 0));
    a.nodes.push_back(routeSimpleNode(6, 1, 0, 0, 0, 0));
    a.nodes.push_back(routeSimpleNode(7, 3, 0, 0, 0, 0));
    a.complex.push_back({3, 0, 0, 0, 3, 0, 0});
    a.fullIndex = {0};
    a.fullLists = {0, 3, 4};
    a.turns = {{0, 1, 1800}, {0, 2, 3600}};
    a.complexTurns = {{2, 0}};
    a.crossPairs = {{0, 3, 2, 0}, {0, 4, 0, 0}};
    a.crossLinks = {{4, 7}, {1, 9}};
    RouteFile file;
    file.levels[0].resize(1);
    file.levels[0][0].meshes = {a};
    return file;
}

}  // namespace

// At a turn with a turn value the crossed roads are inserted between the two
// links, marked as inserted; the route's own links stay as they were.
TEST(SearchCrossing, CrossedRoadsInsertedAtTurnsWithATurnValue)
{
    const std::string path = testing::TempDir() + "crossing.route";
    const std::vector<uint8_t> bytes = navi::mapdb::writeRouteFile(crossingMesh());
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Handle hd(rou_CreateHandleWithData(roul_CreateHandleFromPath(path.c_str())));
    ASSERT_NE(hd.h, nullptr);
    ASSERT_EQ(roul_GetParam(hd.h->pData, 4), 1);
    auto link = [](uint32_t i) { return tagGVAEOBJECTID{0, 0, kGridArea, 1, ROULF_ID(0, i)}; };
    const LegRun run = runLeg(hd.h, {candidate(link(0), 0, ROU_SIDE_ALONG)}, {candidate(link(3), 30, ROU_SIDE_ALONG)},
                              {0}, 500);
    ASSERT_EQ(run.ret, 1) << hd.h->nResult;
    std::vector<std::pair<uint32_t, bool>> all;
    for (const tagVMPATHELEMENT *pe = run.results[0].pHead; pe != nullptr; pe = pe->next)
        all.push_back({ROULF_ID_INDEX(pe->link.unObjectID), (pe->flags & ROU_PATH_FLAG_INSERTED) != 0});
    const std::vector<std::pair<uint32_t, bool>> want = {{0, false}, {4, true}, {1, true}, {3, false}};
    EXPECT_EQ(all, want);
    EXPECT_EQ(run.results[0].nCount, 4);
    const std::vector<RefStep> route = legPath(run.results[0]);
    ASSERT_EQ(route.size(), 2u);
    EXPECT_EQ(checkPathLegal(hd.h->pData, route), "");
}
