// Writer of PVR version 3 texture containers for the texture tests and the
// fuzz seeds: a 52-byte little-endian header, the metadata block and the
// texture data, written field by field.
#pragma once

#include <cstdint>
#include <vector>

namespace navi::test {

struct PvrSpec {
    uint32_t version = 0x03525650;
    uint32_t flags = 0;
    uint32_t formatLow = 0;   // compressed format id, or channel names
    uint32_t formatHigh = 0;  // 0, or channel bit counts
    uint32_t colourSpace = 0;
    uint32_t channelType = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t depth = 1;
    uint32_t surfaces = 1;
    uint32_t faces = 1;
    uint32_t mipCount = 1;
    std::vector<uint8_t> metadata;
    std::vector<uint8_t> data;  // all levels, level after level
};

// The container bytes.
std::vector<uint8_t> WritePvr(const PvrSpec &spec);

// Channel names ("rgba", "rgb", "la", ...) as the low pixel-format word.
uint32_t PvrChannelNames(const char *names);
// Four channel bit counts as the high pixel-format word.
uint32_t PvrChannelBits(uint8_t c0, uint8_t c1 = 0, uint8_t c2 = 0, uint8_t c3 = 0);

}  // namespace navi::test
