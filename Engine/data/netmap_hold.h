/*
 * Small C++ helpers the online map-data loader and the online traffic data
 * share: a scoped engine lock and the queueing of a download task behind the
 * ones already sent.
 */
#ifndef NAVI_ENGINE_NETMAP_HOLD_H
#define NAVI_ENGINE_NETMAP_HOLD_H

#include <list>

#include "Engine/data/netmap_loader.h"
#include "Engine/frame/api/gpi.h"

namespace netmap {

/* Holds an engine lock for a scope; a null handle holds nothing. */
class Hold {
public:
    explicit Hold(GHANDLE lock) : lock_(lock)
    {
        if (lock_ != nullptr) {
            GPI_Lock(lock_);
        }
    }
    ~Hold()
    {
        if (lock_ != nullptr) {
            GPI_UnLock(lock_);
        }
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    GHANDLE lock_;
};

/* Adds a value-initialised task behind the tasks already sent (whose state
 * member is NETMAP_TASK_SENT) and returns it; throws std::bad_alloc. */
template <class Task>
Task &queueBehindSent(std::list<Task> &tasks, int32_t Task::*state)
{
    auto at = tasks.begin();
    while (at != tasks.end() && (*at).*state == NETMAP_TASK_SENT) {
        ++at;
    }
    Task &task = *tasks.emplace(at);
    task = Task{};
    return task;
}

}  // namespace netmap

#endif
