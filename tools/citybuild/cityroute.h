// The city's route network: the three-level road graph of the route network
// file (type 43), with its mesh corridor (type 11) and city corridor (type 10),
// built from the drivable level-4 roads of the 2D map and written through
// tools/mapdb/mapdb_route.h (Engine/route/roulfile.h holds the bytes).
//
// Level 0
//   links        every drivable level-4 road line is one link with the same
//                id: its mesh, its pack as sub-key, its record number as link
//                index; index 0 of every (mesh, pack) and the records of the
//                pack that are not drivable roads are closed placeholders
//                (passage 0, length 0, no node lists them)
//   arc          passage from the travel direction of the road codes; length
//                in 0.1 m along the stored points (WGS-84 ellipsoid, each
//                segment on the radii of its middle latitude); route class,
//                road type and speed (maxspeed, else the kind's default) from
//                the road-code table; road number 0 (the costs charge a turn
//                onto a numbered road that is neither the start's nor the
//                destination's road); bytes 12-23 as roulfile.h says
//   bearings     2-degree units counter-clockwise from east (the search's
//                headings): at the start the heading from the first point to
//                the first point at least kBearingReach metres along the
//                line (or the last point), at the end the heading from the
//                last such point before the end to the end; so a right turn
//                prices from row 1 of the turn table and a left turn from row 2
//   nodes        link ends on one stored point of one (mesh, pack) are one node
// Junctions across meshes
//   The reader joins two meshes only link to link: a border node in each
//   mesh names the one link there. A point whose links lie in two meshes,
//   one link in each, is such a border pair. Any other point whose links lie
//   in several meshes (other meshes or other packs of the same mesh) gets a
//   hub: the mesh with most link ends there (the lowest mesh and pack on a
//   tie) holds the hub node with its own links; every link end of another
//   mesh at the point gets a connector in the hub's mesh, a two-way link of
//   length 0 from a border node (paired with the link's own border node) to
//   the hub node, running the way the link runs (towards the hub when the
//   link ends there, away from it when the link starts there). A connector
//   has the class, type and speed of its link and, at both ends, the link's
//   bearing at the point: the turn from the link into its connector is
//   straight (price 0) and the turn at the hub prices exactly as the turn
//   between the two links would at one node. Connectors take the indices
//   after the pack's record range and carry the connector mark of
//   roulfile.h (roulf_ArcIsConnector); tools leave them out of paths.
// Turn restrictions
//   A GeoJSON feature whose properties hold type=restriction, a restriction
//   (or restriction:motorcar) value no_* or only_*, and the ids of the "from"
//   and "to" ways (numbers, or text whose digits give the number, as "@id"
//   gives a way's), with a Point geometry at the via node, is a restriction;
//   one with an except value naming motorcar or motor_vehicle is left out.
//   At the via node: no_* prohibits the turn from every piece of the from
//   way with an end there into every piece of the to way with an end there;
//   only_* prohibits every other turn out of those pieces of the from way
//   (the turn back onto them included).
//   A via node with restrictions always gets a hub when its links lie in
//   several meshes, so that both links of a pair are listed at one node.
// Levels 1 and 2 (layers 3 and 2 of the mesh grid)
//   Level 2 takes the roads of route class 4 and 5 (motorways, trunk and
//   primary roads, motorway and trunk links), level 1 those of class 3 and
//   above (secondary roads and primary links besides) and every level-2 road.
//   To each the builder adds what keeps it connected: within every strongly
//   connected part of the level-0 graph (by passage; restrictions aside), the
//   quickest level-0 paths (length / speed) from each strongly connected part
//   of the chosen roads to the largest one and back, until the chosen roads
//   form one strongly connected part there.
//   An upper link is a chain of lower links between upper junctions: the
//   chain is cut at every point where the chosen roads do not continue as
//   exactly one road running the same way with the same passage, class and
//   type (and for level 1 the same membership of level 2), where the turn
//   from one into the next has a price in the turn table (so that an upper
//   link costs what its lower links cost one by one), at upper mesh lines
//   and at the via nodes of restrictions. Its down links are the lower
//   links in travel order with the connectors of their ends at hub points;
//   each of them points up to it with its 1-based position (a connector whose
//   hub mesh lies in another upper mesh than the chain points nowhere, as the
//   reader finds the upper link in the upper mesh of the lower link's mesh).
//   Upper levels hold a closed placeholder at index 0, so that no upper link
//   has the object id 0 (none). Their junctions across meshes follow the
//   rules of level 0; restrictions carry over between the upper links whose
//   ends are the restricted lower links.
// Corridors
//   The mesh corridor lists every level-2 mesh of the region in its own row,
//   every bit set: each pair of meshes may pass every mesh. The reader wants
//   2 to 1000 cities in the city corridor: the database's cities are written
//   with every bit of every pair set, followed, when there is only one, by
//   the region's code (a country code, which no journey point's city code
//   equals, so that it is never looked up).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/route/roulfile.h"
#include "tools/mapdb/mapdb_formats.h"
#include "tools/mapdb/mapdb_map2d.h"
#include "tools/mapdb/mapdb_route.h"

namespace navi::citybuild {

// File types of the route network files (the configuration registers them:
// mapdb::registerRouteFiles).
inline constexpr uint32_t kRouteFileType = ROULF_FILE_NETWORK;
inline constexpr uint32_t kMeshCorridorType = ROULF_FILE_MESH_CORRIDOR;
inline constexpr uint32_t kCityCorridorType = ROULF_FILE_CITY_CORRIDOR;
// Bearings look this far along a line.
inline constexpr double kBearingReach = 10.0;
// Lowest route class of the roads chosen for levels 1 and 2.
inline constexpr uint8_t kLevelOneClass = 3;
inline constexpr uint8_t kLevelTwoClass = 4;

// A drivable level-4 road line as the 2D map stores it.
struct RouteRoad {
    std::array<uint32_t, ROULF_LEVELS> mesh{};   // region mesh number of its mesh on layers 4, 3 and 2
    std::array<uint32_t, ROULF_LEVELS> entry{};  // the city's number of the same meshes (the entry numbers)
    uint8_t pack = 0;
    uint32_t record = 0;       // 1-based in its pack
    uint32_t packRecords = 0;  // records of the pack (drivable or not)
    std::vector<mapdb::Point> points;
    uint8_t direction = 0;     // travel direction of the road codes
    uint8_t routeClass = 0;
    uint8_t roadType = 0;
    uint16_t speed = 0;        // km/h
    uint64_t way = 0;          // source way id
};

// A turn restriction of the source, at its via node.
struct TurnRestriction {
    bool only = false;  // only_*: every other turn out of the from way is prohibited
    uint64_t from = 0;
    uint64_t to = 0;
    int32_t lon = 0;  // the via node, ten-millionths of a degree
    int32_t lat = 0;
};

// The restriction a feature's properties state (see above), without its via
// node; false when they state none, or none a car obeys.
bool restrictionOf(std::string_view type, std::string_view restriction, std::string_view motorcar,
                   std::string_view except, std::string_view from, std::string_view to, TurnRestriction &out);

// A restriction at a stored point.
struct RouteTurn {
    bool only = false;
    uint64_t from = 0;
    uint64_t to = 0;
    mapdb::Point at;
};

struct RouteInput {
    std::vector<RouteRoad> roads;
    std::vector<RouteTurn> turns;
    std::array<uint32_t, ROULF_LEVELS> entries{};        // meshes of the city on layers 4, 3 and 2
    std::array<uint32_t, ROULF_LEVELS> regionMeshes{};   // meshes of the region on the same layers
    std::vector<uint32_t> cities;  // the database's city codes
    uint32_t regionCode = 0;
};

struct RouteStats {
    std::array<size_t, ROULF_LEVELS> links{};       // links of each level, connectors and placeholders aside
    std::array<size_t, ROULF_LEVELS> connectors{};
    std::array<size_t, ROULF_LEVELS> hubs{};        // points that needed connectors
    std::array<size_t, ROULF_LEVELS> borderPairs{};
    size_t prohibited = 0;     // level-0 prohibited pairs
    size_t turnsUnused = 0;    // restrictions whose ways or via node the network lacks
    size_t connectorsWithoutUp = 0;  // connectors in a chain whose hub mesh lies in another upper mesh
};

struct RouteNetwork {
    mapdb::RouteFile file;
    mapdb::RouteMeshCorridor meshCorridor;
    mapdb::RouteCityCorridor cityCorridor;
    RouteStats stats;
};

// Builds the network; false with a message when a node would list more
// links or prohibited pairs than its record holds.
bool buildRouteNetwork(const RouteInput &input, RouteNetwork &out, std::string *error);

// Length in 0.1 m along the points, and the bearings at both ends (2-degree units).
uint32_t routeLength(const std::vector<mapdb::Point> &points);
void routeBearings(const std::vector<mapdb::Point> &points, uint8_t &start, uint8_t &end);

// "route network 1234 + 56 + 7 links, 89 connectors at 12 junctions"
std::string routeStatsText(const RouteStats &stats);

}  // namespace navi::citybuild
