// Online 3D block cache images written by tools/mapdb, read into the block
// reader's sub-mesh record: plain packs copied with their widths and values,
// compressed packs passed over with their place kept, out-of-order offsets,
// and images whose counts, offsets or sizes point outside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/data/netmap_block.h"
#include "tools/mapdb/mapdb_online.h"

namespace navi::test {
namespace {

using mapdb::BlockImagePack;
using Bytes = std::vector<uint8_t>;

Bytes bytesOf(uint8_t seed, std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i);
    }
    return b;
}

class OnlineBlockTest : public ::testing::Test {
protected:
    void SetUp() override { handle_.stObject.stKey.u16AdareaID = 156; }
    void TearDown() override { std::free(handle_.pRead); }
    int32_t read(const Bytes &image)
    {
        record_ = tagBLOCKSUBMESH{};
        record_.lState = 7;
        return net_BlockL_GetInfoFromMem(&handle_, image.data(), static_cast<int32_t>(image.size()), &record_);
    }
    tagBLOCKHANDLE handle_{};
    tagBLOCKSUBMESH record_{};
};

TEST_F(OnlineBlockTest, PlainPacksAreCopiedCompressedOnesKeepTheirPlace)
{
    const Bytes first = bytesOf(1, 10);
    const Bytes packed = bytesOf(50, 6);
    const Bytes second = bytesOf(100, 8);
    const Bytes image = mapdb::blockCacheImage(
        1000, 2000, {{0x39, 1, 2, 3, first, false}, {0, 4, 5, 6, packed, true}, {0x06, 7, 8, 9, second, false}});
    ASSERT_EQ(read(image), 0);
    EXPECT_EQ(record_.lState, 7) << "left as it was";
    EXPECT_EQ(record_.lOriginX, 1000);
    EXPECT_EQ(record_.lOriginY, 2000);
    ASSERT_EQ(record_.lPackCount, 2);
    EXPECT_EQ(record_.lBufSize, 12 + 8 + 8);
    EXPECT_EQ(record_.pBuf, handle_.pRead);
    const tagBLOCKSUBPACK &a = record_.astPacks[0];
    EXPECT_EQ(a.unPos, 0u);
    EXPECT_EQ((std::vector<int>{a.ucW0, a.ucW1, a.ucW2, a.lA, a.lB, a.lC, a.usRegion}),
              (std::vector<int>{3, 2, 1, 1, 2, 3, 156}));
    const tagBLOCKSUBPACK &b = record_.astPacks[1];
    EXPECT_EQ(b.unPos, 20u) << "after the first (12) and the compressed one (8)";
    EXPECT_EQ(b.lC, 9);
    EXPECT_EQ(Bytes(record_.pBuf, record_.pBuf + 10), first);
    EXPECT_EQ(Bytes(record_.pBuf + 10, record_.pBuf + 20), Bytes(10, 0)) << "padding and the unused place stay zero";
    EXPECT_EQ(Bytes(record_.pBuf + 20, record_.pBuf + 28), second);
}

TEST_F(OnlineBlockTest, PackWhoseOffsetDoesNotGrowIsPassedOver)
{
    Bytes image = mapdb::blockCacheImage(0, 0, {{0, 1, 0, 0, bytesOf(1, 4), false}, {0, 2, 0, 0, bytesOf(9, 4), false}});
    std::memcpy(image.data() + 128, image.data() + 124, 4);  // second offset = first
    ASSERT_EQ(read(image), 0);
    EXPECT_EQ(record_.lPackCount, 1);
    EXPECT_EQ(record_.astPacks[0].lA, 1);
}

TEST_F(OnlineBlockTest, ImagesPointingOutsideThemselvesAreRefused)
{
    const BlockImagePack plain{0, 1, 0, 0, bytesOf(1, 16), false};
    struct Case {
        const char *name;
        Bytes image;
    };
    const auto withCount = [&](int32_t count) {
        Bytes image = mapdb::blockCacheImage(0, 0, {plain});
        std::memcpy(image.data() + 112, &count, 4);
        return image;
    };
    BlockImagePack pastEnd = plain;
    pastEnd.offset = 4000;
    BlockImagePack longer = plain;
    longer.sizeDelta = 100;
    BlockImagePack negative = plain;
    negative.sizeDelta = -100;
    BlockImagePack huge = plain;
    huge.sizeDelta = 600000;
    const Bytes whole = mapdb::blockCacheImage(0, 0, {plain});
    for (const Case &c : std::vector<Case>{
             {"shorter than its head", Bytes(whole.begin(), whole.begin() + 120)},
             {"no pack", withCount(0)},
             {"more than eight packs", withCount(9)},
             {"nothing behind the offsets", Bytes(whole.begin(), whole.begin() + 128)},
             {"pack head past the image", mapdb::blockCacheImage(0, 0, {pastEnd})},
             {"data past the image", mapdb::blockCacheImage(0, 0, {longer})},
             {"negative size", mapdb::blockCacheImage(0, 0, {negative})},
             {"more than the buffer takes", mapdb::blockCacheImage(0, 0, {huge})},
             {"only compressed packs", mapdb::blockCacheImage(0, 0, {{0, 1, 0, 0, bytesOf(1, 16), true}})},
             {"the empty-answer marker", Bytes{'S', 'e', 'v', 'e', 'r', 'D', 'a', 't', 'a', 'N', 'o', 'n', 'e'}}}) {
        EXPECT_EQ(read(c.image), GD_ERR_FAILED) << c.name;
        EXPECT_EQ(record_.lPackCount, 0) << c.name;
    }
}

}  // namespace
}  // namespace navi::test
