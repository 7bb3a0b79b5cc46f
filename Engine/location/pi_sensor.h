/*
 * Sensor-aided positioning: the positioning engine with wheel pulses and a
 * gyro (positioning modes 3 to 8). The car is dead-reckoned from the sensor
 * records, pulled back onto GPS when the two disagree for long, and matched
 * to the road network by a parking and a normal matcher of its own. The
 * positioning mode names the distance sensor: modes 3 to 7 count wheel
 * pulses of a fixed length, mode 8 reads a distance sensor.
 *
 * For every record the kernel facade calls piCalcSnsChange (sensor records),
 * the calibrations (pi_calib.h), the road data update, piUpdateCarPos and,
 * when that moved the car, piSetSignInfo.
 *
 * Record words: locdata.h (GLOCGYRO_*, GLOCPULSE_*). Units are the kernel's
 * (cm_geo.h). Single-threaded under the engine API lock.
 */
#ifndef NAVI_ENGINE_PI_SENSOR_H
#define NAVI_ENGINE_PI_SENSOR_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/pg_match.h"
#include "Engine/location/sg_sign.h"

GEXTERN_C_BEGIN

/* Positioning modes of the sensor-aided engine. */
#define PI_MODE_FIRST 3
#define PI_MODE_DISTANCE_SENSOR 8

/* Vehicle move modes. */
#define PI_MOVE_UNKNOWN 0
#define PI_MOVE_STRAIGHT 1
#define PI_MOVE_TURNING 2
#define PI_MOVE_STANDING 3
#define PI_MOVE_BACKWARDS 4

/* Reasons of the last GPS reset. */
#define PI_RESET_FAR_GPS 1
#define PI_RESET_STEADY_GPS 2

/* Match-state reasons of the sensor-aided engine ("@MMD"). */
#define PI_REASON_NO_CANDIDATE 12
#define PI_REASON_PARKING 13
#define PI_REASON_LEFT_PARKING 14
#define PI_REASON_FAR_GPS 15
#define PI_REASON_STEADY_GPS 18

/* Rows of the sensor matcher's leave table (stLPP of piMatchParkingArea). */
#define PI_LEAVE_ROWS 20

/* Bytes of a position record kept by the sensor matcher
 * (tagCMPOSINFO.aucMatchData), each a 32-bit word: the segment azimuth and
 * the candidate's projection position where the GPS-only matcher keeps them
 * (pg_match.h), then the matched flag (1 on a road) and the vehicle move
 * mode. */
#define PI_DATA_SEG_AZI PG_DATA_SEG_AZI
#define PI_DATA_PROJ_POS PG_DATA_PROJ_POS
#define PI_DATA_MATCHED 8
#define PI_DATA_MOVE_MODE 12

/* The dead-reckoning state. */
typedef struct tagPIDRGLOBALVAR {
    uint32_t ulLastTime;  /* ms, the last input */
    double dLastStep;     /* m */
    double dRemainX;      /* 1e-6 degree */
    double dRemainY;
    int32_t lStepX;       /* the last whole step */
    int32_t lStepY;
    int32_t lDistCorrect; /* one-shot: > 0 next step x 1.2, < 0 x 0.8 */
    double dGyroZero;     /* gyro types 0 to 2 */
    int32_t lMoveMode;    /* PI_MOVE_* */
    int32_t lResetReason; /* PI_RESET_*, 0 none */
} tagPIDRGLOBALVAR;
extern tagPIDRGLOBALVAR g_stDrGlobalVar;

void piInit(void);
void piUnInit(void);

/* The sensor change of one record: a pulse record's distance (times the
 * pulse ratio), a valid gyro record's heading change (zero offset or scale
 * factor applied), all zero otherwise. */
void piCalcSnsChange(tagLOCSNSCHANGE *change, const tagSGSIGN *sign);

/* The heading change of each of count samples (1e-4 degree, positive
 * clockwise) of a gyro of type, sampled every interval ms, into out; the
 * dead-reckoning state's zero offset applies to types 0 to 2. Unknown types
 * give 0; results beyond 32 bits are held at the 32-bit limits. At most
 * GLOCGYRO_SAMPLES_MAX samples are converted (a record holds no more). */
void piCalGyroAzi(int32_t type, int32_t count, int32_t interval, const int32_t *samples, int32_t *out);

/* The distance of a pulse record in metres, without the pulse ratio. */
double piCalcPulseDist(const tagGLOCPULSEREC *pulse);

/* Moves the car by the change (or resets it onto GPS for a GPS record);
 * 1 when the position was reset or a distance change was taken (a standing
 * or reversing car is matched too), 0 otherwise. The record's time becomes
 * the last input time in every case. */
int32_t piUpdateCarPos(const tagSGSIGN *sign, const tagLOCSNSCHANGE *change, int32_t gps);

/* Matches the dead-reckoned position by the match state (unmatched or
 * normal); 1. piMapMatch does the same without the fork-road update. */
int32_t piSetSignInfo(void);
int32_t piMapMatch(void);

/* Sets the car by hand: 0, or LOC_KERNEL_FAILED for a road the road data
 * does not hold (or that has no segment). Heading in 1e-4 degree (the
 * table's form). Without a road (roadId NULL, or its mesh or object word
 * zero) the car is put at (x, y, level) off the road network (match state
 * unmatched); with one, at the nearest point of that road. */
int32_t piSetCarPos(int32_t x, int32_t y, int32_t level, int32_t azi, int32_t road, const tagGVAEOBJECTID *roadId);

/* The vehicle move mode (PI_MOVE_*). */
int32_t piGetVehicleMoveMode(void);

/* Inner steps, open for the tests. */
/* The position step of one change: a heading change turns the car, a
 * distance moves it along its course. 1 for a distance change. */
int32_t piCalcNewPosition(const tagLOCSNSCHANGE *change);
/* The car set onto a GPS fix far from it (PI_REASON_FAR_GPS) or onto a
 * steady GPS track (PI_REASON_STEADY_GPS); 1 when it was. */
int32_t piAdjustByFarWayGPS(void);
/* The move mode after one change (the move-mode window updated). */
int32_t piCalcVehicleMoveMode(const tagLOCSNSCHANGE *change);
/* GPS and road blended into the car position and course; the one-shot
 * distance correction. */
void piUseMutipleAdjustPosition(void);
/* The trajectory heading correction (clear 1: empty its buffer); 1 when the
 * newest record was corrected. */
int32_t piUMM_2(int32_t clear);
int32_t piMatchParkingArea(void);
int32_t piMatchNormal(void);
/* 1 when the car is taken to have left the road network. */
int32_t piCheckEnterParking(void);

GEXTERN_C_END

#endif
