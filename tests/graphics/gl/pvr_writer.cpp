// Writer of PVR version 3 containers (see pvr_writer.h).
#include "tests/graphics/gl/pvr_writer.h"

namespace navi::test {

namespace {

// Builds PVR containers in memory: WritePvr emits the header words through PutU32, lowest byte
// first on any host, then appends metadata and texture data. Header values are written as given,
// without checks against the data.
void PutU32(std::vector<uint8_t> &out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

std::vector<uint8_t> WritePvr(const PvrSpec &spec) {
    std::vector<uint8_t> out;
    PutU32(out, spec.version);
    PutU32(out, spec.flags);
    PutU32(out, spec.formatLow);
    PutU32(out, spec.formatHigh);
    PutU32(out, spec.colourSpace);
    PutU32(out, spec.channelType);
    // Height comes before width in this header.
    PutU32(out, spec.height);
    PutU32(out, spec.width);
    PutU32(out, spec.depth);
    PutU32(out, spec.surfaces);
    PutU32(out, spec.faces);
    PutU32(out, spec.mipCount);
    // Taken from the vector, so the size matches the block that follows.
    PutU32(out, static_cast<uint32_t>(spec.metadata.size()));
    out.insert(out.end(), spec.metadata.begin(), spec.metadata.end());
    out.insert(out.end(), spec.data.begin(), spec.data.end());
    return out;
}

uint32_t PvrChannelNames(const char *names) {
    uint32_t word = 0;
    // Stops after four names or at the terminator: "la" gives 0x0000616C.
    for (int i = 0; i < 4 && names[i] != '\0'; ++i) {
        word |= static_cast<uint32_t>(static_cast<uint8_t>(names[i])) << (8 * i);
    }
    return word;
}

uint32_t PvrChannelBits(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3) {
    // Bit counts 5, 6, 5 give 0x00050605.
    return static_cast<uint32_t>(c0) | (static_cast<uint32_t>(c1) << 8) | (static_cast<uint32_t>(c2) << 16) |
           (static_cast<uint32_t>(c3) << 24);
}

}  // namespace navi::test
