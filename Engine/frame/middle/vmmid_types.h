/*
 * Types of the middle layer VMMID_*: the records its own functions fill for
 * the public API and the host callbacks it passes on to the managers. The
 * forwarding table (vmmid_forward.tbl) and the public API's types include
 * this header, so every layer takes exactly these types.
 */
#ifndef NAVI_ENGINE_VMMID_TYPES_H
#define NAVI_ENGINE_VMMID_TYPES_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/graphics/ggi_services.h"

GEXTERN_C_BEGIN

/* ---- Host callbacks --------------------------------------------------------- */

/* Told when a journey point is added: the road candidates found for it and
 * their count, with the host's user data; returns the index of the chosen
 * candidate. */
typedef int32_t (*GADDJOURNEYPOINTCB)(void *candidates, int32_t count, void *userData);

/* The host's day/night decision (called with zeros by the automatic mode):
 * 1 day, anything else night. */
typedef int32_t (*GDAYNIGHTMODECB)(int32_t a, int32_t b, int32_t c, int32_t d);

/* The host's user elements, asked once per drawn frame: hands out an array of
 * elements (_GCUSTOMELEMENT, owned by the host) and its count. */
typedef int32_t (*GGETUSERELEMENTCB)(void **elements, int32_t *count);
/* One user element: a picture (its id groups the elements drawn in one
 * call) centred on a screen point in pixels. */
typedef struct _GCUSTOMELEMENT {
    tagGBITMAP *pImage;
    int32_t x;
    int32_t y;
} _GCUSTOMELEMENT;

/* Called again and again while a route calculation runs. */
typedef void (*GROUTEHEARTBEATCB)(void);

/* Told of the user safety point the car approaches, with the host's data. */
typedef void (*GUSERSAFEINFOCB)(void *info, void *userData);

/* Guidance speaks a prompt text: the text and its kind (the GUD_SOUND_*
 * kinds of Engine/guide/middle/gud_types.h). */
typedef int32_t (*GSOUNDCB)(const GCHAR *text, int32_t kind);

/* Guidance plays a warning sound: its kind (the GUD_WAVE_* kinds of
 * Engine/guide/middle/gud_types.h). */
typedef int32_t (*GPLAYWAVECB)(int32_t kind);

/* The map module's palette-changed notifier of the automatic day/night mode. */
typedef void (*GAUTOMODECB)(void);

/* Told when the map object of a view type is created or resized (1) or
 * released (0). */
typedef int32_t (*GREVISEMAPOBJCB)(int32_t viewType, int32_t created);

/* ---- Versions ------------------------------------------------------------------- */

/* Version query kinds. */
#define GVERSION_ENGINE 0
#define GVERSION_OVERALL_DATA 1
#define GVERSION_COUNTRY_DATA 2
#define GVERSION_CITY_DATA 3
#define GVERSION_TEXT_FILE 4

typedef struct tagGVERSIONQUERY {
    int32_t eKind;           /* GVERSION_* */
    int32_t lCountryCode;    /* 156 for China */
    int32_t lAdminCode;
    int32_t lSelector;       /* handed on to the data-version reader */
    GCHAR szPath[GMAX_PATH]; /* empty: the configured map data path (not for kind 4) */
} tagGVERSIONQUERY;

/* Four version numbers, then the version text ("V 7.1.030005.0026"). */
typedef struct tagGVERSIONINFO {
    int32_t alVersion[4];
    GCHAR szVersion[32];
} tagGVERSIONINFO;

/* ---- Map views ---------------------------------------------------------------- */

/* State of a map view (VMMID_GetMapObjectInfo). */
typedef struct tagGMAPVIEWINFO {
    int32_t eViewType;
    int32_t lScaleLevel;
    float fScaleValue;       /* metres of the ruler */
    float fPitchAngle;       /* degrees, 90 straight down */
    float fMapAngle;
    float fMinPitchAngle;
    int32_t eMapMode;        /* the 2D map mode in 2D mode, else the view mode */
    int32_t eCameraType;
    tagGCOORD stCenter;
    int32_t bRealCity;       /* 1 when real-scene data exists */
} tagGMAPVIEWINFO;

/* A snapshot of the current view (VMMID_GetMapView). */
typedef struct tagGMAPVIEW {
    int32_t eViewType;
    tagFGCOORD stCarScreen;  /* the car's point on the view */
    int32_t lScaleLevel;
    float fViewState;        /* the map module's own view value */
    tagGBITMAP stFrameBuffer;
    int32_t lRulerLength;    /* pixels of the scale ruler */
} tagGMAPVIEW;

/* What lies at the centre of a view (VMMID_GetMapViewCenterInfo). */
typedef struct tagGMAPCENTERINFO {
    tagGOBJECTID stRoadID;
    tagGCOORD stCenter;
    GCHAR szName[GMAX_NAME]; /* road or area name */
} tagGMAPCENTERINFO;

/* The open junction zoom view (VMMID_GetCurrentZoomViewInfo): its kind (0
 * picture, 1 other, 2 vector) and two values of the map module. */
typedef struct tagGZOOMVIEWINFO {
    int32_t eKind;
    int32_t alValue[2];
} tagGZOOMVIEWINFO;

/* ---- The car and roads ------------------------------------------------------------ */

/* The car (VMMID_GetCarInfo). */
typedef struct tagGCARINFO {
    tagGOBJECTID stRoadID;
    int32_t lValue;          /* the map module's word of the car's road */
    tagGCOORD stCoord;
    int16_t asValue[2];      /* two values of the map module's car record */
    GCHAR szRoadName[GMAX_NAME];
} tagGCARINFO;

/* A road parallel to the car's road (144 bytes). */
#define GMAP_MAX_PARALLEL_ROADS 4
typedef struct tagGCARPARALLELROAD {
    tagGOBJECTID stRoadID;
    GCHAR szRoadName[GMAX_NAME];
} tagGCARPARALLELROAD;

/* A road's attributes (VMMID_GetRoadAttr). */
#define GROAD_MAX_LANES 16
typedef struct tagGROADATTR {
    tagGOBJECTID stRoadID;
    int32_t lRoadWord;       /* the road property record's last word */
    GCHAR szName[GMAX_NAME]; /* at most 63 units */
    tagGPOINT stFirst;       /* first and last shape point */
    tagGPOINT stLast;
    int32_t lProperty;
    int32_t lFiveTimes;
    int32_t lLineKind;
    int32_t lWidthClass;
    uint16_t ausLanes[GROAD_MAX_LANES];
} tagGROADATTR;

/* A POI display priority as the host gives it: the POI type and its
 * priority (the map module takes the two words the other way round). */
typedef struct tagGDISPLAYPOIPRIORITY {
    int32_t lType;
    int32_t lPriority;
} tagGDISPLAYPOIPRIORITY;

/* ---- Pictures ---------------------------------------------------------------------- */

/* Picture request of VMMID_GetImage. */
#define GIMAGE_TURN_ICON 0
#define GIMAGE_TRAVEL 1
#define GIMAGE_REFUSED 2
#define GIMAGE_CAR 3
#define GIMAGE_CAR2 4
typedef struct tagGIMAGEREQUEST {
    int32_t eKind;           /* GIMAGE_* */
    int32_t lImageID;        /* the picture of that kind */
    int32_t alParam[2];      /* further words of the kind's own */
} tagGIMAGEREQUEST;

GEXTERN_C_END

#endif
