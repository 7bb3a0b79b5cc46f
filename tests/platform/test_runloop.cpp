// The host main loop: timer order and timing on the virtual clock, callbacks
// that change the timer set, and cross-thread wake-ups on the real clock.
#include "platform/runloop/runloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
