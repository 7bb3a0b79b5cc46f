/*
 * The guidance overlays' state kept between frames (MAPGUD_*): the junction
 * zoom view's pictures, scale range and progress bar, the roundabout exits of
 * the zoom, the main roads of the overviews, the hit results of a tap and the
 * event icons. It is the stState part of the map-guide record
 * (tagGMAPGUIDE, g_pstMapGuide, Engine/map/map_services.h); MAPGUD_Create
 * sets the initial values given with each field.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPGUD_H
#define NAVI_ENGINE_MAP_VIEW_MAPGUD_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Main roads of the overviews: up to six routes, each with its road indexes
 * into the route's static road list. */
#define GMAPGUD_MAINROAD_ROUTES 6
typedef struct tagGMAPGUDMAINROAD {
    void *pRoute;               /* the guide route the entry was made for, null free */
    int32_t *plIndexes;
    int32_t lCount;
} tagGMAPGUDMAINROAD;

/* The roundabout exits of the junction zoom (cached per junction). */
typedef struct tagGMAPGUDROUNDCACHE {
    int32_t lCount;
    void *pstExits;
    int32_t lRouteExit;         /* the exit the route takes */
} tagGMAPGUDROUNDCACHE;

#define GMAPGUD_EVENT_ICONS 6
typedef struct tagGMAPGUIDESTATE {
    int32_t bSignPostDrawn;
    int32_t lPictureId;         /* junction picture of the zoom */
    int32_t lArrowId;
    int32_t lProgressRange;     /* metres of the progress bar (200) */
    int32_t lProgressPicture;
    int32_t lZoomJunctionId;
    int32_t lRoundJunctionId;   /* junction of the cached roundabout exits (-1) */
    int32_t lFirstDistance;     /* distance when the zoom opened (-1) */
    int32_t lPictureWidth;      /* native size of the junction picture */
    int32_t lPictureHeight;
    void *pHitRoutes;           /* selected guide-route handles of the last tap */
    void *pHitEvents;           /* tagGEVENTINFO records of the last tap */
    int32_t alEventIcon[GMAPGUD_EVENT_ICONS];
    int32_t lHaloFrame;
    uint32_t ulHaloTick;
    tagGMAPGUDMAINROAD stMainRoad[GMAPGUD_MAINROAD_ROUTES];
    float fStartScale;
    float fEndScale;
    int32_t lJunctionListIndex;
    int32_t bCarInJunction;     /* the car passed the zoom's junction */
    tagGRECT stServiceRow;      /* service icons' row of the zoom (-1 x 4) */
    int32_t bLastFlag;          /* (1) */
    int32_t alSpare[2];         /* (-1) */
    int32_t lHitRouteCount;
    int32_t lHitEventCount;
    int32_t bMainRoadOn;        /* MAPGUD_SetMainRoad */
    tagGMAPGUDROUNDCACHE stRound;
} tagGMAPGUIDESTATE;

GEXTERN_C_END

#endif
