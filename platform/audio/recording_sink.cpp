#include "platform/audio/recording_sink.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace navi::platform {

RecordingSink::RecordingSink(RunLoop &loop) : AudioSink(loop) {}

bool RecordingSink::open(const std::string &path) {
    calls_.push_back({Call::Open, path, 0});
    forgetPending();
    playing_ = false;
    path_ = openResult_ ? path : std::string();
    return openResult_;
}

void RecordingSink::setVolume(float volume) {
    calls_.push_back({Call::SetVolume, {}, volume});
    volume_ = clampVolume(volume);
}

bool RecordingSink::prepare() {
    calls_.push_back({Call::Prepare, {}, 0});
    return !path_.empty();
}

bool RecordingSink::play() {
    calls_.push_back({Call::Play, {}, 0});
    if (path_.empty() || !playResult_) return false;
    playing_ = true;
    return true;
}

void RecordingSink::pause() {
    calls_.push_back({Call::Pause, {}, 0});
    playing_ = false;
}

void RecordingSink::resume() {
    calls_.push_back({Call::Resume, {}, 0});
    if (!path_.empty()) playing_ = true;
}

void RecordingSink::stop() {
    calls_.push_back({Call::Stop, {}, 0});
    forgetPending();
    playing_ = false;
}

bool RecordingSink::isPlaying() const { return playing_; }

void RecordingSink::setOpenResult(bool ok) { openResult_ = ok; }
void RecordingSink::setPlayResult(bool ok) { playResult_ = ok; }

void RecordingSink::post(std::function<void()> deliver) {
    postGuarded([this, deliver = std::move(deliver)] {
        playing_ = false;
        deliver();
    });
}

void RecordingSink::fireFinish(bool successfully) {
    post([this, successfully] {
        if (onFinish_) onFinish_(successfully);
    });
}

void RecordingSink::fireDecodeError(WaveError error) {
    post([this, error] {
        if (onDecodeError_) onDecodeError_(error);
    });
}

}  // namespace navi::platform
