// The levels of an administrative code: a district, its city and its
// province, with the municipalities' province codes standing for cities.
#include <gtest/gtest.h>

#include "Engine/data/dbl_loaders.h"

namespace {

TEST(PoilAdcode, LevelsOfSixDigitCodes)
{
    struct Case {
        int32_t code;
        int32_t level;
        int32_t expected;
    };
    const Case cases[] = {
        {370202, 4, 370202}, {370202, 3, 370200}, {370202, 2, 370000}, {370202, 1, 370000},
        {370200, 3, 370200}, {370000, 3, 370000},
        // Municipalities and special regions: the city is province + 100.
        {110105, 3, 110100}, {110000, 3, 110100}, {500000, 3, 500100}, {820000, 3, 820100},
        {110105, 2, 110000}, {110105, 4, 110105},
    };
    for (const Case &c : cases) {
        int32_t out = -1;
        EXPECT_EQ(poil_GetSpecLevelAdCode(156, c.code, c.level, &out), 0) << c.code << " level " << c.level;
        EXPECT_EQ(out, c.expected) << c.code << " level " << c.level;
    }
}

TEST(PoilAdcode, CodesWithoutAnAreaFailWithZero)
{
    for (const int32_t code : {0, -370202}) {
        int32_t out = -1;
        EXPECT_NE(poil_GetSpecLevelAdCode(156, code, 3, &out), 0);
        EXPECT_EQ(out, 0);
    }
    EXPECT_EQ(poil_GetSpecLevelAdCode(156, 370202, 3, nullptr), 0);
}

}  // namespace
