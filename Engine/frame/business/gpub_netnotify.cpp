/*
 * Network results and the main message queue.
 *
 * Every result of the network core reaches GPUB_NetNotifyCB, on the thread on
 * which its service reported it (normally the host's main thread). Most are
 * turned into an engine message at once; traffic data and traffic-board
 * replies are queued instead and applied by the 1000 ms main-message timer,
 * one entry a tick, so that heavy updates are spread out and run on the main
 * thread. The main-message lock guards only the queue operations; it is never
 * held while a result is applied.
 */
#include <algorithm>
#include <cstring>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/business/glinkq.h"
#include "Engine/frame/business/gpub.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/map_services.h"
#include "Engine/route/rou_services.h"
#include "Engine/traffic/traffic_services.h"

namespace {

// Task ids of the network core that this layer handles.
enum : int32_t {
    kTaskTmcLogon = 10001,
    kTaskTmcData1 = 10002,
    kTaskTmcData2 = 10003,
    kTaskBusSearch = 20020,
    kTaskPoiSearch = 30032,
    kTaskPoiSearch2 = 30033,
    kTaskProbeUpload = 40002,
    kTaskBoardPicture = 40006,
    kTaskBoardStatus = 40007,
    kTaskBoardFrontList = 40008,
    kTaskBoardCityList = 40009,
    kTaskUgcLogin = 50001,
    kTaskUgcData = 50002,
    kTaskOnlineRoute1 = 60001,
    kTaskOnlineRoute2 = 60002,
    kTaskTpegLogon = 70001,
    kTaskTpegData = 70002,
    kTaskNetMapMesh = 80020,
    kTaskNetMapTraffic = 80030,
    kTaskNetMap3D = 80040,
    kTaskEventUpload = 90001,
    kTaskEventDownload = 90002,
    kTaskWeatherSummary = 100001,
    kTaskWeatherDetails = 100002,
};

// Server result codes of the online POI search carried in the status.
enum : int32_t { kPoiNoResult = 30001, kPoiSuggestAreasStatus = 30008, kPoiNoResult2 = 30009 };

// Result kinds of the online services' getters.
enum : uint32_t {
    // The numbers repeat across services, so a kind only has meaning together with the getter it
    // is passed to: 1 selects schemes in VMNET_BUS_GetData, search results in VMNET_POI_GetData
    // and user points in VMNET_UGC_GetUGCData.
    kBusSchemes = 1,
    kPoiSearchResult = 1,
    kPoiSearchResult2 = 2,
    kPoiSuggestAreas = 4,
    kUgcPois = 1,
    kUgcServerTime = 4,
};

// The UI shows at most this many suggested areas.
constexpr uint32_t kMaxSuggestAreas = 200;
constexpr int32_t kChinaCountryCode = 156;

// A failed traffic update after a queued traffic result. The host drops every
// message whose lParam is GMSG_LPARAM_STARTED (5), so the failure goes out as
// the general failure code, which no network status of 1037 uses either.
constexpr int32_t kTmcUpdateFailed = GMSG_RES_FAILED;
static_assert(kTmcUpdateFailed != GMSG_LPARAM_STARTED);

bool pub_IsFailure(enum_vmnet_status status) { return status != VMNET_STATUS_SUCCESS; }

// Reduces a failed status to one of two message codes. Call it only after pub_IsFailure, because a
// success status would also come out as GMSG_RES_FAILED.
int32_t pub_FailureCode(enum_vmnet_status status)
{
    return status == VMNET_STATUS_TIMEOUT ? GMSG_RES_TIMEOUT : GMSG_RES_FAILED;
}

// Appends a copy of (data, task, status) to the main queue; dropped when the
// queue is missing or full.
void pub_QueueResult(tagVMNETDATA *data, enum_vmnet_status status, enum_vmnet_task task)
{
    GHANDLE lock = g_stVMBLLock[GLOCK_MAINMSG];
    GPI_Lock(lock);
    // The pointer has to be tested under the lock, since GPUB_Cleanup detaches the queue under the
    // same lock; a result that arrives later finds null here and is dropped.
    if (g_pstMainMSGLinkQueue) {
        auto *record = static_cast<tagGMAINMSG *>(Gmalloc(sizeof(tagGMAINMSG)));
        if (record) {
            // Only the pointer is stored, so what it points to is not duplicated with the record.
            record->pData = data;
            record->eTask = task;
            record->eStatus = status;
            // On 0 the queue owns the record, and the timer or GPUB_Cleanup frees it later. On any
            // other result it was not taken and must be freed here.
            if (GLINKQ_EnQueue(g_pstMainMSGLinkQueue, record, sizeof(tagGMAINMSG)) != 0) {
                Gfree(record);
            }
        }
    }
    GPI_UnLock(lock);
}

// Posts exactly one GMSG_POI_SEARCH_DONE for each result. The status may hold a network status or
// one of the server's result codes, so both are handled in one switch. The first message parameter
// is 2 for the suggested-areas answer and 3 for every other outcome.
void pub_OnPoiSearch(enum_vmnet_status status, enum_vmnet_task task)
{
    void *data = nullptr;
    uint32_t count = 0;
    switch (status) {
    case VMNET_STATUS_SUCCESS: {
        // Each of the two search tasks has its own result kind: 30032 reads kind 1 and 30033 reads
        // kind 2.
        const uint32_t kind = task == kTaskPoiSearch ? kPoiSearchResult : kPoiSearchResult2;
        if (VMNET_POI_GetData(&data, &count, kind) == 1) {
            GPI_PostMessage(GMSG_POI_SEARCH_DONE, 3, VMMID_GetNetPoiData(data, count));
        } else {
            GPI_PostMessage(GMSG_POI_SEARCH_DONE, 3, GMSG_RES_NO_DATA);
        }
        return;
    }
    case VMNET_STATUS_TIMEOUT:
        GPI_PostMessage(GMSG_POI_SEARCH_DONE, 3, GMSG_RES_TIMEOUT);
        return;
    case kPoiNoResult:
    case kPoiNoResult2:
        GPI_PostMessage(GMSG_POI_SEARCH_DONE, 3, GMSG_RES_NO_RESULT);
        return;
    case kPoiSuggestAreasStatus:
        // Only task 30032 goes on to fetch suggested areas; for 30033 the same status is reported
        // as no result, without asking the getter.
        if (task == kTaskPoiSearch2) {
            GPI_PostMessage(GMSG_POI_SEARCH_DONE, 2, GMSG_RES_NO_RESULT);
        } else if (VMNET_POI_GetData(&data, &count, kPoiSuggestAreas) == 1) {
            // The cap is applied before the import, so with 350 areas only 200 are passed on.
            count = std::min(count, kMaxSuggestAreas);
            const int32_t r = VMMID_GetSuggestArea(data, count);
            // A zero from the import is replaced by its own code, so the host can tell "no areas"
            // from the import's other results, which pass through unchanged.
            GPI_PostMessage(GMSG_POI_SEARCH_DONE, 2, r != 0 ? r : GMSG_RES_NO_SUGGEST_AREA);
        } else {
            GPI_PostMessage(GMSG_POI_SEARCH_DONE, 2, GMSG_RES_NO_DATA);
        }
        return;
    default:
        GPI_PostMessage(GMSG_POI_SEARCH_DONE, 3, GMSG_RES_FAILED);
        return;
    }
}

// The whole-city entry of a city board list: the area's centre and the name
// of the province (municipalities) or city followed by "whole-city traffic".
void pub_NameWholeCityEntry(tagTFBBOARD *entry)
{
    tagGADMINCODE code = {kChinaCountryCode, g_stTfbParam.lUserListCity};
    tagGADAREAINFOEX area;
    // The lookup's return value is not checked, so anything it leaves unfilled must read as zero
    // coordinates and empty names.
    std::memset(&area, 0, sizeof(area));
    VMMID_GetAdareaInfoEx(&code, &area);
    entry->x = area.coorCenter.x;
    entry->y = area.coorCenter.y;
    // Works on a copy cut to province or city level: 110105 becomes 110000 and takes the province
    // name, while 440305 becomes 440300 and takes the city name.
    int32_t truncated = area.lAdminCode;
    GPUB_GetProvincialAdcode(&truncated);
    const bool municipality =
        truncated == 110000 || truncated == 120000 || truncated == 310000 || truncated == 500000;
    // Room for 32 units and a terminator; a longer name is cut before the suffix is added.
    GCHAR name[33] = {};
    Gstrlcpy(name, municipality ? area.szProvName : area.szCityName, 33);
    Gstrlcpy(entry->szDescription, name, TFB_TEXT_UNITS);
    Gstrlcat(entry->szDescription, GSTR(u"全城路况"), TFB_TEXT_UNITS);
}

// Applies a city's board list at once, on the reporting thread, instead of going through the
// queue. The message is posted last, after the list and its valid flag have been updated.
void pub_OnBoardCityList(tagVMNETDATA *data, enum_vmnet_status status, enum_vmnet_task task)
{
    // A failure invalidates the list through its flag and city code; the stored entries themselves
    // are not touched here.
    if (pub_IsFailure(status)) {
        g_stTfbParam.bUserListValid = 0;
        g_stTfbParam.lUserListCity = 0;
        GPI_PostMessage(GMSG_TRAFFIC_BOARD, kTaskBoardCityList, status);
        return;
    }
    const tagGMAINMSG result = {data, task, status};
    GTFB_BoardListNetToBl(&result, &g_stTfbParam.stUserList);
    if (g_stTfbParam.stUserList.pstBoards && g_stTfbParam.stUserList.nCount > 0) {
        // Must come before the sort: the whole-city entry is recognised only by being at index 0,
        // and sorting may move it.
        pub_NameWholeCityEntry(&g_stTfbParam.stUserList.pstBoards[0]);
    }
    GTFB_SortTrafficBoardList(&g_stTfbParam.stUserList);
    g_stTfbParam.bUserListValid = 1;
    GPI_PostMessage(GMSG_TRAFFIC_BOARD, kTaskBoardCityList, 0);
}

// Handles a user-data download. Failures are posted from here, but a success posts nothing itself
// and hands the data to the GUGC functions.
void pub_OnUgcData(enum_vmnet_status status)
{
    GFreeUGCTemp();
    if (status == VMNET_STATUS_TIMEOUT) {
        GPI_PostMessage(GMSG_UGC_RESULT, 3, GMSG_RES_TIMEOUT);
        return;
    }
    if (pub_IsFailure(status)) {
        GPI_PostMessage(GMSG_UGC_RESULT, 3, GMSG_RES_FAILED);
        return;
    }
    void *data = nullptr;
    uint32_t count = 0;
    // The server time is handed over before the points, so it is already set when
    // GUGC_CheckDownLoad runs.
    if (VMNET_UGC_GetUGCData(&data, &count, kUgcServerTime) == 1) {
        GUGC_SetDataVerion(data);
    }
    // Cleared so that nothing from the first read carries over into the second.
    data = nullptr;
    count = 0;
    if (VMNET_UGC_GetUGCData(&data, &count, kUgcPois) == 1) {
        GUGC_CheckDownLoad(data);
    }
}

void pub_RedrawCurrentView()
{
    if (g_pstMapData) {
        GMAP_ShowMapView(g_pstMapData->pCurView, g_pstMapData->eCurViewType);
    }
}

// The shown flag is cleared only when the removal returns 0. Otherwise it stays set, and a later
// timer tick can try again.
void pub_HideBoardPicture()
{
    if (GTFB_TrafficboardPicDisappear() == 0) {
        g_stTfbParam.bPicShown = 0;
    }
    pub_RedrawCurrentView();
}

void pub_ApplyQueued(const tagGMAINMSG &record, uint32_t nowMs)
{
    // GPUB_NetNotifyCB queues successes only, but GPUB_AddMainMSGToQueue accepts a record with any
    // status, so it is checked again here.
    if (record.eStatus != VMNET_STATUS_SUCCESS) {
        return;
    }
    switch (record.eTask) {
    case kTaskTmcData1:
    case kTaskTmcData2:
    case kTaskTpegData: {
        // The update runs before the redraw so that the map is drawn with the new traffic, and the
        // host is told last.
        const int32_t update = GTMC_TMCUpdate(&record);
        pub_RedrawCurrentView();
        GPI_PostMessage(GMSG_TMC_UPDATED, record.eTask, update == 0 ? 0 : kTmcUpdateFailed);
        return;
    }
    case kTaskProbeUpload:
        GTFB_PcdRoadDescription(&record, nowMs);
        return;
    case kTaskBoardPicture:
        // If the picture on display is due to go, it is hidden and the queued one is dropped with
        // it.
        if (g_stTfbParam.bPicShown && GTFB_bShowTrafficBoardPic(nowMs) != 1) {
            pub_HideBoardPicture();
            return;
        }
        if (GTFB_BoardNetToBl(&record, &g_stTfbParam.stShownPic, 1) == 0) {
            GTFB_ShowTrafficBoardPic(&g_stTfbParam.stShownPic);
            pub_RedrawCurrentView();
            // Set only after conversion and display, because the timer uses this flag to decide
            // whether there is a picture to hide.
            g_stTfbParam.bPicShown = 1;
        }
        return;
    case kTaskBoardFrontList:
        GTFB_BoardListNetToBl(&record, &g_stTfbParam.stProbeList);
        return;
    default:
        return;
    }
}

}  // namespace

// Sorts results by task id; unknown ids are ignored. Anything queued here is applied on a later
// tick by GPUB_DisposeMainMSGTimerProc, so its effects are not visible when this returns.
void GPUB_NetNotifyCB(tagVMNETDATA *data, enum_vmnet_status status, enum_vmnet_task task)
{
    switch (task) {
    case kTaskTmcLogon:
    case kTaskTpegLogon:
        // A successful logon is silent; only a failure reaches the host.
        if (pub_IsFailure(status)) {
            GPI_PostMessage(GMSG_TMC_UPDATED, task, status);
        }
        return;
    case kTaskTmcData1:
    case kTaskTmcData2:
    case kTaskTpegData:
        if (pub_IsFailure(status)) {
            GPI_PostMessage(GMSG_TMC_UPDATED, task, status);
        } else {
            pub_QueueResult(data, status, task);
        }
        return;
    case kTaskBusSearch:
        if (pub_IsFailure(status)) {
            GPI_PostMessage(GMSG_BUS_SEARCH_DONE, 3, pub_FailureCode(status));
        } else {
            void *schemes = nullptr;
            uint32_t count = 0;
            if (VMNET_BUS_GetData(&schemes, &count, kBusSchemes) == 1) {
                GPI_PostMessage(GMSG_BUS_SEARCH_DONE, 0, VMMID_BusImportData(schemes, count));
            } else {
                GPI_PostMessage(GMSG_BUS_SEARCH_DONE, 0, -1);
            }
        }
        return;
    case kTaskPoiSearch:
    case kTaskPoiSearch2:
        pub_OnPoiSearch(status, task);
        return;
    case kTaskProbeUpload:
        // The upload module hears of success and failure alike, while only a success is queued for
        // the timer.
        GPCD_ResultCallBack(status, kTaskProbeUpload);
        if (!pub_IsFailure(status)) {
            pub_QueueResult(data, status, task);
        }
        return;
    case kTaskBoardPicture:
    case kTaskBoardFrontList:
        if (!pub_IsFailure(status)) {
            pub_QueueResult(data, status, task);
        }
        return;
    case kTaskBoardStatus:
        if (!pub_IsFailure(status)) {
            // Wrapped in a local record because the converter takes the same type as the queued
            // path; it is gone once this case ends.
            const tagGMAINMSG result = {data, task, status};
            if (GTFB_BoardNetToBl(&result, &g_stTfbParam.stStatusPic, 0) == 0) {
                // The tick moves only when the conversion succeeded, although the message below is
                // posted either way.
                g_stTfbParam.uStatusTick = GTickCount();
            }
        }
        GPI_PostMessage(GMSG_TRAFFIC_BOARD, kTaskBoardStatus, status);
        return;
    case kTaskBoardCityList:
        pub_OnBoardCityList(data, status, task);
        return;
    case kTaskUgcLogin:
        if (pub_IsFailure(status)) {
            GPI_PostMessage(GMSG_UGC_RESULT, 3, GMSG_RES_FAILED);
        } else if (g_pstBLUGC) {
            g_pstBLUGC->bLoggedIn = 1;
            // A data request that was waiting for the login is sent now.
            if (g_pstBLUGC->bRequestPending == 1) {
                GUGC_RequestUgcData();
            }
        }
        return;
    case kTaskUgcData:
        pub_OnUgcData(status);
        return;
    case kTaskOnlineRoute1:
    case kTaskOnlineRoute2:
        GROU_NetCalROUCallBack(status, task);
        return;
    case kTaskNetMapMesh:
    case kTaskNetMapTraffic:
    case kTaskNetMap3D:
        GPI_PostMessage(GMSG_NETMAP_UPDATED, task, status);
        return;
    case kTaskEventUpload:
        GPI_PostMessage(GMSG_AOS_TRAFFIC_EVENT, task, status);
        return;
    case kTaskEventDownload:
        if (pub_IsFailure(status)) {
            GPI_PostMessage(GMSG_AOS_TRAFFIC_EVENT, task, status);
        } else {
            const tagGMAINMSG result = {data, task, status};
            // The event list is filled before the message is posted, so a host reacting to it
            // finds the new events.
            GTIR_TrafficEventNetToBl(&result, &g_stTirEventList);
            GPI_PostMessage(GMSG_AOS_TRAFFIC_EVENT, task, 0);
        }
        return;
    case kTaskWeatherSummary:
    case kTaskWeatherDetails:
        GPI_PostMessage(GMSG_WEATHER, task, status);
        return;
    default:
        return;
    }
}

// Takes at most one record per tick, so five queued results need five ticks, about five seconds.
// The lock covers only the removal, which lets the network callback queue more while this record
// is applied.
void GPUB_DisposeMainMSGTimerProc(uint32_t nowMs)
{
    void *record = nullptr;
    uint32_t length = 0;
    GHANDLE lock = g_stVMBLLock[GLOCK_MAINMSG];
    GPI_Lock(lock);
    const int32_t taken = GLINKQ_DeQueue(g_pstMainMSGLinkQueue, &record, &length);
    GPI_UnLock(lock);

    // The length check keeps the copy below from reading past a record shorter than tagGMAINMSG.
    if (taken == 1 && record && length >= sizeof(tagGMAINMSG)) {
        tagGMAINMSG copy;
        std::memcpy(&copy, record, sizeof(copy));
        pub_ApplyQueued(copy, nowMs);
    }
    // A board picture goes as soon as the board module says so, result or not.
    if (g_stTfbParam.bPicShown && GTFB_bShowTrafficBoardPic(nowMs) == 0) {
        pub_HideBoardPicture();
    }
    // The record belongs to this function once dequeued, so it is released even when it was too
    // short to apply. Its pData is not freed here.
    Gfree(record);
}

// Returns 1 for a null msg, 2 when there is no memory, and otherwise the queue's own result, where
// 0 means queued. The caller keeps ownership of msg.
int32_t GPUB_AddMainMSGToQueue(const tagGMAINMSG *msg)
{
    if (!msg) {
        return 1;
    }
    auto *record = static_cast<tagGMAINMSG *>(Gmalloc(sizeof(tagGMAINMSG)));
    if (!record) {
        return 2;
    }
    *record = *msg;
    GHANDLE lock = g_stVMBLLock[GLOCK_MAINMSG];
    // The record is allocated and filled before locking, so the lock is held for the queue
    // operation alone.
    GPI_Lock(lock);
    const int32_t result = GLINKQ_EnQueue(g_pstMainMSGLinkQueue, record, sizeof(tagGMAINMSG));
    GPI_UnLock(lock);
    if (result != 0) {
        Gfree(record);
    }
    return result;
}

// Municipalities lose their last four digits and all other codes their last two: 500230 becomes
// 500000, and 440305 becomes 440300. Codes already truncated stay as they are, and a null pointer
// is ignored.
void GPUB_GetProvincialAdcode(int32_t *code)
{
    if (!code) {
        return;
    }
    const int32_t c = *code;
    // The ranges cover every code starting with 11, 12, 31 or 50, so districts and counties of a
    // municipality are caught as well as its own code.
    const bool municipality = (c >= 110000 && c <= 119999) || (c >= 120000 && c <= 129999) ||
                              (c >= 310000 && c <= 319999) || (c >= 500000 && c <= 509999);
    *code = municipality ? c - c % 10000 : c - c % 100;
}
