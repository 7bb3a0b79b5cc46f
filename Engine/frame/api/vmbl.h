/*
 * The engine's public API VMBL_*: the only entry into the engine.
 *
 * The host calls, on its main thread and in this order: VMBL_SetAppPath,
 * VMBL_Startup(0), GPI_SetMessageCB, VMBL_CreateView. To unload the engine it
 * calls VMBL_DestroyView, then VMBL_Cleanup. Other calls may come from the
 * host's own threads as well; where they touch state that engine threads
 * share, the business layer takes the module's lock.
 *
 * Most functions pass their arguments to one business-layer or middle-layer
 * function; they are generated from vmbl_forward.tbl (vmbl_forward.h). The
 * functions with a body of their own are declared here. Results: 0 success,
 * 1 bad argument, 3 no data, -1 failure of the called module, or the called
 * module's own codes.
 */
#ifndef NAVI_ENGINE_VMBL_H
#define NAVI_ENGINE_VMBL_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/api/vmbl_types.h"
#include "vmbl_forward.h"

GEXTERN_C_BEGIN

/* Result of VMBL_StartRouteCalculation for an online plan whose start cannot
 * be bound to a road while online map data is off. */
#define VMBL_ERR_NO_ONLINE_DATA 9
/* Result of VMBL_StartRouteCalculation while another calculation is pending
 * or running: the request is dropped and no message follows it. */
#define VMBL_ERR_ROUTE_BUSY 28

/* ---- City data ------------------------------------------------------------
 * A city's files are about to be replaced, were replaced, or are deleted.
 * Each runs the location module's step under the engine API lock (slot 0 of
 * the lock table) and returns its result when that is not 0; otherwise the
 * middle layer's step (data layer and route module) and its result. */
int32_t VMBL_PrepareUpdateCityDB(const tagGADMINCODE *code, int32_t kind);
int32_t VMBL_UpdateCityDBFinished(const tagGADMINCODE *code, int32_t kind);
int32_t VMBL_DeleteCityDB(const tagGADMINCODE *code, int32_t kind);

/* Sets *busy to 1 while a route calculation, a local POI search or a
 * secondary-POI search is queued or runs, else 0; returns 0, or 1 for a null
 * pointer. */
int32_t VMBL_IsAllModulesBusy(int32_t *busy);

/* ---- Map view ---------------------------------------------------------- */

/* Redraws a view as the view type it is. */
int32_t VMBL_RefreshMapView(void *view);
/* Selects what lies under a tap. A tap on the shown traffic-board picture
 * (selection kind 3, the point inside the picture's rectangle, parameter
 * G_TFB_PIC_RECT, edges included) hides the picture instead: a failure to
 * hide it is returned as it is, else *count becomes -1 and the result 0.
 * Every other tap goes to the map's selection. 1 for a null selection or
 * count. */
int32_t VMBL_SelectElementsByHit(tagGSELECTPARAM *select, void *elements, int32_t *count);

/* ---- POI search and administrative areas (under the POI lock) ---------- */

int32_t VMBL_SetCurAdarea(int32_t code);
typedef struct tagGCANDIDATEREQUEST tagGCANDIDATEREQUEST;
typedef struct tagGCANDIDATELIST tagGCANDIDATELIST;
/* The characters or words that may follow a typed keyword (Engine/poi/poi_detail.h). */
int32_t VMBL_GetCandidateList(const tagGCANDIDATEREQUEST *request, tagGCANDIDATELIST **list);
typedef struct tagGSEARCHCONDITION tagGSEARCHCONDITION;
typedef struct tagGADAREANAMES tagGADAREANAMES;
/* Areas found by their name (Engine/poi/poi_adarea.h). */
int32_t VMBL_SearchAdareaInfo(const tagGSEARCHCONDITION *condition, tagGADAREANAMES **areas);
/* Marks the local POI search pending (the busy query reports it until the
 * POI worker's next pass), then queues the search; the worker posts 1028. */
int32_t VMBL_StartSearchPOI(void *condition);

/* ---- Route ------------------------------------------------------------- */

/* Plans a route of a type (tagGCALROUTETYPE): binds the journey's start to a
 * road, drops the way points the guided route has passed, then queues the
 * calculation for the route worker (which posts 1026). When the start cannot
 * be bound the binding's result is returned, except for the online plans
 * (types 4 and 5), which go on when online map data is on and give
 * VMBL_ERR_NO_ONLINE_DATA otherwise. VMBL_ERR_ROUTE_BUSY while another
 * calculation is pending or running. */
int32_t VMBL_StartRouteCalculation(int32_t type);

/* ---- Speech ------------------------------------------------------------ */

/* Switches the speaker role: 0 when the platform did, else -1. */
int32_t VMBL_TTSChangeRole(void);
/* Nothing to register on this platform; 0. */
int32_t VMBL_RegisterTTSCallback(void *callback, int32_t kind);
/* Stops the prompt being spoken; 0. */
int32_t VMBL_StopTTSSpeak(void);

GEXTERN_C_END

#endif
