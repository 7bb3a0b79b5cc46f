// Picture cache: keys, budget, big-picture slots, huge pictures, LRU order
// and the hash table after removals.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/graphics/picture/gpic.h"
#include "Engine/graphics/picture/gpic_util.h"
#include "tests/graphics/picture/pic_test_util.h"

using namespace pictest;

namespace {

// A general cache under the software backend's budget, installed as the
// facade's cache for the test.
class Cache : public testing::Test {
protected:
    void SetUp() override
    {
        m_list = std::make_unique<tagGLRULIST>();
        LRU_Initialize(m_list.get(), 100, 100, GPIC_BUDGET_SOFT);
        g_pLRUList = m_list.get();
    }
    void TearDown() override
    {
        LRU_DeInitialize(m_list.get());
        g_pLRUList = nullptr;
    }
    // A picture of the given cost (pixel bytes) under id.
    static tagGBITMAP *Pic(int32_t id, int32_t bytes)
    {
        tagGBITMAP *b = gpic::AllocBlock(bytes, 0, 0);
        b->nID = id;
        return b;
    }
    tagGBITMAP *Find(int32_t id, const tagGPICATTR &r = {})
    {
        tagGLRUNODE *n = nullptr;
        return LRU_Inquiry(m_list.get(), id, &r, &n) == 0 ? n->pstBitmap : nullptr;
    }
    std::unique_ptr<tagGLRULIST> m_list;
};

}  // namespace

TEST_F(Cache, KeysSeparateSizesAndAngleLists)
{
    tagGPICATTR a{};
    a.nDstWidth = 10;
    tagGPICATTR b{};
    b.nDstWidth = 20;
    tagGBITMAP *p1 = Pic(5, 100);
    tagGBITMAP *p2 = Pic(5, 100);
    ASSERT_EQ(GPICI_AddBitmapNode(p1, &a), 0);
    ASSERT_EQ(GPICI_AddBitmapNode(p2, &b), 0);
    EXPECT_EQ(Find(5, a), p1);
    EXPECT_EQ(Find(5, b), p2);
    int32_t angles[2] = {30, 60};
    tagGPICATTR rot = a;
    rot.pnAngle = angles;
    rot.nAngleCount = 2;
    EXPECT_EQ(Find(5, rot), nullptr);  // a list never matches none
    tagGBITMAP *p3 = Pic(5, 100);
    ASSERT_EQ(GPICI_AddBitmapNode(p3, &rot), 0);
    angles[1] = 61;  // the cache kept its own copy
    EXPECT_EQ(Find(5, rot), nullptr);
    angles[1] = 60;
    EXPECT_EQ(Find(5, rot), p3);
    EXPECT_EQ(Find(5, a), p1);
    tagGBITMAP *never = Pic(-1, 10);
    EXPECT_EQ(GPICI_AddBitmapNode(never, &a), -1);
    Gfree(never);
    EXPECT_EQ(GPICI_AddBitmapNode(nullptr, &a), 1);
}

TEST_F(Cache, BudgetEvictsTheLeastRecentlyUsed)
{
    // Four of 500,000 bytes fit the 2 MiB budget; the fifth pushes out the oldest.
    for (int32_t id = 1; id <= 4; ++id) {
        ASSERT_EQ(GPICI_AddBitmapNode(Pic(id, 500000), nullptr), 0);
    }
    ASSERT_NE(Find(1), nullptr);  // 1 is now the most recent; 2 the oldest
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(5, 500000), nullptr), 0);
    EXPECT_EQ(Find(2), nullptr);
    EXPECT_NE(Find(1), nullptr);
    EXPECT_LE(m_list->nUsedBytes, GPIC_BUDGET_SOFT);
    EXPECT_EQ(m_list->astNode[m_list->nTail].pstBitmap->nID, 3);
}

TEST_F(Cache, BigPicturesUseTwoSlotsWhateverTheirUse)
{
    const int32_t big = 600 * 1024;
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(1, big), nullptr), 0);
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(2, big), nullptr), 0);
    ASSERT_NE(Find(1), nullptr);  // used last, still the first slot's picture
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(3, big), nullptr), 0);
    EXPECT_EQ(Find(1), nullptr);
    EXPECT_NE(Find(2), nullptr);
    EXPECT_NE(Find(3), nullptr);
    EXPECT_EQ(m_list->nBigUsed, 2);
}

TEST_F(Cache, HugePicturesAreHeldOneAtATimeOutsideTheBudget)
{
    const int32_t huge = 3 * 1024 * 1024;
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(10, 1000), nullptr), 0);
    const int32_t used = m_list->nUsedBytes;
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(11, huge), nullptr), 0);
    EXPECT_EQ(m_list->nUsedBytes, used);
    EXPECT_EQ(m_list->bHugeHeld, 1);
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(12, huge), nullptr), 0);
    EXPECT_EQ(Find(11), nullptr);
    tagGLRUNODE *n = nullptr;
    ASSERT_EQ(LRU_Inquiry(m_list.get(), 12, nullptr, &n), 0);
    EXPECT_EQ(LRU_DeleteNode(m_list.get(), n), 0);
    EXPECT_EQ(m_list->nUsedBytes, used);
    EXPECT_EQ(m_list->bHugeHeld, 0);
    EXPECT_NE(Find(10), nullptr);
}

TEST_F(Cache, FullNodeTableAndHashChains)
{
    // Ids that share home entries (id mod 100) build long probe chains.
    for (int32_t i = 0; i < 100; ++i) {
        ASSERT_EQ(GPICI_AddBitmapNode(Pic(1000 + (i % 10) * 100 + i / 10, 16), nullptr), 0);
    }
    EXPECT_EQ(m_list->nNodeCount, 100);
    // A removal in the middle of a chain: every other picture is still found.
    tagGLRUNODE *mid = nullptr;
    ASSERT_EQ(LRU_Inquiry(m_list.get(), 1500, nullptr, &mid), 0);
    LRU_DeleteNode(m_list.get(), mid);
    for (int32_t i = 0; i < 100; ++i) {
        const int32_t id = 1000 + (i % 10) * 100 + i / 10;
        EXPECT_EQ(Find(id) != nullptr, id != 1500) << id;
    }
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(1500, 16), nullptr), 0);
    ASSERT_EQ(GPICI_AddBitmapNode(Pic(9999, 16), nullptr), 0);  // the 101st
    EXPECT_EQ(m_list->nNodeCount, 100);
    EXPECT_EQ(Find(9999) != nullptr, true);
    EXPECT_EQ(Find(1000), nullptr);  // the least recently used: the first one looked up above
    EXPECT_EQ(Find(424242), nullptr);  // a miss over a full table
}

TEST_F(Cache, HitMovesToTheHead)
{
    for (int32_t id = 1; id <= 3; ++id) {
        ASSERT_EQ(GPICI_AddBitmapNode(Pic(id, 10), nullptr), 0);
    }
    EXPECT_EQ(m_list->astNode[m_list->nTail].pstBitmap->nID, 1);
    ASSERT_NE(Find(1), nullptr);
    EXPECT_EQ(m_list->astNode[m_list->nHead].pstBitmap->nID, 1);
    EXPECT_EQ(m_list->astNode[m_list->nTail].pstBitmap->nID, 2);
    EXPECT_EQ(LRU_DeleteTail(m_list.get()), 0);
    EXPECT_EQ(Find(2), nullptr);
    tagGLRULIST empty{};
    LRU_Initialize(&empty, 10, 10, -1);
    EXPECT_EQ(LRU_DeleteTail(&empty), -1);
    EXPECT_EQ(LRU_Inquiry(&empty, 1, nullptr, nullptr), -1);
}
