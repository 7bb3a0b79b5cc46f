// Readable names of the engine's resource identifiers ("speaker-3",
// "voice-duration", "rules-mode0", "en-lts-a", ...), for the pack tools:
// manifests name sections by them and `irf dump` prints them. C++ only; the
// engine never uses names.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "speech/engine/data/sy_ids.h"

namespace navi::speechdata {

struct IdName {
    const syResId *id;
    std::string_view name;
};

// Every identifier of sy_ids.h with its name, in declaration order.
const std::vector<IdName> &allIdNames();

// The name of id, or "" when it is none of sy_ids.h's.
std::string_view idName(const syResId &id);

// The identifier with that name, or nothing.
std::optional<syResId> idByName(std::string_view name);

}  // namespace navi::speechdata
