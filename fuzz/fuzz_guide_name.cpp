// Restoring a route's names from a name buffer (it travels inside the
// compact byte form a route planning server sends): any input appends what
// it can to the route's name arena and stops at the first bad entry, never
// reading past the input. A fresh route per input, so the arena never fills.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/route/rou_guide.h"
#include "tools/guidebytes/guidebytes.h"

namespace {

const std::vector<uint8_t> &routeBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        navi::guidebytes::Route r = navi::guidebytes::sampleRoute(6, 5, 11930000, 57700000, 100, 50);
        r.names.clear();
        return navi::guidebytes::exBytes(r);
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = guide_Init(nullptr) == GUIDE_OK;
    if (!started || size > 0x7FFFFFFF) return 0;
    const std::vector<uint8_t> &bytes = routeBytes();
    tagGUIDEROUTE *route = RoutePro_GetGuideRouteFromBufferEx(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (route == nullptr) return 0;
    // An exactly sized copy: a read past the input's end is caught.
    std::vector<uint8_t> input(data, data + size);
    guide_GetName(route, input.data(), static_cast<int32_t>(input.size()));
    RoutePro_ReleaseGuideData(route);
    return 0;
}
