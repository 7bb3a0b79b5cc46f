/*
 * Road drawer (MAPROAD_*), the calls below the tile loops of mapdraw.h: the
 * rivers and the roads of one line tile, the boundary lines and the fixed
 * boundary table. The painter calls the tile loops; tests and the tile loops
 * call these.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPROAD_H
#define NAVI_ENGINE_MAP_VIEW_MAPROAD_H

#include "Engine/graphics/ggi_contract.h"
#include "Engine/map/view/mapdraw.h"

GEXTERN_C_BEGIN

/* Palette entries of the line flags (the classes' entries: roadcodes.h). */
#define GMAPROAD_ENTRY_DASH 46          /* 0x02: dash lengths */
#define GMAPROAD_ENTRY_SECOND_DASH 47   /* 0x04: colour, width and dash lengths */
#define GMAPROAD_ENTRY_HIGHLIGHT 76     /* the road under the map centre */
#define GMAPROAD_ENTRY_AVOIDED 77       /* 0x01: fill colour */

/* Texture pictures of the lines (picture package). */
#define GMAPROAD_TEX_SOLID 0x29010001
#define GMAPROAD_TEX_DASH 0x29020001
#define GMAPROAD_TEX_BOUNDARY 0x29020002
/* One-way arrows: north-up views, other view modes. */
#define GMAPROAD_ARROW_NORTHUP 0x04070001
#define GMAPROAD_ARROW_OTHER 0x04070004

/* The fixed boundary lines drawn at scale level 1 (map coordinates). */
#define GMAPROAD_BOUNDARY_LINES 4
#define GMAPROAD_BOUNDARY_POINTS 3
typedef struct tagGMAPROADBOUNDARY {
    int32_t lCount;
    tagGPOINT astPoints[GMAPROAD_BOUNDARY_POINTS];
} tagGMAPROADBOUNDARY;
extern const tagGMAPROADBOUNDARY g_astRoadBoundary[GMAPROAD_BOUNDARY_LINES];

/* The class-13 lists of tile tileIndex of the frame's collect record: 0. */
int32_t MAPROAD_DrawRiver(void *items, int32_t count, int32_t tileIndex);
/* The border and fill passes of tile tileIndex (items: the tile's items): 0. */
int32_t MAPROAD_DrawRoad(void *mapObj, void *items, int32_t count, int32_t tileIndex);
/* Class-26 polylines with the style block attr (its colour and width set): 0. */
int32_t MAPROAD_DrawSpecial(void *mapObj, tagGGIATTR *attr, tagGGIPOLYLINE *lines, int32_t count);

GEXTERN_C_END

#endif
