#include "tools/citybuild/citybuild.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "Engine/frame/base/gstring.h"
#include "tools/mapdb/mapdb_guide_build.h"

namespace navi::citybuild {

namespace {

using mapdb::Point;
using mapdb::Rect;

constexpr double kNorth = 90000000.0;
// Margin around the network in the city and region rectangles (0.01 degree).
constexpr int32_t kMargin = 10000;
// Roads per pack of a mesh.
constexpr size_t kRoadsPerPack = 400;
// Points of one stored road (the count is 16-bit).
constexpr size_t kMaxRoadPoints = 60000;
// Levels of the database; the most detailed is 4.
constexpr int kLevels = 4;
// Highest road class kept at each level (links are kept with their roads).
constexpr uint32_t kLevelTop[kLevels + 1] = {0, 4, 5, 7, 31};
// Line kinds.
constexpr uint32_t kKindRoad = 1;
constexpr uint32_t kKindRoundabout = 2;
constexpr uint32_t kKindLink = 3;
constexpr uint32_t kKindPedestrianArea = 10;
// File type of the guidance data.
constexpr uint32_t kGuideType = 42;

const std::map<std::string, uint32_t> &classTable()
{
    static const std::map<std::string, uint32_t> t = {
        {"motorway", 1},        {"trunk", 2},          {"primary", 3},         {"secondary", 4},
        {"tertiary", 5},        {"unclassified", 6},   {"residential", 7},     {"living_street", 8},
        {"service", 9},         {"pedestrian", 10},    {"track", 11},          {"cycleway", 12},
        {"footway", 13},        {"path", 14},          {"steps", 15},          {"platform", 16},
        {"motorway_link", 17},  {"trunk_link", 18},    {"primary_link", 19},   {"secondary_link", 20},
        {"tertiary_link", 21}};
    return t;
}

// The class a link belongs with (for the level selection).
uint32_t levelClass(uint32_t cls)
{
    switch (cls) {
    case 17: return 1;
    case 18: return 2;
    case 19: return 3;
    case 20: return 4;
    case 21: return 5;
    default: return cls;
    }
}

std::string str(const nlohmann::json &props, const char *key)
{
    auto it = props.find(key);
    if (it == props.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return {};
}

uint32_t number(const std::string &s)
{
    uint32_t v = 0;
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000) v = v * 10 + static_cast<uint32_t>(s[i++] - '0');
    return v;
}

Point toPoint(const nlohmann::json &c)
{
    return {static_cast<int32_t>(std::lround(c.at(0).get<double>() * 1e6)),
            static_cast<int32_t>(std::lround(c.at(1).get<double>() * 1e6))};
}

uint8_t laneByte(const std::string &turn)
{
    uint8_t b = 0;
    size_t start = 0;
    while (start <= turn.size()) {
        const size_t end = std::min(turn.find(';', start), turn.size());
        const std::string t = turn.substr(start, end - start);
        if (t.find("left") != std::string::npos) b |= 1;
        if (t == "through") b |= 2;
        if (t.find("right") != std::string::npos) b |= 4;
        if (t == "reverse") b |= 8;
        start = end + 1;
    }
    return b;
}

std::vector<uint8_t> lanesOf(const std::string &turnLanes, uint32_t count)
{
    std::vector<uint8_t> out;
    if (!turnLanes.empty()) {
        size_t start = 0;
        while (start <= turnLanes.size() && out.size() < 64) {
            const size_t end = std::min(turnLanes.find('|', start), turnLanes.size());
            out.push_back(laneByte(turnLanes.substr(start, end - start)));
            start = end + 1;
        }
    }
    if (out.empty() && count > 0) out.assign(std::min<uint32_t>(count, 64), 0);
    return out;
}

void widen(Rect &r, const Point &p, bool &first)
{
    if (first) {
        r = {p.x, p.y, p.x, p.y};
        first = false;
        return;
    }
    r.left = std::min(r.left, p.x);
    r.right = std::max(r.right, p.x);
    r.top = std::max(r.top, p.y);
    r.bottom = std::min(r.bottom, p.y);
}

// Mesh lines of a level (as the writer and the engine compute them).
int32_t colLine(const mapdb::Grid &g, int level, int64_t c) { return static_cast<int32_t>(c * g.width(level)); }
int32_t rowLine(const mapdb::Grid &g, int level, int64_t r) { return static_cast<int32_t>(kNorth - r * g.height(level)); }

struct Piece {
    uint32_t mesh = 0;
    std::vector<Point> points;
    std::vector<uint8_t> nibbles;
};

// Cuts a polyline at the mesh lines of a level; each piece lies in one mesh.
std::vector<Piece> cut(const mapdb::Grid &g, int level, const std::vector<Point> &pts,
                       const std::set<std::pair<int32_t, int32_t>> &junctions)
{
    std::vector<Piece> out;
    auto nibbleOf = [&](const Point &p) -> uint8_t { return junctions.count({p.x, p.y}) ? 1 : 0; };
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const Point a = pts[i];
        const Point b = pts[i + 1];
        std::vector<double> ts = {0.0, 1.0};
        const double w = g.width(level);
        const double h = g.height(level);
        const int64_t c0 = static_cast<int64_t>(std::min(a.x, b.x) / w);
        const int64_t c1 = static_cast<int64_t>(std::max(a.x, b.x) / w);
        for (int64_t c = c0; c <= c1 + 1; ++c) {
            const int32_t x = colLine(g, level, c);
            if (x > std::min(a.x, b.x) && x < std::max(a.x, b.x)) ts.push_back(static_cast<double>(x - a.x) / (b.x - a.x));
        }
        const int64_t r0 = static_cast<int64_t>((kNorth - std::max(a.y, b.y)) / h);
        const int64_t r1 = static_cast<int64_t>((kNorth - std::min(a.y, b.y)) / h);
        for (int64_t r = r0; r <= r1 + 1; ++r) {
            const int32_t y = rowLine(g, level, r);
            if (y > std::min(a.y, b.y) && y < std::max(a.y, b.y)) ts.push_back(static_cast<double>(y - a.y) / (b.y - a.y));
        }
        std::sort(ts.begin(), ts.end());
        for (size_t k = 0; k + 1 < ts.size(); ++k) {
            if (ts[k + 1] - ts[k] < 1e-12) continue;
            auto at = [&](double t) {
                return Point{static_cast<int32_t>(std::lround(a.x + t * (b.x - a.x))),
                             static_cast<int32_t>(std::lround(a.y + t * (b.y - a.y)))};
            };
            const double tm = (ts[k] + ts[k + 1]) / 2;
            const Point mid{static_cast<int32_t>(a.x + tm * (b.x - a.x)), static_cast<int32_t>(a.y + tm * (b.y - a.y))};
            const uint32_t mesh = g.meshId(level, mid.x, mid.y);
            const Point p0 = k == 0 ? a : at(ts[k]);
            const Point p1 = k + 2 == ts.size() ? b : at(ts[k + 1]);
            const bool cutStart = k != 0;
            const bool cutEnd = k + 2 != ts.size();
            if (out.empty() || out.back().mesh != mesh || out.back().points.size() >= kMaxRoadPoints) {
                out.push_back({mesh, {p0}, {static_cast<uint8_t>(cutStart ? 1 : nibbleOf(p0))}});
            }
            Piece &piece = out.back();
            if (piece.points.back().x != p1.x || piece.points.back().y != p1.y) {
                piece.points.push_back(p1);
                piece.nibbles.push_back(cutEnd ? 1 : nibbleOf(p1));
            }
        }
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const Piece &p) { return p.points.size() < 2; }), out.end());
    return out;
}

double cross(const Point &o, const Point &a, const Point &b)
{
    return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
}

bool inside(const Point &p, const Point &a, const Point &b, const Point &c)
{
    const double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Ear clipping of a simple ring (indexes into the ring); a fan when it fails.
std::vector<std::array<uint16_t, 3>> triangulate(const std::vector<Point> &ring)
{
    std::vector<std::array<uint16_t, 3>> tris;
    const size_t n = ring.size();
    if (n < 3 || n > 60000) return tris;
    double area = 0;
    for (size_t i = 0; i < n; ++i) area += cross({0, 0}, ring[i], ring[(i + 1) % n]);
    std::vector<uint16_t> idx(n);
    for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint16_t>(area > 0 ? i : n - 1 - i);
    size_t guard = 0;
    while (idx.size() > 3 && guard++ < 4 * n * n) {
        bool clipped = false;
        for (size_t i = 0; i < idx.size(); ++i) {
            const uint16_t a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
            if (cross(ring[a], ring[b], ring[c]) <= 0) continue;
            bool ear = true;
            for (uint16_t v : idx) {
                if (v != a && v != b && v != c && inside(ring[v], ring[a], ring[b], ring[c])) {
                    ear = false;
                    break;
                }
            }
            if (!ear) continue;
            tris.push_back({a, b, c});
            idx.erase(idx.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        if (!clipped) break;
    }
    if (idx.size() == 3) {
        tris.push_back({idx[0], idx[1], idx[2]});
    } else {
        tris.clear();
        for (size_t i = 1; i + 1 < n; ++i) tris.push_back({0, static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1)});
    }
    return tris;
}

uint64_t folderBytes(const std::string &dir)
{
    uint64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) total += it->file_size(ec);
    }
    return total;
}

}  // namespace

uint32_t roadClass(const std::string &highway)
{
    auto it = classTable().find(highway);
    return it == classTable().end() ? 0 : it->second;
}

bool isOneWay(const std::string &oneway, const std::string &junction)
{
    if (oneway == "yes" || oneway == "true" || oneway == "1" || oneway == "-1" || oneway == "reverse") return true;
    return junction == "roundabout" && oneway != "no";
}

std::string transliterate(const std::string &utf8)
{
    static const std::map<char32_t, const char *> table = {
        {U'å', "a"}, {U'ä', "a"}, {U'ö', "o"}, {U'Å', "A"}, {U'Ä', "A"}, {U'Ö', "O"}, {U'ø', "o"}, {U'Ø', "O"},
        {U'æ', "ae"}, {U'Æ', "AE"}, {U'ß', "ss"}, {U'ë', "e"}, {U'ï', "i"}, {U'ç', "c"}, {U'ñ', "n"},
        {U'â', "a"}, {U'ô', "o"}, {U'î', "i"}, {U'û', "u"}, {U'ÿ', "y"}, {U'Ü', "U"}, {U'É', "E"}};
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t c = static_cast<uint8_t>(utf8[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > utf8.size()) len = 1;
        char32_t cp = c;
        if (len == 2) cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3F);
        if (len == 3) cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
        if (len == 4) cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) | (utf8[i + 3] & 0x3F);
        const std::string one = utf8.substr(i, len);
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        auto it = table.find(cp);
        if (it != table.end()) {
            out += it->second;
            continue;
        }
        char two[3] = {0, 0, 0};
        if (cp <= 0xFFFF && Gwctomb(two, static_cast<GCHAR>(cp), 2) == 1 && two[1] != 0) {
            out += one;
        } else {
            out += '?';
        }
    }
    return out;
}

bool readGeoJson(const std::string &path, Network &network, std::string *error)
{
    auto fail = [&](const std::string &m) {
        if (error) *error = m;
        return false;
    };
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return fail("cannot read " + path);
    std::string text;
    char buffer[65536];
    int n = 0;
    while ((n = gzread(f, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    const bool bad = n < 0;
    gzclose(f);
    if (bad) return fail("cannot decompress " + path);
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("features") || !doc["features"].is_array()) {
        return fail(path + " is not a GeoJSON feature collection");
    }
    network = Network{};
    bool first = true;
    for (const auto &feature : doc["features"]) {
        if (!feature.is_object() || !feature.contains("geometry") || !feature["geometry"].is_object()) continue;
        const auto &geometry = feature["geometry"];
        const nlohmann::json props = feature.value("properties", nlohmann::json::object());
        if (!props.is_object()) continue;
        const std::string highway = str(props, "highway");
        const uint32_t cls = roadClass(highway);
        if (cls == 0) continue;
        std::string idText = str(props, "@id");
        if (idText.empty() && feature.contains("id") && feature["id"].is_string()) idText = feature["id"].get<std::string>();
        const uint64_t id = idText.empty() ? 0 : std::strtoull(idText.c_str() + idText.find_first_of("0123456789") * (idText.find_first_of("0123456789") != std::string::npos), nullptr, 10);
        const std::string type = geometry.value("type", "");
        const auto &coords = geometry.value("coordinates", nlohmann::json::array());
        try {
            if (type == "LineString" && coords.is_array() && coords.size() >= 2) {
                Road r;
                r.id = id;
                r.name = transliterate(str(props, "name"));
                r.highway = highway;
                r.roadClass = cls;
                const std::string oneway = str(props, "oneway");
                const std::string junction = str(props, "junction");
                r.oneway = isOneWay(oneway, junction);
                r.roundabout = junction == "roundabout";
                r.bridge = !str(props, "bridge").empty() && str(props, "bridge") != "no";
                r.tunnel = !str(props, "tunnel").empty() && str(props, "tunnel") != "no";
                r.maxspeed = number(str(props, "maxspeed"));
                for (const auto &c : coords) {
                    const Point p = toPoint(c);
                    if (r.points.empty() || r.points.back().x != p.x || r.points.back().y != p.y) r.points.push_back(p);
                    widen(network.bounds, p, first);
                }
                if (oneway == "-1" || oneway == "reverse") std::reverse(r.points.begin(), r.points.end());
                const uint32_t lanes = number(str(props, "lanes"));
                const std::string fwd = str(props, "lanes:forward");
                const std::string bwd = str(props, "lanes:backward");
                if (r.oneway) {
                    r.turnLanes = str(props, "turn:lanes");
                    if (r.turnLanes.empty()) r.turnLanes = str(props, "turn:lanes:forward");
                    r.lanesForward = lanesOf(r.turnLanes, lanes);
                } else {
                    const uint32_t f = !fwd.empty() ? number(fwd) : (lanes + 1) / 2;
                    const uint32_t b = !bwd.empty() ? number(bwd) : lanes / 2;
                    r.turnLanes = str(props, "turn:lanes:forward");
                    r.turnLanesBackward = str(props, "turn:lanes:backward");
                    r.lanesForward = lanesOf(r.turnLanes, f);
                    r.lanesBackward = lanesOf(r.turnLanesBackward, b);
                }
                if (r.points.size() >= 2) network.roads.push_back(std::move(r));
            } else if (type == "Polygon" && coords.is_array() && !coords.empty() && coords[0].is_array() &&
                       highway == "pedestrian") {
                PedestrianArea a;
                a.id = id;
                a.name = transliterate(str(props, "name"));
                for (const auto &c : coords[0]) {
                    const Point p = toPoint(c);
                    a.ring.push_back(p);
                    widen(network.bounds, p, first);
                }
                if (a.ring.size() >= 2 && a.ring.front().x == a.ring.back().x && a.ring.front().y == a.ring.back().y) {
                    a.ring.pop_back();
                }
                if (a.ring.size() >= 3) network.areas.push_back(std::move(a));
            }
        } catch (const nlohmann::json::exception &) {
            continue;  // a feature with malformed coordinates is left out
        }
    }
    if (network.roads.empty()) return fail(path + " holds no roads");
    return true;
}

bool buildCity(const Network &network, uint32_t adcode, const mapdb::AdminNames *names, const std::string &out,
               Summary &summary, std::string *error)
{
    mapdb::Scene scene;
    const Rect rect{network.bounds.left - kMargin, network.bounds.top + kMargin, network.bounds.right + kMargin,
                    network.bounds.bottom - kMargin};
    mapdb::SceneRegion region;
    region.code = 156;
    region.dir = "chn";
    region.rect = rect;
    region.config.poiTypes = {{1, 1}};
    region.config.roadWidths = {0, 35, 70, 105, 140, 175, 210, 245, 280};  // by lane count, decimetres
    region.config.languages = {0};
    mapdb::SceneCity city;
    city.code = adcode;
    city.dir = "c" + std::to_string(adcode);
    city.rect = rect;
    const mapdb::Grid grid(scene.wLat, scene.wLon, scene.levels);
    const mapdb::Cover cover4 = grid.cover(kLevels, rect);
    for (int32_t m = 1; m <= cover4.count(); ++m) {
        const Rect r = grid.meshRect(kLevels, grid.worldOf(kLevels, cover4, static_cast<uint32_t>(m)));
        mapdb::SceneMesh mesh;
        mesh.at = {r.left + 1, r.top - 1};
        mesh.single = adcode;
        city.meshes.push_back(mesh);
    }
    region.cities = {city};
    scene.regions = {region};
    mapdb::addMap2dFiles(scene.config);
    scene.config.dirs.push_back({3, "guide"});
    scene.config.setFile(kGuideType, static_cast<uint32_t>(scene.config.dirs.size()), "guide.dat");

    // Junctions: points shared by two roads or more.
    std::map<std::pair<int32_t, int32_t>, int> uses;
    for (const Road &r : network.roads) {
        for (const Point &p : r.points) ++uses[{p.x, p.y}];
    }
    std::set<std::pair<int32_t, int32_t>> junctions;
    for (const auto &[p, n] : uses) {
        if (n >= 2) junctions.insert(p);
    }

    auto map = std::make_shared<mapdb::Map2dScene>();
    map->options.languages = {0};
    map->options.triangleLists = {1, 1, 1, 1};
    mapdb::Map2dCity &content = map->cities[adcode];
    size_t meshes = 0;
    // Guidance roads: the level-4 roads, numbered as the 2D map stores them.
    const mapdb::Cover regionCover = grid.cover(kLevels, region.rect);
    const mapdb::Cover cityCover = grid.cover(kLevels, city.rect);
    std::vector<mapdb::GuideBuildRoad> guideRoads;
    auto node = [](const Point &p) { return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y); };
    for (int level = 1; level <= kLevels; ++level) {
        std::map<uint32_t, std::vector<mapdb::Map2dLine>> byMesh;
        std::map<uint32_t, std::vector<mapdb::GuideBuildRoad>> guideByMesh;
        for (const Road &r : network.roads) {
            if (levelClass(r.roadClass) > kLevelTop[level]) continue;
            for (Piece &piece : cut(grid, level, r.points, junctions)) {
                if (level == kLevels) {
                    mapdb::GuideBuildRoad g;
                    g.cityMesh = grid.numberIn(level, cityCover, piece.mesh);
                    g.mesh = grid.numberIn(level, regionCover, piece.mesh);
                    g.word = static_cast<uint32_t>(r.id & 0x7FFFFFFFu);
                    g.from = node(piece.points.front());
                    g.to = node(piece.points.back());
                    g.points = piece.points;
                    g.oneway = r.oneway;
                    g.turnLanes = r.turnLanes;
                    g.turnLanesBackward = r.turnLanesBackward;
                    guideByMesh[piece.mesh].push_back(std::move(g));
                }
                mapdb::Map2dLine l;
                l.points = std::move(piece.points);
                l.nibbles = std::move(piece.nibbles);
                l.roadClass = r.roadClass;
                l.flags = (r.oneway ? 1u : 0u) | (r.bridge ? 2u : 0u) | (r.tunnel ? 4u : 0u);
                l.kind = r.roundabout ? kKindRoundabout : (r.roadClass >= 17 ? kKindLink : kKindRoad);
                l.value = r.maxspeed;
                l.name = r.name;
                l.lanes = !r.lanesForward.empty() || !r.lanesBackward.empty();
                l.lanes1 = r.lanesForward;
                l.lanes2 = r.lanesBackward;
                const uint32_t lanes = static_cast<uint32_t>(std::min<size_t>(r.lanesForward.size() + r.lanesBackward.size(), 31));
                l.prop.word = static_cast<uint32_t>(r.id & 0x7FFFFFFFu);
                l.prop.value = static_cast<int16_t>(std::min<uint32_t>(r.maxspeed, 0x7FFF));
                l.prop.byte10 = static_cast<uint8_t>(std::min<uint32_t>(lanes, 8));
                l.prop.byte11 = static_cast<uint8_t>(std::min<uint32_t>(r.maxspeed / 5, 0x7F) | (r.oneway ? 0x80u : 0u));
                byMesh[piece.mesh].push_back(std::move(l));
            }
        }
        std::map<uint32_t, std::vector<mapdb::Map2dArea>> areas;
        if (level >= 3) {
            for (const PedestrianArea &a : network.areas) {
                // Areas are kept whole: one that crosses a mesh line is left out.
                const uint32_t mesh = grid.meshId(level, a.ring[0].x, a.ring[0].y);
                if (std::any_of(a.ring.begin(), a.ring.end(),
                                [&](const Point &p) { return grid.meshId(level, p.x, p.y) != mesh; })) {
                    continue;
                }
                mapdb::Map2dArea area;
                area.points = a.ring;
                area.kind = kKindPedestrianArea;
                area.name = a.name;
                area.triangles = {triangulate(a.ring)};
                areas[mesh].push_back(std::move(area));
            }
        }
        std::set<uint32_t> ids;
        for (const auto &e : byMesh) ids.insert(e.first);
        for (const auto &e : areas) ids.insert(e.first);
        for (uint32_t id : ids) {
            const Rect r = grid.meshRect(level, id);
            mapdb::Map2dMesh mesh;
            mesh.level = level;
            mesh.at = {r.left + 1, r.top - 1};
            std::vector<mapdb::Map2dLine> &roads = byMesh[id];
            std::vector<mapdb::GuideBuildRoad> &guide = guideByMesh[id];
            for (size_t k = 0; k < guide.size(); ++k) {
                // Object number: the pack index in the top byte, the record number in the pack below.
                guide[k].record = static_cast<uint32_t>(((k / kRoadsPerPack) << 24) | (k % kRoadsPerPack + 1));
                guideRoads.push_back(std::move(guide[k]));
            }
            for (size_t i = 0; i < roads.size() || mesh.packs.empty(); i += kRoadsPerPack) {
                mapdb::Map2dPack pack;
                for (size_t k = i; k < std::min(roads.size(), i + kRoadsPerPack); ++k) pack.roads.push_back(roads[k]);
                mesh.packs.push_back(std::move(pack));
                if (roads.empty()) break;
            }
            mesh.packs.front().areas = std::move(areas[id]);
            content.meshes.push_back(std::move(mesh));
            ++meshes;
        }
    }

    mapdb::WriteOptions options;
    options.names = names;
    options.cityWriters.push_back(mapdb::map2dWriter(map));
    auto guide = std::make_shared<const mapdb::GuideFile>(
        mapdb::buildGuide(guideRoads, static_cast<uint32_t>(std::max(0, cityCover.count()))));
    options.cityWriters.push_back([guide](const mapdb::WriteContext &ctx, const mapdb::SceneRegion &reg,
                                          const mapdb::SceneCity &c, std::string *err) {
        const std::string path = ctx.pathOf(kGuideType, reg, &c);
        if (!mapdb::writeFile(path, mapdb::encodeGuideFile(*guide).data)) {
            if (err) *err = "cannot write " + path;
            return false;
        }
        return true;
    });
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!mapdb::writeScene(scene, out, options, error)) {
        return false;
    }
    summary = Summary{};
    summary.adcode = adcode;
    if (names) {
        auto it = names->find(adcode);
        if (it != names->end()) summary.name = it->second;
    }
    summary.roads = network.roads.size();
    summary.meshes = meshes;
    summary.bytes = folderBytes(out);
    return true;
}

std::string summaryLine(const Summary &s)
{
    return "citybuild: " + std::to_string(s.adcode) + (s.name.empty() ? "" : " " + s.name) + ": " +
           std::to_string(s.roads) + " roads, " + std::to_string(s.meshes) + " meshes, " + std::to_string(s.bytes) +
           " bytes";
}

}  // namespace navi::citybuild
