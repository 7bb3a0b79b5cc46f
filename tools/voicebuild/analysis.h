// Speech analysis of the voice trainer: what the trainer learns from a
// recorded (synthesised) utterance.
//
// The path: the aligner's WAV (any rate; espeak-ng's is 22,050 Hz) is
// resampled to 16 kHz and cut into 5 ms frames of 80 samples, frame k
// covering samples [80k, 80k + 80), the engine's own frame grid. Per frame:
// an autocorrelation pitch with its voicing decision, order-24 linear
// prediction (autocorrelation and Levinson over a window centred on the
// frame), the line-spectral frequencies of the predictor (0..32768 for
// 0..pi, rising by at least a minimum gap) and two levels (the frame's RMS
// and the RMS of the prediction residual). The aligner's times file gives the
// event times; they map onto the voice's units (initials 1..21, finals
// 22..80, pauses 243), each unit owning the frames whose centre lies inside
// it, and each unit's frames split into five contiguous states by segmental
// k-means.
//
// Samples are doubles at full scale 32768 (a 16-bit sample as is).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "speech/engine/data/sy_wave_tables.h"

namespace navi::voicebuild {

constexpr int kAnalysisRate = 16000;
constexpr int kFrameSamples = 80;  // 5 ms
constexpr int kLpcOrder = 24;
constexpr int kStates = 5;
constexpr int32_t kLsfPi = 32768;  // the line-spectral value of pi
constexpr uint8_t kPauseUnit = 243;

// ---- Resampling --------------------------------------------------------

// Band-limited resampling by a Kaiser-windowed sinc centred at each output
// time (any pair of positive rates): cut-off 0.45 of the lower rate, 32 of
// the lower rate's periods each side, each output's taps normalised to sum
// 1 (unity gain at DC). n inputs give floor(n outRate / inRate) outputs;
// equal rates copy.
std::vector<double> resample(const std::vector<double> &in, int inRate, int outRate);

// ---- Pitch -------------------------------------------------------------

struct PitchOptions {
    double minHz = 60.0;
    double maxHz = 450.0;
    // Normalised correlation a voiced frame reaches at its period.
    double voicingThreshold = 0.5;
    // Frames whose window RMS is below this are unvoiced whatever their
    // correlation (about -54 dBFS).
    double silenceRms = 64.0;
    // The whole band's normalised correlation a voiced frame reaches at its
    // period (the best of the lags either side of it): frication and stop
    // bursts keep little below 1 kHz but a filter's skirt, narrow enough to
    // correlate at some lag as strongly as a period, while over the whole
    // band they are noise. Kept low: a voice whose pitch glides (a tone's
    // rise or fall) loses its high harmonics' correlation over the window.
    double minFullBandCorrelation = 0.2;
    // How much more alike twice or three times the period must be to be
    // taken instead (see trackPitch).
    double octaveMargin = 0.03;
    // The cost of an octave's jump between neighbouring voiced frames, in
    // units of correlation (see trackPitch); 0 turns the path off.
    double octaveJumpCost = 0.1;
};

struct FramePitch {
    bool voiced = false;
    double hz = 0.0;        // 0 when unvoiced
    double strength = 0.0;  // normalised correlation at the chosen period
    // The low band's own reading, before the whole band's check: periodic
    // wherever its correlation reaches the voicing threshold (frication's
    // filter skirt included), with its frequency. It marks where the low
    // band changes character, which is what splits a unit into states.
    bool periodic = false;
    double periodicHz = 0.0;
};

// One result per frame of the 16 kHz signal (ceil(n / 80) frames): the
// normalised cross-correlation of a window around the frame centre with its
// shifted copy, on the signal's band below 1 kHz, over periods from maxHz to
// minHz; the shortest period whose peak reaches 0.9 of the best is taken,
// or twice or three times it where that is more alike by octaveMargin (a
// formant on a harmonic), refined by a parabola through the peak. A frame is
// periodic when that peak reaches the voicing threshold, voiced when besides
// the whole band correlates at the period (minFullBandCorrelation). Along
// each run of voiced frames the period then follows the cheapest path over
// every frame's choice, half of it and twice it (each a peak of the
// correlation): a frame pays what its peak falls short of the choice's, a
// step between frames octaveJumpCost an octave. A strong second harmonic
// (a close vowel's first formant on it) leaves half the period as alike as
// the period; the path keeps the period its neighbours have. Single frames
// whose voicing (or periodicity) differs from both neighbours take the
// neighbours'.
std::vector<FramePitch> trackPitch(const std::vector<double> &x, const PitchOptions &options = {});

// ---- Linear prediction and line-spectral frequencies --------------------

// a[0] = 1, A(z) = sum a[k] z^-k; the synthesis filter is 1 / A(z).
using Lpc = std::array<double, kLpcOrder + 1>;
using Lsf = std::array<int32_t, kLpcOrder>;

// Levinson-Durbin over autocorrelations r[0..order]; error receives the
// final prediction error (r[0] times the product of 1 - k^2). A zero or
// non-positive r[0] gives the flat predictor (error 0). Returns false when
// the recursion met a reflection coefficient of magnitude 1 or more (the
// predictor so far is kept).
bool levinson(const double *r, int order, double *a, double *error);

// The lag window's width (the standard deviation of the Gaussian the power
// spectrum is smoothed with), Hz.
constexpr double kLagWindowHz = 60.0;

// Order-24 predictor of n samples under a Hann window and the lag window;
// residualMeanSquare receives the prediction error per unit of window
// energy (the residual's mean square).
Lpc lpcOfWindow(const double *x, size_t n, double *residualMeanSquare = nullptr,
                double lagWindowHz = kLagWindowHz);

// The line-spectral frequencies of a stable predictor, ascending, in
// radians; false when the roots of the sum and difference polynomials could
// not all be found on the unit circle (an unstable predictor).
bool lpcToLsfRadians(const Lpc &a, std::array<double, kLpcOrder> *lsf);
// The predictor of ascending line-spectral frequencies in radians (the
// first, third, ... frequencies are roots of the sum polynomial).
Lpc lsfRadiansToLpc(const std::array<double, kLpcOrder> &lsf);

// Radians to 0..32768, rounded.
Lsf lsfToCode(const std::array<double, kLpcOrder> &lsf);
// Makes values rise by at least minGap, keeping them in [minGap, 32768 -
// minGap]: a forward pass raises, a backward pass lowers, so a vector that
// already meets the gap is left alone. minGap is clamped to what 24 values
// can hold (32768 / 25).
void enforceLsfGap(Lsf &lsf, int32_t minGap);

// ---- Frames ------------------------------------------------------------

struct AnalysisOptions {
    PitchOptions pitch;
    // y[n] = x[n] - preEmphasis x[n-1] before linear prediction. The
    // generator's pulses carry the glottal tilt and it applies no
    // de-emphasis, so the predictor must describe the tract alone: the
    // pre-emphasis the generator's tables name (0 would suit flat pulses).
    double preEmphasis = SY_WAVE_PREEMPHASIS_MILLI / 1000.0;
    int lpcWindow = 400;  // 25 ms, centred on the frame
    // The gap the generator enforces before converting a vector.
    int32_t lsfMinGap = SY_WAVE_LSF_MIN_GAP;
    // Pitch is tracked twice: the second pass looks only within this factor
    // either side of the first pass's median over the utterance's voiced
    // frames, where an utterance has kMinVoicedForRange of them or more. A
    // nasal or a lateral rings at its low formant, whose period the first
    // pass can take for the voice's (four times the pitch, and more); one
    // speaker's utterance keeps to about an octave either side of its median.
    double pitchRangeFactor = 2.0;  // 0: one pass
};

constexpr size_t kMinVoicedForRange = 20;

struct Frame {
    FramePitch pitch;
    double rms = 0.0;          // RMS of the frame's 80 samples
    double residualRms = 0.0;  // RMS of the (pre-emphasised) prediction residual in the window
    Lsf lsf{};
};

// Analyses a 16 kHz signal: one Frame per 80 samples (the last one padded
// with silence). A frame whose predictor gives no line-spectral frequencies
// takes the previous frame's (the flat predictor's for the first).
std::vector<Frame> analyse(const std::vector<double> &x16k, const AnalysisOptions &options = {});

// ---- The aligner's times file ------------------------------------------

struct AlignEvent {
    enum Kind : uint8_t { Sentence, Word, Phoneme, End };
    Kind kind = Phoneme;
    int ms = 0;
    int textPosition = 0;  // word: first character, from 1
    int length = 0;        // word: characters
    std::string name;      // phoneme: the mnemonic
};

struct AlignTimes {
    std::string voice;
    int rate = 0;
    size_t samples = 0;
    std::vector<AlignEvent> events;
};

// Reads the text written by voicebuild-align; false with a message (line
// number and reason) on anything else: unknown record, missing field, times
// that decrease or lie past the audio.
bool parseTimes(const std::string &text, AlignTimes *out, std::string *error);
bool readTimesFile(const std::string &path, AlignTimes *out, std::string *error);

// ---- Units -------------------------------------------------------------

// A syllable the utterance was spoken from: its initial (0 for none) and
// final codes (sy_cn_syllables.h).
struct SyllableUnits {
    uint8_t initial = 0;
    uint8_t final_ = 0;
};

struct UnitSpan {
    uint8_t unit = 0;     // 1..80, or kPauseUnit
    int syllable = -1;    // index into the syllables, -1 for pauses
    int startMs = 0;
    int endMs = 0;        // the next event's time (the audio's end for the last)
};

// Maps the events of a Mandarin utterance spoken from tone-numbered pinyin,
// one word per syllable, to units: per syllable the initial's event and the
// final (its components joined); pause events become pause spans. False with a
// message when the events do not fit the syllables (word count, a missing
// final, an initial spoken as another consonant).
bool mapMandarinUnits(const AlignTimes &times, const std::vector<SyllableUnits> &syllables,
                      std::vector<UnitSpan> *units, std::string *error);

// The pinyin the aligner is given for a Mandarin syllable row (0-based row of
// sy_cn_syllables.h) and tone digit 1..5: the row's form with the syllabic
// nasals and e-circumflex spelled as the voice reads them. Empty for rows past
// the table.
std::string pinyinForRow(uint32_t row, int tone);

// The espeak-ng mnemonic of each initial code 1..21 (index 0 empty).
extern const char *const kInitialMnemonics[22];

// ---- States ------------------------------------------------------------

struct UnitFrames {
    uint8_t unit = 0;
    int syllable = -1;
    int firstFrame = 0;
    int endFrame = 0;  // one past the last
    std::array<int, kStates + 1> states{};  // state s: frames [states[s], states[s + 1])
};

// The frames of each span: those whose centre (80k + 40 samples, 5k + 2.5
// ms) lies in [startMs, endMs), clipped to frameCount. Spans that tile the
// time axis give frame ranges that tile the frames.
std::vector<UnitFrames> unitsToFrames(const std::vector<UnitSpan> &units, int frameCount);

// The feature vector segmental k-means measures frames with: the 24 line-
// spectral values in units of 1/1000 of pi, the log RMS (natural log, times
// 20) and, in frames whose low band is periodic, its log pitch (times 20);
// other frames have pitch feature 0.
std::vector<double> frameFeatures(const Frame &frame);

// Splits frames [first, end) of features into kStates contiguous segments
// by segmental k-means: alternates the segment means and the best split for
// them (dynamic programming over frame-to-mean distances, states in order,
// each at least one frame when there are kStates frames or more) until the
// split stops changing; run from equal parts and from cuts at the four
// largest frame-to-frame changes, the split of the smaller total distance
// kept. Fewer frames than states: one frame to a state, spread over the
// five, the others empty. Returns the kStates + 1 boundaries (first ... end,
// non-decreasing).
std::array<int, kStates + 1> segmentStates(const std::vector<std::vector<double>> &features, int first, int end);

// ---- One utterance -----------------------------------------------------

struct Utterance {
    std::vector<Frame> frames;
    std::vector<UnitFrames> units;
};

// Whether a unit is a voiceless stop, affricate or fricative, from its
// phonetic code (manner stop, affricate or fricative): every Mandarin one
// (b p d t g k j q x z c s zh ch sh f h; the feature bit is aspiration),
// and the English ones without the voiced feature (p t k ch f th s sh h).
bool isVoicelessObstruent(uint32_t unit);

// Reads the aligner's WAV and times file, resamples to 16 kHz, analyses the
// frames, maps the events to units (the last one stretched over any frame
// past the audio's rounded end, so that the units tile the frames) and
// splits each unit into states. The frames of a voiceless obstruent are
// unvoiced over its whole span: its closure is silent, and its burst and
// aspiration, low-passed, can correlate at some lag as strongly as voice
// does, which would teach the voice a voiced t at a pitch no speaker made.
bool analyseMandarin(const std::string &wavPath, const std::string &timesPath,
                     const std::vector<SyllableUnits> &syllables, const AnalysisOptions &options,
                     Utterance *out, std::string *error);
// The same path with any mapping of the events to units (English:
// english.h).
using UnitMapper = std::function<bool(const AlignTimes &times, std::vector<UnitSpan> *units, std::string *error)>;
bool analyseUtterance(const std::string &wavPath, const std::string &timesPath, const UnitMapper &map,
                      const AnalysisOptions &options, Utterance *out, std::string *error);

// ---- Formants ------------------------------------------------------------

struct FormantOptions {
    int rate = 10000;           // the stretch is resampled to this rate
    int order = 12;             // predictor order (2 + rate / 1000)
    double preEmphasis = 0.97;  // y[n] = x[n] - preEmphasis x[n-1]
    double minHz = 90.0;        // resonances below are the glottal tilt's
    double maxBandwidthHz = 400.0;  // wider poles shape the tilt, not a formant
};

// The resonance frequencies (Hz, ascending) of a short stretch of speech
// (x at rate Hz, typically 25-40 ms of a steady vowel): resampled to
// options.rate, pre-emphasised, Hamming-windowed, a predictor of
// options.order by autocorrelation, and the angles of its complex roots
// (found by simultaneous Newton iteration) whose frequency lies in
// [minHz, rate / 2 - minHz] and whose bandwidth -rate/pi ln|z| stays under
// maxBandwidthHz. Empty for a silent or too short stretch. Like every
// predictor of voiced speech it leans toward the nearest harmonic: a low F1
// under a high F0 (300 Hz under 200 Hz) reads up to a fifth high.
std::vector<double> estimateFormants(const std::vector<double> &x, int rate, const FormantOptions &options = {});

// Widens every resonance of a predictor below belowHz whose bandwidth is
// under minBandwidthHz to that bandwidth, at its own frequency (the roots
// of the predictor's polynomial moved inward); rate is the predictor's
// sampling rate. The predictor is returned unchanged when its roots cannot
// be found. Returns how many resonances were widened.
int widenResonances(Lpc *a, int rate, double belowHz, double minBandwidthHz);

}  // namespace navi::voicebuild
