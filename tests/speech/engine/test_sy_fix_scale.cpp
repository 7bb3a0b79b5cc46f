// Fixed point and scaling: every value the engine's curves are specified with
// (speed, pitch, count, volume 559/1024, cosine ends and mirror, norms of 0
// and -1, shift saturation), and on a seeded 10^5 random sample agreement
// with references written here from the definitions: plain 64-bit integer
// arithmetic, or the continuous curve in double within the stated rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "speech/engine/data/sy_tables.h"
#include "speech/engine/frame/sy_fix.h"
#include "speech/engine/frame/sy_scale.h"

namespace {

// Both random tests run this many rounds. A round draws from the generator several times, so
// adding, removing or reordering a draw changes every later input of that test.
constexpr int kSamples = 100000;

// Takes 64-bit values so that a reference can compute the unclamped result of 32-bit operands
// first and saturate afterwards. Needs lo <= hi.
int64_t clampTo(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Uses one draw to pick the kind and another for the value: one time in eight each for 16-bit
// range, tiny and extreme values, otherwise the full range.
int32_t randomInt32(std::mt19937 &rng)
{
    // Mix full-range values with small ones and the ends.
    switch (rng() % 8) {
    case 0:
        return static_cast<int32_t>(rng() % 65536) - 32768;
    case 1:
        return static_cast<int32_t>(rng() % 64) - 32;
    case 2:
        // The ends matter because -INT32_MIN does not fit in 32 bits; a uniform draw would hardly
        // ever hit them.
        return (rng() % 2) ? INT32_MIN : INT32_MAX;
    default:
        return static_cast<int32_t>(rng());
    }
}

// ---- Tables ----

TEST(SyTables, CosineTableFollowsItsRule)
{
    // 32768 x cos(0) is 32768, one too many for 16 bits, so entry 0 is checked apart and the loop
    // starts at 1.
    EXPECT_EQ(syTab_Cos257[0], 32767);
    for (int i = 1; i <= 256; ++i)
        EXPECT_EQ(syTab_Cos257[i], std::lround(32768.0 * std::cos(M_PI * i / 256.0))) << i;
    EXPECT_EQ(syTab_Cos257[128], 0);
    EXPECT_EQ(syTab_Cos257[256], -32768);
}

// ---- Fixed point: the stated values ----

TEST(SyFix, StatedValues)
{
    // A full turn is 0x10000 angle units: 0x4000 is a quarter turn and 0x8000 a half.
    EXPECT_EQ(syFix_Cos(0), 32767);
    EXPECT_EQ(syFix_Cos(0x8000), -32768);
    EXPECT_EQ(syFix_Cos(0x4000), 0);
    EXPECT_EQ(syFix_Cos(0xC000), 0);
    EXPECT_EQ(syFix_Cos(0xFFFF), syFix_Cos(1));
    // The 256 table steps span 0x8000 units, 128 units each. The stride 97 is odd, so the angles
    // tested fall at every offset between two entries, not just on the entries.
    for (uint32_t a = 1; a < 0x8000; a += 97)
        EXPECT_EQ(syFix_Cos(static_cast<uint16_t>(0x10000 - a)), syFix_Cos(static_cast<uint16_t>(a))) << a;

    struct NormRow {
        int32_t v;
        int32_t n16, n32;
    };
    // The range is lopsided: -0x4000 can double to -0x8000 and has norm 1, while 0x4000 would
    // become 0x8000 and has norm 0. For nonzero values the 32-bit norm is 16 higher.
    const NormRow norms[] = {{0, 0, 0}, {-1, 15, 31}, {1, 14, 30}, {0x4000, 0, 16}, {0x3FFF, 1, 17},
                             {-0x4000, 1, 17}, {-0x4001, 0, 16}, {-32768, 0, 16}, {32767, 0, 16}};
    for (const NormRow &row : norms) {
        EXPECT_EQ(syFix_Norm16(static_cast<int16_t>(row.v)), row.n16) << row.v;
        EXPECT_EQ(syFix_Norm32(row.v), row.n32) << row.v;
    }
    EXPECT_EQ(syFix_Norm32(INT32_MIN), 0);
    EXPECT_EQ(syFix_Norm32(0x40000000), 0);

    // Counts above 14 / 30 saturate any nonzero value, keeping its sign.
    EXPECT_EQ(syFix_Shl16(1, 15), 32767);
    // -1 x 2^15 is exactly -32768, so here the saturated and the exact result coincide; for +1 the
    // product 32768 is already one too large.
    EXPECT_EQ(syFix_Shl16(-1, 15), -32768);
    EXPECT_EQ(syFix_Shl16(1, 14), 16384);
    EXPECT_EQ(syFix_Shl16(-1, 14), -16384);
    EXPECT_EQ(syFix_Shl16(0, 40), 0);
    EXPECT_EQ(syFix_Shl32(1, 31), INT32_MAX);
    EXPECT_EQ(syFix_Shl32(-1, 31), INT32_MIN);
    EXPECT_EQ(syFix_Shl32(1, 30), 0x40000000);
    EXPECT_EQ(syFix_Shl32(0, 31), 0);
    EXPECT_EQ(syFix_Shl32(3, 30), INT32_MAX);
    EXPECT_EQ(syFix_Shl16(-8, -2), -2) << "a negative count shifts right";

    EXPECT_EQ(syFix_Neg32(INT32_MIN), INT32_MAX);
    EXPECT_EQ(syFix_Abs32(INT32_MIN), INT32_MAX);
    EXPECT_EQ(syFix_Abs32(-5), 5);
    EXPECT_EQ(syFix_Sat16(40000), 32767);
    EXPECT_EQ(syFix_Sat16(-40000), -32768);
    int overflow = 0;
    // An in-range value leaves the flag at 0; the next call, one below the range, sets it to 1.
    // The two TestOverflow calls further down depend on that state.
    EXPECT_EQ(syFix_Sat16Flag(100, &overflow), 100);
    EXPECT_EQ(overflow, 0);
    EXPECT_EQ(syFix_Sat16Flag(-32769, &overflow), -32768);
    EXPECT_EQ(overflow, 1);
    // With the flag set, the result is INT32_MAX whatever the value, and the flag is cleared. That
    // is why the same call repeated returns 5; the order of these lines matters.
    EXPECT_EQ(syFix_TestOverflow(5, &overflow), INT32_MAX);
    EXPECT_EQ(overflow, 0);
    EXPECT_EQ(syFix_TestOverflow(5, &overflow), 5);
    EXPECT_EQ(syFix_To16(0x12348765), static_cast<int16_t>(0x8765));
    EXPECT_EQ(syFix_Mul(0x10000, 0x10000), 0) << "a plain product wraps";
    EXPECT_EQ(syFix_Div32(1, 2), 0x40000000);
    // A quotient of 1 would be 2^31 in Q31, which does not fit, so it saturates to INT32_MAX.
    EXPECT_EQ(syFix_Div32(5, 5), INT32_MAX);
    EXPECT_EQ(syFix_Div32(0, 5), 0);
}

// ---- Fixed point: random inputs against 64-bit references ----

TEST(SyFix, RandomInputsMatchSixtyFourBitReferences)
{
    std::mt19937 rng(2024);
    int worstCos = 0;
    int64_t worstDiv = 0;
    for (int i = 0; i < kSamples; ++i) {
        const int32_t a = randomInt32(rng);
        const int32_t b = randomInt32(rng);
        const int16_t s = static_cast<int16_t>(rng());
        // Widened before any arithmetic: sums and negations of 32-bit values, and even their full
        // product (at most 2^62), fit in 64 bits.
        const int64_t wa = a, wb = b;
        ASSERT_EQ(syFix_Sat16(a), clampTo(wa, -32768, 32767)) << a;
        ASSERT_EQ(syFix_Add32(a, b), clampTo(wa + wb, INT32_MIN, INT32_MAX)) << a << " " << b;
        ASSERT_EQ(syFix_Sub32(a, b), clampTo(wa - wb, INT32_MIN, INT32_MAX)) << a << " " << b;
        ASSERT_EQ(syFix_Neg32(a), clampTo(-wa, INT32_MIN, INT32_MAX));
        ASSERT_EQ(syFix_Abs32(a), clampTo(wa < 0 ? -wa : wa, INT32_MIN, INT32_MAX));
        // The shift rounds toward minus infinity. Only INT32_MIN x -32768 needs the clamp: 2^46 >>
        // 15 is 2^31.
        ASSERT_EQ(syFix_Mul32x16(a, s), clampTo((wa * s) >> 15, INT32_MIN, INT32_MAX)) << a << " " << s;
        ASSERT_EQ(syFix_Mul(a, b), static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wa * wb))));

        const int32_t count = static_cast<int32_t>(rng() % 34);
        // Multiplies by a power of two instead of shifting s, which may be negative. With counts
        // up to 33 the product stays within 2^48.
        const int64_t shifted16 = static_cast<int64_t>(s) * (int64_t{1} << count);
        ASSERT_EQ(syFix_Shl16(s, count),
                  s == 0 ? 0 : (count > 14 ? (s > 0 ? 32767 : -32768) : clampTo(shifted16, -32768, 32767)))
            << s << " << " << count;
        if (count <= 30) {
            ASSERT_EQ(syFix_Shl32(a, count), clampTo(wa * (int64_t{1} << count), INT32_MIN, INT32_MAX));
        }

        // Norm: the largest shift that does not overflow (0 for 0).
        int32_t n16 = 0;
        // The factor 2 << n16 tries the next shift, n16 + 1, so the loop ends on the last one that
        // fits. For s = 3, 3 x 2^13 = 24576 fits and 3 x 2^14 = 49152 does not, giving 13.
        while (s != 0 && n16 < 15 && static_cast<int64_t>(s) * (int64_t{2} << n16) >= -32768 &&
               static_cast<int64_t>(s) * (int64_t{2} << n16) <= 32767)
            ++n16;
        ASSERT_EQ(syFix_Norm16(s), n16) << s;
        int32_t n32 = 0;
        while (a != 0 && n32 < 31 && wa * (int64_t{2} << n32) >= INT32_MIN && wa * (int64_t{2} << n32) <= INT32_MAX)
            ++n32;
        ASSERT_EQ(syFix_Norm32(a), n32) << a;

        // Cosine against the continuous one (clamped to 32767): table
        // rounding 0.5 plus interpolation error (pi/256)^2 / 8 x 32768 = 0.6.
        const uint16_t angle = static_cast<uint16_t>(rng());
        const double exact = std::min(32767.0, 32768.0 * std::cos(M_PI * angle / 32768.0));
        // Kept in hundredths of a unit so that the worst error can be an integer; the limit of 200
        // below therefore means 2.00 units.
        const int cosErr = static_cast<int>(std::lround(std::fabs(syFix_Cos(angle) - exact) * 100));
        worstCos = std::max(worstCos, cosErr);

        // Fractional division: within 2 ulp of the exact Q31 quotient.
        const int32_t den = 1 + static_cast<int32_t>(rng() % INT32_MAX);
        // Scales a 32-bit draw by den / 2^32, which gives 0 to den - 1. The quotient thus stays
        // below 1, and num << 31 cannot overflow 64 bits.
        const int32_t num = static_cast<int32_t>(static_cast<uint64_t>(rng()) * den >> 32);
        const int64_t q = (static_cast<int64_t>(num) << 31) / den;
        const int64_t err = std::llabs(syFix_Div32(num, den) - clampTo(q, 0, INT32_MAX));
        worstDiv = std::max(worstDiv, err);
    }
    EXPECT_LE(worstCos, 200) << "cosine error x 100";
    EXPECT_LE(worstDiv, 2);
}

// ---- Scaling: the stated values ----

TEST(SyScale, StatedValues)
{
    // Worked from durationCurve: at 8192, x = 0.25 and the factor is 1 - (0.75 - 0.0625) / 4 =
    // 0.828125, so 1024 becomes 848.
    const int32_t speed[][2] = {{-32768, 2048}, {-16384, 1472}, {-8192, 1232}, {0, 1024},
                                {8192, 848},    {16384, 704},   {32767, 512}};
    for (const auto &row : speed)
        EXPECT_EQ(syScale_Speed(1024, row[0]), row[1]) << row[0];
    // At 8192 the curve gives 56 + 14336^2 / 2^21 = 56 + 98 = 154. At 32767 the square term is
    // just under 200 and is floored, hence 255 and not 256.
    const int32_t pitch[][2] = {{-32768, 64}, {-8192, 106}, {0, 128}, {8192, 154}, {32767, 255}};
    for (const auto &row : pitch)
        EXPECT_EQ(syScale_Pitch(row[0]), row[1]) << row[0];
    const int32_t inverse[][2] = {{-32768, 256}, {0, 128}, {32767, 64}};
    for (const auto &row : inverse)
        EXPECT_EQ(syScale_PitchInverse(row[0]), row[1]) << row[0];
    const int32_t count[][2] = {{-32768, 32000}, {0, 16000}, {16384, 11000}, {32767, 8000}};
    for (const auto &row : count)
        EXPECT_EQ(syScale_Count(16000, row[0]), row[1]) << row[0];

    // Volume 0 at reference 30000 scales by 559/1024; 32767 at 32767 and a
    // gain of exactly 1024 change nothing.
    std::vector<int16_t> samples{1024, -1024, 32767, -32768, 0, 7};
    // The gain is truncated twice: 32768 x 1024 / 30000 = 1118, then half of that is 559. Sample 7
    // becomes 3913 >> 10 = 3.
    syScale_Volume(samples.data(), 6, 30000, 0);
    EXPECT_EQ(samples, (std::vector<int16_t>{559, -559, (32767 * 559) >> 10, (-32768 * 559) >> 10, 0, 3}));
    samples = {1024, -5, 32767};
    syScale_Volume(samples.data(), 3, 32767, 32767);
    EXPECT_EQ(samples, (std::vector<int16_t>{1024, -5, 32767}));
    syScale_Volume(samples.data(), 3, 16384, 0);  // g = (32768 x 1024 / 16384) / 2 = 1024
    EXPECT_EQ(samples, (std::vector<int16_t>{1024, -5, 32767}));
    samples = {2000, -2000, 100};
    syScale_Volume(samples.data(), 3, 1, 32767);  // g limited to 32767
    EXPECT_EQ(samples, (std::vector<int16_t>{32767, -32768, (100 * 32767) >> 10}));

    // Gain shift 10: 40 -> 32767.
    samples = {40, -40, 1, 0};
    syScale_Shift(samples.data(), 4, 10);
    EXPECT_EQ(samples, (std::vector<int16_t>{32767, -32768, 1024, 0}));

    EXPECT_EQ(syScale_Ratio(1234, 32767, 32767), 1234);
    // Volume 0 halves the ratio: 32768000 / 30000 = 1092 after truncation, then 546.
    EXPECT_EQ(syScale_Ratio(1000, 30000, 0), 1000 * 32768 / 30000 / 2);
    EXPECT_EQ(syScale_Ratio(30000, 100, 32767), 32767);
    EXPECT_EQ(syScale_Same16(-7), -7);
    EXPECT_EQ(syScale_Same32(123456789), 123456789);
}

// ---- Scaling: random inputs ----

// The duration curve the speed routines compute in integers: with
// x = v / 32768, a factor of a x (1 - (3x - x^2) / 4) (2 at x = -1, 1 at 0,
// 1/2 at 1).
double durationCurve(double a, int32_t v)
{
    const double x = v / 32768.0;
    return a * (1.0 - (3.0 * x - x * x) / 4.0);
}

TEST(SyScale, RandomInputsFollowTheirCurves)
{
    std::mt19937 rng(99);
    double worstSpeed = 0, worstCount = 0;
    for (int i = 0; i < kSamples; ++i) {
        const int32_t v = static_cast<int32_t>(rng() % 65536) - 32768;
        const int32_t a = static_cast<int32_t>(rng() % 16384);
        worstSpeed = std::max(worstSpeed, std::fabs(syScale_Speed(a, v) - durationCurve(a, v)));
        // Counts scale along the same curve, each 16384 of them within ~1.5.
        const int32_t n = static_cast<int32_t>(rng() % (1u << 22));
        // The error is divided by 1 + n / 16384 so that one limit serves all sizes: a count of
        // 16384 may be off by 4, a small one by about 2.
        worstCount = std::max(worstCount, std::fabs(syScale_Count(n, v) - durationCurve(n, v)) / (1.0 + n / 16384.0));
        ASSERT_EQ(syScale_Count(n, 0), n);

        // Pitch: 56 + (v / 4 +- 12288)^2 / 2^21, floored.
        const int64_t up = (v >> 2) + 12288, down = (v >> 2) - 12288;
        ASSERT_EQ(syScale_Pitch(v), 56 + (up * up >> 21)) << v;
        ASSERT_EQ(syScale_PitchInverse(v), 56 + (down * down >> 21)) << v;

        // Volume against its definition in 64-bit integers.
        const int32_t r = 1 + static_cast<int32_t>(rng() % 32767);
        const int32_t vol = static_cast<int32_t>(rng() % 65536) - 32768;
        int16_t sample = static_cast<int16_t>(rng());
        const int16_t before = sample;
        syScale_Volume(&sample, 1, r, vol);
        const int64_t g = std::min<int64_t>((static_cast<int64_t>(vol) + 32768) * 1024 / r / 2, 32767);
        const int64_t expected =
            (r == 32767 && vol == 32767) || g == 1024 ? before : clampTo((static_cast<int64_t>(before) * g) >> 10, -32768, 32767);
        ASSERT_EQ(sample, expected) << before << " r " << r << " v " << vol;

        const int32_t shift = static_cast<int32_t>(rng() % 11);
        // Starts from before, because sample was already overwritten by the volume step.
        int16_t shifted = before;
        syScale_Shift(&shifted, 1, shift);
        ASSERT_EQ(shifted, clampTo(static_cast<int64_t>(before) * (1 << shift), -32768, 32767));
    }
    EXPECT_LE(worstSpeed, 2.0);
    EXPECT_LE(worstCount, 2.0);
}

}  // namespace
