// Voice packs for the engine's interface and chain tests (api_packs.h).
#include "tests/speech/engine/api_packs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/announce.h"
#include "tools/irf/container.h"
#include "tools/irf/lexicons.h"
#include "tools/irf/minrules.h"
#include "tools/irf/rules.h"

namespace navi::speechtest {

namespace {

// A writer's refusal is a fault of the test that asked for the pack.
std::vector<uint8_t> must(std::optional<std::vector<uint8_t>> bytes, const std::string &error, const char *what)
{
    // The callers pass the error string they also gave the writer. It is bound here by reference,
    // so it is read only after the writer has filled it, whatever order the arguments are
    // evaluated in.
    if (!bytes) {
        std::fprintf(stderr, "api_packs: %s: %s\n", what, error.c_str());
        std::abort();
    }
    return std::move(*bytes);
}

// Numbers 1 to 25 index the table one lower (25 reads entry 24), and 99 stands outside that run.
// Any other number, 0 included, aborts, so callers never get a null pointer.
const syResId *speakerId(uint32_t number)
{
    static const syResId *const kSpeakers[] = {
        &syId_Speaker1,  &syId_Speaker2,  &syId_Speaker3,  &syId_Speaker4,  &syId_Speaker5,
        &syId_Speaker6,  &syId_Speaker7,  &syId_Speaker8,  &syId_Speaker9,  &syId_Speaker10,
        &syId_Speaker11, &syId_Speaker12, &syId_Speaker13, &syId_Speaker14, &syId_Speaker15,
        &syId_Speaker16, &syId_Speaker17, &syId_Speaker18, &syId_Speaker19, &syId_Speaker20,
        &syId_Speaker21, &syId_Speaker22, &syId_Speaker23, &syId_Speaker24, &syId_Speaker25,
    };
    if (number == 99)
        return &syId_Speaker99;
    if (number >= 1 && number <= 25)
        return kSpeakers[number - 1];
    std::fprintf(stderr, "api_packs: no speaker %u\n", number);
    std::abort();
}

// The same minimal rules serve all three user modes; buildPack only changes the identifier they
// are stored under.
std::vector<uint8_t> rulePack()
{
    std::string error;
    return must(irf::writeRulePack(irf::minimalRulePack(), &error), error, "rule pack");
}

std::vector<uint8_t> userDictionary()
{
    std::string error;
    return must(irf::writeUserDictionary(irf::UserDictionary{}, &error), error, "user dictionary");
}

std::vector<uint8_t> letterSection()
{
    std::vector<std::vector<int16_t>> pcm;
    for (uint32_t i = 0; i < kLetterCount; ++i)
        pcm.push_back(letterPcm(i));
    std::string error;
    return must(irf::writeImaSounds(kLetterRateCode, pcm, &error), error, "letter sounds");
}

// Builds a record the writer accepts, then damages its bytes for the malformed kinds. None would
// yield the same record as Good, so buildPack must leave the section out itself.
std::vector<uint8_t> announcement(Announce kind)
{
    irf::Announcement record;
    record.language = SY_ANNOUNCE_LANGUAGE_ENGLISH;
    record.text = kGoodAnnouncementText;
    record.word0 = 0x01020304u;
    record.word1 = 0x05060708u;
    if (kind == Announce::Length31)
        record.text = std::string(SY_ANNOUNCE_MAX_BYTES, 'a');
    std::string error;
    std::vector<uint8_t> bytes = must(irf::writeAnnouncement(record, &error), error, "announcement");
    switch (kind) {
    case Announce::BadKey:
        // Flipping one bit makes the key differ whatever byte the writer put there.
        bytes[SY_ANNOUNCE_KEY_OFFSET] ^= 0x01u;
        break;
    case Announce::Language2:
        bytes[SY_ANNOUNCE_LANGUAGE_OFFSET] = 2;
        break;
    case Announce::Length31:
        // The writer refuses 31 bytes: the record says 31 and carries them.
        bytes[SY_ANNOUNCE_LENGTH_OFFSET] = SY_ANNOUNCE_MAX_BYTES + 1u;
        // Text bytes are stored XORed with the scramble value, so the extra one must be too, or it
        // would not read back as 'a'.
        bytes.push_back(static_cast<uint8_t>('a' ^ SY_ANNOUNCE_SCRAMBLE));
        break;
    case Announce::Truncated:
        bytes.resize(SY_ANNOUNCE_TEXT_OFFSET - 1u);
        break;
    case Announce::None:
    case Announce::Good:
        break;
    }
    return bytes;
}

std::vector<uint8_t> lexicon(const std::vector<irf::SoundName> &names)
{
    std::string error;
    return must(irf::writeSoundLexicon(names, &error), error, "sound lexicon");
}

}  // namespace

std::vector<int16_t> letterPcm(uint32_t letter)
{
    std::vector<int16_t> pcm(kLetterSamples);
    const double hz = letterHz(letter);
    // The index over 16000 is the time in seconds. The highest letter, 25, is 3375 Hz, well below
    // half the sample rate, and the 8000 peak fits int16_t.
    for (uint32_t i = 0; i < kLetterSamples; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * hz * i / 16000.0)));
    return pcm;
}

double letterHz(uint32_t letter)
{
    return 250.0 + 125.0 * letter;
}

irf::G7231Sound g7231Sound(uint32_t sampleCount)
{
    // Zero needs its own case because the formula would give one frame. With 240-sample frames,
    // 180 samples still fit one frame (239 / 240 + 1), while 181 need two (240 / 240 + 1).
    const uint32_t frames = sampleCount == 0 ? 0 : (sampleCount + 59u) / SY_SOUND_G7231_FRAME_SAMPLES + 1u;
    // The frame bytes start as zero, so everything after the two number bytes stays zero.
    irf::G7231Sound sound{sampleCount, std::vector<uint8_t>(static_cast<size_t>(frames) * SY_SOUND_G7231_53_FRAME_BYTES)};
    for (uint32_t f = 0; f < frames; ++f) {
        // Low byte first: frame 300 is stored as 0x2C, 0x01.
        sound.frames[f * SY_SOUND_G7231_53_FRAME_BYTES] = static_cast<uint8_t>(f);
        sound.frames[f * SY_SOUND_G7231_53_FRAME_BYTES + 1u] = static_cast<uint8_t>(f >> 8);
    }
    return sound;
}

std::vector<uint8_t> buildPack(const PackOptions &options)
{
    std::string error;
    irf::PackWriter pack;
    if (options.rulesMode0)
        pack.add(syId_RulesMode0, rulePack());
    if (options.userMode1) {
        pack.add(syId_RulesMode1, rulePack());
        pack.add(syId_UserDictMode1, userDictionary());
    }
    if (options.userMode2) {
        pack.add(syId_RulesMode2, rulePack());
        pack.add(syId_UserDictMode2, userDictionary());
    }
    // Both codecs would be stored under syId_SoundData, so a pack can hold only one.
    if (options.adpcm && options.g7231) {
        std::fprintf(stderr, "api_packs: one prompt-sound codec per pack\n");
        std::abort();
    }
    if (options.adpcm) {
        pack.add(syId_SoundData, must(irf::writeImaSounds(16, options.adpcm->pcm, &error), error, "ADPCM sounds"));
        if (!options.adpcm->names.empty())
            pack.add(syId_SoundLexicon, lexicon(options.adpcm->names));
    }
    if (options.g7231) {
        pack.add(syId_SoundData, must(irf::writeG7231Sounds(static_cast<uint8_t>(SY_SOUND_CODEC_G7231_53), 16,
                                                            options.g7231->level, options.g7231->sounds, &error),
                                      error, "G.723.1 sounds"));
        if (!options.g7231->names.empty())
            pack.add(syId_SoundLexicon, lexicon(options.g7231->names));
    }
    // The test for None is needed here, since announcement() would return a good record for it.
    if (options.announcement != Announce::None)
        pack.add(syId_Announcement, announcement(options.announcement));

    // A copy, because the options are const and speaker 3 may have to be added. Repeated numbers
    // are kept, each giving a sub-pack.
    std::vector<uint32_t> speakers = options.speakers;
    bool hasThree = false;
    for (uint32_t s : speakers)
        hasThree = hasThree || s == 3;
    // Speaker 3 goes in front: {5, 7} becomes {3, 5, 7}.
    if (options.letterSounds && !hasThree)
        speakers.insert(speakers.begin(), 3);
    // Without letter sounds a sub-pack has no sections, and just its identifier tells the speaker.
    for (uint32_t s : speakers) {
        irf::PackWriter voice;
        if (options.letterSounds && s == 3)
            voice.add(syId_LetterSounds, letterSection());
        pack.addSubPack(*speakerId(s), voice);
    }
    if (options.fillerBytes > 0)
        pack.add(kFillerId, std::vector<uint8_t>(options.fillerBytes, 0x5A));

    // The value is 0x7358, which reads "Xs" when stored low byte first.
    if (options.head == Head::WrongMagic)
        pack.head().magic = static_cast<uint16_t>('X' | ('s' << 8));
    if (options.head == Head::SizeZero)
        pack.head().packSize = 0;
    return pack.bytes();
}

std::vector<uint8_t> minimalPack()
{
    return buildPack(PackOptions{});
}

}  // namespace navi::speechtest
