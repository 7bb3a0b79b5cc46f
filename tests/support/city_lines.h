// The 2D road lines of a built city as tests read them straight from the map
// loader: every line of every mesh of one map scale inside a rectangle, with
// its id, points and road-code bytes, mesh by mesh in the loader's order.
#ifndef NAVI_TESTS_SUPPORT_CITY_LINES_H
#define NAVI_TESTS_SUPPORT_CITY_LINES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Engine/data/m2dl_loader.h"

namespace navi::test {

struct CityLine {
    tagGVAEOBJECTID key{};
    std::vector<tagGPOINT> pts;
    uint8_t cls = 0;
    uint8_t kind = 0;
    uint8_t flags = 0;
};

// A line whose id the loader does not give fails the calling test.
inline std::vector<CityLine> readCityLines(void *handle, int32_t scale, const tagGRECT &rect)
{
    std::vector<CityLine> out;
    tagGVAEOBJECTID keys[64];
    const int32_t n = m2dl_GetMeshIDListByRect(scale, &rect, 64, keys);
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, M2DL_SECTION_ROADS, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) continue;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            CityLine line;
            EXPECT_EQ(m2dl_GetPackRoadId(&mesh, static_cast<int32_t>(i), &line.key), 0);
            const auto *pts = static_cast<const tagGPOINT *>(l.pPoints);
            line.pts.assign(pts, pts + l.usCount);
            line.cls = l.ucClass;
            line.kind = l.ucKind;
            line.flags = l.ucFlags;
            out.push_back(std::move(line));
        }
        m2dl_Free(&mesh);
    }
    return out;
}

}  // namespace navi::test

#endif
