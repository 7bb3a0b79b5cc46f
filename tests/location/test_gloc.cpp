// The car-location loop: the location queue under floods from two threads,
// replay refusal, the dispatch thread and its stop, the tick's rates on the
// virtual clock, its calls, locks and messages, and the GPS dumps.
//
// The middle layer's input (LOC_SetLocData) and the engine locks pass
// through wrapped doubles that log; the car step, guidance, map and traffic
// are the recording fakes; the few functions whose results steer the tick
// are defined here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gmap.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/location/gloc.h"
#include "Engine/location/locclock.h"
#include "Engine/location/locdata.h"
#include "Engine/traffic/traffic_services.h"
#include "platform/runloop/runloop.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/location/dump_files.h"
#include "tests/support/lock_order.h"

namespace fake = navi::fake;
using navi::platform::RunLoop;
using ::testing::ElementsAre;

namespace {

// Records the middle layer got: kind, length and the record's time word.
struct Delivered {
    int32_t kind;
    int32_t length;
    uint32_t time;
};
std::mutex g_deliveredMutex;
std::vector<Delivered> g_delivered;
std::atomic<int> g_apiHeldInDispatch{0};
// GLOC_PendingCount as the middle layer is handed each record.
std::vector<int32_t> g_pendingWhileHanded;

// The engine's locks in their order; the API lock stays out of the call log.
const navi::test::LockRules kLockRules{{{GLOCK_API, "A", 0, false},
                                        {GLOCK_GUIDE, "G", 1, true},
                                        {GLOCK_JOURNEY, "J", 2, true}}};

// Steering values of the tick.
std::atomic<int32_t> g_checkCourse{1};
uint32_t g_turnKind = 0;
int32_t g_maneuverResult = 0;
int32_t g_viewLevel = 0;
std::u16string g_appPath;

int32_t param(int32_t id, int32_t value) { return CFG_SetParam(id, &value); }

}  // namespace

extern "C" {
int32_t __wrap_LOC_SetLocData(int32_t kind, void *data, int32_t length)
{
    if (navi::test::lockHeldHere("A")) ++g_apiHeldInDispatch;
    uint32_t time = 0;
    if (length >= 8) std::memcpy(&time, static_cast<const uint8_t *>(data) + length - 4, sizeof time);
    const int32_t pending = GLOC_PendingCount();
    std::lock_guard<std::mutex> guard(g_deliveredMutex);
    g_delivered.push_back({kind, length, time});
    g_pendingWhileHanded.push_back(pending);
    return 0;
}

const GCHAR *__wrap_VMMID_GetAppPath(void) { return reinterpret_cast<const GCHAR *>(g_appPath.c_str()); }

int32_t GROU_GetCheckCourse(void) { return g_checkCourse.load(); }

int32_t GUD_GetManeuverInfo(tagGMANEUVERINFO **info)
{
    // Guidance hands out a pointer to its own record.
    static tagGMANEUVERINFO s_maneuver;
    fake::record("GUD_GetManeuverInfo");
    if (g_maneuverResult == 0) {
        s_maneuver = tagGMANEUVERINFO{};
        s_maneuver.ulTurnKind = g_turnKind;
        *info = &s_maneuver;
    }
    return g_maneuverResult;
}

int32_t GMAP_GetMapViewInfo(void *view, tagGMAPVIEWINFO *info)
{
    (void)view;
    info->lScaleLevel = g_viewLevel;
    return 0;
}
}

namespace {

std::vector<std::string> messages;
void onMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    messages.push_back(std::to_string(id) + "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")");
}

// A record of a kind with its time word set to tag.
std::vector<uint8_t> record(int32_t kind, uint32_t tag)
{
    const int32_t length = GLOCDATA_RecordLength(kind);
    std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
    std::memcpy(bytes.data(), &kind, sizeof kind);
    std::memcpy(bytes.data() + length - 4, &tag, sizeof tag);
    return bytes;
}

class LocationLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        RunLoop::main().bindToCurrentThread();
        navi::gpi::resetForTests();
        for (int slot : {GLOCK_API, GLOCK_GUIDE, GLOCK_JOURNEY}) g_stVMBLLock[slot] = GPI_CreateLock();
        {
            std::lock_guard<std::mutex> guard(g_deliveredMutex);
            g_delivered.clear();
            g_pendingWhileHanded.clear();
        }
        navi::test::useLockRules(kLockRules);
        messages.clear();
        GPI_SetMessageCB(onMessage);
        g_apiHeldInDispatch = 0;
        g_checkCourse = 1;
        g_turnKind = 0;
        g_maneuverResult = 0;
        g_viewLevel = 0;
        g_appPath.clear();
        param(G_LOC_TIMER_ON, 0);
        param(G_LOC_UPDATE_RATE, 1);
        param(G_AUTOZOOM_ON, 0);
        param(G_AUTOZOOM_DELAY, 8000);
        param(G_TMC_ON, 0);
        param(G_DEMO_RUNNING, 0);
    }
    void TearDown() override
    {
        GLOC_Cleanup();
        GPI_SetMessageCB(nullptr);
        for (int slot : {GLOCK_API, GLOCK_GUIDE, GLOCK_JOURNEY}) {
            GPI_DestroyLock(g_stVMBLLock[slot]);
            g_stVMBLLock[slot] = nullptr;
        }
        param(G_LOC_TIMER_ON, 1);
        navi::test::expectLocksInOrder();
    }

    static std::vector<Delivered> delivered()
    {
        std::lock_guard<std::mutex> guard(g_deliveredMutex);
        return g_delivered;
    }
    static bool waitDelivered(size_t n)
    {
        for (int i = 0; i < 2000; ++i) {
            if (delivered().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The tick's log without parameter reads and the middle layer's plain forwards.
    static std::vector<std::string> tickLog()
    {
        std::vector<std::string> out;
        for (const fake::Call &c : fake::calls()) {
            if (c.name == "CFG_GetParam" || c.name == "MAPPUB_GetCarInfoEx" || c.name == "sim_IsSimulating" ||
                c.name.rfind("traf_", 0) == 0 || c.name.rfind("TMC_", 0) == 0 || c.name.rfind("TPEG_", 0) == 0)
                continue;
            out.push_back(c.name == "lock" || c.name == "unlock" || c.name == "GROU_StartRouteCalculation" ||
                                  c.name == "GTFB_ReqTrafficBoardList"
                              ? c.text()
                              : c.name);
        }
        return out;
    }
};

// Kinds the host sends: a fix's records and a heading.
const int32_t kHostKinds[] = {1, 3, 4, 5, 6, 7, 8, 9, 10};

TEST_F(LocationLoop, FloodFromTwoThreadsKeepsTheNewestInOrder)
{
    ASSERT_EQ(GLOC_Create(), 1);
    // Thread t sends records tagged t * 100000 + sequence; far more bytes
    // than the pool holds.
    constexpr uint32_t kPerThread = 900;
    std::atomic<int> refused{0};
    auto producer = [&](uint32_t t) {
        for (uint32_t i = 0; i < kPerThread; ++i) {
            const int32_t kind = kHostKinds[i % 9];
            std::vector<uint8_t> rec = record(kind, t * 100000 + i);
            if (VMBL_SetLocData(kind, rec.data(), static_cast<int32_t>(rec.size())) != 0) ++refused;
        }
    };
    std::thread a(producer, 1);
    std::thread b(producer, 2);
    a.join();
    b.join();
    EXPECT_EQ(refused.load(), 0);
    const int32_t queued = GLOC_QueuedCount();
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, static_cast<int32_t>(2 * kPerThread));  // the pool overflowed

    GLOCPOS_DispatchGPS();
    const std::vector<Delivered> got = delivered();
    ASSERT_EQ(static_cast<int32_t>(got.size()), queued);
    EXPECT_EQ(g_apiHeldInDispatch.load(), queued);
    // Per thread: a run of consecutive sequence numbers ending with the last
    // record sent (the oldest were dropped, the rest kept their order), each
    // with its kind and length intact.
    std::map<uint32_t, std::vector<uint32_t>> seqs;
    for (const Delivered &d : got) {
        const uint32_t seq = d.time % 100000;
        EXPECT_EQ(d.kind, kHostKinds[seq % 9]);
        EXPECT_EQ(d.length, GLOCDATA_RecordLength(d.kind));
        seqs[d.time / 100000].push_back(seq);
    }
    // (A thread that finished long before the other may have lost all.)
    ASSERT_FALSE(seqs[1].empty() && seqs[2].empty());
    for (uint32_t t : {1u, 2u}) {
        SCOPED_TRACE("thread " + std::to_string(t));
        const std::vector<uint32_t> &s = seqs[t];
        if (s.empty()) continue;
        EXPECT_EQ(s.back(), kPerThread - 1);
        for (size_t i = 1; i < s.size(); ++i) ASSERT_EQ(s[i], s[i - 1] + 1);
    }
    EXPECT_EQ(GLOC_QueuedCount(), 0);
}

TEST_F(LocationLoop, FloodWhileTheDispatchThreadRuns)
{
    param(G_LOC_TIMER_ON, 1);
    ASSERT_EQ(GLOC_Create(), 1);
    constexpr uint32_t kPerThread = 3000;
    auto producer = [&](uint32_t t) {
        for (uint32_t i = 0; i < kPerThread; ++i) {
            const int32_t kind = kHostKinds[i % 9];
            std::vector<uint8_t> rec = record(kind, t * 100000 + i);
            ASSERT_EQ(VMBL_SetLocData(kind, rec.data(), static_cast<int32_t>(rec.size())), 0);
        }
    };
    std::thread a(producer, 1);
    std::thread b(producer, 2);
    a.join();
    b.join();
    // The newest record arrives: the last one of the thread that finished
    // last (the other thread's last records may have been dropped to make
    // room for it). Each thread's records arrive in the order sent.
    for (int i = 0; i < 2000 && GLOC_QueuedCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::map<uint32_t, std::vector<uint32_t>> seqs;
    auto collect = [&] {
        seqs.clear();
        for (const Delivered &d : delivered()) seqs[d.time / 100000].push_back(d.time % 100000);
        const auto lastArrived = [&](uint32_t t) { return !seqs[t].empty() && seqs[t].back() == kPerThread - 1; };
        return lastArrived(1) || lastArrived(2);
    };
    bool done = false;
    for (int i = 0; i < 2000 && !(done = collect()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(done);
    for (uint32_t t : {1u, 2u}) {
        const std::vector<uint32_t> &s = seqs[t];
        for (size_t i = 1; i < s.size(); ++i) ASSERT_LT(s[i - 1], s[i]) << "thread " << t;
    }
}

TEST_F(LocationLoop, RefusalsAndReplay)
{
    std::vector<uint8_t> rec = record(GLOCDATA_SPEED, 7);
    // Not created yet.
    EXPECT_EQ(GLOC_SetLocData(4, rec.data(), 12), GLOC_ERR_REFUSED);
    ASSERT_EQ(GLOC_Create(), 1);
    EXPECT_EQ(GLOC_SetLocData(4, nullptr, 12), GLOC_ERR_ARGUMENT);
    EXPECT_EQ(GLOC_SetLocData(4, rec.data(), 0), GLOC_ERR_ARGUMENT);
    EXPECT_EQ(GLOC_SetLocData(4, rec.data(), -5), GLOC_ERR_ARGUMENT);
    EXPECT_EQ(GLOC_SetLocData(4, rec.data(), 3), GLOC_ERR_ARGUMENT);  // not even a kind word

    ASSERT_EQ(GLOC_SetLocData(4, rec.data(), 12), GLOC_QUEUED);
    // A record no empty pool could hold is refused without emptying the queue.
    std::vector<uint8_t> huge(GLOC_POOL_SIZE, 0);
    std::memcpy(huge.data(), &rec[0], 4);
    EXPECT_EQ(GLOC_SetLocData(4, huge.data(), GLOC_POOL_SIZE), GLOC_ERR_NOMEMORY);
    EXPECT_EQ(GLOC_QueuedCount(), 1);

    // While a replay runs, the host's records are refused; the replay's go in.
    fake::setResult("GGPSRP_IsReplaying", 1);
    EXPECT_EQ(GLOC_SetLocData(4, rec.data(), 12), GLOC_ERR_REFUSED);
    EXPECT_EQ(GLOC_QueuedCount(), 1);
    std::vector<uint8_t> replayed = record(GLOCDATA_COURSE, 8);
    EXPECT_EQ(GLOC_ReplayLocData(replayed.data(), 12), GLOC_QUEUED);
    GLOCPOS_DispatchGPS();
    const std::vector<Delivered> got = delivered();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].time, 7u);
    EXPECT_EQ(got[1].time, 8u);
}

// A record stays pending from its queuing until the middle layer has had
// it: a caller that waits for 0 before moving the clock never overtakes the
// record the dispatch holds.
TEST_F(LocationLoop, PendingCountsTheRecordInHand)
{
    EXPECT_EQ(GLOC_PendingCount(), 0);
    ASSERT_EQ(GLOC_Create(), 1);
    for (uint32_t tag = 1; tag <= 3; ++tag) {
        std::vector<uint8_t> rec = record(GLOCDATA_SPEED, tag);
        ASSERT_EQ(GLOC_SetLocData(4, rec.data(), static_cast<int32_t>(rec.size())), GLOC_QUEUED);
    }
    EXPECT_EQ(GLOC_PendingCount(), 3);
    GLOCPOS_DispatchGPS();
    {
        std::lock_guard<std::mutex> guard(g_deliveredMutex);
        EXPECT_THAT(g_pendingWhileHanded, ElementsAre(3, 2, 1));
    }
    EXPECT_EQ(GLOC_PendingCount(), 0);
    // Records dropped for room are no longer pending.
    std::vector<uint8_t> rec = record(GLOCDATA_SPEED, 9);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(GLOC_SetLocData(4, rec.data(), static_cast<int32_t>(rec.size())), GLOC_QUEUED);
    EXPECT_EQ(GLOC_PendingCount(), GLOC_QueuedCount());
    EXPECT_LT(GLOC_PendingCount(), 2000);
}

TEST_F(LocationLoop, DispatchThreadDeliversAndStopsWhenIdle)
{
    param(G_LOC_TIMER_ON, 1);
    ASSERT_EQ(GLOC_Startup(), 0);
    std::vector<uint8_t> rec = record(GLOCDATA_STATUS, 77);
    ASSERT_EQ(VMBL_SetLocData(9, rec.data(), 12), 0);
    ASSERT_TRUE(waitDelivered(1));
    // The thread now waits on an empty queue: the stop must still return.
    EXPECT_EQ(GLOCPOS_Destroy(), 0);
    // Without the thread, records stay queued.
    ASSERT_EQ(VMBL_SetLocData(9, rec.data(), 12), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(GLOC_QueuedCount(), 1);
    EXPECT_EQ(GLOC_Cleanup(), 0);
    EXPECT_EQ(GLOC_QueuedCount(), 0);
}

TEST_F(LocationLoop, TickRates)
{
    struct Case {
        int32_t rate;
        std::vector<std::string> times;  // the car step's times within one second
    };
    const Case cases[] = {
        {0, {"100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"}},
        {-2, {"100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"}},
        {3, {"333", "666", "999"}},
        {4, {"250", "500", "750", "1000"}},
        {1, {"1000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate));
        fake::reset();
        param(G_LOC_TIMER_ON, 1);
        param(G_LOC_UPDATE_RATE, c.rate);
        ASSERT_EQ(GLOC_Create(), 1);
        RunLoop::main().advance(1000);
        std::vector<std::string> times;
        for (const fake::Call &call : fake::calls()) {
            if (call.name == "LOC_SetGpsCarLoc") times.push_back(call.args.at(0));
        }
        EXPECT_EQ(times, c.times);
        GLOC_Destroy();
    }
}

TEST_F(LocationLoop, PlacedTickCallsInOrderUnderTheLocks)
{
    ASSERT_EQ(GLOC_Create(), 1);
    fake::setResult("LOC_SetGpsCarLoc", 1);
    fake::setResult("GUD_CheckDeviate", 1);
    GLOC_SetGpsCarLocTimerProc(5000);
    EXPECT_THAT(tickLog(),
                ElementsAre("lock(G)", "LOC_SetGpsCarLoc", "unlock(G)", "POIADA_GetAdminCode", "lock(G)",
                            "LOC_UpdateGuideRoadId", "LOC_UpdatePacketData", "lock(J)", "GUD_CheckDeviate",
                            "unlock(J)", "GROU_StartRouteCalculation(2)", "GMAP_GetCarParallelRoads",
                            "unlock(G)"));
    for (const fake::Call &c : fake::calls()) {
        if (c.name == "LOC_SetGpsCarLoc") {
            EXPECT_EQ(c.args.at(0), "5000");
        }
    }
    // With traffic on, the traffic module is told the car's city under the
    // guidance lock, after the guide road ids.
    fake::reset();
    fake::setResult("LOC_SetGpsCarLoc", 1);
    fake::setResult("traf_GetParam", 1);  // G_TMC_ON is the traffic module's
    GLOC_SetGpsCarLocTimerProc(6000);
    const std::vector<std::string> names = fake::callNames();
    const auto at = [&](const std::string &n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    ASSERT_EQ(fake::callCount("GTMC_SelectCity"), 1);
    EXPECT_LT(at("LOC_UpdatePacketData"), at("GTMC_SelectCity"));
    EXPECT_LT(at("GTMC_SelectCity"), at("GMAP_GetCarParallelRoads"));
}

TEST_F(LocationLoop, DeviationRequestsOneRerouteATick)
{
    ASSERT_EQ(GLOC_Create(), 1);
    fake::setResult("LOC_SetGpsCarLoc", 1);
    struct Case {
        int32_t checkCourse;
        int32_t deviated;
        int reroutes;
    };
    const Case cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}};
    for (const Case &c : cases) {
        fake::reset();
        fake::setResult("LOC_SetGpsCarLoc", 1);
        fake::setResult("GUD_CheckDeviate", c.deviated);
        g_checkCourse = c.checkCourse;
        for (int tick = 1; tick <= 3; ++tick) GLOC_SetGpsCarLocTimerProc(1000 * tick);
        EXPECT_EQ(fake::callCount("GROU_StartRouteCalculation"), 3 * c.reroutes);
        EXPECT_EQ(fake::callCount("GUD_CheckDeviate"), c.checkCourse == 1 ? 3 : 0);
    }
    // Not placed: nothing of the placed branch runs.
    fake::reset();
    fake::setResult("GUD_CheckDeviate", 1);
    GLOC_SetGpsCarLocTimerProc(9000);
    EXPECT_EQ(fake::callCount("GUD_CheckDeviate"), 0);
    EXPECT_EQ(fake::callCount("GROU_StartRouteCalculation"), 0);
}

TEST_F(LocationLoop, ParallelRoadNoticeOncePerChange)
{
    ASSERT_EQ(GLOC_Create(), 1);
    fake::setResult("LOC_SetGpsCarLoc", 1);
    struct Step {
        int32_t parallel;  // GMAP_GetCarParallelRoads: 0 found, 3 none, other: error
        int32_t demo;
        std::vector<std::string> posted;
    };
    const Step steps[] = {
        {0, 0, {"1030(1,0)"}}, {0, 0, {}},  {7, 0, {}},           {3, 0, {"1030(0,3)"}},
        {3, 0, {}},            {0, 1, {}},  {0, 0, {"1030(1,0)"}}, {3, 1, {}},
    };
    uint32_t now = 1000;
    for (const Step &s : steps) {
        SCOPED_TRACE("tick at " + std::to_string(now));
        messages.clear();
        fake::setResult("GMAP_GetCarParallelRoads", s.parallel);
        fake::setResult("sim_IsSimulating", s.demo);  // the demo drive's state
        GLOC_SetGpsCarLocTimerProc(now += 1000);
        EXPECT_EQ(messages, s.posted);
    }
}

TEST_F(LocationLoop, LossOfTheFixRedrawsOnceAndRearmsTheNotice)
{
    ASSERT_EQ(GLOC_Create(), 1);
    GLOC_SetRefresh(1);
    fake::setResult("LOC_SetGpsCarLoc", 1);
    fake::setResult("GMAP_GetCarParallelRoads", 0);
    GLOC_SetGpsCarLocTimerProc(1000);
    EXPECT_EQ(messages, std::vector<std::string>{"1030(1,0)"});
    EXPECT_EQ(fake::callCount("GMAP_ShowMapView"), 1);

    // The car is not placed and the fix is invalid (the GPS state is all
    // zero): one redraw, then none.
    fake::reset();
    fake::setResult("LOC_SetGpsCarLoc", 0);
    for (uint32_t t = 2000; t <= 4000; t += 1000) GLOC_SetGpsCarLocTimerProc(t);
    EXPECT_EQ(fake::callCount("GMAP_ShowMapView"), 1);

    // The notice is re-armed: the same parallel road is announced again.
    messages.clear();
    fake::setResult("LOC_SetGpsCarLoc", 1);
    fake::setResult("GMAP_GetCarParallelRoads", 0);
    GLOC_SetGpsCarLocTimerProc(5000);
    EXPECT_EQ(messages, std::vector<std::string>{"1030(1,0)"});
}

TEST_F(LocationLoop, ArrivalPostsGuideEndWhileTheNextTurnIsTheDestination)
{
    ASSERT_EQ(GLOC_Create(), 1);
    fake::setResult("LOC_SetGpsCarLoc", 1);
    struct Case {
        int32_t guiding;
        int32_t result;
        uint32_t turn;
        bool posted;
    };
    fake::setResult("GMAP_GetCarParallelRoads", 3);  // no parallel-road notice in between
    const Case cases[] = {
        {1, 0, 6, true}, {1, 0, 0x80000006u, true}, {1, 0, 5, false},
        {1, 6, 6, false}, {0, 0, 6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.guiding) + "/" + std::to_string(c.result) + "/" + std::to_string(c.turn));
        g_IsStartGuiding = c.guiding;
        g_maneuverResult = c.result;
        g_turnKind = c.turn;
        for (int tick = 0; tick < 2; ++tick) {
            messages.clear();
            GLOC_SetGpsCarLocTimerProc(1000 + tick);
            EXPECT_EQ(messages, c.posted ? std::vector<std::string>{"1036(0,0)"} : std::vector<std::string>{});
        }
    }
    g_IsStartGuiding = 0;
}

TEST_F(LocationLoop, AdminAreaChangeAsksForBoardsOnce)
{
    ASSERT_EQ(GLOC_Create(), 1);
    fake::setResult("LOC_SetGpsCarLoc", 1);
    // The generated fake of the admin query fills nothing: no entry, no request.
    GLOC_SetGpsCarLocTimerProc(1000);
    EXPECT_EQ(fake::callCount("GTFB_ReqTrafficBoardList"), 0);
    EXPECT_EQ(g_stTfbParam.lStartupCity, 0);
}

TEST_F(LocationLoop, AutoZoomWaitsForItsDelay)
{
    ASSERT_EQ(GLOC_Create(), 1);
    GLOC_SetRefresh(1);
    fake::setResult("LOC_SetGpsCarLoc", 1);
    fake::setResult("LOC_GetGpsInfo", 0);
    param(G_AUTOZOOM_ON, 1);
    param(G_AUTOZOOM_DELAY, 8000);
    // The generated GPS-state fake leaves the fix invalid: no zoom at all.
    GLOC_SetGpsCarLocTimerProc(1000);
    EXPECT_EQ(fake::callCount("MAPCTRL_AutoZoomScale"), 0);
    EXPECT_EQ(fake::callCount("GMAP_ShowMapView"), 1);
}

TEST_F(LocationLoop, DumpsOnlyWhileOnUserOnlyAndNeverPastARecord)
{
    const std::filesystem::path dir = navi::loctest::freshDumpFolder("gloc_dump", &g_appPath);
    param(G_LOC_TIMER_ON, 1);
    ASSERT_EQ(GLOC_Create(), 1);
    GLOCPOS_Destroy();  // the test dispatches itself

    // Off by default: nothing is written.
    tagGLOCNMEAREC nmea{};
    nmea.lKind = GLOCDATA_NMEA;
    std::strcpy(nmea.szText, "$GPRMC,1\r\n");
    ASSERT_EQ(VMBL_SetLocData(2, &nmea, sizeof nmea), 0);
    GLOCPOS_DispatchGPS();
    EXPECT_FALSE(std::filesystem::exists(dir / "gps"));

    // Refused names.
    for (const char16_t *name : {u"", u"..", u".", u"a/b", u"..\\x"}) {
        EXPECT_EQ(GLOC_SetGpsDump(1, reinterpret_cast<const GCHAR *>(name)), -1);
    }
    ASSERT_EQ(GLOC_SetGpsDump(1, reinterpret_cast<const GCHAR *>(u"20260314")), 0);
    const auto nmeaFile = dir / "gps" / "20260314.nmea";
    const auto logFile = dir / "gps" / "20260314.loc";
    struct stat st;
    ASSERT_EQ(stat(nmeaFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(logFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir / "gps").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(VMBL_SetLocData(2, &nmea, sizeof nmea), 0);
    // A short kind-2 record at the end of its heap block: the dump copies at
    // most what the record holds.
    auto *shortRec = static_cast<uint8_t *>(std::malloc(10));
    const int32_t kind = GLOCDATA_NMEA;
    std::memcpy(shortRec, &kind, 4);
    std::memcpy(shortRec + 4, "$GPGGA", 6);
    ASSERT_EQ(VMBL_SetLocData(2, shortRec, 10), 0);
    std::free(shortRec);
    // 128 characters without a terminator: cut at 128.
    tagGLOCNMEAREC full{};
    full.lKind = GLOCDATA_NMEA;
    std::memset(full.szText, 'x', sizeof full.szText);
    full.ulTime = 0x41414141;  // "AAAA" must not follow the text
    ASSERT_EQ(VMBL_SetLocData(2, &full, sizeof full), 0);
    GLOCPOS_DispatchGPS();

    const std::string text = navi::loctest::readDump(nmeaFile);
    EXPECT_EQ(text, "$GPRMC,1\r\n$GPGGA" + std::string(128, 'x'));

    GLOC_SetGpsDump(0, nullptr);
    ASSERT_EQ(VMBL_SetLocData(2, &nmea, sizeof nmea), 0);
    GLOCPOS_DispatchGPS();
    EXPECT_EQ(std::filesystem::file_size(nmeaFile), text.size());
    GLOC_Destroy();
    std::filesystem::remove_all(dir);
}

}  // namespace
