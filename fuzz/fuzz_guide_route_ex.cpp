// Rebuilding a guide route from its compact byte form (the form a route
// planning server sends): any input gives a route or null. A rebuilt route
// is written again (size pass and writing pass) and released.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/route/rou_guide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0x7FFFFFFF) return 0;
    tagGUIDEROUTE *route = RoutePro_GetGuideRouteFromBufferEx(data, static_cast<int32_t>(size));
    if (route == nullptr) return 0;
    const int32_t n = RoutePro_GuideRouteToBufferEx(route, nullptr);
    if (n > 0) {
        std::vector<uint8_t> out(static_cast<size_t>(n));
        RoutePro_GuideRouteToBufferEx(route, out.data());
    }
    RoutePro_ReleaseGuideData(route);
    return 0;
}
