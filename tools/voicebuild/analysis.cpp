// Speech analysis of the voice trainer (analysis.h).
#include "tools/voicebuild/analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <sstream>

#include "platform/audio/wave_reader.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_units.h"

namespace navi::voicebuild {
namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- Resampling --------------------------------------------------------

constexpr int kResampleHalfTaps = 32;  // lower-rate periods each side
constexpr double kResampleCutoff = 0.45;
constexpr double kKaiserBeta = 8.0;

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double kaiser(double u)  // u in [-1, 1]
{
    if (u <= -1.0 || u >= 1.0)
        return 0.0;
    return besselI0(kKaiserBeta * std::sqrt(1.0 - u * u)) / besselI0(kKaiserBeta);
}

double sinc(double x)
{
    if (std::fabs(x) < 1e-12)
        return 1.0;
    return std::sin(kPi * x) / (kPi * x);
}

// ---- Pitch -------------------------------------------------------------

double at(const std::vector<double> &x, long i)
{
    return i >= 0 && i < static_cast<long>(x.size()) ? x[static_cast<size_t>(i)] : 0.0;
}

// x with pad zeros on either side: the correlation windows below read
// past both ends, where the signal is taken as silent.
std::vector<double> padded(const std::vector<double> &x, size_t pad)
{
    std::vector<double> out(x.size() + 2 * pad, 0.0);
    std::copy(x.begin(), x.end(), out.begin() + static_cast<std::ptrdiff_t>(pad));
    return out;
}

constexpr double kPitchBandHz = 1000.0;
constexpr int kLowPassHalfTaps = 48;

// Linear-phase low-pass of cut-off fc cycles per sample (Kaiser-windowed
// sinc), the output aligned with the input.
std::vector<double> lowPass(const std::vector<double> &x, double fc)
{
    std::vector<double> h(2 * kLowPassHalfTaps + 1);
    double sum = 0.0;
    for (int k = -kLowPassHalfTaps; k <= kLowPassHalfTaps; ++k) {
        const double v = 2.0 * fc * sinc(2.0 * fc * k) * kaiser(static_cast<double>(k) / (kLowPassHalfTaps + 1));
        h[static_cast<size_t>(k + kLowPassHalfTaps)] = v;
        sum += v;
    }
    std::vector<double> y(x.size(), 0.0);
    const long n = static_cast<long>(x.size());
    for (long i = 0; i < n; ++i) {
        double acc = 0.0;
        for (int k = -kLowPassHalfTaps; k <= kLowPassHalfTaps; ++k) {
            const long j = i - k;
            if (j >= 0 && j < n)
                acc += h[static_cast<size_t>(k + kLowPassHalfTaps)] * x[static_cast<size_t>(j)];
        }
        y[static_cast<size_t>(i)] = acc / sum;
    }
    return y;
}

// ---- Linear prediction -------------------------------------------------

constexpr int kHalfOrder = kLpcOrder / 2;

// F(w) = c[half] + 2 sum_{k<half} c[k] cos((half - k) w): a symmetric
// polynomial of degree 2 half on the unit circle, e^{-j half w} removed.
double symmetricOnCircle(const double *c, double w)
{
    double sum = c[kHalfOrder];
    for (int k = 0; k < kHalfOrder; ++k)
        sum += 2.0 * c[k] * std::cos((kHalfOrder - k) * w);
    return sum;
}

// F on the grid point w = pi i / n, its cosines taken from a table made
// once (the same values symmetricOnCircle computes).
constexpr int kTabledGrid = 2048;

double symmetricOnGrid(const double *c, int i, int n)
{
    if (n != kTabledGrid)
        return symmetricOnCircle(c, kPi * i / n);
    static const std::vector<double> table = [] {
        std::vector<double> t(static_cast<size_t>(kTabledGrid + 1) * kHalfOrder);
        for (int j = 0; j <= kTabledGrid; ++j) {
            const double w = kPi * j / kTabledGrid;
            for (int k = 0; k < kHalfOrder; ++k)
                t[static_cast<size_t>(j) * kHalfOrder + static_cast<size_t>(k)] = std::cos((kHalfOrder - k) * w);
        }
        return t;
    }();
    const double *cosines = &table[static_cast<size_t>(i) * kHalfOrder];
    double sum = c[kHalfOrder];
    for (int k = 0; k < kHalfOrder; ++k)
        sum += 2.0 * c[k] * cosines[k];
    return sum;
}

// The roots of F in (0, pi) by a grid of n steps and bisection.
std::vector<double> circleRoots(const double *c, int n)
{
    std::vector<double> roots;
    double w0 = 0.0;
    double f0 = symmetricOnGrid(c, 0, n);
    for (int i = 1; i <= n; ++i) {
        const double w1 = kPi * i / n;
        const double f1 = symmetricOnGrid(c, i, n);
        if (f0 == 0.0 && i > 1) {
            roots.push_back(w0);
        } else if ((f0 < 0.0 && f1 > 0.0) || (f0 > 0.0 && f1 < 0.0)) {
            double lo = w0, hi = w1, flo = f0;
            for (int it = 0; it < 60; ++it) {
                const double mid = 0.5 * (lo + hi);
                const double fm = symmetricOnCircle(c, mid);
                const double wasLo = lo, wasHi = hi;
                if ((fm < 0.0) == (flo < 0.0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
                // At the doubles' resolution the interval stays as it is.
                if (lo == wasLo && hi == wasHi)
                    break;
            }
            roots.push_back(0.5 * (lo + hi));
        }
        w0 = w1;
        f0 = f1;
    }
    return roots;
}

// ---- Units -------------------------------------------------------------

bool isPause(const std::string &name)
{
    return !name.empty() && name[0] == '_';
}

bool fail(std::string *error, const std::string &message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

}  // namespace

// ---- Resampling --------------------------------------------------------

std::vector<double> resample(const std::vector<double> &in, int inRate, int outRate)
{
    if (inRate <= 0 || outRate <= 0 || in.empty())
        return {};
    if (inRate == outRate)
        return in;
    const double ratio = static_cast<double>(inRate) / outRate;  // input samples per output sample
    // Cut-off in cycles per input sample, below the lower rate's Nyquist.
    const double fc = kResampleCutoff * std::min(1.0, 1.0 / ratio);
    const double halfWidth = kResampleHalfTaps * std::max(1.0, ratio);  // input samples
    const long taps = 2 * static_cast<long>(std::ceil(halfWidth)) + 2;
    // Output n lies at input time n inRate / outRate = base + phase / b, b =
    // outRate / gcd: the b phases' filters are tabled once (each normalised
    // to unity gain at DC).
    const unsigned long long g = std::gcd(static_cast<unsigned long long>(inRate), static_cast<unsigned long long>(outRate));
    const unsigned long long a = static_cast<unsigned long long>(inRate) / g;
    const unsigned long long b = static_cast<unsigned long long>(outRate) / g;
    const bool tabled = b <= 4096;
    std::vector<double> table(tabled ? static_cast<size_t>(b) * static_cast<size_t>(taps) : 0);
    std::vector<long> firstTap(tabled ? static_cast<size_t>(b) : 0);
    auto filterAt = [&](double frac, long *lo, double *h) {
        *lo = static_cast<long>(std::ceil(frac - halfWidth));
        double weight = 0.0;
        for (long j = 0; j < taps; ++j) {
            const double u = frac - static_cast<double>(*lo + j);
            h[j] = 2.0 * fc * sinc(2.0 * fc * u) * kaiser(u / halfWidth);
            weight += h[j];
        }
        for (long j = 0; j < taps && weight != 0.0; ++j)
            h[j] /= weight;
    };
    if (tabled) {
        for (unsigned long long phase = 0; phase < b; ++phase)
            filterAt(static_cast<double>(phase) / static_cast<double>(b), &firstTap[static_cast<size_t>(phase)],
                     &table[static_cast<size_t>(phase) * static_cast<size_t>(taps)]);
    }
    const size_t outCount = static_cast<size_t>(
        (static_cast<unsigned long long>(in.size()) * static_cast<unsigned long long>(outRate)) /
        static_cast<unsigned long long>(inRate));
    std::vector<double> out(outCount);
    std::vector<double> scratch(static_cast<size_t>(taps));
    const long inSize = static_cast<long>(in.size());
    for (size_t n = 0; n < outCount; ++n) {
        const unsigned long long num = static_cast<unsigned long long>(n) * a;
        const long base = static_cast<long>(num / b);
        const unsigned long long phase = num % b;
        long lo = 0;
        const double *h = nullptr;
        if (tabled) {
            lo = firstTap[static_cast<size_t>(phase)];
            h = &table[static_cast<size_t>(phase) * static_cast<size_t>(taps)];
        } else {
            filterAt(static_cast<double>(phase) / static_cast<double>(b), &lo, scratch.data());
            h = scratch.data();
        }
        double sum = 0.0;
        for (long j = 0; j < taps; ++j) {
            const long k = base + lo + j;
            if (k >= 0 && k < inSize)
                sum += h[j] * in[static_cast<size_t>(k)];
        }
        out[n] = sum;
    }
    return out;
}

// ---- Pitch -------------------------------------------------------------

namespace {

// The best normalised correlation of the window x[0, window), whose energy
// is e1, with its copy lag - 1, lag or lag + 1 samples later (x readable to
// window + lag + 1).
double fullBandCorrelation(const double *x, int window, double e1, int lag)
{
    double best = 0.0;
    for (int l = lag - 1; l <= lag + 1; ++l) {
        double cross = 0.0, e2 = 0.0;
        for (int n = 0; n < window; ++n) {
            cross += x[n] * x[n + l];
            e2 += x[n + l] * x[n + l];
        }
        const double denom = std::sqrt(e1 * e2);
        if (denom > 0.0)
            best = std::max(best, cross / denom);
    }
    return best;
}

}  // namespace

std::vector<FramePitch> trackPitch(const std::vector<double> &x, const PitchOptions &options)
{
    const size_t frames = (x.size() + kFrameSamples - 1) / kFrameSamples;
    std::vector<FramePitch> out(frames);
    if (frames == 0 || options.minHz <= 0.0 || options.maxHz <= options.minHz)
        return out;
    const int minLag = std::max(2, static_cast<int>(std::floor(kAnalysisRate / options.maxHz)));
    const int maxLag = static_cast<int>(std::ceil(kAnalysisRate / options.minHz));
    const int window = std::max(320, maxLag);
    // Correlation runs on the band below 1 kHz: the harmonics that carry the
    // period, without the high band a fractional period smears.
    // Frames read from centre - window / 2 to centre + window / 2 + maxLag
    // + 1: both signals padded by that reach, so that the loops run on plain
    // pointers.
    const size_t pad = static_cast<size_t>(window + maxLag + 2 + kFrameSamples);
    const std::vector<double> xp = padded(x, pad);
    const std::vector<double> low = padded(lowPass(x, kPitchBandHz / kAnalysisRate), pad);
    std::vector<double> r(static_cast<size_t>(maxLag + 2), 0.0);
    // Per frame: the chosen period, half and twice it (0 where no peak
    // lies there), and what each falls short of the choice's height.
    struct Candidates {
        std::array<double, 3> period{};
        std::array<double, 3> shortfall{};
    };
    std::vector<Candidates> candidates(frames);
    for (size_t f = 0; f < frames; ++f) {
        const long centre = static_cast<long>(f) * kFrameSamples + kFrameSamples / 2;
        const size_t start = pad + static_cast<size_t>(centre - window / 2);
        const double *sx = xp.data() + start;
        const double *s1 = low.data() + start;
        double loud = 0.0;
        for (int n = 0; n < window; ++n)
            loud += sx[n] * sx[n];
        if (std::sqrt(loud / window) < options.silenceRms)
            continue;
        double e1 = 0.0;
        for (int n = 0; n < window; ++n)
            e1 += s1[n] * s1[n];
        if (e1 <= 0.0)
            continue;
        // Second window's energy, slid from lag minLag - 1.
        const int firstLag = minLag - 1;
        double e2 = 0.0;
        for (int n = 0; n < window; ++n)
            e2 += s1[firstLag + n] * s1[firstLag + n];
        // The cross products four lags at a time, each lag's sum in the
        // order of n as one lag alone would take it.
        for (int lag = firstLag; lag <= maxLag + 1; lag += 4) {
            const int lags = std::min(4, maxLag + 2 - lag);
            double cross[4] = {0.0, 0.0, 0.0, 0.0};
            const double *s2 = s1 + lag;
            if (lags == 4) {
                for (int n = 0; n < window; ++n) {
                    const double v = s1[n];
                    cross[0] += v * s2[n];
                    cross[1] += v * s2[n + 1];
                    cross[2] += v * s2[n + 2];
                    cross[3] += v * s2[n + 3];
                }
            } else {
                for (int j = 0; j < lags; ++j)
                    for (int n = 0; n < window; ++n)
                        cross[j] += s1[n] * s2[n + j];
            }
            for (int j = 0; j < lags; ++j) {
                const int l = lag + j;
                if (l > firstLag) {
                    const double out0 = s1[l - 1];
                    const double in0 = s1[l - 1 + window];
                    e2 += in0 * in0 - out0 * out0;
                }
                const double denom = std::sqrt(e1 * std::max(e2, 0.0));
                r[static_cast<size_t>(l)] = denom > 0.0 ? cross[j] / denom : 0.0;
            }
        }
        double best = 0.0;
        for (int lag = minLag; lag <= maxLag; ++lag) {
            const double v = r[static_cast<size_t>(lag)];
            if (v > r[static_cast<size_t>(lag - 1)] && v >= r[static_cast<size_t>(lag + 1)])
                best = std::max(best, v);
        }
        if (best <= 0.0)
            continue;
        // The period: the shortest peak reaching 0.9 of the best (no period
        // doubling). A strong harmonic (a first formant near two or three
        // times the voice's frequency) leaves a half or a third of the
        // period nearly as alike: a multiple of it is the period when it is
        // clearly more alike, which a true period's multiples, drifting
        // further, never are. Peaks compare by their height between the
        // lags (the parabola's top): a fractional period's multiple may fall
        // nearer a whole lag than the period does.
        const auto isPeak = [&r](int lag) {
            const double v = r[static_cast<size_t>(lag)];
            return v > r[static_cast<size_t>(lag - 1)] && v >= r[static_cast<size_t>(lag + 1)];
        };
        const auto height = [&r](int lag) {
            const double a = r[static_cast<size_t>(lag - 1)], b = r[static_cast<size_t>(lag)],
                         c = r[static_cast<size_t>(lag + 1)];
            const double curve = a - 2.0 * b + c;
            return curve < 0.0 ? b - (a - c) * (a - c) / (8.0 * curve) : b;
        };
        // The highest peak within reach of a lag (0: none).
        const auto peakNear = [&](double at, int reach) {
            int found = 0;
            const int centre = static_cast<int>(std::lround(at));
            for (int lag = std::max(minLag, centre - reach); lag <= std::min(maxLag, centre + reach); ++lag)
                if (isPeak(lag) && (found == 0 || height(lag) > height(found)))
                    found = lag;
            return found;
        };
        int chosen = 0;
        for (int lag = minLag; lag <= maxLag && chosen == 0; ++lag)
            if (isPeak(lag) && r[static_cast<size_t>(lag)] >= 0.9 * best)
                chosen = lag;
        const int base = chosen;
        for (int k = 2; k <= 3; ++k) {
            const int multiple = peakNear(k * base, k);
            if (multiple != 0 && height(multiple) > height(chosen) + options.octaveMargin)
                chosen = multiple;
        }
        const auto refined = [&r](int lag) {
            const double a = r[static_cast<size_t>(lag - 1)];
            const double b = r[static_cast<size_t>(lag)];
            const double c = r[static_cast<size_t>(lag + 1)];
            const double curve = a - 2.0 * b + c;
            return lag + (curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0);
        };
        const double b = r[static_cast<size_t>(chosen)];
        const double period = refined(chosen);
        Candidates &cand = candidates[f];
        cand.period[0] = period;
        // The peaks nearest half and twice the period.
        const int halfLag = peakNear(period / 2.0, 1);
        const int doubleLag = peakNear(period * 2.0, 2);
        for (const auto &[slot, lag] : {std::pair<size_t, int>{1, halfLag}, std::pair<size_t, int>{2, doubleLag}}) {
            if (lag == 0)
                continue;
            cand.period[slot] = refined(lag);
            cand.shortfall[slot] = std::max(0.0, height(chosen) - height(lag));
        }
        FramePitch &p = out[f];
        p.strength = b;
        if (b >= options.voicingThreshold) {
            p.periodic = true;
            p.periodicHz = kAnalysisRate / period;
            if (fullBandCorrelation(sx, window, loud, chosen) >= options.minFullBandCorrelation) {
                p.voiced = true;
                p.hz = p.periodicHz;
            }
        }
    }
    // The cheapest path of periods along each voiced run.
    if (options.octaveJumpCost > 0.0) {
        for (size_t first = 0; first < frames;) {
            if (!out[first].voiced) {
                ++first;
                continue;
            }
            size_t end = first;
            while (end < frames && out[end].voiced)
                ++end;
            const size_t n = end - first;
            std::vector<std::array<double, 3>> cost(n);
            std::vector<std::array<int, 3>> from(n);
            for (size_t i = 0; i < n; ++i) {
                const Candidates &c = candidates[first + i];
                for (size_t k = 0; k < 3; ++k) {
                    cost[i][k] = std::numeric_limits<double>::infinity();
                    if (c.period[k] <= 0.0)
                        continue;
                    double best = i == 0 ? 0.0 : std::numeric_limits<double>::infinity();
                    for (size_t j = 0; i > 0 && j < 3; ++j) {
                        const double before = candidates[first + i - 1].period[j];
                        if (before <= 0.0 || !std::isfinite(cost[i - 1][j]))
                            continue;
                        const double step =
                            cost[i - 1][j] + options.octaveJumpCost * std::fabs(std::log2(c.period[k] / before));
                        if (step < best) {
                            best = step;
                            from[i][k] = static_cast<int>(j);
                        }
                    }
                    cost[i][k] = best + c.shortfall[k];
                }
            }
            size_t k = 0;
            for (size_t j = 1; j < 3; ++j)
                if (cost[n - 1][j] < cost[n - 1][k])
                    k = j;
            for (size_t i = n; i-- > 0;) {
                out[first + i].hz = kAnalysisRate / candidates[first + i].period[k];
                if (i > 0)
                    k = static_cast<size_t>(from[i][k]);
            }
            first = end;
        }
    }
    // A lone frame against both neighbours follows them, in its voicing and
    // in its low band's periodicity.
    const auto followNeighbours = [&out, frames](bool FramePitch::*on, double FramePitch::*hz) {
        for (size_t f = 1; f + 1 < frames; ++f) {
            if (out[f].*on != out[f - 1].*on && out[f - 1].*on == out[f + 1].*on) {
                out[f].*on = out[f - 1].*on;
                out[f].*hz = out[f].*on ? 0.5 * (out[f - 1].*hz + out[f + 1].*hz) : 0.0;
            }
        }
    };
    followNeighbours(&FramePitch::voiced, &FramePitch::hz);
    followNeighbours(&FramePitch::periodic, &FramePitch::periodicHz);
    return out;
}

// ---- Linear prediction and line-spectral frequencies --------------------

bool levinson(const double *r, int order, double *a, double *error)
{
    for (int k = 0; k <= order; ++k)
        a[k] = k == 0 ? 1.0 : 0.0;
    if (!(r[0] > 0.0)) {
        *error = 0.0;
        return true;
    }
    double e = r[0];
    std::vector<double> prev(static_cast<size_t>(order + 1));
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int k = 1; k < i; ++k)
            acc += a[k] * r[i - k];
        const double refl = -acc / e;
        if (!(std::fabs(refl) < 1.0)) {
            *error = e;
            return false;
        }
        std::copy(a, a + i, prev.begin());
        for (int k = 1; k < i; ++k)
            a[k] = prev[static_cast<size_t>(k)] + refl * prev[static_cast<size_t>(i - k)];
        a[i] = refl;
        e *= 1.0 - refl * refl;
    }
    *error = e;
    return true;
}

Lpc lpcOfWindow(const double *x, size_t n, double *residualMeanSquare, double lagWindowHz)
{
    Lpc a{};
    a[0] = 1.0;
    if (residualMeanSquare != nullptr)
        *residualMeanSquare = 0.0;
    if (n < 2)
        return a;
    std::vector<double> w(n);
    double windowEnergy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
        w[i] = h * x[i];
        windowEnergy += h * h;
    }
    std::array<double, kLpcOrder + 1> r{};
    for (int k = 0; k <= kLpcOrder; ++k) {
        double sum = 0.0;
        for (size_t i = static_cast<size_t>(k); i < n; ++i)
            sum += w[i] * w[i - static_cast<size_t>(k)];
        r[static_cast<size_t>(k)] = sum;
    }
    // A trace of white noise keeps the recursion stable on exact signals.
    r[0] *= 1.0 + 1e-9;
    // A Gaussian lag window widens every resonance by about lagWindowHz:
    // an order-24 fit of a low voice otherwise locks onto single harmonics,
    // and a peak that narrow, played at another pitch, rings on between the
    // harmonics (a first formant at 1.5 times the voice's frequency makes
    // every other period alike, and the voice reads an octave low).
    for (int k = 1; k <= kLpcOrder; ++k) {
        const double t = 2.0 * kPi * lagWindowHz * k / kAnalysisRate;
        r[static_cast<size_t>(k)] *= std::exp(-0.5 * t * t);
    }
    double error = 0.0;
    levinson(r.data(), kLpcOrder, a.data(), &error);
    if (residualMeanSquare != nullptr && windowEnergy > 0.0)
        *residualMeanSquare = error / windowEnergy;
    return a;
}

bool lpcToLsfRadians(const Lpc &a, std::array<double, kLpcOrder> *lsf)
{
    // P(z) = A(z) + z^-25 A(1/z), Q(z) = A(z) - z^-25 A(1/z); P has the root
    // -1 and Q the root 1, divided out here.
    std::array<double, kLpcOrder + 2> p{}, q{};
    for (int k = 0; k <= kLpcOrder + 1; ++k) {
        const double fwd = k <= kLpcOrder ? a[static_cast<size_t>(k)] : 0.0;
        const double back = k >= 1 ? a[static_cast<size_t>(kLpcOrder + 1 - k)] : 0.0;
        p[static_cast<size_t>(k)] = fwd + back;
        q[static_cast<size_t>(k)] = fwd - back;
    }
    std::array<double, kLpcOrder + 1> pd{}, qd{};
    pd[0] = p[0];
    qd[0] = q[0];
    for (int k = 1; k <= kLpcOrder; ++k) {
        pd[static_cast<size_t>(k)] = p[static_cast<size_t>(k)] - pd[static_cast<size_t>(k - 1)];
        qd[static_cast<size_t>(k)] = q[static_cast<size_t>(k)] + qd[static_cast<size_t>(k - 1)];
    }
    for (int grid : {2048, 32768}) {
        std::vector<double> rp = circleRoots(pd.data(), grid);
        std::vector<double> rq = circleRoots(qd.data(), grid);
        if (rp.size() != kHalfOrder || rq.size() != kHalfOrder)
            continue;
        // A stable predictor's roots interlace, the sum polynomial's first.
        bool interlaced = true;
        for (int i = 0; i < kHalfOrder; ++i) {
            const double next = i + 1 < kHalfOrder ? rp[static_cast<size_t>(i + 1)] : kPi;
            interlaced = interlaced && rp[static_cast<size_t>(i)] < rq[static_cast<size_t>(i)] &&
                         rq[static_cast<size_t>(i)] < next;
        }
        if (!interlaced)
            return false;
        for (int i = 0; i < kHalfOrder; ++i) {
            (*lsf)[static_cast<size_t>(2 * i)] = rp[static_cast<size_t>(i)];
            (*lsf)[static_cast<size_t>(2 * i + 1)] = rq[static_cast<size_t>(i)];
        }
        return true;
    }
    return false;
}

Lpc lsfRadiansToLpc(const std::array<double, kLpcOrder> &lsf)
{
    // Products of (1 - 2 cos w z^-1 + z^-2) over each polynomial's roots.
    std::vector<double> pd{1.0}, qd{1.0};
    for (int i = 0; i < kLpcOrder; ++i) {
        std::vector<double> &poly = (i % 2 == 0) ? pd : qd;
        const double c = -2.0 * std::cos(lsf[static_cast<size_t>(i)]);
        std::vector<double> next(poly.size() + 2, 0.0);
        for (size_t k = 0; k < poly.size(); ++k) {
            next[k] += poly[k];
            next[k + 1] += c * poly[k];
            next[k + 2] += poly[k];
        }
        poly.swap(next);
    }
    // P = P'(1 + z^-1), Q = Q'(1 - z^-1), A = (P + Q) / 2.
    Lpc a{};
    for (int k = 0; k <= kLpcOrder; ++k) {
        const size_t uk = static_cast<size_t>(k);
        const double pk = pd[uk] + (k >= 1 ? pd[uk - 1] : 0.0);
        const double qk = qd[uk] - (k >= 1 ? qd[uk - 1] : 0.0);
        a[uk] = 0.5 * (pk + qk);
    }
    return a;
}

Lsf lsfToCode(const std::array<double, kLpcOrder> &lsf)
{
    Lsf out{};
    for (size_t i = 0; i < out.size(); ++i) {
        const double v = std::round(lsf[i] / kPi * kLsfPi);
        out[i] = static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(kLsfPi)));
    }
    return out;
}

void enforceLsfGap(Lsf &lsf, int32_t minGap)
{
    const int32_t gap = std::clamp<int32_t>(minGap, 0, kLsfPi / (kLpcOrder + 1));
    int32_t floor = gap;
    for (int32_t &v : lsf) {
        v = std::max(v, floor);
        floor = v + gap;
    }
    int32_t ceiling = kLsfPi - gap;
    for (size_t i = lsf.size(); i-- > 0;) {
        lsf[i] = std::min(lsf[i], ceiling);
        ceiling = lsf[i] - gap;
    }
}

// ---- Frames ------------------------------------------------------------

std::vector<Frame> analyse(const std::vector<double> &x16k, const AnalysisOptions &options)
{
    std::vector<FramePitch> pitch = trackPitch(x16k, options.pitch);
    if (options.pitchRangeFactor > 1.0) {
        std::vector<double> voiced;
        for (const FramePitch &p : pitch)
            if (p.voiced && p.hz > 0.0)
                voiced.push_back(p.hz);
        if (voiced.size() >= kMinVoicedForRange) {
            std::nth_element(voiced.begin(), voiced.begin() + static_cast<std::ptrdiff_t>(voiced.size() / 2),
                             voiced.end());
            const double median = voiced[voiced.size() / 2];
            PitchOptions narrow = options.pitch;
            narrow.minHz = std::max(options.pitch.minHz, median / options.pitchRangeFactor);
            narrow.maxHz = std::min(options.pitch.maxHz, median * options.pitchRangeFactor);
            if (narrow.maxHz > narrow.minHz)
                pitch = trackPitch(x16k, narrow);
        }
    }
    std::vector<double> y = x16k;
    if (options.preEmphasis != 0.0) {
        for (size_t i = y.size(); i-- > 1;)
            y[i] -= options.preEmphasis * y[i - 1];
    }
    const int window = std::max(kLpcOrder + 1, options.lpcWindow);
    std::vector<double> buf(static_cast<size_t>(window));
    std::vector<Frame> frames(pitch.size());
    std::array<double, kLpcOrder> flat{};
    for (int i = 0; i < kLpcOrder; ++i)
        flat[static_cast<size_t>(i)] = kPi * (i + 1) / (kLpcOrder + 1);
    Lsf previous = lsfToCode(flat);
    enforceLsfGap(previous, options.lsfMinGap);
    for (size_t f = 0; f < frames.size(); ++f) {
        Frame &out = frames[f];
        out.pitch = pitch[f];
        const long first = static_cast<long>(f) * kFrameSamples;
        double sum = 0.0;
        for (long i = first; i < first + kFrameSamples; ++i)
            sum += at(x16k, i) * at(x16k, i);
        out.rms = std::sqrt(sum / kFrameSamples);
        const long start = first + kFrameSamples / 2 - window / 2;
        for (int i = 0; i < window; ++i)
            buf[static_cast<size_t>(i)] = at(y, start + i);
        double meanSquare = 0.0;
        const Lpc a = lpcOfWindow(buf.data(), buf.size(), &meanSquare);
        out.residualRms = std::sqrt(std::max(meanSquare, 0.0));
        std::array<double, kLpcOrder> radians{};
        if (lpcToLsfRadians(a, &radians)) {
            out.lsf = lsfToCode(radians);
            enforceLsfGap(out.lsf, options.lsfMinGap);
        } else {
            out.lsf = previous;
        }
        previous = out.lsf;
    }
    return frames;
}

// ---- The aligner's times file ------------------------------------------

bool parseTimes(const std::string &text, AlignTimes *out, std::string *error)
{
    AlignTimes times;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool sawFormat = false, sawRate = false, sawSamples = false;
    int lastMs = 0;
    auto bad = [&](const std::string &why) { return fail(error, "line " + std::to_string(number) + ": " + why); };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (!sawFormat) {
            int version = 0;
            if (key != "voicebuild-align" || !(in >> version) || version != 1)
                return bad("not a voicebuild-align 1 times file");
            sawFormat = true;
            continue;
        }
        if (key == "voice") {
            in >> times.voice;
            continue;
        }
        if (key == "rate") {
            long long rate = 0;
            if (!(in >> rate) || rate <= 0 || rate > 1000000)
                return bad("bad rate");
            times.rate = static_cast<int>(rate);
            sawRate = true;
            continue;
        }
        if (key == "samples") {
            long long samples = -1;
            if (!(in >> samples) || samples < 0 || samples > (1ll << 40))
                return bad("bad sample count");
            times.samples = static_cast<size_t>(samples);
            sawSamples = true;
            continue;
        }
        AlignEvent ev;
        long long ms = -1;
        if (!(in >> ms) || ms < 0 || ms > std::numeric_limits<int>::max())
            return bad("bad time");
        ev.ms = static_cast<int>(ms);
        if (key == "sentence") {
            ev.kind = AlignEvent::Sentence;
        } else if (key == "end") {
            ev.kind = AlignEvent::End;
        } else if (key == "word") {
            ev.kind = AlignEvent::Word;
            if (!(in >> ev.textPosition >> ev.length) || ev.textPosition < 0 || ev.length < 0)
                return bad("bad word");
        } else if (key == "phoneme") {
            ev.kind = AlignEvent::Phoneme;
            in >> std::ws;
            std::getline(in, ev.name);
            if (ev.name.empty())
                return bad("phoneme without a name");
        } else {
            return bad("unknown record " + key);
        }
        if (!sawRate || !sawSamples)
            return bad("event before rate and samples");
        if (ev.ms < lastMs)
            return bad("time goes back");
        // The library rounds its positions: one millisecond of slack at the end.
        if (static_cast<double>(ev.ms) > 1000.0 * static_cast<double>(times.samples) / times.rate + 1.0)
            return bad("time past the audio");
        lastMs = ev.ms;
        times.events.push_back(std::move(ev));
    }
    if (!sawFormat || !sawRate || !sawSamples)
        return fail(error, "times file incomplete");
    *out = std::move(times);
    return true;
}

bool readTimesFile(const std::string &path, AlignTimes *out, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, "cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parseTimes(text.str(), out, error);
}

// ---- Units -------------------------------------------------------------

// How cmn-latn-pinyin (espeak-ng 1.51) reports a syllable spoken alone or in
// a sentence of space-separated tone-numbered syllables, measured over the
// 420 syllables of the inventory alone in tones 1, 4 and 5, and over all 696
// rows (the r-forms too) in sentences of twelve syllables with commas, every
// one of which this mapping takes:
// - one word event per syllable, then the syllable's phoneme events, then
//   the pauses ("_|" between words, "_:" and "_" at a comma or the end);
//   after a comma an extra word event of length 0 may come among the
//   pauses of the end: it is no syllable;
// - an initial is always exactly one event, the same in every syllable and
//   tone: kInitialMnemonics below ("ts." for zh, "tS;h" for q, "X" for h);
// - the final follows in one to four events: a glide ("j" in biao, jiao,
//   yan; "w" in gua, huang, hun, shui; ";" in yu, yun), one or two vowel
//   components ("iE", "iA", "uei", "y&", "u@", "@r") and a nasal coda
//   ("n", "N"); the r-suffix adds "@r" (dianr: t iE n @r). Which a final
//   takes varies (guan: w a n; duan: ua n; chang4: A N, chang1: a N), so
//   the mapping never reads the final's mnemonics: every event after the
//   initial up to the next pause or word belongs to the final;
// - zero-initial syllables start with their glide: y and w (and ";") belong
//   to the final (ya: j iA; wo: w o; yuan: y& n);
// - the syllabic nasals are read from m, n, ng ("m", "n", "N-"); hm and hng
//   as "X" with the nasal; e-circumflex from its UTF-8 letter ("E"); the
//   row forms fm, fn, fng would be read f + nasal, so pinyinForRow spells
//   them without the f;
// - the tone never changes the number of events (at most a vowel's
//   mnemonic, as in chang); without a tone digit a syllable such as hm is
//   spelled out letter by letter, so every syllable gets its digit.
const char *const kInitialMnemonics[22] = {
    "",     "ts", "tsh", "s", "ts.", "ts.h", "s.", "tS;", "tS;h", "S;", "z.",
    "p",    "ph", "f",   "t", "th",  "k",    "kh", "X",   "m",    "n",  "l"};

bool mapMandarinUnits(const AlignTimes &times, const std::vector<SyllableUnits> &syllables,
                      std::vector<UnitSpan> *units, std::string *error)
{
    std::vector<UnitSpan> out;
    const int audioMs = times.rate > 0
                            ? static_cast<int>((static_cast<double>(times.samples) * 1000.0) / times.rate + 0.5)
                            : 0;
    // Events that start a stretch (phonemes and pauses), in order.
    struct Sound {
        int ms;
        int syllable;  // -1 for a pause
        bool initial;
    };
    std::vector<Sound> sounds;
    int syllable = -1;
    int soundsInSyllable = 0;
    for (const AlignEvent &ev : times.events) {
        if (ev.kind == AlignEvent::Word && ev.length == 0)
            continue;  // the empty word after a comma's pause
        if (ev.kind == AlignEvent::Word) {
            if (syllable >= 0 && soundsInSyllable == 0)
                return fail(error, "syllable " + std::to_string(syllable) + " has no phonemes");
            ++syllable;
            soundsInSyllable = 0;
            if (syllable >= static_cast<int>(syllables.size()))
                return fail(error, "more words than syllables");
            continue;
        }
        if (ev.kind != AlignEvent::Phoneme)
            continue;
        if (isPause(ev.name)) {
            sounds.push_back({ev.ms, -1, false});
            continue;
        }
        if (syllable < 0)
            return fail(error, "phoneme " + ev.name + " before the first word");
        const SyllableUnits &s = syllables[static_cast<size_t>(syllable)];
        const bool initial = s.initial != 0 && soundsInSyllable == 0;
        if (initial) {
            if (s.initial > 21)
                return fail(error, "syllable " + std::to_string(syllable) + ": initial out of range");
            if (ev.name != kInitialMnemonics[s.initial])
                return fail(error, "syllable " + std::to_string(syllable) + ": initial spoken as " + ev.name +
                                       ", expected " + kInitialMnemonics[s.initial]);
        }
        sounds.push_back({ev.ms, syllable, initial});
        ++soundsInSyllable;
    }
    if (syllable + 1 != static_cast<int>(syllables.size()) || (syllable >= 0 && soundsInSyllable == 0))
        return fail(error, "words and syllables differ: " + std::to_string(syllable + 1) + " words, " +
                               std::to_string(syllables.size()) + " syllables");
    if (!sounds.empty() && sounds.front().ms > 0)
        out.push_back({kPauseUnit, -1, 0, sounds.front().ms});
    for (size_t i = 0; i < sounds.size(); ++i) {
        const Sound &p = sounds[i];
        const int end = i + 1 < sounds.size() ? sounds[i + 1].ms : std::max(audioMs, p.ms);
        uint8_t unit = kPauseUnit;
        if (p.syllable >= 0) {
            const SyllableUnits &s = syllables[static_cast<size_t>(p.syllable)];
            unit = p.initial ? s.initial : s.final_;
            if (!p.initial && (s.final_ < 22 || s.final_ > 80))
                return fail(error, "syllable " + std::to_string(p.syllable) + ": final out of range");
        }
        // The components of one final join, as do pauses in a row; an initial always
        // starts its own span.
        UnitSpan *last = out.empty() ? nullptr : &out.back();
        if (last != nullptr && !p.initial && last->unit == unit && last->syllable == p.syllable)
            last->endMs = end;
        else
            out.push_back({unit, p.syllable, p.ms, end});
    }
    for (size_t i = 0; i < syllables.size(); ++i) {
        const bool hasFinal = std::any_of(out.begin(), out.end(), [&](const UnitSpan &u) {
            return u.syllable == static_cast<int>(i) && u.unit == syllables[i].final_;
        });
        if (!hasFinal)
            return fail(error, "syllable " + std::to_string(i) + " has no final");
    }
    // Zero-length stretches (a pause event at the same time as the next) go.
    out.erase(std::remove_if(out.begin(), out.end(), [](const UnitSpan &u) { return u.endMs <= u.startMs; }),
              out.end());
    *units = std::move(out);
    return true;
}

std::string pinyinForRow(uint32_t row, int tone)
{
    char form[SY_CN_FORM_BYTES] = {};
    const uint32_t len = sySyl_SpellMandarin(row, form);
    if (len == 0)
        return {};
    std::string s(form, len);
    if (s == "fm")
        s = "m";
    else if (s == "fn")
        s = "n";
    else if (s == "fng")
        s = "ng";
    else if (s == "\xA8\xBA")  // e-circumflex in GBK
        s = "\xC3\xAA";
    return s + std::to_string(std::clamp(tone, 1, 5));
}

// ---- States ------------------------------------------------------------

std::vector<UnitFrames> unitsToFrames(const std::vector<UnitSpan> &units, int frameCount)
{
    std::vector<UnitFrames> out;
    out.reserve(units.size());
    // Frame k's centre, 5k + 2.5 ms, lies at or after t ms from k = ceil((2t - 5) / 10).
    auto firstAtOrAfter = [frameCount](int ms) {
        const long k = ms <= 2 ? 0 : (2L * ms + 4) / 10;
        return static_cast<int>(std::clamp<long>(k, 0, frameCount));
    };
    for (const UnitSpan &u : units) {
        UnitFrames f;
        f.unit = u.unit;
        f.syllable = u.syllable;
        f.firstFrame = firstAtOrAfter(u.startMs);
        f.endFrame = std::max(f.firstFrame, firstAtOrAfter(u.endMs));
        f.states.fill(f.firstFrame);
        f.states[kStates] = f.endFrame;
        out.push_back(f);
    }
    return out;
}

std::vector<double> frameFeatures(const Frame &frame)
{
    std::vector<double> v;
    v.reserve(kLpcOrder + 2);
    for (int32_t x : frame.lsf)
        v.push_back(x * 1000.0 / kLsfPi);
    v.push_back(20.0 * std::log(std::max(frame.rms, 1.0)));
    v.push_back(frame.pitch.periodic && frame.pitch.periodicHz > 0.0 ? 20.0 * std::log(frame.pitch.periodicHz) : 0.0);
    return v;
}

namespace {

using Bounds = std::array<int, kStates + 1>;

double squaredDistance(const std::vector<double> &a, const std::vector<double> &b)
{
    double sum = 0.0;
    for (size_t d = 0; d < a.size() && d < b.size(); ++d)
        sum += (a[d] - b[d]) * (a[d] - b[d]);
    return sum;
}

// Segmental k-means from one starting split of n >= kStates frames; answers
// the final split's total squared distance to its means.
double refineSplit(const std::vector<std::vector<double>> &features, int first, int end, Bounds *bounds)
{
    const int n = end - first;
    const size_t dims = features[static_cast<size_t>(first)].size();
    std::vector<std::vector<double>> means(kStates, std::vector<double>(dims));
    std::vector<double> cost(static_cast<size_t>(kStates) * static_cast<size_t>(n));
    std::vector<uint8_t> from(static_cast<size_t>(kStates) * static_cast<size_t>(n));
    const double inf = std::numeric_limits<double>::infinity();
    auto cell = [n](int s, int t) { return static_cast<size_t>(s) * static_cast<size_t>(n) + static_cast<size_t>(t); };
    double total = inf;
    for (int iteration = 0; iteration < 50; ++iteration) {
        for (int s = 0; s < kStates; ++s) {
            std::vector<double> &m = means[static_cast<size_t>(s)];
            std::fill(m.begin(), m.end(), 0.0);
            const int a = (*bounds)[static_cast<size_t>(s)], b = (*bounds)[static_cast<size_t>(s + 1)];
            for (int t = a; t < b; ++t)
                for (size_t d = 0; d < dims && d < features[static_cast<size_t>(t)].size(); ++d)
                    m[d] += features[static_cast<size_t>(t)][d];
            for (double &v : m)
                v /= std::max(1, b - a);
        }
        // Viterbi over the states in order: frame t stays in state s or
        // enters it from s - 1.
        auto distance = [&](int t, int s) {
            return squaredDistance(features[static_cast<size_t>(first + t)], means[static_cast<size_t>(s)]);
        };
        for (int s = 0; s < kStates; ++s)
            cost[cell(s, 0)] = s == 0 ? distance(0, 0) : inf;
        for (int t = 1; t < n; ++t) {
            for (int s = 0; s < kStates; ++s) {
                const double stay = cost[cell(s, t - 1)];
                const double enter = s > 0 ? cost[cell(s - 1, t - 1)] : inf;
                const bool entered = enter < stay;
                const double best = entered ? enter : stay;
                cost[cell(s, t)] = best == inf ? inf : best + distance(t, s);
                from[cell(s, t)] = entered ? 1 : 0;
            }
        }
        Bounds next{};
        next[kStates] = end;
        int s = kStates - 1;
        for (int t = n - 1; t > 0; --t) {
            if (from[cell(s, t)] != 0) {
                next[static_cast<size_t>(s)] = first + t;
                --s;
            }
        }
        next[0] = first;
        total = cost[cell(kStates - 1, n - 1)];
        if (next == *bounds)
            break;
        *bounds = next;
    }
    return total;
}

}  // namespace

std::array<int, kStates + 1> segmentStates(const std::vector<std::vector<double>> &features, int first, int end)
{
    Bounds bounds{};
    first = std::clamp(first, 0, static_cast<int>(features.size()));
    end = std::clamp(end, first, static_cast<int>(features.size()));
    const int n = end - first;
    if (n < kStates) {
        // Fewer frames than states: frame by frame, some states empty.
        for (int s = 0; s <= kStates; ++s)
            bounds[static_cast<size_t>(s)] = first + (s * n + kStates - 1) / kStates;
        return bounds;
    }
    // Two starts, the better end kept: equal parts, and cuts at the four
    // largest changes from one frame to the next (k-means alone keeps a
    // short state stuck where equal parts put it).
    Bounds equal{};
    for (int s = 0; s <= kStates; ++s)
        equal[static_cast<size_t>(s)] = first + s * n / kStates;
    std::vector<std::pair<double, int>> jumps;
    for (int t = first + 1; t < end; ++t)
        jumps.emplace_back(squaredDistance(features[static_cast<size_t>(t)], features[static_cast<size_t>(t - 1)]), t);
    std::stable_sort(jumps.begin(), jumps.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    Bounds cuts{};
    cuts[0] = first;
    cuts[kStates] = end;
    for (int s = 1; s < kStates; ++s)
        cuts[static_cast<size_t>(s)] = jumps[static_cast<size_t>(s - 1)].second;
    std::sort(cuts.begin(), cuts.end());
    const double equalCost = refineSplit(features, first, end, &equal);
    const double cutCost = refineSplit(features, first, end, &cuts);
    return cutCost < equalCost ? cuts : equal;
}

// ---- One utterance -----------------------------------------------------

bool isVoicelessObstruent(uint32_t unit)
{
    const bool mandarin = unit >= SY_UNIT_FIRST_INITIAL && unit <= SY_UNIT_LAST_INITIAL;
    const bool english = unit >= SY_UNIT_FIRST_ENGLISH && unit <= SY_UNIT_LAST_ENGLISH;
    if (!(mandarin || english) || syUnit_IsVowel(unit) != 0)
        return false;
    const uint32_t value = syUnit_Value(unit);
    const uint32_t manner = (value >> 3) & 7u;
    return manner >= 1 && manner <= 3 && (mandarin || (value & 0x40u) == 0);
}

bool analyseMandarin(const std::string &wavPath, const std::string &timesPath,
                     const std::vector<SyllableUnits> &syllables, const AnalysisOptions &options,
                     Utterance *out, std::string *error)
{
    return analyseUtterance(
        wavPath, timesPath,
        [&syllables](const AlignTimes &times, std::vector<UnitSpan> *spans, std::string *e) {
            return mapMandarinUnits(times, syllables, spans, e);
        },
        options, out, error);
}

bool analyseUtterance(const std::string &wavPath, const std::string &timesPath, const UnitMapper &map,
                      const AnalysisOptions &options, Utterance *out, std::string *error)
{
    std::vector<uint8_t> bytes;
    navi::platform::WaveInfo info;
    const navi::platform::WaveError waveError = navi::platform::readWaveFile(wavPath, &bytes, &info);
    if (waveError != navi::platform::WaveError::None)
        return fail(error, wavPath + ": " + navi::platform::waveErrorName(waveError));
    if (info.channels != 1 || info.bitsPerSample != 16)
        return fail(error, wavPath + ": not mono 16-bit");
    std::vector<double> samples(info.frames);
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t at = info.dataOffset + 2 * i;
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
    }
    AlignTimes times;
    if (!readTimesFile(timesPath, &times, error))
        return false;
    if (times.rate != static_cast<int>(info.sampleRate) || times.samples != info.frames)
        return fail(error, timesPath + ": rate or length differs from " + wavPath);
    std::vector<UnitSpan> spans;
    if (!map(times, &spans, error))
        return false;
    Utterance u;
    u.frames = analyse(resample(samples, static_cast<int>(info.sampleRate), kAnalysisRate), options);
    // The last span takes the frames whose centre the rounding of the audio's
    // length left outside it.
    if (!spans.empty())
        spans.back().endMs = std::max(spans.back().endMs, static_cast<int>(u.frames.size()) * 5);
    u.units = unitsToFrames(spans, static_cast<int>(u.frames.size()));
    std::vector<std::vector<double>> features;
    features.reserve(u.frames.size());
    for (const Frame &f : u.frames)
        features.push_back(frameFeatures(f));
    for (UnitFrames &unit : u.units)
        unit.states = segmentStates(features, unit.firstFrame, unit.endFrame);
    for (const UnitFrames &unit : u.units) {
        if (!isVoicelessObstruent(unit.unit))
            continue;
        for (int f = unit.firstFrame; f < unit.endFrame && f < static_cast<int>(u.frames.size()); ++f) {
            FramePitch &p = u.frames[static_cast<size_t>(f)].pitch;
            p.voiced = false;
            p.hz = 0.0;
        }
    }
    *out = std::move(u);
    return true;
}

// ---- Formants ------------------------------------------------------------

namespace {

// The roots of the monic polynomial z^n + c[1] z^(n-1) + ... + c[n] by
// Aberth's simultaneous iteration from points on a circle.
std::vector<std::complex<double>> polynomialRoots(const std::vector<double> &c)
{
    const int n = static_cast<int>(c.size()) - 1;
    std::vector<std::complex<double>> z(static_cast<size_t>(n));
    double bound = 0.0;
    for (int k = 1; k <= n; ++k)
        bound = std::max(bound, std::pow(std::abs(c[static_cast<size_t>(k)]), 1.0 / k));
    const double radius = std::max(0.5, std::min(bound, 2.0));
    for (int k = 0; k < n; ++k)
        z[static_cast<size_t>(k)] = std::polar(radius, 2.0 * kPi * (k + 0.25) / n);
    auto value = [&](std::complex<double> x, std::complex<double> *derivative) {
        std::complex<double> p = 1.0, d = 0.0;
        for (int k = 1; k <= n; ++k) {
            d = d * x + p;
            p = p * x + c[static_cast<size_t>(k)];
        }
        *derivative = d;
        return p;
    };
    for (int iteration = 0; iteration < 500; ++iteration) {
        double largest = 0.0;
        for (int i = 0; i < n; ++i) {
            std::complex<double> d;
            const std::complex<double> p = value(z[static_cast<size_t>(i)], &d);
            if (std::abs(p) == 0.0)
                continue;
            const std::complex<double> ratio = p / d;
            std::complex<double> sum = 0.0;
            for (int j = 0; j < n; ++j) {
                if (j != i)
                    sum += 1.0 / (z[static_cast<size_t>(i)] - z[static_cast<size_t>(j)]);
            }
            const std::complex<double> step = ratio / (1.0 - ratio * sum);
            z[static_cast<size_t>(i)] -= step;
            largest = std::max(largest, std::abs(step));
        }
        if (largest < 1e-12)
            break;
    }
    return z;
}

}  // namespace

int widenResonances(Lpc *a, int rate, double belowHz, double minBandwidthHz)
{
    if (rate <= 0 || !(minBandwidthHz > 0.0))
        return 0;
    std::vector<double> c(a->begin(), a->end());
    c[0] = 1.0;
    std::vector<std::complex<double>> roots = polynomialRoots(c);
    if (roots.size() != static_cast<size_t>(kLpcOrder))
        return 0;
    const double radius = std::exp(-kPi * minBandwidthHz / rate);
    int widened = 0;
    for (std::complex<double> &z : roots) {
        const double hz = std::abs(std::arg(z)) * rate / (2.0 * kPi);
        // Roots found again from a widened predictor lie within rounding of
        // the radius: those count as wide enough.
        if (hz >= belowHz || std::abs(z) <= radius * (1.0 + 1e-6))
            continue;
        z = std::polar(radius, std::arg(z));
        if (z.imag() > 0.0)
            ++widened;
    }
    if (widened == 0)
        return 0;
    // The monic polynomial of the moved roots; conjugate pairs keep it real.
    std::vector<std::complex<double>> p(1, 1.0);
    for (const std::complex<double> &z : roots) {
        p.push_back(0.0);
        for (size_t k = p.size() - 1; k > 0; --k)
            p[k] -= z * p[k - 1];
    }
    for (int k = 1; k <= kLpcOrder; ++k)
        (*a)[static_cast<size_t>(k)] = p[static_cast<size_t>(k)].real();
    (*a)[0] = 1.0;
    return widened;
}

std::vector<double> estimateFormants(const std::vector<double> &x, int rate, const FormantOptions &options)
{
    const int order = options.order;
    if (rate <= 0 || options.rate <= 0 || order < 2)
        return {};
    std::vector<double> y = resample(x, rate, options.rate);
    if (y.size() < static_cast<size_t>(order) * 4)
        return {};
    for (size_t i = y.size() - 1; i > 0; --i)
        y[i] -= options.preEmphasis * y[i - 1];
    y[0] *= 1.0 - options.preEmphasis;
    const size_t n = y.size();
    for (size_t i = 0; i < n; ++i)
        y[i] *= 0.54 - 0.46 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1));
    std::vector<double> r(static_cast<size_t>(order) + 1, 0.0);
    for (int k = 0; k <= order; ++k) {
        for (size_t i = static_cast<size_t>(k); i < n; ++i)
            r[static_cast<size_t>(k)] += y[i] * y[i - static_cast<size_t>(k)];
    }
    if (!(r[0] > 1e-6))
        return {};
    r[0] *= 1.0 + 1e-9;  // a whisker of white noise keeps the recursion stable
    std::vector<double> a(static_cast<size_t>(order) + 1, 0.0);
    double error = 0.0;
    levinson(r.data(), order, a.data(), &error);
    a[0] = 1.0;
    std::vector<double> formants;
    for (const std::complex<double> &z : polynomialRoots(a)) {
        if (z.imag() <= 0.0)
            continue;
        const double hz = std::arg(z) * options.rate / (2.0 * kPi);
        const double bandwidth = -std::log(std::abs(z)) * options.rate / kPi;
        if (hz >= options.minHz && hz <= options.rate / 2.0 - options.minHz && bandwidth < options.maxBandwidthHz)
            formants.push_back(hz);
    }
    std::sort(formants.begin(), formants.end());
    return formants;
}

}  // namespace navi::voicebuild
