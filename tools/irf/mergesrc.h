// The authored text form of the Chinese rhythm-unit merge rules (merge-rules) section (being written).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/irf/result.h"

namespace navi::irf {

// The section's bytes, or nothing and "line N: reason" in *error.
std::optional<Bytes> compileMergeSource(std::string_view text, std::string *error);

}  // namespace navi::irf
