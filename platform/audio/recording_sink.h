// An audio sink that plays nothing: it keeps every call with its arguments,
// answers open() and play() as the test sets, and delivers the finish and
// decode-error callbacks when the test fires them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/runloop/runloop.h"

namespace navi::platform {

class RecordingSink : public AudioSink {
public:
    struct Call {
        enum Kind { Open, SetVolume, Prepare, Play, Pause, Resume, Stop } kind;
        std::string path;    // Open: the file asked for
        float volume = 0;    // SetVolume: the value asked for (before clamping)
    };

    explicit RecordingSink(RunLoop &loop = RunLoop::main());

    bool open(const std::string &path) override;
    void setVolume(float volume) override;
    bool prepare() override;
    bool play() override;
    void pause() override;
    void resume() override;
    void stop() override;
    bool isPlaying() const override;
    // What msToWordGap() answers while a file plays (0 unless set).
    int64_t msToWordGap() const override { return playing_ ? msToWordGap_ : 0; }
    void setMsToWordGap(int64_t ms) { msToWordGap_ = ms; }

    // What open() and play() answer next (true unless set).
    void setOpenResult(bool ok);
    void setPlayResult(bool ok);

    // Ends the playback as the file's end (or a decode error) would: the
    // callback is posted on the loop, and dropped if stop() or open() comes
    // first.
    void fireFinish(bool successfully = true);
    void fireDecodeError(WaveError error);

    std::vector<Call> calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // The file open now ("" when none) and the volume in effect.
    const std::string &openPath() const { return path_; }
    float volume() const { return volume_; }

private:
    void post(std::function<void()> deliver);

    std::vector<Call> calls_;
    std::string path_;
    float volume_ = 1.0f;
    bool openResult_ = true;
    bool playResult_ = true;
    bool playing_ = false;
    int64_t msToWordGap_ = 0;
    // Callbacks posted before the latest stop() / open() are dropped; none
    // reaches a sink that is gone.
};

}  // namespace navi::platform
