/*
 * The tile grid's conversion of the map scene (pub_XYToWor, declared in
 * geoservice.h): a grid position of levels 1 to 4 to map coordinates, with
 * the grid factors and the scene's saturating truncation it uses (declared
 * in mapobj.h).
 *
 * A library of its own (navi_scene_grid), needing nothing else of the
 * scene: a library that only turns grid cells into positions (the POI data
 * library's per-area readers) links it without the map objects, the map
 * module and what they call.
 */
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"

#include <cmath>

/* Grid factors of the tile coordinate levels 1 to 4. */
const int32_t g_nzXYToWorScale[4][2] = {{144, 144}, {18, 18}, {2, 2}, {1, 1}};

int32_t scene_Trunc(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

int32_t pub_XYToWor(int32_t x, int32_t y, int32_t *outX, int32_t *outY, int32_t column, int32_t row, int32_t level)
{
    if (outX == nullptr || outY == nullptr || level < 1 || level > 4) {
        return GSCENE_FAIL;
    }
    const int32_t *g = g_nzXYToWorScale[level - 1];
    *outX = scene_Trunc(static_cast<double>(x) + 4.0 * column * g[0]);
    *outY = scene_Trunc(static_cast<double>(y) - 3.0 * row * g[1]);
    return 0;
}
