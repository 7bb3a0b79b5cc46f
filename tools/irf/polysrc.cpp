#include "tools/irf/polysrc.h"

namespace navi::irf {

std::optional<Bytes> compilePolyphoneSource(std::string_view text, std::string *error)
{
    (void)text;
    if (error != nullptr)
        *error = "not written yet";
    return std::nullopt;
}

}  // namespace navi::irf
