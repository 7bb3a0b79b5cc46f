// The 2D reader as the map module's tests see it: every mesh list and mesh
// read of the module passes through wrappers (-Wl,--wrap=m2dl_*) that count
// the reads per key, can make the reads of a key fail, and can serve small
// synthetic meshes built here instead of the files (for the cases the
// sample city has no data for: more than 9,999 objects in one cell, more
// than 24,000 poly lines, more than 65,535 roads, lines that leave and
// re-enter the view many times).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/data/m2dl_types.h"

namespace meshspy {

// A line of a synthetic mesh: map points, one level nibble per point (the
// first is the display level), codes.
// A name position of a line's label: level byte, segment (the shape point
// it is centred from) and its map point.
struct SynAnchor {
    uint8_t level = 1;
    uint32_t segment = 0;
    tagGPOINT at{};
};

struct SynLine {
    std::vector<tagGPOINT> pts;
    std::vector<uint8_t> nibbles;
    uint8_t lineClass = 8;
    uint8_t kind = 1;
    uint8_t flags = 0x10;  // travel direction 1, form 0
    uint16_t value = 8;
    std::u16string name;   // empty: none
    // A label record when labelled: name positions and the lines (mesh-wide
    // indexes of the same family, -1 none) continuing the name at the start
    // and the end.
    bool labelled = false;
    std::vector<SynAnchor> anchors;
    int32_t link1 = -1;
    int32_t link2 = -1;
};

// A point: position, 24-bit type, type value (the icon number), name.
struct SynPoint {
    tagGPOINT at{};
    uint32_t type = 0;
    uint16_t typeValue = 0;
    uint16_t mask = 0xFFFF;
    std::u16string name;
};

struct SynArea {
    std::vector<tagGPOINT> pts;  // closed: the last repeats the first
    std::vector<uint8_t> nibbles;
    uint8_t kind = 10;
    std::vector<uint16_t> triangles;  // one list, 16-bit indexes
};

struct SynMesh {
    tagGVAEOBJECTID key{};
    std::vector<SynLine> roads;  // geometric lines
    std::vector<SynLine> lines;  // poly lines
    std::vector<SynArea> areas;
    std::vector<SynPoint> points;
};

// Serve these meshes (and only these) instead of the files; an empty list
// goes back to the files.
void Serve(std::vector<SynMesh> meshes);

// Forget the reads seen so far and every failure set.
void Reset();
// Mesh reads (normal and background) since the last Reset or TakeReads.
std::vector<tagGVAEOBJECTID> TakeReads();
// Mesh list calls (normal and background) since the last Reset.
int ListCalls();
// The next `times` reads of a mesh fail (-1: all of them).
void FailReads(const tagGVAEOBJECTID &key, int times);

// Packs a synthetic mesh into a loader record (one block, freed by m2dl_Free).
void Pack(const SynMesh &mesh, tagGMESHDATA *out);

bool SameMesh(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b);

}  // namespace meshspy
