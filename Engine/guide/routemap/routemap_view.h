/*
 * The route's display objects for a map view (path objects: the route line
 * cut into screen polylines, journey and maneuver marks, journey lines,
 * direction arrows, the turn arrow), the junction zoom view and the overview
 * objects. The records here are what the map view reads; the entry points
 * the guidance kernel calls are in Engine/guide/kernel/routemap.h (records
 * passed as void * there are the ones below).
 *
 * Every object of a frame comes from the view's sequential frame arena
 * (pub_GetMapObjAllocator) and is never freed one by one; screen points are
 * the map scene's (map_LineTrans, map_PointTrans, map_GetLinetoArrow).
 * Sizes in the comments are those of the 32-bit layout; pointers are native.
 */
#ifndef NAVI_ENGINE_GUIDE_ROUTEMAP_VIEW_H
#define NAVI_ENGINE_GUIDE_ROUTEMAP_VIEW_H

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/routemap.h"

GEXTERN_C_BEGIN

/* ---- Attributes, kinds and figures of the path object -------------------------------- */
#define ROUTEMAP_ROAD_FRAME_MARK 0x80u  /* attribute byte bit 7: the road is visible in this frame */
#define ROUTEMAP_ATTR_AHEAD 0x20u       /* ahead of the car */
#define ROUTEMAP_ATTR_CAR_ROAD 0x04u    /* a half of the car's own road */
#define ROUTEMAP_JLINE_BEHIND 64        /* attribute of a journey-point line behind the car */
#define ROUTEMAP_JLINE_AHEAD 96         /* ... at or after the car's road */
#define ROUTEMAP_JLINE_VALUE 7          /* value word of a journey-point line */
#define ROUTEMAP_POINT_START 1          /* point object kinds */
#define ROUTEMAP_POINT_DEST 2
#define ROUTEMAP_POINT_MANEUVER 3
#define ROUTEMAP_POINT_VIA_FIRST 10     /* via point n: 10 + n - 1 */
#define ROUTEMAP_MANEUVER_SCALE_BELOW 500.0f /* maneuver points only below this scale value */
#define ROUTEMAP_ARROW_TAIL_M 40        /* turn arrow before the maneuver */
#define ROUTEMAP_ARROW_HEAD_M 10        /* turn arrow after the exit road's start */
#define ROUTEMAP_ARROW_DOUBLE_SCALE 50.0f /* both doubled from this scale value on */
#define ROUTEMAP_ARROW_CAR_INSIDE_DM 20 /* the car more than 2 m inside the arrow splits it */
#define ROUTEMAP_DIR_ARROW_ROADS 50     /* direction arrows over the first visible roads */
#define ROUTEMAP_DIR_ARROW_SPACING 20
#define ROUTEMAP_MAX_PIECES 21          /* pieces map_LineTrans cuts one polyline into */
#define ROUTEMAP_POINT_OBJ_BYTES 48     /* arena bytes a point object takes (32-bit layout) */
#define ROUTEMAP_LINE_REC_BYTES 20      /* ... a line record */
#define ROUTEMAP_LINE_SPARE_BYTES 340   /* spare line bytes of the 2D builder */
#define ROUTEMAP_3D_WIDEN 8000          /* map units the 3D builder widens the view by */
#define ROUTEMAP_PART_LINE_BYTES 20     /* part overview: (last - first) x 20 + 220 bytes */
#define ROUTEMAP_PART_SPARE_BYTES 220
#define ROUTEMAP_ARENA_BLOCKS 99        /* RouteMap_PathObjMemory's block limit */

/* ---- Path object ----------------------------------------------------------------------- */

/* The route point object, line record, turn arrow and path object are in
 * routemap_types.h (the junction zoom block holds a path object). */

/* A 3D route line record (16 bytes). */
typedef struct tagVMROUTELINE3D {
    uint8_t ucClass;
    uint8_t ucAttr;             /* ROUTEMAP_ATTR_AHEAD, and the attribute byte without bit 0x10 */
    uint8_t ucDisplay;
    int8_t cTraffic;            /* the road's traffic state */
    int32_t nCount;
    tagGPOINT *pstPoints;
    int32_t nSpare;
} tagVMROUTELINE3D;

/* The 3D route path object. */
typedef struct tagVMPATH3DOBJ {
    int32_t nValue;             /* the route's value (as nJourneyValue) */
    int32_t nPoints;
    tagVMROUTEPOINTOBJ *pstPoints;
    int32_t nLines;
    tagVMROUTELINE3D *pstLines;
} tagVMPATH3DOBJ;

/* Where the car stands for the direction arrows: road (among the noted
 * roads), point, offset in decimetres. */
typedef struct tagVMARROWCAR {
    int32_t nRoad;
    int32_t nPoint;
    int32_t nOffsetDm;
} tagVMARROWCAR;

/* A growing arena of heap blocks behind one sequential allocator (the
 * guidance name packages): RouteMap_PathObjMemory makes room, the
 * allocator hands the bytes out, RouteMap_FreeVMSeqAllocatorex frees it all. */
typedef struct tagVMBLOCKARENA {
    tagGSEQALLOCATOR stAlloc;   /* over the current block */
    int32_t nBlocks;            /* blocks allocated */
    int32_t nCurrent;           /* the block the allocator serves, -1 none */
    uint8_t *apBlock[ROUTEMAP_ARENA_BLOCKS];
    uint32_t aunSize[ROUTEMAP_ARENA_BLOCKS];
} tagVMBLOCKARENA;
/* Makes room for size bytes (reset: start again from the first block);
 * GUIDE_OK, GUIDE_FAIL beyond the block limit or without memory. */
int32_t RouteMap_PathObjMemory(tagVMBLOCKARENA *arena, int32_t size, int32_t reset);
/* Frees every block; the arena is empty afterwards. */
int32_t RouteMap_FreeVMSeqAllocatorex(tagVMBLOCKARENA *arena);

/* ---- Junction zoom view ---------------------------------------------------------------- */
#define ROUTEMAP_ZOOM_KIND_VECTOR 0
#define ROUTEMAP_ZOOM_KIND_PICTURE1 1
#define ROUTEMAP_ZOOM_KIND_PICTURE2 2
#define ROUTEMAP_ZOOM_KIND_ROUNDABOUT 3
#define ROUTEMAP_ZOOM_KIND_ROUNDABOUT_SIDE 4 /* the exit road has the turn-side bit */
#define ROUTEMAP_ZOOM_NEAR_M 40         /* near scale fits the last 40 m */
#define ROUTEMAP_ZOOM_FAR_CLASS1_M 500  /* far scale by the maneuver road's class */
#define ROUTEMAP_ZOOM_FAR_CLASS2_M 300
#define ROUTEMAP_ZOOM_FAR_OTHER_M 200
#define ROUTEMAP_ZOOM_CLOSE_PAST_M 5    /* closed 5 m past the first non-connector road's start */
#define ROUTEMAP_ZOOM_EXIT_M 30         /* rectangle A reaches 30 m into the exit road */
#define ROUTEMAP_ZOOM_PICTURE_SCALE 5.0f
#define ROUTEMAP_MIN_SCALE_LEVEL 15     /* no view is shown below the scale value of this level */
#define ROUTEMAP_ZOOM_VIEW_TYPE 12
#define ROUTEMAP_ARROW_Y 800            /* the added first point of a picture's arrow polyline */
#define ROUTEMAP_CROSS_POINTS 9         /* cross positions of an arrow key */

/* The junction view's own fields (tagVMZOOMVIEW) are in routemap_types.h. */

/* ---- Overview objects ------------------------------------------------------------------ */
#define ROUTEMAP_OVERVIEW_REST 1        /* rest (or whole) of the route: view type 1 */
#define ROUTEMAP_OVERVIEW_ROUTES 2      /* several routes: view type 3 */
#define ROUTEMAP_OVERVIEW_CROSS 3       /* one junction: view type 6 */
#define ROUTEMAP_OVERVIEW_PART 4        /* between two maneuvers: view type 7 */
#define ROUTEMAP_OVERVIEW_DIFF 5        /* where two routes differ: view type 8 */
#define ROUTEMAP_OVERVIEW_ZOOM 6        /* creates the junction view's object only */
#define ROUTEMAP_VIEWTYPE_REST 1
#define ROUTEMAP_VIEWTYPE_ROUTES 3
#define ROUTEMAP_VIEWTYPE_CROSS 6
#define ROUTEMAP_VIEWTYPE_PART 7
#define ROUTEMAP_VIEWTYPE_DIFF 8

/* An overview request (filled by the map view). */
typedef struct tagVMOVERVIEWREQ {
    int32_t nType;              /* ROUTEMAP_OVERVIEW_* */
    int32_t bNoRotation;        /* 0: turn the view along the line from start to destination */
    int32_t bWhole;             /* type 1: 1 the whole route, 0 the rest from the car */
    int32_t nFirst;             /* type 4: first and last maneuver number, 1-based */
    int32_t nLast;
    int32_t nCross;             /* type 3: maneuver number, 1-based, 0 the start */
    tagGRECT stTarget;          /* screen pixels the area is fitted into */
    tagGRECT stView;            /* the whole view */
} tagVMOVERVIEWREQ;

/* ---- Inner steps: path objects (route display) ----------------------------------------- */
/* Thinning level 1-15 of a scale value. */
int32_t RouteMap_GetPointFlag(float scaleValue);
/* Thinned points of a whole road into out (capacity points); the count. */
int32_t RouteMap_ThinningRoadPoint(tagGUIDEROAD *road, int32_t level, void *mapObj, tagGPOINT *out, int32_t capacity);
/* Thinned points of road from point from to point to (both kept); the count. */
int32_t RouteMap_ThinningRoadPointEX(const tagGUIDEROAD *road, int32_t from, int32_t to, int32_t level,
                                     tagGPOINT *out, int32_t capacity);
/* Appends the line records of the marked roads first..last (marks cleared). */
int32_t RouteMap_GetLineObject(tagGUIDEROUTE *route, tagVMPATHOBJ *path, int32_t first, int32_t last, void *mapObj,
                               int32_t ahead, tagGSEQALLOCATOR *arena, int32_t overview);
/* The car's road split at the car into its two halves. */
int32_t RouteMap_ClipCarRoad(tagGUIDEROUTE *route, tagVMPATHOBJ *path, void *mapObj, tagGSEQALLOCATOR *arena);
/* Journey-point lines and point objects (start point only with start). */
int32_t RouteMap_GetVertLine(tagGUIDEROUTE *route, tagVMPATHOBJ *path, void *mapObj, int32_t start,
                             tagGSEQALLOCATOR *arena);
/* The turn arrow's ends: tail road, point and remaining offset; head road,
 * point and offset (metres). */
int32_t RouteMap_GetArrowTailEx(tagGUIDEROUTE *route, int32_t road, int32_t tail, int32_t head, int32_t *tailRoad,
                                int32_t *tailPoint, int32_t *tailOffset, int32_t *headRoad, int32_t *headPoint,
                                int32_t *headOffset);
/* The route between the arrow's ends cut into one piece per road. */
int32_t RouteMap_ClipstGuideRoad(tagGUIDEROUTE *route, tagVMTURNARROW *arrow, int32_t tailRoad, int32_t tailPoint,
                                 int32_t tailOffset, int32_t headRoad, int32_t headPoint, int32_t headOffset,
                                 void *mapObj, tagGSEQALLOCATOR *arena);
int32_t RouteMap_Get3DPathObject2(tagGUIDEROUTE *route, tagVMPATH3DOBJ *path, void *mapObj, int32_t start,
                                  tagGSEQALLOCATOR *arena);
int32_t RouteMap_Get3DLineObject(tagGUIDEROUTE *route, tagVMPATH3DOBJ *path, int32_t first, int32_t last,
                                 void *mapObj, tagGSEQALLOCATOR *arena);
/* Part overview path object of roads first..last. */
int32_t RouteMap_GetPartOverviewPathObject(tagGUIDEROUTE *route, int32_t first, int32_t last, void *mapObj,
                                           tagVMPATHOBJ *path, tagGSEQALLOCATOR *arena);
/* The point dist along segment a-b of length len (start when dist < 0 or
 * len <= 0, end when dist > len; z 0 for inner points). */
tagGPOINT LinePoint(tagGPOINT a, tagGPOINT b, int32_t dist, int32_t len);
/* Drops consecutive duplicate points; the new count. */
int32_t RouteMap_FilterLinePoint(tagGPOINT *points, int32_t count);
/* A segment heading turned by a view angle. */
int32_t RouteMap_GetLineDir(const tagGPOINT *a, const tagGPOINT *b, float viewAngle);
int32_t RouteMap_FreeGuideArrow(tagVMTURNARROW *arrow);

/* ---- Inner steps: junction view and overviews -------------------------------------------- */
/* Approach rectangles of the maneuver at the end of road for d metres:
 * returns the last connector road after the maneuver (road when none). */
int32_t RouteMap_GetSoundRect(tagGUIDEROUTE *route, int32_t road, int32_t metres, tagGRECT *a, tagGRECT *b);
/* The point metres from the entry's road start; point index out. */
int32_t RouteMap_ClipRoad(tagGPOINT *out, const tagGUIDEROADEX *entry, int32_t metres, int32_t *point);
/* Heading of the road's end (degrees counter-clockwise from east). */
int32_t RouteMap_CalcRoadAngle(const tagGUIDEROAD *road);
/* Loads the picture's arrow polyline into the guidance state (car path). */
int32_t RouteMap_GetArrowPointList(tagVMZOOMBLOCK *zoom);
/* Frames a map rectangle into target (relative to view when given):
 * creates or resizes the object in slot with the view type, rotates it,
 * scales it to fit (not below level 15's scale value). */
void *RouteMap_GetMapObject(const tagGRECT *target, const tagGRECT *view, float rotation, const tagGRECT *mapRect,
                            void **slot, int32_t viewType);
float RouteMap_CalcScaleLevelEx(void *mapObj, const tagGRECT *mapRect, const tagGRECT *target);

GEXTERN_C_END

#endif
