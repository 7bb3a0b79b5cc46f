// Voice packs for the speech engine's interface and chain tests, made in
// memory by the project's own writers (navi_irf) and returned as bytes.
//
// minimalPack() is what creation needs: the container, the rule pack of
// user mode 0 and the sub-pack of speaker 3. PackOptions adds or breaks
// parts of it. To open a pack with a recording read callback, wrap the bytes
// in navi::speechtest::MemoryPack (pack_fixture.h): its desc() is the
// descriptor and its reads list every (offset, length) asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "speech/engine/data/sy_ids.h"
#include "tools/irf/sounds.h"
#include "tools/irf/soundlex.h"

namespace navi::speechtest {

// Prompt sounds coded as IMA ADPCM (16 kHz), with their lexicon when names
// are given (names[i] names sound i; see irf::writeSoundLexicon's rules).
struct AdpcmPrompts {
    std::vector<std::vector<int16_t>> pcm;
    std::vector<irf::SoundName> names;
};

// Prompt sounds coded as G.723.1 (codec 20, 20-byte frames, 16 kHz), with
// their lexicon when names are given. g7231Sound() makes a sound of numbered
// frames, as the tests' stand-in frame decoder behind the seam reads them.
struct G7231Prompts {
    std::vector<irf::G7231Sound> sounds;
    std::vector<irf::SoundName> names;
    std::optional<uint16_t> level;
};

// The announcement record a pack carries (syId_Announcement).
enum class Announce {
    None,
    Good,        // English, "Hello" (kGoodAnnouncementText)
    BadKey,      // inner key not syId_AnnouncementKey
    Language2,   // language byte 2
    Length31,    // length byte 31 (one past the most), 31 text bytes present
    Truncated,   // the record cut after the length byte
};
inline constexpr const char *kGoodAnnouncementText = "Hello";

// A broken container head.
enum class Head {
    Normal,
    WrongMagic,  // "Xs" instead of the container's magic
    SizeZero,    // the pack size word 0
};

struct PackOptions {
    // A voice sub-pack per speaker number (1..25, 99); none when empty.
    std::vector<uint32_t> speakers{3};
    bool rulesMode0 = true;
    bool userMode1 = false;  // syId_RulesMode1 + syId_UserDictMode1
    bool userMode2 = false;  // syId_RulesMode2 + syId_UserDictMode2
    // Prompt sounds (syId_SoundData) and, with names, the lexicon
    // (syId_SoundLexicon); at most one of the two codecs.
    std::optional<AdpcmPrompts> adpcm;
    std::optional<G7231Prompts> g7231;
    // Letter sounds A-Z (syId_LetterSounds) in speaker 3's sub-pack (which
    // is added when missing); letter i plays letterPcm(i).
    bool letterSounds = false;
    Announce announcement = Announce::None;
    // A filler section (kFillerId) of this many 0x5A bytes (none when 0),
    // placed last.
    size_t fillerBytes = 0;
    Head head = Head::Normal;
};

// The pack the options describe. Aborts (a fault of the test) when a writer
// refuses the input.
std::vector<uint8_t> buildPack(const PackOptions &options);

// Container + rule pack of user mode 0 + speaker 3's sub-pack.
std::vector<uint8_t> minimalPack();

// The letter sounds: kLetterCount IMA sounds at rate code kLetterRateCode
// (16 kHz); sound i (0 = 'A' .. 25 = 'Z') encodes letterPcm(i), a sine of
// letterHz(i) (amplitude 8,000, kLetterSamples samples), so a test can tell
// which letter played.
inline constexpr uint32_t kLetterCount = 26;
inline constexpr uint8_t kLetterRateCode = 16;
inline constexpr uint32_t kLetterSamples = 800;
double letterHz(uint32_t letter);
std::vector<int16_t> letterPcm(uint32_t letter);

// A G.723.1 sound of sampleCount samples over the frames it needs
// ((n + 59) / 240 + 1), frame f holding f as a u16 in its first two bytes.
irf::G7231Sound g7231Sound(uint32_t sampleCount);

// The filler section's identifier (no section the engine looks up).
inline constexpr syResId kFillerId = {0x0F111E55u, 0x0F11, 0x0F11, {0x0F, 0x11, 0x0F, 0x11, 0x0F, 0x11, 0x0F, 0x11}};

}  // namespace navi::speechtest
