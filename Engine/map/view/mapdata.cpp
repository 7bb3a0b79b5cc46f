/*
 * Per-view map data (mapdata.h): the record g_pstViewData, the map object of
 * each view type, the two frame buffers and the preparation of one frame per
 * view type from the map scene's display lists (through the kernel facade),
 * guidance's route data and the car.
 */
#include "Engine/map/view/mapdata.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/routemap/routemap_types.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/maprct.h"
#include "Engine/map/view/maptmc.h"
#include "Engine/map/view/mapview.h"

// Guidance writes its own records into the frame's slots through pointers of
// their type: each slot must hold its record and be aligned for it.
static_assert(sizeof(tagVMPATHOBJ) <= GMAP_PATH_OBJ_BYTES, "a path-object slot holds guidance's path object");
static_assert(sizeof(tagVMZOOMBLOCK) <= sizeof(tagGMAPVIEWFRAME::aucZoomView), "the zoom slot holds the zoom block");
static_assert(3 * sizeof(tagVMGUIDEPOST) <= sizeof(tagGMAPVIEWFRAME::aucGuidePost), "the guide-post slot holds three posts");
static_assert(sizeof(tagVMSIGNBOARD) <= sizeof(tagGMAPVIEWFRAME::aucSignPost), "the sign-post slot holds a sign board");
static_assert(alignof(tagVMPATHOBJ) <= 8 && alignof(tagVMZOOMBLOCK) <= 8 && alignof(tagVMGUIDEPOST) <= 8 &&
                  alignof(tagVMSIGNBOARD) <= 8,
              "guidance's records need at most 8-byte alignment");
static_assert(offsetof(tagGMAPVIEWFRAME, aucRoutePath) % 8 == 0 && offsetof(tagGMAPVIEWFRAME, aucMultiPath) % 8 == 0 &&
                  offsetof(tagGMAPVIEWFRAME, aucDiffPath) % 8 == 0 && offsetof(tagGMAPVIEWFRAME, aucCar) % 8 == 0 &&
                  offsetof(tagGMAPVIEWFRAME, aucGuidePost) % 8 == 0 &&
                  offsetof(tagGMAPVIEWFRAME, aucSignPost) % 8 == 0 && offsetof(tagGMAPVIEWFRAME, aucZoomView) % 8 == 0,
              "guidance's slots are 8-aligned in the frame record");
static_assert(GMAP_PATH_OBJ_BYTES % 8 == 0, "every path-object slot of an array stays 8-aligned");
static_assert(alignof(tagGMAPVIEWDATA) >= 8, "the view data keeps its slots' alignment");

using namespace navi::mapview;

namespace {

tagGMAPVIEWDATA s_stViewData;
tagGBITMAP *s_pstOwnMain = nullptr;   // the main frame buffer made here

// Guidance parameters (MEK_GUIDE_GetParam).
constexpr int32_t kGuideZoomOpen = 1;
constexpr int32_t kGuideZoomExists = 2;
// A sign post farther than this (metres) counts as none.
constexpr int32_t kSignPostMaxDistance = 500;
// Road under the centre: only below this scale value, in match-road mode 3.
constexpr float kMatchRoadScale = 1000.0f;
constexpr int32_t kMatchRoadMode = 3;
// Pitch (degrees) at or below which the two-mode scheme calls a view pitched.
constexpr float kPitchedAtMost = 89.0f;
// City traffic is fetched above this scale level.
constexpr int32_t kTrafficFromLevel = 5;
// The scene's answer when its real-city data lies over the 2D layers.
constexpr int32_t kRealCityWithBase = 2;
// Favourites: pool bytes the Part computed with 4-byte pointers: a category
// entry (count, pointer) and a layer record (category, x, y, 64 units, spare).
constexpr int32_t kFavCategoryBytes = 8;
constexpr int32_t kFavItemBytes = 144;

tagGMAPVIEWFRAME &frame() { return s_stViewData.stFrame; }

bool data_RoutePresent() { return s_stViewData.lRouteCount > 0; }

bool data_Moved(void *obj) { return MAPPARAM_GetMapViewMoveStatus(obj) == 1; }

// A cleared RGB565 frame buffer descriptor from the random pool (pixels from
// the heap); null when memory is short.
tagGBITMAP *data_NewBitmap()
{
    auto *bitmap = static_cast<tagGBITMAP *>(Map_RanMEM_Malloc(static_cast<int32_t>(sizeof(tagGBITMAP))));
    if (bitmap != nullptr) {
        std::memset(bitmap, 0, sizeof(*bitmap));
        bitmap->nID = -1;
        bitmap->nBytesPerPixel = 2;
        bitmap->nBitsPerPixel = 16;
    }
    return bitmap;
}

bool data_SizeBitmap(tagGBITMAP *bitmap, const tagGRECT &r, bool pixels)
{
    const int32_t width = r.right - r.left + 1;
    const int32_t height = r.bottom - r.top + 1;
    Gfree(bitmap->pPixels);
    bitmap->pPixels = nullptr;
    bitmap->nPixelBytes = 0;
    bitmap->nWidth = width > 0 ? width : 0;
    bitmap->nHeight = height > 0 ? height : 0;
    bitmap->nPitch = bitmap->nWidth * 2;
    if (!pixels || bitmap->nWidth == 0 || bitmap->nHeight == 0) {
        return true;
    }
    return ClearedPixels(bitmap, static_cast<size_t>(bitmap->nPitch) * static_cast<size_t>(bitmap->nHeight));
}

void data_FreeBitmap(tagGBITMAP *&bitmap)
{
    if (bitmap != nullptr) {
        Gfree(bitmap->pPixels);
        Map_RanMEM_Free(bitmap);
        bitmap = nullptr;
    }
}

// Releases the object of a view type, clears its slot and tells the host.
void data_Release(int32_t type)
{
    void *&slot = s_stViewData.apMapObj[type];
    if (slot != nullptr) {
        MEK_GRA_ReleaseMapObj(slot);
        slot = nullptr;
        MAPPUB_ReviseMapObj(type, 0);
    }
}

// Makes the object of a view type at the main frame buffer's size, or
// resizes the one that exists; the host is told.
int32_t data_MakeObject(int32_t type)
{
    if (g_pstViewData == nullptr) {
        return -1;
    }
    int32_t width = frame().lViewWidth;
    int32_t height = s_stViewData.lViewHeight;
    if (const tagGBITMAP *fb = s_stViewData.pstFrameBuffer) {
        width = fb->nWidth;
        height = fb->nHeight;
    }
    void *&slot = s_stViewData.apMapObj[type];
    int32_t result = 0;
    if (slot != nullptr) {
        result = MEK_GRA_ResizeView(slot, width, height);
    } else {
        result = MEK_GRA_CreateMapObj(width, height, type, &slot);
    }
    MAPPUB_ReviseMapObj(type, 1);
    return result;
}

void *data_Object(void *view, int32_t type)
{
    return view != nullptr ? view : s_stViewData.apMapObj[type];
}

// The zoom visibility check of the main and journey-demo preparations.
void data_CheckZoomVisible(void *obj)
{
    if (MEK_GUIDE_GetParam(kGuideZoomExists) == 1 && MAPPARAM_GetVMMapParam(GMAPPARAM_ZOOM_ENABLED) != 0 &&
        Param(G_MAP_PLAIN_MODE) == 0 && !data_Moved(obj) && MEK_GUIDE_GetParam(kGuideZoomOpen) == 1) {
        frame().bZoomVisible = 1;
        frame().bZoomShown = 1;
    }
}

// Sign posts and guide post of the next maneuver; the car is placed again
// (mode 0) when a post is shown or a junction zoom exists.
void data_GetPosts(void *obj)
{
    tagGMAPVIEWFRAME &f = frame();
    if (Param(G_MAP_SHOW_SIGNPOST) == 1 && !data_Moved(obj)) {
        const int32_t n = MEK_GUIDE_GetSignPost(1, 1, f.aucSignPost);
        int32_t distance = 0;
        std::memcpy(&distance, f.aucSignPost + 3 * sizeof(int32_t), sizeof(distance));
        f.lSignPostCount = n > 0 && distance <= kSignPostMaxDistance ? n : 0;
    }
    if (Param(G_MAP_SHOW_GUIDEPOST) == 1 && !data_Moved(obj)) {
        const int32_t n = MEK_GUIDE_GetGuidePost(3, 0, f.aucGuidePost);
        f.lGuidePostCount = n > 0 ? n : 0;
    }
}

void data_PlaceCarForPosts(void *obj)
{
    const tagGMAPVIEWFRAME &f = frame();
    if (f.lSignPostCount > 0 || f.lGuidePostCount > 0 || MEK_GUIDE_GetParam(kGuideZoomExists) > 0) {
        MAPPUB_SetCarPosition(obj, 0);
    }
}

void data_RouteEvents(void *obj)
{
    MAPGUD_GetTrafEventOnPath(obj, frame().aucRoutePath, &frame().pRouteEvents, &frame().lRouteEventCount);
}

struct Lists {
    bool blocks;
    bool arrows;
    bool points;
};

void data_GetLists(void *obj, Lists which)
{
    tagGMAPVIEWFRAME &f = frame();
    if (which.blocks && Param(G_MAP_SHOW_BLOCKS) != 0) {
        f.lBlockCount = MEK_MAP_GetBlockObject(obj, &f.pBlocks);
    }
    f.lAreaCount = MEK_MAP_GetAreaObject(obj, &f.pAreas);
    f.lLineCount = MEK_MAP_GetLineObject(obj, &f.pLines);
    f.lRoadNameCount = MEK_MAP_GetRoadNameObject(obj, &f.pRoadNames);
    if (which.arrows) {
        f.lArrowCount = MEK_MAP_GetArrowObject(obj, &f.pArrows);
    }
    if (which.points) {
        f.lPointCount = MEK_MAP_GetPointObject(obj, &f.pPoints);
    }
}

void data_Car(void *obj) { MAPPUB_GetCarInfoEx(obj, reinterpret_cast<tagGMAPCARINFO *>(frame().aucCar)); }

// The car's geographic point of the frame being prepared (the location
// manager's car, where the car symbol stands), for every view type: the
// view snapshot (VMMID_GetMapView) turns it into the car's screen point
// through the current view.
void data_KeepCarCoord()
{
    if (g_pstLocCar != nullptr) {
        s_stViewData.stCarCoord = g_pstLocCar->stCoord;
    }
}

int32_t data_CollectMask(bool blocksAllowed)
{
    return blocksAllowed && Param(G_MAP_SHOW_BLOCKS) != 0 ? GMAPDATA_COLLECT_BLOCKS : GMAPDATA_COLLECT_PLAIN;
}

void data_Finish(void *obj, int32_t mask)
{
    MEK_MAP_GetCollectSort(obj, mask, frame().apCollect);
    MEK_MAP_EndPreDrawMap(obj);
}

void data_Begin(void *obj) { MEK_MAP_BeginPreDrawMap(obj, MAPCTRL_GetLabelBufferMode(), static_cast<int32_t>(GTickCount())); }

// The main preparation (views 0, 4, 5).
int32_t data_MainMapData(void *obj, bool mainObject)
{
    const bool route = data_RoutePresent();
    if (route && mainObject) {
        data_CheckZoomVisible(obj);
    }
    data_Begin(obj);
    if (route && mainObject) {
        data_GetPosts(obj);
    }
    data_PlaceCarForPosts(obj);
    if (route) {
        MEK_GUIDE_GetPathObject(obj, nullptr, frame().aucRoutePath);
        data_RouteEvents(obj);
    }
    if (Param(G_MAP_SHOW_BLOCKS) != 0) {
        frame().lBlockCount = MEK_MAP_GetBlockObject(obj, &frame().pBlocks);
    }
    frame().lAreaCount = MEK_MAP_GetAreaObject(obj, &frame().pAreas);
    if (Param(G_MAP_MATCHROAD_MODE) == kMatchRoadMode && frame().stObjInfo.fScaleValue < kMatchRoadScale) {
        tagGMAPROADINFO road;
        std::memset(&road, 0, sizeof(road));
        const tagGRECT &screen = frame().stObjInfo.stScreenRect;
        MEK_MAP_GetOneRoadbyMapObj(obj, (screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2, 0, &road);
    }
    data_GetLists(obj, {false, true, true});
    if (Param(G_FAV_OPTION0) == 1) {
        frame().lTrackCount = MEK_TRACK_GetTrackObjs(obj, &frame().pTracks);
    }
    data_Car(obj);
    MAPDATA_GetFavoriteData(obj);
    MAPDATA_GetTMCMapData(obj);
    MAPDATA_PointsTransfer(obj);
    data_Finish(obj, data_CollectMask(true));
    return 0;
}

// An overview view's object: the given one, the slot's, or a new one made by
// guidance with an overview request of the view's kind.
void *data_OverviewObject(void *view, int32_t type, int32_t kind, bool *made)
{
    *made = false;
    if (view != nullptr) {
        return view;
    }
    if (s_stViewData.apMapObj[type] != nullptr) {
        return s_stViewData.apMapObj[type];
    }
    tagGOVERVIEWREQ request;
    std::memset(&request, 0, sizeof(request));
    request.lKind = kind;
    request.lOverviewParam = Param(G_GUIDE_OVERVIEW_PARAM);
    request.lFlag = 1;
    if (kind == GOVERVIEW_CROSS) {
        request.lJunction = g_stRoute.lCrossIndex;
        tagGRECT r = RectParam(G_HRECT_MAPVIEW);
        r.right += 1;
        r.bottom += 1;
        request.stMapRect = r;
        request.stScreenRect = r;
    } else {
        // Kind 4 is centred on the selected traffic segment of guidance's
        // list, which guidance fills in when it makes the object.
        request.stMapRect = RectParam(G_HRECT_OVERVIEW);
        tagGRECT screen = RectParam(G_HRECT_SCREEN);
        screen.right += 1;
        screen.bottom += 1;
        request.stScreenRect = screen;
    }
    void *obj = MEK_GUIDE_GetOverviewMapObj(nullptr, kind, &request);
    if (obj == nullptr) {
        return nullptr;
    }
    *made = true;
    s_stViewData.apMapObj[type] = obj;
    if (type != GMAPVIEW_TYPE_CROSS) {
        MAPPUB_ReviseMapObj(type, 0);
        // The other overview objects belong to guidance: only the references go.
        for (int32_t other : {GMAPVIEW_TYPE_ROUTE, GMAPVIEW_TYPE_MULTIROUTE, GMAPVIEW_TYPE_PARTTRAFFIC,
                              GMAPVIEW_TYPE_DIFFROUTE}) {
            if (other != type) {
                s_stViewData.apMapObj[other] = nullptr;
            }
        }
        frame().eFrameViewMode = 0;
    }
    return obj;
}

struct OverviewRow {
    int32_t type;
    int32_t kind;
    bool carPlaced;
    bool favourites;
    bool traffic;
    bool car;
    int32_t mask;   // 0: 127 with blocks on, else 79
};
constexpr OverviewRow kOverviews[] = {
    {GMAPVIEW_TYPE_ROUTE, GOVERVIEW_ROUTE, true, true, true, true, 0},
    {GMAPVIEW_TYPE_MULTIROUTE, GOVERVIEW_MULTI, true, true, true, true, 0},
    {GMAPVIEW_TYPE_CROSS, GOVERVIEW_CROSS, true, false, true, true, GMAPDATA_COLLECT_PLAIN},
    {GMAPVIEW_TYPE_PARTTRAFFIC, GOVERVIEW_TRAFFIC, false, false, false, false, GMAPDATA_COLLECT_SMALL},
    {GMAPVIEW_TYPE_DIFFROUTE, GOVERVIEW_DIFF, true, true, true, true, GMAPDATA_COLLECT_PLAIN},
};

int32_t data_Overview(void *view, const OverviewRow &row)
{
    if (row.type == GMAPVIEW_TYPE_CROSS && g_stRoute.lCrossIndex < 0) {
        return GMAPDATA_NO_OBJECT;
    }
    bool made = false;
    void *obj = data_OverviewObject(view, row.type, row.kind, &made);
    if (obj == nullptr) {
        return GMAPDATA_NO_OBJECT;
    }
    tagGMAPVIEWFRAME &f = frame();
    void *routes[GMAP_MAX_ROUTES] = {};
    int32_t routeCount = 0;
    if (row.type == GMAPVIEW_TYPE_DIFFROUTE) {
        VMMID_GetGuideRouteList(routes, GMAP_MAX_ROUTES, &routeCount);
        routeCount = routeCount < 0 ? 0 : (routeCount > GMAP_MAX_ROUTES ? GMAP_MAX_ROUTES : routeCount);
        if (routeCount < 2) {
            return GMAPDATA_FEW_ROUTES;
        }
        f.lDiffRouteCount = made ? 2 : routeCount;
    }
    MAPDATA_SetMapObjInfo(obj);
    if (row.carPlaced) {
        MAPPUB_SetCarPosition(obj, 1);
    }
    data_Begin(obj);
    data_GetLists(obj, {false, true, true});
    switch (row.type) {
    case GMAPVIEW_TYPE_MULTIROUTE:
        VMMID_GetGuideRouteList(routes, GMAP_MAX_ROUTES, &routeCount);
        routeCount = routeCount < 0 ? 0 : (routeCount > GMAP_MAX_ROUTES ? GMAP_MAX_ROUTES : routeCount);
        f.lMultiRouteCount = routeCount;
        for (int32_t i = 0; i < routeCount; ++i) {
            MEK_GUIDE_GetPathObject(obj, routes[i], f.aucMultiPath[i]);
        }
        if (routeCount > 0) {
            data_RouteEvents(obj);
        } else {
            std::memset(f.aucMultiPath, 0, sizeof(f.aucMultiPath));
        }
        break;
    case GMAPVIEW_TYPE_DIFFROUTE:
        for (int32_t i = 0; i < f.lDiffRouteCount; ++i) {
            std::memset(f.aucDiffPath[i], 0, sizeof(f.aucDiffPath[i]));
            MEK_GUIDE_GetPathObject(obj, routes[i], f.aucDiffPath[i]);
            data_RouteEvents(obj);
        }
        break;
    default:
        if (data_RoutePresent()) {
            MEK_GUIDE_GetPathObject(obj, nullptr, f.aucRoutePath);
            if (row.type != GMAPVIEW_TYPE_PARTTRAFFIC) {
                data_RouteEvents(obj);
            }
        }
        break;
    }
    if (row.favourites) {
        MAPDATA_GetFavoriteData(obj);
    }
    if (row.traffic) {
        MAPDATA_GetTMCMapData(obj);
    }
    if (row.car) {
        data_Car(obj);
    }
    MAPDATA_PointsTransfer(obj);
    data_Finish(obj, row.mask != 0 ? row.mask : data_CollectMask(true));
    return 0;
}

int32_t data_JourneyPoints(void *obj)
{
    if (obj == nullptr) {
        return GMAPDATA_NO_OBJECT;
    }
    data_Begin(obj);
    data_GetLists(obj, {false, false, true});
    MAPDATA_GetFavoriteData(obj);
    MAPDATA_PointsTransfer(obj);
    data_Car(obj);
    data_Finish(obj, GMAPDATA_COLLECT_SMALL);
    return 0;
}

int32_t data_Bus(void *obj)
{
    if (obj == nullptr) {
        return GMAPDATA_NO_OBJECT;
    }
    MAPDATA_SetMapObjInfo(obj);
    MAPPUB_SetCarPosition(obj, 1);
    data_Begin(obj);
    data_GetLists(obj, {false, false, true});
    MAPDATA_GetFavoriteData(obj);
    MAPDATA_GetTMCMapData(obj);
    MAPDATA_PointsTransfer(obj);
    data_Car(obj);
    data_Finish(obj, GMAPDATA_COLLECT_PLAIN);
    return 0;
}

int32_t data_ModelDemo(void *obj)
{
    if (obj == nullptr) {
        return GMAPDATA_NO_OBJECT;
    }
    data_Begin(obj);
    data_GetLists(obj, {true, false, true});
    MAPDATA_PointsTransfer(obj);
    data_Finish(obj, data_CollectMask(true));
    return 0;
}

int32_t data_JourneyDemo(void *obj)
{
    const bool route = data_RoutePresent();
    if (route) {
        data_CheckZoomVisible(obj);
    }
    data_Begin(obj);
    if (route) {
        data_GetPosts(obj);
    }
    data_PlaceCarForPosts(obj);
    if (route) {
        MEK_GUIDE_GetPathObject(obj, nullptr, frame().aucRoutePath);
    }
    data_GetLists(obj, {true, true, true});
    data_Car(obj);
    MAPDATA_GetFavoriteData(obj);
    MAPDATA_PointsTransfer(obj);
    data_Finish(obj, data_CollectMask(true));
    return 0;
}

// The real-city branch of views 0 and 14: taken only when the scene reports
// a real-city model and the map is drawn through OpenGL ES.
bool data_RealCityScene()
{
    return MEK_MAP_IsRealCityExist() != 0 && OpenGL();
}

// The real-city preparation: the lists of the main preparation without
// arrows and points (blocks and areas only when the scene has data under its
// city), then the real-city objects.
int32_t data_RealCityMapData(void *obj)
{
    // Driver view on the car while a route is followed with pre-drawing on;
    // the scene takes its own camera height for a height of 0.
    if (Param(G_MAP_PREDRAW) == 1 && data_RoutePresent()) {
        const tagGCOORD &car = s_stViewData.stCarCoord;
        MEK_GRA_SetDriverView(obj, static_cast<double>(car.x), static_cast<double>(car.y), 0.0);
    } else {
        MEK_GRA_UnSetDriverView(obj);
    }
    tagGMAPVIEWFRAME &f = frame();
    data_Begin(obj);
    if (data_RoutePresent()) {
        MEK_GUIDE_GetPathObject(obj, nullptr, f.aucRoutePath);
    }
    if (MEK_MAP_IsRealCityExist() == kRealCityWithBase) {
        if (Param(G_MAP_SHOW_BLOCKS) != 0) {
            f.lBlockCount = MEK_MAP_GetBlockObject(obj, &f.pBlocks);
        }
        f.lAreaCount = MEK_MAP_GetAreaObject(obj, &f.pAreas);
    }
    f.lLineCount = MEK_MAP_GetLineObject(obj, &f.pLines);
    f.lRoadNameCount = MEK_MAP_GetRoadNameObject(obj, &f.pRoadNames);
    data_Car(obj);
    MAPDATA_GetFavoriteData(obj);
    MAPRCT_GetRealCityMapData(obj);
    MAPDATA_PointsTransfer(obj);
    data_Finish(obj, data_CollectMask(true));
    return 0;
}

}  // namespace

tagGMAPVIEWDATA *g_pstViewData = nullptr;

/* ---- Create and destroy ------------------------------------------------------------- */

int32_t MAPDATA_Create(void)
{
    g_pstViewData = &s_stViewData;
    const bool host = g_bUseOutMemory == 1;
    if (!host) {
        std::memset(&s_stViewData, 0, sizeof(s_stViewData));
        s_pstOwnMain = data_NewBitmap();
        if (s_pstOwnMain == nullptr) {
            return 0;
        }
        s_stViewData.pstFrameBuffer = s_pstOwnMain;
        frame().bMainBufferOwned = 1;
    }
    s_stViewData.lSelTmcItem = -1;
    g_stRoute.lCrossIndex = -1;
    g_stRoute.lCrossIndex2 = -1;
    const bool gl = OpenGL();
    data_FreeBitmap(frame().pstZoomBuffer);
    frame().pstZoomBuffer = data_NewBitmap();
    if (frame().pstZoomBuffer == nullptr) {
        return 0;
    }
    frame().lZoomOrientation = Param(G_SYS_ORIENTATION);
    if (!data_SizeBitmap(frame().pstZoomBuffer, RectParam(G_HRECT_ZOOM), !gl)) {
        return 0;
    }
    if (!host) {
        const tagGRECT main = RectParam(G_HRECT_MAPVIEW);
        if (!data_SizeBitmap(s_pstOwnMain, main, true)) {
            return 0;
        }
        frame().lViewWidth = s_pstOwnMain->nWidth;
        s_stViewData.lViewHeight = s_pstOwnMain->nHeight;
    } else if (s_stViewData.pstFrameBuffer != nullptr) {
        frame().lViewWidth = s_stViewData.pstFrameBuffer->nWidth;
        s_stViewData.lViewHeight = s_stViewData.pstFrameBuffer->nHeight;
    }
    return 1;
}

void MAPDATA_Destroy(void)
{
    if (g_pstViewData == nullptr) {
        return;
    }
    if (s_stViewData.pstFrameBuffer == s_pstOwnMain) {
        s_stViewData.pstFrameBuffer = nullptr;
    }
    data_FreeBitmap(s_pstOwnMain);
    frame().bMainBufferOwned = 0;
    data_FreeBitmap(frame().pstZoomBuffer);
    data_Release(GMAPVIEW_TYPE_MAIN);
    tagGMAPVIEWFRAME &f = frame();
    std::memset(f.aucRoutePath, 0, sizeof(f.aucRoutePath));
    std::memset(f.aucMultiPath, 0, sizeof(f.aucMultiPath));
    f.lMultiRouteCount = 0;
    f.lDiffRouteCount = 0;
    s_stViewData.lRouteCount = 0;
    f.pTrackLine = nullptr;
    f.lTrackLineCount = 0;
    // The junction zoom's map object is guidance's (cleared below with the
    // other overview objects); only the host's zoom objects are ours.
    MAPDATA_FreeZoomObject();
    for (int32_t type : {GMAPVIEW_TYPE_SP, GMAPVIEW_TYPE_POI, GMAPVIEW_TYPE_BUS, GMAPVIEW_TYPE_JOURNEY}) {
        data_Release(type);
    }
    // Guidance owns the overview objects; the demo module releases its own.
    for (int32_t type = 0; type < GMAPVIEW_SLOT_COUNT; ++type) {
        if (type != GMAPVIEW_TYPE_MODEL_DEMO && type != GMAPVIEW_TYPE_JOURNEY_DEMO) {
            s_stViewData.apMapObj[type] = nullptr;
        }
    }
    g_pstViewData = nullptr;
}

/* ---- Map objects ----------------------------------------------------------------------- */

int32_t MAPDATA_CreateMainMapObj(void) { return data_MakeObject(GMAPVIEW_TYPE_MAIN); }
int32_t MAPDATA_CreateSPMapObj(void) { return data_MakeObject(GMAPVIEW_TYPE_SP); }
int32_t MAPDATA_CreatePOIMapObj(void) { return data_MakeObject(GMAPVIEW_TYPE_POI); }
int32_t MAPDATA_CreateModelDemoMapObj(void) { return data_MakeObject(GMAPVIEW_TYPE_MODEL_DEMO); }
int32_t MAPDATA_CreateJourneyDemoMapObj(void) { return data_MakeObject(GMAPVIEW_TYPE_JOURNEY_DEMO); }
void MAPDATA_DestroyModelDemoMapObj(void) { data_Release(GMAPVIEW_TYPE_MODEL_DEMO); }
void MAPDATA_DestroyJourneyDmoMapObj(void) { data_Release(GMAPVIEW_TYPE_JOURNEY_DEMO); }

int32_t MAPDATA_CreateViewCrossObj(int32_t junction)
{
    if (junction < 0 || g_pstViewData == nullptr) {
        return 0;
    }
    g_stRoute.lCrossIndex = junction;
    s_stViewData.apMapObj[GMAPVIEW_TYPE_CROSS] = nullptr;
    bool made = false;
    return data_OverviewObject(nullptr, GMAPVIEW_TYPE_CROSS, GOVERVIEW_CROSS, &made) != nullptr ? 0 : -1;
}

int32_t MAPDATA_CreateJnyPointsMapObj(void)
{
    if (g_pstViewData == nullptr) {
        return -1;
    }
    const tagGRECT &r = s_stViewData.stJourneyScreen;
    int32_t w = r.right - r.left;
    int32_t h = r.bottom - r.top;
    const tagGBITMAP *fb = s_stViewData.pstFrameBuffer;
    const int32_t fbW = fb != nullptr ? fb->nWidth : frame().lViewWidth;
    const int32_t fbH = fb != nullptr ? fb->nHeight : s_stViewData.lViewHeight;
    if (!(w > 0 && h > 0 && fbW >= w && fbH >= h)) {
        w = fbW;
        h = fbH;
    }
    int32_t geometry[12] = {w, h, r.left, r.top, r.right, r.bottom, 0, 0, w, h, 0, 0};
    void *&slot = s_stViewData.apMapObj[GMAPVIEW_TYPE_JOURNEY];
    int32_t *kept = frame().alJnyGeometry;
    if (slot != nullptr) {
        if (std::memcmp(kept, geometry, sizeof(geometry)) == 0) {
            return 0;
        }
        const bool swapped = kept[0] == h && kept[1] == w && std::memcmp(kept + 2, geometry + 2, 4 * sizeof(int32_t)) == 0;
        if (swapped) {
            MEK_GRA_ResizeView(slot, w, h);
            std::memcpy(kept, geometry, sizeof(geometry));
            MAPPUB_ReviseMapObj(GMAPVIEW_TYPE_JOURNEY, 1);
            return 0;
        }
        data_Release(GMAPVIEW_TYPE_JOURNEY);
    }
    std::memcpy(kept, geometry, sizeof(geometry));
    return MEK_GRA_CreateMapObjEx(r.left, r.top, r.right, r.bottom, 0, 0, w, h, GMAPVIEW_TYPE_JOURNEY, &slot);
}

int32_t MAPDATA_CreateBusMapObj(const tagGRECT *view, const tagGRECT *bus)
{
    if (g_pstViewData == nullptr || g_pstPub == nullptr || view == nullptr || bus == nullptr) {
        return -1;
    }
    const int32_t w = view->right - view->left;
    const int32_t h = view->bottom - view->top;
    tagGRECT &kept = g_pstPub->stState.stBusOverview;
    void *&slot = s_stViewData.apMapObj[GMAPVIEW_TYPE_BUS];
    if (slot != nullptr) {
        const int32_t keptW = kept.right - kept.left;
        const int32_t keptH = kept.bottom - kept.top;
        if (keptW == w && keptH == h) {
            kept = *view;
            return 0;
        }
        if (keptW == h && keptH == w) {
            kept = *view;
            MEK_GRA_ResizeView(slot, w, h);
            MAPPUB_ReviseMapObj(GMAPVIEW_TYPE_BUS, 1);
            return 0;
        }
        data_Release(GMAPVIEW_TYPE_BUS);
    }
    kept = *view;
    return MEK_GRA_CreateMapObjEx(bus->left, bus->top, bus->right, bus->bottom, view->left, view->top, view->right,
                                  view->bottom, GMAPVIEW_TYPE_BUS, &slot);
}

void *MAPDATA_GetViewObject(int32_t type)
{
    if (g_pstViewData == nullptr || type < 0 || type >= GMAPVIEW_SLOT_COUNT) {
        return nullptr;
    }
    return s_stViewData.apMapObj[type == GMAPVIEW_TYPE_MAIN2 ? GMAPVIEW_TYPE_MAIN : type];
}

void *MAPDATA_GetMainObject(void) { return MAPDATA_GetViewObject(GMAPVIEW_TYPE_MAIN); }

/* ---- One frame ---------------------------------------------------------------------------- */

int32_t MAPDATA_PreDrawMap(void *view, int32_t type)
{
    if (g_pstViewData == nullptr || Param(G_SYS_BACKGROUND) == 1) {
        return GMAPDATA_NOT_PREPARED;
    }
    tagGMAPVIEWFRAME &f = frame();
    if (type != 12) {
        f.ePrevViewType = s_stViewData.eCurViewType;
        s_stViewData.eCurViewType = type;
    }
    // The junction zoom is not prepared over a real-city view (whose objects
    // the per-frame reset below drops).
    const bool realCityShown = MAPRCT_IsRealCityMap() != 0;
    MAPDATA_InitValue(type);
    data_KeepCarCoord();
    if (type != GMAPVIEW_TYPE_SP) {
        data_Release(GMAPVIEW_TYPE_SP);
    }
    if (type != GMAPVIEW_TYPE_POI) {
        data_Release(GMAPVIEW_TYPE_POI);
        MAPELE_InitValue();
    }
    if (type != GMAPVIEW_TYPE_BUS) {
        data_Release(GMAPVIEW_TYPE_BUS);
    }
    if (type != GMAPVIEW_TYPE_JOURNEY) {
        data_Release(GMAPVIEW_TYPE_JOURNEY);
    }
    if (type != GMAPVIEW_TYPE_CROSS) {
        if (f.ePrevViewType == GMAPVIEW_TYPE_CROSS && f.ePrevViewType != s_stViewData.eCurViewType) {
            MAPPUB_ReviseMapObj(GMAPVIEW_TYPE_CROSS, 0);
        }
        g_stRoute.lCrossIndex = -1;
        g_stRoute.lCrossIndex2 = -1;
    }
    switch (type) {
    case GMAPVIEW_TYPE_MAIN: {
        void *obj = data_Object(view, GMAPVIEW_TYPE_MAIN);
        MAPDATA_SetMapObjInfo(obj);
        MAPPUB_SetCarPosition(obj, 1);
        if (data_RealCityScene()) {
            return data_RealCityMapData(obj);
        }
        MEK_GRA_UnSetDriverView(obj);
        return data_MainMapData(obj, obj == s_stViewData.apMapObj[GMAPVIEW_TYPE_MAIN]);
    }
    case GMAPVIEW_TYPE_MAIN2:
        return GMAPDATA_NO_VIEW;
    case GMAPVIEW_TYPE_POI:
    case GMAPVIEW_TYPE_SP: {
        void *obj = data_Object(view, type);
        MAPDATA_SetMapObjInfo(obj);
        MAPPUB_SetCarPosition(obj, 1);
        if (MAPPARAM_GetVMMapParam(GMAPPARAM_LANES) == 1) {
            MAPPARAM_SetVMMapParam(GMAPPARAM_LANES, 0);
            const int32_t result = data_MainMapData(obj, false);
            MAPPARAM_SetVMMapParam(GMAPPARAM_LANES, 1);
            return result;
        }
        return data_MainMapData(obj, false);
    }
    case GMAPVIEW_TYPE_ROUTE:
    case GMAPVIEW_TYPE_MULTIROUTE:
    case GMAPVIEW_TYPE_CROSS:
    case GMAPVIEW_TYPE_PARTTRAFFIC:
    case GMAPVIEW_TYPE_DIFFROUTE:
        for (const OverviewRow &row : kOverviews) {
            if (row.type == type) {
                return data_Overview(view, row);
            }
        }
        return GMAPDATA_NOT_PREPARED;
    case GMAPVIEW_TYPE_JOURNEY: {
        if (view == nullptr && s_stViewData.apMapObj[GMAPVIEW_TYPE_JOURNEY] == nullptr) {
            MAPDATA_CreateJnyPointsMapObj();
        }
        void *obj = data_Object(view, GMAPVIEW_TYPE_JOURNEY);
        if (obj == nullptr) {
            return GMAPDATA_NO_OBJECT;
        }
        MAPDATA_SetMapObjInfo(obj);
        return data_JourneyPoints(obj);
    }
    case GMAPVIEW_TYPE_BUS:
        return data_Bus(data_Object(view, GMAPVIEW_TYPE_BUS));
    case 12:
        return realCityShown ? 0 : MAPDATA_GetZoomData();
    case GMAPVIEW_TYPE_MODEL_DEMO: {
        void *obj = data_Object(view, GMAPVIEW_TYPE_MODEL_DEMO);
        if (obj == nullptr) {
            return GMAPDATA_NO_OBJECT;
        }
        MAPDATA_SetMapObjInfo(obj);
        return data_ModelDemo(obj);
    }
    case GMAPVIEW_TYPE_JOURNEY_DEMO: {
        void *obj = data_Object(view, GMAPVIEW_TYPE_JOURNEY_DEMO);
        if (obj == nullptr) {
            return GMAPDATA_NO_DEMO;
        }
        MAPDATA_SetMapObjInfo(obj);
        MAPPUB_SetCarPosition(obj, 1);
        if (data_RealCityScene()) {
            return data_RealCityMapData(obj);
        }
        MEK_GRA_UnSetDriverView(obj);
        return data_JourneyDemo(obj);
    }
    default:
        return GMAPDATA_NOT_PREPARED;
    }
}

void MAPDATA_InitValue(int32_t type)
{
    if (g_pstViewData == nullptr) {
        return;
    }
    tagGMAPVIEWFRAME &f = frame();
    f.lAreaCount = 0;
    f.pAreas = nullptr;
    f.lLineCount = 0;
    f.pLines = nullptr;
    f.lArrowCount = 0;
    f.pArrows = nullptr;
    f.lBlockCount = 0;
    f.pBlocks = nullptr;
    f.lRoadNameCount = 0;
    f.pRoadNames = nullptr;
    f.lTrackCount = 0;
    f.pTracks = nullptr;
    f.lSignPostCount = 0;
    std::memset(f.aucSignPost, 0, sizeof(f.aucSignPost));
    f.lGuidePostCount = 0;
    std::memset(f.aucGuidePost, 0, sizeof(f.aucGuidePost));
    f.lCityTrafficCount = 0;
    f.pCityTraffic = nullptr;
    std::memset(f.apCollect, 0, sizeof(f.apCollect));
    std::memset(f.apZoomCollect, 0, sizeof(f.apZoomCollect));
    std::memset(f.aucZoomView, 0, sizeof(f.aucZoomView));
    f.lZoomLineCount = 0;
    std::memset(f.aucRoutePath, 0, sizeof(f.aucRoutePath));
    std::memset(f.aucMultiPath, 0, sizeof(f.aucMultiPath));
    f.lRouteEventCount = 0;
    f.pRouteEvents = nullptr;
    f.bZoomShown = 0;
    f.bSignPostDrawn = 0;
    f.bBoardPicDrawn = 0;
    MAPRCT_InitValue();
    if (type != 12) {
        f.bZoomVisible = 0;
        f.lPointCount = 0;
        f.pPoints = nullptr;
    }
}

void MAPDATA_SetMapObjInfo(void *view)
{
    if (g_pstViewData == nullptr) {
        return;
    }
    void *obj = view != nullptr ? view : s_stViewData.apMapObj[GMAPVIEW_TYPE_MAIN];
    tagGMAPVIEWFRAME &f = frame();
    if (obj == nullptr || MEK_GRA_GetMapObjInfo(obj, &f.stObjInfo) != 0) {
        return;
    }
    const int32_t level = MAPDATA_GetScaleLevel(f.stObjInfo.fScaleValue);
    if (level != s_stViewData.lScaleLevel) {
        s_stViewData.lScaleLevel = level;
        MAPPUB_SetEngineFont();
    }
    s_stViewData.fScaleValue = f.stObjInfo.fScaleValue;
    if (obj == s_stViewData.apMapObj[GMAPVIEW_TYPE_MAIN]) {
        f.eFrameViewMode = f.eMainViewMode;
    } else if (obj == s_stViewData.apMapObj[GMAPVIEW_TYPE_MODEL_DEMO] ||
               obj == s_stViewData.apMapObj[GMAPVIEW_TYPE_JOURNEY_DEMO]) {
        f.eFrameViewMode = 2;
    }
    if (MAPPUB_Is2Mode() != 0) {
        f.eEffViewMode = f.stObjInfo.fPitchAngle <= kPitchedAtMost ? 2 : f.eFrameViewMode;
    } else {
        f.eEffViewMode = f.eFrameViewMode;
    }
}

void MAPDATA_PointsTransfer(void *view)
{
    if (g_pstViewData == nullptr) {
        return;
    }
    void *obj = view != nullptr ? view : s_stViewData.apMapObj[GMAPVIEW_TYPE_MAIN];
    tagGMAPVIEWFRAME &f = frame();
    const bool gl = OpenGL();
    if (!gl) {
        const auto *areas = static_cast<const tagGAREAOBJ *>(f.pAreas);
        for (int32_t t = 0; areas != nullptr && t < f.lAreaCount; ++t) {
            for (int32_t i = 0; i < areas[t].u16ItemCount && areas[t].pstItems != nullptr; ++i) {
                ProjectInPlace(obj, areas[t].pstItems[i].pstPoints, areas[t].pstItems[i].nPointCount, false);
            }
        }
        const bool floats = Antialias();
        const auto *lines = static_cast<const tagGLINEOBJ *>(f.pLines);
        for (int32_t t = 0; lines != nullptr && t < f.lLineCount; ++t) {
            for (int32_t i = 0; i < lines[t].u16ItemCount && lines[t].pstItems != nullptr; ++i) {
                ProjectInPlace(obj, lines[t].pstItems[i].pstPoints, lines[t].pstItems[i].nPointCount, floats);
            }
        }
        // City traffic lines come in the drawing units of the line lists.
        const auto *traffic = static_cast<const tagGTRAFTILE *>(f.pCityTraffic);
        for (int32_t t = 0; traffic != nullptr && t < f.lCityTrafficCount; ++t) {
            for (int32_t i = 0; i < traffic[t].nObjCount && traffic[t].pstObjs != nullptr; ++i) {
                ProjectInPlace(obj, traffic[t].pstObjs[i].pstPoints, traffic[t].pstObjs[i].nPointCount, floats);
            }
        }
    }
    auto *points = static_cast<tagGPOINTOBJ *>(f.pPoints);
    for (int32_t i = 0; points != nullptr && i < f.lPointCount; ++i) {
        ProjectInPlace(obj, &points[i].stPos, 1, true);
    }
    MAPPOINT_SetMapStyle(Param(G_MAP_STYLE));
    // Road names drawn on the map plane keep their drawing coordinates.
    auto *names = static_cast<tagGPOINTOBJ *>(f.pRoadNames);
    for (int32_t i = 0; names != nullptr && i < f.lRoadNameCount; ++i) {
        if (MAPPOINT_IsRoadNameDecare(&names[i]) != 0) {
            ProjectInPlace(obj, &names[i].stPos, 1, true);
        }
    }
}

int32_t MAPDATA_GetFavoriteData(void *view)
{
    if (g_pstViewData == nullptr) {
        return 0;
    }
    tagGMAPVIEWFRAME &f = frame();
    f.lFavoriteCount = 0;
    f.pFavorites = nullptr;
    const tagGFAVDRAWCATEGORY *source = nullptr;
    const int32_t categories = FAV_GetDrawCategories(&source);
    if (categories <= 0 || source == nullptr) {
        return 0;
    }
    int64_t items = 0;
    for (int32_t c = 0; c < categories; ++c) {
        items += source[c].lCount > 0 ? source[c].lCount : 0;
    }
    // The scene reads groups of layer records (its own layout).
    using Category = tagGMAPLAYERGROUP;
    const int64_t need = static_cast<int64_t>(categories) * static_cast<int64_t>(sizeof(Category)) +
                         items * static_cast<int64_t>(sizeof(tagGMAPLAYERPOI)) + 64;
    const int64_t specified = kFavCategoryBytes * static_cast<int64_t>(categories) + kFavItemBytes * items;
    const int64_t want = need > specified ? need : specified;
    if (want > INT32_MAX) {
        return GMAPDATA_NO_MEMORY;
    }
    if (Map_SeqMEM_Capacity(0) < want) {
        // An existing pool is not re-made by its initialisation: it goes first.
        Map_SeqMEM_DeInitialize(0);
        if (Map_SeqMEM_Initialize(static_cast<int32_t>(want), 0) != 0) {
            Map_SeqMEM_Initialize(GMAP_SEQPOOL0_BYTES, 0);
            return GMAPDATA_NO_MEMORY;
        }
    }
    auto *table = static_cast<Category *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(Category)) * categories, 0));
    int32_t used = 0;
    int32_t result = 0;
    for (int32_t c = 0; table != nullptr && c < categories; ++c) {
        const int32_t n = source[c].lCount;
        if (n <= 0 || source[c].pstItems == nullptr) {
            continue;
        }
        auto *records = static_cast<tagGMAPLAYERPOI *>(
            Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGMAPLAYERPOI)) * n, 0));
        if (records == nullptr) {
            result = GMAPDATA_NO_MEMORY;
            break;
        }
        for (int32_t i = 0; i < n; ++i) {
            const tagGFAVDRAWITEM &in = source[c].pstItems[i];
            records[i].nType = in.lCategory;
            records[i].nX = in.x;
            records[i].nY = in.y;
            records[i].nZ = 0;
            static_assert(sizeof(records[i].szName) == sizeof(in.szName), "names of one length");
            std::memcpy(records[i].szName, in.szName, sizeof(records[i].szName));
            records[i].szName[GMAX_NAME - 1] = 0;
        }
        table[used].nCount = n;
        table[used].pstItems = records;
        ++used;
    }
    if (table == nullptr) {
        result = GMAPDATA_NO_MEMORY;
    }
    if (result == 0 && used > 0) {
        f.lFavoriteCount = MEK_MAP_GetLayerPoiObject(view, table, used, &f.pFavorites);
        if (f.lFavoriteCount < 0) {
            f.lFavoriteCount = 0;
        }
    }
    Map_SeqMEM_Rewind(0);
    return result;
}

void MAPDATA_GetTMCMapData(void *view)
{
    if (g_pstViewData == nullptr) {
        return;
    }
    tagGMAPVIEWFRAME &f = frame();
    f.lCityTrafficCount = 0;
    f.pCityTraffic = nullptr;
    const int32_t show = Param(G_TMC_SHOW);
    if (CFG_IsSupportTMC() == 1 && Param(G_TMC_ON) == 1 && (show & 0x5) != 0 &&
        s_stViewData.lScaleLevel >= kTrafficFromLevel) {
        const int32_t n = MEK_MAP_GetTrafficObject(view, &f.pCityTraffic);
        f.lCityTrafficCount = n > 0 ? n : 0;
    }
}

int32_t MAPDATA_GetScaleLevel(float s)
{
    // Upper bounds of the levels 14 down to 3 (inclusive), then the two
    // coarse brackets. A value below 10 is closer than the closest level:
    // it stays at level 14.
    struct Bracket {
        float upTo;
        int32_t level;
    };
    static constexpr Bracket kBrackets[] = {{19, 14},   {37, 13},   {75, 12},    {150, 11},    {350, 10},
                                            {750, 9},   {1500, 8},  {3500, 7},   {7500, 6},    {15000, 5},
                                            {35000, 4}, {75000, 3}};
    if (s < 10.0f) {
        return 14;
    }
    for (const Bracket &b : kBrackets) {
        if (s <= b.upTo) {
            return b.level;
        }
    }
    if (s < 150000.0f) {
        return 2;
    }
    if (s < 300000.0f) {
        return 1;
    }
    return 0;
}

int32_t MAPDATA_IsBlockMap(void)
{
    return g_pstViewData != nullptr && frame().lBlockCount > 0 && frame().pBlocks != nullptr ? 1 : 0;
}
