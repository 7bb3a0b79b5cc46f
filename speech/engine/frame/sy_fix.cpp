/* Fixed-point helpers (sy_fix.h). Wider intermediate values (64-bit) instead
 * of overflow tests; wrapping products in unsigned arithmetic. */
#include "speech/engine/frame/sy_fix.h"

#include "speech/engine/data/sy_tables.h"

namespace {

int32_t sat32(int64_t v)
{
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

}  // namespace

extern "C" {

int16_t syFix_Sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

int16_t syFix_Sat16Flag(int32_t v, int *overflow)
{
    if (v > 32767 || v < -32768)
        *overflow = 1;
    return syFix_Sat16(v);
}

int32_t syFix_Add32(int32_t a, int32_t b)
{
    return sat32(static_cast<int64_t>(a) + b);
}

int32_t syFix_Sub32(int32_t a, int32_t b)
{
    return sat32(static_cast<int64_t>(a) - b);
}

int16_t syFix_Shl16(int16_t v, int32_t count)
{
    if (v == 0)
        return 0;
    if (count < 0)  // a negative count shifts right
        return static_cast<int16_t>(v >> (count < -15 ? 15 : -count));
    if (count > 14)
        return v > 0 ? 32767 : -32768;
    return syFix_Sat16(static_cast<int32_t>(v) * (1 << count));
}

int32_t syFix_Shl32(int32_t v, int32_t count)
{
    if (v == 0)
        return 0;
    if (count < 0)  // a negative count shifts right
        return v >> (count < -31 ? 31 : -count);
    if (count > 30)
        return v > 0 ? INT32_MAX : INT32_MIN;
    return sat32(static_cast<int64_t>(v) * (int64_t{1} << count));
}

int32_t syFix_Norm16(int16_t v)
{
    if (v == 0)
        return 0;
    if (v == -1)
        return 15;
    int32_t x = v < 0 ? ~static_cast<int32_t>(v) : v;
    int32_t n = 0;
    while (x < 0x4000) {
        x <<= 1;
        ++n;
    }
    return n;
}

int32_t syFix_Norm32(int32_t v)
{
    if (v == 0)
        return 0;
    if (v == -1)
        return 31;
    uint32_t x = static_cast<uint32_t>(v < 0 ? ~v : v);
    int32_t n = 0;
    while (x < 0x40000000u) {
        x <<= 1;
        ++n;
    }
    return n;
}

int32_t syFix_Div32(int32_t num, int32_t den)
{
    // num / den as a Q31 fraction, for 0 <= num <= den.
    if (num <= 0 || den <= 0)
        return 0;
    if (num >= den)
        return INT32_MAX;
    // Normalise the divisor to D in [0.5, 1) (Q31), the dividend with it.
    const int32_t k = syFix_Norm32(den);
    const int64_t d = static_cast<int64_t>(den) << k;
    const int64_t n = static_cast<int64_t>(num) << k;
    // Newton iteration for y = 1 / D in Q30 from y0 = 48/17 - 32/17 D:
    // y <- y (2 - D y); each step doubles the correct bits (4, 8, 16, 32).
    int64_t y = (static_cast<int64_t>(48) << 30) / 17 - ((static_cast<int64_t>(32) << 30) / 17 * d >> 31);
    for (int i = 0; i < 4; ++i) {
        const int64_t dy = d * y >> 31;                     // D y in Q30
        y = y * ((static_cast<int64_t>(2) << 30) - dy) >> 30;
    }
    // q = n / d in Q31 from the reciprocal, then corrected against the
    // remainder to the exact floor.
    int64_t q = n * y >> 30;
    const int64_t target = n << 31;
    while (q > 0 && q * d > target)
        --q;
    while ((q + 1) * d <= target)
        ++q;
    return sat32(q);
}

int16_t syFix_Cos(uint16_t angle)
{
    const uint32_t a = angle > 0x8000u ? 0x10000u - angle : angle;
    const uint32_t i = a >> 7;
    const int32_t frac = static_cast<int32_t>(a & 127u);
    const int32_t t0 = syTab_Cos257[i];
    if (i >= 256)
        return static_cast<int16_t>(t0);
    const int32_t t1 = syTab_Cos257[i + 1];
    return static_cast<int16_t>(t0 + (((t1 - t0) * frac) >> 7));
}

int32_t syFix_Mul32x16(int32_t a, int16_t b)
{
    return sat32((static_cast<int64_t>(a) * b) >> 15);
}

int32_t syFix_Neg32(int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : -v;
}

int32_t syFix_Abs32(int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v);
}

int32_t syFix_Mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int16_t syFix_To16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}

int32_t syFix_TestOverflow(int32_t v, int *overflow)
{
    if (*overflow != 0) {
        *overflow = 0;
        return INT32_MAX;
    }
    return v;
}

}  // extern "C"
