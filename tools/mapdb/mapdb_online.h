// Writer of the online map-data service's reply streams: one record per file,
// "Begin:" path ";" CRC-16/ARC of the payload (low byte first), the file as
// one gzip member, "EndNetMap". Tests and the loopback stand-in of the
// service build their replies with it, hostile variants included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::mapdb {

// CRC-16/ARC (reflected polynomial 0x8005, initial value 0, no final XOR).
uint16_t crc16Arc(const uint8_t *data, std::size_t length);

// One file of a reply and how its record is to be written.
struct OnlineRecord {
    std::string path;           // relative to the online data root
    std::vector<uint8_t> file;  // the whole file
    bool noPayload = false;     // "no data for this file": the CRC bytes only
    bool badCrc = false;        // the stored CRC is off by one
    bool stored = false;        // deflate level 0: the file's bytes show in the payload as they are
};

// The gzip member of bytes (RFC 1952), at zlib level 0-9.
std::vector<uint8_t> gzipMember(const std::vector<uint8_t> &bytes, int level = 9);
// One framed record.
std::vector<uint8_t> onlineRecord(const OnlineRecord &record);
// The records one after the other, as the service sends a reply.
std::vector<uint8_t> onlineReply(const std::vector<OnlineRecord> &records);

// One file of a city's traffic-location bundle.
struct BundleEntry {
    std::string name;  // cut or zero-padded to 32 bytes
    std::vector<uint8_t> bytes;
    int32_t lengthDelta = 0;  // added to the stored length (hostile bundles)
};
// The bundle: {char name[32], i32 length, bytes} per entry.
std::vector<uint8_t> trafficBundle(const std::vector<BundleEntry> &entries);

// The name dictionaries as the service sends them (overall/chn/dicchn.dat,
// overall/eng/diceng.dat): the 112-byte head, a 16-byte dictionary head at
// 112, then the tables.
struct ChnDictionary {
    std::u16string simplified;   // L characters
    std::u16string traditional;  // L characters
    std::vector<uint16_t> pinyinOfChar;  // L pinyin numbers
    struct Word {
        std::vector<uint16_t> chars;   // 1-based character indexes (at most 6)
        std::vector<uint16_t> pinyin;  // as many pinyin numbers
    };
    std::vector<Word> words;
    std::vector<std::string> pinyins;  // upper-case letters, at most 11 each
};
struct EngDictionary {
    std::string letters;                  // one character per letter index
    std::vector<std::string> letterWords;  // upper-case letters
    std::vector<std::string> words;        // printable characters
};
std::vector<uint8_t> chnDictionaryFile(const ChnDictionary &dictionary);

// One pack of an online 3D block cache file "3dmap_<n>.dat".
struct BlockImagePack {
    uint32_t widths = 0;  // width codes in bits 4-5, 2-3, 0-1
    int32_t a = 0, b = 0, c = 0;
    std::vector<uint8_t> data;  // the pack data of the sub-mesh
    bool compressed = false;    // zlib-packed (the engine uses plain packs only)
    int32_t offset = -1;        // stored offset; -1: where the pack lies
    int32_t sizeDelta = 0;      // added to the stored size (hostile images)
};
// 112-byte head, {pack count, origin x, origin y}, offsets, packs.
std::vector<uint8_t> blockCacheImage(int32_t originX, int32_t originY, const std::vector<BlockImagePack> &packs);
std::vector<uint8_t> engDictionaryFile(const EngDictionary &dictionary);

}  // namespace navi::mapdb
