// Encoder of the 3D road geometry file of a city: per mesh, packs of 3D
// roads (3D polylines with attributes and connections to other roads) and,
// per 2D line of the pack, the line index naming the 3D roads of that line
// in each direction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_bytes.h"

namespace navi::mapdb {

struct Road3dLink {
    uint32_t id = 0;       // the linked road's id
    uint32_t flag = 0;     // 1: reversed
    std::optional<uint32_t> meshRef;  // bits 0-23 mesh, 24-31 group
};

struct Road3dConnection {
    uint32_t id = 0;       // the road id the connection leads to
    uint32_t flag = 0;
    std::optional<uint32_t> meshRef;
    std::vector<Road3dLink> links;
};

struct Road3dRoad {
    uint32_t id = 0;
    uint32_t format = 1;   // 0 i8 deltas, 1 i16 deltas, 2 six unused bytes, 3 none
    uint8_t a = 0, b = 0, c = 0, d = 0;
    uint32_t e = 0;
    std::vector<std::array<int32_t, 3>> points;  // relative to the mesh origin
    std::vector<Road3dConnection> connections;
};

struct Road3dLineEntry {
    uint32_t road = 0;     // 1-based road number of the pack
    uint32_t flag = 0;     // 1 reversed, 2 skipped by the guide-road assembly
};

struct Road3dLine {
    bool none = false;     // no 3D road (bit 31)
    std::vector<Road3dLineEntry> forward;
    std::vector<Road3dLineEntry> backward;
};

struct Road3dPack {
    std::vector<Road3dLine> lines;  // 2D line l at [l - 1]
    std::vector<Road3dRoad> roads;  // road r at [r - 1]
};

struct Road3dMesh {
    int32_t origin[3] = {0, 0, 0};
    std::vector<Road3dPack> packs;
};

struct Road3dFile {
    std::string version = "V7.1.30005.26";
    std::vector<std::optional<Road3dMesh>> meshes;  // by city mesh number - 1
};
Bytes encodeRoad3dFile(const Road3dFile &f);

}  // namespace navi::mapdb
