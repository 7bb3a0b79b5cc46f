// The process's audio session: what the players set, and interruptions
// delivered on the main run loop.
//
// Every setting is kept and also appended to the event list the tests read.
// An interruption report, from any thread, becomes one task on the main loop;
// that task pauses the sinks (at a beginning) and then calls the observers.
// Neither sinks nor observers are called under the session's lock, so they may
// call back into the session (an observer that removes itself, a sink that
// unregisters). Each sink and observer is looked up again just before its
// call, so one removed by an earlier call of the same delivery is skipped.
#include "platform/audio/audio_session.h"

#include <algorithm>
#include <utility>

#include "platform/audio/audio_sink.h"
#include "platform/runloop/runloop.h"

namespace navi::platform {

AudioSession &AudioSession::shared() {
    // Never destroyed: worker threads may report interruptions during exit.
    static AudioSession *session = new AudioSession;
    return *session;
}

void AudioSession::setCategory(Category category) {
    std::lock_guard<std::mutex> lock(mutex_);
    category_ = category;
    events_.push_back({"category", static_cast<int>(category)});
}

AudioSession::Category AudioSession::category() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return category_;
}

void AudioSession::setProperty(Property property, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (property == Property::DuckOthers) {
        duck_ = value;
        events_.push_back({"duck", value});
    } else {
        mix_ = value;
        events_.push_back({"mix", value});
    }
}

int AudioSession::property(Property property) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return property == Property::DuckOthers ? duck_ : mix_;
}

void AudioSession::setActive(bool active) {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = active;
    events_.push_back({"active", active ? 1 : 0});
}

bool AudioSession::isActive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

bool AudioSession::otherAudioIsPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return otherAudio_;
}

void AudioSession::setOtherAudioPlaying(bool playing) {
    std::lock_guard<std::mutex> lock(mutex_);
    otherAudio_ = playing;
}

AudioSession::ObserverId AudioSession::addInterruptionObserver(InterruptionObserver observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    ObserverId id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void AudioSession::removeInterruptionObserver(ObserverId id) {
    InterruptionObserver removed;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [id](const auto &entry) { return entry.first == id; });
    if (it != observers_.end()) {
        removed = std::move(it->second);
        observers_.erase(it);
    }
}

void AudioSession::registerSink(AudioSink *sink) {
    if (sink == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void AudioSession::unregisterSink(AudioSink *sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void AudioSession::beginInterruption() {
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        epoch = epoch_;
    }
    RunLoop::main().post([this, epoch] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (epoch != epoch_) return;
        }
        deliver(true, InterruptionEnd::Unspecified);
    });
}

void AudioSession::endInterruption(InterruptionEnd end) {
    uint64_t epoch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        epoch = epoch_;
    }
    RunLoop::main().post([this, epoch, end] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (epoch != epoch_) return;
        }
        deliver(false, end);
    });
}

void AudioSession::deliver(bool began, InterruptionEnd end) {
    std::vector<AudioSink *> sinks;
    std::vector<std::pair<ObserverId, InterruptionObserver>> observers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (began) sinks = sinks_;
        observers = observers_;
    }
    for (AudioSink *sink : sinks) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) continue;
        }
        sink->pause();
    }
    for (auto &[id, observer] : observers) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const ObserverId wanted = id;
            if (std::none_of(observers_.begin(), observers_.end(),
                             [wanted](const auto &entry) { return entry.first == wanted; })) {
                continue;
            }
        }
        // The copy is called, so an observer may remove itself meanwhile.
        if (observer) observer(began, end);
    }
}

std::vector<AudioSession::Event> AudioSession::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

void AudioSession::reset() {
    std::vector<std::pair<ObserverId, InterruptionObserver>> dropped;  // destroyed unlocked
    std::lock_guard<std::mutex> lock(mutex_);
    category_ = Category::Ambient;
    duck_ = 0;
    mix_ = 0;
    active_ = false;
    otherAudio_ = false;
    dropped.swap(observers_);
    sinks_.clear();
    events_.clear();
    ++epoch_;
}

}  // namespace navi::platform
