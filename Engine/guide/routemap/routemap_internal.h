// What the route-map files share (internal, C++): the time estimate pieces
// and the time-table rebuild, used by the traffic update and the lists.
#pragma once

#include <cstdint>

#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/routemap.h"

namespace navi::routemap {

// The lowest speed a time is computed with (km/h): no division by zero on
// classes whose speeds are 0.
inline constexpr int32_t kMinSpeed = 1;

// The local time of day as positioning's clock gives it; known false when
// the clock cannot be read or holds no date.
struct Clock {
    bool known = false;
    int32_t hour = 0;
    int32_t minute = 0;
};
Clock readClock();

// Speed (km/h, at least kMinSpeed) of the entry's road under the clock.
int32_t roadSpeed(const tagGUIDEROADEX *entry, const Clock &clock);
// Seconds for metres of the entry's road (0 below 1 m), with the extras of
// a whole road when extras is set.
int32_t roadTime(const tagGUIDEROADEX *entry, int32_t metres, bool extras, const Clock &clock);
// The whole road with its extras (0 for null).
int32_t wholeRoadTime(const tagGUIDEROADEX *entry, const Clock &clock);
// Entry of road index road, null when out of range or without its road record.
tagGUIDEROADEX *entryOf(tagGUIDEROUTE *route, int32_t road);
// Zeroed memory from the route's guide-data memory (freed with the route);
// null on failure.
void *routeAlloc(tagGUIDEROUTE *route, int32_t bytes);
// Rebuilds g_pstGuideTimeInfo for route; GUIDE_OK, GUIDE_FAIL without route or memory.
int32_t rebuildTimeTable(tagGUIDEROUTE *route);

}  // namespace navi::routemap
