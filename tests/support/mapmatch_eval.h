// Matching quality on generated drives: drives of every kind made by the
// trace generator over a database's road graph, fed fix by fix into the
// positioning kernel (the GPS-only matcher behind its facade, the road data
// read from the database) and into the reference HMM matcher, and scored
// against the truth the generator kept.
//
// A fix counts as right when its matched road is the true link, or, within
// 10 m of a node of the true link, any link at that node. Shares are counted
// from the first matched fix of a drive.
//
// The kernel runs on the map database that dbl_Init opened (the caller opens
// it with the map and route bits, as the engine does).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hmm_matcher.h"
#include "tools/tracegen/road_graph.h"
#include "tools/tracegen/tracegen.h"

namespace navi::test {

struct EvalDrive {
    navi::tools::DriveKind kind = navi::tools::DriveKind::Plain;
    uint32_t seed = 0;
    double sigma = 5.0;
    std::vector<navi::tools::TruthFix> truth;
    std::vector<navi::tools::NmeaFix> fixes;  // one per truth fix
};

// perKind drives of each kind at the noise sigma; seeds from seedBase. A kind
// the graph cannot drive is left out.
std::vector<EvalDrive> makeEvalDrives(const navi::tools::RoadGraph &graph, double sigma, int perKind,
                                      uint32_t seedBase, double minMetres = 3000.0, double maxMetres = 6000.0);

// One receiver fix as the middle layer hands it to the kernel at kernel time
// t: position, course, speed, satellites, altitude, dilution and status.
void feedFix(uint32_t t, const navi::tools::NmeaFix &fix);

// One matched fix: the graph link (-1 unmatched or not in the graph) and the
// matched point (degrees).
struct EvalMatch {
    int32_t link = -1;
    bool forward = true;  // along the link's points
    double lon = 0.0;
    double lat = 0.0;
};

// A match-state change the kernel logged ("@MMD <reason> <state>") after fix
// number fix.
struct EvalEvent {
    size_t fix = 0;
    std::string line;
};
// Empties the kernel log, its match-state changes to events (when given) as
// after fix number fix.
void drainEvents(size_t fix, std::vector<EvalEvent> *events);
// The kernel's matches, one per fix: the car position record after the fix
// and the tick that follows it. Positioning mode 0 unless given; the state
// changes go to events when given.
std::vector<EvalMatch> kernelMatches(const navi::tools::RoadGraph &graph,
                                     const std::vector<navi::tools::NmeaFix> &fixes, int32_t mode = 0,
                                     std::vector<EvalEvent> *events = nullptr);
// The HMM's matches for the same fixes (its index built once per graph).
std::vector<EvalMatch> hmmMatches(const HmmIndex &index, const std::vector<navi::tools::NmeaFix> &fixes, double sigma);

struct EvalScore {
    size_t fixes = 0;     // counted fixes (from the first matched one)
    size_t correct = 0;
    int64_t firstMatchMs = -1;  // from the first valid fix to the first matched fix; -1 never
    double share() const { return fixes == 0 ? 0.0 : 100.0 * static_cast<double>(correct) / static_cast<double>(fixes); }
};
// Whether match m is right for truth fix t.
bool matchIsRight(const navi::tools::RoadGraph &graph, const navi::tools::TruthFix &t, const EvalMatch &m);
// Metres from a point (degrees) to a link's polyline; huge for no link.
double distanceToGraphLink(const navi::tools::RoadGraph &graph, int32_t link, double lon, double lat);
EvalScore scoreMatches(const navi::tools::RoadGraph &graph, const EvalDrive &drive,
                       const std::vector<EvalMatch> &matches);

}  // namespace navi::test
