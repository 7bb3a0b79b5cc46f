#include "tools/mapdb/mapdb_guide_build.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "Engine/data/lanecodes.h"
#include "Engine/data/roadcodes.h"
#include "Engine/guide/maneuvercodes.h"

namespace navi::mapdb {

namespace {

namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

// Lane marks: largest angle still taken as straight on, smallest taken as a U-turn.
constexpr double kThroughDegrees = 30.0;
constexpr double kUTurnDegrees = 150.0;
constexpr uint32_t kMaxLanes = GLANE_MARK_MAX_LANES;

// Maneuvers: upper bounds of the angle bands (degrees of bearing change).
constexpr double kNoManeuverDegrees = 30.0;
constexpr double kSlightDegrees = 60.0;
constexpr double kTurnDegrees = 120.0;
constexpr double kSharpDegrees = 165.0;
// A fork: roads within 45 degrees of straight on, neighbours less than 30 apart.
constexpr double kForkSpreadDegrees = 45.0;
constexpr double kForkApartDegrees = 30.0;
// Fewer road ends than this at a node make a bend, not a junction.
constexpr size_t kJunctionDegree = 3;

// Bearings are taken to the point this far along a road from the node.
constexpr double kBearingMetres = 20.0;
// A road shorter than that goes on through nodes where it meets only one other
// road (cuts at mesh borders, a junction of roads no car drives): at most this many.
constexpr int kMaxContinuations = 16;
// Ring pieces walked when the exits of a roundabout are counted.
constexpr int kMaxRingSteps = 256;
// Metres per map unit (1e-6 degree) along a meridian.
constexpr double kMetresPerUnit = 6378137.0 * M_PI / 180.0 * 1e-6;

double radians(double degrees) { return degrees * M_PI / 180.0; }

// An angle in (-180, 180].
double normalised(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

std::vector<std::string> split(const std::string &s, char c)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, c)) out.push_back(part);
    if (s.empty() || s.back() == c) out.emplace_back();  // an empty last value
    return out;
}

bool allows(const std::string &value, GuideTurn turn)
{
    if (turn == GuideTurn::Through) {
        return value == "through" || value == "none" || value.empty();
    }
    const std::string side = turn == GuideTurn::Left ? "left" : "right";
    return value == side || value == "slight_" + side || value == "sharp_" + side;
}

// One end of a road at a node: its first point (atStart) or its last.
struct End {
    size_t road = 0;
    bool atStart = false;
};

// A road that can be entered at a node, with the bearing change into it.
struct Turning {
    End end;
    double angle = 0;  // (-180, 180], positive to the left
};

// The roads by junction node and the geometry of their ends.
class Junctions {
public:
    explicit Junctions(const std::vector<GuideBuildRoad> &roads) : roads_(roads)
    {
        for (size_t i = 0; i < roads.size(); ++i) {
            if (roads[i].points.size() < 2) continue;
            ends_.emplace(roads[i].from, End{i, true});
            ends_.emplace(roads[i].to, End{i, false});
        }
    }

    // Road ends at a node (a road whose ends meet there counts twice).
    size_t degree(uint64_t node) const { return ends_.count(node); }

    static bool ring(const GuideBuildRoad &r) { return rc::loaderRoundabout(r.lineClass); }
    static bool connector(const GuideBuildRoad &r) { return r.kind == rc::kKindConnector; }

    // Bearing from the node of an end to the point kBearingMetres along the road.
    double awayBearing(End e) const
    {
        const GuideBuildRoad &first = roads_[e.road];
        const uint64_t node = e.atStart ? first.from : first.to;
        const Point origin = e.atStart ? first.points.front() : first.points.back();
        const double cosLat = std::cos(radians(origin.y * 1e-6));
        double px = 0, py = 0, walked = 0;
        End cur = e;
        for (int hop = 0; hop <= kMaxContinuations; ++hop) {
            const std::vector<Point> &pts = roads_[cur.road].points;
            const size_t n = pts.size();
            for (size_t k = 1; k < n; ++k) {
                const Point &p = pts[cur.atStart ? k : n - 1 - k];
                const double x = (static_cast<double>(p.x) - origin.x) * kMetresPerUnit * cosLat;
                const double y = (static_cast<double>(p.y) - origin.y) * kMetresPerUnit;
                const double step = std::hypot(x - px, y - py);
                if (walked + step >= kBearingMetres && step > 0) {
                    const double t = (kBearingMetres - walked) / step;
                    return bearingOf(px + t * (x - px), py + t * (y - py));
                }
                walked += step;
                px = x;
                py = y;
            }
            const GuideBuildRoad &r = roads_[cur.road];
            const uint64_t far = cur.atStart ? r.to : r.from;
            if (far == node || degree(far) != 2) break;
            bool found = false;
            const auto range = ends_.equal_range(far);
            for (auto it = range.first; it != range.second; ++it) {
                const End &o = it->second;
                if (o.road == cur.road && o.atStart != cur.atStart) continue;  // where we arrive
                if (o.road == e.road) break;  // back on the first road
                cur = o;
                found = true;
                break;
            }
            if (!found) break;
        }
        return bearingOf(px, py);  // the whole length, shorter than kBearingMetres
    }

    // The roads that can be entered at the end of `in` (its end at the node),
    // other than `in` itself, with the bearing change from `in` into each.
    std::vector<Turning> turnings(End in, double *inBearing = nullptr) const
    {
        const GuideBuildRoad &r = roads_[in.road];
        const uint64_t node = in.atStart ? r.from : r.to;
        const double inB = awayBearing(in) + 180.0;
        if (inBearing) *inBearing = inB;
        std::vector<Turning> out;
        std::set<size_t> listed;
        const auto range = ends_.equal_range(node);
        for (auto it = range.first; it != range.second; ++it) {
            const size_t o = it->second.road;
            if (o == in.road || listed.count(o)) continue;
            const GuideBuildRoad &road = roads_[o];
            End e;
            if (road.from == node) {
                e = {o, true};
            } else if (road.to == node && !road.oneway) {
                e = {o, false};
            } else {
                continue;  // cannot be entered here
            }
            listed.insert(o);
            out.push_back({e, normalised(awayBearing(e) - inB)});
        }
        return out;
    }

    // The exit roads of a ring entered at the node where `entry` (a ring
    // piece's end there) starts, in the order they are passed driving round:
    // at each ring node the roads that can be entered and are no ring pieces,
    // rightmost first; the entry node's own last.
    std::vector<End> ringExits(End entry) const
    {
        const GuideBuildRoad &first = roads_[entry.road];
        const uint64_t node = entry.atStart ? first.from : first.to;
        std::vector<End> exits;
        std::set<size_t> seen, visited;
        End cur = entry;
        for (int step = 0; step < kMaxRingSteps; ++step) {
            visited.insert(cur.road);
            const GuideBuildRoad &c = roads_[cur.road];
            const uint64_t at = cur.atStart ? c.to : c.from;
            std::vector<Turning> here = turnings(End{cur.road, !cur.atStart});
            std::sort(here.begin(), here.end(), [](const Turning &a, const Turning &b) { return a.angle < b.angle; });
            const Turning *next = nullptr;
            for (const Turning &t : here) {
                if (ring(roads_[t.end.road])) {
                    if (!visited.count(t.end.road) && (!next || std::fabs(t.angle) < std::fabs(next->angle))) next = &t;
                } else if (seen.insert(t.end.road).second) {
                    exits.push_back(t.end);
                }
            }
            if (at == node || !next) break;
            cur = next->end;
        }
        return exits;
    }

private:
    static double bearingOf(double x, double y)
    {
        return x == 0 && y == 0 ? 0.0 : std::atan2(y, x) * 180.0 / M_PI;
    }

    const std::vector<GuideBuildRoad> &roads_;
    std::multimap<uint64_t, End> ends_;
};

// The turn by the angle bands alone.
mc::Turn turnOfAngle(double a)
{
    const double m = std::fabs(a);
    if (m <= kNoManeuverDegrees) return mc::Turn::None;
    const bool left = a > 0;
    if (m <= kSlightDegrees) return left ? mc::Turn::SlightLeft : mc::Turn::SlightRight;
    if (m <= kTurnDegrees) return left ? mc::Turn::Left : mc::Turn::Right;
    if (m <= kSharpDegrees) return left ? mc::Turn::SharpLeft : mc::Turn::SharpRight;
    return left ? mc::Turn::UTurnLeft : mc::Turn::UTurnRight;
}

// The maneuver from road r into turnings[k] at a junction of `degree` road
// ends (ring entries aside: they are written per exit).
mc::Turn maneuverOf(const std::vector<GuideBuildRoad> &roads, const GuideBuildRoad &r,
                    const std::vector<Turning> &turnings, size_t k, size_t degree)
{
    if (degree < kJunctionDegree || Junctions::ring(r)) return mc::Turn::None;
    const GuideBuildRoad &o = roads[turnings[k].end.road];
    if (Junctions::ring(o)) return mc::Turn::None;
    // Roads that take their own maneuver never make a fork with the others:
    // staying on a motorway past an exit ramp is no "keep left".
    const auto ramp = [&](const GuideBuildRoad &x) { return Junctions::connector(x) && !Junctions::connector(r); };
    if (ramp(o)) {
        return r.lineClass == rc::kClassMotorway || r.lineClass == rc::kClassTrunk ? mc::Turn::RampOff
                                                                                   : mc::Turn::RampOn;
    }
    // The fork group of o: roads near straight on, each less than
    // kForkApartDegrees from the next.
    std::vector<double> fork;
    for (const Turning &t : turnings) {
        const GuideBuildRoad &x = roads[t.end.road];
        if (!Junctions::ring(x) && !ramp(x) && std::fabs(t.angle) < kForkSpreadDegrees) fork.push_back(t.angle);
    }
    const double a = turnings[k].angle;
    if (std::fabs(a) < kForkSpreadDegrees && fork.size() >= 2) {
        std::sort(fork.begin(), fork.end());
        double low = a, high = a;  // the group's rightmost and leftmost angles
        const auto at = std::find(fork.begin(), fork.end(), a);
        for (auto it = at; it != fork.begin() && *it - *(it - 1) < kForkApartDegrees; --it) low = *(it - 1);
        for (auto it = at; it + 1 != fork.end() && *(it + 1) - *it < kForkApartDegrees; ++it) high = *(it + 1);
        if (low < high) {
            if (a == high) return mc::Turn::KeepLeft;
            if (a == low) return mc::Turn::KeepRight;
            return mc::Turn::None;
        }
    }
    return turnOfAngle(a);
}

std::optional<uint32_t> soundOf(mc::Turn turn, uint32_t exit = 0)
{
    const uint32_t index = mc::soundIndexOf(turn, exit);
    return index != 0 ? std::optional<uint32_t>(index) : std::nullopt;
}

GuideLink linkTo(const GuideBuildRoad &from, const GuideBuildRoad &to)
{
    GuideLink l;
    l.object = to.word;
    l.sameMesh = to.mesh == from.mesh;
    l.mesh = to.mesh;
    return l;
}

}  // namespace

double guideBearing(const Point &a, const Point &b)
{
    const double x = (static_cast<double>(b.x) - a.x) * std::cos(radians(a.y * 1e-6));
    const double y = static_cast<double>(b.y) - a.y;
    return x == 0 && y == 0 ? 0.0 : std::atan2(y, x) * 180.0 / M_PI;
}

GuideTurn guideTurnOf(double inHeading, double outHeading)
{
    const double a = normalised(outHeading - inHeading);
    if (std::fabs(a) <= kThroughDegrees) return GuideTurn::Through;
    if (std::fabs(a) >= kUTurnDegrees) return GuideTurn::None;
    return a > 0 ? GuideTurn::Left : GuideTurn::Right;
}

std::optional<uint32_t> guideLaneMask(const std::string &turnLanes, GuideTurn turn)
{
    if (turnLanes.empty() || turn == GuideTurn::None) {
        return std::nullopt;
    }
    const std::vector<std::string> lanes = split(turnLanes, '|');
    uint32_t mask = 0;
    bool any = false;
    for (size_t i = 0; i < lanes.size() && i < kMaxLanes; ++i) {
        bool taken = false;
        for (const std::string &value : split(lanes[i], ';')) {
            taken = taken || allows(value, turn);
        }
        any = any || taken;
        mask |= GLANE_MarkField(static_cast<int>(i), taken ? GLANE_STATE_ROUTE : GLANE_STATE_OTHER);
    }
    return any ? std::optional<uint32_t>(mask) : std::nullopt;
}

GuideFile buildGuide(const std::vector<GuideBuildRoad> &roads, uint32_t meshCount)
{
    GuideFile f;
    f.meshes.resize(meshCount);
    const Junctions junctions(roads);
    for (size_t i = 0; i < roads.size(); ++i) {
        const GuideBuildRoad &r = roads[i];
        const uint32_t pack = r.record >> 24;
        const uint32_t number = r.record & 0xFFFFFFu;
        if (r.points.size() < 2 || r.cityMesh < 1 || r.cityMesh > meshCount || number < 1) continue;
        GuideRecord record;
        for (uint32_t direction = 0; direction < (r.oneway ? 1u : 2u); ++direction) {
            // Direction 0 drives r to its last point, direction 1 back to its first.
            const End in{i, direction == 1};
            const uint64_t node = in.atStart ? r.from : r.to;
            const size_t degree = junctions.degree(node);
            const std::string &lanes = direction == 0 ? r.turnLanes : r.turnLanesBackward;
            double inBearing = 0;
            const std::vector<Turning> turnings = junctions.turnings(in, &inBearing);
            std::set<size_t> direct;
            for (size_t k = 0; k < turnings.size(); ++k) {
                const GuideBuildRoad &o = roads[turnings[k].end.road];
                direct.insert(turnings[k].end.road);
                // Every road that can be entered here is listed; a turn too
                // sharp to be left, through or right gets no lane marks.
                const GuideTurn turn = guideTurnOf(0.0, turnings[k].angle);
                GuideJunction j;
                j.direction = direction;
                j.target = linkTo(r, o);
                j.sound = soundOf(maneuverOf(roads, r, turnings, k, degree));
                if (const std::optional<uint32_t> mask = guideLaneMask(lanes, turn)) {
                    j.laneMarks.push_back({*mask, 3, std::nullopt});
                }
                record.junctions.push_back(j);
            }
            // A ring's entry: the loader passes over the ring pieces and
            // matches the road after them, so one entry per exit names the
            // exit. A road that can also be entered here directly keeps its
            // own entry (a route to it does not go round the ring).
            if (degree < kJunctionDegree || Junctions::ring(r)) continue;
            for (const Turning &t : turnings) {
                if (!Junctions::ring(roads[t.end.road])) continue;
                const std::vector<End> exits = junctions.ringExits(t.end);
                for (size_t n = 0; n < exits.size(); ++n) {
                    if (direct.count(exits[n].road)) continue;
                    GuideJunction j;
                    j.direction = direction;
                    j.target = linkTo(r, roads[exits[n].road]);
                    // The exit's true number: a ring with more exits than
                    // the codes count gets the code that names no exit.
                    j.sound = soundOf(mc::Turn::Roundabout, static_cast<uint32_t>(n + 1));
                    record.junctions.push_back(j);
                }
                direct.insert(t.end.road);
                break;  // one ring per entry
            }
        }
        if (record.junctions.size() > 255) record.junctions.resize(255);
        std::vector<GuidePack> &packs = f.meshes[r.cityMesh - 1];
        if (packs.size() <= pack) packs.resize(pack + 1);
        if (packs[pack].records.size() < number) packs[pack].records.resize(number);
        packs[pack].records[number - 1] = record;
    }
    return f;
}

}  // namespace navi::mapdb
