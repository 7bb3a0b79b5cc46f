/*
 * Pseudo-3D bands (see d3line.h). A band's width at a screen row is the
 * requested width times a perspective factor of the row, so a road is wider
 * near the viewer (bottom of the screen). Bands are filled as quadrilaterals
 * with the rasteriser's polygon filler, joined with filled circles and edged
 * with smoothed lines.
 */
#include "Engine/graphics/soft/d3line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/graphics/soft/antiline.h"
#include "Engine/graphics/soft/ui_dm.h"

namespace {

constexpr int32_t kRowMargin = 20;       // rows nearer the top or bottom use the factor of this row
constexpr int32_t kRouteMaxWidth = 148;  // widest route band

// Row r of the disc table: the half-width h of each row dy is the largest h
// with h^2 + dy^2 <= (r + 1/2)^2, stored as the odd width 2h + 1.
struct DiscTable {
    // Row r uses its first 2r + 1 bytes, indexed by dy + r; the bytes after them stay zero.
    uint8_t rows[D3LINE_DISC_ROWS][D3LINE_DISC_BYTES] = {};
    constexpr DiscTable()
    {
        for (int r = 0; r < D3LINE_DISC_ROWS; ++r) {
            // Both sides of the radius test are multiplied by 4 to stay in integers, so limit is
            // (2r + 1)^2. For r = 2 it is 25: dy = 0 and dy = +-1 reach h = 2 and store 5, dy =
            // +-2 stops at h = 1 and stores 3, which gives the rows 3, 5, 5, 5, 3.
            const int limit = (2 * r + 1) * (2 * r + 1);
            for (int dy = -r; dy <= r; ++dy) {
                int h = 0;
                while (4 * (h + 1) * (h + 1) + 4 * dy * dy <= limit) {
                    ++h;
                }
                rows[r][dy + r] = static_cast<uint8_t>(2 * h + 1);
            }
        }
    }
};
// Built at compile time, so the discs cost nothing at start-up and are read-only.
constexpr DiscTable kDiscs{};

// Moves green into the upper half word and leaves red and blue below, with at least five empty
// bits above each channel. One multiplication by a weight up to 31 can then scale all three
// channels without one running into the next.
uint32_t Spread(uint32_t p) { return (p | (p << 16)) & 0x07E0F81Fu; }

// A pixel must pass both the inclusive clip rectangle and the bitmap bounds, so a clip rectangle
// larger than the bitmap cannot lead to a write outside it.
bool Visible(const tagD3LINE *ctx, int32_t x, int32_t y)
{
    const tagGBITMAP *b = ctx->pstBitmap;
    return b != nullptr && b->pPixels != nullptr && x >= ctx->nClipLeft && x <= ctx->nClipRight &&
           y >= ctx->nClipTop && y <= ctx->nClipBottom && x >= 0 && y >= 0 && x < b->nWidth && y < b->nHeight;
}

// Does no range check of its own; callers must have passed Visible for the same pixel. The
// products are formed in ptrdiff_t so that large bitmaps do not overflow 32 bits.
uint8_t *At(const tagD3LINE *ctx, int32_t x, int32_t y)
{
    const tagGBITMAP *b = ctx->pstBitmap;
    return b->pPixels + static_cast<ptrdiff_t>(y) * b->nPitch + static_cast<ptrdiff_t>(x) * b->nBytesPerPixel;
}

void Put(const tagD3LINE *ctx, int32_t x, int32_t y, uint16_t c)
{
    if (Visible(ctx, x, y)) {
        // memcpy writes the two bytes without asking for an aligned address.
        std::memcpy(At(ctx, x, y), &c, 2);
    }
}

// Blends c over the stored pixel in steps of 1/32: weight 0 keeps the old colour, and 31 comes
// close to c without quite reaching it. A blue of 31 over 0 gives 15 at weight 16 and 30 at weight
// 31.
void Mix(const tagD3LINE *ctx, int32_t x, int32_t y, uint16_t c, uint32_t weight)
{
    if (!Visible(ctx, x, y)) {
        return;
    }
    uint16_t old;
    std::memcpy(&old, At(ctx, x, y), 2);
    const uint32_t d = Spread(old), s = Spread(c);
    // Where the new channel is darker, s - d wraps, which is intended: the arithmetic is modulo
    // 2^32, and the bits that the unsigned shift gets wrong lie above green and are masked off on
    // the next line.
    const uint32_t r = d + (((s - d) * weight) >> 5);
    const uint16_t out = static_cast<uint16_t>((r & 0xF81Fu) | ((r >> 16) & 0x07E0u));
    std::memcpy(At(ctx, x, y), &out, 2);
}

void HRun(const tagD3LINE *ctx, int32_t x0, int32_t x1, int32_t y, uint16_t c)
{
    for (int32_t x = x0; x <= x1; ++x) {
        Put(ctx, x, y, c);
    }
}

// 0xAARRGGBB of a 5-6-5 colour, the form the polygon filler takes.
uint32_t Expand565(uint16_t c)
{
    // Each channel goes to the top bits of its byte and the low bits stay zero, so white 0xFFFF
    // becomes 0xFFF8FCF8.
    const uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return 0xFF000000u | (r << 19) | (g << 10) | (b << 3);
}

// An odd width has a centre pixel, so a band or disc lies evenly about its line: 4 becomes 5, 5
// stays, 0 becomes 1.
int32_t MakeOdd(int32_t w) { return (w & 1) ? w : w + 1; }

// The four corners of a band segment: (x, y) +- the half-width offsets.
void Quad(const tagGPOINT &a, const tagGPOINT &b, int32_t wa, int32_t wb, tagGPOINT *out)
{
    // The offsets follow the unit normal (-dy, dx) / len. From a = (10, 100) to b = (10, 50) the
    // normal is (1, 0), so with wa = 9 the corners at a are x = 14.5 and 5.5, cut to 14 and 5. A
    // zero length gives a zero normal instead of a division by zero.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    const double nx = len > 0 ? -dy / len : 0, ny = len > 0 ? dx / len : 0;
    const double ha = wa / 2.0, hb = wb / 2.0;
    // Corners run around the outline, with out[4] closing it. Callers rely on this order: 0-1 and
    // 3-2 are the two long sides, 0-3 and 1-2 the ends.
    out[0] = tagGPOINT{static_cast<int32_t>(a.x + nx * ha), static_cast<int32_t>(a.y + ny * ha), 0};
    out[1] = tagGPOINT{static_cast<int32_t>(b.x + nx * hb), static_cast<int32_t>(b.y + ny * hb), 0};
    out[2] = tagGPOINT{static_cast<int32_t>(b.x - nx * hb), static_cast<int32_t>(b.y - ny * hb), 0};
    out[3] = tagGPOINT{static_cast<int32_t>(a.x - nx * ha), static_cast<int32_t>(a.y - ny * ha), 0};
    out[4] = out[0];
}

void FillQuad(const tagD3LINE *ctx, const tagGPOINT *quad, uint16_t colour)
{
    const tagGBITMAP *b = ctx->pstBitmap;
    const int32_t size[2] = {b->nWidth, b->nHeight};
    UI_DM_FillPolygon(b->pPixels, size, b->nPitch, 0, 1, DM_KIND_565, quad, 5, Expand565(colour));
}

// Shared entry test of the band drawers. The pixels argument only has to be non-null; the drawing
// itself goes through ctx->pstBitmap. Two bytes per pixel are the minimum because Put and Mix
// write two.
bool Usable(const tagD3LINE *ctx, const uint8_t *pixels, const tagGPOINT *points, int32_t count)
{
    return ctx != nullptr && pixels != nullptr && points != nullptr && count >= 2 && ctx->pstBitmap != nullptr &&
           ctx->pstBitmap->pPixels != nullptr && ctx->pstBitmap->nBytesPerPixel >= 2;
}

}  // namespace

const uint8_t *D3Line_DiscRow(int32_t radius)
{
    // The row belongs to the static table and must not be freed; a radius outside the table gives
    // null.
    return radius >= 0 && radius < D3LINE_DISC_ROWS ? kDiscs.rows[radius] : nullptr;
}

tagD3LINE *D3Line_Create(void)
{
    void *block = Gmalloc(sizeof(tagD3LINE));
    if (block != nullptr) {
        // Zeroing leaves pstBitmap null, so Visible rejects every pixel until D3Line_SetRect has
        // supplied a target.
        std::memset(block, 0, sizeof(tagD3LINE));
    }
    return static_cast<tagD3LINE *>(block);
}

void D3Line_Destroy(tagD3LINE **owner)
{
    if (owner != nullptr) {
        // Only the context block is released; the bitmap and the owner are borrowed pointers.
        // Clearing the caller's pointer keeps it from being used afterwards.
        Gfree(*owner);
        *owner = nullptr;
    }
}

void D3Line_SetRect(tagD3LINE *ctx, tagGBITMAP *bitmap, tagANTILINE *owner, int32_t left, int32_t top, int32_t right,
                    int32_t bottom)
{
    if (ctx == nullptr) {
        return;
    }
    // The bitmap and owner are kept by pointer, so both must outlive any drawing with this
    // context. The clip edges are inclusive.
    ctx->pstBitmap = bitmap;
    ctx->pstOwner = owner;
    ctx->nClipLeft = left;
    ctx->nClipTop = top;
    ctx->nClipRight = right;
    ctx->nClipBottom = bottom;
}

double D3Line_WidthFactor(int32_t y, int32_t viewHeight, int32_t style)
{
    if (viewHeight <= 0) {
        return 1.0;
    }
    const double h = viewHeight;
    // The inner max keeps the upper bound from falling below the lower one when the view is less
    // than 40 rows high, as clamp requires.
    const double yc = std::clamp<double>(y, kRowMargin, std::max(kRowMargin, viewHeight - kRowMargin));
    const double sq = yc * yc / (h * h);
    if (style == 9 || style == 90) {
        // This curve is flatter than the others: it is smallest, about 1.24, a quarter of the way
        // down the view and grows below that.
        return sq + 1.3 - yc / (2 * h);
    }
    // Style 5 and unlisted styles keep k = 0. With a 400-row view the factor is then 0.0025 +
    // 0.025 + 0.5 = 0.5275 at row 20 and 0.5625 + 0.375 + 0.5 = 1.4375 at row 300. The low styles
    // can go negative near the top.
    double k = 0.0;
    switch (style) {
    case 0: k = -0.9; break;
    case 1: case 10: k = -0.7; break;
    case 2: case 20: k = -0.5; break;
    case 3: case 30: k = -0.4; break;
    case 4: case 40: k = -0.1; break;
    case 6: case 60: k = 0.1; break;
    case 7: case 70: k = 0.3; break;
    case 8: case 80: k = 0.5; break;
    default: break;
    }
    return sq + yc / (2 * h) + 0.5 + k;
}

int32_t D3Line_BandWidth(int32_t width, int32_t y, int32_t viewHeight, int32_t style, int32_t cap)
{
    const double q = D3Line_WidthFactor(y, viewHeight, style);
    int32_t w = static_cast<int32_t>(MakeOdd(width) * q);
    // A negative factor is brought to 0 here and MakeOdd then raises it to 1, so a distant band
    // thins to one pixel instead of vanishing.
    if (w < 0) {
        w = 0;
    }
    w = MakeOdd(w);
    // The cap comes last, so an even cap is returned as it is. Width 8 at factor 1.4375 becomes 9,
    // then 12, then 13 before the cap.
    return std::min(w, cap);
}

// Draws in ctx->usColour, which the caller must set first. Diameter 0 still gives one pixel.
void Round(tagD3LINE *ctx, int32_t x, int32_t y, int32_t diameter)
{
    if (ctx == nullptr || diameter < 0) {
        return;
    }
    // The cap bounds the table index below: (D3LINE_MAX_WIDTH - 1) / 2 must stay under
    // D3LINE_DISC_ROWS if either constant changes.
    const int32_t d = std::min(MakeOdd(diameter), D3LINE_MAX_WIDTH);
    const int32_t r = (d - 1) / 2;
    for (int32_t i = 0; i <= 2 * r; ++i) {
        const int32_t half = kDiscs.rows[r][i] / 2;
        HRun(ctx, x - half, x + half, y - r + i, ctx->usColour);
    }
}

void DrawCircle(tagD3LINE *ctx, int32_t cx, int32_t cy, int32_t radius, uint16_t colour)
{
    if (ctx == nullptr || radius < 0) {
        return;
    }
    // Each outline point is blended lightly together with its horizontal neighbour on the side of
    // the centre, which gives a soft two-pixel rim.
    auto pair = [&](int32_t x, int32_t y) {
        Mix(ctx, x, y, colour, 6);
        Mix(ctx, x < cx ? x + 1 : x - 1, y, colour, 6);
    };
    // Midpoint circle: one octant is stepped and mirrored eight ways, and the sign of d decides
    // whether y drops. Radius 3 visits (0, 3), (1, 3) and (2, 2), then stops because x has passed
    // y.
    int32_t d = 1 - radius, y = radius;
    for (int32_t x = 0; x <= y; ++x) {
        pair(cx + x, cy + y);
        pair(cx - x, cy + y);
        pair(cx + x, cy - y);
        pair(cx - x, cy - y);
        pair(cx + y, cy + x);
        pair(cx - y, cy + x);
        pair(cx + y, cy - x);
        pair(cx - y, cy - x);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
    }
}

void DrawCircleFill(tagD3LINE *ctx, int32_t cx, int32_t cy, int32_t radius)
{
    if (ctx == nullptr || radius < 0) {
        return;
    }
    auto column = [&](int32_t x, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y) {
            Put(ctx, x, y, ctx->usColour);
        }
    };
    // The same midpoint walk as DrawCircle, but the mirrored points become vertical runs. Columns
    // may be drawn more than once, which is harmless because Put overwrites instead of blending.
    int32_t d = 1 - radius, y = radius;
    for (int32_t x = 0; x <= y; ++x) {
        column(cx + x, cy - y, cy + y);
        column(cx - x, cy - y, cy + y);
        column(cx + y, cy - x, cy + x);
        column(cx - y, cy - x, cy + x);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
    }
}

void DrawWuLine16565(tagD3LINE *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour)
{
    if (ctx == nullptr) {
        return;
    }
    // Stepping along the longer axis gives a pixel pair for each step and leaves no gaps; a and b
    // below are the major and minor coordinates.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    int32_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0, a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    auto plot = [&](int32_t a, int32_t b, uint32_t w) {
        if (xMajor) {
            Mix(ctx, a, b, colour, w);
        } else {
            Mix(ctx, b, a, colour, w);
        }
    };
    // A line along the y axis blends its first end point lightly.
    plot(a0, b0, x0 == x1 && y0 != y1 ? 1 : 15);
    plot(a1, b1, 15);
    const int32_t major = a1 - a0;
    if (major <= 1) {
        return;
    }
    // The slope is held in thousandths of a pixel per step: one pixel over three steps becomes
    // 333.
    const float slope = static_cast<float>(b1 - b0) / static_cast<float>(major) * 1000.0f;
    const int32_t s = static_cast<int32_t>(slope);
    const tagGBITMAP *bmp = ctx->pstBitmap;
    const int32_t limit = bmp != nullptr ? (xMajor ? bmp->nWidth : bmp->nHeight) : 0;
    // Only the part of the major axis near the bitmap is walked, so far-off end points cost no
    // time; Mix rejects what still falls outside.
    const int32_t first = std::max(a0 + 1, 0), last = std::min(a1 - 1, limit);
    // Starts the minor coordinate at the first walked step, not at a0, so clipping does not shift
    // the line. 64 bits are needed because coordinates are multiplied by 1000.
    int64_t m = static_cast<int64_t>(b0) * 1000 + static_cast<int64_t>(s) * (first - a0);
    for (int32_t a = first; a <= last; ++a, m += s) {
        int64_t pixel = m / 1000, f = m % 1000;
        // Division truncates towards zero, so negative positions are turned into a floor: m = -250
        // becomes pixel -1 with fraction 750.
        if (f < 0) {
            f += 1000;
            --pixel;
        }
        // The two weights always add up to 31: fraction 0 gives 31 and 0, fraction 500 gives 15
        // and 16.
        const uint32_t w = static_cast<uint32_t>((1000 - f) >> 5) & 31u;
        plot(a, static_cast<int32_t>(pixel), w);
        plot(a, static_cast<int32_t>(pixel + 1), 31 - w);
    }
}

void ClipLine(int32_t *x, int32_t *y, int32_t xRef, int32_t yRef, int32_t width, int32_t height)
{
    if (x == nullptr || y == nullptr) {
        return;
    }
    // Slides the point along the line through the reference end until it meets the view edge,
    // first in x, then in y. With a 400 x 300 view, (-50, 100) seen from (50, 200) becomes (0,
    // 150). The reference end itself is not moved.
    double px = *x, py = *y;
    const double dx = px - xRef, dy = py - yRef;
    if (px < 0 && dx != 0) {
        py = yRef + dy * (0 - xRef) / dx;
        px = 0;
    } else if (px > width && dx != 0) {
        py = yRef + dy * (width - xRef) / dx;
        px = width;
    }
    // The direction is taken again from the point already cut in x, so the second cut starts from
    // the shortened segment.
    const double ddx = px - xRef, ddy = py - yRef;
    if (py < 0 && ddy != 0) {
        px = xRef + ddx * (0 - yRef) / ddy;
        py = 0;
    } else if (py > height && ddy != 0) {
        px = xRef + ddx * (height - yRef) / ddy;
        py = height;
    }
    *x = static_cast<int32_t>(px);
    *y = static_cast<int32_t>(py);
}

namespace {

// Walks the segments of a perspective polyline, the end nearer the viewer
// (larger y) first, and hands each non-degenerate one to draw with its
// outline quad and the band widths at both ends.
template <typename Draw>
int32_t ForEachBand(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count, uint16_t colour,
                    int32_t width, int32_t viewWidth, int32_t viewHeight, int32_t style, Draw draw)
{
    if (!Usable(ctx, pixels, points, count)) {
        return 1;
    }
    // DrawCircleFill takes its colour from the context, so this must be set before draw runs.
    ctx->usColour = colour;
    ctx->nViewWidth = viewWidth;
    ctx->nViewHeight = viewHeight;
    for (int32_t k = 0; k + 1 < count; ++k) {
        const bool swap = points[k + 1].y > points[k].y;
        const tagGPOINT &a = swap ? points[k + 1] : points[k], &b = swap ? points[k] : points[k + 1];
        // Repeated points have no direction to build a quad from.
        if (a.x == b.x && a.y == b.y) {
            continue;
        }
        const int32_t wa = D3Line_BandWidth(width, a.y, viewHeight, style, D3LINE_MAX_WIDTH);
        const int32_t wb = D3Line_BandWidth(width, b.y, viewHeight, style, D3LINE_MAX_WIDTH);
        tagGPOINT quad[5];
        Quad(a, b, wa, wb, quad);
        draw(a, b, wa, wb, quad);
    }
    return 1;
}

}  // namespace

int32_t D3Line_Polyline3D(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count, uint16_t colour,
                          int32_t width, int32_t viewWidth, int32_t viewHeight, int32_t style)
{
    return ForEachBand(ctx, pixels, points, count, colour, width, viewWidth, viewHeight, style,
                       [&](const tagGPOINT &a, const tagGPOINT &b, int32_t wa, int32_t wb, const tagGPOINT *quad) {
                           // The quad comes first, the discs then round the ends and close the
                           // gaps at bends, and the smoothed lines go last to soften the long
                           // sides. Widths below the cap are odd, so a radius of wa / 2 gives a
                           // disc as wide as the band.
                           FillQuad(ctx, quad, colour);
                           DrawCircleFill(ctx, a.x, a.y, wa / 2);
                           DrawCircleFill(ctx, b.x, b.y, wb / 2);
                           DrawWuLine16565(ctx, quad[0].x, quad[0].y, quad[1].x, quad[1].y, colour);
                           DrawWuLine16565(ctx, quad[3].x, quad[3].y, quad[2].x, quad[2].y, colour);
                       });
}

int32_t D3Line_PolylineBorder3D(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count,
                                uint16_t colour, int32_t width, int32_t viewWidth, int32_t viewHeight,
                                int32_t style)
{
    return ForEachBand(ctx, pixels, points, count, colour, width, viewWidth, viewHeight, style,
                       [&](const tagGPOINT &a, const tagGPOINT &b, int32_t wa, int32_t wb, const tagGPOINT *quad) {
                           // Only the sides and end circles are blended; the interior is left as
                           // it was.
                           DrawWuLine16565(ctx, quad[0].x, quad[0].y, quad[1].x, quad[1].y, colour);
                           DrawWuLine16565(ctx, quad[3].x, quad[3].y, quad[2].x, quad[2].y, colour);
                           DrawCircle(ctx, a.x, a.y, wa / 2, colour);
                           DrawCircle(ctx, b.x, b.y, wb / 2, colour);
                       });
}

int32_t D3Line_PolyNormalline(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count,
                              uint16_t colour, int32_t width, int32_t viewWidth, int32_t viewHeight)
{
    if (!Usable(ctx, pixels, points, count)) {
        return 1;
    }
    ctx->usColour = colour;
    ctx->nViewWidth = viewWidth;
    ctx->nViewHeight = viewHeight;
    // A constant width with no perspective; zero or negative widths become a single pixel.
    const int32_t d = std::min(MakeOdd(std::max(width, 0)), D3LINE_MAX_WIDTH);
    const tagGBITMAP *bmp = ctx->pstBitmap;
    for (int32_t k = 0; k + 1 < count; ++k) {
        // Stamps a disc at every pixel of the walk, so joints need no extra work and a repeated
        // point still leaves one disc.
        AntiLine_WalkLine(points[k].x, points[k].y, points[k + 1].x, points[k + 1].y, [&](int32_t x, int32_t y) {
            // Discs wholly outside the target are skipped.
            if (x + d >= 0 && y + d >= 0 && x - d < bmp->nWidth && y - d < bmp->nHeight) {
                Round(ctx, x, y, d);
            }
        });
    }
    return 1;
}

int32_t D3Line_Routeline3D(tagD3LINE *ctx, uint8_t *pixels, const tagGPOINT *points, int32_t count,
                           uint16_t colour, uint16_t colour2, int32_t width, int32_t viewWidth, int32_t viewHeight,
                           int32_t style)
{
    // Returns 0 on unusable input, unlike the other band drawers, which return 1.
    if (!Usable(ctx, pixels, points, count)) {
        return 0;
    }
    ctx->nViewWidth = viewWidth;
    ctx->nViewHeight = viewHeight;
    // Channels are widened to 8 bits with zero low bits, so pack restores the original colour
    // exactly.
    const int32_t r1 = (colour >> 8) & 0xF8, g1 = (colour >> 3) & 0xFC, b1 = (colour << 3) & 0xFF;
    const int32_t r2 = (colour2 >> 8) & 0xF8, g2 = (colour2 >> 3) & 0xFC, b2 = (colour2 << 3) & 0xFF;
    auto pack = [](int32_t r, int32_t g, int32_t b) {
        return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
    };
    // Layer k of L: from the second colour (outermost) to the first (centre).
    auto layerColour = [&](int32_t k, int32_t layers) -> uint16_t {
        if (layers == 1) {
            return pack((r1 + r2) / 2, (g1 + g2) / 2, (b1 + b2) / 2);
        }
        // The scaled step below falls short of the first colour, so the centre layer takes it
        // directly. With 3 layers the step is 127, and the middle layer lies about half way.
        if (k == layers - 1) {
            return colour;
        }
        const int32_t step = 255 / (layers - 1);
        return pack(r2 + k * (r1 - r2) * step / 256, g2 + k * (g1 - g2) * step / 256, b2 + k * (b1 - b2) * step / 256);
    };
    auto layerWidth = [](int32_t full, int32_t k, int32_t layers) {
        // Layer 0 has the full width and later ones shrink evenly, with even results lowered by
        // one: a width of 9 in 3 layers gives 9, 5 and 3.
        int32_t w = full * (layers - k) / layers;
        if (w > 0 && (w & 1) == 0) {
            --w;
        }
        return w;
    };
    // Slot-major order: every slot draws its layer of every segment.
    for (int32_t slot = 0; slot < D3LINE_MAX_LAYERS; ++slot) {
        // Going through all segments within a slot keeps the outer layers of one segment from
        // covering the bright centre of its neighbour at the joint.
        for (int32_t k = 0; k + 1 < count; ++k) {
            const bool swap = points[k + 1].y > points[k].y;
            const tagGPOINT &a = swap ? points[k + 1] : points[k], &b = swap ? points[k] : points[k + 1];
            if (a.x == b.x && a.y == b.y) {
                continue;
            }
            // Widths come from the unclipped ends, so cutting a segment at the view edge does not
            // change them.
            const int32_t wa = D3Line_BandWidth(width, a.y, viewHeight, style, kRouteMaxWidth);
            const int32_t wb = D3Line_BandWidth(width, b.y, viewHeight, style, kRouteMaxWidth);
            if (wa == 0) {
                continue;
            }
            // About one layer per four pixels of the nearer end, so narrow distant segments use
            // fewer.
            const int32_t layers = std::min(wa / 4 + 1, D3LINE_MAX_LAYERS);
            int32_t layer = -1;
            for (int32_t i = 0; i < layers; ++i) {
                // Spreads a segment's layers over all slots, so segments with different layer
                // counts progress from edge to centre together. Since layers never exceeds the
                // slot count, no two layers share a slot; three layers start at slots 0, one third
                // and two thirds.
                if (i * D3LINE_MAX_LAYERS / layers == slot) {
                    layer = i;
                }
            }
            if (layer < 0) {
                continue;
            }
            const int32_t la = layerWidth(wa, layer, layers), lb = layerWidth(wb, layer, layers);
            // Must be tested before drawing, because Round would still put a pixel for a width of
            // 0.
            if (la == 0) {
                continue;
            }
            const uint16_t c = layerColour(layer, layers);
            tagGPOINT pa = a, pb = b;
            ClipLine(&pa.x, &pa.y, b.x, b.y, viewWidth, viewHeight);
            // Uses the original a as reference, not the clipped pa, so both cuts lie on the same
            // line.
            ClipLine(&pb.x, &pb.y, a.x, a.y, viewWidth, viewHeight);
            tagGPOINT quad[5];
            Quad(pa, pb, la, lb, quad);
            FillQuad(ctx, quad, c);
            // Round reads the context colour, which changes with each layer.
            ctx->usColour = c;
            Round(ctx, pa.x, pa.y, la);
            Round(ctx, pb.x, pb.y, lb);
            // The smoothed sides are drawn by the owning line context; without one the layer keeps
            // its plain polygon edges.
            if (ctx->pstOwner != nullptr) {
                const tagGPOINT left[2] = {quad[0], quad[1]}, right[2] = {quad[3], quad[2]};
                AntiLine_DrawPolyline(ctx->pstOwner, left, 2, c, 1, 0, 0);
                AntiLine_DrawPolyline(ctx->pstOwner, right, 2, c, 1, 0, 0);
            }
        }
    }
    return 1;
}
