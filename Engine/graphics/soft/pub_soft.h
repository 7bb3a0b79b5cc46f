/*
 * Software backend: draws the map into a 5-6-5 frame buffer in memory, the
 * target bitmap of the paint attribute record (pstTarget). The graphics
 * interface sends it the drawing calls when the backend type is 0.
 *
 * Three drawing engines serve it: the rasteriser (ui_dm.h) for aliased
 * polylines with borders and railways, the anti-aliased line module
 * (antiline.h) for polygon fills and dashed lines while anti-aliasing is off,
 * and the vector canvas (vcanvas.h) for everything while anti-aliasing is on
 * and for dashed style-1 lines and style-3 railways always.
 */
#ifndef NAVI_ENGINE_PUB_SOFT_H
#define NAVI_ENGINE_PUB_SOFT_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/soft/antiline.h"
#include "Engine/graphics/soft/vcanvas.h"

GEXTERN_C_BEGIN

/* 1 (the start value): the anti-aliased paths; read by every drawing call. */
extern int32_t g_bAntialias;
/* The anti-aliased line module; made at start-up while anti-aliasing is off,
 * or on first use of an aliased path. */
extern tagANTILINE *g_pstAntiLine;
extern tagGVECTORCANVAS *g_pstSelf;

/* 0; -1 null block; 2 the rasteriser object or the canvas cannot be made. */
int32_t PUB_Initialize(const tagGGIPARAM *param);
int32_t PUB_DeInitialize(void);
/* Stores the switch; returns it. */
int32_t PUB_SetAntialias(int32_t on);

int32_t ATTR_BeginPaint(void);
int32_t ATTR_EndPaint(void);
/* Exchanges: the record's block goes to `out`, then `in` into the record; 1
 * when the record, in or out is null, else 0. */
int32_t ATTR_SetClipRectAttr(tagGGIATTR *attr, const tagGRECT *in, tagGRECT *out);
int32_t ATTR_SetLineAttr(tagGGIATTR *attr, const tagGGILINEATTR *in, tagGGILINEATTR *out);
int32_t ATTR_SetPolygonAttr(tagGGIATTR *attr, const tagGGIPOLYGONATTR *in, tagGGIPOLYGONATTR *out);
int32_t ATTR_SetTextAttr(tagGGIATTR *attr, const tagGGITEXTATTR *in, tagGGITEXTATTR *out);
/* Sets the target; 1 only for a null record. */
int32_t ATTR_SetBitmapAttr(tagGGIATTR *attr, tagGBITMAP *bitmap);
/* Ignored; null. */
void *ATTR_SetMapObjectAttr(const tagGMAPOBJATTR *attr);

/* 1 when the record or list is null or the count below 1; else 0. */
int32_t AREA_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count);
int32_t AREA_DrawPolygonsEx(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count);

/* 1 for a null record; otherwise the chosen drawer's result. */
int32_t LINE_DrawPolylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
/* 1 when the record or list is null or the count is below 1; else 0. */
int32_t LINE_Polylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
int32_t LINE_PolylinesEx(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
int32_t LINE_PolyDashlines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
int32_t LINE_PolyDashlinesEx(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
int32_t LINE_PolyRailWay(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
int32_t LINE_PolyRailWayEx(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
/* Plain lines of a tilted map (GGI_LINE_PITCHED): each segment, clipped to
 * the target and a band's width around it, becomes a pseudo-3D band of the
 * line module (AntiLine_DrawAntiPolyline3D) in the pass's colour. */
int32_t LINE_Polylines3D(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);

/* Draws nothing; 0. */
int32_t RAISE_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count);

/* 1: record, bitmap or destinations null, no target, or a bitmap without
 * pixels; -1: count below 1 or no rectangle drawn; 0: a rectangle drawn.
 * Draw mode GGI_DRAW_SCALED stretches each source rectangle (right and
 * bottom exclusive; the whole picture when there is none or it is empty)
 * over its destination, whose edges are continuous: the target pixels whose
 * centres lie inside it, clipped to the target, each the mean of the source
 * pixels it covers (weighted by alpha; the nearest pixel when enlarging).
 * Other modes copy pixel for pixel. */
int32_t BITMAP_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                          const tagGRECT *src, int32_t count);

GEXTERN_C_END

#endif
