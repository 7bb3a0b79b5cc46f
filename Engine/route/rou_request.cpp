/*
 * The route module of the middle layer (see rou_request.h).
 */
#include "Engine/route/rou_request.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/net/vmnet_nm.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/gud_services.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud_state.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappub.h"
#include "Engine/poi/poi_services.h"
#include "Engine/userdata/udata_services.h"
#include "Engine/route/avoid.h"
#include "Engine/route/grou.h"
#include "Engine/route/rou_guide.h"
#include "Engine/route/rou_net.h"
#include "Engine/route/rou_plan.h"

namespace {

constexpr int32_t kStringStart = 39;        // the start row's name
constexpr int32_t kBindRadius = 2500;       // metres
constexpr int32_t kBindMost = 8;
constexpr int32_t kHistoryClass = 128;
constexpr int32_t kHistoryIcon = 12;
constexpr int32_t kMatchStateLost = 2;      // the car's road is not known
constexpr int32_t kBindByPosition = 2;      // binding mode: nearest roads around a point
constexpr int32_t kGuideRoutes = 6;         // routes the guidance route list holds
constexpr int32_t kGuideStartFailed = 3;    // guidance did not start on the route

// Module state (g_stRouteParam).
struct RouteParam {
    // Raised by ROU_AbortRouteCalculation and read back by the progress callback, possibly on
    // different threads, hence atomic.
    std::atomic<int32_t> abort{0};
    std::atomic<int32_t> progress{0};
    // Written by ROU_PreCalParam, so it describes the last request that was filled;
    // ROU_GuideTheRoute reads it to decide about the history entry.
    int32_t replan = 0;
    int32_t tbtMode = 0;
    std::atomic<GROUTEHEARTBEATCB> heartbeat{nullptr};
    // Owns plCities, an array from new[]. ROU_GetRouteErrorInfo hands out the address of this very
    // record, so callers see it change with the next call.
    tagGROUTEERRORINFO error{0, nullptr};
    void *handle = nullptr;
};
RouteParam g_stRouteParam;

// The journey point records handed to the guide-route builder.
tagGUIDEJOURNEY s_astJourney[JNY_ROWS];

// Leaves the handle alone: ROU_Startup creates it after this call and ROU_Cleanup releases it
// before. The city list is freed here, so pointers handed out by ROU_GetRouteErrorInfo end with
// it.
void clearState()
{
    g_stRouteParam.abort.store(0);
    g_stRouteParam.progress.store(0);
    g_stRouteParam.replan = 0;
    g_stRouteParam.tbtMode = 0;
    g_stRouteParam.heartbeat.store(nullptr);
    delete[] g_stRouteParam.error.plCities;
    g_stRouteParam.error = {0, nullptr};
}

// A parameter that can't be read counts as 0, so callers can't tell it from a stored 0. For the
// avoid flags this means that no rule is excluded.
int32_t readParam(int32_t id)
{
    int32_t value = 0;
    return CFG_GetParam(id, &value) == 0 ? value : 0;
}

// Both coordinates must be above zero. A zeroed row therefore reads as empty, which ROU_BindRoad
// relies on when it clears the rows it has moved.
bool rowSet(const tagGPOI &poi) { return poi.stCoord.x > 0 && poi.stCoord.y > 0; }

bool rowBound(const tagGJNYBINDING &b) { return b.stPoint.pCands != nullptr && b.stPoint.nCandCount > 0; }

// Cuts the name at GMAX_NAME - 1 units and ends it with a zero, so the target needs room for
// GMAX_NAME units. A null source gives an empty name.
void copyName(GCHAR *to, const GCHAR *from)
{
    int32_t n = 0;
    if (from != nullptr) {
        for (; n < GMAX_NAME - 1 && from[n] != 0; ++n) to[n] = from[n];
    }
    to[n] = 0;
}

// The avoid store's view of the map data: a road's upper-level ids in the
// module's route data, the district code of a point from the data layer and
// the road nearest a point from the map binding.
void avoidUpRoadIds(void *, const tagGVAEOBJECTID *road, tagGVAEOBJECTID *level1, tagGVAEOBJECTID *level2)
{
    // The handle is read at each call, so the store must not call this once the handle is
    // released; ROU_Cleanup withdraws the services first for that reason.
    MEK_ROU_GetUpRoadIds(g_stRouteParam.handle, road, level1, level2);
}

// Answers 0 with the first district code found, or 1 with *code left untouched.
int32_t avoidAdminCode(void *, const tagGPOINT *point, tagGADMINCODE *code)
{
    const tagGCOORD at = {point->x, point->y};
    tagDBADCODEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.lLevel = GDB_ADCODE_LEVEL_DISTRICT;
    if (MEK_DAT_GetAdmincode(CFG_GetMapPath(), &at, &request) <= 0 || request.nCount <= 0 ||
        request.pstCodes == nullptr) {
        return 1;
    }
    *code = request.pstCodes[0];
    return 0;
}

int32_t avoidNearestRoad(void *, int32_t x, int32_t y, tagGVAEOBJECTID *road)
{
    void *found = nullptr;
    // Heading and road id are passed as 0 because the search goes by position alone, and one road
    // is asked for since only the first is used.
    const int32_t n = MEK_MAP_GetBindRoad(kBindByPosition, 0, 0, 0, 0, kBindRadius, x, y, 1, 0, &found);
    if (n <= 0 || found == nullptr) return 1;
    *road = static_cast<const tagVMBINDROADINFO *>(found)[0].stLinkID;
    return 0;
}

}  // namespace

int32_t ROU_Startup(void)
{
    clearState();
    g_stRouteParam.handle = MEK_ROU_CreateHandle();
    tagVMAVOIDSERVICES services;
    std::memset(&services, 0, sizeof(services));
    services.pfnUpRoadIds = avoidUpRoadIds;
    services.pfnAdminCode = avoidAdminCode;
    services.pfnNearestRoad = avoidNearestRoad;
    avddm_SetServices(&services);
    return 0;
}

int32_t ROU_Cleanup(void)
{
    // Must come before the handle is released: avoidUpRoadIds passes that handle on whenever the
    // avoid store calls it.
    avddm_SetServices(nullptr);
    if (g_stRouteParam.handle != nullptr) MEK_ROU_ReleaseHandle(g_stRouteParam.handle, nullptr);
    g_stRouteParam.handle = nullptr;
    clearState();
    return 0;
}

void *ROU_GetRouteHandle(void) { return g_stRouteParam.handle; }

// Any positive result is a number of routes and maps to 0, so 1 and 4 both give 0, while a result
// of 0 (no routes) gives 6. The two named results must keep values different from the literal
// cases, because a switch doesn't accept duplicate labels.
int32_t ROU_CodeOfPlanResult(int32_t kernelResult)
{
    if (kernelResult > 0) return 0;
    switch (kernelResult) {
    case 0:
        return 6;
    case -1:
        return 15;
    case -2:
        return 17;
    case -3:
        return 18;
    case ROU_RES_START_TRAPPED:
        return GROU_CODE_START_TRAPPED;
    case ROU_RES_DEST_UNREACHABLE:
        return GROU_CODE_DEST_UNREACHABLE;
    case -4:
    case -6:
        return 3;
    default:
        return 0;
    }
}

int32_t ROU_PreCalParam(int32_t multi, int32_t replan)
{
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr) return 1;
    g_stRouteParam.replan = replan;
    tagVMROUTEREQUEST &r = j->stRequest;
    // All rows are passed, empty ones included, so that index i means the same journey row in
    // astPoints and in s_astJourney. The planner itself picks out the usable points.
    r.nPoints = JNY_ROWS;
    for (int32_t row = 0; row < JNY_ROWS; ++row) {
        tagGJNYBINDING &b = j->astBinding[row];
        if (rowBound(b)) POI_GPOI2VMPOI(&j->astJourney[row], &b.stPoi);
        // Copies the pointer to the candidate links, not the links. They stay in the journey's
        // pool and must not be freed while the request is in use.
        r.astPoints[row] = b.stPoint;
        std::memset(&s_astJourney[row], 0, sizeof(s_astJourney[row]));
        s_astJourney[row].stPoi = b.stPoi;
    }
    // Points at the module's single static array, which the next call overwrites; a request is
    // only good until then.
    r.pstJourney = s_astJourney;
    r.unOptions = static_cast<uint32_t>(readParam(G_ROUTE_OPTION0));
    tagGDATETIME now;
    std::memset(&now, 0, sizeof(now));
    MAPPUB_Glocaltime(&now);
    r.stOption.u8Hour = now.time.hour;
    r.stOption.u8Minute = now.time.minute;
    r.stOption.u8UseTraffic = static_cast<uint8_t>(readParam(G_ROUTE_OPTION2));
    r.stOption.u8Variants = static_cast<uint8_t>(multi);
    // Turns the excluded rules into the rules to plan. Flags 5 (binary 0101) give 15 - 5 = 10
    // (1010), so rules 1 and 3 are planned. Masking with 15 first keeps the subtraction from
    // wrapping below zero, and flags of 15 leave no rule at all.
    r.stOption.unVariantMask = 15u - (static_cast<uint32_t>(readParam(G_ROUTE_AVOID_FLAGS)) & 15u);
    r.stOption.nTrafficRuleMask = readParam(G_ROUTE_AVOID_TRAFFIC);
    r.stOption.nReplanning = replan;
    r.stOption.pfnProgress = ROU_AbortPlanRouteCallBack;
    return 0;
}

// Fills the request, runs the search, then restores road and guide information for the routes
// found. The abort flag is not cleared at the start, so an abort asked for just before the search
// is still seen at its first progress callback.
int32_t ROU_StartRouteCalculation(int32_t multi, void *routes, int32_t *count, int32_t replan)
{
    ROU_PreCalParam(multi, replan);
    g_stRouteParam.progress.store(0);
    tagGJOURNEY *j = g_pstJourney;
    const int32_t result = MEK_ROU_GetRoutePlan(g_stRouteParam.handle, j != nullptr ? &j->stRequest : nullptr,
                                                routes, count);
    if (count == nullptr) return 1;
    // Both the result and the count must be positive. Otherwise found is 0, both loops below are
    // skipped and only the result code is reported.
    const int32_t found = result > 0 && *count > 0 ? *count : 0;
    for (int32_t i = 0; i < found; ++i) MEK_ROU_RecoverRoadBaseInfo();
    void **list = static_cast<void **>(routes);
    for (int32_t i = 0; i < found && list != nullptr; ++i) {
        const auto *route = static_cast<const tagGUIDEROUTE *>(list[i]);
        if (route == nullptr) continue;
        // One more road's guide information per answer 0; never more than
        // the route has roads.
        for (int32_t road = 0; road < route->nRoadCount && MEK_ROU_RecoverRoadGuideInfo() == 0; ++road) {
            MEK_ROU_SetGuideRoadInfo(list[i], 0);
        }
    }
    g_stRouteParam.abort.store(0);
    return ROU_CodeOfPlanResult(result);
}

int32_t ROU_AbortRouteCalculation(void)
{
    // Only raises the flag and doesn't wait. The search learns of it when it next calls
    // ROU_AbortPlanRouteCallBack.
    g_stRouteParam.abort.store(1);
    return 0;
}

int32_t ROU_AbortPlanRouteCallBack(int32_t progress)
{
    g_stRouteParam.progress.store(progress);
    // Loaded once into a local, so that a callback unregistered on another thread can't turn null
    // between the test and the call.
    const GROUTEHEARTBEATCB heartbeat = g_stRouteParam.heartbeat.load();
    // Runs before the flag is read, so a heartbeat that itself calls ROU_AbortRouteCalculation
    // stops the search at this same callback.
    if (heartbeat != nullptr) heartbeat();
    return g_stRouteParam.abort.load();
}

int32_t ROU_RegisterRouteHeartbeat(GROUTEHEARTBEATCB callback)
{
    g_stRouteParam.heartbeat.store(callback);
    return 0;
}

int32_t ROU_SetTBTMode(int32_t mode)
{
    g_stRouteParam.tbtMode = mode;
    return 0;
}

int32_t ROU_GetTBTMode(void) { return g_stRouteParam.tbtMode; }

int32_t ROU_SetTBTNaviItems(void) { return 1; }

int32_t ROU_GetReplanFlag(void) { return g_stRouteParam.replan; }

// Tries up to three bindings and takes the first that yields a road. The start's coordinate and a
// placeholder name are written before the search, so they change even when 0 is returned; bound,
// links and plan are written only once a road is found.
int32_t rou_BindCarAsStart(tagGPOI *start, tagGBINDROADINFO *bound, tagVMCANDLINK *links, int32_t most,
                           tagGCOORD *plan)
{
    if (start == nullptr || bound == nullptr || links == nullptr || plan == nullptr || most <= 0) return 0;
    tagGGPSINFO gps;
    std::memset(&gps, 0, sizeof(gps));
    const bool fix = VMMID_GetGpsInfo(&gps) == 0 && gps.ucValid == 1;
    tagGLOCCAR car;
    std::memset(&car, 0, sizeof(car));
    // Works on a copy, so every step below uses the same position and heading. Without a car
    // record all values stay zero.
    if (g_pstLocCar != nullptr) car = *g_pstLocCar;
    const int32_t heading = static_cast<int32_t>(car.fDirection);
    start->stCoord = car.stCoord;
    copyName(start->szName, GSTR_GetString(kStringStart));
    // By the car's matched road, then its second road, then by position;
    // the car's heading gives the side it drives on.
    void *found = nullptr;
    int32_t n = 0;
    // The matched road ids are used only with a valid fix and a known match; otherwise the binding
    // goes straight to the search by position.
    if (fix && car.lMatchValue != kMatchStateLost) {
        for (const tagGVAEOBJECTID *id : {&car.stRoadID, &car.stRoadID2}) {
            int32_t words[3] = {0, 0, 0};
            std::memcpy(words, id, sizeof(words));
            // The binding call takes the id as three separate integers. An id with any zero word
            // is treated as no road, and the next one is tried.
            if (words[0] == 0 || words[1] == 0 || words[2] == 0) continue;
            n = MEK_MAP_GetBindRoad(GBIND_MODE_LINK, heading, words[0], words[1], words[2], kBindRadius, car.stCoord.x,
                                    car.stCoord.y, kBindMost, 0, &found);
            if (n > 0 && found != nullptr) break;
        }
    }
    if (n <= 0 || found == nullptr) {
        n = MEK_MAP_GetBindRoad(kBindByPosition, heading, 0, 0, 0, kBindRadius, car.stCoord.x, car.stCoord.y, kBindMost, 0, &found);
    }
    if (n <= 0 || found == nullptr) return 0;
    // Two limits apply: the number asked of the map and the room in the caller's array. With 8
    // roads found and room for 3, only the first 3 are copied and 3 is returned.
    if (n > kBindMost) n = kBindMost;
    if (n > most) n = most;
    const tagVMBINDROADINFO *roads = static_cast<const tagVMBINDROADINFO *>(found);
    for (int32_t i = 0; i < n; ++i) {
        links[i].stLink = roads[i].stLinkID;
        links[i].usSide = static_cast<uint16_t>(roads[i].alValue[1]);
        links[i].usDistance = 0;
        links[i].unPosition = static_cast<uint32_t>(roads[i].alValue[0]);
    }
    *plan = roads[0].stPoint2;
    // The point on the road goes to bound and to plan, while start keeps the car's own coordinate.
    bound->stPoint2 = roads[0].stPoint2;
    bound->lKind = roads[0].lKind;
    copyName(start->szName, roads[0].szName);
    copyName(bound->szName, roads[0].szName);
    tagDBADCODEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.lLevel = GDB_ADCODE_LEVEL_DISTRICT;
    // Looked up at the car's coordinate. When it fails, the start's district code keeps the value
    // the caller had there, and the binding still succeeds.
    if (MEK_DAT_GetAdmincode(CFG_GetMapPath(), &start->stCoord, &request) > 0 && request.nCount > 0 &&
        request.pstCodes != nullptr) {
        start->lAdminCode = request.pstCodes[0].lAdminCode;
    }
    // The conversion gets the address of a local copy because roads is read-only here. The
    // converted id is then shared by start and bound.
    tagGVAEOBJECTID kernel = roads[0].stLinkID;
    MAPPUB_ObjectIDVAE_BL(0, &kernel, &start->stObjectID);
    bound->stRoad = start->stObjectID;
    return n;
}

// Only a row that is both set and bound is kept; any other row is refilled from the car's
// position. The binding's stPoi is not filled here but later, by ROU_PreCalParam, from the journey
// row.
int32_t ROU_BindJourneyStart(int32_t row, tagGBINDROADINFO *boundRoad)
{
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr || boundRoad == nullptr || row < 0 || row >= JNY_ROWS) return 1;
    tagGJNYBINDING &binding = j->astBinding[row];
    tagGPOI &poi = j->astJourney[row];
    if (rowSet(poi) && rowBound(binding)) return -1;
    // The links are collected on the stack first, so that the pool is asked for exactly n of them
    // and only when a road was found.
    tagVMCANDLINK found[kBindMost];
    std::memset(found, 0, sizeof(found));
    tagGCOORD plan = {0, 0};
    const int32_t n = rou_BindCarAsStart(&poi, boundRoad, found, kBindMost, &plan);
    if (n <= 0) return -1;
    const int32_t bytes = n * static_cast<int32_t>(sizeof(tagVMCANDLINK));
    void *links = JNY_MEM_Malloc(&j->stPool, bytes);
    // One more attempt after the pool has been set up again for this size; if that fails too, the
    // binding's links and point are not replaced.
    if (links == nullptr && JNY_MEM_InitAgain(&j->stPool, bytes, row) == 0) links = JNY_MEM_Malloc(&j->stPool, bytes);
    if (links == nullptr) return -1;
    auto *cands = static_cast<tagVMCANDLINK *>(links);
    std::memcpy(cands, found, static_cast<size_t>(n) * sizeof(tagVMCANDLINK));
    // The old links are given back only now that the new ones are allocated and filled. The cast
    // is needed because the point holds them as const.
    if (binding.stPoint.pCands != nullptr) JNY_MEM_Free(&j->stPool, const_cast<tagVMCANDLINK *>(binding.stPoint.pCands));
    binding.stPoint.pCands = cands;
    binding.stPoint.nCandCount = n;
    // Planning starts from the point on the road, not from the car's coordinate, which stays in
    // the journey row.
    binding.stPoint.nX = plan.x;
    binding.stPoint.nY = plan.y;
    return 0;
}

int32_t ROU_BindRoad(void)
{
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr) return 3;
    // The answer is ignored because -1 also stands for a start that was already bound. A start
    // that got a position but no road is caught by the check below, which returns 3.
    ROU_BindJourneyStart(JNY_ROW_START, &j->astBound[JNY_ROW_START]);
    for (int32_t row = 0; row < JNY_ROW_DEST; ++row) {
        if (rowSet(j->astJourney[row]) && !rowBound(j->astBinding[row])) return 3;
    }
    // Set way points to the front, in order.
    auto move = [j](int32_t from, int32_t to) {
        // Without this test a row already in place would be copied onto itself and then wiped.
        if (from == to) return;
        j->astJourney[to] = j->astJourney[from];
        j->astBound[to] = j->astBound[from];
        j->astBinding[to] = j->astBinding[from];
        std::memset(&j->astJourney[from], 0, sizeof(j->astJourney[from]));
        std::memset(&j->astBound[from], 0, sizeof(j->astBound[from]));
        // Clearing the source leaves one row owning the candidate links and makes the old row read
        // as empty.
        std::memset(&j->astBinding[from], 0, sizeof(j->astBinding[from]));
    };
    // With rows 2 and 5 set, row 2 moves to 1 and row 5 to 2. next can't run ahead of row, so a
    // move doesn't overwrite a way point still to be visited.
    int32_t next = 1;
    for (int32_t row = 1; row < JNY_ROW_DEST; ++row) {
        if (rowSet(j->astJourney[row])) move(row, next++);
    }
    // Promotes the last way point when there is no destination. In the example above row 2 becomes
    // the destination and row 1 remains the only way point. With no way points either, the
    // destination stays empty and the result is still 0.
    if (!rowSet(j->astJourney[JNY_ROW_DEST])) {
        for (int32_t row = JNY_ROW_DEST - 1; row >= 1; --row) {
            if (rowSet(j->astJourney[row])) {
                move(row, JNY_ROW_DEST);
                break;
            }
        }
    }
    return 0;
}

int32_t ROU_GetRouteErrorInfo(void *out)
{
    // The previous list goes before the arguments are checked, so a pointer from an earlier call
    // is stale even when this call fails.
    delete[] g_stRouteParam.error.plCities;
    g_stRouteParam.error = {0, nullptr};
    if (out == nullptr) return 1;
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr) return 3;
    tagGPOINT points[JNY_ROWS];
    int32_t count = 0;
    int32_t country = 0;
    for (int32_t row = 0; row < JNY_ROWS; ++row) {
        tagGCOORD at = j->astJourney[row].stCoord;
        // A start that isn't set is replaced by the car's position, so the list also covers the
        // way from the car.
        if (row == JNY_ROW_START && !rowSet(j->astJourney[row]) && g_pstLocCar != nullptr) at = g_pstLocCar->stCoord;
        if (at.x <= 0 || at.y <= 0) continue;
        points[count++] = {at.x, at.y, 0};
        // Repeated for each point until one lookup gives a country; later points don't change it.
        if (country == 0) {
            // The country of the cities: that of the journey's own points.
            tagDBADCODEREQUEST request;
            std::memset(&request, 0, sizeof(request));
            request.lLevel = GDB_ADCODE_LEVEL_DISTRICT;
            if (MEK_DAT_GetAdmincode(CFG_GetMapPath(), &at, &request) > 0 && request.nCount > 0 &&
                request.pstCodes != nullptr) {
                country = request.pstCodes[0].lCountryCode;
            }
        }
    }
    const uint32_t *cities = nullptr;
    const int32_t n = MEK_DAT_GetRouteCityList(g_stRouteParam.handle, points, count, &cities);
    if (n <= 0 || cities == nullptr) return 3;
    // Sized for the case that every city lacks data; k counts the entries really used.
    int32_t *kept = new (std::nothrow) int32_t[static_cast<size_t>(n)];
    if (kept == nullptr) return 2;
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The city list holds plain codes without a country, so the one country found above is
        // paired with each of them.
        const tagGADMINCODE code = {country, static_cast<int32_t>(cities[i])};
        if (MEK_DAT_GetAdareaDataStatus(CFG_GetMapPath(), &code) != 0) kept[k++] = code.lAdminCode;
    }
    if (k == 0) {
        delete[] kept;
        return 3;
    }
    // The module takes over the array; the next call or clearState frees it.
    g_stRouteParam.error = {k, kept};
    *static_cast<tagGROUTEERRORINFO **>(out) = &g_stRouteParam.error;
    return 0;
}

int32_t ROU_AddJourneyPointToHistory(int32_t row)
{
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr || row < 1 || row >= JNY_ROWS) return 0;
    // Turns the answer round: 0 from the favourites means success there, while callers of this
    // method get 1. Row 0, the start, is refused above.
    return VMMID_AddFavorite(kHistoryClass, kHistoryIcon, &j->astJourney[row]) == 0 ? 1 : 0;
}

int32_t ROU_NetCalParam(int32_t kind, int32_t replan, char *request)
{
    tagGJOURNEY *j = g_pstJourney;
    if (request == nullptr || j == nullptr) return 1;
    auto *out = reinterpret_cast<tagNMROUREQUEST *>(request);
    // Must run before the rows are read: it refreshes the stPoi of bound rows and the option
    // block, both of which are passed on below.
    ROU_PreCalParam(kind == 1 ? 1 : 0, replan);
    // The language is the worker's; everything else comes from the journey.
    const int32_t language = out->lLanguage;
    std::memset(out, 0, sizeof(*out));
    out->lLanguage = language;
    out->bMulti = static_cast<uint8_t>(kind == 1 ? 1 : 0);
    rou_NetFillVersions(out);
    tagROUNETROW rows[JNY_ROWS];
    for (int32_t row = 0; row < JNY_ROWS; ++row) {
        const tagGJNYBINDING &b = j->astBinding[row];
        // A row that isn't set is passed with a null place, so its position in the array still
        // matches the journey row.
        rows[row] = {j->astJourney[row].lCategoryID, rowSet(j->astJourney[row]) ? &b.stPoi : nullptr,
                     b.stPoint.nOption, nullptr};
    }
    return rou_NetFillRequest(rows, &j->stRequest.stOption, out);
}

int32_t ROU_NetGetRouteObject(void *reply, void *routes)
{
    const auto *store = static_cast<const tagNMROUDATA *>(reply);
    auto **out = static_cast<tagGUIDEROUTE **>(routes);
    if (store == nullptr || out == nullptr) return 1;
    // Caps the count at the number of slots in the store. A negative count skips the loop and ends
    // in 3.
    const int32_t count = store->nCount < VMNET_NM_MAX_ROUTES ? store->nCount : VMNET_NM_MAX_ROUTES;
    int32_t built = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (store->apData[i] == nullptr || store->anLength[i] <= 0) continue;
        tagGUIDEROUTE *route = static_cast<tagGUIDEROUTE *>(
            MEK_ROU_GetGuideRouteFromBuffer(store->apData[i], store->anLength[i]));
        // built advances only on success, so the routes close up: if the second of three fails,
        // the first and third land in out[0] and out[1]. Slots after the last one are not written,
        // so the caller should clear the array beforehand.
        if (route != nullptr) out[built++] = route;
    }
    return built > 0 ? 0 : 3;
}

int32_t ROU_GuideTheRoute(void *route)
{
    if (route == nullptr) return 1;
    // Checked before the route itself is validated, so even an unlisted route gets 7 while another
    // one is guided.
    if (MEK_GUIDE_GetCurrentGuideRoute() != nullptr) return 7;
    if (GUD_IsValidateRouteHandle(route) != 1) return 1;
    // The guidance's last location, replayed into the kernel as an
    // intermediate tick with the fix's validity.
    tagGGPSINFO gps;
    std::memset(&gps, 0, sizeof(gps));
    const bool gpsRead = VMMID_GetGpsInfo(&gps) == 0;
    tagGGUIDANCE *guidance = g_pstguidance;
    if (gpsRead && guidance != nullptr) {
        tagVMCARLOC copy = guidance->stLocPos;
        // Only the copy gets the validity of the fix; the location kept by the guidance stays as
        // it was and is sent again after the start.
        copy.bValid = gps.ucValid;
        MEK_GUIDE_SetLocInfo(guidance->ulLocTime, &copy, nullptr, 1);
    }
    if (readParam(G_TMC_ON) == 1) {
        void *listed[kGuideRoutes] = {};
        int32_t count = 0;
        if (VMMID_GetGuideRouteList(listed, kGuideRoutes, &count) == 0) {
            // Limited by both numbers, since the reported count could exceed the local array.
            for (int32_t i = 0; i < count && i < kGuideRoutes; ++i) {
                if (listed[i] != nullptr) MEK_GUIDE_UpdateTrafficInfo(listed[i]);
            }
        }
    }
    // A route that guidance does not start is reported as a failure, never
    // as the success of the position read before it.
    if (MEK_GUIDE_Start(route) != 0) return kGuideStartFailed;
    // Reached only after guidance has started, so a failed start leaves the route count of the map
    // view unchanged.
    MAPVIEW_SetGuideRouteCount(1);
    if (guidance != nullptr) {
        // The start prompt, spoken once guidance has started; then the
        // location again as a full tick when the fix is valid.
        guidance->szStartPrompt[0] = 0;
        MEK_GUIDE_GetNaviSound(static_cast<int32_t>(sizeof(guidance->szStartPrompt)), 1, guidance->szStartPrompt,
                               &guidance->stPrompt);
        // Ends the text at the last unit whatever was written. Together with the clearing above, a
        // call that writes nothing leaves an empty prompt.
        guidance->szStartPrompt[GUD_PROMPT_UNITS - 1] = 0;
        if (gpsRead && gps.ucValid == 1) MEK_GUIDE_SetLocInfo(guidance->ulLocTime, &guidance->stLocPos, nullptr, 0);
    }
    tagGJOURNEY *j = g_pstJourney;
    // The re-plan value is that of the last filled request, not something stored with this route.
    // The result of adding the entry is ignored, so a failure there doesn't affect the guidance.
    if (j != nullptr && g_stRouteParam.replan == 0 && g_stRouteParam.tbtMode == 0 && MEK_DEMO_IsSimulating() != 1) {
        ROU_AddJourneyPointToHistory(JNY_ROW_DEST);
    }
    return SAF_GetStaticRoadList(route);
}
