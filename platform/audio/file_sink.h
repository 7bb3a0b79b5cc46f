// An audio sink that plays silently: a wave file "plays" for its length on
// the run loop's clock (real or virtual), so the finish callback comes at
// play time + the file's duration, shifted by the time spent paused. It can
// keep a copy of each file it plays under a folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wave_file_sink.h"
#include "platform/runloop/runloop.h"

namespace navi::platform {

class FileSink : public WaveFileSink {
public:
    // keepFolder: where the copies named by setKeepName() go ("" keeps none).
    explicit FileSink(RunLoop &loop = RunLoop::main(), std::string keepFolder = {});
    ~FileSink() override;
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    void setVolume(float volume) override;
    void pause() override;
    void resume() override;
    void stop() override;
    bool isPlaying() const override;

    // The file name, under the keep folder, of the copy of the next file
    // started with play() (the bytes as they were when opened); used once.
    // play() fails when the copy cannot be written.
    void setKeepName(std::string name);

    float volume() const { return volume_; }

private:
    bool startPlayback() override;
    int64_t playedMs() const override;

    void schedule();
    void cancelTimer();
    bool keepCopy();

    std::string keepFolder_;
    std::string keepName_;
    float volume_ = 1.0f;
    int64_t remainingMs_ = 0;  // of the current playback
    int64_t startedMs_ = 0;    // loop time of the latest play() / resume()
    RunLoop::TimerId timer_ = 0;
    // Callbacks posted before the latest stop() / open() are dropped; none
    // reaches a sink that is gone.
};

}  // namespace navi::platform
