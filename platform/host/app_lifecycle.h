// The application's lifecycle notifications: going to the background,
// resigning and regaining the foreground.
//
// Observers register for one event and are called on the main run loop, in
// registration order, when the host (or a test) posts it. An observer may
// remove itself, or any other, from inside its callback; one added during a
// delivery first hears the next post.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace navi::platform {

enum class AppEvent { DidEnterBackground, WillResignActive, DidBecomeActive };

class AppLifecycle {
public:
    using Observer = std::function<void()>;
    using Token = uint64_t;

    static AppLifecycle &shared();

    // Never returns 0.
    Token addObserver(AppEvent event, Observer observer);
    // Unknown or already removed tokens are ignored.
    void removeObserver(Token token);
    // Delivers event to its observers on the main loop. Safe from any thread.
    void post(AppEvent event);
    // How many observers event has now.
    std::size_t observerCount(AppEvent event) const;
    // Drops every observer (test set-up).
    void reset();

private:
    AppLifecycle() = default;
    void deliver(AppEvent event, uint64_t epoch);

    struct Entry {
        Token token;
        AppEvent event;
        Observer observer;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
    uint64_t epoch_ = 0;
};

}  // namespace navi::platform
