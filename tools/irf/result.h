// What the irf writers hand back: the bytes they wrote, or no value with the
// reason in *error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navi::irf {

using Bytes = std::vector<uint8_t>;

// Puts message into *error (when given) and returns the empty result, so a
// writer refuses its input in one statement: return fail(error, "...").
inline std::nullopt_t fail(std::string *error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return std::nullopt;
}

}  // namespace navi::irf
