// Writers of the voice collections (duration, pitch, spectrum), the sections
// of a voice sub-pack that hold the voice model, layout in
// speech/engine/data/sy_layouts.h. Trees are encoded by voicetree.h.
//
// Each entry lists the model ids it serves and its trees; every tree is laid
// out as its node bytes followed by its leaf table, the tree lengths written
// count the node bytes. The fields the layout leaves unnamed are written as
// given. With leafHeaders, bit 15 of each entry's flags is set and every
// leaf record is preceded by 4 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/irf/voicetree.h"

namespace navi::irf {

struct DurationEntry {
    std::vector<uint16_t> modelIds;
    uint16_t first = 0;   // the leading u16
    uint16_t fourth = 0;  // the u16 after the second tree's leaf-area length
    uint8_t fifth = 0;    // the byte before the first tree's length
    VoiceTree phoneTree;  // leaves: one {mean, variance} pair each
    VoiceTree stateTree;  // leaves: five pairs each
};

struct PitchEntry {
    std::vector<uint16_t> modelIds;
    uint16_t first = 0;
    uint16_t meanPitch = 0;  // Hz
    std::array<VoiceTree, 5> trees;
};

struct SpectrumEntry {
    std::vector<uint16_t> modelIds;
    uint16_t first = 0;
    uint16_t sampleRate = 16000;
    std::array<VoiceTree, 5> trees;
};

// A leaf record of signed 16-bit values, little-endian (duration pairs).
std::vector<uint8_t> leafRecordS16(const std::vector<int16_t> &values);

// The collection's bytes; nothing and a message when a tree cannot be
// encoded or a count, a length or an entry size does not fit its field.
std::optional<std::vector<uint8_t>> writeDurationCollection(const std::vector<DurationEntry> &entries,
                                                            bool leafHeaders, std::string *error);
std::optional<std::vector<uint8_t>> writePitchCollection(const std::vector<PitchEntry> &entries, bool leafHeaders,
                                                         std::string *error);
std::optional<std::vector<uint8_t>> writeSpectrumCollection(const std::vector<SpectrumEntry> &entries,
                                                            bool leafHeaders, std::string *error);

}  // namespace navi::irf
