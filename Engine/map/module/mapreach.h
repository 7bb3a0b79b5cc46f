/*
 * Lower bounds of the metres between a map point and a box, for the road
 * queries and road binding (mapinfo.cpp, mapbind.cpp): a road or segment
 * whose box lies farther than the best distance found so far is passed over
 * without measuring it in metres. C++ only.
 *
 * The distances they bound are rhumb-line metres (pub_CalcP2PDistance,
 * truncated): north-south 0.11119 m per millionth of a degree, east-west that
 * times a factor at least the cosine of the farther latitude. The bound takes
 * 0.1111 m, the cosine at one degree beyond the query's latitude, 98 % of the
 * flat distance and one metre off for the truncation; boxes a degree or more
 * away north or south are bounded by their latitude alone.
 */
#ifndef NAVI_ENGINE_MAP_MAPREACH_H
#define NAVI_ENGINE_MAP_MAPREACH_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Engine/frame/api/gtypes.h"

namespace navi::mapreach {

inline constexpr double kUnitMetres = 0.1111;
inline constexpr double kLatitudeSpan = 1000000.0;  /* one degree */

/* The east-west factor of queries at latitude y. */
inline double EastFactor(int32_t y)
{
    const double far = std::min(std::fabs(static_cast<double>(y)) + kLatitudeSpan, 89.9e6);
    return std::cos(far * 1e-6 * 3.14159265358979323846 / 180.0);
}

/* At most the metres from (x, y) to any point of the box (left, top, right,
 * bottom); east from EastFactor(y). */
inline double BoxMetres(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom, double east)
{
    const double dx = x < left ? static_cast<double>(left) - x : (x > right ? static_cast<double>(x) - right : 0.0);
    const double dy = y < bottom ? static_cast<double>(bottom) - y : (y > top ? static_cast<double>(y) - top : 0.0);
    if (dy >= kLatitudeSpan) {
        return 0.98 * kUnitMetres * dy - 1.0;
    }
    return 0.98 * kUnitMetres * std::sqrt(dx * dx * east * east + dy * dy) - 1.0;
}

inline double BoxMetres(int32_t x, int32_t y, const tagGRECT &r, double east)
{
    return BoxMetres(x, y, r.left, r.top, r.right, r.bottom, east);
}

/* The same for the segment from a to b. */
inline double SegmentMetres(int32_t x, int32_t y, const tagGPOINT &a, const tagGPOINT &b, double east)
{
    return BoxMetres(x, y, std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y), east);
}

}  // namespace navi::mapreach

#endif
