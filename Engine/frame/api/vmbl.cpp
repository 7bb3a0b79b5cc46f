/*
 * The public API's functions with a body of their own; the plain forwards
 * are generated from vmbl_forward.tbl.
 *
 * Called by the host from its main thread and its own threads. These bodies
 * take the business layer's shared locks where the state they reach is
 * shared with engine threads, and call the business modules (map, POI,
 * route, traffic boards), the middle layer and the platform's speech.
 */
#include "Engine/frame/api/vmbl.h"

#include <cstddef>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/business/gslots.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/map_services.h"
#include "Engine/route/rou_services.h"
#include "Engine/traffic/traffic_services.h"
#include "vmbl_calls_targets.h"

namespace {

/* Holds one lock of the business layer's lock table for a scope. */
class SlotLock {
public:
    explicit SlotLock(int slot) : lock_(g_stVMBLLock[slot]) { GPI_Lock(lock_); }
    ~SlotLock() { GPI_UnLock(lock_); }
    SlotLock(const SlotLock &) = delete;
    SlotLock &operator=(const SlotLock &) = delete;

private:
    GHANDLE lock_;
};

/* A city-data step: the location module first, under the engine API lock,
 * then (only when that succeeded) the middle layer. */
int32_t CityDataStep(const tagGADMINCODE *code, int32_t kind, int32_t (*locationStep)(const tagGADMINCODE *),
                     int32_t (*middleStep)(const tagGADMINCODE *, int32_t))
{
    int32_t result;
    {
        SlotLock lock(GLOCK_API);
        result = locationStep(code);
    }
    if (result != 0) {
        return result;
    }
    return middleStep(code, kind);
}

/* ---- Route calculation ------------------------------------------------------ */

/* Plan types (tagGCALROUTETYPE) that matter here. */
constexpr int32_t kRouteTypeNoWaypointCheck = 3;  // keeps the way points as they are
constexpr int32_t kRouteTypeOnline = 4;
constexpr int32_t kRouteTypeOnlineAlt = 5;

/* The journey of the guided route: seven public POI records (start, way
 * points 1-5, destination) of 384 bytes; the byte at offset 381 of a row is 1
 * once the car has passed that way point. */
constexpr size_t kJourneyRowBytes = 384;
constexpr size_t kPassedFlagOffset = 381;
static_assert(sizeof(tagGPOI) == kJourneyRowBytes && offsetof(tagGPOI, ucPassed) == kPassedFlagOffset);
constexpr int32_t kFirstWaypointRow = 1;
constexpr int32_t kLastWaypointRow = 5;

/* The guided route's journey rows; null when there are none. */
const uint8_t *CurrentJourneyRows()
{
    const uint8_t *rows = nullptr;
    if (VMMID_GetCurrentJourneyPoint(&rows) != 0) {
        return nullptr;
    }
    return rows;
}

/* Drops from the journey every way point the guided route has passed, so
 * that the new calculation does not lead back to it. The rows are read again
 * after each deletion. */
void DropPassedWaypoints()
{
    const uint8_t *rows = CurrentJourneyRows();
    for (int32_t row = kFirstWaypointRow; row <= kLastWaypointRow && rows != nullptr; ++row) {
        if (rows[static_cast<size_t>(row) * kJourneyRowBytes + kPassedFlagOffset] == 1) {
            VMMID_DelJourneyPoint(row);
            rows = CurrentJourneyRows();
        }
    }
}

/* ---- Tap selection ---------------------------------------------------------- */

/* A rectangle parameter: four 32-bit words, edges included. */
struct ParamRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

bool TapHitsBoardPicture(const tagGSELECTPARAM &select)
{
    // Starts empty, so that nothing hits a rectangle that cannot be read.
    ParamRect rect = {0, 0, -1, -1};
    VMMID_GetParam(G_TFB_PIC_RECT, &rect);
    return select.x >= rect.left && select.x <= rect.right && select.y >= rect.top && select.y <= rect.bottom;
}

}  // namespace

/* ---- City data ------------------------------------------------------------------ */

int32_t VMBL_PrepareUpdateCityDB(const tagGADMINCODE *code, int32_t kind)
{
    return CityDataStep(code, kind, VMMID_LocPrepareUpdateCityDB, VMMID_PrepareUpdateCityDB);
}

int32_t VMBL_UpdateCityDBFinished(const tagGADMINCODE *code, int32_t kind)
{
    return CityDataStep(code, kind, VMMID_LocUpdateCityDBFinished, VMMID_UpdateCityDBFinished);
}

int32_t VMBL_DeleteCityDB(const tagGADMINCODE *code, int32_t kind)
{
    return CityDataStep(code, kind, VMMID_LocDeleteCityDB, VMMID_DeleteCityDB);
}

int32_t VMBL_IsAllModulesBusy(int32_t *busy)
{
    if (busy == nullptr) {
        return 1;
    }
    const bool working = GROU_IsRouteCalculating() == 1 || GPOI_GetSearchPending() != 0 || GMCC_IsBusy() != 0;
    *busy = working ? 1 : 0;
    return 0;
}

/* ---- Map view ------------------------------------------------------------------- */

int32_t VMBL_RefreshMapView(void *view)
{
    return GMAP_ShowMapView(view, GMAP_GetViewType(view));
}

int32_t VMBL_SelectElementsByHit(tagGSELECTPARAM *select, void *elements, int32_t *count)
{
    if (select == nullptr || count == nullptr) {
        return 1;
    }
    if (select->eSelectKind == GSELECT_TRAFFIC_BOARD && g_stTfbParam.bPicShown != 0 && TapHitsBoardPicture(*select)) {
        // A tap on the board picture closes it; nothing is selected.
        const int32_t result = GTFB_TrafficboardPicDisappear();
        if (result != 0) {
            return result;
        }
        g_stTfbParam.bPicShown = 0;
        *count = -1;
        return 0;
    }
    return GMAP_SelectElementsByHit(select, elements, count);
}

/* ---- POI search and administrative areas ------------------------------------------ */

int32_t VMBL_SetCurAdarea(int32_t code)
{
    SlotLock lock(GLOCK_POI);
    return VMMID_SetCurAdarea(code);
}

int32_t VMBL_GetCandidateList(const tagGCANDIDATEREQUEST *request, tagGCANDIDATELIST **list)
{
    SlotLock lock(GLOCK_POI);
    return VMMID_GetCandidateList(request, list);
}

int32_t VMBL_SearchAdareaInfo(const tagGSEARCHCONDITION *condition, tagGADAREANAMES **areas)
{
    SlotLock lock(GLOCK_POI);
    return VMMID_SearchAdareaInfo(condition, areas);
}

int32_t VMBL_StartSearchPOI(void *condition)
{
    // Marked before queuing: the worker clears the mark after its next pass,
    // so the busy query never misses a search that is about to start.
    GPOI_SetSearchPending(1);
    return GPOI_StartSearchPOI(condition);
}

/* ---- Route -------------------------------------------------------------------------- */

int32_t VMBL_StartRouteCalculation(int32_t type)
{
    const int32_t bound = VMMID_BindRoad();
    if (bound != 0) {
        // An online plan does without a bound start, as long as online map
        // data is on.
        const bool online = type == kRouteTypeOnline || type == kRouteTypeOnlineAlt;
        if (!online) {
            return bound;
        }
        int32_t netDataOn = 0;
        VMMID_GetParam(G_NET_DATA_ON, &netDataOn);
        if (netDataOn != 1) {
            return VMBL_ERR_NO_ONLINE_DATA;
        }
    } else if (type != kRouteTypeNoWaypointCheck) {
        DropPassedWaypoints();
    }
    return GROU_StartRouteCalculation(type);
}

/* ---- Speech ------------------------------------------------------------------------- */

int32_t VMBL_TTSChangeRole(void)
{
    return GPI_TTSSwitchRole() == 1 ? 0 : -1;
}

int32_t VMBL_RegisterTTSCallback(void *callback, int32_t kind)
{
    (void)callback;
    (void)kind;
    GPI_TTSRegisterCallback();
    return 0;
}

int32_t VMBL_StopTTSSpeak(void)
{
    GPI_TTSStopSpeak();
    return 0;
}
