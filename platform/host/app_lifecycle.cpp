// Lifecycle notifications, delivered on the main run loop.
//
// post() only queues a task; the task picks the observers registered for the
// event when it runs, in registration order. Each is looked up again just
// before its call (one removed by an earlier observer of the same delivery is
// not called) and the call goes to a copy, outside the lock, so an observer
// may add or remove observers, itself included. A reset() makes the
// deliveries posted before it do nothing.
#include "platform/host/app_lifecycle.h"

#include <algorithm>
#include <utility>

#include "platform/runloop/runloop.h"

namespace navi::platform {

AppLifecycle &AppLifecycle::shared() {
    // Never destroyed: the host may post during exit.
    static AppLifecycle *lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycle::Token AppLifecycle::addObserver(AppEvent event, Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    Token token = next_++;
    entries_.push_back({token, event, std::move(observer)});
    return token;
}

void AppLifecycle::removeObserver(Token token) {
    Observer removed;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [token](const Entry &entry) { return entry.token == token; });
    if (it != entries_.end()) {
        removed = std::move(it->observer);
        entries_.erase(it);
    }
}

void AppLifecycle::post(AppEvent event) {
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        epoch = epoch_;
    }
    RunLoop::main().post([this, event, epoch] { deliver(event, epoch); });
}

void AppLifecycle::deliver(AppEvent event, uint64_t epoch) {
    std::vector<std::pair<Token, Observer>> chosen;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (epoch != epoch_) return;
        for (const Entry &entry : entries_) {
            if (entry.event == event) chosen.emplace_back(entry.token, entry.observer);
        }
    }
    for (auto &[token, observer] : chosen) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const Token wanted = token;
            if (epoch != epoch_ ||
                std::none_of(entries_.begin(), entries_.end(),
                             [wanted](const Entry &entry) { return entry.token == wanted; })) {
                continue;
            }
        }
        if (observer) observer();
    }
}

std::size_t AppLifecycle::observerCount(AppEvent event) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                   [event](const Entry &entry) { return entry.event == event; }));
}

void AppLifecycle::reset() {
    std::vector<Entry> dropped;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(entries_);
    ++epoch_;
}

}  // namespace navi::platform
