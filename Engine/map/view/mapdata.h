/*
 * Per-view map data (MAPDATA_*): before a view is painted (mapview.h) it
 * collects what that view draws into the per-view record (g_pstViewData,
 * Engine/map/map_services.h): the map scene's display lists for the view's
 * map object, guidance's route paths and posts, city traffic, favourites,
 * the car, the collect record and the screen projection. It keeps the map
 * object of each view type and the two frame buffers.
 *
 * The lists point into memory of the map scene and guidance that stays valid
 * until the next preparation (the junction zoom view has its own block, so
 * the main view's points survive its preparation). Called only under the
 * business layer's map lock.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPDATA_H
#define NAVI_ENGINE_MAP_VIEW_MAPDATA_H

#include "Engine/map/map_services.h"

GEXTERN_C_BEGIN

/* Preparation results. */
#define GMAPDATA_NOT_PREPARED (-1)
#define GMAPDATA_NO_VIEW 9
#define GMAPDATA_NO_OBJECT 3
#define GMAPDATA_FEW_ROUTES 6
#define GMAPDATA_NO_DEMO 1
#define GMAPDATA_NO_MEMORY 2

/* Collect masks (MEK_MAP_GetCollectSort). */
#define GMAPDATA_COLLECT_BLOCKS 127
#define GMAPDATA_COLLECT_PLAIN 79
#define GMAPDATA_COLLECT_SMALL 15

/* Overview request kinds (MEK_GUIDE_GetOverviewMapObj). */
#define GOVERVIEW_ROUTE 1
#define GOVERVIEW_MULTI 2
#define GOVERVIEW_CROSS 3
#define GOVERVIEW_TRAFFIC 4
#define GOVERVIEW_DIFF 5
#define GOVERVIEW_ZOOM 6

/* The record handed to guidance to make an overview map object. */
typedef struct tagGOVERVIEWREQ {
    int32_t lKind;
    int32_t lOverviewParam;     /* G_GUIDE_OVERVIEW_PARAM */
    int32_t lFlag;              /* 1 */
    int32_t lCenterX;           /* kind 4 */
    int32_t lCenterY;
    int32_t lJunction;          /* kind 3 */
    tagGRECT stMapRect;
    tagGRECT stScreenRect;
} tagGOVERVIEWREQ;

/* 1 done, 0 no memory. */
int32_t MAPDATA_Create(void);
void MAPDATA_Destroy(void);

/* Map-object makers (made, or resized when it exists; the host is told). */
int32_t MAPDATA_CreateMainMapObj(void);
int32_t MAPDATA_CreateSPMapObj(void);
int32_t MAPDATA_CreatePOIMapObj(void);
int32_t MAPDATA_CreateModelDemoMapObj(void);
int32_t MAPDATA_CreateJourneyDemoMapObj(void);
void MAPDATA_DestroyModelDemoMapObj(void);
void MAPDATA_DestroyJourneyDmoMapObj(void);
int32_t MAPDATA_CreateViewCrossObj(int32_t junction);
int32_t MAPDATA_CreateJnyPointsMapObj(void);
int32_t MAPDATA_CreateBusMapObj(const tagGRECT *view, const tagGRECT *bus);

/* One frame of a view type; see GMAPDATA_* for the results. */
int32_t MAPDATA_PreDrawMap(void *view, int32_t type);
void MAPDATA_InitValue(int32_t type);
void MAPDATA_SetMapObjInfo(void *view);
void MAPDATA_PointsTransfer(void *view);
int32_t MAPDATA_GetFavoriteData(void *view);
void MAPDATA_GetTMCMapData(void *view);
/* Scale value to scale level 0..14. */
int32_t MAPDATA_GetScaleLevel(float scale);
int32_t MAPDATA_IsBlockMap(void);

/* The map object slot of a view type (null for none). */
void *MAPDATA_GetViewObject(int32_t type);
/* The main object (view 0). */
void *MAPDATA_GetMainObject(void);

GEXTERN_C_END

#endif
