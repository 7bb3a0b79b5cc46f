// Phone-call events, as the telephony service of a phone reports them.
//
// One handler (the prompt player's) hears every change of call state, on the
// thread that reports it: the host's telephony, or a test, calls fire() from
// any thread. The handler must not assume the main loop's thread.
#pragma once

#include <functional>
#include <mutex>

namespace navi::platform {

enum class CallState { Incoming, Dialing, Connected, Disconnected };

class CallCenter {
public:
    using Handler = std::function<void(CallState state)>;

    static CallCenter &shared();

    // Replaces the handler; an empty one stops the reports.
    void setCallEventHandler(Handler handler);
    // Calls the handler (if any) with state, on the calling thread.
    void fire(CallState state);

private:
    CallCenter() = default;
    std::mutex mutex_;
    Handler handler_;
};

}  // namespace navi::platform
