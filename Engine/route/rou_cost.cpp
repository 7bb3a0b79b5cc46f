/*
 * Link and turn costs (rou_cost.h): the cost tables, the link cost of an
 * entered link and the turn cost from the previous link, both in unsigned
 * 32-bit costs that saturate at ROU_COST_MAX.
 *
 * Called by the path search for every related link of every expanded link;
 * calls only the traffic callback of the cost state. Intermediate sums are
 * 64-bit (or doubles for the factors) and clamped once, so no term can wrap.
 */
#include "Engine/route/rou_cost.h"

#include <cstring>

namespace {

/* Base factor by rule and road type. */
const double kBase[ROU_RULES][ROU_ROAD_TYPES] = {
    {0.9, 1.05, 1.5, 2.0, 2.5, 3.0, 1.0, 1.4, 2.2, 2.5, 1.5, 1.5, 1.3, 0.8, 0.75, 0.8},
    {0.65, 1.05, 1.4, 2.0, 2.5, 3.0, 0.9, 1.4, 2.2, 2.5, 1.5, 1.5, 1.0, 0.75, 0.7, 0.7},
    {0.9, 1.05, 1.5, 2.0, 2.5, 3.0, 1.0, 1.4, 2.2, 2.5, 1.5, 1.5, 1.3, 0.8, 0.75, 0.8},
    {1.01, 1.02, 1.02, 1.1, 1.3, 1.3, 1.0, 1.06, 1.1, 1.3, 1.3, 1.3, 1.0, 1.0, 1.0, 1.0},
    {50.0, 1.0, 1.0, 1.0, 1.0, 1.0, 50.0, 1.0, 1.0, 1.0, 50.0, 50.0, 1.0, 50.0, 50.0, 50.0},
};

/* Class adjustment by rule, road class and road type (rule 4's rows are
 * loaded but the link cost does not read them). */
const double kClassAdj[ROU_RULES][ROU_ROUTE_CLASSES][ROU_ROAD_TYPES] = {
    { /* rule 0 */
        {0.2, 0.4, 0.5, 0.2, 0.9, 0.2, 0.2, 0.2, 0.2, 0.8, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
        {0.1, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, -0.2, 0, 0, 0, 0, 0, 0, 0},
        {-0.02, -0.05, -0.2, -0.5, -0.5, -0.5, -0.01, -0.1, -0.25, -0.1, -0.05, -0.05, -0.05, 0, 0, 0},
        {-0.04, -0.1, -0.45, -0.7, -0.9, -1.0, -0.02, -0.2, -0.5, -0.2, -0.2, -0.2, -0.2, 0, 0, 0},
        {-0.06, -0.15, -0.55, -0.9, -1.3, -1.5, -0.03, -0.35, -0.7, -0.3, -0.35, -0.35, -0.35, 0, 0, 0},
    },
    { /* rule 1 */
        {0.2, 0.4, 0.5, 0.2, 0.9, 0.2, 0.2, 0.2, 0.2, 0.8, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
        {0.1, 0.2, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, -0.2, 0, 0, 0, 0, 0, 0, 0},
        {-0.03, -0.05, -0.2, -0.5, -0.1, -0.15, -0.01, -0.1, -0.25, -0.1, -0.05, -0.05, -0.05, 0, 0, 0},
        {-0.06, -0.1, -0.35, -0.7, -0.2, -0.3, -0.02, -0.2, -0.5, -0.2, -0.2, -0.2, -0.2, 0, 0, 0},
        {-0.09, -0.15, -0.4, -0.9, -0.3, -0.5, -0.03, -0.35, -0.7, -0.3, -0.35, -0.35, -0.35, 0, 0, 0},
    },
    { /* rule 2: rule 0's rows but class 1 */
        {0.2, 0.4, 0.5, 0.2, 0.9, 0.2, 0.2, 0.2, 0.2, 0.8, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
        {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, -0.2, 0, 0, 0, 0, 0, 0, 0},
        {-0.02, -0.05, -0.2, -0.5, -0.5, -0.5, -0.01, -0.1, -0.25, -0.1, -0.05, -0.05, -0.05, 0, 0, 0},
        {-0.04, -0.1, -0.45, -0.7, -0.9, -1.0, -0.02, -0.2, -0.5, -0.2, -0.2, -0.2, -0.2, 0, 0, 0},
        {-0.06, -0.15, -0.55, -0.9, -1.3, -1.5, -0.03, -0.35, -0.7, -0.3, -0.35, -0.35, -0.35, 0, 0, 0},
    },
    { /* rule 3 */
        {0.2, 0.2, 0.2, 0.2, 0.1, 0.2, 0.2, 0.2, 0.15, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
        {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0, 0.01, 0.01, 0.01, 0.01, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, -0.02, 0, 0, 0, 0, 0, 0, 0},
        {0, -0.01, -0.01, -0.04, -0.2, -0.01, -0.01, -0.02, -0.05, -0.01, -0.01, -0.01, -0.01, 0, 0, 0},
        {-0.01, -0.02, -0.02, -0.08, -0.26, -0.02, -0.02, -0.04, -0.08, -0.02, -0.02, -0.02, -0.02, 0, 0, 0},
        {-0.03, -0.03, -0.03, -0.11, -0.31, -0.03, -0.03, -0.07, -0.11, -0.03, -0.03, -0.03, -0.03, 0, 0, 0},
    },
    { /* rule 4 */
        {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
        {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {-0.02, -0.1, -0.1, -0.1, -0.1, -0.1, -0.01, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1, 0, 0, 0},
        {-0.04, -0.15, -0.15, -0.15, -0.15, -0.15, -0.02, -0.15, -0.15, -0.15, -0.15, -0.15, -0.15, 0, 0, 0},
        {-0.06, -0.2, -0.2, -0.2, -0.2, -0.2, -0.03, -0.2, -0.2, -0.2, -0.2, -0.2, -0.2, 0, 0, 0},
    },
};

/* Traffic addition by road state 3, 4, 5 and road type. */
const double kTraffic[ROU_TRAFFIC_STATES][ROU_ROAD_TYPES] = {
    {0.13, 0.17, 0.19, 0.23, 0.31, 0.35, 0.15, 0.2, 0.26, 0.33, 0.21, 0.21, 0.17, 0.13, 0.13, 0.13},
    {2.37, 3.08, 3.53, 4.22, 5.67, 6.45, 2.77, 3.6, 4.89, 6.18, 3.93, 3.93, 3.1, 2.41, 2.38, 2.38},
    {3.29, 4.27, 4.91, 5.85, 7.88, 8.96, 3.85, 5.01, 6.79, 8.58, 5.46, 5.46, 4.3, 3.35, 3.3, 3.3},
};
// Road state 3 maps to row 0 of the traffic table, so state 4 reads row 1 and state 5 row 2. Other
// states have no row and add nothing to the factor.
constexpr int32_t kFirstTrafficState = 3;

/* Turn table: row 0 for right turns (1-179 degrees), row 1 for left turns. */
const uint32_t kTurn[ROU_TURN_ROWS][ROU_TURN_STEPS] = {
    {0, 0, 400, 750, 1100, 1450, 1800, 2200, 2600, 3050, 3600, 4000},
    {0, 0, 600, 1350, 2100, 2850, 3600, 3800, 3900, 4000, 4000, 4000},
};

/* Short links of road type 8 and class 0 on level 0: extra factor by rule. */
constexpr uint32_t kShortType8Length = 20000;  // 0.1 m
const double kShortType8Add[ROU_RULES] = {4.0, 4.0, 10.0, 0.5, 0.0};

constexpr uint32_t kLayerOfLevel[ROU_COST_LEVELS] = {4, 3, 2};
// Indexed by search level. rou_CalcLinkCostB clamps the level to 0-2 before it reads this.
const uint32_t kAvoidedLinkPenalty[ROU_COST_LEVELS] = {ROU_PEN_AVOIDED_LINK_L0, ROU_PEN_AVOIDED_LINK_L1,
                                                       ROU_PEN_AVOIDED_LINK_L2};

// The mask keeps the result within 0-15, the column range of the factor tables.
uint32_t roadType(const tagROULARC *arc) { return arc->u8RoadType & 0x0Fu; }
// The cap keeps the class a valid row of adClass: a nibble of 9 reads row 5.
uint32_t roadClass(const tagROULARC *arc)
{
    const uint32_t c = arc->u8Class & 0x0Fu;
    return c > ROU_ROUTE_CLASSES - 1 ? ROU_ROUTE_CLASSES - 1 : c;
}
bool isToll(const tagROULARC *arc) { return (arc->u8Byte3 & ROULF_TOLL) != 0; }
bool isExpressway(const tagROULARC *arc) { return roadType(arc) == 0; }
bool isTollExpressway(const tagROULARC *arc) { return isExpressway(arc) && isToll(arc); }
// Unlike isExpresswayLikeEntry this includes type 0, so a move from type 0 to type 6 does not
// count as an entry.
bool isExpresswayLike(const tagROULARC *arc)
{
    const uint32_t t = roadType(arc);
    return t == 0 || t == 6 || t >= 12;
}
// Road types 6 and 12-15: entering one from a road that is not expressway-like pays an entry price.
bool isExpresswayLikeEntry(const tagROULARC *arc)
{
    const uint32_t t = roadType(arc);
    return t == 6 || t >= 12;
}
// Road types 6 and 10-15: the ramp-type run.
bool isRampRunType(const tagROULARC *arc)
{
    const uint32_t t = roadType(arc);
    return t == 6 || t >= 10;
}
// Compares layer, area, mesh and object but not u8Rev, so two ids that differ only there are the
// same link.
bool sameLink(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID &&
           a.unObjectID == b.unObjectID;
}

// Sums are built in 64 bits and pass through here before they are narrowed to 32, so an excess
// becomes the cap instead of wrapping.
uint64_t saturate(uint64_t v) { return v > ROU_COST_MAX ? ROU_COST_MAX : v; }
// Truncation of a non-negative double to a cost, clamped to the cap (negative and NaN give 0).
uint64_t truncCost(double v)
{
    // The negated test is deliberate in form: NaN fails every comparison, so v <= 0.0 would let it
    // through to the integer conversion, where its result is undefined.
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(ROU_COST_MAX)) return ROU_COST_MAX;
    return static_cast<uint64_t>(v);
}

// Must hold before the rule is used, since it serves as a table row and as a shift count in the
// traffic mask test.
bool validRule(int32_t rule) { return rule >= 0 && rule < ROU_RULES; }

}  // namespace

void rou_InitCostState(tagVMCOSTSTATE *state)
{
    if (state == nullptr) return;
    // Wipes the whole state, including the rule, the options and the traffic callback, so the
    // request's settings have to be filled in after this call.
    std::memset(state, 0, sizeof(*state));
    std::memcpy(state->adBase, kBase, sizeof(kBase));
    std::memcpy(state->adClass, kClassAdj, sizeof(kClassAdj));
    std::memcpy(state->adTraffic, kTraffic, sizeof(kTraffic));
    std::memcpy(state->aunTurn, kTurn, sizeof(kTurn));
}

// Packs the area into the high 16 bits of key[0], the travel sense into bit 8 and the layer into
// the low byte. Area 5 on level 0 gives 0x00050104 along the link and 0x00050004 against it. A
// level outside 0-2 gives layer 0. The context must not be null.
void rou_TrafficKey(const tagVMCOSTCONTEXT *context, uint32_t key[3])
{
    const int32_t level = context->nLevel;
    const uint32_t layer = level >= 0 && level < ROU_COST_LEVELS ? kLayerOfLevel[level] : 0;
    key[0] = (static_cast<uint32_t>(context->stLink.u16AdareaID) << 16) | (context->unSense == 0 ? 0x100u : 0u) | layer;
    key[1] = context->stLink.unMeshID;
    key[2] = context->stLink.unObjectID;
}

// Collects additions in f, adds the base factor and multiplies by the length. Rule 0, type 1,
// class 2, 1000 units of length and no extras give 1000 x 1.05 = 1050. With a previous link only
// 70 % of that, 735, is charged here, and rou_CalcNodeCostB prices the other 30 %. Flags are ORed
// into the context, so a direct caller clears them first.
uint32_t rou_CalcLinkCostB(tagVMCOSTSTATE *state, tagVMCOSTCONTEXT *context, double *factor)
{
    if (factor != nullptr) *factor = 0.0;
    if (state == nullptr || context == nullptr || context->pArc == nullptr || !validRule(state->nRule))
        return ROU_COST_MAX;
    const tagROULARC *e = context->pArc;
    const int32_t rule = state->nRule;
    const int32_t level = context->nLevel;
    const uint64_t length = e->unLength;
    uint32_t type = roadType(e);
    const uint32_t cls = roadClass(e);
    uint32_t flags = 0;
    double f = 0.0;
    bool expresswayTerms = true;

    // 1. Factor of rule, class and type.
    if (rule == ROU_RULE_SPECIAL) {
        // This rule takes no class adjustment, so f is still 0 here. Reading type 6 as type 1
        // drops the base factor from 50.0 to 1.0.
        if (e->usRoadNumber != 0 && type == 6) {
            type = 1;  // a numbered road of type 6 counts as an ordinary road
            expresswayTerms = false;
        }
    } else if (e->u8Kind & ROU_ARC_RAMP) {
        // For ramps this one value replaces the class adjustment and the type 0 and type 8 extras
        // below. The base is still added later: rule 2 on type 6 gives 2.2 + 1.0 = 3.2.
        static const double kRampFactor[ROU_RULES] = {1.5, 1.5, 2.2, 0.0, 0.0};
        f = kRampFactor[rule];
    } else {
        // A negative adjustment makes the link cheaper, as higher classes mostly do. The type 8
        // additions that follow are independent and can both apply to one link.
        f = state->adClass[rule][cls][type];
        if (type == 8 && cls == 0 && e->unLength < kShortType8Length && level == 0) f += kShortType8Add[rule];
        if (type == 8 && e->u8Byte3 >= 56 && e->u8Byte3 <= 63) f += 0.1;
        if (type == 0 && e->u8Byte3 >= 16) {
            f += 0.1;
            // Nets to a discount with the 0.1 above. For class 5 under rule 1, f is -0.09 + 0.1 -
            // 0.3 = -0.29, and with the base of 0.65 the factor is 0.36.
            if (rule == ROU_RULE_HIGHWAY && level == 0) f -= 0.3;
        }
    }
    // 2. Expressways.
    if (expresswayTerms && type == 0) {
        if ((rule == ROU_RULE_RECOMMENDED || rule == ROU_RULE_HIGHWAY) && (e->u8Kind & ROU_ARC_SERVICE)) f += 0.18;
        if (state->unOptions & ROU_OPT_AVOID_EXPRESSWAY) {
            // Grows with length: 10000 units at a factor of 0.9 rise from 9000 to 29000. The fixed
            // price for getting onto the expressway is charged separately in rou_CalcNodeCostB.
            f += 2.0;
            flags |= ROU_RESULT_EXPRESSWAY;
        }
    }
    // 3. Tolls.
    if (isToll(e)) {
        // The branches exclude each other, so rule 2 with tolls avoided adds 3.0 once, not twice.
        // Rules 3 and 4 add nothing unless tolls are avoided.
        if (state->unOptions & ROU_OPT_AVOID_TOLL) {
            f += 3.0;
            flags |= ROU_RESULT_TOLL;
        } else if (rule == ROU_RULE_ECONOMY) {
            f += 3.0;
        } else if (rule == ROU_RULE_RECOMMENDED || rule == ROU_RULE_HIGHWAY) {
            f += 0.07;
        }
    }
    // 4. Traffic.
    uint64_t trafficPenalty = 0;
    // A rule whose bit is missing from the mask ignores traffic altogether, including events
    // marked for avoidance.
    if (state->bUseTraffic && (state->unTrafficRuleMask & (1u << rule))) {
        if (context->u8AvoidState & ROU_AVOID_TRAFFIC) {
            trafficPenalty = ROU_PEN_TRAFFIC_AVOID;
            state->bTrafficUsed = 1;
        }
        // Type 0 links are not looked up, so their column of the traffic table has no effect on
        // the cost.
        if (rule <= ROU_RULE_ECONOMY && type != 0 && state->pfnTrafficState != nullptr) {
            uint32_t key[3];
            rou_TrafficKey(context, key);
            const int32_t road = state->pfnTrafficState(state->pTrafficUser, key);
            if (road >= 0) {
                // Any answer that is not negative counts as traffic used, even one that reports a
                // free road and changes no price.
                state->bTrafficUsed = 1;
                if (road >= kFirstTrafficState && road < kFirstTrafficState + ROU_TRAFFIC_STATES)
                    f += state->adTraffic[road - kFirstTrafficState][type];
            }
        }
    }
    // 5.-7. Length times factor, the junction share, penalties.
    const double total = f + state->adBase[rule][type];
    // Handed out with toll, option and traffic additions included, so the junction term re-prices
    // its share of the link at the same factor.
    if (factor != nullptr) *factor = total;
    uint64_t cost = truncCost(static_cast<double>(length) * total);
    if (rule <= ROU_RULE_ECONOMY && context->pPrev != nullptr)
        cost = truncCost((1.0 - ROU_JUNCTION_SHARE) * static_cast<double>(cost));
    // Added after the 70 % cut, so the fixed penalties count in full whether or not there is a
    // previous link.
    cost += trafficPenalty;
    if (context->u8AvoidState & ROU_AVOID_LINK) {
        // Clamped because it indexes a table of three: levels below 0 use the first entry, levels
        // above 2 the last.
        const int32_t v = level < 0 ? 0 : (level >= ROU_COST_LEVELS ? ROU_COST_LEVELS - 1 : level);
        cost += kAvoidedLinkPenalty[v];
        flags |= ROU_RESULT_AVOIDED_LINK;
    }
    context->unResultFlags |= flags;
    return static_cast<uint32_t>(saturate(cost));
}

// Picks the row by side and the column by 15-degree steps away from straight on. A right turn of
// 90 reads step 6 and costs 1800; 270 is a left turn of 90 and costs 3600. Up to 29 degrees to
// either side is free.
uint32_t rou_TurnTableCost(const tagVMCOSTSTATE *state, uint32_t angle)
{
    if (state == nullptr) return ROU_COST_MAX;
    const uint32_t a = angle % 360u;
    if (a == 0) return state->aunTurn[0][0];
    // Handled apart because 180 / 15 is 12, one past the last column.
    if (a == 180) return state->aunTurn[1][ROU_TURN_STEPS - 1];
    if (a < 180) return state->aunTurn[0][a / 15u];
    return state->aunTurn[1][(360u - a) / 15u];
}

// Adds up the price of passing from the previous link into E in a fixed order. Terms about
// entering or leaving a road compare the links in travel order, while the run lengths follow
// search order. The negative turn value is applied between the ordinary prices and the restriction
// penalties, so moving a term across it changes the result.
uint32_t rou_CalcNodeCostB(tagVMCOSTSTATE *state, tagVMCOSTCONTEXT *context, double factor)
{
    if (state == nullptr || context == nullptr || !validRule(state->nRule)) return ROU_COST_MAX;
    const tagVMDJELEMENT *prev = context->pPrev;
    // A start or end link has no turn to price.
    if (prev == nullptr) return 0;
    const tagROULARC *e = context->pArc;
    const tagROULARC *p = context->pPrevArc;
    if (e == nullptr || p == nullptr) return ROU_COST_MAX;
    const int32_t rule = state->nRule;
    const uint32_t options = state->unOptions;
    const uint32_t angle = context->unAngle % 360u;
    const uint32_t turnFlags = context->unTurnFlags;
    const bool rules02 = rule <= ROU_RULE_ECONOMY;
    // Travel order: the previous link first in the forward search, the entered link first in the backward one.
    const bool forward = prev->direction == 0;
    // In a backward search the link just entered is driven before the previous one, so the roles
    // swap. Without the swap, entering a toll road would be charged where the route leaves it.
    const tagROULARC *earlier = forward ? p : e;
    const tagROULARC *later = forward ? e : p;
    const uint8_t earlierAvoid = forward ? context->u8PrevAvoidState : context->u8AvoidState;
    const uint8_t laterAvoid = forward ? context->u8AvoidState : context->u8PrevAvoidState;
    uint64_t cost = 0;
    uint32_t flags = 0;
    uint32_t run = 0;

    // 1. Avoid kinds.
    const uint32_t kEarlier = options & ROU_OPT_AVOID_KIND_MASK & earlier->u8Kind;
    const uint32_t kLater = options & ROU_OPT_AVOID_KIND_MASK & later->u8Kind;
    // Charged when the violated kinds change, not on every link: staying on kind 1 is free after
    // the first link, and a step from kinds 0x3 to 0x1 pays again.
    if (kLater != 0 && kLater != kEarlier) {
        cost += ROU_PEN_AVOID_KIND;
        flags |= kLater;
    }
    // 2. Entering an expressway-like road.
    if (rules02 && isExpresswayLikeEntry(later) && !isExpresswayLike(earlier)) cost += ROU_PEN_ENTER_EXPRESSWAY_LIKE;
    // 3. Junction term: re-prices the share of E's link cost left out there, with the runs.
    if (rules02) {
        // Full price of E at the link cost's factor, without the fixed penalties; 30 % of it,
        // after the run adjustment, goes into the turn cost.
        const double base = static_cast<double>(e->unLength) * factor;
        // Length already covered by the current run, before E is added, so a link's own length
        // affects only the links after it.
        const uint32_t s = prev->run;
        double j = base;
        if (isExpressway(p)) {
            if (isTollExpressway(e)) {
                // Falls linearly from 1.2 at 100000 units (10 km) to 0.6 at 250000, so long toll
                // expressway runs get cheaper. At 200000 it is (400000 - 200000) / 250000 = 0.8.
                // The pieces meet at both limits, so there is no jump in price.
                double g;
                if (s <= ROU_TOLL_RUN_LOW) g = ROU_TOLL_RUN_FACTOR_LOW;
                else if (s < ROU_TOLL_RUN_HIGH) g = ROU_TOLL_RUN_SCALE * (ROU_TOLL_RUN_NUM - s) / ROU_TOLL_RUN_DEN;
                else g = ROU_TOLL_RUN_FACTOR_HIGH;
                j = base * g;
                run = static_cast<uint32_t>(saturate(static_cast<uint64_t>(s) + e->unLength));
            }
        } else if (isRampRunType(p) && isRampRunType(e)) {
            // The same scheme over a shorter range: 1.2 up to 20000 units, 1.0 at 30000 and 0.8
            // from 40000 on.
            double h;
            if (s <= ROU_RAMP_RUN_LOW) h = ROU_RAMP_RUN_FACTOR_LOW;
            else if (s < ROU_RAMP_RUN_HIGH) h = ROU_RAMP_RUN_SCALE * (ROU_RAMP_RUN_NUM - s) / ROU_RAMP_RUN_DEN;
            else h = ROU_RAMP_RUN_FACTOR_HIGH;
            j = base * h;
            run = static_cast<uint32_t>(saturate(static_cast<uint64_t>(s) + e->unLength));
        }
        uint64_t jc = truncCost(j);
        // Joins the sum before the share is taken, so about 9600 of the 32000 reaches the turn
        // cost.
        if (isTollExpressway(earlier) && !isTollExpressway(later)) jc += ROU_PEN_LEAVE_TOLL_EXPRESSWAY;
        cost += truncCost(ROU_JUNCTION_SHARE * static_cast<double>(jc));
    }
    // 4. Entering a toll road.
    if (isToll(later) && !isToll(earlier)) {
        // Comes to 150000. Without the option only rule 2 pays, and then 50000.
        if (options & ROU_OPT_AVOID_TOLL) cost += 3u * ROU_PEN_ENTER_TOLL;
        else if (rule == ROU_RULE_ECONOMY) cost += ROU_PEN_ENTER_TOLL;
    }
    // 5. Avoided expressways and toll stations.
    if ((options & ROU_OPT_AVOID_EXPRESSWAY) && isExpressway(later) && !isExpressway(earlier)) {
        cost += ROU_PEN_AVOID_KIND;
        flags |= ROU_RESULT_EXPRESSWAY;
    }
    if ((turnFlags & ROU_TURN_TOLL_STATION) && (options & ROU_OPT_AVOID_TOLL)) {
        cost += ROU_PEN_AVOID_KIND;
        flags |= ROU_RESULT_TOLL;
    }
    // 6. Turn type.
    uint32_t turnType = roadType(e);
    if (rule == ROU_RULE_SPECIAL) {
        if (turnType == 6 && e->usRoadNumber != 0) turnType = 1;
    } else if (((p->u8Kind ^ e->u8Kind) & ROU_ARC_RAMP) != 0) {
        // The XOR is set when exactly one of the two links is a ramp, so both getting on and
        // getting off pay, and going from ramp to ramp does not.
        cost += ROU_PEN_RAMP_CHANGE;
    }
    // 7. Turning back in a re-planning search.
    if (state->bReplanning && (forward || prev->cost > ROU_REPLAN_COST_FLOOR) && angle >= 160 && angle <= 230)
        cost += ROU_PEN_REPLAN_U_TURN;
    // 8. Turn prices (rules 0-2); a turn onto an expressway costs nothing.
    if (rules02) {
        // Charged at 0-44 and 165-359 degrees, which takes in all left turns.
        if ((turnFlags & ROU_TURN_NODE_FLAG1) && (angle < 45 || angle > 164)) cost += ROU_PEN_SHARP_TURN;
        if (turnType != 0) {
            cost += rou_TurnTableCost(state, angle);
            // Turning back onto the same link pays this on top of the table price: at 180 degrees
            // on a class 0 link, 4000 + 50000 = 54000. Class is tested first, so a class 0 link of
            // type 8 pays only the larger amount.
            if (sameLink(prev->link, context->stLink)) {
                if (roadClass(e) == 0) cost += ROU_PEN_U_TURN_CLASS0;
                else if (turnType >= 7 && turnType <= 9) cost += ROU_PEN_U_TURN_LINK_TYPE;
            }
        }
    }
    // 9. The node's turn value (never below 0 in total).
    if (context->nTurnValue >= 0) {
        cost += static_cast<uint32_t>(context->nTurnValue);
    } else {
        // Widened before negation, since the lowest 32-bit value has no positive counterpart. The
        // comparison below stops the unsigned subtraction from wrapping. The penalties that follow
        // are added afterwards, so a negative turn value cannot offset them.
        const uint64_t minus = static_cast<uint64_t>(-static_cast<int64_t>(context->nTurnValue));
        cost = cost > minus ? cost - minus : 0;
    }
    // 10. Restrictions and road numbers.
    if (turnFlags & ROU_TURN_TIMED) cost += ROU_PEN_TIMED_TURN;
    if (turnFlags & ROU_TURN_ROAD_NUMBER) cost += ROU_PEN_ROAD_NUMBER;
    // 11. Leaving an avoid area.
    if (state->unAvoidCount != 0 && (earlierAvoid & ROU_AVOID_AREA) && !(laterAvoid & ROU_AVOID_AREA))
        cost += ROU_PEN_LEAVE_AVOID_AREA;
    // 12.
    context->unResultFlags |= flags;
    // Stays 0 unless a toll expressway or ramp-type run goes on through E, so leaving such a road
    // starts the count afresh.
    context->unRun = run;
    return static_cast<uint32_t>(saturate(cost));
}

// The link cost has to be computed first because the turn cost needs its factor. The two shares of
// the link's length price meet again in the final sum, which saturates.
uint32_t rou_GetCostB(tagVMCOSTSTATE *state, tagVMCOSTCONTEXT *context)
{
    if (state == nullptr || context == nullptr || !validRule(state->nRule)) return ROU_COST_MAX;
    // Both outputs are cleared up front: the two cost functions only OR flags in, and a link
    // without a predecessor never has its run written.
    context->unRun = 0;
    context->unResultFlags = 0;
    // A flat price with no turn cost added, even when there is a previous link.
    if (context->pArc == nullptr) return ROU_COST_NO_ARC;
    double factor = 0.0;
    const uint32_t link = rou_CalcLinkCostB(state, context, &factor);
    if (context->pPrev == nullptr) return link;
    return rou_CostAdd(link, rou_CalcNodeCostB(state, context, factor));
}

// Arriving north (90) and leaving east (0) gives 90, a right turn; leaving west (180) gives 270, a
// left turn. A missing arc gives 0, the same as straight on.
uint32_t rou_TurnAngle(const tagROULARC *prev, uint32_t prevSense, const tagROULARC *entered, uint32_t sense)
{
    if (prev == nullptr || entered == nullptr) return 0;
    // Headings in travel order, degrees counter-clockwise from east.
    const uint32_t arriving = prevSense == 0 ? prev->u8EndBearing * 2u : prev->u8StartBearing * 2u + 180u;
    // Driven against its direction, a link is left from its end node, so the end bearing is taken
    // and turned by 180.
    const uint32_t leaving = sense == 0 ? entered->u8StartBearing * 2u : entered->u8EndBearing * 2u + 180u;
    // The 360 is added before subtracting so that the unsigned difference cannot go below zero.
    return (arriving % 360u + 360u - leaving % 360u) % 360u;
}
