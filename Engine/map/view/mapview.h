/*
 * Map painter (MAPVIEW_*): paints one view of the map per request in its
 * view type's fixed layer order, from the lists the per-view data prepared
 * just before (mapdata.h), by calling the layer drawers (mapdraw.h) through
 * the graphics interface; then moves the picture of the overview types into
 * its screen rectangle.
 *
 * Runs on the thread that holds the business layer's map lock.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPVIEW_H
#define NAVI_ENGINE_MAP_VIEW_MAPVIEW_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/map/map_services.h"

GEXTERN_C_BEGIN

/* Paint passes (graphics interface). */
#define GMAPVIEW_PASS_MAIN 0
#define GMAPVIEW_PASS_MODELS 1
#define GMAPVIEW_PASS_BUILDINGS 2
#define GMAPVIEW_PASS_ZOOM 3

/* Per-frame counters of the painter, cleared before each view. */
typedef struct tagGVIEWDRAW {
    int32_t lAreaFrame;         /* the area layer's frame counter (kept modulo 5) */
    int32_t lAreaVertices;
    int32_t lBlockVertices;
    int32_t lRaisedDrawn;
    int32_t lModelsDrawn;
    int32_t lMarksDrawn;        /* icons and freeway labels of the point layer */
    int32_t lRoadNamesDrawn;    /* road names of the point layer */
    int32_t lFavoritesSeen;     /* favourite pins of the frame, drawn or hidden by the sky band */
} tagGVIEWDRAW;
extern tagGVIEWDRAW *g_pstViewDraw;

/* Route drawing state the painters share with the route drawer. */
typedef struct tagGROUTEDRAW {
    int32_t bMultiRoute;        /* 1 while several routes are painted */
    int32_t lColourIndex;
    int32_t bZoom;              /* 1 while the junction zoom view is painted */
    int32_t lCrossIndex;        /* junction-overview index, -1 none */
    int32_t lCrossIndex2;       /* the previous junction-overview index */
    int32_t lBlink;             /* blink phase of the chosen route: 1 draws it dimmed */
    int32_t lCapacity;          /* links the route drawer's two buffers hold */
    int32_t *plIndex;           /* link indexes of the classification */
    tagGGIPOLYLINE *pstLines;   /* polyline entries built for one draw */
    int32_t lOrientation;       /* screen orientation the buffers were made for */
} tagGROUTEDRAW;
extern tagGROUTEDRAW g_stRoute;

/* The frame's map-object attribute record handed to the graphics layer
 * (MAPVIEW_SetViewPort fills the whole-frame values; the tile drawers set the
 * per-tile members and hand it over again before each tile). */
extern tagGMAPOBJATTR g_stCurMapObjattr;

int32_t MAPVIEW_Create(void);
void MAPVIEW_Destroy(void);
/* 0 done; -1 no junction overview; 6 no current guide route; 2 no memory. */
int32_t MAPVIEW_DrawMap(void *view, int32_t type);
int32_t MAPVIEW_DrawMainMap(void *view);
int32_t MAPVIEW_DrawZoomMap(void *view);
int32_t MAPVIEW_DrawWholeMap(void *view);
int32_t MAPVIEW_DrawMultiWholeMap(void *view);
int32_t MAPVIEW_DrawCrossMap(void *view);
int32_t MAPVIEW_DrawBusWholeMap(void *view);
int32_t MAPVIEW_DrawDiffRouteMap(void *view);
int32_t MAPVIEW_DrawJourneyPointsMap(void *view);
int32_t MAPVIEW_DrawPartTMCMap(void *view);
int32_t MAPVIEW_DrawModelDemoMap(void *view);
int32_t MAPVIEW_DrawJourneyDemoMap(void *view);
/* 0, or 2 when the temporary copy cannot be made. */
int32_t MAPVIEW_BufferToBuffer(const tagGRECT *rect);
void MAPVIEW_SetViewPort(void *view);
/* 1 draw, 0 do not draw: 1 sign posts, 2 guide-post panel, 3 board picture. */
int32_t MAPVIEW_NeedDrawZoomSignGuide(int32_t kind);
/* City traffic placement of a scale level and G_MAP_CITY_TRAFFIC value:
 * 0 none, 1 under the roads, 2 over the roads. */
int32_t MAPVIEW_CityTrafficPlace(int32_t level, int32_t cityTraffic);

GEXTERN_C_END

#endif
