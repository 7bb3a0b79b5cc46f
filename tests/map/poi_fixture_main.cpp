// poi-fixture: writes the POI file of the label tests from the sample city's
// own road network. The POIs are synthetic points on real geometry: one near
// the middle of each named road (a few metres to one side of it), with a
// type drawn in turn from the rows of the POI degree table and the road's
// name. Behind them stand the point layer's show POIs (kShow below) in a
// part of the city without roads: a grid of POIs of several classes, a tap
// site, a name of three lines, an area name and a far place name. The build
// runs it and hands the file to citybuild --pois.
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

// The show POIs, in degrees, all of types of kTypes (the icon numbers stay).
// The square 11.911-11.929 E, 57.646-57.664 N holds no road. At scale value
// 50 one pixel is about 0.0000085 degrees of longitude and 0.000006 of
// latitude. id: the POI id (0: none); levels: the data levels that hold it.
struct ShowPoi {
    double lon;
    double lat;
    uint32_t type;
    const char *name;
    uint32_t id;
    const char *levels;
};
constexpr ShowPoi kShow[] = {
    // The class grid around 11.9200 E 57.6560 N: 4 columns 0.0008 apart,
    // 3 rows 0.0004 apart (about 94 x 66 pixels at scale 50). Alba and Gran,
    // and Dala and Kil, share their type (one icon each pair).
    {11.9188, 57.6564, 10100, "Alba", 900101, "3-4"},
    {11.9196, 57.6564, 20100, "Bryn", 900102, "3-4"},
    {11.9204, 57.6564, 60101, "Cora", 900103, "3-4"},
    {11.9212, 57.6564, 160100, "Dala", 900104, "3-4"},
    {11.9188, 57.6560, 190000, "Esk", 900105, "3-4"},
    {11.9196, 57.6560, 200400, "Fyr", 900106, "3-4"},
    {11.9204, 57.6560, 10100, "Gran", 900107, "3-4"},
    {11.9212, 57.6560, 160140, "Hed", 900108, "3-4"},
    {11.9188, 57.6556, 190101, "Ivar", 900109, "3-4"},
    {11.9196, 57.6556, 190104, "Jarn", 900110, "3-4"},
    {11.9204, 57.6556, 160100, "Kil", 900111, "3-4"},
    {11.9212, 57.6556, 10000, "Lund", 900112, "3-4"},
    // The tap site at 11.9240 E 57.6560 N: Ek and Ask with POI ids, about
    // 50 pixels apart at scale 50, and Tall without one, 50 pixels below
    // their middle; in the file Tall stands between them.
    {11.9240, 57.6560, 10300, "Ek", 900201, "3-4"},
    {11.9242120, 57.6556990, 160131, "Tall", 0, "3-4"},
    {11.9244240, 57.6560, 20407, "Ask", 900202, "3-4"},
    // A name of twelve units in three words of 3, 4 and 3 letters.
    {11.9200, 57.6520, 60101, "Abc Defg Hij", 900301, "3-4"},
    // The area name (data levels 2-4, far enough north of the grid and of
    // the road POIs to keep its place up to scale value 800) and a place
    // name of large type 42 (190103) shown only beyond scale value 40,000
    // (data level 1), at the city's north-west corner, so that it never
    // meets the area name.
    {11.9200, 57.6640, 190105, "Kvarnby", 900401, "2-4"},
    {11.8650, 57.7450, 190103, "Nordby", 900402, "1"},
};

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
    for (const ShowPoi &p : kShow) {
        nlohmann::json f;
        f["type"] = "Feature";
        f["geometry"] = {{"type", "Point"}, {"coordinates", {p.lon, p.lat}}};
        f["properties"] = {{"type", std::to_string(p.type)},
                           {"name", p.name},
                           {"id", std::to_string(p.id)},
                           {"levels", p.levels}};
        features.push_back(std::move(f));
    }
    std::ofstream out(argv[2]);
    out << nlohmann::json{{"type", "FeatureCollection"}, {"features", features}}.dump();
    if (!out) {
        std::fprintf(stderr, "poi-fixture: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("poi-fixture: %zu POIs\n", k + std::size(kShow));
    return 0;
}
