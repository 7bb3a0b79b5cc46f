// Satellite tile writer: the index and picture files of one tile level
// ("<dir><level>/idx<level 2 digits>.dat" and "pic<level 2 digits>.dat", the
// format the map view's satellite layer reads), from encoded tile pictures,
// and test tiles drawn from the roads of a GeoJSON file into 256-pixel
// spherical-Mercator tiles.
//
// Index file, little-endian int32: +0 free (written as the level), +4 first
// row, +8 last row, +12 first column, +16 last column, +20 one record
// {offset in the picture file, byte length (0: no tile)} per tile, row by
// row, columns inside a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::satwriter {

struct Tile {
    int64_t x = 0;                     // column
    int64_t y = 0;                     // row
    std::vector<uint8_t> picture;      // encoded picture (PNG, ...)
};

// A level's two files in memory.
struct LevelFiles {
    std::vector<uint8_t> index;
    std::vector<uint8_t> pictures;
};

// The files of a level covering rows firstRow..lastRow and columns
// firstCol..lastCol; tiles outside the range are left out, tiles not given
// get an empty record. An inverted range gives a header with no records.
LevelFiles buildLevel(int32_t level, int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol,
                      const std::vector<Tile> &tiles);
// The range covering the tiles given (false when there are none).
bool coveringRange(const std::vector<Tile> &tiles, int32_t &firstRow, int32_t &lastRow, int32_t &firstCol,
                   int32_t &lastCol);
// Writes "<dir><level>/idxNN.dat" and "picNN.dat" (dir ends with '/'), creating the level folder.
bool saveLevel(const std::string &dir, int32_t level, const LevelFiles &files);
// One input of the satellite fuzz target: the index length (2 bytes,
// little-endian), the index file, then the picture file.
std::vector<uint8_t> fuzzInput(const LevelFiles &files);
// Path of a level's index or picture file.
std::string indexPath(const std::string &dir, int32_t level);
std::string picturePath(const std::string &dir, int32_t level);
// Puts a little-endian int32 at byte offset of bytes (grown when needed).
void putLe32(std::vector<uint8_t> &bytes, size_t offset, int32_t value);

// ---- Test tiles from roads -------------------------------------------------------------------

// Road polylines of a GeoJSON feature collection (gzip or plain): every
// LineString or MultiLineString feature with a "highway" property; points
// are {longitude, latitude} degrees.
struct Roads {
    std::vector<std::vector<std::pair<double, double>>> lines;
    double west = 0, south = 0, east = 0, north = 0;   // bounds of all points
};
bool readRoads(const std::string &path, Roads &roads, std::string *error);

// Spherical Mercator with the true pi: the global pixel of a point at level
// (256 x 2^level pixels across), not rounded.
void mercatorPixel(double longitude, double latitude, int32_t level, double &px, double &py);
// The tile of a point.
void mercatorTile(double longitude, double latitude, int32_t level, int64_t &x, int64_t &y);

struct RenderStyle {
    double lineWidth = 3.0;            // pixels
    uint8_t background[3] = {20, 60, 20};
    uint8_t road[3] = {250, 250, 250};
};
// Tile (x, y) of level with the roads drawn as lines; PNG bytes (empty on failure).
std::vector<uint8_t> renderTile(const Roads &roads, int32_t level, int64_t x, int64_t y,
                                const RenderStyle &style = RenderStyle());
// Decodes PNG bytes (cairo's reader) into width x height pixels of
// 0x00RRGGBB, top row first; false when the bytes are no PNG.
bool decodePng(const std::vector<uint8_t> &png, int32_t &width, int32_t &height, std::vector<uint32_t> &pixels);
// Every tile of level over the roads' bounds, rendered.
std::vector<Tile> renderLevel(const Roads &roads, int32_t level, const RenderStyle &style = RenderStyle());

}  // namespace navi::satwriter
