// Threads, locks, counting semaphores and sleeping for the engine.
//
// The engine's worker modules (POI, route, secondary POI, user POI, position
// replay, guidance) each run one thread that waits on a semaphore for work and
// use locks to share state with the main loop thread. All of it is POSIX
// threads underneath.
//
// Semaphores are process-private objects (a mutex, a condition variable, a
// count and a destroyed flag), never named system semaphores: a name that
// another local process can guess could be pre-created to disturb the workers.
// The engine destroys a worker's semaphore while the worker may still be
// waiting on it, or about to wait, so a semaphore object is never freed: a
// destroyed one wakes its waiters with a failed wait and is kept, reachable, in
// a process-wide list. Each costs a few dozen bytes, and the engine makes a
// handful per start-up.
#include "Engine/frame/api/gpi.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// ---- Locks ----------------------------------------------------------------

struct GpiLock {
    pthread_mutex_t mutex;
};

// ---- Semaphores -----------------------------------------------------------

struct GpiSemaphore {
    std::mutex mutex;
    std::condition_variable posted;
    uint64_t count = 0;      // triggers not yet taken by a wait
    bool destroyed = false;  // set once by destroy; later triggers are ignored
};

// Destroyed semaphores, kept so that a thread still inside (or about to call)
// a wait never touches freed memory. The list itself is never destroyed, so
// there is no ordering problem with static destructors at exit either.
struct RetiredSemaphores {
    std::mutex mutex;
    std::vector<GpiSemaphore *> list;
};

RetiredSemaphores &retiredSemaphores() {
    static RetiredSemaphores *retired = new RetiredSemaphores;
    return *retired;
}

GpiSemaphore *newSemaphore() {
    try {
        return new GpiSemaphore;
    } catch (...) {
        return nullptr;
    }
}

void retireSemaphore(GpiSemaphore *sem) {
    {
        std::lock_guard<std::mutex> lock(sem->mutex);
        if (sem->destroyed) {
            return;  // already retired
        }
        sem->destroyed = true;
    }
    sem->posted.notify_all();
    RetiredSemaphores &retired = retiredSemaphores();
    std::lock_guard<std::mutex> lock(retired.mutex);
    try {
        retired.list.push_back(sem);
    } catch (...) {
        // Out of memory: the object simply stays unreferenced. Still never freed.
    }
}

int32_t waitSemaphore(GpiSemaphore *sem) {
    std::unique_lock<std::mutex> lock(sem->mutex);
    sem->posted.wait(lock, [sem] { return sem->count > 0 || sem->destroyed; });
    // Triggers made before the destroy are still honoured.
    if (sem->count > 0) {
        --sem->count;
        return 1;
    }
    return 0;
}

void triggerSemaphore(GpiSemaphore *sem) {
    {
        std::lock_guard<std::mutex> lock(sem->mutex);
        if (sem->destroyed) {
            return;
        }
        ++sem->count;
    }
    sem->posted.notify_one();
}

// ---- Threads --------------------------------------------------------------

struct GpiThread {
    pthread_t thread;
    GpiSemaphore *sem;  // the thread's own semaphore (suspend / resume)
};

// Result of GPI_SetThreadPriority for a null handle or a priority above 4.
constexpr int32_t kPriorityRefused = -1;

// Priority 0..4 of the engine to the scheduling priority given to the thread.
constexpr int kSchedPriority[] = {0, 1, 2, -1, -2};

}  // namespace

extern "C" {

// ---- Locks ----------------------------------------------------------------

/* A heap block with a default (non-recursive) mutex; null when either fails. */
GHANDLE GPI_CreateLock(void) {
    GpiLock *lock = new (std::nothrow) GpiLock;
    if (lock == nullptr) {
        return nullptr;
    }
    if (pthread_mutex_init(&lock->mutex, nullptr) != 0) {
        delete lock;
        return nullptr;
    }
    return lock;
}

/* Destroys the mutex and frees the block; null is ignored. The lock must not be held. */
void GPI_DestroyLock(GHANDLE lock) {
    if (lock == nullptr) {
        return;
    }
    GpiLock *block = static_cast<GpiLock *>(lock);
    pthread_mutex_destroy(&block->mutex);
    delete block;
}

/* A thread must not take a lock it already holds. Null is ignored. */
void GPI_Lock(GHANDLE lock) {
    if (lock != nullptr) {
        pthread_mutex_lock(&static_cast<GpiLock *>(lock)->mutex);
    }
}

void GPI_UnLock(GHANDLE lock) {
    if (lock != nullptr) {
        pthread_mutex_unlock(&static_cast<GpiLock *>(lock)->mutex);
    }
}

// ---- Semaphores -----------------------------------------------------------

/* A process-private counting semaphore with count 0; null when out of memory. */
GHANDLE GPI_CreateSemaphore(void) { return newSemaphore(); }

/* Wakes every waiter; once the triggers made before are used up, every wait
 * returns 0 and later triggers are ignored. The memory stays valid for good
 * (see the top of this file); null is ignored. */
void GPI_DestroySemaphore(GHANDLE sem) {
    if (sem != nullptr) {
        retireSemaphore(static_cast<GpiSemaphore *>(sem));
    }
}

/* Blocks until a trigger can be taken (1) or the semaphore is destroyed with
 * none left (0). The timeout is ignored: the engine always waits without limit.
 * 0 at once for null. */
int32_t GPI_WaitForSemaphore(GHANDLE sem, int32_t timeout) {
    (void)timeout;
    if (sem == nullptr) {
        return 0;
    }
    return waitSemaphore(static_cast<GpiSemaphore *>(sem));
}

/* Lets exactly one wait through (now or later); null is ignored. */
void GPI_TriggerSemaphore(GHANDLE sem) {
    if (sem != nullptr) {
        triggerSemaphore(static_cast<GpiSemaphore *>(sem));
    }
}

/* Does nothing: the engine's queues call it after emptying themselves, and the
 * count must keep every trigger that is still owed a wake-up. */
void GPI_ResetSemaphore(GHANDLE sem) { (void)sem; }

// ---- Threads --------------------------------------------------------------

/* Starts entry(arg) on a new thread with default attributes. Null when entry
 * is null or the thread cannot be started; nothing is left behind then. */
GHANDLE GPI_CreateThread(GPI_THREADPROC entry, void *arg) {
    if (entry == nullptr) {
        return nullptr;
    }
    GpiThread *handle = new (std::nothrow) GpiThread;
    if (handle == nullptr) {
        return nullptr;
    }
    // The semaphore comes first, so that no failure can follow a started thread.
    handle->sem = newSemaphore();
    if (handle->sem == nullptr) {
        delete handle;
        return nullptr;
    }
    if (pthread_create(&handle->thread, nullptr, entry, arg) != 0) {
        delete handle->sem;  // never shared with anyone: safe to free
        delete handle;
        return nullptr;
    }
    return handle;
}

/* Detaches the thread, destroys its semaphore (a thread suspended on it wakes)
 * and frees the handle. Returns at once: the thread ends on its own, typically
 * after its worker loop sees its working flag cleared. Null is ignored. */
void GPI_DestroyThread(GHANDLE thread) {
    if (thread == nullptr) {
        return;
    }
    GpiThread *handle = static_cast<GpiThread *>(thread);
    pthread_detach(handle->thread);
    retireSemaphore(handle->sem);
    delete handle;
}

/* Blocks the calling thread (normally the thread itself) on the thread's
 * semaphore until GPI_ResumeThread. Returns the wait's result (1, or 0 once
 * the thread handle is destroyed); 0 for null. The engine does not call it. */
int32_t GPI_SuspendThread(GHANDLE thread) {
    if (thread == nullptr) {
        return 0;
    }
    return waitSemaphore(static_cast<GpiThread *>(thread)->sem);
}

/* Lets one GPI_SuspendThread of the thread return. 1, or 0 for null. */
int32_t GPI_ResumeThread(GHANDLE thread) {
    if (thread == nullptr) {
        return 0;
    }
    triggerSemaphore(static_cast<GpiThread *>(thread)->sem);
    return 1;
}

/* Priority 0..4 selects the scheduling priority 0, 1, 2, -1, -2, applied with
 * the thread's current policy. Returns the platform's result: 0 on success,
 * else an errno value (under the default time-sharing policy only priority 0
 * is accepted, the others give EINVAL). -1, with nothing changed, for a null
 * handle or a priority above 4. */
int32_t GPI_SetThreadPriority(GHANDLE thread, uint32_t priority) {
    if (thread == nullptr || priority >= std::size(kSchedPriority)) {
        return kPriorityRefused;
    }
    pthread_t target = static_cast<GpiThread *>(thread)->thread;
    int policy = 0;
    sched_param param{};
    int rc = pthread_getschedparam(target, &policy, &param);
    if (rc != 0) {
        return rc;
    }
    param.sched_priority = kSchedPriority[priority];
    return pthread_setschedparam(target, policy, &param);
}

/* Suspends the calling thread for ms milliseconds; 0 or less returns at once. */
void GPI_Sleep(int32_t ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

}  // extern "C"
