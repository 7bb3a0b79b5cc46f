/*
 * The public API: each function forwards to one business-layer function.
 */
#include "Engine/frame/api/vmbl.h"

#include "Engine/frame/business/gjny.h"
#include "Engine/frame/business/gpub.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/gud_services.h"
#include "Engine/route/rou_services.h"

int32_t VMBL_SetAppPath(const GCHAR *path, int32_t units) { return GPUB_SetAppPath(path, units); }
int32_t VMBL_Startup(int32_t window) { return GPUB_Startup(window); }
int32_t VMBL_Cleanup(void) { return GPUB_Cleanup(); }
int32_t VMBL_CreateView(void) { return GPUB_CreateView(); }
int32_t VMBL_DestroyView(void) { return GPUB_DestroyView(); }
int32_t VMBL_GetParam(int32_t id, void *value) { return VMMID_GetParam(id, value); }
int32_t VMBL_StopDemo(void) { return GDMO_StopDemo(); }
int32_t VMBL_StartRouteCalculation(int32_t mode) { return GROU_StartRouteCalculation(mode); }
int32_t VMBL_LoadDemoJourney(int32_t index) { return GJNY_LoadDemoJourney(index); }
int32_t VMBL_UnloadDemoJourney(void) { return GJNY_UnloadDemoJourney(); }
