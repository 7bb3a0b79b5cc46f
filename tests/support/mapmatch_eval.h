// Matching quality on generated drives: drives of every kind made by the
// trace generator over a database's road graph, fed fix by fix into the
// positioning kernel (the GPS-only matcher behind its facade, the road data
// read from the database) and into the reference HMM matcher, and scored
// against the truth the generator kept.
//
// A fix counts as right when its matched road is the true link, or, within
// 10 m of a node of the true link, any link at that node. The plain score
// counts from the first matched fix of a drive; the fuller one
// (scoreQuality) from the first valid fix, with the distance to the truth,
// the time to the first match, unmatched stretches, parallel roads and the
// lag behind turns. Drives with a GPS gap cut in say where the shown car is
// when the gap ends.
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
    std::vector<navi::tools::DriveStep> steps;  // as planned (parallelStretches reads them)
    std::vector<navi::tools::TruthFix> truth;
    std::vector<navi::tools::NmeaFix> fixes;  // one per truth fix
};

// One drive of the kind planned from seed, between minMetres and maxMetres,
// with receiver fixes of noise sigma (their seed derived from the drive's);
// false when the graph offers no such drive.
bool makeEvalDrive(const navi::tools::RoadGraph &graph, navi::tools::DriveKind kind, double sigma, uint32_t seed,
                   double minMetres, double maxMetres, EvalDrive *out);
// perKind drives of each kind at the noise sigma; seeds from seedBase. A kind
// the graph cannot drive is left out.
std::vector<EvalDrive> makeEvalDrives(const navi::tools::RoadGraph &graph, double sigma, int perKind,
                                      uint32_t seedBase, double minMetres = 3000.0, double maxMetres = 6000.0);

// One receiver fix as the middle layer hands it to the kernel at kernel time
// t: position, course, speed, satellites (the fix's used count; without one
// the satellites marked used, 8 when none are listed), altitude, dilution
// and status.
void feedFix(uint32_t t, const navi::tools::NmeaFix &fix);

// One matched fix: the graph link (-1 unmatched or not in the graph) and the
// matched point (degrees).
struct EvalMatch {
    int32_t link = -1;
    bool forward = true;  // along the link's points
    double lon = 0.0;
    double lat = 0.0;
    // Whether a point is shown at all: the kernel always shows the car, the
    // HMM has no point for a fix it leaves unmatched.
    bool shown = true;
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
// Metres between two points in degrees, on the kernel's distance model.
double metresBetween(double lon1, double lat1, double lon2, double lat2);
// Whether match m is right for truth fix t.
bool matchIsRight(const navi::tools::RoadGraph &graph, const navi::tools::TruthFix &t, const EvalMatch &m);
// Metres from a point (degrees) to a link's polyline; huge for no link.
double distanceToGraphLink(const navi::tools::RoadGraph &graph, int32_t link, double lon, double lat);
EvalScore scoreMatches(const navi::tools::RoadGraph &graph, const EvalDrive &drive,
                       const std::vector<EvalMatch> &matches);

// ---- The fuller score -------------------------------------------------------------------
// Counted from a drive's first valid fix (a fix before the first match, or
// unmatched, counts as wrong), on what the matcher shows per fix against the
// generator's truth.

// A fix moves when its true speed is at least this.
inline constexpr double kMovingKmh = 5.0;
// A change of true link is a turn when the two links' headings at the
// junction differ by more than this.
inline constexpr double kTurnDegrees = 30.0;
// The lag of a turn is counted from the first true fix on the new link at
// least this far past the junction node.
inline constexpr double kPastJunctionMetres = 10.0;

struct EvalQuality {
    size_t moving = 0;       // moving fixes from the first valid fix
    size_t movingRight = 0;  // of them on the true link (matchIsRight)
    // Metres from the shown point to the true position, per moving fix
    // that shows a point.
    std::vector<double> distances;
    int64_t firstMatchMs = -1;        // first valid fix to first matched fix; -1 never matched
    int64_t longestUnmatchedMs = 0;   // after the first match: a run of unmatched fixes, from its first
                                      // fix to the next matched one (the drive's last fix at the end)
    size_t parallel = 0;       // fixes on the drive's parallel stretches
    size_t parallelRight = 0;  // of them on the true link
    // Per turn, how many fixes the match comes onto the new link late (0 on
    // time). Turns are the true link changes of more than kTurnDegrees
    // counted once the matcher has matched; a match that never reaches the
    // new link while the truth is on it is late by all those fixes.
    std::vector<int32_t> turnLags;
    // Why the other moving fixes are wrong: not matched yet, unmatched after
    // the first match, on a link the truth left within the last five fixes
    // (behind), or another link.
    size_t movingBeforeMatch = 0;
    size_t movingUnmatched = 0;
    size_t movingBehind = 0;
    size_t movingElsewhere = 0;
    double movingShare() const {
        return moving == 0 ? 0.0 : 100.0 * static_cast<double>(movingRight) / static_cast<double>(moving);
    }
    double parallelShare() const {
        return parallel == 0 ? 0.0 : 100.0 * static_cast<double>(parallelRight) / static_cast<double>(parallel);
    }
    int32_t worstTurnLag() const;  // 0 without turns
};
EvalQuality scoreQuality(const navi::tools::RoadGraph &graph, const EvalDrive &drive,
                         const std::vector<EvalMatch> &matches);

// The fuller scores of many drives summed: the shares over all their fixes,
// the slowest and longest times, every distance and turn lag.
struct EvalTally {
    size_t drives = 0;
    size_t neverMatched = 0;
    EvalQuality sum;  // firstMatchMs and longestUnmatchedMs: the worst of the drives
    void add(const EvalQuality &q);
    // The p-th percentile (0 to 100) of the distances, nearest rank; 0 without any.
    double distancePercentile(double p) const;
    // Share of turns at most maxLate fixes late; 100 without turns.
    double turnShareWithin(int32_t maxLate) const;
};

// The p-th percentile (0 to 100) of values, nearest rank; 0 for none.
double percentile(std::vector<double> values, double p);

// The figures of two matchers over the same drives, side by side, one line
// per figure ("<prefix> <figure> <ours> <hmm>"): moving fixes on the true
// link, p50 and p95 distance to the truth, the slowest first match, the
// longest unmatched stretch, fixes on parallel stretches and the turns.
void printSideBySide(const char *prefix, const EvalTally &ours, const EvalTally &hmm);

// ---- GPS gaps -------------------------------------------------------------------------
// The receiver goes on sending a sentence a second but reports no position:
// status 'V', no satellite used, no speed, and the position and course
// fields empty, so that the middle layer keeps the last valid position and
// course it had.
inline constexpr size_t kGapFixes = 20;
// The car enters a gap at this true speed at least and keeps this speed
// through it, on ordinary public roads (no tunnel, no service road).
inline constexpr double kGapEnterKmh = 20.0;
inline constexpr double kGapKeepKmh = 10.0;
// The car keeps to its road through the gap and the fixes just before it:
// no junction turns it by more than this, and at none does another road go
// on within it.
inline constexpr double kGapStraightDegrees = 45.0;
inline constexpr size_t kGapSettledFixes = 3;

struct GapDrive {
    EvalDrive drive;   // the fixes with the gap cut in
    size_t from = 0;   // the first void fix
    size_t to = 0;     // one past the last
};
// A copy of clean with a gap of gapFixes void fixes starting at the first fix
// from earliest on where the car enters and drives it as above; false when
// the drive has no such place.
bool makeGapDrive(const navi::tools::RoadGraph &graph, const EvalDrive &clean, size_t earliest, GapDrive *out,
                  size_t gapFixes = kGapFixes);
// count gap drives at noise sigma: plain drives from seedBase on (a drive
// without a place for a gap is passed over), each gap starting a third of
// the way into its drive at the earliest.
std::vector<GapDrive> makeGapDrives(const navi::tools::RoadGraph &graph, double sigma, size_t count,
                                    uint32_t seedBase);
// Metres between the point shown for the gap's last fix and the truth there.
double gapEndMetres(const GapDrive &gap, const std::vector<EvalMatch> &matches);

}  // namespace navi::test
