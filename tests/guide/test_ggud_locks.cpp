// Locks of business-layer guidance under the engine's one lock order
// (engine API, detour, traffic, guidance, journey): every forwarder calls the
// middle layer under the guidance lock alone, the traffic bar takes the
// traffic lock first, the road at a coordinate takes none; and the route
// worker's calculations, running on their own thread meanwhile, never take a
// lock against that order either. Any inversion fails the suite.
//
// The middle layer is the recording fake; the route worker is the real one
// with a planner double that finds one route.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/business/ggud.h"
#include "Engine/location/loc_services.h"
#include "Engine/route/grou.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/lock_order.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace fake = navi::fake;

namespace {
// Only the address counts: the planner double hands it out as the one route found, and nothing
// here reads or writes the value.
int g_route;
}  // namespace

// Planner double that takes the place of the real calculation, so a worker run finds its route at
// once and most of its time goes to locks and the hand-over.
extern "C" int32_t ROU_StartRouteCalculation(int32_t multi, void *routes, int32_t *count, int32_t replan)
{
    // The two pointer arguments are left out of the log; only the mode values are recorded.
    fake::record("ROU_StartRouteCalculation", {fake::arg(multi), fake::arg(replan)});
    // The caller passes an array of route handles as a plain pointer. One entry is filled, and the
    // count set below has to agree with it.
    static_cast<void **>(routes)[0] = &g_route;
    *count = 1;
    return 0;
}

namespace {

// The locks the fixture itself creates and destroys. GLOCK_GUIDE is missing on purpose:
// GGUD_Startup creates it and GGUD_Cleanup takes it away, which SetUp and TearDown both check.
const int kSlots[] = {GLOCK_API, GLOCK_DETOUR1, GLOCK_DETOUR2, GLOCK_TRAFFIC1, GLOCK_TRAFFIC2, GLOCK_JOURNEY};

// Guards g_messages, which the message callback raises and the worker test resets and waits on,
// possibly from different threads.
std::mutex g_msgMutex;
std::condition_variable g_msgCv;
int g_messages = 0;

// Counts every message whatever its id, so a waiter learns how many came but not which ones.
void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    (void)id;
    (void)wParam;
    (void)lParam;
    std::lock_guard<std::mutex> lock(g_msgMutex);
    ++g_messages;
    g_msgCv.notify_all();
}

// Gives each test a full set of lock slots, business guidance started on the recording fake, and
// an empty call and lock log. The order check in TearDown applies to every test here, including
// those that look at something else.
class GuideLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        for (int slot : kSlots) g_stVMBLLock[slot] = GPI_CreateLock();
        // Set once the slots are filled and before GGUD_Startup, so the locks that startup takes
        // come under the rules as well.
        navi::test::useLockRules(navi::test::engineLockRules());
        ASSERT_EQ(GGUD_Startup(), 0);
        ASSERT_NE(g_stVMBLLock[GLOCK_GUIDE], nullptr);
        // Startup leaves its own calls and locks in the logs. Both are cleared so that a test can
        // compare the whole log with what it did itself.
        fake::reset();
        navi::test::clearLocksTaken();
        // The flag is a global that outlives a test, so it is set back here and again in TearDown.
        g_IsStartGuiding = 0;
    }
    void TearDown() override
    {
        // Guidance goes first, while the other locks still exist; its own slot must be null
        // afterwards.
        GGUD_Cleanup();
        EXPECT_EQ(g_stVMBLLock[GLOCK_GUIDE], nullptr);
        for (int slot : kSlots) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
        // Checked last, so that locks taken during the cleanup count too.
        navi::test::expectLocksInOrder();
        g_IsStartGuiding = 0;
    }
    // The log as "name(args)" texts, locks included, without parameter reads.
    static std::vector<std::string> log()
    {
        std::vector<std::string> out;
        for (const fake::Call &c : fake::calls()) {
            if (c.name != "CFG_GetParam") out.push_back(c.text());
        }
        return out;
    }
    // The middle layer's calls alone.
    static std::vector<fake::Call> middleCalls()
    {
        // Lock entries are dropped here so that a size of one means exactly one call into the
        // middle layer, however many locks surrounded it.
        std::vector<fake::Call> out;
        for (const fake::Call &c : fake::calls()) {
            if (c.name != "CFG_GetParam" && c.name != "lock" && c.name != "unlock") out.push_back(c);
        }
        return out;
    }
};

TEST_F(GuideLocks, ForwardersCallTheMiddleLayerUnderTheGuidanceLockAlone)
{
    // The address serves as a route handle in the table below; the fake only logs it.
    int route = 0;
    const GCHAR *path = GSTR(u"/tmp/route.dat");
    tagGMANEUVERINFO *maneuver = nullptr;
    tagGMANEUVERINFO items[3] = {};
    tagGHIGHWAYMANEUVERINFO *highway = nullptr;
    tagGGUIDEROADLIST *roads = nullptr;
    tagGMANEUVERTEXTLIST turns = {};
    tagGPATHSTATISTICLIST *stats = nullptr;
    tagGGUIDEROUTEINFO info = {};
    tagGGUIDEROUTECITYINFO *cities = nullptr;
    void *routes[6] = {};
    int32_t a = 0;
    int32_t b = 0;
    struct Case {
        const char *middle;
        std::function<int32_t()> call;
        std::vector<std::string> args;  // as the fake logs them
    };
    using fake::argValue;
    // One row per forwarder: the middle call expected, the business call to make, and the
    // arguments as text. Pointers are compared by their logged value, so a forwarder has to pass
    // on the caller's own pointer and not one to a local copy.
    const Case cases[] = {
        {"GUD_StartGuide", [&] { return GGUD_StartGuide(&route); }, {argValue(&route)}},
        {"GUD_StopGuide", [&] { return GGUD_StopGuide(1); }, {argValue(1)}},
        {"GUD_GetManeuverInfo", [&] { return GGUD_GetManeuverInfo(&maneuver); }, {argValue(&maneuver)}},
        {"GUD_GetHighwayManeuverInfo", [&] { return GGUD_GetHighwayManeuverInfo(&highway); }, {argValue(&highway)}},
        {"GUD_GetMultiManeuverInfo",
         [&] { return GGUD_GetMultiManeuverInfo(items, 3, 1, &a); },
         {argValue(items), argValue(3), argValue(1), argValue(&a)}},
        {"GUD_CloseZoomView", [&] { return GGUD_CloseZoomView(); }, {}},
        {"GUD_SpeakNaviSound", [&] { return GGUD_SpeakNaviSound(); }, {}},
        {"GUD_RepeatNaviSound", [&] { return GGUD_RepeatNaviSound(); }, {}},
        {"GUD_GetGuideRoadList",
         [&] { return GGUD_GetGuideRoadList(&route, 1, &roads); },
         {argValue(&route), argValue(1), argValue(&roads)}},
        {"GUD_GetManeuverTextList",
         [&] { return GGUD_GetManeuverTextList(&route, &turns, &a); },
         {argValue(&route), argValue(&turns), argValue(&a)}},
        {"GUD_GetPathStatisticInfo",
         [&] { return GGUD_GetPathStatisticInfo(&route, 1, 0, &stats); },
         {argValue(&route), argValue(1), argValue(0), argValue(&stats)}},
        {"GUD_SaveGuideRoute", [&] { return GGUD_SaveGuideRoute(&route, path); }, {argValue(&route), argValue(path)}},
        {"GUD_LoadGuideRoute", [&] { return GGUD_LoadGuideRoute(path); }, {argValue(path)}},
        {"GUD_GetGuideFlags", [&] { return GGUD_GetGuideFlags(&a); }, {argValue(&a)}},
        {"GUD_GetDestinationAngle", [&] { return GGUD_GetDestinationAngle(2, &a); }, {argValue(2), argValue(&a)}},
        {"GUD_AddGuideRoute", [&] { return GGUD_AddGuideRoute(&route); }, {argValue(&route)}},
        {"GUD_RemoveGuideRoute", [&] { return GGUD_RemoveGuideRoute(&route); }, {argValue(&route)}},
        {"GUD_DelGuideRoute", [&] { return GGUD_DelGuideRoute(&route); }, {argValue(&route)}},
        {"GUD_ClearGuideRoute", [&] { return GGUD_ClearGuideRoute(); }, {}},
        {"GUD_GetGuideRouteList",
         [&] { return GGUD_GetGuideRouteList(routes, 6, &a); },
         {argValue(routes), argValue(6), argValue(&a)}},
        {"GUD_GetGuideRouteInfo", [&] { return GGUD_GetGuideRouteInfo(&route, &info); }, {argValue(&route), argValue(&info)}},
        {"GUD_GetGuideRouteCityInfo",
         [&] { return GGUD_GetGuideRouteCityInfo(&route, 1, 3, &cities); },
         {argValue(&route), argValue(1), argValue(3), argValue(&cities)}},
        {"GUD_ChangeGuideRoute", [&] { return GGUD_ChangeGuideRoute(&route); }, {argValue(&route)}},
        {"GUD_GetLastMissedWaypoint", [&] { return GGUD_GetLastMissedWaypoint(&b); }, {argValue(&b)}},
    };
    // Raised before each use, so the 24 rows return 41 to 64. Every row has its own non-zero
    // result, and a forwarder that returned a constant or an earlier row's value would fail.
    int32_t scripted = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.middle);
        fake::reset();
        navi::test::clearLocksTaken();
        bool underGuidanceLock = false;
        const int32_t result = ++scripted;
        // The hook runs inside the forwarder's call, the only moment at which the lock can be seen
        // held. It also supplies the result the forwarder must return.
        fake::setHook(c.middle, [&](const fake::Call &) {
            underGuidanceLock = navi::test::lockHeldHere("G") && !navi::test::lockHeldHere("T");
            return result;
        });
        EXPECT_EQ(c.call(), result);
        EXPECT_TRUE(underGuidanceLock);
        // The hook looks only at G and T; the list of locks taken rules out all the others, and a
        // second taking of G.
        EXPECT_THAT(navi::test::locksTaken(), ElementsAre("G"));
        EXPECT_FALSE(navi::test::lockHeldHere("G"));
        const std::vector<fake::Call> middle = middleCalls();
        // Has to stop the test on failure, because the next lines index the first entry.
        ASSERT_EQ(middle.size(), 1u);
        EXPECT_EQ(middle[0].name, c.middle);
        EXPECT_THAT(middle[0].args, ElementsAreArray(c.args));
    }

    // The zoom view is the map's: asked for under the guidance lock too.
    navi::test::clearLocksTaken();
    // The direct call on the right must take no lock itself, since the list below covers both
    // calls and allows a single G.
    EXPECT_EQ(GGUD_GetCurrentZoomViewInfo(nullptr), VMMID_GetCurrentZoomViewInfo(nullptr));
    EXPECT_THAT(navi::test::locksTaken(), ElementsAre("G"));
}

TEST_F(GuideLocks, TrafficBarTakesTheTrafficLockFirst)
{
    tagGGUIDEROADTMCLIST list = {};
    bool bothHeld = false;
    // Both locks have to be held at once during the middle call; taking and releasing them one
    // after the other would not pass.
    fake::setHook("GUD_GetGuideRoadTMCList", [&](const fake::Call &) {
        bothHeld = navi::test::lockHeldHere("T") && navi::test::lockHeldHere("G");
        return 3;
    });
    EXPECT_EQ(GGUD_GetGuideRoadTMCList(&list), 3);
    EXPECT_TRUE(bothHeld);
    EXPECT_THAT(navi::test::locksTaken(), ElementsAre("T", "G"));
    EXPECT_FALSE(navi::test::lockHeldHere("T"));
    EXPECT_FALSE(navi::test::lockHeldHere("G"));
    // Released in the reverse order.
    EXPECT_THAT(log(), ElementsAre("lock(T)", "lock(G)", "GUD_GetGuideRoadTMCList(" + fake::argValue(&list) + ")",
                                   "unlock(G)", "unlock(T)"));
}

TEST_F(GuideLocks, RoadAtACoordinateTakesNoLock)
{
    const tagGCOORD coord = {};
    tagGROADATCOORD road = {};
    // An arbitrary non-zero result, to show that it comes back unchanged.
    fake::setResult("GUD_GetRoadInfoByCoord", 13);
    EXPECT_EQ(GGUD_GetRoadInfoByCoord(&coord, &road), 13);
    EXPECT_THAT(navi::test::locksTaken(), ElementsAre());
    EXPECT_THAT(log(), ElementsAre("GUD_GetRoadInfoByCoord(" + fake::argValue(&coord) + ", " +
                                   fake::argValue(&road) + ")"));
}

TEST_F(GuideLocks, GuidingFlagFollowsStartAndStop)
{
    struct Case {
        int32_t before;
        int32_t startResult;
        int32_t after;
    };
    // Only a start that succeeded counts as guiding; a refused start keeps
    // what was there (a route guided already stays guided).
    const Case cases[] = {{0, 0, 1}, {0, 7, 0}, {0, -1, 0}, {0, 6, 0}, {1, 7, 1}, {1, 0, 1}};
    int route = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " start " + std::to_string(c.startResult));
        // Sets the state before the start. In the row {1, 7, 1} the flag is 1, the start returns
        // 7, and the flag must still be 1.
        g_IsStartGuiding = c.before;
        fake::setResult("GUD_StartGuide", c.startResult);
        EXPECT_EQ(GGUD_StartGuide(&route), c.startResult);
        EXPECT_EQ(g_IsStartGuiding, c.after);
    }
    // Stopping clears the flag before the middle layer stops.
    g_IsStartGuiding = 1;
    // Starts at -1, a value the flag never has here, so the check for 0 also proves that the hook
    // ran.
    int32_t flagDuringStop = -1;
    fake::setHook("GUD_StopGuide", [&](const fake::Call &) {
        flagDuringStop = g_IsStartGuiding;
        return 0;
    });
    EXPECT_EQ(GGUD_StopGuide(0), 0);
    EXPECT_EQ(flagDuringStop, 0);
    EXPECT_EQ(g_IsStartGuiding, 0);
}

// The route worker plans under detour, traffic and journey and hands the new
// route to guidance under detour, traffic and guidance, while the main thread
// keeps asking for the traffic bar and the maneuver panel.
TEST_F(GuideLocks, RouteWorkerAndGuidanceCallsKeepTheOneOrder)
{
    {
        std::lock_guard<std::mutex> lock(g_msgMutex);
        g_messages = 0;
    }
    // Registered before the route side starts, so no message from the worker can go uncounted.
    GPI_SetMessageCB(onMessage);
    ASSERT_EQ(GROU_Startup(), 0);
    tagGGUIDEROADTMCLIST list = {};
    tagGMANEUVERINFO *maneuver = nullptr;
    for (int round = 0; round < 20; ++round) {
        {
            std::lock_guard<std::mutex> lock(g_msgMutex);
            // Reset before the calculation is started. Done afterwards, it could wipe out a
            // message already sent and leave the wait below short.
            g_messages = 0;
        }
        ASSERT_EQ(GROU_StartRouteCalculation(GROU_CALC_REROUTE), 0);
        // 100 guidance calls a round, made while the worker may be calculating: the first takes
        // traffic then guidance, the second guidance alone, so both patterns meet the worker's
        // locks.
        for (int i = 0; i < 50; ++i) {
            GGUD_GetGuideRoadTMCList(&list);
            GGUD_GetManeuverInfo(&maneuver);
        }
        std::unique_lock<std::mutex> lock(g_msgMutex);
        // The condition is tested before sleeping, so messages that arrived during the loop count.
        // Waiting for two messages ends the round before the next one resets the counter, and the
        // ten seconds turn a stalled worker into a failure.
        ASSERT_TRUE(g_msgCv.wait_for(lock, std::chrono::seconds(10), [] { return g_messages >= 2; }));
    }
    // The route side is shut down while the callback is still registered.
    GROU_Cleanup();
    GPI_SetMessageCB(nullptr);
    // The worker's hand-over ran under detour, traffic and guidance.
    EXPECT_EQ(fake::callCount("GUD_StopGuide"), 20);
    // Covers all 20 rounds, as nothing clears the list after SetUp. The two guidance calls in the
    // loop take only T and G, so any J or D comes from the route side and shows that its locking
    // really was exercised.
    const std::vector<std::string> taken = navi::test::locksTaken();
    EXPECT_GT(std::count(taken.begin(), taken.end(), "J"), 0);
    EXPECT_GT(std::count(taken.begin(), taken.end(), "D"), 0);
}

}  // namespace
