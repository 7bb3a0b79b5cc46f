// The lane board on navi-drive's frames, checked from the driver's seat:
// before a junction whose approach is tagged with turn:lanes, the board
// highlights exactly the lanes from which the route's turn there can be
// driven. The same frames show the car whole beside the junction view
// (car_beside_zoom.h).
//
// The truth comes from outside the engine:
//   - the sample city's source GeoJSON (tests/route/source_roads.h): the
//     ways with turn:lanes, their nodes and the roads meeting at each node;
//   - the car's track (--nmea-out, one fix a tick): which of those junctions
//     the drive passes, along which way it comes in and along which road it
//     leaves, so the turn (left, straight on, right) is the angle between
//     the two source roads there;
//   - the frames (--frames DIR --every N, numbered by tick): the board's
//     pixels, read against the picture writer's lane pictures
//     (tools/gresource/sample_lane.cpp): a cell on the route's blue is a
//     highlighted lane, a cell on dark grey another lane.
// The frames looked at for a junction are those drawn while the car was on
// the last piece of the tagged way before it (from the way's last earlier
// junction), and among them those whose board has as many lanes as the
// junction.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/route/source_roads.h"
#include "tests/support/run_tool.h"
#include "tests/tools/car_beside_zoom.h"
#include "tests/tools/command_support.h"
#include "tests/tools/drive_track.h"

namespace fs = std::filesystem;
namespace dt = navi::drivetest;
namespace rt = navi::routetest;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Frames every this many ticks.
constexpr int kEvery = 8;
// The track passes a node within this (metres), and follows a road when a
// point of it a little way from the node lies this near the road.
constexpr double kOnNode = 4.0;
constexpr double kOnRoad = 4.0;
// ... and runs along it within this angle.
constexpr double kAlongDegrees = 30.0;
// Turns: straight on up to this angle, a turn from the next one to the
// last; angles between are left out as neither clearly.
constexpr double kStraightDegrees = 20.0;
constexpr double kTurnFromDegrees = 40.0;
constexpr double kTurnToDegrees = 150.0;
// The board, as the picture writer lays it out on an 800 x 480 screen:
// the lane area (x 400-799 from y 424), 32 x 48 cells, 12-pixel caps.
constexpr int kAreaLeft = 400;
constexpr int kAreaRight = 799;
constexpr int kTop = 424;
constexpr int kCellW = 32;
constexpr int kCellH = 48;
constexpr int kCapW = 12;
constexpr int kMaxBoardLanes = 10;
constexpr int kColourSlack = 12;

struct Rgb {
    int r, g, b;
};
// Lane picture backgrounds: a lane of the route and another lane (the
// caps' inside shares the latter).
constexpr Rgb kRouteLane = {30, 70, 160};
constexpr Rgb kOtherLane = {48, 48, 48};

struct Pair {
    const char *name;
    const char *from;
    const char *to;
};

// Ten drives on the sample city through junctions with tagged lanes.
const Pair kPairs[] = {
    {"centre_east_roundabout_ramp", "11.9500,57.7000", "11.9650,57.7050"},
    {"south_roundabout_ramp", "11.9300,57.6750", "11.9400,57.6800"},
    {"west_ring_roundabout", "11.8950,57.6900", "11.9150,57.6850"},
    {"north_west_roundabout", "11.8800,57.7400", "11.9000,57.7200"},
    {"south_east_ramp", "11.9600,57.6700", "11.9400,57.6650"},
    {"across_the_city", "11.9200,57.7000", "11.9600,57.7000"},
    {"centre_west_one_way", "11.9650,57.7050", "11.9500,57.7000"},
    {"south_north_ramp", "11.9100,57.6800", "11.9300,57.6950"},
    {"north_south_ramps", "11.9450,57.7080", "11.9700,57.6900"},
    {"centre_one_way_grid", "11.9560,57.7040", "11.9680,57.7060"},
};

enum class Turn { Left, Through, Right };

const char *NameOf(Turn t) { return t == Turn::Left ? "left" : t == Turn::Right ? "right" : "through"; }

std::vector<std::string> Split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// The turn a tagged lane value points to; false for values that name none
// of the three (none, empty, merge_to_*, reverse).
bool TurnOfValue(const std::string &v, Turn *turn)
{
    static const std::map<std::string, Turn> values = {
        {"left", Turn::Left},       {"slight_left", Turn::Left},   {"sharp_left", Turn::Left},
        {"through", Turn::Through}, {"right", Turn::Right},        {"slight_right", Turn::Right},
        {"sharp_right", Turn::Right},
    };
    const auto it = values.find(v);
    if (it == values.end()) return false;
    *turn = it->second;
    return true;
}

// The lanes whose arrows include the turn; false when a lane has a value
// that is no arrow of the three (the lanes' meaning for the turn is then
// not told by the tags).
bool LanesOfTurn(const std::string &turnLanes, Turn turn, std::vector<bool> *taken)
{
    taken->clear();
    for (const std::string &lane : Split(turnLanes, '|')) {
        bool any = false;
        for (const std::string &v : Split(lane, ';')) {
            Turn t = Turn::Through;
            if (!TurnOfValue(v, &t)) return false;
            any = any || t == turn;
        }
        taken->push_back(any);
    }
    return true;
}

dt::Xy XyOf(const rt::Pt &p) { return dt::FromDegrees(p.x * 1e-6, p.y * 1e-6); }

double Bearing(const dt::Xy &a, const dt::Xy &b) { return std::atan2(b.y - a.y, b.x - a.x) * 180.0 / kPi; }

double Normalised(double a)
{
    while (a > 180.0) a -= 360.0;
    while (a <= -180.0) a += 360.0;
    return a;
}

double ToSegment(const dt::Xy &p, const dt::Xy &a, const dt::Xy &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double u = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + u * dx - p.x, a.y + u * dy - p.y);
}

// A junction of a tagged way that a drive passes: where along the track,
// the turn taken there, the lanes of the turn and where the frames that
// show its board begin (along the track).
struct Passage {
    std::string where;     // for messages
    double at = 0;         // metres along the track at the junction
    double from = 0;       // the car enters the way's last piece here
    std::string turnLanes;
    Turn turn = Turn::Through;
    std::vector<bool> taken;
};

// The tagged junctions the track passes with a clear turn and lanes that
// tell it.
std::vector<Passage> Passages(const rt::SourceRoads &city, const dt::Track &track)
{
    std::vector<Passage> out;
    for (const rt::SourceRoads::LaneApproach &a : city.laneApproaches()) {
        const uint32_t end = a.nodes.back();
        const uint32_t before = a.nodes[a.nodes.size() - 2];
        const dt::Xy e = XyOf(city.nodeAt(end));
        const dt::Xy p = XyOf(city.nodeAt(before));
        // The way's last piece: back from the junction to the way's last
        // earlier node where another road meets it (or its first node).
        double piece = 0;
        for (size_t i = a.nodes.size() - 1; i > 0; --i) {
            piece += dt::Metres(XyOf(city.nodeAt(a.nodes[i - 1])), XyOf(city.nodeAt(a.nodes[i])));
            if (city.segmentsAt(a.nodes[i - 1]).size() > 2) break;
        }
        for (const double s : track.passes(e, kOnNode)) {
            // Coming in along the way's last segment: the track a little
            // before the node lies on it and runs its way.
            const double back = std::min(15.0, 0.9 * dt::Metres(p, e));
            const dt::Xy came = track.pointAt(s - back);
            if (s < back || ToSegment(came, p, e) > kOnRoad ||
                std::fabs(Normalised(Bearing(came, track.pointAt(s)) - Bearing(p, e))) > kAlongDegrees) {
                continue;
            }
            // Leaving along a road of the junction: the one the track follows.
            double outBearing = 0;
            int leaving = 0;
            for (const uint32_t k : city.segmentsAt(end)) {
                const rt::Segment &seg = city.segment(k);
                const uint32_t other = seg.a == end ? seg.b : seg.a;
                if (other == before) continue;
                const dt::Xy q = XyOf(city.nodeAt(other));
                const double ahead = std::min(15.0, 0.9 * dt::Metres(e, q));
                const dt::Xy went = track.pointAt(s + ahead);
                if (s + ahead > track.length() || ToSegment(went, e, q) > kOnRoad ||
                    std::fabs(Normalised(Bearing(track.pointAt(s), went) - Bearing(e, q))) > kAlongDegrees) {
                    continue;
                }
                outBearing = Bearing(e, q);
                ++leaving;
            }
            if (leaving != 1) continue;
            const double angle = Normalised(outBearing - Bearing(p, e));  // positive to the left
            Passage g;
            const double size = std::fabs(angle);
            if (size <= kStraightDegrees) {
                g.turn = Turn::Through;
            } else if (size >= kTurnFromDegrees && size <= kTurnToDegrees) {
                g.turn = angle > 0 ? Turn::Left : Turn::Right;
            } else {
                continue;
            }
            if (!LanesOfTurn(a.turnLanes, g.turn, &g.taken) || g.taken.size() > kMaxBoardLanes) continue;
            // A turn no lane is marked for has no board to check.
            if (std::find(g.taken.begin(), g.taken.end(), true) == g.taken.end()) continue;
            char where[160];
            std::snprintf(where, sizeof where, "junction %.6f,%.6f (%s, turn %s, %.0f degrees, %.0f m along the track)",
                          city.nodeAt(end).x * 1e-6, city.nodeAt(end).y * 1e-6, a.turnLanes.c_str(),
                          NameOf(g.turn), angle, s);
            g.where = where;
            g.at = s;
            g.from = s - piece;
            g.turnLanes = a.turnLanes;
            out.push_back(g);
        }
    }
    return out;
}

// 8-bit RGB pixels of a PNG frame.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

bool ReadPng(const fs::path &path, Picture *out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGB;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool Near(const Rgb &a, const Rgb &b)
{
    return std::abs(a.r - b.r) <= kColourSlack && std::abs(a.g - b.g) <= kColourSlack &&
           std::abs(a.b - b.b) <= kColourSlack;
}

// The board of a frame: one entry per lane from the left, true where the
// lane is drawn on the route's background; empty when the frame shows no
// board (or one that cannot be read).
std::vector<bool> ReadBoard(const Picture &f)
{
    std::vector<bool> lanes;
    const int row = kTop + kCellH - 1;  // the cells' bottom row holds no arrow
    if (f.width <= kAreaRight || f.height <= row) return lanes;
    auto board = [&](int x, int y) { return Near(f.at(x, y), kRouteLane) || Near(f.at(x, y), kOtherLane); };
    int left = -1, right = -2, on = 0;
    for (int x = kAreaLeft + 4; x <= kAreaRight - 4; ++x) {
        if (!board(x, row)) continue;
        left = left < 0 ? x : left;
        right = x;
        ++on;
    }
    // From the left cap's inside to the right cap's: the cells and the caps
    // less their outer rims and inner rims.
    const int width = right - left + 1;
    const int n = static_cast<int>(std::lround(static_cast<double>(width - 2 * kCapW + 2) / kCellW));
    if (left < 0 || n < 1 || n > kMaxBoardLanes || std::abs(width - (n * kCellW + 2 * kCapW - 2)) > 3 ||
        on * 10 < width * 9) {
        return lanes;
    }
    const int cells = left + kCapW - 1;
    for (int j = 0; j < n; ++j) {
        int route = 0, other = 0, all = 0;
        for (int y = kTop + 2; y < kTop + kCellH - 2; ++y) {
            for (int x = cells + j * kCellW + 2; x < cells + (j + 1) * kCellW - 2; ++x) {
                ++all;
                route += Near(f.at(x, y), kRouteLane) ? 1 : 0;
                other += Near(f.at(x, y), kOtherLane) ? 1 : 0;
            }
        }
        // A lane picture is mostly its background, its arrow the rest.
        if (route * 2 > all && other * 10 < all) {
            lanes.push_back(true);
        } else if (other * 2 > all && route * 10 < all) {
            lanes.push_back(false);
        } else {
            return {};
        }
    }
    return lanes;
}

std::string Pattern(const std::vector<bool> &lanes)
{
    std::string s;
    for (const bool b : lanes) s += b ? 'X' : '.';
    return s;
}

const rt::SourceRoads &TheCity()
{
    static const rt::SourceRoads city = [] {
        rt::SourceRoads c;
        std::string error;
        if (!c.load(NAVI_SOURCE_ROADS, &error)) ADD_FAILURE() << error;
        return c;
    }();
    return city;
}

class ScratchFolder : public navi::commandtest::ScratchFolder {
public:
    ScratchFolder() : navi::commandtest::ScratchFolder("navi-drive-lanes") {}
};

// What a drive saw.
struct Totals {
    int junctions = 0;  // tagged junctions passed with a turn to check and frames on their approach
    int frames = 0;     // frames checked against them
    size_t zoomFrames = 0;  // frames with the junction view
};

// Drives a pair with frames and checks the board of every tagged junction
// it passes: every frame drawn on the way's last piece with a board of the
// junction's lane count highlights exactly the lanes of the route's turn,
// and at least one frame there shows that board.
void CheckDrive(const Pair &pair, Totals *totals)
{
    ScratchFolder dir;
    const fs::path frames = dir.path() / "frames";
    fs::create_directories(frames);
    const fs::path nmea = dir.path() / "track.nmea";
    const navi::testsupport::ToolOutcome run = navi::testsupport::RunTool(
        NAVI_DRIVE_EXE,
        {"--data", NAVI_DATA_SET, "--from", pair.from, "--to", pair.to, "--speed", "30", "--nmea-out", nmea.string(),
         "--frames", frames.string(), "--every", std::to_string(kEvery)},
        dir.path());
    ASSERT_EQ(run.exit, 0) << run.err;
    dt::Track track;
    std::string why;
    {
        std::ifstream in(nmea, std::ios::binary);
        ASSERT_TRUE(track.read(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), &why))
            << why;
    }
    // The frames by tick; a frame's tick is its fix.
    std::map<size_t, fs::path> byTick;
    for (const fs::directory_entry &e : fs::directory_iterator(frames)) {
        unsigned tick = 0;
        if (std::sscanf(e.path().filename().c_str(), "frame-%u.png", &tick) == 1) byTick[tick] = e.path();
    }
    ASSERT_FALSE(byTick.empty());
    // The car stands whole beside the junction view in every frame that shows it.
    std::vector<fs::path> all;
    for (const auto &[tick, path] : byTick) all.push_back(path);
    totals->zoomFrames += navi::drivetest::CheckCarBesideZoom(all);

    for (const Passage &g : Passages(TheCity(), track)) {
        SCOPED_TRACE(g.where);
        int shown = 0;
        int drawn = 0;
        std::string others;
        for (const auto &[tick, path] : byTick) {
            const double s = track.alongAtFix(tick);
            // On the way's last piece, a little after entering it and before
            // the junction.
            if (s < g.from + 5.0 || s > g.at - 3.0) continue;
            ++drawn;
            Picture f;
            ASSERT_TRUE(ReadPng(path, &f)) << path;
            const std::vector<bool> board = ReadBoard(f);
            if (board.size() != g.taken.size()) {
                others += " " + path.filename().string() + ":" + (board.empty() ? "none" : Pattern(board));
                continue;
            }
            ++shown;
            EXPECT_EQ(Pattern(board), Pattern(g.taken))
                << path.filename() << " at " << s << " m: highlighted lanes (X) against the lanes tagged for the turn";
        }
        // A short piece may fall between two frames.
        if (drawn == 0) continue;
        ++totals->junctions;
        totals->frames += shown;
        EXPECT_GT(shown, 0) << "no frame on the approach shows a board of " << g.taken.size()
                            << " lanes; boards seen:" << others;
    }
}

// Ten drives at 30 km/h, a frame every eighth tick. Together they pass
// enough tagged junctions, and show the junction view often enough, for the
// checks to mean something.
TEST(NaviDriveLaneBoard, HighlightsTheLanesOfTheRoutesTurnOnTenDrives)
{
    Totals all;
    for (const Pair &pair : kPairs) {
        SCOPED_TRACE(pair.name);
        Totals t;
        CheckDrive(pair, &t);
        std::printf("%s: %d tagged junctions, %d frames with their boards, %zu with the junction view\n", pair.name,
                    t.junctions, t.frames, t.zoomFrames);
        all.junctions += t.junctions;
        all.frames += t.frames;
        all.zoomFrames += t.zoomFrames;
    }
    EXPECT_GE(all.junctions, 5);
    EXPECT_GE(all.frames, 10);
    EXPECT_GE(all.zoomFrames, 10u);
}

}  // namespace
