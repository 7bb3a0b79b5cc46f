// The city builder: reads the road GeoJSON one feature at a time, turns each
// road into the codes of Engine/data/roadcodes.h, cuts the roads at their
// junctions and at the mesh lines of every level, gives every point its
// level from a generalisation per scale class and writes the city through
// tools/mapdb (2D map, names, guidance data, description files). See
// citybuild.h.
#include "tools/citybuild/citybuild.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Engine/data/lanecodes.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gstring.h"
#include "tools/mapdb/mapdb_guide_build.h"
#include "tools/mapdb/mapdb_image.h"

namespace navi::citybuild {

namespace {

using mapdb::Point;
using mapdb::Rect;
namespace rc = roadcodes;

constexpr double kNorth = 90000000.0;
// Margin around the network in the city and region rectangles (0.01 degree).
constexpr int32_t kMargin = 10000;
// Roads per pack of a mesh.
constexpr size_t kRoadsPerPack = 400;
// Points of one stored road (the count is 16-bit).
constexpr size_t kMaxRoadPoints = 60000;
// Levels of the database; the most detailed is 4.
constexpr int kLevels = 4;
constexpr uint32_t kKindPedestrianArea = 10;
// File type of the guidance data.
constexpr uint32_t kGuideType = 42;
// The region's road width table (by lanes) ends at 8 lanes.
constexpr uint32_t kMaxWidthClass = 8;
// Width of one lane in the region's road width table, decimetres.
constexpr uint32_t kLaneWidthDm = 35;
// Highest lane count a lane string keeps.
constexpr uint32_t kMaxLanes = 64;
// The OSM layer range.
constexpr int kMinLayer = -5;
constexpr int kMaxLayer = 5;
// A ten-millionth of a degree per millionth.
constexpr double kFinePerUnit = 10.0;
// 360 degrees in ten-millionths.
constexpr double kFullCircleFine = 3600000000.0;

// Pixel sizes of the scale classes, for the point levels. The scene draws a
// scale value v at v / 15 x 1.8 map units (millionths of a degree) per pixel,
// and scale class c covers a range of scale values; its pixel is taken at
// the class's most detailed scale value (the first column below), so that a
// point that moves the line by a pixel anywhere in the class is kept there:
// class 1 (above 200,000) 24,000 units, class 10 (201-500) 24.1 units (about
// 2.7 m), class 15 (15 and less) 1.8 units (0.2 m). Deviations are measured
// in units of latitude (longitude differences scaled by the cosine of the
// latitude), which is how the scene draws the map.
constexpr double kClassScale[16] = {0,    200001, 100001, 40001, 20001, 10001, 5001, 2001,
                                    1001, 501,    201,    101,   51,    26,    16,   15};
constexpr double kScaleToUnits = 1.8 / 15.0;
constexpr uint8_t kClasses = 15;
// The level of points that every class keeps (ends, junctions, mesh cuts),
// and the object level of every road (shown at every class).
constexpr uint8_t kAlwaysShown = 1;

// ---- Tags --------------------------------------------------------------------------

std::string_view tag(const Tags &t, std::string_view key)
{
    auto it = t.find(key);
    return it == t.end() ? std::string_view() : std::string_view(it->second);
}

bool present(std::string_view v) { return !v.empty() && v != "no"; }

// Leading decimal digits of a value (0 when none).
uint32_t number(std::string_view s)
{
    uint32_t v = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000) v = v * 10 + static_cast<uint32_t>(s[i++] - '0');
    return v;
}

bool endsWith(std::string_view s, std::string_view end)
{
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Speed limit in km/h: a number (mph converted), a zone value, else the default.
uint16_t speedOf(std::string_view maxspeed, uint16_t fallback)
{
    const uint32_t v = number(maxspeed);
    if (v > 0) {
        const double kmh = maxspeed.find("mph") != std::string_view::npos ? v * 1.609344 : v;
        return static_cast<uint16_t>(std::min(std::lround(kmh), 635L));
    }
    if (endsWith(maxspeed, ":urban")) return 50;
    if (endsWith(maxspeed, ":rural")) return 70;
    if (endsWith(maxspeed, ":motorway")) return 110;
    if (endsWith(maxspeed, ":living_street") || maxspeed == "walk") return 10;
    return fallback;
}

// The first of the refs of a ref value ("E 6;E 20" -> "E 6"), without the
// spaces around it.
std::string_view firstRef(std::string_view ref)
{
    ref = ref.substr(0, ref.find(';'));
    while (!ref.empty() && ref.front() == ' ') ref.remove_prefix(1);
    while (!ref.empty() && ref.back() == ' ') ref.remove_suffix(1);
    return ref;
}

int16_t layerOf(std::string_view s)
{
    const bool minus = !s.empty() && s.front() == '-';
    const int v = static_cast<int>(number(minus ? s.substr(1) : s));
    return static_cast<int16_t>(std::clamp(minus ? -v : v, kMinLayer, kMaxLayer));
}

// ---- Lanes -------------------------------------------------------------------------

uint8_t laneByte(std::string_view turn)
{
    uint8_t b = 0;
    size_t start = 0;
    while (start <= turn.size()) {
        const size_t end = std::min(turn.find(';', start), turn.size());
        const std::string_view t = turn.substr(start, end - start);
        if (t.find("left") != std::string_view::npos) b |= GLANE_MASK_LEFT;
        if (t == "through") b |= GLANE_MASK_THROUGH;
        if (t.find("right") != std::string_view::npos) b |= GLANE_MASK_RIGHT;
        if (t == "reverse") b |= GLANE_MASK_REVERSE;
        start = end + 1;
    }
    return b;
}

// One byte per lane of a turn:lanes value, or count lanes without turns.
std::vector<uint8_t> lanesOf(std::string_view turnLanes, uint32_t count)
{
    std::vector<uint8_t> out;
    if (!turnLanes.empty()) {
        size_t start = 0;
        while (start <= turnLanes.size() && out.size() < kMaxLanes) {
            const size_t end = std::min(turnLanes.find('|', start), turnLanes.size());
            out.push_back(laneByte(turnLanes.substr(start, end - start)));
            start = end + 1;
        }
    }
    if (out.empty() && count > 0) out.assign(std::min(count, kMaxLanes), 0);
    return out;
}

// ---- Reading the GeoJSON -----------------------------------------------------------

// The decompressed text of a (gzip) file, with the bare NaN and Infinity
// tokens some writers put outside strings turned into null, so that the
// feature holding them is refused alone instead of the whole file.
class Text {
public:
    explicit Text(gzFile f) : f_(f), buf_(kChunk) {}
    // The next character, -1 at the end (or on a read error: failed()).
    int next()
    {
        if (pending_ && *pending_) return static_cast<unsigned char>(*pending_++);
        const int c = raw(0);
        if (c < 0) return c;
        if (inString_) {
            ++pos_;
            if (escape_) {
                escape_ = false;
            } else if (c == '\\') {
                escape_ = true;
            } else if (c == '"') {
                inString_ = false;
            }
            return c;
        }
        if (c == '"') inString_ = true;
        for (const char *token : {"NaN", "Infinity", "-Infinity"}) {
            if (matches(token)) {
                pos_ += std::char_traits<char>::length(token);
                pending_ = "null";
                return static_cast<unsigned char>(*pending_++);
            }
        }
        ++pos_;
        return c;
    }
    bool failed() const { return error_; }

private:
    static constexpr size_t kChunk = 1 << 16;

    // The character k places ahead, reading more as needed; -1 past the end.
    int raw(size_t k)
    {
        while (pos_ + k >= len_ && !eof_) {
            if (pos_ > 0) {
                std::copy(buf_.begin() + static_cast<long>(pos_), buf_.begin() + static_cast<long>(len_), buf_.begin());
                len_ -= pos_;
                pos_ = 0;
            }
            const int n = gzread(f_, buf_.data() + len_, static_cast<unsigned>(buf_.size() - len_));
            if (n < 0) error_ = true;
            if (n <= 0) eof_ = true;
            else len_ += static_cast<size_t>(n);
        }
        return pos_ + k < len_ ? static_cast<unsigned char>(buf_[pos_ + k]) : -1;
    }
    bool matches(const char *token)
    {
        for (size_t k = 0; token[k]; ++k) {
            if (raw(k) != static_cast<unsigned char>(token[k])) return false;
        }
        return true;
    }

    gzFile f_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool eof_ = false;
    bool error_ = false;
    bool inString_ = false;
    bool escape_ = false;
    const char *pending_ = nullptr;
};

// An input iterator over a Text for the JSON parser.
class TextIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = char;

    TextIterator() = default;
    explicit TextIterator(Text *text) : text_(text), c_(text->next()) {}
    char operator*() const { return static_cast<char>(c_); }
    TextIterator &operator++()
    {
        c_ = text_->next();
        return *this;
    }
    TextIterator operator++(int)
    {
        TextIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TextIterator &o) const { return (c_ < 0) == (o.c_ < 0) && (c_ < 0 || text_ == o.text_); }

private:
    Text *text_ = nullptr;
    int c_ = -1;
};

Tags tagsOf(const nlohmann::json &props)
{
    Tags t;
    if (!props.is_object()) return t;
    for (auto it = props.begin(); it != props.end(); ++it) {
        if (it->is_string()) t.emplace(it.key(), it->get<std::string>());
        else if (it->is_number_integer()) t.emplace(it.key(), std::to_string(it->get<long long>()));
        else if (it->is_boolean()) t.emplace(it.key(), it->get<bool>() ? "yes" : "no");
    }
    return t;
}

uint64_t idOf(const nlohmann::json &feature, const Tags &tags)
{
    std::string text(tag(tags, "@id"));
    if (text.empty() && feature.contains("id")) {
        const auto &id = feature["id"];
        if (id.is_string()) text = id.get<std::string>();
        else if (id.is_number_unsigned()) return id.get<uint64_t>();
    }
    const size_t digits = text.find_first_of("0123456789");
    return digits == std::string::npos ? 0 : std::strtoull(text.c_str() + digits, nullptr, 10);
}

// The points of a coordinate array in ten-millionths of a degree (repeats
// dropped); false when a coordinate is not a finite longitude and latitude.
bool finePoints(const nlohmann::json &coords, std::vector<Fine> &out)
{
    out.clear();
    if (!coords.is_array()) return false;
    for (const auto &c : coords) {
        if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number()) return false;
        const double lon = c[0].get<double>();
        const double lat = c[1].get<double>();
        if (!std::isfinite(lon) || !std::isfinite(lat) || lon < -180.0 || lon > 180.0 || lat < -90.0 || lat > 90.0) {
            return false;
        }
        const Fine p{static_cast<int32_t>(std::lround(lon * 1e7)), static_cast<int32_t>(std::lround(lat * 1e7))};
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    }
    return true;
}

Point unitPoint(const Fine &p)
{
    return {static_cast<int32_t>(std::lround(p.x / kFinePerUnit)), static_cast<int32_t>(std::lround(p.y / kFinePerUnit))};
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

uint64_t hashPoints(const std::vector<Fine> &pts)
{
    uint64_t h = 1469598103934665603ull;
    for (const Fine &p : pts) {
        for (uint32_t v : {static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)}) {
            h = (h ^ v) * 1099511628211ull;
        }
    }
    return h;
}

// Collects the roads and areas of the features as they are parsed.
class Collector {
public:
    explicit Collector(Network &n) : n_(n) {}

    void feature(const nlohmann::json &f)
    {
        const Tags tags = tagsOf(f.value("properties", nlohmann::json::object()));
        const auto geometry = f.find("geometry");
        const std::string type =
            geometry != f.end() && geometry->is_object() && geometry->contains("type") && (*geometry)["type"].is_string()
                ? (*geometry)["type"].get<std::string>()
                : std::string();
        const uint64_t id = idOf(f, tags);
        static const nlohmann::json none;
        const nlohmann::json &coords =
            type.empty() || !geometry->contains("coordinates") ? none : (*geometry)["coordinates"];
        if (type == "Polygon") {
            polygon(tags, id, coords);
            return;
        }
        if (type == "MultiPolygon") {
            polygon(tags, id, coords.is_array() && !coords.empty() ? coords[0] : none);
            return;
        }
        if (tag(tags, "type") == "restriction") {
            // A turn restriction at its via node (cityroute.h).
            TurnRestriction t;
            std::vector<Fine> via;
            if (type == "Point" && finePoints(nlohmann::json::array({coords}), via) && via.size() == 1 &&
                restrictionOf(tag(tags, "type"), tag(tags, "restriction"), tag(tags, "restriction:motorcar"),
                              tag(tags, "except"), tag(tags, "from"), tag(tags, "to"), t)) {
                t.lon = via[0].x;
                t.lat = via[0].y;
                n_.restrictions.push_back(t);
            } else {
                ++n_.skipped.broken;
            }
            return;
        }
        Codes codes;
        const Verdict verdict = classify(tags, codes);
        if (verdict == Verdict::UnknownKind) {
            const std::string_view highway = tag(tags, "highway");
            ++n_.skipped.unknownKinds[highway.empty() ? std::string("(none)") : std::string(highway)];
            return;
        }
        if (verdict == Verdict::Area) {
            ++n_.skipped.areas;
            return;
        }
        if (type == "LineString") {
            road(tags, codes, id, 0, coords);
        } else if (type == "MultiLineString" && coords.is_array()) {
            uint32_t part = 0;
            for (const auto &line : coords) road(tags, codes, id, ++part, line);
        } else {
            ++n_.skipped.broken;  // no geometry, or not a line
        }
    }

private:
    void road(const Tags &tags, const Codes &codes, uint64_t id, uint32_t part, const nlohmann::json &coords)
    {
        Road r;
        if (!finePoints(coords, r.points) || r.points.size() < 2) {
            ++n_.skipped.broken;
            return;
        }
        if ((id != 0 && !ids_.insert({id, part}).second) || !shapes_.insert(hashPoints(r.points)).second) {
            ++n_.skipped.duplicates;
            return;
        }
        r.id = id;
        r.codes = codes;
        // A road without a name goes by its ref ("E 45"), but a platform's
        // name is its stop's and a service way's ref is a number on a sign
        // of its site: neither is a road name.
        const std::string_view highway = tag(tags, "highway");
        const std::string_view name = highway == "platform" ? std::string_view() : tag(tags, "name");
        const bool refNames = highway != "platform" && highway != "service";
        r.name = transliterate(std::string(!name.empty() || !refNames ? name : tag(tags, "ref")));
        r.ref = transliterate(std::string(firstRef(tag(tags, "ref"))));
        if (codes.reversed) std::reverse(r.points.begin(), r.points.end());
        lanes(tags, r);
        for (const Fine &p : r.points) widen(n_.bounds, unitPoint(p), first_);
        n_.roads.push_back(std::move(r));
    }

    void lanes(const Tags &tags, Road &r)
    {
        const Codes &c = r.codes;
        const uint32_t total = number(tag(tags, "lanes"));
        if (c.direction == rc::kDirAlong) {
            r.turnLanes = tag(tags, "turn:lanes");
            if (r.turnLanes.empty()) r.turnLanes = tag(tags, c.reversed ? "turn:lanes:backward" : "turn:lanes:forward");
            r.lanes1 = lanesOf(r.turnLanes, total);
        } else if (c.direction == rc::kDirBoth) {
            const std::string_view fwd = tag(tags, "lanes:forward");
            const std::string_view bwd = tag(tags, "lanes:backward");
            const uint32_t f = !fwd.empty() ? number(fwd) : (total + 1) / 2;
            const uint32_t b = !bwd.empty() ? number(bwd) : total / 2;
            r.turnLanes = tag(tags, "turn:lanes:forward");
            r.turnLanesBackward = tag(tags, "turn:lanes:backward");
            r.lanes1 = lanesOf(r.turnLanes, f);
            r.lanes2 = lanesOf(r.turnLanesBackward, b);
        }
        r.lanes = !r.lanes1.empty() || !r.lanes2.empty();
        uint32_t width = total;
        if (width == 0) width = static_cast<uint32_t>(r.lanes1.size() + r.lanes2.size());
        if (width == 0 && c.row) width = c.row->lanes * (c.direction == rc::kDirBoth ? 2u : 1u);
        r.widthClass = static_cast<uint8_t>(std::min(width, kMaxWidthClass));
    }

    void polygon(const Tags &tags, uint64_t id, const nlohmann::json &coords)
    {
        if (tag(tags, "highway") != "pedestrian" || !coords.is_array() || coords.empty()) {
            ++n_.skipped.areas;
            return;
        }
        std::vector<Fine> ring;
        if (!finePoints(coords[0], ring)) {
            ++n_.skipped.broken;
            return;
        }
        if (ring.size() >= 2 && ring.front() == ring.back()) ring.pop_back();
        if (ring.size() < 3) {
            ++n_.skipped.broken;
            return;
        }
        PedestrianArea a;
        for (const Fine &p : ring) a.ring.push_back(unitPoint(p));
        if (triangulate(a.ring).empty()) {
            ++n_.skipped.broken;  // the ring crosses itself or has no area
            return;
        }
        a.ring.clear();
        a.id = id;
        a.name = transliterate(std::string(tag(tags, "name")));
        for (const Fine &p : ring) {
            a.ring.push_back(unitPoint(p));
            widen(n_.bounds, a.ring.back(), first_);
        }
        n_.areas.push_back(std::move(a));
    }

    Network &n_;
    bool first_ = true;
    std::set<std::pair<uint64_t, uint32_t>> ids_;
    std::unordered_set<uint64_t> shapes_;
};

// ---- Geometry of the levels --------------------------------------------------------

// The point grid of a level: multiples of its units (the 2D writer's aligned
// mesh origins put every mesh of the level on it).
struct LevelGrid {
    int level = 0;
    int32_t ux = 4;
    int32_t uy = 3;
    Point quantize(double fx, double fy) const
    {
        return {static_cast<int32_t>(std::llround(fx / (kFinePerUnit * ux)) * ux),
                static_cast<int32_t>(std::llround(fy / (kFinePerUnit * uy)) * uy)};
    }
    Point quantize(const Fine &p) const { return quantize(static_cast<double>(p.x), static_cast<double>(p.y)); }
};

uint64_t keyOf(const Fine &p) { return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y); }
uint64_t keyOf(const Point &p) { return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y); }

// A road cut to one mesh of a level: quantized points, and which of them
// every class keeps (its ends: junctions, road ends and mesh cuts).
struct MeshPiece {
    uint32_t mesh = 0;
    std::vector<Point> points;
    std::vector<bool> fixed;
};

// Cuts a run of points at the mesh lines of a level. A cut point is rounded
// to the level's grid once and ends one piece and starts the next.
std::vector<MeshPiece> cutAtMeshes(const mapdb::Grid &g, const LevelGrid &lg, const std::vector<Fine> &pts)
{
    std::vector<MeshPiece> out;
    // The mesh lines as the world grid defines them (the row lines fall
    // between whole units), in ten-millionths of a degree; a run of the road
    // belongs to the mesh its middle lies in, by the grid's own rule.
    const double w = g.width(lg.level) * kFinePerUnit;
    const double h = g.height(lg.level) * kFinePerUnit;
    const double north = kNorth * kFinePerUnit;
    const int64_t cols = g.cols(lg.level);
    auto meshOf = [&](double fx, double fy) {
        const double x = fx < 0 ? fx + kFullCircleFine : fx;
        return static_cast<uint32_t>(static_cast<int64_t>(std::floor(x / w)) + 1 +
                                     cols * static_cast<int64_t>(std::floor((north - fy) / h)));
    };
    auto add = [&](uint32_t mesh, const Point &p, bool fixed) {
        if (out.empty() || out.back().mesh != mesh || out.back().points.size() >= kMaxRoadPoints) {
            // A new piece starts where the last one ended (a cut shared by both).
            MeshPiece piece{mesh, {}, {}};
            if (!out.empty() && !out.back().points.empty()) {
                out.back().fixed.back() = true;
                piece.points.push_back(out.back().points.back());
                piece.fixed.push_back(true);
            }
            out.push_back(std::move(piece));
        }
        MeshPiece &piece = out.back();
        if (!piece.points.empty() && piece.points.back().x == p.x && piece.points.back().y == p.y) {
            piece.fixed.back() = piece.fixed.back() || fixed;
            return;
        }
        piece.points.push_back(p);
        piece.fixed.push_back(fixed);
    };
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const double ax = pts[i].x, ay = pts[i].y, bx = pts[i + 1].x, by = pts[i + 1].y;
        // Crossings of the segment with the mesh lines: t, and which line.
        struct Cross {
            double t;
            int axis;  // 0 a column line (x fixed), 1 a row line (y fixed)
            double at;
        };
        std::vector<Cross> cs;
        for (double c = std::floor(std::min(ax, bx) / w) + 1; c * w < std::max(ax, bx); ++c) {
            cs.push_back({(c * w - ax) / (bx - ax), 0, c * w});
        }
        for (double r = std::floor((north - std::max(ay, by)) / h) + 1; north - r * h > std::min(ay, by); ++r) {
            const double y = north - r * h;
            if (y < std::max(ay, by)) cs.push_back({(y - ay) / (by - ay), 1, y});
        }
        std::sort(cs.begin(), cs.end(), [](const Cross &a, const Cross &b) { return a.t < b.t; });
        double t0 = 0;
        for (size_t k = 0; k <= cs.size(); ++k) {
            const double t1 = k < cs.size() ? cs[k].t : 1.0;
            if (t1 - t0 < 1e-12 && k < cs.size()) continue;
            const double tm = (t0 + t1) / 2;
            const uint32_t mesh = meshOf(ax + (bx - ax) * tm, ay + (by - ay) * tm);
            if (out.empty()) {
                add(mesh, lg.quantize(pts[i]), true);
            } else if (out.back().mesh != mesh) {
                add(mesh, out.back().points.back(), true);  // the mesh changes at a point of the road
            }
            Point end;
            bool fixed = false;
            if (k < cs.size()) {
                // The cut point: on the line itself, rounded once.
                const double fx = cs[k].axis == 0 ? cs[k].at : ax + (bx - ax) * t1;
                const double fy = cs[k].axis == 1 ? cs[k].at : ay + (by - ay) * t1;
                end = lg.quantize(fx, fy);
                fixed = true;
            } else {
                end = lg.quantize(pts[i + 1]);
                fixed = i + 2 == pts.size();
            }
            add(mesh, end, fixed);
            t0 = t1;
        }
    }
    if (!out.empty() && !out.back().fixed.empty()) out.back().fixed.back() = true;
    out.erase(std::remove_if(out.begin(), out.end(), [](const MeshPiece &p) { return p.points.size() < 2; }), out.end());
    return out;
}

// Point levels: the kept points of every scale class come from one
// Douglas-Peucker run whose tolerances are the classes' pixel sizes. A middle
// point's significance is the largest tolerance that still keeps it (never
// above that of the point that split its run, so that the kept sets of the
// classes nest); its level is the coarsest class whose pixel it exceeds.
// Fixed points (the ends) get level 1: every class keeps them. The first
// point's nibble is the road's object level (shown at every class).
std::vector<uint8_t> nibblesOf(const std::vector<Point> &pts, const std::vector<bool> &fixed)
{
    const size_t n = pts.size();
    std::vector<uint8_t> nib(n, kClasses);
    if (n == 0) return nib;
    double lat = 0;
    for (const Point &p : pts) lat += p.y;
    const double c = std::cos(lat / static_cast<double>(n) / 1e6 * M_PI / 180.0);
    std::vector<double> sig(n, 0.0);
    struct Run {
        size_t a, b;
        double cap;
    };
    std::vector<Run> stack = {{0, n - 1, INFINITY}};
    while (!stack.empty()) {
        const Run r = stack.back();
        stack.pop_back();
        if (r.b <= r.a + 1) continue;
        const double ax = pts[r.a].x * c, ay = pts[r.a].y, bx = pts[r.b].x * c, by = pts[r.b].y;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        size_t best = r.a + 1;
        double far = -1;
        for (size_t k = r.a + 1; k < r.b; ++k) {
            const double px = pts[k].x * c - ax, py = pts[k].y - ay;
            double d;
            if (len2 <= 0) {
                d = std::hypot(px, py);
            } else {
                const double t = std::clamp((px * dx + py * dy) / len2, 0.0, 1.0);
                d = std::hypot(px - t * dx, py - t * dy);
            }
            if (d > far) {
                far = d;
                best = k;
            }
        }
        sig[best] = std::min(far, r.cap);
        stack.push_back({r.a, best, sig[best]});
        stack.push_back({best, r.b, sig[best]});
    }
    for (size_t k = 0; k < n; ++k) {
        if (fixed[k] || k == 0 || k + 1 == n) {
            nib[k] = kAlwaysShown;
            continue;
        }
        for (uint8_t cls = 1; cls <= kClasses; ++cls) {
            if (sig[k] > kClassScale[cls] * kScaleToUnits) {
                nib[k] = cls;
                break;
            }
        }
    }
    return nib;
}

// The roads of a level cut at their junctions: runs of points whose interior
// holds no junction. A ring (first point = last) starts at its first junction.
std::vector<std::vector<Fine>> cutAtJunctions(const Road &r, const std::unordered_set<uint64_t> &junctions)
{
    std::vector<Fine> pts = r.points;
    const bool ring = pts.size() >= 3 && pts.front() == pts.back();
    if (ring) {
        for (size_t i = 1; i + 1 < pts.size(); ++i) {
            if (junctions.count(keyOf(pts[i]))) {
                std::vector<Fine> turned(pts.begin() + static_cast<long>(i), pts.end() - 1);
                turned.insert(turned.end(), pts.begin(), pts.begin() + static_cast<long>(i) + 1);
                pts = std::move(turned);
                break;
            }
        }
    }
    std::vector<std::vector<Fine>> out;
    size_t start = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        if (i + 1 == pts.size() || junctions.count(keyOf(pts[i]))) {
            out.emplace_back(pts.begin() + static_cast<long>(start), pts.begin() + static_cast<long>(i) + 1);
            start = i;
        }
    }
    return out;
}

double cross(const Point &o, const Point &a, const Point &b)
{
    return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
}

// p inside the counter-clockwise triangle abc or on its edges.
bool inside(const Point &p, const Point &a, const Point &b, const Point &c)
{
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

bool samePoint(const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }

}  // namespace

std::vector<std::array<uint16_t, 3>> triangulate(const std::vector<Point> &ring)
{
    std::vector<std::array<uint16_t, 3>> tris;
    const size_t n = ring.size();
    if (n < 3 || n > kMaxRoadPoints) return tris;
    double area = 0;
    for (size_t i = 0; i < n; ++i) area += cross({0, 0}, ring[i], ring[(i + 1) % n]);
    if (area == 0) return tris;
    // The ring's corners, counter-clockwise.
    std::vector<uint16_t> idx(n);
    for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint16_t>(area > 0 ? i : n - 1 - i);
    auto at = [&](size_t k) -> const Point & { return ring[idx[k % idx.size()]]; };
    // Repeated and straight corners (the tip of a spike among them) add no
    // area: drop them until every corner turns.
    for (bool dropped = true; dropped && idx.size() >= 3;) {
        dropped = false;
        for (size_t k = 0; k < idx.size() && idx.size() >= 3; ++k) {
            const size_t m = idx.size();
            const Point &a = at(k + m - 1), &b = at(k), &c = at(k + 1);
            if (samePoint(a, b) || samePoint(b, c) || cross(a, b, c) == 0) {
                idx.erase(idx.begin() + static_cast<long>(k));
                dropped = true;
                --k;
            }
        }
    }
    if (idx.size() < 3) return tris;
    // Walk the ring with a cursor, cutting off each ear met; a whole lap
    // without a cut means the ring crosses itself.
    size_t i = 0;
    size_t sinceCut = 0;
    while (idx.size() > 3) {
        if (sinceCut > idx.size()) return {};
        const size_t m = idx.size();
        const size_t ia = (i + m - 1) % m, ib = i % m, ic = (i + 1) % m;
        const Point &a = ring[idx[ia]], &b = ring[idx[ib]], &c = ring[idx[ic]];
        const double turn = cross(a, b, c);
        if (samePoint(a, b) || samePoint(b, c) || turn == 0) {
            // A repeated or straight corner (or the tip of a spike) adds no area.
            idx.erase(idx.begin() + static_cast<long>(ib));
            i = ib == 0 ? 0 : ib - 1;
            sinceCut = 0;
            continue;
        }
        bool ear = turn > 0;
        for (size_t k = 0; ear && k < m; ++k) {
            if (k == ia || k == ib || k == ic) continue;
            const Point &v = at(k);
            // Only a reflex corner can lie in a convex ear; a corner on one
            // of the ear's own corners (a ring touching itself) does not block it.
            if (samePoint(v, a) || samePoint(v, b) || samePoint(v, c)) continue;
            if (cross(at(k + m - 1), v, at(k + 1)) <= 0 && inside(v, a, b, c)) ear = false;
        }
        if (!ear) {
            i = ib + 1;
            ++sinceCut;
            continue;
        }
        tris.push_back({idx[ia], idx[ib], idx[ic]});
        idx.erase(idx.begin() + static_cast<long>(ib));
        i = ib == 0 ? 0 : ib - 1;
        sinceCut = 0;
    }
    if (cross(at(0), at(1), at(2)) > 0) tris.push_back({idx[0], idx[1], idx[2]});
    return tris;
}

namespace {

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

bool isOpenCar(const Road &r) { return r.codes.row && r.codes.row->use == rc::Use::Car && rc::isOpen(r.codes.direction); }

// Where a road goes in its mesh: open roads first, then closed car roads,
// then the drawn lines.
int orderOf(const Road &r)
{
    if (isOpenCar(r)) return 0;
    return r.codes.row && r.codes.row->use == rc::Use::Car ? 1 : 2;
}

// A road of one mesh of a level, before it is numbered.
struct Placed {
    int order = 0;
    mapdb::Map2dLine line;
    const Road *road = nullptr;
};

mapdb::Map2dLine lineOf(const Road &r, MeshPiece &piece, uint32_t word)
{
    mapdb::Map2dLine l;
    l.nibbles = nibblesOf(piece.points, piece.fixed);
    l.points = std::move(piece.points);
    l.roadClass = r.codes.lineClass;
    l.flags = r.codes.form;
    l.flag19 = isOpenCar(r);
    l.flagsHigh = r.codes.direction;
    l.kind = r.codes.kind;
    l.value = rc::lineValueOfLevel(r.codes.roadLevel);
    l.name = r.name;
    l.lanes = r.lanes;
    l.lanes1 = r.lanes1;
    if (r.codes.direction == rc::kDirBoth) l.lanes2 = r.lanes2;
    l.prop.word = word & 0x7FFFFFFFu;
    l.prop.value = r.codes.layer;
    l.prop.byte10 = static_cast<uint8_t>(r.widthClass & 0x1Fu);
    l.prop.byte11 = static_cast<uint8_t>(std::min<uint32_t>(r.codes.speed / 5u, 0x7Fu));
    l.prop.trailing = static_cast<uint32_t>(r.id);
    return l;
}

// ---- Road labels ----------------------------------------------------------------------

// Metres per millionth of a degree of latitude.
constexpr double kMetresPerUnit = 0.1113195;
constexpr double kPi = 3.14159265358979323846;
// The scene lays a name's characters 108 / 1024 m apart per map unit of a
// pixel of its text size (18 by default) and re-spaces Latin names a little
// tighter: a name of n characters around a position needs about
// 0.7 x (n - 1) + 1 steps on each side of it.
constexpr double kLabelTextSize = 18.0;
constexpr double kStepPerUnit = 108.0 / 1024.0;
constexpr double kNeedPerChar = 0.7;
constexpr double kNeedExtra = 1.0;
// The coarsest scale value of each scale class (class 1: the farthest zoom).
constexpr double kClassTop[16] = {0,    2000000, 200000, 100000, 40000, 20000, 10000, 5000,
                                  2000, 1000,    500,    200,    100,   50,    25,    15};
// Names of more units are not laid.
constexpr size_t kMaxNameUnits = 63;
// Continuations followed, and their length counted, on each side of a piece.
constexpr int kMaxLinks = 64;
constexpr double kMaxChain = 20000.0;

double metresBetween(const Point &a, const Point &b)
{
    const double lat = (static_cast<double>(a.y) + b.y) * 0.5e-6 * kPi / 180.0;
    const double dx = (static_cast<double>(b.x) - a.x) * std::cos(lat) * kMetresPerUnit;
    const double dy = (static_cast<double>(b.y) - a.y) * kMetresPerUnit;
    return std::hypot(dx, dy);
}

double stepMetres(double scale) { return kStepPerUnit * std::floor(kLabelTextSize * scale / 15.0 * 1.8); }

size_t codePoints(const std::string &utf8)
{
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0u) != 0x80u ? 1 : 0;
    return n;
}

// Label records of the named roads of a pack: the pieces that continue each
// name, and one name position at the middle of each piece.
void labelPack(mapdb::Map2dPack &pack)
{
    std::vector<mapdb::Map2dLine> &roads = pack.roads;
    const int32_t n = static_cast<int32_t>(roads.size());
    std::vector<double> length(static_cast<size_t>(n), 0.0);
    std::unordered_map<uint64_t, std::vector<int32_t>> ends;
    auto named = [&](int32_t i) { return !roads[i].name.empty() && roads[i].points.size() >= 2; };
    for (int32_t i = 0; i < n; ++i) {
        if (!named(i)) continue;
        const std::vector<Point> &p = roads[i].points;
        for (size_t k = 1; k < p.size(); ++k) length[i] += metresBetween(p[k - 1], p[k]);
        ends[keyOf(p.front())].push_back(i);
        if (keyOf(p.back()) != keyOf(p.front())) ends[keyOf(p.back())].push_back(i);
    }
    // The continuation at each end: same name, the shared end, the straightest.
    std::vector<std::array<int32_t, 2>> refs(static_cast<size_t>(n), {-1, -1});
    for (int32_t i = 0; i < n; ++i) {
        if (!named(i)) continue;
        const std::vector<Point> &p = roads[i].points;
        const double c = std::cos(p.front().y * 1e-6 * kPi / 180.0);
        for (int side = 0; side < 2; ++side) {
            const Point &at = side == 0 ? p.front() : p.back();
            const Point &inner = side == 0 ? p[1] : p[p.size() - 2];
            const double ox = (static_cast<double>(at.x) - inner.x) * c;
            const double oy = static_cast<double>(at.y) - inner.y;
            double bestCos = 0.0;
            for (int32_t j : ends[keyOf(at)]) {
                if (j == i || roads[j].name != roads[i].name) continue;
                const std::vector<Point> &q = roads[j].points;
                const Point &next = keyOf(q.front()) == keyOf(at) ? q[1] : q[q.size() - 2];
                const double jx = (static_cast<double>(next.x) - at.x) * c;
                const double jy = static_cast<double>(next.y) - at.y;
                const double norm = std::hypot(ox, oy) * std::hypot(jx, jy);
                const double cosine = norm > 0 ? (ox * jx + oy * jy) / norm : 0.0;
                if (cosine > bestCos) {
                    bestCos = cosine;
                    refs[i][side] = j;
                }
            }
        }
    }
    // The length a name can reach beyond one end, along the continuations.
    auto chain = [&](int32_t i, int side) {
        double total = 0.0;
        int32_t cur = i;
        std::vector<int32_t> seen{i};
        for (int hop = 0; hop < kMaxLinks && total < kMaxChain; ++hop) {
            const int32_t j = refs[cur][side];
            if (j < 0 || std::find(seen.begin(), seen.end(), j) != seen.end()) break;
            const Point &at = side == 0 ? roads[cur].points.front() : roads[cur].points.back();
            const int enter = keyOf(roads[j].points.front()) == keyOf(at) ? 0 : 1;
            total += length[j];
            seen.push_back(j);
            cur = j;
            side = 1 - enter;
        }
        return total;
    };
    for (int32_t i = 0; i < n; ++i) {
        if (!named(i)) continue;
        mapdb::Map2dLabel label;
        label.road1 = refs[i][0];
        label.road2 = refs[i][1];
        const size_t units = codePoints(roads[i].name);
        const std::vector<Point> &p = roads[i].points;
        if (units >= 1 && units <= kMaxNameUnits && length[i] > 0.0) {
            // The middle of the piece by length: its segment and the metres into it.
            const double half = length[i] / 2.0;
            double walked = 0.0;
            size_t seg = 0;
            double into = 0.0;
            for (size_t k = 1; k < p.size(); ++k) {
                const double l = metresBetween(p[k - 1], p[k]);
                if (walked + l >= half || k + 1 == p.size()) {
                    seg = k - 1;
                    into = std::clamp(half - walked, 0.0, l);
                    break;
                }
                walked += l;
            }
            const double avail = std::min(half + chain(i, 0), length[i] - half + chain(i, 1));
            // The reader puts a point inside its segment at whole metres of
            // the segment's length as its own distance gives it (truncated
            // metres): the distance is stored in those terms, so that the
            // point falls at the middle and never beyond the segment's end;
            // a middle within half a metre of a shape point is that point.
            const double segMetres = metresBetween(p[seg], p[seg + 1]);
            const int32_t readerMetres = Math_CalcDistance(p[seg].x, p[seg].y, p[seg + 1].x, p[seg + 1].y);
            const long at = segMetres > 0.0 ? std::lround(into / segMetres * readerMetres) : 0;
            const bool inside = at >= 1 && at < readerMetres;
            if (!inside && at >= 1) ++seg;  // the segment's end
            for (uint8_t c = 1; c <= kClasses; ++c) {
                const double need = (kNeedPerChar * static_cast<double>(units - 1) + kNeedExtra) * stepMetres(kClassTop[c]);
                if (avail >= need) {
                    mapdb::Map2dAnchor a;
                    a.value = c;
                    a.segment = static_cast<uint16_t>(std::min<size_t>(seg, 0xFFFF));
                    a.inside = inside;
                    a.distance = static_cast<uint16_t>(inside ? std::min(at, 0xFFFFl) : 0);
                    label.anchors.push_back(a);
                    break;
                }
            }
        }
        roads[i].label = static_cast<int32_t>(pack.labels.size());
        pack.labels.push_back(std::move(label));
    }
}

// ---- POIs -------------------------------------------------------------------------------

// The data levels that carry a POI unless its file says otherwise, and the
// display mask that shows it at every scale class those levels are read at.
constexpr int kFirstPoiLevel = 3;
constexpr uint32_t kPoiMask = 0x1F;
// Region of the icon file.
constexpr uint32_t kIconDirType = 2;

// A plain 24-bit BMP of w x h in one colour (the icon of a POI type).
std::vector<uint8_t> plainBmp(uint16_t w, uint16_t h, uint32_t rgb)
{
    const uint32_t row = (3u * w + 3u) & ~3u;
    const uint32_t size = 54 + row * h;
    mapdb::Bytes b;
    b.u8('B');
    b.u8('M');
    b.u32(size);
    b.u32(0);
    b.u32(54);
    b.u32(40);
    b.u32(w);
    b.u32(h);
    b.u16(1);
    b.u16(24);
    b.u32(0);
    b.u32(row * h);
    b.u32(2835);
    b.u32(2835);
    b.u32(0);
    b.u32(0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < row; ++x) {
            const uint32_t channel = x % 3;
            b.u8(x < 3u * w ? (rgb >> (8 * channel)) & 0xFFu : 0u);
        }
    }
    return b.data;
}

// ---- Freeway shields -------------------------------------------------------------------------

// Shields stand at most this many pixels apart at the coarsest scale value
// of a class (at least half as many).
constexpr double kShieldPixels = 160.0;
// The scale classes each data level is read at (the scene reads level 1
// above scale 40,000, 2 above 5,000, 3 above 500, else 4). Bit i of a point's
// 5-bit display mask shows it at class kMaskTopClass[level] - i; the 2D
// reader shows every level-4 point at class 15 as well.
constexpr uint8_t kLevelFirstClass[kLevels + 1] = {0, 1, 4, 7, 10};
constexpr uint8_t kLevelLastClass[kLevels + 1] = {0, 3, 6, 9, 15};
constexpr uint8_t kMaskTopClass[kLevels + 1] = {0, 3, 6, 9, 14};
constexpr int kMaskBits = 5;
// No shields beyond scale 40,000 (classes 1 to 3, data level 1): there the
// scene keeps the type of no plain point (above 100,000: a number without
// its kind) and places every label without overlap test (from 99,998: the
// shields of a whole city on one spot).
constexpr uint8_t kFirstShieldClass = 4;

// Metres between shields at a scale class.
double shieldStep(uint8_t cls) { return kShieldPixels * kClassTop[cls] * kScaleToUnits * kMetresPerUnit; }

// A run of a numbered road: its ways of one number and shield kind joined
// end to end (one-way ways only in their driving direction).
struct ShieldRun {
    uint8_t kind = 0;
    std::string text;
    std::vector<Point> points;
};

std::vector<ShieldRun> shieldRuns(const std::vector<Road> &roads)
{
    std::map<std::pair<uint8_t, std::string>, std::vector<size_t>> groups;
    for (size_t i = 0; i < roads.size(); ++i) {
        const Road &r = roads[i];
        const uint8_t kind = rc::shieldKind(r.codes.lineClass);
        if (kind != 0 && !r.ref.empty() && r.points.size() >= 2) groups[{kind, r.ref}].push_back(i);
    }
    std::vector<ShieldRun> runs;
    for (const auto &[key, ways] : groups) {
        std::unordered_map<uint64_t, std::vector<size_t>> starts, ends;
        for (size_t w : ways) {
            starts[keyOf(roads[w].points.front())].push_back(w);
            ends[keyOf(roads[w].points.back())].push_back(w);
        }
        std::unordered_set<size_t> used;
        // An unused way that meets the run at p: one whose start (atStart)
        // or end is p, or else a two-way one that meets it the other way
        // round (*turned).
        auto meet = [&](const Fine &p, bool atStart, bool *turned) -> const Road * {
            for (int pass = 0; pass < 2; ++pass) {
                const bool starting = pass == 0 ? atStart : !atStart;
                const auto &byEnd = starting ? starts : ends;
                const auto it = byEnd.find(keyOf(p));
                if (it == byEnd.end()) continue;
                for (size_t w : it->second) {
                    if (used.count(w) || (pass == 1 && roads[w].codes.direction != rc::kDirBoth)) continue;
                    used.insert(w);
                    *turned = pass == 1;
                    return &roads[w];
                }
            }
            return nullptr;
        };
        for (size_t w : ways) {
            if (!used.insert(w).second) continue;
            std::vector<Fine> run = roads[w].points;
            bool turned = false;
            while (const Road *next = meet(run.back(), true, &turned)) {
                if (turned) run.insert(run.end(), next->points.rbegin() + 1, next->points.rend());
                else run.insert(run.end(), next->points.begin() + 1, next->points.end());
            }
            while (const Road *prev = meet(run.front(), false, &turned)) {
                if (turned) run.insert(run.begin(), prev->points.rbegin(), prev->points.rend() - 1);
                else run.insert(run.begin(), prev->points.begin(), prev->points.end() - 1);
            }
            ShieldRun sr;
            sr.kind = key.first;
            sr.text = key.second;
            for (const Fine &f : run) {
                const Point p = unitPoint(f);
                if (sr.points.empty() || !samePoint(sr.points.back(), p)) sr.points.push_back(p);
            }
            if (sr.points.size() >= 2) runs.push_back(std::move(sr));
        }
    }
    return runs;
}

// The shield points of a data level, by mesh: along each run one at its
// middle and one at every whole step of the level's most detailed class
// from it; a coarser class shows every n-th of them (n the largest power of
// two up to its step over the detailed one).
void placeShields(const std::vector<ShieldRun> &runs, const std::map<uint8_t, uint32_t> &categories, int level,
                  const mapdb::Grid &grid, std::map<uint32_t, std::vector<mapdb::Map2dPoint>> &points)
{
    const uint8_t first = std::max(kLevelFirstClass[level], kFirstShieldClass);
    const uint8_t last = kLevelLastClass[level];
    if (first > last) return;
    const double step = shieldStep(last);
    std::array<long, kClasses + 1> every{};
    for (uint8_t c = first; c <= last; ++c) {
        every[c] = 1L << std::clamp(static_cast<long>(std::floor(std::log2(shieldStep(c) / step))), 0L, 30L);
    }
    const uint8_t top = kMaskTopClass[level];
    for (const ShieldRun &run : runs) {
        std::vector<double> at(run.points.size(), 0.0);  // metres from the run's start
        for (size_t k = 1; k < run.points.size(); ++k) at[k] = at[k - 1] + metresBetween(run.points[k - 1], run.points[k]);
        const double length = at.back();
        if (length <= 0.0) continue;
        const long side = static_cast<long>(std::floor(length / 2.0 / step));
        size_t seg = 0;
        for (long k = -side; k <= side; ++k) {
            uint32_t mask = 0;
            for (uint8_t c = first; c <= std::min(last, top); ++c) {
                if (top - c < kMaskBits && std::labs(k) % every[c] == 0) mask |= 1u << (top - c);
            }
            if (mask == 0 && level != kLevels) continue;  // shown at no class
            const double d = length / 2.0 + static_cast<double>(k) * step;
            while (seg + 2 < at.size() && at[seg + 1] < d) ++seg;
            const double len = at[seg + 1] - at[seg];
            const double t = len > 0.0 ? std::clamp((d - at[seg]) / len, 0.0, 1.0) : 0.0;
            const Point &a = run.points[seg];
            const Point &b = run.points[seg + 1];
            mapdb::Map2dPoint point;
            point.at = {static_cast<int32_t>(std::lround(a.x + t * (b.x - a.x))),
                        static_cast<int32_t>(std::lround(a.y + t * (b.y - a.y)))};
            point.category = categories.at(run.kind);
            point.mask = mask;
            point.name = run.text;
            points[grid.meshId(level, point.at.x, point.at.y)].push_back(std::move(point));
        }
    }
}

}  // namespace

size_t Skipped::total() const
{
    size_t n = broken + duplicates + areas;
    for (const auto &e : unknownKinds) n += e.second;
    return n;
}

Verdict classify(const Tags &tags, Codes &c)
{
    c = Codes{};
    std::string_view highway = tag(tags, "highway");
    const bool construction = highway == "construction" || tag(tags, "construction") == "yes";
    if (highway == "construction") {
        // A road being built: the kind it will be, closed and drawn as such.
        const rc::HighwayCodes *future = rc::highwayCodes(tag(tags, "construction"));
        highway = future ? future->highway : std::string_view("road");
    }
    const rc::HighwayCodes *row = rc::highwayCodes(highway);
    if (!row) return Verdict::UnknownKind;
    if (tag(tags, "area") == "yes") return Verdict::Area;
    c.row = row;
    c.kind = row->kind;
    c.lineClass = row->lineClass;
    c.roadLevel = row->roadLevel;
    c.layer = layerOf(tag(tags, "layer"));
    if (construction) c.form = rc::kFormConstruction;
    else if (present(tag(tags, "tunnel"))) c.form = rc::kFormTunnel;
    else if (present(tag(tags, "bridge"))) c.form = rc::kFormBridge;
    if (row->use == rc::Use::Drawn) {
        c.direction = rc::kDirClosed;
        return Verdict::Road;
    }
    const bool roundabout = tag(tags, "junction") == "roundabout";
    const std::string_view service = tag(tags, "service");
    if (roundabout) c.kind = rc::kKindRoundabout;
    else if (highway == "service" && (service == "parking_aisle" || service == "parking")) c.kind = rc::kKindParking;
    c.speed = speedOf(tag(tags, "maxspeed"), row->defaultSpeed);
    // motor_vehicle, when given, decides over access.
    const std::string_view motor = tag(tags, "motor_vehicle");
    const std::string_view access = motor.empty() ? tag(tags, "access") : motor;
    if (construction || access == "no" || access == "private") {
        c.direction = rc::kDirClosed;
        c.lineClass = rc::closedClass(row->lineClass);
        return Verdict::Road;
    }
    const std::string_view oneway = tag(tags, "oneway");
    if (oneway == "yes" || oneway == "true" || oneway == "1") {
        c.direction = rc::kDirAlong;
    } else if (oneway == "-1" || oneway == "reverse") {
        c.direction = rc::kDirAlong;
        c.reversed = true;
    } else if (oneway == "no" || oneway == "false" || oneway == "0") {
        c.direction = rc::kDirBoth;
    } else {
        c.direction = roundabout || row->onewayDefault ? rc::kDirAlong : rc::kDirBoth;
    }
    if (roundabout) c.lineClass = rc::kClassRoundabout;
    else if (c.direction == rc::kDirAlong && row->divided) c.roadLevel = rc::kLevelDivided;
    return Verdict::Road;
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
    network = Network{};
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return fail("cannot read " + path);
    gzbuffer(f, 1 << 16);
    Text text(f);
    Collector collector(network);
    std::string topKey;
    bool features = false;
    using Event = nlohmann::json::parse_event_t;
    const auto callback = [&](int depth, Event event, nlohmann::json &parsed) {
        if (event == Event::key && depth == 1 && parsed.is_string()) {
            topKey = parsed.get<std::string>();
            features = features || topKey == "features";
        }
        if (event == Event::object_end && depth == 2 && topKey == "features") {
            collector.feature(parsed);
            return false;  // the feature is used up: the parser keeps nothing of it
        }
        return true;
    };
    const nlohmann::json doc = nlohmann::json::parse(TextIterator(&text), TextIterator(), callback, false);
    const bool failed = text.failed();
    gzclose(f);
    if (failed) return fail("cannot decompress " + path);
    if (doc.is_discarded() || !doc.is_object() || !features) return fail(path + " is not a GeoJSON feature collection");
    if (network.roads.empty()) return fail(path + " holds no roads");
    return true;
}

bool readPois(const std::string &path, std::vector<Poi> &pois, size_t *skipped, std::string *error)
{
    auto fail = [&](const std::string &m) {
        if (error) *error = m;
        return false;
    };
    pois.clear();
    size_t dropped = 0;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return fail("cannot read " + path);
    std::string text;
    char chunk[1 << 15];
    int got = 0;
    while ((got = gzread(f, chunk, sizeof(chunk))) > 0) text.append(chunk, static_cast<size_t>(got));
    const bool failed = got < 0;
    gzclose(f);
    if (failed) return fail("cannot decompress " + path);
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("features") || !doc["features"].is_array()) {
        return fail(path + " is not a GeoJSON feature collection");
    }
    for (const auto &feature : doc["features"]) {
        const Tags tags = tagsOf(feature.value("properties", nlohmann::json::object()));
        const auto geometry = feature.find("geometry");
        std::vector<Fine> at;
        const std::string_view typeText = tag(tags, "type");
        const uint32_t type = number(typeText);
        const bool point = geometry != feature.end() && geometry->is_object() && geometry->value("type", "") == "Point" &&
                           geometry->contains("coordinates") &&
                           finePoints(nlohmann::json::array({(*geometry)["coordinates"]}), at) && at.size() == 1;
        // Optional: the POI id and the data levels ("A" or "A-B").
        const std::string_view idText = tag(tags, "id");
        const std::string_view levels = tag(tags, "levels");
        const bool idOk = idText.size() <= 6 && idText.find_first_not_of("0123456789") == std::string_view::npos;
        int first = kFirstPoiLevel;
        int last = kLevels;
        bool levelsOk = true;
        if (!levels.empty()) {
            const auto digit = [](char c) { return c >= '1' && c <= '0' + kLevels; };
            levelsOk = (levels.size() == 1 && digit(levels[0])) ||
                       (levels.size() == 3 && digit(levels[0]) && levels[1] == '-' && digit(levels[2]));
            first = levels[0] - '0';
            last = levels.size() == 3 ? levels[2] - '0' : first;
            levelsOk = levelsOk && first <= last;
        }
        if (!point || typeText.empty() || typeText.size() > 6 || type == 0 || type > 999999 || !idOk || !levelsOk) {
            ++dropped;
            continue;
        }
        const uint32_t id = idText.empty() ? static_cast<uint32_t>(pois.size() + 1) : number(idText);
        pois.push_back({unitPoint(at[0]), type, transliterate(std::string(tag(tags, "name"))), id, first, last});
    }
    if (skipped) *skipped = dropped;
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
    // Road widths in decimetres by width class (the lane count): entry k of
    // the stored table is class k + 1; class 0 (no lanes) is the reader's
    // own empty entry and is not stored.
    for (uint32_t lanes = 1; lanes <= kMaxWidthClass; ++lanes) region.config.roadWidths.push_back(lanes * kLaneWidthDm);
    region.config.languages = {0, 1};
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
    mapdb::addMap2dFiles(scene.config);
    // POI types: record 0 is none (the reader's own, not stored); the type of
    // record k (from 1) shows icon k of the icon file.
    std::vector<uint32_t> poiTypes;
    for (const Poi &q : network.pois) poiTypes.push_back(q.type);
    std::sort(poiTypes.begin(), poiTypes.end());
    poiTypes.erase(std::unique(poiTypes.begin(), poiTypes.end()), poiTypes.end());
    if (!poiTypes.empty()) {
        region.config.poiTypes.clear();
        for (size_t k = 0; k < poiTypes.size(); ++k) {
            region.config.poiTypes.push_back({poiTypes[k], static_cast<uint32_t>(k + 1)});
        }
        scene.config.dirs.push_back({kIconDirType, "overall/icon"});
        scene.config.setFile(kIconFileType, static_cast<uint32_t>(scene.config.dirs.size()), "icon23.dat");
    }
    // Shield kinds: type records after the POI types, without icon.
    const std::vector<ShieldRun> shields = shieldRuns(network.roads);
    std::map<uint8_t, uint32_t> shieldCategories;
    for (const ShieldRun &run : shields) {
        if (shieldCategories.count(run.kind)) continue;
        region.config.poiTypes.push_back({run.kind, 0});
        shieldCategories[run.kind] = static_cast<uint32_t>(region.config.poiTypes.size());
    }
    scene.config.dirs.push_back({3, "guide"});
    scene.config.setFile(kGuideType, static_cast<uint32_t>(scene.config.dirs.size()), "guide.dat");
    // The guide file's junction entries name maneuvers by their index in the sound-id table.
    scene.config.sounds = mapdb::maneuverSoundTable();
    // The city's 3D block file: declared, not written (the road extract has
    // no buildings); block data can be put into a copy of the city.
    scene.config.dirs.push_back({3, kBlockFileDir});
    scene.config.setFile(kBlockFileType, static_cast<uint32_t>(scene.config.dirs.size()), kBlockFileName);

    // Junctions by level: points that two drivable roads of the level share
    // (or one road twice; a ring's closing point counts once).
    std::unordered_map<uint64_t, std::array<uint16_t, kLevels>> uses;
    for (const Road &r : network.roads) {
        if (!isOpenCar(r)) continue;
        const size_t top = static_cast<size_t>(std::clamp<int>(r.codes.row->topLevel, 1, kLevels) - 1);
        const bool ring = r.points.size() >= 3 && r.points.front() == r.points.back();
        for (size_t i = 0; i + (ring ? 1 : 0) < r.points.size(); ++i) {
            uint16_t &n = uses[keyOf(r.points[i])][top];
            n = static_cast<uint16_t>(std::min(n + 1, 0xFFFF));
        }
    }
    std::array<std::unordered_set<uint64_t>, kLevels> junctions;
    for (const auto &[key, counts] : uses) {
        uint32_t sum = 0;
        for (int l = 0; l < kLevels; ++l) {
            sum += counts[static_cast<size_t>(l)];
            if (sum >= 2) junctions[static_cast<size_t>(l)].insert(key);
        }
    }

    auto map = std::make_shared<mapdb::Map2dScene>();
    map->options.languages = {0, 1};
    map->options.triangleLists = {1, 1, 1, 1};
    map->options.alignedOrigins = true;
    mapdb::Map2dCity &content = map->cities[adcode];
    size_t meshes = 0;
    size_t pieces = 0;
    // Guidance roads: the level-4 roads open to cars, numbered as the 2D map stores them.
    const mapdb::Cover regionCover = grid.cover(kLevels, region.rect);
    const mapdb::Cover cityCover = grid.cover(kLevels, city.rect);
    std::vector<mapdb::GuideBuildRoad> guideRoads;
    // Route network: the same roads, on the meshes of layers 4, 3 and 2.
    RouteInput routeInput;
    std::array<mapdb::Cover, ROULF_LEVELS> routeRegionCover, routeCityCover;
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        const int layer = ROULF_LEVEL_LAYER(L);
        routeRegionCover[L] = grid.cover(layer, region.rect);
        routeCityCover[L] = grid.cover(layer, city.rect);
        routeInput.entries[L] = static_cast<uint32_t>(std::max(0, routeCityCover[L].count()));
        routeInput.regionMeshes[L] = static_cast<uint32_t>(std::max(0, routeRegionCover[L].count()));
    }
    routeInput.cities = {adcode};
    routeInput.regionCode = region.code;
    bool levelOne = false;
    for (int level = 1; level <= kLevels; ++level) {
        const mapdb::Level &lv = scene.levels.at(static_cast<size_t>(level - 1));
        const LevelGrid lg{level, static_cast<int32_t>(4 * lv.a1), static_cast<int32_t>(3 * lv.a0)};
        const std::unordered_set<uint64_t> &cuts = junctions[static_cast<size_t>(level - 1)];
        std::map<uint32_t, std::vector<Placed>> byMesh;
        uint32_t word = 0;
        if (level == kLevels) {
            // Restrictions at the stored point of their via node.
            for (const TurnRestriction &t : network.restrictions) {
                routeInput.turns.push_back({t.only, t.from, t.to, lg.quantize(Fine{t.lon, t.lat})});
            }
        }
        for (const Road &r : network.roads) {
            if (r.codes.row->topLevel > level) continue;
            const std::vector<std::vector<Fine>> runs =
                isOpenCar(r) ? cutAtJunctions(r, cuts) : std::vector<std::vector<Fine>>{r.points};
            for (const std::vector<Fine> &run : runs) {
                for (MeshPiece &piece : cutAtMeshes(grid, lg, run)) {
                    const uint32_t mesh = piece.mesh;
                    byMesh[mesh].push_back({orderOf(r), lineOf(r, piece, ++word), &r});
                }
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
                // Shown at every scale class its level is read at, with every
                // point (the closing one included) kept.
                area.nibbles.assign(a.ring.size() + 1, roadcodes::kNibbleEveryClass);
                area.kind = kKindPedestrianArea;
                area.name = a.name;
                area.triangles = {triangulate(a.ring)};
                areas[mesh].push_back(std::move(area));
            }
        }
        std::map<uint32_t, std::vector<mapdb::Map2dPoint>> points;
        for (const Poi &q : network.pois) {
            if (level >= q.firstLevel && level <= q.lastLevel) {
                mapdb::Map2dPoint point;
                point.at = q.at;
                point.category = static_cast<uint32_t>(
                    std::lower_bound(poiTypes.begin(), poiTypes.end(), q.type) - poiTypes.begin() + 1);
                point.mask = kPoiMask;
                point.name = q.name;
                point.poiId = q.id;
                points[grid.meshId(level, q.at.x, q.at.y)].push_back(std::move(point));
            }
        }
        placeShields(shields, shieldCategories, level, grid, points);
        std::set<uint32_t> ids;
        for (const auto &e : byMesh) ids.insert(e.first);
        for (const auto &e : areas) ids.insert(e.first);
        for (const auto &e : points) ids.insert(e.first);
        for (uint32_t id : ids) {
            const Rect r = grid.meshRect(level, id);
            mapdb::Map2dMesh mesh;
            mesh.level = level;
            mesh.at = {r.left + 1, r.top - 1};
            std::vector<Placed> &placed = byMesh[id];
            // Roads open to cars first: the area-line query stops at its
            // record block, and must not be filled with footways. Pieces of
            // one name stand together, so that the pieces continuing a name
            // share its pack (label references name roads of the pack).
            std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
                return a.order != b.order ? a.order < b.order : a.line.name < b.line.name;
            });
            // The meshes of layers 4, 3 and 2 that hold this mesh (levels 0-2 of the route network).
            std::array<uint32_t, ROULF_LEVELS> routeMesh{}, routeEntry{};
            if (level == kLevels) {
                for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
                    const int layer = ROULF_LEVEL_LAYER(L);
                    const uint32_t world = grid.meshId(layer, r.left + 1, r.top - 1);
                    routeMesh[L] = grid.numberIn(layer, routeRegionCover[L], world);
                    routeEntry[L] = grid.numberIn(layer, routeCityCover[L], world);
                }
            }
            for (size_t k = 0; k < placed.size(); ++k) {
                if (level != kLevels || placed[k].order != 0) continue;
                const Road &road = *placed[k].road;
                const mapdb::Map2dLine &l = placed[k].line;
                RouteRoad rr;
                rr.mesh = routeMesh;
                rr.entry = routeEntry;
                rr.pack = static_cast<uint8_t>(k / kRoadsPerPack);
                rr.record = static_cast<uint32_t>(k % kRoadsPerPack + 1);
                rr.packRecords =
                    static_cast<uint32_t>(std::min(kRoadsPerPack, placed.size() - k / kRoadsPerPack * kRoadsPerPack));
                rr.points = l.points;
                rr.direction = road.codes.direction;
                rr.routeClass = road.codes.row->routeClass;
                rr.roadType = road.codes.row->roadType;
                rr.speed = road.codes.speed;
                rr.way = road.id;
                routeInput.roads.push_back(std::move(rr));
                mapdb::GuideBuildRoad g;
                g.cityMesh = grid.numberIn(level, cityCover, id);
                g.mesh = grid.numberIn(level, regionCover, id);
                // Object number: the pack index in the top byte, the record number in the pack below.
                g.record = static_cast<uint32_t>(((k / kRoadsPerPack) << 24) | (k % kRoadsPerPack + 1));
                g.word = l.prop.word;
                g.from = keyOf(l.points.front());
                g.to = keyOf(l.points.back());
                g.points = l.points;
                g.oneway = road.codes.direction == rc::kDirAlong;
                g.turnLanes = road.turnLanes;
                g.turnLanesBackward = road.turnLanesBackward;
                g.lineClass = static_cast<uint8_t>(l.roadClass);
                g.kind = static_cast<uint8_t>(l.kind);
                guideRoads.push_back(std::move(g));
            }
            for (size_t i = 0; i < placed.size() || mesh.packs.empty(); i += kRoadsPerPack) {
                mapdb::Map2dPack pack;
                for (size_t k = i; k < std::min(placed.size(), i + kRoadsPerPack); ++k) {
                    pack.roads.push_back(std::move(placed[k].line));
                }
                labelPack(pack);
                mesh.packs.push_back(std::move(pack));
                if (placed.empty()) break;
            }
            if (level == kLevels) pieces += placed.size();
            levelOne = levelOne || level == 1;
            mesh.packs.front().areas = std::move(areas[id]);
            mesh.packs.front().points = std::move(points[id]);
            content.meshes.push_back(std::move(mesh));
            ++meshes;
        }
    }
    // The files the city must hold (the completeness check of the data
    // description): its level-1 2D map, companion and names, its detailed
    // codes and its guidance data.
    if (levelOne) {
        city.checkList = {mapdb::kMap2dTypeL1, mapdb::kMap2dCompanionL1};
        if (!scene.config.languages.empty() && scene.config.languages[0].second.size() > mapdb::kNameColumnL1) {
            city.checkList.push_back(scene.config.languages[0].second[mapdb::kNameColumnL1]);
        }
    }
    city.checkList.push_back(35);
    city.checkList.push_back(kGuideType);
    region.cities = {city};
    scene.regions = {region};
    auto route = std::make_shared<RouteNetwork>();
    if (!buildRouteNetwork(routeInput, *route, error)) return false;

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
    options.cityWriters.push_back([route](const mapdb::WriteContext &ctx, const mapdb::SceneRegion &reg,
                                          const mapdb::SceneCity &c, std::string *err) {
        const std::pair<std::string, std::vector<uint8_t>> files[] = {
            {ctx.pathOf(kRouteFileType, reg, &c), mapdb::writeRouteFile(route->file)},
            {ctx.pathOf(kMeshCorridorType, reg, &c), mapdb::writeMeshCorridor(route->meshCorridor)},
            {ctx.pathOf(kCityCorridorType, reg, &c), mapdb::writeCityCorridor(route->cityCorridor)}};
        for (const auto &[path, bytes] : files) {
            if (path.empty() || !mapdb::writeFile(path, bytes)) {
                if (err) *err = "cannot write " + path;
                return false;
            }
        }
        return true;
    });
    if (!poiTypes.empty()) {
        // A plain icon per POI type, at one size, in the kind-1 icon index file.
        auto icons = std::make_shared<mapdb::IconFile>();
        mapdb::IconSize size{kIconPixels, kIconPixels, {}};
        for (uint32_t type : poiTypes) {
            mapdb::IconEntry e;
            e.name = std::to_string(type);
            e.bytes = plainBmp(kIconPixels, kIconPixels, (type * 2654435761u) & 0xFFFFFFu);
            e.rect[0] = 0;
            e.rect[1] = static_cast<uint32_t>(kIconPixels) | (static_cast<uint32_t>(kIconPixels) << 16);
            size.icons.push_back(std::move(e));
        }
        icons->sizes.push_back(std::move(size));
        options.cityWriters.push_back([icons](const mapdb::WriteContext &ctx, const mapdb::SceneRegion &reg,
                                              const mapdb::SceneCity &c, std::string *err) {
            const std::string path = ctx.pathOf(kIconFileType, reg, &c);
            if (!mapdb::writeFile(path, mapdb::encodeIconFile(*icons).data)) {
                if (err) *err = "cannot write " + path;
                return false;
            }
            return true;
        });
    }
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
    summary.pieces = pieces;
    summary.meshes = meshes;
    summary.bytes = folderBytes(out);
    summary.skipped = network.skipped;
    summary.route = route->stats;
    return true;
}

std::string summaryLine(const Summary &s)
{
    return "citybuild: " + std::to_string(s.adcode) + (s.name.empty() ? "" : " " + s.name) + ": " +
           std::to_string(s.roads) + " roads, " + std::to_string(s.meshes) + " meshes, " + std::to_string(s.bytes) +
           " bytes, " + routeStatsText(s.route);
}

std::string skippedLine(const Skipped &s)
{
    std::vector<std::string> parts;
    size_t unknown = 0;
    std::string kinds;
    for (const auto &[kind, n] : s.unknownKinds) {
        unknown += n;
        kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(n);
    }
    if (unknown) parts.push_back(std::to_string(unknown) + " features of unknown highway kinds (" + kinds + ")");
    if (s.broken) parts.push_back(std::to_string(s.broken) + " with broken geometry");
    if (s.duplicates) parts.push_back(std::to_string(s.duplicates) + (s.duplicates == 1 ? " duplicate" : " duplicates"));
    if (s.areas) parts.push_back(std::to_string(s.areas) + " areas other than pedestrian areas");
    std::string line = "citybuild: skipped ";
    if (parts.empty()) return line + "nothing";
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
    return line;
}

}  // namespace navi::citybuild
