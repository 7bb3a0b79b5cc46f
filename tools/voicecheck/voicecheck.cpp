// The voice's listener-free checks (voicecheck.h).
#include "tools/voicecheck/voicecheck.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/audio/wave_reader.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_units.h"
#include "speech/engine/frame/sy_scale.h"
#include "tools/navi-say/say.h"
#include "tools/voicebuild/capture.h"
#include "tools/voicebuild/english.h"
#include "tools/voicebuild/route1.h"
#include "tools/voicecheck/measures.h"

namespace navi::voicecheck {

namespace {

namespace fs = std::filesystem;
namespace vb = navi::voicebuild;

// Speaks each prompt through navi-say, works out where its units lie in the samples, and judges
// pitch, tones, durations, spectrum, rhythm and levels from there. runChecks drives it: speak and
// place give a Spoken per prompt, merge gives the front end's Reading, render gives espeak-ng's
// version of that reading, and each check then fills a Counter or a figure that becomes a
// CheckLine. The prompts are shared by all checks, so they are spoken once at neutral settings and
// only other speeds or pitches are spoken again. Comparing with the reading by index needs
// tieUnits to have succeeded first.
constexpr int64_t kFrame = vb::kFrameSamples;  // 80 samples, 5 ms
constexpr int kRate = vb::kAnalysisRate;
// Unit records give state durations in these steps: 1250 stands for 2.5 frames.
constexpr double kDurationUnitsPerFrame = 500.0;
// Must hold 0: duration-totals takes the total at speed 0 as the base of its ratios, and that
// entry reuses the neutral renderings instead of speaking again.
constexpr int32_t kSpeeds[] = {-16384, 0, 16384, 32767};
constexpr int32_t kPitchHigh = 32767;
constexpr int32_t kPitchLow = -32768;
constexpr size_t kFormantHalf = 200;  // 25 ms windows
constexpr int64_t kMinVoicedFrames = 8;  // 40 ms
constexpr int32_t kClipLevel = 32760;

// Texts that start with s, sh, f and x (English: s, sh, f, th), and the
// unit codes of those first sounds.
struct ConsonantText {
    // Spoken for level-consonant alone; unit is the code the first compared unit of the text has
    // to have.
    const char *text;
    uint8_t unit;
};
const ConsonantText kConsonantTexts[] = {{"三百米后右转", 3}, {"上高速", 6}, {"方向向右", 13}, {"向左转", 9}};
const ConsonantText kEnglishConsonantTexts[] = {{"Slight right now.", SY_UNIT_EN_S},
                                                {"Sharp left now.", SY_UNIT_EN_SH},
                                                {"Follow the road.", SY_UNIT_EN_F},
                                                {"Three kilometres.", SY_UNIT_EN_TH}};

// The names CheckOptions::only may hold; runChecks refuses others, so a new check has to be added
// here before it can be selected.
const std::vector<std::string> kNames = {
    "pitch-aim", "pitch-range", "pitch-high", "pitch-low", "tone-rise", "tone-fall", "durations",
    "duration-totals", "spectrum", "rhythm", "rhythm-espeak", "level-clip", "level-balance", "level-lead",
    "level-consonant", "level-fade",
};

bool isFinal(uint32_t code) { return code >= SY_UNIT_FIRST_FINAL && code <= SY_UNIT_LAST_FINAL; }
bool isEnglishVowel(uint32_t code)
{
    // Limited to the English range before syUnit_IsVowel is asked, so a vowel unit of another
    // range does not count.
    return code >= SY_UNIT_FIRST_ENGLISH && code <= SY_UNIT_LAST_ENGLISH && syUnit_IsVowel(code) != 0;
}
// The units the spectrum compares: finals, or the English vowels.
bool isVowelUnit(Language language, uint32_t code)
{
    return language == Language::English ? isEnglishVowel(code) : isFinal(code);
}
bool isEnglishUnit(uint32_t code) { return code >= SY_UNIT_FIRST_ENGLISH && code <= SY_UNIT_LAST_ENGLISH; }

std::string quote(const std::string &s)
{
    // Makes one shell word for the command in render. Inside single quotes only the quote itself
    // is special, so it is written by closing, escaping and reopening: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string percent(double part, double whole)
{
    char b[32];
    // An empty count prints 0.0 rather than dividing by zero.
    std::snprintf(b, sizeof b, "%.1f", whole > 0 ? 100.0 * part / whole : 0.0);
    return b;
}

// Works on its own copy, as nth_element reorders it. An even count gives the upper middle value,
// and an empty list gives 0, which callers read as nothing measured.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// ---- Our side: a prompt spoken, its units placed in the samples -------------

struct PlacedUnit {
    // place replaces its code with unitOf's, so the checks can compare it with unit codes
    // directly; the raw records stay in Spoken::result.
    say::SayUnit record;
    int64_t start = 0;  // sample in the prompt's samples (may be < 0 when left out)
    // Exclusive. It is the start of the next unit of the pass, or the end of the pass for its last
    // unit, so the units of a pass follow one another without gaps.
    int64_t end = 0;
    std::vector<say::SayFrame> frames;
};

// One spoken text. x holds the same samples as result.samples, as doubles for the measures, and
// the starts and ends in units index into both.
struct Spoken {
    say::SayResult result;
    std::vector<double> x;
    std::vector<PlacedUnit> units;
    int64_t dropped = 0;  // leading samples the generator left out
    int64_t laid = 0;     // frames laid x 80
    std::vector<int64_t> passStarts;
};

// Where a pass's frames lie in the samples: the shift (from `start`) within
// [lo, hi] at which the samples' 5 ms levels follow the frames' gains best
// (correlation of log levels). Between passes the engine may write silence
// of its own (a sentence's pause), and before the first the generator may
// leave out a quiet start, so the passes are found, not summed.
int64_t findPass(const std::vector<double> &energy, int64_t start, int64_t lo, int64_t hi,
                 const std::vector<double> &logGain)
{
    const int64_t n = static_cast<int64_t>(logGain.size());
    // energy holds running sums of squares with a leading 0, one entry more than there are
    // samples, so the energy of [a, b) is energy[b] - energy[a] and any frame's level costs one
    // subtraction.
    const int64_t total = static_cast<int64_t>(energy.size()) - 1;
    if (n == 0 || lo >= hi)
        return lo;
    double meanG = 0.0;
    for (double g : logGain)
        meanG += g / static_cast<double>(n);
    double varG = 0.0;
    for (double g : logGain)
        varG += (g - meanG) * (g - meanG);
    auto score = [&](int64_t shift) {
        std::vector<double> m(static_cast<size_t>(n), 0.0);
        double meanM = 0.0;
        for (int64_t f = 0; f < n; ++f) {
            // A frame reaching past either end of the samples is cut, and one wholly outside gets
            // level 0. That lets a shift be tried that puts the pass's start before sample 0.
            const int64_t a = std::clamp<int64_t>(start + shift + f * kFrame, 0, total);
            const int64_t b = std::clamp<int64_t>(a + kFrame, 0, total);
            const double rms = b > a ? std::sqrt((energy[static_cast<size_t>(b)] - energy[static_cast<size_t>(a)]) /
                                                 static_cast<double>(b - a))
                                     : 0.0;
            // The same log(1 + level) that place applies to the gains. Silence maps to 0, and a
            // constant factor between gain and level turns into little more than an offset, which
            // the correlation ignores.
            m[static_cast<size_t>(f)] = std::log(1.0 + rms);
            meanM += m[static_cast<size_t>(f)] / static_cast<double>(n);
        }
        double cov = 0.0, varM = 0.0;
        for (int64_t f = 0; f < n; ++f) {
            const double dm = m[static_cast<size_t>(f)] - meanM;
            cov += dm * (logGain[static_cast<size_t>(f)] - meanG);
            varM += dm * dm;
        }
        // Without variation on one side there is no correlation. -1 still beats the initial -2, so
        // a pass with flat gains settles on lo.
        return varM > 0.0 && varG > 0.0 ? cov / std::sqrt(varM * varG) : -1.0;
    };
    int64_t best = lo;
    double bestScore = -2.0;
    // Coarse search in steps of 8 samples, then single samples within 8 of the best. Scoring each
    // sample of a long pause would cost eight times as much. The 1e-12 margin keeps the earliest
    // shift on a tie.
    for (int64_t shift = lo; shift <= hi; shift += 8) {
        const double sc = score(shift);
        if (sc > bestScore + 1e-12) {
            bestScore = sc;
            best = shift;
        }
    }
    const int64_t centre = best;
    for (int64_t shift = std::max(lo, centre - 8); shift <= std::min(hi, centre + 8); ++shift) {
        const double sc = score(shift);
        if (sc > bestScore + 1e-12) {
            bestScore = sc;
            best = shift;
        }
    }
    return best;
}

Spoken place(say::SayResult r)
{
    Spoken s;
    // Counted from both lists, as a pass may show up in only one of them; the arrays below are
    // indexed by pass number and must cover the highest.
    uint32_t passes = 0;
    for (const say::SayUnit &u : r.unitRecords)
        passes = std::max(passes, u.pass + 1);
    for (const say::SayFrame &f : r.frameRecords)
        passes = std::max(passes, f.pass + 1);
    std::vector<int64_t> frames(passes, 0);
    // The pass's length is its highest frame index plus one, so a gap in the records does not
    // shorten it.
    for (const say::SayFrame &f : r.frameRecords)
        frames[f.pass] = std::max(frames[f.pass], static_cast<int64_t>(f.index) + 1);
    for (int64_t n : frames)
        s.laid += n * kFrame;
    const int64_t length = static_cast<int64_t>(r.samples.size());
    // Only a lower bound on what was left out: silence written between passes adds samples and
    // hides part of the loss. The first pass's search therefore reaches further back than this.
    s.dropped = std::max<int64_t>(0, s.laid - length);
    std::vector<double> energy(r.samples.size() + 1, 0.0);
    // Running sums of squares for findPass.
    for (size_t i = 0; i < r.samples.size(); ++i)
        energy[i + 1] = energy[i] + static_cast<double>(r.samples[i]) * r.samples[i];
    std::vector<std::vector<double>> logGain(passes);
    for (uint32_t p = 0; p < passes; ++p)
        logGain[p].assign(static_cast<size_t>(frames[p]), 0.0);
    // Negative gains count as 0. A frame without a record keeps the 0 it was assigned, the same as
    // silence.
    for (const say::SayFrame &f : r.frameRecords)
        logGain[f.pass][static_cast<size_t>(f.index)] = std::log(1.0 + std::max(0, f.gain));
    std::vector<int64_t> passStart(passes, 0);
    int64_t at = 0, laidAfter = s.laid;
    for (uint32_t p = 0; p < passes; ++p) {
        // Now only the frames of the passes after this one, which have to fit behind it.
        laidAfter -= frames[p] * kFrame;
        // The room this pass can have moved into: what the samples hold
        // beyond the frames still to come; the first pass may also have
        // lost a quiet start.
        const int64_t room = std::max<int64_t>(0, length - at - frames[p] * kFrame - laidAfter);
        // The first pass may start before the samples by the known loss plus 8 frames, but by no
        // more than its own length. Later passes may overlap the previous one's end by a single
        // frame.
        const int64_t lo = p == 0 ? -std::min(s.dropped + 8 * kFrame, frames[p] * kFrame) : -kFrame;
        passStart[p] = at + findPass(energy, at, lo, room + kFrame, logGain[p]);
        // The next search starts where this pass was found to end, so a pause found here moves all
        // later passes. With 16000 samples and two passes of 90 frames (7200 each), the first has
        // 1600 samples of room; if it is found at 0, the second has the same 1600 left.
        at = passStart[p] + frames[p] * kFrame;
    }
    std::map<std::pair<uint32_t, uint32_t>, size_t> byUnit;
    for (size_t i = 0; i < r.unitRecords.size(); ++i) {
        const say::SayUnit &u = r.unitRecords[i];
        PlacedUnit pu;
        pu.record = u;
        pu.record.code = unitOf(u);
        // firstSample counts from the pass's own start, so the pass's place is added. A first pass
        // placed before sample 0 gives its leading units a negative start, which checks have to
        // test before casting to size_t.
        pu.start = passStart[u.pass] + static_cast<int64_t>(u.firstSample);
        const bool nextInPass = i + 1 < r.unitRecords.size() && r.unitRecords[i + 1].pass == u.pass;
        pu.end = nextInPass ? passStart[u.pass] + static_cast<int64_t>(r.unitRecords[i + 1].firstSample)
                            : passStart[u.pass] + frames[u.pass] * kFrame;
        byUnit[{u.pass, u.unit}] = s.units.size();
        s.units.push_back(pu);
    }
    for (const say::SayFrame &f : r.frameRecords) {
        auto it = byUnit.find({f.pass, f.unit});
        // A frame whose unit has no record is left out here, though it still counted towards its
        // pass's length.
        if (it != byUnit.end())
            s.units[it->second].frames.push_back(f);
    }
    s.passStarts = passStart;
    // Has to come before r is moved into the result on the next line.
    s.x.assign(r.samples.begin(), r.samples.end());
    s.result = std::move(r);
    return s;
}

bool speak(const CheckOptions &o, const std::string &text, int32_t speed, std::optional<int32_t> pitch, Spoken *out,
           std::string *error)
{
    // Without a pitch value the option stays unset; that is how the neutral renderings are made.
    say::SayOptions so;
    so.data = o.data;
    so.text = text;
    so.role = o.role;
    so.speed = speed;
    so.pitch = pitch;
    say::SayResult r = say::say(so);
    if (!r.ok()) {
        *error = "navi-say failed on \"" + text + "\": " + r.message;
        return false;
    }
    // Everything after this counts in 5 ms frames of 80 samples, which holds only at 16 kHz.
    if (r.rate != static_cast<uint32_t>(kRate)) {
        *error = "\"" + text + "\" was spoken at " + std::to_string(r.rate) + " Hz, not 16000";
        return false;
    }
    *out = place(std::move(r));
    return true;
}

// The placed units the language compares, in order.
std::vector<const PlacedUnit *> syllableUnits(Language language, const Spoken &s)
{
    // The pointers refer into s.units, so s must outlive the list and its units must not change
    // meanwhile.
    std::vector<const PlacedUnit *> out;
    for (const PlacedUnit &u : s.units) {
        if (comparedUnit(language, u.record.code))
            out.push_back(&u);
    }
    return out;
}

bool hasEnglishUnits(const Spoken &s)
{
    for (const PlacedUnit &u : s.units) {
        if (isEnglishUnit(u.record.code))
            return true;
    }
    return false;
}

// ---- The front end's reading and espeak-ng's rendering ----------------------

struct Reading {
    // Syllable and word numbers run on through all sentences; merge renumbers them.
    vb::CapturedSentence sentence;  // the prompt's sentences as one
    // When the prompt's readingMatches is set, entry k belongs to the k-th unit that the function
    // syllableUnits returns for our speech.
    std::vector<size_t> syllableUnits;  // indexes of the compared units
};

Reading merge(Language language, std::vector<vb::CapturedSentence> sentences)
{
    Reading r;
    int words = 0;  // English words so far: each sentence's numbering starts again
    for (vb::CapturedSentence &s : sentences) {
        // Taken before this sentence's syllables are added. After a first sentence of 3 syllables,
        // the second's syllable 0 becomes 3 in the merged list.
        const int base = static_cast<int>(r.sentence.syllables.size());
        const int wordBase = words;
        // Sentences are parted by one pause unit, added only when neither side already has one;
        // nothing is added before the first unit.
        const bool pauseBefore = r.sentence.units.empty() || r.sentence.units.back().code == vb::kPauseUnit ||
                                 (!s.units.empty() && s.units.front().code == vb::kPauseUnit);
        if (!pauseBefore) {
            vb::CapturedUnit pause;
            pause.code = vb::kPauseUnit;
            r.sentence.units.push_back(pause);
        }
        for (vb::CapturedSyllable syl : s.syllables) {
            // A negative number means the syllable belongs to no counted word and is kept as it
            // is. words follows the highest number so far plus one, which is where the next
            // sentence starts.
            if (syl.word >= 0) {
                syl.word += wordBase;
                words = std::max(words, syl.word + 1);
            }
            r.sentence.syllables.push_back(syl);
        }
        for (vb::CapturedUnit u : s.units) {
            // Negative for a unit without a syllable; adding base would tie it to a wrong one.
            if (u.syllable >= 0)
                u.syllable += base;
            r.sentence.units.push_back(u);
        }
        r.sentence.text = s.text;
    }
    for (size_t i = 0; i < r.sentence.units.size(); ++i) {
        if (comparedUnit(language, r.sentence.units[i].code))
            r.syllableUnits.push_back(i);
    }
    return r;
}

struct Rendering {
    // Until this is set the other fields may be partly filled or empty, so each user tests it
    // first. Prompts with Latin names are never rendered and keep false.
    bool ok = false;
    std::string why;
    vb::Utterance utt;
    std::vector<vb::MatchedUnit> matched;  // per captured unit
    std::vector<double> x;                 // 16 kHz
};

bool readWave16k(const std::string &path, std::vector<double> *x)
{
    std::vector<uint8_t> bytes;
    platform::WaveInfo info;
    if (platform::readWaveFile(path, &bytes, &info) != platform::WaveError::None || info.channels != 1 ||
        info.bitsPerSample != 16)
        return false;
    std::vector<double> in(info.frames);
    for (uint32_t i = 0; i < info.frames; ++i) {
        const uint8_t *p = bytes.data() + info.dataOffset + 2 * static_cast<size_t>(i);
        // Little-endian byte pairs joined as unsigned, then reinterpreted as signed: FF FF gives
        // -1, not 65535.
        in[i] = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
    *x = vb::resample(in, static_cast<int>(info.sampleRate), kRate);
    return true;
}

// espeak-ng's rendering of the reading: Mandarin as tone-numbered pinyin,
// English as phoneme input through the unit table (phones).
Rendering render(const CheckOptions &o, const vb::EnglishPhones *phones, const Reading &reading,
                 const std::string &work, size_t index)
{
    Rendering r;
    // The index keeps the prompts' files apart in the shared work folder.
    const std::string base = (fs::path(work) / ("p" + std::to_string(index))).string();
    const std::string text =
        phones != nullptr ? vb::englishAlignerText(reading.sentence, *phones) : vb::alignerText(reading.sentence);
    if (text.empty()) {
        r.why = "a unit has no espeak-ng phoneme";
        return r;
    }
    // The aligner gets the voice, the text and the two files to write. Each argument goes through
    // quote because the command runs in a shell, and its output is discarded so that it does not
    // mix with the report.
    const std::string cmd = quote(o.aligner) + " " + quote(o.espeakVoice) + " " + quote(text) + " " +
                            quote(base + ".wav") + " " + quote(base + ".times") + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        r.why = "the aligner failed";
        return r;
    }
    // phones doubles as the language switch: null means Mandarin, whose analysis wants the initial
    // and final of each syllable, while English wants the unit codes in order, pauses included.
    if (phones != nullptr) {
        std::vector<uint8_t> units;
        for (const vb::CapturedUnit &u : reading.sentence.units)
            units.push_back(u.code);
        if (!vb::analyseEnglish(base + ".wav", base + ".times", units, *phones, {}, &r.utt, &r.why))
            return r;
    } else {
        std::vector<vb::SyllableUnits> syllables;
        for (const vb::CapturedSyllable &s : reading.sentence.syllables)
            syllables.push_back({s.initial, s.final_});
        if (!vb::analyseMandarin(base + ".wav", base + ".times", syllables, {}, &r.utt, &r.why))
            return r;
    }
    size_t pausesWithout = 0;
    // Gives one entry per captured unit, which is why matched can be indexed with the same unit
    // indexes as the reading.
    if (!vb::matchUnits(reading.sentence, r.utt.units, &r.matched, &pausesWithout)) {
        r.why = "espeak-ng's units differ";
        return r;
    }
    if (!readWave16k(base + ".wav", &r.x)) {
        r.why = "espeak-ng's wave file is unreadable";
        return r;
    }
    r.ok = true;
    return r;
}

// ---- The prompts' state through the run ----------------------------------

struct Prompt {
    // One text with everything learnt about it. runChecks fills it in order: neutral and latin
    // first, then the reading, then espeak, then copy; the checks only read it.
    std::string text;
    Spoken neutral;
    Reading reading;
    // Guards comparisons by index: only when it is set do our k-th compared unit and the reading's
    // k-th stand for the same sound. Stays false when no check needs the reading.
    bool readingMatches = false;  // our compared units are the reading's
    bool latin = false;           // a Chinese prompt with English units (Latin names)
    Rendering espeak;
    // espeak-ng's analysed frames through our generator (empty when no copy
    // synthesiser is given or no check uses it).
    std::vector<double> copy;
};

// Counts cases that pass out of those tried. A case left out is not added and does not lower the
// share, while add(false) does.
struct Counter {
    size_t good = 0, all = 0;
    void add(bool ok)
    {
        ++all;
        good += ok ? 1 : 0;
    }
    double share() const { return all > 0 ? 100.0 * static_cast<double>(good) / static_cast<double>(all) : 0.0; }
};

CheckLine shareLine(const std::string &name, const Counter &c, double threshold, const std::string &what)
{
    CheckLine l;
    l.name = name;
    l.figure = c.share();
    l.unit = "%";
    l.relation = ">=";
    l.threshold = threshold;
    // A check that found nothing to measure fails instead of passing at 0 of 0. The 1e-9 lets 17
    // of 20 meet a threshold of 85 whatever the rounding.
    l.pass = c.all > 0 && l.figure >= threshold - 1e-9;
    l.detail = std::to_string(c.good) + " of " + std::to_string(c.all) + " " + what;
    return l;
}

// The tone code of a reading's syllable as a Mandarin tone 1..5.
int toneOf(uint8_t tone)
{
    const int base = static_cast<int>(SY_CN_TONE_1), alt = static_cast<int>(SY_CN_TONE_ALT);
    // Codes from base + alt upwards are the alternate forms and are folded back onto the plain
    // tones. What still lies outside tone 1 to neutral gives 0, which the tone checks pass over.
    const int t = tone >= base + alt ? tone - alt : tone;
    return t >= base && t <= static_cast<int>(SY_CN_TONE_NEUTRAL) ? t - base + 1 : 0;
}

// Voiced RMS of a prompt: the frames the tracker calls voiced.
double voicedRms(const std::vector<double> &x)
{
    const std::vector<vb::FramePitch> p = vb::trackPitch(x);
    double sum = 0.0;
    size_t n = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        if (!p[k].voiced)
            continue;
        // n grows with i, so it counts the samples of voiced frames only, and the mean is taken
        // over the pooled samples rather than over frame levels.
        for (size_t i = k * kFrame; i < std::min(x.size(), (k + 1) * kFrame); ++i, ++n)
            sum += x[i] * x[i];
    }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// The unit's middle third of frames, as sample positions [from, to) and the
// mean aim (Hz) over it; false unless every frame of the unit is voiced and
// there are 8 or more.
bool voicedMiddle(const PlacedUnit &u, int64_t *from, int64_t *to, double *aim)
{
    const int64_t n = static_cast<int64_t>(u.frames.size());
    // Shorter units leave too few frames in the middle third for a steady measurement.
    if (n < kMinVoicedFrames)
        return false;
    for (const say::SayFrame &f : u.frames) {
        if (f.voiced == 0 || f.pitchAim <= 0)
            return false;
    }
    // 8 frames give [2, 6) and 10 give [3, 7). The remainder goes to the middle, which keeps the
    // pitch glides at the unit's edges out of the figure.
    const int64_t a = n / 3, b = n - n / 3;
    double sum = 0.0;
    // Aims are stored in sixteenths of a hertz: 3200 is 200 Hz.
    for (int64_t k = a; k < b; ++k)
        sum += u.frames[static_cast<size_t>(k)].pitchAim / 16.0;
    *aim = sum / static_cast<double>(b - a);
    *from = u.start + a * kFrame;
    *to = u.start + b * kFrame;
    // A middle starting before the first sample cannot be measured. The outputs are already
    // written by then, so callers go by the return value.
    return *from >= 0;
}

}  // namespace

std::vector<int64_t> locatePasses(const say::SayResult &result)
{
    // place takes its argument over, and these four fields are the ones that matter for placing,
    // so only they are copied.
    say::SayResult copy;
    copy.samples = result.samples;
    copy.rate = result.rate;
    copy.unitRecords = result.unitRecords;
    copy.frameRecords = result.frameRecords;
    return place(std::move(copy)).passStarts;
}

std::string formatLine(const CheckLine &l)
{
    // A skipped line has no figure or threshold to print, only the reason in detail.
    if (l.skipped)
        return l.name + " SKIPPED (" + l.detail + ")";
    char figure[64], threshold[64];
    std::snprintf(figure, sizeof figure, "%.2f", l.figure);
    std::snprintf(threshold, sizeof threshold, "%.2f", l.threshold);
    std::string s = l.name + " " + figure + l.unit + " " + l.relation + " " + threshold + l.unit + " " +
                    (l.pass ? "PASS" : "FAIL");
    if (!l.detail.empty())
        s += " (" + l.detail + ")";
    return s;
}

const std::vector<std::string> &checkNames() { return kNames; }

uint32_t unitOf(const say::SayUnit &u)
{
    // Records of the Latin model may carry a phone number instead of a unit code. A code below the
    // English units, or the phone pause, is taken as one and mapped; any other is a unit code
    // already. Code comparing units has to go through here, or a phone number would pass for a
    // Mandarin unit.
    if (u.model == SY_MODEL_LATIN && (u.code < SY_UNIT_FIRST_ENGLISH || u.code == SY_EN_PHONE_PAUSE))
        return syUnit_MapEnPhone(u.code);
    return u.code;
}

bool comparedUnit(Language language, uint32_t code)
{
    // For Chinese this is the range from the first initial to the last final. Pauses and the other
    // codes outside the range are ignored on both sides of a comparison.
    return language == Language::English ? isEnglishUnit(code)
                                         : code >= SY_UNIT_FIRST_INITIAL && code <= SY_UNIT_LAST_FINAL;
}

bool tieUnits(Language language, const std::vector<say::SayUnit> &ours, const vb::CapturedSentence &reading,
              std::vector<size_t> *readingIndex)
{
    // First the reading's compared units, then a walk through ours that must meet the same codes
    // in the same order. Uncompared units on either side do not matter: a pause present on one
    // side only still ties.
    std::vector<size_t> theirs;
    for (size_t i = 0; i < reading.units.size(); ++i) {
        if (comparedUnit(language, reading.units[i].code))
            theirs.push_back(i);
    }
    size_t k = 0;
    for (const say::SayUnit &u : ours) {
        const uint32_t code = unitOf(u);
        if (!comparedUnit(language, code))
            continue;
        if (k >= theirs.size() || reading.units[theirs[k]].code != code)
            return false;
        ++k;
    }
    // Units of the reading left over mean ours ended early, so that is no tie either. Two lists
    // without a compared unit do tie.
    if (k != theirs.size())
        return false;
    if (readingIndex != nullptr)
        *readingIndex = theirs;
    return true;
}

size_t recordSyllables(const std::vector<say::SayUnit> &units)
{
    // A syllable is identified by pass and number together, as each pass may use the same numbers:
    // syllable 0 in passes 0 and 1 counts twice. Its several units count once, and 255 marks a
    // unit without a syllable.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (const say::SayUnit &u : units) {
        if (u.code >= SY_UNIT_FIRST_INITIAL && u.code <= say::kLastUnitCode && u.syllable != 255)
            seen.insert({u.pass, u.syllable});
    }
    return seen.size();
}

bool readTexts(const std::string &path, std::vector<std::string> *texts, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    texts->clear();
    std::string line;
    while (std::getline(in, line)) {
        // Trailing blanks and the carriage return of a DOS line ending go first, so a line holding
        // only those counts as empty. A # starts a comment only as the very first character.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        texts->push_back(line);
    }
    if (texts->empty()) {
        *error = path + " holds no text";
        return false;
    }
    return true;
}

bool runChecks(const CheckOptions &o, std::vector<CheckLine> *lines, std::string *error)
{
    // Lines come out in the fixed order of the sections below, not in the order asked for. A check
    // that fails only clears its line's pass; false is returned when the run itself cannot go on,
    // and lines may then already hold some results.
    lines->clear();
    // An empty selection means every check.
    auto wanted = [&](const std::string &name) { return o.only.empty() || o.only.count(name) != 0; };
    auto note = [&](const std::string &s) {
        if (o.progress)
            o.progress(s);
    };
    for (const std::string &name : o.only) {
        if (std::find(kNames.begin(), kNames.end(), name) == kNames.end()) {
            *error = "unknown check " + name;
            return false;
        }
    }
    std::vector<std::string> texts;
    if (!readTexts(o.texts, &texts, error))
        return false;
    // Everything below is prepared only for the checks asked for: the aligner for two of them, the
    // front end's reading for those two and for tones, rhythm and consonants.
    const bool needEspeak = wanted("spectrum") || wanted("rhythm-espeak");
    const bool english = o.language == Language::English;
    const bool needReading = needEspeak || (!english && (wanted("tone-rise") || wanted("tone-fall"))) ||
                             wanted("rhythm") || wanted("level-consonant");
    // Tested before anything is spoken, so a missing aligner stops the run at once instead of
    // after all prompts have been rendered.
    if (needEspeak && (o.aligner.empty() || access(o.aligner.c_str(), X_OK) != 0)) {
        *error = "the aligner " + o.aligner + " is not there (espeak-ng missing when building?)";
        return false;
    }
    // The pitch scaling and duration checks speak again at each setting, so they use only the
    // first prompts.
    const size_t subset = std::min(o.subset, texts.size());
    const Language lang = o.language;
    vb::EnglishPhones phones;
    if (english && needEspeak && !vb::readEnglishPhones(o.phones, &phones, error))
        return false;

    // Our rendering of every prompt at the neutral settings.
    std::vector<Prompt> prompts(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        prompts[i].text = texts[i];
        if (!speak(o, texts[i], 0, std::nullopt, &prompts[i].neutral, error))
            return false;
        // Only a Chinese run can set this; in an English run English units are the normal case.
        prompts[i].latin = !english && hasEnglishUnits(prompts[i].neutral);
    }
    note("spoken " + std::to_string(texts.size()) + " prompts");

    // The front end's reading, and espeak-ng's rendering of it.
    std::unique_ptr<vb::Capture> capture;
    if (needReading) {
        vb::CaptureOptions co;
        co.manifest = o.manifest;
        co.pairs = {vb::QuestionPair{0, 0}};  // the answers are not needed here
        co.english = english;
        capture = vb::Capture::open(co, error);
        if (!capture)
            return false;
        // takeSentences follows each speak, so that what it returns belongs to this prompt alone.
        for (Prompt &p : prompts) {
            if (!capture->speak(p.text, error))
                return false;
            p.reading = merge(lang, capture->takeSentences());
            // Latin names inside Chinese: the reading does not hold their
            // English units, so the prompt ties to nothing.
            p.readingMatches = !p.latin && tieUnits(lang, p.neutral.result.unitRecords, p.reading.sentence, nullptr);
        }
    }
    std::string work;
    if (needEspeak) {
        char pattern[] = "/tmp/voicecheck-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            *error = "cannot make a temporary folder";
            return false;
        }
        // mkdtemp replaced the X's in pattern with the folder's real name.
        work = pattern;
        for (size_t i = 0; i < prompts.size(); ++i)
            if (!prompts[i].latin)
                prompts[i].espeak = render(o, english ? &phones : nullptr, prompts[i].reading, work, i);
        // The analysis and the samples are in memory by now, so the files can go. The error code
        // keeps a failed removal from throwing and ending the run.
        std::error_code ec;
        fs::remove_all(work, ec);
        note("espeak-ng rendered the prompts");
        // Once per prompt, for the spectrum's and the rhythm's ceilings.
        if (o.copySynthesis) {
            for (Prompt &p : prompts)
                if (p.espeak.ok && (wanted("rhythm") || (wanted("spectrum") && p.readingMatches)))
                    p.copy = o.copySynthesis(p.espeak.utt);
        }
    }
    // For the detail text of the spectrum check. Prompts with Latin names are in all three counts,
    // as they are neither tied nor rendered.
    size_t unmatched = 0, espeakFailed = 0, latinPrompts = 0;
    for (const Prompt &p : prompts) {
        latinPrompts += p.latin ? 1 : 0;
        unmatched += needReading && !p.readingMatches ? 1 : 0;
        espeakFailed += needEspeak && !p.espeak.ok ? 1 : 0;
    }

    // ---- Pitch against the aim, and the range ----
    std::vector<double> aims;
    // The median over every voiced frame of all prompts serves as the voice's usual pitch; it sets
    // the tracker's search limits and the band of pitch-range.
    for (const Prompt &p : prompts) {
        for (const PlacedUnit &u : p.neutral.units) {
            for (const say::SayFrame &f : u.frames) {
                if (f.voiced != 0 && f.pitchAim > 0)
                    aims.push_back(f.pitchAim / 16.0);
            }
        }
    }
    const double medianAim = median(aims);
    if (wanted("pitch-aim") || wanted("pitch-range")) {
        Counter near, inside;
        double worst = 0.0;
        vb::PitchOptions po;
        // The tracker searches well beyond the expected pitch, so that a wrong pitch is measured
        // as wrong instead of being kept out: a median aim of 200 Hz gives 80 to 500 Hz.
        po.minHz = std::max(40.0, medianAim / 2.5);
        po.maxHz = std::max(450.0, medianAim * 2.5);
        for (const Prompt &p : prompts) {
            for (const PlacedUnit &u : p.neutral.units) {
                int64_t from = 0, to = 0;
                double aim = 0.0;
                if (!voicedMiddle(u, &from, &to, &aim))
                    continue;
                const double f0 = medianF0(p.neutral.x, static_cast<size_t>(from), static_cast<size_t>(to), po);
                // No F0 in a unit meant to be voiced counts as 100 % off, and as outside the range
                // below.
                const double off = f0 > 0 ? std::fabs(f0 / aim - 1.0) : 1.0;
                worst = std::max(worst, off);
                near.add(off <= 0.06);
                // An octave either way of the median aim: 100 to 400 Hz for 200 Hz.
                inside.add(f0 >= medianAim / 2.0 && f0 <= medianAim * 2.0);
            }
        }
        if (wanted("pitch-aim")) {
            CheckLine l = shareLine("pitch-aim", near, 100.0, "voiced units of 40 ms or more within 6 % of the aim");
            char b[64];
            std::snprintf(b, sizeof b, "; worst %.1f %%", 100.0 * worst);
            l.detail += b;
            lines->push_back(l);
        }
        if (wanted("pitch-range")) {
            CheckLine l = shareLine("pitch-range", inside, 100.0, "inside");
            char b[96];
            std::snprintf(b, sizeof b, " %.0f..%.0f Hz", medianAim / 2.0, medianAim * 2.0);
            l.detail += b;
            lines->push_back(l);
        }
    }

    // ---- Pitch scaling ----
    for (const auto &[name, value] : {std::pair<const char *, int32_t>{"pitch-high", kPitchHigh},
                                      std::pair<const char *, int32_t>{"pitch-low", kPitchLow}}) {
        if (!wanted(name))
            continue;
        // Taken from the engine's own scaling function, so the check follows a change of that
        // scale without a new threshold.
        const double expected =
            static_cast<double>(syScale_Pitch(value)) / static_cast<double>(syScale_Pitch(0));
        std::vector<double> ratios;
        vb::PitchOptions po;
        // The search limits move with the scaled pitch. With a median aim of 200 Hz and a ratio of
        // 1.5, voices lie around 300 Hz and the search covers 120 to 750 Hz; the neutral limits
        // would cut off high units.
        po.minHz = std::max(30.0, medianAim * expected / 2.5);
        po.maxHz = std::max(450.0, medianAim * expected * 2.5);
        vb::PitchOptions base;
        base.minHz = std::max(40.0, medianAim / 2.5);
        base.maxHz = std::max(450.0, medianAim * 2.5);
        for (size_t i = 0; i < subset; ++i) {
            Spoken s;
            if (!speak(o, prompts[i].text, 0, value, &s, error))
                return false;
            const std::vector<const PlacedUnit *> a = syllableUnits(lang, prompts[i].neutral), b = syllableUnits(lang, s);
            // Units are paired by position, so a rendering with another number of them cannot be
            // compared and adds no ratios.
            if (a.size() != b.size())
                continue;
            for (size_t k = 0; k < a.size(); ++k) {
                int64_t af = 0, at = 0, bf = 0, bt = 0;
                double aimA = 0, aimB = 0;
                // Both renderings must have a fully voiced middle, otherwise the ratio would
                // compare different parts of the sound.
                if (!voicedMiddle(*a[k], &af, &at, &aimA) || !voicedMiddle(*b[k], &bf, &bt, &aimB))
                    continue;
                const double fa = medianF0(prompts[i].neutral.x, static_cast<size_t>(af), static_cast<size_t>(at), base);
                const double fb = medianF0(s.x, static_cast<size_t>(bf), static_cast<size_t>(bt), po);
                if (fa > 0 && fb > 0)
                    ratios.push_back(fb / fa);
            }
        }
        CheckLine l;
        l.name = name;
        l.figure = median(ratios);
        l.relation = "within 5 % of";
        l.threshold = expected;
        // Fails without a single ratio, as median would give 0 then.
        l.pass = !ratios.empty() && std::fabs(l.figure / expected - 1.0) <= 0.05;
        l.detail = "median F0 ratio of " + std::to_string(ratios.size()) + " voiced units over " +
                   std::to_string(subset) + " prompts";
        lines->push_back(l);
    }

    // ---- Tones ----
    if (english) {
        for (const char *name : {"tone-rise", "tone-fall"}) {
            if (!wanted(name))
                continue;
            CheckLine l;
            l.name = name;
            l.skipped = true;
            // Marked as passed so that the overall result does not depend on a skipped check.
            l.pass = true;
            l.detail = "English has no lexical tones";
            lines->push_back(l);
        }
    } else if (wanted("tone-rise") || wanted("tone-fall")) {
        Counter rise, fall, riseEspeak, fallEspeak;
        for (const Prompt &p : prompts) {
            // Without a tie, index k would pair our units with the wrong syllables and their
            // tones.
            if (!p.readingMatches)
                continue;
            const std::vector<const PlacedUnit *> ours = syllableUnits(lang, p.neutral);
            for (size_t k = 0; k < ours.size(); ++k) {
                const size_t ci = p.reading.syllableUnits[k];
                const vb::CapturedUnit &cu = p.reading.sentence.units[ci];
                if (!isFinal(cu.code) || cu.syllable < 0)
                    continue;
                const int tone = toneOf(p.reading.sentence.syllables[static_cast<size_t>(cu.syllable)].tone);
                if (tone != 2 && tone != 4)
                    continue;
                const PlacedUnit &u = *ours[k];
                // The movement compares the last third of the final with the first. A start before
                // the samples gives 0, and so does a third without voiced frames. Both tests below
                // refuse 0, so such a final counts against its tone.
                const double m = u.start >= 0 ? f0Movement(p.neutral.x, static_cast<size_t>(u.start),
                                                           static_cast<size_t>(std::max(u.start, u.end)))
                                              : 0.0;
                (tone == 2 ? rise : fall).add(tone == 2 ? m > 1.0 : (m > 0.0 && m < 1.0));
                // The same test on espeak-ng's speech, printed for comparison only; it does not
                // decide the check. Its frame numbers become sample positions through kFrame.
                if (p.espeak.ok) {
                    const vb::MatchedUnit &mu = p.espeak.matched[ci];
                    const double e = mu.endFrame > mu.firstFrame
                                         ? f0Movement(p.espeak.x, static_cast<size_t>(mu.firstFrame) * kFrame,
                                                      static_cast<size_t>(mu.endFrame) * kFrame)
                                         : 0.0;
                    (tone == 2 ? riseEspeak : fallEspeak).add(tone == 2 ? e > 1.0 : (e > 0.0 && e < 1.0));
                }
            }
        }
        if (wanted("tone-rise")) {
            CheckLine l = shareLine("tone-rise", rise, 85.0, "tone-2 finals rise");
            l.detail += "; espeak-ng " + percent(static_cast<double>(riseEspeak.good), static_cast<double>(riseEspeak.all)) +
                        " %";
            lines->push_back(l);
        }
        if (wanted("tone-fall")) {
            CheckLine l = shareLine("tone-fall", fall, 85.0, "tone-4 finals fall");
            l.detail += "; espeak-ng " + percent(static_cast<double>(fallEspeak.good), static_cast<double>(fallEspeak.all)) +
                        " %";
            lines->push_back(l);
        }
    }

    // ---- Durations ----
    if (wanted("durations") || wanted("duration-totals")) {
        Counter units;
        std::string firstBad;
        std::vector<std::pair<int32_t, int64_t>> totals;
        // Both duration checks come from this one pass over the speeds, since each needs all the
        // renderings.
        for (int32_t speed : kSpeeds) {
            int64_t total = 0;
            for (size_t i = 0; i < subset; ++i) {
                Spoken s;
                if (speed == 0) {
                    s = prompts[i].neutral;
                } else if (!speak(o, prompts[i].text, speed, std::nullopt, &s, error)) {
                    return false;
                }
                total += static_cast<int64_t>(s.result.samples.size());
                for (const PlacedUnit &u : s.units) {
                    // The edges are no spoken units (the utterance's first
                    // lays only its last state).
                    if (u.record.code < SY_UNIT_FIRST_INITIAL || u.record.code > SY_UNIT_PAUSE)
                        continue;
                    double sum = 0.0;
                    bool statesOk = true;
                    for (int j = 0; j < 5; ++j) {
                        const double want = u.record.durations[j] / kDurationUnitsPerFrame;
                        sum += want;
                        int64_t have = 0;
                        // Counts the frames laid for state j and allows one frame of rounding:
                        // 1250 units want 2.5 frames, so 2 or 3 pass.
                        for (const say::SayFrame &f : u.frames)
                            have += f.state == j ? 1 : 0;
                        statesOk = statesOk && std::fabs(static_cast<double>(have) - want) <= 1.0 + 1e-9;
                    }
                    const double span = static_cast<double>(u.end - u.start) / static_cast<double>(kFrame);
                    // Five states, each up to one frame off, may add up to five frames over the
                    // whole unit.
                    const bool ok = statesOk && std::fabs(span - sum) <= 5.0 + 1e-9;
                    units.add(ok);
                    // Only the first unit that is off is described, which keeps the line short
                    // when a speed goes wrong throughout.
                    if (!ok && firstBad.empty()) {
                        char b[160];
                        std::snprintf(b, sizeof b, "; first off: speed %d unit code %u spans %.1f frames for %.2f",
                                      speed, u.record.code, span, sum);
                        firstBad = b;
                    }
                }
            }
            totals.emplace_back(speed, total);
        }
        if (wanted("durations")) {
            CheckLine l = shareLine("durations", units, 100.0, "units (pauses, initials, finals) at 4 speeds");
            l.detail += firstBad;
            lines->push_back(l);
        }
        if (wanted("duration-totals")) {
            int64_t base = 0;
            // Found in a loop of its own because the speeds before 0 need the base as well.
            for (const auto &[speed, total] : totals)
                base = speed == 0 ? total : base;
            // Held as a double so that the factor below is a real quotient and not an integer
            // division.
            const double neutral = syScale_Speed(1024, 0);
            double worst = 0.0;
            std::string detail;
            for (const auto &[speed, total] : totals) {
                const double factor = syScale_Speed(1024, speed) / neutral;
                const double ratio = base > 0 ? static_cast<double>(total) / static_cast<double>(base) : 0.0;
                // With a factor of 0.5, a total of 0.51 times the base is 2 % off, just at the
                // limit.
                worst = std::max(worst, std::fabs(ratio / factor - 1.0));
                char b[96];
                std::snprintf(b, sizeof b, "%s%d: %.4f for %.4f", detail.empty() ? "" : ", ", speed, ratio, factor);
                detail += b;
            }
            CheckLine l;
            l.name = "duration-totals";
            l.figure = 100.0 * worst;
            l.unit = "%";
            l.relation = "<=";
            l.threshold = 2.0;
            l.pass = base > 0 && l.figure <= 2.0 + 1e-9;
            l.detail = "worst departure from the speed factor over " + std::to_string(subset) + " prompts; " + detail;
            lines->push_back(l);
        }
    }

    // ---- Spectrum ----
    if (wanted("spectrum")) {
        Counter close, copyClose;
        std::vector<double> f1Off, f2Off;
        size_t noFormants = 0;
        for (const Prompt &p : prompts) {
            // Both are needed: the tie for our unit's index, the rendering for the sound to
            // compare it with.
            if (!p.readingMatches || !p.espeak.ok)
                continue;
            const std::vector<const PlacedUnit *> ours = syllableUnits(lang, p.neutral);
            const std::vector<double> &copy = p.copy;
            for (size_t k = 0; k < ours.size(); ++k) {
                const size_t ci = p.reading.syllableUnits[k];
                if (!isVowelUnit(lang, p.reading.sentence.units[ci].code))
                    continue;
                const vb::MatchedUnit &mu = p.espeak.matched[ci];
                const PlacedUnit &u = *ours[k];
                // A vowel without a stretch on either side counts as a miss, not as left out, so a
                // vowel that was dropped lowers the share.
                if (mu.endFrame <= mu.firstFrame || u.end <= u.start || u.start < 0) {
                    close.add(false);
                    continue;
                }
                // The middle of the matched frames in samples: frames 10 to 20 give 30 x 80 / 2 =
                // 1200.
                const size_t espeakCentre = static_cast<size_t>(mu.firstFrame + mu.endFrame) * kFrame / 2;
                const size_t ourCentre = static_cast<size_t>(u.start + u.end) / 2;
                double e1 = 0, e2 = 0, a1 = 0, a2 = 0;
                if (!firstFormants(p.espeak.x, espeakCentre, kFormantHalf, &e1, &e2) ||
                    !firstFormants(p.neutral.x, ourCentre, kFormantHalf, &a1, &a2)) {
                    ++noFormants;
                    close.add(false);
                    continue;
                }
                f1Off.push_back(std::fabs(a1 / e1 - 1.0));
                f2Off.push_back(std::fabs(a2 / e2 - 1.0));
                // Both formants have to fit. Against 500 and 1500 Hz, 560 and 1600 pass at 12 and
                // 6.7 %, while 500 and 1660 fail on F2 at 10.7 %.
                close.add(std::fabs(a1 / e1 - 1.0) <= 0.15 && std::fabs(a2 / e2 - 1.0) <= 0.10);
                double c1 = 0, c2 = 0;
                if (!copy.empty())
                    copyClose.add(firstFormants(copy, espeakCentre, kFormantHalf, &c1, &c2) &&
                                  std::fabs(c1 / e1 - 1.0) <= 0.15 && std::fabs(c2 / e2 - 1.0) <= 0.10);
            }
        }
        CheckLine l = shareLine("spectrum", close, 85.0,
                                std::string(english ? "vowels" : "finals") +
                                    " with F1 within 15 % and F2 within 10 % of espeak-ng");
        char b[160];
        std::snprintf(b, sizeof b, "; median F1 off %.1f %%, F2 off %.1f %%; %zu without two formants",
                      100.0 * median(f1Off), 100.0 * median(f2Off), noFormants);
        l.detail += b;
        l.detail += o.copySynthesis ? "; copy synthesis " + percent(static_cast<double>(copyClose.good),
                                                                     static_cast<double>(copyClose.all)) +
                                          " % of " + std::to_string(copyClose.all)
                                    : std::string("; copy synthesis not measured");
        l.detail += "; prompts left out: " + std::to_string(unmatched) + " unmatched, " +
                    std::to_string(espeakFailed) + " without espeak-ng";
        if (latinPrompts > 0)
            l.detail += " (" + std::to_string(latinPrompts) + " with Latin names)";
        for (size_t i = 0; i < prompts.size(); ++i) {
            // Prompts with Latin names were not rendered on purpose, so they are not given as the
            // first failure.
            if (!prompts[i].latin && !prompts[i].espeak.ok) {
                l.detail += "; first without espeak-ng: #" + std::to_string(i + 1) + " " + prompts[i].espeak.why;
                break;
            }
        }
        lines->push_back(l);
    }

    // ---- Rhythm ----
    if (wanted("rhythm") || wanted("rhythm-espeak")) {
        Counter ours, theirs, copies;
        std::string oursList, theirsList;
        for (size_t i = 0; i < prompts.size(); ++i) {
            const Prompt &p = prompts[i];
            const std::string which = " #" + std::to_string(i + 1) + " ";
            // Latin names inside Chinese, and English prompts read otherwise
            // than the English processor reads them (XiaoYan reads numbers in
            // Chinese): the syllables the back end spoke.
            const bool own = p.latin || (english && !p.readingMatches);
            const size_t syllables =
                own ? recordSyllables(p.neutral.result.unitRecords) : p.reading.sentence.syllables.size();
            // Nothing to compare the peaks with. Such prompts are left out of the count.
            if (syllables == 0)
                continue;
            const size_t a = energyPeaks(energyEnvelope(p.neutral.x, kRate)).size();
            // Judged even when the reading does not tie, since only the number of syllables
            // matters here.
            ours.add(peaksFitSyllables(a, syllables));
            // espeak-ng speaks the reading: its syllables.
            const size_t read = p.reading.sentence.syllables.size();
            // Independent of the syllable count used for our speech, which may come from the
            // records: espeak-ng is always measured against the reading.
            const bool rendered = p.espeak.ok && read > 0;
            const size_t e = rendered ? energyPeaks(energyEnvelope(p.espeak.x, kRate)).size() : 0;
            // The length is tested before adding, so the list stops growing soon after 200
            // characters while the count goes on.
            if (!peaksFitSyllables(a, syllables) && oursList.size() < 200) {
                oursList += which + std::to_string(a) + "/" + std::to_string(syllables);
                if (rendered && !own)
                    oursList += " (espeak-ng " + std::to_string(e) + ")";
            }
            if (rendered) {
                theirs.add(peaksFitSyllables(e, read));
                if (!peaksFitSyllables(e, read) && theirsList.size() < 200)
                    theirsList += which + std::to_string(e) + "/" + std::to_string(read);
                // The ceiling of a voice learnt from espeak-ng's speech.
                if (!p.copy.empty())
                    copies.add(peaksFitSyllables(energyPeaks(energyEnvelope(p.copy, kRate)).size(), read));
            }
        }
        if (wanted("rhythm")) {
            CheckLine l = shareLine("rhythm", ours, 100.0, "prompts whose peaks fit their syllables");
            if (copies.all > 0)
                l.detail += "; copy synthesis " +
                            percent(static_cast<double>(copies.good), static_cast<double>(copies.all)) + " % of " +
                            std::to_string(copies.all);
            if (!oursList.empty())
                l.detail += "; off (prompt peaks/syllables):" + oursList;
            lines->push_back(l);
        }
        if (wanted("rhythm-espeak")) {
            CheckLine l = shareLine("rhythm-espeak", theirs, 100.0, "espeak-ng renderings whose peaks fit");
            if (!theirsList.empty())
                l.detail += "; off (prompt peaks/syllables):" + theirsList;
            lines->push_back(l);
        }
    }

    // ---- Level ----
    if (wanted("level-clip")) {
        size_t clipped = 0, all = 0;
        for (const Prompt &p : prompts) {
            for (int16_t v : p.neutral.result.samples) {
                ++all;
                // Both ends of the range count, and one such sample is enough to fail the check.
                clipped += v >= kClipLevel || v <= -kClipLevel ? 1 : 0;
            }
        }
        CheckLine l;
        l.name = "level-clip";
        l.figure = static_cast<double>(clipped);
        l.relation = "<=";
        l.threshold = 0;
        l.pass = clipped == 0;
        l.detail = "samples at +-32760 of " + std::to_string(all);
        lines->push_back(l);
    }
    if (wanted("level-balance")) {
        std::vector<double> db;
        for (const Prompt &p : prompts)
            db.push_back(dbfs(voicedRms(p.neutral.x)));
        double mean = 0.0;
        // A mean of decibel values, so each prompt weighs the same whatever its loudness or
        // length. A prompt without voiced frames enters at -200 dB and fails the check by itself.
        for (double d : db)
            mean += d / static_cast<double>(db.size());
        double worst = 0.0;
        for (double d : db)
            worst = std::max(worst, std::fabs(d - mean));
        CheckLine l;
        l.name = "level-balance";
        l.figure = worst;
        l.unit = " dB";
        l.relation = "<=";
        l.threshold = 3.0;
        l.pass = l.figure <= 3.0;
        char b[96];
        std::snprintf(b, sizeof b, "largest departure from the mean voiced level %.1f dBFS", mean);
        l.detail = b;
        lines->push_back(l);
    }
    if (wanted("level-lead")) {
        // leadingQuiet moves in blocks of 80 samples, so the figure goes in steps of 5 ms: a
        // prompt whose first loud block starts at sample 480 has 30 ms and still passes. A prompt
        // that never reaches the level counts with its whole length.
        double worst = 0.0;
        for (const Prompt &p : prompts)
            worst = std::max(worst, 1000.0 * static_cast<double>(leadingQuiet(p.neutral.result.samples, kRate)) / kRate);
        CheckLine l;
        l.name = "level-lead";
        l.figure = worst;
        l.unit = " ms";
        l.relation = "<=";
        l.threshold = 30.0;
        l.pass = worst <= 30.0;
        l.detail = "longest leading stretch under -50 dBFS";
        lines->push_back(l);
    }
    if (wanted("level-consonant")) {
        Counter kept;
        std::string detail;
        const ConsonantText *const first = english ? std::begin(kEnglishConsonantTexts) : std::begin(kConsonantTexts);
        const ConsonantText *const last = english ? std::end(kEnglishConsonantTexts) : std::end(kConsonantTexts);
        for (const ConsonantText *t = first; t != last; ++t) {
            Spoken s;
            if (!speak(o, t->text, 0, std::nullopt, &s, error))
                return false;
            const std::vector<const PlacedUnit *> units = syllableUnits(lang, s);
            // The first compared unit must be the expected sound and must lie within the samples;
            // a start below 0 means that part of it was left out. Only then is its level measured,
            // otherwise the line shows -200 dBFS.
            bool ok = !units.empty() && units[0]->record.code == t->unit && units[0]->start >= 0 &&
                      units[0]->end > units[0]->start;
            double level = -200.0;
            if (ok) {
                const std::vector<int16_t> &x = s.result.samples;
                const size_t a = static_cast<size_t>(units[0]->start);
                const size_t b = std::min(x.size(), static_cast<size_t>(units[0]->end));
                double sum = 0.0;
                for (size_t i = a; i < b; ++i)
                    sum += static_cast<double>(x[i]) * x[i];
                level = b > a ? dbfs(std::sqrt(sum / static_cast<double>(b - a))) : -200.0;
                // The same -50 dBFS that ends the leading quiet in level-lead.
                ok = level >= -50.0;
            }
            kept.add(ok);
            char b[96];
            std::snprintf(b, sizeof b, "%s%s %.1f dBFS", detail.empty() ? "" : ", ", t->text, level);
            detail += b;
        }
        CheckLine l = shareLine("level-consonant", kept, 100.0, "first initials kept");
        l.detail += "; " + detail;
        lines->push_back(l);
    }
    if (wanted("level-fade")) {
        Counter faded;
        double worst = -1e9;
        int loudest = 0;  // before the fade: how much the fade had to act on
        for (const Prompt &p : prompts) {
            double excess = 0.0;
            const std::vector<int16_t> &x = p.neutral.result.samples;
            faded.add(endFades(x, &excess));
            worst = std::max(worst, excess);
            const size_t span = kFadeReference + kFadeLength;
            // Covers the 320 samples before the fade: of 1000 samples, 616 to 935. Comparing i +
            // kFadeLength with the size avoids a subtraction that would wrap on a short prompt.
            for (size_t i = x.size() > span ? x.size() - span : 0; i + kFadeLength < x.size(); ++i)
                loudest = std::max(loudest, std::abs(static_cast<int>(x[i])));
        }
        CheckLine l = shareLine("level-fade", faded, 100.0, "prompts end in the 64-sample fade");
        char b[128];
        std::snprintf(b, sizeof b, "; worst excess %.0f; largest sample of the %zu before a fade %d", worst,
                      kFadeReference, loudest);
        l.detail += b;
        lines->push_back(l);
    }
    return true;
}

bool describePrompt(const CheckOptions &o, const std::string &text, int32_t speed, std::string *out, std::string *error)
{
    // Uses the same speak and place as the checks, so the printed positions are the ones the
    // checks judge by.
    Spoken s;
    if (!speak(o, text, speed, std::nullopt, &s, error))
        return false;
    char b[256];
    // The first line overwrites out; everything after it is appended.
    std::snprintf(b, sizeof b, "samples %zu laid %lld units %zu frames %zu passes at", s.result.samples.size(),
                  static_cast<long long>(s.laid), s.units.size(), s.result.frameRecords.size());
    *out = b;
    for (int64_t p : s.passStarts)
        *out += " " + std::to_string(p);
    *out += "\n";
    for (const PlacedUnit &u : s.units) {
        double want = 0.0, aim = 0.0;
        size_t voicedFrames = 0;
        for (uint32_t d : u.record.durations)
            want += d / kDurationUnitsPerFrame;
        for (const say::SayFrame &f : u.frames) {
            // Unlike the middle aim, this average runs over all frames of the unit, unvoiced ones
            // included, so the two figures can differ widely in a partly voiced unit.
            voicedFrames += f.voiced != 0 ? 1 : 0;
            aim += f.pitchAim / 16.0;
        }
        int64_t from = 0, to = 0;
        double middleAim = 0.0, f0 = 0.0;
        // Runs with the tracker's default limits instead of those the pitch checks derive from the
        // median aim, as there is only one text here. F0 stays 0 for a unit without a fully voiced
        // middle.
        if (voicedMiddle(u, &from, &to, &middleAim))
            f0 = medianF0(s.x, static_cast<size_t>(from), static_cast<size_t>(to));
        std::snprintf(b, sizeof b,
                      "pass %u model %u unit %u code %u syl %u first %llu at %lld..%lld (%.1f frames for %.2f) frames %zu voiced %zu "
                      "aim %.1f middle aim %.1f F0 %.1f\n",
                      u.record.pass, u.record.model, u.record.unit, u.record.code, u.record.syllable,
                      static_cast<unsigned long long>(u.record.firstSample), static_cast<long long>(u.start),
                      static_cast<long long>(u.end), static_cast<double>(u.end - u.start) / kFrame, want,
                      u.frames.size(), voicedFrames, u.frames.empty() ? 0.0 : aim / static_cast<double>(u.frames.size()),
                      middleAim, f0);
        *out += b;
    }
    return true;
}

}  // namespace navi::voicecheck
