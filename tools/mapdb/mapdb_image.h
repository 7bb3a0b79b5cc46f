// Encoders of the picture files of the map database: icon index files (icon
// sets in several pixel sizes, pictures inside the index file), picture index
// files (city tables of record numbers), picture data files (records,
// palettes, sub-file names) with their picture sub-files, and the stored
// forms of single pictures (raw or zlib, palette heads, junction positions).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/mapdb/mapdb_bytes.h"

namespace navi::mapdb {

// zlib stream (RFC 1950) of bytes.
std::vector<uint8_t> zlibCompress(const std::vector<uint8_t> &bytes);

// ---- Icon index files (kinds 0 and 1) ----------------------------------------------------

struct IconEntry {
    bool present = true;
    std::string name;               // single-byte text
    std::vector<uint8_t> bytes;     // the picture
    bool compress = false;          // stored as a zlib stream
    uint32_t rect[2] = {0, 0};      // the icon's rectangle words in its sheet
    std::optional<uint32_t> declaredSize;  // overrides the stored size word (hostile files)
};

struct IconSize {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<IconEntry> icons;   // picture k + 1 at [k]
};

struct IconFile {
    std::string version = "V7.1.30005.26";
    uint32_t nameLength = 16;
    std::vector<IconSize> sizes;    // all with the same icon count
    std::optional<uint32_t> declaredSizeCount;
};
Bytes encodeIconFile(const IconFile &f);

// ---- Stored pictures of kinds 2 to 5 --------------------------------------------------------

// Blob (kind 2): size, stored size, zlib stream.
Bytes storedBlob(const std::vector<uint8_t> &bytes);
// Picture of kinds 4 and 5 (and the picture part of kind 3): the inflated data
// is the palette head (mode; with mode 1 the two palette numbers) and the
// picture. declaredSize overrides the size word.
Bytes storedPicture(const std::vector<uint8_t> &picture, uint32_t paletteMode = 0, uint32_t palette0 = 0,
                    uint32_t palette1 = 0, std::optional<uint32_t> declaredSize = std::nullopt);
// Junction picture (kind 3): as storedPicture with n positions (x, y) before the stream.
Bytes storedJunction(const std::vector<uint8_t> &picture, const std::vector<std::pair<int16_t, int16_t>> &positions,
                     uint32_t paletteMode = 0, uint32_t palette0 = 0, uint32_t palette1 = 0);

// ---- Picture index files (kinds 2 to 5) --------------------------------------------------

struct PictureIndex {
    std::string version = "V7.1.30005.26";
    uint32_t variants = 1;   // V, record numbers per picture
    uint32_t nameLength = 16;
    // By 1-based city number - 1: the record numbers of the city's pictures,
    // V per picture (entry (p - 1) x V + s); nullopt: the city has no table.
    std::vector<std::optional<std::vector<uint32_t>>> cities;
};
Bytes encodePictureIndex(const PictureIndex &p);

// ---- Picture data files -------------------------------------------------------------------------

struct PictureVariant {
    bool present = false;
    uint16_t subFile = 0;          // record of the sub-file name table
    Bytes stored;                  // the stored picture (storedBlob, storedPicture, ...)
    std::optional<int32_t> offset; // overrides the stored offset (hostile files)
};

struct PictureRecord {
    std::string name;
    PictureVariant variants[2];
};

struct Palette {
    std::vector<uint8_t> bytes;    // empty: offset and length 0
    std::string name;
};

struct PictureData {
    std::string version = "V7.1.30005.26";
    uint32_t nameLength = 16;      // L of records, palettes and sub-file names
    std::vector<PictureRecord> records;   // record r at [r - 1]
    std::vector<Palette> palettes;        // palette g at [g - 1]
    std::vector<std::string> subFiles;    // sub-file n at [n]
};

struct PictureFiles {
    Bytes data;
    std::map<std::string, Bytes> subFiles;  // by name
};
PictureFiles encodePictureData(const PictureData &d);

}  // namespace navi::mapdb
