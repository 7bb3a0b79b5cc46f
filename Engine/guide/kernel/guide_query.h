/*
 * The guidance kernel's queries (guide_*): guide posts, signboards, the
 * next maneuvers, prompt texts, cities along the route, statistics, road ids
 * near a point, the junction view, the display objects of the route, and the
 * save and restore of a route's names. Reached through the kernel facade
 * (MEK_GUIDE_*, Engine/frame/kernel/mek_forward.tbl, whose rows give the
 * prototypes of the facade targets repeated here; records as void *, their
 * layouts in guide_types.h) and, for the names, by route planning's
 * services (RoutePro_SetServices).
 *
 * A null route means the guided route; unless said otherwise a query first
 * builds the route's extended table when it is missing. Every query returns
 * 0, null or GUIDE_FAIL when guidance is off, no route is given or guided,
 * or the route has no extended table, and writes nothing beyond clearing its
 * output.
 */
#ifndef NAVI_ENGINE_GUIDE_QUERY_H
#define NAVI_ENGINE_GUIDE_QUERY_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

GEXTERN_C_BEGIN

/* ---- Guide posts, signboards, maneuvers, prompts ------------------------------------ */

/* posts: tagVMGUIDEPOST[most]; unused is not read. Number of guide posts
 * (along class-1 roads from the car's road on). */
int32_t guide_GetGuidePost(int32_t most, int32_t unused, void *posts);
/* boards: tagVMSIGNBOARD[most]; mode 1: up to the remembered maneuver road.
 * Number of signboards. */
int32_t guide_GetSignPost(int32_t most, int32_t mode, void *boards);
/* The board-distance rule (30 m / 51 m) applied to one board of a road:
 * 1 kept, 0 dropped. No caller in the engine. */
int32_t guide_IsGetSignPost(tagGUIDEROUTE *route, int32_t road, const tagGUIDELANE *board);
/* records: tagVMMANEUVERITEM[most]; navi: a tagVMNAVIINFO receiving the
 * next-maneuver block. single: only the next maneuver, plus one more when it
 * follows within 250 m. Number of records. */
int32_t guide_GetManeuvers(int32_t most, int32_t single, void *records, void *navi);
/* The maneuver text of a code (const GCHAR *, language-dependent); null
 * when unknown or without a sound configuration. */
void *guide_GetManeuverString(int32_t code);
/* text: GCHAR[bytes / 2]; record: tagVMPROMPTREC. pending 1: the pending
 * prompt (cleared in any case); 0: compose the current prompt on demand.
 * 0, or GUIDE_FAIL (also when the text does not fit the buffer). */
int32_t guide_GetNaviSound(int32_t bytes, int32_t pending, void *text, void *record);

/* ---- Route information ------------------------------------------------------------- */

/* Cities along the route at level 3 (city) or 4 (district). codes and
 * roads: int32_t ** receiving the addresses of the code and road-index
 * arrays (route memory). Number of entries returned. */
int32_t guide_GetGuideRouteCityList(void *route, int32_t fromStart, int32_t level, void *codes, void *roads);
/* stat: tagGUIDESTATREC. remaining 1: the route's statistics block after
 * updating its remaining values (result 0); 0: the statistics up to the next
 * way point (result: its number + 1, 0 none). GUIDE_FAIL for a null record. */
int32_t guide_GetPathStatisticInfo(void *route, int32_t remaining, void *stat);
/* info: tagVMGUIDEROUTEINFO. 0, or GUIDE_FAIL without route. */
int32_t guide_GetGuideRouteInfo(void *route, void *info);
/* ids: tagGVAEOBJECTID[most] of the route's roads whose boxes overlap the
 * square of size metres around (x, y). Number of ids. */
int32_t guide_GetGuideRoadID(int32_t size, int32_t x, int32_t y, int32_t z, int32_t most, void *ids);
int32_t guide_GetGuide3dRoadID(int32_t size, int32_t x, int32_t y, int32_t z, int32_t most, void *ids);
/* The road's extended entry with its point distances computed; null when
 * the index is out of range. */
tagGUIDEROADEX *guide_GetRoadNodeDis(tagGUIDEROUTE *route, int32_t road);
void *guide_Get3DRoadNodeDis(tagGUIDEROUTE *route, int32_t road);
/* The route point nearest to a point and heading (degrees from east,
 * counter-clockwise). 0 when found, GUIDE_FAIL otherwise. */
int32_t guide_Get2dPtFrom3dPt(const tagGPOINT *point, float heading, tagGPOINT *out, int32_t *road, int32_t *seg);
int32_t guide_Get3dPtFrom2dPt(const tagGPOINT *point, float heading, tagGPOINT *out, int32_t *road, int32_t *seg);
/* special: receives the address of the module's static tagVMSPNAMERESULT.
 * mode 0 or 1. 0, or GUIDE_FAIL. */
int32_t guide_GetOneRoadSpName(void *route, int32_t road, int32_t mode, void *special);

/* ---- Junction view and display objects --------------------------------------------- */

/* block: tagVMZOOMBLOCK (cleared, then filled); mapObj: the map view object. */
int32_t guide_GetZoomObject(void *block, void *mapObj);
/* No caller in the engine. */
int32_t guide_GetZoomObjectEx(void *mapObj, int32_t index, int32_t kind, void *zoom);
int32_t guide_FreeZoomObjectEx(void *zoom);
/* The car marker inside the junction picture into the block; 0 or GUIDE_FAIL. */
int32_t guide_ComputeCarPos(tagVMZOOMBLOCK *block);
/* An overview map object of the kind; null on failure. */
void *guide_GetOverviewMapObj(void *route, int32_t kind, void *param);
/* The path object of a route in a view. The map view passes the view
 * object first (the order of its calls). */
int32_t guide_GetPathObject(void *mapObj, void *route, void *out);
int32_t guide_Get3DPathObject(void *mapObj, void *route, void *out);
/* list: receives the address of the cached route line list (the map view's
 * tagGROUTELINEOBJ, one per road). Road count, 0 on failure. */
int32_t guide_GetRouteLineObject(void *route, void *list);
int32_t guide_GetGuideArrow(int32_t kind, int32_t index, int32_t size, void *mapObj, void *arrow);

/* ---- Route lists, times and traffic (forwarded to RouteMap_*) ----------------------- */
int32_t guide_GetGuideEventList(void *route, void *mapObj, int32_t count, void *list);
int32_t guide_UpdateTrafficInfo(void *route);
int32_t guide_GetStaticRoadList(void *route, void *list);
int32_t guide_GetCurCarInfo(void *car);
int32_t guide_GetTmcInfo(void *route, void *states);
int32_t guide_FreeTmcInfo(void *route, void *states);
int32_t guide_GetTimeInfo(void *route, void *times);
int32_t guide_GetManeuverList(void *route, void *list);
int32_t guide_GetRouteMinRect(void *route, int32_t kind, void *rect);
int32_t guide_GetGuideRoadList(void *route, int32_t start, int32_t count);
int32_t guide_FreeGuideRoadList(void *list, void *route);
/* The simulated drive's start prompt (forwarded to the prompt composition). */
int32_t guide_GetSimStartSound(void *route, void *text);

/* ---- Names (guide_names.cpp) ------------------------------------------------------------
 * Name buffer and name package: entries of a 12-byte name id, a 32-bit
 * length n (at most GUIDE_NAME_BUFFER_MAX_TEXT) and n bytes of UTF-8 text;
 * the package starts with a 32-bit header value. */

/* *buffer receives a new buffer of every distinct name of the route; its
 * size in bytes (0 when none). Freed with guide_FreeNameBuffer. */
int32_t guide_GetNameBuffer(tagGUIDEROUTE *route, uint8_t **buffer);
/* Appends the buffer's names to the route's name arena (created when
 * missing). 0; GUIDE_FAIL when an entry is bad (names appended so far stay). */
int32_t guide_GetName(tagGUIDEROUTE *route, const uint8_t *buffer, int32_t size);
/* buffer: the address of the block pointer, set to null; 0. */
int32_t guide_FreeNameBuffer(uint8_t **buffer);
/* No caller in the engine. package: uint8_t ** receiving the block. */
int32_t guide_GetNameIdPackage(void *route, int32_t header, void *package);
int32_t guide_FreeNameIdPackage(void *package);
int32_t guide_GetNamePackage(int32_t size, void *idPackage, void *package);
int32_t guide_FreeNamePackage(void *package);
int32_t guide_SetNameToRoute(void *route, void *package, int32_t size);
/* Installs (1) or removes (0) guidance's services in the route builder
 * (RoutePro_SetServices: the two-way start of a new route, the names of the
 * compact byte form); guide_Init installs them, guide_Uninit removes them
 * and frees a name buffer still waiting to be written. */
void guide_SetRouteServices(int32_t install);

GEXTERN_C_END

#endif
