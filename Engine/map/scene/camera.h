/*
 * Camera set-up and view area of a map object.
 *
 * Every change to a map object's view state ends with the rebuild,
 * Graph_SetMapObject: the fixed-point rotation factors, the rotation matrix,
 * the side-plane camera, the perspective projection, the visible ground as a
 * trapezium on screen and in map coordinates, and the bounding rectangle of
 * the visible map (stMapRect). The tilted view is modelled in a side plane:
 * the camera sits at the origin looking along the depth axis, the screen is
 * the plane at the camera distance F, the ground is the line through the
 * bottom screen row tilted by the pitch; the farthest ground shown is
 * limited by the show-height tables of mapobj.h.
 *
 * Callers: the operations of mapobj.h and pitch.h; the transforms read what
 * the rebuild leaves behind. Uses the fixed-point functions (gfixed.h), the
 * double-precision side-plane matrices (gmatd.h) and the float matrix
 * library (gmatrix.h).
 */
#ifndef NAVI_ENGINE_SCENE_CAMERA_H
#define NAVI_ENGINE_SCENE_CAMERA_H

#include "Engine/map/scene/mapobj.h"

GEXTERN_C_BEGIN

/* The rebuild; returns &o->stMapRect. */
tagGRECT *Graph_SetMapObject(tagGMAPOBJ *o);
/* Camera and view area; out receives the visible map bounds. */
void Graph_init(tagGRECT *out, tagGMAPOBJ *o);
/* Side-plane geometry for centre-row share r, pitch and view size, into
 * o->stTrap, the eye (dEyeX, dEyeY, dEyeZ) and stTransfMatrix. */
void Graph_GetTransfPoint(double r, float pitch, int32_t width, int32_t height, tagGMAPOBJ *o);
/* Far edge, depth and horizon row of trap (the object's stTrap); returns the
 * horizon row. */
int32_t Graph_GetTrapeZiumArea(tagGMAPOBJ *o, tagGTRAPSUMMARY *summary, tagGVIEWTRAP *trap);
/* Projection and view matrices from an external camera view matrix (16
 * floats, column-vector form). */
void Graph_ResetResultMatrix(const float *view, tagGMAPOBJ *o);
/* Places the camera record at the side-plane eye and resets it. */
void Graph_ConvertCamera(tagGCAMERA *camera, tagGMAPOBJ *o);
/* The rebuild's first-person branch; 1 when it rebuilt the object itself. */
int32_t Graph_SetFirstPersonEx(tagGMAPOBJ *o);
/* Ends the first-person camera: the saved scale value and pitch come back
 * (pitch at most 90, raised to the scene floor), the rebuild still runs as
 * the first-person camera but without starting its set-up again, the saved
 * view matrix is applied and the camera type returns to 0. */
void scene_LeaveFirstPerson(tagGMAPOBJ *o);
/* fNearRate (at most 2) and fFarRate (at least 0.6). */
void Graph_SetNearFarRate(tagGMAPOBJ *o);
/* The ground quadrilateral up to share q (0 the bottom row, 1 the horizon
 * row): four map points far-left, far-right, near-right, near-left. */
void Graph_GetHalfTrapezium(tagGMAPOBJ *o, float share, tagGPOINT *out);
void pub_GetTrapezium(void *mapObj, float share, void *out);
/* height / 800 (portrait) or / 480 (landscape) when larger, else 1. */
float Graph_GetAdjustRate(tagGMAPOBJ *o);
/* The camera matrix of the rebuild for aspect width / height into
 * o->stCameraMatrix. */
void Graph_SetcameraMatrix(tagGMAPOBJ *o, int32_t width, int32_t height);
/* Intersection of the side-plane lines {k1, b1} (vertical at x1 when k1 is
 * GSCENE_VERTICAL_SLOPE) and {k2, b2}: out {x, y}. */
void Graph_X2LToFixPoint_f(double k1, double b1, double x1, double k2, double b2, double x2, double *out);
/* The line of a slope through (x, y): out {slope, intercept, 0}. */
void Graph_XPAtToFixLine_f(double slope, double x, double y, double *out);
/* Ray from the origin along (dx, dy, dz) against the ground plane through
 * (px, py, pz) tilted by angle (degrees): out {x, y / sin(angle), z}; 1, or
 * 0 when the ray runs along the plane. */
int32_t Graph_GetScrPointToMapPoint(float *out, float angle, float px, float py, float pz, float dx, float dy,
                                    float dz);
/* Line-plane intersections; 1, or 0 when parallel. */
int32_t Graph_GetPlaneLinePX(float *out, const float *normal, const float *planePoint, const float *direction,
                             const float *linePoint);
int32_t Graph_GetPlaneLinePXEx(float *out, const float *p0, const float *p1, const float *p2, const float *l0,
                               const float *l1);
/* WGS-84 geodetic (degrees, metres) and earth-centred coordinates. */
void Graph_GetSpatialCoord(double *x, double *y, double *z, double longitude, double latitude, double height);
int32_t Graph_GetLonLat(double x, double y, double z, double *longitude, double *latitude, double *height);
/* tan(21/256 turn) in 16.16 fixed point: the half field of view. */
double scene_Tan21(void);

GEXTERN_C_END

#endif
