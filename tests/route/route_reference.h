// A plain reference Dijkstra over level 0 of a route network, through the
// roul_* API only, for checking the bidirectional hierarchical search.
//
// States are (link, travel sense). Every step is priced exactly as the
// search's forward front prices it: the same cost context (turn angle, turn
// value and node flags, road-number flag against the start's and the
// destination's road numbers, avoid states) through rou_GetCostB. The start
// link costs its part from the point onwards; the end link costs its part up
// to the point (the end link's full price is replaced by its partial price).
// Steps honour the passage, prohibited turns (a turn restricted only at the
// departure time is taken with its flag while the front is within 5 km, as
// the search does) and never turn back onto a one-way link.
//
// The plain length mode sums lengths (0.1 m) under the same legality rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/route/rou_cost.h"
#include "Engine/route/rou_handle.h"
#include "Engine/route/roul.h"
#include "tools/mapdb/mapdb_route.h"

namespace navi::routetest {

struct RefStep {
    tagGVAEOBJECTID link{};
    uint32_t sense = 0;  // 0 along, 1 against
};

struct RefResult {
    bool found = false;
    uint64_t cost = 0;          // cost, or length in 0.1 m in length mode
    std::vector<RefStep> path;  // travel order, start link first
};

enum class RefMode { Cost, Length };

// Cheapest path from any usable start candidate to any usable end candidate
// under the state's rule and options (cost mode) or the shortest one (length
// mode). Candidates whose side the passage does not allow are skipped, as the
// search skips them. Start and end candidates must lie on different links.
RefResult referenceShortest(tagVMROUDATAHANDLE *data, tagVMCOSTSTATE *state, const std::vector<tagVMCANDLINK> &starts,
                            const std::vector<tagVMCANDLINK> &ends, RefMode mode = RefMode::Cost);

// The reference's price of a given path (travel order) from a start
// candidate to an end candidate; UINT64_MAX when the path is not legal.
uint64_t referencePathCost(tagVMROUDATAHANDLE *data, tagVMCOSTSTATE *state, const tagVMCANDLINK &start,
                           const tagVMCANDLINK &end, const std::vector<RefStep> &path, RefMode mode = RefMode::Cost);

// Legality of a path: consecutive links share the far node of the earlier
// one in its sense, every link allows its sense, no prohibited turn, no turn
// back onto a one-way link, no link twice in a row. Empty string when legal.
std::string checkPathLegal(tagVMROUDATAHANDLE *data, const std::vector<RefStep> &path);

// The level-0 path of a plan variant (crossing roads left out).
std::vector<RefStep> variantPath(const tagVMPLANVARIANT &variant);
// The level-0 path of a leg result (crossing roads left out).
std::vector<RefStep> legPath(const tagVMLEGRESULT &result);

}  // namespace navi::routetest

// ---- Grid networks for the search tests ----

namespace navi::routetest {

constexpr uint16_t kGridArea = 7;

// Level-0 id of the grid link leaving node (x, y) to the east (d 0) or the
// north (d 1): the whole link, or its half at (x, y) when a mesh line cuts it.
tagGVAEOBJECTID gridLink(const mapdb::RouteGridParams &p, uint32_t x, uint32_t y, uint32_t d);
// The same link's part at its far end (its other half when cut, else the link).
tagGVAEOBJECTID gridLinkEnd(const mapdb::RouteGridParams &p, uint32_t x, uint32_t y, uint32_t d);

// Gives the level-0 links varied lengths (600-1,400), road types, classes and
// road numbers (mostly 0) from a seed, so that prices differ and ties are
// rare. Upper levels are left as they are: use on grids that do not climb.
void varyLevel0(mapdb::RouteGrid &grid, uint32_t seed);

// Writes the grid's route network and mesh corridor under 'name' in the test
// temp directory and opens a search handle over them; NULL on failure.
tagVMROUHANDLE *openGrid(const mapdb::RouteGrid &grid, const std::string &name);

// A candidate on a link at 'position' metres, passed on 'side'.
tagVMCANDLINK candidate(const tagGVAEOBJECTID &link, uint32_t position, uint16_t side = ROU_SIDE_EITHER);

}  // namespace navi::routetest
