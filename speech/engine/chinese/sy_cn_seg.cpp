// Word segmentation of a run's new Chinese characters (sy_cn_lex.h).
//
// The cheapest split is found by a lattice from the run's last character
// back to its first: a one-character lexicon word costs 142 plus its extra
// cost, a longer lexicon word 110 plus its extra cost, a character without
// entry 110; longer words are tried first and only a strictly smaller cost
// replaces them. The chosen words then give every character its reading,
// the text is cleaned of bytes the later steps cannot show, and the Taiwan
// readings apply when asked for.
//
// The lattice lives on the C stack: one small record per character, at most
// SY_CN_RUN_SLOTS of them.
#include <cstring>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_udict.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_layouts.h"

namespace {

// A one-character word without entry shows the letter "n" until tagging.
constexpr uint8_t kUntaggedPos = 'n';
// The placeholder shown for a character the later steps cannot show.
constexpr uint8_t kBoxFirst = 0xA1, kBoxSecond = 0xF5;
// Direct-reading characters: first byte from 0x81, second below 0x80; the
// syllable code is (first x 128 + second + 49,024) mod 65,536.
constexpr uint32_t kDirectFirst = 0x81;
constexpr uint32_t kDirectSecondEnd = 0x80;
constexpr uint32_t kDirectBias = 49024;
constexpr uint32_t kGbFirst = SY_CNLEX_FIRST_LOW;
// Extra characters that the clean-up maps to GBK: first bytes 0xB0..0xE6.
constexpr uint32_t kExtraFirstEnd = SY_CNLEX_FIRST_LOW + SY_CNLEX_EXTRA_CHARS;
// Final "io" with no initial is read as "iou".
constexpr uint8_t kFinalIo = 64, kFinalIou = 34;

// Units and digits of the numerals rule.
constexpr uint16_t kUnits[] = {0xCAAE /* 十 */, 0xB0D9 /* 百 */, 0xC7A7 /* 千 */,
                               0xD2DA /* 亿 */, 0xCDF2 /* 万 */, 0xB5E3 /* 点 */};
constexpr uint16_t kDigits[] = {0xC1E3 /* 零 */, 0xD2BB /* 一 */, 0xB6FE /* 二 */, 0xC8FD /* 三 */,
                                0xCBC4 /* 四 */, 0xCEE5 /* 五 */, 0xC1F9 /* 六 */, 0xC6DF /* 七 */,
                                0xB0CB /* 八 */, 0xBEC5 /* 九 */, 0xC1BD /* 两 */};

template <size_t N>
bool among(const uint16_t (&set)[N], uint32_t c)
{
    for (uint16_t s : set)
        if (s == c)
            return true;
    return false;
}

enum class Kind : uint8_t { Other, Direct, Lexicon, User };

// One character position of the lattice.
struct Position {
    uint32_t cost;          // cheapest cost from here to the end
    uint32_t ref;           // entry of the word chosen here
    uint32_t readings;      // the character's own reading list
    uint8_t readingCount;
    uint8_t alone;          // the character's reading as a word by itself
    uint8_t length;         // characters of the word chosen here
    Kind kind;
    uint8_t numbers[SY_CN_LEX_MAX_WORD];  // reading numbers the chosen word gives
    uint8_t userClass;
};

bool isDirect(uint32_t first, uint32_t second)
{
    return first >= kDirectFirst && second < kDirectSecondEnd;
}

void decode(uint8_t kind, uint32_t code, uint8_t *initial, uint8_t *final_, uint8_t *tone)
{
    if (kind == SY_CN_LANG_CANTONESE)
        sySyl_DecodeCantonese(static_cast<uint16_t>(code), initial, final_, tone);
    else
        sySyl_DecodeMandarin(static_cast<uint16_t>(code), initial, final_, tone);
}

struct Reading {
    uint8_t initial;
    uint8_t final_;
    uint8_t tone;
};

// Writes a reading to a slot: a reading given by a tag stays (flag 0x2);
// one given with ［＋…］ (0x200 too) takes the tone when initial and final
// agree.
void giveReading(syCnSlot *slot, Reading r)
{
    if (r.initial == 0 && r.final_ == kFinalIo)
        r.final_ = kFinalIou;
    if ((slot->flags & SY_CN_FLAG_FIXED) != 0) {
        if ((slot->flags & SY_CN_FLAG_TONE_ONLY) != 0 && slot->initial == r.initial && slot->final_ == r.final_)
            slot->syl.tone = r.tone;
        return;
    }
    slot->initial = r.initial;
    slot->final_ = r.final_;
    slot->syl.tone = r.tone;
}

// The character's own reading number n from its lexicon list; an empty
// reading without one. false on a failed read.
bool lexiconReading(syEnv *env, const syCnPipe *pipe, const Position &p, uint32_t n, Reading *r)
{
    if (p.readingCount == 0 || n >= p.readingCount) {
        decode(pipe->kind, 0, &r->initial, &r->final_, &r->tone);
        return true;
    }
    return syCnLex_CharReading(env, &pipe->lex, p.readings, n, &r->initial, &r->final_, &r->tone) != 0;
}

void directReading(const syCnPipe *pipe, uint32_t first, uint32_t second, Reading *r)
{
    decode(pipe->kind, (first * 128u + second + kDirectBias) & 0xFFFFu, &r->initial, &r->final_, &r->tone);
}

// The user dictionary's reading of character k of the word matched last:
// its override (pinyin looked up in the Mandarin table, then the tone
// digit), or false when it has none.
bool userReading(syEnv *env, syCnPipe *pipe, uint32_t k, Reading *r)
{
    uint8_t buf[SY_UDICT_READING_BYTES + 1] = {};
    const int32_t n = charReading(env, &pipe->udict, k, buf);
    if (n < 2 || static_cast<uint32_t>(n) > SY_UDICT_READING_BYTES)
        return false;
    const uint32_t row = sySyl_FindMandarin(reinterpret_cast<const char *>(buf), static_cast<uint32_t>(n - 1));
    if (row == SY_CN_NONE)
        return false;
    uint32_t digit = buf[n - 1];
    if (digit >= '0' && digit <= '9')
        digit -= '0';
    if (digit > 0xFu)
        return false;
    sySyl_DecodeMandarin(static_cast<uint16_t>((row + 1u) << 4 | digit), &r->initial, &r->final_, &r->tone);
    return true;
}

// The user word starting at text (bytes left): its length in characters, 0
// when none.
uint32_t userWord(syEnv *env, syCnPipe *pipe, const uint8_t *text, uint32_t bytes)
{
    if (matchWord(env, &pipe->udict, text, bytes) == 0)
        return 0;
    const int32_t length = matchLength(&pipe->udict);
    return length > 0 && static_cast<uint32_t>(length) * 2u <= bytes ? static_cast<uint32_t>(length) : 0u;
}

}  // namespace

extern "C" {

int32_t syCnSeg_Run(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    if (!syEnv_Ok(env))
        return 0;
    const uint32_t start = run->kindStart;
    const uint32_t first = run->slotCount;
    uint32_t n = run->pending > start ? (run->pending - start) / 2u : 0u;
    if (first >= SY_CN_RUN_SLOTS || run->text == nullptr)
        return -1;
    if (n > SY_CN_RUN_SLOTS - first)
        n = SY_CN_RUN_SLOTS - first;
    if (n == 0)
        return -1;
    uint8_t *text = run->text + start;

    // 1. A slot per character; marks already set on a slot stay, and so does
    //    a reading a tag gave it.
    for (uint32_t k = 0; k < n; ++k) {
        syCnSlot *slot = &run->slots[first + k];
        const syCnSlot keep = *slot;
        std::memset(slot, 0, sizeof *slot);
        slot->flags = keep.flags;
        slot->syl.breakBefore = keep.syl.breakBefore;
        if ((keep.flags & SY_CN_FLAG_FIXED) != 0) {
            slot->initial = keep.initial;
            slot->final_ = keep.final_;
            slot->syl.tone = keep.syl.tone;
        }
        slot->syl.script = SY_CN_SCRIPT_CHINESE;
        slot->syl.textOffset = static_cast<uint8_t>(start + 2u * k);
        slot->syl.pos = kUntaggedPos;
        slot->wordLen = 1;
        slot->rhythm = 1;
    }
    run->slotCount = static_cast<uint8_t>(first + n);

    // 2. The lattice, from the end.
    // Only positions 0..n are read (n: the end, cost 0).
    Position pos[SY_CN_RUN_SLOTS + 1];
    std::memset(pos, 0, sizeof pos[0] * (n + 1u));
    const bool user = pipe->userMode != 0 && pipe->kind == SY_CN_LANG_MANDARIN && pipe->udict.item != nullptr;
    for (uint32_t j = n; j-- > 0;) {
        Position &p = pos[j];
        const uint32_t b1 = text[2 * j], b2 = text[2 * j + 1];
        const uint32_t left = n - j;
        p.length = 1;
        p.cost = pos[j + 1].cost + SY_CN_COST_WORD;
        if (isDirect(b1, b2)) {
            p.kind = Kind::Direct;
            if (user) {
                const uint32_t length = userWord(env, pipe, text + 2 * j, 2u * left);
                if (!syEnv_Ok(env))
                    return 0;
                if (length != 0) {
                    p.kind = Kind::User;
                    p.length = static_cast<uint8_t>(length);
                    p.cost = pos[j + length].cost + SY_CN_COST_WORD;
                    p.userClass = static_cast<uint8_t>(wordClass(&pipe->udict));
                }
            }
            continue;
        }
        if (b1 < kGbFirst) {
            p.kind = Kind::Other;
            continue;
        }
        // Numerals between numerals are read one character at a time.
        uint32_t longest = left < SY_CN_LEX_MAX_WORD ? left : SY_CN_LEX_MAX_WORD;
        if (left >= 3 && j >= 1) {
            const uint32_t here = b1 << 8 | b2;
            const uint32_t next = static_cast<uint32_t>(text[2 * j + 2] << 8 | text[2 * j + 3]);
            const uint32_t prev = static_cast<uint32_t>(text[2 * j - 2] << 8 | text[2 * j - 1]);
            const uint32_t after = static_cast<uint32_t>(text[2 * j + 4] << 8 | text[2 * j + 5]);
            if (among(kUnits, here) && among(kDigits, next) && (among(kUnits, prev) || among(kDigits, prev)) &&
                among(kUnits, after))
                longest = 1;
        }
        syCnLexMatch m;
        if (syCnLex_Match(env, &pipe->lex, text + 2 * j, left, longest, &m) == 0)
            return 0;
        p.kind = Kind::Lexicon;
        p.readings = m.readings;
        p.readingCount = m.readingCount;
        p.alone = m.readingNo[0][0];
        bool chosen = false;
        for (uint32_t length = longest; length >= 1; --length) {
            if (length > 1 && m.ref[length - 1] == 0)
                continue;
            const uint32_t cost = pos[j + length].cost + m.cost[length - 1] +
                                  (length == 1 ? SY_CN_COST_SINGLE : SY_CN_COST_WORD);
            if (!chosen || cost < p.cost) {
                chosen = true;
                p.cost = cost;
                p.length = static_cast<uint8_t>(length);
                p.ref = m.ref[length - 1];
                std::memcpy(p.numbers, m.readingNo[length - 1], sizeof p.numbers);
            }
        }
        if (user) {
            const uint32_t length = userWord(env, pipe, text + 2 * j, 2u * left);
            if (!syEnv_Ok(env))
                return 0;
            if (length != 0 && pos[j + length].cost + SY_CN_COST_WORD < p.cost) {
                p.kind = Kind::User;
                p.length = static_cast<uint8_t>(length);
                p.cost = pos[j + length].cost + SY_CN_COST_WORD;
                p.ref = 0;
                p.userClass = static_cast<uint8_t>(wordClass(&pipe->udict));
            }
        }
    }

    // 3. and 4. Words and readings, word by word.
    for (uint32_t j = 0; j < n;) {
        const Position &p = pos[j];
        const uint32_t length = p.length;
        if (p.kind == Kind::User && userWord(env, pipe, text + 2 * j, 2u * (n - j)) != length && !syEnv_Ok(env))
            return 0;
        uint8_t wordPos = kUntaggedPos;
        if (p.kind == Kind::User) {
            wordPos = p.userClass;
        } else if (p.kind == Kind::Lexicon && p.ref != 0) {
            syCnPosCodes codes;
            if (syCnLex_PosCodes(env, &pipe->lex, p.ref, &codes) == 0)
                return 0;
            wordPos = codes.count > 0 ? codes.codes[0] : static_cast<uint8_t>(SY_CN_POS_NOUN);
        }
        for (uint32_t k = 0; k < length; ++k) {
            syCnSlot *slot = &run->slots[first + j + k];
            const Position &own = pos[j + k];
            const uint32_t b1 = text[2 * (j + k)], b2 = text[2 * (j + k) + 1];
            slot->wordLen = static_cast<int8_t>(k == 0 ? static_cast<int32_t>(length) : -static_cast<int32_t>(k));
            slot->rhythm = slot->wordLen;
            slot->lexRef = k == 0 ? p.ref : 0u;
            slot->syl.pos = wordPos;
            if (p.kind == Kind::User && k == 0)
                slot->flags = static_cast<uint16_t>(slot->flags | SY_CN_FLAG_USER_WORD);
            Reading r{};
            if (isDirect(b1, b2)) {
                if (p.kind != Kind::User || !userReading(env, pipe, k, &r))
                    directReading(pipe, b1, b2, &r);
                if ((slot->flags & SY_CN_FLAG_FIXED) == 0)
                    slot->flags = static_cast<uint16_t>(slot->flags | SY_CN_FLAG_DIRECT);
            } else if (p.kind == Kind::User) {
                if (!userReading(env, pipe, k, &r) && !lexiconReading(env, pipe, own, own.alone, &r))
                    return 0;
            } else if (p.kind == Kind::Lexicon) {
                if (!lexiconReading(env, pipe, own, p.numbers[k], &r))
                    return 0;
            } else {
                decode(pipe->kind, 0, &r.initial, &r.final_, &r.tone);
            }
            if (!syEnv_Ok(env))
                return 0;
            giveReading(slot, r);
        }
        j += length;
    }

    // 5. Clean-up of the text.
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t *c = text + 2 * k;
        if (c[0] > 0x80u && c[1] < kDirectSecondEnd) {
            c[0] = kBoxFirst;
            c[1] = kBoxSecond;
        } else if (c[1] == SY_CNLEX_EXTRA_SECOND) {
            if (c[0] >= SY_CNLEX_FIRST_LOW && c[0] < kExtraFirstEnd) {
                const uint16_t gbk = sySyl_ExtraGbk[c[0] - SY_CNLEX_FIRST_LOW];
                c[0] = static_cast<uint8_t>(gbk >> 8);
                c[1] = static_cast<uint8_t>(gbk & 0xFFu);
            } else {
                c[0] = kBoxFirst;
                c[1] = kBoxSecond;
            }
        }
    }

    // 6. Taiwan readings (Mandarin).
    if (pipe->taiwan != 0 && pipe->kind == SY_CN_LANG_MANDARIN) {
        const uint32_t rows = pipe->userMode == 1 ? SY_CN_TAIWAN_ROWS_MODE1 : SY_CN_TAIWAN_ROWS;
        for (uint32_t k = 0; k < n; ++k) {
            syCnSlot *slot = &run->slots[first + k];
            if ((slot->flags & SY_CN_FLAG_DIRECT) != 0)
                continue;
            const uint32_t code = static_cast<uint32_t>(text[2 * k] << 8 | text[2 * k + 1]);
            for (uint32_t row = 0; row < rows; ++row) {
                if (sySyl_Taiwan[row].gbk != code)
                    continue;
                Reading r{};
                sySyl_DecodeMandarin(sySyl_Taiwan[row].code, &r.initial, &r.final_, &r.tone);
                if ((slot->flags & SY_CN_FLAG_FIXED) != 0) {
                    if (slot->initial == r.initial && slot->final_ == r.final_) {
                        slot->syl.tone = r.tone;
                        slot->flags = static_cast<uint16_t>(slot->flags & ~SY_CN_FLAG_TONE_ONLY);
                    }
                } else {
                    slot->initial = r.initial;
                    slot->final_ = r.final_;
                    slot->syl.tone = r.tone;
                    slot->flags = static_cast<uint16_t>((slot->flags | SY_CN_FLAG_FIXED) & ~SY_CN_FLAG_TONE_ONLY);
                }
                break;
            }
        }
    }

    // 7. Segmented.
    for (uint32_t s = first; s < run->slotCount; ++s)
        run->slots[s].stage = SY_CN_STAGE_SEGMENTED;
    return -1;
}

}  // extern "C"
