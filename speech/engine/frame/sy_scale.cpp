/* Scaling routines (sy_scale.h). The parameter curves are computed in 32-bit
 * arithmetic with wrap-around (unsigned here, so that wrapping is defined),
 * >> arithmetic on signed values and >>> logical on unsigned ones. */
#include "speech/engine/frame/sy_scale.h"

namespace {

// Arithmetic right shift of a 32-bit pattern.
uint32_t sar(uint32_t x, unsigned n)
{
    return static_cast<uint32_t>(static_cast<int32_t>(x) >> n);
}

int16_t clamp16(int64_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// 56 + (x * x) >>> 21 for the 16-bit value x: the pitch curve.
int32_t pitchCurve(uint32_t x16)
{
    const int32_t x = static_cast<int16_t>(static_cast<uint16_t>(x16));
    return 56 + static_cast<int32_t>(static_cast<uint32_t>(x * x) >> 21);
}

}  // namespace

extern "C" {

void syScale_Volume(int16_t *samples, uint32_t count, int32_t r, int32_t v)
{
    if ((r == 32767 && v == 32767) || r <= 0)
        return;
    int64_t g = (static_cast<int64_t>(v) + 32768) * 1024 / r / 2;
    g = g > 32767 ? 32767 : (g < 0 ? 0 : g);
    if (g == 1024)
        return;
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = clamp16((static_cast<int64_t>(samples[i]) * g) >> 10);
}

int32_t syScale_Speed(int32_t a, int32_t v)
{
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t uv = static_cast<uint32_t>(v);
    const uint32_t t = (3u * ua + sar((0u - ua) * uv, 15)) >> 1;
    return static_cast<int32_t>((ua + (((0u - (uv >> 1)) * t) >> 15)) & 0xFFFFu);
}

int32_t syScale_Pitch(int32_t v)
{
    return pitchCurve(sar(static_cast<uint32_t>(v), 2) + 0x3000u);
}

int32_t syScale_PitchInverse(int32_t v)
{
    return pitchCurve(sar(static_cast<uint32_t>(v), 2) - 0x3000u);
}

int32_t syScale_Count(int32_t n, int32_t v)
{
    const uint32_t un = static_cast<uint32_t>(n);
    const uint32_t uv = static_cast<uint32_t>(v);
    const uint32_t halfDown = 0u - sar(uv, 1);  // -(v >> 1)
    // Whole multiples of 16384 scale by a 16384-based factor.
    const uint32_t s = (0xC000u + sar(0u - (uv << 14), 15)) >> 1;
    const uint32_t factor = (16384u + ((s * halfDown) >> 15)) & 0xFFFFu;
    const uint32_t high = (un >> 14) * factor;
    // The rest scales through the duration curve of base m.
    const uint32_t m = un & 0x3FFFu;
    const uint32_t low = (m + ((((3u * m + sar((0u - m) * uv, 15)) >> 1) * halfDown) >> 15)) & 0xFFFFu;
    return static_cast<int32_t>(high + low);
}

void syScale_Shift(int16_t *samples, uint32_t count, int32_t shift)
{
    if (shift <= 0)
        return;
    const unsigned n = shift > 16 ? 16u : static_cast<unsigned>(shift);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = clamp16(static_cast<int64_t>(samples[i]) * (int64_t{1} << n));
}

int32_t syScale_Ratio(int32_t x, int32_t r, int32_t v)
{
    if ((r == 32767 && v == 32767) || r == 0)
        return x;
    return clamp16(static_cast<int64_t>(x) * (static_cast<int64_t>(v) + 0x8000) / r / 2);
}

int16_t syScale_Same16(int16_t v)
{
    return v;
}

int32_t syScale_Same32(int32_t v)
{
    return v;
}

}  // extern "C"
