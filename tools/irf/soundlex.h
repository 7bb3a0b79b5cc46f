// Writer of the prompt-sound lexicon: the spelled names of the sounds of a
// prompt-sound section, looked up by their token count, token pattern, byte
// length and text. Layout in speech/engine/data/sy_layouts.h (SY_SOUNDLEX_*);
// an entry's index is the number of the sound it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speech/engine/data/sy_layouts.h"

namespace navi::irf {

// Most tokens in a name (the text preprocessor asks with at most this many).
constexpr uint32_t kSoundNameMaxTokens = SY_SOUNDLEX_MAX_TOKENS;

struct SoundNameToken {
    uint8_t type;
    uint8_t length;  // bytes of the token's text
};

struct SoundName {
    std::vector<SoundNameToken> tokens;
    std::string text;  // the name's bytes (GBK), the tokens' texts in order
};

// The section for names[0..]: entry e names sound e. Refuses names without
// tokens or with more than kSoundNameMaxTokens, token lengths that do not add
// up to the text's length, texts longer than 255 bytes, more than 65,535
// names, and names whose token counts go down (each group's entries must be
// consecutive: sort the sounds by their names' token counts).
std::optional<std::vector<uint8_t>> writeSoundLexicon(const std::vector<SoundName> &names, std::string *error);

}  // namespace navi::irf
