// Engine timers on the main loop, driven by the virtual clock: id allocation,
// the 50-timer limit, the time handed to callbacks, and timers destroyed by
// callbacks (their own, or another timer's due at the same instant).
#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "platform/runloop/runloop.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using navi::platform::RunLoop;

// (which callback, the time it received)
using Tick = std::pair<int, uint32_t>;
// The callbacks receive nothing but the time, so they log here. The vector's order is the firing
// order, and it outlives a test, which is why SetUp clears it.
std::vector<Tick> g_ticks;

// Each N is a separate function, so a tick tells which callback ran, not which timer id fired.
template <int N>
void recordTick(uint32_t nowMs) {
    g_ticks.push_back({N, nowMs});
}

// The time a callback receives, offset ms from the start of the virtual clock.
uint32_t tickAt(int64_t offsetMs, int64_t startMs = RunLoop::kVirtualEpochMs) {
    // The cast keeps the sum modulo 2^32: a start of 0xFFFFFFF0 plus 20 gives 4.
    return static_cast<uint32_t>(startMs + offsetMs);
}

class GpiTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
        // The tests call advance() from this thread, so the loop is bound to it before any timer
        // exists.
        RunLoop::main().bindToCurrentThread();
        navi::gpi::resetForTests();
        g_ticks.clear();
    }
    void TearDown() override {
        navi::gpi::resetForTests();
        RunLoop::main().reset(RunLoop::ClockMode::Virtual);
    }
};

TEST_F(GpiTimerTest, IdsTakeTheLowestFreeSlot) {
    EXPECT_EQ(GPI_CreateTimer(100, recordTick<1>), 1);
    EXPECT_EQ(GPI_CreateTimer(100, recordTick<1>), 2);
    EXPECT_EQ(GPI_CreateTimer(100, recordTick<1>), 3);
    // With 1 and 3 still live, the next creation fills the gap at 2 and the one after skips to 4.
    GPI_DestroyTimer(2);
    EXPECT_EQ(GPI_CreateTimer(100, recordTick<1>), 2);
    EXPECT_EQ(GPI_CreateTimer(100, recordTick<1>), 4);
    EXPECT_EQ(navi::gpi::liveTimerCount(), 4);
}

TEST_F(GpiTimerTest, FiftyFirstTimerIsRefusedUntilOneIsDestroyed) {
    for (int32_t id = 1; id <= GPI_MAX_TIMERS; ++id) {
        ASSERT_EQ(GPI_CreateTimer(10, recordTick<1>), id);
    }
    EXPECT_EQ(GPI_CreateTimer(10, recordTick<2>), 0);
    EXPECT_EQ(navi::gpi::liveTimerCount(), GPI_MAX_TIMERS);

    // One destroyed timer makes room for exactly one more: id 17 is handed out again, and the next
    // request gets 0, the refusal value.
    GPI_DestroyTimer(17);
    EXPECT_EQ(GPI_CreateTimer(10, recordTick<2>), 17);
    EXPECT_EQ(GPI_CreateTimer(10, recordTick<2>), 0);
    // Counting in the loop itself shows that refused requests leave no stray timer behind.
    EXPECT_EQ(RunLoop::main().timerCount(), static_cast<std::size_t>(GPI_MAX_TIMERS));
}

TEST_F(GpiTimerTest, DestroyingAnIdThatIsNotLiveChangesNothing) {
    ASSERT_EQ(GPI_CreateTimer(10, recordTick<1>), 1);
    ASSERT_EQ(GPI_CreateTimer(10, recordTick<2>), 2);
    GPI_DestroyTimer(2);
    // Only id 1 is live here. The list holds the refusal value 0, the just destroyed 2, the never
    // issued 3, both sides of the upper limit and the extremes of the type.
    for (int32_t id : {-1, 0, 2, 3, GPI_MAX_TIMERS, GPI_MAX_TIMERS + 1, INT32_MIN, INT32_MAX}) {
        GPI_DestroyTimer(id);
    }
    EXPECT_EQ(navi::gpi::liveTimerCount(), 1);
    RunLoop::main().advance(10);
    EXPECT_EQ(g_ticks, (std::vector<Tick>{{1, tickAt(10)}}));
}

TEST_F(GpiTimerTest, IntervalIsThePeriodInSeconds) {
    const std::pair<int32_t, float> cases[] = {{30, 0.03f}, {1, 0.001f}, {1000, 1.0f}, {45000, 45.0f}};
    for (const auto &[periodMs, seconds] : cases) {
        int32_t id = GPI_CreateTimer(periodMs, recordTick<1>);
        // EXPECT_EQ compares floats without tolerance, so the interval must be the very float the
        // literal denotes.
        EXPECT_EQ(navi::gpi::timerInterval(id), seconds) << periodMs << " ms";
        GPI_DestroyTimer(id);
        EXPECT_EQ(navi::gpi::timerInterval(id), 0.0f);
    }
}

// The callbacks get the loop's time in ms, cut to its low 32 bits: the virtual
// epoch lies far above 2^32 ms, and a start just below 2^32 makes it wrap.
TEST_F(GpiTimerTest, CallbacksGetTheLoopTimeAtTheirDeadlines) {
    for (int64_t start : {RunLoop::kVirtualEpochMs, int64_t{0xFFFFFFF0}}) {
        SCOPED_TRACE("start " + std::to_string(start));
        RunLoop::main().reset(RunLoop::ClockMode::Virtual, start);
        navi::gpi::resetForTests();
        g_ticks.clear();
        GPI_CreateTimer(20, recordTick<1>);
        GPI_CreateTimer(30, recordTick<2>);
        // A single advance spans several deadlines, and each tick must carry its own deadline
        // rather than the final time, 60.
        RunLoop::main().advance(60);
        EXPECT_EQ(g_ticks, (std::vector<Tick>{{1, tickAt(20, start)},
                                              {2, tickAt(30, start)},
                                              {1, tickAt(40, start)},
                                              {1, tickAt(60, start)},  // same instant: older timer first
                                              {2, tickAt(60, start)}}));
    }
    // g_ticks still holds the second pass, whose entry 2 is the 40 ms tick. The start lies 16
    // below 2^32, so 40 - 16 = 24; the literal checks the wrap without relying on tickAt.
    EXPECT_EQ(g_ticks[2].second, 24u);  // 0xFFFFFFF0 + 40 wrapped
}

TEST_F(GpiTimerTest, DestroyedTimerNeverFiresAgain) {
    int32_t id = GPI_CreateTimer(10, recordTick<1>);
    // Stops halfway through the third period, so the timer is destroyed with its tick at 30 still
    // to come.
    RunLoop::main().advance(25);
    GPI_DestroyTimer(id);
    RunLoop::main().advance(100);
    EXPECT_EQ(g_ticks, (std::vector<Tick>{{1, tickAt(10)}, {1, tickAt(20)}}));
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

// Callbacks take no context, so the ids they act on are globals. SetUp does not reset them; a test
// must assign g_victim or g_self before it advances the clock.
int32_t g_victim = 0;
int32_t g_self = 0;
int32_t g_reused = 0;

void destroyVictim(uint32_t nowMs) {
    recordTick<1>(nowMs);
    GPI_DestroyTimer(g_victim);
}

void destroySelf(uint32_t nowMs) {
    recordTick<1>(nowMs);
    GPI_DestroyTimer(g_self);
}

void destroyVictimAndReuseItsSlot(uint32_t nowMs) {
    recordTick<1>(nowMs);
    GPI_DestroyTimer(g_victim);
    // Created right after the destroy, so the lowest free slot is the victim's.
    g_reused = GPI_CreateTimer(50, recordTick<3>);
}

TEST_F(GpiTimerTest, TimerDestroyedByAnotherCallbackAtTheSameInstantDoesNotFire) {
    GPI_CreateTimer(50, destroyVictim);
    g_victim = GPI_CreateTimer(50, recordTick<2>);  // due together, runs second
    RunLoop::main().advance(100);
    // The tick at 100 destroys the victim's id a second time, which must leave the surviving timer
    // alone.
    EXPECT_EQ(g_ticks, (std::vector<Tick>{{1, tickAt(50)}, {1, tickAt(100)}}));
    EXPECT_EQ(navi::gpi::liveTimerCount(), 1);
}

TEST_F(GpiTimerTest, TimerThatDestroysItselfFiresOnce) {
    g_self = GPI_CreateTimer(10, destroySelf);
    RunLoop::main().advance(100);
    EXPECT_EQ(g_ticks, (std::vector<Tick>{{1, tickAt(10)}}));
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
}

// The new timer gets the victim's id, but it is a new timer: it neither
// inherits the victim's pending tick nor fires before its own period.
TEST_F(GpiTimerTest, SlotReusedByACallbackStartsAFreshTimer) {
    GPI_CreateTimer(50, destroyVictimAndReuseItsSlot);
    g_victim = GPI_CreateTimer(50, recordTick<2>);
    RunLoop::main().advance(50);
    EXPECT_EQ(g_reused, g_victim);
    // Timer 1 must go before the clock moves on. Being older, it would run first at 100 and
    // destroy g_victim again, an id that now belongs to the new timer, before callback 3 could
    // fire.
    GPI_DestroyTimer(1);
    RunLoop::main().advance(50);
    EXPECT_EQ(g_ticks, (std::vector<Tick>{{1, tickAt(50)}, {3, tickAt(100)}}));
}

TEST_F(GpiTimerTest, TraceSeesEachTickJustBeforeItsCallback) {
    std::vector<std::string> log;
    navi::gpi::setTimerTrace([&](int32_t id, uint32_t nowMs) {
        // Unsigned subtraction turns the truncated time back into an offset from the start, 15 or
        // 30 here.
        log.push_back("trace " + std::to_string(id) + " " + std::to_string(nowMs - tickAt(0)));
    });
    GPI_CreateTimer(10, nullptr);  // id 1: a timer without a callback does nothing
    GPI_CreateTimer(15, recordTick<1>);
    RunLoop::main().advance(30);
    EXPECT_EQ(log, (std::vector<std::string>{"trace 2 15", "trace 2 30"}));
    EXPECT_EQ(g_ticks, (std::vector<Tick>{{1, tickAt(15)}, {1, tickAt(30)}}));
    EXPECT_EQ(navi::gpi::liveTimerCount(), 2);
}

std::thread::id g_tickThread;

void recordTickThread(uint32_t nowMs) {
    recordTick<1>(nowMs);
    g_tickThread = std::this_thread::get_id();
}

TEST_F(GpiTimerTest, TimerMadeOnAnotherThreadFiresOnTheLoopThread) {
    int32_t id = 0;
    // The immediate join guarantees that id is written and the timer exists before this thread
    // goes on.
    std::thread([&] { id = GPI_CreateTimer(10, recordTickThread); }).join();
    EXPECT_EQ(id, 1);
    RunLoop::main().advance(10);
    EXPECT_EQ(g_ticks, (std::vector<Tick>{{1, tickAt(10)}}));
    EXPECT_EQ(g_tickThread, std::this_thread::get_id());
}

TEST_F(GpiTimerTest, ResetForTestsDestroysEveryTimer) {
    GPI_CreateTimer(10, recordTick<1>);
    GPI_CreateTimer(20, recordTick<2>);
    navi::gpi::resetForTests();
    EXPECT_EQ(navi::gpi::liveTimerCount(), 0);
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
    RunLoop::main().advance(100);
    EXPECT_TRUE(g_ticks.empty());
    // Getting id 1 again shows that the slots were freed too, not just the loop's timers.
    EXPECT_EQ(GPI_CreateTimer(10, recordTick<1>), 1);
}

}  // namespace
