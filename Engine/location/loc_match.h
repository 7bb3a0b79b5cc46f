/*
 * The positioning kernel's matching modules as the facade sees them: GPS-only
 * matching, sensor-aided positioning with its calibration, the elevated-road
 * data, the connected and parallel roads and the turn detection. The facade
 * calls them through one table of function pointers. The defaults of
 * loc_match.cpp are the built modules: the GPS-only matching with its
 * segment matching, the sensor-aided positioning (pi_sensor.h) with its
 * calibration (pi_calib.h), the connected and parallel roads, the turn flag
 * and the elevated-road data. Tests install stubs with locmatch_SetTable
 * (null entries take the defaults) and restore the defaults with
 * locmatch_ResetTable.
 *
 * Results: 1 (or 0 where noted) for a position produced, anything else for
 * none.
 */
#ifndef NAVI_ENGINE_LOC_MATCH_H
#define NAVI_ENGINE_LOC_MATCH_H

#include "Engine/data/m3dgeo.h"
#include "Engine/frame/api/gtypes.h"
#include "Engine/location/sg_sign.h"

GEXTERN_C_BEGIN

/* The sensor change of one gyro or pulse record (sensor-aided positioning):
 * a heading change (kind LOC_SNS_AZI) or a distance (LOC_SNS_DIST), all zero
 * for any other record. */
#define LOC_SNS_NONE 0
#define LOC_SNS_AZI 1
#define LOC_SNS_DIST 64
typedef struct tagLOCSNSCHANGE {
    int32_t lKind;
    int32_t lAzi;        /* 1e-4 degree, positive clockwise */
    int32_t alZero[2];
    int32_t lDistance;   /* 1e-4 m, negative backwards */
    uint32_t ulTime;     /* ms, the record's */
} tagLOCSNSCHANGE;

typedef struct tagLOCMATCHTABLE {
    void (*mmInit)(void);
    void (*pgInit)(void);
    void (*piInit)(void);
    void (*m3dInit)(void);
    void (*m3dUnInit)(void);
    /* GPS-only matching: a completed GPS sample; 1 when a position was matched. */
    int32_t (*pgSetSignInfo)(const tagSGSIGN *sign);
    /* GPS-only matching: the position of a tick; 1 when one was produced. */
    int32_t (*pgGeneratePos)(uint32_t now);
    int32_t (*pgSetCarPos)(int32_t x, int32_t y, int32_t level, int32_t azi, int32_t road,
                           const tagGVAEOBJECTID *roadId);
    /* Sensor-aided positioning. */
    void (*piCalcSnsChange)(const tagSGSIGN *sign, tagLOCSNSCHANGE *change);
    void (*piCalibrateSnsByGps)(const tagSGSIGN *sign, int32_t gps);
    int32_t (*piUpdateCarPos)(const tagSGSIGN *sign, const tagLOCSNSCHANGE *change, int32_t gps);
    int32_t (*piSetSignInfo)(const tagSGSIGN *sign);
    int32_t (*piSetCarPos)(int32_t x, int32_t y, int32_t level, int32_t azi, int32_t road,
                           const tagGVAEOBJECTID *roadId);
    /* Connected and parallel roads, turn detection. */
    void (*cmCalcParallelRoad)(int32_t maxAzi, double maxDistance);
    void (*cmCalcConnectRoad)(double range);
    /* The turn flag at tick time now; 1 while the car stands still. */
    int32_t (*cmJudgeCarTurnFlag)(uint32_t now);
    /* Elevated-road data: the 3D roads held around the car. Without the
     * module there are none: count 0, no road, index -1, no connections,
     * 0.0 m, and no placement (-1). */
    int32_t (*m3dGetRoadCount)(void);
    const tagM3DROADITEM *(*m3dGetRoad)(int32_t index);
    int32_t (*m3dSearchIdxByRoadId)(const tagGVAEOBJECTID *roadId);
    /* Roads connected at the road's last point (end 0) or first point (end
     * 1): at most max indexes and kinds (0 entered at its start, 1 at its
     * end); the count. */
    int32_t (*m3dGetConnectRoad)(int32_t road, int32_t end, int32_t *indexes, int32_t *kinds, int32_t max);
    /* Metres from p on segment seg to the road's last point (direction 0)
     * or first point (other directions). */
    double (*m3dCalcDistToRoadEnd)(int32_t road, int32_t seg, int32_t direction, const tagGPOINT *p);
    /* The place distance metres along a point list: position with height,
     * pitch and heading in degrees, changed 1 when the heading turned; the
     * segment index, -1 when nothing was placed. */
    int32_t (*m3dCalcRoadPosByDist)(const tagGPOINT *points, int32_t count, double distance, tagGPOINT *pos,
                                    int32_t *pitch, int32_t *heading, int32_t *changed);
    /* The held 3D roads that carry a 2D road: at most max indexes; the count. */
    int32_t (*m3dGetRoadsOf2DRoad)(const tagGVAEOBJECTID *road, int32_t *indexes, int32_t max);
    /* Sensor-aided positioning's vehicle move mode (0 not enough data). */
    int32_t (*piGetVehicleMoveMode)(void);
} tagLOCMATCHTABLE;

/* The table in use (never NULL; entries never NULL). */
const tagLOCMATCHTABLE *locmatch_Table(void);
/* Installs a table; NULL entries take the defaults. */
void locmatch_SetTable(const tagLOCMATCHTABLE *table);
/* Back to the defaults. */
void locmatch_ResetTable(void);

GEXTERN_C_END

#endif
