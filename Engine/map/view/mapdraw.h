/*
 * The layer drawers and managers that the map view's painter and start-up
 * call by name (MAPAREA_, MAPROAD_, MAPROUTE_, MAPTMC_, MAPPOINT_, MAPELE_,
 * MAPBLDG_, MAPMIS_, MAPTFB_, MAPTIR_, MAPGUD_, MAPBUS_, MAPSAFE_, MAPRCT_,
 * MAPCTRL_, MAPPALETTE_, THEME_). Each drawer takes the lists the per-view
 * data prepared for the frame (mapdata.h) and draws through the graphics
 * interface; results are 0 unless said.
 *
 * Until a drawer's module is built, programs link its weak recording fake
 * (tests/fakes/fake_map.cpp); the module replaces it by linking before the
 * fakes.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPDRAW_H
#define NAVI_ENGINE_MAP_VIEW_MAPDRAW_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Create and destroy of the managers (create: 1 done, 0 no memory) ------------ */
int32_t MAPAREA_Create(void);
void MAPAREA_Destroy(void);
int32_t MAPROAD_Create(void);
void MAPROAD_Destroy(void);
int32_t MAPROUTE_Create(void);
void MAPROUTE_Destroy(void);
int32_t MAPPOINT_Create(void);
void MAPPOINT_Destroy(void);
int32_t MAPELE_Create(void);
void MAPELE_Destroy(void);
int32_t MAPCTRL_Create(void);
void MAPCTRL_Destroy(void);
int32_t MAPMIS_Create(void);
void MAPMIS_Destroy(void);
int32_t MAPGUD_Create(void);
void MAPGUD_Destroy(void);
int32_t MAPBLDG_Create(void);
void MAPBLDG_Destroy(void);
int32_t MAPRCT_Create(void);
void MAPRCT_Destroy(void);
/* The palette (day/night colour sets). */
int32_t MAPPALETTE_Create(void);
void MAPPALETTE_Destroy(void);
/* Loads the theme file name ("theme.dat" or "theme_gl.dat") of a folder and
 * the palette the parameters choose: 1 done, 0 when it cannot be read. */
int32_t MAPPALETTE_Load(const GCHAR *folder, const GCHAR *name);
/* The automatic day/night set (mode 0 day, 1 night, -1 by sunrise and
 * sunset); calls the public state's palette-changed notifier when the set
 * really changed. 1 loaded or unchanged. */
int32_t MAPPALETTE_SetAutoPaletteMode(int32_t themeIndex, int32_t mode);
/* One byte (0..2) of a theme line-width row at the current scale level. */
int32_t MAPPALETTE_GetLineWidth(int32_t row, int32_t byteIndex);

/* ---- Background, areas, buildings ------------------------------------------------ */
/* Begins paint pass 0 with the background colour of the scale level. */
int32_t MAPAREA_DrawBackground(void);
int32_t MAPAREA_DrawAreaTile(void *mapObj, void *tiles, int32_t count);
int32_t MAPAREA_DrawBlockAreaTile(void *tiles, int32_t count);
int32_t MAPBLDG_DrawBuildingTile(void *mapObj, void *tiles, int32_t count);
int32_t MAPBLDG_DrawBuilding_ColorTile(void *mapObj, void *tiles, int32_t count);
int32_t MAPBLDG_DrawModelsTile(void *mapObj, void *tiles, int32_t count);

/* ---- Roads ------------------------------------------------------------------------- */
int32_t MAPROAD_DrawRiverTile(void *tiles, int32_t count);
int32_t MAPROAD_DrawRoadTile(void *mapObj, void *tiles, int32_t count);
int32_t MAPROAD_DrawArrow(void *mapObj, void *arrows, int32_t count);

/* ---- Traffic -------------------------------------------------------------------------- */
int32_t MAPTMC_DrawCityTMCTile(void *tiles, int32_t count);
/* Traffic along the route of a view type. */
int32_t MAPTMC_DrawRouteTraffic(int32_t viewType);
int32_t MAPTMC_DrawTMCEvent(void *mapObj);
int32_t MAPTMC_DrawTMCMark(void *mapObj, void *marks, int32_t count);
int32_t MAPTFB_DrawTrafficBoardIcon(void *mapObj, void *boards);
int32_t MAPTFB_DrawTrafficBoardPic(void *mapObj, void *board);
int32_t MAPTIR_DrawTIRIcon(void *mapObj, void *list);

/* ---- Routes and guidance overlays ----------------------------------------------------- */
/* mainRoute 1: the route guided or chosen; 0 an alternative. */
int32_t MAPROUTE_DrawRoute(void *mapObj, void *path, int32_t routeCount, int32_t mainRoute);
int32_t MAPROUTE_DrawDriveDir(void *mapObj, void *marks, int32_t count);
int32_t MAPROUTE_DrawRouteArrow(void *mapObj, void *arrows, int32_t countFlag, int32_t zoomFlag, int32_t trafficFlag,
                                int32_t colourKind);
/* mode 1: also without a route and also the passed way points. */
int32_t MAPROUTE_DrawJourneyPoint(void *mapObj, int32_t mode);
int32_t MAPROUTE_DrawRoutePoint(void *mapObj, void *points, int32_t count);
int32_t MAPGUD_DrawTrafEventOnPath(void *mapObj, void *events, int32_t count);
/* Collects the traffic events on the route for the frame (count out). */
int32_t MAPGUD_GetTrafEventOnPath(void *mapObj, void *path, void **events, int32_t *count);
int32_t MAPGUD_DrawSignPost(void *mapObj, void *posts, int32_t count);
int32_t MAPGUD_DrawGuidePost(void *mapObj, void *posts, int32_t count);
int32_t MAPGUD_DrawLane(void *mapObj);
int32_t MAPGUD_DrawMainRoad(void *mapObj);
/* Clears the junction zoom view's frame buffer. */
int32_t MAPGUD_ClrZoomMemBlock(void);
int32_t MAPGUD_DrawZoom(void *mapObj, void *zoomView);
/* The zoom-view rectangle of the current zoom kind (screen, top row first). */
int32_t MAPGUD_GetZoomRect(tagGRECT *rect);
/* Junction zoom preparation of the per-view data: the zoom map object, its
 * scale and pitch and its lists for the frame. */
int32_t MAPDATA_GetZoomData(void);
/* Makes the zoom map object for a second frame buffer of that size; 0 done. */
int32_t MAPDATA_CreateZoomMapViewObj(int32_t width, int32_t height);
/* Frees every list and picture of the host's zoom object and clears its pointers. */
void MAPDATA_FreeZoomObject(void);

/* Sizes the zoom map object and its buffers for a zoom kind. */
int32_t MAPGUD_SetZoomSize(int32_t kind);
/* Scale and pitch of the zoom map object for this frame (zoom: guidance's
 * zoom record, tagVMZOOMBLOCK). */
int32_t MAPGUD_PreGetZoomMapData(void *mapObj, void *zoom);
/* The junction overview's move and zoom for one animation step of a road. */
int32_t MAPGUD_ViewCrossMove(int32_t road, int32_t step);
int32_t MAPGUD_ViewCrossZoom(int32_t road, int32_t step);
/* Converts the zoom objects' points to screen points. */
int32_t MAPGUD_ZoomPointTransfer(void);
/* Caches the roundabout exits of the zoom's junction. */
int32_t MAPGUD_GetRoundPoint(void *mapObj, void *zoom);
/* Roundabout exits and journey points inside the zoom (null map object: the
 * junction zoom's). */
int32_t MAPGUD_DrawRoundPoint(void *mapObj);
int32_t MAPGUD_DrawZoomJourneyPoint(void *mapObj);

/* Turn-arrow sizes and colours shared by the route marks and the zoom:
 * zoom flag 1 inside the junction zoom; colour kinds as the painter passes
 * them. 0. */
int32_t MAPROUTE_GetArrowWidth(int32_t zoomFlag, int32_t *innerWidth, int32_t *outerWidth);
int32_t MAPROUTE_GetArrowColor(int32_t kind, int32_t zoomFlag, tagGRGBA *fill, tagGRGBA *border);

/* Service-area flags: one kernel flag bit ORed into the middle flags, and a
 * service index (0-16) to its picture (panel 1: the guide-post panel's icon,
 * else the junction zoom's). */
int32_t MAPGUD_VaeSAFlag2MidSAFlag(uint32_t bit, uint32_t *midFlags);
int32_t MAPGUD_MidSAFlag2PicID(int32_t index, int32_t *pictureId, int32_t panel);

/* Groups the lanes of a lane list for drawing: per group its rectangles and
 * their count; the arrays hold one entry per lane. */
int32_t MAPGUD_ClassifyLanes(tagGRECT *rects, int32_t *counts, const uint16_t *codes, int32_t laneCount);

/* The planning rule of a guide route's destination journey point (the
 * seventh entry of guidance's route summary): the colour of its line. */
int32_t GUD_GetDestPlanRule(void *route);
/* The junction zoom-view kind of guidance (0 or none, 1, 2). */
int32_t MAPGUD_GetZoomViewKind(void);
/* The seven journey points to draw (start, way points 1-5, destination;
 * a coordinate of 0 is not set): selector 0 the guided route's current
 * points, else the planned ones. 0, 1 for a null output, else the journey
 * module's error. */
int32_t MAPGUD_GetJnyPointForDraw(tagGPOI *points, int32_t selector);

/* ---- Points, labels, layers ------------------------------------------------------------ */
int32_t MAPPOINT_DrawRoadNameText(void *mapObj, void *names, int32_t count);
int32_t MAPPOINT_DrawPoint(void *mapObj, void *points, int32_t count);
/* 1 when a road name is drawn in screen space (its anchor is projected). */
int32_t MAPPOINT_IsRoadNameDecare(const void *name);
/* The point layer's map style (G_MAP_STYLE) for the frame. */
void MAPPOINT_SetMapStyle(int32_t style);
int32_t MAPMIS_DrawTrackLine(void *lines, int32_t count, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t MAPMIS_Drawfavorite(void *mapObj, void *favourites, int32_t count);
int32_t MAPMIS_DrawTrack(void *mapObj, void *groups, int32_t count);
int32_t MAPBUS_DrawBusLine(void *mapObj, void *route, int32_t count);
int32_t MAPBUS_DrawBusInfo(void *mapObj, void *route, int32_t count);
int32_t MAPSAFE_DrawSafeDrive(void *mapObj);

/* The favourites the map draws (favourites manager): per category its items. */
typedef struct tagGFAVDRAWITEM {
    int32_t lCategory;
    int32_t x;                  /* millionths of a degree */
    int32_t y;
    GCHAR szName[GMAX_NAME];
} tagGFAVDRAWITEM;
typedef struct tagGFAVDRAWCATEGORY {
    int32_t lCount;
    const tagGFAVDRAWITEM *pstItems;
} tagGFAVDRAWCATEGORY;
/* The categories the host chose to draw; their count (0 none). */
int32_t FAV_GetDrawCategories(const tagGFAVDRAWCATEGORY **categories);

/* ---- Map elements ------------------------------------------------------------------------ */
int32_t MAPELE_DrawSky(void *mapObj);
int32_t MAPELE_DrawViewPoint(void *mapObj);
int32_t MAPELE_DrawLineToMapCenter(void *mapObj);
int32_t MAPELE_DrawLineToDest(void *mapObj);
/* count: the circles the host asked for (at most one is drawn). */
int32_t MAPELE_DrawPositioningAccuracy(void *mapObj, const tagGRGBA *fill, const tagGRGBA *border, float radius,
                                       int32_t count);
/* The car record is the view's own (the per-view data's car). */
struct tagGMAPCARINFO;
int32_t MAPELE_DrawCompassElements(void *mapObj, const struct tagGMAPCARINFO *car);
int32_t MAPELE_DrawCar_Model(void *mapObj, const struct tagGMAPCARINFO *car, int32_t count);
int32_t MAPELE_DrawCursor(void *mapObj);
int32_t MAPELE_DrawUserElement(void *mapObj);
/* Drops the POI view's view point. */
void MAPELE_InitValue(void);
/* Clears the real-city layer's per-frame state. */
void MAPRCT_InitValue(void);
/* The real-city scene (maprct.h): the preparation's objects and the painter's scene. */
int32_t MAPRCT_IsRealCityMap(void);
int32_t MAPRCT_GetRealCityMapData(void *mapObj);
int32_t MAPRCT_DrawRealCityMap(void *mapObj);

/* ---- Car and view control ---------------------------------------------------------------- */
/* Places the car on a view (centring flag 1: the view follows the car). */
int32_t MAPPUB_SetCarPosition(void *view, int32_t centre);
/* The label-buffer mode of view control handed to each frame start. */
int32_t MAPCTRL_GetLabelBufferMode(void);
/* The view-control value of a scale level (tile drawing). */
float MAPCTRL_GetLevelLength(int32_t level);
/* Positions the car from the stored car position (start-up). */
int32_t MAPPUB_InitGps(void);

/* ---- Tap selection (MAPPUB_SelectElementsByHit) ----------------------------------------- */
struct tagGSELECTPARAM;
/* Guide routes of the multi-route view whose line passes nearest the tap:
 * 0, 6 without the multi-route map object, -1 no guide routes, 2 no memory. */
int32_t MAPGUD_SelectGuideRouteByHit(int32_t x, int32_t y, int32_t *count);
/* Traffic events on the path under the tap {view type, x, y}: 0, 1 bad
 * arguments, 255 no map object, 3 no events, 2 no memory. */
int32_t MAPGUD_GetEvenInfoByHit(const struct tagGSELECTPARAM *request, int32_t *count);
/* The guidance overlay's hit results until its next hit test of the same
 * kind: the selected guide-route handles, the picked tagGEVENTINFO records. */
void *MAPGUD_GetHitRoutes(void);
void *MAPGUD_GetHitEvents(void);
/* POIs under (x, y) of a view's map object into *list: 0 found, -1 none, 1
 * the frame holds no POI objects (list and count not written). */
int32_t MAPPOINT_GetPntDetailInfo(void *mapObj, int32_t x, int32_t y, void *list, int32_t *count);
/* Traffic-board and incident icons under (x, y) of the main view into *items. */
int32_t MAPTFB_GetTfbIconInfo(int32_t x, int32_t y, void *items, int32_t *count);
int32_t MAPTIR_GetTirIconInfo(int32_t x, int32_t y, void *items, int32_t *count);

GEXTERN_C_END

#endif
