/*
 * Traffic drawer (MAPTMC_*): the coloured traffic lines over the city's
 * roads, the traffic state along the route of a view, the icons of the
 * traffic module's events (TPEG event codes) and the TMC class marks. The
 * painter (mapview.h) calls the drawers of mapdraw.h; the guidance overlay
 * of events on the path reuses the event icon and the TMC mark drawers.
 *
 * The records below are the forms in which the map scene, the traffic
 * services and guidance hand their lists to the map view. Called on the
 * drawing thread under the business layer's map lock; temporary memory comes
 * from sequential pool 0, rewound at the end of each call.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPTMC_H
#define NAVI_ENGINE_MAP_VIEW_MAPTMC_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

/* Traffic states of a line or route item. */
#define GTRAF_STATE_FREE 1
#define GTRAF_STATE_SLOW 2          /* 2 and 3 */
#define GTRAF_STATE_JAM 4           /* 4 and 5 */
#define GTRAF_STATE_CLOSED 7

/* Palette entries of the traffic states: city lines, route lines. */
#define GMAPTMC_ENTRY_CITY_FREE 248
#define GMAPTMC_ENTRY_CITY_SLOW 247
#define GMAPTMC_ENTRY_CITY_JAM 246
#define GMAPTMC_ENTRY_ROUTE_FREE 252
#define GMAPTMC_ENTRY_ROUTE_SLOW 251
#define GMAPTMC_ENTRY_ROUTE_JAM 250
#define GMAPTMC_ENTRY_ROUTE_CLOSED 253

/* Pictures: line textures, the TMC class marks (base + class 1..7). */
#define GMAPTMC_TEX_CITY 0x29010001
#define GMAPTMC_TEX_ROUTE 0x29030003
#define GMAPTMC_PIC_CLASS_BASE 0x04050000
#define GMAPTMC_CLASS_MIN 1
#define GMAPTMC_CLASS_MAX 7

/* Kinds of MAPTMC_GetEventIconID. */
#define GMAPTMC_ICON_TPEG 0
#define GMAPTMC_ICON_TMC_CLASS 1

/* At most this many events are read from the traffic module. */
#define GTRAF_MAX_EVENTS 100

/* One polyline of city traffic (map scene). */
typedef struct tagGTRAFLINEOBJ {
    uint8_t u8Kind;
    uint8_t u8Class;            /* road class: its widths are palette entry class + 5 */
    uint16_t u16Reserved;
    int32_t nFlags;             /* polyline flags handed to the backend */
    int32_t nPointCount;
    int32_t nState;             /* GTRAF_STATE_*: 1 free, 2-3 slow, 4-5 congested */
    tagGPOINT *pstPoints;       /* tile-relative drawing units */
} tagGTRAFLINEOBJ;

/* One tile of city traffic (map scene, MEK_MAP_GetTrafficObject). The level
 * byte of the first tile's key (u8Rev 1..15) overrides the scale level for
 * the call (value - 1). The tile's draw order is the collect record's
 * traffic collection of the same index: its groups share one style, each
 * subgroup is one polyline call. */
typedef struct tagGTRAFTILE {
    tagGVAEOBJECTID stMeshKey;
    tagGPOINT stRefPoint;       /* tile origin, millionths of a degree */
    int32_t nObjCount;
    tagGTRAFLINEOBJ *pstObjs;
} tagGTRAFTILE;

/* One traffic item of a route's list (route drawer). */
#define GROUTETRAF_FLAG_TRAFFIC 0x20
typedef struct tagGROUTETRAFITEM {
    uint8_t u8Flags;            /* 0x20: the item carries traffic */
    uint8_t aucReserved[3];
    int32_t nPointCount;
    int32_t nState;
    tagGPOINT *pstPoints;       /* screen points (floats under OpenGL or anti-aliasing) */
} tagGROUTETRAFITEM;

/* The route traffic lists the route drawer keeps: the main route's, the one
 * of the route selected in the multi-route view and in the different-routes
 * view. */
#define GMAPTMC_ROUTE_MAIN 0
#define GMAPTMC_ROUTE_MULTI 1
#define GMAPTMC_ROUTE_DIFF 2
#define GMAPTMC_ROUTE_SLOTS 3
/* Keeps a list for the frame (null or count 0: none): 0, 1 for a bad slot. */
int32_t MAPTMC_SetRouteTraffic(int32_t slot, const tagGROUTETRAFITEM *items, int32_t count);

/* A traffic event (traffic module, traf_GetEventInfo). */
typedef struct tagGTRAFEVENT {
    int32_t lCode;              /* TPEG event code */
    int32_t x;                  /* millionths of a degree */
    int32_t y;
    tagGVAEOBJECTID stRoadID;   /* the event's road */
} tagGTRAFEVENT;

/* A road of guidance's static road list of the guide route, as the map view
 * reads it (MEK_GUIDE_GetStaticRoadList hands out the array). */
typedef struct tagGSTATICROAD {
    GCHAR szName[GMAX_NAME];
    uint8_t u8Level;
    uint8_t aucReserved[3];
    int32_t lLength;            /* metres */
    int32_t lDistance;          /* metres at the road's end */
    int32_t lTimeIndex;
    tagGPOINT stShapePoint;
    int32_t lManeuver;
    tagGVAEOBJECTID stRoadID;
    void *pLanes;
    int32_t lLaneCount;
} tagGSTATICROAD;

/* The event filter of the traffic middle layer: the codes to show (null or
 * 0: no filter) and the on-route flag (1: only events on the guide route). */
int32_t TMC_GetFilterEventInfo(const int32_t **codes, int32_t *count, int32_t *onRoute);

/* A TMC mark handed by a view (the traffic segment, the events on the path). */
typedef struct tagGTMCMARK {
    int32_t lKind;
    int32_t lClass;             /* 1..7 */
    tagGPOINT *pstPoints;       /* the first is the anchor */
} tagGTMCMARK;

/* 1; no state. */
int32_t MAPTMC_Create(void);
void MAPTMC_Destroy(void);
/* City traffic of one tile: 0. */
int32_t MAPTMC_DrawCityTraffic(void *objects, int32_t count, int32_t tileIndex);
/* The icon of event index of events, centred on its screen point: 0 drawn,
 * -1 nothing. */
int32_t MAPTMC_LoadTpegEventIcon(void *mapObj, const tagGTRAFEVENT *events, int32_t index);
/* Picture id of an event code (kind 0) or a TMC class (kind 1), else 0. */
int32_t MAPTMC_GetEventIconID(int32_t code, int32_t kind);

GEXTERN_C_END

#endif
