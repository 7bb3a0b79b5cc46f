// Leaf encoders of the voice builder: the records the back end reads from the
// duration trees and the generator reads from the pitch and spectrum trees,
// made from the trainer's leaf statistics (trainer.h).
//
// Units (what the trainer's features must be in):
// - durations: duration units, 500 to a 5 ms frame (100 a millisecond).
//   Means are stored as they are (0..32767: a unit or a state of at most
//   327 ms; longer ones are clamped). Variances are stored in units of
//   (1 ms)^2 = 10,000 squared duration units, 1..32767. Only the ratio of a
//   state variance to the unit's variance enters the back end's duration
//   rule (w_j = v_j x 32768 / V, W = 6554 + sum w_j, stretch share w_j / W =
//   v_j / (V / 5 + sum v_j)); the unit leaf stores 5 x its variance, so that
//   the rule gives each state the share v_j / (V + sum v_j) of the
//   difference between the unit's mean and the states' means: the duration
//   that is most likely under both the unit's and the states' Gaussians.
// - log pitch: x = 32768 ln(F0 / base), base the voice's mean pitch in Hz; the
//   generator's period 8192000 / (base x 10 x E15(x) / 32768) (pitch scale
//   128) is then 819200 / F0 in 1/4096 frame.
// - gain: x = 8192 ln((g - 1) / 200), the inverse of the generator's gain
//   g = (200 x E13(x) + 8192) / 8192; gains at or below 1 + 200 e^-4 (about
//   4.66) take the lowest code, -32767, like any x below it.
// - line-spectral frequencies: x = 32768 w / pi (0x8000 is half a turn).
//
// Difference windows. The generator solves each stream's trajectory c from
// frame records (means m0, m1, m2, weights w0, w1, w2) with a five-diagonal
// system whose rows are, for every frame, w0 on the diagonal and w0 m0 on
// the right side, and for every inner frame t (not the first or last of the
// batch) 2 w1 (c[t+1] - c[t-1]) paired with w1 m1 and 4 w2 s s^T (s = 1, -2, 1
// over t-1, t, t+1) paired with w2 m2 s. Those are the normal equations of
//     sum w0 (c - m0)^2 + sum (w1 / 2) (D1 - m1)^2 + sum (w2 / 4) (D2 - m2)^2
// with the windows
//     D1[t] = 2 (c[t+1] - c[t-1]),   D2[t] = 4 (c[t-1] - 2 c[t] + c[t+1]).
// So the means are averages of D1 and D2 (windowFeatures), and a weight is
// proportional to the inverse of the variance times the window's factor
// 1, 1/2, 1/4 (effectiveVariance).
//
// Precision codes. The generator weighs a code q by W[q - qmin] (qmin the
// smallest code of the stream's new frames in a batch), W falling about
// 4.3 % a step (32768 e^(-0.044 i)). A code is therefore
//     round(ln(v_eff / reference) / 0.044), clamped to 0..255,
// v_eff the effective variance and reference one value per stream shared by
// all leaves of the voice (PrecisionScale): a larger variance gives a larger
// code and a smaller weight; the ratio of two weights within a batch is the
// inverse ratio of their effective variances.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/voicebuild/trainer.h"

namespace navi::voicebuild {

// ---- Units ----

inline constexpr double kDurationUnitsPerMs = 100.0;
inline constexpr double kDurationVarianceUnit = 10000.0;  // squared duration units per stored step
inline constexpr double kUnitVarianceScale = 5.0;         // the unit leaf's variance factor

double logPitchUnits(double f0Hz, double baseHz);
double pitchHz(double units, double baseHz);
double gainUnits(double gain);
double gainValue(double units);
double lsfUnits(double radians);
double lsfRadians(double units);

// ---- Windows ----

enum Window : size_t { kStatic = 0, kFirstDifference = 1, kSecondDifference = 2 };
inline constexpr size_t kWindows = 3;

// One frame's window features: values and whether each exists (the
// differences need both neighbours present; a frame not present has none).
struct WindowedFrame {
    std::array<double, kWindows> value{};
    std::array<uint8_t, kWindows> present{};
};

// The windows over trajectory c; present (same length, nullptr: all frames
// present) marks the frames that have a value (pitch: voiced frames).
std::vector<WindowedFrame> windowFeatures(const std::vector<double> &c, const std::vector<uint8_t> *present);

// variance x 1, 1/2 or 1/4 for the static, first- and second-difference window.
double effectiveVariance(double variance, size_t window);

// ---- Precision codes ----

inline constexpr double kPrecisionStep = 0.044;

class PrecisionScale {
public:
    // reference: the effective variance that gets code 0 (at least 1e-12).
    explicit PrecisionScale(double reference);
    PrecisionScale() : PrecisionScale(1.0) {}
    // The smallest effective variance of the stream over all its leaves and
    // windows (variances[k][w]), so that the most precise gets code 0.
    static PrecisionScale fromVariances(const std::vector<std::array<double, kWindows>> &variances);

    uint8_t code(double variance, size_t window) const;
    double reference() const { return reference_; }

private:
    double reference_;
};

// ---- Records ----

// The three means and variances of one stream (one pitch stream, or the gain
// or one line-spectral frequency), in the units above.
struct StreamStats {
    std::array<double, kWindows> mean{};
    std::array<double, kWindows> variance{};
};

// Stream k of a trainer leaf whose dimensions are stream-major (k x 3 + window).
StreamStats streamStats(const LeafStats &leaf, size_t stream);

inline constexpr size_t kSpectrumStreams = 25;  // the gain, then 24 frequencies

// Stored duration mean (rounded, 0..32767) and variance (rounded in
// kDurationVarianceUnit steps, 1..32767) from duration units.
int16_t durationMean(double units);
int16_t durationVariance(double squaredUnits);

// The unit leaf: one {mean, variance} pair, the variance x kUnitVarianceScale.
std::vector<uint8_t> unitDurationLeaf(double mean, double variance);
// The state leaf: five {mean, variance} pairs.
std::vector<uint8_t> stateDurationLeaf(const std::array<double, 5> &means, const std::array<double, 5> &variances);

// Voicing weight 0..32767 from the voiced fraction (0.5 and above: 16384 up,
// the generator's "voiced on its own" side).
int16_t voicingWeight(double voicedFraction);

// The 11-byte pitch record: voicing weight, the three log-pitch means
// (rounded, clamped to -32767..32767), the three precision codes.
std::vector<uint8_t> pitchLeaf(double voicedFraction, const StreamStats &logPitch, const PrecisionScale &scale);

// The 225-byte spectrum record: 25 records of three means and three codes,
// the gain first. The frequencies' static means are first made rising by at
// least minGap units inside (0, 32768).
std::vector<uint8_t> spectrumLeaf(const std::array<StreamStats, kSpectrumStreams> &streams,
                                  const std::array<PrecisionScale, kSpectrumStreams> &scales, double minGap);

// ---- Records of trained trees ----
// The trees' dimensions: unit duration 1 (duration units); state durations
// 5 (one per state); pitch 3 (the log pitch's windows, present on voiced
// frames, dimension 0's presence the voicing); spectrum 75 (the gain's
// windows, then each frequency's).

// One scale per stream over every leaf of the trees given (the five state
// trees of a collection share them: a batch mixes states).
std::vector<PrecisionScale> precisionScales(const std::vector<const TrainedTree *> &trees, size_t streams);

void fillUnitDurationRecords(TrainedTree &tree);
void fillStateDurationRecords(TrainedTree &tree);
void fillPitchRecords(TrainedTree &tree, const PrecisionScale &scale);
void fillSpectrumRecords(TrainedTree &tree, const std::vector<PrecisionScale> &scales, double minGap);

// Rounds v to an integer inside [-32767, 32767] (NaN gives 0).
int16_t toS16(double v);

// How many records of recordBytes a leaf table can address with 16-bit
// offsets (4 bytes more each with leaf headers): the trainer's leaf budget.
size_t maxLeafRecords(size_t recordBytes, bool leafHeaders);

}  // namespace navi::voicebuild
