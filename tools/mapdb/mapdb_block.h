// Encoder of the 3D block file of a city: per mesh, up to eight packs, each
// with the data of up to 256 sub-meshes (lines, which the reader skips, and
// areas with their triangles, height classes and model references), stored
// plainly or as zlib streams.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_bytes.h"

namespace navi::mapdb {

struct BlockModel {
    uint32_t id = 0;        // less the pack's model id base
    int16_t value = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};

struct BlockArea {
    uint8_t type = 1;
    uint8_t flags = 0;      // 0x04 16-bit indexes, 0x08 height, 0x10 not counted, 0x20 16-bit deltas, 0x40 extra byte, 0x80 model
    uint16_t height = 0;
    // Stored vertices in local units (x east, y south), absolute; the closing
    // vertex is not stored (the point count is size + 1). Deltas are written
    // as the 16-bit (flag 0x20) or 8-bit differences.
    std::vector<std::pair<uint16_t, uint16_t>> vertices;
    std::vector<std::array<uint16_t, 3>> triangles;
    BlockModel model;
};

struct BlockLine {
    uint8_t flags = 0;
    uint16_t points = 2;
};

struct BlockSubMesh {
    uint32_t id = 1;        // 1 to 256
    std::vector<BlockLine> lines;
    std::vector<BlockArea> areas;
    bool compress = true;
    std::optional<int32_t> declaredSize;   // overrides the uncompressed size (hostile files)
    std::optional<int32_t> storedOffset;   // overrides the stored sub-mesh offset
};

struct BlockPack {
    uint32_t w0 = 0, w1 = 0, w2 = 2;      // width codes
    int32_t a = 0, b = 0, c = 0;          // c: model id base
    std::vector<BlockSubMesh> subMeshes;
};

struct BlockMesh {
    int32_t originX = 0;    // north-west corner
    int32_t originY = 0;
    std::vector<BlockPack> packs;
    std::optional<int32_t> declaredPackCount;
};

struct BlockFile {
    std::string version = "V7.1.30005.26";
    uint32_t extraWidth = 1;                         // width code of each mesh index record's extra field
    std::vector<std::optional<BlockMesh>> meshes;    // by city mesh number - 1
};
Bytes encodeBlockFile(const BlockFile &f);

// The inflated data of one sub-mesh of a pack.
std::vector<uint8_t> encodeBlockSubMesh(const BlockSubMesh &s, const BlockPack &pack);

}  // namespace navi::mapdb
