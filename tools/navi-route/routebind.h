// The city as the command-line planner, its tests and its benchmark see it:
// the data layer and the map module started on a data folder (binding, the
// 2D road lines), and the route network file of its city opened by path.
//
// Binding is the journey binding of the engine (Engine/route/rou_bind.h):
// the nearest drivable level-0 link of a point and, as fall-backs, the
// drivable links no more than 20 m farther, each with its distance. A
// candidate gives the link, the side the planner may pass the point on (2,
// either, unless the link is one-way), the position in metres from the
// link's start node and the projection of the point on the road line.
//
// Level-0 link ids are the ids of the 2D road lines of layer 4 with the level
// byte 0; shapes and rectangles are read through the 2D map loader.
//
// One City per process: the data layer and the map module are process-wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "Engine/data/dbl_types.h"
#include "Engine/frame/api/gtypes.h"
#include "Engine/route/avoid.h"
#include "Engine/route/rou_bind.h"
#include "Engine/route/rou_guide.h"
#include "Engine/route/rou_handle.h"
#include "Engine/route/roul.h"

namespace navi::routebind {

inline constexpr int32_t kBindRadius = ROU_BIND_RADIUS;   // metres
inline constexpr int32_t kMaxCandidates = ROU_BIND_MOST;
inline constexpr uint8_t kRoadLayer = DB_ROAD_LAYER;

struct Candidate {
    tagGVAEOBJECTID link{};    // level 0 (first byte 0)
    uint16_t side = 2;         // 0 along the link, 1 against it, 2 either
    uint32_t position = 0;     // metres from the link's start node
    tagGPOINT nearest{};       // projection on the road line (1e-6 degree)
    int32_t distance = 0;      // metres from the point to the projection
};

// A drivable 2D road line: its id (level 0) and its points in stored order.
struct Road {
    tagGVAEOBJECTID link{};
    std::vector<tagGPOINT> points;
};

// A level-0 link as the route network file gives it.
struct LinkInfo {
    uint32_t lengthDm = 0;     // 0.1 m
    uint8_t passage = 0;       // ROULF_PASSAGE_* bits
    uint32_t speedKmh = 0;     // 0 when the file gives none
    bool connector = false;    // a zero-length joint between meshes, not a road
    tagGVAEOBJECTID startNode{};
    tagGVAEOBJECTID endNode{};
};

class City {
public:
    City() = default;
    City(const City &) = delete;
    City &operator=(const City &) = delete;
    ~City();

    // Starts the data layer on dataDir (the folder holding overall/ and the
    // region folders) and opens the city's route network file
    // (<region>/<city>/route/route.dat). false with a message on failure.
    bool open(const std::string &dataDir, std::string *error);
    bool isOpen() const { return open_; }
    const std::string &routeFile() const { return routeFile_; }

    // Candidates for a map point (1e-6 degree), nearest first; empty when no
    // drivable link lies within 2,500 m.
    std::vector<Candidate> bind(int32_t x, int32_t y);

    // The route network's view of a level-0 link; false when absent.
    bool link(const tagGVAEOBJECTID &link, LinkInfo *out);

    // The 2D road line of a level-0 link, stored order; false when absent.
    bool shape(const tagGVAEOBJECTID &link, std::vector<tagGPOINT> *points);

    // Every drivable road (a level-0 link with an open passage) whose line has
    // a point or a segment inside rect (left, top, right, bottom; top > bottom).
    std::vector<Road> roadsIn(const tagGRECT &rect);

    // A route data handle of its own over the city's route network file
    // (for the planner, which takes ownership); nullptr on failure.
    tagVMROUDATAHANDLE *newRouteData() const;
    // The City's own route data handle (no search runs on it).
    tagVMROUDATAHANDLE *routeData() { return routeData_; }

private:
    bool open_ = false;
    bool started_ = false;                 // the data layer and the map module
    void *object_ = nullptr;               // the map object of the binding's mesh cache
    std::string routeFile_;
    void *m2dl_ = nullptr;                 // 2D loader handle
    tagVMROUDATAHANDLE *routeData_ = nullptr;   // for link(): no search runs on it
};

// Geometry helpers (map units of 1e-6 degree).
// Metres between two map points, as the map module measures them.
int32_t metres(const tagGPOINT &a, const tagGPOINT &b);
// Index of the segment of the line nearest to p (0 for fewer than 2 points).
int32_t nearestSegment(const std::vector<tagGPOINT> &line, const tagGPOINT &p);
// true when the segment a-b meets the rectangle.
bool segmentMeetsRect(const tagGPOINT &a, const tagGPOINT &b, const tagGRECT &rect);


// One link of a joined level-0 path in travel order.
struct Step {
    tagGVAEOBJECTID link{};
    uint32_t sense = 0;        // 0 along the link, 1 against it
};

// What the command-line planner prints of a path.
struct Figures {
    int64_t lengthM = 0;       // from the start's projection to the destination's
    double timeS = 0;          // travelled length of each link / its speed
    int32_t links = 0;         // level-0 links without connectors
    std::vector<tagGPOINT> line;   // travel order, trimmed at the projections
};

// Length, time, links and (withLine) the line of a path that starts on
// 'start' and ends on 'end' (their links are the path's first and last).
// false with a message when a link of the path is absent or has no line.
bool measure(City &city, const std::vector<Step> &path, const Candidate &start, const Candidate &end, bool withLine,
             Figures *out, std::string *error);


// A journey point: where it lies and its candidates.
struct PlanPoint {
    tagGPOINT at{};
    std::vector<Candidate> candidates;
};

// The outcome of one plan.
struct Plan {
    int32_t code = 0;              // rou_GetRoutePlan's result
    double ms = 0;                 // wall time of the plan call (guide routes built)
    std::vector<Step> path;        // the first variant's joined level-0 path
    std::vector<tagVMLEGEND> legEnds;
    std::shared_ptr<tagGUIDEROUTE> route;   // the first variant's guide route
};

// The shape points of a guide route's roads in travel order, a point equal
// to the one before left out.
std::vector<tagGPOINT> guideLine(const tagGUIDEROUTE &route);

// The route kernel's search handle over a route data handle of the city's
// route network file (its own: the planner's search states never meet the
// City's link reads).
class Planner {
public:
    explicit Planner(City &city);
    ~Planner();
    Planner(const Planner &) = delete;
    Planner &operator=(const Planner &) = delete;
    bool ok() const { return handle_ != nullptr; }
    tagVMROUHANDLE *handle() { return handle_; }

    // Plans start -> vias -> destination (2 to 7 points) under one rule
    // (0-4), avoiding the given level-0 links for this plan only (one-plan
    // records of the planner's own avoid list, any number of them). The
    // result code (>= 1: the number of routes); out gets the first
    // variant's path when there is one.
    int32_t plan(const std::vector<PlanPoint> &points, int32_t rule, const std::vector<tagGVAEOBJECTID> &avoid,
                 Plan *out);
    // Whether plans build guide routes (on by default); off, a plan is the
    // bare search and Plan::route stays empty.
    void setGuideRoutes(bool on) { guideRoutes_ = on; }

private:
    City &city_;
    tagVMROUHANDLE *handle_ = nullptr;
    bool guideRoutes_ = true;
    std::vector<tagVMAVOIDINFO> avoid_;  // this plan's roads to avoid
};

// The planner's result in words: "no path", "too close", "too far",
// "aborted", "no route built", "the start cannot be left", "the destination
// cannot be reached" or "no usable journey point".
const char *resultName(int32_t code);


// The sample city's extent (map units), for tests and benchmarks.
inline constexpr tagGRECT kSampleCity = {11860000, 57750000, 11975000, 57648000};

struct PointPair {
    PlanPoint from;
    PlanPoint to;
};

// count pairs of drivable points of area (seeded): each point lies on a
// drivable road chosen at random, at a random place along its line, and
// binds; the two points of a pair lie at least minMetres apart.
std::vector<PointPair> randomPairs(City &city, const tagGRECT &area, int32_t count, uint32_t seed, int32_t minMetres);

}  // namespace navi::routebind
