// Engine text <-> UTF-8 for the platform interface (C++ only).
//
// The engine hands the host 16-bit text (speech prompts, paths, file modes);
// the C library and the services below take UTF-8. Both directions go through
// ICU, so this layer never carries its own conversion tables.
#pragma once

#include "Engine/frame/api/gtypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace navi::gpi::detail {

// Converts zero-terminated engine text to UTF-8. Surrogate pairs become one
// character, an unpaired surrogate becomes U+FFFD. False when the text holds
// no character that converts (it is empty, or nothing but unpaired
// surrogates), or when its UTF-8 form would exceed maxBytes; at most
// maxBytes + 1 units are looked at, so an over-long text is refused without
// being read to its end.
bool utf8FromEngineText(const GCHAR *text, std::string &out, std::size_t maxBytes = SIZE_MAX);

// The 16-bit units of UTF-8 text (characters above U+FFFF as surrogate pairs).
// A byte that starts no valid sequence becomes U+FFFD, or, with stopAtInvalid,
// ends the text there.
std::u16string engineTextFromUtf8(std::string_view utf8, bool stopAtInvalid);

}  // namespace navi::gpi::detail
