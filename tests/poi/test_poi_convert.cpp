// The POI record conversions: every field of the kernel record reaches the
// public record and back, the indicator bytes pack into ucFlag by the
// documented bit table, and texts are cut and ended within their fields.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/poi/poi_services.h"

namespace {

template <size_t N>
void fill(GCHAR (&text)[N], GCHAR first, size_t units)
{
    std::memset(text, 0, sizeof text);
    for (size_t i = 0; i < units && i < N; ++i) text[i] = static_cast<GCHAR>(first + i % 20);
}

tagVMPOI kernelRecord()
{
    tagVMPOI r;
    std::memset(&r, 0, sizeof r);
    r.lSource = 2;
    r.ucPriority = 9;
    r.lPoiIndex = 17;
    r.lMatchCode = 3;
    r.lHilightFlag = 1;
    r.lDistance = 1234;
    r.stObjectID = {5, 1, 370, 0x00A1B2C3u, 0x0D0E0F10u};
    r.lAdminCode = 370202;
    r.lCategory = 80301;
    r.x = 11965000;
    r.y = 57705000;
    r.lNaviX = 11965100;
    r.lNaviY = 57705100;
    fill(r.szName, u'A', 10);
    fill(r.szAddr, u'a', 12);
    fill(r.szTel, u'0', 8);
    return r;
}

TEST(PoiConvert, KernelRecordReachesThePublicRecordAndBack)
{
    const tagVMPOI r = kernelRecord();
    tagGPOI p;
    std::memset(&p, 0xAB, sizeof p);
    ASSERT_EQ(POI_VMPOI2GPOI(&r, &p), 0);
    EXPECT_EQ(p.stCoord.x, r.x);
    EXPECT_EQ(p.stCoord.y, r.y);
    EXPECT_EQ(p.lCategoryID, r.lCategory);
    EXPECT_EQ(p.lAdminCode, r.lAdminCode);
    EXPECT_EQ(p.lDistance, r.lDistance);
    EXPECT_EQ(p.lMatchCode, r.lMatchCode);
    EXPECT_EQ(p.bHighlight, r.lHilightFlag);
    EXPECT_EQ(p.lIndex, r.lPoiIndex);
    EXPECT_EQ(p.stNaviCoord.x, r.lNaviX);
    EXPECT_EQ(p.stNaviCoord.y, r.lNaviY);
    EXPECT_EQ(p.stObjectID.u8LayerID, 5);
    EXPECT_EQ(p.stObjectID.u8Rev, 1);
    EXPECT_EQ(p.stObjectID.u16AdareaID, 370);
    EXPECT_EQ(p.stObjectID.unMeshID, 0x00A1B2C3u);
    EXPECT_EQ(p.stObjectID.unObjectID, 0x0D0E0F10u);
    EXPECT_EQ(std::memcmp(p.szName, r.szName, sizeof r.szName), 0);
    EXPECT_EQ(std::memcmp(p.szAddr, r.szAddr, sizeof r.szAddr), 0);
    EXPECT_EQ(std::memcmp(p.szTel, r.szTel, sizeof r.szTel), 0);

    tagVMPOI back;
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(POI_GPOI2VMPOI(&p, &back), 0);
    tagVMPOI expected = r;
    // The source tag and the priority byte are no part of the public record.
    expected.lSource = 0;
    expected.ucPriority = 0;
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
}

TEST(PoiConvert, IndicatorBytesPackIntoTheFlagByTheBitTable)
{
    // ucFlag bit 0 is indicator A, 1 is C, 2 is B, 3 is E, 4 is D.
    struct Case {
        uint8_t tagVMPOI::*byte;
        uint8_t flag;
    };
    const Case cases[] = {{&tagVMPOI::ucIndicatorA, 0x01}, {&tagVMPOI::ucIndicatorC, 0x02},
                          {&tagVMPOI::ucIndicatorB, 0x04}, {&tagVMPOI::ucIndicatorE, 0x08},
                          {&tagVMPOI::ucIndicatorD, 0x10}};
    for (const Case &c : cases) {
        tagVMPOI r = kernelRecord();
        r.*c.byte = 1;
        tagGPOI p{};
        ASSERT_EQ(POI_VMPOI2GPOI(&r, &p), 0);
        EXPECT_EQ(p.ucFlag, c.flag);
        tagVMPOI back{};
        ASSERT_EQ(POI_GPOI2VMPOI(&p, &back), 0);
        EXPECT_EQ(back.*c.byte, 1);
        EXPECT_EQ(back.ucIndicatorA + back.ucIndicatorB + back.ucIndicatorC + back.ucIndicatorD + back.ucIndicatorE, 1);
    }
    // Bits 5-7 of a public record never reach the kernel's bytes, and every
    // byte read back is 0 or 1.
    tagGPOI p{};
    p.ucFlag = 0xFF;
    tagVMPOI back{};
    ASSERT_EQ(POI_GPOI2VMPOI(&p, &back), 0);
    for (uint8_t b : {back.ucIndicatorA, back.ucIndicatorB, back.ucIndicatorC, back.ucIndicatorD, back.ucIndicatorE}) {
        EXPECT_EQ(b, 1);
    }
    tagGPOI again{};
    ASSERT_EQ(POI_VMPOI2GPOI(&back, &again), 0);
    EXPECT_EQ(again.ucFlag, 0x1F);
}

TEST(PoiConvert, TextsWithoutTheirEndAreCutInsideTheField)
{
    tagVMPOI r = kernelRecord();
    fill(r.szName, u'K', 64);  // all 64 units used, no end
    fill(r.szTel, u'1', 32);
    tagGPOI p;
    std::memset(&p, 0x5A, sizeof p);
    ASSERT_EQ(POI_VMPOI2GPOI(&r, &p), 0);
    EXPECT_EQ(p.szName[63], 0);
    EXPECT_EQ(std::memcmp(p.szName, r.szName, 63 * sizeof(GCHAR)), 0);
    EXPECT_EQ(p.szTel[31], 0);
    EXPECT_EQ(std::memcmp(p.szTel, r.szTel, 31 * sizeof(GCHAR)), 0);
}

TEST(PoiConvert, NullArgumentsAreRefused)
{
    tagVMPOI r = kernelRecord();
    tagGPOI p{};
    EXPECT_EQ(POI_VMPOI2GPOI(nullptr, &p), 1);
    EXPECT_EQ(POI_VMPOI2GPOI(&r, nullptr), 1);
    EXPECT_EQ(POI_GPOI2VMPOI(nullptr, &r), 1);
    EXPECT_EQ(POI_GPOI2VMPOI(&p, nullptr), 1);
}

}  // namespace
