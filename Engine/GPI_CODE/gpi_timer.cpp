// Engine timers on the host's main loop.
//
// All periodic work of the engine (main-message timer, car location and
// guidance, map animations, demo drives, traffic updates, day/night) runs on
// timers made here. Each is a repeating timer of RunLoop::main(), so every
// engine timer callback runs on the main loop thread, one at a time.
//
// The engine knows a timer by its id, slot + 1 in a table of GPI_MAX_TIMERS
// slots; the lowest free slot is taken, so ids are reused. Each use of a slot
// gets a serial number that its loop timer carries: a tick of a timer that has
// been destroyed (even by another callback due at the same instant, or from
// another thread while the tick was being dispatched) finds a different serial
// or an empty slot and does nothing.
#include "Engine/frame/api/gpi.h"
#include "Engine/GPI_CODE/gpi_host.h"
#include "platform/runloop/runloop.h"

#include <mutex>
#include <vector>

using navi::platform::RunLoop;

namespace {

// Milliseconds per second, for the interval the platform timer is given.
constexpr float kMsPerSecond = 1000.0f;

struct TimerSlot {
    bool live = false;
    uint64_t serial = 0;  // which use of the slot this is
    GPI_TIMERPROC callback = nullptr;
    float intervalSeconds = 0.0f;
    RunLoop::TimerId loopTimer = 0;
};

struct TimerTable {
    std::mutex mutex;  // never held while an engine callback or hook runs
    TimerSlot slots[GPI_MAX_TIMERS];
    int liveCount = 0;
    uint64_t nextSerial = 1;
    std::function<void(int32_t, uint32_t)> trace;
};

TimerTable &timerTable() {
    // Never destroyed: loop callbacks may still reach it while the process exits.
    static TimerTable *table = new TimerTable;
    return *table;
}

bool isTimerId(int32_t id) { return id >= 1 && id <= GPI_MAX_TIMERS; }

// One tick of the loop timer that serves slot index with the given serial.
void timerTick(int index, uint64_t serial) {
    TimerTable &table = timerTable();
    GPI_TIMERPROC callback;
    std::function<void(int32_t, uint32_t)> trace;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        const TimerSlot &slot = table.slots[index];
        if (!slot.live || slot.serial != serial || slot.callback == nullptr) {
            return;
        }
        callback = slot.callback;
        trace = table.trace;
    }
    // Milliseconds since the epoch on the loop's clock, low 32 bits: the engine
    // only takes differences of these values.
    const uint32_t nowMs = static_cast<uint32_t>(RunLoop::main().nowMs());
    if (trace) {
        trace(index + 1, nowMs);
    }
    callback(nowMs);
}

}  // namespace

extern "C" {

/* A repeating timer of periodMs on the main loop calling callback(nowMs).
 * Returns its id (the lowest free of 1..GPI_MAX_TIMERS), or 0 when all are
 * live. A null callback gives a timer that does nothing. Normally called on
 * the main loop thread; safe from any thread. */
int32_t GPI_CreateTimer(int32_t periodMs, GPI_TIMERPROC callback) {
    TimerTable &table = timerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.liveCount >= GPI_MAX_TIMERS) {
        return 0;
    }
    int index = 0;
    while (table.slots[index].live) {
        ++index;
    }
    const uint64_t serial = table.nextSerial++;
    RunLoop::TimerId loopTimer;
    try {
        loopTimer = RunLoop::main().addTimer(periodMs, true, [index, serial] { timerTick(index, serial); });
    } catch (...) {
        return 0;
    }
    TimerSlot &slot = table.slots[index];
    slot.live = true;
    slot.serial = serial;
    slot.callback = callback;
    slot.intervalSeconds = static_cast<float>(periodMs) / kMsPerSecond;
    slot.loopTimer = loopTimer;
    ++table.liveCount;
    return index + 1;
}

/* Stops the timer for good; it never fires again, also when destroyed by a
 * callback due at the same instant. Ids that are not live (0, -1, out of
 * range, already destroyed) are ignored. */
void GPI_DestroyTimer(int32_t id) {
    if (!isTimerId(id)) {
        return;
    }
    TimerTable &table = timerTable();
    RunLoop::TimerId loopTimer;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        TimerSlot &slot = table.slots[id - 1];
        if (!slot.live) {
            return;
        }
        loopTimer = slot.loopTimer;
        slot = TimerSlot{};
        --table.liveCount;
    }
    RunLoop::main().cancelTimer(loopTimer);
}

/* The main loop's clock: the wall clock, or a test's virtual clock. */
int64_t GPI_GetTimeMs(void) { return RunLoop::main().nowMs(); }

/* Hooks of the interface that this host has no use for: accepted and ignored. */
void GPI_SetCreateTimerCB(GPI_TIMERHOOK hook) { (void)hook; }

void GPI_SetDestroyTimerCB(GPI_TIMERHOOK hook) { (void)hook; }

}  // extern "C"

namespace navi::gpi {

void setTimerTrace(std::function<void(int32_t id, uint32_t nowMs)> trace) {
    TimerTable &table = timerTable();
    std::function<void(int32_t, uint32_t)> old;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(table.mutex);
    old = std::move(table.trace);
    table.trace = std::move(trace);
}

float timerInterval(int32_t id) {
    if (!isTimerId(id)) {
        return 0.0f;
    }
    TimerTable &table = timerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const TimerSlot &slot = table.slots[id - 1];
    return slot.live ? slot.intervalSeconds : 0.0f;
}

int liveTimerCount() {
    TimerTable &table = timerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.liveCount;
}

namespace detail {

void resetTimers() {
    TimerTable &table = timerTable();
    std::vector<RunLoop::TimerId> loopTimers;
    std::function<void(int32_t, uint32_t)> oldTrace;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        for (TimerSlot &slot : table.slots) {
            if (slot.live) {
                loopTimers.push_back(slot.loopTimer);
            }
            slot = TimerSlot{};
        }
        table.liveCount = 0;
        oldTrace = std::move(table.trace);
        table.trace = nullptr;
    }
    for (RunLoop::TimerId loopTimer : loopTimers) {
        RunLoop::main().cancelTimer(loopTimer);
    }
}

}  // namespace detail

}  // namespace navi::gpi
