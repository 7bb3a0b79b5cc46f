/*
 * The business layer's own module GPUB_*: engine start-up and shut-down, the
 * application path, the map view's creation, network results and the main
 * message queue drained by the 1000 ms main-message timer.
 */
#ifndef NAVI_ENGINE_GPUB_H
#define NAVI_ENGINE_GPUB_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/business/glinkq.h"
#include "Engine/frame/net/vmnet.h"

GEXTERN_C_BEGIN

/* One network result queued for the main-message timer. */
typedef struct tagGMAINMSG {
    tagVMNETDATA *pData;      /* always null from the network core */
    enum_vmnet_task eTask;
    enum_vmnet_status eStatus;
} tagGMAINMSG;

#define GPUB_MAINMSG_PERIOD_MS 1000

extern GCHAR g_szAppPath[GMAX_PATH + 1]; /* 260 units and a terminator */
extern tagGLINKQUEUE *g_pstMainMSGLinkQueue;

int32_t GPUB_SetAppPath(const GCHAR *path, int32_t units);
GCHAR *GPUB_GetAppPath(GCHAR *buffer, int32_t units);
int32_t GPUB_Startup(int32_t window);
int32_t GPUB_Cleanup(void);
int32_t GPUB_CreateView(void);
int32_t GPUB_DestroyView(void);

void GPUB_NetNotifyCB(tagVMNETDATA *data, enum_vmnet_status status, enum_vmnet_task task);
void GPUB_DisposeMainMSGTimerProc(uint32_t nowMs);
/* Copies msg and appends the copy to the main queue; 2 when no memory. */
int32_t GPUB_AddMainMSGToQueue(const tagGMAINMSG *msg);
/* Truncates an administrative code in place to its province (municipalities)
 * or city level. */
void GPUB_GetProvincialAdcode(int32_t *code);

GEXTERN_C_END

#endif
