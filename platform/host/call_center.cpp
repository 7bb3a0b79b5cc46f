// Phone-call events: every handler, called on the reporting thread.
//
// fire() picks the handlers registered when it starts and calls copies of
// them outside the lock, each looked up again just before its call: a
// handler may add or remove handlers (itself included), and a report racing
// with removeCallEventHandler() either calls the removed handler whole or not
// at all.
#include "platform/host/call_center.h"

#include <algorithm>
#include <utility>

namespace navi::platform {

CallCenter &CallCenter::shared() {
    // Never destroyed: the telephony thread may report during exit.
    static CallCenter *center = new CallCenter;
    return *center;
}

CallCenter::Token CallCenter::addCallEventHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Token token = next_++;
    entries_.push_back({token, std::move(handler)});
    return token;
}

void CallCenter::removeCallEventHandler(Token token) {
    Handler removed;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [token](const Entry &entry) { return entry.token == token; });
    if (it != entries_.end()) {
        removed = std::move(it->handler);
        entries_.erase(it);
    }
}

bool CallCenter::registered(Token token) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [token](const Entry &entry) { return entry.token == token; });
}

void CallCenter::fire(CallState state) {
    std::vector<Entry> chosen;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chosen = entries_;
    }
    for (const Entry &entry : chosen) {
        if (entry.handler && registered(entry.token)) entry.handler(state);
    }
}

std::size_t CallCenter::handlerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

void CallCenter::reset() {
    std::vector<Entry> dropped;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(entries_);
}

}  // namespace navi::platform
