// The part the sinks that play a decoded wave file share: the file they
// took with open(), and the start of play() (nothing open refuses, a playing
// file goes on, a paused one resumes, an undecodable one reports its error).
// A sink then only starts its own playback of the decoded samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_sink.h"
#include "platform/audio/wave_reader.h"
#include "platform/audio/word_gap.h"

namespace navi::platform {

class WaveFileSink : public AudioSink {
public:
    using AudioSink::AudioSink;

    // Stops what played, then reads path (see AudioSink::open).
    bool open(const std::string &path) override
    {
        stop();
        open_ = false;
        bytes_.clear();
        info_ = WaveInfo();
        decode_ = readWaveFile(path, &bytes_, &info_);
        if (decode_ == WaveError::CannotRead) return false;
        open_ = true;
        return true;
    }
    bool prepare() override { return open_; }
    bool play() override
    {
        if (!open_) return false;
        if (state_ == State::Playing) return true;
        if (state_ == State::Paused) {
            resume();
            return true;
        }
        if (decode_ != WaveError::None) {
            postDecodeError(decode_);
            return true;
        }
        return startPlayback();
    }

    int64_t msToWordGap() const override
    {
        if (state_ != State::Playing || decode_ != WaveError::None) return 0;
        const int64_t at = playedMs();
        return std::max<int64_t>(0, nextWordGapMs(bytes_.data() + info_.dataOffset, info_, at) - at);
    }

    // The layout of the open file (valid when it decoded) and its decoding.
    const WaveInfo &info() const { return info_; }
    WaveError decodeError() const { return decode_; }

protected:
    enum class State { Idle, Playing, Paused };

    // Plays the open, decoded file from its start; false when it cannot.
    virtual bool startPlayback() = 0;
    // How far the playback has come, in milliseconds of the file.
    virtual int64_t playedMs() const = 0;

    bool open_ = false;
    std::vector<uint8_t> bytes_;  // not changed while a playback runs
    WaveInfo info_;
    WaveError decode_ = WaveError::None;
    State state_ = State::Idle;
};

}  // namespace navi::platform
