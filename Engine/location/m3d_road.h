/*
 * Elevated-road data of the positioning kernel: the handle of the 3D road
 * geometry reader, the array of 3D roads (roads with heights, which tell an
 * elevated road from the road below it) and the geometry on them: lookup by
 * id, the roads connected at an end, the distance to a road's end and the
 * placement of a car at a distance along a point list with height, pitch and
 * a smoothed heading.
 *
 * The array is filled through m3dSetRoadData (a loader or a test); the kernel
 * itself loads nothing, so after m3dInit there are no roads. The records stay
 * the caller's: the connection search writes their direction marks (ucB2,
 * the byte after the two attribute bytes), nothing else is changed.
 *
 * Units are the kernel's (cm_geo.h): coordinates in millionths of a degree,
 * heights as the data gives them, distances in metres, headings in degrees
 * where noted, else in 1/10,000 degree. Segments of length 0 are skipped
 * everywhere (they have no heading and no slope).
 *
 * Bad arguments never reach memory: a bad index gives -1, 0 roads or 0.0 m,
 * a missing point list gives no placement (-1).
 *
 * The placement's heading smoothing and the car azimuth keep state across
 * calls; m3dInit resets it. Single-threaded under the engine API lock.
 */
#ifndef NAVI_ENGINE_M3D_ROAD_H
#define NAVI_ENGINE_M3D_ROAD_H

#include "Engine/data/m3dgeo.h"
#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Values of a direction mark (tagM3DROADITEM.ucB2) set by the connection
 * search: a road entered from the junction. Marks 2 (entered at its start
 * only) and 3 (at its end only) are kept by the matching kind. */
#define M3D_MARK_ENTERED 1
#define M3D_MARK_START_ONLY 2
#define M3D_MARK_END_ONLY 3

/* Connection kinds: the road is entered at its first point (0) or last (1). */
#define M3D_CONNECT_AT_START 0
#define M3D_CONNECT_AT_END 1

/* The 3D roads (null when none), their count, the centre of the loaded data. */
extern tagM3DROADITEM *g_pstMap3DData;
extern int32_t g_nMap3DDataCnt;
extern tagGPOINT g_stMap3DPoint;

/* Clears the array and the centre, resets the smoothing state and creates
 * the 3D geometry handle into the environment record (a handle held from an
 * earlier start is released first). */
void m3dInit(void);
/* Releases the 3D geometry handle when there is one and clears it. */
void m3dUnInit(void);

/* Installs the 3D roads (count entries at items; none for null or count <= 0). */
void m3dSetRoadData(tagM3DROADITEM *items, int32_t count);
/* The number of roads held. */
int32_t m3dGetRoadCount(void);
/* Road index, null for an index outside the array. */
const tagM3DROADITEM *m3dGetRoad(int32_t index);
/* The index of the first road with this id (all five fields), else -1. */
int32_t m3dSearchIdxByRoadId(const tagGVAEOBJECTID *roadId);
/* The held roads whose first point (kind 0) or else last point (kind 1) lies
 * within 1 unit in x and y of road's last point (end 0) or first point (other
 * ends): at most max entries into indexes and kinds (kinds may be null); the
 * count. Marks each reported road's direction (M3D_MARK_*). */
int32_t m3dGetConnectRoad(int32_t road, int32_t end, int32_t *indexes, int32_t *kinds, int32_t max);
/* Metres from p on segment seg of road to its last point (direction 0) or
 * its first point (other directions); 0.0 for a bad road, segment or p. */
double m3dCalcDistToRoadEnd(int32_t road, int32_t seg, int32_t direction, const tagGPOINT *p);
/* Places the car distance metres along count points: position with the
 * interpolated height into *pos, pitch (degrees, positive uphill), heading
 * (degrees, 0 ... 359) and changed (1 when the shown heading should be
 * refreshed); the segment index (the last point's index past the end), -1
 * for a null list or pos or count < 1. pitch, heading, changed may be null. */
int32_t m3dCalcRoadPosByDist(const tagGPOINT *points, int32_t count, double distance, tagGPOINT *pos,
                             int32_t *pitch, int32_t *heading, int32_t *changed);
/* The smoothed car azimuth on segment seg of count points, in degrees into
 * *heading (may be null); 1 when the reported azimuth moved by more than 5
 * degrees on a list whose first segment is longer than 15 m, else 0. */
int32_t m3dCalcCarAzi(const tagGPOINT *points, int32_t count, int32_t seg, int32_t *heading);
/* The held 3D roads that carry the 2D road: the records hold no 2D road id,
 * so there are none (0). */
int32_t m3dGetRoadsOf2DRoad(const tagGVAEOBJECTID *road, int32_t *indexes, int32_t max);

GEXTERN_C_END

#endif
