// Encoders of the map database's description files, each from a plain
// description: global.dat, dbconfig.dat, the region configuration, the
// region and detailed administrative-code files, the POI-to-road
// association file and dbinfo.dat; plus the world mesh grid arithmetic the
// builder needs to place meshes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_bytes.h"

namespace navi::mapdb {

// Millionths of a degree; top >= bottom.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// ---- World mesh grid -------------------------------------------------------

struct Level {
    uint32_t a0 = 1;  // latitude step
    uint32_t a1 = 1;  // longitude size (eighths of a degree)
    uint32_t a2 = 1;  // latitude size (twelfths of a degree)
    uint32_t a3 = 1;  // longitude step
};

// The engine's four levels (mesh sides of 144, 18, 2 and 1 base cells).
std::vector<Level> defaultLevels();

// Meshes of one level covering a rectangle.
struct Cover {
    int32_t firstRow = 0;  // 0-based
    int32_t firstCol = 0;  // 1-based
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t count() const { return rows * cols; }
};

class Grid {
public:
    Grid(uint32_t wLat, uint32_t wLon, std::vector<Level> levels);
    uint32_t rows(int level) const;
    uint32_t cols(int level) const;
    double width(int level) const;
    double height(int level) const;
    Cover cover(int level, const Rect &rect) const;
    // World mesh id of a point (0 outside the grid).
    uint32_t meshId(int level, int32_t x, int32_t y) const;
    Rect meshRect(int level, uint32_t id) const;
    // 1-based number of a world mesh inside a cover (0 when outside).
    uint32_t numberIn(int level, const Cover &cover, uint32_t worldId) const;
    // World mesh id of a 1-based number inside a cover.
    uint32_t worldOf(int level, const Cover &cover, uint32_t number) const;

private:
    uint32_t wLat_;
    uint32_t wLon_;
    std::vector<Level> levels_;
};

// ---- global.dat --------------------------------------------------------------

struct GlobalRegion {
    Rect rect;
    uint32_t kept = 0;
    uint32_t code = 156;
    std::string dir;  // UTF-8, without "/"
};

struct GlobalDat {
    std::string version = "V7.1.30005.26";
    uint32_t wLat = 2160;
    uint32_t wLon = 2880;
    uint32_t word3 = 0;
    uint32_t word7 = 0;
    uint32_t nameLength = 32;
    std::vector<Level> levels = defaultLevels();
    std::vector<GlobalRegion> regions;
};
Bytes encodeGlobal(const GlobalDat &g);

// ---- dbconfig.dat --------------------------------------------------------------

struct ConfigDir {
    uint8_t type = 1;   // 1 data root, 2 region, 3 city
    std::string name;   // UTF-8, without "/"
};

struct ConfigFile {
    uint32_t dirIndex = 0;  // 1-based; 0 none
    uint32_t twoBit = 0;
    std::string name;
};

struct DbConfig {
    std::string version = "V7.1.30005.26";
    uint32_t nameLength = 32;
    std::vector<uint32_t> sounds;
    std::vector<ConfigDir> dirs;
    std::vector<ConfigFile> files;  // file type k at [k - 1]
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> languages;  // key, values (all of one width)
    // Sets file type k (growing the table).
    void setFile(uint32_t type, uint32_t dirIndex, const std::string &name);
};
// The standard layout: overall/ (types 4), <region>/overall/bmd/ (5, 7),
// <region>/overall/ (6), <city>/ (34, 36), <city>/bmd/ (35), <city>/route/ (70),
// 76 file types in all.
DbConfig defaultDbConfig();
// The sound-id table of a database whose guidance data carries maneuvers:
// entry k (1-based) is the maneuver code of row k of the maneuver table
// (Engine/guide/maneuvercodes.h), which the guide builder's junction entries
// name by index. defaultDbConfig keeps a placeholder table of its own.
std::vector<uint32_t> maneuverSoundTable();
// Registers the route network files (Engine/route/roulfile.h's types): the
// city's route folder for the network and the mesh corridor, the region's
// overall folder for the city corridor. A language row that gives a name
// file one of these types (the default rows give type 11 to the first name
// file) gets the highest free type instead. defaultDbConfig calls it.
void registerRouteFiles(DbConfig &config);
Bytes encodeDbConfig(const DbConfig &c);

// ---- Region configuration ------------------------------------------------------

struct RegionConfig {
    std::string version = "V7.1.30005.26";
    std::vector<std::pair<uint32_t, uint32_t>> poiTypes;
    std::vector<uint32_t> roadWidths;
    std::vector<uint32_t> languages;
    std::optional<std::vector<uint32_t>> block;  // seven words
    std::vector<std::pair<uint32_t, uint32_t>> objects3d;  // id, flag
    bool objectsFollowBlock = true;
};
Bytes encodeRegionConfig(const RegionConfig &r);

// ---- Region administrative-code file -------------------------------------------------

struct AdCity {
    Rect rect;
    std::string dir;
};

struct AdArea {
    uint32_t code = 0;
    uint32_t city = 0;  // 1-based
};

struct RegionAdCode {
    std::string version = "V7.1.30005.26";
    uint32_t nameLength = 32;
    std::vector<AdCity> cities;
    std::vector<AdArea> areas;
    std::vector<std::vector<uint32_t>> groups;  // 1-based area numbers
    // Per level: one 1-based group number per area mesh id (0 none).
    std::vector<std::vector<uint32_t>> sections;
    uint32_t groupWidth = 2;   // 0 none, 1 u8, 2 u16, 3 u32
    uint32_t recordSize = 8;   // records of the sections read through the file (width 0)
    bool online = false;       // the online data's form: 11 header words, section offsets without the bias
};
Bytes encodeRegionAdCode(const RegionAdCode &r);

// ---- Detailed administrative-code file ---------------------------------------------

struct DetailPolygon {
    uint32_t codeNumber = 0;            // index into the code table
    std::vector<std::pair<uint16_t, uint16_t>> points;  // standard points of level 4
};

struct DetailMesh {
    enum class Kind { None, Single, Polygons } kind = Kind::None;
    uint32_t single = 0;  // code table index
    std::vector<DetailPolygon> polygons;
};

struct DetailAdCode {
    std::string version = "V7.1.30005.26";
    std::vector<uint32_t> codes;
    uint32_t codeWidth = 1;          // width code of a polygon's code number
    std::vector<DetailMesh> meshes;  // by city mesh id - 1
};
Bytes encodeDetailAdCode(const DetailAdCode &d);

// ---- POI-to-road association file ---------------------------------------------------

struct PoiEntry {
    uint32_t poi = 0;
    std::vector<uint32_t> links;
};

struct PoiPack {
    uint32_t linkWidth = 3;
    uint32_t countWidth = 2;
    std::vector<PoiEntry> entries;
};

struct PoiRoad {
    std::string version = "V7.1.30005.26";
    std::vector<std::vector<PoiPack>> meshes;  // by city mesh id - 1; empty: no data
    std::optional<uint32_t> maxEntries;  // header words (computed when not set)
    std::optional<uint32_t> maxLinks;
};
Bytes encodePoiRoad(const PoiRoad &p);

// ---- dbinfo.dat -----------------------------------------------------------------------

struct DbInfo {
    std::string version = "V7.1.30005.26";  // also the head's version
    std::string textA;  // UTF-8 (written as GBK)
    std::string textB;
    std::string textC;
    std::string textD;
    int8_t signedByte = 0;
    std::vector<uint32_t> checkList;
};
Bytes encodeDbInfo(const DbInfo &d);

}  // namespace navi::mapdb
