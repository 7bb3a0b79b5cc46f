/*
 * The configuration module: loads Gconfig.dat, Gconfig.ini and
 * GconfigUser.dat at start-up, serves the engine parameters and saves the
 * user configuration at clean-up.
 */
#ifndef NAVI_ENGINE_CFG_H
#define NAVI_ENGINE_CFG_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* 1 for a null root; otherwise 0, whether or not the files could be loaded. */
int32_t CFG_Startup(const GCHAR *rootPath);
/* Saves the user configuration and unloads; 0. */
int32_t CFG_Cleanup(void);
/* Applies the stored parameter values to the running modules. */
int32_t CFG_UpdateParams(void);
int32_t CFG_IsSupportBus(void);
int32_t CFG_GetParam(int32_t id, void *value);

/* Configured paths (UTF-16, empty when not configured). */
const GCHAR *CFG_GetMapPath(void);
const GCHAR *CFG_GetPoiPath(void);
const GCHAR *CFG_GetFavPath(void);
const GCHAR *CFG_GetResPath(void);
const GCHAR *CFG_GetNetPath(void);

GEXTERN_C_END

#endif
