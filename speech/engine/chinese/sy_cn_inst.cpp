// The Chinese processor instance: begin, the chunks (tags, punctuation,
// Chinese and Latin text, numbers, readings, phone symbols, kana), end, and
// the pending run they fill.
//
// Readings given with the text (reading tags, readings without a character,
// kana) are written on the slot the segmentation will give the character
// (one slot per character from the run's pending Chinese text), with the
// reading-fixed flag; the segmentation keeps them.
//
// A sentence's text is bounded by its 8-bit count: a run takes text only
// while the sentence keeps room for it, so a sentence never holds more
// syllables or units than its records.
#include <cstring>

#include "speech/engine/chinese/sy_cn_latin.h"
#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_private.h"
#include "speech/engine/chinese/sy_cn_rules.h"
#include "speech/engine/chinese/sy_cn_udict.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/text/sy_numbers.h"

namespace {

// Text kinds of a run.
constexpr uint8_t kKindNone = 0;
constexpr uint8_t kKindChinese = 1;
constexpr uint8_t kKindLatin = 2;

// Latin text goes to the reader in steps of this many bytes.
constexpr uint32_t kLatinStep = 15;
// Numbers: place-value readings need up to 4 bytes a digit; longer strings
// than this many digits are read one by one instead.
constexpr uint32_t kValueBytesPerDigit = 4;
constexpr uint32_t kMaxValueDigits = SY_CN_RUN_BYTES / kValueBytesPerDigit;  // 27
// One-by-one readings: 2 bytes a digit, a run holds this many.
constexpr uint32_t kMaxDigitsPerRun = SY_CN_RUN_BYTES / 2;  // 54
constexpr uint32_t kMinGroupedDigits = 5;
constexpr uint32_t kGroupSilenceMs = 50;

// Text a sentence may hold: its 8-bit count less room for the closing
// records' offsets.
constexpr uint32_t kSentenceText = SY_CN_SENTENCE_BYTES - 2u * SY_CN_SENTINELS;

// Number strategies and the text ranges that force one.
constexpr uint8_t kStrategyDigits = 1;
constexpr uint8_t kStrategyValue = 2;
constexpr intptr_t kRangeDigits = 0x10001;
constexpr intptr_t kRangeValue = 0x10002;

// GBK codes the processor acts on.
constexpr uint16_t kOpenBracket = 0xA3DB;   // ［
constexpr uint16_t kCloseBracket = 0xA3DD;  // ］
constexpr uint16_t kEquals = 0xA3BD;        // ＝
constexpr uint16_t kPlus = 0xA3AB;          // ＋
constexpr uint16_t kStar = 0xA3AA;          // ＊
constexpr uint16_t kHash = 0xA3A3;          // ＃
constexpr uint16_t kLineBreak = 0xDC87;     // the engine's line-break code
constexpr uint16_t kIdeoSpace = 0xA1A1;     // 　
constexpr uint16_t kUUmlaut = 0xA8B9;       // ü
constexpr uint8_t kPlaceholder[2] = {0xCC, 0xCC};
constexpr uint8_t kKanaCarrier[2] = {0xB0, 0xA1};  // 啊

// Quotation marks and brackets of titles: break 2, minor mark, quotation.
constexpr uint16_t kQuotes[] = {0xA1E4, 0xA1E5, 0xA3A2, 0xA3A7, 0xA1AE, 0xA1AF, 0xA1B0, 0xA1B1,
                                0xA1B8, 0xA1B9, 0xA1BA, 0xA1BB, 0xA6E8, 0xA6E9, 0xA6EA, 0xA6EB,
                                0xA1B4, 0xA1B5, 0xA1B6, 0xA1B7, 0xA6E4, 0xA6E5, 0xA6E6, 0xA6E7};
// 、 — （ ）: break 4, major mark, break fixed.
constexpr uint16_t kPauses[] = {0xA1A2, 0xA1AA, 0xA3A8, 0xA3A9};
// 〕 ︶ ﹚: taken, nothing done.
constexpr uint16_t kSilent[] = {0xA1B3, 0xA6E1, 0xA977};

// Kana by second byte (A1..F6; hiragana and katakana share a row): initial
// and final codes.
constexpr uint8_t kKanaFirst = 0xA1;
constexpr uint8_t kKanaLast = 0xF6;
constexpr uint8_t kKana[kKanaLast - kKanaFirst + 1][2] = {
    {0, 22},  {0, 22},  {0, 26},  {0, 26},  {0, 27},  {0, 27},  {0, 60},  {0, 60},  {0, 32},  {0, 32},   // A1-AA
    {17, 22}, {16, 22}, {17, 26}, {16, 26}, {17, 27}, {16, 27}, {17, 60}, {16, 60}, {17, 32}, {16, 32},  // AB-B4
    {3, 22},  {1, 22},  {3, 26},  {1, 26},  {3, 27},  {1, 27},  {3, 60},  {1, 60},  {3, 32},  {1, 32},   // B5-BE
    {15, 22}, {14, 22}, {15, 26}, {14, 26}, {15, 27}, {15, 27}, {14, 27}, {15, 60}, {14, 60}, {15, 32},  // BF-C8
    {14, 32}, {20, 22}, {20, 26}, {20, 27}, {20, 60}, {20, 32}, {18, 22}, {11, 22}, {12, 22}, {18, 26},  // C9-D2
    {11, 26}, {12, 26}, {18, 27}, {11, 27}, {12, 27}, {18, 60}, {11, 60}, {12, 60}, {18, 32}, {11, 32},  // D3-DC
    {12, 32}, {19, 22}, {19, 26}, {19, 27}, {19, 60}, {19, 32}, {0, 56},  {0, 56},  {0, 34},  {0, 34},   // DD-E6
    {0, 64},  {0, 64},  {10, 22}, {10, 26}, {10, 27}, {10, 60}, {10, 32}, {0, 58},  {0, 58},  {0, 31},   // E7-F0
    {0, 59},  {0, 24},  {0, 62},  {0, 28},  {17, 22}, {17, 60},                                          // F1-F6
};

// Syllable spellings people type and the names the syllable table uses
// (the same pairs the labelling writes back).
struct SpellingPair {
    const char *typed;
    const char *table;
};
constexpr SpellingPair kSpellings[] = {{"lue", "lve"}, {"nue", "nve"}, {"ng", "fng"},
                                       {"n", "fn"},    {"io", "yo"},   {"m", "fm"}};
constexpr uint32_t kMaxSpelling = SY_CN_FORM_BYTES - 1u;

syEnv *envOf(const syCnInst *inst)
{
    return inst->cls->env;
}

bool ok(const syCnInst *inst)
{
    return syEnv_Ok(envOf(inst)) && inst->utt != nullptr;
}

uint16_t code16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

template <size_t N>
bool listed(const uint16_t (&table)[N], uint16_t code)
{
    for (uint16_t c : table) {
        if (c == code)
            return true;
    }
    return false;
}

bool isDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

// ---- The run ----

// Bytes of len the run takes now (syCnRun_Append): all of them when they
// fit; into an empty sentence at most a run's worth; else none (the caller
// finishes the sentence and offers them again). Kind 0 only flushes.
uint32_t runAppend(syEnv *env, syCnPipe *pipe, syCnUtt *utt, uint8_t kind, const uint8_t *bytes, uint32_t len)
{
    syCnRun *run = &utt->run;
    if (kind == kKindNone) {
        syCnRun_Flush(env, pipe, run);
        return 0;
    }
    const uint32_t runRoom = SY_CN_RUN_BYTES - run->pending;
    const uint32_t sentenceRoom = kSentenceText - utt->textCount - run->pending;
    const uint32_t room = runRoom < sentenceRoom ? runRoom : sentenceRoom;
    uint32_t take = len;
    if (len > room) {
        if (run->pending != 0 || utt->textCount != 0 || utt->sylCount > SY_CN_SENTINELS)
            return 0;
        take = room;
    }
    if (kind != run->kind) {
        if (run->kind != kKindNone && !syCnRun_Flush(env, pipe, run))
            return 0;
        run->kind = kind;
        run->kindStart = run->pending;
    }
    std::memcpy(run->text + run->pending, bytes, take);
    run->pending = static_cast<uint8_t>(run->pending + take);
    return take;
}

// syCnInst_AppendText: everything goes in, the sentence finished whenever
// the run takes fewer bytes than offered.
void appendText(syCnInst *inst, uint8_t kind, const uint8_t *bytes, uint32_t len)
{
    for (;;) {
        if (!ok(inst))
            return;
        const uint32_t taken = runAppend(envOf(inst), &inst->pipe, inst->utt, kind, bytes, len);
        if (kind == kKindNone || taken >= len)
            return;
        const bool emptySentence = inst->utt->run.pending == 0 && inst->utt->sylCount <= SY_CN_SENTINELS;
        if (taken == 0 && emptySentence)
            return;  // nothing can take them (cannot happen with a cleared sentence)
        bytes += taken;
        len -= taken;
        syCnInst_FinishSentence(inst, 0);
    }
}

// The slot the run's last pending Chinese character will get from the
// segmentation (one slot per character), or null.
syCnSlot *lastCharacterSlot(syCnRun *run)
{
    if (run->kind != kKindChinese || run->pending < run->kindStart + 2u)
        return nullptr;
    const uint32_t index = run->slotCount + (run->pending - 2u - run->kindStart) / 2u;
    return index < SY_CN_RUN_SLOTS ? &run->slots[index] : nullptr;
}

// Gives slot a fixed reading; the segmentation keeps it.
void fixReading(syCnSlot *slot, uint8_t initial, uint8_t final_, uint8_t tone, uint16_t flags)
{
    slot->initial = initial;
    slot->final_ = final_;
    slot->syl.tone = tone;
    slot->syl.script = SY_CN_SCRIPT_CHINESE;
    slot->flags = static_cast<uint16_t>((slot->flags & ~SY_CN_FLAG_TAG_PLUS) | flags);
}

// A reading written in letters with an optional tone digit (ASCII; ü as
// its GBK code or "v"; the typed spellings lue, nue, ng, n, io, m stand for
// the table's lve, nve, fng, fn, yo, fm): the syllable's codes from the
// syllable table. Mandarin: digits 1..5 give tone codes 5..9, no digit the
// neutral tone. Cantonese: the digit is required. false when it is no
// syllable of the pipeline's language (the reading then stays as it was).
bool parseReading(const syCnPipe *pipe, const uint8_t *text, uint32_t len, uint8_t *initial, uint8_t *final_,
                  uint8_t *tone)
{
    char letters[kMaxSpelling + 1];
    uint32_t n = 0;
    uint32_t i = 0;
    while (i < len) {
        const uint8_t b = text[i];
        char c = 0;
        if (b >= 'a' && b <= 'z') {
            c = static_cast<char>(b);
        } else if (b >= 'A' && b <= 'Z') {
            c = static_cast<char>(b - 'A' + 'a');
        } else if (i + 1 < len && code16(text + i) == kUUmlaut) {
            c = 'v';
            ++i;
        } else {
            break;
        }
        if (n >= kMaxSpelling)
            return false;
        letters[n++] = c;
        ++i;
    }
    int32_t digit = -1;
    if (i < len && isDigit(text[i])) {
        digit = text[i] - '0';
        ++i;
    }
    if (n == 0 || i != len)
        return false;
    letters[n] = 0;
    if (pipe->kind == SY_CN_LANG_CANTONESE) {
        const uint32_t row = sySyl_FindCantonese(letters, n);
        if (row == SY_CN_NONE || digit < 0)
            return false;
        sySyl_DecodeCantonese(static_cast<uint16_t>((row + 1u) << 4 | static_cast<uint32_t>(digit)), initial, final_,
                              tone);
        return true;
    }
    const char *form = letters;
    uint32_t formLen = n;
    for (const SpellingPair &pair : kSpellings) {
        if (std::strcmp(letters, pair.typed) == 0) {
            form = pair.table;
            formLen = static_cast<uint32_t>(std::strlen(pair.table));
            break;
        }
    }
    const uint32_t row = sySyl_FindMandarin(form, formLen);
    if (row == SY_CN_NONE || digit == 0 || digit > 5)
        return false;
    sySyl_DecodeMandarin(static_cast<uint16_t>((row + 1u) << 4 | 1u), initial, final_, nullptr);
    *tone = digit < 0 ? static_cast<uint8_t>(SY_CN_TONE_NEUTRAL) : static_cast<uint8_t>(SY_CN_TONE_1 + digit - 1);
    return true;
}

// Applies a reading to the last pending character. true when it was one.
bool readingForLastCharacter(syCnInst *inst, const uint8_t *reading, uint32_t len, uint16_t flags)
{
    syCnSlot *slot = lastCharacterSlot(&inst->utt->run);
    uint8_t initial = 0, final_ = 0, tone = 0;
    if (slot == nullptr || !parseReading(&inst->pipe, reading, len, &initial, &final_, &tone))
        return false;
    fixReading(slot, initial, final_, tone, flags);
    return true;
}

// ---- Tags ----

// A ［＝…］ after Latin letters: the run's last Latin word read again from
// the phone symbols.
void rereadLatinWord(syCnInst *inst, const uint8_t *symbols, uint32_t len)
{
    syEnv *env = envOf(inst);
    syCnRun *run = &inst->utt->run;
    uint32_t first = run->slotCount;
    while (first > 0 && run->slots[first - 1].syl.script == SY_CN_SCRIPT_LATIN) {
        --first;
        if (run->slots[first].syl.label == 2)
            break;  // the word's first syllable
    }
    if (first == run->slotCount)
        return;
    syCnLatin_Phones(env, &inst->pipe, run, symbols, len, -1);
    for (uint32_t s = first; s < run->slotCount; ++s) {
        syCnSlot *slot = &run->slots[s];
        slot->syl.label = s == first ? 2 : 0;
        if ((slot->flags & SY_CN_FLAG_BREAK_FIXED) == 0)
            slot->syl.breakBefore = 2;
    }
}

int32_t feedTag(syCnInst *inst, const uint8_t *text, uint32_t length)
{
    if (length < 5 || code16(text) != kOpenBracket || code16(text + length - 2) != kCloseBracket)
        return SY_FEED_DECLINED;
    syEnv *env = envOf(inst);
    syCnClass *cls = inst->cls;
    syCnUtt *utt = inst->utt;
    const uint8_t *inner = text + 2;
    const uint32_t n = length - 4u;
    if (inner[0] == 'z' && n >= 2 && isDigit(inner[1])) {
        syCnRun_Flush(env, &inst->pipe, &utt->run);
        const int32_t name = cls->nameReading != 0 && utt->carriedBreak > 9 ? -1 : 0;
        syCnProsody_Run(env, &inst->pipe, &utt->run, utt, cls->prosodyGiven, name);
        if (!ok(inst))
            return SY_FEED_DECLINED;
        // Only a sentence with a syllable of its own carries a break on.
        if (utt->sylCount > SY_CN_SENTINELS)
            utt->carriedBreak = utt->syl[utt->sylCount - 2u].breakBefore;
        syParam_Broadcast(env, cls->params, syProp_GivenProsody, inner[1] & 0x0F);
        return SY_FEED_TAKEN;
    }
    if (inner[0] == 'w' && n == 1) {
        inst->wMark = utt->run.pending;
        syParam_Broadcast(env, cls->params, syProp_DisableL3, 0);
        return SY_FEED_TAKEN;
    }
    // A reading: "＝" or "＋" (or their ASCII forms), then the reading.
    uint32_t sign = 0;
    bool plus = false;
    if (n >= 2 && (code16(inner) == kEquals || code16(inner) == kPlus)) {
        sign = 2;
        plus = code16(inner) == kPlus;
    } else if (inner[0] == '=' || inner[0] == '+') {
        sign = 1;
        plus = inner[0] == '+';
    }
    if (sign == 0 || n <= sign)
        return SY_FEED_DECLINED;
    const uint8_t *reading = inner + sign;
    const uint32_t readingLen = n - sign;
    if (inst->lastText == kKindChinese) {
        // An unknown syllable leaves the reading as it was; the tag is
        // still taken (it is no text to read).
        readingForLastCharacter(inst, reading, readingLen, plus ? SY_CN_FLAG_TAG_PLUS : SY_CN_FLAG_FIXED);
        return SY_FEED_TAKEN;
    }
    if (inst->lastText == kKindLatin && !plus) {
        rereadLatinWord(inst, reading, readingLen);
        return SY_FEED_TAKEN;
    }
    return SY_FEED_DECLINED;
}

// ---- Punctuation ----

// Marks for the next syllable slot: its break (unless fixed) and flags.
void markNext(syCnRun *run, uint8_t level, uint16_t flags)
{
    syCnSlot *next = &run->slots[run->slotCount];
    if ((next->flags & SY_CN_FLAG_BREAK_FIXED) == 0)
        next->syl.breakBefore = level;
    next->flags = static_cast<uint16_t>(next->flags | flags);
}

int32_t feedSymbol(syCnInst *inst, const uint8_t *text, uint32_t length)
{
    if (length != 2)
        return SY_FEED_DECLINED;
    syEnv *env = envOf(inst);
    syCnRun *run = &inst->utt->run;
    const uint16_t code = code16(text);
    if (inst->cls->prosodyGiven != 0 && (code == kStar || code == kHash)) {
        syCnRun_Flush(env, &inst->pipe, run);
        run->slots[run->slotCount].flags |= code == kStar ? SY_CN_FLAG_MINOR : SY_CN_FLAG_MAJOR;
        return SY_FEED_TAKEN;
    }
    if (run->pending == 0)
        return SY_FEED_DECLINED;
    if (code == kLineBreak || code == kIdeoSpace) {
        appendText(inst, kKindNone, nullptr, 0);
        return SY_FEED_TAKEN;
    }
    if (listed(kQuotes, code)) {
        syCnRun_Flush(env, &inst->pipe, run);
        markNext(run, 2, SY_CN_FLAG_MINOR | SY_CN_FLAG_QUOTE);
        return SY_FEED_TAKEN;
    }
    if (listed(kPauses, code)) {
        syCnRun_Flush(env, &inst->pipe, run);
        markNext(run, 4, SY_CN_FLAG_MAJOR | SY_CN_FLAG_BREAK_FIXED);
        return SY_FEED_TAKEN;
    }
    if (listed(kSilent, code))
        return SY_FEED_TAKEN;
    return SY_FEED_DECLINED;
}

// ---- Numbers ----

// Digits read one by one (syCnInst_ReadNumber): 5 to 54 of them in the
// groups a telephone number is spoken in, a sentence each, 50 ms apart;
// other lengths in run-sized pieces.
void readOneByOne(syCnInst *inst, const uint8_t *digits, uint32_t n, uint32_t one)
{
    uint8_t gbk[SY_CN_RUN_BYTES];
    if (n >= kMinGroupedDigits && n <= kMaxDigitsPerRun) {
        syCnInst_FinishSentence(inst, 0);
        uint32_t len = sizeof gbk;
        if (!ok(inst) || readDigitsChinese(digits, n, gbk, &len, one) == 0)
            return;
        uint8_t groups[SY_NUM_TELEPHONE_GROUPS];
        uint32_t count = splitTelephoneNumber(gbk, len, groups);
        if (count == 0) {
            groups[0] = static_cast<uint8_t>(n);  // not all numerals (a point): one group
            count = 1;
        }
        uint32_t at = 0;
        for (uint32_t g = 0; g < count && ok(inst); ++g) {
            const uint32_t bytes = 2u * groups[g];
            appendText(inst, kKindChinese, gbk + at, bytes);
            at += bytes;
            if (g + 1 < count) {
                syCnInst_FinishSentence(inst, -1);
                if (ok(inst) && inst->cls->channel != nullptr)
                    syOut_Silence(inst->cls->channel, kGroupSilenceMs);
            }
        }
        return;
    }
    if (inst->utt->run.pending + 2u * n > SY_CN_RUN_BYTES) {
        syCnInst_FinishSentence(inst, 0);
        while (n > kMaxDigitsPerRun && ok(inst)) {
            uint32_t len = sizeof gbk;
            if (readDigitsChinese(digits, kMaxDigitsPerRun, gbk, &len, one) == 0)
                return;
            appendText(inst, kKindChinese, gbk, len);
            syCnInst_FinishSentence(inst, 0);
            digits += kMaxDigitsPerRun;
            n -= kMaxDigitsPerRun;
        }
    }
    uint32_t len = sizeof gbk;
    if (n > 0 && ok(inst) && readDigitsChinese(digits, n, gbk, &len, one) != 0)
        appendText(inst, kKindChinese, gbk, len);
}

// A number read by place value, with a decimal point when it has one
// (syCnInst_ReadDigits). Too long for the run: the sentence is finished
// first, and more than 27 digits are read one by one.
void readPlaceValue(syCnInst *inst, const uint8_t *digits, uint32_t n)
{
    if (inst->utt->run.pending + kValueBytesPerDigit * n > SY_CN_RUN_BYTES) {
        syCnInst_FinishSentence(inst, 0);
        if (n > kMaxValueDigits) {
            readOneByOne(inst, digits, n, 0);
            return;
        }
    }
    uint8_t gbk[SY_CN_RUN_BYTES];
    uint32_t len = sizeof gbk;
    if (ok(inst) && readDecimalChinese(digits, n, gbk, &len) != 0)
        appendText(inst, kKindChinese, gbk, len);
}

// Number chunks by number strategy (0 by the chunk type, 1 one by one, 2
// by place value):
//   5 (digits):       one by one, 幺 under the number-one flag; strategy 2 place value;
//   6 (years, codes): strategy 0 one by one without 幺, 1 one by one with the flag, 2 place value;
//   7 (values):       place value; strategy 1 one by one with the flag;
//   12 (clock parts): strategy 0 leading zeros one by one and the rest by place value
//                     (14 -> 十四, 05 -> 零五), 1 one by one with the flag, 2 place value.
void feedNumber(syCnInst *inst, uint32_t type, const uint8_t *digits, uint32_t n, uint8_t mode, uint32_t one)
{
    switch (type) {
    case SY_CHUNK_5:
        if (mode == kStrategyValue)
            readPlaceValue(inst, digits, n);
        else
            readOneByOne(inst, digits, n, one);
        break;
    case SY_CHUNK_6:
        if (mode == kStrategyValue)
            readPlaceValue(inst, digits, n);
        else
            readOneByOne(inst, digits, n, mode == kStrategyDigits ? one : 0);
        break;
    case SY_CHUNK_DIGITS:
        if (mode == kStrategyDigits)
            readOneByOne(inst, digits, n, one);
        else
            readPlaceValue(inst, digits, n);
        break;
    default:  // SY_CHUNK_12
        if (mode == kStrategyValue) {
            readPlaceValue(inst, digits, n);
        } else if (mode == kStrategyDigits) {
            readOneByOne(inst, digits, n, one);
        } else {
            uint32_t zeros = 0;
            while (zeros < n && digits[zeros] == '0')
                ++zeros;
            if (zeros > 0)
                readOneByOne(inst, digits, zeros, one);
            if (zeros < n && ok(inst))
                readPlaceValue(inst, digits + zeros, n - zeros);
        }
        break;
    }
}

// ---- Kana ----

int32_t feedKana(syCnInst *inst, const uint8_t *text, uint32_t length)
{
    if (length != 2 || (text[0] != 0xA4 && text[0] != 0xA5) || text[1] < kKanaFirst || text[1] > kKanaLast)
        return SY_FEED_DECLINED;
    if (text[0] == 0xA4 && text[1] > 0xF3)
        return SY_FEED_DECLINED;  // hiragana end at ん
    appendText(inst, kKindChinese, kKanaCarrier, 2);
    if (!ok(inst))
        return SY_FEED_DECLINED;
    syCnRun *run = &inst->utt->run;
    syCnSlot *slot = lastCharacterSlot(run);
    if (slot == nullptr)
        return SY_FEED_DECLINED;
    run->text[run->pending - 2u] = text[0];
    run->text[run->pending - 1u] = text[1];
    const uint8_t *row = kKana[text[1] - kKanaFirst];
    fixReading(slot, row[0], row[1], SY_CN_TONE_NEUTRAL, SY_CN_FLAG_FIXED);
    return SY_FEED_TAKEN;
}

// ---- Operations ----

void instRelease(syProc *proc)
{
    auto *inst = reinterpret_cast<syCnInst *>(proc);
    syEnv *env = envOf(inst);
    if (inst->back != nullptr)
        syBack_Release(env, inst->back);
    syCnPipe_Release(env, &inst->pipe);
    syHeap_Free(env->arena, inst, sizeof(syCnInst));
}

void instBegin(syProc *proc, void *scratch, uint32_t size)
{
    auto *inst = reinterpret_cast<syCnInst *>(proc);
    syEnv *env = envOf(inst);
    inst->utt = nullptr;
    if (scratch == nullptr || size < sizeof(syCnUtt)) {
        syEnv_Fail(env);
        return;
    }
    auto *utt = static_cast<syCnUtt *>(scratch);
    std::memset(utt, 0, sizeof *utt);
    inst->utt = utt;
    syCnUtt_ClearSentence(utt, inst->pipe.kind);
    utt->carriedBreak = SY_CN_BREAK_START;
    inst->lastText = kKindNone;
    inst->wMark = 0;
    inst->pipe.taiwan = inst->cls->taiwan;
}

bool isNumberType(uint32_t type)
{
    return type == SY_CHUNK_5 || type == SY_CHUNK_6 || type == SY_CHUNK_DIGITS || type == SY_CHUNK_12;
}

int32_t feedChunk(syCnInst *inst, uint32_t type, const uint8_t *text, uint32_t length, uint8_t mode, uint32_t one)
{
    syCnClass *cls = inst->cls;
    syCnUtt *utt = inst->utt;
    switch (type) {
    case SY_CHUNK_TAG:
        return feedTag(inst, text, length);
    case SY_CHUNK_SYMBOL:
        return feedSymbol(inst, text, length);
    case SY_CHUNK_CHINESE:
        if (cls->chineseVoice == 0)
            return SY_FEED_DECLINED;
        appendText(inst, kKindChinese, text, length);
        return SY_FEED_TAKEN;
    case SY_CHUNK_LATIN:
    case SY_CHUNK_14:
        if (cls->latinVoice == 0)
            return SY_FEED_DECLINED;
        appendText(inst, kKindLatin, text, length);
        appendText(inst, kKindNone, nullptr, 0);
        return SY_FEED_TAKEN;
    case SY_CHUNK_5:
    case SY_CHUNK_6:
    case SY_CHUNK_DIGITS:
    case SY_CHUNK_12:
        if (cls->chineseVoice == 0)
            return SY_FEED_DECLINED;
        for (uint32_t i = 0; i < length; ++i) {
            if (!isDigit(text[i]) && text[i] != '.')
                return SY_FEED_DECLINED;
        }
        feedNumber(inst, type, text, length, mode, one);
        if (ok(inst))
            utt->numberPending = -1;
        return SY_FEED_TAKEN;
    case SY_CHUNK_PINYIN: {
        if (cls->chineseVoice == 0)
            return SY_FEED_DECLINED;
        if (utt->run.pending != 0)
            syCnInst_FinishSentence(inst, 0);
        appendText(inst, kKindChinese, kPlaceholder, 2);
        if (ok(inst))
            readingForLastCharacter(inst, text, length, SY_CN_FLAG_FIXED);
        syCnInst_FinishSentence(inst, -1);
        return SY_FEED_TAKEN;
    }
    case SY_CHUNK_PHONES:
        if (cls->latinVoice == 0)
            return SY_FEED_DECLINED;
        if (utt->run.pending != 0)
            syCnInst_FinishSentence(inst, 0);
        if (ok(inst))
            syCnLatin_Phones(envOf(inst), &inst->pipe, &utt->run, text, length, 0);
        syCnInst_FinishSentence(inst, 0);
        return SY_FEED_TAKEN;
    case SY_CHUNK_KANA:
        if (cls->chineseVoice == 0)
            return SY_FEED_DECLINED;
        return feedKana(inst, text, length);
    default:
        return SY_FEED_DECLINED;
    }
}

int32_t instFeed(syProc *proc, uint32_t type, const uint8_t *text, uint32_t length)
{
    auto *inst = reinterpret_cast<syCnInst *>(proc);
    syEnv *env = envOf(inst);
    syCnClass *cls = inst->cls;
    syCnPipe *pipe = &inst->pipe;
    if (!ok(inst))
        return SY_FEED_DECLINED;
    pipe->englishMode = static_cast<uint8_t>(cls->englishMode);
    uint8_t mode = cls->numberStrategy;
    if (cls->textRange == kRangeDigits)
        mode = kStrategyDigits;
    else if (cls->textRange == kRangeValue)
        mode = kStrategyValue;
    const uint8_t *lang = cls->internalLanguage;
    if (lang != nullptr && lang[0] == 1 &&
        (type == SY_CHUNK_LATIN || type == SY_CHUNK_PHONES || type == SY_CHUNK_14))
        return SY_FEED_DECLINED;
    if (cls->userMode != pipe->userMode) {
        uint8_t now = 0;
        selectUserDictionary(env, &pipe->udict, pipe->packs, &now, cls->userMode);
        cls->userMode = now;
        pipe->userMode = now;
        if (!ok(inst))
            return SY_FEED_DECLINED;
    }
    syCnUtt *utt = inst->utt;
    if (isNumberType(type)) {
        if (utt->numberPending != 0)
            syCnInst_FinishSentence(inst, 0);
    } else {
        utt->numberPending = 0;
    }
    if (length == 0 || text == nullptr || !ok(inst))
        return SY_FEED_DECLINED;
    const uint32_t one = pipe->kind == SY_CN_LANG_MANDARIN && cls->numberOne == 0 ? 1u : 0u;
    const int32_t result = feedChunk(inst, type, text, length, mode, one);
    if (result == SY_FEED_TAKEN)
        inst->lastText = type == SY_CHUNK_CHINESE ? kKindChinese
                         : type == SY_CHUNK_LATIN || type == SY_CHUNK_14 ? kKindLatin
                                                                          : kKindNone;
    return ok(inst) ? result : SY_FEED_DECLINED;
}

void instEnd(syProc *proc)
{
    auto *inst = reinterpret_cast<syCnInst *>(proc);
    if (!ok(inst))
        return;
    if (inst->utt->sylCount > SY_CN_SENTINELS || inst->utt->run.pending != 0 || inst->utt->run.slotCount != 0)
        syCnInst_FinishSentence(inst, -1);
}

}  // namespace

extern "C" {

const syProcOps syCnInst_Ops = {instRelease, instBegin, instFeed, instEnd};

int32_t syCnRun_Flush(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    if (!syEnv_Ok(env))
        return 0;
    if (run->kind != kKindNone && run->pending > run->kindStart) {
        // The marks waiting on the next slot belong to the first new
        // syllable whatever the reader writes there.
        const uint32_t first = run->slotCount;
        const uint8_t markBreak = run->slots[first].syl.breakBefore;
        const uint16_t markFlags = run->slots[first].flags;
        if (run->kind == kKindChinese) {
            syCnSeg_Run(env, pipe, run);
            if (syEnv_Ok(env))
                syCnRhythm_Apply(env, pipe, run, first);
        } else {
            for (uint32_t at = run->kindStart; at < run->pending && syEnv_Ok(env); at += kLatinStep) {
                const uint32_t left = run->pending - at;
                syCnLatin_Read(env, pipe, run, run->text + at, left < kLatinStep ? left : kLatinStep);
            }
        }
        if (first < run->slotCount) {
            run->slots[first].flags |= markFlags & (SY_CN_FLAG_MINOR | SY_CN_FLAG_MAJOR | SY_CN_FLAG_QUOTE |
                                                    SY_CN_FLAG_BREAK_FIXED);
            if ((markFlags & SY_CN_FLAG_BREAK_FIXED) != 0 || markBreak != 0)
                run->slots[first].syl.breakBefore = markBreak;
        }
    }
    run->kindStart = run->pending;
    run->kind = kKindNone;
    return syEnv_Ok(env) ? -1 : 0;
}

}  // extern "C"
