/*
 * What a map object's view shows: the ground under a screen rectangle, the
 * near projection plane handed to the renderer, the clamp of a centre to the
 * valid range, the copy of the view state between map objects, and the view
 * frustum with its bounding box and the sight line against which 3D boxes
 * are tested.
 *
 * Scene coordinates relate to map coordinates as scene x = centre x - x,
 * scene y = height, scene z = y - centre y. Nothing computes the frustum,
 * its box or the sight line each frame: they stay zero (as created) unless a
 * caller asks for them, and the tests that read them then see an empty box.
 */
#ifndef NAVI_ENGINE_SCENE_FRUSTUM_H
#define NAVI_ENGINE_SCENE_FRUSTUM_H

#include "Engine/map/scene/mapobj.h"

GEXTERN_C_BEGIN

/* The ground under the screen rectangle (clamped to the view; a top above
 * the horizon row moves to the row - 18) in the rotated frame, offsets from
 * the centre; not ordered when the rectangle lies outside the view. */
void Graph_GetWorldRect(tagGRECT *out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, tagGMAPOBJ *o);
/* Four corners of three floats (left-bottom, left-top, right-bottom,
 * right-top) in eye coordinates; returns the near distance D + 10. */
int32_t Graph_GetNearProjectionPlane(tagGMAPOBJ *o, float *out);
/* x to -180,000,000..180,000,000, y to 0..89,000,000; returns the new y. */
int32_t Graph_SetToRightRange(int32_t *x, int32_t *y);
void Graph_CopyMapState(tagGMAPOBJ *dst, const tagGMAPOBJ *src);
void Graph_GetToPlaneMinMaxPT(tagGPOINT *first, tagGPOINT *second, const float *plane, const int32_t *box);
/* box: min x, min y, min height, max x, max y, max height (heights + 300). */
int32_t Graph_IsInSightLine(tagGMAPOBJ *o, const tagGSIGHTLINE *sight, const int32_t *box);
void Graph_Get3DMapRect(tagGRECT *out, tagGMAPOBJ *o);
void Graph_GetSightLineFrustum(tagGMAPOBJ *o, tagGSIGHTLINE *out);
void Graph_SetFrustumPram(tagGMAPOBJ *o);
void Graph_GetFrustumBox(tagGMAPOBJ *o);
int32_t Graph_IsPointInFrustum(int32_t x, int32_t y, int32_t height, tagGMAPOBJ *o);
/* General 4x4 inverse; returns the determinant, 0 when singular (out not
 * written). */
float Graph_GetInverseMatrix(float *out, const float *m);

/* The 3D data rectangle kind of the map module: 1 when real-city data is
 * shown. */
int32_t map_IsRealCityExist(void);

GEXTERN_C_END

#endif
