/*
 * The download queue of the online loaders (the map-data loader, the 3D
 * blocks and the traffic-location data): tasks wait behind the one request in
 * flight, the first waiting task is posted to the online map-data service
 * (netmap_proto.h builds its body), the end of a request is reported to the
 * business layer, and the pieces of a reply collect in a receive buffer until
 * its records are complete.
 *
 * Each loader keeps its own task list, locks and receive buffer, and the
 * choices that differ between them (body size, network task id, what happens
 * to a failed task) stay in the loader. Nothing here takes a lock: the caller
 * holds its task lock around every use of its queue and its receive lock
 * around its receive buffer, in the lock order of its own header.
 */
#ifndef NAVI_ENGINE_NETMAP_QUEUE_H
#define NAVI_ENGINE_NETMAP_QUEUE_H

#include <cstddef>
#include <list>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "Engine/data/netmap_hold.h"
#include "Engine/data/netmap_loader.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/net/vmnet.h"

namespace netmap {

/* Calls f (with a std::string) for each non-empty entry of a comma-separated
 * list, in order. */
template <typename F>
void forEachPath(std::string_view list, F &&f)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view one = list.substr(0, comma);
        if (!one.empty()) {
            f(std::string(one));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
}

/* The single-byte form of a UTF-16 path list (each unit may take two bytes). */
template <std::size_t N>
std::string narrowPaths(const GCHAR (&paths)[N])
{
    char text[N * 2];
    Gwcstombs(text, static_cast<int32_t>(sizeof text), paths);
    return text;
}

/* A loader's task list. Task is a plain record with int32_t members nTaskId
 * (the list's count on creation, 80001 once sent) and nState
 * (NETMAP_TASK_WAITING or NETMAP_TASK_SENT). Only the first task is ever in
 * flight. */
template <class Task>
class TaskQueue {
public:
    /* Adds a value-initialised waiting task behind the tasks already sent,
     * ahead of every waiting one, with the list's new count as its id; the
     * caller fills in the rest. Null without memory. */
    Task *add() noexcept
    {
        try {
            auto at = tasks_.begin();
            while (at != tasks_.end() && at->nState == NETMAP_TASK_SENT) {
                ++at;
            }
            Task &task = *tasks_.emplace(at);
            task.nTaskId = static_cast<int32_t>(tasks_.size());
            task.nState = NETMAP_TASK_WAITING;
            return &task;
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    /* The first task when it waits to be sent, else null. */
    Task *waiting() noexcept { return firstIn(NETMAP_TASK_WAITING); }
    /* The task in flight (the first task, once sent), else null. */
    Task *sent() noexcept { return firstIn(NETMAP_TASK_SENT); }
    /* Removes the first task. */
    void popFront() noexcept
    {
        if (!tasks_.empty()) {
            tasks_.pop_front();
        }
    }
    /* Removes every task not yet sent, calling onDrop(task) for each first. */
    template <class F>
    void dropWaiting(F &&onDrop)
    {
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            if (it->nState == NETMAP_TASK_SENT) {
                ++it;
                continue;
            }
            onDrop(*it);
            it = tasks_.erase(it);
        }
    }
    void clear() noexcept { tasks_.clear(); }
    bool empty() const noexcept { return tasks_.empty(); }
    auto begin() const noexcept { return tasks_.begin(); }
    auto end() const noexcept { return tasks_.end(); }

private:
    Task *firstIn(int32_t state) noexcept
    {
        return !tasks_.empty() && tasks_.front().nState == state ? &tasks_.front() : nullptr;
    }

    std::list<Task> tasks_;
};

/* Posts the download request of paths (comma-separated, single-byte) to the
 * service address and time-out of the online map-data loader as network task
 * `network`, with body as room for the request body. Once the body is built,
 * *taskId becomes 80001 and beforePost (may be null) runs; then the request
 * is started. true when the platform started it; false when the body does
 * not fit (nothing sent) or the platform refused it. */
bool postDownload(const char *paths, std::span<char> body, enum_vmnet_task network, int32_t &taskId,
                  void (*beforePost)());

/* Sends a waiting task: see postDownload. The task counts as sent once the
 * platform has started its request; a request the platform refuses leaves it
 * waiting for the next kick. */
template <class Task>
void sendTask(Task &task, const char *paths, std::span<char> body, enum_vmnet_task network,
              void (*beforePost)() = nullptr)
{
    if (postDownload(paths, body, network, task.nTaskId, beforePost)) {
        task.nState = NETMAP_TASK_SENT;
    }
}

/* Reports a request that ended without its reply to the business layer:
 * platform status failed, stopped or timed out becomes network status 1, 4 or
 * 3 for task. true when status was one of those (reported), false for any
 * other status (nothing reported). */
bool reportEnd(int32_t status, enum_vmnet_task task);

/* Appends one piece of a reply to a receive buffer holding used bytes. false
 * when nothing was appended: a null or empty piece, an earlier overflow, or a
 * piece that does not fit; the last drops what the buffer holds and sets
 * overflow, since no record of this reply can be completed any more (the
 * request is failed at its end). */
bool appendPiece(std::span<char> buffer, int32_t &used, bool &overflow, const char *data, int32_t length);

/* Clears the used bytes of a receive buffer and empties it. */
void clearPieces(std::span<char> buffer, int32_t &used);

}  // namespace netmap

#endif
