// navi-route: plans a route on a data set and prints what it measures.
//
//   navi-route --data DIR --from LON,LAT --to LON,LAT [--via LON,LAT]...
//              [--rule N] [--avoid-area W,S,E,N]... [--geojson OUT]
//
// DIR is the map database folder (overall/ and the region folders) or a data
// set that holds it as data/ (as navi-render, navi-drive and the other tools
// take it, build/<preset>/navi-data); the city's route network file is read
// from <region>/<city>/route/route.dat. Each point binds as the engine's
// journey binding binds it (its nearest drivable link, and links no more
// than 20 m farther as fall-backs, within 2,500 m); up to five via
// points are passed in the order given; rule 0-4 (default 0); each
// --avoid-area avoids, for this plan, every road a car may drive whose line
// crosses the rectangle (degrees: west, south, east, north).
// Prints
//   avoided-roads-used
// when the route takes a road of an avoid rectangle (the planner prices an
// avoided road like some 50 km of road, so it takes one where there is no
// other way, and reports a violation priced on the path; the command asks it
// to avoid nothing else), then one line:
//   route <length m> <time s> <links> <ms planning>
// the length in whole metres from the start's projection on its road to the
// destination's, the time as the sum of each link's travelled length over
// its speed (whole seconds), the level-0 links of the path (connectors
// between meshes not counted) and the wall time of the plan call alone
// (the data already open). --geojson writes the path as a GeoJSON Feature
// with a LineString in travel order (WGS-84, 7 decimals): the shape points
// of the guide route's roads, which start and end at the projections.
//
// Exit 0; 2 with the usage for a bad argument; 1 with a message when the
// data does not open, a point binds to no road or no route is found (the
// planner's result named: no path, too close, too far, aborted).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/navi-route/routebind.h"

namespace rb = navi::routebind;

namespace {

constexpr int kBadArgument = 2;
constexpr int kFailed = 1;
constexpr size_t kMaxVias = 5;
constexpr long kMaxRule = 4;
constexpr double kUnitsPerDegree = 1e6;
// A guide route's flag: the plan violated what it was asked to avoid.
constexpr int32_t kViolationFlag = 1;

const char kUsage[] =
    "usage: navi-route --data DIR --from LON,LAT --to LON,LAT [--via LON,LAT]... [--rule N]\n"
    "                  [--avoid-area W,S,E,N]... [--geojson OUT]\n"
    "  up to 5 --via points in travel order; --rule 0-4 (default 0)\n";

struct Options {
    std::string data;
    std::string geojson;
    tagGPOINT from{};
    tagGPOINT to{};
    bool haveFrom = false;
    bool haveTo = false;
    std::vector<tagGPOINT> vias;
    long rule = 0;
    std::vector<tagGRECT> avoid;
};

[[noreturn]] void BadArgument(const std::string &why)
{
    std::fprintf(stderr, "navi-route: %s\n%s", why.c_str(), kUsage);
    std::exit(kBadArgument);
}

[[noreturn]] void Fail(const std::string &why)
{
    std::fprintf(stderr, "navi-route: %s\n", why.c_str());
    std::exit(kFailed);
}

bool Real(std::string_view s, double *out)
{
    const std::string text(s);
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    *out = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(*out);
}

// Comma-separated reals, exactly n of them.
bool Reals(std::string_view s, size_t n, double *out)
{
    for (size_t i = 0; i < n; ++i) {
        const size_t at = s.find(',');
        const bool last = i + 1 == n;
        if (last != (at == std::string_view::npos)) {
            return false;
        }
        if (!Real(s.substr(0, at), &out[i])) {
            return false;
        }
        s = last ? std::string_view() : s.substr(at + 1);
    }
    return true;
}

// The map database's overall file, in its folder; a data set holds the
// map database as its data/ subfolder (the layout navi-config and citybuild
// write, which tools/framewriter checks).
constexpr const char *kOverallFile = "overall/global.dat";
constexpr const char *kDataSetMapFolder = "data";

// The map database folder of --data: the folder itself when it holds the
// overall file; its data/ subfolder when that does (a data set); else the
// folder, for the city's open to name what is missing.
std::string MapFolder(const std::string &dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(dir) / kOverallFile, ec)) return dir;
    const fs::path inSet = fs::path(dir) / kDataSetMapFolder;
    if (fs::is_regular_file(inSet / kOverallFile, ec)) return inSet.string();
    return dir;
}

int32_t Units(double degrees) { return static_cast<int32_t>(std::lround(degrees * kUnitsPerDegree)); }

bool InRange(double lon, double lat) { return std::fabs(lon) <= 180.0 && std::fabs(lat) <= 90.0; }

tagGPOINT Point(const std::string &option, std::string_view v)
{
    double ll[2];
    if (!Reals(v, 2, ll)) {
        BadArgument("malformed " + option + " " + std::string(v) + " (LON,LAT in degrees)");
    }
    if (!InRange(ll[0], ll[1])) {
        BadArgument(option + " " + std::string(v) + " outside -180..180, -90..90");
    }
    return {Units(ll[0]), Units(ll[1]), 0};
}

Options Parse(int argc, char **argv)
{
    Options o;
    bool haveData = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool known = a == "--data" || a == "--from" || a == "--to" || a == "--via" || a == "--rule" ||
                           a == "--avoid-area" || a == "--geojson";
        if (!known) {
            BadArgument("unknown option " + a);
        }
        if (i + 1 >= argc) {
            BadArgument("missing value after " + a);
        }
        const std::string_view v = argv[++i];
        if (a == "--data") {
            o.data = v;
            haveData = !o.data.empty();
        } else if (a == "--geojson") {
            o.geojson = v;
            if (o.geojson.empty()) BadArgument("empty --geojson");
        } else if (a == "--from") {
            o.from = Point(a, v);
            o.haveFrom = true;
        } else if (a == "--to") {
            o.to = Point(a, v);
            o.haveTo = true;
        } else if (a == "--via") {
            if (o.vias.size() == kMaxVias) {
                BadArgument("more than 5 --via points");
            }
            o.vias.push_back(Point(a, v));
        } else if (a == "--rule") {
            const std::string text(v);
            char *end = nullptr;
            errno = 0;
            o.rule = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || errno != 0 || end != text.c_str() + text.size() || o.rule < 0 || o.rule > kMaxRule) {
                BadArgument("--rule " + text + " is not one of 0-4");
            }
        } else {  // --avoid-area
            double r[4];
            if (!Reals(v, 4, r)) {
                BadArgument("malformed --avoid-area " + std::string(v) + " (W,S,E,N in degrees)");
            }
            if (!InRange(r[0], r[1]) || !InRange(r[2], r[3]) || r[0] > r[2] || r[1] > r[3]) {
                BadArgument("--avoid-area " + std::string(v) + " is not a rectangle west,south,east,north");
            }
            o.avoid.push_back({Units(r[0]), Units(r[3]), Units(r[2]), Units(r[1])});
        }
    }
    if (!haveData || !o.haveFrom || !o.haveTo) {
        BadArgument("--data DIR, --from LON,LAT and --to LON,LAT are required");
    }
    return o;
}

std::string Coordinate(int32_t units)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", units / kUnitsPerDegree);
    return text;
}

bool WriteGeoJson(const std::string &path, const rb::Figures &f, int32_t rule, std::string *error)
{
    std::string json = "{\"type\":\"Feature\",\"properties\":{\"length_m\":" + std::to_string(f.lengthM) +
                       ",\"time_s\":" + std::to_string(std::llround(f.timeS)) +
                       ",\"links\":" + std::to_string(f.links) + ",\"rule\":" + std::to_string(rule) +
                       "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    for (size_t i = 0; i < f.line.size(); ++i) {
        json += (i ? ",[" : "[") + Coordinate(f.line[i].x) + "," + Coordinate(f.line[i].y) + "]";
    }
    json += "]}}\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out) {
        *error = path + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    const Options o = Parse(argc, argv);
    rb::City city;
    std::string error;
    if (!city.open(MapFolder(o.data), &error)) {
        Fail(error);
    }
    // The journey points in order, each bound.
    std::vector<rb::PlanPoint> points;
    std::vector<std::string> names;
    points.push_back({o.from, {}});
    names.push_back("--from");
    for (size_t i = 0; i < o.vias.size(); ++i) {
        points.push_back({o.vias[i], {}});
        names.push_back("--via " + std::to_string(i + 1));
    }
    points.push_back({o.to, {}});
    names.push_back("--to");
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].candidates = city.bind(points[i].at.x, points[i].at.y);
        if (points[i].candidates.empty()) {
            Fail("no route: no road within 2500 m (" + names[i] + ")");
        }
    }
    std::vector<tagGVAEOBJECTID> avoid;
    for (const tagGRECT &r : o.avoid) {
        for (const rb::Road &road : city.roadsIn(r)) avoid.push_back(road.link);
    }
    rb::Planner planner(city);
    if (!planner.ok()) {
        Fail("the route planner does not start");
    }
    rb::Plan plan;
    const int32_t code = planner.plan(points, static_cast<int32_t>(o.rule), avoid, &plan);
    if (code <= 0 || plan.path.empty()) {
        Fail(std::string("no route: ") + rb::resultName(code) + " (result " + std::to_string(code) + ")");
    }
    // The candidates the path starts and ends on.
    const rb::Candidate *start = nullptr;
    const rb::Candidate *end = nullptr;
    auto same = [](const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b) {
        return a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID && a.u16AdareaID == b.u16AdareaID;
    };
    for (const rb::Candidate &c : points.front().candidates) {
        if (start == nullptr && same(c.link, plan.path.front().link)) start = &c;
    }
    for (const rb::Candidate &c : points.back().candidates) {
        if (end == nullptr && same(c.link, plan.path.back().link)) end = &c;
    }
    if (start == nullptr || end == nullptr) {
        Fail("the route does not start or end on a bound link");
    }
    rb::Figures figures;
    if (!rb::measure(city, plan.path, *start, *end, false, &figures, &error)) {
        Fail(error);
    }
    if (plan.route == nullptr) {
        Fail("no route: no guide route built");
    }
    // The line is the guide route's: its roads' shape points, cut at the
    // projections of the start and the destination.
    figures.line = rb::guideLine(*plan.route);
    if (!o.geojson.empty() && !WriteGeoJson(o.geojson, figures, static_cast<int32_t>(o.rule), &error)) {
        Fail(error);
    }
    // The guide route's flags: bit 0 when the plan priced a violation on its
    // path, which under this command's request (no avoided kinds, tolls or
    // expressways) is an avoided road taken.
    if ((plan.route->nFlags & kViolationFlag) != 0) std::printf("avoided-roads-used\n");
    std::printf("route %lld %lld %d %.1f\n", static_cast<long long>(figures.lengthM),
                static_cast<long long>(std::llround(figures.timeS)), figures.links, plan.ms);
    return 0;
}
