// Writer of the 2D map: the 2D map files (level 1 per city, levels 2 and
// above per region, optionally with sub-files), their companion files of
// area triangles and the name files of each language, from a description of
// the objects of each mesh in map coordinates (millionths of a degree).
//
// The writer plugs into writeScene as a CityWriter; addMap2dFiles declares
// the file types in the database configuration.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_scene.h"

namespace navi::mapdb {

// File types of the 2D map and the language columns of the name files.
inline constexpr uint32_t kMap2dTypeL1 = 8;
inline constexpr uint32_t kMap2dCompanionL1 = 9;
inline constexpr uint32_t kMap2dType = 40;
inline constexpr uint32_t kMap2dCompanion = 41;
inline constexpr uint32_t kNameColumnL1 = 0;
inline constexpr uint32_t kNameColumn = 6;

struct Map2dAnchor {
    uint8_t value = 0;      // 4 bits
    uint16_t segment = 0;   // road point that starts the segment
    bool inside = false;
    uint16_t distance = 0;  // metres along the segment when inside
};

// A label; road references are indexes of roads inside the same pack (-1 none).
struct Map2dLabel {
    int32_t road1 = -1;
    int32_t road2 = -1;
    std::vector<Map2dAnchor> anchors;
};

struct Map2dRoadProp {
    uint32_t word = 0;      // 31 bits
    int16_t value = 0;
    uint8_t byte10 = 0;     // width class (bits 0-4) and flags (bits 5-7)
    uint8_t byte11 = 0;     // bit 7 flag, bits 0-6 a value / 5
    uint32_t trailing = 0;
};

// A road (section 0) or another line (section 1).
struct Map2dLine {
    std::vector<Point> points;
    std::vector<uint8_t> nibbles;  // one per point (0-15); empty: all 0
    uint32_t roadClass = 0;        // 5 bits
    uint32_t flags = 0;            // header bits 5-7 (3 bits): the form (roadcodes.h)
    bool flag19 = false;           // header bit 19: the road can be bound
    uint32_t flagsHigh = 0;        // header bits 30-31: travel direction (roadcodes.h); a line
                                   // with lane strings carries lanes2 when it is 1 (both ways)
    uint32_t kind = 0;             // 6 bits
    uint32_t value = 0;            // 16 bits
    bool absolute = false;         // store map coordinates (delta code 2)
    std::string name;              // UTF-8 (GBK-representable); empty: none
    int32_t label = -1;            // index in the pack's labels
    bool lanes = false;
    std::vector<uint8_t> lanes1;
    std::vector<uint8_t> lanes2;
    Map2dRoadProp prop;            // roads only
};

struct Map2dArea {
    std::vector<Point> points;  // the ring without its closing point
    std::vector<uint8_t> nibbles;
    uint32_t kind = 0;
    uint32_t value = 0;  // 4 bits
    bool flag = false;
    std::string name;    // stored and dropped by the reader
    // Triangle lists (vertex indexes into the closed ring), T per area at most.
    std::vector<std::vector<std::array<uint16_t, 3>>> triangles;
};

struct Map2dPoint {
    Point at;
    uint32_t category = 0;
    bool typeBit = false;
    uint32_t mask = 0;  // 5 bits
    bool hasSecond = false;
    uint32_t second = 0;
    std::string name;
    uint32_t poiId = 0;
};

struct Map2dPack {
    std::vector<Map2dLine> roads;
    std::vector<Map2dLine> lines;
    std::vector<Map2dArea> areas;
    std::vector<Map2dPoint> points;
    std::vector<Map2dLabel> labels;
    uint32_t secondBase = 0;  // w12
};

struct Map2dMesh {
    int level = 4;
    Point at;  // any point inside the mesh
    std::vector<Map2dPack> packs;
};

struct Map2dCity {
    std::vector<Map2dMesh> meshes;
};

struct Map2dOptions {
    bool subFiles = false;                 // mesh data of each level in its own sub-file
    std::vector<uint32_t> languages = {0}; // language rows with a name file
    std::string secondPrefix;              // names of languages after the first get this prefix
    std::vector<uint32_t> triangleLists = {1, 1, 1, 1, 1};  // T by level - 1
    // Mesh origins on multiples of the level's point units (left rounded
    // down, top rounded up), so that neighbouring meshes share one point grid
    // and a point on a mesh line decodes to the same map point in both.
    bool alignedOrigins = false;
};

// Where the writer put the objects of a mesh (for tests that break them).
struct Map2dPlaced {
    int level = 0;
    uint32_t worldId = 0;
    std::string path;                   // the file holding the mesh block
    uint32_t blockOffset = 0;           // data offset of the mesh block in it
    std::vector<uint32_t> packOffsets;  // file offset of each pack
};

struct Map2dScene {
    std::map<uint32_t, Map2dCity> cities;  // by city code
    Map2dOptions options;
    std::vector<Map2dPlaced> *placed = nullptr;
};

// Declares the 2D map, companion and name file types in a configuration.
void addMap2dFiles(DbConfig &config);
// The city writer for writeScene.
CityWriter map2dWriter(std::shared_ptr<const Map2dScene> scene);

}  // namespace navi::mapdb
