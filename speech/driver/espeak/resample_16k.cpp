// Polyphase resampling by 320/441. Output sample n lies at input time
// n x 441 / 320 = base + phase / 320; its value is the dot product of the
// phase's filter with the 96 input samples around it. The filters are one
// Kaiser-windowed sinc (cut-off 7,140 Hz, beta 5.25) sampled at the 320
// fractional offsets, each normalised to unity gain at DC and held in Q15.
//
// 96 taps is the least (in steps of two) that keeps, with a little margin,
// the passband flat enough for the whole speech band (an exponential
// 100 Hz - 7 kHz sweep differs from an ideal resampler's by about -41 dB),
// 45 dB at 7.5 kHz and 60 dB from 8 kHz, where anything left would alias
// back into the band.
#include "speech/driver/espeak/resample_16k.h"

#include <array>
#include <cmath>

namespace navi::speech {
namespace {

constexpr uint32_t kUp = 320;    // 16,000 / 50
constexpr uint32_t kDown = 441;  // 22,050 / 50
constexpr int kTaps = 96;
// Taps before the output time (the one at or just before it included).
constexpr int kTapsBefore = kTaps / 2 - 1;
constexpr double kCutoffHz = 7140.0;
constexpr double kBeta = 5.25;
constexpr int kShift = 15;  // Q15 coefficients
constexpr double kPi = 3.14159265358979323846;

// A filter's two halves are summed apart: each half's absolute coefficient
// sum stays under 1.5 (the whole filter's reaches 2.3), so neither half's sum
// of full-scale input can leave int32.
constexpr int kHalf = kTaps / 2;

using Filter = std::array<int16_t, kTaps>;
using Table = std::array<Filter, kUp>;

// The modified Bessel function of the first kind, order 0 (power series).
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        term *= q / (double(k) * k);
        sum += term;
    }
    return sum;
}

Table makeTable() {
    Table table{};
    const double cut = 2.0 * kCutoffHz / kResampleInRate;  // of the input Nyquist
    const double half = kTaps / 2.0;
    const double i0Beta = besselI0(kBeta);
    for (uint32_t phase = 0; phase < kUp; ++phase) {
        const double frac = double(phase) / kUp;
        std::array<double, kTaps> h{};
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double t = double(k - kTapsBefore) - frac;  // input samples from the output time
            const double x = kPi * cut * t;
            const double sinc = t == 0 ? 1.0 : std::sin(x) / x;
            const double r = t / half;
            const double window = r * r >= 1 ? 0.0 : besselI0(kBeta * std::sqrt(1 - r * r)) / i0Beta;
            h[k] = cut * sinc * window;
            sum += h[k];
        }
        // Unity gain at DC in Q15 exactly; the rounding remainder goes to the
        // largest tap.
        int32_t total = 0;
        int largest = 0;
        for (int k = 0; k < kTaps; ++k) {
            table[phase][k] = static_cast<int16_t>(std::lround(h[k] / sum * (1 << kShift)));
            total += table[phase][k];
            if (h[k] > h[largest]) largest = k;
        }
        table[phase][largest] = static_cast<int16_t>(table[phase][largest] + ((1 << kShift) - total));
    }
    return table;
}

const Table &table() {
    static const Table t = makeTable();
    return t;
}

int32_t dot(const int16_t *x, const int16_t *h, int n) {
    int32_t acc = 0;
    for (int k = 0; k < n; ++k) acc += int32_t(x[k]) * h[k];
    return acc;
}

}  // namespace

size_t resampledLength16k(size_t count) {
    // round(count x 320 / 441) without overflow: whole periods, then the rest.
    return count / kDown * kUp + (count % kDown * 2 * kUp + kDown) / (2 * kDown);
}

void resampleTo16k(const int16_t *in, size_t count, std::vector<int16_t> &out) {
    const size_t length = resampledLength16k(count);
    out.assign(length, 0);
    if (length == 0) return;
    const Table &filters = table();
    // The input behind kTapsBefore samples of silence, with silence after it
    // up to the last output's last tap.
    const uint64_t lastTime = uint64_t(length - 1) * kDown;
    const size_t lastBase = static_cast<size_t>(lastTime / kUp);
    std::vector<int16_t> padded(lastBase + kTaps, 0);
    const size_t kept = count < padded.size() - kTapsBefore ? count : padded.size() - kTapsBefore;
    for (size_t i = 0; i < kept; ++i) padded[kTapsBefore + i] = in[i];

    uint64_t time = 0;  // n x 441, in 1/320 input samples
    for (size_t n = 0; n < length; ++n, time += kDown) {
        const size_t base = static_cast<size_t>(time / kUp);
        const Filter &h = filters[time % kUp];
        const int16_t *x = padded.data() + base;
        const int64_t acc = int64_t(dot(x, h.data(), kHalf)) + dot(x + kHalf, h.data() + kHalf, kTaps - kHalf);
        const int64_t y = (acc + (int64_t(1) << (kShift - 1))) >> kShift;
        out[n] = static_cast<int16_t>(y > INT16_MAX ? INT16_MAX : y < INT16_MIN ? INT16_MIN : y);
    }
}

}  // namespace navi::speech
