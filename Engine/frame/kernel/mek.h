/*
 * The kernel facade MEK_*: the only door from the middle-layer managers into
 * the engine modules. It starts and stops them by a bit set of modules, tells
 * them when a city's data changes and converts between the engine's two
 * coordinate units; every other function passes its arguments unchanged to one
 * module function (generated from mek_forward.tbl, mek_forward.h).
 */
#ifndef NAVI_ENGINE_MEK_H
#define NAVI_ENGINE_MEK_H

#include "Engine/frame/api/gtypes.h"
#include "mek_forward.h"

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

/* Starts the engine modules whose bits are set in flags (see MEK_Init in
 * mek.cpp for the order) and keeps flags for MEK_Uninit; paths stays the
 * caller's. 0, or the data-base layer's error unchanged (3: data missing), in
 * which case no other module was started. */
int32_t MEK_Init(uint32_t flags, const tagGINITPATHS *paths);
/* Stops what the last MEK_Init started, the positioning module always; 0. */
int32_t MEK_Uninit(void);
/* Kept for the callers of the log set-up; it has no effect. */
void MEK_LOG_SetPath(const GCHAR *path);

/* ---- Shared map data ---------------------------------------------------------
 * MEK_DAT_Init opens the description layer and the POI base on a map data
 * path (without starting the engine): the data-base layer's error, else the
 * POI base's result. MEK_DAT_Uninit closes them the same way. */
int32_t MEK_DAT_Init(const GCHAR *path);
int32_t MEK_DAT_Uninit(void);

/* ---- City data replaced or deleted ----------------------------------------------
 * Every module that holds a city's files is told, in a fixed order, before a
 * city's data is replaced, after it was, and when it is deleted; the route and
 * positioning modules are told by the caller itself (MEK_ROU_*, MEK_LOC_*).
 * kind is the city-data kind (0..6). *redraw is set by the map module: 1 when
 * the city's map data was open and the drawing caches must be rebuilt. The
 * modules' results are not looked at; each returns 0. */
int32_t MEK_DAT_PrepareUpdateCityDB(const tagGADMINCODE *city, int32_t kind, int32_t *redraw);
int32_t MEK_DAT_UpdateCityDBFinished(const tagGADMINCODE *city, int32_t kind);
int32_t MEK_DAT_DeleteCityDB(const tagGADMINCODE *city, int32_t kind, int32_t *redraw);
/* Tells the map module of meshes replaced by downloaded ones; 0. */
int32_t MEK_DAT_NotifyMeshUpdated(void *meshes, int32_t kind);

/* ---- Coordinate maths -------------------------------------------------------------
 * Pairs {x, y}: WGS2VM turns 1/1024 arc-seconds into millionths of a degree,
 * VM2WGS the other way; 0. */
int32_t MEK_MATH_WGS2VM(const int32_t src[2], int32_t dst[2]);
int32_t MEK_MATH_VM2WGS(const int32_t src[2], int32_t dst[2]);
/* Area estimate in square metres of a polygon of count points. */
int32_t MEK_MATH_CalcArea(void *points, int32_t count);
/* Direction of the segment (x1, y1)-(x2, y2) in whole degrees, as a float. */
float MEK_GRA_CalcDir(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* ---- Route options ------------------------------------------------------------------
 * The route module keeps no options here: both do nothing and return 0. */
int32_t MEK_ROU_SetParam(int32_t option, int32_t value);
int32_t MEK_ROU_GetParam(int32_t option);

/* ---- Track recording -------------------------------------------------------------
 * date is the packed date word; only the low 16 bits of time (minute, second)
 * reach the track module. */
int32_t MEK_TRACK_StartRecordTrack(void *reserved, int32_t date, int32_t time);
int32_t MEK_TRACK_StopRecordTrack(int32_t date, int32_t time);

/* ---- Module options (kernel forwarders) ------------------------------------
 * Each forwards its arguments unchanged to the module's own parameter
 * function and returns its result: the setters 0 or the module's error, the
 * getters the option's value. */

/* The map module's value is pointer-sized: option 11 (GMAP_OPTION_GLCALLBACKS)
 * takes the address of the graphics callbacks. */
int32_t MEK_MAP_SetParam(int32_t option, intptr_t value);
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
