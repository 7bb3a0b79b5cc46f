// Sample pictures of the guide-post panel: the six boards with their element
// rectangles (relative to the board's top-left corner), the exit-number plate,
// the post-kind icons per language and the service icons of the panel and of
// the junction zoom.
#include <cstdint>
#include <vector>

#include "tools/gresource/gresourcewriter.h"

namespace gresource {

namespace {

constexpr int32_t kBoardW = 320;
constexpr int32_t kBoardH = 120;
constexpr int32_t kIcon = 24;
constexpr int32_t kService = 16;

void put(uint8_t *px, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    px[0] = r;
    px[1] = g;
    px[2] = b;
    px[3] = a;
}

// A board: green with a light frame; posts of kind 1 (service areas) darker.
void addBoard(Package &pkg, int32_t id, bool service, std::vector<Rect> rects)
{
    AddOnce(
        pkg, id, kBoardW, kBoardH,
        [service](int32_t x, int32_t y, uint8_t *px) {
            const bool frame = x < 3 || y < 3 || x >= kBoardW - 3 || y >= kBoardH - 3;
            if (frame) {
                put(px, 235, 235, 235, 255);
            } else {
                put(px, 0, service ? 96 : 128, 64, 235);
            }
        },
        std::move(rects));
}

// Element rectangles of one post row: icon, name lines, time, distance.
Rect icon(int32_t row) { return {6, 6 + row * 38, 6 + kIcon - 1, 6 + row * 38 + kIcon - 1}; }
Rect name(int32_t row, int32_t line, int32_t lines)
{
    const int32_t h = 34 / lines;
    return {36, 4 + row * 38 + line * h, 200, 4 + row * 38 + (line + 1) * h - 1};
}
Rect timeRect(int32_t row) { return {204, 6 + row * 38, 258, 6 + row * 38 + 15}; }
Rect distance(int32_t row) { return {204, 22 + row * 38, 258, 22 + row * 38 + 15}; }
Rect plate() { return {262, 6, 313, 25}; }
Rect exitTime(int32_t row) { return {262, 30 + row * 38, 313, 45 + row * 38}; }
Rect exitDistance(int32_t row) { return {262, 48 + row * 38, 313, 63 + row * 38}; }
// The service-icon row along the bottom edge: seven icons.
void services(std::vector<Rect> &r)
{
    for (int32_t i = 0; i < 7; ++i) {
        r.push_back({6 + i * (kService + 4), kBoardH - kService - 6, 6 + i * (kService + 4) + kService - 1,
                     kBoardH - 7});
    }
}

// A small square icon with a mark: the post kind or the service by its id.
void addIcon(Package &pkg, int32_t id, int32_t size, uint8_t r, uint8_t g, uint8_t b)
{
    const int32_t mark = id & 0x1F;
    AddOnce(pkg, id, size, size, [size, mark, r, g, b](int32_t x, int32_t y, uint8_t *px) {
        const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
        // A bar per bit of the low id bits tells the icons apart.
        const int32_t bit = x * 5 / size;
        const bool bar = y > size / 3 && y < size * 2 / 3 && ((mark >> bit) & 1) != 0;
        if (edge) {
            put(px, 255, 255, 255, 255);
        } else if (bar) {
            put(px, 255, 255, 255, 255);
        } else {
            put(px, r, g, b, 255);
        }
    });
}

}  // namespace

void AddGuidePostPictures(Package &pkg)
{
    // One post: kind 1 (icon, two name lines, time, distance, seven services)
    // and other kinds (icon, names, time, distance, plate, time and distance
    // beside the plate).
    addBoard(pkg, 0x0A010001, true,
             [] {
                 std::vector<Rect> r = {icon(0), name(0, 0, 2), name(0, 1, 2), timeRect(0), distance(0)};
                 services(r);
                 return r;
             }());
    addBoard(pkg, 0x0A010004, false,
             {icon(0), name(0, 0, 2), name(0, 1, 2), timeRect(0), distance(0), plate(), exitTime(0),
              exitDistance(0)});
    // Two posts: icons, the farther name and the nearest two lines, two times,
    // two distances (then services, or plate and the nearest's exit fields).
    const std::vector<Rect> two = {icon(0), icon(1), name(0, 0, 1), name(1, 0, 2), name(1, 1, 2),
                                   timeRect(0), timeRect(1), distance(0), distance(1)};
    std::vector<Rect> two1 = two;
    services(two1);
    addBoard(pkg, 0x0A010002, true, two1);
    std::vector<Rect> two2 = two;
    two2.push_back(plate());
    two2.push_back(exitTime(1));
    two2.push_back(exitDistance(1));
    addBoard(pkg, 0x0A010005, false, two2);
    // Three posts: three icons, four name lines, the nearest's time, three
    // distances (then services, or plate, time and distance beside it).
    const auto row3 = [](int32_t row, int32_t line, int32_t lines) {
        Rect r = name(row, line, lines);
        r.top = r.top * 2 / 3;
        r.bottom = r.bottom * 2 / 3;
        return r;
    };
    const std::vector<Rect> three = {
        {6, 4, 29, 27}, {6, 34, 29, 57}, {6, 64, 29, 87},
        row3(0, 0, 1), row3(1, 0, 1), row3(2, 0, 2), row3(2, 1, 2),
        {204, 64, 258, 79},
        {204, 8, 258, 23}, {204, 38, 258, 53}, {204, 82, 258, 97},
    };
    std::vector<Rect> three1 = three;
    services(three1);
    addBoard(pkg, 0x0A010003, true, three1);
    std::vector<Rect> three2 = three;
    three2.push_back(plate());
    three2.push_back({262, 64, 313, 79});
    three2.push_back({262, 82, 313, 97});
    addBoard(pkg, 0x0A010006, false, three2);

    // The exit-number plate.
    AddOnce(pkg, 0x0A010007, 52, 20, [](int32_t x, int32_t y, uint8_t *px) {
        const bool edge = x == 0 || y == 0 || x == 51 || y == 19;
        if (edge) {
            put(px, 66, 77, 0, 255);
        } else {
            put(px, 250, 220, 40, 255);
        }
    });
    // Post-kind icons: four kinds in three languages (0x0A020001-0x0A02000C).
    for (int32_t id = 0x0A020001; id <= 0x0A02000C; ++id) {
        addIcon(pkg, id, kIcon, 30, 90, 200);
    }
    // Service icons: the panel's (0x0A030010-0x0A030020) and the junction
    // zoom's (0x0C010010-0x0C010020).
    for (int32_t low = 0x10; low <= 0x20; ++low) {
        addIcon(pkg, 0x0A030000 + low, kService, 200, 80, 30);
        addIcon(pkg, 0x0C010000 + low, kService, 200, 80, 30);
    }
}

}  // namespace gresource
