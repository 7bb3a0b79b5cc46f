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

/* Refreshes the host's zoom object and hands out its address (objects:
 * tagGZOOMOBJECT **); 0. */
int32_t MAPDATA_GetZoomViewObject(void *objects);

GEXTERN_C_END

#endif
