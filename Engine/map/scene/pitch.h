/*
 * Pitch and first-person view of a map object: pitching with the scene
 * control deciding the smallest pitch and the pitch-adjusted scale, the
 * scale and orientation matrices, the first-person camera the car-following
 * view switches on and off, the scale value that fits points into a screen
 * rectangle, and the flat-view pixel of a tilted-view pixel.
 *
 * Callers: the operations of mapobj.h (pub_PitchMap, pub_SetDriverView,
 * pub_SetViewToRange, the screen-to-map conversions of transform.h).
 */
#ifndef NAVI_ENGINE_SCENE_PITCH_H
#define NAVI_ENGINE_SCENE_PITCH_H

#include "Engine/map/scene/mapobj.h"

GEXTERN_C_BEGIN

/* 0, or GSCENE_FAIL for a null object or a pitch that is not a number. */
int32_t Graph_PitchMap(tagGMAPOBJ *o, float pitch);
/* afScale = diag(1/sx, 1/sy, 1/sy, 1). */
void Graph_SetObjScaleMatrix(tagGMAPOBJ *o, float sx, float sy);
/* Copies matrix into each of the three orientation matrices. */
void Graph_InitializeOrnMatrix(const float *matrix, float (*orn)[16]);
void Graph_SetFirstPerson(double x, double y, double height, tagGMAPOBJ *o);
void Graph_ReMapCentreCamera(tagGMAPOBJ *o);
/* The scale value that fits count points (at most GSCENE_MAX_POINTS) into
 * rect (the view when null); 0 for a null object, too many points or a
 * rectangle side of length 0. */
float Graph_GetPLYScaleLevel(tagGMAPOBJ *o, const tagGPOINT *points, int32_t count, const tagGRECT *rect);
/* The flat-view pixel showing the ground under pixel (sx, sy): 1; 0 for a
 * flat view (out = input) or a ray along the ground (out untouched). */
int32_t Graph_GetScrTo3DPoint(tagGMAPOBJ *o, float sx, float sy, float *outX, float *outY);
void Graph_GetScrToWorld(tagGMAPOBJ *o, float sx, float sy, int32_t *outX, int32_t *outY);
float Graph_GetPixToWorldEx(tagGMAPOBJ *o);

GEXTERN_C_END

#endif
