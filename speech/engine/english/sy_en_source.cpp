/* The English sentence source. The pipeline asks it for one sentence at a
 * time; it reads the text from the utterance's cursor, cuts the sentence at
 * sentence punctuation, splits letter runs into words and writes words,
 * syllables and phones (with three sentinel syllables and two sentinel
 * phones at each end) into the utterance record.
 *
 * A letter run is first offered to the lexicon: every position of the run
 * is searched for entries (with a prefix and a suffix from the affix
 * tables), each search scoring its results; a lattice over the run keeps,
 * per letter position, the cheapest way to reach it; the chosen segments
 * become dictionary words or out-of-lexicon words. Out-of-lexicon words are
 * spelled (short all-capital words, consonant clusters) or read by
 * letter-to-sound with the stress predictor.
 *
 * It calls the lexicon (syEnLex_Lookup, syEnLex_Decode, syEnLex_Class), the
 * letter-to-sound module (syEnLts_Convert, syEnLts_StressEnglish), the
 * affix tables and the syllabifier. No allocation: the lattice lives in the
 * utterance's scratch arena, search results on the stack. */
#include "speech/engine/english/sy_en_source.h"

#include <string.h>

#include "speech/engine/data/sy_en_classes.h"
#include "speech/engine/data/sy_en_stress.h"
#include "speech/engine/english/sy_en_affixes.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/english/sy_en_phones.h"

namespace {

/* ---- limits ---- */
const int32_t kLeadSyllables = 3;
const int32_t kLeadPhones = 2;
/* Real phones and syllables after which a sentence is finished. */
const int32_t kSentencePhones = 767;
const int32_t kSentenceSyllables = SY_EN_SENTENCE_SYLLABLES;
/* Hard room a word may fill: the record keeps three trailing sentinel
 * syllables, a pause syllable, and the phones 254, 253 and 0 behind it. */
const int32_t kPhoneRoom = 783;
const int32_t kSyllableRoom = SY_EN_MAX_SYLLABLES - 4;
/* Letters a dictionary search looks ahead; letters an out-of-lexicon piece
 * takes without dictionary help. */
const int32_t kSearchLetters = 24;
const int32_t kPieceLetters = 16;
/* Letters a word longer than which is always spelled. */
const int32_t kSpellAlways = 26;

/* ---- scores (lower is better: they are costs of the lattice) ---- */
const int32_t kScoreWord = 255;       /* a whole word, and an entry-less piece */
const int32_t kScoreSuffixed = 319;   /* a word with a suffix */
const int32_t kScoreOneLetter = 200;  /* a one-letter word inside a run */
const int32_t kLettersFollow = 96;    /* with 4 a letter: the letters left of the 24 */
const int32_t kPenalty = 1;
const int32_t kPenaltyPrefix = 80;    /* after a prefix without hyphen */
const int32_t kEdgeLength = 92;       /* very short or nearly whole results */
const int32_t kSplit = 64;            /* a segment after one shorter than its run */
/* Entry cost: the lexicon holds none, every entry costs 0. */
const int32_t kEntryCost = 0;

/* Results held by one search: the list holds 24; a candidate is examined
 * while at most 21 are held, so the two it may add and the whole-run
 * result fit. */
const int32_t kMaxResults = 24;
const int32_t kExamineWhile = 21;

/* Lattice: 192 cells of 12 bytes. */
const int32_t kCells = 192;
const int32_t kLastCell = kCells - 1;
const int32_t kCutBack = 16;

const uint8_t kNone = 255;

/* Separators, searched in order; the first two are clause separators. */
struct Separator {
    const char *text;
    int32_t length;
    bool clause;
};
const Separator kSeparators[] = {
    {",", 1, true},          {".", 1, false},        {"?", 1, false},        {";", 1, false},
    {"!", 1, false},         {"...", 3, false},      {"\xA3\xAC", 2, true},  {"\xA1\xA3", 2, false},
    {"\xA3\xBF", 2, false},  {"\xA3\xA1", 2, false}, {"\xA3\xBB", 2, false}, {"\xA1\xAD\xA1\xAD", 4, false},
    {"\xA1\xAA\xA1\xAA", 4, false},
};

/* Letter names: phones of one syllable each (w has two). */
struct LetterName {
    uint8_t phones[4];
    uint8_t count;
};
const LetterName kLetterNames[26] = {
    {{37}, 1},         {{18, 44}, 2},     {{1, 44}, 2},  {{19, 44}, 2}, {{44}, 1},      {{36, 5}, 2},
    {{16, 44}, 2},     {{37, 2}, 2},      {{31}, 1},     {{16, 37}, 2}, {{8, 37}, 2},   {{36, 23}, 2},
    {{36, 21}, 2},     {{36, 22}, 2},     {{40}, 1},     {{6, 44}, 2},  {{8, 25, 47}, 3}, {{28}, 1},
    {{36, 1}, 2},      {{7, 44}, 2},      {{25, 47}, 2}, {{17, 44}, 2}, {{0}, 0},       {{36, 8, 1}, 3},
    {{26, 31}, 2},     {{15, 44}, 2},
};
/* w: "double" and "u" */
const uint8_t kDoubleU1[] = {19, 29, 18};
const uint8_t kDoubleU2[] = {23, 25, 47};
const uint8_t kPausePhone = SY_EN_PHONE_PAUSE;
const uint8_t kLetterA = 37; /* the name of "a" */

/* ---- records in the scratch arena and on the stack ---- */

/* One lattice cell (12 bytes): the cost of the cheapest way to reach the
 * letter, and the segment that reached it. */
struct Cell {
    uint16_t cost;       /* 0: not reached */
    uint8_t length;      /* bytes of the segment ending here */
    uint8_t stem;        /* letters of the lexicon candidate */
    uint32_t reference;  /* entry reference */
    uint8_t prefix;      /* prefix index, or kNone */
    uint8_t prefixBytes; /* bytes of the prefix (with a "-") */
    uint8_t suffix;      /* suffix index, or kNone */
    uint8_t hasEntry;    /* 1: a lexicon word; 0: an out-of-lexicon piece */
};
static_assert(sizeof(Cell) == 12, "lattice cell is 12 bytes");

struct Result {
    int32_t score;
    Cell seg; /* cost unused */
};

struct Ctx {
    syEnv *env;
    const syEnSource *src;
    syEnUtt *utt;
    const uint8_t *text;
    uint32_t end;      /* offset of the text's NUL */
    bool pause;        /* the sentence so far ends with a clause pause */
    bool full;         /* a word did not fit: the sentence is finished */
    Cell *cells;       /* the lattice, in the scratch arena */
};

bool isLetter(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

uint8_t lower(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? (uint8_t)(c + 32) : c;
}

bool isVowelLetter(uint8_t c)
{
    c = lower(c);
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

bool isVowel(unsigned c)
{
    return c >= SY_EN_FIRST_VOWEL && c <= SY_EN_LAST_VOWEL;
}

/* The separator at text + at, or null. */
const Separator *separatorAt(const Ctx &c, uint32_t at)
{
    for (const Separator &s : kSeparators) {
        if (at + (uint32_t)s.length > c.end)
            continue;
        if (memcmp(c.text + at, s.text, (size_t)s.length) == 0)
            return &s;
    }
    return nullptr;
}

/* Whether a word ends before text + at: a blank, a separator, a line end,
 * the end of the text, or the mark-up the English processor writes right
 * behind a word ("#" and "*" for breaks, "[" for an inline phone tag), so
 * that "turn#" reads "turn" as the lexicon has it. Digits and other symbols
 * do not end a word. */
bool wordEndAt(const Ctx &c, uint32_t at)
{
    if (at >= c.end)
        return true;
    uint8_t b = c.text[at];
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '#' || b == '*' || b == '[')
        return true;
    if (b == 0xA1 && at + 1 < c.end && c.text[at + 1] == 0xA1) /* ideographic space */
        return true;
    return separatorAt(c, at) != nullptr;
}

int32_t lettersAt(const Ctx &c, uint32_t at, int32_t max)
{
    int32_t n = 0;
    while (n < max && at + (uint32_t)n < c.end && isLetter(c.text[at + n]))
        n++;
    return n;
}

int32_t realPhones(const syEnUtt *u)
{
    return u->phoneCount - kLeadPhones;
}

int32_t realSyllables(const syEnUtt *u)
{
    return u->syllableCount - kLeadSyllables;
}

/* Whether n more phones and m more syllables fit, and one more word. */
bool room(const syEnUtt *u, int32_t n, int32_t m)
{
    return u->wordCount < SY_EN_SENTENCE_WORDS && u->phoneCount + n <= kPhoneRoom &&
           u->syllableCount + m <= kSyllableRoom;
}

/* Appends a word record; its syllables follow. */
syEnWord *newWord(syEnUtt *u, uint32_t text, int32_t letters, uint8_t tag)
{
    syEnWord *w = &u->words[u->wordCount++];
    memset(w, 0, sizeof *w);
    w->text = text;
    w->letters = (uint8_t)(letters > 255 ? 255 : letters);
    w->tag = tag;
    w->firstSyllable = (uint16_t)u->syllableCount;
    return w;
}

/* Appends syllables (relative firstPhone) over the phones to the record and
 * to word w. The caller checked the room. */
void appendSyllables(syEnUtt *u, syEnWord *w, const syEnSyllable *syl, int32_t m, const uint8_t *phones, int32_t n,
                     uint32_t value)
{
    int32_t base = u->phoneCount;
    memcpy(u->phones + base, phones, (size_t)n);
    for (int32_t k = 0; k < m; k++) {
        syEnSyllable *s = &u->syllables[u->syllableCount++];
        *s = syl[k];
        s->firstPhone = (uint16_t)(base + syl[k].firstPhone);
        s->value = value;
    }
    u->phoneCount += n;
    w->syllables = (uint8_t)(w->syllables + m);
}

/* ---- spelling ---- */

bool shouldSpell(unsigned mode, const uint8_t *t, int32_t n)
{
    bool vowel = false;
    bool lowerCase = false;
    for (int32_t i = 0; i < n; i++) {
        vowel = vowel || isVowelLetter(t[i]);
        lowerCase = lowerCase || (t[i] >= 'a' && t[i] <= 'z');
    }
    if (mode == 1)
        return true;
    if (mode == 2)
        return !vowel;
    if (n > kSpellAlways)
        return true;
    int32_t run = 0;
    int32_t longest = 0;
    for (int32_t i = 0; i < n; i++) {
        if (i >= 2 && lower(t[i]) == lower(t[i - 1]) && lower(t[i]) == lower(t[i - 2]))
            return true; /* three equal letters */
        run = isVowelLetter(t[i]) ? 0 : run + 1;
        if (run > longest)
            longest = run;
    }
    if ((longest >= 4 && n <= 5) || (longest >= 6 && n <= 7) || longest >= 7)
        return true;
    if (n == 1)
        return lower(t[0]) != 'a';
    bool stretch = n >= 3;
    for (int32_t i = 1; stretch && i < n; i++)
        stretch = lower(t[i]) == lower(t[i - 1]) + 1;
    if (stretch)
        return true;
    if (n <= 5)
        return !(vowel && lowerCase);
    return false;
}

/* Appends letters as one spelled word. false when it does not fit. */
bool appendSpelled(syEnUtt *u, const uint8_t *text, uint32_t at, int32_t n)
{
    uint8_t phones[3 * 2 * kSpellAlways + 8];
    syEnSyllable syl[2 * kSpellAlways + 2];
    int32_t np = 0;
    int32_t ns = 0;
    int32_t letters = n > 2 * kSpellAlways ? 0 : n;
    if (letters == 0)
        return false;
    for (int32_t i = 0; i < letters; i++) {
        uint8_t c = lower(text[at + i]);
        if (c < 'a' || c > 'z')
            return false;
        auto add = [&](const uint8_t *p, int32_t k, uint8_t stress) {
            syEnSyllable *s = &syl[ns++];
            memset(s, 0, sizeof *s);
            s->firstPhone = (uint16_t)np;
            s->stress = stress;
            s->breakAfter = 1;
            s->value = at + (uint32_t)i;
            memcpy(phones + np, p, (size_t)k);
            np += k;
        };
        if (c == 'w') {
            add(kDoubleU1, 3, SY_EN_STRESS_PRIMARY);
            add(kDoubleU2, 3, SY_EN_STRESS_LIGHT);
        } else {
            const LetterName &ln = kLetterNames[c - 'a'];
            add(ln.phones, ln.count, SY_EN_STRESS_PRIMARY);
        }
    }
    syl[ns - 1].breakAfter = 2;
    if (!room(u, np, ns))
        return false;
    syEnWord *w = newWord(u, at, n, SY_EN_CLASS_SPELLED);
    w->flags = SY_EN_WORD_SPELLED;
    w->letterFlag = 1;
    int32_t base = u->phoneCount;
    memcpy(u->phones + base, phones, (size_t)np);
    for (int32_t k = 0; k < ns; k++) {
        syEnSyllable *s = &u->syllables[u->syllableCount++];
        *s = syl[k];
        s->firstPhone = (uint16_t)(base + syl[k].firstPhone);
    }
    u->phoneCount += np;
    w->syllables = (uint8_t)ns;
    return true;
}

/* ---- words ---- */

/* Out-of-lexicon word of n letters at `at`. false: the sentence is full. */
bool oolWord(Ctx &c, uint32_t at, int32_t n)
{
    syEnUtt *u = c.utt;
    int32_t spell = syEnSpellDecision(u, c.text, at, n);
    if (spell == 1)
        return true;
    if (spell == 2)
        return false;

    /* a piece continuing the word before it (cut at 16 letters) */
    if (u->wordCount > 0) {
        syEnWord *prev = &u->words[u->wordCount - 1];
        if ((prev->flags & SY_EN_WORD_CONTINUES) != 0 && prev->letters <= kPieceLetters - 1 &&
            n < kPieceLetters && prev->text + prev->letters == at) {
            int32_t s0 = prev->firstSyllable;
            u->phoneCount = u->syllables[s0].firstPhone;
            u->syllableCount = s0;
            u->wordCount--;
            n += prev->letters;
            at = prev->text;
        }
    }

    syEnLts *lts = c.src->lts;
    uint8_t phones[2 * kSearchLetters + 8];
    int32_t np = 0;
    if (lts != nullptr && n <= kSearchLetters) {
        np = (int32_t)syEnLts_Convert(c.env, lts, phones, (const char *)c.text + at, (uint32_t)n);
        if (!syEnv_Ok(c.env))
            return false;
    }
    if (np == 0) {
        /* no pronunciation to be had: the letters are spelled */
        if (!appendSpelled(u, c.text, at, n)) {
            c.full = true;
            return false;
        }
        return true;
    }
    syEnSyllable syl[2 * kSearchLetters + 8];
    int32_t ns = syEnSyllabify(syl, phones, np, nullptr);
    syEnLts_StressEnglish(c.env, &lts->general, syl, (uint32_t)ns, phones, (uint32_t)np);
    if (!syEnv_Ok(c.env))
        return false;
    if (!room(u, np, ns)) {
        c.full = true;
        return false;
    }
    syEnWord *w = newWord(u, at, n, SY_EN_CLASS_NN);
    appendSyllables(u, w, syl, ns, phones, np, at);
    if (at + (uint32_t)n < c.end && isLetter(c.text[at + n]))
        w->flags |= SY_EN_WORD_CONTINUES;
    return true;
}

/* Phones and stress marks of the segment's entry with its prefix and
 * suffix (room for SY_EN_AFFIXED_PHONES each). Returns the phone count; 0
 * for an entry without phones or on a failed read (status 0). */
int32_t segmentPhones(syEnv *env, const syEnSource *src, const uint8_t *text, uint32_t at, const Cell &seg,
                      uint8_t *phones, uint8_t *marks, uint8_t *wordClass)
{
    syEnEntry e;
    memset(&e, 0, sizeof e);
    uint32_t stemAt = at + seg.prefixBytes;
    uint32_t got = syEnLex_Decode(env, src->lex, src->lts, seg.reference, &e, (const char *)text + stemAt, seg.stem);
    if (!syEnv_Ok(env) || got == 0 || e.phoneCount == 0)
        return 0;
    *wordClass = e.wordClass;

    uint8_t primary = e.primary, primary2 = e.primary2, secondary = e.secondary;
    if (seg.prefix != kNone && syEnPrefixes[seg.prefix].stressPattern != SY_EN_AFFIX_KEEP_STRESS)
        syEnStress_Positions(syEnPrefixes[seg.prefix].stressPattern, &primary, &primary2, &secondary);

    int32_t n = 0;
    int32_t prefixPhones = 0;
    int32_t stemPhones = e.phoneCount > SY_EN_LEX_ENTRY_PHONES ? SY_EN_LEX_ENTRY_PHONES : e.phoneCount;
    if (seg.prefix != kNone) {
        prefixPhones = syEnAffix_PrefixPhones(&syEnPrefixes[seg.prefix], e.phones[0], phones);
        n = prefixPhones;
    }
    memcpy(phones + n, e.phones, (size_t)stemPhones);
    n += stemPhones;
    int32_t suffixPhones = 0;
    if (seg.suffix != kNone) {
        uint8_t stemLast = text[stemAt + seg.stem - 1];
        suffixPhones = syEnAffix_JoinSuffix(&syEnSuffixes[seg.suffix], phones, &n, stemLast);
    }

    /* stress marks: the stem's vowels by the entry's positions, the
     * prefix's first vowel when the stem leaves its start unstressed */
    memset(marks, 0, SY_EN_AFFIXED_PHONES);
    int32_t stemEnd = n - suffixPhones;
    int32_t vowel = 0;
    for (int32_t i = prefixPhones; i < stemEnd; i++) {
        if (!isVowel(phones[i]))
            continue;
        if (vowel == primary || vowel == primary2)
            marks[i] = SY_EN_STRESS_PRIMARY;
        else if (vowel == secondary)
            marks[i] = SY_EN_STRESS_SECOND;
        else if (vowel == 0 && primary == SY_EN_LEX_NONE)
            marks[i] = SY_EN_STRESS_ONESYL;
        vowel++;
    }
    if (prefixPhones > 0 && secondary == SY_EN_LEX_NONE && primary != 0) {
        for (int32_t i = 0; i < prefixPhones; i++)
            if (isVowel(phones[i])) {
                marks[i] = SY_EN_STRESS_SECOND;
                break;
            }
    }
    return n;
}

/* Dictionary word: the segment's entry with its prefix and suffix. */
bool dictWord(Ctx &c, uint32_t at, const Cell &seg)
{
    syEnUtt *u = c.utt;
    uint8_t phones[SY_EN_AFFIXED_PHONES];
    uint8_t marks[SY_EN_AFFIXED_PHONES];
    uint8_t wordClass = 0;
    int32_t n = segmentPhones(c.env, c.src, c.text, at, seg, phones, marks, &wordClass);
    if (!syEnv_Ok(c.env))
        return false;
    if (n == 0)
        return oolWord(c, at, seg.length); /* an entry without phones reads as an unknown word */
    syEnSyllable syl[SY_EN_AFFIXED_PHONES];
    int32_t ns = syEnSyllabify(syl, phones, n, marks);
    if (!room(u, n, ns)) {
        c.full = true;
        return false;
    }
    syEnWord *w = newWord(u, at, seg.length, wordClass);
    w->entry = seg.reference;
    appendSyllables(u, w, syl, ns, phones, n, at);
    return true;
}

/* ---- dictionary search ---- */

struct Search {
    Result r[kMaxResults];
    int32_t n;
    bool alone; /* one result that stands alone */
};

void addResult(Search &s, int32_t score, uint8_t length, const syEnLexItem &it, uint8_t prefix, uint8_t prefixBytes,
               uint8_t suffix)
{
    if (s.n >= kMaxResults)
        return;
    Result &r = s.r[s.n++];
    memset(&r, 0, sizeof r);
    r.score = score;
    r.seg.length = length;
    r.seg.stem = it.letters;
    r.seg.reference = it.reference;
    r.seg.prefix = prefix;
    r.seg.prefixBytes = prefixBytes;
    r.seg.suffix = suffix;
    r.seg.hasEntry = 1;
}

/* The candidates at q + prefixBytes, added to s. run: the bytes searched
 * from q (the prefix's and the stem's letters). A whole word ending the
 * word, or a stem whose suffix ends the run, stands alone: it replaces the
 * results and s.alone is set. false on a failed read. */
bool candidates(Ctx &c, Search &s, uint32_t q, int32_t run, uint8_t prefix, uint8_t prefixBytes)
{
    const syEnLex *lex = c.src->lex;
    if (lex == nullptr || lex->index == nullptr)
        return true;
    uint32_t base = q + prefixBytes;
    int32_t avail = run - prefixBytes;
    if (avail <= 0)
        return true;
    syEnLexItem items[SY_EN_LEX_MAX_ITEMS];
    uint32_t count = syEnLex_Lookup(c.env, lex, (const char *)c.text + base, c.end - base, items);
    if (!syEnv_Ok(c.env))
        return false;
    if (count > SY_EN_LEX_MAX_ITEMS)
        count = SY_EN_LEX_MAX_ITEMS;
    int32_t penalty = (prefix != kNone && c.text[base - 1] != '-') ? kPenaltyPrefix : kPenalty;
    const syEnAffix *pre = prefix != kNone ? &syEnPrefixes[prefix] : nullptr;

    auto accepted = [&](const syEnLexItem &it) {
        if (it.letters == 0 || it.letters > avail)
            return false;
        if (pre == nullptr || (pre->conditions[0] == 0 && pre->conditions[1] == 0))
            return true;
        uint32_t cls = syEnLex_Class(c.env, lex, it.reference);
        return syEnAffix_ConditionsAccept(pre, (uint8_t)cls) != 0;
    };

    /* the longest candidate, when a whole word ending the word */
    int32_t longest = -1;
    for (uint32_t i = 0; i < count; i++)
        if (items[i].letters <= avail && (longest < 0 || items[i].letters > items[longest].letters))
            longest = (int32_t)i;
    if (longest >= 0 && items[longest].kind == SY_EN_LEX_EXACT && accepted(items[longest]) &&
        wordEndAt(c, base + items[longest].letters)) {
        if (!syEnv_Ok(c.env))
            return false;
        const syEnLexItem &it = items[longest];
        int32_t score = kScoreWord + penalty - kEntryCost;
        s.n = 0;
        addResult(s, score, (uint8_t)(prefixBytes + it.letters), it, prefix, prefixBytes, kNone);
        s.alone = true;
        return true;
    }

    for (uint32_t i = 0; i < count && s.n <= kExamineWhile; i++) {
        const syEnLexItem &it = items[i];
        if (!accepted(it))
            continue;
        if (!syEnv_Ok(c.env))
            return false;
        int32_t stemLength = prefixBytes + it.letters;
        /* with a suffix */
        if (it.letters > 1) {
            uint32_t after = base + it.letters;
            uint8_t stemLast = c.text[after - 1];
            for (int32_t k = 0; k < SY_EN_SUFFIX_COUNT; k++) {
                const syEnAffix &sf = syEnSuffixes[k];
                if ((sf.kinds & it.kind) == 0)
                    continue;
                int32_t m = syEnAffix_MatchSuffix(&sf, c.text + after, (int32_t)(c.end - after), stemLast);
                if (m == 0 || !syEnAffix_ExceptionsAccept(sf.exceptions, c.text + base, it.letters))
                    continue;
                int32_t total = stemLength + m;
                if (total > 255)
                    break;
                if (total >= run) {
                    int32_t score = kScoreSuffixed + penalty - kEntryCost;
                    s.n = 0;
                    addResult(s, score, (uint8_t)total, it, prefix, prefixBytes, (uint8_t)k);
                    s.alone = true;
                    return true;
                } else {
                    int32_t score = kScoreSuffixed + penalty - kEntryCost - 4 * total + kLettersFollow;
                    addResult(s, score, (uint8_t)total, it, prefix, prefixBytes, (uint8_t)k);
                }
                break;
            }
        }
        /* the candidate as a whole word */
        if (it.kind == SY_EN_LEX_EXACT) {
            int32_t score = stemLength == 1 ? kScoreOneLetter + penalty
                                            : kScoreWord + penalty - kEntryCost - 4 * stemLength + kLettersFollow;
            addResult(s, score, (uint8_t)stemLength, it, prefix, prefixBytes, kNone);
        }
    }
    return true;
}

/* The search at q over run letters (at most 24). s.n 0: no candidate. */
bool search(Ctx &c, Search &s, uint32_t q, int32_t run)
{
    s.n = 0;
    s.alone = false;
    if (!candidates(c, s, q, run, kNone, 0))
        return false;
    if (s.alone)
        return true;
    /* the first prefix of the table that begins the letters; behind a
     * hyphen the stem's letters follow the run's */
    for (int32_t p = 0; p < SY_EN_PREFIX_COUNT; p++) {
        int32_t m = syEnAffix_MatchPrefix(&syEnPrefixes[p], c.text + q, (int32_t)(c.end - q));
        if (m == 0)
            continue;
        int32_t stemRun = run;
        if (c.text[q + m - 1] == '-')
            stemRun = m + lettersAt(c, q + (uint32_t)m, kSearchLetters);
        if (m < stemRun && !candidates(c, s, q, stemRun, (uint8_t)p, (uint8_t)m))
            return false;
        break;
    }
    if (s.n == 0 || s.alone)
        return true;
    int32_t quarter = run / 4;
    for (int32_t i = 0; i < s.n; i++) {
        int32_t len = s.r[i].seg.length;
        if (len <= quarter + 1 || len >= run - quarter - 1)
            s.r[i].score += kEdgeLength - 4 * quarter;
    }
    int32_t g = s.n;
    auto entryless = [&](int32_t length) {
        if (s.n >= kMaxResults)
            return;
        Result &r = s.r[s.n++];
        memset(&r, 0, sizeof r);
        r.score = kScoreWord;
        r.seg.length = (uint8_t)length;
        r.seg.prefix = kNone;
        r.seg.suffix = kNone;
    };
    entryless(run);
    if (run > 6 && s.n <= kMaxResults - 1) {
        int32_t more = run - 6 < (kMaxResults - 1) - g ? run - 6 : (kMaxResults - 1) - g;
        for (int32_t k = 0; k < more; k++)
            entryless(3 + k);
    }
    return true;
}

/* ---- the lattice ---- */

/* Runs the lattice from pos over a letter run of `letters` letters. *endCell
 * receives the cell the chosen path ends at; the cells hold the path. false
 * on a failed read. */
bool runLattice(Ctx &c, Cell *cells, uint32_t pos, int32_t letters, const Search &first, int32_t *endCell)
{
    memset(cells, 0, sizeof(Cell) * kCells);
    int32_t farthest = 0;
    int32_t cut = -1;
    Search s;
    for (int32_t k = 0; k <= farthest && cut < 0; k++) {
        bool reached = k == 0 || cells[k].cost != 0;
        if (!reached)
            continue;
        int32_t run = letters - k < kSearchLetters ? letters - k : kSearchLetters;
        const Search *res = &first;
        if (k > 0) {
            if (run <= 0)
                continue;
            if (!search(c, s, pos + (uint32_t)k, run))
                return false;
            res = &s;
        }
        if (res->n == 0)
            continue;
        int32_t before = k == 0 ? 0 : cells[k].length;
        int32_t from = k == 0 ? 0 : cells[k].cost;
        for (int32_t i = 0; i < res->n; i++) {
            const Result &r = res->r[i];
            int32_t t = k + r.seg.length;
            if (r.seg.length == 0)
                continue;
            if (t > kLastCell) {
                if (cut < 0)
                    cut = k; /* the segment crossing the last cell starts here */
                continue;
            }
            int32_t cost = from + r.score + (before < run ? kSplit : 0);
            if (cost < 1)
                cost = 1;
            if (cost > 0xFFFF)
                cost = 0xFFFF;
            Cell &cell = cells[t];
            if (cell.cost == 0 || cost < cell.cost) {
                cell = r.seg;
                cell.cost = (uint16_t)cost;
            }
            if (t > farthest)
                farthest = t;
        }
        if (cut < 0 && farthest > 0 && cells[farthest].hasEntry && wordEndAt(c, pos + (uint32_t)farthest))
            break;
    }
    if (cut < 0) {
        *endCell = farthest;
        return true;
    }
    /* Cut among the 16 positions back from the last cell: a reached
     * position that no chosen segment (nor the crossing one) spans is
     * taken at once; otherwise the cheapest, the later on equal cost. */
    int32_t best = -1;
    for (int32_t p = kLastCell; p > kLastCell - kCutBack && p > 0; p--) {
        if (cells[p].cost == 0)
            continue;
        bool clean = p <= cut;
        for (int32_t j = p + 1; clean && j <= kLastCell; j++)
            if (cells[j].cost != 0 && j - cells[j].length < p)
                clean = false;
        if (clean) {
            best = p;
            break;
        }
        if (best < 0 || cells[p].cost < cells[best].cost)
            best = p;
    }
    *endCell = best > 0 ? best : (cut > 0 ? cut : farthest);
    return true;
}

/* Reads a letter run at c.utt->textCursor-like position *pos through the
 * lexicon and the lattice, or piecewise without it. false: the sentence is
 * finished (full, or a failure). */
bool readRun(Ctx &c, uint32_t *pos)
{
    syEnUtt *u = c.utt;
    uint32_t at = *pos;
    int32_t letters = lettersAt(c, at, kCells + kSearchLetters);
    int32_t run = letters < kSearchLetters ? letters : kSearchLetters;
    Search first;
    if (!search(c, first, at, run))
        return false;
    if (first.n == 0) {
        int32_t n = letters < kPieceLetters ? letters : kPieceLetters;
        if (!oolWord(c, at, n))
            return false;
        at += (uint32_t)n;
        /* "'s" behind the word */
        if (at + 2 <= c.end && c.text[at] == '\'' && lower(c.text[at + 1]) == 's' &&
            (at + 2 == c.end || !isLetter(c.text[at + 2])) && u->wordCount > 0) {
            syEnWord *w = &u->words[u->wordCount - 1];
            if (w->syllables > 0 && u->phoneCount + 1 <= kPhoneRoom) {
                uint8_t last = u->phones[u->phoneCount - 1];
                u->phones[u->phoneCount++] = isVowel(last) ? 15 : 1;
                w->letters = (uint8_t)(w->letters + 2 > 255 ? 255 : w->letters + 2);
            }
            at += 2;
        }
        *pos = at;
        return true;
    }
    Cell *cells = c.cells;
    int32_t endCell = 0;
    if (!runLattice(c, cells, at, letters, first, &endCell))
        return false;
    if (endCell <= 0)
        endCell = letters < kPieceLetters ? letters : kPieceLetters;

    /* the chosen segments, back from the end, emitted in order */
    int32_t starts[kCells];
    int32_t count = 0;
    for (int32_t k = endCell; k > 0 && count < kCells;) {
        int32_t len = cells[k].length;
        if (cells[k].cost == 0 || len <= 0 || len > k)
            break;
        starts[count++] = k - len;
        k -= len;
    }
    uint32_t done = at;
    for (int32_t i = count - 1; i >= 0; i--) {
        int32_t k0 = starts[i];
        int32_t k1 = i > 0 ? starts[i - 1] : endCell;
        const Cell &cell = cells[k1];
        uint32_t segAt = at + (uint32_t)k0;
        bool ok = cell.hasEntry ? dictWord(c, segAt, cell) : oolWord(c, segAt, cell.length);
        if (!ok) {
            *pos = segAt;
            return false;
        }
        done = segAt + cell.length;
        if (u->wordCount > SY_EN_SENTENCE_WORDS - 1 && i > 0) {
            *pos = done;
            return true;
        }
    }
    *pos = count > 0 ? done : at + (uint32_t)endCell;
    return true;
}

/* Appends the clause pause after the last word. false when it does not fit
 * (the sentence then ends there). */
bool clausePause(syEnUtt *u)
{
    if (u->wordCount + 2 > SY_EN_MAX_WORDS || u->phoneCount + 1 > kPhoneRoom + 1 ||
        u->syllableCount + 1 > kSyllableRoom + 1)
        return false;
    syEnWord *last = &u->words[u->wordCount - 1];
    if (u->syllableCount > kLeadSyllables)
        u->syllables[u->syllableCount - 1].breakAfter = SY_EN_BREAK_MAJOR;
    syEnSyllable *s = &u->syllables[u->syllableCount++];
    memset(s, 0, sizeof *s);
    s->stress = SY_EN_STRESS_SENTINEL;
    s->breakAfter = SY_EN_BREAK_MAJOR;
    s->firstPhone = (uint16_t)u->phoneCount;
    s->value = last->text + last->letters;
    u->phones[u->phoneCount++] = kPausePhone;
    last->syllables = (uint8_t)(last->syllables + 1);
    for (int k = 0; k < 2; k++) {
        syEnWord *w = &u->words[u->wordCount++];
        memset(w, 0, sizeof *w);
        w->firstSyllable = (uint16_t)u->syllableCount;
    }
    return true;
}

void startSentence(syEnUtt *u)
{
    u->phones[0] = 0;
    u->phones[1] = SY_EN_PHONE_START;
    u->phoneCount = kLeadPhones;
    for (int32_t k = 0; k < kLeadSyllables; k++) {
        syEnSyllable *s = &u->syllables[k];
        memset(s, 0, sizeof *s);
        s->stress = SY_EN_STRESS_SENTINEL;
    }
    u->syllables[2].breakAfter = SY_EN_BREAK_EDGE;
    u->syllables[2].firstPhone = 1;
    u->syllableCount = kLeadSyllables;
    u->wordCount = 0;
    u->pwordCount = 0;
}

void finishSentence(Ctx &c)
{
    syEnUtt *u = c.utt;
    if (c.pause && u->wordCount >= 3) {
        u->phoneCount--;
        u->syllableCount--;
        u->wordCount -= 2;
        syEnWord *w = &u->words[u->wordCount - 1];
        if (w->syllables > 0)
            w->syllables--;
    }
    if (u->syllableCount > kLeadSyllables)
        u->syllables[u->syllableCount - 1].breakAfter = SY_EN_BREAK_EDGE;
    for (int32_t k = 0; k < 3; k++) {
        syEnSyllable *s = &u->syllables[u->syllableCount + k];
        memset(s, 0, sizeof *s);
        s->stress = SY_EN_STRESS_SENTINEL;
        s->firstPhone = (uint16_t)(u->phoneCount + (k == 0 ? 0 : 1));
    }
    u->syllableCount += 3;
    u->phones[u->phoneCount++] = SY_EN_PHONE_END;
    u->phones[u->phoneCount++] = 0;

    /* "a" alone, last, or before another one-letter word: the letter name */
    for (int32_t i = 0; i < u->wordCount; i++) {
        syEnWord *w = &u->words[i];
        if (w->letters != 1 || w->text >= c.end || lower(c.text[w->text]) != 'a' || w->syllables == 0)
            continue;
        int32_t next = i + 1;
        while (next < u->wordCount && u->words[next].letters == 0)
            next++;
        bool letterName = next >= u->wordCount || u->words[next].letters == 1;
        if (!letterName)
            continue;
        w->letterFlag = 1;
        const syEnSyllable &s = u->syllables[w->firstSyllable];
        int32_t endPhone = u->syllables[w->firstSyllable + w->syllables].firstPhone;
        for (int32_t p = s.firstPhone; p < endPhone; p++)
            if (isVowel(u->phones[p]) || endPhone - s.firstPhone == 1) {
                u->phones[p] = kLetterA;
                break;
            }
    }
}

} // namespace

extern "C" {

int32_t syEnSpellDecision(syEnUtt *u, const uint8_t *text, uint32_t at, int32_t length)
{
    if (u == nullptr || text == nullptr || length <= 0)
        return 0;
    if (!shouldSpell(u->readingMode, text + at, length))
        return 0;
    if (u->wordCount >= SY_EN_SENTENCE_WORDS)
        return 2;
    return appendSpelled(u, text, at, length) ? 1 : 2;
}

int32_t syEnShouldSpell(uint32_t mode, const uint8_t *text, int32_t length)
{
    if (text == nullptr || length <= 0)
        return 0;
    return shouldSpell(mode, text, length) ? -1 : 0;
}

int32_t syEnWordSearch(syEnv *env, const syEnSource *src, uint32_t at, uint32_t end, syEnFound *out)
{
    memset(out, 0, sizeof *out);
    if (!syEnv_Ok(env) || src == nullptr || src->text == nullptr || at >= end)
        return 0;
    Ctx c;
    memset(&c, 0, sizeof c);
    c.env = env;
    c.src = src;
    c.text = src->text;
    c.end = end;
    int32_t run = lettersAt(c, at, kSearchLetters);
    if (run == 0)
        return 0;
    Search s;
    if (!search(c, s, at, run) || s.n == 0)
        return 0;
    const Cell &seg = s.r[0].seg;
    out->reference = seg.reference;
    out->length = seg.length;
    out->stem = seg.stem;
    out->prefix = seg.prefix;
    out->prefixBytes = seg.prefixBytes;
    out->suffix = seg.suffix;
    out->hasEntry = seg.hasEntry;
    return -1;
}

int32_t syEnWordPhones(syEnv *env, const syEnSource *src, uint32_t at, const syEnFound *found, uint8_t *phones,
                       uint8_t *marks)
{
    if (!syEnv_Ok(env) || src == nullptr || src->text == nullptr || found == nullptr || found->hasEntry == 0)
        return 0;
    Cell seg;
    memset(&seg, 0, sizeof seg);
    seg.length = found->length;
    seg.stem = found->stem;
    seg.reference = found->reference;
    seg.prefix = found->prefix;
    seg.prefixBytes = found->prefixBytes;
    seg.suffix = found->suffix;
    seg.hasEntry = 1;
    if ((seg.prefix != kNone && seg.prefix >= SY_EN_PREFIX_COUNT) ||
        (seg.suffix != kNone && seg.suffix >= SY_EN_SUFFIX_COUNT) || seg.stem == 0)
        return 0;
    uint8_t wordClass = 0;
    return segmentPhones(env, src, src->text, at, seg, phones, marks, &wordClass);
}

int32_t syEnSentence_Next(syEnv *env, const syEnSource *src, syEnUtt *utt)
{
    if (!syEnv_Ok(env) || src == nullptr || utt == nullptr || src->text == nullptr)
        return 0;
    Ctx c = {env, src, utt, src->text, (uint32_t)strlen((const char *)src->text), false, false, nullptr};

    /* the lattice: the sentence is given up when the arena cannot hold it */
    syEnUtt_ResetTemp(utt);
    void *lattice = syEnUtt_AllocTemp(utt, sizeof(Cell) * kCells);
    if (lattice == nullptr) {
        syEnv_Fail(env);
        return 0;
    }
    memset(lattice, 0, sizeof(Cell) * kCells);
    c.cells = static_cast<Cell *>(lattice);
    uint32_t pos = utt->textCursor;
    if (pos >= c.end) {
        utt->textCursor = c.end;
        return 0;
    }
    startSentence(utt);

    bool done = false;
    while (!done) {
        if (pos >= c.end || utt->wordCount >= SY_EN_SENTENCE_WORDS)
            break;
        uint8_t b = c.text[pos];
        if (!isLetter(b)) {
            if (b == '#' || b == '*') {
                if (utt->syllableCount > kLeadSyllables)
                    utt->syllables[utt->syllableCount - 1].breakAfter = b == '#' ? SY_EN_BREAK_PHRASE : 2;
                pos++;
                continue;
            }
            if (b == '[') {
                int32_t before = utt->syllableCount;
                int32_t words = utt->wordCount;
                int32_t n = syEnUtt_ParsePhoneTag(utt, c.text + pos);
                if (words == 0 && utt->wordCount == 1)
                    utt->words[0].text = pos; /* a tag that opens the sentence is its first word */
                pos += (uint32_t)(n > 0 ? n : 1);
                if (utt->syllableCount != before)
                    c.pause = false;
            } else if (const Separator *sep = separatorAt(c, pos)) {
                pos += (uint32_t)sep->length;
                if (utt->wordCount == 0)
                    continue;
                if (!sep->clause)
                    break;
                if (c.pause)
                    continue;
                if (!clausePause(utt))
                    break;
                c.pause = true;
                continue;
            } else {
                pos += (b >= 0x81 && pos + 1 < c.end) ? 2u : 1u; /* a double-byte character is skipped whole */
                continue;
            }
        } else if (utt->readingMode == 1) {
            int32_t n = lettersAt(c, pos, kPieceLetters);
            for (int32_t i = 0; i < n; i++) {
                int32_t r = syEnSpellDecision(utt, c.text, pos, 1);
                if (r == 2) {
                    done = true;
                    break;
                }
                pos++;
                c.pause = false;
            }
        } else {
            int32_t words = utt->wordCount;
            bool more = readRun(c, &pos);
            if (!syEnv_Ok(env))
                return 0;
            if (utt->wordCount != words)
                c.pause = false;
            if (!more)
                break;
        }
        if (utt->wordCount > SY_EN_SENTENCE_WORDS || realPhones(utt) > kSentencePhones ||
            realSyllables(utt) > kSentenceSyllables)
            break;
    }
    utt->textCursor = pos;
    if (utt->wordCount == 0) {
        /* nothing to say: no letters and no phone tags */
        utt->syllableCount = 0;
        utt->phoneCount = 0;
        return 0;
    }
    finishSentence(c);
    return -1;
}

} // extern "C"
