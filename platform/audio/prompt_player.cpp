// The installed prompt player and the recording player used until the speech
// output subsystem installs the real one.
//
// Callers hold on to the reference promptPlayer() returns while they queue a
// request, possibly on another thread than the one that installs a new player.
// So a player, once installed, is kept alive until the process ends: replacing
// it never pulls an object out from under a caller.
#include "platform/audio/prompt_player.h"

#include <algorithm>

namespace navi::platform {

namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<PromptPlayer> current;
    std::shared_ptr<PromptPlayer> fallback;             // the default recording player
    std::vector<std::shared_ptr<PromptPlayer>> retired;  // every player replaced so far
};

Installed &installed() {
    // Never destroyed: see above, and threads may still speak during exit.
    static Installed *state = new Installed;
    return *state;
}

std::shared_ptr<PromptPlayer> fallbackLocked(Installed &state) {
    if (!state.fallback) {
        state.fallback = std::make_shared<RecordingPromptPlayer>();
    }
    return state.fallback;
}

}  // namespace

PromptPlayer &promptPlayer() {
    Installed &state = installed();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.current) {
        state.current = fallbackLocked(state);
    }
    return *state.current;
}

// A null player puts the default recording player back.
void setPromptPlayer(std::shared_ptr<PromptPlayer> player) {
    Installed &state = installed();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.current && state.current != state.fallback &&
        std::find(state.retired.begin(), state.retired.end(), state.current) == state.retired.end()) {
        state.retired.push_back(state.current);
    }
    state.current = player ? std::move(player) : fallbackLocked(state);
}

void RecordingPromptPlayer::playText(const std::string &text, int priority) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back({Request::Text, text, priority});
}

void RecordingPromptPlayer::playFile(const std::string &path, int priority) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back({Request::File, path, priority});
}

void RecordingPromptPlayer::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back({Request::Stop, std::string(), 0});
}

int RecordingPromptPlayer::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void RecordingPromptPlayer::setStatus(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
}

std::vector<RecordingPromptPlayer::Request> RecordingPromptPlayer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void RecordingPromptPlayer::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

}  // namespace navi::platform
