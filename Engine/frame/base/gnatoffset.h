/*
 * National coordinate offset.
 *
 * Map data for the national territory is published in an offset coordinate
 * grid, so a raw satellite position must be moved into that grid before it is
 * matched to roads. wgtochina_lb computes the moved position. The positioning
 * loop calls it once per fix, in time order: it keeps a little state between
 * calls (the last accepted position and time, a speed plausibility check and
 * a pseudo-random term), so the same fix gives slightly different results at
 * different calls.
 *
 * Units: coordinates are unsigned 1/3,686,400 degree (degrees x 3,600 x
 * 1,024); time is a 32-bit count of milliseconds (the time of the GPS week).
 *
 * Not reentrant: the state is module-wide and unlocked; one thread calls it.
 */
#ifndef NAVI_ENGINE_GNATOFFSET_H
#define NAVI_ENGINE_GNATOFFSET_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Units per degree of the coordinates. */
#define NATOFS_UNITS_PER_DEGREE 3686400.0
/* Failure: out of the area, too high, or an implausible jump. */
#define NATOFS_ERR_FAILED (-27137)

/* flag 0: (re)initialises the state with the position and time and returns
 * the input unchanged; any other flag computes the moved position. height in
 * metres; week is not used. Returns 0, or NATOFS_ERR_FAILED with both outputs
 * 0 when the height is 5,001 m or more, the position lies outside longitude
 * 72.004..137.8347 or latitude 0.8293..55.8271 degrees, or (right after an
 * initialisation or an accepted check, at least 121 s later) the position
 * moved faster than 3,185 units per second. */
int32_t wgtochina_lb(int32_t flag, uint32_t longitude, uint32_t latitude, int32_t height, int32_t week, uint32_t time,
                     uint32_t *outLongitude, uint32_t *outLatitude);
/* Sets the state: last accepted and latest time and position, the random
 * term from the time (0.3 when time is 0), update counter 3. */
void IniCasm(uint32_t time, uint32_t longitude, uint32_t latitude);

/* The formulas of the offset, also as separate functions. */
/* Longitude term in metres for x = longitude - 105, y = latitude - 35 (degrees). */
double Transform_yj5(double x, double y);
/* Latitude term in metres for the same x and y. */
double Transform_yjy5(double x, double y);
/* A longitude term in metres at latitude b (degrees) in degrees. */
double Transform_jy5(double b, double dx);
/* A latitude term in metres at latitude b (degrees) in degrees. */
double Transform_jyj5(double b, double dy);
/* One step of the pseudo-random sequence, stored back into the state. */
double random_yj(void);
/* Sine of x radians. */
double yj_sin2(double x);
/* Always 0. */
int32_t r_yj(void);

GEXTERN_C_END

#endif
