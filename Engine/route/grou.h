/*
 * The business-layer route module: route calculations on a worker thread of
 * their own.
 *
 * A request names a calculation type (GROU_CALC_*). It is accepted when no
 * other one is pending or running (GROU_ERR_BUSY otherwise, and no message
 * follows); the worker then takes the engine locks, has the middle layer
 * plan, hands the routes to guidance and posts the result to the host:
 *
 *   type        before                after
 *   0, 1        -                     1026 (type, code), then 1027 (0, 0)
 *                                     unless guiding the new route failed
 *   2, 6, 7     1026 (type, 5)        [type 2: the re-route notice is spoken
 *                                     when G_GUIDE_SPEAK_REROUTE is 1]
 *                                     1026 (type, code)
 *   3           -                     1034 (route's slot in the guidance
 *                                     route list, or -1; code)
 *   4, 5        -                     1026 (type, 0) when the online request
 *                                     was sent, 1026 (type, 1) when it was not;
 *                                     the server's answer arrives later
 *                                     through GROU_NetCalROUCallBack
 *
 * Codes are the public API's (GROU_CODE_*). Lock order, for the whole
 * engine: detour, traffic, guidance, journey. The worker takes detour lock 2,
 * traffic lock 2 and the journey lock around the calculation, releases the
 * journey lock, and takes the guidance lock only for the hand-over.
 */
#ifndef NAVI_ENGINE_GROU_H
#define NAVI_ENGINE_GROU_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/middle/vmmid_types.h"

GEXTERN_C_BEGIN

/* Calculation types. */
#define GROU_CALC_GUIDE 0         /* plan one route and guide it */
#define GROU_CALC_MULTI 1         /* plan every rule variant, list them, guide the first */
#define GROU_CALC_REROUTE 2       /* the car left the route */
#define GROU_CALC_ADD 3           /* plan one route and only list it */
#define GROU_CALC_NET_SINGLE 4    /* online, one route */
#define GROU_CALC_NET_MULTI 5     /* online, several variants */
#define GROU_CALC_TRAFFIC 6       /* traffic changed */
#define GROU_CALC_CAR_ROAD 7      /* the user put the car on another road */
#define GROU_CALC_LAST 7

/* Result codes of a calculation (lParam of 1026 and 1034). */
#define GROU_CODE_OK 0
#define GROU_CODE_FAILED 1        /* online request not sent */
#define GROU_CODE_NO_GUIDE 3      /* no path, or no guide route built */
#define GROU_CODE_STARTED 5       /* 1026 lParam: the calculation has started */
#define GROU_CODE_NO_ROUTE 6
#define GROU_CODE_ABORTED 15
#define GROU_CODE_TOO_CLOSE 17
#define GROU_CODE_TOO_FAR 18
#define GROU_CODE_START_TRAPPED 19      /* no road from the start leads anywhere */
#define GROU_CODE_DEST_UNREACHABLE 20   /* no road leads to the destination */
#define GROU_CODE_NET_FAILED (-1) /* the online planner's answer failed */

/* GROU_StartRouteCalculation while another request is pending or running:
 * the request is dropped and no message follows (the public API's
 * VMBL_ERR_ROUTE_BUSY). */
#define GROU_ERR_BUSY 28
/* wParam of 1034 when no route was listed. */
#define GROU_NO_ROUTE_SLOT (-1)

/* Creates the worker thread and its semaphore; 0, or -1 when they cannot be
 * made. */
int32_t GROU_Startup(void);
/* Ends the worker (waiting for a running calculation to finish), frees its
 * thread and semaphore and shuts the online planner down; 0. */
int32_t GROU_Cleanup(void);
/* Accepts a calculation of type 0-7 for the worker: 0, GROU_ERR_BUSY while
 * another is pending or running, -1 for a type outside 0-7 or without a
 * worker. */
int32_t GROU_StartRouteCalculation(int32_t type);
/* 1 from the moment a request is accepted until the worker has finished it. */
int32_t GROU_IsRouteCalculating(void);
/* Whether the car-location loop checks for leaving the route (initially 1). */
int32_t GROU_GetCheckCourse(void);
void GROU_SetCheckCourse(int32_t value);
/* The middle layer's turn-by-turn items; posts 1026 (3, result). */
int32_t GROU_SetTBTNaviItems(void);
/* Result of an online route plan (tasks 60001 and 60002): rebuilds the
 * reply's routes and guides the first; posts 1026 (5 or 4, code). 1, or the
 * planner's answer to fetching the reply when status is 0. */
int32_t GROU_NetCalROUCallBack(int32_t status, int32_t taskId);
/* Called without arguments on every progress step of a search; null clears it. */
int32_t GROU_RegisterRouteHeartbeat(GROUTEHEARTBEATCB callback);

GEXTERN_C_END

#endif
