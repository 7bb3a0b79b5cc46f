/*
 * The kernel facade MEK_*: the only door from the middle-layer managers into
 * the engine modules; it starts and stops them by a bit set of modules.
 */
#ifndef NAVI_ENGINE_MEK_H
#define NAVI_ENGINE_MEK_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Function-option bits: the modules started by MEK_Init. */
#define GFUNC_MAP 0x1
#define GFUNC_POI 0x2
#define GFUNC_ROUTE 0x4
#define GFUNC_GUIDE 0x8
#define GFUNC_SAFETY 0x20
#define GFUNC_TRAFFIC 0x80
#define GFUNC_USERDATA 0x100
#define GFUNC_TRAVEL 0x1000
#define GFUNC_MCC 0x2000
#define GFUNC_UGC 0x4000
#define GFUNC_NETMAP 0x10000

#define GINITPATH_MAP 0
#define GINITPATH_POI 1
#define GINITPATH_FAV_ADDRESS 2
#define GINITPATH_FAV_TRACK 3
#define GINITPATH_FAV_UGC 4
#define GINITPATH_FAV_USAFE 5
#define GINITPATH_RES 6
#define GINITPATH_NET 7
#define GINITPATH_COUNT 8

/* The middle layer's start-up paths handed to the kernel, then the
 * data-base layer's four loader parameters. */
typedef struct tagGINITPATHS {
    GCHAR szPath[GINITPATH_COUNT][GMAX_PATH];
    int32_t alLoaderParam[4];
} tagGINITPATHS;

/* 0, or the error of the data-base layer (3: data missing). */
int32_t MEK_Init(uint32_t flags, const tagGINITPATHS *paths);
int32_t MEK_Uninit(void);
void MEK_LOG_SetPath(const GCHAR *path);

/* ---- Module options (kernel forwarders) ------------------------------------
 * Each forwards its arguments unchanged to the module's own parameter
 * function and returns its result: the setters 0 or the module's error, the
 * getters the option's value. */

int32_t MEK_MAP_SetParam(int32_t option, int32_t value);
int32_t MEK_MAP_GetParam(int32_t option);
int32_t MEK_GUIDE_SetParam(int32_t option, int32_t value);
int32_t MEK_GUIDE_GetParam(int32_t option);
int32_t MEK_POI_SetParam(int32_t option, int32_t value);
int32_t MEK_POI_GetParam(int32_t option);
/* The secondary-POI layer takes its value by pointer. */
int32_t MEK_MCC_SetParam(int32_t option, int32_t *value);
int32_t MEK_MCC_GetParam(int32_t option);
int32_t MEK_SAFE_SetParam(int32_t option, int32_t value);
int32_t MEK_SAFE_GetParam(int32_t option);
int32_t MEK_TRAF_SetParam(int32_t option, int32_t value);
int32_t MEK_TRAF_GetParam(int32_t option);

/* ---- Demo drive, positioning, guidance ------------------------------------- */

/* 1 while a simulated drive runs. */
int32_t MEK_DEMO_IsSimulating(void);
/* Simulation speed in km/h. */
int32_t MEK_DEMO_SetSpeed(int32_t speed);
int32_t MEK_DEMO_GetSpeed(void);
/* Positioning mode: 0-2 satellite only, above 2 sensor-aided. */
int32_t MEK_LOC_SetMode(int32_t mode);
/* The route being guided, or null. */
void *MEK_GUIDE_GetCurrentGuideRoute(void);

/* ---- Map objects and data --------------------------------------------------- */

/* Map-object operations of the map scene; 0 on success. */
int32_t MEK_GRA_ResizeView(void *mapObj, int32_t width, int32_t height);
int32_t MEK_GRA_ScaleMap(void *mapObj, float scale);
int32_t MEK_GRA_RotateMap(void *mapObj, float degrees);
int32_t MEK_GRA_PitchMap(void *mapObj, float degrees);
/* The current icon size of a picture kind (0 or 1) as width | height << 16;
 * 0, or GD_ERR_FAILED when the kind has no current size. */
int32_t MEK_DAT_GetCurrentImagePix(int32_t kind, uint32_t *size);

GEXTERN_C_END

#endif
