/*
 * Guide-route builder: turns the plan driver's joined level-0 paths into
 * guide routes (Engine/guide/guide_route.h), frees them, and writes and
 * rebuilds their two byte forms.
 *
 * Building: one road per link of the path (crossed roads the search inserted
 * for a complex junction are not travelled, and the route network's
 * zero-length connectors between meshes are no roads of the map: neither
 * gives a road), plus one more
 * per way point: the link the leg to a way point ends on is split at the
 * way point's nearest point, and the first part gets the marker 85 + n. The
 * first road is cut at the start's nearest point and the last at the
 * destination's. Shapes, attributes and guidance data come from the
 * guidance-data loader of the data layer, walked over the route's roads
 * (the data layer hands its entry points over with RoutePro_SetDataLayer;
 * without them no route is built). Road lengths are measured on the shape
 * points as cut.
 *
 * Byte forms: the compact form (RoutePro_GuideRouteToBufferEx, what the
 * online planner's server sends) and the plain form. Both are written and
 * read field by field; every count and length of a form being read is
 * checked against the bytes left before it is used (64-bit sizes); a form
 * that is short by even one byte gives null. Journey texts travel as UTF-8
 * bounded by their fields and cut at a character boundary.
 *
 * A route owns everything reached from it through its route memory; free it
 * with RoutePro_ReleaseGuideData. Nothing here locks: the route worker and
 * guidance serialise their calls.
 */
#ifndef NAVI_ENGINE_ROU_GUIDE_H
#define NAVI_ENGINE_ROU_GUIDE_H

#include "Engine/data/gdl.h"
#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/guide_route.h"
#include "Engine/route/rou_handle.h"

GEXTERN_C_BEGIN

/* The data layer's guidance-data loader (its association handle and the
 * road walk, gdl.h). */
typedef struct tagROUGUIDEDATALAYER {
    void *(*pfnCreate)(void);
    int32_t (*pfnRelease)(void *handle);
    int32_t (*pfnLoadGuideInfo)(void *handle, tagGGUIDEINFOROAD *road, void **block);
} tagROUGUIDEDATALAYER;

/* What guidance offers the builder; every slot may be NULL. */
typedef struct tagROUGUIDESERVICES {
    void *pUser;
    /* Fixes roads driven in both directions on a new route. */
    void (*pfnHandleBidirectionalRoad)(void *user, tagGUIDEROUTE *route);
    /* The road-name buffer of a route for the compact form: its length and
     * *bytes; 0 without one. */
    int32_t (*pfnGetNameBuffer)(void *user, const tagGUIDEROUTE *route, const uint8_t **bytes);
    /* The compact form has been written: the cached buffer may go. */
    void (*pfnNameBufferWritten)(void *user, const tagGUIDEROUTE *route);
    /* A rebuilt route's road-name buffer (length above 0). */
    void (*pfnTakeNameBuffer)(void *user, tagGUIDEROUTE *route, const uint8_t *bytes, int32_t length);
} tagROUGUIDESERVICES;

/* Hands over the data layer's loader (NULL: none); the association handle
 * made through an earlier table is released first. */
void RoutePro_SetDataLayer(const tagROUGUIDEDATALAYER *layer);
/* Replaces guidance's services (NULL: none). */
void RoutePro_SetServices(const tagROUGUIDESERVICES *services);
/* The services in force (never NULL). */
const tagROUGUIDESERVICES *RoutePro_GetServices(void);

/* ---- Route memory ---------------------------------------------------------- */

/* Sets up a route memory with its first block (block size raised to a
 * multiple of 4); 1, or 0 when memory is not available. */
int32_t RoutePro_GuideDataMem_Init(tagGUIDEROUTEMEM *mem, int32_t blockSize);
/* Frees every block and the block table. */
void RoutePro_GuideDataMem_UnInit(tagGUIDEROUTEMEM *mem);
/* size bytes (raised to a multiple of 4, pointer-aligned), zero-filled,
 * living as long as the route memory; NULL for size 0 or no memory. */
void *RoutePro_GuideDataMem_Malloc(tagGUIDEROUTEMEM *mem, int32_t size);
/* Block size of a route of n roads. */
int32_t RoutePro_GuideDataMem_BlockSize(int32_t roads);

/* ---- Building ---------------------------------------------------------------- */

/* Builds one route per variant whose path is not null (in order) into
 * routes[0..3] from each variant's 7 route point records (points[v * 7 +
 * row]); journey is NULL or 7 journey point records copied into each route.
 * The number built; 0 when any variant fails (the ones built are released
 * and their slots cleared). */
int32_t GUIDE_GetMultiGuideRouteEx(tagVMROUHANDLE *handle, const tagGUIDEJOURNEY *journey,
                                   const tagGUIDEROUTEPOINT *points, int32_t pointCount, const uint8_t *option,
                                   int32_t replan, const tagVMPLANVARIANT *variants, int32_t variantCount,
                                   tagGUIDEROUTE **routes);
/* One route from a variant's path: count route point records (2-7; the
 * destination is the last), the first 8 option bytes (NULL: zero), the
 * re-plan flag. NULL on failure. */
tagGUIDEROUTE *RoutePro_GetSingleGuideRoute(tagVMROUHANDLE *handle, const tagGUIDEROUTEPOINT *points, int32_t count,
                                           const uint8_t *option, int32_t replan, const tagVMPLANVARIANT *variant);
/* Frees a route and all its memory; NULL is ignored. */
void RoutePro_ReleaseGuideData(tagGUIDEROUTE *route);

/* Nearest point of (x, y) on a line: *flag 1 a vertex (*index its number),
 * 0 a foot on segment *index (-1 when no foot lay on any segment); *out the
 * point. Feet and vertices are compared by their distance on the ground in
 * whole metres (the first of equals wins); the distance (GUIDE_NO_PROJECTION
 * for an empty line). */
int32_t RoutePro_GetVertPoint(int32_t x, int32_t y, const tagGPOINT *points, int32_t count, int32_t *flag,
                              int32_t *index, tagGPOINT *out);
/* Length of a road's line in metres (segment decimetres summed, / 10,
 * rounded). */
int32_t RoutePro_GetRoadLength(const tagGUIDEROAD *road);
/* Recomputes a route's rectangle and road boxes (w: way points). */
void RoutePro_GetMinRect(tagGUIDEROUTE *route, int32_t wayPoints);

/* ---- Byte forms ---------------------------------------------------------------- */

/* Writes the compact form into buffer; bytes written, or with a NULL buffer
 * the bytes needed. 0 for a NULL route. */
int32_t RoutePro_GuideRouteToBufferEx(const tagGUIDEROUTE *route, uint8_t *buffer);
/* Rebuilds a route from the compact form; NULL when the bytes are short or
 * do not hold a route. */
tagGUIDEROUTE *RoutePro_GetGuideRouteFromBufferEx(const uint8_t *bytes, int32_t length);
/* The plain form. */
int32_t RoutePro_GuideRouteToBuffer(const tagGUIDEROUTE *route, uint8_t *buffer);
tagGUIDEROUTE *RoutePro_GetGuideRouteFromBuffer(const uint8_t *bytes, int32_t length);

/* The route module's names for them (as the kernel facade passes them: the
 * release takes the search handle first, which it does not need). */
void rou_ReleaseGuideRoute(tagVMROUHANDLE *handle, tagGUIDEROUTE *route);
tagGUIDEROUTE *rou_GetGuideRouteFromBuffer(const uint8_t *bytes, int32_t length);
int32_t rou_GuideRouteToBuffer(const tagGUIDEROUTE *route, uint8_t *buffer);
void *rou_GuideDataMem_Malloc(tagGUIDEROUTEMEM *mem, int32_t size);

GEXTERN_C_END

#endif
