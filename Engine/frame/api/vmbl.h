/*
 * The engine's public API VMBL_*: the only entry into the engine.
 *
 * The host calls, on its main thread and in this order: VMBL_SetAppPath,
 * VMBL_Startup(0), GPI_SetMessageCB, VMBL_CreateView. To unload the engine it
 * calls VMBL_DestroyView, then VMBL_Cleanup.
 *
 * Most functions pass their arguments to one business-layer or middle-layer
 * function; they are generated from vmbl_forward.tbl (vmbl_forward.h). The
 * functions with a body of their own are declared here.
 */
#ifndef NAVI_ENGINE_VMBL_H
#define NAVI_ENGINE_VMBL_H

#include "Engine/frame/api/gtypes.h"
#include "vmbl_forward.h"

GEXTERN_C_BEGIN

/* Plans a route of a type: binds the journey's start to a road, drops the
 * way points the guided route has passed, then queues the calculation. */
int32_t VMBL_StartRouteCalculation(int32_t mode);

GEXTERN_C_END

#endif
