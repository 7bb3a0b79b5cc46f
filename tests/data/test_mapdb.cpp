// The writer's scene text and its administrative table.
#include <gtest/gtest.h>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbadcode_point.h"
#include "tests/data/db_fixture.h"

namespace {

namespace mapdb = navi::mapdb;

using navi::test::DbTest;

// Takes scene_ and open() from the base fixture; a test with its own data has to fill scene_
// before it calls open().
class MapDbTest : public DbTest {};

TEST_F(MapDbTest, AdminTableGivesRealCodesAndNames)
{
    mapdb::AdminNames names;
    std::string error;
    ASSERT_TRUE(mapdb::loadAdminNames(NAVI_SOURCE_DIR "/data/admin/china-admin-pca-code.json", names, &error)) << error;
    EXPECT_EQ(names.at(110000), "北京市");
    EXPECT_EQ(names.at(110101), "东城区");
    EXPECT_EQ(names.at(131000), "廊坊市");
    EXPECT_GT(names.size(), 3000u);
    // GBK takes two bytes for each of these characters, so the expected string is four bytes long.
    EXPECT_EQ(mapdb::utf8ToGbk("北京"), std::string("\xB1\xB1\xBE\xA9"));
    EXPECT_FALSE(mapdb::loadAdminNames("/nonexistent.json", names, &error));
}

TEST_F(MapDbTest, SceneTextWritesADatabaseTheLayerReads)
{
    // Boxes are written left, top, right, bottom, and top is the larger value because latitude
    // grows northward.
    const std::string text = R"(# two districts and a single-area mesh
version V7.2.30005.1
region 156 chn 116000000 40500000 117000000 39500000
city 110100 beijing 116000000 40500000 117000000 39500000
area 110101 116380000 39910000 116430000 39840000
area 110105 116500000 39910000 116620000 39840000
polygon 116400000 39870000 110101 116380000 39840001 116430000 39840001 116430000 39909997 116380000 39909997
single 116550000 39870000 110105
poi 116400000 39870000 0 5001 7 8
check 35
)";
    scene_ = mapdb::Scene{};
    std::string error;
    ASSERT_TRUE(mapdb::parseScene(text, scene_, &error)) << error;
    ASSERT_EQ(scene_.regions.size(), 1u);
    open();
    tagDBADCODEHANDLE *h = dbAdCode_CreateAssociationID();
    ASSERT_NE(h, nullptr);
    tagDBADCODEREQUEST req{4, 0, nullptr};
    // This is the point of the "single" line. It lies in the box of 110105, which starts at
    // 116500000, and outside that of 110101, which ends at 116430000.
    const tagGPOINT p{116550000, 39870000, 0};
    ASSERT_EQ(dbAdCode_GetAdmincodes(h, &p, &req), 0);
    EXPECT_EQ(req.pstCodes[0].lAdminCode, 110105);
    dbAdCode_ReleaseAssociationID(h);
    const tagGADMINCODE city{156, 110101};
    EXPECT_EQ(dblpub_CheckData(&city), 0);
    mapdb::Scene bad;
    // The city line has no region line before it; the region line below stops after three of its
    // four box values.
    EXPECT_FALSE(mapdb::parseScene("city 1 x 0 0 0 0\n", bad, &error));
    EXPECT_FALSE(mapdb::parseScene("region 156 chn 1 2 3\n", bad, &error));
}

}  // namespace
