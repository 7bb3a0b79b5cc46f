// Voice pack containers (Resource.irf, layout in speech/engine/irf_format.h)
// for the synthesis driver's tests, over the pack builder's library
// (tools/irf): head-only packs and their variants (a wrong magic, a pack size
// of 0) to reach the refusals, and the data set's packs as `irf build` makes
// them from the manifests of data/speech.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "speech/engine/irf_format.h"

namespace navi::irfpack {

// The fields of a container head. The defaults give a valid empty pack.
struct PackHead {
    uint16_t magic = irf::kMagic;
    uint16_t second = 0;
    uint32_t packSize = static_cast<uint32_t>(irf::kHeadBytes);
    uint32_t entryCount = 0;
};

// The bytes of a pack made of its head only.
std::vector<uint8_t> headOnlyPack(const PackHead &head = {});

// Writes bytes to path, creating the missing folders; false and a message
// when it cannot.
bool writePack(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

// The speaker folders the data set carries a pack for (under Dialect/).
std::vector<std::string> dataSetSpeakers();

// Writes DIR/Dialect/<speaker>/Resource.irf for every speaker of
// dataSetSpeakers(), built from the speaker's configured manifest: the same
// bytes as the build's data set.
bool writeDataSetPacks(const std::string &dir, std::string *error);

}  // namespace navi::irfpack
