// Sample pictures of the road drawer: one-way arrows and line textures.
//
// The one-way arrows point east unturned (the drawer turns them by the arrow's
// angle, counter-clockwise from east): a white shaft on the left, a head on
// the right whose tip pixel is pure red, and a black barb on the upper side
// only, so that a test can read both the direction and a mirror image from
// the pixels. A dark grey rim one pixel wide runs round the whole arrow, so
// that it stands out on roads drawn white as well as on grey ones. The
// north-up arrow 0x04070001 is 17 x 11 with its rim (odd sizes: the drawer
// centres with integer halves); the arrow of the other view modes 0x04070004
// is 23 x 13.
//
// Line textures are white with alpha (the line colour tints them under
// OpenGL). The GL road strips read texture x (s) across a line and texture y
// (t) along it: s runs from -0.01 to 0.51 over the strip, so the line itself
// is the left half of the texture (s 0 to 0.5) and the right half stays
// clear; the repeat wrap and the linear filter give the line a soft edge of
// about a texel there. Sizes are powers of two, so that the upload pads
// nothing and s and t address the picture itself.
// - Solid 0x29010001: a plain line's body is drawn at t = 0.6, and an end cap
//   runs from t = 0.6 at the line's end point to t = 0 one line width beyond
//   it; the rows below 0.6 shape a round end of half the line width. The rows
//   from 0.875 on stay clear: only the filter's wrap at a cap's outer end
//   (t = 0) reaches them.
// - Dash 0x29020001 and boundary dash 0x29020002: a patterned line has no
//   caps and its t grows by one per repeat of its dash lengths, so one
//   pattern runs down the texture's rows: 2 on, 1 off for the dash (the
//   road and walking dashes 20, 10 and 10, 5); 10 on, 5 off, 5 on, 5 off for
//   the boundary (its lengths a, b, a / 2, b with the default 10, 5).
#include <cstdint>
#include <cstdlib>

#include "tools/gresource/gresourcewriter.h"

namespace gresource {

namespace {

void put(uint8_t *px, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    px[0] = r;
    px[1] = g;
    px[2] = b;
    px[3] = a;
}

// The rim's grey: darker than any road fill, lighter than the barb.
constexpr uint8_t kArrowRim = 0x50;

// An arrow w x h pointing east: shaft over the left 60 %, the head beyond.
void arrowBody(int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *px)
{
    const int32_t mid = h / 2;
    const int32_t headFrom = (w * 3) / 5;
    const int32_t dy = std::abs(y - mid);
    put(px, 0, 0, 0, 0);
    if (x < headFrom) {
        if (x >= 1 && dy <= h / 8) {
            put(px, 255, 255, 255, 255);
        }
        return;
    }
    // Head: a triangle from the full height at headFrom to the tip at w - 1.
    const int32_t reach = ((w - 1 - x) * mid) / (w - 1 - headFrom);
    if (dy > reach) {
        return;
    }
    if (x == w - 1) {
        put(px, 255, 0, 0, 255);           // the tip
    } else if (y < mid && dy >= reach - 1) {
        put(px, 0, 0, 0, 255);             // the upper barb's edge only
    } else {
        put(px, 255, 255, 255, 255);
    }
}

// The arrow of arrowBody in a picture one pixel larger on every side, the
// pixels next to it (of the eight around) in the rim's grey.
void arrowPixel(int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *px)
{
    const int32_t bw = w - 2, bh = h - 2;
    auto inside = [&](int32_t bx, int32_t by, uint8_t *out) {
        if (bx < 0 || by < 0 || bx >= bw || by >= bh) {
            put(out, 0, 0, 0, 0);
            return false;
        }
        arrowBody(bw, bh, bx, by, out);
        return out[3] != 0;
    };
    if (inside(x - 1, y - 1, px)) {
        return;
    }
    uint8_t near[4];
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (inside(x - 1 + dx, y - 1 + dy, near)) {
                put(px, kArrowRim, kArrowRim, kArrowRim, 255);
                return;
            }
        }
    }
}

// Line textures: 4 x 4 samples per texel give the alpha of its coverage.
constexpr int32_t kLineTexWidth = 32;
constexpr int32_t kLineTexHeight = 64;
constexpr int32_t kSolidTexHeight = 32;
constexpr int32_t kCoverageSamples = 4;
// t of a plain line's body (the rows below it shape the ends) and the start
// of the clear rows.
constexpr double kBodyT = 0.6;
constexpr double kClearFromT = 0.875;

template <typename Inside>
void coveragePixel(int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *px, const Inside &inside)
{
    int32_t hits = 0;
    for (int32_t j = 0; j < kCoverageSamples; ++j) {
        for (int32_t i = 0; i < kCoverageSamples; ++i) {
            const double s = (x + (i + 0.5) / kCoverageSamples) / w;
            const double t = (y + (j + 0.5) / kCoverageSamples) / h;
            hits += inside(s, t) ? 1 : 0;
        }
    }
    const int32_t all = kCoverageSamples * kCoverageSamples;
    put(px, 255, 255, 255, static_cast<uint8_t>((hits * 255 + all / 2) / all));
}

// The line across: the left half of the texture.
bool onLine(double s) { return s >= 0.0 && s < 0.5; }

// A plain line: its body, and below the body's t a round end of half the
// line width (the cap's length, one line width, spans t 0 to 0.6).
bool solidInside(double s, double t)
{
    if (!onLine(s) || t >= kClearFromT) {
        return false;
    }
    if (t >= kBodyT) {
        return true;
    }
    const double along = 1.0 - t / kBodyT;   // line widths beyond the end point
    const double across = 2.0 * (s - 0.25);  // line widths off the centre
    return along * along + across * across <= 0.25;
}

// A dash pattern as fractions of one repeat, starting with a dash.
bool patternInside(double s, double t, const double *lengths, int32_t count)
{
    if (!onLine(s)) {
        return false;
    }
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        sum += lengths[i];
    }
    double at = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        at += lengths[i] / sum;
        if (t < at) {
            return i % 2 == 0;
        }
    }
    return false;
}

}  // namespace

void AddRoadPictures(Package &pkg)
{
    AddShaded(pkg, 0x04070001, 17, 11, [](int32_t x, int32_t y, uint8_t *px) { arrowPixel(17, 11, x, y, px); });
    AddShaded(pkg, 0x04070004, 23, 13, [](int32_t x, int32_t y, uint8_t *px) { arrowPixel(23, 13, x, y, px); });
    AddShaded(pkg, 0x29010001, kLineTexWidth, kSolidTexHeight, [](int32_t x, int32_t y, uint8_t *px) {
        coveragePixel(kLineTexWidth, kSolidTexHeight, x, y, px, solidInside);
    });
    AddShaded(pkg, 0x29020001, kLineTexWidth, kLineTexHeight, [](int32_t x, int32_t y, uint8_t *px) {
        static constexpr double kDash[] = {2.0, 1.0};
        coveragePixel(kLineTexWidth, kLineTexHeight, x, y, px,
                      [](double s, double t) { return patternInside(s, t, kDash, 2); });
    });
    AddShaded(pkg, 0x29020002, kLineTexWidth, kLineTexHeight, [](int32_t x, int32_t y, uint8_t *px) {
        static constexpr double kBoundary[] = {10.0, 5.0, 5.0, 5.0};
        coveragePixel(kLineTexWidth, kLineTexHeight, x, y, px,
                      [](double s, double t) { return patternInside(s, t, kBoundary, 4); });
    });
}

}  // namespace gresource
