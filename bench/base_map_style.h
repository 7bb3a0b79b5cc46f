// The base-map benchmarks' shared style: the Mapnik style document made from
// the same style table that writes the engine's theme rows (colours and
// widths of every road class's border and fill, the background, the
// pedestrian areas), and the source GeoJSON decompressed once with each
// feature's road class from the city builder's own classifier, so that both
// sides draw the same roads in the same colours and widths.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace navi::bench {

// Road names along the roads of one class (the labels frame): the text
// colour and pixel size the point layer draws that class's names with.
struct RoadNameStyle {
    int32_t roadClass = 0;
    int32_t size = 0;       // pixels (the font's character size)
    uint32_t rgb = 0;       // 0xRRGGBB
};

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
    // Road names (empty: none): a text symbolizer placed along the lines with
    // the property "navi_name" (WriteClassedGeoJson with names), in the face
    // of the font file the engine draws them with, without halo unless
    // haloRadius is above 0.
    std::vector<RoadNameStyle> names;
    std::vector<std::string> drawnNames;  // only roads of these names get one (empty: every name)
    std::string fontFace;         // Mapnik face name of that font file
    int32_t haloRadius = 0;
    uint32_t haloRgb = 0xffffff;
    double characterSpacing = 0;  // pixels added between characters
};

// The Mapnik style document (WGS84 longitude/latitude, one roads layer with a
// border style and a fill style, one rule per class, and a names style last
// when names are given).
std::string MapnikStyleXml(const BaseMapStyle &style);

// Decompresses the source GeoJSON (gzip) into outPath, adding to every road
// the property "navi_class" (the class the city builder gives it) and to
// every pedestrian polygon "navi_area" = 1; features the builder skips are
// left out. With names, every road also gets "navi_name": the name the city
// builder stores for it (its name, else its ref, transliterated as the
// builder does), and *names collects them. False with error set.
bool WriteClassedGeoJson(const std::string &gzPath, const std::string &outPath, std::string *error,
                         std::set<std::string> *names = nullptr);

}  // namespace navi::bench
