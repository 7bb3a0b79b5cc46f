// Writers of the two model forms the GL backend reads: binary MQO blobs
// (every field written one by one, little-endian) and NDS model
// descriptions (the in-memory structure, with the storage it points into).
// Tests build their model fixtures, and hostile variants, with these.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/graphics/gl/gmodel.h"

namespace navi::tools::models {

struct MqoLevel {
    int16_t width = 0;
    int16_t height = 0;
    std::vector<uint8_t> pixels;
};

struct MqoTexture {
    int16_t format = 4;  // 0 RGB565, 1 L, 2 LA, 3 RGB, 4 RGBA
    std::vector<MqoLevel> levels;
};

struct MqoMaterial {
    std::array<uint8_t, 16> data{};
    bool hasTexture = false;
    int32_t textureIndex = 0;
};

struct MqoFace {
    std::vector<int32_t> corners;  // 3 or 4 point indices
    std::vector<std::array<float, 2>> uv;
    int32_t material = 0;
};

struct MqoObject {
    std::vector<std::array<float, 3>> points;
    std::vector<MqoFace> faces;
};

struct MqoModel {
    bool hidden = false;
    std::vector<MqoTexture> textures;
    std::vector<MqoMaterial> materials;
    std::vector<MqoObject> objects;
};

// Where the writer put the fields that hostile variants change.
struct MqoLayout {
    size_t partRecord = 0;    // the first part record
    size_t mesh = 0;          // the mesh section (object count, material count)
    size_t materials = 0;     // the first material record
    std::vector<size_t> objects;  // each object (point count)
    std::vector<size_t> textures; // each texture (level count)
};

std::vector<uint8_t> WriteMqo(const MqoModel &model, MqoLayout *layout = nullptr);

// Overwrites a 32-bit little-endian field of a written blob.
void Put32(std::vector<uint8_t> &blob, size_t at, int32_t value);

// A unit cube of six quads, one material with an RGBA texture of 2 x 2.
MqoModel SampleCube();

// An NDS model description and the arrays it points into.
struct NdsModel {
    tagGNDSMODEL model{};
    std::vector<tagGNDSOBJECT> objects;
    std::vector<std::vector<tagGNDSFACE>> faces;
    std::vector<std::vector<float>> vertices;
    std::vector<tagGMIPTEXTURE> materials;
    std::vector<std::vector<uint8_t>> pixels;
};

// One object of triangles (three 8-float vertices each) with the given
// material per triangle; materials are textures of side x side, 32 bits.
std::unique_ptr<NdsModel> BuildNds(int16_t key, const std::vector<std::array<float, 24>> &triangles,
                                   const std::vector<int16_t> &materialOfTriangle, int materialCount, int side);

}  // namespace navi::tools::models
