/*
 * The guidance kernel (guide_*): follows one guide route at a time. It owns
 * the guidance state, the parameters and the fixed texts, and is the one
 * entry through which the engine reaches the driving-state tracking
 * (RouteSou_*, rsou.h), the route preparation (GuidePro_*, guidepro.h), the
 * prompt scheduling (RouteSouEx_*, rsx_sound.h) and the route display and
 * lists (RouteMap_*, routemap.h). Reached through the kernel facade
 * MEK_GUIDE_* (Engine/frame/kernel/mek_forward.tbl), whose rows give the
 * prototypes of the facade targets: the declarations below repeat them
 * (records as void *; the layouts are in guide_types.h), so a file that
 * includes both headers has the compiler check that they agree.
 *
 * Results: GUIDE_OK (0) or GUIDE_FAIL (0x0FFFFFFF) unless said otherwise. A
 * null route means the guided route. No locks: the callers serialise.
 * The read-side queries are in guide_query.h.
 */
#ifndef NAVI_ENGINE_GUIDE_H
#define NAVI_ENGINE_GUIDE_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* ---- Life cycle and parameters ---------------------------------------------------- */

/* Allocates and carves the arena, copies the resource path, sets the
 * defaults, builds the texts of language 0, reads the sound configuration
 * and the speed model. GUIDE_FAIL when the arena cannot be allocated. */
int32_t guide_Init(const tagGINITPATHS *paths);
/* Stops guidance and frees everything guide_Init took; 0. */
int32_t guide_Uninit(void);
/* Parameter ids GUIDE_PARAM_*; GUIDE_FAIL for id 21 and ids outside 0-27. */
int32_t guide_SetParam(int32_t option, int32_t value);
/* The value itself (ids 7-12 as 0/1; id 0 width | height << 16). */
int32_t guide_GetParam(int32_t option);
/* param: a tagVMDEVIATEPARAM (six values). GUIDE_FAIL and nothing stored
 * for null or a value out of range. */
int32_t guide_SetDeviateParam(void *param);
/* Rebuilds the 24 fixed texts (1 English, 2 traditional Chinese, other
 * simplified Chinese); the result carries no meaning. */
int32_t guide_LanguageChanged(int32_t language);

/* ---- Guidance ------------------------------------------------------------------------ */

/* route: tagGUIDEROUTE. The tracking start's result; GUIDE_FAIL for null. */
int32_t guide_StartGuide(void *route);
/* Ends guidance; the route that was guided (tagGUIDEROUTE), null when none.
 * The route is not released (its owner is the middle layer). */
void *guide_StopGuide(void);
/* Restarts the tracking state with recalculation mark -1 and resets the
 * speed history (the simulated drive's start and stop). */
int32_t guide_ClearGuideFlag(void);
/* One position tick. time: ms (unsigned); loc: tagVMCARLOC or null; loc3d:
 * tagVMCARLOC3D or null; intermediate: 0 full tick, 1 intermediate. */
int32_t guide_SetLocInfo(uint32_t time, void *loc, void *loc3d, int32_t intermediate);
/* The guided route (tagGUIDEROUTE) or null (also in gud_services.h). */
void *guide_GetCurrentGuideRoute(void);
/* bound: tagVMBINDROADINFO. 0 when the car left the route (recalculation
 * due; next-maneuver code 96), GUIDE_FAIL when not. */
int32_t guide_CheckDeviate(void *bound);
/* 0 when the deviation level reached the highest level, GUIDE_FAIL otherwise. */
int32_t guide_IsNeedToCheckDeviate(void);
/* Collects the branch roads before a recalculation; 0. */
int32_t guide_PrepareRecalculate(void);
/* The last missed way point (then set back to 0) / the last passed one; 0 none. */
int32_t guide_GetLastMissedWaypoint(void);
int32_t guide_GetLastPassedWaypoint(void);
/* GUIDE_FAIL without a guided route, else 0; changes nothing. */
int32_t guide_SetDetour(int32_t distance);
/* Reshapes a new route that starts by doubling back (route preparation);
 * null route: 0. Called by route planning through its services. */
int32_t guide_HandleBidirectionalRoad(tagGUIDEROUTE *route);

/* ---- City data updates ---------------------------------------------------------------- */
int32_t guide_PrepareUpdateCityDB(const tagGADMINCODE *city);
int32_t guide_DeleteCityDB(const tagGADMINCODE *city);
int32_t guide_UpdateCityDBFinished(void);

GEXTERN_C_END

#endif
