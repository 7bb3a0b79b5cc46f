// The business layer's POI worker: what each request kind posts, the request
// slot (a request while one waits, while one runs), aborts, clean-up while a
// search runs, the pending flag, and many requests from two threads at once.
//
// Under the worker runs the scripted middle module (poi_middle_script.h);
// messages are read as the application reads them, through the message
// callback that GPI_PostMessage calls. Every accepted request must end with
// exactly one final message 1028 (wParam 0 local, 1 nearest, 3 online); a
// refused request returns non-zero and gets none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/poi/gpoi.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/poi/poi_messages.h"
#include "tests/poi/poi_middle_script.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace fake = navi::fake;
namespace poimid = navi::test::poimid;

namespace {

// The middle module's results as the application reads them in lParam.
constexpr int32_t kResultsHeld = 0;
constexpr int32_t kBadArgument = 1;
constexpr int32_t kNothingFound = 3;
// What the application hears when the online request cannot be built here.
constexpr int32_t kNotAvailable = 0x0FFFFFFF;

using poitest::Msg;
using poitest::PoiMessages;

std::vector<Msg> messages() { return PoiMessages::get().all(); }
bool isFinal(const Msg &m) { return PoiMessages::isFinal(m); }
size_t finalCount() { return PoiMessages::get().finals(); }
bool waitFinals(size_t n) { return PoiMessages::get().waitFinals(n); }

tagGSEARCHCONDITION condition(int32_t type, const std::string &keyword)
{
    tagGSEARCHCONDITION c{};
    c.operatorType = type;
    for (size_t i = 0; i < keyword.size() && i + 1 < GPOI_KEYWORD_UNITS; ++i) c.keyWord[i] = static_cast<GCHAR>(keyword[i]);
    return c;
}

int32_t nearest(int32_t x, int32_t y)
{
    int32_t point[2] = {x, y};
    return GPOI_RequestNearestPOI(point);
}

std::vector<std::string> keywordsSearched()
{
    std::vector<std::string> out;
    for (const poimid::Run &run : poimid::runs()) out.push_back(run.keyword);
    return out;
}

class PoiWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        poimid::reset();
        PoiMessages::get().clear();
        setLanguage(0);
        GPI_SetMessageCB(PoiMessages::onMessage);
        ASSERT_EQ(GPOI_Startup(), 0);
    }
    void TearDown() override
    {
        poimid::release();
        GPOI_Cleanup();
        GPI_SetMessageCB(nullptr);
        setLanguage(0);
    }

    static void setLanguage(int32_t language) { CFG_SetParam(G_SYS_LANGUAGE, &language); }

    // Starts local search `keyword` held at its first batch and waits until it
    // runs (the n-th search to reach a hold).
    static void startHeld(const std::string &keyword, int n = 1)
    {
        tagGSEARCHCONDITION c = condition(GPOI_SEARCH_KEYWORD, keyword);
        ASSERT_EQ(GPOI_StartSearchPOI(&c), GPOI_OK);
        ASSERT_TRUE(poimid::waitHeld(n));
    }
};

// ---- One request of each kind -------------------------------------------------

// A local search posts one interim message per batch of results and then its
// result: 0 with results held, 3 with none. The condition is set up and
// searched on the worker, under the POI lock, never on the caller's thread.
TEST_F(PoiWorker, LocalSearchPostsEachBatchThenItsResult)
{
    struct Case {
        int batches;
        std::vector<Msg> expected;
    };
    const Msg rebuilt{GPOI_MSG_REBUILT, 0};
    const Case cases[] = {
        {0, {{GPOI_MSG_LOCAL, kNothingFound}}},
        {1, {rebuilt, {GPOI_MSG_LOCAL, kResultsHeld}}},
        {3, {rebuilt, rebuilt, rebuilt, {GPOI_MSG_LOCAL, kResultsHeld}}},
    };
    size_t seen = 0;
    for (const Case &c : cases) {
        poimid::setScript({.batches = c.batches});
        tagGSEARCHCONDITION search = condition(GPOI_SEARCH_AROUND, "b" + std::to_string(c.batches));
        ASSERT_EQ(GPOI_StartSearchPOI(&search), GPOI_OK);
        ASSERT_TRUE(waitFinals(++seen));
        const std::vector<Msg> all = messages();
        const auto from = all.end() - static_cast<std::ptrdiff_t>(c.expected.size());
        EXPECT_EQ(std::vector<Msg>(from, all.end()), c.expected) << c.batches << " batches";
    }
    EXPECT_EQ(messages().size(), 1u + 2u + 4u);
    for (const poimid::Run &run : poimid::runs()) {
        EXPECT_EQ(run.type, GPOI_SEARCH_AROUND);
        EXPECT_TRUE(run.initUnderPoiLock) << run.keyword;
        EXPECT_TRUE(run.searchUnderPoiLock) << run.keyword;
        EXPECT_FALSE(run.initOnCallerThread) << run.keyword;
    }
    EXPECT_EQ(poimid::runs().size(), 3u);
}

// Refusals on the caller's thread: non-zero, no message, nothing searched,
// and the pending flag that the public entry set first does not stay 1. A
// type that only the middle module can judge (GPOI_SearchPOI does not check
// it) is accepted and ends with the set-up's refusal.
TEST_F(PoiWorker, RefusedLocalSearchesReturnNonZeroAndPostNothing)
{
    tagGSEARCHCONDITION below = condition(-1, "below");
    tagGSEARCHCONDITION above = condition(GPOI_SEARCH_LAST + 1, "above");
    struct Case {
        const char *what;
        void *condition;
    };
    const Case cases[] = {{"null", nullptr}, {"type -1", &below}, {"type 9", &above}};
    for (const Case &c : cases) {
        GPOI_SetSearchPending(1);
        EXPECT_EQ(GPOI_StartSearchPOI(c.condition), GPOI_ERR_ARGUMENT) << c.what;
        EXPECT_EQ(GPOI_GetSearchPending(), 0) << c.what;
    }
    EXPECT_EQ(GPOI_SearchPOI(nullptr), GPOI_ERR_ARGUMENT);
    EXPECT_EQ(GPOI_SearchNetPOI(nullptr), GPOI_ERR_ARGUMENT);
    EXPECT_EQ(GPOI_SearchNearestPOI(nullptr), GPOI_ERR_ARGUMENT);

    EXPECT_EQ(GPOI_SearchPOI(&above), GPOI_OK);
    ASSERT_TRUE(waitFinals(1));
    EXPECT_THAT(messages(), ElementsAre(Msg{GPOI_MSG_LOCAL, kBadArgument}));
    EXPECT_EQ(fake::callCount("POI_StartSearchPOI"), 0);
    EXPECT_THAT(keywordsSearched(), ElementsAre("above"));
}

// The nearest request's point: a null point or a coordinate not above 0 is
// refused at once with 1 and nothing is queued; a valid point ends with the
// middle module's result. Without the check, a bad point reaches the middle
// module, whose refusal is posted.
TEST_F(PoiWorker, NearestRequestChecksItsPoint)
{
    struct Case {
        bool null;
        int32_t x, y;
        int32_t expected;
    };
    const Case cases[] = {
        {true, 0, 0, GPOI_ERR_ARGUMENT},
        {false, 0, 5, GPOI_ERR_ARGUMENT},
        {false, 5, 0, GPOI_ERR_ARGUMENT},
        {false, -116000000, 39000000, GPOI_ERR_ARGUMENT},
        {false, 116000000, -1, GPOI_ERR_ARGUMENT},
        {false, 1, 1, GPOI_OK},
    };
    for (const Case &c : cases) {
        int32_t point[2] = {c.x, c.y};
        EXPECT_EQ(GPOI_RequestNearestPOI(c.null ? nullptr : point), c.expected) << c.x << "," << c.y;
    }
    ASSERT_TRUE(waitFinals(1));
    EXPECT_THAT(fake::callNames([](const std::string &n) { return n == "POI_RequestNearestPOI"; }),
                ElementsAre("POI_RequestNearestPOI"));

    poimid::setScript({.nearestResult = kNothingFound});
    EXPECT_EQ(nearest(116397128, 39916527), GPOI_OK);
    ASSERT_TRUE(waitFinals(2));
    const tagGCOORD bad{0, 39916527};
    EXPECT_EQ(GPOI_SearchNearestPOI(&bad), GPOI_OK);
    ASSERT_TRUE(waitFinals(3));
    EXPECT_THAT(messages(), ElementsAre(Msg{GPOI_MSG_NEAREST, kResultsHeld}, Msg{GPOI_MSG_NEAREST, kNothingFound},
                                        Msg{GPOI_MSG_NEAREST, kBadArgument}));
}

// Online searches: the types the online service searches by go out with
// their task (keyword-like 30032, around 30033) and the engine's language;
// every other type ends with "bad arguments" instead of silence; a request
// the middle module cannot build ends with its error.
TEST_F(PoiWorker, OnlineSearchIsSentOrEndsWithItsFailure)
{
    struct Case {
        int32_t type;
        int32_t task;  // 0: nothing is sent
    };
    const Case cases[] = {
        {GPOI_SEARCH_KEYWORD, VMNET_TASK_POI_SEARCH}, {GPOI_SEARCH_ADDRESS, VMNET_TASK_POI_SEARCH},
        {GPOI_SEARCH_CROSSING, VMNET_TASK_POI_SEARCH}, {GPOI_SEARCH_AROUND, VMNET_TASK_POI_SEARCH2},
        {GPOI_SEARCH_CATEGORY, 0}, {GPOI_SEARCH_TELEPHONE, 0}, {GPOI_SEARCH_ROUTE, 0},
        {GPOI_SEARCH_HOUSE_NUMBER, 0}, {GPOI_SEARCH_ROAD, 0},
    };
    size_t seen = 0;
    for (int32_t language : {0, 1, 2}) {
        setLanguage(language);
        for (const Case &c : cases) {
            const size_t sentBefore = poimid::netSent().size();
            tagGSEARCHCONDITION search = condition(c.type, "net");
            ASSERT_EQ(GPOI_SearchNetPOI(&search), GPOI_OK);
            ASSERT_TRUE(waitFinals(++seen));
            const std::vector<std::pair<int32_t, int32_t>> sent = poimid::netSent();
            if (c.task == 0) {
                EXPECT_EQ(sent.size(), sentBefore) << c.type;
                EXPECT_EQ(messages().back(), (Msg{GPOI_MSG_NET, kBadArgument})) << c.type;
            } else {
                ASSERT_EQ(sent.size(), sentBefore + 1) << c.type;
                EXPECT_EQ(sent.back().first, c.task) << c.type;
                EXPECT_EQ(sent.back().second, language == 1 ? 1 : 0) << c.type << " language " << language;
            }
        }
    }
    poimid::setScript({.netResult = kNotAvailable});
    tagGSEARCHCONDITION search = condition(GPOI_SEARCH_KEYWORD, "net");
    const size_t sentBefore = poimid::netSent().size();
    ASSERT_EQ(GPOI_SearchNetPOI(&search), GPOI_OK);
    ASSERT_TRUE(waitFinals(++seen));
    EXPECT_EQ(messages().back(), (Msg{GPOI_MSG_NET, kNotAvailable}));
    EXPECT_EQ(poimid::netSent().size(), sentBefore);
    // Online searches never take the POI lock's search path.
    EXPECT_EQ(fake::callCount("POI_StartSearchPOI"), 0);
}

// ---- The request slot ----------------------------------------------------------

// While one search runs, one request waits; a request offered while one
// waits replaces it, and the replaced one ends at once with "cancelled"
// under its own kind. The running search is not disturbed: it keeps its own
// condition to the end, and the request that waited last runs after it.
TEST_F(PoiWorker, RequestWhileOneWaitsReplacesIt)
{
    struct Case {
        const char *what;
        int32_t (*offer)();
        Msg cancelled;
    };
    const Case cases[] = {
        {"local",
         [] {
             tagGSEARCHCONDITION c = condition(GPOI_SEARCH_KEYWORD, "waiting");
             return GPOI_StartSearchPOI(&c);
         },
         {GPOI_MSG_LOCAL, GPOI_RESULT_CANCELLED}},
        {"nearest", [] { return nearest(116000000, 39000000); }, {GPOI_MSG_NEAREST, GPOI_RESULT_CANCELLED}},
        {"online",
         [] {
             tagGSEARCHCONDITION c = condition(GPOI_SEARCH_KEYWORD, "waiting");
             return GPOI_SearchNetPOI(&c);
         },
         {GPOI_MSG_NET, GPOI_RESULT_CANCELLED}},
    };
    int held = 0;
    size_t finals = 0;
    for (const Case &c : cases) {
        poimid::setScript({.batches = 2, .holdAt = 1});
        startHeld(std::string("running-") + c.what, ++held);
        ASSERT_EQ(c.offer(), GPOI_OK) << c.what;
        tagGSEARCHCONDITION last = condition(GPOI_SEARCH_ADDRESS, std::string("last-") + c.what);
        ASSERT_EQ(GPOI_StartSearchPOI(&last), GPOI_OK) << c.what;
        // The replaced request has its answer before the running search ends.
        ASSERT_TRUE(waitFinals(++finals));
        EXPECT_EQ(messages().back(), c.cancelled) << c.what;

        poimid::release();
        finals += 2;
        ASSERT_TRUE(waitFinals(finals)) << c.what;
    }
    EXPECT_THAT(keywordsSearched(), ElementsAre("running-local", "last-local", "running-nearest", "last-nearest",
                                                "running-online", "last-online"));
    for (const poimid::Run &run : poimid::runs()) {
        EXPECT_EQ(run.keywordAtEnd, run.keyword) << "the condition changed under a running search";
        EXPECT_EQ(run.result, kResultsHeld) << run.keyword;
    }
    EXPECT_EQ(fake::callCount("POI_RequestNearestPOI"), 0);
    EXPECT_TRUE(poimid::netSent().empty());
    // The last request of each round: two batches each, then its result.
    std::vector<Msg> finalsOnly;
    for (const Msg &m : messages()) {
        if (isFinal(m)) finalsOnly.push_back(m);
    }
    const Msg done{GPOI_MSG_LOCAL, kResultsHeld};
    EXPECT_THAT(finalsOnly, ElementsAreArray({cases[0].cancelled, done, done, cases[1].cancelled, done, done,
                                              cases[2].cancelled, done, done}));
}

// A request offered while one runs waits for it and then runs; the running
// search's messages all come before the waiting one's.
TEST_F(PoiWorker, RequestWhileOneRunsWaitsForIt)
{
    poimid::setScript({.batches = 2, .holdAt = 1});
    startHeld("first");
    tagGSEARCHCONDITION second = condition(GPOI_SEARCH_KEYWORD, "second");
    ASSERT_EQ(GPOI_StartSearchPOI(&second), GPOI_OK);
    // Nothing of the second search happens while the first is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_THAT(keywordsSearched(), ElementsAre("first"));
    EXPECT_THAT(messages(), ElementsAre(Msg{GPOI_MSG_REBUILT, 0}));

    poimid::release();
    ASSERT_TRUE(waitFinals(2));
    const Msg rebuilt{GPOI_MSG_REBUILT, 0};
    const Msg done{GPOI_MSG_LOCAL, kResultsHeld};
    EXPECT_THAT(messages(), ElementsAre(rebuilt, rebuilt, done, rebuilt, rebuilt, done));
    EXPECT_THAT(keywordsSearched(), ElementsAre("first", "second"));
}

// ---- Stopping ------------------------------------------------------------------

// The application aborts a long search through the middle module (the
// kernel's run state) from its own thread: the search returns with what it
// held, posts its result once, and the worker serves the next request.
TEST_F(PoiWorker, AbortEndsALongSearchAndTheWorkerGoesOn)
{
    struct Case {
        int holdAt;
        int32_t expected;
    };
    const Case cases[] = {{0, kNothingFound}, {3, kResultsHeld}};
    size_t finals = 0;
    int held = 0;
    for (const Case &c : cases) {
        poimid::setScript({.batches = 50, .holdAt = c.holdAt});
        startHeld("long", ++held);
        EXPECT_EQ(VMMID_AbortSearchPOI(), 0);
        ASSERT_TRUE(waitFinals(++finals));
        EXPECT_EQ(messages().back(), (Msg{GPOI_MSG_LOCAL, c.expected})) << "held at " << c.holdAt;
        const poimid::Run run = poimid::runs().back();
        EXPECT_TRUE(run.stopped);
        EXPECT_EQ(run.batchesDelivered, c.holdAt);

        poimid::setScript({.batches = 1});
        tagGSEARCHCONDITION next = condition(GPOI_SEARCH_KEYWORD, "next");
        ASSERT_EQ(GPOI_StartSearchPOI(&next), GPOI_OK);
        ASSERT_TRUE(waitFinals(++finals));
        EXPECT_EQ(messages().back(), (Msg{GPOI_MSG_LOCAL, kResultsHeld}));
    }
    const std::vector<Msg> all = messages();
    const auto rebuilt = static_cast<size_t>(std::count(all.begin(), all.end(), Msg{GPOI_MSG_REBUILT, 0}));
    EXPECT_EQ(rebuilt, 3u + 1u + 1u);
}

// Clean-up while a search runs and another waits: it returns (the running
// search is aborted and the worker joined), the waiting request is
// cancelled, each has its one final message, later requests are refused,
// and the module starts again.
TEST_F(PoiWorker, CleanupWhileASearchRunsEndsIt)
{
    poimid::setScript({.batches = 50, .holdAt = 2});
    startHeld("running");
    ASSERT_EQ(nearest(116000000, 39000000), GPOI_OK);

    auto cleanup = std::async(std::launch::async, [] { GPOI_Cleanup(); });
    ASSERT_EQ(cleanup.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "clean-up blocked";
    EXPECT_EQ(finalCount(), 2u);
    const std::vector<Msg> all = messages();
    EXPECT_NE(std::find(all.begin(), all.end(), Msg{GPOI_MSG_NEAREST, GPOI_RESULT_CANCELLED}), all.end());
    EXPECT_EQ(all.back(), (Msg{GPOI_MSG_LOCAL, kResultsHeld}));
    EXPECT_TRUE(poimid::runs().back().stopped);
    EXPECT_EQ(fake::callCount("POI_RequestNearestPOI"), 0);
    EXPECT_EQ(g_stVMBLThread[GTHREAD_POI], nullptr);
    EXPECT_EQ(g_stVMBLEvent[GEVENT_POI], nullptr);
    EXPECT_EQ(g_stVMBLLock[GLOCK_POI], nullptr);

    tagGSEARCHCONDITION late = condition(GPOI_SEARCH_KEYWORD, "late");
    GPOI_SetSearchPending(1);
    EXPECT_EQ(GPOI_StartSearchPOI(&late), GPOI_ERR_NOT_STARTED);
    EXPECT_EQ(GPOI_GetSearchPending(), 0);
    EXPECT_EQ(nearest(1, 1), GPOI_ERR_NOT_STARTED);
    EXPECT_EQ(GPOI_SearchNetPOI(&late), GPOI_ERR_NOT_STARTED);
    EXPECT_EQ(finalCount(), 2u);

    // A clean-up of an idle module returns at once, and start-up works again.
    ASSERT_EQ(GPOI_Create(), 1);
    GPOI_Destroy();
    ASSERT_EQ(GPOI_Startup(), 0);
    poimid::setScript({.batches = 1});
    ASSERT_EQ(GPOI_StartSearchPOI(&late), GPOI_OK);
    ASSERT_TRUE(waitFinals(3));
    EXPECT_EQ(messages().back(), (Msg{GPOI_MSG_LOCAL, kResultsHeld}));
}

// ---- The pending flag ----------------------------------------------------------

// The flag that the busy query reads: 1 while a local search waits or runs,
// 0 once none is left; a refusal or a replacement by another kind clears it
// when no local search is left.
TEST_F(PoiWorker, PendingFlagFollowsTheLocalSearches)
{
    poimid::setScript({.batches = 1, .holdAt = 0});
    GPOI_SetSearchPending(1);
    startHeld("running");
    EXPECT_EQ(GPOI_GetSearchPending(), 1);
    // A refusal while a local search runs leaves the flag set.
    EXPECT_EQ(GPOI_StartSearchPOI(nullptr), GPOI_ERR_ARGUMENT);
    EXPECT_EQ(GPOI_GetSearchPending(), 1);
    poimid::release();
    ASSERT_TRUE(waitFinals(1));
    // The pass is over: cleared (the worker clears it after posting).
    for (int i = 0; i < 500 && GPOI_GetSearchPending() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(GPOI_GetSearchPending(), 0);

    // A waiting local search replaced by a nearest request: the flag stays
    // while the running local search goes on, and is cleared once the
    // nearest request, the last one, is done.
    poimid::setScript({.batches = 1, .holdAt = 0});
    startHeld("running2", 2);
    tagGSEARCHCONDITION waiting = condition(GPOI_SEARCH_KEYWORD, "waiting");
    ASSERT_EQ(GPOI_StartSearchPOI(&waiting), GPOI_OK);
    ASSERT_EQ(nearest(116000000, 39000000), GPOI_OK);
    EXPECT_EQ(GPOI_GetSearchPending(), 1);
    poimid::release();
    ASSERT_TRUE(waitFinals(4));
    for (int i = 0; i < 500 && GPOI_GetSearchPending() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(GPOI_GetSearchPending(), 0);
    std::vector<Msg> finals;
    for (const Msg &m : messages()) {
        if (isFinal(m)) finals.push_back(m);
    }
    EXPECT_THAT(finals, ElementsAre(Msg{GPOI_MSG_LOCAL, kResultsHeld}, Msg{GPOI_MSG_LOCAL, GPOI_RESULT_CANCELLED},
                                    Msg{GPOI_MSG_LOCAL, kResultsHeld}, Msg{GPOI_MSG_NEAREST, kResultsHeld}));
}

// ---- Many requests from two threads --------------------------------------------

// Two caller threads start local searches, nearest requests and online
// searches, abort and start again for a few seconds while the worker serves
// them; then clean-up. Every accepted request has exactly one final message.
TEST_F(PoiWorker, TwoCallersStartAbortAndRestartForSeconds)
{
    poimid::setScript({.batches = 3});
    std::atomic<int> accepted{0};
    std::atomic<bool> stop{false};
    auto caller = [&accepted, &stop](unsigned seed) {
        std::mt19937 random(seed);
        while (!stop.load()) {
            const unsigned pick = random() % 8;
            tagGSEARCHCONDITION c = condition(static_cast<int32_t>(random() % 9), "loop");
            int32_t result = GPOI_ERR_ARGUMENT;
            if (pick < 4) {
                GPOI_SetSearchPending(1);
                result = GPOI_StartSearchPOI(&c);
            } else if (pick < 6) {
                result = nearest(static_cast<int32_t>(random() % 3), 39000000);
            } else if (pick == 6) {
                result = GPOI_SearchNetPOI(&c);
            } else {
                VMMID_AbortSearchPOI();
            }
            if (pick < 7 && result == GPOI_OK) accepted.fetch_add(1);
            if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        }
    };
    std::thread a(caller, 1u), b(caller, 2u);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    a.join();
    b.join();
    GPOI_Cleanup();

    const std::vector<Msg> all = messages();
    const auto finals = static_cast<int>(std::count_if(all.begin(), all.end(), isFinal));
    EXPECT_GT(accepted.load(), 100);
    EXPECT_EQ(finals, accepted.load());
    EXPECT_EQ(GPOI_GetSearchPending(), 0);
    for (const Msg &m : all) {
        const bool known = m.wParam == GPOI_MSG_LOCAL || m.wParam == GPOI_MSG_NEAREST || m.wParam == GPOI_MSG_NET ||
                           m == Msg{GPOI_MSG_REBUILT, 0};
        EXPECT_TRUE(known) << m.wParam << "," << m.lParam;
    }
}

}  // namespace
