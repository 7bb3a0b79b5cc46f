// The context questions over the English utterance.
//
// The utterance is an indexed sentence (three sentinel syllables on either
// side of the real ones, phones 0 and 252 before the real phones, 253 and 0
// after them, clause pauses as syllables of one phone 254). Phones are
// answered as units through the English phone map (consonants and vowels
// to units 81..127, the pause and the edge codes 252 and 253 to the pause
// unit 243, anything else to 0); syllable measures come from the context
// measures of sy_en_ctx.h.
//
// Readings where the routine has a choice:
// - the syllable of a query is q->syl, widened to the phone's 16-bit entry
//   of the phone-to-syllable map when that entry's low byte is q->syl (the
//   query holds 8 bits, a sentence up to 304 syllables);
// - a phone index outside the phones reads as code 0 (like the outer
//   phones), a syllable outside the record as a sentinel (stress 255, no
//   label, no phones);
// - an edge syllable is a sentinel, a clause pause, or a syllable the back
//   end's span isolation marked: one outside the real syllables or of
//   stress code 255;
// - the phones of syllable s run from its first phone to the next
//   syllable's first phone;
// - level units are read off the breaks after the syllables over the whole
//   record, so that the sentinels on either side form units of their own
//   (the sentence edges carry break 10);
// - a prosodic word offset from a leading sentinel counts from before the
//   first prosodic word, from a trailing one from after the last;
// - the break around a prosodic word is 15 when phone p is the pause or an
//   edge (a non-phone) or its syllable belongs to no prosodic word;
// - stressed and labelled syllables are counted by the context measures
//   over the phrase (breaks of 4 and more), both counts including s; the
//   distance to the nearest one before or after s in the phrase is 1 for a
//   neighbour, 0 when there is none, and at most 15; at an edge syllable
//   these questions answer whether v is 255;
// - the phrase label of a phone outside every phrase is 0.
#include "speech/engine/english/sy_en_question.h"

#include "speech/engine/data/sy_questions.h"
#include "speech/engine/data/sy_units.h"
#include "speech/engine/english/sy_en_ctx.h"
#include "speech/engine/english/sy_en_utt.h"

namespace {

constexpr int32_t kLeadSyllables = 3;
constexpr int32_t kPhraseLevel = SY_EN_BREAK_PHRASE;  // a break from here on ends a phrase
constexpr int32_t kMajorLevel = SY_EN_BREAK_MAJOR;    // phone counts are not read across it
constexpr uint32_t kNonPhoneLevel = 15;               // break level standing for a non-phone
constexpr int32_t kMaxDistance = 15;                  // distances to stressed or labelled syllables
constexpr uint32_t kNotApplicable = 255;              // value that asks for an edge syllable
constexpr uint32_t kUnitKindSonorant = 2;             // English sonorant units in the unit-kind test

// Question ids.
enum : uint32_t {
    kCodeFirst = 2,
    kCodeLast = 4,
    kSetFirst = 5,
    kSetLast = 7,
    kStressFirst = 8,
    kStressLast = 12,
    kStressSetFirst = 13,
    kStressSetLast = 15,
    kPhonePosition = 19,
    kLevelPositionFirst = 20,
    kLevelPositionLast = 23,
    kIndexStartFirst = 26,
    kIndexStartLast = 29,
    kIndexEndFirst = 30,
    kIndexEndLast = 33,
    kNucleus = 36,
    kStressSetBack2 = 47,
    kStressSetAhead2 = 48,
    kLevelPosition49 = 49,
    kLevelPosition50 = 50,
    kIndexStart51 = 51,
    kIndexEnd52 = 52,
    kPhonesFirst = 53,
    kPhonesLast = 55,
    kPwordFirst = 56,
    kPwordLast = 58,
    kBreakBefore = 59,
    kBreakAfter = 60,
    kPwordBreakBefore = 61,
    kPwordBreakAfter = 62,
    kRelativeFirst = 63,
    kRelativeLast = 66,
    kStressedBefore = 67,
    kStressedAfter = 68,
    kStressedBack = 69,
    kStressedAhead = 70,
    kNucleusCode = 71,
    kNucleusSet = 72,
    kLabelFirst = 73,
    kLabelLast = 77,
    kPhraseLabelFirst = 78,
    kPhraseLabelLast = 82,
    kLabelledBefore = 83,
    kLabelledAfter = 84,
    kLabelledBack = 85,
    kLabelledAhead = 86,
    kLetterFlag = 87,
};

// Stress code a tree value asks for (ids 8-12): 1 light, 2 primary, 3
// secondary, 4 the stress of a one-syllable word, anything else a sentinel.
uint32_t stressOfValue(uint32_t v)
{
    switch (v) {
    case 1:
        return SY_EN_STRESS_LIGHT;
    case 2:
        return SY_EN_STRESS_PRIMARY;
    case 3:
        return SY_EN_STRESS_SECOND;
    case 4:
        return SY_EN_STRESS_ONESYL;
    default:
        return SY_EN_STRESS_SENTINEL;
    }
}

struct Utt {
    const syEnUtt *u;

    int32_t phones() const { return syEnUtt_Clamp(u->phoneCount, SY_EN_MAX_PHONES); }
    int32_t syllables() const { return syEnUtt_Clamp(u->syllableCount, SY_EN_MAX_SYLLABLES); }
    int32_t lastReal() const { return syllables() - kLeadSyllables - 1; }
    int32_t pwords() const { return syEnUtt_Clamp(u->pwordCount, SY_EN_MAX_PWORDS - 1); }

    bool hasPhone(int64_t p) const { return p >= 0 && p < phones(); }
    bool hasSyl(int64_t s) const { return s >= 0 && s < syllables(); }

    // Phone code at p (0 outside the phones) and its unit.
    uint32_t code(int64_t p) const { return hasPhone(p) ? u->phones[p] : 0u; }
    uint32_t unit(int64_t p) const { return syUnit_MapEnPhone(code(p)); }

    uint32_t stress(int64_t s) const { return hasSyl(s) ? u->syllables[s].stress : SY_EN_STRESS_SENTINEL; }
    uint32_t label(int64_t s) const { return hasSyl(s) ? u->syllables[s].syllableLabel : 0u; }
    uint32_t rawBreakAfter(int32_t s) const { return u->syllables[s].breakAfter; }

    // A sentinel, a clause pause or a syllable marked as an edge.
    bool edge(int64_t s) const
    {
        return s < kLeadSyllables || s > lastReal() || stress(s) == SY_EN_STRESS_SENTINEL;
    }

    // Phones of syllable s: [first, end). False for a syllable outside the
    // record.
    bool phoneRange(int32_t s, int32_t *first, int32_t *end) const
    {
        if (!hasSyl(s))
            return false;
        int32_t a = u->syllables[s].firstPhone;
        int32_t b = s + 1 < syllables() ? static_cast<int32_t>(u->syllables[s + 1].firstPhone) : phones();
        if (b > phones())
            b = phones();
        if (a > b)
            a = b;
        *first = a;
        *end = b;
        return true;
    }

    // The level-L unit holding s: first and last syllable.
    int32_t unitStart(int32_t s, uint32_t level) const
    {
        return s - syEnCtx_StepsFromPrevious(u, s, static_cast<int32_t>(level)) + 1;
    }
    int32_t unitEnd(int32_t s, uint32_t level) const
    {
        return s + syEnCtx_StepsToNext(u, s, static_cast<int32_t>(level));
    }
    // Level-lo units starting in first..last, the one at first included.
    uint32_t unitsStarting(int32_t first, int32_t last, uint32_t lo) const
    {
        uint32_t n = 1;
        for (int32_t t = first + 1; t <= last; ++t)
            if (hasSyl(t - 1) && rawBreakAfter(t - 1) >= lo)
                ++n;
        return n;
    }

    // The prosodic word of syllable s; -1 before the first one, the count
    // after the last one. False when s is a real syllable outside every
    // prosodic word.
    bool pwordOf(int32_t s, int32_t *pw) const
    {
        if (s < kLeadSyllables) {
            *pw = -1;
            return true;
        }
        if (s > lastReal()) {
            *pw = pwords();
            return true;
        }
        const int32_t i = u->syllableToPword[s];
        if (i >= pwords() || s < u->pwordStarts[i] || s >= u->pwordStarts[i + 1])
            return false;
        *pw = i;
        return true;
    }
};

// The syllable of a query: q->syl, with the high bits the phone's map entry
// carries.
int32_t querySyllable(const Utt &t, const syQuery *q)
{
    if (t.hasPhone(q->phone)) {
        const uint32_t mapped = t.u->phoneToSyllable[q->phone];
        if (mapped != SY_EN_NONE && (mapped & 0xFFu) == q->syl && t.hasSyl(mapped))
            return static_cast<int32_t>(mapped);
    }
    return q->syl;
}

// Position code of phone p within syllable s; 0 when p is not one of its
// phones. A pause or edge phone closing the syllable does not count as its
// last phone.
uint32_t phonePosition(const Utt &t, int64_t p, int32_t s)
{
    int32_t first = 0, end = 0;
    if (!t.phoneRange(s, &first, &end) || p < first || p >= end)
        return 0u;
    int32_t last = end - 1;
    if (last > first && t.unit(last) == SY_UNIT_PAUSE)
        --last;
    const int64_t at = p > last ? last : p;
    return syQuestion_PositionCode(at == first, at == last);
}

// Whether phone p is at or after the nucleus of syllable s (its first
// vowel, or without one its last sonorant). -1 for no answer: p not one of
// its phones, or not an English phone (a pause or edge phone is judged by
// the phone before it in the syllable).
int32_t afterNucleus(const Utt &t, int64_t p, int32_t s)
{
    int32_t first = 0, end = 0;
    if (!t.phoneRange(s, &first, &end) || p < first || p >= end)
        return -1;
    int64_t at = p;
    if (t.unit(at) == SY_UNIT_PAUSE && at > first)
        --at;
    const uint32_t unit = t.unit(at);
    if (unit < SY_UNIT_FIRST_ENGLISH || unit > SY_UNIT_LAST_ENGLISH)
        return -1;
    const uint32_t vowel = static_cast<uint32_t>(syEnCtx_Nucleus(t.u, s));
    int32_t nucleus = -1;
    for (int32_t i = first; i < end && nucleus < 0; ++i)
        if (vowel != 0u && t.code(i) == vowel)
            nucleus = i;
    for (int32_t i = end; i-- > first && nucleus < 0;)
        if (syUnit_Class4(t.unit(i)) == kUnitKindSonorant)
            nucleus = i;
    return nucleus >= 0 && at >= nucleus ? 1 : 0;
}

// Phones of syllable s + off (ids 53-55): -1 when the syllable lies across
// a major break or at the utterance edges.
int32_t neighbourPhones(const Utt &t, int32_t s, int32_t off)
{
    if (off < 0 && syEnCtx_BreakBefore(t.u, s) >= kMajorLevel)
        return -1;
    if (off > 0 && syEnCtx_BreakAfter(t.u, s) >= kMajorLevel)
        return -1;
    const int32_t at = s + off;
    int32_t first = 0, end = 0;
    if (t.edge(at) || !t.phoneRange(at, &first, &end))
        return -1;
    return end - first;
}

// Distance from s to the nearest syllable before (dir -1) or after (dir 1)
// it in its phrase that passes test; 0 when none, at most 15.
template <typename Test>
int32_t distanceInPhrase(const Utt &t, int32_t s, int32_t dir, Test test)
{
    const int32_t first = t.unitStart(s, kPhraseLevel);
    const int32_t last = t.unitEnd(s, kPhraseLevel);
    for (int32_t at = s + dir, d = 1; at >= first && at <= last; at += dir, ++d)
        if (test(t.u->syllables[at]))
            return d > kMaxDistance ? kMaxDistance : d;
    return 0;
}

bool stressed(const syEnSyllable &syl)
{
    return syl.stress == SY_EN_STRESS_SECOND || syl.stress == SY_EN_STRESS_PRIMARY;
}

bool labelled(const syEnSyllable &syl)
{
    return syl.syllableLabel == 1u;
}

// Ids 67-70 and 83-86: a measure of the phrase at s, or v == 255 at an
// edge syllable.
bool phraseMeasure(const Utt &t, int32_t s, uint32_t id, uint32_t v)
{
    if (t.edge(s))
        return v == kNotApplicable;
    int32_t n = 0;
    switch (id) {
    case kStressedBefore:
        n = syEnCtx_StressedBefore(t.u, s);
        break;
    case kStressedAfter:
        n = syEnCtx_StressedAfter(t.u, s);
        break;
    case kStressedBack:
        n = distanceInPhrase(t, s, -1, stressed);
        break;
    case kStressedAhead:
        n = distanceInPhrase(t, s, 1, stressed);
        break;
    case kLabelledBefore:
        n = syEnCtx_LabelledBefore(t.u, s);
        break;
    case kLabelledAfter:
        // The phrase's labelled syllables from s on.
        n = syEnCtx_LabelledInPhrase(t.u, s, kPhraseLevel) - syEnCtx_LabelledBefore(t.u, s) +
            (labelled(t.u->syllables[s]) ? 1 : 0);
        break;
    case kLabelledBack:
        n = distanceInPhrase(t, s, -1, labelled);
        break;
    case kLabelledAhead:
        n = distanceInPhrase(t, s, 1, labelled);
        break;
    default:
        return false;
    }
    return n >= 0 && static_cast<uint32_t>(n) <= v;
}

bool ask(const Utt &t, const syQuery *q, uint32_t id)
{
    const int64_t p = q->phone;
    const int32_t s = querySyllable(t, q);
    const uint32_t v = q->v;
    const int32_t off = syQuestion_Offset(q->k);
    const uint32_t lo = syQuestion_EnglishLevel(syQuestion_LevelLo(q->k));
    const uint32_t hi = syQuestion_EnglishLevel(syQuestion_LevelHi(q->k));

    if (id >= kCodeFirst && id <= kCodeLast)
        return t.unit(p + off) == v;
    if (id >= kSetFirst && id <= kSetLast)
        return syUnitSet_Contains(v, t.unit(p + off)) != 0;
    if (id >= kStressFirst && id <= kStressLast)
        return t.stress(static_cast<int64_t>(s) + off) == stressOfValue(v);
    if ((id >= kStressSetFirst && id <= kStressSetLast) || id == kStressSetBack2 || id == kStressSetAhead2)
        return syToneSet_Contains(v, t.stress(static_cast<int64_t>(s) + off)) != 0;
    if (id >= kLabelFirst && id <= kLabelLast) {
        const int64_t at = static_cast<int64_t>(s) + off;
        if (t.edge(at))
            return v == kNotApplicable;
        return v != kNotApplicable && (t.label(at) != 0u) == (v != 0u);
    }
    if (id >= kPhraseLabelFirst && id <= kPhraseLabelLast) {
        int32_t label = 0;
        syEnCtx_PhraseEnd(t.u, static_cast<int32_t>(p), &label);
        return (label != 0) == (v != 0u);
    }

    // The rest ask about syllable s itself.
    if (!t.hasSyl(s))
        return false;
    if ((id >= kLevelPositionFirst && id <= kLevelPositionLast) || id == kLevelPosition49 || id == kLevelPosition50) {
        const bool atStart = t.unitStart(s, lo) == t.unitStart(s, hi);
        const bool atEnd = t.unitEnd(s, lo) == t.unitEnd(s, hi);
        return syQuestion_PositionCode(atStart, atEnd) == v;
    }
    if ((id >= kIndexStartFirst && id <= kIndexStartLast) || id == kIndexStart51)
        return t.unitsStarting(t.unitStart(s, hi), t.unitStart(s, lo), lo) <= v;
    if ((id >= kIndexEndFirst && id <= kIndexEndLast) || id == kIndexEnd52)
        return t.unitsStarting(t.unitEnd(s, lo), t.unitEnd(s, hi), lo) <= v;
    if (id >= kRelativeFirst && id <= kRelativeLast) {
        const uint32_t i = t.unitsStarting(t.unitStart(s, hi), t.unitStart(s, lo), lo);
        const uint32_t j = t.unitsStarting(t.unitEnd(s, lo), t.unitEnd(s, hi), lo);
        const uint32_t place = i + j == 2u ? 0u : (320u * (i - 1u) / (i + j - 2u) + 16u) / 32u;
        return syQuestion_InPackedRange(place, q->v) != 0;
    }
    if (id >= kPhonesFirst && id <= kPhonesLast) {
        const int32_t n = neighbourPhones(t, s, off);
        return n < 0 ? v == 0u : static_cast<uint32_t>(n) <= v;
    }
    if (id >= kPwordFirst && id <= kPwordLast) {
        int32_t pw = 0;
        if (!t.pwordOf(s, &pw))
            return false;
        const int32_t n = syEnCtx_ProsodicWordLength(t.u, pw + off);
        return n > 0 && static_cast<uint32_t>(n) <= v;
    }
    if ((id >= kStressedBefore && id <= kStressedAhead) || (id >= kLabelledBefore && id <= kLabelledAhead))
        return phraseMeasure(t, s, id, v);

    switch (id) {
    case kPhonePosition:
        return phonePosition(t, p, s) == v;
    case kNucleus: {
        const int32_t after = afterNucleus(t, p, s);
        return after >= 0 && static_cast<uint32_t>(after) == v;
    }
    case kBreakBefore:
        return syQuestion_InPackedRange(static_cast<uint32_t>(syEnCtx_BreakBefore(t.u, s)), q->v) != 0;
    case kBreakAfter:
        return syQuestion_InPackedRange(static_cast<uint32_t>(syEnCtx_BreakAfter(t.u, s)), q->v) != 0;
    case kPwordBreakBefore:
    case kPwordBreakAfter: {
        uint32_t level = kNonPhoneLevel;
        int32_t pw = 0;
        const uint32_t unit = t.unit(p);
        if (unit != 0u && unit < SY_UNIT_PAUSE && t.pwordOf(s, &pw) && pw >= 0 && pw < t.pwords())
            level = static_cast<uint32_t>(id == kPwordBreakBefore ? syEnCtx_BreakBeforeProsodicWord(t.u, pw)
                                                                  : syEnCtx_BreakAfterProsodicWord(t.u, pw));
        return syQuestion_InPackedRange(level, q->v) != 0;
    }
    case kNucleusCode:
        return syUnit_MapEnPhone(static_cast<uint32_t>(syEnCtx_Nucleus(t.u, s))) == v;
    case kNucleusSet:
        return syUnitSet_Contains(v, syUnit_MapEnPhone(static_cast<uint32_t>(syEnCtx_Nucleus(t.u, s)))) != 0;
    case kLetterFlag: {
        const int32_t w = syEnCtx_WordOfSyllable(t.u, s);
        return (w >= 0 ? t.u->words[w].letterFlag : 0u) == v;
    }
    default:
        return false;  // ids only Chinese asks, empty slots
    }
}

}  // namespace

extern "C" int32_t syEnQuestion_Ask(void *utt, syQuery *q, uint32_t id)
{
    if (q == nullptr)
        return 0;
    q->k = syQuestion_Param(id);
    if (utt == nullptr || id >= SY_QUESTION_COUNT)
        return 0;
    const Utt t{static_cast<const syEnUtt *>(utt)};
    return ask(t, q, id) ? 1 : 0;
}
