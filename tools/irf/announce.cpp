// Voice announcement record (announce.h).
#include "tools/irf/announce.h"

#include "speech/engine/data/sy_ids.h"
#include "tools/irf/put.h"
#include "tools/irf/result.h"

namespace navi::irf {

std::optional<std::vector<uint8_t>> writeAnnouncement(const Announcement &record, std::string *error)
{
    if (record.language > 1)
        return fail(error, "announcement: language " + std::to_string(record.language) + " (0 Chinese, 1 English)");
    if (record.text.size() > kAnnouncementMaxBytes)
        return fail(error, "announcement: " + std::to_string(record.text.size()) + " bytes, at most " +
                               std::to_string(kAnnouncementMaxBytes));
    std::vector<uint8_t> out(8, 0);
    putU32(out, record.word0);
    putU32(out, record.word1);
    putId(out, syId_AnnouncementKey);
    putU8(out, record.language);
    putU8(out, static_cast<uint8_t>(record.text.size()));
    for (char c : record.text)
        putU8(out, static_cast<uint8_t>(static_cast<uint8_t>(c) ^ kAnnouncementScramble));
    return out;
}

}  // namespace navi::irf
