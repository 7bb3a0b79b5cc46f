// Encoders of the real-scene files: the region's shared model file (shared
// textures and models), a city's real-scene index file (one record per city
// mesh) and its data files "real3d%d.dat" (256 sub-mesh offsets per mesh,
// each sub-mesh with up to three model parts, a table and 16 kept bytes).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_bytes.h"

namespace navi::mapdb {

struct Real3dTexture {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    std::vector<uint8_t> bytes;
};

struct Real3dGroup {
    int16_t material = 0;
    std::vector<std::array<uint16_t, 3>> triangles;
    std::vector<std::array<float, 3>> normals;   // one per triangle
    std::vector<std::array<float, 2>> coords;    // one per index (3 per triangle)
};

struct Real3dObject {
    int32_t id = 0;
    uint16_t value = 0;
    std::array<uint8_t, 12> first{};
    std::array<uint8_t, 12> second{};
    std::vector<std::array<float, 3>> vertices;
    std::vector<Real3dGroup> groups;
};

struct Real3dModel {
    std::vector<Real3dTexture> textures;
    std::vector<Real3dObject> objects;
};

struct Real3dSubMesh {
    uint32_t id = 1;                              // 1 to 256
    std::optional<Real3dModel> parts[3];
    std::vector<std::array<uint8_t, 32>> table;
    std::array<uint8_t, 16> tail{};
};

struct Real3dMesh {
    int32_t left = 0;                             // north-west corner
    int32_t top = 0;
    uint32_t dataFile = 1;                        // n of "real3d%d.dat"
    std::vector<Real3dSubMesh> subMeshes;
};

struct Real3dCity {
    std::string version = "V7.1.30005.26";
    std::vector<std::optional<Real3dMesh>> meshes;  // by city mesh number - 1
};

struct Real3dFiles {
    Bytes index;
    std::map<std::string, Bytes> dataFiles;       // by name
};
Real3dFiles encodeReal3dCity(const Real3dCity &c);

struct Real3dShared {
    std::string version = "V7.1.30005.26";
    std::vector<Real3dTexture> textures;
    std::vector<Real3dModel> models;
};
Bytes encodeReal3dShared(const Real3dShared &s);

// A model's 28-byte head and its data (texture block, object block).
struct Real3dModelBytes {
    Bytes head;   // data offset left 0
    Bytes data;
};
Real3dModelBytes encodeReal3dModel(const Real3dModel &m);

}  // namespace navi::mapdb
