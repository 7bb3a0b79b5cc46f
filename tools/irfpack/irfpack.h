// Writer of voice pack containers (Resource.irf, layout in
// speech/engine/irf_format.h) for the data set and the tests.
//
// The data set's packs hold the container head only: no voice data exists
// for this system yet, and the head is what the synthesis driver and the
// engine's stand-in read. Tests write variants of the head (a wrong magic, a
// pack size of 0) to reach the engine's refusals.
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

// Writes DIR/Dialect/<speaker>/Resource.irf, a head-only pack, for every
// speaker of dataSetSpeakers().
bool writeDataSetPacks(const std::string &dir, std::string *error);

}  // namespace navi::irfpack
