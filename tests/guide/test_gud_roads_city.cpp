// The traffic bar, the road list and the main roads of a cross-city route of
// the sample city guided by the real kernel. Live traffic comes from the
// traffic fake: road states scripted by road id (a third of the route
// congested, a third slow) and one event of code 0x230401 on a free road;
// the kernel's traffic update turns them into its traffic array. Expected
// runs follow from the script; names, lengths and times are read back from
// the kernel's own lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Engine/data/dbl_services.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/guide_route.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/guide/business/ggud.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_roads.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tests/support/lock_order.h"

namespace {

namespace gt = navi::guidetest;

std::u16string u16of(const GCHAR *s)
{
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) out += static_cast<char16_t>(*s);
    return out;
}

std::vector<std::u16string> split(const std::u16string &joined)
{
    std::vector<std::u16string> out;
    size_t at = 0;
    while (!joined.empty()) {
        const size_t comma = joined.find(u',', at);
        out.push_back(joined.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at));
        if (comma == std::u16string::npos) break;
        at = comma + 1;
    }
    return out;
}

}  // namespace

// One province for the whole sample city.
extern "C" int32_t __wrap_dbl_GetAdmincode(const GCHAR *path, const tagGCOORD *point, void *request)
{
    (void)path, (void)point;
    static tagGADMINCODE code = {156, 110000};
    auto *req = static_cast<tagDBADCODEREQUEST *>(request);
    req->nCount = 1;
    req->pstCodes = &code;
    return 1;
}

namespace {

class GudRoadsCity : public ::testing::Test {
protected:
    void SetUp() override
    {
        route_ = gt::cityCrossRoute();
        if (route_ == nullptr) GTEST_SKIP() << "no sample city in this build tree";
        navi::fake::reset();
        ASSERT_EQ(GUD_Startup(), 0);
        ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
        ASSERT_EQ(guide_StartGuide(route_.get()), GUIDE_OK);
        ASSERT_EQ(GUD_AddGuideRoute(route_.get()), 0);
    }
    void TearDown() override
    {
        if (route_ == nullptr) return;
        GUD_FreeGuideRoadTMCList(1);
        GUD_FreeGuideRoadList();
        gud_FreeMainRoadCache(nullptr);
        guide_StopGuide();
        guide_Uninit();
        std::memset(g_stguidance.astSlots, 0, sizeof(g_stguidance.astSlots));
        GUD_Cleanup();
        navi::fake::reset();
    }

    // The state scripted for road k: free, congested, slow by thirds.
    int8_t scripted(int32_t k) const
    {
        const int32_t n = route_->nRoadCount;
        return k < n / 3 ? 1 : k < 2 * n / 3 ? 4 : 2;
    }

    std::shared_ptr<tagGUIDEROUTE> route_;
};

TEST_F(GudRoadsCity, TrafficBarFromScriptedStates)
{
    const tagGUIDEROUTE &r = *route_;
    ASSERT_GE(r.nRoadCount, 6);
    ASSERT_NE(r.pstEx, nullptr);
    auto road = [&r](int32_t k) { return r.pstEx->pstRoads[k].pstRoad; };
    for (int32_t k = 0; k < r.nRoadCount; ++k) navi::fake::setRoadState(road(k)->stKey, scripted(k));
    tagTRAFEVENTREC ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.nFirst = 0x230401;
    ev.stRoadID = road(1)->stKey;
    navi::fake::setTrafficEvents({ev});
    int32_t changed = -1;
    ASSERT_EQ(GUD_UpdateGuideTrafficInfo(nullptr, &changed), GUD_OK);
    EXPECT_EQ(changed, 2);  // roads went from free to congested

    // The kernel's own lists, read independently.
    tagVMROUTELISTREC *recs = nullptr;
    const int32_t count = RouteMap_GetStaticRoadList(route_.get(), &recs);
    ASSERT_EQ(count, r.nRoadCount + 1);
    int32_t *table = nullptr;
    ASSERT_EQ(RouteMap_GetTimeInfo(route_.get(), &table), count);
    const std::vector<int32_t> times(table, table + count);

    // Expected states by record: record 0 carries road 0, record k road k - 1;
    // connector roads (kind 2) repeat the road before them.
    std::vector<int32_t> state(static_cast<size_t>(count));
    int32_t prev = 0;
    for (int32_t k = 0; k < r.nRoadCount; ++k) {
        const int32_t s = road(k)->ucKind == 2 ? prev : scripted(k);
        prev = s;
        state[static_cast<size_t>(k + 1)] = s;
    }
    state[0] = state[1];

    tagGGUIDEROADTMCLIST bar;
    ASSERT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
    EXPECT_EQ(bar.lTotal, recs[0].nRemain);
    EXPECT_EQ(bar.lCarRun, 0);
    EXPECT_EQ(g_pstGudState->lTmcItemCount, bar.lRunCount);
    int32_t expectedRuns = 1;
    for (int32_t k = 1; k < count; ++k) expectedRuns += state[static_cast<size_t>(k)] != state[static_cast<size_t>(k - 1)];
    ASSERT_EQ(bar.lRunCount, expectedRuns);
    int32_t sum = 0;
    int32_t next = 0;
    for (int32_t i = 0; i < bar.lRunCount; ++i) {
        const tagGGUIDEROADTMC &run = bar.pstRuns[i];
        EXPECT_EQ(run.lFirst, next) << i;
        next = run.lLast + 1;
        EXPECT_EQ(run.lState, state[static_cast<size_t>(run.lFirst)]) << i;
        for (int32_t k = run.lFirst; k <= run.lLast; ++k) EXPECT_EQ(state[static_cast<size_t>(k)], run.lState);
        EXPECT_EQ(run.lStart, sum) << i;
        sum += run.lLength;
        // Names: each one a road name of the run, none twice.
        std::set<std::u16string> own;
        for (int32_t k = run.lFirst; k <= run.lLast; ++k) own.insert(u16of(recs[k].pszName));
        std::set<std::u16string> seen;
        for (const std::u16string &name : split(u16of(run.pszNames))) {
            EXPECT_TRUE(own.count(name)) << i;
            EXPECT_TRUE(seen.insert(name).second) << i;
        }
        // Delay from the kernel's time array.
        const int32_t dt = (times[static_cast<size_t>(run.lLast)] - times[static_cast<size_t>(run.lFirst)]) / 60;
        int32_t delay = run.lState == 4 ? run.lLength / 50 - dt : run.lState == 2 ? run.lLength / 250 - dt : 0;
        EXPECT_EQ(run.lDelay, delay < 0 ? 0 : delay) << i;
    }
    EXPECT_EQ(next, count);
    EXPECT_EQ(sum, bar.lTotal);
    EXPECT_EQ(bar.astPoints[6].lRun, bar.lRunCount - 1);
    EXPECT_EQ(bar.astPoints[6].lDistance, bar.lTotal);

    // The event makes road 1 (record 2) affected although it is free; the
    // congested third is affected by its state.
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof(data));
    data.pRoute = route_.get();
    data.pstRecords = recs;
    data.lCount = count;
    tagGUDTMCPAIR *pairs = nullptr;
    ASSERT_EQ(RouteMap_GetTmcInfo(route_.get(), &pairs), count);
    data.pstTmc = pairs;
    data.lTmcCount = count;
    EXPECT_EQ(pairs[2].ulEvent, 0x230401u);
    EXPECT_EQ(GUD_CollectTrafEventStreamNum(0, nullptr, &data, 2, 2), 1);
    int32_t congested = 0;
    for (int32_t k = 0; k < count; ++k) congested += state[static_cast<size_t>(k)] == 4;
    EXPECT_EQ(GUD_CollectTrafEventStreamNum(0, nullptr, &data, 0, count - 1), congested + (state[2] == 4 ? 0 : 1));
    RouteMap_FreeTmcInfo(route_.get(), &pairs);
}

TEST_F(GudRoadsCity, RoadListsAndMainRoads)
{
    tagVMROUTELISTREC *recs = nullptr;
    const int32_t count = RouteMap_GetStaticRoadList(route_.get(), &recs);
    ASSERT_GT(count, 2);
    tagGGUIDEROADLIST *list = nullptr;
    ASSERT_EQ(GUD_GetGuideRoadList(nullptr, 1, &list), GUD_OK);
    ASSERT_EQ(list->lCount, count);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(list->pstItems[i].lRecord, recs[i].nRecord);
        EXPECT_EQ(list->pstItems[i].lRemain, recs[i].nRemain);
        EXPECT_EQ(list->pstItems[i].stRoad.unObjectID, recs[i].stRoadID.unObjectID);
    }
    tagVMROUTELISTREC *man = nullptr;
    const int32_t maneuvers = RouteMap_GetManeuverList(route_.get(), &man);
    ASSERT_GT(maneuvers, 1);
    ASSERT_EQ(GUD_GetGuideRoadList(route_.get(), 0, &list), GUD_OK);
    ASSERT_EQ(list->lCount, maneuvers);
    for (int32_t i = 0; i < maneuvers; ++i) EXPECT_EQ(list->pstItems[i].lRecord, man[i].nRecord);

    // Main roads of the cross-city route (one province): at least two,
    // ascending, each beginning named or a way point, no two neighbours of
    // one name, the record count as end mark.
    if (recs[0].nRemain <= GUD_MAIN_ROAD_METRES) GTEST_SKIP() << "cross-city route of 5 km or less";
    tagGUDROADDATA data;
    std::memset(&data, 0, sizeof(data));
    data.pRoute = route_.get();
    data.pstRecords = recs;
    data.lCount = count;
    const int32_t entry = GUD_GetMainRoadIndex(nullptr, &data);
    ASSERT_GE(entry, 0);
    const tagGUDMAINROADCACHE *e = gud_MainRoadEntry(entry);
    ASSERT_GE(e->lCount, 2);
    EXPECT_EQ(e->plIndexes[e->lCount], count);
    for (int32_t k = 0; k < e->lCount; ++k) {
        const tagVMROUTELISTREC &b = recs[e->plIndexes[k]];
        EXPECT_TRUE(gud_IsWayPoint(&b) || (b.pszName != nullptr && b.pszName[0] != 0)) << k;
        if (k > 0) {
            EXPECT_LT(e->plIndexes[k - 1], e->plIndexes[k]);
            const tagVMROUTELISTREC &a = recs[e->plIndexes[k - 1]];
            if (!gud_IsWayPoint(&a) && !gud_IsWayPoint(&b)) {
                EXPECT_EQ(gud_SameName(a.pszName, b.pszName), 0) << k;
            }
        }
    }
    EXPECT_EQ(GUD_GetMainRoadIndex(route_.get(), &data), entry);
}

// Through the business layer the bar is built under the traffic lock and
// then the guidance lock (the engine's one order), and both are let go.
TEST_F(GudRoadsCity, BarThroughTheBusinessLayerUnderTheEngineLockOrder)
{
    const int slots[] = {GLOCK_TRAFFIC1, GLOCK_TRAFFIC2};
    for (int slot : slots) g_stVMBLLock[slot] = GPI_CreateLock();
    navi::test::useLockRules(navi::test::engineLockRules(false));
    ASSERT_EQ(GGUD_Startup(), 0);
    navi::test::clearLocksTaken();
    tagGGUIDEROADTMCLIST direct;
    ASSERT_EQ(GUD_GetGuideRoadTMCList(&direct), GUD_OK);
    tagGGUIDEROADTMCLIST viaBusiness;
    EXPECT_EQ(GGUD_GetGuideRoadTMCList(&viaBusiness), GUD_OK);
    EXPECT_THAT(navi::test::locksTaken(), ::testing::ElementsAre("T", "G"));
    EXPECT_FALSE(navi::test::lockHeldHere("T"));
    EXPECT_FALSE(navi::test::lockHeldHere("G"));
    EXPECT_EQ(viaBusiness.lRunCount, direct.lRunCount);
    EXPECT_EQ(viaBusiness.lTotal, direct.lTotal);
    GGUD_Cleanup();
    for (int slot : slots) {
        GPI_DestroyLock(g_stVMBLLock[slot]);
        g_stVMBLLock[slot] = nullptr;
    }
    navi::test::expectLocksInOrder();
}

}  // namespace
