// Part-of-speech tagging of a flushed run.
//
// The pos-bigrams section is read once at open: the tag-to-index table (the
// pairs over the default index; the first pair listed for a tag wins) and the
// 14 x 14 cost matrix go into the module record, so a run reads nothing from
// the pack except the lexicon's candidates and flags.
//
// A run is tagged by a first-order search over its words: a path costs the
// tag-pair costs from the sentence edge to the sentence edge plus 307 per
// rank step of every chosen candidate (the candidate's position in the
// entry's part-of-speech string). Equal sums keep the earlier candidate. The
// character 得 as a one-character word right after a verb takes its auxiliary
// tag: that predecessor's sum minus 10,000 is taken as soon as it is met.
// The bonus outweighs cost differences below 10,000 less the rank steps, not
// more: cost tables keep their cells well below that.
#include "speech/engine/chinese/sy_cn_pos.h"

#include <cstring>

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_run.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_res.h"

namespace {

constexpr uint32_t kSide = SY_BIGRAM_MATRIX_SIDE;
constexpr uint32_t kMaxCandidates = SY_CN_LEX_MAX_POS;
constexpr int32_t kRankWeight = 307;      // cost of one rank step
constexpr int32_t kAuxiliaryBonus = 10000; // 得 after a verb
constexpr uint16_t kDe = 0xB5C3u;          // 得
constexpr uint8_t kTagAuxiliary = 12u;     // "u"
constexpr uint8_t kTagVerb = 13u;          // "v"
constexpr uint8_t kLastTag = 20u;          // codes 1..20 are tags

static_assert(SY_BIGRAM_MATRIX_BYTES == kSide * kSide * 2u, "cost matrix of u16 cells");
static_assert(kMaxCandidates <= 8u, "back-pointers are kept per candidate in a byte row of 8");

struct Lattice {
    uint32_t words = 0;
    uint8_t first[SY_CN_RUN_SLOTS];
    uint8_t length[SY_CN_RUN_SLOTS];
    uint8_t count[SY_CN_RUN_SLOTS];
    uint8_t tag[SY_CN_RUN_SLOTS][kMaxCandidates];
    uint8_t back[SY_CN_RUN_SLOTS][kMaxCandidates];
};

int32_t pairCost(const syCnPos *pos, uint8_t earlier, uint8_t later)
{
    const uint32_t row = pos->index[earlier];
    const uint32_t col = pos->index[later];
    if (row >= kSide || col >= kSide)
        return static_cast<int32_t>(SY_BIGRAM_NO_COST);
    return pos->cost[row * kSide + col];
}

// The one tag of a word without lexicon candidates: what segmentation left,
// the default for nothing or a code outside the tags.
uint8_t ownTag(uint8_t pos)
{
    return pos == 0 || pos > kLastTag ? static_cast<uint8_t>(SY_CN_POS_NOUN) : pos;
}

// Gathers the words and their candidates. 0 when a lexicon read failed.
int32_t gather(syEnv *env, const syCnPipe *pipe, const syCnRun *run, Lattice *lat)
{
    const uint32_t slots = syCnRun_Slots(run);
    lat->words = 0;
    for (uint32_t s = 0; s < slots;) {
        const syCnSlot &slot = run->slots[s];
        uint32_t len = slot.wordLen > 0 ? static_cast<uint32_t>(slot.wordLen) : 1u;
        if (len > slots - s)
            len = slots - s;
        const uint32_t k = lat->words++;
        lat->first[k] = static_cast<uint8_t>(s);
        lat->length[k] = static_cast<uint8_t>(len);
        if (slot.lexRef != 0 && pipe->lex.item != nullptr) {
            syCnPosCodes codes;
            if (syCnLex_PosCodes(env, &pipe->lex, slot.lexRef, &codes) == 0 || !syEnv_Ok(env))
                return 0;
            uint32_t n = codes.count < kMaxCandidates ? codes.count : kMaxCandidates;
            for (uint32_t i = 0; i < n; ++i)
                lat->tag[k][i] = ownTag(codes.codes[i]);
            if (n == 0) {
                lat->tag[k][0] = static_cast<uint8_t>(SY_CN_POS_NOUN);
                n = 1;
            }
            lat->count[k] = static_cast<uint8_t>(n);
        } else {
            lat->tag[k][0] = ownTag(slot.syl.pos);
            lat->count[k] = 1;
        }
        s += len;
    }
    return -1;
}

// 得 standing alone as a word.
bool isLoneDe(const syCnRun *run, const Lattice *lat, uint32_t k)
{
    return lat->length[k] == 1 && syCnRun_CharAt(run, lat->first[k]) == kDe;
}

// The search; answers the chosen candidate of every word in choice.
void search(const syCnPos *pos, const syCnRun *run, Lattice *lat, uint8_t *choice)
{
    int32_t acc[kMaxCandidates];
    int32_t next[kMaxCandidates];
    for (uint32_t l = 0; l < lat->count[0]; ++l) {
        acc[l] = static_cast<int32_t>(l) * kRankWeight + pairCost(pos, SY_BIGRAM_BOUNDARY, lat->tag[0][l]);
        lat->back[0][l] = 0;
    }
    for (uint32_t k = 1; k < lat->words; ++k) {
        const bool de = isLoneDe(run, lat, k);
        for (uint32_t l = 0; l < lat->count[k]; ++l) {
            const uint8_t later = lat->tag[k][l];
            int32_t best = 0;
            uint8_t from = 0;
            bool any = false;
            for (uint32_t i = 0; i < lat->count[k - 1]; ++i) {
                const uint8_t earlier = lat->tag[k - 1][i];
                const int32_t sum = acc[i] + pairCost(pos, earlier, later);
                if (de && later == kTagAuxiliary && earlier == kTagVerb) {
                    best = sum - kAuxiliaryBonus;
                    from = static_cast<uint8_t>(i);
                    any = true;
                    break;
                }
                if (!any || sum < best) {
                    best = sum;
                    from = static_cast<uint8_t>(i);
                    any = true;
                }
            }
            next[l] = best + static_cast<int32_t>(l) * kRankWeight;
            lat->back[k][l] = from;
        }
        std::memcpy(acc, next, sizeof acc);
    }
    const uint32_t last = lat->words - 1;
    uint8_t pick = 0;
    int32_t best = 0;
    for (uint32_t l = 0; l < lat->count[last]; ++l) {
        const int32_t total = acc[l] + pairCost(pos, lat->tag[last][l], SY_BIGRAM_BOUNDARY);
        if (l == 0 || total < best) {
            best = total;
            pick = static_cast<uint8_t>(l);
        }
    }
    for (uint32_t k = last + 1; k-- > 0;) {
        choice[k] = pick;
        pick = lat->back[k][pick];
    }
}

}  // namespace

extern "C" {

int32_t syCnPos_Init(syEnv *env, syCnPos *pos, syResPackList *packs)
{
    if (pos == nullptr)
        return 0;
    pos->item = nullptr;
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr)
        return -1;
    syResItem *item = syRes_Find(env, packs, &syId_PosBigrams);
    if (item == nullptr)
        return syEnv_Ok(env) ? -1 : 0;

    const uint32_t size = syRes_ItemSize(item);
    uint8_t head[2] = {0, 0};
    uint8_t pairs[2 * 255];
    bool valid = size >= SY_BIGRAM_PAIRS_OFFSET && syRes_Seek(item, SY_BIGRAM_DEFAULT_OFFSET) != 0 &&
                 syRes_ReadBytes(env, item, head, sizeof head) != 0;
    const uint32_t n = head[SY_BIGRAM_COUNT_OFFSET];
    valid = valid && static_cast<uint64_t>(SY_BIGRAM_PAIRS_OFFSET) + 2u * n + SY_BIGRAM_MATRIX_BYTES <= size;
    valid = valid && (n == 0 || syRes_ReadBytes(env, item, pairs, 2u * n) != 0);
    valid = valid && syRes_ReadU16s(env, item, pos->cost, kSide * kSide) != 0;
    if (!valid || !syEnv_Ok(env)) {
        syRes_FreeItem(env, item);
        return 0;
    }
    std::memset(pos->index, head[SY_BIGRAM_DEFAULT_OFFSET], sizeof pos->index);
    // Last to first, so that the first pair listed for a tag stays.
    for (uint32_t i = n; i-- > 0;)
        pos->index[pairs[2 * i]] = pairs[2 * i + 1];
    pos->item = item;
    return -1;
}

void syCnPos_Release(syEnv *env, syCnPos *pos)
{
    // Runs whatever the status word says, so that the arena keeps its order.
    if (env == nullptr || pos == nullptr)
        return;
    if (pos->item != nullptr)
        syRes_FreeItem(env, pos->item);
    pos->item = nullptr;
}

int32_t syCnPos_Run(syEnv *env, syCnPipe *pipe, syCnRun *run)
{
    if (!syEnv_Ok(env))
        return 0;
    if (pipe == nullptr || run == nullptr || pipe->pos.item == nullptr || syCnRun_Slots(run) == 0)
        return -1;
    Lattice lat;
    if (gather(env, pipe, run, &lat) == 0)
        return 0;
    uint8_t choice[SY_CN_RUN_SLOTS];
    search(&pipe->pos, run, &lat, choice);
    for (uint32_t k = 0; k < lat.words; ++k) {
        const uint8_t tag = lat.tag[k][choice[k]];
        const uint32_t first = lat.first[k];
        for (uint32_t s = first; s < first + lat.length[k]; ++s)
            run->slots[s].syl.pos = tag;
        if (tag != kTagVerb || lat.length[k] < 2)
            continue;
        syCnSlot &head = run->slots[first];
        if (syCnLex_IsFlagged(env, &pipe->lex, head.lexRef) == 1)
            head.flags = static_cast<uint16_t>(head.flags | SY_CN_FLAG_FLAGGED_VERB);
        if (!syEnv_Ok(env))
            return 0;
    }
    return -1;
}

}  // extern "C"
