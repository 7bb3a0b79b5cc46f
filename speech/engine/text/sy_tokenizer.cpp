// The preprocessor's tokenizer: pulls runs out of the code-page selector into
// the token window, merges what belongs together (contractions, decimals,
// markup tags, pinyin typed by the user), acts on the tags that change the
// reading at once, and moves the window on as the run loop (sy_prep.cpp)
// consumes its tokens. Record and limits in sy_prep_private.h.
#include <cstring>

#include "speech/engine/data/sy_props.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_prep_private.h"

namespace {

// Full-width marks as the selector delivers them (GBK, lead byte high).
constexpr uint16_t kApostrophe = 0xA3A7;   // "＇" (ASCII ')
constexpr uint16_t kHyphen = 0xA3AD;       // "－" (ASCII -)
constexpr uint16_t kFullStop = 0xA3AE;     // "．" (ASCII .)
constexpr uint16_t kOpenBracket = 0xA3DB;  // "［" (ASCII [)
constexpr uint16_t kCloseBracket = 0xA3DD; // "］" (ASCII ])
constexpr uint16_t kEquals = 0xA3BD;       // "＝" (ASCII =)
constexpr uint16_t kPlus = 0xA3AB;         // "＋" (ASCII +)
constexpr uint16_t kGrave = 0xA3E0;        // "｀" (ASCII `)
constexpr uint16_t kRightQuote = 0xA1AF;   // "’"
constexpr uint16_t kPrime = 0xA1E4;        // "′"
constexpr uint16_t kColon = 0xA3BA;        // "：" (ASCII :)
constexpr uint16_t kRatio = 0xA1C3;        // "∶"
constexpr uint16_t kComma = 0xA3AC;        // "，" (ASCII ,)
constexpr uint16_t kTheta = 0xA6C8;        // "θ"
constexpr uint16_t kOpenParen = 0xA3A8;    // "（" (ASCII ()
constexpr uint16_t kCloseParen = 0xA3A9;   // "）" (ASCII ))

// Tone-marked pinyin vowels: GBK A8 A1 .. A8 BB, each a plain letter and a
// tone (0: no tone digit); A8 BA "ê" stays as it is (letter 0).
constexpr uint16_t kToneVowelFirst = 0xA8A1;
constexpr uint16_t kToneVowelLast = 0xA8BB;
struct ToneVowel {
    char letter;
    uint8_t tone;
};
constexpr ToneVowel kToneVowels[kToneVowelLast - kToneVowelFirst + 1] = {
    {'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}, {'e', 1}, {'e', 2}, {'e', 3}, {'e', 4}, {'i', 1}, {'i', 2},
    {'i', 3}, {'i', 4}, {'o', 1}, {'o', 2}, {'o', 3}, {'o', 4}, {'u', 1}, {'u', 2}, {'u', 3}, {'u', 4},
    {'v', 1}, {'v', 2}, {'v', 3}, {'v', 4}, {'v', 0}, {0, 0},   {'a', 0},
};

// One-byte pinyin codes of the marks typed inside pinyin.
constexpr uint8_t kPinyinTheta = 204;
constexpr uint8_t kPinyinSeparator = 205;
constexpr uint8_t kPinyinComma = 206;
constexpr uint8_t kPinyinColon = 207;

// Tag shapes.
constexpr uint32_t kTagLetterMaxBytes = 100;  // "［＝word］"
constexpr uint32_t kTagSyllableLetters = 6;   // "［＝zhong1］": letters before the tone digit
// The code pages of ［c0］ .. ［c3］.
constexpr uint32_t kTagCodePages[4] = {SYTTS_CP_GBK, SYTTS_CP_BIG5, SYTTS_CP_GBK, SYTTS_CP_UTF16LE};
// Speaker numbers above this one pass a ［m…］ tag whatever the section mask.
constexpr uint32_t kTagSpeakerAnyAbove = 49;
constexpr uint32_t kTagSpeakerMasked = 31;    // 1..31: bit 32 - n of the section mask
constexpr uint32_t kSpeakerHongKong = 15;
constexpr uint32_t kSpeakerTaiwanA = 10;
constexpr uint32_t kSpeakerTaiwanB = 22;
constexpr uint32_t kTagNumberCap = 100000;    // digits beyond this only keep the value large

// Digits, "．", digits: judged once this many tokens follow them (one at the
// end of the input).
constexpr uint32_t kDecimalTokens = 3;
constexpr uint32_t kDecimalLookAhead = 2;

uint32_t lastSlot(const SyPrep *p)
{
    return p->windowStart + p->count - 1u;
}

const uint8_t *textOf(const SyPrep *p, uint32_t slot)
{
    return p->text + p->offsets[slot];
}

// The two-byte code of a symbol token, or 0.
uint16_t symbolCode(const SyPrep *p, uint32_t slot)
{
    if (p->types[slot] != SY_TOKEN_SYMBOL || p->lengths[slot] != 2)
        return 0;
    const uint8_t *t = textOf(p, slot);
    return static_cast<uint16_t>((t[0] << 8) | t[1]);
}

bool isMark(const SyPrep *p, uint32_t slot, uint16_t code)
{
    return symbolCode(p, slot) == code;
}

bool isLetters(const SyPrep *p, uint32_t slot)
{
    return p->types[slot] == SY_TOKEN_LETTERS && p->lengths[slot] > 0;
}

// Letters typed as pinyin or as plain text.
bool isAnyLetters(const SyPrep *p, uint32_t slot)
{
    return (p->types[slot] == SY_TOKEN_LETTERS || p->types[slot] == SY_TOKEN_PINYIN_INPUT) && p->lengths[slot] > 0;
}

bool isDigits(const SyPrep *p, uint32_t slot)
{
    return p->types[slot] == SY_TOKEN_DIGITS && p->lengths[slot] > 0;
}

bool isLower(uint8_t c)
{
    return c >= 'a' && c <= 'z';
}

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

void broadcast(SyPrep *p, const char *name, intptr_t value)
{
    if (p->params != nullptr)
        syParam_Broadcast(p->env, p->params, name, value);
}

// Replaces the n tokens of slots [first, first + n) with one token of type
// and text bytes[0..len) (len at most their text's bytes; bytes may lie in
// that text), spanning their input range; keep false removes them instead.
// Later texts and slots close up behind.
void splice(SyPrep *p, uint32_t first, uint32_t n, bool keep, uint8_t type, const uint8_t *bytes, uint32_t len)
{
    const uint32_t last = first + n - 1u;
    const uint32_t from = p->offsets[first];
    const uint32_t to = p->offsets[last] + p->lengths[last];
    if (!keep)
        len = 0;
    if (len > to - from)
        len = to - from;
    if (len > 0)
        std::memmove(p->text + from, bytes, len);
    const uint32_t gap = (to - from) - len;
    if (gap > 0) {
        std::memmove(p->text + from + len, p->text + to, p->used - to);
        p->used = static_cast<uint16_t>(p->used - gap);
    }
    const uint32_t end = p->windowStart + p->count;
    for (uint32_t s = last + 1u; s < end; ++s)
        p->offsets[s] = static_cast<uint16_t>(p->offsets[s] - gap);
    uint32_t removed = n;
    if (keep) {
        p->types[first] = type;
        p->lengths[first] = static_cast<uint16_t>(len);
        p->ends[first] = p->ends[last];
        removed = n - 1u;
    }
    if (removed > 0) {
        const uint32_t dst = keep ? first + 1u : first;
        const uint32_t src = dst + removed;
        const uint32_t moving = end - src;
        std::memmove(p->types + dst, p->types + src, moving * sizeof p->types[0]);
        std::memmove(p->offsets + dst, p->offsets + src, moving * sizeof p->offsets[0]);
        std::memmove(p->lengths + dst, p->lengths + src, moving * sizeof p->lengths[0]);
        std::memmove(p->starts + dst, p->starts + src, moving * sizeof p->starts[0]);
        std::memmove(p->ends + dst, p->ends + src, moving * sizeof p->ends[0]);
        std::memmove(p->regions + dst, p->regions + src, moving * sizeof p->regions[0]);
        p->count = static_cast<uint8_t>(p->count - removed);
    }
    if (p->stretchStart > p->windowStart + p->count)
        p->stretchStart = static_cast<uint8_t>(p->windowStart + p->count);
}

// Merges slots [first, first + n) into one token of type over their
// (already contiguous) texts.
void join(SyPrep *p, uint32_t first, uint32_t n, uint8_t type)
{
    const uint32_t last = first + n - 1u;
    const uint32_t len = p->offsets[last] + p->lengths[last] - p->offsets[first];
    splice(p, first, n, true, type, textOf(p, first), len);
}

// Two letter tokens joined by a short ASCII mark ("don't", "e-mail",
// "o'-"): first .. last become one letter token.
void joinWords(SyPrep *p, uint32_t first, uint32_t last, const char *mark)
{
    uint8_t buf[kSyPrepTextBytes];
    const uint32_t a = p->lengths[first];
    const uint32_t m = static_cast<uint32_t>(std::strlen(mark));
    const uint32_t b = p->lengths[last];
    std::memcpy(buf, textOf(p, first), a);
    std::memcpy(buf + a, mark, m);
    std::memcpy(buf + a + m, textOf(p, last), b);
    splice(p, first, last - first + 1u, true, SY_TOKEN_LETTERS, buf, a + m + b);
}

// ---- Merges of letters ----

void mergeLetters(SyPrep *p)
{
    const uint32_t ws = p->windowStart;
    const uint32_t last = lastSlot(p);
    // Letters ending in "o", "＇", "－", letters: "'-" inside.
    if (p->count >= 4 && isLetters(p, last) && isMark(p, last - 1, kHyphen) && isMark(p, last - 2, kApostrophe) &&
        isLetters(p, last - 3) && textOf(p, last - 3)[p->lengths[last - 3] - 1] == 'o') {
        joinWords(p, last - 3, last, "'-");
        return;
    }
    if (p->count < 3)
        return;
    const uint32_t mark = last - 1;
    const uint32_t word = last - 2;
    if (word < ws || !isLetters(p, word))
        return;
    // Letters, "＇" or "－", letters: one word.
    if (isLetters(p, last) && (isMark(p, mark, kApostrophe) || isMark(p, mark, kHyphen))) {
        joinWords(p, word, last, isMark(p, mark, kApostrophe) ? "'" : "-");
        return;
    }
    // Letters ending in "s", "＇", anything but letters: the mark goes (its
    // input stays with the word).
    if (!isLetters(p, last) && isMark(p, mark, kApostrophe) && textOf(p, word)[p->lengths[word] - 1] == 's') {
        const uint32_t end = p->ends[mark];
        splice(p, mark, 1, false, 0, nullptr, 0);
        p->ends[word] = end;
    }
}

// ---- Decimal numbers ----

// Digits, "．", digits at slot first become one decimal token unless a "．"
// stands right before them or a "．" and digits follow right after.
void judgeDecimal(SyPrep *p, uint32_t first)
{
    if (!isDigits(p, first) || !isMark(p, first + 1, kFullStop) || !isDigits(p, first + 2))
        return;
    if (first > p->windowStart && isMark(p, first - 1, kFullStop))
        return;
    const uint32_t end = p->windowStart + p->count;
    if (first + 4 < end && isMark(p, first + 3, kFullStop) && isDigits(p, first + 4))
        return;
    uint8_t buf[kSyPrepTextBytes];
    const uint32_t a = p->lengths[first];
    const uint32_t b = p->lengths[first + 2];
    std::memcpy(buf, textOf(p, first), a);
    buf[a] = '.';
    std::memcpy(buf + a + 1, textOf(p, first + 2), b);
    splice(p, first, 3, true, SY_TOKEN_DECIMAL, buf, a + 1 + b);
}

void mergeDecimal(SyPrep *p)
{
    const uint32_t end = p->windowStart + p->count;
    // Two tokens after the pattern.
    if (p->count >= kDecimalTokens + kDecimalLookAhead)
        judgeDecimal(p, end - kDecimalTokens - kDecimalLookAhead);
    // At the end of the input, one token (the end token) after it.
    if (p->endOfInput != 0 && p->count >= kDecimalTokens + 1u)
        judgeDecimal(p, p->windowStart + p->count - kDecimalTokens - 1u);
}

// ---- Pinyin typed by the user ----

void mergePinyin(SyPrep *p, bool toneBefore)
{
    const uint32_t ws = p->windowStart;
    uint32_t last = lastSlot(p);
    const uint16_t code = symbolCode(p, last);
    if (code >= kToneVowelFirst && code <= kToneVowelLast && kToneVowels[code - kToneVowelFirst].letter != 0) {
        // A marked vowel: its letter joins the letters before it, and its
        // tone digit goes to the end of the syllable.
        const ToneVowel v = kToneVowels[code - kToneVowelFirst];
        const uint32_t first = last > ws && isAnyLetters(p, last - 1) && p->types[last - 1] == SY_TOKEN_PINYIN_INPUT
                                   ? last - 1
                                   : last;
        uint8_t buf[kSyPrepTextBytes];
        uint32_t n = 0;
        if (first != last) {
            n = p->lengths[first];
            std::memcpy(buf, textOf(p, first), n);
        }
        buf[n++] = static_cast<uint8_t>(v.letter);
        if (v.tone != 0)
            buf[n++] = static_cast<uint8_t>('0' + v.tone);
        splice(p, first, last - first + 1u, true, v.tone != 0 ? SY_TOKEN_PINYIN : SY_TOKEN_PINYIN_INPUT, buf, n);
        p->toneFromVowel = v.tone != 0;
        return;
    }
    if (p->count < 2 || last == ws)
        return;
    const uint32_t prev = last - 1;
    if (toneBefore && p->types[prev] == SY_TOKEN_PINYIN && isAnyLetters(p, last) &&
        p->types[last] == SY_TOKEN_PINYIN_INPUT) {
        // Letters after a marked vowel: still the same syllable, before its
        // tone digit.
        uint8_t buf[kSyPrepTextBytes];
        const uint32_t a = p->lengths[prev];
        const uint32_t b = p->lengths[last];
        std::memcpy(buf, textOf(p, prev), a - 1u);
        std::memcpy(buf + a - 1u, textOf(p, last), b);
        buf[a - 1u + b] = textOf(p, prev)[a - 1u];
        splice(p, prev, 2, true, SY_TOKEN_PINYIN, buf, a + b);
        p->toneFromVowel = 1;
        return;
    }
    // One digit after letters: the syllable's tone.
    if (p->types[last] == SY_TOKEN_DIGITS && p->lengths[last] == 1 && p->types[prev] == SY_TOKEN_PINYIN_INPUT &&
        p->lengths[prev] > 0)
        join(p, prev, 2, SY_TOKEN_PINYIN);
}

// ---- Markup tags ----

bool isPinyinMark(uint16_t code)
{
    switch (code) {
    case kApostrophe:
    case kGrave:
    case kRightQuote:
    case kPrime:
    case kColon:
    case kRatio:
    case kComma:
    case kTheta:
    case kOpenParen:
    case kCloseParen:
        return true;
    default:
        return false;
    }
}

// Whether the tokens in slots (open, close) have the shape of a tag's
// inside; rewrite: the reading-annotation marks are to be rewritten.
bool tagShape(const SyPrep *p, uint32_t open, uint32_t close, bool *rewrite)
{
    *rewrite = false;
    const uint32_t n = close - open - 1u;
    const uint32_t a = open + 1u;
    if (n == 0)
        return true;
    const uint8_t *t = textOf(p, a);
    const uint32_t len = p->lengths[a];
    if (n == 1 && isAnyLetters(p, a)) {
        if (len == 1 && (t[0] == 'd' || t[0] == 'w'))
            return true;
        return len == 2 && isLower(t[0]) && t[0] != 'l';
    }
    const uint16_t lead = symbolCode(p, a);
    // Letters and digits; under pinyin input a letter and one digit arrive
    // as one syllable token.
    uint32_t letters = 0;
    if (n == 2 && isAnyLetters(p, a) && isDigits(p, a + 1))
        letters = len;
    else if (n == 1 && p->types[a] == SY_TOKEN_PINYIN && len >= 2)
        letters = len - 1u;
    if (letters == 1 && isLower(t[0]) && std::strchr("adlquw", t[0]) == nullptr)
        return true;
    if (letters != 0)
        return letters == 2 && t[0] == 'm' && (t[1] == 'c' || t[1] == 'e');
    if (n == 2 && lead == kEquals && isAnyLetters(p, a + 1) && p->lengths[a + 1] <= kTagLetterMaxBytes)
        return true;
    if (lead == kEquals || lead == kPlus) {
        // A reading: letters and one tone digit (one syllable token when
        // pinyin input made them one).
        if (n == 3 && isAnyLetters(p, a + 1) && p->lengths[a + 1] <= kTagSyllableLetters && isDigits(p, a + 2) &&
            p->lengths[a + 2] == 1)
            return true;
        if (n == 2 && p->types[a + 1] == SY_TOKEN_PINYIN && p->lengths[a + 1] <= kTagSyllableLetters + 1)
            return true;
    }
    if (lead == kEquals && n >= 3) {
        for (uint32_t s = a + 1; s < close; ++s) {
            if (!isAnyLetters(p, s) && !isPinyinMark(symbolCode(p, s)))
                return false;
        }
        *rewrite = true;
        return true;
    }
    return false;
}

// Rewrites the marks of a reading annotation in place: a code byte and a
// space, or two spaces for the parentheses.
void rewriteMarks(SyPrep *p, uint32_t first, uint32_t close)
{
    for (uint32_t s = first; s < close; ++s) {
        const uint16_t code = symbolCode(p, s);
        if (!isPinyinMark(code))
            continue;
        uint8_t *t = p->text + p->offsets[s];
        switch (code) {
        case kColon:
        case kRatio:
            t[0] = kPinyinColon;
            break;
        case kComma:
            t[0] = kPinyinComma;
            break;
        case kTheta:
            t[0] = kPinyinTheta;
            break;
        case kOpenParen:
        case kCloseParen:
            t[0] = ' ';
            break;
        default:
            t[0] = kPinyinSeparator;
            break;
        }
        t[1] = ' ';
    }
}

// The value of digits (saturating); false when there are none or another
// byte follows.
bool digitsValue(const uint8_t *t, uint32_t len, uint32_t *value)
{
    if (len == 0)
        return false;
    uint32_t v = 0;
    for (uint32_t i = 0; i < len; ++i) {
        if (!isDigit(t[i]))
            return false;
        if (v < kTagNumberCap)
            v = v * 10u + (t[i] - '0');
    }
    *value = v;
    return true;
}

// Acts on the tag in slot (a merged type-1 token) as far as it changes the
// reading at once; some tags are then removed from the window.
void actOnTag(SyPrep *p, uint32_t slot)
{
    const uint32_t len = p->lengths[slot];
    if (len < 4)
        return;
    const uint8_t *inner = textOf(p, slot) + 2;
    const uint32_t n = len - 4u;
    if (n == 0)
        return;
    const uint8_t letter = inner[0];
    uint32_t value = 0;
    const bool number = digitsValue(inner + 1, n - 1u, &value);
    const bool oneDigit = number && n == 2;
    if (letter == 'm' && number) {
        const bool allowed = value > kTagSpeakerAnyAbove ||
                             (value >= 1 && value <= kTagSpeakerMasked && (p->sectionMask & (1u << (32u - value))) != 0);
        if (allowed) {
            broadcast(p, syProp_HongKongRules, value == kSpeakerHongKong ? -1 : 0);
            broadcast(p, syProp_TaiwanTextRules, value == kSpeakerTaiwanA || value == kSpeakerTaiwanB ? -1 : 0);
        }
    } else if (letter == 'j' && oneDigit) {
        broadcast(p, syProp_TaiwanTextRules, value != 0 ? -1 : 0);
    } else if (letter == 'd' && n == 1) {
        broadcast(p, syProp_Pinyin, 0);
    } else if (letter == 'i' && oneDigit) {
        broadcast(p, syProp_Pinyin, value != 0 ? -1 : 0);
        splice(p, slot, 1, false, 0, nullptr, 0);
    } else if (letter == 'c' && oneDigit) {
        splice(p, slot, 1, false, 0, nullptr, 0);
        if (value < 4 && p->source != nullptr)
            p->source->ops->selectCodePage(p->source, kTagCodePages[value]);
    }
}

void mergeTag(SyPrep *p)
{
    const uint32_t close = lastSlot(p);
    if (!isMark(p, close, kCloseBracket))
        return;
    const uint32_t ws = p->windowStart;
    const uint32_t floor = close - ws > kSyPrepTagLookBack ? close - kSyPrepTagLookBack : ws;
    uint32_t open = close;
    for (uint32_t s = close; s > floor;) {
        --s;
        if (isMark(p, s, kOpenBracket)) {
            open = s;
            break;
        }
    }
    if (open == close)
        return;
    bool rewrite = false;
    if (!tagShape(p, open, close, &rewrite))
        return;
    if (rewrite)
        rewriteMarks(p, open + 2u, close);
    join(p, open, close - open + 1u, SY_TOKEN_TAG);
    actOnTag(p, open);
}

// The merges on the window's tail after a token arrived or grew.
void merge(SyPrep *p, bool toneBefore)
{
    if (p->labelling || p->count == 0)
        return;
    if (p->pinyinInput != 0)
        mergePinyin(p, toneBefore);
    mergeDecimal(p);
    mergeLetters(p);
    if (p->markup != 0)
        mergeTag(p);
}

uint8_t typeOfClass(uint32_t cls)
{
    switch (cls) {
    case SY_CP_CLASS_SYMBOL:
        return SY_TOKEN_SYMBOL;
    case SY_CP_CLASS_DIGITS:
        return SY_TOKEN_DIGITS;
    case SY_CP_CLASS_LETTERS:
        return SY_TOKEN_LETTERS;
    case SY_CP_CLASS_CHINESE:
        return SY_TOKEN_CHINESE;
    case SY_CP_CLASS_PHONETIC:
        return SY_TOKEN_PINYIN_INPUT;
    default:
        return SY_TOKEN_NONE;  // class 4 (unconverted) and anything unknown: dropped
    }
}

// Appends the token that ends the input.
void appendEnd(SyPrep *p, uint32_t at)
{
    const uint32_t s = p->windowStart + p->count;
    p->types[s] = SY_TOKEN_NONE;
    p->offsets[s] = p->used;
    p->lengths[s] = 0;
    p->starts[s] = at;
    p->ends[s] = at;
    p->regions[s] = kSyRegionNone;
    p->count = static_cast<uint8_t>(p->count + 1);
    p->endOfInput = 1;
    const bool toneBefore = p->toneFromVowel != 0;
    p->toneFromVowel = 0;
    merge(p, toneBefore);
}

// Takes the run of type and len bytes just read at text + used, which came
// from input [from, to).
void addRun(SyPrep *p, uint8_t type, uint32_t len, uint32_t from, uint32_t to)
{
    uint8_t *bytes = p->text + p->used;
    bool alone = false;
    if (p->pinyinInput != 0 && !p->labelling) {
        if (type == SY_TOKEN_LETTERS) {
            type = SY_TOKEN_PINYIN_INPUT;
        } else if (type == SY_TOKEN_SYMBOL && len == 2) {
            const uint16_t code = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
            switch (code) {
            case kTheta:
                bytes[0] = kPinyinTheta;
                len = 1;
                type = SY_TOKEN_PINYIN_INPUT;
                break;
            case kApostrophe:
            case kGrave:
            case kRightQuote:
            case kPrime:
                bytes[0] = kPinyinSeparator;
                len = 1;
                type = SY_TOKEN_PINYIN_INPUT;
                break;
            case kColon:
            case kRatio:
                bytes[0] = kPinyinColon;
                len = 1;
                type = SY_TOKEN_PINYIN_INPUT;
                break;
            case kOpenParen:
            case kCloseParen:
                len = 0;
                type = SY_TOKEN_PINYIN_INPUT;
                alone = true;
                break;
            default:
                break;
            }
        }
    }
    const uint32_t last = p->count > 0 ? lastSlot(p) : 0;
    // A parenthesis of pinyin input stays a token of its own, before and after.
    const bool afterAlone = p->count > 0 && p->types[last] == SY_TOKEN_PINYIN_INPUT && p->lengths[last] == 0;
    const bool fresh = p->labelling || p->count == 0 || type == SY_TOKEN_SYMBOL || alone || afterAlone ||
                       type != p->types[last];
    const bool toneBefore = p->toneFromVowel != 0;
    if (fresh) {
        const uint32_t s = p->windowStart + p->count;
        p->types[s] = type;
        p->offsets[s] = p->used;
        p->lengths[s] = static_cast<uint16_t>(len);
        p->starts[s] = from;
        p->ends[s] = to;
        p->regions[s] = kSyRegionNone;
        p->count = static_cast<uint8_t>(p->count + 1);
        p->toneFromVowel = 0;
    } else {
        p->lengths[last] = static_cast<uint16_t>(p->lengths[last] + len);
        p->ends[last] = to;
    }
    p->used = static_cast<uint16_t>(p->used + len);
    merge(p, fresh && toneBefore);
}

}  // namespace

void syPrep_ClearWindow(SyPrep *p)
{
    p->windowStart = 0;
    p->count = 0;
    p->used = 0;
    p->consumed = 0;
    p->endOfInput = 0;
    p->toneFromVowel = 0;
}

void syPrep_Fill(SyPrep *p)
{
    syCpSelector *src = p->source;
    uint32_t stalls = 0;
    while (p->endOfInput == 0 && syEnv_Ok(p->env)) {
        if (kSyPrepTextBytes - p->used < 2u || p->windowStart + p->count >= kSyPrepTokenSlots)
            return;
        const uint32_t from = src != nullptr ? src->ops->position(src) : 0;
        uint32_t len = kSyPrepTextBytes - p->used;
        const uint32_t cls = src != nullptr ? src->ops->readRun(src, p->text + p->used, &len) : SY_CP_CLASS_END;
        if (!syEnv_Ok(p->env))
            return;
        const uint32_t to = src != nullptr ? src->ops->position(src) : from;
        if (cls == SY_CP_CLASS_END) {
            appendEnd(p, from);
            return;
        }
        if (len > kSyPrepTextBytes - p->used)
            len = kSyPrepTextBytes - p->used;
        const uint8_t type = typeOfClass(cls);
        if (type == SY_TOKEN_NONE || len == 0) {
            // Nothing to keep; a source that neither delivers nor moves on
            // is taken as ended.
            if (to == from && ++stalls >= kSyPrepStallReads) {
                appendEnd(p, from);
                return;
            }
            continue;
        }
        stalls = 0;
        addRun(p, type, len, from, to);
    }
}

void syPrep_Advance(SyPrep *p, uint32_t n)
{
    if (n > p->count)
        n = p->count;
    p->windowStart = static_cast<uint8_t>(p->windowStart + n);
    p->count = static_cast<uint8_t>(p->count - n);
    p->consumed = p->count > 0 ? p->offsets[p->windowStart] : p->used;
    if (p->consumed > kSyPrepShiftAfter) {
        const uint32_t by = p->consumed;
        std::memmove(p->text, p->text + by, p->used - by);
        for (uint32_t s = p->windowStart; s < p->windowStart + p->count; ++s)
            p->offsets[s] = static_cast<uint16_t>(p->offsets[s] - by);
        p->used = static_cast<uint16_t>(p->used - by);
        p->consumed = 0;
    }
    if (p->windowStart >= kSyPrepMoveDownAt) {
        const uint32_t by = p->windowStart;
        const uint32_t n2 = p->count;
        std::memmove(p->types, p->types + by, n2 * sizeof p->types[0]);
        std::memmove(p->offsets, p->offsets + by, n2 * sizeof p->offsets[0]);
        std::memmove(p->lengths, p->lengths + by, n2 * sizeof p->lengths[0]);
        std::memmove(p->starts, p->starts + by, n2 * sizeof p->starts[0]);
        std::memmove(p->ends, p->ends + by, n2 * sizeof p->ends[0]);
        std::memmove(p->regions, p->regions + by, n2 * sizeof p->regions[0]);
        p->stretchStart = static_cast<uint8_t>(p->stretchStart > by ? p->stretchStart - by : 0);
        p->windowStart = 0;
    }
}
