// Builds the guidance data of a city from its road network: for every road
// end that meets other roads at a junction node, one junction entry per road
// that can be entered there (sharp turns included), with the lane mark of
// the turn (the lanes whose "turn:lanes" value allows it, left, through or
// right by the angle between the two roads, as lanes of the route, the
// others as other lanes; Engine/data/lanecodes.h) and the maneuver of the
// turn as an index into dbconfig.dat's sound-id table
// (Engine/guide/maneuvercodes.h).
//
// Angles come from bearings over about 20 m of each road from the node (a
// short last segment does not decide the turn), with x scaled by the cosine of
// the latitude so that they are true angles on the ground. The maneuver of a
// junction entry, road r into road o at node N:
//  - none where at most two road ends meet at N, however sharp the bend, and
//    none on a roundabout's ring (class 4);
//  - at a ring's entry, one entry per exit road of the ring naming the exit
//    (counted along the ring in its driving direction): the loader skips the
//    ring pieces of a route and matches the entry road against the road after
//    them;
//  - onto a connector from an ordinary road: ramp off from a motorway or trunk
//    road, else ramp on;
//  - at a fork of roads of near-equal bearings (within 45 degrees of straight
//    on, less than 30 degrees apart): keep left for the leftmost, keep right for
//    the rightmost, none for one in the middle;
//  - else by the angle: none up to 30 degrees, slight up to 60, a turn up to
//    120, sharp up to 165, beyond that a U-turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_formats.h"
#include "tools/mapdb/mapdb_guide.h"

namespace navi::mapdb {

struct GuideBuildRoad {
    uint32_t cityMesh = 0;        // 1-based city mesh number of the road's mesh
    uint32_t mesh = 0;            // mesh id of the road's key (links across meshes carry it)
    uint32_t record = 0;          // the road's object number: pack index in the top byte, record number below
    uint32_t word = 0;            // the road's property word, by which links name it
    uint64_t from = 0;            // junction node at the first point
    uint64_t to = 0;              // junction node at the last point
    std::vector<Point> points;    // map coordinates, first to last
    bool oneway = false;          // driven only from the first point to the last
    std::string turnLanes;        // "turn:lanes" (or "turn:lanes:forward") of the forward direction
    std::string turnLanesBackward;  // "turn:lanes:backward"
    uint8_t lineClass = 0;        // class byte (Engine/data/roadcodes.h); 4 a roundabout ring piece
    uint8_t kind = 0;             // kind byte (roadcodes.h); 2 a connector
};

// Turn kinds of a lane value and of an angle.
enum class GuideTurn { Left, Through, Right, None };
// The turn from a heading into another (degrees, counter-clockwise from east).
GuideTurn guideTurnOf(double inHeading, double outHeading);
// The lane mark of a turn over lanes ("|"-separated, values ";"-separated),
// at most 16: a lane that allows the turn gets GLANE_STATE_ROUTE, every other
// lane GLANE_STATE_OTHER (Engine/data/lanecodes.h). None when no lane allows
// the turn, the turn is none or there are no lanes.
std::optional<uint32_t> guideLaneMask(const std::string &turnLanes, GuideTurn turn);

// Bearing from a to b in degrees counter-clockwise from east, x scaled by the
// cosine of a's latitude (map units of 1e-6 degree); 0 for equal points.
double guideBearing(const Point &a, const Point &b);

// The guidance file of the roads (meshCount = meshes of the city's cover).
GuideFile buildGuide(const std::vector<GuideBuildRoad> &roads, uint32_t meshCount);

}  // namespace navi::mapdb
