/*
 * The network core (see vmnet.h): start and stop of the network library, the
 * reply table that assembles replies arriving in pieces, dispatch of finished
 * replies to the services' handlers by task range, results upward to the
 * business layer, and the release of results the business layer consumed.
 *
 * Reply assembly, per service, on every platform callback of a task:
 *   - the task's slot is found, or the first free one taken;
 *   - a piece (status 14) is appended: the first allocates 128 KiB, and a
 *     piece that does not fit grows the buffer to length + piece + 100 KiB,
 *     so a large body costs few reallocations; no handler runs yet;
 *   - the final callback (finished, failed, timed out, stopped) makes the slot
 *     ready: the handler gets the assembled reply once (or the body of the
 *     final callback when nothing came in pieces), then the slot is freed.
 * The online map-data loader (80001-80098) gets every callback as it comes.
 *
 * Failures are always reported, never dropped:
 *   - a task that finds all 20 slots of its service busy has its pieces
 *     dropped and its final callback handed on as a failure, so the service
 *     reports status 1 upward (a finished reply counts as failed then);
 *   - a buffer that cannot be allocated or grown, or a length that would
 *     overflow, fails the slot: the rest of that reply is dropped and its
 *     final callback reaches the handler as a failure with no data.
 * A ready slot is released after its handler ran whether or not the traffic
 * client or the MTR parser exists (their entry points do nothing then), so a
 * slot never stays occupied.
 *
 * All of this runs on the host's main thread, one callback at a time. A slot
 * is taken out of the table before its handler runs, so a handler that stops
 * or starts requests (and so re-enters the core) finds the table consistent.
 */
#include "Engine/frame/net/vmnet_core.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/net/vmnet_config.h"
#include "Engine/frame/net/vmnet_tools.h"
#include "Engine/route/rou_services.h"
#include "Engine/traffic/traffic_services.h"

tagVMNETSLOT g_stDataArr[VMNET_SERVICE_COUNT][VMNET_SLOTS_PER_SERVICE];

namespace {

/* Services by index (the row of the reply table). */
enum ServiceIndex : int32_t {
    kTmc = 0,
    kBus = 1,
    kPoi = 2,
    kMtr = 3,
    kUgc = 4,
    kRoute = 5,
    kTpeg = 6,
    kMesh = 7,
    kAos = 8,
    kWeather = 9,
    kConfig = 10,
};

struct Service {
    int64_t first;
    int64_t last;
    ServiceIndex index;
};

/* Task ranges of the services. */
constexpr Service kServices[] = {
    {10001, 10009, kTmc},     {20020, 20020, kBus},     {30031, 30059, kPoi},       {40001, 40098, kMtr},
    {50001, 50098, kUgc},     {60001, 60098, kRoute},   {70001, 70098, kTpeg},      {80001, 80098, kMesh},
    {90001, 90098, kAos},     {100001, 100098, kWeather}, {110001, 110098, kConfig},
};

/* Parameters of VMNET_SetParam. */
constexpr int32_t kParamTmcValue = 0;
constexpr int32_t kParamTmcState = 1;
constexpr int32_t kParamMtrFirst = 2;
constexpr int32_t kParamMtrLast = 9;
/* The traffic client's state that VMNET_SetParam 1 asks about. */
constexpr int32_t kTmcStateConnected = 2;

/* Longest reply kept: its length and terminator fit the slot's 32-bit fields. */
constexpr int64_t kMaxReplyBytes = INT32_MAX - 1;

/* Core state. */
I_NetCommTool *g_pNetComm = nullptr;
CLockTool *g_pGNNLock = nullptr;
GHANDLE g_pGNNMemLock = nullptr;
tagVMNET_InitParam *g_pNetInitParam = nullptr;
std::atomic<VMNET_RESULTCB> g_pNetRetNotifyCallback{nullptr};

/* Reply buffers' allocator. */
void *defaultAllocZeroed(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void *defaultResize(void *buffer, std::size_t size) { return std::realloc(buffer, size); }
navi::vmnet::ReplyMemory g_replyMemory{defaultAllocZeroed, defaultResize};

const Service *serviceOf(uint32_t taskId)
{
    for (const Service &service : kServices) {
        if (taskId >= service.first && taskId <= service.last) {
            return &service;
        }
    }
    return nullptr;
}

void releaseAllSlots()
{
    for (auto &row : g_stDataArr) {
        for (int32_t i = 0; i < VMNET_SLOTS_PER_SERVICE; ++i) {
            FreeCallbackData(row, i);
        }
    }
}

/* The task's slot in its service's row, or the first free one (claimed for
 * it); null when all are busy with other tasks. */
tagVMNETSLOT *slotFor(ServiceIndex index, int32_t task)
{
    tagVMNETSLOT *row = g_stDataArr[index];
    for (int32_t i = 0; i < VMNET_SLOTS_PER_SERVICE; ++i) {
        if (row[i].nTaskId == task) {
            return &row[i];
        }
    }
    for (int32_t i = 0; i < VMNET_SLOTS_PER_SERVICE; ++i) {
        if (row[i].nTaskId == 0) {
            row[i] = tagVMNETSLOT{};
            row[i].nTaskId = task;
            return &row[i];
        }
    }
    return nullptr;
}

/* Drops what the slot assembled and marks it failed; the task keeps the slot
 * until its final callback. */
void failSlot(tagVMNETSLOT *slot)
{
    std::free(slot->pBuffer);
    slot->pBuffer = nullptr;
    slot->nLength = 0;
    slot->nCapacity = 0;
    slot->bFailed = 1;
}

/* Appends one piece, growing the buffer as needed. */
void appendPiece(tagVMNETSLOT *slot, const char *data, int32_t length)
{
    if (slot->pBuffer == nullptr) {
        slot->pBuffer = static_cast<char *>(g_replyMemory.allocZeroed(VMNET_FIRST_BUFFER_SIZE, 1));
        if (slot->pBuffer == nullptr) {
            failSlot(slot);
            return;
        }
        slot->nCapacity = VMNET_FIRST_BUFFER_SIZE;
        slot->nLength = 0;
    }
    // The piece and the terminator must fit: grow when the piece is not
    // smaller than the room left.
    if (static_cast<int64_t>(length) >= static_cast<int64_t>(slot->nCapacity) - slot->nLength) {
        const int64_t wanted = static_cast<int64_t>(slot->nLength) + length + VMNET_GROWTH_SLACK;
        if (static_cast<int64_t>(slot->nLength) + length > kMaxReplyBytes) {
            failSlot(slot);
            return;
        }
        const int64_t size = wanted > kMaxReplyBytes + 1 ? kMaxReplyBytes + 1 : wanted;
        char *grown = static_cast<char *>(g_replyMemory.resize(slot->pBuffer, static_cast<std::size_t>(size)));
        if (grown == nullptr) {
            failSlot(slot);
            return;
        }
        slot->pBuffer = grown;
        slot->nCapacity = static_cast<int32_t>(size);
    }
    std::memcpy(slot->pBuffer + slot->nLength, data, static_cast<std::size_t>(length));
    slot->nLength += length;
    slot->pBuffer[slot->nLength] = '\0';
}

/* A zero-filled copy of a body with one extra byte; null when it cannot be made. */
char *copyBody(const char *data, int32_t length)
{
    char *copy = static_cast<char *>(g_replyMemory.allocZeroed(static_cast<std::size_t>(length) + 1, 1));
    if (copy != nullptr && length > 0) {
        std::memcpy(copy, data, static_cast<std::size_t>(length));
    }
    return copy;
}

/* Hands a ready reply to its service's handler. */
void dispatch(ServiceIndex index, const char *data, int32_t length, int32_t status, uint32_t task,
              const char *headers)
{
    switch (index) {
        case kTmc:
            VMNET_TMC_DataRecvCallbackFunc(data, length, status, task);
            break;
        case kBus:
            InetBus_DataRecvCallbackFunc(data, length, status, task);
            break;
        case kPoi:
            T_DataRecvCallbackFunc(data, length, status, task);
            break;
        case kMtr:
            MTR_ResultDataParse(data, length, status, task, headers);
            break;
        case kUgc:
            UGC_DataRecvCallbackFunc(data, length, status, task);
            break;
        case kRoute:
            NM_DataRecvCallbackFunc(data, length, status, task);
            break;
        case kTpeg:
            RT_DataRecvCallbackFunc(data, length, status, task, headers);
            break;
        case kMesh:
            Mesh_DataRecvCallbackFunc(data, length, status, task);
            break;
        case kAos:
            AOS_DataRecvCallbackFunc(data, length, status, task);
            break;
        case kWeather:
            WEATHER_DataRecvCallbackFunc(data, length, status, task);
            break;
        case kConfig:
            CFG_DataRecvCallbackFunc(data, length, status, task);
            break;
    }
}

/* Checks and keeps the start block: every text terminated inside its field,
 * the first four not empty, and the two paths ending with a separator. */
bool keepStartBlock(const tagVMNET_InitParam *param)
{
    if (param == nullptr) {
        return false;
    }
    if (g_pNetInitParam != nullptr) {
        return true;  // a second start keeps the first copy
    }
    auto *copy = new (std::nothrow) tagVMNET_InitParam(*param);
    if (copy == nullptr) {
        return false;
    }
    copy->szNetPath[GMAX_PATH - 1] = 0;
    copy->szMapPath[GMAX_PATH - 1] = 0;
    copy->szDataVersion[63] = 0;
    copy->szEngineVersion[63] = 0;
    copy->szAppPath[GMAX_PATH - 1] = 0;
    bool ok = copy->szNetPath[0] != 0 && copy->szMapPath[0] != 0 && copy->szDataVersion[0] != 0 &&
              copy->szEngineVersion[0] != 0;
    for (GCHAR *path : {copy->szNetPath, copy->szMapPath}) {
        const int32_t length = Gstrnlen(path, GMAX_PATH);
        if (!ok || length == 0 || path[length - 1] == u'/' || path[length - 1] == u'\\') {
            continue;
        }
        if (length + 1 >= GMAX_PATH) {
            ok = false;  // no room for the separator
            continue;
        }
        path[length] = u'/';
        path[length + 1] = 0;
    }
    if (!ok) {
        delete copy;
        return false;
    }
    g_pNetInitParam = copy;
    return true;
}

}  // namespace

/* ---- Start and stop --------------------------------------------------------------- */

int32_t VMNET_Init(const tagVMNET_InitParam *param)
{
    if (g_pGNNLock != nullptr) {
        return 1;
    }
    // Replies that came in before the start (nobody owns them) are dropped.
    releaseAllSlots();
    g_pGNNLock = new (std::nothrow) CLockTool;
    if (g_pGNNLock != nullptr) {
        g_pGNNLock->Init();
    }
    if (g_pGNNMemLock == nullptr) {
        g_pGNNMemLock = GPI_CreateLock();
    }
    if (keepStartBlock(param)) {
        VMNet_SetCodeTransFunc(GbkToUtf8, Utf8ToGbk, Utf8ToWcs);
        VMNet_SetMD5Func(pMD5fun);
    }
    InitNetComm();
    return cfg_Init();
}

int32_t VMNET_Uninit(void)
{
    VMNET_TMC_Uninit();
    VMNET_MTR_Uninit();
    delete g_pNetComm;  // releases the platform's network: running requests end silently
    g_pNetComm = nullptr;
    delete g_pNetInitParam;
    g_pNetInitParam = nullptr;
    cfg_Uninit();
    delete g_pGNNLock;
    g_pGNNLock = nullptr;
    if (g_pGNNMemLock != nullptr) {
        GPI_DestroyLock(g_pGNNMemLock);
        g_pGNNMemLock = nullptr;
    }
    releaseAllSlots();
    return 0;
}

int32_t InitNetComm(void)
{
    if (g_pNetComm == nullptr) {
        g_pNetComm = new (std::nothrow) CNetCommTool;
        if (g_pNetComm != nullptr) {
            GPI_NetInit();
            g_pNetComm->SetResultCallback(VMNET_DataRecvCallbackFunc);
        }
    }
    return 1;
}

const tagVMNET_InitParam *VMNET_GetInitParam(void) { return g_pNetInitParam; }

/* ---- Results upward --------------------------------------------------------------- */

void VMNET_SetResultNotifyCallBack(VMNET_RESULTCB callback) { g_pNetRetNotifyCallback.store(callback); }

void VMNET_NetRetNotifyCallback(enum_vmnet_status status, enum_vmnet_task task)
{
    const VMNET_RESULTCB callback = g_pNetRetNotifyCallback.load();
    if (callback != nullptr) {
        callback(nullptr, status, task);
    }
}

int32_t VMNET_TaskAbort(enum_vmnet_task task)
{
    return g_pNetComm != nullptr ? g_pNetComm->StopRequest(task, false) : 0;
}

int32_t VMNET_FreeData(tagVMNETDATA **data, enum_vmnet_task task)
{
    if (data == nullptr) {
        return 0;
    }
    const Service *service = serviceOf(static_cast<uint32_t>(task));
    if (service == nullptr || task <= 0) {
        return 0;
    }
    tagVMNETDATA *record = *data;
    switch (service->index) {
        case kTmc:
            VMNET_TMC_FreeData(record);
            *data = nullptr;
            break;
        case kMtr:
            if (record != nullptr) {
                MTR_FreeNotifyData(data, task);
            }
            break;
        case kTpeg:
            // The record goes even when it holds no content, so that it never leaks.
            if (record != nullptr) {
                if (record->pContent != nullptr) {
                    RT_TpegFreeContent(record->pContent);
                }
                vmnet_free(record);
                *data = nullptr;
            }
            break;
        case kAos:
            if (record != nullptr) {
                if (record->pContent != nullptr) {
                    if (task == VMNET_TASK_AOS_EVENTS) {
                        AOS_FreeGetTraffic(record->pContent);
                    } else {
                        vmnet_free(record->pContent);
                    }
                    record->pContent = nullptr;
                }
                vmnet_free(record);
                *data = nullptr;
            }
            break;
        default:
            break;
    }
    return 0;
}

int32_t VMNET_SetParam(int32_t id, const void *value)
{
    if (id == kParamTmcValue) {
        VMNET_TMC_SetValue(value);
        return 0;
    }
    if (id == kParamTmcState) {
        return VMNET_TMC_GetState() == kTmcStateConnected ? 1 : 0;
    }
    if (id >= kParamMtrFirst && id <= kParamMtrLast) {
        return MTR_SetParam(id, value);
    }
    return 0;
}

/* ---- Reply assembly ---------------------------------------------------------------- */

void FreeCallbackData(tagVMNETSLOT *slots, int32_t index)
{
    if (slots == nullptr || index < 0 || index >= VMNET_SLOTS_PER_SERVICE) {
        return;
    }
    std::free(slots[index].pBuffer);
    slots[index] = tagVMNETSLOT{};
}

void VMNET_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t taskId,
                                const char *headers)
{
    const Service *service = serviceOf(taskId);
    if (service == nullptr) {
        return;  // no service owns this task
    }
    if (data == nullptr || length < 0) {
        data = nullptr;
        length = 0;
    }
    if (service->index == kMesh) {
        Mesh_DataRecvCallbackFunc(data, length, status, taskId);
        return;
    }
    const auto task = static_cast<int32_t>(taskId);
    tagVMNETSLOT *slot = slotFor(service->index, task);
    if (slot == nullptr) {
        // All slots busy: nothing can be kept for this request. Its service
        // learns at the end that it failed.
        if (status != GPI_NET_PIECE) {
            dispatch(service->index, nullptr, 0, status == GPI_NET_FINISHED ? GPI_NET_FAILED : status, taskId,
                     headers);
        }
        return;
    }
    if (status == GPI_NET_PIECE) {
        ++slot->nPieces;
        if (!slot->bFailed && data != nullptr && length > 0) {
            appendPiece(slot, data, length);
        }
        return;
    }

    if (status == GPI_NET_FINISHED && !slot->bFailed) {
        // Without pieces the body of this callback is the reply. With pieces
        // the assembled buffer is, unless the pieces do not add up to the
        // whole body (one went missing on the way): then the body wins.
        const bool takeBody =
            (slot->nPieces == 0 && slot->pBuffer == nullptr) || (data != nullptr && length != slot->nLength);
        if (takeBody) {
            std::free(slot->pBuffer);
            slot->pBuffer = copyBody(data, length);
            slot->nLength = length;
            slot->nCapacity = length + 1;
            if (slot->pBuffer == nullptr) {
                failSlot(slot);
            }
        }
    }
    int32_t readyStatus = status;
    char *buffer = nullptr;
    int32_t readyLength = 0;
    if (slot->bFailed) {
        // Nothing usable was kept: a finished reply becomes a failure; other
        // endings keep their status.
        if (status == GPI_NET_FINISHED) {
            readyStatus = GPI_NET_FAILED;
        }
    } else if (status == GPI_NET_FINISHED) {
        buffer = slot->pBuffer;
        readyLength = slot->nLength;
        slot->pBuffer = nullptr;
    }
    std::free(slot->pBuffer);  // whatever is not handed over
    *slot = tagVMNETSLOT{};
    dispatch(service->index, buffer, readyLength, readyStatus, taskId, headers);
    std::free(buffer);
}

/* ---- C++ side ------------------------------------------------------------------------ */

I_NetCommTool *navi::vmnet::netComm() { return g_pNetComm; }

void navi::vmnet::setReplyMemory(const ReplyMemory *memory)
{
    g_replyMemory = memory != nullptr ? *memory : ReplyMemory{defaultAllocZeroed, defaultResize};
}
