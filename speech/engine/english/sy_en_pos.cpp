// Part-of-speech tagging of an English sentence.
//
// Words whose class offers one tag take it at once. A word with two or more
// candidates starts a search over the words that follow: a second-order
// Viterbi search whose state is the pair (candidate of the previous word,
// candidate of the current word) and whose step cost is the cube byte of the
// three tags (the word two back, the previous word, the current word). The
// search ends at the first position where two single-candidate words follow
// each other: those two fix the path, and the back-pointers recover the
// ambiguous words in between. Past the sentence's end the words are the
// boundary (tag 0), so an ambiguous last word is weighed against the
// sentence edge.
//
// The back-pointer table of a position (one byte per state: the winning
// candidate of the word two back) comes from the utterance's scratch arena
// and its offset hangs on that word's record; the two positions past the
// sentence's end have no record and keep theirs here. Tables are needed only
// where the word two back is ambiguous.
#include "speech/engine/english/sy_en_pos.h"

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"

namespace {

constexpr uint32_t kSide = SY_POS_CUBE_TAGS;
constexpr uint32_t kCubeBytes = kSide * kSide * kSide;
// A state side holds at most this many candidates.
constexpr uint32_t kMaxStates = 8u;
static_assert(SY_EN_CLASS_MAX_TAGS <= kMaxStates, "a class's candidates fit a state side");
static_assert(SY_EN_TAG_COUNT == kSide, "the cube has a side per tag");

// Positions run from the first word to two past the last one.
constexpr int32_t kPositions = SY_EN_MAX_WORDS + 2;

// The boundary list: the words before and after the sentence.
const uint8_t kBoundary[1] = {SY_EN_TAG_NULL};

struct Candidates {
    const uint8_t *tags;
    uint32_t count;
};

// What the walk sees of the sentence: the classes the words came with (the
// tag bytes are overwritten as the walk goes) and the table offsets of the
// two positions past the end.
struct Sentence {
    int32_t words;
    uint8_t classes[SY_EN_MAX_WORDS];
    uint32_t edgeTables[2];
};

// The candidates of position k; class 0 (no candidates) counts as its one
// tag 0, like the boundary.
Candidates candidatesAt(const Sentence &s, int32_t k)
{
    if (k < 0 || k >= s.words)
        return {kBoundary, 1u};
    const syEnClass &row = syEnClasses[s.classes[k]];
    return {row.tags, row.count == 0 ? 1u : row.count};
}

uint32_t *tableSlot(syEnUtt *utt, Sentence &s, int32_t k)
{
    return k < s.words ? &utt->words[k].candidates : &s.edgeTables[k - s.words];
}

// The cube byte of (a, b, c). false with the status word 0 when the cube is
// missing, too short, or the read failed.
bool cubeAt(syEnv *env, const syEnPos *pos, uint32_t a, uint32_t b, uint32_t c, uint32_t *cost)
{
    if (!syEnv_Ok(env))
        return false;
    if (pos->item == nullptr || syRes_ItemSize(pos->item) < kCubeBytes) {
        syEnv_Fail(env);
        return false;
    }
    const uint64_t at = static_cast<uint64_t>(a) * kSide * kSide + b * kSide + c;
    if (syRes_SeekFor(env, pos->item, at, 1u) == 0)
        return false;
    const uint8_t value = syRes_ReadU8(env, pos->item);
    if (!syEnv_Ok(env))
        return false;
    *cost = value;
    return true;
}

enum class Outcome { Tagged, Failed, OutOfScratch };

// One search from the ambiguous word at first; *last = the position where
// it stopped (every word up to it is tagged on success).
Outcome search(syEnv *env, const syEnPos *pos, syEnUtt *utt, Sentence &s, int32_t first, int32_t *last)
{
    // cost[x][y]: the cheapest path whose last two words take candidates x
    // and y: before the step at k the words k-2 and k-1, after it k-1 and k.
    uint32_t cost[kMaxStates][kMaxStates];
    uint32_t next[kMaxStates][kMaxStates];
    // The two words before the first are unambiguous: one state, cost 0.
    cost[0][0] = 0;

    int32_t k = first;
    for (;; ++k) {
        const Candidates before = candidatesAt(s, k - 2);
        const Candidates prev = candidatesAt(s, k - 1);
        const Candidates cur = candidatesAt(s, k);
        uint8_t *table = nullptr;
        if (before.count > 1) {
            table = static_cast<uint8_t *>(syEnUtt_AllocTemp(utt, prev.count * cur.count));
            if (table == nullptr)
                return Outcome::OutOfScratch;
        }
        *tableSlot(utt, s, k) = syEnUtt_ScratchOffset(utt, table);
        for (uint32_t m = 0; m < prev.count; ++m) {
            for (uint32_t j = 0; j < cur.count; ++j) {
                uint32_t best = UINT32_MAX;
                uint8_t winner = 0;
                for (uint32_t i = 0; i < before.count; ++i) {
                    uint32_t step = 0;
                    if (!cubeAt(env, pos, before.tags[i], prev.tags[m], cur.tags[j], &step))
                        return Outcome::Failed;
                    // Strictly smaller only: on equal sums the earlier candidate stays.
                    const uint32_t sum = cost[i][m] + step;
                    if (sum < best) {
                        best = sum;
                        winner = static_cast<uint8_t>(i);
                    }
                }
                next[m][j] = best;
                if (table != nullptr)
                    table[m * cur.count + j] = winner;
            }
        }
        for (uint32_t m = 0; m < prev.count; ++m) {
            for (uint32_t j = 0; j < cur.count; ++j)
                cost[m][j] = next[m][j];
        }
        if (prev.count == 1 && cur.count == 1)
            break;
    }

    // Back-tracking: k - 1 and k have one candidate each; every earlier word
    // of the search takes the candidate its successors' pair points to.
    uint8_t choice[kPositions] = {};
    for (int32_t p = k; p - 2 >= first; --p) {
        const Candidates before = candidatesAt(s, p - 2);
        if (before.count < 2) {
            choice[p - 2] = 0;
            continue;
        }
        const Candidates cur = candidatesAt(s, p);
        const auto *table = static_cast<const uint8_t *>(syEnUtt_ScratchAt(utt, *tableSlot(utt, s, p)));
        const uint32_t cell = choice[p - 1] * cur.count + choice[p];
        // The tables were written by the loop above; an offset that does not
        // lead back into the arena would be a fault of this module.
        if (table == nullptr || syEnUtt_ScratchOffset(utt, table) + cell >= SY_EN_SCRATCH_BYTES) {
            syEnv_Fail(env);
            return Outcome::Failed;
        }
        choice[p - 2] = table[cell];
    }
    for (int32_t p = first; p <= k && p < s.words; ++p)
        utt->words[p].tag = candidatesAt(s, p).tags[choice[p]];
    *last = k;
    return Outcome::Tagged;
}

}  // namespace

extern "C" {

int32_t syEnPos_Init(syEnv *env, syEnPos *pos, syResPackList *packs)
{
    if (pos == nullptr) {
        syEnv_Fail(env);
        return 0;
    }
    pos->item = nullptr;
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr)
        return 1;
    pos->item = syRes_Find(env, packs, &syId_PosCube);
    return syEnv_Ok(env) ? 1 : 0;
}

void syEnPos_Release(syEnv *env, syEnPos *pos)
{
    if (env == nullptr || pos == nullptr)
        return;
    if (pos->item != nullptr)
        syRes_FreeItem(env, pos->item);
    pos->item = nullptr;
}

int32_t syEnPos_Run(syEnv *env, syEnPos *pos, syEnUtt *utt)
{
    if (!syEnv_Ok(env))
        return 0;
    if (pos == nullptr || utt == nullptr || utt->wordCount < 0 || utt->wordCount > SY_EN_MAX_WORDS) {
        syEnv_Fail(env);
        return 0;
    }
    Sentence s;
    s.words = utt->wordCount;
    s.edgeTables[0] = s.edgeTables[1] = SY_EN_NO_SCRATCH;
    for (int32_t k = 0; k < s.words; ++k) {
        if (utt->words[k].tag >= SY_EN_CLASS_COUNT) {
            syEnv_Fail(env);
            return 0;
        }
        s.classes[k] = utt->words[k].tag;
    }

    syEnUtt_ResetTemp(utt);
    for (int32_t k = 0; k < s.words;) {
        const Candidates own = candidatesAt(s, k);
        if (own.count < 2) {
            utt->words[k].tag = own.tags[0];
            ++k;
            continue;
        }
        int32_t last = k;
        const Outcome outcome = search(env, pos, utt, s, k, &last);
        syEnUtt_ResetTemp(utt);
        if (outcome == Outcome::Failed)
            return 0;
        if (outcome == Outcome::OutOfScratch) {
            // Given up for this sentence: the rest take their first candidate.
            for (int32_t r = k; r < s.words; ++r)
                utt->words[r].tag = candidatesAt(s, r).tags[0];
            return 0;
        }
        k = last + 1;
    }
    return 1;
}

}  // extern "C"
