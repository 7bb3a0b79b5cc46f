// Doubles of the engine locks (GPI_Lock, GPI_UnLock) for suites that watch
// which locks their code takes and in which order. Each call passes through
// to the real lock; the doubles keep, per thread, the locks held (by name),
// every lock taken, and, where the suite checks the order, every inversion of
// the engine's order, and they log lock(name) / unlock(name) through the
// recorder for the locks the suite wants in its call log.
//
// This header defines __wrap_GPI_Lock and __wrap_GPI_UnLock: include it in
// exactly one source file of a test linked with -Wl,--wrap=GPI_Lock
// -Wl,--wrap=GPI_UnLock, and call useLockRules from the fixture's SetUp
// (while no other thread takes locks).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::test {

// One engine lock the doubles know.
struct LockSlot {
    int slot;          // in g_stVMBLLock
    const char *name;  // in the held list, the log and the inversions; slots may share a name
    int rank;          // place in the engine's order: lower ranks are taken first
    bool logged;       // taking and releasing it goes into the recorder's log
};

struct LockRules {
    std::vector<LockSlot> slots;
    // Records an inversion whenever a lock is taken while the same thread
    // holds one of the same or a later rank ("G before D").
    bool checkOrder = true;
    // Whether locks outside the table ("other"; "null" for a null handle)
    // go into the recorder's log. They rank after every lock of the table.
    bool logUnlisted = true;
};

// The engine's one lock order for every module: the engine API lock, then
// detour (both slots), traffic (both slots), guidance, journey. POI and the
// main message queue are leaves taken alone and are not listed.
inline LockRules engineLockRules(bool logged = true)
{
    return LockRules{{{GLOCK_API, "A", 0, logged},
                      {GLOCK_DETOUR1, "D", 1, logged},
                      {GLOCK_DETOUR2, "D", 1, logged},
                      {GLOCK_TRAFFIC1, "T", 2, logged},
                      {GLOCK_TRAFFIC2, "T", 2, logged},
                      {GLOCK_GUIDE, "G", 3, logged},
                      {GLOCK_JOURNEY, "J", 4, logged}}};
}

namespace lock_order_detail {
inline std::mutex g_mutex;
inline LockRules g_rules;
inline std::vector<std::string> g_inversions;
inline std::vector<std::string> g_taken;
inline thread_local std::vector<std::string> t_held;

// The name, rank and log flag of a handle under the rules in use.
struct Known {
    std::string name;
    int rank;
    bool logged;
};

inline Known known(GHANDLE lock)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (lock == nullptr) return {"null", INT_MAX, g_rules.logUnlisted};
    for (const LockSlot &s : g_rules.slots) {
        if (lock == g_stVMBLLock[s.slot]) return {s.name, s.rank, s.logged};
    }
    return {"other", INT_MAX, g_rules.logUnlisted};
}

inline int rankOf(const std::string &name)
{
    for (const LockSlot &s : g_rules.slots) {
        if (name == s.name) return s.rank;
    }
    return INT_MAX;
}
}  // namespace lock_order_detail

// The rules of the suite; forgets the inversions and the locks taken so far.
inline void useLockRules(LockRules rules)
{
    using namespace lock_order_detail;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_rules = std::move(rules);
    g_inversions.clear();
    g_taken.clear();
}

// Every lock taken since the rules were set or the list cleared, by name, in
// the order taken (all threads).
inline std::vector<std::string> locksTaken()
{
    std::lock_guard<std::mutex> guard(lock_order_detail::g_mutex);
    return lock_order_detail::g_taken;
}

inline void clearLocksTaken()
{
    std::lock_guard<std::mutex> guard(lock_order_detail::g_mutex);
    lock_order_detail::g_taken.clear();
}

// Whether the calling thread holds a lock of that name.
inline bool lockHeldHere(const std::string &name)
{
    for (const std::string &held : lock_order_detail::t_held) {
        if (held == name) return true;
    }
    return false;
}

// Fails the calling test when any lock was taken against the order.
inline void expectLocksInOrder()
{
    std::lock_guard<std::mutex> guard(lock_order_detail::g_mutex);
    EXPECT_THAT(lock_order_detail::g_inversions, ::testing::ElementsAre()) << "locks taken against the engine's order";
}

}  // namespace navi::test

extern "C" {
void __real_GPI_Lock(GHANDLE lock);
void __real_GPI_UnLock(GHANDLE lock);

void __wrap_GPI_Lock(GHANDLE lock)
{
    using namespace navi::test::lock_order_detail;
    const Known k = known(lock);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (g_rules.checkOrder) {
            for (const std::string &held : t_held) {
                if (rankOf(held) >= k.rank) g_inversions.push_back(held + " before " + k.name);
            }
        }
    }
    __real_GPI_Lock(lock);
    t_held.push_back(k.name);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_taken.push_back(k.name);
    }
    if (k.logged) navi::fake::record("lock", {k.name});
}

void __wrap_GPI_UnLock(GHANDLE lock)
{
    using namespace navi::test::lock_order_detail;
    const Known k = known(lock);
    for (auto it = t_held.begin(); it != t_held.end(); ++it) {
        if (*it == k.name) {
            t_held.erase(it);
            break;
        }
    }
    if (k.logged) navi::fake::record("unlock", {k.name});
    __real_GPI_UnLock(lock);
}
}
