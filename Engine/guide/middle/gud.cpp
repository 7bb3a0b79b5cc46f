// Middle-layer guidance: start-up, the route list, the start, stop and
// change of guidance, and the guidance queries of the screens.
#include <cstring>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_input.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/poi/poi_services.h"
#include "Engine/traffic/traffic_services.h"
#include "Engine/userdata/udata_services.h"
#include "vmmid_calls_targets.h"
#include "vmmid_forward_targets.h"

namespace {

constexpr int32_t kSignPostMetres = 500;  // a sign post farther away is not flagged
constexpr int32_t kParamZoomAllowed = 1;  // kernel guidance parameters
constexpr int32_t kParamZoomShown = 2;
constexpr int32_t kRoadSearchRange = 2500; // metres around a coordinate

// The engine frame's view of guidance (the current road name, the traffic
// item count, the junction-view closing mark).
tagGGUDSTATE s_stGudState;

void copyUnits(GCHAR *out, const GCHAR *in, int32_t most)
{
    int32_t i = 0;
    for (; i < most && in[i] != 0; ++i) out[i] = in[i];
    out[i] = 0;
}

void resetState()
{
    std::memset(&g_stguidance, 0, sizeof(g_stguidance));
    g_pstguidance = &g_stguidance;
    g_stguidance.stStatList.lCount = 0;
    g_stguidance.stStatList.pstItems = g_stguidance.astStat;
    g_stguidance.stIcon.nID = -1;
    g_stguidance.lIconSide = -1;
    g_stguidance.lIconVariant = -1;
}

int32_t slotOf(void *route)
{
    for (int32_t i = 0; i < GUD_ROUTE_SLOTS; ++i) {
        if (g_stguidance.astSlots[i].pRoute == route) return i;
    }
    return -1;
}

void releaseRoute(void *route)
{
    if (route != nullptr) MEK_ROU_ReleaseGuideRoute(ROU_GetRouteHandle(), route);
}

// The refusals shared by removing and deleting a route: 0 to go on.
int32_t refuseRemoval(void *route)
{
    void *guided = MEK_GUIDE_GetCurrentGuideRoute();
    if (route == nullptr) return guided != nullptr ? GUD_ERR_REFUSED : GUD_ERR_ARGUMENT;
    if (route == guided) return GUD_ERR_REFUSED;
    return GUD_OK;
}

int32_t readParam(int32_t id, int32_t *value)
{
    *value = 0;
    return CFG_GetParam(id, value);
}

// The map layer's resets of a stop or a change of route: the safety block,
// the display marks and the map objects.
void clearMapAndSafety()
{
    SAF_ClearStaticRoadList();
    if (g_pstViewData != nullptr) {
        g_pstViewData->lSelTmcItem = -1;
        MAPPUB_ReviseMapObj(g_pstViewData->eCurViewType, 0);
    } else {
        MAPPUB_ReviseMapObj(GMAPVIEW_TYPE_MAIN, 0);
    }
}

}  // namespace

tagGGUDSTATE *g_pstGudState = nullptr;

// ---- Start-up and clean-up ------------------------------------------------------------------

int32_t GUD_Startup(void)
{
    resetState();
    s_stGudState = tagGGUDSTATE{};
    g_pstGudState = &s_stGudState;
    return GUD_OK;
}

int32_t GUD_Create(void) { return GUD_Startup(); }

int32_t GUD_Cleanup(void)
{
    GUD_StopGuide(1);
    resetState();
    g_stguidance.lViaCounter = 1;
    g_pstGudState = nullptr;
    return GUD_OK;
}

int32_t GUD_Destroy(void) { return GUD_Cleanup(); }

// ---- Route list ------------------------------------------------------------------------------

int32_t GUD_AddGuideRoute(void *route)
{
    if (route == nullptr) return GUD_ERR_ARGUMENT;
    const int32_t held = slotOf(route);
    if (held >= 0) {
        g_stguidance.astSlots[held].bRemoved = 0;
        return GUD_OK;
    }
    const int32_t free = slotOf(nullptr);
    if (free < 0) return GUD_ERR_FAIL;
    g_stguidance.astSlots[free].pRoute = route;
    g_stguidance.astSlots[free].bRemoved = 0;
    return GUD_OK;
}

int32_t GUD_RemoveGuideRoute(void *route)
{
    const int32_t refused = refuseRemoval(route);
    if (refused != GUD_OK) return refused;
    const int32_t held = slotOf(route);
    if (held < 0) return GUD_ERR_FAIL;
    g_stguidance.astSlots[held].bRemoved = 1;
    return GUD_OK;
}

int32_t GUD_DelGuideRoute(void *route)
{
    const int32_t refused = refuseRemoval(route);
    if (refused != GUD_OK) return refused;
    const int32_t held = slotOf(route);
    if (held < 0) return GUD_ERR_FAIL;
    releaseRoute(route);
    for (int32_t i = held; i + 1 < GUD_ROUTE_SLOTS; ++i) g_stguidance.astSlots[i] = g_stguidance.astSlots[i + 1];
    g_stguidance.astSlots[GUD_ROUTE_SLOTS - 1] = tagGUDROUTESLOT{};
    gud_FreeMainRoadCache(route);
    return GUD_OK;
}

int32_t GUD_ClearGuideRoute(void)
{
    if (MEK_GUIDE_GetCurrentGuideRoute() != nullptr) return GUD_ERR_REFUSED;
    for (tagGUDROUTESLOT &slot : g_stguidance.astSlots) {
        releaseRoute(slot.pRoute);
        slot = tagGUDROUTESLOT{};
    }
    gud_FreeMainRoadCache(nullptr);
    return GUD_OK;
}

int32_t GUD_GetGuideRouteList(void **routes, int32_t capacity, int32_t *count)
{
    if (routes == nullptr || count == nullptr || capacity < 1) return GUD_ERR_ARGUMENT;
    int32_t n = 0;
    for (const tagGUDROUTESLOT &slot : g_stguidance.astSlots) {
        if (n >= capacity) break;
        if (slot.pRoute != nullptr && slot.bRemoved == 0) routes[n++] = slot.pRoute;
    }
    *count = n;
    return GUD_OK;
}

int32_t GUD_IsValidateRouteHandle(void *route)
{
    if (route == nullptr) return 0;
    for (const tagGUDROUTESLOT &slot : g_stguidance.astSlots) {
        if (slot.pRoute == route && slot.bRemoved == 0) return 1;
    }
    return 0;
}

int32_t GUD_ConfirmCurRoute(void)
{
    void *guided = MEK_GUIDE_GetCurrentGuideRoute();
    if (guided == nullptr) return GUD_ERR_FAIL;
    for (tagGUDROUTESLOT &slot : g_stguidance.astSlots) {
        if (slot.pRoute != guided) releaseRoute(slot.pRoute);
        slot = tagGUDROUTESLOT{};
    }
    gud_FreeMainRoadCacheExcept(guided);
    g_stguidance.astSlots[0].pRoute = guided;
    return GUD_OK;
}

// ---- Guidance ------------------------------------------------------------------------------------

int32_t GUD_StartGuide(void *route)
{
    GUD_FreeTurnIconMem();
    g_stguidance.stIcon.nID = -1;
    if (route != nullptr && GUD_IsValidateRouteHandle(route) != 1) return GUD_ERR_ARGUMENT;
    void *guided = MEK_GUIDE_GetCurrentGuideRoute();
    if (route == nullptr && guided == nullptr) return GUD_ERR_NOT_GUIDING;
    if (MEK_DEMO_IsSimulating() == 1) return GUD_ERR_REFUSED;
    if (route != nullptr && guided != nullptr && route != guided) return GUD_ERR_REFUSED;
    if (route != nullptr && guided == nullptr) {
        const int32_t started = VMMID_GuideTheRoute(route);
        if (started != 0) return started;
    }
    g_stguidance.bGuiding = 1;
    int32_t voice = 0;
    if (g_stguidance.pfnSound != nullptr && g_stguidance.szStartPrompt[0] != 0 &&
        readParam(G_GUIDE_VOICE_ON, &voice) == 0 && voice == 1) {
        g_stguidance.pfnSound(g_stguidance.szStartPrompt, GUD_SOUND_TICK);
        copyUnits(g_stguidance.szLastPrompt, g_stguidance.szStartPrompt, GUD_PROMPT_COPY_UNITS);
        g_stguidance.szStartPrompt[0] = 0;
    }
    return GUD_ConfirmCurRoute() != GUD_OK ? GUD_ERR_FAIL : GUD_OK;
}

int32_t GUD_StopGuide(int32_t releaseRoutes)
{
    // 1-2: the last prompt, the next-maneuver copy, live traffic.
    g_stguidance.szLastPrompt[0] = 0;
    std::memset(&g_stguidance.stNavi, 0, sizeof(g_stguidance.stNavi));
    TPEG_InitGloableVariable();
    // 3: the journey of the guided route.
    JNY_CleanJourney();
    // 4-9: the icon cache and the derived lists.
    GUD_FreeTurnIconMem();
    g_stguidance.stIcon.nID = -1;
    GUD_FreeGuideRoadList();
    GUD_FreeManeuverText();
    GUD_FreeGuideRoadTMCList(1);
    GUD_FreeCityInfoMemory();
    GUD_FreeHighwayManeuverInfo();
    // 10-11: cache keys, the guiding flag.
    std::memset(g_stguidance.astKeys, 0, sizeof(g_stguidance.astKeys));
    g_stguidance.bGuiding = 0;
    // 12: the junction displays of the map layer.
    if (g_pstViewData != nullptr && g_pstViewData->stZoomView.bOpen != 0) {
        g_pstViewData->stZoomView = tagGMAPZOOMVIEW{};
        MAPGUD_ClrZoomMemBlock();
    }
    // 13: the kernel.
    MEK_GUIDE_Stop();
    // 14: safety and map resets.
    clearMapAndSafety();
    // 15-16: the route list, the main-road cache.
    if (releaseRoutes == 1) GUD_ClearGuideRoute();
    gud_FreeMainRoadCache(nullptr);
    // The map no longer shows a guided route.
    MAPVIEW_SetGuideRouteCount(0);
    return GUD_OK;
}

void GUD_ClearGuideFlag(void) { clearMapAndSafety(); }

int32_t GUD_ChangeGuideRoute(void *route)
{
    if (route == nullptr || GUD_IsValidateRouteHandle(route) != 1) return GUD_ERR_ARGUMENT;
    int32_t result = 0;
    if (route != MEK_GUIDE_GetCurrentGuideRoute()) {
        MEK_GUIDE_Stop();
        GUD_ClearGuideFlag();
        tagVMCARLOC copy = g_stguidance.stLocPos;
        tagGGPSINFO gps{};
        const bool gpsRead = LOC_GetGpsInfo(&gps) == 0;
        if (gpsRead) {
            copy.bValid = gps.ucValid;
            MEK_GUIDE_SetLocInfo(g_stguidance.ulLocTime, &copy, nullptr, 1);
        }
        if (MEK_GUIDE_Start(route) == 0) {
            g_stguidance.szStartPrompt[0] = 0;
            MEK_GUIDE_GetNaviSound(static_cast<int32_t>(sizeof(g_stguidance.szStartPrompt)), 1,
                                   g_stguidance.szStartPrompt, &g_stguidance.stPrompt);
            if (g_pstViewData != nullptr) g_pstViewData->stZoomView.bOpen = 1;
            MAPVIEW_SetGuideRouteCount(1);
            if (gpsRead && gps.ucValid == 1) {
                MEK_GUIDE_SetLocInfo(g_stguidance.ulLocTime, &g_stguidance.stLocPos, nullptr, 0);
            }
            result = SAF_GetStaticRoadList(route);
        } else {
            MAPVIEW_SetGuideRouteCount(0);  // nothing is guided now
            result = GUD_ERR_FAIL;
        }
    }
    tagVMGUIDEROUTEINFO info{};
    if (MEK_GUIDE_GetGuideRouteInfo(route, &info) != 0) return result;
    const int32_t option = info.astPoint[JNY_ROW_DEST].nRule;
    for (tagGJNYBINDING &row : g_stJourney.astBinding) {
        if (row.stPoint.nCandCount > 0 && row.stPoint.pCands != nullptr) row.stPoint.nOption = option;
    }
    return result;
}

int32_t GUD_CloseZoomView(void)
{
    return MEK_GUIDE_SetParam(kParamZoomAllowed, 0) == 0 ? GUD_OK : GUD_ERR_FAIL;
}

// ---- Queries ---------------------------------------------------------------------------------------

int32_t GUD_GetGuideFlags(int32_t *flags)
{
    if (flags == nullptr) return GUD_ERR_ARGUMENT;
    if (MEK_GUIDE_GetCurrentGuideRoute() == nullptr) return GUD_ERR_NOT_GUIDING;
    if (MAPPARAM_GetMapViewMoveStatus(nullptr) == 1) return GUD_ERR_FAIL;
    int32_t out = 0;
    if (MEK_GUIDE_GetParam(kParamZoomAllowed) != 0 && MEK_GUIDE_GetParam(kParamZoomShown) != 0) out |= 1;
    tagVMGUIDEPOST posts[3]{};
    if (MEK_GUIDE_GetGuidePost(3, 0, posts) >= 1) out |= 2;
    tagVMSIGNBOARD board{};
    if (MEK_GUIDE_GetSignPost(1, 0, &board) >= 1 && board.nDistance <= kSignPostMetres) out |= 4;
    *flags = out;
    return GUD_OK;
}

int32_t GUD_GetDestinationAngle(int32_t which, int32_t *angle)
{
    if (angle == nullptr) return GUD_ERR_ARGUMENT;
    tagGMAPCARINFO car{};
    tagGPOI *rows = nullptr;
    if (MAPPUB_GetCarInfoEx(nullptr, &car) != 0 || JNY_GetCurrentJourneyPoint(&rows) != 0 || rows == nullptr) {
        return GUD_ERR_DATA;
    }
    const tagGPOI *target = nullptr;
    if (which == 1) {
        for (int32_t r = 1; r < JNY_ROW_DEST; ++r) {
            if (rows[r].stCoord.x >= 1 && rows[r].stCoord.y > 0) {
                target = &rows[r];
                break;
            }
        }
        if (target == nullptr) return GUD_ERR_DATA;
    } else {
        target = &rows[JNY_ROW_DEST];
        if (target->stCoord.x < 1 || target->stCoord.y < 1) return GUD_OK;
    }
    void *view = nullptr;
    if (VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view) != 0 || view == nullptr) return GUD_ERR_FAIL;
    const float a = MEK_GRA_CalcScreenAngle(view, car.stCoord.x, car.stCoord.y, 0, target->stCoord.x,
                                            target->stCoord.y, 0);
    *angle = static_cast<int32_t>(a);
    return GUD_OK;
}

int32_t GUD_GetStartDirection(int32_t *distance, int32_t *direction)
{
    if (distance == nullptr || direction == nullptr) return GUD_ERR_ARGUMENT;
    const tagGPOI &start = g_stJourney.astJourney[JNY_ROW_START];
    if (start.stCoord.x == 0 && start.stCoord.y == 0) return GUD_ERR_DATA;
    tagGMAPCARINFO car{};
    if (MAPPUB_GetCarInfoEx(nullptr, &car) != 0) return GUD_ERR_DATA;
    *distance = MEK_MATH_CalcDist(car.stCoord.x, car.stCoord.y, start.stCoord.x, start.stCoord.y);
    *direction = static_cast<int32_t>(MEK_GRA_CalcDir(car.stCoord.x, car.stCoord.y, start.stCoord.x, start.stCoord.y));
    return GUD_OK;
}

int32_t GUD_GetLastMissedWaypoint(int32_t *number)
{
    if (number == nullptr) return GUD_ERR_ARGUMENT;
    *number = MEK_GUIDE_GetLastMissedWaypoint();
    return *number != 0 ? GUD_OK : GUD_ERR_FAIL;
}

int32_t GUD_GetRoadInfoByCoord(const tagGCOORD *coord, tagGROADATCOORD *road)
{
    if (coord == nullptr || road == nullptr || coord->x <= 0 || coord->y <= 0) return GUD_ERR_ARGUMENT;
    tagDBADCODEREQUEST request{};
    request.lLevel = GDB_ADCODE_LEVEL_DISTRICT;
    if (MEK_DAT_GetAdmincode(CFG_GetMapPath(), coord, &request) <= 0 || request.nCount < 1 ||
        request.pstCodes == nullptr || request.pstCodes[0].lAdminCode <= 0) {
        return GUD_ERR_NO_MAP;
    }
    void *found = nullptr;
    const int32_t n = MEK_MAP_GetBindRoad(GBIND_MODE_SEARCH, GBIND_NO_HEADING, 0, 0, 0, kRoadSearchRange, coord->x,
                                          coord->y, 1, 0, &found);
    if (n <= 0 || found == nullptr) return GUD_ERR_FAIL;
    const tagVMBINDROADINFO &bound = *static_cast<const tagVMBINDROADINFO *>(found);
    std::memset(road, 0, sizeof(*road));
    tagGVAEOBJECTID kernelId = bound.stLinkID;
    MAPPUB_ObjectIDVAE_BL(0, &kernelId, &road->stRoad);
    road->lValue = bound.alValue[0];
    road->lDistance = bound.lDistance;
    road->stBound = bound.lKind == 1 ? bound.stPoint2 : bound.stPoint1;
    copyUnits(road->szName, bound.szName, GUD_NAME_UNITS - 1);
    return GUD_OK;
}

int32_t GUD_GetNearestPOIName(int32_t x, int32_t y, GCHAR *text, int32_t size)
{
    if (text == nullptr || x <= 0 || y <= 0 || size < 1) return 0;
    int32_t coord[2] = {x, y};
    if (VMMID_RequestNearestPOI(coord) != 0 || g_pstPoiSearch == nullptr) return 0;
    const GCHAR *name = g_pstPoiSearch->stCurrent.szName;
    int32_t i = 0;
    for (; i + 1 < size && i < GMAX_NAME - 1 && name[i] != 0; ++i) text[i] = name[i];
    text[i] = 0;
    return 1;
}

int32_t GUD_UpdateGuideTrafficInfo(void *route, int32_t *result)
{
    if (result == nullptr) return GUD_ERR_ARGUMENT;
    void *resolved = nullptr;
    const int32_t code = gud_ResolveRoute(route, &resolved);
    if (code != GUD_OK) return code;
    *result = MEK_GUIDE_UpdateTrafficInfo(resolved);
    return GUD_OK;
}
