// Fuzzes the saved route loader: the input is the file, loaded into the
// callers' 7-point buffers and without buffers.
// Seeds (fuzz/corpus/saved_route): files written by tools/avoidfiles
// (navi-avoidfiles route).
#include <cstdint>

#include "Engine/route/rou_savedroute.h"
#include "fuzz/avoid_fuzz_common.h"

namespace fz = navi::avoidfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fz::folder() + "/route.dat";
    if (!fz::writeInput(path, data, size)) return 0;
    tagVMPOIRESULT points[ROUDM_MAX_POINTS];
    tagVMLEGEND routePoints[ROUDM_MAX_POINTS];
    const std::vector<GCHAR> p = fz::gtext(path);
    const int32_t n = roudm_LoadData(p.data(), points, routePoints);
    volatile uint32_t sink = 0;
    for (int32_t i = 0; i < n; ++i) sink = sink + points[i].stPoi.szName[0] + routePoints[i].unSense;
    roudm_LoadData(p.data(), nullptr, nullptr);
    return 0;
}
