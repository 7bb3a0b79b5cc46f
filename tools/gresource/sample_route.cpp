// Sample pictures of the route marks and journey points, and the route
// line's dashed fill texture.
//
// Drive-direction marks 0x04070002 (north-up, 13 x 9) and 0x04070005 (other
// view modes, 17 x 9) are chevrons pointing right (east, angle 0) with odd
// sizes, so that a turn by the drawer shows and the centring with integer
// halves lands on the middle pixel. The prompt point 0x04030003 is an 11 x 11
// ring, the traffic signal 0x04030001 and the toll station 0x04030002 are
// 13 x 13 squares in colours of their own. Journey points are pins whose
// foot is the journey point: the start 0x04010001 (21 x 27) and the way
// points are anchored by the drawer at (width / 2, height); the destination
// 0x04010002 (24 x 32, a flag) carries a layout record whose first entry's
// right and bottom (5, 32) put the pole's foot on the point. Way points
// 0x04020001-0x04020006 are blue pins with n dots; the special way points
// 0x04020006-0x0402000B share the range (the sixth way point is the first
// special one: the first picture of the id is kept) and are violet. The
// route fill dash 0x29030002 is white with transparent gaps like the other
// line textures. A picture already in the package (another group's) is kept
// as it is.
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

// A chevron pointing right: ink where the column is within two pixels of the
// slanted edge |y - h/2| = x * (h/2) / w.
void chevron(int32_t w, int32_t h, int32_t x, int32_t y, uint8_t *px)
{
    const int32_t mid = h / 2;
    const int32_t dy = std::abs(y - mid);
    const int32_t edge = w - 1 - dy * (w - 1) / (mid == 0 ? 1 : mid);
    if (x <= edge && x >= edge - 3) {
        put(px, 255, 255, 255, 255);
    } else {
        put(px, 0, 0, 0, 0);
    }
}

// A pin: a disc of radius w / 2 on top, a stem down to the bottom row's
// middle; dots inside the disc.
void pin(int32_t w, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, int32_t dots, uint8_t *px)
{
    const int32_t rad = w / 2;
    const int32_t dx = x - rad;
    const int32_t dy = y - rad;
    const bool disc = dx * dx + dy * dy <= rad * rad;
    const bool stem = y > rad && std::abs(dx) <= 1;
    if (!disc && !stem) {
        put(px, 0, 0, 0, 0);
        return;
    }
    bool dot = false;
    for (int32_t i = 0; i < dots && disc; ++i) {
        const int32_t cx = rad - dots + 1 + 2 * i;
        dot = dot || (x == cx && y == rad);
    }
    if (dot) {
        put(px, 255, 255, 255, 255);
    } else {
        put(px, r, g, b, 255);
    }
}

}  // namespace

void AddRoutePictures(Package &pkg)
{
    AddOnce(pkg, 0x04070002, 13, 9, [](int32_t x, int32_t y, uint8_t *px) { chevron(13, 9, x, y, px); });
    AddOnce(pkg, 0x04070005, 17, 9, [](int32_t x, int32_t y, uint8_t *px) { chevron(17, 9, x, y, px); });

    AddOnce(pkg, 0x04030003, 11, 11, [](int32_t x, int32_t y, uint8_t *px) {
        const int32_t d2 = (x - 5) * (x - 5) + (y - 5) * (y - 5);
        if (d2 <= 25 && d2 >= 9) {
            put(px, 250, 160, 20, 255);
        } else {
            put(px, 0, 0, 0, 0);
        }
    });
    AddOnce(pkg, 0x04030001, 13, 13, [](int32_t x, int32_t y, uint8_t *px) {
        const bool lamp = (x - 6) * (x - 6) + (y - 6) * (y - 6) <= 9;
        if (lamp) {
            put(px, 230, 30, 30, 255);
        } else {
            put(px, 40, 40, 40, 255);
        }
    });
    AddOnce(pkg, 0x04030002, 13, 13, [](int32_t x, int32_t y, uint8_t *px) {
        const bool bar = y >= 5 && y <= 7 && x >= 2 && x <= 10;
        if (bar) {
            put(px, 255, 255, 255, 255);
        } else {
            put(px, 30, 120, 200, 255);
        }
    });

    AddOnce(pkg, 0x04010001, 21, 27,
            [](int32_t x, int32_t y, uint8_t *px) { pin(21, x, y, 40, 170, 60, 0, px); });
    // The flag: a pole at columns 4-5 down to the bottom row, a cloth to the right.
    AddOnce(
        pkg, 0x04010002, 24, 32,
        [](int32_t x, int32_t y, uint8_t *px) {
            const bool pole = x >= 4 && x <= 5;
            const bool cloth = x > 5 && x < 23 && y < 14;
            if (pole) {
                put(px, 60, 60, 60, 255);
            } else if (cloth) {
                put(px, 220, 30, 40, 255);
            } else {
                put(px, 0, 0, 0, 0);
            }
        },
        {{0, 0, 5, 32}});
    for (int32_t n = 1; n <= 6; ++n) {
        AddOnce(pkg, 0x04020000 + n, 17, 23,
                [n](int32_t x, int32_t y, uint8_t *px) { pin(17, x, y, 40, 90, 220, n, px); });
    }
    for (int32_t n = 1; n <= 6; ++n) {
        AddOnce(pkg, 0x04020005 + n, 17, 23,
                [n](int32_t x, int32_t y, uint8_t *px) { pin(17, x, y, 150, 60, 200, n, px); });
    }

    // The route fill's dash: 10 pixels of line, 6 of gap, along x.
    AddOnce(pkg, 0x29030002, 16, 4, [](int32_t x, int32_t, uint8_t *px) {
        if (x < 10) {
            put(px, 255, 255, 255, 255);
        } else {
            put(px, 255, 255, 255, 0);
        }
    });
}

}  // namespace gresource
