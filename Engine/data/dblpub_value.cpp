/*
 * Pulls little-endian fields, raw byte runs and point lists out of a caller-supplied buffer, and
 * holds the coordinate helpers used on decoded points. A buffer has two independent cursors,
 * packed and word, which dblpub_InitDataBuf sets together and each read then moves on its own
 * side. Bounds are checked before a cursor moves, so a short buffer shows up as null, 0 or
 * GD_ERR_FAILED. Grid points become map points through the grid's origin and units; the line and
 * polygon arithmetic itself is left to the ggeometry functions.
 */
#include "Engine/data/dblpub_value.h"

#include <climits>
#include <cstring>

#include "Engine/data/dbl_io.h"
#include "Engine/frame/base/ggeometry.h"

namespace {

// Assembles the value byte by byte, so p needs no alignment. Types 4 and 5 sign-extend: the bytes
// FE FF give -2 as type 5 but 65534 as type 2. Types without a case read four bytes, so the caller
// must have checked the length first.
int32_t decode(const uint8_t *p, int32_t type)
{
    switch (type) {
    case 1:
        return p[0];
    case 4:
        return static_cast<int8_t>(p[0]);
    case 2:
        return static_cast<int32_t>(p[0] | (p[1] << 8));
    case 5:
        return static_cast<int16_t>(p[0] | (p[1] << 8));
    default:
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
}

// Takes n bytes from the packed side (null when it does not hold them).
const uint8_t *takePacked(tagDBDATABUF *b, uint32_t n)
{
    // The negative test has to come before the cast, which would turn a negative remainder into a
    // huge unsigned one.
    if (!b || !b->pPacked || b->lPackedLeft < 0 || n > static_cast<uint32_t>(b->lPackedLeft)) {
        return nullptr;
    }
    const uint8_t *p = b->pPacked;
    b->pPacked += n;
    b->lPackedLeft -= static_cast<int32_t>(n);
    return p;
}

}  // namespace

void dblpub_InitDataBuf(tagDBDATABUF *buffer, void *data, int32_t size)
{
    // Both sides cover the same bytes from the start; taking from one does not shorten the other.
    buffer->lPackedLeft = size;
    buffer->lWordLeft = size;
    buffer->pPacked = static_cast<uint8_t *>(data);
    buffer->pWord = static_cast<uint8_t *>(data);
}

void *dblpub_GetDataPr(tagDBDATABUF *buffer, uint32_t size, int32_t mode)
{
    // The upper limit keeps the rounding below from wrapping and the byte counts within int32_t.
    if (!buffer || size == 0 || size > 0x7FFFFFF0u) {
        return nullptr;
    }
    // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
    const uint32_t rounded = (size + 3u) & ~3u;
    if (mode == 0 || mode == 2) {
        const uint32_t n = mode == 0 ? size : rounded;
        if (!buffer->pPacked || buffer->lPackedLeft < 0 || n > static_cast<uint32_t>(buffer->lPackedLeft)) {
            return nullptr;
        }
        void *p = buffer->pPacked;
        buffer->pPacked += n;
        buffer->lPackedLeft -= static_cast<int32_t>(n);
        return p;
    }
    if (mode == 1) {
        if (!buffer->pWord || buffer->lWordLeft < 0 || rounded > static_cast<uint32_t>(buffer->lWordLeft)) {
            return nullptr;
        }
        void *p = buffer->pWord;
        buffer->pWord += rounded;
        buffer->lWordLeft -= static_cast<int32_t>(rounded);
        return p;
    }
    return nullptr;
}

int32_t dblpub_GetValue(tagDBDATABUF *buffer, int32_t type, int32_t mode)
{
    const uint32_t width = navi::dbl::valueWidth(static_cast<uint32_t>(type));
    if (width == 0 || !buffer) {
        return 0;
    }
    // Pointers to the chosen side's cursor and remainder let one bounds check and one advance
    // serve all three modes.
    uint8_t **cursor = nullptr;
    int32_t *left = nullptr;
    uint32_t step = width;
    if (mode == 0 || mode == 2) {
        cursor = &buffer->pPacked;
        left = &buffer->lPackedLeft;
        // A cell takes 4 bytes whatever the width, with the value in its first bytes: 2A 00 00 00
        // read as type 1 gives 42 and moves on by 4.
        step = mode == 0 ? width : 4;
    } else if (mode == 1) {
        cursor = &buffer->pWord;
        left = &buffer->lWordLeft;
        step = 4;
    } else {
        return 0;
    }
    if (!*cursor || *left < 0 || static_cast<uint32_t>(*left) < step) {
        // the record ends here; nothing more is read from this side.
        if (*left > 0 && *cursor) {
            *cursor += *left;
        }
        *left = 0;
        return 0;
    }
    const int32_t v = decode(*cursor, type);
    *cursor += step;
    *left -= static_cast<int32_t>(step);
    return v;
}

int32_t dblpub_GetPointSize(int32_t format)
{
    // Only the low four bits count, so 0x12 gives 8 just as 2 does. The numbering is not that of
    // dblpub_ParseMapPointArray, where format 1 means 16-bit deltas.
    switch (format & 0xF) {
    case 1:
        return 12;
    case 2:
        return 8;
    case 8:
        return 4;
    default:
        return 0;
    }
}

int32_t dblpub_GetPointListBytes(int32_t count, int32_t format, int32_t lastPoint)
{
    if (count <= 0) {
        return 0;
    }
    if (format == 2) {
        return count * 8;
    }
    // Adds up what dblpub_ParseMapPointArray takes: 4 bytes for the first point, 4 for a stored
    // last point, then the deltas. Five points in format 0 with a last point need 4 + 4 + 3 * 2 =
    // 14 bytes, in format 1 they need 20.
    int32_t n = 4;
    if (count >= 2 && lastPoint) {
        n += 4;
    }
    if (count > 2 && (format == 0 || format == 1)) {
        n += (count - 2) * (format == 0 ? 2 : 4);
    }
    return n;
}

int32_t dblpub_ParseMapPointArray(tagGPOINT *points, int32_t count, tagDBDATABUF *buffer, int32_t format,
                                  int32_t lastPoint)
{
    if (count <= 0) {
        return 0;
    }
    // At this limit count * 8 is 0xFFFFFFF8, the largest product that still fits uint32_t.
    if (count > 0x1FFFFFFF) {
        return GD_ERR_FAILED;
    }
    if (format == 2) {
        const uint8_t *p = takePacked(buffer, static_cast<uint32_t>(count) * 8u);
        if (!p) {
            return GD_ERR_FAILED;
        }
        if (points) {
            for (int32_t i = 0; i < count; ++i) {
                points[i].x = decode(p + 8 * i, 3);
                points[i].y = decode(p + 8 * i + 4, 3);
            }
        }
        return 0;
    }
    const uint8_t *first = takePacked(buffer, 4);
    if (!first) {
        return GD_ERR_FAILED;
    }
    if (points) {
        // Only the low 16 bits come from the buffer; the caller must have put the high halves into
        // the first point beforehand. A preset 0x00120000 with the bytes 34 12 becomes 0x00121234.
        points[0].x = (points[0].x & ~0xFFFF) | decode(first, 2);
        points[0].y = (points[0].y & ~0xFFFF) | decode(first + 2, 2);
    }
    if (count == 1) {
        return 0;
    }
    // The last point is stored ahead of the deltas and needs its own preset high halves.
    if (lastPoint) {
        const uint8_t *last = takePacked(buffer, 4);
        if (!last) {
            return GD_ERR_FAILED;
        }
        if (points) {
            points[count - 1].x = (points[count - 1].x & ~0xFFFF) | decode(last, 2);
            points[count - 1].y = (points[count - 1].y & ~0xFFFF) | decode(last + 2, 2);
        }
    } else if (points) {
        // Without a stored last point the list closes on its first point.
        points[count - 1].x = points[0].x;
        points[count - 1].y = points[0].y;
    }
    if (count == 2 || (format != 0 && format != 1)) {
        return 0;
    }
    const uint32_t each = format == 0 ? 2u : 4u;
    const uint8_t *d = takePacked(buffer, static_cast<uint32_t>(count - 2) * each);
    if (!d) {
        return GD_ERR_FAILED;
    }
    if (points) {
        // Each middle point builds on the one before it, and the loop stops short of the last
        // point, which is already set. Format 0 doubles signed bytes: FF 03 means dx -2 and dy +6.
        for (int32_t i = 1; i <= count - 2; ++i) {
            const uint8_t *q = d + static_cast<size_t>(i - 1) * each;
            int32_t dx = 0;
            int32_t dy = 0;
            if (format == 0) {
                dx = 2 * static_cast<int8_t>(q[0]);
                dy = 2 * static_cast<int8_t>(q[1]);
            } else {
                dx = decode(q, 5);
                dy = decode(q + 2, 5);
            }
            points[i].x = points[i - 1].x + dx;
            points[i].y = points[i - 1].y + dy;
        }
    }
    return 0;
}

int32_t dblpub_GetMapPointsRect(tagGRECT *rect, const tagGPOINT *points, int32_t count)
{
    if (!rect || !points || count < 1) {
        return GD_ERR_FAILED;
    }
    // Top holds the largest y and bottom the smallest, the orientation dblpub_PtIsInRect and
    // dblpub_RectIsCover expect.
    rect->left = rect->right = points[0].x;
    rect->top = rect->bottom = points[0].y;
    for (int32_t i = 1; i < count; ++i) {
        if (points[i].x < rect->left) rect->left = points[i].x;
        if (points[i].x > rect->right) rect->right = points[i].x;
        if (points[i].y > rect->top) rect->top = points[i].y;
        if (points[i].y < rect->bottom) rect->bottom = points[i].y;
    }
    return 0;
}

int32_t dblpub_PtIsInRect(const tagGPOINT *point, const tagGRECT *rect)
{
    // Success is 0, so a hit tests as false in a condition. Points on an edge count as inside.
    if (point->x >= rect->left && point->x <= rect->right && point->y >= rect->bottom && point->y <= rect->top) {
        return 0;
    }
    return GD_ERR_FAILED;
}

int32_t dblpub_RectIsCover(const tagGRECT *a, const tagGRECT *b)
{
    // Rectangles that merely touch count as overlapping, and 0 again means yes.
    if (a->left <= b->right && b->left <= a->right && a->bottom <= b->top && b->bottom <= a->top) {
        return 0;
    }
    return GD_ERR_FAILED;
}

// Grid y runs against map y: with origin 1000 and unit 10, sy 3 gives 970. The products are formed
// in 64 bits.
int32_t dblpub_StandPointToWor(const tagDBLAYERGRID *grid, int32_t *x, int32_t *y, uint16_t sx, uint16_t sy)
{
    *x = static_cast<int32_t>(static_cast<int64_t>(grid->lOriginX) + static_cast<int64_t>(sx) * grid->lUnitX);
    *y = static_cast<int32_t>(static_cast<int64_t>(grid->lOriginY) - static_cast<int64_t>(sy) * grid->lUnitY);
    return 0;
}

// Inverse of dblpub_StandPointToWor, dropping the remainder: 39 units past the origin at unit 10
// gives 3. Results above 32767 come out negative and must be read back as uint16_t.
int32_t dblpub_WorToStandPoint(const tagDBLAYERGRID *grid, int32_t x, int32_t y, int16_t *sx, int16_t *sy)
{
    if (grid->lUnitX == 0 || grid->lUnitY == 0) {
        return GD_ERR_FAILED;
    }
    *sx = static_cast<int16_t>((static_cast<int64_t>(x) - grid->lOriginX) / grid->lUnitX);
    *sy = static_cast<int16_t>((static_cast<int64_t>(grid->lOriginY) - y) / grid->lUnitY);
    return 0;
}

int32_t dblpub_StandPointToMapPoint(const tagDBLAYERGRID *grid, tagGPOINT *points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // Works in place: x and y go in by value before the outputs overwrite them. A second call
        // on the same list would convert it again.
        dblpub_StandPointToWor(grid, &points[i].x, &points[i].y, static_cast<uint16_t>(points[i].x),
                               static_cast<uint16_t>(points[i].y));
    }
    return 0;
}

int32_t dblpub_PntInPolygon(const tagGPOINT *points, int32_t count, const tagGPOINT *point)
{
    static_assert(sizeof(tagGPOINT) == sizeof(tagGGEOPOINT));
    if (!points || count < 1) {
        return 0;
    }
    return math_PntInPolygon(point->x, point->y, point->z, reinterpret_cast<const tagGGEOPOINT *>(points), count);
}

int32_t dblpub_PointOnLine(const tagGPOINT *a, const tagGPOINT *b, tagGPOINT *out, int32_t distance)
{
    // z is copied from a, not interpolated.
    out->z = a->z;
    return Math_PointOnLine(a->x, a->y, b->x, b->y, &out->x, &out->y, distance);
}

int32_t dblpub_StandPointOnLine(const tagDBLAYERGRID *grid, uint32_t a, uint32_t b, int16_t out[2], int32_t distance)
{
    if (!grid || !out) {
        return GD_ERR_FAILED;
    }
    if (grid->lUnitX == 0 || grid->lUnitY == 0) {
        out[0] = static_cast<int16_t>(a & 0xFFFFu);
        out[1] = static_cast<int16_t>(a >> 16);
        return GD_ERR_FAILED;
    }
    tagGPOINT pa{};
    tagGPOINT pb{};
    dblpub_StandPointToWor(grid, &pa.x, &pa.y, static_cast<uint16_t>(a & 0xFFFFu), static_cast<uint16_t>(a >> 16));
    dblpub_StandPointToWor(grid, &pb.x, &pb.y, static_cast<uint16_t>(b & 0xFFFFu), static_cast<uint16_t>(b >> 16));
    tagGPOINT on{};
    dblpub_PointOnLine(&pa, &pb, &on, distance);
    dblpub_WorToStandPoint(grid, on.x, on.y, &out[0], &out[1]);
    return out[1];
}

int32_t dblpub_CalcProjPointEx(const tagGPOINT *a, const tagGPOINT *b, int32_t x, int32_t y)
{
    // The callee gets copies through pointers, so the caller's x and y stay as they are and only
    // the returned value is used.
    int32_t px = x;
    int32_t py = y;
    return math_CalcProjPointEx(a->x, a->y, b->x, b->y, &px, &py);
}

int32_t dblpub_GetMapRect(int32_t distance, const tagGPOINT *centre, tagGRECT *rect)
{
    // The 10000 offset only sets the direction; distance sets how far the point moves.
    tagGPOINT towards{centre->x - 10000, centre->y, centre->z};
    tagGPOINT out{};
    dblpub_PointOnLine(centre, &towards, &out, distance);
    rect->left = out.x;
    towards = {centre->x, centre->y - 10000, centre->z};
    dblpub_PointOnLine(centre, &towards, &out, distance);
    rect->bottom = out.y;
    // The opposite edges are mirrored about the centre: centre 100 and left 80 give right 120.
    rect->right = static_cast<int32_t>(2LL * centre->x - rect->left);
    rect->top = static_cast<int32_t>(2LL * centre->y - rect->bottom);
    return 0;
}
