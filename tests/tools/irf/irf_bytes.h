// Byte helpers shared by the tests of the irf writers and of the readers
// that walk what they write: joining typed byte lists and reading stored
// little-endian fields back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/irf/result.h"

namespace navi::irftest {

using navi::irf::Bytes;

// The parts one after the other.
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes cat(const Bytes &a, const Bytes &b)
{
    return cat({a, b});
}

// The little-endian u16 / u32 stored at at (bounds-checked).
inline uint16_t u16At(const Bytes &b, size_t at)
{
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

inline uint32_t u32At(const Bytes &b, size_t at)
{
    return static_cast<uint32_t>(u16At(b, at) | u16At(b, at + 2) << 16);
}

}  // namespace navi::irftest
