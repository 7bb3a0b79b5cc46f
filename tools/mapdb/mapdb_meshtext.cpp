// Text of a decoded 2D mesh (see mapdb_meshtext.h).
#include "tools/mapdb/mapdb_meshtext.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "Engine/frame/base/gstring.h"

namespace navi::mapdb {
namespace {

// The format attribute makes GCC and Clang check the arguments of every call against the format
// string; 2 and 3 are the positions of the format and of its first argument.
void add(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string &out, const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it stored. A piece of
    // 300 characters gives n = 300 while line holds 255 and the terminator, so the append is
    // limited to 255. A negative result appends nothing.
    if (n > 0) out.append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

void addName(std::string &out, const GCHAR *name)
{
    // A null name is a bare dash and an empty name is a pair of quotes, so the two stay distinct
    // in a comparison.
    if (!name) {
        out += " name=-";
        return;
    }
    char text[4 * M2DL_MAX_NAME_UNITS + 1];
    Gwcstoutf8(text, sizeof text - 1, name);
    out += " name=\"";
    out += text;
    out += '"';
}

void addRect(std::string &out, const tagGRECT &r) { add(out, " rect=%d,%d,%d,%d", r.left, r.top, r.right, r.bottom); }

// Points in the low four bits' format (format 4 has none).
void addPoints(std::string &out, const void *points, uint32_t count, uint8_t format)
{
    out += " pts=";
    // A null array gives a dash, while a present array with count 0 leaves nothing after the
    // equals sign.
    if (!points) {
        out += '-';
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Only the low four bits select the layout; callers print the whole format byte
        // themselves, so a difference in the upper bits still shows.
        switch (format & 0xF) {
        case M2DL_FORMAT_MAP: {
            const tagGPOINT &p = static_cast<const tagGPOINT *>(points)[i];
            add(out, "%s%d,%d,%d", i ? " " : "", p.x, p.y, p.z);
            break;
        }
        case M2DL_FORMAT_WORLD: {
            // World and standard points are flat pairs of numbers, hence the step of two: point 3
            // has its x at element 6 and its y at element 7. They differ in width, 32-bit signed
            // here and 16-bit unsigned below.
            const int32_t *p = static_cast<const int32_t *>(points) + 2 * i;
            add(out, "%s%d,%d", i ? " " : "", p[0], p[1]);
            break;
        }
        case M2DL_FORMAT_STANDARD: {
            const uint16_t *p = static_cast<const uint16_t *>(points) + 2 * i;
            add(out, "%s%u,%u", i ? " " : "", p[0], p[1]);
            break;
        }
        // A format without a point layout stops at the first point, because the element size is
        // unknown and the array can't be stepped through.
        default:
            return;
        }
    }
}

void addBytes(std::string &out, const char *what, const uint8_t *bytes, uint32_t count)
{
    add(out, " %s=", what);
    if (!bytes) {
        out += '-';
        return;
    }
    // Two digits for each byte keep the run unambiguous without separators: 0x05 and 0xA0 give
    // 05a0.
    for (uint32_t i = 0; i < count; ++i) add(out, "%02x", bytes[i]);
}

void addLabel(std::string &out, const tagGMESHLABEL *label, uint8_t format)
{
    if (!label) {
        out += " label=-";
        return;
    }
    // The one count n covers the anchors, the segments and the points of the label, so all three
    // arrays are walked with it.
    add(out, " label={n=%u road1=%d road2=%d", label->usCount, label->lRoad1, label->lRoad2);
    addBytes(out, "anchors", label->pucAnchors, label->usCount);
    out += " segs=";
    // A null segment list prints no dash, but n gives it away: n=3 with nothing after segs= means
    // the list is null.
    for (uint32_t i = 0; label->punSegments && i < label->usCount; ++i) add(out, "%s%u", i ? "," : "", label->punSegments[i]);
    // Anchor points have the mesh's point format (format 1 when it has none).
    const uint8_t f = (format & 0xF) == M2DL_FORMAT_NONE ? M2DL_FORMAT_MAP : format;
    addPoints(out, label->pPoints, label->usCount, f);
    out += '}';
}

}  // namespace

// Writes neither a record number nor a line break. appendMeshText adds both around the call, so a
// road and a line with equal fields differ only in that prefix.
void appendLineText(const tagGMESHLINE &l, std::string &out)
{
    add(out, "count=%u value=%u flags=%02x kind=%u format=%02x class=%u", l.usCount, l.usValue, l.ucFlags, l.ucKind,
        l.ucFormat, l.ucClass);
    addRect(out, l.stRect);
    addName(out, l.pszName);
    addBytes(out, "nibbles", l.pucNibbles, l.usCount / 2);
    addPoints(out, l.pPoints, l.usCount, l.ucFormat);
    addLabel(out, l.pstLabel, l.ucFormat);
}

void appendMeshText(const tagGMESHDATA &m, std::string &out)
{
    add(out, "mesh level=%u region=%u id=%u word=%08x source=%u\n", m.stKey.u8LayerID, m.stKey.u16AdareaID,
        m.stKey.unMeshID, m.stKey.unObjectID, m.unSource);
    const tagGMESHGRID &g = m.stGrid;
    add(out, "grid origin=%d,%d unit=%d,%d scales=%u,%u lists=%u\n", g.lOriginX, g.lOriginY, g.lUnitX, g.lUnitY,
        g.ucFirstScale, g.ucLastScale, g.ucTriangleLists);
    add(out, "counts roads=%u lines=%u areas=%u points=%u", m.unRoadCount, m.unLineCount, m.unAreaCount,
        m.unPointCount);
    addRect(out, m.stRect);
    out += '\n';
    // The count is printed above even when the array is null, and the loop then writes no record.
    // A count of 5 followed by no road lines therefore shows a null array. Lines, areas and points
    // are handled alike.
    for (uint32_t i = 0; m.pstRoads && i < m.unRoadCount; ++i) {
        add(out, "road %u ", i);
        appendLineText(m.pstRoads[i], out);
        out += '\n';
    }
    for (uint32_t i = 0; m.pstLines && i < m.unLineCount; ++i) {
        add(out, "line %u ", i);
        appendLineText(m.pstLines[i], out);
        out += '\n';
    }
    for (uint32_t i = 0; m.pstAreas && i < m.unAreaCount; ++i) {
        const tagGMESHAREA &a = m.pstAreas[i];
        add(out, "area %u count=%u kind=%u value=%u flag=%u format=%02x", i, a.unCount, a.ucKind, a.ucValue, a.ucFlag,
            a.ucFormat);
        addRect(out, a.stRect);
        addBytes(out, "nibbles", a.pucNibbles, a.unCount / 2);
        addPoints(out, a.pPoints, a.unCount, a.ucFormat);
        out += " tri=";
        if (!a.pstTriangles) {
            out += '-';
        }
        // The number of triangle lists comes from the mesh grid, not from the area: with
        // ucTriangleLists = 2, each area that has lists prints two bracketed groups, an empty one
        // included.
        for (uint32_t t = 0; a.pstTriangles && t < g.ucTriangleLists; ++t) {
            const tagGMESHTRIANGLES &list = a.pstTriangles[t];
            add(out, "[w%u n%u", list.usWidth, list.usCount);
            // Each triangle is three vertex indexes, so usCount = 4 prints 12 numbers.
            for (uint32_t k = 0; list.pIndexes && k < 3u * list.usCount; ++k) {
                // pIndexes is untyped and usWidth alone tells its element size: 0 means one byte
                // for each index, any other value two bytes. Reading with the wrong width would
                // print wrong vertices and could run past the array.
                const uint32_t v = list.usWidth ? static_cast<const uint16_t *>(list.pIndexes)[k]
                                                : static_cast<const uint8_t *>(list.pIndexes)[k];
                add(out, " %u", v);
            }
            out += ']';
        }
        out += '\n';
    }
    for (uint32_t i = 0; m.pstPoints && i < m.unPointCount; ++i) {
        const tagGMESHPOINT &p = m.pstPoints[i];
        add(out, "point %u at=%d,%d,%d type=%08x tv=%u second=%u mask=%04x res=%u", i, p.x, p.y, p.z, p.unType,
            p.usTypeValue, p.usSecond, p.usMask, p.usReserved);
        addName(out, p.pszName);
        out += '\n';
    }
    const tagGMESHPACKHEAD *head = m.pstPackHead;
    // Without a pack head no packs line is written at all, which differs from a head with count 0,
    // whose line reads "packs 0".
    if (head) {
        add(out, "packs %u split=%u,%u,%u,%u\n", head->unCount, head->aunSplit[0], head->aunSplit[1],
            head->aunSplit[2], head->aunSplit[3]);
        for (uint32_t k = 0; head->pstPacks && k < head->unCount; ++k) {
            const tagGMESHPACK &pk = head->pstPacks[k];
            const tagDBFILEOBJECT &o = pk.stObject;
            add(out, "pack %u type=%u region=%u city=%d mesh=%u member=%d count=%u object=%u end=%u,%u,%u,%u "
                     "end2=%u,%u,%u,%u offset=%u\n",
                k, o.unFileType, o.unRegionIdx, o.lCityIdx, o.unCityMeshID, o.lMemberIdx, o.unMemberCount,
                o.unObjectNo, pk.aunEnd[0], pk.aunEnd[1], pk.aunEnd[2], pk.aunEnd[3], pk.aunEnd2[0], pk.aunEnd2[1],
                pk.aunEnd2[2], pk.aunEnd2[3], pk.unPointOffset);
        }
    }
}

}  // namespace navi::mapdb
