/* English phrase-break prediction: boundary scores from the tree and the
 * word lists, then a walk that splits each stretch between existing breaks
 * into phrases whose lengths the cost tables like. */
#include "speech/engine/english/sy_en_break.h"

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"

// Must stay in ascending ASCII order, lower case, because the lookup is a binary search. The
// second value is the word's length, which the comparison relies on in place of the closing 0; the
// third marks the openers, before which a break is made cheaper.
const syEnFunctionWord syEnBreak_FunctionWords[SY_EN_FUNCTION_WORDS] = {
    {"a", 1, 0},          {"according", 9, 1},  {"after", 5, 1},      {"allowing", 8, 0},
    {"although", 8, 1},   {"amid", 4, 0},       {"among", 5, 0},      {"an", 2, 0},
    {"and", 3, 1},        {"as", 2, 0},         {"at", 2, 0},         {"because", 7, 1},
    {"begin", 5, 1},      {"bringing", 8, 0},   {"but", 3, 1},        {"causing", 7, 0},
    {"citing", 6, 1},     {"compared", 8, 1},   {"copyright", 9, 1},  {"depending", 9, 1},
    {"despite", 7, 1},    {"during", 6, 0},     {"enter", 5, 0},      {"even", 4, 0},
    {"every", 5, 0},      {"except", 6, 1},     {"for", 3, 0},        {"former", 6, 0},
    {"from", 4, 0},       {"he", 2, 1},         {"his", 3, 0},        {"how", 3, 1},
    {"i", 1, 1},          {"if", 2, 1},         {"in", 2, 0},         {"including", 9, 1},
    {"joining", 7, 1},    {"just", 4, 0},       {"let", 3, 0},        {"lots", 4, 0},
    {"mister", 6, 1},     {"my", 2, 0},         {"nearly", 6, 0},     {"nobody", 6, 1},
    {"none", 4, 0},       {"nor", 3, 1},        {"of", 2, 0},         {"on", 2, 0},
    {"or", 2, 0},         {"our", 3, 0},        {"per", 3, 0},        {"putting", 7, 0},
    {"referring", 9, 1},  {"reproduction", 12, 1}, {"several", 7, 0}, {"she", 3, 1},
    {"some", 4, 0},       {"supreme", 7, 0},    {"than", 4, 0},       {"thank", 5, 1},
    {"the", 3, 0},        {"they", 4, 1},       {"to", 2, 0},         {"turning", 7, 1},
    {"under", 5, 1},      {"unidentified", 12, 1}, {"unless", 6, 1},  {"unlike", 6, 0},
    {"until", 5, 0},      {"untitled", 8, 0},   {"vice", 4, 0},       {"we", 2, 1},
    {"what", 4, 1},       {"when", 4, 1},       {"whenever", 8, 1},   {"where", 5, 1},
    {"whereas", 7, 1},    {"whether", 7, 0},    {"which", 5, 1},      {"who", 3, 1},
    {"whoever", 7, 0},    {"whose", 5, 1},      {"with", 4, 1},       {"without", 7, 0},
    {"your", 4, 0},
};

// Indexed by phrase length in syllables, 0 to 16, with the optimum at 8 and 9. The walk looks up
// lengths from 3 to kLongSpan, so raising that constant requires more entries here.
const uint16_t syEnBreak_SpanPenalty[SY_EN_SPAN_PENALTIES] = {
    65535, 65535, 65535, 14692, 8576, 5846, 2116, 1000, 0, 0, 1000, 2116, 5846, 8576, 14692, 22844, 22895,
};

namespace {

constexpr int32_t kFirstReal = 3;      /* the first real syllable */
constexpr int32_t kTrailing = 3;       /* sentinel syllables after the last real one */
constexpr int32_t kLongSpan = 16;      /* longer spans are cut first */
constexpr int32_t kThreeWay = 12;      /* spans from here on may get two inner breaks */
constexpr int32_t kNear = 6;           /* "near the span's end" */
constexpr int32_t kSecondLimit = 12000;
constexpr int32_t kWholeLimit = 14;    /* a phrase this long still takes its length cost */
// Scores below this mark a strong break at the span's end. A tree verdict for a break with
// confidence 63 gives -16128 and passes, one with 62 gives -15872 and does not.
constexpr int32_t kFinalBreakHold = -16000;
// Starting price for a span too long to stay whole; it lies far above what a 16-bit table entry
// can hold, so that a split with an ordinary price replaces it.
constexpr int32_t kNoInnerCost = 6553500;
constexpr uint32_t kContextList = SY_EN_ENTRY_HAS_CONTEXT;
constexpr uint32_t kNotInList = 0x20000000u; /* bit 29 of a reference */
// The low 19 bits of a reference hold the word number; the flag bits above must be masked off
// before it is handed to the context test.
constexpr uint32_t kWordNumberMask = 0x7FFFFu;

int lowerAscii(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

/* Orders letters against a table word, ASCII case ignored. */
int compareWord(const char *letters, uint32_t length, const syEnFunctionWord &entry)
{
    // Compares the common part first. When that is equal the shorter word sorts first, so "when"
    // comes before "whenever", the same order the table has.
    const uint32_t n = length < entry.length ? length : entry.length;
    for (uint32_t i = 0; i < n; ++i) {
        const int a = lowerAscii(static_cast<unsigned char>(letters[i]));
        const int b = static_cast<unsigned char>(entry.word[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (length == entry.length)
        return 0;
    return length < entry.length ? -1 : 1;
}

/* A u16 of the section; false (status 0) when it cannot be read. */
bool tableValue(syEnv *env, const syEnBreak *brk, uint32_t offset, uint32_t index, int32_t *value)
{
    if (brk->item == nullptr) {
        syEnv_Fail(env);
        return false;
    }
    uint32_t v = 0;
    // The offset is widened to 64 bits before the index is added, so a large offset cannot wrap
    // round to the start of the item.
    if (syRes_ReadU16At(env, brk->item, static_cast<uint64_t>(offset) + 2u * index, &v) == 0)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

/* Whether a word's lexicon reference may stand in a context test: set,
 * not flagged by bit 29 and not negative. */
bool usableReference(uint32_t reference)
{
    return reference != 0 && (reference & kNotInList) == 0 && (reference & 0x80000000u) == 0;
}

// The cheapest plan found so far: its price and up to three break positions in rising order, where
// 0 means unused. The price is 64 bits wide so that sums of scores and table costs do not
// overflow.
struct Choice {
    int64_t cost;
    int32_t at[3];
};

void consider(Choice &choice, int64_t cost, int32_t a, int32_t b, int32_t c)
{
    // Strictly less, so on a tie the plan weighed first stays. The order of the calls is therefore
    // part of the result.
    if (cost < choice.cost) {
        choice.cost = cost;
        choice.at[0] = a;
        choice.at[1] = b;
        choice.at[2] = c;
    }
}

}  // namespace

// Halves the range until the word is found and returns its table index. The letters need no
// closing 0 and may be in capitals.
int32_t syEnBreak_FindFunctionWord(const char *letters, uint32_t length)
{
    if (letters == nullptr || length == 0)
        return -1;
    int32_t lo = 0;
    int32_t hi = SY_EN_FUNCTION_WORDS - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = compareWord(letters, length, syEnBreak_FunctionWords[mid]);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// Clears brk before anything can fail, so it is in a defined state on every return after the null
// test. The item is kept in brk even when a later step fails; Release is what frees it.
void syEnBreak_Init(syEnv *env, syEnBreak *brk, syResPackList *packs)
{
    if (brk == nullptr)
        return;
    *brk = syEnBreak{};
    if (!syEnv_Ok(env))
        return;
    brk->item = syRes_Find(env, packs, &syId_EnPhraseBreak);
    if (!syEnv_Ok(env) || brk->item == nullptr)
        return;
    const uint32_t size = syRes_ItemSize(brk->item);
    if (size < SY_COSTS_HEAD_BYTES + SY_COSTS_OFFSETS_BYTES ||
        syRes_SeekFor(env, brk->item, 0, SY_COSTS_HEAD_BYTES) == 0) {
        syEnv_Fail(env);
        return;
    }
    if (syRes_ReadBytes(env, brk->item, brk->head, SY_COSTS_HEAD_BYTES) == 0 || !syEnv_Ok(env))
        return;
    // Read straight after the head, continuing from where the previous read stopped, so these two
    // reads may not be swapped.
    uint32_t offsets[3] = {0, 0, 0};
    if (syRes_ReadU32s(env, brk->item, offsets, 3) == 0 || !syEnv_Ok(env))
        return;
    // In the same order as the offsets: single phrases, pairs, triples. Testing every table
    // against the item size here, with a 64-bit sum, means the cost functions only need to check
    // their lengths.
    const uint32_t bytes[3] = {SY_COSTS_PHRASE_BYTES, SY_COSTS_PAIR_BYTES, SY_COSTS_TRIPLE_BYTES};
    for (int i = 0; i < 3; ++i) {
        if (static_cast<uint64_t>(offsets[i]) + bytes[i] > size) {
            syEnv_Fail(env);
            return;
        }
    }
    brk->lengthOffset = offsets[0];
    brk->pairOffset = offsets[1];
    brk->trioOffset = offsets[2];
    syTree_Load(env, &brk->tree, packs, &syId_EnBreakTree);
}

void syEnBreak_Release(syEnv *env, syEnBreak *brk)
{
    if (brk == nullptr)
        return;
    // Tree and item are reset once freed so that no stale pointer remains. A null item also makes
    // Run return at once.
    syTree_Free(env, &brk->tree);
    brk->tree = syTree{};
    if (brk->item != nullptr)
        syRes_FreeItem(env, brk->item);
    brk->item = nullptr;
}

// Lengths count from 1, so length 1 is entry 0. A length outside the table is a normal answer, a
// price meant to lose, and does not put env into failure.
int32_t syEnBreak_LenCost(syEnv *env, const syEnBreak *brk, int32_t n)
{
    if (n < 1 || n > static_cast<int32_t>(SY_COSTS_PHRASE_COUNT))
        return SY_EN_BREAK_OUT_OF_RANGE;
    int32_t v = 0;
    if (!tableValue(env, brk, brk->lengthOffset, static_cast<uint32_t>(n - 1), &v))
        return SY_EN_BREAK_OUT_OF_RANGE;
    return v;
}

int32_t syEnBreak_PairCost(syEnv *env, const syEnBreak *brk, int32_t a, int32_t b)
{
    const int32_t side = static_cast<int32_t>(SY_COSTS_SIDE);
    if (a < 1 || a > side || b < 1 || b > side)
        return SY_EN_BREAK_OUT_OF_RANGE;
    int32_t v = 0;
    // The table is square, one row per first length: with side S, the lengths 2 and 3 are at index
    // S + 2. The fixed extra is the charge for having one more break.
    if (!tableValue(env, brk, brk->pairOffset, static_cast<uint32_t>((a - 1) * side + (b - 1)), &v))
        return SY_EN_BREAK_OUT_OF_RANGE;
    return v + SY_EN_BREAK_PAIR_EXTRA;
}

int32_t syEnBreak_TrioCost(syEnv *env, const syEnBreak *brk, int32_t a, int32_t b, int32_t c)
{
    const int32_t side = static_cast<int32_t>(SY_COSTS_SIDE);
    if (a < 1 || a > side || b < 1 || b > side || c < 1 || c > side)
        return SY_EN_BREAK_OUT_OF_RANGE;
    int32_t v = 0;
    // One S by S block per first length, then a row per second length: 2, 1, 3 is at index S * S +
    // 2.
    const uint32_t index = static_cast<uint32_t>((a - 1) * side * side + (b - 1) * side + (c - 1));
    if (!tableValue(env, brk, brk->trioOffset, index, &v))
        return SY_EN_BREAK_OUT_OF_RANGE;
    return v + SY_EN_BREAK_TRIO_EXTRA;
}

// Works on positions, where position p is the boundary before syllable p. Unused slots stay 0,
// which cannot be mistaken for a candidate because the search starts at k + 1.
void syEnBreak_Candidates(const int32_t *cost, int32_t positions, int32_t k, int32_t end, int32_t out[3])
{
    out[0] = out[1] = out[2] = 0;
    if (end > positions - 1)
        end = positions - 1;
    /* Close to the span's start only a position that favours a break (a
     * non-positive score) is kept, the lowest one. */
    const int32_t nearEnd = k + 5 < end ? k + 5 : end;
    int32_t p = k + 1;
    for (; p <= nearEnd; ++p) {
        if (cost[p] <= 0 && (out[0] == 0 || cost[p] < cost[out[0]]))
            out[0] = p;
    }
    /* Further on the three lowest scores up to the limit, best first. */
    for (; p < end; ++p) {
        const int32_t c = cost[p];
        if (c > SY_EN_BREAK_CANDIDATE_LIMIT)
            continue;
        // Keeps the three best sorted by inserting and shifting: scores 500, 200, 300 end as 200,
        // 300, 500. The position kept from the near part takes part as well, and equal scores
        // leave the earlier position ahead.
        if (out[0] == 0 || c < cost[out[0]]) {
            out[2] = out[1];
            out[1] = out[0];
            out[0] = p;
        } else if (out[1] == 0 || c < cost[out[1]]) {
            out[2] = out[1];
            out[1] = p;
        } else if (out[2] == 0 || c < cost[out[2]]) {
            out[2] = p;
        }
    }
    const int32_t span = end - k;
    // Both of the best lie within the last six syllables, so all candidates are kept and the
    // pruning below is passed over.
    if (out[0] != 0 && out[1] != 0 && end - out[0] <= kNear && end - out[1] <= kNear)
        return;
    // In a span of up to 11 syllables whose best position leaves at least 7 after it, a second one
    // scoring above 12000 is not worth weighing. With k 10 and end 21, a best at 13 leaves 8, so a
    // second at 13000 goes, and the third with it.
    if (out[0] != 0 && end - out[0] >= kNear + 1 && span <= 11 && out[1] != 0 && cost[out[1]] > kSecondLimit) {
        out[1] = out[2] = 0;
        return;
    }
    if (span <= kWholeLimit && out[2] != 0 && cost[out[2]] > kSecondLimit)
        out[2] = 0;
}

// Decides between no inner break and a single one. The result always closes with the span's end:
// either end alone, or the inner position followed by end.
void syEnBreak_Choose2(syEnv *env, const syEnBreak *brk, const int32_t *cost, int32_t k, int32_t end,
                       const int32_t cand[3], int32_t out[3])
{
    out[0] = end;
    out[1] = out[2] = 0;
    if (cand[0] == 0)
        return;
    // The whole phrase starts with a discount equal to the extra that PairCost adds, so a split
    // has to win by twice that amount before the table values and the score count.
    Choice choice{static_cast<int64_t>(syEnBreak_LenCost(env, brk, end - k)) - SY_EN_BREAK_PAIR_EXTRA, {end, 0, 0}};
    const int32_t c = cand[0];
    const int64_t atBest = static_cast<int64_t>(cost[c]) + syEnBreak_PairCost(env, brk, c - k, end - c);
    // The second candidate gets its chance only when the best one has already beaten the unsplit
    // phrase; otherwise the span stays whole. The third is not looked at here.
    if (atBest < choice.cost) {
        consider(choice, atBest, c, end, 0);
        const int32_t s = cand[1];
        if (s != 0)
            consider(choice, static_cast<int64_t>(cost[s]) + syEnBreak_PairCost(env, brk, s - k, end - s), s, end, 0);
    }
    for (int i = 0; i < 3; ++i)
        out[i] = choice.at[i];
}

void syEnBreak_Choose3(syEnv *env, const syEnBreak *brk, const int32_t *cost, int32_t k, int32_t end,
                       const int32_t cand[3], int32_t out[3])
{
    /* The candidates in position order; a missing third stays 0 at the end. */
    int32_t c[3] = {cand[0], cand[1], cand[2]};
    // Candidates arrive best first and without gaps, so the first 0 marks their end. Sorting only
    // the filled ones keeps the zeros at the back, and rising positions keep the phrase lengths
    // computed below positive.
    const int32_t filled = c[2] != 0 ? 3 : (c[1] != 0 ? 2 : (c[0] != 0 ? 1 : 0));
    for (int32_t i = 1; i < filled; ++i) {
        for (int32_t j = i; j > 0 && c[j] < c[j - 1]; --j) {
            const int32_t t = c[j];
            c[j] = c[j - 1];
            c[j - 1] = t;
        }
    }
    Choice choice{};
    // Up to 14 syllables the span may stay whole at its length cost. From 15 on it starts with the
    // prohibitive price and the best candidate as its only break, so it is split even if no other
    // plan is cheaper.
    if (end - k < 15)
        choice = Choice{syEnBreak_LenCost(env, brk, end - k), {end, 0, 0}};
    else
        choice = Choice{kNoInnerCost, {cand[0], 0, 0}};
    for (int32_t i = 0; i < 3 && c[i] != 0; ++i)
        consider(choice, static_cast<int64_t>(cost[c[i]]) + syEnBreak_PairCost(env, brk, c[i] - k, end - c[i]), c[i],
                 end, 0);
    // Each pair names the earlier position first. With k 3, end 18 and breaks at 8 and 13, the
    // triple looked up is 5, 5, 5.
    const int32_t pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto &pr : pairs) {
        const int32_t a = c[pr[0]];
        const int32_t b = c[pr[1]];
        if (a == 0 || b == 0)
            continue;
        consider(choice, static_cast<int64_t>(cost[a]) + syEnBreak_TrioCost(env, brk, a - k, b - a, end - b), a, b,
                 end);
    }
    if (cost[end] >= kFinalBreakHold) {
        /* The span's end is no strong break: a closing break that scores
         * worse than the one before it is dropped, and splits that end at
         * the last candidate are weighed instead. */
        if (choice.at[2] == end && cost[end] > cost[choice.at[1]])
            choice.at[2] = 0;
        // Finds the last candidate by position and how many stand before it: two if all three
        // slots are filled, otherwise one.
        int32_t last = c[2];
        int32_t singles = 2;
        if (last == 0) {
            last = c[1];
            singles = 1;
        }
        // These plans stop at the last candidate and leave the rest of the span to the walk's next
        // round. With k 3 and candidates 9, 13, 17, the distance 14 allows both the three-phrase
        // plan here (at least 12) and the single phrase below (at most 14).
        if (c[2] != 0 && c[2] - k >= kThreeWay)
            consider(choice,
                     static_cast<int64_t>(cost[c[1]]) + cost[c[0]] +
                         syEnBreak_TrioCost(env, brk, c[0] - k, c[1] - c[0], c[2] - c[1]),
                     c[0], c[1], c[2]);
        for (int32_t i = 0; i < singles && c[i] != 0; ++i)
            consider(choice, static_cast<int64_t>(cost[c[i]]) + syEnBreak_PairCost(env, brk, c[i] - k, last - c[i]),
                     c[i], last, 0);
        if (c[2] != 0 && last - k <= kWholeLimit)
            consider(choice, syEnBreak_LenCost(env, brk, c[2] - k), c[2], 0, 0);
    }
    for (int i = 0; i < 3; ++i)
        out[i] = choice.at[i];
}

namespace {

/* Syllables of prosodic word p, 0 outside the sentence's words. */
int32_t pwordLength(const syEnUtt *utt, int32_t p)
{
    // The range test lets callers ask for neighbours beyond either end and get 0. The start of
    // word p + 1 is read too, so pwordStarts needs a closing entry after the last word.
    if (p < 0 || p >= utt->pwordCount)
        return 0;
    return static_cast<int32_t>(utt->pwordStarts[p + 1]) - utt->pwordStarts[p];
}

void putWord(const syEnUtt *utt, int32_t w, uint8_t *at)
{
    at[0] = utt->words[w].syllables;
    at[1] = utt->words[w].tag;
    at[2] = utt->words[w].flags;
}

/* Part one: a score per boundary from the tree, -100,000 at breaks the
 * sentence has already. */
void scoreBoundaries(syEnv *env, syEnBreak *brk, const syEnUtt *utt, int32_t *cost, int32_t positions)
{
    const int32_t words = utt->wordCount;
    // Cursors for NextBoundary. The second starts at 1 because prosodic word 0 has no boundary
    // before it.
    int32_t i = 0;
    int32_t j = 1;
    syEnBreakBoundary b;
    while (syEnv_Ok(env) && syEnBreak_NextBoundary(utt, positions, &i, &j, &b) != 0) {
        if (b.existing != 0) {
            cost[b.position] = SY_EN_BREAK_EXISTING;
        } else {
            uint8_t confidence = 0;
            // Low scores favour a break. Class 1 is a vote for one: confidence 50 gives -12800,
            // and with any other class +12800.
            const uint32_t cls = syTree_Classify(env, &brk->tree, b.features, &confidence);
            cost[b.position] =
                cls == 1 ? -static_cast<int32_t>(confidence) * 256 : static_cast<int32_t>(confidence) * 256;
        }
    }
    // The sentence's end gets the neutral score 1. If the last word has no syllables, the end is
    // taken from the syllable count less the trailing sentinels.
    const syEnWord &last = utt->words[words - 1];
    const int32_t end = last.syllables != 0 ? last.firstSyllable + last.syllables : utt->syllableCount - kTrailing;
    if (end >= 0 && end < positions)
        cost[end] = 1;
}

/* Part two: function words keep their phrase going (and openers invite a
 * break before them); words their lexicon entries name as companions stay
 * with them. */
void adjustScores(syEnv *env, const syEnLex *lex, const syEnUtt *utt, const uint8_t *text, int32_t *cost,
                  int32_t positions)
{
    const int32_t words = utt->wordCount;
    if (words < 4)
        return;
    // Stops two words before the end because the context test looks at the two words that follow,
    // so the last two words cause no adjustment of their own.
    for (int32_t k = 0; k + 2 < words && syEnv_Ok(env); ++k) {
        const syEnWord &word = utt->words[k];
        if (word.syllables == 0)
            continue;
        const int32_t e = word.firstSyllable + word.syllables;
        if (e >= positions)
            continue;
        if (text != nullptr) {
            const int32_t fw =
                syEnBreak_FindFunctionWord(reinterpret_cast<const char *>(text) + word.text, word.letters);
            if (fw >= 0) {
                // The additions pile up: between "and" and "when" the position is first raised
                // because "and" is a function word, then lowered because "when" is an opener. The
                // first word has no boundary before it, hence k > 0.
                cost[e] += SY_EN_BREAK_FUNCTION;
                if (k > 0 && syEnBreak_FunctionWords[fw].opener != 0 && word.firstSyllable < positions)
                    cost[word.firstSyllable] -= SY_EN_BREAK_OPENER;
            }
        }
        if (lex == nullptr || (word.entry & kContextList) == 0)
            continue;
        const uint32_t next = utt->words[k + 1].entry;
        if (!usableReference(next))
            continue;
        const uint32_t after = utt->words[k + 2].entry;
        // With no usable second follower only the next word can be tested; 0 stands in for the
        // missing one.
        if (!usableReference(after)) {
            if (syEnLex_InContext(env, lex, word.entry, next & kWordNumberMask, 0) == 1)
                cost[e] += SY_EN_BREAK_FUNCTION;
            continue;
        }
        const int32_t found = syEnLex_InContext(env, lex, word.entry, next & kWordNumberMask, after & kWordNumberMask);
        // A result of 1 ties the word to its follower; 2 ties the follower to the word after it as
        // well, so the boundary behind the follower is raised too.
        if (found >= 1)
            cost[e] += SY_EN_BREAK_FUNCTION;
        const syEnWord &second = utt->words[k + 1];
        const int32_t e2 = second.firstSyllable + second.syllables;
        if (found == 2 && second.syllables != 0 && e2 < positions)
            cost[e2] += SY_EN_BREAK_FUNCTION;
    }
}

/* The first prosodic word that does not start before position k. */
int32_t pwordFrom(const syEnUtt *utt, int32_t k)
{
    int32_t l = 0;
    while (l < utt->pwordCount && utt->pwordStarts[l] < k)
        ++l;
    return l;
}

/* Part three: the walk that chooses the breaks. */
void chooseBreaks(syEnv *env, const syEnBreak *brk, syEnUtt *utt, const int32_t *cost, int32_t positions)
{
    const int32_t syllables = utt->syllableCount;
    const int32_t realEnd = syllables - kTrailing;
    int32_t k = kFirstReal;
    while (k < syllables - kTrailing && syEnv_Ok(env)) {
        if (utt->syllables[k].breakAfter >= SY_EN_BREAK_PHRASE) {
            ++k;
            continue;
        }
        const int32_t l = pwordFrom(utt, k);
        // m stops at the syllable that carries the break, or at the last real one. From k 3 with a
        // break after syllable 12, u is 10 and end is 13.
        int32_t m = k;
        while (m < realEnd - 1 && utt->syllables[m].breakAfter < SY_EN_BREAK_PHRASE)
            ++m;
        int32_t u = m + 1 - k;
        if (u > kLongSpan) {
            /* Too long to weigh as a whole: cut it at the prosodic-word
             * start whose phrase length and score are cheapest together. */
            int64_t best = SY_EN_BREAK_OUT_OF_RANGE;
            // Fallback if no prosodic-word start fits: the length of the word at l, which may be 0
            // and is then raised to 1 further down.
            int32_t chosen = pwordLength(utt, l);
            // Leaves at least six syllables for the next round: 18 syllables are cut at 12 at the
            // latest, 22 or more at 16. That also keeps d inside the penalty table.
            const int32_t limit = u - 6 < kLongSpan ? u - 6 : kLongSpan;
            for (int32_t p = l; p <= utt->pwordCount; ++p) {
                const int32_t d = static_cast<int32_t>(utt->pwordStarts[p]) - k;
                if (d > limit)
                    break;
                if (d < 3)
                    continue;
                const int64_t total = static_cast<int64_t>(syEnBreak_SpanPenalty[d]) + cost[k + d];
                if (total < best) {
                    best = total;
                    chosen = d;
                }
            }
            u = chosen;
        }
        if (u < 1)
            u = 1;
        const int32_t end = k + u;
        if (end >= positions)
            break;
        int32_t cand[3];
        syEnBreak_Candidates(cost, positions, k, end, cand);
        int32_t chosen[3];
        // Two inner breaks need at least 12 syllables and two candidates; everything else goes to
        // the simpler choice.
        if (u < kThreeWay || cand[1] == 0)
            syEnBreak_Choose2(env, brk, cost, k, end, cand, chosen);
        else
            syEnBreak_Choose3(env, brk, cost, k, end, cand, chosen);
        // Costs read after a failure mean nothing, so the round ends before a break is written.
        if (!syEnv_Ok(env))
            return;
        int32_t next = k + 1;
        for (int i = 0; i < 3 && chosen[i] != 0; ++i) {
            const int32_t p = chosen[i];
            if (p <= 0 || p > realEnd)
                break;
            // A break at position p is stored on the syllable before it: positions 9 and 15 mark
            // syllables 8 and 14, and the walk resumes at 15. Breaks already stronger than 3 are
            // left as they are.
            if (utt->syllables[p - 1].breakAfter <= 3)
                utt->syllables[p - 1].breakAfter = SY_EN_BREAK_PHRASE;
            next = p;
        }
        // Moves on by at least one syllable, so the loop ends even when no break was placed.
        k = next > k ? next : k + 1;
    }
}

}  // namespace

// Steps through the word ends that coincide with, or pass, the start of the next prosodic word.
// Word and pword are the caller's cursors, 0 and 1 at the beginning, and may not be changed
// between calls. The sentence's last word yields no boundary.
int32_t syEnBreak_NextBoundary(const syEnUtt *utt, int32_t positions, int32_t *word, int32_t *pword,
                               syEnBreakBoundary *out)
{
    if (utt == nullptr || word == nullptr || pword == nullptr || out == nullptr)
        return 0;
    if (utt->pwordCount < 1 || utt->pwordCount >= SY_EN_MAX_PWORDS)
        return 0;
    const int32_t words = utt->wordCount < SY_EN_MAX_WORDS ? utt->wordCount : SY_EN_MAX_WORDS;
    const int32_t pwords = utt->pwordCount;
    if (positions > SY_EN_MAX_SYLLABLES + 1)
        positions = SY_EN_MAX_SYLLABLES + 1;
    const int32_t j = *pword;
    for (int32_t i = *word < 0 ? 0 : *word; i + 1 < words; ++i) {
        const syEnWord &w = utt->words[i];
        if (w.syllables == 0)
            continue;
        const int32_t e = w.firstSyllable + w.syllables;
        if (j < 1 || j > pwords)
            break;
        // The word ends inside the current prosodic word, so no boundary lies here.
        if (e < utt->pwordStarts[j])
            continue;
        if (e >= positions)
            break;
        *out = syEnBreakBoundary{};
        out->word = i;
        out->position = e;
        // For an existing break the features stay zero; the caller gives it a fixed score without
        // asking the tree.
        if (utt->syllables[e - 1].breakAfter > 3) {
            out->existing = 1;
        } else {
            // Bytes 0 to 14 hold five words of three bytes: this one, the previous, the next, two
            // back, two ahead. Bytes 15 to 18 hold prosodic-word lengths: the one ending here, the
            // next, the one before, the one after next. Neighbours that do not exist stay 0 from
            // the reset above. The tree reads the bytes by position, so the layout is fixed.
            uint8_t *f = out->features;
            putWord(utt, i, f);
            if (i >= 1)
                putWord(utt, i - 1, f + 3);
            putWord(utt, i + 1, f + 6);
            if (i >= 2)
                putWord(utt, i - 2, f + 9);
            if (i < words - 2)
                putWord(utt, i + 2, f + 12);
            f[15] = static_cast<uint8_t>(pwordLength(utt, j - 1));
            f[16] = static_cast<uint8_t>(pwordLength(utt, j));
            if (j >= 2)
                f[17] = static_cast<uint8_t>(pwordLength(utt, j - 2));
            if (j < utt->pwordCount - 1)
                f[18] = static_cast<uint8_t>(pwordLength(utt, j + 1));
        }
        *word = i + 1;
        *pword = j + 1;
        return 1;
    }
    *word = words;
    // The word cursor was set to the end, so a further call with the same cursors also returns 0.
    return 0;
}

void syEnBreak_Run(syEnv *env, syEnBreak *brk, const syEnLex *lex, syEnUtt *utt, const uint8_t *text)
{
    if (!syEnv_Ok(env) || brk == nullptr || utt == nullptr || brk->item == nullptr)
        return;
    const int32_t words = utt->wordCount;
    const int32_t syllables = utt->syllableCount;
    if (words < 2 || words > SY_EN_MAX_WORDS || syllables <= 2 * kTrailing || syllables > SY_EN_MAX_SYLLABLES)
        return;
    if (utt->pwordCount < 1 || utt->pwordCount >= SY_EN_MAX_PWORDS)
        return;
    // Every word with syllables has to lie between the sentinels. The later steps index the scores
    // and the syllable before a boundary from these numbers without testing for negative values.
    for (int32_t w = 0; w < words; ++w) {
        const syEnWord &word = utt->words[w];
        if (word.syllables == 0)
            continue;
        if (word.firstSyllable < kFirstReal || word.firstSyllable + word.syllables > syllables - kTrailing)
            return;
    }
    // One more than the syllables, since the position after the last one counts too.
    const int32_t positions = syllables + 1;
    auto *cost = static_cast<int32_t *>(syEnUtt_AllocTemp(utt, static_cast<uint32_t>(positions) * 4u));
    if (cost == nullptr)
        return;
    // Positions that are no word boundary in the tree's sense keep this value unless the word
    // lists adjust them.
    for (int32_t p = 0; p < positions; ++p)
        cost[p] = SY_EN_BREAK_UNSCORED;
    // The order is fixed: the tree assigns scores, the word lists add to them, and the walk reads
    // the sums. After a failure the remaining steps are skipped, but the temporary memory is still
    // reset, and cost may not be used after that.
    scoreBoundaries(env, brk, utt, cost, positions);
    if (syEnv_Ok(env))
        adjustScores(env, lex, utt, text, cost, positions);
    if (syEnv_Ok(env))
        chooseBreaks(env, brk, utt, cost, positions);
    syEnUtt_ResetTemp(utt);
}
