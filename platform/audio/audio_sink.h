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

#include <functional>
#include <string>
#include <utility>

#include "platform/audio/wave_reader.h"

namespace navi::platform {

class AudioSink {
public:
    using FinishCallback = std::function<void(bool successfully)>;
    using DecodeErrorCallback = std::function<void(WaveError error)>;

    virtual ~AudioSink() = default;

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

    void setFinishCallback(FinishCallback callback) { onFinish_ = std::move(callback); }
    void setDecodeErrorCallback(DecodeErrorCallback callback) { onDecodeError_ = std::move(callback); }

protected:
    FinishCallback onFinish_;
    DecodeErrorCallback onDecodeError_;
};

}  // namespace navi::platform
