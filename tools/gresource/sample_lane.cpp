// Sample pictures of the lane board and the main-road bubble.
//
// Lane pictures are 32 x 48 cells, one per arrow value v of a stored turn
// mask (1..15: 1 left, 2 through, 4 right, 8 reverse, ORed), in three
// families: 0x0B010001 + v plain (grey arrows on dark grey), 0x0B020001 + v a
// lane of the route (white arrows on blue) and 0x0B030001 + v the third lane
// state (yellow arrows on dark grey). The arrow of each set bit leaves a
// common stem at the bottom centre: through straight up, left and right to
// the upper corners, reverse bending back down on the left.
//
// The left cap 0x0B040001 (12 x 48) carries the board layout record: lane
// areas of an 800 x 480 landscape screen (bottom band, right half) and a
// 480 x 800 portrait screen (bottom band) for every case, the cell size
// 32 x 48 in entry 2, the left cap 12 x 48 in entry 9 and the right cap
// 0x0B040002 12 x 48 in entry 10.
//
// The main-road bubble 0x040B0001 is 170 x 70: a white box with a dark rim
// over the top 58 rows and a pointer down to the bottom centre, the point
// the bubble stands on. Its record: entry 0 the label box size 150 x 40,
// entry 2 the anchor (75, 62) of that box from the point (first value 75 as
// well, so the bubble is centred on the point).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "tools/gresource/gresourcewriter.h"

namespace gresource {

namespace {

constexpr int32_t kCellW = 32;
constexpr int32_t kCellH = 48;
constexpr int32_t kCapW = 12;

void put(uint8_t *px, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    px[0] = r;
    px[1] = g;
    px[2] = b;
    px[3] = a;
}

double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len = dx * dx + dy * dy;
    double t = len > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = ax + t * dx - px;
    const double cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

// True on the arrows of a turn mask in a cell.
bool arrowPixel(int32_t mask, int32_t x, int32_t y)
{
    const double px = x + 0.5;
    const double py = y + 0.5;
    constexpr double kHalf = 2.0;
    struct Seg {
        double ax, ay, bx, by;
    };
    bool on = segmentDistance(px, py, 16, 44, 16, 26) <= kHalf;
    auto any = [&](std::initializer_list<Seg> segs) {
        for (const Seg &s : segs) {
            on = on || segmentDistance(px, py, s.ax, s.ay, s.bx, s.by) <= kHalf;
        }
    };
    if ((mask & 2) != 0) {
        any({{16, 26, 16, 6}, {16, 4, 10, 11}, {16, 4, 22, 11}});
    }
    if ((mask & 1) != 0) {
        any({{16, 26, 5, 13}, {5, 13, 5, 20}, {5, 13, 12, 13}});
    }
    if ((mask & 4) != 0) {
        any({{16, 26, 27, 13}, {27, 13, 27, 20}, {27, 13, 20, 13}});
    }
    if ((mask & 8) != 0) {
        any({{16, 26, 16, 16}, {16, 16, 8, 16}, {8, 16, 8, 32}, {8, 34, 4, 28}, {8, 34, 12, 28}});
    }
    return on;
}

struct Family {
    int32_t base;
    uint8_t bg[3];
    uint8_t fg[3];
};

}  // namespace

void AddLanePictures(Package &pkg)
{
    const Family families[] = {
        {0x0B010001, {48, 48, 48}, {150, 150, 150}},
        {0x0B020001, {30, 70, 160}, {255, 255, 255}},
        {0x0B030001, {48, 48, 48}, {240, 200, 40}},
    };
    for (const Family &f : families) {
        for (int32_t v = 1; v <= 15; ++v) {
            AddOnce(pkg, f.base + v, kCellW, kCellH, [f, v](int32_t x, int32_t y, uint8_t *px) {
                const uint8_t *c = arrowPixel(v, x, y) ? f.fg : f.bg;
                put(px, c[0], c[1], c[2], 255);
            });
        }
    }

    // Lane areas: landscape along the bottom of the right half, portrait
    // along the bottom; the same place in every case.
    const Rect land = {400, 424, 799, 472};
    const Rect port = {0, 744, 479, 792};
    const std::vector<Rect> layout = {
        land, port,                      // route, zoom kinds 0, 3, 4
        {kCellW, kCellH, 0, 0},          // cell
        land, port,                      // zoom kind 1
        land, port,                      // other zoom kinds
        land, port,                      // no route
        {kCapW, kCellH, 0, 0},           // left cap, board height
        {kCapW, kCellH, 0, 0},           // right cap
        land, port,                      // route without zoom
    };
    const auto cap = [](int32_t x, int32_t, uint8_t *px) {
        const bool rim = x == 0 || x == kCapW - 1;
        put(px, rim ? 200 : 48, rim ? 200 : 48, rim ? 200 : 48, 255);
    };
    AddOnce(pkg, 0x0B040001, kCapW, kCellH, cap, layout);
    AddOnce(pkg, 0x0B040002, kCapW, kCellH, cap);

    AddOnce(
        pkg, 0x040B0001, 170, 70,
        [](int32_t x, int32_t y, uint8_t *px) {
            constexpr int32_t kBox = 58;
            if (y < kBox) {
                const bool rim = x < 2 || x > 167 || y < 2 || y > kBox - 3;
                put(px, rim ? 60 : 255, rim ? 60 : 255, rim ? 60 : 255, 255);
                return;
            }
            // The pointer narrows from 24 px wide to the bottom centre.
            const int32_t half = 12 * (69 - y) / (69 - kBox);
            if (std::abs(x - 85) <= half) {
                put(px, 60, 60, 60, 255);
            } else {
                put(px, 0, 0, 0, 0);
            }
        },
        {{0, 0, 150, 40}, {0, 0, 0, 0}, {75, 0, 75, 62}});
}

}  // namespace gresource
