// The measures of the voice's listener-free checks on synthetic signals whose
// answers follow from how they are made: resonators of known frequencies,
// tone bursts of known count and spacing, fades of known shape, pulse trains
// of known rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/voicebuild/analysis.h"
#include "tools/voicecheck/measures.h"

namespace {

using namespace navi::voicecheck;
namespace vb = navi::voicebuild;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 16000;

// A pulse train of f0 Hz through two-pole resonators at (frequency,
// bandwidth) pairs, in cascade: the poles r e^(+-j theta) with r =
// exp(-pi B / fs) and theta = 2 pi F / fs are the resonances to be found.
std::vector<double> voiced(double f0, const std::vector<std::pair<double, double>> &resonances, size_t n)
{
    std::vector<double> x(n, 0.0);
    const double period = kRate / f0;
    for (double t = 0; t < static_cast<double>(n); t += period)
        x[static_cast<size_t>(t)] = 1000.0;
    for (const auto &[f, b] : resonances) {
        const double r = std::exp(-kPi * b / kRate);
        const double c1 = 2.0 * r * std::cos(2.0 * kPi * f / kRate), c2 = -r * r;
        double y1 = 0, y2 = 0;
        for (double &v : x) {
            const double y = v + c1 * y1 + c2 * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

std::vector<double> tone(double hz, double amplitude, size_t n)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate);
    return x;
}

void append(std::vector<double> *x, const std::vector<double> &more) { x->insert(x->end(), more.begin(), more.end()); }

// ---- Formants ----

TEST(VoiceCheckFormants, FindsTheResonancesOfATwoResonanceSignal)
{
    struct Case {
        double f0, f1, b1, f2, b2;
    };
    const Case cases[] = {
        {100, 700, 80, 1200, 100},  // open vowel, close pair
        {150, 300, 60, 2300, 120},  // close front vowel, wide pair
        {120, 700, 60, 1100, 90},   // back vowel
        {210, 500, 70, 1500, 110},  // a high voice
        {210, 700, 60, 2300, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.f1 << " / " << c.f2 << " Hz at F0 " << c.f0);
        const std::vector<double> x = voiced(c.f0, {{c.f1, c.b1}, {c.f2, c.b2}}, 4000);
        // 40 ms out of the steady part, as the checks take a unit's middle.
        const std::vector<double> window(x.begin() + 2000, x.begin() + 2640);
        const std::vector<double> f = vb::estimateFormants(window, kRate);
        ASSERT_GE(f.size(), 2u);
        // Nothing between or under the two (the predictor's other poles are
        // wide or lie above). F1 is seen through the harmonics: within 6 %
        // or a quarter of their spacing.
        const double f1Tolerance = std::max(0.06 * c.f1, c.f0 / 4);
        for (size_t k = 2; k < f.size(); ++k)
            EXPECT_GT(f[k], 1.2 * c.f2);
        EXPECT_NEAR(f[0], c.f1, f1Tolerance);
        EXPECT_NEAR(f[1], c.f2, 0.03 * c.f2);
        double a = 0, b = 0;
        ASSERT_TRUE(firstFormants(x, 2320, 320, &a, &b));
        EXPECT_NEAR(a, c.f1, f1Tolerance);
        EXPECT_NEAR(b, c.f2, 0.03 * c.f2);
    }
}

TEST(VoiceCheckFormants, SilenceAndShortStretchesHaveNone)
{
    EXPECT_TRUE(vb::estimateFormants(std::vector<double>(640, 0.0), kRate).empty());
    EXPECT_TRUE(vb::estimateFormants(std::vector<double>(20, 100.0), kRate).empty());
    EXPECT_TRUE(vb::estimateFormants(tone(500, 1000, 640), 0).empty());
    double a = 0, b = 0;
    EXPECT_FALSE(firstFormants(std::vector<double>(640, 0.0), 320, 200, &a, &b));
    EXPECT_FALSE(firstFormants(tone(500, 1000, 640), 5000, 200, &a, &b));  // centre past the end
}

// ---- Rhythm ----

TEST(VoiceCheckRhythm, EnvelopeIsTheSmoothedFrameRms)
{
    // A steady sine of amplitude A has RMS A / sqrt 2 in every 20 ms frame;
    // averaging equal values keeps them. 16000 samples: frames start every
    // 160 samples while 320 fit, (16000 - 320) / 160 + 1 = 99 frames.
    const std::vector<double> e = energyEnvelope(tone(250, 1000, 16000), kRate);
    ASSERT_EQ(e.size(), 99u);
    for (double v : e)
        EXPECT_NEAR(v, 1000 / std::sqrt(2.0), 1.0);
    // A single loud frame spreads over five at a fifth of its level.
    std::vector<double> x(3200, 0.0);
    for (size_t i = 1600; i < 1920; ++i)
        x[i] = 1000.0;
    const std::vector<double> spike = energyEnvelope(x, kRate);
    // Frame 10 covers [1600, 1920) only; frames 9 and 11 half of it.
    EXPECT_NEAR(spike[10], (1000.0 + 2.0 * 1000.0 / std::sqrt(2.0)) / 5.0, 1e-6);
    EXPECT_NEAR(spike[6], 0.0, 1e-9);
}

TEST(VoiceCheckRhythm, CountsSyllableLikeBursts)
{
    struct Case {
        const char *what;
        size_t bursts;
        size_t burstMs, gapMs;
        double trough;  // level between bursts, as a share of the burst
        size_t peaks;
    };
    const Case cases[] = {
        {"one burst", 1, 200, 100, 0.0, 1},
        {"three syllables", 3, 150, 100, 0.0, 3},
        {"six syllables", 6, 150, 100, 0.0, 6},
        {"long ones", 4, 300, 150, 0.0, 4},
        {"a dip to 40 %", 5, 150, 100, 0.4, 5},
        // Bursts 90 ms apart lie closer than 120 ms: one peak.
        {"too close", 2, 40, 50, 0.0, 1},
        // Only to 85 % between bursts: no dip below 70 %, one peak.
        {"no dip", 3, 150, 100, 0.85, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> x(1600, 0.0);
        for (size_t b = 0; b < c.bursts; ++b) {
            append(&x, tone(220, 8000, c.burstMs * 16));
            if (b + 1 < c.bursts)
                append(&x, tone(220, 8000 * c.trough, c.gapMs * 16));
        }
        append(&x, std::vector<double>(1600, 0.0));
        EXPECT_EQ(energyPeaks(energyEnvelope(x, kRate)).size(), c.peaks);
    }
}

TEST(VoiceCheckRhythm, QuietBumpsUnderAQuarterOfTheLoudLevelAreNoPeaks)
{
    // Three loud bursts, and two bumps at a tenth of their amplitude (well
    // under 25 % of the 95th-percentile level) between them.
    std::vector<double> x(1600, 0.0);
    for (int b = 0; b < 3; ++b) {
        append(&x, tone(220, 8000, 2400));
        append(&x, std::vector<double>(1600, 0.0));
        if (b < 2)
            append(&x, tone(220, 800, 2400));
        append(&x, std::vector<double>(1600, 0.0));
    }
    EXPECT_EQ(energyPeaks(energyEnvelope(x, kRate)).size(), 3u);
    EXPECT_TRUE(energyPeaks({}).empty());
    EXPECT_TRUE(energyPeaks(energyEnvelope(std::vector<double>(8000, 0.0), kRate)).empty());
}

TEST(VoiceCheckRhythm, PeakCountsFitWithinFifteenPercentAndSlackUnderSeven)
{
    struct Case {
        size_t peaks, syllables;
        bool fits;
    };
    const Case cases[] = {
        // 6 syllables: 0.9 + 1 of slack.
        {6, 6, true}, {5, 6, true}, {7, 6, true}, {4, 6, false}, {8, 6, false},
        // 7 syllables: 1.05, no slack.
        {6, 7, true}, {8, 7, true}, {5, 7, false}, {9, 7, false},
        // 10: 1.5.
        {9, 10, true}, {11, 10, true}, {8, 10, false}, {12, 10, false},
        // 20: 3 exactly.
        {17, 20, true}, {23, 20, true}, {16, 20, false}, {24, 20, false},
        // 1: 0.15 + 1.
        {0, 1, true}, {2, 1, true}, {3, 1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(peaksFitSyllables(c.peaks, c.syllables), c.fits) << c.peaks << " peaks, " << c.syllables;
}

// ---- Level ----

TEST(VoiceCheckLevel, DecibelsAndLeadingQuiet)
{
    EXPECT_NEAR(dbfs(32768.0), 0.0, 1e-9);
    EXPECT_NEAR(dbfs(3276.8), -20.0, 1e-9);
    EXPECT_EQ(dbfs(0.0), -200.0);

    auto samples = [](const std::vector<double> &x) {
        std::vector<int16_t> s;
        for (double v : x)
            s.push_back(static_cast<int16_t>(std::lround(v)));
        return s;
    };
    // -50 dBFS is an RMS of 103.6: a sine of amplitude 160 (RMS 113) is over
    // it, one of 120 (RMS 85) under.
    struct Case {
        const char *what;
        size_t quietSamples;
        double quietAmplitude;
        size_t lead;
    };
    const Case cases[] = {
        {"at once", 0, 0, 0},
        {"40 ms of zeros", 640, 0, 640},
        {"40 ms under the level", 640, 120, 640},
        {"50 ms of zeros, not on a block", 810, 0, 800},  // the block [800, 880) is half loud
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> x = tone(200, c.quietAmplitude, c.quietSamples);
        append(&x, tone(200, 160, 1600));
        EXPECT_EQ(leadingQuiet(samples(x), kRate), c.lead);
    }
    EXPECT_EQ(leadingQuiet(samples(std::vector<double>(500, 0.0)), kRate), 500u);
}

TEST(VoiceCheckLevel, EndFadeIsLinearOverTheLast64Samples)
{
    auto withEnd = [](double (*gain)(size_t i)) {
        std::vector<int16_t> s;
        const std::vector<double> x = tone(310, 12000, 2000);
        for (size_t i = 0; i < x.size(); ++i) {
            const size_t fromEnd = x.size() - i;  // 2000 .. 1
            const double g = fromEnd <= 64 ? gain(64 - fromEnd) : 1.0;
            s.push_back(static_cast<int16_t>(std::lround(x[i] * g)));
        }
        return s;
    };
    struct Case {
        const char *what;
        double (*gain)(size_t i);  // i = 0 .. 63 over the last 64 samples
        bool fades;
    };
    const Case cases[] = {
        {"n/64", [](size_t i) { return static_cast<double>(64 - i) / 64.0; }, true},
        {"none", [](size_t) { return 1.0; }, false},
        {"to one half only", [](size_t i) { return 1.0 - 0.5 * static_cast<double>(i) / 63.0; }, false},
        {"silent end", [](size_t) { return 0.0; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double excess = 0;
        EXPECT_EQ(endFades(withEnd(c.gain), &excess), c.fades) << "excess " << excess;
    }
    EXPECT_TRUE(endFades({}));
    EXPECT_FALSE(endFades(std::vector<int16_t>(10, 5000)));

    // A low voice (90 Hz, a period of 178 samples) whose last pulse starts
    // two samples into the fade: the reference must reach back to the pulse
    // before it, more than 160 samples away.
    // The same voice swelling by a tenth into its last pulse.
    const auto lowVoice = [](bool faded, double lastPulse = 4000.0) {
        const size_t n = 3000, fade = n - 64;
        std::vector<double> impulses(n, 0.0);
        for (size_t p = fade + 2; p >= 178; p -= 178)
            impulses[p] = p == fade + 2 ? lastPulse : 4000.0;
        const double r = std::exp(-kPi * 80 / kRate), c1 = 2 * r * std::cos(2 * kPi * 500 / kRate), c2 = -r * r;
        std::vector<int16_t> out(n);
        double y1 = 0, y2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double y = impulses[i] + c1 * y1 + c2 * y2;
            y2 = y1;
            y1 = y;
            const double g = faded && i >= fade ? static_cast<double>(n - i) / 64.0 : 1.0;
            out[i] = static_cast<int16_t>(std::lround(y * g));
        }
        return out;
    };
    EXPECT_TRUE(endFades(lowVoice(true)));
    EXPECT_FALSE(endFades(lowVoice(false)));
    EXPECT_TRUE(endFades(lowVoice(true, 4400.0)));
    EXPECT_FALSE(endFades(lowVoice(false, 4400.0)));
}

// ---- Pitch ----

TEST(VoiceCheckPitch, MedianAndMovementOfAPulseTrain)
{
    const std::vector<double> steady = voiced(150, {{600, 100}, {1400, 120}}, 8000);
    EXPECT_NEAR(medianF0(steady, 1600, 6400), 150.0, 3.0);
    EXPECT_EQ(medianF0(std::vector<double>(8000, 0.0), 1600, 6400), 0.0);
    EXPECT_EQ(medianF0(steady, 6400, 1600), 0.0);

    // Glides: pulses whose spacing moves linearly from f0 a to b.
    auto glide = [](double a, double b) {
        std::vector<double> x(8000, 0.0);
        double t = 0;
        while (t < 8000) {
            x[static_cast<size_t>(t)] = 1000.0;
            const double f = a + (b - a) * t / 8000.0;
            t += kRate / f;
        }
        std::vector<double> y(x.size(), 0.0);
        const double r = std::exp(-kPi * 100 / kRate), c1 = 2 * r * std::cos(2 * kPi * 700 / kRate), c2 = -r * r;
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = x[i] + (i > 0 ? c1 * y[i - 1] : 0) + (i > 1 ? c2 * y[i - 2] : 0);
        return y;
    };
    // 150 -> 210 Hz over 8000 samples: the first third's middle (sample
    // 1333) is at 160 Hz, the last third's (6667) at 200 Hz: 1.25; the fall
    // mirrors it, 0.8.
    EXPECT_NEAR(f0Movement(glide(150, 210), 0, 8000), 1.25, 0.05);
    EXPECT_NEAR(f0Movement(glide(210, 150), 0, 8000), 0.8, 0.04);
    EXPECT_EQ(f0Movement(std::vector<double>(8000, 0.0), 0, 8000), 0.0);
}

}  // namespace
