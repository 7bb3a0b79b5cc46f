// Test writer of bus routes: see bus_route_writer.h.
#include "tests/mapview/bus_route_writer.h"

namespace navi::test {

BusRouteWriter &BusRouteWriter::ride(std::vector<tagGPOINT> shape, std::vector<int32_t> passedAt)
{
    Leg l;
    l.shape = std::move(shape);
    l.passedAt = std::move(passedAt);
    legs_.push_back(std::move(l));
    return *this;
}

BusRouteWriter &BusRouteWriter::leg(std::vector<tagGPOINT> shape, std::vector<tagGBUSSTATION> stations)
{
    Leg l;
    l.exact = true;
    l.shape = std::move(shape);
    l.stations = std::move(stations);
    legs_.push_back(std::move(l));
    return *this;
}

tagGBUSROUTE *BusRouteWriter::route()
{
    // Starting over on each call lets a test add legs after one call and call again without
    // doubling the earlier ones.
    built_.clear();
    const size_t n = legs_.size();
    for (size_t i = 0; i < n; ++i) {
        // Must be a reference: the leg built below points into this element's vectors, which have
        // to outlive the loop.
        Leg &l = legs_[i];
        if (!l.exact) {
            // Kinds depend on position, so a ride that ended the route earlier is recomputed once
            // another leg follows it.
            l.stations.clear();
            if (!l.shape.empty()) {
                const tagGPOINT &first = l.shape.front();
                const tagGPOINT &last = l.shape.back();
                // Exact legs count in i too, so a ride added after one boards as a transfer.
                l.stations.push_back(
                    {static_cast<uint8_t>(i == 0 ? GBUS_STATION_FIRST : GBUS_STATION_TRANSFER), first.x, first.y});
                for (int32_t at : l.passedAt) {
                    // Indexes outside the shape are skipped; 0 or the last index adds a passed
                    // stop on top of the end stop.
                    if (at >= 0 && static_cast<size_t>(at) < l.shape.size()) {
                        l.stations.push_back({GBUS_STATION_PASSED, l.shape[at].x, l.shape[at].y});
                    }
                }
                l.stations.push_back(
                    {static_cast<uint8_t>(i + 1 == n ? GBUS_STATION_LAST : GBUS_STATION_PASSED), last.x, last.y});
            }
        }
        tagGBUSLEG b{};
        b.lStationCount = static_cast<int32_t>(l.stations.size());
        b.pstStations = l.stations.empty() ? nullptr : l.stations.data();
        b.lPointCount = static_cast<int32_t>(l.shape.size());
        b.pstPoints = l.shape.empty() ? nullptr : l.shape.data();
        built_.push_back(b);
    }
    route_.nLegCount = static_cast<int16_t>(built_.size());
    // Taken only after the last push_back, since growth would move the array.
    route_.pstLegs = built_.empty() ? nullptr : built_.data();
    return &route_;
}

std::vector<tagGPOINT> BusRouteWriter::street(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t n)
{
    std::vector<tagGPOINT> out;
    for (int32_t i = 0; i < n; ++i) {
        // For example, street(100, 200, 10, 0, 3) gives (100, 200), (110, 200), (120, 200).
        out.push_back({x + i * dx, y + i * dy, 0});
    }
    return out;
}

}  // namespace navi::test
