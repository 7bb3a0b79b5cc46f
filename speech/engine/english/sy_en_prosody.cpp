/* Prosodic-word grouping: rule tests over the word records, candidate rules
 * per word, and the best-path search that chooses the groups. The search
 * table lives in the utterance's scratch arena for the duration of one
 * call; everything else is on the stack. */
#include "speech/engine/english/sy_en_prosody.h"

#include <string.h>

#include "speech/engine/english/sy_en_ctx.h"
#include "speech/engine/english/sy_en_phones.h"

extern "C" const syEnRule syEnRules[SY_EN_RULE_COUNT] = {
    {"0b#up 1b#and 2b#down", 1000, 0x17, 0x0F},
    {"0b#not 1b#at 2b#all", 1000, 0x17, 0x0F},
    {"0x{YZ[\\]E 1b#it 2b#a", 400, 0x16, 0x01},
    {"0b#as 2b#as", 400, 0x17, 0x11},
    {"0y<4 1b#of", 200, 0x02, 0x01},
    {"0x{JKLNYZ[\\] 1b#it", 200, 0x02, 0x01},
    {"0b{has`had`have`with`in`was`not`at`as 1b#a", 200, 0x03, 0x0F},
    {"0b{am`shall`can't`can`won't`did`didn't`couldn't`let`would`should`what`want 1b{you`i", 200, 0x03, 0x0F},
    {"0b{when`let 1x{it`i`us 1y<3", 200, 0x03, 0x0F},
    {"0XE 1b#an", 190, 0x03, 0x0F},
    {"0b#an 1x{JK 1y<3", 180, 0x01, 0x02},
    {"0x{B^_ 1b{is`are", 160, 0x03, 0x0F},
    {"0x{YZ[\\] 1XE 1p<3", 150, 0x02, 0x0F},
    {"0b#such 1b#as", 100, 0x03, 0x0F},
    {"0b#as 1b#if", 100, 0x03, 0x0F},
};

namespace {

constexpr int32_t kLeadSyllables = 3;
constexpr int32_t kSlots = 3;
constexpr int16_t kNoRule = -1;

/* Candidates need this many syllables or fewer in the first two words (and
 * exactly this many only with a one-syllable second word). */
constexpr int32_t kMostPairSyllables = 5;

uint8_t lower(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? (uint8_t)(c - 'A' + 'a') : c;
}

/* Compares the length bytes at data with the pattern text up to (not
 * including) the first byte for which stop() holds; *end receives that
 * position. true when they are equal. */
template <typename Stop>
bool matchItem(const uint8_t *data, int32_t length, const char *pattern, const char **end, Stop stop)
{
    int32_t k = 0;
    bool equal = true;
    const char *p = pattern;
    for (; !stop(*p); ++p, ++k) {
        if (k >= length || lower((uint8_t)*p) != lower(data[k]))
            equal = false;
    }
    *end = p;
    return equal && k == length;
}

bool endOfTerm(char c)
{
    return c == '\0' || c == ' ';
}

bool endOfItem(char c)
{
    return c == '\0' || c == ' ' || c == '`';
}

int32_t wordCount(const syEnUtt *utt)
{
    return syEnUtt_Words(utt);
}

/* Whether the one term at term holds for word w (inside the sentence). */
bool termHolds(const char *term, const syEnUtt *utt, const uint8_t *text, int32_t w)
{
    const syEnWord &word = utt->words[w];
    const char operand = term[1];
    if (operand == '\0')
        return false;
    if (operand == 'X')
        return term[2] != '\0' && word.tag == (uint8_t)term[2];
    const char test = term[2];
    if (operand == 'y') {
        if (test != '<' || term[3] < '0' || term[3] > '9')
            return false;
        return word.syllables < term[3] - '0';
    }
    const uint8_t *data = nullptr;
    int32_t length = 0;
    if (operand == 'b') {
        if (text == nullptr)
            return false;
        data = text + word.text;
        length = word.letters;
    } else if (operand == 'x') {
        if (word.tag == 0)
            return false;
        data = &word.tag;
        length = 1;
    } else {
        return false;
    }
    if (test == '#')
        return syEnRule_Equals(data, length, term + 3) != 0;
    if (test == '{')
        return syEnRule_InList(data, length, term + 3) != 0;
    return false;
}

/* The several-syllable bits of position i: bit 0 word i, bit 1 word i + 1,
 * bit 2 word i + 2 (when it stands before the last two words), bit 3 word
 * i + 3 (when it stands before the last three words). */
uint32_t severalSyllableBits(const syEnUtt *utt, int32_t i)
{
    const int32_t words = wordCount(utt);
    uint32_t bits = 0;
    if (i < words && utt->words[i].syllables > 1)
        bits |= 1u;
    if (i + 1 < words && utt->words[i + 1].syllables > 1)
        bits |= 2u;
    if (i + 2 < words - 2 && utt->words[i + 2].syllables > 1)
        bits |= 4u;
    if (i + 3 < words - 3 && (utt->words[i + 3].syllables & ~1u) > 1)
        bits |= 8u;
    return bits;
}

/* One position of the search: the rule of the group that ends here (or
 * kNoRule for a single word), the words it spans, the best score. */
struct Step {
    int16_t rule;
    uint8_t span;
    uint8_t unused;
    int32_t score;
};

/* Sets the stress of a word's first syllable for a stress bit: primary
 * when the bit is set and the word has one syllable, light when the bit is
 * clear. */
void applyStress(syEnUtt *utt, int32_t syllable, int32_t syllables, bool keep, int32_t realEnd)
{
    if (syllables <= 0 || syllable < kLeadSyllables || syllable >= realEnd)
        return;
    if (!keep)
        utt->syllables[syllable].stress = SY_EN_STRESS_LIGHT;
    else if (syllables == 1)
        utt->syllables[syllable].stress = SY_EN_STRESS_PRIMARY;
}

}  // namespace

extern "C" {

int32_t syEnRule_Equals(const uint8_t *data, int32_t length, const char *pattern)
{
    if (data == nullptr || pattern == nullptr || length < 0)
        return 0;
    const char *end = nullptr;
    return matchItem(data, length, pattern, &end, endOfTerm) ? -1 : 0;
}

int32_t syEnRule_InList(const uint8_t *data, int32_t length, const char *pattern)
{
    if (data == nullptr || pattern == nullptr || length < 0)
        return 0;
    const char *p = pattern;
    for (;;) {
        const char *end = nullptr;
        if (matchItem(data, length, p, &end, endOfItem))
            return -1;
        if (*end != '`')
            return 0;
        p = end + 1;
    }
}

int32_t syEnRule_Test(const char *rule, const syEnUtt *utt, const uint8_t *text, int32_t i)
{
    if (rule == nullptr || utt == nullptr || i < 0)
        return 0;
    const int32_t words = wordCount(utt);
    const char *term = rule;
    while (*term != '\0') {
        if (*term < '0' || *term > '9')
            return 0;
        const int32_t w = i + (*term - '0');
        if (w >= words || !termHolds(term, utt, text, w))
            return 0;
        while (!endOfTerm(*term))
            ++term;
        if (*term == ' ')
            ++term;
    }
    return -1;
}

int32_t syEnProsody_Candidates(const syEnUtt *utt, const uint8_t *text, int32_t i, const syEnRule *out[3])
{
    for (int32_t n = 0; n < kSlots; ++n)
        out[n] = nullptr;
    const int32_t words = wordCount(utt);
    if (i < 0 || i >= words)
        return 0;
    /* Words available before a phrase break, at most three. */
    int32_t k = kSlots;
    for (int32_t j = i; j < i + kSlots; ++j) {
        if (syEnCtx_BreakAfterWord(utt, j) != 0) {
            k = j - i + 1;
            break;
        }
    }
    if (k == 1)
        return 0;
    /* k > 1: word i is not the last word, so word i + 1 exists. */
    const int32_t first = utt->words[i].syllables;
    const int32_t second = utt->words[i + 1].syllables;
    if (utt->readingMode == 1 || (first > 1 && second > 1) || second > 2 || first + second > kMostPairSyllables ||
        (first + second == kMostPairSyllables && second > 1))
        return 0;
    const uint32_t bits = severalSyllableBits(utt, i);
    int32_t filled = 0;
    for (int32_t r = 0; r < SY_EN_RULE_COUNT; ++r) {
        const syEnRule *rule = &syEnRules[r];
        const int32_t n = rule->cover >> 4;
        if ((rule->cover & bits & 0x0Fu) != 0 || n >= k || out[n] != nullptr)
            continue;
        if (syEnRule_Test(rule->text, utt, text, i) != 0) {
            out[n] = rule;
            ++filled;
        }
    }
    return filled;
}

int32_t syEnProsody_Group(syEnUtt *utt, const uint8_t *text)
{
    if (utt == nullptr)
        return 0;
    const int32_t words = wordCount(utt);
    const uint32_t cursor = utt->scratchCursor;
    Step *steps = (Step *)syEnUtt_AllocTemp(utt, (uint32_t)((words + 1) * sizeof(Step)));
    if (steps == nullptr)
        return 0;
    memset(steps, 0, (size_t)(words + 1) * sizeof(Step));

    /* 1. Best scores forwards: a single word carries the score on, a group
     * must beat what is there already. */
    for (int32_t i = 0; i < words; ++i) {
        const syEnRule *candidates[kSlots];
        syEnProsody_Candidates(utt, text, i, candidates);
        if (steps[i].score >= steps[i + 1].score) {
            steps[i + 1].rule = kNoRule;
            steps[i + 1].span = 1;
            steps[i + 1].score = steps[i].score;
        }
        for (int32_t n = 0; n < kSlots; ++n) {
            const syEnRule *rule = candidates[n];
            const int32_t m = n + 2;
            if (rule == nullptr || i + m > words)
                continue;
            const int32_t score = steps[i].score + rule->weight;
            if (steps[i + m].score < score) {
                steps[i + m].rule = (int16_t)(rule - syEnRules);
                steps[i + m].span = (uint8_t)m;
                steps[i + m].score = score;
            }
        }
    }

    /* 2. Walk back from the end and move each chosen group's rule and span
     * to its first word. */
    int32_t at = words;
    int16_t rule = at > 0 ? steps[at].rule : kNoRule;
    int32_t span = at > 0 ? steps[at].span : 0;
    while (at > 0) {
        if (span < 1 || span > at)
            span = 1;
        const int32_t start = at - span;
        const int16_t nextRule = steps[start].rule;
        const int32_t nextSpan = steps[start].span;
        steps[start].rule = rule;
        steps[start].span = (uint8_t)span;
        at = start;
        rule = nextRule;
        span = nextSpan;
    }

    /* 3. Walk forwards writing the prosodic words. Starts come from a
     * syllable counter; a start at or past the sentence's end (a record
     * whose word syllable counts do not add up) is dropped, and the last
     * prosodic word ends at the last real syllable. */
    const int32_t syllables = utt->syllableCount;
    const int32_t realEnd = syllables >= 2 * kLeadSyllables && syllables <= SY_EN_MAX_SYLLABLES
                                ? syllables - kLeadSyllables
                                : kLeadSyllables;
    int32_t count = 0;
    int32_t counter = kLeadSyllables;
    auto startProsodicWord = [&](int32_t w) {
        if (utt->words[w].syllables > 0 && counter < realEnd && count < SY_EN_MAX_PWORDS - 1)
            utt->pwordStarts[count++] = (uint16_t)counter;
        counter += utt->words[w].syllables;
    };
    for (int32_t i = 0; i < words;) {
        int32_t m = steps[i].span;
        if (m < 1 || i + m > words)
            m = 1;
        if (m == 1 || steps[i].rule < 0 || steps[i].rule >= SY_EN_RULE_COUNT) {
            startProsodicWord(i);
            i += m;
            continue;
        }
        const syEnRule &r = syEnRules[steps[i].rule];
        int32_t separate = (r.stress >> 4) + 1;
        if (separate > m)
            separate = m;
        for (int32_t w = i; w < i + separate; ++w) {
            if (w == i + separate - 1)
                applyStress(utt, counter, utt->words[w].syllables, (r.stress & 1u) != 0, realEnd);
            startProsodicWord(w);
        }
        for (int32_t w = i + separate; w < i + m; ++w) {
            const int32_t joined = w - (i + separate) + 1;
            const int32_t n = utt->words[w].syllables;
            if (n > 0 && counter >= kLeadSyllables && counter < realEnd) {
                applyStress(utt, counter, n, ((r.stress >> joined) & 1u) != 0, realEnd);
                syEnUtt_ShiftOnset(utt, counter);
            }
            counter += n;
        }
        i += m;
    }

    /* 4. The end marker. */
    if (count == 0 && realEnd > kLeadSyllables)
        utt->pwordStarts[count++] = (uint16_t)kLeadSyllables;
    utt->pwordCount = count;
    utt->pwordStarts[count] = (uint16_t)realEnd;
    utt->scratchCursor = cursor;
    return -1;
}

}  // extern "C"
