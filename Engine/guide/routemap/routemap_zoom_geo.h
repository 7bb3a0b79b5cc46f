// What the junction view and the overview framing share (internal, C++):
// road access, map rectangles and the scale that fits a rectangle.
#pragma once

#include <cstdint>

#include "Engine/guide/guide_route.h"
#include "Engine/guide/kernel/guide_types.h"

namespace navi::routemap::zoom {

// Road record and extended entry of index i; null out of range.
tagGUIDEROAD *roadAt(tagGUIDEROUTE *route, int32_t i);
tagGUIDEROADEX *entryAt(tagGUIDEROUTE *route, int32_t i);
// A connector road: kind connector or roundabout, and not a way-point arrival.
bool isConnector(const tagGUIDEROAD *road);
bool isWayPointCode(int32_t code);
// Metres of the route start to the end of road i (start distance + length).
int32_t roadEnd(tagGUIDEROUTE *route, int32_t i);

// Map rectangles are {left, top, right, bottom} with top the larger y.
tagGRECT pointRect(const tagGPOINT &p);
void widen(tagGRECT *r, const tagGPOINT &p);
void widen(tagGRECT *r, const tagGRECT &box);
tagGPOINT centreOf(const tagGRECT &r);

// The scale (what pub_SclaleMap takes) at which rect's four corners fit
// target (the object's screen when null) in the object's current rotation;
// never below the scale of level ROUTEMAP_MIN_SCALE_LEVEL.
float fitScale(void *mapObj, const tagGRECT &rect, const tagGRECT *target);

}  // namespace navi::routemap::zoom
