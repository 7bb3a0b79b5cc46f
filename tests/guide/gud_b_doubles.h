// Doubles of the journey points' and route file's neighbours: the map's
// road binding, the data layer's POI links and district codes, the kernel's
// guided route, summaries, statistics, cities, road list, car and times, the
// map car record, the engine string table's string 39 and the demo
// parameter. Each is wrapped at link time (gud_b.cmake); the state is reset
// per test.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/map/scene_services.h"

namespace navi::gudb {

// One binding request as the map received it.
struct BindCall {
    int32_t mode = 0;
    int32_t heading = 0;
    int32_t words[3] = {0, 0, 0};
    int32_t range = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t most = 0;
};

struct Doubles {
    // Map binding: around a point (modes 0 and 2), and by road (mode 1,
    // keyed by the road's object word).
    std::vector<tagVMBINDROADINFO> around;
    std::map<uint32_t, tagVMBINDROADINFO> byLink;
    std::vector<BindCall> binds;
    // The data layer's links of a POI (result -1: the look-up failed).
    std::vector<tagGVAEOBJECTID> poiLinks;
    int32_t poiLinksResult = 0;       // used when poiLinks is empty
    std::vector<std::vector<uint32_t>> poiKeys;
    int32_t district = 1480;
    // The kernel.
    void *guided = nullptr;
    std::map<void *, tagVMGUIDEROUTEINFO> summaries;
    std::map<void *, tagGUIDESTATREC> stats;
    std::vector<int32_t> statWhole;   // the whole flag of each statistics request
    int32_t passed = 0;
    std::vector<int32_t> cityCodes;
    std::vector<int32_t> cityRoads;
    std::vector<tagVMROUTELISTREC> records;
    tagVMCURCARINFO car{};
    int32_t carResult = 0;
    std::vector<int32_t> times;
    // The map car record; carKnown 0 answers "no car".
    tagGCOORD mapCar{};
    int32_t carKnown = 1;
    // Parameters.
    int32_t demoRunning = 0;
};

Doubles &doubles();
void reset();

// Engine string 39 as the double serves it.
extern const char16_t kString39[];

tagVMBINDROADINFO road(uint32_t object, int32_t position, int32_t side, const char16_t *name, int32_t distance = 0);
tagGVAEOBJECTID link(uint32_t object);
std::u16string text(const GCHAR *s);

}  // namespace navi::gudb
