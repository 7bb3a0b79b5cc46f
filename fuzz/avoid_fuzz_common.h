// Shared by the avoid-file and saved-route fuzz targets: a temp folder made
// once per process, and writing the input to a file in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/frame/api/gtypes.h"
#include "Engine/route/avoid.h"

namespace navi::avoidfuzz {

inline const std::string &folder()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/navi-fuzz-avoid-XXXXXX";
        const char *made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return path;
}

inline bool writeInput(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline std::vector<GCHAR> gtext(const std::string &s)
{
    std::vector<GCHAR> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// The nearest road of a point, made up from the point.
inline int32_t nearestRoad(void *, int32_t x, int32_t y, tagGVAEOBJECTID *road)
{
    *road = tagGVAEOBJECTID{0, 0, 1, static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    return 0;
}

// Starts the avoid store once per process over the temp folder; false when
// it does not start.
inline bool startStore()
{
    static const bool started = [] {
        tagVMAVOIDSERVICES services{};
        services.pfnNearestRoad = nearestRoad;
        avddm_SetServices(&services);
        return avddm_Init(gtext(folder()).data()) == 0;
    }();
    return started;
}

}  // namespace navi::avoidfuzz
