#include "tools/irf/mergesrc.h"

namespace navi::irf {

std::optional<Bytes> compileMergeSource(std::string_view text, std::string *error)
{
    (void)text;
    if (error != nullptr)
        *error = "not written yet";
    return std::nullopt;
}

}  // namespace navi::irf
