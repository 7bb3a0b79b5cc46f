/*
 * Decodes map packs into a mesh of roads, lines, areas and points whose records, shapes and names
 * are taken from one preallocated block. Header counts are summed into a statistic first, the
 * block is sized from that and divided into arrays, and then each pack is parsed and finished in
 * turn. Parsing reads the sections through a length-checked cursor and leaves stored numbers in
 * pointer fields; finishing turns those into pointers, converts coordinates and widens the mesh
 * rectangle. The mesh's running counts advance only when a pack is finished, so the next pack must
 * not be parsed before that. Names are loaded between the two steps, because parsing drops the old
 * name table and finishing resolves names through the current one.
 */
#include "Engine/data/m2dl_mesh.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Engine/data/dblpub.h"
#include "Engine/data/dblpub_value.h"
#include "Engine/data/roadcodes.h"

/* The POI dictionary's text lookup (a service of the POI module). */
extern "C" int32_t poil_GetTextByIndex(int32_t language, const uint16_t *indexes, int32_t count, GCHAR *text,
                                       int32_t max);

namespace {

// Fields of w7 (bit positions of the 2-bit width codes).
constexpr uint32_t kWidthPointName = 0;
constexpr uint32_t kWidthAreaName = 2;
constexpr uint32_t kWidthLineName = 4;
constexpr uint32_t kWidthPointSecond = 6;
constexpr uint32_t kWidthPointCategory = 8;
constexpr uint32_t kWidthRoadOffsets = 10;
constexpr uint32_t kWidthLabelNumber = 12;
constexpr uint32_t kWidthRoadName = 14;
constexpr uint32_t kWidthPropTrailing = 16;
constexpr uint32_t kWidthPoiIds = 18;
constexpr uint32_t kWidthLabelRoads = 20;

// Pack header words.
constexpr int kRoadNameBase = 8;
constexpr int kLineNameBase = 9;
// The name bases count from 1: a record's stored number is added to its base, and nameAt then
// subtracts 1 to reach the table entry.
constexpr int kPointNameBase = 11;
constexpr int kSecondBase = 12;
// The words from here to kAnchors are totals that the statistic adds up. The record counts also
// drive the parse loops, while the point and anchor totals serve only to size the block.
constexpr int kRoadCount = 13;
constexpr int kLineCount = 14;
constexpr int kAreaCount = 15;
constexpr int kPointCount = 16;
constexpr int kLabelCount = 17;
constexpr int kRoadPoints = 18;
constexpr int kLinePoints = 19;
constexpr int kAnchors = 20;

// Start value of a mesh rectangle (empty).
constexpr int32_t kEmptyLeft = 1800000000;
// Left starts above right and top below bottom, so the first rectangle within these limits
// replaces all four sides in widen. Top is the larger y.
constexpr int32_t kEmptyTop = -900000000;
constexpr int32_t kEmptyRight = -1800000000;
constexpr int32_t kEmptyBottom = 900000000;

// Largest mesh block (a bound against absurd counts in a pack header).
constexpr uint64_t kMaxBlock = 64ull * 1024ull * 1024ull;

// A length-checked little-endian cursor over section bytes.
struct Cursor {
    const uint8_t *p = nullptr;
    uint32_t left = 0;
    // Goes false at the first read that does not fit and stays false. Later reads then give 0
    // without moving, which lets a parser read several fields in a row and test ok once before it
    // uses them.
    bool ok = true;

    // Returns a pointer into the section itself, not a copy, so the section bytes must outlive its
    // use. A take that does not fit leaves p and left as they were.
    const uint8_t *take(uint32_t n)
    {
        if (!ok || n > left) {
            ok = false;
            return nullptr;
        }
        const uint8_t *q = p;
        p += n;
        left -= n;
        return q;
    }
    // Skips a table of count entries of width bytes; a table longer than the
    // bytes left (its size counted in 64 bits) stops the cursor.
    void skipTable(uint32_t count, uint32_t width)
    {
        // In 32 bits, 0x40000001 entries of 4 bytes would come out as 4 bytes and pass the length
        // test.
        const uint64_t n = static_cast<uint64_t>(count) * width;
        if (!ok || n > left) {
            ok = false;
            return;
        }
        take(static_cast<uint32_t>(n));
    }
    uint32_t u8()
    {
        const uint8_t *q = take(1);
        return q ? q[0] : 0;
    }
    uint32_t u16()
    {
        const uint8_t *q = take(2);
        return q ? static_cast<uint32_t>(q[0] | (q[1] << 8)) : 0;
    }
    uint32_t u32()
    {
        const uint8_t *q = take(4);
        // The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted
        // left by 24 as a signed int would overflow.
        return q ? static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) |
                       (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[3]) << 24)
                 : 0;
    }
    // A field of width code 0 (absent), 1 (u8), 2 (u16) or 3 (32-bit).
    uint32_t value(uint32_t code)
    {
        // Code 0 reads nothing and gives 0 without failing. A caller that adds 1 to mark a field
        // as present therefore gets 1, meaning stored index 0.
        switch (code) {
        case 1:
            return u8();
        case 2:
            return u16();
        case 3:
            return u32();
        default:
            return 0;
        }
    }
};

// Codes 0, 1 and 2 equal their own byte counts; only code 3 differs, standing for 4 bytes.
uint32_t widthBytes(uint32_t code) { return code == 3 ? 4u : code; }

// The 32-bit line header in the installed order (see M2DL_ORDER_ONLINE).
uint32_t lineHeader(Cursor &c, uint32_t order)
{
    if (order != M2DL_ORDER_ONLINE) {
        return c.u32();
    }
    // The online order is neither little- nor big-endian: the bytes 12 34 56 78 give 0x12567834,
    // where the installed order gives 0x78563412. Once reordered, the header bits can be tested
    // the same way for both.
    const uint8_t *q = c.take(4);
    return q ? (static_cast<uint32_t>(q[0]) << 24) | q[1] | (static_cast<uint32_t>(q[2]) << 16) |
                   (static_cast<uint32_t>(q[3]) << 8)
             : 0;
}

// The 32-bit area header in the installed order.
uint32_t areaHeader(Cursor &c, uint32_t order)
{
    const uint32_t v = c.u32();
    if (order != M2DL_ORDER_ONLINE) {
        return v;
    }
    // Only the two low bytes are swapped, so 0x00051234 becomes 0x00053412 and the point count in
    // the upper half stays in place.
    return (v & 0xFFFF0000u) | ((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu);
}

// A result of 0 means that the format keeps no points. Callers must test for it before they
// allocate or step through points. The mask drops flag bits such as the absolute mark.
uint32_t pointSizeOf(int32_t format)
{
    switch (format & 0xF) {
    case M2DL_FORMAT_MAP:
        return sizeof(tagGPOINT);
    case M2DL_FORMAT_WORLD:
        return 2 * sizeof(int32_t);
    case M2DL_FORMAT_STANDARD:
        return 2 * sizeof(uint16_t);
    default:
        return 0;
    }
}

// The standard format keeps just the low 16 bits of x and y, so only grid values fit there. A
// format without points writes nothing.
void putPoint(void *points, int32_t format, uint32_t i, int32_t x, int32_t y)
{
    switch (format & 0xF) {
    case M2DL_FORMAT_MAP: {
        tagGPOINT *p = static_cast<tagGPOINT *>(points) + i;
        p->x = x;
        p->y = y;
        p->z = 0;
        break;
    }
    case M2DL_FORMAT_WORLD: {
        int32_t *p = static_cast<int32_t *>(points) + 2 * i;
        p[0] = x;
        p[1] = y;
        break;
    }
    case M2DL_FORMAT_STANDARD: {
        uint16_t *p = static_cast<uint16_t *>(points) + 2 * i;
        p[0] = static_cast<uint16_t>(x);
        p[1] = static_cast<uint16_t>(y);
        break;
    }
    default:
        break;
    }
}

// Standard coordinates are read as unsigned, so a stored 50000 comes back as 50000 and not as a
// negative number.
void getPoint(const void *points, int32_t format, uint32_t i, int32_t &x, int32_t &y)
{
    switch (format & 0xF) {
    case M2DL_FORMAT_MAP: {
        const tagGPOINT *p = static_cast<const tagGPOINT *>(points) + i;
        x = p->x;
        y = p->y;
        break;
    }
    case M2DL_FORMAT_WORLD: {
        const int32_t *p = static_cast<const int32_t *>(points) + 2 * i;
        x = p[0];
        y = p[1];
        break;
    }
    case M2DL_FORMAT_STANDARD: {
        const uint16_t *p = static_cast<const uint16_t *>(points) + 2 * i;
        x = p[0];
        y = p[1];
        break;
    }
    default:
        x = y = 0;
        break;
    }
}

// Takes a piece of the mesh block. A size of 0 gives null just as a refused size does, so callers
// that may have nothing to store test their count first. Rounding up makes a 10-byte piece take 16
// bytes.
void *takeOut(tagDBDATABUF *out, uint64_t size)
{
    if (size == 0 || size > 0x7FFFFFF0u) {
        return nullptr;
    }
    // Records hold pointers: every piece keeps the block's 8-byte alignment.
    return dblpub_GetDataPr(out, static_cast<uint32_t>((size + 7u) & ~7ull), 1);
}

// Stored index + 1 kept in a pointer field while a pack is decoded.
template <typename T>
T *storeIndex(uint32_t storedPlusOne)
{
    // The result is a number in a pointer's clothing and must not be dereferenced. Number 0
    // becomes null, which is why indexes are stored plus one: index 0 stays distinct from no
    // index.
    return reinterpret_cast<T *>(static_cast<uintptr_t>(storedPlusOne));
}
template <typename T>
uint32_t loadIndex(T *field)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(field));
}

// Decodes a stored shape (codes 0, 1 and 3 standard, 2 absolute) into points
// of format (null: skip the bytes). Areas are closed by a copy of the first.
bool decodeShape(Cursor &c, uint32_t count, uint32_t delta, bool area, void *points, int32_t format)
{
    if (count == 0) {
        return true;
    }
    if (delta == 2) {
        // Point counts come from 16-bit fields, so the product is at most 65535 * 8 = 524280 and
        // cannot overflow.
        const uint8_t *q = c.take(count * 8u);
        if (!q) {
            return false;
        }
        if (points) {
            for (uint32_t i = 0; i < count; ++i, q += 8) {
                const int32_t x = static_cast<int32_t>(q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<uint32_t>(q[3]) << 24));
                const int32_t y = static_cast<int32_t>(q[4] | (q[5] << 8) | (q[6] << 16) | (static_cast<uint32_t>(q[7]) << 24));
                putPoint(points, format, i, x, y);
            }
        }
        return true;
    }
    // Relative shapes store the first point, then for lines the last point, and after that the
    // steps for the points in between. The cursor has to follow this order even when no points are
    // kept, or the fields behind the shape would be misread.
    const uint32_t fx = c.u16();
    const uint32_t fy = c.u16();
    if (!c.ok) {
        return false;
    }
    if (points) {
        putPoint(points, format, 0, static_cast<int32_t>(fx), static_cast<int32_t>(fy));
    }
    if (count == 1) {
        return true;
    }
    // An area's last point repeats its first and takes no bytes in the section.
    uint32_t lx = fx;
    uint32_t ly = fy;
    if (!area) {
        lx = c.u16();
        ly = c.u16();
        if (!c.ok) {
            return false;
        }
    }
    if (points) {
        putPoint(points, format, count - 1, static_cast<int32_t>(lx), static_cast<int32_t>(ly));
    }
    if (count == 2 || delta == 3) {
        return true;
    }
    // Code 0 stores a step as two signed bytes in units of 2, the other remaining code as two
    // signed 16-bit values. The count is at least 3 here, so count - 2 cannot wrap.
    const uint32_t each = delta == 0 ? 2u : 4u;
    const uint8_t *d = c.take((count - 2) * each);
    if (!d) {
        return false;
    }
    if (points) {
        uint32_t x = fx;
        uint32_t y = fy;
        if ((format & 0xF) == M2DL_FORMAT_MAP) {
            // The common case, written out for speed.
            tagGPOINT *p = static_cast<tagGPOINT *>(points);
            // The loop stops before count - 1 because the last slot has already been written from
            // the stored end point.
            for (uint32_t i = 1; i + 1 < count; ++i, d += each) {
                if (delta == 0) {
                    // Steps add up from the previous point, modulo 65536. A byte of 0xFF is -1 and
                    // doubles to -2, so x = 100 becomes 98, and x = 1 wraps to 0xFFFF.
                    x = (x + 2u * static_cast<uint32_t>(static_cast<int8_t>(d[0]))) & 0xFFFFu;
                    y = (y + 2u * static_cast<uint32_t>(static_cast<int8_t>(d[1]))) & 0xFFFFu;
                } else {
                    // The bytes 9C FF form 0xFF9C, a step of -100, which takes x from 5000 to
                    // 4900.
                    x = (x + static_cast<uint32_t>(static_cast<int16_t>(d[0] | (d[1] << 8)))) & 0xFFFFu;
                    y = (y + static_cast<uint32_t>(static_cast<int16_t>(d[2] | (d[3] << 8)))) & 0xFFFFu;
                }
                p[i].x = static_cast<int32_t>(x);
                p[i].y = static_cast<int32_t>(y);
                p[i].z = 0;
            }
        } else {
            for (uint32_t i = 1; i + 1 < count; ++i, d += each) {
                if (delta == 0) {
                    x = (x + 2u * static_cast<uint32_t>(static_cast<int8_t>(d[0]))) & 0xFFFFu;
                    y = (y + 2u * static_cast<uint32_t>(static_cast<int8_t>(d[1]))) & 0xFFFFu;
                } else {
                    // The same arithmetic as in the map format above; a change to one branch has
                    // to be made in both, or the decoded shape would depend on the mesh format.
                    x = (x + static_cast<uint32_t>(static_cast<int16_t>(d[0] | (d[1] << 8)))) & 0xFFFFu;
                    y = (y + static_cast<uint32_t>(static_cast<int16_t>(d[2] | (d[3] << 8)))) & 0xFFFFu;
                }
                putPoint(points, format, i, static_cast<int32_t>(x), static_cast<int32_t>(y));
            }
        }
    }
    return true;
}

// Width codes of a line section.
// The shape of a line or an area: count points in format fmt, then one
// nibble per point pair, both taken from out.
bool takeShape(Cursor &c, tagDBDATABUF *out, uint32_t count, uint32_t delta, bool area, int32_t fmt, void *&points,
               uint8_t *&nibbles)
{
    // Both outputs are cleared first, so they stay null for a shape without points, and nibbles
    // also for a single point.
    points = nullptr;
    nibbles = nullptr;
    const uint32_t ps = pointSizeOf(fmt);
    // With a format that keeps no points, points stays null and decodeShape only moves past the
    // bytes. The nibbles are still copied.
    if (count > 0 && ps > 0) {
        points = takeOut(out, static_cast<uint64_t>(count) * ps);
        if (!points) {
            return false;
        }
    }
    if (!decodeShape(c, count, delta, area, points, fmt)) {
        return false;
    }
    // Each byte serves two points, and the last point of an odd count has no nibble: 5 points
    // store 2 bytes, which cover points 0 to 3.
    if (count >= 2) {
        const uint8_t *q = c.take(count / 2);
        nibbles = q ? static_cast<uint8_t *>(takeOut(out, count / 2)) : nullptr;
        if (!nibbles) {
            return false;
        }
        std::memcpy(nibbles, q, count / 2);
    }
    return true;
}

// These are codes from w7, not byte counts. Roads and lines have separate name codes but share the
// label code.
struct LineWidths {
    uint32_t name;
    uint32_t label;
};

// One line record. lanes1/lanes2 receive the lane strings
// when given (zero-terminated, at most 129 bytes each).
bool DBM2DL_ParseLine(Cursor &c, tagGMESHLINE *line, tagDBDATABUF *out, int32_t format, const LineWidths &w,
               uint8_t *lanes1, uint8_t *lanes2, uint32_t order)
{
    // The stored order is header, count, shape, nibbles, lane strings, name, label and value. The
    // record is filled in only after the last read has succeeded, so a short record leaves it
    // untouched, though space may already have been taken from out.
    const uint32_t hdr = lineHeader(c, order);
    const uint32_t count = c.u16();
    if (!c.ok) {
        return false;
    }
    const uint32_t delta = (hdr >> 20) & 3u;
    int32_t fmt = format & 0xF;
    uint8_t formatByte = static_cast<uint8_t>(fmt);
    if (delta == 2) {
        // Absolute shapes hold 32-bit coordinates, which the 16-bit standard format cannot carry,
        // so they move to the world format, and to the map format when the mesh keeps no points. A
        // line's format can thus differ from its mesh's, and readers must go by ucFormat.
        fmt = fmt == M2DL_FORMAT_STANDARD ? M2DL_FORMAT_WORLD : (fmt == M2DL_FORMAT_NONE ? M2DL_FORMAT_MAP : fmt);
        // The absolute mark tells finishPoints that these points are map coordinates already and
        // must not be converted; it is removed there.
        formatByte = static_cast<uint8_t>(fmt | M2DL_FORMAT_ABSOLUTE);
    }
    void *points = nullptr;
    uint8_t *nibbles = nullptr;
    if (!takeShape(c, out, count, delta, false, fmt, points, nibbles)) {
        return false;
    }
    if (hdr & navi::roadcodes::kHdrLanesBit) {
        uint8_t *bufs[2] = {lanes1, lanes2};
        const int strings = navi::roadcodes::hasSecondLaneString(hdr) ? 2 : 1;
        for (int s = 0; s < strings; ++s) {
            const uint32_t n = c.u8();
            const uint8_t *q = c.take(n);
            if (!q) {
                return false;
            }
            if (bufs[s]) {
                // A string that is too long is cut to leave room for the zero. The cursor has
                // already moved past all n bytes, so the name that follows is still read from the
                // right place.
                const uint32_t kept = n < M2DL_LANE_STRING - 1 ? n : M2DL_LANE_STRING - 1;
                std::memcpy(bufs[s], q, kept);
                bufs[s][kept] = 0;
            }
        }
    }
    uint32_t name = 0;
    uint32_t label = 0;
    // The header says whether the field exists, while the width code says how many bytes it takes.
    if (hdr & (1u << 22)) {
        name = c.value(w.name) + 1;
    }
    if (hdr & (1u << 18)) {
        label = c.value(w.label) + 1;
    }
    const uint32_t valueCode = (hdr >> 16) & 3u;
    uint32_t value = c.value(valueCode);
    if (!c.ok) {
        return false;
    }
    // A one-byte value is packed: its low five bits stay and its top three move up to bits 9 to
    // 11. For example, 0xA7 gives 0x07 | 0xA00 = 0xA07. Wider values are stored as they are.
    if (valueCode == 1) {
        value = (value & 0x1Fu) | ((value << 4) & 0xE00u);
    }
    line->pucNibbles = nibbles;
    line->pPoints = points;
    line->usValue = static_cast<uint16_t>(value);
    line->ucFlags = navi::roadcodes::flagsOfHeader(hdr);
    line->ucKind = navi::roadcodes::kindOfHeader(hdr);
    line->ucFormat = formatByte;
    line->ucClass = navi::roadcodes::classOfHeader(hdr);
    line->usCount = static_cast<uint16_t>(count);
    // Name and label hold numbers plus one until DBM2DL_ReSetLines replaces them with pointers.
    line->pszName = storeIndex<const GCHAR>(name);
    line->pstLabel = storeIndex<tagGMESHLABEL>(label);
    return true;
}

// Appends n records from array[base] on. The number in decoded becomes the pack's count, so
// finishing touches just the records that were read completely, even when the section breaks off
// early.
bool parseLines(tagGMESHREADER *r, Cursor &c, tagGMESHLINE *array, uint32_t base, uint32_t capacity, uint32_t n,
                const LineWidths &w, uint32_t &decoded)
{
    decoded = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The capacity comes from the summed statistic, not from this header. The test keeps a
        // pack whose count exceeds what was reserved from writing past the array.
        if (base + i >= capacity) {
            return false;
        }
        if (!DBM2DL_ParseLine(c, &array[base + i], &r->stOut, r->lFormat, w, nullptr, nullptr,
                              r->stOptions.unByteOrder)) {
            std::memset(&array[base + i], 0, sizeof(tagGMESHLINE));
            return false;
        }
        ++decoded;
    }
    return true;
}

bool DBM2DL_ParseArea(Cursor &c, tagGMESHAREA *area, tagDBDATABUF *out, int32_t format, uint32_t nameCode,
                      uint32_t order)
{
    // Bits 0 to 7 are the kind, bit 9 the step width, bit 10 a name, bits 11 to 14 the value, bit
    // 15 the flag and the upper half the point count. For example, 0x00052A1C means 5 points, kind
    // 0x1C, 16-bit steps, no name, value 5 and flag 0.
    const uint32_t hdr = areaHeader(c, order);
    if (!c.ok) {
        return false;
    }
    const uint32_t count = hdr >> 16;
    // With a single bit the code is 0 or 1, so areas are always relative to the grid and take no
    // absolute mark.
    const uint32_t delta = (hdr >> 9) & 1u;
    void *points = nullptr;
    uint8_t *nibbles = nullptr;
    if (!takeShape(c, out, count, delta, true, format, points, nibbles)) {
        return false;
    }
    // The number is read and dropped because the next area record starts right behind it.
    if (hdr & (1u << 10)) {
        c.value(nameCode);  // areas carry no name
    }
    if (!c.ok) {
        return false;
    }
    area->pucNibbles = nibbles;
    area->pPoints = points;
    area->ucKind = static_cast<uint8_t>(hdr & 0xFFu);
    area->ucValue = static_cast<uint8_t>((hdr >> 11) & 0xFu);
    area->ucFlag = static_cast<uint8_t>((hdr >> 15) & 1u);
    area->ucFormat = static_cast<uint8_t>(format & 0xF);
    area->unCount = count;
    return true;
}

bool DBM2DL_ParsePoint(Cursor &c, tagGMESHPOINT *point, uint32_t w7)
{
    const uint32_t x = c.u16();
    const uint32_t y = c.u16();
    // Bits 0 and 1 announce the optional second index and name. Bit 2 and bits 3 to 7 are used
    // later by DBM2DL_FinishPack, which is why the whole byte is kept in the record.
    const uint32_t flag = c.u8();
    const uint32_t category = c.value(DBM2DL_GetSaveFlg(w7, kWidthPointCategory));
    uint32_t second = 0;
    uint32_t name = 0;
    if (flag & 1u) {
        second = c.value(DBM2DL_GetSaveFlg(w7, kWidthPointSecond)) + 1;
    }
    if (flag & 2u) {
        name = c.value(DBM2DL_GetSaveFlg(w7, kWidthPointName)) + 1;
    }
    if (!c.ok) {
        return false;
    }
    point->x = static_cast<int32_t>(x);
    point->y = static_cast<int32_t>(y);
    point->z = 0;
    // Kept raw until the pack is finished: category, flag and second index.
    point->unType = category;
    // A temporary use of the field: DBM2DL_FinishPack replaces the flag with the scale mask.
    point->usMask = static_cast<uint16_t>(flag);
    point->usSecond = static_cast<uint16_t>(second);
    point->pszName = storeIndex<const GCHAR>(name);
    return true;
}

bool DBM2DL_ParseLable(Cursor &c, tagGMESHLABEL *label, tagDBDATABUF *out, int32_t format, uint32_t refCode)
{
    const uint32_t flag = c.u8();
    // Road numbers are relative to the pack here and become mesh indexes in finishLabel; -1 stands
    // for no road and is left alone there.
    label->lRoad1 = (flag & 1u) ? static_cast<int32_t>(c.value(refCode)) : -1;
    label->lRoad2 = (flag & 2u) ? static_cast<int32_t>(c.value(refCode)) : -1;
    uint32_t n = 0;
    if (flag & 4u) {
        n = c.u8();
    }
    if (!c.ok) {
        return false;
    }
    label->usCount = static_cast<uint16_t>(n);
    if (n == 0) {
        return true;
    }
    // When the mesh keeps no points, the anchors still get slots in the map format. finishLabel
    // makes the same choice, and the two must agree or the slots would be read at the wrong
    // distance from each other.
    const uint32_t ps = pointSizeOf(format) != 0 ? pointSizeOf(format) : sizeof(tagGPOINT);
    label->pucAnchors = static_cast<uint8_t *>(takeOut(out, n));
    label->punSegments = static_cast<uint32_t *>(takeOut(out, 4ull * n));
    label->pPoints = takeOut(out, static_cast<uint64_t>(ps) * n);
    if (!label->pucAnchors || !label->punSegments || !label->pPoints) {
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t af = c.u8();
        const uint32_t seg = c.u16();
        uint32_t dist = 0;
        if (af & 0x80u) {
            dist = c.u16();
        }
        if (!c.ok) {
            return false;
        }
        label->pucAnchors[i] = static_cast<uint8_t>(af & 0x0Fu);
        // Bit 31 remembers that the anchor lies along the segment and not at its start. An anchor
        // byte of 0x83 with segment 12 and distance 40 gives anchor 3 and segment word 0x8000000C.
        label->punSegments[i] = seg | ((af & 0x80u) ? 0x80000000u : 0u);
        const uint16_t d16 = static_cast<uint16_t>(dist);
        // Until the road's points are known, the slot holds the distance in its first two bytes.
        // Even the smallest slot has 4 bytes, so the value fits in any format.
        std::memcpy(static_cast<uint8_t *>(label->pPoints) + static_cast<size_t>(i) * ps, &d16, sizeof(d16));
    }
    return true;
}

// Reads the T lists of one area: first T presence words, then a header and the indexes for each
// list that is present.
bool DBM2DL_ParseTriangle(Cursor &c, tagGMESHTRIANGLES *lists, uint32_t T, tagDBDATABUF *out)
{
    // The array has a fixed size, so T must not exceed M2DL_MAX_TRIANGLE_LISTS.
    // DBM2DL_ParsePackMapData checks this before it calls.
    uint32_t presence[M2DL_MAX_TRIANGLE_LISTS];
    for (uint32_t t = 0; t < T; ++t) {
        presence[t] = c.u32();
    }
    if (!c.ok) {
        return false;
    }
    for (uint32_t t = 0; t < T; ++t) {
        if (presence[t] < 1) {
            continue;
        }
        // Bit 0 selects 16-bit indexes and the upper half counts triangles: 0x000A0001 is 10
        // triangles of three 2-byte indexes, 60 bytes in all.
        const uint32_t head = c.u32();
        if (!c.ok) {
            return false;
        }
        const uint32_t width = head & 1u;
        const uint32_t count = head >> 16;
        lists[t].usWidth = static_cast<uint16_t>(width);
        lists[t].usCount = static_cast<uint16_t>(count);
        if (count == 0) {
            continue;
        }
        const uint32_t bytes = count * 3u * (width ? 2u : 1u);
        const uint8_t *q = c.take(bytes);
        void *indexes = q ? takeOut(out, bytes) : nullptr;
        if (!indexes) {
            // The count is taken back so that the list does not announce triangles without having
            // indexes.
            lists[t].usCount = 0;
            return false;
        }
        std::memcpy(indexes, q, bytes);
        lists[t].pIndexes = indexes;
    }
    return true;
}

tagDBLAYERGRID gridOf(const tagGMESHGRID &g)
{
    tagDBLAYERGRID grid{};
    grid.lOriginX = g.lOriginX;
    grid.lOriginY = g.lOriginY;
    grid.lUnitX = g.lUnitX;
    grid.lUnitY = g.lUnitY;
    return grid;
}

// Y grows upward in map coordinates, so top takes the larger value and bottom the smaller.
void widen(tagGRECT &rect, const tagGRECT &by)
{
    if (by.left < rect.left) rect.left = by.left;
    if (by.right > rect.right) rect.right = by.right;
    if (by.top > rect.top) rect.top = by.top;
    if (by.bottom < rect.bottom) rect.bottom = by.bottom;
}

// Points to map coordinates by format and their rectangle (ReSetLine 1).
void finishPoints(void *points, uint8_t &formatByte, uint32_t count, const tagDBLAYERGRID &grid, tagGRECT &rect)
{
    if (!points || count == 0) {
        return;
    }
    const int32_t fmt = formatByte & 0xF;
    if (fmt == M2DL_FORMAT_MAP) {
        // The loader's format: each point converted (unless the shape is
        // stored absolute) and bounded in one pass.
        tagGPOINT *p = static_cast<tagGPOINT *>(points);
        const bool convert = (formatByte & M2DL_FORMAT_ABSOLUTE) == 0;
        // Removing the mark leaves the plain format in the byte. For that reason a shape may pass
        // through here only once: a second call would take finished map coordinates for 16-bit
        // grid values and convert them again.
        formatByte = static_cast<uint8_t>(fmt);
        const int64_t ox = grid.lOriginX;
        const int64_t oy = grid.lOriginY;
        const int64_t ux = grid.lUnitX;
        const int64_t uy = grid.lUnitY;
        int32_t left = INT32_MAX;
        int32_t right = INT32_MIN;
        int32_t top = INT32_MIN;
        int32_t bottom = INT32_MAX;
        for (uint32_t i = 0; i < count; ++i) {
            if (convert) {
                // dblpub_StandPointToWor of the stored 16-bit values.
                p[i].x = static_cast<int32_t>(ox + static_cast<int64_t>(static_cast<uint16_t>(p[i].x)) * ux);
                // Stored y runs downward from the origin while map y runs upward, hence the minus:
                // with an origin of 1000000 and a unit of 10, a stored 5 becomes 999950. The
                // 64-bit product avoids an overflow before the final cast.
                p[i].y = static_cast<int32_t>(oy - static_cast<int64_t>(static_cast<uint16_t>(p[i].y)) * uy);
            }
            left = std::min(left, p[i].x);
            right = std::max(right, p[i].x);
            top = std::max(top, p[i].y);
            bottom = std::min(bottom, p[i].y);
        }
        rect = {left, top, right, bottom};
        return;
    }
    if (formatByte & M2DL_FORMAT_ABSOLUTE) {
        formatByte = static_cast<uint8_t>(fmt);
    } else if (fmt == M2DL_FORMAT_WORLD) {
        int32_t *p = static_cast<int32_t *>(points);
        for (uint32_t i = 0; i < count; ++i) {
            // The stored values are passed by value, so the results can overwrite the same two
            // slots.
            dblpub_StandPointToWor(&grid, &p[2 * i], &p[2 * i + 1], static_cast<uint16_t>(p[2 * i]),
                                   static_cast<uint16_t>(p[2 * i + 1]));
        }
    }
    int32_t x = 0;
    int32_t y = 0;
    getPoint(points, fmt, 0, x, y);
    rect = {x, y, x, y};
    for (uint32_t i = 1; i < count; ++i) {
        getPoint(points, fmt, i, x, y);
        if (x < rect.left) rect.left = x;
        if (x > rect.right) rect.right = x;
        if (y > rect.top) rect.top = y;
        if (y < rect.bottom) rect.bottom = y;
    }
    if (fmt == M2DL_FORMAT_STANDARD) {
        tagGRECT m{};
        dblpub_StandPointToWor(&grid, &m.left, &m.top, static_cast<uint16_t>(rect.left), static_cast<uint16_t>(rect.top));
        dblpub_StandPointToWor(&grid, &m.right, &m.bottom, static_cast<uint16_t>(rect.right),
                               static_cast<uint16_t>(rect.bottom));
        rect = m;
    }
}

// Finishes a label for its road (each label once: usReserved marks it).
void finishLabel(tagGMESHLABEL *label, const tagGMESHLINE &road, uint32_t roadBase, int32_t meshFormat,
                 const tagDBLAYERGRID &grid)
{
    // Several lines can refer to one label, and the first to be finished places it. A second pass
    // would take the finished points for distances and add the road base again.
    if (label->usReserved != 0) {
        return;
    }
    label->usReserved = 1;
    const int32_t fmt = road.ucFormat & 0xF;
    // Anchor slots have the mesh's point format (format 1 when it has none).
    const int32_t slotFormat = pointSizeOf(meshFormat) != 0 ? (meshFormat & 0xF) : M2DL_FORMAT_MAP;
    const uint32_t ps = pointSizeOf(slotFormat);
    for (uint32_t i = 0; i < label->usCount && label->pPoints; ++i) {
        const uint32_t seg = label->punSegments[i] & 0x7FFFFFFFu;
        const bool inside = (label->punSegments[i] & 0x80000000u) != 0;
        uint16_t dist = 0;
        uint8_t *slot = static_cast<uint8_t *>(label->pPoints) + static_cast<size_t>(i) * ps;
        // The distance has to be copied out before the slot is cleared, because both use the same
        // bytes.
        std::memcpy(&dist, slot, sizeof(dist));
        std::memset(slot, 0, ps);
        label->punSegments[i] = seg;
        // An anchor on a segment that the road does not have keeps its zeroed slot.
        if (seg >= road.usCount || !road.pPoints) {
            continue;
        }
        int32_t ax = 0;
        int32_t ay = 0;
        getPoint(road.pPoints, fmt, seg, ax, ay);
        const bool standard = fmt == M2DL_FORMAT_STANDARD;
        // A position inside the segment needs the following point as its other end. Without one,
        // the anchor stays at the start of its segment.
        if (inside && seg + 1 < road.usCount && standard == (slotFormat == M2DL_FORMAT_STANDARD)) {
            int32_t bx = 0;
            int32_t by = 0;
            getPoint(road.pPoints, fmt, seg + 1, bx, by);
            if (standard) {
                // Mesh-relative points: measured in map coordinates and
                // brought back to the mesh's grid.
                int16_t o[2] = {};
                // Each grid point travels as one word with x in the low half and y in the high
                // half: x = 5 and y = 3 give 0x00030005.
                dblpub_StandPointOnLine(&grid, static_cast<uint32_t>(ax) | (static_cast<uint32_t>(ay) << 16),
                                        static_cast<uint32_t>(bx) | (static_cast<uint32_t>(by) << 16), o, dist);
                // The result is signed but grid values are not, so it goes back through uint16_t:
                // 50000 arrives as -15536 and becomes 50000 again.
                ax = static_cast<uint16_t>(o[0]);
                ay = static_cast<uint16_t>(o[1]);
            } else {
                const tagGPOINT a{ax, ay, 0};
                const tagGPOINT b{bx, by, 0};
                tagGPOINT o{};
                dblpub_PointOnLine(&a, &b, &o, dist);
                ax = o.x;
                ay = o.y;
            }
        }
        putPoint(slot, slotFormat, 0, ax, ay);
    }
    // Turns a number within the pack into an index into the mesh: road 3 of a pack whose roads
    // start at 200 becomes 203.
    if (label->lRoad1 >= 0) label->lRoad1 += static_cast<int32_t>(roadBase);
    if (label->lRoad2 >= 0) label->lRoad2 += static_cast<int32_t>(roadBase);
}

const GCHAR *nameAt(const tagGMESHREADER *r, uint32_t base, uint32_t storedPlusOne)
{
    if (storedPlusOne == 0 || !r->ppszNames) {
        return nullptr;
    }
    // With base 10 and a stored field of 3, the entry is 12 and the pointer comes from
    // ppszNames[11]. The 64-bit sum cannot wrap, and a base of 0 means that the pack has no such
    // names, so the result is null.
    const uint64_t entry = static_cast<uint64_t>(base) + (storedPlusOne - 1);
    return base >= 1 && entry - 1 < r->unNameCount ? r->ppszNames[entry - 1] : nullptr;
}

// Completes the n lines that were just parsed from base on: points and rectangle first, then the
// label, then the name. It must run once per line, since it overwrites the stored numbers it
// reads.
void DBM2DL_ReSetLines(tagGMESHREADER *r, tagGMESHLINE *lines, uint32_t base, uint32_t n, uint32_t nameBase,
                 const tagDBLAYERGRID &grid)
{
    tagGMESHDATA *m = r->pstMesh;
    for (uint32_t i = 0; i < n; ++i) {
        tagGMESHLINE &l = lines[base + i];
        // The points must be converted before finishLabel runs, because the anchors are measured
        // along them.
        finishPoints(l.pPoints, l.ucFormat, l.usCount, grid, l.stRect);
        // A line without points has no rectangle of its own, and widening by it would spoil the
        // mesh's.
        if (l.pPoints && l.usCount > 0) {
            widen(m->stRect, l.stRect);
        }
        // The stored label number counts from 1; 0 is no label.
        const uint32_t field = loadIndex(l.pstLabel);
        // The field holds the stored number plus one, and the number itself counts from 1: stored
        // number 1 arrives as 2, gives k = 1 and selects pstLabels[0]. A number beyond the decoded
        // labels leaves the line without one.
        const uint32_t k = field != 0 ? field - 1 : 0;
        if (k >= 1 && k <= r->unLabelCount && r->pstLabels) {
            l.pstLabel = &r->pstLabels[k - 1];
            finishLabel(l.pstLabel, l, base, r->lFormat, grid);
        } else {
            l.pstLabel = nullptr;
        }
        l.pszName = nameAt(r, nameBase, loadIndex(l.pszName));
    }
}

}  // namespace

// Extracts one 2-bit code: from 0xE4, bits 0, 2, 4 and 6 give 0, 1, 2 and 3. A bit of 32 or more
// is turned away first, because shifting a 32-bit word that far is undefined.
uint32_t DBM2DL_GetSaveFlg(uint32_t word, uint32_t bit) { return bit < 32 ? (word >> bit) & 3u : 0u; }

// Levels 1 to 4 cover the scales 1-3, 4-6, 7-9 and 10-14 without gaps. Level 2, for instance, has
// s = 12 and m = 9, which gives first 4, last 6 and a mask shift of 9. Any of the outputs may be
// null.
void DBM2DL_GetScaleLevels(uint32_t level, uint8_t *first, uint8_t *last, uint32_t *maskShift)
{
    uint32_t s = 15;
    uint32_t m = 15;
    switch (level) {
    case 1: m = 12; break;
    case 2: s = 12; m = 9; break;
    case 3: s = 9; m = 6; break;
    case 4: s = 6; m = 1; break;
    case 5: s = 1; break;
    default: break;
    }
    if (first) *first = static_cast<uint8_t>(16 - s);
    if (last) *last = static_cast<uint8_t>((15 - m) & 0xFFu);
    if (maskShift) *maskShift = m;
}

// Adds one pack to the totals. Every pack that will be parsed into the mesh has to pass through
// here first, because the array capacities come from these sums.
void DBM2DL_GetMapPackInfoStat(tagGMESHSTAT *stat, const tagM2DPACKHEADER *h)
{
    stat->unPacks += 1;
    stat->unRoads += h->w[kRoadCount];
    stat->unLines += h->w[kLineCount];
    stat->unAreas += h->w[kAreaCount];
    stat->unPoints += h->w[kPointCount];
    stat->unLabels += h->w[kLabelCount];
    stat->unRoadPoints += h->w[kRoadPoints];
    stat->unLinePoints += h->w[kLinePoints];
    stat->unAnchors += h->w[kAnchors];
    // Property records run one per road, but take room only in packs that have that section.
    if (h->aunSection[5] != 0) {
        stat->unProps += h->w[kRoadCount];
    }
    stat->unTriangleBytes += h->aunSection[6];
    uint64_t largest = 0;
    for (uint32_t k = 0; k < 7; ++k) {
        // Each section is counted rounded up to 4 bytes, so one of 5 bytes counts as 8. The sum is
        // kept in 64 bits and cut to the 32-bit maximum below.
        largest += (static_cast<uint64_t>(h->aunSection[k]) + 3u) & ~3ull;
    }
    if (largest > stat->unLargestPack) {
        stat->unLargestPack = largest > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(largest);
    }
}

// Name packs share unLargestPack with map packs, so the field ends up as the largest of both
// kinds.
void DBM2DL_GetNamePackInfoStat(tagGMESHSTAT *stat, uint32_t count, uint32_t units, uint32_t size)
{
    stat->unNames += count;
    stat->unNameUnits += units;
    if (size > stat->unLargestPack) {
        stat->unLargestPack = size;
    }
}

uint32_t DBM2DL_GetMeshBlockSize(const tagGMESHSTAT *s, int32_t format, int32_t withProps)
{
    uint64_t ps = pointSizeOf(format);
    // Standard points take 4 bytes, but an absolute line in such a mesh is kept in the world
    // format at 8 bytes, so every point is counted at 8.
    if (ps == 0 || ps == 4) {
        ps = 8;
    }
    // The number of lists per area is not summed by DBM2DL_GetMapPackInfoStat, so the caller must
    // set it before asking for the size.
    const uint64_t T = s->unTriangleLists;
    uint64_t n = static_cast<uint64_t>(s->unPacks) * sizeof(tagGMESHPACK) + sizeof(tagGMESHPACKHEAD) + 32;
    if (s->unTriangleBytes != 0) {
        // Each list needs its record and up to 8 bytes for rounding its indexes, whether or not
        // the area has that list.
        n += s->unTriangleBytes + static_cast<uint64_t>(s->unAreas) * T * (sizeof(tagGMESHTRIANGLES) + 8) + 8;
    }
    // Each piece is rounded up to 8 bytes: 16 bytes of slack per shape
    // (points and nibbles), 24 per label (three anchor arrays), 8 per name.
    n += static_cast<uint64_t>(s->unRoads) * (sizeof(tagGMESHLINE) + 16);
    // Besides its coordinates, each point costs half a byte for its nibble.
    n += static_cast<uint64_t>(s->unRoadPoints) * ps + s->unRoadPoints / 2 + 8;
    n += static_cast<uint64_t>(s->unLines) * (sizeof(tagGMESHLINE) + 16);
    n += static_cast<uint64_t>(s->unAreas) * (sizeof(tagGMESHAREA) + 16);
    n += static_cast<uint64_t>(s->unLinePoints) * ps + s->unLinePoints / 2 + 8;
    n += static_cast<uint64_t>(s->unLabels) * (sizeof(tagGMESHLABEL) + 24);
    // The 5 bytes are one for the anchor kind and four for the segment word.
    n += static_cast<uint64_t>(s->unAnchors) * (ps + 5);
    n += static_cast<uint64_t>(s->unPoints) * sizeof(tagGMESHPOINT);
    if (withProps) {
        n += static_cast<uint64_t>(s->unProps) * sizeof(tagGMESHROADPROP);
    }
    n += static_cast<uint64_t>(s->unNames) * (sizeof(GCHAR *) + 8) + static_cast<uint64_t>(s->unNameUnits) * 2;
    n += 32ull * s->unPacks;
    n = (n + 7) & ~7ull;
    // A result of 0 means that the mesh would exceed the bound; no block should then be set up.
    return n > kMaxBlock ? 0u : static_cast<uint32_t>(n);
}

// Divides the block into the mesh's arrays and prepares the reader. The mesh's own record counts
// are not reset here, so it must arrive with them at zero: they are the positions where the first
// pack is written.
int32_t DBM2DL_InitMeshBlock(tagGMESHREADER *r, tagGMESHDATA *mesh, void *block, uint32_t size,
                             const tagGMESHSTAT *s, int32_t format, int32_t withProps)
{
    if (!r || !mesh || !block || !s) {
        return GD_ERR_FAILED;
    }
    // This also clears stOptions, so byte order and callbacks must be set after this call.
    std::memset(r, 0, sizeof(*r));
    r->pstMesh = mesh;
    r->lFormat = format;
    dblpub_InitDataBuf(&r->stOut, block, static_cast<int32_t>(size));
    auto take = [&](uint64_t bytes) { return bytes == 0 ? nullptr : takeOut(&r->stOut, bytes); };
    mesh->pBlock = block;
    mesh->unBlockSize = size;
    mesh->pstRoads = static_cast<tagGMESHLINE *>(take(static_cast<uint64_t>(s->unRoads) * sizeof(tagGMESHLINE)));
    mesh->pstAreas = static_cast<tagGMESHAREA *>(take(static_cast<uint64_t>(s->unAreas) * sizeof(tagGMESHAREA)));
    mesh->pstLines = static_cast<tagGMESHLINE *>(take(static_cast<uint64_t>(s->unLines) * sizeof(tagGMESHLINE)));
    mesh->pstPoints = static_cast<tagGMESHPOINT *>(take(static_cast<uint64_t>(s->unPoints) * sizeof(tagGMESHPOINT)));
    mesh->pstPackHead = static_cast<tagGMESHPACKHEAD *>(take(sizeof(tagGMESHPACKHEAD)));
    if (!mesh->pstPackHead) {
        return GD_ERR_FAILED;
    }
    mesh->pstPackHead->pstPacks = static_cast<tagGMESHPACK *>(take(static_cast<uint64_t>(s->unPacks) * sizeof(tagGMESHPACK)));
    // Capacities follow the section order of roads, lines, areas and points, which is not the
    // order in which the arrays are taken above. An array that could not be taken gets capacity 0,
    // and its section is then skipped.
    r->aunCapacity[0] = mesh->pstRoads ? s->unRoads : 0;
    r->aunCapacity[1] = mesh->pstLines ? s->unLines : 0;
    r->aunCapacity[2] = mesh->pstAreas ? s->unAreas : 0;
    r->aunCapacity[3] = mesh->pstPoints ? s->unPoints : 0;
    r->unPackCapacity = mesh->pstPackHead->pstPacks ? s->unPacks : 0;
    if (withProps && s->unProps != 0) {
        r->pstProps = static_cast<tagGMESHROADPROP *>(take(static_cast<uint64_t>(s->unProps) * sizeof(tagGMESHROADPROP)));
        r->unPropCapacity = r->pstProps ? s->unProps : 0;
    }
    r->unTriangleLists = s->unTriangleLists;
    mesh->stRect = {kEmptyLeft, kEmptyTop, kEmptyRight, kEmptyBottom};
    return 0;
}

// Decodes the sections of one pack behind the records already in the mesh. The mesh counts do not
// move here, so a second call without DBM2DL_FinishPack in between would overwrite this pack's
// records.
int32_t DBM2DL_ParsePackMapData(tagGMESHREADER *r, const tagM2DPACKHEADER *h, const tagM2DSECTIONS *sec)
{
    if (!r || !h || !sec || !r->pstMesh) {
        return GD_ERR_FAILED;
    }
    tagGMESHDATA *m = r->pstMesh;
    const uint32_t w7 = h->w[7];
    std::memset(r->aunPackCount, 0, sizeof(r->aunPackCount));
    r->pstLabels = nullptr;
    r->unLabelCount = 0;
    r->pstTriangles = nullptr;
    r->unTriangleCount = 0;
    // Names of an earlier pack must not be used for this one. A name table for this pack can
    // therefore be set up only after this call.
    r->ppszNames = nullptr;
    r->unNameCount = 0;
    // A section that fails does not stop the others. The pack counts cover just the complete
    // records, so the result can report a failure while the good records remain usable.
    bool ok = true;
    // Labels first: the roads and lines refer to them by number, and their
    // array is taken before the shapes so that road points follow it.
    if (sec->aunSize[4] != 0 && h->w[kLabelCount] != 0) {
        Cursor c{sec->apData[4], sec->aunSize[4]};
        const uint32_t n = h->w[kLabelCount];
        r->pstLabels = static_cast<tagGMESHLABEL *>(takeOut(&r->stOut, static_cast<uint64_t>(n) * sizeof(tagGMESHLABEL)));
        if (r->pstLabels) {
            const uint32_t code = DBM2DL_GetSaveFlg(w7, kWidthLabelRoads);
            for (uint32_t i = 0; i < n; ++i) {
                if (!DBM2DL_ParseLable(c, &r->pstLabels[i], &r->stOut, r->lFormat, code)) {
                    ok = false;
                    break;
                }
                // Counted one by one, so that a line cannot be linked to a label that was not
                // fully decoded.
                ++r->unLabelCount;
            }
        } else {
            ok = false;
        }
    }
    if (sec->aunSize[0] != 0 && m->pstRoads) {
        Cursor c{sec->apData[0], sec->aunSize[0]};
        // The section opens with one record offset per road. The records are read in sequence, so
        // the table is stepped over: 100 roads with 2-byte offsets take 200 bytes.
        c.skipTable(h->w[kRoadCount], widthBytes(DBM2DL_GetSaveFlg(w7, kWidthRoadOffsets)));
        // The call stands before && ok on purpose: the other way round, an earlier failure would
        // keep the roads from being read at all.
        ok = parseLines(r, c, m->pstRoads, m->unRoadCount, r->aunCapacity[0], h->w[kRoadCount],
                        {DBM2DL_GetSaveFlg(w7, kWidthRoadName), DBM2DL_GetSaveFlg(w7, kWidthLabelNumber)},
                        r->aunPackCount[0]) && ok;
    }
    if (sec->aunSize[1] != 0 && m->pstLines) {
        Cursor c{sec->apData[1], sec->aunSize[1]};
        ok = parseLines(r, c, m->pstLines, m->unLineCount, r->aunCapacity[1], h->w[kLineCount],
                        {DBM2DL_GetSaveFlg(w7, kWidthLineName), DBM2DL_GetSaveFlg(w7, kWidthLabelNumber)},
                        r->aunPackCount[1]) && ok;
    }
    if (sec->aunSize[2] != 0 && m->pstAreas) {
        Cursor c{sec->apData[2], sec->aunSize[2]};
        const uint32_t code = DBM2DL_GetSaveFlg(w7, kWidthAreaName);
        for (uint32_t i = 0; i < h->w[kAreaCount]; ++i) {
            const uint32_t at = m->unAreaCount + i;
            // The capacity test comes first, so the record's address is not formed or written when
            // the array is full.
            if (at >= r->aunCapacity[2] || !DBM2DL_ParseArea(c, &m->pstAreas[at], &r->stOut, r->lFormat, code,
                                                                 r->stOptions.unByteOrder)) {
                if (at < r->aunCapacity[2]) std::memset(&m->pstAreas[at], 0, sizeof(tagGMESHAREA));
                ok = false;
                break;
            }
            ++r->aunPackCount[2];
        }
    }
    if (sec->aunSize[3] != 0 && m->pstPoints) {
        Cursor c{sec->apData[3], sec->aunSize[3]};
        // One POI id per point precedes the point records and is not needed here.
        c.skipTable(h->w[kPointCount], widthBytes(DBM2DL_GetSaveFlg(w7, kWidthPoiIds)));
        for (uint32_t i = 0; i < h->w[kPointCount]; ++i) {
            const uint32_t at = m->unPointCount + i;
            if (at >= r->aunCapacity[3] || !DBM2DL_ParsePoint(c, &m->pstPoints[at], w7)) {
                if (at < r->aunCapacity[3]) std::memset(&m->pstPoints[at], 0, sizeof(tagGMESHPOINT));
                ok = false;
                break;
            }
            ++r->aunPackCount[3];
        }
    }
    if (sec->aunSize[5] != 0 && r->pstProps) {
        const uint32_t size = h->unPropSize;
        const uint32_t code = DBM2DL_GetSaveFlg(w7, kWidthPropTrailing);
        for (uint32_t i = 0; i < h->w[kRoadCount]; ++i) {
            // Property records have a fixed size, so road i starts at i * size. The 64-bit offset
            // keeps a large size from wrapping past the section check.
            const uint64_t off = static_cast<uint64_t>(i) * size;
            const uint32_t at = r->unPropCount + i;
            if (at >= r->unPropCapacity || off + size > sec->aunSize[5]) {
                ok = false;
                break;
            }
            // A property record that cannot be read is cleared by the callee and does not make the
            // pack fail.
            DBM2DL_ParseRoadProdOrder(&r->pstProps[at], sec->apData[5] + off, size, code, r->stOptions.unByteOrder);
        }
    }
    if (sec->aunSize[6] != 0 && r->unTriangleLists != 0 && h->w[kAreaCount] != 0) {
        const uint32_t T = r->unTriangleLists;
        const uint64_t n = static_cast<uint64_t>(T) * h->w[kAreaCount];
        // This limit protects the fixed presence array in DBM2DL_ParseTriangle.
        if (T > M2DL_MAX_TRIANGLE_LISTS) {
            ok = false;
        } else {
            r->pstTriangles = static_cast<tagGMESHTRIANGLES *>(takeOut(&r->stOut, n * sizeof(tagGMESHTRIANGLES)));
            if (r->pstTriangles) {
                r->unTriangleCount = static_cast<uint32_t>(n);
                Cursor c{sec->apData[6], sec->aunSize[6]};
                for (uint32_t i = 0; i < h->w[kAreaCount]; ++i) {
                    // Lists are laid out by area: those of area i occupy the T entries from i * T
                    // on, and DBM2DL_FinishPack relies on this to link them.
                    if (!DBM2DL_ParseTriangle(c, &r->pstTriangles[static_cast<size_t>(i) * T], T, &r->stOut)) {
                        ok = false;
                        break;
                    }
                }
            } else {
                ok = false;
            }
        }
    }
    return ok ? 0 : GD_ERR_FAILED;
}

// Decodes a single road (section 0) or line (section 1) and returns the bytes it used, or 0 on
// failure. Nothing is finished here: relative points are still grid values, and pszName and
// pstLabel hold numbers plus one, so they must not be followed as pointers.
uint32_t DBM2DL_ParseLineRecord(const tagGMESHOPTIONS *options, const uint8_t *record, uint32_t length, uint32_t w7,
                                int32_t section, int32_t format, tagDBDATABUF *out, tagGMESHLINE *line,
                                uint8_t *lanes1, uint8_t *lanes2)
{
    if (!record || !out || !line || (section != 0 && section != 1)) {
        return 0;
    }
    Cursor c{record, length};
    const LineWidths w{DBM2DL_GetSaveFlg(w7, section == 0 ? kWidthRoadName : kWidthLineName),
                       DBM2DL_GetSaveFlg(w7, kWidthLabelNumber)};
    const uint32_t order = options ? options->unByteOrder : M2DL_ORDER_INSTALLED;
    if (!DBM2DL_ParseLine(c, line, out, format, w, lanes1, lanes2, order)) {
        return 0;
    }
    return length - c.left;
}

// The counterpart for one area, again returning the bytes used or 0. The points are left as
// stored, without conversion or rectangle.
uint32_t DBM2DL_ParseAreaRecord(const tagGMESHOPTIONS *options, const uint8_t *record, uint32_t length, uint32_t w7,
                                int32_t format, tagDBDATABUF *out, tagGMESHAREA *area)
{
    if (!record || !out || !area) {
        return 0;
    }
    Cursor c{record, length};
    const uint32_t order = options ? options->unByteOrder : M2DL_ORDER_INSTALLED;
    if (!DBM2DL_ParseArea(c, area, out, format, DBM2DL_GetSaveFlg(w7, kWidthAreaName), order)) {
        return 0;
    }
    return length - c.left;
}

int32_t DBM2DL_ParseNameWith(GCHAR *text, const uint8_t *record, uint32_t length, int32_t language,
                             M2DL_GETTEXT getText)
{
    // The upper bound keeps the indexes within the array below. Text is set to an empty string
    // even on failure, so the caller can use it either way.
    if (!text || !record || length < 2 || length > M2DL_MAX_NAME_RECORD) {
        if (text) text[0] = 0;
        return 0;
    }
    uint16_t indexes[M2DL_MAX_NAME_RECORD / 2];
    // An odd last byte is ignored: a record of 5 bytes holds 2 indexes.
    const uint32_t n = length / 2;
    for (uint32_t i = 0; i < n; ++i) {
        indexes[i] = static_cast<uint16_t>(record[2 * i] | (record[2 * i + 1] << 8));
    }
    const M2DL_GETTEXT lookup = getText ? getText : poil_GetTextByIndex;
    int32_t units = lookup(language, indexes, static_cast<int32_t>(n), text, M2DL_MAX_NAME_UNITS);
    if (units < 0) units = 0;
    // Leaves one unit for the terminating zero, whatever count the lookup returns.
    if (units > M2DL_MAX_NAME_UNITS - 1) units = M2DL_MAX_NAME_UNITS - 1;
    text[units] = 0;
    // The length is in bytes and leaves out the terminator, so callers add 2 when they copy the
    // text.
    return units * 2;
}

int32_t DBM2DL_ParseName(GCHAR *text, const uint8_t *record, uint32_t length, int32_t language)
{
    return DBM2DL_ParseNameWith(text, record, length, language, nullptr);
}

// Takes a table for count names from the mesh block. It is separate from the parsing so that one
// table can be filled from several name packs, each starting at its own first entry.
int32_t DBM2DL_NewNameTable(tagGMESHREADER *r, uint32_t count)
{
    if (!r || count == 0) {
        return GD_ERR_FAILED;
    }
    r->ppszNames = static_cast<const GCHAR **>(takeOut(&r->stOut, static_cast<uint64_t>(count) * sizeof(GCHAR *)));
    r->unNameCount = r->ppszNames ? count : 0;
    return r->ppszNames ? 0 : GD_ERR_FAILED;
}

int32_t DBM2DL_ParseNamesAt(tagGMESHREADER *r, const uint8_t *pack, uint32_t size, int32_t language, uint32_t first)
{
    if (!r || !pack || size < 8 || !r->ppszNames) {
        return GD_ERR_FAILED;
    }
    Cursor c{pack, size};
    const uint32_t count = c.u32();
    const uint32_t units = c.u32();
    // The free entries are compared by subtraction, after first has been checked, because first +
    // count could wrap around.
    if (count == 0 || static_cast<uint64_t>(count) * 4 > c.left || first > r->unNameCount ||
        count > r->unNameCount - first) {
        return GD_ERR_FAILED;
    }
    // The budget ties the space used to the unit count announced in the pack, which is also what
    // the block size is based on. Each name costs its bytes plus 2, so one of 5 units takes 12.
    uint64_t budget = 2ull * units + 4;
    bool ok = true;
    GCHAR text[M2DL_MAX_NAME_UNITS];
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets count from the start of the pack, and a name ends where the next one begins. For
        // the last name only the first 4 bytes of this window are read, since its end is the pack
        // size.
        Cursor at{pack + 8 + 4ull * i, 8};
        const uint32_t start = at.u32();
        uint32_t end = i + 1 < count ? at.u32() : size;
        if (start > end || end > size) {
            ok = false;
            // A bad name is skipped without ending the loop, so the remaining names still load,
            // and the failure is reported at the end.
            continue;
        }
        const int32_t bytes =
            DBM2DL_ParseNameWith(text, pack + start, end - start, language, r->stOptions.pfnGetText);
        if (bytes <= 0 || static_cast<uint64_t>(bytes) + 2 > budget) {
            ok = false;
            continue;
        }
        GCHAR *stored = static_cast<GCHAR *>(takeOut(&r->stOut, static_cast<uint64_t>(bytes) + 2));
        if (!stored) {
            ok = false;
            continue;
        }
        budget -= static_cast<uint64_t>(bytes) + 2;
        std::memcpy(stored, text, static_cast<size_t>(bytes) + 2);
        r->ppszNames[first + i] = stored;
    }
    return ok ? 0 : GD_ERR_FAILED;
}

// Loads a single name pack into a table of its own, which replaces any table the reader had.
int32_t DBM2DL_ParsePackName(tagGMESHREADER *r, const uint8_t *pack, uint32_t size, int32_t language)
{
    if (!r || !pack || size < 8) {
        return GD_ERR_FAILED;
    }
    Cursor c{pack, size};
    const uint32_t count = c.u32();
    // The 4 bytes taken off are the unit count, which has not been read yet. At least 4 bytes are
    // left here because size is at least 8.
    if (count == 0 || static_cast<uint64_t>(count) * 4 > c.left - 4) {
        return GD_ERR_FAILED;
    }
    if (DBM2DL_NewNameTable(r, count) != 0) {
        return GD_ERR_FAILED;
    }
    return DBM2DL_ParseNamesAt(r, pack, size, language, 0);
}

int32_t DBM2DL_ParseRoadProd(tagGMESHROADPROP *prop, const uint8_t *record, uint32_t size, uint32_t trailingCode)
{
    return DBM2DL_ParseRoadProdOrder(prop, record, size, trailingCode, M2DL_ORDER_INSTALLED);
}

int32_t DBM2DL_ParseRoadProdOrder(tagGMESHROADPROP *prop, const uint8_t *record, uint32_t size, uint32_t trailingCode,
                                  uint32_t byteOrder)
{
    if (!prop) {
        return GD_ERR_FAILED;
    }
    // A missing record becomes an empty cursor, so it ends in the same failure path as a short one
    // and clears the property.
    Cursor c{record, record ? size : 0};
    uint32_t word0 = 0;
    uint32_t value = 0;
    uint32_t b10 = 0;
    uint32_t b11 = 0;
    // The online layout has the same fields in reverse order, while the multi-byte ones stay
    // little-endian. Both layouts take 12 bytes, so the trailing value begins at the same place.
    if (byteOrder == M2DL_ORDER_ONLINE) {
        b11 = c.u8();
        b10 = c.u8();
        value = c.u16();
        c.u32();  // the road record offset
        word0 = c.u32();
    } else {
        word0 = c.u32();
        c.u32();  // the road record offset
        value = c.u16();
        b10 = c.u8();
        b11 = c.u8();
    }
    const uint32_t trailing = c.value(trailingCode);
    if (!c.ok) {
        std::memset(prop, 0, sizeof(*prop));
        return GD_ERR_FAILED;
    }
    prop->unTrailing = trailing;
    // Bit 7 of b11 becomes flag bit 4, next to the three top bits of b10. With b10 = 0x65 and b11
    // = 0x8C the flags are 0x70, the width is 5 and unFiveTimes is 5 * 12 = 60.
    prop->ucFlags = static_cast<uint8_t>((((b11 >> 7) & 1u) << 4) | (b10 & 0xE0u));
    prop->ucWidth = static_cast<uint8_t>(b10 & 0x1Fu);
    prop->sValue = static_cast<int16_t>(value);
    prop->unFiveTimes = 5u * (b11 & 0x7Fu);
    prop->unWord = word0 & 0x7FFFFFFFu;
    return 0;
}

// Completes the pack parsed last: converts coordinates, resolves names and labels, links triangles
// and moves the mesh counts on. It needs the same header that was used for parsing, because the
// name bases and the origin come from it.
int32_t DBM2DL_FinishPack(tagGMESHREADER *r, const tagM2DPACKHEADER *h)
{
    if (!r || !h || !r->pstMesh) {
        return GD_ERR_FAILED;
    }
    tagGMESHDATA *m = r->pstMesh;
    tagDBLAYERGRID level{};
    if (r->stOptions.pfnGetLayerGrid) {
        r->stOptions.pfnGetLayerGrid(static_cast<int32_t>(h->unLevel), &level);
    } else {
        dblpub_GetLayerGridInfo(static_cast<int32_t>(h->unLevel), &level);
    }
    const M2DL_GETPOITYPE poiType = r->stOptions.pfnGetPoiType ? r->stOptions.pfnGetPoiType : dblpub_GetPoiType;
    // The origin belongs to the pack, while the units come from the grid of its level.
    m->stGrid.lOriginX = h->lOriginX;
    m->stGrid.lOriginY = h->lOriginY;
    m->stGrid.lUnitX = level.lUnitX;
    m->stGrid.lUnitY = level.lUnitY;
    uint32_t shift = 15;
    DBM2DL_GetScaleLevels(h->unLevel, &m->stGrid.ucFirstScale, &m->stGrid.ucLastScale, &shift);
    m->stGrid.ucTriangleLists = static_cast<uint8_t>(r->unTriangleLists);
    const tagDBLAYERGRID grid = gridOf(m->stGrid);

    // Roads go before lines, so a label used by both is placed on the road.
    DBM2DL_ReSetLines(r, m->pstRoads, m->unRoadCount, r->aunPackCount[0], h->w[kRoadNameBase], grid);
    DBM2DL_ReSetLines(r, m->pstLines, m->unLineCount, r->aunPackCount[1], h->w[kLineNameBase], grid);
    for (uint32_t i = 0; i < r->aunPackCount[2]; ++i) {
        tagGMESHAREA &a = m->pstAreas[m->unAreaCount + i];
        if (a.pPoints && a.unCount > 0) {
            finishPoints(a.pPoints, a.ucFormat, a.unCount, grid, a.stRect);
            widen(m->stRect, a.stRect);
        }
        // Areas beyond the decoded triangle records keep their pointer unset, since their row
        // would lie outside the array.
        if (r->pstTriangles && static_cast<uint64_t>(i + 1) * r->unTriangleLists <= r->unTriangleCount) {
            a.pstTriangles = &r->pstTriangles[static_cast<size_t>(i) * r->unTriangleLists];
        }
    }
    for (uint32_t i = 0; i < r->aunPackCount[3]; ++i) {
        tagGMESHPOINT &p = m->pstPoints[m->unPointCount + i];
        // Flag and category are read out first because their fields are overwritten below.
        const uint32_t flag = p.usMask;
        const uint32_t category = p.unType;
        // Flag bits 3 to 7 say at which scales the point shows and are moved to the level's own
        // position: a flag of 0x28 gives 5, and at level 2 with shift 9 the mask is 0xA00.
        uint32_t mask = ((flag >> 3) & 0x1Fu) << shift;
        if (h->unLevel == 4) mask += 1;
        p.usMask = static_cast<uint16_t>(mask);
        int32_t x = 0;
        int32_t y = 0;
        // Points are stored as 16-bit grid values and always end up in map coordinates, whatever
        // the mesh format is.
        dblpub_StandPointToWor(&grid, &x, &y, static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y));
        p.x = x;
        p.y = y;
        const tagGRECT pr{x, y, x, y};
        widen(m->stRect, pr);
        p.pszName = nameAt(r, h->w[kPointNameBase], loadIndex(p.pszName));
        // An unknown category gets type 0 and value 0.
        uint32_t value = 0;
        const uint32_t type = poiType(static_cast<int32_t>(r->unRegionIdx),
                                                static_cast<int32_t>(category & 0xFFFFFFu), &value);
        if (type == 0) {
            value = 0;
        }
        // The low 24 bits are the looked-up type. The top byte is kept from the category, with
        // flag bit 2 added as bit 24: type 0x1234, category 0x02000567 and flag 4 give 0x03001234.
        p.unType = (type & 0xFFFFFFu) | ((category | (((flag >> 2) & 1u) << 24)) & 0xFF000000u);
        p.usTypeValue = static_cast<uint16_t>(value);
        // The stored index plus one becomes an index from the pack's base: 3 with a base of 100
        // gives 102. A value of 0 means there is no second index.
        p.usSecond = p.usSecond != 0 ? static_cast<uint16_t>(p.usSecond - 1 + h->w[kSecondBase]) : 0;
    }
    for (uint32_t i = 0; i < r->unLabelCount; ++i) {
        // The mark served only to place each label once and is not part of the finished mesh.
        r->pstLabels[i].usReserved = 0;
    }
    // The counts move last, because everything above uses them as the position of this pack's
    // first record.
    m->unRoadCount += r->aunPackCount[0];
    m->unLineCount += r->aunPackCount[1];
    m->unAreaCount += r->aunPackCount[2];
    m->unPointCount += r->aunPackCount[3];
    if (r->pstProps) {
        r->unPropCount += h->w[kRoadCount];
        if (r->unPropCount > r->unPropCapacity) r->unPropCount = r->unPropCapacity;
    }
    // The labels and triangles stay in the block, reachable through the lines and areas. Just the
    // reader's own pointers are dropped, so the next pack cannot use them by mistake.
    r->pstLabels = nullptr;
    r->unLabelCount = 0;
    r->pstTriangles = nullptr;
    r->unTriangleCount = 0;
    r->ppszNames = nullptr;
    r->unNameCount = 0;
    return 0;
}

// Records where the pack ends in each array. It must follow DBM2DL_FinishPack, since it stores the
// running totals: packs of 10 and 15 roads get the ends 10 and 25.
int32_t DBM2DL_AddPackRecord(tagGMESHREADER *r, uint32_t packIndex, const tagDBFILEOBJECT *object)
{
    if (!r || !r->pstMesh) {
        return GD_ERR_FAILED;
    }
    tagGMESHDATA *m = r->pstMesh;
    tagGMESHPACKHEAD *head = m->pstPackHead;
    if (!head || !head->pstPacks || head->unCount >= r->unPackCapacity) {
        return GD_ERR_FAILED;
    }
    tagGMESHPACK &pk = head->pstPacks[head->unCount++];
    std::memset(&pk, 0, sizeof(pk));
    if (object) {
        pk.stObject = *object;
        // An object without a member index takes the pack's own index.
        if (pk.stObject.lMemberIdx == -1) {
            pk.stObject.lMemberIdx = static_cast<int32_t>(packIndex);
        }
    }
    pk.aunEnd[0] = m->unRoadCount;
    pk.aunEnd[1] = m->unLineCount;
    pk.aunEnd[2] = m->unAreaCount;
    pk.aunEnd[3] = m->unPointCount;
    return 0;
}

int32_t DBM2DL_RetSetMeshData(tagGMESHREADER *r, const tagM2DPACKHEADER *h, const tagDBFILEOBJECT *object)
{
    if (DBM2DL_FinishPack(r, h) != 0) {
        return GD_ERR_FAILED;
    }
    DBM2DL_AddPackRecord(r, h->unPackIndex, object);
    return 0;
}

// Thins a shape in place, keeping the first and last point and those with a nonzero nibble. Five
// points with the nibble bytes 00 70 keep points 0, 2 and 4: the result is 3 and map becomes 0,
// -1, 1, -1, 2. Without nibbles, just the two ends remain.
int32_t DBM2DL_ReSetPoints(void *points, int32_t count, int32_t pointSize, uint8_t *nibbles, int32_t *map)
{
    if (!points || count <= 0 || pointSize <= 0) {
        return count < 0 ? 0 : count;
    }
    uint8_t *p = static_cast<uint8_t *>(points);
    // Points beyond the stored nibbles read as 0, such as the last point of an odd count, which is
    // kept anyway as an end.
    const int32_t nibbleCount = count >= 2 ? 2 * (count / 2) : 0;
    auto nibbleOf = [&](int32_t k) -> uint32_t {
        if (!nibbles || k >= nibbleCount) return 0;
        return (k & 1) ? (nibbles[k / 2] & 0x0Fu) : (nibbles[k / 2] >> 4);
    };
    auto setNibble = [&](int32_t k, uint32_t v) {
        if (!nibbles || k >= nibbleCount) return;
        uint8_t &b = nibbles[k / 2];
        b = (k & 1) ? static_cast<uint8_t>((b & 0xF0u) | (v & 0xFu)) : static_cast<uint8_t>((b & 0x0Fu) | ((v & 0xFu) << 4));
    };
    // Never runs ahead of k, so moving a point or nibble down cannot overwrite one that has not
    // been looked at.
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t nib = nibbleOf(k);
        if (k == 0 || k == count - 1 || nib != 0) {
            if (kept != k) {
                std::memmove(p + static_cast<size_t>(kept) * pointSize, p + static_cast<size_t>(k) * pointSize,
                             static_cast<size_t>(pointSize));
            }
            setNibble(kept, nib);
            if (map) map[k] = kept;
            ++kept;
        } else if (map) {
            map[k] = -1;
        }
    }
    return kept;
}

// Decodes one road on its own, without a mesh or reader. The points and nibbles lie in the
// caller's work buffer, so that buffer must live as long as road is used.
int32_t DBM2DL_SetRoadLine(tagGMESHROADLINE *road, const tagM2DPACKHEADER *h, const uint8_t *record,
                           uint32_t length, uint8_t *work, uint32_t workSize, uint8_t *lanes1, uint8_t *lanes2,
                           uint32_t *nameNumber)
{
    if (!road || !h || !record || !work) {
        return GD_ERR_FAILED;
    }
    tagDBDATABUF out;
    dblpub_InitDataBuf(&out, work, static_cast<int32_t>(workSize));
    Cursor c{record, length};
    tagGMESHLINE line{};
    const uint32_t w7 = h->w[7];
    // Emptied up front, because a record without lane strings does not touch these buffers.
    if (lanes1) lanes1[0] = 0;
    if (lanes2) lanes2[0] = 0;
    if (!DBM2DL_ParseLine(c, &line, &out, M2DL_FORMAT_MAP,
                   {DBM2DL_GetSaveFlg(w7, kWidthRoadName), DBM2DL_GetSaveFlg(w7, kWidthLabelNumber)}, lanes1, lanes2,
                   M2DL_ORDER_INSTALLED)) {
        return GD_ERR_FAILED;
    }
    tagDBLAYERGRID grid{};
    dblpub_GetLayerGridInfo(static_cast<int32_t>(h->unLevel), &grid);
    grid.lOriginX = h->lOriginX;
    grid.lOriginY = h->lOriginY;
    finishPoints(line.pPoints, line.ucFormat, line.usCount, grid, line.stRect);
    const int32_t fmt = line.ucFormat & 0xF;
    // Thinning comes after the conversion, so the rectangle still covers the points that are
    // dropped here.
    line.usCount = static_cast<uint16_t>(DBM2DL_ReSetPoints(line.pPoints, line.usCount,
                                                            static_cast<int32_t>(pointSizeOf(fmt)), line.pucNibbles,
                                                            nullptr));
    const uint32_t name = loadIndex(line.pszName);
    if (nameNumber) {
        *nameNumber = name != 0 ? h->w[kRoadNameBase] + (name - 1) : 0;
    }
    road->pucNibbles = line.pucNibbles;
    road->pPoints = line.pPoints;
    road->usValue = line.usValue;
    road->ucFlags = line.ucFlags;
    road->ucKind = line.ucKind;
    road->ucFormat = line.ucFormat;
    road->ucClass = line.ucClass;
    road->usCount = line.usCount;
    road->stRect = line.stRect;
    return 0;
}

// Turns a mesh index into an object key: it finds the pack that holds the record and hands the
// record's number within that pack to the key function.
int32_t DBM2DL_GetPackObjectId(const tagGMESHDATA *mesh, int32_t index, int32_t section, tagGVAEOBJECTID *key)
{
    if (!mesh || !key || index < 0 || !mesh->pstPackHead || !mesh->pstPackHead->pstPacks ||
        (section != 0 && section != 3)) {
        return GD_ERR_FAILED;
    }
    const tagGMESHPACKHEAD *head = mesh->pstPackHead;
    const uint32_t kind = section == 0 ? 0u : 3u;
    const uint32_t idx = static_cast<uint32_t>(index);
    uint32_t previous = 0;
    for (uint32_t k = 0; k < head->unCount; ++k) {
        const tagGMESHPACK &pk = head->pstPacks[k];
        // The first end above the index marks the pack. With ends 10 and 25, index 12 falls in the
        // second pack at position 2. A pack without records of this kind has the same end as the
        // one before and is passed over.
        if (pk.aunEnd[kind] > idx) {
            const uint32_t pos = idx - previous;
            uint32_t number = pk.apunMap[kind] ? pk.apunMap[kind][pos] : pos;
            if (kind == 3) number += pk.unPointOffset;
            tagDBFILEOBJECT o = pk.stObject;
            // Object numbers count from 1, so position 2 without a map or offset becomes object 3.
            o.unObjectNo = number + 1;
            return dblpub_GetAreaMeshIDByFileObjectID(&o, key);
        }
        previous = pk.aunEnd[kind];
    }
    return GD_ERR_FAILED;
}

// Goes the other way, from a key to the index in the mesh, or -1 when no pack matches or the
// number lies outside its pack.
int32_t DBM2DL_GetObjectIdxByPackID(const tagGMESHDATA *mesh, const tagGVAEOBJECTID *key, int32_t section)
{
    if (!mesh || !key || !mesh->pstPackHead || !mesh->pstPackHead->pstPacks || (section != 0 && section != 3)) {
        return -1;
    }
    const tagGMESHPACKHEAD *head = mesh->pstPackHead;
    const uint32_t kind = section == 0 ? 0u : 3u;
    // The low 24 bits number the object within its pack, counting from 1, and the top 8 bits take
    // part in identifying the pack below.
    const uint32_t number = key->unObjectID & 0xFFFFFFu;
    if (number == 0) {
        return -1;
    }
    uint32_t previous = 0;
    for (uint32_t k = 0; k < head->unCount; ++k) {
        const tagGMESHPACK &pk = head->pstPacks[k];
        tagDBFILEOBJECT o = pk.stObject;
        // The pack's key is built with object number 0, and just the parts that identify the pack
        // are compared.
        o.unObjectNo = 0;
        tagGVAEOBJECTID packKey{};
        dblpub_GetAreaMeshIDByFileObjectID(&o, &packKey);
        // The same mesh of the same area and the same pack.
        if (packKey.u8LayerID == key->u8LayerID && packKey.u16AdareaID == key->u16AdareaID &&
            packKey.unMeshID == key->unMeshID && (packKey.unObjectID >> 24) == (key->unObjectID >> 24)) {
            // The subtraction is unsigned: number 3 with an offset of 5 wraps to 0xFFFFFFFD, which
            // the range test below rejects like any other position past the end.
            const uint32_t pos = number - 1 - (kind == 3 ? pk.unPointOffset : 0u);
            if (pos >= pk.aunEnd[kind] - previous) {
                return -1;
            }
            return static_cast<int32_t>(previous + pos);
        }
        previous = pk.aunEnd[kind];
    }
    return -1;
}
