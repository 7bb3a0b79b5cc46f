/*
 * The network core: every online service of the engine (traffic, bus, online
 * POI, probe upload and traffic boards, user POI, online route planning, TPEG,
 * online map data, traffic events, weather and the project configuration)
 * sends its requests through one transport (vmnet_tools.h) and receives all
 * replies through VMNET_DataRecvCallbackFunc. The core tells the services
 * apart by the request's task id, assembles replies that arrive in pieces,
 * hands each finished reply once to its service's handler, and forwards the
 * services' results (status, task id) to the business layer's result
 * callback (GPUB_NetNotifyCB). It also keeps the start block of the network
 * library and starts the project configuration service (vmnet_config.h).
 *
 * Threads. The platform delivers every reply callback on the host's main
 * thread, one at a time, so the reply table is touched by that thread only.
 * Services may report results from their own threads.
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

/* Task id of a request; its range selects the service:
 *
 *   10001-10009    traffic over HTTP (TMC)         service 0
 *   20020          bus routes                      service 1
 *   30031-30059    online POI, deep information    service 2
 *   40001-40098    probe upload, traffic boards    service 3
 *   50001-50098    user-POI layer                  service 4
 *   60001-60098    online route planning           service 5
 *   70001-70098    TPEG                            service 6
 *   80001-80098    online map data (not assembled) service 7
 *   90001-90098    traffic events                  service 8
 *   100001-100098  weather                         service 9
 *   110001-110098  project configuration           service 10
 */
typedef int32_t enum_vmnet_task;
#define VMNET_TASK_TMC_LOGON 10001
#define VMNET_TASK_TMC_DATA 10002
#define VMNET_TASK_TMC_DATA2 10003
#define VMNET_TASK_BUS 20020
#define VMNET_TASK_POI_SEARCH 30032
#define VMNET_TASK_POI_SEARCH2 30033
#define VMNET_TASK_POI_DEEPINFO 30034
#define VMNET_TASK_MTR_LOGON 40001
#define VMNET_TASK_MTR_PROBE 40002
#define VMNET_TASK_UGC_LOGIN 50001
#define VMNET_TASK_UGC_DATA 50002
#define VMNET_TASK_ROUTE 60001
#define VMNET_TASK_ROUTE2 60002
#define VMNET_TASK_TPEG_SESSION 70001
#define VMNET_TASK_TPEG_MESSAGES 70002
#define VMNET_TASK_MESH_DATA 80001
#define VMNET_TASK_MESH_UPDATED 80020
#define VMNET_TASK_MESH_TRAFFIC 80030
#define VMNET_TASK_MESH_3D 80040
#define VMNET_TASK_AOS_UPLOAD 90001
#define VMNET_TASK_AOS_EVENTS 90002
#define VMNET_TASK_WEATHER 100001
#define VMNET_TASK_WEATHER_DETAILS 100002
#define VMNET_TASK_CONFIG 110001

/* The reply table: one row of slots per service. */
#define VMNET_SERVICE_COUNT 11
#define VMNET_SLOTS_PER_SERVICE 20

/* First buffer of an assembled reply, and the slack added at each growth. */
#define VMNET_FIRST_BUFFER_SIZE 131072
#define VMNET_GROWTH_SLACK 102400

/* A service's result record, passed upward by pointer and owned by the service
 * until VMNET_FreeData. Services allocate the record and its content with the
 * C allocator (vmnet_malloc / vmnet_calloc). */
typedef struct tagVMNETDATA {
    void *pContent;
    uint32_t nLength;
} tagVMNETDATA;

/* The network core's start block (UTF-16 texts). */
typedef struct tagVMNET_InitParam {
    GCHAR szNetPath[GMAX_PATH];
    GCHAR szMapPath[GMAX_PATH];
    GCHAR szDataVersion[64];
    GCHAR szEngineVersion[64];
    GCHAR szAppPath[GMAX_PATH];
} tagVMNET_InitParam;

/* One slot of the reply table: a reply being assembled for one task. The
 * buffer comes from the C allocator and is kept NUL-terminated. bFailed marks
 * a reply that could not be stored (memory): what follows of it is dropped and
 * its service is told the request failed. */
typedef struct tagVMNETSLOT {
    int32_t nPieces;
    int32_t nTaskId;     /* 0: free */
    int32_t nLength;
    int32_t nCapacity;
    char *pBuffer;
    int32_t bFailed;
} tagVMNETSLOT;

extern tagVMNETSLOT g_stDataArr[VMNET_SERVICE_COUNT][VMNET_SLOTS_PER_SERVICE];

typedef void (*VMNET_RESULTCB)(tagVMNETDATA *data, enum_vmnet_status status, enum_vmnet_task task);

/* Starts the core (reply table, locks, start block, transport) and the project
 * configuration. 1 when the core was already started; otherwise the result of
 * the configuration's start (1 when its cached copy was usable, else 0). */
int32_t VMNET_Init(const tagVMNET_InitParam *param);
/* Stops the traffic and MTR clients, the transport and the configuration,
 * frees the start block copy, the locks and every reply buffer. 0. */
int32_t VMNET_Uninit(void);
/* Stores the business layer's result callback. */
void VMNET_SetResultNotifyCallBack(VMNET_RESULTCB callback);
/* Hands (null, status, task) to the result callback, when one is set. Any thread. */
void VMNET_NetRetNotifyCallback(enum_vmnet_status status, enum_vmnet_task task);
/* Stops a running request (the platform reports it as stopped); 1, or 0
 * without a transport. */
int32_t VMNET_TaskAbort(enum_vmnet_task task);
/* Releases a result the business layer has consumed, by task range (traffic,
 * MTR, TPEG, traffic events; other ids are left alone). 0. */
int32_t VMNET_FreeData(tagVMNETDATA **data, enum_vmnet_task task);
/* 0: sets the traffic client's value (*value); 1: 1 when the traffic client is
 * in state 2, else 0; 2-9: the MTR parser's parameters; others: 0. */
int32_t VMNET_SetParam(int32_t id, const void *value);
/* The platform's result callback (see gpi.h for the statuses): assembles and
 * dispatches replies. Main thread. */
void VMNET_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId,
                                const char *headers);
/* Frees the buffer of slots[index] and clears the slot; an index outside
 * 0..19 is ignored. */
void FreeCallbackData(tagVMNETSLOT *slots, int32_t index);
/* Creates the transport and registers the reply callback when there is none; 1. */
int32_t InitNetComm(void);
/* The core's copy of the start block (paths end with a separator), or null
 * while the core keeps none (not started, or the block was refused). */
const tagVMNET_InitParam *VMNET_GetInitParam(void);

GEXTERN_C_END

#endif
