// navi-route on the sample city (the build tree's navi-data/data): the
// printed line, the GeoJSON line against the bound projections and its own
// length, via points in order, an avoided rectangle, a disconnected part and
// bad arguments. The tool runs as a process; the points and their
// projections come from the same binding, started in this process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/route/avoid.h"
#include "tools/navi-route/routebind.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
namespace rb = navi::routebind;

constexpr uint32_t kSeed = 4711;
constexpr double kEarthRadius = 6371008.8;

using Outcome = navi::testsupport::ToolOutcome;

std::string Degrees(int32_t units)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", units / 1e6);
    return text;
}

std::string LonLat(const tagGPOINT &p) { return Degrees(p.x) + "," + Degrees(p.y); }

// Great-circle metres between two points given in degrees.
double Metres(double lon1, double lat1, double lon2, double lat2)
{
    const double k = M_PI / 180.0;
    const double dlat = (lat2 - lat1) * k;
    const double dlon = (lon2 - lon1) * k;
    const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(lat1 * k) * std::cos(lat2 * k) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

struct LonLatD {
    double lon;
    double lat;
};

LonLatD Of(const tagGPOINT &p) { return {p.x / 1e6, p.y / 1e6}; }

double Metres(const LonLatD &a, const LonLatD &b) { return Metres(a.lon, a.lat, b.lon, b.lat); }

// Metres from p to the segment a-b (planar around p).
double ToSegment(const LonLatD &p, const LonLatD &a, const LonLatD &b)
{
    const double kx = std::cos(p.lat * M_PI / 180.0) * kEarthRadius * M_PI / 180.0;
    const double ky = kEarthRadius * M_PI / 180.0;
    const double ax = (a.lon - p.lon) * kx, ay = (a.lat - p.lat) * ky;
    const double bx = (b.lon - p.lon) * kx, by = (b.lat - p.lat) * ky;
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(ax + t * dx, ay + t * dy);
}

class NaviRouteTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        city_ = new rb::City();
        std::string error;
        if (!city_->open(NAVI_CITY_DATA, &error)) {
            skip_ = "no sample city with a route network: " + error;
            return;
        }
        pairs_ = rb::randomPairs(*city_, rb::kSampleCity, 12, kSeed, 500);
    }
    static void TearDownTestSuite()
    {
        delete city_;
        city_ = nullptr;
    }
    void SetUp() override
    {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_EQ(pairs_.size(), 12u);
        dir_ = fs::temp_directory_path() / ("navi-route-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }

    Outcome run(const std::vector<std::string> &args)
    {
        return navi::testsupport::RunTool(NAVI_ROUTE_EXE, args, dir_);
    }

    std::vector<std::string> routeArgs(const tagGPOINT &from, const tagGPOINT &to)
    {
        return {"--data", NAVI_CITY_DATA, "--from", LonLat(from), "--to", LonLat(to)};
    }

    // The line of a GeoJSON file written by the tool (checked for shape).
    std::vector<LonLatD> readLine(const fs::path &file, std::string *raw)
    {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        *raw = s.str();
        std::vector<LonLatD> line;
        const nlohmann::json doc = nlohmann::json::parse(*raw, nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << *raw;
        if (doc.is_discarded()) return line;
        EXPECT_EQ(doc.value("type", ""), "Feature");
        const auto &g = doc["geometry"];
        EXPECT_EQ(g.value("type", ""), "LineString");
        for (const auto &c : g["coordinates"]) {
            EXPECT_EQ(c.size(), 2u);
            line.push_back({c[0].get<double>(), c[1].get<double>()});
        }
        return line;
    }

    static rb::City *city_;
    static std::vector<rb::PointPair> pairs_;
    static std::string skip_;
    fs::path dir_;
};

rb::City *NaviRouteTest::city_ = nullptr;
std::vector<rb::PointPair> NaviRouteTest::pairs_;
std::string NaviRouteTest::skip_;

double LineLength(const std::vector<LonLatD> &line)
{
    double sum = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) sum += Metres(line[i], line[i + 1]);
    return sum;
}

// First segment from 'from' on that passes within 'within' metres of one of
// the candidates' projections; -1 when none.
int FirstPass(const std::vector<LonLatD> &line, const std::vector<rb::Candidate> &cands, int from, double within)
{
    for (int i = std::max(from, 0); i + 1 < static_cast<int>(line.size()); ++i) {
        for (const rb::Candidate &c : cands) {
            if (ToSegment(Of(c.nearest), line[i], line[i + 1]) <= within) return i;
        }
    }
    return -1;
}

// The printed line "route <length> <time> <links> <ms>" (whole numbers, the
// milliseconds with one decimal); false when the line is not of that form.
struct RouteLine {
    double length = 0;
    double seconds = 0;
    int links = 0;
};

bool ParseLine(const std::string &text, RouteLine *out)
{
    long long length = 0, seconds = 0;
    int links = 0, used = 0;
    double ms = 0;
    if (std::sscanf(text.c_str(), "route %lld %lld %d %lf%n", &length, &seconds, &links, &ms, &used) != 4) {
        return false;
    }
    const std::string rest = text.substr(static_cast<size_t>(used));
    const size_t dot = text.rfind('.');
    if (rest != "\n" || dot == std::string::npos || dot + 3 != text.size() || length < 0 || seconds < 0 || ms < 0) {
        return false;
    }
    *out = {static_cast<double>(length), static_cast<double>(seconds), links};
    return true;
}

// Every number of the coordinates array has exactly 7 decimals.
bool SevenDecimals(const std::string &raw)
{
    size_t at = raw.find("\"coordinates\"");
    if (at == std::string::npos) return false;
    int numbers = 0;
    while (at < raw.size()) {
        const char c = raw[at];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            size_t end = at;
            while (end < raw.size() && (std::isdigit(static_cast<unsigned char>(raw[end])) || raw[end] == '-' ||
                                        raw[end] == '.')) {
                ++end;
            }
            const std::string number = raw.substr(at, end - at);
            const size_t dot = number.find('.');
            if (dot == std::string::npos || number.size() - dot - 1 != 7) return false;
            ++numbers;
            at = end;
        } else {
            ++at;
        }
    }
    return numbers >= 4;
}

// The printed line, the GeoJSON line ending at the bound projections, its
// length against the printed length and 7 decimals per coordinate.
TEST_F(NaviRouteTest, PrintsTheRouteAndWritesItsLine)
{
    int routed = 0;
    for (size_t i = 0; i < 6; ++i) {
        const rb::PointPair &p = pairs_[i];
        const fs::path json = dir_ / ("route" + std::to_string(i) + ".geojson");
        std::vector<std::string> args = routeArgs(p.from.at, p.to.at);
        args.insert(args.end(), {"--geojson", json.string()});
        const Outcome r = run(args);
        if (r.exit != 0) {
            EXPECT_EQ(r.exit, 1) << r.err;
            EXPECT_EQ(r.err.rfind("navi-route: no route: ", 0), 0u) << r.err;
            continue;
        }
        ++routed;
        RouteLine printed;
        ASSERT_TRUE(ParseLine(r.out, &printed)) << r.out;
        const double length = printed.length;
        const double seconds = printed.seconds;
        EXPECT_GT(printed.links, 0);
        std::string raw;
        const std::vector<LonLatD> line = readLine(json, &raw);
        ASSERT_GE(line.size(), 2u);
        EXPECT_TRUE(SevenDecimals(raw)) << raw.substr(0, 300);
        // The route starts and ends on the points' nearest links (within 5 m
        // of the nearest projection: links as near lie at a junction), not on
        // a farther candidate.
        EXPECT_LE(Metres(line.front(), Of(p.from.candidates.front().nearest)), 5.0) << "pair " << i;
        EXPECT_LE(Metres(line.back(), Of(p.to.candidates.front().nearest)), 5.0) << "pair " << i;
        // The line measures what the tool printed (rounding of the link
        // lengths and positions aside), and no route is shorter than the
        // straight line between its projections.
        const double measured = LineLength(line);
        EXPECT_NEAR(measured, length, 3.0 + 0.01 * length) << "pair " << i;
        EXPECT_GE(length + 2.0, Metres(line.front(), line.back()));
        // Between 1 and 150 km/h on average.
        EXPECT_GE(seconds * 150 / 3.6 + 1, length);
        EXPECT_LE(seconds * 1 / 3.6, length + 1);
    }
    EXPECT_GE(routed, 5);
}

// Via points are passed in the order given: swapping two vias swaps the
// order in which the line passes their projections.
TEST_F(NaviRouteTest, PassesViasInOrder)
{
    const rb::PointPair &ends = pairs_[6];
    const rb::PlanPoint &a = pairs_[7].from;
    const rb::PlanPoint &b = pairs_[7].to;
    int checked = 0;
    for (const bool swapped : {false, true}) {
        const rb::PlanPoint &first = swapped ? b : a;
        const rb::PlanPoint &second = swapped ? a : b;
        const fs::path json = dir_ / "vias.geojson";
        std::vector<std::string> args = routeArgs(ends.from.at, ends.to.at);
        args.insert(args.end(), {"--via", LonLat(first.at), "--via", LonLat(second.at), "--geojson", json.string()});
        const Outcome r = run(args);
        if (r.exit != 0) {
            EXPECT_EQ(r.exit, 1) << r.err;
            continue;
        }
        ++checked;
        std::string raw;
        const std::vector<LonLatD> line = readLine(json, &raw);
        const int one = FirstPass(line, {first.candidates.front()}, 0, 5.0);
        ASSERT_GE(one, 0) << "the line misses the first via";
        const int two = FirstPass(line, {second.candidates.front()}, one, 5.0);
        EXPECT_GE(two, one) << "the line does not pass the second via after the first";
        // Going through both vias is no shorter than the direct route.
        const Outcome direct = run(routeArgs(ends.from.at, ends.to.at));
        RouteLine viaLine, directLine;
        if (direct.exit == 0 && ParseLine(r.out, &viaLine) && ParseLine(direct.out, &directLine)) {
            EXPECT_GE(viaLine.length + 2, directLine.length);
        }
    }
    EXPECT_EQ(checked, 2);
}

bool LineMeetsRect(const std::vector<LonLatD> &line, const tagGRECT &r)
{
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const tagGPOINT a{static_cast<int32_t>(std::lround(line[i].lon * 1e6)),
                          static_cast<int32_t>(std::lround(line[i].lat * 1e6)), 0};
        const tagGPOINT b{static_cast<int32_t>(std::lround(line[i + 1].lon * 1e6)),
                          static_cast<int32_t>(std::lround(line[i + 1].lat * 1e6)), 0};
        if (rb::segmentMeetsRect(a, b, r)) return true;
    }
    return false;
}

// A small rectangle around the middle of a route: planned again with the
// rectangle avoided, the route keeps out of it where the city has another way.
TEST_F(NaviRouteTest, AvoidAreaMovesTheRouteOffTheStreet)
{
    int moved = 0;
    int tried = 0;
    for (size_t i = 0; i < pairs_.size() && tried < 5; ++i) {
        const rb::PointPair &p = pairs_[i];
        const fs::path json = dir_ / "plain.geojson";
        std::vector<std::string> args = routeArgs(p.from.at, p.to.at);
        args.insert(args.end(), {"--geojson", json.string()});
        if (run(args).exit != 0) continue;
        std::string raw;
        const std::vector<LonLatD> line = readLine(json, &raw);
        const double half = LineLength(line) / 2;
        double walked = 0;
        LonLatD mid = line.front();
        for (size_t k = 0; k + 1 < line.size(); ++k) {
            const double d = Metres(line[k], line[k + 1]);
            if (walked + d >= half) {
                const double t = d > 0 ? (half - walked) / d : 0;
                mid = {line[k].lon + t * (line[k + 1].lon - line[k].lon),
                       line[k].lat + t * (line[k + 1].lat - line[k].lat)};
                break;
            }
            walked += d;
        }
        if (Metres(mid, line.front()) < 200 || Metres(mid, line.back()) < 200) continue;
        ++tried;
        // About 30 m across.
        const double w = mid.lon - 0.00025, e = mid.lon + 0.00025, s = mid.lat - 0.00013, n = mid.lat + 0.00013;
        const tagGRECT rect{static_cast<int32_t>(std::lround(w * 1e6)), static_cast<int32_t>(std::lround(n * 1e6)),
                            static_cast<int32_t>(std::lround(e * 1e6)), static_cast<int32_t>(std::lround(s * 1e6))};
        ASSERT_TRUE(LineMeetsRect(line, rect));
        char area[128];
        std::snprintf(area, sizeof area, "%.7f,%.7f,%.7f,%.7f", w, s, e, n);
        const fs::path avoided = dir_ / "avoided.geojson";
        args = routeArgs(p.from.at, p.to.at);
        args.insert(args.end(), {"--avoid-area", area, "--geojson", avoided.string()});
        const Outcome r = run(args);
        if (r.exit != 0) {
            EXPECT_EQ(r.exit, 1) << r.err;
            continue;
        }
        moved += LineMeetsRect(readLine(avoided, &raw), rect) ? 0 : 1;
    }
    std::printf("%d routes planned again around an avoided rectangle, %d moved off it\n", tried, moved);
    EXPECT_GE(tried, 3);
    EXPECT_GE(moved, tried - 1) << "routes kept crossing the avoided rectangle";
}

// The output of a run split at its lines: whether "avoided-roads-used" came,
// and the route line after it (which must be the last).
struct Printed {
    bool avoidedUsed = false;
    bool parsed = false;
    RouteLine route;
};

Printed SplitOutput(const std::string &out)
{
    Printed p;
    std::string rest = out;
    const std::string flag = "avoided-roads-used\n";
    if (rest.rfind(flag, 0) == 0) {
        p.avoidedUsed = true;
        rest = rest.substr(flag.size());
    }
    p.parsed = ParseLine(rest, &p.route);
    return p;
}

// A rectangle of half-widths dLon, dLat (degrees) around a point, as the
// tool's --avoid-area text and as map units.
struct Area {
    std::string text;
    tagGRECT rect{};
};

Area AreaAround(const LonLatD &c, double dLon, double dLat)
{
    const double w = c.lon - dLon, e = c.lon + dLon, s = c.lat - dLat, n = c.lat + dLat;
    Area a;
    char text[128];
    std::snprintf(text, sizeof text, "%.7f,%.7f,%.7f,%.7f", w, s, e, n);
    a.text = text;
    a.rect = {static_cast<int32_t>(std::lround(w * 1e6)), static_cast<int32_t>(std::lround(n * 1e6)),
              static_cast<int32_t>(std::lround(e * 1e6)), static_cast<int32_t>(std::lround(s * 1e6))};
    return a;
}

// The point half way along a line.
LonLatD Halfway(const std::vector<LonLatD> &line)
{
    const double half = LineLength(line) / 2;
    double walked = 0;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const double d = Metres(line[k], line[k + 1]);
        if (walked + d >= half) {
            const double t = d > 0 ? (half - walked) / d : 0;
            return {line[k].lon + t * (line[k + 1].lon - line[k].lon),
                    line[k].lat + t * (line[k + 1].lat - line[k].lat)};
        }
        walked += d;
    }
    return line.empty() ? LonLatD{0, 0} : line.back();
}

// "avoided-roads-used" comes exactly when the route takes a road of an
// avoided rectangle, told by the route's own line: a road crosses the
// rectangle where the line does. Per pair: no rectangle; one far from the
// route; one of about 30 m on its middle (most routes find another way);
// one around each end (the route starts or ends inside). The rectangles are
// small enough for the avoid store to take every road in them.
TEST_F(NaviRouteTest, AvoidedRoadsLineWhenTheRouteTakesAnAvoidedRoad)
{
    int planned = 0, said = 0, notSaid = 0;
    for (size_t i = 0; i < 4; ++i) {
        const rb::PointPair &p = pairs_[i];
        const fs::path plain = dir_ / "plain.geojson";
        std::vector<std::string> args = routeArgs(p.from.at, p.to.at);
        args.insert(args.end(), {"--geojson", plain.string()});
        const Outcome base = run(args);
        if (base.exit != 0) continue;
        const Printed basePrinted = SplitOutput(base.out);
        EXPECT_TRUE(basePrinted.parsed) << base.out;
        EXPECT_FALSE(basePrinted.avoidedUsed) << "pair " << i << ": nothing avoided\n" << base.out;
        std::string raw;
        const std::vector<LonLatD> line = readLine(plain, &raw);
        ASSERT_GE(line.size(), 2u);
        // Far away: the other end of the city from the route's middle.
        const LonLatD middle = Halfway(line);
        const LonLatD far = {middle.lon < 11.92 ? 11.965 : 11.875, middle.lat < 57.70 ? 57.735 : 57.665};
        struct Case {
            const char *name;
            std::vector<Area> areas;
        };
        const Case cases[] = {
            {"far from the route", {AreaAround(far, 0.0015, 0.0008)}},
            {"on the middle", {AreaAround(middle, 0.00025, 0.00013)}},
            {"around both ends",
             {AreaAround(Of(p.from.candidates.front().nearest), 0.0015, 0.0008),
              AreaAround(Of(p.to.candidates.front().nearest), 0.0015, 0.0008)}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string("pair ") + std::to_string(i) + ", " + c.name);
            size_t roads = 0;
            for (const Area &a : c.areas) roads += city_->roadsIn(a.rect).size();
            ASSERT_LE(roads, static_cast<size_t>(AVOID_MAX_RECORDS)) << "more roads than the avoid store holds";
            const fs::path json = dir_ / "avoided.geojson";
            args = routeArgs(p.from.at, p.to.at);
            for (const Area &a : c.areas) args.insert(args.end(), {"--avoid-area", a.text});
            args.insert(args.end(), {"--geojson", json.string()});
            const Outcome r = run(args);
            if (r.exit != 0) {
                EXPECT_EQ(r.exit, 1) << r.err;
                EXPECT_TRUE(r.out.empty()) << r.out;
                continue;
            }
            ++planned;
            const Printed printed = SplitOutput(r.out);
            ASSERT_TRUE(printed.parsed) << r.out;
            const std::vector<LonLatD> taken = readLine(json, &raw);
            bool crosses = false;
            for (const Area &a : c.areas) crosses = crosses || LineMeetsRect(taken, a.rect);
            EXPECT_EQ(printed.avoidedUsed, crosses) << r.out;
            (printed.avoidedUsed ? said : notSaid) += 1;
        }
    }
    std::printf("%d plans with avoided rectangles: %d said avoided roads were used, %d did not\n", planned, said,
                notSaid);
    EXPECT_GE(planned, 9);
    EXPECT_GE(said, 2);
    EXPECT_GE(notSaid, 4);
}

// A rectangle over the whole city avoids every road: the plan still finds a
// route, over avoided roads, and says so before the route line.
TEST_F(NaviRouteTest, AvoidingTheWholeCityStillRoutesAndSaysSo)
{
    for (size_t i = 0; i < 3; ++i) {
        const rb::PointPair &p = pairs_[i];
        std::vector<std::string> args = routeArgs(p.from.at, p.to.at);
        args.insert(args.end(), {"--avoid-area", "11.8,57.6,12.1,57.8"});
        const Outcome r = run(args);
        ASSERT_EQ(r.exit, 0) << "pair " << i << ": " << r.err;
        const Printed printed = SplitOutput(r.out);
        EXPECT_TRUE(printed.parsed) << r.out;
        EXPECT_TRUE(printed.avoidedUsed) << "pair " << i << " (" << city_->roadsIn(rb::kSampleCity).size()
                                         << " roads avoided)\n"
                                         << r.out;
        EXPECT_GT(printed.route.links, 0);
    }
}

// --data takes the map database folder or the data set holding it as data/
// (as the other tools take it), with or without a closing slash: the same
// route line and the same GeoJSON bytes. A folder that is neither fails
// naming it.
TEST_F(NaviRouteTest, DataTakesTheMapFolderOrTheDataSet)
{
    std::string mapFolder = NAVI_CITY_DATA;
    while (mapFolder.size() > 1 && mapFolder.back() == '/') mapFolder.pop_back();
    const std::string dataSet = fs::path(mapFolder).parent_path().string();
    ASSERT_TRUE(fs::is_regular_file(fs::path(dataSet) / "data" / "overall" / "global.dat")) << dataSet;
    const std::string forms[] = {mapFolder, mapFolder + "/", dataSet, dataSet + "/"};
    for (size_t i = 0; i < 2; ++i) {
        const rb::PointPair &p = pairs_[i];
        std::string firstLine, firstJson;
        for (const std::string &form : forms) {
            SCOPED_TRACE("pair " + std::to_string(i) + ", --data " + form);
            const fs::path json = dir_ / "form.geojson";
            const Outcome r = run({"--data", form, "--from", LonLat(p.from.at), "--to", LonLat(p.to.at), "--geojson",
                                   json.string()});
            ASSERT_EQ(r.exit, 0) << r.err;
            // The line without the planning time.
            const std::string line = r.out.substr(0, r.out.rfind(' '));
            std::string raw;
            readLine(json, &raw);
            if (firstLine.empty()) {
                firstLine = line;
                firstJson = raw;
                EXPECT_EQ(line.rfind("route ", 0), 0u) << r.out;
                continue;
            }
            EXPECT_EQ(line, firstLine);
            EXPECT_EQ(raw, firstJson);
        }
    }
    const fs::path neither = dir_ / "neither";
    fs::create_directories(neither / "data");
    const Outcome r = run({"--data", neither.string(), "--from", LonLat(pairs_[0].from.at), "--to",
                           LonLat(pairs_[0].to.at)});
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err.rfind("navi-route: " + neither.string(), 0), 0u) << r.err;
}

// Points on a part of the network that no road joins to the rest (every
// candidate of the point on that part): no route, exit 1, the end that leads
// nowhere named.
TEST_F(NaviRouteTest, DisconnectedPartExitsNonZero)
{
    // Parts of the level-0 graph, joined through the links at each node.
    const std::vector<rb::Road> roads = city_->roadsIn(rb::kSampleCity);
    using Key = std::tuple<uint16_t, uint32_t, uint32_t>;
    auto key = [](const tagGVAEOBJECTID &id) { return Key{id.u16AdareaID, id.unMeshID, id.unObjectID}; };
    std::map<Key, int> part;
    std::vector<int> sizes;
    std::map<Key, size_t> roadOf;
    for (size_t i = 0; i < roads.size(); ++i) roadOf[key(roads[i].link)] = i;
    for (const rb::Road &r : roads) {
        if (part.count(key(r.link))) continue;
        const int id = static_cast<int>(sizes.size());
        sizes.push_back(0);
        std::vector<tagGVAEOBJECTID> stack{r.link};
        part[key(r.link)] = id;
        while (!stack.empty()) {
            const tagGVAEOBJECTID l = stack.back();
            stack.pop_back();
            ++sizes[static_cast<size_t>(id)];
            rb::LinkInfo info;
            if (!city_->link(l, &info)) continue;
            for (const tagGVAEOBJECTID &node : {info.startNode, info.endNode}) {
                const tagGVAEOBJECTID *ids = nullptr;
                const uint8_t *values = nullptr;
                const int32_t n = roul_GetRelateLink(city_->routeData(), &node, &ids, &values);
                const std::vector<tagGVAEOBJECTID> next(ids, ids + std::max(n, 0));
                for (tagGVAEOBJECTID x : next) {
                    x.u8LayerID = 0;
                    if (part.emplace(key(x), id).second) stack.push_back(x);
                }
            }
        }
    }
    ASSERT_FALSE(sizes.empty());
    const int main = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    // A point on a small part whose candidates all lie on that part.
    const rb::Road *island = nullptr;
    tagGPOINT at{};
    for (const rb::Road &r : roads) {
        const int id = part[key(r.link)];
        if (id == main) continue;
        const tagGPOINT &a = r.points[0];
        const tagGPOINT &b = r.points[1];
        at = {(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
        const std::vector<rb::Candidate> cands = city_->bind(at.x, at.y);
        bool alone = !cands.empty();
        for (const rb::Candidate &c : cands) alone = alone && part[key(c.link)] == id;
        if (alone) {
            island = &r;
            break;
        }
    }
    if (island == nullptr) GTEST_SKIP() << "the sample city has no separate part to bind to";
    std::printf("%zu parts; the largest %d links, the chosen one %d links\n", sizes.size(),
                sizes[static_cast<size_t>(main)], sizes[static_cast<size_t>(part[key(island->link)])]);
    const tagGPOINT mainland = pairs_[0].from.at;
    ASSERT_EQ(part[key(pairs_[0].from.candidates[0].link)], main);
    for (const bool outward : {true, false}) {
        const Outcome r = outward ? run(routeArgs(at, mainland)) : run(routeArgs(mainland, at));
        EXPECT_EQ(r.exit, 1) << r.out;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(r.err.rfind("navi-route: no route: ", 0), 0u) << r.err;
        // Which end leads nowhere: the start on the part cannot be left, the
        // destination on it cannot be reached.
        const std::string why = outward ? "no route: the start cannot be left" : "no route: the destination cannot be reached";
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
}

// Bad arguments: exit 2 with the usage, nothing on stdout; a point far from
// any road: exit 1.
TEST_F(NaviRouteTest, BadArgumentsExitWithUsage)
{
    const std::string from = LonLat(pairs_[0].from.at);
    const std::string to = LonLat(pairs_[0].to.at);
    const std::string data = NAVI_CITY_DATA;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--data", data, "--from", from},
        {"--data", data, "--to", to},
        {"--from", from, "--to", to},
        {"--data", data, "--from", from, "--to", to, "--rule", "5"},
        {"--data", data, "--from", from, "--to", to, "--rule", "-1"},
        {"--data", data, "--from", from, "--to", to, "--rule", "x"},
        {"--data", data, "--from", "11.9", "--to", to},
        {"--data", data, "--from", "11.9,57.7,3", "--to", to},
        {"--data", data, "--from", "east,north", "--to", to},
        {"--data", data, "--from", "200,57.7", "--to", to},
        {"--data", data, "--from", from, "--to", to, "--avoid-area", "11.9,57.7,11.95"},
        {"--data", data, "--from", from, "--to", to, "--avoid-area", "11.95,57.7,11.9,57.8"},
        {"--data", data, "--from", from, "--to", to, "--via", from, "--via", from, "--via", from, "--via", from,
         "--via", from, "--via", from},
        {"--data", data, "--from", from, "--to", to, "--speed", "1"},
        {"--data", data, "--from", from, "--to", to, "--geojson"},
    };
    for (const auto &args : cases) {
        std::string shown;
        for (const std::string &a : args) shown += a + " ";
        const Outcome r = run(args);
        EXPECT_EQ(r.exit, 2) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
        EXPECT_NE(r.err.find("usage: navi-route"), std::string::npos) << shown << "\n" << r.err;
    }
    const Outcome sea = run({"--data", data, "--from", "0.5,0.5", "--to", to});
    EXPECT_EQ(sea.exit, 1) << sea.err;
    EXPECT_NE(sea.err.find("no route: no road within 2500 m (--from)"), std::string::npos) << sea.err;
    const Outcome nodata = run({"--data", (dir_ / "none").string(), "--from", from, "--to", to});
    EXPECT_EQ(nodata.exit, 1) << nodata.err;
}

}  // namespace
