/*
 * Link and turn costs: the prices of hand-built links and turns against values
 * worked out by hand from the rule tables (spelled here, not read from the
 * code), the turn table by angle and by bearings, U-turns and restrictions,
 * saturation over a long penalised leg, and each rule's ordering over the
 * drivable rows of the road-code table.
 */
#include "Engine/route/rou_cost.h"

#include "Engine/data/roadcodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

namespace rc = navi::roadcodes;

tagROULARC arc(uint8_t type, uint8_t cls, uint32_t length, uint8_t kind = 0, uint8_t byte3 = ROULF_PASSAGE_MASK)
{
    tagROULARC a{};
    a.u8RoadType = type;
    a.u8Class = cls;
    a.unLength = length;
    a.u8Kind = kind;
    a.u8Byte3 = byte3;
    return a;
}

// Truncation of a hand-worked product, as the costs truncate.
uint32_t tr(double v) { return static_cast<uint32_t>(v); }

class CostTest : public ::testing::Test {
protected:
    void SetUp() override { rou_InitCostState(&state_); }

    uint32_t linkCost(const tagROULARC &e, int32_t rule, uint32_t options = 0, int32_t level = 0,
                      uint8_t avoid = 0, uint32_t *flags = nullptr, double *factor = nullptr)
    {
        state_.nRule = rule;
        state_.unOptions = options;
        tagVMCOSTCONTEXT ctx{};
        ctx.nLevel = level;
        ctx.pArc = &e;
        ctx.u8AvoidState = avoid;
        const uint32_t c = rou_GetCostB(&state_, &ctx);
        if (flags != nullptr) *flags = ctx.unResultFlags;
        if (factor != nullptr) {
            tagVMCOSTCONTEXT again = ctx;
            rou_CalcLinkCostB(&state_, &again, factor);
        }
        return c;
    }

    /* Turn cost alone from p into e with the link cost's factor given. */
    uint32_t turnCost(const tagROULARC &p, const tagROULARC &e, double factor, uint32_t angle, int32_t rule = 0,
                      uint32_t turnFlags = 0, uint32_t run = 0, uint32_t *newRun = nullptr, bool sameLink = false,
                      uint32_t *flags = nullptr)
    {
        state_.nRule = rule;
        tagVMDJELEMENT prev{};
        prev.link.unObjectID = 7;
        prev.run = run;
        tagVMCOSTCONTEXT ctx{};
        ctx.pArc = &e;
        ctx.pPrevArc = &p;
        ctx.pPrev = &prev;
        ctx.stLink.unObjectID = sameLink ? 7 : 8;
        ctx.unAngle = angle;
        ctx.unTurnFlags = turnFlags;
        const uint32_t c = rou_CalcNodeCostB(&state_, &ctx, factor);
        if (newRun != nullptr) *newRun = ctx.unRun;
        if (flags != nullptr) *flags = ctx.unResultFlags;
        return c;
    }

    tagVMCOSTSTATE state_{};
};

/* ---- Link costs: the rule tables' values worked by hand ------------------------ */

TEST_F(CostTest, LinkCostsByRuleClassAndType)
{
    struct Case {
        const char *what;
        tagROULARC e;
        int32_t rule;
        uint32_t options;
        int32_t level;
        uint32_t expected;
        uint32_t flags;
    };
    const uint32_t L = 10000;
    const Case cases[] = {
        {"rule 4 expressway: 50 x length", arc(0, 5, L), 4, 0, 0, 50 * L, 0},
        {"rule 4 expressway avoided: 52 x length", arc(0, 5, L), 4, ROU_OPT_AVOID_EXPRESSWAY, 0, 52 * L, ROU_RESULT_EXPRESSWAY},
        {"rule 4 ordinary road: 1 x length", arc(1, 3, L), 4, 0, 0, L, 0},
        {"rule 3 ordinary class 3", arc(1, 3, L), 3, 0, 0, tr(L * (-0.01 + 1.02)), 0},
        {"rule 3 class 0 type 4", arc(4, 0, L), 3, 0, 0, tr(L * (0.1 + 1.3)), 0},
        {"rule 0 motorway class 5", arc(0, 5, L), 0, 0, 0, tr(L * (-0.06 + 0.9)), 0},
        {"rule 1 motorway class 5", arc(0, 5, L), 1, 0, 0, tr(L * (-0.09 + 0.65)), 0},
        {"rule 0 class 1 type 1", arc(1, 1, L), 0, 0, 0, tr(L * (0.2 + 1.05)), 0},
        {"rule 2 class 1 type 1 differs from rule 0", arc(1, 1, L), 2, 0, 0, tr(L * (0.1 + 1.05)), 0},
        {"class above 5 read as 5", arc(1, 9, L), 0, 0, 0, tr(L * (-0.15 + 1.05)), 0},
        {"ramp bit rule 0: 1.5", arc(1, 5, L, ROU_ARC_RAMP), 0, 0, 0, tr(L * (1.5 + 1.05)), 0},
        {"ramp bit rule 2: 2.2", arc(1, 5, L, ROU_ARC_RAMP), 2, 0, 0, tr(L * (2.2 + 1.05)), 0},
        {"ramp bit rule 3: base alone", arc(1, 5, L, ROU_ARC_RAMP), 3, 0, 0, tr(L * (0.0 + 1.02)), 0},
        {"short type 8 class 0 level 0, rule 2: +10", arc(8, 0, 19999), 2, 0, 0, tr(19999 * (0.2 + 10.0 + 2.2)), 0},
        {"short type 8 at 20,000: no addition", arc(8, 0, 20000), 2, 0, 0, tr(20000 * (0.2 + 2.2)), 0},
        {"short type 8 on level 1: no addition", arc(8, 0, 19999), 0, 0, 1, tr(19999 * (0.2 + 2.2)), 0},
        {"type 8 byte 3 in 56-63: +0.1", arc(8, 2, L, 0, 59), 3, 0, 0, tr(L * (-0.02 + 0.1 + 1.1)), 0},
        {"type 0 byte 3 >= 16, rule 1 level 0", arc(0, 5, L, 0, 19), 1, 0, 0, tr(L * (-0.09 + 0.1 - 0.3 + 0.65)), 0},
        {"type 0 byte 3 >= 16, rule 1 level 1", arc(0, 5, L, 0, 19), 1, 0, 1, tr(L * (-0.09 + 0.1 + 0.65)), 0},
        {"expressway service bit rule 0: +0.18", arc(0, 5, L, ROU_ARC_SERVICE), 0, 0, 0, tr(L * (-0.06 + 0.18 + 0.9)), 0},
        {"expressway avoided rule 0: +2.0", arc(0, 5, L), 0, ROU_OPT_AVOID_EXPRESSWAY, 0, tr(L * (-0.06 + 2.0 + 0.9)), ROU_RESULT_EXPRESSWAY},
        {"toll avoided: +3.0", arc(1, 4, L, 0, 3 | ROULF_TOLL), 0, ROU_OPT_AVOID_TOLL, 0, tr(L * (-0.1 + 3.0 + 1.05)), ROU_RESULT_TOLL},
        {"toll rule 0: +0.07", arc(1, 4, L, 0, 3 | ROULF_TOLL), 0, 0, 0, tr(L * (-0.1 + 0.07 + 1.05)), 0},
        {"toll rule 2: +3.0 without a flag", arc(1, 4, L, 0, 3 | ROULF_TOLL), 2, 0, 0, tr(L * (-0.1 + 3.0 + 1.05)), 0},
        {"toll rule 3: nothing", arc(1, 4, L, 0, 3 | ROULF_TOLL), 3, 0, 0, tr(L * (-0.02 + 1.02)), 0},
    };
    for (const Case &c : cases) {
        uint32_t flags = 0;
        EXPECT_EQ(linkCost(c.e, c.rule, c.options, c.level, 0, &flags), c.expected) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
    }
}

TEST_F(CostTest, SpecialRuleNumberedType6CountsAsOrdinary)
{
    tagROULARC e = arc(6, 2, 1000);
    EXPECT_EQ(linkCost(e, 4), 50u * 1000u);
    e.usRoadNumber = 12;
    EXPECT_EQ(linkCost(e, 4), 1000u);
}

TEST_F(CostTest, AvoidedLinkPenaltyByLevelAndJunctionShare)
{
    const tagROULARC e = arc(1, 3, 1000);
    const uint32_t plain = tr(1000 * (-0.01 + 1.02));
    const uint32_t penalty[3] = {500000, 600000, 700000};
    for (int32_t level = 0; level < 3; ++level) {
        uint32_t flags = 0;
        EXPECT_EQ(linkCost(e, 3, 0, level, ROU_AVOID_LINK, &flags), plain + penalty[level]) << level;
        EXPECT_EQ(flags, ROU_RESULT_AVOIDED_LINK);
    }
    // With a previous element rules 0-2 keep 0.7 of the link cost; rule 3 all of it.
    tagVMDJELEMENT prev{};
    tagVMCOSTCONTEXT ctx{};
    ctx.pArc = &e;
    ctx.pPrev = &prev;
    ctx.pPrevArc = &e;
    double f = 0;
    state_.nRule = 0;
    EXPECT_EQ(rou_CalcLinkCostB(&state_, &ctx, &f), tr(0.7 * tr(1000 * (-0.05 + 1.05))));
    EXPECT_DOUBLE_EQ(f, -0.05 + 1.05);
    state_.nRule = 3;
    EXPECT_EQ(rou_CalcLinkCostB(&state_, &ctx, &f), plain);
}

TEST_F(CostTest, BadInputIsPricedOutNeverCrashes)
{
    tagVMCOSTCONTEXT ctx{};
    EXPECT_EQ(rou_GetCostB(&state_, &ctx), (uint32_t)ROU_COST_NO_ARC);  // related link without an arc record
    EXPECT_EQ(rou_GetCostB(nullptr, &ctx), ROU_COST_MAX);
    EXPECT_EQ(rou_GetCostB(&state_, nullptr), ROU_COST_MAX);
    const tagROULARC e = arc(1, 3, 1000);
    ctx.pArc = &e;
    state_.nRule = 5;
    EXPECT_EQ(rou_GetCostB(&state_, &ctx), ROU_COST_MAX);
    state_.nRule = -1;
    EXPECT_EQ(rou_GetCostB(&state_, &ctx), ROU_COST_MAX);
    state_.nRule = 0;
    tagVMDJELEMENT prev{};
    ctx.pPrev = &prev;  // previous element without its arc
    EXPECT_EQ(rou_GetCostB(&state_, &ctx), ROU_COST_MAX);
    // Road type and class bits outside their nibbles do not index past the tables.
    tagROULARC wild = arc(0xFF, 0xFF, 1000);
    ctx.pArc = &wild;
    ctx.pPrev = nullptr;
    EXPECT_EQ(rou_GetCostB(&state_, &ctx), tr(1000 * (0.0 + 0.8)));
}

/* ---- Turn costs ----------------------------------------------------------------- */

TEST_F(CostTest, TurnTableByAngle)
{
    struct Case {
        uint32_t angle;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0},      {14, 0},     {29, 0},     {30, 400},   {90, 1800},  {135, 3050}, {165, 4000},
        {179, 4000}, {180, 4000}, {181, 4000}, {270, 3600}, {300, 2100}, {330, 600},  {331, 0},
        {345, 0},    {359, 0},    {360, 0},    {450, 1800},
    };
    for (const Case &c : cases) EXPECT_EQ(rou_TurnTableCost(&state_, c.angle), c.expected) << c.angle;
}

TEST_F(CostTest, RightAndLeftTurnFromBearings)
{
    // Bearings in 2-degree units counter-clockwise from east. P runs north
    // (end bearing 90 degrees) into the node.
    tagROULARC p = arc(1, 3, 1000);
    p.u8StartBearing = 45;
    p.u8EndBearing = 45;
    tagROULARC east = arc(1, 3, 1000);
    east.u8StartBearing = 0;
    east.u8EndBearing = 0;
    tagROULARC west = arc(1, 3, 1000);
    west.u8StartBearing = 90;
    west.u8EndBearing = 90;

    const uint32_t right = rou_TurnAngle(&p, 0, &east, 0);
    const uint32_t left = rou_TurnAngle(&p, 0, &west, 0);
    EXPECT_EQ(right, 90u);
    EXPECT_EQ(left, 270u);
    // East link stored pointing west (bearing 180) and travelled against: still a right turn.
    tagROULARC eastStoredWest = arc(1, 3, 1000);
    eastStoredWest.u8StartBearing = 90;
    eastStoredWest.u8EndBearing = 90;
    EXPECT_EQ(rou_TurnAngle(&p, 0, &eastStoredWest, 1), 90u);
    // P travelled against, its start bearing pointing south: arrives heading north.
    tagROULARC pStoredSouth = arc(1, 3, 1000);
    pStoredSouth.u8StartBearing = 135;
    EXPECT_EQ(rou_TurnAngle(&pStoredSouth, 1, &east, 0), 90u);

    EXPECT_EQ(rou_TurnTableCost(&state_, right), 1800u);
    EXPECT_EQ(rou_TurnTableCost(&state_, left), 3600u);
    // Through the turn cost, rule 0, factor 1.0 on a 1,000 link: junction share 300 on top.
    EXPECT_EQ(turnCost(p, east, 1.0, right), 300u + 1800u);
    EXPECT_EQ(turnCost(p, west, 1.0, left), 300u + 3600u);
}

TEST_F(CostTest, TurnCostTerms)
{
    const tagROULARC ord = arc(1, 3, 1000);
    const tagROULARC ordClass0 = arc(1, 0, 1000);
    const tagROULARC type8 = arc(8, 2, 1000);
    const tagROULARC motorway = arc(0, 5, 1000);
    const tagROULARC tollMotorway = arc(0, 5, 1000, 0, 3 | ROULF_TOLL);
    const tagROULARC tollOrd = arc(1, 3, 1000, 0, 3 | ROULF_TOLL);
    const tagROULARC type6 = arc(6, 5, 1000);
    const tagROULARC type12 = arc(12, 5, 1000);
    const tagROULARC rampOrd = arc(1, 3, 1000, ROU_ARC_RAMP);
    const tagROULARC kind4 = arc(1, 3, 1000, 0x04);

    // U-turn onto the same class-0 link: row 2 index 11 (4,000) + 50,000, + junction 300.
    EXPECT_EQ(turnCost(ordClass0, ordClass0, 1.0, 180, 0, 0, 0, nullptr, true), 300u + 4000u + 50000u);
    // Back onto a type-8 link: 8,000.
    EXPECT_EQ(turnCost(type8, type8, 1.0, 180, 0, 0, 0, nullptr, true), 300u + 4000u + 8000u);
    // Not the same link: no U-turn term.
    EXPECT_EQ(turnCost(ordClass0, ordClass0, 1.0, 180), 300u + 4000u);
    // A turn onto an expressway has no turn-table price; leaving a toll
    // expressway for a non-toll expressway adds 32,000 into J.
    EXPECT_EQ(turnCost(ord, motorway, 1.0, 90), 300u);
    EXPECT_EQ(turnCost(tollMotorway, motorway, 1.0, 90), tr(0.3 * (1000 + 32000)));
    // Entering type 6 / 12 from an ordinary road: 5,000; from an expressway: nothing.
    EXPECT_EQ(turnCost(ord, type6, 1.0, 0), 5000u + 300u);
    EXPECT_EQ(turnCost(ord, type12, 1.0, 0), 5000u + 300u);
    EXPECT_EQ(turnCost(motorway, type6, 1.0, 0), 300u);
    // Ramp-bit change: 75,000 under rules 0-3.
    EXPECT_EQ(turnCost(ord, rampOrd, 1.0, 0, 3), 75000u);
    EXPECT_EQ(turnCost(ord, rampOrd, 1.0, 0, 4), 0u);
    // Rule 3: no junction term and no turn table.
    EXPECT_EQ(turnCost(ord, ord, 1.0, 90, 3), 0u);
    // Entering a toll road: 150,000 with tolls avoided, 50,000 under rule 2.
    state_.unOptions = ROU_OPT_AVOID_TOLL;
    EXPECT_EQ(turnCost(ord, tollOrd, 1.0, 0, 0), 300u + 150000u);
    state_.unOptions = 0;
    EXPECT_EQ(turnCost(ord, tollOrd, 1.0, 0, 2), 300u + 50000u);
    EXPECT_EQ(turnCost(ord, tollOrd, 1.0, 0, 0), 300u);
    // Avoided expressway entered: 15,000,000 and flag 0x10.
    uint32_t flags = 0;
    state_.unOptions = ROU_OPT_AVOID_EXPRESSWAY;
    EXPECT_EQ(turnCost(ord, motorway, 1.0, 0, 3, 0, 0, nullptr, false, &flags), 15000000u);
    EXPECT_EQ(flags, ROU_RESULT_EXPRESSWAY);
    // Avoid kind 4 entered from a link without it: 15,000,000, flag 4.
    state_.unOptions = 0x04;
    EXPECT_EQ(turnCost(ord, kind4, 1.0, 0, 3, 0, 0, nullptr, false, &flags), 15000000u);
    EXPECT_EQ(flags, 0x04u);
    EXPECT_EQ(turnCost(kind4, kind4, 1.0, 0, 3, 0, 0, nullptr, false, &flags), 0u);
    // Toll station with tolls avoided.
    state_.unOptions = ROU_OPT_AVOID_TOLL;
    EXPECT_EQ(turnCost(ord, ord, 1.0, 0, 3, ROU_TURN_TOLL_STATION, 0, nullptr, false, &flags), 15000000u);
    EXPECT_EQ(flags, ROU_RESULT_TOLL);
    state_.unOptions = 0;
    // Timed restriction still allowed, road-number flag, sharp turn at node flag 1.
    EXPECT_EQ(turnCost(ord, ord, 1.0, 0, 3, ROU_TURN_TIMED), 20000000u);
    EXPECT_EQ(turnCost(ord, ord, 1.0, 0, 3, ROU_TURN_ROAD_NUMBER), 1000000u);
    EXPECT_EQ(turnCost(ord, ord, 1.0, 44, 0, ROU_TURN_NODE_FLAG1), 300u + 1000u + 400u);
    EXPECT_EQ(turnCost(ord, ord, 1.0, 45, 0, ROU_TURN_NODE_FLAG1), 300u + 750u);
    EXPECT_EQ(turnCost(ord, ord, 1.0, 165, 0, ROU_TURN_NODE_FLAG1), 300u + 1000u + 4000u);
    // Re-planning: a turn of 160-230 degrees adds 100 (rule 3 to isolate it).
    state_.bReplanning = 1;
    EXPECT_EQ(turnCost(ord, ord, 1.0, 160, 3), 100u);
    EXPECT_EQ(turnCost(ord, ord, 1.0, 231, 3), 0u);
    state_.bReplanning = 0;
}

TEST_F(CostTest, TurnValueAndAvoidAreaInTravelOrder)
{
    const tagROULARC a = arc(1, 3, 1000);
    state_.nRule = 3;
    tagVMDJELEMENT prev{};
    tagVMCOSTCONTEXT ctx{};
    ctx.pArc = &a;
    ctx.pPrevArc = &a;
    ctx.pPrev = &prev;
    ctx.nTurnValue = 250;
    EXPECT_EQ(rou_CalcNodeCostB(&state_, &ctx, 1.0), 250u);
    ctx.nTurnValue = -250;
    EXPECT_EQ(rou_CalcNodeCostB(&state_, &ctx, 1.0), 0u);
    ctx.nTurnValue = 0;
    // Leaving an avoid area: forward, P in it and E out; backward the other way round.
    state_.unAvoidCount = 1;
    ctx.u8PrevAvoidState = ROU_AVOID_AREA;
    EXPECT_EQ(rou_CalcNodeCostB(&state_, &ctx, 1.0), 1000000u);
    prev.direction = 1;
    EXPECT_EQ(rou_CalcNodeCostB(&state_, &ctx, 1.0), 0u);
    ctx.u8PrevAvoidState = 0;
    ctx.u8AvoidState = ROU_AVOID_AREA;
    EXPECT_EQ(rou_CalcNodeCostB(&state_, &ctx, 1.0), 1000000u);
    state_.unAvoidCount = 0;
    EXPECT_EQ(rou_CalcNodeCostB(&state_, &ctx, 1.0), 0u);
    // Avoid kinds in travel order: backward, the previous link of the search is the later one.
    const tagROULARC kind4 = arc(1, 3, 1000, 0x04);
    state_.unOptions = 0x04;
    ctx.u8AvoidState = 0;
    ctx.pPrevArc = &kind4;
    EXPECT_EQ(rou_CalcNodeCostB(&state_, &ctx, 1.0), 15000000u);
    prev.direction = 0;
    EXPECT_EQ(rou_CalcNodeCostB(&state_, &ctx, 1.0), 0u);  // forward it is left, not entered
}

TEST_F(CostTest, TollAndRampRuns)
{
    const tagROULARC tollMotorway = arc(0, 5, 1000, 0, 3 | ROULF_TOLL);
    const tagROULARC type12 = arc(12, 5, 1000);
    struct Case {
        const tagROULARC *p;
        const tagROULARC *e;
        uint32_t run;
        double factor;  // g or h worked by hand
        uint32_t newRun;
    };
    const Case cases[] = {
        {&tollMotorway, &tollMotorway, 100000, 1.2, 101000},
        {&tollMotorway, &tollMotorway, 175000, 0.9, 176000},  // halfway between 1.2 and 0.6
        {&tollMotorway, &tollMotorway, 250000, 0.6, 251000},
        {&type12, &type12, 20000, 1.2, 21000},
        {&type12, &type12, 30000, 1.0, 31000},
        {&type12, &type12, 40000, 0.8, 41000},
    };
    for (const Case &c : cases) {
        uint32_t newRun = 0;
        // The junction share of J = 10,000 x 1.0 x factor (the link is 1,000 long, F = 10).
        EXPECT_EQ(turnCost(*c.p, *c.e, 10.0, 0, 0, 0, c.run, &newRun), tr(0.3 * tr(10000.0 * c.factor))) << c.run;
        EXPECT_EQ(newRun, c.newRun);
    }
    uint32_t newRun = 7;
    turnCost(arc(1, 3, 1000), arc(1, 3, 1000), 1.0, 0, 0, 0, 50000, &newRun);
    EXPECT_EQ(newRun, 0u);  // the run restarts
}

TEST_F(CostTest, TrafficStateAndKey)
{
    struct Seen {
        uint32_t key[3];
        int calls;
    } seen{};
    state_.pfnTrafficState = [](void *user, const uint32_t key[3]) -> int32_t {
        Seen *s = static_cast<Seen *>(user);
        for (int i = 0; i < 3; ++i) s->key[i] = key[i];
        ++s->calls;
        return 4;
    };
    state_.pTrafficUser = &seen;
    state_.bUseTraffic = 1;
    state_.unTrafficRuleMask = 0x1;
    state_.nRule = 0;
    const tagROULARC e = arc(1, 3, 1000);
    tagVMCOSTCONTEXT ctx{};
    ctx.nLevel = 1;
    ctx.pArc = &e;
    ctx.stLink.u16AdareaID = 0x1234;
    ctx.stLink.unMeshID = 99;
    ctx.stLink.unObjectID = 5;
    EXPECT_EQ(rou_GetCostB(&state_, &ctx), tr(1000 * (-0.05 + 3.08 + 1.05)));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.key[0], 0x12340100u | 3u);
    EXPECT_EQ(seen.key[1], 99u);
    EXPECT_EQ(seen.key[2], 5u);
    EXPECT_EQ(state_.bTrafficUsed, 1);
    // Rule 1 is not in the mask; an avoided traffic event adds 1,000,000.
    state_.nRule = 1;
    EXPECT_EQ(rou_GetCostB(&state_, &ctx), tr(1000 * (-0.05 + 1.05)));
    state_.nRule = 3;
    state_.unTrafficRuleMask = 0x8;
    ctx.u8AvoidState = ROU_AVOID_TRAFFIC;
    EXPECT_EQ(rou_GetCostB(&state_, &ctx), tr(1000 * (-0.01 + 1.02)) + 1000000u);
    EXPECT_EQ(seen.calls, 1);  // rule 3 never asks
}

/* ---- Saturation --------------------------------------------------------------------- */

TEST_F(CostTest, SaturatingAddition)
{
    EXPECT_EQ(rou_CostAdd(5, 7), 12u);
    EXPECT_EQ(rou_CostAdd(ROU_COST_MAX - 1, 1), ROU_COST_MAX);
    EXPECT_EQ(rou_CostAdd(ROU_COST_MAX - 1, 2), ROU_COST_MAX);
    EXPECT_EQ(rou_CostAdd(0x80000000u, 0x80000000u), ROU_COST_MAX);
    EXPECT_EQ(rou_CostAdd(ROU_COST_MAX, 0), ROU_COST_MAX);
}

TEST_F(CostTest, PenalisedLongLegNeverWrapsRound)
{
    // A long leg of 400 steps: each enters a 2 km expressway with expressways
    // avoided under the special rule (52 x length) across a node with a timed
    // restriction, on a road that is neither the start's nor the destination's,
    // with an avoid-kind violation, leaving an avoid area, onto an avoided link.
    // The 64-bit sum of the hand-worked prices passes 2^32 long before the end.
    const uint32_t len = 20000;
    const tagROULARC plain = arc(0, 5, len);
    const tagROULARC marked = arc(0, 5, len, 0x04);
    const uint64_t perStep = 52ull * len + 500000 + 15000000 + 20000000 + 1000000 + 1000000;
    const uint64_t cleanStep = 50ull * len;

    state_.nRule = 4;
    state_.unAvoidCount = 1;
    tagVMDJELEMENT prev{};
    uint32_t total = 0;
    uint32_t clean = 0;
    uint64_t exact = 0;
    uint64_t exactClean = 0;
    bool saturated = false;
    for (int step = 0; step < 400; ++step) {
        tagVMCOSTCONTEXT ctx{};
        ctx.pArc = &marked;
        ctx.pPrevArc = &plain;
        ctx.pPrev = &prev;
        ctx.unTurnFlags = ROU_TURN_TIMED | ROU_TURN_ROAD_NUMBER;
        ctx.u8AvoidState = ROU_AVOID_LINK;
        ctx.u8PrevAvoidState = ROU_AVOID_AREA;
        state_.unOptions = ROU_OPT_AVOID_EXPRESSWAY | 0x04;
        const uint32_t c = rou_GetCostB(&state_, &ctx);
        ASSERT_EQ(c, perStep) << step;
        total = rou_CostAdd(total, c);
        exact += c;
        ASSERT_EQ(total, exact > ROU_COST_MAX ? ROU_COST_MAX : exact) << step;

        tagVMCOSTCONTEXT cleanCtx{};
        cleanCtx.pArc = &plain;
        cleanCtx.pPrevArc = &plain;
        cleanCtx.pPrev = &prev;
        state_.unOptions = 0;
        const uint32_t cc = rou_GetCostB(&state_, &cleanCtx);
        ASSERT_EQ(cc, cleanStep);
        clean = rou_CostAdd(clean, cc);
        exactClean += cc;
        // The penalised leg is never cheaper than the clean one.
        ASSERT_GE(total, clean) << step;
        if (exact > ROU_COST_MAX) saturated = true;
    }
    EXPECT_TRUE(saturated);
    EXPECT_EQ(total, ROU_COST_MAX);
    EXPECT_EQ(exactClean, 400ull * cleanStep);
    EXPECT_LT(clean, total);

    // One link long enough to pass 2^32 on its own saturates instead of wrapping.
    const tagROULARC huge = arc(0, 5, 0xFFFFFFF0u);
    EXPECT_EQ(linkCost(huge, 4, ROU_OPT_AVOID_EXPRESSWAY), ROU_COST_MAX);
    EXPECT_EQ(linkCost(huge, 4, 0, 2, ROU_AVOID_LINK), ROU_COST_MAX);
}

/* ---- Rules over the road-code table ------------------------------------------------ */

TEST_F(CostTest, RoadCodeRowsUnderEachRule)
{
    // Factors worked by hand from the tables for each drivable row
    // (class adjustment + base factor), rules 0 (recommended) and 3 (shortest).
    struct Expected {
        const char *highway;
        double recommended;
        double shortest;
    };
    const Expected expected[] = {
        {"motorway", -0.06 + 0.9, -0.03 + 1.01},      {"trunk", -0.15 + 1.05, -0.03 + 1.02},
        {"primary", -0.1 + 1.05, -0.02 + 1.02},       {"secondary", -0.05 + 1.05, -0.01 + 1.02},
        {"tertiary", 0.0 + 1.05, 0.0 + 1.02},         {"unclassified", 0.2 + 1.05, 0.01 + 1.02},
        {"residential", 0.2 + 1.05, 0.01 + 1.02},     {"living_street", 0.1 + 1.5, 0.01 + 1.02},
        {"road", 0.2 + 1.05, 0.01 + 1.02},            {"service", 0.1 + 1.5, 0.01 + 1.02},
        {"motorway_link", -0.04 + 0.9, -0.01 + 1.01}, {"trunk_link", -0.1 + 1.05, -0.02 + 1.02},
        {"primary_link", -0.05 + 1.05, -0.01 + 1.02}, {"secondary_link", 0.0 + 1.05, 0.0 + 1.02},
        {"tertiary_link", 0.2 + 1.05, 0.01 + 1.02},
    };
    const uint32_t L = 100000;  // 10 km
    size_t drivable = 0;
    for (const rc::HighwayCodes &row : rc::kHighways) {
        if (row.use != rc::Use::Car) continue;
        ++drivable;
        const Expected *exp = nullptr;
        for (const Expected &e : expected)
            if (row.highway == e.highway) exp = &e;
        ASSERT_NE(exp, nullptr) << row.highway;
        const tagROULARC e = arc(row.roadType, row.routeClass, L);
        double f0 = 0;
        double f3 = 0;
        const uint32_t c0 = linkCost(e, 0, 0, 0, 0, nullptr, &f0);
        const uint32_t c3 = linkCost(e, 3, 0, 0, 0, nullptr, &f3);
        EXPECT_NEAR(f0, exp->recommended, 1e-12) << row.highway;
        EXPECT_NEAR(f3, exp->shortest, 1e-12) << row.highway;
        EXPECT_EQ(c0, tr(L * exp->recommended)) << row.highway;
        // The shortest rule stays within 3 % of the length on every drivable road.
        EXPECT_LE(std::fabs(static_cast<double>(c3) - L), 0.03 * L) << row.highway;
        // The special rule prices ordinary roads by length and expressways 50 times.
        EXPECT_EQ(linkCost(e, 4), row.roadType == 0 ? 50u * L : L) << row.highway;
    }
    EXPECT_EQ(drivable, sizeof(expected) / sizeof(expected[0]));

    // Recommended, economy and highway-first: each major road is cheaper per
    // metre than the next less important one.
    const char *const majors[] = {"motorway", "trunk", "primary", "secondary", "tertiary", "residential",
                                  "living_street"};
    for (int32_t rule : {0, 1, 2}) {
        uint32_t last = 0;
        for (const char *h : majors) {
            const rc::HighwayCodes *row = rc::highwayCodes(h);
            ASSERT_NE(row, nullptr);
            const uint32_t c = linkCost(arc(row->roadType, row->routeClass, L), rule);
            EXPECT_GT(c, last) << "rule " << rule << " " << h;
            last = c;
        }
    }
    // Highway first favours the motorway more than recommended does.
    const tagROULARC mw = arc(0, 5, L);
    const tagROULARC res = arc(1, 1, L);
    EXPECT_LT(static_cast<double>(linkCost(mw, 1)) / linkCost(res, 1),
              static_cast<double>(linkCost(mw, 0)) / linkCost(res, 0));
}

}  // namespace
