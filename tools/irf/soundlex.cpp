// Prompt-sound lexicon (soundlex.h). After the head and the group records
// for 1..kSoundNameMaxTokens tokens come the token patterns (group by group),
// the name offset table, the key area and the name texts.
#include "tools/irf/soundlex.h"

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/put.h"
#include "tools/irf/result.h"

namespace navi::irf {

// Checks all names first, then builds the section in one growing buffer. The head is reserved as
// zeros, and patterns, text offsets, text lengths and texts are appended in that order. The start
// of each area is the buffer's size at that moment, written back into the head, so it must be
// recorded before the area's first byte is added. Names keep the caller's order throughout.
std::optional<std::vector<uint8_t>> writeSoundLexicon(const std::vector<SoundName> &names, std::string *error)
{
    if (names.size() >= 0xFFFFu)
        return fail(error, "sound lexicon: more than 65,535 names");
    for (size_t e = 0; e < names.size(); ++e) {
        const SoundName &name = names[e];
        const std::string where = "sound lexicon: name " + std::to_string(e);
        if (name.tokens.empty() || name.tokens.size() > kSoundNameMaxTokens)
            return fail(error, where + " has " + std::to_string(name.tokens.size()) + " tokens (1.." +
                                   std::to_string(kSoundNameMaxTokens) + ")");
        size_t total = 0;
        for (const SoundNameToken &token : name.tokens)
            total += token.length;
        if (total != name.text.size())
            return fail(error, where + ": token lengths add up to " + std::to_string(total) + ", the text has " +
                                   std::to_string(name.text.size()) + " bytes");
        if (total > 255)
            return fail(error, where + " is longer than 255 bytes");
        // Equal counts may follow each other, but a drop could bring back an earlier count, and
        // that second run would overwrite the first one's group record.
        if (e > 0 && name.tokens.size() < names[e - 1].tokens.size())
            return fail(error, where + " has fewer tokens than the name before it");
    }

    std::vector<uint8_t> out(SY_SOUNDLEX_HEAD_BYTES, 0);
    // Token patterns, group by group.
    for (size_t e = 0; e < names.size();) {
        const size_t n = names[e].tokens.size();
        size_t end = e;
        while (end < names.size() && names[end].tokens.size() == n)
            ++end;
        const size_t record = SY_SOUNDLEX_GROUP_OFFSET(n);
        setU32(out, record + SY_SOUNDLEX_GROUP_PATTERNS, static_cast<uint32_t>(out.size()));
        setU16(out, record + SY_SOUNDLEX_GROUP_FIRST, static_cast<uint16_t>(e));
        setU16(out, record + SY_SOUNDLEX_GROUP_COUNT, static_cast<uint16_t>(end - e));
        for (size_t i = e; i < end; ++i) {
            for (const SoundNameToken &token : names[i].tokens) {
                putU8(out, token.type);
                putU8(out, token.length);
            }
        }
        e = end;
    }
    // Patterns take two bytes per token, so padding may be needed before the table of 32-bit
    // offsets.
    padTo(out, 4);
    setU32(out, SY_SOUNDLEX_OFFSET_TABLE_OFFSET, static_cast<uint32_t>(out.size()));
    // Offsets count from the start of the text area, not of the section: texts of 5 and 3 bytes
    // get 0 and 5.
    uint32_t textAt = 0;
    for (const SoundName &name : names) {
        putU32(out, textAt);
        textAt += static_cast<uint32_t>(name.text.size());
    }
    setU32(out, SY_SOUNDLEX_KEY_AREA_OFFSET, static_cast<uint32_t>(out.size()));
    for (const SoundName &name : names)
        putU16(out, static_cast<uint16_t>(name.text.size()));
    setU32(out, SY_SOUNDLEX_TEXT_AREA_OFFSET, static_cast<uint32_t>(out.size()));
    for (const SoundName &name : names)
        out.insert(out.end(), name.text.begin(), name.text.end());
    return out;
}

}  // namespace navi::irf
