// A sample-city route's names travel in its compact byte form: written with
// the map open, read back with the map closed, the restored route's names
// equal the map's. The binary is linked with the map reader's name look-up
// wrapped (--wrap=m2dl_GetName): it passes through to the reader until the
// test closes the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/route/rou_guide.h"
#include "dbl_forward.h"
#include "tests/guide/guide_fixture.h"

namespace {
bool s_mapClosed = false;
}

extern "C" int32_t __real_m2dl_GetName(void *handle, const tagGVAEOBJECTID *key, int32_t max, GCHAR *text);
extern "C" int32_t __wrap_m2dl_GetName(void *handle, const tagGVAEOBJECTID *key, int32_t max, GCHAR *text)
{
    if (s_mapClosed) return -1;
    return __real_m2dl_GetName(handle, key, max, text);
}

namespace {

namespace gt = navi::guidetest;

using navi::guidetest::utf8;

// The map's name of a road, cut to the arena's 64 units; "" for none.
std::string mapName(void *handle, const tagGUIDEROAD &road)
{
    if (road.nNameWord == 0) return "";
    tagGVAEOBJECTID id = road.stKey;
    id.u8LayerID = GUIDE_ROAD_LAYER;
    id.unObjectID = static_cast<uint32_t>(road.nNameWord);
    GCHAR text[256] = {0};
    if (__real_m2dl_GetName(handle, &id, 255, text) != 0) return "";
    text[GUIDE_NAME_UNITS] = 0;
    return utf8(text);
}

TEST(GuideNamesCity, CompactFormRestoresTheMapsNames)
{
    const std::shared_ptr<tagGUIDEROUTE> city = gt::cityCrossRoute();
    if (city == nullptr) GTEST_SKIP() << "no sample city";
    ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    void *handle = dbl_m2dl_CreateAssociationID();
    ASSERT_NE(handle, nullptr);
    std::vector<std::string> want;
    int32_t named = 0;
    for (int32_t i = 0; i < city->nRoadCount; ++i) {
        want.push_back(mapName(handle, city->stMem.pstRoads[i]));
        if (!want.back().empty()) ++named;
    }
    dbl_m2dl_ReleaseAssociationID(handle);
    ASSERT_GT(named, 0) << "the route has no named road";

    const int32_t n = RoutePro_GuideRouteToBufferEx(city.get(), nullptr);
    ASSERT_GT(n, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    ASSERT_EQ(RoutePro_GuideRouteToBufferEx(city.get(), bytes.data()), n);

    s_mapClosed = true;
    tagGUIDEROUTE *copy = RoutePro_GetGuideRouteFromBufferEx(bytes.data(), n);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->nRoadCount, city->nRoadCount);
    ASSERT_EQ(guide_StartGuide(copy), GUIDE_OK);
    for (int32_t i = 0; i < copy->nRoadCount; ++i) {
        const tagGUIDEROADEX &e = copy->pstEx->pstRoads[i];
        const std::string got = e.nNameIndex >= 0 ? utf8(guidedata_GetRoadNamePt(copy, e.nNameIndex)) : "";
        EXPECT_EQ(got, want[static_cast<size_t>(i)]) << "road " << i;
    }
    guide_StopGuide();
    guide_Uninit();
    RoutePro_ReleaseGuideData(copy);
    s_mapClosed = false;
}

}  // namespace
