// Sample pictures of the map elements: GPS arrows, compass, cursors, sky, view-point bubble.
//
// Every turned symbol points up (north) unturned, as the car pictures do, so
// that a test can read its direction from the pixels: the GPS arrows have a
// pure red tip, the compass ring a red "north" notch at its top and the
// destination pointer a red tip. The layout records (the picture's rectangle
// list) are the ones the map elements read: the cursors carry the offset of
// their distance label in entry 2; the bubble carries its text box in entry 1
// (left, top, right, bottom inside the bubble) and its anchor offset in entry
// 2 (first value minus third value).
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tools/gresource/gresourcewriter.h"

namespace gresource {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

void put(uint8_t *px, Rgb c, uint8_t a)
{
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
    px[3] = a;
}

// An arrow pointing up in an s x s picture: a dart of the body colour with a
// pure red tip (the top third).
Shader upArrow(int32_t s, Rgb body)
{
    return [s, body](int32_t x, int32_t y, uint8_t *px) {
        const double c = (s - 1) / 2.0;
        const double u = c - y;                  // along the nose (up)
        const double v = std::abs(x - c);        // across
        const double len = s * 0.42;
        const double half = (len - u) * 0.4;
        if (u < -len || u > len || v > half) {
            put(px, {0, 0, 0}, 0);
            return;
        }
        put(px, u > len / 3.0 ? Rgb{255, 0, 0} : body, 255);
    };
}

}  // namespace

void AddElementPictures(Package &pkg)
{
    // GPS arrows (24 x 24): the last parsed fix in blue, the platform fix in green.
    AddShaded(pkg, 0x0E010009, 24, 24, upArrow(24, {40, 90, 230}));
    AddShaded(pkg, 0x0E020009, 24, 24, upArrow(24, {40, 180, 70}));

    // Compass ring (64 x 64): a grey ring with a red notch at north.
    AddShaded(pkg, 0x040A0001, 64, 64, [](int32_t x, int32_t y, uint8_t *px) {
        const double dx = x - 31.5;
        const double dy = 31.5 - y;
        const double r = std::sqrt(dx * dx + dy * dy);
        const bool ring = r >= 26.0 && r <= 30.0;
        const bool notch = dy > 22.0 && std::abs(dx) < (31.0 - dy) * 0.6 + 1.0 && r <= 31.0;
        if (notch) {
            put(px, {255, 0, 0}, 255);
        } else if (ring) {
            put(px, {90, 90, 100}, 200);
        } else {
            put(px, {0, 0, 0}, 0);
        }
    });
    // Destination pointer (64 x 64, drawn over the ring): a small red-tipped
    // triangle just inside the ring's top.
    AddShaded(pkg, 0x040A0002, 64, 64, [](int32_t x, int32_t y, uint8_t *px) {
        const double dx = std::abs(x - 31.5);
        const bool inside = y >= 4 && y <= 16 && dx <= (y - 4) * 0.5;
        put(px, y < 9 ? Rgb{255, 0, 0} : Rgb{250, 200, 40}, inside ? 255 : 0);
    });

    // Map-centre cursors: a cross-hair for the flat view (24 x 24) and a
    // flattened ring for the pitched view (32 x 16); their distance label
    // starts 4 px right of the picture, 2 px above the centre row.
    AddShaded(pkg, 0x02010001, 24, 24, [](int32_t x, int32_t y, uint8_t *px) {
        const double dx = x - 11.5;
        const double dy = y - 11.5;
        const double r = std::sqrt(dx * dx + dy * dy);
        const bool ring = r >= 7.0 && r <= 9.0;
        const bool cross = (std::abs(dx) < 1.0 || std::abs(dy) < 1.0) && r <= 11.5;
        put(px, {30, 30, 30}, ring || cross ? 255 : 0);
    });
    pkg.pictures.back().rects = {{0, 0, 24, 24}, {0, 0, 0, 0}, {16, -2, 0, 0}};
    AddShaded(pkg, 0x02020001, 32, 16, [](int32_t x, int32_t y, uint8_t *px) {
        const double dx = (x - 15.5) / 15.0;
        const double dy = (y - 7.5) / 7.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        put(px, {30, 30, 30}, r >= 0.75 && r <= 1.0 ? 255 : 0);
    });
    pkg.pictures.back().rects = {{0, 0, 32, 16}, {0, 0, 0, 0}, {20, -2, 0, 0}};

    // Sky (128 x 64): day blue and night navy, darker towards the top; the
    // lowest rows are the ones a low sky band shows.
    for (int32_t night = 0; night < 2; ++night) {
        AddShaded(pkg, night == 0 ? 0x07010001 : 0x07020001, 128, 64, [night](int32_t, int32_t y, uint8_t *px) {
            const double t = y / 63.0;   // 0 at the top, 1 at the horizon
            if (night == 0) {
                put(px, {static_cast<uint8_t>(90 + 120 * t), static_cast<uint8_t>(150 + 80 * t), 250}, 255);
            } else {
                put(px, {static_cast<uint8_t>(10 + 30 * t), static_cast<uint8_t>(15 + 35 * t),
                         static_cast<uint8_t>(50 + 60 * t)},
                    255);
            }
        });
    }

    // View-point bubble (120 x 60): a white rounded box with a grey rim over
    // a tail whose tip (the anchor) is 10 px left of the centre at the bottom;
    // the text box is (8, 6) - (112, 42).
    AddShaded(pkg, 0x04040001, 120, 60, [](int32_t x, int32_t y, uint8_t *px) {
        const bool box = x >= 2 && x <= 117 && y >= 2 && y <= 46;
        const bool rim = box && (x <= 3 || x >= 116 || y <= 3 || y >= 45);
        const int32_t tipX = 50;
        const bool tail = y > 46 && y <= 59 && std::abs(x - tipX) <= (59 - y) / 2;
        if (rim) {
            put(px, {120, 120, 120}, 255);
        } else if (box || tail) {
            put(px, {255, 255, 255}, 235);
        } else {
            put(px, {0, 0, 0}, 0);
        }
    });
    // Anchor offset: entry 2's first value minus its third (20 - 10 = 10):
    // the bubble is drawn 10 px right of centred, so that the tail tip (10 px
    // left of the picture's centre) stands on the point.
    pkg.pictures.back().rects = {{0, 0, 120, 60}, {8, 6, 112, 42}, {20, 0, 10, 0}};
}

}  // namespace gresource
