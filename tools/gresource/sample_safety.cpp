// Sample pictures of the safety hints and of the user's own data on the map.
//
// Digit strips hold their glyphs side by side from the left edge, dark
// seven-segment digits on white so that a test can tell them apart by
// pixels. Their layout records are the ones the safety layer reads: a speed
// strip has the source rectangle of each digit 0..9 in entries 0..9 (right
// and bottom exclusive); the distance strip has the panel rectangle for
// landscape in entry 0 and for portrait in entry 1, and the glyph width and
// height as the first two values of entry 2 (glyphs 0..9, then the unit "m").
//
// Favourite pins 0x08020001-0x0802000D are 24 x 32 flags: a pole a quarter
// of the width from the left whose foot is the pin's point, and a flag in a
// colour of its own per icon. Their layout record (entry 0: c = 12, d = 32)
// puts the pole on the point: the layer draws into (x - c/2, y - d,
// x + 3c/2, y). The recorded-track point 0x0D010002 is an 8 x 8 dot; the
// line textures 0x29030001 (track and route fill) and 0x29030003 (route
// traffic) are white with alpha like the road textures. A picture already in
// the package (another group's) is kept as it is.
#include <algorithm>
#include <cmath>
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

// Segments a..g of the seven-segment digits, and the unit glyph (index 10):
// a lower-case "m" of three legs joined at the top.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

bool glyphPixel(int32_t glyph, int32_t w, int32_t h, int32_t x, int32_t y)
{
    const int32_t m = std::max(1, w / 8);         // margin and stroke
    const int32_t l = m;
    const int32_t r = w - 1 - m;
    const int32_t t = m;
    const int32_t b = h - 1 - m;
    const int32_t mid = h / 2;
    if (x < l || x > r || y < t || y > b) {
        return false;
    }
    if (glyph == 10) {
        const int32_t top = mid;
        const bool bar = y >= top && y < top + m;
        const int32_t c = (l + r) / 2;
        const bool leg = y >= top && (x < l + m || x > r - m || std::abs(x - c) <= m / 2);
        return bar || leg;
    }
    const uint8_t s = kSegments[glyph];
    const bool onTop = y < t + m;
    const bool onMid = y >= mid - m / 2 && y < mid - m / 2 + m;
    const bool onBottom = y > b - m;
    const bool onLeft = x < l + m;
    const bool onRight = x > r - m;
    const bool upper = y <= mid;
    return ((s & 0x01) && onTop) || ((s & 0x02) && onRight && upper) || ((s & 0x04) && onRight && !upper) ||
           ((s & 0x08) && onBottom) || ((s & 0x10) && onLeft && !upper) || ((s & 0x20) && onLeft && upper) ||
           ((s & 0x40) && onMid);
}

// A strip of count glyphs of w x h.
void addStrip(Package &pkg, int32_t id, int32_t w, int32_t h, int32_t count, std::vector<Rect> rects)
{
    AddOnce(
        pkg, id, w * count, h,
        [w, h](int32_t x, int32_t y, uint8_t *px) {
            const bool ink = glyphPixel(x / w, w, h, x % w, y);
            if (ink) {
                put(px, 20, 20, 20, 255);
            } else {
                put(px, 255, 255, 255, 255);
            }
        },
        std::move(rects));
}

std::vector<Rect> digitRects(int32_t w, int32_t h)
{
    std::vector<Rect> rects;
    for (int32_t d = 0; d < 10; ++d) {
        rects.push_back({d * w, 0, d * w + w, h});
    }
    return rects;
}

}  // namespace

void AddSafetyPictures(Package &pkg)
{
    // Speed digits: panel strips for 1-2 digit and 3-digit speeds, the
    // on-map strip.
    addStrip(pkg, 0x09010002, 20, 32, 10, digitRects(20, 32));
    addStrip(pkg, 0x09010001, 16, 32, 10, digitRects(16, 32));
    addStrip(pkg, 0x0901000F, 10, 16, 10, digitRects(10, 16));
    // Distance digits and the unit: 14 x 20 glyphs; the panel rectangles sit
    // under the hint panel of an 800 x 480 (landscape) or 480 x 800 screen.
    addStrip(pkg, 0x0901000E, 14, 20, 11, {{20, 300, 140, 320}, {20, 620, 140, 640}, {14, 20, 0, 0}});

    // Favourite pins: a flag per icon 1..13 in hues around the circle.
    for (int32_t icon = 1; icon <= 13; ++icon) {
        const double hue = (icon - 1) / 13.0 * 6.0;
        const auto channel = [hue](double shift) {
            const double v = std::fabs(std::fmod(hue + shift, 6.0) - 3.0) - 1.0;
            return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 220.0 + 20.0);
        };
        const uint8_t r = channel(0.0);
        const uint8_t g = channel(4.0);
        const uint8_t b = channel(2.0);
        AddOnce(
            pkg, 0x08020000 + icon, 24, 32,
            [r, g, b](int32_t x, int32_t y, uint8_t *px) {
                const bool pole = x >= 5 && x <= 6;
                const bool flag = x > 6 && x <= 21 && y >= 1 && y <= 12;
                if (pole) {
                    put(px, 40, 40, 40, 255);
                } else if (flag) {
                    put(px, r, g, b, 255);
                } else {
                    put(px, 0, 0, 0, 0);
                }
            },
            {{12, 32, 0, 0}});
    }

    // Recorded-track point: a dark blue dot.
    AddOnce(pkg, 0x0D010002, 8, 8, [](int32_t x, int32_t y, uint8_t *px) {
        const double dx = x - 3.5;
        const double dy = y - 3.5;
        put(px, 30, 60, 200, dx * dx + dy * dy <= 12.5 ? 255 : 0);
    });

    // Line textures: along x, across y.
    AddOnce(pkg, 0x29030001, 16, 4, [](int32_t, int32_t, uint8_t *px) { put(px, 255, 255, 255, 255); });
    AddOnce(pkg, 0x29030003, 16, 4, [](int32_t, int32_t, uint8_t *px) { put(px, 255, 255, 255, 255); });
}

}  // namespace gresource
