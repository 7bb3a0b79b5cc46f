// The context questions over the Chinese utterance.
//
// The utterance is a closed sentence: two sentinel syllables at each end
// (their units are edges, 244), a pause unit (243) belonging to the syllable
// before the phrase break it marks. What lies outside it is answered safely:
// - a unit index outside the units reads as an edge (244);
// - a syllable index outside the records reads as an edge syllable: tone,
//   part of speech, script and label 0, break level 10 before it;
// - level units are walked inside the real syllables only: a sentinel's
//   question is answered for the nearest real syllable.
// Readings where the routine has a choice:
// - question 1 counts v (unsigned) units forward from p, v = 0 being p;
// - the position class's "short sentence" counts the syllables of the
//   sentence-level unit (break 10) holding the syllable, which is the whole
//   sentence unless the back end has isolated a span;
// - question 87's per-syllable byte is the syllable record's label byte;
// - a Latin syllable's nearest break above 1 is searched from the break
//   before it backwards, or from the break after it forwards, through the
//   sentinels; none found is the sentence edge (10).
#include "speech/engine/chinese/sy_cn_question.h"

#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/data/sy_questions.h"
#include "speech/engine/data/sy_units.h"

namespace {

constexpr uint32_t kSentenceLevel = 10;  // break level of the sentence edge
constexpr uint32_t kPhraseLevel = 4;     // a break from here on ends a phrase (position class)
constexpr uint32_t kWordLevel = 2;       // a break from here on ends a prosodic word
constexpr uint32_t kLatinBreak = 1;      // Latin questions look for breaks above this
constexpr uint32_t kShortSentence = 4;   // position class: fewer syllables make a short sentence
constexpr uint32_t kLastChineseUnit = 80; // the nucleus test answers only for English units

// Question ids.
enum : uint32_t {
    kVowelStart = 0,
    kKindAfter = 1,
    kCodeFirst = 2,
    kCodeLast = 4,
    kSetFirst = 5,
    kSetLast = 7,
    kToneFirst = 8,
    kToneLast = 12,
    kToneSetFirst = 13,
    kToneSetLast = 15,
    kTonePair = 16,
    kTonePairBefore = 17,
    kPositionClass = 18,
    kPhonePosition = 19,
    kLevelPositionFirst = 20,
    kLevelPositionLast = 23,
    kLevelCountFirst = 24,
    kLevelCountLast = 25,
    kIndexStartFirst = 26,
    kIndexStartLast = 29,
    kIndexEndFirst = 30,
    kIndexEndLast = 33,
    kPos = 34,
    kPosRange = 35,
    kNucleus = 36,
    kBreakBeforeIs = 37,
    kBreakBeforeAtMost = 38,
    kBreakAfterIs = 39,
    kBreakAfterAtMost = 40,
    kLatinBeforeIs = 41,
    kLatinBeforeAtMost = 42,
    kLatinAfterIs = 43,
    kLatinAfterAtMost = 44,
    kSentenceBetween = 45,
    kSentenceAtLeast = 46,
    kToneSetBack2 = 47,
    kToneSetAhead2 = 48,
    kLevelPosition49 = 49,
    kLevelPosition50 = 50,
    kIndexStart51 = 51,
    kIndexEnd52 = 52,
    kSyllableByte = 87,
};

struct Utt {
    const syCnUtt *u;

    // Unit code at index i (an edge outside the units).
    uint32_t unit(int64_t i) const
    {
        return i >= 0 && i < static_cast<int64_t>(u->unitCount) ? u->units[i] : SY_CN_UNIT_EDGE;
    }

    bool hasSyl(int64_t s) const { return s >= 0 && s < static_cast<int64_t>(u->sylCount); }
    uint32_t tone(int64_t s) const { return hasSyl(s) ? u->syl[s].tone : 0u; }
    uint32_t pos(int64_t s) const { return hasSyl(s) ? u->syl[s].pos : 0u; }
    uint32_t script(int64_t s) const { return hasSyl(s) ? u->syl[s].script : 0u; }
    uint32_t label(int64_t s) const { return hasSyl(s) ? u->syl[s].label : 0u; }
    uint32_t breakBefore(int64_t s) const { return hasSyl(s) ? u->syl[s].breakBefore : kSentenceLevel; }
    uint32_t breakAfter(int64_t s) const { return breakBefore(s + 1); }

    // The real syllables: first and last.
    uint32_t firstReal() const { return SY_CN_SENTINELS; }
    uint32_t lastReal() const
    {
        return u->sylCount > 2u * SY_CN_SENTINELS ? u->sylCount - SY_CN_SENTINELS - 1u : SY_CN_SENTINELS;
    }
    uint32_t clampReal(uint32_t s) const { return s < firstReal() ? firstReal() : s > lastReal() ? lastReal() : s; }

    // The level-L unit holding s: first and last syllable (no break of level
    // L or more inside it).
    uint32_t unitStart(uint32_t s, uint32_t level) const
    {
        uint32_t k = clampReal(s);
        while (k > firstReal() && breakBefore(k) < level)
            --k;
        return k;
    }
    uint32_t unitEnd(uint32_t s, uint32_t level) const
    {
        uint32_t k = clampReal(s);
        while (k < lastReal() && breakBefore(k + 1) < level)
            ++k;
        return k;
    }
    uint32_t unitSyllables(uint32_t s, uint32_t level) const { return unitEnd(s, level) - unitStart(s, level) + 1u; }

    // Level-lo units starting in first..last (a first syllable counts).
    uint32_t unitsBetween(uint32_t first, uint32_t last, uint32_t lo) const
    {
        uint32_t n = 1;
        for (uint32_t k = first + 1u; k <= last; ++k)
            if (breakBefore(k) >= lo)
                ++n;
        return n;
    }

    // The units of the syllable of unit p: first and last index (a pause
    // unit at the end is not the syllable's last phone). False when p is
    // outside the units.
    bool syllableUnits(uint32_t p, uint32_t *first, uint32_t *last) const
    {
        if (p >= u->unitCount)
            return false;
        const uint8_t s = u->unitSyllable[p];
        uint32_t a = p, b = p;
        while (a > 0 && u->unitSyllable[a - 1u] == s)
            --a;
        while (b + 1u < u->unitCount && u->unitSyllable[b + 1u] == s)
            ++b;
        if (b > a && u->units[b] == SY_CN_UNIT_PAUSE)
            --b;
        *first = a;
        *last = b;
        return true;
    }
};

// Position class of syllable s from the breaks around it.
uint32_t positionClass(const Utt &t, uint32_t s)
{
    const uint32_t b = t.breakBefore(s);
    const uint32_t a = t.breakAfter(s);
    if (b < kSentenceLevel) {
        if (a < kPhraseLevel && (a < kWordLevel || b < kWordLevel)) {
            if (b < kWordLevel)
                return a < kWordLevel ? 8u : 7u;
            return b < kPhraseLevel ? 6u : 4u;
        }
        if (a < kPhraseLevel)
            return 9u;  // a is 2 or 3 and b at least 2
        return a < kSentenceLevel ? 5u : 2u;
    }
    if (a < kWordLevel)
        return t.unitSyllables(s, kSentenceLevel) < kShortSentence ? 4u : 1u;
    return a < kSentenceLevel ? 10u : 3u;
}

bool classMatches(uint32_t cls, uint32_t v)
{
    switch (v) {
    case 128:
        return cls == 1u || cls == 4u || cls == 6u;
    case 129:
        return cls == 2u || cls == 5u || cls == 7u;
    case 130:
        return cls == 1u || cls == 4u;
    case 131:
        return cls == 2u || cls == 5u;
    default:
        return v < 128u && cls == v;
    }
}

// Whether unit p is at or after its syllable's nucleus: the first vowel, or
// without one the last unit of kind 2. A pause unit is judged by the unit
// before it. Returns -1 for no answer (a Mandarin unit or not a phone).
int32_t afterNucleus(const Utt &t, uint32_t p)
{
    uint32_t at = p;
    if (t.unit(at) == SY_CN_UNIT_PAUSE && at > 0)
        --at;
    const uint32_t code = t.unit(at);
    if (code <= kLastChineseUnit || code >= SY_UNIT_COUNT)
        return -1;
    uint32_t first = 0, last = 0;
    if (!t.syllableUnits(at, &first, &last))
        return -1;
    uint32_t nucleus = last + 1u;  // none
    for (uint32_t i = first; i <= last && nucleus > last; ++i)
        if (syUnit_IsVowel(t.unit(i)))
            nucleus = i;
    if (nucleus > last)
        for (uint32_t i = last + 1u; i-- > first && nucleus > last;)
            if (syUnit_Class4(t.unit(i)) == 2u)
                nucleus = i;
    return nucleus <= last && at >= nucleus ? 1 : 0;
}

// The nearest break level above 1 before Latin syllable s (at its start or
// earlier), or after it; the sentence edge when none.
uint32_t latinBreakBefore(const Utt &t, uint32_t s)
{
    for (uint32_t k = s + 1u; k-- > 0;)
        if (t.breakBefore(k) > kLatinBreak)
            return t.breakBefore(k);
    return kSentenceLevel;
}

uint32_t latinBreakAfter(const Utt &t, uint32_t s)
{
    for (uint32_t k = s + 1u; k < t.u->sylCount; ++k)
        if (t.breakBefore(k) > kLatinBreak)
            return t.breakBefore(k);
    return kSentenceLevel;
}

bool ask(const Utt &t, const syQuery *q, uint32_t id)
{
    const int64_t p = q->phone;
    const uint32_t s = q->syl;
    const uint32_t v = q->v;
    const int32_t off = syQuestion_Offset(q->k);
    const uint32_t lo = syQuestion_LevelLo(q->k);
    const uint32_t hi = syQuestion_LevelHi(q->k);

    if (id >= kCodeFirst && id <= kCodeLast)
        return t.unit(p + off) == v;
    if (id >= kSetFirst && id <= kSetLast)
        return syUnitSet_Contains(v, t.unit(p + off)) != 0;
    if (id >= kToneFirst && id <= kToneLast)
        return t.tone(static_cast<int64_t>(s) + off) == v;
    if ((id >= kToneSetFirst && id <= kToneSetLast) || id == kToneSetBack2 || id == kToneSetAhead2)
        return syToneSet_Contains(v, t.tone(static_cast<int64_t>(s) + off)) != 0;
    if ((id >= kLevelPositionFirst && id <= kLevelPositionLast) || id == kLevelPosition49 || id == kLevelPosition50) {
        const bool atStart = t.unitStart(s, lo) == t.unitStart(s, hi);
        const bool atEnd = t.unitEnd(s, lo) == t.unitEnd(s, hi);
        return syQuestion_PositionCode(atStart, atEnd) == v;
    }
    if ((id >= kIndexStartFirst && id <= kIndexStartLast) || id == kIndexStart51)
        return t.unitsBetween(t.unitStart(s, hi), t.unitStart(s, lo), lo) <= v;
    if ((id >= kIndexEndFirst && id <= kIndexEndLast) || id == kIndexEnd52)
        return t.unitsBetween(t.unitEnd(s, lo), t.unitEnd(s, hi), lo) <= v;

    switch (id) {
    case kVowelStart:
        return syUnit_IsVowel(t.unit(p)) != 0 && syUnit_IsConsonant(t.unit(p - 1)) == 0;
    case kKindAfter:  // v units after p (v = 0: p itself)
        return syUnit_Class4(t.unit(p + v)) == 1u;
    case kTonePair:
    case kTonePairBefore: {
        if (t.unit(p) == SY_CN_UNIT_PAUSE)
            return false;
        const int64_t at = static_cast<int64_t>(s) + off;
        const uint32_t second = v < 16u ? v : v >> 4;
        return (t.tone(at) & 0xFu) == (v & 0xFu) && (t.tone(at + 1) & 0xFu) == second;
    }
    case kPositionClass:
        return classMatches(positionClass(t, t.clampReal(s)), v);
    case kPhonePosition: {
        uint32_t first = 0, last = 0;
        if (!t.syllableUnits(static_cast<uint32_t>(p), &first, &last))
            return false;
        const uint32_t at = static_cast<uint32_t>(p) > last ? last : static_cast<uint32_t>(p);
        return syQuestion_PositionCode(at == first, at == last) == v;
    }
    case kLevelCountFirst:
    case kLevelCountLast:
        return t.unitSyllables(s, q->k) <= v;
    case kPos:
        return t.pos(s) == v;
    case kPosRange:
        return syPosRange_Contains(v, t.pos(s)) != 0;
    case kNucleus: {
        const int32_t after = afterNucleus(t, static_cast<uint32_t>(p));
        return after >= 0 && static_cast<uint32_t>(after) == v;
    }
    case kBreakBeforeIs:
        return t.breakBefore(s) == v;
    case kBreakBeforeAtMost:
        return t.breakBefore(s) <= v;
    case kBreakAfterIs:
        return t.breakAfter(s) == v;
    case kBreakAfterAtMost:
        return t.breakAfter(s) <= v;
    case kLatinBeforeIs:
    case kLatinBeforeAtMost:
    case kLatinAfterIs:
    case kLatinAfterAtMost: {
        if (t.script(s) != SY_CN_SCRIPT_LATIN)
            return false;
        const uint32_t level = id <= kLatinBeforeAtMost ? latinBreakBefore(t, s) : latinBreakAfter(t, s);
        return id == kLatinBeforeIs || id == kLatinAfterIs ? level == v : level <= v;
    }
    case kSentenceBetween:
        return syQuestion_InPackedRange(t.unitSyllables(s, q->k), q->v) != 0;
    case kSentenceAtLeast:
        return t.unitSyllables(s, q->k) >= v;
    case kSyllableByte:
        return t.label(s) == v;
    default:
        return false;  // English-only ids, empty slots
    }
}

}  // namespace

extern "C" int32_t syCnQuestion_Ask(void *utt, syQuery *q, uint32_t id)
{
    q->k = syQuestion_Param(id);
    if (utt == nullptr || id >= SY_QUESTION_COUNT)
        return 0;
    const Utt t{static_cast<const syCnUtt *>(utt)};
    return ask(t, q, id) ? 1 : 0;
}
