// The base-map benchmarks' shared style: the Mapnik style document made from
// the same style table that writes the engine's theme rows (colours and
// widths of every road class's border and fill, the background, the
// pedestrian areas), and the source GeoJSON decompressed once with each
// feature's road class from the city builder's own classifier, so that both
// sides draw the same roads in the same colours and widths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::bench {

struct BaseMapStyle {
    std::string geojsonPath;      // written by WriteClassedGeoJson
    int32_t theme = 0;
    bool night = false;
    bool gl = false;              // the widths of theme_gl.dat
    int32_t level = 10;           // scale level the widths are taken at
    std::vector<int32_t> classes; // road classes drawn (the frame's class filter)
    bool areas = true;            // pedestrian areas
    int32_t areaKey = -1;         // theme key of the pedestrian areas' colour (-1: none drawn)
    int32_t backgroundKey = 5;    // theme key of the background
};

// The Mapnik style document (WGS84 longitude/latitude, one roads layer with a
// border style and a fill style, one rule per class).
std::string MapnikStyleXml(const BaseMapStyle &style);

// Decompresses the source GeoJSON (gzip) into outPath, adding to every road
// the property "navi_class" (the class the city builder gives it) and to
// every pedestrian polygon "navi_area" = 1; features the builder skips are
// left out. False with error set.
bool WriteClassedGeoJson(const std::string &gzPath, const std::string &outPath, std::string *error);

}  // namespace navi::bench
