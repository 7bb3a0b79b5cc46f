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
//                   over the first third's), in 85 % or more;
//   durations       speeds -16384, 0, 16384, 32767 on the first N prompts:
//                   each unit's span (consecutive first samples) within one
//                   frame per state of its scaled durations, and each
//                   state's frames within one of its own;
//   duration-totals the samples of those prompts at each speed over those
//                   at 0 within 2 % of the engine's speed factor;
//   spectrum        steady middle (25 ms) of every final: F1 within 15 %
//                   and F2 within 10 % of espeak-ng's same unit, for 85 %;
//   rhythm, rhythm-espeak
//                   energy peaks per prompt within 15 % of its syllables
//                   (one of slack under 7 syllables), on every prompt;
//   level-clip      no sample at +-32760;
//   level-balance   every prompt's voiced RMS within 3 dB of their mean;
//   level-lead      no prompt starts with more than 30 ms under -50 dBFS;
//   level-consonant texts starting with s, sh, f, x keep that initial: it
//                   lies inside the samples at -50 dBFS or more;
//   level-fade      the last 64 samples of every prompt fade by n/64.
// The copy-synthesis figure of the spectrum check (espeak-ng's analysed
// frames through the generator, against espeak-ng) joins when a copy
// synthesiser is given (CheckOptions::copySynthesis).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tools/navi-say/say.h"
#include "tools/voicebuild/analysis.h"

namespace navi::voicecheck {

struct CheckLine {
    std::string name;
    double figure = 0.0;
    std::string unit;       // "%", "dB", "ms", "" (a count or a ratio)
    std::string relation;   // ">=", "<=", "within"
    double threshold = 0.0;
    bool pass = false;
    std::string detail;     // counts behind the figure
};

// "<name> <figure><unit> <relation> <threshold><unit> PASS|FAIL (<detail>)".
std::string formatLine(const CheckLine &line);

// espeak-ng's analysed frames re-synthesised through the engine's
// generator: the 16 kHz samples for an utterance (empty when it cannot).
using CopySynthesis = std::function<std::vector<double>(const voicebuild::Utterance &utterance)>;

struct CheckOptions {
    std::string data;      // the data set
    std::string manifest;  // the data set's Chinese pack manifest (the front end's reading)
    std::string texts;     // prompt texts, one a line, '#' comments
    std::string aligner;   // voicebuild-align
    // espeak-ng's voice for the prompts' language: the reading (capture.h)
    // and the aligner's text are Mandarin's; another language adds its own
    // reading and voice here.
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

// The prompt texts of a file: lines, '#' comments and blank lines left out.
bool readTexts(const std::string &path, std::vector<std::string> *texts, std::string *error);

}  // namespace navi::voicecheck
