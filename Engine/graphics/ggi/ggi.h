/*
 * The graphics interface: the single entry to the graphics subsystem. It
 * chooses one backend at start-up from the initialisation block (0 software,
 * any other value OpenGL ES) and sends every drawing call to it; picture,
 * glow and text calls go to their parts whatever the backend.
 *
 * Results: 0 success, 1 a required argument is null, -1 nothing was done,
 * unless an operation says otherwise. All calls run on the drawing thread.
 */
#ifndef NAVI_ENGINE_GGI_H
#define NAVI_ENGINE_GGI_H

#include "Engine/graphics/ggi/ggi_parts.h"

GEXTERN_C_BEGIN

#define GGI_ENV_RAISERATE 3
#define GGI_TEXT_BUFFER_BYTES 0x20000   /* label-texture buffer under OpenGL ES */

/* Backend type: 0 software, else OpenGL ES. */
extern int32_t g_euGGIType;
extern tagGGIPARAM g_stParam;
/* The label-texture buffer of the text code (OpenGL ES only), or null. */
extern uint8_t *g_pTextTexture;

/* ---- Start, stop, passes -------------------------------------------------------- */

/* 0; 1 null block; the picture facade's failure; the backend's codes; 2 no
 * label-texture buffer (OpenGL ES). */
int32_t GGI_Initialize(const tagGGIPARAM *param);
int32_t GGI_DeInitialize(void);
/* OpenGL ES: the backend's result, 0 or -1 when pass 2 cannot begin (the
 * caller skips that pass); software: 0. */
int32_t GGI_BeginPaint(int32_t pass, const tagGRGBA *background);
int32_t GGI_EndPaint(int32_t pass);
int32_t GGI_SetViewPort(const tagGRECT *rect);
/* Hands over the map-object block of the view, and again before each tile
 * (ggi_contract.h); null. */
void *GGI_SetMapObjectAttr(const tagGMAPOBJATTR *attr);
int32_t GGI_SetRealCityObjectAttr(const tagGMAPOBJATTR *attr, int32_t originX, int32_t originY);
int32_t GGI_SetAntialias(int32_t on);
int32_t GGI_NotifyEnvChange(int32_t code, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);

/* ---- Attribute exchange (1 when a block is null, else 0) ------------------------------ */

int32_t GGI_SetClipRectAttr(tagGGIATTR *attr, const tagGRECT *in, tagGRECT *out);
int32_t GGI_SetLineAttr(tagGGIATTR *attr, const tagGGILINEATTR *in, tagGGILINEATTR *out);
int32_t GGI_SetPolygonAttr(tagGGIATTR *attr, const tagGGIPOLYGONATTR *in, tagGGIPOLYGONATTR *out);
int32_t GGI_SetTextAttr(tagGGIATTR *attr, const tagGGITEXTATTR *in, tagGGITEXTATTR *out);
int32_t GGI_SetBitmapAttr(tagGGIATTR *attr, tagGBITMAP *bitmap);

/* ---- Drawing ----------------------------------------------------------------------- */

int32_t GGI_DrawPolylines(const tagGGIATTR *attr, const tagGGIPOLYLINE *lines, int32_t count);
int32_t GGI_DrawPolygons(const tagGGIATTR *attr, const tagGGIPOLYGON *polygons, int32_t count);
int32_t GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst, const tagGRECT *src,
                       int32_t count);
int32_t GGI_DrawRaiseObjects(const tagGGIATTR *attr, const tagGGIRAISEOBJ *objects, int32_t count);
int32_t GGI_DrawArrowObjects(const tagGGIATTR *attr, const tagGGIARROWOBJ *arrows, int32_t count);
int32_t GGI_DrawScopeCircle(const tagGGIATTR *attr, const tagGGICIRCLEOBJ *circles, int32_t count);
int32_t GGI_DrawModels(const tagGGIATTR *attr, const tagGGIMODELOBJ *models, int32_t count);
int32_t GGI_DrawRealCity(int32_t lighting, const tagGGIREALCITY *scene);
int32_t GGI_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *objects, int32_t count);
int32_t GGI_SetRCTReuseTex(const uint32_t *textures, int32_t count);
int32_t GGI_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *models, int32_t count);
/* OpenGL ES: 1 for a null rectangle, else reads the frame back, 0; software: 0. */
int32_t GGI_GetPixel(tagGBITMAP *bitmap, const tagGRECT *rect);
int32_t GGI_DrawText(tagGGIATTR *attr, tagGGITEXTITEM *item);
int32_t GGI_GetTextPixelSize(tagGGIATTR *attr, const uint16_t *text, int32_t count);

/* ---- Text set-up --------------------------------------------------------------------- */

int32_t GGI_SetFontInfo(const uint8_t *widths, int32_t count);
int32_t GGI_InitFont(int32_t kind, const GCHAR *path);
int32_t GGI_DeInitFont(void);

/* ---- Pictures ------------------------------------------------------------------------ */

tagGBITMAP *GGI_GetBitmap(const tagGPICKEY *key);
tagGBITMAP *GGI_LoadBuffer(const uint8_t *bytes, int32_t length, int32_t id, const tagGPICATTR *attr);
tagGBITMAP *GGI_LoadFile(const GCHAR *path);
tagGBITMAP *GGI_GenBitmap(const tagGBITMAP *bitmap, uint32_t texFlags);
int32_t GGI_UnLoadBitmap(tagGBITMAP *bitmap, const tagGPICATTR *attr);
int32_t GGI_FreeCacheBitmaps(void);
int32_t GGI_ResetImageManageBitmaps(int32_t logoPixels, int32_t markPixels);
tagGBITMAP *GGI_RotateBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request);
tagGBITMAP *GGI_StretchBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request);
int32_t GGI_FlashingBitmap(uint32_t now, uint32_t colour, int32_t arrowId, tagGBITMAP **list, int32_t count,
                           tagGBITMAP *background, const tagGGIATTR *attr, const tagGFRECT *dst,
                           const tagGRECT *src, const tagGPICATTR *request);

/* ---- Callbacks of the 3D code --------------------------------------------------------- */

/* A mip-mapped texture (OpenGL ES); 0 under the software backend. */
uint32_t GGI_GenTexture(int32_t bitsPerTexel, void *texture, int32_t flag);
int32_t GGI_DelTexture(uint32_t texture);
uint32_t GGI_GenVBO(const void *vertices, int32_t count);
int32_t GGI_DelVBO(uint32_t buffer);
int32_t GGI_CalcShadowVolume(void *model);
int32_t GGI_DelShadowVolume(void *volume);

GEXTERN_C_END

#endif
