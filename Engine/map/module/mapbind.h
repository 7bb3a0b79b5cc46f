/*
 * Road binding of the map module (mapinfo_GetBindRoad, mapinfo_PointToOneRoadID):
 * for a map point, the roads the point belongs to and its projection on each:
 * the car position before guidance, a tapped or journey point that must start
 * on a road, the road of a traffic event. The mesh cache loads the level-4
 * roads of a square of 50,000 units around the point; a first stage ranks
 * each road's segments by their distance in map units, the east-west ones
 * scaled by the cosine of the point's latitude, and keeps 128
 * candidates (four per road); the candidates get their distance in metres,
 * the direction rule against the car's heading and, in mode 0, the
 * preference of roads suited for driving.
 *
 * The first stage skips a road whose box lies beyond the acceptance limit
 * (the largest distance the full candidate table keeps): none of its segments
 * could enter. Runs of 16 and 256 consecutive roads are skipped the same way
 * by the box of the run, and once the limit is small only the roads listed in
 * the cells of a grid over the road boxes near the point are visited (runs
 * and grid kept in each mesh's cache record, made at its first binding and
 * freed with it); a segment whose box lies beyond what its road's list still
 * takes gets no perpendicular. Mode 2 first measures the roads nearest in
 * metres through the grids and takes them when the table would keep them all
 * (no more than 128 segments lie within their ranks) and no two roads of one
 * mesh tie on both distances; else it finds the table by a search of the
 * grids around the point and scans only when equal distances, whose order in
 * the table depends on the scan, could change its results. Modes 1 and 2
 * measure the metres of a candidate only while its box may still hold a
 * result. Each shortcut leaves the result that of the plain scan, which a
 * test switch (mapinfo_SetBindScan) runs for comparison.
 *
 * Reached through the map module's forwarders map_GetBindRoad and
 * map_PointToOneRoadID, which trim the mesh cache afterwards. The results
 * live in one array of the map module's parameter block that the next
 * binding overwrites: callers copy what they keep. Callers serialise.
 */
#ifndef NAVI_ENGINE_MAP_MAPBIND_H
#define NAVI_ENGINE_MAP_MAPBIND_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Modes: 0 nearest road suited for driving, 1 a given road, 2 nearest road
 * of any kind (values above 2, taken unsigned, are 2). */
#define GMAP_BIND_SUITED 0
#define GMAP_BIND_GIVEN 1
#define GMAP_BIND_ANY 2
#define GMAP_BIND_NO_HEADING (-1)
/* Results of a binding, and the results given for a count of 0 or less. */
#define GMAP_BIND_RESULTS 32
#define GMAP_BIND_DEFAULT_RESULTS 4
/* Candidates of the first stage, segments kept per road. */
#define GMAP_BIND_CANDIDATES 128
#define GMAP_BIND_PER_ROAD 4

/* A binding request: ten words. */
typedef struct tagGMAPBINDREQUEST {
    int32_t nMode;
    int32_t nHeading;              /* degrees, -1 unknown */
    tagGVAEOBJECTID stRoad;        /* mode 1: the road's object id */
    int32_t nRadius;               /* mode 0: metres within which a suited road is preferred (below 10: 2,500) */
    int32_t nX;
    int32_t nY;
    int32_t nMost;                 /* results wanted: 0 or less 4, above 32 32 */
    int32_t nReserved;
} tagGMAPBINDREQUEST;

/* One bound road (the words of the engine frame's tagVMBINDROADINFO). */
typedef struct tagGMAPBINDROAD {
    int32_t nOnSegment;            /* 1: the nearest point lies inside a segment */
    int32_t nFromStart;            /* metres along the shape to the nearest point */
    int32_t nReverse;              /* 1: driven against the order of the points */
    tagGVAEOBJECTID stRoad;        /* the road's object id (zero when the data cannot give it) */
    tagGPOINT stQuery;             /* x, y of the request, 0 */
    tagGPOINT stSegStart;          /* the shape point that begins the nearest segment */
    tagGPOINT stNearest;
    int32_t nDistance;             /* metres; the first stage's units when no point lies within 15,000 m; 0 for a given road */
    int32_t nClass;
    GCHAR szName[GMAX_NAME];       /* the name, or the roundabout or unknown-road text */
} tagGMAPBINDROAD;

/* The number of results (0 to 32; *out the first), 0 without the module or
 * when every candidate is dropped (*out still set), -1 when the mesh cache
 * has no road data around the point. *out points into the one result array
 * of the map module's parameter block: the next binding (or nearest-road id)
 * overwrites it, so callers copy the records they keep. */
int32_t mapinfo_GetBindRoad(const tagGMAPBINDREQUEST *request, tagGMAPBINDROAD **out);
/* The object id of the road nearest to (x, y): 0, or GMAP_FAIL. */
int32_t mapinfo_PointToOneRoadID(int32_t x, int32_t y, tagGVAEOBJECTID *road);
/* The precise distance in metres from (x, y) to a shape (-1 when no point
 * of it lies within 15,000 m), with the start of the nearest segment, its
 * index, the nearest point and whether it lies inside the segment. */
int32_t minfo_GetMinDisInfo(int32_t x, int32_t y, const tagGPOINT *shape, int32_t count, tagGPOINT *segStart,
                            int32_t *segment, tagGPOINT *nearest, int32_t *onSegment);
/* The displayed name of a road of kind kind with name (null or empty: the
 * roundabout or unknown-road text of the map language) into out (64 units). */
void mapinfo_LineNameDealWith(GCHAR *out, const GCHAR *name, uint8_t kind);

/* Frees a mesh record's binding index (pBindIndex of tagGMESHREC; null
 * does nothing): the mesh cache calls it when it frees the record. */
void mapinfo_FreeBindIndex(void *index);

/* Tests: 1 runs the plain scan (every road, every segment and candidate
 * measured), 0 (default) skips what cannot change the result. */
void mapinfo_SetBindScan(int32_t plain);

/* The map module's forwarders (the mesh cache is trimmed afterwards). */
int32_t map_GetBindRoad(int32_t mode, int32_t heading, int32_t roadA, int32_t roadB, int32_t roadC, int32_t radius,
                        int32_t x, int32_t y, int32_t most, int32_t reserved, void **roads);
int32_t map_PointToOneRoadID(int32_t x, int32_t y, tagGVAEOBJECTID *road);

GEXTERN_C_END

#endif
