// The process's audio session: how its sound mixes with other apps' sound,
// and the interruptions (a call, an alarm) that take the audio away.
//
// One session per process, AudioSession::shared(). The players set its
// category and mixing properties and activate it around their playback. The
// host (or a test) reports interruptions with beginInterruption() and
// endInterruption(); like a phone's audio system, the session then pauses the
// registered sinks and tells its observers, both on the main run loop.
// Every call is safe from any thread; what was set is kept for the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace navi::platform {

class AudioSink;

class AudioSession {
public:
    // Ambient: mixes with other audio and falls silent with the device's
    // silent switch; Playback: keeps sounding in the background.
    enum class Category { Ambient, Playback };
    // DuckOthers: other apps' audio is lowered while ours plays;
    // MixWithOthers: ours plays over theirs.
    enum class Property { DuckOthers, MixWithOthers };
    // The three ways an interruption ends; the players handle them alike.
    enum class InterruptionEnd { ShouldResume, ShouldNotResume, Unspecified };
    using InterruptionObserver = std::function<void(bool began, InterruptionEnd end)>;
    using ObserverId = uint64_t;

    struct Event {
        std::string what;  // "category", "duck", "mix", "active"
        int value;         // the category as int, the property value, 0/1
    };

    static AudioSession &shared();

    void setCategory(Category category);
    Category category() const;
    void setProperty(Property property, int value);
    int property(Property property) const;
    void setActive(bool active);
    bool isActive() const;

    // Whether another app is playing audio; the host (tests) sets it.
    bool otherAudioIsPlaying() const;
    void setOtherAudioPlaying(bool playing);

    // Observers are called on the main run loop, in the order of the
    // interruption reports. Removing an observer from inside its callback is
    // allowed.
    ObserverId addInterruptionObserver(InterruptionObserver observer);
    void removeInterruptionObserver(ObserverId id);
    // Sinks paused when an interruption begins (on the main loop, before the
    // observers hear of it). A sink unregisters before it is destroyed.
    void registerSink(AudioSink *sink);
    void unregisterSink(AudioSink *sink);

    void beginInterruption();
    void endInterruption(InterruptionEnd end);

    // Category, property and activation calls in order.
    std::vector<Event> events() const;
    // Back to a fresh session: Ambient, properties 0, inactive, no other
    // audio, no observers, no sinks, no events.
    void reset();

private:
    AudioSession() = default;
    void deliver(bool began, InterruptionEnd end);

    mutable std::mutex mutex_;
    Category category_ = Category::Ambient;
    int duck_ = 0;
    int mix_ = 0;
    bool active_ = false;
    bool otherAudio_ = false;
    std::vector<std::pair<ObserverId, InterruptionObserver>> observers_;
    ObserverId nextObserver_ = 1;
    std::vector<AudioSink *> sinks_;
    std::vector<Event> events_;
    // Bumped by reset(): reports posted before it are not delivered.
    uint64_t epoch_ = 0;
};

}  // namespace navi::platform
