/*
 * Vector canvas of the software backend: a path-based anti-aliased renderer
 * painting 5-6-5 pixels. Paths are built with MoveTo / LineTo / ClosePath and
 * painted as a fill (non-zero coverage), a stroke with width, end style and
 * round joints, a dashed stroke, or a stroke whose colour comes from a texture.
 *
 * Coverage is accumulated exactly per pixel (signed area of every edge in
 * every cell, summed along each row), so edges are smooth at any slope; the
 * colour's alpha scales the coverage. All storage is made by Init and by the
 * first SetTarget of a larger frame; painting allocates nothing.
 *
 * The record is a table of operations; every operation takes the canvas as
 * its first argument. VCANVAS_Bind puts the operations in place before Init.
 */
#ifndef NAVI_ENGINE_VCANVAS_H
#define NAVI_ENGINE_VCANVAS_H

#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* Paint modes. */
#define GVC_MODE_STROKE 0
#define GVC_MODE_FILL 1
#define GVC_MODE_DASH 2
#define GVC_MODE_TEXTURE 3
/* End styles: flat at the end point, square (half the width beyond), round. */
#define GVC_END_FLAT 0
#define GVC_END_SQUARE 1
#define GVC_END_ROUND 2

#define GVC_MAX_POINTS 262144   /* points of one path */
#define GVC_MAX_SUBPATHS 65536  /* sub-paths of one path */
#define GVC_MAX_DASH 16         /* entries of a dash pattern */

typedef struct tagGVECTORCANVAS tagGVECTORCANVAS;

struct tagGVECTORCANVAS {
    void (*Release)(tagGVECTORCANVAS *self);
    void (*SetTarget)(tagGVECTORCANVAS *self, uint8_t *pixels, int32_t width, int32_t height, int32_t pitch);
    void (*SetLineWidth)(tagGVECTORCANVAS *self, int32_t width);
    void (*SetJoinStyle)(tagGVECTORCANVAS *self, int32_t style);
    void (*SetEndStyle)(tagGVECTORCANVAS *self, int32_t style);
    void (*SetMiterLimit)(tagGVECTORCANVAS *self, float limit);
    void (*SetColor)(tagGVECTORCANVAS *self, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void (*LineTo)(tagGVECTORCANVAS *self, float x, float y);
    void (*MoveTo)(tagGVECTORCANVAS *self, float x, float y);
    void (*ClosePath)(tagGVECTORCANVAS *self);
    void (*ResetPath)(tagGVECTORCANVAS *self);
    void (*Paint)(tagGVECTORCANVAS *self);
    void (*SetPaintMode)(tagGVECTORCANVAS *self, int32_t mode);
    void (*SetDash)(tagGVECTORCANVAS *self, const int32_t *pattern, int32_t count);
    void (*SetTexture)(tagGVECTORCANVAS *self, const uint8_t *pixels, int32_t width, int32_t height, int32_t pitch,
                       const uint8_t *alpha);
    void (*Init)(tagGVECTORCANVAS *self);
    void *pState;   /* the renderer's storage, made by Init, freed by Release */
};

/* Puts the operations into a freshly allocated record. */
void VCANVAS_Bind(tagGVECTORCANVAS *canvas);

GEXTERN_C_END

#endif
