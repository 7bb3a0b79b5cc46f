// Phone-call events, as the telephony service of a phone reports them.
//
// Every registered handler (one per prompt player) hears every change of call
// state, on the thread that reports it: the host's telephony, or a test,
// calls fire() from any thread. Handlers must not assume the main loop's
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace navi::platform {

enum class CallState { Incoming, Dialing, Connected, Disconnected };

class CallCenter {
public:
    using Handler = std::function<void(CallState state)>;
    using Token = uint64_t;

    static CallCenter &shared();

    // Registers handler; the token (never 0) removes it. An empty handler is
    // registered too and does nothing.
    Token addCallEventHandler(Handler handler);
    // Unknown or already removed tokens are ignored. Safe from inside a
    // handler, for itself or any other.
    void removeCallEventHandler(Token token);
    // Calls every handler registered now, in registration order, on the
    // calling thread. One removed by an earlier handler of the same report is
    // not called; one added during a report first hears the next.
    void fire(CallState state);
    std::size_t handlerCount() const;
    // Drops every handler (test set-up).
    void reset();

private:
    CallCenter() = default;
    bool registered(Token token) const;

    struct Entry {
        Token token;
        Handler handler;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

}  // namespace navi::platform
