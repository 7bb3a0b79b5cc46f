// Where routes start, pass their vias and end, read against the sample
// city's source roads with this test's own geometry (source_roads.h), not
// against the engine's binding: random points up to 15 m beside the drivable
// roads, each projected onto its nearest drivable road.
//
// - 60 pairs: where the destination's nearest road can be reached from the
//   start's, navi-route plans a route that starts and ends within 5 m of the
//   two projections; where it cannot, no route and the end named.
// - 30 via plans: the route passes within 5 m of the via's projection, and
//   does not turn back there when the via lies on a two-way through road.
// - A destination no road near it can be reached, a start no road near it
//   leads away from, a point in the sea: navi-route and navi-drive exit 1
//   naming the end.
// - The app's path: navi-drive binds and plans through the engine's journey;
//   its turns lie on navi-route's line (within 5 m) and its destination
//   maneuver at the destination asked for.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/route/source_roads.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
namespace rt = navi::routetest;

constexpr uint32_t kSeed = 20261217;
constexpr int kPairs = 60;
constexpr int kViaPlans = 30;
constexpr int kDrives = 5;
constexpr double kBeside = 15.0;       // metres a point lies off its road at most
constexpr double kWithin = 5.0;        // metres a route end or pass may lie off the projection
constexpr double kMinApart = 500.0;    // metres between the ends of a pair
constexpr double kTurnBack = 150.0;    // degrees of heading change that make a U-turn
constexpr double kAround = 15.0;       // metres of line before and after a via measured for it
constexpr tagGRECT kCity = {11860000, 57750000, 11975000, 57648000};

using Outcome = navi::testsupport::ToolOutcome;

std::string Degrees(double units)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", units / 1e6);
    return text;
}

std::string LonLat(const rt::Pt &p) { return Degrees(p.x) + "," + Degrees(p.y); }

class RouteEnds : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        roads_ = new rt::SourceRoads();
        if (!roads_->load(NAVI_SOURCE_ROADS, &error_)) return;
    }
    static void TearDownTestSuite()
    {
        delete roads_;
        roads_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(error_.empty()) << error_;
        if (!fs::exists(fs::path(NAVI_DATA_SET) / "data")) GTEST_SKIP() << "no sample city in this build tree";
        dir_ = fs::temp_directory_path() / ("navi-route-ends-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }

    Outcome run(const std::string &exe, const std::vector<std::string> &args)
    {
        return navi::testsupport::RunTool(exe, args, dir_);
    }

    // navi-route's line between the points (start, vias, destination);
    // empty when it planned none (why: its message).
    std::vector<rt::Pt> route(const std::vector<rt::Pt> &points, std::string *why)
    {
        const fs::path json = dir_ / "route.geojson";
        std::error_code ignored;
        fs::remove(json, ignored);
        std::vector<std::string> args = {"--data", NAVI_DATA_SET, "--from", LonLat(points.front()), "--to",
                                         LonLat(points.back()), "--geojson", json.string()};
        for (size_t i = 1; i + 1 < points.size(); ++i) args.insert(args.end(), {"--via", LonLat(points[i])});
        const Outcome r = run(NAVI_ROUTE_EXE, args);
        std::vector<rt::Pt> line;
        *why = r.err;
        if (r.exit != 0) {
            EXPECT_EQ(r.exit, 1) << r.err;
            return line;
        }
        std::ifstream in(json);
        const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (doc.is_discarded()) return line;
        for (const auto &c : doc["geometry"]["coordinates"]) {
            line.push_back({c[0].get<double>() * 1e6, c[1].get<double>() * 1e6});
        }
        return line;
    }

    // Random points with their projections (not ambiguous, inside the city).
    rt::Pt draw(std::mt19937 &rng, rt::Projection *p)
    {
        for (;;) {
            const rt::Pt at = roads_->randomPoint(rng, kCity, kBeside);
            *p = roads_->nearest(at);
            if (p->found && !p->ambiguous) return at;
        }
    }

    static rt::SourceRoads *roads_;
    static std::string error_;
    fs::path dir_;
};

rt::SourceRoads *RouteEnds::roads_ = nullptr;
std::string RouteEnds::error_;

// Metres from p to the line, and the index of the nearest segment.
double ToLine(const rt::Pt &p, const std::vector<rt::Pt> &line, size_t *segment = nullptr)
{
    double best = 1e18;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double m = rt::metresToSegment(p, line[i], line[i + 1], nullptr);
        if (m < best) {
            best = m;
            if (segment != nullptr) *segment = i;
        }
    }
    return line.size() == 1 ? rt::metresBetween(p, line[0]) : best;
}

// The heading (degrees) from a to b.
double Heading(const rt::Pt &a, const rt::Pt &b)
{
    const double kx = std::cos(a.y * 1e-6 * M_PI / 180.0);
    return std::atan2((b.x - a.x) * kx, b.y - a.y) * 180.0 / M_PI;
}

// The point `metres` from line[i] going back (step -1) or on (+1).
rt::Pt Walk(const std::vector<rt::Pt> &line, size_t i, int step, double metres)
{
    double done = 0;
    size_t at = i;
    while (true) {
        const long next = static_cast<long>(at) + step;
        if (next < 0 || next >= static_cast<long>(line.size())) return line[at];
        done += rt::metresBetween(line[at], line[static_cast<size_t>(next)]);
        at = static_cast<size_t>(next);
        if (done >= metres) return line[at];
    }
}

TEST_F(RouteEnds, RoutesStartAndEndOnTheRoadsThePointsLieOn)
{
    std::mt19937 rng(kSeed);
    int checked = 0;
    int unreachable = 0;
    for (int i = 0; i < kPairs; ++i) {
        rt::Projection from;
        rt::Projection to;
        rt::Pt a, b;
        do {
            a = draw(rng, &from);
            b = draw(rng, &to);
        } while (rt::metresBetween(a, b) < kMinApart);
        SCOPED_TRACE("pair " + std::to_string(i) + ": --from " + LonLat(a) + " --to " + LonLat(b));
        std::string why;
        const std::vector<rt::Pt> line = route({a, b}, &why);
        if (!roads_->reachable(from, to)) {
            ++unreachable;
            // No route between these roads: either a fall-back road or the
            // end that leads nowhere named.
            if (line.empty()) {
                EXPECT_TRUE(why.find("the start cannot be left") != std::string::npos ||
                            why.find("the destination cannot be reached") != std::string::npos)
                    << why;
            }
            continue;
        }
        ASSERT_GE(line.size(), 2u) << why;
        EXPECT_LE(rt::metresBetween(line.front(), from.at), kWithin);
        EXPECT_LE(rt::metresBetween(line.back(), to.at), kWithin);
        ++checked;
    }
    std::printf("%d pairs checked, %d between roads that do not connect\n", checked, unreachable);
    EXPECT_GE(checked, kPairs * 3 / 4);
}

TEST_F(RouteEnds, ViasArePassedOnTheirRoadsWithoutTurningBack)
{
    std::mt19937 rng(kSeed + 1);
    int checked = 0;
    int through = 0;
    for (int i = 0; i < kViaPlans; ++i) {
        rt::Projection pf, pv, pt;
        const rt::Pt a = draw(rng, &pf);
        const rt::Pt v = draw(rng, &pv);
        const rt::Pt b = draw(rng, &pt);
        if (!roads_->reachable(pf, pv) || !roads_->reachable(pv, pt)) continue;
        SCOPED_TRACE("plan " + std::to_string(i) + ": --from " + LonLat(a) + " --via " + LonLat(v) + " --to " +
                     LonLat(b));
        std::string why;
        const std::vector<rt::Pt> line = route({a, v, b}, &why);
        ASSERT_GE(line.size(), 2u) << why;
        ++checked;
        size_t seg = 0;
        EXPECT_LE(ToLine(pv.at, line, &seg), kWithin);
        EXPECT_LE(rt::metresBetween(line.back(), pt.at), kWithin);
        if (!roads_->throughTwoWay(pv)) continue;
        ++through;
        // The line's point at the via, its heading coming in and going out.
        const size_t at = rt::metresBetween(line[seg], pv.at) <= rt::metresBetween(line[seg + 1], pv.at) ? seg : seg + 1;
        const rt::Pt before = Walk(line, at, -1, kAround);
        const rt::Pt after = Walk(line, at, +1, kAround);
        if (rt::metresBetween(before, line[at]) < 1.0 || rt::metresBetween(after, line[at]) < 1.0) continue;
        double turn = std::fabs(Heading(before, line[at]) - Heading(line[at], after));
        if (turn > 180.0) turn = 360.0 - turn;
        EXPECT_LT(turn, kTurnBack) << "the route turns back at the via";
    }
    std::printf("%d via plans checked, %d vias on two-way through roads\n", checked, through);
    EXPECT_GE(checked, kViaPlans / 2);
}

// The maneuver lines of a drive: their points in millionths of a degree.
std::vector<rt::Pt> Maneuvers(const std::string &out)
{
    std::vector<rt::Pt> points;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int n = 0;
        double lon = 0, lat = 0;
        if (std::sscanf(line.c_str(), "maneuver %d %lf %lf", &n, &lon, &lat) == 3) points.push_back({lon * 1e6, lat * 1e6});
    }
    return points;
}

TEST_F(RouteEnds, TheAppsJourneyDrivesNaviRoutesRoute)
{
    std::mt19937 rng(kSeed + 2);
    int drives = 0;
    for (int i = 0; i < 50 && drives < kDrives; ++i) {
        rt::Projection from, to;
        const rt::Pt a = draw(rng, &from);
        const rt::Pt b = draw(rng, &to);
        const double apart = rt::metresBetween(a, b);
        if (apart < kMinApart || apart > 4000 || !roads_->reachable(from, to)) continue;
        SCOPED_TRACE("--from " + LonLat(a) + " --to " + LonLat(b));
        std::string why;
        const std::vector<rt::Pt> line = route({a, b}, &why);
        ASSERT_GE(line.size(), 2u) << why;
        const Outcome drive = run(NAVI_DRIVE_EXE, {"--data", NAVI_DATA_SET, "--from", LonLat(a), "--to", LonLat(b),
                                                  "--speed", "300"});
        ASSERT_EQ(drive.exit, 0) << drive.err;
        const std::vector<rt::Pt> turns = Maneuvers(drive.out);
        ASSERT_FALSE(turns.empty()) << drive.out.substr(0, 400);
        // Every turn on navi-route's line; the destination's maneuver stands
        // at the place asked for (the user's point, off the road by up to
        // 15 m here), the route's end at its projection.
        for (size_t k = 0; k + 1 < turns.size(); ++k) {
            EXPECT_LE(ToLine(turns[k], line), kWithin) << "maneuver " << k + 1 << " off navi-route's line";
        }
        EXPECT_LE(rt::metresBetween(turns.back(), b), 1.0) << "the destination maneuver is not at the destination";
        EXPECT_LE(rt::metresBetween(line.back(), to.at), kWithin) << "navi-route ends elsewhere";
        ++drives;
    }
    EXPECT_EQ(drives, kDrives);
}

TEST_F(RouteEnds, BothToolsNameTheEndThatLeadsNowhere)
{
    // A point whose every road within its nearest + 25 m cannot be reached
    // from a start on the main network (a part no road joins, a one-way road
    // cut at the edge), and a start that reaches most of the city.
    std::mt19937 rng(kSeed + 3);
    rt::Projection mainland;
    const rt::Pt home = draw(rng, &mainland);
    rt::Pt cut{};
    bool found = false;
    for (int tries = 0; tries < 4000 && !found; ++tries) {
        rt::Projection p;
        const rt::Pt at = draw(rng, &p);
        if (rt::metresBetween(at, home) < kMinApart) continue;
        bool none = true;
        bool out = true;
        for (const rt::Projection &q : roads_->near(at, p.metres + 25.0)) {
            none = none && !roads_->reachable(mainland, q);
            out = out && !roads_->reachable(q, mainland);
        }
        found = none && out;
        cut = at;
    }
    if (!found) GTEST_SKIP() << "no road of this city is cut off";
    struct Case {
        std::vector<std::string> ends;
        std::string why;
    };
    const Case cases[] = {
        {{"--from", LonLat(home), "--to", LonLat(cut)}, "no route: the destination cannot be reached"},
        {{"--from", LonLat(cut), "--to", LonLat(home)}, "no route: the start cannot be left"},
        {{"--from", LonLat(home), "--to", "11.5000000,57.7000000"}, "no route: no road within 2500 m (--to)"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--data", NAVI_DATA_SET};
        args.insert(args.end(), c.ends.begin(), c.ends.end());
        for (const char *exe : {NAVI_ROUTE_EXE, NAVI_DRIVE_EXE}) {
            const Outcome r = run(exe, args);
            EXPECT_EQ(r.exit, 1) << exe << " " << c.ends[1] << " " << c.ends[3] << "\n" << r.err;
            EXPECT_NE(r.err.find(c.why), std::string::npos) << exe << "\n" << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
}

}  // namespace
