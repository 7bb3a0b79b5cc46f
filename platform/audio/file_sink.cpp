#include "platform/audio/file_sink.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>

namespace navi::platform {

FileSink::FileSink(RunLoop &loop, std::string keepFolder) : WaveFileSink(loop), keepFolder_(std::move(keepFolder)) {}

FileSink::~FileSink() { cancelTimer(); }

void FileSink::setVolume(float volume) { volume_ = clampVolume(volume); }

bool FileSink::startPlayback() {
    if (!keepName_.empty() && !keepCopy()) return false;
    remainingMs_ = info_.durationMs();
    schedule();
    return true;
}

void FileSink::pause() {
    if (state_ != State::Playing) return;
    cancelTimer();
    remainingMs_ = std::max<int64_t>(0, remainingMs_ - (loop_.nowMs() - startedMs_));
    state_ = State::Paused;
}

void FileSink::resume() {
    if (state_ != State::Paused) return;
    schedule();
}

void FileSink::stop() {
    cancelTimer();
    forgetPending();
    state_ = State::Idle;
    remainingMs_ = info_.durationMs();
}

bool FileSink::isPlaying() const { return state_ == State::Playing; }

int64_t FileSink::playedMs() const {
    int64_t left = remainingMs_;
    if (state_ == State::Playing) left -= loop_.nowMs() - startedMs_;
    return std::clamp<int64_t>(info_.durationMs() - left, 0, info_.durationMs());
}

void FileSink::setKeepName(std::string name) { keepName_ = std::move(name); }

void FileSink::schedule() {
    startedMs_ = loop_.nowMs();
    state_ = State::Playing;
    timer_ = postGuardedDelayed(remainingMs_, [this] {
        timer_ = 0;
        state_ = State::Idle;
        remainingMs_ = info_.durationMs();
        if (onFinish_) onFinish_(true);
    });
}

void FileSink::cancelTimer() {
    if (timer_ != 0) loop_.cancelTimer(timer_);
    timer_ = 0;
}

bool FileSink::keepCopy() {
    const std::string name = std::move(keepName_);
    keepName_.clear();
    if (keepFolder_.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(keepFolder_, ec);
    std::ofstream out(std::filesystem::path(keepFolder_) / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace navi::platform
