/*
 * The distance a prompt speaks, chosen so that it is true when heard.
 *
 * A driver hears "in 300 metres" and expects the maneuver about 300 m ahead:
 * the distance left when the prompt starts may differ from the spoken one
 * by 15 % of it, and by 25 m at short range (spokenTolerance). A prompt of a
 * distance step speaks the step's distance while the car is that close to
 * it; elsewhere in the step's windows, and for every prompt that speaks the
 * car's own distance, the distance is rounded to the nearest multiple of the
 * unit the distance wording uses for it (10 m below 100 m, 50 m below 1 km,
 * 100 m above), which keeps it within the tolerance and leaves the wording's
 * own rounding nothing to raise.
 *
 * The prompt composers and the sound configuration's authoring checks
 * (tools/soundcfg) use these functions, so that what the checks accept is
 * what guidance speaks. C++ only (constexpr), like maneuvercodes.h.
 */
#ifndef NAVI_ENGINE_GUIDE_SPOKEN_DISTANCE_H
#define NAVI_ENGINE_GUIDE_SPOKEN_DISTANCE_H

#include <cstdint>

namespace navi::rsx {

inline constexpr int32_t kSpokenTolerancePercent = 15;
inline constexpr int32_t kSpokenToleranceMin = 25;  // metres

// How far (metres) the distance left may lie from a spoken distance when the
// prompt starts.
constexpr int32_t spokenTolerance(int32_t spoken)
{
    const int32_t share = spoken > 0 ? (spoken * kSpokenTolerancePercent + 99) / 100 : 0;
    return share > kSpokenToleranceMin ? share : kSpokenToleranceMin;
}

// Whether a car d metres before the place may be told "spoken" metres.
constexpr bool heardTrue(int32_t d, int32_t spoken)
{
    const int32_t off = d > spoken ? d - spoken : spoken - d;
    return off <= spokenTolerance(spoken);
}

// d rounded to the nearest multiple of its wording unit (halves up); at
// least 10 for a positive d, so that a distance is still spoken.
constexpr int32_t roundedDistance(int32_t d)
{
    if (d <= 0) return d;
    const int32_t unit = d < 95 ? 10 : (d < 975 ? 50 : 100);
    const int32_t r = (d + unit / 2) / unit * unit;
    return r > 0 ? r : 10;
}

// The distance a prompt speaks for a car d metres before the place: the
// step's distance (stepDistance above 0) when that is heard true, else d
// rounded.
constexpr int32_t spokenDistance(int32_t d, int32_t stepDistance)
{
    if (stepDistance > 0 && heardTrue(d, stepDistance)) return stepDistance;
    return roundedDistance(d);
}

static_assert(spokenTolerance(100) == 25 && spokenTolerance(300) == 45 && spokenTolerance(2000) == 300);
static_assert(spokenDistance(330, 300) == 300 && spokenDistance(360, 300) == 350);
static_assert(roundedDistance(7) == 10 && roundedDistance(94) == 90 && roundedDistance(96) == 100 &&
              roundedDistance(974) == 950 && roundedDistance(975) == 1000 && roundedDistance(1049) == 1000 &&
              roundedDistance(1050) == 1100);

}  // namespace navi::rsx

#endif
