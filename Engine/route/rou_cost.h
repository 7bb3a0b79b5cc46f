/*
 * Link and turn costs of route planning.
 *
 * Every step of the path search prices the link it enters and the turn from
 * the previous link into it: the link's length (0.1 m) times a factor of the
 * planning rule, road type and road class, plus fixed penalties for turns,
 * option violations, avoided roads and traffic. The search fills a cost
 * context per step and calls rou_GetCostB through its cost-function slot.
 *
 * Overflow. The penalties are large (15,000,000 for an avoid-kind violation,
 * 20,000,000 for a turn under a timed restriction, a factor of 50 under the
 * special rule) so a long penalised leg can pass 2^32. Every cost here and
 * every sum the search forms with rou_CostAdd saturates at ROU_COST_MAX
 * (UINT32_MAX): a penalised path becomes "as dear as can be", never wraps round
 * to look cheap, and all costs below the cap compare as their exact sums.
 *
 * The arc records are the route data library's decoded records (roulfile.h);
 * only the struct is used, no function of that library. Traffic is asked
 * through a callback of the cost state (none: no traffic). Nothing here locks
 * or allocates.
 */
#ifndef NAVI_ENGINE_ROU_COST_H
#define NAVI_ENGINE_ROU_COST_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/route/rou_dj.h"
#include "Engine/route/roulfile.h"

GEXTERN_C_BEGIN

/* ---- Rules, options, flags -------------------------------------------------- */

#define ROU_RULE_RECOMMENDED 0
#define ROU_RULE_HIGHWAY 1
#define ROU_RULE_ECONOMY 2
#define ROU_RULE_SHORTEST 3
#define ROU_RULE_SPECIAL 4
#define ROU_RULES 5
#define ROU_ROUTE_CLASSES 6            /* road class 0-5 (arc byte 1 low nibble, above 5 taken as 5) */
#define ROU_ROAD_TYPES 16              /* road type 0-15 (arc byte 2 high nibble) */
#define ROU_TRAFFIC_STATES 3           /* road states 3, 4, 5 */
#define ROU_TURN_ROWS 2
#define ROU_TURN_STEPS 12              /* 15-degree steps */
#define ROU_COST_LEVELS 3

/* Option word (request): avoid kinds against arc byte 0 bits 0-3, avoid
 * expressways, avoid tolls. */
#define ROU_OPT_AVOID_KIND_MASK 0x0Fu
#define ROU_OPT_AVOID_EXPRESSWAY 0x10u
#define ROU_OPT_AVOID_TOLL 0x20u

/* Result flags: bits 0-3 the avoid kinds violated, then: */
#define ROU_RESULT_AVOID_KIND_MASK 0x0Fu
#define ROU_RESULT_EXPRESSWAY 0x10u    /* an avoided expressway was used */
#define ROU_RESULT_TOLL 0x20u          /* an avoided toll was used */
#define ROU_RESULT_AVOIDED_LINK 0x40u  /* an avoided link was used */

/* Turn flags (filled by the search). */
#define ROU_TURN_TIMED 0x1u            /* the turn falls under a timed restriction */
#define ROU_TURN_ROAD_NUMBER 0x2u      /* level-0 link on neither the start's nor the destination's road */
#define ROU_TURN_NODE_FLAG1 0x4u       /* node flag 1 (sharp turns priced) */
#define ROU_TURN_TOLL_STATION 0x8u

/* Avoid state of a link (the route data library's state byte). */
#define ROU_AVOID_LINK 0x1u            /* the link is avoided */
#define ROU_AVOID_AREA 0x2u            /* the link lies in an avoid area */
#define ROU_AVOID_TRAFFIC 0x4u         /* a traffic event to avoid */

/* Arc byte 0 bits read by the costs. */
#define ROU_ARC_RAMP 0x01u             /* bit 0: priced by a fixed factor; a change of it costs a turn */
#define ROU_ARC_SERVICE 0x02u          /* bit 1: expressways only, +0.18 under rules 0 and 1 */

/* ---- Constants (cost units unless a factor) -------------------------------- */

#define ROU_COST_MAX 0xFFFFFFFFu
#define ROU_PEN_AVOID_KIND 15000000u          /* avoid kind, avoided expressway, toll station */
#define ROU_PEN_TIMED_TURN 20000000u          /* turn under a timed restriction still allowed */
#define ROU_TIMED_FORBID_DISTANCE 50000u      /* 0.1 m: beyond it a timed restriction forbids the turn */
#define ROU_PEN_SHARP_TURN 1000u              /* node flag 1 */
#define ROU_PEN_ENTER_EXPRESSWAY_LIKE 5000u
#define ROU_PEN_ENTER_TOLL 50000u             /* x 3 when tolls are avoided */
#define ROU_PEN_AVOIDED_LINK_L0 500000u
#define ROU_PEN_AVOIDED_LINK_L1 600000u
#define ROU_PEN_AVOIDED_LINK_L2 700000u
#define ROU_PEN_LEAVE_AVOID_AREA 1000000u
#define ROU_PEN_RAMP_CHANGE 75000u
#define ROU_PEN_ROAD_NUMBER 1000000u
#define ROU_COST_NO_ARC 1000000u              /* a related link without an arc record */
#define ROU_PEN_TRAFFIC_AVOID 1000000u
#define ROU_JUNCTION_SHARE 0.3                /* share of a link re-priced by the junction term (rules 0-2) */
#define ROU_TOLL_RUN_LOW 100000u
#define ROU_TOLL_RUN_HIGH 250000u
#define ROU_TOLL_RUN_NUM 400000.0
#define ROU_TOLL_RUN_DEN 250000.0
#define ROU_TOLL_RUN_FACTOR_LOW 1.2
#define ROU_TOLL_RUN_SCALE 1.0
#define ROU_TOLL_RUN_FACTOR_HIGH 0.6
#define ROU_RAMP_RUN_LOW 20000u
#define ROU_RAMP_RUN_HIGH 40000u
#define ROU_RAMP_RUN_NUM 80000.0
#define ROU_RAMP_RUN_DEN 50000.0
#define ROU_RAMP_RUN_FACTOR_LOW 1.2
#define ROU_RAMP_RUN_SCALE 1.0
#define ROU_RAMP_RUN_FACTOR_HIGH 0.8
#define ROU_PEN_LEAVE_TOLL_EXPRESSWAY 32000u
#define ROU_PEN_REPLAN_U_TURN 100u            /* 160-230 degrees in a re-planning search; also its start-link penalty */
#define ROU_REPLAN_NO_START_PENALTY 10000u    /* 0.1 m straight-line leg */
#define ROU_PEN_U_TURN_CLASS0 50000u          /* back onto the same class-0 link */
#define ROU_PEN_U_TURN_LINK_TYPE 8000u        /* back onto the same link of road type 7-9 */
#define ROU_PEN_VIA_TURN_BACK 1000000u        /* a leg from a via turning back onto the via's link */
#define ROU_REPLAN_COST_FLOOR 70000u          /* previous cost above which a backward step pays the re-plan term */

/* Traffic service: the road state (3-5 congested; anything else free) of the
 * link with the traffic key, or a negative value when it has no answer. */
typedef int32_t (*ROU_TRAFFIC_STATE_FN)(void *user, const uint32_t key[3]);

/* Cost tables, constants' owner and per-request switches: the cost part of
 * the search handle. */
typedef struct tagVMCOSTSTATE {
    double adBase[ROU_RULES][ROU_ROAD_TYPES];
    double adClass[ROU_RULES][ROU_ROUTE_CLASSES][ROU_ROAD_TYPES];
    double adTraffic[ROU_TRAFFIC_STATES][ROU_ROAD_TYPES];
    uint32_t aunTurn[ROU_TURN_ROWS][ROU_TURN_STEPS];
    /* Per request / per pass: */
    int32_t nRule;                   /* ROU_RULE_*, per search pass */
    uint32_t unOptions;              /* ROU_OPT_* */
    int32_t bUseTraffic;
    uint32_t unTrafficRuleMask;      /* bit R: traffic priced under rule R */
    int32_t bReplanning;
    uint32_t unAvoidCount;           /* avoid entries of the request */
    ROU_TRAFFIC_STATE_FN pfnTrafficState;
    void *pTrafficUser;
    int32_t bTrafficUsed;            /* out: the route used traffic */
} tagVMCOSTSTATE;

/* Cost context of one priced step (filled by the search). */
typedef struct tagVMCOSTCONTEXT {
    int32_t nLevel;                  /* 0-2 */
    const tagROULARC *pArc;          /* entered link E; NULL: no arc record */
    tagGVAEOBJECTID stLink;          /* id of E */
    const tagVMDJELEMENT *pPrev;     /* previous link's element; NULL for a start or end link */
    const tagROULARC *pPrevArc;      /* arc of the previous link P */
    uint32_t unResultFlags;          /* out: ROU_RESULT_* */
    uint32_t unRun;                  /* out: run length for the new element */
    uint32_t unAngle;                /* turn angle 0-359 (360 read as 0) */
    uint32_t unTurnFlags;            /* ROU_TURN_* */
    int32_t nTurnValue;              /* the node's turn value from the data */
    uint32_t unSense;                /* 0 along E, 1 against */
    /* Beyond the 32-bit record: the links' avoid states (ROU_AVOID_*). */
    uint8_t u8AvoidState;            /* of E */
    uint8_t u8PrevAvoidState;        /* of P */
} tagVMCOSTCONTEXT;

/* ---- Interface --------------------------------------------------------------- */

/* Saturating sum of two costs. */
static inline uint32_t rou_CostAdd(uint32_t a, uint32_t b)
{
    return a > ROU_COST_MAX - b ? ROU_COST_MAX : a + b;
}

/* Loads the cost tables and clears the per-request switches (rule 0, no
 * options, no traffic). */
void rou_InitCostState(tagVMCOSTSTATE *state);

/* Link cost plus, when the context has a previous element, the turn cost;
 * saturating. A context without an arc record costs ROU_COST_NO_ARC; a NULL
 * state or context, a rule outside 0-4 or a previous element without its arc
 * costs ROU_COST_MAX. Sets the context's result flags and run length. */
uint32_t rou_GetCostB(tagVMCOSTSTATE *state, tagVMCOSTCONTEXT *context);

/* Link cost of E; *factor receives the factor used (f + base) for the turn
 * cost (0 on bad input). Saturates at ROU_COST_MAX. */
uint32_t rou_CalcLinkCostB(tagVMCOSTSTATE *state, tagVMCOSTCONTEXT *context, double *factor);

/* Turn cost from the previous link into E, with the link cost's factor.
 * 0 without a previous element; ROU_COST_MAX on bad input. Saturates. */
uint32_t rou_CalcNodeCostB(tagVMCOSTSTATE *state, tagVMCOSTCONTEXT *context, double factor);

/* The turn table's price of an angle (0-360; larger values taken modulo 360). */
uint32_t rou_TurnTableCost(const tagVMCOSTSTATE *state, uint32_t angle);

/* Turn angle (0-359) from the arc P travelled in prevSense into E travelled
 * in sense: arriving heading - leaving heading, headings in degrees
 * counter-clockwise from east from the arcs' 2-degree bearings (along: start
 * bearing leaving, end bearing arriving; against: the other end + 180). Right
 * turns come out at 1-179, left turns at 181-359. */
uint32_t rou_TurnAngle(const tagROULARC *prev, uint32_t prevSense, const tagROULARC *entered, uint32_t sense);

/* Traffic key of E at a level (layer 4, 3, 2 for levels 0, 1, 2). */
void rou_TrafficKey(const tagVMCOSTCONTEXT *context, uint32_t key[3]);

GEXTERN_C_END

#endif
