#include "platform/audio/word_gap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace navi::platform {

namespace {

// Mean square of one frame of samples, all channels, on the 16-bit scale.
double frameEnergy(const uint8_t *samples, const WaveInfo &info, size_t first, size_t count)
{
    const size_t values = count * info.channels;
    if (values == 0) return 0.0;
    double sum = 0.0;
    const uint8_t *p = samples + first * info.blockAlign;
    for (size_t i = 0; i < values; ++i) {
        double v;
        if (info.bitsPerSample == 8) {
            v = (static_cast<int>(p[i]) - 128) * 256.0;
        } else {
            int16_t s;
            std::memcpy(&s, p + 2 * i, 2);
            v = s;
        }
        sum += v * v;
    }
    return sum / static_cast<double>(values);
}

}  // namespace

int64_t nextWordGapMs(const uint8_t *samples, const WaveInfo &info, int64_t fromMs)
{
    using namespace wordgap;
    if (samples == nullptr || info.sampleRate == 0 || info.channels == 0 ||
        (info.bitsPerSample != 8 && info.bitsPerSample != 16) ||
        info.blockAlign != info.channels * (info.bitsPerSample / 8) ||
        info.dataBytes < static_cast<size_t>(info.frames) * info.blockAlign) {
        return fromMs;
    }
    const size_t perFrame = std::max<size_t>(1, info.sampleRate * kFrameMs / 1000);
    const size_t frames = (info.frames + perFrame - 1) / perFrame;
    const int64_t endMs = info.durationMs();
    if (fromMs < 0) fromMs = 0;
    if (frames == 0 || fromMs >= endMs) return std::min(fromMs, endMs);

    std::vector<double> energy(frames);
    double loudest = 0.0;
    for (size_t f = 0; f < frames; ++f) {
        const size_t first = f * perFrame;
        energy[f] = frameEnergy(samples, info, first, std::min(perFrame, info.frames - first));
        loudest = std::max(loudest, energy[f]);
    }
    const double quiet = loudest * std::pow(10.0, -kQuietBelowLoudestDb / 10.0);
    auto frameMs = [&](size_t f) { return static_cast<int64_t>(f * perFrame * 1000 / info.sampleRate); };

    const size_t from = static_cast<size_t>(fromMs / kFrameMs);
    const size_t pauseFrames = static_cast<size_t>((kPauseMs + kFrameMs - 1) / kFrameMs);
    const size_t pauseEnd = std::min(frames, from + static_cast<size_t>(kPauseSearchMs / kFrameMs));
    // A quiet run that has begun before fromMs counts from its own start:
    // the playback is inside a pause already.
    size_t runStart = from;
    while (runStart > 0 && energy[runStart - 1] <= quiet) --runStart;
    for (size_t f = from; f < pauseEnd; ++f) {
        if (energy[f] > quiet) {
            runStart = f + 1;
            continue;
        }
        if (f + 1 - runStart >= pauseFrames) {
            // The middle of the pause (and never behind the playback).
            size_t end = f + 1;
            while (end < frames && energy[end] <= quiet) ++end;
            return std::clamp(frameMs((runStart + end) / 2), fromMs, endMs);
        }
    }
    const size_t dipEnd = std::min(frames, from + static_cast<size_t>(kDipSearchMs / kFrameMs));
    if (dipEnd >= frames) return endMs;
    size_t dip = from;
    for (size_t f = from; f < dipEnd; ++f) {
        if (energy[f] < energy[dip]) dip = f;
    }
    return std::clamp(frameMs(dip), fromMs, endMs);
}

}  // namespace navi::platform
