// An audio sink that plays through an ALSA PCM device ("default" unless
// another is named; "null" takes the samples and discards them, which runs
// this sink where there is no sound hardware).
//
// Each playback runs on a thread of its own: it opens the device, sets it to
// the wave's layout (8-bit unsigned or 16-bit signed little-endian samples,
// interleaved, the file's channels and rate), writes the samples period by
// period with the volume applied, and drains the device at the end. Pause
// holds the writes (what the device has buffered still sounds); stop drops
// the buffered samples and waits for the thread. The end of the file
// (finish(true)), a device that fails (finish(false)) and a file that does
// not decode (the decode-error callback) reach the callbacks through the
// sink's run loop, as the interface promises.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wave_file_sink.h"
#include "platform/runloop/runloop.h"

namespace navi::platform {

class AlsaSink : public WaveFileSink {
public:
    // Sees every block of samples as it is handed to the device (after the
    // volume), on the playback thread.
    using WriteObserver = std::function<void(const uint8_t *bytes, size_t size)>;

    static constexpr const char *kDefaultDevice = "default";

    explicit AlsaSink(std::string device = kDefaultDevice, RunLoop &loop = RunLoop::main());
    ~AlsaSink() override;
    AlsaSink(const AlsaSink &) = delete;
    AlsaSink &operator=(const AlsaSink &) = delete;

    void setVolume(float volume) override;
    void pause() override;
    void resume() override;
    void stop() override;
    bool isPlaying() const override;

    const std::string &device() const { return device_; }
    float volume() const { return volume_; }

    // Taken by the playbacks that play() starts after it is set.
    void setWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

private:
    bool startPlayback() override;
    // The frames handed to the device, less what its buffer still holds.
    int64_t playedMs() const override;
    enum class Outcome { Played, Stopped, DeviceFailed };

    // The playback thread: plays the open file and posts its end.
    void playback(uint64_t epoch, WriteObserver observer);
    Outcome writeToDevice(const WriteObserver &observer);
    // On the loop: the playback has ended with ok; a finish that comes while
    // paused is held for resume(), which posts it through postFinish().
    void playbackEnded(bool ok);
    void postFinish(bool ok);
    // Asks the playback thread to end and waits for it.
    void endThread();

    const std::string device_;
    // A finish that came while paused, delivered on resume().
    std::optional<bool> heldFinish_;
    WriteObserver observer_;
    std::thread thread_;

    // Shared with the playback thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopAsked_ = false;
    bool pauseAsked_ = false;
    float volume_ = 1.0f;  // written under mutex_, on the loop thread only
    std::atomic<uint64_t> framesWritten_{0};  // of the current playback

    // Callbacks posted before the latest stop() / open() are dropped; none
    // reaches a sink that is gone.
};

}  // namespace navi::platform
