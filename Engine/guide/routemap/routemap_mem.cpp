// Route memory for the route-map files: zeroed blocks from the route's own
// guide-data memory, freed with the route. Apart from the other files
// because the route module's header and the kernel facade's declarations
// cannot meet in one file.
#include <cstring>

#include "Engine/guide/routemap/routemap_internal.h"
#include "Engine/route/rou_guide.h"

namespace navi::routemap {

void *routeAlloc(tagGUIDEROUTE *route, int32_t bytes)
{
    if (route == nullptr || bytes <= 0) return nullptr;
    void *p = rou_GuideDataMem_Malloc(&route->stMem, bytes);
    if (p != nullptr) std::memset(p, 0, static_cast<size_t>(bytes));
    return p;
}

}  // namespace navi::routemap
