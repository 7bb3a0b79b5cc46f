// View control on real frames of the sample city, drawn through the frame
// writer (the library navi-render draws with, set up the way navi-render
// sets it up: the car at the centre heading along --rotation) on both
// backends. The expectations come from geometry, the printed bounds, the
// level table's metres and the map database's own reader, never from the
// drawing code:
//   pan       centres 300 m apart north-south shift the road mask by 300 m
//             over the metres per pixel (best shift by correlation);
//   zoom      road points of the reader, found on the road mask, spread by
//             the ratio of the levels' metres from level to level;
//   rotate    rotation 90 is the rotation-0 frame turned a quarter
//             counter-clockwise about the car point (east at the top);
//   heading   heading up places the car 4/3 as low as north up and turns
//             about it;
//   tilt      a tilted view draws near roads wider than far ones, the car
//             at its screen point, the sky picture above the horizon only,
//             and a tilt beyond the scene's floor as the floor;
//   ruler     metres per ruler pixel equal the frame's north-south ground
//             scale at every level and between levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/map/scene_services.h"
#include "tests/tools/city_frames.h"
#include "tools/gresource/gresourcewriter.h"

using namespace city_frames;

namespace {

// Metres of one degree of latitude (the checks' own figure, not the scene's).
constexpr double kMetresPerDegree = 111320.0;
// The level table's metres (what the ruler stands for at each level).
constexpr float kLevelMetres[15] = {500000, 200000, 100000, 40000, 20000, 10000, 5000, 2000,
                                    1000,   500,    200,    100,   50,    25,    15};
// Frames of the checks: small (the sanitizer build draws them), 4:3; the
// car's point of the default set (400, 240 of 800 x 480) scaled to them.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr double kCarX = kWidth / 2.0;
constexpr double kCarY = kHeight / 2.0;
// Heading up puts the car 4/3 as low.
constexpr double kHeadingUpCarY = kCarY * 4.0 / 3.0;
// Radius of the car and the compass ring around it, left out of the road
// masks (the car is no road and turns with its heading).
constexpr double kCarRadius = 36.0;

// Metres per pixel north-south of a frame by its bounds: (north - south) x 111,320 / H.
double NorthSouthMetresPerPixel(const Frame &f)
{
    return (f.bounds.north - f.bounds.south) * kMetresPerDegree / f.height;
}

// ---- Road masks ---------------------------------------------------------------------------

// A width x height mask (one byte a pixel, 0 or 1).
struct Mask {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bits;
    uint8_t At(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height
                   ? bits[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]
                   : 0;
    }
    int64_t Count() const { return std::count(bits.begin(), bits.end(), 1); }
};

// The road mask of a frame in the first theme (city_frames::RoadMask).
Mask RoadMask(const Frame &f)
{
    Mask mask;
    mask.width = f.width;
    mask.height = f.height;
    mask.bits = city_frames::RoadMask(f, 0);
    return mask;
}

// A colour (8 bits a channel) as the RGB565 frame holds it.
uint32_t Stored(uint8_t r, uint8_t g, uint8_t b) { return AsStored(tw::Rgba{r, g, b, 255}); }

// ---- Frames drawn once per process --------------------------------------------------------

struct Request {
    fw::Backend backend = fw::Backend::Soft;
    int32_t width = kWidth;
    int32_t height = kHeight;
    int32_t carY = kCentreY;
    bool night = false;
    fw::ViewSettings view;  // the car heads along view.rotation, as in navi-render
    bool ground = false;    // decode the roads of the frame's ground
    // Set directly on the map object before drawing (0: the level's own).
    float scaleValue = 0.0f;

    std::string Key() const
    {
        char text[200];
        std::snprintf(text, sizeof(text), "%s %dx%d y%d n%d L%d m%d r%.1f p%d/%.1f s%.1f g%d", Name(backend), width,
                      height, carY, night ? 1 : 0, view.level, view.mode, view.rotation, view.hasPitch ? 1 : 0,
                      view.pitch, static_cast<double>(scaleValue), ground ? 1 : 0);
        return text;
    }
    fw::StartSettings Start() const
    {
        fw::StartSettings s = StartAtCentre(backend, width, height, night);
        s.carY = carY;
        s.heading = view.rotation;
        return s;
    }
};

// A piece of a road on the screen: end points in pixels, the road and the
// index of the piece's second point among the road's shown points.
struct Piece {
    double x0, y0, x1, y1;
    size_t road;
    size_t index;
};

bool NearFrame(const Piece &p, int32_t width, int32_t height)
{
    const double margin = 20;
    return std::max(p.x0, p.x1) >= -margin && std::min(p.x0, p.x1) <= width + margin &&
           std::max(p.y0, p.y1) >= -margin && std::min(p.y0, p.y1) <= height + margin;
}

struct Shot {
    Outcome outcome = Outcome::Failed;
    std::string why;
    Frame frame;              // with the roads of its ground when asked for
    bool hasBounds = false;   // false when a corner shows no ground
    tagGMAPVIEW ruler{};      // the view snapshot after the drawing
    tagGMAPOBJINFO scene{};   // the map object's state after the drawing
    tagFGCOORD carScreen{};   // the car's position turned into screen pixels by the scene
    std::vector<Piece> projected;  // the roads' pieces turned into screen pixels by the scene
};

// One open session at a time, reused while the start settings stay.
struct Engine {
    std::unique_ptr<fw::Session> session;
    std::string startKey;
    Outcome outcome = Outcome::Failed;
    std::string why;
};

std::string StartKey(const fw::StartSettings &s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " " + Name(s.backend) + " " +
           std::to_string(s.night) + " " + std::to_string(s.carY) + " " + std::to_string(s.heading);
}

void Take(const Request &r, Shot *shot)
{
    static Engine engine;
    const fw::StartSettings start = r.Start();
    if (engine.session == nullptr || engine.startKey != StartKey(start)) {
        engine.session.reset();
        engine.session = std::make_unique<fw::Session>();
        engine.startKey = StartKey(start);
        engine.why.clear();
        engine.outcome = Outcome::Drawn;
        if (!engine.session->open(NAVI_DATA, start, &engine.why)) {
            engine.outcome = Unopened(engine.why);
        }
    }
    if (engine.outcome != Outcome::Drawn) {
        shot->outcome = engine.outcome;
        shot->why = engine.why;
        return;
    }
    fw::Session &s = *engine.session;
    if (!s.setView(r.view, &shot->why)) {
        return;
    }
    if (r.scaleValue > 0.0f) {
        float scale = 0.0f;
        if (MEK_GRA_GetMapScale(r.scaleValue, &scale) != 0 || MEK_GRA_ScaleMap(s.view(), scale) != 0) {
            shot->why = "the map object takes no scale value " + std::to_string(r.scaleValue);
            return;
        }
    }
    Frame &f = shot->frame;
    if (!s.draw(&shot->why) || !s.read(&f.rgb, &shot->why)) {
        return;
    }
    std::string noGround;
    shot->hasBounds = s.bounds(&f.bounds, &noGround);
    if (VMBL_GetMapViewInfo(s.view(), &f.info) != 0) {
        shot->why = "the view's state cannot be read";
        return;
    }
    f.width = r.width;
    f.height = r.height;
    f.night = r.night;
    f.level = f.info.lScaleLevel;
    VMBL_GetMapView(&shot->ruler);
    MEK_GRA_GetMapObjInfo(s.view(), &shot->scene);
    tagGCOORD car = {kCentreX, r.carY};
    shot->carScreen = {-1.0f, -1.0f};
    VMBL_CoordConvert(s.view(), 1, &shot->carScreen, &car);
    if (r.ground && shot->hasBounds) {
        DecodeGround(&f);
        for (size_t i = 0; i < f.roads.size(); ++i) {
            const std::vector<tagGPOINT> &pts = f.roads[i].shown;
            tagFGCOORD last{};
            bool lastOk = false;
            for (size_t k = 0; k < pts.size(); ++k) {
                tagGCOORD geo = {pts[k].x, pts[k].y};
                tagFGCOORD screen{};
                const bool ok = VMBL_CoordConvert(s.view(), 1, &screen, &geo) == 0;
                const Piece piece{last.x, last.y, screen.x, screen.y, i, k};
                if (ok && lastOk && NearFrame(piece, f.width, f.height)) {
                    shot->projected.push_back(piece);
                }
                last = screen;
                lastOk = ok;
            }
        }
    }
    shot->outcome = Outcome::Drawn;
}

// The shot of a request (drawn at its first use); null with *skip set when
// the GL backend has no display, null after a failure (reported).
const Shot *Cached(const Request &r, std::string *skip)
{
    static std::map<std::string, Shot> cache;
    const std::string key = r.Key();
    auto it = cache.find(key);
    if (it == cache.end()) {
        Shot shot;
        Take(r, &shot);
        it = cache.emplace(key, std::move(shot)).first;
    }
    const Shot &s = it->second;
    if (s.outcome == Outcome::NoEgl) {
        *skip = s.why;
        return nullptr;
    }
    EXPECT_EQ(s.outcome, Outcome::Drawn) << key << ": " << s.why;
    return s.outcome == Outcome::Drawn ? &s : nullptr;
}

#define SHOT_OR_SKIP(var, request)                                        \
    std::string skip_##var;                                               \
    const Shot *var = Cached(request, &skip_##var);                       \
    if (!skip_##var.empty()) {                                            \
        GTEST_SKIP() << "no EGL display for gl: " << skip_##var;          \
    }                                                                     \
    ASSERT_NE(var, nullptr)

// The road mask of a shot without the disc of the car and its compass ring.
Mask MapMask(const Shot &s, double carX, double carY)
{
    Mask m = RoadMask(s.frame);
    for (int32_t y = 0; y < m.height; ++y) {
        for (int32_t x = 0; x < m.width; ++x) {
            if (std::hypot(x + 0.5 - carX, y + 0.5 - carY) < kCarRadius) {
                m.bits[static_cast<size_t>(y) * static_cast<size_t>(m.width) + static_cast<size_t>(x)] = 0;
            }
        }
    }
    return m;
}

// Pixels of the sample package's car pictures near (x, y): the pure red
// nose and the body colours of the flat sets; the centre of their box.
bool CarPictureCentre(const Frame &f, double x, double y, double *cx, double *cy, int32_t *count)
{
    const std::array<uint32_t, 4> bodies = {Stored(96, 96, 96), Stored(32, 64, 224), Stored(32, 176, 64),
                                            Stored(255, 0, 0)};
    int32_t x0 = f.width, y0 = f.height, x1 = -1, y1 = -1;
    *count = 0;
    for (int32_t py = 0; py < f.height; ++py) {
        for (int32_t px = 0; px < f.width; ++px) {
            if (std::hypot(px + 0.5 - x, py + 0.5 - y) > 18.0) {
                continue;
            }
            const uint32_t c = f.At(px, py);
            bool car = false;
            for (uint32_t b : bodies) {
                car = car || ColourDistance(c, b) <= 6;
            }
            if (car) {
                ++*count;
                x0 = std::min(x0, px);
                y0 = std::min(y0, py);
                x1 = std::max(x1, px);
                y1 = std::max(y1, py);
            }
        }
    }
    *cx = (x0 + x1 + 1) / 2.0;
    *cy = (y0 + y1 + 1) / 2.0;
    return *count > 0;
}

// Intersection over union of a and b, b read at (x + dx, y + dy), over the
// pixels where both are defined.
double ShiftedIoU(const Mask &a, const Mask &b, int32_t dx, int32_t dy)
{
    int64_t both = 0, either = 0;
    for (int32_t y = std::max(0, -dy); y < std::min(a.height, b.height - dy); ++y) {
        for (int32_t x = std::max(0, -dx); x < std::min(a.width, b.width - dx); ++x) {
            const uint8_t p = a.At(x, y);
            const uint8_t q = b.At(x + dx, y + dy);
            both += p & q;
            either += p | q;
        }
    }
    return either > 0 ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
}

// The shift (dx, dy) of b against a with the best intersection over union
// in the given range.
struct Best {
    int32_t dx = 0;
    int32_t dy = 0;
    double iou = -1;
};
Best BestShift(const Mask &a, const Mask &b, int32_t dxFrom, int32_t dxTo, int32_t dyFrom, int32_t dyTo)
{
    Best best;
    for (int32_t dy = dyFrom; dy <= dyTo; ++dy) {
        for (int32_t dx = dxFrom; dx <= dxTo; ++dx) {
            const double v = ShiftedIoU(a, b, dx, dy);
            if (v > best.iou) {
                best = {dx, dy, v};
            }
        }
    }
    return best;
}

// Intersection over union of b against a turned a quarter about (cx, cy)
// (counter-clockwise on the screen when ccw, else clockwise), in the square
// of half side `half` about that point. The point lies on a pixel corner, so
// pixel centres turn onto pixel centres.
double TurnedIoU(const Mask &a, const Mask &b, double cx, double cy, int32_t half, bool ccw)
{
    int64_t both = 0, either = 0;
    for (int32_t v = -half; v < half; ++v) {
        for (int32_t u = -half; u < half; ++u) {
            // b's pixel centre at (cx + u + 0.5, cy + v + 0.5); a's source:
            // a screen vector (p, q) turned counter-clockwise is (q, -p).
            const double bu = u + 0.5, bv = v + 0.5;
            const double au = ccw ? -bv : bv;
            const double av = ccw ? bu : -bu;
            const auto ax = static_cast<int32_t>(std::floor(cx + au));
            const auto ay = static_cast<int32_t>(std::floor(cy + av));
            const auto bx = static_cast<int32_t>(std::floor(cx + bu));
            const auto by = static_cast<int32_t>(std::floor(cy + bv));
            const uint8_t p = a.At(ax, ay);
            const uint8_t q = b.At(bx, by);
            both += p & q;
            either += p | q;
        }
    }
    return either > 0 ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
}

class ViewControlOnCityFrames : public ::testing::TestWithParam<fw::Backend> {};

// ---- Pan ------------------------------------------------------------------------------------

// Two frames whose centres lie 300 m apart north-south: the northern one
// shows the same roads 300 m / (metres per pixel) lower, within a pixel,
// and not shifted east-west. The shift is the best of a search over half
// the frame's height.
TEST_P(ViewControlOnCityFrames, PanNorthShiftsTheRoadsDownByTheGroundDistance)
{
    // 300 m north: 2,695 millionths of a degree of latitude.
    constexpr int32_t kStep = 2695;
    constexpr double kMetres = kStep / kUnitsPerDegree * kMetresPerDegree;
    Request south;
    south.backend = GetParam();
    south.height = 288;
    south.view.level = 10;
    Request north = south;
    north.carY = kCentreY + kStep;
    SHOT_OR_SKIP(a, south);
    SHOT_OR_SKIP(b, north);
    ASSERT_TRUE(a->hasBounds && b->hasBounds);
    const double perPixel = NorthSouthMetresPerPixel(a->frame);
    EXPECT_NEAR(NorthSouthMetresPerPixel(b->frame) / perPixel, 1.0, 0.002) << "same scale at both centres";
    const double expected = kMetres / perPixel;
    const Mask ma = MapMask(*a, kCarX, south.height / 2.0);
    const Mask mb = MapMask(*b, kCarX, south.height / 2.0);
    ASSERT_GT(ma.Count(), ma.width * ma.height / 50);
    const Best best = BestShift(ma, mb, -8, 8, 0, south.height / 2);
    RecordProperty("shift", std::to_string(best.dx) + "," + std::to_string(best.dy) + " expected " +
                                std::to_string(expected) + " iou " + std::to_string(best.iou));
    EXPECT_NEAR(best.dy, expected, 1.0) << "metres per pixel " << perPixel << ", best " << best.iou;
    EXPECT_LE(std::abs(best.dx), 1) << "no east-west shift";
    EXPECT_GE(best.iou, 0.6);
    EXPECT_GT(best.iou, ShiftedIoU(ma, mb, 0, 0) + 0.2) << "the unshifted masks do not agree";
}

// ---- Zoom -------------------------------------------------------------------------------------

// Road points of the reader, found on the frame: the middle of a road piece
// of at least 12 pixels on the frame (placed by its bounds), away from the
// car, the edges and 9 px clear of every other road; measured across the
// road, where the road pixels along its normal through the predicted point
// are centred.
struct RoadPoint {
    double dLon = 0, dLat = 0;  // degrees from the centre
    double nx = 0, ny = 0;      // unit normal on the screen
    double across = 0;          // measured n . p in pixels
};

// The shown pieces (screen end points by the bounds) of the roads that
// reach onto the frame.
std::vector<Piece> PiecesOnFrame(const Frame &f)
{
    std::vector<Piece> out;
    for (size_t r = 0; r < f.roads.size(); ++r) {
        const auto &pts = f.roads[r].shown;
        for (size_t i = 1; i < pts.size(); ++i) {
            const Piece p{f.X(pts[i - 1]), f.Y(pts[i - 1]), f.X(pts[i]), f.Y(pts[i]), r, i};
            if (NearFrame(p, f.width, f.height)) {
                out.push_back(p);
            }
        }
    }
    return out;
}

// The nearest distance from (x, y) to a piece other than `self` and its
// neighbours on the same road.
double Clearance(const std::vector<Piece> &pieces, const Piece &self, double x, double y)
{
    double nearest = 1e9;
    for (const Piece &p : pieces) {
        if (p.road == self.road && p.index + 1 >= self.index && p.index <= self.index + 1) {
            continue;
        }
        const double dx = p.x1 - p.x0, dy = p.y1 - p.y0;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - p.x0) * dx + (y - p.y0) * dy) / len2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(p.x0 + t * dx - x, p.y0 + t * dy - y));
    }
    return nearest;
}

// The run of road pixels along the unit direction (nx, ny) through (x, y),
// sampled every quarter pixel up to `reach` px either side and starting at
// the road pixel nearest (x, y) within 3 px: its ends in pixels along the
// direction (the edges of the pixels it covers). Open when it reaches the
// end of the window.
enum class Run { Found, None, Open };

Run RunAcross(const Mask &m, double x, double y, double nx, double ny, double reach, double *from, double *to)
{
    const auto half = static_cast<int32_t>(reach * 4);
    auto on = [&](int32_t k) {
        const double t = k * 0.25;
        return m.At(static_cast<int32_t>(std::floor(x + t * nx)), static_cast<int32_t>(std::floor(y + t * ny))) != 0;
    };
    int32_t seed = half + 1;
    for (int32_t d = 0; d <= 12 && seed > half; ++d) {
        seed = on(d) ? d : on(-d) ? -d : seed;
    }
    if (seed > half) {
        return Run::None;
    }
    int32_t lo = seed, hi = seed;
    while (lo > -half && on(lo - 1)) {
        --lo;
    }
    while (hi < half && on(hi + 1)) {
        ++hi;
    }
    *from = lo * 0.25;
    *to = (hi + 1) * 0.25;
    return lo == -half || hi == half ? Run::Open : Run::Found;
}

std::vector<RoadPoint> FindRoadPoints(const Shot &s, const Mask &mask, int32_t *missed)
{
    const Frame &f = s.frame;
    const std::vector<Piece> pieces = PiecesOnFrame(f);
    std::vector<RoadPoint> out;
    *missed = 0;
    for (const Piece &piece : pieces) {
        const double len = std::hypot(piece.x1 - piece.x0, piece.y1 - piece.y0);
        const double x = (piece.x0 + piece.x1) / 2, y = (piece.y0 + piece.y1) / 2;
        if (len < 12 || !f.Inside(x, y, 10) || std::hypot(x - f.width / 2.0, y - f.height / 2.0) < kCarRadius + 8 ||
            Clearance(pieces, piece, x, y) < 9) {
            continue;
        }
        const double nx = -(piece.y1 - piece.y0) / len, ny = (piece.x1 - piece.x0) / len;
        double from = 0, to = 0;
        const Run run = RunAcross(mask, x, y, nx, ny, 16, &from, &to);
        if (run == Run::None) {
            ++*missed;
            continue;
        }
        if (run == Run::Open) {
            continue;  // no road edge within reach to centre on
        }
        const double offset = (from + to) / 2;
        const auto &pts = f.roads[piece.road].shown;
        const size_t i = piece.index;
        RoadPoint p;
        p.dLon = ((pts[i - 1].x + pts[i].x) / 2.0 - kCentreX) / kUnitsPerDegree;
        p.dLat = ((pts[i - 1].y + pts[i].y) / 2.0 - kCentreY) / kUnitsPerDegree;
        p.nx = nx;
        p.ny = ny;
        p.across = nx * (x + offset * nx) + ny * (y + offset * ny);
        out.push_back(p);
    }
    return out;
}

// Screen placement of the ground, fitted to the measured road points:
// n . p = n . (cx, cy) + nx sx dLon + ny sy dLat (least squares; sx and sy
// are pixels per degree east and north, sy negative as rows run south).
struct Placement {
    double cx = 0, cy = 0, sx = 0, sy = 0;
    double rms = 0;
};

bool Fit(const std::vector<RoadPoint> &pts, Placement *out)
{
    double a[4][5] = {};
    for (const RoadPoint &p : pts) {
        const double row[4] = {p.nx, p.ny, p.nx * p.dLon, p.ny * p.dLat};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                a[i][j] += row[i] * row[j];
            }
            a[i][4] += row[i] * p.across;
        }
    }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        if (std::fabs(a[pivot][c]) < 1e-12) {
            return false;
        }
        for (int k = 0; k < 5; ++k) {
            std::swap(a[c][k], a[pivot][k]);
        }
        for (int r = 0; r < 4; ++r) {
            if (r != c) {
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < 5; ++k) {
                    a[r][k] -= f * a[c][k];
                }
            }
        }
    }
    out->cx = a[0][4] / a[0][0];
    out->cy = a[1][4] / a[1][1];
    out->sx = a[2][4] / a[2][2];
    out->sy = a[3][4] / a[3][3];
    double sum = 0;
    for (const RoadPoint &p : pts) {
        const double e = p.nx * out->cx + p.ny * out->cy + p.nx * out->sx * p.dLon + p.ny * out->sy * p.dLat - p.across;
        sum += e * e;
    }
    out->rms = pts.empty() ? 0 : std::sqrt(sum / static_cast<double>(pts.size()));
    return true;
}

// The frames of levels 10-14 at one centre (640 x 480: enough roads apart
// at the street levels): road points of the reader measured on each frame
// give the frame's pixels per degree east and north; from level to level
// they grow by the ratio of the levels' metres (2 up to level 13, 25 / 15
// from 13 to 14) within 1 %, so every distance between road points does,
// and the centre stays on the car's point. The fitted north-south scale
// also agrees with the bounds.
TEST_P(ViewControlOnCityFrames, ZoomScalesRoadDistancesByTheLevelTable)
{
    constexpr int32_t kFirst = 10;
    constexpr int32_t kLast = 14;
    std::map<int32_t, Placement> fits;
    for (int32_t level = kFirst; level <= kLast; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        Request r;
        r.backend = GetParam();
        r.width = 2 * kWidth;
        r.height = 2 * kHeight;
        r.view.level = level;
        r.ground = true;
        SHOT_OR_SKIP(s, r);
        ASSERT_EQ(s->frame.info.lScaleLevel, level);
        const Mask mask = RoadMask(s->frame);
        int32_t missed = 0;
        const std::vector<RoadPoint> pts = FindRoadPoints(*s, mask, &missed);
        ASSERT_GE(pts.size(), 12u) << "road points found on the frame";
        EXPECT_LE(missed * 10, static_cast<int32_t>(pts.size())) << missed << " road points without road pixels";
        Placement p;
        ASSERT_TRUE(Fit(pts, &p));
        EXPECT_LT(p.rms, 1.0) << "road points off the fitted placement (pixels)";
        EXPECT_NEAR(p.cx, r.width / 2.0, 1.0) << "the centre on the car's point";
        EXPECT_NEAR(p.cy, r.height / 2.0, 1.0);
        const double boundsScale = s->frame.height / (s->frame.bounds.north - s->frame.bounds.south);
        EXPECT_NEAR(-p.sy / boundsScale, 1.0, 0.01) << "north-south pixels per degree against the bounds";
        RecordProperty("points" + std::to_string(level), static_cast<int>(pts.size()));
        fits[level] = p;
    }
    for (int32_t level = kFirst; level < kLast; ++level) {
        SCOPED_TRACE("level " + std::to_string(level) + " to " + std::to_string(level + 1));
        const double expected = static_cast<double>(kLevelMetres[level]) / kLevelMetres[level + 1];
        EXPECT_NEAR(fits[level + 1].sy / fits[level].sy / expected, 1.0, 0.01) << "north-south";
        EXPECT_NEAR(fits[level + 1].sx / fits[level].sx / expected, 1.0, 0.01) << "east-west";
    }
}

// ---- Rotation and heading up -------------------------------------------------------------------

// Rotation 90 (the car heading east) shows the rotation-0 frame turned a
// quarter counter-clockwise about the car's point: east at the top. The
// clockwise turn does not fit.
TEST_P(ViewControlOnCityFrames, RotationNinetyTurnsTheFrameAQuarterCounterClockwise)
{
    Request flat;
    flat.backend = GetParam();
    flat.view.level = 11;
    Request turned = flat;
    turned.view.rotation = 90;
    SHOT_OR_SKIP(a, flat);
    SHOT_OR_SKIP(b, turned);
    EXPECT_NEAR(b->frame.info.fMapAngle, 90.0f, 0.01f);
    const Mask ma = MapMask(*a, kCarX, kCarY);
    const Mask mb = MapMask(*b, kCarX, kCarY);
    const auto half = static_cast<int32_t>(std::min(kCarY, kHeight - kCarY)) - 2;
    const double ccw = TurnedIoU(ma, mb, kCarX, kCarY, half, true);
    const double cw = TurnedIoU(ma, mb, kCarX, kCarY, half, false);
    RecordProperty("iou", std::to_string(ccw) + " clockwise " + std::to_string(cw));
    EXPECT_GE(ccw, 0.85) << "clockwise " << cw;
    EXPECT_LT(cw, ccw - 0.2);
}

// Heading up with the car heading north: the mode-0 frame shifted down by
// the heading-up placement (car y x 4/3: 120 to 160 here), best shift of a
// search; with the car heading east the map turns a quarter about the new
// car point.
TEST_P(ViewControlOnCityFrames, HeadingUpPlacesTheCarLowerAndTurnsAboutIt)
{
    Request northUp;
    northUp.backend = GetParam();
    northUp.view.level = 11;
    Request headingUp = northUp;
    headingUp.view.mode = 1;
    Request east = headingUp;
    east.view.rotation = 90;
    SHOT_OR_SKIP(a, northUp);
    SHOT_OR_SKIP(b, headingUp);
    SHOT_OR_SKIP(c, east);
    EXPECT_NEAR(b->frame.info.fMapAngle, 0.0f, 0.01f);
    EXPECT_NEAR(c->frame.info.fMapAngle, 90.0f, 0.01f);
    EXPECT_EQ(b->frame.info.eMapMode, 1);
    const Mask ma = MapMask(*a, kCarX, kCarY);
    const Mask mb = MapMask(*b, kCarX, kHeadingUpCarY);
    const Best best = BestShift(ma, mb, -8, 8, -16, 80);
    EXPECT_NEAR(best.dy, kHeadingUpCarY - kCarY, 1.0) << "best " << best.iou;
    EXPECT_LE(std::abs(best.dx), 1);
    EXPECT_GE(best.iou, 0.85);
    // The scene puts the car's ground point there too, and the view's
    // snapshot reports it as the car's screen point.
    EXPECT_NEAR(b->carScreen.x, kCarX, 1.0);
    EXPECT_NEAR(b->carScreen.y, kHeadingUpCarY, 1.0);
    EXPECT_NEAR(b->ruler.stCarScreen.x, kCarX, 1.0);
    EXPECT_NEAR(b->ruler.stCarScreen.y, kHeadingUpCarY, 1.0);

    const Mask mc = MapMask(*c, kCarX, kHeadingUpCarY);
    const auto half = static_cast<int32_t>(std::min(kHeadingUpCarY, kHeight - kHeadingUpCarY)) - 2;
    const double turned = TurnedIoU(mb, mc, kCarX, kHeadingUpCarY, half, true);
    RecordProperty("shift", std::to_string(best.dx) + "," + std::to_string(best.dy) + " iou " +
                                std::to_string(best.iou) + " turned " + std::to_string(turned));
    EXPECT_GE(turned, 0.85);
    // The car's picture stands on the new point.
    double cx = 0, cy = 0;
    int32_t count = 0;
    ASSERT_TRUE(CarPictureCentre(b->frame, kCarX, kHeadingUpCarY, &cx, &cy, &count)) << "no car near its point";
    EXPECT_GE(count, 40) << "car pixels";
    EXPECT_NEAR(cx, kCarX, 2.0);
    EXPECT_NEAR(cy, kHeadingUpCarY, 2.0);
}

// ---- Tilt -------------------------------------------------------------------------------------

// The width of the drawn road across a piece's middle (RunAcross up to
// 20 px either side); 0 when there is no closed run.
double WidthAcross(const Mask &m, const Piece &p)
{
    const double len = std::hypot(p.x1 - p.x0, p.y1 - p.y0);
    double from = 0, to = 0;
    const Run run = RunAcross(m, (p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, -(p.y1 - p.y0) / len, (p.x1 - p.x0) / len,
                              20, &from, &to);
    return run == Run::Found ? to - from : 0.0;
}

// Drawn widths of road pieces, by road class, in the top and the bottom
// third of a frame: pieces of at least 12 px whose middle lies 12 px inside
// the frame, away from the car and 10 px clear of every other piece.
struct ClassWidths {
    std::vector<double> top, bottom;
};

std::map<uint8_t, ClassWidths> WidthsByClass(const Shot &s, const Mask &m)
{
    const Frame &f = s.frame;
    std::map<uint8_t, ClassWidths> out;
    for (const Piece &p : s.projected) {
        const double x = (p.x0 + p.x1) / 2, y = (p.y0 + p.y1) / 2;
        if (std::hypot(p.x1 - p.x0, p.y1 - p.y0) < 12 || !f.Inside(x, y, 12) ||
            std::hypot(x - f.width / 2.0, y - f.height / 2.0) < kCarRadius + 8 ||
            Clearance(s.projected, p, x, y) < 10) {
            continue;
        }
        const double w = WidthAcross(m, p);
        if (w <= 0) {
            continue;
        }
        ClassWidths &c = out[f.roads[p.road].lineClass];
        if (y < f.height / 3.0) {
            c.top.push_back(w);
        } else if (y > f.height * 2.0 / 3.0) {
            c.bottom.push_back(w);
        }
    }
    return out;
}

double Median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The sky picture of the sample package (day or night) as the RGB565 frame
// stores it: one colour per row.
std::vector<uint32_t> SkyRows(bool night)
{
    gresource::Package pkg;
    gresource::AddElementPictures(pkg);
    const int32_t id = night ? 0x07020001 : 0x07010001;
    for (const gresource::Picture &p : pkg.pictures) {
        if (p.id != id) {
            continue;
        }
        std::vector<uint32_t> rows;
        for (int32_t y = 0; y < p.height; ++y) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(p.width) * 2;
            const uint16_t w = static_cast<uint16_t>(p.payload[i] | (p.payload[i + 1] << 8));
            const std::vector<uint8_t> rgb = fw::rgbFromRgb565(std::span<const uint16_t>(&w, 1));
            rows.push_back((uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]);
        }
        return rows;
    }
    return {};
}


// Tilted 40 degrees from straight down: each road class is drawn wider in
// the bottom third of the frame (near ground) than in the top third (far
// ground), by the median width across its pieces; in the flat frame the
// same measure finds no such difference.
TEST_P(ViewControlOnCityFrames, TiltDrawsNearRoadsWiderThanFarOnes)
{
    Request flat;
    flat.backend = GetParam();
    flat.width = 2 * kWidth;
    flat.height = 2 * kHeight;
    flat.view.level = 11;
    flat.ground = true;
    Request tilted = flat;
    tilted.view.hasPitch = true;
    tilted.view.pitch = 40;
    SHOT_OR_SKIP(a, flat);
    SHOT_OR_SKIP(b, tilted);
    EXPECT_NEAR(b->frame.info.fPitchAngle, 50.0f, 0.01f) << "tilt from straight down";
    // Classes drawn at least 4 px wide in the flat frame (thinner lines
    // leave no room for a measure), with two pieces in each third.
    const auto flatWidths = WidthsByClass(*a, MapMask(*a, a->frame.width / 2.0, a->frame.height / 2.0));
    const auto tiltedWidths = WidthsByClass(*b, MapMask(*b, b->frame.width / 2.0, b->frame.height / 2.0));
    auto ratios = [&](const std::map<uint8_t, ClassWidths> &widths, std::string *text) {
        std::vector<double> out;
        for (const auto &[cls, w] : widths) {
            const auto flat = flatWidths.find(cls);
            if (flat == flatWidths.end()) {
                continue;
            }
            std::vector<double> both = flat->second.top;
            both.insert(both.end(), flat->second.bottom.begin(), flat->second.bottom.end());
            if (Median(both) < 4 || w.top.size() < 2 || w.bottom.size() < 2) {
                continue;
            }
            *text += " class " + std::to_string(cls) + ": far " + std::to_string(Median(w.top)) + " px (" +
                     std::to_string(w.top.size()) + "), near " + std::to_string(Median(w.bottom)) + " px (" +
                     std::to_string(w.bottom.size()) + ");";
            out.push_back(Median(w.bottom) / Median(w.top));
        }
        return out;
    };
    std::string flatText, tiltedText;
    const std::vector<double> flatRatios = ratios(flatWidths, &flatText);
    const std::vector<double> tiltedRatios = ratios(tiltedWidths, &tiltedText);
    ASSERT_FALSE(flatRatios.empty()) << "no road class to measure in the flat frame";
    ASSERT_FALSE(tiltedRatios.empty()) << "no road class to measure in the tilted frame";
    EXPECT_NEAR(Median(flatRatios), 1.0, 0.15) << "flat:" << flatText;
    EXPECT_GE(Median(tiltedRatios), 1.3) << "near against far width, tilted:" << tiltedText << " flat:" << flatText;
}

// Tilted 40 degrees: the horizon lies above the frame, and the car stands
// at its screen point: the scene turns its position into the car point of
// the placement (the frame's centre in north up), and the car picture (its
// red nose and body colours, from the picture writer) is centred there.
TEST_P(ViewControlOnCityFrames, TiltKeepsTheCarAtItsScreenPoint)
{
    Request tilted;
    tilted.backend = GetParam();
    tilted.view.level = 11;
    tilted.view.hasPitch = true;
    tilted.view.pitch = 40;
    SHOT_OR_SKIP(b, tilted);
    EXPECT_NEAR(b->frame.info.fPitchAngle, 50.0f, 0.01f);
    EXPECT_EQ(b->scene.nHorizonRow, 0) << "the horizon lies above the frame at this tilt";
    EXPECT_NEAR(b->carScreen.x, kCarX, 1.0);
    EXPECT_NEAR(b->carScreen.y, kCarY, 1.0);
    // The view's snapshot reports the same point for the car.
    EXPECT_NEAR(b->ruler.stCarScreen.x, b->carScreen.x, 1.0);
    EXPECT_NEAR(b->ruler.stCarScreen.y, b->carScreen.y, 1.0);
    double cx = 0, cy = 0;
    int32_t count = 0;
    ASSERT_TRUE(CarPictureCentre(b->frame, kCarX, kCarY, &cx, &cy, &count)) << "no car near its point";
    EXPECT_GE(count, 40) << "car pixels";
    if (GetParam() == fw::Backend::Soft) {
        // The flat picture; under GL the car is a model standing on the
        // point, whose tilted body rises above it.
        EXPECT_NEAR(cx, kCarX, 2.0);
        EXPECT_NEAR(cy, kCarY, 2.0);
        EXPECT_NEAR(b->ruler.stCarScreen.x, cx, 2.0);
        EXPECT_NEAR(b->ruler.stCarScreen.y, cy, 2.0);
    }
}

// The sky band of a tilted frame: the rows above the horizon row of the
// scene (the far edge of the shown ground) carry the sample package's sky
// picture, its lower rows one to one (the picture stretched across); the
// rows below show ground. Returns the share of sky-row pixels that match.
struct SkyShare {
    double inBand = 0;   // pixels above the horizon in their sky row's colour
    double below = 0;    // pixels of the rows under the horizon in any sky colour
};

SkyShare MeasureSky(const Frame &f, int32_t horizon, const std::vector<uint32_t> &sky)
{
    const auto h = static_cast<int32_t>(sky.size());
    const int32_t band = std::min(horizon, h);
    SkyShare out;
    int64_t match = 0, total = 0;
    for (int32_t y = 0; y < band; ++y) {
        const uint32_t want = sky[static_cast<size_t>(h - band + y)];
        for (int32_t x = 0; x < f.width; ++x) {
            match += ColourDistance(f.At(x, y), want) <= 8 ? 1 : 0;
            ++total;
        }
    }
    out.inBand = total > 0 ? static_cast<double>(match) / static_cast<double>(total) : 1.0;
    const std::set<uint32_t> any(sky.begin(), sky.end());
    match = 0;
    total = 0;
    for (int32_t y = std::max(horizon, 0) + 2; y < std::max(horizon, 0) + 22 && y < f.height; ++y) {
        for (int32_t x = 0; x < f.width; ++x) {
            match += NearestDistance(f.At(x, y), any) <= 4 ? 1 : 0;
            ++total;
        }
    }
    out.below = total > 0 ? static_cast<double>(match) / static_cast<double>(total) : 0.0;
    return out;
}

// A tilt beyond the scene's floor (89 degrees from straight down) stops at
// the floor and draws exactly the frame of a tilt to the floor itself; the
// 40-degree tilt lies within it. Above the horizon (when the floor shows
// one) the day or night sky picture fills the band, and no sky shows below
// it or at 40 degrees; the printed bounds hold the ground below the sky.
TEST_P(ViewControlOnCityFrames, ATiltBeyondTheFloorDrawsAsTheFloorUnderItsSky)
{
    for (bool night : {false, true}) {
        SCOPED_TRACE(night ? "night" : "day");
        Request beyond;
        beyond.backend = GetParam();
        beyond.night = night;
        beyond.view.level = 12;
        beyond.view.hasPitch = true;
        beyond.view.pitch = 89;
        SHOT_OR_SKIP(a, beyond);
        const float floor = a->frame.info.fMinPitchAngle;
        EXPECT_NEAR(a->frame.info.fPitchAngle, floor, 0.01f) << "the view stops at the scene's floor";
        EXPECT_LT(floor, 50.0f) << "a 40-degree tilt lies within the floor";
        Request atFloor = beyond;
        atFloor.view.pitch = 90.0 - floor;
        SHOT_OR_SKIP(b, atFloor);
        EXPECT_NEAR(b->frame.info.fPitchAngle, floor, 0.01f);
        size_t differ = 0;
        for (size_t i = 0; i < a->frame.rgb.size() && i < b->frame.rgb.size(); ++i) {
            differ += a->frame.rgb[i] != b->frame.rgb[i] ? 1 : 0;
        }
        EXPECT_EQ(differ, 0u) << "bytes differing from the frame at the floor";

        const std::vector<uint32_t> sky = SkyRows(night);
        ASSERT_EQ(sky.size(), 64u) << "the sample package's sky picture";
        const int32_t horizon = a->scene.nHorizonRow;
        RecordProperty(std::string("horizon") + (night ? "Night" : "Day"),
                       std::to_string(horizon) + " floor " + std::to_string(floor));
        // The printed bounds hold the ground the frame shows: the car's
        // point, and farther ground ahead (north) than behind, whether or
        // not sky shows above it.
        ASSERT_TRUE(a->hasBounds);
        const double lat = kCentreY / kUnitsPerDegree;
        EXPECT_LT(a->frame.bounds.south, lat);
        EXPECT_GT(a->frame.bounds.north - lat, lat - a->frame.bounds.south) << "bounds " << a->frame.bounds.south
                                                                            << " - " << a->frame.bounds.north;
        const SkyShare share = MeasureSky(a->frame, horizon, sky);
        RecordProperty(std::string("sky") + (night ? "Night" : "Day"),
                       std::to_string(share.inBand) + " below " + std::to_string(share.below));
        if (horizon > 0) {
            EXPECT_GE(share.inBand, 0.95) << "sky pixels above the horizon row " << horizon;
        }
        EXPECT_LE(share.below, 0.05) << "sky colours under the horizon row " << horizon;

        Request tilted = beyond;
        tilted.view.pitch = 40;
        SHOT_OR_SKIP(c, tilted);
        EXPECT_EQ(c->scene.nHorizonRow, 0);
        EXPECT_LE(MeasureSky(c->frame, 0, sky).below, 0.05) << "no sky at 40 degrees";
    }
}

// The ruler of the view snapshot: metres per ruler pixel (the level's
// metres over the ruler's pixels) equal the frame's north-south ground
// scale by its printed bounds within 1 %, at every level and at scales
// between levels (set on the map object directly, as a zoom step leaves it).
TEST_P(ViewControlOnCityFrames, RulerMatchesTheNorthSouthGroundScale)
{
    std::vector<std::pair<int32_t, float>> cases;
    for (int32_t level = 0; level < 15; ++level) {
        cases.emplace_back(level, 0.0f);
    }
    for (float between : {300000.0f, 60000.0f, 3000.0f, 300.0f, 70.0f, 20.0f}) {
        cases.emplace_back(10, between);
    }
    std::vector<double> perPixel;
    for (const auto &[level, value] : cases) {
        SCOPED_TRACE("level " + std::to_string(level) + " scale value " + std::to_string(value));
        Request r;
        r.backend = GetParam();
        r.view.level = level;
        r.scaleValue = value;
        SHOT_OR_SKIP(s, r);
        ASSERT_TRUE(s->hasBounds);
        const int32_t shown = s->ruler.lScaleLevel;
        ASSERT_GE(shown, 0);
        ASSERT_LT(shown, 15);
        if (value == 0.0f) {
            EXPECT_EQ(shown, level);
        }
        ASSERT_GT(s->ruler.lRulerLength, 0);
        const double ruler = kLevelMetres[shown] / s->ruler.lRulerLength;
        const double ground = NorthSouthMetresPerPixel(s->frame);
        EXPECT_NEAR(ruler / ground, 1.0, 0.01) << "ruler " << s->ruler.lRulerLength << " px for "
                                                << kLevelMetres[shown] << " m; ground " << ground << " m/px";
        perPixel.push_back(ground);
    }
    // Between levels the ground scale lies between the levels' own.
    for (size_t i = 15; i < cases.size(); ++i) {
        const float value = cases[i].second;
        for (int32_t level = 0; level < 14; ++level) {
            if (value < kLevelMetres[level] && value > kLevelMetres[level + 1]) {
                EXPECT_LT(perPixel[i], perPixel[static_cast<size_t>(level)]) << value;
                EXPECT_GT(perPixel[i], perPixel[static_cast<size_t>(level + 1)]) << value;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ViewControlOnCityFrames, ::testing::Values(fw::Backend::Soft, fw::Backend::Gl),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
