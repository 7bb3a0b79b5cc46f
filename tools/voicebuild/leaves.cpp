// Leaf encoders of the voice builder (leaves.h).
#include "tools/voicebuild/leaves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/voice.h"

namespace navi::voicebuild {

// The encoders below write their fields in a fixed order, without using the engine's layout
// constants. These asserts tie that order to the layout, so a change there stops the build instead
// of giving records that are read at the wrong offsets.
static_assert(kSpectrumStreams == SY_WAVE_STREAMS, "one gain stream and one stream per frequency");
static_assert(SY_VOICE_PITCH_VOICING == 0 && SY_VOICE_PITCH_STREAM == 2 && SY_VOICE_PITCH_BYTES == 2 + kWindows * 3,
              "voicing weight, then the log pitch's stream record");
static_assert(SY_VOICE_STREAM_MEANS == 0 && SY_VOICE_STREAM_CODES == 2 * kWindows &&
                  SY_VOICE_STREAM_BYTES == kWindows * 3,
              "three means, then three codes");
static_assert(SY_BACK_FRAME_UNITS == 5 * kDurationUnitsPerMs, "a 5 ms frame");

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfTurn = 32768.0;
constexpr double kPitchOne = 32768.0;  // log pitch: 15 fraction bits
constexpr double kGainOne = 8192.0;    // gain: 13 fraction bits
constexpr double kGainSlope = 200.0;

// The three means (s16) then the three codes of one stream.
void putStream(std::vector<uint8_t> &out, const std::array<double, kWindows> &means,
               const std::array<uint8_t, kWindows> &codes)
{
    // toS16 saturates each mean before the cast, so the unsigned value holds the two's complement
    // bits of a number in -32767..32767.
    for (double m : means)
        irf::putU16(out, static_cast<uint16_t>(toS16(m)));
    for (uint8_t c : codes)
        irf::putU8(out, c);
}

// All three windows are coded against the stream's one reference, which keeps their weights
// comparable with each other.
std::array<uint8_t, kWindows> codesOf(const StreamStats &stats, const PrecisionScale &scale)
{
    std::array<uint8_t, kWindows> codes{};
    for (size_t w = 0; w < kWindows; ++w)
        codes[w] = scale.code(stats.variance[w], w);
    return codes;
}

}  // namespace

int16_t toS16(double v)
{
    // NaN passes through std::clamp and has no defined result in std::lround, so it is caught
    // first.
    if (std::isnan(v))
        return 0;
    return static_cast<int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
}

// An octave above the base gives 32768 ln 2, about 22713. toS16 later limits the stored value to
// roughly a factor e above or below the base. f0Hz must be positive.
double logPitchUnits(double f0Hz, double baseHz)
{
    return kPitchOne * std::log(f0Hz / baseHz);
}

double pitchHz(double units, double baseHz)
{
    return baseHz * std::exp(units / kPitchOne);
}

double gainUnits(double gain)
{
    // Written as a negation so that NaN takes the floor too; past this test the logarithm's
    // argument is positive. A gain of 201 gives 0.
    if (!(gain > 1.0))
        return -32767.0;
    return std::max(-32767.0, kGainOne * std::log((gain - 1.0) / kGainSlope));
}

// Inverts gainUnits only above its floor: -32767 comes back as about 4.66, whatever lower gain
// went in.
double gainValue(double units)
{
    return 1.0 + kGainSlope * std::exp(units / kGainOne);
}

// Half of pi gives 16384. Pi itself gives 32768, one more than an s16 holds; spectrumLeaf keeps
// the stored frequencies below it.
double lsfUnits(double radians)
{
    return radians * kHalfTurn / kPi;
}

double lsfRadians(double units)
{
    return units * kPi / kHalfTurn;
}

std::vector<WindowedFrame> windowFeatures(const std::vector<double> &c, const std::vector<uint8_t> *present)
{
    const size_t n = c.size();
    // A mask shorter than the trajectory counts the frames past its end as absent.
    auto has = [&](size_t t) { return present == nullptr || (t < present->size() && (*present)[t] != 0); };
    std::vector<WindowedFrame> out(n);
    for (size_t t = 0; t < n; ++t) {
        if (!has(t))
            continue;
        out[t].value[kStatic] = c[t];
        out[t].present[kStatic] = 1;
        // Edge frames and frames beside a gap keep only their static value. Testing t == 0 first
        // keeps t - 1 from wrapping around.
        if (t == 0 || t + 1 >= n || !has(t - 1) || !has(t + 1))
            continue;
        // For neighbours 1, 2, 4 the first difference is 2 (4 - 1) = 6 and the second is 4 (1 - 4
        // + 4) = 4.
        out[t].value[kFirstDifference] = 2.0 * (c[t + 1] - c[t - 1]);
        out[t].value[kSecondDifference] = 4.0 * (c[t - 1] - 2.0 * c[t] + c[t + 1]);
        out[t].present[kFirstDifference] = 1;
        out[t].present[kSecondDifference] = 1;
    }
    return out;
}

double effectiveVariance(double variance, size_t window)
{
    static constexpr std::array<double, kWindows> kFactor{1.0, 0.5, 0.25};
    return variance * kFactor[std::min(window, kWindows - 1)];
}

// The floor keeps the division and the logarithm in code() defined for a zero or negative
// reference.
PrecisionScale::PrecisionScale(double reference) : reference_(std::max(reference, 1e-12)) {}

PrecisionScale PrecisionScale::fromVariances(const std::vector<std::array<double, kWindows>> &variances)
{
    double smallest = std::numeric_limits<double>::infinity();
    // Variances of zero are skipped: precisionScales uses zero to mark windows without
    // observations. If nothing positive is left, the reference falls back to 1.
    for (const auto &leaf : variances)
        for (size_t w = 0; w < kWindows; ++w)
            if (leaf[w] > 0)
                smallest = std::min(smallest, effectiveVariance(leaf[w], w));
    return PrecisionScale(std::isfinite(smallest) ? smallest : 1.0);
}

uint8_t PrecisionScale::code(double variance, size_t window) const
{
    const double v = effectiveVariance(variance, window);
    // Variances at or below the reference, and NaN, share code 0, so the logarithm below is never
    // negative.
    if (!(v > reference_))
        return 0;
    // Ten times the reference gives ln 10 / 0.044 = 52.3, so code 52. Code 255 is reached at about
    // 75,000 times; the limit is applied before the cast, which is undefined for larger doubles.
    const double code = std::round(std::log(v / reference_) / kPrecisionStep);
    return static_cast<uint8_t>(std::min(code, 255.0));
}

StreamStats streamStats(const LeafStats &leaf, size_t stream)
{
    StreamStats stats;
    for (size_t w = 0; w < kWindows; ++w) {
        // Stream 2, window 1 is dimension 7. Dimensions the leaf lacks stay at mean 0 and variance
        // 0; variance must be as long as mean.
        const size_t d = stream * kWindows + w;
        if (d < leaf.mean.size()) {
            stats.mean[w] = leaf.mean[d];
            stats.variance[w] = leaf.variance[d];
        }
    }
    return stats;
}

int16_t durationMean(double units)
{
    if (std::isnan(units))
        return 0;
    return static_cast<int16_t>(std::lround(std::clamp(units, 0.0, 32767.0)));
}

int16_t durationVariance(double squaredUnits)
{
    if (std::isnan(squaredUnits))
        return 1;
    // A deviation of 12 ms is 1200 units, squared 1,440,000, stored as 144. The lower limit of 1
    // keeps a variance from being stored as zero.
    return static_cast<int16_t>(std::lround(std::clamp(squaredUnits / kDurationVarianceUnit, 1.0, 32767.0)));
}

std::vector<uint8_t> unitDurationLeaf(double mean, double variance)
{
    // The factor is applied before rounding and clamping, so a 12 ms deviation is stored as 720
    // and the unit's variance saturates at a deviation of about 81 ms.
    return irf::leafRecordS16({durationMean(mean), durationVariance(variance * kUnitVarianceScale)});
}

std::vector<uint8_t> stateDurationLeaf(const std::array<double, 5> &means, const std::array<double, 5> &variances)
{
    static_assert(SY_BACK_STATES == 5, "five states a unit");
    std::vector<int16_t> values;
    for (size_t j = 0; j < 5; ++j) {
        values.push_back(durationMean(means[j]));
        values.push_back(durationVariance(variances[j]));
    }
    return irf::leafRecordS16(values);
}

int16_t voicingWeight(double voicedFraction)
{
    if (std::isnan(voicedFraction))
        return 0;
    // A fraction of 0.5 gives 16384; 1.0 would give 32768 and is cut to 32767 to fit.
    return static_cast<int16_t>(std::lround(std::clamp(voicedFraction * 32768.0, 0.0, 32767.0)));
}

std::vector<uint8_t> pitchLeaf(double voicedFraction, const StreamStats &logPitch, const PrecisionScale &scale)
{
    std::vector<uint8_t> out;
    irf::putU16(out, static_cast<uint16_t>(voicingWeight(voicedFraction)));
    putStream(out, logPitch.mean, codesOf(logPitch, scale));
    return out;
}

std::vector<uint8_t> spectrumLeaf(const std::array<StreamStats, kSpectrumStreams> &streams,
                                  const std::array<PrecisionScale, kSpectrumStreams> &scales, double minGap)
{
    // Rising frequencies: up from the bottom, then down from the top; the
    // gap shrinks when 25 gaps do not fit half a turn.
    constexpr size_t kOrder = kSpectrumStreams - 1;
    // A gap of at least 1 keeps the frequencies distinct after putStream rounds them. The upper
    // limit, 32767 / 25 = 1310.68, leaves room for all 24 frequencies and both ends.
    const double gap = std::clamp(std::isnan(minGap) ? 1.0 : minGap, 1.0, (kHalfTurn - 1.0) / (kOrder + 1));
    std::array<double, kOrder> f{};
    for (size_t i = 0; i < kOrder; ++i)
        f[i] = std::isnan(streams[i + 1].mean[kStatic]) ? 0.0 : std::round(streams[i + 1].mean[kStatic]);
    double low = 0.0;
    // With a gap of 100, the values 50, 120, 500 become 100, 200, 500.
    for (size_t i = 0; i < kOrder; ++i) {
        f[i] = std::max(f[i], low + gap);
        low = f[i];
    }
    // This pass only lowers values and keeps the spacing made above. Since 25 gaps fit, the lowest
    // frequency still ends at least one gap above 0.
    double high = kHalfTurn;
    for (size_t i = kOrder; i-- > 0;) {
        f[i] = std::min(f[i], high - gap);
        high = f[i];
    }

    std::vector<uint8_t> out;
    for (size_t k = 0; k < kSpectrumStreams; ++k) {
        // Only the static mean is replaced by the spaced frequency; the difference means and the
        // codes still come from the statistics. Stream 0 is the gain, hence the shift by one.
        std::array<double, kWindows> means = streams[k].mean;
        if (k > 0)
            means[kStatic] = f[k - 1];
        putStream(out, means, codesOf(streams[k], scales[k]));
    }
    return out;
}

std::vector<PrecisionScale> precisionScales(const std::vector<const TrainedTree *> &trees, size_t streams)
{
    std::vector<PrecisionScale> scales;
    for (size_t k = 0; k < streams; ++k) {
        std::vector<std::array<double, kWindows>> variances;
        // Windows without observations in a leaf carry a borrowed or floor
        // variance: they do not set the reference.
        for (const TrainedTree *tree : trees)
            for (const LeafStats &leaf : tree->leaves) {
                std::array<double, kWindows> v = streamStats(leaf, k).variance;
                for (size_t w = 0; w < kWindows; ++w) {
                    const size_t d = k * kWindows + w;
                    // Zero makes fromVariances skip the window. The leaf itself keeps its
                    // variance, which is still coded later and gets code 0 if it lies below the
                    // reference.
                    if (d >= leaf.count.size() || leaf.count[d] <= 0)
                        v[w] = 0;
                }
                variances.push_back(v);
            }
        scales.push_back(PrecisionScale::fromVariances(variances));
    }
    return scales;
}

void fillUnitDurationRecords(TrainedTree &tree)
{
    tree.tree.records.resize(tree.leaves.size());
    for (size_t k = 0; k < tree.leaves.size(); ++k) {
        const LeafStats &leaf = tree.leaves[k];
        // A leaf without statistics becomes mean 0 with the smallest stored variance, 1.
        tree.tree.records[k] = unitDurationLeaf(leaf.mean.empty() ? 0.0 : leaf.mean[0],
                                                leaf.variance.empty() ? 0.0 : leaf.variance[0]);
    }
}

void fillStateDurationRecords(TrainedTree &tree)
{
    tree.tree.records.resize(tree.leaves.size());
    for (size_t k = 0; k < tree.leaves.size(); ++k) {
        const LeafStats &leaf = tree.leaves[k];
        std::array<double, 5> means{};
        std::array<double, 5> variances{};
        // States beyond the leaf's dimensions keep zeros, stored as mean 0 and variance 1.
        for (size_t j = 0; j < 5 && j < leaf.mean.size(); ++j) {
            means[j] = leaf.mean[j];
            variances[j] = leaf.variance[j];
        }
        tree.tree.records[k] = stateDurationLeaf(means, variances);
    }
}

void fillPitchRecords(TrainedTree &tree, const PrecisionScale &scale)
{
    tree.tree.records.resize(tree.leaves.size());
    for (size_t k = 0; k < tree.leaves.size(); ++k) {
        const LeafStats &leaf = tree.leaves[k];
        // Frames with a log pitch over all frames of the leaf: 30 of 40 give 0.75, stored as
        // 24576. A leaf without occupancy counts as unvoiced, which also avoids dividing by zero.
        const double voiced = leaf.occupancy > 0 && !leaf.count.empty() ? leaf.count[0] / leaf.occupancy : 0.0;
        tree.tree.records[k] = pitchLeaf(voiced, streamStats(leaf, 0), scale);
    }
}

void fillSpectrumRecords(TrainedTree &tree, const std::vector<PrecisionScale> &scales, double minGap)
{
    tree.tree.records.resize(tree.leaves.size());
    // Streams for which no scale was passed keep the default reference of 1.
    std::array<PrecisionScale, kSpectrumStreams> streamScales{};
    for (size_t k = 0; k < kSpectrumStreams && k < scales.size(); ++k)
        streamScales[k] = scales[k];
    for (size_t k = 0; k < tree.leaves.size(); ++k) {
        std::array<StreamStats, kSpectrumStreams> streams{};
        for (size_t s = 0; s < kSpectrumStreams; ++s)
            streams[s] = streamStats(tree.leaves[k], s);
        tree.tree.records[k] = spectrumLeaf(streams, streamScales, minGap);
    }
}

size_t maxLeafRecords(size_t recordBytes, bool leafHeaders)
{
    const size_t header = leafHeaders ? SY_VOICE_LEAF_HEADER_BYTES : 0;
    const size_t step = recordBytes + header;
    // The quotient is the last index that fits, so one is added for record 0. For 225-byte records
    // with 4-byte headers, (65535 - 4) / 229 = 286, giving 287 records.
    if (step == 0)
        return 0;
    // Record k's offset, header + k x step, must fit 16 bits.
    return (0xFFFFu - header) / step + 1;
}

}  // namespace navi::voicebuild
