// Test writer of bus routes (tagGBUSROUTE) as the bus module hands them to
// the map: rides along polylines of map points (millionths of a degree) with
// their stations, kinds as the bus module sets them: the boarding stop at a
// ride's first shape point (0 on the first ride, 3 on a transfer), the stops
// passed (2) at chosen shape points, and the alighting stop at its last shape
// point (1 on the last ride, 2 before a transfer). Legs may also be given
// exactly, stations and all, to make broken routes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/traffic/traffic_services.h"

namespace navi::test {

class BusRouteWriter {
public:
    // A ride along shape; stops passed at the shape points of the indexes.
    BusRouteWriter &ride(std::vector<tagGPOINT> shape, std::vector<int32_t> passedAt = {});
    // A leg exactly as given (a shape of 0 or 1 points, any station kinds).
    BusRouteWriter &leg(std::vector<tagGPOINT> shape, std::vector<tagGBUSSTATION> stations);
    // The route of everything added so far (valid until the writer changes or
    // goes); the ride kinds are set by their position in the route.
    tagGBUSROUTE *route();

    // A straight street of n points from (x, y), step (dx, dy) per point.
    static std::vector<tagGPOINT> street(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t n);

private:
    struct Leg {
        bool exact = false;
        std::vector<tagGPOINT> shape;
        std::vector<int32_t> passedAt;
        std::vector<tagGBUSSTATION> stations;
    };
    std::vector<Leg> legs_;
    std::vector<tagGBUSLEG> built_;
    tagGBUSROUTE route_{};
};

}  // namespace navi::test
