// Where speech in a wave file pauses between words: the place a prompt that
// must give way to a more urgent one is stopped, so that the listener hears
// it end on a whole word rather than in the middle of a sound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/wave_reader.h"

namespace navi::platform {

namespace wordgap {
// Loudness is measured over frames of this length.
constexpr int64_t kFrameMs = 10;
// A frame this far below the loudest frame of the file is quiet.
constexpr double kQuietBelowLoudestDb = 24.0;
// A pause between words: at least this long of quiet frames.
constexpr int64_t kPauseMs = 40;
// How far ahead a pause is looked for.
constexpr int64_t kPauseSearchMs = 1200;
// Without a pause that near: the quietest frame this near (the dip between
// two syllables).
constexpr int64_t kDipSearchMs = 400;
}  // namespace wordgap

// The time, in milliseconds from the start of the samples, at which speech
// playing at fromMs next reaches a gap between words: the middle of the
// first pause (see wordgap) that ends after fromMs, or else the quietest
// frame of the dip search; the end of the samples when it comes first.
// fromMs when the samples do not cover the layout info gives, or nothing is
// left to play. samples are the data chunk's bytes (info.dataBytes of them).
int64_t nextWordGapMs(const uint8_t *samples, const WaveInfo &info, int64_t fromMs);

}  // namespace navi::platform
