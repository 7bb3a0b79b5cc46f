/*
 * Real-city map (MAPRCT_*): the 3D city scene that replaces the main view's
 * drawing when the map scene hands over real-city objects for a view:
 * textured blocks of object kinds 0, 1 and 2, shared ("reuse") models, the
 * guide route as a 3D path, the car and the cursor models, under the sky box.
 *
 * Objects are fetched only while G_MAP_ROAD_OPAQUE (drawing through OpenGL
 * ES) is on. The map scene of this system never reports real-city objects,
 * so the scene is never entered in the product; its code runs under tests
 * whose scene stand-in reports objects.
 *
 * The route on the scene: the path's segments are sorted into classes by
 * their flag byte, consecutive segments of a class whose joint points
 * coincide are joined into one polyline, and each class is drawn in border,
 * line and (scale levels 11-14) dashed passes. The segment index buffer
 * holds at least GMAPRCT_MIN_ENTRIES entries and lives between frames.
 * Drawing thread only.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPRCT_H
#define NAVI_ENGINE_MAP_VIEW_MAPRCT_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

#define GMAPRCT_KINDS 3
#define GMAPRCT_MIN_ENTRIES 5120

/* Flag bits of a path segment (its second flag byte). */
#define GMAPRCT_SEG_MAIN 0x20      /* the route's own way */
#define GMAPRCT_SEG_PASSED 0x10    /* already driven */
#define GMAPRCT_SEG_SPECIAL 0x40   /* drawn in one of two extra classes */

/* Segment classes of the route on the scene. */
#define GMAPRCT_CLASS_MAIN 0
#define GMAPRCT_CLASS_PASSED 1
#define GMAPRCT_CLASS_SPECIAL_A 2  /* bit 0x40, map parameter slot 2 == 0 */
#define GMAPRCT_CLASS_SPECIAL_B 3  /* bit 0x40, map parameter slot 2 != 0 */
#define GMAPRCT_CLASS_OTHER 4
#define GMAPRCT_CLASSES 5
#define GMAPRCT_CLASS_NONE (-1)    /* left out */

/* Palette entries of the route (as the 2D route line). */
#define GMAPRCT_ENTRY_LINE 52
#define GMAPRCT_ENTRY_BORDER 53
#define GMAPRCT_ENTRY_PASSED 55
#define GMAPRCT_ENTRY_DASH 56
#define GMAPRCT_ENTRY_RULE_BASE 57
#define GMAPRCT_TEX_LINE 0x29010001

/* One segment of the 3D path object: flag bytes (the second one is read),
 * point count and points of three words each (x, y, z; int32_t, or float
 * when G_MAP_ANTIALIAS is 1 and G_MAP_ROAD_OPAQUE is off). */
typedef struct tagGRCTSEGMENT {
    uint8_t aucFlag[4];
    int32_t lPointCount;
    void *pPoints;
} tagGRCTSEGMENT;

/* The guide route's 3D path object. */
typedef struct tagGRCTPATH {
    int32_t lRule;                 /* planning rule of the route (colour), -1 none */
    int32_t lSegmentCount;
    tagGRCTSEGMENT *pstSegments;
} tagGRCTPATH;

/* The segments of each class, as indexes into one shared buffer. */
typedef struct tagGRCTCLASSES {
    int32_t alCount[GMAPRCT_CLASSES];
    int32_t *aplIndex[GMAPRCT_CLASSES];
} tagGRCTCLASSES;

/* One joined polyline of a class (three-word points). */
typedef struct tagGRCTPOLYLINE {
    int32_t lPointCount;
    int32_t *plPoints;
} tagGRCTPOLYLINE;

/* Real-city state. */
typedef struct tagGREALCITY {
    int32_t alCount[GMAPRCT_KINDS];
    void *apList[GMAPRCT_KINDS];   /* records of the map scene (tagGGIREALCITY) */
    int32_t lReuseCount;
    void *pReuse;                  /* tagGGIRCTREUSEOBJ */
    tagGRCTPATH *pstPath;          /* the guide route's path object, or null */
    /* The route's shared buffers. */
    int32_t *plIndex;
    int32_t lIndexEntries;
    int32_t *plPointBuf;           /* three words per entry */
    tagGRCTPOLYLINE *pstLines;
    int32_t lLineEntries;
    int32_t *plJoined;             /* joined points */
    int32_t lJoinedWords;
    int32_t lBlink;                /* counts the calls of the blinking route */
} tagGREALCITY;
extern tagGREALCITY *g_pstRealCity;

int32_t MAPRCT_SetRCTReuse(void);
int32_t MAPRCT_IsRealCityMap(void);
/* 0 objects present; 3 none, G_MAP_ROAD_OPAQUE off or no map object. */
int32_t MAPRCT_GetRealCityMapData(void *mapObj);
/* 0 drawn; -1 with G_MAP_ROAD_OPAQUE off or no objects. */
int32_t MAPRCT_DrawRealCityMap(void *mapObj);
/* 0 drawn, -1 nothing to draw, 2 no memory. */
int32_t MAPRCT_DrawRoute(void *mapObj, tagGRCTPATH *path, int32_t flag);
/* The class of a segment (GMAPRCT_CLASS_*). */
int32_t MAPRCT_GetRouteType(const tagGRCTSEGMENT *segment);
/* Sorts the path's segments into classes: 1, 0 no memory. */
int32_t MAPRCT_ClassifyRoute(const tagGRCTPATH *path, tagGRCTCLASSES *classes);
/* 1 when the index buffer holds the needed entries, 0 no memory. */
int32_t MAPRCT_JudgeBufferSize(int32_t needed);
/* The joined polylines of one class (count out), valid until the next call;
 * null when there are none or no memory. */
tagGRCTPOLYLINE *MAPRCT_GetRoutePnt(const tagGRCTPATH *path, const tagGRCTCLASSES *classes, int32_t routeClass,
                                    int32_t *count);

GEXTERN_C_END

#endif
