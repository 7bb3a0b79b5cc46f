/*
 * Route line drawer (MAPROUTE_*): its classification record and the steps
 * of MAPROUTE_DrawRoute that the drawer's tests and the benchmark call by
 * name. The drawing entry points (create, destroy, draw) are declared with
 * the other layer drawers in mapdraw.h; the drawing state is g_stRoute
 * (mapview.h).
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPROUTE_H
#define NAVI_ENGINE_MAP_VIEW_MAPROUTE_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/guide/routemap/routemap_types.h"

GEXTERN_C_BEGIN

/* Points (links) the two buffers hold at start and shrink back to. */
#define GMAPROUTE_BASE_CAPACITY 5120

/* Link flag bits of a route line record (tagVMROUTELINEREC.ucAttr). */
#define GMAPROUTE_LINK_DASHED 0x10u     /* drawn dashed at scale levels 11-14 */
#define GMAPROUTE_LINK_AHEAD 0x20u      /* not yet passed */
#define GMAPROUTE_LINK_SEGMENT 0x40u    /* journey-segment link: secondary route colour */

/* Classification groups, in the order their arrays lie in the index buffer
 * (ahead plain, ahead dashed, passed plain, passed dashed, then the segment
 * groups). */
#define GMAPROUTE_AHEAD_PLAIN 0
#define GMAPROUTE_AHEAD_DASHED 1
#define GMAPROUTE_PASSED_PLAIN 2
#define GMAPROUTE_PASSED_DASHED 3
#define GMAPROUTE_AHEAD_SEG_A 4         /* map-view parameter slot 2 non-zero */
#define GMAPROUTE_AHEAD_SEG_B 5         /* slot 2 zero */
#define GMAPROUTE_PASSED_SEG_A 6
#define GMAPROUTE_PASSED_SEG_B 7
#define GMAPROUTE_GROUPS 8

/* Group numbers of MAPROUTE_GetRoutePnt (0-3; 4-7 are the segment groups in
 * the order above). */
#define GMAPROUTE_PNT_AHEAD_PLAIN 0
#define GMAPROUTE_PNT_PASSED_PLAIN 1
#define GMAPROUTE_PNT_AHEAD_DASHED 2
#define GMAPROUTE_PNT_PASSED_DASHED 3

/* Palette entries of the route line. */
#define GMAPROUTE_ENTRY_ROUTE 52        /* single route: colours and widths */
#define GMAPROUTE_ENTRY_SEGMENT 53      /* journey segments; dash lengths of segment B */
#define GMAPROUTE_ENTRY_PASSED 55       /* passed part (fill) */
#define GMAPROUTE_ENTRY_DASH 56         /* dash lengths of dashed-style links */
#define GMAPROUTE_ENTRY_MULTI 57        /* + colour index while several routes are drawn */
#define GMAPROUTE_ENTRY_ALTERNATIVE 61  /* alternatives with G_MAP_ROUTE_COLOR 1 */
#define GMAPROUTE_ENTRY_ZOOM_ROUTE 82   /* junction zoom: route widths */
#define GMAPROUTE_ENTRY_ZOOM_SEGMENT 83 /* junction zoom: segment widths and colours */

/* Textures of the two passes (picture package ids). */
#define GMAPROUTE_TEX_BORDER 0x29010001
#define GMAPROUTE_TEX_BORDER_DASH 0x29020001
#define GMAPROUTE_TEX_FILL 0x29030001
#define GMAPROUTE_TEX_FILL_DASH 0x29030002

/* One group: its link count, its array in the index buffer and how many
 * indexes have been stored so far. */
typedef struct tagGROUTEGROUP {
    int32_t lCount;
    int32_t *plIndex;
    int32_t lFill;
} tagGROUTEGROUP;

/* The classification of one route for one draw. */
typedef struct tagGROUTECLASS {
    tagGROUTEGROUP astGroup[GMAPROUTE_GROUPS];
} tagGROUTECLASS;

/* Counts the links of each group (the passed groups only while map-view
 * parameter slot 3 is 0); arrays and fill counters are cleared. 1 counted,
 * 0 bad arguments. */
int32_t MAPROUTE_GetRouteType(const tagVMROUTELINEREC *links, int32_t count, tagGROUTECLASS *record);
/* Sizes the index and polyline-entry buffers for n links: kept when they
 * hold n and are at their base size or n is above it; shrunk to the base
 * size when n fits it; grown to n otherwise. 1 done, 0 no memory (both
 * buffers freed, capacity 0). */
int32_t MAPROUTE_JudgeBufferSize(int32_t points);
/* Classifies the links into the record's groups, their arrays laid out one
 * after another in the index buffer. 1 done, 0 bad arguments or no memory. */
int32_t MAPROUTE_ClassifyRoute(const tagVMROUTELINEREC *links, int32_t count, tagGROUTECLASS *record);
/* Joins the links of a group (GMAPROUTE_PNT_*, or 4-7 for the segment
 * groups) into polylines written to entries (room for one entry per link of
 * the group): a link continues the polyline before it when its index follows
 * the previous one and its first point lies within 1 unit of the previous
 * last point in each coordinate. Points come from sequential pool 1; links
 * whose index entry is -1 (not projected) are left out. Returns entries with
 * *outCount polylines, or null when there are none. */
tagGGIPOLYLINE *MAPROUTE_GetRoutePnt(const tagVMPATHOBJ *path, tagGGIPOLYLINE *entries, const tagGROUTECLASS *record,
                                     int32_t group, int32_t *outCount);

GEXTERN_C_END

#endif
