// The POI record conversions: every field of the kernel record reaches the
// public record and back, the indicator bytes pack into ucFlag by the
// documented bit table, and texts are cut and ended within their fields.
#include <gtest/gtest.h>

#include <algorithm>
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

// A public record with texts of the given lengths (units, no end when they
// fill the field) and the other fields from the case.
struct RoundTrip {
    const char *what;
    size_t name, addr, tel;        // text lengths in units
    uint8_t flag;
    int32_t x, y, naviX, naviY;
    tagGOBJECTID id;
};

tagGPOI publicRecord(const RoundTrip &c)
{
    tagGPOI p;
    std::memset(&p, 0, sizeof p);
    p.stCoord = {c.x, c.y};
    p.lPriority = 7;
    p.lCategoryID = 80301;
    p.lDistance = 2500;
    p.lMatchCode = 19990;
    p.bHighlight = 0x0000F00F;
    p.lAdminCode = 370202;
    p.stObjectID = c.id;
    p.stNaviCoord = {c.naviX, c.naviY};
    fill(p.szName, u'N', c.name);
    fill(p.szAddr, u'a', c.addr);
    fill(p.szTel, u'0', c.tel);
    p.lIndex = 123456;
    p.ucFlag = c.flag;
    p.ucPassed = 1;
    return p;
}

// The same record as it must come back: texts of 64 (32) units or more cut
// to 63 (31), the flag's bits 5-7 cleared, the object id's own revision word,
// the priority and the bytes after the flag not carried.
tagGPOI expectedBack(const RoundTrip &c)
{
    tagGPOI e = publicRecord(c);
    fill(e.szName, u'N', std::min<size_t>(c.name, 63));
    fill(e.szAddr, u'a', std::min<size_t>(c.addr, 63));
    fill(e.szTel, u'0', std::min<size_t>(c.tel, 31));
    e.ucFlag = c.flag & 0x1F;
    e.stObjectID.unRev = 0;
    e.lPriority = 0;
    e.ucPassed = 0;
    return e;
}

TEST(PoiConvert, RecordsComeBackThroughBothConversions)
{
    const RoundTrip cases[] = {
        {"empty texts, no flags", 0, 0, 0, 0x00, 116397000, 39907000, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"short texts, all five flags", 5, 12, 8, 0x1F, 121473000, 31230000, 121473100, 31230100,
         {3, 1, 310, 0x12345678u, 0x9ABCDEF0u, 0}},
        {"texts at their limit", 63, 63, 31, 0x0A, 1, 1, 2, 2, {255, 255, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}},
        {"texts filling their fields", 64, 64, 32, 0x15, 135000000, 53000000, 134999999, 52999999,
         {9, 0, 441, 42u, 4242u, 0}},
        {"high flag bits and a revision", 40, 1, 31, 0xE6, -73985000, -40748000, -1, -2,
         {1, 2, 3, 4u, 5u, 0xDEADBEEFu}},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.what);
        // Public -> kernel -> public.
        const tagGPOI p = publicRecord(c);
        tagVMPOI k;
        std::memset(&k, 0x5A, sizeof k);
        ASSERT_EQ(POI_GPOI2VMPOI(&p, &k), 0);
        for (uint8_t b : {k.ucIndicatorA, k.ucIndicatorB, k.ucIndicatorC, k.ucIndicatorD, k.ucIndicatorE}) {
            EXPECT_LE(b, 1);
        }
        tagGPOI back;
        std::memset(&back, 0, sizeof back);
        ASSERT_EQ(POI_VMPOI2GPOI(&k, &back), 0);
        const tagGPOI want = expectedBack(c);
        EXPECT_EQ(std::memcmp(&back, &want, sizeof back), 0);
        EXPECT_EQ(back.ucFlag, c.flag & 0x1F);
        EXPECT_EQ(back.szName[std::min<size_t>(c.name, 63)], 0);

        // Kernel -> public -> kernel: the kernel record built above comes
        // back field for field (the fields the public form does not hold
        // are left as they were in the target).
        tagVMPOI again;
        std::memcpy(&again, &k, sizeof again);
        std::memset(again.szName, 0, sizeof again.szName);
        std::memset(again.szAddr, 0, sizeof again.szAddr);
        std::memset(again.szTel, 0, sizeof again.szTel);
        again.lMatchCode = 0;
        again.x = 0;
        ASSERT_EQ(POI_GPOI2VMPOI(&back, &again), 0);
        EXPECT_EQ(std::memcmp(&again, &k, sizeof again), 0);
    }
}

}  // namespace
