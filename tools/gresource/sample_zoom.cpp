// Sample pictures of the junction zoom.
//
// The frame 0x0C010001 is a 4-pixel dark border around a transparent inside;
// the vector background 0x0C010007 is an opaque pale green. The progress
// bars (vertical 0x0C010002/3/4 for 200/300/500 m, horizontal 0x0C010008/9/A)
// are dark grey troughs whose layout record has exactly one entry: its first
// two values are where the bar sits in the zoom. The fills (vertical
// 0x0C010005, horizontal 0x0C01000B) are blue, their entry's first two values
// the offset from the bar's corner; the marker 0x0C010006 is a white dot.
// The service-row layout 0x0C01000C holds the row rectangle in entry 0; the
// zoom's service icons 0x0C010010-0x0C010020 are 20 x 20 squares of a colour
// of their own. Roundabout exits: 0x04080001 + i highlighted (orange) for
// the route's exit i, 0x0408000A + n (grey) for an exit numbered n; the two
// ranges share 0x0408000A and 0x0408000B, which keep the first picture made.
// The halo of the car model in the zoom is 0x01080004.
#include <cstdint>
#include <utility>
#include <vector>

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

void solid(Package &pkg, int32_t id, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b,
           std::vector<Rect> rects = {})
{
    AddOnce(pkg, id, w, h, [r, g, b](int32_t, int32_t, uint8_t *px) { put(px, r, g, b, 255); }, std::move(rects));
}

void dot(Package &pkg, int32_t id, int32_t size, uint8_t r, uint8_t g, uint8_t b)
{
    AddOnce(pkg, id, size, size, [size, r, g, b](int32_t x, int32_t y, uint8_t *px) {
        const int32_t c2 = size - 1;
        const int32_t dx = 2 * x - c2;
        const int32_t dy = 2 * y - c2;
        const bool in = dx * dx + dy * dy <= size * size;
        put(px, r, g, b, in ? 255 : 0);
    });
}

}  // namespace

void AddZoomPictures(Package &pkg)
{
    constexpr int32_t kFrameW = 160;
    constexpr int32_t kFrameH = 120;
    AddOnce(pkg, 0x0C010001, kFrameW, kFrameH, [](int32_t x, int32_t y, uint8_t *px) {
        const bool edge = x < 4 || y < 4 || x >= kFrameW - 4 || y >= kFrameH - 4;
        put(px, 40, 40, 40, edge ? 255 : 0);
    });
    solid(pkg, 0x0C010007, 64, 64, 200, 230, 200);
    // Vertical bars at (6, 24), horizontal bars at (24, 6).
    for (int32_t i = 0; i < 3; ++i) {
        solid(pkg, 0x0C010002 + i, 12, 64 + 16 * i, 60, 60, 60, {{6, 24, 0, 0}});
        solid(pkg, 0x0C010008 + i, 64 + 16 * i, 12, 60, 60, 60, {{24, 6, 0, 0}});
    }
    solid(pkg, 0x0C010005, 6, 56, 40, 90, 220, {{3, 4, 0, 0}});
    solid(pkg, 0x0C01000B, 56, 6, 40, 90, 220, {{4, 3, 0, 0}});
    dot(pkg, 0x0C010006, 10, 255, 255, 255);
    solid(pkg, 0x0C01000C, 4, 4, 0, 0, 0, {{10, 90, 170, 110}});
    for (int32_t low = 0x10; low <= 0x20; ++low) {
        const auto c = static_cast<uint8_t>(low * 7);
        solid(pkg, 0x0C010000 + low, 20, 20, c, static_cast<uint8_t>(255 - c), 128);
    }
    for (int32_t i = 0; i <= 10; ++i) {
        dot(pkg, 0x04080001 + i, 18, 255, 140, 0);
    }
    for (int32_t n = 0; n <= 10; ++n) {
        dot(pkg, 0x0408000A + n, 16, 150, 150, 150);
    }
    dot(pkg, 0x01080004, 32, 80, 160, 255);
}

}  // namespace gresource
