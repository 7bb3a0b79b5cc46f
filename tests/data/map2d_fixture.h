// Pieces of the 2D map databases the suites write with tools/mapdb: the
// region they sit in and the objects several of them place, and names of a
// decoded mesh as text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "tools/mapdb/mapdb_map2d.h"
#include "tools/mapdb/mapdb_scene.h"

namespace navi::test {

// A name of a decoded mesh as UTF-8; "<null>" when there is none.
inline std::string text8(const GCHAR *s)
{
    if (!s) return "<null>";
    char out[1100];
    Gwcstoutf8(out, sizeof(out) - 1, s);
    return out;
}

// A scene of one region (156, "chn") with one city (110100, "beijing") over
// the same rectangle, two POI types, four road widths (decimetres) and two
// languages; the 2D map files are in its configuration.
inline mapdb::Scene map2dRegionScene()
{
    mapdb::Scene scene;
    mapdb::SceneRegion r;
    r.code = 156;
    r.dir = "chn";
    r.rect = {116000000, 40250000, 117000000, 39500000};
    r.config.poiTypes = {{100, 1}, {200, 2}};
    r.config.roadWidths = {125, 250, 375, 500};
    r.config.languages = {0, 1};
    mapdb::SceneCity c;
    c.code = 110100;
    c.dir = "beijing";
    c.rect = r.rect;
    r.cities = {c};
    scene.regions = {r};
    mapdb::addMap2dFiles(scene.config);
    return scene;
}

inline mapdb::Map2dLine road(std::vector<mapdb::Point> pts, const std::string &name)
{
    mapdb::Map2dLine l;
    l.points = std::move(pts);
    l.name = name;
    return l;
}

// A named park of 800 x 600 units with its corner at (x, y + 3000), in two
// triangles.
inline mapdb::Map2dArea parkAt(int32_t x, int32_t y)
{
    mapdb::Map2dArea park;
    park.points = {{x, y + 3000}, {x + 800, y + 3000}, {x + 800, y + 3600}, {x, y + 3600}};
    park.kind = 9;
    park.value = 5;
    park.flag = true;
    park.name = "Park";
    park.triangles = {{{0, 1, 2}, {0, 2, 3}}};
    return park;
}

// A named point of category 1 at (x + 100, y + 100).
inline mapdb::Map2dPoint gateAt(int32_t x, int32_t y, const std::string &name)
{
    mapdb::Map2dPoint gate;
    gate.at = {x + 100, y + 100};
    gate.category = 1;
    gate.mask = 3;
    gate.name = name;
    gate.poiId = 5;
    return gate;
}

}  // namespace navi::test
