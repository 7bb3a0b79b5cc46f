// The POI-to-road association file.
#include <gtest/gtest.h>

#include "Engine/data/associateroad.h"
#include "Engine/data/dbglobal.h"
#include "tests/data/db_fixture.h"

namespace {

namespace mapdb = navi::mapdb;

using navi::test::DbTest;

// Exercises the lookup of road links by POI on databases written from the fixture's scene. A test
// opens a database and makes a handle; links() then builds a key with poi(), runs the lookup and
// returns bare link numbers to compare. The database must be open before poi() runs, because the
// key's mesh number comes from the opened layer. The later tests replace the association file
// before opening, to check the output limit and damaged values.
class AssocTest : public DbTest {
protected:
    void TearDown() override
    {
        // The handle goes before the fixture's own teardown, the same order in which the
        // damaged-file loop releases it before dblpub_Uninit.
        associateroad_ReleaseAssociationID(handle_);
        handle_ = nullptr;
        DbTest::TearDown();
    }
    void openHandle()
    {
        open();
        handle_ = associateroad_CreateAssociationID();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(handle_, nullptr);
    }
    tagDBASSOCPOI poi(uint32_t id) const
    {
        tagGVAEOBJECTID world{4, 0, 0, GLOBAL_GetWorldMeshIDByCoord(116400000, 39870000, 4), 0};
        tagGVAEOBJECTID area{};
        EXPECT_EQ(GLOBAL_GetRegionMeshID(0, &world, &area), 0);
        return {(156u << 16) | 0x0Fu, area.unMeshID, id};  // the low byte becomes level 4
    }
    std::vector<uint32_t> links(uint32_t id)
    {
        tagGVAEOBJECTID *out = nullptr;
        const tagDBASSOCPOI key = poi(id);
        // A negative count skips the loop just as zero does, so an empty result means either a
        // failure or a POI without links.
        const int32_t n = associateroad_GetLinksByPOI(handle_, &key, &out);
        std::vector<uint32_t> numbers;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].u8LayerID, 4);
            EXPECT_EQ(out[i].u16AdareaID, 156);
            EXPECT_EQ(out[i].unMeshID, key.unMeshID);
            // Only the low 24 bits are the link number; the high byte is dropped here without
            // being checked.
            numbers.push_back(out[i].unObjectID & 0xFFFFFFu);
        }
        return numbers;
    }
    tagDBASSOCHANDLE *handle_ = nullptr;
};

using Links = std::vector<uint32_t>;

TEST_F(AssocTest, LinksOfPoisAcrossPacks)
{
    openHandle();
    EXPECT_EQ(links(1001), (Links{1, 2, 3}));
    EXPECT_EQ(links(1002), Links{4});
    EXPECT_EQ(links(1006), Links{6});
    EXPECT_TRUE(links(1003).empty());
    EXPECT_TRUE(links(4242).empty());
    EXPECT_TRUE(links(0).empty());
    // A POI of pack 3 of 5 reads the entry lists of packs 0 to 3 only.
    const int32_t before = associateroad_GetPackReads(handle_);
    EXPECT_EQ(links(1004), (Links{10, 11}));
    EXPECT_EQ(associateroad_GetPackReads(handle_) - before, 4);
    // After a city update the file is opened again.
    const tagGADMINCODE beijing{156, 110100};
    EXPECT_EQ(associateroad_IsCloseFile(handle_, &beijing), 1);
    EXPECT_EQ(associateroad_IsCloseFile(handle_, &beijing), 0);
    EXPECT_EQ(links(1005), Links{20});
}

TEST_F(AssocTest, MoreLinksThanTheOutputHolds)
{
    mapdb::PoiEntry many{777, {}};
    // Link numbers equal their position, so a last value of 255 below proves that the first 255
    // were kept in order.
    for (uint32_t i = 1; i <= 300; ++i) {
        many.links.push_back(i);
    }
    scene_.regions[0].cities[0].poiRoad[0].packs[0].entries.push_back(many);
    ASSERT_TRUE(write());
    // A header that understates the largest link count: the output array
    // keeps its 255 records.
    mapdb::PoiRoad road = mapdb::buildPoiRoad(scene_, scene_.regions[0].cities[0]);
    road.maxLinks = 10;
    // This has to follow write(), which lays down the file that is replaced here.
    put("chn/beijing/route/poiroad.dat", mapdb::encodePoiRoad(road));
    ASSERT_EQ(dblpub_Init(root()), 0);
    handle_ = associateroad_CreateAssociationID();
    const Links got = links(777);
    ASSERT_EQ(got.size(), 255u);
    EXPECT_EQ(got.back(), 255u);
}

TEST_F(AssocTest, HostileFilesGiveNoLinks)
{
    ASSERT_TRUE(write());
    const std::string file = "chn/beijing/route/poiroad.dat";
    mapdb::Bytes good;
    ASSERT_TRUE(mapdb::readFile(path(file), good.data));
    const mapdb::PoiRoad road = mapdb::buildPoiRoad(scene_, scene_.regions[0].cities[0]);
    uint32_t mesh = 0;
    // Picks the last mesh that has data, so that the patched offsets hit a block the lookup really
    // reads.
    for (uint32_t i = 0; i < road.meshes.size(); ++i) {
        if (!road.meshes[i].empty()) mesh = i;
    }
    // The mesh table starts 16 bytes after the 112-byte head, with 4 bytes per mesh: mesh 2 would
    // have its entry at 136.
    const uint32_t entry = 112 + 16 + 4 * mesh;
    navi::dbl::ByteView v(good.data.data(), good.size());
    uint32_t stored = 0;
    v.u32(entry, stored);
    // Stored offsets are 5 too large; a stored 505 would mean a block at 500.
    const uint32_t block = stored - 5;
    struct Case {
        const char *what;
        uint32_t offset;
        uint32_t value;
    } cases[] = {
        {"mesh offset equal to the bias", entry, 5},
        {"mesh offset past the end", entry, 0x7FFFFFF0},
        {"mesh offset inside the head", entry, 50},
        {"260 packs", block + 4, 260},
        {"pack offset past the pack area", block + 8 + 4 * 1, 0x00FFFFFF},
        {"entry count past the pack", block + 8 + 4 * 5 + 4, 0x10000000},
        {"largest entry count of 1 GB", 112 + 4, 0x40000000},
        {"mesh table inside the head", 112 + 12, 4},
    };
    for (const Case &c : cases) {
        // A fresh copy each time keeps one damaged value per case.
        mapdb::Bytes bad = good;
        bad.patch32(c.offset, c.value);
        put(file, bad);
        ASSERT_EQ(dblpub_Init(root()), 0) << c.what;
        handle_ = associateroad_CreateAssociationID();
        EXPECT_TRUE(links(1001).empty()) << c.what;
        associateroad_ReleaseAssociationID(handle_);
        // Cleared so that TearDown does not release the same handle again.
        handle_ = nullptr;
        dblpub_Uninit();
    }
}

}  // namespace
