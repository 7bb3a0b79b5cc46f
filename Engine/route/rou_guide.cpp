/*
 * Guide-route builder and route memory (see rou_guide.h).
 *
 * A route is built in the order the road records are chained: the roads are
 * laid out from the variant's path (a link ending at a way point gives two
 * records of the same link), the guidance-data loader walks them and each
 * road's block is copied into route memory with its offsets turned into
 * pointers; a road that carries a way point is split at the way point's
 * nearest point as soon as it is loaded; then the ends are cut at the start's
 * and the destination's nearest points and the rectangles are computed.
 */
#include "Engine/route/rou_guide.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/route/roul.h"
#include "Engine/route/roulfile.h"

// The journey point record is the kernel POI record and the town name
// (456 bytes, no pointers: its size is the same on every platform).
static_assert(sizeof(tagGUIDEJOURNEY) == 456, "journey point record");

namespace {

// Used as a mask in RoutePro_GuideDataMem_Malloc, which works only because a pointer size is a
// power of two.
constexpr int32_t kAlign = static_cast<int32_t>(sizeof(void *));
// Route memory blocks never grow past this; a larger piece gets a block of
// its own.
constexpr int64_t kMaxBlockSize = 4 << 20;
constexpr uint8_t kFirstSign = 15;          // sign of a road's new first point
constexpr uint8_t kSplitClearedFlags = 0x3; // bits of byte 18 cleared where a split ends a road
// Road lengths are stored in 16 bits. RoutePro_GetRoadLength caps at this value, so the cast in
// setLength cannot wrap.
constexpr int32_t kMaxRoadLength = 0xFFFF;

// A copy of the caller's loader table; its function pointers are used only while g_hasLayer is
// true, and each is tested for null first.
tagROUGUIDEDATALAYER g_layer{};
bool g_hasLayer = false;
void *g_assoc = nullptr;  // the loader's association handle, made on first use
tagROUGUIDESERVICES g_services{};

// The handle must be released by the layer that created it, so this has to run before g_layer is
// replaced. The handle is forgotten even when the layer has no release function.
void releaseAssoc()
{
    if (g_assoc != nullptr && g_hasLayer && g_layer.pfnRelease != nullptr) g_layer.pfnRelease(g_assoc);
    g_assoc = nullptr;
}

// Returns null when no layer is set or creation fails. Nothing is remembered about a failure, so
// the next call tries again.
void *assoc()
{
    if (g_assoc == nullptr && g_hasLayer && g_layer.pfnCreate != nullptr) g_assoc = g_layer.pfnCreate();
    return g_assoc;
}

// Appends a zeroed block to the table, growing the table when it is full. With current set, the
// block becomes the one small pieces are cut from; otherwise it is handed out whole. On failure
// the blocks already in the table stay valid and owned by mem.
bool addBlock(tagGUIDEROUTEMEM *mem, int64_t size, bool current)
{
    // The free count of a block is a 32-bit signed number, so a larger size could not be recorded.
    if (size <= 0 || size > 0x7FFFFFFF) return false;
    if (mem->nUsed >= mem->nCapacity) {
        const int32_t cap = mem->nCapacity + GUIDE_MEM_TABLE_GROW;
        auto *table = static_cast<tagGUIDEMEMBLOCK *>(Gmalloc(sizeof(tagGUIDEMEMBLOCK) * static_cast<size_t>(cap)));
        if (table == nullptr) return false;
        std::memset(table, 0, sizeof(tagGUIDEMEMBLOCK) * static_cast<size_t>(cap));
        if (mem->pstBlocks != nullptr && mem->nUsed > 0)
            std::memcpy(table, mem->pstBlocks, sizeof(tagGUIDEMEMBLOCK) * static_cast<size_t>(mem->nUsed));
        // The current block's free count moves with the table.
        int32_t currentAt = -1;
        // pnFree is an address inside the old table, so the block it belongs to must be identified
        // before that table is freed. Without this it would point at released memory after the
        // first growth.
        if (mem->pnFree != nullptr && mem->pstBlocks != nullptr) {
            for (int32_t i = 0; i < mem->nUsed; ++i) {
                if (&mem->pstBlocks[i].nFree == mem->pnFree) currentAt = i;
            }
        }
        Gfree(mem->pstBlocks);
        mem->pstBlocks = table;
        mem->nCapacity = cap;
        if (currentAt >= 0) mem->pnFree = &table[currentAt].nFree;
    }
    auto *bytes = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(size)));
    if (bytes == nullptr) return false;
    // Builders rely on the zeroes: a record taken from route memory starts with null pointers and
    // zero counts, so absent parts need no explicit clearing.
    std::memset(bytes, 0, static_cast<size_t>(size));
    tagGUIDEMEMBLOCK &b = mem->pstBlocks[mem->nUsed++];
    b.pucMemory = bytes;
    b.nFree = static_cast<int32_t>(size);
    if (current) {
        mem->pucNext = bytes;
        mem->pnFree = &b.nFree;
    } else {
        // The single piece fills the block, so nothing is left to give out. pucNext and pnFree are
        // untouched and small pieces go on coming from the earlier current block.
        b.nFree = 0;
    }
    return true;
}

// Roads, way points and the route being built.
struct Build {
    // Not owned by this struct: RoutePro_GetSingleGuideRoute releases the route itself when a step
    // fails.
    tagGUIDEROUTE *route = nullptr;
    // One contiguous array inside the route's own memory, so neighbours can be reached by index as
    // well as through pstPrev and pstNext.
    tagGUIDEROAD *roads = nullptr;
    int32_t n = 0;
    std::vector<int32_t> wayPointOf;   // way point row a road ends at (0: none), per road
};

template <typename T>
T *take(tagGUIDEROUTEMEM *mem, uint64_t count)
{
    // Keeps count * sizeof(T) within the allocator's 32-bit size. A count of zero also gives null,
    // so callers that treat null as failure must not ask for zero items.
    if (count == 0 || count > 0x7FFFFFFFu / sizeof(T)) return nullptr;
    return static_cast<T *>(RoutePro_GuideDataMem_Malloc(mem, static_cast<int32_t>(count * sizeof(T))));
}

// A part of a loader block at an offset (-1: none); null when absent or
// outside the block.
template <typename T>
const T *inBlock(const void *offset, const uint8_t *block, int64_t size, uint64_t count)
{
    // Pointer fields of a loader record hold byte offsets from the start of the block, not
    // addresses, and must not be dereferenced before this conversion.
    const intptr_t at = reinterpret_cast<intptr_t>(offset);
    if (at < 0 || count == 0) return nullptr;
    const uint64_t bytes = count * sizeof(T);
    // The start is checked first and the length is compared with what remains, so no sum can
    // overflow. In a 100-byte block, 4 bytes at offset 96 pass and 5 bytes do not.
    if (static_cast<uint64_t>(at) > static_cast<uint64_t>(size) || bytes > static_cast<uint64_t>(size) - at)
        return nullptr;
    return reinterpret_cast<const T *>(block + at);
}

// Copies a loaded road's block into the route's memory.
bool copyGuideData(tagGUIDEROUTEMEM *mem, tagGUIDEROAD *road, const tagGGUIDEINFOROAD &in, const uint8_t *block,
                   int64_t size)
{
    // The scalar fields are taken over as they are. Key, direction and chain pointers are left
    // alone, because they were set when the links were expanded into road records.
    road->ucAttached = in.ucAttached;
    road->ucRoadFlags = in.ucRoadFlags;
    road->ucTypeFlags = in.ucTypeFlags;
    road->ucKind = in.ucKind;
    road->ucClass = in.ucClass;
    road->ucLineFlags = in.ucLineFlags;
    road->ucAttrCount = in.ucLaneCount;
    road->ucJunctionCount = in.ucJunctionCount;
    road->ucBackValue = in.ucBackValue;
    road->ucWidthClass = in.ucWidthClass;
    road->ucReserved = in.ucReserved;
    road->sValue = static_cast<int16_t>(in.usValue);
    road->usPointCount = in.usCount;
    road->nNameWord = static_cast<int32_t>(in.unNameWord);
    road->nMarker = static_cast<int32_t>(in.unSoundID);
    road->stBox = in.stRect;
    // The count was copied above on the assumption that the list exists. If the list is absent or
    // outside the block, the count goes back to 0 so that it never promises entries behind a null
    // pointer.
    if (const auto *attrs = inBlock<uint16_t>(in.pusLanes, block, size, in.ucLaneCount)) {
        road->pusAttrs = take<uint16_t>(mem, in.ucLaneCount);
        if (road->pusAttrs == nullptr) return false;
        std::memcpy(road->pusAttrs, attrs, sizeof(uint16_t) * in.ucLaneCount);
    } else {
        road->ucAttrCount = 0;
    }
    const auto *points = inBlock<tagGPOINT>(in.pstPoints, block, size, in.usCount);
    if (points == nullptr) return false;  // a road without a line cannot be guided
    road->pstPoints = take<tagGPOINT>(mem, in.usCount);
    if (road->pstPoints == nullptr) return false;
    std::memcpy(road->pstPoints, points, sizeof(tagGPOINT) * in.usCount);
    // Signs are packed two to a byte and an odd last point has none: 5 points give 2 bytes, which
    // cover points 0 to 3.
    const uint32_t signBytes = in.usCount / 2u;
    if (const auto *signs = inBlock<uint8_t>(in.pucNibbles, block, size, signBytes)) {
        road->pucSigns = take<uint8_t>(mem, signBytes);
        if (road->pucSigns == nullptr) return false;
        std::memcpy(road->pucSigns, signs, signBytes);
    }
    const auto *j = inBlock<tagGGUIDEJUNCTION>(in.pstJunction, block, size, 1);
    // A road without junction data is a normal success; its pstGuide stays null.
    if (j == nullptr) return true;
    auto *g = take<tagGUIDEBLOCK>(mem, 1);
    if (g == nullptr) return false;
    // Attached before it is filled. A later failure needs no undo here, since the pieces all
    // belong to route memory and go when the route is released.
    road->pstGuide = g;
    g->ucSpare = j->ucDistance;
    if (const auto *zoom = inBlock<tagGGUIDEZOOMPIC>(j->pstZoom, block, size, 1)) {
        g->pstSecond = take<tagGUIDESECOND>(mem, 1);
        if (g->pstSecond == nullptr) return false;
        g->pstSecond->unPicture = zoom->unPicture;
        g->pstSecond->unValue = zoom->unValue;
        g->pstSecond->stKey = zoom->stKey;
    }
    if (const auto *reals = inBlock<tagGGUIDEREALPIC>(j->pstReals, block, size, j->ucRealCount)) {
        g->pstLanes = take<tagGUIDELANE>(mem, j->ucRealCount);
        if (g->pstLanes == nullptr) return false;
        for (uint32_t i = 0; i < j->ucRealCount; ++i) {
            g->pstLanes[i].unValue = reals[i].unValue;
            g->pstLanes[i].unPicture = reals[i].unPicture;
            g->pstLanes[i].stKey = reals[i].stKey;
        }
        // The count is set only once the array exists, so a missing array leaves it at 0. The
        // text, items and entries below follow the same order.
        g->ucLaneCount = j->ucRealCount;
    }
    if (const auto *text = inBlock<uint8_t>(j->pReserved, block, size, j->ucReserved)) {
        g->pucText = take<uint8_t>(mem, j->ucReserved);
        if (g->pucText == nullptr) return false;
        std::memcpy(g->pucText, text, j->ucReserved);
        g->ucTextLength = j->ucReserved;
    }
    if (const auto *groups = inBlock<tagGGUIDEGROUP>(j->pstGroups, block, size, j->ucGroupCount)) {
        g->pstItems = take<tagGUIDEITEM>(mem, j->ucGroupCount);
        if (g->pstItems == nullptr) return false;
        for (uint32_t i = 0; i < j->ucGroupCount; ++i) {
            tagGUIDEITEM &it = g->pstItems[i];
            it.ucFlag = groups[i].ucFlag;
            it.ucValue = groups[i].ucValue;
            it.unValue = groups[i].unPicture;
            const auto *roads = inBlock<tagGGUIDEGROUPROAD>(groups[i].pstRoads, block, size, groups[i].ucRoadCount);
            // A group without a readable road list is kept with its own values and zero entries;
            // it does not fail the road.
            if (roads == nullptr) continue;
            it.pstEntries = take<tagGUIDEENTRY>(mem, groups[i].ucRoadCount);
            if (it.pstEntries == nullptr) return false;
            for (uint32_t k = 0; k < groups[i].ucRoadCount; ++k) {
                it.pstEntries[k].unObjectWord = roads[k].unObjectWord;
                it.pstEntries[k].unValue = roads[k].unValue;
            }
            it.ucEntryCount = groups[i].ucRoadCount;
        }
        g->ucItemCount = j->ucGroupCount;
    }
    return true;
}

// Even points sit in the high half of a byte and odd points in the low half: from a first byte of
// 0x5A, point 0 reads 5 and point 1 reads 10. Points past the packed range read as 0, so callers
// may ask beyond the end.
uint8_t nibble(const uint8_t *bytes, int32_t count, int32_t k)
{
    if (bytes == nullptr || k < 0 || k / 2 >= count / 2) return 0;
    return static_cast<uint8_t>(k % 2 == 0 ? bytes[k / 2] >> 4 : bytes[k / 2] & 0x0F);
}

// Drops the first 'drop' points' signs of a road now holding newCount
// points (its line already replaced); the first kept sign becomes 15.
bool shiftSigns(tagGUIDEROUTEMEM *mem, tagGUIDEROAD *road, int32_t oldCount, int32_t drop, int32_t newCount)
{
    const int32_t bytes = newCount / 2;
    // Without old signs, or with fewer than 2 points left, there is nothing to pack, and the road
    // simply carries none.
    if (road->pucSigns == nullptr || bytes == 0) {
        road->pucSigns = nullptr;
        return true;
    }
    auto *out = take<uint8_t>(mem, static_cast<uint64_t>(bytes));
    if (out == nullptr) return false;
    for (int32_t k = 0; k < 2 * bytes; ++k) {
        // Point k takes the sign of old point k + drop. With 6 points signed a b c d e f and 2
        // dropped, the 4 kept points read 15 d e f.
        const uint8_t v = k == 0 ? kFirstSign : nibble(road->pucSigns, oldCount, k + drop);
        out[k / 2] = static_cast<uint8_t>(k % 2 == 0 ? (out[k / 2] & 0x0F) | (v << 4) : (out[k / 2] & 0xF0) | v);
    }
    // The old array is not freed singly; it stays in route memory until the whole route is
    // released.
    road->pucSigns = out;
    return true;
}

// Has to be called again after every change to the line, because usLength is a stored copy and not
// computed on demand.
void setLength(tagGUIDEROAD *road) { road->usLength = static_cast<uint16_t>(RoutePro_GetRoadLength(road)); }

// y grows upwards here, so top is the largest y and bottom the smallest. A road without points
// keeps the box it had.
void boxOf(tagGUIDEROAD *road)
{
    if (road->pstPoints == nullptr || road->usPointCount == 0) return;
    tagGRECT r{road->pstPoints[0].x, road->pstPoints[0].y, road->pstPoints[0].x, road->pstPoints[0].y};
    for (int32_t i = 1; i < road->usPointCount; ++i) {
        const tagGPOINT &p = road->pstPoints[i];
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::max(r.top, p.y);
        r.bottom = std::min(r.bottom, p.y);
    }
    road->stBox = r;
}

// The road's line from 'at' (its new first point) on segment 'seg' onwards.
bool keepFrom(tagGUIDEROUTEMEM *mem, tagGUIDEROAD *road, int32_t seg, const tagGPOINT &at)
{
    const int32_t old = road->usPointCount;
    // The new first point replaces vertex seg and the later vertices stay. With 5 points and seg 1
    // the result has 4: at, P2, P3, P4. Callers handle a cut at the very last vertex separately,
    // as it would leave a single point.
    const int32_t count = old - seg;
    auto *pts = take<tagGPOINT>(mem, static_cast<uint64_t>(count));
    if (pts == nullptr) return false;
    pts[0] = at;
    for (int32_t i = 1; i < count; ++i) pts[i] = road->pstPoints[seg + i];
    road->pstPoints = pts;
    road->usPointCount = static_cast<uint16_t>(count);
    // The signs are still packed for the old line, so the old point count has to be passed along
    // with the new one.
    return shiftSigns(mem, road, old, seg, count);
}

// The road's line up to 'at' on segment 'seg' (at least 2 points).
bool keepTo(tagGUIDEROUTEMEM *mem, tagGUIDEROAD *road, int32_t seg, const tagGPOINT &at)
{
    const tagGPOINT &last = road->pstPoints[seg];
    // If the cut falls on vertex seg, that vertex is not repeated: seg 1 gives P0, at. Between P1
    // and P2 it gives P0, P1, at. On vertex 0 the point is repeated on purpose, since a road needs
    // 2 points.
    const bool onVertex = last.x == at.x && last.y == at.y && seg >= 1;
    const int32_t count = onVertex ? seg + 1 : seg + 2;
    auto *pts = take<tagGPOINT>(mem, static_cast<uint64_t>(count));
    if (pts == nullptr) return false;
    for (int32_t i = 0; i <= seg && i < count; ++i) pts[i] = road->pstPoints[i];
    pts[count - 1] = at;
    // Signs are packed from the first point, so shortening the tail leaves the kept ones in place
    // and no repacking is needed.
    road->pstPoints = pts;
    road->usPointCount = static_cast<uint16_t>(count);
    if (road->pucSigns != nullptr && count / 2 == 0) road->pucSigns = nullptr;
    return true;
}

// Splits road r (whose previous road carries the same link) at way point row w.
bool addWayPoint(Build &b, int32_t r, int32_t w)
{
    tagGUIDEROUTE *route = b.route;
    tagGUIDEROUTEMEM *mem = &route->stMem;
    tagGUIDEROAD *road = &b.roads[r];
    // Needs r >= 1 and the previous road already loaded. Both records carry the same link, so at
    // this moment both hold the same full line.
    tagGUIDEROAD *prev = &b.roads[r - 1];
    const tagGUIDEROUTEPOINT &wp = route->astPoint[w];
    int32_t flag = 0, index = 0;
    tagGPOINT at{};
    RoutePro_GetVertPoint(wp.nX, wp.nY, road->pstPoints, road->usPointCount, &flag, &index, &at);
    tagGUIDEPROJECTION &pr = route->astProj[w];
    // The way point itself comes first, then its nearest point on the road.
    pr = {wp.nX, wp.nY, 0, at.x, at.y, at.z};
    // The way point is reached at the end of the previous road, so that road's index is stored and
    // that road gets the marker.
    route->anRoadIndex[w] = r - 1;
    prev->nMarker = GUIDE_WAYPOINT_MARKER + w;
    const int32_t n = road->usPointCount;
    // The nearest point is the link's last vertex. The previous road keeps its whole line and
    // length, and road r shrinks to a zero-length piece of two equal points at that end.
    if (flag == 1 && index == n - 1) {
        const tagGPOINT end = prev->pstPoints[prev->usPointCount - 1];
        auto *pts = take<tagGPOINT>(mem, 2);
        if (pts == nullptr) return false;
        pts[0] = pts[1] = end;
        road->pstPoints = pts;
        road->usPointCount = 2;
        road->pusAttrs = nullptr;
        road->ucAttrCount = 0;
        road->usLength = 0;
        if (prev->pucSigns != nullptr) {
            // Two points need exactly one byte of packed signs.
            auto *s = take<uint8_t>(mem, 1);
            if (s == nullptr) return false;
            s[0] = prev->pucSigns[0];
            road->pucSigns = s;
        } else {
            road->pucSigns = nullptr;
        }
        // Only road r still reaches the end of the link, so the junction data stays there and is
        // removed from the part before the way point.
        prev->pstGuide = nullptr;
    } else {
        // An index of -1 means no candidate was found; the split then falls on the first vertex.
        const int32_t seg = index < 0 ? 0 : index;
        if (index < 0) at = road->pstPoints[0];
        // Both halves are cut at the same segment and share the point. For a 5-point link split on
        // segment 1, the previous road becomes P0, P1, at and road r becomes at, P2, P3, P4.
        if (!keepFrom(mem, road, seg, at)) return false;
        if (!keepTo(mem, prev, seg, at)) return false;
        prev->pstGuide = nullptr;
        prev->pusAttrs = nullptr;
        prev->ucAttrCount = 0;
        // The two low bits go and the rest stay, for example 0x07 becomes 0x04.
        prev->ucRoadFlags = static_cast<uint8_t>(prev->ucRoadFlags & ~kSplitClearedFlags);
        // Both lengths were set for the full link when the roads were loaded, so both must be
        // measured again on the cut lines.
        setLength(road);
        setLength(prev);
    }
    boxOf(road);
    return true;
}

// Cuts the first road at the start and the last at the destination.
bool getVertLine(Build &b, int32_t dest)
{
    tagGUIDEROUTE *route = b.route;
    tagGUIDEROUTEMEM *mem = &route->stMem;
    // Start.
    tagGUIDEROAD *first = &b.roads[0];
    const tagGUIDEROUTEPOINT &s = route->astPoint[0];
    int32_t flag = 0, index = 0;
    tagGPOINT at{};
    RoutePro_GetVertPoint(s.nX, s.nY, first->pstPoints, first->usPointCount, &flag, &index, &at);
    const int32_t n0 = first->usPointCount;
    // The start lies at the far end of the first road. keepFrom would leave one point here, so a
    // zero-length road of two points is built instead.
    if (flag == 1 && index == n0 - 1) {
        // Two points, both the last vertex.
        auto *pts = take<tagGPOINT>(mem, 2);
        if (pts == nullptr) return false;
        pts[0] = pts[1] = at;
        first->pstPoints = pts;
        first->usPointCount = 2;
        // Dropping n0 - 1 points leaves the second sign outside the old range, where it reads 0; a
        // packed byte, if there is one, becomes 0xF0.
        if (!shiftSigns(mem, first, n0, n0 - 1, 2)) return false;
        first->nMarker = 0;
    } else {
        if (index < 0) at = first->pstPoints[0];
        if (!keepFrom(mem, first, index < 0 ? 0 : index, at)) return false;
    }
    route->astProj[0] = {s.nX, s.nY, 0, at.x, at.y, at.z};
    // No road comes before the start, hence -1.
    route->anRoadIndex[0] = -1;
    setLength(first);
    // Depends on the length just measured on the cut line. A road this short loses whatever marker
    // the loader gave it.
    if (first->usLength <= GUIDE_SHORT_ROAD_METRES) first->nMarker = 0;
    // Destination.
    tagGUIDEROAD *last = &b.roads[b.n - 1];
    const tagGUIDEROUTEPOINT &d = route->astPoint[dest];
    // On a route of one road, first and last are the same record. Its line has already been cut at
    // the start, so the index found here counts on the shortened line and the destination must be
    // handled second.
    const int32_t distance = RoutePro_GetVertPoint(d.nX, d.nY, last->pstPoints, last->usPointCount, &flag, &index, &at);
    if (index < 0) {
        index = 0;
        at = last->pstPoints[0];
    }
    if (!keepTo(mem, last, index, at)) return false;
    // Stored in travel order: the nearest point on the road first, then the destination, the
    // reverse of the start's row.
    route->astProj[dest] = {at.x, at.y, at.z, d.nX, d.nY, 0};
    route->anRoadIndex[dest] = b.n - 1;
    const int32_t k = last->usPointCount;
    // The side is judged against the direction of the final segment, after the cut. A destination
    // close to the road gets 0, meaning no side.
    route->nDestSide = distance > GUIDE_SIDE_MIN_DISTANCE && k >= 2
                           ? Math_PosSideChk(last->pstPoints[k - 2].x, last->pstPoints[k - 2].y,
                                             last->pstPoints[k - 1].x, last->pstPoints[k - 1].y, d.nX, d.nY)
                           : 0;
    setLength(last);
    // It is the road before the last that loses its marker when the last one is short; a route of
    // one road has no such neighbour.
    if (last->usLength <= GUIDE_SHORT_ROAD_METRES && b.n >= 2) b.roads[b.n - 2].nMarker = 0;
    // The boxes are refreshed here because the service callback sees the route before
    // RoutePro_GetMinRect runs.
    boxOf(first);
    boxOf(last);
    return true;
}

// A coordinate of zero or below marks an unused row, so one such coordinate is enough to make the
// point count as not set.
bool isSet(const tagGUIDEROUTEPOINT &p) { return p.nX > 0 && p.nY > 0; }

// A zero-length joint the route network puts between meshes: not a road of
// the map, so no road of the route (its neighbours meet where it lies).
bool isConnector(tagVMROUHANDLE *handle, const tagGVAEOBJECTID &link)
{
    // If the link cannot be looked up it is taken for an ordinary road, so a failed lookup never
    // drops a link from the route.
    if (handle == nullptr || handle->pData == nullptr) return false;
    tagVMARCINFO info{};
    if (roul_GetArcInfo(handle->pData, &link, &info) != 1 || info.pArc == nullptr) return false;
    tagROULARC arc{};
    roulf_DecodeArc(info.pArc, &arc);
    return roulf_ArcIsConnector(&arc) != 0;
}

// Loads every road through the guidance-data loader, splitting at way points.
bool recover(Build &b)
{
    void *h = assoc();
    if (h == nullptr || g_layer.pfnLoadGuideInfo == nullptr) return false;
    // Sized in full before it is filled, because the records point at each other and a growing
    // vector would move them.
    std::vector<tagGGUIDEINFOROAD> callers(static_cast<size_t>(b.n));
    for (int32_t i = 0; i < b.n; ++i) {
        callers[i].stKey = b.roads[i].stKey;
        callers[i].ucDirection = b.roads[i].ucDirection;
        callers[i].pstNext = i + 1 < b.n ? &callers[static_cast<size_t>(i) + 1] : nullptr;
        callers[i].unCaller = static_cast<uint32_t>(i);
    }
    // The loop never moves this record along the chain itself. Each loader call is expected to
    // deliver the next road, and the result goes to roads[i], so chain order and array order must
    // agree.
    tagGGUIDEINFOROAD out = callers[0];
    bool ok = true;
    int32_t i = 0;
    for (; i < b.n && ok; ++i) {
        void *block = nullptr;
        // The block is copied before the next call and no pointer into it is kept.
        const int32_t size = g_layer.pfnLoadGuideInfo(h, &out, &block);
        if (size <= 0 || block == nullptr) {
            ok = false;
            break;
        }
        ok = copyGuideData(&b.route->stMem, &b.roads[i], out, static_cast<const uint8_t *>(block), size);
        // Cutting, splitting and measuring all assume at least one segment.
        if (ok && b.roads[i].usPointCount < 2) ok = false;
        if (!ok) break;
        setLength(&b.roads[i]);
        // The split happens right after loading, when the previous road is complete too. Its
        // length must already be set, since a split at the link's end leaves that length as it is.
        if (b.wayPointOf[static_cast<size_t>(i)] > 0 && i > 0) ok = addWayPoint(b, i, b.wayPointOf[static_cast<size_t>(i)]);
    }
    if (!ok || i < b.n) {
        // The loader's walk stopped halfway: start the next one afresh.
        releaseAssoc();
        return false;
    }
    return true;
}

}  // namespace

// The old handle is released first, while the old function table is still in place. Passing null
// removes the layer, after which no route can be built.
void RoutePro_SetDataLayer(const tagROUGUIDEDATALAYER *layer)
{
    releaseAssoc();
    if (layer != nullptr) {
        g_layer = *layer;
        g_hasLayer = true;
    } else {
        g_layer = {};
        g_hasLayer = false;
    }
}

// The table is copied, so the caller's struct need not outlive the call; null clears all
// callbacks.
void RoutePro_SetServices(const tagROUGUIDESERVICES *services)
{
    if (services != nullptr) g_services = *services;
    else g_services = {};
}

// Never null. The address stays the same, so a later RoutePro_SetServices shows through a pointer
// obtained earlier.
const tagROUGUIDESERVICES *RoutePro_GetServices(void) { return &g_services; }

// Sizes a block from the number of road pairs, rounded up to a multiple of 4 and held between the
// minimum and 4 MiB. An odd road is not counted, so 5 roads count as 2 pairs.
int32_t RoutePro_GuideDataMem_BlockSize(int32_t roads)
{
    const int64_t size = ((static_cast<int64_t>(std::max(roads, 0)) / 2) * GUIDE_MEM_BYTES_PER_ROAD_PAIR + 3) & ~int64_t{3};
    return static_cast<int32_t>(std::clamp<int64_t>(size, GUIDE_MEM_MIN_BLOCK, kMaxBlockSize));
}

// Returns 1 on success and 0 on failure. The struct is wiped first, so calling this on memory in
// use would lose its blocks. A block size of 10 becomes 12, and zero or less becomes 4.
int32_t RoutePro_GuideDataMem_Init(tagGUIDEROUTEMEM *mem, int32_t blockSize)
{
    if (mem == nullptr) return 0;
    std::memset(mem, 0, sizeof(*mem));
    const int64_t size = std::clamp<int64_t>((static_cast<int64_t>(blockSize) + 3) & ~int64_t{3}, 4, kMaxBlockSize);
    mem->pstBlocks = static_cast<tagGUIDEMEMBLOCK *>(Gmalloc(sizeof(tagGUIDEMEMBLOCK) * GUIDE_MEM_TABLE_START));
    if (mem->pstBlocks == nullptr) return 0;
    std::memset(mem->pstBlocks, 0, sizeof(tagGUIDEMEMBLOCK) * GUIDE_MEM_TABLE_START);
    mem->nCapacity = GUIDE_MEM_TABLE_START;
    mem->nBlockSize = static_cast<int32_t>(size);
    if (!addBlock(mem, size, true)) {
        // The table already exists at this point and has to be freed along with the failure.
        RoutePro_GuideDataMem_UnInit(mem);
        return 0;
    }
    return 1;
}

// Frees all pieces at once; there is no way to free one alone. The struct is left zeroed, so a
// second call does nothing.
void RoutePro_GuideDataMem_UnInit(tagGUIDEROUTEMEM *mem)
{
    if (mem == nullptr) return;
    if (mem->pstBlocks != nullptr) {
        for (int32_t i = 0; i < mem->nUsed; ++i) Gfree(mem->pstBlocks[i].pucMemory);
        Gfree(mem->pstBlocks);
    }
    std::memset(mem, 0, sizeof(*mem));
}

// Cuts pieces one after another from the current block and opens a new block when the rest is too
// small. With 8-byte pointers a request for 13 bytes uses 16. The memory is zeroed, and its
// address holds until the whole route memory is released.
void *RoutePro_GuideDataMem_Malloc(tagGUIDEROUTEMEM *mem, int32_t size)
{
    if (mem == nullptr || mem->pstBlocks == nullptr || size <= 0) return nullptr;
    // Raised to a multiple of 4, and to the pointer size so that records
    // holding pointers stay aligned.
    const int64_t need = (static_cast<int64_t>(size) + kAlign - 1) & ~static_cast<int64_t>(kAlign - 1);
    if (mem->pnFree == nullptr || *mem->pnFree < need) {
        // A piece no larger than nBlockSize is sure to fit into a fresh block, so only bigger ones
        // need this path.
        if (need > mem->nBlockSize) {
            // A piece larger than a block gets a block of its own; the current
            // block stays current.
            if (!addBlock(mem, need, false)) return nullptr;
            return mem->pstBlocks[mem->nUsed - 1].pucMemory;
        }
        // Whatever was left in the previous block stays unused from here on.
        if (!addBlock(mem, mem->nBlockSize, true)) return nullptr;
    }
    uint8_t *p = mem->pucNext;
    mem->pucNext += need;
    *mem->pnFree -= static_cast<int32_t>(need);
    return p;
}

// The same allocator under a second name.
void *rou_GuideDataMem_Malloc(tagGUIDEROUTEMEM *mem, int32_t size) { return RoutePro_GuideDataMem_Malloc(mem, size); }

// Finds the nearest point of a line and returns its distance. With flag 0, index is the segment
// the point lies on; with flag 1, it is the vertex itself. When nothing is found, index is -1, the
// point is all zero and GUIDE_NO_PROJECTION is returned, so callers must test index before using
// the point.
int32_t RoutePro_GetVertPoint(int32_t x, int32_t y, const tagGPOINT *points, int32_t count, int32_t *flag,
                              int32_t *index, tagGPOINT *out)
{
    // Candidates are compared by their distance on the ground in whole
    // metres, as the road binding compares them, so that a point binds and
    // cuts at the same place.
    int32_t segMin = GUIDE_NO_PROJECTION, segAt = -1;
    int32_t vtxMin = GUIDE_NO_PROJECTION, vtxAt = -1;
    tagGPOINT foot{};
    // A single point has no segment for the loop to visit, so it is entered as a vertex here.
    if (points != nullptr && count == 1) {
        vtxAt = 0;
        vtxMin = Math_CalcDistance(x, y, points[0].x, points[0].y);
    }
    for (int32_t i = 0; points != nullptr && i + 1 < count; ++i) {
        const tagGPOINT &a = points[i];
        const tagGPOINT &b = points[i + 1];
        int32_t px = x, py = y;
        // A segment offers either its foot or, when there is none, its nearer end, never both. The
        // call writes the foot over px and py, which start as copies of the point.
        if (math_CalcGroundFoot(a.x, a.y, b.x, b.y, &px, &py)) {
            const int32_t d = Math_CalcDistance(x, y, px, py);
            // Strictly less, so among equally near segments the first along the road wins.
            if (d < segMin) {
                segMin = d;
                segAt = i;
                // The foot has no height of its own and takes that of the segment's start.
                foot = {px, py, a.z};
            }
        } else {
            const int32_t da = Math_CalcDistance(x, y, a.x, a.y);
            const int32_t db = Math_CalcDistance(x, y, b.x, b.y);
            const bool startNearer = da <= db;
            const int32_t dv = startNearer ? da : db;
            if (dv < vtxMin) {
                vtxMin = dv;
                vtxAt = startNearer ? i : i + 1;
            }
        }
    }
    int32_t f = 0, idx = segAt, dist = segMin;
    tagGPOINT p = foot;
    // On equal distance the foot on a segment is preferred to a vertex.
    if (vtxMin < segMin && vtxAt >= 0) {
        f = 1;
        idx = vtxAt;
        dist = vtxMin;
        p = points[vtxAt];
    }
    if (flag) *flag = f;
    if (index) *index = idx;
    if (out) *out = p;
    return dist;
}

// Gives whole metres, and 0 for a road with fewer than 2 points.
int32_t RoutePro_GetRoadLength(const tagGUIDEROAD *road)
{
    if (road == nullptr || road->pstPoints == nullptr || road->usPointCount < 2) return 0;
    // Segments are summed in decimetres and rounded once at the end: 14 + 14 + 14 = 42 gives 4 m,
    // and 45 gives 5 m. The 64-bit sum cannot overflow before the cap is applied.
    int64_t dm = 0;
    for (int32_t i = 1; i < road->usPointCount; ++i) {
        const tagGPOINT &a = road->pstPoints[i - 1];
        const tagGPOINT &b = road->pstPoints[i];
        dm += Math_CalcDistanceDM(a.x, a.y, b.x, b.y);
    }
    // Rounded to whole metres: truncating would lose half a metre per road on
    // average, which adds up over a route of many short roads.
    return static_cast<int32_t>(std::min<int64_t>((dm + 5) / 10, kMaxRoadLength));
}

void RoutePro_GetMinRect(tagGUIDEROUTE *route, int32_t wayPoints)
{
    if (route == nullptr) return;
    const tagGUIDEROUTEPOINT &s = route->astPoint[0];
    // Starts from the start point and not from zero, since a zero corner would stretch the
    // rectangle to the origin. Unset rows are skipped below for the same reason.
    tagGRECT r{s.nX, s.nY, s.nX, s.nY};
    auto extend = [&r](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        r.left = std::min(r.left, left);
        r.top = std::max(r.top, top);
        r.right = std::max(r.right, right);
        r.bottom = std::min(r.bottom, bottom);
    };
    const int32_t points = std::clamp(route->nPointCount, 0, GUIDE_ROUTE_POINTS);
    for (int32_t i = 0; i < points; ++i) {
        if (isSet(route->astPoint[i])) extend(route->astPoint[i].nX, route->astPoint[i].nY, route->astPoint[i].nX,
                                             route->astPoint[i].nY);
    }
    route->nMaxPoints = 0;
    tagGUIDEROAD *roads = route->stMem.pstRoads;
    for (int32_t i = 0; roads != nullptr && i < route->nRoadCount; ++i) {
        tagGUIDEROAD *road = &roads[i];
        const tagGRECT &b = road->stBox;
        // An all-zero box means that none was supplied, so it is computed from the line.
        const bool empty = b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0;
        const bool marked = road->nMarker >= GUIDE_WAYPOINT_MARKER + 1 && road->nMarker <= GUIDE_WAYPOINT_MARKER + wayPoints;
        // End roads and marked roads may have been cut, which makes the box that came with the
        // loaded link too large. Other roads keep the loader's box and save the walk over their
        // points.
        if (empty || i == 0 || i == route->nRoadCount - 1 || marked) boxOf(road);
        route->nMaxPoints = std::max<int32_t>(route->nMaxPoints, road->usPointCount);
        if (road->pstPoints != nullptr && road->usPointCount > 0)
            extend(road->stBox.left, road->stBox.top, road->stBox.right, road->stBox.bottom);
    }
    route->stRect = r;
}

// Builds one route from a planned path, or returns null with everything freed. The returned route
// belongs to the caller, who must pass it to RoutePro_ReleaseGuideData. The journey rows are
// allocated but left zero.
tagGUIDEROUTE *RoutePro_GetSingleGuideRoute(tagVMROUHANDLE *handle, const tagGUIDEROUTEPOINT *points, int32_t count,
                                           const uint8_t *option, int32_t replan, const tagVMPLANVARIANT *variant)
{
    if (points == nullptr || variant == nullptr || count < 2 || count > GUIDE_ROUTE_POINTS || variant->pFirst == nullptr)
        return nullptr;
    const int32_t dest = count - 1;
    if (!isSet(points[0]) || !isSet(points[dest])) return nullptr;
    // The links travelled, and the set way points in order.
    struct Link {
        tagGVAEOBJECTID key;
        uint8_t direction;
        bool legEnd;
    };
    std::vector<Link> links;
    int32_t e = 0;
    // The walk stops at the end of the list or after nEntries, whichever comes first.
    for (const tagVMPATHENTRY *p = variant->pFirst; p != nullptr && e < variant->nEntries; p = p->pNext, ++e) {
        if (p->unFlags & ROU_PE_CROSSING) continue;
        const bool legEnd = (p->unFlags & ROU_PE_LEG_END) != 0;
        // A connector that ends a leg is kept, because a way point needs a road record to be
        // attached to.
        if (!legEnd && isConnector(handle, p->stLink)) continue;
        links.push_back({p->stLink, static_cast<uint8_t>(p->unFlags & 1u), legEnd});
    }
    if (links.empty()) return nullptr;
    std::vector<int32_t> wayPoints;
    for (int32_t i = 1; i < dest; ++i) {
        if (isSet(points[i])) wayPoints.push_back(i);
    }
    Build b;
    int32_t splits = 0;
    // Each leg end adds one record until the way points run out, so the end of the final leg
    // normally adds none: 10 links with 3 leg ends and 2 way points give 12 records. The condition
    // must match the expansion loop below, or that loop would write past the array.
    for (const Link &l : links) splits += l.legEnd && splits < static_cast<int32_t>(wayPoints.size()) ? 1 : 0;
    b.n = static_cast<int32_t>(links.size()) + splits;
    if (b.n > 0xFFFF * 16) return nullptr;

    auto *route = static_cast<tagGUIDEROUTE *>(Gmalloc(sizeof(tagGUIDEROUTE)));
    if (route == nullptr) return nullptr;
    std::memset(route, 0, sizeof(*route));
    b.route = route;
    // Fits because count was checked against GUIDE_ROUTE_POINTS at the top.
    std::memcpy(route->astPoint, points, sizeof(tagGUIDEROUTEPOINT) * static_cast<size_t>(count));
    route->nPointCount = count;
    route->nFlags = static_cast<int32_t>(variant->unFlags & 1u);
    route->nTraffic = variant->bTrafficUsed ? 1 : 0;
    route->nReplan = replan;
    if (option != nullptr) std::memcpy(route->aucOption, option, sizeof(route->aucOption));
    for (int32_t i = 0; i < GUIDE_ROUTE_POINTS; ++i) route->anRoadIndex[i] = i == 0 ? -1 : 0;
    if (RoutePro_GuideDataMem_Init(&route->stMem, RoutePro_GuideDataMem_BlockSize(b.n)) != 1) {
        // The memory init has already cleaned up after itself, so only the route struct is left to
        // free.
        Gfree(route);
        return nullptr;
    }
    route->pstJourney = take<tagGUIDEJOURNEY>(&route->stMem, static_cast<uint64_t>(count));
    // From here on a single release call frees the route together with its journey rows and roads.
    b.roads = take<tagGUIDEROAD>(&route->stMem, static_cast<uint64_t>(b.n));
    if (route->pstJourney == nullptr || b.roads == nullptr) {
        RoutePro_ReleaseGuideData(route);
        return nullptr;
    }
    route->stMem.pstRoads = b.roads;
    route->nRoadCount = b.n;
    // Expand the links into road records.
    b.wayPointOf.assign(static_cast<size_t>(b.n), 0);
    int32_t r = 0;
    size_t nextWay = 0;
    for (const Link &l : links) {
        b.roads[r].stKey = l.key;
        b.roads[r].ucDirection = l.direction;
        ++r;
        // Links A, B, C with a leg ending at B become A, B, B, C, and the way point is noted on
        // the second B, the record that addWayPoint splits.
        if (l.legEnd && nextWay < wayPoints.size()) {
            b.roads[r].stKey = l.key;
            b.roads[r].ucDirection = l.direction;
            b.wayPointOf[static_cast<size_t>(r)] = wayPoints[nextWay++];
            ++r;
        }
    }
    for (int32_t i = 0; i < b.n; ++i) {
        b.roads[i].pstPrev = i > 0 ? &b.roads[i - 1] : nullptr;
        b.roads[i].pstNext = i + 1 < b.n ? &b.roads[i + 1] : nullptr;
    }
    // The order matters: way point splits happen inside recover on full lines, and the ends are
    // cut only when every road is loaded.
    if (!recover(b) || !getVertLine(b, dest)) {
        RoutePro_ReleaseGuideData(route);
        return nullptr;
    }
    // Runs on the cut roads but before the rectangle and the largest point count are taken, so
    // changes the callback makes to the lines are still counted.
    if (g_services.pfnHandleBidirectionalRoad != nullptr) g_services.pfnHandleBidirectionalRoad(g_services.pUser, route);
    RoutePro_GetMinRect(route, static_cast<int32_t>(wayPoints.size()));
    return route;
}

// Builds one route per variant that has a path and returns how many were stored. It is all or
// nothing: one failed variant releases the routes already built, and the result is 0, the same as
// when there was nothing to build.
int32_t GUIDE_GetMultiGuideRouteEx(tagVMROUHANDLE *handle, const tagGUIDEJOURNEY *journey,
                                   const tagGUIDEROUTEPOINT *points, int32_t pointCount, const uint8_t *option,
                                   int32_t replan, const tagVMPLANVARIANT *variants, int32_t variantCount,
                                   tagGUIDEROUTE **routes)
{
    if (points == nullptr || variants == nullptr || routes == nullptr) return 0;
    const int32_t vars = std::clamp(variantCount, 0, GUIDE_ROUTE_MAX_VARIANTS);
    int32_t built = 0;
    for (int32_t v = 0; v < vars; ++v) {
        if (variants[v].pFirst == nullptr) continue;
        // Each variant has a full block of GUIDE_ROUTE_POINTS rows, however many are used, so the
        // step does not depend on pointCount.
        const tagGUIDEROUTEPOINT *rows = points + static_cast<size_t>(v) * GUIDE_ROUTE_POINTS;
        tagGUIDEROUTE *route = RoutePro_GetSingleGuideRoute(handle, rows, pointCount, option, replan, &variants[v]);
        if (route == nullptr) {
            for (int32_t k = 0; k < built; ++k) {
                RoutePro_ReleaseGuideData(routes[k]);
                routes[k] = nullptr;
            }
            return 0;
        }
        for (int32_t i = 0; i < route->nPointCount; ++i) {
            tagGUIDEJOURNEY &jp = route->pstJourney[i];
            // The same journey records serve every variant and must cover all points of the route.
            if (journey != nullptr) {
                jp = journey[i];
            } else {
                // Without bound-road records the point is known by its place.
                jp.stPoi.x = jp.stPoi.lNaviX = rows[i].nX;
                jp.stPoi.y = jp.stPoi.lNaviY = rows[i].nY;
            }
        }
        // Routes are stored without gaps: if variant 1 has no path, variant 2 lands in routes[1].
        routes[built++] = route;
    }
    return built;
}

// Accepts null. The memory bookkeeping lives inside the route struct, so the blocks have to be
// freed before the struct itself.
void RoutePro_ReleaseGuideData(tagGUIDEROUTE *route)
{
    if (route == nullptr) return;
    RoutePro_GuideDataMem_UnInit(&route->stMem);
    Gfree(route);
}

void rou_ReleaseGuideRoute(tagVMROUHANDLE *handle, tagGUIDEROUTE *route)
{
    (void)handle;
    RoutePro_ReleaseGuideData(route);
}
