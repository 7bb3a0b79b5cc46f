// The authored voice (formants.h).
#include "tools/voicebuild/formants.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <utility>

#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_units.h"
#include "speech/engine/data/sy_wave_tables.h"
#include "tools/irf/voice.h"
#include "tools/voicebuild/leaves.h"

namespace navi::voicebuild {

namespace {

// The figures below are derived from the formulas of the streams, so a change of scale here has to
// match gainUnits, lsfUnits and the pitch leaves alike.
constexpr double kPi = std::numbers::pi;
// slopes() divides milliseconds by this, so a 40 ms state counts as 8 frames.
constexpr double kFrameMs = 5.0;
// Units of the streams per unit of the source.
const double kPitchPerSemitone = 32768.0 * std::log(2.0) / 12.0;
// One dB is a factor of 10^(1/20); its natural logarithm times 8192 gives about 943 units. The
// semitone constant above is built likewise from the logarithm of 2^(1/12) and comes to about
// 1893.
const double kGainPerDb = 8192.0 * std::log(10.0) / 20.0;
// Half the sampling rate maps to 32768, so a spread given in Hz can be used for the line-spectral
// streams.
constexpr double kLsfPerHz = 32768.0 / (kVoiceRate / 2.0);
// A state's duration spread, as a share of its mean.
constexpr double kDurationSpread = 0.2;
// The level change at the edges of a fricative and of a short release, dB.
constexpr double kEdgeFadeDb = -6.0;

// The position of a name is its class number: it indexes durationsMs and is cast to InitialClass,
// so the order here must follow both enumerations, with the initial classes first.
const char *const kClassNames[kDurationClasses] = {
    "stop",  "aspirated-stop", "affricate", "aspirated-affricate", "fricative", "nasal",
    "lateral", "approximant",  "final",     "final-glide",         "pause",     "edge",
};

int classByName(const std::string &name)
{
    for (size_t i = 0; i < kDurationClasses; ++i)
        if (name == kClassNames[i])
            return static_cast<int>(i);
    return -1;
}

// Accepts a token just when the whole of it is a finite number, so "12x", "inf" and "nan" fail.
// The finite test matters because a NaN would slip through the range comparisons in
// Parser::number. v may be written even when the result is false.
bool toNumber(const std::string &s, double *v)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(*v);
}

// The row of a syllable as the source writes it ("ê" in UTF-8 stands for the
// table's GBK form).
uint32_t rowOf(const std::string &syllable)
{
    std::string form = syllable == "\xC3\xAA" ? std::string("\xA8\xBA") : syllable;
    return sySyl_FindMandarin(form.data(), static_cast<uint32_t>(form.size()));
}

// Builds a packed syllable code with row + 1 above four low bits set to 1 (row 2 gives 3 * 16 + 1
// = 49), lets the engine decode it and drops the tone. The row must be a real one, so callers rule
// out SY_CN_NONE first.
void phonesOfRow(uint32_t row, uint8_t *initial, uint8_t *final_)
{
    const uint16_t code = static_cast<uint16_t>(((row + 1u) << 4) | 1u);
    uint8_t tone = 0;
    sySyl_DecodeMandarin(code, initial, final_, &tone);
}

// Turns tokenised records into a FormantSource. line() is called for each non-empty record in
// whatever order the text has them, and finish() once at the end, because completeness and the
// default bandwidths cannot be settled before the last record is known. Values go straight into
// the caller's object, so after a failure it may be partly filled.
class Parser {
public:
    explicit Parser(FormantSource *out) : out_(out) {}

    // Needs at least one token. It keeps the line number and the error pointer so that the helpers
    // below can report through fail() without passing them along.
    bool line(size_t number, const std::vector<std::string> &t, std::string *error)
    {
        number_ = number;
        error_ = error;
        const std::string &kind = t[0];
        if (kind == "mean-pitch")
            return single(t, &out_->meanPitchHz, seen_.meanPitch, 50, 500);
        if (kind == "level")
            return single(t, &out_->levelDb, seen_.level, -60, 0);
        if (kind == "output-scale")
            return single(t, &out_->outputScale, seen_.outputScale, 0.01, 100);
        if (kind == "tilt")
            return single(t, &out_->tiltRadius, seen_.tilt, 0, 0.95);
        if (kind == "filler")
            return single(t, &out_->fillerRadius, seen_.filler, 0, 0.95);
        if (kind == "higher")
            return higher(t);
        if (kind == "bandwidths")
            return triple(t, 1, &out_->bandwidths, seen_.bandwidths);
        if (kind == "spread")
            return spread(t);
        if (kind == "duration")
            return duration(t);
        if (kind == "aspiration")
            return aspiration(t);
        if (kind == "initial")
            return initial(t);
        if (kind == "final")
            return final_(t);
        if (kind == "tone")
            return tone(t);
        return fail("unknown record \"" + kind + "\"");
    }

    bool finish(std::string *error)
    {
        error_ = error;
        // Zero turns off the "line N" prefix, since a missing record belongs to no line.
        number_ = 0;
        const std::pair<bool, const char *> needed[] = {
            {seen_.meanPitch, "mean-pitch"}, {seen_.level, "level"},       {seen_.outputScale, "output-scale"},
            {seen_.tilt, "tilt"},            {seen_.filler, "filler"},     {seen_.higher, "higher"},
            {seen_.bandwidths, "bandwidths"}, {seen_.aspiration, "aspiration"},
        };
        for (const auto &[seen, name] : needed)
            if (!seen)
                return fail(std::string("no ") + name + " record");
        for (size_t k = 0; k < 3; ++k)
            if (!seen_.spreads[k])
                return fail("a spread record is missing");
        for (size_t c = 0; c < kDurationClasses; ++c)
            if (!seen_.durations[c])
                return fail(std::string("no duration of class ") + kClassNames[c]);
        for (size_t c = 0; c < kToneCount; ++c)
            if (!seen_.tones[c])
                return fail("no contour of tone " + std::to_string(c + kToneFirst));
        // A bandwidth of 0 means that the target named none; written ones are at least 10. The
        // default is filled in here rather than in final_() because the bandwidths record may come
        // after the finals.
        for (auto &[code, f] : out_->finals)
            for (FormantPoint &p : f.points)
                for (size_t k = 0; k < 3; ++k)
                    if (p.bandwidth[k] == 0)
                        p.bandwidth[k] = out_->bandwidths[k];
        // Walks the whole syllable table so that an initial or final without targets is reported
        // with a syllable that needs it. The later lookups with at() would throw on such a gap.
        for (uint32_t row = 0; row < SY_CN_MANDARIN_ROWS; ++row) {
            uint8_t ini = 0, fin = 0;
            phonesOfRow(row, &ini, &fin);
            char form[SY_CN_FORM_BYTES] = {};
            sySyl_SpellMandarin(row, form);
            if (ini != 0 && out_->initials.count(ini) == 0)
                return fail("no targets of the initial of \"" + std::string(form) + "\"");
            if (fin != 0 && out_->finals.count(fin) == 0)
                return fail("no targets of the final of \"" + std::string(form) + "\"");
        }
        return true;
    }

private:
    // One flag for each record that may be given once. Initials and finals need none: their maps
    // refuse a second entry.
    struct Seen {
        bool meanPitch = false, level = false, outputScale = false, tilt = false, filler = false, higher = false,
             bandwidths = false, aspiration = false;
        std::array<bool, 3> spreads{};
        std::array<bool, kDurationClasses> durations{};
        std::array<bool, kToneCount> tones{};
    };

    bool fail(const std::string &message)
    {
        *error_ = number_ != 0 ? "line " + std::to_string(number_) + ": " + message : message;
        return false;
    }

    // Both limits are allowed values. v already holds the number when the range test fails.
    bool number(const std::string &s, double lo, double hi, double *v)
    {
        if (!toNumber(s, v))
            return fail("\"" + s + "\" is not a number");
        if (*v < lo || *v > hi)
            return fail("\"" + s + "\" is outside " + std::to_string(lo) + ".." + std::to_string(hi));
        return true;
    }

    // Sets the flag by reference before the values are read, so the flag records that the line was
    // met, not that its values were good.
    bool once(bool &seen)
    {
        if (seen)
            return fail("given twice");
        seen = true;
        return true;
    }

    bool single(const std::vector<std::string> &t, double *v, bool &seen, double lo, double hi)
    {
        if (t.size() != 2)
            return fail(t[0] + " takes one value");
        // once() runs first, so a repeated record is reported as such and does not overwrite the
        // earlier value.
        return once(seen) && number(t[1], lo, hi, v);
    }

    // from is the index of the first value: 1 after a plain keyword, 2 where a name stands in
    // between, as in "spread gain". The lower limit keeps values above zero, since a spread is
    // later squared into a variance.
    bool triple(const std::vector<std::string> &t, size_t from, std::array<double, 3> *v, bool &seen)
    {
        if (t.size() != from + 3)
            return fail(t[0] + " takes three values");
        if (!once(seen))
            return false;
        for (size_t k = 0; k < 3; ++k)
            if (!number(t[from + k], 1e-6, 20000, &(*v)[k]))
                return false;
        return true;
    }

    bool pole(const std::string &f, const std::string &b, Pole *p)
    {
        // Keeping the frequency under half the sampling rate and the bandwidth at 10 or more puts
        // the pole pair inside the unit circle when polePair converts it.
        return number(f, 1, kVoiceRate / 2 - 1, &p->hz) && number(b, 10, 4000, &p->bandwidth);
    }

    bool higher(const std::vector<std::string> &t)
    {
        // The keyword plus whole pairs gives an odd token count: five tokens make two pairs. The
        // keyword alone gives n = 0 and is refused.
        const size_t n = (t.size() - 1) / 2;
        // Three formants and the tilt pair leave eight pairs.
        if (t.size() % 2 != 1 || n == 0 || n > kPolePairs - 4)
            return fail("higher takes one to eight frequency and bandwidth pairs");
        if (!once(seen_.higher))
            return false;
        out_->higher.resize(n);
        for (size_t k = 0; k < n; ++k)
            if (!pole(t[1 + 2 * k], t[2 + 2 * k], &out_->higher[k]))
                return false;
        return true;
    }

    // The three values belong to the stream's value, its first difference and its second
    // difference, the order in which streamOf and scaleOf read them.
    bool spread(const std::vector<std::string> &t)
    {
        static const char *const kinds[3] = {"pitch", "gain", "lsf"};
        std::array<double, 3> *targets[3] = {&out_->spreadPitch, &out_->spreadGain, &out_->spreadLsf};
        if (t.size() < 2)
            return fail("spread names pitch, gain or lsf");
        for (size_t k = 0; k < 3; ++k)
            if (t[1] == kinds[k])
                return triple(t, 2, targets[k], seen_.spreads[k]);
        return fail("spread names pitch, gain or lsf, not \"" + t[1] + "\"");
    }

    bool duration(const std::vector<std::string> &t)
    {
        if (t.size() != 7)
            return fail("duration takes a class and five durations");
        const int c = classByName(t[1]);
        if (c < 0)
            return fail("unknown class \"" + t[1] + "\"");
        if (!once(seen_.durations[static_cast<size_t>(c)]))
            return false;
        // The lower limit of 1 ms also keeps the state centres apart, which slopes() needs for its
        // division.
        for (size_t k = 0; k < 5; ++k)
            if (!number(t[2 + k], 1, 300, &out_->durationsMs[static_cast<size_t>(c)][k]))
                return false;
        return true;
    }

    // "... level dB" at the end of t; n the tokens before it.
    bool level(const std::vector<std::string> &t, size_t n, double *v)
    {
        if (t.size() != n + 2 || t[n] != "level")
            return fail(t[0] + ": expected \"level\" and a value at the end");
        return number(t[n + 1], -60, 20, v);
    }

    bool aspiration(const std::vector<std::string> &t)
    {
        if (t.size() != 9)
            return fail("aspiration takes F1 F2 F3 B1 B2 B3 level dB");
        if (!once(seen_.aspiration))
            return false;
        // Here the three frequencies come first and the three bandwidths after them; an initial
        // record has each frequency followed directly by its bandwidth.
        for (size_t k = 0; k < 3; ++k)
            if (!pole(t[1 + k], t[4 + k], &out_->aspiration[k]))
                return false;
        return level(t, 7, &out_->aspirationLevelDb);
    }

    // The syllable is just a way to name the initial: its code is looked up in the syllable table,
    // and the targets then serve each syllable that shares it.
    bool initial(const std::vector<std::string> &t)
    {
        if (t.size() != 12)
            return fail("initial takes a syllable, class, voicing, three poles and a level");
        InitialTargets in;
        in.syllable = t[1];
        const uint32_t row = rowOf(t[1]);
        uint8_t fin = 0;
        if (row != SY_CN_NONE)
            phonesOfRow(row, &in.code, &fin);
        // A syllable that has no initial decodes to code 0, which falls below the first initial
        // and is refused here.
        if (row == SY_CN_NONE || in.code < SY_UNIT_FIRST_INITIAL || in.code > SY_UNIT_LAST_INITIAL)
            return fail("\"" + t[1] + "\" is no syllable with an initial");
        // The name list also holds classes for finals, pauses and edges; the upper bound refuses
        // those for an initial.
        const int c = classByName(t[2]);
        if (c < 0 || static_cast<size_t>(c) >= kInitialClasses)
            return fail("unknown initial class \"" + t[2] + "\"");
        in.klass = static_cast<InitialClass>(c);
        if (t[3] != "voiced" && t[3] != "voiceless")
            return fail("voicing is voiced or voiceless, not \"" + t[3] + "\"");
        in.voiced = t[3] == "voiced";
        for (size_t k = 0; k < 3; ++k)
            if (!pole(t[4 + 2 * k], t[5 + 2 * k], &in.poles[k]))
                return false;
        if (!level(t, 10, &in.levelDb))
            return false;
        // The map is keyed by the unit code, so two records naming different syllables with the
        // same initial clash here.
        if (!out_->initials.emplace(in.code, in).second)
            return fail("the initial of \"" + t[1] + "\" is given twice");
        return true;
    }

    bool final_(const std::vector<std::string> &t)
    {
        if (t.size() < 5)
            return fail("final takes a syllable and its targets");
        FinalTargets f;
        f.syllable = t[1];
        const uint32_t row = rowOf(t[1]);
        uint8_t ini = 0;
        if (row != SY_CN_NONE)
            phonesOfRow(row, &ini, &f.code);
        if (row == SY_CN_NONE || f.code < SY_UNIT_FIRST_FINAL || f.code > SY_UNIT_LAST_FINAL)
            return fail("\"" + t[1] + "\" is no syllable of the table");
        std::vector<std::string> point;
        // Runs one step past the last token so that the end of the line closes a target just as
        // "|" does. For "final ai 800 1300 2600 | 300 2200 2900" the targets are closed at i = 5
        // and at i = 9, the token count. The size test comes first, so t[i] is not read at the
        // end.
        for (size_t i = 2; i <= t.size(); ++i) {
            if (i < t.size() && t[i] != "|") {
                point.push_back(t[i]);
                continue;
            }
            FormantPoint p;
            // The slash has to stand alone between blanks, because the line was split at blanks.
            const bool withBandwidths = point.size() == 7 && point[3] == "/";
            if (point.size() != 3 && !withBandwidths)
                return fail("a target is F1 F2 F3, optionally followed by / B1 B2 B3");
            for (size_t k = 0; k < 3; ++k) {
                if (!number(point[k], 100, 5000, &p.hz[k]))
                    return false;
                if (withBandwidths && !number(point[4 + k], 10, 2000, &p.bandwidth[k]))
                    return false;
            }
            // Strictly rising formants at each target stay rising in between, since finalStates
            // interpolates in straight lines.
            if (p.hz[0] >= p.hz[1] || p.hz[1] >= p.hz[2])
                return fail("formants must rise");
            f.points.push_back(p);
            point.clear();
        }
        if (f.points.size() > 3)
            return fail("at most three targets (start, middle, end)");
        if (!out_->finals.emplace(f.code, f).second)
            return fail("the final of \"" + t[1] + "\" is given twice");
        return true;
    }

    bool tone(const std::vector<std::string> &t)
    {
        double code = 0;
        if (t.size() != 7)
            return fail("tone takes a code and five semitone values");
        // The code is read as a floating-point number, so the floor test is what refuses 5.5. Code
        // 5 becomes index 0 and code 14 index 9.
        if (!number(t[1], kToneFirst, kToneFirst + kToneCount - 1, &code) || code != std::floor(code))
            return fail("tone codes are 5..14");
        const size_t c = static_cast<size_t>(code) - kToneFirst;
        if (!once(seen_.tones[c]))
            return false;
        for (size_t k = 0; k < 5; ++k)
            if (!number(t[2 + k], -24, 24, &out_->tones[c][k]))
                return false;
        return true;
    }

    FormantSource *out_;
    Seen seen_;
    size_t number_ = 0;
    std::string *error_ = nullptr;
};

// ---- States ----

// Fills the pairs left after `used` with the tilt pair and the fillers.
void fillPoles(const FormantSource &src, std::array<PolePair, kPolePairs> &poles, size_t used)
{
    // At angle 0 both poles of the pair lie on the real axis at the tilt radius, which lifts the
    // low frequencies smoothly instead of making a peak.
    poles[used++] = PolePair{src.tiltRadius, 0.0};
    // The fillers are spread evenly and stay off 0 and pi: with three formants and no higher
    // poles, eight remain and sit at pi/9, 2 pi/9 and so on up to 8 pi/9. With eight higher poles
    // none remain.
    const size_t fillers = kPolePairs - used;
    for (size_t k = 0; k < fillers; ++k)
        poles[used + k] = PolePair{src.fillerRadius, kPi * static_cast<double>(k + 1) / static_cast<double>(fillers + 1)};
}

// Puts the three formants first, then the higher poles if asked for, and lets fillPoles take up
// the rest, so each state has the same filter order.
StateTarget poleState(const FormantSource &src, const std::array<Pole, 3> &three, bool withHigher, bool voiced,
                      double levelDb)
{
    StateTarget s;
    s.voiced = voiced;
    s.levelDb = levelDb;
    size_t used = 0;
    for (const Pole &p : three)
        s.poles[used++] = polePair(p);
    if (withHigher)
        for (const Pole &p : src.higher)
            s.poles[used++] = polePair(p);
    fillPoles(src, s.poles, used);
    return s;
}

double interpolate(double a, double b, double u) { return a + (b - a) * u; }

// Values of the five states, c the centre of each (frames), from x.
std::array<double, 5> slopes(const std::array<double, 5> &x, const std::array<double, 5> &durMs)
{
    // The centres are in frames from the start of the unit: five states of 40 ms have theirs at 4,
    // 12, 20, 28 and 36.
    std::array<double, 5> centre{};
    double start = 0;
    for (size_t s = 0; s < 5; ++s) {
        centre[s] = (start + durMs[s] / 2.0) / kFrameMs;
        start += durMs[s];
    }
    std::array<double, 5> out{};
    // Inner states take the slope between their two neighbours; the first and last have a
    // neighbour on one side and use themselves for the other. With those centres and values 0, 2,
    // 4, 4, 4, state 1 gets (4 - 0) / (20 - 4) = 0.25 per frame.
    for (size_t s = 0; s < 5; ++s) {
        const size_t lo = s == 0 ? 0 : s - 1;
        const size_t hi = s == 4 ? 4 : s + 1;
        out[s] = (x[hi] - x[lo]) / (centre[hi] - centre[lo]);
    }
    return out;
}

// A stream of one state: static mean, first-difference mean 4 x slope (the
// window 2 (c[t+1] - c[t-1])), second difference 0.
StreamStats streamOf(double value, double slopePerFrame, const std::array<double, 3> &spreadUnits)
{
    StreamStats st;
    // On a straight line c[t+1] - c[t-1] is twice the slope, and the window doubles it again,
    // hence the factor 4.
    st.mean = {value, 4.0 * slopePerFrame, 0.0};
    for (size_t w = 0; w < kWindows; ++w)
        st.variance[w] = spreadUnits[w] * spreadUnits[w];
    return st;
}

std::array<double, 3> scaled(const std::array<double, 3> &v, double factor)
{
    return {v[0] * factor, v[1] * factor, v[2] * factor};
}

// Squares the spreads exactly as streamOf does. Both must be given the same array, so that the
// scale fits the variances written in the leaves.
PrecisionScale scaleOf(const std::array<double, 3> &spreadUnits)
{
    std::array<double, kWindows> v{};
    for (size_t w = 0; w < kWindows; ++w)
        v[w] = spreadUnits[w] * spreadUnits[w];
    return PrecisionScale::fromVariances({v});
}

// |1 / A(e^jw)|^2.
double responsePower(const Lpc &a, double w)
{
    // Evaluates the polynomial directly at one frequency. With the poles inside the unit circle it
    // has no zero on the circle, so the division is defined.
    std::complex<double> A = 0;
    for (size_t k = 0; k <= static_cast<size_t>(kLpcOrder); ++k)
        A += a[k] * std::polar(1.0, -w * static_cast<double>(k));
    return 1.0 / std::norm(A);
}

// ---- Trees ----

class TreeBuilder {
public:
    // Equal records are stored once and shared, while each call still adds a leaf node of its own.
    // The result is a node number for question(), not a record index.
    uint32_t leaf(const std::vector<uint8_t> &record)
    {
        auto it = std::find(tree_.records.begin(), tree_.records.end(), record);
        const uint32_t index = static_cast<uint32_t>(it - tree_.records.begin());
        if (it == tree_.records.end())
            tree_.records.push_back(record);
        return irf::addLeafNode(&tree_, index);
    }

    // Takes node numbers that exist already, so trees grow from the leaves up and the root
    // question comes last.
    uint32_t question(uint8_t q, uint8_t v, uint32_t yes, uint32_t no)
    {
        return irf::addQuestionNode(&tree_, q, v, yes, no);
    }

    // Moves the tree out, so the builder is spent afterwards; the functions below make a new one
    // for each tree.
    irf::VoiceTree finish(uint32_t root)
    {
        tree_.root = root;
        return std::move(tree_);
    }

private:
    irf::VoiceTree tree_;
};

// The label says which subtree a unit must end in: its own code for the spectrum, a voicing kind
// for pitch, a duration class for durations.
struct Labelled {
    uint8_t unit;
    uint32_t label;
};

// The unit sets a split may ask: the listed ones and the computed 246..255.
const std::vector<uint8_t> &candidateSets()
{
    static const std::vector<uint8_t> sets = [] {
        std::vector<uint8_t> s;
        // Sets that are missing or empty are left out, as they cannot divide a group.
        for (uint32_t k = 0; k < SY_UNIT_SETS; ++k) {
            uint32_t count = 0;
            if (syUnitSet_Codes(k, &count) != nullptr && count > 0)
                s.push_back(static_cast<uint8_t>(k));
        }
        for (uint32_t k = 246; k <= 255; ++k)
            s.push_back(static_cast<uint8_t>(k));
        return s;
    }();
    return sets;
}

// Splits group until every part holds one label, then asks subtree(label).
// A set question is taken where one divides the group: the one cutting the
// fewest labels in two, then the most even; where none does, a chain of
// unit-code questions.
uint32_t splitUnits(TreeBuilder &b, const std::vector<Labelled> &group,
                    const std::function<uint32_t(uint32_t)> &subtree)
{
    // The group must not be empty, since its first label is read here and on return.
    bool single = true;
    for (const Labelled &u : group)
        single = single && u.label == group.front().label;
    if (single)
        return subtree(group.front().label);
    long bestScore = -1;
    uint8_t bestSet = 0;
    for (uint8_t set : candidateSets()) {
        size_t yes = 0;
        // Notes for each label whether it has units inside and outside the set; a label seen on
        // both sides would need its subtree built again in each part.
        std::map<uint32_t, std::pair<bool, bool>> sides;
        for (const Labelled &u : group) {
            const bool in = syUnitSet_Contains(set, u.unit) != 0;
            yes += in ? 1 : 0;
            (in ? sides[u.label].first : sides[u.label].second) = true;
        }
        // A set holding none or all of the group is passed over. This is also what ends the
        // recursion: both parts are smaller than the group.
        if (yes == 0 || yes == group.size())
            continue;
        long cut = 0;
        for (const auto &[label, side] : sides)
            cut += side.first && side.second ? 1 : 0;
        const long imbalance = std::labs(static_cast<long>(2 * yes) - static_cast<long>(group.size()));
        // The weight makes one cut label outweigh the imbalance, which cannot exceed the group
        // size. For 60 units with 25 inside, the imbalance is |50 - 60| = 10, so no cut scores 10
        // and one cut 100010. On a tie the earlier set stays.
        const long score = cut * 100000 + imbalance;
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            bestSet = set;
        }
    }
    if (bestScore >= 0) {
        std::vector<Labelled> yes, no;
        for (const Labelled &u : group)
            (syUnitSet_Contains(bestSet, u.unit) != 0 ? yes : no).push_back(u);
        const uint32_t noNode = splitUnits(b, no, subtree);
        const uint32_t yesNode = splitUnits(b, yes, subtree);
        return b.question(kQuestionUnitSet, bestSet, yesNode, noNode);
    }
    // No set divides them: ask each code but the last.
    uint32_t node = subtree(group.back().label);
    // Built from the back, so the first unit is asked first and the last has no question of its
    // own: for units a, b, c the tree asks a, then b, and otherwise gives c. A code from outside
    // the group would thus end up with c.
    for (size_t i = group.size() - 1; i-- > 0;)
        node = b.question(kQuestionUnitCode, group[i].unit, subtree(group[i].label), node);
    return node;
}

// A chain over the tone codes 5..14; any other tone takes the neutral one.
uint32_t toneChain(TreeBuilder &b, const std::function<std::vector<uint8_t>(size_t)> &recordOfTone)
{
    // Index 4 is tone code 9. Its leaf starts the chain as the fallback, and the loop then wraps
    // it in ten questions, so code 5 is the one asked first.
    uint32_t node = b.leaf(recordOfTone(4));
    for (size_t c = kToneCount; c-- > 0;)
        node = b.question(kQuestionTone, static_cast<uint8_t>(kToneFirst + c), b.leaf(recordOfTone(c)), node);
    return node;
}

std::vector<Labelled> chineseUnits(const std::function<uint32_t(uint8_t)> &label)
{
    std::vector<Labelled> units;
    // Relies on the initials and finals having consecutive codes, initials first.
    for (uint32_t u = SY_UNIT_FIRST_INITIAL; u <= SY_UNIT_LAST_FINAL; ++u)
        units.push_back({static_cast<uint8_t>(u), label(static_cast<uint8_t>(u))});
    return units;
}

// Takes Chinese initials and finals alone. A final with more than one target moves its formants
// and so counts as a glide with durations of its own.
size_t durationClassOf(const FormantSource &src, uint8_t unit)
{
    if (unit >= SY_UNIT_FIRST_INITIAL && unit <= SY_UNIT_LAST_INITIAL)
        return static_cast<size_t>(src.initials.at(unit).klass);
    return src.finals.at(unit).points.size() > 1 ? kDurationFinalGlide : kDurationFinal;
}

// The caller passes a code from the range of chineseUnits; a code without targets makes at()
// throw.
std::array<StateTarget, 5> unitStates(const FormantSource &src, uint8_t unit)
{
    if (unit <= SY_UNIT_LAST_INITIAL)
        return initialStates(src, src.initials.at(unit));
    return finalStates(src, src.finals.at(unit));
}

}  // namespace

// ---- Source ----

bool parseFormantSource(const std::string &text, FormantSource *out, std::string *error)
{
    *out = FormantSource{};
    Parser parser(out);
    std::istringstream in(text);
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Cuts at a "#" wherever it stands, even inside a word, unlike the phone table's reader,
        // where "t#" is a name.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> t;
        for (std::string w; words >> w;)
            t.push_back(w);
        if (!t.empty() && !parser.line(number, t, error))
            return false;
    }
    return parser.finish(error);
}

bool readFormantSource(const std::string &path, FormantSource *out, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parseFormantSource(text.str(), out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// ---- States ----

PolePair polePair(const Pole &p)
{
    // The radius falls as the bandwidth grows and stays below 1 for a positive bandwidth, so the
    // filter is stable. The angle is the frequency's share of the full circle: a quarter of the
    // sampling rate sits at pi/2.
    return PolePair{std::exp(-kPi * p.bandwidth / kVoiceRate), 2.0 * kPi * p.hz / kVoiceRate};
}

// Multiplies the second-order factors together one pair at a time. A pair of radius 0 contributes
// the factor 1, which is why a silent state comes out as 1 followed by zeros.
Lpc predictorOfPoles(const std::array<PolePair, kPolePairs> &poles)
{
    Lpc a{};
    a[0] = 1.0;
    size_t order = 0;
    for (const PolePair &p : poles) {
        // (1 - 2 r cos(theta) z^-1 + r^2 z^-2)
        const double c1 = -2.0 * p.radius * std::cos(p.angle);
        const double c2 = p.radius * p.radius;
        // Runs downwards because the product is formed in place: a[k - 1] and a[k - 2] must still
        // hold the values from before this pair.
        for (size_t k = order + 2; k >= 1; --k) {
            double v = a[k] + c1 * a[k - 1];
            if (k >= 2)
                v += c2 * a[k - 2];
            a[k] = v;
        }
        order += 2;
    }
    return a;
}

// The mean of the filter's power response, weighted by the spectrum of the source: flat for noise,
// tilted by the pre-emphasis factor for pulses. Dividing by the summed weights makes a flat filter
// give 1 in both cases.
double filterPowerGain(const Lpc &a, bool voiced)
{
    constexpr int kGrid = 1024;
    const double tilt = SY_WAVE_PREEMPHASIS_MILLI / 1000.0;
    double sum = 0, weight = 0;
    for (int i = 0; i < kGrid; ++i) {
        // Samples the middle of each of the 1024 bands, so neither 0 nor pi itself is hit.
        const double w = kPi * (i + 0.5) / kGrid;
        const double shape = voiced ? 1.0 / std::norm(1.0 - tilt * std::polar(1.0, -w)) : 1.0;
        sum += shape * responsePower(a, w);
        weight += shape;
    }
    return sum / weight;
}

double harmonicPowerGain(const Lpc &a, const std::vector<double> &pitchesHz)
{
    const double tilt = SY_WAVE_PREEMPHASIS_MILLI / 1000.0;
    double total = 0;
    for (double f0 : pitchesHz) {
        double sum = 0, weight = 0;
        // Visits the multiples of the pitch below half the sampling rate: 200 Hz gives 200, 400,
        // 600 and so on. The pitch must be above zero or the loop would not advance.
        for (double f = f0; f < kVoiceRate / 2.0; f += f0) {
            const double w = 2.0 * kPi * f / kVoiceRate;
            const double shape = 1.0 / std::norm(1.0 - tilt * std::polar(1.0, -w));
            sum += shape * responsePower(a, w);
            weight += shape;
        }
        total += weight > 0 ? sum / weight : 0.0;
    }
    // Each pitch counts the same; without pitches the average over the whole spectrum stands in.
    return pitchesHz.empty() ? filterPowerGain(a, true) : total / static_cast<double>(pitchesHz.size());
}

StateTarget silentState()
{
    StateTarget s;
    s.silent = true;
    return s;  // every pair of radius 0: the flat filter
}

std::array<StateTarget, 5> finalStates(const FormantSource &src, const FinalTargets &final_)
{
    std::array<StateTarget, 5> out{};
    const size_t n = final_.points.size();
    for (size_t s = 0; s < 5; ++s) {
        std::array<Pole, 3> three{};
        // Maps the five states onto the targets: three targets give u = 0, 0.5, 1, 1.5 and 2, two
        // give steps of 0.25, and a single one stays at 0. The parser guarantees at least one,
        // which n - 1 needs.
        const double u = n > 1 ? static_cast<double>(s) / 4.0 * static_cast<double>(n - 1) : 0.0;
        const size_t lo = std::min(static_cast<size_t>(u), n - 1);
        // At the last target hi equals lo and f is 0, so nothing past the end is read.
        const size_t hi = std::min(lo + 1, n - 1);
        const double f = u - static_cast<double>(lo);
        for (size_t k = 0; k < 3; ++k) {
            three[k].hz = interpolate(final_.points[lo].hz[k], final_.points[hi].hz[k], f);
            three[k].bandwidth = interpolate(final_.points[lo].bandwidth[k], final_.points[hi].bandwidth[k], f);
        }
        out[s] = poleState(src, three, true, true, 0.0);
    }
    return out;
}

// Lays out an initial as five states picked from a few ready shapes: silence for a closure, noise
// for a release, aspiration, or a steady voiced sound. The class alone decides here; the record's
// voicing word is used later to pick the pitch leaves.
std::array<StateTarget, 5> initialStates(const FormantSource &src, const InitialTargets &in)
{
    const StateTarget closure = silentState();
    // Noise leaves out the higher poles, so the fillers take their places; aspiration and voiced
    // states include them.
    const StateTarget noise = poleState(src, in.poles, false, false, in.levelDb);
    StateTarget fadedNoise = noise;
    fadedNoise.levelDb += kEdgeFadeDb;
    const StateTarget aspiration = poleState(src, src.aspiration, true, false, src.aspirationLevelDb);
    const StateTarget voiced = poleState(src, in.poles, true, true, in.levelDb);
    switch (in.klass) {
    case InitialClass::Stop:
        return {closure, closure, noise, fadedNoise, fadedNoise};
    case InitialClass::AspiratedStop:
        return {closure, closure, noise, aspiration, aspiration};
    case InitialClass::Affricate:
        return {closure, closure, noise, noise, noise};
    case InitialClass::AspiratedAffricate:
        return {closure, noise, noise, aspiration, aspiration};
    case InitialClass::Fricative:
        return {fadedNoise, noise, noise, noise, fadedNoise};
    case InitialClass::Nasal:
    case InitialClass::Lateral:
    case InitialClass::Approximant:
        break;
    }
    return {voiced, voiced, voiced, voiced, voiced};
}

bool stateLsf(const StateTarget &state, std::array<double, kLpcOrder> *lsf)
{
    return lpcToLsfRadians(predictorOfPoles(state.poles), lsf);
}

double stateGain(const FormantSource &src, const StateTarget &state)
{
    if (state.silent)
        return 0.0;
    // The amplitude wanted at the output, in 16-bit units: -20 dB in total with an output scale of
    // 1 gives 3276.8. The state's level is added to the voice's, so it acts as an offset.
    const double rms = 32768.0 * std::pow(10.0, (src.levelDb + state.levelDb) / 20.0) / src.outputScale;
    const double excitationPerGain = 1.0 / static_cast<double>(1u << SY_WAVE_LEVEL_SHIFT);
    const Lpc a = predictorOfPoles(state.poles);
    double power = filterPowerGain(a, false);
    if (state.voiced) {
        // The pulses sample the response at the harmonics: a formant near one
        // of them rings louder than the spectrum's average says. Averaged over
        // the pitches the tone contours visit.
        std::vector<double> pitches;
        // Takes the first five contours, codes 5 to 9, giving 25 pitches. A value of 12 semitones
        // doubles the mean pitch.
        for (size_t c = 0; c < kToneCount / 2; ++c)
            for (double st : src.tones[c])
                pitches.push_back(src.meanPitchHz * std::pow(2.0, st / 12.0));
        power = harmonicPowerGain(a, pitches);
    }
    // Divides out what the filter adds, so sounds with different formants reach the same level: a
    // filter with a power gain of 4 gets half the gain.
    return rms / (excitationPerGain * std::sqrt(power));
}

// Chinese units take the durations of their class; the pause code takes the pause class and other
// codes the edge class.
std::array<double, 5> unitDurationsMs(const FormantSource &src, uint8_t unit)
{
    if (unit >= SY_UNIT_FIRST_INITIAL && unit <= SY_UNIT_LAST_FINAL)
        return src.durationsMs[durationClassOf(src, unit)];
    return src.durationsMs[unit == SY_UNIT_PAUSE ? kDurationPause : kDurationEdge];
}

// ---- Collections ----

bool buildAuthoredVoice(const FormantSource &src, VoiceCollections *out, std::string *error)
{
    // The source gives spreads in dB, Hz and semitones; from here on they are in stream units, as
    // the leaves and their scales need.
    const std::array<double, 3> gainSpread = scaled(src.spreadGain, kGainPerDb);
    const std::array<double, 3> lsfSpread = scaled(src.spreadLsf, kLsfPerHz);
    const std::array<double, 3> pitchSpread = scaled(src.spreadPitch, kPitchPerSemitone);
    std::array<PrecisionScale, kSpectrumStreams> specScales{};
    specScales[0] = scaleOf(gainSpread);
    for (size_t k = 1; k < kSpectrumStreams; ++k)
        specScales[k] = scaleOf(lsfSpread);
    const PrecisionScale pitchScale = scaleOf(pitchSpread);
    const double minGap = SY_WAVE_LSF_MIN_GAP;

    // The five spectrum records of a unit's states.
    auto spectrumRecords = [&](const std::array<StateTarget, 5> &states, const std::array<double, 5> &durMs,
                               std::array<std::vector<uint8_t>, 5> *records) -> bool {
        // Ordered by stream and then state, since slopes() works along the five states of one
        // stream. Stream 0 is the gain, and the line-spectral frequencies follow from 1.
        std::array<std::array<double, 5>, kSpectrumStreams> values{};
        for (size_t s = 0; s < 5; ++s) {
            std::array<double, kLpcOrder> lsf{};
            if (!stateLsf(states[s], &lsf)) {
                *error = "a state's filter gives no line-spectral frequencies";
                return false;
            }
            values[0][s] = gainUnits(stateGain(src, states[s]));
            for (size_t k = 0; k < static_cast<size_t>(kLpcOrder); ++k)
                values[k + 1][s] = lsfUnits(lsf[k]);
        }
        // A separate pass, because a state's slope needs the values of the states around it.
        std::array<std::array<double, 5>, kSpectrumStreams> slope{};
        for (size_t k = 0; k < kSpectrumStreams; ++k)
            slope[k] = slopes(values[k], durMs);
        for (size_t s = 0; s < 5; ++s) {
            std::array<StreamStats, kSpectrumStreams> streams{};
            for (size_t k = 0; k < kSpectrumStreams; ++k)
                streams[k] = streamOf(values[k][s], slope[k][s], k == 0 ? gainSpread : lsfSpread);
            (*records)[s] = spectrumLeaf(streams, specScales, minGap);
        }
        return true;
    };

    // Spectrum: each Chinese unit its own leaves; anything else silent.
    std::array<std::array<std::vector<uint8_t>, 5>, SY_UNIT_LAST_FINAL + 1> unitSpectra{};
    for (uint8_t u = SY_UNIT_FIRST_INITIAL; u <= SY_UNIT_LAST_FINAL; ++u)
        if (!spectrumRecords(unitStates(src, u), unitDurationsMs(src, u), &unitSpectra[u]))
            return false;
    std::array<std::vector<uint8_t>, 5> silence{};
    {
        std::array<StateTarget, 5> quiet{};
        quiet.fill(silentState());
        if (!spectrumRecords(quiet, src.durationsMs[kDurationPause], &silence))
            return false;
    }
    // Each unit is its own label here, so the splitting goes on until a leaf belongs to one unit.
    const std::vector<Labelled> byCode = chineseUnits([](uint8_t u) { return static_cast<uint32_t>(u); });
    irf::SpectrumEntry spectrum;
    spectrum.modelIds = {kAuthoredModelId};
    spectrum.sampleRate = static_cast<uint16_t>(kVoiceRate);
    for (size_t s = 0; s < 5; ++s) {
        TreeBuilder b;
        const uint32_t units =
            splitUnits(b, byCode, [&](uint32_t u) { return b.leaf(unitSpectra[u][s]); });
        const uint32_t quiet = b.leaf(silence[s]);
        // The root first sorts out codes that are not in the set. Without this question they would
        // run through the splits below and end in the leaf of some unrelated unit.
        spectrum.trees[s] = b.finish(b.question(kQuestionUnitSet, kSetAnyUnit, units, quiet));
    }

    // Pitch: voicing by the unit's class, then the syllable's tone.
    enum : uint32_t { kVoiceless, kVoicedInitial, kFinal };
    const std::vector<Labelled> byVoicing = chineseUnits([&](uint8_t u) -> uint32_t {
        if (u >= SY_UNIT_FIRST_FINAL)
            return kFinal;
        return src.initials.at(u).voiced ? kVoicedInitial : kVoiceless;
    });
    std::array<std::array<double, 5>, kToneCount> toneSlopes{};
    std::array<std::array<double, 5>, kToneCount> toneUnits{};
    for (size_t c = 0; c < kToneCount; ++c) {
        for (size_t s = 0; s < 5; ++s)
            toneUnits[c][s] = src.tones[c][s] * kPitchPerSemitone;
        // The pitch tree asks for a unit's voicing kind and tone, not its duration class, so
        // finals with a glide share the slopes worked out from the plain final's durations.
        toneSlopes[c] = slopes(toneUnits[c], src.durationsMs[kDurationFinal]);
    }
    const std::vector<uint8_t> unvoiced = pitchLeaf(0.0, streamOf(0.0, 0.0, pitchSpread), pitchScale);
    irf::PitchEntry pitch;
    pitch.modelIds = {kAuthoredModelId};
    pitch.meanPitch = static_cast<uint16_t>(std::lround(src.meanPitchHz));
    for (size_t s = 0; s < 5; ++s) {
        TreeBuilder b;
        auto subtree = [&](uint32_t label) -> uint32_t {
            if (label == kVoiceless)
                return b.leaf(unvoiced);
            // A voiced initial holds the contour's first value in all five states with slope 0, so
            // the pitch is already where the final begins.
            if (label == kVoicedInitial)
                return toneChain(b, [&](size_t c) {
                    return pitchLeaf(1.0, streamOf(toneUnits[c][0], 0.0, pitchSpread), pitchScale);
                });
            return toneChain(b, [&](size_t c) {
                return pitchLeaf(1.0, streamOf(toneUnits[c][s], toneSlopes[c][s], pitchSpread), pitchScale);
            });
        };
        const uint32_t units = splitUnits(b, byVoicing, subtree);
        const uint32_t quiet = b.leaf(unvoiced);
        pitch.trees[s] = b.finish(b.question(kQuestionUnitSet, kSetAnyUnit, units, quiet));
    }

    // Durations: by class.
    auto durationRecords = [&](const std::array<double, 5> &ms, std::vector<uint8_t> *unitLeaf,
                               std::vector<uint8_t> *stateLeaf) {
        std::array<double, 5> means{}, variances{};
        // The unit's variance is the sum of the state variances, as for independent states. Five
        // states of 20 ms spread by 4 ms each give 100 ms with a spread of about 8.9 ms, a smaller
        // share than the single state has.
        double total = 0, totalVariance = 0;
        for (size_t s = 0; s < 5; ++s) {
            means[s] = ms[s] * kDurationUnitsPerMs;
            variances[s] = std::pow(kDurationSpread * means[s], 2.0);
            total += means[s];
            totalVariance += variances[s];
        }
        *unitLeaf = unitDurationLeaf(total, totalVariance);
        *stateLeaf = stateDurationLeaf(means, variances);
    };
    std::array<std::vector<uint8_t>, kDurationClasses> unitLeaves{}, stateLeaves{};
    for (size_t c = 0; c < kDurationClasses; ++c)
        durationRecords(src.durationsMs[c], &unitLeaves[c], &stateLeaves[c]);
    const std::vector<Labelled> byClass =
        chineseUnits([&](uint8_t u) { return static_cast<uint32_t>(durationClassOf(src, u)); });
    // Used for both duration trees, so they ask the same questions and differ just in the records
    // at their leaves.
    auto durationTree = [&](const std::array<std::vector<uint8_t>, kDurationClasses> &leaves) {
        TreeBuilder b;
        const uint32_t units = splitUnits(b, byClass, [&](uint32_t c) { return b.leaf(leaves[c]); });
        const uint32_t pause = b.leaf(leaves[kDurationPause]);
        const uint32_t edge = b.leaf(leaves[kDurationEdge]);
        // Codes outside the set of units split once more: the pause code gets its own leaf, the
        // rest the edge leaf.
        const uint32_t other = b.question(kQuestionUnitCode, SY_UNIT_PAUSE, pause, edge);
        return b.finish(b.question(kQuestionUnitSet, kSetAnyUnit, units, other));
    };
    irf::DurationEntry duration;
    duration.modelIds = {kAuthoredModelId};
    duration.phoneTree = durationTree(unitLeaves);
    duration.stateTree = durationTree(stateLeaves);

    // Each collection is written only if the one before succeeded, so the message of the first
    // failure stays in error and testing the last result covers all three.
    auto d = irf::writeDurationCollection({duration}, false, error);
    auto p = d ? irf::writePitchCollection({pitch}, false, error) : std::nullopt;
    auto sp = p ? irf::writeSpectrumCollection({spectrum}, false, error) : std::nullopt;
    if (!sp)
        return false;
    // out is assigned after the three collections exist, so a failure leaves it unchanged.
    out->duration = std::move(*d);
    out->pitch = std::move(*p);
    out->spectrum = std::move(*sp);
    return true;
}

}  // namespace navi::voicebuild
