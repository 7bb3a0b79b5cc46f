// Encoder of the guidance data file (one per city): per mesh, packs of
// road records; each record holds the junction entries of the turns from its
// road into the next roads (sound, zoom numbers, lane marks, junction groups,
// real-scene numbers) and the background entries (zoom pictures, real-scene
// references, road flags) of each direction.
//
// Links name roads by their road property word; picture and road numbers are
// written less the pack's bases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_bytes.h"

namespace navi::mapdb {

struct GuideLink {
    bool sameMesh = true;
    uint32_t mesh = 0;       // world mesh id when not in the same mesh
    uint32_t object = 0;     // the road property word of the linked road
    uint32_t width = 3;      // width code of the object word when not in the same mesh
};

struct GuideZoomNumber {
    uint32_t index = 0;      // into the road's zoom picture list
    uint32_t number = 0;
    std::optional<GuideLink> link;
};

struct GuideLaneMark {
    uint32_t mask = 0;       // 2 bits per lane from lane 0: its state (Engine/data/lanecodes.h)
    uint32_t width = 3;      // width code of the mask
    std::optional<GuideLink> link;
};

struct GuideGroup {
    uint32_t flag = 0;       // 1 bit
    uint32_t value = 0;      // 4 bits
    std::vector<std::pair<uint32_t, uint32_t>> roads;  // value byte, road number
};

struct GuideRealNumber {
    uint32_t index = 0;      // into the road's real-scene reference list
    uint32_t number = 0;
    std::optional<GuideLink> link;
};

// The turn from a record's road into one next road.
struct GuideJunction {
    GuideLink target;
    uint32_t direction = 0;
    std::optional<uint32_t> sound;   // index of the sound table
    std::vector<GuideZoomNumber> zoomNumbers;
    std::vector<GuideLaneMark> laneMarks;
    std::vector<GuideGroup> groups;
    std::vector<GuideRealNumber> realNumbers;
    bool writeZoom = false, writeLanes = false, writeGroups = false, writeReals = false;  // empty lists too
};

struct GuideCombinedZoom {
    uint32_t picture = 0;
    uint32_t number = 0;
    uint32_t value = 0;
    std::vector<uint8_t> bytes;
};

struct GuideBackground {
    uint32_t direction = 0;
    uint32_t value = 0;              // 4 bits
    std::vector<uint32_t> zoomPictures;
    std::vector<std::pair<uint32_t, uint16_t>> realRefs;  // picture number, value
    std::optional<GuideCombinedZoom> combined;
    std::optional<uint32_t> groupPicture;
    uint32_t roadFlags = 0;          // bits 0-1
};

struct GuideRecord {
    std::vector<GuideJunction> junctions;
    std::vector<GuideBackground> backgrounds;
    std::optional<std::vector<uint8_t>> raw;  // written as is (hostile records)
};

struct GuidePack {
    uint32_t groupBase = 0;   // b1
    uint32_t zoomBase = 0;    // b2
    uint32_t realBase = 0;    // b3
    uint32_t sameWidth = 3;   // width codes
    uint32_t realWidth = 2;
    uint32_t zoomWidth = 2;
    uint32_t groupWidth = 2;
    std::vector<GuideRecord> records;  // record n at [n - 1]
};

struct GuideFile {
    std::string version = "V7.1.30005.26";
    uint32_t soundWidth = 1;
    std::vector<std::vector<GuidePack>> meshes;  // by city mesh number - 1; empty: no data
};
Bytes encodeGuideFile(const GuideFile &f);

// One record's bytes.
Bytes encodeGuideRecord(const GuideRecord &r, const GuidePack &pack, uint32_t soundWidth);

}  // namespace navi::mapdb
