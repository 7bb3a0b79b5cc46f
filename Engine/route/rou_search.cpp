/*
 * Bidirectional hierarchical search (see rou_search.h).
 *
 * Per leg: for every level and every unfinished rule variant, seed both
 * fronts (level 0: from the candidates; above: from the up links saved on
 * the level below), run the level loop, and either finish the variant on a
 * meet or climb. Then assemble each variant's path: the forward half
 * reversed onto the backward half, upper links replaced by their level-0
 * runs.
 */
#include "Engine/route/rou_search.h"

#include <cstring>
#include <new>

namespace {

// ---- Named constants --------------------------------------------------------

// Level-climbing table, by level (0, 1).
struct ClimbRow {
    int32_t upLinksA;        // up links needed for rule A
    uint32_t distanceA;      // 0.1 m, rule A
    uint32_t distanceB;      // 0.1 m, rule B
    int32_t upLinksB;        // up links needed for rule B
    uint32_t margin;         // added to both fronts' reach against the leg length
    int32_t threshold;       // expansions for rule B and for leaving the suspended state
    int32_t thresholdRule3;  // the same under the shortest rule
};
constexpr ClimbRow kClimb[2] = {
    {500, 50000, 100000, 10, 50000, 2000, 2500},
    {400, 150000, 600000, 10, 100000, 3000, 3000},
};
constexpr int32_t kRuleAExpansions = 2000;      // rule A: the front expanded more than this
constexpr int32_t kResumeTogether = 11999;      // suspended -> armed: both fronts together beyond this
constexpr uint32_t kTooCloseDistance = 200;     // 0.1 m: a meet or direct join at or below is too close
constexpr uint32_t kSameRoadTooClose = 20;      // m: start and end on one link at or below
constexpr uint32_t kDirectJoinMaxCost = 999999; // a queued end link this cheap joins directly
constexpr int32_t kDrainPops = 1000;            // draining: pops before skipping
constexpr int32_t kDrainExpansions = 10000;     // ... once both fronts expanded this many together
constexpr int32_t kTimedForbidExpansions = 500; // a timed restriction is refused beyond this many expansions
constexpr uint32_t kProgressPasses = 200;       // progress callback after this many passes
constexpr uint32_t kClass0SeedPenalty = 50000;  // forward seed against the candidate's side on a class-0 link
constexpr uint32_t kCorridorMeshes = 400;       // level-2 corridor: meshes per front
constexpr int32_t kMaxRelated = 256;            // related links handled at one node
constexpr uint32_t kPathFromUpper = 0x200u;     // while assembling: made from an upper link's down links
constexpr uint32_t kPathLengthUnit = 16;        // path element length unit, 0.1 m
constexpr uint32_t kLengthBitsMax = 0xFFFFFu;   // bits 12-31

static_assert(sizeof(tagVMUPLINKRECORD) <= ROU_UPLINK_RECORD_SIZE, "up-link records come from the up-link pool");

enum PrepareResult { kSkip = 0, kExpand = 1, kEnd = 2 };
enum MeetResult { kNoMeet = 0, kMet = 1 };
enum SeedResult { kSeedFail = -1, kSeedSearch = 0, kSeedDone = 1 };

// One rule variant of the leg being searched.
struct LegVariant {
    int32_t rule = 0;
    tagVMLEGPOINT start{};
    bool done = false;
    bool failed = false;
    tagVMUPLISTS up{};
    tagVMPATHELEMENT *fwd = nullptr;
    tagVMPATHELEMENT *bwd = nullptr;
    uint32_t cost = 0;
    uint32_t distance = 0;
    int32_t traffic = 0;
};

// The pass being searched: level, variant and its up-link lists.
struct Pass {
    int32_t level = 0;
    int32_t variant = 0;
    tagVMUPLISTS *up = nullptr;
};


bool sameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID &&
           a.unObjectID == b.unObjectID;
}

void memFail(tagVMROUHANDLE *h)
{
    h->bMemFailed = 1;
    h->nResult = ROU_RES_NO_PATH;
}

uint32_t satAdd(uint32_t a, uint32_t b) { return rou_CostAdd(a, b); }

uint32_t roadType(const tagROULARC &arc) { return arc.u8RoadType & 0x0Fu; }

// Partial length of a link from a point (metres from its start) to the far
// end in the direction of search.
uint32_t partLength(const tagROULARC &arc, uint32_t position, bool towardsEnd)
{
    const uint64_t at = static_cast<uint64_t>(position) * 10u;
    const uint32_t len = arc.unLength;
    if (towardsEnd) return at >= len ? 0u : len - static_cast<uint32_t>(at);
    return at >= len ? len : static_cast<uint32_t>(at);
}

bool sideAllows(const tagROULARC &arc, uint32_t side)
{
    if (side == ROU_SIDE_EITHER) return (arc.u8Byte3 & ROULF_PASSAGE_MASK) != 0;
    return rou_PassageAllows(&arc, side) != 0;
}

// Prices a link (no previous element when prev is null) whose avoid-state
// byte and that of the previous link are known.
uint32_t priceStepAvoid(tagVMROUHANDLE *h, int32_t level, const tagROULARC *arc, const tagGVAEOBJECTID &link,
                        uint32_t sense, const tagVMDJELEMENT *prev, const tagROULARC *prevArc, uint32_t angle,
                        uint32_t turnFlags, int32_t turnValue, uint8_t avoid, uint8_t prevAvoid,
                        uint32_t *resultFlags, uint32_t *run)
{
    tagVMCOSTCONTEXT ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.nLevel = level;
    ctx.pArc = arc;
    ctx.stLink = link;
    ctx.pPrev = prev;
    ctx.pPrevArc = prevArc;
    ctx.unAngle = angle;
    ctx.unTurnFlags = turnFlags;
    ctx.nTurnValue = turnValue;
    ctx.unSense = sense;
    ctx.u8AvoidState = avoid;
    if (prev != nullptr) ctx.u8PrevAvoidState = prevAvoid;
    const uint32_t cost = h->pfnCost ? h->pfnCost(&h->stCost, &ctx) : rou_GetCostB(&h->stCost, &ctx);
    if (resultFlags) *resultFlags = ctx.unResultFlags;
    if (run) *run = ctx.unRun;
    return cost;
}

// Prices a link (no previous element when prev is null).
uint32_t priceStep(tagVMROUHANDLE *h, int32_t level, const tagROULARC *arc, const tagGVAEOBJECTID &link,
                   uint32_t sense, const tagVMDJELEMENT *prev, const tagROULARC *prevArc, uint32_t angle,
                   uint32_t turnFlags, int32_t turnValue, uint32_t *resultFlags, uint32_t *run)
{
    const uint8_t avoid = roul_GetLinkAvoidState(h->pData, &link);
    const uint8_t prevAvoid = prev != nullptr ? roul_GetLinkAvoidState(h->pData, &prev->link) : 0;
    return priceStepAvoid(h, level, arc, link, sense, prev, prevArc, angle, turnFlags, turnValue, avoid, prevAvoid,
                          resultFlags, run);
}

tagVMPATHELEMENT *newPath(tagVMROUHANDLE *h, const tagGVAEOBJECTID &link, uint32_t flags, tagVMPATHELEMENT *next)
{
    auto *pe = static_cast<tagVMPATHELEMENT *>(mem_GetNewElement(&h->stMem.pathPool));
    if (pe == nullptr) {
        memFail(h);
        return nullptr;
    }
    pe->link = link;
    pe->flags = flags;
    pe->next = next;
    return pe;
}

uint32_t lengthBits(uint32_t length)
{
    uint32_t units = length / kPathLengthUnit;
    if (units > kLengthBitsMax) units = kLengthBitsMax;
    return units << ROU_PATH_LENGTH_SHIFT;
}

// Path element of a settled element.
tagVMPATHELEMENT *makePathElement(tagVMROUHANDLE *h, const tagVMDJELEMENT *e, int32_t level)
{
    uint32_t flags = (e->sense & ROU_PATH_FLAG_SENSE) | (e->flags & ROU_PATH_FLAG_ELEMENT_MASK);
    if (level == 0) flags |= lengthBits(e->length);
    return newPath(h, e->link, flags, e->path);
}

tagVMDJELEMENT *newElement(tagVMROUHANDLE *h)
{
    auto *e = static_cast<tagVMDJELEMENT *>(mem_GetNewElement(&h->stMem.elementPool));
    if (e == nullptr) memFail(h);
    return e;
}

// rou_InsertDJLink: queue an element and mark its link reached (through the
// link's state byte when the caller holds it).
bool insertDJLink(tagVMROUHANDLE *h, tagVMDJELEMENT *e, uint8_t *stateByte = nullptr)
{
    if (rou_DjInsert(&h->stMem.queues[e->direction], e) != 0) {
        mem_DeleteElement(&h->stMem.elementPool, e);
        memFail(h);
        return false;
    }
    const uint8_t reached = ROU_SS_BIT(e->direction, e->sense, 0);
    if (stateByte != nullptr) {
        *stateByte = static_cast<uint8_t>(*stateByte | reached);
        return true;
    }
    const uint8_t state = roul_GetLinkSearchState(h->pData, &e->link);
    roul_SetLinkSearchState(h->pData, &e->link, static_cast<uint8_t>(state | reached));
    return true;
}

uint16_t elementFlags(const tagROULARC &arc, int32_t turnValue, uint32_t resultFlags, uint32_t length)
{
    uint32_t f = (roadType(arc) << ROU_DJ_FLAG_ROAD_TYPE_SHIFT) & ROU_DJ_FLAG_ROAD_TYPE_MASK;
    if (turnValue != 0) f |= ROU_DJ_FLAG_TURN_VALUE;
    if (resultFlags != 0) f |= ROU_DJ_FLAG_VIOLATION;
    if (arc.u8Byte3 & ROULF_TOLL) f |= ROU_DJ_FLAG_TOLL;
    if (length == 0) f |= ROU_DJ_FLAG_NO_LENGTH;
    return static_cast<uint16_t>(f);
}

// ---- Labels of the links reached ------------------------------------------------
//
// Each front keeps, for every link and sense it reached in the pass, its
// cheapest element. A link reached by one front that the other has reached
// too is a meet at once, priced as the settled meet is; with meets judged
// where the fronts first touch, the level ends as soon as the two fronts'
// last keys together reach the best meet: every cheaper path would have to
// run through a link both fronts reached, and each such link was judged
// when the second front reached it. (Searches that collect several meets
// for alternatives keep to the settled meets alone.)
class ReachLabels {
public:
    struct Label {
        uint32_t stamp;
        tagVMDJELEMENT e;
    };

    // A new pass: every label forgotten.
    void newPass()
    {
        if (++pass_ == 0) {
            for (uint32_t i = 0; i < capacity_; ++i) slots_[i].stamp = 0;
            pass_ = 1;
        }
        used_ = 0;
        lastPop_[0] = lastPop_[1] = 0;
        usable_ = slots_ != nullptr || grow();
    }
    bool usable() const { return usable_; }
    void popped(int32_t d, uint32_t cost) { lastPop_[d] = cost; }
    uint32_t lastPop(int32_t d) const { return lastPop_[d]; }

    // The label of (link, d, sense), null when none this pass.
    const Label *find(const tagGVAEOBJECTID &link, int32_t d, uint32_t sense) const
    {
        if (!usable_) return nullptr;
        for (uint32_t i = hash(link, d, sense) & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
            const Label &l = slots_[i];
            if (l.stamp != pass_) return nullptr;
            if (same(l.e, link, d, sense)) return &l;
        }
    }
    // Keeps e when it is the cheapest of its link, direction and sense.
    void offer(const tagVMDJELEMENT &e)
    {
        if (!usable_) return;
        if ((used_ + 1) * 2 > capacity_ && !grow()) {
            usable_ = false;
            return;
        }
        const uint32_t sense = e.sense & 1u;
        for (uint32_t i = hash(e.link, e.direction, sense) & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
            Label &l = slots_[i];
            if (l.stamp != pass_) {
                l.stamp = pass_;
                l.e = e;
                ++used_;
                return;
            }
            if (same(l.e, e.link, e.direction, sense)) {
                if (e.cost < l.e.cost) l.e = e;
                return;
            }
        }
    }
    ~ReachLabels() { delete[] slots_; }

private:
    static uint32_t hash(const tagGVAEOBJECTID &l, int32_t d, uint32_t sense)
    {
        uint64_t h = (static_cast<uint64_t>(l.unMeshID) << 32 | l.unObjectID) * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<uint64_t>(l.u8LayerID) << 16 | l.u16AdareaID) * 0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<uint64_t>(d * 2 + static_cast<int32_t>(sense)) * 0x165667B19E3779F9ull;
        return static_cast<uint32_t>(h >> 29);
    }
    static bool same(const tagVMDJELEMENT &e, const tagGVAEOBJECTID &link, int32_t d, uint32_t sense)
    {
        return e.direction == d && (e.sense & 1u) == sense && sameId(e.link, link);
    }
    bool grow()
    {
        const uint32_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
        Label *slots = new (std::nothrow) Label[capacity];
        if (slots == nullptr) return false;
        for (uint32_t i = 0; i < capacity; ++i) slots[i].stamp = 0;
        Label *old = slots_;
        const uint32_t oldCapacity = capacity_;
        slots_ = slots;
        capacity_ = capacity;
        used_ = 0;
        for (uint32_t i = 0; i < oldCapacity; ++i)
            if (old[i].stamp == pass_) offer(old[i].e);
        delete[] old;
        return true;
    }
    static constexpr uint32_t kFirstCapacity = 1u << 14;
    Label *slots_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t pass_ = 1;
    uint32_t lastPop_[2] = {0, 0};
    bool usable_ = false;
};

ReachLabels *reachLabels(tagVMROUHANDLE *h)
{
    if (h->pReach == nullptr) {
        auto *labels = new (std::nothrow) ReachLabels();
        if (labels == nullptr) return nullptr;
        h->pReach = labels;
    }
    return static_cast<ReachLabels *>(h->pReach);
}

// Whether this search judges meets where the fronts first touch.
bool meetsOnReach(const tagVMROUHANDLE *h)
{
    return h->bMultiRoute == 0 && h->pReach != nullptr && static_cast<const ReachLabels *>(h->pReach)->usable();
}

// ---- Meet test ---------------------------------------------------------------

// The cost and length of the path through the link of e and o, elements of
// the two fronts on the same link and sense: both sums, less what the link
// itself counts twice. false when the two do not cover the link between
// them (or it has no arc record).
bool priceMeet(tagVMROUHANDLE *h, const Pass &p, const tagVMDJELEMENT &e, const tagVMDJELEMENT &o, uint32_t *cost,
               uint32_t *dist)
{
    tagVMARCINFO info;
    tagROULARC arc;
    if (!rou_ReadArc(h, &e.link, &info, &arc)) return false;
    const uint32_t kCost = priceStep(h, p.level, &arc, e.link, e.sense & 1u, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
    if (static_cast<uint64_t>(e.length) + o.length < arc.unLength) return false;
    const uint32_t sum = satAdd(e.cost, o.cost);
    uint32_t c = sum > kCost ? sum - kCost : 0u;
    if (p.level == 0 && arc.usRoadNumber != 0 && arc.usRoadNumber != h->usStartRoad &&
        arc.usRoadNumber != h->usDestRoad && c > ROU_PEN_ROAD_NUMBER && c != ROU_COST_MAX) {
        c -= ROU_PEN_ROAD_NUMBER;
    }
    const uint64_t dsum = static_cast<uint64_t>(e.distance) + o.distance;
    *cost = c;
    *dist = dsum > arc.unLength ? static_cast<uint32_t>(dsum - arc.unLength) : 0u;
    return true;
}

// A meet of the given cost becomes the best when it is cheaper.
void takeMeet(tagVMROUHANDLE *h, const Pass &p, uint32_t cost, uint32_t dist, tagVMPATHELEMENT *fwd,
              tagVMPATHELEMENT *bwd)
{
    if (!h->bMeet || cost < h->unBestCost) {
        h->bMeet = 1;
        h->unBestCost = cost;
        h->unBestDistance = dist;
        h->apHead[0][p.variant] = fwd;
        h->apHead[1][p.variant] = bwd;
    }
}

// The path element that ends with element e's link (an element that
// covers no length shares its parent's).
tagVMPATHELEMENT *pathOf(tagVMROUHANDLE *h, const tagVMDJELEMENT &e, int32_t level)
{
    tagVMPATHELEMENT *pe = e.path;
    if (!(e.flags & ROU_DJ_FLAG_NO_LENGTH) || pe == nullptr) pe = makePathElement(h, &e, level);
    return pe;
}

// Element e has just reached its link (whose search-state byte is state):
// it is kept as the front's label of the link, and where the other front
// has reached the link in the same sense the two make a meet.
void reachMeet(tagVMROUHANDLE *h, const Pass &p, const tagVMDJELEMENT &e, uint8_t state)
{
    if (!meetsOnReach(h) || (p.level == 0 && e.sense == ROU_DJ_SENSE_NO_ARC)) return;
    ReachLabels *labels = static_cast<ReachLabels *>(h->pReach);
    labels->offer(e);
    const uint32_t sense = e.sense & 1u;
    if ((state & ROU_SS_BIT(1 - e.direction, sense, 0)) == 0) return;
    const ReachLabels::Label *o = labels->find(e.link, 1 - e.direction, sense);
    if (o == nullptr) return;
    uint32_t cost = 0, dist = 0;
    if (!priceMeet(h, p, e, o->e, &cost, &dist)) return;
    if (h->bMeet && cost >= h->unBestCost) return;
    const tagVMDJELEMENT other = o->e;
    tagVMPATHELEMENT *mine = pathOf(h, e, p.level);
    tagVMPATHELEMENT *theirs = pathOf(h, other, p.level);
    if (mine == nullptr || theirs == nullptr) return;
    takeMeet(h, p, cost, dist, e.direction == 0 ? mine : theirs, e.direction == 0 ? theirs : mine);
}

// rou_JudgeSrchEnd (stateByte: the link's search-state byte when the caller
// holds it).
int32_t judgeSrchEnd(tagVMROUHANDLE *h, const Pass &p, const tagVMDJELEMENT *e, tagVMPATHELEMENT *pe,
                     const uint8_t *stateByte = nullptr)
{
    const int32_t d = e->direction;
    const int32_t o = 1 - d;
    const uint32_t s = e->sense & 1u;
    const uint8_t state = stateByte != nullptr ? *stateByte : roul_GetLinkSearchState(h->pData, &e->link);
    tagVMCANDENTRY entry;
    if (state & ROU_SS_BIT(o, s, 1)) {
        int32_t found = -1;
        for (int32_t i = 0; i < h->anCand[o]; ++i) {
            const tagVMCANDENTRY &c = h->astCand[o][i];
            if (sameId(c.stElement.link, e->link) && (c.stElement.sense & 1u) == s) {
                found = i;
                break;
            }
        }
        if (found < 0) return kNoMeet;
        entry = h->astCand[o][found];
        h->astCand[o][found] = h->astCand[o][h->anCand[o] - 1];
        --h->anCand[o];
    } else {
        if (state & ROU_SS_BIT(o, s, 0)) {
            if (h->anCand[d] < ROU_CAND_LIST_SIZE) {
                h->astCand[d][h->anCand[d]].stElement = *e;
                h->astCand[d][h->anCand[d]].pPath = pe;
                ++h->anCand[d];
            }
            h->nClimbState = 0;
        }
        return kNoMeet;
    }
    uint32_t cost = 0, dist = 0;
    if (!priceMeet(h, p, *e, entry.stElement, &cost, &dist)) return kMet;
    tagVMPATHELEMENT *fwd = d == 0 ? pe : entry.pPath;
    tagVMPATHELEMENT *bwd = d == 0 ? entry.pPath : pe;
    if (h->bMultiRoute && h->nMeetRecords < ROU_MEET_RECORDS) {
        tagVMMEETRECORD &m = h->astMeet[h->nMeetRecords++];
        m.unCost = cost;
        m.unDistance = dist;
        m.pForward = fwd;
        m.pBackward = bwd;
    }
    takeMeet(h, p, cost, dist, fwd, bwd);
    ++h->nMeets;
    return kMet;
}

// ---- Expansion ---------------------------------------------------------------

void saveUpLink(tagVMROUHANDLE *h, const Pass &p, const tagVMDJELEMENT *e)
{
    tagVMUPLINKINFO info;
    if (roul_GetUpLinkId(h->pData, &e->link, &info) != 1) return;
    auto *r = static_cast<tagVMUPLINKRECORD *>(mem_GetNewElement(&h->stMem.upLinkPool));
    if (r == nullptr) {
        memFail(h);
        return;
    }
    std::memset(r, 0, sizeof(*r));
    r->stUpLink = info.stUpLink;
    r->usPosition = info.usPosition;
    r->usDownCount = info.usDownCount;
    r->u8Direction = e->direction;
    r->u8Sense = e->sense;
    r->unCost = e->cost;
    r->unDistance = e->distance;
    r->unRun = e->run;
    r->pPath = h->pCurPath;
    // A link that covers no length shares its parent's path element; the
    // upper link's run is cut at the saved link, so the path must name it.
    if (r->pPath != nullptr && !sameId(r->pPath->link, e->link)) {
        r->pPath = makePathElement(h, e, p.level);
        if (r->pPath == nullptr) {
            mem_DeleteElement(&h->stMem.upLinkPool, r);
            return;
        }
    }
    const int32_t d = e->direction;
    r->pNext = p.up->apHead[d];
    p.up->apHead[d] = r;
    ++p.up->anCount[d];
}

// rou_StartSearch with rou_GetNodeLinkInfo, rou_CheckIsOK and rou_ScanNewRoad.
void startSearch(tagVMROUHANDLE *h, const Pass &p, const tagVMDJELEMENT *e)
{
    const int32_t level = p.level;
    const int32_t d = e->direction;
    const uint32_t s = e->sense & 1u;
    if (level < h->nLevels - 1 && !h->bMeet && h->nClimbState != 0) saveUpLink(h, p, e);
    if (h->bMemFailed) return;
    ++h->anExpand[d];
    tagVMARCINFO info;
    tagROULARC arcE;
    if (!rou_ReadArc(h, &e->link, &info, &arcE)) return;
    const bool farIsEnd = (d == 0 && s == 0) || (d == 1 && s == 1);
    const tagGVAEOBJECTID node = farIsEnd ? info.stEndNode : info.stStartNode;
    // The links at the node: from the node's memo, kept with its mesh, or
    // (a node the memo does not hold) as ids.
    const tagVMROULNODEMEMO *memo = roul_GetNodeMemo(h->pData, &node);
    tagGVAEOBJECTID related[kMaxRelated];
    uint8_t dirs[kMaxRelated];
    int32_t n = 0;
    if (memo != nullptr) {
        n = memo->usLinks;
    } else {
        const tagGVAEOBJECTID *ids = nullptr;
        const uint8_t *values = nullptr;
        n = roul_GetRelateLink(h->pData, &node, &ids, &values);
        if (n <= 0 || ids == nullptr || values == nullptr) return;
        if (n > kMaxRelated) n = kMaxRelated;
        std::memcpy(related, ids, sizeof(tagGVAEOBJECTID) * static_cast<size_t>(n));
        std::memcpy(dirs, values, static_cast<size_t>(n));
    }
    if (n <= 0) return;
    if (n > kMaxRelated) n = kMaxRelated;
    // What the memo tells of the node's lists: without limits the turn is
    // never refused, without turn values only the node flags count.
    const bool limits = memo == nullptr || (memo->u8Memo & ROUL_MEMO_LIMITS) != 0;
    const bool turns = memo == nullptr || (memo->u8Memo & ROUL_MEMO_TURNS) != 0;
    const bool specialE = (arcE.u8Kind & ROULF_KIND_SPECIAL_ONLY) != 0;
    const uint8_t avoidE = roul_GetLinkAvoidState(h->pData, &e->link);
    for (int32_t i = 0; i < n && !h->bMemFailed; ++i) {
        tagVMLINKREF ref;
        if (memo != nullptr) {
            const tagVMROULNODELINK &l = memo->pLinks[i];
            related[i] = {static_cast<uint8_t>(l.pMesh->unLevel), 0, node.u16AdareaID, l.pMesh->unMesh,
                          ROULF_ID(l.pMesh->u8SubKey, l.unLink)};
            dirs[i] = l.u8StartsHere;
        }
        const tagGVAEOBJECTID r = related[i];
        tagROULARC arcR;
        // rou_CheckIsOK.
        if ((memo != nullptr ? roul_GetNodeLinkRef(h->pData, &memo->pLinks[i], &ref)
                             : roul_GetLinkRef(h->pData, &r, &ref)) != 1) {
            continue;
        }
        roulf_DecodeArc(ref.pArc, &arcR);
        const bool twoWay = (arcR.u8Byte3 & ROULF_PASSAGE_MASK) == (ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST);
        if (sameId(r, e->link) && !twoWay) continue;
        if ((arcR.u8Kind & ROULF_KIND_SPECIAL_ONLY) && !specialE && h->stCost.nRule != ROU_RULE_SPECIAL) continue;
        uint32_t turnFlags = 0;
        if (level == 0 && arcR.usRoadNumber != 0 && arcR.usRoadNumber != h->usStartRoad &&
            arcR.usRoadNumber != h->usDestRoad) {
            turnFlags |= ROU_TURN_ROAD_NUMBER;
        }
        const tagGVAEOBJECTID &from = d == 0 ? e->link : r;
        const tagGVAEOBJECTID &to = d == 0 ? r : e->link;
        const int32_t limit = limits ? roul_CheckLimit(h->pData, &from, &to, &node) : ROUL_LIMIT_NONE;
        if (limit == ROUL_LIMIT_PROHIBITED) continue;  // prohibited
        if (limit == ROUL_LIMIT_TIMED) {          // restricted at the departure time
            if (e->distance > ROU_TIMED_FORBID_DISTANCE && h->anExpand[d] > kTimedForbidExpansions) continue;
            turnFlags |= ROU_TURN_TIMED;
        }
        // rou_ScanNewRoad.
        const bool startsHere = dirs[i] != 0;
        const uint32_t sense = d == 0 ? (startsHere ? 0u : 1u) : (startsHere ? 1u : 0u);
        if (!rou_PassageAllows(&arcR, sense)) continue;
        if (*ref.pSearchState & ROU_SS_BIT(d, sense, 1)) continue;
        const uint32_t angle = d == 0 ? rou_TurnAngle(&arcE, s, &arcR, sense) : rou_TurnAngle(&arcR, sense, &arcE, s);
        tagVMADDEDINFO added;
        std::memset(&added, 0, sizeof(added));
        added.stFrom = from;
        added.stTo = to;
        added.stNode = node;
        if (turns) roul_GetAddedInfo(h->pData, &added);
        else added.unNodeFlags = memo->u8NodeFlags;
        if (added.unNodeFlags & 0x1u) turnFlags |= ROU_TURN_NODE_FLAG1;
        if (added.unNodeFlags & 0x2u) turnFlags |= ROU_TURN_TOLL_STATION;
        uint32_t resultFlags = 0;
        uint32_t run = 0;
        uint32_t price = priceStepAvoid(h, level, &arcR, r, sense, e, &arcE, angle, turnFlags, added.nTurnValue,
                                        ref.u8AvoidState, avoidE, &resultFlags, &run);
        // A leg from a via does not turn back onto the via's link at its
        // next node (passing the via and turning round there): it goes on,
        // unless nothing else leads on.
        if (level == 0 && h->bViaStart && sameId(r, e->link) && sameId(r, h->stViaLink)) {
            price = satAdd(price, ROU_PEN_VIA_TURN_BACK);
        }
        tagVMDJELEMENT *ne = newElement(h);
        if (ne == nullptr) return;
        ne->link = r;
        ne->direction = static_cast<uint8_t>(d);
        ne->sense = static_cast<uint8_t>(sense);
        ne->flags = elementFlags(arcR, added.nTurnValue, resultFlags, arcR.unLength);
        ne->cost = satAdd(e->cost, price);
        ne->distance = satAdd(e->distance, arcR.unLength);
        ne->length = arcR.unLength;
        ne->path = h->pCurPath;
        ne->run = run;
        h->unPathFlags |= resultFlags;
        reachMeet(h, p, *ne, *ref.pSearchState);
        insertDJLink(h, ne, ref.pSearchState);
    }
}

// rou_PrepareSearch.
int32_t prepareSearch(tagVMROUHANDLE *h, const Pass &p, tagVMDJELEMENT *e)
{
    const int32_t level = p.level;
    const int32_t d = e->direction;
    const bool climbLevel = level < h->nLevels - 1 && level < 2;
    // 1. Climbing flags.
    if (!h->bMeet && climbLevel && h->nClimbState != 0) {
        const ClimbRow &row = kClimb[level];
        if (!h->abClimb[d]) {
            const int32_t ups = p.up->anCount[d];
            if ((ups >= row.upLinksA && e->distance > row.distanceA && h->anExpand[d] > kRuleAExpansions) ||
                (e->distance > row.distanceB && ups >= row.upLinksB && h->anExpand[d] > h->nThreshold)) {
                h->abClimb[d] = 1;
            }
        }
        if (h->abClimb[0] && h->abClimb[1] && h->nClimbState == 1) return kEnd;
    }
    // 2. Beyond the cheapest meet: this front's key alone, or both fronts'
    // last keys together where meets are judged as the fronts first touch.
    if (meetsOnReach(h)) {
        ReachLabels *labels = static_cast<ReachLabels *>(h->pReach);
        labels->popped(d, e->cost);
        if (h->bMeet && satAdd(e->cost, labels->lastPop(1 - d)) >= h->unBestCost) return kEnd;
    }
    if (h->bMeet && e->cost >= h->unBestCost) {
        h->abDone[d] = 1;
        h->nDirection = 1 - d;
        if (h->abDone[1 - d] || h->anCand[d] == 0) return kEnd;
        return kSkip;
    }
    // 3. Alternate.
    h->nDirection = 1 - d;
    if (e->distance > h->aunReach[d]) h->aunReach[d] = e->distance;
    // 4. Climbing state.
    if (climbLevel) {
        const ClimbRow &row = kClimb[level];
        if (h->nClimbState == 1) {
            const uint64_t reach = static_cast<uint64_t>(h->aunReach[0]) + h->aunReach[1] + row.margin;
            if (!h->bSnapshot && reach >= h->unLegLength) {
                h->nClimbState = 2;
                h->bSnapshot = 1;
                h->anSnapshot[0] = h->anExpand[0];
                h->anSnapshot[1] = h->anExpand[1];
            }
        } else if (h->nClimbState == 2) {
            const int32_t d0 = h->anExpand[0] - h->anSnapshot[0];
            const int32_t d1 = h->anExpand[1] - h->anSnapshot[1];
            if (d0 > h->nThreshold && d1 > h->nThreshold && d0 + d1 > kResumeTogether) h->nClimbState = 1;
        }
    }
    // 5. Settle.
    if (level == 0 && e->sense == ROU_DJ_SENSE_NO_ARC) return kSkip;
    uint8_t *stateByte = roul_GetLinkSearchStateByte(h->pData, &e->link);
    const uint8_t state = stateByte != nullptr ? *stateByte : 0;
    const uint8_t settled = ROU_SS_BIT(d, e->sense, 1);
    if (state & settled) return kSkip;
    if (stateByte != nullptr) *stateByte = static_cast<uint8_t>(state | settled);
    // 6. Path element.
    tagVMPATHELEMENT *pe = e->path;
    if (!(e->flags & ROU_DJ_FLAG_NO_LENGTH) || pe == nullptr) {
        pe = makePathElement(h, e, level);
        if (pe == nullptr) return kEnd;
    }
    h->pCurPath = pe;
    // 7. Meet test.
    if (judgeSrchEnd(h, p, e, pe, stateByte) == kMet) return h->nMeets >= ROU_MEET_CAP ? kEnd : kSkip;
    // 8. Draining.
    if (h->bDraining && ++h->nDrainCount > kDrainPops && h->anExpand[0] + h->anExpand[1] > kDrainExpansions)
        return kSkip;
    return kExpand;
}

// rou_DealRemainMeet.
void dealRemainMeet(tagVMROUHANDLE *h, const Pass &p)
{
    for (int32_t d = 0; d < ROU_DJ_QUEUES; ++d) {
        const int32_t o = 1 - d;
        while (h->anCand[o] > 0 && !h->bMemFailed) {
            tagVMDJELEMENT *e = rou_DjDeleteMin(&h->stMem.queues[d]);
            if (e == nullptr) break;
            if (h->bMeet && e->cost >= h->unBestCost) {
                mem_DeleteElement(&h->stMem.elementPool, e);
                break;
            }
            const uint8_t state = roul_GetLinkSearchState(h->pData, &e->link);
            const uint8_t settled = ROU_SS_BIT(d, e->sense, 1);
            if ((p.level == 0 && e->sense == ROU_DJ_SENSE_NO_ARC) || (state & settled)) {
                mem_DeleteElement(&h->stMem.elementPool, e);
                continue;
            }
            roul_SetLinkSearchState(h->pData, &e->link, static_cast<uint8_t>(state | settled));
            tagVMPATHELEMENT *pe = e->path;
            if (!(e->flags & ROU_DJ_FLAG_NO_LENGTH) || pe == nullptr) pe = makePathElement(h, e, p.level);
            if (pe != nullptr) {
                h->pCurPath = pe;
                judgeSrchEnd(h, p, e, pe);
            }
            mem_DeleteElement(&h->stMem.elementPool, e);
        }
    }
}

// rou_DJSearch: the main loop of one level.
void djSearch(tagVMROUHANDLE *h, const Pass &p)
{
    const int32_t level = p.level;
    h->nClimbState = 1;
    h->nMeets = 0;
    h->anCand[0] = h->anCand[1] = 0;
    h->bDraining = 0;
    h->nDrainCount = 0;
    h->abDone[0] = h->abDone[1] = 0;
    h->abClimb[0] = h->abClimb[1] = 0;
    h->bSnapshot = 0;
    h->nThreshold = level == 0 ? (h->stCost.nRule == ROU_RULE_SHORTEST ? kClimb[0].thresholdRule3 : kClimb[0].threshold)
                               : kClimb[1].threshold;
    bool drained = false;
    for (;;) {
        if (h->bMemFailed) return;
        if (h->pfnProgress != nullptr && ++h->unPops > kProgressPasses) {
            h->unPops = 1;
            if (h->pfnProgress(h->nProgress) == 1) {
                h->nResult = ROU_RES_ABORTED;
                h->bMeet = 0;
                p.up->apHead[0] = p.up->apHead[1] = nullptr;
                p.up->anCount[0] = p.up->anCount[1] = 0;
                return;
            }
        }
        int32_t d = h->nDirection;
        tagVMDJELEMENT *e = rou_DjDeleteMin(&h->stMem.queues[d]);
        if (e == nullptr) {
            if (h->anCand[0] == 0 && h->anCand[1] == 0) {
                // The front that ran dry first is the end that leads nowhere.
                if (level == 0 && !h->bMeet && h->nExhausted == 0) h->nExhausted = d + 1;
                break;
            }
            if (d == 0 && h->nResult != 0) h->nResult = ROU_RES_NO_PATH;
            d = 1 - d;
            h->nDirection = d;
            e = rou_DjDeleteMin(&h->stMem.queues[d]);
            if (e == nullptr) break;
            h->bDraining = 1;
        }
        if (level < ROU_COST_LEVELS) ++h->aunLevelPops[level];
        const int32_t r = prepareSearch(h, p, e);
        if (r == kExpand) startSearch(h, p, e);
        mem_DeleteElement(&h->stMem.elementPool, e);
        if (r == kEnd) break;
        if (h->nMeets >= ROU_MEET_CAP) {
            dealRemainMeet(h, p);
            drained = true;
            break;
        }
    }
    if (!drained && h->nMeets >= ROU_MEET_CAP) dealRemainMeet(h, p);
}

// ---- Seeding -----------------------------------------------------------------

// Whether candidate i of a leg's end seeds the search: first only the
// point's nearest links, then (tier 1, when they lead nowhere) every one.
bool seeds(const tagVMROUHANDLE *h, const tagVMLEGPOINT &pt, int32_t i)
{
    return h->nSeedTier > 0 || rou_IsNearestCandidate(pt.pCands, pt.nCount, i) != 0;
}

// Tier 1: what the gap between the point and a candidate's link costs, priced
// as that much of the link, so that a nearer link wins unless reaching it
// really costs more.
uint32_t gapCost(tagVMROUHANDLE *h, const tagVMCANDLINK &cand, const tagROULARC &arc, uint32_t sense)
{
    if (h->nSeedTier == 0 || cand.usDistance == 0) return 0;
    tagROULARC gap = arc;
    gap.unLength = static_cast<uint32_t>(cand.usDistance) * 10u;
    return priceStep(h, 0, &gap, cand.stLink, sense, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
}

// rou_GetDjHead: make, settle, meet-test and expand a seed.
bool getDjHead(tagVMROUHANDLE *h, const Pass &p, const tagVMCANDLINK &cand, const tagROULARC &arc, int32_t d,
               uint32_t sense, tagVMPATHELEMENT **seedPath)
{
    const bool towardsEnd = (d == 0 && sense == 0) || (d == 1 && sense == 1);
    const uint32_t length = partLength(arc, cand.unPosition, towardsEnd);
    tagROULARC part = arc;
    part.unLength = length;
    uint32_t resultFlags = 0;
    uint32_t cost = priceStep(h, 0, &part, cand.stLink, sense, nullptr, nullptr, 0, 0, 0, &resultFlags, nullptr);
    cost = satAdd(cost, gapCost(h, cand, arc, sense));
    if (d == 0 && cand.usSide != ROU_SIDE_EITHER && cand.usSide != sense && (arc.u8Class & 0x0Fu) == 0)
        cost = satAdd(cost, kClass0SeedPenalty);
    if (roul_GetLinkAvoidState(h->pData, &cand.stLink) & ROU_AVOID_LINK) resultFlags |= ROU_RESULT_AVOIDED_LINK;
    tagVMDJELEMENT *e = newElement(h);
    if (e == nullptr) return false;
    e->link = cand.stLink;
    e->direction = static_cast<uint8_t>(d);
    e->sense = static_cast<uint8_t>(sense);
    e->flags = static_cast<uint16_t>(elementFlags(arc, 0, resultFlags, 1));
    e->cost = cost;
    e->distance = length;
    e->length = length;
    e->path = nullptr;
    e->run = 0;
    h->unPathFlags |= resultFlags;
    const uint8_t state = roul_GetLinkSearchState(h->pData, &cand.stLink);
    roul_SetLinkSearchState(h->pData, &cand.stLink,
                            static_cast<uint8_t>(state | ROU_SS_BIT(d, sense, 0) | ROU_SS_BIT(d, sense, 1)));
    tagVMPATHELEMENT *pe = makePathElement(h, e, 0);
    if (pe == nullptr) {
        mem_DeleteElement(&h->stMem.elementPool, e);
        return false;
    }
    if (seedPath) *seedPath = pe;
    h->pCurPath = pe;
    reachMeet(h, p, *e, roul_GetLinkSearchState(h->pData, &e->link));
    if (judgeSrchEnd(h, p, e, pe) != kMet) startSearch(h, p, e);
    mem_DeleteElement(&h->stMem.elementPool, e);
    return !h->bMemFailed;
}

// rou_StartLinkMeetEndLink: the forward queue already holds the end link.
int32_t startLinkMeetEndLink(tagVMROUHANDLE *h, LegVariant &v, const tagVMCANDLINK &ec, const tagROULARC &arc)
{
    tagVMDJQUEUE *q = &h->stMem.queues[0];
    for (tagVMDJELEMENT *e = rou_FirstDj(q); e != nullptr; e = rou_NextDj(q)) {
        if (!sameId(e->link, ec.stLink) || e->cost > kDirectJoinMaxCost) continue;
        const uint32_t sense = e->sense & 1u;
        if (!rou_PassageAllows(&arc, sense)) continue;
        if (ec.usSide != ROU_SIDE_EITHER && ec.usSide != sense) continue;
        const uint32_t endPart = partLength(arc, ec.unPosition, sense == 1);
        const uint32_t before = e->distance > arc.unLength ? e->distance - arc.unLength : 0u;
        const uint32_t distance = satAdd(before, endPart);
        if (distance <= kTooCloseDistance) {
            h->nResult = ROU_RES_TOO_CLOSE;
            return kSeedFail;
        }
        tagVMDJELEMENT copy = *e;
        copy.length = endPart;
        tagVMPATHELEMENT *pe = makePathElement(h, &copy, 0);
        if (pe == nullptr) return kSeedFail;
        v.fwd = pe;
        v.bwd = nullptr;
        v.cost = e->cost;
        v.distance = distance;
        return kSeedDone;
    }
    return kSeedSearch;
}

// rou_JudgeShortDistMeet: seed both fronts on level 0 from the candidates of
// the seeding tier (the nearest links of each end, or every candidate).
int32_t judgeShortDistMeet(tagVMROUHANDLE *h, const Pass &p, LegVariant &v, const tagVMLEGPOINT *end)
{
    // The start's usable candidates and their arcs.
    struct StartSeed {
        const tagVMCANDLINK *cand;
        tagROULARC arc;
        uint32_t senses[2];
        int32_t nSenses;
    };
    StartSeed starts[ROU_MAX_CANDIDATES];
    int32_t nStarts = 0;
    bool noArc = false;
    for (int32_t i = 0; i < v.start.nCount && v.start.pCands != nullptr && nStarts < ROU_MAX_CANDIDATES; ++i) {
        if (!seeds(h, v.start, i)) continue;
        StartSeed &ss = starts[nStarts];
        ss.cand = &v.start.pCands[i];
        tagVMARCINFO info;
        if (!rou_ReadArc(h, &ss.cand->stLink, &info, &ss.arc)) {
            noArc = true;
            continue;
        }
        if (!sideAllows(ss.arc, ss.cand->usSide)) continue;
        ss.nSenses = 0;
        for (uint32_t s = 0; s < 2; ++s) {
            if ((ss.cand->usSide == ROU_SIDE_EITHER || ss.cand->usSide == s) && rou_PassageAllows(&ss.arc, s))
                ss.senses[ss.nSenses++] = s;
        }
        ++nStarts;
    }
    if (nStarts == 0) {
        if (noArc) h->nResult = ROU_RES_NO_PATH;
        else if (h->nExhausted == 0) h->nExhausted = 1;
        return kSeedFail;
    }
    h->usStartRoad = starts[0].arc.usRoadNumber;
    h->usDestRoad = 0;
    for (int32_t i = 0; i < end->nCount; ++i) {
        tagVMARCINFO info;
        tagROULARC a;
        if (seeds(h, *end, i) && rou_ReadArc(h, &end->pCands[i].stLink, &info, &a)) {
            h->usDestRoad = a.usRoadNumber;
            break;
        }
    }
    // rou_DealSameRoad: a start and an end candidate on one link, the end ahead.
    for (int32_t j = 0; j < nStarts; ++j) {
        const tagVMCANDLINK *sc = starts[j].cand;
        const tagROULARC &sArc = starts[j].arc;
        for (int32_t i = 0; i < end->nCount; ++i) {
            const tagVMCANDLINK &ec = end->pCands[i];
            if (!seeds(h, *end, i) || !sameId(ec.stLink, sc->stLink)) continue;
            for (int32_t k = 0; k < starts[j].nSenses; ++k) {
                const uint32_t s = starts[j].senses[k];
                if (ec.usSide != ROU_SIDE_EITHER && ec.usSide != s) continue;
                const bool ahead = s == 0 ? ec.unPosition >= sc->unPosition : ec.unPosition <= sc->unPosition;
                if (!ahead) continue;
                const uint32_t gap = s == 0 ? ec.unPosition - sc->unPosition : sc->unPosition - ec.unPosition;
                if (gap <= kSameRoadTooClose) {
                    h->nResult = ROU_RES_TOO_CLOSE;
                    return kSeedFail;
                }
                uint64_t len10 = static_cast<uint64_t>(gap) * 10u;
                if (len10 > sArc.unLength) len10 = sArc.unLength;
                tagROULARC part = sArc;
                part.unLength = static_cast<uint32_t>(len10);
                uint32_t flags = 0;
                v.cost = priceStep(h, 0, &part, sc->stLink, s, nullptr, nullptr, 0, 0, 0, &flags, nullptr);
                tagVMDJELEMENT e{};
                e.link = sc->stLink;
                e.sense = static_cast<uint8_t>(s);
                e.flags = elementFlags(sArc, 0, flags, 1);
                e.length = part.unLength;
                v.fwd = makePathElement(h, &e, 0);
                if (v.fwd == nullptr) return kSeedFail;
                v.bwd = nullptr;
                v.distance = part.unLength;
                return kSeedDone;
            }
        }
    }
    // Forward seeds.
    for (int32_t j = 0; j < nStarts; ++j) {
        for (int32_t k = 0; k < starts[j].nSenses; ++k) {
            if (!getDjHead(h, p, *starts[j].cand, starts[j].arc, 0, starts[j].senses[k], nullptr)) return kSeedFail;
        }
    }
    // End candidates.
    int32_t usable = 0;
    for (int32_t i = 0; i < end->nCount; ++i) {
        if (!seeds(h, *end, i)) continue;
        const tagVMCANDLINK &ec = end->pCands[i];
        tagVMARCINFO info;
        tagROULARC eArc;
        if (!rou_ReadArc(h, &ec.stLink, &info, &eArc)) continue;
        if (!sideAllows(eArc, ec.usSide)) continue;
        ++usable;
        const int32_t direct = startLinkMeetEndLink(h, v, ec, eArc);
        if (direct != kSeedSearch) return direct;
        for (uint32_t s = 0; s < 2; ++s) {
            if (!rou_PassageAllows(&eArc, s)) continue;
            if (!getDjHead(h, p, ec, eArc, 1, s, nullptr)) return kSeedFail;
        }
    }
    if (usable == 0) {
        if (h->nExhausted == 0) h->nExhausted = 2;
        return kSeedFail;
    }
    // A re-planning leg longer than the limit: the start link costs a little more.
    if (h->bReplanning && h->unLegLength > ROU_REPLAN_NO_START_PENALTY) {
        tagVMDJQUEUE *q = &h->stMem.queues[0];
        tagVMDJELEMENT *moved[8];
        int32_t nMoved = 0;
        for (tagVMDJELEMENT *e = rou_FirstDj(q); e != nullptr && nMoved < 8; e = rou_NextDj(q)) {
            bool start = false;
            for (int32_t j = 0; j < nStarts && !start; ++j) start = sameId(e->link, starts[j].cand->stLink);
            if (!start) continue;
            rou_RemoveCurrentDj(q);
            e->cost = satAdd(e->cost, ROU_PEN_REPLAN_U_TURN);
            moved[nMoved++] = e;
        }
        for (int32_t i = 0; i < nMoved; ++i) {
            if (rou_DjInsert(q, moved[i]) != 0) {
                memFail(h);
                return kSeedFail;
            }
        }
    }
    return kSeedSearch;
}

// ---- Climbing ----------------------------------------------------------------

// rou_GetUpData: seed level 'level' from the up links saved on the level below.
void getUpData(tagVMROUHANDLE *h, const Pass &p)
{
    const int32_t level = p.level;
    const bool top = level == h->nLevels - 1;
    bool corridor = false;
    if (top && roul_GetParam(h->pData, 5) == 1) {
        uint32_t meshes[2][kCorridorMeshes];
        uint32_t counts[2] = {0, 0};
        tagGVAEOBJECTID any{};
        bool haveAny = false;
        for (int32_t d = 0; d < ROU_DJ_QUEUES; ++d) {
            for (const tagVMUPLINKRECORD *r = p.up->apHead[d]; r != nullptr; r = r->pNext) {
                if (!haveAny) {
                    any = r->stUpLink;
                    haveAny = true;
                }
                bool seen = false;
                for (uint32_t k = 0; k < counts[d] && !seen; ++k) seen = meshes[d][k] == r->stUpLink.unMeshID;
                if (!seen && counts[d] < kCorridorMeshes) meshes[d][counts[d]++] = r->stUpLink.unMeshID;
            }
        }
        if (haveAny) {
            tagVMCORRIDORREQUEST req;
            std::memset(&req, 0, sizeof(req));
            req.stLink = any;
            req.unForward = counts[0];
            req.punForward = meshes[0];
            req.unBackward = counts[1];
            req.punBackward = meshes[1];
            corridor = roul_SetParam(h->pData, 6, &req) == 1;
        }
    }
    for (int32_t d = 0; d < ROU_DJ_QUEUES; ++d) {
        tagVMUPLINKRECORD *r = p.up->apHead[d];
        p.up->apHead[d] = nullptr;
        p.up->anCount[d] = 0;
        while (r != nullptr) {
            tagVMUPLINKRECORD *next = r->pNext;
            tagVMARCINFO info;
            tagROULARC arcU;
            const uint32_t s = r->u8Sense & 1u;
            if (!h->bMemFailed && rou_ReadArc(h, &r->stUpLink, &info, &arcU) && rou_PassageAllows(&arcU, s)) {
                const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(h->pData, &r->stUpLink);
                const uint32_t count = down ? down->unCount : 0u;
                // The part of the upper link not yet covered: the down links
                // after the saved link (ahead of the front) or before it. The
                // saved link is one entry of its upper link's list whatever
                // its own down-link count, so that count is not added to the
                // position (it would skip entries above level 1).
                const uint32_t pos = r->usPosition;
                uint64_t sum = 0;
                if ((d == 0 && s == 0) || (d == 1 && s == 1)) {
                    for (uint32_t k = pos; k < count; ++k) sum += down->punLengths[k];
                } else if (pos >= 2) {
                    for (uint32_t k = 0; k + 2 <= pos && k < count; ++k) sum += down->punLengths[k];
                }
                const uint32_t len = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
                uint32_t price = 0;
                if (len != 0) {
                    tagROULARC part = arcU;
                    part.unLength = len;
                    price = priceStep(h, level, &part, r->stUpLink, s, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
                }
                tagVMDJELEMENT *e = newElement(h);
                if (e != nullptr) {
                    e->link = r->stUpLink;
                    e->direction = static_cast<uint8_t>(d);
                    e->sense = static_cast<uint8_t>(s);
                    e->flags = 0;
                    e->cost = satAdd(r->unCost, price);
                    e->distance = satAdd(r->unDistance, len);
                    e->length = len;
                    e->path = r->pPath;
                    e->run = r->unRun;
                    reachMeet(h, p, *e, roul_GetLinkSearchState(h->pData, &e->link));
                    insertDJLink(h, e);
                }
            }
            mem_DeleteElement(&h->stMem.upLinkPool, r);
            r = next;
        }
    }
    if (corridor) roul_SetParam(h->pData, 7, nullptr);
}

// ---- Path assembly -------------------------------------------------------------

uint32_t pathLevel(const tagVMPATHELEMENT *pe) { return pe->link.u8LayerID; }

tagVMPATHELEMENT *copyPath(tagVMROUHANDLE *h, const tagVMPATHELEMENT *src, tagVMPATHELEMENT *next)
{
    return newPath(h, src->link, src->flags, next);
}

// Replaces every element of level 'top' by the run of its down links.
bool expandLevel(tagVMROUHANDLE *h, tagVMPATHELEMENT **head, uint32_t top)
{
    tagVMPATHELEMENT *prev = nullptr;
    bool prevIsNew = false;
    tagVMPATHELEMENT *cur = *head;
    while (cur != nullptr) {
        tagVMPATHELEMENT *next = cur->next;
        if (pathLevel(cur) != top) {
            prev = cur;
            prevIsNew = false;
            cur = next;
            continue;
        }
        const tagVMDOWNLINKS *down = roul_GetDownLinkInfo(h->pData, &cur->link);
        const uint32_t n = down ? down->unCount : 0u;
        const uint32_t sense = cur->flags & ROU_PATH_FLAG_SENSE;
        auto at = [&](uint32_t k) { return sense == 0 ? k : n - 1 - k; };
        uint32_t first = 0;
        uint32_t last = n;
        if (prev != nullptr && !prevIsNew && pathLevel(prev) < top) {
            for (uint32_t k = 0; k < n; ++k) {
                if (sameId(down->pIds[at(k)], prev->link)) {
                    first = k + 1;
                    break;
                }
            }
        }
        if (next != nullptr && pathLevel(next) < top) {
            for (uint32_t k = first; k < n; ++k) {
                if (sameId(down->pIds[at(k)], next->link)) {
                    last = k;
                    break;
                }
            }
        }
        // Build the run (the output buffer is copied before the next call).
        tagVMPATHELEMENT *runHead = nullptr;
        tagVMPATHELEMENT *runTail = nullptr;
        const uint32_t keep = cur->flags & ROU_PATH_FLAG_ELEMENT_MASK;
        for (uint32_t k = first; k < last; ++k) {
            const uint32_t idx = at(k);
            uint32_t flags = sense | keep | kPathFromUpper;
            if (top == 1) flags |= lengthBits(down->punLengths[idx]);
            tagVMPATHELEMENT *pe = newPath(h, down->pIds[idx], flags, nullptr);
            if (pe == nullptr) return false;
            if (runTail) runTail->next = pe;
            else runHead = pe;
            runTail = pe;
        }
        if (runHead != nullptr) {
            if (prev) prev->next = runHead;
            else *head = runHead;
            runTail->next = next;
            prev = runTail;
            prevIsNew = true;
        } else {
            if (prev) prev->next = next;
            else *head = next;
        }
        cur = next;
    }
    return true;
}

// rou_GetCrossPatch on an assembled level-0 path: at every turn that carried
// a turn value (a turn of a complex node: the element entered has
// ROU_PATH_FLAG_CROSSING from the element flags), the roads crossed between
// the link before and the link entered are inserted between them, marked
// ROU_PATH_FLAG_INSERTED.
bool crossPatch(tagVMROUHANDLE *h, tagVMPATHELEMENT *head)
{
    tagVMPATHELEMENT *prev = nullptr;
    for (tagVMPATHELEMENT *pe = head; pe != nullptr; pe = pe->next) {
        if (prev != nullptr && (pe->flags & ROU_PATH_FLAG_CROSSING) && !(pe->flags & ROU_PATH_FLAG_INSERTED)) {
            const tagGVAEOBJECTID *ids = nullptr;
            const uint8_t *values = nullptr;
            const int32_t endFlag = (prev->flags & ROU_PATH_FLAG_SENSE) == 0 ? 1 : 0;
            const int32_t n = roul_GetCrossRoads(h->pData, &prev->link, endFlag, &pe->link, &ids, &values);
            tagVMPATHELEMENT *tail = prev;
            for (int32_t i = 0; i < n && ids != nullptr; ++i) {
                tagVMPATHELEMENT *c = newPath(h, ids[i], ROU_PATH_FLAG_CROSSING | ROU_PATH_FLAG_INSERTED, pe);
                if (c == nullptr) return false;
                tail->next = c;
                tail = c;
            }
        }
        prev = pe;
    }
    return true;
}

// Far node of a path element's link in its travel sense; false without an arc.
bool farNode(tagVMROUHANDLE *h, const tagVMPATHELEMENT *pe, tagGVAEOBJECTID *node)
{
    tagVMARCINFO info;
    if (roul_GetArcInfo(h->pData, &pe->link, &info) != 1) return false;
    *node = (pe->flags & ROU_PATH_FLAG_SENSE) == 0 ? info.stEndNode : info.stStartNode;
    return true;
}

// True when a path element's link, in its travel sense, is entered at node
// and its passage allows that sense.
bool entersAt(tagVMROUHANDLE *h, const tagVMPATHELEMENT *pe, const tagGVAEOBJECTID &node)
{
    tagVMARCINFO info;
    if (roul_GetArcInfo(h->pData, &pe->link, &info) != 1) return false;
    const uint32_t sense = pe->flags & ROU_PATH_FLAG_SENSE;
    const tagGVAEOBJECTID &near = sense == 0 ? info.stStartNode : info.stEndNode;
    tagROULARC arc;
    roulf_DecodeArc(info.pArc, &arc);
    return sameId(near, node) && rou_PassageAllows(&arc, sense);
}

// Makes every level-0 link of an assembled path appear once per sense. Runs
// expanded from upper links that were entered or left in the middle can
// leave loops (a link passed twice in the same sense: the part between is
// cut, the turn out of the link stays the same) and spurs (a link of such a
// run travelled and at once travelled back: both go when the turn between
// their neighbours is allowed). The first and the last link are kept.
bool tidyPath(tagVMROUHANDLE *h, tagVMPATHELEMENT *head)
{
    int32_t n = 0;
    for (const tagVMPATHELEMENT *pe = head; pe != nullptr; pe = pe->next) ++n;
    if (n < 3) return true;
    const uint32_t bytes = static_cast<uint32_t>(n) * static_cast<uint32_t>(sizeof(tagVMPATHELEMENT *));
    auto **v = static_cast<tagVMPATHELEMENT **>(rou_Mem_Malloc(&h->stMem.arena, bytes, ROU_MEM_FRONT));
    if (v == nullptr) {
        memFail(h);
        return false;
    }
    int32_t m = 0;
    for (tagVMPATHELEMENT *pe = head; pe != nullptr; pe = pe->next) {
        // Loop: the same link in the same sense already kept -> cut back to it.
        int32_t same = -1;
        for (int32_t k = 0; k < m; ++k) {
            if (sameId(v[k]->link, pe->link) && ((v[k]->flags ^ pe->flags) & ROU_PATH_FLAG_SENSE) == 0) {
                same = k;
                break;
            }
        }
        if (same >= 0) {
            m = same + 1;
            continue;
        }
        // Spur of two runs of upper links: ... P, L, L reversed, Q ...: drop
        // the pair when P may turn into Q. (A turn back found on level 0 is
        // a manoeuvre the prices chose and stays.)
        if (m >= 2 && pe->next != nullptr && sameId(v[m - 1]->link, pe->link) && (pe->flags & kPathFromUpper) &&
            (v[m - 1]->flags & kPathFromUpper)) {
            tagVMPATHELEMENT *p = v[m - 2];
            tagGVAEOBJECTID node;
            if (farNode(h, p, &node) && entersAt(h, pe->next, node) &&
                roul_CheckLimit(h->pData, &p->link, &pe->next->link, &node) != ROUL_LIMIT_PROHIBITED) {
                --m;
                continue;
            }
        }
        v[m++] = pe;
    }
    for (int32_t k = 0; k + 1 < m; ++k) v[k]->next = v[k + 1];
    v[m - 1]->next = nullptr;
    rou_Mem_FreeLastMobile(&h->stMem.arena, bytes);
    return true;
}

// rou_GetRoadLinkHead with rou_DealUpLink: the level-0 path of two halves.
tagVMPATHELEMENT *getRoadLinkHead(tagVMROUHANDLE *h, const tagVMPATHELEMENT *fwd, const tagVMPATHELEMENT *bwd,
                                  int32_t *count, uint32_t *flags)
{
    tagVMPATHELEMENT *head = nullptr;
    tagVMPATHELEMENT *tail = nullptr;
    // The forward half runs from the meet back to the start: reverse it.
    for (const tagVMPATHELEMENT *pe = fwd; pe != nullptr; pe = pe->next) {
        head = copyPath(h, pe, head);
        if (head == nullptr) return nullptr;
        if (tail == nullptr) tail = head;
    }
    const tagVMPATHELEMENT *b = bwd;
    if (tail != nullptr && b != nullptr) {
        if (sameId(tail->link, b->link)) {
            b = b->next;
        } else if (pathLevel(tail) != pathLevel(b)) {
            if (pathLevel(b) > pathLevel(tail)) {
                b = b->next;
            } else {
                // Drop the forward end: find its predecessor.
                tagVMPATHELEMENT *before = nullptr;
                for (tagVMPATHELEMENT *x = head; x != tail; x = x->next) before = x;
                if (before) {
                    before->next = nullptr;
                    tail = before;
                } else {
                    head = tail = nullptr;
                }
            }
        }
    }
    for (; b != nullptr; b = b->next) {
        tagVMPATHELEMENT *pe = copyPath(h, b, nullptr);
        if (pe == nullptr) return nullptr;
        if (tail) tail->next = pe;
        else head = pe;
        tail = pe;
    }
    for (uint32_t top = 2; top >= 1; --top) {
        if (!expandLevel(h, &head, top)) return nullptr;
    }
    if (head != nullptr && !tidyPath(h, head)) return nullptr;
    if (roul_GetParam(h->pData, 4) == 1 && !crossPatch(h, head)) return nullptr;
    int32_t n = 0;
    uint32_t f = 0;
    for (tagVMPATHELEMENT *pe = head; pe != nullptr; pe = pe->next) {
        pe->flags &= ~kPathFromUpper;
        if (pe->flags & ROU_DJ_FLAG_VIOLATION) f |= ROU_LEG_VIOLATION;
        ++n;
    }
    *count = n;
    *flags = f;
    return head;
}

// ---- Leg search ------------------------------------------------------------------

void resetPass(tagVMROUHANDLE *h, int32_t level)
{
    rou_SearchMem_ResetPass(&h->stMem);
    if (ReachLabels *labels = reachLabels(h)) labels->newPass();
    roul_ResetLinkSearchState(h->pData, static_cast<uint32_t>(level));
    h->bMeet = 0;
    h->unBestCost = ROU_COST_MAX;
    h->unBestDistance = 0;
    h->nMeets = 0;
    h->anExpand[0] = h->anExpand[1] = 0;
    h->anSnapshot[0] = h->anSnapshot[1] = 0;
    h->aunReach[0] = h->aunReach[1] = 0;
    h->nDirection = 0;
    h->anCand[0] = h->anCand[1] = 0;
    h->pCurPath = nullptr;
    h->stCost.bTrafficUsed = 0;
}

// The levels of one leg (at most maxLevels) for every unfinished variant; 1
// when every variant found a path.
int32_t searchLeg(tagVMROUHANDLE *h, LegVariant *vars, int32_t nVars, const tagVMLEGPOINT *end, int32_t maxLevels)
{
    int32_t levels = roul_GetParam(h->pData, 3);
    if (levels < 1) levels = 1;
    if (levels > ROULF_LEVELS) levels = ROULF_LEVELS;
    if (levels > maxLevels) levels = maxLevels;
    h->nLevels = levels;
    for (int32_t l = 0; l < ROU_COST_LEVELS; ++l) h->aunLevelPops[l] = 0;
    h->nMeetRecords = 0;
    for (int32_t v = 0; v < nVars; ++v) {
        h->apHead[0][v] = h->apHead[1][v] = nullptr;
    }
    int32_t ok = 1;
    for (int32_t level = 0; level < levels && ok; ++level) {
        bool any = false;
        for (int32_t v = 0; v < nVars && ok; ++v) {
            LegVariant &lv = vars[v];
            if (lv.done) continue;
            any = true;
            if (level > h->nTopLevel) h->nTopLevel = level;
            h->stCost.nRule = lv.rule;
            h->unPathFlags = 0;
            resetPass(h, level);
            Pass p;
            p.level = level;
            p.variant = v;
            p.up = &lv.up;
            if (level == 0 && h->nRulesPlanned < ROU_MAX_VARIANTS * ROU_MAX_LEGS)
                h->anRulesPlanned[h->nRulesPlanned++] = lv.rule;
            if (level == 0) {
                if (lv.start.nCount > 0 && lv.start.pCands != nullptr) h->stViaLink = lv.start.pCands[0].stLink;
                const int32_t seeded = judgeShortDistMeet(h, p, lv, end);
                if (seeded == kSeedFail || h->bMemFailed) {
                    ok = 0;
                    break;
                }
                if (seeded == kSeedDone) {
                    lv.done = true;
                    lv.traffic |= h->stCost.bTrafficUsed;
                    continue;
                }
            } else {
                getUpData(h, p);
                if (h->bMemFailed) {
                    ok = 0;
                    break;
                }
            }
            djSearch(h, p);
            lv.traffic |= h->stCost.bTrafficUsed;
            if (h->bMemFailed || h->nResult == ROU_RES_ABORTED) {
                ok = 0;
                break;
            }
            if (h->bMeet && h->apHead[0][v] != nullptr && h->apHead[1][v] != nullptr) {
                if (h->unBestDistance < kTooCloseDistance + 1) {
                    h->nResult = ROU_RES_TOO_CLOSE;
                    ok = 0;
                    break;
                }
                lv.done = true;
                lv.fwd = h->apHead[0][v];
                lv.bwd = h->apHead[1][v];
                lv.cost = h->unBestCost;
                lv.distance = h->unBestDistance;
            } else if (level == levels - 1 || lv.up.anCount[0] == 0 || lv.up.anCount[1] == 0) {
                ok = 0;
                break;
            }
        }
        roul_FreeData(h->pData, static_cast<uint32_t>(level));
        if (!any) break;
    }
    for (int32_t v = 0; v < nVars; ++v) {
        if (!vars[v].done) ok = 0;
    }
    return ok;
}

void clearUpLists(tagVMROUHANDLE *h, LegVariant *vars, int32_t nVars);

// A leg that climbed and found no meet on the top level (not aborted, not
// too close, memory given) is searched again on level 0 alone: the upper
// levels are a shortcut, and a leg that level 0 connects must not fail
// because its upper links do not (one-way upper links, a corridor, a meet
// missed where the fronts climbed).
int32_t searchLegWithFallback(tagVMROUHANDLE *h, LegVariant *vars, int32_t nVars, const tagVMLEGPOINT *end)
{
    h->nTopLevel = 0;
    int32_t ok = searchLeg(h, vars, nVars, end, ROULF_LEVELS);
    if (ok || h->nResult != 0 || h->bMemFailed || h->nTopLevel == 0) return ok;
    clearUpLists(h, vars, nVars);
    roul_ReleaseSearchData(h->pData);
    ++h->nLevel0Retries;
    h->nExhausted = 0;
    return searchLeg(h, vars, nVars, end, 1);
}

// Whether a failed leg failed for want of a path (not aborted, not too
// close, memory given).
bool wantedPath(const tagVMROUHANDLE *h)
{
    return !h->bMemFailed && (h->nResult == ROU_RES_NONE || h->nResult == ROU_RES_NO_PATH);
}

bool hasFallbacks(const tagVMLEGPOINT &pt)
{
    for (int32_t i = 0; i < pt.nCount && pt.pCands != nullptr; ++i) {
        if (!rou_IsNearestCandidate(pt.pCands, pt.nCount, i)) return true;
    }
    return false;
}

// A leg searched from the nearest links of its ends; when they lead nowhere
// (one front ran dry), again with every candidate, each priced with its
// distance from the point. A leg that still fails says which end leads
// nowhere: the start (it cannot be left) or the destination (it cannot be
// reached).
int32_t searchLegTiered(tagVMROUHANDLE *h, LegVariant *vars, int32_t nVars, const tagVMLEGPOINT *end)
{
    h->nSeedTier = 0;
    h->nExhausted = 0;
    int32_t ok = searchLegWithFallback(h, vars, nVars, end);
    bool fallbacks = hasFallbacks(*end);
    for (int32_t v = 0; v < nVars && !fallbacks; ++v) fallbacks = hasFallbacks(vars[v].start);
    if (!ok && wantedPath(h) && fallbacks) {
        clearUpLists(h, vars, nVars);
        roul_ReleaseSearchData(h->pData);
        for (int32_t v = 0; v < nVars; ++v) {
            const LegVariant kept = vars[v];
            vars[v] = LegVariant{};
            vars[v].rule = kept.rule;
            vars[v].start = kept.start;
        }
        h->nResult = ROU_RES_NONE;
        h->nExhausted = 0;
        h->nSeedTier = 1;
        ok = searchLegWithFallback(h, vars, nVars, end);
    }
    if (!ok && !h->bMemFailed && h->nResult == ROU_RES_NONE) {
        if (h->nExhausted == 1) h->nResult = ROU_RES_START_TRAPPED;
        else if (h->nExhausted == 2) h->nResult = ROU_RES_DEST_UNREACHABLE;
    }
    h->nSeedTier = 0;
    return ok;
}

void clearUpLists(tagVMROUHANDLE *h, LegVariant *vars, int32_t nVars)
{
    for (int32_t v = 0; v < nVars; ++v) {
        for (int32_t d = 0; d < ROU_DJ_QUEUES; ++d) {
            tagVMUPLINKRECORD *r = vars[v].up.apHead[d];
            while (r != nullptr) {
                tagVMUPLINKRECORD *next = r->pNext;
                mem_DeleteElement(&h->stMem.upLinkPool, r);
                r = next;
            }
            vars[v].up.apHead[d] = nullptr;
            vars[v].up.anCount[d] = 0;
        }
    }
}

bool validHandle(const tagVMROUHANDLE *h) { return h != nullptr && h->pData != nullptr; }

// Shared length (units of 16 tenths) of two assembled paths: common leading
// part plus common trailing part.
uint32_t sharedLength(const tagVMPATHELEMENT *a, int32_t na, const tagVMPATHELEMENT *b, int32_t nb)
{
    uint32_t shared = 0;
    const tagVMPATHELEMENT *x = a;
    const tagVMPATHELEMENT *y = b;
    int32_t lead = 0;
    while (x != nullptr && y != nullptr && sameId(x->link, y->link)) {
        shared += x->flags >> ROU_PATH_LENGTH_SHIFT;
        x = x->next;
        y = y->next;
        ++lead;
    }
    // Trailing part: compare from the ends (paths are short lists; walk by index).
    const int32_t ra = na - lead;
    const int32_t rb = nb - lead;
    const int32_t m = ra < rb ? ra : rb;
    for (int32_t k = 1; k <= m; ++k) {
        const tagVMPATHELEMENT *xa = a;
        for (int32_t i = 0; i < na - k; ++i) xa = xa->next;
        const tagVMPATHELEMENT *yb = b;
        for (int32_t i = 0; i < nb - k; ++i) yb = yb->next;
        if (!sameId(xa->link, yb->link)) break;
        shared += xa->flags >> ROU_PATH_LENGTH_SHIFT;
    }
    return shared;
}

int32_t tollChanges(const tagVMPATHELEMENT *pe)
{
    int32_t n = 0;
    for (; pe != nullptr && pe->next != nullptr; pe = pe->next) {
        if (((pe->flags ^ pe->next->flags) & ROU_DJ_FLAG_TOLL) != 0) ++n;
    }
    return n;
}

// rou_GetPathFromMeetInfo: build a route from a meet and keep it when it is distinct.
bool getPathFromMeetInfo(tagVMROUHANDLE *h, const tagVMMEETRECORD &m)
{
    int32_t count = 0;
    uint32_t flags = 0;
    tagVMPATHELEMENT *path = getRoadLinkHead(h, m.pForward, m.pBackward, &count, &flags);
    if (path == nullptr) return !h->bMemFailed;
    tagVMROUTESLOT route{};
    route.bUsed = 1;
    route.unCost = m.unCost;
    route.unDistance = m.unDistance;
    route.pPath = path;
    route.nCount = count;
    route.unFlags = flags;
    route.nTollChanges = tollChanges(path);
    for (int32_t i = 0; i < ROU_ROUTE_SLOTS; ++i) {
        tagVMROUTESLOT &s = h->astSlot[i];
        if (!s.bUsed) continue;
        if (static_cast<double>(s.unDistance) * 1.4 < static_cast<double>(route.unDistance)) continue;
        const uint32_t shorter = s.unDistance < route.unDistance ? s.unDistance : route.unDistance;
        const uint32_t pct = shorter <= 1000000u ? 45u : (shorter <= 10000000u ? 60u : 70u);
        const uint64_t limit = static_cast<uint64_t>(shorter / kPathLengthUnit) * pct / 100u;
        if (sharedLength(path, count, s.pPath, s.nCount) <= limit) continue;
        if ((route.nTollChanges < s.nTollChanges && static_cast<double>(route.unCost) < 1.2 * s.unCost) ||
            (route.nTollChanges == s.nTollChanges && route.unCost < s.unCost)) {
            s = route;
        }
        return true;
    }
    int32_t worst = -1;
    for (int32_t i = 0; i < ROU_ROUTE_SLOTS; ++i) {
        if (!h->astSlot[i].bUsed) {
            h->astSlot[i] = route;
            return true;
        }
        if (worst < 0 || h->astSlot[i].unCost > h->astSlot[worst].unCost) worst = i;
    }
    if (route.unCost < h->astSlot[worst].unCost) h->astSlot[worst] = route;
    return true;
}

}  // namespace

int32_t rou_PassageAllows(const tagROULARC *arc, uint32_t sense)
{
    if (arc == nullptr) return 0;
    const uint32_t need = sense == 0 ? ROULF_PASSAGE_ALONG : ROULF_PASSAGE_AGAINST;
    return (arc->u8Byte3 & need) != 0 ? 1 : 0;
}

int32_t rou_ReadArc(tagVMROUHANDLE *handle, const tagGVAEOBJECTID *link, tagVMARCINFO *info, tagROULARC *arc)
{
    if (handle == nullptr || link == nullptr || info == nullptr || arc == nullptr) return 0;
    if (roul_GetArcInfo(handle->pData, link, info) != 1 || info->pArc == nullptr) return 0;
    roulf_DecodeArc(info->pArc, arc);
    return 1;
}

int32_t rou_DJStart(tagVMROUHANDLE *handle, const tagVMLEGPOINT *starts, const tagVMLEGPOINT *end, int32_t variants,
                    tagVMLEGRESULT *results, const int32_t *rules)
{
    if (!validHandle(handle) || starts == nullptr || end == nullptr || results == nullptr || rules == nullptr ||
        variants < 1 || variants > ROU_MAX_VARIANTS || end->nCount < 1 || end->pCands == nullptr) {
        return 0;
    }
    tagVMROUHANDLE *h = handle;
    h->bMultiRoute = h->bMultiRoute ? 1 : 0;
    LegVariant vars[ROU_MAX_VARIANTS];
    for (int32_t v = 0; v < variants; ++v) {
        vars[v] = LegVariant{};
        vars[v].rule = rules[v];
        vars[v].start = starts[v];
        if (rules[v] < 0 || rules[v] >= ROU_RULES) return 0;
    }
    const int32_t ok = searchLegTiered(h, vars, variants, end);
    int32_t result = 0;
    if (ok) {
        result = variants;
        for (int32_t v = 0; v < variants && result; ++v) {
            tagVMLEGRESULT &r = results[v];
            std::memset(&r, 0, sizeof(r));
            r.pHead = getRoadLinkHead(h, vars[v].fwd, vars[v].bwd, &r.nCount, &r.unFlags);
            r.bTrafficUsed = vars[v].traffic;
            r.unCost = vars[v].cost;
            r.unDistance = vars[v].distance;
            if (r.pHead == nullptr) result = 0;
        }
    }
    clearUpLists(h, vars, variants);
    // The search's state goes; the decoded meshes stay for the next leg and
    // plan (within the route data handle's bound).
    roul_ReleaseSearchData(h->pData);
    if (h->bMemFailed) {
        h->nResult = ROU_RES_NO_PATH;
        return 0;
    }
    return result;
}

int32_t rou_SpecDJStart(tagVMROUHANDLE *handle, const tagVMLEGPOINT *start, const tagVMLEGPOINT *end, int32_t slots,
                        tagVMLEGRESULT *results, int32_t rule)
{
    if (!validHandle(handle) || start == nullptr || end == nullptr || results == nullptr || slots < 1 ||
        end->nCount < 1 || end->pCands == nullptr || rule < 0 || rule >= ROU_RULES) {
        return 0;
    }
    tagVMROUHANDLE *h = handle;
    if (slots > ROU_ROUTE_SLOTS) slots = ROU_ROUTE_SLOTS;
    const int32_t wasMulti = h->bMultiRoute;
    h->bMultiRoute = 1;
    LegVariant var;
    var.rule = rule;
    var.start = *start;
    const int32_t ok = searchLegTiered(h, &var, 1, end);
    int32_t n = 0;
    if (ok) {
        std::memset(h->astSlot, 0, sizeof(h->astSlot));
        if (h->nMeetRecords == 0 || var.bwd == nullptr) {
            // Finished by seeding: the one path.
            tagVMLEGRESULT &r = results[0];
            std::memset(&r, 0, sizeof(r));
            r.pHead = getRoadLinkHead(h, var.fwd, var.bwd, &r.nCount, &r.unFlags);
            r.unCost = var.cost;
            r.unDistance = var.distance;
            r.bTrafficUsed = var.traffic;
            n = r.pHead ? 1 : 0;
        } else {
            for (int32_t i = 0; i < h->nMeetRecords && !h->bMemFailed; ++i) getPathFromMeetInfo(h, h->astMeet[i]);
            // Cheapest first.
            tagVMROUTESLOT sorted[ROU_ROUTE_SLOTS];
            int32_t m = 0;
            for (int32_t i = 0; i < ROU_ROUTE_SLOTS; ++i) {
                if (h->astSlot[i].bUsed) sorted[m++] = h->astSlot[i];
            }
            for (int32_t i = 1; i < m; ++i) {
                for (int32_t j = i; j > 0 && sorted[j].unCost < sorted[j - 1].unCost; --j) {
                    const tagVMROUTESLOT t = sorted[j];
                    sorted[j] = sorted[j - 1];
                    sorted[j - 1] = t;
                }
            }
            for (int32_t i = 0; i < m && n < slots; ++i) {
                tagVMLEGRESULT &r = results[n++];
                std::memset(&r, 0, sizeof(r));
                r.pHead = sorted[i].pPath;
                r.nCount = sorted[i].nCount;
                r.unFlags = sorted[i].unFlags;
                r.unCost = sorted[i].unCost;
                r.unDistance = sorted[i].unDistance;
                r.bTrafficUsed = var.traffic;
            }
        }
    }
    clearUpLists(h, &var, 1);
    roul_ReleaseSearchData(h->pData);
    h->bMultiRoute = wasMulti;
    if (h->bMemFailed) {
        h->nResult = ROU_RES_NO_PATH;
        return 0;
    }
    return n;
}

int32_t rou_IsNearestCandidate(const tagVMCANDLINK *cands, int32_t count, int32_t i)
{
    if (cands == nullptr || i < 0 || i >= count) return 0;
    uint32_t least = cands[0].usDistance;
    for (int32_t k = 1; k < count; ++k) {
        if (cands[k].usDistance < least) least = cands[k].usDistance;
    }
    return cands[i].usDistance <= least + ROU_BIND_TIE ? 1 : 0;
}

void rou_FreeSearchLabels(tagVMROUHANDLE *handle)
{
    if (handle == nullptr) return;
    delete static_cast<ReachLabels *>(handle->pReach);
    handle->pReach = nullptr;
}
