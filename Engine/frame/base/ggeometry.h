/*
 * Plane geometry on map coordinates.
 *
 * Distances, directions, projections onto segments and containment tests on
 * map points (millionths of a degree; x east, y north), used by map matching,
 * guidance, route display and the map view through the kernel public layer
 * (pub_CalcP2PDistance, pub_CalcProjPoint, pub_PntInPolygon, ...); the map
 * scene's view engine calls Math_GetFudu directly.
 *
 * Distances on the sphere use a rhumb-line formula (earth radius 6,371,000 m);
 * everything else works in the plane of the coordinates, with a cosine
 * correction for longitude where a direction is wanted. Point lists are
 * arrays of 12-byte points whose third word is ignored.
 *
 * Differences are taken in 64 bits throughout, so long segments never wrap.
 * All functions are reentrant.
 */
#ifndef NAVI_ENGINE_GGEOMETRY_H
#define NAVI_ENGINE_GGEOMETRY_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

#ifndef NAVI_GGEOPOINT_DEFINED
#define NAVI_GGEOPOINT_DEFINED
/* A 12-byte point record of the point lists (x, y and a third word that the
 * geo functions ignore). Also declared by gmeshgrid.h. */
typedef struct tagGGEOPOINT {
    int32_t x;
    int32_t y;
    int32_t z;
} tagGGEOPOINT;
#endif

/* Result of the projections when the foot of the perpendicular lies outside
 * the segment. */
#define MATH_PROJ_OUTSIDE 200000000

/* Results of the polygon tests. */
#define MATH_PT_OUTSIDE 0
#define MATH_PT_INSIDE 1
#define MATH_PT_VERTEX 2 /* also: a winding that is neither inside nor outside */
#define MATH_PT_EDGE 3

/* ---- Distances ----------------------------------------------------------- */

/* Rhumb-line distance in metres, truncated. Each coordinate goes through
 * single precision before it is turned into radians. */
int32_t Math_CalcDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* The same in decimetres. */
int32_t Math_CalcDistanceDM(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* Math_CalcDistance for searches that measure many distances around one
 * place: the same truncated metres, taken in most cases from one square root
 * with the cosine expanded around the place's latitude instead of the
 * tangents and logarithm of the rhumb line. Where the quick figure lies too
 * close to a whole metre to be sure of the truncation, or the points are far
 * from the place, the full formula answers. */
typedef struct tagGDISTNEAR {
    double dLat;    /* the place's latitude in the formula's radians */
    double dCos;
    double dSin;
    double dTan2;   /* 1 + 2 tan^2 */
} tagGDISTNEAR;
void Math_DistNearInit(tagGDISTNEAR *near, int32_t y);
int32_t Math_CalcDistanceNear(const tagGDISTNEAR *near, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Quick flat-earth distance in metres (0.0852077 m per unit of x, 0.1111536 m
 * per unit of y). */
float Math_CalcDistanceEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* The point d metres from the first point towards the second (single
 * precision, truncated) into (x, y); returns the distance of the two points. */
int32_t Math_PointOnLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *x, int32_t *y, int32_t d);

/* ---- Projection onto a segment A(x1, y1)-B(x2, y2) ----------------------- */

/* Moves (px, py) to the foot of its perpendicular on the segment and returns
 * the perpendicular distance in coordinate units (truncated); returns
 * MATH_PROJ_OUTSIDE and leaves the point unchanged when the foot lies outside
 * the segment. The foot always lies inside the segment's bounding box. */
int32_t math_CalcProjPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *px, int32_t *py);
/* The foot of the perpendicular from (*px, *py) on the segment on the ground:
 * east-west units scaled by the cosine of the point's latitude (map units of
 * 1e-6 degree), so that the foot is the segment's nearest point in metres.
 * 1 with the foot in (*px, *py) when it lies on the segment (ends included);
 * 0, the point unchanged, when it does not or the segment is one point. */
int32_t math_CalcGroundFoot(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *px, int32_t *py);
/* Like math_CalcProjPoint, but a foot outside the segment (or a segment of
 * one point) moves the point to the nearer end point (A only when strictly
 * nearer) and returns that distance. */
int32_t math_CalcProjPointEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *px, int32_t *py);
/* Moves a rounded foot point by a few units to the lattice point inside the
 * segment's bounding box that lies most exactly on the segment's line (by
 * fixed-point slopes to both ends); keeps it when it already does. Nothing is
 * done for axis-parallel segments or |y1 - y2| of 2^29 or more. Returns 0. */
int32_t math_CalcProjPointRejust(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t *px, int32_t *py);

/* ---- Directions and angles ----------------------------------------------- */

/* Direction from the first to the second point in whole degrees
 * counter-clockwise from east (0 to 360), the x difference scaled by the
 * cosine of the middle latitude (taken as 45 degrees at most). */
uint16_t Math_CalcLineDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Latitude lat (millionths of a degree) in radians, 0.785398185 from 45
 * degrees on. */
float Math_GetFudu(int32_t lat);
/* Angle of the vector from the first to the second point, -pi to pi. */
double Math_GetAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* The same rule on doubles; 0 when both arguments truncate to 0. */
double Math_atan2(double y, double x);
/* 1 when |a - b| < 0.000001, else 0. */
int32_t Math_FloatCamp(double a, double b);

/* ---- Tests --------------------------------------------------------------- */

/* Winding-angle test of (x, y) against the closed polygon of count points:
 * MATH_PT_OUTSIDE, MATH_PT_INSIDE, MATH_PT_VERTEX (on a vertex) or MATH_PT_EDGE
 * (on an edge). z is ignored. */
int32_t math_PntInPolygon(int32_t x, int32_t y, int32_t z, const tagGGEOPOINT *points, int32_t count);
/* Convex-polygon test over the edges of points 0 to count - 1 (the caller
 * repeats the first point at the end): MATH_PT_VERTEX on a vertex,
 * MATH_PT_EDGE on an edge, MATH_PT_OUTSIDE when the side changes, else
 * MATH_PT_INSIDE. */
int32_t Math_PtInRgn2(int32_t x, int32_t y, int32_t z, const tagGGEOPOINT *points, int32_t count);
/* 2 when (px, py) lies left of the direction first to second point, 1 right,
 * 0 on the line. */
int32_t Math_PosSideChk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py);
/* How well a road matches the car's heading (degrees counter-clockwise from
 * east): 0 to 18 (deviation / 5) along the road's direction (second minus
 * first point for kinds 1 and 2, the reverse otherwise), 50 + that figure
 * against it for kind 1 (both ways), -1 when it does not match, 0 for a road
 * of one point. */
int32_t Math_RoadCarDirChk(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t kind, int16_t heading);

/* ---- Others -------------------------------------------------------------- */

/* 32-bit sum of the unsigned bytes into *sum; 0, or GD_ERR_FAILED for bad
 * arguments. */
int32_t Math_GetCheckCodeBuf(const void *buffer, int32_t length, uint32_t *sum);
/* Size figure of a point list in square metres (0 for fewer than 3 points or a
 * figure of 0 or below). */
int32_t Math_GetMultAreaSize(const tagGGEOPOINT *points, int32_t count);

GEXTERN_C_END

#endif
