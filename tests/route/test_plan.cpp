// Route plan driver on generated grids: request checks, rule variants, via
// points and the joined path, the avoid store's order, the guide-route
// stand-in and the result codes the driver itself produces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/route/rou_plan.h"
#include "tests/route/route_reference.h"

using namespace navi::routetest;
using navi::mapdb::makeRouteGrid;
using navi::mapdb::RouteGrid;
using navi::mapdb::RouteGridParams;

namespace {

constexpr int32_t kX0 = 116000000;  // grid origin, 1e-6 degree
constexpr int32_t kY0 = 39000000;
constexpr int32_t kStep = 900;      // about 100 m, one grid link

// A recording fake of the avoid store, traffic and the guide-route builder.
struct Services {
    std::vector<std::string> calls;
    std::vector<uint8_t> records;  // ROU_AVOID_RECORD_SIZE bytes each
    int32_t guideRoutes = -1;      // < 0: the driver's stand-in
};

int32_t avoidList(void *user, const uint8_t **records)
{
    auto *s = static_cast<Services *>(user);
    s->calls.push_back("list");
    *records = s->records.empty() ? nullptr : s->records.data();
    return static_cast<int32_t>(s->records.size() / ROU_AVOID_RECORD_SIZE);
}

void avoidDelete(void *user, int32_t type)
{
    static_cast<Services *>(user)->calls.push_back("delete" + std::to_string(type));
}

int32_t guideRoutes(void *user, const tagVMPLANVARIANT *, int32_t count, int32_t, void *)
{
    auto *s = static_cast<Services *>(user);
    s->calls.push_back("guide");
    return s->guideRoutes < 0 ? count : s->guideRoutes;
}

class Plan : public ::testing::Test {
protected:
    void SetUp() override
    {
        p.side = 12;
        p.meshSide = 12;  // one mesh: every join is visible to the graph API both ways
        p.oneWayEvery = 0;
        p.prohibitedEvery = 0;
        RouteGrid grid = makeRouteGrid(p);
        varyLevel0(grid, 5);
        h = openGrid(grid, "plan");
        ASSERT_NE(h, nullptr);
        tagVMROUSERVICES sv{};
        sv.pUser = &services;
        sv.pfnAvoidList = avoidList;
        sv.pfnAvoidDeleteByType = avoidDelete;
        sv.pfnGuideRoutes = guideRoutes;
        rou_SetServices(h, &sv);
    }
    void TearDown() override { rou_ReleaseHandle(h); }

    // A journey point on the link leaving grid node (x, y) in direction d, 50 m along.
    tagVMJOURNEYPOINT point(uint32_t x, uint32_t y, uint32_t d, int32_t rule = 0)
    {
        cands.push_back(std::make_unique<tagVMCANDLINK>(candidate(gridLink(p, x, y, d), 50, ROU_SIDE_ALONG)));
        tagVMJOURNEYPOINT jp{};
        jp.nCandCount = 1;
        jp.pCands = cands.back().get();
        jp.nX = kX0 + static_cast<int32_t>(x * kStep + (d == 0 ? kStep / 2 : 0));
        jp.nY = kY0 + static_cast<int32_t>(y * kStep + (d == 1 ? kStep / 2 : 0));
        jp.nOption = rule;
        return jp;
    }
    tagVMROUTEREQUEST request(const std::vector<tagVMJOURNEYPOINT> &pts)
    {
        tagVMROUTEREQUEST r{};
        r.nPoints = static_cast<int32_t>(pts.size());
        for (size_t i = 0; i < pts.size(); ++i) r.astPoints[i] = pts[i];
        return r;
    }
    std::vector<RefStep> onlyPath()
    {
        const tagVMPLANVARIANT *v = nullptr;
        EXPECT_EQ(rou_GetPlanVariants(h, &v), 1);
        return v ? variantPath(v[0]) : std::vector<RefStep>{};
    }

    RouteGridParams p;
    tagVMROUHANDLE *h = nullptr;
    Services services;
    std::vector<std::unique_ptr<tagVMCANDLINK>> cands;
};

bool uses(const std::vector<RefStep> &path, const tagGVAEOBJECTID &id)
{
    for (const RefStep &s : path) {
        if (s.link.unMeshID == id.unMeshID && s.link.unObjectID == id.unObjectID) return true;
    }
    return false;
}

}  // namespace

// With several variants and mask 0b1011, rules 0, 1 and 3 are planned in that
// order and three routes come back, each a legal path of its rule.
TEST_F(Plan, VariantMaskPlansRulesInOrder)
{
    tagVMROUTEREQUEST r = request({point(0, 1, 0), point(9, 10, 1)});
    r.stOption.u8Variants = 1;
    r.stOption.unVariantMask = 0xB;
    int32_t count = 0;
    EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, &count), 3) << "result " << h->nResult << " rules " << h->nRulesPlanned;
    EXPECT_EQ(count, 3);
    ASSERT_EQ(h->nRulesPlanned, 3);
    EXPECT_EQ(h->anRulesPlanned[0], 0);
    EXPECT_EQ(h->anRulesPlanned[1], 1);
    EXPECT_EQ(h->anRulesPlanned[2], 3);
    const tagVMPLANVARIANT *v = nullptr;
    ASSERT_EQ(rou_GetPlanVariants(h, &v), 3);
    const int32_t rules[] = {0, 1, 3};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].nRule, rules[i]);
        const std::vector<RefStep> path = variantPath(v[i]);
        EXPECT_EQ(checkPathLegal(h->pData, path), "");
        EXPECT_EQ(v[i].nLegEnds, 1);
    }
}

// A via point: the first leg ends on the via's link, the second starts there
// in the same sense, and the joined path lists that link once, marked as a
// leg end; the whole path is legal and passes the via.
TEST_F(Plan, ViaPointJoinsLegsListingTheSharedLinkOnce)
{
    const tagVMJOURNEYPOINT via = point(5, 3, 0);
    const tagGVAEOBJECTID viaLink = via.pCands[0].stLink;
    tagVMROUTEREQUEST r = request({point(0, 1, 0), via, point(9, 10, 1)});
    ASSERT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), 1);
    const tagVMPLANVARIANT *v = nullptr;
    ASSERT_EQ(rou_GetPlanVariants(h, &v), 1);
    EXPECT_EQ(v[0].nLegEnds, 2);
    EXPECT_EQ(v[0].pLegEnds[0].stLink.unObjectID, viaLink.unObjectID);
    const std::vector<RefStep> path = variantPath(v[0]);
    EXPECT_EQ(checkPathLegal(h->pData, path), "");
    int32_t viaCount = 0;
    int32_t legEnds = 0;
    int32_t n = 0;
    for (const tagVMPATHENTRY *e = v[0].pFirst; e != nullptr; e = e->pNext, ++n) {
        if (e->stLink.unMeshID == viaLink.unMeshID && e->stLink.unObjectID == viaLink.unObjectID) {
            ++viaCount;
            EXPECT_TRUE(e->unFlags & ROU_PE_LEG_END);
        }
        if (e->unFlags & ROU_PE_LEG_END) ++legEnds;
    }
    EXPECT_EQ(n, v[0].nEntries);
    EXPECT_EQ(viaCount, 1);
    EXPECT_EQ(legEnds, 1);
}

// Request checks: empty via slots and points without coordinates are
// skipped; a used point whose candidates are all invalid ends the plan with
// 0, as do fewer than two usable points.
TEST_F(Plan, UnusablePointsAreSkippedOrRefused)
{
    tagVMJOURNEYPOINT empty{};
    tagVMJOURNEYPOINT noX = point(3, 3, 0);
    noX.nX = 0;
    tagVMJOURNEYPOINT zeroMesh = point(3, 3, 0);
    cands.push_back(std::make_unique<tagVMCANDLINK>(*zeroMesh.pCands));
    cands.back()->stLink.unMeshID = 0;
    zeroMesh.pCands = cands.back().get();
    struct Case {
        const char *name;
        std::vector<tagVMJOURNEYPOINT> pts;
        int32_t result;
        int32_t legs;
    };
    const Case cases[] = {
        {"vias empty", {point(0, 1, 0), empty, empty, empty, empty, empty, point(9, 9, 1)}, 1, 1},
        {"x zero skipped", {point(0, 1, 0), noX, point(9, 9, 1)}, 1, 1},
        {"zero mesh", {point(0, 1, 0), zeroMesh, point(9, 9, 1)}, 0, 0},
        {"one usable", {point(0, 1, 0), empty}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tagVMROUTEREQUEST r = request(c.pts);
        EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), c.result);
        const tagVMPLANVARIANT *v = nullptr;
        const int32_t n = rou_GetPlanVariants(h, &v);
        if (c.result > 0) {
            ASSERT_EQ(n, 1);
            EXPECT_EQ(v[0].nLegEnds, c.legs);
        } else {
            EXPECT_EQ(n, 0);
        }
    }
    EXPECT_EQ(rou_GetRoutePlan(h, nullptr, nullptr, nullptr), 0);
}

// Points 4,600 km apart in straight line give -3 before any search; 4,000 km
// do not.
TEST_F(Plan, TooFarBeforeAnySearch)
{
    tagVMJOURNEYPOINT a = point(0, 1, 0);
    tagVMJOURNEYPOINT b = point(9, 9, 1);
    a.nX = b.nX = 10000000;
    a.nY = 10000000;
    b.nY = 10000000 + 41400000;  // about 4,600 km north
    tagVMROUTEREQUEST r = request({a, b});
    EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), ROU_RES_TOO_FAR);
    EXPECT_EQ(h->nRulesPlanned, 0);
    r.astPoints[1].nY = 10000000 + 36000000;  // about 4,000 km
    EXPECT_NE(rou_GetRoutePlan(h, &r, nullptr, nullptr), ROU_RES_TOO_FAR);
    EXPECT_EQ(h->nRulesPlanned, 1);
}

// The avoid store: an avoid record moves the route off its link; its records
// are listed before the search and the one-plan (type 0) records are deleted
// only after a plan succeeded, never after a failed or aborted one.
TEST_F(Plan, AvoidRecordsMoveTheRouteAndAreDeletedOnlyAfterSuccess)
{
    tagVMROUTEREQUEST r = request({point(0, 1, 0), point(9, 10, 1)});
    ASSERT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), 1);
    const std::vector<RefStep> before = onlyPath();
    ASSERT_GE(before.size(), 3u);
    const tagGVAEOBJECTID avoided = before[before.size() / 2].link;
    EXPECT_EQ(services.calls, (std::vector<std::string>{"list", "guide", "delete0"}));

    services.records.assign(ROU_AVOID_RECORD_SIZE, 0);
    std::memcpy(services.records.data() + ROU_AVOID_IDS_AT, &avoided, sizeof(avoided));
    services.calls.clear();
    ASSERT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), 1);
    const std::vector<RefStep> after = onlyPath();
    EXPECT_FALSE(uses(after, avoided));
    EXPECT_EQ(checkPathLegal(h->pData, after), "");
    EXPECT_EQ(services.calls, (std::vector<std::string>{"list", "guide", "delete0"}));

    // Failures keep the records: too close, no guide route, aborted.
    services.calls.clear();
    tagVMROUTEREQUEST close = request({point(2, 2, 0), point(2, 2, 0)});
    cands.push_back(std::make_unique<tagVMCANDLINK>(*close.astPoints[1].pCands));
    cands.back()->unPosition = 55;
    close.astPoints[1].pCands = cands.back().get();
    EXPECT_EQ(rou_GetRoutePlan(h, &close, nullptr, nullptr), ROU_RES_TOO_CLOSE);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"list"}));

    services.calls.clear();
    services.guideRoutes = 0;
    EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), ROU_RES_NO_GUIDE);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"list", "guide"}));
    services.guideRoutes = -1;

    services.calls.clear();
    r.stOption.pfnProgress = [](int32_t) { return 1; };
    // The abort needs more than 200 pops: a long leg on this grid does.
    EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), ROU_RES_ABORTED);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"list"}));
}

namespace {
bool g_refuse = false;
void *refusingAlloc(size_t size) { return g_refuse ? nullptr : std::malloc(size); }
void plainFree(void *ptr) { std::free(ptr); }
}  // namespace

// Memory the system refuses while a plan grows a pool ends the plan with -6;
// the one-plan avoid records stay in the store; the next plan succeeds.
TEST(PlanMemory, RefusedGrowthEndsThePlanWithNoPath)
{
    rou_Mem_SetSystemAllocator(refusingAlloc, plainFree);
    {
        RouteGridParams p;
        p.side = 12;
        p.meshSide = 12;
        RouteGrid grid = makeRouteGrid(p);
        tagVMROUHANDLE *h = openGrid(grid, "planmem");
        ASSERT_NE(h, nullptr);
        Services services;
        tagVMROUSERVICES sv{};
        sv.pUser = &services;
        sv.pfnAvoidList = avoidList;
        sv.pfnAvoidDeleteByType = avoidDelete;
        rou_SetServices(h, &sv);
        const tagVMCANDLINK a = candidate(gridLink(p, 0, 1, 0), 50, ROU_SIDE_ALONG);
        const tagVMCANDLINK b = candidate(gridLink(p, 9, 10, 1), 50, ROU_SIDE_ALONG);
        tagVMROUTEREQUEST r{};
        r.nPoints = 2;
        r.astPoints[0] = {1, &a, kX0, kY0 + kStep, 0, 0};
        r.astPoints[1] = {1, &b, kX0 + 9 * kStep, kY0 + 10 * kStep, 0, 0};
        // A first plan loads the network; then the path pool is made small.
        ASSERT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), 1);
        services.calls.clear();
        mem_MemoryFree(&h->stMem.pathPool);
        ASSERT_EQ(mem_MemoryInit(&h->stMem.pathPool, sizeof(tagVMPATHELEMENT), 30, 30, 0), 0);
        g_refuse = true;
        EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), ROU_RES_NO_PATH);
        g_refuse = false;
        EXPECT_EQ(services.calls, (std::vector<std::string>{"list"}));
        EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), 1);
        rou_ReleaseHandle(h);
    }
    rou_Mem_SetSystemAllocator(nullptr, nullptr);
}

// Point counts out of range and candidate pointers missing give 0.
TEST_F(Plan, MalformedRequestsGiveZero)
{
    tagVMROUTEREQUEST r = request({point(0, 1, 0), point(9, 10, 1)});
    r.nPoints = -3;
    EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), 0);
    r.nPoints = 1000;  // only the seven slots are read: two usable points
    EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), 1);
    r.nPoints = 2;
    r.astPoints[1].pCands = nullptr;
    EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), 0);
    EXPECT_EQ(rou_GetRoutePlan(nullptr, &r, nullptr, nullptr), 0);
}

// A handle over the data layer's route data handle: made and released; with
// no network behind it a plan finds no path.
TEST(PlanHandle, CreateOverTheDataLayerAndRelease)
{
    EXPECT_EQ(rou_Init(), 1);
    tagVMROUHANDLE *h = rou_CreateHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->pData, nullptr);
    const tagVMCANDLINK a = candidate(tagGVAEOBJECTID{0, 0, 7, 1, ROULF_ID(0, 3)}, 10);
    const tagVMCANDLINK b = candidate(tagGVAEOBJECTID{0, 0, 7, 1, ROULF_ID(0, 9)}, 10);
    tagVMROUTEREQUEST r{};
    r.nPoints = 2;
    r.astPoints[0] = {1, &a, kX0, kY0, 0, 0};
    r.astPoints[1] = {1, &b, kX0 + 5000, kY0 + 5000, 0, 0};
    EXPECT_EQ(rou_GetRoutePlan(h, &r, nullptr, nullptr), ROU_RES_NO_PATH);
    rou_ReleaseHandle(h);
    rou_ReleaseHandle(nullptr);
    EXPECT_EQ(rou_CreateHandleWithData(nullptr), nullptr);
    rou_UnInit();
}
