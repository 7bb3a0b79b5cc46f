// Writer of a voice's announcement record: the text the voice says about
// itself. Layout (little-endian): 8 bytes not read, two u32 words at 8 and 12
// (read and not interpreted), the record key (syId_AnnouncementKey, stored as
// an identifier) at 16, the language byte at 32 (0 Chinese, 1 English), the
// text's length at 33 (at most kAnnouncementMaxBytes), then the text with
// every byte XOR 0xAA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::irf {

constexpr uint32_t kAnnouncementMaxBytes = 30;
constexpr uint8_t kAnnouncementScramble = 0xAA;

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
