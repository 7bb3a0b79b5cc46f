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

// A city of another data version: 25 meshes, 900 POIs, 550 roads, 100
// crossing points; text head K[2] 1100 POIs, K[6] 550 roads, K[7] 10000,
// K[8] 301, K[9] 12001, K[10] 17001; meshes of at most 140 POIs, 2500
// telephone bytes, addresses of at most 3000 bytes a mesh; indexed.
tagPOILCITYNEEDS otherCity()
{
    tagPOILCITYNEEDS c{};
    c.lMeshes = 25;
    c.lPois = 900;
    c.lRoads = 550;
    c.lCrossings = 100;
    c.alTextHead[2] = 1100;
    c.alTextHead[4] = 0;
    c.alTextHead[5] = 9999;
    c.alTextHead[6] = 550;
    c.alTextHead[7] = 10000;
    c.alTextHead[8] = 301;
    c.alTextHead[9] = 12001;
    c.alTextHead[10] = 17001;
    c.lMeshPoisMax = 140;
    c.lPhoneBytes = 2500;
    c.lAddressBlockMax = 3000;
    c.lIndexPosition = 3;
    c.lWordAreaBytes = 101;
    c.lWordListBytes = 2999;
    return c;
}

TEST(PoilMem, ACityOfAnotherVersionGrowsTheBuffersItNeeds)
{
    // From the Chinese sizes of RandomArenaOfACity. By hand: mesh 128 x 25 =
    // 3200, text-mesh 300; flag max(900, align4(1100)) = 1100; text flag
    // max(1100 + align4(301), align4(2200)) = 2200; id 560 and base info
    // 1120 stay at 600 and 1200; Q = align4(12001 - 10000) = 2004; text
    // max(2004 + max(5000, 4400, 1600), 3600, 2500, 3000) = 7004 stays at
    // 7240. align4(3200 + 300 + 1100 + 2200 + 600 + 1200 + 7240 + 1024) = 16864.
    const tagPOILRANMAXIMA chinese = city(0, 1);
    tagPOILRANSIZES s{};
    ASSERT_EQ(poil_mem_GetRanMaxSize(&chinese, &s), 1);
    const tagPOILCITYNEEDS c = otherCity();
    ASSERT_EQ(poil_mem_GrowRanSizes(&chinese, &c, &s), 1);
    EXPECT_EQ(s.lMesh, 3200);
    EXPECT_EQ(s.lTextMesh, 300);
    EXPECT_EQ(s.lFlag, 1100);
    EXPECT_EQ(s.lTextFlag, 2200);
    EXPECT_EQ(s.lId, 600);
    EXPECT_EQ(s.lBaseInfo, 1200);
    EXPECT_EQ(s.lTextAt, 2004);
    EXPECT_EQ(s.lText, 7240);
    EXPECT_EQ(s.lArena, 16864);
    // The same city again: nothing grows, nothing is rebuilt.
    const tagPOILRANSIZES before = s;
    EXPECT_EQ(poil_mem_GrowRanSizes(&chinese, &c, &s), 0);
    EXPECT_EQ(s.lArena, before.lArena);

    // Without an index the whole city's names count: align4(9999) = 10000;
    // 16864 - 7240 + 10000 = 19624.
    tagPOILCITYNEEDS noIndex = c;
    noIndex.lIndexPosition = -1;
    ASSERT_EQ(poil_mem_GrowRanSizes(&chinese, &noIndex, &s), 1);
    EXPECT_EQ(s.lText, 10000);
    EXPECT_EQ(s.lArena, 19624);

    // English, new format: the area count bytes grow (align4(101) = 104 over
    // 80), the list stays (align4(2999) = 3000 under 3004).
    const tagPOILRANMAXIMA english = city(1, 1);
    tagPOILRANSIZES e{};
    ASSERT_EQ(poil_mem_GetRanMaxSize(&english, &e), 1);
    ASSERT_EQ(poil_mem_GrowRanSizes(&english, &c, &e), 1);
    EXPECT_EQ(e.lWordArea, 104);
    EXPECT_EQ(e.lWordList, 3004);
}

TEST(PoilMem, AHostileCityLeavesTheSizesAlone)
{
    const tagPOILRANMAXIMA chinese = city(0, 1);
    tagPOILRANSIZES s{};
    ASSERT_EQ(poil_mem_GetRanMaxSize(&chinese, &s), 1);
    const tagPOILRANSIZES before = s;
    tagPOILCITYNEEDS bad[4] = {otherCity(), otherCity(), otherCity(), otherCity()};
    bad[0].alTextHead[9] = 9000;  // road names end before they start
    bad[1].lRoads = -1;
    bad[2].lMeshes = 0x02000000;  // 128 x meshes beyond 2^31 - 1
    bad[3].lIndexPosition = -1;
    bad[3].alTextHead[5] = 0;
    bad[3].alTextHead[4] = 5;     // names end before they start
    for (const tagPOILCITYNEEDS &c : bad) {
        EXPECT_EQ(poil_mem_GrowRanSizes(&chinese, &c, &s), -1);
        EXPECT_EQ(s.lArena, before.lArena);
        EXPECT_EQ(s.lTextAt, before.lTextAt);
        EXPECT_EQ(s.lMesh, before.lMesh);
    }
}

}  // namespace
