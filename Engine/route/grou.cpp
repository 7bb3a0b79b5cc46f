/*
 * The business-layer route module: accepts calculation requests from any
 * thread and runs them on its worker thread (see grou.h for the messages).
 */
#include "Engine/route/grou.h"

#include <atomic>
#include <cstring>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/net/vmnet_nm.h"
#include "Engine/route/rou_services.h"

namespace {

constexpr int32_t kRoutes = 4;             // guide routes a calculation can give
constexpr int32_t kStringReroute = 40;     // "the route is being recalculated"

// Request state, shared between the requesting threads and the worker.
std::atomic<uint32_t> g_uROUEventFlag{0};  // type of the accepted request
std::atomic<int32_t> g_bROUEventWorking{0};
std::atomic<int32_t> g_bCheckCourse{1};
// Type of the last local calculation (0-3, 6, 7), -1 before any: decides the
// re-plan value of an online request.
std::atomic<int32_t> g_lLastLocalType{-1};
// The worker's end: triggered by the worker when it leaves its loop.
GHANDLE s_hWorkerDone = nullptr;
bool s_bStarted = false;

// The worker's route array: cleared once, when the thread starts.
void *s_apRoutes[kRoutes];

int32_t ReadParam(int32_t id)
{
    int32_t value = 0;
    return VMMID_GetParam(id, &value) == 0 ? value : 0;
}

void Lock(int32_t slot) { GPI_Lock(g_stVMBLLock[slot]); }
void Unlock(int32_t slot) { GPI_UnLock(g_stVMBLLock[slot]); }

// Gives a route the guidance list did not take back to the route kernel.
void ReleaseRoute(void *route)
{
    if (route != nullptr) MEK_ROU_ReleaseGuideRoute(ROU_GetRouteHandle(), route);
}

// Lists routes[0..count) in guidance (releasing those it refuses); the slot of
// the first, or -1.
int32_t ListRoutes(void **routes, int32_t count)
{
    int32_t first = GROU_NO_ROUTE_SLOT;
    for (int32_t i = 0; i < count; ++i) {
        if (routes[i] == nullptr) continue;
        const int32_t slot = VMMID_AddGuideRoute(routes[i]);
        if (slot < 0) {
            ReleaseRoute(routes[i]);
        } else if (i == 0) {
            first = slot;
        }
        routes[i] = nullptr;
    }
    return first;
}

// The local calculation of a request: detour lock 2, traffic lock 2 and the
// journey lock around planning; the journey lock is given back before the
// hand-over. The public code; *count the routes in s_apRoutes.
int32_t Calculate(int32_t multi, int32_t replan, int32_t *count)
{
    Lock(GLOCK_DETOUR2);
    Lock(GLOCK_TRAFFIC2);
    Lock(GLOCK_JOURNEY);
    *count = 0;
    std::memset(s_apRoutes, 0, sizeof(s_apRoutes));
    const int32_t code = VMMID_StartRouteCalculation(multi, s_apRoutes, count, replan);
    if (*count < 0) *count = 0;
    if (*count > kRoutes) *count = kRoutes;
    Unlock(GLOCK_JOURNEY);
    return code;
}

// The end of a local calculation: routes not handed over (failed
// calculations give none) go back to the planner, the locks are given back
// and the request is done; its message follows.
void EndCalculation()
{
    for (int32_t i = 0; i < kRoutes; ++i) {
        ReleaseRoute(s_apRoutes[i]);
        s_apRoutes[i] = nullptr;
    }
    Unlock(GLOCK_TRAFFIC2);
    Unlock(GLOCK_DETOUR2);
    g_bROUEventWorking.store(0);
}

// Types 0 and 1: plan, guide the first route, list the others.
void GuideCalculation(int32_t type)
{
    int32_t count = 0;
    const int32_t code = Calculate(type == GROU_CALC_MULTI ? 1 : 0, 0, &count);
    VMMID_SetTBTMode(0);
    bool guideFailed = false;
    if (code == GROU_CODE_OK && count > 0) {
        Lock(GLOCK_GUIDE);
        VMMID_StopGuide(1);
        void *first = s_apRoutes[0];
        ListRoutes(s_apRoutes, type == GROU_CALC_MULTI ? count : 1);
        guideFailed = VMMID_GuideTheRoute(first) != 0;
        Unlock(GLOCK_GUIDE);
    }
    EndCalculation();
    GPI_PostMessage(GMSG_ROUTE_CALC_DONE, type, code);
    if (!guideFailed) GPI_PostMessage(GMSG_ROUTE_GUIDE_SET, 0, 0);
}

// Types 2, 6 and 7: re-plan and guide the new route.
void Replan(int32_t type)
{
    GPI_PostMessage(GMSG_ROUTE_CALC_DONE, type, GROU_CODE_STARTED);
    int32_t count = 0;
    const int32_t code = Calculate(0, 1, &count);
    if (code == GROU_CODE_OK && count > 0) {
        Lock(GLOCK_GUIDE);
        VMMID_StopGuide(1);
        VMMID_SetTBTMode(0);
        void *first = s_apRoutes[0];
        ListRoutes(s_apRoutes, 1);
        VMMID_GuideTheRoute(first);
        Unlock(GLOCK_GUIDE);
    }
    EndCalculation();
    if (type == GROU_CALC_REROUTE && ReadParam(G_GUIDE_SPEAK_REROUTE) == 1) {
        VMBL_TTSSpeak(const_cast<GCHAR *>(GSTR_GetString(kStringReroute)));
    }
    GPI_PostMessage(GMSG_ROUTE_CALC_DONE, type, code);
}

// Type 3: plan and list the route without touching the guided one.
void AddCalculation()
{
    int32_t count = 0;
    const int32_t code = Calculate(0, 0, &count);
    VMMID_SetTBTMode(0);
    int32_t slot = GROU_NO_ROUTE_SLOT;
    if (code == GROU_CODE_OK && count > 0) {
        Lock(GLOCK_GUIDE);
        slot = ListRoutes(s_apRoutes, 1);
        Unlock(GLOCK_GUIDE);
    }
    EndCalculation();
    GPI_PostMessage(GMSG_ROUTE_CALC_DONE2, slot, code);
}

// Types 4 and 5: the online request; its answer comes back through
// GROU_NetCalROUCallBack.
void NetCalculation(int32_t type)
{
    Lock(GLOCK_DETOUR2);
    Lock(GLOCK_TRAFFIC2);
    static tagNMROUREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.lLanguage = ReadParam(G_SYS_LANGUAGE);
    const int32_t last = g_lLastLocalType.load();
    const int32_t replan =
        last == GROU_CALC_REROUTE || last == GROU_CALC_TRAFFIC || last == GROU_CALC_CAR_ROAD ? 1 : 0;
    VMMID_NetCalParam(type - GROU_CALC_NET_SINGLE, replan, reinterpret_cast<char *>(&request));
    const int32_t task = type == GROU_CALC_NET_SINGLE ? VMNET_NM_TASK_SINGLE : VMNET_NM_TASK_MULTI;
    const int32_t sent = VMNET_NM_RouteRequest(task, &request);
    EndCalculation();
    GPI_PostMessage(GMSG_ROUTE_CALC_DONE, type, sent != 0 ? GROU_CODE_OK : GROU_CODE_FAILED);
}

void RunRequest(int32_t type)
{
    if (type != GROU_CALC_NET_SINGLE && type != GROU_CALC_NET_MULTI) g_lLastLocalType.store(type);
    switch (type) {
    case GROU_CALC_GUIDE:
    case GROU_CALC_MULTI:
        GuideCalculation(type);
        break;
    case GROU_CALC_REROUTE:
    case GROU_CALC_TRAFFIC:
    case GROU_CALC_CAR_ROAD:
        Replan(type);
        break;
    case GROU_CALC_ADD:
        AddCalculation();
        break;
    default:
        NetCalculation(type);
        break;
    }
}

// The worker (GROU_EventAction): waits for requests until the working flag
// is found clear on waking.
void *GROU_EventAction(void *arg)
{
    auto *flag = static_cast<std::atomic<uint32_t> *>(arg);
    std::memset(s_apRoutes, 0, sizeof(s_apRoutes));
    GHANDLE sem = g_stVMBLEvent[GEVENT_ROUTE];
    while (GPI_WaitForSemaphore(sem, -1) == 1) {
        if (g_bROUEventWorking.load() != 1) break;
        const uint32_t type = flag->load();
        if (type > GROU_CALC_LAST) {
            g_bROUEventWorking.store(0);
            continue;
        }
        RunRequest(static_cast<int32_t>(type));
    }
    GPI_TriggerSemaphore(s_hWorkerDone);
    return nullptr;
}

}  // namespace

int32_t GROU_Startup(void)
{
    if (s_bStarted) return 0;
    g_bROUEventWorking.store(0);
    g_bCheckCourse.store(1);
    g_lLastLocalType.store(-1);
    g_stVMBLEvent[GEVENT_ROUTE] = GPI_CreateSemaphore();
    s_hWorkerDone = GPI_CreateSemaphore();
    if (g_stVMBLEvent[GEVENT_ROUTE] == nullptr || s_hWorkerDone == nullptr) {
        GPI_DestroySemaphore(g_stVMBLEvent[GEVENT_ROUTE]);
        GPI_DestroySemaphore(s_hWorkerDone);
        g_stVMBLEvent[GEVENT_ROUTE] = nullptr;
        s_hWorkerDone = nullptr;
        return -1;
    }
    g_stVMBLThread[GTHREAD_ROUTE] = GPI_CreateThread(GROU_EventAction, &g_uROUEventFlag);
    if (g_stVMBLThread[GTHREAD_ROUTE] == nullptr) {
        GPI_DestroySemaphore(g_stVMBLEvent[GEVENT_ROUTE]);
        GPI_DestroySemaphore(s_hWorkerDone);
        g_stVMBLEvent[GEVENT_ROUTE] = nullptr;
        s_hWorkerDone = nullptr;
        return -1;
    }
    s_bStarted = true;
    return 0;
}

int32_t GROU_Cleanup(void)
{
    if (s_bStarted) {
        // A running calculation finishes first: the worker sees the cleared
        // flag only when it waits again.
        g_bROUEventWorking.store(0);
        GPI_TriggerSemaphore(g_stVMBLEvent[GEVENT_ROUTE]);
        GPI_WaitForSemaphore(s_hWorkerDone, -1);
        GPI_DestroyThread(g_stVMBLThread[GTHREAD_ROUTE]);
        g_stVMBLThread[GTHREAD_ROUTE] = nullptr;
        GPI_DestroySemaphore(g_stVMBLEvent[GEVENT_ROUTE]);
        GPI_DestroySemaphore(s_hWorkerDone);
        g_stVMBLEvent[GEVENT_ROUTE] = nullptr;
        s_hWorkerDone = nullptr;
        s_bStarted = false;
    }
    return VMNET_NM_Uninit();
}

int32_t GROU_StartRouteCalculation(int32_t type)
{
    if (type < 0 || type > GROU_CALC_LAST || !s_bStarted) return -1;
    int32_t idle = 0;
    if (!g_bROUEventWorking.compare_exchange_strong(idle, 1)) return GROU_ERR_BUSY;
    g_uROUEventFlag.store(static_cast<uint32_t>(type));
    GPI_TriggerSemaphore(g_stVMBLEvent[GEVENT_ROUTE]);
    return 0;
}

int32_t GROU_IsRouteCalculating(void) { return g_bROUEventWorking.load(); }

int32_t GROU_GetCheckCourse(void) { return g_bCheckCourse.load(); }

void GROU_SetCheckCourse(int32_t value) { g_bCheckCourse.store(value); }

int32_t GROU_SetTBTNaviItems(void)
{
    const int32_t result = VMMID_SetTBTNaviItems();
    GPI_PostMessage(GMSG_ROUTE_CALC_DONE, GROU_CALC_ADD, result);
    return result;
}

int32_t GROU_NetCalROUCallBack(int32_t status, int32_t taskId)
{
    const int32_t type = taskId == VMNET_NM_TASK_MULTI ? GROU_CALC_NET_MULTI : GROU_CALC_NET_SINGLE;
    int32_t result = 1;
    int32_t code = GROU_CODE_NET_FAILED;
    if (status == 0) {
        const tagNMROUDATA *store = nullptr;
        result = VMNET_NM_GetData(&store, taskId == VMNET_NM_TASK_SINGLE ? 2 : 1);
        void *routes[kRoutes] = {};
        code = VMMID_NetGetRouteObject(const_cast<tagNMROUDATA *>(store), routes);
        if (code == GROU_CODE_OK && routes[0] != nullptr) {
            Lock(GLOCK_GUIDE);
            VMMID_StopGuide(1);
            void *first = routes[0];
            ListRoutes(routes, kRoutes);
            code = VMMID_GuideTheRoute(first);
            Unlock(GLOCK_GUIDE);
        }
        for (void *route : routes) ReleaseRoute(route);
    }
    GPI_PostMessage(GMSG_ROUTE_CALC_DONE, type, code);
    return result;
}

int32_t GROU_RegisterRouteHeartbeat(GROUTEHEARTBEATCB callback) { return VMMID_RegisterRouteHeartbeat(callback); }
