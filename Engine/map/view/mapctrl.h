/*
 * View control (MAPCTRL_*): what changes a map view's centre, scale,
 * rotation, pitch and view mode. Immediate operations act at once; the
 * animated ones are step functions that the business layer's timers call
 * once per tick with the step index (from 0) and the tick time in ms, each
 * step moving by the remaining change over min(frame count, 1000 / ms since
 * the last step). Results: 0 going on or done, 16 animation finished, 15
 * nothing to do, -1 the map scene failed, 1 bad argument, 3 no map object or
 * an unknown view mode.
 *
 * Called by the middle layer (forwards of vmmid_forward.tbl), the per-view
 * data and the painter (label-buffer mode, level lengths, gray), the car on
 * the view and the map elements (car screen angle and point); acts on map
 * objects only through the map scene's public calls (MEK_GRA_*, MEK_MAP_*).
 * Callers serialise (the business layer's map lock).
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPCTRL_H
#define NAVI_ENGINE_MAP_VIEW_MAPCTRL_H

#include "Engine/map/map_services.h"

GEXTERN_C_BEGIN

/* Frame-count kinds of MAPCTRL_SetDynamicFrameMax. */
#define GMAPCTRL_FRAMES_ZOOM 0
#define GMAPCTRL_FRAMES_VIEWMODE 1
#define GMAPCTRL_FRAMES_JUNCTION 2
#define GMAPCTRL_FRAMES_TRANSITION 3

/* View-mode change kinds (tagGSETMAPVIEWMODE). */
#define GMAPCTRL_MODE_NEXT 0
#define GMAPCTRL_MODE_PREVIOUS 1
#define GMAPCTRL_MODE_ANY 2
#define GMAPCTRL_MODE_ANY_EX 3

/* Results. */
#define GMAPCTRL_DONE 0
#define GMAPCTRL_BAD_ARGUMENT 1
#define GMAPCTRL_NO_OBJECT 3
#define GMAPCTRL_NOTHING 15
#define GMAPCTRL_FINISHED 16

/* ---- Life cycle ------------------------------------------------------------------ */
/* 1 (declared also in mapdraw.h). */
int32_t MAPCTRL_Create(void);
void MAPCTRL_Destroy(void);
/* Fills the engine scale of every level from the public scale values. */
void MAPCTRL_GetMapScale(void);
/* 0; see GMAPCTRL_FRAMES_*. The junction count is raised to 2. */
int32_t MAPCTRL_SetDynamicFrameMax(int32_t count, int32_t kind);
int32_t MAPCTRL_GetDynamicFrameMax(int32_t kind);

/* ---- Values the painter and the per-view data read ------------------------------------- */
/* The engine scale (map units per pixel) of a level 0..14; 0 outside. */
float MAPCTRL_GetLevelScale(int32_t level);
/* Map units per pixel at a level, for lengths drawn in tile mode. */
float MAPCTRL_GetLevelLength(int32_t level);
/* 1 while an animated zoom runs (its frames replay the labels placed for
 * the zoom), else 0. */
int32_t MAPCTRL_GetLabelBufferMode(void);
/* Gray base map: value 1 sets the view data's gray flag when traffic and
 * G_MAP_GRAY are both on, anything else clears it. 0. */
int32_t MAPCTRL_SetMapColorGray(int32_t value);

/* ---- Immediate operations (null view: the main view) --------------------------------------- */
/* 0, 3 for a null move, -1 when the scene fails. */
int32_t MAPCTRL_MoveMap(void *view, tagGMOVEMAP *move);
/* Turns by degrees; the result is wrapped once into (-360, 360). 0 or -1. */
int32_t MAPCTRL_RotateMap(void *view, float degrees);
/* Tilts by degrees; the pitch is clamped to 0..90. 0 or -1. */
int32_t MAPCTRL_AdjustMapElevation(void *view, float degrees);
/* One level in or out: 16, 15 when refused, -1 when the scene fails. */
int32_t MAPCTRL_ZoomIn(void *view);
int32_t MAPCTRL_ZoomOut(void *view);
int32_t MAPCTRL_FreeAllMeshData(void);
/* meshes: the network form of a mesh id; kind 0 map meshes, 1 traffic. 0,
 * 1 for a null id, -1 when the data layer failed. */
int32_t MAPCTRL_NotifyMeshUpdated(void *meshes, int32_t kind);
/* 1 while downloaded meshes wait for the host to come back to the front. */
int32_t MAPCTRL_IsMeshUpdatePending(void);
/* Level for the car's road class and speed (km/h) at map point (x, y);
 * 1 for a bad argument, else -1 whether or not a level was written. */
int32_t MAPCTRL_AutoZoomScale(int32_t x, int32_t y, int32_t speed, int32_t *level);
/* Engine scale of the junction-view distance table (metres); 0 written,
 * 1 untouched (negative distance or null output). */
int32_t MAPCTRL_GetViewCrossScaleByDis(int32_t distance, float *scale);

/* ---- Step functions ----------------------------------------------------------------- */
int32_t MAPCTRL_MapViewZoomIn(void *view, int32_t step, int32_t time);
int32_t MAPCTRL_MapViewZoomOut(void *view, int32_t step, int32_t time);
int32_t MAPCTRL_MapViewZoomTo(void *view, int32_t level, int32_t step, int32_t time);
/* kind: GMAPCTRL_MODE_*; mode: the target of kinds ANY and ANY_EX. */
int32_t MAPCTRL_SetMapViewMode(void *view, int32_t kind, int32_t mode, int32_t step, int32_t time);
int32_t MAPCTRL_ToNextViewMode(void *view, int32_t step, int32_t time);
/* From mode 0 the view stays north up and the result is 15. */
int32_t MAPCTRL_ToPreViewMode(void *view, int32_t step, int32_t time);
int32_t MAPCTRL_ToAnyViewMode(void *view, int32_t mode, int32_t step, int32_t time);
int32_t MAPCTRL_ToAnyViewModeEx(void *view, int32_t mode, int32_t step, int32_t time);
/* The frames of the last view-mode step (the car's turn follows them). */
int32_t MAPCTRL_GetViewModeFrames(void);
/* One step of the junction view between the maneuvers of two guide rows
 * (previousRow -1: the first junction); writes the view data's junction
 * animation. 0, 1 without view data or a row without shape points. */
int32_t MAPCTRL_CalViewCrossData(int32_t step, int32_t previousRow, int32_t row, int32_t restart, int32_t rotate);

/* ---- Overviews and transitions --------------------------------------------------------- */
/* saved: the address of the caller's backup pointer (null or a backup made
 * here). 1 for no request, else 0. */
int32_t MAPCTRL_ViewToOverView(void *view, tagGOVERVIEWPARAMS *overview, void **saved);
/* Restores view from *saved and hands back a backup of the overview state
 * in *saved (null without animation). 0, 1 for null arguments, -1 when the
 * scene fails. */
int32_t MAPCTRL_RecoveryView(void **saved, void *view);
/* One step of the transition into (kind 0) or back from (kind 1) an
 * overview. 1 without a request, 0 going on, 16 finished. */
int32_t MAPCTRL_DynamicView(void **saved, void *view, tagGDYNAMICVIEWSTEP *step);
int32_t MAPCTRL_MoveMapByStep(void *view, int32_t step, int32_t time);

/* ---- The car's screen point during transitions ----------------------------------------- */
/* The car's screen point of the main view as the car placement wrote it,
 * and as the transitions move it (pixels, z for the pitched car). */
void MAPCTRL_SetCarScreenPoint(float x, float y, float z);
void MAPCTRL_GetCarScreenPoint(float *x, float *y, float *z);

GEXTERN_C_END

#endif
