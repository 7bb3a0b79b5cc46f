// Sample pictures of the point layer: freeway shields, the frame behind an
// area name and the road-name triangle.
//
// Shields (drawn unscaled, centred on the label): one family per road kind,
// 0x06010001 national motorways (green), 0x06020001 provincial motorways
// (yellow), 0x06030001 (blue), 0x06040001 (brown), 0x06050001 (red),
// 0x06060001 (grey); each in four width variants (+0 .. +3) for numbers of
// 2, 3, 4 and 5 or more characters: 26, 34, 42 and 52 pixels wide, 20 high.
// A shield is a filled rounded box with a white rim and a dark outer edge,
// so that the number in the palette's text colour stands out on any map.
// The area frame 0x04090001 is a 16 x 16 box with a soft fill and a rim,
// stretched behind the name; the triangle 0x04060001 is 8 x 7, pointing
// down, drawn with its top-left corner at a road name.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "tools/gresource/gresourcewriter.h"

namespace gresource {

namespace {

struct Colour {
    uint8_t r, g, b;
};

void put(uint8_t *px, Colour c, uint8_t a)
{
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
    px[3] = a;
}

// Distance of (x, y) from the edge of a w x h box with corners of radius r
// cut round: -1 outside, else the number of pixels inward (0 on the edge).
int32_t inset(int32_t w, int32_t h, int32_t r, int32_t x, int32_t y)
{
    const int32_t cx = std::clamp(x, r, w - 1 - r);
    const int32_t cy = std::clamp(y, r, h - 1 - r);
    const int32_t dx = x - cx;
    const int32_t dy = y - cy;
    if (dx != 0 && dy != 0) {
        // In a corner: measured from the corner circle.
        const int32_t d2 = dx * dx + dy * dy;
        if (d2 > r * r) {
            return -1;
        }
        int32_t d = 0;
        while ((d + 1) * (d + 1) <= d2) {
            ++d;
        }
        return r - d;
    }
    return std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
}

void shieldPixel(int32_t w, int32_t h, Colour fill, int32_t x, int32_t y, uint8_t *px)
{
    const int32_t in = inset(w, h, 4, x, y);
    if (in < 0) {
        put(px, {0, 0, 0}, 0);
    } else if (in == 0) {
        put(px, {40, 40, 40}, 255);
    } else if (in <= 2) {
        put(px, {255, 255, 255}, 255);
    } else {
        put(px, fill, 255);
    }
}

constexpr int32_t kShieldHeight = 20;
constexpr int32_t kShieldWidths[4] = {26, 34, 42, 52};

}  // namespace

void AddPointPictures(Package &pkg)
{
    const Colour families[6] = {{30, 130, 70}, {240, 200, 40}, {40, 90, 190}, {140, 90, 50}, {190, 40, 40},
                                {110, 110, 110}};
    for (int32_t k = 0; k < 6; ++k) {
        for (int32_t v = 0; v < 4; ++v) {
            const int32_t w = kShieldWidths[v];
            const Colour fill = families[k];
            AddShaded(pkg, 0x06010001 + 0x10000 * k + v, w, kShieldHeight,
                      [w, fill](int32_t x, int32_t y, uint8_t *px) { shieldPixel(w, kShieldHeight, fill, x, y, px); });
        }
    }
    // The area frame: soft white, a blue-grey rim.
    AddShaded(pkg, 0x04090001, 16, 16, [](int32_t x, int32_t y, uint8_t *px) {
        const int32_t in = inset(16, 16, 3, x, y);
        if (in < 0) {
            put(px, {0, 0, 0}, 0);
        } else if (in == 0) {
            put(px, {90, 110, 140}, 255);
        } else {
            put(px, {250, 250, 245}, 200);
        }
    });
    // The triangle: pointing down, dark red with a white edge.
    AddShaded(pkg, 0x04060001, 8, 7, [](int32_t x, int32_t y, uint8_t *px) {
        const int32_t half = (7 - y) * 4 / 7;   // half width of the row
        const int32_t d = std::abs(2 * x - 7);  // twice the distance from the middle
        if (d > 2 * half) {
            put(px, {0, 0, 0}, 0);
        } else if (d >= 2 * half - 1 || y == 0) {
            put(px, {255, 255, 255}, 255);
        } else {
            put(px, {170, 30, 30}, 255);
        }
    });
}

}  // namespace gresource
