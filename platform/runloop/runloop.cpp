// The host's main loop: posted tasks, timers and the real or virtual clock.
//
// Everything the loop owns (task queue, timer table, clock, quit flag, owner
// thread) sits behind one mutex. Callbacks never run under it: a task or timer
// callback is taken out of (or copied from) the tables under the lock and run
// after the lock is released, so a callback may post, add or cancel timers,
// read the clock or even run the loop again. Objects captured by callbacks are
// likewise destroyed outside the lock, so their destructors may use the loop.
//
// Timers are kept in a map by id; ids only grow, so the id order is the
// creation order and settles ties between equal deadlines. With the tens of
// timers the engine and the application keep, picking the earliest timer by a
// scan is cheaper than maintaining a second ordered index.
#include "platform/runloop/runloop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace navi::platform {

namespace {

// Repeating timers tick at least every millisecond; a zero or negative period
// would otherwise fire without end inside a single advance().
constexpr int64_t kMinPeriodMs = 1;

// Longest delay or period kept as given (about 30 years); longer ones are cut
// to it so that deadlines in microseconds cannot overflow.
constexpr int64_t kMaxDelayMs = int64_t{1} << 40;

// runUntil() looks at its predicate at least this often, because the state it
// waits for may be changed by a worker thread without posting to the loop.
constexpr int64_t kPredicatePollMs = 5;

int64_t wallClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

RunLoop::RunLoop(ClockMode mode) : mode_(mode), virtualNowUs_(kVirtualEpochMs * 1000) {}

RunLoop::~RunLoop() = default;

RunLoop &RunLoop::main() {
    // Never destroyed: detached worker threads may still post to it while the
    // process exits, after static destructors have started.
    static RunLoop *loop = new RunLoop(ClockMode::Real);
    return *loop;
}

void RunLoop::reset(ClockMode mode, int64_t virtualStartMs) {
    std::deque<Task> droppedTasks;
    std::map<TimerId, Timer> droppedTimers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_ = mode;
        virtualNowUs_ = virtualStartMs * 1000;
        droppedTasks.swap(tasks_);
        droppedTimers.swap(timers_);
        quit_ = false;
        ++changes_;
    }
    wake_.notify_all();
    // The dropped callbacks are destroyed here, outside the lock.
}

RunLoop::ClockMode RunLoop::clockMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

int64_t RunLoop::realNowMs() const { return wallClockUs() / 1000; }

int64_t RunLoop::nowMsLocked() const {
    return mode_ == ClockMode::Virtual ? virtualNowUs_ / 1000 : realNowMs();
}

int64_t RunLoop::nowMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nowMsLocked();
}

int64_t RunLoop::nowUs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_ == ClockMode::Virtual ? virtualNowUs_ : wallClockUs();
}

void RunLoop::post(Task task) {
    if (!task) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        ++changes_;
    }
    wake_.notify_all();
}

RunLoop::TimerId RunLoop::scheduleLocked(int64_t deadlineMs, int64_t periodMs, bool repeating, Task callback) {
    TimerId id = nextTimerId_++;
    timers_.emplace(id, Timer{deadlineMs, periodMs, repeating, std::move(callback)});
    ++changes_;
    return id;
}

RunLoop::TimerId RunLoop::postDelayed(int64_t delayMs, Task task) {
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int64_t delay = std::clamp<int64_t>(delayMs, 0, kMaxDelayMs);
        id = scheduleLocked(nowMsLocked() + delay, delay, false, std::move(task));
    }
    wake_.notify_all();
    return id;
}

RunLoop::TimerId RunLoop::addTimer(int64_t periodMs, bool repeating, Task callback) {
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int64_t period = std::clamp(periodMs, kMinPeriodMs, kMaxDelayMs);
        id = scheduleLocked(nowMsLocked() + period, period, repeating, std::move(callback));
    }
    wake_.notify_all();
    return id;
}

bool RunLoop::cancelTimer(TimerId id) {
    Task dropped;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        return false;
    }
    dropped = std::move(it->second.callback);
    timers_.erase(it);
    return true;
}

std::size_t RunLoop::timerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
}

std::size_t RunLoop::pendingTaskCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

int64_t RunLoop::nextDeadlineLocked() const {
    int64_t next = kNoDeadline;
    for (const auto &entry : timers_) {
        next = std::min(next, entry.second.deadlineMs);
    }
    return next;
}

bool RunLoop::runOneDueTimer(int64_t limitMs) {
    Task callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // Strictly earlier only: on equal deadlines the older (lower) id wins.
            if (it->second.deadlineMs <= limitMs &&
                (due == timers_.end() || it->second.deadlineMs < due->second.deadlineMs)) {
                due = it;
            }
        }
        if (due == timers_.end()) {
            return false;
        }
        Timer &timer = due->second;
        if (mode_ == ClockMode::Virtual && timer.deadlineMs * 1000 > virtualNowUs_) {
            virtualNowUs_ = timer.deadlineMs * 1000;
        }
        if (timer.repeating) {
            // Reschedule before the call, so that the callback may cancel the
            // timer. Stay on the timer's own grid, but skip every tick that is
            // already late: a late timer fires once, not in a burst.
            int64_t now = nowMsLocked();
            int64_t next = timer.deadlineMs + timer.periodMs;
            if (next <= now) {
                next += ((now - next) / timer.periodMs + 1) * timer.periodMs;
            }
            timer.deadlineMs = next;
            callback = timer.callback;
        } else {
            callback = std::move(timer.callback);
            timers_.erase(due);
        }
    }
    if (callback) {
        callback();
    }
    return true;
}

std::size_t RunLoop::drainTasks() {
    std::size_t batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch = tasks_.size();
    }
    // Only the tasks queued before the drain started: a task that posts again
    // cannot keep this call from returning.
    std::size_t ran = 0;
    while (ran < batch) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (tasks_.empty()) {
                break;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
    return ran;
}

std::size_t RunLoop::runUntilIdle() {
    bindToCurrentThread();
    // "Due now" is fixed at the start; on the real clock a repeating timer
    // whose callback is slower than its period would otherwise never let go.
    const int64_t limit = nowMs();
    std::size_t total = 0;
    for (;;) {
        std::size_t ran = drainTasks();
        if (runOneDueTimer(limit)) {
            ++ran;
        }
        if (ran == 0) {
            return total;
        }
        total += ran;
    }
}

void RunLoop::advance(int64_t ms) {
    if (clockMode() == ClockMode::Real) {
        runFor(ms);
        return;
    }
    bindToCurrentThread();
    int64_t targetUs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        targetUs = virtualNowUs_ + std::clamp<int64_t>(ms, 0, kMaxDelayMs) * 1000;
    }
    const int64_t targetMs = targetUs / 1000;
    for (;;) {
        // Before every timer, and before the clock moves to the target: the
        // held work's results run at the time they belong to.
        waitForHeldWork();
        if (!runOneDueTimer(targetMs)) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        virtualNowUs_ = std::max(virtualNowUs_, targetUs);
    }
    runUntilIdle();
}

void RunLoop::holdClock() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++holds_;
}

void RunLoop::releaseClock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (holds_ == 0) {
            return;  // more releases than holds: nothing to undo
        }
        if (--holds_ == 0) {
            holdsGivenUp_ = false;
        }
        ++changes_;
    }
    wake_.notify_all();
}

std::size_t RunLoop::clockHolds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holds_;
}

void RunLoop::setMaxHoldWaitMs(int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    maxHoldWaitMs_ = std::max<int64_t>(ms, 0);
}

void RunLoop::waitForHeldWork() {
    for (;;) {
        while (drainTasks() > 0) {
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // A worker posts its result before it releases: once the holds are
        // seen at 0, every result is already queued and runs first.
        if (!tasks_.empty()) {
            continue;
        }
        if (mode_ != ClockMode::Virtual || holds_ == 0 || holdsGivenUp_) {
            return;
        }
        // Each wait is for the next post or release; only a wait in which
        // neither comes within the limit gives the holds up.
        const bool woken = wake_.wait_for(lock, std::chrono::milliseconds(maxHoldWaitMs_), [&] {
            return !tasks_.empty() || holds_ == 0 || mode_ != ClockMode::Virtual;
        });
        if (!woken) {
            holdsGivenUp_ = true;
            std::fprintf(stderr, "RunLoop: gave up waiting for held work after %lld ms (%zu hold(s) open)\n",
                         static_cast<long long>(maxHoldWaitMs_), holds_);
        }
    }
}

void RunLoop::runUntilQuitOr(int64_t endMs) {
    bindToCurrentThread();
    for (;;) {
        runUntilIdle();
        std::unique_lock<std::mutex> lock(mutex_);
        if (quit_) {
            quit_ = false;
            return;
        }
        if (!tasks_.empty()) {
            continue;
        }
        const int64_t now = nowMsLocked();
        if (now >= endMs) {
            return;
        }
        int64_t wakeAt = endMs;
        if (mode_ == ClockMode::Real) {
            wakeAt = std::min(wakeAt, nextDeadlineLocked());
        }
        if (wakeAt <= now) {
            continue;  // a timer is due
        }
        const uint64_t seen = changes_;
        auto changed = [&] { return quit_ || !tasks_.empty() || changes_ != seen; };
        if (wakeAt == kNoDeadline) {
            wake_.wait(lock, changed);
        } else {
            wake_.wait_for(lock, std::chrono::milliseconds(wakeAt - now), changed);
        }
    }
}

void RunLoop::run() { runUntilQuitOr(kNoDeadline); }

void RunLoop::runFor(int64_t ms) {
    if (clockMode() == ClockMode::Virtual) {
        advance(ms);
        return;
    }
    runUntilQuitOr(realNowMs() + std::clamp<int64_t>(ms, 0, kMaxDelayMs));
}

void RunLoop::quit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        ++changes_;
    }
    wake_.notify_all();
}

bool RunLoop::runUntil(const std::function<bool()> &pred, int64_t realTimeoutMs) {
    using Clock = std::chrono::steady_clock;
    bindToCurrentThread();
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(std::clamp<int64_t>(realTimeoutMs, 0, kMaxDelayMs));
    for (;;) {
        if (pred()) {
            return true;
        }
        runUntilIdle();
        if (pred()) {
            return true;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!tasks_.empty()) {
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            lock.unlock();
            return pred();
        }
        int64_t waitMs = kPredicatePollMs;
        if (mode_ == ClockMode::Real) {
            waitMs = std::min(waitMs, nextDeadlineLocked() - nowMsLocked());
        }
        if (waitMs <= 0) {
            continue;  // a timer is due
        }
        const auto wait = std::min<Clock::duration>(end - now, std::chrono::milliseconds(waitMs));
        const uint64_t seen = changes_;
        wake_.wait_for(lock, wait, [&] { return !tasks_.empty() || changes_ != seen; });
    }
}

bool RunLoop::isLoopThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return owner_ == std::this_thread::get_id();
}

void RunLoop::bindToCurrentThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = std::this_thread::get_id();
}

}  // namespace navi::platform
