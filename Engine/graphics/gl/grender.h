/*
 * What the renderers of the OpenGL ES 2 backend share with its entry points
 * (ggl.cpp): the init block, the callbacks, the current map-object attribute
 * block with the values derived from it, and the projection switch every
 * draw makes first.
 */
#ifndef NAVI_ENGINE_GRENDER_H
#define NAVI_ENGINE_GRENDER_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_contract.h"

GEXTERN_C_BEGIN

/* Copy of the init block taken by GGL_Initialize. */
extern tagGGIPARAM g_Param;
/* The three callbacks of the init block. */
typedef struct tagGGLCALLBACKS {
    GGIGETOBJECTCB pfnGetObject;     /* model blobs of the model cache */
    GGIGETLANGUAGECB pfnGetLanguage; /* kept, never called in this backend */
    GGIGETCHARBMPCB pfnGetCharBmp;   /* glyphs of the GL text */
} tagGGLCALLBACKS;
extern tagGGLCALLBACKS g_CBFunc;
/* The current map-object attribute block. */
extern tagGMAPOBJATTR g_CurMapObjAttr;
/* Derived per attribute change: 1 / cos(latitude), (int)(cos(latitude) x 8)
 * and the factor from geographic to pixel lengths. */
extern float g_fLatRateRp;
extern int32_t g_nLatRate8;
extern float g_fGeoToPix;

/* Projections of GRender_CheckRending. */
#define GRENDER_MODE_NONE 0
#define GRENDER_MODE_2D 1
#define GRENDER_MODE_3D 2

/* Loads the 2D screen projection (mode 1) or the 3D map projection (other
 * modes) unless it is already loaded. */
void GRender_CheckRending(int32_t mode);
/* The projection currently loaded (GRENDER_MODE_*). */
int32_t GRender_GetRendingMode(void);
/* A pixel length in world units relative to the view, and in tile mode. */
float GRender_Length2DTo3D(float n);
float GRender_Length2DTo3D_Level(float n);

/* Start and stop of the renderers (line tiles, glyph textures, model cache,
 * building tiles, in this order); 0 or the failure status. */
int32_t GRender_Init(void);
void GRender_UnInit(void);

/* ---- The renderers behind the entry points (arguments already checked) ---- */

/* -1 for a width below 1, else 0 (also when nothing could be drawn). */
int32_t GRender_DrawPolyLines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
void GRender_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count);
void GRender_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count);
void GRender_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count);
void GRender_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                        const tagGRECT *src, int32_t count);
void GRender_DrawString(const tagGGIATTR *attr, const tagGGLSTRING *string);
void GRender_DrawArrowObjects(const tagGGIATTR *attr, const tagGGIARROWOBJ *arrows, int32_t count);
int32_t GRender_DrawScopeCircle(const tagGGIATTR *attr, const tagGGICIRCLEOBJ *circles, int32_t count);
int32_t GRender_DrawRealCity(int32_t lighting, const tagGGIREALCITY *scene);
int32_t GRender_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *objects, int32_t count);
int32_t GRender_SetRCTReuseTex(const uint32_t *textures, int32_t count);
int32_t GRender_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *models, int32_t count);

/* The 3D-POI list of passes 1 and 2: emptied and opened, then closed. */
void GRender_OpenPoiList(void);
void GRender_ClosePoiList(void);
/* Pass 2: drawing goes into the render target, then the target is laid over
 * the frame. Begin gives 1, or 0 when the render target cannot be made. */
int32_t GRender_BeginBuildingPass(void);
void GRender_EndBuildingPass(void);

/* Environment changes: drop cached GPU geometry. */
void GRender_DropGlyphs(void);
void GRender_DropBuildingTiles(void);
void GRender_SetRaiseRate(float rate);
/* The line tiles of one mesh (its key words), or all of them. */
void GRender_DropLineTiles(int32_t meshA, int32_t meshB);
void GRender_DropAllLineTiles(void);

GEXTERN_C_END

#endif
