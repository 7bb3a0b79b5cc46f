// Phonetic labelling: the last five operations of the text preprocessor
// (sy_prep_private.h), called in order by syTTS_SymbolLabel. They collect a
// pinyin string, check a short Chinese text, give every character a syllable
// and tone, and write the text back with an inline reading tag after each
// character ("中[=zhong1]") in the caller's code page.
//
// Reading mode needs every reading of the text's characters: the readings'
// sections are found and checked at its first call, once per instance (the
// record was allocated at creation), so that creating an instance, which
// the driver does for every prompt, reads none of them.
//
// Syllable names are the inventory's (sy_readings.h). A few syllables have a
// user form that people type and an engine name the Chinese processor reads
// back; the pinyin may use either, the labelled text always carries the
// engine name (fm, fn, fng, lve, nve, yo).
//
// The reading-mode alignment asks for the first best-scoring assignment in
// depth-first order. Searched literally that is exponential (a 33-character
// name of short polyphones has up to 10^33 paths), so it is solved as a
// dynamic programme over (character, pinyin position) with the same result:
// the score is a sum, so the first best assignment takes at each character
// the first candidate whose mark plus the best of the rest is highest.
#include "speech/engine/text/sy_prep_private.h"

#include "speech/engine/data/sy_syllables.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/sytts.h"

namespace {

// Marks of a reading-mode candidate: a capital right after the syllable
// outranks anything else.
constexpr int32_t kMarkCapital = 'A';
constexpr int32_t kMarkOther = '@';
// Most letters exact mode reads for one syllable.
constexpr uint32_t kMaxSyllableLetters = 10;
// A reading-mode state that cannot finish.
constexpr int32_t kNoWay = -1;
// Tone digits that can be written.
constexpr uint8_t kMaxToneDigit = 9;

// Syllable-name pairs: the form a user types and the engine's name.
struct NamePair {
    const char *user;
    const char *engine;
};
constexpr NamePair kPairs[] = {{"lue", "lve"}, {"nue", "nve"}, {"ng", "fng"},
                               {"n", "fn"},    {"io", "yo"},   {"m", "fm"}};

uint32_t length(const char *s)
{
    uint32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

bool equal(const char *a, const char *b)
{
    uint32_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

// The other spelling of a syllable name of the pairs (user form <-> engine
// name), or null.
const char *otherSpelling(const char *name)
{
    for (const NamePair &pair : kPairs) {
        if (equal(name, pair.user))
            return pair.engine;
        if (equal(name, pair.engine))
            return pair.user;
    }
    return nullptr;
}

// The name written for a syllable: the engine name when name is a user form.
const char *engineName(const char *name)
{
    for (const NamePair &pair : kPairs) {
        if (equal(name, pair.user))
            return pair.engine;
    }
    return name;
}

bool isLetter(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

uint8_t lower(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

// The inventory id of the letters (lower case) or of their other spelling;
// -1 when neither is a syllable.
int32_t findSyllable(const char *letters, uint32_t n)
{
    int32_t id = sySyllable_Find(letters, n);
    if (id >= 0)
        return id;
    char name[kMaxSyllableLetters + 1];
    for (uint32_t i = 0; i < n; ++i)
        name[i] = letters[i];
    name[n] = 0;
    const char *other = otherSpelling(name);
    return other != nullptr ? sySyllable_Find(other, length(other)) : -1;
}

// ---- Tokenizing a labelling input ----

// Starts a labelling pass over the current input: labelling mode on, the
// window empty, the source at its start.
void beginPass(SyPrep *p, uint32_t codePointMode)
{
    p->labelling = 1;
    syCp_SetCodePointMode(p->source, codePointMode);
    p->source->ops->rewind(p->source);
    syPrep_ClearWindow(p);
    p->endOfInput = 0;
}

void endPass(SyPrep *p)
{
    syCp_SetCodePointMode(p->source, 0);
    p->labelling = 0;
}

// ---- Reading mode ----

// One candidate of a character: a reading spelled the inventory's way or,
// with other set, the other way of the syllable-name pairs.
struct Candidate {
    int16_t syllable;
    uint8_t tone;
    uint8_t other;
};

// Candidates of one character: up to SY_READINGS_MAX distinct readings, each
// in its inventory spelling and its other spelling.
struct CharCandidates {
    Candidate items[2u * SY_READINGS_MAX];
    uint32_t count;
};

const char *spellingOf(const Candidate &c)
{
    const char *name = syllableName(static_cast<uint32_t>(c.syllable));
    return c.other != 0 ? otherSpelling(name) : name;
}

uint32_t skipSeparators(const uint8_t *pinyin, uint32_t len, uint32_t pos)
{
    while (pos < len && !isLetter(pinyin[pos]) && !isDigit(pinyin[pos]))
        ++pos;
    return pos;
}

// The position after spelling when it matches the pinyin at pos (letters
// compared case-insensitively), else 0.
uint32_t matchAt(const uint8_t *pinyin, uint32_t len, uint32_t pos, const char *spelling)
{
    uint32_t i = 0;
    for (; spelling[i] != 0; ++i) {
        if (pos + i >= len || lower(pinyin[pos + i]) != static_cast<uint8_t>(spelling[i]))
            return 0;
    }
    return i == 0 ? 0 : pos + i;
}

int32_t markAfter(const uint8_t *pinyin, uint32_t len, uint32_t end)
{
    return end < len && pinyin[end] >= 'A' && pinyin[end] <= 'Z' ? kMarkCapital : kMarkOther;
}

// The search: best scores of one row of characters by pinyin position (two
// rows kept) and, per character and position, the candidate that the first
// best assignment takes there.
struct ReadingSearch {
    int16_t next[kSyPrepPinyinBytes + 1];  // row i + 1
    int16_t row[kSyPrepPinyinBytes + 1];   // row i
    uint8_t choice[kSyPrepLabelChars][kSyPrepPinyinBytes + 1];
    CharCandidates chars[kSyPrepLabelChars];
};

// Fills the rows from the last character back; the result is the best
// score of the whole text from position 0, kNoWay when none uses the whole
// pinyin.
int32_t solve(ReadingSearch *s, const uint8_t *pinyin, uint32_t len, uint32_t count)
{
    for (uint32_t pos = 0; pos <= len; ++pos)
        s->next[pos] = static_cast<int16_t>(skipSeparators(pinyin, len, pos) == len ? 0 : kNoWay);
    for (uint32_t i = count; i-- > 0;) {
        const CharCandidates &cands = s->chars[i];
        for (uint32_t pos = 0; pos <= len; ++pos) {
            const uint32_t at = skipSeparators(pinyin, len, pos);
            int32_t top = kNoWay;
            uint8_t pick = 0;
            for (uint32_t k = 0; k < cands.count; ++k) {
                const uint32_t end = matchAt(pinyin, len, at, spellingOf(cands.items[k]));
                if (end == 0 || s->next[end] == kNoWay)
                    continue;
                const int32_t score = markAfter(pinyin, len, end) + s->next[end];
                if (score > top) {  // strictly: the first best candidate stays
                    top = score;
                    pick = static_cast<uint8_t>(k);
                }
            }
            s->row[pos] = static_cast<int16_t>(top);
            s->choice[i][pos] = pick;
        }
        for (uint32_t pos = 0; pos <= len; ++pos)
            s->next[pos] = s->row[pos];
    }
    return s->next[0];
}

}  // namespace

uint32_t syPrep_ResetLabel(syPrep *prep)
{
    SyPrep *p = syPrep_Record(prep);
    p->label.errors = 0;
    p->label.pinyinLength = 0;
    p->label.pinyin[0] = 0;
    p->label.starts = nullptr;
    p->label.ends = nullptr;
    p->label.count = 0;
    return 1;
}

uint32_t syPrep_CollectLabelPinyin(syPrep *prep)
{
    SyPrep *p = syPrep_Record(prep);
    SyLabel &label = p->label;
    label.pinyinLength = 0;
    label.pinyin[0] = 0;
    beginPass(p, 0);
    uint32_t length = 0;
    while (syEnv_Ok(p->env)) {
        syPrep_Fill(p);
        if (!syEnv_Ok(p->env) || p->count == 0)
            break;
        for (uint32_t t = p->windowStart; t < p->windowStart + p->count; ++t) {
            const uint8_t type = p->types[t];
            const uint8_t *bytes = p->text + p->offsets[t];
            uint32_t n = p->lengths[t];
            if (type == SY_TOKEN_NONE)
                continue;
            if (type == SY_TOKEN_SYMBOL) {
                bytes = reinterpret_cast<const uint8_t *>(" ");
                n = 1;
            } else if (type != SY_TOKEN_DIGITS && type != SY_TOKEN_DECIMAL && type != SY_TOKEN_LETTERS &&
                       type != SY_TOKEN_PINYIN) {
                label.errors |= kSyLabelBadPinyin;
                continue;
            }
            if (length + n > kSyPrepPinyinBytes - 1u) {
                label.errors |= kSyLabelPinyinTooLong;
                continue;
            }
            for (uint32_t i = 0; i < n; ++i)
                label.pinyin[length++] = bytes[i];
        }
        const bool ended = p->endOfInput != 0;
        syPrep_Advance(p, p->count);
        if (ended)
            break;
    }
    endPass(p);
    label.pinyin[length] = 0;
    label.pinyinLength = static_cast<uint16_t>(length);
    return label.errors != 0 ? SYTTS_ERR_ARGUMENT : 0u;
}

namespace {

// Whether n input bytes can be exactly the character cp in codePage.
bool oneCharacter(uint32_t codePage, uint32_t cp, uint32_t n)
{
    switch (codePage) {
    case SYTTS_CP_UTF8:
        return n == (cp < 0x80u ? 1u : cp < 0x800u ? 2u : cp < 0x10000u ? 3u : 4u);
    case SYTTS_CP_UTF16LE:
    case SYTTS_CP_UTF16BE:
        return n == (cp < 0x10000u ? 2u : 4u);
    case SYTTS_CP_GBK:
    case SYTTS_CP_BIG5:
        return n == 2u || n == 4u;
    default:
        return n >= 1u && n <= 4u;
    }
}

uint32_t tokenCodePoint(const SyPrep *p, uint32_t slot)
{
    const uint8_t *b = p->text + p->offsets[slot];
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

uint32_t syPrep_CheckLabelText(syPrep *prep)
{
    SyPrep *p = syPrep_Record(prep);
    SyLabel &label = p->label;
    label.count = 0;
    label.starts = nullptr;
    label.ends = nullptr;
    beginPass(p, 1);
    syPrep_Fill(p);
    const uint32_t codePage = p->source->ops->currentCodePage(p->source);
    const uint32_t readTo = p->source->ops->position(p->source);
    endPass(p);
    if (!syEnv_Ok(p->env))
        return SYTTS_ERR_STATUS;

    // Every character a token of its own, back to back from the text's
    // start to its end: a byte the decoders dropped (a character the engine
    // cannot read) would otherwise vanish from the labelled text.
    uint32_t chars = 0;
    bool other = false;
    uint32_t expected = 0;
    for (uint32_t t = p->windowStart; t < p->windowStart + p->count; ++t) {
        const uint32_t type = p->types[t];
        if (p->starts[t] != expected)
            other = true;
        expected = p->ends[t];
        if (type == SY_TOKEN_NONE && p->lengths[t] == 0)
            continue;  // the end of the text
        if (type != SY_TOKEN_CHINESE || p->lengths[t] != 4 ||
            !oneCharacter(codePage, tokenCodePoint(p, t), p->ends[t] - p->starts[t]))
            other = true;
        ++chars;
    }
    // Bytes dropped after the last character.
    if (p->endOfInput != 0 && readTo != expected)
        other = true;
    if (chars > kSyPrepLabelChars || (p->endOfInput == 0 && !other))
        return SYTTS_ERR_ARGUMENT;
    if (other) {
        label.errors |= kSyLabelNotChinese;
        return SYTTS_ERR_ARGUMENT;
    }
    label.count = static_cast<uint8_t>(chars);
    label.starts = p->starts + p->windowStart;
    label.ends = p->ends + p->windowStart;
    return 0;
}

namespace {

uint32_t alignExact(SyPrep *p)
{
    SyLabel &label = p->label;
    const uint8_t *pinyin = label.pinyin;
    const uint32_t len = label.pinyinLength;
    uint32_t pos = 0;
    for (uint32_t i = 0; i < label.count; ++i) {
        pos = skipSeparators(pinyin, len, pos);
        char letters[kMaxSyllableLetters];
        uint32_t n = 0;
        while (pos < len && isLetter(pinyin[pos]) && n < kMaxSyllableLetters)
            letters[n++] = static_cast<char>(lower(pinyin[pos++]));
        if (n == 0 || pos >= len || !isDigit(pinyin[pos]))
            return SYTTS_ERR_ARGUMENT;
        const int32_t id = findSyllable(letters, n);
        if (id < 0 || static_cast<uint32_t>(id) == SY_SYLLABLE_E_CIRCUMFLEX)
            return SYTTS_ERR_ARGUMENT;
        label.names[i] = syllableName(static_cast<uint32_t>(id));
        label.tones[i] = static_cast<uint8_t>(pinyin[pos++] - '0');
    }
    return skipSeparators(pinyin, len, pos) == len ? 0u : SYTTS_ERR_ARGUMENT;
}

// The candidates of character cp: its distinct readings (syllables of the
// inventory with a tone digit), each spelled both ways.
void collectCandidates(SyPrep *p, uint32_t cp, CharCandidates *out)
{
    out->count = 0;
    const uint8_t bytes[4] = {static_cast<uint8_t>(cp), static_cast<uint8_t>(cp >> 8),
                              static_cast<uint8_t>(cp >> 16), static_cast<uint8_t>(cp >> 24)};
    int16_t syllables[SY_READINGS_MAX];
    uint8_t tones[SY_READINGS_MAX];
    uint32_t n = 0;
    getCharReadings(p->env, p->readings, bytes, 4, syllables, tones, &n);
    for (uint32_t r = 0; r < n && r < SY_READINGS_MAX; ++r) {
        if (syllables[r] < 0 || static_cast<uint32_t>(syllables[r]) >= SY_SYLLABLE_E_CIRCUMFLEX ||
            tones[r] > kMaxToneDigit)
            continue;
        bool seen = false;
        for (uint32_t q = 0; q < r; ++q)
            seen = seen || (syllables[q] == syllables[r] && tones[q] == tones[r]);
        if (seen)
            continue;
        const bool hasOther = otherSpelling(syllableName(static_cast<uint32_t>(syllables[r]))) != nullptr;
        for (uint8_t other = 0; other <= (hasOther ? 1 : 0); ++other)
            out->items[out->count++] = Candidate{syllables[r], tones[r], other};
    }
}

// Loads the character readings at the first call: 0 when they are
// loaded, else the labelling's error, the same at every later call (the
// load is not retried): SYTTS_ERR_RESOURCE for a malformed section, the
// status word kept; SYTTS_ERR_STATUS after a failed read or exhaustion.
uint32_t loadReadings(SyPrep *p)
{
    if (p->readingsState == kSyReadingsNotLoaded) {
        if (loadCharReadings(p->env, p->readings, p->packs) != 0)
            p->readingsState = kSyReadingsLoaded;
        else
            p->readingsState = syEnv_Ok(p->env) ? kSyReadingsMalformed : kSyReadingsFailed;
    }
    switch (p->readingsState) {
    case kSyReadingsLoaded:
        return 0;
    case kSyReadingsMalformed:
        return SYTTS_ERR_RESOURCE;
    default:
        return SYTTS_ERR_STATUS;
    }
}

uint32_t alignReading(SyPrep *p)
{
    SyLabel &label = p->label;
    const uint32_t loaded = loadReadings(p);
    if (loaded != 0)
        return loaded;
    // The search tables live at the bottom of the instance heap for the call.
    auto *search = static_cast<ReadingSearch *>(syHeap_AllocTemp(p->env->arena, sizeof(ReadingSearch)));
    if (search == nullptr) {
        syEnv_Fail(p->env);
        return SYTTS_ERR_STATUS;
    }
    for (uint32_t i = 0; i < label.count; ++i)
        collectCandidates(p, tokenCodePoint(p, p->windowStart + i), &search->chars[i]);
    uint32_t result = SYTTS_ERR_STATUS;
    if (syEnv_Ok(p->env)) {
        const uint8_t *pinyin = label.pinyin;
        const uint32_t len = label.pinyinLength;
        result = SYTTS_ERR_ARGUMENT;
        if (solve(search, pinyin, len, label.count) != kNoWay) {
            uint32_t pos = 0;
            for (uint32_t i = 0; i < label.count; ++i) {
                const Candidate &c = search->chars[i].items[search->choice[i][pos]];
                label.names[i] = syllableName(static_cast<uint32_t>(c.syllable));
                label.tones[i] = c.tone;
                pos = matchAt(pinyin, len, skipSeparators(pinyin, len, pos), spellingOf(c));
            }
            result = 0;
        }
    }
    syHeap_FreeTemp(p->env->arena, search, sizeof(ReadingSearch));
    return result;
}

}  // namespace

uint32_t syPrep_AlignLabel(syPrep *prep, uint32_t exact)
{
    SyPrep *p = syPrep_Record(prep);
    if (p->label.errors != 0)
        return 0xFFFFu;
    if (!syEnv_Ok(p->env))
        return SYTTS_ERR_STATUS;
    return exact != 0 ? alignExact(p) : alignReading(p);
}

namespace {

// Writes annotation characters one code unit each (1 or 2 bytes) and text
// bytes as they are, checking room before every byte.
struct Writer {
    uint8_t *out;
    uint32_t capacity;
    uint32_t written;
    uint32_t unit;       // bytes per annotation character
    bool bigEndian;
    bool full;

    void byte(uint8_t b)
    {
        if (written >= capacity) {
            full = true;
            return;
        }
        out[written++] = b;
    }
    void bytes(const uint8_t *b, uint32_t n)
    {
        for (uint32_t i = 0; i < n && !full; ++i)
            byte(b[i]);
    }
    void ascii(uint8_t c)
    {
        if (unit == 1) {
            byte(c);
        } else if (bigEndian) {
            byte(0);
            byte(c);
        } else {
            byte(c);
            byte(0);
        }
    }
};

}  // namespace

uint32_t syPrep_WriteLabel(syPrep *prep, const void *text, uint32_t length, void *out, uint32_t *size,
                           uint32_t exact)
{
    SyPrep *p = syPrep_Record(prep);
    if (size == nullptr)
        return SYTTS_ERR_ARGUMENT;
    const uint32_t capacity = *size;
    *size = 0;
    const SyLabel &label = p->label;
    if (label.errors != 0 || capacity <= 1 || out == nullptr || text == nullptr)
        return SYTTS_ERR_ARGUMENT;
    Writer w{static_cast<uint8_t *>(out), capacity, 0, 1, false, false};
    switch (p->source->ops->currentCodePage(p->source)) {
    case SYTTS_CP_GBK:
    case SYTTS_CP_BIG5:
    case SYTTS_CP_US:
    case SYTTS_CP_PHONETIC:
    case SYTTS_CP_UTF8:
        break;
    case SYTTS_CP_UTF16LE:
        w.unit = 2;
        break;
    case SYTTS_CP_UTF16BE:
        w.unit = 2;
        w.bigEndian = true;
        break;
    default:
        return 0xFFFFu;
    }
    const auto *source = static_cast<const uint8_t *>(text);
    for (uint32_t i = 0; i < label.count && !w.full; ++i) {
        const uint32_t start = label.starts[i], end = label.ends[i];
        if (start > end || end > length || label.names[i] == nullptr) {
            *size = w.written;
            return SYTTS_ERR_ARGUMENT;
        }
        w.bytes(source + start, end - start);
        w.ascii('[');
        w.ascii(exact != 0 ? '=' : '+');
        for (const char *c = engineName(label.names[i]); *c != 0; ++c)
            w.ascii(static_cast<uint8_t>(*c));
        w.ascii(static_cast<uint8_t>('0' + label.tones[i] % 10u));
        w.ascii(']');
    }
    *size = w.written;
    return w.full ? SYTTS_ERR_ARGUMENT : 0u;
}
