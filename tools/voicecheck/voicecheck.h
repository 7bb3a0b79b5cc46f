// The voice's listener-free checks: prompt texts spoken through navi-say's
// library (the product's whole speech path) and measured, beside espeak-ng's
// rendering of the same syllables (the voicebuild-align program, run as a
// separate process) analysed alike.
//
// Per prompt, our side gives the samples and the back end's records: every
// unit (code, syllable, scaled state durations, first sample in its pass)
// and every frame (voicing, pitch aim, gain). A unit's place in the samples
// is its pass's start plus its first sample. The passes follow one another,
// each frame 80 samples, but the engine writes pauses of its own between
// sentences and the generator may leave out a quiet start: each pass is
// found where the samples' 5 ms levels follow its frames' gains best
// (locatePasses), within the room the samples leave it. The front
// end's own reading of the prompt (capture.h: syllables with their tones
// after sandhi, unit codes) ties our units to espeak-ng's: both sides' units
// of codes 1..80 must be the same sequence, else the prompt is left out of
// the comparisons and counted.
//
// Checks (each prints one line, figure against threshold):
//   pitch-aim       voiced units of 40 ms or more: F0 of the middle third
//                   (the analysis' tracker) within 6 % of the frames' aim;
//   pitch-range     the same F0 inside the voice's range: an octave either
//                   side of the median aim over the prompts;
//   pitch-high, pitch-low
//                   pitch 32767 and -32768 against 0 on the first N prompts:
//                   the median ratio of the units' F0 within 5 % of the
//                   engine's pitch factor (255/128, 64/128);
//   tone-rise, tone-fall
//                   finals of tone 2 rise, of tone 4 fall (last third's F0
//                   over the first third's), in 85 % or more (Chinese only:
//                   English prompts print them as skipped);
//   durations       speeds -16384, 0, 16384, 32767 on the first N prompts:
//                   each unit's span (consecutive first samples) within one
//                   frame per state of its scaled durations, and each
//                   state's frames within one of its own;
//   duration-totals the samples of those prompts at each speed over those
//                   at 0 within 2 % of the engine's speed factor;
//   spectrum        steady middle (25 ms) of every final (English: every
//                   vowel unit): F1 within 15 % and F2 within 10 % of
//                   espeak-ng's same unit, for 85 %;
//   rhythm, rhythm-espeak
//                   energy peaks per prompt within 15 % of its syllables
//                   (one of slack under 7 syllables), on every prompt;
//   level-clip      no sample at +-32760;
//   level-balance   every prompt's voiced RMS within 3 dB of their mean;
//   level-lead      no prompt starts with more than 30 ms under -50 dBFS;
//   level-consonant texts starting with s, sh, f, x (English: s, sh, f, th)
//                   keep that first unit: it lies inside the samples at
//                   -50 dBFS or more;
//   level-fade      the last 64 samples of every prompt fade by n/64.
// English prompts (CheckOptions::language) are spoken with the role given
// (navi-say's role: 20 Catherine, 3 XiaoYan); their reading is the English
// processor's utterance (the capture's English mode), the units tied are
// the English ones (81..127), and espeak-ng reads the reading as phoneme
// input (english.h) with its en-us voice, its events mapped onto the units
// one for one. The rhythm's syllables are the utterance's, or, for a prompt
// whose units do not tie to it (XiaoYan reads numbers in Chinese), those of
// the back end's records (recordSyllables).
//
// Chinese prompts with Latin road names: their Latin words are spoken with
// English units inside the Chinese sentences, which the Chinese reading
// does not hold; such prompts (any unit of 81..127 in our records) leave the
// unit comparisons and count their syllables from the back end's records
// (the distinct syllables of the spoken units of each pass).
//
// The copy-synthesis figures of the spectrum and rhythm checks (espeak-ng's
// analysed frames through the generator, judged as our prompts are: the
// ceiling of a voice learnt from espeak-ng's speech) join when a copy
// synthesiser is given (CheckOptions::copySynthesis) and espeak-ng rendered
// the prompts; a prompt off the rhythm then also names espeak-ng's peaks.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tools/navi-say/say.h"
#include "tools/voicebuild/analysis.h"
#include "tools/voicebuild/capture.h"

namespace navi::voicecheck {

struct CheckLine {
    std::string name;
    double figure = 0.0;
    std::string unit;       // "%", "dB", "ms", "" (a count or a ratio)
    std::string relation;   // ">=", "<=", "within"
    double threshold = 0.0;
    bool pass = false;
    std::string detail;     // counts behind the figure
    bool skipped = false;   // does not apply to the prompts' language (detail says why)
};

// "<name> <figure><unit> <relation> <threshold><unit> PASS|FAIL (<detail>)",
// or "<name> SKIPPED (<detail>)".
std::string formatLine(const CheckLine &line);

// espeak-ng's analysed frames re-synthesised through the engine's
// generator: the 16 kHz samples for an utterance (empty when it cannot).
using CopySynthesis = std::function<std::vector<double>(const voicebuild::Utterance &utterance)>;

enum class Language { Chinese, English };

struct CheckOptions {
    Language language = Language::Chinese;
    int32_t role = say::kDefaultRole;  // navi-say's role
    std::string phones;    // English: the unit table (data/speech/voice/phones-en.txt)
    std::string data;      // the data set
    std::string manifest;  // the data set's Chinese pack manifest (the front end's reading)
    std::string texts;     // prompt texts, one a line, '#' comments
    std::string aligner;   // voicebuild-align
    // espeak-ng's voice for the prompts' language (English: "en-us").
    std::string espeakVoice = "cmn-latn-pinyin";
    size_t subset = 8;     // prompts for the speed and pitch runs
    std::set<std::string> only;  // checks to run (empty: all)
    CopySynthesis copySynthesis;  // optional
    std::function<void(const std::string &)> progress;  // optional
};

// The names of all checks, in the order they print.
const std::vector<std::string> &checkNames();

// Runs the checks; false with a message when the run itself cannot be made
// (texts unreadable, data set or aligner missing, the engine failing).
bool runChecks(const CheckOptions &options, std::vector<CheckLine> *lines, std::string *error);

// Where each pass of a spoken result starts in its samples (index = pass):
// found by matching the frames' gains against the samples' 5 ms levels, the
// passes in order, each within the room the samples leave it.
std::vector<int64_t> locatePasses(const say::SayResult &result);

// One prompt spoken at a speed, as the checks see it: its units placed in
// the samples (pass, code, span against the scaled durations, frames,
// voicing, aim, measured F0 of the middle), one line each.
bool describePrompt(const CheckOptions &options, const std::string &text, int32_t speed, std::string *out,
                    std::string *error);

// The unit of a back-end record: the English processor's sentences (model
// 2) report their phone codes (sy_en_utt.h), which the English phone map
// turns into units (the pause 254 into 243); every other record's code is
// its unit already (Latin words inside Chinese report units 81..127).
uint32_t unitOf(const say::SayUnit &unit);

// The units the checks tie and compare: initials and finals (1..80) for
// Chinese, the English units (81..127) for English.
bool comparedUnit(Language language, uint32_t code);

// Whether the back end's units (in the order spoken, edges and pauses
// included) are the reading's: the compared units of both, in order, have
// the same codes; pauses and edges may lie anywhere. When they tie,
// *readingIndex gets the index in reading.units of each of ours compared.
bool tieUnits(Language language, const std::vector<say::SayUnit> &ours, const voicebuild::CapturedSentence &reading,
              std::vector<size_t> *readingIndex);

// The syllables of the back end's records: the distinct (pass, syllable) of
// the spoken units (codes 1..242).
size_t recordSyllables(const std::vector<say::SayUnit> &units);

// The prompt texts of a file: lines, '#' comments and blank lines left out.
bool readTexts(const std::string &path, std::vector<std::string> *texts, std::string *error);

}  // namespace navi::voicecheck
