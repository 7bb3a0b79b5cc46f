// The city builder: turns a road network in GeoJSON (WGS84 lon/lat, the
// OpenStreetMap tagging of highway, name, oneway, lanes, turn:lanes,
// junction, bridge, tunnel, maxspeed, area) into a complete map database for
// one city: description files, administrative tables and the 2D map and
// name files at every level, written through tools/mapdb.
//
// Coordinates become map coordinates as the engine takes them: millionths of
// a degree, x longitude, y latitude (no national offset outside its area).
// What the 2D map records mean here:
//   road class     roadClass() of the highway tag (1 motorway ... 21 tertiary_link)
//   line flags     header bit 5 one-way (in the order of the points; "-1" ways are
//                  reversed), bit 6 bridge, bit 7 tunnel
//   line kind      1 road, 2 roundabout, 3 link road
//   line value     maximum speed in km/h (0 unknown)
//   nibbles        1 on points shared with another road (junctions) and on mesh cuts
//   lane strings   one byte per lane: bit 0 left, bit 1 through, bit 2 right, bit 3 reverse
//   road property  word: way id (31 bits), value: maximum speed, byte 10: lanes (bits 0-4),
//                  byte 11: speed / 5 and bit 7 one-way
//   areas          pedestrian areas, kind 10, triangulated (one triangle list)
// The guidance data (one file per city, level-4 roads) holds, for every road
// end shared with other roads, the turns into them with the lanes of the
// turn:lanes value that allow each turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_map2d.h"

namespace navi::citybuild {

struct Road {
    uint64_t id = 0;
    std::string name;  // transliterated to characters GBK holds
    std::string highway;
    uint32_t roadClass = 0;
    bool oneway = false;
    bool roundabout = false;
    bool bridge = false;
    bool tunnel = false;
    uint32_t maxspeed = 0;
    std::vector<uint8_t> lanesForward;
    std::vector<uint8_t> lanesBackward;
    std::string turnLanes;          // turn:lanes value of the direction of the points
    std::string turnLanesBackward;  // and of the other direction (two-way roads)
    std::vector<mapdb::Point> points;
};

struct PedestrianArea {
    uint64_t id = 0;
    std::string name;
    std::vector<mapdb::Point> ring;  // without the closing point
};

struct Network {
    std::vector<Road> roads;
    std::vector<PedestrianArea> areas;
    mapdb::Rect bounds;  // of every point
};

struct Summary {
    uint32_t adcode = 0;
    std::string name;
    size_t roads = 0;
    size_t meshes = 0;
    uint64_t bytes = 0;
};

// Road class of a highway value; 0 for values that are not roads.
uint32_t roadClass(const std::string &highway);
// The one-way rule: oneway yes/true/1/-1/reverse, or a roundabout unless oneway=no.
bool isOneWay(const std::string &oneway, const std::string &junction);
// UTF-8 text with every character GBK lacks transliterated (å -> a, ö -> o, ...;
// '?' when there is no transliteration).
std::string transliterate(const std::string &utf8);
// Reads a GeoJSON file (plain or gzip-compressed).
bool readGeoJson(const std::string &path, Network &network, std::string *error);
// Writes the database of the city under out.
bool buildCity(const Network &network, uint32_t adcode, const mapdb::AdminNames *names, const std::string &out,
               Summary &summary, std::string *error);
// "citybuild: 440100 广州市: 9876 roads, 14 meshes, 1234567 bytes"
std::string summaryLine(const Summary &summary);

}  // namespace navi::citybuild
