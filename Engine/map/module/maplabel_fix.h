/*
 * Fixed-point geometry of the map labels and arrows: direction and distance
 * of map vectors, a x b / c without overflow, a point part-way along a
 * segment, the table arctangent, cosine and sine, and arrow placement along
 * a polyline.
 *
 * Conventions: angles of the tables are 16.16 fixed point in units of 1/256
 * turn (0x1000000 a full turn); values are 16.16; distances are in 1/1024
 * metre (one millionth of a degree of latitude counts 911/8); the axis
 * factor of a map object (nInvCosLat65536, 16.16) multiplies y differences so
 * that x and y compare. The cosine table has 512 entries a turn, entry i =
 * cos(2 pi i / 512) x 65536 rounded; the tangent table 256 entries a half
 * turn, entry i = tan(pi i / 256) x 65536 rounded, entry 128 (a quarter
 * turn) -0x7FFFFFFF; entries 129 to 255 are the negative half.
 *
 * Used by the one-way arrows and roundabout labels (map2d_arrow.cpp), the
 * point visibility test (map2d.cpp) and, with the next issue, road names.
 */
#ifndef NAVI_ENGINE_MAP_MAPLABEL_FIX_H
#define NAVI_ENGINE_MAP_MAPLABEL_FIX_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#define GMAP_COS_ENTRIES 512
#define GMAP_TAN_ENTRIES 256
/* 1/1024 metre per millionth of a degree of latitude, times 65536 (911 / 8 x 65536). */
#define GMAP_UNIT_DISTANCE_16 7462912

/* The tables (built once, read-only). */
const int32_t *maplabel_cos_tbl(void);
const int32_t *maplabel_tan_tbl(void);

/* Direction of the vector a -> b in whole degrees 0 to 359, counter-clockwise
 * from +x with y up (axis-parallel vectors exact); equal points 0. */
int32_t maplable_DCalcLineDir(const tagGPOINT *a, const tagGPOINT *b, int32_t axis);
/* Length of a -> b in 1/1024 metre (saturating at 0x7FFFFFFF). */
int32_t maplable_DCalcDistance(const tagGPOINT *a, const tagGPOINT *b, int32_t axis);
/* a x b / c, truncated towards zero and saturated to 32 bits, into *out: 0;
 * 0x0FFFFFFF (out untouched) when c is 0. */
int32_t maplable_MulDiv(int32_t a, int32_t b, int32_t c, int32_t *out);
/* The point num / den of the way from a to b (b when den is 0, a when num is 0). */
void maplable_PointOnLineEx(const tagGPOINT *a, const tagGPOINT *b, tagGPOINT *out, int32_t num, int32_t den);
/* Fixed angle of a fixed tangent; cosine and sine of a fixed angle. */
int32_t maplabel_fixatan(int32_t value);
int32_t maplabel_fixcos(int32_t angle);
int32_t maplabel_fixsin(int32_t angle);

/* Arrow pairs (tail, head, 2,048 units apart) along count map points: every
 * (2 + |interval|) x 1,024 units for a negative interval (the first one
 * interval from the start), else every 83,968 units from 83,968 + 2 x
 * (interval mod 512); a last one ending on the last point when less than
 * half an interval is missing. Pairs outside the view (a quarter of the clip
 * margin) are left out. With an interval of 0 or less and passed not null,
 * passed[k] is 1 for an arrow before the car (car on segment passedCount).
 * Writes at most capacity points; returns the number written. */
int32_t maplabel_Arrow(const tagGPOINT *points, int32_t count, int32_t interval, tagGPOINT *pairs, int32_t capacity,
                       void *mapObj, int32_t passedCount, const tagGPOINT *car, uint8_t *passed);

GEXTERN_C_END

#endif
