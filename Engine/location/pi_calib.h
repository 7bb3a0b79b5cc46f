/*
 * Sensor calibration against GPS for the sensor-aided engine (pi_sensor.h):
 * the pulse ratio (true metres per computed metre), the gyro zero offset
 * (the drift seen while driving straight) and the gyro scale factor
 * (measured over right-angle turns). Runs for every record while the engine
 * is in a sensor mode, before the car update; piCalcSnsChange reads the
 * results. Nothing is kept across runs.
 */
#ifndef NAVI_ENGINE_PI_CALIB_H
#define NAVI_ENGINE_PI_CALIB_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/location/sg_sign.h"

GEXTERN_C_BEGIN

#define PI_CALIB_KEPT 4
#define PI_TURN_ENTRIES 50
#define PI_GYRO_PARTS 32

/* The heading changes of one gyro record (1e-4 degree, positive clockwise)
 * and its time: kept until the fix they lead up to is completed. */
typedef struct tagPIGYROPART {
    uint32_t ulTime;
    int32_t lSamples;
    int64_t llNeg;  /* sum of the negative changes */
    int64_t llPos;  /* sum of the positive changes */
} tagPIGYROPART;

/* Gyro records not yet assigned to a fix, oldest first. A completed GPS
 * sample takes the records up to its own time; later ones wait for the next
 * sample (the sample is only completed when the next second's GPS input
 * arrives, after the sensor records of that second). */
typedef struct tagPIGYROQUEUE {
    int32_t lCount;
    tagPIGYROPART astPart[PI_GYRO_PARTS];
} tagPIGYROQUEUE;

typedef struct tagPIPULSECALIB {
    int32_t bActive;
    int32_t lStreak;
    int32_t lLastCourse;
    int32_t lLastSpeed;
    uint32_t ulLastTime;
    double dLastStep;
    double dGpsSum;
    double dPulseSum;
    int32_t lLastX;
    int32_t lLastY;
    int32_t lLastZ;
    double adRatio[PI_CALIB_KEPT];
    double dRatio;
} tagPIPULSECALIB;

typedef struct tagPIZEROCALIB {
    int32_t bActive;
    int32_t lStreak;
    int32_t lSamples;
    int32_t lLastCourse;
    int32_t lLastSpeed;
    int32_t lRefCourse;
    int64_t llNegSum;   /* heading changes of the samples, 1e-4 degree */
    int64_t llPosSum;
    uint32_t ulTime;
    int32_t lLastX;
    int32_t lLastY;
    int32_t lLastZ;
    int32_t alOffset[PI_CALIB_KEPT];
    tagPIGYROQUEUE stLater;  /* raw changes */
} tagPIZEROCALIB;

typedef struct tagPITURNENTRY {
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t lCourse;
    int64_t llGyro;   /* gyro heading change since the previous entry */
    double dDist;     /* m from the previous entry */
    uint32_t ulTime;
} tagPITURNENTRY;

typedef struct tagPISCALECALIB {
    double adFactor[PI_CALIB_KEPT];
    int32_t lCount;     /* entries, oldest first */
    tagPIGYROQUEUE stLater;  /* changes with the mean zero offset applied */
    tagPITURNENTRY astEntry[PI_TURN_ENTRIES];
} tagPISCALECALIB;

typedef struct tagPICALIBRATESNS {
    tagPIPULSECALIB stPulse;
    tagPIZEROCALIB stZero;
    tagPISCALECALIB stScale;
} tagPICALIBRATESNS;
extern tagPICALIBRATESNS g_stCalibrateSns;

/* Back to the start values: ratios and factors 1.0, offsets 0. */
void piCalibInit(void);

/* Runs the three calibrations for one record (gps 1: a completed GPS sample,
 * the newest of the GPS history); nothing outside the sensor modes
 * (positioning mode above 2). */
void piCalibrateSnsByGps(const tagSGSIGN *sign, int32_t gps);
void piCorrectPulseRadio(const tagSGSIGN *sign, int32_t gps);
void piCorrectGyroStraightRadio(const tagSGSIGN *sign, int32_t gps);
void piCorrectGyroRightAngleRadio(const tagSGSIGN *sign, int32_t gps);

/* The results: the pulse ratio in use, the mean zero offset (1e-4 degree per
 * sample), the mean scale factor. */
double piCalibPulseRatio(void);
int32_t piCalibZeroOffset(void);
double piCalibScaleFactor(void);

GEXTERN_C_END

#endif
