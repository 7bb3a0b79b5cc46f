// The city builder: turns a road network in GeoJSON (WGS84 lon/lat, the
// OpenStreetMap tagging: highway, name, ref, oneway, junction, access,
// motor_vehicle, bridge, tunnel, layer, maxspeed, lanes, turn:lanes, service,
// area, construction) into a complete map database for one city:
// description files with the city's completeness list, administrative
// tables, the 2D map and name files at every level and the guidance data,
// written through tools/mapdb.
//
// Every code the 2D roads carry (class, kind, form, travel direction, road
// level) comes from Engine/data/roadcodes.h, which says what each reader of
// the engine makes of it. What the builder does on top:
//   roads        the drivable kinds of the table keep their direction (oneway
//                yes/true/1, -1/reverse (stored reversed), no; roundabouts and
//                motorways one-way); access or motor_vehicle no/private and
//                construction close them; footways, paths, cycleways, steps,
//                platforms, pedestrian streets, bridleways and tracks are drawn
//                lines closed to cars
//   pieces       every drivable road is cut at every point it shares with
//                another drivable road (roundabout rings at each junction),
//                and every road at the mesh lines of each level, on one
//                stored point that both sides share
//   nibbles      the level of each point from a generalisation per scale
//                class (ends, junctions and mesh cuts at every class)
//   order        in each mesh the roads open to cars come first
//   name         the road's name, or its ref when it has none
//   line value   the road level the scene draws the road with
//   property     word: a number unique among the roads of a level (guidance
//                links name roads by it); value: the layer; byte 10: lanes
//                (the width class); byte 11: the speed limit / 5; trailing
//                value: the source way id
//   lane strings one byte per lane (bit 0 left, bit 1 through, bit 2 right,
//                bit 3 reverse): two for roads open both ways (an empty one
//                for a direction without lanes), one for one-way roads
//   areas        pedestrian areas, kind 10, triangulated (one triangle list),
//                every point at level 1 (shown and kept at every scale class)
//   labels       every named road piece has a label record: the pieces that
//                continue its name at its start and end (same name, a shared
//                end, the straightest continuation, in the same pack) and one
//                name position at its middle whose level byte is the coarsest
//                scale class at which the name fits around it along the
//                piece and its continuations (none when it fits nowhere)
//   names        one name file per language row 0 and 1 (the names are Latin,
//                so the same names serve both)
//   3D blocks    the city's block file (type 55, <city>/3d/block.dat) is
//                declared but not written: the extract has no buildings
//   POIs         (--pois) points of the given types and names at data levels
//                3 and 4 (or the levels a POI names), shown at every scale
//                class those levels are read at, with the POI ids the file
//                gives (by default their numbers in the file);
//                the region's type table gives each type its icon, the
//                number of its plain icon in the kind-1 icon index file
//   shields      motorways and trunk roads with a ref carry its number
//                (the first of several refs separated by ';') on shields:
//                points of the road class's shield kind (roadcodes.h) without
//                icon, named with the number, along each run of the road
//                (its ways of one number joined end to end): at data levels
//                2 to 4, one at the middle of the run and further ones at
//                whole steps from it, a step of the level's most detailed
//                scale class; a coarser class shows every 2nd, 4th, ...
//                shield, so that shields stand 80 to 160 pixels apart at
//                the coarsest scale of every class from scale 40,000 in
//                (none farther out, where the scene drops the types of
//                plain points or stacks all labels)
// The route network (cityroute.h: the route network file, its mesh corridor
// and the region's city corridor) takes the level-4 roads open to cars with
// their ids; GeoJSON features of type=restriction add turn restrictions.
// The guidance data (one file per city, level-4 roads) holds, for every road
// end shared with other roads, the roads that can be entered there with the
// lanes of the turn:lanes value that allow each turn.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "tools/citybuild/cityroute.h"
#include "tools/mapdb/mapdb_map2d.h"

namespace navi::citybuild {

// The tags of one source feature (key -> value).
using Tags = std::map<std::string, std::string, std::less<>>;

// What a road's tags make of it, through the road codes.
struct Codes {
    const roadcodes::HighwayCodes *row = nullptr;
    uint8_t lineClass = 0;
    uint8_t kind = 0;
    uint8_t form = roadcodes::kFormPlain;
    uint8_t direction = roadcodes::kDirClosed;
    uint8_t roadLevel = 0;
    bool reversed = false;  // the source runs against the driving direction (oneway -1)
    uint16_t speed = 0;     // km/h: maxspeed, else the kind's default
    int16_t layer = 0;
};

enum class Verdict {
    Road,         // a road of the table (drivable or drawn)
    UnknownKind,  // a highway value the table does not hold
    Area,         // area=yes: not a line
};

// The codes of a road from its tags.
Verdict classify(const Tags &tags, Codes &codes);

// A point in ten-millionths of a degree (the precision of the source).
struct Fine {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Fine &) const = default;
};

struct Road {
    uint64_t id = 0;
    std::string name;  // transliterated to characters GBK holds
    std::string ref;   // its number: the first of its refs, transliterated (empty: none)
    Codes codes;
    uint8_t widthClass = 0;         // lanes of both directions (at most 8)
    bool lanes = false;             // lane strings present
    std::vector<uint8_t> lanes1;    // the driving direction (two-way roads: along the points)
    std::vector<uint8_t> lanes2;    // against the points (two-way roads)
    std::string turnLanes;          // turn:lanes of the direction along the points
    std::string turnLanesBackward;  // and of the other direction (two-way roads)
    std::vector<Fine> points;       // driving order for one-way roads
};

struct PedestrianArea {
    uint64_t id = 0;
    std::string name;
    std::vector<mapdb::Point> ring;  // without the closing point
};

// Source features left out, by reason.
struct Skipped {
    std::map<std::string, size_t> unknownKinds;  // highway value -> features
    size_t broken = 0;      // no geometry, fewer than two points, bad coordinates
    size_t duplicates = 0;  // a way id or a point sequence seen before
    size_t areas = 0;       // areas other than pedestrian areas
    size_t total() const;
};

// A point of interest: map units, six-digit type code, name (transliterated).
struct Poi {
    mapdb::Point at;
    uint32_t type = 0;
    std::string name;
    uint32_t id = 0;      // its number in the POI data (0: none)
    int firstLevel = 3;   // the data levels that hold it (1 coarsest - 4)
    int lastLevel = 4;
};

struct Network {
    std::vector<Road> roads;
    std::vector<PedestrianArea> areas;
    std::vector<Poi> pois;
    std::vector<TurnRestriction> restrictions;  // restriction features (cityroute.h); unusable ones count as broken
    mapdb::Rect bounds;  // of every point, in millionths of a degree
    Skipped skipped;
};

struct Summary {
    uint32_t adcode = 0;
    std::string name;
    size_t roads = 0;   // source roads kept
    size_t pieces = 0;  // roads of the most detailed level
    size_t meshes = 0;
    uint64_t bytes = 0;
    Skipped skipped;
    RouteStats route;
};

// UTF-8 text with every character GBK lacks transliterated (å -> a, ö -> o, ...;
// '?' when there is no transliteration).
std::string transliterate(const std::string &utf8);
// Cuts a ring (without its closing point) into triangles of its own area
// (ear clipping; indexes into the ring, counter-clockwise). Repeated and
// straight corners make no triangle; a ring that crosses itself or has no
// area gives none.
std::vector<std::array<uint16_t, 3>> triangulate(const std::vector<mapdb::Point> &ring);
// Reads a GeoJSON feature collection (plain or gzip-compressed) one feature
// at a time; features it cannot use are counted in network.skipped. False
// with a message when the file cannot be read or decompressed, is not a
// feature collection, or holds no road.
bool readGeoJson(const std::string &path, Network &network, std::string *error);
// Reads POIs from a GeoJSON feature collection (plain or gzip-compressed) of
// points whose properties give "type" (a POI type code of up to six digits,
// as a number or a string of digits) and "name", and may give "id" (the POI
// id, up to six digits, 0 for none; by default the POI's number among the
// POIs read, from 1) and "levels" (the data levels that hold it: "A" or
// "A-B" with 1 <= A <= B <= 4; by default 3-4); other features are counted
// in *skipped. False with a message when the file cannot be read or is not a
// feature collection.
bool readPois(const std::string &path, std::vector<Poi> &pois, size_t *skipped, std::string *error);
// The city's 3D block file (declared in the configuration, not written) in
// the city folder.
inline constexpr uint32_t kBlockFileType = 55;
inline constexpr const char *kBlockFileName = "block.dat";
inline constexpr const char *kBlockFileDir = "3d";
// The file type and name of the kind-1 icon index file --pois writes.
inline constexpr uint32_t kIconFileType = 23;
inline constexpr uint16_t kIconPixels = 24;
// Writes the database of the city under out.
bool buildCity(const Network &network, uint32_t adcode, const mapdb::AdminNames *names, const std::string &out,
               Summary &summary, std::string *error);
// "citybuild: 440100 广州市: 9876 roads, 14 meshes, 1234567 bytes, route network 15000 + 900 + 120 links,
// 80 connectors at 40 junctions"
std::string summaryLine(const Summary &summary);
// "citybuild: skipped 2 features of unknown highway kinds (proposed 1, raceway 1), 3 with broken geometry,
// 1 duplicate, 16 areas other than pedestrian areas" ("citybuild: skipped nothing" when nothing was).
std::string skippedLine(const Skipped &skipped);

}  // namespace navi::citybuild
