/*
 * Driving-state tracking (RouteSou_*): matches each car position onto the
 * guided route, keeps the deviation level that makes a recalculation due,
 * detects a parallel road, checks the speed, collects branch roads before a
 * recalculation, and derives what the prompt composition and the screens
 * read: the next-maneuver block, the current and next road names, the
 * junction-view decision and the remaining distances. Works on the kernel's
 * module records (guide_types.h) and the guided route with its extended
 * table (guidepro.h). Called by the kernel (guide.h) and by the prompt
 * scheduling (rsx_sound.h) on every tick.
 *
 * Matching: rsou_match.cpp; information: rsou_info.cpp; the code decoder:
 * rsou_decode.h.
 */
#ifndef NAVI_ENGINE_RSOU_H
#define NAVI_ENGINE_RSOU_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsou_decode.h"
#include "Engine/map/scene_services.h"

GEXTERN_C_BEGIN

/* Angle classes of a segment against the car heading. */
#define RSOU_ANGLE_OPPOSITE 0  /* rejected */
#define RSOU_ANGLE_ALONG 1
#define RSOU_ANGLE_NEAR 2
#define RSOU_ANGLE_ACROSS 5
/* Distance mark of "no score yet" and of a foot outside the segment. */
#define RSOU_NO_SCORE 200000000
/* The local search accepts scores below this. */
#define RSOU_LOCAL_ACCEPT 10
/* Parallel road: reported on the 21st consecutive full tick. */
#define RSOU_PARALLEL_TICKS 20
#define RSOU_PARALLEL_END_METRES 4
/* Deviation check. */
#define RSOU_BOUND_FAR 90              /* binding value at or above: not deviated */
#define RSOU_START_METRES 60
/* Navigation info: the on-demand prompt needs this distance to the maneuver. */
#define RSOU_SOUND_MIN_METRES 6

/* 1 when the car is on the route, 0 otherwise; updates the deviation state. */
int32_t RouteSou_GetMatchRoad(tagGUIDEROUTE *r, const tagVMCARLOC *car, tagVMMATCHRESULT *out, int32_t intermediate);
/* Route point search with radius in millionths of a degree; 1 when accepted. */
int32_t RouteSou_GetVertPoint(tagGUIDEROUTE *r, const tagVMCARLOC *car, int32_t radius, tagVMMATCHRESULT *out);
/* Angle class (RSOU_ANGLE_*) of segment (x1, y1)-(x2, y2) against heading. */
int32_t RouteSou_Angle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float heading);
/* 1 when the car is on a parallel road. */
int32_t RouteSou_IsParallelRoad(tagVMGUIDESTATE *s, tagGUIDEROUTE *r, const tagVMMATCHRESULT *m);
/* The recalculation clock of the position tick. */
int32_t RouteSou_CleanDeviateHistory(tagVMGUIDESTATE *s, uint32_t time);
/* Starts the tracking state on the guided route; 0 or GUIDE_FAIL. */
int32_t RouteSou_Init(int32_t mark);
/* 1 when the deviation level is at least the highest level. */
int32_t RouteSou_IsNeedToCheckDeviate(void);
/* 0 deviated, GUIDE_FAIL not. */
int32_t RouteSou_CheckDeviate(const tagVMBINDROADINFO *bound);
/* Branch roads before a recalculation; 0. */
int32_t RouteSou_PrepareRecalculate(tagGUIDEROUTE *r);
int32_t RouteSou_SetBlenchRoad(tagGUIDEROUTE *r);
/* Over-speed check (speed in whole km/h); 0. */
int32_t RouteSou_OverSpeed(int32_t speed, int32_t intermediate);
/* Fills the next-maneuver block; 0. */
int32_t RouteSou_GetstNaviInfo(tagVMNAVIINFO *info, tagGUIDEROUTE *r, const tagGUIDEROADEX *cur, int32_t distance,
                               int32_t full);
/* Next road name and turn text; class and kind of the last road looked at. 0. */
int32_t RouteSou_GetTurnInfo(tagGUIDEROUTE *r, const tagGUIDEROADEX *e, uint8_t *cls, uint8_t *kind);
/* Current road name; 0 or the result of the administrative-name lookup. */
int32_t RouteSou_GetCarRoadName(const tagGUIDEROADEX *e);
/* Clears the pending prompt text and the first word of the last prompt record. */
int32_t RouteSou_CleanGuideInfo(void);
/* 1 or 0 (the previous-prompt test of the prompt scheduling). */
int32_t RouteSou_CheckPrevSound(tagGUIDEROUTE *r, int32_t road, int32_t carDis, int32_t toNext);
/* Junction-view rule and decision. */
int32_t RouteSou_IsShowZoom(tagGUIDEROUTE *r, int32_t road);
int32_t RouteSou_Zoom(tagGUIDEROUTE *r, const tagVMNAVIINFO *ctx);
/* The current prompt on demand; GUIDE_FAIL below RSOU_SOUND_MIN_METRES. */
int32_t RouteSou_GetNaviSound(tagGUIDEROUTE *r, const tagVMNAVIINFO *info, GCHAR *text, tagVMPROMPTREC *rec);
/* Remaining statistics of the route / up to the next way point. */
int32_t RouteSou_UpdateDis(tagGUIDEROUTE *r, int32_t road, int32_t seg, int32_t metres);
int32_t RouteSou_UpdateDisEx(tagGUIDEROUTE *r, int32_t road, int32_t seg, int32_t metres, tagGUIDESTATREC *out);
/* Signpost text for a prompt (no caller in the engine). */
int32_t RouteSou_GetGuidePostSou(tagGUIDEROUTE *r, int32_t road, const GCHAR *signpost, GCHAR *out);
/* No caller in the engine. */
int32_t RouteRou_IsGuidePost(tagGUIDEROUTE *r, int32_t road);
int32_t RouteSou_DeviateProc_Linear(tagGUIDEROUTE *r, int32_t x, int32_t y);
int32_t RouteSou_Deviate(int32_t level);
int32_t RouteSou_GetTrafficSound(void);
int32_t RouteSou_ReviseSound(void);

GEXTERN_C_END

#endif
