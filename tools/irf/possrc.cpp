#include "tools/irf/possrc.h"

namespace navi::irf {

std::optional<Bytes> compilePosCostSource(std::string_view text, std::string *error)
{
    (void)text;
    if (error != nullptr)
        *error = "not written yet";
    return std::nullopt;
}

}  // namespace navi::irf
