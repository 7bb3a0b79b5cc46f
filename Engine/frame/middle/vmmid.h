/*
 * The middle layer VMMID_*: between the public API (and the business-layer
 * modules) and the engine's managers.
 *
 * Most of its functions pass their arguments unchanged to one manager and
 * return its result; they are generated from vmmid_forward.tbl
 * (vmmid_forward.h). The functions with a body of their own are declared
 * here: start-up and clean-up, versions, the resource check, the map view's
 * creation, city data, coordinates, map views and the car.
 *
 * Results: 0 success, 1 bad argument, 3 no data or not found, -1 failure of
 * the called module, or the called module's own codes.
 */
#ifndef NAVI_ENGINE_VMMID_H
#define NAVI_ENGINE_VMMID_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/middle/vmmid_types.h"
#include "vmmid_forward.h"

GEXTERN_C_BEGIN

typedef struct tagGUSERFILEOP tagGUSERFILEOP;

extern int32_t g_bStartup;        /* 1 after a complete middle-layer start-up */
extern int32_t g_bMidInitFont;    /* 1 once the map fonts are loaded (once per process) */
extern int32_t g_bUseOutMemory;   /* 1 while the host supplies the frame buffer */
/* The host callbacks the map module asks: the day/night decision of the
 * automatic palette and the user elements drawn with each frame. */
extern GDAYNIGHTMODECB g_pModeChage;
extern GGETUSERELEMENTCB g_pGetElement;

/* ---- Start-up and clean-up -------------------------------------------------------- */

/* Starts configuration, kernel and managers. 0, 3 when the map data is
 * missing, -1 when the kernel cannot start, or the first failing manager's
 * code (2 out of memory, 3 missing or bad resource). A failed start stops
 * again whatever it had started. */
int32_t VMMID_Startup(const GCHAR *appPath);
/* Stops managers, configuration (saving the user file) and kernel; 0. */
int32_t VMMID_Cleanup(void);
/* Forgets the configured paths once the engine's clean-up (or a failed
 * start's unwinding) is over: the clean-ups after VMMID_Cleanup still read
 * them. */
void VMMID_ReleaseConfigPaths(void);
/* The application path the middle layer was started with (empty before). */
const GCHAR *VMMID_GetAppPath(void);

/* ---- Versions ------------------------------------------------------------------------
 * VMMID_GetVersion: 1 for a null pointer or a kind above 4. Kind 0 the engine
 * version (0, -1 when the kernel fails); kinds 1-3 the data version of the
 * query's path (the configured map path when empty) for the whole data, a
 * country (code not 0) or a city (country not 0 and admin code at least 1),
 * else 1 without asking the data (0, 3 when the kernel fails). Kind 4 reads
 * the first 31 bytes of the file at the path as the version text and takes
 * its numbers from the third character on ("V 7.1.30" gives 7, 1, 30): 0, -1
 * when the file cannot be opened. */
int32_t VMMID_GetVersion(const tagGVERSIONQUERY *query, tagGVERSIONINFO *info);
/* Compare b with a (engine version with data version, or two data versions):
 * *comparison receives 0 equal, 1 b newer, 2 b older; 0, or 1 for a null
 * argument. */
int32_t VMMID_EngineMapVerCompare(const tagGVERSIONINFO *a, const tagGVERSIONINFO *b, int32_t *comparison);
int32_t VMMID_MapMapVerCompare(const tagGVERSIONINFO *a, const tagGVERSIONINFO *b, int32_t *comparison);

/* ---- Resources and data --------------------------------------------------------------- */

/* The host's check before start-up: loads the configuration of folder (a "/"
 * is added when it has no separator at its end) and checks, in order,
 * Gconfig.ini in folder, then in the resource path GResource.dat,
 * frequentsoundinfo.dat, GLanguages.dat, GPOIType.dat, simplesoundinfo.dat
 * and the map theme (theme_gl.dat for opaque-road or anti-aliased drawing,
 * else theme.dat), the Chinese font, the English font when it is a TrueType
 * file, and NetConfig.txt in the network path. Returns the first missing
 * file's result (1 a path too long or not configured, 3 missing), or the
 * configuration's start result when it could not load; 0 and *ok = 1 when
 * everything is there (*ok is 0 otherwise). */
int32_t VMMID_CheckResource(const GCHAR *folder, int32_t *ok);
/* 0 when folder + name can be opened; 1 for null or a path over 259 units;
 * 3 when it cannot be opened. */
int32_t VMMID_CheckFile(const GCHAR *folder, const GCHAR *name);
/* *present 1 (result 0) when the area's data is complete, else 0 (result 3);
 * 1 for a null argument. */
int32_t VMMID_CheckAdareaData(const GCHAR *path, const tagGADMINCODE *code, int32_t *present);
/* Opens the map data at path (null: the configured map path) without
 * starting the engine: 0, or -1. UninitData closes it again; 0. */
int32_t VMMID_InitData(const GCHAR *path);
int32_t VMMID_UninitData(const GCHAR *path);
/* *count receives the number of languages of the data and *languages their
 * list (the data layer's); 1 for a null list or count. */
int32_t VMMID_GetSupportedLanguages(const GCHAR *path, void **languages, int32_t *count);
/* *code receives the data's country code; 1 for a null code. */
int32_t VMMID_GetCountryAreaCode(const GCHAR *path, int32_t kind, int32_t *code);
/* The configured resource and speech-resource folders (the configuration's
 * own texts); 1 for a null out. */
int32_t VMMID_GetResPath(const GCHAR **path);
int32_t VMMID_GetTTSPath(const GCHAR **path);
/* The car position stored with the configuration; 1 for a null pointer. */
int32_t VMMID_GetOriginCCP(int32_t *lon, int32_t *lat);
/* The start car position and map centre; 1 for null, else 0. */
int32_t VMMID_SetOriginCCP(const tagGCOORD *coord, int32_t flag);
/* The engine language (G_SYS_LANGUAGE); the graphics language callback. */
int32_t VMMID_GetLanuage(void);
/* The host's file operations for the configuration's emergency save; 0. */
int32_t VMMID_RegisterUserFileOP(const tagGUSERFILEOP *ops);
/* The diagnostics mask: on 1 adds the bits, otherwise removes them; the new
 * mask. Bit 4 shows the raw satellite direction on the map. */
uint32_t VMMID_GetDiagnoseMask(void);
uint32_t VMMID_SetDiagnoseMask(uint32_t bits, int32_t on);
/* Clears the user safety points of a type; the manager's result. */
int32_t VMMID_ClearUserSafeInfo(int32_t type);

/* ---- The map view ---------------------------------------------------------------------- */

/* Starts the graphics interface for the map module's render mode, loads the
 * fonts (once per process) and hands the graphics callbacks to the map
 * module; 0, or -1 when the graphics interface or a TrueType font cannot be
 * started. */
int32_t VMMID_CreateView(void);
/* Hands the graphics callbacks to the map module again; its result. */
int32_t VMMID_SetMapCallBack(void);
/* Releases the map module's OpenGL data and the graphics interface; 0, or -1. */
int32_t VMMID_DestroyView(void);
/* A vertex buffer of bytes of 32-byte vertices (the map module's callback). */
uint32_t VMMID_GenVBO(const void *vertices, uint32_t bytes);
/* The graphics interface's object-image callback (GGIGETOBJECTCB): kinds 1-6
 * are fixed pictures of the picture package, other kinds the map data's image
 * of the object. 1 with *size, *data and *type 0 when there is one; 0 when
 * there is none, on release, or for a null out pointer. */
int32_t VMMID_GetObjectFunc(int32_t release, int32_t key0, int32_t key1, uint32_t kind, int32_t key3, int32_t *size,
                            void **data, int32_t *type);
/* The host supplies the main frame buffer: its description is copied and the
 * map module draws into it; 0, or 1 for null. */
int32_t VMMID_SetBitmapBuffer(const tagGBITMAP *bitmap);

/* ---- City data --------------------------------------------------------------------------
 * A city's files are about to be replaced, were replaced or are deleted
 * (kind 0..6): the data layer (which tells every module) and the route module
 * are told; prepare and delete drop the graphics caches when the data layer
 * asks for it, or leave that for the host's return to the foreground. 1 for a
 * null code, and (prepare, finished) for an admin code below 1 or a kind
 * outside 0..6, before anything is told; -1 when a module failed; else 0. */
int32_t VMMID_PrepareUpdateCityDB(const tagGADMINCODE *code, int32_t kind);
int32_t VMMID_UpdateCityDBFinished(const tagGADMINCODE *code, int32_t kind);
int32_t VMMID_DeleteCityDB(const tagGADMINCODE *code, int32_t kind);

/* ---- Coordinates -------------------------------------------------------------------------
 * Views: null is the main view. */

/* direction 1: geographic to screen, 0: screen to geographic. 1 for a null
 * point; -1 when the view cannot convert, or for a point in the top quarter
 * of the 3D view (the screen point becomes (-1, -1)). */
int32_t VMMID_CoordConvert(void *view, int32_t direction, tagFGCOORD *screen, tagGCOORD *geo);
/* The 14-character position code of a point (code holds 15 bytes): 0, 1 for
 * null, -1 when it cannot be made. */
int32_t VMMID_GeoCoordToSP(const tagGCOORD *coord, char *code);
/* The point of a position code: 0; 1 for null or a code that cannot be
 * read; 13 for a point outside longitude -180..180 or latitude 0..89 degrees. */
int32_t VMMID_SPToGeoCoord(const char *code, tagGCOORD *coord);
/* A satellite position moved by the national offset: 0; 1 for null or a
 * negative coordinate; -1 when the offset refuses it. */
int32_t VMMID_WGSToVMCoord(const tagGCOORD *wgs, tagGCOORD *vm);
/* Metres between two points; 1 for null. */
int32_t VMMID_CalcDistance(const tagGCOORD *from, const tagGCOORD *to, int32_t *metres);
/* Direction from from (x, y and a third word) to to; 1 for null. */
int32_t VMMID_CalcAngle(const int32_t *from, const tagGCOORD *to, float *angle);
/* Clips a polyline of count points to the main view and converts it to screen
 * points: *outPoints receives a buffer of the middle layer holding all the
 * clipped points (the pieces one after the other), valid until the next
 * call, *outCount their number. 1 for null or fewer than two points, 2 when
 * no memory, -1 without a main view or when the conversion fails. */
int32_t VMMID_LineClipConvert(const tagGCOORD *points, int32_t count, const tagFGCOORD **outPoints,
                              int32_t *outCount);

/* ---- Map views ---------------------------------------------------------------------------
 * View types 11, 12 and those outside 0..14 are refused with 1; a view that
 * does not exist gives -1. */

int32_t VMMID_GetMapViewHandle(int32_t type, void **view);
/* The current view: 3 for null or without a frame buffer. */
int32_t VMMID_GetMapView(tagGMAPVIEW *view);
/* A view's state (null view: the main view); 0, -1 for null info or when the
 * view cannot tell. */
int32_t VMMID_GetMapObjectInfo(void *view, tagGMAPVIEWINFO *info);
/* Type 9 frames the car and the journey points in screen (0; 1 for a bad
 * rectangle, 3 when there is no journey point); other types do nothing (0). */
int32_t VMMID_ShowMapView(int32_t type, const tagGRECT *screen);
/* Shows a POI (highlighted with highlight 1) in the POI view: level 12,
 * looking straight down, north up, centred on it; the move's result, -1 for a
 * negative coordinate or without the view. */
int32_t VMMID_MapViewPOI(const tagGPOI *poi, int32_t highlight);
/* Shows a position code in the SP view (reset 1: level 12, straight down,
 * north up); -1 without the view, 3 for a code that cannot be read. */
int32_t VMMID_MapViewSP(const char *code, int32_t reset);
/* One step of the junction view of a guide road: 1 not a guide road, 8
 * nothing changed, 0 shown at once (no animation), 7 animation going on, 16
 * animation finished, -1 without a junction view. */
int32_t VMMID_ViewCross(int32_t road, int32_t step, int32_t keep, int32_t rotate);
/* Move the main view (or view) to the car; 0. */
int32_t VMMID_GoToCCP(void);
int32_t VMMID_GoToCCPMapView(void *view);
int32_t VMMID_GetPreDrawMapStatus(int32_t *status);
int32_t VMMID_GetMoveMapStatus(void *view, int32_t *status);
/* The open junction zoom view: 3 without one, 1 for null. */
int32_t VMMID_GetCurrentZoomViewInfo(tagGZOOMVIEWINFO *info);
/* Shows the guide route's traffic item index: 0, or 1 (selection cleared)
 * when there is no such item. */
int32_t VMMID_ViewTmc(int32_t index);
/* kind 0: width, height, dpi extra; 1: rate as whole inches, dpi extra; 2:
 * width, height, rate as the dpi; then every view is scaled again. The map
 * module's result; 0 for other kinds. */
int32_t VMMID_SetScaleRate(int32_t kind, int32_t width, int32_t height, float rate, int32_t extra);
int32_t VMMID_SetLineWidth(const char *style, int32_t a, int32_t b, int32_t c);
/* 0 when the palette list is found, 3 when not, -1 for null. */
int32_t VMMID_GetPaletteList(int32_t kind, void *list);
int32_t VMMID_SetDayNightModeCallback(GDAYNIGHTMODECB callback);
int32_t VMMID_SetAutoModePalette(void);
/* 0 when set, 1 when cleared. */
int32_t VMMID_SetGetElementCB(GGETUSERELEMENTCB callback);
/* POI display priorities for the map module: 1 for null or count below 1,
 * 2 when no memory, -1 when the map module fails. */
int32_t VMMID_SetUserPOITypes(const int32_t *types, int32_t count);
int32_t VMMID_SetDisplayPoiPriority(const tagGDISPLAYPOIPRIORITY *pairs, int32_t count);
/* Kind 0 turn icon, 1 travel-guide picture, 3 and 4 car pictures; 2 -1;
 * others and null 1. */
int32_t VMMID_GetImage(const tagGIMAGEREQUEST *request, tagGBITMAP **bitmap);
int32_t VMMID_GetBuildingRaiseRate(int32_t *rate);
int32_t VMMID_ResetMapCtrlParam(void);
/* Always 1. */
int32_t VMMID_GetDynamicFlag(int32_t *flag);
/* 9 in software drawing; 1 for a null colour; else stores the accuracy
 * circle for the map module; 0. */
int32_t VMMID_SetPositioningAccuracy(const tagGRGBA *fill, const tagGRGBA *border, float radius, int32_t count);

/* ---- The car and roads --------------------------------------------------------------------- */

/* The car's road, position and road name; 3 for null or before the map. */
int32_t VMMID_GetCarInfo(tagGCARINFO *info);
/* What lies at a view's centre; 1 for null, 255 when the view cannot tell. */
int32_t VMMID_GetMapViewCenterInfo(void *view, tagGMAPCENTERINFO *info);
/* The car's x, y and direction as the location manager last set them into
 * out (three words); returns out. */
int32_t *VMMID_GetLocInfo(int32_t *out);
/* The roads parallel to the car's road, kept by the map module: 1 for null, 3
 * when there is none. */
int32_t VMMID_GetCarParallelRoads(tagGCARPARALLELROAD **roads, uint32_t *count);
/* Puts the car on one of the parallel roads (its tagGOBJECTID as four words)
 * and, with a route shown, makes it the journey's start: 0, -1 when the car
 * cannot be put there or no road is found, 2 when the journey has no room. */
int32_t VMMID_ChangeCarRoad(int32_t word0, int32_t word1, int32_t word2, int32_t word3);
/* The car road's lane codes (at most count and 15); 1 for null or count below
 * 1, 3 without lanes. */
int32_t VMMID_GetCarLanes(int16_t *lanes, int32_t count);
/* The road within 500 m of a point: its point, distance, id and name into
 * road; 1 for null or a coordinate not above 0, 3 when none. */
int32_t VMMID_GetRoadInfo(tagGPOI *road, int32_t lon, int32_t lat, int32_t angle);
/* A road's attributes; 1 for null or an id without mesh, object or area, -1
 * when the data cannot be read. */
int32_t VMMID_GetRoadAttr(const tagGOBJECTID *road, int32_t kind, tagGROADATTR *attr);
/* Puts the car where the user points; 1 for null, else 0. */
int32_t VMMID_AdjustCar(void *view, const tagGCOORD *point);

/* ---- Positioning ---------------------------------------------------------------------------- */

/* Switches the national offset of arriving fixes to the i32 that enable
 * points to (1 on, anything else off); 0, or 1 for null (nothing changes). */
int32_t VMMID_EnableO2(void *enable);

GEXTERN_C_END

#endif
