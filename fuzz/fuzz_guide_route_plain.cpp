// Rebuilding a guide route from its plain byte form: any input gives a route
// or null. A rebuilt route is written again in both forms and released.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/route/rou_guide.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0x7FFFFFFF) return 0;
    tagGUIDEROUTE *route = RoutePro_GetGuideRouteFromBuffer(data, static_cast<int32_t>(size));
    if (route == nullptr) return 0;
    for (const bool ex : {false, true}) {
        const int32_t n = ex ? RoutePro_GuideRouteToBufferEx(route, nullptr) : RoutePro_GuideRouteToBuffer(route, nullptr);
        if (n <= 0) continue;
        std::vector<uint8_t> out(static_cast<size_t>(n));
        if (ex) RoutePro_GuideRouteToBufferEx(route, out.data());
        else RoutePro_GuideRouteToBuffer(route, out.data());
    }
    RoutePro_ReleaseGuideData(route);
    return 0;
}
