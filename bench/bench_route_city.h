/*
 * The sample city as the route benchmarks open it: the city's data set and
 * route network, a planner for bare plans (paths without the guide routes
 * built from them), and random pairs of drivable points inside the sample
 * city's rectangle, drawn with a fixed seed so every run plans the same
 * pairs.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/navi-route/routebind.h"

namespace navi::bench {

struct RouteCity {
    std::unique_ptr<routebind::City> city;
    std::unique_ptr<routebind::Planner> planner;
    std::vector<routebind::PointPair> pairs;
    // Empty when the city, the planner and all the pairs are ready. The
    // pairs are drawn whenever the city opened, also when the planner did
    // not start (a peer can still plan them).
    std::string error;
};

// Opens the city under dataRoot (the navi-city target's data folder) and
// draws count pairs at least minMetres apart.
inline RouteCity OpenRouteCity(const std::string &dataRoot, int32_t count, uint32_t seed, int32_t minMetres)
{
    RouteCity r;
    r.city = std::make_unique<routebind::City>();
    if (!r.city->open(dataRoot, &r.error)) {
        r.error = "the sample city (target navi-city): " + r.error;
        return r;
    }
    r.planner = std::make_unique<routebind::Planner>(*r.city);
    r.planner->setGuideRoutes(false);
    if (!r.planner->ok()) {
        r.error = "the route planner does not start (no search handle)";
    }
    r.pairs = routebind::randomPairs(*r.city, routebind::kSampleCity, count, seed, minMetres);
    if (r.error.empty() && static_cast<int32_t>(r.pairs.size()) != count) {
        r.error = "only " + std::to_string(r.pairs.size()) + " point pairs";
    }
    return r;
}

}  // namespace navi::bench
