/*
 * How the map scene reads a loaded 2D mesh: the one place where the mesh
 * cache's and the display objects' names for a mesh and its objects are
 * put onto the records the 2D loader delivers (Engine/data/m2dl_types.h).
 *
 *   mesh data block          tagGMESHDATA
 *   status word              unSource: bits 0-30 the loader's state (1 to 3:
 *                            data present), bit 31 the cache's touched-this-
 *                            frame mark (the loader's free ignores it)
 *   data-buffer word         pBlock (null: no data)
 *   geometric lines          the roads (section 0): pstRoads, unRoadCount
 *   poly lines               the other lines (section 1): pstLines, unLineCount
 *   areas, points            pstAreas / unAreaCount, pstPoints / unPointCount
 *   data size                unBlockSize
 *   base point and steps     the level grid's origin and unit (stGrid)
 *   object-id table          none: the loader keeps no such table, so the
 *                            extractors' duplicate filter has nothing to compare
 *   mesh base level          the level's last (finest) scale level
 *   display level            the nibble of point 0 (roadcodes.h)
 *   point levels             the nibbles of the middle points (roadcodes.h)
 *   direction byte           the line flags ucFlags (bits 1-3 the form, bits
 *                            4-5 the travel direction; roadcodes.h reads them)
 *   coding byte              the point format ucFormat (bit 7 cleared once the
 *                            mesh is finished)
 *   16-bit attribute word    the line value usValue (the road level)
 *   area style byte          ucValue; area kind byte ucKind, with bit 7 set
 *                            when the area flag ucFlag is 1
 *   name-position list       the line's label record (pstLabel): anchor value
 *                            (low nibble) = level byte, anchor segment =
 *                            shape point index, anchor point = the position's
 *                            map point, road references = the link words
 *                            (namePositions and the name* readers below)
 *   POI icon, landmark icon  the point's type value; none (poiIcon below)
 *
 * C++ only, inline; included by the map module's sources.
 */
#ifndef NAVI_ENGINE_MAP_MESHVIEW_H
#define NAVI_ENGINE_MAP_MESHVIEW_H

#include <cstdint>

#include "Engine/data/m2dl_types.h"
#include "Engine/data/roadcodes.h"

namespace navi::meshview {

/* Object families of a mesh, in the order of the sub-mesh cell lists. */
enum Family : int32_t { kAreas = 0, kGeomLines = 1, kPolyLines = 2, kPoints = 3, kFamilies = 4 };

inline constexpr uint32_t kTouched = 0x80000000u;
inline constexpr uint32_t kStateMask = 0x7FFFFFFFu;

inline uint32_t loadState(const tagGMESHDATA &m) { return m.unSource & kStateMask; }
inline bool hasData(const tagGMESHDATA &m)
{
    const uint32_t s = loadState(m);
    return s >= 1 && s <= 3;
}
inline bool touched(const tagGMESHDATA &m) { return (m.unSource & kTouched) != 0; }

/* Objects of a family; 0 when its array is missing. */
inline uint32_t familyCount(const tagGMESHDATA &m, int32_t family)
{
    switch (family) {
    case kAreas: return m.pstAreas != nullptr ? m.unAreaCount : 0;
    case kGeomLines: return m.pstRoads != nullptr ? m.unRoadCount : 0;
    case kPolyLines: return m.pstLines != nullptr ? m.unLineCount : 0;
    case kPoints: return m.pstPoints != nullptr ? m.unPointCount : 0;
    default: return 0;
    }
}

/* A geometric line (poly = 0) or poly line (poly = 1) by index; null when
 * the index is outside its family. */
inline const tagGMESHLINE *lineAt(const tagGMESHDATA &m, int32_t poly, int64_t index)
{
    const uint32_t n = familyCount(m, poly != 0 ? kPolyLines : kGeomLines);
    if (index < 0 || index >= n) {
        return nullptr;
    }
    return poly != 0 ? &m.pstLines[index] : &m.pstRoads[index];
}
inline const tagGMESHAREA *areaAt(const tagGMESHDATA &m, int64_t index)
{
    return index >= 0 && index < familyCount(m, kAreas) ? &m.pstAreas[index] : nullptr;
}
inline const tagGMESHPOINT *pointAt(const tagGMESHDATA &m, int64_t index)
{
    return index >= 0 && index < familyCount(m, kPoints) ? &m.pstPoints[index] : nullptr;
}

/* The nibble of point k: byte k / 2, the high half for even k. The caller
 * keeps k below the point count (count / 2 bytes are stored). */
inline uint8_t nibbleAt(const uint8_t *nibbles, uint32_t k)
{
    const uint8_t b = nibbles[k / 2];
    return static_cast<uint8_t>((k & 1u) == 0 ? b >> 4 : b & 0x0Fu);
}
/* Display level of an object of count points; 0 (never shown) without
 * level bytes (fewer than 2 points store none). */
inline uint8_t displayLevel(const uint8_t *nibbles, uint32_t count)
{
    return nibbles != nullptr && count >= 2 ? nibbleAt(nibbles, 0) : roadcodes::kNibbleNever;
}

/* The coding byte, and the bytes of one point in it (0: no points). */
inline uint32_t codingOf(uint8_t format) { return format & 0x0Fu; }
inline uint32_t pointBytes(uint8_t format)
{
    switch (codingOf(format)) {
    case M2DL_FORMAT_STANDARD: return 4;
    case M2DL_FORMAT_WORLD: return 8;
    case M2DL_FORMAT_MAP: return 12;
    default: return 0;
    }
}

/* Point k of a coordinate array in a coding, decoded to map coordinates;
 * packed steps (u, v) are x = base x + step x u, y = base y - step y v. */
inline tagGPOINT decodePoint(const tagGMESHDATA &m, const void *coords, uint8_t format, uint32_t k)
{
    const auto *b = static_cast<const uint8_t *>(coords);
    tagGPOINT p{0, 0, 0};
    switch (codingOf(format)) {
    case M2DL_FORMAT_MAP: {
        const auto *q = reinterpret_cast<const tagGPOINT *>(b) + k;
        p = *q;
        break;
    }
    case M2DL_FORMAT_WORLD: {
        const auto *q = reinterpret_cast<const int32_t *>(b) + 2u * k;
        p = {q[0], q[1], 0};
        break;
    }
    case M2DL_FORMAT_STANDARD: {
        const auto *q = reinterpret_cast<const uint16_t *>(b) + 2u * k;
        const int64_t x = int64_t{m.stGrid.lOriginX} + int64_t{m.stGrid.lUnitX} * q[0];
        const int64_t y = int64_t{m.stGrid.lOriginY} - int64_t{m.stGrid.lUnitY} * q[1];
        p = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
        break;
    }
    default: break;
    }
    return p;
}

/* Name positions (a line's label record): how many a line has (0 without
 * a complete record), the level byte, the shape point index and the map
 * point of position a (below that count), and the line continuing the name
 * at the shape's start (end 0) or end (end 1), -1 none. */
inline int32_t namePositions(const tagGMESHLINE &l)
{
    const tagGMESHLABEL *lab = l.pstLabel;
    return lab != nullptr && lab->pucAnchors != nullptr && lab->punSegments != nullptr && lab->pPoints != nullptr
               ? lab->usCount
               : 0;
}
inline uint8_t nameLevel(const tagGMESHLINE &l, int32_t a) { return l.pstLabel->pucAnchors[a] & 0x0Fu; }
inline uint32_t nameShapePoint(const tagGMESHLINE &l, int32_t a) { return l.pstLabel->punSegments[a] & 0x7FFFFFFFu; }
inline tagGPOINT namePoint(const tagGMESHDATA &m, const tagGMESHLINE &l, int32_t a)
{
    return decodePoint(m, l.pstLabel->pPoints, l.ucFormat, static_cast<uint32_t>(a));
}
inline int32_t nameLink(const tagGMESHLINE &l, int32_t end)
{
    return l.pstLabel == nullptr ? -1 : end == 0 ? l.pstLabel->lRoad1 : l.pstLabel->lRoad2;
}

/* Area bytes the display objects pass through. */
inline uint8_t areaStyle(const tagGMESHAREA &a) { return a.ucValue; }
inline uint8_t areaKind(const tagGMESHAREA &a)
{
    return static_cast<uint8_t>(a.ucKind | (a.ucFlag == 1 ? 0x80u : 0u));
}
/* Triangle lists per area and the mesh base level. */
inline uint32_t triangleLists(const tagGMESHDATA &m) { return m.stGrid.ucTriangleLists; }
inline int32_t meshBaseLevel(const tagGMESHDATA &m) { return m.stGrid.ucLastScale; }

/* POIs: the 24-bit type; the icon is the value the type has in the region's
 * type table (the point's type value: the icon's number in the kind-1 icon
 * set, 0 none); the loader's point carries no landmark icon and no force
 * byte. */
inline uint32_t poiType(const tagGMESHPOINT &p) { return p.unType & 0xFFFFFFu; }
inline int32_t poiIcon(const tagGMESHPOINT &p) { return p.usTypeValue; }
inline int32_t poiLandmarkIcon(const tagGMESHPOINT &) { return 0; }
inline int16_t poiForced(const tagGMESHPOINT &) { return 0; }

/* Line bytes. */
inline uint8_t travelCode(const tagGMESHLINE &l) { return roadcodes::flagsDirection(l.ucFlags); }
inline uint8_t formOf(const tagGMESHLINE &l) { return roadcodes::flagsForm(l.ucFlags); }
inline uint8_t roadLevel(const tagGMESHLINE &l) { return roadcodes::levelOfLineValue(l.usValue); }

}  // namespace navi::meshview

#endif
