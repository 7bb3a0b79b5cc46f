// The host's main loop: posted tasks, timers in milliseconds and a clock.
//
// One loop, RunLoop::main(), stands in for the phone's main run loop. The
// engine's platform timers, the application's timers and delayed calls all run
// on it, one at a time, on the thread that runs the loop. Any thread may post a
// task to it; network completions are delivered through such posts.
//
// The clock is either real (wall clock, the loop sleeps until the next timer)
// or virtual (for tests): time only moves through advance(), which fires the
// timers that fall due in deadline order, so timer-driven code runs
// deterministically and fast.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace navi::platform {

class RunLoop {
public:
    enum class ClockMode { Real, Virtual };
    using Task = std::function<void()>;
    using TimerId = uint64_t;

    // Start of the virtual clock: 2026-01-01 00:00:00 UTC in ms since the epoch.
    static constexpr int64_t kVirtualEpochMs = 1767225600000;

    explicit RunLoop(ClockMode mode = ClockMode::Real);
    ~RunLoop();
    RunLoop(const RunLoop &) = delete;
    RunLoop &operator=(const RunLoop &) = delete;

    // The process-wide main loop. It starts with a real clock, bound to the
    // first thread that runs it.
    static RunLoop &main();

    // Switches the clock. Drops every timer and posted task: call it only
    // between runs (tests do it in their set-up).
    void reset(ClockMode mode, int64_t virtualStartMs = kVirtualEpochMs);
    ClockMode clockMode() const;

    // Milliseconds / microseconds since the epoch on this loop's clock.
    int64_t nowMs() const;
    int64_t nowUs() const;

    // Runs task on the loop thread. Safe from any thread.
    void post(Task task);
    // Runs task once, delayMs from now. Safe from any thread.
    TimerId postDelayed(int64_t delayMs, Task task);

    // A timer that fires every periodMs (at least 1 ms). Repeating timers do
    // not catch up: when a tick is late, the missed ticks are skipped.
    // Safe from any thread; the callback always runs on the loop thread.
    TimerId addTimer(int64_t periodMs, bool repeating, Task callback);
    // Removes a timer; false when it does not exist (any more).
    bool cancelTimer(TimerId id);
    std::size_t timerCount() const;
    std::size_t pendingTaskCount() const;

    // Runs until quit(). Real clock only (on the virtual clock it serves
    // posted tasks and the timers due now, and never moves the clock).
    void run();
    // Real clock: runs for ms of wall time. Virtual clock: advance(ms).
    void runFor(int64_t ms);
    // Ends run() / runFor(); safe from any thread. A quit() made while
    // nothing runs ends the next run() / runFor() at once.
    void quit();

    // Runs the posted tasks and the timers due now, without moving the clock,
    // until there is nothing left to do. Returns how many callbacks ran.
    std::size_t runUntilIdle();
    // Virtual clock only: moves the clock forward by ms, firing every timer
    // that falls due in deadline order (with the clock set to its deadline),
    // and running posted tasks between them. Ends with the clock at start + ms.
    // On the real clock it is runFor(ms).
    void advance(int64_t ms);
    // Runs posted tasks (and, on the real clock, due timers) until pred()
    // holds or realTimeoutMs of wall time pass; for waiting on worker threads.
    // Returns pred().
    bool runUntil(const std::function<bool()> &pred, int64_t realTimeoutMs);

    // Held work: a worker thread whose result the loop will be posted (a
    // speech synthesis) holds the clock while it runs. On the virtual clock,
    // advance() then waits (wall time) for a post or the release before it
    // runs a timer or moves the clock, so a virtual-clock run is the same on
    // a loaded machine. runUntilIdle() never waits. A hold left open longer
    // than kMaxHoldWaitMs of waiting is given up with one line on stderr. On
    // the real clock holds change nothing. Safe from any thread.
    static constexpr int64_t kMaxHoldWaitMs = 120000;
    // A release without an open hold is ignored; reset() keeps the holds (a
    // worker may still release).
    void holdClock();
    void releaseClock();
    std::size_t clockHolds() const;
    // Tests shorten the give-up limit (milliseconds of wall time).
    void setMaxHoldWaitMs(int64_t ms);

    // True on the thread that last ran this loop (or bound it).
    bool isLoopThread() const;
    void bindToCurrentThread();

private:
    struct Timer {
        int64_t deadlineMs;
        int64_t periodMs;
        bool repeating;
        Task callback;
    };

    // Fires the earliest timer whose deadline is at most limitMs (ties: the
    // older timer first). On the virtual clock the clock moves to its deadline.
    bool runOneDueTimer(int64_t nowMs);
    // Runs the tasks that were queued when it started; returns how many ran.
    std::size_t drainTasks();
    int64_t realNowMs() const;
    // Earliest timer deadline, or kNoDeadline when there is no timer.
    int64_t nextDeadlineLocked() const;
    int64_t nowMsLocked() const;
    TimerId scheduleLocked(int64_t deadlineMs, int64_t periodMs, bool repeating, Task callback);
    // The body of run() / runFor(): serves tasks and timers until quit() or
    // until the clock reaches endMs.
    void runUntilQuitOr(int64_t endMs);
    // Virtual clock: runs the posted tasks and, while the clock is held,
    // waits for the next post or release, until no hold is open (or the wait
    // is given up). Returns at once on the real clock.
    void waitForHeldWork();

    static constexpr int64_t kNoDeadline = INT64_MAX;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    ClockMode mode_;
    int64_t virtualNowUs_;
    std::deque<Task> tasks_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimerId_ = 1;
    bool quit_ = false;
    std::thread::id owner_;
    // Bumped on every change a sleeping loop must notice (new task or timer,
    // quit, reset); the waits use it as their wake-up condition.
    uint64_t changes_ = 0;
    // Open clock holds, and whether the wait for them was given up (cleared
    // when they next drop to 0).
    std::size_t holds_ = 0;
    bool holdsGivenUp_ = false;
    int64_t maxHoldWaitMs_ = kMaxHoldWaitMs;
};

// Holds loop's clock for its lifetime.
class ClockHold {
public:
    explicit ClockHold(RunLoop &loop) : loop_(&loop) { loop_->holdClock(); }
    ~ClockHold() { release(); }
    ClockHold(ClockHold &&other) noexcept : loop_(other.loop_) { other.loop_ = nullptr; }
    ClockHold(const ClockHold &) = delete;
    ClockHold &operator=(const ClockHold &) = delete;
    ClockHold &operator=(ClockHold &&) = delete;
    // Releases early; the destructor then does nothing.
    void release()
    {
        if (loop_ != nullptr) loop_->releaseClock();
        loop_ = nullptr;
    }

private:
    RunLoop *loop_;
};

}  // namespace navi::platform
