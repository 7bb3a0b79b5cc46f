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

GEXTERN_C_END

#endif
