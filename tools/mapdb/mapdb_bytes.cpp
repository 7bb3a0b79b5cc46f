/*
 * Implements the byte builder's longer methods, the common file head, the GBK conversion and
 * whole-file reading and writing. Encoders collect their output in a Bytes object, whose data can
 * then go to writeFile.
 */
#include "tools/mapdb/mapdb_bytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Engine/frame/base/gstring.h"

namespace navi::mapdb {

// Codes 0 to 2 equal their byte count, and 3 means 4 bytes. Bytes::value must agree with this,
// since record sizes are computed here.
uint32_t widthBytes(uint32_t widthCode) { return widthCode == 3 ? 4u : widthCode; }

void Bytes::value(uint32_t widthCode, uint32_t v)
{
    switch (widthCode) {
    case 1:
        u8(v);
        break;
    case 2:
        u16(v);
        break;
    case 3:
        u32(v);
        break;
    default:
        break;
    }
}

void Bytes::text(const std::string &bytes, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        u8(i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0);
    }
}

void Bytes::patch32(uint32_t offset, uint32_t v)
{
    // The value goes in low byte first. Bytes past the end are dropped, so a patch never grows the
    // data.
    for (uint32_t i = 0; i < 4 && offset + i < data.size(); ++i) {
        data[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void Bytes::align(uint32_t n)
{
    // n must not be zero. With n = 4, 5 bytes grow to 8, and 8 stay 8.
    while (data.size() % n != 0) {
        data.push_back(0);
    }
}

Bytes fileHead(const std::string &version)
{
    // Bytes 4 to 35 hold the version text, zero-padded; the rest is zero.
    Bytes b;
    b.data.assign(kHeadSize, 0);
    // A version of 32 bytes or more fills the field and leaves no zero after it.
    const size_t n = std::min<size_t>(version.size(), 32);
    std::copy_n(version.begin(), n, b.data.begin() + 4);
    return b;
}

std::string utf8ToGbk(const std::string &utf8)
{
    // A wide unit comes from at least one UTF-8 byte, so size + 1 units are enough, and the zero
    // filling ends the loop below.
    std::vector<GCHAR> wide(utf8.size() + 1);
    Gutf8towcs(wide.data(), static_cast<int32_t>(utf8.size()), utf8.c_str());
    std::string out;
    for (size_t i = 0; wide[i] != 0; ++i) {
        char two[3] = {0, 0, 0};
        if (wide[i] < 0x80) {
            out.push_back(static_cast<char>(wide[i]));
        } else if (Gwctomb(two, wide[i], 2) == 1 && two[1] != 0) {
            out.push_back(two[0]);
            out.push_back(two[1]);
        } else {
            out.push_back('?');
        }
    }
    return out;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::error_code ec;
    const std::filesystem::path p(path);
    if (p.has_parent_path()) {
        // The error code keeps this from throwing; a folder that could not be made shows up when
        // the open below fails.
        std::filesystem::create_directories(p.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool readFile(const std::string &path, std::vector<uint8_t> &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace navi::mapdb
