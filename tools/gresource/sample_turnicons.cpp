// Sample turn icons: one 32 x 32 picture per turn picture id of the authored
// sound configuration (the images of the maneuver table's rows, of the
// facility rows and of the actions the configuration source defines itself),
// in the four groups the guidance asks for: 0x03010001 + kind (the panel's
// variant), 0x03020001 + kind (the list's), 0x03030001 / 0x03040001 + kind
// (left-hand traffic pictures), and the language pictures of kinds 7 and 9
// (0x03050001/2 .. 0x03080001/2). White strokes on a rounded square whose
// colour tells the group apart. What is drawn comes from the row that owns
// the picture id: an arrow in the direction of its turn, a U-turn hook, a
// ring with the exit number in digits for a roundabout entry, a mark for the
// way points and the destination. Ramps, exits and rings change sides in
// left-hand traffic, so their left-hand pictures are mirror images (the
// digits stay readable); a left turn points left in every group. A picture
// already in the package is kept.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>

#include "Engine/guide/maneuvercodes.h"
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

namespace {

namespace mc = navi::maneuvercodes;

constexpr int32_t kSize = 32;
constexpr double kPi = 3.14159265358979323846;
constexpr double kStroke = 1.8;      // half-width of the white strokes
constexpr double kThinStroke = 1.0;  // half-width of a road not taken
// Kinds with pictures of their own in English and traditional Chinese.
constexpr int32_t kLanguageKinds[] = {7, 9};

// What a picture shows.
struct Shape {
    enum Kind { Arrow, UTurn, Ring, LeaveRing, Mark } kind = Arrow;
    double degrees = 0;       // Arrow, LeaveRing: from straight ahead, negative to the left; UTurn: -1 left, 1 right
    double pivotY = 15;       // Arrow: where the turn leaves the straight shaft
    bool branch = false;      // Arrow: the road not taken, straight on or the other side of a fork
    double branchDegrees = 0;
    int32_t number = 0;       // Ring, Mark: drawn as digits inside, 0 none
    bool sided = false;       // mirrored in the left-hand traffic pictures
};

Shape make(Shape::Kind kind, double degrees = 0, int32_t number = 0, bool sided = false)
{
    Shape s;
    s.kind = kind;
    s.degrees = degrees;
    s.number = number;
    s.sided = sided;
    return s;
}

Shape arrow(double degrees) { return make(Shape::Arrow, degrees); }

Shape fork(double degrees, double other, double pivotY = 15)
{
    Shape s = arrow(degrees);
    s.pivotY = pivotY;
    s.branch = true;
    s.branchDegrees = other;
    return s;
}

Shape ofTurn(mc::Turn turn, uint8_t exit)
{
    using mc::Turn;
    switch (turn) {
    case Turn::SlightLeft: return arrow(-45);
    case Turn::Left: return arrow(-90);
    case Turn::SharpLeft: return arrow(-135);
    case Turn::SlightRight: return arrow(45);
    case Turn::Right: return arrow(90);
    case Turn::SharpRight: return arrow(135);
    case Turn::UTurnLeft: return make(Shape::UTurn, -1);
    case Turn::UTurnRight: return make(Shape::UTurn, 1);
    case Turn::KeepLeft: return fork(-25, 25);
    case Turn::KeepRight: return fork(25, -25);
    case Turn::RampOn: {
        Shape s = fork(35, 0, 17);
        s.sided = true;
        return s;
    }
    case Turn::RampOff: {
        Shape s = fork(55, 0, 21);
        s.sided = true;
        return s;
    }
    case Turn::Roundabout: return make(Shape::Ring, 0, exit, true);
    case Turn::RoundaboutExit: return make(Shape::LeaveRing, 45, 0, true);
    case Turn::None: break;
    }
    return arrow(0);
}

// The shape of a turn picture id: the maneuver row that owns it, the
// facilities (straight on past the place), the source's own actions.
Shape shapeOf(int32_t kind)
{
    for (const mc::ManeuverRow &row : mc::kManeuvers)
        if (row.image == kind) return ofTurn(row.turn, row.exit);
    // The same-road turns: 305 the right-hand words, 306 the left-hand ones.
    if (kind == static_cast<int32_t>(mc::kCodeSameRoadTurnSide)) return make(Shape::UTurn, 1);
    if (kind == static_cast<int32_t>(mc::kCodeSameRoadTurn)) return make(Shape::UTurn, -1);
    if (kind >= mc::kActionWayPointFirst && kind < mc::kActionWayPointFirst + 5)
        return make(Shape::Mark, 0, kind - mc::kActionWayPointFirst + 1);
    if (kind != mc::kActionStart && std::find(std::begin(mc::kSourceImages), std::end(mc::kSourceImages), kind) !=
                                        std::end(mc::kSourceImages))
        return make(Shape::Mark);  // arriving: at a way point, at the destination
    return arrow(0);
}

// Digits 0-9 in 3 x 5 cells, one row of three bits (leftmost the high bit) a line.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int32_t kDigitScale = 2;  // pixels per font cell
constexpr int32_t kDigitGap = 2;    // pixels between two digits

// Whether pixel (x, y) is inside the digits of `number` centred on (cx, cy).
bool onDigits(int32_t number, double cx, double cy, int32_t x, int32_t y)
{
    if (number <= 0) return false;
    int32_t digits[3] = {};
    int32_t count = 0;
    for (int32_t n = number; n > 0 && count < 3; n /= 10) digits[count++] = n % 10;
    const int32_t cellW = 3 * kDigitScale;
    const int32_t width = count * cellW + (count - 1) * kDigitGap;
    const int32_t height = 5 * kDigitScale;
    const int32_t left = static_cast<int32_t>(std::lround(cx - width / 2.0));
    const int32_t top = static_cast<int32_t>(std::lround(cy - height / 2.0));
    if (x < left || y < top || x >= left + width || y >= top + height) return false;
    const int32_t slot = (x - left) / (cellW + kDigitGap);
    const int32_t inX = (x - left) % (cellW + kDigitGap);
    if (inX >= cellW) return false;
    const int32_t digit = digits[count - 1 - slot];
    const int32_t col = inX / kDigitScale, row = (y - top) / kDigitScale;
    return ((kDigits[digit][row] >> (2 - col)) & 1) != 0;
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

// An arrowhead at (tx, ty) for a stroke heading `rad` (0 up, positive
// clockwise): two strokes of `length` pixels, 35 degrees either side of the
// way back.
bool onHead(double fx, double fy, double tx, double ty, double rad, double length = 6.0, double width = 1.4)
{
    const double x1 = tx - length * std::sin(rad - 0.6), y1 = ty + length * std::cos(rad - 0.6);
    const double x2 = tx - length * std::sin(rad + 0.6), y2 = ty + length * std::cos(rad + 0.6);
    return toSegment(fx, fy, tx, ty, x1, y1) <= width || toSegment(fx, fy, tx, ty, x2, y2) <= width;
}

// A stroke of the given length leaving (cx, cy) at `degrees`, with a head.
bool onArm(double fx, double fy, double cx, double cy, double degrees, double length, bool head)
{
    const double rad = degrees * kPi / 180.0;
    const double tx = cx + length * std::sin(rad), ty = cy - length * std::cos(rad);
    return toSegment(fx, fy, cx, cy, tx, ty) <= kStroke || (head && onHead(fx, fy, tx, ty, rad));
}

enum class Ink { None, Thin, White };

// The ink of pixel centre (fx, fy) of a shape drawn for right-hand traffic.
Ink inkOf(const Shape &s, double fx, double fy)
{
    constexpr double cx = 16.0;
    switch (s.kind) {
    case Shape::Arrow: {
        const double pivotY = s.pivotY;
        if (toSegment(fx, fy, cx, 29.0, cx, pivotY) <= kStroke ||
            onArm(fx, fy, cx, pivotY, s.degrees, 11.0, true))
            return Ink::White;
        if (s.branch) {
            const double rad = s.branchDegrees * kPi / 180.0;
            if (toSegment(fx, fy, cx, pivotY, cx + 12.0 * std::sin(rad), pivotY - 12.0 * std::cos(rad)) <= kThinStroke)
                return Ink::Thin;
        }
        return Ink::None;
    }
    case Shape::UTurn: {
        // Up on the side away from the turn, over the top and back down.
        const double side = s.degrees < 0 ? -1.0 : 1.0;
        const double up = cx - 3.0 * side, down = cx + 6.0 * side, topY = 12.0;
        const double mid = (up + down) / 2.0, radius = std::fabs(down - up) / 2.0;
        const bool arc = fy <= topY && std::fabs(std::hypot(fx - mid, fy - topY) - radius) <= kStroke;
        if (toSegment(fx, fy, up, 29.0, up, topY) <= kStroke || arc ||
            toSegment(fx, fy, down, topY, down, 22.0) <= kStroke || onHead(fx, fy, down, 23.0, kPi))
            return Ink::White;
        return Ink::None;
    }
    case Shape::Ring: {
        // The ring, the way in from below, a head on the top of the ring
        // showing the way round (anticlockwise: leftwards at the top), the
        // exit number inside.
        constexpr double ringY = 15.0, radius = 10.0;
        const double r = std::hypot(fx - cx, fy - ringY);
        if (std::fabs(r - radius) <= 1.4 || toSegment(fx, fy, cx, 30.0, cx, ringY + radius) <= kStroke ||
            onHead(fx, fy, cx - 3.0, ringY - radius, -kPi / 2, 4.5, 1.1))
            return Ink::White;
        return Ink::None;
    }
    case Shape::LeaveRing: {
        // A small ring the arrow leaves.
        constexpr double ringY = 18.0, radius = 6.0;
        if (std::fabs(std::hypot(fx - cx, fy - ringY) - radius) <= kThinStroke) return Ink::Thin;
        const double rad = s.degrees * kPi / 180.0;
        const double sx = cx + radius * std::sin(rad), sy = ringY - radius * std::cos(rad);
        if (toSegment(fx, fy, cx, 30.0, cx, ringY + radius) <= kStroke || onArm(fx, fy, sx, sy, s.degrees, 9.0, true))
            return Ink::White;
        return Ink::None;
    }
    case Shape::Mark: {
        // A ring on a post; a way point's number inside.
        constexpr double markY = 13.0, radius = 9.5;
        const double r = std::hypot(fx - cx, fy - markY);
        if (std::fabs(r - radius) <= 1.5 || toSegment(fx, fy, cx, 29.0, cx, markY + radius) <= kStroke)
            return Ink::White;
        if (s.number == 0 && r <= 4.0) return Ink::White;
        return Ink::None;
    }
    }
    return Ink::None;
}

bool has(const Package &pkg, int32_t id)
{
    return std::any_of(pkg.pictures.begin(), pkg.pictures.end(), [id](const Picture &p) { return p.id == id; });
}

void addIcon(Package &pkg, int32_t id, const Shape &shape, bool leftHand, uint8_t r, uint8_t g, uint8_t b)
{
    if (has(pkg, id)) return;
    const bool mirrored = leftHand && shape.sided;
    const double digitsY = shape.kind == Shape::Mark ? 13.0 : 15.0;
    AddShaded(pkg, id, kSize, kSize, [=](int32_t x, int32_t y, uint8_t *px) {
        const bool square = x >= 1 && x <= 30 && y >= 1 && y <= 30 && !((x < 4 || x > 27) && (y < 4 || y > 27));
        const double fx = (mirrored ? kSize - 1 - x : x) + 0.5, fy = y + 0.5;
        Ink ink = inkOf(shape, fx, fy);
        if (onDigits(shape.number, 16.0, digitsY, x, y)) ink = Ink::White;
        // A road not taken: halfway between the square's colour and white.
        const auto tone = [ink](uint8_t c) {
            return ink == Ink::White ? uint8_t{255} : ink == Ink::Thin ? static_cast<uint8_t>((c + 255) / 2) : c;
        };
        px[0] = tone(r);
        px[1] = tone(g);
        px[2] = tone(b);
        px[3] = square ? 255 : 0;
    });
}

}  // namespace

std::vector<int32_t> SampleTurnKinds()
{
    std::set<int32_t> kinds;
    for (const mc::ManeuverRow &row : mc::kManeuvers) kinds.insert(row.image);
    for (const mc::FacilityRow &row : mc::kFacilities) kinds.insert(row.image);
    for (int32_t k : mc::kSourceImages) kinds.insert(k);
    return std::vector<int32_t>(kinds.begin(), kinds.end());
}

void AddTurnIconPictures(Package &pkg)
{
    for (int32_t k : SampleTurnKinds()) {
        const Shape shape = shapeOf(k);
        addIcon(pkg, 0x03010001 + k, shape, false, 24, 90, 200);
        addIcon(pkg, 0x03020001 + k, shape, false, 40, 120, 60);
        addIcon(pkg, 0x03030001 + k, shape, true, 24, 90, 200);
        addIcon(pkg, 0x03040001 + k, shape, true, 40, 120, 60);
    }
    // Kinds 7 and 9 in English (0x0306 panel, 0x0308 list) and traditional
    // Chinese (0x0305, 0x0307): their own colour.
    for (int32_t group : {0x03050000, 0x03060000, 0x03070000, 0x03080000}) {
        for (size_t i = 0; i < std::size(kLanguageKinds); ++i)
            addIcon(pkg, group + static_cast<int32_t>(i) + 1, shapeOf(kLanguageKinds[i]), false, 200, 110, 30);
    }
}

}  // namespace gresource
