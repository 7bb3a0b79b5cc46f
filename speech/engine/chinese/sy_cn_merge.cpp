// Rhythm-unit merging: scored rules of the merge section join short rhythm
// units into feet of two to four syllables, then the break levels inside and
// between the units are set.
#include "speech/engine/chinese/sy_cn_merge.h"

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_run.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_cond.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

// Joins a run's rhythm units by scored rules and writes the result into the run's slots. Opening
// checks the rule lists through the pack and keeps their bytes in memory; a run lists its units in
// a work record, where start bounds the units and score, kind, rhythm and pos at u describe a
// pending join of u with u + 1. Score -1 marks a pair to be scored again. The passes must run in
// order: four-unit windows, four single syllables, triples, then best pair first; leftover singles
// are grouped without rules, and breaks come last because they are derived from the finished
// rhythm codes.
enum List : uint32_t { kPair = 0, kTriple = 1, kFour = 2, kPattern = 3 };

constexpr uint32_t kRuleBytes = 255u;   // a rule's length byte
constexpr uint32_t kLeftMost = 6u;      // a target's left unit: 1..6 of the window
constexpr int32_t kNeutralScore = 90;   // a neutral syllable joins without a rule
constexpr uint8_t kNeutralKind = 2u;
constexpr int32_t kShapeBonus = 5;
constexpr uint32_t kGreedyTripleJoins = 3u;

// Part-of-speech codes the single-syllable pass looks at.
constexpr uint8_t kPosNoRun1 = 8u, kPosNoRun2 = 12u;    // never start a run
constexpr uint8_t kPosAlone1 = 2u, kPosAlone2 = 17u;    // a run never grows
constexpr uint8_t kPosAdverb = 3u;                      // stops before the adverbs below
constexpr uint16_t kAdverbs[] = {
    0xD3D6u, /* 又 */ 0xB2C5u, /* 才 */ 0xD2D1u, /* 已 */ 0xBBB9u, /* 还 */ 0xC8B4u, /* 却 */
    0xBECDu, /* 就 */ 0xD2B2u, /* 也 */ 0xD4F8u, /* 曾 */ 0xBDABu, /* 将 */ 0xCFC8u, /* 先 */
};

// For pattern rules no target byte is read, and the rhythm code and part of speech are taken from
// bytes 3 and 4 instead of 4 and 5. Conditions start right after the head, so the size must come
// from the same list as the rule.
uint32_t headBytes(uint32_t list)
{
    return list == kPattern ? SY_MERGE_PATTERN_HEAD : SY_MERGE_PAIR_HEAD;
}

// One condition, unpacked. Operand: text (string attributes) or value.
struct Condition {
    // The unit counts from 1 within the window, so unit 1 is the one the window starts at. The
    // text pointer leads into the rule's own bytes and is valid as long as they are.
    uint32_t unit, attribute, op;
    const uint8_t *text;
    uint32_t textLength;
    uint32_t value;
};

// Unpacks the condition at c[*at] (length bytes in all); false when it is
// malformed or runs past the end.
bool nextCondition(const uint8_t *c, uint32_t length, uint32_t *at, Condition *out)
{
    // The position moves on only after the whole condition has been accepted, so a refusal leaves
    // *at where it was.
    if (*at + SY_MERGE_COND_HEAD > length)
        return false;
    const uint32_t b0 = c[*at], b1 = c[*at + 1];
    out->unit = b0 & SY_MERGE_COND_UNIT_MASK;
    out->attribute = b1 & SY_MERGE_COND_ATTR_MASK;
    out->op = b1 >> SY_MERGE_COND_OP_SHIFT;
    // These upper bits hold a short operand inline. For a string, m is its length, and 0 means a
    // length byte follows. For an integer, the value is m - 1, so m = 3 means 2, and m = 0 means
    // two bytes follow, low byte first: 0x2C 0x01 gives 300.
    const uint32_t m = b0 >> SY_MERGE_COND_M_SHIFT;
    uint32_t p = *at + SY_MERGE_COND_HEAD;
    if (out->unit == 0 || out->attribute >= SY_MERGE_ATTRS)
        return false;
    if (SY_MERGE_ATTR_IS_STRING(out->attribute)) {
        // An operator outside the range of its operand type refuses the condition, so the
        // evaluation later receives operators the matching test function is meant for.
        if (out->op > SY_MERGE_COND_STR_OP_MAX || out->op == SY_COND_STR_NONE)
            return false;
        uint32_t n = m;
        if (m == 0) {
            if (p >= length)
                return false;
            n = c[p++];
            if (n == 0)
                return false;
        }
        if (p + n > length)
            return false;
        out->text = c + p;
        out->textLength = n;
        out->value = 0;
        p += n;
    } else {
        if (out->op > SY_MERGE_COND_INT_OP_MAX)
            return false;
        out->text = nullptr;
        out->textLength = 0;
        if (m != 0) {
            out->value = m - 1u;
        } else {
            if (p + 2u > length)
                return false;
            out->value = static_cast<uint32_t>(c[p]) | static_cast<uint32_t>(c[p + 1]) << 8;
            p += 2u;
        }
    }
    *at = p;
    return true;
}

// A rule of list `list` (length bytes): head and conditions well formed.
bool ruleWellFormed(const uint8_t *rule, uint32_t length, uint32_t list)
{
    // The conditions must fill the rule exactly: the parser refuses one that would cross the end,
    // and the loop stops when the position reaches length. A rule that is just a head passes and
    // has no conditions to meet.
    const uint32_t head = headBytes(list);
    if (length < head)
        return false;
    if (list != kPattern) {
        // The left unit counts from 1. A 0 would turn the later sum u + left - 1 into the unit
        // before the window, or wrap round at u = 0.
        const uint32_t left = rule[SY_MERGE_TARGET_OFFSET] >> SY_MERGE_LEFT_SHIFT;
        if (left == 0 || left > kLeftMost)
            return false;
    }
    uint32_t at = head;
    Condition c;
    while (at < length)
        if (!nextCondition(rule, length, &at, &c))
            return false;
    return true;
}

// Reads the rules of one list in order through the pack (the checks at open).
struct RuleReader {
    syEnv *env;
    syResItem *item;
    uint32_t size;
    uint32_t at;
    uint32_t left;
    uint32_t head;
    uint8_t bytes[kRuleBytes];
    uint32_t length;

    // Next rule into bytes/length: 1; 0 at the end; -1 after a failed read or
    // a rule past the section.
    int32_t next()
    {
        if (left == 0)
            return 0;
        --left;
        // The offset is tested before seeking, since a list may name more rules than the section
        // holds.
        if (at >= size || syRes_SeekFor(env, item, at, 1) == 0)
            return -1;
        length = syRes_ReadU8(env, item);
        // The rule has to end inside the section and be at least as long as its head, because the
        // head bytes are later read without another look at the length. The length is one byte, so
        // it fits the 255-byte buffer.
        if (!syEnv_Ok(env) || at + 1u + length > size || length < head)
            return -1;
        if (length > 0 && syRes_ReadBytes(env, item, bytes, length) == 0)
            return -1;
        at += 1u + length;
        return 1;
    }
};

RuleReader readerOf(syEnv *env, const syCnMerge &merge, uint32_t list)
{
    RuleReader r;
    r.env = env;
    r.item = merge.item;
    r.size = merge.size;
    r.at = merge.listOffset[list];
    r.left = merge.listCount[list];
    r.head = headBytes(list);
    r.length = 0;
    return r;
}

// Walks the rules of one list in the bytes held at open.
struct RuleCursor {
    // Borrowed from the opened merge record. Rule pointers handed out by the cursor lead into this
    // memory and end with syCnMerge_Close.
    const uint8_t *bytes;
    uint32_t held;
    uint32_t at;
    uint32_t left;
    uint32_t head;
};

// Offsets need no adjustment, as the held copy begins at byte 0 of the section. The bytes are null
// when no list has a rule; left is then 0 too, so the walk ends at once and not with an error.
RuleCursor cursorOf(const syCnMerge &merge, uint32_t list)
{
    RuleCursor c;
    c.bytes = merge.bytes;
    c.held = merge.bytes != nullptr ? merge.held : 0u;
    c.at = merge.listOffset[list];
    c.left = merge.listCount[list];
    c.head = headBytes(list);
    return c;
}

uint32_t ruleScore(const uint8_t *rule)
{
    return static_cast<uint32_t>(rule[SY_MERGE_SCORE_OFFSET]) |
           static_cast<uint32_t>(rule[SY_MERGE_SCORE_OFFSET + 1]) << 8;
}

// ---- Units ----

uint32_t unitFirst(const syCnMergeWork *w, uint32_t u)
{
    return w->start[u];
}

// Works for the last unit as well because start has a closing entry at index count, the slot just
// past the run. Code that moves unit starts has to move that entry too.
uint32_t unitLength(const syCnMergeWork *w, uint32_t u)
{
    return static_cast<uint32_t>(w->start[u + 1] - w->start[u]);
}

uint32_t unitLast(const syCnMergeWork *w, uint32_t u)
{
    return static_cast<uint32_t>(w->start[u + 1] - 1u);
}

bool isChinese(const syCnRun *run, const syCnMergeWork *w, uint32_t u)
{
    return run->slots[unitFirst(w, u)].syl.script == SY_CN_SCRIPT_CHINESE;
}

bool hasPos(const syCnRun *run, const syCnMergeWork *w, uint32_t u)
{
    return run->slots[unitFirst(w, u)].syl.pos != 0;
}

bool neutralSlot(const syCnRun *run, uint32_t slot)
{
    return syCnTone_IsNeutral(run->slots[slot].syl.tone) != 0;
}

// One Chinese syllable.
bool chineseSingle(const syCnRun *run, const syCnMergeWork *w, uint32_t u)
{
    // The bound is tested first, so callers may probe past the last unit and get false.
    return u < w->count && unitLength(w, u) == 1 && isChinese(run, w, u);
}

// Shape bits of the window at p: bits 0/1 units p, p+1 longer than one
// syllable; bits 2/3 units p+2, p+3 not one syllable (missing ones count).
uint32_t shapeBits(const syCnMergeWork *w, uint32_t p)
{
    // A rule is passed over when its mask shares a bit with this value. Example: window lengths 2,
    // 1, 1 and no fourth unit set bit 0 (longer than one) and bit 3 (missing), giving 9.
    uint32_t bits = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t u = p + k;
        const bool present = u < w->count;
        if (k < 2 ? present && unitLength(w, u) > 1 : !present || unitLength(w, u) != 1)
            bits |= 1u << k;
    }
    return bits;
}

// The score is left alone, and some callers depend on that: after a join the old pair score is
// still there to compare with.
void clearStored(syCnMergeWork *w, uint32_t u)
{
    w->kind[u] = 0;
    w->rhythm[u] = 0;
    w->pos[u] = 0;
}

// Removes `drop` unit starts after unit u (units u+1 .. u+drop fold into u).
void foldUnits(syCnMergeWork *w, uint32_t u, uint32_t drop)
{
    // This loop runs one step further than the next so that the closing entry moves along.
    // Example: starts 0, 1, 2, 4 with three units, folding one after unit 0, become 0, 2, 4 with
    // two units. The entries of u itself stay as they were, so the caller clears or marks them.
    for (uint32_t v = u + 1; v + drop <= w->count; ++v)
        w->start[v] = w->start[v + drop];
    for (uint32_t v = u + 1; v + drop < w->count; ++v) {
        w->score[v] = w->score[v + drop];
        w->kind[v] = w->kind[v + drop];
        w->rhythm[v] = w->rhythm[v + drop];
        w->pos[v] = w->pos[v + drop];
    }
    w->count -= drop;
}

// Writes a unit's code on its first slot and -1, -2 ... after it.
void writeCode(syCnRun *run, uint32_t first, uint32_t length, uint32_t code)
{
    // A positive value marks a unit's first slot and negative ones the slots behind it: code 36
    // over four slots gives 36, -1, -2, -3.
    run->slots[first].rhythm = static_cast<int8_t>(code);
    for (uint32_t i = 1; i < length; ++i)
        run->slots[first + i].rhythm = static_cast<int8_t>(-static_cast<int32_t>(i));
}

void writePos(syCnRun *run, uint32_t first, uint32_t length, uint8_t pos)
{
    for (uint32_t i = 0; i < length; ++i)
        run->slots[first + i].syl.pos = pos;
}

// The part of speech a join gives: a stored code 1..20, the right side's
// (0xFF), else the left side's.
uint8_t joinedPos(const syCnRun *run, const syCnMergeWork *w, uint32_t left, uint32_t right)
{
    // Must be asked before the join writes its part of speech or folds the units, since it reads
    // the slots and the stored byte of both sides as they stood.
    const uint8_t stored = w->pos[left];
    if (stored >= 1 && stored <= SY_MERGE_POS_MAX)
        return stored;
    if (stored == SY_MERGE_POS_RIGHT)
        return run->slots[unitFirst(w, right)].syl.pos;
    return run->slots[unitFirst(w, left)].syl.pos;
}

// A stored rule code that fits a unit of length syllables.
bool storedFits(uint8_t code, uint32_t length)
{
    // The low four bits of a code are the unit's length and the bits above mark inner breaks: 36
    // is 0x24, length 4 with break bits 2. Values over 127 would turn negative in the signed slot
    // field and look like a slot inside a unit.
    return code > 0 && code <= 127 && (code & 0xFu) == length;
}

// ---- Attributes ----

// A string attribute of unit u into buf; false after a failed read.
bool stringAttribute(syEnv *env, const syCnPipe *pipe, const syCnRun *run, const syCnMergeWork *w, uint32_t u,
                     uint32_t attribute, uint8_t *buf, uint32_t *length)
{
    *length = 0;
    const uint32_t first = unitFirst(w, u), last = unitLast(w, u);
    const syCnSlot &f = run->slots[first];
    if (attribute == SY_MERGE_ATTR_POS) {
        buf[0] = f.syl.pos;
        *length = 1;
        return true;
    }
    if (attribute == SY_MERGE_ATTR_LEX_POS) {
        // A unit without a lexicon entry has an empty list of codes, which is a valid answer and
        // not a failure; the condition is then tested against an empty string.
        if (f.lexRef == 0 || pipe->lex.item == nullptr)
            return true;
        syCnPosCodes codes{};
        if (syCnLex_PosCodes(env, &pipe->lex, f.lexRef, &codes) == 0)
            return false;
        const uint32_t n = codes.count < SY_CN_LEX_MAX_POS ? codes.count : SY_CN_LEX_MAX_POS;
        for (uint32_t i = 0; i < n; ++i)
            buf[i] = codes.codes[i];
        *length = n;
        return true;
    }
    if (run->text == nullptr)
        return true;
    // Other attributes than first or last character take the whole unit. Each character has two
    // bytes, hence the + 2: a unit with characters at offsets 10 and 12 gives 10..14 as a whole,
    // 10..12 for its first and 12..14 for its last character.
    uint32_t from = run->slots[attribute == SY_MERGE_ATTR_LAST_CHAR ? last : first].syl.textOffset;
    uint32_t to = (attribute == SY_MERGE_ATTR_FIRST_CHAR ? f.syl.textOffset : run->slots[last].syl.textOffset) + 2u;
    // The caller's buffer has SY_CN_RUN_BYTES bytes, and this limit keeps the copy inside it.
    if (to > SY_CN_RUN_BYTES)
        to = SY_CN_RUN_BYTES;
    if (from >= to)
        return true;
    for (uint32_t i = from; i < to; ++i)
        buf[i - from] = run->text[i];
    *length = to - from;
    return true;
}

// An integer attribute of unit u; false after a failed read.
bool integerAttribute(syEnv *env, const syCnPipe *pipe, const syCnRun *run, const syCnMergeWork *w, uint32_t u,
                      uint32_t attribute, uint32_t *value)
{
    const uint32_t first = unitFirst(w, u), length = unitLength(w, u);
    switch (attribute) {
    // 0 for the first unit, 1 for the last, 2 in between. The first place is tested first, so a
    // lone unit counts as first.
    case SY_MERGE_ATTR_PLACE:
        *value = u == 0 ? 0u : u + 1 == w->count ? 1u : 2u;
        return true;
    case SY_MERGE_ATTR_FLAGS:
        *value = run->slots[first].flags;
        return true;
    // The last unit has no neighbour and answers 0 without asking the lexicon. A result of 0 can
    // also come from a failed read, so the status word decides whether the value counts.
    case SY_MERGE_ATTR_LEX_PAIR:
        *value = 0;
        if (u + 1 < w->count) {
            *value = syCnRun_LexiconPair(env, pipe, run, unitLast(w, u)) != 0 ? 1u : 0u;
            return syEnv_Ok(env) != 0;
        }
        return true;
    case SY_MERGE_ATTR_LENGTH:
        *value = length;
        return true;
    // A unit made up entirely of neutral syllables counts as 0. Neutral syllables before a full
    // one are still counted.
    default: {  // length without trailing neutral syllables
        uint32_t n = length;
        while (n > 0 && neutralSlot(run, first + n - 1))
            --n;
        *value = n;
        return true;
    }
    }
}

// ---- Rules that apply ----

// The next rule of the cursor's list whose shape mask misses `bits` and whose
// conditions hold for the window at unit u: 1 with *rule set (its head
// first); 0 when the list is done; -1 when a rule runs past the
// held bytes or a condition's read failed (status word 0).
int32_t nextApplying(syEnv *env, syCnPipe *pipe, syCnRun *run, const syCnMergeWork *w, uint32_t u, uint32_t bits,
                     RuleCursor *c, const uint8_t **rule)
{
    // The cursor moves past a rule before the rule is tested, so calling again after an answer of
    // 1 continues with the next one. Callers use this to skip rules whose score is too low.
    while (c->left > 0) {
        --c->left;
        if (c->at >= c->held)
            return -1;
        const uint32_t n = c->bytes[c->at];
        if (c->at + 1u + n > c->held || n < c->head)
            return -1;
        const uint8_t *r = c->bytes + c->at + 1u;
        c->at += 1u + n;
        if ((r[SY_MERGE_SHAPE_OFFSET] & bits) != 0)
            continue;
        const int32_t verdict = syCnMerge_TestConditions(env, pipe, run, w, u, r + c->head, n - c->head);
        // The condition test answers 0 both for a condition that does not hold and for a failed
        // read, so the status word must be checked before the verdict.
        if (!syEnv_Ok(env))
            return -1;
        if (verdict == 0)
            continue;
        *rule = r;
        return 1;
    }
    return 0;
}

// ---- The passes ----

struct Merger {
    syEnv *env;
    syCnPipe *pipe;
    syCnRun *run;
    syCnMergeWork *w;

    // Marks the pairs a join at u changed for scoring again.
    void touched(uint32_t u)
    {
        // A changed unit affects its pair with the next unit and the pair before it. The bounds
        // are tested because folding may have shortened the list.
        if (u < w->count)
            w->score[u] = -1;
        if (u > 0 && u - 1 < w->count)
            w->score[u - 1] = -1;
    }

    // Scores unit u's pair when its conditions allow one; the score is 0
    // otherwise. false after a failed read.
    bool scoreAt(uint32_t u)
    {
        // Clearing first means a pair that may not join ends at 0 and not at -1, so it is not
        // scored again until a neighbour changes.
        w->score[u] = 0;
        clearStored(w, u);
        if (u + 1 >= w->count || !isChinese(run, w, u) || !isChinese(run, w, u + 1))
            return true;
        const uint32_t a = unitLength(w, u), b = unitLength(w, u + 1), joined = a + b;
        // At least one side must be a single syllable. For a right side that is not a neutral
        // single, 3 + 1 may be scored if the right unit has a part of speech, while 1 + 3 is
        // refused. A neutral single on the right needs no part of speech.
        if ((a > 1 && b > 1) || a > 3 || b > 3)
            return true;
        const bool neutral = b == 1 && neutralSlot(run, unitFirst(w, u + 1));
        if (neutral ? joined > 6 : joined > 5 || b > 2 || (joined == 5 && b == 2) || !hasPos(run, w, u + 1))
            return true;
        return syCnMerge_ScorePair(env, pipe, run, w, u, neutral ? -1 : 0) != 0;
    }

    bool rescore()
    {
        // A rule tested at u may name a later pair and give it a score. That pair is then no
        // longer -1 when the loop arrives, and it keeps what it was given.
        for (uint32_t u = 0; u < w->count; ++u)
            if (w->score[u] == -1 && !scoreAt(u))
                return false;
        return true;
    }

    // Units u .. u+2 fit a triple: Chinese, with part-of-speech codes, each
    // at most 2 syllables and 4 in all.
    bool tripleFits(uint32_t u) const
    {
        // The total of 4 keeps the result within one foot: 2 + 1 + 1 fits, 2 + 2 + 1 does not.
        if (u + 2 >= w->count)
            return false;
        uint32_t total = 0;
        for (uint32_t v = u; v < u + 3; ++v) {
            if (!isChinese(run, w, v) || !hasPos(run, w, v) || unitLength(w, v) > 2)
                return false;
            total += unitLength(w, v);
        }
        return total <= 4;
    }

    bool patternPass()
    {
        for (uint32_t p = 0; p + 3 < w->count; ++p) {
            bool fits = true;
            for (uint32_t v = p; v < p + 4; ++v)
                fits = fits && isChinese(run, w, v) && hasPos(run, w, v) && unitLength(w, v) <= 2;
            if (!fits)
                continue;
            // The window has to beat the pairs it would break up: the three inside it and the one
            // joining it to the unit before. For p = 5 these are pairs 4 to 7. Pairs still at -1
            // count as 0 here.
            int32_t around = 0;
            for (uint32_t v = p == 0 ? 0 : p - 1; v < p + 3; ++v)
                if (w->score[v] > around)
                    around = w->score[v];
            const uint32_t bits = shapeBits(w, p);
            RuleCursor c = cursorOf(pipe->merge, kPattern);
            const uint8_t *rule = nullptr;
            int32_t got;
            while ((got = nextApplying(env, pipe, run, w, p, bits, &c, &rule)) == 1) {
                if (static_cast<int32_t>(ruleScore(rule)) <= around)
                    continue;
                const uint8_t code = rule[3], pos = rule[4];
                // The first join folds two units into p, which moves the old p + 2 to p + 1, so
                // the second join finds its left side at p + half. Neither can be refused, as the
                // units are Chinese with at most two syllables each.
                for (uint32_t half = 0; half < 2; ++half) {
                    w->rhythm[p + half] = code;
                    w->pos[p + half] = pos;
                    syCnMerge_Join(run, w, p + half);
                }
                touched(p);
                touched(p + 1);
                ++p;  // the next window starts after the two joined units
                break;
            }
            if (got < 0)
                return false;
        }
        return true;
    }

    bool fourPass()
    {
        for (uint32_t u = 0; u + 3 < w->count; ++u) {
            bool fits = true;
            for (uint32_t v = u; v < u + 4; ++v)
                fits = fits && chineseSingle(run, w, v);
            if (!fits)
                continue;
            const uint32_t bits = shapeBits(w, u);
            RuleCursor c = cursorOf(pipe->merge, kFour);
            const uint8_t *rule = nullptr;
            int32_t got;
            // Unlike the pattern and triple rules, where the first sufficient rule is taken, the
            // whole list is searched for the highest score. Starting at -1 lets a rule of score 0
            // win, and among equal scores the earlier rule stays.
            int32_t bestScore = -1;
            uint8_t kind = 0, code = 0, pos = 0, left = 0;
            while ((got = nextApplying(env, pipe, run, w, u, bits, &c, &rule)) == 1) {
                const int32_t score = static_cast<int32_t>(ruleScore(rule));
                if (score <= bestScore)
                    continue;
                bestScore = score;
                kind = rule[SY_MERGE_TARGET_OFFSET] & SY_MERGE_KIND_MASK;
                left = static_cast<uint8_t>(rule[SY_MERGE_TARGET_OFFSET] >> SY_MERGE_LEFT_SHIFT);
                code = rule[4];
                pos = rule[5];
            }
            if (got < 0)
                return false;
            if (bestScore < 0)
                continue;
            const uint32_t first = unitFirst(w, u);
            // Other kinds do not join the four syllables. They mark the first slot, and
            // syCnMerge_ScorePair then passes over pair rules of kind 1 whose left unit carries
            // the mark.
            if (kind != 1) {
                run->slots[first].flags = static_cast<uint16_t>(run->slots[first].flags | SY_CN_FLAG_MERGE_MARK);
                continue;
            }
            // Without a usable code in the rule, the part of speech comes from the unit the rule
            // names, counted from 1, or from the first unit when the number lies outside 1..4.
            if (pos < 1 || pos > SY_MERGE_POS_MAX) {
                const uint32_t named = left >= 1 && left <= 4 ? u + left - 1 : u;
                pos = run->slots[unitFirst(w, named)].syl.pos;
            }
            // The new unit's label is the average of the four, rounded down: 1, 1, 2 and 3 add up
            // to 7 and give 1. It is written to the first slot alone.
            uint32_t labels = 0;
            for (uint32_t i = 0; i < 4; ++i)
                labels += run->slots[first + i].syl.label;
            writeCode(run, first, 4, storedFits(code, 4) ? code : static_cast<uint32_t>(SY_CN_RHYTHM_36));
            writePos(run, first, 4, pos);
            run->slots[first].syl.label = static_cast<uint8_t>(labels / 4u);
            foldUnits(w, u, 3);
            clearStored(w, u);
            touched(u);
        }
        // Pairs marked by the pattern pass and by this one get their scores here, because the
        // triple pass compares its rules with them.
        return rescore();
    }

    bool triplePass()
    {
        for (uint32_t u = 0; u + 2 < w->count; ++u)
            if (tripleFits(u) && syCnMerge_TryPattern(env, pipe, run, w, u) == 0)
                return false;
        return rescore();
    }

    bool greedyPass()
    {
        uint32_t joins = 0;
        // Every step joins (at most count - 1 times, a split join once per
        // pair) or clears a score it could not use: bounded either way.
        const uint32_t most = 2u * w->count + 2u;
        for (uint32_t step = 0; step < most; ++step) {
            uint32_t best = w->count;
            // The strict comparison keeps the leftmost of equal scores, which makes the order of
            // joins definite.
            for (uint32_t u = 0; u + 1 < w->count; ++u)
                if (w->score[u] > 0 && (best == w->count || w->score[u] > w->score[best]))
                    best = u;
            if (best == w->count)
                break;
            // A refused join leaves the units unchanged. Without clearing its score the same pair
            // would be picked again at every step.
            if (syCnMerge_Join(run, w, best) == 0) {
                w->score[best] = 0;
                continue;
            }
            ++joins;
            // This comes before the pairs are marked, so score[best] still holds the score of the
            // pair just joined, and a triple rule has to beat it to extend the new unit. Calling
            // touched first would lose that threshold.
            if (joins <= kGreedyTripleJoins && tripleFits(best) && syCnMerge_TryPattern(env, pipe, run, w, best) == 0)
                return false;
            touched(best);
            if (!rescore())
                return false;
        }
        return true;
    }

    bool isAdverb(uint32_t u) const
    {
        const uint16_t c = syCnRun_CharAt(run, unitFirst(w, u));
        for (uint16_t a : kAdverbs)
            if (c == a)
                return true;
        return false;
    }

    bool singleWithCode1(uint32_t u) const
    {
        return chineseSingle(run, w, u) && run->slots[unitFirst(w, u)].rhythm == 1;
    }

    void singlePass()
    {
        uint32_t u = 0;
        while (u < w->count) {
            const uint8_t pos = run->slots[unitFirst(w, u)].syl.pos;
            if (!singleWithCode1(u) || pos == kPosNoRun1 || pos == kPosNoRun2) {
                ++u;
                continue;
            }
            // A run grows over neighbours still standing alone with code 1. After a kPosAdverb
            // syllable it stops before a listed adverb, and the two kPosAlone codes keep it at
            // one.
            uint32_t r = 1;
            if (pos != kPosAlone1 && pos != kPosAlone2)
                while (singleWithCode1(u + r) && !(pos == kPosAdverb && isAdverb(u + r)))
                    ++r;
            if (r < 2) {
                ++u;
                continue;
            }
            // Pairs are taken from the left until three remain, so no syllable is left over: five
            // singles become 2 + 3, four become 2 + 2. Each join folds into v, which is why v
            // moves by one unit and not by the number of syllables.
            uint32_t v = u, remaining = r;
            while (remaining > 1) {
                // Clears what an earlier scored rule left behind, so the join uses its default
                // rhythm code and the left unit's part of speech.
                clearStored(w, v);
                if (remaining == 3) {
                    clearStored(w, v + 1);
                    syCnMerge_JoinThree(run, w, v);
                    remaining = 0;
                } else {
                    clearStored(w, v + 1);
                    syCnMerge_Join(run, w, v);
                    remaining -= 2;
                }
                ++v;
            }
            u = v + remaining;
        }
    }

    // Splits 1 + 3 and 2 + 2 units, then sets the breaks of every Chinese
    // unit.
    void finalPass()
    {
        for (uint32_t u = 0; u < w->count; ++u) {
            const uint32_t first = unitFirst(w, u), length = unitLength(w, u);
            const int32_t code = run->slots[first].rhythm;
            if (!isChinese(run, w, u) || length != 4 || (code != SY_CN_RHYTHM_20 && code != SY_CN_RHYTHM_36))
                continue;
            const uint32_t a = code == SY_CN_RHYTHM_20 ? 1u : 2u;
            writeCode(run, first, a, a);
            writeCode(run, first + a, 4 - a, 4 - a);
            run->slots[first + a].syl.pos = run->slots[first].syl.pos;
            // Copies from the end so that no start is overwritten before it has moved, the closing
            // entry included. Scores and stored rule bytes are not moved with them, since nothing
            // reads them after this point.
            for (uint32_t v = w->count; v > u; --v)
                w->start[v + 1] = w->start[v];
            w->start[u + 1] = static_cast<uint8_t>(first + a);
            ++w->count;
            ++u;
        }
        for (uint32_t u = 0; u < w->count; ++u) {
            if (!isChinese(run, w, u))
                continue;
            const uint32_t first = unitFirst(w, u), length = unitLength(w, u);
            const int32_t code = run->slots[first].rhythm;
            // The bits above the length say where breaks fall inside the unit, bit i - 1 standing
            // for the place before syllable i. Code 35 is 0x23, so the bits are 2: no break before
            // syllable 1, level 1 before syllable 2 unless it is neutral. Before the unit itself
            // the level is 2.
            const uint32_t inside = code > 0 ? static_cast<uint32_t>(code) >> 4 : 0u;
            for (uint32_t i = 0; i < length; ++i) {
                syCnSlot &s = run->slots[first + i];
                // Slots with a fixed break or a quote flag keep the level they already have.
                if ((s.flags & (SY_CN_FLAG_BREAK_FIXED | SY_CN_FLAG_QUOTE)) != 0)
                    continue;
                uint8_t level = 2;
                if (i > 0)
                    level = (inside >> (i - 1) & 1u) != 0 && !neutralSlot(run, first + i) ? 1 : 0;
                s.syl.breakBefore = level;
            }
        }
    }
};

}  // namespace

extern "C" {

// Answers -1 on success, and also when the packs have no merge rules; the record then stays empty
// and a run changes nothing. On 0 the record is empty as well, since it is filled only after the
// last step has succeeded.
int32_t syCnMerge_Open(syEnv *env, syCnMerge *merge, syResPackList *packs)
{
    if (merge == nullptr)
        return 0;
    *merge = syCnMerge{};
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr)
        return -1;
    syResItem *item = syRes_Find(env, packs, &syId_MergeRules);
    if (item == nullptr)
        return syEnv_Ok(env) ? -1 : 0;

    syCnMerge m{};
    m.item = item;
    m.size = syRes_ItemSize(item);
    uint32_t held = 0;  // end of the furthest rule of any list
    bool valid = m.size >= SY_MERGE_HEADER_BYTES;
    for (uint32_t l = 0; valid && l < SY_MERGE_LISTS; ++l) {
        // Each list has two 16-bit words, offset then count, after the first two bytes: the pair
        // list at 2 and 4, the triple list at 6 and 8. A failed read leaves the loop with valid
        // unchanged, and the status word tested below reports it.
        uint32_t offset = 0, count = 0;
        if (syRes_ReadU16At(env, item, 2u + 4u * l, &offset) == 0 ||
            syRes_ReadU16At(env, item, 4u + 4u * l, &count) == 0)
            break;
        m.listOffset[l] = static_cast<uint16_t>(offset);
        m.listCount[l] = static_cast<uint16_t>(count);
        if (offset > m.size) {
            valid = false;
            break;
        }
        RuleReader r = readerOf(env, m, l);
        int32_t got;
        while ((got = r.next()) == 1)
            if (!ruleWellFormed(r.bytes, r.length, l)) {
                got = -1;
                break;
            }
        valid = got == 0;
        // The lists may lie in any order, so the furthest end counts: lists ending at 300, 120,
        // 500 and 480 need 500 bytes. Empty lists are left out, as their offset says nothing about
        // rules to keep.
        if (count > 0 && r.at > held)
            held = r.at;
    }
    if (!valid || !syEnv_Ok(env)) {
        syRes_FreeItem(env, item);
        return 0;
    }
    // The checked rules stay in memory: a run reads them from there, not
    // through the pack once per pair.
    if (held > 0) {
        m.bytes = static_cast<uint8_t *>(syHeap_Alloc(env->arena, held));
        if (m.bytes == nullptr) {
            syRes_FreeItem(env, item);
            syEnv_Fail(env);
            return 0;
        }
        m.held = held;
        if (syRes_SeekFor(env, item, 0, held) == 0 || syRes_ReadBytes(env, item, m.bytes, held) == 0) {
            syHeap_Free(env->arena, m.bytes, held);
            syRes_FreeItem(env, item);
            return 0;
        }
    }
    *merge = m;
    return -1;
}

// Resetting the record at the end makes a second close harmless and lets a later run see that
// there are no rules.
void syCnMerge_Close(syEnv *env, syCnMerge *merge)
{
    if (env == nullptr || merge == nullptr)
        return;
    // The held rules came after the item: they go first.
    if (merge->bytes != nullptr)
        syHeap_Free(env->arena, merge->bytes, merge->held);
    if (merge->item != nullptr)
        syRes_FreeItem(env, merge->item);
    *merge = syCnMerge{};
}

void syCnMerge_ListUnits(const syCnRun *run, syCnMergeWork *work)
{
    const uint32_t slots = syCnRun_Slots(run);
    work->count = 0;
    work->best = 0;
    uint32_t i = 0;
    while (i < slots) {
        const uint32_t u = work->count++;
        work->start[u] = static_cast<uint8_t>(i);
        const syCnSlot &s = run->slots[i];
        // A unit's pair is due for scoring when the length in its rhythm code equals the word
        // length on its first slot, as with code 35 and a three-character word. Otherwise it
        // starts at 0 and is scored only after a neighbouring join marks it.
        work->score[u] = (static_cast<uint8_t>(s.rhythm) & 0xFu) == static_cast<uint32_t>(s.wordLen) ? -1 : 0;
        clearStored(work, u);
        // A slot without a positive code starts no longer unit and stands alone, so the walk still
        // moves forward.
        i += s.rhythm > 0 ? syCnRun_UnitLength(run, i, slots) : 1u;
    }
    work->start[work->count] = static_cast<uint8_t>(slots);
}

// Every condition must hold, and an empty list holds. The answer 0 covers an unmet condition, a
// malformed one and a failed read alike, so callers look at the status word to tell them apart.
int32_t syCnMerge_TestConditions(syEnv *env, syCnPipe *pipe, syCnRun *run, const syCnMergeWork *work, uint32_t u,
                                 const uint8_t *conditions, uint32_t length)
{
    uint32_t at = 0;
    Condition c;
    while (at < length) {
        if (!nextCondition(conditions, length, &at, &c))
            return 0;
        const uint32_t unit = u + c.unit - 1u;
        if (unit >= work->count) {
            // A window unit beyond the run: containment and equality fail,
            // every other test is passed over.
            if (c.op == SY_COND_STR_B_HAS_A || c.op == SY_COND_STR_A_HAS_B || c.op == SY_COND_STR_EQUAL)
                return 0;
            continue;
        }
        int32_t holds;
        if (SY_MERGE_ATTR_IS_STRING(c.attribute)) {
            uint8_t a[SY_CN_RUN_BYTES];
            uint32_t aLength = 0;
            if (!stringAttribute(env, pipe, run, work, unit, c.attribute, a, &aLength))
                return 0;
            holds = syCond_String(c.op, a, aLength, c.text, c.textLength);
        } else {
            uint32_t value = 0;
            if (!integerAttribute(env, pipe, run, work, unit, c.attribute, &value))
                return 0;
            holds = syCond_Int(c.op, value, c.value);
        }
        if (holds == 0)
            return 0;
    }
    return -1;
}

int32_t syCnMerge_ScorePair(syEnv *env, syCnPipe *pipe, syCnRun *run, syCnMergeWork *work, uint32_t u, int32_t neutral)
{
    const uint32_t bits = shapeBits(work, u);
    RuleCursor c = cursorOf(pipe->merge, kPair);
    const uint8_t *rule = nullptr;
    int32_t got;
    // The first rule that applies and has a usable target decides. Even when its score is too low
    // to change anything, the search ends there and the neutral default is not used.
    while ((got = nextApplying(env, pipe, run, work, u, bits, &c, &rule)) == 1) {
        const uint32_t kind = rule[SY_MERGE_TARGET_OFFSET] & SY_MERGE_KIND_MASK;
        const uint32_t s = rule[SY_MERGE_TARGET_OFFSET] >> SY_MERGE_LEFT_SHIFT;
        // The target may be a later pair than the one being scored: u = 4 with left unit 2 scores
        // pair 5. The stored kind, rhythm and part of speech go to that pair.
        const uint32_t t = u + s - 1u;
        // The named unit has no pair: the rule cannot apply there.
        if (s == 0 || t + 1 >= work->count)
            continue;
        if (kind == 1 && (run->slots[unitFirst(work, t)].flags & SY_CN_FLAG_MERGE_MARK) != 0)
            continue;
        const int32_t score = static_cast<int32_t>(ruleScore(rule));
        if (score <= work->score[t])
            return -1;
        // The bonus goes to a pair whose two shape bits are clear, as when both units at u are
        // single syllables: a rule of 60 is stored as 65. The comparison above uses the rule's
        // plain score, so a later rule of 63 does not replace it.
        work->score[t] = score + (((bits >> (s - 1u)) & 3u) == 0 ? kShapeBonus : 0);
        work->kind[t] = static_cast<uint8_t>(kind);
        work->rhythm[t] = rule[4];
        work->pos[t] = rule[5];
        return -1;
    }
    if (got < 0)
        return 0;
    // Reached when no rule decided. A neutral syllable then still joins the unit before it, with
    // no stored code, so the join picks its default rhythm.
    if (neutral != 0) {
        work->score[u] = kNeutralScore;
        work->kind[u] = kNeutralKind;
        work->rhythm[u] = 0;
        work->pos[u] = 0;
    }
    return -1;
}

// Answers 0 with nothing changed when the pair cannot join, else 1. An answer of 1 does not mean
// there is one unit fewer: five syllables are normally divided anew into two units and the count
// stays.
int32_t syCnMerge_Join(syCnRun *run, syCnMergeWork *work, uint32_t u)
{
    if (u + 1 >= work->count || !isChinese(run, work, u) || !isChinese(run, work, u + 1))
        return 0;
    const uint32_t first = unitFirst(work, u), a = unitLength(work, u), b = unitLength(work, u + 1);
    const uint32_t joined = a + b;
    if (joined > 5)
        return 0;
    const uint8_t pos = joinedPos(run, work, u, u + 1);
    // Read before the new code overwrites the first slot, because a left side with SY_CN_RHYTHM_19
    // leads to a different code for four syllables.
    const int32_t leftCode = run->slots[first].rhythm;
    const uint8_t stored = work->rhythm[u];
    // Only the border between the two units moves. For example, 1 + 4 becomes 2 + 3 with code 35
    // on the second foot. A stored code whose length bits say 5 keeps all five together.
    if (joined == 5 && !storedFits(stored, joined)) {
        // Five syllables stay two feet: 3 + 2 after a long left side, else 2 + 3.
        const uint32_t left = a >= 3 ? 3u : 2u;
        writeCode(run, first, left, left == 3 ? 3u : 2u);
        writeCode(run, first + left, joined - left, left == 3 ? 2u : 35u);
        writePos(run, first, joined, pos);
        work->start[u + 1] = static_cast<uint8_t>(first + left);
        clearStored(work, u);
        clearStored(work, u + 1);
        return 1;
    }
    // The defaults keep the old border as an inner break where there is one to show: 2 + 1 gives
    // 35 (0x23, break before the third syllable), 1 + 2 gives plain 3. For four, 36 breaks in the
    // middle and 68 (0x44) before the last syllable.
    uint32_t code = joined;
    if (storedFits(stored, joined))
        code = stored;
    else if (joined == 3)
        code = a == 2 ? 35u : 3u;
    else if (joined == 4)
        code = leftCode == SY_CN_RHYTHM_19 ? 84u : neutralSlot(run, first + a) ? 68u : 36u;
    writeCode(run, first, joined, code);
    writePos(run, first, joined, pos);
    foldUnits(work, u, 1);
    clearStored(work, u);
    return 1;
}

// Answers 2 when the three became one unit, 1 when they were divided anew into two, and 0 when
// nothing was changed. Callers need the difference to know which pairs to score again.
int32_t syCnMerge_JoinThree(syCnRun *run, syCnMergeWork *work, uint32_t u)
{
    if (u + 2 >= work->count)
        return 0;
    for (uint32_t v = u; v < u + 3; ++v)
        if (!isChinese(run, work, v))
            return 0;
    const uint32_t first = unitFirst(work, u);
    const uint32_t a = unitLength(work, u), b = unitLength(work, u + 1), c = unitLength(work, u + 2);
    const uint32_t joined = a + b + c;
    const uint8_t pos = joinedPos(run, work, u, u + 2);
    const uint8_t stored = work->rhythm[u];
    if (a + b == 4 && c == 2) {
        // A unit of 4 followed by 2 becomes 2 + 4.
        writeCode(run, first, 2, 2);
        writeCode(run, first + 2, 4, 68);
        writePos(run, first, joined, pos);
        // Moves the border first, then folds the third unit into the second. Lengths 3, 1, 2 with
        // starts 0, 3, 4, 6 become starts 0, 2, 6.
        work->start[u + 1] = static_cast<uint8_t>(first + 2);
        foldUnits(work, u + 1, 1);
        clearStored(work, u);
        clearStored(work, u + 1);
        return 1;
    }
    uint32_t code;
    // A total other than 3 or 4 is refused here, before any slot is written, even if the rule
    // stored a code of its own.
    if (joined == 3)
        code = neutralSlot(run, first + 2) ? 35u : 3u;
    else if (joined == 4)
        code = b == 2 ? 84u : neutralSlot(run, first) ? 68u : 36u;
    else
        return 0;
    if (storedFits(stored, joined))
        code = stored;
    writeCode(run, first, joined, code);
    writePos(run, first, joined, pos);
    foldUnits(work, u, 2);
    clearStored(work, u);
    return 2;
}

int32_t syCnMerge_TryPattern(syEnv *env, syCnPipe *pipe, syCnRun *run, syCnMergeWork *work, uint32_t u)
{
    if (u + 2 >= work->count)
        return -1;
    // Joining three units uses up both inner pairs, so a triple rule must score higher than the
    // better of them. Equal is not enough.
    work->best = work->score[u] > work->score[u + 1] ? work->score[u] : work->score[u + 1];
    const uint32_t bits = shapeBits(work, u);
    RuleCursor c = cursorOf(pipe->merge, kTriple);
    const uint8_t *rule = nullptr;
    int32_t got;
    while ((got = nextApplying(env, pipe, run, work, u, bits, &c, &rule)) == 1) {
        if (static_cast<int32_t>(ruleScore(rule)) <= work->best)
            continue;
        // The rule's bytes go into the work record first because syCnMerge_JoinThree takes its
        // rhythm code and part of speech from there.
        work->kind[u] = rule[SY_MERGE_TARGET_OFFSET] & SY_MERGE_KIND_MASK;
        work->rhythm[u] = rule[4];
        work->pos[u] = rule[5];
        const int32_t joined = syCnMerge_JoinThree(run, work, u);
        if (joined != 0) {
            // The pairs around the new unit (and after a 2 + 4, between its parts) change.
            work->score[u] = -1;
            if (u > 0)
                work->score[u - 1] = -1;
            if (joined == 1 && u + 1 < work->count)
                work->score[u + 1] = -1;
        }
        return -1;
    }
    // Finding no rule good enough is a normal result and answers -1; 0 is kept for a failure while
    // walking the rules.
    return got < 0 ? 0 : -1;
}

int32_t syCnMerge_Run(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    if (!syEnv_Ok(env))
        return 0;
    // Without rules the run is left as it is, breaks included, and this counts as success.
    if (pipe == nullptr || run == nullptr || pipe->merge.item == nullptr)
        return -1;
    syCnMergeWork work;
    syCnMerge_ListUnits(run, &work);
    // A single unit has nothing to join, and the final pass is skipped too, so its breaks stay as
    // they were.
    if (work.count <= 1)
        return -1;
    Merger m{env, pipe, run, &work};
    // The chain stops at the first failure; slots already rewritten stay that way. The status word
    // is set to failed here because a rule running past the held bytes is reported by the passes
    // without touching it.
    if (!m.rescore() || !m.patternPass() || !m.fourPass() || !m.triplePass() || !m.greedyPass()) {
        syEnv_Fail(env);
        return 0;
    }
    // These two passes read no rules and no lexicon, so they have no failure to report.
    m.singlePass();
    m.finalPass();
    return -1;
}

}  // extern "C"
