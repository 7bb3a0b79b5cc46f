/*
 * What the engine frame uses of the map view: the business-layer map module
 * (GMAP_*) and the map managers (MAPPUB_* public state, MAPCTRL_* view
 * control, MAPPALETTE_* palettes, MAPPARAM_* the view's parameter slots,
 * MAPDATA_* view data, MAPGUD_* guidance overlays, MAPSATEL_*).
 */
#ifndef NAVI_ENGINE_MAP_SERVICES_H
#define NAVI_ENGINE_MAP_SERVICES_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/middle/vmmid_types.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/map/scene_services.h"
#include "Engine/map/view/mapgud.h"

GEXTERN_C_BEGIN

/* View types of the map view (the map module keeps one map object per slot;
 * types 0 and 2 share the main view's slot, 11 and 12 have none). */
typedef int32_t tagGMAPVIEWTYPE;
#define GMAPVIEW_TYPE_MAIN 0
#define GMAPVIEW_TYPE_ROUTE 1
#define GMAPVIEW_TYPE_MAIN2 2
#define GMAPVIEW_TYPE_MULTIROUTE 3
#define GMAPVIEW_TYPE_POI 4
#define GMAPVIEW_TYPE_SP 5
#define GMAPVIEW_TYPE_CROSS 6
#define GMAPVIEW_TYPE_PARTTRAFFIC 7
#define GMAPVIEW_TYPE_DIFFROUTE 8
#define GMAPVIEW_TYPE_JOURNEY 9
#define GMAPVIEW_TYPE_BUS 10
#define GMAPVIEW_TYPE_MODEL_DEMO 13
#define GMAPVIEW_TYPE_JOURNEY_DEMO 14
#define GMAPVIEW_SLOT_COUNT 15

/* Scale levels 0..14 (tagGZOOMLEVEL). */
#define GMAP_LEVEL_COUNT 15

/* View modes. */
#define GMAP_VIEWMODE_NORTHUP 0
#define GMAP_VIEWMODE_HEADUP 1
#define GMAP_VIEWMODE_3D 2

/* ---- State of the map managers that the middle layer reads and sets ------
 * Each record holds only the fields the engine frame uses. */

/* The junction view's animation, worked out by MAPCTRL_CalViewCrossData for
 * one step. */
typedef struct tagGMAPCROSSANIM {
    float fScale;
    tagGCOORD stCenter;
    float fAngle;
    int32_t lLastStep;          /* steps past this one end the animation */
} tagGMAPCROSSANIM;

/* The junction zoom view as the map shows it. */
typedef struct tagGMAPZOOMVIEW {
    int32_t bOpen;
    int32_t eType;              /* 0, 3, 4 junction pictures; 1 vector; others */
    int32_t alValue[2];
} tagGMAPZOOMVIEW;

/* What the per-view data prepares for one frame and keeps between frames
 * beyond the fields the engine frame reads (Engine/map/view/mapdata.h). Lists
 * are a count and the map scene's or guidance's array, valid until the next
 * preparation of a view of the main memory block. */
#define GMAP_MAX_ROUTES 6
#define GMAP_PATH_OBJ_BYTES 128
typedef struct tagGMAPVIEWFRAME {
    tagGMAPVIEWTYPE ePrevViewType;
    int32_t eFrameViewMode;     /* view mode of this frame */
    int32_t eCtrlViewMode;      /* kept by view control (two-mode scheme) */
    int32_t eEffViewMode;       /* 2 under the two-mode scheme when pitched */
    int32_t eMainViewMode;      /* the main view's mode, kept by view control */
    tagGMAPOBJINFO stObjInfo;   /* the prepared object's state */
    int32_t lRoadNameCount;
    void *pRoadNames;
    int32_t lPointCount;
    void *pPoints;
    int32_t lTrackCount;
    void *pTracks;
    int32_t lLineCount;
    void *pLines;
    int32_t lAreaCount;
    void *pAreas;
    int32_t lArrowCount;
    void *pArrows;
    int32_t lBlockCount;
    void *pBlocks;
    /* Guidance's path objects (opaque here; guidance fills them through a
     * pointer to its own record, which holds pointers): each slot is large
     * enough for that record and aligned for it (checked in mapdata.cpp). */
    alignas(8) uint8_t aucRoutePath[GMAP_PATH_OBJ_BYTES];
    int32_t lMultiRouteCount;
    alignas(8) uint8_t aucMultiPath[GMAP_MAX_ROUTES][GMAP_PATH_OBJ_BYTES];
    int32_t lDiffRouteCount;
    alignas(8) uint8_t aucDiffPath[GMAP_MAX_ROUTES][GMAP_PATH_OBJ_BYTES];
    alignas(8) uint8_t aucCar[64]; /* the car of the prepared view */
    int32_t lGuidePostCount;
    alignas(8) uint8_t aucGuidePost[512]; /* up to three of guidance's guide posts */
    int32_t lSignPostCount;
    alignas(8) uint8_t aucSignPost[64];
    int32_t lCityTrafficCount;
    void *pCityTraffic;
    void *apCollect[8];         /* the frame's collect record (tagGCOLLECTSORT) */
    void *apZoomCollect[8];
    alignas(8) uint8_t aucZoomView[256]; /* guidance's junction zoom object (opaque) */
    int32_t lZoomOrientation;
    int32_t lRouteEventCount;
    void *pRouteEvents;
    tagGBITMAP *pstZoomBuffer;  /* the junction zoom view's frame buffer */
    int32_t lPaletteMode;       /* 0 day, 1 night */
    int32_t lFontSize;          /* G_MAP_FONT_SIZE */
    int32_t bZoomVisible;
    int32_t alJnyGeometry[12];  /* size and rectangles of the journey-points object */
    int32_t bZoomShown;
    int32_t bSignPostDrawn;
    int32_t bBoardPicDrawn;
    int32_t bGray;
    int32_t lZoomLineCount;
    void *pTrackLine;           /* track line records (track module) */
    int32_t alTrackLineStyle[4];
    int32_t lTrackLineCount;
    int32_t bMainBufferOwned;   /* 1 when the main frame buffer was made here */
    int32_t lViewWidth;         /* main frame buffer size */
    int32_t lFavoriteCount;     /* drawable favourites of the frame (map scene) */
    void *pFavorites;
    struct tagGZOOMOBJECT *pstZoomObject; /* the junction zoom for the host (mapzoom.h), null none */
} tagGMAPVIEWFRAME;

/* Per-view data (g_pstViewData; null while the map view is not started). */
typedef struct tagGMAPVIEWDATA {
    tagGMAPVIEWTYPE eCurViewType;
    int32_t lPreDrawStatus;
    int32_t lScaleLevel;
    int32_t eViewMode;          /* GMAP_VIEWMODE_* */
    float fScaleValue;          /* metres of the ruler */
    float fViewState;           /* reported with the view (tagGMAPVIEW) */
    int32_t lViewHeight;        /* pixels */
    tagGCOORD stCarCoord;       /* the car's geographic point */
    void *apMapObj[GMAPVIEW_SLOT_COUNT];
    tagGBITMAP *pstFrameBuffer; /* the main frame buffer's description */
    tagGMAPZOOMVIEW stZoomView;
    tagGMAPCROSSANIM stCrossAnim;
    int32_t lSelTmcItem;        /* the traffic item of the guide route shown, -1 none */
    tagGRECT stJourneyBox;      /* journey overview, millionths of a degree */
    tagGRECT stJourneyScreen;   /* its screen rectangle */
    tagGRGBA stAccuracyFill;    /* the accuracy circle (OpenGL drawing) */
    tagGRGBA stAccuracyBorder;
    float fAccuracyRadius;
    int32_t lAccuracyCount;
    tagGCOORD stAdjustPoint;    /* where the user put the car */
    tagGCOORD stHighlightCoord; /* the highlighted element of the POI view */
    GCHAR szHighlightName[GMAX_NAME];
    int32_t lRouteCount;        /* routes the map shows */
    /* The map view's own part of the record (Engine/map/view/mapdata.h). */
    tagGMAPVIEWFRAME stFrame;
} tagGMAPVIEWDATA;
extern tagGMAPVIEWDATA *g_pstViewData;

/* The guidance manager shows the guided route on the map (count 1) when the
 * guided route starts or changes and hides it (0) when guidance stops; the
 * map view only reads the count. Nothing happens while the view is closed. */
static inline void MAPVIEW_SetGuideRouteCount(int32_t count)
{
    if (g_pstViewData != 0) g_pstViewData->lRouteCount = count;
}

/* The car-information cache: the last answer of the car query and what it
 * was made for, and the last area name. */
typedef struct tagGMAPCARCACHE {
    int32_t bValid;             /* 1 once an answer is kept */
    tagGCARINFO stInfo;
    tagGOBJECTID stRoadID;
    int32_t lLanguage;
    tagGCOORD stCarCoord;
    int32_t lAreaCode;          /* -1: none */
    int32_t lAreaLanguage;
    GCHAR szAreaName[GMAX_NAME];
} tagGMAPCARCACHE;

/* The public state the map managers share beyond the fields the engine
 * frame reads (Engine/map/view/mappub.h). */
#define GMAP_CAR_FACTOR_KINDS 5
typedef struct tagGMAPPUBSTATE {
    int32_t lZoomSizeKind;      /* -1: the next junction zoom resizes its view */
    /* Car factors per placement kind: landscape x, y, portrait x, y. */
    float aafCarFactor[GMAP_CAR_FACTOR_KINDS][4];
    int32_t bOpenGL;            /* G_MAP_ROAD_OPAQUE: the map is drawn through OpenGL ES */
    int32_t lPaletteIndex;
    int32_t lAutoModeResult;    /* 0 no host decision, 1 day, 2 night */
    void *pBusLineData;
    tagGRECT stBusOverview;
    int32_t lAreaCode;          /* last announced area, -1 none */
    int32_t bFirstAreaPending;
    int32_t lAreaCounter;
    int32_t bAnnounceAllowed;
    int32_t alReserved[5];      /* -1 at create */
    int32_t bDemoMap;
    float afPitchCarFactor[2];  /* 4/3 at create */
    int32_t bNorthUpTurning;
    int32_t bCarYSmoothing;
    float fSmoothCarY;
    float fSmoothStep;
    int32_t bSmoothStarted;
    int32_t lCarScreenAngle;
    int32_t lLogoPixSet;        /* selected image-pixel sets, -1 default */
    int32_t lMarkPixSet;
    int32_t alAsciiWidth[128];  /* text-measuring table (map option 8) */
    GAUTOMODECB pfnAutoMode;    /* palette-changed notifier */
    GREVISEMAPOBJCB pfnReviseMapObj;
    void *pRanBuffer;           /* random-access pool */
    void *pRanAllocator;        /* its control block (tagGRANDOMALLOCATOR) */
    void *apSeqBuffer[2];       /* sequential pools 0 and 1 */
    void *apSeqAllocator[2];
    int32_t alSeqSize[2];
    float fMapRateRuler;        /* 20 x the base map rate */
    int32_t bOverview;          /* 1: the car does not re-centre the map */
    int32_t lFontSize;          /* G_MAP_FONT_SIZE as the view data keeps it */
    /* The bus station shown on the map (MAPPUB_SetBusStationInfo): kind,
     * coordinate (0 or less: none) and text. */
    int32_t lBusStationKind;
    tagGCOORD stBusStation;
    GCHAR szBusStation[64];
} tagGMAPPUBSTATE;

/* Map public state (g_pstPub; null while the map view is not started). */
typedef struct tagGMAPPUB {
    int32_t bAntialias;                            /* software anti-aliasing */
    float afScalePixels[GMAP_LEVEL_COUNT];         /* ruler pixels of each level */
    float afScaleValues[GMAP_LEVEL_COUNT];         /* metres the ruler stands for */
    tagGCARPARALLELROAD astParallelRoad[GMAP_MAX_PARALLEL_ROADS];
    tagGMAPCARCACHE stCarCache;
    int32_t lFourContiWord;                        /* four-continent data: the POI's fourth word */
    /* The map view's own part of the record (Engine/map/view/mappub.h). */
    tagGMAPPUBSTATE stState;
} tagGMAPPUB;
extern tagGMAPPUB *g_pstPub;

/* Map-guide record (g_pstMapGuide): the road the guidance binds the car to,
 * then the guidance overlays' own state (Engine/map/view/mapgud.h). */
typedef struct tagGMAPGUIDE {
    tagGOBJECTID stRoadID;
    tagGCOORD stRoadCoord;
    int32_t lCarValue;          /* reported with the car (tagGCARINFO) */
    tagGMAPGUIDESTATE stState;
} tagGMAPGUIDE;
extern tagGMAPGUIDE *g_pstMapGuide;

/* A move of a view (MAPCTRL_MoveMap): operation GMOVEMAP_TO_COORD moves the
 * centre to a coordinate; the others move by a screen offset in pixels. */
#define GMOVEMAP_TO_COORD 4
typedef struct tagGMOVEMAP {
    int32_t eOP;
    tagGCOORD deltaCoord;
} tagGMOVEMAP;

/* An overview request (MAPCTRL_ViewToOverView): kind GOVERVIEW_KIND_ROUTE fits
 * the bounding rectangle of guide route lRouteIndex, GOVERVIEW_KIND_RECT the
 * map rectangle stMapRect, into the first screen rectangle of the view whose
 * whole is the second; bHeading 1 turns the map so that the car's heading
 * points up. Rectangles of the map in millionths of a degree. */
#define GOVERVIEW_KIND_ROUTE 0
#define GOVERVIEW_KIND_RECT 1
typedef struct tagGOVERVIEWPARAMS {
    int32_t eKind;
    tagGRECT stScreenRect;
    tagGRECT stViewRect;
    int32_t lRouteIndex;
    int32_t bHeading;
    tagGRECT stMapRect;
} tagGOVERVIEWPARAMS;

/* One step of a transition between a saved and a live map object
 * (MAPCTRL_DynamicView): kind 0 into an overview, 1 back from it; the step
 * index from 0 and the tick time in ms. */
#define GDYNAMICVIEW_INTO_OVERVIEW 0
#define GDYNAMICVIEW_FROM_OVERVIEW 1
typedef struct tagGDYNAMICVIEWSTEP {
    int32_t eKind;
    int32_t lStep;
    int32_t lTime;
} tagGDYNAMICVIEWSTEP;

/* A route line object of guidance as the map view reads it
 * (MEK_GUIDE_GetRouteLineObject hands out an array of them, one per guide
 * row): the row's shape points in millionths of a degree; the last point is
 * the row's maneuver point. */
typedef struct tagGROUTELINEOBJ {
    int32_t nPointCount;
    tagGPOINT *pstPoints;
} tagGROUTELINEOBJ;

/* ---- Headings and map rotation ----------------------------------------------
 * The one place where the engine's heading counts meet:
 *  - the positioning kernel counts headings from east, counter-clockwise
 *    (1e-4 degree in the kernel, degrees in the car position record);
 *  - the car record of the map view (tagGMAPCARINFO.fDirection) counts
 *    degrees from north, clockwise;
 *  - a map rotation is the compass direction shown at the top of the view,
 *    counted from north clockwise: rotation 90 shows east at the top.
 * Heading up therefore turns the map to 90 - h for a kernel heading h
 * (the car step's rule) and to d itself for a car-record direction d: a car
 * heading due north gives rotation 0 either way. Results lie in [0, 360). */
static inline float GHEADING_Normalize(float degrees)
{
    float d = degrees;
    while (d < 0.0f) {
        d += 360.0f;
    }
    while (d >= 360.0f) {
        d -= 360.0f;
    }
    return d;
}
/* Kernel heading (degrees from east, counter-clockwise) to the car-record
 * direction (degrees from north, clockwise). */
static inline float GHEADING_KernelToDirection(float heading) { return GHEADING_Normalize(90.0f - heading); }
/* Heading-up map rotation of a car-record direction. */
static inline float GHEADING_MapAngleOfDirection(float direction) { return GHEADING_Normalize(direction); }
/* Heading-up map rotation of a kernel heading (90 - h). */
static inline float GHEADING_MapAngleOfKernel(float heading) { return GHEADING_Normalize(90.0f - heading); }

/* Map parameter slot 0: the user moved the view away from the car. */
#define GMAPPARAM_SLOT_MOVED 0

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

/* ---- Settings the configuration pushes into the map view ------------------- */

/* The car as a view shows it (null view: the main view). */
typedef struct tagGMAPCARINFO {
    tagGCOORD stCoord;       /* millionths of a degree */
    float fDirection;        /* heading in degrees */
    float afScreen[2];       /* the car's point on the view */
    int16_t asValue[2];      /* two values of the car record, reported with the car */
} tagGMAPCARINFO;
/* 0 when the car is known. */
int32_t MAPPUB_GetCarInfoEx(void *view, tagGMAPCARINFO *car);

/* Map display rectangle for an orientation (0 landscape, 1 portrait). */
int32_t MAPPUB_SetMapDisOri(int32_t *orientation);
/* Re-measures the ASCII widths handed to the map module (after a language change). */
int32_t MAPPUB_SetAsciiWidth(void);
/* Tells the map-object revision callback {view type, 1 created/resized, 0 released}. */
int32_t MAPPUB_ReviseMapObj(int32_t viewType, int32_t created);
/* Size of the main (0) or second (1, junction zoom) frame buffer; 1 done, 0 no
 * memory. Other values (the overview rectangle's 2) change nothing. */
int32_t MAPPUB_SetMapSize(int32_t which, int32_t width, int32_t height);
/* Font sizes per scale to the map engine, and the graphics fonts. */
void MAPPUB_SetEngineFont(void);
int32_t MAPPUB_SetGGIFont(void);
/* Recompute the logo and the 2.5D mark sizes from their picture pixel sets. */
int32_t MAPPUB_SetMapLogoSize(void);
int32_t MAPPUB_SetMap25DMarkSize(void);
/* The view data's current palette mode (0 day, 1 night); 0 when answered. */
int32_t MAPPUB_GetMode(int32_t *mode);
/* 0 software drawing, 1 and 2 OpenGL ES. */
int32_t MAPPUB_GetRenderMode(void);
/* The main view's map object, or null before the map view exists. */
void *MAPPUB_GetMainMapObj(void);
/* The main view's view mode (0, 1 flat, 2 the 3D car view). */
int32_t MAPPUB_SetMainViewMode(int32_t mode);
/* The font size of the per-view data (0..2). */
int32_t MAPPUB_GetViewFontSize(void);
void MAPPUB_SetViewFontSize(int32_t size);

/* Graphics changes the map view could not hand on while the host was in the
 * background; the configuration sends them when the host comes back and
 * clears each flag after its change went out. */
typedef struct tagGMAPENVPENDING {
    int32_t bCityPrepared;   /* a city's data was prepared for replacement (change 6) */
    int32_t bCityDeleted;    /* a city's data was deleted (change 6) */
    int32_t bMeshUpdated;    /* downloaded meshes arrived (change 5) */
} tagGMAPENVPENDING;
extern tagGMAPENVPENDING *g_pstMapEnvPending;

/* Turns the map grey (1) or back. */
int32_t MAPCTRL_SetMapColorGray(int32_t value);
/* The engine scale of a scale level (0..14) of the view control's table. */
float MAPCTRL_GetLevelScale(int32_t level);
/* Frame counts of the view animations: kind 0 zoom, 1 view mode, 2 the
 * junction view (raised to 2 when smaller), 3 transition; 0. */
int32_t MAPCTRL_SetDynamicFrameMax(int32_t count, int32_t kind);
int32_t MAPCTRL_GetDynamicFrameMax(int32_t kind);

/* Day/night/automatic palette mode: 1 when the set was loaded or is already
 * in force, 0 when the palette cannot be loaded. */
int32_t MAPPALETTE_ChangePaletteMode(int32_t mode);
/* Loads palette index for day (0) or night (1), 2 by sunrise and sunset: 1
 * when loaded or already in force, 0 when it cannot. */
int32_t MAPPALETTE_SetPalette(int32_t index, int32_t night);

/* The map view's parameter slots 0..10; the setter returns the old value. */
int32_t MAPPARAM_SetVMMapParam(int32_t slot, int32_t value);
int32_t MAPPARAM_GetVMMapParam(int32_t slot);

/* Scale value (metres of the ruler) to scale level 0..14. */
int32_t MAPDATA_GetScaleLevel(float scale);

/* 1 = the junction zoom draws the main road. */
int32_t MAPGUD_SetMainRoad(int32_t on);
int32_t MAPGUD_GetMainRoad(void);

GEXTERN_C_END

#endif
