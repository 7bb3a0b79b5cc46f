/* English phone symbols and syllables. The phone-symbol reader serves the
 * English processor instance (phone-symbol chunks) and the sentence source
 * (inline "[=...]" tags); the syllabifier serves both as well; the onset
 * shift serves prosodic-word grouping. No allocation: everything works in
 * the utterance record and on small stack arrays. */
#include "speech/engine/english/sy_en_phones.h"

#include <string.h>

namespace {

/* A symbol of the notation: up to two bytes standing for up to two phones. */
struct Symbol {
    uint8_t bytes[2];
    uint8_t length;
    uint8_t codes[2];
    uint8_t count;
};

/* Two-byte symbols first (they would otherwise be read as two singles),
 * then single symbols, then the single bytes standing for two phones. */
const Symbol kSymbols[] = {
    /* two bytes */
    {{'a', 0xCF}, 2, {28, 0}, 1},
    {{0xC3, 0xCF}, 2, {34, 0}, 1},
    {{'a', 'u'}, 2, {30, 0}, 1},
    {{'a', 'i'}, 2, {31, 0}, 1},
    {{'e', 0xCF}, 2, {41, 0}, 1},
    {{'e', 'i'}, 2, {37, 0}, 1},
    {{'i', 0xCF}, 2, {44, 0}, 1},
    {{0xC1, 'u'}, 2, {40, 0}, 1},
    {{0xC3, 'i'}, 2, {33, 0}, 1},
    {{'u', 0xCF}, 2, {47, 0}, 1},
    {{'t', 0xC5}, 2, {2, 0}, 1},
    {{0xC1, 0xCF}, 2, {41, 0}, 1},
    {{'d', 0xC7}, 2, {16, 0}, 1},
    /* single bytes */
    {{0xC3, 0}, 1, {28, 0}, 1},
    {{0xE6, 0}, 1, {35, 0}, 1},
    {{0xC6, 0}, 1, {29, 0}, 1},
    {{0xC1, 0}, 1, {39, 0}, 1},
    {{0xC4, 0}, 1, {35, 0}, 1},
    {{'a', 0}, 1, {28, 0}, 1},
    {{'e', 0}, 1, {36, 0}, 1},
    {{'i', 0}, 1, {42, 0}, 1},
    {{'u', 0}, 1, {45, 0}, 1},
    {{'o', 0}, 1, {40, 0}, 1},
    {{0xF0, 0}, 1, {14, 0}, 1},
    {{0xC9, 0}, 1, {16, 0}, 1},
    {{0xC0, 0}, 1, {24, 0}, 1},
    {{'b', 0}, 1, {18, 0}, 1},
    {{'g', 0}, 1, {20, 0}, 1},
    {{'n', 0}, 1, {22, 0}, 1},
    {{'j', 0}, 1, {25, 0}, 1},
    {{'s', 0}, 1, {1, 0}, 1},
    {{0xCB, 0}, 1, {2, 0}, 1},
    {{0xC5, 0}, 1, {3, 0}, 1},
    {{0xCC, 0}, 1, {4, 0}, 1},
    {{'f', 0}, 1, {5, 0}, 1},
    {{'p', 0}, 1, {6, 0}, 1},
    {{'t', 0}, 1, {7, 0}, 1},
    {{'k', 0}, 1, {8, 0}, 1},
    {{'h', 0}, 1, {9, 0}, 1},
    {{'r', 0}, 1, {10, 0}, 1},
    {{0xC7, 0}, 1, {13, 0}, 1},
    {{'z', 0}, 1, {15, 0}, 1},
    {{'v', 0}, 1, {17, 0}, 1},
    {{'d', 0}, 1, {19, 0}, 1},
    {{'m', 0}, 1, {21, 0}, 1},
    {{'l', 0}, 1, {23, 0}, 1},
    {{'w', 0}, 1, {26, 0}, 1},
    /* one byte, two phones */
    {{0xCA, 0}, 1, {7, 1}, 2},
    {{0xC8, 0}, 1, {19, 15}, 2},
};

/* Stress codes the marks stand for. */
const uint8_t kMarkPrimary = SY_EN_STRESS_PRIMARY;
const uint8_t kMarkSecondary = SY_EN_STRESS_SECOND;

/* Break levels the syllabifier gives: inside a word, and after its last
 * syllable. */
const uint8_t kBreakInWord = 1;
const uint8_t kBreakWordEnd = 2;

/* Room the record keeps behind a sentence: three trailing sentinel
 * syllables, and the phones 253 and 0. */
const int32_t kTrailSyllables = 3;
const int32_t kTrailPhones = 2;
const int32_t kLeadSyllables = 3;
const int32_t kLeadPhones = 2;

bool isVowel(unsigned c)
{
    return c >= SY_EN_FIRST_VOWEL && c <= SY_EN_LAST_VOWEL;
}

/* Consonants for the syllabifier's rules: codes 1..24 (j and w, 25 and 26,
 * have rules of their own). */
bool isConsonant(unsigned c)
{
    return c >= 1 && c <= 24;
}

bool inSet(unsigned c, const uint8_t *set, int n)
{
    for (int i = 0; i < n; i++)
        if (set[i] == c)
            return true;
    return false;
}

/* Reads phone symbols into codes and per-phone marks until `stop` (when
 * nonzero), the end of the input, or maxPhones/maxVowels. Each stress mark
 * sets the stress of the syllable being built, which every phone of that
 * syllable (up to and including its vowel) carries; a vowel starts the
 * next syllable's slot. Returns the bytes read; *phoneCount the phones. */
int32_t readSymbols(const uint8_t *in, int32_t length, uint8_t stop, uint8_t *codes, uint8_t *marks,
                    int32_t maxPhones, int32_t maxVowels, int32_t *phoneCount)
{
    int32_t pos = 0;
    int32_t n = 0;
    int32_t vowels = 0;
    int32_t slotStart = 0; /* first phone of the syllable being built */
    uint8_t slotMark = 0;
    while (pos < length) {
        uint8_t b = in[pos];
        if (stop != 0 && b == stop)
            break;
        if (b == SY_EN_MARK_PRIMARY || b == SY_EN_MARK_SECONDARY) {
            slotMark = b == SY_EN_MARK_PRIMARY ? kMarkPrimary : kMarkSecondary;
            for (int32_t i = slotStart; i < n; i++)
                marks[i] = slotMark;
            pos++;
            continue;
        }
        uint8_t sym[2];
        int32_t cnt = 0;
        int32_t used = syEnPhone_Symbol(in + pos, length - pos, sym, &cnt);
        if (used == 0) {
            pos++; /* a byte that starts no symbol is skipped */
            continue;
        }
        if (n + cnt > maxPhones)
            break;
        bool vowelHere = false;
        for (int32_t k = 0; k < cnt; k++)
            vowelHere = vowelHere || isVowel(sym[k]);
        if (vowelHere && vowels >= maxVowels)
            break;
        for (int32_t k = 0; k < cnt; k++) {
            codes[n] = sym[k];
            marks[n] = slotMark;
            n++;
            if (isVowel(sym[k])) {
                vowels++;
                slotStart = n;
                slotMark = 0;
            }
        }
        pos += used;
    }
    *phoneCount = n;
    return pos;
}

/* The phone-to-syllable map, sentinel stresses and edge break levels of an
 * utterance with the real syllables 3..syllableCount-4 laid out. */
void finishRecord(syEnUtt *utt)
{
    int32_t sc = utt->syllableCount;
    int32_t pc = utt->phoneCount;
    for (int32_t j = kLeadSyllables; j < sc - kTrailSyllables; j++) {
        int32_t end = utt->syllables[j + 1].firstPhone;
        for (int32_t p = utt->syllables[j].firstPhone; p < end && p < pc; p++)
            utt->phoneToSyllable[p] = (uint16_t)j;
        utt->syllableToPword[j] = 0;
    }
    utt->phoneToSyllable[0] = SY_EN_NONE;
    utt->phoneToSyllable[1] = 2;
    utt->phoneToSyllable[pc - 2] = (uint16_t)(sc - 3);
    utt->phoneToSyllable[pc - 1] = SY_EN_NONE;
    utt->syllables[2].breakAfter = SY_EN_BREAK_EDGE;
    utt->syllables[sc - 4].breakAfter = SY_EN_BREAK_EDGE;
}

} // namespace

extern "C" {

int32_t syEnPhone_Symbol(const uint8_t *sym, int32_t avail, uint8_t codes[2], int32_t *count)
{
    *count = 0;
    if (sym == nullptr || avail <= 0)
        return 0;
    for (const Symbol &s : kSymbols) {
        if (s.length > avail)
            continue;
        if (sym[0] != s.bytes[0] || (s.length == 2 && sym[1] != s.bytes[1]))
            continue;
        codes[0] = s.codes[0];
        codes[1] = s.codes[1];
        *count = s.count;
        return s.length;
    }
    return 0;
}

int32_t syEnSyllabify(syEnSyllable *out, const uint8_t *p, int32_t n, const uint8_t *marks)
{
    if (out == nullptr || p == nullptr || n <= 0)
        return 0;
    /* bond[j]: p[j] and p[j + 1] stay in one syllable. The widest caller
     * gives a whole word's phones (at most 7 + 16 + 7 from the lexicon, or
     * 6 a letter for 16 letters from letter-to-sound). */
    enum { kMaxPhones = 128 };
    if (n > kMaxPhones)
        n = kMaxPhones;
    bool bond[kMaxPhones] = {};
    const int32_t pairs = n - 1;
    auto bonded = [&](int32_t j) { return j >= 0 && j < pairs && bond[j]; };

    static const uint8_t kTD[] = {7, 19};
    static const uint8_t kRW[] = {10, 26};
    static const uint8_t kKG[] = {8, 20};
    static const uint8_t kBeforeL[] = {8, 6, 20, 18, 1, 26, 15, 17, 5};
    static const uint8_t kNasal[] = {22, 21, 24};
    static const uint8_t kWJ[] = {26, 25};

    /* 1: t, d before r, w; k, g before w */
    for (int32_t j = 0; j < pairs; j++) {
        if ((inSet(p[j], kTD, 2) && inSet(p[j + 1], kRW, 2)) || (inSet(p[j], kKG, 2) && p[j + 1] == 26))
            bond[j] = true;
    }
    /* 2: a consonant before its vowel; the clusters before l */
    for (int32_t j = 0; j < pairs; j++) {
        if ((p[j] >= 1 && p[j] <= 23 && isVowel(p[j + 1])) || (inSet(p[j], kBeforeL, 9) && p[j + 1] == 23))
            bond[j] = true;
    }
    /* 3: glides and nasals, looking at whether the next pair is bonded */
    for (int32_t j = 0; j < pairs; j++) {
        if (bond[j])
            continue;
        unsigned a = p[j];
        unsigned b = p[j + 1];
        bool made = false;
        bool glidePair = false;
        if (bonded(j + 1)) {
            made = (isConsonant(a) && inSet(b, kRW, 2)) || (isVowel(a) && b == 25);
        } else if (isVowel(a) && inSet(b, kNasal, 3)) {
            made = true;
        } else if (inSet(a, kWJ, 2) && isVowel(b)) {
            made = true;
        } else if (isVowel(a) && inSet(b, kWJ, 2)) {
            made = true;
        } else if ((a == 26 && b == 25) || (a == 25 && b == 26)) {
            made = true;
            glidePair = true;
        } else if (isConsonant(a) && b == 23) {
            made = true;
        }
        if (made) {
            bond[j] = true;
            if (!glidePair)
                j++; /* the following pair is passed over */
        }
    }
    /* 4: a consonant between two unbonded pairs joins the phone before it */
    for (int32_t j = 0; j < pairs; j++) {
        if (!bond[j] && !bonded(j + 1) && isConsonant(p[j + 1]))
            bond[j] = true;
    }
    /* 5: leading consonants, and a second consonant after a closed pair */
    for (int32_t j = 0; j < pairs; j++) {
        if (bond[j])
            continue;
        if (isConsonant(p[j]) && (j == 0 || !bond[j - 1]))
            bond[j] = true;
        else if (j >= 3 && bond[j - 1] && !bond[j - 2] && isConsonant(p[j]) && isConsonant(p[j - 1]))
            bond[j] = true;
    }
    /* 6: the syllables */
    int32_t count = 0;
    int32_t start = 0;
    for (int32_t j = 0; j < n; j++) {
        if (j < pairs && bond[j])
            continue;
        syEnSyllable *s = &out[count++];
        memset(s, 0, sizeof *s);
        s->firstPhone = (uint16_t)start;
        s->breakAfter = kBreakInWord;
        if (marks != nullptr) {
            for (int32_t k = start; k <= j; k++)
                if (isVowel(p[k]))
                    s->stress = marks[k];
        }
        start = j + 1;
    }
    out[count - 1].breakAfter = kBreakWordEnd;
    if (count == 1 && marks != nullptr)
        out[0].stress = marks[0] == SY_EN_STRESS_PRIMARY ? SY_EN_STRESS_PRIMARY : SY_EN_STRESS_ONESYL;
    return count;
}

int32_t syEnUtt_FromPhones(syEnv *env, syEnUtt *utt, const uint8_t *phones, int32_t length)
{
    if (!syEnv_Ok(env) || utt == nullptr)
        return 0;
    utt->syllableCount = 0;
    utt->phoneCount = 0;
    utt->wordCount = 0;
    utt->pwordCount = 0;
    if (phones == nullptr || length <= 0)
        return length < 0 ? 0 : length;

    uint8_t codes[SY_EN_PHONE_INPUT_LIMIT];
    uint8_t marks[SY_EN_PHONE_INPUT_LIMIT];
    int32_t n = 0;
    readSymbols(phones, length, 0, codes, marks, SY_EN_PHONE_INPUT_LIMIT, SY_EN_SENTENCE_SYLLABLES, &n);
    if (n == 0)
        return length;

    /* syllables behind the three leading sentinels, window by window */
    syEnSyllable *syl = utt->syllables;
    memset(syl, 0, sizeof utt->syllables);
    int32_t real = 0;
    int32_t used = 0; /* phones the laid-out syllables cover */
    for (int32_t w = 0; w < n; w += SY_EN_SYLLABIFY_WINDOW) {
        int32_t len = n - w < SY_EN_SYLLABIFY_WINDOW ? n - w : SY_EN_SYLLABIFY_WINDOW;
        syEnSyllable part[SY_EN_SYLLABIFY_WINDOW];
        int32_t got = syEnSyllabify(part, codes + w, len, marks + w);
        for (int32_t k = 0; k < got; k++) {
            if (real >= SY_EN_SENTENCE_SYLLABLES)
                break;
            syEnSyllable *s = &syl[kLeadSyllables + real];
            *s = part[k];
            s->firstPhone = (uint16_t)(part[k].firstPhone + w + kLeadPhones);
            int32_t end = k + 1 < got ? part[k + 1].firstPhone : len;
            used = w + end;
            real++;
        }
    }
    n = used;

    utt->phones[0] = 0;
    utt->phones[1] = SY_EN_PHONE_START;
    memcpy(utt->phones + kLeadPhones, codes, (size_t)n);
    utt->phones[kLeadPhones + n] = SY_EN_PHONE_END;
    utt->phones[kLeadPhones + n + 1] = 0;
    utt->phoneCount = n + kLeadPhones + kTrailPhones;

    for (int32_t k = 0; k < kLeadSyllables; k++) {
        syl[k].stress = SY_EN_STRESS_SENTINEL;
        syl[k].firstPhone = (uint16_t)(k == 2 ? 1 : 0);
    }
    for (int32_t k = 0; k < kTrailSyllables; k++) {
        syEnSyllable *s = &syl[kLeadSyllables + real + k];
        s->stress = SY_EN_STRESS_SENTINEL;
        s->firstPhone = (uint16_t)(kLeadPhones + n + k);
    }
    utt->syllableCount = real + kLeadSyllables + kTrailSyllables;
    utt->pwordCount = 1;
    utt->pwordStarts[0] = (uint16_t)kLeadSyllables;
    utt->pwordStarts[1] = (uint16_t)(kLeadSyllables + real);
    finishRecord(utt);
    return length;
}

int32_t syEnUtt_ParsePhoneTag(syEnUtt *utt, const uint8_t *tag)
{
    if (utt == nullptr || tag == nullptr || tag[0] == 0)
        return 0;
    if (tag[0] != '[' || tag[1] != '=')
        return 1;
    int32_t length = 2;
    while (tag[length] != 0 && tag[length] != ']')
        length++;
    int32_t consumed = tag[length] == ']' ? length + 1 : length;

    /* Room left in the record, keeping the trailing sentinels (and a
     * pause syllable and phone) behind the sentence. */
    const int32_t phoneRoom = SY_EN_MAX_PHONES - kTrailPhones - 1 - utt->phoneCount;
    int32_t sylRoom = SY_EN_MAX_SYLLABLES - kTrailSyllables - 1 - utt->syllableCount;
    if (utt->wordCount > 0 && sylRoom > 255 - utt->words[utt->wordCount - 1].syllables)
        sylRoom = 255 - utt->words[utt->wordCount - 1].syllables; /* a word counts its syllables in a byte */
    if (phoneRoom <= 0 || sylRoom <= 0 || utt->phoneCount < kLeadPhones || utt->syllableCount < kLeadSyllables ||
        utt->wordCount > SY_EN_MAX_WORDS)
        return consumed;

    uint8_t codes[SY_EN_MAX_PHONES];
    uint8_t marks[SY_EN_MAX_PHONES];
    int32_t n = 0;
    readSymbols(tag + 2, length - 2, ']', codes, marks, phoneRoom, sylRoom, &n);
    if (n == 0)
        return consumed;

    /* the current word, or a new one at the tag when there is none */
    if (utt->wordCount <= 0) {
        syEnWord *w = &utt->words[0];
        memset(w, 0, sizeof *w);
        w->firstSyllable = (uint16_t)utt->syllableCount;
        utt->wordCount = 1;
    }
    syEnWord *word = &utt->words[utt->wordCount - 1];
    if (word->syllables == 0)
        word->firstSyllable = (uint16_t)utt->syllableCount;
    else
        utt->syllables[utt->syllableCount - 1].breakAfter = kBreakInWord;

    /* a vowel ends a syllable; phones behind the last vowel join it */
    int32_t first = utt->syllableCount;
    int32_t start = 0;
    for (int32_t i = 0; i < n; i++) {
        bool last = i == n - 1;
        if (!isVowel(codes[i]) && !last)
            continue;
        bool tail = !isVowel(codes[i]) && utt->syllableCount > first;
        if (!tail) {
            syEnSyllable *s = &utt->syllables[utt->syllableCount++];
            memset(s, 0, sizeof *s);
            s->firstPhone = (uint16_t)(utt->phoneCount + start);
            s->stress = marks[i];
            s->breakAfter = kBreakInWord;
            s->value = word->text;
        }
        start = i + 1;
    }
    for (int32_t i = 0; i < n; i++) {
        utt->phones[utt->phoneCount + i] = codes[i];
        utt->phoneToSyllable[utt->phoneCount + i] = (uint16_t)first;
    }
    for (int32_t j = first; j < utt->syllableCount; j++) {
        int32_t end = j + 1 < utt->syllableCount ? utt->syllables[j + 1].firstPhone : utt->phoneCount + n;
        for (int32_t p = utt->syllables[j].firstPhone; p < end; p++)
            utt->phoneToSyllable[p] = (uint16_t)j;
    }
    utt->phoneCount += n;
    utt->syllables[utt->syllableCount - 1].breakAfter = kBreakWordEnd;
    word->syllables = (uint8_t)(word->syllables + (utt->syllableCount - first));
    return consumed;
}

void syEnUtt_ShiftOnset(syEnUtt *utt, int32_t s)
{
    if (utt == nullptr || s < 1 || s >= utt->syllableCount || s >= SY_EN_MAX_SYLLABLES)
        return;
    utt->syllables[s - 1].breakAfter = 1;
    int32_t b = utt->syllables[s].firstPhone;
    /* the previous syllable keeps at least one phone */
    if (b < 1 || b >= utt->phoneCount || b >= SY_EN_MAX_PHONES || b - 1 <= utt->syllables[s - 1].firstPhone)
        return;
    unsigned before = utt->phones[b - 1];
    unsigned at = utt->phones[b];
    if (isVowel(before) || before == 24)
        return;
    if (isVowel(at) || (at == 25 && (before == 7 || before == 19)))
        utt->syllables[s].firstPhone = (uint16_t)(b - 1);
}

} // extern "C"
