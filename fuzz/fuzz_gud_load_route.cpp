// Fuzzes loading a saved route into the journey (GUD_LoadGuideRoute): an
// input whose first byte is 0 (as every saved route file's is) is the file
// itself; any other input gives, after its first byte, the fields of up to
// seven journey points and route points, written into a valid file by the
// route files' writer so that whole files reach the journey. After each
// load every row is checked: its links lie in the journey's pool, its
// option is one a row can hold, and the pool stays small.
// Seeds (fuzz/corpus/gud_load_route): the saved route files of
// fuzz/corpus/saved_route, written by tools/avoidfiles (navi-avoidfiles route).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/guide/jny.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/map/scene_services.h"
#include "fuzz/avoid_fuzz_common.h"
#include "tools/avoidfiles/avoidfiles.h"

namespace fz = navi::avoidfuzz;
namespace af = navi::avoidfiles;

// The map binding and the POI links, made up from their arguments: a road
// near every point with a positive coordinate, a few links for a POI.
extern "C" int32_t __wrap_map_GetBindRoad(int32_t mode, int32_t heading, int32_t roadA, int32_t roadB, int32_t roadC,
                                          int32_t radius, int32_t x, int32_t y, int32_t most, int32_t reserved,
                                          void **roads)
{
    (void)heading, (void)roadA, (void)roadB, (void)radius, (void)reserved;
    static tagVMBINDROADINFO found[3];
    std::memset(found, 0, sizeof(found));
    if (roads != nullptr) *roads = nullptr;
    if (x <= 0 || y <= 0) return 0;
    const int32_t n = mode == GBIND_MODE_LINK ? 1 : 1 + (x & 1) + (y & 1);
    for (int32_t i = 0; i < n; ++i) {
        found[i].stLinkID = {0, 0, 1, static_cast<uint32_t>(x), static_cast<uint32_t>(roadC + i + 1)};
        found[i].alValue[0] = i;
        found[i].stPoint2 = {x, y};
        found[i].szName[0] = u'R';
    }
    if (roads != nullptr) *roads = found;
    return most > 0 && most < n ? most : n;
}

extern "C" int32_t __wrap_dbl_GetLinksByPOI(const void *poi, void **links)
{
    static tagGVAEOBJECTID ids[40];
    uint32_t words[3];
    std::memcpy(words, poi, sizeof(words));
    const int32_t n = static_cast<int32_t>(words[2] % 41);
    for (int32_t i = 0; i < n; ++i) ids[i] = {0, 0, 1, words[1], words[2] + static_cast<uint32_t>(i)};
    *links = ids;
    return (words[1] & 0xF) == 0xF ? -1 : n;
}

namespace {

int32_t readI32(FuzzedDataProvider &in) { return in.ConsumeIntegral<int32_t>(); }

std::u16string readText(FuzzedDataProvider &in)
{
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, 80);
    std::u16string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(in.ConsumeIntegral<uint16_t>());
    return s;
}

std::vector<uint8_t> structuredFile(FuzzedDataProvider &in)
{
    const int32_t count = in.ConsumeIntegralInRange<int32_t>(0, 7);
    std::vector<af::JourneyPoint> points(static_cast<size_t>(count));
    std::vector<af::RoutePoint> routePoints(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        af::JourneyPoint &p = points[static_cast<size_t>(i)];
        p.id = {in.ConsumeIntegral<uint8_t>(), 0, in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint32_t>(),
                in.ConsumeIntegral<uint32_t>()};
        p.category = readI32(in);
        p.coord = {readI32(in), readI32(in), 0};
        p.entry = {readI32(in), readI32(in), 0};
        p.name = readText(in);
        af::RoutePoint &r = routePoints[static_cast<size_t>(i)];
        r.rule = in.ConsumeIntegralInRange<int32_t>(-2, 7);
    }
    return af::savedRouteFile(points, routePoints);
}

void checkRows()
{
    const tagGJOURNEY *j = g_pstJourney;
    const uint8_t *pool = j->pPool;
    // Seven rows of at most 40 links never need a large pool: growth without
    // bound would mean blocks lost inside it.
    if (j->poolBytes > (1u << 20)) std::abort();
    for (int32_t row = 0; row < JNY_ROWS; ++row) {
        const tagVMJOURNEYPOINT &b = j->astBinding[row].stPoint;
        if (b.nCandCount < 0 || (b.nCandCount > 0 && b.pCands == nullptr)) std::abort();
        if (b.pCands == nullptr) continue;
        const auto *first = reinterpret_cast<const uint8_t *>(b.pCands);
        const auto *end = reinterpret_cast<const uint8_t *>(b.pCands + b.nCandCount);
        if (first < pool || end > pool + j->poolBytes) std::abort();
        if (b.nOption < 0 || b.nOption > 5) std::abort();
        // Every link lies inside the pool: reading it must be clean.
        volatile uint32_t sink = 0;
        for (int32_t k = 0; k < b.nCandCount; ++k) sink = sink + b.pCands[k].stLink.unObjectID;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = JNY_Startup() == 0;
    if (!started || size == 0) return 0;
    const std::string path = fz::folder() + "/guide_route.dat";
    bool written;
    if (data[0] == 0) {
        written = fz::writeInput(path, data, size);
    } else {
        FuzzedDataProvider in(data + 1, size - 1);
        const std::vector<uint8_t> bytes = structuredFile(in);
        written = af::writeFile(path, bytes);
    }
    if (!written) return 0;
    GUD_LoadGuideRoute(fz::gtext(path).data());
    checkRows();
    // Now and then start afresh, so that the pool's growth is covered too
    // and the journey does not only grow.
    if ((size & 7) == 0) JNY_ClearJourneyPoint();
    return 0;
}
