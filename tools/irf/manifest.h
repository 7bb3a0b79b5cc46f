// Pack manifests: the readable source of a voice pack, one statement a line,
// '#' starting a comment:
//
//   pack second=0                      optional, first: the head's second word
//   voice speaker-3                    a speaker's voice sub-pack, up to "end"
//     section voice-duration file=PATH
//     sounds letter-sounds codec=11 format=16 pcm=a.raw,b.raw
//   end
//   section rules-mode0 file=PATH      a section written by another tool
//   tree en-lts-a desc=PATH            a decision tree compiled from its description
//   sounds sound-data codec=21 format=16 frames=beep.g7231 samples=4800 [level=N]
//
// Identifiers are names (speech/engine/data/sy_id_names.h) or the text form
// 8-4-4-16 / 8-4-4-4-12 hex digits. Sounds: pcm= lists raw 16-bit
// little-endian PCM files, each IMA-encoded into one sound (codec 11);
// frames= lists files of G.723.1 frame bytes (codec 20 or 21), samples= their
// sample counts in the same order. Relative paths are taken from the
// manifest's folder. Sections are written in manifest order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/engine/data/sy_ids.h"

namespace navi::irf {

// The pack a manifest describes; nothing and "FILE:LINE: message" in *error
// when a statement is malformed, names an unknown identifier, a missing or
// unreadable file, a voice twice, or a section twice in one container.
std::optional<std::vector<uint8_t>> buildManifest(const std::string &path, std::string *error);

// The same from the manifest's text; name is used in messages, baseDir
// resolves relative paths.
std::optional<std::vector<uint8_t>> buildManifestText(std::string_view text, const std::string &name,
                                                      const std::string &baseDir, std::string *error);

// A manifest read into its sections, in manifest order: top-level sections
// and speakers' voice blocks with their own sections. The pack is made from
// them; a speaker's voice can be put in place of the manifest's own as often
// as wanted without reading the files again.
struct ManifestSection {
    syResId id{};
    std::vector<uint8_t> bytes;
};
struct ManifestPart {
    ManifestSection section;                    // a voice block: its speaker id, no bytes
    bool voice = false;
    std::vector<ManifestSection> voiceSections;  // a voice block's sections
};
struct ManifestParts {
    uint16_t second = 0;
    std::vector<ManifestPart> parts;
};

// The parts of a manifest (its file, or its text); nothing and a message as
// buildManifest gives. The voice collections of speaker voiceLeftOut, when
// given, are left out unread (a voice about to be put in their place, whose
// files may not exist yet).
std::optional<ManifestParts> readManifestParts(const std::string &path, std::string *error,
                                               const syResId *voiceLeftOut = nullptr);
std::optional<ManifestParts> readManifestPartsText(std::string_view text, const std::string &name,
                                                   const std::string &baseDir, std::string *error,
                                                   const syResId *voiceLeftOut = nullptr);

// The pack of the parts (what buildManifest writes).
std::vector<uint8_t> packBytes(const ManifestParts &parts);

// The pack with voice in place of the speaker's voice collections (the
// duration, pitch and spectrum sections): the speaker's block gets voice's
// sections first and keeps its other ones; a speaker without a block gets
// one at the end. A collection voice lacks is then missing. Null voice: the
// pack as it stands.
std::vector<uint8_t> packWithVoice(const ManifestParts &parts, const syResId &speaker,
                                   const std::vector<ManifestSection> *voice);

// An identifier from a name or its text form.
std::optional<syResId> parseResId(std::string_view text);

// Writes bytes to path, creating the missing folders; false and a message
// when it cannot.
bool writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string &path);

}  // namespace navi::irf
