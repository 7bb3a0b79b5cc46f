// Tone measurements for the output channel's tests, written apart from the
// engine: a Hann-windowed Goertzel scan of every frequency bin, the strongest
// tone (frequency refined between bins), the strongest component away from
// it, both in dB of a full-scale sine, and the signal's level from its RMS
// (a sine's amplitude wherever it falls between bins).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace navi::test::spectrum {

struct Scan {
    double peakHz = 0;     // frequency of the strongest bin, refined
    double peakDb = -999;  // its amplitude, dB of a full-scale (32768) sine
    double otherDb = -999; // the strongest bin farther than the guard from it
    double levelDb = -999; // sqrt(2) x RMS, dB of full scale
};

// Amplitude of every bin 1 .. n/2 - 1 of the Hann-windowed samples, as a
// fraction of full scale.
inline std::vector<double> amplitudes(const std::vector<double> &x)
{
    const size_t n = x.size();
    const double pi = 3.14159265358979323846;
    std::vector<double> w(n);
    double wsum = 0;
    for (size_t k = 0; k < n; ++k) {
        w[k] = x[k] * 0.5 * (1 - std::cos(2 * pi * double(k) / double(n)));
        wsum += 0.5 * (1 - std::cos(2 * pi * double(k) / double(n)));
    }
    std::vector<double> a(n / 2, 0.0);
    for (size_t bin = 1; bin < n / 2; ++bin) {
        const double c = 2 * std::cos(2 * pi * double(bin) / double(n));
        double s1 = 0, s2 = 0;
        for (size_t k = 0; k < n; ++k) {
            const double s0 = w[k] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        a[bin] = 2 * std::sqrt(power > 0 ? power : 0) / wsum / 32768.0;
    }
    return a;
}

// Scans samples taken at rate Hz; components within guard bins of the peak
// belong to it (the window's main lobe is 2 bins wide on either side).
inline Scan scan(const std::vector<double> &x, double rate, size_t guard = 6)
{
    Scan r;
    const std::vector<double> a = amplitudes(x);
    size_t peak = 1;
    for (size_t b = 1; b < a.size(); ++b)
        if (a[b] > a[peak]) peak = b;
    double offset = 0;
    if (peak > 1 && peak + 1 < a.size()) {
        const double l = std::log(a[peak - 1] + 1e-30), m = std::log(a[peak] + 1e-30),
                     h = std::log(a[peak + 1] + 1e-30);
        const double d = l - 2 * m + h;
        if (d != 0) offset = 0.5 * (l - h) / d;
    }
    const double binHz = rate / double(x.size());
    r.peakHz = (double(peak) + offset) * binHz;
    r.peakDb = 20 * std::log10(a[peak] + 1e-30);
    double other = 0;
    for (size_t b = 1; b < a.size(); ++b) {
        const size_t dist = b > peak ? b - peak : peak - b;
        if (dist > guard && a[b] > other) other = a[b];
    }
    r.otherDb = 20 * std::log10(other + 1e-30);
    double sq = 0;
    for (double v : x) sq += v * v;
    r.levelDb = 20 * std::log10(std::sqrt(2 * sq / double(x.size())) / 32768.0 + 1e-30);
    return r;
}

template <typename T>
std::vector<double> toDouble(const std::vector<T> &v, size_t from, size_t count)
{
    std::vector<double> out;
    for (size_t k = from; k < from + count && k < v.size(); ++k) out.push_back(double(v[k]));
    return out;
}

// A sine of amplitude amp at hz, sampled at rate Hz, n samples.
inline std::vector<int16_t> sine(double hz, double rate, double amp, size_t n)
{
    const double pi = 3.14159265358979323846;
    std::vector<int16_t> s(n);
    for (size_t k = 0; k < n; ++k) s[k] = int16_t(std::lround(amp * std::sin(2 * pi * hz * double(k) / rate)));
    return s;
}

}  // namespace navi::test::spectrum
