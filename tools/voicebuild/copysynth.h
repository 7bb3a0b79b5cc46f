// Copy synthesis: analysed frames (analysis.h) straight through the engine's
// own waveform generator, without trees or trajectories. What it gives is the
// best the espeak-ng route can sound like: every frame's own pitch, gain and
// line-spectral frequencies, spoken as the generator speaks a voice.
//
// The generator runs on a back-end record created by the engine itself
// (syBack_Create over an arena laid on a heap block, no voice), its output
// channel collecting the samples. It speaks at the driver's volume: the
// synthesis driver sets the engine's volume to 32767, and the generator's
// volume routine multiplies by about 3.28 before the samples leave, so the
// levels measured here are those the product plays.
//
// Gain calibration. The generator's output level is its frame gain times the
// gain of the all-pole filter of the frame's frequencies (and of the pulse
// shape against the analysed excitation), which no closed form gives. So
// each sentence is spoken with a reference gain, each frame's output level
// measured, its gain scaled by the ratio of the analysed level to the output
// level (the log ratios smoothed over the same window), and spoken again: a
// few passes settle the levels. A frame's level is the RMS over a 35 ms
// window centred on it (the frames t-3..t+3 weighted 1, 2, 3, 4, 3, 2, 1),
// the same for the analysed and the output signal: long enough to hold three
// periods of a low voice (espeak-ng's Mandarin speaks near 90 Hz), so that
// where the pulses fall against the frames does not decide the level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/voicebuild/analysis.h"

namespace navi::voicebuild {

// The synthesis driver's volume (speech/driver's kFullVolume).
inline constexpr uint16_t kDriverVolume = 32767;
// Samples per full scale: 0 dBFS is an RMS of 32768.
inline constexpr double kFullScale = 32768.0;

struct CopyVoice {
    // The voice's mean pitch in whole Hz (the pitch collection's): the origin
    // of the log pitch stream, and the generator's register (the high
    // register's pulses when it lies nearer 220 Hz than 150 Hz).
    uint32_t meanPitchHz = 120;
    uint16_t volume = kDriverVolume;  // the engine's volume value
};

// The log gain (13 fraction bits) of a linear generator gain, rounded and
// limited to -32767..32767.
int16_t logGainOf(double gain);

// Speaks frames: frame t with its log gain logGains[t] (13 fraction bits,
// one per frame), its line-spectral frequencies, and when voiced (voiced with
// a pitch above 0) its pitch as log pitch relative to the mean pitch, else
// the generator's unvoiced period. Runs of equal voicing go to the generator
// 64 frames at a time. Returns exactly frames.size() x 80 samples at 16 kHz
// (the generator's last period cut or padded with silence); empty when
// logGains does not have one value per frame.
std::vector<int16_t> copySynthesize(const std::vector<Frame> &frames, const std::vector<int16_t> &logGains,
                                    const CopyVoice &voice);

// The RMS of each 80-sample frame of samples (frames of the signal's length;
// the last padded with silence).
std::vector<double> frameRmsOf(const std::vector<int16_t> &samples, size_t frames);
// Frame levels from frame RMS values: the RMS over frames t-reach..t+reach
// weighted reach + 1 - |k| (1, 2, 3, 4, 3, 2, 1 by default), the weights of
// frames outside the signal left out.
inline constexpr int kLevelReach = 3;
std::vector<double> frameLevels(const std::vector<double> &frameRms, int reach = kLevelReach);

struct CalibrationOptions {
    double referenceGain = 201.0;  // the linear gain of the first pass (log gain 0)
    int passes = 6;                // corrections after the first pass
    int levelReach = kLevelReach;  // the frame level's window (frameLevels)

    double floorDbfs = -40.0;      // frames at or below this level are not counted
    double toleranceDb = 1.0;      // a counted frame's output level within this is a match
    // The largest sample a frame's copy synthesis may reach (-4 dBFS): a
    // louder frame's gain is lowered to it. The engine speaks a state's gain
    // at whatever pitch the sentence gives it, and the pulses of a lower
    // pitch peak higher, so the voice keeps this headroom below full scale.
    double peakLimit = 20675.0;
};

struct Calibration {
    std::vector<int16_t> logGains;  // one per frame
    std::vector<int16_t> samples;   // the last pass's output
    size_t counted = 0;             // frames whose analysed level is above the floor
    size_t matched = 0;             // of those, output level within the tolerance
    double worstDb = 0.0;           // largest |output - analysed| level of a counted frame, dB
    size_t clipped = 0;             // output samples at +-32767 or -32768
};

// Calibrates the frames' gains against their analysed levels (Frame::rms)
// through copy synthesis: the first pass at the reference gain, then for the
// given number of passes each frame's linear gain times the exponential of
// the smoothed log(analysed level / output level), or of log(peak limit /
// the frame's largest sample) where that is smaller; the figures are those
// of the last pass.
Calibration calibrateGains(const std::vector<Frame> &frames, const CopyVoice &voice,
                           const CalibrationOptions &options = {});

// The voice's mean pitch for frames: the median F0 of the voiced frames,
// rounded; 0 when none is voiced.
uint32_t medianPitchHz(const std::vector<Frame> &frames);

// One analysed espeak-ng utterance re-synthesised: the aligner's WAV and
// times file analysed (analyseMandarin), its gains calibrated with the
// utterance's own median pitch as the mean pitch, and the calibrated frames
// copy-synthesised: route 1's ceiling for that utterance.
struct CopyUtterance {
    Utterance analysed;
    CopyVoice voice;
    Calibration calibration;  // its samples: the re-synthesised utterance
};
bool copySynthesizeUtterance(const std::string &wavPath, const std::string &timesPath,
                             const std::vector<SyllableUnits> &syllables, CopyUtterance *out, std::string *error,
                             const AnalysisOptions &analysis = {});

}  // namespace navi::voicebuild
