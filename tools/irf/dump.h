// Readable dumps of voice packs for `irf dump`: a line per entry
// "<name or id> offset <o> size <s>", the entries of a voice sub-pack indented
// two spaces under it, and a summary in brackets for the sections whose
// layout is known (container heads, sounds, trees, voice collections). The
// pack is read with its own bounds checks, never through the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/data/sy_ids.h"

namespace navi::irf {

struct PackDump {
    std::vector<std::string> lines;  // everything readable up to a fault
    std::string error;               // empty when the pack is sound
};

PackDump dumpPack(const std::vector<uint8_t> &bytes);

// The identifier's name, or its text form 8-4-4-16 in upper-case hex.
std::string idText(const syResId &id);

}  // namespace navi::irf
