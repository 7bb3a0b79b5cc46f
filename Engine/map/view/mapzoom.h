/*
 * The junction zoom as the map view reads it: guidance's zoom block
 * (tagVMZOOMBLOCK) with accessors that give the values the zoom drawers use,
 * so that one place holds where each value lies, and the host's copy of the
 * current zoom (tagGZOOMOBJECT, MAPDATA_GetZoomViewObject) with its records.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPZOOM_H
#define NAVI_ENGINE_MAP_VIEW_MAPZOOM_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/routemap/routemap_types.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/map_services.h"

GEXTERN_C_BEGIN

/* ---- Guidance's zoom block ------------------------------------------------------ */

/* Zoom kinds: 0, 3 and 4 vector views; 1 and 2 picture views. */
#define GMAPZOOM_KIND_VECTOR 0
#define GMAPZOOM_KIND_PICTURE1 1
#define GMAPZOOM_KIND_PICTURE2 2
/* Road kind of a junction that is a service area. */
#define GMAPZOOM_SUBKIND_SERVICE 9

static inline int32_t GMAPZOOM_Kind(const tagVMZOOMBLOCK *z) { return z->stView.nViewKind; }
static inline int32_t GMAPZOOM_IsPictureKind(int32_t kind) { return kind == 1 || kind == 2; }
static inline int32_t GMAPZOOM_Distance(const tagVMZOOMBLOCK *z) { return z->nDistance; }
static inline int32_t GMAPZOOM_JunctionId(const tagVMZOOMBLOCK *z) { return z->nRoad; }
/* Scale values: the view starts at the far scale and ends at the near one. */
static inline float GMAPZOOM_StartScale(const tagVMZOOMBLOCK *z) { return z->stView.fFarScale; }
static inline float GMAPZOOM_EndScale(const tagVMZOOMBLOCK *z) { return z->stView.fNearScale; }
static inline const tagGVAEOBJECTID *GMAPZOOM_RoadID(const tagVMZOOMBLOCK *z) { return &z->stRoadID; }
/* Background picture: key words 0 and 1, id word 2. */
static inline const uint32_t *GMAPZOOM_PictureKey(const tagVMZOOMBLOCK *z) { return z->aunPictureKey; }
/* Arrow pictures: 0 the first, 1 the second (key words 0 and 1, id word 2). */
static inline const uint32_t *GMAPZOOM_ArrowKey(const tagVMZOOMBLOCK *z, int32_t which)
{
    return z->stView.aunArrowKey[which != 0 ? 1 : 0];
}
/* 1 when an arrow key names a picture. */
static inline int32_t GMAPZOOM_HasArrow(const uint32_t *key) { return (key[1] >> 16) != 0 && key[2] != 0; }
/* Car point inside the picture (pixels of the picture's own size); -1 none. */
static inline float GMAPZOOM_CarX(const tagVMZOOMBLOCK *z) { return z->afCarMarker[0]; }
static inline float GMAPZOOM_CarY(const tagVMZOOMBLOCK *z) { return z->afCarMarker[1]; }
/* Metres the progress bar spans: the junction view's approach by the
 * maneuver road's class. */
static inline int32_t GMAPZOOM_ProgressRange(const tagVMZOOMBLOCK *z)
{
    return z->ucClass == 1 ? ROUTEMAP_ZOOM_FAR_CLASS1_M : z->ucClass == 2 ? ROUTEMAP_ZOOM_FAR_CLASS2_M
                                                                          : ROUTEMAP_ZOOM_FAR_OTHER_M;
}
static inline uint32_t GMAPZOOM_ServiceFlags(const tagVMZOOMBLOCK *z) { return static_cast<uint32_t>(z->nSAValue); }
static inline int32_t GMAPZOOM_SubKind(const tagVMZOOMBLOCK *z) { return z->ucKind; }
static inline const tagVMPATHOBJ *GMAPZOOM_Path(const tagVMZOOMBLOCK *z) { return &z->stView.stPath; }

/* ---- The host's zoom object --------------------------------------------------------- */

/* A point of the zoom: road name, marker along the route or roundabout point. */
typedef struct tagGZOOMPOINT {
    int32_t lId;
    uint8_t ucKind;
    uint16_t us1;
    uint16_t us2;
    float fX;                   /* screen point */
    float fY;
    int32_t lValue;
    GCHAR szText[64];           /* at most 63 units, terminated */
} tagGZOOMPOINT;

/* One line of a line tile, or one polyline of guidance's lists. */
typedef struct tagGZOOMLINEITEM {
    uint8_t ucClass;
    uint8_t ucFlags;
    uint8_t ucStyle;
    int32_t lCount;
    tagGPOINT *pstPoints;
} tagGZOOMLINEITEM;

/* A line tile: its lines in draw order. */
typedef struct tagGZOOMLINE {
    int32_t lCount;
    tagGZOOMLINEITEM *pstItems;
} tagGZOOMLINE;

typedef struct tagGZOOMOBJECT {
    int32_t lZoomId;
    int32_t lPointCount;
    tagGZOOMPOINT *pstPoints;
    int32_t lLineCount;
    tagGZOOMLINE *pstLines;
    int32_t lPathPointCount;
    tagGZOOMPOINT *pstPathPoints;
    int32_t lPolyline2Count;
    tagGZOOMLINEITEM *pstPolylines2;
    int32_t alCentre[2];        /* screen point of the zoom's centre */
    int32_t lAngle;             /* route angle through the junction on the screen, degrees */
    int32_t lPolyline1Count;    /* the route through the junction */
    tagGZOOMLINEITEM *pstPolylines1;
    int32_t lRoundCount;
    tagGZOOMPOINT *pstRoundPoints;
    float fCarX;
    float fCarY;
    int32_t lCarDirection;
    int32_t lZoomKind;          /* 0..4 */
    void *pJunctionPic;
    int32_t lJunctionPicSize;
    void *pSignPic;
    int32_t lSignPicSize;
    void *pArrowPic;
    int32_t lArrowPicSize;
} tagGZOOMOBJECT;

/* ---- Where the zoom lives in the per-view data ----------------------------------------
 * The zoom map object is the view data's map object of view type 12; guidance's
 * zoom block of the frame is stFrame.aucZoomView; the zoom's line tiles are
 * stFrame.pLines (tagGLINEOBJ, stFrame.lZoomLineCount tiles) and its road
 * names stFrame.pRoadNames (tagGPOINTOBJ, stFrame.lRoadNameCount) while view
 * 12 is prepared and drawn; the roundabout exits are cached in
 * g_pstMapGuide->stState.stRound (tagGPOINTOBJ records, count 2n: the n exits
 * with their number texts, then the n points that give each its direction). */
#define GMAPZOOM_VIEW_SLOT 12
/* Guidance parameters: the zoom view is open (1), a zoom exists (2). */
#define GMAPZOOM_GUIDE_OPEN 1
#define GMAPZOOM_GUIDE_EXISTS 2
/* Text units of a point record, without the terminator. */
#define GMAPZOOM_TEXT_UNITS 63

static inline tagVMZOOMBLOCK *GMAPZOOM_Block(void)
{
    return g_pstViewData != nullptr ? reinterpret_cast<tagVMZOOMBLOCK *>(g_pstViewData->stFrame.aucZoomView) : nullptr;
}

/* The zoom rectangle of a kind in the current orientation (0; 1 null out),
 * its top-left corner and its width and height. */
int32_t MAPGUD_GetZoomRectOfKind(int32_t kind, tagGRECT *rect);
int32_t MAPGUD_GetZoomPoint(int32_t kind, int32_t *x, int32_t *y);
int32_t MAPGUD_GetZoomWH(int32_t kind, int32_t *width, int32_t *height);

/* Scale and pitch of the zoom by the distance to the junction (metres).
 * The rules: the scale between the start and the end scale (a distance of
 * 50 m or less sets *inJunction), the pitch in degrees (90 straight down). */
float MAPGUD_ZoomScaleRule(int32_t distance, int32_t firstDistance, float start, float end, int32_t *inJunction);
float MAPGUD_ZoomPitchRule(int32_t distance);
/* The smallest value of the view control's scale table that is not below
 * the value (as integers); the value itself when the table has none. */
float MAPGUD_SnapScaleUp(float value);
/* The rules applied to the zoom map object with the overlay state's scale
 * range; the value set. */
float MAPGUD_SetZoomScale(int32_t distance);
float MAPGUD_SetZoomPitchAngle(int32_t distance);

/* Junction overview: the direction of the last segment of line row - 1;
 * 0, or 1 for a bad row, a missing line or one of fewer than 2 points. */
int32_t MAPGUD_CalCrossViewAngle(int32_t row, const tagGROUTELINEOBJ *lines, int32_t lineCount, float *angle);

/* Host-object builders: 0 done, 3 nothing to do, 2 no memory (all zoom
 * objects freed). */
int32_t MAPDATA_GetZoomVectorData(const tagVMZOOMBLOCK *zoom);
int32_t MAPDATA_GetZoomLineObject(int32_t count, const void *tiles);
int32_t MAPDATA_GetZoomPathObject(const tagVMZOOMBLOCK *zoom);
int32_t MAPDATA_GetZoomPointObject(int32_t count, const void *items);
int32_t MAPDATA_GetZoomRoundPointObject(int32_t count, const void *items);
int32_t MAPDATA_GetZoomRealPicData(const tagVMZOOMBLOCK *zoom);
int32_t MAPDATA_GetZoomRealETCData(const tagVMZOOMBLOCK *zoom);
int32_t MAPDATA_GetZoomRealArrData(const tagVMZOOMBLOCK *zoom);

/* Refreshes the host's zoom object and hands out its address (objects:
 * tagGZOOMOBJECT **); 0. */
int32_t MAPDATA_GetZoomViewObject(void *objects);

GEXTERN_C_END

#endif
