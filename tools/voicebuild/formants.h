// The authored voice: formant targets of the Mandarin finals, poles and
// noise levels of the initials, class durations and tone contours, read
// from a commented text source (data/speech/voice/formants-zh.txt), turned
// into the voice's duration, pitch and spectrum collections (model 1,
// 16,000 Hz).
//
// A state's spectrum is an all-pole filter of 12 pole pairs: its three
// formants (a pole pair of radius exp(-pi B / fs) at angle 2 pi F / fs each),
// the higher formants for vowels and voiced consonants, one real pair of
// tilt and weak fillers for the rest. Its predictor becomes the state's 24
// line-spectral frequencies through the analysis' conversion (analysis.h);
// its gain is set so that the filtered excitation reaches the authored level.
//
// The trees: spectrum and duration trees single out each unit by the unit
// sets (question 6) where a set splits the units left, by the unit's own
// code (question 3) where none does; pitch trees ask the unit's voicing
// class through the sets, then the syllable's tone code (question 10).
// Pauses and edges take silent, unvoiced leaves.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/voicebuild/analysis.h"

namespace navi::voicebuild {

inline constexpr double kVoiceRate = 16000.0;
inline constexpr uint16_t kAuthoredModelId = 1;
inline constexpr size_t kPolePairs = kLpcOrder / 2;  // 12
inline constexpr size_t kToneFirst = 5;              // tone codes 5..14
inline constexpr size_t kToneCount = 10;

// Questions the trees ask.
inline constexpr uint8_t kQuestionPreviousUnitCode = 2;  // the phone at p - 1 has code v
inline constexpr uint8_t kQuestionUnitCode = 3;  // the phone at p has code v
inline constexpr uint8_t kQuestionPreviousUnitSet = 5;  // the phone at p - 1 is in unit set v
inline constexpr uint8_t kQuestionUnitSet = 6;   // the phone at p is in unit set v
inline constexpr uint8_t kQuestionTone = 10;     // syl(s) has tone code v
inline constexpr uint8_t kSetSonorant = 248;     // vowels, finals, nasals, liquids, glides
inline constexpr uint8_t kSetAnyUnit = 255;      // units 1..242

enum class InitialClass : uint8_t {
    Stop,
    AspiratedStop,
    Affricate,
    AspiratedAffricate,
    Fricative,
    Nasal,
    Lateral,
    Approximant,
};
inline constexpr size_t kInitialClasses = 8;

// Duration classes of the source: the initials' eight, then these.
enum DurationClass : size_t {
    kDurationFinal = kInitialClasses,  // a steady final
    kDurationFinalGlide,               // a final with a glide or a coda
    kDurationPause,
    kDurationEdge,
    kDurationClasses,
};

struct Pole {
    double hz = 0;
    double bandwidth = 0;
};

// One formant target of a final: F1..F3 and their bandwidths.
struct FormantPoint {
    std::array<double, 3> hz{};
    std::array<double, 3> bandwidth{};
};

struct FinalTargets {
    uint8_t code = 0;
    std::string syllable;              // the syllable naming it in the source
    std::vector<FormantPoint> points;  // 1..3, spread over the five states
};

struct InitialTargets {
    uint8_t code = 0;
    std::string syllable;
    InitialClass klass = InitialClass::Stop;
    bool voiced = false;
    std::array<Pole, 3> poles{};
    double levelDb = 0;  // its noise or murmur against a vowel
};

struct FormantSource {
    double meanPitchHz = 0;
    double levelDb = 0;      // a vowel's RMS at the driver's full volume, dBFS
    double outputScale = 1;  // the driver's volume factor at full volume
    std::vector<Pole> higher;
    double tiltRadius = 0;
    double fillerRadius = 0;
    std::array<double, 3> bandwidths{};
    std::array<double, 3> spreadPitch{};  // semitones
    std::array<double, 3> spreadGain{};   // dB
    std::array<double, 3> spreadLsf{};    // Hz
    std::array<std::array<double, 5>, kDurationClasses> durationsMs{};
    std::array<Pole, 3> aspiration{};
    double aspirationLevelDb = 0;
    std::map<uint8_t, InitialTargets> initials;          // by code 1..21
    std::map<uint8_t, FinalTargets> finals;              // by code 22..80
    std::array<std::array<double, 5>, kToneCount> tones{};  // semitones, codes 5..14
};

// Reads the source; false with a message naming the line on anything else
// (unknown record, bad number, a syllable not in the table, a unit given
// twice, a record missing, a final or initial of the table without targets).
bool parseFormantSource(const std::string &text, FormantSource *out, std::string *error);
bool readFormantSource(const std::string &path, FormantSource *out, std::string *error);

// ---- States ----

struct PolePair {
    double radius = 0;
    double angle = 0;  // radians; 0 for a real pair
};

// The acoustic target of one state.
struct StateTarget {
    bool silent = false;  // closure, pause: the lowest gain, a flat filter
    bool voiced = false;
    std::array<PolePair, kPolePairs> poles{};
    double levelDb = 0;  // against the vowel level
};

PolePair polePair(const Pole &p);
// The predictor of 12 pole pairs (a[0] = 1).
Lpc predictorOfPoles(const std::array<PolePair, kPolePairs> &poles);
// The filter's mean power gain over an excitation of spectral shape
// 1 / |1 - 0.94 z^-1|^2 (voiced pulses) or flat (noise).
double filterPowerGain(const Lpc &a, bool voiced);
// The mean power of the filter's response at the harmonics of each pitch,
// under the pulses' tilt, averaged over the pitches.
double harmonicPowerGain(const Lpc &a, const std::vector<double> &pitchesHz);

std::array<StateTarget, 5> finalStates(const FormantSource &src, const FinalTargets &final_);
std::array<StateTarget, 5> initialStates(const FormantSource &src, const InitialTargets &initial);
StateTarget silentState();

// The state's line-spectral frequencies in radians (false when the
// conversion finds no roots), and its generator gain: the excitation level
// that brings the filtered output to the authored level (voiced states at
// the harmonics of the pitches the tone contours visit).
bool stateLsf(const StateTarget &state, std::array<double, kLpcOrder> *lsf);
double stateGain(const FormantSource &src, const StateTarget &state);

// The five states' durations of a unit, in ms.
std::array<double, 5> unitDurationsMs(const FormantSource &src, uint8_t unit);

// ---- Collections ----

struct VoiceCollections {
    std::vector<uint8_t> duration;
    std::vector<uint8_t> pitch;
    std::vector<uint8_t> spectrum;
};

bool buildAuthoredVoice(const FormantSource &src, VoiceCollections *out, std::string *error);

}  // namespace navi::voicebuild
