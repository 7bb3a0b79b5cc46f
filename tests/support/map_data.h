// The data layer started on a map database for a test suite: the map and
// route data under a root folder (the folder holding overall/ and the region
// folders), with the loader's parameters as the engine sets them.
#pragma once

#include <string>

#include "Engine/data/dbl.h"
#include "Engine/frame/base/gstring.h"

namespace navi::test {

// false with the reason when the data layer does not open the database.
inline bool openMapData(const std::string &root, std::string *error)
{
    const std::u16string wide(root.begin(), root.end());
    tagGINITPATHS paths{};
    Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(wide.c_str()), GMAX_PATH);
    paths.alLoaderParam[3] = 1;
    if (dbl_Init(DBL_BIT_MAP | DBL_BIT_ROUTE, &paths) != 0) {
        if (error != nullptr) *error = "the data layer does not open " + root;
        return false;
    }
    return true;
}

inline void closeMapData() { dbl_Uninit(DBL_BIT_MAP | DBL_BIT_ROUTE); }

}  // namespace navi::test
