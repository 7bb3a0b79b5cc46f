// Traffic along the guided route: the traffic bar from scripted traffic
// pairs (runs, the car's run, joined names, delays, journey points), its
// arena and failures, and the affected roads of the turn lists.
//
// Expected figures are worked out by hand from the route below: lengths
// 500, 400, 600, 300, 700, 500 m (3,000 m), states 1 1 4 4 1 2 2, way point
// 1 on record 5, the car on road 2 (record 3).
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/middle/gud.h"
#include "tests/guide/gud_d_doubles.h"

namespace {

using namespace navi::gudd;

int s_handle[4];
void *const kRoute = &s_handle[0];
void *const kOther = &s_handle[1];

std::vector<Rec> barRoute()
{
    std::vector<Rec> r(7);
    r[0] = {.name = u"Start", .state = 1};
    r[1] = {.name = u"Ring", .length = 500, .state = 1, .seconds = 60};
    r[2] = {.name = u"Ringvägen", .length = 400, .state = 4, .seconds = 300};
    r[3] = {.name = u"Ring", .length = 600, .state = 4, .seconds = 420};
    r[4] = {.name = u"No name", .length = 300, .state = 1, .seconds = 480};   // string 39
    r[5] = {.name = u"Harbour", .length = 700, .code = 86, .state = 2, .seconds = 600};
    r[6] = {.name = u"Unknown road", .length = 500, .state = 2, .seconds = 780};  // string 55
    return r;
}

class GudTraffic : public ::testing::Test {
protected:
    Route route;
    Route other;
    tagGGUDSTATE gudState{};
    tagGGUDSTATE *savedState = nullptr;

    void SetUp() override
    {
        reset();
        clearState();
        doubles().language = 1;
        route = makeRoute(barRoute());
        route.car.nRoad = 2;
        other = makeRoute(barRoute());
        doubles().guided = kRoute;
        doubles().listed = {kRoute, kOther};
        doubles().routeOf = [this](void *h, bool) -> Route * {
            return h == kRoute ? &route : h == kOther ? &other : nullptr;
        };
        doubles().statTotal = 3000;
        doubles().statRemain = 2200;
        savedState = g_pstGudState;
        g_pstGudState = &gudState;
    }
    void TearDown() override
    {
        clearState();
        g_pstGudState = savedState;
    }
};

TEST_F(GudTraffic, AffectedRoadsByEventCodeOrState)
{
    struct Case {
        uint32_t state, event;
        int32_t affected;
    };
    const Case cases[] = {
        {0, 0x210800u, 1}, {0, 0x210801u, 1}, {0, 0x21FF00u, 1}, {0, 0x221600u, 1}, {1, 0x22FF00u, 1},
        {5, 0x230401u, 1}, {0, 0x230501u, 1}, {2, 0x23FF00u, 1}, {0, 0x240A00u, 1}, {0, 0x230402u, 0},
        {3, 0, 1},         {4, 0, 1},         {5, 0, 0},         {2, 0, 0},         {1, 0x210700u, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gud_IsAffected(c.state, c.event), c.affected) << std::hex << c.state << " " << c.event;
    }
}

TEST_F(GudTraffic, BarFromScriptedStates)
{
    tagGGUIDEROADTMCLIST bar;
    std::memset(&bar, 0xA5, sizeof(bar));
    ASSERT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
    EXPECT_EQ(doubles().reads, 1);
    EXPECT_EQ(doubles().releases, 1);
    EXPECT_EQ(bar.lTotal, 3000);
    EXPECT_EQ(bar.lCarDistance, 800);
    EXPECT_EQ(bar.lCarRun, 1);  // record 3 lies in the second run
    ASSERT_EQ(bar.lRunCount, 4);
    EXPECT_EQ(gudState.lTmcItemCount, 4);

    struct Run {
        int32_t first, last, start, length, state, delay;
        const char16_t *names;
    };
    const Run expected[] = {
        {0, 1, 0, 500, 1, 0, u"Start,Ring"},
        // 1,000 m congested, 120 s between its first and last point: 1000/50 - 2.
        {2, 3, 500, 1000, 4, 18, u"Ringvägen"},  // "Ring" is part of "Ringvägen"
        {4, 4, 1500, 300, 1, 0, u""},             // string 39 left out
        // 1,200 m slow, 180 s: 1200/250 - 3.
        {5, 6, 1800, 1200, 2, 1, u"Harbour"},     // string 55 left out
    };
    for (int32_t k = 0; k < 4; ++k) {
        const tagGGUIDEROADTMC &run = bar.pstRuns[k];
        const Run &e = expected[k];
        EXPECT_EQ(run.lFirst, e.first) << k;
        EXPECT_EQ(run.lLast, e.last) << k;
        EXPECT_EQ(run.lStart, e.start) << k;
        EXPECT_EQ(run.lLength, e.length) << k;
        EXPECT_EQ(run.lState, e.state) << k;
        EXPECT_EQ(run.lDelay, e.delay) << k;
        EXPECT_EQ(text(run.pszNames), std::u16string(e.names)) << k;
        ASSERT_EQ(run.lRecordCount, e.last - e.first + 1) << k;
    }
    // Each record's state and the start of its stretch.
    EXPECT_EQ(bar.pstRuns[1].pstRecords[0].lState, 4);
    EXPECT_EQ(bar.pstRuns[1].pstRecords[0].lStart, 500);
    EXPECT_EQ(bar.pstRuns[1].pstRecords[1].lStart, 900);
    EXPECT_EQ(bar.pstRuns[3].pstRecords[1].lStart, 2500);

    // Start (0, 0); way point 1 on record 5 (run 3, its point 2,500 m from
    // the start); way points 2-5 absent; destination (last run, total).
    EXPECT_EQ(bar.astPoints[0].lRun, 0);
    EXPECT_EQ(bar.astPoints[0].lDistance, 0);
    EXPECT_EQ(bar.astPoints[1].lRun, 3);
    EXPECT_EQ(bar.astPoints[1].lDistance, 2500);
    for (int32_t w = 2; w <= 5; ++w) {
        EXPECT_EQ(bar.astPoints[w].lRun, 0) << w;
        EXPECT_EQ(bar.astPoints[w].lDistance, 0) << w;
    }
    EXPECT_EQ(bar.astPoints[6].lRun, 3);
    EXPECT_EQ(bar.astPoints[6].lDistance, 3000);
}

// The worked case: one run of 1,000 m whose last point is 120 s after its first.
TEST_F(GudTraffic, DelayByState)
{
    struct Case {
        uint32_t state;
        int32_t delay;
    };
    const Case cases[] = {{4, 18}, {5, 18}, {2, 2}, {3, 2}, {1, 0}, {0, 0}};
    for (const Case &c : cases) {
        std::vector<Rec> r(3);
        r[0] = {.name = u"A", .state = c.state, .seconds = 0};
        r[1] = {.name = u"A", .length = 400, .state = c.state, .seconds = 60};
        r[2] = {.name = u"B", .length = 600, .state = c.state, .seconds = 120};
        route = makeRoute(r);
        doubles().statTotal = 1000;
        tagGGUIDEROADTMCLIST bar;
        ASSERT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
        ASSERT_EQ(bar.lRunCount, 1);
        EXPECT_EQ(bar.lCarRun, 0);
        EXPECT_EQ(bar.pstRuns[0].lFirst, 0);
        EXPECT_EQ(bar.pstRuns[0].lLast, 2);
        EXPECT_EQ(bar.pstRuns[0].lDelay, c.delay) << c.state;
    }
    // A quick run never gets a negative delay: 1000/250 - 300/60 < 0.
    route.tmc.assign(3, tagGUDTMCPAIR{2, 0});
    route.times = {0, 100, 400};
    tagGGUIDEROADTMCLIST bar;
    ASSERT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
    EXPECT_EQ(bar.pstRuns[0].lDelay, 0);
}

TEST_F(GudTraffic, RefusalsAndInconsistentData)
{
    EXPECT_EQ(GUD_GetGuideRoadTMCList(nullptr), GUD_ERR_ARGUMENT);
    tagGGUIDEROADTMCLIST bar{};
    doubles().guided = nullptr;
    EXPECT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_ERR_NOT_GUIDING);
    doubles().guided = kRoute;

    // Time array one short; traffic array one short; statistics refused.
    route.times.pop_back();
    EXPECT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_ERR_DATA);
    route = makeRoute(barRoute());
    route.tmc.pop_back();
    EXPECT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_ERR_DATA);
    route = makeRoute(barRoute());
    doubles().statResult = 0x0FFFFFFF;
    EXPECT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_ERR_DATA);
    doubles().statResult = 0;
    // The kernel's traffic array was given back every time it was taken.
    EXPECT_EQ(doubles().releases, 3);
    EXPECT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
    EXPECT_EQ(doubles().releases, 4);
}

// 316 bytes a road record: a route whose every record is a run of its own
// with a 200-unit name does not fit (2), and the next request with shorter
// names on another route works again.
TEST_F(GudTraffic, ArenaHoldsWhatThreeHundredSixteenBytesARoadHold)
{
    auto routeWithNames = [](int32_t units) {
        static std::vector<std::u16string> texts;
        texts.clear();
        std::vector<Rec> r(4);
        for (int32_t i = 0; i < 4; ++i) {
            texts.push_back(std::u16string(static_cast<size_t>(units), static_cast<char16_t>(u'a' + i)));
        }
        for (int32_t i = 0; i < 4; ++i) {
            r[static_cast<size_t>(i)] = {.name = texts[static_cast<size_t>(i)].c_str(), .length = i > 0 ? 100 : 0,
                                         .state = static_cast<uint32_t>(i % 2 + 1)};
        }
        return makeRoute(r);
    };
    route = routeWithNames(200);
    doubles().statTotal = 300;
    tagGGUIDEROADTMCLIST bar{};
    EXPECT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_ERR_MEMORY);
    EXPECT_EQ(doubles().releases, 1);

    // The same route with 40-unit names fits the same arena.
    route = routeWithNames(40);
    ASSERT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
    EXPECT_EQ(bar.lRunCount, 4);
    EXPECT_EQ(text(bar.pstRuns[3].pszNames), std::u16string(40, u'd'));
    const uint8_t *buffer = g_stguidance.pTmcBuffer;
    // Asked again on the same route: the arena stays; on another route it is made anew.
    ASSERT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
    EXPECT_EQ(g_stguidance.pTmcBuffer, buffer);
    EXPECT_EQ(g_stguidance.astKeys[GUD_KEY_TMC].pRoute, kRoute);
    doubles().guided = kOther;
    ASSERT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
    EXPECT_EQ(g_stguidance.astKeys[GUD_KEY_TMC].pRoute, kOther);
    EXPECT_EQ(bar.lRunCount, 4);
    GUD_FreeGuideRoadTMCList(0);
    EXPECT_EQ(g_stguidance.stTmc.pstRuns, nullptr);
    EXPECT_EQ(g_stguidance.stTmc.lRunCount, 0);
    EXPECT_NE(g_stguidance.pTmcBuffer, nullptr);
    GUD_FreeGuideRoadTMCList(1);
    EXPECT_EQ(g_stguidance.pTmcBuffer, nullptr);
}

// Joined names stay below 518 units: of twelve 50-unit names ten fit (509 units).
TEST_F(GudTraffic, JoinedNamesStayBelow518Units)
{
    static std::vector<std::u16string> texts;
    texts.clear();
    for (int32_t i = 0; i < 12; ++i) texts.push_back(std::u16string(50, static_cast<char16_t>(u'A' + i)));
    std::vector<Rec> r(12);
    for (int32_t i = 0; i < 12; ++i) {
        r[static_cast<size_t>(i)] = {.name = texts[static_cast<size_t>(i)].c_str(), .length = i > 0 ? 50 : 0,
                                     .state = 1};
    }
    route = makeRoute(r);
    tagGUDROADDATA data = dataOf(route, kRoute);
    EXPECT_EQ(GUD_CountGuideRoadTMCInfo(&data, 0, 11), 510);
    tagGGUIDEROADTMCLIST bar;
    doubles().statTotal = 550;
    ASSERT_EQ(GUD_GetGuideRoadTMCList(&bar), GUD_OK);
    const std::u16string joined = text(bar.pstRuns[0].pszNames);
    EXPECT_EQ(joined.size(), 509u);
    EXPECT_EQ(joined.substr(0, 51), std::u16string(50, u'A') + u",");
    EXPECT_EQ(joined.find(std::u16string(50, u'K')), std::u16string::npos);
}

TEST_F(GudTraffic, AffectedRoadsOfAStretch)
{
    std::vector<Rec> r(6);
    r[0] = {.name = u"S"};
    r[1] = {.name = u"A", .length = 10, .state = 3};
    r[2] = {.name = u"B", .length = 10, .state = 5, .event = 0x230401u};
    r[3] = {.name = u"C", .length = 10, .state = 5};
    r[4] = {.name = u"D", .length = 10, .state = 1, .event = 0x240A00u};
    r[5] = {.name = u"E", .length = 10, .state = 4};
    route = makeRoute(r);
    tagGUDROADDATA data = dataOf(route, kRoute);
    EXPECT_EQ(GUD_CollectTrafEventStreamNum(0, nullptr, &data, 0, 5), 4);
    EXPECT_EQ(GUD_CollectTrafEventStreamNum(0, nullptr, &data, 2, 3), 1);
    tagGOBJECTID ids[4];
    std::memset(ids, 0, sizeof(ids));
    EXPECT_EQ(GUD_CollectTrafEventStreamNum(1, ids, &data, 0, 5), 0);
    const uint32_t objects[] = {1001, 1002, 1004, 1005};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ids[i].unObjectID, objects[i]) << i;
        EXPECT_EQ(ids[i].unMeshID, 7u);
    }
    // Counts of records and traffic pairs that differ: nothing.
    data.lTmcCount = 5;
    EXPECT_EQ(GUD_CollectTrafEventStreamNum(0, nullptr, &data, 0, 5), 0);
    // Traffic lights: flag bit 0.
    route.records[1].ucAttr = 1;
    route.records[4].ucAttr = 3;
    route.records[5].ucAttr = 2;
    EXPECT_EQ(GUD_CountTrafficLightNum(route.records.data(), 0, 5), 2);
    EXPECT_EQ(GUD_CountTrafficLightNum(route.records.data(), 2, 3), 0);
}

TEST_F(GudTraffic, TurnListArenaOf152BytesAnAffectedRoad)
{
    int32_t renewed = -1;
    EXPECT_EQ(GUD_ManeuverTmcMEM_Initialize(0, &renewed), 0);
    EXPECT_EQ(renewed, 0);
    EXPECT_EQ(GUD_ManeuverTmcMEM_Initialize(-3, &renewed), 0);
    ASSERT_EQ(GUD_ManeuverTmcMEM_Initialize(4, &renewed), 1);
    EXPECT_EQ(renewed, 1);
    EXPECT_EQ(g_stguidance.eventBytes, 4u * 152u);
    const uint8_t *buffer = g_stguidance.pEventBuffer;
    // Large enough: kept.
    ASSERT_EQ(GUD_ManeuverTmcMEM_Initialize(3, &renewed), 1);
    EXPECT_EQ(renewed, 0);
    EXPECT_EQ(g_stguidance.pEventBuffer, buffer);
    ASSERT_EQ(GUD_ManeuverTmcMEM_Initialize(9, &renewed), 1);
    EXPECT_EQ(renewed, 1);
    EXPECT_EQ(g_stguidance.eventBytes, 9u * 152u);

    // An entry's affected roads come from that arena.
    std::vector<Rec> r(3);
    r[0] = {.name = u"S"};
    r[1] = {.name = u"A", .length = 10, .state = 4};
    r[2] = {.name = u"B", .length = 10, .event = 0x21FF00u};
    route = makeRoute(r);
    tagGUDROADDATA data = dataOf(route, kRoute);
    tagGMANEUVERTEXT entry;
    std::memset(&entry, 0, sizeof(entry));
    gud_CollectEntryEvents(&data, 0, 2, &entry);
    EXPECT_EQ(entry.lEventCount, 0);  // traffic flag not set
    g_stguidance.bTraffic = 1;
    gud_CollectEntryEvents(&data, 0, 2, &entry);
    ASSERT_EQ(entry.lEventCount, 2);
    const auto *p = reinterpret_cast<const uint8_t *>(entry.pstEvents);
    EXPECT_TRUE(p >= g_stguidance.pEventBuffer && p < g_stguidance.pEventBuffer + g_stguidance.eventBytes);
    EXPECT_EQ(entry.pstEvents[1].unObjectID, 1002u);
}

}  // namespace
