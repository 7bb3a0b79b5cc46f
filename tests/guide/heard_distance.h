// The distance a driver hears in a prompt, by the tests' own reading of
// what is true when heard: a spoken distance may lie 15 % (at least 25 m)
// from the distance left; a prompt of a step's distance speaks the step's
// own while that holds, else the distance left rounded to the wording's unit
// (10 m below 100 m, 50 m below 1 km, 100 m above).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace navi::test {

inline int32_t heardTolerance(int32_t spoken) { return std::max(25, (spoken * 15 + 99) / 100); }

inline bool heardTrue(int32_t d, int32_t spoken) { return std::abs(d - spoken) <= heardTolerance(spoken); }

inline int32_t heardRounded(int32_t d)
{
    const int32_t unit = d < 95 ? 10 : (d < 975 ? 50 : 100);
    return std::max(10, (d + unit / 2) / unit * unit);
}

inline int32_t heardStep(int32_t d, int32_t step) { return heardTrue(d, step) ? step : heardRounded(d); }

}  // namespace navi::test
