// navi-drive on the sample city, run as a program: simulated drives between
// origin/destination pairs (through roundabouts, the one-way streets of the
// centre, motorway ramps) at 30, 60 and 90 km/h.
//
// Each drive's lines are checked against what the test reads on its own:
//   - the road graph from mapdb-dump --roads (road ends: nodes; roads a car
//     may drive, classes 1-11, counted per node; class 4 is a roundabout's
//     circle);
//   - the car's track from the NMEA file the drive writes (--nmea-out): one
//     RMC a tick, so its line is the route as driven and its times are the
//     drive's clock. Distances along it place the car at each prompt and
//     each maneuver on the route.
// The maneuvers must sit at junctions where the route turns (and every such
// junction must have one), the prompts must come in time order, each about
// a maneuver still ahead with falling distances, the destination prompt
// before the one arrival; the track's sentences carry valid checksums and
// rising times, and navi-replay puts the written track back on the route's
// roads.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Engine/guide/maneuvercodes.h"
#include "tests/speech/wave_check.h"
#include "tests/tools/car_beside_zoom.h"
#include "tests/tools/command_support.h"
#include "tests/tools/spoken_text.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111195.0;
// The rules of the checks (metres, degrees).
constexpr double kManeuverToNode = 15.0;
constexpr double kBearingSpan = 20.0;
constexpr double kTurnDegrees = 30.0;
// A node counts as passed by the track within this distance.
constexpr double kTrackToNode = 3.0;
// The car holds this far before the destination at most.
constexpr double kHoldMetres = 75.0;
// Turn kinds as the panel numbers them.
constexpr int kDestination = 6;
constexpr int kSameRoadTurnSide = static_cast<int>(navi::maneuvercodes::kCodeSameRoadTurnSide);
constexpr int kSameRoadTurn = static_cast<int>(navi::maneuvercodes::kCodeSameRoadTurn);

// The turn a panel kind shows (the maneuver table's picture ids); None for
// the kinds of no table row.
navi::maneuvercodes::Turn turnOfKind(int kind)
{
    for (const navi::maneuvercodes::ManeuverRow &row : navi::maneuvercodes::kManeuvers)
        if (row.image == kind) return row.turn;
    return navi::maneuvercodes::Turn::None;
}

struct Pair {
    const char *name;
    const char *from;
    const char *to;
};

// Picked on the sample city (west Gothenburg): the centre's one-way grid,
// roundabouts at Rosenlund and Järntorget, ramps onto the ring road, a
// drive out over the river and back that ends on a ramp.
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
    // Over Alvsborgsbron and back on the other carriageway, ending on the
    // ramp under the bridge: the last 800 m are connectors.
    {"bridge_and_back_ramp_end", "11.8800,57.6800", "11.9050,57.6870"},
};
const int kSpeeds[] = {30, 60, 90};

using navi::commandtest::Lines;
using navi::commandtest::Output;
using navi::commandtest::Quote;
using navi::commandtest::ReadAll;

class TempFolder : public navi::commandtest::ScratchFolder {
public:
    TempFolder() : ScratchFolder("navi-drive-test") {}
};

Output RunCommand(const std::string &command, const fs::path &dir) { return navi::commandtest::RunShell(command, dir); }

Output RunNaviDrive(const std::vector<std::string> &args, const fs::path &dir)
{
    std::string cmd = Quote(NAVI_DRIVE_EXE);
    for (const std::string &a : args) cmd += " " + Quote(a);
    return RunCommand(cmd, dir);
}

// 8-bit RGB pixels of a PNG file; empty when it cannot be read.
std::vector<uint8_t> Rgb(const fs::path &path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return pixels;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) pixels.clear();
    png_image_free(&image);
    return pixels;
}

// ---- Geometry (local flat frame, metres) -----------------------------------------

struct Point {
    double lon = 0;
    double lat = 0;
};

double Metres(const Point &a, const Point &b)
{
    const double kx = kMetresPerDegree * std::cos((a.lat + b.lat) / 2 * kPi / 180);
    return std::hypot((b.lon - a.lon) * kx, (b.lat - a.lat) * kMetresPerDegree);
}

// Degrees from north, clockwise.
double Bearing(const Point &a, const Point &b)
{
    const double kx = std::cos((a.lat + b.lat) / 2 * kPi / 180);
    return std::atan2((b.lon - a.lon) * kx, b.lat - a.lat) * 180 / kPi;
}

double TurnBetween(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// A polyline with the distance along it at each vertex.
struct Line {
    std::vector<Point> pts;
    std::vector<double> along;

    void add(const Point &p)
    {
        if (!pts.empty() && Metres(pts.back(), p) < 0.05) return;
        along.push_back(pts.empty() ? 0.0 : along.back() + Metres(pts.back(), p));
        pts.push_back(p);
    }
    double length() const { return along.empty() ? 0 : along.back(); }
    Point at(double s) const
    {
        if (pts.empty()) return {};
        s = std::clamp(s, 0.0, length());
        const size_t i = std::upper_bound(along.begin(), along.end(), s) - along.begin();
        if (i == 0) return pts.front();
        if (i >= pts.size()) return pts.back();
        const double seg = along[i] - along[i - 1];
        const double t = seg > 0 ? (s - along[i - 1]) / seg : 0;
        return {pts[i - 1].lon + t * (pts[i].lon - pts[i - 1].lon), pts[i - 1].lat + t * (pts[i].lat - pts[i - 1].lat)};
    }
    // Distance along the line of the point nearest p with s >= from; the
    // distance from p to it in *off.
    double project(const Point &p, double from, double *off) const
    {
        double best = 1e18, bestS = from;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            if (along[i + 1] < from) continue;
            const double kx = kMetresPerDegree * std::cos(p.lat * kPi / 180);
            const double ax = (pts[i].lon - p.lon) * kx, ay = (pts[i].lat - p.lat) * kMetresPerDegree;
            const double bx = (pts[i + 1].lon - p.lon) * kx, by = (pts[i + 1].lat - p.lat) * kMetresPerDegree;
            const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double d = std::hypot(ax + t * dx, ay + t * dy);
            const double s = along[i] + t * (along[i + 1] - along[i]);
            if (s < from) continue;
            if (d < best - 1e-9) {
                best = d;
                bestS = s;
            }
        }
        if (off != nullptr) *off = best;
        return bestS;
    }
    // The change of direction at s, over span metres each side.
    double turnAt(double s, double span) const
    {
        const Point a = at(s - span), m = at(s), b = at(s + span);
        if (Metres(a, m) < span / 2 || Metres(m, b) < span / 2) return 0;
        return TurnBetween(Bearing(a, m), Bearing(m, b));
    }
};

// ---- The road graph, read by mapdb-dump ----------------------------------------------

struct Node {
    Point at;
    int roads = 0;
    bool roundabout = false;
};

struct Road {
    std::string name;  // "-" for none, as navi-replay prints it
    Point a, b;
};

struct Graph {
    std::vector<Node> nodes;
    std::vector<Road> roads;  // roads a car may drive
};

const Graph &CityGraph()
{
    static const Graph graph = [] {
        Graph g;
        TempFolder dir;
        const Output o = RunCommand(Quote(MAPDB_DUMP_EXE) + " " + Quote(std::string(NAVI_DATA) + "/data") +
                                        " --city 370200 --roads",
                                    dir.path());
        EXPECT_EQ(o.status, 0) << o.err;
        std::map<std::string, size_t> index;
        for (const std::string &line : Lines(o.out)) {
            std::vector<std::string> f;
            std::stringstream in(line);
            for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
            if (f.size() < 7) continue;
            const int cls = std::atoi(f[1].c_str());
            if (cls < 1 || cls > 11) continue;  // not a road a car may drive
            Road road;
            road.name = f[0].empty() ? "-" : f[0];
            std::sscanf(f[5].c_str(), "%lf,%lf", &road.a.lon, &road.a.lat);
            std::sscanf(f[6].c_str(), "%lf,%lf", &road.b.lon, &road.b.lat);
            g.roads.push_back(road);
            for (const std::string &end : {f[5], f[6]}) {
                auto [it, fresh] = index.emplace(end, g.nodes.size());
                if (fresh) {
                    Node n;
                    std::sscanf(end.c_str(), "%lf,%lf", &n.at.lon, &n.at.lat);
                    g.nodes.push_back(n);
                }
                Node &n = g.nodes[it->second];
                ++n.roads;
                n.roundabout = n.roundabout || cls == 4;
            }
        }
        return g;
    }();
    return graph;
}

// ---- A drive's output -----------------------------------------------------------------

struct Maneuver {
    int n = 0;
    Point at;
    int kind = 0;
    std::string text;
    std::string name;
};

struct Prompt {
    double t = 0;
    int metres = 0;
    std::string text;
};

// The first distance a prompt speaks of its own maneuver, in metres (0:
// none), read from the text as a driver hears it (spoken_text.h), in
// whichever of the two languages speaks one. The follow-on part ("随后...",
// "then ...") speaks the gap between two maneuvers and is left out.
int SpokenMetres(const std::string &text)
{
    using navi::drivetest::Language;
    for (const Language language : {Language::Chinese, Language::English}) {
        double metres = 0;
        if (navi::drivetest::FirstDistance(navi::drivetest::AboutThisManeuver(text, language), language, &metres)) {
            return static_cast<int>(std::lround(metres));
        }
    }
    return 0;
}

// How far a spoken distance may lie from the distance left: 15 %, at least 25 m.
double HeardTolerance(int spoken) { return std::max(25.0, 0.15 * spoken); }

// The destination prompt's words (its distance is that of the place from the road).
bool AtDestination(const std::string &text)
{
    return text.rfind("您已到达目的地", 0) == 0 || text.rfind("You have reached your destination", 0) == 0;
}

struct Drive {
    Output run;
    std::vector<Maneuver> maneuvers;
    std::vector<Prompt> prompts;
    std::vector<double> arrivals;
    std::vector<std::string> order;  // line kinds in output order
    std::string nmea;
};

Drive RunDrive(const Pair &pair, int speed, const fs::path &dir, bool keepTrack = false)
{
    Drive d;
    const fs::path nmea = dir / "track.nmea";
    d.run = RunNaviDrive({"--data", NAVI_DATA, "--from", pair.from, "--to", pair.to, "--speed", std::to_string(speed),
                   "--nmea-out", nmea.string()},
                  dir);
    d.nmea = ReadAll(nmea);
    if (!keepTrack) fs::remove(nmea);
    for (const std::string &line : Lines(d.run.out)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        d.order.push_back(kind);
        if (kind == "maneuver") {
            Maneuver m;
            in >> m.n >> m.at.lon >> m.at.lat >> m.kind >> m.text;
            std::getline(in >> std::ws, m.name);
            d.maneuvers.push_back(m);
        } else if (kind == "prompt") {
            Prompt p;
            in >> p.t >> p.metres;
            std::getline(in >> std::ws, p.text);
            d.prompts.push_back(p);
        } else if (kind == "arrive") {
            double t = 0;
            in >> t;
            d.arrivals.push_back(t);
        }
    }
    return d;
}

struct Fix {
    double seconds = 0;
    Point at;
};

// RMC fixes of a track; every sentence's checksum is checked.
std::vector<Fix> TrackFixes(const std::string &nmea, int *badSums)
{
    std::vector<Fix> fixes;
    *badSums = 0;
    for (std::string line : Lines(nmea)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t star = line.find('*');
        if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 != line.size()) {
            ++*badSums;
            continue;
        }
        unsigned sum = 0;
        for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
        if (std::strtoul(line.substr(star + 1).c_str(), nullptr, 16) != sum) ++*badSums;
        if (line.rfind("$GPRMC,", 0) != 0) continue;
        std::vector<std::string> f;
        std::stringstream in(line.substr(0, star));
        for (std::string field; std::getline(in, field, ',');) f.push_back(field);
        if (f.size() < 7 || f[1].size() < 6) continue;
        Fix x;
        x.seconds = std::stod(f[1].substr(0, 2)) * 3600 + std::stod(f[1].substr(2, 2)) * 60 + std::stod(f[1].substr(4));
        const double lat = std::stod(f[3]), lon = std::stod(f[5]);
        x.at.lat = std::floor(lat / 100) + std::fmod(lat, 100) / 60 * 1;
        x.at.lon = std::floor(lon / 100) + std::fmod(lon, 100) / 60;
        if (f[4] == "S") x.at.lat = -x.at.lat;
        if (f[6] == "W") x.at.lon = -x.at.lon;
        fixes.push_back(x);
    }
    return fixes;
}

// ---- The checks ------------------------------------------------------------------------

class NaviDrive : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(NaviDrive, ManeuversAtTurnsPromptsInOrderTrackOnTheRoute)
{
    const Pair &pair = kPairs[std::get<0>(GetParam())];
    const int speed = std::get<1>(GetParam());
    const Graph &graph = CityGraph();
    ASSERT_FALSE(graph.nodes.empty());
    TempFolder dir;
    const Drive d = RunDrive(pair, speed, dir.path());
    ASSERT_EQ(d.run.status, 0) << d.run.err;
    SCOPED_TRACE(d.run.out);

    // Lines: the maneuvers first (1..n, the destination last), then the
    // prompts, one arrival last.
    ASSERT_GE(d.maneuvers.size(), 2u);
    for (size_t i = 0; i < d.maneuvers.size(); ++i) {
        EXPECT_EQ(d.order[i], "maneuver");
        EXPECT_EQ(d.maneuvers[i].n, static_cast<int>(i + 1));
    }
    EXPECT_EQ(d.maneuvers.back().kind, kDestination);
    EXPECT_EQ(d.maneuvers.back().name, "-");
    ASSERT_EQ(d.arrivals.size(), 1u);
    EXPECT_EQ(d.order.back(), "arrive");
    ASSERT_FALSE(d.prompts.empty());

    // The track: valid checksums, times rising a tick apart.
    int badSums = 0;
    const std::vector<Fix> fixes = TrackFixes(d.nmea, &badSums);
    EXPECT_EQ(badSums, 0);
    ASSERT_GT(fixes.size(), 10u);
    Line track;
    for (size_t i = 0; i < fixes.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(fixes[i].seconds, fixes[i - 1].seconds) << "fix " << i;
        }
        track.add(fixes[i].at);
    }
    const double tick = (fixes.back().seconds - fixes.front().seconds) / static_cast<double>(fixes.size() - 1);

    // Each maneuver on the track, in route order. The car holds before the
    // destination: the destination lies beyond the track's end, within the
    // hold distance, straight ahead.
    std::vector<double> maneuverAt;
    double from = 0;
    for (size_t i = 0; i + 1 < d.maneuvers.size(); ++i) {
        const Maneuver &m = d.maneuvers[i];
        double off = 0;
        const double s = track.project(m.at, from, &off);
        if (off >= 5.0 && track.length() - s < 1.0 && off < kHoldMetres) {
            // Beyond the point where the car holds.
            maneuverAt.push_back(track.length() + off);
            continue;
        }
        from = s;
        maneuverAt.push_back(from);
        EXPECT_LT(off, 5.0) << "maneuver " << m.n << " lies on the driven route";
    }
    const double toDestination = Metres(track.pts.back(), d.maneuvers.back().at);
    EXPECT_LT(toDestination, kHoldMetres + speed / 3.6 * tick) << "the drive ends before the destination";
    maneuverAt.push_back(track.length() + toDestination);

    // Maneuvers at junctions where the route turns; forks listed apart.
    std::vector<std::string> forks;
    std::vector<std::string> sameRoad;
    for (size_t i = 0; i + 1 < d.maneuvers.size(); ++i) {
        const Maneuver &m = d.maneuvers[i];
        // Turning back on the same road (a start facing away from the
        // route) needs no junction.
        if (m.kind == kSameRoadTurnSide || m.kind == kSameRoadTurn) {
            sameRoad.push_back(std::to_string(m.n));
            continue;
        }
        double nearest = 1e18;
        const Node *node = nullptr;
        for (const Node &n : graph.nodes) {
            const double dist = Metres(n.at, m.at);
            if (n.roads >= 3 && dist < nearest) {
                nearest = dist;
                node = &n;
            }
        }
        EXPECT_LE(nearest, kManeuverToNode) << "maneuver " << m.n << " (kind " << m.kind << ") at a junction: "
                                            << m.at.lon << "," << m.at.lat << " " << m.text;
        // A turn the car does not pass before it holds cannot be measured.
        if (maneuverAt[i] + kBearingSpan > track.length()) continue;
        const double turn = track.turnAt(maneuverAt[i], kBearingSpan);
        using navi::maneuvercodes::Turn;
        const Turn t = turnOfKind(m.kind);
        const bool roundabout = t == Turn::Roundabout || t == Turn::RoundaboutExit || (node && node->roundabout);
        const bool fork = t == Turn::KeepLeft || t == Turn::KeepRight || t == Turn::RampOn || t == Turn::RampOff;
        if (turn <= kTurnDegrees && fork) {
            forks.push_back(std::to_string(m.n) + ":" + std::to_string(m.kind) + ":" + std::to_string(turn));
        } else if (!roundabout) {
            EXPECT_GT(turn, kTurnDegrees) << "maneuver " << m.n << " (kind " << m.kind << ") where the route turns: "
                                          << m.at.lon << "," << m.at.lat << " " << m.text;
        }
    }
    if (!forks.empty()) {
        std::string list;
        for (const std::string &f : forks) list += (list.empty() ? "" : " ") + f;
        RecordProperty("forks", list);
    }
    if (!sameRoad.empty()) {
        std::string list;
        for (const std::string &f : sameRoad) list += (list.empty() ? "" : " ") + f;
        RecordProperty("same_road_turns", list);
    }
    // Every junction the route turns at has a maneuver (roundabout circles
    // excepted; a clear margin keeps bends near the threshold out).
    for (const Node &n : graph.nodes) {
        if (n.roads < 3 || n.roundabout) continue;
        double off = 0;
        const double s = track.project(n.at, 0, &off);
        if (off > kTrackToNode || s < kBearingSpan || s > track.length() - kBearingSpan) continue;
        if (track.turnAt(s, kBearingSpan) <= kTurnDegrees + 15) continue;
        double nearest = 1e18;
        for (const Maneuver &m : d.maneuvers) nearest = std::min(nearest, Metres(m.at, n.at));
        EXPECT_LE(nearest, kManeuverToNode) << "a maneuver at the turn at " << n.at.lon << "," << n.at.lat;
    }

    // Prompts: strictly rising times (none at the same time), the first at
    // the start; each about a maneuver still ahead of the car. The distance
    // a prompt speaks, read from its text, is the car's distance along the
    // track to the first maneuver ahead, as a driver hears it (within 15 %,
    // 25 m at least), give or take a tick of driving and a few metres of
    // track; per maneuver the spoken distances fall; the destination's
    // prompt before the arrival.
    EXPECT_EQ(d.prompts.front().t, 0.0);
    std::map<size_t, int> lastSpoken;
    bool destinationPrompt = false;
    const double travel = speed / 3.6 * tick + 10;
    for (size_t k = 0; k < d.prompts.size(); ++k) {
        const Prompt &p = d.prompts[k];
        if (k > 0) {
            EXPECT_GT(p.t, d.prompts[k - 1].t) << p.text;
        }
        // The car at the prompt: the fix of that tick.
        const size_t fix = std::min(fixes.size() - 1, static_cast<size_t>(std::max(0.0, std::round(p.t / tick))));
        double off = 0;
        const double car = track.project(fixes[fix].at, 0, &off);
        // The maneuver it announces: the first the car has not reached (a car
        // within 2 m of a maneuver stands at it: the demo halts at bends).
        size_t next = 0;
        while (next + 1 < maneuverAt.size() && maneuverAt[next] <= car + 2) ++next;
        EXPECT_GE(maneuverAt[next], car - travel) << "prompt at " << p.t << " after the last maneuver: " << p.text;
        const bool destination = next + 1 == maneuverAt.size();
        if (AtDestination(p.text) && p.t <= d.arrivals[0]) destinationPrompt = true;
        const int spoken = AtDestination(p.text) ? 0 : SpokenMetres(p.text);
        if (spoken == 0) continue;
        // The route beyond the point where the car holds is not driven: the
        // destination's place along it is known within the hold distance.
        const double left = maneuverAt[next] - car;
        EXPECT_LE(std::fabs(left - spoken), HeardTolerance(spoken) + travel + (destination ? kHoldMetres : 0.0))
            << "prompt at " << p.t << ": " << spoken << " m heard " << left << " m before the maneuver: " << p.text;
        auto it = lastSpoken.find(next);
        if (it != lastSpoken.end()) {
            EXPECT_LT(spoken, it->second) << "prompt at " << p.t << ": spoken distances fall per maneuver";
        }
        lastSpoken[next] = spoken;
    }
    EXPECT_TRUE(destinationPrompt) << "a destination prompt before the arrival";
    // The arrival after the last maneuver was reached.
    EXPECT_GE(d.arrivals[0], (fixes.back().seconds - fixes.front().seconds) - tick);
}

std::string PairName(const ::testing::TestParamInfo<std::tuple<int, int>> &info)
{
    return std::string(kPairs[std::get<0>(info.param)].name) + "_" + std::to_string(std::get<1>(info.param)) + "kmh";
}

INSTANTIATE_TEST_SUITE_P(SampleCity, NaviDrive,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kPairs))),
                                            ::testing::ValuesIn(kSpeeds)),
                         PairName);

// The road names of a drive's route: the names after each maneuver, and
// every road of the graph whose two ends lie on the driven line (the city's
// roads are cut at every junction, so each piece the route runs along has
// both ends on it).
std::set<std::string> RouteNames(const Drive &d, const Line &track, const Graph &graph)
{
    std::set<std::string> names;
    for (const Maneuver &m : d.maneuvers) names.insert(m.name);
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
    for (const Point &p : track.pts) {
        west = std::min(west, p.lon), east = std::max(east, p.lon);
        south = std::min(south, p.lat), north = std::max(north, p.lat);
    }
    for (const Road &r : graph.roads) {
        if (r.a.lon < west - 0.001 || r.a.lon > east + 0.001 || r.a.lat < south - 0.001 || r.a.lat > north + 0.001) {
            continue;
        }
        double offA = 0, offB = 0;
        track.project(r.a, 0, &offA);
        if (offA > kTrackToNode) continue;
        track.project(r.b, 0, &offB);
        if (offB <= kTrackToNode) names.insert(r.name);
    }
    return names;
}

// The track a drive writes, replayed through positioning by navi-replay.
// The matcher reports a fix off-road until its first lock, which takes more
// than 3 s and 15 m within 10 degrees of one road; on a short track that
// opens with standing turns at bends this alone is more than 2 % of the
// fixes. So: the first lock within the track's first 25 s, and from it at
// least 98 % of the fixes on a road of the route, matched within 10 m of the
// route line.
TEST(NaviDriveTrack, ReplaysOntoTheRoutesRoads)
{
    for (const size_t k : {size_t{0}, size_t{5}, size_t{8}}) {
        const Pair &pair = kPairs[k];
        SCOPED_TRACE(pair.name);
        TempFolder dir;
        const Drive d = RunDrive(pair, 60, dir.path(), true);
        ASSERT_EQ(d.run.status, 0) << d.run.err;
        int badSums = 0;
        const std::vector<Fix> fixes = TrackFixes(d.nmea, &badSums);
        EXPECT_EQ(badSums, 0);
        Line track;
        for (const Fix &f : fixes) track.add(f.at);
        const std::set<std::string> names = RouteNames(d, track, CityGraph());

        const Output replay = RunCommand(Quote(NAVI_REPLAY_EXE) + " --data " + Quote(NAVI_DATA) + " --nmea " +
                                             Quote((dir.path() / "track.nmea").string()),
                                         dir.path());
        ASSERT_EQ(replay.status, 0) << replay.err;
        size_t lines = 0, locked = 0, good = 0, offRoad = 0, farOff = 0, otherName = 0;
        double firstTime = -1, lockTime = -1;
        std::string firstBad, otherNameLine;
        for (const std::string &line : Lines(replay.out)) {
            std::istringstream in(line);
            std::string tag, name;
            double time = 0;
            Point raw, matched;
            int onroad = 0;
            double heading = 0;
            in >> tag >> time >> raw.lon >> raw.lat >> matched.lon >> matched.lat >> onroad >> heading;
            std::getline(in >> std::ws, name);
            if (tag != "fix") continue;
            ++lines;
            if (firstTime < 0) firstTime = time;
            if (lockTime < 0 && onroad == 1) lockTime = time;
            if (lockTime < 0) continue;
            ++locked;
            double off = 0;
            track.project(matched, 0, &off);
            if (onroad == 1 && off <= 10.0 && names.count(name) != 0) {
                ++good;
                continue;
            }
            if (firstBad.empty()) firstBad = line;
            ++(onroad != 1 ? offRoad : off > 10.0 ? farOff : otherName);
            if (onroad == 1 && off <= 10.0 && otherNameLine.empty()) otherNameLine = line;
        }
        EXPECT_EQ(lines, fixes.size());
        ASSERT_GE(lockTime, 0.0) << "the matcher never locked on";
        EXPECT_LE(lockTime - firstTime, 25.0);
        EXPECT_GE(static_cast<double>(good), 0.98 * static_cast<double>(locked))
            << "first off the route: " << firstBad << "; off road " << offRoad << ", over 10 m " << farOff
            << ", another road " << otherName << " (first: " << otherNameLine << ")";
        std::printf("%s: first lock after %.1f s; %zu of %zu fixes from it on the route's roads, %zu of all %zu\n",
                    pair.name, lockTime - firstTime, good, locked, good, lines);
    }
}

// --frames DIR --every N: a PNG every N ticks from tick 0, numbered by
// tick; the drive's lines are the same as without frames, and the view
// follows the car (the pictures change as it drives).
TEST(NaviDriveCommand, WritesFramesEveryNTicks)
{
    const Pair &pair = kPairs[9];
    TempFolder dir;
    const fs::path frames = dir.path() / "frames";
    fs::create_directories(frames);
    const Output with = RunNaviDrive({"--data", NAVI_DATA, "--from", pair.from, "--to", pair.to, "--speed", "90",
                                      "--frames", frames.string(), "--every", "40"},
                                     dir.path());
    ASSERT_EQ(with.status, 0) << with.err;
    const Output without =
        RunNaviDrive({"--data", NAVI_DATA, "--from", pair.from, "--to", pair.to, "--speed", "90"}, dir.path());
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(with.out, without.out);

    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(frames)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 3u);
    std::set<std::string> pictures;
    for (size_t i = 0; i < names.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "frame-%06zu.png", i * 40);
        EXPECT_EQ(names[i], expected);
        const std::string bytes = ReadAll(frames / names[i]);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << names[i];
        pictures.insert(bytes);
    }
    EXPECT_GT(pictures.size(), names.size() / 2) << "the pictures change";
    // The first and the last picture lie about a kilometre apart: most of
    // their pixels differ.
    const std::vector<uint8_t> first = Rgb(frames / names.front());
    const std::vector<uint8_t> last = Rgb(frames / names.back());
    ASSERT_EQ(first.size(), last.size());
    ASSERT_FALSE(first.empty());
    size_t differ = 0;
    for (size_t i = 0; i + 2 < first.size(); i += 3) {
        differ += first[i] != last[i] || first[i + 1] != last[i + 1] || first[i + 2] != last[i + 2] ? 1 : 0;
    }
    EXPECT_GT(differ, first.size() / 3 / 5) << "the view follows the car";
}

// ---- The car beside the junction view ---------------------------------------------------

// The car of the main view stands whole beside the junction view in the
// frames of three drives (car_beside_zoom.h).
TEST(NaviDriveZoomFrames, CarStandsWholeBesideTheJunctionView)
{
    size_t zoomFramesSeen = 0;
    for (const size_t k : {size_t{0}, size_t{3}, size_t{5}}) {
        const Pair &pair = kPairs[k];
        SCOPED_TRACE(pair.name);
        TempFolder dir;
        const fs::path frames = dir.path() / "frames";
        fs::create_directories(frames);
        const Output run = RunNaviDrive({"--data", NAVI_DATA, "--from", pair.from, "--to", pair.to, "--speed", "60",
                                         "--frames", frames.string(), "--every", "20"},
                                        dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<fs::path> names;
        for (const fs::directory_entry &e : fs::directory_iterator(frames)) names.push_back(e.path());
        ASSERT_GE(names.size(), 5u);
        zoomFramesSeen += navi::drivetest::CheckCarBesideZoom(names);
    }
    EXPECT_GE(zoomFramesSeen, 10u) << "the drives pass junctions with their junction views";
}

// A long drive at 30 km/h that starts on a connector between meshes: the
// panel reads no distance to the destination until the car reaches the
// route's first road, and the drive's time is the route's, 12.2 km from the
// south over the river to the north bank, over 25 minutes on the virtual
// clock. The drive arrives; the track it writes is the measure: the car came
// near the destination, never faster than the demo speed.
TEST(NaviDriveCommand, ConnectorStartArrivesAfterALongSlowDrive)
{
    const Pair pair = {"connector_start_over_the_river", "11.9400,57.6700", "11.9100,57.7400"};
    const int speed = 30;
    TempFolder dir;
    const Drive d = RunDrive(pair, speed, dir.path());
    ASSERT_EQ(d.run.status, 0) << d.run.err;
    EXPECT_EQ(d.run.err, "");
    ASSERT_EQ(d.arrivals.size(), 1u) << d.run.out;
    EXPECT_EQ(d.order.back(), "arrive");
    int badSums = 0;
    const std::vector<Fix> fixes = TrackFixes(d.nmea, &badSums);
    EXPECT_EQ(badSums, 0);
    ASSERT_GT(fixes.size(), 10u);
    Line track;
    for (const Fix &f : fixes) track.add(f.at);
    EXPECT_GT(track.length(), 11000.0);
    const Point to = {11.9100, 57.7400};
    EXPECT_LT(Metres(track.pts.back(), to), 2 * kHoldMetres) << "the car ends near the destination";
    EXPECT_GE(d.arrivals[0], track.length() / (speed / 3.6)) << "no faster than the demo speed";
    std::printf("%.0f m driven in %.1f s\n", track.length(), d.arrivals[0]);
}

// --nmea-out: a track written whole (one RMC a tick, valid checksums, from
// the start of the drive to its end), or the drive fails with one line
// naming the file: a device that takes nothing (/dev/full), a folder, a
// folder that does not exist. A failed drive does not arrive.
TEST(NaviDriveCommand, TrackWrittenWholeOrTheDriveFails)
{
    const Pair &pair = kPairs[9];
    TempFolder dir;
    struct Case {
        const char *name;
        fs::path track;
        bool written;
    };
    const Case cases[] = {
        {"regular file", dir.path() / "track.nmea", true},
        {"device without room", "/dev/full", false},
        {"folder", dir.path(), false},
        {"missing folder", dir.path() / "none" / "track.nmea", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Output o = RunNaviDrive({"--data", NAVI_DATA, "--from", pair.from, "--to", pair.to, "--speed", "90",
                                       "--nmea-out", c.track.string()},
                                      dir.path());
        std::vector<double> arrivals;
        for (const std::string &line : Lines(o.out)) {
            if (line.rfind("arrive ", 0) == 0) arrivals.push_back(std::stod(line.substr(7)));
        }
        if (!c.written) {
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_TRUE(arrivals.empty()) << o.out;
            const std::vector<std::string> err = Lines(o.err);
            ASSERT_EQ(err.size(), 1u) << o.err;
            EXPECT_EQ(err[0].rfind("navi-drive: ", 0), 0u) << err[0];
            EXPECT_NE(err[0].find(c.track.string()), std::string::npos) << err[0];
            continue;
        }
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        ASSERT_EQ(arrivals.size(), 1u) << o.out;
        int badSums = 0;
        const std::vector<Fix> fixes = TrackFixes(ReadAll(c.track), &badSums);
        EXPECT_EQ(badSums, 0);
        ASSERT_GT(fixes.size(), 10u);
        // The fixes span the drive: a tick apart from the start to the end
        // of the route (the car waits a few seconds there for the last
        // prompt, not driving).
        const double tick = (fixes.back().seconds - fixes.front().seconds) / static_cast<double>(fixes.size() - 1);
        EXPECT_GT(tick, 0.0);
        EXPECT_LE(tick, 1.0);
        EXPECT_NEAR(fixes.back().seconds - fixes.front().seconds, arrivals[0], 10.0);
    }
}

// Refusals: one line on stderr, nothing on stdout, the exit code.
TEST(NaviDriveCommand, RefusesBadArgumentsMissingDataAndNoRoute)
{
    TempFolder dir;
    const std::string data = NAVI_DATA;
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{}, 2},
        {{"--data", data, "--from", "11.95,57.70"}, 2},
        {{"--data", data, "--from", "11.95", "--to", "11.96,57.70"}, 2},
        {{"--data", data, "--from", "11.95,97.70", "--to", "11.96,57.70"}, 2},
        {{"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--speed", "2"}, 2},
        {{"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--speed", "301"}, 2},
        {{"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--speed", "6x"}, 2},
        {{"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--every", "3"}, 2},
        {{"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--frames", "/nonexistent", "--every", "3"}, 2},
        {{"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--bogus", "1"}, 2},
        {{"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--speak", "/nonexistent"}, 2},
        {{"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--speak"}, 2},
        {{"--data", (dir.path() / "none").string(), "--from", "11.95,57.70", "--to", "11.96,57.70"}, 1},
        // Far outside the city: no road to bind or no route.
        {{"--data", data, "--from", "11.95,57.70", "--to", "16.00,59.30"}, 1},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &a : c.args) joined += a + " ";
        const Output o = RunNaviDrive(c.args, dir.path());
        EXPECT_EQ(o.status, c.status) << joined << "\n" << o.err;
        EXPECT_EQ(o.out, "") << joined;
        const std::vector<std::string> err = Lines(o.err);
        ASSERT_EQ(err.size(), 1u) << joined << "\n" << o.err;
        EXPECT_EQ(err[0].rfind("navi-drive: ", 0), 0u) << err[0];
    }
    const Output o = RunNaviDrive({"--data", data, "--from", "11.95,57.70", "--to", "11.96,57.70", "--speak",
                                   (dir.path() / "none").string()},
                                  dir.path());
    EXPECT_EQ(o.err, "navi-drive: --speak " + (dir.path() / "none").string() + " is not a folder\n");
}

// ---- Speaking drives ------------------------------------------------------------------
//
// --speak DIR: the real voice-prompt player and the speech engine's
// interface, whose processors not built yet speak one tone per character
// (punctuation becomes a pause), and the file sink. Checked on their own: the
// wave head byte by byte, the tones counted in the samples against the
// characters the text speaks, the files against the prompt lines and the drop
// reports, the prompts played one after the other, and the same bytes on a
// second run.

constexpr int kSpeakRate = 16000;
namespace wave = navi::test::wave;

struct SpokenDrive {
    Drive drive;
    std::set<int> dropped;                 // prompt lines reported dropped
    std::set<int> cut;                     // prompt lines reported cut for a turn
    std::vector<std::string> otherErr;     // any other stderr line
    std::map<std::string, std::string> files;  // name -> bytes
};

SpokenDrive RunSpokenDrive(const Pair &pair, const fs::path &dir, const fs::path &speak)
{
    SpokenDrive s;
    fs::create_directories(speak);
    const Output run = RunNaviDrive({"--data", NAVI_DATA, "--from", pair.from, "--to", pair.to, "--speed", "60",
                                     "--speak", speak.string()},
                                    dir);
    s.drive.run = run;
    for (const std::string &line : Lines(run.out)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        s.drive.order.push_back(kind);
        if (kind == "maneuver") {
            Maneuver m;
            in >> m.n >> m.at.lon >> m.at.lat >> m.kind >> m.text;
            std::getline(in >> std::ws, m.name);
            s.drive.maneuvers.push_back(m);
        } else if (kind == "prompt") {
            Prompt p;
            in >> p.t >> p.metres;
            std::getline(in >> std::ws, p.text);
            s.drive.prompts.push_back(p);
        }
    }
    for (const std::string &line : Lines(run.err)) {
        // "speak <nnn> dropped" or "speak <nnn> cut", three digits.
        const bool numbered = line.size() > 9 && line.rfind("speak ", 0) == 0 &&
                              std::isdigit(static_cast<unsigned char>(line[6])) &&
                              std::isdigit(static_cast<unsigned char>(line[7])) &&
                              std::isdigit(static_cast<unsigned char>(line[8]));
        if (numbered && line.substr(9) == " dropped") {
            s.dropped.insert(std::stoi(line.substr(6, 3)));
        } else if (numbered && line.substr(9) == " cut") {
            s.cut.insert(std::stoi(line.substr(6, 3)));
        } else {
            s.otherErr.push_back(line);
        }
    }
    for (const auto &entry : fs::directory_iterator(speak)) {
        s.files[entry.path().filename().string()] = ReadAll(entry.path());
    }
    return s;
}

// The turn a maneuver line asks for, in its own words: what follows the
// distance ("沿X行驶62m,左转进入Y" gives "左转"), without the road it leads
// into.
std::string TurnWords(const Maneuver &m)
{
    std::string words = m.text;
    const size_t comma = words.find(',');
    if (comma != std::string::npos) words = words.substr(comma + 1);
    const size_t into = words.find("进入", 1);
    if (into != std::string::npos && words.compare(0, 6, "进入") != 0) words = words.substr(0, into);
    return words;
}

std::string SpokenName(size_t n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%03zu.wav", n);
    return name;
}

TEST(NaviDriveSpeak, EachPromptLineKeptAsItsSpokenWaveFile)
{
    TempFolder dir;
    const char *names[] = {"centre_east_roundabout_ramp", "west_ring_roundabout", "across_the_city"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const Pair *pair = nullptr;
        for (const Pair &p : kPairs) {
            if (std::string(p.name) == name) pair = &p;
        }
        ASSERT_NE(pair, nullptr);
        const SpokenDrive s = RunSpokenDrive(*pair, dir.path(), dir.path() / name);
        ASSERT_EQ(s.drive.run.status, 0) << s.drive.run.err;
        EXPECT_TRUE(s.otherErr.empty()) << s.drive.run.err;
        ASSERT_FALSE(s.drive.prompts.empty());

        // stdout as without --speak: the same maneuvers, then the prompts,
        // then one arrival.
        const Drive plain = RunDrive(*pair, 60, dir.path());
        ASSERT_EQ(plain.run.status, 0) << plain.run.err;
        ASSERT_EQ(s.drive.maneuvers.size(), plain.maneuvers.size());
        for (size_t i = 0; i < plain.maneuvers.size(); ++i) {
            EXPECT_EQ(s.drive.maneuvers[i].text, plain.maneuvers[i].text);
            EXPECT_EQ(s.drive.maneuvers[i].name, plain.maneuvers[i].name);
        }
        ASSERT_FALSE(s.drive.order.empty());
        EXPECT_EQ(s.drive.order.back(), "arrive");
        EXPECT_EQ(std::count(s.drive.order.begin(), s.drive.order.end(), "arrive"), 1);

        // A file for each line neither dropped nor cut, none for the others,
        // no other.
        std::set<std::string> expectedFiles;
        for (size_t n = 1; n <= s.drive.prompts.size(); ++n) {
            if (s.dropped.count(static_cast<int>(n)) == 0 && s.cut.count(static_cast<int>(n)) == 0)
                expectedFiles.insert(SpokenName(n));
        }
        for (const std::set<int> *lines : {&s.dropped, &s.cut}) {
            for (int n : *lines) EXPECT_TRUE(n >= 1 && static_cast<size_t>(n) <= s.drive.prompts.size()) << n;
        }
        // The first turn is heard: a line kept as a file names it, before
        // any later turn is named on its own.
        ASSERT_FALSE(s.drive.maneuvers.empty());
        const std::string firstTurn = TurnWords(s.drive.maneuvers[0]);
        ASSERT_FALSE(firstTurn.empty()) << s.drive.maneuvers[0].text;
        bool firstTurnHeard = false;
        for (size_t n = 1; n <= s.drive.prompts.size() && !firstTurnHeard; ++n) {
            firstTurnHeard = expectedFiles.count(SpokenName(n)) == 1 &&
                             s.drive.prompts[n - 1].text.find(firstTurn) != std::string::npos;
        }
        EXPECT_TRUE(firstTurnHeard) << firstTurn << "\n" << s.drive.run.out << s.drive.run.err;
        std::set<std::string> present;
        for (const auto &[file, bytes] : s.files) present.insert(file);
        EXPECT_EQ(present, expectedFiles);

        double previousEnd = -1;
        for (size_t n = 1; n <= s.drive.prompts.size(); ++n) {
            const auto file = s.files.find(SpokenName(n));
            if (file == s.files.end()) continue;
            SCOPED_TRACE(file->first + " " + s.drive.prompts[n - 1].text);
            const std::string &b = file->second;
            ASSERT_GE(b.size(), 44u);
            EXPECT_EQ(b.substr(0, 4), "RIFF");
            EXPECT_EQ(wave::le32(b, 4), b.size() - 8);
            EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
            EXPECT_EQ(wave::le32(b, 16), 16u);
            EXPECT_EQ(wave::le16(b, 20), 1u);
            EXPECT_EQ(wave::le16(b, 22), 1u);
            EXPECT_EQ(wave::le32(b, 24), static_cast<uint32_t>(kSpeakRate));
            EXPECT_EQ(wave::le32(b, 28), static_cast<uint32_t>(kSpeakRate * 2));
            EXPECT_EQ(wave::le16(b, 32), 2u);
            EXPECT_EQ(wave::le16(b, 34), 16u);
            EXPECT_EQ(b.substr(36, 4), "data");
            EXPECT_EQ(wave::le32(b, 40), b.size() - 44);
            // Speech from the data set's voice: between 80 and 800 ms a
            // spoken syllable, mostly above -40 dBFS in 20 ms windows, never
            // at full scale.
            const size_t samples = (b.size() - 44) / 2;
            const size_t syllables = wave::spokenSyllables(s.drive.prompts[n - 1].text);
            ASSERT_GT(syllables, 0u);
            const double perSyllable = static_cast<double>(samples) / kSpeakRate / static_cast<double>(syllables);
            EXPECT_GE(perSyllable, 0.08);
            EXPECT_LE(perSyllable, 0.8);
            const wave::Loudness level = wave::loudness(b);
            EXPECT_GE(level.loud * 2, level.windows);
            EXPECT_LT(level.peak, 32760);
            // Prompts play one after the other: a kept prompt starts once
            // the one before has played (lines carry tenths of seconds),
            // unless that one was cut for it.
            const double t = s.drive.prompts[n - 1].t;
            if (s.cut.count(static_cast<int>(n) - 1) == 0) {
                EXPECT_GE(t, previousEnd - 0.1);
            }
            previousEnd = t + static_cast<double>(b.size() - 44) / (kSpeakRate * 2);
        }

        // The same drive again: the same lines and the same bytes.
        if (std::string(name) == names[0]) {
            const SpokenDrive again = RunSpokenDrive(*pair, dir.path(), dir.path() / (std::string(name) + "-again"));
            EXPECT_EQ(again.drive.run.out, s.drive.run.out);
            EXPECT_EQ(again.dropped, s.dropped);
            EXPECT_TRUE(again.files == s.files);
        }
    }
}

}  // namespace
