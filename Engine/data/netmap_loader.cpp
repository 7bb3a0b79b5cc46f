/*
 * The online map-data loader: task queue, the one request in flight, the
 * receive callback that stores reply records as cache files, the register of
 * requested sub-files, the in-memory mesh cache and the worker thread that
 * reports to the business layer. See netmap_loader.h.
 *
 * The mesh path: the 2D map loader's request (drawing thread) checks that
 * the online description data is readable (else queues its download), notes
 * the view and hands out what the cache holds; the worker plans the view's
 * missing sub-files (online readers, netdb.h), and assembles the sub-files of
 * each changed mesh into a record (netmap_mesh.h) in the slot the map is not
 * reading, then lists the mesh for the map view and reports 80020.
 */
#include "Engine/data/netmap_loader.h"
#include "Engine/data/netdb.h"
#include "Engine/data/netmap_traffic.h"
#include "Engine/data/netmap_block.h"
#include "Engine/data/netmap_hold.h"
#include "Engine/data/netmap_mesh.h"
#include "Engine/data/netmap_queue.h"
#include "Engine/data/netpoil_dict.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dbl_services.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/frame/net/vmnet_config.h"
#include "Engine/frame/net/vmnet_tools.h"

namespace {

// Task ids the loaders of the online map data may use.
constexpr int32_t kFirstMapTask = 80000;
constexpr int32_t kLastMapTask = 80098;
// Longest configured time-out text.
constexpr std::size_t kTimeoutDigits = 7;
// Languages of net_m2dl_SetLangue.
constexpr int32_t kMaxLanguage = 2;
// Single-byte root: each unit may take two bytes.
constexpr int32_t kRootSize = GMAX_PATH * 2;
// Meshes of one plan, and plan entries per mesh (16 sub-meshes, 2 names files).
constexpr int32_t kMaxPlanMeshes = 100;
constexpr int32_t kPlanEntriesPerMesh = NETMAP_SUBFILE_COUNT;
// The in-memory cache is pruned of handed-back meshes from this size on.
constexpr std::size_t kPruneEntries = 50;
// File type of 2D map data, and the sub-mesh division of a mesh.
constexpr uint32_t kMapFileType = 40;
constexpr int32_t kSubMeshRows = 4;
constexpr int32_t kSubMeshCols = 4;
// Plan centre of the names files: far away, so that they are fetched last.
constexpr int32_t kNamesCentreX = 999999999;
constexpr int32_t kNamesCentreY = 99999999;
// netmap_GetFileName indexes of the names files: language + these.
constexpr int32_t kNamesFileBase = 17;
constexpr int32_t kNamesExFileBase = 20;
// Levels whose meshes have an extended names file.
constexpr uint8_t kNamesExLevel = 4;
// Point mode of the decoder: 3 for level-2 meshes, else 1.
constexpr int32_t kPointModeLevel2 = 3;
constexpr int32_t kPointModeOther = 1;
// Record states handed to the 2D loader: 3 pending or incomplete.
constexpr uint32_t kRecordIncomplete = 3;
// A request without answer for longer than this is stopped (seconds).
constexpr int32_t kStaleSeconds = 10000;
constexpr int32_t kSecondsPerDay = 86400;
// Mesh numbers of at most eight digits make a mesh key that fits 32 bits.
constexpr uint32_t kMaxMeshNumber = 99999999;

// The description files, the dictionaries and the administrative-code files.
constexpr char kGlobalFiles[] = "overall/global.dat,overall/dbconfig.dat,overall/dbinfo.dat";
constexpr char kDictionaryFiles[] = "chn/overall/chn/dicchn.dat,chn/overall/eng/diceng.dat";
constexpr char kAdcodeFile[] = "chn/overall/bmd/adcode.dat";
constexpr char kMapConfigFile[] = "chn/overall/bmd/mapconfig.dat";
constexpr char kDictionaryDir[] = "chn/";

using netmap::Hold;

}  // namespace

/* ---- Module state ---------------------------------------------------------- */

char g_szNetMapServerUrl[NETMAP_URL_SIZE];
int32_t g_nNetMapTimeout;
GCHAR g_szPath[GMAX_PATH];
tagDBLOADINFO g_NetstLoadInfo;
std::atomic<int32_t> g_NetMapCoordTYpe;
int32_t g_isGlobalInit;
int32_t g_isDicInit;
int32_t g_isAdcodeInit;
std::atomic<int32_t> g_isGlobalInitTaskExit;
std::atomic<int32_t> g_isDicInitTaskExit;
std::atomic<int32_t> g_isAdcodeInitTaskExit;

std::atomic<int32_t> g_nReDwonlowd;
std::atomic<int32_t> g_nReFlush;
std::atomic<int32_t> g_nNetMapTaskIsOver;
std::atomic<int32_t> g_nIsNotifyCallback;
std::atomic<int32_t> g_nNetMapExitThread;
int32_t g_bNetMapInitErr;
std::atomic<int32_t> g_nDataRecvCallbackTime;
// Set while the loader itself stops the request in flight (a new view's plan,
// the stale-request check): the queue then goes on when the stop is reported.
// A stop from outside (removal, the host) sends nothing further.
std::atomic<bool> s_bOwnStop;
uint8_t g_u8LayerID;

GHANDLE g_pNet_dbl_List;
GHANDLE g_pMeshID_List;
GHANDLE g_pMeshData_List;
GHANDLE g_pRecvCallback;
GHANDLE g_pBllCallback;

/* Updated meshes waiting for the map view, and the copy handed out. */
tagGVAEOBJECTID *g_pStuCallMeshIDBuff;
int32_t g_npStuCallMeshIDBuffNum;
tagGVAEOBJECTID *g_pStuCallMeshID;
int32_t g_npStuCallMeshIDNum;
/* Traffic cities waiting for the map view, and the copy handed out. */
int32_t *g_pStuTrafficCityTemp;
int32_t g_npStuTrafficCityfNumTemp;
int32_t *g_pStuTrafficCity;
int32_t g_npStuTrafficCityfNum;

namespace {

/* The current view: level, rectangle (left, top, right, bottom) and the
 * section mask of the request that set it. Written by the drawing thread,
 * read by the worker: s_viewMutex guards them (taken alone). */
std::mutex s_viewMutex;
int32_t s_stNetMapRect[4];
uint32_t s_nNetMapReqValue;
int32_t s_nNetMapCallbackCount;
GHANDLE s_hNetMapWorkSem;
GHANDLE s_hNetMapExitSem;
GHANDLE s_hNetMapThread;

/* The queues. Each is guarded by its lock (task lock, mesh-ID lock, mesh-data
 * lock). */
netmap::TaskQueue<tagNETMAPTASK> s_tasks;
std::list<tagNETMAPMESHID> s_meshIds;
std::list<tagNETMAPMESHDATA> s_meshData;

/* Receive buffers (receive lock). A reply that does not fit is failed at its
 * end (s_bOverflow). */
char g_szParseBuff[NETMAP_PARSE_BUFF_SIZE];
int32_t g_iParseBuffLen;
char g_szParseBigBuff[NETMAP_PARSE_BIGBUFF_SIZE];
int32_t g_iParseBigBuffLen;
bool s_bOverflow;

/* The root as single-byte text (set with g_szPath). */
char s_szRootA[kRootSize];

void clearBuffers()
{
    netmap::clearPieces(g_szParseBuff, g_iParseBuffLen);
    netmap::clearPieces(g_szParseBigBuff, g_iParseBigBuffLen);
    s_bOverflow = false;
}

/* A task's path list as single-byte text. */
std::string taskPaths(const tagNETMAPTASK &task) { return netmap::narrowPaths(task.szPaths); }

/* Frees what an in-memory mesh owns: the sub-file copies and the buffers of
 * both records. */
void releaseMeshData(tagNETMAPMESHDATA &entry)
{
    for (tagNETMAPSUBFILE &sub : entry.astSub) {
        VMNet_free(sub.pData);
        sub = tagNETMAPSUBFILE{};
    }
    for (tagGMESHDATA &record : entry.astRecord) {
        netmap_FreeMeshData(&record);
        record = tagGMESHDATA{};
    }
}

/* Frees and removes every cache entry whose record was handed back; the
 * caller holds the mesh-data lock. */
void pruneReleasedLocked()
{
    for (auto it = s_meshData.begin(); it != s_meshData.end();) {
        if (it->bReleased == 1) {
            releaseMeshData(*it);
            it = s_meshData.erase(it);
        } else {
            ++it;
        }
    }
}

/* The view as the worker plans it. */
struct View {
    uint8_t level;
    int32_t rect[4];
    uint32_t sections;
};

View currentView()
{
    std::lock_guard<std::mutex> lock(s_viewMutex);
    View v{};
    v.level = g_u8LayerID;
    std::memcpy(v.rect, s_stNetMapRect, sizeof v.rect);
    v.sections = s_nNetMapReqValue;
    return v;
}

void clearViewRect()
{
    std::lock_guard<std::mutex> lock(s_viewMutex);
    std::memset(s_stNetMapRect, 0, sizeof s_stNetMapRect);
}

tagGRECT rectOf(const int32_t r[4]) { return tagGRECT{r[0], r[1], r[2], r[3]}; }

/* The file object (type 40) of a world mesh key. */
bool meshFileObject(const tagGVAEOBJECTID &worldKey, tagDBFILEOBJECT &object)
{
    object = tagDBFILEOBJECT{};
    return netdblpub_GetAreaMeshIDList(&worldKey, kMapFileType, 1, &object) >= 1;
}

/* The mesh key of a file object: its level and mesh number as one decimal
 * number (level 2, mesh 345678: 2345678). */
bool meshKeyOf(const tagDBFILEOBJECT &object, int32_t &key)
{
    if (object.unLevel < 1 || object.unLevel > 9 || object.unCityMeshID > kMaxMeshNumber) {
        return false;
    }
    int64_t scale = 10;
    while (scale <= object.unCityMeshID) {
        scale *= 10;
    }
    key = static_cast<int32_t>(object.unLevel * scale + object.unCityMeshID);
    return true;
}

/* The mesh key of a world mesh key. */
bool meshKeyOf(const tagGVAEOBJECTID &worldKey, int32_t &key)
{
    tagDBFILEOBJECT object;
    return meshFileObject(worldKey, object) && meshKeyOf(object, key);
}

/* The cache entry of a mesh key, or null; the caller holds the mesh-data lock. */
tagNETMAPMESHDATA *findEntryLocked(int32_t meshKey)
{
    for (tagNETMAPMESHDATA &entry : s_meshData) {
        if (entry.nMeshKey == meshKey) {
            return &entry;
        }
    }
    return nullptr;
}

/* Appends a mesh to the updated-mesh list of the map view. */
void appendUpdatedMesh(const tagGVAEOBJECTID &key)
{
    Hold lock(g_pBllCallback);
    const auto count = static_cast<std::size_t>(g_npStuCallMeshIDBuffNum);
    auto *grown =
        static_cast<tagGVAEOBJECTID *>(std::realloc(g_pStuCallMeshIDBuff, (count + 1) * sizeof(tagGVAEOBJECTID)));
    if (grown == nullptr) {
        return;  // the key is lost; the others stay
    }
    grown[count] = key;
    g_pStuCallMeshIDBuff = grown;
    ++g_npStuCallMeshIDBuffNum;
}

/* Drops every task not yet sent; the caller holds the task lock. A dropped
 * download of description data no longer counts as outstanding, so that the
 * next check asks for it again. */
void dropWaitingLocked()
{
    s_tasks.dropWaiting([](const tagNETMAPTASK &task) { NetMap_ContrlInitErrByTaskPath(taskPaths(task).c_str()); });
}

/* Queues the download of a description group once: while its outstanding
 * flag is set nothing more is queued. The caller holds the receive lock. */
void queueOnce(std::atomic<int32_t> &outstanding, const char *paths)
{
    if (outstanding != 0 || g_bNetMapInitErr == 0) {
        return;
    }
    Hold tasks(g_pNet_dbl_List);
    if (NetMap_AddDownloadTask(paths, nullptr) == 0) {
        outstanding = 1;
    }
}

/* Sends the first task when it waits; the caller holds the task lock. */
void sendFirstLocked()
{
    tagNETMAPTASK *task = s_tasks.waiting();
    if (task == nullptr) {
        return;  // nothing to send, or a request is in flight
    }
    // The stale-request check counts from the post. A request the platform
    // refuses to start (no network, no URL) leaves the task waiting for the
    // next kick instead of in flight forever.
    char body[NETMAP_BODY_SIZE];
    netmap::sendTask(*task, taskPaths(*task).c_str(), body, VMNET_TASK_MESH_DATA,
                     [] { g_nDataRecvCallbackTime = NetMap_GetCurrenSystemTime(); });
}

/* Stores a file of the reply in the in-memory cache. */
void onStoredFile(void *, const char *path, const uint8_t *data, int32_t length)
{
    int32_t meshKey = 0;
    int32_t index = 0;
    if (NetMap_GetMeshIdBysubPath(path, &meshKey, &index) == 0) {
        NetMap_ControlMeshDataList(GPI_NET_PIECE, meshKey, index, length, data);
    }
}

/* Parses what the receive buffer holds; the caller holds the receive lock. */
void parseBuffer(char *buffer, int32_t *length, const std::string &requested, bool big, bool final)
{
    tagNETMAPPARSECTX ctx{};
    ctx.pszRoot = s_szRootA;
    ctx.pszRequested = requested.c_str();
    ctx.nFactor = big ? 1 : 0;
    ctx.bFinal = final ? 1 : 0;
    ctx.pfnSink = onStoredFile;
    while (NetMap_FlowParseEx(&ctx, buffer, length) == 0) {
    }
}

/* The path list of the request in flight (empty when none). */
std::string requestedPaths()
{
    Hold tasks(g_pNet_dbl_List);
    const tagNETMAPTASK *task = s_tasks.sent();
    return task != nullptr ? taskPaths(*task) : std::string();
}

/* Stops the request in flight on the loader's own account: its task is
 * queued again and the queue goes on once the stop is reported. */
void stopOwnRequest()
{
    {
        Hold tasks(g_pNet_dbl_List);
        s_bOwnStop = s_tasks.sent() != nullptr;
    }
    // The platform may report the stop at once: no lock is held here.
    GPI_NetStopRequest(VMNET_TASK_MESH_DATA, 0);
}

/* After a finished callback: a request in flight without any answer for
 * longer than kStaleSeconds is stopped and the queue restarted. The
 * platform's time-out normally ends such a request long before. */
void checkStaleRequest()
{
    {
        Hold tasks(g_pNet_dbl_List);
        if (s_tasks.empty()) {
            return;
        }
    }
    int32_t now = NetMap_GetCurrenSystemTime();
    const int32_t last = g_nDataRecvCallbackTime;
    if (now < last) {
        now += kSecondsPerDay;
    }
    if (now - last <= kStaleSeconds) {
        return;
    }
    stopOwnRequest();
    Hold tasks(g_pNet_dbl_List);
    sendFirstLocked();
}

/* The worker: one pass per post of the work semaphore. */
void *NetMap_ThreadFunc(void *)
{
    while (g_nNetMapExitThread == 0) {
        if (GPI_WaitForSemaphore(s_hNetMapWorkSem, -1) == 0 && g_nNetMapExitThread == 0) {
            continue;
        }
        if (g_nNetMapExitThread != 0) {
            break;
        }
        if (g_nIsNotifyCallback.exchange(0) != 0) {
            VMNET_NetRetNotifyCallback(VMNET_STATUS_SUCCESS, VMNET_TASK_MESH_UPDATED);
        }
        if (g_nReDwonlowd != 0 && g_nNetMapExitThread == 0) {
            NetMap_DownloadMapRect();
        }
        if (g_nReFlush != 0 && g_nNetMapExitThread == 0) {
            NetMap_ListenMeshDataList();
        }
        if (g_nNetMapTaskIsOver.exchange(0) != 0) {
            checkStaleRequest();
        }
    }
    GPI_TriggerSemaphore(s_hNetMapExitSem);
    return nullptr;
}

/* Reads the "NETMAP" section of the project configuration. */
void NetMap_GetProjectConfigData()
{
    g_szNetMapServerUrl[0] = '\0';
    g_nNetMapTimeout = 0;
    tagGetConfigData *section = nullptr;
    if (cfg_GetProjectConfigData(&section, "NETMAP") != 1 || section == nullptr) {
        return;
    }
    g_nNetMapTimeout = NETMAP_TIMEOUT_DEFAULT;
    for (int32_t i = 0; i < section->nCount; ++i) {
        const tagCfgEntry &entry = section->pstEntries[i];
        const std::string_view key = entry.szField[0] != '\0' ? entry.szField : entry.szName;
        if (key == "url") {
            const int32_t written =
                GsnprintfA(g_szNetMapServerUrl, NETMAP_URL_SIZE, "%s%s", entry.szValue, NETMAP_URL_SUFFIX);
            if (written < 0 || written >= NETMAP_URL_SIZE) {
                g_szNetMapServerUrl[0] = '\0';  // an address that does not fit is no address
            }
        } else if (key == "timeout") {
            const std::size_t digits = std::strlen(entry.szValue);
            const int32_t value = digits <= kTimeoutDigits ? Net_dbl_atol(entry.szValue) : 0;
            g_nNetMapTimeout = value >= 1 && value <= NETMAP_TIMEOUT_MAX ? value : NETMAP_TIMEOUT_DEFAULT;
        }
    }
    cfg_ReleaseConfigData(&section);
}

void createLock(GHANDLE &lock)
{
    if (lock == nullptr) {
        lock = GPI_CreateLock();
    }
}

void destroyLock(GHANDLE &lock)
{
    if (lock != nullptr) {
        GPI_DestroyLock(lock);
        lock = nullptr;
    }
}

}  // namespace

/* ---- Start and stop -------------------------------------------------------- */

int32_t NetMap_Init(void)
{
    NetMap_GetProjectConfigData();
    for (GHANDLE *lock : {&g_pNet_dbl_List, &g_pMeshID_List, &g_pMeshData_List, &g_pRecvCallback, &g_pBllCallback}) {
        createLock(*lock);
    }
    clearBuffers();
    net_traf_Start();
    g_nNetMapExitThread = 0;
    s_hNetMapWorkSem = GPI_CreateSemaphore();
    s_hNetMapExitSem = GPI_CreateSemaphore();
    s_hNetMapThread = GPI_CreateThread(NetMap_ThreadFunc, nullptr);
    g_bNetMapInitErr = 1;
    return 1;
}

int32_t NetMap_Uninit(void)
{
    clearViewRect();
    {
        Hold tasks(g_pNet_dbl_List);
        s_tasks.clear();
        // No download of description data is outstanding any more: the
        // next start checks and asks again.
        g_isGlobalInitTaskExit = 0;
        g_isDicInitTaskExit = 0;
        g_isAdcodeInitTaskExit = 0;
    }
    {
        Hold ids(g_pMeshID_List);
        s_meshIds.clear();
    }
    net_traf_Clear();
    net_BlockL_Clear();
    for (int32_t task = kFirstMapTask; task <= kLastMapTask; ++task) {
        GPI_NetStopRequest(task, 0);
    }
    if (s_hNetMapThread != nullptr) {
        g_nNetMapExitThread = 1;
        GPI_TriggerSemaphore(s_hNetMapWorkSem);
        GPI_WaitForSemaphore(s_hNetMapExitSem, -1);
        GPI_DestroyThread(s_hNetMapThread);
        s_hNetMapThread = nullptr;
    }
    GPI_DestroySemaphore(s_hNetMapWorkSem);
    GPI_DestroySemaphore(s_hNetMapExitSem);
    s_hNetMapWorkSem = nullptr;
    s_hNetMapExitSem = nullptr;
    g_nNetMapExitThread = 0;
    {
        Hold data(g_pMeshData_List);
        for (tagNETMAPMESHDATA &entry : s_meshData) {
            releaseMeshData(entry);
        }
        s_meshData.clear();
    }
    {
        Hold recv(g_pRecvCallback);
        clearBuffers();
    }
    net_traf_Stop();
    for (GHANDLE *lock : {&g_pNet_dbl_List, &g_pMeshID_List, &g_pMeshData_List, &g_pRecvCallback, &g_pBllCallback}) {
        destroyLock(*lock);
    }
    for (void **list : {reinterpret_cast<void **>(&g_pStuCallMeshIDBuff), reinterpret_cast<void **>(&g_pStuCallMeshID),
                        reinterpret_cast<void **>(&g_pStuTrafficCityTemp),
                        reinterpret_cast<void **>(&g_pStuTrafficCity)}) {
        std::free(*list);
        *list = nullptr;
    }
    g_npStuCallMeshIDBuffNum = g_npStuCallMeshIDNum = g_npStuTrafficCityfNumTemp = g_npStuTrafficCityfNum = 0;
    g_bNetMapInitErr = 0;
    return 1;
}

namespace {

/* Opens the online dictionaries over root + "chn/" with the names language
 * of the load information. 1 when ready. */
int32_t openDictionaries(const tagDBLOADINFO &load)
{
    tagDBLOADINFO dictionaries = load;
    GCHAR dir[sizeof kDictionaryDir];
    GstrcpyGAn(dir, static_cast<int32_t>(sizeof kDictionaryDir), kDictionaryDir);
    if (Gstrlcat(dictionaries.szPath, dir, GMAX_PATH) != 0) {
        return 0;
    }
    return netpoil_dict_Init(&dictionaries) == 1 ? 1 : 0;
}

}  // namespace

int32_t net_m2dl_Init(const tagDBLOADINFO *load)
{
    if (load == nullptr) {
        return 0;
    }
    // The online description data may not exist yet: the first mesh
    // request checks again and downloads what is missing.
    g_isGlobalInit = netdblpub_Init(load->szPath) == 0 ? 1 : 0;
    g_isDicInit = openDictionaries(*load);
    g_isAdcodeInit = 0;
    g_NetstLoadInfo = *load;
    NetMap_Init();
    Gstrlcpy(g_szPath, load->szPath, GMAX_PATH);
    Gwcstombs(s_szRootA, kRootSize, g_szPath);
    return 0;
}

int32_t net_m2dl_Uninit(void)
{
    // The worker decodes with the online readers and dictionaries: it is
    // stopped before they are closed.
    NetMap_Uninit();
    g_NetstLoadInfo = tagDBLOADINFO{};
    netdblpub_Uninit();
    netpoil_dict_UnInit();
    g_isGlobalInit = 0;
    g_isDicInit = 0;
    g_isAdcodeInit = 0;
    g_szPath[0] = 0;
    s_szRootA[0] = '\0';
    return 0;
}

int32_t net_m2dl_SetLangue(int32_t namesLanguage, int32_t secondLanguage)
{
    if (namesLanguage < 0 || namesLanguage > kMaxLanguage || secondLanguage < 0 || secondLanguage > kMaxLanguage) {
        return GD_ERR_FAILED;
    }
    if (g_NetstLoadInfo.alParam[0] == namesLanguage && g_NetstLoadInfo.alParam[1] == secondLanguage) {
        return 0;
    }
    // The worker reads the languages: a running loader is stopped first.
    const bool running = g_bNetMapInitErr == 1;
    if (running) {
        NetMap_Uninit();
    }
    g_NetstLoadInfo.alParam[0] = namesLanguage;
    g_NetstLoadInfo.alParam[1] = secondLanguage;
    if (running) {
        NetMap_Init();
    }
    return 0;
}

/* ---- Queue ------------------------------------------------------------------ */

int32_t NetMap_AddDownloadTask(const char *paths, void *user)
{
    if (paths == nullptr || paths[0] == '\0' || std::strlen(paths) >= NETMAP_PATHLIST_SIZE) {
        return GD_ERR_FAILED;
    }
    tagNETMAPTASK *task = s_tasks.add();
    if (task == nullptr) {
        return GD_ERR_FAILED;
    }
    task->pUser = user;
    GstrcpyGAn(task->szPaths, NETMAP_PATHLIST_SIZE, "");
    Gmbstowcs(task->szPaths, NETMAP_PATHLIST_SIZE, paths);
    return 0;
}

int32_t NetMap_DownloadTaskList(void)
{
    Hold tasks(g_pNet_dbl_List);
    sendFirstLocked();
    return 0;
}

int32_t NetMap_QueuePlan(tagNETMAPSUBMESHREQ *entries, int32_t count, const int32_t rect[4])
{
    if (entries != nullptr && count > 0 && rect != nullptr) {
        const int64_t cx = std::llabs(static_cast<int64_t>(rect[0]) + rect[2]) / 2;
        const int64_t cy = std::llabs(static_cast<int64_t>(rect[1]) + rect[3]) / 2;
        for (int32_t i = 0; i < count; ++i) {
            const int64_t d = std::llabs(entries[i].x - cx) + std::llabs(entries[i].y - cy);
            entries[i].nDistance = d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
        }
        // Adjacent swaps, only when strictly greater: equal distances keep
        // the order in which they were planned.
        for (int32_t pass = 0; pass < count; ++pass) {
            bool swapped = false;
            for (int32_t i = 0; i + 1 < count; ++i) {
                if (entries[i].nDistance > entries[i + 1].nDistance) {
                    const tagNETMAPSUBMESHREQ t = entries[i];
                    entries[i] = entries[i + 1];
                    entries[i + 1] = t;
                    swapped = true;
                }
            }
            if (!swapped) {
                break;
            }
        }
        // Each new task goes ahead of the older waiting ones: queue the
        // farthest batch first so that the nearest ends up in front.
        Hold tasks(g_pNet_dbl_List);
        const int32_t batches = (count + NETMAP_BATCH_SIZE - 1) / NETMAP_BATCH_SIZE;
        for (int32_t b = batches - 1; b >= 0; --b) {
            std::string list;
            for (int32_t i = b * NETMAP_BATCH_SIZE; i < count && i < (b + 1) * NETMAP_BATCH_SIZE; ++i) {
                const std::size_t length = strnlen(entries[i].szPath, NETMAP_PLAN_PATH_SIZE);
                if (length == 0 || length == NETMAP_PLAN_PATH_SIZE) {
                    continue;  // unterminated: not a path
                }
                if (!list.empty()) {
                    list += ',';
                }
                list.append(entries[i].szPath, length);
            }
            if (!list.empty()) {
                NetMap_AddDownloadTask(list.c_str(), nullptr);
            }
        }
    }
    return NetMap_DownloadTaskList();
}

/* ---- Planning ---------------------------------------------------------------- */

int32_t NetMap_ClearTask(void)
{
    stopOwnRequest();
    {
        Hold tasks(g_pNet_dbl_List);
        dropWaitingLocked();
    }
    Hold ids(g_pMeshID_List);
    s_meshIds.clear();
    return 0;
}

int32_t NetMap_DownloadMapRect(void)
{
    NetMap_ClearTask();
    {
        Hold data(g_pMeshData_List);
        if (s_meshData.size() >= kPruneEntries) {
            pruneReleasedLocked();
        }
    }
    g_nReDwonlowd = 0;
    const View view = currentView();
    const tagGRECT rect = rectOf(view.rect);
    tagGVAEOBJECTID keys[kMaxPlanMeshes] = {};
    const int32_t meshes = netdblpub_GetWorldMeshIIDArray(view.level, &rect, kMaxPlanMeshes, keys);
    if (meshes <= 0) {
        return NetMap_DownloadTaskList();
    }
    std::vector<tagNETMAPSUBMESHREQ> entries;
    try {
        entries.resize(static_cast<std::size_t>(std::min(meshes, kMaxPlanMeshes)) * kPlanEntriesPerMesh);
    } catch (const std::bad_alloc &) {
        return NetMap_DownloadTaskList();
    }
    int32_t n = 0;
    for (int32_t i = 0; i < meshes && i < kMaxPlanMeshes; ++i) {
        NetMap_AddMeshDataList(&n, view.sections, &keys[i], entries.data());
        if (g_nNetMapExitThread != 0) {
            return 0;
        }
    }
    return NetMap_QueuePlan(entries.data(), n, view.rect);
}

int32_t NetMap_AddMeshDataList(int32_t *n, uint32_t sectionMask, const tagGVAEOBJECTID *worldKey,
                               tagNETMAPSUBMESHREQ *entries)
{
    if (n == nullptr || worldKey == nullptr || entries == nullptr) {
        return GD_ERR_FAILED;
    }
    tagDBFILEOBJECT object;
    tagGVAEOBJECTID areaKey{};
    tagGVAEOBJECTID world{};
    int32_t meshKey = 0;
    GCHAR dir[GMAX_PATH];
    if (!meshFileObject(*worldKey, object) || netdblpub_GetAreaMeshIDByFileObjectID(&object, &areaKey) != 0 ||
        netdblpub_GetWorldMeshIDByAreaMeshID(&areaKey, &world) != 0 || !meshKeyOf(object, meshKey) ||
        netdblpub_GetFileDirByFileObjectID(&object, dir) != 0) {
        return GD_ERR_FAILED;
    }
    // Slots of the mesh and the file name index of each: the sub-meshes, the
    // names file, and for level-4 meshes the extended names file.
    const int32_t language = g_NetstLoadInfo.alParam[0] >= 0 && g_NetstLoadInfo.alParam[0] <= kMaxLanguage
                                 ? g_NetstLoadInfo.alParam[0]
                                 : 0;
    struct Planned {
        int32_t slot;
        int32_t file;
    };
    Planned planned[NETMAP_SUBMESH_COUNT + 2];
    int32_t count = 0;
    for (int32_t i = 0; i < NETMAP_SUBMESH_COUNT; ++i) {
        planned[count++] = {i, i};
    }
    planned[count++] = {NETMAP_SLOT_NAMES, language + kNamesFileBase};
    if (world.u8LayerID == kNamesExLevel) {
        planned[count++] = {NETMAP_SLOT_NAMES_EX, language + kNamesExFileBase};
    }

    // A known mesh: request what it still lacks.
    int32_t states[NETMAP_SUBFILE_COUNT];
    bool known = false;
    {
        Hold data(g_pMeshData_List);
        if (const tagNETMAPMESHDATA *entry = findEntryLocked(meshKey)) {
            known = true;
            for (int32_t i = 0; i < NETMAP_SUBFILE_COUNT; ++i) {
                states[i] = entry->astSub[i].nState;
            }
        }
    }
    GCHAR path[GMAX_PATH];
    if (known) {
        for (int32_t i = 0; i < count; ++i) {
            if (states[planned[i].slot] == NETMAP_SLOT_NODATA &&
                netmap_GetFileName(dir, planned[i].file, path) == 0) {
                NetMap_AddSubMeshID(planned[i].slot, path, &object, entries, n);
            }
        }
        return 0;
    }

    // A new mesh: what earlier runs left on disk is taken as it is.
    std::list<tagNETMAPMESHDATA> fresh;
    try {
        fresh.emplace_back();
    } catch (const std::bad_alloc &) {
        return GD_ERR_FAILED;
    }
    tagNETMAPMESHDATA &entry = fresh.front();
    entry = tagNETMAPMESHDATA{};
    entry.unSections = sectionMask;
    entry.nMeshKey = meshKey;
    entry.stWorldKey = world;
    bool anyData = false;
    for (int32_t i = 0; i < count; ++i) {
        if (netmap_GetFileName(dir, planned[i].file, path) != 0) {
            continue;
        }
        tagNETMAPSUBFILE &slot = entry.astSub[planned[i].slot];
        if (netmap_ReadDataFromFile(path, &slot, 1) == GD_ERR_FAILED) {
            NetMap_AddSubMeshID(planned[i].slot, path, &object, entries, n);
        } else {
            anyData = anyData || slot.nState == NETMAP_SLOT_DATA;
        }
    }
    entry.bRefresh = anyData ? 1 : 0;
    {
        Hold data(g_pMeshData_List);
        s_meshData.splice(s_meshData.end(), fresh);
    }
    if (anyData) {
        g_nReFlush = 1;
        GPI_TriggerSemaphore(s_hNetMapWorkSem);
    }
    return 0;
}

int32_t NetMap_AddSubMeshID(int32_t index, const GCHAR *path, const tagDBFILEOBJECT *object,
                            tagNETMAPSUBMESHREQ *entries, int32_t *n)
{
    int32_t meshKey = 0;
    if (path == nullptr || object == nullptr || entries == nullptr || n == nullptr || index < 0 ||
        index >= NETMAP_SUBFILE_COUNT || !meshKeyOf(*object, meshKey)) {
        return GD_ERR_FAILED;
    }
    // The path relative to the root must fit a plan entry.
    char full[kRootSize];
    Gwcstombs(full, kRootSize, path);
    const std::size_t rootLength = std::strlen(s_szRootA);
    if (rootLength == 0 || std::strncmp(full, s_szRootA, rootLength) != 0) {
        return GD_ERR_FAILED;
    }
    const char *relative = full + rootLength;
    const std::size_t length = std::strlen(relative);
    if (length == 0 || length >= NETMAP_PLAN_PATH_SIZE) {
        return GD_ERR_FAILED;
    }
    {
        Hold ids(g_pMeshID_List);
        tagNETMAPMESHID *known = nullptr;
        for (tagNETMAPMESHID &id : s_meshIds) {
            if (id.nMeshKey == meshKey) {
                known = &id;
                break;
            }
        }
        if (known != nullptr && known->aucState[index] != NETMAP_SUB_NONE) {
            return GD_ERR_FAILED;  // requested, arrived or failed already
        }
        if (known == nullptr) {
            try {
                known = &s_meshIds.emplace_back();
            } catch (const std::bad_alloc &) {
                return GD_ERR_FAILED;
            }
            *known = tagNETMAPMESHID{};
            known->nMeshKey = meshKey;
        }
        known->aucState[index] = NETMAP_SUB_REQUESTED;
    }
    tagNETMAPSUBMESHREQ &entry = entries[*n];
    entry = tagNETMAPSUBMESHREQ{};
    std::memcpy(entry.szPath, relative, length + 1);
    tagGPOINT centre{};
    if (index < NETMAP_SUBMESH_COUNT &&
        netdblpub_GetMeshIDCenterPoint(object, kSubMeshRows, kSubMeshCols, index + 1, &centre) == 0) {
        entry.x = centre.x;
        entry.y = centre.y;
    } else {
        entry.x = kNamesCentreX;
        entry.y = kNamesCentreY;
    }
    ++*n;
    return 0;
}

/* ---- Assembly and hand-over --------------------------------------------------- */

int32_t NetMap_ListenMeshDataList(void)
{
    g_nReFlush = 0;
    std::vector<int32_t> refreshed;
    {
        Hold data(g_pMeshData_List);
        try {
            for (const tagNETMAPMESHDATA &entry : s_meshData) {
                if (entry.bRefresh == 1) {
                    refreshed.push_back(entry.nMeshKey);
                }
            }
        } catch (const std::bad_alloc &) {
            g_nReFlush = 1;  // the next pass tries again
            return 0;
        }
    }
    bool appended = false;
    bool succeeded = false;
    for (const int32_t meshKey : refreshed) {
        if (g_nNetMapExitThread != 0) {
            break;
        }
        // Copies of the slots with data: decoding runs without the lock.
        tagNETMAPSUBFILE slots[NETMAP_SUBFILE_COUNT] = {};
        uint32_t sections = 0;
        tagGVAEOBJECTID world{};
        bool gap = false;
        bool copied = true;
        {
            Hold data(g_pMeshData_List);
            tagNETMAPMESHDATA *entry = findEntryLocked(meshKey);
            if (entry == nullptr || entry->bRefresh != 1) {
                continue;
            }
            g_nReFlush = 1;
            GPI_TriggerSemaphore(s_hNetMapWorkSem);
            entry->bRefresh = 0;
            sections = entry->unSections;
            world = entry->stWorldKey;
            for (int32_t i = 0; i < NETMAP_SUBFILE_COUNT; ++i) {
                const tagNETMAPSUBFILE &sub = entry->astSub[i];
                gap = gap || (i < NETMAP_SUBMESH_COUNT && sub.nState == NETMAP_SLOT_NODATA);
                if (sub.nState != NETMAP_SLOT_DATA || sub.pData == nullptr || sub.nLength <= 0) {
                    continue;
                }
                auto *copy = static_cast<uint8_t *>(VMNet_malloc(static_cast<std::size_t>(sub.nLength)));
                if (copy == nullptr) {
                    copied = false;
                    break;
                }
                std::memcpy(copy, sub.pData, static_cast<std::size_t>(sub.nLength));
                slots[i] = {NETMAP_SLOT_DATA, sub.nLength, copy};
            }
        }
        tagGMESHDATA record{};
        tagNETMAPDECODE decode{};
        bool ok = copied && meshFileObject(world, decode.stObject);
        if (ok) {
            decode.unSections = sections;
            decode.lCoordType = g_NetMapCoordTYpe;
            decode.lPointMode = decode.stObject.stKey.u8LayerID == 2 ? kPointModeLevel2 : kPointModeOther;
            decode.alLanguage[0] = g_NetstLoadInfo.alParam[0];
            decode.alLanguage[1] = g_NetstLoadInfo.alParam[1];
            ok = netmap_GetMeshDataFromMem(slots, &record, &decode) == 0;
        }
        for (tagNETMAPSUBFILE &slot : slots) {
            VMNet_free(slot.pData);
        }
        if (ok) {
            if (gap) {
                record.unSource = kRecordIncomplete;
            }
            record.stKey = world;
            Hold data(g_pMeshData_List);
            tagNETMAPMESHDATA *entry = findEntryLocked(meshKey);
            if (entry == nullptr) {
                netmap_FreeMeshData(&record);  // removed meanwhile
            } else {
                // The record handed out last (read slot) stays untouched.
                const int32_t write = entry->nReadSlot == 1 ? 0 : 1;
                netmap_FreeMeshData(&entry->astRecord[write]);
                entry->astRecord[write] = record;
                entry->nWriteSlot = write;
                entry->bReady = 1;
            }
        }
        // A failed decode is still announced after an earlier success of the
        // same pass: the map view asks again and keeps what it has.
        if (ok || succeeded) {
            appendUpdatedMesh(world);
            appended = true;
        }
        succeeded = succeeded || ok;
    }
    if (appended) {
        VMNET_NetRetNotifyCallback(VMNET_STATUS_SUCCESS, VMNET_TASK_MESH_UPDATED);
    }
    return 0;
}

int32_t NetMap_GetMeshDataFromDataList(const tagGVAEOBJECTID *worldKey, tagGMESHDATA *record)
{
    int32_t meshKey = 0;
    if (worldKey == nullptr || record == nullptr || !meshKeyOf(*worldKey, meshKey)) {
        return GD_ERR_FAILED;
    }
    Hold data(g_pMeshData_List);
    tagNETMAPMESHDATA *entry = findEntryLocked(meshKey);
    if (entry == nullptr || entry->bReady != 1) {
        return GD_ERR_FAILED;
    }
    if (entry->nWriteSlot != entry->nReadSlot) {
        // The record handed out before is freed once it was handed back.
        if (entry->bReleased == 1) {
            netmap_FreeMeshData(&entry->astRecord[entry->nReadSlot]);
            entry->astRecord[entry->nReadSlot] = tagGMESHDATA{};
        }
        entry->bReleased = 0;
        entry->nReadSlot = entry->nWriteSlot;
    }
    entry->bReleased = 0;
    *record = entry->astRecord[entry->nReadSlot];
    return 0;
}

int32_t NetMap_IsDeleteMeshData(const tagGMESHDATA *record)
{
    int32_t meshKey = 0;
    if (record == nullptr || !meshKeyOf(record->stKey, meshKey)) {
        return 0;
    }
    Hold data(g_pMeshData_List);
    if (tagNETMAPMESHDATA *entry = findEntryLocked(meshKey)) {
        entry->bReleased = 1;
    }
    return 0;
}

/* ---- Description data and mesh requests ---------------------------------------- */

namespace {

/* The check of one group of description files, under the receive lock: while
 * ready is 0, missing() tells which files are still needed (null when all are
 * readable, which sets ready) and their download is queued once. Returns
 * ready. */
template <typename Missing>
int32_t readyOrQueued(int32_t &ready, std::atomic<int32_t> &outstanding, Missing &&missing)
{
    Hold recv(g_pRecvCallback);
    if (ready == 0) {
        if (const char *paths = missing()) {
            queueOnce(outstanding, paths);
        } else {
            ready = 1;
        }
    }
    return ready;
}

}  // namespace

int32_t NetMap_GlobalInitErr(void)
{
    return readyOrQueued(g_isGlobalInit, g_isGlobalInitTaskExit,
                         []() -> const char * { return netdblpub_Init(g_szPath) == 0 ? nullptr : kGlobalFiles; });
}

int32_t NetMap_DicInitErr(void)
{
    return readyOrQueued(g_isDicInit, g_isDicInitTaskExit, []() -> const char * {
        tagDBLOADINFO load = g_NetstLoadInfo;
        Gstrlcpy(load.szPath, g_szPath, GMAX_PATH);
        return openDictionaries(load) == 1 ? nullptr : kDictionaryFiles;
    });
}

int32_t NetMap_AdcodeInitErr(void)
{
    char missing[NETMAP_PATHLIST_SIZE] = {};
    return readyOrQueued(g_isAdcodeInit, g_isAdcodeInitTaskExit, [&]() -> const char * {
        NetMap_IsFileExit(s_szRootA, kAdcodeFile, missing, NETMAP_PATHLIST_SIZE);
        NetMap_IsFileExit(s_szRootA, kMapConfigFile, missing, NETMAP_PATHLIST_SIZE);
        return missing[0] == '\0' ? nullptr : missing;
    });
}

int32_t net_m2dl_GetMeshData(const tagGMESHREQUEST *request, int32_t coordType, tagGMESHDATA *record)
{
    if (request == nullptr || record == nullptr || g_bNetMapInitErr == 0) {
        return GD_ERR_FAILED;
    }
    if (g_isGlobalInit == 0) {
        NetMap_GlobalInitErr();
    }
    if (g_isDicInit == 0) {
        NetMap_DicInitErr();
    }
    if (g_isAdcodeInit == 0) {
        NetMap_AdcodeInitErr();
    }
    NetMap_DownloadTaskList();
    g_NetMapCoordTYpe = coordType;
    if (g_isGlobalInit == 0 || g_isDicInit == 0 || g_isAdcodeInit == 0) {
        return 0;
    }
    const uint8_t level = request->stKey.u8LayerID;
    const View view = currentView();
    if (level != view.level) {
        // The map view redraws the meshes of the level it leaves.
        const tagGRECT rect = rectOf(view.rect);
        tagGVAEOBJECTID keys[kMaxPlanMeshes] = {};
        const int32_t count = netdblpub_GetWorldMeshIIDArray(view.level, &rect, kMaxPlanMeshes, keys);
        for (int32_t i = 0; i < count && i < kMaxPlanMeshes; ++i) {
            appendUpdatedMesh(keys[i]);
        }
        g_nIsNotifyCallback = 1;
        GPI_TriggerSemaphore(s_hNetMapWorkSem);
    }
    // The same view (rectangle and level) plans nothing new; a new one is
    // planned by the worker.
    const bool sameView = level == view.level && std::memcmp(request->alRect, view.rect, sizeof view.rect) == 0;
    if (!sameView) {
        std::lock_guard<std::mutex> lock(s_viewMutex);
        std::memcpy(s_stNetMapRect, request->alRect, sizeof s_stNetMapRect);
        s_nNetMapReqValue = request->unSections;
        g_u8LayerID = level;
    }
    tagGMESHDATA found{};
    const bool hit = NetMap_GetMeshDataFromDataList(&request->stKey, &found) == 0;
    if (!sameView) {
        g_nReDwonlowd = 1;
        GPI_TriggerSemaphore(s_hNetMapWorkSem);
    }
    if (hit) {
        *record = found;
    } else {
        // Still on its way: the 2D loader asks again on its next pass.
        std::memset(record, 0, sizeof *record);
        record->unSource = kRecordIncomplete;
        record->stKey = request->stKey;
    }
    return 0;
}

int32_t net_m2dl_Free(tagGMESHDATA *record)
{
    if (record == nullptr) {
        return 0;
    }
    NetMap_IsDeleteMeshData(record);
    std::memset(record, 0, sizeof *record);
    return 0;
}

/* ---- Replies ---------------------------------------------------------------- */

void Mesh_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    if (task == VMNET_TASK_MESH_DATA) {
        NetMap_Mesh_DataRecvCallbackFunc(data, length, status, task);
    } else if (task == VMNET_TASK_MESH_TRAFFIC) {
        net_traf_DataRecvCallbackFunc(data, length, status, task);
    } else if (task == VMNET_TASK_MESH_3D) {
        net_BlockL_DataRecvCallbackFunc(data, length, status, task);
    }
    // Other ids are ignored.
}

void NetMap_Mesh_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId)
{
    if (g_bNetMapInitErr == 0) {
        return;
    }
    Hold recv(g_pRecvCallback);
    g_nDataRecvCallbackTime = NetMap_GetCurrenSystemTime();
    const auto task = static_cast<enum_vmnet_task>(taskId);
    const bool big = g_isAdcodeInitTaskExit != 0;
    char *buffer = big ? g_szParseBigBuff : g_szParseBuff;
    int32_t &used = big ? g_iParseBigBuffLen : g_iParseBuffLen;
    const int32_t capacity = big ? NETMAP_PARSE_BIGBUFF_SIZE : NETMAP_PARSE_BUFF_SIZE;

    if (status == GPI_NET_PIECE) {
        // A piece that does not fit fails the request at its end.
        if (netmap::appendPiece(std::span<char>(buffer, static_cast<std::size_t>(capacity)), used, s_bOverflow, data,
                                length)) {
            parseBuffer(buffer, &used, requestedPaths(), big, false);
        }
    } else {
        int32_t outcome = status;
        if (status == GPI_NET_FINISHED) {
            if (s_bOverflow) {
                outcome = GPI_NET_FAILED;
            } else {
                // The reply is whole: records whose end marker was taken for
                // part of a payload are settled now.
                parseBuffer(buffer, &used, requestedPaths(), big, true);
            }
        }
        netmap::reportEnd(outcome, task);
        clearBuffers();
        ++s_nNetMapCallbackCount;
        Hold tasks(g_pNet_dbl_List);
        if (const tagNETMAPTASK *sent = s_tasks.sent()) {
            const std::string paths = taskPaths(*sent);
            s_tasks.popFront();
            if (outcome == GPI_NET_FINISHED) {
                NetMap_ContrlInitErrByTaskPath(paths.c_str());
                NetMap_ContrlMeshIDByTaskPath(paths.c_str(), GPI_NET_FINISHED);
            } else {
                // Only the files that did not arrive are asked for again,
                // ahead of the tasks still waiting.
                char missing[NETMAP_PATHLIST_SIZE] = {};
                NetMap_GetFailedTaskFileName(s_szRootA, paths.c_str(), missing, NETMAP_PATHLIST_SIZE);
                netmap::forEachPath(paths, [&](const std::string &one) {
                    const bool arrived = NetMap_PathInList(one.c_str(), missing) == 0;
                    NetMap_ContrlMeshIDByTaskPath(one.c_str(), arrived ? GPI_NET_FINISHED : outcome);
                });
                if (missing[0] == '\0' || NetMap_AddDownloadTask(missing, nullptr) != 0) {
                    // Nothing of it is asked for again: a download of
                    // description data is no longer outstanding.
                    NetMap_ContrlInitErrByTaskPath(paths.c_str());
                }
            }
            if (s_tasks.empty()) {
                Hold ids(g_pMeshID_List);
                s_meshIds.clear();
            }
            const bool ownStop = s_bOwnStop.exchange(false);
            if (outcome != GPI_NET_STOPPED || ownStop) {
                sendFirstLocked();
            }
        }
    }
    g_nNetMapTaskIsOver = 1;
    GPI_TriggerSemaphore(s_hNetMapWorkSem);
}

int32_t NetMap_ContrlMeshIDByTaskPath(const char *paths, int32_t status)
{
    if (paths == nullptr) {
        return 0;
    }
    Hold ids(g_pMeshID_List);
    netmap::forEachPath(paths, [&](const std::string &one) {
        int32_t meshKey = 0;
        int32_t index = 0;
        if (NetMap_GetMeshIdBysubPath(one.c_str(), &meshKey, &index) != 0 || index < 0 ||
            index >= NETMAP_SUBFILE_COUNT) {
            return;
        }
        for (auto it = s_meshIds.begin(); it != s_meshIds.end(); ++it) {
            if (it->nMeshKey != meshKey) {
                continue;
            }
            it->aucState[index] = status == GPI_NET_FINISHED ? NETMAP_SUB_ARRIVED : NETMAP_SUB_FAILED;
            bool open = false;
            for (uint8_t state : it->aucState) {
                open = open || state == NETMAP_SUB_REQUESTED || state == NETMAP_SUB_FAILED;
            }
            if (!open) {
                s_meshIds.erase(it);
            }
            break;
        }
    });
    return 0;
}

int32_t NetMap_ContrlInitErrByTaskPath(const char *paths)
{
    if (paths == nullptr) {
        return 0;
    }
    const std::string_view p(paths);
    const auto has = [&](std::string_view name) { return p.find(name) != std::string_view::npos; };
    if (has("dicchn.dat") || has("diceng.dat")) {
        g_isDicInitTaskExit = 0;
    }
    if (has("global.dat") || has("dbconfig.dat") || has("dbinfo.dat")) {
        g_isGlobalInitTaskExit = 0;
    }
    if (has("adcode.dat") || has("mapconfig.dat")) {
        g_isAdcodeInitTaskExit = 0;
    }
    return 0;
}

int32_t NetMap_ControlMeshDataList(int32_t kind, int32_t meshKey, int32_t index, int32_t length,
                                   const uint8_t *data)
{
    if (kind != GPI_NET_PIECE || index < 0 || index >= NETMAP_SUBFILE_COUNT) {
        return 0;
    }
    bool refresh = false;
    {
        Hold lock(g_pMeshData_List);
        for (tagNETMAPMESHDATA &entry : s_meshData) {
            if (entry.nMeshKey != meshKey) {
                continue;
            }
            tagNETMAPSUBFILE &slot = entry.astSub[index];
            VMNet_free(slot.pData);
            slot = tagNETMAPSUBFILE{};
            if (length > 0 && data != nullptr) {
                auto *copy = static_cast<uint8_t *>(VMNet_malloc(static_cast<std::size_t>(length)));
                if (copy != nullptr) {
                    std::memcpy(copy, data, static_cast<std::size_t>(length));
                    slot.pData = copy;
                    slot.nLength = length;
                    slot.nState = length <= NETMAP_FILE_HEAD_SIZE ? NETMAP_SLOT_EMPTY : NETMAP_SLOT_DATA;
                    if (slot.nState == NETMAP_SLOT_DATA) {
                        entry.bRefresh = 1;
                        refresh = true;
                    }
                }
            }
            break;
        }
    }
    if (refresh) {
        g_nReFlush = 1;
        GPI_TriggerSemaphore(s_hNetMapWorkSem);
    }
    return 0;
}

int32_t NetMap_GetMeshIdBysubPath(const char *path, int32_t *meshKey, int32_t *index)
{
    if (path == nullptr || meshKey == nullptr || index == nullptr || std::strlen(path) >= GMAX_PATH) {
        return GD_ERR_FAILED;
    }
    int32_t level = 0;
    std::string_view mesh;
    int32_t file = -1;
    bool first = true;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (!first && !part.empty()) {
            for (int32_t l = 1; l <= 4; ++l) {
                const char name[] = {'m', 'a', 'p', static_cast<char>('0' + l), '\0'};
                if (part.find(name) != std::string_view::npos) {
                    level = l;
                }
            }
            if (part.find_first_not_of("0123456789") == std::string_view::npos) {
                mesh = part;
            }
            if (part.find(".dat") != std::string_view::npos) {
                if (part == "mapchn.dat" || part == "mapeng.dat") {
                    file = NETMAP_SLOT_NAMES;
                } else if (part == "mapchnex.dat" || part == "mapengex.dat") {
                    file = NETMAP_SLOT_NAMES_EX;
                } else {
                    file = Net_dbl_atol(std::string(part).c_str());
                }
            }
        }
        first = false;
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    // Level and mesh number as one decimal number: at most 1 + 9 digits.
    if (level == 0 || mesh.empty() || mesh.size() > 8 || file < 0) {
        return GD_ERR_FAILED;
    }
    char digits[24];
    std::snprintf(digits, sizeof digits, "%d%.*s", static_cast<int>(level), static_cast<int>(mesh.size()), mesh.data());
    *meshKey = Net_dbl_atol(digits);
    *index = file;
    return 0;
}

int32_t NetMap_AddTrafficCity(int32_t city)
{
    Hold lock(g_pBllCallback);
    const auto count = static_cast<std::size_t>(g_npStuTrafficCityfNumTemp);
    auto *grown = static_cast<int32_t *>(std::realloc(g_pStuTrafficCityTemp, (count + 1) * sizeof(int32_t)));
    if (grown == nullptr) {
        return GD_ERR_FAILED;
    }
    grown[count] = city;
    g_pStuTrafficCityTemp = grown;
    ++g_npStuTrafficCityfNumTemp;
    return 0;
}

int32_t netmap_ReadDataFromFile(const GCHAR *path, tagNETMAPSUBFILE *slot, int32_t mode)
{
    constexpr int32_t kEmptyFile = 3;
    if (path == nullptr || slot == nullptr) {
        return GD_ERR_FAILED;
    }
    slot->nState = NETMAP_SLOT_NODATA;
    const GCHAR readMode[] = {'r', 'b', 0};
    GPI_FILE file = GPI_FileOpen(path, readMode);
    if (file == nullptr) {
        return GD_ERR_FAILED;
    }
    const int32_t size = GPI_FileLength(file);
    int32_t result = GD_ERR_FAILED;
    if (mode == 1) {
        VMNet_free(slot->pData);
        slot->pData = nullptr;
        slot->nLength = 0;
        auto *data = size > 0 ? static_cast<uint8_t *>(VMNet_malloc(static_cast<std::size_t>(size))) : nullptr;
        if (data != nullptr && GPI_FileRead(data, size, file) == 1) {
            slot->pData = data;
            slot->nLength = size;
            const bool full = size > NETMAP_FILE_HEAD_SIZE;
            slot->nState = full ? NETMAP_SLOT_DATA : NETMAP_SLOT_EMPTY;
            result = full ? 0 : kEmptyFile;
        } else {
            VMNet_free(data);
        }
    }
    GPI_FileClose(file);
    return result;
}

int32_t NetMap_GetCurrenSystemTime(void)
{
    tagGDATETIME now{};
    Glocaltime(&now);
    return (now.time.hour * 60 + now.time.minute) * 60 + now.time.second;
}

/* ---- Map view --------------------------------------------------------------- */

int32_t VMNET_NetMapLoad_GetData(void **out, int32_t *count, int32_t type)
{
    if (out == nullptr || count == nullptr || (type != 1 && type != 2)) {
        return 0;
    }
    Hold lock(g_pBllCallback);
    // Frees the list handed out before and hands out the pending one.
    const auto handOver = [&](auto *&held, int32_t &heldCount, auto *&pending, int32_t &pendingCount) {
        std::free(held);
        held = pending;
        heldCount = pendingCount;
        pending = nullptr;
        pendingCount = 0;
        if (held == nullptr) {
            heldCount = 0;
            return 0;
        }
        *out = held;
        *count = heldCount;
        return 1;
    };
    return type == 1 ? handOver(g_pStuCallMeshID, g_npStuCallMeshIDNum, g_pStuCallMeshIDBuff, g_npStuCallMeshIDBuffNum)
                     : handOver(g_pStuTrafficCity, g_npStuTrafficCityfNum, g_pStuTrafficCityTemp,
                                g_npStuTrafficCityfNumTemp);
}

int32_t VMNET_NetMapLoad_RemoveMapData(void)
{
    // The platform may report the stop at once: no lock is held here.
    s_bOwnStop = false;
    GPI_NetStopRequest(VMNET_TASK_MESH_DATA, 0);
    clearViewRect();
    {
        Hold tasks(g_pNet_dbl_List);
        dropWaitingLocked();
    }
    {
        Hold ids(g_pMeshID_List);
        s_meshIds.clear();
    }
    {
        Hold data(g_pMeshData_List);
        pruneReleasedLocked();
    }
    {
        Hold recv(g_pRecvCallback);
        for (const char *folder : {"chn", "overall"}) {
            char full[NETMAP_FULLPATH_SIZE];
            const int32_t written = GsnprintfA(full, NETMAP_FULLPATH_SIZE, "%s%s", s_szRootA, folder);
            if (s_szRootA[0] != '\0' && written > 0 && written < NETMAP_FULLPATH_SIZE) {
                GCHAR wide[GMAX_PATH];
                GstrcpyGAn(wide, GMAX_PATH, full);
                GPI_DeleteDirectory(wide);
            }
        }
    }
    return 1;
}
