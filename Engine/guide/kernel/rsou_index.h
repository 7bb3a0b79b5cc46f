/*
 * The guided route's segment index: every segment of the route filed under
 * the square cells of a sparse grid that its box overlaps, a cell holding
 * runs of consecutive segments of one road with the box of their points.
 * The wide route search (rsou_match.cpp) walks the cells around the car
 * ring by ring and tests only the runs within reach of its best scores
 * instead of every road whose box overlaps its search square.
 *
 * One index at a time, for the guided route: the route start builds it
 * (guide_StartGuide), the stop and shut-down drop it, and a change of the
 * route's geometry builds it again. It lives in the module's own records
 * (tagVMGUIDEDATAEX) and in blocks from Gmalloc. A search that finds no
 * index for its route falls back to the block scan. Internal to the kernel.
 */
#ifndef NAVI_ENGINE_RSOU_INDEX_H
#define NAVI_ENGINE_RSOU_INDEX_H

#include <cstdint>

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide_types.h"

/* Cells are 2^12 map units north-south (about 455 m) and as many metres
 * east-west as a power of two of units gives at the route's latitude. */
#define RSOU_CELL_SHIFT 12
/* A segment whose box covers more cells than this is kept on the long list,
 * which every walk visits, instead of in each of its cells. */
#define RSOU_CELL_SPAN_MAX 16

/* Segments usFirst .. usEnd - 1 of road nRoad (all of them in one cell, or
 * all on the long list), with the box of their points {min x, max y, max x,
 * min y}. */
typedef struct tagGUIDESEGRUN {
    int32_t nRoad;
    uint16_t usFirst;
    uint16_t usEnd;
    tagGRECT stBox;
} tagGUIDESEGRUN;

/* One slot of the open-addressed cell table: cell (nX, nY) in cell units,
 * its runs pstRuns[nFirst .. nFirst + nCount - 1]; an empty slot has nCount
 * 0. nLastRoad is the road of the cell's last run (runs are filed in route
 * order: the highest road in the cell); nLastEnd serves the build. */
typedef struct tagGUIDESEGCELL {
    int32_t nX;
    int32_t nY;
    int32_t nFirst;
    int32_t nCount;
    int32_t nLastRoad;
    int32_t nLastEnd;
} tagGUIDESEGCELL;

typedef struct tagGUIDESEGINDEX {
    const tagGUIDEROUTE *pstRoute;  /* the route it was built for */
    int32_t nRoadCount;             /* that route's road count at the build */
    int32_t nShiftX;                /* cells are 2^nShiftX units east-west */
    int32_t nShiftY;                /* and 2^nShiftY north-south */
    uint32_t unSlots;               /* cell slots, a power of two */
    uint32_t unUsed;                /* slots in use */
    tagGUIDESEGCELL *pstCells;
    tagGUIDESEGRUN *pstRuns;        /* the cells' runs, then the long list */
    int32_t nRuns;
    int32_t nLongFirst;             /* the long list: pstRuns[nLongFirst ..] */
    int32_t nLongCount;
    int32_t nMinX, nMinY, nMaxX, nMaxY; /* cells in use lie inside these */
} tagGUIDESEGINDEX;

/* Builds the index of route r's segments into the module's records,
 * dropping any index held before. GUIDE_OK, or GUIDE_FAIL (no index held)
 * without kernel records, without a route or extended table, or when memory
 * runs out. */
int32_t RouteSou_BuildSegIndex(tagGUIDEROUTE *r);
/* Drops the index held (none: nothing). */
void RouteSou_FreeSegIndex(void);
/* The index held for route r, or null (none, or built for another route or
 * road count). */
const tagGUIDESEGINDEX *RouteSou_SegIndexOf(const tagGUIDEROUTE *r);
/* The slot of cell (x, y) in a table of `slots` slots (a power of two):
 * the cell's own, or the empty one where it belongs. */
inline uint32_t RouteSou_SegHash(int32_t x, int32_t y, uint32_t slots)
{
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}
inline tagGUIDESEGCELL *RouteSou_SegSlot(tagGUIDESEGCELL *cells, uint32_t slots, int32_t x, int32_t y)
{
    uint32_t h = RouteSou_SegHash(x, y, slots);
    for (;;) {
        tagGUIDESEGCELL &c = cells[h];
        if (c.nCount == 0 || (c.nX == x && c.nY == y)) return &c;
        h = (h + 1) & (slots - 1);
    }
}
/* The slot of cell (x, y), or null when the cell holds no runs (the walk
 * asks for a few cells a tick: inline). */
inline const tagGUIDESEGCELL *RouteSou_SegCell(const tagGUIDESEGINDEX *ix, int32_t x, int32_t y)
{
    if (ix == nullptr || ix->pstCells == nullptr) return nullptr;
    const tagGUIDESEGCELL *c = RouteSou_SegSlot(ix->pstCells, ix->unSlots, x, y);
    return c->nCount != 0 ? c : nullptr;
}

#endif
