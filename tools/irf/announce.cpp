// Voice announcement record (announce.h).
#include "tools/irf/announce.h"

#include <algorithm>

#include "speech/engine/data/sy_ids.h"
#include "tools/irf/put.h"
#include "tools/irf/result.h"

namespace navi::irf {

// Builds the announcement record in one byte vector: a zeroed header filled in by offset, then the
// text, each byte XORed with kAnnouncementScramble. The language and the length are checked before
// anything is built, so the length stored in a single byte is one that kAnnouncementMaxBytes
// permits.
std::optional<std::vector<uint8_t>> writeAnnouncement(const Announcement &record, std::string *error)
{
    if (record.language > 1)
        return fail(error, "announcement: language " + std::to_string(record.language) + " (0 Chinese, 1 English)");
    if (record.text.size() > kAnnouncementMaxBytes)
        return fail(error, "announcement: " + std::to_string(record.text.size()) + " bytes, at most " +
                               std::to_string(kAnnouncementMaxBytes));
    std::vector<uint8_t> out(SY_ANNOUNCE_TEXT_OFFSET, 0);
    setU32(out, SY_ANNOUNCE_WORDS_OFFSET, record.word0);
    setU32(out, SY_ANNOUNCE_WORDS_OFFSET + 4u, record.word1);
    std::vector<uint8_t> key;
    putId(key, syId_AnnouncementKey);
    std::copy(key.begin(), key.end(), out.begin() + SY_ANNOUNCE_KEY_OFFSET);
    out[SY_ANNOUNCE_LANGUAGE_OFFSET] = record.language;
    out[SY_ANNOUNCE_LENGTH_OFFSET] = static_cast<uint8_t>(record.text.size());
    // The vector ends exactly where the header does, so appending places the first text byte at
    // SY_ANNOUNCE_TEXT_OFFSET.
    for (char c : record.text)
        putU8(out, static_cast<uint8_t>(static_cast<uint8_t>(c) ^ kAnnouncementScramble));
    return out;
}

}  // namespace navi::irf
