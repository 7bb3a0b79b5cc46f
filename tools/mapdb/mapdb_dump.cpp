// mapdb-dump: decodes a map database through the engine's own readers.
//
//   mapdb-dump DIR --city CODE --roads
//
// Prints every road of the city's most detailed level, one line per road:
//   name<TAB>class<TAB>oneway<TAB>points<TAB>length_m<TAB>lon,lat<TAB>lon,lat
// (first and last point in WGS84 degrees with 7 decimals, name in UTF-8).
// The one-way flag is bit 1 of the line flags (the first of the header's
// bits 5-7), as the city builder writes it. Exit status 0 on success, 1 with
// a message on a database that cannot be read, 2 on bad arguments.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gstring.h"

namespace {

// Bit of the line flags that marks a one-way road.
constexpr uint8_t kOneWayFlag = 0x02;
constexpr int32_t kMaxMeshes = 4096;

std::u16string toU16(const std::string &s)
{
    std::u16string out(s.size() + 1, u'\0');
    const int32_t n = Gutf8towcs(reinterpret_cast<GCHAR *>(out.data()), static_cast<int32_t>(s.size()), s.c_str());
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

double metres(const tagGPOINT &a, const tagGPOINT &b)
{
    constexpr double kRadius = 6371000.0;
    constexpr double kRad = 3.14159265358979323846 / 180.0 / 1e6;
    const double p1 = a.y * kRad;
    const double p2 = b.y * kRad;
    const double dp = p2 - p1;
    const double dl = (b.x - a.x) * kRad;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * kRadius * std::asin(std::sqrt(h));
}

int usage()
{
    std::fprintf(stderr, "usage: mapdb-dump DIR --city CODE --roads\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string dir;
    long code = 0;
    bool roads = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--city" && i + 1 < argc) {
            char *end = nullptr;
            code = std::strtol(argv[++i], &end, 10);
            if (!end || *end != 0 || code < 100000 || code > 999999) return usage();
        } else if (a == "--roads") {
            roads = true;
        } else if (dir.empty() && a.rfind("--", 0) != 0) {
            dir = a;
        } else {
            return usage();
        }
    }
    if (dir.empty() || code == 0 || !roads) {
        return usage();
    }
    if (dir.back() != '/') dir += '/';
    const std::u16string root = toU16(dir);
    if (dblpub_Init(reinterpret_cast<const GCHAR *>(root.c_str())) != 0) {
        std::fprintf(stderr, "mapdb-dump: %s is not a map database\n", dir.c_str());
        return 1;
    }
    // The region that holds the city.
    const uint32_t *codes = nullptr;
    const int32_t regions = GLOBAL_GetRegionCodeList(&codes);
    tagDBFILEOBJECT object{};
    bool found = false;
    for (int32_t r = 0; r < regions && !found; ++r) {
        const tagGADMINCODE ad{static_cast<int32_t>(codes[r]), static_cast<int32_t>(code)};
        found = dblpub_GetFileObjectByAdCode(&ad, &object) == 0 && object.lCityIdx >= 0;
    }
    const tagDBADCODECITY *city =
        found ? dbAdCode_GetDirInfo(static_cast<int32_t>(object.unRegionIdx), object.lCityIdx) : nullptr;
    if (!city) {
        std::fprintf(stderr, "mapdb-dump: no city %ld in %s\n", code, dir.c_str());
        dblpub_Uninit();
        return 1;
    }
    tagDBLOADINFO load{};
    load.alParam[3] = 1;
    m2dl_Init(&load);
    void *handle = m2dl_CreateAssociationID();
    const int32_t level = GLOBAL_GetLevelCount();
    std::vector<tagGVAEOBJECTID> keys(kMaxMeshes);
    const int32_t n = GLOBAL_GetWorldMeshIIDArray(level, &city->stRect, kMaxMeshes, keys.data());
    int32_t meshes = 0;
    for (int32_t k = 0; k < n && handle; ++k) {
        tagGMESHREQUEST request{};
        request.pHandle = handle;
        request.unSections = M2DL_SECTION_ROADS | M2DL_SECTION_NAMES;
        request.unNoOnline = 1;
        request.stKey = keys[k];
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) {
            continue;
        }
        ++meshes;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &road = mesh.pstRoads[i];
            const auto *pts = static_cast<const tagGPOINT *>(road.pPoints);
            if (!pts || road.usCount == 0) continue;
            char name[4 * 260 + 1] = "";
            if (road.pszName) Gwcstoutf8(name, sizeof(name) - 1, road.pszName);
            double length = 0;
            for (uint32_t p = 1; p < road.usCount; ++p) length += metres(pts[p - 1], pts[p]);
            const tagGPOINT &a = pts[0];
            const tagGPOINT &b = pts[road.usCount - 1];
            std::printf("%s\t%u\t%d\t%u\t%.1f\t%.7f,%.7f\t%.7f,%.7f\n", name, road.ucClass,
                        (road.ucFlags & kOneWayFlag) ? 1 : 0, road.usCount, length, a.x / 1e6, a.y / 1e6, b.x / 1e6,
                        b.y / 1e6);
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    m2dl_Uninit();
    dblpub_Uninit();
    if (meshes == 0) {
        std::fprintf(stderr, "mapdb-dump: no 2D map data for city %ld\n", code);
        return 1;
    }
    return 0;
}
