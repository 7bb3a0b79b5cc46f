// Sample pictures of the traffic layers: the TMC class marks, the TPEG event
// icons, the traffic incident (TIR) icons, the traffic-board location icons
// and a traffic-board picture.
//
// Each icon is a filled shape on a transparent ground in a colour of its
// own, so that a pixel check can tell which icon landed where. The TMC class
// marks are pins whose tip is the bottom centre; their layout record's first
// entry holds that hot spot (left, top).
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

// A colour of its own per picture id (never pure black).
void colourOf(int32_t id, uint8_t out[3])
{
    const uint32_t h = static_cast<uint32_t>(id) * 2654435761u;
    out[0] = static_cast<uint8_t>(64 + (h >> 8) % 192);
    out[1] = static_cast<uint8_t>(64 + (h >> 16) % 192);
    out[2] = static_cast<uint8_t>(64 + (h >> 24) % 192);
}

// A disc of the id's colour with a white ring inside an s x s picture.
Shader disc(int32_t id, int32_t s)
{
    return [id, s](int32_t x, int32_t y, uint8_t *px) {
        uint8_t c[3];
        colourOf(id, c);
        const double half = (s - 1) / 2.0;
        const double r = std::hypot(x - half, y - half);
        if (r > half) {
            put(px, 0, 0, 0, 0);
        } else if (r > half - 2.0) {
            put(px, 255, 255, 255, 255);
        } else {
            put(px, c[0], c[1], c[2], 255);
        }
    };
}

// A pin: a disc in the upper part narrowing to a tip at the bottom centre.
Shader pin(int32_t id, int32_t w, int32_t h)
{
    return [id, w, h](int32_t x, int32_t y, uint8_t *px) {
        uint8_t c[3];
        colourOf(id, c);
        const double cx = (w - 1) / 2.0;
        const double r = w / 2.0 - 1.0;
        const bool head = std::hypot(x - cx, y - r) <= r;
        const double below = y - r;
        const bool tail = below >= 0 && std::abs(x - cx) <= r * (1.0 - below / (h - 1 - r));
        put(px, c[0], c[1], c[2], head || tail ? 255 : 0);
    };
}

// A board location: a square sign with a darker frame.
Shader sign(int32_t id, int32_t s)
{
    return [id, s](int32_t x, int32_t y, uint8_t *px) {
        uint8_t c[3];
        colourOf(id, c);
        const bool frame = x < 2 || y < 2 || x >= s - 2 || y >= s - 2;
        if (frame) {
            const auto half = [](uint8_t v) { return static_cast<uint8_t>(v / 2); };
            put(px, half(c[0]), half(c[1]), half(c[2]), 255);
        } else {
            put(px, c[0], c[1], c[2], 255);
        }
    };
}

constexpr int32_t kTpegIcons[] = {
    0x13010003, 0x11090001, 0x11010001, 0x12170001, 0x12010001, 0x13020002, 0x13020001, 0x13050002, 0x13060002,
    0x13010002, 0x13010001, 0x24050001, 0x26020001, 0x260C0001, 0x24040001, 0x26030001, 0x1D160001, 0x260B0001,
    0x25010001, 0x1D170001, 0x1D0F0001, 0x1D190001, 0x1D180001, 0x1D020001, 0x1D030001, 0x1D060001, 0x1D080001,
    0x1D090001, 0x1D0C0001, 0x1D0E0001, 0x1D140001, 0x1D150001, 0x28010001,
};

}  // namespace

void AddTrafficPictures(Package &pkg)
{
    // TMC class marks 1..7 (20 x 28 pins, hot spot at the tip).
    for (int32_t cls = 1; cls <= 7; ++cls) {
        const int32_t id = 0x04050000 + cls;
        AddShaded(pkg, id, 20, 28, pin(id, 20, 28));
        pkg.pictures.back().rects.push_back({10, 27, 0, 0});
    }
    // TPEG event icons (24 x 24 discs).
    for (int32_t id : kTpegIcons) {
        AddShaded(pkg, id, 24, 24, disc(id, 24));
    }
    // Traffic incident icons: type 105 and other types, three subtypes each (28 x 28).
    for (int32_t id = 0x2D010001; id <= 0x2D010006; ++id) {
        AddShaded(pkg, id, 28, 28, disc(id, 28));
    }
    // Traffic-board locations of kinds 2, 1, 0 (26 x 26 signs).
    for (int32_t id = 0x2C010001; id <= 0x2C010003; ++id) {
        AddShaded(pkg, id, 26, 26, sign(id, 26));
    }
    // A traffic-board picture (160 x 96): a dark board with three coloured
    // road bands (free, slow, congested).
    AddShaded(pkg, kSampleTrafficBoardPicture, 160, 96, [](int32_t x, int32_t y, uint8_t *px) {
        (void)x;
        if (y >= 20 && y < 32) {
            put(px, 40, 190, 70, 255);
        } else if (y >= 44 && y < 56) {
            put(px, 250, 170, 20, 255);
        } else if (y >= 68 && y < 80) {
            put(px, 220, 30, 30, 255);
        } else {
            put(px, 30, 40, 60, 255);
        }
    });
}

}  // namespace gresource
