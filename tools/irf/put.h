// Little-endian field writers shared by every section writer of tools/irf:
// every stored value is put byte by byte through these, never by copying a
// struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "speech/engine/data/sy_ids.h"

namespace navi::irf {

inline void putU8(std::vector<uint8_t> &out, uint8_t v)
{
    out.push_back(v);
}

inline void putU16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void putU32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// An identifier in its stored form: d1, d2, d3 little-endian, then d4.
inline void putId(std::vector<uint8_t> &out, const syResId &id)
{
    putU32(out, id.d1);
    putU16(out, id.d2);
    putU16(out, id.d3);
    for (uint8_t b : id.d4)
        out.push_back(b);
}

// Overwrites a u16 at offset (which must lie inside out).
inline void setU16(std::vector<uint8_t> &out, size_t offset, uint16_t v)
{
    out[offset] = static_cast<uint8_t>(v);
    out[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// Overwrites a u32 at offset (which must lie inside out).
inline void setU32(std::vector<uint8_t> &out, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends zero bytes up to a multiple of alignment.
inline void padTo(std::vector<uint8_t> &out, size_t alignment)
{
    while (out.size() % alignment != 0)
        out.push_back(0);
}

}  // namespace navi::irf
