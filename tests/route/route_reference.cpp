// Reference level-0 Dijkstra (see route_reference.h).
#include "tests/route/route_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <queue>
#include <random>
#include <tuple>
#include <unordered_map>

#include "Engine/route/rou_plan.h"
#include "Engine/route/rou_search.h"

namespace navi::routetest {

namespace {

// Works out cheapest routes with a plain Dijkstra over states of link and travel sense, reading
// links, joins and turn limits through the route data handle. referenceShortest seeds the start
// candidates, expands each settled state through steps() and walks the parent keys back for the
// path. referencePathCost sends a given path through the same steps() and pricing, once
// checkPathLegal has passed it. The price is either bare length or the engine's cost function,
// chosen by RefMode. The remaining functions turn engine results into the same link-and-sense form
// and build, vary and open synthetic grid networks.
constexpr uint64_t kInf = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kTimedNearDistance = 50000;  // 0.1 m: a timed restriction is still passable within this

using Key = std::tuple<uint16_t, uint32_t, uint32_t, uint32_t>;  // area, mesh, object, sense

// Sense is part of the key, so the two directions of a link are separate states with their own
// cost and parent. Layer and revision are left out, as in sameId.
Key keyOf(const tagGVAEOBJECTID &id, uint32_t sense) { return {id.u16AdareaID, id.unMeshID, id.unObjectID, sense}; }

struct KeyHash {
    size_t operator()(const Key &k) const
    {
        // Mesh fills the high half and object the low half. Area and sense are packed apart in b,
        // which works because sense is 0 or 1. Colliding hashes do no harm, as the map still
        // compares whole keys.
        const uint64_t a = (static_cast<uint64_t>(std::get<1>(k)) << 32) | std::get<2>(k);
        const uint64_t b = (static_cast<uint64_t>(std::get<0>(k)) << 1) | std::get<3>(k);
        return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

bool sameId(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// False means the link has no usable arc, and arc is then left unwritten, so callers must test the
// result before reading it.
bool readArc(tagVMROUDATAHANDLE *data, const tagGVAEOBJECTID &id, tagVMARCINFO *info, tagROULARC *arc)
{
    if (roul_GetArcInfo(data, &id, info) != 1 || info->pArc == nullptr) return false;
    roulf_DecodeArc(info->pArc, arc);
    return true;
}

bool allows(const tagROULARC &arc, uint32_t sense)
{
    // Sense 0 runs from the link's start node to its end node, any other value the opposite way;
    // each has its own passage bit.
    return (arc.u8Byte3 & (sense == 0 ? ROULF_PASSAGE_ALONG : ROULF_PASSAGE_AGAINST)) != 0;
}

bool sideAllows(const tagROULARC &arc, uint32_t side)
{
    // A candidate open to either side needs just one passable direction. Otherwise the side number
    // doubles as the sense.
    if (side == ROU_SIDE_EITHER) return (arc.u8Byte3 & ROULF_PASSAGE_MASK) != 0;
    return allows(arc, side);
}

// Length of the piece of a link on one side of a point. Position counts in units ten times those
// of unLength: with length 1000 and position 30 the piece towards the end is 700 and the piece
// from the start 300. A position past the end is clamped, giving 0 and 1000. The product is taken
// in 64 bits so that a large position cannot wrap.
uint32_t part(const tagROULARC &arc, uint32_t position, bool towardsEnd)
{
    const uint64_t at = static_cast<uint64_t>(position) * 10u;
    if (towardsEnd) return at >= arc.unLength ? 0u : arc.unLength - static_cast<uint32_t>(at);
    return at >= arc.unLength ? arc.unLength : static_cast<uint32_t>(at);
}

struct Pricer {
    tagVMROUDATAHANDLE *data;
    tagVMCOSTSTATE *state;
    RefMode mode;
    // Road numbers of the start and destination links, filled by setRoads before any step is
    // priced; 0 means no number.
    uint16_t startRoad = 0;
    uint16_t destRoad = 0;

    // Prices a link, or a piece of it, with no predecessor, so no turn enters the price. The
    // length is swapped in a local copy of the arc, which leaves the caller's arc whole for later
    // full-length prices.
    uint32_t alone(const tagROULARC &arc, const tagGVAEOBJECTID &id, uint32_t sense, uint32_t length) const
    {
        if (mode == RefMode::Length) return length;
        tagROULARC a = arc;
        a.unLength = length;
        tagVMCOSTCONTEXT ctx;
        std::memset(&ctx, 0, sizeof(ctx));
        ctx.pArc = &a;
        ctx.stLink = id;
        ctx.unSense = sense;
        ctx.u8AvoidState = roul_GetLinkAvoidState(data, &id);
        return rou_GetCostB(state, &ctx);
    }
};

// One step from (prev, prevSense) at its far node into 'to'; false when not
// allowed. Fills the price and the run.
struct Step {
    tagGVAEOBJECTID link;
    uint32_t sense;
    uint32_t price;
    // Taken from the cost context after pricing and handed on to the next step through the
    // element; it stays 0 in Length mode.
    uint32_t run;
    uint32_t length;
};

// Every legal step out of a state (prevElement carries cost, run, distance),
// into *out. The related links are copied first: the reads below may reuse
// the buffer they are listed in. Buffers are reused from call to call, as a
// search makes millions of steps.
void steps(const Pricer &pr, const tagVMDJELEMENT &prev, const tagROULARC &prevArc, const tagVMARCINFO &prevInfo,
           std::vector<Step> *outSteps)
{
    std::vector<Step> &out = *outSteps;
    out.clear();
    const uint32_t s = prev.sense & 1u;
    // The node where travel leaves the previous link: its end node in sense 0, its start node in
    // sense 1.
    const tagGVAEOBJECTID node = s == 0 ? prevInfo.stEndNode : prevInfo.stStartNode;
    const tagGVAEOBJECTID *ids = nullptr;
    const uint8_t *values = nullptr;
    const int32_t n = roul_GetRelateLink(pr.data, &node, &ids, &values);
    if (n <= 0 || ids == nullptr) return;
    thread_local std::vector<tagGVAEOBJECTID> related;
    thread_local std::vector<uint8_t> dirs;
    related.assign(ids, ids + n);
    dirs.assign(values, values + n);
    for (int32_t i = 0; i < n; ++i) {
        const tagGVAEOBJECTID r = related[i];
        tagVMARCINFO info;
        tagROULARC arc;
        if (!readArc(pr.data, r, &info, &arc)) continue;
        // A nonzero direction value means the related link is entered at its start and travelled
        // in sense 0.
        const uint32_t sense = dirs[i] ? 0u : 1u;
        if (!allows(arc, sense)) continue;
        const bool twoWay = (arc.u8Byte3 & ROULF_PASSAGE_MASK) == 3;
        // Coming back onto the same link is a U-turn, allowed only where both passage bits are
        // set.
        if (sameId(r, prev.link) && !twoWay) continue;
        // Special-only links can be entered from another special-only link, or from anywhere under
        // the special rule. A route starting on one can therefore still drive along and off it.
        if ((arc.u8Kind & ROULF_KIND_SPECIAL_ONLY) && !(prevArc.u8Kind & ROULF_KIND_SPECIAL_ONLY) &&
            pr.state->nRule != ROU_RULE_SPECIAL)
            continue;
        uint32_t turnFlags = 0;
        // Flags a numbered road that is neither the start's nor the destination's. Unnumbered
        // links are not flagged.
        if (arc.usRoadNumber != 0 && arc.usRoadNumber != pr.startRoad && arc.usRoadNumber != pr.destRoad)
            turnFlags |= ROU_TURN_ROAD_NUMBER;
        const int32_t limit = roul_CheckLimit(pr.data, &prev.link, &r, &node);
        if (limit == ROUL_LIMIT_PROHIBITED) continue;
        if (limit == ROUL_LIMIT_TIMED) {
            // The distance is that travelled up to the end of the previous link. At exactly 50000
            // the turn is still open, at 50001 it is dropped; when open it carries the timed flag
            // into the price.
            if (prev.distance > kTimedNearDistance) continue;
            turnFlags |= ROU_TURN_TIMED;
        }
        Step st{r, sense, 0, 0, arc.unLength};
        if (pr.mode == RefMode::Length) {
            st.price = arc.unLength;
        } else {
            // The node flags and turn value belong to this from, to and node triple, so all three
            // are set before the query.
            tagVMADDEDINFO added;
            std::memset(&added, 0, sizeof(added));
            added.stFrom = prev.link;
            added.stTo = r;
            added.stNode = node;
            roul_GetAddedInfo(pr.data, &added);
            if (added.unNodeFlags & 1u) turnFlags |= ROU_TURN_NODE_FLAG1;
            if (added.unNodeFlags & 2u) turnFlags |= ROU_TURN_TOLL_STATION;
            tagVMCOSTCONTEXT ctx;
            std::memset(&ctx, 0, sizeof(ctx));
            ctx.pArc = &arc;
            ctx.stLink = r;
            ctx.pPrev = &prev;
            ctx.pPrevArc = &prevArc;
            ctx.unAngle = rou_TurnAngle(&prevArc, s, &arc, sense);
            ctx.unTurnFlags = turnFlags;
            ctx.nTurnValue = added.nTurnValue;
            ctx.unSense = sense;
            ctx.u8AvoidState = roul_GetLinkAvoidState(pr.data, &r);
            ctx.u8PrevAvoidState = roul_GetLinkAvoidState(pr.data, &prev.link);
            st.price = rou_GetCostB(pr.state, &ctx);
            // The context was zeroed beforehand, so a nonzero run here comes from the pricing
            // call. It must be read after that call.
            st.run = ctx.unRun;
        }
        out.push_back(st);
    }
}

void setRoads(Pricer &pr, const tagVMCANDLINK &start, const std::vector<tagVMCANDLINK> &ends)
{
    tagVMARCINFO info;
    tagROULARC arc;
    pr.startRoad = readArc(pr.data, start.stLink, &info, &arc) ? arc.usRoadNumber : 0;
    pr.destRoad = 0;
    // The first end with a readable arc decides the destination road, even when its number is 0;
    // later ends are not consulted.
    for (const tagVMCANDLINK &e : ends) {
        if (readArc(pr.data, e.stLink, &info, &arc)) {
            pr.destRoad = arc.usRoadNumber;
            break;
        }
    }
}

// Costs are summed in 64 bits but stored in 32-bit element fields. Capping at 0xFFFFFFFF keeps a
// very dear route dear instead of letting it wrap round to a cheap one.
uint64_t sat(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v; }

}  // namespace

// Returns found = false when no start is usable or no end is reached. A route needs at least one
// step, so the start link alone is not an answer.
RefResult referenceShortest(tagVMROUDATAHANDLE *data, tagVMCOSTSTATE *state, const std::vector<tagVMCANDLINK> &starts,
                            const std::vector<tagVMCANDLINK> &ends, RefMode mode)
{
    RefResult result;
    Pricer pr{data, state, mode};
    // Every usable start candidate seeds the search (the first names the
    // start's road number, as in the search).
    struct StartInfo {
        const tagVMCANDLINK *cand;
        tagROULARC arc;
    };
    std::vector<StartInfo> seeds;
    for (const tagVMCANDLINK &c : starts) {
        tagVMARCINFO info;
        tagROULARC arc;
        if (readArc(data, c.stLink, &info, &arc) && sideAllows(arc, c.usSide)) seeds.push_back({&c, arc});
    }
    if (seeds.empty()) return result;
    setRoads(pr, *seeds.front().cand, ends);
    struct Node {
        uint64_t cost = kInf;
        // What pricing sees as the predecessor when this state is expanded; its cost, distance and
        // run must match the path that gave the current cost.
        tagVMDJELEMENT element{};
        bool settled = false;
        bool hasParent = false;
        Key parent{};
        tagGVAEOBJECTID link{};
        uint32_t sense = 0;
    };
    std::unordered_map<Key, Node, KeyHash> nodes;
    std::vector<Step> out;
    using QItem = std::pair<uint64_t, Key>;
    // A min-heap by cost, with ties settled by key so that the order is repeatable. An improved
    // state is pushed again and its old entry stays behind to be skipped when popped.
    std::priority_queue<QItem, std::vector<QItem>, std::greater<QItem>> queue;
    for (const StartInfo &seed : seeds) {
        const tagVMCANDLINK *sc = seed.cand;
        const tagROULARC &sArc = seed.arc;
        for (uint32_t s = 0; s < 2; ++s) {
            if (!((sc->usSide == ROU_SIDE_EITHER || sc->usSide == s) && allows(sArc, s))) continue;
            // Only the piece still ahead is paid for: from the point to the link's end in sense 0,
            // back to its start in sense 1.
            const uint32_t len = part(sArc, sc->unPosition, s == 0);
            const uint64_t cost = pr.alone(sArc, sc->stLink, s, len);
            Node &n = nodes[keyOf(sc->stLink, s)];
            // When several candidates name the same link and sense, the cheapest is kept.
            if (cost >= n.cost) continue;
            n.cost = cost;
            n.link = sc->stLink;
            n.sense = s;
            n.element.link = sc->stLink;
            n.element.sense = static_cast<uint8_t>(s);
            n.element.cost = static_cast<uint32_t>(n.cost);
            n.element.distance = len;
            queue.push({n.cost, keyOf(sc->stLink, s)});
        }
    }
    // Usable end candidates with their adjustment: partial price - full price.
    struct EndInfo {
        tagVMCANDLINK cand;
        tagROULARC arc;
    };
    std::vector<EndInfo> usable;
    uint64_t maxFull = 0;
    for (const tagVMCANDLINK &e : ends) {
        tagVMARCINFO info;
        tagROULARC arc;
        if (!readArc(data, e.stLink, &info, &arc) || !sideAllows(arc, e.usSide)) continue;
        usable.push_back({e, arc});
        // The largest full price of any end link, taken over both senses, bounds how much the end
        // adjustment can take off a cost.
        for (uint32_t s = 0; s < 2; ++s) maxFull = std::max<uint64_t>(maxFull, pr.alone(arc, e.stLink, s, arc.unLength));
    }
    uint64_t best = kInf;
    Key bestKey{};
    while (!queue.empty()) {
        const auto [cost, key] = queue.top();
        queue.pop();
        Node &n = nodes[key];
        // Skips entries outdated by a cheaper push, so each state is expanded at most once.
        if (n.settled || cost != n.cost) continue;
        // A settled cost can drop by at most maxFull at an end link, so beyond this no total can
        // beat best. With best 900 and maxFull 200, a state at 1100 is still examined and one at
        // 1101 ends the search.
        if (best != kInf && cost > best + maxFull) break;
        n.settled = true;
        // An end link reached: replace its full price by the part up to the point.
        for (const EndInfo &e : usable) {
            if (!sameId(e.cand.stLink, n.link)) continue;
            if (!allows(e.arc, n.sense)) continue;
            if (e.cand.usSide != ROU_SIDE_EITHER && e.cand.usSide != n.sense) continue;
            if (n.hasParent == false) continue;  // the start link itself
            const uint64_t full = pr.alone(e.arc, n.link, n.sense, e.arc.unLength);
            const uint64_t partial = pr.alone(e.arc, n.link, n.sense, part(e.arc, e.cand.unPosition, n.sense == 1));
            // Only the link's own price is exchanged, so turn costs paid on entering it remain:
            // cost 1000, full 300 and partial 120 give 820. If cost is below full, the partial
            // price stands alone, which avoids unsigned wrap-around.
            const uint64_t total = cost >= full ? cost - full + partial : partial;
            if (total < best) {
                best = total;
                bestKey = key;
            }
        }
        tagVMARCINFO info;
        tagROULARC arc;
        if (!readArc(data, n.link, &info, &arc)) continue;
        // Expansion continues from end links too, since a dearer state may still lead to a cheaper
        // end.
        const tagVMDJELEMENT prevElement = n.element;
        steps(pr, prevElement, arc, info, &out);
        for (const Step &st : out) {
            const Key k = keyOf(st.link, st.sense);
            Node &m = nodes[k];
            if (m.settled) continue;
            const uint64_t c = sat(cost + st.price);
            if (c < m.cost) {
                m.cost = c;
                m.link = st.link;
                m.sense = st.sense;
                m.hasParent = true;
                m.parent = key;
                m.element.link = st.link;
                m.element.sense = static_cast<uint8_t>(st.sense);
                m.element.cost = static_cast<uint32_t>(c);
                m.element.distance = static_cast<uint32_t>(sat(uint64_t(prevElement.distance) + st.length));
                m.element.run = st.run;
                queue.push({c, k});
            }
        }
    }
    if (best == kInf) return result;
    result.found = true;
    result.cost = best;
    Key k = bestKey;
    // Parents are settled when recorded and settled states are not changed again, so this walk
    // cannot loop and stops at a seed.
    for (;;) {
        const Node &n = nodes[k];
        result.path.push_back({n.link, n.sense});
        if (!n.hasParent) break;
        k = n.parent;
    }
    std::reverse(result.path.begin(), result.path.end());
    return result;
}

// Prices a given path between two candidates by replaying it step by step. Returns the largest
// 64-bit value when the path has fewer than two links, is illegal, does not begin and end on the
// candidates' links, or contains a step that steps() does not offer.
uint64_t referencePathCost(tagVMROUDATAHANDLE *data, tagVMCOSTSTATE *state, const tagVMCANDLINK &start,
                           const tagVMCANDLINK &end, const std::vector<RefStep> &path, RefMode mode)
{
    if (path.size() < 2 || !checkPathLegal(data, path).empty()) return kInf;
    if (!sameId(path.front().link, start.stLink) || !sameId(path.back().link, end.stLink)) return kInf;
    Pricer pr{data, state, mode};
    setRoads(pr, start, {end});
    tagVMARCINFO info;
    tagROULARC arc;
    if (!readArc(data, start.stLink, &info, &arc)) return kInf;
    const uint32_t s0 = path.front().sense;
    const uint32_t len0 = part(arc, start.unPosition, s0 == 0);
    std::vector<Step> out;
    tagVMDJELEMENT prev{};
    prev.link = start.stLink;
    prev.sense = static_cast<uint8_t>(s0);
    uint64_t cost = pr.alone(arc, start.stLink, s0, len0);
    prev.cost = static_cast<uint32_t>(cost);
    prev.distance = len0;
    tagROULARC prevArc = arc;
    tagVMARCINFO prevInfo = info;
    for (size_t i = 1; i < path.size(); ++i) {
        bool found = false;
        steps(pr, prev, prevArc, prevInfo, &out);
        for (const Step &st : out) {
            if (!sameId(st.link, path[i].link) || st.sense != path[i].sense) continue;
            cost = sat(cost + st.price);
            prev = tagVMDJELEMENT{};
            prev.link = st.link;
            prev.sense = static_cast<uint8_t>(st.sense);
            prev.cost = static_cast<uint32_t>(cost);
            prev.run = st.run;
            found = true;
            break;
        }
        // Also moves prevInfo and prevArc on to the link just entered. The next round expands from
        // them, and after the loop prevArc is the end link's arc.
        if (!found || !readArc(data, path[i].link, &prevInfo, &prevArc)) return kInf;
    }
    // The end link's full price replaced by its part up to the point.
    const uint32_t se = path.back().sense;
    const uint64_t full = pr.alone(prevArc, end.stLink, se, prevArc.unLength);
    // In sense 0 the end link is driven from its start up to the point, in sense 1 from its end
    // back to it.
    const uint64_t partial = pr.alone(prevArc, end.stLink, se, part(prevArc, end.unPosition, se == 1));
    return cost >= full ? cost - full + partial : partial;
}

// Returns an empty text for a legal path, an empty path included, else the first fault found,
// naming links by their index in the path.
std::string checkPathLegal(tagVMROUDATAHANDLE *data, const std::vector<RefStep> &path)
{
    for (size_t i = 0; i < path.size(); ++i) {
        tagVMARCINFO info;
        tagROULARC arc;
        if (!readArc(data, path[i].link, &info, &arc)) return "link " + std::to_string(i) + " has no arc";
        if (!allows(arc, path[i].sense)) return "link " + std::to_string(i) + " against its passage";
        if (i == 0) continue;
        const RefStep &a = path[i - 1];
        if (sameId(a.link, path[i].link) && a.sense == path[i].sense) return "link " + std::to_string(i) + " repeated";
        tagVMARCINFO ainfo;
        tagROULARC aarc;
        if (!readArc(data, a.link, &ainfo, &aarc)) return "link " + std::to_string(i - 1) + " has no arc";
        const tagGVAEOBJECTID node = a.sense == 0 ? ainfo.stEndNode : ainfo.stStartNode;
        const tagGVAEOBJECTID *ids = nullptr;
        const uint8_t *values = nullptr;
        const int32_t n = roul_GetRelateLink(data, &node, &ids, &values);
        bool joined = false;
        for (int32_t k = 0; k < n && ids != nullptr; ++k) {
            // The link must be listed at the shared node with the matching direction; being listed
            // for the other sense does not join them.
            if (sameId(ids[k], path[i].link) && (values[k] ? 0u : 1u) == path[i].sense) joined = true;
        }
        if (!joined) return "links " + std::to_string(i - 1) + " and " + std::to_string(i) + " not joined";
        if (sameId(a.link, path[i].link) && (arc.u8Byte3 & ROULF_PASSAGE_MASK) != 3)
            return "U-turn onto one-way link " + std::to_string(i);
        // Only outright prohibitions fail here. Timed ones depend on the distance travelled, which
        // this check does not track.
        if (roul_CheckLimit(data, &a.link, &path[i].link, &node) == ROUL_LIMIT_PROHIBITED)
            return "prohibited turn into link " + std::to_string(i);
    }
    return {};
}

std::vector<RefStep> variantPath(const tagVMPLANVARIANT &variant)
{
    std::vector<RefStep> out;
    int32_t n = 0;
    // Both the null link and the entry count end the walk. Crossing entries are left out of the
    // result but still use up the count.
    for (const tagVMPATHENTRY *e = variant.pFirst; e != nullptr && n < variant.nEntries; e = e->pNext, ++n) {
        if (e->unFlags & ROU_PE_CROSSING) continue;
        out.push_back({e->stLink, e->unFlags & 1u});
    }
    return out;
}

std::vector<RefStep> legPath(const tagVMLEGRESULT &result)
{
    std::vector<RefStep> out;
    int32_t n = 0;
    // Inserted elements are skipped yet counted, because nCount is compared with list positions,
    // not with the links kept.
    for (const tagVMPATHELEMENT *e = result.pHead; e != nullptr && n < result.nCount; e = e->next, ++n) {
        if (e->flags & ROU_PATH_FLAG_INSERTED) continue;
        out.push_back({e->link, e->flags & ROU_PATH_FLAG_SENSE});
    }
    return out;
}

}  // namespace navi::routetest

// ---- Grid networks ----

namespace navi::routetest {

tagGVAEOBJECTID gridLink(const mapdb::RouteGridParams &p, uint32_t x, uint32_t y, uint32_t d)
{
    const mapdb::RouteGridLink l = mapdb::routeGridLink(p, 0, x, y, d);
    // Mesh 0 marks a link the grid does not have. The object id is then zeroed as well, so every
    // absent link gives the same id.
    return tagGVAEOBJECTID{0, 0, kGridArea, l.mesh, l.mesh != 0 ? l.id : 0};
}

// The same link under the id it has at its far end, by the same rule for absent ones.
tagGVAEOBJECTID gridLinkEnd(const mapdb::RouteGridParams &p, uint32_t x, uint32_t y, uint32_t d)
{
    const mapdb::RouteGridLink l = mapdb::routeGridLink(p, 0, x, y, d);
    return tagGVAEOBJECTID{0, 0, kGridArea, l.farMesh, l.farMesh != 0 ? l.farId : 0};
}

// Gives the level-0 arcs in the meshes repeatable variety. The generator's raw output is fixed by
// the C++ standard and is used without a distribution, so a seed gives the same grid everywhere as
// long as the order of draws is kept.
void varyLevel0(mapdb::RouteGrid &grid, uint32_t seed)
{
    std::mt19937 rng(seed);
    const uint8_t types[] = {1, 2, 3, 4, 5, 7, 9, 10};
    for (mapdb::RouteEntry &entry : grid.file.levels[0]) {
        for (mapdb::RouteMesh &m : entry.meshes) {
            for (tagROULARC &a : m.arcs) {
                // Lengths run from 600 to 1400 inclusive.
                a.unLength = 600 + rng() % 801;
                // sizeof equals the number of entries only because they are single bytes.
                a.u8RoadType = types[rng() % (sizeof(types))];
                a.u8Class = static_cast<uint8_t>(rng() % 6);
                // About one arc in four gets a road number from 1 to 3. The second draw happens
                // only then, so the values of later arcs depend on this outcome.
                a.usRoadNumber = (rng() % 4 == 0) ? static_cast<uint16_t>(1 + rng() % 3) : 0;
            }
        }
    }
}

// Writes the network and its mesh corridor to the test's temporary folder and opens a route handle
// over them. Returns null if a write or the opening of the data fails. Grids opened under the same
// name overwrite each other's files, so names should differ.
tagVMROUHANDLE *openGrid(const mapdb::RouteGrid &grid, const std::string &name)
{
    auto write = [](const std::string &path, const std::vector<uint8_t> &bytes) {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        // A short write counts as failure, but the file is closed either way.
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        std::fclose(f);
        return ok;
    };
    const std::string net = testing::TempDir() + name + ".route";
    const std::string corr = testing::TempDir() + name + ".meshcorr";
    if (!write(net, mapdb::writeRouteFile(grid.file)) || !write(corr, mapdb::writeMeshCorridor(grid.meshCorridor)))
        return nullptr;
    tagVMROUDATAHANDLE *data = roul_CreateHandleFromPath(net.c_str());
    if (data == nullptr) return nullptr;
    roul_SetCorridorFiles(data, corr.c_str(), nullptr);
    return rou_CreateHandleWithData(data);
}

// Builds a candidate for a point on a link. Fields not set here, such as the distance, stay zero.
tagVMCANDLINK candidate(const tagGVAEOBJECTID &link, uint32_t position, uint16_t side)
{
    tagVMCANDLINK c{};
    c.stLink = link;
    c.usSide = side;
    c.unPosition = position;
    return c;
}

}  // namespace navi::routetest
