/*
 * The car on the view (MAPPUB_*, the car part of the map public state):
 * where on the screen the car (the map centre) sits for each screen layout
 * and view mode, the easing of its screen height while the view mode
 * changes, the car picture and its screen angle, the car's screen point,
 * the start-up position of the car, the lanes of the car's road, the
 * perspective size factor of labels in the pitched view and the spoken
 * notice when the car enters another administrative area.
 *
 * Used by the per-view data (placement each frame), the map elements and the
 * junction zoom (car picture and angle), the point layer (size factor), the
 * lane board and the middle layer (lanes, car pictures), and the car step
 * (area notice). Callers serialise (the business layer's map lock).
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPPUB_CAR_H
#define NAVI_ENGINE_MAP_VIEW_MAPPUB_CAR_H

#include "Engine/map/map_services.h"

GEXTERN_C_BEGIN

/* Headings: the car record's direction (tagGMAPCARINFO.fDirection) counts
 * degrees from north, clockwise; the positioning kernel's headings count from
 * east, counter-clockwise. The conversions are GHEADING_* (map_services.h). */

/* ---- Placement ------------------------------------------------------------------ */
/* Placement kinds: which pair of car-position factors applies. */
#define GMAPCAR_PLACE_FIXED 0       /* G_MAP_CAR_POSITION set, or the junction zoom shown */
#define GMAPCAR_PLACE_GUIDEPOST 1   /* a guide-post panel shown */
#define GMAPCAR_PLACE_SIGNPOST 2    /* a sign post shown */
#define GMAPCAR_PLACE_CENTRE 3      /* the map has been moved away: the view's centre */
#define GMAPCAR_PLACE_NORMAL 4
#define GMAPCAR_PLACE_BOARD 5       /* as 4 with a traffic-board picture shown */

/* The pitched-view car factor (4/3). */
#define GMAPCAR_PITCH_FACTOR 1.3333334f

/* A screen point in pixels from the view's top-left corner. */
typedef struct tagGMAPCARPOINT {
    float x;
    float y;
} tagGMAPCARPOINT;

/* The placement kind for a view now (rules above; moved first). */
int32_t MAPPUB_GetCarPositionKind(void *view);
/* Car screen point of a placement kind in a view rectangle for a view mode
 * (out: (0, 0) without public state). */
void MAPPUB_CalculateCarPosition(tagGMAPCARPOINT *out, void *view, int32_t viewMode, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom, int32_t kind);
/* Places the car of a view (null: the main view) and tells the map scene
 * that the map centre is drawn there; centre 1: a centring call. While a
 * view-mode change runs (public state: car-y smoothing flag) the car height
 * eases from the smoothed y to the computed one over the view-mode frame
 * count (MAPCTRL_GetDynamicFrameMax(1)); the step is taken at the first call
 * after the smoothing-started flag was cleared. The scene's result; 0
 * without public state; 1 (nothing done) while an overview is shown.
 * Declared also in mapdraw.h. */
int32_t MAPPUB_SetCarPosition(void *view, int32_t centre);
/* The car's screen point stored by the last placement of the main view. */
void MAPPUB_GetCarScreenPoint(tagGMAPCARPOINT *out);

/* ---- The car record and its picture ------------------------------------------------ */
/* Fills the car record of a view (null: the main view) from the position
 * record: position, direction (degrees from north, clockwise), screen point
 * (-1 for a coordinate outside the main frame buffer or not projected).
 * 0; nothing for a null record (1). Declared also in map_services.h. */
int32_t MAPPUB_GetCarInfoEx(void *view, tagGMAPCARINFO *car);

/* Car picture ids (graphics picture package). */
#define GMAPCAR_PIC_FLAT_NOFIX 0x01010009u   /* + G_MAP_CAR_ICON */
#define GMAPCAR_PIC_FLAT_FIX 0x01020009u
#define GMAPCAR_PIC_FLAT_DEMO 0x01030009u
#define GMAPCAR_PIC_3D_NOFIX 0x01040001u    /* + direction index 0..31 */
#define GMAPCAR_PIC_3D_FIX 0x01050001u
#define GMAPCAR_PIC_3D_DEMO 0x01060001u
#define GMAPCAR_PIC_3D_FOLLOW_OFFSET 8u     /* the follow picture: 0x010x0009 */
#define GMAPCAR_PIC_ZOOM 0x01070001u        /* + G_MAP_CAR_ICON: on the junction zoom */
#define GMAPCAR_PIC_MODEL_FIX 0x01080001u   /* GL car models (MQO blobs): 1 valid fix, */
#define GMAPCAR_PIC_MODEL_DEMO 0x01080002u  /* 2 demo, 3 no fix */
#define GMAPCAR_PIC_MODEL_NOFIX 0x01080003u
#define GMAPCAR_PIC_HALO 0x01080004u
#define GMAPCAR_DIRECTIONS 32
/* Flat car picture kinds. */
#define GMAPCAR_KIND_NOFIX 0
#define GMAPCAR_KIND_FIX 1
#define GMAPCAR_KIND_DEMO 2

/* Direction index of a screen angle: int(a x 32 / 360) clamped to 0..31. */
int32_t MAPPUB_GetCarDirIndex(float angle);
/* The car picture of a view (null: the main view) for the main car
 * (zoomFlag 0) or the junction zoom (1), and the car's screen angle in
 * degrees 0..359: the angle to turn the picture by with GGI_RotateBitmap
 * (counter-clockwise on the screen); car pictures point up unturned, so a
 * north-up view gives (360 - direction) % 360. Heading-up and pitched views
 * give 0 (the car points up). The pitched view's direction pictures i show
 * the car at i x 11.25 degrees counter-clockwise from screen east (8:
 * straight up). pictureKind is written for the flat car only; either out may
 * be null. */
int32_t MAPPUB_GetMapCarID(void *view, int32_t zoomFlag, const tagGMAPCARINFO *car, uint32_t *pictureId,
                           int32_t *pictureKind);
/* Host API for car pictures: request kind 3 gives 0x01010009 + index, 4 gives
 * 0x01040001 + index (index = the request's third word, alParam[0]); 0, 1
 * for a null argument or an index above 4, 3 when the picture is missing. */
int32_t MAPPUB_GetCarImage(const tagGIMAGEREQUEST *request, tagGBITMAP **bitmap);
/* The screen angle of a course for the GPS arrows: 0 unless the frame view
 * mode is north up; then 270 for a negative angle, else (630 - a) % 360. */
int32_t MAPPUB_GetIndexFromAngle(int32_t degrees);

/* ---- Perspective ------------------------------------------------------------------- */
/* Size factor of labels and icons at a screen row of a view (1.0 unless the
 * view is drawn through OpenGL ES and pitched). */
float MAPPUB_GetRate(void *view, const tagGMAPOBJINFO *state, float row);

/* ---- Start-up position -------------------------------------------------------------- */
/* Places the car at the stored position and direction of the user
 * configuration (positioning kernel, main map, data layer, position record,
 * lane cache road). 0. */
int32_t MAPPUB_InitGps(void);
/* The same at a given position ({x, y}, millionths of a degree) and
 * direction (degrees, 0 north, clockwise); records the position's area as
 * the last announced one. Nothing for a null position. */
void MAPPUB_SetOriginCCP(int32_t *coord, int32_t direction);

/* ---- Lanes of the car's road ---------------------------------------------------------- */
#define GMAPCAR_MAX_LANES 16         /* lanes holds at least this many codes */
#define GMAPCAR_LANES_SOURCE_ROAD 0  /* the road the car is on */
#define GMAPCAR_LANES_SOURCE_ROUTE 1 /* the next road of the guide route */
/* The lane codes of the car's road (or the route's next road) in order from
 * the left; their count (0 when none). */
int32_t MAPPUB_GetLanesObj(int16_t *lanes, int32_t source);

/* ---- Area announcement ------------------------------------------------------------------ */
#define GMAPCAR_AREA_TEXT_LEN 128    /* text holds at least this many units */
#define GMAPCAR_AREA_COOLDOWN 1200   /* position updates between two notices */
/* Called once per position update: 1 with the notice text written when the
 * car entered another area (the text stays empty when there is nothing to
 * say), 0 when the area cannot be looked up or has no names. */
int32_t MAPPUB_GetCrossAreaSound(GCHAR *text);

GEXTERN_C_END

#endif
