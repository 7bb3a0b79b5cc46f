// The audio player the prompt player hands its wave files to.
//
// A sink plays one wave file at a time: open it, set the volume, prepare,
// play; pause and resume around an interruption; stop. When the file has
// played to its end the sink calls the finish callback (true: played
// successfully); when its samples cannot be decoded it calls the decode-error
// callback instead. Both callbacks are delivered on the sink's run loop
// (RunLoop::main() unless another is given), never from inside a call on the
// sink, and never after stop(), after another open() or after the sink is
// gone. All calls are made on the loop's thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/audio/wave_reader.h"
#include "platform/runloop/runloop.h"

namespace navi::platform {

class AudioSink {
public:
    using FinishCallback = std::function<void(bool successfully)>;
    using DecodeErrorCallback = std::function<void(WaveError error)>;

    explicit AudioSink(RunLoop &loop) : loop_(loop) {}
    virtual ~AudioSink() = default;
    AudioSink(const AudioSink &) = delete;
    AudioSink &operator=(const AudioSink &) = delete;

    // Takes the wave file at path, stopping what played before. False when
    // the file cannot be read; a file that reads but does not decode opens,
    // and play() reports the decode error through the callback.
    virtual bool open(const std::string &path) = 0;
    // Volume from 0 (silent) to 1 (full); values outside are clamped.
    virtual void setVolume(float volume) = 0;
    // Readies the open file for play(); false when none is open.
    virtual bool prepare() = 0;
    // Starts playing from the beginning (or continues a paused file); false
    // when no file is open.
    virtual bool play() = 0;
    // Holds the playback where it is; resume() continues from there.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Ends the playback without a finish callback; play() starts over.
    virtual void stop() = 0;
    // True between play() / resume() and pause(), stop(), finish or error.
    virtual bool isPlaying() const = 0;
    // How long, in milliseconds, the playing file takes to reach its next
    // gap between words (see word_gap.h): a prompt cut there ends on a whole
    // word. 0 (cut at once) when nothing plays or the sink cannot tell.
    virtual int64_t msToWordGap() const { return 0; }

    void setFinishCallback(FinishCallback callback) { onFinish_ = std::move(callback); }
    void setDecodeErrorCallback(DecodeErrorCallback callback) { onDecodeError_ = std::move(callback); }

protected:
    // Volume as every sink takes it: clamped to 0..1, NaN as silence.
    static float clampVolume(float volume) { return std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

    // The generation of callbacks posted now; forgetPending() starts a new
    // one, so that nothing posted before it is delivered (stop(), open()).
    uint64_t generation() const { return generation_; }
    void forgetPending() { ++generation_; }
    // Runs task on the loop, unless the sink is gone or the generation it
    // was posted in has passed by then. The first form may be called from
    // any thread with a generation read on the loop's thread.
    void postGuarded(uint64_t generation, std::function<void()> task)
    {
        loop_.post(guarded(generation, std::move(task)));
    }
    void postGuarded(std::function<void()> task) { postGuarded(generation_, std::move(task)); }
    RunLoop::TimerId postGuardedDelayed(int64_t delayMs, std::function<void()> task)
    {
        return loop_.postDelayed(delayMs, guarded(generation_, std::move(task)));
    }
    // The decode-error callback, posted.
    void postDecodeError(WaveError error)
    {
        postGuarded([this, error] {
            if (onDecodeError_) onDecodeError_(error);
        });
    }

    RunLoop &loop_;
    FinishCallback onFinish_;
    DecodeErrorCallback onDecodeError_;

private:
    std::function<void()> guarded(uint64_t generation, std::function<void()> task)
    {
        return [this, alive = std::weak_ptr<int>(alive_), generation, task = std::move(task)] {
            if (alive.expired() || generation != generation_) return;
            task();
        };
    }

    uint64_t generation_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace navi::platform
