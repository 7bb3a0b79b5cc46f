// Byte-level helpers of the map-database writer: a little-endian byte
// builder, the 112-byte common head, GBK text fields and file output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::mapdb {

inline constexpr uint32_t kHeadSize = 112;
inline constexpr uint32_t kBias = 5;

class Bytes {
public:
    std::vector<uint8_t> data;

    uint32_t size() const { return static_cast<uint32_t>(data.size()); }
    void u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // A value of width code 0 (nothing), 1 (u8), 2 (u16) or 3 (u32).
    void value(uint32_t widthCode, uint32_t v);
    // bytes zero-padded (or cut) to length.
    void text(const std::string &bytes, uint32_t length);
    void zeros(uint32_t n) { data.insert(data.end(), n, 0); }
    void append(const std::vector<uint8_t> &more) { data.insert(data.end(), more.begin(), more.end()); }
    // Overwrites a 32-bit value at offset (the offset must lie inside).
    void patch32(uint32_t offset, uint32_t v);
    // Pads with zeros to a multiple of n.
    void align(uint32_t n);
};

// The 112-byte common head with the data version text at bytes 4 to 35.
Bytes fileHead(const std::string &version);
// UTF-8 text to GBK bytes (characters GBK cannot hold become '?').
std::string utf8ToGbk(const std::string &utf8);
// Writes bytes to path, creating the folders on the way; false on failure.
bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes);
// Reads a whole file; false when it cannot.
bool readFile(const std::string &path, std::vector<uint8_t> &bytes);
// Bytes needed for a value of width code 0-3.
uint32_t widthBytes(uint32_t widthCode);

}  // namespace navi::mapdb
