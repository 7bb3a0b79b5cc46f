// The voice from analysed espeak-ng speech: the corpus (corpus.h) is spoken by
// the engine's own front end over the data set with a bootstrap voice, which
// gives each sentence's units, syllables and context answers (capture.h);
// espeak-ng speaks the same syllables as tone-numbered pinyin through the
// aligner program (voicebuild-align, run as a separate process), whose audio
// and phoneme times are analysed into 5 ms frames, units and states
// (analysis.h); the two unit sequences are matched, and the trainer
// (trainer.h, leaves.h) grows the duration, pitch and spectrum trees of
// model 1 from the matched units, written as the voice's three collections.
//
// Matching rule: the non-pause units of both sides must be the same codes in
// the same order, else the sentence is dropped (and counted). A pause of ours
// takes the frames of the analysed pause between the same two non-pause
// units when there is one, and gives no samples otherwise; analysed pauses
// with no pause of ours there are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/voicebuild/analysis.h"
#include "tools/voicebuild/capture.h"
#include "tools/voicebuild/corpus.h"
#include "tools/voicebuild/trainer.h"

namespace navi::voicebuild {

// The generator's linear gain of an analysed frame. The default is the
// frame's prediction-residual RMS times Route1Options::gainScale; the
// calibration through the engine's own generator replaces it.
using FrameGain = std::function<double(const Frame &frame)>;

struct Route1Options {
    std::string outDir;      // receives voice_duration.bin, voice_pitch.bin, voice_spectrum.bin
    std::string manifest;    // the data set's pack manifest (capture.h)
    uint32_t speaker = 3;
    CorpusOptions corpus;
    std::string alignExe;    // voicebuild-align
    std::string espeakData;  // its --data (empty: the library's own)
    std::string espeakVoice = "cmn-latn-pinyin";
    std::string workDir;     // the aligner's files (empty: a temporary folder, removed)
    unsigned threads = 4;    // aligner processes and trainer threads
    AnalysisOptions analysis;
    double gainScale = 1.0;
    FrameGain frameGain;     // empty: residual RMS x gainScale
    TrainerConfig unitDuration{10.0, 1.0};
    TrainerConfig stateDuration{10.0, 1.0};
    TrainerConfig pitch{40.0, 1.0};
    TrainerConfig spectrum{40.0, 1.0};
    // Called once the trees are trained, before they are written: the
    // capture (its sentences taken, its answers kept) and the twelve trees
    // (unit and state durations, pitch 0..4, spectrum 0..4). Optional.
    std::function<void(const Capture &capture, const std::vector<CapturedSentence> &sentences,
                       const std::vector<const irf::VoiceTree *> &trees)>
        inspect;
};

struct Route1Timings {
    double corpus = 0, capture = 0, align = 0, train = 0, write = 0, total = 0;  // seconds
};

struct Route1Report {
    size_t texts = 0;
    size_t sentences = 0;       // captured
    size_t rejected = 0;        // captured sentences the Mandarin voice cannot take
    size_t alignFailed = 0;     // the aligner or the analysis failed
    size_t mismatched = 0;      // unit sequences that did not match
    size_t used = 0;            // sentences trained on
    size_t units = 0;           // units with frames (training samples)
    size_t pausesWithout = 0;   // pauses of ours without an analysed pause
    size_t frames = 0;          // frames of those units
    size_t contexts = 0;
    size_t pairs = 0;           // candidate pairs after pruning
    double medianF0 = 0;        // Hz, the voice's mean pitch
    size_t unitDurationLeaves = 0, stateDurationLeaves = 0;
    size_t pitchLeaves[kStates] = {}, spectrumLeaves[kStates] = {};
    Route1Timings seconds;
    std::vector<std::string> notes;  // the first few reasons for drops
};

// Builds the Mandarin voice (model 1, 16,000 Hz) into options.outDir. False
// with a message when the aligner is missing, the engine cannot be opened,
// no sentence survives or a collection cannot be written.
bool buildEspeakVoice(const Route1Options &options, Route1Report *report, std::string *error);

// The aligner's text for a captured sentence: each syllable's tone-numbered
// pinyin, a comma after a syllable that a pause of ours follows.
std::string alignerText(const CapturedSentence &sentence);

// One analysed sentence matched to the captured one: per captured unit its
// analysed frames (empty range when none).
struct MatchedUnit {
    int firstFrame = 0, endFrame = 0;
    std::array<int, kStates + 1> states{};
};
// False when the non-pause units differ.
bool matchUnits(const CapturedSentence &ours, const std::vector<UnitFrames> &analysed,
                std::vector<MatchedUnit> *matched, size_t *pausesWithout);

}  // namespace navi::voicebuild
