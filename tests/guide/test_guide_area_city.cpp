// Area names without a script: the POI module's stand-in answers from the
// administrative table, so the guidance kernel's area name at a sample-city
// point is the real name of the city's code (370200) in either language, and
// the stand-in's records follow the table's province, city and county rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/poi/poi_services.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"

namespace {

namespace gt = navi::guidetest;

// The table's names of the sample city's code (read from
// data/admin/china-admin-pca-code.json by eye): 37 山东省, 3702 青岛市.
constexpr char kCityName[] = "青岛市";

TEST(GuideAreaCity, AreaNameOfTheSampleCityInBothLanguages)
{
    if (gt::cityCrossRoute() == nullptr) GTEST_SKIP() << "no sample city";
    ASSERT_EQ(guide_Init(nullptr), GUIDE_OK);
    for (const int32_t language : {0, GUIDE_LANG_ENGLISH}) {
        SCOPED_TRACE(static_cast<int>(language));
        navi::fake::reset();
        guide_SetParam(GUIDE_PARAM_LANGUAGE, language);
        ASSERT_EQ(guidedata_GetAdmincodeName(gt::kOrigin.x, gt::kOrigin.y, 0), GUIDE_OK);
        // The table holds Chinese names only: both languages get them.
        EXPECT_EQ(gt::utf8(g_pstGuideState->stProgress.szCurName), kCityName);
        const auto calls = navi::fake::calls();
        int asked = 0;
        for (const auto &c : calls) {
            if (c.name != "poi_GetAdareaExtraInfo") continue;
            ++asked;
            ASSERT_EQ(c.args.size(), 3u);
            EXPECT_EQ(c.args[0], "370200");
            EXPECT_NE(c.args[1], "null");
            EXPECT_NE(c.args[2], "null");
        }
        EXPECT_EQ(asked, 1);
    }
    guide_Uninit();
}

// The stand-in's records: province, city and county names of the table, the
// city name empty for a municipality, a cleared record and the unknown-code
// result for codes the table does not hold.
TEST(GuideAreaCity, AreaRecordsFromTheAdministrativeTable)
{
    struct Row {
        int32_t code;
        int32_t *language;
        int32_t result;
        const char *province, *city, *town;
    };
    int32_t english = 1;
    int32_t chinese = 0;
    const Row rows[] = {
        {370200, &chinese, 0, "山东省", "青岛市", ""},
        {370200, &english, 0, "山东省", "青岛市", ""},
        {370202, nullptr, 0, "山东省", "青岛市", "市南区"},
        {370000, nullptr, 0, "山东省", "", ""},
        {110105, &chinese, 0, "北京市", "", "朝阳区"},   // a municipality: no city name
        {110100, &chinese, 0, "北京市", "", ""},
        {500101, &english, 0, "重庆市", "", "万州区"},
        {999999, nullptr, GPOI_ADAREA_UNKNOWN, "", "", ""},
        {370299, nullptr, GPOI_ADAREA_UNKNOWN, "", "", ""},
        {0, nullptr, GPOI_ADAREA_UNKNOWN, "", "", ""},
        {-370200, nullptr, GPOI_ADAREA_UNKNOWN, "", "", ""},
        {3702000, nullptr, GPOI_ADAREA_UNKNOWN, "", "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code);
        navi::fake::reset();
        tagGADAREAINFOEX area;
        std::memset(&area, 0x5A, sizeof(area));
        EXPECT_EQ(poi_GetAdareaExtraInfo(row.code, row.language, &area), row.result);
        EXPECT_EQ(area.lAdminCode, row.result == 0 ? row.code : 0);
        EXPECT_EQ(gt::utf8(area.szProvName), row.province);
        EXPECT_EQ(gt::utf8(area.szCityName), row.city);
        EXPECT_EQ(gt::utf8(area.szTownName), row.town);
        EXPECT_EQ(area.nTel, 0);
        EXPECT_EQ(area.bHasData, 0);
        EXPECT_EQ(navi::fake::callCount("poi_GetAdareaExtraInfo"), 1);
    }
    navi::fake::reset();
    EXPECT_EQ(poi_GetAdareaExtraInfo(370200, nullptr, nullptr), GPOI_ADAREA_UNKNOWN);
    EXPECT_EQ(navi::fake::callCount("poi_GetAdareaExtraInfo"), 1);
}

// A test's script still replaces the table.
TEST(GuideAreaCity, AScriptedResultReplacesTheTable)
{
    navi::fake::reset();
    navi::fake::setResult("poi_GetAdareaExtraInfo", 7);
    tagGADAREAINFOEX area{};
    EXPECT_EQ(poi_GetAdareaExtraInfo(370200, nullptr, &area), 7);
    EXPECT_EQ(area.szProvName[0], 0);
    navi::fake::reset();
}

}  // namespace
