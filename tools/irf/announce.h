// Writer of a voice's announcement record: the text the voice says about
// itself. Layout in speech/engine/data/sy_layouts.h (SY_ANNOUNCE_*).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/data/sy_layouts.h"

namespace navi::irf {

constexpr uint32_t kAnnouncementMaxBytes = SY_ANNOUNCE_MAX_BYTES;
constexpr uint8_t kAnnouncementScramble = SY_ANNOUNCE_SCRAMBLE;

struct Announcement {
    uint8_t language = 0;  // 0 Chinese (text in GBK), 1 English
    std::string text;
    uint32_t word0 = 0;
    uint32_t word1 = 0;
};

// Refuses a language other than 0 or 1 and texts longer than
// kAnnouncementMaxBytes.
std::optional<std::vector<uint8_t>> writeAnnouncement(const Announcement &record, std::string *error);

}  // namespace navi::irf
