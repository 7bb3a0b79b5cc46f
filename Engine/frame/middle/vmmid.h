/*
 * The middle layer VMMID_*: between the public API and the engine's
 * managers. This header holds what the business layer calls.
 */
#ifndef NAVI_ENGINE_VMMID_H
#define NAVI_ENGINE_VMMID_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Version query: kind 0 engine, 1 overall data, 2 country data, 3 city data, 4 version text file. */
typedef struct tagGVERSIONQUERY {
    int32_t eKind;
    int32_t lCountryCode;
    int32_t lAdminCode;
    int32_t lSelector;
    GCHAR szPath[GMAX_PATH];
} tagGVERSIONQUERY;

typedef struct tagGVERSIONINFO {
    int32_t alVersion[4];
    GCHAR szVersion[32];
} tagGVERSIONINFO;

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

extern int32_t g_bStartup;        /* 1 after a complete middle-layer start-up */
extern int32_t g_bMidInitFont;    /* 1 once the map fonts are loaded (once per process) */
extern int32_t g_bUseOutMemory;   /* 1 while the host supplies the frame buffer */

/* Starts configuration, kernel and managers. 0, 3 when the map data is
 * missing, -1 when the kernel cannot start, or the first failing manager's
 * code (2 out of memory, 3 missing or bad resource). A failed start stops
 * again whatever it had started. */
int32_t VMMID_Startup(const GCHAR *appPath);
/* Stops managers, configuration (saving the user file) and kernel; 0. */
int32_t VMMID_Cleanup(void);

/* Engine parameters: forwards to CFG_GetParam / CFG_SetParam. */
int32_t VMMID_GetParam(int32_t id, void *value);
int32_t VMMID_SetParam(int32_t id, const void *value);
/* A view's state (null view: the main view); 0, -1 when it cannot be had. */
int32_t VMMID_GetMapObjectInfo(void *view, tagGMAPVIEWINFO *info);
int32_t VMMID_GetVersion(const tagGVERSIONQUERY *query, tagGVERSIONINFO *info);
int32_t VMMID_GetResPath(const GCHAR **path);
int32_t VMMID_CreateView(void);
int32_t VMMID_DestroyView(void);
int32_t VMMID_IsSupportBus(void);
int32_t VMMID_GetMapViewHandle(int32_t type, void **view);

int32_t VMMID_BusImportData(void *data, uint32_t count);
int32_t VMMID_GetNetPoiData(void *data, uint32_t count);
int32_t VMMID_GetSuggestArea(void *data, uint32_t count);
int32_t VMMID_GetAdareaInfoEx(const tagGADMINCODE *code, tagGADAREAINFOEX *info);

int32_t VMMID_LoadDemoJourney(int32_t index);
int32_t VMMID_StopRouteDemo(void);
int32_t VMMID_ClearJourneyPoint(void);

GEXTERN_C_END

#endif
