// The sample city as the map scene's benchmarks open it: the map data layer
// on a map data folder, the scene and the map module, and one main map
// object in render mode 0.
#pragma once

#include <cstdint>
#include <string>

#include "Engine/data/dbl.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/map/module/map.h"
#include "Engine/map/scene/mapobj.h"

namespace bench_city {

// The main map object of width x height pixels; null when the data cannot be opened.
inline tagGMAPOBJ *Open(const std::string &dataRoot, int32_t width, int32_t height)
{
    std::u16string root;
    for (char ch : dataRoot) root.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(root.c_str()), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    if (dbl_Init(DBL_BIT_MAP, &paths) != 0 || pub_Init() != 1 || map_Init() != 0) {
        return nullptr;
    }
    map_SetParam(GMAP_PARAM_RENDER_MODE, 0);
    void *o = nullptr;
    pub_CreateMapObj(width, height, GSCENE_VIEW_MAIN, &o);
    return static_cast<tagGMAPOBJ *>(o);
}

}  // namespace bench_city
