/*
 * The middle layer's car and road queries: what the car is on and where
 * (with the map module's car-information cache, so that a car that has not
 * moved does not read the road data again), what lies at a view's centre, the
 * roads parallel to the car's road and the change onto one of them, the car
 * road's lanes, road binding and attributes, and the hand placement of the
 * car.
 *
 * Reads the location manager's car (g_pstLocCar), the map managers' state
 * (g_pstPub, g_pstViewData, g_pstMapGuide) and the guidance state, and asks
 * the map scene, the data layer and the POI module through the kernel facade.
 * Called from the host's main thread (the car-location timer and the public
 * API).
 */
#include <cstring>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/frame/middle/vmmid_ids.h"
#include "Engine/guide/gud_services.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "vmmid_calls_targets.h"
#include "vmmid_forward_targets.h"

using navi::mid::FromKernelID;
using navi::mid::SameKernelID;
using navi::mid::ToKernelID;

namespace {

constexpr int32_t kRefused = 1;
constexpr int32_t kNoData = 3;
constexpr int32_t kFailed = -1;

// The localised text for a road or place without a name.
constexpr int32_t kNoNameString = 39;
// At and above this scale value (metres of the ruler) a view's centre is
// named by its area, below by its road.
constexpr float kAreaNameScale = 1000.0f;
// Road binding around a point: 500 m, a few candidates.
constexpr int32_t kBindRadius = 500;
constexpr int32_t kBindCandidates = 4;
// Roads found at a point of a map object: any kind.
constexpr int32_t kAnyRoadKind = 0;
// A lane list of the car's road holds at most this many codes.
constexpr int32_t kMaxCarLanes = 15;
// Journey rows 1..5 are way points.
constexpr int32_t kFirstWaypointRow = 1;
constexpr int32_t kLastWaypointRow = 5;
// A road position handed to the location manager with a road id.
constexpr int32_t kOnGivenRoad = 1;
constexpr int32_t kNoRoad = 0;

int32_t car_ReadParam(int32_t id)
{
    int32_t value = 0;
    CFG_GetParam(id, &value);
    return value;
}

void car_CopyName(GCHAR *to, const GCHAR *from)
{
    // Names are kept to 63 units and a terminator; null copies an empty name.
    Gstrlcpy(to, from, GMAX_NAME);
}

void car_NoName(GCHAR *to) { car_CopyName(to, GSTR_GetString(kNoNameString)); }

bool car_SamePoint(const tagGCOORD &a, const tagGCOORD &b) { return a.x == b.x && a.y == b.y; }

// A road of the kernel by its id: false when the map module does not know it.
bool car_RoadByID(const tagGVAEOBJECTID &id, tagGMAPROADINFO *road)
{
    if (id.unMeshID == 0 && id.unObjectID == 0) {
        return false;
    }
    int32_t words[3];
    static_assert(sizeof(words) == sizeof(id));
    std::memcpy(words, &id, sizeof(words));
    std::memset(road, 0, sizeof(*road));
    return MEK_MAP_GetRoadInfoById(words[0], words[1], words[2], road) == 0;
}

// The road nearest to a point of a view: false when there is none.
bool car_RoadAt(void *view, const tagGCOORD &point, tagGMAPROADINFO *road)
{
    std::memset(road, 0, sizeof(*road));
    return view != nullptr && MEK_MAP_GetOneRoadbyMapObj(view, point.x, point.y, kAnyRoadKind, road) == 0;
}

void *car_MainView()
{
    void *view = nullptr;
    VMMID_GetMapViewHandle(GMAPVIEW_TYPE_MAIN, &view);
    return view;
}

// The district of a point (-1 when the data has none).
int32_t car_AdminCodeAt(const tagGCOORD &point)
{
    tagDBADCODEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.lLevel = GDB_ADCODE_LEVEL_DISTRICT;
    const int32_t found = MEK_DAT_GetAdmincode(CFG_GetMapPath(), &point, &request);
    if (found == GD_ERR_FAILED || found <= 0 || request.nCount <= 0 || request.pstCodes == nullptr) {
        return -1;
    }
    return request.pstCodes[0].lAdminCode;
}

// An area's name: its town, else its city, else (when provinces count) its
// province. false when the POI module does not know the area.
bool car_AreaNameOf(int32_t code, int32_t language, bool withProvince, GCHAR *name)
{
    if (code < 0) {
        return false;
    }
    tagGADAREAINFOEX area;
    std::memset(&area, 0, sizeof(area));
    int32_t askedLanguage = language;
    if (MEK_POI_GetAdareaExtraInfo(code, &askedLanguage, &area) != 0) {
        return false;
    }
    if (area.szTownName[0] != 0) {
        car_CopyName(name, area.szTownName);
    } else if (area.szCityName[0] != 0 || !withProvince) {
        car_CopyName(name, area.szCityName);
    } else {
        car_CopyName(name, area.szProvName);
    }
    return true;
}

// The name of the area the car is in, through the cache of the last area.
void car_AreaName(const tagGCOORD &point, int32_t language, GCHAR *name)
{
    tagGMAPCARCACHE &cache = g_pstPub->stCarCache;
    const int32_t code = car_AdminCodeAt(point);
    if (code >= 0 && code == cache.lAreaCode && language == cache.lAreaLanguage && cache.szAreaName[0] != 0) {
        car_CopyName(name, cache.szAreaName);
        return;
    }
    if (car_AreaNameOf(code, language, false, name)) {
        cache.lAreaCode = code;
        cache.lAreaLanguage = language;
        car_CopyName(cache.szAreaName, name);
        return;
    }
    car_NoName(name);
    cache.lAreaCode = -1;
}

void car_Remember(const tagGCARINFO &info, int32_t language)
{
    tagGMAPCARCACHE &cache = g_pstPub->stCarCache;
    cache.stInfo = info;
    cache.stRoadID = info.stRoadID;
    cache.lLanguage = language;
    cache.stCarCoord = info.stCoord;
    cache.bValid = 1;
}

// With a satellite fix: the road the location manager matched the car to.
void car_InfoWithFix(tagGCARINFO *info, int32_t language)
{
    const tagGLOCCAR &loc = *g_pstLocCar;
    tagGMAPCARCACHE &cache = g_pstPub->stCarCache;
    info->lValue = loc.lMatchValue;
    FromKernelID(loc.stRoadID, &info->stRoadID);
    if (cache.bValid == 1 && SameKernelID(ToKernelID(cache.stRoadID), loc.stRoadID) && cache.lLanguage == language) {
        info->stRoadID = cache.stRoadID;
        if (cache.stInfo.szRoadName[0] != 0) {
            car_CopyName(info->szRoadName, cache.stInfo.szRoadName);
        } else {
            car_AreaName(info->stCoord, language, info->szRoadName);
        }
        return;
    }
    tagGMAPROADINFO road;
    if (car_RoadByID(loc.stRoadID, &road)) {
        car_CopyName(info->szRoadName, road.szName);
    } else if (car_RoadByID(loc.stRoadID2, &road)) {
        FromKernelID(loc.stRoadID2, &info->stRoadID);
        car_CopyName(info->szRoadName, road.szName);
    } else if (cache.bValid == 1 && car_SamePoint(cache.stCarCoord, info->stCoord)) {
        info->stRoadID = cache.stInfo.stRoadID;
        car_CopyName(info->szRoadName, cache.stInfo.szRoadName);
    } else if (car_RoadAt(car_MainView(), info->stCoord, &road)) {
        FromKernelID(road.stRoadID, &info->stRoadID);
        car_CopyName(info->szRoadName, road.szName);
    } else {
        std::memset(&info->stRoadID, 0, sizeof(info->stRoadID));
        car_AreaName(info->stCoord, language, info->szRoadName);
    }
    car_Remember(*info, language);
}

// Without a fix: the road the guidance bound the car to.
void car_InfoWithoutFix(tagGCARINFO *info, int32_t language)
{
    tagGMAPCARCACHE &cache = g_pstPub->stCarCache;
    if (g_pstMapGuide != nullptr) {
        info->stRoadID = g_pstMapGuide->stRoadID;
        info->lValue = g_pstMapGuide->lCarValue;
    }
    if (cache.bValid == 1 && car_SamePoint(cache.stCarCoord, info->stCoord) && cache.lLanguage == language) {
        if (cache.stInfo.szRoadName[0] != 0) {
            car_CopyName(info->szRoadName, cache.stInfo.szRoadName);
        } else {
            car_AreaName(info->stCoord, language, info->szRoadName);
        }
        return;
    }
    tagGMAPROADINFO road;
    if (car_RoadAt(car_MainView(), info->stCoord, &road)) {
        car_CopyName(info->szRoadName, road.szName);
    } else {
        car_NoName(info->szRoadName);
    }
    car_Remember(*info, language);
}

const tagGCOORD &car_BoundPoint(const tagVMBINDROADINFO &road)
{
    return road.lKind == 1 ? road.stPoint2 : road.stPoint1;
}

// The first road bound within the radius of a point (null when none).
const tagVMBINDROADINFO *car_BindAt(int32_t mode, int32_t heading, const tagGVAEOBJECTID *link, int32_t x, int32_t y,
                                    int32_t most)
{
    int32_t words[3] = {0, 0, 0};
    if (link != nullptr) {
        std::memcpy(words, link, sizeof(words));
    }
    void *found = nullptr;
    const int32_t count =
        MEK_MAP_GetBindRoad(mode, heading, words[0], words[1], words[2], kBindRadius, x, y, most, 0, &found);
    return count > 0 ? static_cast<const tagVMBINDROADINFO *>(found) : nullptr;
}

}  // namespace

int32_t VMMID_GetCarInfo(tagGCARINFO *info)
{
    if (info == nullptr || g_pstPub == nullptr) {
        return kNoData;
    }
    std::memset(info, 0, sizeof(*info));
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    MAPPUB_GetCarInfoEx(nullptr, &car);
    info->stCoord = car.stCoord;
    info->asValue[0] = car.asValue[0];
    info->asValue[1] = car.asValue[1];

    if (MEK_DEMO_IsSimulating() == 1) {
        if (g_pstGudState != nullptr && g_pstGudState->szCurRoadName[0] != 0) {
            car_CopyName(info->szRoadName, g_pstGudState->szCurRoadName);
        }
        if (g_pstMapGuide != nullptr) {
            info->stRoadID = g_pstMapGuide->stRoadID;
            info->lValue = g_pstMapGuide->lCarValue;
        }
        return 0;
    }
    const int32_t language = car_ReadParam(G_SYS_LANGUAGE);
    if (g_pstLocCar != nullptr && g_pstLocCar->bFixValid == 1) {
        car_InfoWithFix(info, language);
    } else {
        car_InfoWithoutFix(info, language);
    }
    return 0;
}

int32_t VMMID_GetMapViewCenterInfo(void *view, tagGMAPCENTERINFO *info)
{
    if (info == nullptr) {
        return kRefused;
    }
    void *shown = view != nullptr ? view : car_MainView();
    tagGMAPOBJINFO object;
    std::memset(&object, 0, sizeof(object));
    if (shown == nullptr || MEK_GRA_GetMapObjInfo(shown, &object) != 0) {
        return 255;
    }
    std::memset(info, 0, sizeof(*info));
    const tagGCOORD center = {object.nCenterX, object.nCenterY};
    info->stCenter = center;
    if (object.fScaleValue >= kAreaNameScale) {
        car_AreaNameOf(car_AdminCodeAt(center), car_ReadParam(G_SYS_LANGUAGE), true, info->szName);
    } else if (MEK_DEMO_IsSimulating() == 1 && MAPPARAM_GetMapViewMoveStatus(shown) == 0 && g_pstMapGuide != nullptr) {
        // The demo drive's road, while the user leaves the map where the car is.
        info->stRoadID = g_pstMapGuide->stRoadID;
        tagGMAPROADINFO road;
        if (car_RoadByID(ToKernelID(g_pstMapGuide->stRoadID), &road)) {
            car_CopyName(info->szName, road.szName);
        }
    } else {
        tagGMAPROADINFO road;
        if (car_RoadAt(shown, center, &road)) {
            FromKernelID(road.stRoadID, &info->stRoadID);
            car_CopyName(info->szName, road.szName);
        }
    }
    if (info->szName[0] == 0) {
        car_NoName(info->szName);
    }
    return 0;
}

int32_t *VMMID_GetLocInfo(int32_t *out)
{
    if (out == nullptr) {
        return nullptr;
    }
    LOC_GetLocInfo(out);
    return out;
}

int32_t VMMID_GetCarParallelRoads(tagGCARPARALLELROAD **roads, uint32_t *count)
{
    if (roads == nullptr || count == nullptr) {
        return kRefused;
    }
    tagGLOCPARALLEL parallel;
    std::memset(&parallel, 0, sizeof(parallel));
    if (g_pstPub == nullptr || MEK_LOC_GetParallelRoad(reinterpret_cast<int32_t *>(&parallel)) != 0 ||
        parallel.nCount <= 0) {
        return kNoData;
    }
    const int32_t n = parallel.nCount < GMAP_MAX_PARALLEL_ROADS ? parallel.nCount : GMAP_MAX_PARALLEL_ROADS;
    std::memset(g_pstPub->astParallelRoad, 0, sizeof(g_pstPub->astParallelRoad));
    for (int32_t i = 0; i < n; ++i) {
        tagGCARPARALLELROAD &entry = g_pstPub->astParallelRoad[i];
        FromKernelID(parallel.astRoad[i], &entry.stRoadID);
        tagGMAPROADINFO road;
        if (car_RoadByID(parallel.astRoad[i], &road)) {
            car_CopyName(entry.szRoadName, road.szName);
        }
    }
    *roads = g_pstPub->astParallelRoad;
    *count = static_cast<uint32_t>(n);
    return 0;
}

int32_t VMMID_ChangeCarRoad(int32_t word0, int32_t word1, int32_t word2, int32_t word3)
{
    const tagGVAEOBJECTID road = ToKernelID(navi::mid::IDFromWords(word0, word1, word2, word3));
    tagGLOCCAR car;
    std::memset(&car, 0, sizeof(car));
    if (g_pstLocCar != nullptr) {
        car = *g_pstLocCar;
    }
    if (MEK_LOC_SetCarPos(car.stCoord.x, car.stCoord.y, car.lLevel, car.fDirection, kOnGivenRoad, &road) != 0) {
        return kFailed;
    }
    if (g_pstViewData == nullptr || g_pstViewData->lRouteCount <= 0) {
        return 0;
    }
    // With a route: the car's new road becomes the journey's start.
    const tagVMBINDROADINFO *bound =
        car_BindAt(GBIND_MODE_LINK, static_cast<int32_t>(car.fDirection), &road, car.stCoord.x, car.stCoord.y, 1);
    if (bound == nullptr) {
        return kFailed;
    }
    const tagGPOI *rows = nullptr;
    if (JNY_GetCurrentJourneyPoint(&rows) == 0 && rows != nullptr) {
        bool passed[kLastWaypointRow + 1] = {};
        for (int32_t row = kFirstWaypointRow; row <= kLastWaypointRow; ++row) {
            passed[row] = rows[row].ucPassed == 1;
        }
        for (int32_t row = kFirstWaypointRow; row <= kLastWaypointRow; ++row) {
            if (passed[row]) {
                JNY_DelJourneyPoint(row);
            }
        }
    }
    tagGPOI start;
    std::memset(&start, 0, sizeof(start));
    start.stCoord = car_BoundPoint(*bound);
    start.lAdminCode = car_AdminCodeAt(start.stCoord);
    car_CopyName(start.szName, bound->szName);
    return JNY_SetStartBindRoad(&start, bound);
}

int32_t VMMID_GetCarLanes(int16_t *lanes, int32_t count)
{
    if (lanes == nullptr || count < 1) {
        return kRefused;
    }
    int16_t found[GROAD_MAX_LANES] = {};
    if (g_pstViewData == nullptr) {
        return kNoData;
    }
    const int32_t available = MAPPUB_GetLanesObj(found, 0);
    if (available <= 0) {
        return kNoData;
    }
    std::memset(lanes, 0, sizeof(int16_t) * static_cast<size_t>(count));
    int32_t n = count < kMaxCarLanes ? count : kMaxCarLanes;
    n = n < available ? n : available;
    std::memcpy(lanes, found, sizeof(int16_t) * static_cast<size_t>(n));
    int32_t hasRoute = 0;
    return CFG_GetParam(G_GUIDE_HAS_ROUTE, &hasRoute);
}

int32_t VMMID_GetRoadInfo(tagGPOI *road, int32_t lon, int32_t lat, int32_t angle)
{
    if (road == nullptr || lon <= 0 || lat <= 0) {
        return kRefused;
    }
    const tagVMBINDROADINFO *bound = car_BindAt(GBIND_MODE_SEARCH, angle, nullptr, lon, lat, kBindCandidates);
    if (bound == nullptr) {
        return kNoData;
    }
    road->stCoord = car_BoundPoint(*bound);
    road->lDistance = bound->lDistance;
    FromKernelID(bound->stLinkID, &road->stObjectID);
    car_CopyName(road->szName, bound->szName);
    return 0;
}

int32_t VMMID_GetRoadAttr(const tagGOBJECTID *road, int32_t kind, tagGROADATTR *attr)
{
    if (road == nullptr || attr == nullptr || road->unMeshID == 0 || road->unObjectID == 0 ||
        road->u16AdareaID == 0) {
        return kRefused;
    }
    const tagGVAEOBJECTID id = ToKernelID(*road);
    tagDBROADATTR read;
    std::memset(&read, 0, sizeof(read));
    if (MEK_DAT_GetRoadAttr(&id, kind, &read) != 0) {
        return kFailed;
    }
    std::memset(attr, 0, sizeof(*attr));
    attr->stRoadID = *road;
    FromKernelID(read.stRoadID, &attr->stRoadID);
    attr->lRoadWord = read.lRoadWord;
    car_CopyName(attr->szName, read.szName);
    attr->stFirst = read.stFirst;
    attr->stLast = read.stLast;
    attr->lProperty = read.lProperty;
    attr->lFiveTimes = read.lFiveTimes;
    attr->lLineKind = read.lLineKind;
    attr->lWidthClass = read.lWidthClass;
    static_assert(sizeof(attr->ausLanes) == sizeof(read.ausLanes));
    std::memcpy(attr->ausLanes, read.ausLanes, sizeof(attr->ausLanes));
    return 0;
}

int32_t VMMID_AdjustCar(void *view, const tagGCOORD *point)
{
    if (point == nullptr) {
        return kRefused;
    }
    tagGLOCCAR car;
    std::memset(&car, 0, sizeof(car));
    if (g_pstLocCar != nullptr) {
        car = *g_pstLocCar;
    }
    car.stCoord = *point;
    MEK_LOC_SetCarPos(point->x, point->y, car.lLevel, car.fDirection, kNoRoad, nullptr);
    // The new place's safety cameras and traffic events are announced now.
    SAF_PlaySafeDrivingInfo(&car, nullptr);
    TPEG_PlaySoundInfo();
    void *shown = view != nullptr ? view : car_MainView();
    if (shown != nullptr) {
        tagGMOVEMAP move;
        move.eOP = GMOVEMAP_TO_COORD;
        move.deltaCoord = *point;
        MAPCTRL_MoveMap(shown, &move);
    }
    if (g_pstViewData != nullptr) {
        g_pstViewData->stAdjustPoint = *point;
    }
    const tagVMBINDROADINFO *bound =
        car_BindAt(GBIND_MODE_SEARCH, static_cast<int32_t>(car.fDirection), nullptr, point->x, point->y, 1);
    if (g_pstMapGuide != nullptr) {
        std::memset(&g_pstMapGuide->stRoadID, 0, sizeof(g_pstMapGuide->stRoadID));
        std::memset(&g_pstMapGuide->stRoadCoord, 0, sizeof(g_pstMapGuide->stRoadCoord));
        if (bound != nullptr) {
            g_pstMapGuide->stRoadCoord = car_BoundPoint(*bound);
            FromKernelID(bound->stLinkID, &g_pstMapGuide->stRoadID);
        }
    }
    return 0;
}
