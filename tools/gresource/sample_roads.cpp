// Sample pictures of the road drawer: one-way arrows and line textures.
//
// The one-way arrows point east unturned (the drawer turns them by the arrow's
// angle, counter-clockwise from east): a white shaft on the left, a head on
// the right whose tip pixel is pure red, and a black barb on the upper side
// only, so that a test can read both the direction and a mirror image from
// the pixels. The north-up arrow 0x04070001 is 15 x 9 (odd sizes: the drawer
// centres with integer halves); the arrow of the other view modes 0x04070004
// is 21 x 11. Line textures are white with alpha (the line colour tints them
// under OpenGL): solid 0x29010001, dash 0x29020001 (a 16-texel dash and an
// 8-texel gap), boundary dash 0x29020002 (a long dash, a gap, a dot, a gap).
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

// An arrow w x h pointing east: shaft over the left 60 %, the head beyond.
void arrowPixel(int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *px)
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

}  // namespace

void AddRoadPictures(Package &pkg)
{
    AddShaded(pkg, 0x04070001, 15, 9, [](int32_t x, int32_t y, uint8_t *px) { arrowPixel(15, 9, x, y, px); });
    AddShaded(pkg, 0x04070004, 21, 11, [](int32_t x, int32_t y, uint8_t *px) { arrowPixel(21, 11, x, y, px); });
    // Line textures: along x, across y.
    AddShaded(pkg, 0x29010001, 16, 4, [](int32_t, int32_t, uint8_t *px) { put(px, 255, 255, 255, 255); });
    AddShaded(pkg, 0x29020001, 24, 4, [](int32_t x, int32_t, uint8_t *px) {
        put(px, 255, 255, 255, x < 16 ? 255 : 0);
    });
    AddShaded(pkg, 0x29020002, 32, 4, [](int32_t x, int32_t, uint8_t *px) {
        const bool on = x < 16 || (x >= 22 && x < 26);
        put(px, 255, 255, 255, on ? 255 : 0);
    });
}

}  // namespace gresource
