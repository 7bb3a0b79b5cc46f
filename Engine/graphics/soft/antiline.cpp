/*
 * Anti-aliased line module (see antiline.h). Pixels are 5-6-5 words written at
 * pixels + y x pitch + x x bytes per pixel of the target bitmap, only inside
 * both the clip rectangle and the bitmap. Blending uses the spread form: one
 * multiplication per pixel, weights out of 32.
 */
#include "Engine/graphics/soft/antiline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/soft/d3line.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Moves green to bits 21-26 while red stays at 11-15 and blue at 0-4. Each field then has at least
// five free bits above it, so one product by a weight up to 32 cannot spill into the next channel:
// 31 x 32 = 992 fits in ten bits and 63 x 32 = 2016 in eleven.
uint32_t Spread(uint32_t p) { return (p | (p << 16)) & 0x07E0F81Fu; }

// Cosine and sine of whole degrees, indexed by the angle plus 360 (single precision).
struct AngleTables {
    // Three full turns, for angles -360 to 719, so that code adding up to 270 or 450 degrees to a
    // base angle needs no wrap-around.
    float cosv[1080];
    float sinv[1080];
    AngleTables()
    {
        // Entry 0 stands for -360 degrees, entry 360 for 0 and entry 450 for 90.
        for (int i = 0; i < 1080; ++i) {
            const double r = (i - 360) * kPi / 180.0;
            cosv[i] = static_cast<float>(std::cos(r));
            sinv[i] = static_cast<float>(std::sin(r));
        }
    }
};
const AngleTables &Angles()
{
    // Built on the first call and shared by all contexts; C++ makes this first initialisation
    // happen once even with several threads.
    static const AngleTables tables;
    return tables;
}

// The gate in front of pixel access. Two bytes per pixel is the minimum because Store and BlendAt
// read and write a 16-bit word at each pixel address.
bool HasTarget(const tagANTILINE *ctx)
{
    return ctx != nullptr && ctx->pstBitmap != nullptr && ctx->pstBitmap->pPixels != nullptr &&
           ctx->pstBitmap->nBytesPerPixel >= 2;
}

// Inside the clip rectangle and the target.
bool Visible(const tagANTILINE *ctx, int32_t x, int32_t y)
{
    const tagGBITMAP *b = ctx->pstBitmap;
    // The clip edges are inclusive on all four sides, whereas width and height are exclusive
    // bounds. A clip rectangle larger than the bitmap is therefore harmless.
    return x >= ctx->nClipLeft && x <= ctx->nClipRight && y >= ctx->nClipTop && y <= ctx->nClipBottom && x >= 0 &&
           y >= 0 && x < b->nWidth && y < b->nHeight;
}

// Does no range check, so x and y must already lie inside the bitmap. The products are formed in
// ptrdiff_t so that a tall bitmap with a wide pitch does not overflow 32 bits.
uint8_t *PixelAt(const tagANTILINE *ctx, int32_t x, int32_t y)
{
    const tagGBITMAP *b = ctx->pstBitmap;
    return b->pPixels + static_cast<ptrdiff_t>(y) * b->nPitch + static_cast<ptrdiff_t>(x) * b->nBytesPerPixel;
}

// Copied bytewise because a pixel address can be odd with three bytes per pixel. Bytes of the
// pixel beyond the first two keep their value.
void Store(uint8_t *p, uint16_t c) { std::memcpy(p, &c, 2); }

// Mixes the colour into the pixel with a weight of 0 to 32: 0 leaves the old value, 32 gives the
// colour exactly. Pixels that are not visible are dropped here, so the line walk may run outside
// the target.
void BlendAt(const tagANTILINE *ctx, int32_t x, int32_t y, uint16_t colour, uint32_t weight)
{
    if (!Visible(ctx, x, y)) {
        return;
    }
    uint8_t *p = PixelAt(ctx, x, y);
    uint16_t old;
    std::memcpy(&old, p, 2);
    const uint32_t d = Spread(old), s = Spread(colour);
    // A negative difference wraps in unsigned arithmetic, yet the sum comes out as (d x (32 -
    // weight) + s x weight) / 32 in each channel, rounded down. The wrap only disturbs bits above
    // the green field, which the next line masks off. Old red 31, new red 0 and weight 8 give 31 x
    // 24 / 32 = 23.
    const uint32_t r = d + (((s - d) * weight) >> 5);
    Store(p, static_cast<uint16_t>((r & 0xF81Fu) | ((r >> 16) & 0x07E0u)));
}

// Column and row are target coordinates, so the tiling is anchored at the bitmap's corner and
// neighbouring shapes continue the same pattern. Needs a pattern width and height of at least 1,
// in the target's bytes per pixel and with rows packed without padding.
uint16_t PatternPixel(const tagANTILINE *ctx, int32_t column, int32_t row)
{
    const int32_t pw = ctx->nPatternWidth, ph = ctx->nPatternHeight;
    const int32_t bpp = ctx->pstBitmap->nBytesPerPixel;
    // The remainder of a negative number is negative in C++, hence the second step: column -1 with
    // width 8 becomes -1, then 7.
    const int32_t c = ((column % pw) + pw) % pw, r = ((row % ph) + ph) % ph;
    uint16_t v;
    std::memcpy(&v, ctx->pPattern + (static_cast<ptrdiff_t>(r) * pw + c) * bpp, 2);
    return v;
}

// The walk of one octant: `major` steps of sa along the major axis, the minor
// coordinate moving by sb when the error overflows; the second pixel lies on
// the sb side.
void OctantWalk(tagANTILINE *ctx, bool pattern)
{
    if (!HasTarget(ctx) || (pattern && (ctx->pPattern == nullptr || ctx->nPatternWidth < 1 || ctx->nPatternHeight < 1))) {
        return;
    }
    // Only the choice of major axis is taken from the octant. The step directions come from the
    // signs of nDx and nDy, which is why one routine serves all eight drawers.
    const int32_t oct = ctx->nOctant;
    const bool xMajor = oct < 4;
    const int32_t sx = ctx->nDx < 0 ? -1 : 1, sy = ctx->nDy < 0 ? -1 : 1;
    const int32_t major = xMajor ? ctx->nAbsDx : ctx->nAbsDy, minor = xMajor ? ctx->nAbsDy : ctx->nAbsDx;
    // A line without length draws nothing, and the division by major below needs a value above
    // zero.
    if (major == 0) {
        return;
    }
    // e / major is how far the true line lies past the current pixel on the minor axis. It stays
    // in 0..major-1, because minor is at most major and one subtraction per step is enough.
    int32_t x = ctx->nX0, y = ctx->nY0, e = 0;
    for (int32_t i = 0; i <= major; ++i) {
        // Share of the second pixel, 0 to 31; the two weights add up to 32. For dx 4 and dy 1 the
        // five steps give f = 0, 8, 16, 24, 0, with the move to the next row just before the last.
        // Both end points thus get full weight, so joined segments meet without a gap. The 64-bit
        // product keeps long lines from overflowing.
        const uint32_t f = static_cast<uint32_t>((static_cast<int64_t>(e) * 32) / major);
        const int32_t x2 = xMajor ? x : x + sx, y2 = xMajor ? y + sy : y;
        const int32_t ox = ctx->nOffsetX, oy = ctx->nOffsetY;
        if (pattern) {
            // Pixels left of or above the bitmap cannot be visible, so the pattern lookup is
            // spared for them.
            if (x + ox >= 0 && y + oy >= 0) {
                BlendAt(ctx, x + ox, y + oy, PatternPixel(ctx, x + ox, y + oy), 32 - f);
            }
            if (x2 + ox >= 0 && y2 + oy >= 0) {
                BlendAt(ctx, x2 + ox, y2 + oy, PatternPixel(ctx, x2 + ox, y2 + oy), f);
            }
        } else {
            BlendAt(ctx, x + ox, y + oy, ctx->usColour, 32 - f);
            BlendAt(ctx, x2 + ox, y2 + oy, ctx->usColour, f);
        }
        e += minor;
        if (e >= major) {
            e -= major;
            if (xMajor) {
                y += sy;
            } else {
                x += sx;
            }
        }
        if (xMajor) {
            x += sx;
        } else {
            y += sy;
        }
    }
}

// Fills the fields that OctantWalk reads. It has to run before a drawer is taken from the tables,
// since nOctant is the index into them.
void SetSegment(tagANTILINE *ctx, const tagGPOINT &a, const tagGPOINT &b)
{
    ctx->nX0 = a.x;
    ctx->nY0 = a.y;
    ctx->nX1 = b.x;
    ctx->nY1 = b.y;
    ctx->nDx = b.x - a.x;
    ctx->nDy = b.y - a.y;
    ctx->nAbsDx = std::abs(ctx->nDx);
    ctx->nAbsDy = std::abs(ctx->nDy);
    ctx->nOctant = AntiLine_Octant(ctx->nDx, ctx->nDy);
}

// Draws each pair of neighbouring points with the drawer of its octant. Colour, shift and pattern
// are taken from the context and must be set beforehand. The path is not closed here: a closed
// outline needs its first point repeated at the end. Fewer than two points draw nothing.
void PolyThin(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, bool pattern)
{
    if (ctx == nullptr || points == nullptr) {
        return;
    }
    for (int32_t k = 0; k + 1 < count; ++k) {
        // Repeated points occur regularly in small capsules, whose corners are cut to whole pixels
        // and can coincide.
        if (points[k].x == points[k + 1].x && points[k].y == points[k + 1].y) {
            continue;
        }
        SetSegment(ctx, points[k], points[k + 1]);
        (pattern ? ctx->apfnDrawFill : ctx->apfnDraw)[ctx->nOctant](ctx);
    }
}

// Vertical span in the solid colour or the pattern, clipped.
void VSpan(tagANTILINE *ctx, int32_t x, int32_t y0, int32_t y1, const uint16_t *colour)
{
    // The ends may come in either order.
    if (y0 > y1) {
        std::swap(y0, y1);
    }
    const tagGBITMAP *b = ctx->pstBitmap;
    if (x < std::max(ctx->nClipLeft, 0) || x > std::min(ctx->nClipRight, b->nWidth - 1)) {
        return;
    }
    // If the span lies wholly outside, y0 ends up above y1 and the loop does not run.
    y0 = std::max({y0, ctx->nClipTop, 0});
    y1 = std::min({y1, ctx->nClipBottom, b->nHeight - 1});
    for (int32_t y = y0; y <= y1; ++y) {
        // A null colour means the pattern, which must have been set in the context first. Spans
        // read the pattern one column to the right of the pixel, the same shift as in HSpanTarget
        // and PatternCopy, so their tiles line up.
        Store(PixelAt(ctx, x, y), colour != nullptr ? *colour : PatternPixel(ctx, x + 1, y));
    }
}

// Horizontal span, clipped to the target only (the polygon fills).
void HSpanTarget(tagANTILINE *ctx, int32_t x0, int32_t x1, int32_t y, const uint16_t *colour)
{
    const tagGBITMAP *b = ctx->pstBitmap;
    if (x0 > x1) {
        std::swap(x0, x1);
    }
    x0 = std::max(x0, 0);
    x1 = std::min(x1, b->nWidth - 1);
    // After the clamping, x0 > x1 means that the span lay completely to the left or right of the
    // target.
    if (x0 > x1 || y < 0 || y >= b->nHeight) {
        return;
    }
    uint8_t *p = PixelAt(ctx, x0, y);
    // The fast fill writes whole 16-bit words, so it needs two-byte pixels and an even address.
    // Other targets take the bytewise loop below.
    if (colour != nullptr && b->nBytesPerPixel == 2 && (reinterpret_cast<uintptr_t>(p) & 1u) == 0) {
        std::fill_n(reinterpret_cast<uint16_t *>(p), x1 - x0 + 1, *colour);
        return;
    }
    for (int32_t x = x0; x <= x1; ++x, p += b->nBytesPerPixel) {
        Store(p, colour != nullptr ? *colour : PatternPixel(ctx, x + 1, y));
    }
}

// Column arrays of a capsule (or rectangle) polygon whose point 0 is its
// leftmost point and whose middle point is its rightmost, then vertical spans.
int32_t FillColumns(tagANTILINE *ctx, const tagGPOINT *poly, int32_t count, const uint16_t *colour)
{
    if (!HasTarget(ctx) || poly == nullptr || count < 3) {
        return 0;
    }
    // The polygon may come with or without a repeated closing point. A capsule of 13 points gives
    // n = 12 and mid = 6, a rectangle of 5 gives n = 4 and mid = 2.
    const int32_t n = (poly[count - 1].x == poly[0].x && poly[count - 1].y == poly[0].y) ? count - 1 : count;
    const int32_t mid = n / 2;
    const int32_t xStart = poly[0].x, xEnd = poly[mid].x;
    const int64_t columns = static_cast<int64_t>(xEnd) - xStart + 1;
    // Bounds the index into the two column arrays of the context. A longer polygon is refused as a
    // whole, not cut, and so is one whose middle point lies left of point 0.
    if (columns < 1 || columns > ANTILINE_MAX_COLUMNS) {
        return 0;
    }
    // Start value for columns that no edge writes, so that rows left over from an earlier polygon
    // are not used.
    for (int64_t i = 0; i < columns; ++i) {
        ctx->asUpper[i] = static_cast<int16_t>(poly[0].y);
        ctx->asLower[i] = static_cast<int16_t>(poly[0].y);
    }
    // Stores the row of an edge for column x. Columns outside the range are ignored and rows are
    // limited to 16 bits; a later write to the same column replaces the earlier one.
    auto put = [&](int16_t *col, int32_t x, int32_t row) {
        const int64_t i = static_cast<int64_t>(x) - xStart;
        if (i >= 0 && i < columns) {
            col[i] = static_cast<int16_t>(std::clamp(row, -32768, 32767));
        }
    };
    for (int32_t k = 0; k < n; ++k) {
        const tagGPOINT &a = poly[k], &b = poly[(k + 1) % n];
        // Edges 0 to mid-1 run from the leftmost to the rightmost point along the top, the rest
        // run back along the bottom. This split holds only for the point order that
        // RotateLeftmostFirst produces.
        const bool upper = k < mid;
        int16_t *col = upper ? ctx->asUpper : ctx->asLower;
        const int32_t dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
        const int32_t sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
        const bool down = b.y >= a.y;
        int32_t x = a.x, y = a.y;
        if (dx >= dy) {
            int32_t e = 0;
            for (int32_t i = 0; i <= dx; ++i) {
                // The outline drawn by OctantWalk blends two neighbouring rows per column. The
                // fill begins at the inner one and leaves the outer one to the background, so the
                // soft edge stays visible. An upper edge going down blends rows y and y + 1, so
                // the fill starts at y + 1; a lower edge going up blends y and y - 1, so it ends
                // at y - 1.
                put(col, x, upper ? (down ? y + 1 : y) : (down ? y : y - 1));
                e += dy;
                // With two equal points dx and dy are both 0. The second test then keeps y from
                // moving, and the loop merely stores the point.
                if (e >= dx && dx > 0) {
                    e -= dx;
                    y += sy;
                }
                x += sx;
            }
        } else {
            int32_t e = 0;
            // A steep edge passes through several rows of one column. The row where it enters the
            // column is the one stored: here for the first column, below after each step in x.
            put(col, x, upper && down ? y + 1 : y);
            for (int32_t i = 1; i <= dy; ++i) {
                y += sy;
                e += dx;
                if (e >= dy) {
                    e -= dy;
                    x += sx;
                    put(col, x, upper && down ? y + 1 : y);
                }
            }
        }
    }
    for (int64_t i = 0; i < columns; ++i) {
        // The polygon itself is unshifted; the offset is added here and again in OctantWalk, so
        // fill and outline move together.
        const int32_t x = static_cast<int32_t>(xStart + i) + ctx->nOffsetX;
        VSpan(ctx, x, ctx->asUpper[i] + ctx->nOffsetY, ctx->asLower[i] + ctx->nOffsetY, colour);
    }
    return 1;
}

// Rotates the first `half` points so that the leftmost comes first, then closes.
void RotateLeftmostFirst(tagGPOINT *pts, int32_t n)
{
    // Searching the first half is enough because those points belong to the left end. Point i + n
    // / 2 lies opposite point i through the centre of the shape, so once the leftmost is at index
    // 0 the rightmost is at n / 2, which FillColumns relies on. The array needs room for n + 1
    // points.
    int32_t best = 0;
    for (int32_t i = 1; i < n / 2; ++i) {
        if (pts[i].x < pts[best].x) {
            best = i;
        }
    }
    std::rotate(pts, pts + best, pts + n);
    pts[n] = pts[0];
}

// Four corners at w pixels on either side of the segment, without any extension beyond its ends,
// closed by a fifth point. The corners are listed so that opposite ones are two apart, as
// RotateLeftmostFirst needs.
void RectPolygon(const tagGPOINT &p, const tagGPOINT &q, int32_t w, tagGPOINT *out)
{
    // Taking the left end first keeps the angle within -90 to 90 degrees. deg is then 270 to 450
    // and the largest index used, deg + 450, is at most 900.
    const tagGPOINT &a = p.x <= q.x ? p : q, &b = p.x <= q.x ? q : p;
    const AngleTables &t = Angles();
    // Adding 360 before the cast makes the value positive, so the cut to whole degrees goes
    // downwards for rising and falling lines alike: -30.5 becomes index 329. Equal end points give
    // angle 0.
    const int32_t deg = static_cast<int32_t>(std::atan2(static_cast<double>(b.y - a.y), b.x - a.x) * 180.0 / kPi + 360.0);
    auto at = [&](const tagGPOINT &c, int32_t idx) {
        return tagGPOINT{static_cast<int32_t>(c.x + w * t.cosv[idx]), static_cast<int32_t>(c.y + w * t.sinv[idx]), 0};
    };
    out[0] = at(a, deg + 90);
    out[1] = at(a, deg + 270);
    out[2] = at(b, deg + 270);
    out[3] = at(b, deg + 450 >= 1080 ? deg + 90 : deg + 450);
    RotateLeftmostFirst(out, 4);
}

struct ActiveEdges {
    tagDMEDGE *head = nullptr;
};

// The even-odd scan-line fill over prepared edges (solid colour or pattern).
void ScanFill(tagANTILINE *ctx, int32_t edges, int32_t yLow, int32_t yHigh, const uint16_t *colour)
{
    // The loop below takes edges from the front of the array while their nYMin has been reached,
    // so it depends on the order by nYMin.
    std::sort(ctx->apEdge, ctx->apEdge + edges,
              [](const tagDMEDGE *a, const tagDMEDGE *b) { return edge_cmp_by_ptr(&a, &b) < 0; });
    // End mark for the loop below; the array needs one slot more than there are edges.
    ctx->apEdge[edges] = nullptr;
    const int32_t height = ctx->pstBitmap->nHeight;
    tagDMEDGE *active = nullptr;
    int32_t next = 0;
    const int32_t yEnd = std::min(yHigh, height);
    for (int32_t y = yLow; y <= yEnd; ++y) {
        for (; ctx->apEdge[next] != nullptr && ctx->apEdge[next]->nYMin <= y; ++next) {
            tagDMEDGE *e = ctx->apEdge[next];
            if (e->nYMin < y) {  // rows above the start were skipped: move the edge on
                e->nX += static_cast<int32_t>(static_cast<int64_t>(e->nDxDy) * (y - e->nYMin));
            }
            tagDMEDGE *at = active, *before = nullptr;
            // Keeps the active list ordered from left to right. At equal x, as at a shared top
            // vertex, the edge with the smaller slope goes first because it is the left one on the
            // next row.
            while (at != nullptr && (at->nX < e->nX || (at->nX == e->nX && at->nDxDy < e->nDxDy))) {
                before = at;
                at = at->pstNext;
            }
            e->pstPrev = before;
            e->pstNext = at;
            if (at != nullptr) at->pstPrev = e;
            if (before != nullptr) before->pstNext = e; else active = e;
        }
        for (tagDMEDGE *e = active; e != nullptr;) {
            tagDMEDGE *following = e->pstNext;
            // nYMax is exclusive. Where one edge ends at row 5 and the next begins there, only the
            // second counts on row 5, so the vertex is not counted twice and the pairing below
            // stays even.
            if (e->nYMax <= y) {
                if (e->pstPrev != nullptr) e->pstPrev->pstNext = following; else active = following;
                if (following != nullptr) following->pstPrev = e->pstPrev;
            }
            e = following;
        }
        // Rows above the bitmap are walked without drawing, since the edges still have to advance
        // to their x at row 0.
        if (y >= 0 && y < height) {
            // Even-odd rule: the area between the first and second edge is inside, between the
            // second and third outside, and so on, hence the step of two. nX has 12 fraction bits,
            // which the shift removes.
            for (tagDMEDGE *a = active; a != nullptr && a->pstNext != nullptr; a = a->pstNext->pstNext) {
                HSpanTarget(ctx, a->nX >> 12, a->pstNext->nX >> 12, y, colour);
            }
        }
        for (tagDMEDGE *e = active; e != nullptr; e = e->pstNext) {
            e->nX += e->nDxDy;
        }
    }
}

// Fills the context's edge arrays from a point accessor, so arrays of points and arrays of
// pointers share this code. The last point is joined to the first. Returns the number of edges;
// when it is 0, yLow and yHigh hold no usable rows and must not be passed to ScanFill.
template <class PointAt>
int32_t BuildEdges(tagANTILINE *ctx, int32_t count, int32_t dx, int32_t dy, PointAt point, int32_t *yLow,
                   int32_t *yHigh)
{
    int32_t edges = 0;
    *yLow = INT32_MAX;
    *yHigh = INT32_MIN;
    for (int32_t i = 0; i < count; ++i) {
        const tagGPOINT &a = point(i), &b = point((i + 1) % count);
        // Horizontal edges cross no scan line and would divide by zero below. This also drops the
        // closing edge of a polygon that already repeats its first point.
        if (a.y == b.y) {
            continue;
        }
        const tagGPOINT &top = a.y < b.y ? a : b, &bottom = a.y < b.y ? b : a;
        tagDMEDGE &e = ctx->astEdge[edges];
        e.nYMin = top.y + dy;
        e.nYMax = bottom.y + dy;
        // Unsigned arithmetic makes the shift well defined for negative x: -3 ends up as -3 x
        // 4096. After the shift, 20 bits remain for the whole part, so x must lie within
        // -524288..524287.
        const uint32_t x = static_cast<uint32_t>(top.x + dx) & 0xFFFFFFu;
        e.nX = static_cast<int32_t>(x << 12);
        // Change of x per row in 1/4096 pixels. From (10, 0) to (15, 10) this is 5 x 4096 / 10 =
        // 2048, half a pixel per row.
        e.nDxDy = static_cast<int32_t>((static_cast<int64_t>(bottom.x - top.x) * 4096) / (bottom.y - top.y));
        e.pstNext = e.pstPrev = nullptr;
        ctx->apEdge[edges++] = &e;
        *yLow = std::min(*yLow, e.nYMin);
        *yHigh = std::max(*yHigh, e.nYMax);
    }
    return edges;
}

// Quick test before a fill. A polygon can cover the target with all its vertices outside, so one
// that repeats its first point is accepted regardless of position; an open one needs at least one
// vertex in the target, borders included. The shift is applied before the test.
bool InsideOrClosed(const tagANTILINE *ctx, const tagGPOINT *const *points, int32_t count, int32_t dx, int32_t dy)
{
    const tagGBITMAP *b = ctx->pstBitmap;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = points[i]->x + dx, y = points[i]->y + dy;
        if (x >= 0 && x <= b->nWidth && y >= 0 && y <= b->nHeight) {
            return true;
        }
    }
    return points[0]->x == points[count - 1]->x && points[0]->y == points[count - 1]->y;
}

}  // namespace

// ---- Context ---------------------------------------------------------------------------

tagANTILINE *AntiLine_Create(void)
{
    void *block = Gmalloc(sizeof(tagANTILINE));
    if (block == nullptr) {
        return nullptr;
    }
    // No constructor runs on this block, so the zeroing is what gives the fields their start
    // values, among them a null bitmap that makes the drawing calls return early.
    std::memset(block, 0, sizeof(tagANTILINE));
    tagANTILINE *ctx = static_cast<tagANTILINE *>(block);
    ctx->pstD3 = D3Line_Create();
    // The line object is part of the context: without it the block is released and the caller gets
    // null.
    if (ctx->pstD3 == nullptr) {
        Gfree(ctx);
        return nullptr;
    }
    ctx->nOctant = -1;
    // The order must match the numbers returned by AntiLine_Octant, which index both tables.
    const ANTILINEDRAWER draw[8] = {AntiLine_DrawLine0, AntiLine_DrawLine1, AntiLine_DrawLine2, AntiLine_DrawLine3,
                                    AntiLine_DrawLine4, AntiLine_DrawLine5, AntiLine_DrawLine6, AntiLine_DrawLine7};
    const ANTILINEDRAWER fill[8] = {AntiLine_DrawLine0Fill, AntiLine_DrawLine1Fill, AntiLine_DrawLine2Fill,
                                    AntiLine_DrawLine3Fill, AntiLine_DrawLine4Fill, AntiLine_DrawLine5Fill,
                                    AntiLine_DrawLine6Fill, AntiLine_DrawLine7Fill};
    std::copy(draw, draw + 8, ctx->apfnDraw);
    std::copy(fill, fill + 8, ctx->apfnDrawFill);
    return ctx;
}

// Takes the address of the caller's pointer and nulls it, so a second call does nothing. The D3
// object goes first because its pointer is stored inside the block being freed.
void AntiLine_Destroy(tagANTILINE **owner)
{
    if (owner == nullptr || *owner == nullptr) {
        return;
    }
    D3Line_Destroy(&(*owner)->pstD3);
    Gfree(*owner);
    *owner = nullptr;
}

void AntiLine_SetAntiRect(tagANTILINE *ctx, tagGBITMAP *bitmap, int32_t left, int32_t top, int32_t right,
                          int32_t bottom)
{
    if (ctx == nullptr) {
        return;
    }
    // The bitmap is kept by pointer and has to stay alive while the context draws. Right and
    // bottom are the last pixels included. A null bitmap switches drawing off through HasTarget.
    ctx->pstBitmap = bitmap;
    ctx->nClipLeft = left;
    ctx->nClipTop = top;
    ctx->nClipRight = right;
    ctx->nClipBottom = bottom;
}

int32_t AntiLine_Clear(tagANTILINE *ctx, uint16_t colour)
{
    // Fills the whole bitmap whatever the clip rectangle is; padding bytes at the end of each row
    // are left alone.
    if (!HasTarget(ctx)) {
        return 0;
    }
    const tagGBITMAP *b = ctx->pstBitmap;
    for (int32_t y = 0; y < b->nHeight; ++y) {
        uint8_t *p = b->pPixels + static_cast<ptrdiff_t>(y) * b->nPitch;
        for (int32_t x = 0; x < b->nWidth; ++x, p += b->nBytesPerPixel) {
            Store(p, colour);
        }
    }
    return 1;
}

// ---- Thin lines -------------------------------------------------------------------------

int32_t AntiLine_Octant(int32_t dx, int32_t dy)
{
    // Diagonals count as x-major. Examples: (5, -2) gives 1, (-2, 5) gives 5 and (-2, -5) gives 7.
    // OctantWalk depends on 0-3 being the x-major cases.
    if (std::abs(dx) >= std::abs(dy)) {
        return (dy < 0 ? 1 : 0) + (dx < 0 ? 2 : 0);
    }
    return 4 + (dx < 0 ? 1 : 0) + (dy < 0 ? 2 : 0);
}

void AntiLine_DrawLine0(tagANTILINE *ctx) { OctantWalk(ctx, false); }
void AntiLine_DrawLine1(tagANTILINE *ctx) { OctantWalk(ctx, false); }
void AntiLine_DrawLine2(tagANTILINE *ctx) { OctantWalk(ctx, false); }
void AntiLine_DrawLine3(tagANTILINE *ctx) { OctantWalk(ctx, false); }
void AntiLine_DrawLine4(tagANTILINE *ctx) { OctantWalk(ctx, false); }
void AntiLine_DrawLine5(tagANTILINE *ctx) { OctantWalk(ctx, false); }
void AntiLine_DrawLine6(tagANTILINE *ctx) { OctantWalk(ctx, false); }
void AntiLine_DrawLine7(tagANTILINE *ctx) { OctantWalk(ctx, false); }
void AntiLine_DrawLine0Fill(tagANTILINE *ctx) { OctantWalk(ctx, true); }
void AntiLine_DrawLine1Fill(tagANTILINE *ctx) { OctantWalk(ctx, true); }
void AntiLine_DrawLine2Fill(tagANTILINE *ctx) { OctantWalk(ctx, true); }
void AntiLine_DrawLine3Fill(tagANTILINE *ctx) { OctantWalk(ctx, true); }
void AntiLine_DrawLine4Fill(tagANTILINE *ctx) { OctantWalk(ctx, true); }
void AntiLine_DrawLine5Fill(tagANTILINE *ctx) { OctantWalk(ctx, true); }
void AntiLine_DrawLine6Fill(tagANTILINE *ctx) { OctantWalk(ctx, true); }
void AntiLine_DrawLine7Fill(tagANTILINE *ctx) { OctantWalk(ctx, true); }

// Takes no colour: it uses the colour and shift currently in the context, which the thick-line
// calls also change.
void AntiLine_DrawPolyAntialiasedL(tagANTILINE *ctx, const tagGPOINT *points, int32_t count)
{
    PolyThin(ctx, points, count, false);
}

// Cuts a line to the bitmap and returns 1 with the end points changed in place, or 0 with them
// untouched. The limits are those of the bitmap, not the clip rectangle. The context must have a
// bitmap; AntiLine_DrawLineEx checks this first.
int32_t AntiLine_IsPixelInLineNeedDraw(const tagANTILINE *ctx, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1)
{
    const double w = ctx->pstBitmap->nWidth - 1, h = ctx->pstBitmap->nHeight - 1;
    if (*x0 == *x1 || *y0 == *y1) {  // axis lines are clamped
        if ((*x0 == *x1 && (*x0 < 0 || *x0 > w)) || (*y0 == *y1 && (*y0 < 0 || *y0 > h))) {
            return 0;
        }
        *x0 = static_cast<int32_t>(std::clamp<double>(*x0, 0, w));
        *x1 = static_cast<int32_t>(std::clamp<double>(*x1, 0, w));
        *y0 = static_cast<int32_t>(std::clamp<double>(*y0, 0, h));
        *y1 = static_cast<int32_t>(std::clamp<double>(*y1, 0, h));
        return 1;
    }
    // Other lines are moved along their slope onto the target's edges.
    double t0 = 0, t1 = 1;
    // Neither can be zero here, because axis-parallel lines returned above. The divisions by p
    // below depend on that.
    const double dx = *x1 - *x0, dy = *y1 - *y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x0 - 0.0, w - *x0, *y0 - 0.0, h - *y0};
    // Liang-Barsky clipping: t runs from 0 at the first point to 1 at the second. Borders the line
    // enters raise t0, borders it leaves lower t1. On a bitmap of 101 x 101, the line (-50, 0) to
    // (150, 100) gets t0 = 50 / 200 = 0.25 and t1 = 150 / 200 = 0.75, which is (0, 25) to (100,
    // 75).
    for (int i = 0; i < 4; ++i) {
        const double r = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
    }
    // The line would leave before it enters, so it misses the bitmap.
    if (t0 > t1) {
        return 0;
    }
    // The start values are saved because x0 and y0 are overwritten before the second end is
    // computed from them.
    const int32_t ax = *x0, ay = *y0;
    *x0 = static_cast<int32_t>(std::lround(ax + t0 * dx));
    *y0 = static_cast<int32_t>(std::lround(ay + t0 * dy));
    *x1 = static_cast<int32_t>(std::lround(ax + t1 * dx));
    *y1 = static_cast<int32_t>(std::lround(ay + t1 * dy));
    return 1;
}

// The address is supplied by the caller; x and y serve just for the bounds test and must describe
// the same pixel.
void AntiLine_DrawLinePixelEx(tagANTILINE *ctx, uint8_t *pixel, int32_t x, int32_t y, int32_t, uint16_t colour)
{
    if (HasTarget(ctx) && pixel != nullptr && x >= 0 && y >= 0 && x < ctx->pstBitmap->nWidth &&
        y < ctx->pstBitmap->nHeight) {
        Store(pixel, colour);
    }
}

void AntiLine_DrawLineEx(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour)
{
    if (!HasTarget(ctx) || AntiLine_IsPixelInLineNeedDraw(ctx, &x0, &y0, &x1, &y1) == 0) {
        return;
    }
    AntiLine_WalkLine(x0, y0, x1, y1, [&](int32_t x, int32_t y) {
        // The address is computed before the bounds test, so negative coordinates are raised to 0
        // to keep it inside the bitmap. The real x and y are passed on and such a pixel is
        // rejected.
        AntiLine_DrawLinePixelEx(ctx, PixelAt(ctx, std::max(x, 0), std::max(y, 0)), x, y, 0, colour);
    });
}

void AntiLine_DrawLine(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    AntiLine_DrawLineEx(ctx, x0, y0, x1, y1, 0);
}

void AntiLine_DrawAntiPolylineEx(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour)
{
    if (!HasTarget(ctx) || points == nullptr || count < 2) {
        return;
    }
    const tagGBITMAP *b = ctx->pstBitmap;
    // A closed line is drawn wherever it lies. An open one is skipped as a whole unless at least
    // one vertex is in the target, borders included.
    bool draw = points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
    for (int32_t i = 0; i < count && !draw; ++i) {
        draw = points[i].x >= 0 && points[i].x <= b->nWidth && points[i].y >= 0 && points[i].y <= b->nHeight;
    }
    if (!draw) {
        return;
    }
    for (int32_t k = 0; k + 1 < count; ++k) {
        AntiLine_DrawLineEx(ctx, points[k].x, points[k].y, points[k + 1].x, points[k + 1].y, colour);
    }
}

void AntiLine_DrawAntiPolyline(tagANTILINE *ctx, const tagGPOINT *points, int32_t count)
{
    AntiLine_DrawAntiPolylineEx(ctx, points, count, 0);
}

void AntiLine_DrawVLine(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour)
{
    // A slanted line is ignored, not approximated.
    if (HasTarget(ctx) && x0 == x1) {
        VSpan(ctx, x0, y0, y1, &colour);
    }
}

void AntiLine_DrawHLine(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour)
{
    if (!HasTarget(ctx) || y0 != y1) {
        return;
    }
    if (y0 < ctx->nClipTop || y0 > ctx->nClipBottom) {
        return;
    }
    HSpanTarget(ctx, std::max(std::min(x0, x1), ctx->nClipLeft), std::min(std::max(x0, x1), ctx->nClipRight), y0,
                &colour);
}

namespace {
// Common check and set-up for the pattern calls. Only the pointer is stored, so the pattern must
// stay valid until drawing ends. On failure the context keeps its earlier pattern.
bool SetPattern(tagANTILINE *ctx, const uint8_t *pattern, int32_t pw, int32_t ph)
{
    if (!HasTarget(ctx) || pattern == nullptr || pw < 1 || ph < 1) {
        return false;
    }
    ctx->pPattern = pattern;
    ctx->nPatternWidth = pw;
    ctx->nPatternHeight = ph;
    return true;
}

// Copies pattern pixels (two or three bytes, the target's format) onto a span.
void PatternCopy(tagANTILINE *ctx, int32_t x0, int32_t x1, int32_t y, bool vertical, int32_t y1)
{
    const tagGBITMAP *b = ctx->pstBitmap;
    const int32_t bpp = b->nBytesPerPixel;
    auto copy = [&](int32_t x, int32_t yy) {
        // Each pixel is tested against both clip rectangle and bitmap, so the span may extend
        // beyond them.
        if (!Visible(ctx, x, yy)) {
            return;
        }
        const int32_t c = ((x + 1) % ctx->nPatternWidth + ctx->nPatternWidth) % ctx->nPatternWidth;
        const int32_t r = (yy % ctx->nPatternHeight + ctx->nPatternHeight) % ctx->nPatternHeight;
        // Unlike PatternPixel this copies up to three bytes, so a three-byte target gets the
        // complete pixel. A fourth byte is left unchanged.
        std::memcpy(PixelAt(ctx, x, yy), ctx->pPattern + (static_cast<ptrdiff_t>(r) * ctx->nPatternWidth + c) * bpp,
                    static_cast<size_t>(std::min(bpp, 3)));
    };
    // A vertical run goes from y to y1 at x0, a horizontal one from x0 to x1 at y; the remaining
    // argument is ignored. Both ends are included and may come in either order.
    if (vertical) {
        for (int32_t yy = std::min(y, y1); yy <= std::max(y, y1); ++yy) {
            copy(x0, yy);
        }
    } else {
        for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
            copy(x, y);
        }
    }
}
}  // namespace

void AntiLine_DrawHLine2(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t *pattern,
                         int32_t pw, int32_t ph)
{
    if (y0 == y1 && SetPattern(ctx, pattern, pw, ph)) {
        PatternCopy(ctx, x0, x1, y0, false, y0);
    }
}

void AntiLine_DrawHLineFill(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            const uint8_t *pattern, int32_t pw, int32_t ph)
{
    AntiLine_DrawHLine2(ctx, x0, y0, x1, y1, pattern, pw, ph);
}

void AntiLine_DrawVLineFill(tagANTILINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            const uint8_t *pattern, int32_t pw, int32_t ph)
{
    if (x0 == x1 && SetPattern(ctx, pattern, pw, ph)) {
        PatternCopy(ctx, x0, x0, y0, true, y1);
    }
}

void AntiLine_DrawPixelFill(tagANTILINE *ctx, int32_t x, int32_t y, const uint8_t *pattern, int32_t pw, int32_t ph)
{
    if (SetPattern(ctx, pattern, pw, ph)) {
        // A single pixel is a horizontal span whose two ends coincide.
        PatternCopy(ctx, x, x, y, false, y);
    }
}

// ---- Thick lines ------------------------------------------------------------------------------

void AntiLine_LineToRoundRect(int32_t x0, int32_t y0, int32_t, int32_t x1, int32_t y1, int32_t, tagGPOINT *out,
                              int32_t halfWidth)
{
    if (out == nullptr) {
        return;
    }
    // Ordering the ends from left to right makes the first six points the left cap, where
    // RotateLeftmostFirst searches, and keeps the table indices at 900 or below.
    const bool firstLeft = x0 <= x1;
    const tagGPOINT a{firstLeft ? x0 : x1, firstLeft ? y0 : y1, 0}, b{firstLeft ? x1 : x0, firstLeft ? y1 : y0, 0};
    const AngleTables &t = Angles();
    // The angle plus 360 is the table index of the angle.
    const int32_t deg = static_cast<int32_t>(std::atan2(static_cast<double>(b.y - a.y), b.x - a.x) * 180.0 / kPi + 360.0);
    // Six points 36 degrees apart make a half circle at each end, the right one turned by 180
    // degrees. For (0, 0) to (10, 0) with half width 4, the left cap runs from (0, 4) to (0, -4).
    // Its leftmost point is (-3, 1) at index 2, and opposite it at index 8 lies the rightmost,
    // (13, -1). Equal end points give a round dot.
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t ia = deg + 90 + 36 * i, ib = deg + 270 + 36 * i;
        out[i] = tagGPOINT{static_cast<int32_t>(a.x + halfWidth * t.cosv[ia]),
                           static_cast<int32_t>(a.y + halfWidth * t.sinv[ia]), 0};
        out[6 + i] = tagGPOINT{static_cast<int32_t>(b.x + halfWidth * t.cosv[ib]),
                               static_cast<int32_t>(b.y + halfWidth * t.sinv[ib]), 0};
    }
    // Also writes the closing point, so out must hold 13 points.
    RotateLeftmostFirst(out, 12);
}

int32_t AntiLine_FillRoundRect(tagANTILINE *ctx, const tagGPOINT *polygon, int32_t count, uint16_t colour)
{
    // Paints just the inside without the blended outline, and with the shift last stored in the
    // context.
    return FillColumns(ctx, polygon, count, &colour);
}

int32_t AntiLine_FillRoundRectFill(tagANTILINE *ctx, const tagGPOINT *polygon, int32_t count, int32_t pw,
                                   int32_t ph, const uint8_t *pattern)
{
    if (!SetPattern(ctx, pattern, pw, ph)) {
        return 0;
    }
    // The null colour makes the spans read the pattern that was set above.
    return FillColumns(ctx, polygon, count, nullptr);
}

namespace {
void CapsuleLine(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t fill, uint16_t outline,
                 int32_t halfWidth, bool rect, bool pattern)
{
    if (!HasTarget(ctx) || points == nullptr) {
        return;
    }
    tagGPOINT poly[ANTILINE_ROUNDRECT_POINTS];
    // Each segment is a complete shape of its own. Round caps of neighbouring segments overlap at
    // the shared vertex and so form the joint.
    for (int32_t k = 0; k + 1 < count; ++k) {
        const tagGPOINT &a = points[k], &b = points[k + 1];
        int32_t n;
        if (rect) {
            RectPolygon(a, b, halfWidth, poly);
            n = 5;
        } else {
            AntiLine_LineToRoundRect(a.x, a.y, a.z, b.x, b.y, b.z, poly, halfWidth);
            n = ANTILINE_ROUNDRECT_POINTS;
        }
        if (pattern) {
            FillColumns(ctx, poly, n, nullptr);
            PolyThin(ctx, poly, n, true);
        } else {
            // The fill must come before the outline: the outline blends over the solid inner
            // pixels, and a later fill would overwrite that blend.
            FillColumns(ctx, poly, n, &fill);
            ctx->usColour = outline;
            PolyThin(ctx, poly, n, false);
        }
    }
}
}  // namespace

void AntiLine_DrawPolyline(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour,
                           int32_t halfWidth, int32_t dx, int32_t dy)
{
    if (ctx == nullptr) {
        return;
    }
    // The shift stays in the context after the call and also affects later calls that do not set
    // their own.
    ctx->nOffsetX = dx;
    ctx->nOffsetY = dy;
    CapsuleLine(ctx, points, count, colour, colour, halfWidth, false, false);
}

void AntiLine_DrawPolylineSide(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t fill,
                               uint16_t outline, int32_t halfWidth)
{
    if (ctx == nullptr) {
        return;
    }
    ctx->nOffsetX = 0;
    ctx->nOffsetY = 0;
    CapsuleLine(ctx, points, count, fill, outline, halfWidth, false, false);
}

void AntiLine_DrawPolylineRect(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour,
                               int32_t halfWidth, int32_t dx, int32_t dy)
{
    if (ctx == nullptr) {
        return;
    }
    ctx->nOffsetX = dx;
    ctx->nOffsetY = dy;
    CapsuleLine(ctx, points, count, colour, colour, halfWidth, true, false);
}

void AntiLine_DrawPolylineFill(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, int32_t halfWidth,
                               int32_t pw, int32_t ph, const uint8_t *pattern)
{
    if (SetPattern(ctx, pattern, pw, ph)) {
        // The two zero colours are unused in pattern mode.
        CapsuleLine(ctx, points, count, 0, 0, halfWidth, false, true);
    }
}

void AntiLine_DrawPolyAntialiasedLF(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, int32_t pw,
                                    int32_t ph, const uint8_t *pattern)
{
    if (SetPattern(ctx, pattern, pw, ph)) {
        PolyThin(ctx, points, count, true);
    }
}

void AntiLine_DrawAntiPolylineFill(tagANTILINE *ctx, tagGBITMAP *bitmap, const tagGPOINT *points, int32_t count,
                                   int32_t halfWidth, int32_t pw, int32_t ph, const uint8_t *pattern)
{
    if (ctx == nullptr || bitmap == nullptr) {
        return;
    }
    // Replaces the context's bitmap and clip rectangle with this bitmap's full area, and they
    // remain set afterwards.
    AntiLine_SetAntiRect(ctx, bitmap, 0, 0, bitmap->nWidth - 1, bitmap->nHeight - 1);
    AntiLine_DrawPolylineFill(ctx, points, count, halfWidth, pw, ph, pattern);
}

int32_t AntiLine_DrawDashLine(tagANTILINE *ctx, tagGBITMAP *bitmap, const tagGPOINT *points, int32_t count,
                              int32_t dash, int32_t gap, int32_t halfWidth, uint16_t colour)
{
    if (ctx == nullptr || bitmap == nullptr || points == nullptr || count < 2 || dash < 1 ||
        dash > ANTILINE_MAX_DASH || gap < 0) {
        return 0;
    }
    // Sets the bitmap alone; the clip rectangle stays as the caller left it and still limits the
    // dashes.
    ctx->pstBitmap = bitmap;
    if (!HasTarget(ctx)) {
        return 0;
    }
    // The pattern runs on across the vertices: a dash of `dash` pixels is
    // drawn as a short rectangle line, then `gap` pixels are skipped.
    bool inDash = true;
    int32_t run = 0;
    tagGPOINT first{}, last{};
    // The dash is a straight rectangle from its first to its last pixel, so one that runs across a
    // vertex cuts the corner.
    auto flush = [&]() {
        const tagGPOINT seg[2] = {first, last};
        AntiLine_DrawPolylineRect(ctx, seg, 2, colour, halfWidth, 0, 0);
    };
    for (int32_t k = 0; k + 1 < count; ++k) {
        bool skipFirst = k > 0;  // the shared vertex counts once
        AntiLine_WalkLine(points[k].x, points[k].y, points[k + 1].x, points[k + 1].y, [&](int32_t x, int32_t y) {
            if (skipFirst) {
                skipFirst = false;
                return;
            }
            if (inDash) {
                if (run == 0) {
                    first = tagGPOINT{x, y, 0};
                }
                last = tagGPOINT{x, y, 0};
                // With dash 3 and gap 2, pixels 0-2 are drawn, 3-4 skipped and 5-7 drawn. With gap
                // 0 the walk stays in the dash state and the next pixel starts a new dash.
                if (++run == dash) {
                    flush();
                    run = 0;
                    inDash = gap == 0;
                }
            } else if (++run >= gap) {
                run = 0;
                inDash = true;
            }
        });
    }
    if (inDash && run > 0) {  // the unfinished last dash is drawn as well
        flush();
    }
    return 1;
}

void AntiLine_DrawAntiPolyline3D(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour,
                                 int32_t width, int32_t style)
{
    if (!HasTarget(ctx)) {
        return;
    }
    tagGBITMAP *b = ctx->pstBitmap;
    // The D3 object is given the current bitmap before each draw, because AntiLine_SetAntiRect
    // does not pass a change of bitmap on to it. The area is the full bitmap, not the context's
    // clip rectangle.
    D3Line_SetRect(ctx->pstD3, b, ctx, 0, 0, b->nWidth - 1, b->nHeight - 1);
    D3Line_Polyline3D(ctx->pstD3, b->pPixels, points, count, colour, width, b->nWidth, b->nHeight, style);
}

void AntiLine_DrawAntiRouteline3D(tagANTILINE *ctx, const tagGPOINT *points, int32_t count, uint16_t colour,
                                  uint16_t colour2, int32_t width, int32_t style)
{
    if (!HasTarget(ctx)) {
        return;
    }
    tagGBITMAP *b = ctx->pstBitmap;
    D3Line_SetRect(ctx->pstD3, b, ctx, 0, 0, b->nWidth - 1, b->nHeight - 1);
    D3Line_Routeline3D(ctx->pstD3, b->pPixels, points, count, colour, colour2, width, b->nWidth, b->nHeight, style);
}

// ---- Polygons -------------------------------------------------------------------------------

int32_t AntiLine_NavFillPolygon(tagANTILINE *ctx, int32_t, const tagGPOINT *const *points, int32_t count,
                                uint16_t colour, int32_t dx, int32_t dy)
{
    // Each point yields at most one edge, so the limit on count also protects the edge arrays.
    if (!HasTarget(ctx) || points == nullptr || count < 1 || count > ANTILINE_MAX_EDGES) {
        return 0;
    }
    int32_t yLow, yHigh;
    const int32_t edges = BuildEdges(ctx, count, dx, dy, [&](int32_t i) -> const tagGPOINT & { return *points[i]; },
                                     &yLow, &yHigh);
    // A polygon with no height has no edges; nothing is drawn, yet the result is 1, since 0
    // reports unusable arguments.
    if (edges > 0) {
        ScanFill(ctx, edges, yLow, yHigh, &colour);
    }
    return 1;
}

int32_t AntiLine_FillPolygon(tagANTILINE *ctx, const tagGPOINT *const *points, int32_t count, uint16_t colour,
                             int32_t dx, int32_t dy)
{
    if (points == nullptr) {
        return 0;
    }
    if (!HasTarget(ctx) || count < 1 || count > ANTILINE_MAX_EDGES) {
        return 0;
    }
    // A polygon skipped by this test still returns 1.
    if (InsideOrClosed(ctx, points, count, dx, dy)) {
        AntiLine_NavFillPolygon(ctx, 0, points, count, colour, dx, dy);
    }
    return 1;
}

int32_t AntiLine_NavFillPolygon2(tagANTILINE *ctx, int32_t, const tagGPOINT *points, int32_t count,
                                 const uint8_t *pattern, int32_t pw, int32_t ph)
{
    if (points == nullptr || count < 1 || count > ANTILINE_MAX_EDGES || !SetPattern(ctx, pattern, pw, ph)) {
        return 0;
    }
    int32_t yLow, yHigh;
    // Here the points are a plain array, while the other fills take an array of pointers.
    const int32_t edges = BuildEdges(ctx, count, 0, 0, [&](int32_t i) -> const tagGPOINT & { return points[i]; },
                                     &yLow, &yHigh);
    if (edges > 0) {
        ScanFill(ctx, edges, yLow, yHigh, nullptr);
    }
    return 1;
}

int32_t AntiLine_NavFillPolygonBmp(tagANTILINE *ctx, int32_t, const tagGPOINT *const *points, int32_t count,
                                   int32_t pw, int32_t ph, const uint8_t *pattern)
{
    if (points == nullptr || count < 1 || count > ANTILINE_MAX_EDGES || !SetPattern(ctx, pattern, pw, ph)) {
        return 0;
    }
    int32_t yLow, yHigh;
    const int32_t edges = BuildEdges(ctx, count, 0, 0, [&](int32_t i) -> const tagGPOINT & { return *points[i]; },
                                     &yLow, &yHigh);
    if (edges > 0) {
        ScanFill(ctx, edges, yLow, yHigh, nullptr);
    }
    return 1;
}

int32_t AntiLine_FillPolygonWithBitmap(tagANTILINE *ctx, int32_t, const tagGPOINT *const *points, int32_t count,
                                       int32_t pw, int32_t ph, const uint8_t *pattern)
{
    if (points == nullptr || pattern == nullptr || pw < 1 || ph < 1 || !HasTarget(ctx) || count < 1 ||
        count > ANTILINE_MAX_EDGES) {
        return 0;
    }
    // The arguments are checked before this test because it dereferences the points and the
    // bitmap.
    if (InsideOrClosed(ctx, points, count, 0, 0)) {
        AntiLine_NavFillPolygonBmp(ctx, 0, points, count, pw, ph, pattern);
    }
    return 1;
}
