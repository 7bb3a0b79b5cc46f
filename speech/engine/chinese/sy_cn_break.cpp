// Prosodic phrase breaks of a flushed run.
//
// Every word start after the first gets a score (lower favours a break) and
// a bonus: fixed values for boundaries that must not or already do break,
// else the leaf of the scoring tree walked with the boundary's feature
// vector. The run is then cut from left to right into stretches: a stretch
// end chosen by distance weights and scores, and inside each stretch none,
// one or two breaks chosen by the phrase-length costs. Chosen breaks become
// level 4 on the word's first slot.
//
// Scratch: the word list and the score/bonus arrays live on the C stack
// (under 1 KB); the open-time check of the tree takes its bitmaps and its
// path stack from the arena and gives them back before returning.
#include "speech/engine/chinese/sy_cn_break.h"

#include "speech/engine/chinese/sy_cn_run.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"

namespace {

// ---- Open-time checks ----

enum class Check { Valid, Malformed, ReadFailed };

constexpr uint32_t kScoreNever = 0xFFFFu;
constexpr uint32_t kMaxOffsets = 0x10000u;  // node offsets are 16-bit

// Steps a walk may take: the nodes the section can hold side by side.
uint32_t nodeCapFor(uint32_t size)
{
    const uint32_t span = size < kMaxOffsets ? size : kMaxOffsets;
    return span / SY_BREAK_NODE_BYTES + 1u;
}

Check checkCosts(syEnv *env, syResItem *item, uint32_t size, uint32_t offsets[3])
{
    if (size < SY_COSTS_OFFSETS_OFFSET + SY_COSTS_OFFSETS_BYTES)
        return Check::Malformed;
    const uint32_t bytes[3] = {SY_COSTS_PHRASE_BYTES, SY_COSTS_PAIR_BYTES, SY_COSTS_TRIPLE_BYTES};
    for (uint32_t t = 0; t < 3; ++t) {
        if (syRes_ReadU32At(env, item, SY_COSTS_OFFSETS_OFFSET + 4u * t, &offsets[t]) == 0)
            return Check::ReadFailed;
        if (static_cast<uint64_t>(offsets[t]) + bytes[t] > size)
            return Check::Malformed;
    }
    return Check::Valid;
}

// A node's shape: its kind and how many child offsets follow it.
struct Shape {
    uint32_t kind;
    uint32_t children;
};

// Reads and checks the node at offset: the node and the offsets after it lie
// inside the section, a table or threshold names one of the features.
Check nodeShape(syEnv *env, syResItem *item, uint32_t size, uint32_t node, Shape *shape)
{
    if (static_cast<uint64_t>(node) + SY_BREAK_NODE_BYTES > size)
        return Check::Malformed;
    uint32_t head = 0;
    if (syRes_ReadU16At(env, item, node, &head) == 0)
        return Check::ReadFailed;
    shape->kind = head & 0xFFu;
    const uint32_t feature = head >> 8;
    shape->children = 0;
    if (shape->kind != SY_BREAK_KIND_TABLE && shape->kind != SY_BREAK_KIND_THRESHOLD)
        return Check::Valid;
    if (feature >= SY_BREAK_FEATURES)
        return Check::Malformed;
    shape->children = shape->kind == SY_BREAK_KIND_TABLE ? syBreakFeatureRange[feature] : 2u;
    if (static_cast<uint64_t>(node) + SY_BREAK_TABLE_OFFSET + 2u * shape->children > size)
        return Check::Malformed;
    return Check::Valid;
}

inline bool bitAt(const uint8_t *bits, uint32_t i)
{
    return (bits[i >> 3] & (1u << (i & 7u))) != 0;
}

inline void setBit(uint8_t *bits, uint32_t i, bool on)
{
    const uint8_t mask = static_cast<uint8_t>(1u << (i & 7u));
    bits[i >> 3] = static_cast<uint8_t>(on ? bits[i >> 3] | mask : bits[i >> 3] & ~mask);
}

// Depth-first walk over every node reachable from the root. A node is
// checked once ("done" nodes shared by several parents are not walked
// again); a child on the current path is a loop. The path is at most one
// node per 6 bytes of the section: a deeper one overlaps itself and is
// refused with the other malformed trees.
Check walkTree(syEnv *env, syResItem *item, uint32_t size, uint8_t *done, uint8_t *onPath, uint16_t *pathNode,
               uint16_t *pathNext, uint16_t *pathCount, uint32_t cap)
{
    Shape shape{};
    Check c = nodeShape(env, item, size, 0, &shape);
    if (c != Check::Valid)
        return c;
    uint32_t depth = 1;
    pathNode[0] = 0;
    pathNext[0] = 0;
    pathCount[0] = static_cast<uint16_t>(shape.children);
    setBit(onPath, 0, true);
    while (depth > 0) {
        const uint32_t top = depth - 1;
        const uint32_t node = pathNode[top];
        if (pathNext[top] >= pathCount[top]) {
            setBit(onPath, node, false);
            setBit(done, node, true);
            --depth;
            continue;
        }
        const uint32_t k = pathNext[top]++;
        uint32_t child = 0;
        if (syRes_ReadU16At(env, item, node + SY_BREAK_TABLE_OFFSET + 2u * k, &child) == 0)
            return Check::ReadFailed;
        if (child == 0)
            continue;
        if (static_cast<uint64_t>(child) + SY_BREAK_NODE_BYTES > size)
            return Check::Malformed;
        if (bitAt(onPath, child))
            return Check::Malformed;
        if (bitAt(done, child))
            continue;
        c = nodeShape(env, item, size, child, &shape);
        if (c != Check::Valid)
            return c;
        if (depth >= cap)
            return Check::Malformed;
        pathNode[depth] = static_cast<uint16_t>(child);
        pathNext[depth] = 0;
        pathCount[depth] = static_cast<uint16_t>(shape.children);
        setBit(onPath, child, true);
        ++depth;
    }
    return Check::Valid;
}

Check checkTree(syEnv *env, syResItem *item, uint32_t size)
{
    if (size < SY_BREAK_NODE_BYTES)
        return Check::Malformed;
    const uint32_t positions = size < kMaxOffsets ? size : kMaxOffsets;
    const uint32_t bitmapBytes = (positions + 7u) / 8u;
    const uint32_t cap = nodeCapFor(size);
    // Two bitmaps, then the path's three u16 arrays.
    const uint32_t bytes = 2u * ((bitmapBytes + 1u) & ~1u) + 3u * 2u * cap;
    uint8_t *block = static_cast<uint8_t *>(syHeap_Alloc(env->arena, bytes));
    if (block == nullptr) {
        syEnv_Fail(env);
        return Check::ReadFailed;
    }
    const uint32_t mapBytes = (bitmapBytes + 1u) & ~1u;
    for (uint32_t i = 0; i < 2u * mapBytes; ++i)
        block[i] = 0;
    uint8_t *done = block;
    uint8_t *onPath = block + mapBytes;
    uint16_t *path = reinterpret_cast<uint16_t *>(block + 2u * mapBytes);
    const Check c = walkTree(env, item, size, done, onPath, path, path + cap, path + 2u * cap, cap);
    syHeap_Free(env->arena, block, bytes);
    return c;
}

// ---- Words of the run ----

struct Word {
    uint8_t start;
    uint8_t len;  // characters, as the word record gives them
    uint8_t end;  // next word's start (or the run's end)
};

struct Words {
    Word w[SY_CN_RUN_SLOTS];
    uint32_t count;
};

bool isWordStart(const syCnSlot &s)
{
    if (s.wordLen > 0)
        return true;
    return s.wordLen == 0 && (s.syl.script != SY_CN_SCRIPT_LATIN || s.syl.label == 2);
}

void collectWords(const syCnRun *run, uint32_t n, Words *words)
{
    words->count = 0;
    for (uint32_t p = 0; p < n; ++p) {
        const syCnSlot &s = run->slots[p];
        if (!isWordStart(s))
            continue;
        uint32_t len = s.wordLen > 0 ? static_cast<uint32_t>(s.wordLen) : 1u;
        if (len > n - p)
            len = n - p;
        Word &w = words->w[words->count++];
        w.start = static_cast<uint8_t>(p);
        w.len = static_cast<uint8_t>(len);
        w.end = static_cast<uint8_t>(n);
        if (words->count > 1)
            words->w[words->count - 2].end = static_cast<uint8_t>(p);
    }
}

// ---- Scoring ----

uint8_t tagOf(const syCnRun *run, const Word &w)
{
    const uint8_t tag = run->slots[w.start].syl.pos;
    return tag > 20 ? static_cast<uint8_t>(SY_CN_POS_NOUN) : tag;
}

uint8_t lenOf(const Word &w)
{
    return static_cast<uint8_t>(w.len > 7 ? 7 : w.len);
}

uint8_t toneAt(const syCnRun *run, uint32_t slot)
{
    return static_cast<uint8_t>(run->slots[slot].syl.tone & 0xFu);
}

// The 15 values of the boundary before word k (k >= 1).
void features(const syCnRun *run, const Words &words, uint32_t k, uint8_t f[SY_BREAK_FEATURES])
{
    for (uint32_t i = 0; i < SY_BREAK_FEATURES; ++i)
        f[i] = 0;
    const Word &w = words.w[k];
    const Word &before = words.w[k - 1];
    f[0] = tagOf(run, before);
    f[1] = lenOf(before);
    f[2] = toneAt(run, before.end - 1u);
    f[3] = run->slots[before.start].syl.label;
    if (k >= 2) {
        const Word &b2 = words.w[k - 2];
        f[4] = tagOf(run, b2);
        f[5] = lenOf(b2);
        f[6] = toneAt(run, b2.end - 1u);
        f[7] = run->slots[b2.start].syl.label;
    }
    f[8] = tagOf(run, w);
    f[9] = lenOf(w);
    f[10] = toneAt(run, w.start);
    if (k >= 3) {
        f[11] = tagOf(run, words.w[k - 3]);
        f[12] = lenOf(words.w[k - 3]);
    }
    if (k + 1 < words.count) {
        f[13] = tagOf(run, words.w[k + 1]);
        f[14] = lenOf(words.w[k + 1]);
    }
}

// The leaf the feature vector reaches: false with the status word 0 after a
// failed read. A walk that ends without a leaf leaves "never" (0xFFFF, 1).
bool walk(syEnv *env, const syCnBreak *brk, const uint8_t f[SY_BREAK_FEATURES], int32_t *score, int16_t *bonus)
{
    *score = static_cast<int32_t>(kScoreNever);
    *bonus = 1;
    uint32_t node = 0;
    for (uint32_t steps = 0; steps <= brk->nodeCap; ++steps) {
        uint32_t head = 0;
        if (syRes_ReadU16At(env, brk->tree, node, &head) == 0)
            return false;
        const uint32_t kind = head & 0xFFu;
        const uint32_t feature = head >> 8;
        if (kind == SY_BREAK_KIND_LEAF) {
            uint32_t s = 0, b = 0;
            if (syRes_ReadU16At(env, brk->tree, node + SY_BREAK_SCORE_OFFSET, &s) == 0 ||
                syRes_ReadU16At(env, brk->tree, node + SY_BREAK_BONUS_OFFSET, &b) == 0)
                return false;
            *score = static_cast<int32_t>(s);
            *bonus = b == 0 ? static_cast<int16_t>(1) : static_cast<int16_t>(static_cast<uint16_t>(b));
            return true;
        }
        if ((kind != SY_BREAK_KIND_TABLE && kind != SY_BREAK_KIND_THRESHOLD) || feature >= SY_BREAK_FEATURES)
            return true;
        const uint32_t v = f[feature];
        uint32_t at = node + SY_BREAK_TABLE_OFFSET + 2u * v;
        if (kind == SY_BREAK_KIND_THRESHOLD) {
            uint32_t word = 0;
            if (syRes_ReadU16At(env, brk->tree, node + SY_BREAK_THRESHOLD_OFFSET, &word) == 0)
                return false;
            at = node + (v > (word & 0xFFu) ? SY_BREAK_GREATER_OFFSET : SY_BREAK_TABLE_OFFSET);
        }
        uint32_t next = 0;
        if (syRes_ReadU16At(env, brk->tree, at, &next) == 0)
            return false;
        if (next == 0)
            return true;
        node = next;
    }
    return true;
}

bool afterUnit(uint16_t gbk)
{
    return gbk == SY_CN_CHAR_SHI || gbk == SY_CN_CHAR_BAI || gbk == SY_CN_CHAR_QIAN || gbk == SY_CN_CHAR_DIAN;
}

// score[0..n] and bonus[0..n]; positions inside words and the first word
// keep 0/0, the run's end gets bonus -1.
bool scoreRun(syEnv *env, const syCnBreak *brk, const syCnRun *run, uint32_t n, const Words &words, int32_t *score,
              int16_t *bonus)
{
    for (uint32_t p = 0; p <= n; ++p) {
        score[p] = 0;
        bonus[p] = 0;
    }
    for (uint32_t k = 1; k < words.count; ++k) {
        const uint32_t p = words.w[k].start;
        const syCnSlot &s = run->slots[p];
        if (s.syl.breakBefore < 2 || (s.flags & SY_CN_FLAG_USER_WORD) != 0) {
            score[p] = static_cast<int32_t>(kScoreNever);
            bonus[p] = 1;
        } else if (s.syl.breakBefore >= 4) {
            score[p] = 0;
            bonus[p] = -1;
        } else if (syCnChar_IsDigit(syCnRun_CharAt(run, p)) && afterUnit(syCnRun_CharAt(run, p - 1))) {
            score[p] = static_cast<int32_t>(kScoreNever);
            bonus[p] = 1;
        } else {
            uint8_t f[SY_BREAK_FEATURES];
            features(run, words, k, f);
            if (!walk(env, brk, f, &score[p], &bonus[p]))
                return false;
        }
    }
    bonus[n] = -1;
    return true;
}

// ---- Costs ----

constexpr int64_t kOutOfRange = SY_COSTS_OUT_OF_RANGE;
constexpr int64_t kPairExtra = 2000;
constexpr int64_t kTripleExtra = 5000;
constexpr int64_t kShortBreak = 6553500;   // a break inside a short stretch
constexpr int64_t kShortWhole = 6551500;   // a short stretch left whole
constexpr int64_t kEarlyLimit = 16001;     // early candidates score below this
constexpr int32_t kPruneScore = 20000;
constexpr int32_t kCutBackScore = 1540;
constexpr uint32_t kEndWindow = 16;
constexpr uint32_t kLastPart = 7;          // "near the stretch end": E - p <= 7

constexpr int64_t kDistanceWeight[kEndWindow] = {65535, 65535, 65535, 65535, 65535, 65535, 2116, 1000,
                                                 0,     0,     1000,  2116,  5846,  8576,  14692, 22844};

// A u16 of the cost tables, or the out-of-range cost without a read. false
// with the status word 0 after a failed read.
bool costAt(syEnv *env, const syCnBreak *brk, bool inRange, uint64_t at, int64_t *cost)
{
    if (!inRange) {
        *cost = kOutOfRange;
        return true;
    }
    uint32_t v = 0;
    if (syRes_ReadU16At(env, brk->costs, at, &v) == 0)
        return false;
    *cost = v;
    return true;
}

bool phraseCost(syEnv *env, const syCnBreak *brk, uint32_t n, int64_t *cost)
{
    return costAt(env, brk, n >= 1 && n <= SY_COSTS_PHRASE_COUNT, brk->phrase + 2ull * (n - 1u), cost);
}

bool sideOk(uint32_t a)
{
    return a >= 1 && a <= SY_COSTS_SIDE;
}

bool pairCost(syEnv *env, const syCnBreak *brk, uint32_t a, uint32_t b, int64_t *cost)
{
    const bool ok = sideOk(a) && sideOk(b);
    return costAt(env, brk, ok, ok ? brk->pair + 22ull * (a - 1u) + 2ull * (b - 1u) : 0, cost);
}

bool tripleCost(syEnv *env, const syCnBreak *brk, uint32_t a, uint32_t b, uint32_t c, int64_t *cost)
{
    const bool ok = sideOk(a) && sideOk(b) && sideOk(c);
    return costAt(env, brk, ok, ok ? brk->triple + 242ull * (a - 1u) + 22ull * (b - 1u) + 2ull * (c - 1u) : 0,
                  cost);
}

// ---- Cutting ----

struct Candidate {
    uint32_t pos;
    int32_t score;
    int32_t bonus;
};

struct Ranks {
    Candidate c[3];  // best, second, third
    uint32_t count;
};

void insertCandidate(Ranks *r, const Candidate &x)
{
    if (r->count == 0 || x.score < r->c[0].score) {
        r->c[2] = r->c[1];
        r->c[1] = r->c[0];
        r->c[0] = x;
    } else if (r->count < 2 || x.score < r->c[1].score) {
        r->c[2] = r->c[1];
        r->c[1] = x;
    } else if (r->count < 3 || x.score < r->c[2].score) {
        r->c[2] = x;
    } else {
        return;
    }
    if (r->count < 3)
        ++r->count;
}

// The stretch end for a stretch from start when more than 16 positions
// remain: among the word ends from the end of the word covering start + 5
// over the next 16 positions, the smallest distance weight plus score.
uint32_t stretchEnd(const Words &words, uint32_t n, uint32_t start, const int32_t *score, const int16_t *bonus)
{
    const uint32_t q = start + 5u;
    uint32_t c0 = n;
    for (uint32_t k = 0; k < words.count; ++k) {
        if (words.w[k].start > q) {
            c0 = words.w[k].start;
            break;
        }
    }
    const uint32_t last = c0 + (kEndWindow - 1u) < n ? c0 + (kEndWindow - 1u) : n;
    uint32_t end = c0;
    int64_t bestSum = -1;
    for (uint32_t p = c0; p <= last; ++p) {
        if (bonus[p] == 0)
            continue;
        const int64_t sum = kDistanceWeight[p - c0] + score[p];
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            end = p;
        }
    }
    return end;
}

// Chosen positions of one stretch: its inner breaks, then the end (unless
// cut back).
struct Choice {
    uint32_t pos[3];
    uint32_t count;
};

bool chooseShort(syEnv *env, const syCnBreak *brk, uint32_t start, uint32_t end, const Ranks &r, Choice *out)
{
    const uint32_t len = end - start;
    int64_t best = 0;
    if (!phraseCost(env, brk, len, &best))
        return false;
    best += start == 0 ? kShortBreak : kShortWhole;
    out->count = 0;
    int32_t chosen = -1;
    for (uint32_t i = 0; i < r.count && i < 2; ++i) {
        const Candidate &c = r.c[i];
        int64_t cost = 0;
        if (!pairCost(env, brk, c.pos - start, end - c.pos, &cost))
            return false;
        cost += kPairExtra + c.score - c.bonus + kShortBreak;
        if (cost < best) {
            best = cost;
            chosen = static_cast<int32_t>(i);
        }
    }
    if (chosen >= 0)
        out->pos[out->count++] = r.c[chosen].pos;
    out->pos[out->count++] = end;
    return true;
}

bool chooseLong(syEnv *env, const syCnBreak *brk, uint32_t start, uint32_t end, const Ranks &r,
                const int32_t *score, const int16_t *bonus, Choice *out)
{
    Candidate c[3];
    const uint32_t count = r.count;
    for (uint32_t i = 0; i < count; ++i)
        c[i] = r.c[i];
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t j = i; j > 0 && c[j].pos < c[j - 1].pos; --j) {
            const Candidate t = c[j];
            c[j] = c[j - 1];
            c[j - 1] = t;
        }
    int64_t base = score[end];
    for (uint32_t p = start + 1; p <= end; ++p)
        base += bonus[p];

    const uint32_t len = end - start;
    bool have = false;
    int64_t best = 0;
    uint32_t chosen[2] = {0, 0};
    uint32_t chosenCount = 0;
    auto consider = [&](int64_t cost, uint32_t k, uint32_t a, uint32_t b) {
        if (!have || cost < best) {
            have = true;
            best = cost;
            chosenCount = k;
            chosen[0] = a;
            chosen[1] = b;
        }
    };
    if (len < 15) {
        int64_t cost = 0;
        if (!phraseCost(env, brk, len, &cost))
            return false;
        consider(cost + base, 0, 0, 0);
    }
    for (uint32_t i = 0; i < count; ++i) {
        int64_t cost = 0;
        if (!pairCost(env, brk, c[i].pos - start, end - c[i].pos, &cost))
            return false;
        consider(cost + kPairExtra + base + c[i].score - c[i].bonus, 1, i, 0);
    }
    static const uint32_t kPairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto &pr : kPairs) {
        if (pr[1] >= count)
            continue;
        const Candidate &x = c[pr[0]];
        const Candidate &y = c[pr[1]];
        int64_t cost = 0;
        if (!tripleCost(env, brk, x.pos - start, y.pos - x.pos, end - y.pos, &cost))
            return false;
        consider(cost + kTripleExtra + base + x.score + y.score - x.bonus - y.bonus, 2, pr[0], pr[1]);
    }

    out->count = 0;
    for (uint32_t i = 0; i < chosenCount; ++i)
        out->pos[out->count++] = c[chosen[i]].pos;
    const bool cutBack =
        chosenCount == 2 && score[end] > kCutBackScore && c[chosen[1]].score < c[chosen[0]].score;
    if (!cutBack)
        out->pos[out->count++] = end;
    return true;
}

// Cuts the run and writes the chosen breaks. false with the status word 0
// after a failed read (breaks already written stay).
bool cutRun(syEnv *env, const syCnBreak *brk, syCnRun *run, uint32_t n, const Words &words, const int32_t *score,
            const int16_t *bonus)
{
    uint32_t start = 0;
    for (uint32_t round = 0; round < n && start < n; ++round) {
        const uint32_t end = n - start > kEndWindow ? stretchEnd(words, n, start, score, bonus) : n;

        Ranks r{};
        const uint32_t earlyLast = start + 4u < end - 1u ? start + 4u : end - 1u;
        for (uint32_t p = start + 1u; p <= earlyLast; ++p) {
            if (bonus[p] == 0 || score[p] >= kEarlyLimit)
                continue;
            if (r.count == 0 || score[p] < r.c[0].score) {
                r.c[0] = Candidate{p, score[p], bonus[p]};
                r.count = 1;
            }
        }
        for (uint32_t p = start + 5u; p < end; ++p)
            if (bonus[p] != 0)
                insertCandidate(&r, Candidate{p, score[p], bonus[p]});

        const uint32_t len = end - start;
        auto nearEnd = [&](uint32_t i) { return i < r.count && end - r.c[i].pos <= kLastPart; };
        if (!(nearEnd(0) && nearEnd(1))) {
            if (len < 15 && r.count == 3 && r.c[2].score > kPruneScore)
                r.count = 2;
            if (r.count >= 1 && !nearEnd(0) && len < 12 && r.count >= 2 && r.c[1].score > kPruneScore)
                r.count = 1;
        }

        Choice choice{};
        const bool ok = len < 12 || r.count < 2 ? chooseShort(env, brk, start, end, r, &choice)
                                                : chooseLong(env, brk, start, end, r, score, bonus, &choice);
        if (!ok)
            return false;
        for (uint32_t i = 0; i < choice.count; ++i) {
            const uint32_t p = choice.pos[i];
            if (p < n && (run->slots[p].flags & SY_CN_FLAG_BREAK_FIXED) == 0)
                run->slots[p].syl.breakBefore = 4;
        }
        start = choice.pos[choice.count - 1u];
    }
    return true;
}

bool usable(const syEnv *env, const syCnBreak *brk, const syCnRun *run)
{
    return syEnv_Ok(env) && brk != nullptr && run != nullptr && brk->tree != nullptr && brk->costs != nullptr;
}

}  // namespace

extern "C" {

int32_t syCnBreak_Init(syEnv *env, syCnBreak *brk, syResPackList *packs)
{
    return syCnBreak_InitChecked(env, brk, packs, 0);
}

int32_t syCnBreak_InitChecked(syEnv *env, syCnBreak *brk, syResPackList *packs, int32_t checked)
{
    if (brk == nullptr)
        return 0;
    brk->tree = nullptr;
    brk->costs = nullptr;
    brk->treeSize = 0;
    brk->costsSize = 0;
    brk->phrase = brk->pair = brk->triple = 0;
    brk->nodeCap = 0;
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr)
        return -1;
    syResItem *tree = syRes_Find(env, packs, &syId_ZhBreakTree);
    if (!syEnv_Ok(env))
        return 0;
    syResItem *costs = syRes_Find(env, packs, &syId_ZhLengthCosts);
    if (!syEnv_Ok(env) || tree == nullptr || costs == nullptr) {
        // Either missing: the module does nothing. Items go back newest first.
        syRes_FreeItem(env, costs);
        syRes_FreeItem(env, tree);
        return syEnv_Ok(env) ? -1 : 0;
    }

    const uint32_t treeSize = syRes_ItemSize(tree);
    const uint32_t costsSize = syRes_ItemSize(costs);
    uint32_t offsets[3] = {0, 0, 0};
    Check verdict = checkCosts(env, costs, costsSize, offsets);
    // Under the class's verdict the tree is not walked again; its root must
    // still fit.
    if (verdict == Check::Valid && checked == 0)
        verdict = checkTree(env, tree, treeSize);
    else if (verdict == Check::Valid && treeSize < SY_BREAK_NODE_BYTES)
        verdict = Check::Malformed;
    if (verdict != Check::Valid) {
        syRes_FreeItem(env, costs);
        syRes_FreeItem(env, tree);
        return 0;
    }
    brk->tree = tree;
    brk->costs = costs;
    brk->treeSize = treeSize;
    brk->costsSize = costsSize;
    brk->phrase = offsets[0];
    brk->pair = offsets[1];
    brk->triple = offsets[2];
    brk->nodeCap = nodeCapFor(treeSize);
    return -1;
}

void syCnBreak_Release(syEnv *env, syCnBreak *brk)
{
    // Runs whatever the status word says, so that the arena keeps its order.
    if (env == nullptr || brk == nullptr)
        return;
    if (brk->costs != nullptr)
        syRes_FreeItem(env, brk->costs);
    if (brk->tree != nullptr)
        syRes_FreeItem(env, brk->tree);
    brk->tree = nullptr;
    brk->costs = nullptr;
    brk->treeSize = brk->costsSize = 0;
    brk->phrase = brk->pair = brk->triple = 0;
    brk->nodeCap = 0;
}

int32_t syCnBreak_Score(syEnv *env, syCnBreak *brk, syCnRun *run, int32_t *score, int16_t *bonus)
{
    if (!syEnv_Ok(env))
        return 0;
    if (!usable(env, brk, run) || score == nullptr || bonus == nullptr)
        return -1;
    const uint32_t n = syCnRun_Slots(run);
    Words words;
    collectWords(run, n, &words);
    return scoreRun(env, brk, run, n, words, score, bonus) ? -1 : 0;
}

int32_t syCnBreak_Run(syEnv *env, syCnBreak *brk, syCnRun *run)
{
    if (!syEnv_Ok(env))
        return 0;
    if (!usable(env, brk, run))
        return -1;
    const uint32_t n = syCnRun_Slots(run);
    if (n < 2)
        return -1;
    Words words;
    collectWords(run, n, &words);
    int32_t score[SY_CN_RUN_SLOTS + 1];
    int16_t bonus[SY_CN_RUN_SLOTS + 1];
    if (!scoreRun(env, brk, run, n, words, score, bonus))
        return 0;
    return cutRun(env, brk, run, n, words, score, bonus) ? -1 : 0;
}

}  // extern "C"
