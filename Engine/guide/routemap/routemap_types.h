/*
 * The route display's records that the guidance kernel's junction zoom block
 * holds: the route path object of a view (with its point objects, line
 * records and turn arrow) and the junction view's own fields. The rest of
 * the route display's records and figures are in routemap_view.h.
 * Sizes in the comments are those of the 32-bit layout; pointers are native.
 */
#ifndef NAVI_ENGINE_GUIDE_ROUTEMAP_TYPES_H
#define NAVI_ENGINE_GUIDE_ROUTEMAP_TYPES_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* A route point object (48 bytes): start, destination, maneuver, via point. */
typedef struct tagVMROUTEPOINTOBJ {
    int32_t nKind;              /* ROUTEMAP_POINT_* */
    uint8_t ucAttr;             /* ROUTEMAP_ATTR_AHEAD for what lies ahead of the car */
    uint8_t aucPad[3];
    tagGPOINT stScreen;         /* screen point (x, y, z) */
    int32_t anRest[7];
} tagVMROUTEPOINTOBJ;

/* A route line record (20 bytes): one screen polyline of one road (or one
 * journey-point line). */
typedef struct tagVMROUTELINEREC {
    uint8_t ucZero;
    uint8_t ucClass;            /* road class */
    uint8_t ucAttr;             /* attribute byte without its frame mark, + ROUTEMAP_ATTR_*; 64/96 journey line */
    uint8_t ucDisplay;          /* the road's display byte */
    int32_t nNumber;            /* via-point number of a journey line, else 0 */
    int32_t nCount;             /* screen points */
    int32_t nValue;             /* the road's traffic state, ROUTEMAP_JLINE_VALUE for a journey line */
    tagGPOINT *pstPoints;       /* screen points in the frame arena */
} tagVMROUTELINEREC;

/* The turn arrow (24 bytes). */
typedef struct tagVMTURNARROW {
    int16_t sDirection;         /* 360 - heading of the arrow's last segment */
    uint8_t ucDisplay;          /* the last piece's display byte */
    uint8_t ucPad;
    tagGPOINT stEnd;            /* the arrow's end point (screen) */
    int32_t nLines;
    tagVMROUTELINEREC *pstLines;
} tagVMTURNARROW;

/* The route path object of one view and one frame (52 bytes, then the
 * overview line list). */
typedef struct tagVMPATHOBJ {
    int32_t nPoints;
    tagVMROUTEPOINTOBJ *pstPoints;
    int32_t nLines;
    tagVMROUTELINEREC *pstLines;
    tagVMTURNARROW stArrow;
    int32_t nArrows;            /* direction arrows as map_GetLinetoArrow returns them */
    void *pArrows;              /* tagGROUTEARROW array (Engine/map/module/mapinfo.h) */
    int32_t nJourneyValue;      /* one word of the route's journey-point table, for the map view */
    int32_t nOverviewLines;     /* overview line list (part overview) */
    tagVMROUTELINEREC *pstOverviewLines;
} tagVMPATHOBJ;

/* The junction view's own fields, kept after the fields guidance names in
 * the zoom block (tagVMZOOMBLOCK). */
typedef struct tagVMZOOMVIEW {
    int32_t nViewKind;          /* ROUTEMAP_ZOOM_KIND_* */
    float fNearScale;           /* scale value fitting the last 40 m, at least that of level 15 */
    float fFarScale;            /* scale value fitting the approach by class; the view shows it */
    tagVMPATHOBJ stPath;        /* the route path object of the view (filled by the query) */
    tagGVAEOBJECTID stRoundabout; /* first roundabout road */
    tagGVAEOBJECTID stExit;     /* the roundabout's exit road */
    uint32_t aunArrowKey[2][3]; /* arrow key, second arrow key when the road has a separate arrow picture */
} tagVMZOOMVIEW;

GEXTERN_C_END

#endif
