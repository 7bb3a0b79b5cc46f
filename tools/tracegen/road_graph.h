// The drivable road graph of a map database, as the trace generator and the
// reference matcher of the tests see it: every 2D road line a car may drive
// (travel direction open), with its object id (the id the positioning kernel
// reports as the matched road), its shape in the database's frame
// (millionths of a degree, x longitude, y latitude), its road codes, and the
// nodes where lines meet (shared end points).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/frame/api/gtypes.h"

namespace navi::tools {

// A stretch of a link, in metres from its first point.
struct LinkSpan {
    double from = 0.0;
    double to = 0.0;
};

struct GraphLink {
    tagGVAEOBJECTID id{};
    std::vector<tagGPOINT> pts;  // at least two
    uint8_t direction = 0;       // travel direction code (Engine/data/roadcodes.h)
    uint8_t lineClass = 0;
    uint8_t kind = 0;
    uint8_t form = 0;
    int32_t from = -1;  // node at the first point
    int32_t to = -1;    // node at the last point
    double length = 0.0;  // metres
    // Where another drivable road runs alongside (findParallelRoads), in
    // ascending order.
    std::vector<LinkSpan> parallel;
};

struct RoadGraph {
    std::vector<GraphLink> links;
    // Per node, the links that start or end there (a link whose ends are
    // one node is listed once).
    std::vector<std::vector<int32_t>> nodeLinks;
    // Link indexes in id order (the loader fills it; a graph filled by hand
    // calls indexIds() or find() scans).
    std::vector<int32_t> byId;
    void indexIds();
    // Index of a link by id, -1 when absent.
    int32_t find(const tagGVAEOBJECTID &id) const;
    // Per driving state (drivingState), whether it lies in the graph's
    // driving core (drivingCore; the loader fills it).
    std::vector<uint8_t> core;
    // Whether a link may be driven from its first point to its last
    // (forward) or the other way.
    static bool canDrive(const GraphLink &link, bool forward);
};

// Loads the drivable lines of the database in dataDir (the folder navi-demo
// and navi-route take: overall/ and the region folders): every 2D road line
// of the road layer's meshes inside the database's extent (the union of its
// cities' rectangles) whose travel direction is open, in id order. The ids
// are those the kernel's road-data query gives its records (layer, area,
// mesh, object). Nodes join end points of equal coordinates (the city
// builder writes a junction's and a mesh cut's point alike at every line
// that meets there; the kernel's 5-unit tolerance joins nothing more on
// such data). The links' parallel spans and the driving core are filled
// too. The data layer
// is opened for the call and closed again; when it is open already on the
// same folder (a program that runs the engine) it is used as it is.
// False with a message when the folder does not open, another database is
// open, or it holds no drivable road.
bool loadRoadGraph(const std::string &dataDir, RoadGraph *graph, std::string *error);

// A point of the graph's frame with fractional units.
struct GraphPoint {
    double x = 0.0;
    double y = 0.0;
};
// The point d metres along a link from its first point (clamped to the
// link; along its segments, each measured with graphDistance).
GraphPoint pointAlong(const GraphLink &link, double d);
// Heading in degrees clockwise from north of the stretch of a link that a
// car driving forward (or backward) covers from d on over window metres
// (the stretch just before d when none is left ahead); 0 for a link without
// length.
double headingAlong(const GraphLink &link, double d, bool forward, double window);
// Offsets east and north in metres from a to b on a flat earth around a.
void localOffset(const GraphPoint &a, const GraphPoint &b, double *east, double *north);
// Headings: the difference of two in degrees, 0 to 180.
double headingDifference(double a, double b);

// A driving state: a link and the direction it is driven in.
inline int32_t drivingState(int32_t link, bool forward) { return 2 * link + (forward ? 0 : 1); }
// The driving core: the largest set of driving states from each of which
// every other one can be reached without turning round (the largest
// strongly connected component of the graph whose arcs lead from a state to
// the drivable states that start where it ends, on another link). A drive
// inside it never meets a dead end, at the edge of the data or at the end
// of a cul-de-sac. One flag per state; none set when no two states qualify.
// Needs the nodes joined.
std::vector<uint8_t> drivingCore(const RoadGraph &graph);

// A road runs alongside a point of a link when another link of the graph
// has a segment within kParallelMetres whose perpendicular foot falls inside
// the segment (so the road that merely continues the link at a junction
// does not count) and whose direction is within kParallelDegrees of the
// link's there, either way round; segments closer than kParallelMinMetres
// (the same line stored twice) do not count.
inline constexpr double kParallelMetres = 40.0;
inline constexpr double kParallelDegrees = 15.0;
inline constexpr double kParallelMinMetres = 2.0;
// Each segment of a link is looked at in equal pieces of at most this
// length, at the middle of each piece, with the segment's direction.
inline constexpr double kParallelSampleMetres = 10.0;
// Fills every link's parallel spans: the pieces whose middle has a road
// alongside, joined. The loader calls it.
void findParallelRoads(RoadGraph *graph);

// Ground distance in metres between two points of the graph's frame (the
// same distance model the positioning kernel uses).
double graphDistance(const tagGPOINT &a, const tagGPOINT &b);

}  // namespace navi::tools
