/*
 * The business-layer POI module and its worker thread (see gpoi.h).
 *
 * Callers on any thread put a request into the one request slot and wake the
 * worker with the POI semaphore; the worker copies the request out of the
 * slot, so that the slot can take the next request while it runs this one,
 * and serves it through the middle facade: a local search and a nearest
 * request under the POI lock, held for the whole search, and an online search
 * without it. The kernel condition is built on the worker, under the POI lock,
 * from the worker's own copy of the public condition: a request that arrives
 * meanwhile never touches the condition of the running search.
 *
 * The slot, the request kind, the waiting flag and the worker's state are
 * guarded by the record's slot mutex, which is never held while a message is
 * posted (the application's message callback may call back into this module)
 * nor while the middle module runs.
 */
#include "Engine/poi/gpoi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/net/vmnet.h"
#include "Engine/traffic/traffic_services.h"
#include "vmbl_calls_targets.h"
#include "vmbl_forward_targets.h"

namespace {

// Request kinds (the worker's start argument points at the current one).
constexpr uint32_t kKindNone = 0;
constexpr uint32_t kKindLocal = 1;
constexpr uint32_t kKindNearest = 2;
constexpr uint32_t kKindNet = 3;

// Engine language for which the online request asks for English answers.
constexpr int32_t kLanguageEnglish = 1;

// Clean-up aborts the running search again at this interval until the worker
// has ended: an abort that reaches the middle module just before the search
// starts is undone by the search's own start.
constexpr auto kAbortRetry = std::chrono::milliseconds(20);

// The module's one record.
struct tagGPOIDATA {
    // The request slot: the condition of the waiting local or online search,
    // the point of the waiting nearest request.
    tagGSEARCHCONDITION stCondition;
    tagGCOORD stPoint;
    // The busy flag that the public busy query reads (any thread, no lock).
    std::atomic<int32_t> lPending{0};

    // Guards everything below and the slot above, with g_uPOIEventFlag and
    // g_bPOIEventWorking.
    std::mutex slot;
    std::condition_variable workerEnded;
    bool bStarted = false;
    bool bStopping = false;       // clean-up has begun: no request is taken
    bool bWorkerEnded = false;    // the worker has left its loop
    uint32_t uRunning = kKindNone; // kind the worker is serving

    // The worker's own copy of the request it serves, and the online request
    // the middle module fills; only the worker touches them.
    tagGSEARCHCONDITION stRunCondition;
    tagGCOORD stRunPoint;
    tagNETPOISEARCHREQ stNetRequest;
};

tagGPOIDATA s_stPoiData;

// The record, the kind of the request in the slot, and the waiting flag (1
// from the moment a request is stored until the worker takes it).
tagGPOIDATA *const g_pstPoiData = &s_stPoiData;
uint32_t g_uPOIEventFlag = kKindNone;
int32_t g_bPOIEventWorking = 0;

int32_t MessageWParam(uint32_t kind)
{
    switch (kind) {
    case kKindLocal:
        return GPOI_MSG_LOCAL;
    case kKindNearest:
        return GPOI_MSG_NEAREST;
    default:
        return GPOI_MSG_NET;
    }
}

void PostFinal(uint32_t kind, int32_t result) { GPI_PostMessage(GMSG_POI_SEARCH_DONE, MessageWParam(kind), result); }

// Clears the pending flag unless a local search still waits or runs. The
// caller holds the slot mutex.
void RefreshPending()
{
    const bool localWaits = g_bPOIEventWorking == 1 && g_uPOIEventFlag == kKindLocal;
    if (!localWaits && g_pstPoiData->uRunning != kKindLocal) g_pstPoiData->lPending.store(0);
}

// Puts a request into the slot (condition for a local or online search, point
// for a nearest request). A request already waiting is replaced and gets its
// final message here, on the caller's thread.
int32_t Offer(uint32_t kind, const tagGSEARCHCONDITION *condition, const tagGCOORD *point)
{
    tagGPOIDATA &d = *g_pstPoiData;
    uint32_t replaced = kKindNone;
    {
        std::lock_guard<std::mutex> lock(d.slot);
        if (!d.bStarted || d.bStopping) {
            RefreshPending();
            return GPOI_ERR_NOT_STARTED;
        }
        if (g_bPOIEventWorking == 1) replaced = g_uPOIEventFlag;
        if (condition != nullptr) {
            d.stCondition = *condition;
        } else {
            d.stPoint = *point;
        }
        g_uPOIEventFlag = kind;
        g_bPOIEventWorking = 1;
        if (kind == kKindLocal) {
            d.lPending.store(1);
        } else {
            RefreshPending();
        }
        // One trigger per request that starts waiting: a replacement takes
        // over the trigger of the request it replaces.
        if (replaced == kKindNone) GPI_TriggerSemaphore(g_stVMBLEvent[GEVENT_POI]);
    }
    if (replaced != kKindNone) PostFinal(replaced, GPOI_RESULT_CANCELLED);
    return GPOI_OK;
}

// Refuses a request on the caller's thread: the pending flag that the public
// entry set for it does not stay behind.
int32_t Refuse(int32_t result)
{
    std::lock_guard<std::mutex> lock(g_pstPoiData->slot);
    RefreshPending();
    return result;
}

bool Stopping()
{
    std::lock_guard<std::mutex> lock(g_pstPoiData->slot);
    return g_pstPoiData->bStopping;
}

// The condition as the middle facade takes it (its first field is the type).
int32_t *ConditionWords(tagGSEARCHCONDITION *condition) { return reinterpret_cast<int32_t *>(condition); }

void ServeLocal()
{
    tagGPOIDATA &d = *g_pstPoiData;
    if (Stopping()) {
        PostFinal(kKindLocal, GPOI_RESULT_CANCELLED);
        return;
    }
    GPI_Lock(g_stVMBLLock[GLOCK_POI]);
    int32_t result = VMMID_InitSearchCondition(ConditionWords(&d.stRunCondition));
    if (result == 0) result = VMMID_StartSearchPOI(&d.stRunCondition);
    GPI_UnLock(g_stVMBLLock[GLOCK_POI]);
    PostFinal(kKindLocal, result);
}

void ServeNearest()
{
    tagGPOIDATA &d = *g_pstPoiData;
    if (Stopping()) {
        PostFinal(kKindNearest, GPOI_RESULT_CANCELLED);
        return;
    }
    int32_t point[2] = {d.stRunPoint.x, d.stRunPoint.y};
    GPI_Lock(g_stVMBLLock[GLOCK_POI]);
    const int32_t result = VMMID_RequestNearestPOI(point);
    GPI_UnLock(g_stVMBLLock[GLOCK_POI]);
    PostFinal(kKindNearest, result);
}

// The online search: the middle module builds the request, the online POI
// service sends it and reports the answer through the network result handler.
// Types the service does not search by end here with "bad arguments".
void ServeNet()
{
    tagGPOIDATA &d = *g_pstPoiData;
    d.stNetRequest = tagNETPOISEARCHREQ{};
    const int32_t built = VMMID_StartNetPOI(&d.stRunCondition, &d.stNetRequest);
    if (built != 0) {
        PostFinal(kKindNet, built);
        return;
    }
    int32_t language = 0;
    if (VMMID_GetParam(G_SYS_LANGUAGE, &language) == 0 && language == kLanguageEnglish) {
        d.stNetRequest.lLanguage = kLanguageEnglish;
    }
    switch (d.stRunCondition.operatorType) {
    case GPOI_SEARCH_KEYWORD:
    case GPOI_SEARCH_ADDRESS:
    case GPOI_SEARCH_CROSSING:
        VMNET_POI_Search(VMNET_TASK_POI_SEARCH, &d.stNetRequest);
        break;
    case GPOI_SEARCH_AROUND:
        VMNET_POI_Search(VMNET_TASK_POI_SEARCH2, &d.stNetRequest);
        break;
    default:
        PostFinal(kKindNet, GPOI_ERR_ARGUMENT);
        break;
    }
}

// The worker (GPOI_EventAction): one request per wake-up, until clean-up.
void *GPOI_EventAction(void *arg)
{
    const uint32_t *kind = static_cast<const uint32_t *>(arg);
    tagGPOIDATA &d = *g_pstPoiData;
    GHANDLE sem = g_stVMBLEvent[GEVENT_POI];
    while (GPI_WaitForSemaphore(sem, -1) == 1) {
        uint32_t serve = kKindNone;
        {
            std::lock_guard<std::mutex> lock(d.slot);
            if (d.bStopping) break;
            if (g_bPOIEventWorking != 1) continue;
            serve = *kind;
            if (serve == kKindNearest) {
                d.stRunPoint = d.stPoint;
            } else {
                d.stRunCondition = d.stCondition;
            }
            g_bPOIEventWorking = 0;
            d.uRunning = serve;
        }
        switch (serve) {
        case kKindLocal:
            ServeLocal();
            break;
        case kKindNearest:
            ServeNearest();
            break;
        case kKindNet:
            ServeNet();
            break;
        default:
            break;
        }
        std::lock_guard<std::mutex> lock(d.slot);
        d.uRunning = kKindNone;
        RefreshPending();
    }
    std::lock_guard<std::mutex> lock(d.slot);
    d.bWorkerEnded = true;
    d.workerEnded.notify_all();
    return nullptr;
}

int32_t Start(int32_t started)
{
    tagGPOIDATA &d = *g_pstPoiData;
    {
        std::lock_guard<std::mutex> lock(d.slot);
        if (d.bStarted) return started;
        d.stCondition = tagGSEARCHCONDITION{};
        d.stPoint = tagGCOORD{};
        d.lPending.store(0);
        d.stRunCondition = tagGSEARCHCONDITION{};
        d.stRunPoint = tagGCOORD{};
        d.stNetRequest = tagNETPOISEARCHREQ{};
        d.bStopping = false;
        d.bWorkerEnded = false;
        d.uRunning = kKindNone;
        g_uPOIEventFlag = kKindNone;
        g_bPOIEventWorking = 0;
    }
    VMMID_SetCallbackFun(reinterpret_cast<void *>(&POI_GetPoiDataFun));
    GHANDLE sem = GPI_CreateSemaphore();
    GHANDLE lock = GPI_CreateLock();
    if (sem == nullptr || lock == nullptr) {
        GPI_DestroySemaphore(sem);
        GPI_DestroyLock(lock);
        return -1;
    }
    g_stVMBLEvent[GEVENT_POI] = sem;
    g_stVMBLLock[GLOCK_POI] = lock;
    g_stVMBLThread[GTHREAD_POI] = GPI_CreateThread(GPOI_EventAction, &g_uPOIEventFlag);
    if (g_stVMBLThread[GTHREAD_POI] == nullptr) {
        GPI_DestroySemaphore(sem);
        GPI_DestroyLock(lock);
        g_stVMBLEvent[GEVENT_POI] = nullptr;
        g_stVMBLLock[GLOCK_POI] = nullptr;
        return -1;
    }
    std::lock_guard<std::mutex> guard(d.slot);
    d.bStarted = true;
    return started;
}

void Stop()
{
    tagGPOIDATA &d = *g_pstPoiData;
    uint32_t dropped = kKindNone;
    {
        std::lock_guard<std::mutex> lock(d.slot);
        if (!d.bStarted || d.bStopping) return;
        d.bStopping = true;
        if (g_bPOIEventWorking == 1) dropped = g_uPOIEventFlag;
        g_bPOIEventWorking = 0;
        GPI_TriggerSemaphore(g_stVMBLEvent[GEVENT_POI]);
    }
    if (dropped != kKindNone) PostFinal(dropped, GPOI_RESULT_CANCELLED);

    // Join the worker: a running local search or nearest request is aborted
    // (again, until the worker is out), an online request is only being
    // handed to the network and ends by itself.
    {
        std::unique_lock<std::mutex> lock(d.slot);
        while (!d.bWorkerEnded) {
            const bool searching = d.uRunning == kKindLocal || d.uRunning == kKindNearest;
            if (searching) {
                lock.unlock();
                VMMID_AbortSearchPOI();
                lock.lock();
            }
            d.workerEnded.wait_for(lock, kAbortRetry, [&d] { return d.bWorkerEnded; });
        }
    }

    GPI_DestroyThread(g_stVMBLThread[GTHREAD_POI]);
    g_stVMBLThread[GTHREAD_POI] = nullptr;
    GPI_DestroySemaphore(g_stVMBLEvent[GEVENT_POI]);
    g_stVMBLEvent[GEVENT_POI] = nullptr;
    GPI_DestroyLock(g_stVMBLLock[GLOCK_POI]);
    g_stVMBLLock[GLOCK_POI] = nullptr;

    std::lock_guard<std::mutex> lock(d.slot);
    d.lPending.store(0);
    d.bStarted = false;
    d.bStopping = false;
}

bool KnownSearchType(int32_t type) { return type >= GPOI_SEARCH_KEYWORD && type <= GPOI_SEARCH_LAST; }

}  // namespace

int32_t GPOI_Startup(void) { return Start(0); }

int32_t GPOI_Create(void) { return Start(1); }

void GPOI_Cleanup(void) { Stop(); }

void GPOI_Destroy(void) { Stop(); }

int32_t GPOI_StartSearchPOI(void *condition)
{
    const auto *c = static_cast<const tagGSEARCHCONDITION *>(condition);
    if (c == nullptr || !KnownSearchType(c->operatorType)) return Refuse(GPOI_ERR_ARGUMENT);
    return Offer(kKindLocal, c, nullptr);
}

int32_t GPOI_SearchPOI(const tagGSEARCHCONDITION *condition)
{
    if (condition == nullptr) return Refuse(GPOI_ERR_ARGUMENT);
    return Offer(kKindLocal, condition, nullptr);
}

int32_t GPOI_SearchNetPOI(void *condition)
{
    const auto *c = static_cast<const tagGSEARCHCONDITION *>(condition);
    if (c == nullptr) return GPOI_ERR_ARGUMENT;
    return Offer(kKindNet, c, nullptr);
}

int32_t GPOI_RequestNearestPOI(int32_t *coord)
{
    if (coord == nullptr || coord[0] <= 0 || coord[1] <= 0) return GPOI_ERR_ARGUMENT;
    const tagGCOORD point{coord[0], coord[1]};
    return Offer(kKindNearest, nullptr, &point);
}

int32_t GPOI_SearchNearestPOI(const tagGCOORD *coord)
{
    if (coord == nullptr) return GPOI_ERR_ARGUMENT;
    return Offer(kKindNearest, nullptr, coord);
}

void POI_GetPoiDataFun(void) { GPI_PostMessage(GMSG_POI_SEARCH_DONE, GPOI_MSG_REBUILT, 0); }

int32_t GPOI_GetSearchPending(void) { return g_pstPoiData->lPending.load(); }

void GPOI_SetSearchPending(int32_t pending) { g_pstPoiData->lPending.store(pending); }
