/*
 * The POI kernel's searches by place: the mesh grid of the POI data and its
 * rings around a point, the admin areas ordered by distance from a point
 * (also the order of the area walks), and the around, nearest and on-route
 * searches with their per-mesh workers.
 *
 * Meshes are numbered on the national grid of the POI data (rows of 5' of
 * latitude, columns of 7.5' of longitude); positions are in millionths of a
 * degree. Every per-mesh worker ends in the kernel's post-processing
 * (poi_se_search.h) and reports through the result callback. Single-threaded
 * on the POI worker; the run state (parameter 1) stops a walk.
 */
#ifndef NAVI_ENGINE_POI_SE_AROUND_H
#define NAVI_ENGINE_POI_SE_AROUND_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/kernel/mek_types.h"
#include "Engine/poi/poi_services.h"

GEXTERN_C_BEGIN

/* At most this many meshes in a ring list. */
#define POI_AROUND_MESHES_MAX 400

/* The meshes of `rings` rings (clamped to 1..10) around (x, y), nearest
 * first: the number written to meshes (at most 400). ringWord is not read. */
int32_t poi_se_GetAroundMeshNo(int32_t x, int32_t y, int32_t ringWord, int32_t rings, int32_t *meshes);

/* The provinces (parent 0) or the sub-areas of province `parent`, nearest
 * to (x, y) first, written to codes (room for every province, or for every
 * sub-area of one): the number written. Without a position (x or y below 1)
 * the stored order. ringWord is not read. */
int32_t poi_se_GetAroundAdarea(int32_t x, int32_t y, int32_t ringWord, int32_t parent, int32_t *codes);

/* The walks of the position-bound searches (kind 8): around (sub-kind 1),
 * nearest (sub-kind 64), on route (sub-kind 128). Around and on route return
 * the sum of the positive per-mesh results; nearest 1 when a POI was found
 * and delivered, else 0. */
int32_t poi_se_SearchPoiAround(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_GetPoiNearest(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_SearchPoiOnRoute(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);

/* The on-route request of one mesh: the area POI indexes near the route
 * links of the mesh (-1 entries are skipped). */
typedef struct tagPOIONROUTEREQ {
    int32_t lCount;
    int32_t *plIndexes;
} tagPOIONROUTEREQ;

/* Per-mesh workers, on a condition whose admin code and area mesh (1-based
 * position in the area's mesh table) name the mesh. Around: the number of
 * records fetched, -1 when the fetch fails, 0 when nothing is searched. On
 * route: the number of results. Nearest: 1 when a POI nearer than *best
 * metres was found (record filled, *best and *boxLimit updated), else 0. */
int32_t poi_se_SearchMeshPoiAround(const tagVMSEARCHCONDITION *condition, MEK_POIRESULTCB callback);
int32_t poi_se_SearchMeshPoiOnRoute(tagPOIONROUTEREQ *request, const tagVMSEARCHCONDITION *condition,
                                    MEK_POIRESULTCB callback);
int32_t poi_se_GetMeshPoiNearest(const tagVMSEARCHCONDITION *condition, int32_t *best, int32_t *boxLimit,
                                 tagVMPOIRESULT *record);

GEXTERN_C_END

#endif
