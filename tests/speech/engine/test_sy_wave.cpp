// The waveform generator: its tables against their anchors, the exponential,
// periods and gains, the trajectory solver and the line-spectral conversion
// against double-precision references, smoothing against a hand-worked case,
// the output blocks (leading silence, end fade), and whole batches driven on
// a back-end record over leaf records held in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_wave.h"
#include "speech/engine/data/sy_wave_tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The excitation's RMS per sample for a gain of 1 is 1 / kLevel.
constexpr double kLevel = 1 << SY_WAVE_LEVEL_SHIFT;

// ---- Double-precision references ----

// The trajectory equations solved densely in double.
std::vector<double> solveReference(const std::vector<std::array<double, 3>> &means,
                                   const std::vector<std::array<double, 3>> &weights)
{
    const size_t n = means.size();
    std::vector<std::vector<double>> r(n, std::vector<double>(n + 1, 0.0));
    for (size_t t = 0; t < n; ++t) {
        const double w0 = weights[t][0] == 0 ? 1.0 : weights[t][0];
        r[t][t] += w0;
        r[t][n] += w0 * means[t][0];
        if (t == 0 || t + 1 >= n)
            continue;
        const double w1 = weights[t][1];
        const double m1 = means[t][1];
        r[t - 1][t - 1] += 2 * w1;
        r[t + 1][t + 1] += 2 * w1;
        r[t - 1][t + 1] -= 2 * w1;
        r[t + 1][t - 1] -= 2 * w1;
        r[t - 1][n] -= w1 * m1;
        r[t + 1][n] += w1 * m1;
        const double w2 = weights[t][2];
        const double m2 = means[t][2];
        const double s[3] = {1, -2, 1};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                r[t - 1 + a][t - 1 + b] += 4 * w2 * s[a] * s[b];
        for (int a = 0; a < 3; ++a)
            r[t - 1 + a][n] += w2 * m2 * s[a];
    }
    for (size_t c = 0; c < n; ++c) {  // Gaussian elimination with pivoting
        size_t p = c;
        for (size_t i = c + 1; i < n; ++i)
            if (std::fabs(r[i][c]) > std::fabs(r[p][c]))
                p = i;
        std::swap(r[c], r[p]);
        for (size_t i = c + 1; i < n; ++i) {
            const double f = r[i][c] / r[c][c];
            for (size_t j = c; j <= n; ++j)
                r[i][j] -= f * r[c][j];
        }
    }
    std::vector<double> x(n);
    for (size_t i = n; i-- > 0;) {
        double v = r[i][n];
        for (size_t j = i + 1; j < n; ++j)
            v -= r[i][j] * x[j];
        x[i] = v / r[i][i];
    }
    return x;
}

// A(z) of resonances (Hz, bandwidth Hz) at 16 kHz.
std::vector<double> lpcFromResonances(const std::vector<std::pair<double, double>> &res)
{
    std::vector<double> a{1.0};
    for (const auto &[f, b] : res) {
        const double r = std::exp(-kPi * b / 16000.0);
        const double c = -2.0 * r * std::cos(2.0 * kPi * f / 16000.0);
        std::vector<double> next(a.size() + 2, 0.0);
        for (size_t i = 0; i < a.size(); ++i) {
            next[i] += a[i];
            next[i + 1] += c * a[i];
            next[i + 2] += r * r * a[i];
        }
        a = next;
    }
    return a;
}

// The line-spectral frequencies of a 24th-order A(z) (0x8000 = half a turn),
// found as sign changes of the sum and difference polynomials on the unit
// circle.
std::vector<double> lsfFromLpc(const std::vector<double> &a)
{
    const size_t order = a.size() - 1;  // 24
    std::vector<double> p(order + 2), q(order + 2);
    for (size_t k = 0; k <= order + 1; ++k) {
        const double fwd = k <= order ? a[k] : 0.0;
        const double rev = k >= 1 ? a[order + 1 - k] : 0.0;
        p[k] = fwd + rev;
        q[k] = fwd - rev;
    }
    const double half = (order + 1) / 2.0;
    auto pv = [&](double w) {
        double s = 0;
        for (size_t k = 0; k <= order / 2; ++k)
            s += p[k] * std::cos((half - k) * w);
        return s;
    };
    auto qv = [&](double w) {
        double s = 0;
        for (size_t k = 0; k <= order / 2; ++k)
            s += q[k] * std::sin((half - k) * w);
        return s;
    };
    std::vector<double> roots;
    for (auto fn : {std::function<double(double)>(pv), std::function<double(double)>(qv)}) {
        const int steps = 16384;
        double w0 = 1e-6;
        double v0 = fn(w0);
        for (int i = 1; i <= steps; ++i) {
            const double w1 = kPi * i / steps - 1e-6;
            const double v1 = fn(w1);
            if ((v0 < 0) != (v1 < 0)) {
                double lo = w0, hi = w1;
                for (int it = 0; it < 60; ++it) {
                    const double mid = 0.5 * (lo + hi);
                    if ((fn(lo) < 0) != (fn(mid) < 0))
                        hi = mid;
                    else
                        lo = mid;
                }
                roots.push_back(0.5 * (lo + hi) / kPi * 32768.0);
            }
            w0 = w1;
            v0 = v1;
        }
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

// An open /a/: five formants and seven broad resonances above them.
std::vector<std::pair<double, double>> vowelA()
{
    return {{730, 90},   {1090, 110}, {2440, 170}, {3400, 250}, {4300, 300}, {4900, 800},
            {5500, 900}, {6000, 1000}, {6500, 1000}, {7000, 1100}, {7400, 1200}, {7800, 1400}};
}

std::vector<int16_t> vowelLsf()
{
    const std::vector<double> lsf = lsfFromLpc(lpcFromResonances(vowelA()));
    std::vector<int16_t> out;
    for (double v : lsf)
        out.push_back(static_cast<int16_t>(std::lround(v)));
    return out;
}

// ---- Tables ----

TEST(SyWaveTables, PrecisionWeightsMeetTheirAnchorsAndFall)
{
    EXPECT_EQ(syWave_Weights[0], 32767);
    EXPECT_EQ(syWave_Weights[1], 31357);
    EXPECT_EQ(syWave_Weights[2], 30007);
    EXPECT_EQ(syWave_Weights[3], 28715);
    EXPECT_EQ(syWave_Weights[16], 16203);
    EXPECT_EQ(syWave_Weights[63], 2048);
    EXPECT_EQ(syWave_Weights[128], 118);
    EXPECT_GT(syWave_Weights[220], 2);
    for (int i = 221; i <= 236; ++i)
        EXPECT_EQ(syWave_Weights[i], 2) << i;
    for (int i = 237; i <= 255; ++i)
        EXPECT_EQ(syWave_Weights[i], 1) << i;
    for (int i = 1; i < 256; ++i)
        EXPECT_LE(syWave_Weights[i], syWave_Weights[i - 1]) << i;
    // About 4.3 % a step: within 2 % of 32768 e^(-0.044 i) down to 118.
    for (int i = 0; i <= 128; ++i)
        EXPECT_NEAR(syWave_Weights[i], 32768.0 * std::exp(-0.044 * i), 0.02 * 32768.0 * std::exp(-0.044 * i)) << i;
}

TEST(SyWaveTables, SmoothingTablesMeetTheirAnchors)
{
    for (int e = 0; e <= 16; ++e)
        EXPECT_EQ(syWave_GapClass[e], 0) << e;
    EXPECT_EQ(syWave_GapClass[17], 3);
    EXPECT_EQ(syWave_GapClass[18], 6);
    EXPECT_EQ(syWave_GapClass[19], 10);
    EXPECT_EQ(syWave_GapClass[20], 13);
    EXPECT_LT(syWave_GapClass[508], 255);
    for (int e = 509; e < 512; ++e)
        EXPECT_EQ(syWave_GapClass[e], 255) << e;
    for (int e = 1; e < 512; ++e)
        EXPECT_GE(syWave_GapClass[e], syWave_GapClass[e - 1]) << e;

    for (int e = 0; e <= 20; ++e)
        EXPECT_EQ(syWave_GapFactor[e], 32767) << e;
    EXPECT_LT(syWave_GapFactor[21], 32767);
    for (int e = 56; e <= 96; ++e)
        EXPECT_EQ(syWave_GapFactor[e], 22937) << e;
    EXPECT_LT(syWave_GapFactor[191], 32767);
    for (int e = 192; e < 256; ++e)
        EXPECT_EQ(syWave_GapFactor[e], 32767) << e;

    EXPECT_EQ(syWave_ClassWeight[0], 16384);
    EXPECT_EQ(syWave_ClassWeight[1], 16607);
    EXPECT_EQ(syWave_ClassWeight[2], 16829);
    EXPECT_EQ(syWave_ClassWeight[255], 32736);
    for (int d = 1; d < 256; ++d)
        EXPECT_GT(syWave_ClassWeight[d], syWave_ClassWeight[d - 1]) << d;
}

TEST(SyWaveTables, ExponentialAndReciprocalTables)
{
    EXPECT_EQ(syWave_ExpFraction[0], 65535);
    EXPECT_EQ(syWave_ExpFraction[256], 24109);  // 65536 / e
    for (int i = 1; i <= 256; ++i)
        EXPECT_NEAR(syWave_ExpFraction[i], 65536.0 * std::exp(-i / 256.0), 0.5) << i;
    EXPECT_EQ(syWave_ExpWhole[5], 65536u);
    EXPECT_EQ(syWave_ExpWhole[10], 9726405u);
    EXPECT_EQ(syWave_ExpWhole[0], 442u);
    EXPECT_EQ(syWave_Reciprocals[0], 32768);
    EXPECT_EQ(syWave_Reciprocals[256], 16384);
}

// The excitation's level is gain / 8 per sample, voiced at the register's
// reference pitch and unvoiced through the overlapping noise segments.
TEST(SyWaveTables, PulsesAndNoiseGiveTheDocumentedLevel)
{
    const double hz[2] = {SY_WAVE_LOW_REFERENCE_HZ, SY_WAVE_HIGH_REFERENCE_HZ};
    for (int reg = 0; reg < 2; ++reg)
        for (int p = 0; p < 8; ++p) {
            double energy = 0.0;
            double sum = 0.0;
            double magnitude = 0.0;
            for (int s = 0; s < 176; ++s) {
                energy += double(syWave_Pulses[reg][p][s]) * syWave_Pulses[reg][p][s];
                sum += syWave_Pulses[reg][p][s];
                magnitude += std::abs(syWave_Pulses[reg][p][s]);
            }
            const int32_t d = static_cast<int32_t>(std::lround(819200.0 / hz[reg]));
            const double q = syWave_PulseGain(d);
            const double samples = d * 80.0 / 4096.0;
            const double rms = q / 1073741824.0 * std::sqrt(energy / samples);  // per unit of gain
            EXPECT_NEAR(rms, 1.0 / kLevel, 0.03 / kLevel) << reg << " " << p;
            EXPECT_NEAR(sum, 0.0, 0.002 * magnitude) << "a flow derivative carries no DC";
        }
    for (int reg = 0; reg < 2; ++reg) {
        // Segments of 144 windowed samples every 48: the middle 48 samples
        // get three overlapping segments.
        const int gain = 800;
        double power = 0.0;
        int count = 0;
        for (int a = 0; a < 128; a += 7) {
            double seg[48] = {};
            for (int k = 0; k < 3; ++k)
                for (int s = 0; s < 48; ++s) {
                    const int idx = s + 48 * k;
                    const int32_t n = syWave_Noise[reg][(a + 40 * k) % 128 + idx];
                    seg[s] += syWave_NoiseWindow[idx] * double(gain * n * 2 / 65536) / 32768.0;
                }
            for (double v : seg) {
                power += v * v;
                ++count;
            }
        }
        EXPECT_NEAR(std::sqrt(power / count), gain / 8.0, 0.15 * gain / 8.0) << reg;
    }
}

// Pulse p is the pulse delayed by ((p + 4) mod 8 + 0.5) / 8 sample: the
// centroid of the closure moves by an eighth of a sample a phase.
TEST(SyWaveTables, PulsePhasesStepByAnEighthOfASample)
{
    for (int reg = 0; reg < 2; ++reg) {
        auto centroid = [&](int p) {
            double m = 0.0, w = 0.0;
            for (int s = 0; s < 176; ++s) {
                const double v = double(syWave_Pulses[reg][p][s]) * syWave_Pulses[reg][p][s];
                m += v * s;
                w += v;
            }
            return m / w;
        };
        const double base = centroid(4);  // delay 1/16
        for (int p = 0; p < 8; ++p) {
            const double delay = (((p + 4) & 7) + 0.5) / 8.0 - 1.0 / 16.0;
            EXPECT_NEAR(centroid(p) - base, delay, 0.02) << reg << " " << p;
        }
    }
}

// The pulses carry the glottal tilt the trainer's pre-emphasis takes out:
// from 500 Hz to 5 kHz they follow 1 / |1 - 0.94 z^-1| within 5 dB (levels
// taken relative to 1 kHz), and nothing passes the 7.2 kHz band limit.
TEST(SyWaveTables, PulseSpectrumFollowsThePreEmphasisItUndoes)
{
    const double alpha = SY_WAVE_PREEMPHASIS_MILLI / 1000.0;
    auto level = [](int reg, int phase, double hz) {
        double re = 0.0, im = 0.0;
        for (int s = 0; s < 176; ++s) {
            re += syWave_Pulses[reg][phase][s] * std::cos(2 * kPi * hz * s / 16000.0);
            im -= syWave_Pulses[reg][phase][s] * std::sin(2 * kPi * hz * s / 16000.0);
        }
        return 20.0 * std::log10(std::hypot(re, im) + 1e-9);
    };
    auto tilt = [&](double hz) {
        const double w = 2 * kPi * hz / 16000.0;
        return -10.0 * std::log10(1 + alpha * alpha - 2 * alpha * std::cos(w));
    };
    for (int reg = 0; reg < 2; ++reg)
        for (int phase : {0, 5}) {
            // Averages over a third of an octave smooth the closure's ripple.
            auto band = [&](double hz) {
                double sum = 0.0;
                for (int i = -4; i <= 4; ++i)
                    sum += level(reg, phase, hz * std::pow(2.0, i / 24.0));
                return sum / 9.0;
            };
            const double at1k = band(1000.0) - tilt(1000.0);
            for (double hz : {500.0, 700.0, 1500.0, 2000.0, 3000.0, 4000.0, 5000.0})
                EXPECT_NEAR(band(hz) - tilt(hz), at1k, 5.0) << reg << " " << phase << " " << hz;
            EXPECT_NEAR(band(6000.0) - tilt(6000.0), at1k - 3.0, 3.0) << reg << " " << phase;
            EXPECT_GT(band(2000.0) - level(reg, phase, 7900.0), 20.0) << reg;
        }
}

// ---- Exponential, periods, gains ----

TEST(SyWaveScalars, ExponentialAgreesWithDouble)
{
    EXPECT_EQ(syWave_Exp(0, 15), 32767);
    for (uint32_t k : {13u, 15u})
        for (int32_t x = -32767; x <= 32767; x += 97) {
            const double want = std::ldexp(std::exp(std::ldexp(x, -static_cast<int>(k))), static_cast<int>(k));
            EXPECT_NEAR(syWave_Exp(x, k), want, want * 2e-4 + 1.0) << k << " " << x;
        }
}

TEST(SyWaveScalars, PeriodsAndGains)
{
    // 8192000 / (128 x 10 x 32767 / 32768 = 1279) = 6405: 128 Hz is 1.5625 frames.
    EXPECT_EQ(syWave_Period(0, 128, 128), 6405);
    // Pitch scale 256 doubles the pitch: the period halves.
    EXPECT_NEAR(syWave_Period(0, 128, 256), 6405 / 2.0, 2.0);  // 3201: integer divisions
    EXPECT_NEAR(syWave_Period(9000, 150, 256), syWave_Period(9000, 150, 128) / 2.0, 1.0);
    for (int32_t x = -20000; x <= 20000; x += 1000) {
        const double want = 8192000.0 / (200.0 * 10.0 * std::exp(x / 32768.0));
        EXPECT_NEAR(syWave_Period(x, 200, 128), want, want * 0.003) << x;
    }
    // A mean pitch of 0 (a broken voice) gives the longest period, no division by zero.
    EXPECT_EQ(syWave_Period(0, 0, 128), SY_WAVE_PERIOD_MAX);
    EXPECT_EQ(syWave_Period(32767, 60000, 255), SY_WAVE_PERIOD_MIN);
    // Gain: (200 x E13(x) + 8192) / 8192.
    EXPECT_EQ(syWave_Gain(0), 200);
    EXPECT_NEAR(syWave_Gain(8192), 200 * std::exp(1.0) + 1, 1.0);
    EXPECT_NEAR(syWave_Gain(32767), 200 * std::exp(32767 / 8192.0) + 1, 3.0);
    EXPECT_EQ(syWave_Gain(-32767), 4);
    // The pulse gain polynomial at hand-worked points.
    EXPECT_EQ(syWave_PulseGain(6400), 44958);
    EXPECT_EQ(syWave_PulseGain(0), 11530);
    EXPECT_EQ(syWave_PulseGain(32767), 0);
}

// ---- Trajectory solver ----

struct SolverCase {
    const char *name;
    std::vector<std::array<double, 3>> means;
    std::vector<std::array<double, 3>> weights;
};

std::vector<int16_t> solveFixed(const SolverCase &c, syWave *w)
{
    for (size_t t = 0; t < c.means.size(); ++t)
        for (int i = 0; i < 3; ++i) {
            w->means[t][i] = static_cast<int16_t>(c.means[t][i]);
            w->weights[t][i] = static_cast<uint16_t>(c.weights[t][i]);
        }
    std::vector<int16_t> out(c.means.size());
    syWave_Solve(w, static_cast<uint32_t>(c.means.size()), out.data());
    return out;
}

std::vector<SolverCase> solverCases()
{
    std::vector<SolverCase> cases;
    {
        SolverCase c{"steady", {}, {}};
        for (int t = 0; t < 48; ++t) {
            c.means.push_back({-5000, 0, 0});
            c.weights.push_back({16203, 28715, 30007});
        }
        cases.push_back(c);
    }
    {
        // A ramp of 100 a frame: static means on it, first difference
        // 2 x (c[t+1] - c[t-1]) = 400, second difference 0.
        SolverCase c{"ramp", {}, {}};
        for (int t = 0; t < 64; ++t) {
            c.means.push_back({-3000.0 + 100 * t, 400, 0});
            c.weights.push_back({2048, 16203, 16203});
        }
        cases.push_back(c);
    }
    {
        // Steps between states with a kept frame first.
        SolverCase c{"steps with kept frame", {{1200, 0, 0}}, {{32767, 0, 0}}};
        for (int t = 0; t < 48; ++t) {
            const double m = (t / 8) % 2 == 0 ? 9000 : -7000;
            c.means.push_back({m, 0, 0});
            c.weights.push_back({(t / 8) % 2 == 0 ? 4000.0 : 12000.0, 32767, 20000});
        }
        cases.push_back(c);
    }
    std::mt19937 rng(45);
    for (int k = 0; k < 40; ++k) {
        SolverCase c{"random", {}, {}};
        const int n = 2 + static_cast<int>(rng() % 63);  // with the kept frame at most 65
        const bool kept = rng() % 2 == 0;
        if (kept) {
            c.means.push_back({double(static_cast<int>(rng() % 40001) - 20000), 0, 0});
            c.weights.push_back({32767, 0, 0});
        }
        int state = 0;
        std::array<double, 3> m{}, w{};
        for (int t = 0; t < n; ++t) {
            if (t == 0 || rng() % 5 == 0) {  // a new state
                ++state;
                m = {double(static_cast<int>(rng() % 40001) - 20000), double(static_cast<int>(rng() % 4001) - 2000),
                     double(static_cast<int>(rng() % 2001) - 1000)};
                for (int i = 0; i < 3; ++i)
                    w[i] = syWave_Weights[rng() % 48];
            }
            c.means.push_back(m);
            c.weights.push_back(w);
        }
        cases.push_back(c);
    }
    return cases;
}

TEST(SyWaveSolver, AgreesWithDoubleReference)
{
    auto wave = std::make_unique<syWave>();
    for (const SolverCase &c : solverCases()) {
        const std::vector<double> want = solveReference(c.means, c.weights);
        const std::vector<int16_t> got = solveFixed(c, wave.get());
        for (size_t t = 0; t < want.size(); ++t) {
            const double floored = std::clamp(std::floor(want[t]), -32767.0, 32767.0);
            EXPECT_NEAR(got[t], floored, 2.0) << c.name << " n " << want.size() << " t " << t;
        }
    }
}

TEST(SyWaveSolver, HandCases)
{
    auto wave = std::make_unique<syWave>();
    // One frame: its static mean; weight 0 counts as 1.
    SolverCase one{"one", {{1234, 500, 600}}, {{0, 9000, 9000}}};
    EXPECT_EQ(solveFixed(one, wave.get())[0], 1234);
    // Steady means come back exactly; results saturate at +-32767.
    SolverCase steady{"steady", {}, {}};
    for (int t = 0; t < 20; ++t) {
        steady.means.push_back({777, 0, 0});
        steady.weights.push_back({32767, 32767, 32767});
    }
    for (int16_t v : solveFixed(steady, wave.get()))
        EXPECT_EQ(v, 777);
    // Static weights 32767 times below the difference weights leave the
    // system nearly singular (only the static terms fix the level): the
    // fixed-point pivots then lose a little.
    for (auto &w : steady.weights)
        w = {1, 32767, 32767};
    for (int16_t v : solveFixed(steady, wave.get()))
        EXPECT_NEAR(v, 777, 16);
    // Difference means that push past the range saturate.
    SolverCase steep{"steep", {}, {}};
    for (int t = 0; t < 30; ++t) {
        steep.means.push_back({32000, 32767, 0});
        steep.weights.push_back({1, 32767, 1});
    }
    const std::vector<int16_t> out = solveFixed(steep, wave.get());
    EXPECT_EQ(out.back(), 32767);
    EXPECT_LT(out.front(), 0);
}

// ---- Line spectra ----

TEST(SyWaveLsf, ConversionAgreesWithTheResonancesItCameFrom)
{
    std::vector<std::vector<std::pair<double, double>>> shapes{vowelA()};
    std::mt19937 rng(7);
    for (int k = 0; k < 20; ++k) {
        std::vector<std::pair<double, double>> res;
        for (int i = 0; i < 12; ++i)
            res.push_back({200.0 + 650.0 * i + double(rng() % 400), 60.0 + double(rng() % 600)});
        shapes.push_back(res);
    }
    for (const auto &shape : shapes) {
        const std::vector<double> a = lpcFromResonances(shape);
        const std::vector<double> lsf = lsfFromLpc(a);
        ASSERT_EQ(lsf.size(), 24u);
        int16_t v[24];
        for (int i = 0; i < 24; ++i)
            v[i] = static_cast<int16_t>(std::lround(lsf[i]));
        int32_t got[25];
        syWave_LspToLpc(v, got);
        EXPECT_EQ(got[0], 32768);
        // The whole-unit rounding of the frequencies moves the coefficients a
        // little: compare against the double expansion of the rounded ones.
        std::vector<double> f1{1.0}, f2{1.0};
        for (int i = 0; i < 24; ++i) {
            std::vector<double> &f = i % 2 == 0 ? f1 : f2;
            const double c = -2.0 * std::cos(kPi * v[i] / 32768.0);
            std::vector<double> next(f.size() + 2, 0.0);
            for (size_t j = 0; j < f.size(); ++j) {
                next[j] += f[j];
                next[j + 1] += c * f[j];
                next[j + 2] += f[j];
            }
            f = next;
        }
        double scale = 0.0;
        for (double x : a)
            scale = std::max(scale, std::fabs(x));
        for (int i = 1; i <= 24; ++i) {
            const double ref = 0.5 * ((f1[i] + f1[i - 1]) + (f2[i] - f2[i - 1]));
            EXPECT_NEAR(got[i] / 32768.0, ref, 2e-3 * scale) << i;
            EXPECT_NEAR(ref, a[i], 2e-2 * scale) << i;  // the rounding of the frequencies
        }
    }
}

// Impulse response energy of 1/A(z) in double over its last stretch.
double tailEnergy(const int32_t *a)
{
    std::vector<double> y(4000, 0.0);
    for (size_t n = 0; n < y.size(); ++n) {
        double v = n == 0 ? 1.0 : 0.0;
        for (int j = 1; j <= 24 && j <= static_cast<int>(n); ++j)
            v -= a[j] / 32768.0 * y[n - j];
        y[n] = v;
    }
    double e = 0.0;
    for (size_t n = 3000; n < y.size(); ++n)
        e += y[n] * y[n];
    return e;
}

TEST(SyWaveLsf, FallingVectorsAreMadeRisingAndStable)
{
    // The flat spectrum: 24 frequencies evenly spaced over half a turn.
    std::vector<int16_t> flat;
    for (int i = 0; i < 24; ++i)
        flat.push_back(static_cast<int16_t>(32768 * (i + 1) / 25));

    // Truly falling, crowded, equal and out-of-range vectors speak flat:
    // sorted and spaced by the minimum gap alone they would still make a
    // filter of enormous gain.
    std::vector<std::vector<int16_t>> hostile(4, std::vector<int16_t>(24));
    for (int i = 0; i < 24; ++i) {
        hostile[0][i] = static_cast<int16_t>(30000 - 1200 * i);          // falling
        hostile[1][i] = static_cast<int16_t>(i < 12 ? -500 : 32767);      // crowded at both ends
        hostile[2][i] = 16000;                                            // all equal
        hostile[3][i] = static_cast<int16_t>(20000 - 40 * i);             // falling in small steps
    }
    for (size_t c = 0; c < hostile.size(); ++c) {
        syWave_MakeRising(hostile[c].data());
        EXPECT_EQ(hostile[c], flat) << c;
        int32_t a[25];
        syWave_LspToLpc(hostile[c].data(), a);
        EXPECT_LT(tailEnergy(a), 1e-6) << c;
    }

    // A vowel with two neighbours swapped by less than a gap is sorted and
    // spaced, not flattened.
    const std::vector<int16_t> vowel = vowelLsf();
    int16_t swapped[24];
    std::copy(vowel.begin(), vowel.end(), swapped);
    std::swap(swapped[10], swapped[11]);
    const bool closeEnough = swapped[10] - swapped[11] <= SY_WAVE_LSF_MIN_GAP;
    syWave_MakeRising(swapped);
    if (closeEnough) {
        EXPECT_NE(std::vector<int16_t>(swapped, swapped + 24), flat);
        for (int i = 1; i < 24; ++i)
            EXPECT_GE(swapped[i] - swapped[i - 1], SY_WAVE_LSF_MIN_GAP) << i;
    }

    // A rising vector with room keeps its values.
    int16_t v[24];
    std::copy(vowel.begin(), vowel.end(), v);
    syWave_MakeRising(v);
    EXPECT_TRUE(std::equal(vowel.begin(), vowel.end(), v));
}

// Even gaps of 100 (class 0, factor 32767: adjusted gaps 99, weights 16383)
// worked by hand: each repetition's second pass floors a pull of -0.43 to
// -1, the first pass never moves.
TEST(SyWaveLsf, SmoothingOfEvenGapsWorkedByHand)
{
    int16_t v[24];
    for (int i = 0; i < 24; ++i)
        v[i] = static_cast<int16_t>(1000 + 100 * i);
    smoothSpectrum(v);
    int16_t want[24];
    for (int i = 0; i < 24; ++i)
        want[i] = static_cast<int16_t>(1000 + 100 * i);
    want[1] = 1099;
    want[2] = 1198;
    for (int k = 3; k <= 14; ++k)
        want[k] = static_cast<int16_t>(1000 + 100 * k - 3);
    want[15] = 2498;
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(v[i], want[i]) << i;
}

TEST(SyWaveLsf, SmoothingKeepsANarrowPairNarrow)
{
    // Wide gaps of 1200 and one narrow pair (300): the value beside the
    // narrow gap stays near its partner (the target leans to the side of
    // the smaller class); values 17 and above never move.
    int16_t low[24], high[24];
    for (int i = 0; i < 24; ++i)
        low[i] = high[i] = static_cast<int16_t>(1000 + 1200 * i);
    low[8] = static_cast<int16_t>(low[7] + 300);
    high[8] = static_cast<int16_t>(high[9] - 300);
    smoothSpectrum(low);
    smoothSpectrum(high);
    EXPECT_GE(low[8] - low[7], 200);
    EXPECT_LE(low[8] - low[7], 320);
    EXPECT_GE(high[9] - high[8], 200);
    EXPECT_LE(high[9] - high[8], 320);
    for (int i = 17; i < 24; ++i) {
        EXPECT_EQ(low[i], 1000 + 1200 * i);
        EXPECT_EQ(high[i], 1000 + 1200 * i);
    }
}

// ---- A back end over leaf records in memory ----

struct Capture {
    std::vector<int16_t> samples;
    std::vector<uint32_t> blocks;
};

int captureOutput(void *user, uint32_t code, const void *data, uint32_t length)
{
    (void)code;
    auto *c = static_cast<Capture *>(user);
    const auto *s = static_cast<const int16_t *>(data);
    c->samples.insert(c->samples.end(), s, s + length / 2);
    c->blocks.push_back(length / 2);
    return 0;
}

int readMemory(void *host, void *dest, uint32_t offset, uint32_t length)
{
    const auto *bytes = static_cast<const std::vector<uint8_t> *>(host);
    if (static_cast<uint64_t>(offset) + length > bytes->size())
        return 0;
    std::memcpy(dest, bytes->data() + offset, length);
    return 1;
}

void putS16(std::vector<uint8_t> &out, int32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

struct FrameObserver {
    std::vector<syBackFrameInfo> frames;
    static void onFrame(void *user, const syBackFrameInfo *info)
    {
        static_cast<FrameObserver *>(user)->frames.push_back(*info);
    }
};

class WaveRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = syEnv{};
        env.status = 1;
        capture = Capture{};
        seen = FrameObserver{};
        pitchBytes.clear();
        specBytes.clear();
        stateCount = 0;
        channel = syOutChannel{};
        back = std::make_unique<syBack>();
        std::memset(back.get(), 0, sizeof(syBack));
        work = std::make_unique<syBackWork>();
        std::memset(work.get(), 0, sizeof(syBackWork));
        back->work = work.get();
        channel.env = &env;
        channel.output = captureOutput;
        channel.outUser = &capture;
        channel.outputVoice = 1;
        channel.format = SY_WAVE_FORMAT;
        channel.timbre[0] = channel.timbre[1] = channel.timbre[2] = SY_TIMBRE_NEUTRAL;
        prosody.running = 1;
        prosody.speed = 1024;
        prosody.pitch = 128;
        prosody.timbre = 128;
        prosody.volume = static_cast<uint16_t>(-12768);  // the volume routine's unit gain at 10000
        back->env = &env;
        back->model.channel = &channel;
        back->model.prosody = &prosody;
        back->model.meanPitch = 128;
        syWave_Reset(back.get(), nullptr);
        observer.user = &seen;
        observer.frame = FrameObserver::onFrame;
        syBack_SetObserver(&observer);
    }
    void TearDown() override { syBack_SetObserver(nullptr); }

    // One state's leaves: the pitch record and the 25 spectrum records, all
    // static means with zero differences. Returns the state's slot.
    uint32_t addState(int32_t voicing, int32_t logPitch, int32_t logGain, const std::vector<int16_t> &lsf,
                      uint32_t spacing = 1)
    {
        const uint32_t slot = stateCount * spacing % SY_BACK_SLOTS;
        ++stateCount;
        back->work->slots[slot].pitchLeaf = static_cast<uint32_t>(pitchBytes.size());
        putS16(pitchBytes, voicing);
        putS16(pitchBytes, logPitch);
        putS16(pitchBytes, 0);
        putS16(pitchBytes, 0);
        pitchBytes.insert(pitchBytes.end(), {10, 12, 12});
        back->work->slots[slot].specLeaf = static_cast<uint32_t>(specBytes.size());
        for (int s = 0; s < 25; ++s) {
            putS16(specBytes, s == 0 ? logGain : lsf[static_cast<size_t>(s - 1)]);
            putS16(specBytes, 0);
            putS16(specBytes, 0);
            specBytes.insert(specBytes.end(), {10, 12, 12});
        }
        back->work->slots[slot].state = static_cast<uint8_t>(slot % 5);
        back->work->slots[slot].unit = static_cast<uint16_t>(slot / 5);
        return slot;
    }

    void openItems()
    {
        pitchPack.host = &pitchBytes;
        pitchPack.read = readMemory;
        pitchPack.packSize = static_cast<uint32_t>(pitchBytes.size());
        specPack.host = &specBytes;
        specPack.read = readMemory;
        specPack.packSize = static_cast<uint32_t>(specBytes.size());
        syRes_InitItem(&pitchItem, &pitchPack, 0, static_cast<uint32_t>(pitchBytes.size()));
        syRes_InitItem(&specItem, &specPack, 0, static_cast<uint32_t>(specBytes.size()));
        back->model.pitch = &pitchItem;
        back->model.spectrum = &specItem;
        for (uint32_t s = 0; s < SY_BACK_STATES; ++s) {
            back->model.pitchTrees[s].leafEnd = static_cast<uint32_t>(pitchBytes.size());
            back->model.specTrees[s].leafEnd = static_cast<uint32_t>(specBytes.size());
        }
    }

    // Queues frames of a slot and generates whenever 64 are pending.
    void queue(uint32_t slot, uint32_t frames, bool voiced)
    {
        syWave &w = back->work->wave;
        if (w.frameCount > 0 && (w.voiced != 0) != voiced)
            syWave_Generate(&env, back.get(), 0);
        w.voiced = voiced ? 1 : 0;
        for (uint32_t i = 0; i < frames; ++i) {
            w.frames[w.frameCount++].slot = static_cast<uint8_t>(slot);
            if (w.frameCount == SY_BACK_FRAMES)
                syWave_Generate(&env, back.get(), 1);
        }
    }

    void finish()
    {
        if (back->work->wave.frameCount > 0)
            syWave_Generate(&env, back.get(), 0);
        syWave_Finish(&env, back.get());
    }

    int32_t peak() const
    {
        int32_t m = 0;
        for (int16_t s : capture.samples)
            m = std::max(m, std::abs(static_cast<int32_t>(s)));
        return m;
    }

    syEnv env{};
    std::unique_ptr<syBack> back;
    std::unique_ptr<syBackWork> work;  // the working set the generator fills
    syOutChannel channel{};
    syBackProsody prosody{};
    Capture capture;
    std::vector<uint8_t> pitchBytes;
    std::vector<uint8_t> specBytes;
    syResPack pitchPack{};
    syResPack specPack{};
    syResItem pitchItem{};
    syResItem specItem{};
    uint32_t stateCount = 0;
    FrameObserver seen;
    syBackObserver observer{};
};

// Evenly spread frequencies: A(z) is 1 (they are the
// frequencies of A(z) = 1), the output is the excitation.
std::vector<int16_t> flatLsf()
{
    std::vector<int16_t> v;
    for (int i = 0; i < 24; ++i)
        v.push_back(static_cast<int16_t>((i + 1) * 32768 / 25));
    return v;
}

// Autocorrelation pitch of a stretch, Hz.
double autocorrelationPitch(const std::vector<int16_t> &s, size_t from, size_t length, double lowHz, double highHz)
{
    double best = -1e300;
    int lag = 0;
    for (int l = static_cast<int>(16000.0 / highHz); l <= static_cast<int>(16000.0 / lowHz); ++l) {
        double sum = 0.0;
        for (size_t i = from; i < from + length; ++i)
            sum += double(s[i]) * s[i + static_cast<size_t>(l)];
        if (sum > best) {
            best = sum;
            lag = l;
        }
    }
    return 16000.0 / lag;
}

TEST_F(WaveRig, BatchesKeepThreeFramesAndUseThreeQuarters)
{
    const uint32_t slot = addState(32767, 0, 0, vowelLsf());
    openItems();
    queue(slot, 64, true);
    // 48 frames used, 45 synthesised and gone, 19 pending.
    EXPECT_EQ(back->work->wave.frameCount, 19u);
    EXPECT_EQ(seen.frames.size(), 45u);
    EXPECT_EQ(back->work->wave.framesDone, 45u);
    EXPECT_EQ(back->work->wave.keptValid, 1);
    EXPECT_EQ(back->work->wave.pitchKept, 1);
    // A batch of 5 that continues still uses 5 (at least 6, at most n) and keeps 3.
    back->work->wave.frameCount = 5;
    syWave_Generate(&env, back.get(), 1);
    EXPECT_EQ(back->work->wave.frameCount, 3u);
    EXPECT_EQ(env.status, 1);
}

TEST_F(WaveRig, UnvoicedFramesUseThePeriod2457)
{
    const uint32_t slot = addState(0, 0, 4000, vowelLsf());
    openItems();
    back->work->wave.voiced = 0;
    for (uint32_t i = 0; i < 64; ++i)
        back->work->wave.frames[i].slot = static_cast<uint8_t>(slot);
    back->work->wave.frameCount = 64;
    syWave_Generate(&env, back.get(), 1);
    // The three frames that stay were solved with this batch.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(back->work->wave.frames[i].period, 2457);
    for (const auto &f : seen.frames) {
        EXPECT_EQ(f.voiced, 0);
        EXPECT_EQ(f.pitchAim, 0);
    }
    finish();
    EXPECT_GT(peak(), 0);
}

TEST_F(WaveRig, VoicedPitchFollowsTheMeanAndThePitchScale)
{
    const uint32_t slot = addState(32767, 0, 8000, flatLsf());
    openItems();
    queue(slot, 200, true);
    finish();
    ASSERT_FALSE(seen.frames.empty());
    for (const auto &f : seen.frames)
        EXPECT_EQ(f.pitchAim, 13107200 / 6405) << f.index;  // 128 Hz x 16
    ASSERT_GT(capture.samples.size(), 8000u);
    EXPECT_NEAR(autocorrelationPitch(capture.samples, 4000, 2000, 80.0, 180.0), 128.0, 128.0 * 0.03);
    // 200 frames of 80 samples, within a period.
    EXPECT_NEAR(static_cast<double>(capture.samples.size()), 16000.0, 130.0);

    // Pitch scale 256: twice the pitch.
    SetUp();
    prosody.pitch = 256;
    const uint32_t again = addState(32767, 0, 8000, flatLsf());
    openItems();
    queue(again, 200, true);
    finish();
    for (const auto &f : seen.frames)
        EXPECT_NEAR(f.pitchAim, 2 * (13107200 / 6405), 2) << f.index;
    EXPECT_NEAR(autocorrelationPitch(capture.samples, 4000, 2000, 180.0, 360.0), 256.0, 256.0 * 0.03);
}

// Through a flat filter (evenly spread frequencies give A(z) = 1) the
// output's RMS is the excitation's, gain / 8, voiced at the register's
// reference pitch and unvoiced alike.
TEST_F(WaveRig, FlatFilterLevelIsGainOver8)
{
    const int32_t logGain = 24000;
    const double gain = syWave_Gain(logGain);
    for (int voiced = 0; voiced < 2; ++voiced) {
        SetUp();
        back->model.meanPitch = SY_WAVE_LOW_REFERENCE_HZ;
        const uint32_t slot = addState(voiced != 0 ? 32767 : 0, 0, logGain, flatLsf());
        openItems();
        queue(slot, 160, voiced != 0);
        finish();
        ASSERT_GT(capture.samples.size(), 10000u);
        double power = 0.0;
        for (size_t i = 2000; i < 10000; ++i)
            power += double(capture.samples[i]) * capture.samples[i];
        const double rms = std::sqrt(power / 8000.0);
        EXPECT_NEAR(20.0 * std::log10(rms / (gain / 8.0)), 0.0, 1.0) << (voiced != 0 ? "voiced" : "unvoiced");
    }
}

TEST_F(WaveRig, FullGainSteadyVowelDoesNotClip)
{
    prosody.volume = 32767;  // the driver's volume: the routine multiplies by 3.28
    for (uint32_t hz : {110u, 130u, 220u}) {
        SetUp();
        prosody.volume = 32767;
        back->model.meanPitch = static_cast<uint16_t>(hz);
        back->model.highRegister = hz > 185 ? 1 : 0;
        const uint32_t slot = addState(32767, 0, 32767, vowelLsf());
        openItems();
        queue(slot, 120, true);
        finish();
        std::printf("[ info ] full-gain vowel at %u Hz: peak %d\n", hz, peak());
        EXPECT_LT(peak(), 32760) << hz;
        EXPECT_GT(peak(), 4000) << hz;  // and it is loud
    }
}

TEST_F(WaveRig, FallingSpectrumLeavesDoNotBlast)
{
    std::vector<int16_t> falling;
    for (int i = 0; i < 24; ++i)
        falling.push_back(static_cast<int16_t>(30000 - 1200 * i));
    const uint32_t slot = addState(32767, 0, 8000, falling);
    openItems();
    queue(slot, 100, true);
    finish();
    EXPECT_EQ(env.status, 1);
    ASSERT_FALSE(capture.samples.empty());
    double power = 0.0;
    for (int16_t s : capture.samples)
        power += double(s) * s;
    EXPECT_LT(std::sqrt(power / capture.samples.size()), 8000.0);
}

TEST_F(WaveRig, BadLeavesFailTheBatch)
{
    struct Case {
        const char *name;
        void (*spoil)(syBack *back, uint32_t slot);
    };
    const Case cases[] = {
        {"spectrum record past its table",
         [](syBack *b, uint32_t slot) { b->model.specTrees[b->work->slots[slot].state].leafEnd = 100; }},
        {"pitch record past its table",
         [](syBack *b, uint32_t slot) { b->model.pitchTrees[b->work->slots[slot].state].leafEnd = 5; }},
        {"record before its table",
         [](syBack *b, uint32_t slot) { b->model.specTrees[b->work->slots[slot].state].leafStart = 1000; }},
        {"state index 7", [](syBack *b, uint32_t slot) { b->work->slots[slot].state = 7; }},
        {"no spectrum collection", [](syBack *b, uint32_t) { b->model.spectrum = nullptr; }},
    };
    for (const Case &c : cases) {
        SetUp();
        const uint32_t slot = addState(32767, 0, 8000, vowelLsf());
        openItems();
        c.spoil(back.get(), slot);
        queue(slot, 64, true);
        EXPECT_EQ(env.status, 0) << c.name;
        EXPECT_EQ(back->work->wave.frameCount, 0u) << c.name;
        EXPECT_TRUE(capture.samples.empty()) << c.name;
    }
}

// States of one to three frames: with the states on every second slot a
// batch's slots span more than 32, so each stream's record is read on its
// own; on consecutive slots they come from the cache. Both speak alike.
TEST_F(WaveRig, SpectrumCacheAndDirectReadsAgree)
{
    std::vector<std::vector<int16_t>> outputs;
    for (uint32_t spacing : {1u, 2u}) {
        SetUp();
        std::vector<int16_t> lsf = vowelLsf();
        std::vector<uint32_t> slots;
        for (int i = 0; i < 60; ++i) {
            lsf[3] = static_cast<int16_t>(vowelLsf()[3] + 40 * (i % 3));
            slots.push_back(addState(32767, 300 * (i % 4), 8000 + 500 * (i % 5), lsf, spacing));
        }
        openItems();
        for (size_t i = 0; i < slots.size(); ++i)
            queue(slots[i], 1 + static_cast<uint32_t>(i) % 3, true);
        finish();
        EXPECT_EQ(env.status, 1);
        outputs.push_back(capture.samples);
    }
    ASSERT_FALSE(outputs[0].empty());
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(WaveRig, LeadingSilenceOfATextIsDropped)
{
    back->work->wave.textStart = 1;
    const uint32_t quiet = addState(32767, 0, -32767, flatLsf());  // gain 4: every sample under 30
    const uint32_t loud = addState(32767, 0, 28000, vowelLsf());
    openItems();
    queue(quiet, 60, true);
    queue(loud, 100, true);
    finish();
    // 160 frames of 80 samples: the quiet 4,800 go, with the onset block
    // that is still too quiet; the loud ones stay.
    ASSERT_FALSE(capture.samples.empty());
    EXPECT_LT(capture.samples.size(), 160u * 80u - 4000u);
    EXPECT_GT(capture.samples.size(), 100u * 80u - 1400u);
    int loudSamples = 0;
    for (size_t i = 0; i < std::min<size_t>(704, capture.samples.size()); ++i)
        loudSamples += std::abs(capture.samples[i]) > 29 ? 1 : 0;
    EXPECT_GT(loudSamples, 704 - 5 * 704 / 8);
}

// Any values a leaf can hold (disordered frequencies, extreme pitch and
// gain, odd precision codes, a mean pitch of 0 or 65535) speak without
// failing, and the output keeps to the frame timeline.
TEST_F(WaveRig, ExtremeLeafValuesSpeakBounded)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 6; ++round) {
        SetUp();
        back->model.meanPitch = static_cast<uint16_t>(round == 0 ? 0 : (round == 1 ? 65535 : 50 + rng() % 400));
        back->model.highRegister = static_cast<uint8_t>(round % 2);
        std::vector<uint32_t> slots;
        for (int i = 0; i < 12; ++i) {
            std::vector<int16_t> lsf;
            for (int k = 0; k < 24; ++k)
                lsf.push_back(static_cast<int16_t>(rng()));
            slots.push_back(addState(static_cast<int16_t>(rng()), static_cast<int16_t>(rng()),
                                     static_cast<int16_t>(rng()), lsf));
        }
        // Odd codes: every byte of the records' code fields random.
        for (size_t at = 0; at + 9 <= specBytes.size(); at += 9)
            for (int k = 6; k < 9; ++k)
                specBytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(rng());
        openItems();
        uint32_t frames = 0;
        for (int i = 0; i < 40; ++i) {
            const uint32_t n = 1 + rng() % 9;
            queue(slots[rng() % slots.size()], n, rng() % 3 != 0);
            frames += n;
        }
        finish();
        EXPECT_EQ(env.status, 1) << round;
        EXPECT_LE(capture.samples.size(), frames * 80u + 2u * 640u + 64u) << round;
        EXPECT_GE(capture.samples.size() + 30u * 640u, frames * 80u) << round;
    }
}

TEST_F(WaveRig, KeptFrameCarriesTheLastValueAcrossBatches)
{
    // Two states with different gains: the batch boundary falls inside the
    // second; the gain trajectory is continuous across it.
    std::vector<int16_t> lsf = vowelLsf();
    const uint32_t a = addState(32767, 0, 0, lsf);
    const uint32_t b = addState(32767, 0, 8192, lsf);
    openItems();
    queue(a, 40, true);
    queue(b, 100, true);
    finish();
    ASSERT_GT(seen.frames.size(), 60u);
    for (size_t i = 1; i < seen.frames.size(); ++i) {
        const double ratio = double(seen.frames[i].gain) / seen.frames[i - 1].gain;
        EXPECT_LT(std::fabs(std::log(ratio)), 0.25) << i;  // no jump at a batch boundary
    }
    EXPECT_NEAR(seen.frames.back().gain, 200 * std::exp(1.0) + 1, 3.0);
}

// ---- Output blocks ----

TEST_F(WaveRig, LeadingSilenceBorderAtFiveEighths)
{
    back->work->wave.textStart = 1;
    struct Case {
        const char *name;
        uint32_t quietFirst;  // quiet samples (magnitude 29) before the loud ones (30)
        uint32_t loud;
        bool emitted;
    };
    // A 704-sample block: 440 = 5 x 704 / 8 quiet samples may pass, 264
    // loud ones decide nothing; 441 quiet drop it, 265 loud emit it.
    const Case cases[] = {
        {"441 quiet first", 441, 263, false},
        {"440 quiet then 264 loud", 440, 264, true},
        {"265 loud first", 0, 265, true},
        {"264 loud then quiet", 0, 264, true},
    };
    for (const Case &c : cases) {
        back->work->wave.textStart = 1;
        capture.samples.clear();
        std::vector<int16_t> block(704, 29);
        if (c.quietFirst == 0)
            std::fill(block.begin(), block.begin() + c.loud, -30);
        else
            std::fill(block.begin() + c.quietFirst, block.begin() + c.quietFirst + c.loud, 30);
        emitSamples(&env, back.get(), block.data(), 704);
        EXPECT_EQ(!capture.samples.empty(), c.emitted) << c.name;
        EXPECT_EQ(back->work->wave.textStart, c.emitted ? 0 : 1) << c.name;
    }
    // Once cleared, quiet blocks pass.
    std::vector<int16_t> quiet(100, 0);
    capture.samples.clear();
    emitSamples(&env, back.get(), quiet.data(), 100);
    EXPECT_EQ(capture.samples.size(), 100u);
}

TEST_F(WaveRig, EndFadeScalesTheLast64SamplesByNOver64)
{
    back->work->wave.textEnd = 1;
    for (int i = 0; i < 300; ++i)
        back->work->wave.out[i] = 6400;
    back->work->wave.outPosition = static_cast<uint64_t>(300) << 16;
    syWave_Finish(&env, back.get());
    ASSERT_EQ(capture.samples.size(), 300u);
    for (int i = 0; i < 236; ++i)
        EXPECT_EQ(capture.samples[static_cast<size_t>(i)], 6400);
    for (int n = 64; n >= 1; --n)
        EXPECT_EQ(capture.samples[static_cast<size_t>(300 - n)], 100 * n) << n;

    // Without the flag nothing fades; a short output is raised to 64 samples.
    SetUp();
    for (int i = 0; i < 10; ++i)
        back->work->wave.out[i] = 500;
    back->work->wave.outPosition = static_cast<uint64_t>(10) << 16;
    syWave_Finish(&env, back.get());
    ASSERT_EQ(capture.samples.size(), 64u);
    EXPECT_EQ(capture.samples[9], 500);
    EXPECT_EQ(capture.samples[10], 0);
}

TEST_F(WaveRig, VolumeRoutineAtTheDriversVolume)
{
    prosody.volume = 32767;  // g = (65535 x 1024 / 10000) / 2 = 3355
    std::vector<int16_t> block(8, 1000);
    emitSamples(&env, back.get(), block.data(), 8);
    ASSERT_EQ(capture.samples.size(), 8u);
    EXPECT_EQ(capture.samples[0], (1000 * 3355) >> 10);
}

TEST(SyWaveRecord, GeneratorStateSize)
{
    std::printf("[ info ] syWave %zu bytes, syBack %zu bytes\n", sizeof(syWave), sizeof(syBack));
    EXPECT_LT(sizeof(syWave), 20000u);
}

}  // namespace
