// Test helpers of the guidance kernel's suites: guide routes made by hand
// (described road by road, written in the compact byte form by
// tools/guidebytes and read back by the route module), generated routes
// (zigzags, a parallel pair, a two-way start), sample-city routes from the
// planner, and car records walked along a route with noise.
//
// Geometry is in metres east and north of an origin, turned into map units
// (1e-6 degree) with x scaled by 1 / cos(latitude); road lengths are what the
// route module would store (decimetre segment lengths summed, rounded to
// metres). Headings follow the kernel: degrees counter-clockwise from east,
// with x scaled by cos(latitude).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/maneuvercodes.h"
#include "tools/guidebytes/guidebytes.h"
#include "tools/soundcfg/soundcfg_model.h"

namespace navi::guidetest {

namespace gb = navi::guidebytes;
namespace mc = navi::maneuvercodes;
namespace rc = navi::roadcodes;

// ---- Routes ---------------------------------------------------------------------------------

struct RouteRelease {
    void operator()(tagGUIDEROUTE *route) const;
};
using RoutePtr = std::unique_ptr<tagGUIDEROUTE, RouteRelease>;

// One road of a hand-made route. The key defaults to {layer 0, area 1, mesh
// 1, object = index + 1}; the length to the route module's length of the points.
struct RoadSpec {
    std::vector<tagGPOINT> points;
    uint8_t cls = rc::kClassMinor;
    uint8_t kind = rc::kKindRoad;
    uint8_t attr = 0;                    // attribute byte (GUIDE_RD_ATTR_*)
    uint8_t link = GUIDE_RD_LINK_TURNBACK;  // link flag byte (GUIDE_RD_LINK_*)
    uint8_t direction = 0;
    int32_t code = 0;                    // maneuver code (word 40)
    int32_t nameWord = 0;
    std::optional<tagGVAEOBJECTID> key;
    std::optional<uint16_t> length;      // metres; default: measured
    std::optional<gb::Guide> guide;      // signpost block
};

struct RouteSpec {
    std::vector<RoadSpec> roads;
    int32_t replan = 0;                  // recalculation mark
    std::vector<uint8_t> names;          // name buffer of the compact form
};

// The described route in guidebytes' terms (for hostile variants) and built
// by the route module's compact-form reader; null when the reader refuses it.
gb::Route describe(const RouteSpec &spec);
RoutePtr buildRoute(const RouteSpec &spec);

// The key of road i of a described route when its spec gives none.
tagGVAEOBJECTID defaultKey(int32_t index);
// The same road id as positioning reports it (layer GUIDE_ROAD_LAYER).
tagGVAEOBJECTID mapRoadId(const tagGVAEOBJECTID &routeKey);

// ---- Geometry -------------------------------------------------------------------------------

inline constexpr tagGPOINT kOrigin = {11930000, 57700000, 0};   // western Gothenburg
// Metres per unit of y (a millionth of a degree of latitude).
inline constexpr double kMetresPerUnitY = 0.111194927;

double metresPerUnitX(int32_t y);
// The point east and north metres from p.
tagGPOINT offset(const tagGPOINT &p, double east, double north);
// Distance in metres (equirectangular, x scaled at the mean latitude).
double metresBetween(const tagGPOINT &a, const tagGPOINT &b);
// Course from a to b: degrees counter-clockwise from east in [0, 360).
float courseOf(const tagGPOINT &a, const tagGPOINT &b);
// The route module's length of a polyline: decimetre segment lengths
// (Math_CalcDistanceDM) summed, divided by 10 and rounded.
uint16_t storedLength(const std::vector<tagGPOINT> &points);
// A straight line of n points from p, each step metres long at course
// degrees (counter-clockwise from east).
std::vector<tagGPOINT> line(const tagGPOINT &p, int32_t n, double step, double course);

// ---- Generated routes --------------------------------------------------------------------

// roads roads of pointsPerRoad points, segment metres apart; every turnEvery-th
// junction turns left or right by 90 degrees (alternately, so the route
// zigzags north-east) and the road ending there carries the turn's table
// code; the other junctions go straight on (code 0). Classes cycle 5, 6, 7, 8.
RouteSpec zigzagRoute(int32_t roads, int32_t pointsPerRoad, tagGPOINT origin = kOrigin, int32_t turnEvery = 1,
                      double segment = 20.0);

// Three straight roads of 200 m east, and a road 15 m north of them, beside
// the middle one (its own id, not on the route).
struct ParallelPair {
    RouteSpec route;
    tagGVAEOBJECTID parallelKey{};
    std::vector<tagGPOINT> parallelLine;
};
ParallelPair parallelPair();

// A route that starts by doubling back on a two-way road: road 0 runs
// outMetres east along road A, road 1 runs back along A (same key, other
// direction), road 2 turns north onto B with a table code, road 3 goes on
// east to the destination.
RouteSpec twoWayStart(int32_t outMetres, int32_t backMetres = -1);

// ---- Sample-city routes --------------------------------------------------------------------

// A cross-city route of the build tree's sample city from the planner (the
// longest of a few seeded pairs); null when there is no sample city. The
// route stays valid for the test program's life.
std::shared_ptr<tagGUIDEROUTE> cityCrossRoute();

// Sample-city routes from the planner for drives: up to count routes of
// 1.5 to 6 km between seeded random points (up to 1.5 km more with way
// points), each with wayPoints way points (0-2) taken from other random
// points that lie near the straight line between start and destination, in
// travel order. Empty without a sample city. The routes stay valid for the
// test program's life.
std::vector<std::shared_ptr<tagGUIDEROUTE>> cityRoutes(int32_t count, uint32_t seed, int32_t wayPoints);

// A city road at a node: its points ordered away from the node, its id in
// positioning's layer, its route key (the planner's link id).
struct SideStreet {
    tagGVAEOBJECTID id{};
    tagGVAEOBJECTID link{};
    std::vector<tagGPOINT> points;
};

// Every road of the sample city's 2D map with an end within 2 m of node;
// empty without a sample city.
std::vector<SideStreet> roadsAtNode(const tagGPOINT &node);

// A drivable city road of at least 100 m that leaves the end of route road
// `road` and is not on the route. Empty without a sample city or such a road.
std::optional<SideStreet> sideStreet(const tagGUIDEROUTE &route, int32_t road);

// Fills a resource folder (created when missing) with the two sound
// configuration files written from the authored source data/sound/soundcfg.txt
// by the same writer as the data set's build step; false (with a message on
// stderr) when the source is refused or a file cannot be written.
bool prepareSoundConfig(const char *resDir);

// The part of a test's sound configuration that every prompt suite shares:
// every action of the maneuver table (type and image as the table says, the
// words of its first row, the facility words), the code map of every
// maneuver and facility row, an empty phrase 0 and one repeat entry per
// group (thresholds far above any route, so a group's index is its first
// entry). Rules, steps, further phrases and arrivals are the suite's own.
navi::soundcfg::Config baseSoundConfig(int32_t bandLimit, int32_t repeat,
                                       const std::vector<uint32_t> &languages = {0, 1});

// Loads a writer-made sound configuration (navi::soundcfg::write) as the
// engine's configuration; false when the reader refuses it.
bool loadSoundConfig(const navi::soundcfg::Config &config);

// An engine text as UTF-8 ("<null>" for none).
std::string utf8(const GCHAR *text);

// ---- Car records ----------------------------------------------------------------------------

// Walks a route's shape points at a constant speed, one car record per step.
struct CarStep {
    tagVMCARLOC loc{};
    uint32_t time = 0;           // ms
    int32_t intermediate = 0;    // 0 full tick (every fifth step), 1 intermediate
    int32_t road = 0;            // the route road the true point lies on
    double along = 0;            // true metres from the route start
    tagGPOINT truth{};           // the true point (before noise)
};

// Car records along a polyline (no noise) with the given road id: time and
// the full-tick pattern go on from firstStep (step k at k x stepMs, full
// every fifth step). Use it for a side street and for the way back.
std::vector<CarStep> walkLine(const std::vector<tagGPOINT> &points, const tagGVAEOBJECTID &id, int32_t firstStep,
                              double kmh = 50.0, uint32_t stepMs = 200);

// Where the noise of a car record goes: in any direction (a receiver's fix),
// or along the route only (a position that positioning has already put on
// the road, early or late by the noise).
enum class Noise { Receiver, AlongRoad };

class CarWalk {
public:
    CarWalk(const tagGUIDEROUTE &route, double kmh = 50.0, uint32_t stepMs = 200, double noiseMetres = 5.0,
            uint32_t seed = 1, Noise kind = Noise::Receiver);
    // The next step; false at the end of the route.
    bool next(CarStep *out);
    double routeMetres() const { return total_; }

private:
    struct Vertex {
        tagGPOINT p;
        double along;
        int32_t road;
        tagGVAEOBJECTID key;
    };
    std::vector<Vertex> line_;
    double total_ = 0;
    double kmh_;
    uint32_t stepMs_;
    double noise_;
    Noise kind_;
    std::mt19937 rng_;
    int32_t steps_ = 0;
    double along_ = 0;
    size_t seg_ = 0;
};

// Hands the kernel the car standing at the route's first point, heading
// along its first segment, before guidance starts: the route layer replays
// the last location the same way, and the route start's own tick composes
// the start prompt from it.
void placeCarAtStart(const tagGUIDEROUTE &route);

}  // namespace navi::guidetest
