/*
 * Software rasteriser (see ui_dm.h). The line algorithms are written once over
 * a surface type: Surface565 for 16-bit 5-6-5 frame buffers and Surface24 for
 * three bytes per pixel. The surfaces differ in how they store and blend a
 * pixel and in the smoothed thin line (weights out of 32 against weights out
 * of 256); everything built on top (rings, wide segments, borders, shadows,
 * dashes, railways) is shared.
 */
#include "Engine/graphics/soft/ui_dm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Engine/frame/base/gmem.h"

// Draws smoothed lines, wide segments, borders, shadows, dashes, railways, rings, polygons and
// arrows into pixel memory that the caller owns. An entry function wraps its arguments in a small
// surface object on the stack and hands it to the shared templates. Wide segments are first
// clipped and recorded as Bresenham points in this object, and the edge lines, ring sweeps and end
// discs are then placed from those points. The object must therefore be made with DM_Gdi_Create
// before segments, dashes or polygon fills are drawn. It also carries the dash and railway phases
// from one segment to the next, so two drawing calls must not run at the same time.
tagDMGDI *g_pDMGdi = nullptr;

namespace {

// Thresholds of the slope |dy / dx| in millionths: outside the first range a
// segment counts as near an axis; inside the second it is a wide diagonal.
constexpr int64_t kNearAxisLow = 268601;
// In degrees, the near-axis segments are those flatter than about 15 or steeper than about 73.6.
// ContentSegment gives these a body one pixel narrower and an extra pair of smoothed edges.
constexpr int64_t kNearAxisHigh = 3399999;
// This range overlaps the near-axis one between 0.2328 and 0.2686. That does no harm, because the
// wide-diagonal test is applied at adjusted width 2 and the near-axis test at larger widths.
constexpr int64_t kWideDiagLow = 232760;
constexpr int64_t kWideDiagHigh = 3553190;
constexpr int32_t kDashRun = 10;     // recorded points per dash or gap
constexpr int32_t kRailwayRun = 15;  // recorded points per railway colour run
// Railway polylines and 24-bit dashed polylines wider than this are refused with -2 and nothing is
// drawn.
constexpr int32_t kRailwayMaxWidth = 9;
// Subtracted from each colour channel for shadows, stopping at 0.
constexpr int32_t kShadowDarken = 50;

// Edge shifts of the content segment (T) and of the border segment (U), by
// the adjusted width minus 2; odd indexes and indexes outside are 0.
constexpr int32_t kContentShift[19] = {1, 0, 1, 0, 1, 0, 2, 0, 2, 0, 2, 0, 3, 0, 3, 0, 4, 0, 4};
// A shift moves an edge line along the segment while the half width moves it across, which brings
// the offset closer to the true perpendicular. Wider lines need larger shifts.
constexpr int32_t kBorderShift[21] = {1, 0, 1, 0, 1, 0, 1, 0, 2, 0, 2, 0, 2, 0, 3, 0, 3, 0, 4, 0, 4};

// The range check is needed: at adjusted width 2 the caller also asks for index -2 and must get 0.
int32_t ContentShift(int32_t index) { return index >= 0 && index <= 18 ? kContentShift[index] : 0; }
int32_t BorderShift(int32_t index) { return index >= 0 && index <= 20 ? kBorderShift[index] : 0; }

// Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha. For example 0xFFFF8040
// gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
uint16_t To565(uint32_t c)
{
    return static_cast<uint16_t>(((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu));
}

// The spread form of a 5-6-5 pixel: green moved to the high half so that one
// multiplication blends all three channels.
uint32_t Spread(uint32_t p) { return (p | (p << 16)) & 0x07E0F81Fu; }
// The inverse of Spread. Its masks also drop the fraction bits and borrows that a blend leaves
// between the channels.
uint16_t Fold(uint32_t r) { return static_cast<uint16_t>((r & 0xF81Fu) | ((r >> 16) & 0x07E0u)); }

// Weight 0 leaves the pixel and 32 would give the full colour. The subtraction may wrap below
// zero; the final masks remove the borrow, so one expression serves rising and falling channels. A
// blue of 0 blended towards 31 at weight 15 becomes 465 >> 5 = 14.
uint16_t Blend565(uint16_t pixel, uint32_t colourSpread, uint32_t weight)
{
    const uint32_t p = Spread(pixel);
    return Fold(p + (((colourSpread - p) * weight) >> 5));
}

// Alpha is kept. For example 0xFF285A96 becomes 0xFF002864: 40 is clamped to 0, 90 becomes 40 and
// 150 becomes 100.
uint32_t Darken(uint32_t c)
{
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t ch = static_cast<int32_t>((c >> shift) & 0xFFu) - kShadowDarken;
        out |= static_cast<uint32_t>(ch < 0 ? 0 : ch) << shift;
    }
    return out;
}

// ---- Surfaces ------------------------------------------------------------------------

struct Surface565 {
    // The start of row 0. The surface borrows this memory, so it must outlive the drawing call.
    uint8_t *px;
    int32_t w, h, pitch;
    uint16_t c16;
    uint32_t cSpread;

    // A null size gives a 0 by 0 target, on which each clipped write does nothing. That lets the
    // entry functions build the surface before they check their arguments.
    Surface565(uint8_t *pixels, const int32_t *size, int32_t pitchBytes, uint32_t colour)
        : px(pixels), w(size ? size[0] : 0), h(size ? size[1] : 0), pitch(pitchBytes), c16(To565(colour)),
          cSpread(Spread(To565(colour)))
    {}
    // Both forms of the colour must change together: written pixels use c16 and blends use
    // cSpread. Shadows and railway runs call this after construction.
    void SetColour(uint32_t colour)
    {
        c16 = To565(colour);
        cSpread = Spread(c16);
    }
    // The unsigned casts turn a negative coordinate into a huge one, so one comparison per axis
    // covers both bounds.
    bool Inside(int32_t x, int32_t y) const
    {
        return static_cast<uint32_t>(x) < static_cast<uint32_t>(w) && static_cast<uint32_t>(y) < static_cast<uint32_t>(h);
    }
    // Makes no bounds check. The offsets are widened before the multiplication so that a large
    // target does not overflow 32 bits.
    uint8_t *At(int32_t x, int32_t y) const
    {
        return px + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * 2;
    }
    void Put(int32_t x, int32_t y) const
    {
        if (Inside(x, y)) {
            // A byte copy, because the pixel address may be odd.
            std::memcpy(At(x, y), &c16, 2);
        }
    }
    // Whole 16-bit words: the pixels and the pitch are 2-byte aligned.
    bool Aligned() const { return (reinterpret_cast<uintptr_t>(px) & 1u) == 0 && (pitch & 1) == 0; }
    // Pixels x0..x1 of row y, clipped.
    void PutSpan(int32_t x0, int32_t x1, int32_t y) const
    {
        if (static_cast<uint32_t>(y) >= static_cast<uint32_t>(h)) {
            return;
        }
        // Both ends are inclusive, so the last column is w - 1. A span wholly outside ends up with
        // x0 above x1 and is dropped.
        x0 = std::max(x0, 0);
        x1 = std::min(x1, w - 1);
        if (x0 <= x1) {
            PutRun(x0, y, x1 - x0 + 1);
        }
    }
    // Pixels y0..y1 of column x, clipped.
    void PutColumn(int32_t x, int32_t y0, int32_t y1) const
    {
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(w)) {
            return;
        }
        y0 = std::max(y0, 0);
        y1 = std::min(y1, h - 1);
        // The address is formed after clipping, and an empty column forms none.
        uint8_t *p = y0 <= y1 ? At(x, y0) : nullptr;
        for (int32_t y = y0; y <= y1; ++y, p += pitch) {
            std::memcpy(p, &c16, 2);
        }
    }
    // A run of pixels known to lie inside the target.
    void PutRun(int32_t x, int32_t y, int32_t n) const
    {
        uint8_t *p = At(x, y);
        // An aligned run is filled as 16-bit words. An odd address falls back to byte copies,
        // since a misaligned word store is not allowed on all targets.
        if ((reinterpret_cast<uintptr_t>(p) & 1u) == 0) {
            std::fill_n(reinterpret_cast<uint16_t *>(p), n, c16);
        } else {
            for (int32_t i = 0; i < n; ++i) {
                std::memcpy(p + 2 * i, &c16, 2);
            }
        }
    }
    // Blends with a weight out of 32.
    void Mix(int32_t x, int32_t y, uint32_t weight) const
    {
        if (Inside(x, y)) {
            uint16_t p;
            std::memcpy(&p, At(x, y), 2);
            p = Blend565(p, cSpread, weight);
            std::memcpy(At(x, y), &p, 2);
        }
    }
    // A light blend, 6 of 32. The ring walk visits some pixels more than once and each visit adds
    // to the blend, so blended rings cannot be replaced by the one-visit masks.
    void RingMix(int32_t x, int32_t y) const { Mix(x, y, 6); }
    // The smoothed line; times > 1 blends every pixel of it that often, as
    // drawing the same line that many times in a row would.
    void Wu(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t times = 1) const;
    // Selects the integer slope test in NearAxis.
    static constexpr bool kFloatSlope = false;
};

// Offers the same operations as Surface565, so the shared templates compile for both. Unlike that
// one it honours the row flip and the byte order.
struct Surface24 {
    uint8_t *px;
    int32_t w, h, pitch;
    bool flip;
    uint8_t b0, b1, b2;  // the colour in stored byte order

    // The colour is set in the body, not in the initialiser list, because SetColour reads order_,
    // which must have its value first.
    Surface24(uint8_t *pixels, const int32_t *size, int32_t pitchBytes, int32_t flipRows, int32_t order,
              uint32_t colour)
        : px(pixels), w(size ? size[0] : 0), h(size ? size[1] : 0), pitch(pitchBytes), flip(flipRows == 1),
          b0(0), b1(0), b2(0), order_(order)
    {
        SetColour(colour);
    }
    void SetColour(uint32_t colour)
    {
        const uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                      b = static_cast<uint8_t>(colour);
        // Order 1 stores blue first; other values store red first. Green stays in the middle.
        b0 = order_ == 1 ? b : r;
        b1 = g;
        b2 = order_ == 1 ? r : b;
    }
    bool Inside(int32_t x, int32_t y) const
    {
        return static_cast<uint32_t>(x) < static_cast<uint32_t>(w) && static_cast<uint32_t>(y) < static_cast<uint32_t>(h);
    }
    uint8_t *At(int32_t x, int32_t y) const
    {
        // With flip the rows are stored bottom up: in a target 480 rows high, y = 0 lies in stored
        // row 479.
        const int32_t row = flip ? h - 1 - y : y;
        return px + static_cast<ptrdiff_t>(row) * pitch + static_cast<ptrdiff_t>(x) * 3;
    }
    void Put(int32_t x, int32_t y) const
    {
        if (Inside(x, y)) {
            uint8_t *p = At(x, y);
            p[0] = b0;
            p[1] = b1;
            p[2] = b2;
        }
    }
    // Goes through Put, so this version clips, while the 5-6-5 one relies on its caller for that.
    void PutRun(int32_t x, int32_t y, int32_t n) const
    {
        for (int32_t i = 0; i < n; ++i) {
            Put(x + i, y);
        }
    }
    void PutSpan(int32_t x0, int32_t x1, int32_t y) const
    {
        for (int32_t x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
            Put(x, y);
        }
    }
    void PutColumn(int32_t x, int32_t y0, int32_t y1) const
    {
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y) {
            Put(x, y);
        }
    }
    // Blends with a weight out of 256.
    void Mix256(int32_t x, int32_t y, int32_t weight) const
    {
        if (Inside(x, y)) {
            uint8_t *p = At(x, y);
            // Moves the stored byte by weight/256 of its distance to the colour. From 100 towards
            // 200 at weight 127 it adds 12700 >> 8 = 49.
            p[0] = static_cast<uint8_t>(p[0] + ((weight * (b0 - p[0])) >> 8));
            p[1] = static_cast<uint8_t>(p[1] + ((weight * (b1 - p[1])) >> 8));
            p[2] = static_cast<uint8_t>(p[2] + ((weight * (b2 - p[2])) >> 8));
        }
    }
    // 48 of 256 is the same share as the 6 of 32 used on 5-6-5 surfaces.
    void RingMix(int32_t x, int32_t y) const { Mix256(x, y, 6 * 8); }
    // Keeps the shared code off its 16-bit store paths, which would write the wrong pixel size
    // here.
    bool Aligned() const { return false; }
    // Not a colour. SweepRings names c16 in a branch that Aligned() shuts off at run time, but
    // which must still compile for this type.
    uint16_t c16 = 0;
    void Wu(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    // Walks the whole line again for each repeat. The 5-6-5 version repeats the blend pixel by
    // pixel instead.
    void Wu(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t times) const
    {
        for (int32_t i = 0; i < times; ++i) {
            Wu(x0, y0, x1, y1);
        }
    }
    // Selects the floating-point slope test in NearAxis.
    static constexpr bool kFloatSlope = true;

  private:
    int32_t order_;
};

// The smoothed thin line in thousandths of a pixel (5-6-5: weights out of 32).
void Surface565::Wu(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t times) const
{
    // The walk goes along the longer axis, so each step moves at most one pixel on the other. a is
    // the coordinate on the long axis and b the one on the short axis.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    int32_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0, a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    // Swapping the ends makes a rise, which the clipping of the walk below depends on.
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    auto plot = [&](int32_t a, int32_t b, uint32_t weight) {
        for (int32_t i = 0; i < times; ++i) {
            if (xMajor) {
                Mix(a, b, weight);
            } else {
                Mix(b, a, weight);
            }
        }
    };
    // Returning here also means that the long axis is at least one step long from here on.
    if (a0 == a1 && b0 == b1) {  // one point: both end blends land on it
        for (int32_t i = 0; i < times; ++i) {
            Mix(x0, y0, 15);
            Mix(x0, y0, 15);
        }
        return;
    }
    // The ends get 15 of 32, a little under half, because a neighbouring line that starts at the
    // same point will blend there again.
    plot(a0, b0, 15);
    plot(a1, b1, 15);
    const int64_t major = a1 - a0;
    // Thousandths of a pixel per step, truncated towards zero. From (0,0) to (10,3) this is 300;
    // at step 5 the position is 1500, pixel 1 with fraction 500, so pixels 1 and 2 get weights 15
    // and 16.
    const int64_t s = major == 0 ? 0 : (static_cast<int64_t>(b1 - b0) * 1000) / major;
    // Only the steps that can touch the target are walked.
    const int32_t limit = xMajor ? w : h;
    // The two end pixels are already done, so the walk covers what lies between them. A start far
    // outside is skipped by this bound, not stepped through.
    const int32_t first = std::max(a0 + 1, -1), last = std::min(a1 - 1, limit);
    // Starts the position at the first step walked, so a clipped line keeps the course of the full
    // one.
    int64_t m = static_cast<int64_t>(b0) * 1000 + s * (first - a0);
    const int32_t minorLimit = xMajor ? h : w;
    // Each step writes a pixel and its neighbour at + 1, hence the + 1 on the upper bound. As the
    // slope is truncated towards zero, the position cannot pass either end, so testing the two
    // ends covers the whole walk.
    const bool inside = first >= 0 && last < limit && std::min(b0, b1) >= 0 && std::max(b0, b1) + 1 < minorLimit;
    if (inside) {
        // Every pixel and neighbour of the walk lies inside: no per-pixel checks.
        const ptrdiff_t stepMajor = xMajor ? 2 : pitch, stepMinor = xMajor ? pitch : 2;
        uint8_t *base = xMajor ? At(first, 0) : At(0, first);
        // m stays non-negative here, so its pixel and fraction can be carried
        // step by step instead of divided out each time.
        int64_t pixel = m / 1000, f = m % 1000;
        // Rounds down for falling lines too, so that the fractional step is in 0..999. A slope of
        // -300 becomes -1 pixel plus 700 thousandths.
        const int64_t sPixel = s >= 0 ? s / 1000 : -((-s + 999) / 1000);
        const int64_t sFrac = s - sPixel * 1000;
        const uint32_t c = cSpread;
        // Repeated blends stay in the spread form: folding and spreading again
        // would only mask the same bits.
        const uint16_t same = c16;
        // Works on a raw address without a bounds check, which the inside test above has made
        // possible.
        auto blend = [&](uint8_t *p, uint32_t weight) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            if (v == same) {  // the colour blended onto itself stays as it is
                return;
            }
            uint32_t r = Spread(v);
            for (int32_t i = 0; i < times; ++i) {
                r = (r + (((c - r) * weight) >> 5)) & 0x07E0F81Fu;
            }
            const uint16_t out = Fold(r);
            std::memcpy(p, &out, 2);
        };
        for (int32_t a = first; a <= last; ++a, base += stepMajor) {
            // The two weights add up to 31. Fraction 0 gives 31 and 0; fraction 999 gives 0 and
            // 31.
            const uint32_t w1 = static_cast<uint32_t>((1000 - f) >> 5) & 31u;
            uint8_t *p = base + pixel * stepMinor;
            blend(p, w1);
            blend(p + stepMinor, 31 - w1);
            pixel += sPixel;
            f += sFrac;
            // One carry is enough, because both the fraction and its step are below 1000.
            if (f >= 1000) {
                f -= 1000;
                ++pixel;
            }
        }
        return;
    }
    // The clipped route: the position is divided out at each step and Mix drops the pixels outside
    // the target.
    for (int32_t a = first; a <= last; ++a, m += s) {
        const int64_t pixel = m / 1000, f = m % 1000;
        const uint32_t w1 = static_cast<uint32_t>((1000 - f) >> 5) & 31u;
        if (m >= -999 && pixel <= INT32_MAX) {
            plot(a, static_cast<int32_t>(pixel), w1);
        }
        // The neighbour is tried one pixel earlier than the pixel itself, because it can lie on
        // row or column 0 while the pixel is still outside. The test against INT32_MAX keeps the +
        // 1 from overflowing.
        if (m >= -1999 && pixel < INT32_MAX) {
            plot(a, static_cast<int32_t>(pixel + 1), 31 - w1);
        }
    }
}

// The 24-bit smoothed line: float slope, weights out of 256.
void Surface24::Wu(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
{
    // The same walk along the longer axis as the 5-6-5 version, with the ends swapped if needed so
    // that a rises.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    int32_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0, a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    auto plot = [&](int32_t a, int32_t b, int32_t weight) {
        if (xMajor) {
            Mix256(a, b, weight);
        } else {
            Mix256(b, a, weight);
        }
    };
    // 127 of 256 is again just under half, leaving room for the line that joins here.
    plot(a0, b0, 127);
    plot(a1, b1, 127);
    const int32_t major = a1 - a0;
    const float s = major == 0 ? 0.0f : static_cast<float>(b1 - b0) / static_cast<float>(major) * 1000.0f;
    const int32_t limit = xMajor ? w : h;
    const int32_t first = std::max(a0 + 1, -1), last = std::min(a1 - 1, limit);
    for (int32_t a = first; a <= last; ++a) {
        // Each position is worked out from the start point, not added up step by step, so rounding
        // errors do not accumulate.
        const int64_t m = static_cast<int64_t>(b0) * 1000 + static_cast<int64_t>(s * static_cast<float>(a - a0));
        const int64_t pixel = m / 1000;
        const int32_t f = static_cast<int32_t>(m % 1000);
        if (m >= -999) {
            // Together with the weight below this makes 255: fraction 0 gives 250 and 5, fraction
            // 500 gives 125 and 130, fraction 999 gives 0 and 255.
            plot(a, static_cast<int32_t>(pixel), (1000 - f) >> 2);
        }
        if (m >= -1999) {
            plot(a, static_cast<int32_t>(pixel + 1), ((f - 1) >> 2) + 6);
        }
    }
}

// ---- Shared algorithms ------------------------------------------------------------------

// Records the Bresenham pixels of a segment along its major axis, in increasing
// major coordinate (decreasing for `negative`), keeping the points with
// 0 <= x <= width and 0 <= y <= height; at most DM_MAX_POINTS. Returns the count.
int32_t Record(tagDMPOINT *out, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               bool negative)
{
    // The differences are taken in 64 bits, so far-off ends do not overflow.
    const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = std::llabs(static_cast<int64_t>(y1) - y0);
    const bool xMajor = dx >= dy;
    int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0, a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    // Puts the ends in the order asked for: rising along the long axis, or falling when negative
    // is set. A segment with equal long-axis ends is a single point and is left alone.
    if ((a0 > a1) != negative && a0 != a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const int64_t sa = a1 >= a0 ? 1 : -1, sb = b1 >= b0 ? 1 : -1;
    const int64_t aLimit = xMajor ? w : h, bLimit = xMajor ? h : w;
    // Steps whose major coordinate lies in 0..aLimit.
    int64_t kFirst = 0, kLast = major;
    // Clips by step number instead of moving the ends. The steps that remain have the same pixels
    // as in the unclipped line.
    if (sa > 0) {
        kFirst = std::max<int64_t>(kFirst, -a0);
        kLast = std::min<int64_t>(kLast, aLimit - a0);
    } else {
        kFirst = std::max<int64_t>(kFirst, a0 - aLimit);
        kLast = std::min<int64_t>(kLast, a0);
    }
    int32_t n = 0;
    if (kFirst > kLast) {
        return 0;
    }
    // Starting at half the length rounds the short axis to the nearest pixel.
    const int64_t e0 = major / 2;
    // Minor steps taken before step k: the error stays in 0..major-1.
    const int64_t t = kFirst * minor - e0;
    // Jumps straight to the state at step kFirst. For (-100,0) to (100,50) the first step is 100,
    // t is 4900 and 25 short steps have been taken, so the walk enters at (0,25). A single point
    // has t = 0 and so avoids the division by a zero length.
    int64_t steps = t <= 0 ? 0 : (t + major - 1) / major;
    int64_t err = e0 - kFirst * minor + steps * major;
    int64_t b = b0 + sb * steps;
    for (int64_t k = kFirst; k <= kLast; ++k) {
        const int64_t a = a0 + sa * k;
        // A point outside on the short axis is passed over without ending the walk, since the line
        // may still enter the target. The limits are inclusive, so points one past the last pixel
        // are recorded and the later writes have to clip.
        if (b >= 0 && b <= bLimit) {
            // The buffer is full: the rest of the segment is left out.
            if (n == DM_MAX_POINTS) {
                break;
            }
            out[n].x = static_cast<int32_t>(xMajor ? a : b);
            out[n].y = static_cast<int32_t>(xMajor ? b : a);
            ++n;
        }
        err -= minor;
        if (err < 0) {
            b += sb;
            err += major;
        }
    }
    return n;
}

// Walks one eighth of a midpoint circle and mirrors it, drawing a ring two pixels wide in the
// horizontal direction. Radius 3 visits (1,3) and (2,2) with their mirror images, then the four
// points on the axes. With blend set, repeated visits to a pixel add up.
template <class S>
void Ring(const S &s, int32_t cx, int32_t cy, int32_t r, bool blend)
{
    auto plot = [&](int32_t x, int32_t y) {
        if (blend) {
            s.RingMix(x, y);
        } else {
            s.Put(x, y);
        }
    };
    // Each point together with its horizontal neighbour one pixel towards the centre.
    auto pair = [&](int32_t x, int32_t y) {
        plot(x, y);
        // The second pixel closes the gaps that rings of radii r, r - 1 and so on would otherwise
        // leave between them when stacked into a disc.
        plot(x < cx ? x + 1 : x - 1, y);
    };
    // The walk starts at x = 1; the points on the axes are drawn after the loop.
    int32_t d = 1 - r, y = r;
    for (int32_t x = 1; x <= y; ++x) {
        if (d >= 0) {
            d += 2 * (x - y + 1) + 1;
            --y;
        } else {
            d += 2 * x + 1;
        }
        pair(cx + x, cy + y);
        pair(cx - x, cy + y);
        pair(cx + x, cy - y);
        pair(cx - x, cy - y);
        pair(cx + y, cy + x);
        pair(cx - y, cy + x);
        pair(cx + y, cy - x);
        pair(cx - y, cy - x);
    }
    // The axis points with their inner neighbours. At radius 0 the neighbours land on the far side
    // of the centre and the result is a plus of five pixels, so a ring can reach one pixel beyond
    // its radius.
    plot(cx - r, cy);
    plot(cx - r + 1, cy);
    plot(cx + r, cy);
    plot(cx + r - 1, cy);
    plot(cx, cy - r);
    plot(cx, cy - r + 1);
    plot(cx, cy + r);
    plot(cx, cy + r - 1);
}

// Written rings and discs are drawn from cached pixel masks: the pixels a
// ring (or the rings of radii r..1) visits, each once, in row order. Writes of
// one colour are idempotent, so the order and the repeated visits of the ring
// walk do not change the frame; a mask saves the walk and the repeats.
constexpr int32_t kMaskMaxRadius = 16;

// The pixels of one ring or disc relative to its centre, held twice: as horizontal runs for rows
// and for sweeps along x, and as vertical runs for sweeps along y.
struct PixelMask {
    int16_t count = 0;
    // Runs of one row: dy, first dx, length.
    struct Run {
        // In cols the first two fields swap meaning: dy holds the column offset and dx the first
        // row offset. Code that reads cols has to use them that way round.
        int8_t dy, dx, len;
    };
    // Six runs for each of the 37 rows, or columns, of the largest grid, 222 in all. BuildMask
    // leaves out runs beyond this number.
    static constexpr int32_t kCapacity = 6 * (2 * kMaskMaxRadius + 5);
    Run runs[kCapacity];
    int16_t runCount = 0;
    // The same pixels as runs of one column: dx, first dy, length.
    Run cols[kCapacity];
    int16_t colCount = 0;
};

// Lets Ring run over a grid of bytes, marking cells where it would otherwise write pixels.
struct MarkSurface {
    uint8_t *cells;
    int32_t w, h, offset;
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    void Put(int32_t x, int32_t y) const
    {
        if (Inside(x, y)) {
            cells[y * w + x] = 1;
        }
    }
    void RingMix(int32_t x, int32_t y) const { Put(x, y); }
};

// The mask of a ring (or of the rings r..1 for a disc); with a step, only the
// pixels of the ring that the same ring one step back does not cover.
PixelMask BuildMask(int32_t radius, bool disc, int32_t stepX = 0, int32_t stepY = 0)
{
    // The grid has a margin of two cells around the radius: one for the reach of small rings and
    // one for the ring shifted by a step.
    constexpr int32_t kSide = 2 * kMaskMaxRadius + 5;
    const int32_t side = 2 * radius + 5;
    const int32_t c = radius + 2;
    uint8_t cells[kSide * kSide] = {};
    uint8_t behind[kSide * kSide] = {};
    MarkSurface m{cells, side, side, c};
    MarkSurface b{behind, side, side, c};
    // A disc goes down to radius 1, so a disc of radius 0 stays empty. Without disc the loop runs
    // once.
    for (int32_t r = radius; r >= (disc ? 1 : radius); --r) {
        Ring(m, c, c, r, false);
        if (stepX != 0 || stepY != 0) {
            // Centred where the previous point of a line would be, seen from the current one.
            Ring(b, c - stepX, c - stepY, r, false);
        }
    }
    for (int32_t i = 0; i < side * side; ++i) {
        // Keeps the cells that the earlier ring did not already cover. Without a step, behind is
        // empty and nothing is removed.
        cells[i] = static_cast<uint8_t>(cells[i] != 0 && behind[i] == 0);
    }
    PixelMask mask;
    for (int32_t y = 0; y < side; ++y) {
        // Joins neighbouring marked cells of a row into one run; x jumps to the end of the run
        // just found.
        for (int32_t x = 0; x < side;) {
            if (cells[y * side + x] == 0) {
                ++x;
                continue;
            }
            int32_t e = x;
            while (e < side && cells[y * side + e] != 0) {
                ++e;
            }
            // Runs that do not fit are dropped, so a larger kMaskMaxRadius has to be checked
            // against kCapacity.
            if (mask.runCount < PixelMask::kCapacity) {
                mask.runs[mask.runCount++] = PixelMask::Run{static_cast<int8_t>(y - c), static_cast<int8_t>(x - c),
                                                            static_cast<int8_t>(e - x)};
            }
            mask.count = static_cast<int16_t>(mask.count + (e - x));
            x = e;
        }
    }
    // The same cells again, gathered down the columns. The column offset goes into the field named
    // dy.
    for (int32_t x = 0; x < side; ++x) {
        for (int32_t y = 0; y < side;) {
            if (cells[y * side + x] == 0) {
                ++y;
                continue;
            }
            int32_t e = y;
            while (e < side && cells[e * side + x] != 0) {
                ++e;
            }
            if (mask.colCount < PixelMask::kCapacity) {
                mask.cols[mask.colCount++] = PixelMask::Run{static_cast<int8_t>(x - c), static_cast<int8_t>(y - c),
                                                            static_cast<int8_t>(e - y)};
            }
            y = e;
        }
    }
    return mask;
}

// Masks for radii 0 to 16: a ring, a disc and nine step masks for each radius.
struct MaskTable {
    PixelMask ring[kMaskMaxRadius + 1];
    PixelMask disc[kMaskMaxRadius + 1];
    // ring[r] minus the ring one step (dx, dy) back, at index (dy + 1) * 3 + dx + 1.
    PixelMask step[kMaskMaxRadius + 1][9];
    MaskTable()
    {
        for (int32_t r = 0; r <= kMaskMaxRadius; ++r) {
            ring[r] = BuildMask(r, false);
            disc[r] = BuildMask(r, true);
            for (int32_t k = 0; k < 9; ++k) {
                // Turns k back into a step: k = 5 is one to the right (dx = 1, dy = 0). SweepRings
                // computes the index by the reverse formula, so both must change together. k = 4
                // is no step at all and gives the full ring.
                step[r][k] = BuildMask(r, false, k % 3 - 1, k / 3 - 1);
            }
        }
    }
};

// The table is built on the first call, which therefore costs more than later ones; after that the
// same table is returned.
const MaskTable &Masks()
{
    static const MaskTable table;
    return table;
}

// Writes a mask around (cx, cy). The radius is used to decide whether clipping is needed, so it
// must be that of the mask.
template <class S>
void PutMask(const S &s, int32_t cx, int32_t cy, const PixelMask &mask, int32_t radius)
{
    // One pixel more than the radius on each side, since a ring of radius 0 reaches one pixel out.
    const bool inside = cx - radius - 1 >= 0 && cy - radius - 1 >= 0 && cx + radius + 1 < s.w && cy + radius + 1 < s.h;
    if constexpr (std::is_same_v<S, Surface565>) {
        if (inside && s.Aligned()) {  // straight 16-bit stores
            uint16_t *base = reinterpret_cast<uint16_t *>(s.At(cx, cy));
            // The pitch counted in pixels, which is exact because Aligned() has made sure that the
            // pitch is even.
            const ptrdiff_t stride = s.pitch / 2;
            const uint16_t c = s.c16;
            const int32_t runCount = mask.runCount;
            for (int32_t i = 0; i < runCount; ++i) {
                const PixelMask::Run run = mask.runs[i];
                uint16_t *q = base + run.dy * stride + run.dx;
                for (int32_t t = 0; t < run.len; ++t) {
                    q[t] = c;
                }
            }
            return;
        }
    }
    for (int16_t i = 0; i < mask.runCount; ++i) {
        const PixelMask::Run &run = mask.runs[i];
        const int32_t y = cy + run.dy, x0 = cx + run.dx;
        // Near the border each pixel is tested by Put instead.
        if (inside) {
            s.PutRun(x0, y, run.len);
        } else {
            for (int32_t x = x0; x < x0 + run.len; ++x) {
                s.Put(x, y);
            }
        }
    }
}

// A written ring, from its mask when the radius has one.
template <class S>
void WrittenRing(const S &s, int32_t cx, int32_t cy, int32_t r)
{
    // Larger radii, and negative ones, have no mask and are walked each time.
    if (r >= 0 && r <= kMaskMaxRadius) {
        PutMask(s, cx, cy, Masks().ring[r], r);
    } else {
        Ring(s, cx, cy, r, false);
    }
}

// Written rings of radius r centred on every recorded point of a segment.
// Writes of one colour are idempotent, so only the pixels that each ring adds
// to the one before it are written.
template <class S>
void SweepRings(const S &s, const tagDMPOINT *pts, int32_t n, int32_t r, bool xMajor)
{
    // Without a mask every point gets its full ring. The frame is the same, but the work grows
    // with both length and radius.
    if (r < 0 || r > kMaskMaxRadius) {
        for (int32_t i = 0; i < n; ++i) {
            Ring(s, pts[i].x, pts[i].y, r, false);
        }
        return;
    }
    // Points in blocks along the major axis: one mask run swept over a block is
    // one span. A lone point after another adds only what its ring adds to the
    // ring before it.
    const MaskTable &masks = Masks();
    const PixelMask &mask = masks.ring[r];
    // False for 24-bit surfaces, which then use the span and column calls.
    const bool fast = s.Aligned();
    const ptrdiff_t stride = s.pitch / 2;
    for (int32_t i = 0; i < n;) {
        int32_t j = i;
        if (xMajor) {
            // A block is a stretch of points on one row with x rising by one. This relies on the
            // points having been recorded in rising order.
            while (j + 1 < n && pts[j + 1].y == pts[i].y && pts[j + 1].x == pts[j].x + 1) {
                ++j;
            }
        } else {
            while (j + 1 < n && pts[j + 1].x == pts[i].x && pts[j + 1].y == pts[j].y + 1) {
                ++j;
            }
        }
        if (j == i) {
            // The 9 means that there is no earlier point, which makes the step too long and
            // selects the full ring.
            const int32_t dx = i > 0 ? pts[i].x - pts[i - 1].x : 9, dy = i > 0 ? pts[i].y - pts[i - 1].y : 9;
            const bool near = dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
            // The ring of the point before is already in the frame, whether it was drawn alone or
            // as the end of a block, so the step mask is enough. It holds for single steps, hence
            // the near test.
            PutMask(s, pts[i].x, pts[i].y, near ? masks.step[r][(dy + 1) * 3 + dx + 1] : mask, r);
            ++i;
            continue;
        }
        const int32_t x0 = pts[i].x, y0 = pts[i].y, x1 = pts[j].x, y1 = pts[j].y;
        // The whole block, widened by the radius and one pixel, must lie inside before the
        // unchecked stores are used.
        const bool inside = fast && x0 - r - 1 >= 0 && x1 + r + 1 < s.w && y0 - r - 1 >= 0 && y1 + r + 1 < s.h;
        if (xMajor) {
            if (inside) {
                uint16_t *base = reinterpret_cast<uint16_t *>(s.At(x0, y0));
                const uint16_t c = s.c16;
                for (int32_t k = 0; k < mask.runCount; ++k) {
                    const PixelMask::Run run = mask.runs[k];
                    uint16_t *q = base + run.dy * stride + run.dx;
                    // A run swept over a block grows by the block's length minus one. A run of 4
                    // pixels over the points x = 10..14 becomes one span of 8.
                    const int32_t len = run.len + x1 - x0;
                    for (int32_t t = 0; t < len; ++t) {
                        q[t] = c;
                    }
                }
            } else {
                for (int32_t k = 0; k < mask.runCount; ++k) {
                    const PixelMask::Run &run = mask.runs[k];
                    s.PutSpan(x0 + run.dx, x1 + run.dx + run.len - 1, y0 + run.dy);
                }
            }
        } else {
            if (inside) {
                uint16_t *base = reinterpret_cast<uint16_t *>(s.At(x0, y0));
                const uint16_t c = s.c16;
                for (int32_t k = 0; k < mask.colCount; ++k) {
                    const PixelMask::Run col = mask.cols[k];
                    // In cols, dx is the row offset and dy the column offset, so dx goes with the
                    // stride here.
                    uint16_t *q = base + col.dx * stride + col.dy;
                    const int32_t len = col.len + y1 - y0;
                    for (int32_t t = 0; t < len; ++t, q += stride) {
                        *q = c;
                    }
                }
            } else {
                for (int32_t k = 0; k < mask.colCount; ++k) {
                    const PixelMask::Run &col = mask.cols[k];
                    // The clipped form of the same sweep, again with the two offset fields
                    // exchanged.
                    s.PutColumn(x0 + col.dy, y0 + col.dx, y1 + col.dx + col.len - 1);
                }
            }
        }
        // Goes on after the block; its last point is the previous point for the next one.
        i = j + 1;
    }
}

// The filled disc of written rings of radii r, r - 1, ..., 1.
template <class S>
void WrittenDisc(const S &s, int32_t cx, int32_t cy, int32_t r)
{
    // A radius below 1 draws nothing, by either route. At radius 1 the inner neighbours already
    // cover the centre, so the disc has no hole.
    if (r >= 1 && r <= kMaskMaxRadius) {
        PutMask(s, cx, cy, Masks().disc[r], r);
        return;
    }
    for (int32_t k = r; k >= 1; --k) {
        Ring(s, cx, cy, k, false);
    }
}

// Two-pixel line: the smoothed line's walk with both pixels set, no blending.
template <class S>
void TwoPixelLine(const S &s, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Each step sets the pixel the position falls in and the next one on the short axis, so the
    // result is two solid pixels thick. ContentSegment uses it as the core of its thinnest wide
    // line.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    int32_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0, a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    auto plot = [&](int32_t a, int32_t b) {
        if (xMajor) {
            s.Put(a, b);
        } else {
            s.Put(b, a);
        }
    };
    plot(a0, b0);
    plot(a1, b1);
    const int64_t major = a1 - a0;
    const int64_t slope = major == 0 ? 0 : (static_cast<int64_t>(b1 - b0) * 1000) / major;
    const int32_t limit = xMajor ? s.w : s.h;
    const int32_t first = std::max(a0 + 1, -1), last = std::min(a1 - 1, limit);
    // Moved ahead to the first step walked, as in the smoothed line, so both lines follow the same
    // course.
    int64_t m = static_cast<int64_t>(b0) * 1000 + slope * (first - a0);
    for (int32_t a = first; a <= last; ++a, m += slope) {
        const int32_t pixel = static_cast<int32_t>(m / 1000);
        if (m >= -999) {
            plot(a, pixel);
        }
        if (m >= -1999) {
            plot(a, pixel + 1);
        }
    }
}

// Works on the clipped ends. A vertical segment gives 0, which counts as near an axis and not as a
// wide diagonal. A rise of 3 over 10 gives 300000.
int64_t SlopeMillionths(const tagDMPOINT &p0, const tagDMPOINT &pn)
{
    if (pn.x == p0.x) {
        return 0;
    }
    return std::llabs(static_cast<int64_t>(pn.y - p0.y) * 1000000 / (pn.x - p0.x));
}

// The surface type picks the arithmetic at compile time. The integer test compares millionths,
// while the float test has rounded limits of its own, so a slope right at a limit may be judged
// differently on the two surfaces.
template <class S>
bool NearAxis(const tagDMPOINT &p0, const tagDMPOINT &pn)
{
    if constexpr (S::kFloatSlope) {
        if (pn.x == p0.x) {
            return true;
        }
        const float ratio = std::fabs(static_cast<float>(pn.y - p0.y) / static_cast<float>(pn.x - p0.x));
        return ratio < 0.2686f || ratio > 3.4f;
    } else {
        const int64_t l = SlopeMillionths(p0, pn);
        return l < kNearAxisLow || l > kNearAxisHigh;
    }
}

// Rounds up to an even width and moves some sizes on to the next one: 5 becomes 6 and then 8, 11
// becomes 14. 20 and 22 both end as 18.
int32_t AdjustContentWidth(int32_t w)
{
    int32_t even = w + (w & 1);
    if (even == 6 || even == 12 || even == 16 || even == 20) {
        even += 2;
    }
    return even == 22 ? 18 : even;
}

// Comes out two more than AdjustContentWidth for the same width, so the border shows one pixel on
// each side of the content. Width 5 gives content 8 and border 10; width 20 gives 18 and 20.
// Change the two functions together.
int32_t AdjustBorderWidth(int32_t w)
{
    const int32_t even = w + (w & 1);
    int32_t b = even + 2;
    if (even == 6 || even == 12 || even == 16 || even == 20) {
        b += 2;
    }
    return b == 24 ? 20 : b;
}

// skipDisc: a point whose end disc the next segment of the same polyline
// draws again after everything of this segment, so drawing it here cannot
// change the frame (the later disc overwrites the same pixels).
template <class S>
int32_t ContentSegment(const S &s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                       const tagDMPOINT *skipDisc = nullptr)
{
    if (s.px == nullptr) {
        return 0;
    }
    // Checked ahead of the object, so a zero width gives -5 even when the object has not been
    // made.
    if (width == 0) {
        return -5;
    }
    if (g_pDMGdi == nullptr) {
        return -1;
    }
    // The shared point buffer; each call overwrites it.
    tagDMPOINT *pts = g_pDMGdi->astPoint;
    const int32_t n = Record(pts, s.w, s.h, x0, y0, x1, y1, false);
    if (n == 0) {
        // Nothing of the segment lies in the target.
        return -1;
    }
    // The first and last point inside the target, ordered along the longer axis. The edge lines
    // and discs are placed from these and not from the ends passed in.
    const tagDMPOINT p0 = pts[0], pn = pts[n - 1];
    if (width == 1) {
        s.Wu(p0.x, p0.y, pn.x, pn.y);
        return 1;
    }
    // A negative width counts as 1, which is then adjusted to 2. A width of exactly 1 has already
    // returned above.
    const int32_t W = AdjustContentWidth(width < 0 ? 1 : width);
    const int32_t t = ContentShift(W - 2), nShift = ContentShift(W - 4);
    const int64_t slope = SlopeMillionths(p0, pn);
    const bool nearAxis = NearAxis<S>(p0, pn);
    const bool steep = std::abs(pn.y - p0.y) > std::abs(pn.x - p0.x);
    const bool wideDiagonal = slope >= kWideDiagLow && slope <= kWideDiagHigh;
    auto wu = [&](int32_t dx, int32_t dy) { s.Wu(p0.x + dx, p0.y + dy, pn.x + dx, pn.y + dy); };
    // The edge lines of the two sides never share a pixel (they lie at least
    // two pixels apart), so "side a, side b, side a, side b" equals each side
    // blended twice in one walk.
    auto wu2 = [&](int32_t dx, int32_t dy) { s.Wu(p0.x + dx, p0.y + dy, pn.x + dx, pn.y + dy, 2); };
    int32_t h = 1;
    if (W != 2) {
        h = W / 2;
        // Near an axis the body is one pixel narrower on each side, which leaves the outermost
        // pixel to the smoothed edges drawn further down. Width 8 has h = 4, so R is 3 near an
        // axis and 4 on a diagonal.
        const int32_t R = nearAxis ? h - 1 : h;
        const int32_t E = nearAxis ? nShift : t;
        // The solid body goes first, because the smoothed edges blend over its rim.
        SweepRings(s, pts, n, R, !steep);
        if (steep) {
            // The sign follows the direction of the slope, so that the shift along the segment
            // turns the offset towards the perpendicular, not away from it.
            const int32_t sg = pn.x > p0.x ? 1 : -1;
            wu2(-R, sg * E);
            wu2(R, -sg * E);
        } else {
            const int32_t sg = pn.y > p0.y ? 1 : -1;
            wu2(sg * E, -R);
            wu2(-sg * E, R);
        }
    }
    if (steep) {
        const int32_t tt = pn.x > p0.x ? t : -t;
        if (W == 2) {
            // At this width there is no ring body: two solid pixels form the core and smoothed
            // lines on either side soften it.
            TwoPixelLine(s, p0.x, p0.y, pn.x, pn.y);
            wu(-h, 0);
            wu(h, 0);
            // On a diagonal a second pair, moved along the segment, thickens the edges that a
            // purely sideways offset leaves thin.
            if (wideDiagonal) {
                wu(-h, tt);
                wu(h, -tt);
            }
        } else if (nearAxis) {
            // The outer edge at the full half width, which the narrower body above has left free.
            wu2(-h, tt);
            wu2(h, -tt);
        }
    } else {
        const int32_t d = pn.y > p0.y ? t : -t;
        // The negative of d, so the call with (-tp, -h) uses the same offset as (d, -h) in the
        // branch above it.
        const int32_t tp = pn.y > p0.y ? -t : t;
        if (W == 2) {
            TwoPixelLine(s, p0.x, p0.y, pn.x, pn.y);
            wu(0, -h);
            wu(0, h);
            if (wideDiagonal) {
                wu(d, -h);
                wu(-d, h);
            }
        } else if (nearAxis) {
            wu2(-tp, -h);
            wu2(tp, h);
        }
    }
    if (W == 2) {
        s.Put(p0.x - 1, p0.y);
        s.Put(p0.x + 1, p0.y);
        s.Put(p0.x, p0.y - 1);
        s.Put(p0.x, p0.y + 1);
    } else {
        auto skipped = [&](const tagDMPOINT &p) { return skipDisc != nullptr && p.x == skipDisc->x && p.y == skipDisc->y; };
        // The discs come last, so they cover the ends of the smoothed edges with solid colour.
        if (!skipped(p0)) {
            WrittenDisc(s, p0.x, p0.y, h);
        }
        if (!skipped(pn)) {
            WrittenDisc(s, pn.x, pn.y, h);
        }
    }
    return 1;
}

template <class S>
int32_t BorderSegment(const S &s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t caps)
{
    // The entry functions check the size but leave null pixels to this test.
    if (s.px == nullptr) {
        return 0;
    }
    if (width == 0) {
        return -5;
    }
    if (g_pDMGdi == nullptr) {
        return -1;
    }
    const bool xMajorIn = std::abs(x1 - x0) >= std::abs(y1 - y0);
    if ((xMajorIn && x0 > x1) || (!xMajorIn && y0 > y1)) {
        // Record returns its points in rising order, so the ends are put in that order first and
        // the two cap bits change places with them. Otherwise a cap asked for at one end would
        // appear at the other.
        std::swap(x0, x1);
        std::swap(y0, y1);
        caps = (caps & ~3) | ((caps & 1) << 1) | ((caps >> 1) & 1);
    }
    tagDMPOINT *pts = g_pDMGdi->astPoint;
    const int32_t n = Record(pts, s.w, s.h, x0, y0, x1, y1, false);
    if (n == 0) {
        return -1;
    }
    const tagDMPOINT p0 = pts[0], pn = pts[n - 1];
    const int32_t B = AdjustBorderWidth(width < 0 ? 1 : width);
    const int32_t h = B / 2;
    // The table is indexed by the adjusted width minus 2; wider borders get no shift.
    const int32_t u = (B >= 2 && B <= 22) ? BorderShift(B - 2) : 0;
    const bool steep = std::abs(pn.y - p0.y) > std::abs(pn.x - p0.x);
    auto wu = [&](int32_t dx, int32_t dy) { s.Wu(p0.x + dx, p0.y + dy, pn.x + dx, pn.y + dy); };
    // The thinnest border is a smoothed line on each side of the segment, plus its two end pixels.
    if (width == 1) {
        if (pn.y == p0.y) {
            wu(0, -1);
            wu(0, 1);
        } else if (pn.x == p0.x || steep) {
            wu(-1, 0);
            wu(1, 0);
        } else {
            wu(0, -1);
            wu(0, 1);
        }
        if (p0.x >= 0) {
            s.Put(p0.x, p0.y);
        }
        s.Put(pn.x, pn.y);
        return 1;
    }
    // Draws the two outlines and leaves the space between them alone; the content is a separate
    // call.
    if (steep) {
        const int32_t c = pn.x > p0.x ? u : -u;
        wu(-h, c);
        wu(h, -c);
    } else {
        const int32_t c = pn.y > p0.y ? u : -u;
        wu(c, -h);
        wu(-c, h);
    }
    // Bit 1 rounds the end pn and bit 2 the start p0, after any swap above. The ring is blended,
    // so it matches the smoothed outlines.
    if (caps & 1) {
        Ring(s, pn.x, pn.y, h, true);
    }
    if (caps & 2) {
        Ring(s, p0.x, p0.y, h, true);
    }
    return 1;
}

// The mean of each channel, rounded down, with the alpha of b: channels 16 and 33 give 24.
uint32_t MeanColour(uint32_t a, uint32_t b)
{
    uint32_t out = b & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t ca = static_cast<int32_t>((a >> shift) & 0xFFu), cb = static_cast<int32_t>((b >> shift) & 0xFFu);
        out |= static_cast<uint32_t>((ca + ((cb - ca) >> 1)) & 0xFF) << shift;
    }
    return out;
}

// Draws a polyline as separate content segments, all moved by (dx, dy), which the shadows use. The
// results of the single segments are not passed on, so 1 does not mean that a pixel was drawn.
template <class S>
int32_t PolyContent(S &s, const tagGPOINT *points, int32_t count, int32_t width, int32_t dx, int32_t dy)
{
    if (points == nullptr || count < 2) {
        return 0;
    }
    if (s.px == nullptr) {
        return -1;
    }
    for (int32_t k = 0; k + 1 < count; ++k) {
        // The joint with the next segment gets that segment's disc (same width
        // and colour) when the joint lies inside the target.
        const tagDMPOINT joint{points[k + 1].x + dx, points[k + 1].y + dy};
        // The bounds are inclusive like those of Record. The next segment then has the joint as
        // one of its recorded ends and draws the disc there.
        const bool shared = k + 2 < count && joint.x >= 0 && joint.x <= s.w && joint.y >= 0 && joint.y <= s.h;
        ContentSegment(s, points[k].x + dx, points[k].y + dy, joint.x, joint.y, width, shared ? &joint : nullptr);
    }
    return 1;
}

// flatEnds > 0: only inner joints rounded; flatEnds < -1: no caps at all.
template <class S>
int32_t PolyBorder(S &s, const tagGPOINT *points, int32_t count, int32_t width, int32_t flatEnds)
{
    if (points == nullptr || count < 2) {
        return 0;
    }
    if (s.px == nullptr) {
        return -1;
    }
    for (int32_t k = 0; k + 1 < count; ++k) {
        int32_t caps = 3;
        // Exactly -2 turns the caps off; 0 and the other negative values round both ends of every
        // segment.
        if (flatEnds == -2) {
            caps = 0;
        } else if (flatEnds > 0) {
            // The outer ends of the polyline stay flat. With 4 points the three segments get caps
            // 1, 3 and 2.
            caps = (k != 0 ? 2 : 0) | (k + 2 != count ? 1 : 0);
        }
        BorderSegment(s, points[k].x, points[k].y, points[k + 1].x, points[k + 1].y, width, caps);
    }
    return 1;
}

int32_t ShadowShift(int32_t width) { return width < 4 ? 2 : (width <= 5 ? 3 : 4); }

// Leaves the darkened colour in the surface. The shadow falls to the right and down by the same
// amount on both axes.
template <class S>
int32_t PolyShadowNoBorder(S &s, uint32_t colour, const tagGPOINT *points, int32_t count, int32_t width)
{
    s.SetColour(Darken(colour));
    const int32_t k = ShadowShift(width);
    return PolyContent(s, points, count, width, k, k);
}

// The shadow of a line that has a border: width 1 is drawn as 2, widths 2 and 3 keep their size,
// and from 4 on it is one wider and moved by 3 instead of 2.
template <class S>
int32_t PolyShadowBorder(S &s, uint32_t colour, const tagGPOINT *points, int32_t count, int32_t width)
{
    s.SetColour(Darken(colour));
    if (width < 2) {
        return PolyContent(s, points, count, 2, 2, 2);
    }
    if (width <= 3) {
        return PolyContent(s, points, count, width, 2, 2);
    }
    return PolyContent(s, points, count, width + 1, 3, 3);
}

// One run-walked segment: dashes (one colour, the second run a gap) or railway
// (two colours). Phases and states live in the rasteriser object.
template <class S>
int32_t RunSegment(S &s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, bool negative,
                   bool railway, uint32_t colour, uint32_t colour2)
{
    // The same early results as ContentSegment for null pixels and for a missing object.
    if (s.px == nullptr) {
        return 0;
    }
    if (g_pDMGdi == nullptr) {
        return -1;
    }
    tagDMGDI *g = g_pDMGdi;
    // Recorded into a buffer of its own, because ContentSegment records again into astPoint for
    // each run. Sharing one buffer would destroy the points still to be walked.
    const int32_t n = Record(g->astRun, s.w, s.h, x0, y0, x1, y1, negative);
    if (n == 0) {
        return -1;
    }
    // ContentSegment rejects a width of 0, so such a line is drawn with width 1.
    if (width == 0) {
        width = 1;
    }
    const int32_t runLength = railway ? kRailwayRun : kDashRun;
    // References into the object, so the pattern goes on where the last segment stopped. Points
    // outside the target are not recorded and do not advance it.
    int32_t &phase = railway ? g->nRailwayPhase : g->nDashPhase;
    int32_t &state = railway ? g->nRailwayState : g->nDashState;
    for (int32_t i = 0; i < n;) {
        // The phase stays below the run length, so at least one point is taken each time. With
        // dashes at phase 7 and 25 points the pieces are 3, 10, 10 and 2, and the phase ends at 2.
        const int32_t take = std::min(runLength - phase, n - i);
        const tagDMPOINT a = g->astRun[i], b = g->astRun[i + take - 1];
        if (railway) {
            // The surface keeps the colour of the last run, so it is set again before each one.
            s.SetColour(state == 0 ? colour : colour2);
            ContentSegment(s, a.x, a.y, b.x, b.y, width);
        } else if (state == 0) {
            // In the other state the points are used up without drawing; that is the gap.
            ContentSegment(s, a.x, a.y, b.x, b.y, width);
        }
        i += take;
        phase += take;
        if (phase >= runLength) {
            // The run is complete: the next one starts with the other colour, or with the gap.
            phase = 0;
            state ^= 1;
        }
    }
    return 1;
}

// Draws all segments in one running pattern. As in PolyContent, the results of the single segments
// are dropped.
template <class S>
int32_t PolyRuns(S &s, const tagGPOINT *points, int32_t count, int32_t width, bool railway, uint32_t colour,
                 uint32_t colour2)
{
    for (int32_t k = 0; k + 1 < count; ++k) {
        const tagGPOINT &a = points[k], &b = points[k + 1];
        const bool xMajor = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
        // A segment that runs against its longer axis is recorded in falling order. Its points
        // then come in drawing order and the pattern passes the joint without a jump. Ties between
        // the axes go to x, as they do in Record.
        const bool forward = xMajor ? b.x >= a.x : b.y >= a.y;
        RunSegment(s, a.x, a.y, b.x, b.y, width, !forward, railway, colour, colour2);
    }
    return 1;
}

}  // namespace

// ---- Object ---------------------------------------------------------------------------

int32_t DM_Gdi_Create(void)
{
    // Calling again keeps the existing object with its phases and returns 1; 0 means that the
    // memory could not be had.
    if (g_pDMGdi != nullptr) {
        return 1;
    }
    void *block = Gzalloc(sizeof(tagDMGDI));
    if (block == nullptr) {
        return 0;
    }
    g_pDMGdi = static_cast<tagDMGDI *>(block);
    return 1;
}

void DM_Gdi_Destroy(void)
{
    Gfree(g_pDMGdi);
    // Clearing the pointer makes later segment and fill calls return -1, and lets DM_Gdi_Create
    // make a new object.
    g_pDMGdi = nullptr;
}

// Returns its argument even when there is no object to keep it in.
int32_t DM_Gdi_SetRailwayCtrl(int32_t value)
{
    if (g_pDMGdi != nullptr) {
        g_pDMGdi->nRailwayCtrl = value;
    }
    return value;
}

int32_t DM_Gdi_GetRailwayCtrl(void) { return g_pDMGdi != nullptr ? g_pDMGdi->nRailwayCtrl : 0; }

// Gives 1 to 4 for the open quadrants and a code of its own for each axis: 5 at 0, 7 at 90, 6 at
// 180 and 8 at 270 degrees. For example -450 is reduced to -90, becomes 270 and gives 8.
int32_t UI_DM_VerifyQuadrant(int32_t angle)
{
    // 360 itself is not reduced here, so the test for a full turn below still has to accept it.
    if (angle > 360 || angle < -360) {
        angle %= 360;
    }
    if (angle < 0) {
        angle += 360;
    }
    if (angle == 0 || angle == 360) return 5;
    if (angle < 90) return 1;
    if (angle == 90) return 7;
    if (angle < 180) return 2;
    if (angle == 180) return 6;
    if (angle < 270) return 3;
    if (angle == 270) return 8;
    return 4;
}

// ---- 5-6-5 family ----------------------------------------------------------------------

#define DM565(colour) Surface565 s(pixels, size, pitch, colour); (void)flip; (void)order

// The line, ring and polyline functions of this family accept flip and order but do not use them:
// row 0 comes first in memory and red lies in the high bits.
int32_t UI_DM_DrawWuLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                               int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    DM565(colour);
    if (pixels == nullptr || size == nullptr) {
        return 0;
    }
    s.Wu(x0, y0, x1, y1);
    return 1;
}

// Despite its name it sets two pixels per step. They are solid, without blending.
int32_t UI_DM_Draw3PixelLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                   int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    DM565(colour);
    if (pixels == nullptr || size == nullptr) {
        return 0;
    }
    TwoPixelLine(s, x0, y0, x1, y1);
    return 1;
}

// A solid ring in one colour, drawn from a cached mask up to radius 16.
int32_t UI_DM_WondfulFillLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                    int32_t order, int32_t cx, int32_t cy, int32_t radius, uint32_t colour)
{
    DM565(colour);
    if (pixels == nullptr || size == nullptr) {
        return 0;
    }
    WrittenRing(s, cx, cy, radius);
    return 1;
}

// The same ring as UI_DM_WondfulFillLine16_565; the inside is not filled.
int32_t UI_DM_DrawCircleFill16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                   int32_t order, int32_t cx, int32_t cy, int32_t radius, uint32_t colour)
{
    return UI_DM_WondfulFillLine16_565(pixels, size, pitch, flip, order, cx, cy, radius, colour);
}

// The blended ring, walked pixel by pixel.
int32_t UI_DM_DrawCirFillR16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                 int32_t order, int32_t cx, int32_t cy, int32_t radius, uint32_t colour)
{
    DM565(colour);
    if (pixels == nullptr || size == nullptr) {
        return 0;
    }
    Ring(s, cx, cy, radius, true);
    return 1;
}

// Null pixels are left to ContentSegment, which returns 0 for them. 1 means that the segment
// reached the target.
int32_t UI_DM_DrawLinePolyC16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                  int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                                  uint32_t colour)
{
    DM565(colour);
    if (size == nullptr) {
        return 0;
    }
    return ContentSegment(s, x0, y0, x1, y1, width);
}

// In caps, bit 1 rounds the far end and bit 2 the first end, in the order of the arguments.
int32_t UI_DM_DrawLinePolyB16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                  int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
                                  uint32_t colour, int32_t caps)
{
    DM565(colour);
    if (size == nullptr) {
        return 0;
    }
    return BorderSegment(s, x0, y0, x1, y1, width, caps);
}

// -1 stands for a missing size or missing pixels, and 0 for a null list or fewer than two points.
int32_t UI_DM_DrawPolyLineContent16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                        int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                        uint32_t colour)
{
    DM565(colour);
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyContent(s, points, count, width, 0, 0);
}

int32_t UI_DM_DrawPolyLineBorder16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                       int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                       uint32_t colour, uint32_t colour2, int32_t flatEnds)
{
    // The border takes the mean of the two colours, not either of them.
    DM565(MeanColour(colour, colour2));
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    // Negative values are treated as 0, so this function cannot switch the caps off altogether.
    return PolyBorder(s, points, count, width, flatEnds > 0 ? 1 : 0);
}

// Draws the shadow alone. The content has to follow in a later call, or the shadow will lie on top
// of it.
int32_t UI_DM_DrawPolyLineSNoB16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                     int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                     uint32_t colour)
{
    DM565(colour);
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyShadowNoBorder(s, colour, points, count, width);
}

// As above, but with the width and offset for lines that also have a border.
int32_t UI_DM_DrawPolyLineSB16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                   int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                   uint32_t colour)
{
    DM565(colour);
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyShadowBorder(s, colour, points, count, width);
}

// A border in a single colour, with both ends of every segment rounded.
int32_t UI_DM_DrawPolyRailWayBase16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                        int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                        uint32_t colour)
{
    DM565(colour);
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyBorder(s, points, count, width, 0);
}

// Continues the dash pattern from wherever the last call left it; nothing is reset here.
int32_t UI_DM_DrawDashLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                 int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t colour)
{
    DM565(colour);
    if (size == nullptr) {
        return 0;
    }
    return RunSegment(s, x0, y0, x1, y1, width, false, false, colour, colour);
}

// Walks the segment in falling order along its longer axis, for segments drawn right to left or
// bottom to top.
int32_t UI_DM_DrawDashLNeg16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                 int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t colour)
{
    DM565(colour);
    if (size == nullptr) {
        return 0;
    }
    return RunSegment(s, x0, y0, x1, y1, width, true, false, colour, colour);
}

int32_t UI_DM_DrawPolyDashLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                     int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                     uint32_t colour)
{
    DM565(colour);
    if (points == nullptr || count < 2) {
        return 0;
    }
    if (pixels == nullptr || size == nullptr) {
        return -1;
    }
    // A non-zero bDashKeep lets the dashes run on from the previous polyline.
    if (g_pDMGdi != nullptr && g_pDMGdi->bDashKeep == 0) {
        g_pDMGdi->nDashPhase = 0;
    }
    return PolyRuns(s, points, count, width, false, colour, colour);
}

// One railway segment that continues the stored pattern. The width limit is checked in the
// polyline function, not here.
int32_t UI_DM_DrawRailway16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t colour,
                                uint32_t colour2)
{
    DM565(colour);
    if (size == nullptr) {
        return 0;
    }
    return RunSegment(s, x0, y0, x1, y1, width, false, true, colour, colour2);
}

// The falling-order counterpart, needed so that the colour runs follow the drawing direction.
int32_t UI_DM_DrawRailwayNegative16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                        int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        int32_t width, uint32_t colour, uint32_t colour2)
{
    DM565(colour);
    if (size == nullptr) {
        return 0;
    }
    return RunSegment(s, x0, y0, x1, y1, width, true, true, colour, colour2);
}

int32_t UI_DM_DrawPolyRC16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                               int32_t railwayCtrl, const tagGPOINT *points, int32_t count, int32_t width,
                               uint32_t colour, uint32_t colour2)
{
    DM565(colour);
    if (points == nullptr || count < 2) {
        return 0;
    }
    if (pixels == nullptr || size == nullptr) {
        return -1;
    }
    // Checked before the pattern is reset, so a refused call leaves the stored phase as it was.
    if (width > kRailwayMaxWidth) {
        return -2;
    }
    // Uses the railwayCtrl argument, not the value stored by DM_Gdi_SetRailwayCtrl. 0 starts the
    // pattern afresh with the first colour; other values continue it.
    if (railwayCtrl == 0 && g_pDMGdi != nullptr) {
        g_pDMGdi->nRailwayPhase = 0;
        g_pDMGdi->nRailwayState = 0;
    }
    return PolyRuns(s, points, count, width, true, colour, colour2);
}

// ---- 24-bit family ---------------------------------------------------------------------

#define DM24(colour) Surface24 s(pixels, size, pitch, flip, order, colour)

// This family honours flip (1 stores the rows bottom up) and order (1 stores blue first).
int32_t UI_DM_DrawWuLine24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                           int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    DM24(colour);
    if (pixels == nullptr || size == nullptr) {
        return 0;
    }
    s.Wu(x0, y0, x1, y1);
    return 1;
}

// The solid ring. It uses the same masks as the 5-6-5 version, written byte by byte.
int32_t UI_DM_WondfulFillLine24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                int32_t cx, int32_t cy, int32_t radius, uint32_t colour)
{
    DM24(colour);
    if (pixels == nullptr || size == nullptr) {
        return 0;
    }
    WrittenRing(s, cx, cy, radius);
    return 1;
}

int32_t UI_DM_DrawCircleFill24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                               int32_t cx, int32_t cy, int32_t radius, uint32_t colour)
{
    return UI_DM_WondfulFillLine24(pixels, size, pitch, flip, order, cx, cy, radius, colour);
}

// The blended ring, at the same strength as on 5-6-5 surfaces.
int32_t UI_DM_DrawCircleFillRailway24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                      int32_t order, int32_t cx, int32_t cy, int32_t radius, uint32_t colour)
{
    DM24(colour);
    if (pixels == nullptr || size == nullptr) {
        return 0;
    }
    Ring(s, cx, cy, radius, true);
    return 1;
}

// Returns what ContentSegment gives: 1 drawn, 0 without pixels, -1 when nothing lies inside or the
// object is missing, -5 for width 0.
int32_t UI_DM_DrawLinePolyWithContent24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                        int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        int32_t width, uint32_t colour)
{
    DM24(colour);
    if (size == nullptr) {
        return 0;
    }
    return ContentSegment(s, x0, y0, x1, y1, width);
}

int32_t UI_DM_DrawLinePolyWithBorder24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                       int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                       int32_t width, uint32_t colour, int32_t caps)
{
    DM24(colour);
    if (size == nullptr) {
        return 0;
    }
    return BorderSegment(s, x0, y0, x1, y1, width, caps);
}

int32_t UI_DM_DrawPolyLineContent24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                    int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                    uint32_t colour)
{
    DM24(colour);
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyContent(s, points, count, width, 0, 0);
}

// Takes no flatEnds argument and draws without caps, unlike the 5-6-5 version, which rounds the
// joints.
int32_t UI_DM_DrawPolyLineBorder24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                   int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                   uint32_t colour, uint32_t colour2)
{
    DM24(MeanColour(colour, colour2));
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyBorder(s, points, count, width, -2);
}

// The darkened colour replaces the one the surface was built with, going through the same byte
// order.
int32_t UI_DM_DrawPolyLineSNoB24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                 const tagGPOINT *points, int32_t count, int32_t width, uint32_t colour)
{
    DM24(colour);
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyShadowNoBorder(s, colour, points, count, width);
}

int32_t UI_DM_DrawPolyLineSB24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                               const tagGPOINT *points, int32_t count, int32_t width, uint32_t colour)
{
    DM24(colour);
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyShadowBorder(s, colour, points, count, width);
}

// Refuses widths above 9 with -2, a limit that the 5-6-5 version does not have.
int32_t UI_DM_DrawPolyDashLine24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                                 const tagGPOINT *points, int32_t count, int32_t width, uint32_t colour)
{
    DM24(colour);
    if (points == nullptr || count < 2) {
        return 0;
    }
    if (pixels == nullptr || size == nullptr) {
        return -1;
    }
    if (width > kRailwayMaxWidth) {
        return -2;
    }
    if (g_pDMGdi != nullptr && g_pDMGdi->bDashKeep == 0) {
        g_pDMGdi->nDashPhase = 0;
    }
    return PolyRuns(s, points, count, width, false, colour, colour);
}

// The pattern lives in the shared object, so with a non-zero railwayCtrl it goes on from the last
// railway drawn, whichever surface that was on.
int32_t UI_DM_DrawPolyRailwayContent24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                       int32_t order, int32_t railwayCtrl, const tagGPOINT *points,
                                       int32_t count, int32_t width, uint32_t colour, uint32_t colour2)
{
    DM24(colour);
    if (points == nullptr || count < 2) {
        return 0;
    }
    if (pixels == nullptr || size == nullptr) {
        return -1;
    }
    if (width > kRailwayMaxWidth) {
        return -2;
    }
    if (railwayCtrl == 0 && g_pDMGdi != nullptr) {
        g_pDMGdi->nRailwayPhase = 0;
        g_pDMGdi->nRailwayState = 0;
    }
    return PolyRuns(s, points, count, width, true, colour, colour2);
}

// Rounds both ends of every segment, in contrast to UI_DM_DrawPolyLineBorder24.
int32_t UI_DM_DrawPolyRailWayBase24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip,
                                    int32_t order, const tagGPOINT *points, int32_t count, int32_t width,
                                    uint32_t colour)
{
    DM24(colour);
    if (size == nullptr && pixels != nullptr) {
        return -1;
    }
    return PolyBorder(s, points, count, width, 0);
}

// ---- Polygon fill and spans ---------------------------------------------------------------

int32_t edge_cmp_by_ptr(const tagDMEDGE *const *a, const tagDMEDGE *const *b)
{
    // Sorts by first row, then by x at that row, then by slope. With this order edges that leave
    // the same vertex enter the active list from left to right.
    const tagDMEDGE &x = **a, &y = **b;
    if (x.nYMin != y.nYMin) return x.nYMin < y.nYMin ? -1 : 1;
    if (x.nX != y.nX) return x.nX < y.nX ? -1 : 1;
    if (x.nDxDy != y.nDxDy) return x.nDxDy < y.nDxDy ? -1 : 1;
    return 0;
}

namespace {

// The ends may come in either order and are both filled. Unlike the 5-6-5 line functions, this
// honours flip and order.
void Span565(uint8_t *pixels, int32_t w, int32_t h, int32_t pitch, int32_t flip, int32_t order, int32_t x0,
             int32_t x1, int32_t y, uint32_t colour)
{
    if (y < 0 || y >= h) {
        return;
    }
    const int32_t lo = std::max(std::min(x0, x1), 0), hi = std::min(std::max(x0, x1), w - 1);
    if (lo > hi) {
        return;
    }
    if (order != 1) {  // blue in the high bits
        // Swaps red and blue before packing: 0xFF112233 becomes 0xFF332211.
        colour = (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFFu) | ((colour & 0xFFu) << 16);
    }
    const uint16_t c = To565(colour);
    const int32_t row = flip == 1 ? h - 1 - y : y;
    uint8_t *p = pixels + static_cast<ptrdiff_t>(row) * pitch + static_cast<ptrdiff_t>(lo) * 2;
    if ((reinterpret_cast<uintptr_t>(p) & 1u) == 0) {
        std::fill_n(reinterpret_cast<uint16_t *>(p), hi - lo + 1, c);
    } else {
        for (int32_t x = lo; x <= hi; ++x, p += 2) {
            std::memcpy(p, &c, 2);
        }
    }
}

// A span wholly outside leaves lo above hi, and the loop then does not run.
void Span24(uint8_t *pixels, int32_t w, int32_t h, int32_t pitch, int32_t flip, int32_t order, int32_t x0,
            int32_t x1, int32_t y, uint32_t colour)
{
    if (y < 0 || y >= h) {
        return;
    }
    const int32_t lo = std::max(std::min(x0, x1), 0), hi = std::min(std::max(x0, x1), w - 1);
    const uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                  b = static_cast<uint8_t>(colour);
    const int32_t row = flip == 1 ? h - 1 - y : y;
    uint8_t *p = pixels + static_cast<ptrdiff_t>(row) * pitch + static_cast<ptrdiff_t>(lo) * 3;
    for (int32_t x = lo; x <= hi; ++x, p += 3) {
        p[0] = order == 1 ? b : r;
        p[1] = g;
        p[2] = order == 1 ? r : b;
    }
}

}  // namespace

// Draws horizontal lines only: ends on different rows are ignored without a result. The unnamed
// arguments have no effect.
void UI_DM_DrawHLine16_565(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                           int32_t x0, int32_t y0, int32_t, int32_t x1, int32_t y1, int32_t, uint32_t colour)
{
    if (pixels == nullptr || size == nullptr || y0 != y1) {
        return;
    }
    Span565(pixels, size[0], size[1], pitch, flip, order, x0, x1, y0, colour);
}

void UI_DM_DrawHLine24(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                       int32_t x0, int32_t y0, int32_t, int32_t x1, int32_t y1, int32_t, uint32_t colour)
{
    if (pixels == nullptr || size == nullptr || y0 != y1) {
        return;
    }
    Span24(pixels, size[0], size[1], pitch, flip, order, x0, x1, y0, colour);
}

// A scanline fill with an active edge list: edges enter at their first row, leave at their last,
// and each row is filled between pairs of edges. Returns 0, also when there is nothing to fill,
// and -1 for bad arguments or when the object has not been made.
int32_t UI_DM_FillPolygon(uint8_t *pixels, const int32_t *size, int32_t pitch, int32_t flip, int32_t order,
                          int32_t kind, const tagGPOINT *points, int32_t count, uint32_t colour)
{
    // Each point gives at most one edge, so limiting the points keeps the edge array within
    // bounds.
    if (pixels == nullptr || size == nullptr || points == nullptr || count < 1 || count > DM_MAX_EDGES ||
        g_pDMGdi == nullptr) {
        return -1;
    }
    tagDMGDI *g = g_pDMGdi;
    const int32_t w = size[0], h = size[1];
    int32_t edges = 0, yLow = INT32_MAX, yHigh = INT32_MIN;
    for (int32_t i = 0; i < count; ++i) {
        // The first point is joined to the last, so the outline closes by itself and the list need
        // not repeat its first point.
        const tagGPOINT &prev = points[i == 0 ? count - 1 : i - 1], &cur = points[i];
        // Horizontal edges are left out: the edges beside them already bound those rows, and the
        // slope would divide by zero.
        if (prev.y == cur.y) {
            continue;
        }
        const tagGPOINT &lo = prev.y < cur.y ? prev : cur, &hi = prev.y < cur.y ? cur : prev;
        tagDMEDGE &e = g->astEdge[edges];
        e.nYMin = lo.y;
        e.nYMax = hi.y;
        // x in fixed point with 12 fraction bits, so coordinates must stay within about 524,000
        // either way. The shift is done unsigned because x may be negative.
        e.nX = static_cast<int32_t>(static_cast<uint32_t>(lo.x) << 12);
        // The change of x per row: from (10,0) to (13,4) it is 3 * 4096 / 4 = 3072, three quarters
        // of a pixel.
        e.nDxDy = static_cast<int32_t>((static_cast<int64_t>(hi.x - lo.x) * 4096) / (hi.y - lo.y));
        e.pstNext = e.pstPrev = nullptr;
        g->apEdge[edges] = &e;
        yLow = std::min(yLow, e.nYMin);
        yHigh = std::max(yHigh, e.nYMax);
        ++edges;
    }
    std::sort(g->apEdge, g->apEdge + edges,
              [](const tagDMEDGE *a, const tagDMEDGE *b) { return edge_cmp_by_ptr(&a, &b) < 0; });
    // The null ends the entry loop below. The array needs room for one pointer more than there are
    // edges.
    g->apEdge[edges] = nullptr;
    if (edges == 0 || yHigh < yLow) {
        return 0;
    }
    // Rows outside the target write nothing, but the edges still move through them.
    tagDMEDGE *active = nullptr;
    int32_t next = 0;
    const int32_t yEnd = std::min(yHigh, h);
    for (int32_t y = yLow; y <= yEnd; ++y) {
        // The array is sorted by first row, so next just moves forward and each edge enters once.
        for (; g->apEdge[next] != nullptr && g->apEdge[next]->nYMin == y; ++next) {
            tagDMEDGE *e = g->apEdge[next];
            tagDMEDGE *at = active, *before = nullptr;
            // Finds the place by the current x, then by slope, so the list stays ordered from left
            // to right.
            while (at != nullptr && !(at->nX > e->nX || (at->nX == e->nX && at->nDxDy >= e->nDxDy))) {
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
            // An edge does not fill its last row. Where one edge ends and the next begins, the
            // vertex is counted once and the pairs stay in step: an edge from 0 to 4 serves rows 0
            // to 3.
            if (e->nYMax <= y) {
                if (e->pstPrev != nullptr) e->pstPrev->pstNext = following; else active = following;
                if (following != nullptr) following->pstPrev = e->pstPrev;
            }
            e = following;
        }
        // A closed outline crosses a row an even number of times, so the edges pair up as left and
        // right.
        for (tagDMEDGE *a = active; a != nullptr && a->pstNext != nullptr; a = a->pstNext->pstNext) {
            tagDMEDGE *b = a->pstNext;
            int32_t left = a->nX >> 12;
            // Starts one pixel to the right of the left edge, except in column 0. With edges at
            // 10.75 and 13.25 the pixels 11 to 13 are filled.
            if (left != 0) {
                ++left;
            }
            const int32_t right = b->nX >> 12;
            // The left pixel must lie strictly before the right one, so a span of a single pixel
            // is not drawn.
            if (right > left && y >= 0 && y < h) {
                if (kind == DM_KIND_565) {
                    Span565(pixels, w, h, pitch, flip, order, left, right, y, colour);
                } else if (kind == DM_KIND_24) {
                    Span24(pixels, w, h, pitch, flip, order, left, right, y, colour);
                }
            }
            // Both edges move on even when the row was not drawn, otherwise they would be in the
            // wrong place on entering the target.
            a->nX += a->nDxDy;
            b->nX += b->nDxDy;
        }
    }
    return 0;
}

// ---- Arrow ------------------------------------------------------------------------------

void UI_DM_DrawArrow(uint8_t *pixels, const int32_t *size, int32_t selector, int32_t pitch, int32_t, int32_t,
                     int32_t shadow, int32_t length, int32_t anchorX, int32_t anchorY, int32_t, int32_t theta,
                     const tagGPOINT *shaft, int32_t shaftCount, const uint32_t *colour, const uint32_t *colour2)
{
    // The second colour is needed for the border alone, so a shadow call may leave it null.
    if (pixels == nullptr || size == nullptr || colour == nullptr || (shadow != 1 && colour2 == nullptr)) {
        return;
    }
    const bool is565 = selector == 1;
    const uint32_t c = *colour, dark = Darken(c);
    constexpr double kDegToRad = 0.017453;
    // The y part is subtracted because rows count downwards, so angles turn anticlockwise on the
    // screen. With length 10 and anchor (100,100), 90 degrees gives (100,90).
    auto at = [&](int32_t degrees) {
        const double r = degrees * kDegToRad;
        return tagGPOINT{static_cast<int32_t>(anchorX + length * std::cos(r)),
                         static_cast<int32_t>(anchorY - length * std::sin(r)), 0};
    };
    // Tip, wing, anchor, wing: the anchor is the notch at the back of the head. With theta 90 in
    // the same example the wings lie at (107,106) and (92,106).
    tagGPOINT head[4] = {at(theta), at(theta - 130), {anchorX, anchorY, 0}, at(theta + 130)};
    // Lengths 5 to 34 map to border widths 1 to 10 in steps of three; length 11 gives 3. Other
    // lengths give 1.
    const int32_t widthClass = (length >= 5 && length <= 34) ? (length - 5) / 3 + 1 : 1;
    auto border = [&](const tagGPOINT *pts, int32_t n, int32_t width) {
        if (is565) {
            UI_DM_DrawPolyLineBorder16_565(pixels, size, pitch, 0, 1, pts, n, width, c, *colour2, 0);
        } else {
            UI_DM_DrawPolyLineBorder24(pixels, size, pitch, 0, 1, pts, n, width, c, *colour2);
        }
    };
    auto content = [&](const tagGPOINT &a, const tagGPOINT &b, uint32_t col) {
        if (is565) {
            UI_DM_DrawLinePolyC16_565(pixels, size, pitch, 0, 1, a.x, a.y, b.x, b.y, 1, col);
        } else {
            UI_DM_DrawLinePolyWithContent24(pixels, size, pitch, 0, 1, a.x, a.y, b.x, b.y, 1, col);
        }
    };
    auto ring = [&](int32_t x, int32_t y, uint32_t col) {
        if (is565) {
            UI_DM_DrawCircleFill16_565(pixels, size, pitch, 0, 1, x, y, 1, col);
        } else {
            UI_DM_DrawCircleFill24(pixels, size, pitch, 0, 1, x, y, 1, col);
        }
    };
    const int32_t kind = is565 ? DM_KIND_565 : DM_KIND_24;
    int32_t shift = 0;
    uint32_t fill = c;
    if (shadow != 1) {
        // The head is passed as an open polyline of three edges, so its closing edge from the tip
        // to the last wing is drawn separately.
        const tagGPOINT tipWing[2] = {head[0], head[3]};
        // Two passes, because the border lines are blended and a second pass makes them stronger.
        for (int pass = 0; pass < 2; ++pass) {
            border(head, 4, 1);
            border(tipWing, 2, 1);
            if (shaft != nullptr && shaftCount >= 2) {
                border(shaft, shaftCount, widthClass);
            }
        }
    } else {
        // The shadow is the same head in the dark colour, moved right and down, without a border.
        shift = length < 11 ? 2 : 3;
        fill = dark;
        for (tagGPOINT &p : head) {
            p.x += shift;
            p.y += shift;
        }
    }
    // The fill comes after the border and covers its inner half. It needs the shared object; its
    // result is not checked.
    UI_DM_FillPolygon(pixels, size, pitch, 0, 1, kind, head, 4, fill);
    // Round the joint where the shaft meets the head, then smooth the head's edges.
    ring(head[2].x, head[2].y, fill);
    for (int i = 0; i < 4; ++i) {
        // The index wraps round, so the fourth line closes the head.
        content(head[i], head[(i + 1) % 4], fill);
    }
}
