/* English prefixes and suffixes: tables, pattern matching and the phone
 * rules that join them to a stem. Used by the sentence source's dictionary
 * search (matching) and its dictionary words (phones).
 *
 * Phone strings are the pronouncing dictionary's for words carrying the
 * affix (reduced vowels as 39, "er" as 41), in the engine's phone codes. */
#include "speech/engine/english/sy_en_affixes.h"

#include <stddef.h>

namespace {

const uint8_t kStemExactOrE = 1 | 2; /* exact, or the entry's final "e" dropped */
const uint8_t kStemExact = 1;
const uint8_t kStemE = 2;
const uint8_t kStemY = 4;
const uint8_t kStemF = 8 | 16;
/* Stem stress pattern "yz" (primary on the first syllable, secondary on
 * the second) that "en" and "out" give the stem. */
const uint8_t kPatternAfterEnOut = 5;
/* Class bytes a stem after "en" must carry. */
const uint8_t kEnStemClassA = 11;
const uint8_t kEnStemClassB = 7;

const uint8_t K = SY_EN_AFFIX_KEEP_STRESS;

} // namespace

// Wraps a phone list in braces for the int8_t array of a row. Slots left over become 0, which ends
// the list; a list filling all seven slots would have no 0, so the readers below also stop at
// SY_EN_AFFIX_PHONES.
#define P(...) {__VA_ARGS__}

extern "C" {

// A row is matched by itself, with no look at longer rivals: on "under" both the "under" and the
// "un" row succeed. The rows "under" and "uni" stand before "un", "inter" before "in" and
// "counter" before "co"; keep that in mind when inserting rows. The row count must equal
// SY_EN_PREFIX_COUNT, since a row left empty would have a null pattern that length() reads
// through.
const syEnAffix syEnPrefixes[SY_EN_PREFIX_COUNT] = {
    {"under", P(29, 22, 19, 41), 0, {0, 0}, K, nullptr},
    {"uni", P(25, 47, 22, 39), 0, {0, 0}, K, nullptr},
    {"un", P(39, 22), 0, {0, 0}, K, nullptr},
    {"en", P(36, 22), 0, {kEnStemClassA, kEnStemClassB}, kPatternAfterEnOut, nullptr},
    {"out", P(30, 7), 0, {0, 0}, kPatternAfterEnOut, nullptr},
    {"dis", P(19, 42, 1), 0, {0, 0}, K, nullptr},
    {"inter", P(42, 22, 7, 41), 0, {0, 0}, K, nullptr},
    {"in", P(42, 22), 0, {0, 0}, K, nullptr},
    {"im", P(42, 21), 0, {0, 0}, K, nullptr},
    {"ir", P(42, 10), 0, {0, 0}, K, nullptr},
    {"il", P(42, 23), 0, {0, 0}, K, nullptr},
    {"non", P(22, 28, 22), 0, {0, 0}, K, nullptr},
    {"de", P(19, 44), 0, {0, 0}, K, nullptr},
    {"fore", P(5, 34, SY_EN_AFFIX_R_LINK), 0, {0, 0}, K, nullptr},
    {"super", P(1, 47, 6, 41), 0, {0, 0}, K, nullptr},
    {"trans", P(7, 10, 35, 22, 1, SY_EN_AFFIX_VOICED_S), 0, {0, 0}, K, nullptr},
    {"arch", P(28, 10, 2), 0, {0, 0}, K, nullptr},
    {"hyper", P(9, 31, 6, 41), 0, {0, 0}, K, nullptr},
    {"vice", P(17, 31, 1), 0, {0, 0}, K, nullptr},
    {"mis", P(21, 42, 1), 0, {0, 0}, K, nullptr},
    {"re", P(10, 44), 0, {0, 0}, K, nullptr},
    {"counter", P(8, 30, 22, 7, 41), 0, {0, 0}, K, nullptr},
    {"co", P(8, 40), 0, {0, 0}, K, nullptr},
    {"anti", P(35, 22, 7, 42), 0, {0, 0}, K, nullptr},
    {"pro", P(6, 10, 40), 0, {0, 0}, K, nullptr},
    {"over", P(40, 17, 41), 0, {0, 0}, K, nullptr},
    {"ex", P(36, 8, 1), 0, {0, 0}, K, nullptr},
    {"pre", P(6, 10, 44), 0, {0, 0}, K, nullptr},
    {"post", P(6, 40, 1, 7), 0, {0, 0}, K, nullptr},
    {"self", P(1, 36, 23, 5), 0, {0, 0}, K, nullptr},
    {"mal", P(21, 35, 23), 0, {0, 0}, K, nullptr},
    {"sub", P(1, 29, 18), 0, {0, 0}, K, nullptr},
    {"tele", P(7, 36, 23, 39), 0, {0, 0}, K, nullptr},
    {"micro", P(21, 31, 8, 10, 39), 0, {0, 0}, K, nullptr},
    {"mini", P(21, 42, 22, 44), 0, {0, 0}, K, nullptr},
    {"ultra", P(29, 23, 7, 10, 39), 0, {0, 0}, K, nullptr},
    {"semi", P(1, 36, 21, 44), 0, {0, 0}, K, nullptr},
    {"mono", P(21, 28, 22, 40), 0, {0, 0}, K, nullptr},
    {"bi", P(18, 31), 0, {0, 0}, K, nullptr},
    {"tri", P(7, 10, 31), 0, {0, 0}, K, nullptr},
    {"multi", P(21, 29, 23, 7, 44), 0, {0, 0}, K, nullptr},
    {"poly", P(6, 28, 23, 44), 0, {0, 0}, K, nullptr},
    {"auto", P(34, 7, 40), 0, {0, 0}, K, nullptr},
    {"neo", P(22, 44, 40), 0, {0, 0}, K, nullptr},
};

// The exception lists of "s" and "es" mirror each other: a stem in "x" such as "box" is refused by
// "s" and accepted by "es", while "cat" is accepted by "s" and refused by "es". Some forms ("er",
// "ity", "iance", "ure") fill several rows that differ only in the stem kinds they accept, so a
// written form alone does not identify a row.
const syEnAffix syEnSuffixes[SY_EN_SUFFIX_COUNT] = {
    {"ship", P(3, 42, 6), kStemExact, {0, 0}, K, nullptr},
    {"s", P(SY_EN_AFFIX_PLURAL), kStemExact, {0, 0}, K, ";!s;!x;!ch;!sh;"},
    {"'s", P(SY_EN_AFFIX_POSSESSIVE), kStemExact, {0, 0}, K, nullptr},
    {"es", P(42, 15), kStemExact, {0, 0}, K, ";s;x;ch;sh;"},
    {"ies", P(SY_EN_AFFIX_PLURAL), kStemY, {0, 0}, K, nullptr},
    {"ves", P(SY_EN_AFFIX_VES), kStemF, {0, 0}, K, nullptr},
    {"ment", P(21, 39, 22, 7), kStemExact, {0, 0}, K, nullptr},
    {"ful", P(5, 39, 23), kStemExact, {0, 0}, K, nullptr},
    {"less", P(23, 39, 1), kStemExact, {0, 0}, K, nullptr},
    {"ish", P(42, 3), kStemExactOrE, {0, 0}, K, nullptr},
    {"ive", P(42, 17), kStemExactOrE, {0, 0}, K, nullptr},
    {"ous", P(39, 1), kStemExactOrE, {0, 0}, K, nullptr},
    {"able", P(39, 18, 39, 23), kStemExactOrE, {0, 0}, K, nullptr},
    {"ible", P(39, 18, 39, 23), kStemExactOrE, {0, 0}, K, nullptr},
    {"ic", P(42, 8), kStemExactOrE, {0, 0}, K, nullptr},
    {"ant", P(39, 22, 7), kStemExactOrE, {0, 0}, K, nullptr},
    {"ly", P(23, 44), kStemExact, {0, 0}, K, nullptr},
    {"y", P(44), kStemExactOrE, {0, 0}, K, nullptr},
    {"al", P(39, 23), kStemExactOrE, {0, 0}, K, nullptr},
    {"ent", P(39, 22, 7), kStemExactOrE, {0, 0}, K, nullptr},
    {"ary", P(36, 10, 44), kStemExactOrE, {0, 0}, K, nullptr},
    {"some", P(1, 39, 21), kStemExact, {0, 0}, K, nullptr},
    {"like", P(23, 31, 8), kStemExact, {0, 0}, K, nullptr},
    {"en", P(39, 22), kStemExactOrE, {0, 0}, K, nullptr},
    {"#ed", P(SY_EN_AFFIX_PAST), kStemExactOrE, {0, 0}, K, nullptr},
    {"ate", P(37, 7), kStemExactOrE, {0, 0}, K, nullptr},
    {"ance", P(39, 22, 1), kStemExactOrE, {0, 0}, K, nullptr},
    {"an", P(39, 22), kStemExactOrE, {0, 0}, K, nullptr},
    {"ize", P(31, 15), kStemExactOrE, {0, 0}, K, nullptr},
    {"ify", P(42, 5, 31), kStemExactOrE, {0, 0}, K, nullptr},
    {"ward", P(26, 41, 19), kStemExact, {0, 0}, K, nullptr},
    {"wise", P(26, 31, 15), kStemExact, {0, 0}, K, nullptr},
    {"or", P(41), kStemExactOrE, {0, 0}, K, nullptr},
    {"eer", P(42, 10), kStemExact, {0, 0}, K, nullptr},
    {"er", P(41), kStemExact, {0, 0}, K, nullptr},
    {"er", P(41), kStemE, {0, 0}, K, nullptr},
    {"#est", P(39, 1, 7), kStemExactOrE, {0, 0}, K, nullptr},
    {"ist", P(42, 1, 7), kStemExactOrE, {0, 0}, K, nullptr},
    {"ee", P(44), kStemExactOrE, {0, 0}, K, nullptr},
    {"ess", P(39, 1), kStemExactOrE, {0, 0}, K, nullptr},
    {"ian", P(SY_EN_AFFIX_PALATAL, 39, 22), kStemExactOrE | kStemY, {0, 0}, K, nullptr},
    {"ese", P(44, 15), kStemExactOrE, {0, 0}, K, nullptr},
    {"ism", P(42, 15, 39, 21), kStemExactOrE, {0, 0}, K, nullptr},
    {"ness", P(22, 39, 1), kStemExact, {0, 0}, K, nullptr},
    {"iness", P(44, 22, 39, 1), kStemY, {0, 0}, K, nullptr},
    {"ion", P(SY_EN_AFFIX_PALATAL, 39, 22), kStemExactOrE, {0, 0}, K, nullptr},
    {"tion", P(3, 39, 22), kStemExactOrE, {0, 0}, K, nullptr},
    {"ation", P(37, 3, 39, 22), kStemExactOrE, {0, 0}, K, nullptr},
    {"+ing", P(42, 24), kStemExactOrE, {0, 0}, K, nullptr},
    {"hood", P(9, 45, 19), kStemExact, {0, 0}, K, nullptr},
    {"age", P(42, 16), kStemExactOrE, {0, 0}, K, nullptr},
    {"iage", P(42, 16), kStemY, {0, 0}, K, nullptr},
    {"dom", P(19, 39, 21), kStemExact, {0, 0}, K, nullptr},
    {"ty", P(7, 44), kStemExact, {0, 0}, K, nullptr},
    {"ity", P(39, 7, 44), kStemExact, {0, 0}, K, nullptr},
    {"ity", P(39, 7, 44), kStemE, {0, 0}, K, nullptr},
    {"ity", P(39, 7, 44), kStemY, {0, 0}, K, nullptr},
    {"th", P(4), kStemExactOrE, {0, 0}, K, nullptr},
    {"ial", P(44, 39, 23), kStemExactOrE | kStemY, {0, 0}, K, nullptr},
    {"iance", P(44, 39, 22, 1), kStemY, {0, 0}, K, nullptr},
    {"iance", P(44, 39, 22, 1), kStemExactOrE, {0, 0}, K, nullptr},
    {"ence", P(39, 22, 1), kStemExactOrE, {0, 0}, K, nullptr},
    {"ry", P(10, 44), kStemExactOrE, {0, 0}, K, nullptr},
    {"ette", P(36, 7), kStemExactOrE, {0, 0}, K, nullptr},
    {"tte", P(36, 7), kStemExact, {0, 0}, K, nullptr},
    {"let", P(23, 39, 7), kStemExact, {0, 0}, K, nullptr},
    {"ure", P(SY_EN_AFFIX_PALATAL, 41), kStemExact, {0, 0}, K, nullptr},
    {"ure", P(SY_EN_AFFIX_PALATAL, 41), kStemE, {0, 0}, K, nullptr},
    {"'re", P(41), kStemExact, {0, 0}, K, nullptr},
    {"'ve", P(17), kStemExact, {0, 0}, K, nullptr},
    {"'ll", P(23), kStemExact, {0, 0}, K, nullptr},
    {"'d", P(19), kStemExact, {0, 0}, K, nullptr},
    {"n't", P(39, 22, 7), kStemExact, {0, 0}, K, nullptr},
};

} // extern "C"

#undef P

namespace {

// Folds ASCII capitals only, so bytes from 128 up compare unchanged. The text is folded but the
// table's patterns and exception items are not, which means they have to be written in lower case.
uint8_t lower(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? (uint8_t)(c + 32) : c;
}

/* Whether the pattern's letters (n of them) begin the text. */
bool startsWith(const uint8_t *text, int32_t avail, const char *pattern, int32_t n)
{
    // The length test comes first so that the loop cannot read past the avail bytes; a negative
    // avail fails here too.
    if (n > avail)
        return false;
    for (int32_t i = 0; i < n; i++)
        if (lower(text[i]) != (uint8_t)pattern[i])
            return false;
    return true;
}

int32_t length(const char *s)
{
    int32_t n = 0;
    while (s[n] != 0)
        n++;
    return n;
}

// Works on phone codes, not letters: 27 to 47 count as vowels. Code 0, used where there is no
// phone, lies outside the range, so a missing neighbour never triggers a vowel rule.
bool isVowel(int c)
{
    return c >= 27 && c <= 47;
}

// The caller passes the set's size by hand, so a change to one of the phone sets below needs the
// matching number changed at its calls.
bool inList(uint8_t c, const uint8_t *set, int n)
{
    for (int i = 0; i < n; i++)
        if (set[i] == c)
            return true;
    return false;
}

} // namespace

extern "C" {

int32_t syEnAffix_MatchPrefix(const syEnAffix *prefix, const uint8_t *text, int32_t avail)
{
    if (prefix == nullptr || text == nullptr)
        return 0;
    int32_t n = length(prefix->pattern);
    if (!startsWith(text, avail, prefix->pattern, n))
        return 0;
    // With "co-op" the two letters and the hyphen give 3, with "coop" the result is 2. The n <
    // avail test guards the read of the byte after the letters. The match may use up all of the
    // text, so a result above 0 does not promise that a stem follows.
    return (n < avail && text[n] == '-') ? n + 1 : n;
}

// Separates the plain patterns, compared as they stand, from those with a lead sign, which are
// tried in three steps: doubled letter, shared letter, whole body. The avail test at the top is
// what allows text[0] to be read further down.
int32_t syEnAffix_MatchSuffix(const syEnAffix *suffix, const uint8_t *text, int32_t avail, uint8_t stemLast)
{
    if (suffix == nullptr || text == nullptr || avail <= 0)
        return 0;
    const char *pattern = suffix->pattern;
    char lead = pattern[0];
    if (lead != '#' && lead != '+' && lead != '-') {
        int32_t n = length(pattern);
        return startsWith(text, avail, pattern, n) ? n : 0;
    }
    const char *body = pattern + 1;
    int32_t n = length(body);
    uint8_t last = lower(stemLast);
    bool repeats = lower(text[0]) == last;
    // Doubled letter: after "stop" the text "ped" repeats the p and "ed" follows, so "#ed" takes 3
    // bytes; after "run" the text "ning" gives "+ing" 4. For "+" a stem ending in the pattern's
    // own first letter is left out, so "ski" with "ing" falls through to the whole body and takes
    // 3.
    if ((lead == '#' || (lead == '+' && last != (uint8_t)body[0])) && repeats &&
        startsWith(text + 1, avail - 1, body, n))
        return n + 1;
    // Shared letter: after "like" the text "d" lacks the e of "ed", so only "d" is compared and 1
    // byte is taken. Returning 0 at once loses nothing, because the whole body starts with the
    // very letter the text has just failed to show. The n > 1 test keeps a one-letter body from
    // matching zero bytes.
    if ((lead == '#' || lead == '-') && last == (uint8_t)body[0] && !repeats)
        return startsWith(text, avail, body + 1, n - 1) && n > 1 ? n - 1 : 0;
    return startsWith(text, avail, body, n) ? n : 0;
}

// Items are tried from left to right and the first one that ends the stem decides, so order
// matters if a list mixes refusing and accepting items with overlapping endings.
int syEnAffix_ExceptionsAccept(const char *list, const uint8_t *stem, int32_t stemLength)
{
    if (list == nullptr)
        return 1;
    bool anyRefusing = false;
    const char *p = list;
    while (*p != 0) {
        if (*p == ';') {
            p++;
            continue;
        }
        bool refuse = *p == '!';
        if (refuse) {
            p++;
            anyRefusing = true;
        }
        int32_t n = 0;
        while (p[n] != 0 && p[n] != ';')
            n++;
        // An item longer than the stem cannot match, which also keeps the index stemLength - n + i
        // from going negative. The comparison is aligned to the end of the stem: for "dish" and
        // the item "sh" it reads letters 2 and 3.
        bool match = n > 0 && n <= stemLength;
        for (int32_t i = 0; match && i < n; i++)
            match = lower(stem[stemLength - n + i]) == (uint8_t)p[i];
        if (match)
            return refuse ? 0 : 1;
        p += n;
    }
    // Nothing matched. A list with refusals names the exceptions, so "cat" passes
    // ";!s;!x;!ch;!sh;"; a purely accepting list names all that is allowed, so "cat" fails
    // ";s;x;ch;sh;".
    return anyRefusing ? 1 : 0;
}

int syEnAffix_ConditionsAccept(const syEnAffix *affix, uint8_t stemClass)
{
    // Two zeros mean no condition. Fill both slots or neither: a 0 beside a filled slot is
    // compared like a real value and would match class byte 0.
    if (affix->conditions[0] == 0 && affix->conditions[1] == 0)
        return 1;
    return stemClass == affix->conditions[0] || stemClass == affix->conditions[1];
}

// Copies the plain phones and lets a negative code react to the stem. Each table slot adds at most
// one phone, so seven are the most that can be written. The output gets no closing 0; only the
// returned count tells its length.
int32_t syEnAffix_PrefixPhones(const syEnAffix *prefix, uint8_t stemFirst, uint8_t *out)
{
    static const uint8_t kVoicing[] = {35, 44, 41, 37, 39, 42, 40};
    int32_t n = 0;
    for (int32_t i = 0; i < SY_EN_AFFIX_PHONES && prefix->phones[i] != 0; i++) {
        int8_t c = prefix->phones[i];
        if (c == SY_EN_AFFIX_R_LINK) {
            // Before a vowel "fore" becomes 5, 34, 10; before a consonant, or with no stem phone,
            // it stays 5, 34.
            if (isVowel(stemFirst)) {
                if (n > 0 && out[n - 1] == 41)
                    out[n - 1] = 36;
                out[n++] = 10;
            }
        } else if (c == SY_EN_AFFIX_VOICED_S) {
            // Overwrites the phone before it instead of adding one, so the code has to stand
            // directly after the phone it changes: "trans" ends in 22, 15 before a stem starting
            // with 35, and in 22, 1 before one starting with 31, a vowel that is not in the set.
            if (n > 0 && inList(stemFirst, kVoicing, 7))
                out[n - 1] = 15;
        } else if (c > 0) {
            out[n++] = (uint8_t)c;
        }
    }
    return n;
}

// Collects the suffix phones in add, adjusts the seam between stem and suffix, then appends what
// fits. Rules that alter the stem write to phones directly and are not part of the returned
// number.
int32_t syEnAffix_JoinSuffix(const syEnAffix *suffix, uint8_t *phones, int32_t *count, uint8_t stemLast)
{
    static const uint8_t kSibilant[] = {1, 2, 3, 16, 15};
    static const uint8_t kVoiceless[] = {6, 5, 8, 1, 3, 2};
    int32_t n = *count;
    // An empty stem gives 0, which belongs to none of the sets, so the rules fall to their last
    // choice: 15 for the plural, 19 for the past.
    uint8_t last = n > 0 ? phones[n - 1] : 0;
    uint8_t add[SY_EN_AFFIX_PHONES + 2];
    int32_t a = 0;
    int32_t i = 0;
    int8_t first = suffix->phones[0];
    // Only the first slot is read as a rule code. Setting i to 1 keeps it out of the copy loop,
    // which adds any plain phones that follow it.
    if (first < 0) {
        i = 1;
        switch (first) {
        case SY_EN_AFFIX_PLURAL:
            // The sibilants must be tested first, since 1, 2 and 3 also lie in the range 1 to 8. A
            // stem ending in 1 gets 42, 15, one ending in 7 gets 1, and one ending in 19 or a
            // vowel gets 15.
            if (inList(last, kSibilant, 5)) {
                add[a++] = 42;
                add[a++] = 15;
            } else if (last >= 1 && last <= 8) {
                add[a++] = 1;
            } else {
                add[a++] = 15;
            }
            break;
        case SY_EN_AFFIX_PAST:
            // A stem ending in 7 or 19 takes the extra syllable 42, 19, and has to be caught here
            // because 7 is not in kVoiceless. A final 6 gives 7, a final 23 gives 19.
            if (last == 7 || last == 19) {
                add[a++] = 42;
                add[a++] = 19;
            } else if (inList(last, kVoiceless, 6)) {
                add[a++] = 7;
            } else {
                add[a++] = 19;
            }
            break;
        case SY_EN_AFFIX_VES:
            // The stem's last phone is dropped whatever it is, and 17, 15 take its place, so the
            // total grows by one. A one-phone stem is empty after this, hence the n > 0 test at
            // the seam.
            if (n > 0)
                n--;
            add[a++] = 17;
            add[a++] = 15;
            break;
        case SY_EN_AFFIX_PALATAL:
            if (n > 0) {
                // The rows "ion" and "ian" hold identical phones, so the letters have to tell them
                // apart: a final 7 turns into 3 before "ion" but into 2 before "ian" or "ure". A
                // final 8 changes only before "ian".
                bool ion = suffix->pattern[0] == 'i' && suffix->pattern[1] == 'o' && suffix->pattern[2] == 'n';
                bool ian = suffix->pattern[0] == 'i' && suffix->pattern[1] == 'a' && suffix->pattern[2] == 'n';
                uint8_t &c = phones[n - 1];
                if (c == 1)
                    c = 3;
                else if (c == 7)
                    c = ion ? 3 : 2;
                else if (c == 8 && ian)
                    c = 3;
                else if (c == 15)
                    c = 16;
            }
            break;
        case SY_EN_AFFIX_POSSESSIVE:
            // After a final 1 nothing is added; a stays 0, the seam step is skipped and the
            // function returns 0.
            if (last != 1)
                add[a++] = 1;
            break;
        default:
            break;
        }
    }
    for (; i < SY_EN_AFFIX_PHONES && suffix->phones[i] != 0; i++)
        if (suffix->phones[i] > 0)
            add[a++] = (uint8_t)suffix->phones[i];
    if (a > 0 && n > 0) {
        // Read afresh, because the rules above may have changed or removed the last phone since
        // last was taken.
        uint8_t stemEnd = phones[n - 1];
        if (isVowel(add[0])) {
            // A stem spelled with a final r but not ending in phone 10 gets that phone back before
            // a vowel: 41 followed by "er" becomes 41, 10, 41. The inserted 10 counts as stem, not
            // as suffix.
            if (lower(stemLast) == 'r' && stemEnd != 10) {
                if (n < SY_EN_AFFIXED_PHONES)
                    phones[n++] = 10;
            } else if (stemEnd == 27) {
                phones[n - 1] = 23;
            }
        }
        // Merges equal phones at the seam: "ly" (23, 44) after a stem ending in 23 adds only 44.
        // It runs after the 10 is inserted, which is why the two 41s of the case above stay apart.
        // It can leave a at 0.
        if (add[0] == phones[n - 1]) {
            for (int32_t k = 1; k < a; k++)
                add[k - 1] = add[k];
            a--;
        }
    }
    // Phones beyond the buffer's 56 are cut from the suffix's end without an error; the return
    // value counts only those stored.
    int32_t room = SY_EN_AFFIXED_PHONES - n;
    if (a > room)
        a = room;
    for (int32_t k = 0; k < a; k++)
        phones[n + k] = add[k];
    *count = n + a;
    return a;
}

} // extern "C"
