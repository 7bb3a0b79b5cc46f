// Where a prompt is cut to give way: the next gap between words of the
// speech playing, found in files whose sound and pauses are laid out by the
// test (tone bursts for syllables, silence or a faint hiss for pauses).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/wave_reader.h"
#include "platform/audio/word_gap.h"

namespace navi::test {
namespace {

using platform::nextWordGapMs;
using platform::WaveInfo;

// A stretch of the file: its length and its level (0 silence, 1 full).
struct Stretch {
    int ms;
    double level;
};

struct Samples {
    WaveInfo info;
    std::vector<uint8_t> bytes;
};

// The stretches one after another as a tone of 220 Hz at each level, mono or
// stereo, 8 or 16 bits.
Samples laidOut(const std::vector<Stretch> &stretches, uint16_t bits = 16, uint16_t channels = 1,
                uint32_t rate = 16000)
{
    Samples s;
    s.info.channels = channels;
    s.info.sampleRate = rate;
    s.info.bitsPerSample = bits;
    s.info.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    uint32_t n = 0;
    for (const Stretch &st : stretches) {
        const uint32_t frames = static_cast<uint32_t>(st.ms) * rate / 1000;
        for (uint32_t i = 0; i < frames; ++i, ++n) {
            const double v = st.level * 20000.0 * std::sin(2.0 * M_PI * 220.0 * n / rate);
            for (uint16_t c = 0; c < channels; ++c) {
                if (bits == 8) {
                    s.bytes.push_back(static_cast<uint8_t>(128 + std::lround(v / 256.0)));
                } else {
                    const int16_t x = static_cast<int16_t>(std::lround(v));
                    uint8_t b[2];
                    std::memcpy(b, &x, 2);
                    s.bytes.insert(s.bytes.end(), b, b + 2);
                }
            }
        }
    }
    s.info.frames = n;
    s.info.dataBytes = s.bytes.size();
    return s;
}

int64_t gapFrom(const Samples &s, int64_t fromMs) { return nextWordGapMs(s.bytes.data(), s.info, fromMs); }

// Syllables of 250 ms; between words a pause, inside words none.
TEST(WordGap, CutsInTheMiddleOfTheNextPauseBetweenWords)
{
    struct Row {
        const char *name;
        std::vector<Stretch> layout;
        int64_t fromMs;
        int64_t lowMs, highMs;  // where the gap must fall
    };
    const std::vector<Row> rows = {
        {"a silent pause ahead", {{250, 1}, {250, 0.8}, {100, 0}, {250, 1}}, 50, 540, 560},
        {"a faint pause (30 dB down) counts as one", {{250, 1}, {80, 0.03}, {250, 1}}, 100, 280, 300},
        {"a pause of 20 ms is no pause: the next one is taken",
         {{250, 1}, {20, 0}, {250, 1}, {60, 0}, {250, 1}}, 0, 540, 560},
        {"inside a pause already: its middle, or now when that is behind",
         {{250, 1}, {200, 0}, {250, 1}}, 300, 340, 360},
        {"near a pause's end", {{250, 1}, {200, 0}, {250, 1}}, 430, 430, 450},
        {"the trailing silence of the file", {{250, 1}, {250, 1}, {300, 0}}, 100, 640, 660},
        {"no pause near: the quietest place between two syllables",
         {{250, 1}, {30, 0.2}, {250, 1}, {250, 1}, {250, 1}, {250, 1}, {250, 1}, {250, 1}}, 0, 250, 280},
        {"the end comes before any gap: the file plays out", {{250, 1}, {250, 0.9}}, 200, 500, 500},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const Samples s = laidOut(r.layout);
        const int64_t gap = gapFrom(s, r.fromMs);
        EXPECT_GE(gap, r.lowMs);
        EXPECT_LE(gap, r.highMs);
        EXPECT_GE(gap, r.fromMs) << "never behind the playback";
    }
}

// The same layout found in every sample format the sinks play.
TEST(WordGap, ReadsEverySampleFormatTheSinksPlay)
{
    const std::vector<Stretch> layout = {{250, 1}, {300, 0.7}, {120, 0}, {250, 1}};
    for (uint16_t bits : {8, 16}) {
        for (uint16_t channels : {1, 2}) {
            for (uint32_t rate : {8000u, 16000u, 44100u}) {
                SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, " +
                             std::to_string(rate) + " Hz");
                const Samples s = laidOut(layout, bits, channels, rate);
                const int64_t gap = gapFrom(s, 0);
                EXPECT_GE(gap, 590);
                EXPECT_LE(gap, 630);
            }
        }
    }
}

// A layout that the bytes do not cover, or nothing left to play: the cut
// comes at once (never a read past the samples).
TEST(WordGap, AnswersNowForLayoutsItCannotReadOrNothingLeft)
{
    const Samples good = laidOut({{250, 1}, {100, 0}, {250, 1}});
    struct Row {
        const char *name;
        void (*spoil)(WaveInfo &);
        int64_t fromMs;
        int64_t expected;
    };
    const std::vector<Row> rows = {
        {"more frames than bytes", [](WaveInfo &i) { i.frames += 1000; }, 10, 10},
        {"no rate", [](WaveInfo &i) { i.sampleRate = 0; }, 10, 10},
        {"24 bits", [](WaveInfo &i) { i.bitsPerSample = 24; }, 10, 10},
        {"block align of another layout", [](WaveInfo &i) { i.blockAlign = 4; }, 10, 10},
        {"past the end", [](WaveInfo &) {}, 5000, 600},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Samples s = good;
        r.spoil(s.info);
        EXPECT_EQ(gapFrom(s, r.fromMs), r.expected);
    }
    EXPECT_EQ(nextWordGapMs(nullptr, good.info, 7), 7);
    Samples empty = laidOut({});
    EXPECT_EQ(gapFrom(empty, 0), 0);
}

}  // namespace
}  // namespace navi::test
