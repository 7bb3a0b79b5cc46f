// Prompt-sound sections (sounds.h). Layout: a 40-byte head (the "IVL4" tag
// and the reference level for G.723.1 sections with a level, the format word
// at 34, a zero u32 at 36), the table of sound offsets from the section start
// at 40, then the sounds in table order. The reader takes the table's length
// from its first offset, so the first sound starts right after the table.
#include "tools/irf/sounds.h"

#include <cstring>

#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/ima_encode.h"
#include "tools/irf/put.h"
#include "tools/irf/result.h"

namespace navi::irf {

namespace {

// The head with its table laid out for the sounds' byte lengths; nullopt when
// the section would pass 32-bit offsets.
std::optional<std::vector<uint8_t>> head(uint16_t formatWord, std::optional<uint16_t> level,
                                         const std::vector<size_t> &lengths)
{
    std::vector<uint8_t> out(SY_SOUND_TABLE_OFFSET, 0);
    if (level) {
        std::memcpy(out.data() + SY_SOUND_TAG_OFFSET, SY_SOUND_TAG, 4);
        out[SY_SOUND_LEVEL_OFFSET] = static_cast<uint8_t>(*level);
        out[SY_SOUND_LEVEL_OFFSET + 1] = static_cast<uint8_t>(*level >> 8);
    }
    out[SY_SOUND_FORMAT_OFFSET] = static_cast<uint8_t>(formatWord);
    out[SY_SOUND_FORMAT_OFFSET + 1] = static_cast<uint8_t>(formatWord >> 8);
    uint64_t at = SY_SOUND_TABLE_OFFSET + 4ull * lengths.size();
    for (size_t length : lengths) {
        if (at > UINT32_MAX)
            return std::nullopt;
        putU32(out, static_cast<uint32_t>(at));
        at += length;
    }
    if (at > UINT32_MAX)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> writeImaSounds(uint8_t rateCode, const std::vector<std::vector<int16_t>> &pcm,
                                                   std::string *error)
{
    if (rateCode == 0)
        return fail(error, "sounds: the rate code must not be 0");
    if (pcm.empty())
        return fail(error, "sounds: a sound section needs at least one sound");
    std::vector<std::vector<uint8_t>> coded;
    std::vector<size_t> lengths;
    for (const auto &sound : pcm) {
        coded.push_back(imaEncode(sound));
        lengths.push_back(coded.back().size());
    }
    auto out = head(static_cast<uint16_t>((SY_SOUND_CODEC_IMA << 8) | rateCode), std::nullopt, lengths);
    if (!out)
        return fail(error, "sounds: the section passes 4 GB");
    for (const auto &bytes : coded)
        out->insert(out->end(), bytes.begin(), bytes.end());
    return out;
}

std::optional<std::vector<uint8_t>> writeG7231Sounds(uint8_t codec, uint8_t rateCode, std::optional<uint16_t> level,
                                                     const std::vector<G7231Sound> &sounds, std::string *error)
{
    uint32_t frameBytes = 0;
    if (codec == SY_SOUND_CODEC_G7231_53)
        frameBytes = SY_SOUND_G7231_53_FRAME_BYTES;
    else if (codec == SY_SOUND_CODEC_G7231_63)
        frameBytes = SY_SOUND_G7231_63_FRAME_BYTES;
    else
        return fail(error, "sounds: codec " + std::to_string(codec) + " is not G.723.1 (20 or 21)");
    if (rateCode == 0)
        return fail(error, "sounds: the rate code must not be 0");
    if (sounds.empty())
        return fail(error, "sounds: a sound section needs at least one sound");
    std::vector<size_t> lengths;
    for (size_t k = 0; k < sounds.size(); ++k) {
        const G7231Sound &sound = sounds[k];
        if (sound.frames.size() % frameBytes != 0)
            return fail(error, "sounds: sound " + std::to_string(k) + " is not whole frames of " +
                                   std::to_string(frameBytes) + " bytes");
        // The decoder's delay: playing the whole sound decodes up to the
        // frame that holds sample count + 59.
        const uint64_t frames = sound.frames.size() / frameBytes;
        const uint64_t needed = sound.sampleCount == 0
                                    ? 0
                                    : (static_cast<uint64_t>(sound.sampleCount) + 59u) /
                                              SY_SOUND_G7231_FRAME_SAMPLES + 1u;
        if (frames < needed)
            return fail(error, "sounds: sound " + std::to_string(k) + " has " + std::to_string(frames) +
                                   " frames; " + std::to_string(sound.sampleCount) + " samples need " +
                                   std::to_string(needed));
        lengths.push_back(4u + sound.frames.size());
    }
    auto out = head(static_cast<uint16_t>((codec << 8) | rateCode), level, lengths);
    if (!out)
        return fail(error, "sounds: the section passes 4 GB");
    for (const auto &sound : sounds) {
        putU32(*out, sound.sampleCount);
        out->insert(out->end(), sound.frames.begin(), sound.frames.end());
    }
    return out;
}

}  // namespace navi::irf
