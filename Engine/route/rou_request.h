/*
 * The route module of the middle layer: fills the planning request from the
 * journey and the route parameters, runs the planner, keeps the abort flag
 * that the search polls, binds the journey's start and reports the cities
 * on the way that lack data. Called from the route worker (grou.h) and,
 * through the middle facade, from the public API.
 */
#ifndef NAVI_ENGINE_ROU_REQUEST_H
#define NAVI_ENGINE_ROU_REQUEST_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/middle/vmmid_types.h"

GEXTERN_C_BEGIN

struct tagGBINDROADINFO;
struct tagVMCANDLINK;

/* Clears the module state and makes the search handle; 0. */
int32_t ROU_Startup(void);
/* Releases the search handle and the error city list; 0. */
int32_t ROU_Cleanup(void);
void *ROU_GetRouteHandle(void);

/* Plans the journey: multi 1 plans every rule variant of the request,
 * replan 1 marks a re-plan. routes receives up to four guide routes and
 * *count their number. The public code of the result (ROU_CodeOfPlanResult);
 * 1 without a place for the count. The abort flag is cleared afterwards. */
int32_t ROU_StartRouteCalculation(int32_t multi, void *routes, int32_t *count, int32_t replan);
/* Fills the planning request in the journey record (see rou_request.cpp). 0,
 * 1 without a journey. */
int32_t ROU_PreCalParam(int32_t multi, int32_t replan);
/* The public code of a planning result: routes > 0 -> 0, 0 -> 6, -1 -> 15,
 * -2 -> 17, -3 -> 18, -4 and -6 -> 3, anything else 0. */
int32_t ROU_CodeOfPlanResult(int32_t kernelResult);

/* Asks the running search to stop (any thread); 0. */
int32_t ROU_AbortRouteCalculation(void);
/* The search's progress callback: calls the heartbeat and returns the abort
 * flag (1 stops the search). */
int32_t ROU_AbortPlanRouteCallBack(int32_t progress);
int32_t ROU_RegisterRouteHeartbeat(GROUTEHEARTBEATCB callback);

int32_t ROU_SetTBTMode(int32_t mode);
int32_t ROU_GetTBTMode(void);
/* 1. */
int32_t ROU_SetTBTNaviItems(void);
/* The re-plan value of the last request. */
int32_t ROU_GetReplanFlag(void);

/* Binds row 0 to the road under the car: 0; 1 for a missing argument; -1
 * when the row is already bound, no road was found or the links do not fit
 * the journey's pool. */
int32_t ROU_BindJourneyStart(int32_t row, struct tagGBINDROADINFO *boundRoad);
/* Binds the car's position to the road under it as a journey start without
 * writing a journey row: start receives the car's coordinate and the name
 * of the start (the road's name once one is found), then the district code
 * and the road's object id; bound the road's name, nearest point, kind and
 * id; links[0..most) the candidate links and plan the point planning starts
 * from. The number of links, 0 when no road was found or an argument is
 * missing. */
int32_t rou_BindCarAsStart(tagGPOI *start, struct tagGBINDROADINFO *bound, struct tagVMCANDLINK *links, int32_t most,
                           tagGCOORD *plan);
/* Binds the start, then moves the set way points to the front (and the last
 * one to the destination row when that is empty): 0, or 3 when a set row of
 * rows 0-5 has no links. */
int32_t ROU_BindRoad(void);

/* Route error info: { int32 count; const int32 *codes } of the cities on
 * the way whose data is missing. out receives a pointer to it (valid until
 * the next call or clean-up): 0; 1 for a null out; 2 when memory runs out; 3
 * when no city lacks data. */
typedef struct tagGROUTEERRORINFO {
    int32_t lCount;
    int32_t *plCities;
} tagGROUTEERRORINFO;
int32_t ROU_GetRouteErrorInfo(void *out);

/* Adds journey row 1-6 to the history (favourite class 128, icon 12): 1 when
 * added, else 0. */
int32_t ROU_AddJourneyPointToHistory(int32_t row);

/* Makes a listed route the guided one: 0 (or the safety-camera filter's
 * answer), 1 for no route or one not in the guidance route list, 7 while
 * another route is guided, 3 when guidance does not start on it. The
 * destination goes to the history unless this was a re-plan, turn-by-turn
 * mode is on or a simulated drive runs. */
int32_t ROU_GuideTheRoute(void *route);

/* Fills an online request record (tagNMROUREQUEST, its language already
 * set) from the journey: kind 1 asks for several variants; 0, 1 for a null
 * record or no journey. */
int32_t ROU_NetCalParam(int32_t kind, int32_t replan, char *request);
/* Rebuilds the routes of an online reply store (tagNMROUDATA) into routes
 * (4 guide routes, in the reply's order, the ones that rebuild): 0 when at
 * least one was rebuilt, 3 when none, 1 for a null argument. */
int32_t ROU_NetGetRouteObject(void *reply, void *routes);

GEXTERN_C_END

#endif
