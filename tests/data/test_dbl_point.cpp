// Administrative codes of a point.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbadcode_point.h"
#include "Engine/data/dbglobal.h"
#include "tests/data/db_fixture.h"

namespace {

namespace mapdb = navi::mapdb;

using navi::test::DbTest;

// Looks up the administrative codes of a point through one handle and checks them against a small
// scene that the fixture writes to disk. A test edits scene_ or the written files first, then
// opens the data, then queries. The handle keeps state between queries, namely its read count and
// whether its list is complete, so the order of calls within a test matters. Level 4 asks for the
// district, while level 3 settles for city codes.
class PointTest : public DbTest {
protected:
    void TearDown() override
    {
        // Tests that never call openHandle() arrive here with a null handle, so the release must
        // accept null.
        dbAdCode_ReleaseAssociationID(handle_);
        handle_ = nullptr;
        DbTest::TearDown();
    }
    void openHandle()
    {
        open();
        handle_ = dbAdCode_CreateAssociationID();
        ASSERT_NE(handle_, nullptr);
    }
    // The codes of a point at a level; empty on failure.
    std::vector<int32_t> codes(int32_t x, int32_t y, int32_t level)
    {
        tagDBADCODEREQUEST req{level, 0, nullptr};
        const tagGPOINT p{x, y, 0};
        // An empty result stands for a failed call as well as for a successful one without codes,
        // so callers cannot tell the two apart.
        std::vector<int32_t> out;
        if (dbAdCode_GetAdmincodes(handle_, &p, &req) == 0) {
            for (int32_t i = 0; i < req.nCount; ++i) {
                out.push_back(req.pstCodes[i].lAdminCode);
            }
        }
        return out;
    }
    tagDBADCODEHANDLE *handle_ = nullptr;
};

using Codes = std::vector<int32_t>;

TEST_F(PointTest, DistrictOfAPointInsideOnAVertexOnAnEdgeAndInAGap)
{
    openHandle();
    // The two gap points lie 9,000 units apart in x at the same latitude and get different
    // districts, which tests the nearest choice from both sides.
    struct Case {
        const char *what;
        int32_t x;
        int32_t y;
        int32_t code;
    } cases[] = {
        {"inside Dongcheng", 116400000, 39870000, 110101},
        {"inside Xicheng", 116470000, 39870000, 110102},
        {"on a vertex", 116380000, 39840001, 110101},
        {"on an edge", 116405000, 39840001, 110101},
        {"in the gap, nearer Dongcheng", 116437000, 39870000, 110101},
        {"in the gap, nearer Xicheng", 116446000, 39870000, 110102},
        {"mesh wholly inside Chaoyang", 116550000, 39870000, 110105},
        {"inside Daxing", 116280000, 39620000, 110115},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(codes(c.x, c.y, 4), Codes{c.code}) << c.what;
    }
    tagDBADCODEREQUEST req{4, 0, nullptr};
    const tagGPOINT seoul{127000000, 37550000, 0};
    ASSERT_EQ(dbAdCode_GetAdmincodes(handle_, &seoul, &req), 0);
    ASSERT_EQ(req.nCount, 1);
    EXPECT_EQ(req.pstCodes[0].lCountryCode, 410);
    EXPECT_EQ(req.pstCodes[0].lAdminCode, 111010);
}

TEST_F(PointTest, MissingDetailedFileFallsBackToCityCodes)
{
    openHandle();
    // Outside Daxing's polygon in a mesh that Langfang (without a detailed
    // file) shares: no nearest-polygon guess, the city codes answer, and the
    // municipality's districts give 110000 once.
    EXPECT_EQ(codes(116350000, 39620000, 3), (Codes{110000, 131000}));
    // Read before the next query, since the flag belongs to the handle and not to the returned
    // list.
    EXPECT_EQ(dbAdCode_IsListComplete(handle_), 0);
    // Level 4 has no city fallback: the point that just gave two codes gives none.
    EXPECT_TRUE(codes(116350000, 39620000, 4).empty());
    EXPECT_EQ(codes(116280000, 39620000, 3), Codes{110000});
    EXPECT_EQ(codes(116280000, 39620000, 2), Codes{110000});
    // Outside every region: failure.
    EXPECT_TRUE(codes(10000000, 10000000, 3).empty());
}

TEST_F(PointTest, SecondPointInTheSameMeshReadsNoFileAndAnUpdateReloads)
{
    openHandle();
    EXPECT_EQ(codes(116400000, 39870000, 4), Codes{110101});
    const int32_t reads = dbAdCode_GetReadCount(handle_);
    // Without this check the equality below would also hold for a counter that never moves.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(codes(116470000, 39870000, 4), Codes{110102});
    EXPECT_EQ(dbAdCode_GetReadCount(handle_), reads);
    const tagGADMINCODE beijing{156, 110100};
    EXPECT_EQ(dbAdCode_IsCloseAdCodeFile(handle_, &beijing), 1);
    const tagGADMINCODE tianjin{156, 120100};
    EXPECT_EQ(dbAdCode_IsCloseAdCodeFile(handle_, &tianjin), 0);
    // Same point and same answer as before the close; only the larger read count shows that the
    // file was loaded again.
    EXPECT_EQ(codes(116470000, 39870000, 4), Codes{110102});
    EXPECT_GT(dbAdCode_GetReadCount(handle_), reads);
}

TEST_F(PointTest, PolygonsBeyondThePointArenaMakeTheListIncomplete)
{
    // One small district, then one whose 3,100 points do not fit the arena.
    mapdb::SceneCity &beijing = scene_.regions[0].cities[0];
    mapdb::SceneMesh &centre = beijing.meshes[0];
    mapdb::ScenePolygon big;
    big.code = 110102;
    // x alternates between 116450000 and 116480000 while y climbs by 20 a point, from 39845000 to
    // 39906980.
    for (int i = 0; i < 3100; ++i) {
        big.points.push_back({116450000 + (i % 2) * 30000, 39845000 + i * 20});
    }
    centre.polygons[1] = big;
    openHandle();
    EXPECT_EQ(codes(116400000, 39870000, 4), Codes{110101});
    EXPECT_EQ(dbAdCode_IsListComplete(handle_), 0);
    // Without the lost polygon the gap point is not guessed: city codes.
    EXPECT_EQ(codes(116446000, 39870000, 3), Codes{110000});
    EXPECT_TRUE(codes(116446000, 39870000, 4).empty());
}

TEST_F(PointTest, HostileDetailedFilesAreRefusedWithoutCrashing)
{
    ASSERT_TRUE(write());
    const std::string file = "chn/beijing/bmd/adcodedetail.dat";
    mapdb::Bytes good;
    ASSERT_TRUE(mapdb::readFile(path(file), good.data));
    navi::dbl::ByteView v(good.data.data(), good.size());
    uint32_t meshTable = 0;
    uint32_t codeTable = 0;
    v.u32(112 + 28, meshTable);
    v.u32(112 + 24, codeTable);
    // Built again from the same scene to find the mesh by its content; this relies on the builder
    // giving the mesh order used in the file.
    const mapdb::DetailAdCode detail = mapdb::buildDetailAdCode(scene_, scene_.regions[0].cities[0]);
    // The centre mesh's entry and its block.
    uint32_t centre = 0;
    for (uint32_t i = 0; i < detail.meshes.size(); ++i) {
        if (detail.meshes[i].kind == mapdb::DetailMesh::Kind::Polygons && detail.meshes[i].polygons.size() == 2) {
            centre = i;
        }
    }
    uint32_t stored = 0;
    v.u32(meshTable + 4 * centre, stored);
    // Table entries hold the block offset plus 5, so an entry of 1005 means a block at 1000.
    const uint32_t block = stored - 5;
    struct Case {
        const char *what;
        uint32_t offset;  // 0: truncate to value
        uint32_t value;
    } cases[] = {
        {"mesh count past the end", 112 + 4, 0x00FFFFFF},
        {"code count past the end", 112 + 8, 0x000FFFFF},
        {"mesh table inside the head", 112 + 28, 8},
        {"code table past the end", 112 + 24, 0x7FFFFFF0},
        {"block offset past the end", meshTable + 4 * centre, 0x7FFFFF00},
        {"block offset inside the head", meshTable + 4 * centre, 40},
        {"block length above the largest", block, 0x00FFFFFF},
        {"largest block of 1 GB", 112 + 16, 0x40000000},
        {"single area past the code table", meshTable + 4 * centre, 0x80000000u + 5 + 999},
        {"point count past the block", block + 5, 0xFFFF},
        {"truncated in the block", 0, block + 12},
        {"truncated head", 0, 100},
    };
    for (const Case &c : cases) {
        mapdb::Bytes bad = good;
        if (c.offset == 0) {
            bad.data.resize(c.value);
        } else if (c.what == std::string("point count past the block")) {
            // The count is two bytes wide, and a four-byte patch would also overwrite the two
            // bytes after it. The branch is picked by the text of the label, so the two must
            // change together.
            bad.data[c.offset] = 0xFF;
            bad.data[c.offset + 1] = 0xFF;
        } else {
            bad.patch32(c.offset, c.value);
        }
        put(file, bad);
        // Damage in a detailed file does not stop initialisation; it matters only when a point is
        // looked up.
        ASSERT_EQ(dblpub_Init(root()), 0) << c.what;
        tagDBADCODEHANDLE *h = dbAdCode_CreateAssociationID();
        ASSERT_NE(h, nullptr) << c.what;
        tagDBADCODEREQUEST req{4, 0, nullptr};
        const tagGPOINT p{116446000, 39870000, 0};
        // No nearest-polygon guess from a damaged list.
        const int32_t r = dbAdCode_GetAdmincodes(h, &p, &req);
        // A lookup may fail, or succeed from a complete list; an answer from an incomplete one is
        // the error.
        EXPECT_TRUE(r != 0 || dbAdCode_IsListComplete(h) == 1) << c.what;
        req = {3, 0, nullptr};
        // Level 3 can answer with city codes, so it must succeed whatever the damage to the
        // detailed file.
        EXPECT_EQ(dbAdCode_GetAdmincodes(h, &p, &req), 0) << c.what;
        dbAdCode_ReleaseAssociationID(h);
        dblpub_Uninit();
    }
}

TEST_F(PointTest, GroupsReadThroughTheRegionFileWhenNotHeld)
{
    // Group numbers of width 0: the sections stay in the region file and the
    // city codes are found through its offset table.
    scene_.regions[0].groupWidth = 0;
    openHandle();
    // -1 confirms that no group is held, so the codes below did come through the region file.
    EXPECT_EQ(dbAdCode_GetMeshCityGroupIdx(0, 4, 1), -1);
    EXPECT_EQ(codes(116350000, 39620000, 3), (Codes{110000, 131000}));
    EXPECT_EQ(codes(116400000, 39870000, 3), Codes{110000});
    EXPECT_TRUE(codes(116400000, 39870000, 4).empty());
}

TEST_F(PointTest, CodesAroundACentrePoint)
{
    openHandle();
    const tagGPOINT centre{116350000, 39620000, 0};
    tagGADMINCODE found[8];
    const int32_t n = dbl_GetADCodeByCenterPoint(&centre, 1000, 8, found);
    ASSERT_GE(n, 2);
    bool langfang = false;
    for (int32_t i = 0; i < n; ++i) {
        langfang = langfang || found[i].lAdminCode == 131000;
    }
    EXPECT_TRUE(langfang);
    tagGADMINCODE code{};
    const tagGPOINT inside{116400000, 39870000, 0};
    ASSERT_EQ(dbl_GetDetailAdmincode(handle_, &inside, &code), 0);
    EXPECT_EQ(code.lAdminCode, 110101);
    const tagGADMINCODE *list = nullptr;
    EXPECT_EQ(dbl_GetGenaralAdmincode(handle_, &centre, &list), 2);
    // code still holds the result of the successful call, so a country of 0 shows that failure
    // clears it.
    EXPECT_EQ(dbl_GetDetailAdmincode(handle_, &centre, &code), GD_ERR_FAILED);
    EXPECT_EQ(code.lCountryCode, 0);
}

TEST(PointSetTest, LeastDistanceToTheSegments)
{
    const tagGPOINT line[] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
    EXPECT_EQ(ptopointset(line, 3, 50, 10, 0), 10);
    // (130, 50) is 30 from the vertical segment but about 58 from the end of the horizontal one. A
    // single point forms no segment and gives INT_MAX.
    EXPECT_EQ(ptopointset(line, 3, 130, 50, 0), 30);
    EXPECT_EQ(ptopointset(line, 1, 130, 50, 0), INT_MAX);
}

}  // namespace
