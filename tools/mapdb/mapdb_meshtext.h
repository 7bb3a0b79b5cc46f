// Text of a decoded 2D mesh: every field of every object the engine's 2D
// decoder put into a mesh record (roads and lines with their points, nibbles,
// names and labels, areas with their triangle lists, points, pack records),
// one object per line, with no address in it, so that two decodings of the
// same data can be compared byte for byte (mapdb-dump --meshes, and the tests
// that guard the decoder).
#pragma once

#include <string>

#include "Engine/data/m2dl_types.h"

namespace navi::mapdb {

// Appends the text of mesh (points in the record's own point format) to out.
void appendMeshText(const tagGMESHDATA &mesh, std::string &out);

// Appends the text of one line record (as the mesh text writes it).
void appendLineText(const tagGMESHLINE &line, std::string &out);

}  // namespace navi::mapdb
