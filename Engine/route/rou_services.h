/*
 * What the engine frame uses of route planning: the business-layer route
 * module (GROU_*), the route and detour managers (ROU_*, DET_*) and the
 * online route planner's service (VMNET_NM_*, its reply handler).
 */
#ifndef NAVI_ENGINE_ROU_SERVICES_H
#define NAVI_ENGINE_ROU_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

int32_t GROU_Startup(void);
int32_t GROU_Cleanup(void);
/* Queues a route calculation of a mode (0-7) for the route worker. */
int32_t GROU_StartRouteCalculation(int32_t mode);
/* Result of an online route plan (tasks 60001, 60002). */
int32_t GROU_NetCalROUCallBack(int32_t status, int32_t task);

int32_t ROU_Startup(void);
int32_t ROU_Cleanup(void);
/* The route module's search handle (made by ROU_Startup), or null. */
void *ROU_GetRouteHandle(void);
int32_t DET_Startup(void);
int32_t DET_Cleanup(void);

int32_t VMNET_NM_Init(void);
/* Reply handler of the online route planner (tasks 60001-60098), called by
 * the network core with a finished reply and the platform status. */
void NM_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task);

GEXTERN_C_END

#endif
