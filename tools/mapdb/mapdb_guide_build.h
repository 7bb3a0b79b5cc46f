// Builds the guidance data of a city from its road network: for every road
// end that meets other roads at a junction node, one junction entry per road
// that can be entered there (sharp turns included), with the lane marks of
// the lanes whose "turn:lanes" value allows that turn (left, through or right
// by the angle between the two roads).
#pragma once

#include <cstdint>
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
};

// Turn kinds of a lane value and of an angle.
enum class GuideTurn { Left, Through, Right, None };
// The turn from a heading into another (degrees, counter-clockwise from east).
GuideTurn guideTurnOf(double inHeading, double outHeading);
// Lanes ("|"-separated, values ";"-separated) that allow a turn as a 2-bit
// mask per lane (1 marks a lane to take); at most 16 lanes.
uint32_t guideLaneMask(const std::string &turnLanes, GuideTurn turn);

// The guidance file of the roads (meshCount = meshes of the city's cover).
GuideFile buildGuide(const std::vector<GuideBuildRoad> &roads, uint32_t meshCount);

}  // namespace navi::mapdb
