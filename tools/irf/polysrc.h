// The authored text form of the Mandarin polyphone rules (polyphones-mandarin) section (being written).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/irf/result.h"

namespace navi::irf {

// The section's bytes, or nothing and "line N: reason" in *error.
std::optional<Bytes> compilePolyphoneSource(std::string_view text, std::string *error);

}  // namespace navi::irf
