/*
 * The engine's public API VMBL_*: the only entry into the engine.
 *
 * The host calls, on its main thread and in this order: VMBL_SetAppPath,
 * VMBL_Startup(0), GPI_SetMessageCB, VMBL_CreateView. To unload the engine it
 * calls VMBL_DestroyView, then VMBL_Cleanup.
 */
#ifndef NAVI_ENGINE_VMBL_H
#define NAVI_ENGINE_VMBL_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Copies units (at most 260) UTF-16 units of path as the application path; 0. */
int32_t VMBL_SetAppPath(const GCHAR *path, int32_t units);
/* 0 on success, else the first failing middle-layer code. */
int32_t VMBL_Startup(int32_t window);
int32_t VMBL_Cleanup(void);
int32_t VMBL_CreateView(void);
int32_t VMBL_DestroyView(void);

int32_t VMBL_GetParam(int32_t id, void *value);

int32_t VMBL_StopDemo(void);
int32_t VMBL_StartRouteCalculation(int32_t mode);
int32_t VMBL_LoadDemoJourney(int32_t index);
int32_t VMBL_UnloadDemoJourney(void);

GEXTERN_C_END

#endif
