// Polyphone choice by context: the words of one and two characters of a
// flushed run that are keys of the polyphone section get their readings
// re-decided by weighted rules over the neighbouring words, and may have
// their part-of-speech code changed by votes. With the name flag (Mandarin)
// only the surname reading of the run's first character is given.
//
// The section is checked whole at open (key order, every block, every rule
// and condition inside its bounds), so a run only meets well-formed rules;
// an open that takes the class's verdict on the same section checks the
// header alone. The readers stay bounded all the same. Scratch (word list,
// scores, one rule) lives on the C stack.
#include "speech/engine/chinese/sy_cn_poly.h"

#include <string.h>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_run.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"

namespace {

constexpr uint32_t kMaxKeys = 255u;
constexpr uint32_t kMaxRule = 255u;        // a rule's length byte bounds it
constexpr int32_t kReadingBonus = 100;     // the reading already assigned
constexpr int32_t kLetterBonus = 100;      // the word's own part-of-speech letter
constexpr uint8_t kFinalIo = 64, kFinalIou = 34;
constexpr uint32_t kSyllableNumberShift = 4u;
constexpr uint32_t kSyllableNumberMask = 0x7FFu;

enum class Check { Valid, Malformed, ReadFailed };

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Reads n bytes at offset at of the item; false (status 0) when the read
// fails. Callers have checked the bytes lie inside the section.
bool readAt(syEnv *env, syResItem *item, uint32_t at, void *dest, uint32_t n)
{
    if (n == 0)
        return true;
    return syRes_SeekFor(env, item, at, n) != 0 && syRes_ReadBytes(env, item, dest, n) != 0;
}

// ---- Rules in memory ----

// Bytes of the condition at buf[i] (kind, window start and length, operand),
// or 0 when it is no test kind or runs past the rule's len bytes.
uint32_t conditionSize(const uint8_t *buf, uint32_t i, uint32_t len)
{
    if (i + 3u > len)
        return 0;
    const uint8_t kind = buf[i];
    if (kind > SY_POLY_TEST_NO_CHAR)
        return 0;
    if (kind == SY_POLY_TEST_ANY || kind == SY_POLY_TEST_EMPTY)
        return 3u;
    if (i + 4u > len)
        return 0;
    const uint32_t operand = buf[i + 3u];
    const uint32_t size = 4u + operand;
    if (i + size > len)
        return 0;
    if (kind == SY_POLY_TEST_WORD || kind == SY_POLY_TEST_NO_WORD) {
        uint32_t j = 0;
        while (j < operand)
            j += 1u + buf[i + 4u + j];
        if (j != operand)
            return 0;
    } else if (kind == SY_POLY_TEST_CHAR || kind == SY_POLY_TEST_NO_CHAR) {
        if ((operand & 1u) != 0)
            return 0;
    }
    return size;
}

// Offset of the rule's end mark, or len when the conditions do not end in
// one followed by exactly the tail.
uint32_t ruleEnd(const uint8_t *buf, uint32_t len)
{
    uint32_t i = 0;
    while (i < len && buf[i] != SY_POLY_COND_END) {
        const uint32_t size = conditionSize(buf, i, len);
        if (size == 0)
            return len;
        i += size;
    }
    if (i >= len || i + 1u + SY_POLY_TAIL_BYTES != len)
        return len;
    return i;
}

bool ruleValid(const uint8_t *buf, uint32_t len, uint32_t n1, uint32_t n2)
{
    const uint32_t end = ruleEnd(buf, len);
    if (end >= len)
        return false;
    const uint8_t vote = buf[end + 3u];
    const uint8_t cand = buf[end + 4u];
    if (vote >= SY_POLY_MAX_VOTES)
        return false;
    if ((cand & 0xFu) >= n1)
        return false;
    return n2 == 0 ? (cand >> 4) == 0 : (cand >> 4) < n2;
}

// ---- Checks at open ----

bool codeValid(uint16_t code, uint8_t kind)
{
    const uint32_t number = (code >> kSyllableNumberShift) & kSyllableNumberMask;
    const uint32_t rows = kind == SY_CN_LANG_CANTONESE ? SY_CN_CANTONESE_ROWS : SY_CN_MANDARIN_ROWS;
    return number != 0 && number <= rows;
}

Check checkBlock(syEnv *env, syResItem *item, uint32_t start, uint32_t end, bool two, uint8_t kind)
{
    if (end <= start)
        return Check::Malformed;
    uint8_t counts = 0;
    if (!readAt(env, item, start, &counts, 1))
        return Check::ReadFailed;
    const uint32_t n1 = counts & 0xFu, n2 = counts >> 4;
    if (n1 > SY_POLY_MAX_CANDIDATES || n2 > SY_POLY_MAX_CANDIDATES || (!two && n2 != 0))
        return Check::Malformed;
    const uint32_t codesEnd = start + 1u + 2u * (n1 + n2);
    if (codesEnd > end)
        return Check::Malformed;
    uint8_t codes[4 * SY_POLY_MAX_CANDIDATES];
    if (!readAt(env, item, start + 1u, codes, 2u * (n1 + n2)))
        return Check::ReadFailed;
    for (uint32_t c = 0; c < n1 + n2; ++c) {
        if (!codeValid(le16(codes + 2 * c), kind))
            return Check::Malformed;
    }
    uint32_t at = codesEnd;
    uint8_t rule[kMaxRule];
    while (at < end) {
        uint8_t len = 0;
        if (!readAt(env, item, at, &len, 1))
            return Check::ReadFailed;
        if (at + 1u + len > end)
            return Check::Malformed;
        if (!readAt(env, item, at + 1u, rule, len))
            return Check::ReadFailed;
        if (!ruleValid(rule, len, n1, n2))
            return Check::Malformed;
        at += 1u + len;
    }
    return Check::Valid;
}

// One key list and its block offsets: keys strictly ascending, offsets
// not decreasing and inside the section, every block well formed.
Check checkList(syEnv *env, syResItem *item, uint32_t size, uint32_t count, uint32_t keys, uint32_t blocks,
                uint32_t chars, uint8_t kind)
{
    if (count == 0)
        return Check::Valid;
    const uint32_t keyBytes = 2u * chars;
    uint8_t keyList[kMaxKeys * 4];
    if (!readAt(env, item, keys, keyList, count * keyBytes))
        return Check::ReadFailed;
    for (uint32_t k = 1; k < count; ++k) {
        if (memcmp(keyList + (k - 1) * keyBytes, keyList + k * keyBytes, keyBytes) >= 0)
            return Check::Malformed;
    }
    uint8_t offsets[2 * (kMaxKeys + 1)];
    if (!readAt(env, item, blocks, offsets, 2u * (count + 1u)))
        return Check::ReadFailed;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t start = le16(offsets + 2 * k), end = le16(offsets + 2 * k + 2);
        if (end < start || end > size)
            return Check::Malformed;
        const Check c = checkBlock(env, item, start, end, chars == 2, kind);
        if (c != Check::Valid)
            return c;
    }
    return Check::Valid;
}

// The header, bounded against the section, and the vote letters; with
// whole, every key list and block as well.
Check checkSection(syEnv *env, syResItem *item, uint32_t size, uint8_t kind, bool whole, syCnPoly *out)
{
    if (size < SY_POLY_HEADER_BYTES)
        return Check::Malformed;
    uint8_t h[SY_POLY_HEADER_BYTES];
    if (!readAt(env, item, 0, h, SY_POLY_HEADER_BYTES))
        return Check::ReadFailed;
    const uint32_t c1 = h[SY_POLY_ONE_COUNT_OFFSET], c2 = h[SY_POLY_TWO_COUNT_OFFSET];
    const uint32_t v = h[SY_POLY_VOTE_COUNT_OFFSET];
    const uint32_t k1 = le16(h + SY_POLY_ONE_KEYS_OFFSET), b1 = le16(h + SY_POLY_ONE_BLOCKS_OFFSET);
    const uint32_t k2 = le16(h + SY_POLY_TWO_KEYS_OFFSET), b2 = le16(h + SY_POLY_TWO_BLOCKS_OFFSET);
    const uint32_t vl = le16(h + SY_POLY_VOTES_OFFSET);
    if (v > SY_POLY_MAX_VOTES)
        return Check::Malformed;
    if (k1 + 2u * c1 > size || k2 + 4u * c2 > size || vl + v > size)
        return Check::Malformed;
    if ((c1 > 0 && b1 + 2u * (c1 + 1u) > size) || (c2 > 0 && b2 + 2u * (c2 + 1u) > size))
        return Check::Malformed;
    uint8_t votes[SY_POLY_MAX_VOTES] = {};
    if (!readAt(env, item, vl, votes, v))
        return Check::ReadFailed;
    if (whole) {
        Check c = checkList(env, item, size, c1, k1, b1, 1, kind);
        if (c == Check::Valid)
            c = checkList(env, item, size, c2, k2, b2, 2, kind);
        if (c != Check::Valid)
            return c;
    }
    out->size = size;
    out->oneCount = static_cast<uint8_t>(c1);
    out->twoCount = static_cast<uint8_t>(c2);
    out->voteCount = static_cast<uint8_t>(v);
    out->oneKeys = static_cast<uint16_t>(k1);
    out->oneBlocks = static_cast<uint16_t>(b1);
    out->twoKeys = static_cast<uint16_t>(k2);
    out->twoBlocks = static_cast<uint16_t>(b2);
    memcpy(out->votes, votes, sizeof votes);
    return Check::Valid;
}

// ---- The step ----

struct Word {
    uint8_t slot;   // first slot
    uint8_t len;    // slots
    uint8_t chinese;  // every slot a Chinese character
};

struct Block {
    uint32_t start, end;
    uint32_t n1, n2;
    uint16_t codes[2 * SY_POLY_MAX_CANDIDATES];
};

struct Work {
    syEnv *env;
    syCnPipe *pipe;
    syCnRun *run;
    Word words[SY_CN_RUN_SLOTS];
    uint32_t wordCount;
    uint32_t current;  // the word being decided
    uint32_t mode;     // 0 whole word, 1 its first character alone, 2 its second
    Block block;       // the block being evaluated
    int32_t score[2][SY_POLY_MAX_CANDIDATES];
    int32_t vote[SY_POLY_MAX_VOTES];
};

uint8_t letterOf(const syCnSlot &s)
{
    const uint8_t pos = s.syl.pos;
    return pos >= 1 && pos <= SY_CN_POS_CODES ? static_cast<uint8_t>(syCnLex_PosLetters[pos - 1]) : 0;
}

// The text bytes of a Chinese word (2 per slot); 0 bytes for other words.
uint32_t wordBytes(const Work &w, uint32_t index, uint8_t *out)
{
    const Word &word = w.words[index];
    if (!word.chinese)
        return 0;
    for (uint32_t k = 0; k < word.len; ++k) {
        const uint16_t ch = syCnRun_TextAt(w.run, word.slot + k);
        out[2 * k] = static_cast<uint8_t>(ch >> 8);
        out[2 * k + 1] = static_cast<uint8_t>(ch);
    }
    return 2u * word.len;
}

void listWords(Work &w)
{
    const syCnRun *run = w.run;
    const uint32_t count = syCnRun_Slots(run);
    w.wordCount = 0;
    for (uint32_t s = 0; s < count;) {
        const int32_t wl = run->slots[s].wordLen;
        uint32_t len = wl > 0 ? static_cast<uint32_t>(wl) : 1u;
        if (len > count - s)
            len = count - s;
        Word &word = w.words[w.wordCount++];
        word.slot = static_cast<uint8_t>(s);
        word.len = static_cast<uint8_t>(len);
        word.chinese = 1;
        for (uint32_t k = 0; k < len; ++k) {
            if (!syCnRun_IsChinese(run, s + k))
                word.chinese = 0;
        }
        s += len;
    }
}

// Bisection over the key list of chars characters (1 or 2) for the GBK
// bytes at key. On a hit the block's bounds and candidates go to block and
// the answer is -1; 0 on a miss or a failed read (status word 0).
int32_t syCnPoly_FindKey(Work *w, const uint8_t *key, uint32_t chars, Block *block)
{
    const syCnPoly &poly = w->pipe->poly;
    syResItem *item = poly.item;
    const uint32_t count = chars == 1 ? poly.oneCount : poly.twoCount;
    const uint32_t keys = chars == 1 ? poly.oneKeys : poly.twoKeys;
    const uint32_t blocks = chars == 1 ? poly.oneBlocks : poly.twoBlocks;
    const uint32_t keyBytes = 2u * chars;
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2u;
        uint8_t probe[4];
        if (!readAt(w->env, item, keys + mid * keyBytes, probe, keyBytes))
            return 0;
        const int cmp = memcmp(key, probe, keyBytes);
        if (cmp == 0) {
            uint8_t bounds[4], counts = 0;
            if (!readAt(w->env, item, blocks + 2u * mid, bounds, 4))
                return 0;
            block->start = le16(bounds);
            block->end = le16(bounds + 2);
            if (block->end <= block->start || block->end > poly.size)
                return 0;
            if (!readAt(w->env, item, block->start, &counts, 1))
                return 0;
            block->n1 = counts & 0xFu;
            block->n2 = counts >> 4;
            if (block->n1 > SY_POLY_MAX_CANDIDATES || block->n2 > SY_POLY_MAX_CANDIDATES ||
                block->start + 1u + 2u * (block->n1 + block->n2) > block->end)
                return 0;
            uint8_t codes[4 * SY_POLY_MAX_CANDIDATES];
            if (!readAt(w->env, item, block->start + 1u, codes, 2u * (block->n1 + block->n2)))
                return 0;
            for (uint32_t c = 0; c < block->n1 + block->n2; ++c)
                block->codes[c] = le16(codes + 2 * c);
            return -1;
        }
        if (cmp < 0)
            hi = mid;
        else
            lo = mid + 1u;
    }
    return 0;
}

// One condition at buf[at] (its bytes checked by conditionSize) for the
// word being decided; anchor carries the previous condition's anchor in and
// this one's out. -1 when it passes.
int32_t syCnPoly_TestCondition(const Work *w, const uint8_t *buf, uint32_t at, int32_t *anchor)
{
    const uint8_t kind = buf[at];
    const uint8_t start = buf[at + 1u];
    const int32_t length = static_cast<int8_t>(buf[at + 2u]);
    const int32_t a = start < SY_POLY_CHAIN_START ? static_cast<int32_t>(w->current) + start
                                                  : *anchor + (start - static_cast<int32_t>(SY_POLY_CHAIN_START));
    *anchor = a;
    int32_t from = length >= 0 ? a : a + length;
    int32_t to = length >= 0 ? a + length : a;
    if (from < 0)
        from = 0;
    if (to > static_cast<int32_t>(w->wordCount))
        to = static_cast<int32_t>(w->wordCount);
    const bool empty = from >= to;
    if (kind == SY_POLY_TEST_ANY || kind == SY_POLY_TEST_EMPTY)
        return (kind == SY_POLY_TEST_ANY) != empty ? -1 : 0;
    if (empty)
        return 0;

    const uint32_t operand = buf[at + 3u];
    const uint8_t *list = buf + at + 4u;
    bool found = false;
    for (int32_t i = from; i < to && !found; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        if (kind == SY_POLY_TEST_POS || kind == SY_POLY_TEST_NO_POS) {
            const uint8_t letter = letterOf(w->run->slots[w->words[index].slot]);
            for (uint32_t k = 0; k < operand && letter != 0; ++k)
                found = found || list[k] == letter;
            continue;
        }
        uint8_t bytes[2 * SY_CN_RUN_SLOTS];
        const uint32_t n = wordBytes(*w, index, bytes);
        if (n == 0)
            continue;
        if (kind == SY_POLY_TEST_WORD || kind == SY_POLY_TEST_NO_WORD) {
            for (uint32_t j = 0; j < operand && !found; j += 1u + list[j])
                found = list[j] == n && j + 1u + n <= operand && memcmp(list + j + 1u, bytes, n) == 0;
        } else {
            for (uint32_t c = 0; c + 1u < n && !found; c += 2u) {
                for (uint32_t k = 0; k + 1u < operand && !found; k += 2u)
                    found = list[k] == bytes[c] && list[k + 1u] == bytes[c + 1u];
            }
        }
    }
    const bool positive = kind == SY_POLY_TEST_POS || kind == SY_POLY_TEST_WORD || kind == SY_POLY_TEST_CHAR;
    return found == positive ? -1 : 0;
}

// Every rule of w->block in w->mode: a rule whose conditions all pass adds
// its weight to its vote and its candidates. -1 when some rule passed, 0
// when none did or a read failed (status word 0).
int32_t syCnPoly_EvalRules(Work *w)
{
    const Block &b = w->block;
    syResItem *item = w->pipe->poly.item;
    uint32_t at = b.start + 1u + 2u * (b.n1 + b.n2);
    uint8_t rule[kMaxRule];
    int32_t passed = 0;
    while (at < b.end) {
        uint8_t len = 0;
        if (!readAt(w->env, item, at, &len, 1))
            return 0;
        if (at + 1u + len > b.end || !readAt(w->env, item, at + 1u, rule, len))
            return 0;
        at += 1u + len;
        const uint32_t end = ruleEnd(rule, len);
        if (end >= len)
            continue;
        int32_t anchor = static_cast<int32_t>(w->current);
        bool pass = true;
        for (uint32_t i = 0; i < end && pass; i += conditionSize(rule, i, len))
            pass = syCnPoly_TestCondition(w, rule, i, &anchor) != 0;
        if (!pass)
            continue;
        const int32_t weight = le16(rule + end + 1u);
        const uint32_t vote = rule[end + 3u] & (SY_POLY_MAX_VOTES - 1u);
        const uint32_t low = rule[end + 4u] & 0xFu, high = rule[end + 4u] >> 4;
        w->vote[vote] += weight;
        if (low < SY_POLY_MAX_CANDIDATES)
            w->score[w->mode == 2 ? 1 : 0][low] += weight;
        if (w->mode == 0 && high < SY_POLY_MAX_CANDIDATES)
            w->score[1][high] += weight;
        passed = -1;
    }
    return passed;
}

// Gives each character of the current word the best of its candidates.
void chooseReadings(Work &w, const Block &own)
{
    const Word &word = w.words[w.current];
    const uint8_t kind = w.pipe->kind;
    for (uint32_t j = 0; j < word.len; ++j) {
        const uint32_t n = j == 0 ? own.n1 : own.n2;
        if (n == 0)
            continue;
        syCnSlot &s = w.run->slots[word.slot + j];
        uint8_t best[3] = {0, 0, 0};
        int32_t bestScore = 0;
        for (uint32_t c = 0; c < n; ++c) {
            const uint16_t code = own.codes[(j == 0 ? 0 : own.n1) + c];
            uint8_t initial = 0, final_ = 0, tone = 0;
            if (kind == SY_CN_LANG_CANTONESE)
                sySyl_DecodeCantonese(code, &initial, &final_, &tone);
            else
                sySyl_DecodeMandarin(code, &initial, &final_, &tone);
            if (initial == 0 && final_ == kFinalIo)
                final_ = kFinalIou;
            int32_t score = w.score[j][c];
            if (initial == s.initial && final_ == s.final_ && tone == s.syl.tone)
                score += kReadingBonus;
            if (c == 0 || score > bestScore) {
                bestScore = score;
                best[0] = initial;
                best[1] = final_;
                best[2] = tone;
            }
        }
        if (SY_CN_READING_FIXED(s.flags))
            continue;
        if ((s.flags & SY_CN_FLAG_TAG_PLUS) == SY_CN_FLAG_TAG_PLUS) {
            if (kind == SY_CN_LANG_MANDARIN && s.initial == best[0] && s.final_ == best[1])
                s.syl.tone = best[2];
            continue;
        }
        s.initial = best[0];
        s.final_ = best[1];
        s.syl.tone = best[2];
    }
}

// The part-of-speech vote of the current word.
void applyVote(Work &w)
{
    const syCnPoly &poly = w.pipe->poly;
    const Word &word = w.words[w.current];
    const uint8_t letter = letterOf(w.run->slots[word.slot]);
    uint32_t best = SY_POLY_MAX_VOTES;
    for (uint32_t i = 0; i < poly.voteCount && i < SY_POLY_MAX_VOTES; ++i) {
        if (letter != 0 && poly.votes[i] == letter)
            w.vote[i] += kLetterBonus;
        if (best == SY_POLY_MAX_VOTES || w.vote[i] > w.vote[best])
            best = i;
    }
    if (best == SY_POLY_MAX_VOTES || w.vote[best] <= kLetterBonus)
        return;
    const uint8_t code = syCnLex_PosCode(poly.votes[best]);
    for (uint32_t k = 0; k < word.len; ++k)
        w.run->slots[word.slot + k].syl.pos = code;
}

}  // namespace

extern "C" {

int32_t syCnPoly_Open(syEnv *env, syCnPoly *poly, syResPackList *packs, uint8_t kind)
{
    return syCnPoly_OpenChecked(env, poly, packs, kind, 0);
}

int32_t syCnPoly_OpenChecked(syEnv *env, syCnPoly *poly, syResPackList *packs, uint8_t kind, int32_t checked)
{
    if (poly == nullptr)
        return 0;
    memset(poly, 0, sizeof *poly);
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr || (kind != SY_CN_LANG_MANDARIN && kind != SY_CN_LANG_CANTONESE))
        return -1;
    syResItem *item =
        syRes_Find(env, packs, kind == SY_CN_LANG_CANTONESE ? &syId_PolyphonesCantonese : &syId_PolyphonesMandarin);
    if (item == nullptr)
        return syEnv_Ok(env) ? -1 : 0;
    syCnPoly header;
    memset(&header, 0, sizeof header);
    if (checkSection(env, item, syRes_ItemSize(item), kind, checked == 0, &header) != Check::Valid) {
        syRes_FreeItem(env, item);
        return 0;
    }
    *poly = header;
    poly->item = item;
    return -1;
}

void syCnPoly_Close(syEnv *env, syCnPoly *poly)
{
    // Runs whatever the status word says, so that the arena keeps its order.
    if (env == nullptr || poly == nullptr)
        return;
    if (poly->item != nullptr)
        syRes_FreeItem(env, poly->item);
    memset(poly, 0, sizeof *poly);
}

int32_t syCnPoly_Run(syEnv *env, syCnPipe *pipe, syCnRun *run, int32_t nameFlag)
{
    if (!syEnv_Ok(env) || pipe == nullptr || run == nullptr)
        return 0;
    if (syCnRun_Slots(run) == 0)
        return -1;
    if (nameFlag != 0 && pipe->kind == SY_CN_LANG_MANDARIN) {
        if (syCnRun_IsChinese(run, 0))
            syCnSurname_Apply(run, 0);
        return -1;
    }
    if (pipe->poly.item == nullptr)
        return -1;

    Work w;
    w.env = env;
    w.pipe = pipe;
    w.run = run;
    listWords(w);
    for (w.current = 0; w.current < w.wordCount; ++w.current) {
        const Word &word = w.words[w.current];
        if (!word.chinese || word.len > 2)
            continue;
        uint8_t key[4];
        wordBytes(w, w.current, key);
        Block own;
        if (syCnPoly_FindKey(&w, key, word.len, &own) == 0) {
            if (!syEnv_Ok(env))
                return 0;
            continue;
        }
        memset(w.score, 0, sizeof w.score);
        memset(w.vote, 0, sizeof w.vote);
        w.mode = 0;
        w.block = own;
        syCnPoly_EvalRules(&w);
        for (uint32_t j = 0; j < word.len && word.len == 2 && syEnv_Ok(env); ++j) {
            if (syCnPoly_FindKey(&w, key + 2 * j, 1, &w.block) == 0)
                continue;
            w.mode = 1 + j;
            syCnPoly_EvalRules(&w);
        }
        if (!syEnv_Ok(env))
            return 0;
        chooseReadings(w, own);
        applyVote(w);
    }
    return -1;
}

}  // extern "C"
