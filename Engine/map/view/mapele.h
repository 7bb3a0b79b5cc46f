/*
 * Map elements (MAPELE_*): the symbols that do not come from map data, drawn
 * over a finished map frame through the graphics interface: the car (flat
 * picture, walking figure, or the OpenGL model with its pulsing halo), the
 * raw GPS direction arrows, the compass ring with the pointer to the
 * destination, the map-centre cursor with its distance label, the lines from
 * the car to the map centre and to the destination, the sky band of a
 * pitched view, the view point (a bubble with its name), the host's own
 * elements and the positioning-accuracy circle.
 *
 * The painter (mapview.cpp) calls the entry points declared in mapdraw.h in
 * each view type's order; view control (mapctrl.cpp) sets the view point and
 * the car angle of a running view-mode animation here. Pictures come from the
 * picture package by fixed ids; a picture's rectangle list (tagGBITMAP
 * pstRect) is its layout record. Runs under the business layer's map lock.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPELE_H
#define NAVI_ENGINE_MAP_VIEW_MAPELE_H

#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

/* ---- Pictures ------------------------------------------------------------------ */
#define GMAPELE_PIC_HALO 0x01080004u
#define GMAPELE_PIC_MODEL_BASE 0x01080000u   /* + model kind 1 fix, 2 demo, 3 no fix */
#define GMAPELE_PIC_WALK_NOFIX 0x10020001u
#define GMAPELE_PIC_WALK_FIX 0x10020002u
#define GMAPELE_PIC_WALK_ARROW 0x10010009u
#define GMAPELE_PIC_GPS_PARSED 0x0E010009u   /* arrow of the last parsed fix */
#define GMAPELE_PIC_GPS_PLATFORM 0x0E020009u /* arrow of the last platform fix */
#define GMAPELE_PIC_COMPASS 0x040A0001u
#define GMAPELE_PIC_COMPASS_BALL 0x040A0002u /* pointer to the destination */
#define GMAPELE_PIC_CURSOR 0x02010001u
#define GMAPELE_PIC_CURSOR_PITCHED 0x02020001u
#define GMAPELE_PIC_CURSOR_MODEL 0x02030001u
#define GMAPELE_PIC_LINE_TEXTURE 0x29010001u
#define GMAPELE_PIC_SKY_DAY 0x07010001u
#define GMAPELE_PIC_SKY_NIGHT 0x07020001u
#define GMAPELE_PIC_BUBBLE 0x04040001u

/* Layout records (rectangle list entries) the elements read:
 *  - models: entry 0 left = model size in percent (100 when absent or 0);
 *  - bubble: entry 1 = text box insets (left, top, right, bottom) from the
 *    bubble's rectangle, entry 2 left - right = anchor offset in x;
 *  - cursor: entry 2 left, top = offset of the distance label. */
#define GMAPELE_LAYOUT_BUBBLE_BOX 1
#define GMAPELE_LAYOUT_BUBBLE_ANCHOR 2
#define GMAPELE_LAYOUT_CURSOR_LABEL 2

/* Model kinds (the object-image callback's kind word). */
#define GMAPELE_MODEL_FIX 1
#define GMAPELE_MODEL_DEMO 2
#define GMAPELE_MODEL_NOFIX 3
#define GMAPELE_MODEL_SKYBOX 5
#define GMAPELE_MODEL_CURSOR 6

/* The halo pulse: frames per pulse and milliseconds per frame. */
#define GMAPELE_HALO_FRAMES 20
#define GMAPELE_HALO_STEP_MS 50

#define GMAPELE_NAME_UNITS 64

/* ---- State ----------------------------------------------------------------------- */
typedef struct tagGMAPELEMENTS {
    int32_t bViewPoint;             /* 1 while a view point is set */
    tagGPOI stViewPoint;            /* only its coordinate is read */
    int32_t lAnimCarAngle;          /* car angle of the previous animation frame, 0..360 */
    int32_t lAnimSteps;             /* steps of the running view-mode animation */
    GCHAR szViewPointName[GMAPELE_NAME_UNITS];
    int32_t lHaloFrame;             /* 0..19 */
    uint32_t ulHaloTick;            /* ms of the last halo frame step */
    int32_t lCarModelSize;          /* read once from the model picture (< 1: not yet) */
    int32_t lCursorModelSize;
    int32_t bCursorModelDrawn;
    /* View control's side of the running view-mode change. */
    int32_t bAnimIncreasing;        /* the map turns to increasing angles */
    int32_t lAnimTargetMode;        /* the change's kind (0 next, 1 previous, 2 any, 3 ...) */
    int32_t bAnimFirstDone;         /* view control's first animation flag */
    int32_t bAnimSecondDone;        /* view control's second animation flag */
} tagGMAPELEMENTS;
extern tagGMAPELEMENTS *g_pstElements;

/* ---- Set by view control ------------------------------------------------------------ */
/* Shows a POI as the view point (null point: clears it); at most 63 units of
 * the name are kept. */
void MAPELE_SetViewPoint(const tagGCOORD *point, const GCHAR *name);
/* Seeds the car angle of a view-mode animation and its number of steps. */
void MAPELE_SetAnimatedCarAngle(int32_t angle, int32_t steps);
/* View control's state of the running change the car angle follows. */
void MAPELE_SetAnimationState(int32_t increasing, int32_t targetMode, int32_t firstDone, int32_t secondDone);

/* ---- Drawing (results are ignored by the callers; null map object: the main
 * view's) ------------------------------------------------------------------------------- */
int32_t MAPELE_DrawCar(void *mapObj, const tagGMAPCARINFO *car, int32_t count);
int32_t MAPELE_DrawWalk(void *mapObj, const tagGMAPCARINFO *car, int32_t count);
/* The car angle during a view-mode animation (in: the angle to show; out: the
 * angle of this frame, also kept as the animated angle). */
int32_t MAPELE_CalAnimatedCarAngle(int32_t *angle);
int32_t MAPELE_DrawGpsDir(void *mapObj);
int32_t MAPELE_DrawGpsDir_Sub(tagGGIATTR *attr, uint32_t pictureId, int32_t angle, float x, float y);
int32_t MAPELE_DrawCompass(void *mapObj, const tagGMAPCARINFO *car);
int32_t MAPELE_DrawCompassBall(void *mapObj, const tagGMAPCARINFO *car);
int32_t MAPELE_DrawViewPointImage(void *mapObj, const tagGPOI *point, int32_t count);
int32_t MAPELE_DrawViewPointName(void *mapObj, const tagGPOI *point, int32_t count);
int32_t MAPELE_DrawCursor_Model(void *mapObj);
int32_t MAPELE_DrawSkyBox(void);

/* ---- View-point name layout (exposed for its tests) ----------------------------------- */
#define GMAPELE_MAX_LINES 8
typedef struct tagGMAPELELINES {
    int32_t lCount;
    int32_t alStart[GMAPELE_MAX_LINES];   /* unit index of each line in text */
    int32_t alLength[GMAPELE_MAX_LINES];
    int32_t bEllipsis;                    /* "..." follows the last line */
} tagGMAPELELINES;
/* Splits text (count units) into the lines that fit a box of width x height
 * pixels at a font size: 0 lines when not even one fits. Widths are measured
 * through the graphics interface with attr. */
void MAPELE_WrapName(tagGGIATTR *attr, const GCHAR *text, int32_t count, int32_t width, int32_t height,
                     int32_t fontSize, tagGMAPELELINES *out);

GEXTERN_C_END

#endif
