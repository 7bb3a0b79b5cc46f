// One-way arrows in whole frames of the sample city through the public API:
// the real map view with its drawers, map scene, map data and software
// graphics, the city as the build's citybuild wrote it. The streets and
// their directions come from the source GeoJSON, read here by its tags: 30
// one-way residential and tertiary streets (classes the older arrow rule
// left out, and roads drawn white), each drawn at scale level 13 (the 25 m
// ruler) around itself. The arrows are
// found in the pixels by the colours of the sample package's arrow picture
// (a white shaft and head, a black barb on the head) and their direction is
// measured from the pixels alone: the principal axis of each arrow's white,
// the head at the end that holds the barb. On a road drawn white the
// arrow's white is told from the road's by the dark rim around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/map/view/mapdata.h"
#include "tests/mapview/city_session.h"
#include "tests/support/source_lines.h"

namespace navi::test {
namespace {

constexpr const char *kSource = NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz";
constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111320.0;
// Scale level 13: the 25 m ruler.
constexpr float kLevel13Ruler = 25.0f;
constexpr size_t kStreets = 30;
// A street fits the 400 x 240 frame (about 100 m x 80 m at level 13) with
// room to spare, and has a stretch between two junctions long enough to
// hold an arrow (one every 82 m, or a last one when more than half of that
// is left).
constexpr double kMostWidthMetres = 80.0;
constexpr double kMostHeightMetres = 60.0;
constexpr double kLeastStretchMetres = 45.0;
// An arrow belongs to the street when the centre of its white lies this
// near to the street's line (the picture is centred on a point of the road).
constexpr double kOnStreetPixels = 4.0;
// White pixels of the arrow picture turned to any angle and smoothed (its
// shaft and head): fewer or more is not one arrow.
constexpr size_t kLeastArrowPixels = 8;
// Fewer white pixels than this on a street's line are no arrow at all.
constexpr size_t kLeastWhitePixels = 3;
// A name drawn over an arrow may hide its barb: nearly every street shows
// an arrow, and most show one whole enough to be measured.
constexpr size_t kLeastSeenStreets = 27;
constexpr size_t kLeastMeasuredStreets = 24;
constexpr size_t kMostArrowPixels = 80;
// An arrow lies along its street (a white blob across it is a letter of a
// name or a shield drawn over the street, not an arrow) and points the
// street's way: a backward arrow is 180 degrees off.
constexpr double kAlongDegrees = 40.0;
// Moves of the view (degrees east, north) a street is looked at with.
constexpr std::pair<double, double> kViewShifts[] = {{0.0, 0.0}, {0.0, 0.00012}, {0.0, -0.00012}};
constexpr double kToleranceDegrees = 25.0;

// ---- The source: one-way residential streets -----------------------------------------------

struct Street {
    uint64_t id = 0;
    std::string name;
    std::vector<std::pair<double, double>> pts;  // (lon, lat) in driving order
};

double metres(const std::pair<double, double> &a, const std::pair<double, double> &b)
{
    const double c = std::cos((a.second + b.second) / 2 * kPi / 180);
    return std::hypot((b.first - a.first) * c, b.second - a.second) * kMetresPerDegree;
}

// The streets, by the tags and geometry of the source alone: residential
// or tertiary, drivable, not a roundabout, one-way (yes: along the points, -1:
// against them), small enough to be seen whole around its middle, with a
// stretch of at least kLeastStretchMetres between nodes that other ways
// share. Every k-th of them by way id, kStreets in all.
std::vector<Street> pickStreets(const std::vector<SourceLine> &lines)
{
    std::map<std::pair<double, double>, int> uses;
    for (const SourceLine &l : lines) {
        for (const auto &p : l.pts) ++uses[p];
    }
    std::vector<Street> all;
    for (const SourceLine &l : lines) {
        const std::string highway = l.tag("highway");
        const std::string oneway = l.tag("oneway");
        const std::string mv = l.tag("motor_vehicle");
        const std::string access = mv.empty() ? l.tag("access") : mv;
        if ((highway != "residential" && highway != "tertiary") || (oneway != "yes" && oneway != "-1") ||
            access == "no" || access == "private" || l.tag("area") == "yes" || l.tag("junction") == "roundabout" ||
            !l.tag("construction").empty() || l.pts.size() < 2) {
            continue;
        }
        double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
        for (const auto &[lon, lat] : l.pts) {
            west = std::min(west, lon);
            east = std::max(east, lon);
            south = std::min(south, lat);
            north = std::max(north, lat);
        }
        if (metres({west, south}, {east, south}) > kMostWidthMetres ||
            metres({west, south}, {west, north}) > kMostHeightMetres) {
            continue;
        }
        double longest = 0, stretch = 0;
        for (size_t i = 1; i < l.pts.size(); ++i) {
            stretch += metres(l.pts[i - 1], l.pts[i]);
            if (i + 1 == l.pts.size() || uses[l.pts[i]] > 1) {
                longest = std::max(longest, stretch);
                stretch = 0;
            }
        }
        if (longest < kLeastStretchMetres) continue;
        Street s;
        s.id = l.id;
        s.name = l.tag("name");
        s.pts = l.pts;
        if (oneway == "-1") std::reverse(s.pts.begin(), s.pts.end());
        all.push_back(std::move(s));
    }
    std::sort(all.begin(), all.end(), [](const Street &a, const Street &b) { return a.id < b.id; });
    std::vector<Street> picked;
    if (all.size() < kStreets) return picked;
    for (size_t k = 0; k < kStreets; ++k) picked.push_back(all[k * all.size() / kStreets]);
    return picked;
}

// The source's roads, each with its box: an arrow is another road's when
// that road runs nearer to it than the street does (two one-way ways that
// meet end to end, a dual carriageway's halves).
struct Road {
    uint64_t id = 0;
    std::vector<std::pair<double, double>> pts;
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
};

std::vector<Road> sourceRoads(const std::vector<SourceLine> &lines)
{
    std::vector<Road> out;
    for (const SourceLine &l : lines) {
        if (l.tag("highway").empty() || l.pts.size() < 2) continue;
        Road r;
        r.id = l.id;
        r.pts = l.pts;
        for (const auto &[lon, lat] : l.pts) {
            r.west = std::min(r.west, lon);
            r.east = std::max(r.east, lon);
            r.south = std::min(r.south, lat);
            r.north = std::max(r.north, lat);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The distance of a screen point from a screen line, and the line's
// direction (screen degrees, y up) at its nearest segment. Segments with an
// end the view could not place (-1, -1) are left out.
double lineDistance(const std::vector<std::pair<double, double>> &line, double px, double py, double *direction)
{
    double best = 1e9;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i].first < 0 || line[i + 1].first < 0) continue;
        const double ax = line[i].first, ay = line[i].second;
        const double dx = line[i + 1].first - ax, dy = line[i + 1].second - ay;
        const double len = dx * dx + dy * dy;
        if (len <= 0) continue;
        const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0);
        const double d = std::hypot(px - ax - t * dx, py - ay - t * dy);
        if (d < best) {
            best = d;
            if (direction != nullptr) *direction = std::fmod(std::atan2(-dy, dx) * 180 / kPi + 360.0, 360.0);
        }
    }
    return best;
}

// ---- The frame: arrows by their colours -----------------------------------------------------

// The arrow picture points east unturned: a white shaft and head, the upper
// edge of the head a black barb, the tip red. Turned by the angle of its
// road and smoothed into the frame, its white stays whiter than the grey
// fill of a residential street and the map's background, and its barb
// darker than anything else on a road (the road-name text included).
bool whiteInk(uint16_t p)
{
    const int r = (p >> 11) << 3, g = ((p >> 5) & 0x3F) << 2, b = (p & 0x1F) << 3;
    return r >= 0xF8 && g >= 0xF8 && b >= 0xF0;
}

bool barbInk(uint16_t p)
{
    const int r = (p >> 11) << 3, g = ((p >> 5) & 0x3F) << 2, b = (p & 0x1F) << 3;
    return r <= 0x20 && g <= 0x24 && b <= 0x20;
}

struct Blob {
    std::vector<std::pair<int32_t, int32_t>> white;  // (x, y)
    std::vector<std::pair<int32_t, int32_t>> barb;
    double cx = 0;  // the white pixels' centre
    double cy = 0;
};

// The white pieces of the frame (8-connected), each with the barb pixels
// within 3 pixels of it (the smoothing may leave a gap between the white
// and the barb).
std::vector<Blob> whiteBlobs(const std::vector<uint16_t> &pixels, int32_t width, int32_t height)
{
    constexpr int32_t kNear = 3;
    std::vector<uint8_t> seen(pixels.size(), 0);
    std::vector<Blob> out;
    for (int32_t start = 0; start < width * height; ++start) {
        if (seen[start] || !whiteInk(pixels[start])) continue;
        Blob b;
        std::vector<int32_t> stack = {start};
        seen[start] = 1;
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            const int32_t x = i % width, y = i / width;
            b.white.push_back({x, y});
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const int32_t j = ny * width + nx;
                    if (!seen[j] && whiteInk(pixels[j])) {
                        seen[j] = 1;
                        stack.push_back(j);
                    }
                }
            }
        }
        std::set<std::pair<int32_t, int32_t>> barb;
        for (const auto &[x, y] : b.white) {
            b.cx += x;
            b.cy += y;
            for (int32_t ny = std::max(0, y - kNear); ny <= std::min(height - 1, y + kNear); ++ny) {
                for (int32_t nx = std::max(0, x - kNear); nx <= std::min(width - 1, x + kNear); ++nx) {
                    if (barbInk(pixels[static_cast<size_t>(ny * width + nx)])) barb.insert({nx, ny});
                }
            }
        }
        b.cx /= static_cast<double>(b.white.size());
        b.cy /= static_cast<double>(b.white.size());
        b.barb.assign(barb.begin(), barb.end());
        out.push_back(std::move(b));
    }
    return out;
}

// The direction an arrow's pixels point to, in screen degrees (0 right, 90
// up): the principal axis of its white shaft and head, towards the end that
// holds the barb (the head). false when the white shows no clear axis or
// the barb lies on neither end.
bool pointing(const Blob &b, double *degrees)
{
    double sxx = 0, syy = 0, sxy = 0;
    for (const auto &[x, y] : b.white) {
        const double dx = x - b.cx, dy = y - b.cy;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double axis = 0.5 * std::atan2(2 * sxy, sxx - syy);  // screen y down
    const double ux = std::cos(axis), uy = std::sin(axis);
    const double along = sxx * ux * ux + 2 * sxy * ux * uy + syy * uy * uy;
    const double across = sxx * uy * uy - 2 * sxy * ux * uy + syy * ux * ux;
    if (along < 2.0 * across || b.barb.empty()) return false;
    double u = 0;
    for (const auto &[x, y] : b.barb) u += (x - b.cx) * ux + (y - b.cy) * uy;
    u /= static_cast<double>(b.barb.size());
    if (std::fabs(u) < 1.0) return false;
    const double sign = u > 0 ? 1.0 : -1.0;
    const double d = std::atan2(-sign * uy, sign * ux) * 180 / kPi;  // y up
    *degrees = d < 0 ? d + 360 : d;
    return true;
}

double angleDiff(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

class OneWayArrowFrames : public CitySessionTest {
protected:
    void TearDown() override { stopSession(); }
    // A main-view frame at a ruler (metres) around a point.
    void frame(float ruler, int32_t x, int32_t y)
    {
        placeMainView(ruler, x, y);
        ASSERT_EQ(VMBL_ShowMapView(0, nullptr, 0), 0);
    }
    // A map point (degrees) on the screen of the main view; (-1, -1) for a
    // point the view cannot place (off its screen).
    static std::pair<double, double> onScreen(const std::pair<double, double> &p)
    {
        int32_t mx = static_cast<int32_t>(std::lround(p.first * 1e6));
        int32_t my = static_cast<int32_t>(std::lround(p.second * 1e6));
        float sx = 0, sy = 0;
        if (MEK_GRA_ConvertCoord(MAPDATA_GetMainObject(), 1, &mx, &my, &sx, &sy) != 0) return {-1.0, -1.0};
        return {sx, sy};
    }
};

// At level 13 one-way streets show arrows whatever their class and fill:
// nearly all of the 30 streets have an arrow on their line (nearer to it
// than to any other road), and every arrow measured on them points the way
// the source lets cars drive (its screen direction within 25 degrees of
// the street's segment under the arrow, in driving order).
TEST_F(OneWayArrowFrames, OneWayStreetsShowArrowsAlongTheirDirection)
{
    const std::vector<SourceLine> lines = readSourceLines(kSource);
    const std::vector<Street> streets = pickStreets(lines);
    const std::vector<Road> roads = sourceRoads(lines);
    ASSERT_EQ(streets.size(), kStreets) << "the source has too few one-way streets that fit a frame";
    startSession("navi-oneway-arrows");
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // The view is moved off the car: no cursor (black) at the centre, nor
    // its line (red) to the car.
    int32_t off = 0;
    ASSERT_EQ(VMBL_SetParam(G_MAP_SHOW_CURSOR, &off), 0);
    size_t withArrows = 0, measuredStreets = 0;
    for (const Street &s : streets) {
        SCOPED_TRACE("way " + std::to_string(s.id) + " " + s.name);
        double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
        for (const auto &[lon, lat] : s.pts) {
            west = std::min(west, lon);
            east = std::max(east, lon);
            south = std::min(south, lat);
            north = std::max(north, lat);
        }
        // Names are placed where the view leaves them room and may cover an
        // arrow: the street is looked at in the centred view and in two views
        // moved a little along the meridian, and counts as seen (measured)
        // when an arrow is seen (measured) in any of them.
        int32_t found = 0, measuredHere = 0;
        for (const std::pair<double, double> &shift : kViewShifts) {
            frame(kLevel13Ruler, static_cast<int32_t>(std::lround(((west + east) / 2 + shift.first) * 1e6)),
                  static_cast<int32_t>(std::lround(((south + north) / 2 + shift.second) * 1e6)));
            if (HasFatalFailure()) return;
            std::vector<std::pair<double, double>> line;
            for (const auto &p : s.pts) line.push_back(onScreen(p));
            bool whole = true;
            for (const auto &[x, y] : line) whole = whole && x > 0 && y > 0 && x < kCityWidth && y < kCityHeight;
            // The centred view holds the whole street; a moved one may not, and is not looked at.
            if (&shift == &kViewShifts[0]) {
                ASSERT_TRUE(whole) << "street not whole in the frame";
            } else if (!whole) {
                continue;
            }
            // The other roads in and around the frame, on the screen.
            std::vector<std::vector<std::pair<double, double>>> others;
            const double margin = 0.002;
            for (const Road &r : roads) {
                if (r.id == s.id || r.east < west - margin || r.west > east + margin || r.north < south - margin ||
                    r.south > north + margin) {
                    continue;
                }
                others.emplace_back();
                for (const auto &p : r.pts) others.back().push_back(onScreen(p));
            }
            for (const Blob &b : whiteBlobs(pixels_, kCityWidth, kCityHeight)) {
                if (b.white.size() < kLeastWhitePixels || b.white.size() > kMostArrowPixels) continue;
                double expected = 0;
                const double d = lineDistance(line, b.cx, b.cy, &expected);
                if (d > kOnStreetPixels) continue;
                bool theirs = false;
                for (const auto &o : others) theirs = theirs || lineDistance(o, b.cx, b.cy, nullptr) < d;
                if (theirs) continue;
                ++found;
                // A name drawn over the arrow may hide its barb or part of its
                // white: such an arrow is seen but not measured.
                double measured = 0;
                if (b.white.size() < kLeastArrowPixels || !pointing(b, &measured)) continue;
                const double across = angleDiff(measured, expected);
                if (std::min(across, 180.0 - across) > kAlongDegrees) continue;
                ++measuredHere;
                EXPECT_LE(angleDiff(measured, expected), kToleranceDegrees)
                    << "arrow at " << b.cx << "," << b.cy << " points " << measured << ", the street runs " << expected;
            }
        }
        withArrows += found > 0 ? 1 : 0;
        measuredStreets += measuredHere > 0 ? 1 : 0;
    }
    RecordProperty("streets_with_arrows", static_cast<int>(withArrows));
    RecordProperty("streets_measured", static_cast<int>(measuredStreets));
    EXPECT_GE(withArrows, kLeastSeenStreets);
    EXPECT_GE(measuredStreets, kLeastMeasuredStreets);
}

}  // namespace
}  // namespace navi::test
