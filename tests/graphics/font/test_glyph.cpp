// The glyph cache: size slots, buckets, hit ordering, eviction and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/font/gglyph.h"

namespace {

class GlyphCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nFontType = FONT_ENGINE_OUTLINE;
        g_euGGIType = 0;
        ASSERT_EQ(GLYPH_InitGlyphMemPool(), 0);
        const uint8_t widths[] = {16, 20};
        ASSERT_EQ(GLYPH_Initialize(widths, 2), 0);
    }
    void TearDown() override
    {
        GLYPH_DeInitialize();
        GLYPH_DeInitGlyphMemPool();
        g_euGGIType = 0;
    }
    // Inserts a 2 x 2 glyph for code into slot 0.
    tagGGLYPH *add(int32_t code, int32_t style = 0, int32_t angle = 0)
    {
        const uint8_t bits[4] = {1, 2, 3, 4};
        tagGGLYPH *g = GLYPH_Create(code, 2, 2, bits, 2);
        EXPECT_NE(g, nullptr);
        g->nStyle = style;
        g->nAngle = angle;
        GLYPH_Insert(GLYPH_Buckets(0), g);
        return g;
    }
    std::vector<int32_t> chain(int32_t code)
    {
        std::vector<int32_t> out;
        for (tagGGLYPH *g = GLYPH_Buckets(0)[code % 32].pHead; g != nullptr; g = g->pNext)
            out.push_back(g->nCode);
        return out;
    }
};

}  // namespace

TEST_F(GlyphCache, SizeSlotsAndTheTwoFreeOnes)
{
    EXPECT_EQ(GLYPH_GetHashIndex(16), 0);
    EXPECT_EQ(GLYPH_GetHashIndex(20), 1);
    EXPECT_EQ(GLYPH_GetHashIndex(3), 2);   // raised to 5, claims the first free slot
    EXPECT_EQ(GLYPH_GetHashIndex(5), 2);
    EXPECT_EQ(GLYPH_GetHashIndex(24), 3);
    EXPECT_EQ(GLYPH_GetHashIndex(28), -1);  // both free slots taken
    EXPECT_EQ(GLYPH_Buckets(-1), nullptr);
    const uint8_t widths[] = {28};
    ASSERT_EQ(GLYPH_Initialize(widths, 1), 0);  // a new list frees the slots
    EXPECT_EQ(GLYPH_GetHashIndex(28), 0);
    EXPECT_EQ(GLYPH_GetHashIndex(16), 1);
}

TEST_F(GlyphCache, FullBucketEvictsItsLastGlyph)
{
    for (int32_t i = 0; i < 51; ++i)
        add(7 + 32 * i);
    const std::vector<int32_t> c = chain(7);
    ASSERT_EQ(c.size(), 50u);
    EXPECT_EQ(GLYPH_Buckets(0)[7].ucCount, 50);
    EXPECT_EQ(c[48], 7 + 32 * 48);
    EXPECT_EQ(c[49], 7 + 32 * 50);  // the 51st took the 50th's place
    EXPECT_EQ(GLYPH_Find(GLYPH_Buckets(0), 7 + 32 * 49, 0, 0, 0), nullptr);

    GLYPH_Clear();
    EXPECT_TRUE(chain(7).empty());
    EXPECT_EQ(GLYPH_GetHashIndex(16), 0);  // slots stay
    for (int32_t i = 0; i < 50; ++i)
        add(7 + 32 * i);
    EXPECT_EQ(chain(7).size(), 50u);
}

TEST_F(GlyphCache, HitsMoveOnePlaceForward)
{
    add(1);
    add(33);
    add(65);
    tagGGLYPHBUCKET *b = GLYPH_Buckets(0);
    ASSERT_NE(GLYPH_Find(b, 65, 0, 0, 0), nullptr);
    EXPECT_EQ(chain(1), (std::vector<int32_t>{1, 65, 33}));
    ASSERT_NE(GLYPH_Find(b, 65, 0, 0, 0), nullptr);
    EXPECT_EQ(chain(1), (std::vector<int32_t>{65, 1, 33}));
    // A predecessor with as many hits keeps its place.
    GLYPH_Find(b, 1, 0, 0, 0);
    GLYPH_Find(b, 1, 0, 0, 0);
    EXPECT_EQ(chain(1), (std::vector<int32_t>{65, 1, 33}));
    GLYPH_Find(b, 1, 0, 0, 0);
    EXPECT_EQ(chain(1), (std::vector<int32_t>{1, 65, 33}));
}

TEST_F(GlyphCache, KeysAndAngleUnderEachBackend)
{
    add(40, 0, 30);
    add(40, 1, 30);
    tagGGLYPHBUCKET *b = GLYPH_Buckets(0);
    EXPECT_EQ(GLYPH_Find(b, 40, 1, 30, 0)->nStyle, 1);
    EXPECT_EQ(GLYPH_Find(b, 40, 0, 0, 0), nullptr);     // software: each angle its own glyph
    EXPECT_EQ(GLYPH_Find(b, 40, 0, 30, 3), nullptr);    // halo width is part of the key
    g_euGGIType = 1;
    EXPECT_NE(GLYPH_Find(b, 40, 0, 0, 0), nullptr);     // OpenGL ES: the angle is not compared
}

TEST_F(GlyphCache, CreateLimitsAndStrokeLevels)
{
    std::vector<uint8_t> big(64 * 64, 1);
    EXPECT_EQ(GLYPH_Create(1, 64, 64, big.data(), 64), nullptr);  // 4,096 bytes: refused
    tagGGLYPH *g = GLYPH_Create(1, 62, 66, big.data(), 62);        // 4,092 bytes: the largest pool
    ASSERT_NE(g, nullptr);
    GLYPH_Destroy(g);
    tagGGLYPH *empty = GLYPH_Create(2, 0, 0, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    GLYPH_Destroy(empty);

    g_nFontType = FONT_ENGINE_STROKE;
    const uint8_t src[] = {0, 16, 9, 99, 1, 2, 3, 99};  // rows 4 bytes apart, 3 used
    tagGGLYPH *s = GLYPH_Create(3, 3, 2, src, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(s->aBits, s->aBits + 6), (std::vector<uint8_t>{0, 32, 18, 2, 4, 6}));
    GLYPH_Destroy(s);
    g_nFontType = FONT_ENGINE_OUTLINE;
}

TEST(GlyphCacheNoTable, RequestsFailWithoutATable)
{
    EXPECT_EQ(GLYPH_GetHashIndex(16), -1);
    EXPECT_EQ(GLYPH_Create(1, 1, 1, nullptr, 1), nullptr);
}
