// Threads, locks and semaphores of the platform interface, including the
// engine's worker pattern: a thread that waits on a semaphore for work and is
// stopped by clearing its working flag while it may still be waiting.
#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits for something a thread does; generous so that a loaded machine never
// fails a test, and bounded so that a broken wake-up fails instead of hanging.
bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// State shared with a GPI thread. The thread holds its own reference, so the
// state stays valid for a (detached) thread even when a test gives up on it.
template <class State>
void *shareWithThread(const std::shared_ptr<State> &state) {
    return new std::shared_ptr<State>(state);
}

template <class State>
std::shared_ptr<State> takeShared(void *arg) {
    auto *holder = static_cast<std::shared_ptr<State> *>(arg);
    std::shared_ptr<State> state = *holder;
    delete holder;
    return state;
}

TEST(GpiNullHandleTest, NullHandlesAreIgnored) {
    GPI_Lock(nullptr);
    GPI_UnLock(nullptr);
    GPI_DestroyLock(nullptr);
    EXPECT_EQ(GPI_WaitForSemaphore(nullptr, 0), 0);
    GPI_TriggerSemaphore(nullptr);
    GPI_ResetSemaphore(nullptr);
    GPI_DestroySemaphore(nullptr);
    GPI_DestroyThread(nullptr);
    EXPECT_EQ(GPI_SuspendThread(nullptr), 0);
    EXPECT_EQ(GPI_ResumeThread(nullptr), 0);
    EXPECT_EQ(GPI_SetThreadPriority(nullptr, 0), -1);
}

TEST(GpiLockTest, LockExcludesOtherThreads) {
    GHANDLE lock = GPI_CreateLock();
    ASSERT_NE(lock, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    long counter = 0;  // a plain read-modify-write: loses counts without the lock
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                GPI_Lock(lock);
                counter = counter + 1;
                GPI_UnLock(lock);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    GPI_DestroyLock(lock);
}

// Each case runs a sequence of operations on one semaphore from one thread:
// T trigger, W wait (its result is logged), R reset, D destroy. No wait in
// these sequences can block: each meets a trigger or a destroyed semaphore.
TEST(GpiSemaphoreTest, CountSemantics) {
    struct Case {
        const char *what;
        const char *ops;
        const char *waits;
    };
    const Case cases[] = {
        {"two triggers let exactly two waits through", "TTWWDW", "110"},
        {"triggers made before destroy are still honoured", "TTDWWW", "110"},
        {"triggers after destroy are ignored", "DTW", "0"},
        {"reset keeps the count", "TRWDW", "10"},
        {"a second destroy is harmless", "TDDWW", "10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GHANDLE sem = GPI_CreateSemaphore();
        ASSERT_NE(sem, nullptr);
        std::string waits;
        for (const char *op = c.ops; *op != '\0'; ++op) {
            switch (*op) {
            case 'T': GPI_TriggerSemaphore(sem); break;
            case 'W': waits += std::to_string(GPI_WaitForSemaphore(sem, 0)); break;
            case 'R': GPI_ResetSemaphore(sem); break;
            case 'D': GPI_DestroySemaphore(sem); break;
            }
        }
        EXPECT_EQ(waits, c.waits);
    }
}

TEST(GpiSemaphoreTest, TwoSemaphoresAreDistinct) {
    GHANDLE a = GPI_CreateSemaphore();
    GHANDLE b = GPI_CreateSemaphore();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    GPI_TriggerSemaphore(a);
    GPI_DestroySemaphore(b);
    EXPECT_EQ(GPI_WaitForSemaphore(b, 0), 0);  // a's trigger did not reach b
    EXPECT_EQ(GPI_WaitForSemaphore(a, 0), 1);
    GPI_DestroySemaphore(a);
}

// Blocks `waiters` threads on one semaphore, applies release(), and returns
// the waits' results (sorted).
std::vector<int32_t> blockAndRelease(int waiters, const std::function<void(GHANDLE, std::atomic<int> &)> &release) {
    GHANDLE sem = GPI_CreateSemaphore();
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
    std::vector<int32_t> results(waiters, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i) {
        threads.emplace_back([&, i] {
            ++entered;
            results[i] = GPI_WaitForSemaphore(sem, 0);
            ++finished;
        });
    }
    EXPECT_TRUE(waitUntil([&] { return entered == waiters; }));
    std::this_thread::sleep_for(20ms);  // most likely blocked by now; correct either way
    release(sem, finished);
    for (std::thread &thread : threads) {
        thread.join();
    }
    std::sort(results.begin(), results.end());
    return results;
}

TEST(GpiSemaphoreTest, DestroyWakesEveryBlockedWaiterWithZero) {
    std::vector<int32_t> results =
        blockAndRelease(3, [](GHANDLE sem, std::atomic<int> &) { GPI_DestroySemaphore(sem); });
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 0}));
}

TEST(GpiSemaphoreTest, TriggerWakesExactlyOneBlockedWaiter) {
    std::vector<int32_t> results = blockAndRelease(2, [](GHANDLE sem, std::atomic<int> &finished) {
        GPI_TriggerSemaphore(sem);
        EXPECT_TRUE(waitUntil([&] { return finished == 1; }));
        GPI_DestroySemaphore(sem);  // releases the other one, empty-handed
    });
    EXPECT_EQ(results, (std::vector<int32_t>{0, 1}));
}

TEST(GpiThreadTest, NullEntryGivesNoThread) { EXPECT_EQ(GPI_CreateThread(nullptr, nullptr), nullptr); }

struct EntryProbe {
    std::atomic<uintptr_t> seenArg{0};
    std::atomic<bool> ranElsewhere{false};
    std::thread::id creator;
    std::atomic<bool> done{false};
};

void *probeEntry(void *arg) {
    const auto argValue = reinterpret_cast<uintptr_t>(arg);  // taken before arg is released
    std::shared_ptr<EntryProbe> probe = takeShared<EntryProbe>(arg);
    probe->seenArg = argValue;
    probe->ranElsewhere = std::this_thread::get_id() != probe->creator;
    probe->done = true;
    return nullptr;
}

TEST(GpiThreadTest, CreatedThreadRunsItsEntryWithTheArgument) {
    auto probe = std::make_shared<EntryProbe>();
    probe->creator = std::this_thread::get_id();
    void *arg = shareWithThread(probe);
    GHANDLE thread = GPI_CreateThread(probeEntry, arg);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(waitUntil([&] { return probe->done.load(); }));
    EXPECT_EQ(probe->seenArg.load(), reinterpret_cast<uintptr_t>(arg));
    EXPECT_TRUE(probe->ranElsewhere);
    GPI_DestroyThread(thread);
}

struct BlockedThread {
    GHANDLE sem = GPI_CreateSemaphore();
    std::atomic<bool> waiting{false};
    std::atomic<int32_t> result{-1};
    std::atomic<bool> exited{false};
};

void *blockedEntry(void *arg) {
    std::shared_ptr<BlockedThread> state = takeShared<BlockedThread>(arg);
    state->waiting = true;
    state->result = GPI_WaitForSemaphore(state->sem, 0);
    state->exited = true;
    return nullptr;
}

// The engine clears a worker's flag, triggers its semaphore and destroys the
// handle: the destroy must not wait for the thread, which may still be blocked.
TEST(GpiThreadTest, DestroyReturnsWhileTheThreadIsBlocked) {
    struct Case {
        const char *release;
        int32_t waitResult;
    };
    for (const Case &c : {Case{"trigger", 1}, Case{"destroy", 0}}) {
        SCOPED_TRACE(std::string("released by ") + c.release);
        auto state = std::make_shared<BlockedThread>();
        GHANDLE thread = GPI_CreateThread(blockedEntry, shareWithThread(state));
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(waitUntil([&] { return state->waiting.load(); }));

        std::atomic<bool> destroyReturned{false};
        std::thread destroyer([&] {
            GPI_DestroyThread(thread);
            destroyReturned = true;
        });
        EXPECT_TRUE(waitUntil([&] { return destroyReturned.load(); }));
        EXPECT_FALSE(state->exited);  // nothing released it yet

        if (c.waitResult == 1) {
            GPI_TriggerSemaphore(state->sem);
        }
        GPI_DestroySemaphore(state->sem);
        destroyer.join();  // returns by now even if the destroy had waited
        EXPECT_TRUE(waitUntil([&] { return state->exited.load(); }));
        EXPECT_EQ(state->result, c.waitResult);
    }
}

struct SuspendingThread {
    std::atomic<GHANDLE> self{nullptr};
    std::atomic<bool> suspending{false};
    std::atomic<int32_t> result{-1};
    std::atomic<bool> exited{false};
};

void *suspendingEntry(void *arg) {
    std::shared_ptr<SuspendingThread> state = takeShared<SuspendingThread>(arg);
    waitUntil([&] { return state->self.load() != nullptr; });
    state->suspending = true;
    state->result = GPI_SuspendThread(state->self);
    state->exited = true;
    return nullptr;
}

TEST(GpiThreadTest, SuspendedThreadContinuesOnResume) {
    auto state = std::make_shared<SuspendingThread>();
    GHANDLE thread = GPI_CreateThread(suspendingEntry, shareWithThread(state));
    ASSERT_NE(thread, nullptr);
    state->self = thread;
    ASSERT_TRUE(waitUntil([&] { return state->suspending.load(); }));
    EXPECT_EQ(GPI_ResumeThread(thread), 1);
    EXPECT_TRUE(waitUntil([&] { return state->exited.load(); }));
    EXPECT_EQ(state->result, 1);
    GPI_DestroyThread(thread);
}

TEST(GpiThreadTest, PriorityIsAppliedWithTheThreadsPolicy) {
    int policy = 0;
    sched_param param{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
    if (policy != SCHED_OTHER) {
        GTEST_SKIP() << "expects the default time-sharing policy (inherited by new threads)";
    }
    auto state = std::make_shared<BlockedThread>();
    GHANDLE thread = GPI_CreateThread(blockedEntry, shareWithThread(state));
    ASSERT_NE(thread, nullptr);

    EXPECT_EQ(GPI_SetThreadPriority(thread, 0), 0);
    // Engine priority 1 is scheduling priority 1, which time-sharing refuses:
    // the platform's answer comes back unchanged.
    EXPECT_EQ(GPI_SetThreadPriority(thread, 1), EINVAL);
    EXPECT_EQ(GPI_SetThreadPriority(thread, 5), -1);

    GPI_DestroySemaphore(state->sem);
    GPI_DestroyThread(thread);
    EXPECT_TRUE(waitUntil([&] { return state->exited.load(); }));
}

// ---- The engine's worker pattern ----------------------------------------

constexpr int32_t kJobDoneMessage = 4242;

struct ReceivedMessage {
    int32_t id;
    int32_t wParam;
    int32_t lParam;
    std::thread::id thread;
};

std::mutex g_messagesMutex;
std::vector<ReceivedMessage> g_messages;

void recordMessage(int32_t id, int32_t wParam, int32_t lParam) {
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages.push_back({id, wParam, lParam, std::this_thread::get_id()});
}

std::vector<ReceivedMessage> receivedMessages() {
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    return g_messages;
}

struct Worker {
    GHANDLE sem = GPI_CreateSemaphore();
    std::atomic<bool> working{true};
    std::atomic<int> jobs{0};
    std::atomic<bool> postedSynchronously{true};
    std::atomic<bool> exited{false};
};

// Shaped like the engine's business-module workers.
void *workerEntry(void *arg) {
    std::shared_ptr<Worker> worker = takeShared<Worker>(arg);
    while (worker->working) {
        if (!GPI_WaitForSemaphore(worker->sem, 0)) {
            break;
        }
        if (!worker->working) {
            break;
        }
        const int job = ++worker->jobs;
        GPI_PostMessage(kJobDoneMessage, job, 0);
        if (receivedMessages().size() < static_cast<std::size_t>(job)) {
            worker->postedSynchronously = false;
        }
    }
    worker->exited = true;
    return nullptr;
}

void clearMessages() {
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages.clear();
}

class GpiWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { navi::gpi::resetForTests(); }
    void TearDown() override { navi::gpi::resetForTests(); }
};

TEST_F(GpiWorkerTest, WorkerWakesPerTriggerPostsMessagesAndStopsOnItsFlag) {
    for (const char *stop : {"trigger", "destroy"}) {
        SCOPED_TRACE(std::string("stopped by ") + stop);
        clearMessages();
        GPI_SetMessageCB(recordMessage);
        auto worker = std::make_shared<Worker>();
        // Two requests queued before the worker first waits: both are served.
        GPI_TriggerSemaphore(worker->sem);
        GPI_TriggerSemaphore(worker->sem);
        GHANDLE thread = GPI_CreateThread(workerEntry, shareWithThread(worker));
        ASSERT_NE(thread, nullptr);

        ASSERT_TRUE(waitUntil([] { return receivedMessages().size() == 2; }));
        std::vector<ReceivedMessage> messages = receivedMessages();
        EXPECT_EQ(messages[0].id, kJobDoneMessage);
        EXPECT_EQ(messages[0].wParam, 1);
        EXPECT_EQ(messages[1].wParam, 2);
        EXPECT_NE(messages[0].thread, std::this_thread::get_id());
        EXPECT_EQ(messages[0].thread, messages[1].thread);
        EXPECT_TRUE(worker->postedSynchronously);

        // The engine's clean-up order.
        worker->working = false;
        if (std::string(stop) == "trigger") {
            GPI_TriggerSemaphore(worker->sem);
        }
        GPI_DestroyThread(thread);
        GPI_DestroySemaphore(worker->sem);
        EXPECT_TRUE(waitUntil([&] { return worker->exited.load(); }));
        EXPECT_EQ(worker->jobs, 2);
        EXPECT_EQ(receivedMessages().size(), 2u);
    }
}

}  // namespace
