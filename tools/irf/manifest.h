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

// An identifier from a name or its text form.
std::optional<syResId> parseResId(std::string_view text);

// Writes bytes to path, creating the missing folders; false and a message
// when it cannot.
bool writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string &path);

}  // namespace navi::irf
