// Phone-call events: one handler, called on the reporting thread.
//
// The handler is copied under the lock and called outside it, so it may
// replace itself, and a report racing with setCallEventHandler() calls either
// the old or the new handler, whole.
#include "platform/host/call_center.h"

#include <utility>

namespace navi::platform {

CallCenter &CallCenter::shared() {
    // Never destroyed: the telephony thread may report during exit.
    static CallCenter *center = new CallCenter;
    return *center;
}

void CallCenter::setCallEventHandler(Handler handler) {
    Handler old;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::exchange(handler_, std::move(handler));
}

void CallCenter::fire(CallState state) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = handler_;
    }
    if (handler) handler(state);
}

}  // namespace navi::platform
