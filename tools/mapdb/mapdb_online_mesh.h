// Writer of the online map-data service's 2D mesh cache files, made from an
// installed 2D map file, its companion file and a name file written by the
// map-database writer: per mesh, sub-mesh files "<n>_map.dat" (n = 0-15) and
// the names files, each a 112-byte head and one mesh block, in the online
// form:
// - the line headers, area headers and road property records in the online
//   byte orders;
// - the companion block (area triangles) inside the sub-mesh file, after
//   the packs, word 6 of the pack header counted from the file start, with
//   the triangle-list count the online decoder assumes for the level;
// - names as index lists into an online name dictionary built alongside.
//
// How the packs of an installed mesh map to sub-mesh files:
// - kSingleSubMesh: the whole mesh block becomes sub-mesh 0 (pack k stays
//   pack k); sub-meshes 1-15 are empty markers;
// - kSpread: installed pack k goes to sub-mesh k mod 16 as its pack k / 16,
//   and names pack j holds the names of installed packs 16j .. 16j + 15 one
//   after the other (each pack header's name bases shifted to its part).
// Both decode to the installed mesh's objects in the installed order.
//
// Tests and the loopback stand-in of the service take the files as
// {relative path, bytes}.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_online.h"

namespace navi::mapdb {

// One file under the online data root.
struct OnlineFile {
    std::string path;  // relative to the online data root
    std::vector<uint8_t> bytes;
};

// The 15-byte answer of the service for a file it has no data for.
std::vector<uint8_t> onlineEmptyMarker();

// Relative path of the Chinese name dictionary under the online data root.
inline constexpr const char *kOnlineChnDictionaryPath = "chn/overall/chn/dicchn.dat";

// The characters of the online name dictionary: names are stored as 1-based
// indexes into its character table.
class OnlineNames {
public:
    // The index of a character (added when new); 0 when the table is full.
    uint16_t indexOf(char16_t c);
    const std::u16string &characters() const { return chars_; }
    // The dictionary file: the table as both character sets, no words.
    std::vector<uint8_t> dictionaryFile() const;

private:
    std::map<char16_t, uint16_t> index_;
    std::u16string chars_;
};

enum class OnlineMeshLayout { kSingleSubMesh, kSpread };

// The triangle lists per area that the online decoder assumes for a level.
inline uint32_t onlineTriangleLists(int level) { return level == 2 ? 3u : 1u; }

// The installed files of one 2D map (a file without sub-files).
struct OnlineMeshSource {
    std::string mapFile;        // the 2D map file (type 8 or 40)
    std::string companionFile;  // its companion file; "" none
    std::string nameFile;       // the name file of the names language; "" none
    uint32_t nameLanguage = 0;  // that names language (its dictionary decodes the file)
    int baseLevel = 2;          // level of the first level entry (1 for type 8, 2 for 40)
    uint32_t mapBias = 5;       // offset bias of the map file's type
    uint32_t nameBias = 0;      // offset bias of the name file's type
    std::string regionDir = "chn/";  // region directory of the online tree
    std::string namesFileName;  // online names file ("mapchn.dat"-style); "": the name file's own name
};

struct OnlineMeshOptions {
    OnlineMeshLayout layout = OnlineMeshLayout::kSingleSubMesh;
    bool extendedNames = false;  // the second half of each names pack goes to the "ex" names file
    bool emptyMarkers = true;    // sub-mesh files without data are written as empty markers
};

// The mesh directory of a level and mesh number: regionDir +
// "bmd/map<level>/<number / 10000>/<number>/".
std::string onlineMeshDir(const std::string &regionDir, int level, uint32_t number);
// "name.dat" -> "nameex.dat".
std::string onlineExtendedName(const std::string &name);

// Appends the cache files of the mesh `number` (1-based, as in the files'
// mesh tables) at `level` to out; level 0 / number 0: every mesh of the
// files. Names go through names. False (with error) when the installed files
// cannot be read or the mesh is absent.
bool onlineMeshFiles(const OnlineMeshSource &source, const OnlineMeshOptions &options, OnlineNames &names,
                     std::vector<OnlineFile> &out, std::string *error, int level = 0, uint32_t number = 0);

}  // namespace navi::mapdb
