/*
 * Area and line display objects of a frame (see map2d.h): selection through
 * the mesh cache, the view test on each object's rotated box, thinning by
 * point levels, conversion to drawing coordinates (rotation and clipping in
 * software mode, reference-point offsets in OpenGL mode) and the tiles in
 * the map object's frame memory; the shape helpers, the point visibility
 * test and the area lines of map matching.
 *
 * Software-mode conversion uses the transforms' own steps (Graph_RotateMap,
 * Graph_LineClip, Graph_Areaclip over the shared point buffers) without
 * clearing the 120,000 bytes of output and work buffers for every object,
 * which the public line and area transforms do.
 */
#include "Engine/map/module/map2d.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Engine/map/module/map.h"
#include "Engine/map/module/maplabel_fix.h"
#include "Engine/map/module/meshview.h"
#include "Engine/map/scene/camera.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "dbl_forward.h"
#include "mis_forward.h"

namespace mv = navi::meshview;
namespace rc = navi::roadcodes;

namespace {

/* Scale values above this suppress a line equal to the one before it. */
constexpr int32_t kSameLineScale = 40004;
/* Extra items of a line tile beyond its selected lines (clip pieces); the
 * item array grows when a tile needs more. */
constexpr int32_t kTileSlack = 100;
/* Areas need this many points before conversion in software mode. */
constexpr int32_t kMinAreaPoints = 4;
/* Background tile: style, kind and its two triangles. */
constexpr uint8_t kBackStyle = 255;
constexpr uint8_t kBackKind = 1;
// The indexes point into the five-point ring of map2d_CreatBackGroundArea: 0 left-top, 1
// left-bottom, 2 right-bottom, 3 right-top. The two triangles share the diagonal from 0 to 2. The
// fifth point only repeats the first to close the ring and is never indexed.
constexpr int16_t kBackTriangles[6] = {0, 2, 1, 0, 3, 2};
/* Label-buffer state of the zoom-out labels (its first word). */
constexpr int32_t kLabelStateZoomOut = 13;
/* Junction zoom: every line level is shown. */
constexpr int32_t kJunctionClass = 15;
/* Most items of one tile (its 16-bit count). */
constexpr int32_t kTileItemsMax = 0xFFFF;
/* Area lines of map matching: level-4 lines at class 15, the square's half
 * side per unit of radius. */
constexpr int32_t kAreaLineClass = 15;
constexpr int64_t kAreaLineUnit = 10;
constexpr int32_t kAreaLineRecords = M2DL_AREALINE_RECORDS;

tagGMAPOBJ *Obj(void *mapObj) { return scene_Obj(mapObj); }

// The size is checked while it is still 64 bits wide, so the narrowing cast below cannot cut it.
// Callers multiply in uint64_t for the same reason. A negative count turned into bytes becomes a
// huge value and fails here too. Callers clear or fill the memory themselves.
void *FrameAlloc(tagGMAPOBJ *o, uint64_t bytes)
{
    if (o == nullptr || o->pAllocator == nullptr || bytes == 0 || bytes > UINT32_MAX / 2) {
        return nullptr;
    }
    return mem_SeqAllocator_Malloc(o->pAllocator, static_cast<uint32_t>(bytes));
}

// Coordinate differences are formed in 64 bits and limited here. Two int32 values of opposite sign
// can differ by more than an int32 holds, and a wrapped result would put the point on the other
// side of the map.
int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

/* stRotRect as offsets from the centre: the clip rectangle of the rotated points. */
tagGRECT CentredRotRect(const tagGMAPOBJ *o)
{
    return {Sat32(int64_t{o->stRotRect.left} - o->nCenterX), Sat32(int64_t{o->stRotRect.top} - o->nCenterY),
            Sat32(int64_t{o->stRotRect.right} - o->nCenterX), Sat32(int64_t{o->stRotRect.bottom} - o->nCenterY)};
}

/* The view test of a map box: 0 outside, 1 inside, else crossing. */
int32_t BoxInView(tagGMAPOBJ *o, const tagGRECT &box)
{
    tagGRECT r;
    // The test uses the bounding box of the turned box, which can be larger than the object. An
    // object near an edge may therefore count as crossing although none of its points is in view;
    // the clipping and point-count tests of the callers drop it later.
    map_GetNowRect(box.left, box.top, box.right, box.bottom, &r, o);
    return pub_RectIsInTrapeZium(o, &r);
}

// The area and line builders test this once at entry and then use the parameter block and the
// shared point buffers without further checks.
bool Ready() { return g_pstMapParams != nullptr && g_stPointBuf.pBlock != nullptr; }

// This runs once in each frame getter for areas and lines, not per object. The buffers are shared,
// so whatever the previous getter left in them is gone before the first conversion.
void ZeroPointBlock() { std::memset(g_stPointBuf.pBlock, 0, 3u * GSCENE_MAX_POINTS * sizeof(tagGPOINT)); }

// Converted points sit in the shared buffers and the next object overwrites them, so each item
// needs its own copy in frame memory. Null comes back for n of 0 or less as well as for exhausted
// memory, and callers use that to detect an item without points.
tagGPOINT *CopyPoints(tagGMAPOBJ *o, const tagGPOINT *src, int32_t n)
{
    auto *dst = static_cast<tagGPOINT *>(FrameAlloc(o, static_cast<uint64_t>(n) * sizeof(tagGPOINT)));
    if (dst != nullptr) {
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(tagGPOINT));
    }
    return dst;
}

/* (ref x - x, y - ref y, 0) for each point. */
void RelativeTo(const tagGPOINT *src, int32_t n, int32_t refX, int32_t refY, tagGPOINT *dst)
{
    for (int32_t i = 0; i < n; ++i) {
        // The x difference is reversed while y is not, so x is mirrored in these offsets. With the
        // reference at (100, 50), the point (130, 70) becomes (-30, 20). The height is dropped.
        dst[i] = {Sat32(int64_t{refX} - src[i].x), Sat32(int64_t{src[i].y} - refY), 0};
    }
}

}  // namespace

/* ---- Shapes --------------------------------------------------------------------------------- */

int32_t map2d_GetArray(const void *coords, int32_t count, tagGPOINT **out, uint8_t coding, const tagGMESHDATA *mesh)
{
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    // A coding with no known point size is refused here, since the points could not be stepped
    // through.
    if (coords == nullptr || count <= 0 || mesh == nullptr || mv::pointBytes(coding) == 0) {
        return 0;
    }
    // Points stored in map form are returned in place, so the caller must not write through *out,
    // and the result lives only as long as the mesh. This path has no upper limit on count;
    // map2d_Build_Area checks the limit itself before it copies the result into a shared buffer.
    if (mv::codingOf(coding) == M2DL_FORMAT_MAP) {
        *out = static_cast<tagGPOINT *>(const_cast<void *>(coords));
        return count;
    }
    // Other codings are decoded into pWork, which holds GSCENE_MAX_POINTS. The next decoding call
    // or software-mode clip overwrites it, so the result must be used or copied first.
    if (count > GSCENE_MAX_POINTS || g_stPointBuf.pWork == nullptr) {
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        g_stPointBuf.pWork[i] = mv::decodePoint(*mesh, coords, coding, static_cast<uint32_t>(i));
    }
    *out = g_stPointBuf.pWork;
    return count;
}

// Thins a shape by the level nibble of each point and returns the number of points kept. With
// decode 0 it only counts, writes nothing and leaves *out null. Decoded points go to pSource,
// which the next decoding call overwrites, so callers convert or copy them straight away.
int32_t map2d_GetShape(uint8_t coding, int32_t decode, const tagGMESHDATA *mesh, const uint8_t *nibbles,
                       const void *coords, int32_t count, int32_t scaleClass, tagGPOINT **out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    if (coords == nullptr || mesh == nullptr || count <= 0 || mv::pointBytes(coding) == 0 ||
        g_stPointBuf.pSource == nullptr) {
        return 0;
    }
    tagGPOINT *dst = g_stPointBuf.pSource;
    int32_t kept = 0;
    // Counting goes on after the buffer is full, but nothing more is written. The final count then
    // shows that the shape was too long, and the whole shape is refused instead of being cut off
    // in the middle.
    auto keep = [&](uint32_t k) {
        if (kept < GSCENE_MAX_POINTS && decode != 0) {
            dst[kept] = mv::decodePoint(*mesh, coords, coding, k);
        }
        ++kept;
    };
    // Without nibbles, or with two points or fewer, there is nothing to thin, so every point is
    // kept and the scale class plays no part.
    if (nibbles == nullptr || count <= 2) {
        for (int32_t k = 0; k < count; ++k) {
            keep(static_cast<uint32_t>(k));
        }
    } else {
        // The first nibble decides for the whole shape: if it is not shown at this class, the
        // result is 0. Otherwise both ends stay and only inner points are tested. With five points
        // of which only 0 and 2 are shown, points 0, 2 and 4 are kept and 3 is returned.
        if (!rc::sceneShownAt(mv::nibbleAt(nibbles, 0), scaleClass)) {
            return 0;
        }
        keep(0);
        for (int32_t k = 1; k + 1 < count; ++k) {
            if (rc::sceneShownAt(mv::nibbleAt(nibbles, static_cast<uint32_t>(k)), scaleClass)) {
                keep(static_cast<uint32_t>(k));
            }
        }
        keep(static_cast<uint32_t>(count - 1));
    }
    /* More than the transforms take: not shown (never in the builder's data). */
    if (kept > GSCENE_MAX_POINTS) {
        return 0;
    }
    if (out != nullptr && decode != 0) {
        *out = dst;
    }
    return kept;
}

int32_t map2d_GetLineShape(int32_t scaleClass, const tagGMESHDATA *mesh, int32_t decode, const tagGMESHLINE *line,
                           tagGPOINT **out)
{
    // The line's fields are read for the call below, so null has to be caught here; *out is still
    // set so that a caller testing only the pointer sees no shape.
    if (line == nullptr) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return 0;
    }
    return map2d_GetShape(line->ucFormat, decode, mesh, line->pucNibbles, line->pPoints, line->usCount, scaleClass,
                          out);
}

int32_t map2d_GetMapPoint(tagGPOINT *out, const void *coords, int32_t count, int32_t index, uint8_t coding,
                          const tagGMESHDATA *mesh)
{
    if (out == nullptr) {
        return GMAP_FAIL;
    }
    // On a bad index or coding, *out gets -1 in all three coordinates, so a caller that ignores
    // the result does not go on with leftover values.
    if (coords == nullptr || mesh == nullptr || index < 0 || index >= count || mv::pointBytes(coding) == 0) {
        *out = {-1, -1, -1};
        return GMAP_FAIL;
    }
    *out = mv::decodePoint(*mesh, coords, coding, static_cast<uint32_t>(index));
    return 0;
}

// The result is 1 for bad input too; only *outCount being 0 tells the caller that nothing was
// written. The out array must have room for count points.
int32_t map2d_GetLineTrans(const tagGPOINT *points, int32_t count, tagGPOINT *out, int32_t *outCount,
                           int32_t refX, int32_t refY)
{
    if (points == nullptr || out == nullptr || count < 0) {
        if (outCount != nullptr) {
            *outCount = 0;
        }
        return 1;
    }
    RelativeTo(points, count, refX, refY, out);
    if (outCount != nullptr) {
        *outCount = count;
    }
    return 1;
}

// Even-odd test: a ray towards larger x is checked against each edge, and every crossing flips the
// state. For the square from (0, 0) to (10, 10) and the point (5, 5), only the edge at x = 10 lies
// beyond the point, so one flip gives inside. The ring may be open or closed, as a repeated end
// point only adds an edge without height.
int32_t map2d_PntInPolygon(int32_t x, int32_t y, const tagGPOINT *points, int32_t count)
{
    if (points == nullptr || count < 3) {
        return GMAP_NOT_VISIBLE;
    }
    bool inside = false;
    for (int32_t i = 0, j = count - 1; i < count; j = i++) {
        const tagGPOINT &a = points[i];
        const tagGPOINT &b = points[j];
        // Comparing both ends with the same strict test counts a shared corner for one of its
        // edges only when the ring really passes through that height. It also leaves out level
        // edges, so the division below never has a zero divisor.
        if ((a.y > y) != (b.y > y)) {
            const double cx = a.x + (static_cast<double>(b.x) - a.x) * (static_cast<double>(y) - a.y) /
                                        (static_cast<double>(b.y) - a.y);
            if (x < cx) {
                inside = !inside;
            }
        }
    }
    return inside ? GMAP_VISIBLE : GMAP_NOT_VISIBLE;
}

/* ---- Visibility ------------------------------------------------------------------------------ */

namespace {

// Map y grows upwards, so top is the larger value and the margin is added to it and taken from
// bottom. The 64-bit margin lifts all the sums to 64 bits, and points exactly on the widened edge
// count as inside.
bool InWidenedMapRect(const tagGMAPOBJ *o, int32_t x, int32_t y, int64_t margin)
{
    const tagGRECT &r = o->stMapRect;
    return x >= r.left - margin && x <= r.right + margin && y >= r.bottom - margin && y <= r.top + margin;
}

/* Odd number of edge crossings east of the point: inside the trapezium. */
bool InTrapezium(const tagGPOINT *t, int32_t x, int32_t y)
{
    int32_t crossings = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const tagGPOINT &a = t[i];
        const tagGPOINT &b = t[(i + 1) % 4];
        if (a.y == b.y) {
            continue;
        }
        const int32_t lo = std::min(a.y, b.y);
        const int32_t hi = std::max(a.y, b.y);
        // The lower end belongs to the edge and the upper end does not, so a corner shared by two
        // stacked edges is counted once.
        if (y < lo || y >= hi) {
            continue;
        }
        int32_t dx = 0;
        // dx is how far the edge has moved in x from its first point when it reaches height y. For
        // an edge from (0, 0) to (10, 20) and y = 10 that is 5, so a point at x = 3 counts a
        // crossing and one at x = 5 does not. An edge whose offset cannot be computed is left out.
        if (maplable_MulDiv(Sat32(int64_t{b.x} - a.x), Sat32(int64_t{y} - a.y), Sat32(int64_t{b.y} - a.y), &dx) !=
            0) {
            continue;
        }
        if (int64_t{a.x} + dx > x) {
            ++crossings;
        }
    }
    return (crossings & 1) != 0;
}

// Common test behind map2d_RectClip and map2d_RectClipEx. It picks one of two shapes: the margin
// matters only for the rectangle and choice only for the trapezium, so changing one has no effect
// while the other shape is in use.
int32_t Clip(tagGMAPOBJ *o, int32_t x, int32_t y, int32_t choice, int64_t margin)
{
    if (o == nullptr) {
        return GMAP_NOT_VISIBLE;
    }
    // At this pitch angle or above, the rectangle is used even when trapeziums exist. At an angle
    // of 50, for example, a portrait map still uses the trapezium while any other map already uses
    // the rectangle.
    const float flatEnough = o->bPortrait ? 60.0f : 40.0f;
    if (o->fPitchAngle >= flatEnough || o->stModule.bTrapezia == 0) {
        return InWidenedMapRect(o, x, y, margin) ? GMAP_VISIBLE : GMAP_NOT_VISIBLE;
    }
    const tagGPOINT *t = choice == 1 ? o->stModule.astTrapPoi : o->stModule.astTrapWide;
    return InTrapezium(t, x, y) ? GMAP_VISIBLE : GMAP_NOT_VISIBLE;
}

}  // namespace

int32_t map2d_RectClip(int32_t x, int32_t y, int32_t z, int32_t choice, void *mapObj)
{
    (void)z;
    tagGMAPOBJ *o = Obj(mapObj);
    // The margin is read only after the null check; Clip then answers not visible for a missing
    // object.
    return Clip(o, x, y, choice, o != nullptr ? o->nClipMargin : 0);
}

int32_t map2d_RectClipEx(int32_t x, int32_t y, void *mapObj, int32_t margin)
{
    // Choice 0 selects the wide trapezium. The caller's margin takes effect only when Clip falls
    // back to the rectangle.
    return Clip(Obj(mapObj), x, y, 0, margin);
}

/* ---- Areas ------------------------------------------------------------------------------------ */

namespace {

/* The triangles of an area for nPoints points: the list of the scale class,
 * 16-bit indexes as they are, 8-bit ones widened; none when the list has an
 * index beyond the points. */
uint16_t AreaTriangles(tagGMAPOBJ *o, const tagGMESHDATA &mesh, const tagGMESHAREA &area, int32_t points,
                       int16_t **out)
{
    *out = nullptr;
    const int32_t lists = static_cast<int32_t>(mv::triangleLists(mesh));
    if (area.pstTriangles == nullptr || lists <= 0) {
        return 0;
    }
    // Each class below the mesh's base level moves one list further, limited to the lists present.
    // With base level 15 and three lists, class 15 or above takes list 0, class 14 list 1, and
    // class 13 or below list 2. A single list serves all classes.
    int32_t t = lists > 1 ? std::max(0, mv::meshBaseLevel(mesh) - o->stModule.nScaleClass) : 0;
    t = std::min(t, lists - 1);
    const tagGMESHTRIANGLES &list = area.pstTriangles[t];
    if (list.usCount == 0 || list.pIndexes == nullptr) {
        return 0;
    }
    const int32_t n = 3 * list.usCount;
    auto *dst = static_cast<int16_t *>(FrameAlloc(o, static_cast<uint64_t>(n) * sizeof(int16_t)));
    if (dst == nullptr) {
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = list.usWidth == 1 ? static_cast<const uint16_t *>(list.pIndexes)[i]
                                            : static_cast<const uint8_t *>(list.pIndexes)[i];
        // One index past the points rejects the whole list, because drawing with it would read
        // beyond the item's point array. *out is still null at this point, and the memory already
        // taken stays in use until the next frame start.
        if (v >= points) {
            return 0;
        }
        // The step through uint16_t keeps the bit pattern of an index above 32767, which a reader
        // must take as unsigned to get the value back.
        dst[i] = static_cast<int16_t>(static_cast<uint16_t>(v));
    }
    *out = dst;
    return list.usCount;
}

}  // namespace

int32_t map2d_CreatBackGroundArea(tagGAREAOBJ *tile, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (tile == nullptr || o == nullptr || !Ready()) {
        return GMAP_FAIL;
    }
    // The tile covers the zoom rectangle and does not come from a mesh. The ring is closed by
    // repeating the first corner, as the area transform and the point count of 5 expect.
    const tagGRECT &r = o->stModule.stZoomMapRect;
    const tagGPOINT ring[5] = {{r.left, r.top, 0}, {r.left, r.bottom, 0}, {r.right, r.bottom, 0},
                               {r.right, r.top, 0}, {r.left, r.top, 0}};
    auto *item = static_cast<tagGAREAITEM *>(FrameAlloc(o, sizeof(tagGAREAITEM)));
    if (item == nullptr) {
        return GMAP_FAIL;
    }
    std::memset(item, 0, sizeof(*item));
    item->u8Style = kBackStyle;
    item->u8Kind = kBackKind;
    item->u16TriCount = 2;
    if (g_pstMapParams->cRenderMode == 1) {
        tagGPOINT rel[5];
        RelativeTo(ring, 5, o->nCenterX, o->nCenterY, rel);
        item->pstPoints = CopyPoints(o, rel, 5);
        item->nPointCount = 5;
        auto *tri = static_cast<int16_t *>(FrameAlloc(o, sizeof(kBackTriangles)));
        if (tri != nullptr) {
            std::memcpy(tri, kBackTriangles, sizeof(kBackTriangles));
        }
        item->ps16Triangles = tri;
    } else {
        tagGPOINT *out = nullptr;
        int32_t n = 0;
        pub_GDIAreaTrans(ring, 5, &out, &n, o);
        item->pstPoints = n > 0 && out != nullptr ? CopyPoints(o, out, n) : nullptr;
        // If clipping leaves no points or the copy fails, the item stays in the tile with a count
        // of 0, so the pointer and the count always agree in software mode.
        item->nPointCount = item->pstPoints != nullptr ? n : 0;
    }
    std::memset(tile, 0, sizeof(*tile));
    tile->stRefPoint = {o->nCenterX, o->nCenterY, o->nCameraHeight};
    tile->stMeshKey.unMeshID = 0xFFFFFFFFu;
    tile->u16ObjTotal = 1;
    tile->u16ItemCount = 1;
    tile->pstItems = item;
    return 0;
}

// Builds one tile for all meshes of a kind and returns the index of the next free slot, so calls
// can be chained. When nothing is in view or memory runs out, first comes back unchanged and the
// next kind reuses the slot. There is no capacity argument: the caller must provide a slot at
// first.
int32_t map2d_Build_Area(int32_t kind, tagGAREAOBJ *tiles, int32_t first, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (tiles == nullptr || o == nullptr || !Ready()) {
        return first;
    }
    tagGMESHVIEW view;
    tagGMESHREC *recs = nullptr;
    const int32_t sel = map2ddata_GetDataByObj(kind, o, &recs, &view);
    if (sel <= 0 || recs == nullptr) {
        return first;
    }
    // An area gives at most one item, because clipping yields a single ring. One slot per selected
    // object is therefore enough, and the array never has to grow as it does for lines.
    auto *items = static_cast<tagGAREAITEM *>(FrameAlloc(o, static_cast<uint64_t>(sel) * sizeof(tagGAREAITEM)));
    if (items == nullptr) {
        return first;
    }
    std::memset(items, 0, static_cast<size_t>(sel) * sizeof(tagGAREAITEM));
    tagGAREAOBJ &tile = tiles[first];
    std::memset(&tile, 0, sizeof(tile));
    int64_t total = 0;
    for (int32_t k = 0; k < view.nMeshCount; ++k) {
        total += std::max(view.astItems[k].nObjTotal, 0);
    }
    // The field has 16 bits; a total of 70,000 is stored as 65,535 rather than wrapping to 4,464.
    tile.u16ObjTotal = static_cast<uint16_t>(std::min<int64_t>(total, kTileItemsMax));
    const bool gl = g_pstMapParams->cRenderMode == 1;
    const tagGRECT clip = CentredRotRect(o);
    // map2ddata_GetDataByObj leaves the selection in the map object's build buffer, which is
    // shared between kinds. The items of one kind are finished before the next kind is asked for.
    const auto *sels = static_cast<const tagGMAPSELITEM *>(o->pBuildBuf);
    int32_t count = 0;
    for (int32_t s = 0; s < sel; ++s) {
        if (sels[s].nRecord < 0 || sels[s].nRecord >= GMAP_LEVEL_RECORDS) {
            continue;
        }
        const tagGMESHDATA &mesh = recs[sels[s].nRecord].stData;
        const tagGMESHAREA *area = mv::areaAt(mesh, sels[s].nObject);
        // The upper limit on unCount protects the shared buffers: the OpenGL path writes one
        // output point for each stored point into pOut.
        if (area == nullptr || area->pPoints == nullptr || area->unCount == 0 ||
            area->unCount > static_cast<uint32_t>(GSCENE_MAX_POINTS)) {
            continue;
        }
        const int32_t inView = BoxInView(o, area->stRect);
        if (inView == 0) {
            continue;
        }
        const int32_t total = static_cast<int32_t>(area->unCount);
        const tagGPOINT *result = nullptr;
        int32_t n = 0;
        if (gl) {
            tagGPOINT *pts = nullptr;
            // The OpenGL path keeps every stored point. The triangle lists index the full point
            // array, and thinning would shift the points under those indexes.
            n = map2d_GetArray(area->pPoints, total, &pts, area->ucFormat, &mesh);
            if (n <= 0) {
                continue;
            }
            RelativeTo(pts, n, o->nCenterX, o->nCenterY, g_stPointBuf.pOut);
            result = g_stPointBuf.pOut;
        } else {
            tagGPOINT *pts = nullptr;
            // Only the GMAP_KIND_AREAS kind is thinned by scale class; background areas are
            // converted with all their points.
            const int32_t kept = kind == GMAP_KIND_AREAS
                                     ? map2d_GetShape(area->ucFormat, 1, &mesh, area->pucNibbles, area->pPoints, total,
                                                      o->stModule.nScaleClass, &pts)
                                     : map2d_GetArray(area->pPoints, total, &pts, area->ucFormat, &mesh);
            if (kept < kMinAreaPoints || pts == nullptr) {
                continue;
            }
            // A box wholly in view needs no clipping, so the points are turned straight into pOut.
            // A crossing one is turned into pWork first and clipped from there into pOut.
            if (inView == 1) {
                Graph_RotateMap(pts, kept, g_stPointBuf.pOut, o);
                n = kept;
            } else {
                Graph_RotateMap(pts, kept, g_stPointBuf.pWork, o);
                Graph_Areaclip(g_stPointBuf.pWork, kept, g_stPointBuf.pOut, GSCENE_MAX_POINTS, &n, clip.left,
                               clip.top, clip.right, clip.bottom);
            }
            result = g_stPointBuf.pOut;
        }
        if (n <= 2) {
            continue;
        }
        // Slots are filled without gaps, since skipped objects do not advance count. If the point
        // copy fails, the item is still counted but has a null pointer and 0 points, so users of
        // the tile must look at nPointCount.
        tagGAREAITEM &item = items[count];
        item.u8Style = mv::areaStyle(*area);
        item.u8Kind = mv::areaKind(*area);
        item.pstPoints = CopyPoints(o, result, n);
        item.nPointCount = item.pstPoints != nullptr ? n : 0;
        if (gl && item.pstPoints != nullptr) {
            item.u16TriCount = AreaTriangles(o, mesh, *area, n, &item.ps16Triangles);
        }
        ++count;
    }
    // The area offsets were taken from the map centre, so the tile's reference point has to be
    // that same centre.
    tile.stRefPoint = {o->nCenterX, o->nCenterY, o->nCameraHeight};
    tile.u16ItemCount = static_cast<uint16_t>(std::min(count, kTileItemsMax));
    tile.pstItems = items;
    return count > 0 ? first + 1 : first;
}

int32_t map2d_GetAreaObject(tagGMAPLIST *list, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (list != nullptr) {
        *list = {0, nullptr};
    }
    if (list == nullptr || o == nullptr || !Ready()) {
        return 0;
    }
    ZeroPointBlock();
    // The label state is the first word of the POI cache, read here without knowing the rest of
    // its layout. The background tile is added only in zoom mode 2 while that word shows the
    // zoom-out labels.
    const int32_t *state = static_cast<const int32_t *>(o->pPoiCache);
    const bool background =
        g_pstMapParams->cZoomMode == 2 && state != nullptr && *state == kLabelStateZoomOut;
    const int32_t tiles = 2 + (background ? 1 : 0);
    auto *t = static_cast<tagGAREAOBJ *>(FrameAlloc(o, static_cast<uint64_t>(tiles) * sizeof(tagGAREAOBJ)));
    if (t == nullptr) {
        return 0;
    }
    std::memset(t, 0, static_cast<size_t>(tiles) * sizeof(tagGAREAOBJ));
    int32_t next = 0;
    // If the background tile fails, next stays 0 and the first area tile takes its slot. The list
    // order is background, background areas, areas, with no empty tiles in between.
    if (background && map2d_CreatBackGroundArea(&t[0], o) == 0) {
        next = 1;
    }
    next = map2d_Build_Area(GMAP_KIND_BACK_AREAS, t, next, o);
    next = map2d_Build_Area(GMAP_KIND_AREAS, t, next, o);
    if (next > 0) {
        *list = {next, t};
    }
    return next;
}

/* ---- Lines ------------------------------------------------------------------------------------- */

namespace {

/* A tile's growing item array in the frame memory. */
struct LineItems {
    tagGMAPOBJ *o;
    tagGLINEITEM *p = nullptr;
    int32_t n = 0;
    int32_t cap = 0;
    // Makes room for want items, at least doubling the array so that repeated single additions
    // stay cheap: a full array of 150 asked for 151 grows to 300. The old block is not given back
    // before the next frame start. On failure the existing items and the capacity stay as they
    // were.
    bool Reserve(int32_t want)
    {
        if (want <= cap) {
            return true;
        }
        const int32_t grown = std::max(want, cap * 2);
        auto *q = static_cast<tagGLINEITEM *>(FrameAlloc(o, static_cast<uint64_t>(grown) * sizeof(tagGLINEITEM)));
        if (q == nullptr) {
            return false;
        }
        if (n > 0) {
            std::memcpy(q, p, static_cast<size_t>(n) * sizeof(tagGLINEITEM));
        }
        p = q;
        cap = grown;
        return true;
    }
};

bool SameIds(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID &&
           a.unObjectID == b.unObjectID;
}

/* Lines equal for the same-line suppression: count, class and coding, and
 * (packed or map points) the first, middle and last points. */
bool SameLine(const tagGMESHDATA &m, const tagGMESHLINE &a, const tagGMESHLINE &b)
{
    if (a.usCount != b.usCount || a.ucClass != b.ucClass || a.ucFormat != b.ucFormat) {
        return false;
    }
    const uint32_t c = mv::codingOf(a.ucFormat);
    if (c != M2DL_FORMAT_STANDARD && c != M2DL_FORMAT_MAP) {
        return false;
    }
    if (a.pPoints == nullptr || b.pPoints == nullptr || a.usCount == 0) {
        return false;
    }
    // Only three points are compared: with five points they are 0, 2 and 4. Lines that differ
    // elsewhere still count as equal. Both lines must belong to mesh m, because their points are
    // decoded with it.
    for (uint32_t k : {0u, static_cast<uint32_t>(a.usCount / 2), static_cast<uint32_t>(a.usCount - 1)}) {
        const tagGPOINT p = mv::decodePoint(m, a.pPoints, a.ucFormat, k);
        const tagGPOINT q = mv::decodePoint(m, b.pPoints, b.ucFormat, k);
        if (p.x != q.x || p.y != q.y) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Builds tiles mesh by mesh, starting at slot first, and returns the next free slot. Each selected
// line is tested against the view, thinned, converted and cut into one or more items. A mesh whose
// lines all drop out uses no slot.
int32_t map2d_Build_Line(int32_t kind, tagGLINEOBJ *tiles, int32_t first, int32_t capacity, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (tiles == nullptr || o == nullptr || !Ready() || first >= capacity) {
        return first;
    }
    const tagGMAPPARAMS *p = g_pstMapParams;
    const int32_t cls = o->eViewType == GSCENE_VIEW_JUNCTION_ZOOM ? kJunctionClass : o->stModule.nScaleClass;
    tagGMESHVIEW view;
    tagGMESHREC *recs = nullptr;
    const int32_t sel = map2ddata_GetDataByObj(kind, o, &recs, &view);
    if (sel <= 0 || recs == nullptr) {
        return first;
    }
    tagGMAPAVOIDITEM avoid[GMAP_AVOID_MAX];
    int32_t avoided = 0;
    // Avoided roads are looked up only for level-4 lines with parameter 4 on; at other levels the
    // count stays 0 and the flag loop does nothing.
    if (view.nLevel == 4 && p->cShowAvoidRoad == 1) {
        void *rows = nullptr;
        const int32_t n = mis_avoid_GetList(&rows);
        avoided = map2ddata_GetAvoidWorldID(rows, n, avoid);
    }
    // The selected road is marked only while the map centre and camera height equal those stored
    // with it. Once the map moves or zooms, the mark disappears until the selection is stored
    // again.
    const bool markSelected = view.nLevel == 4 && p->cMarkSelectedRoad == 1 && o->stModule.stSelRoad.bValid != 0 &&
                              o->stModule.stSelRoad.nCenterX == o->nCenterX &&
                              o->stModule.stSelRoad.nCenterY == o->nCenterY &&
                              o->stModule.stSelRoad.nCameraHeight == o->nCameraHeight;
    const bool gl = p->cRenderMode == 1;
    const bool dedupe = view.nScaleValue > kSameLineScale;
    const tagGRECT clip = CentredRotRect(o);
    const auto *sels = static_cast<const tagGMAPSELITEM *>(o->pBuildBuf);
    int32_t at = 0;
    int32_t next = first;
    for (int32_t k = 0; k < view.nMeshCount && next < capacity; ++k) {
        const tagGMESHVIEWITEM &mi = view.astItems[k];
        const int32_t mine = std::max(mi.nSelected, 0);
        // The selection lies in the build buffer grouped by mesh, in the order of the view. The
        // position must advance even for a mesh with nothing selected: counts of 3, 0 and 5 give
        // start positions 0, 3 and 3.
        const tagGMAPSELITEM *items = sels + at;
        at += mine;
        if (mine == 0) {
            continue;
        }
        const tagGMESHREC &rec = recs[items[0].nRecord];
        const tagGMESHDATA &mesh = rec.stData;
        // Prepares the slot at next without claiming it; closeTile moves next on only when the
        // tile has items. The reference point is the mesh centre, because the OpenGL offsets of
        // its lines are taken from there and not from the map centre as for areas.
        auto openTile = [&](LineItems &out) {
            tagGLINEOBJ &tile = tiles[next];
            std::memset(&tile, 0, sizeof(tile));
            tile.stRefPoint = {rec.stCentre.x, rec.stCentre.y, 0};
            tile.stMeshKey = mi.stKey;
            tile.u16ObjTotal = static_cast<uint16_t>(std::clamp(mi.nObjTotal, 0, kTileItemsMax));
            out = LineItems{o};
            return out.Reserve(mine + kTileSlack);
        };
        auto closeTile = [&](LineItems &out) {
            if (out.n > 0) {
                tiles[next].u16ItemCount = static_cast<uint16_t>(out.n);
                tiles[next].pstItems = out.p;
                ++next;
            }
        };
        LineItems out{o};
        if (!openTile(out)) {
            break;
        }
        // Reset for every mesh, because SameLine decodes both lines with a single mesh.
        const tagGMESHLINE *prev = nullptr;
        int32_t prevPoly = -1;
        bool stop = false;
        for (int32_t s = 0; s < mine && !stop; ++s) {
            const tagGMAPSELITEM &si = items[s];
            const tagGMESHLINE *line = mv::lineAt(mesh, si.nPoly, si.nObject);
            if (line == nullptr || (si.nPoly != 0 && rc::sceneLabelOnly(line->ucClass))) {
                continue;
            }
            const int32_t inView = BoxInView(o, line->stRect);
            if (inView == 0) {
                continue;
            }
            // The line becomes prev even when it is a repeat or is dropped by the next test, so
            // from a run of equal lines only the first can be shown. Lines outside the view were
            // skipped earlier and do not break such a run.
            const bool repeat = dedupe && prev != nullptr && prevPoly == si.nPoly && SameLine(mesh, *prev, *line);
            prev = line;
            prevPoly = si.nPoly;
            if (repeat || line->usCount < 2 || line->pucNibbles == nullptr || line->pPoints == nullptr ||
                mv::displayLevel(line->pucNibbles, line->usCount) > cls) {
                continue;
            }
            tagGPOINT *pts = nullptr;
            const int32_t n = map2d_GetLineShape(cls, &mesh, 1, line, &pts);
            if (n < 2 || pts == nullptr) {
                continue;
            }
            uint8_t flags = 0;
            // The form, avoided and selected flags apply only to lines of nPoly 0; the others keep
            // 0. The id to compare is the mesh key with the line's index as object number, and
            // avoid entries with layer 0 are passed over.
            if (si.nPoly == 0) {
                flags = static_cast<uint8_t>(rc::sceneFormFlags(mv::formOf(*line)) |
                                             (rc::sceneClassKindFlag(line->ucClass, line->ucKind) ? GMAP_LINE_CLASSKIND
                                                                                                  : 0));
                tagGVAEOBJECTID id = mesh.stKey;
                id.unObjectID = static_cast<uint32_t>(si.nObject);
                for (int32_t a = 0; a < avoided; ++a) {
                    if (avoid[a].stKey.u8LayerID != 0 && SameIds(avoid[a].stKey, id)) {
                        flags |= GMAP_LINE_AVOIDED;
                        break;
                    }
                }
                if (markSelected && SameIds(o->stModule.stSelRoad.stRoad, id)) {
                    flags |= GMAP_LINE_SELECTED;
                }
            }
            // Without clipping the line is one piece of n points. Clipping can split a line that
            // leaves the view and returns: pieces of 4 and 5 points lie one after the other in
            // pOut, so src moves on by 4 before the second is copied.
            int32_t pieceCount = 1;
            int32_t pieces[GSCENE_GDI_LINE_PIECES] = {n};
            if (gl) {
                RelativeTo(pts, n, rec.stCentre.x, rec.stCentre.y, g_stPointBuf.pOut);
            } else if (inView == 1) {
                Graph_RotateMap(pts, n, g_stPointBuf.pOut, o);
            } else {
                Graph_RotateMap(pts, n, g_stPointBuf.pWork, o);
                pieceCount = Graph_LineClip(g_stPointBuf.pWork, n, g_stPointBuf.pOut, GSCENE_MAX_POINTS, pieces, &clip,
                                            GSCENE_GDI_LINE_PIECES);
            }
            const tagGPOINT *src = g_stPointBuf.pOut;
            for (int32_t piece = 0; piece < pieceCount; ++piece) {
                if (out.n >= kTileItemsMax) {
                    /* A tile counts its items in 16 bits: the mesh goes on in the next tile. */
                    closeTile(out);
                    if (next >= capacity || !openTile(out)) {
                        stop = true;
                        break;
                    }
                }
                if (!out.Reserve(out.n + 1)) {
                    stop = true;
                    break;
                }
                tagGLINEITEM &item = out.p[out.n];
                item.u8Reserved = 0;
                item.u8Class = line->ucClass;
                item.u8Flags = flags;
                item.u8Level = static_cast<uint8_t>(map2ddata_GetLineLevel(line));
                // Lines of the other family are numbered after the geometry lines, so one index
                // names either kind within the mesh. With 200 geometry lines, object 5 of the
                // other family gets 205.
                item.nLineIndex = si.nPoly != 0 ? si.nObject + mi.nGeomLineCount : si.nObject;
                item.nPointCount = pieces[piece];
                item.nReserved = 0;
                item.pstPoints = CopyPoints(o, src, pieces[piece]);
                if (item.pstPoints == nullptr) {
                    stop = true;  // frame memory exhausted: the tile ends here
                    break;
                }
                src += pieces[piece];
                // Counted only after its points were copied, so an item that ran out of memory is
                // not part of the tile.
                ++out.n;
            }
        }
        closeTile(out);
        if (stop && next >= capacity) {
            break;
        }
    }
    return next;
}

int32_t map2d_GetLineObject(tagGMAPLIST *list, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (list != nullptr) {
        *list = {0, nullptr};
    }
    if (list == nullptr || o == nullptr || !Ready()) {
        return 0;
    }
    ZeroPointBlock();
    /* One tile per mesh, and room for a mesh that needs a second tile. */
    const int32_t tiles =
        map2ddata_GetTileCount(GMAP_KIND_BACK_LINES, o) + map2ddata_GetTileCount(GMAP_KIND_LINES, o) + 2;
    auto *t = static_cast<tagGLINEOBJ *>(FrameAlloc(o, static_cast<uint64_t>(tiles) * sizeof(tagGLINEOBJ)));
    if (t == nullptr) {
        return 0;
    }
    std::memset(t, 0, static_cast<size_t>(tiles) * sizeof(tagGLINEOBJ));
    // The second call continues at the slot the first one returned, so background lines come
    // before the other lines in the list.
    int32_t next = map2d_Build_Line(GMAP_KIND_BACK_LINES, t, 0, tiles, o);
    next = map2d_Build_Line(GMAP_KIND_LINES, t, next, tiles, o);
    if (next > 0) {
        *list = {next, t};
    }
    return next;
}

/* ---- Map matching --------------------------------------------------------------------------------- */

int32_t map2d_GetMapAreaLine(int32_t x, int32_t y, int32_t radius, tagGAREALINERESULT *request)
{
    tagGMAPPARAMS *p = g_pstMapParams;
    if (request == nullptr || request->pBuffer == nullptr) {
        return -1;
    }
    // The count and the whole buffer are cleared before any other check. A failed call then leaves
    // no old records behind, and fields that are not filled later read as 0.
    request->unCount = 0;
    std::memset(request->pBuffer, 0, request->unSize);
    if (p == nullptr || g_stPointBuf.pSource == nullptr || radius < 0) {
        return -1;
    }
    tagGSEQALLOCATOR alloc;
    // Everything returned lives in the caller's buffer: first the fixed array of records, then the
    // points of each line. The point pointers are valid only as long as that buffer is, and a
    // buffer too small for the record array gives -1.
    mem_SeqAllocator_Init(&alloc, request->pBuffer, request->unSize);
    map2ddata_InitMesh();
    const int64_t half = int64_t{radius} * kAreaLineUnit;
    // Top is the larger y. A radius of 50 gives a half side of 500, so around x = 1000 the square
    // runs from 500 to 1500. The sums are done in 64 bits and limited at the edge of the int32
    // range.
    const tagGRECT square = {Sat32(x - half), Sat32(y + half), Sat32(x + half), Sat32(y - half)};
    // The view is filled by hand with a fixed level and class, so this request needs no map object
    // and does not depend on the scale on screen.
    tagGMESHVIEW view{};
    view.nScaleValue = kAreaLineClass;
    view.nLevel = 4;
    tagGMESHLISTITEM list[GMAP_MESHES_PER_REQUEST];
    tagGMESHREC *recs = nullptr;
    map2ddata_LoadMapData(GMAP_KIND_MATCHING, &view, &square, list, &recs);
    auto *records = static_cast<tagGAREALINE *>(
        mem_SeqAllocator_Malloc(&alloc, static_cast<uint32_t>(kAreaLineRecords * sizeof(tagGAREALINE))));
    if (records == nullptr) {
        return -1;
    }
    int32_t count = 0;
    bool full = false;
    for (int32_t k = 0; k < view.nMeshCount && recs != nullptr && !full; ++k) {
        // A negative record number means there is no mesh data behind this list entry.
        if (list[k].nRecord < 0) {
            continue;
        }
        const tagGMESHDATA &mesh = recs[list[k].nRecord].stData;
        const uint32_t lines = mv::familyCount(mesh, mv::kGeomLines);
        for (uint32_t i = 0; i < lines; ++i) {
            const tagGMESHLINE &line = mesh.pstRoads[i];
            // Only boxes are compared, and touching counts. A returned line may therefore pass by
            // the square without entering it.
            if (line.stRect.left > square.right || line.stRect.right < square.left ||
                line.stRect.bottom > square.top || line.stRect.top < square.bottom ||
                mv::displayLevel(line.pucNibbles, line.usCount) == rc::kNibbleNever) {
                continue;
            }
            // When the records or the buffer run out, the search ends and the lines found so far
            // are returned as a normal count, so the caller cannot tell from the result that there
            // were more.
            if (count >= kAreaLineRecords) {
                full = true;
                break;
            }
            tagGPOINT *pts = nullptr;
            const int32_t n = map2d_GetLineShape(kAreaLineClass, &mesh, 1, &line, &pts);
            if (n <= 0 || pts == nullptr) {
                continue;
            }
            // The shape is in the shared source buffer, which the next line overwrites, so it is
            // copied into the caller's buffer.
            auto *copy = static_cast<tagGPOINT *>(
                mem_SeqAllocator_Malloc(&alloc, static_cast<uint32_t>(static_cast<size_t>(n) * sizeof(tagGPOINT))));
            if (copy == nullptr) {
                full = true;
                break;
            }
            std::memcpy(copy, pts, static_cast<size_t>(n) * sizeof(tagGPOINT));
            tagGAREALINE &r = records[count];
            r.pstPoints = copy;
            // When no packed road id is available, the id falls back to the mesh key with the
            // line's index as object number.
            if (dbl_m2dl_GetPackRoadId(&mesh, static_cast<int32_t>(i), &r.stID) != 0) {
                r.stID = mesh.stKey;
                r.stID.unObjectID = i;
            }
            tagGMESHROADPROP prop{};
            // If the properties cannot be read, the line is still returned; its road word,
            // property and width stay 0 from the clearing at the start.
            if (dbl_m2dl_GetRoadProp(p->apMapHandle[3], &r.stID, &prop) == 0) {
                r.unRoadWord = prop.unWord;
                r.unProperty = static_cast<uint16_t>(prop.sValue);
                r.unWidth = prop.ucWidth;
            }
            r.ucClass = line.ucClass;
            r.ucFlagsHigh = mv::travelCode(line);
            r.ucKind = line.ucKind;
            r.ucFlagsLow = mv::formOf(line);
            r.sValue = static_cast<int16_t>(line.usValue);
            r.unCount = static_cast<uint32_t>(n);
            ++count;
        }
    }
    request->unCount = static_cast<uint32_t>(count);
    return count;
}
