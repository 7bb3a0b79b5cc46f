// The reference map matcher of the tests and the benchmark: hidden-Markov-
// model map matching after Newson and Krumm (2009), over the drivable road
// graph the trace generator drives on (tools/tracegen/road_graph.h). Our
// positioning kernel's matcher is measured against it.
//
// The model:
//   - hidden states are directed candidates: a link, a travel direction the
//     link allows, and the point of the link nearest to the fix; every link
//     within `radius` of a fix gives one candidate per open direction (the
//     `maxLinks` nearest links are kept);
//   - emission: Gaussian in the ground distance d from fix to candidate,
//     log p = -0.5 (d / sigmaZ)^2;
//   - transition: exponential in |route distance between the two candidates
//     - ground distance between the two fixes|, log p = -|...| / beta, with
//     the route distance the shortest legal drive (one-way roads respected,
//     U-turns allowed at nodes) found by a Dijkstra bounded by
//     max(routeFactor x ground distance + routeSlack, routeMin);
//   - Viterbi over the fixes; when no candidate of a fix can be reached from
//     any candidate of the previous one (or the fixes lie more than
//     maxGapMs apart, or time runs backwards) the chain breaks: the chain so
//     far is decoded and a new one starts at that fix.
// One addition to the published model: a car at a standstill seems to move
// back and forth along its road with the position noise, which the strict
// route distance would send around the block (or onto the clamped end of the
// next link, which then seems to stand still). Between two candidates on the
// same link and direction the route distance is therefore the signed
// distance along the link as long as the candidate seems to move backwards
// by at most `backtrack` metres: a backwards move b costs (gc + b) / beta,
// more than any forward move. So a car that really drives a one-way road
// the wrong way pays 2 x its distance per fix, which the fixes only outweigh
// for a car crawling along a one-way road much nearer its fixes than the
// road it is on.
//
// Every ground distance is the graph's own (graphDistance, the positioning
// kernel's model); feet of perpendiculars are found with the longitude
// scaled to the ground at the fix's latitude.
//
// Fixes with valid == false, coordinates out of range, or no link within
// the radius are unmatched (link -1) and skipped by the chain. The index is
// built once per graph and read only; matching keeps its own scratch, so
// several threads may match on one index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/tracegen/road_graph.h"

namespace navi::test {

struct HmmFix {
    double lon = 0.0;  // degrees
    double lat = 0.0;
    int64_t timeMs = 0;
    bool valid = false;
};

struct HmmMatch {
    int32_t link = -1;  // index into RoadGraph::links, -1 when unmatched
    bool forward = true;  // travelling from the link's first point to its last
    double lon = 0.0;  // the matched point on the link (degrees)
    double lat = 0.0;
};

struct HmmOptions {
    double sigmaZ = 4.07;  // metres, the position noise (the paper's estimate)
    // Metres, the scale of the transition's exponential. < 0: the paper's
    // estimator (median |route - ground distance| / ln 2) worked out for
    // noise independent from fix to fix, as the trace generator makes it:
    // about 1.38 x sigmaZ. (The paper's 3 m came from receiver noise that
    // drifts slowly, so consecutive fixes err alike; pass beta for such logs.)
    double beta = -1.0;
    double radius = 50.0;  // metres around a fix searched for candidates
    // Nearest links kept per fix (each up to two candidates). City centres
    // hold more than 8 links within 50 m (short links between junctions,
    // dual carriageways); dropping the true one breaks the chain.
    int32_t maxLinks = 32;
    double backtrack = -1.0;  // metres of seeming backward movement; < 0: 4 x sigmaZ
    double routeFactor = 2.0;  // route search bound: factor x ground distance + slack,
    double routeSlack = 200.0;  // at least routeMin (metres)
    double routeMin = 1000.0;
    int64_t maxGapMs = 60000;  // longer gaps between used fixes break the chain
};

struct HmmStats {
    int32_t matched = 0;  // fixes with a link
    int32_t chains = 0;   // Viterbi chains (1 + breaks, when anything matched)
};

// The candidate search's spatial grid and the directed graph, prepared once.
class HmmIndex {
public:
    explicit HmmIndex(const navi::tools::RoadGraph &graph);
    ~HmmIndex();
    HmmIndex(const HmmIndex &) = delete;
    HmmIndex &operator=(const HmmIndex &) = delete;

    struct Data;
    const Data &data() const { return *data_; }

private:
    std::unique_ptr<Data> data_;
};

// One match per fix, in order. The graph given to the index must outlive it.
std::vector<HmmMatch> hmmMatch(const HmmIndex &index, const std::vector<HmmFix> &fixes,
                               const HmmOptions &options, HmmStats *stats = nullptr);
// The same with an index built for this call.
std::vector<HmmMatch> hmmMatch(const navi::tools::RoadGraph &graph, const std::vector<HmmFix> &fixes,
                               const HmmOptions &options, HmmStats *stats = nullptr);

}  // namespace navi::test
