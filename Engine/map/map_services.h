/*
 * What the engine frame uses of the map view: the business-layer map module
 * (GMAP_*) and the map managers (MAPPUB_*, MAPSATEL_*).
 */
#ifndef NAVI_ENGINE_MAP_SERVICES_H
#define NAVI_ENGINE_MAP_SERVICES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* View types of the map view. */
typedef int32_t tagGMAPVIEWTYPE;
#define GMAPVIEW_TYPE_MAIN 0
#define GMAPVIEW_TYPE_JOURNEY_DEMO 14

/* Business-layer map state; the frame reads the view last shown. */
typedef struct tagGBLMAPDATA {
    void *pCurView;              /* last view shown (map-object handle) */
    tagGMAPVIEWTYPE eCurViewType;
} tagGBLMAPDATA;
extern tagGBLMAPDATA *g_pstMapData;

int32_t GMAP_Startup(void);
int32_t GMAP_Cleanup(void);
/* Draws a view (null: the view of that type) and posts GMSG_MAPVIEW_DRAWN. */
int32_t GMAP_ShowMapView(void *view, tagGMAPVIEWTYPE type);

/* 0, 2 when memory runs out, 3 when the map rectangle or theme file is bad. */
int32_t MAPPUB_Startup(void);
int32_t MAPPUB_Cleanup(void);
int32_t MAPSATEL_Destroy(void);

GEXTERN_C_END

#endif
