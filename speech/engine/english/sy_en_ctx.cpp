/* Context measures over the English utterance record. Every measure reads
 * the record only and clamps the counts it walks by to the record's
 * limits, so that a record with odd counts gives odd numbers, never a read
 * outside it. */
#include "speech/engine/english/sy_en_ctx.h"

namespace {

/* Syllables before the first real one; the break level that stands for the
 * sentence's edges. */
constexpr int32_t kLeadSyllables = 3;
constexpr int32_t kEdge = SY_EN_BREAK_EDGE;
/* Phone codes above this one are the utterance's sentinels and pauses. */
constexpr uint32_t kLastRealPhone = 251;

int32_t syllableCount(const syEnUtt *utt)
{
    return syEnUtt_Clamp(utt->syllableCount, SY_EN_MAX_SYLLABLES);
}

int32_t phoneCount(const syEnUtt *utt)
{
    return syEnUtt_Clamp(utt->phoneCount, SY_EN_MAX_PHONES);
}

int32_t wordCount(const syEnUtt *utt)
{
    return syEnUtt_Words(utt);
}

int32_t pwordCount(const syEnUtt *utt)
{
    // The limit is one below SY_EN_MAX_PWORDS because callers accept p up to this count less one
    // and then read pwordStarts[p + 1], so the count itself must still be a valid index.
    return syEnUtt_Clamp(utt->pwordCount, SY_EN_MAX_PWORDS - 1);
}

/* The last real syllable (syllable count - 4). */
int32_t lastReal(const syEnUtt *utt)
{
    // With 10 syllables the real ones are 3 to 6, leaving three after them. A record of fewer than
    // four gives a negative result, so loops from kLeadSyllables do not run.
    return syllableCount(utt) - kLeadSyllables - 1;
}

bool inRecord(const syEnUtt *utt, int32_t s)
{
    return s >= 0 && s < syllableCount(utt);
}

/* The last syllable t < s whose break after is at least level, or -1. */
int32_t boundaryBefore(const syEnUtt *utt, int32_t s, int32_t level)
{
    int32_t t = s - 1;
    // An s past the record starts the search at the last syllable; an s of 0 or less skips the
    // loop and gives -1.
    if (t >= syllableCount(utt))
        t = syllableCount(utt) - 1;
    for (; t >= 0; --t) {
        if (utt->syllables[t].breakAfter >= level)
            return t;
    }
    // -1 acts as a boundary just ahead of syllable 0: callers add 1 to get the first syllable of
    // the stretch.
    return -1;
}

/* The first syllable t >= s whose break after is at least level, or the
 * record's last syllable. */
int32_t boundaryFrom(const syEnUtt *utt, int32_t s, int32_t level)
{
    const int32_t n = syllableCount(utt);
    for (int32_t t = s < 0 ? 0 : s; t < n; ++t) {
        if (utt->syllables[t].breakAfter >= level)
            return t;
    }
    return n - 1;
}

bool stressed(const syEnSyllable &syl)
{
    return syl.stress == SY_EN_STRESS_SECOND || syl.stress == SY_EN_STRESS_PRIMARY;
}

/* Syllables from..to (inclusive, clamped to the record) that pass test. */
template <typename Test>
int32_t countSyllables(const syEnUtt *utt, int32_t from, int32_t to, Test test)
{
    if (from < 0)
        from = 0;
    if (to >= syllableCount(utt))
        to = syllableCount(utt) - 1;
    int32_t count = 0;
    for (int32_t t = from; t <= to; ++t) {
        if (test(utt->syllables[t]))
            ++count;
    }
    return count;
}

}  // namespace

extern "C" {

int32_t syEnCtx_BreakAfterWord(const syEnUtt *utt, int32_t word)
{
    // The answer has three values: 1 for a phrase break, 0 for none, -1 where the question does
    // not apply. The last word counts as not applicable, whatever break follows it.
    const int32_t words = wordCount(utt);
    if (word < 0 || word >= words - 1)
        return -1;
    const syEnWord &w = utt->words[word];
    // Without this test a word of no syllables would be judged by the syllable before its
    // firstSyllable, which is not its own.
    if (w.syllables == 0)
        return -1;
    const int32_t last = (int32_t)w.firstSyllable + w.syllables - 1;
    if (!inRecord(utt, last))
        return -1;
    return utt->syllables[last].breakAfter >= SY_EN_BREAK_PHRASE ? 1 : 0;
}

// The last prosodic word is accepted here, unlike in syEnCtx_BreakAfterProsodicWord, so
// pwordStarts needs an entry after the last word that marks its end.
int32_t syEnCtx_MajorAfterProsodicWord(const syEnUtt *utt, int32_t p)
{
    if (p < 0 || p >= pwordCount(utt))
        return -1;
    const int32_t last = (int32_t)utt->pwordStarts[p + 1] - 1;
    if (!inRecord(utt, last))
        return -1;
    return utt->syllables[last].breakAfter >= SY_EN_BREAK_MAJOR ? 1 : 0;
}

int32_t syEnCtx_ProsodicWordLength(const syEnUtt *utt, int32_t p)
{
    if (p < 0 || p >= pwordCount(utt))
        return 0;
    const int32_t first = utt->pwordStarts[p];
    const int32_t next = utt->pwordStarts[p + 1];
    int32_t length = next - first;
    if (length <= 0)
        return 0;
    // Starts of 3 and 6 give 3 syllables, or 2 when syllable 6 opens with a phone code above 251.
    // A one-syllable word can thus come out as 0.
    if (inRecord(utt, next)) {
        const int32_t phone = utt->syllables[next].firstPhone;
        // The phone index comes from the record, so it is checked against the clamped count before
        // phones is read.
        if (phone < phoneCount(utt) && utt->phones[phone] > kLastRealPhone)
            --length;
    }
    return length;
}

int32_t syEnCtx_BreakBefore(const syEnUtt *utt, int32_t s)
{
    // With real syllables 3 to 6, only 4 to 6 read a stored level, that of the syllable before;
    // syllable 3 has the sentence's start in front of it.
    if (s <= kLeadSyllables || s > lastReal(utt))
        return kEdge;
    return utt->syllables[s - 1].breakAfter;
}

int32_t syEnCtx_BreakAfter(const syEnUtt *utt, int32_t s)
{
    // The mirror of syEnCtx_BreakBefore: with real syllables 3 to 6, syllable 6 gets the edge
    // level even if its own breakAfter holds something else.
    if (s < kLeadSyllables || s >= lastReal(utt))
        return kEdge;
    return utt->syllables[s].breakAfter;
}

int32_t syEnCtx_BreakBeforeProsodicWord(const syEnUtt *utt, int32_t p)
{
    if (p <= 0 || p >= pwordCount(utt))
        return kEdge;
    return syEnCtx_BreakBefore(utt, utt->pwordStarts[p]);
}

int32_t syEnCtx_BreakAfterProsodicWord(const syEnUtt *utt, int32_t p)
{
    if (p < 0 || p >= pwordCount(utt) - 1)
        return kEdge;
    return syEnCtx_BreakAfter(utt, (int32_t)utt->pwordStarts[p + 1] - 1);
}

int32_t syEnCtx_WordOfSyllable(const syEnUtt *utt, int32_t s)
{
    const int32_t words = wordCount(utt);
    for (int32_t w = 0; w < words; ++w) {
        const int32_t first = utt->words[w].firstSyllable;
        if (utt->words[w].syllables > 0 && s >= first && s < first + utt->words[w].syllables)
            return w;
    }
    return -1;
}

int32_t syEnCtx_StepsToNext(const syEnUtt *utt, int32_t s, int32_t level)
{
    // A syllable that carries the break itself is 0 steps away, while syEnCtx_StepsFromPrevious is
    // at least 1 inside the record.
    if (!inRecord(utt, s))
        return 0;
    return boundaryFrom(utt, s, level) - s;
}

int32_t syEnCtx_StepsFromPrevious(const syEnUtt *utt, int32_t s, int32_t level)
{
    if (!inRecord(utt, s))
        return 0;
    // With no earlier boundary this is s + 1, so the lead syllables are counted too.
    return s - boundaryBefore(utt, s, level);
}

int32_t syEnCtx_PhraseLength(const syEnUtt *utt, int32_t s, int32_t level)
{
    // The two distances add up to the phrase's syllables. With breaks after 4 and 8, syllable 6
    // gives 2 + 2 = 4, which is syllables 5 to 8.
    return syEnCtx_StepsToNext(utt, s, level) + syEnCtx_StepsFromPrevious(utt, s, level);
}

int32_t syEnCtx_WordsInPhrase(const syEnUtt *utt, int32_t s, int32_t level)
{
    if (!inRecord(utt, s))
        return 0;
    const int32_t before = boundaryBefore(utt, s, level);
    const int32_t end = boundaryFrom(utt, s, level);
    const int32_t words = wordCount(utt);
    int32_t count = 0;
    for (int32_t w = 0; w < words; ++w) {
        const int32_t first = utt->words[w].firstSyllable;
        // A word belongs to the phrase in which its first syllable lies, so one that straddles a
        // boundary is counted once.
        if (utt->words[w].syllables > 0 && first > before && first <= end)
            ++count;
    }
    return count;
}

int32_t syEnCtx_Nucleus(const syEnUtt *utt, int32_t s)
{
    if (!inRecord(utt, s))
        return 0;
    const int32_t phones = phoneCount(utt);
    // The syllable's phones end where the next one's begin; the record's last syllable runs to the
    // phone count.
    int32_t end = s + 1 < syllableCount(utt) ? (int32_t)utt->syllables[s + 1].firstPhone : phones;
    if (end > phones)
        end = phones;
    for (int32_t p = utt->syllables[s].firstPhone; p < end; ++p) {
        if (syEnPhone_IsVowel(utt->phones[p]))
            return utt->phones[p];
    }
    return 0;
}

int32_t syEnCtx_StressedBefore(const syEnUtt *utt, int32_t s)
{
    if (!inRecord(utt, s))
        return 0;
    // Syllable s is included here and in syEnCtx_StressedAfter, so adding the two counts a
    // stressed s twice.
    return countSyllables(utt, boundaryBefore(utt, s, SY_EN_BREAK_PHRASE) + 1, s,
                          [](const syEnSyllable &syl) { return stressed(syl); });
}

int32_t syEnCtx_LabelledBefore(const syEnUtt *utt, int32_t s)
{
    if (!inRecord(utt, s))
        return 0;
    return countSyllables(utt, boundaryBefore(utt, s, SY_EN_BREAK_PHRASE) + 1, s,
                          [](const syEnSyllable &syl) { return syl.syllableLabel == 1; });
}

int32_t syEnCtx_StressedAfter(const syEnUtt *utt, int32_t s)
{
    if (!inRecord(utt, s))
        return 0;
    return countSyllables(utt, s, boundaryFrom(utt, s, SY_EN_BREAK_PHRASE),
                          [](const syEnSyllable &syl) { return stressed(syl); });
}

int32_t syEnCtx_PhrasesInMajor(const syEnUtt *utt, int32_t s)
{
    if (!inRecord(utt, s))
        return 0;
    // Breaks are counted, not stretches: syllables after the last phrase break add nothing.
    return countSyllables(utt, boundaryBefore(utt, s, SY_EN_BREAK_MAJOR) + 1,
                          boundaryFrom(utt, s, SY_EN_BREAK_MAJOR),
                          [](const syEnSyllable &syl) { return syl.breakAfter >= SY_EN_BREAK_PHRASE; });
}

int32_t syEnCtx_PhrasesBefore(const syEnUtt *utt, int32_t s)
{
    if (!inRecord(utt, s))
        return 1;
    const int32_t count = countSyllables(utt, boundaryBefore(utt, s, SY_EN_BREAK_MAJOR) + 1, s,
                                         [](const syEnSyllable &syl) { return syl.breakAfter >= SY_EN_BREAK_PHRASE; });
    // The floor of 1 covers syllables ahead of the first phrase break. With phrase breaks after 4
    // and 8 and no major break before, syllables 4 and 6 give 1 and syllable 8 gives 2.
    return count < 1 ? 1 : count;
}

int32_t syEnCtx_LabelledInPhrase(const syEnUtt *utt, int32_t s, int32_t level)
{
    if (!inRecord(utt, s))
        return 0;
    return countSyllables(utt, boundaryBefore(utt, s, level) + 1, boundaryFrom(utt, s, level),
                          [](const syEnSyllable &syl) { return syl.syllableLabel == 1; });
}

int32_t syEnCtx_SyllableOfPhone(const syEnUtt *utt, int32_t phone)
{
    const int32_t last = lastReal(utt);
    for (int32_t s = kLeadSyllables; s <= last; ++s) {
        // Reading s + 1 stays inside the record because s stops four short of the syllable count.
        // Phones of the lead and trailing syllables match nothing and give -1.
        if (phone >= utt->syllables[s].firstPhone && phone < utt->syllables[s + 1].firstPhone)
            return s;
    }
    return -1;
}

int32_t syEnCtx_PhraseEnd(const syEnUtt *utt, int32_t phone, int32_t *label)
{
    const int32_t phones = phoneCount(utt);
    if (phone > phones - 3)
        phone = phones - 3;
    // The lower limit is applied last, so it wins in a record of fewer than five phones. With 20
    // phones, 19 becomes 17 and 0 becomes 2.
    if (phone < 2)
        phone = 2;
    const int32_t s = syEnCtx_SyllableOfPhone(utt, phone);
    // On this path the clamped phone is returned and label is not written, so a caller should set
    // it beforehand.
    if (s < 0)
        return phone;
    /* The last real syllable ends the sentence: the phrase ends there at
     * the latest. */
    int32_t end = boundaryFrom(utt, s, SY_EN_BREAK_PHRASE);
    if (end > lastReal(utt))
        end = lastReal(utt);
    if (label != nullptr)
        *label = utt->syllables[end].phraseLabel;
    // The result is exclusive: the index of the first phone after the phrase. Since end is at most
    // the last real syllable, end + 1 is still in the record.
    return utt->syllables[end + 1].firstPhone;
}

}  // extern "C"
