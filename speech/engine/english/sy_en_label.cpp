/* English phrase labelling: the measures over the utterance record that the
 * two label models ask, and the labelling walk. */
#include "speech/engine/english/sy_en_label.h"

#include "speech/engine/data/sy_ids.h"

namespace {

constexpr int32_t kFirstReal = 3;
constexpr int32_t kTrailing = 3;
constexpr int32_t kWordLevel = 2;
constexpr int32_t kMinor = SY_EN_BREAK_PHRASE;
constexpr int32_t kMajor = SY_EN_BREAK_MAJOR;
// Marks "no such word, syllable or phrase" in a feature byte, and a phrase label on a syllable
// that closes no phrase.
constexpr uint8_t kNone = 255;

// Cuts to 0..255 instead of wrapping: -1 gives 0 and 300 gives 255, the same byte as kNone.
uint8_t byteOf(int32_t v)
{
    if (v < 0)
        return 0;
    return v > 255 ? kNone : static_cast<uint8_t>(v);
}

// More than six syllables means at least one real one between the sentinels, so the s - 1 and s +
// 1 reads further down stay inside the record. Only the counts are checked, not the indexes stored
// in words and syllables.
bool layoutOk(const syEnUtt *utt)
{
    return utt->syllableCount > 2 * kTrailing && utt->syllableCount <= SY_EN_MAX_SYLLABLES && utt->wordCount >= 0 &&
           utt->wordCount <= SY_EN_MAX_WORDS && utt->phoneCount >= 0 && utt->phoneCount <= SY_EN_MAX_PHONES;
}

/* The last real syllable. */
int32_t lastReal(const syEnUtt *utt)
{
    // With 10 syllables the real ones are 3 to 6.
    return utt->syllableCount - kTrailing - 1;
}

/* Break level after syllable s; the sentence's edges count as 10. */
int32_t breakAt(const syEnUtt *utt, int32_t s)
{
    // Reporting the edge level on both sides is what ends the open loops in ahead and behind, so a
    // level passed to them must not exceed SY_EN_BREAK_EDGE.
    if (s < kFirstReal || s >= lastReal(utt))
        return SY_EN_BREAK_EDGE;
    return utt->syllables[s].breakAfter;
}

// Linear search; a word without syllables never matches, and -1 means that no word holds s.
int32_t wordOf(const syEnUtt *utt, int32_t s)
{
    for (int32_t w = 0; w < utt->wordCount; ++w) {
        const syEnWord &word = utt->words[w];
        if (s >= word.firstSyllable && s < word.firstSyllable + word.syllables)
            return w;
    }
    return -1;
}

// Takes an index one or two off either end, so callers can ask for neighbouring words without a
// check of their own.
uint8_t classOf(const syEnUtt *utt, int32_t w)
{
    return w < 0 || w >= utt->wordCount ? kNone : utt->words[w].tag;
}

// Folds the stress codes to 0 (none), 1 (primary) and 2 (second); a code not listed passes through
// unchanged.
uint8_t mapStress(uint8_t code)
{
    switch (code) {
    case SY_EN_STRESS_LIGHT:
    case SY_EN_STRESS_ONESYL:
    case SY_EN_STRESS_SENTINEL:
        return 0;
    case SY_EN_STRESS_SECOND:
        return 2;
    case SY_EN_STRESS_PRIMARY:
        return 1;
    default:
        return code;
    }
}

// Keeps a missing neighbour (255) apart from an unstressed one (0), which mapStress alone would
// merge.
uint8_t mapNeighbour(uint8_t code)
{
    return code == SY_EN_STRESS_SENTINEL ? kNone : mapStress(code);
}

/* Syllables from s to the next one whose break is at least level. */
int32_t ahead(const syEnUtt *utt, int32_t s, int32_t level)
{
    int32_t m = s;
    while (breakAt(utt, m) < level)
        ++m;
    return m - s;
}

/* Syllables from s back to the previous one whose break is at least level. */
int32_t behind(const syEnUtt *utt, int32_t s, int32_t level)
{
    // Starts at s - 1 because a break belongs to the syllable before it; the result is 0 when s
    // opens the unit.
    int32_t m = s - 1;
    while (breakAt(utt, m) < level)
        --m;
    return s - 1 - m;
}

struct Unit {
    int32_t first, last;
};

// The unit around s, both ends included. For s = 7 with boundaries after 4 and 9, behind gives 2
// and ahead gives 2, so the unit is 5..9.
Unit unitOf(const syEnUtt *utt, int32_t s, int32_t level)
{
    return Unit{s - behind(utt, s, level), s + ahead(utt, s, level)};
}

int32_t unitWords(const syEnUtt *utt, const Unit &u)
{
    const int32_t a = wordOf(utt, u.first);
    const int32_t b = wordOf(utt, u.last);
    if (a < 0 || b < 0)
        return 0;
    // Taken from word indexes, so a word without syllables between the two ends is counted too.
    return b - a + 1;
}

// Counts either the one-syllable stress code or the second and primary codes, never both groups at
// once. Both ends are included; from above to gives 0.
int32_t countStress(const syEnUtt *utt, int32_t from, int32_t to, bool oneSyllable)
{
    int32_t n = 0;
    for (int32_t i = from; i <= to; ++i) {
        const uint8_t code = utt->syllables[i].stress;
        if (oneSyllable ? code == SY_EN_STRESS_ONESYL : (code == SY_EN_STRESS_SECOND || code == SY_EN_STRESS_PRIMARY))
            ++n;
    }
    return n;
}

uint8_t vowelOf(const syEnUtt *utt, int32_t s)
{
    int32_t from = utt->syllables[s].firstPhone;
    // The next syllable's first phone ends this one; s + 1 exists even for the last real syllable,
    // thanks to the trailing sentinels.
    int32_t to = utt->syllables[s + 1].firstPhone;
    if (to > utt->phoneCount)
        to = utt->phoneCount;
    for (int32_t p = from; p < to; ++p)
        if (syEnPhone_IsVowel(utt->phones[p]))
            return utt->phones[p];
    return 0;
}

/* Syllables with a break above 3 in [from, to]. */
int32_t minorEnds(const syEnUtt *utt, int32_t from, int32_t to)
{
    int32_t n = 0;
    for (int32_t i = from; i <= to; ++i)
        if (breakAt(utt, i) > 3)
            ++n;
    return n;
}

}  // namespace

int32_t syEnLabel_SyllableFeatures(const syEnUtt *utt, int32_t s, uint8_t out[SY_EN_LABEL_SYLLABLE_FEATURES])
{
    if (utt == nullptr || !layoutOk(utt) || s < kFirstReal || s > lastReal(utt))
        return 0;
    const int32_t w = wordOf(utt, s);
    const uint8_t cls = classOf(utt, w);
    const Unit minor = unitOf(utt, s, kMinor);
    uint8_t group = 5;
    switch (cls) {
    case 1: case 3: case 6: case 15: group = 1; break;
    case 2: case 16: case 20: group = 8; break;
    case 4: case 5: case 22: case 25: group = 7; break;
    case 7: case 8: case 9: case 18: group = 10; break;
    case 10: case 24: group = 2; break;
    case 17: case 19: case 21: group = 6; break;
    case 23: group = 9; break;
    case 26: case 27: case 28: case 29: group = 3; break;
    case 31: case 32: case 33: group = 4; break;
    // Tags 0, 11 to 14 and 30 fall into group 5; tags above 33, and the 255 of a syllable in no
    // word, give 255.
    default: group = cls > 33 ? kNone : 5; break;
    }
    out[0] = cls;
    out[1] = group;
    out[2] = classOf(utt, w < 0 ? -1 : w - 1);
    out[3] = classOf(utt, w < 0 ? -1 : w - 2);
    out[4] = cls;
    // The test on w matters here: without it, -1 + 1 would pick the sentence's first word as the
    // neighbour.
    out[5] = classOf(utt, w < 0 ? -1 : w + 1);
    out[6] = mapStress(utt->syllables[s].stress);
    out[7] = byteOf(breakAt(utt, s - 1));
    out[8] = byteOf(breakAt(utt, s));
    out[9] = byteOf(ahead(utt, s, kMajor));
    out[10] = byteOf(behind(utt, s, kWordLevel));
    out[11] = byteOf(behind(utt, s, kMinor));
    out[12] = byteOf(behind(utt, s, kMajor));
    out[13] = w < 0 ? 0 : utt->words[w].syllables;
    out[14] = byteOf(minor.last - minor.first + 1);
    out[15] = byteOf(unitWords(utt, minor));
    out[16] = vowelOf(utt, s);
    out[17] = byteOf(countStress(utt, minor.first, s, true));
    out[18] = byteOf(countStress(utt, minor.first, s, false));
    // Features 17 and 18 run from the phrase start through s and feature 19 from s to its end, so
    // a stressed s counts in both 18 and 19.
    out[19] = byteOf(countStress(utt, s, minor.last, false));
    out[20] = mapNeighbour(utt->syllables[s - 1].stress);
    out[21] = mapNeighbour(utt->syllables[s + 1].stress);
    return 1;
}

// Describes the minor phrase holding d, its place in the major phrase and its two neighbours. Any
// real syllable of the phrase is accepted, but feature 5 depends on d itself; syEnLabel_Run passes
// the closing syllable.
int32_t syEnLabel_PhraseFeatures(const syEnUtt *utt, int32_t d, uint8_t out[SY_EN_LABEL_PHRASE_FEATURES])
{
    if (utt == nullptr || !layoutOk(utt) || d < kFirstReal || d > lastReal(utt))
        return 0;
    const Unit unit = unitOf(utt, d, kMinor);
    const Unit major = unitOf(utt, d, kMajor);
    out[0] = byteOf(unit.last - unit.first + 1);
    out[1] = byteOf(unitWords(utt, unit));
    out[2] = byteOf(minorEnds(utt, major.first, major.last));
    // The phrase's position, counted from 1. In a major phrase 3..14 with minor ends at 6, 10 and
    // 14, the phrase 7..10 gets 3 for feature 2 and 1 + 1 = 2 here; for the first phrase the range
    // is empty and the result is 1.
    out[3] = byteOf(minorEnds(utt, major.first, unit.first - 1) + 1);
    out[4] = classOf(utt, wordOf(utt, unit.first));
    out[5] = classOf(utt, wordOf(utt, d));
    out[6] = byteOf(countStress(utt, unit.first, unit.last, true));
    // Preset the neighbour features to "none"; the two blocks below overwrite them only for a
    // neighbour of at least two syllables.
    for (int i = 7; i < SY_EN_LABEL_PHRASE_FEATURES; ++i)
        out[i] = kNone;
    /* The minor phrase before, inside the same major phrase. */
    if (unit.first > major.first) {
        const Unit prev = unitOf(utt, unit.first - 1, kMinor);
        if (prev.last > prev.first) {
            out[7] = classOf(utt, wordOf(utt, prev.first));
            out[8] = classOf(utt, wordOf(utt, prev.last));
            out[9] = byteOf(unitWords(utt, prev));
            out[10] = byteOf(countStress(utt, prev.first, prev.last, true));
        }
    }
    /* The minor phrase after, inside the same major phrase. */
    if (unit.last < major.last) {
        const Unit next = unitOf(utt, unit.last + 1, kMinor);
        if (next.last > next.first) {
            out[11] = classOf(utt, wordOf(utt, next.first));
            out[12] = byteOf(unitWords(utt, next));
            out[13] = byteOf(countStress(utt, next.first, next.last, true));
        }
    }
    return 1;
}

void syEnLabel_Init(syEnv *env, syEnLabel *label, syResPackList *packs)
{
    if (label == nullptr)
        return;
    *label = syEnLabel{};
    if (!syEnv_Ok(env))
        return;
    syTree_Load(env, &label->syllable, packs, &syId_EnSyllableLabels);
    // A failed first load skips the second, leaving the phrase model zeroed.
    if (!syEnv_Ok(env))
        return;
    syTree_Load(env, &label->phrase, packs, &syId_EnPhraseLabels);
}

void syEnLabel_Release(syEnv *env, syEnLabel *label)
{
    if (label == nullptr)
        return;
    syTree_Free(env, &label->phrase);
    syTree_Free(env, &label->syllable);
    *label = syEnLabel{};
}

// Two passes over the real syllables. Neither feature set reads the labels written here, so the
// passes do not depend on each other. When the status drops to 0 the labels stored so far stay in
// the record.
void syEnLabel_Run(syEnv *env, syEnLabel *label, syEnUtt *utt)
{
    if (!syEnv_Ok(env) || label == nullptr || utt == nullptr || !layoutOk(utt))
        return;
    const int32_t last = lastReal(utt);
    /* Every feature the trees see is a byte of a 32-byte vector, the rest
     * zero, so a model that asks more features reads no further. */
    uint8_t f[SY_TREE_MAX_FEATURES];
    for (int32_t s = kFirstReal; s <= last && syEnv_Ok(env); ++s) {
        for (uint8_t &b : f)
            b = 0;
        // The result can be ignored: the layout and the range of s already hold here.
        syEnLabel_SyllableFeatures(utt, s, f);
        uint8_t confidence = 0;
        uint32_t cls = syTree_Classify(env, &label->syllable, f, &confidence);
        const uint8_t stress = utt->syllables[s].stress;
        // The stress code overrides the tree; syllables with the one-syllable or primary code keep
        // their class.
        if (cls != 0 && (stress == SY_EN_STRESS_LIGHT || stress == SY_EN_STRESS_SECOND))
            cls = 0;
        utt->syllables[s].syllableLabel = static_cast<uint8_t>(cls);
    }
    for (int32_t d = kFirstReal; d <= last && syEnv_Ok(env); ++d) {
        // Asks breakAt rather than the stored break, so the last real syllable always counts as
        // closing a phrase.
        if (breakAt(utt, d) < kMinor) {
            utt->syllables[d].phraseLabel = kNone;
            continue;
        }
        // Needed since this set is shorter: bytes 14 to 21 would otherwise still hold the last
        // syllable's features.
        for (uint8_t &b : f)
            b = 0;
        syEnLabel_PhraseFeatures(utt, d, f);
        uint8_t confidence = 0;
        utt->syllables[d].phraseLabel = static_cast<uint8_t>(syTree_Classify(env, &label->phrase, f, &confidence));
    }
}
