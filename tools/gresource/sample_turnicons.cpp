// Sample turn icons: one 32 x 32 picture per turn kind of the authored sound
// configuration (the images of the maneuver table's and facility table's
// actions, and of the actions the configuration source defines itself), in
// the four groups the guidance asks for: 0x03010001 + kind (the panel's
// variant), 0x03020001 + kind (the list's), 0x03030001 / 0x03040001 + kind
// (left-hand traffic pictures), and the language pictures of kinds 7 and 9
// (0x03050001/2 .. 0x03080001/2). A white arrow on a rounded square whose
// colour tells the group apart and whose direction follows the kind; the
// left-hand pictures are mirrored. A picture already in the package is kept.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include "Engine/guide/maneuvercodes.h"
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

namespace {

namespace mc = navi::maneuvercodes;

constexpr int32_t kSize = 32;
constexpr double kPi = 3.14159265358979323846;

// Images of the actions the configuration source defines beside the tables
// (start, way points, destination, U-turns).
constexpr int32_t kSourceImages[] = {1, 3, 5, 6, 11, 12, 13, 14, 15, 305, 306};

bool has(const Package &pkg, int32_t id)
{
    return std::any_of(pkg.pictures.begin(), pkg.pictures.end(), [id](const Picture &p) { return p.id == id; });
}

// Distance of point (px, py) from the segment (ax, ay)-(bx, by).
double toSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// An arrow from the bottom centre bending towards the kind's direction.
void addIcon(Package &pkg, int32_t id, int32_t kind, bool mirrored, uint8_t r, uint8_t g, uint8_t b)
{
    if (has(pkg, id)) return;
    // Directions spread over the upper half turn: -90 (left) .. +90 (right).
    const double deg = static_cast<double>((kind * 37) % 181) - 90.0;
    const double rad = (mirrored ? -deg : deg) * kPi / 180.0;
    const double cx = 16.0, cy = 16.0;
    const double tipX = cx + 11.0 * std::sin(rad), tipY = cy - 11.0 * std::cos(rad);
    const double backX = tipX - 6.0 * std::sin(rad), backY = tipY + 6.0 * std::cos(rad);
    AddShaded(pkg, id, kSize, kSize, [=](int32_t x, int32_t y, uint8_t *px) {
        const double fx = x + 0.5, fy = y + 0.5;
        const bool square = x >= 1 && x <= 30 && y >= 1 && y <= 30 &&
                            !((x < 4 || x > 27) && (y < 4 || y > 27));
        const bool shaft = toSegment(fx, fy, cx, 28.0, cx, cy) <= 1.8 || toSegment(fx, fy, cx, cy, backX, backY) <= 1.8;
        // Head: two strokes from the tip, 35 degrees either side of the way back.
        const double hx1 = tipX - 6.0 * std::sin(rad - 0.6), hy1 = tipY + 6.0 * std::cos(rad - 0.6);
        const double hx2 = tipX - 6.0 * std::sin(rad + 0.6), hy2 = tipY + 6.0 * std::cos(rad + 0.6);
        const bool head = toSegment(fx, fy, tipX, tipY, hx1, hy1) <= 1.6 || toSegment(fx, fy, tipX, tipY, hx2, hy2) <= 1.6;
        const bool arrow = shaft || head;
        px[0] = arrow ? 255 : r;
        px[1] = arrow ? 255 : g;
        px[2] = arrow ? 255 : b;
        px[3] = square ? 255 : 0;
    });
}

}  // namespace

std::vector<int32_t> SampleTurnKinds()
{
    std::set<int32_t> kinds;
    for (const mc::ManeuverRow &row : mc::kManeuvers) kinds.insert(row.action);
    for (const mc::FacilityRow &row : mc::kFacilities) kinds.insert(row.action);
    for (int32_t k : kSourceImages) kinds.insert(k);
    return std::vector<int32_t>(kinds.begin(), kinds.end());
}

void AddTurnIconPictures(Package &pkg)
{
    for (int32_t k : SampleTurnKinds()) {
        addIcon(pkg, 0x03010001 + k, k, false, 24, 90, 200);
        addIcon(pkg, 0x03020001 + k, k, false, 40, 120, 60);
        addIcon(pkg, 0x03030001 + k, k, true, 24, 90, 200);
        addIcon(pkg, 0x03040001 + k, k, true, 40, 120, 60);
    }
    // Kinds 7 and 9 in English (0x0306 panel, 0x0308 list) and traditional
    // Chinese (0x0305, 0x0307): their own colour.
    for (int32_t group : {0x03050000, 0x03060000, 0x03070000, 0x03080000}) {
        addIcon(pkg, group + 1, 7, false, 200, 110, 30);
        addIcon(pkg, group + 2, 9, false, 200, 110, 30);
    }
}

}  // namespace gresource
