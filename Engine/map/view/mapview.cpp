/*
 * Map painter (mapview.h): the fixed layer order of each view type, the
 * viewport and map-object attributes handed to the graphics layer, the move
 * of an overview picture into its screen rectangle and the arbitration of
 * the panels that share the upper part of the screen.
 */
#include "Engine/map/view/mapview.h"

#include <algorithm>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/maprct.h"

using namespace navi::mapview;

namespace {

tagGVIEWDRAW s_stViewDraw;

// Guidance parameter 2: a junction zoom exists for the next maneuver.
constexpr int32_t kGuideZoomExists = 2;
// The area layer's frame counter runs modulo this.
constexpr int32_t kAreaFrameModulo = 5;
// Levels from which favourites and board icons, and incident icons, show.
constexpr int32_t kFavouritesFrom = 6;
constexpr int32_t kIncidentsFrom = 4;
// City traffic placement.
constexpr int32_t kCityTrafficFrom = 5;
constexpr int32_t kCityTrafficUnderTo = 8;
constexpr int32_t kPlaceNone = 0;
constexpr int32_t kPlaceUnder = 1;
constexpr int32_t kPlaceOver = 2;
// G_MAP_SHOW_BLOCKS values.
constexpr int32_t kBlocksNone = 1;
constexpr int32_t kBlocksColour = 2;
constexpr int32_t kBlocksTextured = 3;
constexpr int32_t kZoomSlot = 12;

tagGMAPVIEWDATA &vd() { return *g_pstViewData; }

bool view_Route() { return vd().lRouteCount > 0; }
int32_t view_Level() { return vd().lScaleLevel; }

// Gray off around the traffic and route layers, restored from the parameters.
void view_GrayOff() { MAPCTRL_SetMapColorGray(0); }
void view_GrayRestore() { MAPCTRL_SetMapColorGray(1); }

void view_Areas(void *obj) { MAPAREA_DrawAreaTile(obj, ViewFrame().pAreas, ViewFrame().lAreaCount); }
void view_Rivers() { MAPROAD_DrawRiverTile(ViewFrame().pLines, ViewFrame().lLineCount); }
void view_Roads(void *obj) { MAPROAD_DrawRoadTile(obj, ViewFrame().pLines, ViewFrame().lLineCount); }
void view_Arrows(void *obj) { MAPROAD_DrawArrow(obj, ViewFrame().pArrows, ViewFrame().lArrowCount); }
void view_CityTraffic() { MAPTMC_DrawCityTMCTile(ViewFrame().pCityTraffic, ViewFrame().lCityTrafficCount); }
void view_RoadNames(void *obj) { MAPPOINT_DrawRoadNameText(obj, ViewFrame().pRoadNames, ViewFrame().lRoadNameCount); }
void view_Points(void *obj) { MAPPOINT_DrawPoint(obj, ViewFrame().pPoints, ViewFrame().lPointCount); }
void view_Favourites(void *obj)
{
    if (view_Level() >= kFavouritesFrom) {
        MAPMIS_Drawfavorite(obj, ViewFrame().pFavorites, ViewFrame().lFavoriteCount);
    }
}
void view_RouteLine(void *obj) { MAPROUTE_DrawRoute(obj, ViewFrame().aucRoutePath, vd().lRouteCount, 1); }
void view_DriveDir(void *obj, void *path) { MAPROUTE_DrawDriveDir(obj, path, 0); }
void view_TurnArrows(void *obj) { MAPROUTE_DrawRouteArrow(obj, ViewFrame().aucRoutePath, 1, 0, 0, 0); }
void view_RoutePoints(void *obj, void *path) { MAPROUTE_DrawRoutePoint(obj, path, 0); }
void view_EventsOnPath(void *obj)
{
    MAPGUD_DrawTrafEventOnPath(obj, ViewFrame().pRouteEvents, ViewFrame().lRouteEventCount);
}
const tagGMAPCARINFO *view_CarInfo() { return reinterpret_cast<const tagGMAPCARINFO *>(ViewFrame().aucCar); }
void view_Car(void *obj) { MAPELE_DrawCar_Model(obj, view_CarInfo(), 1); }

// City traffic under the roads (gray switched off around it where asked).
void view_TrafficUnder(int32_t place, bool gray)
{
    if (place != kPlaceUnder) {
        return;
    }
    if (gray) {
        view_GrayOff();
    }
    view_CityTraffic();
    if (gray) {
        view_GrayRestore();
    }
}

void view_TrafficOver(int32_t place)
{
    if (place == kPlaceOver) {
        view_CityTraffic();
    }
}

int32_t view_Place() { return MAPVIEW_CityTrafficPlace(view_Level(), Param(G_MAP_CITY_TRAFFIC)); }

// 3D buildings by G_MAP_SHOW_BLOCKS; models only when the main map draws none.
void view_Buildings(void *obj, bool modelDemo)
{
    if (MAPDATA_IsBlockMap() == 0) {
        return;
    }
    void *tiles = ViewFrame().pBlocks;
    const int32_t count = ViewFrame().lBlockCount;
    const int32_t blocks = Param(G_MAP_SHOW_BLOCKS);
    if (blocks == kBlocksNone) {
        if (modelDemo) {
            MAPBLDG_DrawModelsTile(obj, tiles, count);
            GGI_EndPaint(GMAPVIEW_PASS_MODELS);
        }
        return;
    }
    if (blocks == kBlocksColour && GGI_BeginPaint(GMAPVIEW_PASS_BUILDINGS, nullptr) == 0) {
        MAPBLDG_DrawBuilding_ColorTile(obj, tiles, count);
        MAPBLDG_DrawModelsTile(obj, tiles, count);
        GGI_EndPaint(GMAPVIEW_PASS_BUILDINGS);
        return;
    }
    if (blocks == kBlocksColour || blocks == kBlocksTextured) {
        int32_t pass = GMAPVIEW_PASS_BUILDINGS;
        if (GGI_BeginPaint(pass, nullptr) != 0) {
            pass = GMAPVIEW_PASS_MODELS;
            if (GGI_BeginPaint(pass, nullptr) != 0) {
                return;
            }
        }
        MAPBLDG_DrawBuildingTile(obj, tiles, count);
        MAPBLDG_DrawModelsTile(obj, tiles, count);
        GGI_EndPaint(pass);
        return;
    }
    MAPBLDG_DrawModelsTile(obj, tiles, count);
    GGI_EndPaint(GMAPVIEW_PASS_MODELS);
}

// A view's rectangle parameter with right and bottom moved out by one.
tagGRECT view_RectPlusOne(int32_t id)
{
    tagGRECT r = RectParam(id);
    r.right += 1;
    r.bottom += 1;
    return r;
}

int32_t view_TypeOfObject(void *obj)
{
    for (int32_t type = 0; type < GMAPVIEW_SLOT_COUNT; ++type) {
        if (vd().apMapObj[type] == obj) {
            return type;
        }
    }
    return -1;
}

// The real-city scene in place of the main or journey-demo drawing, when the
// preparation fetched real-city objects: true when it was drawn.
bool view_RealCity(void *obj)
{
    return obj != nullptr && MAPRCT_IsRealCityMap() != 0 && MAPRCT_DrawRealCityMap(obj) == 0;
}

int32_t view_MoveInto(const tagGRECT &r, bool shrink)
{
    tagGRECT rect = r;
    if (shrink) {
        rect.right -= 1;
        rect.bottom -= 1;
    }
    return MAPVIEW_BufferToBuffer(&rect);
}

}  // namespace

tagGVIEWDRAW *g_pstViewDraw = nullptr;
tagGROUTEDRAW g_stRoute = {0, 0, 0, -1, -1, 0, 0, nullptr, nullptr, 0};
tagGMAPOBJATTR g_stCurMapObjattr;

int32_t MAPVIEW_Create(void)
{
    g_pstViewDraw = &s_stViewDraw;
    std::memset(&s_stViewDraw, 0, sizeof(s_stViewDraw));
    return 1;
}

void MAPVIEW_Destroy(void) {}

int32_t MAPVIEW_CityTrafficPlace(int32_t level, int32_t cityTraffic)
{
    if (level < kCityTrafficFrom || level >= GMAP_LEVEL_COUNT) {
        return kPlaceNone;
    }
    if (cityTraffic == 0) {
        return level <= kCityTrafficUnderTo ? kPlaceUnder : kPlaceOver;
    }
    return cityTraffic == 1 ? kPlaceOver : kPlaceNone;
}

int32_t MAPVIEW_DrawMap(void *view, int32_t type)
{
    if (g_pstViewData == nullptr) {
        return -1;
    }
    if (Param(G_PALETTE_MODE) == 2 && g_pModeChage != nullptr) {
        MAPPUB_SetAutoModePalette();
    }
    if (type == kZoomSlot) {
        std::memset(&s_stViewDraw, 0, sizeof(s_stViewDraw));
        MAPVIEW_DrawZoomMap(vd().apMapObj[kZoomSlot]);
        return 0;
    }
    MAPAREA_DrawBackground();
    std::memset(&s_stViewDraw, 0, sizeof(s_stViewDraw));
    void *obj = view != nullptr ? view : MAPDATA_GetViewObject(type);
    int32_t result = 0;
    switch (type) {
    case GMAPVIEW_TYPE_MAIN:
        result = view_RealCity(obj) ? 0 : MAPVIEW_DrawMainMap(obj);
        break;
    case GMAPVIEW_TYPE_POI:
    case GMAPVIEW_TYPE_SP:
        result = MAPVIEW_DrawMainMap(obj);
        break;
    case GMAPVIEW_TYPE_ROUTE:
        result = MAPVIEW_DrawWholeMap(obj);
        view_MoveInto(view_RectPlusOne(G_HRECT_SCREEN), true);
        break;
    case GMAPVIEW_TYPE_MULTIROUTE:
        result = MAPVIEW_DrawMultiWholeMap(obj);
        if (result == 0) {
            view_MoveInto(view_RectPlusOne(G_HRECT_SCREEN), true);
        }
        break;
    case GMAPVIEW_TYPE_CROSS:
        result = MAPVIEW_DrawCrossMap(obj);
        break;
    case GMAPVIEW_TYPE_PARTTRAFFIC:
        result = MAPVIEW_DrawPartTMCMap(obj);
        view_MoveInto(view_RectPlusOne(G_HRECT_SCREEN), true);
        break;
    case GMAPVIEW_TYPE_DIFFROUTE:
        result = MAPVIEW_DrawDiffRouteMap(obj);
        if (result == 0) {
            view_MoveInto(view_RectPlusOne(G_HRECT_SCREEN), true);
        }
        break;
    case GMAPVIEW_TYPE_JOURNEY:
        result = MAPVIEW_DrawJourneyPointsMap(obj);
        view_MoveInto(vd().stJourneyScreen, true);
        break;
    case GMAPVIEW_TYPE_BUS:
        result = MAPVIEW_DrawBusWholeMap(obj);
        if (g_pstPub != nullptr) {
            view_MoveInto(g_pstPub->stState.stBusOverview, true);
        }
        break;
    case GMAPVIEW_TYPE_MODEL_DEMO:
        result = MAPVIEW_DrawModelDemoMap(obj);
        break;
    case GMAPVIEW_TYPE_JOURNEY_DEMO:
        result = view_RealCity(obj) ? 0 : MAPVIEW_DrawJourneyDemoMap(obj);
        break;
    default:  // 2, 11: background only
        break;
    }
    GGI_EndPaint(GMAPVIEW_PASS_MAIN);
    return result;
}

int32_t MAPVIEW_DrawMainMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    const int32_t place = view_Place();
    const bool route = view_Route();
    MAPVIEW_SetViewPort(obj);
    s_stViewDraw.lAreaFrame %= kAreaFrameModulo;
    view_Areas(obj);
    view_Rivers();
    if (MAPDATA_IsBlockMap() != 0) {
        MAPAREA_DrawBlockAreaTile(ViewFrame().pBlocks, ViewFrame().lBlockCount);
    }
    view_TrafficUnder(place, true);
    view_Roads(obj);
    view_Arrows(obj);
    view_GrayOff();
    view_TrafficOver(place);
    MAPBUS_DrawBusLine(obj, g_pstPub != nullptr ? g_pstPub->stState.pBusLineData : nullptr, 1);
    if (route) {
        view_RouteLine(obj);
        MAPTMC_DrawRouteTraffic(0);
        view_DriveDir(obj, ViewFrame().aucRoutePath);
        view_TurnArrows(obj);
    }
    if (ViewFrame().pTrackLine != nullptr) {
        const tagGRECT r = view_RectPlusOne(G_HRECT_MAPVIEW);
        MAPMIS_DrawTrackLine(ViewFrame().pTrackLine, ViewFrame().lTrackLineCount, 0, 0, r.right - r.left,
                             r.bottom - r.top);
    }
    view_GrayRestore();
    view_RoadNames(obj);
    MAPELE_DrawSky(obj);
    view_Buildings(obj, false);
    view_Points(obj);
    ++s_stViewDraw.lAreaFrame;
    view_Favourites(obj);
    if (Param(G_FAV_OPTION0) == 1) {
        MAPMIS_DrawTrack(obj, ViewFrame().pTracks, ViewFrame().lTrackCount);
    }
    if (view_Level() >= kFavouritesFrom) {
        MAPTFB_DrawTrafficBoardIcon(obj, nullptr);
    }
    if (view_Level() >= kIncidentsFrom) {
        MAPTIR_DrawTIRIcon(obj, nullptr);
    }
    MAPROUTE_DrawJourneyPoint(obj, 0);
    if (route) {
        view_RoutePoints(obj, ViewFrame().aucRoutePath);
        view_EventsOnPath(obj);
    }
    MAPTMC_DrawTMCEvent(obj);
    MAPSAFE_DrawSafeDrive(obj);
    MAPBUS_DrawBusInfo(obj, g_pstPub != nullptr ? g_pstPub->stState.pBusLineData : nullptr, 1);
    MAPELE_DrawViewPoint(obj);
    MAPELE_DrawLineToMapCenter(obj);
    MAPELE_DrawLineToDest(obj);
    MAPELE_DrawPositioningAccuracy(obj, &vd().stAccuracyFill, &vd().stAccuracyBorder, vd().fAccuracyRadius,
                                   vd().lAccuracyCount);
    MAPELE_DrawCompassElements(obj, view_CarInfo());
    view_Car(obj);
    MAPELE_DrawCursor(obj);
    MAPELE_DrawUserElement(obj);
    if (vd().eCurViewType == GMAPVIEW_TYPE_MAIN) {
        MAPVIEW_SetViewPort(MAPDATA_GetMainObject());
        MAPTFB_DrawTrafficBoardPic(obj, nullptr);
        if (route) {
            MAPGUD_DrawSignPost(obj, ViewFrame().aucSignPost, ViewFrame().lSignPostCount);
            MAPGUD_DrawGuidePost(obj, ViewFrame().aucGuidePost, ViewFrame().lGuidePostCount);
        }
    }
    MAPGUD_DrawLane(obj);
    return 0;
}

int32_t MAPVIEW_DrawZoomMap(void *obj)
{
    GGI_BeginPaint(GMAPVIEW_PASS_ZOOM, nullptr);
    if (MEK_GUIDE_GetParam(kGuideZoomExists) == 1 && MAPPARAM_GetVMMapParam(GMAPPARAM_ZOOM_ENABLED) != 0 &&
        ViewFrame().bZoomVisible == 1 && MAPPARAM_GetMapViewMoveStatus(nullptr) == 0) {
        MAPVIEW_SetViewPort(obj);
        g_stRoute.bZoom = 1;
        MAPGUD_ClrZoomMemBlock();
        MAPGUD_DrawZoom(obj, ViewFrame().aucZoomView);
        g_stRoute.bZoom = 0;
        MAPVIEW_SetViewPort(nullptr);
        MAPGUD_DrawLane(obj);
    }
    GGI_EndPaint(GMAPVIEW_PASS_ZOOM);
    return 0;
}

int32_t MAPVIEW_DrawWholeMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    const int32_t place = view_Place();
    const bool route = view_Route();
    MAPVIEW_SetViewPort(obj);
    view_Areas(obj);
    view_Rivers();
    view_TrafficUnder(place, false);
    view_Roads(obj);
    view_GrayOff();
    view_TrafficOver(place);
    if (route) {
        view_RouteLine(obj);
        MAPTMC_DrawRouteTraffic(1);
        view_DriveDir(obj, ViewFrame().aucRoutePath);
    }
    view_GrayRestore();
    view_RoadNames(obj);
    view_Points(obj);
    view_Favourites(obj);
    MAPROUTE_DrawJourneyPoint(obj, 0);
    if (route) {
        view_EventsOnPath(obj);
    }
    MAPTMC_DrawTMCEvent(obj);
    view_Car(obj);
    MAPGUD_DrawMainRoad(obj);
    return 0;
}

int32_t MAPVIEW_DrawMultiWholeMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    const int32_t place = view_Place();
    g_stRoute.bMultiRoute = 1;
    MAPVIEW_SetViewPort(obj);
    view_Areas(obj);
    view_Rivers();
    view_TrafficUnder(place, false);
    view_Roads(obj);
    view_GrayOff();
    view_TrafficOver(place);
    void *routes[GMAP_MAX_ROUTES] = {};
    int32_t listed = 0;
    VMMID_GetGuideRouteList(routes, GMAP_MAX_ROUTES, &listed);
    listed = listed < 0 ? 0 : (listed > GMAP_MAX_ROUTES ? GMAP_MAX_ROUTES : listed);
    const int32_t multi = Param(G_MAP_MULTIROUTE);
    void *current = MEK_GUIDE_GetCurrentGuideRoute();
    if (current == nullptr) {
        g_stRoute.bMultiRoute = 0;
        view_GrayRestore();
        return GMAPDATA_FEW_ROUTES;
    }
    auto ruleOf = [](void *route) { return GUD_GetDestPlanRule(route); };
    int32_t currentIndex = 0;
    const int32_t n = std::min(ViewFrame().lMultiRouteCount, listed);
    for (int32_t i = 0; i < n; ++i) {
        if (routes[i] == current) {
            currentIndex = i;
            continue;
        }
        if (multi == 1) {
            g_stRoute.lColourIndex = ruleOf(routes[i]);
            MAPROUTE_DrawRoute(obj, ViewFrame().aucMultiPath[i], 1, 0);
        }
    }
    g_stRoute.lColourIndex = ruleOf(current);
    MAPROUTE_DrawRoute(obj, ViewFrame().aucMultiPath[currentIndex], 1, 1);
    g_stRoute.lColourIndex = currentIndex;
    MAPTMC_DrawRouteTraffic(3);
    view_GrayRestore();
    view_RoadNames(obj);
    view_Points(obj);
    view_Favourites(obj);
    MAPROUTE_DrawJourneyPoint(obj, 0);
    view_EventsOnPath(obj);
    MAPTMC_DrawTMCEvent(obj);
    view_Car(obj);
    MAPGUD_DrawMainRoad(obj);
    g_stRoute.bMultiRoute = 0;
    return 0;
}

int32_t MAPVIEW_DrawDiffRouteMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    void *routes[GMAP_MAX_ROUTES] = {};
    int32_t listed = 0;
    VMMID_GetGuideRouteList(routes, GMAP_MAX_ROUTES, &listed);
    listed = listed < 0 ? 0 : (listed > GMAP_MAX_ROUTES ? GMAP_MAX_ROUTES : listed);
    void *current = MEK_GUIDE_GetCurrentGuideRoute();
    if (current == nullptr) {
        return GMAPDATA_FEW_ROUTES;
    }
    int32_t currentIndex = 0;
    for (int32_t i = 0; i < listed; ++i) {
        if (routes[i] == current) {
            currentIndex = i;
        }
    }
    const int32_t place = view_Place();
    MAPVIEW_SetViewPort(obj);
    g_stRoute.bMultiRoute = 1;
    view_Areas(obj);
    view_Rivers();
    view_TrafficUnder(place, true);
    view_Roads(obj);
    for (int32_t j = 0; j < ViewFrame().lDiffRouteCount && j < GMAP_MAX_ROUTES; ++j) {
        if (j == currentIndex) {
            continue;
        }
        g_stRoute.lColourIndex = j;
        MAPROUTE_DrawRoute(obj, ViewFrame().aucDiffPath[j], 1, 0);
        view_DriveDir(obj, ViewFrame().aucDiffPath[j]);
        view_RoutePoints(obj, ViewFrame().aucDiffPath[j]);
    }
    view_TrafficOver(place);
    g_stRoute.lColourIndex = currentIndex;
    MAPROUTE_DrawRoute(obj, ViewFrame().aucDiffPath[currentIndex], 1, 1);
    MAPTMC_DrawRouteTraffic(8);
    view_DriveDir(obj, ViewFrame().aucDiffPath[currentIndex]);
    view_RoutePoints(obj, ViewFrame().aucDiffPath[currentIndex]);
    view_RoadNames(obj);
    view_Points(obj);
    view_Favourites(obj);
    MAPROUTE_DrawJourneyPoint(obj, 0);
    view_EventsOnPath(obj);
    MAPTMC_DrawTMCEvent(obj);
    view_Car(obj);
    MAPGUD_DrawMainRoad(obj);
    g_stRoute.bMultiRoute = 0;
    return 0;
}

int32_t MAPVIEW_DrawCrossMap(void *obj)
{
    if (obj == nullptr || vd().apMapObj[GMAPVIEW_TYPE_CROSS] == nullptr || g_stRoute.lCrossIndex == -1) {
        return -1;
    }
    const int32_t place = view_Place();
    const bool route = view_Route();
    MAPVIEW_SetViewPort(obj);
    view_Areas(obj);
    view_Rivers();
    view_TrafficUnder(place, false);
    view_Roads(obj);
    view_GrayOff();
    view_TrafficOver(place);
    if (route) {
        view_RouteLine(obj);
        MAPTMC_DrawRouteTraffic(0);
        view_DriveDir(obj, ViewFrame().aucRoutePath);
        view_TurnArrows(obj);
    }
    view_GrayRestore();
    view_RoadNames(obj);
    view_Points(obj);
    MAPROUTE_DrawJourneyPoint(obj, 0);
    if (route) {
        view_RoutePoints(obj, ViewFrame().aucRoutePath);
        view_EventsOnPath(obj);
    }
    MAPTMC_DrawTMCEvent(obj);
    view_Car(obj);
    return 0;
}

int32_t MAPVIEW_DrawPartTMCMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    const bool route = view_Route();
    MAPVIEW_SetViewPort(obj);
    view_Areas(obj);
    view_Rivers();
    view_Roads(obj);
    if (route) {
        view_RouteLine(obj);
        view_DriveDir(obj, ViewFrame().aucRoutePath);
    }
    // The segment of guidance's list shown with its arrows and mark: drawn
    // by the route-mark drawers from the path's turn-arrow shafts.
    const bool segment = vd().lSelTmcItem >= 0 && route;
    if (segment) {
        MAPROUTE_DrawRouteArrow(obj, ViewFrame().aucRoutePath, 1, 0, 1, 0);
    }
    view_RoadNames(obj);
    view_Points(obj);
    MAPROUTE_DrawJourneyPoint(obj, 0);
    if (route) {
        view_RoutePoints(obj, ViewFrame().aucRoutePath);
    }
    if (segment) {
        MAPTMC_DrawTMCMark(obj, ViewFrame().aucRoutePath, 1);
    }
    view_Car(obj);
    return 0;
}

int32_t MAPVIEW_DrawJourneyPointsMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    MAPVIEW_SetViewPort(obj);
    view_Areas(obj);
    view_Rivers();
    view_Roads(obj);
    view_RoadNames(obj);
    view_Points(obj);
    MAPROUTE_DrawJourneyPoint(obj, 1);
    view_Favourites(obj);
    view_Car(obj);
    return 0;
}

int32_t MAPVIEW_DrawBusWholeMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    const int32_t place = view_Place();
    void *bus = g_pstPub != nullptr ? g_pstPub->stState.pBusLineData : nullptr;
    MAPVIEW_SetViewPort(obj);
    view_Areas(obj);
    view_Rivers();
    view_TrafficUnder(place, false);
    view_Roads(obj);
    view_TrafficOver(place);
    MAPBUS_DrawBusLine(obj, bus, 1);
    view_RoadNames(obj);
    view_Points(obj);
    view_Favourites(obj);
    MAPROUTE_DrawJourneyPoint(obj, 1);
    MAPTMC_DrawTMCEvent(obj);
    MAPBUS_DrawBusInfo(obj, bus, 1);
    view_Car(obj);
    return 0;
}

int32_t MAPVIEW_DrawModelDemoMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    MAPVIEW_SetViewPort(obj);
    view_Areas(obj);
    view_Rivers();
    if (MAPDATA_IsBlockMap() != 0) {
        MAPAREA_DrawBlockAreaTile(ViewFrame().pBlocks, ViewFrame().lBlockCount);
    }
    view_Roads(obj);
    view_RoadNames(obj);
    MAPELE_DrawSky(obj);
    view_Buildings(obj, true);
    view_Points(obj);
    return 0;
}

int32_t MAPVIEW_DrawJourneyDemoMap(void *obj)
{
    if (obj == nullptr) {
        return 0;
    }
    const bool route = view_Route();
    MAPVIEW_SetViewPort(obj);
    s_stViewDraw.lAreaFrame %= kAreaFrameModulo;
    view_Areas(obj);
    view_Rivers();
    if (MAPDATA_IsBlockMap() != 0) {
        MAPAREA_DrawBlockAreaTile(ViewFrame().pBlocks, ViewFrame().lBlockCount);
    }
    view_Roads(obj);
    view_Arrows(obj);
    if (route) {
        view_RouteLine(obj);
        if (OpenGL()) {
            view_DriveDir(obj, ViewFrame().aucRoutePath);
            view_TurnArrows(obj);
        }
    }
    view_RoadNames(obj);
    MAPELE_DrawSky(obj);
    view_Buildings(obj, false);
    view_Points(obj);
    ++s_stViewDraw.lAreaFrame;
    if (view_Level() >= kFavouritesFrom) {
        MAPMIS_Drawfavorite(obj, ViewFrame().pFavorites, ViewFrame().lFavoriteCount);
        MAPTFB_DrawTrafficBoardIcon(obj, nullptr);
    }
    MAPROUTE_DrawJourneyPoint(obj, 0);
    if (route) {
        view_RoutePoints(obj, ViewFrame().aucRoutePath);
    }
    MAPSAFE_DrawSafeDrive(obj);
    MAPELE_DrawLineToDest(obj);
    MAPELE_DrawPositioningAccuracy(obj, &vd().stAccuracyFill, &vd().stAccuracyBorder, vd().fAccuracyRadius,
                                   vd().lAccuracyCount);
    view_Car(obj);
    MAPELE_DrawCompassElements(obj, view_CarInfo());
    MAPELE_DrawUserElement(obj);
    MAPTFB_DrawTrafficBoardPic(obj, nullptr);
    if (route) {
        MAPGUD_DrawSignPost(obj, ViewFrame().aucSignPost, ViewFrame().lSignPostCount);
        MAPGUD_DrawGuidePost(obj, ViewFrame().aucGuidePost, ViewFrame().lGuidePostCount);
    }
    MAPGUD_DrawLane(obj);
    return 0;
}

int32_t MAPVIEW_BufferToBuffer(const tagGRECT *rect)
{
    if (rect == nullptr || OpenGL() ||
        (rect->left == 0 && rect->top == 0) || g_pstViewData == nullptr) {
        return 0;
    }
    tagGBITMAP *fb = vd().pstFrameBuffer;
    // The map view's frame buffers hold rows of exactly their width.
    if (fb == nullptr || fb->pPixels == nullptr || fb->nWidth <= 0 || fb->nHeight <= 0 ||
        fb->nPitch != fb->nWidth * fb->nBytesPerPixel) {
        return 0;
    }
    const size_t bytes = static_cast<size_t>(fb->nPitch) * static_cast<size_t>(fb->nHeight);
    auto *copy = static_cast<uint8_t *>(Gmalloc(bytes));
    if (copy == nullptr) {
        return 2;
    }
    std::memcpy(copy, fb->pPixels, bytes);
    std::memset(fb->pPixels, 0, bytes);
    // A rectangle larger than the picture moves the whole picture; the copy
    // clips the block to what is left of the buffer right of and below the
    // corner.
    const int64_t blockWidth = std::min<int64_t>(int64_t{rect->right} - rect->left + 1, fb->nWidth);
    const int64_t blockHeight = std::min<int64_t>(int64_t{rect->bottom} - rect->top + 1, fb->nHeight);
    MAPPUB_CopyCatMemBlock(fb->pPixels, rect->left, rect->top, fb->nWidth, fb->nHeight, 0, 0, copy, 0, 0,
                           fb->nWidth, fb->nHeight, static_cast<int32_t>(blockWidth),
                           static_cast<int32_t>(blockHeight), fb->nBytesPerPixel);
    Gfree(copy);
    return 0;
}

void MAPVIEW_SetViewPort(void *view)
{
    if (g_pstViewData == nullptr) {
        return;
    }
    void *obj = view;
    if (obj == nullptr) {
        VMMID_GetMapViewHandle(vd().eCurViewType, &obj);
    }
    if (obj == nullptr) {
        obj = MAPDATA_GetMainObject();
    }
    if (obj == nullptr) {
        return;
    }
    tagGMAPOBJINFO info;
    std::memset(&info, 0, sizeof(info));
    MEK_GRA_GetMapObjInfo(obj, &info);
    tagGMAPOBJATTR &a = g_stCurMapObjattr;
    std::memset(&a, 0, sizeof(a));
    a.nCenterX = info.nCenterX;
    a.nCenterY = info.nCenterY;
    a.fScaleX = info.fScaleX;
    a.fScaleZ = info.fScaleY;
    a.fScaleValue = info.fScaleValue;
    a.fRotation = info.fMapAngle;
    a.fPitch = info.fPitchAngle;
    std::memcpy(a.afProjection, info.afProj, sizeof(a.afProjection));
    std::memcpy(a.afModelView, info.afView, sizeof(a.afModelView));
    std::memcpy(a.afTileModelView, info.afView2, sizeof(a.afTileModelView));
    a.fModelScale = info.fPixToWorld;
    a.fViewLengthFactor = info.fPixToWorld;
    const int32_t type = view_TypeOfObject(obj);
    a.nScaleLevel = type == kZoomSlot ? MAPDATA_GetScaleLevel(info.fScaleValue) : vd().lScaleLevel;
    a.fLevelLengthFactor = MAPCTRL_GetLevelLength(a.nScaleLevel);
    // A real-city view hands its attributes to the real-city renderer.
    if (MAPRCT_IsRealCityMap() != 0) {
        GGI_SetRealCityObjectAttr(&a, 0, 0);
    } else {
        GGI_SetMapObjectAttr(&a);
    }

    tagGRECT r = {};
    switch (type) {
    case GMAPVIEW_TYPE_MAIN:
    case GMAPVIEW_TYPE_MODEL_DEMO:
    case GMAPVIEW_TYPE_JOURNEY_DEMO:
    case GMAPVIEW_TYPE_SP:
    case GMAPVIEW_TYPE_POI:
    case GMAPVIEW_TYPE_CROSS:
        r = view_RectPlusOne(G_HRECT_MAPVIEW);
        break;
    case kZoomSlot: {
        tagGRECT zoom = {};
        MAPGUD_GetZoomRect(&zoom);
        const tagGRECT main = RectParam(G_HRECT_MAPVIEW);
        const int32_t h = main.bottom - main.top + 1;
        r = {zoom.left, h - (zoom.bottom + 1), zoom.right + 1, h - zoom.top};
        break;
    }
    case GMAPVIEW_TYPE_ROUTE:
    case GMAPVIEW_TYPE_MULTIROUTE:
    case GMAPVIEW_TYPE_DIFFROUTE:
    case GMAPVIEW_TYPE_PARTTRAFFIC:
        r = view_RectPlusOne(G_HRECT_SCREEN);
        break;
    case GMAPVIEW_TYPE_BUS:
        if (g_pstPub == nullptr) {
            return;
        }
        r = g_pstPub->stState.stBusOverview;
        break;
    case GMAPVIEW_TYPE_JOURNEY:
        r = vd().stJourneyScreen;
        break;
    default:
        return;
    }
    GGI_SetViewPort(&r);
}

int32_t MAPVIEW_NeedDrawZoomSignGuide(int32_t kind)
{
    if (g_pstViewData == nullptr) {
        return 1;
    }
    const tagGMAPVIEWFRAME &f = ViewFrame();
    switch (kind) {
    case 1: return f.bZoomShown == 1 || f.bBoardPicDrawn == 1 ? 0 : 1;
    case 2: return f.bZoomShown == 1 || f.bSignPostDrawn == 1 || f.bBoardPicDrawn == 1 ? 0 : 1;
    case 3: return f.bZoomShown == 1 ? 0 : 1;
    default: return 1;
    }
}
