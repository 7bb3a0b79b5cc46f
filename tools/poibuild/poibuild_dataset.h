// The whole POI data set of a source model (poibuild_source.h), in the form
// the POI data library reads: one data directory per city (data kind 3).
// A part of poibuild's library, for the poibuild command and the tests.
//
// Under the data root (the region directory, ending with "/"):
//   overall/poi/poistat.dat, poiacb.dat, poiidx.dat; overall/chn/poiacbchn.dat,
//   userdicchn.dat, dicchn.dat; overall/eng/poiacbeng.dat, diceng.dat
//   cNNNNNN/poi/poibase.dat ... (per city: the city's code behind "c", the
//   directory of the city's map data too), and with an index
//   cNNNNNN/chn/poiidxchn.dat, cNNNNNN/eng/poiidxeng.dat
//
// The admin-area tree is the admin table's (provinces, cities, counties);
// a city with data names its directory in its first code slot. The
// dictionaries hold every name written. A city's POIs lie in the meshes of
// the national mesh grid (576 rows of 83,333 millionths of a degree from
// latitude 56 degrees southward, 576 columns of 125,000 from longitude 72
// degrees eastward; mesh number row * 576 + column, column from 1), a mesh's
// id in the city being its mesh number (its 1-based place in the city's mesh
// table, meshes in mesh-number order, for a city with a mesh off the
// national grid); positions are rounded to the grid step of the
// per-area files. Inside a mesh the POIs go by group: the ordinal of their
// top-level category in the category list (the last group takes the rest).
// Each mesh of the grid lists its (city code, mesh id) pairs in poiidx.dat.
// Telephones are stored as their digits (one word up to nine digits, else
// the leading digits and the last four); the separators, and zeros leading
// the number, are not kept, and a number of more digits than two words
// hold is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_admin.h"
#include "tools/poibuild/poibuild.h"
#include "tools/poibuild/poibuild_source.h"

namespace navi::poibuild {

// The region directory of the country's data under an output folder.
inline constexpr const char *kDataRegionDir = "data/chn/";

// The national mesh grid.
inline constexpr int32_t kMeshTop = 56000000, kMeshLeft = 72000000;
inline constexpr int32_t kMeshHeight = 83333, kMeshWidth = 125000;
inline constexpr int32_t kMeshRows = 576, kMeshColumns = 576;

struct DatasetOptions {
    const mapdb::AdminNames *admin = nullptr;    // required
    const std::vector<Category> *categories = nullptr;  // none: a flat list of the codes the POIs use
    std::string version = "25.1.0.1";            // every file's version text
};

struct DatasetCounts {
    size_t cities = 0;        // cities written
    size_t pois = 0;
    size_t roads = 0;
    size_t crossings = 0;
    size_t nameRecords = 0;   // names written: of POIs, roads, crossings
    size_t indexedCities = 0;
    size_t phonesLeftOut = 0; // telephones of more digits than two words hold
    size_t textsCut = 0;      // names or addresses cut to what a text holds
    size_t bytes = 0;         // of every file written
};

// The mesh of a point in map coordinates (millionths of a degree): its
// row (from 0) and column (from 1) of the grid, which extend past the
// national grid's 576 x 576 (a point outside has no mesh number).
struct MeshCell {
    int32_t row = 0, column = 0;
    int32_t originX() const { return kMeshLeft + (column - 1) * kMeshWidth; }
    int32_t originY() const { return kMeshTop - row * kMeshHeight; }
    // 1..331776, or 0 outside the national grid.
    int32_t number() const
    {
        return row >= 0 && row < kMeshRows && column >= 1 && column <= kMeshColumns ? row * kMeshColumns + column
                                                                                    : 0;
    }
    bool operator<(const MeshCell &o) const { return row != o.row ? row < o.row : column < o.column; }
    bool operator==(const MeshCell &) const = default;
};
MeshCell meshCellOf(int32_t x, int32_t y);

// A source point (ten-millionths) in map coordinates (millionths), rounded.
int32_t mapCoordinate(int32_t sourceValue);

// The telephone words of a telephone text; empty when it has no digits or
// more than two words hold.
std::vector<uint32_t> phoneWords(const std::string &text);
// The telephone text the library gives for those words.
std::string phoneText(const std::vector<uint32_t> &words);

// The reading of a Chinese name under the model's overrides: the longest
// override whose characters start the name gives their syllables, the
// default readings the rest ("-" for a character without one); empty when
// no override applies.
std::string readingOf(const std::string &name, const std::vector<PinyinOverride> &overrides);

// The data root of an output folder: DIR/data/chn/.
std::string dataRoot(const std::string &outDir);

// Writes the data set of model under dataRoot(outDir), with index files as
// model.index says (auto and on: every city; off: none); a city's
// index files left from an earlier run are removed when it gets none. false
// with *error on failure (no admin table, a city not in it, a category not in
// the list, a name the dictionaries cannot hold, a file that cannot be
// written).
bool writeDataset(const std::string &outDir, const SourceModel &model, const DatasetOptions &options,
                  DatasetCounts *counts, std::string *error);

}  // namespace navi::poibuild
