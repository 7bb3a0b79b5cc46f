// The signal measures of the voice checks (measures.h).
#include "tools/voicecheck/measures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace navi::voicecheck {

namespace {

// Turns plain sample vectors into the figures the voice checks judge. The functions share no state
// and build on one another in two chains: energyEnvelope feeds energyPeaks, whose count goes to
// peaksFitSyllables, and voicedF0 feeds medianF0, which f0Movement calls on both ends of a
// stretch. Pitch and formant stretches are clipped to the signal before voicebuild's tracker or
// estimator sees them. A measurement that cannot be made comes back as 0 or false, so callers have
// to test for that before dividing by it.
constexpr double kFullScale = 32768.0;
constexpr size_t kPeakGapHops = 12;  // 120 ms of 10 ms hops
constexpr double kPeakFloor = 0.25;
constexpr double kPeakDip = 0.70;

// Taken by value because nth_element reorders it. An even count gives the upper of the two middle
// values: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The voiced F0 values of frames centred in [from, to).
std::vector<double> voicedF0(const std::vector<double> &x16k, size_t from, size_t to,
                             const voicebuild::PitchOptions &options)
{
    std::vector<double> out;
    if (from >= to || from >= x16k.size())
        return out;
    to = std::min(to, x16k.size());
    // Context either side, on the 80-sample frame grid of the tracker.
    constexpr size_t kContext = 320;
    // Rounded down to a multiple of the frame length, so frame centres fall on the same grid
    // whatever from is: with 80-sample frames, from = 1000 gives 680, then 640, and the first
    // centre kept is 640 + 4 x 80 + 40 = 1000.
    const size_t start = from > kContext ? (from - kContext) / voicebuild::kFrameSamples * voicebuild::kFrameSamples
                                         : 0;
    const size_t end = std::min(x16k.size(), to + kContext);
    const std::vector<double> stretch(x16k.begin() + static_cast<std::ptrdiff_t>(start),
                                      x16k.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<voicebuild::FramePitch> frames = voicebuild::trackPitch(stretch, options);
    for (size_t k = 0; k < frames.size(); ++k) {
        const size_t centre = start + k * voicebuild::kFrameSamples + voicebuild::kFrameSamples / 2;
        if (centre >= from && centre < to && frames[k].voiced && frames[k].hz > 0)
            out.push_back(frames[k].hz);
    }
    return out;
}

}  // namespace

std::vector<double> energyEnvelope(const std::vector<double> &x, int rate)
{
    std::vector<double> rms;
    if (rate <= 0)
        return rms;
    const size_t hop = static_cast<size_t>(rate) / 100;
    const size_t length = 2 * hop;
    // The second condition gives a signal shorter than 20 ms one frame over what there is.
    // Otherwise a tail that does not fill a frame is left out: 500 samples at 16 kHz give frames
    // at 0 and 160 only.
    for (size_t start = 0; start + length <= x.size() || (start == 0 && !x.empty()); start += hop) {
        const size_t end = std::min(x.size(), start + length);
        double sum = 0.0;
        for (size_t i = start; i < end; ++i)
            sum += x[i] * x[i];
        rms.push_back(std::sqrt(sum / static_cast<double>(end - start)));
        if (end == x.size())
            break;
    }
    std::vector<double> smooth(rms.size(), 0.0);
    for (size_t k = 0; k < rms.size(); ++k) {
        const size_t lo = k >= 2 ? k - 2 : 0;
        const size_t hi = std::min(rms.size(), k + 3);
        double sum = 0.0;
        for (size_t j = lo; j < hi; ++j)
            sum += rms[j];
        smooth[k] = sum / static_cast<double>(hi - lo);
    }
    return smooth;
}

std::vector<size_t> energyPeaks(const std::vector<double> &e)
{
    std::vector<size_t> peaks;
    if (e.size() < 3)
        return peaks;
    std::vector<double> sorted = e;
    std::sort(sorted.begin(), sorted.end());
    const double p95 = sorted[std::min(sorted.size() - 1, static_cast<size_t>(0.95 * static_cast<double>(sorted.size())))];
    const double floor = kPeakFloor * p95;
    double dip = 0.0;  // the lowest level since the last peak
    for (size_t k = 0; k < e.size(); ++k) {
        // Not below the left neighbour but strictly above the right one, so a plateau counts once,
        // at its last hop.
        const bool maximum = (k == 0 || e[k] >= e[k - 1]) && (k + 1 == e.size() || e[k] > e[k + 1]);
        if (maximum && e[k] > floor) {
            if (peaks.empty()) {
                peaks.push_back(k);
                dip = e[k];
                continue;
            }
            const size_t last = peaks.back();
            const double smaller = std::min(e[last], e[k]);
            // dip does not include hop k yet. After a peak of 1000, a candidate of 800 twelve hops
            // later needs a level below 560 in between.
            if (k - last >= kPeakGapHops && dip < kPeakDip * smaller) {
                peaks.push_back(k);
                dip = e[k];
                continue;
            }
            if (e[k] > e[last]) {
                peaks.back() = k;
                dip = e[k];
                continue;
            }
        }
        // Reached also by a candidate that was refused and is no higher than the last peak, so its
        // level counts towards the dip.
        if (!peaks.empty())
            dip = std::min(dip, e[k]);
    }
    return peaks;
}

bool peaksFitSyllables(size_t peaks, size_t syllables)
{
    const double diff = std::fabs(static_cast<double>(peaks) - static_cast<double>(syllables));
    // 6 syllables allow 1.9, so 5 to 7 peaks; 10 allow 1.5, so 9 to 11; 20 allow 3.0, where the
    // 1e-9 below keeps a difference of exactly 3 inside despite rounding.
    const double allowed = 0.15 * static_cast<double>(syllables) + (syllables < 7 ? 1.0 : 0.0);
    return diff <= allowed + 1e-9;
}

double dbfs(double rms)
{
    return rms > 0.0 ? 20.0 * std::log10(rms / kFullScale) : -200.0;
}

size_t leadingQuiet(const std::vector<int16_t> &samples, int rate, double levelDbfs)
{
    // At least one sample, or the loop would not advance at a low rate.
    const size_t block = rate >= 200 ? static_cast<size_t>(rate) / 200 : 1;
    for (size_t start = 0; start < samples.size(); start += block) {
        const size_t end = std::min(samples.size(), start + block);
        double sum = 0.0;
        for (size_t i = start; i < end; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        if (dbfs(std::sqrt(sum / static_cast<double>(end - start))) >= levelDbfs)
            return start;
    }
    return samples.size();
}

bool endFades(const std::vector<int16_t> &samples, double *excess)
{
    double worst = -1e300;
    // Too short to hold a fade: only an empty signal passes, and the excess is reported as 0
    // either way.
    if (samples.size() < kFadeLength) {
        if (excess != nullptr)
            *excess = 0.0;
        return samples.empty();
    }
    const size_t fade = samples.size() - kFadeLength;
    const size_t from = fade > kFadeReference ? fade - kFadeReference : 0;
    double reference = 0.0;
    for (size_t i = from; i < fade; ++i)
        reference = std::max(reference, std::fabs(static_cast<double>(samples[i])));
    for (size_t i = 0; i < kFadeLength; ++i) {
        // With a reference of 1000 the allowance runs from 1251 at the first sample of the fade to
        // about 20.5 at the last.
        const double allowed = kFadeSwell * reference * static_cast<double>(kFadeLength - i) / kFadeLength + 1.0;
        worst = std::max(worst, std::fabs(static_cast<double>(samples[fade + i])) - allowed);
    }
    if (excess != nullptr)
        *excess = worst;
    return worst <= 0.0;
}

double medianF0(const std::vector<double> &x16k, size_t from, size_t to, const voicebuild::PitchOptions &options)
{
    return median(voicedF0(x16k, from, to, options));
}

double f0Movement(const std::vector<double> &x16k, size_t from, size_t to, const voicebuild::PitchOptions &options)
{
    if (to <= from)
        return 0.0;
    // The middle third takes the remainder: 1000 samples compare the first 333 with the last 333.
    const size_t third = (to - from) / 3;
    const double head = medianF0(x16k, from, from + third, options);
    const double tail = medianF0(x16k, to - third, to, options);
    return head > 0.0 && tail > 0.0 ? tail / head : 0.0;
}

bool firstFormants(const std::vector<double> &x16k, size_t centre, size_t half, double *f1, double *f2)
{
    if (centre >= x16k.size())
        return false;
    const size_t from = centre > half ? centre - half : 0;
    const size_t to = std::min(x16k.size(), centre + half);
    const std::vector<double> stretch(x16k.begin() + static_cast<std::ptrdiff_t>(from),
                                      x16k.begin() + static_cast<std::ptrdiff_t>(to));
    const std::vector<double> f = voicebuild::estimateFormants(stretch, voicebuild::kAnalysisRate);
    if (f.size() < 2)
        return false;
    *f1 = f[0];
    *f2 = f[1];
    return true;
}

}  // namespace navi::voicecheck
