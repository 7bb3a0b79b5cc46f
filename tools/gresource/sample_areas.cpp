// Sample pictures of the area and building drawers: wall and roof textures of
// the block types (day and night sets, the night picture at id + 1) and the
// shading texture of the colour buildings, drawn in code.
//
// A wall picture is 64 x 64 with three bands as sub-rectangles: the parapet
// (rows 0-7; its right edge is the width in map units one copy of the
// texture covers along a wall), the floor band repeated up the wall (rows
// 8-47, five floors) and the ground floor (rows 48-63).
#include <algorithm>
#include <cstdint>

#include "tools/gresource/gresourcewriter.h"

namespace gresource {

namespace {

constexpr int32_t kSize = 64;

struct Tint {
    uint8_t r, g, b;
};

Tint mix(Tint a, Tint b, int32_t percent)
{
    auto ch = [percent](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x * (100 - percent) + y * percent) / 100); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

void put(uint8_t *px, Tint c)
{
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
    px[3] = 255;
}

// A wall: facade colour, window colour, window layout (columns per copy and
// window width in pixels); at night the facade darkens and windows light up.
void addWall(Package &pkg, int32_t id, Tint facade, Tint window, int32_t columns, int32_t windowWidth, bool night)
{
    const Tint dark = {20, 22, 30};
    const Tint wallColour = night ? mix(facade, dark, 75) : facade;
    const Tint lit = {250, 214, 120};
    AddShaded(pkg, id, kSize, kSize, [=](int32_t x, int32_t y, uint8_t *px) {
        const int32_t cell = kSize / columns;
        const int32_t cx = x % cell;
        const bool inColumn = cx >= (cell - windowWidth) / 2 && cx < (cell + windowWidth) / 2;
        if (y < 8) {
            put(px, mix(wallColour, {0, 0, 0}, 25));   // parapet
            return;
        }
        if (y < 48) {
            const int32_t fy = (y - 8) % 8;            // five floors of 8 rows
            const bool inWindow = inColumn && fy >= 2 && fy < 7;
            const Tint w = night ? ((x / cell + (y - 8) / 8) % 3 == 0 ? mix(window, dark, 70) : lit) : window;
            put(px, inWindow ? w : wallColour);
            return;
        }
        const bool door = x >= 26 && x < 38 && y >= 52;   // ground floor with an entrance
        put(px, door ? (night ? lit : mix(window, {0, 0, 0}, 40)) : mix(wallColour, {0, 0, 0}, 10));
    });
    pkg.pictures.back().rects = {{0, 0, kSize, 8}, {0, 8, kSize, 48}, {0, 48, kSize, kSize}};
}

// A roof: a base colour with a fine grid of tiles or gravel.
void addRoof(Package &pkg, int32_t id, Tint base, int32_t grid, bool night)
{
    const Tint colour = night ? mix(base, {18, 20, 28}, 70) : base;
    AddShaded(pkg, id, kSize, kSize, [=](int32_t x, int32_t y, uint8_t *px) {
        const bool line = grid > 0 && (x % grid == 0 || y % grid == 0);
        const int32_t grain = ((x * 7 + y * 13) % 5) * 3;
        Tint c = line ? mix(colour, {0, 0, 0}, 20) : colour;
        c = {static_cast<uint8_t>(std::max(0, c.r - grain)), static_cast<uint8_t>(std::max(0, c.g - grain)),
             static_cast<uint8_t>(std::max(0, c.b - grain))};
        put(px, c);
    });
}

struct WallStyle {
    int32_t id;          // day picture; the night picture is id + 1
    Tint facade;
    Tint window;
    int32_t columns;
    int32_t windowWidth;
};

}  // namespace

void AddAreaPictures(Package &pkg)
{
    // Walls of the block types 26..33; types 27 and 28 in four variants
    // (id + 2 x variant), 28's first variant also serves every other type.
    const WallStyle walls[] = {
        {0x2A050001, {214, 206, 190}, {90, 110, 130}, 4, 8},   // 26
        {0x2A040001, {196, 120, 96}, {80, 96, 120}, 8, 4},     // 29
        {0x2A070001, {170, 186, 200}, {60, 90, 130}, 2, 24},   // 30, glass
        {0x2A090001, {228, 224, 214}, {110, 120, 130}, 4, 10}, // 31
        {0x2A060001, {160, 150, 140}, {70, 80, 90}, 8, 5},     // 32
        {0x2A030001, {200, 186, 150}, {90, 100, 110}, 4, 6},   // 33
    };
    for (const WallStyle &w : walls) {
        addWall(pkg, w.id, w.facade, w.window, w.columns, w.windowWidth, false);
        addWall(pkg, w.id + 1, w.facade, w.window, w.columns, w.windowWidth, true);
    }
    const Tint variants27[] = {{222, 214, 198}, {204, 170, 140}, {180, 190, 196}, {236, 228, 200}};
    const Tint variants28[] = {{206, 200, 190}, {190, 140, 120}, {150, 160, 170}, {220, 206, 170}};
    for (int32_t v = 0; v < 4; ++v) {
        addWall(pkg, 0x2A010001 + 2 * v, variants27[v], {80, 100, 125}, 4 + 2 * (v % 2), 6 + v, false);
        addWall(pkg, 0x2A010002 + 2 * v, variants27[v], {80, 100, 125}, 4 + 2 * (v % 2), 6 + v, true);
        addWall(pkg, 0x2A020001 + 2 * v, variants28[v], {70, 90, 110}, 8 - 2 * (v % 2), 4 + v, false);
        addWall(pkg, 0x2A020002 + 2 * v, variants28[v], {70, 90, 110}, 8 - 2 * (v % 2), 4 + v, true);
    }
    // Roofs 0x2A0A0001, 3, ..., 0x0F (types 26..33), night at + 1.
    const Tint roofs[] = {{150, 150, 150}, {170, 90, 70}, {120, 120, 126}, {160, 100, 80},
                          {110, 130, 150}, {140, 140, 130}, {100, 100, 104}, {176, 160, 120}};
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t id = 0x2A0A0001 + 2 * i;
        addRoof(pkg, id, roofs[i], i % 2 == 0 ? 8 : 0, false);
        addRoof(pkg, id + 1, roofs[i], i % 2 == 0 ? 8 : 0, true);
    }
    // Shading of the colour buildings: light at the top, darker to the ground.
    AddShaded(pkg, 0x2A0B0001, kSize, kSize, [](int32_t, int32_t y, uint8_t *px) {
        const auto v = static_cast<uint8_t>(255 - y);
        put(px, {v, v, v});
    });
}

}  // namespace gresource
