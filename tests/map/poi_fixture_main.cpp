// poi-fixture: writes the POI file of the label tests from the sample city's
// own road network. The POIs are synthetic points on real geometry: one near
// the middle of each named road (a few metres to one side of it), with a
// type drawn in turn from the rows of the POI degree table and the road's
// name. The build runs it and hands the file to citybuild --pois.
//
//   poi-fixture SOURCE.geojson[.gz] OUT.geojson
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/citybuild/citybuild.h"

namespace {

// Types of the rows of the degree table (both ends of the ranges).
constexpr uint32_t kTypes[] = {10000,  10100,  10300,  20100,  20407,  60101,  160100, 160131, 160140, 160600,
                               190000, 190100, 190101, 190102, 190103, 190104, 190105, 190110, 190301, 200400};
// The POI stands this far beside the road (ten-millionths of a degree, about 9 m).
constexpr double kAside = 800.0;
constexpr double kFine = 1e7;

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: poi-fixture SOURCE.geojson OUT.geojson\n");
        return 2;
    }
    navi::citybuild::Network network;
    std::string error;
    if (!navi::citybuild::readGeoJson(argv[1], network, &error)) {
        std::fprintf(stderr, "poi-fixture: %s\n", error.c_str());
        return 1;
    }
    nlohmann::json features = nlohmann::json::array();
    size_t k = 0;
    for (const navi::citybuild::Road &r : network.roads) {
        if (r.name.empty() || r.points.size() < 2) {
            continue;
        }
        // The middle of the road by length, and the side of the segment there.
        double total = 0;
        for (size_t i = 1; i < r.points.size(); ++i) {
            total += std::hypot(double(r.points[i].x) - r.points[i - 1].x, double(r.points[i].y) - r.points[i - 1].y);
        }
        double walked = 0;
        for (size_t i = 1; i < r.points.size(); ++i) {
            const double dx = double(r.points[i].x) - r.points[i - 1].x;
            const double dy = double(r.points[i].y) - r.points[i - 1].y;
            const double len = std::hypot(dx, dy);
            if (walked + len < total / 2 || len <= 0) {
                walked += len;
                continue;
            }
            const double t = (total / 2 - walked) / len;
            const double side = (k % 2 == 0) ? 1.0 : -1.0;
            const double x = r.points[i - 1].x + t * dx - side * dy / len * kAside;
            const double y = r.points[i - 1].y + t * dy + side * dx / len * kAside;
            nlohmann::json f;
            f["type"] = "Feature";
            f["geometry"] = {{"type", "Point"}, {"coordinates", {x / kFine, y / kFine}}};
            f["properties"] = {{"type", std::to_string(kTypes[k % std::size(kTypes)])}, {"name", r.name}};
            features.push_back(std::move(f));
            ++k;
            break;
        }
    }
    std::ofstream out(argv[2]);
    out << nlohmann::json{{"type", "FeatureCollection"}, {"features", features}}.dump();
    if (!out) {
        std::fprintf(stderr, "poi-fixture: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("poi-fixture: %zu POIs\n", k);
    return 0;
}
