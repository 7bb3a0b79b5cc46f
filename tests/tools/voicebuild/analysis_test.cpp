// The voice trainer's speech analysis (tools/voicebuild/analysis.h) on
// synthetic signals with known answers, and the espeak-ng aligner as a
// process on one short Mandarin text.
#include "tools/voicebuild/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/wave_reader.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "tests/tools/command_support.h"

namespace navi::voicebuild {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<double> sine(double hz, double amplitude, int rate, size_t n)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate);
    return x;
}

// ---- Resampling --------------------------------------------------------

// 22,050 -> 16,000 Hz: every output sample away from the edges equals the
// sine at the output's own time (so frequency, level and timing all hold).
TEST(VoiceAnalysisResample, SinePassesAtItsFrequencyAndLevel)
{
    const std::vector<double> in = sine(1000.0, 10000.0, 22050, 22050);
    const std::vector<double> out = resample(in, 22050, 16000);
    ASSERT_EQ(out.size(), 16000u);
    const std::vector<double> ideal = sine(1000.0, 10000.0, 16000, out.size());
    double worst = 0.0, energy = 0.0, idealEnergy = 0.0;
    for (size_t n = 200; n + 200 < out.size(); ++n) {
        worst = std::max(worst, std::fabs(out[n] - ideal[n]));
        energy += out[n] * out[n];
        idealEnergy += ideal[n] * ideal[n];
    }
    EXPECT_LT(worst, 5.0);  // -66 dB of the amplitude
    EXPECT_NEAR(10.0 * std::log10(energy / idealEnergy), 0.0, 0.01);
    // Zero crossings upward: 1,000 a second.
    int crossings = 0;
    for (size_t n = 1; n < out.size(); ++n)
        crossings += out[n - 1] < 0.0 && out[n] >= 0.0;
    EXPECT_NEAR(crossings, 1000, 1);
}

// What lies above the new Nyquist frequency must not fold back into the band.
TEST(VoiceAnalysisResample, RemovesWhatWouldAlias)
{
    for (double hz : {8600.0, 10000.0}) {
        const std::vector<double> out = resample(sine(hz, 10000.0, 22050, 22050), 22050, 16000);
        double peak = 0.0;
        for (size_t n = 200; n + 200 < out.size(); ++n)
            peak = std::max(peak, std::fabs(out[n]));
        EXPECT_LT(peak, 10.0) << hz << " Hz";  // below -60 dB
    }
    // Upsampling keeps the sine too, and equal rates copy.
    const std::vector<double> up = resample(sine(440.0, 1000.0, 16000, 4000), 16000, 22050);
    ASSERT_EQ(up.size(), 5512u);
    const std::vector<double> ideal = sine(440.0, 1000.0, 22050, up.size());
    for (size_t n = 300; n + 300 < up.size(); ++n)
        ASSERT_NEAR(up[n], ideal[n], 1.0) << n;
    // Rates without a small common period take each filter as they go.
    const std::vector<double> odd = resample(sine(1000.0, 1000.0, 22050, 11025), 22050, 16001);
    ASSERT_EQ(odd.size(), 8000u);
    const std::vector<double> oddIdeal = sine(1000.0, 1000.0, 16001, odd.size());
    for (size_t n = 200; n + 200 < odd.size(); ++n)
        ASSERT_NEAR(odd[n], oddIdeal[n], 1.0) << n;
    const std::vector<double> same{1.0, -2.0, 3.0};
    EXPECT_EQ(resample(same, 16000, 16000), same);
    EXPECT_TRUE(resample(same, 0, 16000).empty());
}

// ---- A known vocal tract -----------------------------------------------

struct Resonance {
    double hz;
    double bandwidth;
};

// The all-pole filter of twelve resonances (order 24), built from its poles.
Lpc filterOf(const Resonance (&res)[12])
{
    std::vector<double> a{1.0};
    for (const Resonance &r : res) {
        const double radius = std::exp(-kPi * r.bandwidth / kAnalysisRate);
        const double c = -2.0 * radius * std::cos(2.0 * kPi * r.hz / kAnalysisRate);
        std::vector<double> next(a.size() + 2, 0.0);
        for (size_t k = 0; k < a.size(); ++k) {
            next[k] += a[k];
            next[k + 1] += c * a[k];
            next[k + 2] += radius * radius * a[k];
        }
        a.swap(next);
    }
    Lpc out{};
    std::copy(a.begin(), a.end(), out.begin());
    return out;
}

Lpc knownFilter()
{
    const Resonance res[12] = {{450, 90},   {1150, 110}, {1900, 150}, {2600, 200}, {3300, 250}, {3900, 300},
                               {4500, 300}, {5200, 350}, {5800, 350}, {6400, 400}, {7000, 400}, {7600, 450}};
    return filterOf(res);
}

// A pulse train at f0 Hz (a pulse every 16000 / f0 samples, placed by
// linear interpolation between samples) through 1 / A(z).
std::vector<double> pulsesThrough(const Lpc &a, double f0, size_t n, double amplitude)
{
    std::vector<double> e(n, 0.0);
    const double period = kAnalysisRate / f0;
    for (double t = 10.0; t + 1.0 < static_cast<double>(n); t += period) {
        const size_t i = static_cast<size_t>(t);
        const double frac = t - static_cast<double>(i);
        e[i] += amplitude * (1.0 - frac);
        e[i + 1] += amplitude * frac;
    }
    std::vector<double> y(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        double v = e[i];
        for (size_t k = 1; k <= kLpcOrder && k <= i; ++k)
            v -= a[k] * y[i - k];
        y[i] = v;
    }
    return y;
}

// ---- Pitch -------------------------------------------------------------

TEST(VoiceAnalysisPitch, PulseTrainsThroughAVocalTract)
{
    const Lpc tract = knownFilter();
    for (double f0 : {75.0, 98.5, 131.0, 187.3, 240.0, 333.0}) {
        const std::vector<double> x = pulsesThrough(tract, f0, 8000, 8000.0);
        const std::vector<FramePitch> p = trackPitch(x);
        ASSERT_EQ(p.size(), 100u);
        for (size_t f = 10; f < 90; ++f) {
            ASSERT_TRUE(p[f].voiced) << f0 << " Hz, frame " << f;
            ASSERT_NEAR(p[f].hz, f0, 0.02 * f0) << "frame " << f;
        }
    }
}

// A close front vowel: a narrow first formant on the second harmonic leaves
// the signal nearly periodic at half its period. The tracker keeps the
// period.
TEST(VoiceAnalysisPitch, AFormantOnAHarmonicKeepsThePeriod)
{
    const struct {
        double f0, formant;
    } cases[] = {{220.0, 440.0}, {190.0, 380.0}, {205.0, 410.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.f0);
        const Resonance res[12] = {{c.formant, 50}, {2300, 110}, {3000, 150}, {3500, 200}, {4100, 250},
                                   {4600, 300},     {5000, 300}, {5500, 350}, {6000, 350}, {6500, 400},
                                   {7000, 400},     {7600, 450}};
        const std::vector<double> x = pulsesThrough(filterOf(res), c.f0, 8000, 8000.0);
        const std::vector<FramePitch> p = trackPitch(x);
        for (size_t f = 20; f < 90; ++f) {
            ASSERT_TRUE(p[f].voiced) << "frame " << f;
            ASSERT_NEAR(p[f].hz, c.f0, 0.02 * c.f0) << "frame " << f;
        }
        // The shortest period reaching 0.9 of the best alone reads the
        // harmonic.
        PitchOptions shortest;
        shortest.octaveMargin = 1.0;
        const std::vector<FramePitch> q = trackPitch(x, shortest);
        const long harmonic = std::count_if(q.begin() + 20, q.begin() + 90, [&c](const FramePitch &f) {
            return f.periodic && f.periodicHz > 1.4 * c.f0;
        });
        EXPECT_GT(harmonic, 35);
    }
}

// One voice at 160 Hz throughout, its harmonics' amplitudes gliding from an
// open vowel's (falling from the fundamental) to those of a close vowel
// whose first formant sits on the second harmonic (the fundamental 24 dB
// under it, as the voice's i: has it) and back. In the close vowel half the
// period is nearly as alike as the period: frame by frame the tracker reads
// the harmonic, along the voiced run the path keeps the open vowels' period.
TEST(VoiceAnalysisPitch, TheVoicedRunKeepsItsPeriodThroughAStrongHarmonic)
{
    const double f0 = 160.0;
    const std::array<double, 10> open = {1.0, 0.8, 0.6, 0.5, 0.4, 0.3, 0.25, 0.2, 0.15, 0.1};
    const std::array<double, 10> close = {0.06, 1.0, 0.02, 0.03, 0.02, 0.015, 0.01, 0.01, 0.01, 0.01};
    std::vector<double> x(10400);
    for (size_t i = 0; i < x.size(); ++i) {
        // 0 open, 1 close: close from 4000 to 6400, gliding over 800 samples.
        const double t = static_cast<double>(i);
        const double mix = std::clamp(std::min(t - 3200.0, 7200.0 - t) / 800.0, 0.0, 1.0);
        double v = 0.0;
        for (size_t k = 0; k < open.size(); ++k)
            v += ((1.0 - mix) * open[k] + mix * close[k]) *
                 std::sin(2.0 * kPi * f0 * static_cast<double>(k + 1) * t / kAnalysisRate + 0.7 * k);
        x[i] = 6000.0 * v;
    }
    // Frames 55..75 lie inside the close vowel.
    PitchOptions alone;
    alone.octaveJumpCost = 0.0;
    const std::vector<FramePitch> q = trackPitch(x, alone);
    const long harmonic = std::count_if(q.begin() + 55, q.begin() + 75,
                                        [f0](const FramePitch &f) { return f.voiced && f.hz > 1.5 * f0; });
    EXPECT_GT(harmonic, 10);
    const std::vector<FramePitch> p = trackPitch(x);
    for (size_t f = 5; f + 5 < p.size(); ++f) {
        ASSERT_TRUE(p[f].voiced) << "frame " << f;
        EXPECT_NEAR(p[f].hz, f0, 0.02 * f0) << "frame " << f;
    }
}

TEST(VoiceAnalysisPitch, SilenceAndNoiseAreUnvoiced)
{
    const std::vector<FramePitch> quiet = trackPitch(std::vector<double>(4000, 0.0));
    EXPECT_TRUE(std::none_of(quiet.begin(), quiet.end(), [](const FramePitch &p) { return p.voiced; }));
    // White noise from a fixed linear congruential generator.
    std::vector<double> noise(16000);
    uint32_t state = 12345;
    for (double &v : noise) {
        state = state * 1664525u + 1013904223u;
        v = (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 6000.0;
    }
    const std::vector<FramePitch> p = trackPitch(noise);
    const long voiced = std::count_if(p.begin(), p.end(), [](const FramePitch &f) { return f.voiced; });
    EXPECT_LT(voiced, static_cast<long>(p.size() / 20));
    // A voiced stretch between silences: voiced only where the pulses are.
    std::vector<double> x(12000, 0.0);
    const std::vector<double> v = pulsesThrough(knownFilter(), 150.0, 4000, 8000.0);
    std::copy(v.begin(), v.end(), x.begin() + 4000);
    const std::vector<FramePitch> mixed = trackPitch(x);
    for (size_t f = 0; f < mixed.size(); ++f) {
        if (f < 45 || (f > 55 && f < 95) || f > 105) {
            EXPECT_EQ(mixed[f].voiced, f > 55 && f < 95) << "frame " << f;
        }
    }
}

// Frication: noise whose energy lies above the pitch band (white noise
// differenced three times, as an s or a stop's burst keeps it). Its band
// below 1 kHz is only the low-pass filter's skirt, which correlates at some
// lag as strongly as a period: the whole band's correlation, noise's, must
// make it unvoiced. A voiced fricative (the same noise over a pulse train) keeps
// its voicing.
TEST(VoiceAnalysisPitch, FricationIsUnvoicedAndAVoicedFricativeIsNot)
{
    std::vector<double> hiss(16000);
    uint32_t state = 777;
    for (double &v : hiss) {
        state = state * 1664525u + 1013904223u;
        v = (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 2000.0;
    }
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = hiss.size(); i-- > 1;)
            hiss[i] -= hiss[i - 1];
    const auto voicedFrames = [](const std::vector<FramePitch> &p) {
        return std::count_if(p.begin() + 10, p.end() - 10, [](const FramePitch &f) { return f.voiced; });
    };
    const std::vector<FramePitch> p = trackPitch(hiss);
    ASSERT_EQ(p.size(), 200u);
    EXPECT_EQ(voicedFrames(p), 0);
    // The fault the whole band guards against: on the low band alone most of
    // the hiss reads as voiced.
    PitchOptions correlationOnly;
    correlationOnly.minFullBandCorrelation = 0.0;
    EXPECT_GT(voicedFrames(trackPitch(hiss, correlationOnly)), 30);

    std::vector<double> buzz = pulsesThrough(knownFilter(), 120.0, 16000, 8000.0);
    double voice = 0.0, noise = 0.0;
    for (size_t i = 0; i < buzz.size(); ++i) {
        voice += buzz[i] * buzz[i];
        noise += hiss[i] * hiss[i];
    }
    const double gain = std::sqrt(0.5 * voice / noise);  // 3 dB below the voice
    for (size_t i = 0; i < buzz.size(); ++i)
        buzz[i] += gain * hiss[i];
    const std::vector<FramePitch> z = trackPitch(buzz);
    for (size_t f = 10; f + 10 < z.size(); ++f) {
        ASSERT_TRUE(z[f].voiced) << "frame " << f;
        ASSERT_NEAR(z[f].hz, 120.0, 2.4) << "frame " << f;
    }
}

// One speaker's utterance keeps to about an octave around its median: a
// stretch whose periodicity lies far above it (a consonant ringing at a low
// formant, read as four times the voice) is read again inside that range,
// and the voice itself is left as it was.
TEST(VoiceAnalysisPitch, TheUtterancesOctaveBoundsItsSecondPass)
{
    constexpr double kF0 = 90.0;
    std::vector<double> x = pulsesThrough(knownFilter(), kF0, 12000, 8000.0);
    const std::vector<double> ring = pulsesThrough(knownFilter(), 4.4 * kF0, 3200, 4000.0);
    x.insert(x.end(), ring.begin(), ring.end());
    const size_t ringFrom = 12000 / kFrameSamples + 4, ringTo = (12000 + 3200) / kFrameSamples - 4;

    // One pass over the whole range reads the ring as it is.
    const std::vector<FramePitch> single = trackPitch(x);
    for (size_t f = ringFrom; f < ringTo; ++f)
        ASSERT_NEAR(single[f].hz, 4.4 * kF0, 0.03 * 4.4 * kF0) << "frame " << f;

    AnalysisOptions onePass;
    onePass.pitchRangeFactor = 0.0;
    const std::vector<Frame> asBefore = analyse(x, onePass);
    const std::vector<Frame> bounded = analyse(x);
    ASSERT_EQ(bounded.size(), asBefore.size());
    for (size_t f = 0; f < bounded.size(); ++f) {
        EXPECT_EQ(asBefore[f].pitch.hz, single[f].hz) << "frame " << f;
        if (bounded[f].pitch.voiced) {
            EXPECT_TRUE(bounded[f].pitch.hz >= kF0 / 2.0 * 0.97 && bounded[f].pitch.hz <= kF0 * 2.0 * 1.03)
                << "frame " << f << ": " << bounded[f].pitch.hz;
        }
        if (f >= 10 && f + 10 < ringFrom) {
            EXPECT_NEAR(bounded[f].pitch.hz, single[f].hz, 0.01 * kF0) << "frame " << f;
        }
    }
}

// ---- Linear prediction and line-spectral frequencies --------------------

// r[k] = rho^k is a first-order process: a = (1, -rho, 0, ...), error
// 1 - rho^2.
TEST(VoiceAnalysisLpc, LevinsonOnAFirstOrderProcess)
{
    const double rho = 0.8;
    double r[kLpcOrder + 1];
    for (int k = 0; k <= kLpcOrder; ++k)
        r[k] = std::pow(rho, k);
    double a[kLpcOrder + 1];
    double error = 0.0;
    ASSERT_TRUE(levinson(r, kLpcOrder, a, &error));
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    EXPECT_NEAR(a[1], -rho, 1e-12);
    for (int k = 2; k <= kLpcOrder; ++k)
        EXPECT_NEAR(a[k], 0.0, 1e-12) << k;
    EXPECT_NEAR(error, 1.0 - rho * rho, 1e-12);
    // A reflection of magnitude 1 (r[1] = r[0]) stops the recursion.
    const double bad[3] = {1.0, 1.0, 1.0};
    EXPECT_FALSE(levinson(bad, 2, a, &error));
    // Zero energy: the flat predictor.
    const double zero[3] = {0.0, 0.0, 0.0};
    EXPECT_TRUE(levinson(zero, 2, a, &error));
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(error, 0.0);
}

// A(z) = 1: P = 1 + z^-25 and Q = 1 - z^-25 have their roots at the odd and
// even multiples of pi / 25, so the frequencies are k pi / 25.
TEST(VoiceAnalysisLpc, FlatPredictorHasEvenlySpacedFrequencies)
{
    Lpc flat{};
    flat[0] = 1.0;
    std::array<double, kLpcOrder> lsf{};
    ASSERT_TRUE(lpcToLsfRadians(flat, &lsf));
    for (int k = 0; k < kLpcOrder; ++k)
        EXPECT_NEAR(lsf[static_cast<size_t>(k)], (k + 1) * kPi / 25.0, 1e-9) << k;
    const Lsf code = lsfToCode(lsf);
    EXPECT_EQ(code[0], 1311);    // 32768 / 25, rounded
    EXPECT_EQ(code[23], 31457);  // 24 x 32768 / 25
}

// The frequencies of the known tract are roots of P or Q on the unit circle,
// and turning them back gives the tract's own coefficients.
TEST(VoiceAnalysisLpc, KnownTractRoundTrip)
{
    const Lpc a = knownFilter();
    std::array<double, kLpcOrder> lsf{};
    ASSERT_TRUE(lpcToLsfRadians(a, &lsf));
    for (size_t i = 0; i < lsf.size(); ++i) {
        ASSERT_GT(lsf[i], i == 0 ? 0.0 : lsf[i - 1]);
        // |A(w) +- e^{-25jw} A*(w)|: |A(w)| = |A*(w)| there, with the phase
        // making the sum (even index) or the difference (odd index) vanish.
        double re = 0.0, im = 0.0;
        for (int k = 0; k <= kLpcOrder; ++k) {
            re += a[static_cast<size_t>(k)] * std::cos(k * lsf[i]);
            im -= a[static_cast<size_t>(k)] * std::sin(k * lsf[i]);
        }
        // A(e^jw) e^{j 25 w / 2} is then purely imaginary (P root) or purely
        // real (Q root).
        const double phase = 12.5 * lsf[i];
        const double rotRe = re * std::cos(phase) - im * std::sin(phase);
        const double rotIm = re * std::sin(phase) + im * std::cos(phase);
        const double magnitude = std::hypot(re, im);
        EXPECT_NEAR((i % 2 == 0 ? rotRe : rotIm) / magnitude, 0.0, 1e-7) << i;
    }
    // The lowest pair of frequencies brackets the first resonance.
    EXPECT_LT(lsf[0], 2.0 * kPi * 450.0 / kAnalysisRate);
    EXPECT_GT(lsf[1], 2.0 * kPi * 450.0 / kAnalysisRate);
    const Lpc back = lsfRadiansToLpc(lsf);
    for (size_t k = 0; k < back.size(); ++k)
        EXPECT_NEAR(back[k], a[k], 1e-7) << k;
    // An unstable predictor (a pole outside the circle) has none.
    Lpc unstable{};
    unstable[0] = 1.0;
    unstable[1] = -2.5;
    unstable[2] = 1.0;
    EXPECT_FALSE(lpcToLsfRadians(unstable, &lsf));
}

// x through 1 / (1 - c z^-1): the tilt the default pre-emphasis removes.
std::vector<double> tilted(std::vector<double> x, double c)
{
    for (size_t i = 1; i < x.size(); ++i)
        x[i] += c * x[i - 1];
    return x;
}

AnalysisOptions flatOptions()
{
    AnalysisOptions o;
    o.preEmphasis = 0.0;
    return o;
}

// The analysis of a pulse train through the known tract finds the tract:
// flat pulses analysed without pre-emphasis, and pulses with the glottal
// tilt of the generator's tables under the default options.
TEST(VoiceAnalysisLpc, RecoversTheKnownTract)
{
    const Lpc tract = knownFilter();
    std::array<double, kLpcOrder> expectedRad{};
    ASSERT_TRUE(lpcToLsfRadians(tract, &expectedRad));
    const Lsf expected = lsfToCode(expectedRad);
    EXPECT_EQ(AnalysisOptions{}.preEmphasis, SY_WAVE_PREEMPHASIS_MILLI / 1000.0);
    // Whole-sample periods: a pulse split between two samples would tilt the
    // excitation's own spectrum.
    for (double f0 : {100.0, 160.0, 200.0, -100.0, -160.0}) {
        const bool withTilt = f0 < 0.0;
        f0 = std::fabs(f0);
        std::vector<double> x = pulsesThrough(tract, f0, 8000, 8000.0);
        if (withTilt)
            x = tilted(x, SY_WAVE_PREEMPHASIS_MILLI / 1000.0);
        const std::vector<Frame> frames = analyse(x, withTilt ? AnalysisOptions{} : flatOptions());
        ASSERT_EQ(frames.size(), 100u);
        for (size_t f = 20; f < 80; f += 7) {
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR(frames[f].lsf[i], expected[i], 0.012 * kLsfPi)
                    << f0 << " Hz, tilt " << withTilt << ", frame " << f << ", lsf " << i;
            EXPECT_TRUE(frames[f].pitch.voiced);
        }
    }
}

// The narrowest peak of 1 / |A| between 100 Hz and 4 kHz: its width (Hz)
// where the power falls to half, on a 1 Hz grid.
double narrowestPeakHz(const Lpc &a)
{
    std::vector<double> power;
    for (int hz = 0; hz <= 4200; ++hz) {
        const double w = 2.0 * kPi * hz / kAnalysisRate;
        double re = 0.0, im = 0.0;
        for (int k = 0; k <= kLpcOrder; ++k) {
            re += a[static_cast<size_t>(k)] * std::cos(k * w);
            im -= a[static_cast<size_t>(k)] * std::sin(k * w);
        }
        power.push_back(1.0 / (re * re + im * im));
    }
    double narrowest = 1e9;
    for (size_t f = 100; f < 4000; ++f) {
        if (!(power[f] > power[f - 1] && power[f] >= power[f + 1]))
            continue;
        size_t lo = f, hi = f;
        while (lo > 0 && power[lo] > 0.5 * power[f])
            --lo;
        while (hi + 1 < power.size() && power[hi] > 0.5 * power[f])
            ++hi;
        narrowest = std::min(narrowest, static_cast<double>(hi - lo));
    }
    return narrowest;
}

// A first formant 30 Hz wide, as a formant synthesiser's close vowel may
// have: faithful to a low voice, it rings on between the harmonics once
// the voice speaks at another pitch (at 1.5 times the voice's frequency,
// every other period alike). The fit under the Hann window alone keeps it
// narrow; the lag window widens it, and the formant stays where it is.
TEST(VoiceAnalysisLpc, TheLagWindowWidensANarrowFormant)
{
    const Resonance res[12] = {{300, 30},   {2300, 110}, {3000, 150}, {3500, 200}, {4100, 250}, {4600, 300},
                               {5000, 300}, {5500, 350}, {6000, 350}, {6500, 400}, {7000, 400}, {7600, 450}};
    const Lpc tract = filterOf(res);
    EXPECT_LT(narrowestPeakHz(tract), 40.0);
    const std::vector<double> x = pulsesThrough(tract, 88.0, 8000, 8000.0);
    for (size_t at : {2000u, 3200u, 4400u}) {
        SCOPED_TRACE(at);
        const Lpc plain = lpcOfWindow(x.data() + at, 400, nullptr, 0.0);
        const Lpc fit = lpcOfWindow(x.data() + at, 400);
        EXPECT_LE(narrowestPeakHz(plain), 70.0);
        EXPECT_GE(narrowestPeakHz(fit), narrowestPeakHz(plain) + 10.0);
        std::array<double, kLpcOrder> lsf{};
        EXPECT_TRUE(lpcToLsfRadians(fit, &lsf));
        // The lowest pair of frequencies still brackets the first formant.
        EXPECT_LT(lsf[0], 2.0 * kPi * 300.0 / kAnalysisRate);
        EXPECT_GT(lsf[1], 2.0 * kPi * 300.0 / kAnalysisRate);
    }
}

// The peak of 1 / |A| between fromHz and toHz, and its width where the power
// falls to half, on a 1 Hz grid.
struct PeakShape {
    double hz = 0.0;
    double width = 0.0;
};

PeakShape peakIn(const Lpc &a, int fromHz, int toHz)
{
    auto power = [&a](int hz) {
        const double w = 2.0 * kPi * hz / kAnalysisRate;
        double re = 0.0, im = 0.0;
        for (int k = 0; k <= kLpcOrder; ++k) {
            re += a[static_cast<size_t>(k)] * std::cos(k * w);
            im -= a[static_cast<size_t>(k)] * std::sin(k * w);
        }
        return 1.0 / (re * re + im * im);
    };
    int best = fromHz;
    for (int hz = fromHz; hz <= toHz; ++hz)
        if (power(hz) > power(best))
            best = hz;
    int lo = best, hi = best;
    while (lo > 0 && power(lo) > 0.5 * power(best))
        --lo;
    while (hi < kAnalysisRate / 2 && power(hi) > 0.5 * power(best))
        ++hi;
    return {static_cast<double>(best), static_cast<double>(hi - lo)};
}

// A pole pair of bandwidth B has a peak B wide at half power: the narrow
// first formant comes out 80 Hz wide at its own frequency, while a wide low
// resonance and a narrow one above the limit keep their shapes.
TEST(VoiceAnalysisLpc, WideningMovesOnlyTheNarrowLowResonances)
{
    const Resonance res[12] = {{300, 25},   {800, 150},  {2300, 30},  {3500, 200}, {4100, 250}, {4600, 300},
                               {5000, 300}, {5500, 350}, {6000, 350}, {6500, 400}, {7000, 400}, {7600, 450}};
    const Lpc tract = filterOf(res);
    Lpc a = tract;
    EXPECT_EQ(widenResonances(&a, kAnalysisRate, 1000.0, 80.0), 1);
    const PeakShape before = peakIn(tract, 200, 400);
    const PeakShape after = peakIn(a, 200, 400);
    EXPECT_LT(before.width, 35.0);
    EXPECT_NEAR(after.hz, 300.0, 8.0);
    EXPECT_NEAR(after.width, 80.0, 12.0);
    for (const auto &[from, to] : {std::pair{650, 950}, std::pair{2200, 2400}}) {
        SCOPED_TRACE(from);
        const PeakShape kept = peakIn(tract, from, to);
        const PeakShape now = peakIn(a, from, to);
        EXPECT_NEAR(now.hz, kept.hz, 3.0);
        EXPECT_NEAR(now.width, kept.width, 3.0);
    }
    // Nothing to widen, or no floor: the predictor stays as it is.
    Lpc wide = a;
    EXPECT_EQ(widenResonances(&wide, kAnalysisRate, 1000.0, 80.0), 0);
    EXPECT_EQ(wide, a);
    wide = tract;
    EXPECT_EQ(widenResonances(&wide, kAnalysisRate, 1000.0, 0.0), 0);
    EXPECT_EQ(widenResonances(&wide, kAnalysisRate, 250.0, 80.0), 0);
    EXPECT_EQ(wide, tract);
}

// Gaps: already rising vectors stay; anything else rises by the gap inside
// [gap, 32768 - gap].
TEST(VoiceAnalysisLpc, LsfGapAndOrder)
{
    struct Case {
        const char *name;
        Lsf in;
        int32_t gap;
    };
    Lsf rising{}, falling{}, zeros{}, top{}, clustered{};
    for (int i = 0; i < kLpcOrder; ++i) {
        rising[static_cast<size_t>(i)] = 1000 + 1200 * i;
        falling[static_cast<size_t>(i)] = 30000 - 1000 * i;
        top[static_cast<size_t>(i)] = 32768;
        clustered[static_cast<size_t>(i)] = 8000 + (i % 3) * 10;
    }
    const Case cases[] = {{"rising", rising, 200}, {"falling", falling, 200}, {"zeros", zeros, 200},
                          {"at pi", top, 200},     {"clustered", clustered, 300}, {"gap too wide", rising, 5000},
                          {"no gap", falling, 0}};
    for (const Case &c : cases) {
        Lsf v = c.in;
        enforceLsfGap(v, c.gap);
        const int32_t gap = std::min<int32_t>(c.gap, 32768 / 25);
        EXPECT_GE(v[0], gap) << c.name;
        EXPECT_LE(v[kLpcOrder - 1], 32768 - gap) << c.name;
        for (size_t i = 1; i < v.size(); ++i)
            EXPECT_GE(v[i] - v[i - 1], gap) << c.name << " " << i;
    }
    Lsf v = rising;
    enforceLsfGap(v, 200);
    EXPECT_EQ(v, rising);
    // Two values too close move apart only as far as needed.
    Lsf close = rising;
    close[5] = close[4] + 50;
    enforceLsfGap(close, 200);
    EXPECT_EQ(close[4], rising[4]);
    EXPECT_EQ(close[5], rising[4] + 200);
    // A frame of silence between speech keeps the gap too (flat predictor).
    std::vector<double> x = pulsesThrough(knownFilter(), 120.0, 2400, 8000.0);
    x.resize(4800, 0.0);
    for (const Frame &f : analyse(x)) {
        for (size_t i = 1; i < f.lsf.size(); ++i)
            ASSERT_GE(f.lsf[i] - f.lsf[i - 1], SY_WAVE_LSF_MIN_GAP);
    }
}

// Frame levels: the RMS of the frame's own samples; the residual's RMS of a
// white-noise-free pulse train is that of the pulses spread over a period.
TEST(VoiceAnalysisLpc, FrameLevels)
{
    const std::vector<double> s = sine(500.0, 1000.0, kAnalysisRate, 1600);
    const std::vector<Frame> frames = analyse(s);
    ASSERT_EQ(frames.size(), 20u);
    for (const Frame &f : frames)
        EXPECT_NEAR(f.rms, 1000.0 / std::sqrt(2.0), 1.0);
    // Pulses of 8000 every 160 samples: residual mean square 8000^2 / 160.
    const std::vector<Frame> voiced = analyse(pulsesThrough(knownFilter(), 100.0, 8000, 8000.0), flatOptions());
    for (size_t f = 20; f < 80; f += 10)
        EXPECT_NEAR(voiced[f].residualRms, 8000.0 / std::sqrt(160.0), 0.25 * 8000.0 / std::sqrt(160.0)) << f;
    // A partial last frame counts its missing samples as silence.
    const std::vector<Frame> partial = analyse(std::vector<double>(120, 100.0));
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_NEAR(partial[1].rms, 100.0 * std::sqrt(40.0 / 80.0), 1e-9);
}

// ---- The times file and the units --------------------------------------

// espeak-ng's events for "ni3 hao3" as measured (22,050 Hz, 11,774 samples).
const char kNiHao[] =
    "voicebuild-align 1\nvoice cmn-latn-pinyin\nrate 22050\nsamples 11774\n"
    "sentence 0 1\nword 0 1 3\nphoneme 0 n\nphoneme 84 i\nphoneme 195 _|\n"
    "word 195 5 4\nphoneme 207 X\nphoneme 312 Au\nphoneme 526 _|\nphoneme 526 _:\n"
    "phoneme 533 _\nend 533\n";

TEST(VoiceAnalysisTimes, ParsesTheAlignersRecords)
{
    AlignTimes t;
    std::string error;
    ASSERT_TRUE(parseTimes(kNiHao, &t, &error)) << error;
    EXPECT_EQ(t.voice, "cmn-latn-pinyin");
    EXPECT_EQ(t.rate, 22050);
    EXPECT_EQ(t.samples, 11774u);
    ASSERT_EQ(t.events.size(), 12u);
    EXPECT_EQ(t.events[1].kind, AlignEvent::Word);
    EXPECT_EQ(t.events[1].textPosition, 1);
    EXPECT_EQ(t.events[1].length, 3);
    EXPECT_EQ(t.events[4].kind, AlignEvent::Phoneme);
    EXPECT_EQ(t.events[4].name, "_|");
    EXPECT_EQ(t.events[4].ms, 195);
    EXPECT_EQ(t.events.back().kind, AlignEvent::End);
}

TEST(VoiceAnalysisTimes, RejectsWhatTheAlignerNeverWrites)
{
    const std::string head = "voicebuild-align 1\nrate 16000\nsamples 16000\n";
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"other format", "voicebuild-align 2\nrate 16000\nsamples 16000\n"},
        {"no samples", "voicebuild-align 1\nrate 16000\n"},
        {"zero rate", "voicebuild-align 1\nrate 0\nsamples 10\n"},
        {"event before rate", "voicebuild-align 1\nphoneme 0 a\nrate 16000\nsamples 16000\n"},
        {"time goes back", head + "phoneme 10 a\nphoneme 9 b\n"},
        {"past the audio", head + "phoneme 1002 a\n"},
        {"negative time", head + "phoneme -1 a\n"},
        {"nameless phoneme", head + "phoneme 5\n"},
        {"word without length", head + "word 5 1\n"},
        {"unknown record", head + "mark 5 x\n"},
        {"huge time", head + "end 99999999999\n"},
    };
    for (const auto &c : cases) {
        AlignTimes t;
        std::string error;
        EXPECT_FALSE(parseTimes(c.text, &t, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    AlignTimes t;
    std::string error;
    EXPECT_TRUE(parseTimes(head + "phoneme 1001 _\n", &t, &error)) << error;  // one millisecond of rounding
}

SyllableUnits unitsOf(const char *form)
{
    SyllableUnits s;
    const uint32_t row = sySyl_FindMandarin(form, static_cast<uint32_t>(strlen(form)));
    EXPECT_NE(row, SY_CN_NONE) << form;
    sySyl_DecodeMandarin(static_cast<uint16_t>((row + 1) << 4), &s.initial, &s.final_, nullptr);
    return s;
}

TEST(VoiceAnalysisUnits, NiHaoMapsToInitialsFinalsAndPauses)
{
    AlignTimes t;
    std::string error;
    ASSERT_TRUE(parseTimes(kNiHao, &t, &error));
    std::vector<UnitSpan> units;
    ASSERT_TRUE(mapMandarinUnits(t, {unitsOf("ni"), unitsOf("hao")}, &units, &error)) << error;
    // n 20, i 26, h 18, ao 33; the audio lasts 11774 / 22.05 = 534 ms.
    const std::vector<UnitSpan> expected = {{20, 0, 0, 84},    {26, 0, 84, 195},  {243, -1, 195, 207},
                                            {18, 1, 207, 312}, {33, 1, 312, 526}, {243, -1, 526, 534}};
    ASSERT_EQ(units.size(), expected.size());
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].unit, expected[i].unit) << i;
        EXPECT_EQ(units[i].syllable, expected[i].syllable) << i;
        EXPECT_EQ(units[i].startMs, expected[i].startMs) << i;
        EXPECT_EQ(units[i].endMs, expected[i].endMs) << i;
    }
}

// Finals' components join, glides belong to the final, the r-suffix too; an
// empty word among the last pauses is no syllable.
TEST(VoiceAnalysisUnits, ComponentsAndGlidesJoinTheFinal)
{
    const std::string text =
        "voicebuild-align 1\nrate 22050\nsamples 22050\n"
        "word 0 1 5\nphoneme 0 y&\nphoneme 130 n\nphoneme 220 _|\n"          // yuan2
        "word 232 7 6\nphoneme 232 tS;\nphoneme 300 y\nphoneme 380 N\n"      // jiong3
        "word 450 14 5\nphoneme 450 w\nphoneme 500 o\n"                      // wo3
        "word 600 20 6\nphoneme 600 t\nphoneme 650 iE\nphoneme 700 n\nphoneme 760 @r\nphoneme 820 _|\n"  // dianr3
        "phoneme 820 _:\nword 830 19 0\nphoneme 850 _\nend 850\n";  // the empty word after a comma
    AlignTimes t;
    std::string error;
    ASSERT_TRUE(parseTimes(text, &t, &error)) << error;
    std::vector<UnitSpan> units;
    ASSERT_TRUE(mapMandarinUnits(t, {unitsOf("yuan"), unitsOf("jiong"), unitsOf("wo"), unitsOf("dianr")}, &units,
                                 &error))
        << error;
    // yuan: final 53; jiong: j 7, iong 47; wo: uo 24; dianr: d 14, iar 66.
    const std::vector<UnitSpan> expected = {{53, 0, 0, 220},   {243, -1, 220, 232}, {7, 1, 232, 300},
                                            {47, 1, 300, 450}, {24, 2, 450, 600},   {14, 3, 600, 650},
                                            {66, 3, 650, 820}, {243, -1, 820, 1000}};
    ASSERT_EQ(units.size(), expected.size());
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].unit, expected[i].unit) << i;
        EXPECT_EQ(units[i].syllable, expected[i].syllable) << i;
        EXPECT_EQ(units[i].startMs, expected[i].startMs) << i;
        EXPECT_EQ(units[i].endMs, expected[i].endMs) << i;
    }
}

TEST(VoiceAnalysisUnits, EventsThatDoNotFitTheSyllables)
{
    AlignTimes t;
    std::string error;
    ASSERT_TRUE(parseTimes(kNiHao, &t, &error));
    std::vector<UnitSpan> units;
    const struct {
        const char *name;
        std::vector<SyllableUnits> syllables;
    } cases[] = {
        {"fewer syllables", {unitsOf("ni")}},
        {"more syllables", {unitsOf("ni"), unitsOf("hao"), unitsOf("a")}},
        {"other initial", {unitsOf("li"), unitsOf("hao")}},
        {"no final code", {unitsOf("ni"), {18, 0}}},
        {"bad final", {unitsOf("ni"), {18, 99}}},
    };
    for (const auto &c : cases) {
        error.clear();
        EXPECT_FALSE(mapMandarinUnits(t, c.syllables, &units, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // A syllable spoken as its initial alone has no final.
    const std::string initialOnly = "voicebuild-align 1\nrate 22050\nsamples 22050\nword 0 1 3\nphoneme 0 n\n";
    ASSERT_TRUE(parseTimes(initialOnly, &t, &error));
    EXPECT_FALSE(mapMandarinUnits(t, {unitsOf("ni")}, &units, &error));
    // Every initial has its mnemonic, all different.
    for (int i = 1; i <= 21; ++i) {
        EXPECT_STRNE(kInitialMnemonics[i], "") << i;
        for (int j = 1; j < i; ++j)
            EXPECT_STRNE(kInitialMnemonics[i], kInitialMnemonics[j]) << i << " " << j;
    }
    EXPECT_STREQ(kInitialMnemonics[unitsOf("zhi").initial], "ts.");
    EXPECT_STREQ(kInitialMnemonics[unitsOf("qu").initial], "tS;h");
}

TEST(VoiceAnalysisUnits, PinyinTheVoiceReads)
{
    auto row = [](const char *form) { return sySyl_FindMandarin(form, static_cast<uint32_t>(strlen(form))); };
    EXPECT_EQ(pinyinForRow(row("ni"), 3), "ni3");
    EXPECT_EQ(pinyinForRow(row("lve"), 4), "lve4");
    EXPECT_EQ(pinyinForRow(row("fm"), 2), "m2");
    EXPECT_EQ(pinyinForRow(row("fn"), 2), "n2");
    EXPECT_EQ(pinyinForRow(row("fng"), 4), "ng4");
    EXPECT_EQ(pinyinForRow(row("\xA8\xBA"), 1), "\xC3\xAA" "1");
    EXPECT_EQ(pinyinForRow(row("dianr"), 3), "dianr3");
    EXPECT_EQ(pinyinForRow(row("ma"), 5), "ma5");
    EXPECT_EQ(pinyinForRow(SY_CN_MANDARIN_ROWS, 1), "");
}

// ---- Frames of units and their states ----------------------------------

TEST(VoiceAnalysisStates, UnitsTakeTheFramesCentredInThem)
{
    // Frame k's centre is 5k + 2.5 ms: [0, 84) holds frames 0..16, [84, 195)
    // frames 17..38, [195, 207) 39..40, [207, 534) 41..106.
    const std::vector<UnitSpan> spans = {{20, 0, 0, 84}, {26, 0, 84, 195}, {243, -1, 195, 207}, {18, 1, 207, 534}};
    const std::vector<UnitFrames> f = unitsToFrames(spans, 107);
    ASSERT_EQ(f.size(), 4u);
    const int bounds[][2] = {{0, 17}, {17, 39}, {39, 41}, {41, 107}};
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(f[i].firstFrame, bounds[i][0]) << i;
        EXPECT_EQ(f[i].endFrame, bounds[i][1]) << i;
        EXPECT_EQ(f[i].unit, spans[i].unit);
    }
    // Clipped to the frames there are; a span between two centres is empty.
    const std::vector<UnitFrames> clipped = unitsToFrames({{20, 0, 0, 500}, {243, -1, 503, 504}}, 50);
    EXPECT_EQ(clipped[0].endFrame, 50);
    EXPECT_EQ(clipped[1].firstFrame, clipped[1].endFrame);
}

// lead frames of another unit, then one block of frames per length, each
// block's features constant but for a jitter of +-0.5, neighbouring blocks
// 20 or more apart.
std::vector<std::vector<double>> blocks(const std::vector<int> &lengths, int lead)
{
    std::vector<std::vector<double>> f(static_cast<size_t>(lead), std::vector<double>{-50.0, 7.0});
    uint32_t state = 99;
    for (size_t b = 0; b < lengths.size(); ++b) {
        for (int i = 0; i < lengths[b]; ++i) {
            state = state * 1664525u + 1013904223u;
            const double jitter = static_cast<double>(state >> 16) / 65536.0 - 0.5;
            const double level = 10.0 * static_cast<double>(b % 2 == 0 ? b : 9 - b);
            f.push_back({level + jitter, 3.0 * static_cast<double>(b) - jitter});
        }
    }
    return f;
}

TEST(VoiceAnalysisStates, SegmentalKMeansFindsTheBlocks)
{
    const struct {
        std::vector<int> lengths;
    } cases[] = {{{3, 7, 2, 9, 4}}, {{1, 1, 1, 1, 1}}, {{10, 1, 10, 1, 10}}, {{20, 20, 20, 20, 20}}};
    for (const auto &c : cases) {
        const int lead = 4;  // frames before the unit belong to someone else
        const std::vector<std::vector<double>> f = blocks(c.lengths, lead);
        const std::array<int, kStates + 1> b = segmentStates(f, lead, static_cast<int>(f.size()));
        int at = lead;
        for (int s = 0; s < kStates; ++s) {
            EXPECT_EQ(b[static_cast<size_t>(s)], at) << "state " << s;
            at += c.lengths[static_cast<size_t>(s)];
        }
        EXPECT_EQ(b[kStates], at);
    }
}

// Whatever the frames, states are contiguous, in order and cover the unit;
// each gets a frame when there are five or more.
TEST(VoiceAnalysisStates, StatesCoverTheUnit)
{
    std::vector<std::vector<double>> f;
    uint32_t state = 7;
    for (int i = 0; i < 60; ++i) {
        state = state * 1664525u + 1013904223u;
        f.push_back({static_cast<double>(state >> 20), static_cast<double>((state >> 4) & 255u)});
    }
    for (int first : {0, 13}) {
        for (int n : {0, 1, 3, 4, 5, 6, 17, 47}) {
            const std::array<int, kStates + 1> b = segmentStates(f, first, first + n);
            EXPECT_EQ(b[0], first) << n;
            EXPECT_EQ(b[kStates], first + n) << n;
            for (int s = 0; s < kStates; ++s) {
                if (n >= kStates) {
                    EXPECT_LT(b[static_cast<size_t>(s)], b[static_cast<size_t>(s + 1)]) << n << " state " << s;
                } else {
                    EXPECT_LE(b[static_cast<size_t>(s)], b[static_cast<size_t>(s + 1)]) << n << " state " << s;
                }
            }
        }
    }
    // Ranges past the features are clipped.
    const std::array<int, kStates + 1> b = segmentStates(f, 58, 70);
    EXPECT_EQ(b[0], 58);
    EXPECT_EQ(b[kStates], 60);
}

// ---- The aligner -------------------------------------------------------

#ifdef VOICEBUILD_ALIGN_EXE
constexpr const char *kAlignExe = VOICEBUILD_ALIGN_EXE;
#else
constexpr const char *kAlignExe = nullptr;
#endif

TEST(VoiceAnalysisAligner, NiHaoThroughEspeak)
{
    if (kAlignExe == nullptr)
        GTEST_SKIP() << "voicebuild-align is not built (no espeak-ng)";
    using namespace navi::commandtest;
    ScratchFolder dir("voicebuild-align");
    const fs::path wav = dir.path() / "nihao.wav";
    const fs::path times = dir.path() / "nihao.times";
    const Output run = RunShell(std::string(kAlignExe) + " cmn-latn-pinyin 'ni3 hao3' " + Quote(wav.string()) + " " +
                                    Quote(times.string()),
                                dir.path());
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<uint8_t> bytes;
    navi::platform::WaveInfo info;
    ASSERT_EQ(navi::platform::readWaveFile(wav.string(), &bytes, &info), navi::platform::WaveError::None);
    EXPECT_EQ(info.sampleRate, 22050u);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_GT(info.frames, 22050u / 5);  // two syllables: more than 200 ms

    AlignTimes t;
    std::string error;
    ASSERT_TRUE(readTimesFile(times.string(), &t, &error)) << error;
    EXPECT_EQ(t.rate, 22050);
    EXPECT_EQ(t.samples, info.frames);
    // Phoneme times never fall, start at the audio's start and reach its end.
    std::vector<int> phonemeMs;
    for (const AlignEvent &e : t.events)
        if (e.kind == AlignEvent::Phoneme)
            phonemeMs.push_back(e.ms);
    ASSERT_GE(phonemeMs.size(), 4u);
    EXPECT_TRUE(std::is_sorted(phonemeMs.begin(), phonemeMs.end()));
    EXPECT_LE(phonemeMs.front(), 20);
    const int audioMs = static_cast<int>(info.frames * 1000u / 22050u);
    EXPECT_GE(phonemeMs.back(), audioMs - 30);
    EXPECT_LE(phonemeMs.back(), audioMs + 1);

    // Units n i h ao, in order, tiling the audio, and sound where they are.
    std::vector<UnitSpan> units;
    ASSERT_TRUE(mapMandarinUnits(t, {unitsOf("ni"), unitsOf("hao")}, &units, &error)) << error;
    std::vector<uint8_t> spoken;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i].unit != kPauseUnit)
            spoken.push_back(units[i].unit);
        EXPECT_EQ(units[i].startMs, i == 0 ? 0 : units[i - 1].endMs) << i;
    }
    EXPECT_EQ(units.back().endMs, static_cast<int>(std::lround(info.frames * 1000.0 / 22050.0)));
    EXPECT_EQ(spoken, (std::vector<uint8_t>{20, 26, 18, 33}));

    Utterance u;
    ASSERT_TRUE(analyseMandarin(wav.string(), times.string(), {unitsOf("ni"), unitsOf("hao")}, {}, &u, &error))
        << error;
    EXPECT_EQ(u.frames.size(), (info.frames * 16000u / 22050u + 79u) / 80u);
    int next = 0, obstruents = 0;
    for (const UnitFrames &unit : u.units) {
        EXPECT_EQ(unit.firstFrame, next);
        next = unit.endFrame;
        for (int s = 0; s < kStates; ++s)
            EXPECT_LE(unit.states[static_cast<size_t>(s)], unit.states[static_cast<size_t>(s + 1)]);
        if (unit.unit == 26 || unit.unit == 33) {
            // The vowels are voiced in their middle, at a speaking pitch.
            const Frame &mid = u.frames[static_cast<size_t>((unit.firstFrame + unit.endFrame) / 2)];
            EXPECT_TRUE(mid.pitch.voiced) << int(unit.unit);
            EXPECT_GT(mid.pitch.hz, 60.0);
            EXPECT_LT(mid.pitch.hz, 400.0);
            EXPECT_GT(mid.rms, 300.0);
        }
        // The h of hao, a voiceless fricative, is unvoiced over its span.
        if (isVoicelessObstruent(unit.unit)) {
            ++obstruents;
            for (int f = unit.firstFrame; f < unit.endFrame; ++f)
                EXPECT_FALSE(u.frames[static_cast<size_t>(f)].pitch.voiced) << f;
        }
    }
    EXPECT_EQ(next, static_cast<int>(u.frames.size()));
    EXPECT_EQ(obstruents, 1);

    // A voice espeak-ng does not have, and an unwritable output.
    EXPECT_EQ(RunShell(std::string(kAlignExe) + " no-such-voice ni3 " + Quote(wav.string()) + " " +
                           Quote(times.string()),
                       dir.path())
                  .status,
              2);
    EXPECT_EQ(RunShell(std::string(kAlignExe) + " cmn-latn-pinyin ni3 " + Quote((dir.path() / "no/x.wav").string()) +
                           " " + Quote(times.string()),
                       dir.path())
                  .status,
              1);
    EXPECT_EQ(RunShell(std::string(kAlignExe) + " cmn-latn-pinyin ni3", dir.path()).status, 2);
}

// Sentences with commas (espeak-ng adds an empty word at a clause's end),
// zero-initial syllables with glides, an r-form and a syllabic nasal: every
// syllable's units in order, and units and states tiling all the frames
// whatever the audio's length.
TEST(VoiceAnalysisAligner, SentencesTileTheirFrames)
{
    if (kAlignExe == nullptr)
        GTEST_SKIP() << "voicebuild-align is not built (no espeak-ng)";
    using namespace navi::commandtest;
    ScratchFolder dir("voicebuild-align");
    const fs::path wav = dir.path() / "s.wav";
    const fs::path times = dir.path() / "s.times";
    const std::vector<std::vector<const char *>> sentences = {
        {"qian", "fang", "wu", "bai", "mi", "you", "zhuan"},
        {"yuan", "wo", "dianr", "fng", "yu", "xiong", "er", "shui"},
        {"lve", "a", "zhi", "ci", "ri", "qu"},
    };
    for (const auto &forms : sentences) {
        std::string text;
        std::vector<SyllableUnits> syllables;
        for (size_t i = 0; i < forms.size(); ++i) {
            const uint32_t row = sySyl_FindMandarin(forms[i], static_cast<uint32_t>(strlen(forms[i])));
            text += (i == 0 ? "" : (i % 3 == 0 ? ", " : " ")) + pinyinForRow(row, 1 + static_cast<int>(i % 5));
            syllables.push_back(unitsOf(forms[i]));
        }
        const Output run = RunShell(std::string(kAlignExe) + " cmn-latn-pinyin " + Quote(text) + " " +
                                        Quote(wav.string()) + " " + Quote(times.string()),
                                    dir.path());
        ASSERT_EQ(run.status, 0) << text << ": " << run.err;
        AlignTimes t;
        std::string error;
        ASSERT_TRUE(readTimesFile(times.string(), &t, &error)) << error;
        std::vector<UnitSpan> spans;
        ASSERT_TRUE(mapMandarinUnits(t, syllables, &spans, &error)) << text << ": " << error;
        std::vector<uint8_t> spoken, expected;
        for (const SyllableUnits &s : syllables) {
            if (s.initial != 0)
                expected.push_back(s.initial);
            expected.push_back(s.final_);
        }
        for (const UnitSpan &u : spans)
            if (u.unit != kPauseUnit)
                spoken.push_back(u.unit);
        EXPECT_EQ(spoken, expected) << text;

        Utterance u;
        ASSERT_TRUE(analyseMandarin(wav.string(), times.string(), syllables, {}, &u, &error)) << error;
        int next = 0;
        for (const UnitFrames &unit : u.units) {
            EXPECT_EQ(unit.firstFrame, next) << text;
            EXPECT_EQ(unit.states[0], unit.firstFrame);
            EXPECT_EQ(unit.states[kStates], unit.endFrame);
            for (int s = 0; s < kStates; ++s) {
                if (unit.endFrame - unit.firstFrame >= kStates) {
                    EXPECT_LT(unit.states[static_cast<size_t>(s)], unit.states[static_cast<size_t>(s + 1)]);
                }
            }
            next = unit.endFrame;
        }
        EXPECT_EQ(next, static_cast<int>(u.frames.size())) << text;
    }
}

}  // namespace
}  // namespace navi::voicebuild
