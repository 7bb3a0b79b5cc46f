/*
 * The online map-data loader: task queue, the one request in flight, the
 * receive callback that stores reply records as cache files, the register of
 * requested sub-files, the in-memory mesh cache and the worker thread that
 * reports to the business layer. See netmap_loader.h.
 */
#include "Engine/data/netmap_loader.h"
#include "Engine/data/netmap_traffic.h"
#include "Engine/data/netmap_hold.h"
#include "Engine/data/netpoil_dict.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <string>
#include <string_view>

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

using netmap::Hold;

}  // namespace

/* ---- Module state ---------------------------------------------------------- */

char g_szNetMapServerUrl[NETMAP_URL_SIZE];
int32_t g_nNetMapTimeout;
GCHAR g_szPath[GMAX_PATH];
tagDBLOADINFO g_NetstLoadInfo;
int32_t g_NetMapCoordTYpe;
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

int32_t s_stNetMapRect[4];
int32_t s_nNetMapCallbackCount;
GHANDLE s_hNetMapWorkSem;
GHANDLE s_hNetMapExitSem;
GHANDLE s_hNetMapThread;

/* The queues. Each is guarded by its lock (task lock, mesh-ID lock, mesh-data
 * lock). */
std::list<tagNETMAPTASK> s_tasks;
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
    std::memset(g_szParseBuff, 0, static_cast<std::size_t>(g_iParseBuffLen));
    std::memset(g_szParseBigBuff, 0, static_cast<std::size_t>(g_iParseBigBuffLen));
    g_iParseBuffLen = 0;
    g_iParseBigBuffLen = 0;
    s_bOverflow = false;
}

/* A task's path list as single-byte text. */
std::string taskPaths(const tagNETMAPTASK &task)
{
    char text[NETMAP_PATHLIST_SIZE * 2];
    Gwcstombs(text, static_cast<int32_t>(sizeof text), task.szPaths);
    return text;
}

/* Frees what an in-memory mesh owns: the sub-file copies and the buffers of
 * both records. */
void releaseMeshData(tagNETMAPMESHDATA &entry)
{
    for (tagNETMAPSUBFILE &sub : entry.astSub) {
        VMNet_free(sub.pData);
        sub = tagNETMAPSUBFILE{};
    }
    for (tagGMESHDATA &record : entry.astRecord) {
        VMNet_free(record.pBlock);
        record = tagGMESHDATA{};
    }
}

/* Calls each comma-separated entry of list. */
template <typename F>
void forEachPath(std::string_view list, F &&f)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view one = list.substr(0, comma);
        if (!one.empty()) {
            f(std::string(one));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
}

/* Sends the first task when it waits; the caller holds the task lock. */
void sendFirstLocked()
{
    if (s_tasks.empty()) {
        return;
    }
    tagNETMAPTASK &task = s_tasks.front();
    if (task.nState != NETMAP_TASK_WAITING) {
        return;  // a request is in flight
    }
    const std::string paths = taskPaths(task);
    tagNETMAPREQPARAM param{};
    GstrcpyA(param.type, NETMAP_REQ_TYPE);
    GstrcpyA(param.dataver, NETMAP_REQ_DATAVER);
    param.pszReqData = paths.c_str();
    char body[NETMAP_BODY_SIZE];
    int32_t length = 0;
    if (NetMap_ReqComStr(&param, body, static_cast<int32_t>(sizeof body), &length) == 0) {
        return;
    }
    task.nTaskId = VMNET_TASK_MESH_DATA;
    g_nDataRecvCallbackTime = NetMap_GetCurrenSystemTime();
    // A request the platform refuses to start (no network, no URL) leaves the
    // task waiting for the next kick instead of in flight forever.
    if (GPI_NetHttpRequestPOST(g_szNetMapServerUrl, body, length, g_nNetMapTimeout, VMNET_TASK_MESH_DATA,
                               nullptr) == 1) {
        task.nState = NETMAP_TASK_SENT;
    }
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
    if (s_tasks.empty() || s_tasks.front().nState != NETMAP_TASK_SENT) {
        return {};
    }
    return taskPaths(s_tasks.front());
}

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
        // A finished request needs nothing more here: a request that never
        // answers ends with the platform's time-out.
        g_nNetMapTaskIsOver = 0;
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
    std::memset(s_stNetMapRect, 0, sizeof s_stNetMapRect);
    {
        Hold tasks(g_pNet_dbl_List);
        s_tasks.clear();
    }
    {
        Hold ids(g_pMeshID_List);
        s_meshIds.clear();
    }
    net_traf_Clear();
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

int32_t net_m2dl_Init(const tagDBLOADINFO *load)
{
    if (load == nullptr) {
        return 0;
    }
    g_isGlobalInit = 0;
    // The online dictionaries live under root + "chn/".
    tagDBLOADINFO dictionaries = *load;
    const GCHAR chn[] = {'c', 'h', 'n', '/', 0};
    g_isDicInit = Gstrlcat(dictionaries.szPath, chn, GMAX_PATH) == 0 ? netpoil_dict_Init(&dictionaries) : 0;
    g_NetstLoadInfo = *load;
    NetMap_Init();
    Gstrlcpy(g_szPath, load->szPath, GMAX_PATH);
    Gwcstombs(s_szRootA, kRootSize, g_szPath);
    return 0;
}

int32_t net_m2dl_Uninit(void)
{
    g_NetstLoadInfo = tagDBLOADINFO{};
    netpoil_dict_UnInit();
    g_isDicInit = 0;
    NetMap_Uninit();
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
    g_NetstLoadInfo.alParam[0] = namesLanguage;
    g_NetstLoadInfo.alParam[1] = secondLanguage;
    if (g_bNetMapInitErr == 1) {
        NetMap_Uninit();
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
    try {
        tagNETMAPTASK &task = netmap::queueBehindSent(s_tasks, &tagNETMAPTASK::nState);
        task.nTaskId = static_cast<int32_t>(s_tasks.size());
        task.nState = NETMAP_TASK_WAITING;
        task.pUser = user;
        GstrcpyGAn(task.szPaths, NETMAP_PATHLIST_SIZE, "");
        Gmbstowcs(task.szPaths, NETMAP_PATHLIST_SIZE, paths);
        return 0;
    } catch (const std::bad_alloc &) {
        return GD_ERR_FAILED;
    }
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

/* ---- Replies ---------------------------------------------------------------- */

void Mesh_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    if (task == VMNET_TASK_MESH_DATA) {
        NetMap_Mesh_DataRecvCallbackFunc(data, length, status, task);
    } else if (task == VMNET_TASK_MESH_TRAFFIC) {
        net_traf_DataRecvCallbackFunc(data, length, status, task);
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
        if (data != nullptr && length > 0 && !s_bOverflow) {
            if (length > capacity - used) {
                // No complete record fits: the request fails at its end.
                s_bOverflow = true;
            } else {
                std::memcpy(buffer + used, data, static_cast<std::size_t>(length));
                used += length;
                parseBuffer(buffer, &used, requestedPaths(), big, false);
            }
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
        switch (outcome) {
            case GPI_NET_TIMEOUT:
                VMNET_NetRetNotifyCallback(VMNET_STATUS_TIMEOUT, task);
                break;
            case GPI_NET_STOPPED:
                VMNET_NetRetNotifyCallback(VMNET_STATUS_STOPPED, task);
                break;
            case GPI_NET_FAILED:
                VMNET_NetRetNotifyCallback(VMNET_STATUS_FAILED, task);
                break;
            default:
                break;
        }
        clearBuffers();
        ++s_nNetMapCallbackCount;
        Hold tasks(g_pNet_dbl_List);
        if (!s_tasks.empty() && s_tasks.front().nState == NETMAP_TASK_SENT) {
            const std::string paths = taskPaths(s_tasks.front());
            s_tasks.pop_front();
            if (outcome == GPI_NET_FINISHED) {
                NetMap_ContrlInitErrByTaskPath(paths.c_str());
                NetMap_ContrlMeshIDByTaskPath(paths.c_str(), GPI_NET_FINISHED);
            } else {
                // Only the files that did not arrive are asked for again,
                // ahead of the tasks still waiting.
                char missing[NETMAP_PATHLIST_SIZE] = {};
                NetMap_GetFailedTaskFileName(s_szRootA, paths.c_str(), missing, NETMAP_PATHLIST_SIZE);
                forEachPath(paths, [&](const std::string &one) {
                    const bool arrived = NetMap_PathInList(one.c_str(), missing) == 0;
                    NetMap_ContrlMeshIDByTaskPath(one.c_str(), arrived ? GPI_NET_FINISHED : outcome);
                });
                if (missing[0] != '\0') {
                    NetMap_AddDownloadTask(missing, nullptr);
                }
            }
            if (s_tasks.empty()) {
                Hold ids(g_pMeshID_List);
                s_meshIds.clear();
            }
            if (outcome != GPI_NET_STOPPED) {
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
    forEachPath(paths, [&](const std::string &one) {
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
    if (type == 1) {
        std::free(g_pStuCallMeshID);
        g_pStuCallMeshID = nullptr;
        g_npStuCallMeshIDNum = 0;
        if (g_pStuCallMeshIDBuff == nullptr) {
            return 0;
        }
        g_pStuCallMeshID = g_pStuCallMeshIDBuff;
        g_npStuCallMeshIDNum = g_npStuCallMeshIDBuffNum;
        g_pStuCallMeshIDBuff = nullptr;
        g_npStuCallMeshIDBuffNum = 0;
        *out = g_pStuCallMeshID;
        *count = g_npStuCallMeshIDNum;
        return 1;
    }
    std::free(g_pStuTrafficCity);
    g_pStuTrafficCity = nullptr;
    g_npStuTrafficCityfNum = 0;
    if (g_pStuTrafficCityTemp == nullptr) {
        return 0;
    }
    g_pStuTrafficCity = g_pStuTrafficCityTemp;
    g_npStuTrafficCityfNum = g_npStuTrafficCityfNumTemp;
    g_pStuTrafficCityTemp = nullptr;
    g_npStuTrafficCityfNumTemp = 0;
    *out = g_pStuTrafficCity;
    *count = g_npStuTrafficCityfNum;
    return 1;
}

int32_t VMNET_NetMapLoad_RemoveMapData(void)
{
    // The platform may report the stop at once: no lock is held here.
    GPI_NetStopRequest(VMNET_TASK_MESH_DATA, 0);
    std::memset(s_stNetMapRect, 0, sizeof s_stNetMapRect);
    {
        Hold tasks(g_pNet_dbl_List);
        for (auto it = s_tasks.begin(); it != s_tasks.end();) {
            it = it->nState == NETMAP_TASK_SENT ? std::next(it) : s_tasks.erase(it);
        }
    }
    {
        Hold ids(g_pMeshID_List);
        s_meshIds.clear();
    }
    {
        Hold data(g_pMeshData_List);
        for (auto it = s_meshData.begin(); it != s_meshData.end();) {
            if (it->bReleased == 1) {
                releaseMeshData(*it);
                it = s_meshData.erase(it);
            } else {
                ++it;
            }
        }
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
