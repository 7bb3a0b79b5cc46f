// The voice from analysed espeak-ng speech: the corpus (corpus.h) is spoken by
// the engine's own front end over the data set with a bootstrap voice, which
// gives each sentence's units, syllables and context answers (capture.h);
// espeak-ng speaks the same syllables as tone-numbered pinyin through the
// aligner program (voicebuild-align, run as a separate process), whose audio
// and phoneme times are analysed into 5 ms frames, units and states
// (analysis.h); the two unit sequences are matched, and the trainer
// (trainer.h, leaves.h) grows the duration, pitch and spectrum trees of
// model 1 from the matched units, written as the voice's three collections.
// The gain stream is trained on gains calibrated through the engine's own
// generator (copysynth.h).
//
// The utterance edges (units 244, 252, 253) never occur in the corpus's
// matched units, so no tree learns them, yet the engine speaks the edge unit
// of every sentence: a trained tree would send it to some unit's leaf and it
// would sound. Every tree therefore asks first whether the unit is an edge
// and gives edges a leaf of its own: short (10 ms a state, as the authored
// voice's edges), unvoiced and silent (the lowest gain, the flat spectrum).
// Model 2's trees also ask whether the unit is the pause 243, which is how
// the English question routine answers its utterance's edges.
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/voicebuild/analysis.h"
#include "tools/voicebuild/capture.h"
#include "tools/voicebuild/copysynth.h"
#include "tools/voicebuild/corpus.h"
#include "tools/voicebuild/corpus_en.h"
#include "tools/voicebuild/english.h"
#include "tools/voicebuild/formants.h"
#include "tools/voicebuild/trainer.h"

namespace navi::voicebuild {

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
    // Frame gains: each used sentence's gains calibrated through the engine's
    // own generator at the voice's mean pitch and the driver's volume
    // (copysynth.h), so the gain stream carries calibrated log gains. Without
    // calibration a frame's gain is its prediction-residual RMS x gainScale.
    bool calibrate = true;
    // The speaker's register against espeak-ng's: the voice's mean pitch is
    // the analysed median F0 times this, every pitch moving with it (the
    // contours and the spectra stay). espeak-ng's Mandarin voice speaks a
    // man's register, near 90 Hz; the packs' Mandarin speaker is a woman's,
    // an octave higher. The gains are calibrated at the shifted register.
    double pitchShift = 2.0;
    CalibrationOptions calibration;
    double gainScale = 1.0;
    // Model 2 as well (english.h): the English corpus (corpus_en.h) spoken
    // by the engine's English processor and by espeak-ng's englishVoice from
    // phoneme input written through the unit table englishPhones
    // (data/speech/voice/phones-en.txt); the same trainer grows its trees
    // and the collections hold both models.
    bool english = false;
    EnglishCorpusOptions englishCorpus;
    std::string englishPhones;
    std::string englishVoice = "en-us";
    // The narrowest low resonances of the spectrum leaves, widened (analysis.h
    // widenResonances) before the leaves are written: espeak-ng's English
    // close vowels (i:, u:) keep a first formant 20-30 Hz wide near 300 Hz.
    // The voice speaks an octave above espeak-ng, where that formant sits on
    // the second harmonic and rings between the pulses, the fundamental some
    // 25 dB under it: the vowel is heard, and tracked, an octave high. The
    // fit's lag window widens each frame, yet a leaf's mean of many frames
    // keeps the peak narrow. Resonances under lowResonanceHz get at least
    // the model's bandwidth (0: as trained). English needs 80 Hz (at 50 Hz
    // Catherine's i: is still read an octave high in two prompts); Mandarin's
    // finals take 50 Hz, which keeps the Latin names inside Chinese prompts
    // apart syllable by syllable, while 80 Hz costs the finals' formant
    // match (84 % against 86 % within the check's limits).
    double lowResonanceHz = 1000.0;
    double mandarinMinBandwidthHz = 50.0;
    double englishMinBandwidthHz = 80.0;
    TrainerConfig unitDuration{10.0, 1.0};
    TrainerConfig stateDuration{10.0, 1.0};
    TrainerConfig pitch{40.0, 1.0};
    // English pitch trees part sonorants from obstruents first: the voiced
    // stops and fricatives are mostly unvoiced closure and frication in the
    // analysed speech, and a vowel state the greedy growth left among them
    // took their voicing weight and was spoken whispered. Mandarin has no
    // voiced obstruents, and parting its trees so cost the finals' formant
    // match (84.4 % against 86.2 %): its trees grow as they find.
    std::optional<QuestionPair> englishPitchRoot = QuestionPair{kQuestionUnitSet, kSetSonorant};
    TrainerConfig spectrum{40.0, 1.0};
    // Called once the trees are trained, before they are written: the
    // capture (its sentences taken, its answers kept) and the twelve trees
    // (unit and state durations, pitch 0..4, spectrum 0..4). Optional.
    std::function<void(const Capture &capture, const std::vector<CapturedSentence> &sentences,
                       const std::vector<const irf::VoiceTree *> &trees)>
        inspect;
};

struct Route1Timings {
    double corpus = 0, capture = 0, align = 0, calibrate = 0, train = 0, write = 0, total = 0;  // seconds
};

// Why buildEspeakVoice failed.
enum class Route1Failure : uint8_t {
    None,
    Aligner,  // voicebuild-align is missing (espeak-ng was not found when building)
    Build,    // the corpus, the engine or the analysis gave nothing to train on
    Write,    // a collection could not be written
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
    double medianF0 = 0;        // Hz, the analysed speech's median pitch
    uint32_t meanPitch = 0;     // Hz, the voice's (medianF0 x pitchShift)
    // Gain calibration over the used sentences (Route1Options::calibrate):
    // frames above its floor level, those whose copy-synthesised level came
    // within its tolerance, the largest miss, output samples at full scale.
    size_t calibrationFrames = 0, calibrationMatched = 0, calibrationClipped = 0;
    double calibrationWorstDb = 0;
    size_t unitDurationLeaves = 0, stateDurationLeaves = 0;
    size_t pitchLeaves[kStates] = {}, spectrumLeaves[kStates] = {};
    Route1Timings seconds;
    std::vector<std::string> notes;  // the first few reasons for drops
    Route1Failure failure = Route1Failure::None;
    // Model 2's figures when it was built (its seconds.total: its capture,
    // alignment, calibration and training).
    std::shared_ptr<Route1Report> english;
};

// Builds the Mandarin voice (model 1, 16,000 Hz), and with options.english
// its English model (model 2) too, into options.outDir. False with a message
// when the aligner is missing, the engine cannot be opened, no sentence of a
// model survives or a collection cannot be written.
bool buildEspeakVoice(const Route1Options &options, Route1Report *report, std::string *error);

// The question pairs that single out the edge units: the unit is in set 252
// (the edge 244), the unit's code is 252, the unit's code is 253.
std::vector<QuestionPair> edgeQuestions();
// Model 2's: those (Latin syllables inside Chinese sentences) and the unit's
// code is 243. The English question routine maps the utterance's edges to
// the pause 243, and the English processor hands each clause over as a
// sentence of its own: in English sentences the edges are the only 243s,
// which no tree learns either.
std::vector<QuestionPair> englishEdgeQuestions();
// Puts the edge questions above tree, each yes leading to a leaf of
// edgeRecord (appended to the tree's records) and the last no to the tree's
// old root.
void guardEdges(irf::VoiceTree *tree, std::vector<uint8_t> edgeRecord,
                const std::vector<QuestionPair> &questions = edgeQuestions());

// Puts the questions that single out a sentence's first edge above a tree
// guardEdges has guarded: the unit's code is 252 (a span's start), or the
// unit is in silenceSet and the unit before it answers one of before (the
// Chinese model: set 252, the edge 244, after another edge; model 2, whose
// question routine reads English edges as pauses: set 253, pause or edge,
// after the code 0 that lies before an English sentence's first edge, or
// after a Chinese sentence's edge). That edge leads to a leaf of
// startRecord (appended to the tree's records), the other units of the set
// to the edge record guardEdges appended, every other unit where it went.
void guardSentenceStart(irf::VoiceTree *tree, std::vector<uint8_t> startRecord, uint8_t silenceSet,
                        const std::vector<QuestionPair> &before);

// Records the guards append to a trained tree (guardEdges, then
// guardSentenceStart on the spectrum trees): the trainer's leaf budget
// leaves room for them, so that a tree grown to its budget still has every
// record's offset within 16 bits.
inline constexpr size_t kEdgeRecords = 2;

// A spectrum leaf's mean line-spectral frequencies with their resonances
// under belowHz widened to at least minBandwidthHz (analysis.h
// widenResonances); the gain, the differences and the variances stay. False
// (the leaf unchanged) when nothing was widened or the leaf's frequencies do
// not make a stable predictor.
bool widenLeafResonances(LeafStats *leaf, double belowHz, double minBandwidthHz);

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
