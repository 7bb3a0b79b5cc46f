/*
 * Middle-layer guidance (GUD_*): the list of up to six guide routes, start,
 * stop and change of guidance, the deviation check of each position tick,
 * the prompts handed to the sound callback, and the records the screens
 * read (next maneuver, turn list, road list, traffic bar, statistics,
 * cities, saved route). Reached through the middle facade (VMMID_<same
 * name>) and, above it, the business layer (GGUD_*), which holds the
 * guidance lock around every call; nothing here locks.
 *
 * A route argument of null means the guided route; a non-null one must be
 * listed (in a slot and not removed), else the result is GUD_ERR_ARGUMENT.
 * Results are the GUD_* codes of gud_types.h. Records handed out as
 * pointers stay valid until the next call of the same operation or until
 * guidance stops.
 */
#ifndef NAVI_ENGINE_GUD_H
#define NAVI_ENGINE_GUD_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/middle/vmmid_types.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/guide/middle/gud_types.h"

GEXTERN_C_BEGIN

/* ---- Start-up and clean-up ---------------------------------------------------------- */

/* Zeroes the state and sets the turn-icon keys to -1; 0. */
int32_t GUD_Startup(void);
int32_t GUD_Create(void);
/* Stops guidance (releasing the routes), zeroes the state, via-point
 * counter 1, icon keys -1; 0. */
int32_t GUD_Cleanup(void);
int32_t GUD_Destroy(void);
/* Clears the prompt text fetched on the position tick (voice prompts off). */
void GUD_ClearPromptText(void);

/* ---- Route list ----------------------------------------------------------------------- */

/* 0 added or re-listed; 1 null; -1 no free slot. */
int32_t GUD_AddGuideRoute(void *route);
/* Marks a route removed, keeping it: 0; 7 guided route (or null while
 * guiding); 1 null otherwise; -1 not in a slot. */
int32_t GUD_RemoveGuideRoute(void *route);
/* Releases a route and packs the list: 0; refusals as GUD_RemoveGuideRoute. */
int32_t GUD_DelGuideRoute(void *route);
/* Releases every route in the slots: 0; 7 while guiding. */
int32_t GUD_ClearGuideRoute(void);
/* Copies up to capacity listed routes in slot order: 0; 1 for a null
 * pointer or a capacity below 1. */
int32_t GUD_GetGuideRouteList(void **routes, int32_t capacity, int32_t *count);
/* 1 when listed, else 0. */
int32_t GUD_IsValidateRouteHandle(void *route);
/* Keeps only the guided route, in slot 0: 0; -1 when nothing is guided. */
int32_t GUD_ConfirmCurRoute(void);

/* ---- Guidance --------------------------------------------------------------------------- */

int32_t GUD_StartGuide(void *route);
/* The stop in its sixteen steps; releaseRoutes 1 also clears the route list. 0. */
int32_t GUD_StopGuide(int32_t releaseRoutes);
int32_t GUD_ChangeGuideRoute(void *route);
/* 1 when a recalculation has been prepared (journey row 0 is the car), else 0. */
int32_t GUD_CheckDeviate(void);
/* The safety and map resets of the stop alone. */
void GUD_ClearGuideFlag(void);
/* 0, or -1 when the kernel refuses. */
int32_t GUD_CloseZoomView(void);

/* ---- Prompts ------------------------------------------------------------------------------- */

/* 1 for null, else 0. */
int32_t GUD_SetSoundCallback(GSOUNDCB callback);
int32_t GUD_SetPlayWaveCallback(GPLAYWAVECB callback);
/* Per position tick: the due prompt to the sound callback (kind 0, or 7 for
 * the destination prompt) when voice is on; 0. */
int32_t GUD_PlayNaviSound(void);
struct tagVMPROMPTREC; /* Engine/guide/kernel/guide_types.h */
/* The prompt the position ticks last handed to the sound callback: its text
 * (units with the terminator) and its record; returns how many they handed
 * on so far (0: none yet, text and record empty). For the tools that show
 * what guidance said. */
uint32_t GUD_GetPlayedPrompt(GCHAR *text, int32_t units, struct tagVMPROMPTREC *record);
/* The current prompt composed now, kind 1 (voice setting ignored): 0; 6; -1
 * without a callback; 3 when the kernel composes nothing. */
int32_t GUD_SpeakNaviSound(void);
/* The last prompt again, kind 2: 0; 6; -1 without a callback; 3 when empty. */
int32_t GUD_RepeatNaviSound(void);

/* ---- Queries ---------------------------------------------------------------------------------- */

int32_t GUD_GetGuideFlags(int32_t *flags);
int32_t GUD_GetDestinationAngle(int32_t which, int32_t *angle);
int32_t GUD_GetStartDirection(int32_t *distance, int32_t *direction);
int32_t GUD_GetLastMissedWaypoint(int32_t *number);
int32_t GUD_GetRoadInfoByCoord(const tagGCOORD *coord, tagGROADATCOORD *road);
/* 1 with the nearest POI's name (at most size units), else 0. */
int32_t GUD_GetNearestPOIName(int32_t x, int32_t y, GCHAR *text, int32_t size);
int32_t GUD_UpdateGuideTrafficInfo(void *route, int32_t *result);

/* ---- Maneuver information and turn texts ------------------------------------------------ */

/* info receives a pointer to the state's record. */
int32_t GUD_GetManeuverInfo(tagGMANEUVERINFO **info);
/* items: tagGMANEUVERINFO[count]; any count other than 1 to 3 reads 3. */
int32_t GUD_GetMultiManeuverInfo(tagGMANEUVERINFO *items, int32_t count, int32_t flag, int32_t *filled);
int32_t GUD_GetHighwayManeuverInfo(tagGHIGHWAYMANEUVERINFO **info);
/* list receives the count and the entries; mainRoad 1 for the main-road form. */
int32_t GUD_GetManeuverTextList(void *route, tagGMANEUVERTEXTLIST *list, int32_t *mainRoad);
/* Image kind 0 of the middle layer's picture query: alParam[0] the turn
 * kind (bit 31 the side), alParam[1] the variant. */
int32_t GUD_GetTurnIcon(const tagGIMAGEREQUEST *request, tagGBITMAP **icon);
void GUD_FreeTurnIconMem(void);
void GUD_FreeManeuverText(void);
void GUD_FreeHighwayManeuverInfo(void);

/* The rules of the turn texts, also used by the main-road form. */
int32_t GUD_Second2Minute(int32_t seconds);
/* "%dm" below 1000 m, else "%0.1fkm"; at most size units. */
void GUD_GetDisText(int32_t metres, GCHAR *text, int32_t size);
/* Compass word number 0-7 of an angle in degrees (engine strings 24-31). */
int32_t GUD_GetDriveDirectionIndex(int32_t angle);
/* Engine string 61 for side 1, else 62. */
const GCHAR *GUD_GetPointDirectionStr(int32_t side);
/* Strips markup: brackets and what they enclose, '#' and '*'; reads at most
 * the first 255 units of in; out holds at most size units. */
void GUD_DeleteCharacter(const GCHAR *in, GCHAR *out, int32_t size);

/* ---- Road list and main roads -------------------------------------------------------------- */

/* allRoad 1: every road record; 0: the maneuver records. */
int32_t GUD_GetGuideRoadList(void *route, int32_t allRoad, tagGGUIDEROADLIST **list);
int32_t GUD_GetGuideRoadListAgain(void *route, int32_t allRoad);
void GUD_FreeGuideRoadList(void);
/* 1 when the record number belongs to the turn list (when built) or the road list. */
int32_t GUD_FindRoadID(int32_t record);

/* ---- Traffic along the route ---------------------------------------------------------------- */

/* Called under the traffic lock and the guidance lock. */
int32_t GUD_GetGuideRoadTMCList(tagGGUIDEROADTMCLIST *list);
/* all non-zero: free the road-traffic arena; 0: give the runs back to it. */
void GUD_FreeGuideRoadTMCList(int32_t all);

/* ---- Route summary, statistics, cities, saved route ----------------------------------------- */

int32_t GUD_GetGuideRouteInfo(void *route, tagGGUIDEROUTEINFO *info);
/* The planning rule of the route's destination (the last journey row of its
 * summary): the colour of its line; 0 when the route has no summary. */
int32_t GUD_GetDestPlanRule(void *route);
/* multi non-zero: every route in a slot (removed ones too). */
int32_t GUD_GetPathStatisticInfo(void *route, int32_t whole, int32_t multi, tagGPATHSTATISTICLIST **list);
/* level 3 city, 4 district. */
int32_t GUD_GetGuideRouteCityInfo(void *route, int32_t fromStart, int32_t level, tagGGUIDEROUTECITYINFO **cities);
void GUD_FreeCityInfoMemory(void);
int32_t GUD_SaveGuideRoute(void *route, const GCHAR *path);
int32_t GUD_LoadGuideRoute(const GCHAR *path);
/* info: the kernel's route summary (tagVMGUIDEROUTEINFO). */
int32_t GUD_LoadGuideRouteInfo(const void *info);

GEXTERN_C_END

#endif
