// Sizes of the POI data library's arenas against values worked by hand from
// the counts and maxima of small data sets, and their refusal of counts that
// would wrap.
#include <gtest/gtest.h>

#include "Engine/poi/poil_mem.h"

namespace {

TEST(PoilMem, SequentialArenaOfSmallDataSets)
{
    struct Case {
        const char *what;
        tagPOILSEQCOUNTS counts;
        int32_t bytes;
    };
    const Case cases[] = {
        // 51820 fixed; one of each: 4 + 368 + 188 + 8 + 148 + 12 + 108 = 836.
        {"one of each", {1, 1, 1, 1, 1, 1}, 52656},
        // The same without the user dictionary: 120 bytes less.
        {"no user dictionary", {1, 1, 1, 1, 0, 0}, 52536},
        {"nothing", {0, 0, 0, 0, 0, 0}, 51820},
        // 34 areas: align4(34) = 36, 368 x 34 = 12512; 12 categories 2256;
        // 30 pairs 240; 5 brands 740; 7 symbols 84; 2 groups 216.
        // 51820 + 36 + 12512 + 2256 + 240 + 740 + 84 + 216 = 67904.
        {"a province", {34, 12, 30, 5, 7, 2}, 67904},
        // 3 areas round their data bytes up to 4: 51820 + 4 + 1104 = 52928.
        {"three areas", {3, 0, 0, 0, 0, 0}, 52928},
    };
    for (const Case &c : cases) EXPECT_EQ(poil_mem_SeqArenaSize(&c.counts), c.bytes) << c.what;

    const tagPOILSEQCOUNTS refused[] = {
        {-1, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, -5},
        {0x7FFFFFFF, 0, 0, 0, 0, 0},  // 368 x 2^31 does not fit
        {0, 0, 0, 0, 0, 20000000},    // 108 x 2e7 = 2.16e9 > 2^31 - 1
    };
    for (const tagPOILSEQCOUNTS &c : refused) EXPECT_EQ(poil_mem_SeqArenaSize(&c), 0);
    EXPECT_EQ(poil_mem_SeqArenaSize(nullptr), 0);
}

// A city's maxima: M[0] 1000 POIs, M[1] 20 meshes, M[5] 301 roads, M[6] 50
// crossings, M[10] 999 text-flag bytes, M[12] 700; G[0] 5000, G[2] 6001,
// G[3] 1234, G[4] 77, G[5] 3001; E[1] 4097; B0 = 150.
tagPOILRANMAXIMA city(int32_t language, int32_t newFormat)
{
    tagPOILRANMAXIMA m{};
    m.alMax[0] = 1000;
    m.alMax[1] = 20;
    m.alMax[5] = 301;
    m.alMax[6] = 50;
    m.alMax[10] = 999;
    m.alMax[12] = 700;
    m.alLang[0] = 5000;
    m.alLang[2] = 6001;
    m.alLang[3] = 1234;
    m.alLang[4] = 77;
    m.alLang[5] = 3001;
    m.alExtra[1] = 4097;
    m.lMeshPois = 150;
    m.lLanguage = language;
    m.lNewIndexFormat = newFormat;
    m.lEngSingles = 40;
    m.lEngUpper = 3;
    m.lEngOther = 500;
    return m;
}

TEST(PoilMem, RandomArenaOfACity)
{
    // By hand: mesh 2560, text-mesh 240; R = align4(602) = 604, flag
    // max(1000, 604) = 1000; text flag max(1000 + 604, 2000) = 2000; id 600,
    // base info 1200; Q = align4(1234) = 1236, text
    // max(1236 + max(6004, 2408, 800), 4000, 2800, 4100, 5000) = 7240.
    // Chinese: 2560 + 240 + 1000 + 2000 + 600 + 1200 + 7240 = 14840,
    // arena align4(14840 + 1024) = 15864.
    struct Case {
        const char *what;
        int32_t language, newFormat;
        int32_t wordArea, wordList, arena;
    };
    const Case cases[] = {
        {"simplified", 0, 1, 0, 0, 15864},
        {"traditional, old format", 2, 0, 0, 0, 15864},
        // English, new format: align4(77) = 80, align4(3001) = 3004:
        // align4(14840 + 3084 + 1024) = 18948.
        {"English, new format", 1, 1, 80, 3004, 18948},
        // English, old format: align4(2 x (40 + 3 + 500)) = 1088: 16952.
        {"English, old format", 1, 0, 1088, 0, 16952},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tagPOILRANMAXIMA m = city(c.language, c.newFormat);
        tagPOILRANSIZES s{};
        ASSERT_EQ(poil_mem_GetRanMaxSize(&m, &s), 1);
        EXPECT_EQ(s.lMesh, 2560);
        EXPECT_EQ(s.lTextMesh, 240);
        EXPECT_EQ(s.lFlag, 1000);
        EXPECT_EQ(s.lRoadFlagAt, 604);
        EXPECT_EQ(s.lTextFlag, 2000);
        EXPECT_EQ(s.lId, 600);
        EXPECT_EQ(s.lBaseInfo, 1200);
        EXPECT_EQ(s.lTextAt, 1236);
        EXPECT_EQ(s.lText, 7240);
        EXPECT_EQ(s.lWordArea, c.wordArea);
        EXPECT_EQ(s.lWordList, c.wordList);
        EXPECT_EQ(s.lArena, c.arena);
    }
}

TEST(PoilMem, RandomArenaTakesTheLargestUseOfEachBuffer)
{
    // Roads outweigh POIs in the flag buffer: align4(2 x 900) = 1800 over
    // align4(1001) = 1004; the POI text flags outweigh the road ones:
    // align4(2 x 1001) = 2004 over align4(10) + 1800 = 1812; crossings
    // outweigh the rest of the text buffer: 0 + 16 x 700 = 11200 over
    // 8 x 900 = 7200 and 4 x 1001 = 4004.
    tagPOILRANMAXIMA m{};
    m.alMax[0] = 1001;
    m.alMax[5] = 900;
    m.alMax[6] = 700;
    m.alMax[10] = 10;
    tagPOILRANSIZES s{};
    ASSERT_EQ(poil_mem_GetRanMaxSize(&m, &s), 1);
    EXPECT_EQ(s.lFlag, 1800);
    EXPECT_EQ(s.lTextFlag, 2004);
    EXPECT_EQ(s.lText, 11200);
    // 1800 + 2004 + 11200 = 15004; align4(15004 + 1024) = 16028.
    EXPECT_EQ(s.lArena, 16028);

    const auto refused = [](tagPOILRANMAXIMA bad) {
        tagPOILRANSIZES out{};
        out.lArena = 77;
        EXPECT_EQ(poil_mem_GetRanMaxSize(&bad, &out), 0);
        EXPECT_EQ(out.lArena, 0);
    };
    tagPOILRANMAXIMA bad = m;
    bad.alMax[1] = 0x7FFFFFFF;  // 128 x meshes wraps 32 bits
    refused(bad);
    bad = m;
    bad.alLang[3] = -4;
    refused(bad);
    bad = m;
    bad.lLanguage = 3;
    refused(bad);
    bad = m;
    bad.lMeshPois = 0x40000000;  // 8 x B0 beyond 2^31 - 1
    refused(bad);
}

}  // namespace
