// The authored text forms of the Chinese phrase-break sections
// (zh-break-tree, zh-length-costs) (being written).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/irf/result.h"

namespace navi::irf {

// The sections' bytes, or nothing and "line N: reason" in *error.
std::optional<Bytes> compileBreakTreeSource(std::string_view text, std::string *error);
std::optional<Bytes> compileLengthCostSource(std::string_view text, std::string *error);

}  // namespace navi::irf
