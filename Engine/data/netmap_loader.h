/*
 * The online map-data loader: 2D meshes that the installed data lacks are
 * fetched from the online map-data service, stored as cache files under the
 * online data root and announced to the business layer (network result 80020,
 * engine message 1038).
 *
 * The data-base layer starts it (net_m2dl_Init) when online map data is on.
 * Download tasks of at most eight files each wait in one queue; one request
 * (task 80001) is in flight at a time. The network core hands every platform
 * callback of tasks 80001-80098 to Mesh_DataRecvCallbackFunc on the host's
 * main thread; records of the reply are parsed as they arrive and stored
 * through netmap_proto.h. A worker thread reports results upward.
 *
 * Lock order: the receive lock may be held while the task lock, the mesh-ID
 * lock or the mesh-data lock is taken; the task lock may be held while the
 * mesh-ID lock is taken; the hand-over lock is taken alone. No lock is held
 * while a request is stopped (the platform may call back at once).
 */
#ifndef NAVI_ENGINE_NETMAP_LOADER_H
#define NAVI_ENGINE_NETMAP_LOADER_H

#include "Engine/data/dbl_types.h"
#include "Engine/data/m2dl_types.h"
#include "Engine/data/netmap_proto.h"

GEXTERN_C_BEGIN

/* Sub-file slots of a mesh: 0-15 the sub-meshes of a 4 x 4 division, 16 the
 * names file, 18 the extended names file (17 and 19 stay empty). */
#define NETMAP_SUBFILE_COUNT 20
#define NETMAP_SUBMESH_COUNT 16
#define NETMAP_SLOT_NAMES 16
#define NETMAP_SLOT_NAMES_EX 18
/* Files per request. */
#define NETMAP_BATCH_SIZE 8
/* Longest relative path of a plan entry, terminator included. */
#define NETMAP_PLAN_PATH_SIZE 64
/* Receive buffers: the usual one, and the big one used while the
 * administrative-code files are on their way. */
#define NETMAP_PARSE_BUFF_SIZE 524288
#define NETMAP_PARSE_BIGBUFF_SIZE 1572864
/* Request time-out without configuration, and its accepted range. */
#define NETMAP_TIMEOUT_DEFAULT 40
#define NETMAP_TIMEOUT_MAX 120
#define NETMAP_URL_SIZE 256

/* Task states. */
#define NETMAP_TASK_SENT 1
#define NETMAP_TASK_WAITING 2

/* States of a requested sub-file. */
#define NETMAP_SUB_NONE 0
#define NETMAP_SUB_REQUESTED 1
#define NETMAP_SUB_ARRIVED 2
#define NETMAP_SUB_FAILED 3

/* Sub-file slot states. */
#define NETMAP_SLOT_NODATA 0
#define NETMAP_SLOT_DATA 1
#define NETMAP_SLOT_EMPTY 2

/* A cache file of 112 bytes or fewer holds no data. */
#define NETMAP_FILE_HEAD_SIZE 112

/* One download task. */
typedef struct tagNETMAPTASK {
    int32_t nTaskId;   /* list count + 1 on creation; 80001 once sent */
    int32_t nReserved1;
    int32_t nState;    /* NETMAP_TASK_WAITING or NETMAP_TASK_SENT */
    void *pUser;
    int32_t nReserved2;
    GCHAR szPaths[NETMAP_PATHLIST_SIZE]; /* comma-separated relative paths */
} tagNETMAPTASK;

/* The register of requested sub-files of one mesh. */
typedef struct tagNETMAPMESHID {
    int32_t nMeshKey;
    uint8_t aucState[NETMAP_SUBFILE_COUNT];
} tagNETMAPMESHID;

/* One sub-file slot: a copy of the whole cache file. */
typedef struct tagNETMAPSUBFILE {
    int32_t nState;
    int32_t nLength;
    uint8_t *pData;
} tagNETMAPSUBFILE;

/* One mesh of the in-memory cache; two record slots so that the record
 * handed out is never overwritten while it is read. */
typedef struct tagNETMAPMESHDATA {
    uint32_t unSections;
    int32_t bReady;
    int32_t nReserved;
    int32_t nMeshKey;
    tagGVAEOBJECTID stWorldKey;
    int32_t nWriteSlot;
    int32_t nReadSlot;
    int32_t bReleased;
    tagGMESHDATA astRecord[2];
    tagNETMAPSUBFILE astSub[NETMAP_SUBFILE_COUNT];
    int32_t bRefresh;
} tagNETMAPMESHDATA;

/* One entry of a download plan. */
typedef struct tagNETMAPSUBMESHREQ {
    int32_t nDistance;
    char szPath[NETMAP_PLAN_PATH_SIZE];
    int32_t x;
    int32_t y;
} tagNETMAPSUBMESHREQ;

/* Service address and time-out, shared with the traffic-location loader. */
extern char g_szNetMapServerUrl[NETMAP_URL_SIZE];
extern int32_t g_nNetMapTimeout;

/* ---- Data-base layer and 2D map loader ---------------------------------- */
/* net_m2dl_Init and net_m2dl_Uninit: dbl_loaders.h. net_m2dl_Init opens the
 * online description readers (netdb.h) and dictionaries over the online data
 * root; net_m2dl_Uninit closes them. */

/* The mesh request of the 2D map loader, for a mesh that the installed data
 * lacks. Reads the request's section mask, mesh key and view rectangle
 * (left, top, right, bottom). While the online description data, the
 * dictionaries or the administrative-code files are missing, their download
 * is queued once and record is left untouched. Otherwise record receives the
 * assembled mesh (unSource 2, or 3 when some sub-mesh is still missing), or,
 * while the mesh is on its way, a cleared record with unSource 3 and the
 * request's key. A new rectangle or level makes the worker plan the downloads
 * of the view; a new level first announces the meshes of the previous one.
 * The record shares its data block with the loader's cache: the caller hands
 * it back with net_m2dl_Free before it asks for the same mesh again. 0;
 * 0x0FFFFFFF for a null argument or while the loader is not running. */
int32_t net_m2dl_GetMeshData(const tagGMESHREQUEST *request, int32_t coordType, tagGMESHDATA *record);
/* Hands back a record of net_m2dl_GetMeshData (its cache entry may then be
 * pruned) and clears it. 0. */
int32_t net_m2dl_Free(tagGMESHDATA *record);

/* Names language and second language, each 0-2: 0x0FFFFFFF for other
 * values; a change restarts a running loader (queues and in-memory cache are
 * dropped, cache files stay). 0. */
int32_t net_m2dl_SetLangue(int32_t namesLanguage, int32_t secondLanguage);

/* ---- Map view --------------------------------------------------------- */

/* type 1: the updated meshes (12-byte keys), type 2: the traffic cities (i32
 * codes). Frees the list handed out before for that type; when a pending list
 * exists, hands it out (*out, *count) and returns 1, else 0 with out and count
 * untouched. A list stays valid until the next call of its type or the stop. */
int32_t VMNET_NetMapLoad_GetData(void **out, int32_t *count, int32_t type);
/* Stops the request in flight, drops waiting tasks and the register, frees
 * released cache entries and deletes root + "chn" and root + "overall". 1. */
int32_t VMNET_NetMapLoad_RemoveMapData(void);

/* ---- Inside the loader ------------------------------------------------- */

/* Starts and stops the queues, locks and the worker. NetMap_Init: 1. */
int32_t NetMap_Init(void);
int32_t NetMap_Uninit(void);
/* Queues a task for a comma-separated path list ahead of every task not yet
 * sent (behind the one in flight). The caller holds the task lock. 0, or
 * 0x0FFFFFFF for an empty or over-long list or without memory. */
int32_t NetMap_AddDownloadTask(const char *paths, void *user);
/* Sends the first task when it is waiting and no request is in flight. 0. */
int32_t NetMap_DownloadTaskList(void);
/* Stops the request in flight and drops every waiting task and the register
 * of requested sub-files. 0. */
int32_t NetMap_ClearTask(void);
/* Plans the downloads of the current view: every sub-file of the meshes of
 * the current level over the view rectangle (at most 100 meshes) that is
 * neither cached nor requested, nearest first, names files last. 0. */
int32_t NetMap_DownloadMapRect(void);
/* Plans one mesh (world key) into entries (room for 20 more) and adds to *n:
 * a new mesh is entered in the in-memory cache with its cache files read
 * from disk; of a known one, the sub-files without data are requested. 0, or
 * 0x0FFFFFFF when the mesh has no file object, area key or world key. */
int32_t NetMap_AddMeshDataList(int32_t *n, uint32_t sectionMask, const tagGVAEOBJECTID *worldKey,
                               tagNETMAPSUBMESHREQ *entries);
/* Requests sub-file index (full 16-bit cache path) of the mesh of object
 * unless it is already requested, arrived or failed: enters it in the
 * register and appends a plan entry to entries[*n] with its path relative to
 * the root and its centre. 0, or 0x0FFFFFFF when it is not planned. */
int32_t NetMap_AddSubMeshID(int32_t index, const GCHAR *path, const tagDBFILEOBJECT *object,
                            tagNETMAPSUBMESHREQ *entries, int32_t *n);
/* Assembles every cache entry with new sub-file data into a mesh record (on
 * the worker), lists the meshes for the map view and reports 80020. 0. */
int32_t NetMap_ListenMeshDataList(void);
/* Copies the assembled record of a world mesh key out of the cache (the read
 * slot; the record handed out before is freed when it was handed back). 0, or
 * 0x0FFFFFFF when the mesh has no file object or is not assembled yet. */
int32_t NetMap_GetMeshDataFromDataList(const tagGVAEOBJECTID *worldKey, tagGMESHDATA *record);
/* Marks the cache entry of a handed-out record (by the key behind its state
 * word) as handed back. 0. */
int32_t NetMap_IsDeleteMeshData(const tagGMESHDATA *record);
/* The checks of the online description data, the dictionaries and the
 * administrative-code files: each sets its readiness flag when its files are
 * readable, else queues their download once (until the download ends).
 * 1 when ready, else 0. */
int32_t NetMap_GlobalInitErr(void);
int32_t NetMap_DicInitErr(void);
int32_t NetMap_AdcodeInitErr(void);
/* Sorts plan entries by distance to the centre of rect (left, top, right,
 * bottom; equal distances keep their order), cuts them into batches of eight
 * and queues them nearest first, then kicks the queue. 0. */
int32_t NetMap_QueuePlan(tagNETMAPSUBMESHREQ *entries, int32_t count, const int32_t rect[4]);
/* The receive callback of task 80001. */
void NetMap_Mesh_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId);
/* Bookkeeping for the paths of a finished task: status 1 marks them arrived,
 * other statuses failed. 0. */
int32_t NetMap_ContrlMeshIDByTaskPath(const char *paths, int32_t status);
/* Clears the outstanding flag of the description, dictionary and
 * administrative-code downloads named in paths. 0. */
int32_t NetMap_ContrlInitErrByTaskPath(const char *paths);
/* New data for sub-file index of a mesh in the in-memory cache (kind 14). 0. */
int32_t NetMap_ControlMeshDataList(int32_t kind, int32_t meshKey, int32_t index, int32_t length,
                                   const uint8_t *data);
/* Mesh key (level and mesh number as decimal digits) and sub-file index of a
 * cache path. 0, or 0x0FFFFFFF when the path names no level, mesh or file. */
int32_t NetMap_GetMeshIdBysubPath(const char *path, int32_t *meshKey, int32_t *index);
/* Appends a city to the updated traffic-city list of the map view (under
 * the hand-over lock). 0, or 0x0FFFFFFF without memory. */
int32_t NetMap_AddTrafficCity(int32_t city);
/* Reads a cache file into slot (mode 1): 0 with state 1 for a file of 113
 * bytes or more, 3 with state 2 for a shorter one; 0x0FFFFFFF for a missing
 * or empty file, no memory, or any other mode (the slot is then left without
 * data). The slot's old data is freed first. */
int32_t netmap_ReadDataFromFile(const GCHAR *path, tagNETMAPSUBFILE *slot, int32_t mode);
/* Seconds since local midnight. */
int32_t NetMap_GetCurrenSystemTime(void);

GEXTERN_C_END

#endif
