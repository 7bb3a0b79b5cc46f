// The route worker: what each calculation type does, in which order, with
// which locks, and what the host hears.
//
// The middle layer, guidance and speech are the recording fakes; the few
// functions whose results steer the worker are defined here (they log through
// the same recorder, so one log holds every call in order). Engine locks and
// messages pass through doubles that log too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/net/vmnet_nm.h"
#include "Engine/route/grou.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/support/lock_order.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace fake = navi::fake;

// ---- Doubles ------------------------------------------------------------------

namespace {

// The routes a calculation "finds" and the result code the middle layer gives.
int g_routeObjects[4];
// The test thread sets these knobs while the worker thread reads them, hence the atomics. SetUp
// puts each one back to its default, so a test changes just what it needs.
std::atomic<int32_t> g_planCode{0};
// Must stay within 0 to 4: the planner double hands out addresses from g_routeObjects, which has
// four elements.
std::atomic<int32_t> g_planCount{1};
std::atomic<int32_t> g_guideResult{0};
std::atomic<int32_t> g_addResult{0};   // slot of the first listed route; -1: the list is full
std::atomic<int32_t> g_sent{1};        // the online planner's answer to a request
std::atomic<int32_t> g_netRoutes{2};   // routes rebuilt from an online reply
// A calculation waits here while a test holds it.
std::mutex g_holdMutex;
// Serves two waits under g_holdMutex: the test waiting for g_planning to become true, and the
// planner double waiting for g_hold to become false. That is why both sides use notify_all with a
// predicate.
std::condition_variable g_holdCv;
bool g_hold = false;
bool g_planning = false;

// Turns a route address into a stable text for the log: the first element of g_routeObjects is
// "r1", the fourth "r4". A null pointer gives "null" and a foreign address "?".
std::string name(const void *p)
{
    for (int i = 0; i < 4; ++i) {
        if (p == &g_routeObjects[i]) return "r" + std::to_string(i + 1);
    }
    return p == nullptr ? "null" : "?";
}

// Lock slots by name, in the one order of the engine; all of them logged.
const navi::test::LockRules kLockRules{{{GLOCK_DETOUR2, "D", 0, true},
                                        {GLOCK_TRAFFIC2, "T", 1, true},
                                        {GLOCK_GUIDE, "G", 2, true},
                                        {GLOCK_JOURNEY, "J", 3, true}}};

// Messages, waited for by the tests.
std::mutex g_msgMutex;
std::condition_variable g_msgCv;
// Kept apart from the recorder so that a test can sleep until messages arrive. fake::reset() does
// not empty it, so counts and contents run on until the test clears it itself.
std::vector<std::string> g_messages;

void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    const std::string text = std::to_string(id) + "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")";
    // Logged before the text is added to g_messages: a test woken by waitMessages(n) then finds
    // those n messages in the log as well.
    fake::record("MSG", {text});
    std::lock_guard<std::mutex> lock(g_msgMutex);
    g_messages.push_back(text);
    g_msgCv.notify_all();
}

}  // namespace

extern "C" {
// The __wrap_ prefix follows the linker's --wrap option, which sends calls of
// VMNET_NM_RouteRequest here. A null request is logged as language -1 rather than read.
int32_t __wrap_VMNET_NM_RouteRequest(int32_t taskId, const tagNMROUREQUEST *request)
{
    fake::record("VMNET_NM_RouteRequest", {fake::arg(taskId), fake::arg(request ? request->lLanguage : -1)});
    return g_sent.load();
}

int32_t __wrap_VMNET_NM_GetData(const tagNMROUDATA **store, int32_t kind)
{
    // Static, because the caller goes on using the pointer after this function has returned.
    static tagNMROUDATA reply;
    *store = &reply;
    // The recorder's result is inverted: 0 becomes 1 (data available), any other value becomes 0.
    return fake::record("VMNET_NM_GetData", {fake::arg(kind)}) == 0 ? 1 : 0;
}

int32_t __wrap_VMNET_NM_Uninit(void) { return fake::record("VMNET_NM_Uninit"); }

int32_t ROU_StartRouteCalculation(int32_t multi, void *routes, int32_t *count, int32_t replan)
{
    fake::record("ROU_StartRouteCalculation", {fake::arg(multi), fake::arg(replan)});
    {
        std::unique_lock<std::mutex> lock(g_holdMutex);
        // Set and announced under the mutex, which wait() gives up just when g_hold is true. A
        // test that sees g_planning true therefore knows that the worker is parked here.
        g_planning = true;
        g_holdCv.notify_all();
        g_holdCv.wait(lock, [] { return !g_hold; });
        g_planning = false;
    }
    auto **out = static_cast<void **>(routes);
    *count = g_planCode.load() == GROU_CODE_OK ? g_planCount.load() : 0;
    // A failure code sets the count to 0, so no route is written and the caller's array stays as
    // it was.
    for (int32_t i = 0; i < *count; ++i) out[i] = &g_routeObjects[i];
    return g_planCode.load();
}

int32_t ROU_NetGetRouteObject(void *reply, void *routes)
{
    fake::record("ROU_NetGetRouteObject", {fake::argPtr(reply)});
    auto **out = static_cast<void **>(routes);
    for (int32_t i = 0; i < g_netRoutes.load(); ++i) out[i] = &g_routeObjects[i];
    // With no route rebuilt the answer is 3, the code that the reply test later expects in
    // "1026(4,3)".
    return g_netRoutes.load() > 0 ? 0 : 3;
}

int32_t GUD_AddGuideRoute(void *route)
{
    fake::record("GUD_AddGuideRoute", {name(route)});
    const int32_t first = g_addResult.load();
    if (first < 0) return -1;
    // The slot is the first slot plus the route's position in g_routeObjects: with g_addResult 0,
    // r3 gets slot 2. The route has to point into that array, or the subtraction means nothing.
    return first + static_cast<int32_t>(static_cast<int *>(route) - g_routeObjects);
}

int32_t ROU_GuideTheRoute(void *route)
{
    fake::record("ROU_GuideTheRoute", {name(route)});
    return g_guideResult.load();
}

void rou_ReleaseGuideRoute(void *handle, void *route)
{
    (void)handle;
    // Only logged: the routes are elements of a static array, so there is nothing to free.
    fake::record("rou_ReleaseGuideRoute", {name(route)});
}

int32_t GTTS_PlayText(void *text)
{
    (void)text;
    return fake::record("GTTS_PlayText");
}
}

namespace {

// Gives each test a freshly started worker with its own locks, default knobs and empty logs. The
// helpers start a calculation, hold it inside planning and wait for its messages. TearDown also
// checks the lock order, so a test covers it without asking.
class RouteWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        for (int slot : {GLOCK_DETOUR2, GLOCK_TRAFFIC2, GLOCK_GUIDE, GLOCK_JOURNEY}) {
            g_stVMBLLock[slot] = GPI_CreateLock();
        }
        {
            std::lock_guard<std::mutex> lock(g_msgMutex);
            g_messages.clear();
        }
        navi::test::useLockRules(kLockRules);
        g_planCode = GROU_CODE_OK;
        g_planCount = 1;
        g_guideResult = 0;
        g_addResult = 0;
        g_sent = 1;
        g_netRoutes = 2;
        speak(0);
        GPI_SetMessageCB(onMessage);
        // Started last, so that the worker finds the locks, the lock rules and the message
        // callback already in place.
        ASSERT_EQ(GROU_Startup(), 0);
    }
    void TearDown() override
    {
        // Comes first because GROU_Cleanup waits for a running calculation: a test that stopped
        // early while holding one would otherwise hang here.
        release();
        // The worker has to be gone before the callback is removed and the locks it takes are
        // destroyed.
        GROU_Cleanup();
        GPI_SetMessageCB(nullptr);
        for (int slot : {GLOCK_DETOUR2, GLOCK_TRAFFIC2, GLOCK_GUIDE, GLOCK_JOURNEY}) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
        navi::test::expectLocksInOrder();
    }

    static void speak(int32_t on) { CFG_SetParam(G_GUIDE_SPEAK_REROUTE, &on); }

    // Waits until n messages arrived (at most 10 s).
    static bool waitMessages(size_t n)
    {
        std::unique_lock<std::mutex> lock(g_msgMutex);
        // Counts everything since g_messages was last cleared, not since the latest request.
        // Returns false if the time runs out first.
        return g_msgCv.wait_for(lock, std::chrono::seconds(10), [n] { return g_messages.size() >= n; });
    }
    static std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(g_msgMutex);
        return g_messages;
    }
    // Runs a calculation to its last message.
    static void run(int32_t type, size_t messageCount)
    {
        // messageCount is the running total in g_messages: after an earlier run with two messages,
        // a run that posts one more has to pass 3. A failed ASSERT leaves this helper only, and
        // the calling test goes on.
        ASSERT_EQ(GROU_StartRouteCalculation(type), 0);
        ASSERT_TRUE(waitMessages(messageCount)) << "type " << type;
        // The working flag is cleared before the last message.
        EXPECT_EQ(GROU_IsRouteCalculating(), 0);
    }
    // Call it before the request; a calculation that has already passed the wait in the planner
    // double is not stopped.
    static void hold()
    {
        std::lock_guard<std::mutex> lock(g_holdMutex);
        g_hold = true;
    }
    // Needs hold() first. Without it g_planning goes up and down again within one locked stretch,
    // so this wait, which has no time limit, would never see it.
    static void waitPlanning()
    {
        std::unique_lock<std::mutex> lock(g_holdMutex);
        g_holdCv.wait(lock, [] { return g_planning; });
    }
    static void release()
    {
        std::lock_guard<std::mutex> lock(g_holdMutex);
        g_hold = false;
        g_holdCv.notify_all();
    }
    // The log as "name(args)" texts, without the parameter reads.
    static std::vector<std::string> log()
    {
        std::vector<std::string> out;
        for (const fake::Call &c : fake::calls()) {
            // Left out so that the exact log comparisons do not depend on how often the worker
            // reads its settings.
            if (c.name == "CFG_GetParam") continue;
            out.push_back(c.text());
        }
        return out;
    }
};

TEST_F(RouteWorker, GuideCalculationPlansUnderTheLocksThenHandsOver)
{
    // Lock J covers the planning alone and G the hand-over alone, while D and T span both. The two
    // messages follow once all four are released.
    run(GROU_CALC_GUIDE, 2);
    EXPECT_THAT(log(), ElementsAre("lock(D)", "lock(T)", "lock(J)", "ROU_StartRouteCalculation(0, 0)", "unlock(J)",
                                   "ROU_SetTBTMode(0)", "lock(G)", "GUD_StopGuide(1)", "GUD_AddGuideRoute(r1)",
                                   "ROU_GuideTheRoute(r1)", "unlock(G)", "unlock(T)", "unlock(D)",
                                   "MSG(1026(0,0))", "MSG(1027(0,0))"));
}

TEST_F(RouteWorker, MessagesOfEveryTypeByOutcome)
{
    struct Case {
        int32_t type;
        int32_t code;       // the middle layer's code
        int32_t guide;      // guiding the new route
        int32_t speakOn;
        // Texts as onMessage builds them, id(wParam,lParam). 1026 carries the type and a code,
        // with 5 posted at the start of a re-plan; 1034 carries the list slot, or -1, and the
        // code.
        std::vector<std::string> messages;
        bool spoken;
        bool guidanceStopped;
    };
    const Case cases[] = {
        {0, 0, 0, 0, {"1026(0,0)", "1027(0,0)"}, false, true},
        {0, 0, 7, 0, {"1026(0,0)"}, false, true},                 // guiding failed: no 1027
        {0, 6, 0, 0, {"1026(0,6)", "1027(0,0)"}, false, false},   // no route: guidance untouched
        {1, 0, 0, 0, {"1026(1,0)", "1027(0,0)"}, false, true},
        {2, 0, 0, 1, {"1026(2,5)", "1026(2,0)"}, true, true},
        {2, 3, 0, 1, {"1026(2,5)", "1026(2,3)"}, true, false},    // the notice even when re-planning fails
        {2, 0, 0, 0, {"1026(2,5)", "1026(2,0)"}, false, true},
        {3, 0, 0, 1, {"1034(0,0)"}, false, false},                // listed only: guidance runs on
        {3, 17, 0, 0, {"1034(-1,17)"}, false, false},
        {6, 0, 0, 1, {"1026(6,5)", "1026(6,0)"}, false, true},    // no notice for traffic
        {7, 15, 0, 1, {"1026(7,5)", "1026(7,15)"}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " code " + std::to_string(c.code));
        // One worker serves all rows, so both the recorder and g_messages are emptied to keep the
        // previous row's calls out of the counts.
        fake::reset();
        {
            std::lock_guard<std::mutex> lock(g_msgMutex);
            g_messages.clear();
        }
        g_planCode = c.code;
        g_guideResult = c.guide;
        speak(c.speakOn);
        run(c.type, c.messages.size());
        EXPECT_THAT(messages(), ElementsAreArray(c.messages));
        EXPECT_EQ(fake::callCount("GTTS_PlayText"), c.spoken ? 1 : 0);
        EXPECT_EQ(fake::callCount("GUD_StopGuide"), c.guidanceStopped ? 1 : 0);
        if (c.spoken) {
            // Spoken before the result is posted.
            const std::vector<std::string> l = log();
            const auto spokenAt = std::find(l.begin(), l.end(), "GTTS_PlayText()");
            const auto postedAt = std::find(l.begin(), l.end(), "MSG(" + c.messages.back() + ")");
            // If the text was never played, spokenAt is end(), which is not before postedAt, so
            // the check fails in that case too.
            EXPECT_LT(spokenAt, postedAt);
        }
    }
}

TEST_F(RouteWorker, ReplanPostsStartedBeforeTakingLocks)
{
    run(GROU_CALC_REROUTE, 2);
    const std::vector<std::string> l = log();
    // Stops the test here if the log is too short for the two indexed reads below.
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[0], "MSG(1026(2,5))");
    EXPECT_EQ(l[1], "lock(D)");
    EXPECT_THAT(l, ::testing::Contains("ROU_StartRouteCalculation(0, 1)"));
}

TEST_F(RouteWorker, MultiListsEveryRouteInOrderAndGuidesTheFirst)
{
    g_planCount = 3;
    run(GROU_CALC_MULTI, 2);
    EXPECT_THAT(fake::callNames([](const std::string &n) {
                    return n == "GUD_AddGuideRoute" || n == "ROU_GuideTheRoute" || n == "ROU_StartRouteCalculation";
                }),
                ElementsAre("ROU_StartRouteCalculation", "GUD_AddGuideRoute", "GUD_AddGuideRoute",
                            "GUD_AddGuideRoute", "ROU_GuideTheRoute"));
    EXPECT_THAT(log(), ::testing::Contains("ROU_StartRouteCalculation(1, 0)"));
    EXPECT_THAT(log(), ::testing::Contains("GUD_AddGuideRoute(r3)"));
    // The list accepted all three routes, so none goes back to the planner.
    EXPECT_EQ(fake::callCount("rou_ReleaseGuideRoute"), 0);
}

TEST_F(RouteWorker, ARouteTheListRefusesGoesBackToThePlanner)
{
    g_addResult = -1;
    run(GROU_CALC_ADD, 1);
    // Planning succeeded, so the code is 0; the slot -1 alone tells the host that nothing was
    // listed.
    EXPECT_THAT(messages(), ElementsAre("1034(-1,0)"));
    EXPECT_THAT(log(), ::testing::Contains("rou_ReleaseGuideRoute(r1)"));
}

TEST_F(RouteWorker, OnlineRequestsReportWhetherTheyWereSent)
{
    const int32_t language = 1;
    CFG_SetParam(G_SYS_LANGUAGE, &language);
    run(GROU_CALC_NET_SINGLE, 1);
    EXPECT_THAT(messages(), ElementsAre("1026(4,0)"));
    EXPECT_THAT(log(), ::testing::Contains("VMNET_NM_RouteRequest(60002, 1)"));
    // Kind 0 (one route); re-plan 0 before any local calculation.
    auto netParams = [] {
        // Returns the first such call since the last reset, hence the reset before the second
        // check.
        for (const fake::Call &c : fake::calls()) {
            if (c.name == "ROU_NetCalParam") return c.args.at(0) + "," + c.args.at(1);
        }
        return std::string("none");
    };
    EXPECT_EQ(netParams(), "0,0");

    fake::reset();
    g_sent = 0;
    // Waits for 3 because the message of the first online request is still in g_messages: 1 + 2
    // here, then 4 after the next request. This re-route also accounts for the single planning and
    // the single stop counted below.
    run(GROU_CALC_REROUTE, 3);
    run(GROU_CALC_NET_MULTI, 4);
    EXPECT_EQ(messages().back(), "1026(5,1)");  // not sent: a failure, never 0
    EXPECT_THAT(log(), ::testing::Contains("VMNET_NM_RouteRequest(60001, 1)"));
    // Kind 1 (several variants); re-plan 1 after a re-route.
    EXPECT_EQ(netParams(), "1,1");
    // No planning and no guidance for an online request.
    EXPECT_EQ(fake::callCount("ROU_StartRouteCalculation"), 1);
    EXPECT_EQ(fake::callCount("GUD_StopGuide"), 1);
}

TEST_F(RouteWorker, OnlineReplyGuidesItsRoutesOrReportsTheFailure)
{
    // Called directly on the test thread, and its effects are checked without waiting: the reply
    // is handled within the call. Of the locks, just G is taken, since nothing is planned locally.
    EXPECT_EQ(GROU_NetCalROUCallBack(0, VMNET_NM_TASK_MULTI), 1);
    EXPECT_THAT(log(), ElementsAre("VMNET_NM_GetData(1)", "ROU_NetGetRouteObject(ptr)", "lock(G)", "GUD_StopGuide(1)",
                                   "GUD_AddGuideRoute(r1)", "GUD_AddGuideRoute(r2)", "ROU_GuideTheRoute(r1)",
                                   "unlock(G)", "MSG(1026(5,0))"));
    fake::reset();
    EXPECT_EQ(GROU_NetCalROUCallBack(0, VMNET_NM_TASK_SINGLE), 1);
    // The data kind is 1 for several routes and 2 for a single one, unlike the 1 and 0 given to
    // ROU_NetCalParam.
    EXPECT_THAT(log(), ::testing::Contains("VMNET_NM_GetData(2)"));
    EXPECT_EQ(messages().back(), "1026(4,0)");

    fake::reset();
    g_netRoutes = 0;
    GROU_NetCalROUCallBack(0, VMNET_NM_TASK_SINGLE);
    EXPECT_EQ(messages().back(), "1026(4,3)");
    EXPECT_EQ(fake::callCount("GUD_StopGuide"), 0);

    fake::reset();
    // A failed request is reported as -1 whatever its own code (3 here), and the reply data is not
    // fetched. The return value is still 1.
    EXPECT_EQ(GROU_NetCalROUCallBack(3, VMNET_NM_TASK_SINGLE), 1);
    EXPECT_EQ(messages().back(), "1026(4,-1)");
    EXPECT_EQ(fake::callCount("VMNET_NM_GetData"), 0);
}

TEST_F(RouteWorker, ARequestWhileOneRunsIsBusyAndTheRunningOneCompletes)
{
    hold();
    ASSERT_EQ(GROU_StartRouteCalculation(GROU_CALC_GUIDE), 0);
    // From here on the first calculation is certainly inside planning, so the busy answers below
    // do not depend on timing.
    waitPlanning();
    EXPECT_EQ(GROU_IsRouteCalculating(), 1);
    EXPECT_EQ(GROU_StartRouteCalculation(GROU_CALC_ADD), GROU_ERR_BUSY);
    EXPECT_EQ(GROU_StartRouteCalculation(GROU_CALC_GUIDE), GROU_ERR_BUSY);
    release();
    ASSERT_TRUE(waitMessages(2));
    EXPECT_THAT(messages(), ElementsAre("1026(0,0)", "1027(0,0)"));
    // Refused requests are dropped, not queued: two were turned away and planning still ran once.
    EXPECT_EQ(fake::callCount("ROU_StartRouteCalculation"), 1);
    // The next request runs.
    run(GROU_CALC_ADD, 3);
    EXPECT_EQ(messages().back(), "1034(0,0)");
}

TEST_F(RouteWorker, ConcurrentRequestsAcceptExactlyOne)
{
    // Keeps the accepted calculation from finishing. Otherwise a late thread could ask after its
    // end and be accepted as well.
    hold();
    std::atomic<int> accepted{0};
    std::atomic<int> busy{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            const int32_t r = GROU_StartRouteCalculation(GROU_CALC_ADD);
            (r == 0 ? accepted : busy)++;
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_EQ(busy.load(), 7);
    release();
    ASSERT_TRUE(waitMessages(1));
}

TEST_F(RouteWorker, BadTypesAndCleanupWhileRunning)
{
    // 8 and -1 lie just outside the types 0 to 7 and are refused with -1, not with the busy code,
    // and leave the working flag clear.
    EXPECT_EQ(GROU_StartRouteCalculation(8), -1);
    EXPECT_EQ(GROU_StartRouteCalculation(-1), -1);
    EXPECT_EQ(GROU_IsRouteCalculating(), 0);
    // Clean-up waits for the running calculation, which still reports.
    hold();
    ASSERT_EQ(GROU_StartRouteCalculation(GROU_CALC_GUIDE), 0);
    waitPlanning();
    std::thread stopper([] { GROU_Cleanup(); });
    // Gives the other thread time to enter GROU_Cleanup while planning is still held. The result
    // does not rest on this delay, only how surely the two overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release();
    stopper.join();
    // Read without waiting: the join proves that the clean-up is over, and with it the calculation
    // it waited for.
    EXPECT_THAT(messages(), ElementsAre("1026(0,0)", "1027(0,0)"));
    EXPECT_EQ(GROU_StartRouteCalculation(GROU_CALC_GUIDE), -1);  // no worker any more
    // The worker can be started again after a clean-up, and TearDown then has one to stop.
    EXPECT_EQ(GROU_Startup(), 0);
}

TEST_F(RouteWorker, CheckCourseAndTurnByTurnItems)
{
    EXPECT_EQ(GROU_GetCheckCourse(), 1);
    GROU_SetCheckCourse(0);
    EXPECT_EQ(GROU_GetCheckCourse(), 0);
    // Puts back the value the test found at its start, so that later tests in this process see it.
    GROU_SetCheckCourse(1);
    fake::setResult("ROU_SetTBTNaviItems", 1);
    EXPECT_EQ(GROU_SetTBTNaviItems(), 1);
    // Checked straight after the call, so the message has to be posted before GROU_SetTBTNaviItems
    // returns.
    EXPECT_THAT(messages(), ElementsAre("1026(3,1)"));
}

}  // namespace
