// Trace generator: true drives over a road graph and the receiver log a car
// would record on them. Three layers, each usable alone:
//   1. planning: a legal drive of a kind (plain, a stretch along a road with
//      a parallel road, a U-turn on a two-way road, stops) as a list of steps;
//      or the steps of a given line that follows the graph (a planned route);
//   2. driving: the steps driven at city speeds, sampled at a rate into true
//      fixes (time, position, heading, speed, link);
//   3. noise: true fixes turned into receiver fixes (position, course and
//      speed noise) that tools/nmeawriter writes as NMEA.
// Deterministic for a seed: the random numbers are drawn from a Mersenne
// twister through this file's own conversions, so a seed gives the same
// drive on every standard library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/nmeawriter/nmea_writer.h"
#include "tools/tracegen/road_graph.h"

namespace navi::tools {

enum class DriveKind { Plain, Parallel, UTurn, Stops };
const char *driveKindName(DriveKind kind);  // "plain", "parallel", "uturn", "stops"
// The kind of a name; false for an unknown name.
bool driveKindOf(const std::string &name, DriveKind *kind);

// One step of a drive: a link driven forward (first point to last) or
// backward, from one distance along the link to another (metres from the
// link's first point: forward from <= to, backward from >= to; the whole
// link forward is from = 0, to = length, backward from = length, to = 0).
// A U-turn is two steps on the same link in opposite directions, the second
// starting where the first ended; a stop is a step with stopSeconds > 0 and
// from == to. Consecutive steps on different links meet at a node: the
// first ends at the end of its link it drives to, the second starts at the
// end of its link it drives from.
struct DriveStep {
    int32_t link = -1;
    bool forward = true;
    double from = 0.0;
    double to = 0.0;
    double stopSeconds = 0.0;
};

// What planning asks of a drive.
inline constexpr double kUTurnEndMetres = 25.0;        // a U-turn lies this far from both ends of its link
inline constexpr double kParallelStretchMetres = 200.0;  // a parallel stretch is at least this long
inline constexpr double kMinStopSeconds = 10.0;
inline constexpr double kMaxStopSeconds = 30.0;

struct PlanOptions {
    double minMetres = 5000.0;
    double maxMetres = 15000.0;
    uint32_t seed = 1;
};
// A legal drive of the kind: a random walk over the graph that keeps to
// the travel directions, never turns straight back onto the link it came
// by, prefers going on straight at junctions, links it has not driven yet
// and public roads over service roads and parking aisles (a trip crosses
// those to start or end, not on its way), and is between minMetres and maxMetres long. It keeps to the largest
// part of the graph in which every link and direction can be reached from
// every other without turning round (so it never runs into a dead end).
// Plain: the walk alone, never turning round. UTurn: one to three U-turns
// in the middle of two-way links. Stops: three to five stops of 10 to 30 s.
// Parallel: it starts on a road with a road alongside, prefers such roads
// and holds at least one stretch of kParallelStretchMetres with a road
// alongside all the way. False when the graph offers none after many tries
// (then *steps is empty); the graph's nodes must be joined (the loader's).
bool planDrive(const RoadGraph &graph, DriveKind kind, const PlanOptions &options, std::vector<DriveStep> *steps);

// Metres a drive covers (stops and U-turns add nothing).
double driveLength(const std::vector<DriveStep> &steps);

// A stretch of a drive, in metres from its start.
struct DriveStretch {
    double from = 0.0;
    double to = 0.0;
};
// The stretches of a drive with a road alongside all the way (the links'
// parallel spans, joined across steps), at least minMetres long.
std::vector<DriveStretch> parallelStretches(const RoadGraph &graph, const std::vector<DriveStep> &steps,
                                            double minMetres = kParallelStretchMetres);

// Whether a drive is legal on the graph: links exist, every step keeps to
// its link's travel direction and length, consecutive steps meet (at a
// shared node, or at one point of one two-way link for a U-turn or a stop).
// False with the reason.
bool checkDrive(const RoadGraph &graph, const std::vector<DriveStep> &steps, std::string *why);

// A true fix.
struct TruthFix {
    int64_t timeMs = 0;
    double lon = 0.0;  // degrees
    double lat = 0.0;
    double heading = 0.0;  // degrees clockwise from north
    double speedKmh = 0.0;
    int32_t link = -1;  // graph link index
    bool forward = true;
    double along = 0.0;  // metres driven from the start of the drive (stops and U-turns add nothing)
};

struct DriveOptions {
    double minKmh = 20.0;
    double maxKmh = 70.0;
    double rateHz = 1.0;
    int64_t startMs = 0;
    uint32_t seed = 1;
};
// Acceleration and braking of the driven car, and the speed it takes a
// sharp turn or a U-turn at.
inline constexpr double kAccelerationMs2 = 1.2;
inline constexpr double kBrakingMs2 = 1.8;
inline constexpr double kTurnAroundKmh = 5.0;
// The steps driven from standing to standing: each link at a cruising speed
// of its class (between minKmh and maxKmh, varied per link by the seed),
// slower into sharp turns, U-turns and stops, with bounded acceleration and
// braking; standing for each stop's seconds. Sampled at rateHz from the
// start (the first fix at startMs, standing) until the car stands at the
// end. Empty when a step names no link of the graph.
std::vector<TruthFix> driveSteps(const RoadGraph &graph, const std::vector<DriveStep> &steps,
                                 const DriveOptions &options);

struct NoiseOptions {
    double sigmaM = 5.0;          // per axis
    double courseSigmaDeg = 3.0;
    double speedSigmaKmh = 1.0;
    uint32_t seed = 1;
    // Correlation time of the position error in seconds; 0: independent
    // from fix to fix.
    double correlationSeconds = 0.0;
};
// Receiver fixes of true fixes: position + a Gaussian offset east and north
// (sigmaM each): independent per fix with no correlation time; with a time
// T a first-order Gauss-Markov process of the same sigma (each offset keeps
// exp(-dt / T) of the last one, dt the time between the fixes), the slow
// drift of a real receiver's error. Course = heading + N(0, courseSigmaDeg)
// (the last course kept while the car stands), speed + N(0, speedSigmaKmh)
// clamped at 0; status 'A', a constellation of ten satellites (eight used)
// drifting across the sky.
std::vector<NmeaFix> noisyFixes(const std::vector<TruthFix> &truth, const NoiseOptions &options);

// The truth file beside a log: one line per fix
//   "<time ms> <lon> <lat> <link id> <forward>"
// lon and lat in degrees with 7 decimals, the link id as
// u16AdareaID.u8LayerID.u8Rev.unMeshID.unObjectID (decimal), forward 1 when
// the car drives the link from its first point towards its last, else 0.
// The reader gives the fixes (link -1: the file holds ids, not a graph's
// indexes; heading and speed 0) and their ids; false on a missing file or a
// line of another form.
bool writeTruthFile(const std::string &path, const RoadGraph &graph, const std::vector<TruthFix> &truth);
bool readTruthFile(const std::string &path, std::vector<TruthFix> *truth, std::vector<tagGVAEOBJECTID> *ids);

// The LineString of a GeoJSON file (a Feature, a FeatureCollection's first
// feature or a bare geometry) in the graph's frame; false with a message.
bool readGeoJsonLine(const std::string &path, std::vector<tagGPOINT> *line, std::string *error);
// The steps of a line that follows the graph (as navi-route writes a route:
// the shape points of its roads in travel order, cut at its ends): each
// pair of consecutive points lies on one drivable link, as consecutive
// points of it (or on one of its segments, for the ends), driven in a
// direction the link allows; the links meet at nodes. False with a message
// naming the first point that does not follow the graph.
bool stepsAlongLine(const RoadGraph &graph, const std::vector<tagGPOINT> &line, std::vector<DriveStep> *steps,
                    std::string *error);

}  // namespace navi::tools
