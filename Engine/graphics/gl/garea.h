/*
 * The other map primitives of the OpenGL ES 2 backend: filled areas with
 * optional borders and repeating textures, the positioning-accuracy circle,
 * route arrows (a shaft drawn as two road-line passes plus a triangular
 * head) and bitmap quads upright on the screen or lying on the map plane.
 * Each draws in batches out of scratch buffer 0; called from the entry
 * points (grender.h); GL thread only.
 */
#ifndef NAVI_ENGINE_GAREA_H
#define NAVI_ENGINE_GAREA_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/gl/gmatrix.h"

GEXTERN_C_BEGIN

/* Largest vertex count of one area batch; an area alone may hold up to
 * GAREA_MAX_POINTS points. */
#define GAREA_BATCH_VERTICES 10000
#define GAREA_MAX_POINTS 62914
/* Quads of one bitmap batch. */
#define GBITMAP_BATCH_QUADS 1666
/* Vertices of a circle: centre, 99 rim points and the first rim point again. */
#define GCIRCLE_VERTICES 101

/* Flat areas on the map plane / on the screen; colours 0xAABBGGRR. */
void GPolygon_DrawPolygonsColor(const tagGGIPOLYGON *areas, int32_t count, uint32_t fill, uint32_t border,
                                float borderWidth);
void GPolygon_DrawPolygons2D(const tagGGIPOLYGON *areas, int32_t count, uint32_t fill, uint32_t border,
                             float borderWidth);
/* Textured areas on the map plane (the texture's own colours). */
void GPolygon_DrawPolygonsTex(const tagGGIPOLYGON *areas, int32_t count, const tagGBITMAP *tex, uint32_t fill,
                              uint32_t border, float borderWidth);

/* One circle: 0 drawn, -1 for a negative scaled radius or no memory. */
int32_t GCircle_DrawCirle2D(const tagGGIATTR *attr, int32_t x, int32_t y, int32_t ignored, float radius,
                            uint32_t fill);
int32_t GCircle_DrawCirle3D(const tagGGIATTR *attr, int32_t x, int32_t y, int32_t ignored, float radius,
                            uint32_t fill);
/* The rim and centre of one circle as (x, y, z) triples into out (101 x 3
 * floats); 0, -1 for a negative scaled radius. */
int32_t GCircle_BuildFan(int32_t map, int32_t x, int32_t y, float radius, float *out);

/* One route arrow: 0, or -1 for a shaft count outside 1 to 2,048 or a zero width. */
int32_t GArrow_DrawArrow3D(const tagGGIATTR *attr, int32_t angle, int32_t x, int32_t y, int32_t z,
                           int32_t count, const tagGGIARROWSHAFT *shafts);
void GArrow_DrawArrowHead(const tagGPOINT *head, float dirX, float dirY, int32_t size, int32_t borderWidth,
                          uint32_t fill, uint32_t border);
/* The head triangle (3 x 5 floats) and outline (5 x 5 floats) of
 * GArrow_DrawArrowHead. */
void GArrow_BuildHead(const tagGPOINT *head, float dirX, float dirY, int32_t size, float *triangle,
                      float *outline);

/* 1 drawn, 0 without texture or scratch buffer. */
int32_t GRender_DrawBitmap2D(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                             const tagGRECT *src, int32_t count);
int32_t GRender_DrawBitmap3D(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                             const tagGRECT *src, int32_t count);

/* 0xAABBGGRR of a colour record. */
uint32_t GRender_PackColour(tagGRGBA c);

GEXTERN_C_END

#endif
