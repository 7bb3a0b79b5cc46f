// Build-time generator of sy_wave_tables.inc, the waveform generator's
// tables (see sy_wave_tables.h for what they mean to a voice):
//   sy_wave_tables_gen sy_wave_tables.inc
// Every table is a formula below; the anchors the generator relies on are
// checked by the tests (tests/speech/engine/test_sy_wave.cpp).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "speech/engine/data/sy_wave_tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

long roundHalfUp(double v)
{
    return static_cast<long>(std::floor(v + 0.5));
}

// Precision weights: ln W interpolated linearly between anchor points
// (close to 32768 e^(-0.044 i) throughout), rounded; the tail holds 2 from
// 221 and 1 from 237 on.
std::vector<long> weights()
{
    struct Anchor {
        int i;
        double w;
    };
    const Anchor anchors[] = {{0, 32767}, {1, 31357}, {2, 30007}, {3, 28715}, {16, 16203},
                              {63, 2048}, {128, 118}, {220, 3}};
    std::vector<long> w(256, 1);
    const size_t count = sizeof anchors / sizeof anchors[0];
    for (size_t a = 0; a + 1 < count; ++a) {
        const Anchor lo = anchors[a];
        const Anchor hi = anchors[a + 1];
        for (int i = lo.i; i <= hi.i; ++i) {
            const double f = static_cast<double>(i - lo.i) / (hi.i - lo.i);
            w[static_cast<size_t>(i)] = roundHalfUp(std::exp(std::log(lo.w) + f * (std::log(hi.w) - std::log(lo.w))));
        }
    }
    for (int i = 221; i < 256; ++i)
        w[static_cast<size_t>(i)] = i < 237 ? 2 : 1;
    return w;
}

// Gap classes: 0 up to e = 16, then floor(81.36 ln(1 + (e - 16) / 22.43)),
// reaching 255 at e = 509 (3, 6, 10, 13, ... at e = 17, 18, 19, 20).
std::vector<long> gapClasses()
{
    std::vector<long> c(512, 0);
    for (int e = 17; e < 512; ++e) {
        const long v = static_cast<long>(std::floor(81.36 * std::log(1.0 + (e - 16) / 22.43)));
        c[static_cast<size_t>(e)] = v > 255 ? 255 : v;
    }
    return c;
}

// Gap factors: 32767 up to e = 20, a raised-cosine fall to 22937 (0.7) at
// e = 56, flat to e = 96, a raised-cosine rise back to 32767 at e = 192.
std::vector<long> gapFactors()
{
    std::vector<long> f(256, 32767);
    const double low = 22937.0;
    for (int e = 21; e < 192; ++e) {
        double v = low;
        if (e < 56)
            v = low + (32767.0 - low) * 0.5 * (1.0 + std::cos(kPi * (e - 20) / 36.0));
        else if (e > 96)
            v = low + (32767.0 - low) * 0.5 * (1.0 - std::cos(kPi * (e - 96) / 96.0));
        f[static_cast<size_t>(e)] = roundHalfUp(v);
    }
    return f;
}

// Class weights: 16384 (1 + tanh(d / 73.6)): 16384, 16607, 16829, ... 32736.
std::vector<long> classWeights()
{
    std::vector<long> t(256);
    for (int d = 0; d < 256; ++d)
        t[static_cast<size_t>(d)] = roundHalfUp(16384.0 * (1.0 + std::tanh(d / 73.6)));
    return t;
}

// The flow derivative of one glottal cycle at time t (samples): opening
// 0.5 (1 - cos(pi t / tp)), closing cos(pi (t - tp) / (2 tn)), closed after.
double flowDerivative(double t, double tp, double tn)
{
    if (t < 0.0 || t >= tp + tn)
        return 0.0;
    if (t < tp)
        return kPi / (2.0 * tp) * std::sin(kPi * t / tp);
    return -kPi / (2.0 * tn) * std::sin(kPi * (t - tp) / (2.0 * tn));
}

// The band limit: a sinc with cut-off 0.45 (7.2 kHz) under a Hann window
// 12 samples either side.
double bandLimit(double t)
{
    const double half = 12.0;
    if (t <= -half || t >= half)
        return 0.0;
    const double fc = 0.45;
    const double x = 2.0 * fc * t;
    const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    return 2.0 * fc * sinc * 0.5 * (1.0 + std::cos(kPi * t / half));
}

// One register's 8 pulses, scaled so that one pulse per period at the
// reference pitch gives an excitation RMS of gain / 8 (see the header).
std::vector<std::vector<long>> pulses(double referenceHz)
{
    const double period = 16000.0 / referenceHz;  // samples
    const double tp = 0.40 * period;
    const double tn = 0.16 * period;
    const int steps = 64;  // integration steps per sample
    std::vector<std::vector<double>> shapes(SY_WAVE_PHASES, std::vector<double>(SY_WAVE_PULSE_LENGTH, 0.0));
    for (unsigned p = 0; p < SY_WAVE_PHASES; ++p) {
        const double delay = SY_WAVE_PULSE_ONSET + (((p + 4u) & 7u) + 0.5) / 8.0;
        for (unsigned n = 0; n < SY_WAVE_PULSE_LENGTH; ++n) {
            double sum = 0.0;
            const double from = std::floor(n - delay - 12.0);
            const double to = std::ceil(n - delay + 12.0);
            for (double s = from; s < to; s += 1.0)
                for (int k = 0; k < steps; ++k) {
                    const double tau = s + (k + 0.5) / steps;  // flow time
                    sum += flowDerivative(tau, tp, tn) * bandLimit(n - delay - tau);
                }
            shapes[p][n] = sum / steps;
        }
    }
    // Level: mean energy over the phases E; the excitation of one pulse per
    // d = 819200 / f (1/4096 frame) is pulse x gain x Q(d) / 2^30, so its
    // RMS is gain x Q(d) sqrt(s^2 E / N) / 2^30 with N samples a period.
    double energy = 0.0;
    for (const auto &shape : shapes)
        for (double v : shape)
            energy += v * v;
    energy /= SY_WAVE_PHASES;
    const int32_t d = static_cast<int32_t>(819200.0 / referenceHz + 0.5);
    const double q = syWave_PulseGain(d);
    const double target = 1.0 / (1u << SY_WAVE_LEVEL_SHIFT);
    const double scale = target * 1073741824.0 / q * std::sqrt(period / energy);
    std::vector<std::vector<long>> out(SY_WAVE_PHASES, std::vector<long>(SY_WAVE_PULSE_LENGTH));
    for (unsigned p = 0; p < SY_WAVE_PHASES; ++p)
        for (unsigned n = 0; n < SY_WAVE_PULSE_LENGTH; ++n)
            out[p][n] = roundHalfUp(shapes[p][n] * scale);
    return out;
}

// Hann window over 144 samples, peak 32767: three segments one every 48
// samples sum their squares to 9/8 of the peak's square.
std::vector<long> noiseWindow()
{
    std::vector<long> w(SY_WAVE_WINDOW_LENGTH);
    for (unsigned t = 0; t < SY_WAVE_WINDOW_LENGTH; ++t) {
        const double s = std::sin(kPi * (t + 0.5) / SY_WAVE_WINDOW_LENGTH);
        w[t] = roundHalfUp(32767.0 * s * s);
    }
    return w;
}

// White noise from a fixed-seed 32-bit linear congruential generator,
// uniform, mean removed, RMS 3862: through the window and the noise gain
// (gain x n x 2 / 65536 x window / 32768) three overlapping segments give
// an RMS of about gain / 8.
std::vector<long> noise(uint32_t seed)
{
    std::vector<double> v(SY_WAVE_NOISE_LENGTH);
    uint32_t state = seed;
    double mean = 0.0;
    for (double &x : v) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        mean += x;
    }
    mean /= SY_WAVE_NOISE_LENGTH;
    double power = 0.0;
    for (double &x : v) {
        x -= mean;
        power += x * x;
    }
    const double rms = std::sqrt(power / SY_WAVE_NOISE_LENGTH);
    const double target = 32768.0 / (1u << SY_WAVE_LEVEL_SHIFT) / std::sqrt(9.0 / 8.0);
    std::vector<long> out(SY_WAVE_NOISE_LENGTH);
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = roundHalfUp(v[i] / rms * target);
    return out;
}

std::string body(const std::vector<long> &values)
{
    std::string text = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i % 12 == 0) ? "\n    " : " ";
        text += std::to_string(values[i]);
        text += ",";
    }
    return text + "\n}";
}

void writeArray(std::string &text, const char *decl, const std::vector<long> &values)
{
    text += decl;
    text += " = ";
    text += body(values);
    text += ";\n";
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sy_wave_tables_gen sy_wave_tables.inc\n");
        return 2;
    }
    std::string text = "// Generated by sy_wave_tables_gen; do not edit.\n";

    text += "const int16_t syWave_Pulses[SY_WAVE_REGISTERS][SY_WAVE_PHASES][SY_WAVE_PULSE_LENGTH] = {\n";
    const double references[SY_WAVE_REGISTERS] = {SY_WAVE_LOW_REFERENCE_HZ, SY_WAVE_HIGH_REFERENCE_HZ};
    for (double hz : references) {
        text += "{\n";
        for (const auto &pulse : pulses(hz))
            text += body(pulse) + ",\n";
        text += "},\n";
    }
    text += "};\n";
    text += "const int16_t syWave_Noise[SY_WAVE_REGISTERS][SY_WAVE_NOISE_LENGTH] = {\n";
    const uint32_t seeds[SY_WAVE_REGISTERS] = {0x5EED0001u, 0x5EED0002u};
    for (uint32_t seed : seeds)
        text += body(noise(seed)) + ",\n";
    text += "};\n";
    writeArray(text, "const int16_t syWave_NoiseWindow[SY_WAVE_WINDOW_LENGTH]", noiseWindow());
    writeArray(text, "const uint16_t syWave_Weights[256]", weights());
    writeArray(text, "const uint8_t syWave_GapClass[512]", gapClasses());
    writeArray(text, "const uint16_t syWave_GapFactor[256]", gapFactors());
    writeArray(text, "const uint16_t syWave_ClassWeight[256]", classWeights());

    std::vector<long> fraction(257);
    for (int i = 0; i <= 256; ++i)
        fraction[static_cast<size_t>(i)] = roundHalfUp(65536.0 * std::exp(-i / 256.0));
    fraction[0] = 65535;
    writeArray(text, "const uint16_t syWave_ExpFraction[257]", fraction);
    std::vector<long> whole(11);
    for (int n = -5; n <= 5; ++n)
        whole[static_cast<size_t>(n + 5)] = roundHalfUp(65536.0 * std::exp(static_cast<double>(n)));
    writeArray(text, "const uint32_t syWave_ExpWhole[11]", whole);
    std::vector<long> reciprocal(SY_WAVE_RECIPROCALS);
    for (unsigned i = 0; i < SY_WAVE_RECIPROCALS; ++i)
        reciprocal[i] = roundHalfUp(8388608.0 / (256.0 + i));
    writeArray(text, "const uint16_t syWave_Reciprocals[SY_WAVE_RECIPROCALS]", reciprocal);

    FILE *out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "sy_wave_tables_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "sy_wave_tables_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
