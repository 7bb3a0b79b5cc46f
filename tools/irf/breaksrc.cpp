#include "tools/irf/breaksrc.h"

namespace navi::irf {

std::optional<Bytes> compileBreakTreeSource(std::string_view text, std::string *error)
{
    (void)text;
    if (error != nullptr)
        *error = "not written yet";
    return std::nullopt;
}

std::optional<Bytes> compileLengthCostSource(std::string_view text, std::string *error)
{
    (void)text;
    if (error != nullptr)
        *error = "not written yet";
    return std::nullopt;
}

}  // namespace navi::irf
