/*
 * The business-layer POI module: takes local searches, online searches and
 * nearest-POI requests from any thread and runs them on the POI worker
 * thread, which calls the POI middle module (through VMMID_*) and reports
 * each outcome as engine message 1028 (GMSG_POI_SEARCH_DONE).
 *
 * One request slot: while a request runs, one more can wait. A request
 * offered while one is waiting replaces it; the replaced request gets its
 * final message with GPOI_RESULT_CANCELLED. Every accepted request gets
 * exactly one final message (wParam GPOI_MSG_LOCAL, _NEAREST or _NET; an
 * online search that was sent gets it from the network result handler when
 * the answer comes). A refused request gets none: its call returns non-zero.
 *
 * A running local search is stopped with VMMID_AbortSearchPOI (the kernel's
 * run state) from any thread; it still ends with its final message.
 */
#ifndef NAVI_ENGINE_GPOI_H
#define NAVI_ENGINE_GPOI_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/poi/poi_services.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* wParam of message 1028 as this module posts it. */
#define GPOI_MSG_LOCAL 0      /* local search finished; lParam the middle module's result */
#define GPOI_MSG_NEAREST 1    /* nearest-POI request finished; lParam the middle module's result */
#define GPOI_MSG_NET 3        /* online search not sent; lParam why */
#define GPOI_MSG_REBUILT 4    /* the result list was rebuilt during a local search; lParam 0 */

/* lParam of the final message of a request that a newer request replaced
 * while it waited, or that clean-up dropped before it ran. Distinct from the
 * middle module's results (0, 1, 2, 3, 9, 13), from the online results
 * (-1, 23, 26, 27, 28) and from "not available" (0x0FFFFFFF). */
#define GPOI_RESULT_CANCELLED (-2)

/* Results of the request calls: GPOI_OK, GPOI_ERR_ARGUMENT (null, a search
 * type outside 0..8, a point not above 0), or: */
#define GPOI_ERR_NOT_STARTED (-1) /* before GPOI_Startup or after GPOI_Cleanup */

/* Starts the module: the POI lock, the POI semaphore and the worker thread
 * (slots GLOCK_POI, GEVENT_POI, GTHREAD_POI), and registers
 * POI_GetPoiDataFun with the middle module. 0 (GPOI_Create: 1), or -1 when
 * the platform refuses a lock, a semaphore or a thread (nothing is left
 * behind then). Starting a started module does nothing. */
/* int32_t GPOI_Startup(void);   declared in poi_services.h */
int32_t GPOI_Create(void);

/* Stops the module without waiting for a search to finish: a waiting request
 * gets its final message (cancelled), a running local search is aborted, and
 * the worker is joined once it has posted the running request's message.
 * Then the thread, semaphore and lock are given back. */
/* void GPOI_Cleanup(void);       declared in poi_services.h */
void GPOI_Destroy(void);

/* A local search of condition (a tagGSEARCHCONDITION, copied). Refused with
 * GPOI_ERR_ARGUMENT for a null condition or a type outside 0..8, with
 * GPOI_ERR_NOT_STARTED before start-up; a refusal clears the pending flag
 * unless another local search still waits or runs. Else 0, and message
 * (1028, 0, r) follows: r = the middle module's result (1 when it refuses the
 * condition). */
int32_t GPOI_StartSearchPOI(void *condition);
/* The same, except that the search type is checked on the worker only (a
 * type the middle module refuses ends with (1028, 0, 1)). */
int32_t GPOI_SearchPOI(const tagGSEARCHCONDITION *condition);

/* An online search of condition: null → GPOI_ERR_ARGUMENT. Else 0; when the
 * middle module cannot build the request, or the type is not one the online
 * service searches by (0, 3, 4, 6), the worker posts (1028, 3, e) (e = 1 for
 * the type); otherwise the answer is posted when it arrives. */
int32_t GPOI_SearchNetPOI(void *condition);

/* The nearest POI to a point (tagGCOORD: x, y): null, x <= 0 or y <= 0 →
 * GPOI_ERR_ARGUMENT, nothing queued. Else 0 and (1028, 1, r) follows. */
int32_t GPOI_RequestNearestPOI(int32_t *coord);
/* The same without the check of the coordinates (null is still refused). */
int32_t GPOI_SearchNearestPOI(const tagGCOORD *coord);

/* The middle module's notifier of a rebuilt result list: posts (1028, 4, 0).
 * Runs on the worker, inside the kernel search. */
void POI_GetPoiDataFun(void);

/* The pending flag that the busy query reads: set to 1 by the public search
 * entry before GPOI_StartSearchPOI, and by an accepted local search; cleared
 * by a refusal, by a replacement and after every worker pass, each time only
 * when no local search is left waiting or running. */
int32_t GPOI_GetSearchPending(void);
void GPOI_SetSearchPending(int32_t pending);

GEXTERN_C_END

#endif
