/*
 * Tests of the numeric helpers: the trigonometry tables (values bit-exact:
 * rounded to 8 decimals with pi taken as 3.1415926), the table arc tangents,
 * text and number conversion, the clock and the configuration checksum.
 */
#include "Engine/frame/base/gnumeric.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

#include "Engine/frame/base/gtext.h"
#include "platform/runloop/runloop.h"

namespace {

constexpr double kPi = 3.1415926;

/* An angle in tenths of a degree as the table functions return it. */
double TableRadians(int tenths)
{
    return tenths / 10.0 * kPi / 180.0;
}

std::u16string Text(const GCHAR *s)
{
    std::u16string out;
    while (*s) {
        out += static_cast<char16_t>(*s++);
    }
    return out;
}

struct TrigCase {
    double degrees;
    double expected;
};

TEST(TableTrig, SineFollowsTheRoundedTable)
{
    const TrigCase cases[] = {
        {30, 0.49999999},    {-30, -0.49999999},  {210, -0.49999999}, {150, 0.50000004}, /* pi's cut makes the half turn asymmetric */
        {360.04, 0},         {719.96, 0},         {0, 0},             {90, 1},
        {0.1, 0.00174533},   {0.05, 0.00174533},  {0.049, 0},         {-0.05, -0.00174533},
        {179.9, 0.00174538}, {359.9, -0.00174538}, {45, 0.70710677},  {-405, -0.70710677},
    };
    for (const TrigCase &c : cases) {
        EXPECT_EQ(Gsinx(c.degrees), c.expected) << "Gsinx(" << c.degrees << ")";
    }
}

TEST(TableTrig, CosineFollowsTheRoundedTable)
{
    const TrigCase cases[] = {
        {0, 1},           {180, -1},          {-180, -1},         {360, 1},
        {60, 0.50000002}, {-60, 0.50000002},  {300, 0.49999997},  {240, -0.50000002},
        {90, 0.00000003}, {270, -0.00000003}, {45, 0.70710679},   {30, 0.86602541},
        {0.1, 0.99999848}, {179.9, -0.99999848},
    };
    for (const TrigCase &c : cases) {
        EXPECT_EQ(Gcosx(c.degrees), c.expected) << "Gcosx(" << c.degrees << ")";
    }
}

TEST(TableTrig, SineAndCosineStayWithinTheirRoundingOfTheMathsLibrary)
{
    /* Every table step over two turns in both directions: the table value is
     * the true one rounded to 8 decimals (5e-9), plus the error of pi cut at
     * 3.1415926, at most 5.4e-8 near the end of each half turn. */
    for (int tenths = -7200; tenths <= 7200; ++tenths) {
        const double degrees = tenths / 10.0;
        const double radians = degrees * std::numbers::pi / 180.0;
        ASSERT_NEAR(Gsinx(degrees), std::sin(radians), 6e-8) << degrees;
        ASSERT_NEAR(Gcosx(degrees), std::cos(radians), 6e-8) << degrees;
    }
}

TEST(TableTrig, ArcTangentOfARatio)
{
    EXPECT_EQ(Gatanx(0), 0.0);
    EXPECT_DOUBLE_EQ(Gatanx(1), TableRadians(450)); /* the table holds exactly 1,000,000 at 45 degrees */
    EXPECT_DOUBLE_EQ(Gatanx(-1), -TableRadians(450));
    EXPECT_DOUBLE_EQ(Gatanx(1000), kPi / 2);
    EXPECT_DOUBLE_EQ(Gatanx(-1000), -kPi / 2);
    /* The last table entry, 572,948,427, is tan(89.9 degrees). */
    EXPECT_DOUBLE_EQ(Gatanx(572.948427), TableRadians(899));
    EXPECT_DOUBLE_EQ(Gatanx(573), TableRadians(900));
}

/* Ratios between table entries land where the table search has always put
 * them, which is not always the nearest step (0.5 gives 26.5 degrees, atan
 * 26.57; 57.29 gives 89.0, atan 89.00001). */
TEST(TableTrig, ArcTangentSearchLandsOnTheSameStepAsEver)
{
    struct Case {
        double t;
        int tenths;
    };
    const Case cases[] = {
        {0.0001, 1}, {0.5, 265}, {0.57735, 300}, {1.5, 564}, {2, 634},
        {10, 843},   {57.29, 890}, {100, 894},   {572.9, 898},
        {0.99999951, 450}, /* rounds to 1,000,000 millionths, the entry of 45 degrees */
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(Gatanx(c.t), TableRadians(c.tenths)) << "Gatanx(" << c.t << ")";
    }
}

TEST(TableTrig, ArcTangentIsWithinATenthOfADegree)
{
    const double tenth = TableRadians(1);
    for (int i = 0; i <= 20000; ++i) {
        const double t = i / 1000.0;
        ASSERT_NEAR(Gatanx(t), std::atan(t), tenth * 1.01) << "t = " << t;
    }
    for (double t : {50.0, 100.0, 250.0, 400.0, 572.0}) {
        EXPECT_NEAR(Gatanx(t), std::atan(t), tenth * 1.01) << "t = " << t;
    }
}

TEST(TableTrig, FullCircleArcTangent)
{
    struct Case {
        double y;
        double x;
        double expected;
    };
    const Case cases[] = {
        {1, 1, TableRadians(450)},
        {1, -1, kPi - TableRadians(450)},
        {-1, -1, TableRadians(450) - kPi},
        {-1, 1, -TableRadians(450)},
        {0, 0, 0},
        {1, 0, kPi / 2},
        {-1, 0, -kPi / 2},
        {2000, 1, kPi / 2},
        {-2000, -1, kPi / 2 - kPi},
        /* Due west is pi (the negative x axis), not 0. */
        {0, -1, kPi},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(Gatan2x(c.y, c.x), c.expected) << "Gatan2x(" << c.y << ", " << c.x << ")";
    }
}

TEST(MathsWrappers, KeepArgumentOrderAndClearTheSignBit)
{
    EXPECT_DOUBLE_EQ(Gatan2(1, 0), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(Gpow(2, 10), 1024);
    EXPECT_FALSE(std::signbit(Gfabs(-0.0)));
    EXPECT_EQ(Gfabs(-2.5), 2.5);
}

TEST(TextToNumber, GatoiASkipsWhiteSpaceAndStopsAtTheFirstNonDigit)
{
    struct Case {
        const char *text;
        int32_t expected;
    };
    const Case cases[] = {
        {"  -12x", -12},     {"\t\n\v\f\r+7", 7},  {"42", 42},  {"", 0},  {"x1", 0},
        {"- 5", 0},          {"007", 7},           {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GatoiA(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(GatoiA(nullptr), 0);
    EXPECT_EQ(Gatoi(GSTR(u"  -12x")), -12);
    EXPECT_EQ(Gatoi(nullptr), 0);
}

TEST(TextToNumber, Gatoi64ReadsSixtyFourBitsWithoutSkippingWhiteSpace)
{
    EXPECT_EQ(Gatoi64("-9000000000"), -9000000000LL);
    EXPECT_EQ(Gatoi64("+9223372036854775807"), INT64_MAX);
    EXPECT_EQ(Gatoi64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(Gatoi64(" 5"), 0);
    EXPECT_EQ(Gatoi64(nullptr), 0);
}

TEST(TextToNumber, GatofAWeightsFractionDigitsInSinglePrecision)
{
    struct Case {
        const char *text;
        double expected;
    };
    const Case cases[] = {
        {"3.", 3.0},
        {"-0.5", -0.5},
        {"0.1", 0.10000000149011612},   /* 0.1f, not 0.1 */
        {"0.01", 0.010000000707805157}, /* 0.1f * 0.1f in float */
        {"2.25", 2.2500000074505806},
        {".5", 0.5},
        {"+2.5", 2.5},
        {"12.5e3", 12.5},
        {"1.x", 1.0},
        {" 1", 0.0},
        {"-", 0.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GatofA(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(GatofA(nullptr), 0.0);
    EXPECT_EQ(Gatof(GSTR(u"-0.5")), -0.5);
}

TEST(NumberToText, GitoaWritesDecimalText)
{
    struct Case {
        int32_t value;
        std::u16string expected;
    };
    const Case cases[] = {
        {0, u"0"}, {-305, u"-305"}, {7, u"7"}, {INT32_MAX, u"2147483647"}, {INT32_MIN, u"-2147483648"},
    };
    for (const Case &c : cases) {
        GCHAR buf[16];
        std::fill(std::begin(buf), std::end(buf), GCHAR{0xAAAA});
        EXPECT_EQ(Gitoa(c.value, buf), buf);
        EXPECT_EQ(Text(buf), c.expected);
        EXPECT_EQ(buf[c.expected.size() + 1], 0xAAAA) << "wrote past the terminator";
    }
    EXPECT_EQ(Gitoa(5, nullptr), nullptr);
}

TEST(Clock, TheThreeClocksAgree)
{
    const int64_t before = Gtime();
    const uint64_t us = GTickCountUS();
    const uint32_t ms = GTickCount();
    const uint64_t usAfter = GTickCountUS();
    const int64_t after = Gtime();
    EXPECT_GE(static_cast<int64_t>(us / 1000000u), before);
    EXPECT_LE(static_cast<int64_t>(us / 1000000u), after);
    /* The 32-bit count is the low half of the millisecond count; compared by
     * differences so that a wrap between the readings does not matter. */
    const auto msBefore = static_cast<uint32_t>(us / 1000u);
    const auto msAfter = static_cast<uint32_t>(usAfter / 1000u);
    EXPECT_LE(static_cast<uint32_t>(ms - msBefore), static_cast<uint32_t>(msAfter - msBefore));
}

TEST(Clock, LocalTimeFillsTheRecord)
{
    tagGDATETIME now;
    std::memset(&now, 0xFF, sizeof now);
    EXPECT_EQ(Glocaltime(&now), 0);
    const time_t t = std::time(nullptr);
    struct tm local;
    localtime_r(&t, &local);
    EXPECT_EQ(now.date.year, local.tm_year + 1900);
    EXPECT_GE(now.date.month, 1);
    EXPECT_LE(now.date.month, 12);
    EXPECT_GE(now.date.day, 1);
    EXPECT_LE(now.date.day, 31);
    EXPECT_LT(now.time.hour, 24);
    EXPECT_LT(now.time.minute, 60);
    EXPECT_LE(now.time.second, 60);
    EXPECT_EQ(now.time.reserved, 0);
}

/* On a virtual clock the tick and the local time move only with the clock,
 * so that timer-driven code (the demo drive, the NMEA times) sees its timers'
 * time and not the wall clock's. */
TEST(Clock, TickAndLocalTimeFollowTheVirtualClock)
{
    using navi::platform::RunLoop;
    /* 2024-03-01 07:30:00.250 UTC */
    const int64_t startMs = 1709278200250;
    RunLoop::main().reset(RunLoop::ClockMode::Virtual, startMs);
    const uint32_t before = GTickCount();
    EXPECT_EQ(before, static_cast<uint32_t>(startMs));
    RunLoop::main().advance(1500);
    EXPECT_EQ(static_cast<uint32_t>(GTickCount() - before), 1500u);

    tagGDATETIME now;
    std::memset(&now, 0xFF, sizeof now);
    EXPECT_EQ(Glocaltime(&now), 0);
    const time_t t = static_cast<time_t>((startMs + 1500) / 1000);
    struct tm local;
    localtime_r(&t, &local);
    EXPECT_EQ(now.date.year, local.tm_year + 1900);
    EXPECT_EQ(now.date.month, local.tm_mon + 1);
    EXPECT_EQ(now.date.day, local.tm_mday);
    EXPECT_EQ(now.time.hour, local.tm_hour);
    EXPECT_EQ(now.time.minute, 30);
    EXPECT_EQ(now.time.second, 1);
    RunLoop::main().reset(RunLoop::ClockMode::Real);
}

/* The checksum covers the words that start below size / 4 only; bytes past
 * them must not matter, and the words are read little-endian. */
TEST(CheckSum, XorsTheLittleEndianWordsBelowAQuarterOfTheSize)
{
    struct Case {
        uint32_t size;
        uint32_t expected;
    };
    /* Byte i holds i + 1: the word at offset k reads (k+4)(k+3)(k+2)(k+1). */
    const Case cases[] = {
        {3, 0},
        {4, 0x04030201},
        {7, 0x04030201},
        {15, 0x04030201},
        {16, 0x04030201},                           /* m = 4: offset 4 is not below it */
        {20, 0x04030201 ^ 0x08070605},              /* m = 5 */
        {100, 0x04030201 ^ 0x08070605 ^ 0x0C0B0A09 ^ 0x100F0E0D ^ 0x14131211 ^ 0x18171615 ^ 0x1C1B1A19},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> buf(c.size);
        for (uint32_t i = 0; i < c.size; ++i) {
            buf[i] = static_cast<uint8_t>(i + 1);
        }
        EXPECT_EQ(GGetCheckSum(buf.data(), c.size), c.expected) << "size " << c.size;
    }
    EXPECT_EQ(GGetCheckSum(nullptr, 100), 0u);
}

TEST(CheckSum, OnlyTheCoveredBytesMatter)
{
    std::vector<uint8_t> buf(100, 0x5A);
    const uint32_t base = GGetCheckSum(buf.data(), 100);
    for (size_t i = 0; i < buf.size(); ++i) {
        std::vector<uint8_t> changed = buf;
        changed[i] ^= 0x01;
        if (i < 28) {
            EXPECT_NE(GGetCheckSum(changed.data(), 100), base) << "byte " << i;
        } else {
            EXPECT_EQ(GGetCheckSum(changed.data(), 100), base) << "byte " << i;
        }
    }
}

}  // namespace
