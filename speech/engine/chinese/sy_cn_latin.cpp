/* Latin letters and English words inside Chinese text (see sy_cn_latin.h):
 * spelling, lexicon and letter-to-sound words, the syllable cutter over the
 * Chinese voice's English units, the phone-symbol reader. */
#include "speech/engine/chinese/sy_cn_latin.h"

#include <cstring>

#include "speech/engine/data/sy_units.h"
#include "speech/engine/english/sy_en_affixes.h"
#include "speech/engine/english/sy_en_lex.h"
#include "speech/engine/english/sy_en_lts.h"
#include "speech/engine/english/sy_en_source.h"
#include "speech/engine/english/sy_en_utt.h"

namespace {

// Bytes one read takes at a time (the flush's step).
constexpr uint32_t kStep = 15;
// Units and syllables one word may give: 15 spelled letters of up to six
// units, or a lexicon entry with its affixes.
constexpr uint32_t kWordUnits = 128;
constexpr uint32_t kLetterUnitsMax = 6;

// ---- Letter names ----

struct LetterName {
    uint8_t units[kLetterUnitsMax];
    uint8_t count;
};
const LetterName kLetterNames[26] = {
    {{117}, 1},          {{92, 124}, 2},     {{81, 124}, 2},  {{94, 124}, 2},
    {{124}, 1},          {{116, 90}, 2},     {{85, 124}, 2},  {{117, 87}, 2},
    {{111}, 1},          {{85, 117}, 2},     {{97, 117}, 2},  {{116, 103}, 2},
    {{116, 101}, 2},     {{116, 102}, 2},    {{120}, 1},      {{93, 124}, 2},
    {{97, 105, 127}, 3}, {{108, 89}, 2},     {{116, 81}, 2},  {{95, 124}, 2},
    {{105, 127}, 2},     {{91, 124}, 2},     {{94, 109, 92, 103, 105, 127}, 6},
    {{116, 97, 81}, 3},  {{106, 111}, 2},    {{84, 124}, 2},
};
// W is two syllables: its first three units, then the other three.
constexpr uint8_t kLetterW = 'w' - 'a';
constexpr uint8_t kWFirstSyllable = 3;

// Short words always spelled (exact case).
const char *const kShortWords[] = {"AR",  "ED",  "IT",  "US",  "ASP", "CAD", "DIM", "IDE", "LED",
                                   "MAC", "MIN", "POP", "RIA", "SAR", "SCI", "SHE", "SIM", "WAP"};

bool isLetter(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

uint8_t letterIndex(uint8_t c)
{
    return static_cast<uint8_t>((c >= 'a' ? c - 'a' : c - 'A'));
}

bool isShortWord(const uint8_t *text, uint32_t len)
{
    for (const char *w : kShortWords) {
        const size_t n = std::strlen(w);
        if (n == len && std::memcmp(w, text, n) == 0)
            return true;
    }
    return false;
}

// ---- Unit tests of the syllable cutter ----

bool vowel(uint8_t u)
{
    return syUnit_IsVowel(u) != 0;
}

bool consonant(uint8_t u)
{
    return syUnit_IsConsonant(u) != 0;
}

bool oneOf(uint8_t u, const uint8_t *set, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (set[i] == u)
            return true;
    return false;
}

// Bond flags of one window of at most 64 units: bonds[k] nonzero when
// units k and k + 1 share a syllable.
void bondWindow(const uint8_t *u, uint32_t n, uint8_t *b)
{
    std::memset(b, 0, n);
    if (n < 2)
        return;
    // Consonant pairs that start a syllable together: dr tr dw tw gw kw.
    for (uint32_t k = 0; k + 1 < n; ++k) {
        const uint8_t a = u[k], c = u[k + 1];
        if (((a == 94 || a == 95) && (c == 89 || c == 106)) || ((a == 96 || a == 97) && c == 106))
            b[k] = 1;
    }
    // A consonant opens the syllable of the vowel after it (ng never);
    // stop or fricative before l.
    static const uint8_t kBeforeL[] = {97, 93, 96, 92, 81, 106, 84, 91, 90};
    for (uint32_t k = 0; k + 1 < n; ++k) {
        if (consonant(u[k]) && u[k] != 104 && vowel(u[k + 1]))
            b[k] = 1;
        else if (oneOf(u[k], kBeforeL, sizeof kBeforeL) && u[k + 1] == 103)
            b[k] = 1;
    }
    // Glides, nasals and l next to vowels; a bonded unit k + 1 passed over.
    for (uint32_t k = 0; k + 1 < n;) {
        uint32_t step = 1;
        if (b[k] == 0) {
            const uint8_t a = u[k], c = u[k + 1];
            if (b[k + 1] != 0) {
                if ((consonant(a) && (c == 106 || c == 89)) || (vowel(a) && c == 105)) {
                    b[k] = 1;
                    step = 2;
                }
            } else if ((vowel(a) && (c == 102 || c == 101 || c == 104)) ||
                       ((a == 106 || a == 105) && vowel(c)) || (vowel(a) && (c == 106 || c == 105))) {
                b[k] = 1;
                step = 2;
            } else if ((a == 106 && c == 105) || (a == 105 && c == 106)) {
                b[k] = 1;
            } else if (consonant(a) && c == 103) {
                b[k] = 1;
                step = 2;
            }
        }
        k += step;
    }
    // A free consonant closes the syllable before it.
    for (uint32_t l = 0; l + 1 < n; ++l)
        if (b[l] == 0 && consonant(u[l + 1]) && b[l + 1] == 0)
            b[l] = 1;
    // Consonants left alone open the next syllable; the second of two
    // consonants after a syllable end joins the first.
    for (uint32_t m = 0; m + 1 < n; ++m) {
        if (b[m] != 0)
            continue;
        if ((m == 0 || b[m - 1] == 0) && consonant(u[m]))
            b[m] = 1;
        else if (m >= 3 && b[m - 1] != 0 && b[m - 2] == 0 && consonant(u[m - 1]) && consonant(u[m]))
            b[m] = 1;
    }
    b[n - 1] = 0;
}

// Where the window starting at `from` ends (exclusive): all of the rest
// when it fits the bond table, else after the last vowel among the next 64
// units (64 units when none is a vowel).
uint32_t windowEnd(const uint8_t *units, uint32_t from, uint32_t count)
{
    if (count - from <= SY_CN_LATIN_BOND_UNITS)
        return count;
    uint32_t end = from + SY_CN_LATIN_BOND_UNITS;
    for (uint32_t k = end; k > from + 1; --k)
        if (vowel(units[k - 1]))
            return k;
    return end;
}

// Stress code of a syllable from an English stress mark.
uint8_t codeOfMark(uint8_t mark)
{
    switch (mark) {
    case SY_EN_STRESS_ONESYL:
        return SY_CN_LATIN_NO_PRIMARY;
    case SY_EN_STRESS_SECOND:
        return SY_CN_LATIN_SECONDARY;
    case SY_EN_STRESS_PRIMARY:
        return SY_CN_LATIN_PRIMARY;
    default:
        return SY_CN_LATIN_UNSTRESSED;
    }
}

// ---- Slots ----

// A fresh Latin slot at index s of the run (s <= slotCount): keeps the
// marks waiting there (flags and break), clears the rest.
syCnSlot *latinSlot(syCnRun *run, uint32_t s, uint32_t textOffset)
{
    if (s >= SY_CN_RUN_SLOTS)
        return nullptr;
    syCnSlot *slot = &run->slots[s];
    const uint16_t flags = slot->flags;
    const uint8_t brk = slot->syl.breakBefore;
    std::memset(slot, 0, sizeof *slot);
    slot->flags = flags;
    slot->syl.breakBefore = brk;
    slot->syl.script = SY_CN_SCRIPT_LATIN;
    slot->syl.pos = SY_CN_POS_NOUN;
    slot->syl.tone = SY_CN_LATIN_UNSTRESSED;
    slot->syl.textOffset = static_cast<uint8_t>(textOffset < 255u ? textOffset : 255u);
    slot->wordLen = 1;
    slot->rhythm = 1;
    slot->stage = SY_CN_STAGE_SEGMENTED;
    if (s + 1u > run->slotCount) {
        run->slotCount = static_cast<uint8_t>(s + 1u);
        // The slot after the run carries marks for the next syllable only.
        std::memset(&run->slots[s + 1u], 0, sizeof run->slots[s + 1u]);
    }
    return slot;
}

void setBreak(syCnSlot *slot)
{
    if ((slot->flags & SY_CN_FLAG_BREAK_FIXED) == 0)
        slot->syl.breakBefore = SY_CN_LATIN_BREAK;
}

// Word layout of slots [first, first + count): word length codes, word
// position codes, rhythm units of at most 15 syllables (16 and more: 15 at
// a time, then the rest) with break 2 at each cut, and (aroundWord) break 2
// before the word and after it.
void layOut(syCnRun *run, uint32_t first, uint32_t count, bool aroundWord)
{
    if (count == 0)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        syCnSlot *slot = &run->slots[first + i];
        slot->wordLen = i == 0 ? static_cast<int8_t>(count < 127u ? count : 127u)
                               : static_cast<int8_t>(-static_cast<int32_t>(i < 127u ? i : 127u));
        slot->syl.label = i == 0 ? SY_CN_LATIN_WORD_START : 0;
    }
    for (uint32_t start = 0; start < count; start += SY_CN_LATIN_RHYTHM_MAX) {
        const uint32_t left = count - start;
        const uint32_t len = left < SY_CN_LATIN_RHYTHM_MAX ? left : SY_CN_LATIN_RHYTHM_MAX;
        for (uint32_t i = 0; i < len; ++i)
            run->slots[first + start + i].rhythm =
                i == 0 ? static_cast<int8_t>(len) : static_cast<int8_t>(-static_cast<int32_t>(i));
        if (start > 0 || aroundWord)
            setBreak(&run->slots[first + start]);
    }
    if (aroundWord)
        setBreak(&run->slots[first + count]);  // the slot after the word (or the run's mark slot)
}

// When every syllable of a word is unstressed, the first takes the stress.
void stressFirstIfNone(syCnRun *run, uint32_t first, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (run->slots[first + i].syl.tone != SY_CN_LATIN_UNSTRESSED)
            return;
    if (count > 0)
        run->slots[first].syl.tone = SY_CN_LATIN_PRIMARY;
}

// ---- Reading ----

struct Reader {
    syEnv *env;
    syCnPipe *pipe;
    syCnRun *run;
    const uint8_t *text;
    uint32_t len;
    uint32_t base;  // run text offset of text[0]
};

// Spells n letters at pos as one word.
void spellWord(Reader &r, uint32_t pos, uint32_t n, bool aroundWord)
{
    const uint32_t first = r.run->slotCount;
    const uint32_t got = syCnLatin_SpellSyllables(r.run, r.text + pos, n, first, r.base + pos);
    layOut(r.run, first, got, aroundWord);
}

// Writes a read word's units as syllables and lays them out; lexicon words
// carry marks, letter-to-sound words get their stress from the predictor.
void readWord(Reader &r, uint32_t pos, const uint8_t *units, const uint8_t *marks, uint32_t count)
{
    syCnRun *run = r.run;
    const uint32_t first = run->slotCount;
    const uint32_t got = syCnLatin_Syllabify(run, first, units, count, marks, r.base + pos);
    if (got == 0)
        return;
    if (marks == nullptr) {
        // The predictor reads the word's units through syllable records
        // whose first-unit fields index the units.
        syCnSyl syl[kWordUnits];
        uint8_t flat[kWordUnits];
        uint32_t n = 0;
        for (uint32_t i = 0; i < got && i < kWordUnits; ++i) {
            const syCnSlot &slot = run->slots[first + i];
            syl[i] = slot.syl;
            syl[i].firstUnit = static_cast<uint16_t>(n);
            for (uint32_t k = 0; k < slot.unitCount && n < kWordUnits; ++k)
                flat[n++] = slot.units[k];
        }
        syEnLts_StressInChinese(r.env, &r.pipe->enLts->general, syl, flat, n, got);
        if (!syEnv_Ok(r.env))
            return;
        for (uint32_t i = 0; i < got; ++i)
            run->slots[first + i].syl.tone = syl[i].tone;
    }
    stressFirstIfNone(run, first, got);
    layOut(run, first, got, true);
}

// Converts English phones (and their marks) to units, dropping phones
// without a unit. Returns the unit count.
uint32_t toUnits(const uint8_t *phones, const uint8_t *marks, uint32_t n, uint8_t *units, uint8_t *unitMarks)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < n && count < kWordUnits; ++i) {
        const uint32_t u = syUnit_FromEnPhone(phones[i]);
        if (u == 0)
            continue;
        units[count] = static_cast<uint8_t>(u);
        if (unitMarks != nullptr)
            unitMarks[count] = marks != nullptr ? marks[i] : 0;
        ++count;
    }
    return count;
}

// The lexicon word at pos when the search's first result is one that the
// letters after it do not continue: its length, 0 when there is none.
uint32_t lexiconWord(Reader &r, uint32_t pos, uint8_t *units, uint8_t *marks, uint32_t *unitCount)
{
    syEnSource src;
    src.lex = r.pipe->enLex;
    src.lts = r.pipe->enLts;
    src.text = r.text;
    syEnFound found;
    if (syEnWordSearch(r.env, &src, pos, r.len, &found) == 0 || found.hasEntry == 0 || found.length == 0)
        return 0;
    const uint32_t end = pos + found.length;
    if (end > r.len || (end < r.len && isLetter(r.text[end])))
        return 0;
    uint8_t phones[SY_EN_AFFIXED_PHONES];
    uint8_t phoneMarks[SY_EN_AFFIXED_PHONES];
    const int32_t n = syEnWordPhones(r.env, &src, pos, &found, phones, phoneMarks);
    if (n <= 0 || !syEnv_Ok(r.env))
        return 0;
    *unitCount = toUnits(phones, phoneMarks, static_cast<uint32_t>(n), units, marks);
    return *unitCount != 0 ? found.length : 0;
}

// Reads one word at pos; returns the bytes it took (at least one letter).
uint32_t readOne(Reader &r, uint32_t pos)
{
    uint32_t letters = 0;
    while (pos + letters < r.len && isLetter(r.text[pos + letters]))
        ++letters;
    const uint32_t mode = r.pipe->englishMode;
    if (mode == 1) {
        spellWord(r, pos, letters, false);
        return letters;
    }
    if (r.len - pos < 4 && isShortWord(r.text + pos, r.len - pos)) {
        spellWord(r, pos, letters, true);
        return letters;
    }
    uint8_t units[kWordUnits];
    uint8_t marks[kWordUnits];
    uint32_t count = 0;
    const uint32_t taken = lexiconWord(r, pos, units, marks, &count);
    if (!syEnv_Ok(r.env))
        return letters;
    if (taken != 0) {
        readWord(r, pos, units, marks, count);
        return taken;
    }
    if (syEnShouldSpell(mode, r.text + pos, static_cast<int32_t>(letters)) != 0) {
        spellWord(r, pos, letters, true);
        return letters;
    }
    // No letter-to-sound module, or no phone from it: the word is spelled.
    uint8_t phones[SY_EN_LTS_ROOM(kStep)];
    uint32_t np = 0;
    if (r.pipe->enLts != nullptr)
        np = syEnLts_Convert(r.env, r.pipe->enLts, phones, reinterpret_cast<const char *>(r.text + pos), letters);
    if (!syEnv_Ok(r.env))
        return letters;
    count = toUnits(phones, nullptr, np, units, nullptr);
    if (count == 0)
        spellWord(r, pos, letters, true);
    else
        readWord(r, pos, units, nullptr, count);
    return letters;
}

// One piece of at most 15 bytes.
void readPiece(Reader &r)
{
    for (uint32_t i = 0; i < r.len; ++i) {
        const uint8_t c = r.text[i];
        if (!isLetter(c) && c != '\'' && c != '-')
            return;  // left to the Chinese path
    }
    uint32_t pos = 0;
    while (pos < r.len && syEnv_Ok(r.env) && r.run->slotCount < SY_CN_RUN_SLOTS) {
        if (!isLetter(r.text[pos])) {
            ++pos;
            continue;
        }
        const uint32_t taken = readOne(r, pos);
        pos += taken > 0 ? taken : 1u;
    }
}

// ---- Phone symbols ----

struct Symbol {
    uint8_t first, second;  // second 0: a single symbol
    uint8_t units[2];
    uint8_t count;
};
// Two-symbol vowels first, then single symbols.
const Symbol kSymbols[] = {
    {'a', 0xCF, {108}, 1}, {'a', 'u', {110}, 1},   {'a', 'i', {111}, 1},   {0xC3, 'i', {113}, 1},
    {0xC3, 0xCF, {114}, 1}, {'e', 'i', {117}, 1},  {0xC4, 0xC1, {118}, 1}, {0xC1, 'u', {120}, 1},
    {'e', 0xCF, {121}, 1}, {'i', 0xC1, {123}, 1},  {'i', 0xCF, {124}, 1},  {'u', 0xC1, {126}, 1},
    {'u', 0xCF, {127}, 1}, {'t', 0xC5, {87}, 1},   {'d', 0xC7, {85}, 1},   {'s', 0, {81}, 1},
    {0xF0, 0, {82}, 1},    {0xCC, 0, {83}, 1},     {'z', 0, {84}, 1},      {0xC9, 0, {85}, 1},
    {0xC7, 0, {86}, 1},    {0xCB, 0, {87}, 1},     {0xC5, 0, {88}, 1},     {'r', 0, {89}, 1},
    {'f', 0, {90}, 1},     {'v', 0, {91}, 1},      {'b', 0, {92}, 1},      {'p', 0, {93}, 1},
    {'d', 0, {94}, 1},     {'t', 0, {95}, 1},      {'g', 0, {96}, 1},      {'k', 0, {97}, 1},
    {'h', 0, {98}, 1},     {'m', 0, {101}, 1},     {'n', 0, {102}, 1},     {'l', 0, {103}, 1},
    {0xC0, 0, {104}, 1},   {'j', 0, {105}, 1},     {'w', 0, {106}, 1},     {0xC6, 0, {109}, 1},
    {0xC3, 0, {112}, 1},   {0xE6, 0, {115}, 1},    {'e', 0, {116}, 1},     {0xC1, 0, {119}, 1},
    {'o', 0, {120}, 1},    {'i', 0, {122}, 1},     {'u', 0, {125}, 1},     {0xCA, 0, {95, 81}, 2},
    {0xC8, 0, {94, 84}, 2},
};

// The symbol at s (n bytes readable): its entry and length, or null.
const Symbol *symbolAt(const uint8_t *s, uint32_t n, uint32_t *length)
{
    for (const Symbol &sym : kSymbols) {
        if (sym.second != 0) {
            if (n >= 2 && s[0] == sym.first && s[1] == sym.second) {
                *length = 2;
                return &sym;
            }
        } else if (n >= 1 && s[0] == sym.first) {
            *length = 1;
            return &sym;
        }
    }
    return nullptr;
}

// Writes symbols as one word from slot first on (text offset textOffset).
// Returns the syllables written.
uint32_t phonesWord(syCnRun *run, uint32_t first, const uint8_t *symbols, uint32_t len, uint32_t textOffset)
{
    uint8_t units[kWordUnits];
    uint8_t marks[kWordUnits];
    uint32_t count = 0;
    uint8_t pending = 0;  // a stress mark waiting for the syllable's vowel
    int32_t lastVowel = -1;
    for (uint32_t at = 0; at < len && count + 2 <= kWordUnits;) {
        const uint8_t c = symbols[at];
        if (c == '\'' || c == 0xCD || c == 0xCE) {
            pending = c == 0xCE ? SY_EN_STRESS_SECOND : SY_EN_STRESS_PRIMARY;
            ++at;
            continue;
        }
        uint32_t length = 0;
        const Symbol *sym = symbolAt(symbols + at, len - at, &length);
        if (sym == nullptr) {
            ++at;
            continue;
        }
        for (uint32_t k = 0; k < sym->count; ++k) {
            units[count] = sym->units[k];
            marks[count] = 0;
            if (vowel(units[count])) {
                if (pending != 0) {
                    marks[count] = pending;
                    pending = 0;
                }
                lastVowel = static_cast<int32_t>(count);
            }
            ++count;
        }
        at += length;
    }
    if (pending != 0 && lastVowel >= 0)
        marks[lastVowel] = pending;
    const uint32_t got = syCnLatin_Syllabify(run, first, units, count, marks, textOffset);
    layOut(run, first, got, false);
    return got;
}

}  // namespace

extern "C" {

uint32_t syCnLatin_Spell(const uint8_t *letters, uint32_t count, uint8_t *units)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!isLetter(letters[i]))
            continue;
        const LetterName &name = kLetterNames[letterIndex(letters[i])];
        std::memcpy(units + n, name.units, name.count);
        n += name.count;
    }
    return n;
}

uint32_t syCnLatin_SpellSyllables(syCnRun *run, const uint8_t *letters, uint32_t count, uint32_t firstSlot,
                                  uint32_t textOffset)
{
    uint32_t s = firstSlot;
    for (uint32_t i = 0; i < count; ++i) {
        if (!isLetter(letters[i]))
            continue;
        const uint8_t index = letterIndex(letters[i]);
        const LetterName &name = kLetterNames[index];
        const uint32_t parts = index == kLetterW ? 2u : 1u;
        for (uint32_t p = 0; p < parts; ++p) {
            syCnSlot *slot = latinSlot(run, s, textOffset + i);
            if (slot == nullptr)
                return s - firstSlot;
            const uint32_t from = p == 0 ? 0u : kWFirstSyllable;
            const uint32_t to = parts == 1 ? name.count : (p == 0 ? kWFirstSyllable : name.count);
            for (uint32_t k = from; k < to; ++k)
                slot->units[slot->unitCount++] = name.units[k];
            slot->syl.tone = p == 0 ? SY_CN_LATIN_PRIMARY : SY_CN_LATIN_UNSTRESSED;
            slot->spelled = 1;
            ++s;
        }
    }
    return s - firstSlot;
}

uint32_t syCnLatin_SyllableStarts(const uint8_t *units, uint32_t count, uint8_t *firstUnits, uint32_t room)
{
    uint32_t syllables = 0;
    uint8_t bonds[SY_CN_LATIN_BOND_UNITS];
    for (uint32_t from = 0; from < count;) {
        const uint32_t end = windowEnd(units, from, count);
        const uint32_t n = end - from;
        bondWindow(units + from, n, bonds);
        bool starts = true;
        for (uint32_t k = 0; k < n; ++k) {
            if (starts) {
                if (syllables < room)
                    firstUnits[syllables] = static_cast<uint8_t>(from + k < 255u ? from + k : 255u);
                ++syllables;
            }
            starts = bonds[k] == 0;
        }
        from = end;
    }
    return syllables < room ? syllables : room;
}

uint32_t syCnLatin_Syllabify(syCnRun *run, uint32_t firstSlot, const uint8_t *units, uint32_t count,
                             const uint8_t *marks, uint32_t textOffset)
{
    if (count == 0)
        return 0;
    if (count > 255u)
        count = 255u;  // first-unit indexes are bytes
    uint8_t starts[256];
    const uint32_t syllables = syCnLatin_SyllableStarts(units, count, starts, sizeof starts);
    uint32_t s = firstSlot;
    for (uint32_t k = 0; k < syllables; ++k) {
        const uint32_t from = starts[k];
        const uint32_t to = k + 1 < syllables ? starts[k + 1] : count;
        uint8_t tone = SY_CN_LATIN_UNSTRESSED;
        if (marks != nullptr)
            for (uint32_t i = from; i < to; ++i)
                if (vowel(units[i]))
                    tone = codeOfMark(marks[i]);
        syCnSlot *slot = nullptr;
        for (uint32_t i = from; i < to; ++i) {
            if (slot == nullptr || slot->unitCount >= SY_CN_SLOT_UNITS) {
                slot = latinSlot(run, s, textOffset);
                if (slot == nullptr)
                    return s - firstSlot;
                slot->syl.tone = tone;
                ++s;
            }
            slot->units[slot->unitCount++] = units[i];
        }
    }
    return s - firstSlot;
}

uint32_t syCnLatin_ReadPhones(syCnRun *run, const uint8_t *symbols, uint32_t len)
{
    if (run == nullptr || symbols == nullptr)
        return 0;
    return phonesWord(run, run->slotCount, symbols, len, run->pending);
}

int32_t syCnLatin_Read(syEnv *env, syCnPipe *pipe, syCnRun *run, const uint8_t *text, uint32_t len)
{
    if (!syEnv_Ok(env))
        return 0;
    if (pipe == nullptr || run == nullptr || text == nullptr || pipe->enLex == nullptr ||
        pipe->enLex->index == nullptr)
        return -1;
    uint32_t base = run->pending;
    if (run->text != nullptr && text >= run->text && text <= run->text + run->pending)
        base = static_cast<uint32_t>(text - run->text);
    for (uint32_t at = 0; at < len && syEnv_Ok(env); at += kStep) {
        Reader r;
        r.env = env;
        r.pipe = pipe;
        r.run = run;
        r.text = text + at;
        r.len = len - at < kStep ? len - at : kStep;
        r.base = base + at;
        readPiece(r);
    }
    return syEnv_Ok(env) ? -1 : 0;
}

int32_t syCnLatin_Phones(syEnv *env, syCnPipe *pipe, syCnRun *run, const uint8_t *symbols, uint32_t len,
                         int32_t reread)
{
    (void)pipe;
    if (!syEnv_Ok(env))
        return 0;
    if (run == nullptr || symbols == nullptr)
        return -1;
    uint32_t first = run->slotCount;
    uint32_t offset = run->pending;
    if (reread != 0) {
        // The run's last Latin word: back to its first syllable.
        uint32_t s = run->slotCount;
        while (s > 0 && run->slots[s - 1].syl.script == SY_CN_SCRIPT_LATIN) {
            --s;
            if (run->slots[s].syl.label == SY_CN_LATIN_WORD_START)
                break;
        }
        if (s < run->slotCount) {
            first = s;
            offset = run->slots[s].syl.textOffset;
            // The word's own layout goes; its first slot's marks stay.
            const uint16_t flags = run->slots[s].flags;
            const uint8_t brk = run->slots[s].syl.breakBefore;
            for (uint32_t k = s; k <= run->slotCount && k <= SY_CN_RUN_SLOTS; ++k)
                std::memset(&run->slots[k], 0, sizeof run->slots[k]);
            run->slots[s].flags = flags;
            run->slots[s].syl.breakBefore = brk;
            run->slotCount = static_cast<uint8_t>(s);
        }
    }
    phonesWord(run, first, symbols, len, offset);
    return -1;
}

uint32_t syChar_AsciiToEngine(uint8_t byte, uint8_t out[2])
{
    if (byte >= '0' && byte <= '9')
        return 3;
    if (isLetter(byte) || byte > 0x80)
        return 5;
    uint16_t code = 0;
    switch (byte) {
    case ' ':
    case '\t':
    case '\v':
        code = 0xA1A1;
        break;
    case '\n':
        code = 0xDC87;
        break;
    case '$':
        code = 0xA1E7;
        break;
    case '~':
        code = 0xA1AB;
        break;
    case 0x80:
        code = 0xA2E3;
        break;
    default:
        if (byte < 0x21 || byte > 0x7E)
            return 0;
        code = static_cast<uint16_t>(0xA300u | (byte + 0x80u));
        break;
    }
    out[0] = static_cast<uint8_t>(code >> 8);
    out[1] = static_cast<uint8_t>(code & 0xFFu);
    return 2;
}

}  // extern "C"
