// Route times and traffic along the route: the time estimate of a road under
// the speed model, the clock and the live traffic speeds; the time table of
// the guided route; the traffic update (road states, events, congestion
// sections), the event list, the traffic pairs and the car's place.
//
// Expected seconds are worked out by hand from the speed-model values each
// test sets (time = metres x 3.6 / km/h, truncated). The clock, the road
// states and the events come from the strong definitions below, which
// replace the weak stand-ins of positioning and the traffic layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/traffic/traffic_services.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

namespace {

// ---- Positioning's clock and the traffic layer, as the tests set them ------------------------

struct FakeClock {
    bool readable = false;
    int32_t hour = 12;
    int32_t minute = 0;
    int32_t calls = 0;
};
FakeClock g_clock;

struct RoadStateCall {
    uint32_t word0, word1, word2;
};
struct FakeTraffic {
    std::map<uint32_t, tagGROADSTATE> states;   // by object id (third id word); missing: unknown
    std::vector<RoadStateCall> calls;
    std::vector<tagTRAFEVENTREC> events;
};
FakeTraffic g_traffic;

}  // namespace

extern "C" int32_t loc_GetDateTime(int32_t *dateTime)
{
    ++g_clock.calls;
    if (!g_clock.readable) return 1;
    const int32_t dt[6] = {2026, 12, 14, g_clock.hour, g_clock.minute, 0};
    std::memcpy(dateTime, dt, sizeof(dt));
    return 0;
}

extern "C" int32_t traf_GetRoadState(uint32_t word0, uint32_t word1, uint32_t word2, tagGROADSTATE *out)
{
    g_traffic.calls.push_back({word0, word1, word2});
    auto it = g_traffic.states.find(word2);
    if (it == g_traffic.states.end()) return 1;
    *out = it->second;
    return 0;
}

extern "C" int32_t traf_GetEventInfo(void *events, int32_t *count)
{
    *static_cast<tagTRAFEVENTREC **>(events) = g_traffic.events.empty() ? nullptr : g_traffic.events.data();
    *count = static_cast<int32_t>(g_traffic.events.size());
    return g_traffic.events.empty() ? 1 : 0;
}

namespace {

using namespace navi::guidetest;

// Speed-model entry of class c (class 1 is entry 0; 0 and 14 up use class 13's).
constexpr int32_t entryOfClass(int32_t c) { return c - 1; }

class RoutemapTest : public ::testing::Test {
protected:
    GuideGlobals globals;

    void SetUp() override
    {
        g_clock = FakeClock{};
        g_traffic = FakeTraffic{};
    }
    void TearDown() override
    {
        // The module's tables outlive a route; the kernel frees them at stop.
        auto *head = static_cast<tagVMROUTELIST *>(g_pstGuideTimeInfo);
        if (head != nullptr) Gfree(head->pInner);
        Gfree(head);
        g_pstGuideTimeInfo = nullptr;
        Gfree(g_pu8EventBuf);
        g_pu8EventBuf = nullptr;
    }

    // A speed-model entry: average, minimum, maximum, weight; traffic speeds of states 3-5.
    void model(int32_t cls, int32_t avg, int32_t min = 1, int32_t max = 250, float weight = 0.0f,
               std::array<int32_t, 3> jam = {0, 0, 0})
    {
        tagVMSPEEDENTRY &e = globals.state().astSpeed[entryOfClass(cls)];
        e.nAvg = avg;
        e.nMin = min;
        e.nMax = max;
        e.fWeight = weight;
        for (int32_t i = 0; i < 3; ++i) e.anTraffic[i] = jam[static_cast<size_t>(i)];
    }

    // A prepared route of the given road lengths (metres), all of class cls.
    RoutePtr route(const std::vector<uint16_t> &lengths, uint8_t cls = rc::kClassPrimary,
                   const std::vector<uint8_t> &kinds = {})
    {
        RouteSpec spec = zigzagRoute(static_cast<int32_t>(lengths.size()), 3);
        for (size_t i = 0; i < lengths.size(); ++i) {
            spec.roads[i].length = lengths[i];
            spec.roads[i].cls = cls;
            if (i < kinds.size()) spec.roads[i].kind = kinds[i];
        }
        RoutePtr r = buildRoute(spec);
        EXPECT_NE(r, nullptr);
        if (r == nullptr) return r;
        EXPECT_EQ(GuidePro_GuideRouteExInit(r.get()), GUIDE_OK);
        return r;
    }

    static tagGUIDEROADEX &entry(tagGUIDEROUTE *r, int32_t k) { return r->pstEx->pstRoads[k]; }

    // The clock at hh:mm.
    static void at(int32_t hour, int32_t minute)
    {
        g_clock.readable = true;
        g_clock.hour = hour;
        g_clock.minute = minute;
    }
};

// ---- Time estimate of one road --------------------------------------------------------------

class RoutemapTime : public RoutemapTest {};

// 1,500 m at 60 km/h is 90 s; 10 % slower (54 km/h) 100 s.
TEST_F(RoutemapTime, RushHoursAndNightSlowDownByTenPercent)
{
    struct Case {
        uint8_t cls;
        int32_t hour, minute;
        uint8_t palette;
        int32_t seconds;
    };
    const Case cases[] = {
        // Rush hours on every class but 1: 7:30-9:30 and 17:30-19:30, both ends included.
        {2, 8, 15, 0, 100}, {2, 9, 31, 0, 90}, {2, 19, 30, 0, 100}, {2, 7, 29, 0, 90}, {2, 7, 30, 0, 100},
        {2, 9, 30, 0, 100}, {2, 17, 29, 0, 90}, {2, 17, 30, 0, 100}, {2, 18, 0, 0, 100}, {2, 19, 31, 0, 90},
        {2, 12, 0, 0, 90}, {5, 8, 15, 0, 100}, {2, 8, 15, 1, 100},
        // Class 1: only at night (before 7, from 19) with palette 1; never in rush hours.
        {1, 6, 59, 1, 100}, {1, 19, 0, 1, 100}, {1, 12, 0, 1, 90}, {1, 8, 15, 1, 90}, {1, 6, 59, 0, 90},
        {1, 23, 0, 2, 90},
    };
    RoutePtr r = route({1500, 1500});
    ASSERT_NE(r, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << int(c.cls) << " at " << c.hour << ":" << c.minute
                                        << " palette " << int(c.palette));
        model(c.cls, 60);
        globals.param().ucPalette = c.palette;
        entry(r.get(), 0).pstRoad->ucClass = c.cls;
        at(c.hour, c.minute);
        EXPECT_EQ(RouteMap_GetEstimateTime(&entry(r.get(), 0), 1500, 0), c.seconds);
    }
    // An unreadable clock, or one without a date, slows nothing.
    entry(r.get(), 0).pstRoad->ucClass = 2;
    g_clock.readable = false;
    EXPECT_EQ(RouteMap_GetEstimateTime(&entry(r.get(), 0), 1500, 0), 90);
}

TEST_F(RoutemapTime, SpeedModelCorrectionAndLimits)
{
    struct Case {
        const char *what;
        int32_t avg, min, max;
        float weight;
        uint8_t correction;
        int32_t seconds;   // for 1,500 m
    };
    const Case cases[] = {
        {"plain", 60, 1, 250, 0.0f, 0, 90},
        // 60 x (1 + 0.05 x (7 / 3 - 0.5)) = 60 x 1.075 = 64.5 -> 64 km/h: 84.375 s.
        {"correction byte and weight", 60, 1, 250, 0.5f, 7, 84},
        // 60 x (1 + 0.05 x (0 - 2)) = 54 km/h.
        {"weight alone", 60, 1, 250, 2.0f, 0, 100},
        {"lowered to the maximum", 60, 1, 50, 0.0f, 0, 108},
        {"raised to the minimum", 60, 70, 250, 0.0f, 0, 77},
        // Speeds of 0 (no entry values) count as 1 km/h: 1,500 m take 5,400 s.
        {"zero speeds", 0, 0, 0, 0.0f, 0, 5400},
    };
    RoutePtr r = route({1500});
    ASSERT_NE(r, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model(rc::kClassPrimary, c.avg, c.min, c.max, c.weight);
        entry(r.get(), 0).pstRoad->ucWidthClass = c.correction;
        EXPECT_EQ(RouteMap_GetEstimateTime(&entry(r.get(), 0), 1500, 0), c.seconds);
    }
}

TEST_F(RoutemapTime, ClassesWithoutEntriesUseClassThirteens)
{
    RoutePtr r = route({1500});
    ASSERT_NE(r, nullptr);
    tagGUIDEROADEX &e = entry(r.get(), 0);
    // Entries of classes 14-20 hold nonsense that must not be read.
    for (int32_t c = 14; c <= 20; ++c) model(c, 3600);
    for (uint8_t cls : {uint8_t{0}, uint8_t{14}, uint8_t{20}, uint8_t{25}, uint8_t{255}}) {
        SCOPED_TRACE(int(cls));
        e.pstRoad->ucClass = cls;
        model(13, 40);
        EXPECT_EQ(RouteMap_GetEstimateTime(&e, 1500, 0), 135);   // 40 km/h
        model(13, 0, 0, 0);
        EXPECT_EQ(RouteMap_GetEstimateTime(&e, 1500, 0), 5400);  // counted as 1 km/h
    }
}

TEST_F(RoutemapTime, TrafficSpeeds)
{
    struct Case {
        const char *what;
        int8_t state;
        int32_t trafficSpeed;
        int32_t seconds;   // for 1,500 m; model 60 km/h, max 50 km/h, states 3/4/5 at 30/15/5 km/h
    };
    const Case cases[] = {
        {"free flow", 0, 0, 108},
        // States 3-5: the live speed, else the model's speed of that state; no clamping.
        {"congested without a speed", 4, 0, 360},
        {"congested with a speed", 4, 20, 270},
        {"slow without a speed", 3, 0, 180},
        {"blocked without a speed", 5, 0, 1080},
        {"blocked above the maximum", 5, 300, 18},
        // States 1 and 2: a live speed below the computed one replaces it.
        {"state 1 slower", 1, 30, 180},
        {"state 2 faster", 2, 80, 108},
        {"state 1 no speed", 1, 0, 108},
        {"state 0 speed ignored", 0, 10, 108},
    };
    RoutePtr r = route({1500});
    ASSERT_NE(r, nullptr);
    model(rc::kClassPrimary, 60, 1, 50, 0.0f, {30, 15, 5});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        entry(r.get(), 0).cTrafficState = c.state;
        entry(r.get(), 0).nTrafficSpeed = c.trafficSpeed;
        EXPECT_EQ(RouteMap_GetEstimateTime(&entry(r.get(), 0), 1500, 0), c.seconds);
    }
    // A congested road whose model has no speed for the state counts as 1 km/h.
    model(rc::kClassPrimary, 60, 1, 50, 0.0f, {0, 0, 0});
    entry(r.get(), 0).cTrafficState = 4;
    entry(r.get(), 0).nTrafficSpeed = 0;
    EXPECT_EQ(RouteMap_GetEstimateTime(&entry(r.get(), 0), 1500, 0), 5400);
}

TEST_F(RoutemapTime, ExtrasAndShortLengths)
{
    RoutePtr r = route({1500});
    ASSERT_NE(r, nullptr);
    model(rc::kClassPrimary, 60);
    tagGUIDEROADEX &e = entry(r.get(), 0);
    struct Case {
        uint8_t attr, marks;
        int32_t extras;
    };
    const Case cases[] = {
        {0, 0, 0},
        {GUIDE_RD_ATTR_LIGHT, 0, 45},
        {GUIDE_RD_ATTR_BIT1, 0, 30},
        {0, GUIDE_ENTRY_SAME_ROAD_TURN, 30},
        {0, GUIDE_ENTRY_KIND78, 30},
        {0, GUIDE_ENTRY_SAME_ROAD_TURN | GUIDE_ENTRY_KIND78, 30},
        {GUIDE_RD_ATTR_LIGHT | GUIDE_RD_ATTR_BIT1, GUIDE_ENTRY_KIND78, 105},
        {GUIDE_RD_ATTR_NOT_BRANCH, GUIDE_ENTRY_HAS_SIGNPOSTS, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.attr) << "/" << int(c.marks));
        e.pstRoad->ucRoadFlags = c.attr;
        e.ucEntryMarks = c.marks;
        EXPECT_EQ(RouteMap_GetEstimateTime(&e, 1500, 1), 90 + c.extras);
        EXPECT_EQ(RouteMap_GetEstimateTime(&e, 1500, 0), 90);
        // Below 1 m: 0 s, extras or not.
        EXPECT_EQ(RouteMap_GetEstimateTime(&e, 0, 1), 0);
        EXPECT_EQ(RouteMap_GetEstimateTime(&e, -5, 1), 0);
    }
    EXPECT_EQ(RouteMap_GetEstimateTime(nullptr, 1500, 1), 0);
}

// ---- Time table -----------------------------------------------------------------------------

// Roads of 1,500 m (90 s), 3,000 m with a light (180 + 45 s) and 750 m (45 s) at 60 km/h.
class RoutemapTimeTable : public RoutemapTest {
protected:
    RoutePtr r;
    void SetUp() override
    {
        RoutemapTest::SetUp();
        model(rc::kClassPrimary, 60);
        r = route({1500, 3000, 750});
        ASSERT_NE(r, nullptr);
        entry(r.get(), 1).pstRoad->ucRoadFlags = GUIDE_RD_ATTR_LIGHT;
    }
    std::vector<int32_t> table()
    {
        int32_t *t = nullptr;
        const int32_t n = RouteMap_GetTimeInfo(r.get(), &t);
        return t != nullptr && n > 0 ? std::vector<int32_t>(t, t + n) : std::vector<int32_t>{};
    }
    void driveTo(int32_t road, int32_t metresIntoRoad)
    {
        globals.dataEx().pstRoute = r.get();
        globals.state().stProgress.nRoad = road;
        globals.state().stProgress.nCarDis = entry(r.get(), road).nStartDis + metresIntoRoad;
    }
};

TEST_F(RoutemapTimeTable, NotGuidedRouteCountsFromItsStart)
{
    ASSERT_EQ(RouteMap_UpdateTimeInfo(r.get()), GUIDE_OK);
    EXPECT_EQ(table(), (std::vector<int32_t>{0, 90, 315, 360}));
    EXPECT_EQ(RouteMap_GetCarToNodeTime(r.get(), 0), 90);
    EXPECT_EQ(RouteMap_GetCarToNodeTime(r.get(), 2), 360);
    for (int32_t outside : {-1, 3, 1000}) EXPECT_EQ(RouteMap_GetCarToNodeTime(r.get(), outside), 0);
    // The whole route from its start equals the last entry.
    EXPECT_EQ(RouteMap_EstimateTime(r.get(), 0, 2, 0), 360);
}

TEST_F(RoutemapTimeTable, EntryZeroIsMinusTheTimeDriven)
{
    // 1,000 m into road 1: road 0 whole (90 s) and 1,000 m without the light (60 s).
    driveTo(1, 1000);
    ASSERT_EQ(RouteMap_UpdateTimeInfo(r.get()), GUIDE_OK);
    EXPECT_EQ(table(), (std::vector<int32_t>{-150, -60, 165, 210}));
    EXPECT_EQ(RouteMap_GetCarToNodeTime(r.get(), 2), 210);
    // From the car's place: the rest of road 1 (2,000 m, 120 s, no extras) and road 2.
    EXPECT_EQ(RouteMap_EstimateTime(r.get(), 1, 2, 1000), 165);
    EXPECT_EQ(RouteMap_EstimateTime(r.get(), 2, 1, 0), 0);
    EXPECT_EQ(RouteMap_EstimateTime(r.get(), 5, 6, 0), 0);

    // At the start of the route nothing is driven.
    driveTo(0, 0);
    ASSERT_EQ(RouteMap_UpdateTimeInfo(r.get()), GUIDE_OK);
    EXPECT_EQ(table(), (std::vector<int32_t>{0, 90, 315, 360}));
}

TEST_F(RoutemapTimeTable, FollowsTheRouteAskedFor)
{
    ASSERT_EQ(RouteMap_UpdateTimeInfo(r.get()), GUIDE_OK);
    RoutePtr other = route({750, 750});
    ASSERT_NE(other, nullptr);
    // Asking for another route rebuilds the table for it.
    EXPECT_EQ(RouteMap_GetCarToNodeTime(other.get(), 1), 90);
    int32_t *t = nullptr;
    EXPECT_EQ(RouteMap_GetTimeInfo(other.get(), &t), 3);
    EXPECT_EQ(RouteMap_GetCarToNodeTime(r.get(), 2), 360);
    EXPECT_EQ(RouteMap_UpdateTimeInfo(nullptr), GUIDE_FAIL);
    EXPECT_EQ(RouteMap_GetTimeInfo(nullptr, &t), 0);
    EXPECT_EQ(t, nullptr);
}

// ---- Traffic update --------------------------------------------------------------------------

class RoutemapTraffic : public RoutemapTest {
protected:
    static tagGROADSTATE state(int8_t s, int32_t speed)
    {
        tagGROADSTATE out{};
        out.cState = s;
        out.nSpeed = speed;
        return out;
    }
    // The traffic layer's state of road k of a fixture route (default keys: object = k + 1).
    static void roadState(int32_t k, int8_t s, int32_t speed = 0)
    {
        g_traffic.states[static_cast<uint32_t>(k + 1)] = state(s, speed);
    }
    static tagTRAFEVENTREC event(int32_t first, const tagGVAEOBJECTID &road, int32_t x = 0, int32_t y = 0)
    {
        tagTRAFEVENTREC e{};
        e.nFirst = first;
        e.nX = x;
        e.nY = y;
        e.stRoadID = road;
        e.nDistance = 123;
        return e;
    }
    static const tagTRAFEVENTREC *eventOf(tagGUIDEROUTE *r, int32_t k)
    {
        return static_cast<const tagTRAFEVENTREC *>(entry(r, k).pstEvent);
    }
};

TEST_F(RoutemapTraffic, AsksWithTheDirectionFlagAndStoresStates)
{
    RoutePtr r = route({100, 100, 100});
    ASSERT_NE(r, nullptr);
    entry(r.get(), 0).pstRoad->ucDirection = 0;
    entry(r.get(), 1).pstRoad->ucDirection = 1;
    entry(r.get(), 2).pstRoad->ucDirection = 0;
    entry(r.get(), 2).pstRoad->stKey.u8Rev = 0xEE;   // replaced, whatever it held
    roadState(0, 2, 40);
    roadState(1, 4, 12);
    ASSERT_EQ(RouteMap_UpdateTrafficInfo(r.get()), 2);
    ASSERT_EQ(g_traffic.calls.size(), 3u);
    for (int32_t k = 0; k < 3; ++k) {
        const tagGVAEOBJECTID &key = entry(r.get(), k).pstRoad->stKey;
        const uint32_t flag = k == 1 ? 0u : 1u;
        SCOPED_TRACE(k);
        EXPECT_EQ(g_traffic.calls[k].word0, key.u8LayerID | (flag << 8) | (uint32_t{key.u16AdareaID} << 16));
        EXPECT_EQ(g_traffic.calls[k].word1, key.unMeshID);
        EXPECT_EQ(g_traffic.calls[k].word2, key.unObjectID);
    }
    EXPECT_EQ(entry(r.get(), 0).cTrafficState, 2);
    EXPECT_EQ(entry(r.get(), 0).nTrafficSpeed, 40);
    EXPECT_EQ(entry(r.get(), 1).cTrafficState, 4);
    EXPECT_EQ(entry(r.get(), 1).nTrafficSpeed, 12);
    // Unknown to the traffic layer: state and speed 0.
    EXPECT_EQ(entry(r.get(), 2).cTrafficState, 0);
    EXPECT_EQ(entry(r.get(), 2).nTrafficSpeed, 0);
}

TEST_F(RoutemapTraffic, ConnectorRepeatsThePreviousRoadsState)
{
    RoutePtr r = route({100, 100, 100, 100}, rc::kClassPrimary,
                       {rc::kKindConnector, rc::kKindRoad, rc::kKindConnector, rc::kKindConnector});
    ASSERT_NE(r, nullptr);
    roadState(0, 4, 9);   // never asked: road 0 is a connector with no road before it
    roadState(1, 3, 21);
    roadState(2, 0, 0);
    roadState(3, 0, 0);
    RouteMap_UpdateTrafficInfo(r.get());
    ASSERT_EQ(g_traffic.calls.size(), 1u);
    EXPECT_EQ(g_traffic.calls[0].word2, 2u);
    const int8_t states[] = {0, 3, 3, 3};
    const int32_t speeds[] = {0, 21, 21, 21};
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(entry(r.get(), k).cTrafficState, states[k]);
        EXPECT_EQ(entry(r.get(), k).nTrafficSpeed, speeds[k]);
    }
}

TEST_F(RoutemapTraffic, ResultTellsHowStatesWorsened)
{
    struct Case {
        std::vector<std::pair<int8_t, int8_t>> moves;   // old, new state of each road
        int32_t result;
    };
    const Case cases[] = {
        {{{0, 4}}, 2}, {{{3, 4}}, 2}, {{{2, 5}}, 2}, {{{4, 5}}, 0}, {{{5, 4}}, 0},
        {{{0, 3}}, 1}, {{{2, 3}}, 1}, {{{3, 3}}, 0}, {{{5, 3}}, 0}, {{{0, 1}}, 0}, {{{0, 2}}, 0},
        {{{0, 3}, {0, 4}}, 2}, {{{0, 4}, {0, 3}}, 2}, {{{0, 3}, {1, 3}}, 1}, {{{4, 0}, {0, 0}}, 0},
        // States the traffic layer should not give are stored as 0.
        {{{0, 9}}, 0}, {{{0, -2}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case with result " << c.result << ", first move " << int(c.moves[0].first)
                                        << "->" << int(c.moves[0].second));
        RoutePtr r = route(std::vector<uint16_t>(c.moves.size(), 100));
        ASSERT_NE(r, nullptr);
        g_traffic.states.clear();
        for (size_t k = 0; k < c.moves.size(); ++k) {
            entry(r.get(), static_cast<int32_t>(k)).cTrafficState = c.moves[k].first;
            roadState(static_cast<int32_t>(k), c.moves[k].second, -5);
        }
        EXPECT_EQ(RouteMap_UpdateTrafficInfo(r.get()), c.result);
        for (size_t k = 0; k < c.moves.size(); ++k) {
            const int8_t want = c.moves[k].second >= 0 && c.moves[k].second <= 5 ? c.moves[k].second : 0;
            EXPECT_EQ(entry(r.get(), static_cast<int32_t>(k)).cTrafficState, want);
            EXPECT_EQ(entry(r.get(), static_cast<int32_t>(k)).nTrafficSpeed, 0);   // negative speeds dropped
        }
    }
}

TEST_F(RoutemapTraffic, EventsAndCongestionSections)
{
    // States 0 | 4 4 | 3 3 | 0 | 5; road 4 has a real event; road 1 an event of another road id.
    const std::vector<uint16_t> lengths = {100, 200, 300, 400, 500, 600, 700};
    RoutePtr r = route(lengths);
    ASSERT_NE(r, nullptr);
    const int8_t states[] = {0, 4, 4, 3, 3, 0, 5};
    for (int32_t k = 0; k < 7; ++k) roadState(k, states[k]);
    tagGVAEOBJECTID elsewhere = entry(r.get(), 1).pstRoad->stKey;
    elsewhere.unObjectID = 999;
    g_traffic.events = {event(0, elsewhere), event(7, entry(r.get(), 4).pstRoad->stKey),
                        event(8, entry(r.get(), 4).pstRoad->stKey)};
    // The traffic layer's ids carry a layer byte; the road is the same.
    g_traffic.events[1].stRoadID.u8LayerID = 3;
    // Road 1's name is longer than an event text (63 units and the terminator).
    std::vector<GCHAR> name;
    for (int32_t i = 0; i < 80; ++i) name.push_back(static_cast<GCHAR>(i < 40 ? 'A' + i % 26 : 0x4E00 + i));
    name.push_back(0);
    tagGUIDENAMEARENA *arena = GuidePro_NameArenaCreate(r.get(), GUIDE_NAME_TEXT_BLOCK);
    ASSERT_NE(arena, nullptr);
    tagGVAEOBJECTID nameId = entry(r.get(), 1).pstRoad->stKey;
    entry(r.get(), 1).nNameIndex = GuidePro_NameArenaAppend(arena, &nameId, name.data());
    ASSERT_GE(entry(r.get(), 1).nNameIndex, 0);

    RouteMap_UpdateTrafficInfo(r.get());

    // Road 4 takes the first event on its id.
    ASSERT_NE(eventOf(r.get(), 4), nullptr);
    EXPECT_EQ(eventOf(r.get(), 4)->nFirst, 7);
    EXPECT_EQ(eventOf(r.get(), 4)->nDistance, 123);
    // A section on the first road of the run 1-2: state, first point, id, length of the run.
    const tagTRAFEVENTREC *s = eventOf(r.get(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nFirst, 4);
    EXPECT_EQ(s->nX, entry(r.get(), 1).pstRoad->pstPoints[0].x);
    EXPECT_EQ(s->nY, entry(r.get(), 1).pstRoad->pstPoints[0].y);
    EXPECT_TRUE(GuidePro_IsSameRoadID(&s->stRoadID, &entry(r.get(), 1).pstRoad->stKey));
    EXPECT_EQ(s->nDistance, 500);
    EXPECT_EQ(std::vector<GCHAR>(s->aszText[0], s->aszText[0] + 64),
              [&] {
                  std::vector<GCHAR> want(name.begin(), name.begin() + 63);
                  want.push_back(0);
                  return want;
              }());
    EXPECT_EQ(s->anTime[0] | s->anTime[1] | s->anTime[2] | s->anTime[3], 0);
    EXPECT_EQ(s->aszText[1][0] | s->aszText[2][0], 0);
    EXPECT_EQ(eventOf(r.get(), 2), nullptr);
    // The run 3-4 has a real event: no section.
    EXPECT_EQ(eventOf(r.get(), 3), nullptr);
    // The run of road 6 alone.
    ASSERT_NE(eventOf(r.get(), 6), nullptr);
    EXPECT_EQ(eventOf(r.get(), 6)->nFirst, 5);
    EXPECT_EQ(eventOf(r.get(), 6)->nDistance, 700);
    for (int32_t k : {0, 5}) EXPECT_EQ(eventOf(r.get(), k), nullptr);
    ASSERT_NE(r->pstEx->pstEventMem, nullptr);
    EXPECT_EQ(r->pstEx->pstEventMem->nCount, 3);

    // The event list with the all flag: every attached event in road order.
    uint8_t *list = nullptr;
    ASSERT_EQ(RouteMap_GetGuideEventList(r.get(), nullptr, &list, 1), 3);
    ASSERT_EQ(list, g_pu8EventBuf);
    const auto *copied = reinterpret_cast<const tagTRAFEVENTREC *>(list);
    EXPECT_EQ(copied[0].nFirst, 4);
    EXPECT_EQ(copied[1].nFirst, 7);
    EXPECT_EQ(copied[2].nFirst, 5);

    // Traffic pairs: pair 0 carries road 0's values, pair k road k - 1's.
    int32_t *pairs = nullptr;
    ASSERT_EQ(RouteMap_GetTmcInfo(r.get(), &pairs), 8);
    ASSERT_NE(pairs, nullptr);
    const int32_t want[8][2] = {{0, 0}, {0, 0}, {4, 4}, {4, 0}, {3, 0}, {3, 7}, {0, 0}, {5, 5}};
    for (int32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pairs[2 * k], want[k][0]);
        EXPECT_EQ(pairs[2 * k + 1], want[k][1]);
    }
    EXPECT_EQ(RouteMap_FreeTmcInfo(r.get(), &pairs), 0);
    EXPECT_EQ(pairs, nullptr);

    // Traffic cleared: the next update drops events and sections.
    g_traffic.states.clear();
    g_traffic.events.clear();
    EXPECT_EQ(RouteMap_UpdateTrafficInfo(r.get()), 0);
    for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(eventOf(r.get(), k), nullptr);
    EXPECT_EQ(r->pstEx->pstEventMem->nCount, 0);
    EXPECT_EQ(RouteMap_GetGuideEventList(r.get(), nullptr, &list, 1), 0);
}

TEST_F(RoutemapTraffic, EventListOfAViewKeepsEventsStrictlyInside)
{
    // 20 roads of 40 m zigzagging north-east; a view around roads 0-3.
    RoutePtr r = route(std::vector<uint16_t>(20, 40));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(pub_Init(), 1);
    tagGRECT near = entry(r.get(), 0).pstRoad->stBox;   // smallest x, largest y, largest x, smallest y
    for (int32_t k = 1; k <= 3; ++k) {
        const tagGRECT b = entry(r.get(), k).pstRoad->stBox;
        near = {std::min(near.left, b.left), std::max(near.top, b.top), std::max(near.right, b.right),
                std::min(near.bottom, b.bottom)};
    }
    void *view = nullptr;
    ASSERT_EQ(pub_CreateMapObjEx(near.left - 100, near.top + 100, near.right + 100, near.bottom - 100, 0, 0, 400, 400,
                                 0, &view),
              0);
    tagGMAPOBJINFO info{};
    ASSERT_EQ(pub_GetMapObjInfo(view, &info), 0);
    const tagGRECT v = info.stMapRect;
    const int32_t minX = std::min(v.left, v.right), maxX = std::max(v.left, v.right);
    const int32_t minY = std::min(v.top, v.bottom), maxY = std::max(v.top, v.bottom);
    const int32_t cx = minX / 2 + maxX / 2, cy = minY / 2 + maxY / 2;
    const tagGRECT far = entry(r.get(), 19).pstRoad->stBox;
    ASSERT_GT(std::min(far.left, far.right), maxX) << "the last road lies outside the view";

    struct Placed {
        int32_t road, x, y;
        bool listed;
    };
    const Placed placed[] = {
        {0, cx, cy, true},        // inside, on a road in the view
        {1, minX, cy, false},     // on the view's edge: not strictly inside
        {2, cx, maxY, false},
        {3, maxX + 50, cy, false},  // outside
        {19, cx, cy, false},      // inside, but its road does not meet the view
    };
    for (const Placed &p : placed) {
        g_traffic.events.push_back(event(100 + p.road, entry(r.get(), p.road).pstRoad->stKey, p.x, p.y));
    }
    RouteMap_UpdateTrafficInfo(r.get());
    uint8_t *list = nullptr;
    ASSERT_EQ(RouteMap_GetGuideEventList(r.get(), view, &list, 0), 1);
    EXPECT_EQ(reinterpret_cast<const tagTRAFEVENTREC *>(list)[0].nFirst, 100);
    // All of them with the all flag; none without a view.
    EXPECT_EQ(RouteMap_GetGuideEventList(r.get(), view, &list, 1), 5);
    EXPECT_EQ(RouteMap_GetGuideEventList(r.get(), nullptr, &list, 0), 0);
    EXPECT_EQ(list, nullptr);
    pub_ReleaseMapObj(view);
    pub_Uninit();
}

TEST_F(RoutemapTraffic, EventMemoryGrowsByBlocksUpToItsLimit)
{
    // One event on every road of a long route: blocks of 50, at most 100 blocks.
    const int32_t roads = GUIDE_EVENT_BLOCK_EVENTS * GUIDE_EVENT_BLOCKS + 30;
    RoutePtr r = route(std::vector<uint16_t>(static_cast<size_t>(roads), 10));
    ASSERT_NE(r, nullptr);
    for (int32_t k = 0; k < roads; ++k) g_traffic.events.push_back(event(k + 1, entry(r.get(), k).pstRoad->stKey));
    RouteMap_UpdateTrafficInfo(r.get());
    const tagGUIDEEVENTMEM *mem = r->pstEx->pstEventMem;
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem->nBlocks, GUIDE_EVENT_BLOCKS);
    EXPECT_EQ(mem->nCount, GUIDE_EVENT_BLOCK_EVENTS * GUIDE_EVENT_BLOCKS);
    const int32_t last = GUIDE_EVENT_BLOCK_EVENTS * GUIDE_EVENT_BLOCKS - 1;
    ASSERT_NE(eventOf(r.get(), last), nullptr);
    EXPECT_EQ(eventOf(r.get(), last)->nFirst, last + 1);
    EXPECT_EQ(eventOf(r.get(), last + 1), nullptr);
    EXPECT_EQ(RouteMap_GetGuideEventList(r.get(), nullptr, nullptr, 1), mem->nCount);

    // A second update with fewer events reuses the blocks.
    g_traffic.events.resize(120);
    RouteMap_UpdateTrafficInfo(r.get());
    EXPECT_EQ(mem->nBlocks, GUIDE_EVENT_BLOCKS);
    EXPECT_EQ(mem->nCount, 120);
    EXPECT_EQ(eventOf(r.get(), 120), nullptr);
    EXPECT_EQ(eventOf(r.get(), 119)->nFirst, 120);
}

TEST_F(RoutemapTraffic, UpdateRebuildsTheTimeTable)
{
    model(rc::kClassPrimary, 60, 1, 250, 0.0f, {30, 15, 5});
    RoutePtr r = route({1500, 1500});
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(RouteMap_UpdateTimeInfo(r.get()), GUIDE_OK);
    EXPECT_EQ(RouteMap_GetCarToNodeTime(r.get(), 1), 180);
    // Road 1 congested without a live speed: the model's 15 km/h, 360 s.
    roadState(1, 4, 0);
    RouteMap_UpdateTrafficInfo(r.get());
    EXPECT_EQ(RouteMap_GetCarToNodeTime(r.get(), 1), 450);
}

TEST_F(RoutemapTraffic, UnpreparedRoutesAndTheCar)
{
    RouteSpec spec = zigzagRoute(2, 3);
    RoutePtr bare = buildRoute(spec);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->pstEx, nullptr);
    EXPECT_EQ(RouteMap_UpdateTrafficInfo(bare.get()), 0);
    EXPECT_TRUE(g_traffic.calls.empty());
    int32_t dummy = 7;
    int32_t *pairs = &dummy;
    EXPECT_EQ(RouteMap_GetTmcInfo(bare.get(), &pairs), 0);
    EXPECT_EQ(pairs, nullptr);
    EXPECT_EQ(RouteMap_GetTmcInfo(nullptr, &pairs), 0);
    EXPECT_EQ(RouteMap_FreeTmcInfo(nullptr, nullptr), 0);
    EXPECT_EQ(RouteMap_GetGuideEventList(bare.get(), nullptr, nullptr, 1), 0);
    EXPECT_EQ(RouteMap_UpdateTrafficInfo(nullptr), 0);

    // The car's place from the guidance state.
    tagVMGUIDEINFO info{};
    info.stNavi.nRemain = 4321;
    g_pstGuideInfo = &info;
    tagVMGUIDEPROGRESS &p = globals.state().stProgress;
    p.nRoad = 1;
    p.nSeg = 2;
    p.nCarX = 111;
    p.nCarY = 222;
    p.nCarDis = 345;
    tagVMCURCARINFO car{};
    EXPECT_EQ(RouteMap_GetCurCarInfo(&car), GUIDE_OK);
    EXPECT_EQ(car.nRoad, 1);
    EXPECT_EQ(car.nPoint, 2);
    EXPECT_EQ(car.nX, 111);
    EXPECT_EQ(car.nY, 222);
    EXPECT_EQ(car.nRemain, 4321);
    EXPECT_EQ(car.nDriven, 345);
    g_pstGuideInfo = nullptr;
    EXPECT_EQ(RouteMap_GetCurCarInfo(nullptr), GUIDE_FAIL);
    tagVMGUIDESTATE *saved = g_pstGuideState;
    g_pstGuideState = nullptr;
    EXPECT_EQ(RouteMap_GetCurCarInfo(&car), GUIDE_FAIL);
    g_pstGuideState = saved;
}

}  // namespace
