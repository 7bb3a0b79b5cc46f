/*
 * Journey point binding: which links a point of a journey (start, via,
 * destination) lies on, for the planner. One rule serves the application's
 * journey points, the route request and the command-line planner:
 *
 * - the map binding finds the roads around the point (roads suited for
 *   driving first, within 2,500 m); only level-0 links a car may drive count
 *   (an open passage, not a zero-length joint between meshes);
 * - the nearest of them is where the point lies: the planner ends a leg on it
 *   (and passes a via on it) in each direction its passage allows;
 * - links no more than 20 m farther than the nearest are fall-backs, used
 *   only when the nearest cannot be reached (or, for a start, left); each
 *   carries its distance from the point, which the planner adds to its cost;
 * - nothing farther is kept, so the radius matters only when no road lies
 *   nearer.
 *
 * The side a candidate may be passed on is that of its passage (either way
 * on a two-way link), its position the point's projection in metres from the
 * link's start node.
 */
#ifndef NAVI_ENGINE_ROUTE_ROU_BIND_H
#define NAVI_ENGINE_ROUTE_ROU_BIND_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/map/scene_services.h"
#include "Engine/route/rou_handle.h"
#include "Engine/route/roul.h"

GEXTERN_C_BEGIN

#define ROU_BIND_RADIUS 2500        /* metres searched for the nearest drivable link */
#define ROU_BIND_FALLBACK 20        /* metres beyond the nearest within which fall-backs lie */
#define ROU_BIND_MOST ROU_MAX_CANDIDATES
#define ROU_BIND_SEARCHED 32        /* roads asked of the map binding */
#define ROU_BIND_SAME_PLACE 1       /* metres: links projected this close to the nearest's projection are as near */

/* The candidates among the roads a map binding found around a point (its n
 * results; the map binding in mode GBIND_MODE_SEARCH within ROU_BIND_RADIUS,
 * ROU_BIND_SEARCHED results): at most `most`, nearest first, into cands (the
 * planner's form) and, when roads is not null, the map's record of each
 * (level-0 id, projection, distance, name). data judges the links; without
 * it, or when its route network holds none of the roads found (no route data
 * for the place), every road found counts, passable either way. Returns the
 * count, 0 when no drivable link lies within 2,500 m. */
int32_t rou_SelectCandidates(tagVMROUDATAHANDLE *data, const tagVMBINDROADINFO *found, int32_t n, int32_t most,
                             tagVMCANDLINK *cands, tagVMBINDROADINFO *roads);

/* Binds (x, y) (1e-6 degree) with the map binding's mode (GBIND_MODE_SEARCH,
 * or the mode that measures from a POI's entry): the map binding through the
 * kernel facade, the candidates judged by a route data handle of its own (the
 * route network the data layer gives), made and released for the call so
 * that a binding never meets a search running on another thread
 * (MEK_ROU_BindPoint). Callers serialise (the map binding has one result
 * array). */
int32_t rou_BindJourneyPoint(int32_t mode, int32_t x, int32_t y, int32_t most, tagVMCANDLINK *cands,
                             tagVMBINDROADINFO *roads);

GEXTERN_C_END

#endif
