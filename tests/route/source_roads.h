// The sample city's drivable roads as its source GeoJSON gives them, with the
// tests' own geometry: where a point's nearest drivable road lies, whether a
// car can get from one road to another (directions of travel; turn
// restrictions are not modelled), whether a road runs through (joins other
// roads at both ends), and the pieces of every road with the roads that meet
// at their ends and whether they belong to a roundabout ring. The truth
// route-ends and prompt checks are made against, apart from the engine's
// binding, search and guidance.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/frame/api/gtypes.h"

namespace navi::routetest {

// A point in millionths of a degree, kept fractional.
struct Pt {
    double x = 0;
    double y = 0;
};

// A piece of a drivable road between two consecutive points of its source
// way: its end nodes and the directions a car may take it.
struct Segment {
    uint32_t a;        // node ids
    uint32_t b;
    bool forward;      // a -> b allowed
    bool backward;     // b -> a allowed
    bool ring;         // part of a roundabout ring (junction=roundabout)
};

// Where a point meets its nearest drivable road.
struct Projection {
    bool found = false;
    Pt at;                  // the point on the road
    double metres = 0;      // from the point to the road
    size_t segment = 0;     // index into the segments
    double t = 0;           // along that segment, 0-1
    bool ambiguous = false; // another road, its projection more than 5 m away, within 1 m as near
};

class SourceRoads {
public:
    // Reads the drivable roads of a GeoJSON(.gz) file; false with a message.
    bool load(const std::string &path, std::string *error);

    // The nearest drivable road of p (millionths of a degree).
    Projection nearest(const Pt &p) const;

    // The projections of p onto every drivable segment within `metres`.
    std::vector<Projection> near(const Pt &p, double metres) const;

    // Whether a car leaving `from`'s road at its projection (in the
    // directions the road allows) can reach `to`'s projection.
    bool reachable(const Projection &from, const Projection &to) const;

    // Whether the road at p is open both ways and joins other roads at both
    // ends of its stretch between junctions (no dead end).
    bool throughTwoWay(const Projection &p) const;

    // A point within maxMetres (perpendicular) of a random drivable
    // segment inside area.
    Pt randomPoint(std::mt19937 &rng, const tagGRECT &area, double maxMetres) const;

    size_t segments() const { return segs_.size(); }

    // The segments, their nodes, and the segments that meet at a node.
    const Segment &segment(size_t i) const { return segs_[i]; }
    const Pt &nodeAt(uint32_t n) const { return nodes_[n]; }
    size_t nodeCount() const { return nodes_.size(); }
    const std::vector<uint32_t> &segmentsAt(uint32_t n) const { return touching_[n]; }

    // A way's turn lanes in one direction it may be driven: its nodes in
    // that direction (the junction the lanes lead to last) and the way's
    // turn:lanes of that direction as tagged ("|" between lanes from the
    // left, ";" between a lane's values).
    struct LaneApproach {
        std::vector<uint32_t> nodes;
        std::string turnLanes;
    };
    const std::vector<LaneApproach> &laneApproaches() const { return lanes_; }

private:
    uint32_t node(int64_t key, const Pt &p);
    std::vector<LaneApproach> lanes_;
    std::vector<Pt> nodes_;
    std::unordered_map<int64_t, uint32_t> ids_;
    std::vector<Segment> segs_;
    std::vector<std::vector<uint32_t>> touching_;  // segment ids per node
    std::vector<std::vector<uint32_t>> out_;       // directed successors
    std::vector<std::vector<uint32_t>> around_;    // undirected neighbours
};

// Metres between two points (planar around a).
double metresBetween(const Pt &a, const Pt &b);
// Metres from p to the segment a-b, and where it meets it (0-1).
double metresToSegment(const Pt &p, const Pt &a, const Pt &b, double *t);

}  // namespace navi::routetest
