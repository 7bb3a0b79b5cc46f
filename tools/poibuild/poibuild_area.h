// Writer of the POI data's per-area files (layout:
// Engine/poi/poil_area_layout.h): poi/poibase.dat, chn/poichn.dat,
// eng/poieng.dat, poi/poirelate.dat, poi/poionroute.dat and poi/poiextern.dat
// of one area directory, for one or more cities, from plain records. A part
// of poibuild's library, for the tests and the fuzz seeds.
//
// Texts are dictionary index lists, one per language file: any list, or the
// lists the dictionary writer made for a name (areaText finds them from the
// name in UTF-8). Positions are given in map coordinates and stored as a
// mesh origin plus 16-bit offsets: one offset unit is the map grid's step at
// the data's grid level (gridStepX, gridStepY: what the map's conversion
// gives for offsets (1, 1)); a position that is no whole number of steps from
// its mesh origin, or lies beyond 65535 steps, is refused.
//
// The POIs of a city are numbered through its meshes in order; a mesh's POIs
// are given group by group (ascending group). Roads are numbered in order;
// crossing points and house numbers through the roads in order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_dict.h"

namespace navi::poibuild {

struct AreaText {
    std::vector<uint16_t> chn; // poichn.dat
    std::vector<uint16_t> eng; // poieng.dat
};

struct AreaPoi {
    int32_t id = 0;
    int16_t category = 0;  // index into the category map
    uint8_t priority = 0;  // 0-15
    bool indicatorA = false, indicatorB = false, indicatorC = false;
    int32_t x = 0, y = 0;  // map coordinates
    bool hasNavi = false;
    int32_t naviX = 0, naviY = 0;
    std::vector<uint32_t> phone; // none, one or two words
    AreaText name, address;      // at most 31 units each
    uint8_t district = 0;        // ordinal in the city, 0: the city (at most 63)
    int32_t group = 0;           // 0-23
};

struct AreaMesh {
    int32_t originX = 0, originY = 0;
    int32_t id = 0;
    std::vector<AreaPoi> pois;
};

struct AreaCrossing {
    int32_t otherRoad = 0;  // road number of the other road
    uint8_t district = 0;
    uint16_t mesh = 0;      // mesh index in the city
    int32_t objectId = 0;
    int32_t x = 0, y = 0;
};

struct AreaHouse {
    uint8_t district = 0;
    uint16_t mesh = 0;
    int32_t x = 0, y = 0;
    AreaText number;        // at most 255 units
};

struct AreaRoad {
    int32_t x = 0, y = 0;   // stored as they are
    uint8_t district = 0;
    AreaText name;          // at most 255 units
    std::vector<AreaCrossing> crossings;
    std::vector<AreaHouse> houses;
};

struct AreaRelated {
    int32_t head = 0;
    std::vector<std::pair<int32_t, int32_t>> entries; // (POI index, admin code)
};

struct AreaFloorEntry {
    int32_t poi = 0;
    int8_t attr[3] = {0, 0, 0};
};

struct AreaBuilding {
    int32_t head = 0;
    std::vector<AreaFloorEntry> entries;
};

struct AreaGate {
    int32_t poi = 0;
    uint8_t type = 0;
    uint16_t value[2] = {0, 0};
    uint32_t extra = 0;     // written only when the city's gate block has the extra word
};

struct AreaGateGroup {
    int32_t head = 0;
    int32_t value = 0;
    std::vector<AreaGate> gates;
};

struct AreaRouteCategory {
    int32_t category = 0;
    std::vector<int32_t> pois;
};

struct AreaRouteLink {
    int32_t id = 0;
    std::vector<AreaRouteCategory> categories;
};

struct AreaCity {
    int32_t dataCode = 0;
    std::vector<AreaMesh> meshes;
    std::vector<AreaRoad> roads;
    std::vector<AreaRelated> related;
    std::vector<AreaBuilding> buildings;
    std::vector<AreaGateGroup> gates;
    bool gateExtra = false; // gate blocks with 4 more bytes per gate (gate mode 2)
    std::vector<AreaRouteLink> links; // on-route lists under the city's data code
};

struct AreaSet {
    std::string version = "1.0.0.0"; // every file's version text
    int32_t gridStepX = 0, gridStepY = 0;
    std::vector<AreaCity> cities;
};

struct AreaFiles {
    Bytes base, chn, eng, relate, onroute, ext;
};

// The files of set. false with *error for a bad record (see above: a
// position off the grid, a text too long, a group out of order, a district
// above 63, a phone of more than two words, more than 500 cities).
bool encodeArea(const AreaSet &set, AreaFiles *files, std::string *error);

// Writes the files under dir (ending with "/"): dir/poi/..., dir/chn/..., dir/eng/....
bool writeAreaFiles(const std::string &dir, const AreaFiles &files, std::string *error);
bool writeArea(const std::string &dir, const AreaSet &set, std::string *error);

// The texts of a Chinese and an English name in UTF-8 as the dictionaries
// built from source index them (each name must be one of source's names).
// false with *error naming a name the source does not hold.
bool areaText(const DictionarySource &source, const Dictionaries &dictionaries, const std::string &chinese,
              const std::string &english, AreaText *text, std::string *error);

// The mesh offsets of a position; false when it is off the grid.
bool meshOffsets(const AreaSet &set, int32_t originX, int32_t originY, int32_t x, int32_t y, uint16_t *dx,
                 uint16_t *dy);

}  // namespace navi::poibuild
