// Writer of the online data's description tree: the files the online
// map-data service sends before any mesh can be asked for, built from the
// same scene as the installed database. Under the online root:
//   overall/global.dat, overall/dbconfig.dat, overall/dbinfo.dat and, per
//   region directory ("chn/" ...), overall/bmd/adcode.dat (the online form:
//   11 header words, level sections at plain offsets) and
//   overall/bmd/mapconfig.dat.
// Tests write the tree into a folder, or hand the files to the loopback
// stand-in of the service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_scene.h"

namespace navi::mapdb {

// One file of the tree.
struct OnlineTreeFile {
    std::string path;  // relative to the online root
    std::vector<uint8_t> bytes;
};

// The online names files of language rows 0, 1, ... (column 6 of the
// language table).
inline const std::vector<std::string> kOnlineNameFiles = {"mapchn.dat", "mapeng.dat"};

// The online file table: the scene's, with the mesh cache types (2D map 40
// and 15, 3D blocks 55) and the names files of each language row in a region
// directory, so that one file object per region covers a world mesh.
DbConfig onlineDbConfig(const DbConfig &base);

// The files of the tree, in the order the service would send them.
std::vector<OnlineTreeFile> onlineTreeFiles(const Scene &scene);

// Writes the tree under root (created as needed); false with a message when
// a file cannot be written.
bool writeOnlineTree(const Scene &scene, const std::string &root, std::string *error = nullptr);

}  // namespace navi::mapdb
