#include "platform/audio/alsa_sink.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace navi::platform {

namespace {

// What the device buffers: short, so that pause and stop take hold soon.
constexpr unsigned kLatencyUs = 100000;
// Frames per write when the device does not tell its period.
constexpr snd_pcm_uframes_t kFallbackPeriodFrames = 1024;
// How long one wait for room in the device's buffer lasts before the stop
// and pause requests are looked at again.
constexpr int kWaitMs = 20;
// A device that takes no sample (or does not finish draining) for this long
// has failed.
constexpr std::chrono::milliseconds kStallLimit{3000};
// Failed writes recovered in a row before the device counts as failed.
constexpr int kMaxRecoveries = 8;

struct PcmCloser {
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Copies size bytes of samples from in to out at volume (0..1): 8-bit
// samples are unsigned around 128, 16-bit ones signed little-endian.
void applyVolume(const uint8_t *in, size_t size, uint16_t bitsPerSample, float volume, uint8_t *out) {
    if (volume >= 1.0f) {
        std::memcpy(out, in, size);
        return;
    }
    if (bitsPerSample == 8) {
        for (size_t i = 0; i < size; ++i) {
            const long s = std::lround(static_cast<float>(static_cast<int>(in[i]) - 128) * volume);
            out[i] = static_cast<uint8_t>(s + 128);
        }
        return;
    }
    for (size_t i = 0; i + 1 < size; i += 2) {
        const auto raw = static_cast<uint16_t>(in[i] | (in[i + 1] << 8));
        const long s = std::lround(static_cast<float>(static_cast<int16_t>(raw)) * volume);
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(s));
        out[i] = static_cast<uint8_t>(v & 0xFF);
        out[i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

}  // namespace

AlsaSink::AlsaSink(std::string device, RunLoop &loop) : WaveFileSink(loop), device_(std::move(device)) {}

AlsaSink::~AlsaSink() { endThread(); }

void AlsaSink::setVolume(float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_ = clampVolume(volume);
}

bool AlsaSink::startPlayback() {
    if (thread_.joinable()) {  // a playback that ended but whose end is not served yet
        endThread();
        forgetPending();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopAsked_ = false;
        pauseAsked_ = false;
    }
    heldFinish_.reset();
    state_ = State::Playing;
    thread_ = std::thread(&AlsaSink::playback, this, generation(), observer_);
    return true;
}

void AlsaSink::pause() {
    if (state_ != State::Playing) return;
    std::lock_guard<std::mutex> lock(mutex_);
    pauseAsked_ = true;
    state_ = State::Paused;
}

void AlsaSink::resume() {
    if (state_ != State::Paused) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pauseAsked_ = false;
    }
    wake_.notify_all();
    state_ = State::Playing;
    if (heldFinish_) {
        const bool ok = *heldFinish_;
        heldFinish_.reset();
        postFinish(ok);
    }
}

void AlsaSink::stop() {
    endThread();
    forgetPending();
    state_ = State::Idle;
    heldFinish_.reset();
}

bool AlsaSink::isPlaying() const { return state_ == State::Playing; }

int64_t AlsaSink::playedMs() const {
    if (info_.sampleRate == 0) return 0;
    const int64_t handed = static_cast<int64_t>(framesWritten_.load() * 1000 / info_.sampleRate);
    return std::max<int64_t>(0, handed - static_cast<int64_t>(kLatencyUs / 1000));
}

void AlsaSink::endThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopAsked_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AlsaSink::playback(uint64_t epoch, WriteObserver observer) {
    const Outcome outcome = writeToDevice(observer);
    if (outcome == Outcome::Stopped) return;
    postGuarded(epoch, [this, ok = outcome == Outcome::Played] { playbackEnded(ok); });
}

void AlsaSink::playbackEnded(bool ok) {
    if (thread_.joinable()) thread_.join();  // it has posted its end and returns
    if (state_ == State::Paused) {
        heldFinish_ = ok;
        return;
    }
    state_ = State::Idle;
    if (onFinish_) onFinish_(ok);
}

void AlsaSink::postFinish(bool ok) {
    postGuarded([this, ok] { playbackEnded(ok); });
}

AlsaSink::Outcome AlsaSink::writeToDevice(const WriteObserver &observer) {
    using Clock = std::chrono::steady_clock;

    snd_pcm_t *raw = nullptr;
    if (snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return Outcome::DeviceFailed;
    }
    Pcm pcm(raw);
    const snd_pcm_format_t format = info_.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm.get(), format, SND_PCM_ACCESS_RW_INTERLEAVED, info_.channels, info_.sampleRate,
                           1 /* resample when the device needs another rate */, kLatencyUs) < 0) {
        return Outcome::DeviceFailed;
    }
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (snd_pcm_get_params(pcm.get(), &bufferFrames, &periodFrames) < 0 || periodFrames == 0) {
        periodFrames = kFallbackPeriodFrames;
    }

    // True (after dropping what the device holds) once stop() asks; between
    // blocks it first waits while paused.
    auto stopped = [&](bool holdWhilePaused) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holdWhilePaused) wake_.wait(lock, [&] { return stopAsked_ || !pauseAsked_; });
        if (!stopAsked_) return false;
        snd_pcm_drop(pcm.get());
        return true;
    };

    const size_t frameBytes = info_.blockAlign;
    const uint8_t *samples = bytes_.data() + info_.dataOffset;
    std::vector<uint8_t> block(static_cast<size_t>(periodFrames) * frameBytes);
    size_t frame = 0;
    framesWritten_ = 0;
    while (frame < info_.frames) {
        if (stopped(true)) return Outcome::Stopped;
        float volume;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            volume = volume_;
        }
        const size_t count = std::min<size_t>(periodFrames, info_.frames - frame);
        applyVolume(samples + frame * frameBytes, count * frameBytes, info_.bitsPerSample, volume, block.data());
        if (observer) observer(block.data(), count * frameBytes);

        size_t written = 0;
        int recoveries = 0;
        Clock::time_point progress = Clock::now();
        while (written < count) {
            if (stopped(false)) return Outcome::Stopped;
            const snd_pcm_sframes_t n =
                snd_pcm_writei(pcm.get(), block.data() + written * frameBytes, count - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
                recoveries = 0;
                progress = Clock::now();
                continue;
            }
            if (Clock::now() - progress > kStallLimit) return Outcome::DeviceFailed;
            int error = static_cast<int>(n);
            if (error == 0 || error == -EAGAIN) {
                error = snd_pcm_wait(pcm.get(), kWaitMs);
                if (error >= 0) continue;
            }
            // An underrun (after a pause, or a slow machine) or a suspend.
            if (++recoveries > kMaxRecoveries || snd_pcm_recover(pcm.get(), error, 1) < 0) {
                return Outcome::DeviceFailed;
            }
        }
        frame += count;
        framesWritten_ = frame;
    }

    // Let the device play what it holds; without blocking, so that stop()
    // still takes hold.
    const int drain = snd_pcm_drain(pcm.get());
    if (drain == -EPIPE) return Outcome::Played;  // ran dry: everything played
    if (drain < 0 && drain != -EAGAIN) return Outcome::DeviceFailed;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::microseconds(kLatencyUs) + kStallLimit;
    while (snd_pcm_state(pcm.get()) == SND_PCM_STATE_DRAINING) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, std::chrono::milliseconds(5), [&] { return stopAsked_; })) {
                snd_pcm_drop(pcm.get());
                return Outcome::Stopped;
            }
        }
        if (Clock::now() > deadline) return Outcome::DeviceFailed;
    }
    return Outcome::Played;
}

}  // namespace navi::platform
