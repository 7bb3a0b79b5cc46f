/*
 * The business layer's map module (GMAP_*, BL_MAP_*): every public map call
 * of the engine API lands here. It serialises drawing with the map lock (the
 * guidance lock), draws a view through the middle layer (preparation, then
 * painting, then the junction zoom view over the main and journey-demo
 * views), posts the frame-drawn message 1025, and runs the map's animations
 * as platform timers on the host's main loop: zoom, view mode, building
 * raise and transitions every 30 ms, the junction view every 50 ms, route
 * blinking every second.
 *
 * Built with the map view (library navi_mapview); the engine frame reaches
 * it through the public forwarders. Timer procedures run on the host's main
 * loop.
 */
#ifndef NAVI_ENGINE_GMAP_H
#define NAVI_ENGINE_GMAP_H

#include "Engine/frame/api/vmbl.h"
#include "Engine/map/map_services.h"

GEXTERN_C_BEGIN

/* Results. */
#define GMAP_OK 0
#define GMAP_ERR_ARGUMENT 1
#define GMAP_ERR_TIMER 3
#define GMAP_ERR_RUNNING 5
#define GMAP_ERR_UNSUPPORTED 9
#define GMAP_REFUSED 15
#define GMAP_FINISHED 16
#define GMAP_ERR_NODATA 27

/* Timer periods (ms). */
#define GMAP_STEP_PERIOD_MS 30
#define GMAP_CROSS_PERIOD_MS 50
#define GMAP_BLINK_PERIOD_MS 1000

/* Zoom operations (tagGSETMAPVIEWLEVEL). */
#define GZOOM_IN 0
#define GZOOM_OUT 1
#define GZOOM_TO 2
#define GZOOM_REPEAT_IN 3
#define GZOOM_REPEAT_OUT 4
#define GZOOM_STOP 5
#define GZOOM_IDLE (-2)

/* The draw-map and control-map callbacks: 0 before, 1 after. */
typedef void (*GDRAWMAPCB)(int32_t step);

/* Business-layer map state beyond the view last shown. */
typedef struct tagGBLMAPSTATE {
    int32_t lModeFrames;        /* 10 with animation, else 1 */
    int32_t lZoomFrames;
    int32_t lTransFrames;
    int32_t lDynFrames;         /* 20 or 1 */
    int32_t lModeStep;
    int32_t eModeKind;
    int32_t lZoomStep;
    int32_t eZoomOp;            /* GZOOM_*, GZOOM_IDLE */
    int32_t bZoomRunning;
    int32_t bZoomStopRequested;
    int32_t bZoomStarted;
    int32_t eRequestedMode;
    int32_t lZoomTarget;
    void *pAnimView;
    int32_t bAnimActive;
    GDRAWMAPCB pfnDrawMap;
    GCONTROLMAPCB pfnControlMap;
    int32_t lCrossTimer;        /* -1 idle */
    void *pCrossRecord;
    int32_t lCrossStep;
    int32_t bCrossRestart;
    int32_t lCrossExtra;
    float fRaiseRate;
    float fRaiseTarget;
    float fRaiseStep;
    int32_t bRaiseRunning;
    int32_t lRaiseStep;
    void *pRaiseView;
    int32_t lBlinkTimer;        /* 0 before the first start, -1 after a stop */
    int32_t bTransRunning;
    int32_t eTransKind;
    int32_t lTransStep;
    void *pTransOut;
    void *pTransView;
    int32_t lZoomTimer;         /* -1 idle */
    int32_t lModeTimer;
    int32_t lTransTimer;
    int32_t lRaiseTimer;
    uint32_t unLastOperationMs; /* time of the last map operation */
} tagGBLMAPSTATE;
extern tagGBLMAPSTATE *g_pstBLMapState;

int32_t GMAP_Create(void);
int32_t GMAP_Destroy(void);
/* Stops every running map animation (a view's map object changed). */
int32_t GMAP_ReviseMapObj(int32_t viewType, int32_t action);

int32_t BL_MAP_ShowMapView(void *view, int32_t type);
int32_t BL_MAP_ShowMapViewEx(void *view, int32_t type);
int32_t GMAP_RefreshMapView(void *view);
tagGMAPVIEWTYPE GMAP_GetViewType(void *view);
int32_t GMAP_GetMapViewHandle(int32_t type, void **view);

int32_t GMAP_ZoomMapView(void *view, int32_t operation, int32_t level);
int32_t GMAP_ZoomMapViewEx(void *view, int32_t direction, int32_t level);
int32_t GMAP_ZoomToImmediately(void);
int32_t GMAP_SetMapViewMode(void *view, int32_t kind, int32_t mode);
int32_t GMAP_SetViewMode(void *view, int32_t mode);
int32_t GMAP_SetBuildingRaiseRate(void *view, float rate);
int32_t GMAP_ViewToOverView(void *view, tagGOVERVIEWPARAMS *params, void *mapObj);
int32_t GMAP_DynamicView(void *mapObj, void *view, int32_t kind);
int32_t GMAP_RecoveryView(void *mapObj, void *view);
int32_t GMAP_ShowMapViewEx(int32_t type, void *argument, int32_t extra);
/* Downloaded data arrived (*event 0: map meshes, 1: traffic location data):
 * tells the map module of each; GMAP_ERR_NODATA when the loader has none. */
int32_t GMAP_NotifyMeshUpdated(void *event);
/* Frees the loaded online meshes and deletes the downloaded map data; -1 when
 * the deletion fails. */
int32_t GMAP_RemoveNetMapData(void);
int32_t GMAP_MoveMapView(void *view, tagGMOVEMAP *move);
int32_t GMAP_RotateMapView(void *view, float degrees);
int32_t GMAP_AdjustMapViewElevation(void *view, float degrees);
int32_t GMAP_GoToCCP(void);
int32_t GMAP_AdjustCar(void *view, tagGCOORD *coord);
void GMAP_AutoMode(void);
int32_t GMAP_SetDrawMapCB(void *callback);
int32_t GMAP_SetControlMapCB(GCONTROLMAPCB callback);
int32_t GMAP_SetScaleRate(int32_t kind, int32_t width, int32_t height, float rate, int32_t extra);
int32_t GMAP_GetMapView(tagGMAPVIEW *view);
int32_t GMAP_GetMapViewInfo(void *view, tagGMAPVIEWINFO *info);
/* What lies under a tap (VMBL_SelectElementsByHit); a POI tap runs under
 * the POI lock. */
int32_t GMAP_SelectElementsByHit(tagGSELECTPARAM *select, void *elements, int32_t *count);

/* Timer procedures. */
void GMapViewZoomProc(uint32_t nowMs);
void GMapModeTimerProc(uint32_t nowMs);
void GMapBldRaiseRateProc(uint32_t nowMs);
void GMapViewTransformProc(uint32_t nowMs);
void GMap_ViewCrossTimeProc(uint32_t nowMs);
void GMAP_BlinkRouteTimerProc(uint32_t nowMs);
void GMutilWholeTimerProc(uint32_t nowMs);
void GAutoModeTimerProc(uint32_t nowMs);

GEXTERN_C_END

#endif
