// The leaf encoders against the formulas the engine applies to their records,
// worked here in double (or in the back end's integer steps): the duration
// rule over an encoded unit leaf and state leaf gives the durations most
// likely under both Gaussians; pitch and gain codes give back their F0 and
// gain through the generator's period and gain formulas; frequencies are
// made rising; the difference windows are those the generator's trajectory
// system implies; precision codes order and scale the weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/irf/voicetree.h"
#include "tools/voicebuild/leaves.h"

namespace {

namespace vb = navi::voicebuild;

int16_t s16At(const std::vector<uint8_t> &b, size_t at)
{
    return static_cast<int16_t>(b.at(at) | (b.at(at + 1) << 8));
}

TEST(VoiceLeaves, DurationRuleOverEncodedLeavesMeetsBothGaussians)
{
    // A unit of mean 200 ms (20000 units), deviation 30 ms; states of means
    // 20, 40, 60, 30, 20 ms and variances 4, 16, 36, 9, 4 ms^2.
    const double unitMean = 20000;
    const double unitVar = 900.0 * 10000.0;
    const std::array<double, 5> means{2000, 4000, 6000, 3000, 2000};
    const std::array<double, 5> vars{4e4, 16e4, 36e4, 9e4, 4e4};
    const auto unit = vb::unitDurationLeaf(unitMean, unitVar);
    const auto states = vb::stateDurationLeaf(means, vars);
    ASSERT_EQ(unit.size(), 4u);
    ASSERT_EQ(states.size(), 20u);
    EXPECT_EQ(s16At(unit, 0), 20000);
    EXPECT_EQ(s16At(unit, 2), 4500) << "5 x 900 ms^2";
    const int16_t stored[5] = {4, 16, 36, 9, 4};
    for (size_t j = 0; j < 5; ++j) {
        EXPECT_EQ(s16At(states, 4 * j), means[j]);
        EXPECT_EQ(s16At(states, 4 * j + 2), stored[j]);
    }

    // The back end's steps: w_j = v_j x 32768 / V; W = 6554 + sum w_j;
    // rho = (D - sum m_j) x 32768 / W; d_j = m_j + rho x w_j / 32768.
    const int64_t D = s16At(unit, 0);
    const int64_t V = s16At(unit, 2);
    int64_t sumM = 0;
    int64_t W = 6554;
    int64_t w[5];
    for (size_t j = 0; j < 5; ++j) {
        w[j] = s16At(states, 4 * j + 2) * 32768 / V;
        W += w[j];
        sumM += s16At(states, 4 * j);
    }
    const int64_t rho = (D - sumM) * 32768 / W;
    // Most likely durations under N(sum d; D, 900 ms^2) x prod N(d_j; m_j, v_j):
    // d_j = m_j + (D - sum m) v_j / (V + sum v) = m_j + 3000 v_j / 969 (ms^2).
    const double hand[5] = {2000 + 3000.0 * 4 / 969, 4000 + 3000.0 * 16 / 969, 6000 + 3000.0 * 36 / 969,
                            3000 + 3000.0 * 9 / 969, 2000 + 3000.0 * 4 / 969};
    for (size_t j = 0; j < 5; ++j) {
        const int64_t d = s16At(states, 4 * j) + rho * w[j] / 32768;
        EXPECT_NEAR(static_cast<double>(d), hand[j], 2.0) << "state " << j;
    }
}

TEST(VoiceLeaves, DurationFieldsClampToTheirRange)
{
    struct Case {
        double mean;
        double variance;
        int16_t storedMean;
        int16_t storedVariance;
    };
    for (const Case &c : {Case{0, 0, 0, 1}, Case{-300, -5, 0, 1}, Case{40000, 1e12, 32767, 32767},
                          Case{12345.6, 15000, 12346, 2}, Case{500, 3.3e8, 500, 32767}, Case{NAN, NAN, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.mean) + " " + std::to_string(c.variance));
        EXPECT_EQ(vb::durationMean(c.mean), c.storedMean);
        EXPECT_EQ(vb::durationVariance(c.variance), c.storedVariance);
    }
    // The unit's variance is stored 5 times over, clamped after scaling.
    EXPECT_EQ(s16At(vb::unitDurationLeaf(100, 10000), 2), 5);
    EXPECT_EQ(s16At(vb::unitDurationLeaf(100, 7000 * 10000.0), 2), 32767);
}

// The generator's period in 1/4096 frame for log pitch x: 8192000 /
// ((base x scale / 128) x 10 x E15(x) / 32768), E15(x) = 32768 e^(x / 32768).
double period(double x, double base, double scale)
{
    const double e15 = 32768.0 * std::exp(x / 32768.0);
    return 8192000.0 / ((base * scale / 128.0) * 10.0 * e15 / 32768.0);
}

TEST(VoiceLeaves, LogPitchGivesItsF0BackThroughThePeriod)
{
    // A period of p/4096 frames of 80 samples at 16 kHz is F0 = 819200 / p.
    for (double base : {120.0, 150.0, 220.0}) {
        for (double f0 : {85.0, 95.5, 150.0, 200.0, 310.0}) {
            const int16_t x = vb::toS16(vb::logPitchUnits(f0, base));
            const double back = 819200.0 / period(x, base, 128.0);
            EXPECT_NEAR(back / f0, 1.0, 2e-5) << base << " Hz voice, " << f0 << " Hz";
            EXPECT_NEAR(vb::pitchHz(x, base) / f0, 1.0, 2e-5);
        }
        // Pitch scale 256 halves the period.
        EXPECT_NEAR(period(1000, base, 256.0) * 2.0, period(1000, base, 128.0), 1e-9);
    }
    // Outside e^(+-1) of the base the code saturates.
    EXPECT_EQ(vb::toS16(vb::logPitchUnits(150.0 * 3.0, 150.0)), 32767);
    EXPECT_EQ(vb::toS16(vb::logPitchUnits(150.0 / 3.0, 150.0)), -32767);
}

TEST(VoiceLeaves, GainGivesItselfBackThroughTheGeneratorsGain)
{
    // The generator's gain (200 x E13(x) + 8192) / 8192, E13(x) = 8192 e^(x / 8192).
    auto generatorGain = [](double x) { return (200.0 * 8192.0 * std::exp(x / 8192.0) + 8192.0) / 8192.0; };
    for (double g : {5.0, 7.5, 42.0, 201.0, 1000.0, 9000.0}) {
        const int16_t x = vb::toS16(vb::gainUnits(g));
        EXPECT_NEAR(generatorGain(x) / g, 1.0, 1.5e-4) << g;
        EXPECT_NEAR(vb::gainValue(x) / g, 1.0, 1.5e-4) << g;
    }
    // At or below 1 + 200 e^-4 (4.66) the lowest code.
    for (double g : {4.6, 1.0, 0.0, -3.0})
        EXPECT_EQ(vb::toS16(vb::gainUnits(g)), -32767) << g;
    EXPECT_NEAR(generatorGain(-32767), 1.0 + 200.0 * std::exp(-32767.0 / 8192.0), 1e-9);
}

TEST(VoiceLeaves, PitchRecordLayout)
{
    vb::StreamStats stats;
    stats.mean = {-1234.4, 56.6, -7.2};
    stats.variance = {100.0, 200.0, 400.0};
    const vb::PrecisionScale scale(50.0);
    const auto record = vb::pitchLeaf(0.75, stats, scale);
    ASSERT_EQ(record.size(), 11u);
    EXPECT_EQ(s16At(record, 0), 24576);
    EXPECT_EQ(s16At(record, 2), -1234);
    EXPECT_EQ(s16At(record, 4), 57);
    EXPECT_EQ(s16At(record, 6), -7);
    // Effective variances 100, 100, 100 against 50: ln 2 / 0.044 = 15.75 -> 16.
    EXPECT_EQ(record[8], 16);
    EXPECT_EQ(record[9], 16);
    EXPECT_EQ(record[10], 16);

    // Voicing weights at the generator's thresholds (0x1FFF, 0x3FFF).
    struct Case {
        double fraction;
        int16_t weight;
    };
    for (const Case &c : {Case{0.0, 0}, Case{0.2499, 8189}, Case{0.25, 8192}, Case{0.4999, 16381},
                          Case{0.5, 16384}, Case{1.0, 32767}, Case{1.5, 32767}, Case{-0.1, 0}})
        EXPECT_EQ(vb::voicingWeight(c.fraction), c.weight) << c.fraction;
}

TEST(VoiceLeaves, SpectrumRecordRisingFrequencies)
{
    std::array<vb::StreamStats, vb::kSpectrumStreams> streams{};
    const std::array<vb::PrecisionScale, vb::kSpectrumStreams> scales{};  // reference 1
    streams[0].mean = {vb::gainUnits(300.0), -12, 3};
    streams[0].variance = {1.0, 2.0, 4.0};
    // Frequencies evenly spread by pi/25, except a falling pair (5 > 6) and
    // a last one past half a turn.
    for (size_t i = 0; i < 24; ++i)
        streams[i + 1].mean = {vb::lsfUnits(3.14159265358979 * static_cast<double>(i + 1) / 25.0), 0, 0};
    streams[6].mean[0] = 9000;
    streams[7].mean[0] = 8000;
    streams[24].mean[0] = 40000;
    const auto record = vb::spectrumLeaf(streams, scales, 100.0);
    ASSERT_EQ(record.size(), 225u);
    EXPECT_EQ(s16At(record, 0), vb::toS16(vb::gainUnits(300.0)));
    EXPECT_EQ(s16At(record, 2), -12);
    EXPECT_EQ(s16At(record, 4), 3);
    EXPECT_EQ(record[6], 0);
    EXPECT_EQ(record[7], 0) << "2 x 1/2 is the reference";
    EXPECT_EQ(record[8], 0);
    int previous = 0;
    for (size_t i = 0; i < 24; ++i) {
        const int f = s16At(record, 9 * (i + 1));
        EXPECT_GE(f - previous, 100) << "frequency " << i;
        previous = f;
    }
    EXPECT_LE(previous, 32768 - 100);
    EXPECT_EQ(s16At(record, 9 * 6), 9000);
    EXPECT_EQ(s16At(record, 9 * 7), 9100);
    EXPECT_EQ(s16At(record, 9 * 1), 1311) << "pi / 25 in half turns of 32768";
    EXPECT_EQ(vb::toS16(vb::lsfUnits(3.14159265358979 / 2.0)), 16384);
}

// ---- The windows of the generator's trajectory system ----

struct Frame {
    double m[3];
    double w[3];
};

// The system R c = r exactly as the generator builds it (dense, in double):
// static rows for every frame, difference rows for every inner frame.
void buildSystem(const std::vector<Frame> &f, std::vector<std::vector<double>> &R, std::vector<double> &r)
{
    const size_t n = f.size();
    R.assign(n, std::vector<double>(n, 0.0));
    r.assign(n, 0.0);
    for (size_t t = 0; t < n; ++t) {
        R[t][t] += f[t].w[0];
        r[t] += f[t].w[0] * f[t].m[0];
        if (t == 0 || t + 1 >= n)
            continue;
        const double w1 = f[t].w[1];
        const double m1 = f[t].m[1];
        R[t - 1][t - 1] += 2 * w1;
        R[t + 1][t + 1] += 2 * w1;
        R[t - 1][t + 1] -= 2 * w1;
        R[t + 1][t - 1] -= 2 * w1;
        r[t - 1] -= w1 * m1;
        r[t + 1] += w1 * m1;
        const double w2 = f[t].w[2];
        const double m2 = f[t].m[2];
        const double s[3] = {1, -2, 1};
        for (size_t a = 0; a < 3; ++a)
            for (size_t b = 0; b < 3; ++b)
                R[t - 1 + a][t - 1 + b] += 4 * w2 * s[a] * s[b];
        for (size_t a = 0; a < 3; ++a)
            r[t - 1 + a] += w2 * m2 * s[a];
    }
}

std::vector<double> solve(std::vector<std::vector<double>> A, std::vector<double> b)
{
    const size_t n = b.size();
    for (size_t k = 0; k < n; ++k) {
        for (size_t i = k + 1; i < n; ++i) {
            const double f = A[i][k] / A[k][k];
            for (size_t j = k; j < n; ++j)
                A[i][j] -= f * A[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (size_t i = n; i-- > 0;) {
        double s = b[i];
        for (size_t j = i + 1; j < n; ++j)
            s -= A[i][j] * x[j];
        x[i] = s / A[i][i];
    }
    return x;
}

TEST(VoiceLeaves, WindowMeansOfATrajectoryAreItsSolution)
{
    // Means taken from a trajectory's own windows make that trajectory the
    // solution, whatever the weights.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(-3000.0, 3000.0);
    std::uniform_real_distribution<double> weight(1.0, 32767.0);
    std::vector<double> c(20);
    for (double &v : c)
        v = value(rng);
    const auto windows = vb::windowFeatures(c, nullptr);
    std::vector<Frame> frames(c.size());
    for (size_t t = 0; t < c.size(); ++t)
        for (size_t k = 0; k < 3; ++k) {
            frames[t].m[k] = windows[t].value[k];
            frames[t].w[k] = weight(rng);
        }
    std::vector<std::vector<double>> R;
    std::vector<double> r;
    buildSystem(frames, R, r);
    const auto solved = solve(R, r);
    for (size_t t = 0; t < c.size(); ++t)
        EXPECT_NEAR(solved[t], c[t], 1e-6) << t;
    // Hand values of the windows: 2 (c[t+1] - c[t-1]) and 4 (c[t-1] - 2 c[t] + c[t+1]).
    const auto hand = vb::windowFeatures({1.0, 4.0, 9.0}, nullptr);
    EXPECT_EQ(hand[1].value[vb::kFirstDifference], 16.0);
    EXPECT_EQ(hand[1].value[vb::kSecondDifference], 8.0);
}

TEST(VoiceLeaves, TrajectorySystemMinimisesTheWeightedWindowError)
{
    // sum w0 (c - m0)^2 + sum w1/2 (D1 - m1)^2 + sum w2/4 (D2 - m2)^2 equals
    // c'Rc - 2 r'c plus a constant: its difference at two points is the
    // quadratic form's. So weights relate to variances by 1, 1/2, 1/4.
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::uniform_real_distribution<double> weight(0.5, 3.0);
    const size_t n = 9;
    std::vector<Frame> frames(n);
    for (auto &f : frames)
        for (size_t k = 0; k < 3; ++k) {
            f.m[k] = u(rng);
            f.w[k] = weight(rng);
        }
    std::vector<std::vector<double>> R;
    std::vector<double> r;
    buildSystem(frames, R, r);
    auto error = [&](const std::vector<double> &c) {
        const auto win = vb::windowFeatures(c, nullptr);
        double e = 0;
        for (size_t t = 0; t < n; ++t) {
            e += frames[t].w[0] * std::pow(c[t] - frames[t].m[0], 2);
            if (win[t].present[1] == 0)
                continue;
            e += frames[t].w[1] / 2 * std::pow(win[t].value[1] - frames[t].m[1], 2);
            e += frames[t].w[2] / 4 * std::pow(win[t].value[2] - frames[t].m[2], 2);
        }
        return e;
    };
    auto quadratic = [&](const std::vector<double> &c) {
        double q = 0;
        for (size_t i = 0; i < n; ++i) {
            q -= 2 * r[i] * c[i];
            for (size_t j = 0; j < n; ++j)
                q += c[i] * R[i][j] * c[j];
        }
        return q;
    };
    std::vector<double> a(n);
    std::vector<double> b(n);
    for (size_t t = 0; t < n; ++t) {
        a[t] = u(rng);
        b[t] = u(rng);
    }
    EXPECT_NEAR(error(a) - error(b), quadratic(a) - quadratic(b), 1e-9);
    EXPECT_EQ(vb::effectiveVariance(8.0, vb::kStatic), 8.0);
    EXPECT_EQ(vb::effectiveVariance(8.0, vb::kFirstDifference), 4.0);
    EXPECT_EQ(vb::effectiveVariance(8.0, vb::kSecondDifference), 2.0);
}

TEST(VoiceLeaves, DifferencesNeedBothNeighboursPresent)
{
    const std::vector<double> c{1, 2, 3, 4, 5, 6, 7};
    const std::vector<uint8_t> present{1, 1, 1, 0, 1, 1, 1};
    const auto w = vb::windowFeatures(c, &present);
    const uint8_t hasStatic[7] = {1, 1, 1, 0, 1, 1, 1};
    const uint8_t hasDiff[7] = {0, 1, 0, 0, 0, 1, 0};
    for (size_t t = 0; t < 7; ++t) {
        EXPECT_EQ(w[t].present[0], hasStatic[t]) << t;
        EXPECT_EQ(w[t].present[1], hasDiff[t]) << t;
        EXPECT_EQ(w[t].present[2], hasDiff[t]) << t;
    }
    EXPECT_EQ(w[5].value[1], 4.0);
    EXPECT_EQ(w[5].value[2], 0.0);
}

// ---- Precision codes ----

// The generator's weight of code q in a batch whose smallest code is qmin.
double weightOf(int q, int qmin)
{
    return 32768.0 * std::exp(-0.044 * (q - qmin));
}

TEST(VoiceLeaves, PrecisionCodesOrderAndScaleTheWeights)
{
    const std::vector<std::array<double, 3>> leafVariances{{40.0, 30.0, 100.0}, {10.0, 50.0, 12.0}, {90.0, 8.0, 7.0}};
    const auto scale = vb::PrecisionScale::fromVariances(leafVariances);
    EXPECT_EQ(scale.reference(), 1.75) << "7 x 1/4";
    EXPECT_EQ(scale.code(7.0, vb::kSecondDifference), 0);

    // Smaller variance, smaller code, larger weight, for every window.
    for (size_t window = 0; window < 3; ++window) {
        int previous = -1;
        for (double v = 7.0; v < 5e4; v *= 1.3) {
            const int q = scale.code(v, window);
            EXPECT_GT(q, previous) << v;
            previous = q;
        }
    }
    // Within a batch, the ratio of two weights is the inverse ratio of the
    // effective variances, to half a code step.
    const struct {
        double v;
        size_t window;
    } frames[] = {{3.0, 0}, {40.0, 0}, {40.0, 1}, {500.0, 2}, {1000.0, 1}};
    int qmin = 255;
    for (const auto &f : frames)
        qmin = std::min<int>(qmin, scale.code(f.v, f.window));
    for (const auto &a : frames)
        for (const auto &b : frames) {
            const double ratio = weightOf(scale.code(a.v, a.window), qmin) / weightOf(scale.code(b.v, b.window), qmin);
            const double expect = vb::effectiveVariance(b.v, b.window) / vb::effectiveVariance(a.v, a.window);
            EXPECT_NEAR(std::log(ratio), std::log(expect), 0.0441);
        }
    // Saturation: the smallest and the largest codes.
    EXPECT_EQ(scale.code(0.0, 0), 0);
    EXPECT_EQ(scale.code(1.0, 0), 0);
    EXPECT_EQ(scale.code(1.75 * std::exp(0.044 * 254.6), 0), 255);
    EXPECT_EQ(scale.code(1e30, 0), 255);
    EXPECT_EQ(scale.code(1.75 * std::exp(0.044 * 100), 0), 100);
}

// A one-leaf tree over the frames of trajectory c (present: voiced frames),
// observed through the generator's windows.
vb::TrainedTree pitchTree(const std::vector<double> &c, const std::vector<uint8_t> &present)
{
    const vb::AnswerCache cache(1, {{1, 1}}, [](size_t, uint8_t, uint8_t) { return false; });
    vb::SampleSet samples(3, true);
    const size_t s = samples.addSample(0);
    for (const auto &frame : vb::windowFeatures(c, &present))
        samples.observe(s, frame.value.data(), frame.present.data());
    vb::TrainerConfig config;
    config.minVariance = 1.0;
    return vb::trainTree(samples, cache, config);
}

TEST(VoiceLeaves, TrainedTreesFillTheirRecords)
{
    // A: 1000 +- 10 alternating, every fourth frame unvoiced: voiced 3/4,
    // static mean 1003.33 and variance 88.89, differences only at t = 1
    // mod 4: first 0 (variance floored to 1), second 4 x 40 = 160 (floored).
    // B: -500 +- 20 alternating, all voiced: static variance 400, first 0,
    // second +-320 (variance 102400).
    std::vector<double> a(40);
    std::vector<double> b(40);
    std::vector<uint8_t> voicedA(40);
    for (size_t t = 0; t < 40; ++t) {
        a[t] = 1000.0 + (t % 2 == 0 ? 10.0 : -10.0);
        b[t] = -500.0 + (t % 2 == 0 ? 20.0 : -20.0);
        voicedA[t] = t % 4 == 3 ? 0 : 1;
    }
    vb::TrainedTree treeA = pitchTree(a, voicedA);
    vb::TrainedTree treeB = pitchTree(b, std::vector<uint8_t>(40, 1));
    const auto scales = vb::precisionScales({&treeA, &treeB}, 1);
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_DOUBLE_EQ(scales[0].reference(), 0.25) << "A's floored second difference";
    vb::fillPitchRecords(treeA, scales[0]);
    vb::fillPitchRecords(treeB, scales[0]);
    ASSERT_EQ(treeA.tree.records.size(), 1u);
    const auto &ra = treeA.tree.records[0];
    const auto &rb = treeB.tree.records[0];
    EXPECT_EQ(s16At(ra, 0), 24576);
    EXPECT_EQ(s16At(ra, 2), 1003);
    EXPECT_EQ(s16At(ra, 4), 0);
    EXPECT_EQ(s16At(ra, 6), 160);
    // ln(88.89 / 0.25) / 0.044 = 133.49; ln(0.5 / 0.25) / 0.044 = 15.75.
    EXPECT_EQ(ra[8], 133);
    EXPECT_EQ(ra[9], 16);
    EXPECT_EQ(ra[10], 0);
    EXPECT_EQ(s16At(rb, 0), 32767);
    EXPECT_EQ(s16At(rb, 2), -500);
    EXPECT_EQ(s16At(rb, 6), 0);
    // ln(1600) / 0.044 = 167.7; ln(25600 / 0.25) / 0.044 = 262 -> 255.
    EXPECT_EQ(rb[8], 168);
    EXPECT_EQ(rb[9], 16);
    EXPECT_EQ(rb[10], 255);

    // Durations: a unit of 100 or 120 ms (variance 100 ms^2, stored x 5).
    const vb::AnswerCache cache(1, {{1, 1}}, [](size_t, uint8_t, uint8_t) { return false; });
    vb::SampleSet units(1, false);
    for (double d : {10000.0, 12000.0})
        units.observe(units.addSample(0), &d);
    vb::TrainedTree unitTree = vb::trainTree(units, cache, vb::TrainerConfig{});
    vb::fillUnitDurationRecords(unitTree);
    EXPECT_EQ(unitTree.tree.records[0], (std::vector<uint8_t>{0xF8, 0x2A, 0xF4, 0x01}));
}

// A balanced tree over records [first, last); returns its root.
uint32_t balanced(navi::irf::VoiceTree &tree, size_t first, size_t last)
{
    const auto index = static_cast<uint32_t>(tree.nodes.size());
    tree.nodes.emplace_back();
    if (last - first == 1) {
        tree.nodes[index].record = static_cast<uint32_t>(first);
        return index;
    }
    const size_t middle = first + (last - first) / 2;
    const uint32_t no = balanced(tree, first, middle);
    const uint32_t yes = balanced(tree, middle, last);
    tree.nodes[index].leaf = false;
    tree.nodes[index].question = 1;
    tree.nodes[index].no = no;
    tree.nodes[index].yes = yes;
    return index;
}

TEST(VoiceLeaves, LeafBudgetFitsSixteenBitOffsets)
{
    // The spectrum record (225 bytes) and the pitch record (11): the last
    // record the budget allows still encodes, one more does not.
    for (size_t bytes : {size_t{225}, size_t{11}, size_t{20}}) {
        for (bool headers : {false, true}) {
            const size_t budget = vb::maxLeafRecords(bytes, headers);
            SCOPED_TRACE(std::to_string(bytes) + (headers ? " with headers" : ""));
            for (size_t count : {budget, budget + 1}) {
                navi::irf::VoiceTree tree;
                tree.root = balanced(tree, 0, count);
                tree.records.assign(count, std::vector<uint8_t>(bytes, 0));
                std::string error;
                const bool ok = navi::irf::encodeVoiceTree(tree, headers, &error).has_value();
                EXPECT_EQ(ok, count == budget) << count << " " << error;
            }
        }
    }
    EXPECT_EQ(vb::maxLeafRecords(225, false), 292u);
}

}  // namespace
