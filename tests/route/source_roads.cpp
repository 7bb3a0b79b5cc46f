// The sample city's drivable roads from its source (source_roads.h).
#include "tests/route/source_roads.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "Engine/data/roadcodes.h"
#include "tools/citybuild/citybuild.h"

namespace navi::routetest {

namespace {

// Builds a graph of the drivable roads from a GeoJSON network and answers geometric and travel
// questions on it by plain linear scans and graph walks. load() turns consecutive way points into
// segments, and node() gives equal coordinates one id, so ways that share a point join there. The
// point queries project onto segments in local metres and return a Projection, whose segment index
// reachable() and throughTwoWay() then use as their place in the graph. load() must succeed first,
// since the queries read the tables it fills.
constexpr double kMetresPerUnitY = 0.111195;   // a millionth of a degree of latitude
constexpr double kAmbiguousMetres = 1.0;
// Two projections count as the same place up to this distance, so the two segments that meet at a
// bend do not make a point beside the bend ambiguous.
constexpr double kApartMetres = 5.0;

// A degree of longitude shrinks with the cosine of the latitude, so x needs its own scale; y is in
// millionths of a degree, hence the 1e-6 before the conversion to radians.
double kx(double y) { return kMetresPerUnitY * std::cos(y * 1e-6 * M_PI / 180.0); }

}  // namespace

// The x scale is taken at a's latitude, so swapping a and b can change the result slightly.
double metresBetween(const Pt &a, const Pt &b)
{
    return std::hypot((b.x - a.x) * kx(a.y), (b.y - a.y) * kMetresPerUnitY);
}

// Works in metres with p as the origin. With a at (-3, 4) and b at (7, 4), u is 30 / 100 = 0.3,
// the foot is (0, 4) and the distance 4. t may be null.
double metresToSegment(const Pt &p, const Pt &a, const Pt &b, double *t)
{
    const double fx = kx(p.y);
    const double ax = (a.x - p.x) * fx, ay = (a.y - p.y) * kMetresPerUnitY;
    const double bx = (b.x - p.x) * fx, by = (b.y - p.y) * kMetresPerUnitY;
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // The clamp keeps the foot between the end points, and a segment without length gives 0, so
    // the distance is then the one to a and nothing is divided by zero.
    const double u = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
    if (t != nullptr) *t = u;
    return std::hypot(ax + u * dx, ay + u * dy);
}

// The new id is the size of nodes_ before the push, so nodes_, out_, around_ and touching_ must
// grow together; a known key returns its old id and leaves the tables alone.
uint32_t SourceRoads::node(int64_t key, const Pt &p)
{
    const auto [it, added] = ids_.emplace(key, static_cast<uint32_t>(nodes_.size()));
    if (added) {
        nodes_.push_back(p);
        out_.emplace_back();
        around_.emplace_back();
        touching_.emplace_back();
    }
    return it->second;
}

// Nothing is cleared first, so a second load adds to the network already held. error must point to
// a string, because the branch for an empty network writes through it.
bool SourceRoads::load(const std::string &path, std::string *error)
{
    citybuild::Network network;
    if (!citybuild::readGeoJson(path, network, error)) return false;
    for (const citybuild::Road &r : network.roads) {
        const uint8_t dir = r.codes.direction;
        if (!roadcodes::isOpen(dir) || r.points.size() < 2) continue;
        const bool forward = dir != roadcodes::kDirAgainst;
        const bool backward = dir != roadcodes::kDirAlong;
        // The builder's reader gives the roundabout kind to ways tagged
        // junction=roundabout, and to them only.
        const bool ring = r.codes.kind == roadcodes::kKindRoundabout;
        LaneApproach along{{}, forward ? r.turnLanes : std::string()};
        for (size_t i = 0; i + 1 < r.points.size(); ++i) {
            const citybuild::Fine &fa = r.points[i];
            const citybuild::Fine &fb = r.points[i + 1];
            // A repeated point would make a segment whose two ends are one node, and the walk in
            // throughTwoWay() relies on the ends being different.
            if (fa == fb) continue;
            // x fills the upper half of the key and y the lower; the unsigned cast keeps the sign
            // of a negative y out of the upper half. Dividing by 10 turns the reader's units into
            // Pt's.
            const uint32_t a = node((int64_t{fa.x} << 32) ^ static_cast<uint32_t>(fa.y), {fa.x / 10.0, fa.y / 10.0});
            const uint32_t b = node((int64_t{fb.x} << 32) ^ static_cast<uint32_t>(fb.y), {fb.x / 10.0, fb.y / 10.0});
            // The segment's id is the size of segs_ before it is pushed, so both ends must be
            // noted ahead of that push.
            touching_[a].push_back(static_cast<uint32_t>(segs_.size()));
            touching_[b].push_back(static_cast<uint32_t>(segs_.size()));
            segs_.push_back({a, b, forward, backward, ring});
            if (forward) out_[a].push_back(b);
            if (backward) out_[b].push_back(a);
            // Neighbours are kept once even when two ways run between the same nodes, because
            // throughTwoWay() takes the number of distinct neighbours as the kind of node.
            if (std::find(around_[a].begin(), around_[a].end(), b) == around_[a].end()) around_[a].push_back(b);
            if (std::find(around_[b].begin(), around_[b].end(), a) == around_[b].end()) around_[b].push_back(a);
            if (along.nodes.empty()) along.nodes.push_back(a);
            along.nodes.push_back(b);
        }
        // turn:lanes of the direction along the points, turn:lanes:backward
        // of the other (the builder's reader puts them in the points' order).
        if (along.nodes.size() >= 2) {
            // The reversed copy is made before along is moved into lanes_, which would leave its
            // nodes empty. A direction that may not be driven has an empty string here and is
            // dropped below.
            LaneApproach against{{along.nodes.rbegin(), along.nodes.rend()},
                                 backward ? r.turnLanesBackward : std::string()};
            if (!along.turnLanes.empty()) lanes_.push_back(std::move(along));
            if (!against.turnLanes.empty()) lanes_.push_back(std::move(against));
        }
    }
    if (segs_.empty()) {
        *error = path + ": no drivable road";
        return false;
    }
    return true;
}

// The first pass finds the smallest distance, the lower index winning a tie; the second looks for
// a rival. With the best at 3.0 m, a road 3.8 m away on the other side is within 4.0 m and its
// foot lies 6.8 m apart, so the point is ambiguous. Without segments found stays false.
Projection SourceRoads::nearest(const Pt &p) const
{
    Projection best;
    double bestM = 1e18;
    for (size_t i = 0; i < segs_.size(); ++i) {
        double t = 0;
        const double m = metresToSegment(p, nodes_[segs_[i].a], nodes_[segs_[i].b], &t);
        if (m < bestM) {
            bestM = m;
            best.segment = i;
            best.t = t;
        }
    }
    if (bestM >= 1e18) return best;
    const Pt &a = nodes_[segs_[best.segment].a];
    const Pt &b = nodes_[segs_[best.segment].b];
    best.found = true;
    best.metres = bestM;
    best.at = {a.x + best.t * (b.x - a.x), a.y + best.t * (b.y - a.y)};
    // Another road about as near whose projection lies apart: the point
    // could belong to either.
    for (size_t i = 0; i < segs_.size() && !best.ambiguous; ++i) {
        double t = 0;
        const Pt &c = nodes_[segs_[i].a];
        const Pt &d = nodes_[segs_[i].b];
        const double m = metresToSegment(p, c, d, &t);
        if (m > bestM + kAmbiguousMetres) continue;
        const Pt at{c.x + t * (d.x - c.x), c.y + t * (d.y - c.y)};
        best.ambiguous = metresBetween(at, best.at) > kApartMetres;
    }
    return best;
}

// Results come in segment order, not by distance, and a road exactly at the limit is included. The
// ambiguous flag is not worked out here.
std::vector<Projection> SourceRoads::near(const Pt &p, double metres) const
{
    std::vector<Projection> out;
    for (size_t i = 0; i < segs_.size(); ++i) {
        double t = 0;
        const Pt &a = nodes_[segs_[i].a];
        const Pt &b = nodes_[segs_[i].b];
        const double m = metresToSegment(p, a, b, &t);
        if (m > metres) continue;
        Projection q;
        q.found = true;
        q.segment = i;
        q.t = t;
        q.metres = m;
        q.at = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        out.push_back(q);
    }
    return out;
}

// A breadth-first search from the ends the car may leave by. Turning back at a node of a two-way
// road is allowed, since out_ lists both directions.
bool SourceRoads::reachable(const Projection &from, const Projection &to) const
{
    if (!from.found || !to.found) return false;
    const Segment &s = segs_[from.segment];
    const Segment &e = segs_[to.segment];
    // On one segment the car may get there directly: from 0.7 to 0.3 needs backward. If only
    // forward is open it has to come round to node a again, which the search below decides.
    if (from.segment == to.segment &&
        ((s.forward && to.t >= from.t) || (s.backward && to.t <= from.t))) {
        return true;
    }
    std::vector<char> seen(nodes_.size(), 0);
    std::deque<uint32_t> queue;
    auto push = [&](uint32_t n) {
        if (!seen[n]) {
            seen[n] = 1;
            queue.push_back(n);
        }
    };
    if (s.forward) push(s.b);
    if (s.backward) push(s.a);
    while (!queue.empty()) {
        const uint32_t n = queue.front();
        queue.pop_front();
        for (uint32_t m : out_[n]) push(m);
    }
    // Reaching an end node is not enough; the target segment must also be open from that end.
    return (seen[e.a] && e.forward) || (seen[e.b] && e.backward);
}

bool SourceRoads::throughTwoWay(const Projection &p) const
{
    if (!p.found) return false;
    const Segment &s = segs_[p.segment];
    if (!s.forward || !s.backward) return false;
    // Walk each way to the first node that is not a plain bend.
    for (uint32_t start : {s.a, s.b}) {
        uint32_t prev = start == s.a ? s.b : s.a;
        uint32_t at = start;
        // Two neighbours make a bend, one a dead end, three or more a junction. A closed loop
        // without junctions would never end the walk, so the step limit stops it at a bend, which
        // fails the test below.
        for (int steps = 0; steps < 10000 && around_[at].size() == 2; ++steps) {
            const uint32_t next = around_[at][0] == prev ? around_[at][1] : around_[at][0];
            prev = at;
            at = next;
        }
        if (around_[at].size() < 3) return false;
    }
    return true;
}

// Segments are drawn by index, so short ones come up as often as long ones. The network must not
// be empty, as the draw divides by its size. After 100000 misses the result is (0, 0).
Pt SourceRoads::randomPoint(std::mt19937 &rng, const tagGRECT &area, double maxMetres) const
{
    for (int tries = 0; tries < 100000; ++tries) {
        const Segment &s = segs_[rng() % segs_.size()];
        const Pt &a = nodes_[s.a];
        const Pt &b = nodes_[s.b];
        const double t = (rng() % 1001) / 1000.0;
        const Pt on{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        // The point on the road is tested, not the shifted one, so the result may lie outside area
        // by up to maxMetres.
        if (on.x < area.left || on.x > area.right || on.y < area.bottom || on.y > area.top) continue;
        // Sideways by up to maxMetres.
        const double fx = kx(on.y);
        const double dx = (b.x - a.x) * fx, dy = (b.y - a.y) * kMetresPerUnitY;
        const double len = std::hypot(dx, dy);
        if (len <= 0) continue;
        // The draw runs from 0 to 2000: 0 gives -maxMetres, 1000 gives 0 and 2000 gives
        // +maxMetres.
        const double side = ((rng() % 2001) / 1000.0 - 1.0) * maxMetres;
        // (-dy, dx) / len is the unit normal to the left of a -> b; for (30, 40) it is (-0.8,
        // 0.6). The divisions by the scales bring the shift back from metres to Pt's units.
        return {on.x - dy / len * side / fx, on.y + dx / len * side / kMetresPerUnitY};
    }
    return {};
}

}  // namespace navi::routetest
