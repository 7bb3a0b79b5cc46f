// Sample pictures of the bus layer: start and destination flags, the car,
// station marks and the station-name bubble.
//
// Layout records are the ones the bus drawer reads: the flags and the car
// carry their hot spot in entry 0 (left, top) - the foot of the flag's pole,
// the car's centre; the bubble carries 28 integers in seven entries (left,
// top, right, bottom relative to its top-left corner): entry 0 the reference
// x (left) and the tail x (right), entry 1 the one-line text box, entries 2-3
// the boxes of a two-line name and entries 4-6 those of a three-line name.
// The line patterns of the legs and walks are the road line textures
// (sample_roads.cpp).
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

// A flag of 24 x 32: a dark pole at column 3 from the top to the bottom row,
// a cloth of the colour right of it in the upper half.
Shader flag(Rgb cloth)
{
    return [cloth](int32_t x, int32_t y, uint8_t *px) {
        if (x >= 2 && x <= 4) {
            put(px, {40, 40, 40}, 255);
        } else if (x > 4 && x < 22 && y >= 1 && y < 14) {
            put(px, cloth, 255);
        } else {
            put(px, {0, 0, 0}, 0);
        }
    };
}

// A round station mark of s x s: a white ring around a disc of the colour.
Shader station(int32_t s, Rgb fill)
{
    return [s, fill](int32_t x, int32_t y, uint8_t *px) {
        const double c = (s - 1) / 2.0;
        const double r = std::hypot(x - c, y - c);
        if (r > s / 2.0) {
            put(px, {0, 0, 0}, 0);
        } else if (r > s / 2.0 - 2.0) {
            put(px, {255, 255, 255}, 255);
        } else {
            put(px, fill, 255);
        }
    };
}

// The bubble: a rounded body of kBubbleW x kBubbleBody and a tail down to the
// bottom row at kBubbleTail.
constexpr int32_t kBubbleW = 120;
constexpr int32_t kBubbleH = 56;
constexpr int32_t kBubbleBody = 44;
constexpr int32_t kBubbleTail = 60;

}  // namespace

void AddBusPictures(Package &pkg)
{
    // Start (green) and destination (red) flags: hot spot at the pole's foot.
    AddShaded(pkg, 0x0F010001, 24, 32, flag({40, 170, 60}));
    pkg.pictures.back().rects = {{3, 31, 0, 0}};
    AddShaded(pkg, 0x0F010002, 24, 32, flag({220, 40, 40}));
    pkg.pictures.back().rects = {{3, 31, 0, 0}};
    // The car on the bus route: a blue disc with a white dot, hot spot at its centre.
    AddShaded(pkg, 0x0F010003, 24, 24, [](int32_t x, int32_t y, uint8_t *px) {
        const double r = std::hypot(x - 11.5, y - 11.5);
        if (r > 11.5) {
            put(px, {0, 0, 0}, 0);
        } else {
            put(px, r < 3.0 ? Rgb{255, 255, 255} : Rgb{30, 90, 220}, 255);
        }
    });
    pkg.pictures.back().rects = {{12, 12, 0, 0}};
    // Stations: the final alighting stop, the first boarding stop, and the
    // transfer stops where a leg ends and where it begins.
    AddShaded(pkg, 0x0F010004, 16, 16, station(16, {220, 40, 40}));
    AddShaded(pkg, 0x0F010005, 16, 16, station(16, {40, 170, 60}));
    AddShaded(pkg, 0x0F010104, 16, 16, station(16, {240, 150, 30}));
    AddShaded(pkg, 0x0F010105, 16, 16, station(16, {30, 120, 220}));

    // The station-name bubble.
    AddShaded(pkg, 0x0F010006, kBubbleW, kBubbleH, [](int32_t x, int32_t y, uint8_t *px) {
        const bool body = y < kBubbleBody && x >= 1 && x < kBubbleW - 1 && y >= 1;
        const int32_t below = y - kBubbleBody;
        const bool tail = below >= 0 && std::abs(x - kBubbleTail) <= (kBubbleH - kBubbleBody - below) / 2;
        const bool edge = body && (x <= 2 || x >= kBubbleW - 3 || y <= 2 || y >= kBubbleBody - 2);
        if (!body && !tail) {
            put(px, {0, 0, 0}, 0);
        } else {
            put(px, edge ? Rgb{60, 60, 60} : Rgb{255, 252, 235}, 240);
        }
    });
    pkg.pictures.back().rects = {
        {kBubbleW / 2, 0, kBubbleTail, 0},             // reference x, tail x
        {10, 8, 110, 36},                              // one line
        {10, 4, 110, 22},   {10, 22, 110, 40},         // two lines
        {10, 2, 110, 15},   {10, 15, 110, 28}, {10, 28, 110, 41},   // three lines
    };
}

}  // namespace gresource
