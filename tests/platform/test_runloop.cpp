// The host main loop: timer order and timing on the virtual clock, callbacks
// that change the timer set, and cross-thread wake-ups on the real clock.
#include "platform/runloop/runloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using navi::platform::RunLoop;
using namespace std::chrono_literals;

constexpr int64_t kStart = RunLoop::kVirtualEpochMs;

// Real-clock runs that should end within milliseconds are cut off after this
// long, so that a missed wake-up fails the test instead of hanging it.
constexpr int64_t kWatchdogMs = 10000;

class VirtualRunLoopTest : public ::testing::Test {
protected:
    RunLoop loop{RunLoop::ClockMode::Virtual};
    std::vector<std::string> log;

    // Logs name with the virtual time since the start.
    RunLoop::Task note(const std::string &name) {
        return [this, name] { log.push_back(name + "@" + std::to_string(loop.nowMs() - kStart)); };
    }
};

TEST_F(VirtualRunLoopTest, AdvanceFiresTimersInDeadlineOrderAtTheirDeadlines) {
    loop.postDelayed(30, note("c"));
    loop.addTimer(10, false, note("a1"));
    loop.postDelayed(10, note("a2"));  // same deadline as a1, made later
    loop.postDelayed(20, [this] {
        note("b")();
        loop.post(note("b-task"));  // runs before the next timer, at b's time
    });
    loop.postDelayed(50, note("late"));

    loop.advance(40);
    EXPECT_EQ(log, (std::vector<std::string>{"a1@10", "a2@10", "b@20", "b-task@20", "c@30"}));
    EXPECT_EQ(loop.nowMs(), kStart + 40);
    EXPECT_EQ(loop.timerCount(), 1u);

    loop.advance(10);
    EXPECT_EQ(log.back(), "late@50");
    EXPECT_EQ(loop.nowMs(), kStart + 50);
}

TEST_F(VirtualRunLoopTest, RepeatingTimerTicksOnItsGridWithPeriodAtLeastOneMs) {
    struct Case {
        int64_t periodMs;
        std::vector<int64_t> advances;
        std::vector<std::string> ticks;
    };
    const Case cases[] = {
        {30, {100, 20}, {"t@30", "t@60", "t@90", "t@120"}},
        {0, {3}, {"t@1", "t@2", "t@3"}},
        {-5, {2}, {"t@1", "t@2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("period " + std::to_string(c.periodMs));
        loop.reset(RunLoop::ClockMode::Virtual);
        log.clear();
        loop.addTimer(c.periodMs, true, note("t"));
        for (int64_t ms : c.advances) {
            loop.advance(ms);
        }
        EXPECT_EQ(log, c.ticks);
    }
}

TEST_F(VirtualRunLoopTest, TimerCancelledFromACallbackNeverFiresAgain) {
    // Cancels itself on its first tick.
    RunLoop::TimerId self = 0;
    bool cancelledInside = false;
    self = loop.addTimer(10, true, [&] {
        note("self")();
        cancelledInside = loop.cancelTimer(self);
    });
    // Cancels a peer that falls due at the same instant, after it.
    RunLoop::TimerId peer = 0;
    loop.addTimer(25, true, [&] {
        note("killer")();
        loop.cancelTimer(peer);
    });
    peer = loop.addTimer(25, true, note("peer"));

    loop.advance(100);
    EXPECT_TRUE(cancelledInside);
    EXPECT_FALSE(loop.cancelTimer(self));
    EXPECT_FALSE(loop.cancelTimer(peer));
    EXPECT_EQ(log, (std::vector<std::string>{"self@10", "killer@25", "killer@50", "killer@75", "killer@100"}));
}

TEST_F(VirtualRunLoopTest, TimersAddedByACallbackFireWithinTheSameAdvance) {
    loop.postDelayed(10, [this] {
        note("first")();
        loop.postDelayed(5, note("added"));
        loop.addTimer(20, true, note("repeating"));
    });
    loop.advance(50);
    EXPECT_EQ(log, (std::vector<std::string>{"first@10", "added@15", "repeating@30", "repeating@50"}));
}

TEST_F(VirtualRunLoopTest, RunUntilIdleRunsDueWorkWithoutMovingTheClock) {
    loop.post(note("a"));
    loop.post([this] {
        note("b")();
        loop.post(note("posted-by-b"));
    });
    loop.postDelayed(0, note("due-now"));
    loop.postDelayed(1, note("later"));

    EXPECT_EQ(loop.runUntilIdle(), 4u);
    EXPECT_EQ(log, (std::vector<std::string>{"a@0", "b@0", "due-now@0", "posted-by-b@0"}));
    EXPECT_EQ(loop.nowMs(), kStart);
    EXPECT_EQ(loop.timerCount(), 1u);
    EXPECT_EQ(loop.pendingTaskCount(), 0u);
}

TEST_F(VirtualRunLoopTest, ResetDropsAllWorkAndNeverReusesTimerIds) {
    RunLoop::TimerId old = loop.addTimer(10, true, note("old"));
    loop.post(note("old-task"));

    loop.reset(RunLoop::ClockMode::Virtual, 5000);
    EXPECT_EQ(loop.nowMs(), 5000);
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.pendingTaskCount(), 0u);

    RunLoop::TimerId fresh = loop.addTimer(10, true, [this] { log.push_back("fresh"); });
    EXPECT_FALSE(loop.cancelTimer(old));  // a stale id must not hit the new timer
    loop.advance(10);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(log, (std::vector<std::string>{"fresh"}));
}

// Destructors of captured objects may use the loop: they must not run while
// the loop holds its lock (that would deadlock).
TEST_F(VirtualRunLoopTest, DroppedCallbacksAreDestroyedOutsideTheLock) {
    struct PostsOnDestruction {
        explicit PostsOnDestruction(RunLoop *target) : loop(target) {}
        ~PostsOnDestruction() { loop->post([] {}); }
        RunLoop *loop;
    };
    auto guard = [this] { return std::make_shared<PostsOnDestruction>(&loop); };

    RunLoop::TimerId id = loop.addTimer(10, true, [g = guard()] {});
    EXPECT_TRUE(loop.cancelTimer(id));
    EXPECT_EQ(loop.pendingTaskCount(), 1u);

    loop.post([g = guard()] {});
    loop.reset(RunLoop::ClockMode::Virtual);
    EXPECT_EQ(loop.pendingTaskCount(), 1u);
}

class RealRunLoopTest : public ::testing::Test {
protected:
    RunLoop loop{RunLoop::ClockMode::Real};
    bool timedOut = false;

    void SetUp() override {
        loop.postDelayed(kWatchdogMs, [this] {
            timedOut = true;
            loop.quit();
        });
    }
};

TEST_F(RealRunLoopTest, PostFromAnotherThreadWakesRun) {
    bool ran = false;
    bool ranOnLoopThread = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);  // let the loop go to sleep first
        loop.post([&] {
            ran = true;
            ranOnLoopThread = loop.isLoopThread();
            loop.quit();
        });
    });
    loop.run();
    worker.join();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ranOnLoopThread);
}

TEST_F(RealRunLoopTest, QuitFromAnotherThreadEndsRun) {
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        loop.quit();
    });
    loop.run();
    worker.join();
    EXPECT_FALSE(timedOut);
}

TEST_F(RealRunLoopTest, RepeatingTimerDrivesRun) {
    int ticks = 0;
    loop.addTimer(5, true, [&] {
        if (++ticks == 3) {
            loop.quit();
        }
    });
    loop.run();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(ticks, 3);
}

// A timer ten periods late fires once; the missed ticks are dropped, not
// delivered in a burst.
TEST_F(RealRunLoopTest, LateRepeatingTimerFiresOnceNotInABurst) {
    int ticks = 0;
    loop.addTimer(10, true, [&] { ++ticks; });
    std::this_thread::sleep_for(100ms);
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 1);
}

TEST_F(RealRunLoopTest, RunUntilWaitsForAWorkerPostedTask) {
    bool done = false;
    std::thread::id ranOn;
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        loop.post([&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
    });
    EXPECT_TRUE(loop.runUntil([&] { return done; }, kWatchdogMs));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(RealRunLoopTest, RunUntilGivesUpWhenThePredicateNeverHolds) {
    EXPECT_FALSE(loop.runUntil([] { return false; }, 30));
    EXPECT_FALSE(timedOut);
}

TEST_F(RealRunLoopTest, PostsFromManyThreadsEachRunOnceOnTheLoopThread) {
    constexpr int kThreads = 4;
    constexpr int kPostsPerThread = 500;
    int ran = 0;  // touched only by the loop thread
    std::atomic<int> offLoop{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kPostsPerThread; ++i) {
                loop.post([&] {
                    ++ran;
                    if (!loop.isLoopThread()) {
                        ++offLoop;
                    }
                });
            }
        });
    }
    EXPECT_TRUE(loop.runUntil([&] { return ran == kThreads * kPostsPerThread; }, kWatchdogMs));
    for (std::thread &poster : posters) {
        poster.join();
    }
    loop.runUntilIdle();
    EXPECT_EQ(ran, kThreads * kPostsPerThread);
    EXPECT_EQ(offLoop.load(), 0);
}

TEST_F(RealRunLoopTest, LoopThreadIsTheOneThatRanItLast) {
    loop.bindToCurrentThread();
    EXPECT_TRUE(loop.isLoopThread());
    bool onWorker = true;
    std::thread([&] { onWorker = loop.isLoopThread(); }).join();
    EXPECT_FALSE(onWorker);

    std::thread([&] {
        loop.runUntilIdle();
        onWorker = loop.isLoopThread();
    }).join();
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(loop.isLoopThread());
}

// Held work: worker threads that hold the virtual clock while they compute a
// result the loop is posted. Every wait here is cut off after kWatchdogMs, and
// a cut-off wait writes to stderr, so a missed wake-up fails instead of hanging.
class HeldClockTest : public VirtualRunLoopTest {
protected:
    void SetUp() override { loop.setMaxHoldWaitMs(kWatchdogMs); }
    void TearDown() override {
        for (std::thread &worker : workers) {
            worker.join();
        }
    }

    // Starts a worker holding the clock (taken here, before the thread runs)
    // that sleeps, posts note(name) and releases.
    void startWorker(const std::string &name, std::chrono::milliseconds delay) {
        loop.holdClock();
        workers.emplace_back([this, name, delay] {
            std::this_thread::sleep_for(delay);
            loop.post(note(name));
            loop.releaseClock();
        });
    }

    std::vector<std::thread> workers;
};

TEST_F(HeldClockTest, AdvanceRunsHeldResultsAtTheirTimeBeforeTimersAndClockMoves) {
    struct Case {
        const char *name;
        int64_t advanceMs;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        // advance(0) still waits for the result, and returns once it ran.
        {"advance 0", 0, {"result@0"}},
        {"advance 1", 1, {"result@0", "timer@1"}},
        {"advance 5", 5, {"result@0", "timer@1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loop.reset(RunLoop::ClockMode::Virtual);
        log.clear();
        loop.postDelayed(1, note("timer"));
        testing::internal::CaptureStderr();
        startWorker("result", 50ms);
        loop.advance(c.advanceMs);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(loop.clockHolds(), 0u);
        EXPECT_EQ(loop.nowMs(), kStart + c.advanceMs);
    }
}

// The post alone wakes the waiting advance: this worker releases only after
// its posted task has run on the loop.
TEST_F(HeldClockTest, APostWakesTheWaitWhileTheHoldStaysOpen) {
    std::promise<void> ran;
    std::future<bool> releasedAfterRun;
    loop.postDelayed(1, note("timer"));
    loop.holdClock();
    std::thread worker([&] {
        std::this_thread::sleep_for(50ms);
        loop.post([&] {
            note("first")();
            ran.set_value();
        });
        const bool inTime = ran.get_future().wait_for(std::chrono::milliseconds(kWatchdogMs)) ==
                            std::future_status::ready;
        std::this_thread::sleep_for(30ms);
        loop.post(note("second"));
        loop.releaseClock();
        EXPECT_TRUE(inTime);
    });
    testing::internal::CaptureStderr();
    loop.advance(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    worker.join();
    EXPECT_EQ(log, (std::vector<std::string>{"first@0", "second@0", "timer@1"}));
}

// The usual case: a timer callback starts the work (and takes the hold) in the
// middle of an advance; the result comes before the later timers.
TEST_F(HeldClockTest, HoldTakenByATimerCallbackDelaysTheLaterTimers) {
    loop.postDelayed(1, [this] { startWorker("result", 50ms); });
    loop.postDelayed(2, note("timer"));
    testing::internal::CaptureStderr();
    loop.advance(10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log, (std::vector<std::string>{"result@1", "timer@2"}));
}

TEST_F(HeldClockTest, NestedHoldsAreAllWaitedFor) {
    loop.postDelayed(1, note("timer"));
    startWorker("a", 20ms);
    startWorker("b", 80ms);
    EXPECT_EQ(loop.clockHolds(), 2u);
    testing::internal::CaptureStderr();
    loop.advance(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log, (std::vector<std::string>{"a@0", "b@0", "timer@1"}));
    EXPECT_EQ(loop.clockHolds(), 0u);
}

TEST_F(HeldClockTest, RunUntilIdleNeverWaits) {
    std::promise<void> go;
    loop.holdClock();
    std::thread worker([&] {
        go.get_future().wait();
        loop.post(note("result"));
        loop.releaseClock();
    });
    loop.post(note("queued"));
    testing::internal::CaptureStderr();
    loop.runUntilIdle();  // would wait for the worker, which waits for us
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log, (std::vector<std::string>{"queued@0"}));
    EXPECT_EQ(loop.clockHolds(), 1u);
    go.set_value();
    worker.join();
    loop.runUntilIdle();
    EXPECT_EQ(log.back(), "result@0");
}

// A ClockHold moved to a worker is released there, once; the moved-from one
// releases nothing. Releases beyond the holds are ignored.
TEST_F(HeldClockTest, ClockHoldReleasesOnceFromAnotherThread) {
    loop.postDelayed(1, note("timer"));
    navi::platform::ClockHold hold(loop);
    {
        navi::platform::ClockHold moved(std::move(hold));
        std::thread worker([this, held = std::move(moved)]() mutable {
            std::this_thread::sleep_for(50ms);
            loop.post(note("result"));
            held.release();
            held.release();
        });
        testing::internal::CaptureStderr();
        loop.advance(1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        worker.join();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"result@0", "timer@1"}));
    EXPECT_EQ(loop.clockHolds(), 0u);

    loop.releaseClock();  // nothing held: ignored, the count does not wrap
    loop.holdClock();
    EXPECT_EQ(loop.clockHolds(), 1u);
    loop.releaseClock();
    EXPECT_EQ(loop.clockHolds(), 0u);
}

// A hold nobody releases is given up after the limit with one line; advance
// then goes on as if released until the holds drop to 0, and a later hold is
// waited for again.
TEST_F(HeldClockTest, AStuckHoldIsGivenUpWithOneLine) {
    loop.setMaxHoldWaitMs(100);
    loop.postDelayed(1, note("a"));
    loop.postDelayed(5, note("b"));
    loop.holdClock();
    testing::internal::CaptureStderr();
    loop.advance(10);
    loop.advance(10);  // still stuck: no second wait, no second line
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, (std::vector<std::string>{"a@1", "b@5"}));
    EXPECT_EQ(loop.nowMs(), kStart + 20);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;

    loop.releaseClock();
    loop.holdClock();
    testing::internal::CaptureStderr();
    loop.advance(1);
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 1) << again;
    loop.releaseClock();
}

TEST(HeldRealClockTest, HoldsChangeNothingOnTheRealClock) {
    RunLoop loop{RunLoop::ClockMode::Real};
    loop.setMaxHoldWaitMs(kWatchdogMs);
    loop.holdClock();
    bool ran = false;
    loop.post([&] { ran = true; });
    // A wait would end only at the limit, with a line on stderr.
    testing::internal::CaptureStderr();
    loop.advance(0);
    loop.runFor(10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(ran);
    EXPECT_EQ(loop.clockHolds(), 1u);
    loop.releaseClock();
}

}  // namespace
