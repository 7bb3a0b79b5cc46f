/*
 * The network core: every online service of the engine sends its requests
 * through it, and it hands each service's result to the business layer by
 * task id (GPUB_NetNotifyCB).
 */
#ifndef NAVI_ENGINE_VMNET_H
#define NAVI_ENGINE_VMNET_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Status of a network result handed upward. Online POI tasks carry the
 * server's own codes (30001, 30008, 30009) instead. */
typedef int32_t enum_vmnet_status;
#define VMNET_STATUS_SUCCESS 0
#define VMNET_STATUS_FAILED 1
#define VMNET_STATUS_UNKNOWN 2
#define VMNET_STATUS_TIMEOUT 3
#define VMNET_STATUS_STOPPED 4

/* Task id of a request; its range selects the service. */
typedef int32_t enum_vmnet_task;

/* A service's result record (owned by the service). */
typedef struct tagVMNETDATA tagVMNETDATA;

/* The network core's start block. */
typedef struct tagVMNET_InitParam {
    GCHAR szNetPath[GMAX_PATH];
    GCHAR szMapPath[GMAX_PATH];
    GCHAR szDataVersion[64];
    GCHAR szEngineVersion[64];
    GCHAR szAppPath[GMAX_PATH];
} tagVMNET_InitParam;

typedef void (*VMNET_RESULTCB)(tagVMNETDATA *data, enum_vmnet_status status, enum_vmnet_task task);

/* 1 when already started; otherwise the project configuration start's result. */
int32_t VMNET_Init(const tagVMNET_InitParam *param);
int32_t VMNET_Uninit(void);
void VMNET_SetResultNotifyCallBack(VMNET_RESULTCB callback);

GEXTERN_C_END

#endif
