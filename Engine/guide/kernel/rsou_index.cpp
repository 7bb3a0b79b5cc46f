// The guided route's segment index (rsou_index.h): built by the route start
// from the road records in route order, read by the wide route search
// (rsou_match.cpp), dropped at the stop. Memory from Gmalloc; a failed
// allocation leaves no index and the search scans the blocks instead.
#include "Engine/guide/kernel/rsou_index.h"

#include <cmath>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/guide/kernel/rsou_route.h"

namespace {

using navi::rsou::roadOf;

// First table size (slots) and the load above which it doubles (half).
constexpr uint32_t kFirstSlots = 256;

// Cells x east-west: 2^shift units make about as many metres as the
// cells' 2^RSOU_CELL_SHIFT units north-south at latitude y (millionths of a
// degree): one more bit for every halving of the cosine.
int32_t shiftXAt(int32_t y)
{
    constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
    double c = std::cos(static_cast<double>(y) / 1e6 * kDegToRad);
    int32_t shift = RSOU_CELL_SHIFT;
    while (c < 0.7071 && shift < RSOU_CELL_SHIFT + 8) {
        c *= 2.0;
        ++shift;
    }
    return shift;
}

// Doubles the table; false when memory runs out (the table stays as it was).
bool grow(tagGUIDESEGINDEX &ix)
{
    const uint32_t slots = ix.unSlots * 2;
    auto *cells = static_cast<tagGUIDESEGCELL *>(Gmalloc(sizeof(tagGUIDESEGCELL) * slots));
    if (cells == nullptr) return false;
    std::memset(cells, 0, sizeof(tagGUIDESEGCELL) * slots);
    for (uint32_t k = 0; k < ix.unSlots; ++k) {
        const tagGUIDESEGCELL &c = ix.pstCells[k];
        if (c.nCount != 0) *RouteSou_SegSlot(cells, slots, c.nX, c.nY) = c;
    }
    Gfree(ix.pstCells);
    ix.pstCells = cells;
    ix.unSlots = slots;
    return true;
}

void widen(tagGRECT &box, const tagGPOINT &p)
{
    if (p.x < box.left) box.left = p.x;
    if (p.x > box.right) box.right = p.x;
    if (p.y > box.top) box.top = p.y;
    if (p.y < box.bottom) box.bottom = p.y;
}

// Files segment k of road i under one list (a cell's or the long list): it
// lengthens the list's last run when that run ends where k begins, else
// opens a run. The counting pass (runs null) adds to count; the laying pass
// writes at the list's cursor `at` and moves it on.
void file(tagGUIDESEGRUN *runs, int32_t &count, int32_t &at, int32_t &lastRoad, int32_t &lastEnd,
          const tagGUIDEROAD *road, int32_t i, int32_t k)
{
    const tagGPOINT &p = road->pstPoints[k];
    const tagGPOINT &q = road->pstPoints[k + 1];
    if (lastRoad == i && lastEnd == k) {
        if (runs != nullptr) {
            tagGUIDESEGRUN &run = runs[at - 1];
            run.usEnd = static_cast<uint16_t>(k + 1);
            widen(run.stBox, q);
        }
    } else if (runs != nullptr) {
        tagGUIDESEGRUN &run = runs[at++];
        run.nRoad = i;
        run.usFirst = static_cast<uint16_t>(k);
        run.usEnd = static_cast<uint16_t>(k + 1);
        run.stBox = {p.x, p.y, p.x, p.y};
        widen(run.stBox, q);
    } else {
        ++count;
    }
    lastRoad = i;
    lastEnd = k + 1;
}

// One pass over every segment of the route: the first pass (runs null)
// makes the cells and counts their runs, the second lays the runs out with
// each cell's nFirst as its cursor. False when memory runs out.
bool pass(tagGUIDESEGINDEX &ix, const tagGUIDEROUTE *r, tagGUIDESEGRUN *runs)
{
    int32_t longCount = 0, longAt = ix.nLongFirst, longRoad = -1, longEnd = -1;
    tagGUIDESEGCELL *last = nullptr;    // the cell filed last (growth moves it: found again)
    for (int32_t i = 0; i < r->nRoadCount; ++i) {
        const tagGUIDEROAD *road = roadOf(r, i);
        if (road == nullptr || road->pstPoints == nullptr || road->usPointCount < 2) continue;
        for (int32_t k = 0; k + 1 < road->usPointCount; ++k) {
            const tagGPOINT &p = road->pstPoints[k];
            const tagGPOINT &q = road->pstPoints[k + 1];
            // Arithmetic shifts: cells run on below 0 (-1 is the cell left of 0).
            const int32_t x0 = (p.x < q.x ? p.x : q.x) >> ix.nShiftX, x1 = (p.x < q.x ? q.x : p.x) >> ix.nShiftX;
            const int32_t y0 = (p.y < q.y ? p.y : q.y) >> ix.nShiftY, y1 = (p.y < q.y ? q.y : p.y) >> ix.nShiftY;
            const int64_t cells = (int64_t{x1} - x0 + 1) * (int64_t{y1} - y0 + 1);
            if (cells > RSOU_CELL_SPAN_MAX) {
                file(runs, longCount, longAt, longRoad, longEnd, road, i, k);
                continue;
            }
            for (int32_t x = x0; x <= x1; ++x) {
                for (int32_t y = y0; y <= y1; ++y) {
                    // Most segments lie in the cell of the one before.
                    tagGUIDESEGCELL *c = last;
                    if (c == nullptr || c->nX != x || c->nY != y) {
                        if (runs == nullptr && (ix.unUsed + 1) * 2 > ix.unSlots) {
                            if (!grow(ix)) return false;
                            last = nullptr;
                        }
                        c = RouteSou_SegSlot(ix.pstCells, ix.unSlots, x, y);
                    }
                    if (runs == nullptr && c->nCount == 0) {
                        c->nX = x;
                        c->nY = y;
                        c->nLastRoad = -1;
                        ++ix.unUsed;
                        if (x < ix.nMinX) ix.nMinX = x;
                        if (x > ix.nMaxX) ix.nMaxX = x;
                        if (y < ix.nMinY) ix.nMinY = y;
                        if (y > ix.nMaxY) ix.nMaxY = y;
                    }
                    file(runs, c->nCount, c->nFirst, c->nLastRoad, c->nLastEnd, road, i, k);
                    last = c;
                }
            }
        }
    }
    if (runs == nullptr) ix.nLongCount = longCount;
    return true;
}

void release(tagGUIDESEGINDEX *ix)
{
    if (ix == nullptr) return;
    Gfree(ix->pstCells);
    Gfree(ix->pstRuns);
    Gfree(ix);
}

}  // namespace

int32_t RouteSou_BuildSegIndex(tagGUIDEROUTE *r)
{
    RouteSou_FreeSegIndex();
    if (g_pstGuideDataEx == nullptr || r == nullptr || r->pstEx == nullptr || r->nRoadCount <= 0) return GUIDE_FAIL;
    auto *ix = static_cast<tagGUIDESEGINDEX *>(Gmalloc(sizeof(tagGUIDESEGINDEX)));
    if (ix == nullptr) return GUIDE_FAIL;
    std::memset(ix, 0, sizeof(*ix));
    ix->pstRoute = r;
    ix->nRoadCount = r->nRoadCount;
    const tagGUIDEROAD *first = roadOf(r, 0);
    ix->nShiftX = shiftXAt(first != nullptr && first->pstPoints != nullptr && first->usPointCount > 0
                               ? first->pstPoints[0].y
                               : 0);
    ix->nShiftY = RSOU_CELL_SHIFT;
    ix->nMinX = ix->nMinY = INT32_MAX;
    ix->nMaxX = ix->nMaxY = INT32_MIN;
    ix->unSlots = kFirstSlots;
    ix->pstCells = static_cast<tagGUIDESEGCELL *>(Gmalloc(sizeof(tagGUIDESEGCELL) * ix->unSlots));
    if (ix->pstCells == nullptr) {
        release(ix);
        return GUIDE_FAIL;
    }
    std::memset(ix->pstCells, 0, sizeof(tagGUIDESEGCELL) * ix->unSlots);
    if (!pass(*ix, r, nullptr)) {
        release(ix);
        return GUIDE_FAIL;
    }
    // Lay the cells' runs out one cell after another, the long list last.
    int64_t total = 0;
    for (uint32_t k = 0; k < ix->unSlots; ++k) {
        tagGUIDESEGCELL &c = ix->pstCells[k];
        if (c.nCount == 0) continue;
        c.nFirst = static_cast<int32_t>(total);
        c.nLastRoad = -1;
        total += c.nCount;
    }
    ix->nLongFirst = static_cast<int32_t>(total);
    total += ix->nLongCount;
    if (total > INT32_MAX / 2) {
        release(ix);
        return GUIDE_FAIL;
    }
    ix->nRuns = static_cast<int32_t>(total);
    ix->pstRuns = static_cast<tagGUIDESEGRUN *>(Gmalloc(sizeof(tagGUIDESEGRUN) * static_cast<size_t>(total > 0 ? total : 1)));
    if (ix->pstRuns == nullptr) {
        release(ix);
        return GUIDE_FAIL;
    }
    // The second pass files the same runs (the cells keep their counts, so
    // every cell is found in place); the cursors then end where the next
    // cell's runs begin.
    pass(*ix, r, ix->pstRuns);
    for (uint32_t k = 0; k < ix->unSlots; ++k) {
        tagGUIDESEGCELL &c = ix->pstCells[k];
        if (c.nCount != 0) c.nFirst -= c.nCount;
    }
    g_pstGuideDataEx->pstSegIndex = ix;
    return GUIDE_OK;
}

void RouteSou_FreeSegIndex(void)
{
    if (g_pstGuideDataEx == nullptr) return;
    release(g_pstGuideDataEx->pstSegIndex);
    g_pstGuideDataEx->pstSegIndex = nullptr;
}

const tagGUIDESEGINDEX *RouteSou_SegIndexOf(const tagGUIDEROUTE *r)
{
    if (g_pstGuideDataEx == nullptr || r == nullptr) return nullptr;
    const tagGUIDESEGINDEX *ix = g_pstGuideDataEx->pstSegIndex;
    if (ix == nullptr || ix->pstRoute != r || ix->nRoadCount != r->nRoadCount) return nullptr;
    return ix;
}
